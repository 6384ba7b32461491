// SPDX-License-Identifier: MIT
#include "tests/d88_writer.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

namespace d88test {

void putLe32(Bytes& image, std::size_t offset, std::int32_t value) {
    const auto v = static_cast<std::uint32_t>(value);
    for (std::size_t i = 0; i < 4; ++i) {
        image.at(offset + i) = static_cast<std::uint8_t>(v >> (8 * i));
    }
}

void putLe16(Bytes& image, std::size_t offset, std::uint16_t value) {
    image.at(offset) = static_cast<std::uint8_t>(value);
    image.at(offset + 1) = static_cast<std::uint8_t>(value >> 8);
}

std::int32_t getLe32(const Bytes& image, std::size_t offset) {
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        v |= static_cast<std::uint32_t>(image.at(offset + i)) << (8 * i);
    }
    return static_cast<std::int32_t>(v);
}

Bytes buildDisk(const Disk& disk) {
    Bytes out(kHeaderBytes, 0);
    std::copy_n(disk.name.begin(), std::min<std::size_t>(disk.name.size(), 16), out.begin());
    out[0x1A] = disk.writeProtect;
    out[0x1B] = disk.media;
    for (const auto& [track, records] : disk.tracks) {
        putLe32(out, trackTableEntry(track), static_cast<std::int32_t>(out.size()));
        for (const Record& rec : records) {
            const std::size_t at = out.size();
            out.resize(at + kRecordHeaderBytes, 0);
            out[at + 0] = rec.c;
            out[at + 1] = rec.h;
            out[at + 2] = rec.r;
            out[at + 3] = rec.n;
            out[at + 6] = rec.density;
            out[at + 7] = rec.deleted;
            out[at + 8] = rec.status;
            const int count = rec.countField >= 0 ? rec.countField : static_cast<int>(records.size());
            const int length = rec.lengthField >= 0 ? rec.lengthField : static_cast<int>(rec.data.size());
            putLe16(out, at + 4, static_cast<std::uint16_t>(count));
            putLe16(out, at + 14, static_cast<std::uint16_t>(length));
            out.insert(out.end(), rec.data.begin(), rec.data.end());
        }
    }
    putLe32(out, kDiskSizeField, static_cast<std::int32_t>(out.size()));
    return out;
}

Bytes buildImage(const std::vector<Disk>& disks) {
    Bytes out;
    for (const Disk& disk : disks) {
        const Bytes one = buildDisk(disk);
        out.insert(out.end(), one.begin(), one.end());
    }
    return out;
}

Bytes sectorPattern(int seed, int track, int r, std::size_t size) {
    Bytes data(size);
    for (std::size_t i = 0; i < size; ++i) {
        data[i] = static_cast<std::uint8_t>(i * 7 + static_cast<std::size_t>(track * 13 + r * 29 + seed * 53));
    }
    // Seed, track and sector up front make every sector's bytes unique.
    const std::uint8_t tag[] = {static_cast<std::uint8_t>(seed), static_cast<std::uint8_t>(track),
                                static_cast<std::uint8_t>(r)};
    std::copy_n(tag, std::min(size, sizeof tag), data.begin());
    return data;
}

Disk standardDisk(int tracks, int seed, const std::string& name) {
    Disk disk;
    disk.name = name;
    for (int t = 0; t < tracks; ++t) {
        std::vector<Record>& records = disk.tracks[t];
        for (int k = 0; k < 16; ++k) {
            const int r = k % 2 == 0 ? k / 2 + 1 : k / 2 + 9;
            Record rec;
            rec.c = static_cast<std::uint8_t>(t / 2);
            rec.h = static_cast<std::uint8_t>(t % 2);
            rec.r = static_cast<std::uint8_t>(r);
            rec.n = 1;
            rec.data = sectorPattern(seed, t, r);
            records.push_back(rec);
        }
    }
    return disk;
}

void writeFile(const std::string& path, const Bytes& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) {
        throw std::runtime_error("cannot create " + path);
    }
    const bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    if (std::fclose(f) != 0 || !ok) {
        throw std::runtime_error("cannot write " + path);
    }
}

void dropSector(Disk& disk, int track, int r) {
    std::vector<Record>& records = disk.tracks[track];
    records.erase(std::remove_if(records.begin(), records.end(), [&](const Record& rec) { return rec.r == r; }),
                  records.end());
}

}  // namespace d88test
