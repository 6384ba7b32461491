// SPDX-License-Identifier: MIT
// Sector-level read access to one disk of a D88 image file.
//
// Usual order: open, selectDisk, setSectorRange, then any number of reads. No
// operation throws, writes a message or allocates: each answers false or a byte
// count, 0 meaning nothing was delivered. Every read starts from an absolute file
// position, so none depends on where an earlier one left off.
#ifndef D88_D88_IMAGE_H
#define D88_D88_IMAGE_H

#include <cstdint>
#include <cstdio>

#include "d88/d88_format.h"
#include "d88/export.h"
#include "d88/image_file.h"
#include "d88/record_flags.h"

namespace d88 {

// Where a walk of a track's records ends. The count field that every record
// repeats bounds the walk two ways, and a rescue trusts no count at all.
enum class WalkRule : std::uint8_t {
    // The read by ID: ends after the record whose place (from 0) is its own count
    // minus 1, and before a record whose count is 0.
    ById,
    // The listing: ends after the record whose place is its own count minus 1; a
    // count of 0 never equals a place plus 1, so it does not end the walk.
    Listing,
    // The rescue: no count ends it. The track ends where the next track begins
    // (the nearest larger offset in the track table) or at the disk's end, which
    // a record's header and data never pass: data running past it is cut there.
    Rescue,
};

class D88_EXPORT D88Image {
public:
    D88Image() = default;
    D88Image(const D88Image&) = delete;
    D88Image& operator=(const D88Image&) = delete;

    // With a path: opens the file (closing any open one first) and finds its disks;
    // true even when it holds none. With nullptr: closes the image, true.
    // Either way the earlier selection is gone.
    bool open(const char* path);
    // As open, on a descriptor open for reading, which the image then owns (it is
    // closed even when this fails). For a file the caller has opened itself, say
    // to learn what it is first.
    bool openDescriptor(int fd);
    // As open, on a stream open for reading, which the image then owns (closed
    // even when this fails): one over memory (fmemopen), say, for a disk a
    // program has made in memory.
    bool openStream(std::FILE* stream);

    // Makes disk k (from 0) current. On failure no disk is selected.
    bool selectDisk(std::int32_t k);

    // The sector numbers that begin and end a track; readSectors steps by them.
    void setSectorRange(std::int32_t first, std::int32_t last);

    // Copies at most maxLength bytes of the sector with ID (c, h, r, n) on `track` of
    // the selected disk into dest and returns how many arrived; 0 when not found.
    // Needs 0 <= n <= 23 and maxLength >= 0, with room for maxLength bytes at dest.
    std::int32_t readSector(std::int32_t track, std::int32_t c, std::int32_t h, std::int32_t r, std::int32_t n,
                            std::uint8_t* dest, std::int32_t maxLength);

    // As above, and tells in `found` what the track holds under that ID: whether a
    // record is there (it may hold 0 bytes), its flags, and whether a second record
    // of the same ID follows on the track; the bytes are the first one's.
    std::int32_t readSector(std::int32_t track, std::int32_t c, std::int32_t h, std::int32_t r, std::int32_t n,
                            std::uint8_t* dest, std::int32_t maxLength, FoundSector& found);

    // The two reads above, walking the track by `rule` (they walk by ById).
    std::int32_t readSector(std::int32_t track, std::int32_t c, std::int32_t h, std::int32_t r, std::int32_t n,
                            std::uint8_t* dest, std::int32_t maxLength, WalkRule rule);
    std::int32_t readSector(std::int32_t track, std::int32_t c, std::int32_t h, std::int32_t r, std::int32_t n,
                            std::uint8_t* dest, std::int32_t maxLength, FoundSector& found, WalkRule rule);

