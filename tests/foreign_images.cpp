// SPDX-License-Identifier: MIT
#include "tests/foreign_images.h"

#include <algorithm>

namespace d88test {

// Turns test disks held in memory into byte images. imdOf maps a disk's records onto IMD tracks
// and hands them to buildImd, which serialises them in a fixed order: header, sector IDs, optional
// maps, size table, then typed data. Nothing is validated on the way, so tests can also build
// malformed images. rawOf goes straight from the disk to a flat sector array, and fillerBytes
// makes sector contents.
Bytes buildImd(const std::vector<ImdTrack>& tracks, const std::string& comment, const std::string& headerLine) {
    Bytes out(headerLine.begin(), headerLine.end());
    out.push_back('\r');
    out.push_back('\n');
    out.insert(out.end(), comment.begin(), comment.end());
    out.push_back(0x1A);
    for (const ImdTrack& t : tracks) {
        out.push_back(t.mode);
        out.push_back(t.cylinder);
        // The map flags share the head byte, so head 1 with both maps is written as 0xC1.
        out.push_back(static_cast<std::uint8_t>(t.head | (t.cylinderMap ? 0x80 : 0) | (t.headMap ? 0x40 : 0)));
        out.push_back(static_cast<std::uint8_t>(t.sectors.size()));
        out.push_back(t.sizeCode);
        for (const ImdSector& s : t.sectors) {
            out.push_back(s.r);
        }
        if (t.cylinderMap) {
            for (const ImdSector& s : t.sectors) {
                out.push_back(s.c);
            }
        }
        if (t.headMap) {
            for (const ImdSector& s : t.sectors) {
                out.push_back(s.h);
            }
        }
        // Written whenever the list is non-empty, whatever the size code; each entry goes low byte
        // first.
        for (std::uint16_t size : t.sizes) {
            out.push_back(static_cast<std::uint8_t>(size & 0xFF));
            out.push_back(static_cast<std::uint8_t>(size >> 8));
        }
        for (const ImdSector& s : t.sectors) {
            out.push_back(s.type);
            out.insert(out.end(), s.data.begin(), s.data.end());
        }
    }
    return out;
}

Bytes imdOf(const Disk& disk, const std::string& comment) {
    std::vector<ImdTrack> tracks;
    for (const auto& [index, records] : disk.tracks) {
        ImdTrack t;
        // Tracks alternate heads: index 41 is cylinder 20, head 1.
        t.cylinder = static_cast<std::uint8_t>(index / 2);
        t.head = static_cast<std::uint8_t>(index % 2);
        t.mode = !records.empty() && records[0].density == 0x40 ? 2 : 5;
        t.sizeCode = records.empty() ? 1 : records[0].n;
        for (const Record& rec : records) {
            ImdSector s;
            s.r = rec.r;
            s.c = rec.c;
            s.h = rec.h;
            // One differing ID gives the whole track a map, which is why every sector keeps its c
            // and h.
            t.cylinderMap = t.cylinderMap || rec.c != t.cylinder;
            t.headMap = t.headMap || rec.h != t.head;
            const bool error = rec.status == 0xB0;
            const bool deleted = rec.deleted == 0x10;
            if (rec.data.empty()) {
                s.type = 0;
            } else {
                const bool same =
                    std::all_of(rec.data.begin(), rec.data.end(), [&](std::uint8_t b) { return b == rec.data[0]; });
                // Deleted, in error and all one value gives 1 + 1 + 2 + 4 = 8. Empty data was
                // handled above, so data[0] exists here.
                s.type = static_cast<std::uint8_t>(1 + (same ? 1 : 0) + (deleted ? 2 : 0) + (error ? 4 : 0));
                s.data = same ? Bytes{rec.data[0]} : rec.data;
            }
            t.sectors.push_back(s);
        }
        tracks.push_back(t);
    }
    return buildImd(tracks, comment);
}

Bytes rawOf(const Disk& disk, int tracks) {
    Bytes out(static_cast<std::size_t>(tracks) * 16 * 256, 0);
    for (const auto& [index, records] : disk.tracks) {
        if (index >= tracks) {
            continue;
        }
        for (const Record& rec : records) {
            // R counts from 1 and must stay within 1 to 16: track 2, sector 3 lands at (32 + 2) x
            // 256 = 8704. Shorter records leave zeros after them, longer ones are cut at 256
            // bytes.
            const std::size_t at = (static_cast<std::size_t>(index) * 16 + rec.r - 1) * 256;
            std::copy(rec.data.begin(),
                      rec.data.begin() + std::min<std::ptrdiff_t>(static_cast<std::ptrdiff_t>(rec.data.size()), 256),
                      out.begin() + static_cast<std::ptrdiff_t>(at));
        }
    }
    return out;
}

Bytes fillerBytes(std::size_t size) {
    const std::string pattern = "-=[BAD SECTOR]=-";
    Bytes out(size);
    for (std::size_t i = 0; i < size; ++i) {
        // A size that is no multiple of 16 ends partway through the pattern.
        out[i] = static_cast<std::uint8_t>(pattern[i % pattern.size()]);
    }
    return out;
}

}  // namespace d88test
