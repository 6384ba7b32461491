// SPDX-License-Identifier: MIT
#include "tests/d88_writer.h"

#include "d88/disk_writer.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

namespace d88test {

// Turns in-memory descriptions of disks into image bytes and puts them in files. A description is
// filled in first, by hand or with the standard contents, and thinned out if a sector is to be
// missing; building then reads it without changing it. Each disk goes through the library's
// writer, or a hand-made layout when a track has too many records, and stray fields are patched
// over the finished bytes. The little-endian helpers overwrite in place and throw past the end, so
// the image must already be long enough.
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
        // The byte is widened before the shift, so a top byte of 0x80 or more does not shift into
        // the sign of an int.
        v |= static_cast<std::uint32_t>(image.at(offset + i)) << (8 * i);
    }
    return static_cast<std::int32_t>(v);
}

namespace {

// The writer's output callback: `context` is the vector that buildDisk passes along with it.
bool appendBytes(void* context, const std::uint8_t* data, std::int32_t length) {
    auto& out = *static_cast<Bytes*>(context);
    out.insert(out.end(), data, data + length);
    return true;
}

// A disk the library's writer refuses to store (a track of more records than
// the count field holds): laid out here, each record header by the library's
// encoder, its count field the track's count as it wraps.
Bytes buildUnstorableDisk(const Disk& disk) {
    // Zeroed, so a track missing from the map keeps a table entry of 0.
    Bytes out(kHeaderBytes, 0);
    std::copy_n(disk.name.begin(), std::min<std::size_t>(disk.name.size(), 16), out.begin());
    out[0x1A] = disk.writeProtect;
    out[0x1B] = disk.media;
    for (const auto& [track, records] : disk.tracks) {
        // Taken before the track's records are appended, so the entry holds the offset of its
        // first record.
        putLe32(out, trackTableEntry(track), static_cast<std::int32_t>(out.size()));
        for (const Record& rec : records) {
            // The cast keeps the low 16 bits: 65537 records are stored as a count of 1.
            d88::SectorHeader fields{rec.c, rec.h, rec.r, rec.n, static_cast<std::uint16_t>(records.size()), {}};
            fields.flags.density = rec.density;
            fields.flags.deleted = rec.deleted;
            fields.flags.status = rec.status;
            fields.flags.dataLength = static_cast<std::uint16_t>(rec.data.size());
            const std::size_t at = out.size();
            out.resize(at + kRecordHeaderBytes, 0);
            // The address is taken after the resize, which may move the buffer.
            d88::encodeSectorHeader(fields, out.data() + at);
            out.insert(out.end(), rec.data.begin(), rec.data.end());
        }
    }
    putLe32(out, kDiskSizeField, static_cast<std::int32_t>(out.size()));
    return out;
}

}  // namespace

