// SPDX-License-Identifier: MIT
#include "d88/d88_image.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <iterator>

namespace d88 {

namespace {

// Disk offsets are kept as signed 32-bit numbers; a disk starting beyond that
// cannot be addressed.
constexpr std::int64_t kMaxDiskOffset = 0x7FFFFFFF;

}  // namespace

void D88Image::clearSelection() {
    selectedIndex = -1;
    diskBase = -1;
    diskSize = 0;
    media = -1;
    writeProtect = 0;
    std::fill(std::begin(trackOffsets), std::end(trackOffsets), 0);
    std::fill(std::begin(name), std::end(name), '\0');
}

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
    for (std::int32_t t = 0; t < kTrackCount; ++t, entry += kTrackEntrySize) {
        trackOffsets[t] = readLe32(entry);
    }
    media = header[kMediaTypeOffset];
    writeProtect = header[kWriteProtectOffset];
    diskSize = readLe32(header + kDiskSizeOffset);
    diskBase = diskOffsets[k];
    for (std::int32_t i = 0; i < kDiskNameLength && header[kDiskNameOffset + i] != 0; ++i) {
        name[i] = static_cast<char>(header[kDiskNameOffset + i]);
    }
    selectedIndex = k;
    return true;
}

std::int64_t D88Image::diskEnd(std::int32_t k) const {
    if (k < 0 || k >= numDisks) {
        return -1;
    }
    return static_cast<std::int64_t>(diskOffsets[k]) + diskSizes[k];
}

bool D88Image::diskCutShort(std::int32_t k) const {
    const std::int64_t size = fileSize();
    return size >= 0 && diskEnd(k) > size;
}

D88Image::HeaderFault D88Image::headerFault() const {
    if (selectedIndex < 0) {
        return HeaderFault::NoDisk;
    }
    if (diskSize < kShortHeaderSize) {
        return HeaderFault::SizeBelowHeader;
    }
    for (std::int32_t t = 0; t < kShortTrackCount; ++t) {
        const std::int32_t offset = trackOffsets[t];
        if (offset < 0 || offset > diskSize) {
            return HeaderFault::TrackOutsideDisk;
        }
        if (offset != 0 && offset < kShortHeaderSize) {
            return HeaderFault::TrackInHeader;
        }
    }
    return HeaderFault::None;
}

void D88Image::setSectorRange(std::int32_t first, std::int32_t last) {
    firstSector = first;
    lastSector = last;
}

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

bool D88Image::readSectorHeader(std::int64_t pos, SectorHeader& out) {
    std::uint8_t bytes[kSectorHeaderSize];
    if (imageFile.readAt(pos, bytes, kSectorHeaderSize) < kSectorHeaderSize) {
        return false;
    }
    out = decodeSectorHeader(bytes);
    return true;
}

bool D88Image::findRecord(std::int32_t track, std::int32_t c, std::int32_t h, std::int32_t r, std::int32_t n,
                          FoundRecord& out, bool lookForRepeat) {
    std::int64_t pos = trackStart(track);
    if (pos < 0) {
        return false;
    }
    SectorHeader record{};
    // Each record repeats the track's sector count; the walk ends after the record
    // whose position equals its own count minus 1, or at a count of 0.
    for (std::int64_t i = 0;; ++i) {
        if (!readSectorHeader(pos, record) || record.count == 0) {
            return out.found;
        }
        pos += kSectorHeaderSize;
        if (record.c == c && record.h == h && record.r == r && record.n == n) {
            if (out.found) {
                out.repeated = true;
                return true;
            }
            out.found = true;
            out.flags = record.flags;
            out.dataPos = pos;
            if (!lookForRepeat) {
                return true;
            }
        }
        pos += record.flags.dataLength;
        if (i == record.count - 1) {
            return out.found;
        }
    }
}

std::int32_t D88Image::readSector(std::int32_t track, std::int32_t c, std::int32_t h, std::int32_t r, std::int32_t n,
                                  std::uint8_t* dest, std::int32_t maxLength) {
    FoundRecord record;
    if (!findRecord(track, c, h, r, n, record, false)) {
        return 0;
    }
    return imageFile.readAt(record.dataPos, dest, std::min<std::int32_t>(record.flags.dataLength, maxLength));
}

std::int32_t D88Image::readSector(std::int32_t track, std::int32_t c, std::int32_t h, std::int32_t r, std::int32_t n,
                                  std::uint8_t* dest, std::int32_t maxLength, FoundSector& found) {
    FoundRecord record;
    found = FoundSector{};
    if (!findRecord(track, c, h, r, n, record, true)) {
        return 0;
    }
    found.found = true;
    found.repeated = record.repeated;
    found.flags = record.flags;
    return imageFile.readAt(record.dataPos, dest, std::min<std::int32_t>(record.flags.dataLength, maxLength));
}