    // The file offset of the header of the first record with ID (c, h, r, n) on
    // `track` of the selected disk, the record readSector reads; -1 when the track
    // holds none. For a writer that copies the file with that record changed.
    std::int64_t recordOffset(std::int32_t track, std::int32_t c, std::int32_t h, std::int32_t r, std::int32_t n);
    // As above, walking the track by `rule`.
    std::int64_t recordOffset(std::int32_t track, std::int32_t c, std::int32_t h, std::int32_t r, std::int32_t n,
                              WalkRule rule);

    // Copies up to `length` bytes of the open file, as stored, from file offset
    // `pos` into dest and returns how many arrived: fewer at its end, 0 when
    // closed. Whatever disk or record the bytes belong to; for copying the file.
    std::int32_t readFileBytes(std::int64_t pos, std::uint8_t* dest, std::int32_t length) {
        return imageFile.readAt(pos, dest, length);
    }

    // Fills dest with `length` bytes from consecutive sectors of size code n, starting
    // at (c, h, r, n) on `track` and stepping across sides and cylinders. Returns the
    // bytes of whole units delivered; a missing or short sector ends the run.
    std::int32_t readSectors(std::int32_t track, std::int32_t c, std::int32_t h, std::int32_t r, std::int32_t n,
                             std::uint8_t* dest, std::int32_t length);

    // Writes the ID (C, H, R, N) of each record of `track`, in the order the track
    // stores them, as 4-byte entries to out, and returns the bytes written: whole
    // entries only, a multiple of 4. It walks by Listing, which unlike readSector
    // does not stop at a record whose sector count is 0. Needs outLength >= 0 with
    // room for it at out.
    std::int32_t listSectorIds(std::int32_t track, std::uint8_t* out, std::int32_t outLength);

    // The records of `track` as listSectorIds walks them, IDs and flags, into out
    // (room for maxRecords); returns how many.
    std::int32_t listSectorRecords(std::int32_t track, SectorRecord* out, std::int32_t maxRecords);
    // As above, walking the track by `rule`.
    std::int32_t listSectorRecords(std::int32_t track, SectorRecord* out, std::int32_t maxRecords, WalkRule rule);

    // Copies at most maxLength bytes of the data of record `index` (from 0) of
    // `track`, in the order listSectorRecords gives them, into dest and returns how
    // many arrived; 0 when there is no such record. Unlike readSector it reaches
    // every record of a repeated ID. Needs maxLength >= 0 with room for it at dest.
    std::int32_t readRecord(std::int32_t track, std::int32_t index, std::uint8_t* dest, std::int32_t maxLength);
    // As above, counting the records as listSectorRecords with `rule` gives them.
    std::int32_t readRecord(std::int32_t track, std::int32_t index, std::uint8_t* dest, std::int32_t maxLength,
                            WalkRule rule);

    // As listSectorRecords, and in the same walk copies each record's data into
    // `data` one after the other (record k's at the sum of the data lengths
    // before it), up to dataRoom bytes, telling in bytes[k] how many of record
    // k's arrived: fewer past dataRoom or the file's end. One pass over the
    // track, for a caller that takes all of it.
    std::int32_t readTrackRecords(std::int32_t track, SectorRecord* out, std::int32_t* bytes, std::int32_t maxRecords,
                                  std::uint8_t* data, std::int64_t dataRoom);
    // As above, walking the track by `rule`; under Rescue bytes[k] is also cut
    // where the track ends.
    std::int32_t readTrackRecords(std::int32_t track, SectorRecord* out, std::int32_t* bytes, std::int32_t maxRecords,
                                  std::uint8_t* data, std::int64_t dataRoom, WalkRule rule);