// The library's writer lays the disk out; what a test asks for beyond what a
// writer would store (a stray count or length field, a write-protect byte other
// than 0x10, a track entry that points at no record) is put in afterwards, at the
// offsets written out here.
Bytes buildDisk(const Disk& disk) {
    std::vector<std::vector<d88::DiskWriterRecord>> records(kTracks);
    d88::DiskWriterTrack tracks[kTracks];
    for (const auto& [track, recs] : disk.tracks) {
        // at() throws for a track outside 0 to 163, before the plain array is indexed with it
        // below.
        std::vector<d88::DiskWriterRecord>& into = records.at(static_cast<std::size_t>(track));
        for (const Record& rec : recs) {
            d88::DiskWriterRecord w;
            w.c = rec.c;
            w.h = rec.h;
            w.r = rec.r;
            w.n = rec.n;
            w.density = rec.density;
            w.deleted = rec.deleted;
            w.status = rec.status;
            w.data = rec.data.data();
            w.length = static_cast<std::int32_t>(rec.data.size());
            into.push_back(w);
        }
        // Set only once the track's list is complete, since push_back may move the records.
        tracks[track] = d88::DiskWriterTrack{into.data(), static_cast<std::int32_t>(into.size())};
    }
    // A named copy, because the header keeps only a pointer to its characters until write() is
    // done.
    const std::string name = disk.name.substr(0, 16);
    d88::DiskWriterHeader header;
    header.name = name.c_str();
    header.writeProtected = false;
    header.mediaType = disk.media;
    Bytes out;
    d88::DiskWriter writer(appendBytes, &out);
    // Only this fault leads to the hand-made layout; otherwise write() decides, and its refusal
    // throws.
    if (writer.diskSize(tracks) < 0 && writer.fault() == d88::DiskWriter::Fault::TooManyRecords) {
        out = buildUnstorableDisk(disk);
    } else if (!writer.write(header, tracks)) {
        throw std::runtime_error("the disk writer refused the test's disk");
    }
    out.at(0x1A) = disk.writeProtect;
    // Walks the finished layout again, relying on tracks in index order without gaps: one 256-byte
    // record moves it from 688 to 960.
    std::size_t at = kHeaderBytes;
    for (const auto& [track, recs] : disk.tracks) {
        if (recs.empty()) {
            putLe32(out, trackTableEntry(track), static_cast<std::int32_t>(at));
        }
        for (const Record& rec : recs) {
            if (rec.countField >= 0) {
                putLe16(out, at + 4, static_cast<std::uint16_t>(rec.countField));
            }
            if (rec.lengthField >= 0) {
                putLe16(out, at + 14, static_cast<std::uint16_t>(rec.lengthField));
            }
            // Steps by the real data size, not lengthField, so a stray length does not misplace
            // later patches.
            at += kRecordHeaderBytes + rec.data.size();
        }
    }
    return out;
}

Bytes buildImage(const std::vector<Disk>& disks) {
    Bytes out;
    for (const Disk& disk : disks) {
        const Bytes one = buildDisk(disk);
        // Offsets in a disk count from its own start, so joining needs no adjustment.
        out.insert(out.end(), one.begin(), one.end());
    }
    return out;
}

Bytes sectorPattern(int seed, int track, int r, std::size_t size) {
    Bytes data(size);
    for (std::size_t i = 0; i < size; ++i) {
        // Sums wrap to a byte: seed 1, track 0, sector 1 adds 82, so byte 3 is 21 + 82 = 103.
        data[i] = static_cast<std::uint8_t>(i * 7 + static_cast<std::size_t>(track * 13 + r * 29 + seed * 53));
    }
    // Seed, track and sector up front make every sector's bytes unique.
    const std::uint8_t tag[] = {static_cast<std::uint8_t>(seed), static_cast<std::uint8_t>(track),
                                static_cast<std::uint8_t>(r)};
    // Data shorter than three bytes takes only as much of the tag as fits.
    std::copy_n(tag, std::min(size, sizeof tag), data.begin());
    return data;
}

Disk standardDisk(int tracks, int seed, const std::string& name) {
    Disk disk;
    disk.name = name;
    for (int t = 0; t < tracks; ++t) {
        std::vector<Record>& records = disk.tracks[t];
        for (int k = 0; k < 16; ++k) {
            // Even k counts up from 1 and odd k from 9, so k = 15 gives 7 + 9 = 16.
            const int r = k % 2 == 0 ? k / 2 + 1 : k / 2 + 9;
            Record rec;
            rec.c = static_cast<std::uint8_t>(t / 2);
            rec.h = static_cast<std::uint8_t>(t % 2);
            rec.r = static_cast<std::uint8_t>(r);
            // Must agree with sectorPattern's default size of 256 bytes.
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
    // fclose comes first so that the file is closed even after a short write; it also reports
    // buffered bytes that could not be stored.
    if (std::fclose(f) != 0 || !ok) {
        throw std::runtime_error("cannot write " + path);
    }
}

void dropSector(Disk& disk, int track, int r) {
    std::vector<Record>& records = disk.tracks[track];
    // A track that loses its last record stays in the map, so buildDisk still gives it a table
    // entry.
    records.erase(std::remove_if(records.begin(), records.end(), [&](const Record& rec) { return rec.r == r; }),
                  records.end());
}

}  // namespace d88test