std::int64_t D88Image::recordOffset(std::int32_t track, std::int32_t c, std::int32_t h, std::int32_t r,
                                    std::int32_t n) {
    FoundRecord record;
    if (!findRecord(track, c, h, r, n, record, false)) {
        return -1;
    }
    return record.dataPos - kSectorHeaderSize;
}

template <typename Store>
std::int32_t D88Image::walkTrack(std::int32_t track, std::int32_t maxRecords, Store store) {
    std::int64_t pos = trackStart(track);
    if (pos < 0) {
        return 0;
    }
    std::int32_t listed = 0;
    SectorHeader record{};
    // A count of 0 never equals i + 1, so such a record does not end the listing;
    // the file's end or a full `out` does.
    for (std::int64_t i = 0; listed < maxRecords; ++i) {
        if (!readSectorHeader(pos, record)) {
            break;
        }
        store(listed++, record, pos + kSectorHeaderSize);
        pos += kSectorHeaderSize + record.flags.dataLength;
        if (i == record.count - 1) {
            break;
        }
    }
    return listed;
}

std::int32_t D88Image::listSectorIds(std::int32_t track, std::uint8_t* out, std::int32_t outLength) {
    const std::int32_t listed =
        walkTrack(track, outLength / kSectorIdSize, [out](std::int32_t k, const SectorHeader& rec, std::int64_t) {
            std::uint8_t* id = out + static_cast<std::ptrdiff_t>(k) * kSectorIdSize;
            id[0] = rec.c;
            id[1] = rec.h;
            id[2] = rec.r;
            id[3] = rec.n;
        });
    return listed * kSectorIdSize;
}

std::int32_t D88Image::listSectorRecords(std::int32_t track, SectorRecord* out, std::int32_t maxRecords) {
    return walkTrack(track, maxRecords, [out](std::int32_t k, const SectorHeader& rec, std::int64_t) {
        out[k] = SectorRecord{rec.c, rec.h, rec.r, rec.n, rec.flags};
    });
}

std::int32_t D88Image::readTrackRecords(std::int32_t track, SectorRecord* out, std::int32_t* bytes,
                                        std::int32_t maxRecords, std::uint8_t* data, std::int64_t dataRoom) {
    std::int64_t used = 0;
    return walkTrack(track, maxRecords, [&](std::int32_t k, const SectorHeader& rec, std::int64_t pos) {
        out[k] = SectorRecord{rec.c, rec.h, rec.r, rec.n, rec.flags};
        const std::int64_t room = dataRoom - used;
        const std::int32_t want = room < rec.flags.dataLength ? static_cast<std::int32_t>(room) : rec.flags.dataLength;
        bytes[k] = want > 0 ? imageFile.readAt(pos, data + used, want) : 0;
        used += rec.flags.dataLength;
    });
}

std::int32_t D88Image::readRecord(std::int32_t track, std::int32_t index, std::uint8_t* dest, std::int32_t maxLength) {
    if (index < 0) {
        return 0;
    }
    std::int64_t dataPos = -1;
    std::int32_t length = 0;
    walkTrack(track, index + 1, [&](std::int32_t k, const SectorHeader& rec, std::int64_t pos) {
        if (k == index) {
            dataPos = pos;
            length = rec.flags.dataLength;
        }
    });
    if (dataPos < 0) {
        return 0;
    }
    return imageFile.readAt(dataPos, dest, std::min(length, maxLength));
}

std::int32_t D88Image::readSectors(std::int32_t track, std::int32_t c, std::int32_t h, std::int32_t r, std::int32_t n,
                                   std::uint8_t* dest, std::int32_t length) {
    const std::int32_t sectorSize = 128 << n;
    std::int32_t done = 0;
    while (done < length) {
        const std::int32_t unit = std::min(sectorSize, length - done);
        if (readSector(track, c, h, r, n, dest + done, unit) < unit) {
            return done;
        }
        done += unit;
        // A sector was found, so track, c and r lie within a header's byte range and
        // stepping them cannot overflow.
        if (r == lastSector) {
            ++track;
            if (h == 0) {
                h = 1;
            } else {
                h = 0;
                ++c;
            }
            r = firstSector;
        } else {
            ++r;
        }
    }
    return done;
}

}  // namespace d88
