// SPDX-License-Identifier: MIT
#include "d88/d88_image.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>

#include "d88/sector_step.h"

namespace d88 {

namespace {

// Disk offsets are kept as signed 32-bit numbers; a disk starting beyond that
// cannot be addressed.
constexpr std::int64_t kMaxDiskOffset = 0x7FFFFFFF;

}  // namespace

// Puts the selection back to "no disk". With every track offset and the size at 0, trackStart
// answers -1 for any track, so reads find nothing until selectDisk succeeds. The disk list and the
// sector range are left as they are.
void D88Image::clearSelection() {
    selectedIndex = -1;
    diskBase = -1;
    diskSize = 0;
    media = -1;
    writeProtect = 0;
    std::fill(std::begin(trackOffsets), std::end(trackOffsets), 0);
    std::fill(std::begin(name), std::end(name), '\0');
}

// A null path just closes the current file and counts as success, with no disks. A file that opens
// but holds no full disk header also returns true, so callers must look at the disk count or at
// selectDisk's result. No disk is selected on return.
bool D88Image::open(const char* path) {
    // Nothing of an earlier file may serve reads on the next one.
    imageFile.close();
    numDisks = 0;
    clearSelection();
    if (path == nullptr) {
        return true;
    }
    if (!imageFile.open(path)) {
        return false;
    }
    scanDisks();
    return true;
}

// Follows the same order as open: the old file, disk list and selection go first, so a descriptor
// that cannot be adopted leaves an image with no disks rather than the former ones.
bool D88Image::openDescriptor(int fd) {
    imageFile.close();
    numDisks = 0;
    clearSelection();
    if (!imageFile.adopt(fd)) {
        return false;
    }
    scanDisks();
    return true;
}

// Unlike a null path in open, a null stream is a failure, though the earlier file is closed by
// then all the same.
bool D88Image::openStream(std::FILE* stream) {
    imageFile.close();
    numDisks = 0;
    clearSelection();
    if (stream == nullptr || !imageFile.adoptStream(stream)) {
        return false;
    }
    scanDisks();
    return true;
}

// Fills the disk list from the headers alone and expects numDisks to be 0 on entry. The position
// is 64 bits wide, so adding a signed 32-bit size to it cannot overflow. A tail shorter than the
// 688 header bytes is not counted as a disk.
void D88Image::scanDisks() {
    std::uint8_t header[kDiskHeaderSize];
    std::int64_t pos = 0;
    // Disk k + 1 starts where disk k's size field says. A size of 0 finds the same
    // header again; the disk limit ends that. A corrupt size can point before the
    // start of the file or out of reach: the scan ends there.
    while (numDisks < kMaxDisks && pos >= 0 && pos <= kMaxDiskOffset) {
        if (imageFile.readAt(pos, header, kDiskHeaderSize) < kDiskHeaderSize) {
            break;
        }
        diskOffsets[numDisks] = static_cast<std::int32_t>(pos);
        diskSizes[numDisks] = readLe32(header + kDiskSizeOffset);
        pos += diskSizes[numDisks];
        ++numDisks;
    }
}

bool D88Image::selectDisk(std::int32_t k) {
    if (!imageFile.isOpen()) {
        return false;
    }
    // Cleared before k is tested, so a failed selection leaves no disk selected instead of the
    // previous one.
    clearSelection();
    if (k < 0 || k >= numDisks) {
        return false;
    }
    std::uint8_t header[kDiskHeaderSize];
    // open read this header in full; only a file changed since then comes short.
    if (imageFile.readAt(diskOffsets[k], header, kDiskHeaderSize) < kDiskHeaderSize) {
        return false;
    }
    const std::uint8_t* entry = header + kTrackTableOffset;
    // Entries are stored as they stand, even negative or out of range; trackStart and headerFault
    // do the judging later.
    for (std::int32_t t = 0; t < kTrackCount; ++t, entry += kTrackEntrySize) {
        trackOffsets[t] = readLe32(entry);
    }
    media = header[kMediaTypeOffset];
    writeProtect = header[kWriteProtectOffset];
    diskSize = readLe32(header + kDiskSizeOffset);
    diskBase = diskOffsets[k];
    // The copy stops at the first zero byte or after 16 characters; the zeros from clearSelection
    // stand behind a shorter name.
    for (std::int32_t i = 0; i < kDiskNameLength && header[kDiskNameOffset + i] != 0; ++i) {
        name[i] = static_cast<char>(header[kDiskNameOffset + i]);
    }
    selectedIndex = k;
    return true;
}

// The end is worked out from the size found by the scan, so the disk need not be selected. The sum
// is made in 64 bits because an offset near 0x7FFFFFFF plus a size would not fit in 32.
std::int64_t D88Image::diskEnd(std::int32_t k) const {
    if (k < 0 || k >= numDisks) {
        return -1;
    }
    return static_cast<std::int64_t>(diskOffsets[k]) + diskSizes[k];
}

// An end exactly at the file's size is not cut short. An index out of range gives an end of -1,
// which is never greater than a valid size, so the answer is false.
bool D88Image::diskCutShort(std::int32_t k) const {
    const std::int64_t size = fileSize();
    return size >= 0 && diskEnd(k) > size;
}

// Reports the first fault met: the size first, then the tracks in table order. Only the first 160
// entries are judged, since the last four may hold record bytes, and the limit is the short
// header's 0x2A0 for the same reason.
D88Image::HeaderFault D88Image::headerFault() const {
    if (selectedIndex < 0) {
        return HeaderFault::NoDisk;
    }
    if (diskSize < kShortHeaderSize) {
        return HeaderFault::SizeBelowHeader;
    }
    for (std::int32_t t = 0; t < kShortTrackCount; ++t) {
        const std::int32_t offset = trackOffsets[t];
        // An offset equal to the size passes here, although trackStart treats that track as
        // absent.
        if (offset < 0 || offset > diskSize) {
            return HeaderFault::TrackOutsideDisk;
        }
        if (offset != 0 && offset < kShortHeaderSize) {
            return HeaderFault::TrackInHeader;
        }
    }
    return HeaderFault::None;
}

// The range tells readSectors where a track's numbering starts and ends. It is not checked here,
// and it outlasts both open and selectDisk.
void D88Image::setSectorRange(std::int32_t first, std::int32_t last) {
    firstSector = first;
    lastSector = last;
}

// Turns a table entry into a position in the file, or -1. It is the gate for walkTrack: trackBound
// indexes the table without a test of its own and relies on a track accepted here.
std::int64_t D88Image::trackStart(std::int32_t track) const {
    if (!imageFile.isOpen() || track < 0 || track >= kTrackCount) {
        return -1;
    }
    const std::int32_t offset = trackOffsets[track];
    // 0 marks an absent track, and a negative entry is as absent. A track that
    // would begin at the disk's size or past it lies outside the disk: there stand
    // the next disk's header or the end of the file, not sector records.
    if (offset <= 0 || offset >= diskSize) {
        return -1;
    }
    return static_cast<std::int64_t>(diskBase) + offset;
}

// A header cut off by the end of the file returns false and leaves out untouched.
bool D88Image::readSectorHeader(std::int64_t pos, SectorHeader& out) {
    std::uint8_t bytes[kSectorHeaderSize];
    if (imageFile.readAt(pos, bytes, kSectorHeaderSize) < kSectorHeaderSize) {
        return false;
    }
    out = decodeSectorHeader(bytes);
    return true;
}

std::int64_t D88Image::trackBound(std::int32_t track) const {
    const std::int32_t start = trackOffsets[track];
    std::int32_t bound = diskSize;
    // Where a track begins in place of the table's last four entries, those hold
    // its record bytes, not offsets.
    std::int32_t entries = kTrackCount;
    // One offset below 0x2B0 is enough to show the short table: a track at 0x2A0 lies where entry
    // 160 would be.
    for (std::int32_t t = 0; t < kShortTrackCount; ++t) {
        if (trackOffsets[t] > 0 && trackOffsets[t] < kDiskHeaderSize) {
            entries = kShortTrackCount;
        }
    }
    // Takes the nearest offset above the start, as the table need not be in ascending order. With
    // tracks at 0x2B0, 0x3000 and 0x1800, the first ends at 0x1800. Tracks that share a start do
    // not bound each other, and the last one ends at the disk's size.
    for (std::int32_t t = 0; t < entries; ++t) {
        if (trackOffsets[t] > start && trackOffsets[t] < bound) {
            bound = trackOffsets[t];
        }
    }
    return static_cast<std::int64_t>(diskBase) + bound;
}

// The one loop behind all record reads and listings. It hands visit the index, header, data
// position and usable data bytes of each record until visit returns false, maxRecords is reached,
// or the rule or the file ends the walk. The result counts the records handed over, including the
// one visit stopped at.
template <typename Visit>
std::int32_t D88Image::walkTrack(std::int32_t track, WalkRule rule, std::int32_t maxRecords, Visit visit) {
    std::int64_t pos = trackStart(track);
    if (pos < 0) {
        return 0;
    }
    // Only a rescue has a bound short of the file's end, which ends every walk.
    const std::int64_t bound = rule == WalkRule::Rescue ? trackBound(track) : INT64_MAX;
    std::int32_t handed = 0;
    SectorHeader record{};
    for (std::int64_t i = 0; handed < maxRecords; ++i) {
        // The 16 is taken from the bound, not added to pos, because the bound may be INT64_MAX and
        // a sum compared with it could overflow.
        if (pos > bound - kSectorHeaderSize || !readSectorHeader(pos, record)) {
            break;
        }
        if (rule == WalkRule::ById && record.count == 0) {
            break;
        }
        const std::int64_t dataPos = pos + kSectorHeaderSize;
        // In a rescue the data is clipped at the track's bound: 256 bytes declared with 100 left
        // gives 100. The test above keeps the difference from being negative, and the result never
        // exceeds 0xFFFF, so the narrowing loses nothing.
        const std::int32_t dataBytes =
            static_cast<std::int32_t>(std::min<std::int64_t>(record.flags.dataLength, bound - dataPos));
        ++handed;
        if (!visit(handed - 1, record, dataPos, dataBytes)) {
            break;
        }
        // Steps by the declared length, not the clipped one or the size N implies. A record at
        // 1000 with 256 data bytes puts the next header at 1272. Each step is at least 16 bytes,
        // so the walk always moves forward.
        pos = dataPos + record.flags.dataLength;
        // The count comes from the record just handed over, so a count of 16 ends the walk after i
        // = 15. A count of 0 gives -1, which never matches, and a listing then goes on to the next
        // record.
        if (rule != WalkRule::Rescue && i == record.count - 1) {
            break;
        }
    }
    return handed;
}

// All four ID bytes must match. The caller passes a fresh record, since found already being set
// would make the first match look like a repeat. The first match is kept; with lookForRepeat the
// walk goes on only to learn whether a second exists.
bool D88Image::findRecord(std::int32_t track, std::int32_t c, std::int32_t h, std::int32_t r, std::int32_t n,
                          WalkRule rule, FoundRecord& out, bool lookForRepeat) {
    walkTrack(track, rule, INT32_MAX,
              [&](std::int32_t, const SectorHeader& rec, std::int64_t dataPos, std::int32_t dataBytes) {
                  if (rec.c != c || rec.h != h || rec.r != r || rec.n != n) {
                      return true;
                  }
                  if (out.found) {
                      out.repeated = true;
                      return false;
                  }
                  out.found = true;
                  out.flags = rec.flags;
                  out.dataPos = dataPos;
                  out.dataBytes = dataBytes;
                  return lookForRepeat;
              });
    return out.found;
}

std::int32_t D88Image::readSector(std::int32_t track, std::int32_t c, std::int32_t h, std::int32_t r, std::int32_t n,
                                  std::uint8_t* dest, std::int32_t maxLength) {
    return readSector(track, c, h, r, n, dest, maxLength, WalkRule::ById);
}

// Reads no more than the record's own data length, whatever N says. A return of 0 can mean no such
// sector or a record without data; the overload with FoundSector tells them apart.
std::int32_t D88Image::readSector(std::int32_t track, std::int32_t c, std::int32_t h, std::int32_t r, std::int32_t n,
                                  std::uint8_t* dest, std::int32_t maxLength, WalkRule rule) {
    FoundRecord record;
    if (!findRecord(track, c, h, r, n, rule, record, false)) {
        return 0;
    }
    return imageFile.readAt(record.dataPos, dest, std::min(record.dataBytes, maxLength));
}

std::int32_t D88Image::readSector(std::int32_t track, std::int32_t c, std::int32_t h, std::int32_t r, std::int32_t n,
                                  std::uint8_t* dest, std::int32_t maxLength, FoundSector& found) {
    return readSector(track, c, h, r, n, dest, maxLength, found, WalkRule::ById);
}

std::int32_t D88Image::readSector(std::int32_t track, std::int32_t c, std::int32_t h, std::int32_t r, std::int32_t n,
                                  std::uint8_t* dest, std::int32_t maxLength, FoundSector& found, WalkRule rule) {
    FoundRecord record;
    // Reset before the search, so a miss does not leave the previous sector's flags with the
    // caller.
    found = FoundSector{};
    if (!findRecord(track, c, h, r, n, rule, record, true)) {
        return 0;
    }
    found.found = true;
    found.repeated = record.repeated;
    found.flags = record.flags;
    return imageFile.readAt(record.dataPos, dest, std::min(record.dataBytes, maxLength));
}

std::int64_t D88Image::recordOffset(std::int32_t track, std::int32_t c, std::int32_t h, std::int32_t r,
                                    std::int32_t n) {
    return recordOffset(track, c, h, r, n, WalkRule::ById);
}

std::int64_t D88Image::recordOffset(std::int32_t track, std::int32_t c, std::int32_t h, std::int32_t r, std::int32_t n,
                                    WalkRule rule) {
    FoundRecord record;
    if (!findRecord(track, c, h, r, n, rule, record, false)) {
        return -1;
    }
    // The walk reports where the data begins; the record itself begins 16 bytes earlier, at its
    // header.
    return record.dataPos - kSectorHeaderSize;
}

std::int32_t D88Image::listSectorIds(std::int32_t track, std::uint8_t* out, std::int32_t outLength) {
    // The division drops a partial slot: 10 bytes of room take two IDs, and the method returns 8.
    const std::int32_t listed = walkTrack(track, WalkRule::Listing, outLength / kSectorIdSize,
                                          [out](std::int32_t k, const SectorHeader& rec, std::int64_t, std::int32_t) {
                                              std::uint8_t* id = out + static_cast<std::ptrdiff_t>(k) * kSectorIdSize;
                                              id[0] = rec.c;
                                              id[1] = rec.h;
                                              id[2] = rec.r;
                                              id[3] = rec.n;
                                              return true;
                                          });
    return listed * kSectorIdSize;
}

std::int32_t D88Image::listSectorRecords(std::int32_t track, SectorRecord* out, std::int32_t maxRecords) {
    return listSectorRecords(track, out, maxRecords, WalkRule::Listing);
}

std::int32_t D88Image::listSectorRecords(std::int32_t track, SectorRecord* out, std::int32_t maxRecords,
                                         WalkRule rule) {
    return walkTrack(track, rule, maxRecords,
                     [out](std::int32_t k, const SectorHeader& rec, std::int64_t, std::int32_t) {
                         out[k] = SectorRecord{rec.c, rec.h, rec.r, rec.n, rec.flags};
                         return true;
                     });
}

std::int32_t D88Image::readTrackRecords(std::int32_t track, SectorRecord* out, std::int32_t* bytes,
                                        std::int32_t maxRecords, std::uint8_t* data, std::int64_t dataRoom) {
    return readTrackRecords(track, out, bytes, maxRecords, data, dataRoom, WalkRule::Listing);
}

// Packs the track's data into one buffer and notes in bytes[k] how much of record k was really
// read.
std::int32_t D88Image::readTrackRecords(std::int32_t track, SectorRecord* out, std::int32_t* bytes,
                                        std::int32_t maxRecords, std::uint8_t* data, std::int64_t dataRoom,
                                        WalkRule rule) {
    std::int64_t used = 0;
    return walkTrack(track, rule, maxRecords,
                     [&](std::int32_t k, const SectorHeader& rec, std::int64_t pos, std::int32_t dataBytes) {
                         out[k] = SectorRecord{rec.c, rec.h, rec.r, rec.n, rec.flags};
                         const std::int64_t room = dataRoom - used;
                         const std::int32_t want = room < dataBytes ? static_cast<std::int32_t>(room) : dataBytes;
                         bytes[k] = want > 0 ? imageFile.readAt(pos, data + used, want) : 0;
                         // Advances by the declared length even after a short read, so a record's
                         // place is the sum of the declared lengths before it. With room for 600
                         // bytes and records of 256, the third gets 88 and later ones 0.
                         used += rec.flags.dataLength;
                         return true;
                     });
}

std::int32_t D88Image::readRecord(std::int32_t track, std::int32_t index, std::uint8_t* dest, std::int32_t maxLength) {
    return readRecord(track, index, dest, maxLength, WalkRule::Listing);
}

std::int32_t D88Image::readRecord(std::int32_t track, std::int32_t index, std::uint8_t* dest, std::int32_t maxLength,
                                  WalkRule rule) {
    if (index < 0) {
        return 0;
    }
    std::int64_t dataPos = -1;
    std::int32_t length = 0;
    // A limit of index + 1 ends the walk at the wanted record. If the track ends sooner, dataPos
    // stays -1 and the result is 0.
    walkTrack(track, rule, index + 1,
              [&](std::int32_t k, const SectorHeader&, std::int64_t pos, std::int32_t dataBytes) {
                  if (k == index) {
                      dataPos = pos;
                      length = dataBytes;
                  }
                  return true;
              });
    if (dataPos < 0) {
        return 0;
    }
    return imageFile.readAt(dataPos, dest, std::min(length, maxLength));
}

std::int32_t D88Image::readSectors(std::int32_t track, std::int32_t c, std::int32_t h, std::int32_t r, std::int32_t n,
                                   std::uint8_t* dest, std::int32_t length) {
    // Here the nominal size from N sets the step, 256 for N = 1, so n must be a valid size code
    // before the call.
    const std::int32_t sectorSize = 128 << n;
    std::int32_t done = 0;
    while (done < length) {
        const std::int32_t unit = std::min(sectorSize, length - done);
        // A missing sector or one shorter than its unit ends the run. Only whole units count in
        // the result, though dest may already hold some bytes of the failed one. A length of 600
        // is read as 256, 256 and 88.
        if (readSector(track, c, h, r, n, dest + done, unit) < unit) {
            return done;
        }
        done += unit;
        // A sector was found, so track, c and r lie within a header's byte range and
        // stepping them cannot overflow.
        stepSector(track, c, h, r, firstSector, lastSector);
    }
    return done;
}

}  // namespace d88