    // The disks open found; 0 when closed.
    std::int32_t diskCount() const { return numDisks; }
    // Where disk k ends as its size field gives it, as a file offset (its header's
    // offset plus the field, which may be anything); -1 when k is not a disk.
    std::int64_t diskEnd(std::int32_t k) const;
    // The open file's size; -1 when closed or when the file system cannot tell it.
    std::int64_t fileSize() const { return imageFile.size(); }
    // Whether the file ends before disk k does: an image cut short, say by an
    // incomplete download. False when k is not a disk or the size is unknown.
    bool diskCutShort(std::int32_t k) const;
    // The selected disk, or -1 when none is.
    std::int32_t selectedDisk() const { return selectedIndex; }
    // The selected disk's name, up to 16 characters; empty when none is selected.
    const char* diskName() const { return name; }
    // Entry t of the selected disk's track table as stored (0: no track); 0 when
    // t is outside the table or none is selected.
    std::int32_t trackTableEntry(std::int32_t t) const { return t >= 0 && t < kTrackCount ? trackOffsets[t] : 0; }
    // The selected disk's media-type byte, or -1 when none is selected.
    std::int32_t mediaType() const { return media; }
    // Whether the selected disk's header marks it write-protected (byte 0x1A):
    // writers put 0x10 there, and any value but 0x00 counts, as readers take it.
    bool writeProtected() const { return writeProtect != kNotWriteProtected; }
    // Whether the selected disk's header is one a D88 writer could have made: each
    // entry of a 160-track table is 0 or points past that table and not past the
    // disk's size, which covers the table. The reads do not depend on it; it tells
    // another kind of file from a damaged image. False when none is selected.
    bool diskHeaderIsSound() const { return headerFault() == HeaderFault::None; }
    // What diskHeaderIsSound found wrong, first found first.
    enum class HeaderFault {
        None,
        NoDisk,            // no disk is selected
        SizeBelowHeader,   // the disk size cannot cover the track table
        TrackInHeader,     // a track would begin inside the header
        TrackOutsideDisk,  // a track would begin before the disk or past its size
    };
    HeaderFault headerFault() const;
    // Reads and seeks that failed since open, as opposed to reaching the end of the
    // file: a read that delivered less for this reason is not a missing sector.
    IoErrors ioErrors() const { return imageFile.errors(); }

private:
    void clearSelection();
    // Finds the disks of the newly opened imageFile.
    void scanDisks();
    // File offset of the first record of `track` on the selected disk; -1 when the
    // track is not there.
    std::int64_t trackStart(std::int32_t track) const;
    // Where a Rescue walk of `track` must end: the file offset of the nearest
    // larger track start in the table, or of the disk's end.
    std::int64_t trackBound(std::int32_t track) const;
    bool readSectorHeader(std::int64_t pos, SectorHeader& out);
    struct FoundRecord {
        bool found = false;
        bool repeated = false;
        RecordFlags flags;
        std::int64_t dataPos = 0;
        std::int32_t dataBytes = 0;  // of flags.dataLength, those before the walk's bound
    };
    // Walks `track` by `rule` for the first record of ID (c, h, r, n); with
    // lookForRepeat, on to the track's end for a second one.
    bool findRecord(std::int32_t track, std::int32_t c, std::int32_t h, std::int32_t r, std::int32_t n, WalkRule rule,
                    FoundRecord& out, bool lookForRepeat);
    // The one walk of a track: hands each record of `track`, in storage order, to
    // visit(k, header, file offset of its data, its data bytes before the bound),
    // which answers whether to go on; at most maxRecords. Returns how many it handed.
    template <typename Visit>
    std::int32_t walkTrack(std::int32_t track, WalkRule rule, std::int32_t maxRecords, Visit visit);

    ImageFile imageFile;
    std::int32_t selectedIndex = -1;
    std::int32_t numDisks = 0;
    std::int32_t firstSector = 1;
    std::int32_t lastSector = 16;
    std::int32_t diskOffsets[kMaxDisks] = {};
    std::int32_t diskSizes[kMaxDisks] = {};  // each disk's size field, as found by open
    std::int32_t diskSize = 0;
    std::int32_t diskBase = 0;
    std::int32_t trackOffsets[kTrackCount] = {};
    std::int32_t media = -1;
    std::uint8_t writeProtect = 0;
    char name[kDiskNameLength + 1] = {};
};

}  // namespace d88

#endif
