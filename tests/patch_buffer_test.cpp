// SPDX-License-Identifier: MIT
// The patched copy across the boundaries of its copy buffer: new data that
// differs byte by byte, so that a byte taken from the wrong place of a patch
// shows, in records cut by the buffer's end at every place that matters (the
// header, the status byte, the first and last data bytes), at the smallest
// buffer allowed, around the reader's window, and through pralk --put with its
// own buffer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "d88/d88_image.h"
#include "d88/image_patch.h"
#include "tests/d88_writer.h"
#include "tests/plan_files.h"
#include "tests/reader_fixtures.h"
#include "tests/test_support.h"

namespace {

using d88test::Bytes;
using d88test::Disk;
using d88test::Record;

Record& recordOf(Disk& disk, int track, int r) {
    auto& records = disk.tracks[track];
    return *std::find_if(records.begin(), records.end(), [&](const Record& rec) { return rec.r == r; });
}

// Data that differs from byte to byte and from patch to patch.
Bytes varying(int seed, std::size_t size = 256) {
    Bytes b(size);
    for (std::size_t i = 0; i < size; ++i) {
        b[i] = static_cast<std::uint8_t>(i * 131 + static_cast<std::size_t>(seed) * 17 + 1);
    }
    return b;
}

struct Collected {
    Bytes bytes;
};

bool collect(void* context, const std::uint8_t* bytes, std::int32_t length) {
    auto* c = static_cast<Collected*>(context);
    c->bytes.insert(c->bytes.end(), bytes, bytes + length);
    return true;
}

struct Changed {
    int track;
    int r;
    std::uint8_t oldStatus;  // as the disk records it before the copy
    std::uint8_t newStatus;
};

// The first record of the disk, three records stored one after the other
// (track 21 stores sectors 7, 15 and 8 in a row), one alone, the last one.
const Changed kChanged[] = {
    {0, 1, 0xB0, 0x00},  {21, 7, 0xB0, 0x00}, {21, 15, 0x00, 0x10},
    {21, 8, 0xA0, 0x00}, {40, 3, 0xB0, 0xB0}, {79, 16, 0xB0, 0x00},
};

TEST(PatchBuffer, EveryBufferSizeGivesTheImageWithExactlyThoseRecordsChanged) {
    Disk disk = d88test::standardDisk(80, 1);
    for (const Changed& c : kChanged) {
        recordOf(disk, c.track, c.r).status = c.oldStatus;
    }
    Bytes file = d88test::buildDisk(disk);
    const Bytes tail = {0x01, 0x02, 0x03, 0x04, 0x05};
    file.insert(file.end(), tail.begin(), tail.end());
    d88test::OpenImage open(file);
    ASSERT_TRUE(open.opened);
    ASSERT_TRUE(open.image.selectDisk(0));

    std::vector<Bytes> data;
    std::vector<d88::RecordPatch> patches;
    Disk want = disk;
    for (const Changed& c : kChanged) {
        data.push_back(varying(static_cast<int>(data.size()) + 1));
        Record& rec = recordOf(want, c.track, c.r);
        rec.data = data.back();
        rec.status = c.newStatus;
    }
    for (std::size_t k = 0; k < data.size(); ++k) {
        const Changed& c = kChanged[k];
        const std::int64_t at = open.image.recordOffset(c.track, c.track / 2, c.track % 2, c.r, 1);
        ASSERT_GT(at, 0);
        patches.push_back({at, data[k].data(), 256, c.newStatus});
    }
    std::sort(patches.begin(), patches.end(),
              [](const d88::RecordPatch& a, const d88::RecordPatch& b) { return a.recordOffset < b.recordOffset; });
    // The three stored in a row really are: each ends where the next begins.
    ASSERT_EQ(patches[1].recordOffset + 272, patches[2].recordOffset);
    ASSERT_EQ(patches[2].recordOffset + 272, patches[3].recordOffset);
    Bytes expected = d88test::buildDisk(want);
    expected.insert(expected.end(), tail.begin(), tail.end());

    std::vector<std::int32_t> sizes = {16,
                                       17,
                                       100,
                                       255,
                                       256,
                                       257,
                                       271,
                                       272,
                                       273,
                                       4352,
                                       32767,
                                       32768,
                                       32769,
                                       128 * 1024,
                                       static_cast<std::int32_t>(file.size()),
                                       static_cast<std::int32_t>(file.size()) + 1};
    // Buffers whose first end falls at each place of the first record in the
    // row: its header, its status byte, its first data bytes, its last, the
    // next record's header and data.
    const auto row = static_cast<std::int32_t>(patches[1].recordOffset);
    for (const std::int32_t x : {1, 8, 9, 15, 16, 17, 65, 271, 272, 273, 280, 281, 288, 289, 543, 544}) {
        sizes.push_back(row + x);
    }
    for (const std::int32_t size : sizes) {
        SCOPED_TRACE("buffer of " + std::to_string(size) + " bytes");
        std::vector<std::uint8_t> buffer(static_cast<std::size_t>(size));
        Collected out;
        ASSERT_EQ(d88::writePatchedImage(open.image, patches.data(), static_cast<std::int32_t>(patches.size()),
                                         buffer.data(), size, collect, &out),
                  d88::PatchResult::Written);
        ASSERT_EQ(out.bytes.size(), expected.size());
        const auto wrong = std::mismatch(out.bytes.begin(), out.bytes.end(), expected.begin());
        EXPECT_TRUE(wrong.first == out.bytes.end())
            << "first wrong byte at file offset " << (wrong.first - out.bytes.begin());
    }
}

// pralk --put copies with a buffer of its own: MUS00 of the second disk is
// placed so that the copy's 128 KiB boundary falls inside one of its sectors
// (file byte 5681, track 21 sector 7), and the edited file comes back whole.
TEST(PatchBuffer, APutWhoseSectorStraddlesTheCopyBufferWritesEveryByte) {
    constexpr std::int64_t kPutBuffer = std::int64_t{128} * 1024;
    // Disk 0: 8 tracks and a ninth of one 143-byte record, so that disk 1
    // begins at 35663 and its track 21 sector 7 (stored 13th) holds file
    // offset 128 Ki at its data byte 49.
    Disk first = d88test::standardDisk(8, 3, "FIRST");
    Record odd = d88test::sector(4, 0, 1, 0, Bytes(143, 0x77));
    first.tracks[8] = {odd};
    const Disk second = d88test::standardDisk(80, 1, "SECOND");
    const Bytes firstBytes = d88test::buildDisk(first);
    ASSERT_EQ(firstBytes.size(), 35663u);
    const d88test::PlanFileAt& mus = d88test::planFileNamed("MUS00");
    const std::size_t straddle = 5681;
    const std::int64_t recordStart = 35663 + 0x2B0 + 21 * 4352 + 12 * 272;
    ASSERT_EQ(recordStart + 16 + static_cast<std::int64_t>(straddle % 256), kPutBuffer);

    d88test::TempDir dir;
    d88test::TempDir files;
    const std::string image = dir.file("two.d88");
    d88test::writeFile(image, d88test::buildImage({first, second}));
    const Bytes edited = varying(9, mus.length);
    d88test::writeFile(files.file("MUS00"), edited);
    const d88test::RunResult r =
        d88test::runProgram(PRALK_EXE, {"--put=" + dir.file("out.d88"), "-d", "1", "-C", files.path().string(), image},
                            dir.path(), {"LC_ALL=C"});
    ASSERT_EQ(r.status, 0) << r.err;

    Disk want = second;
    for (std::size_t unit = 0; unit < mus.length / 256; ++unit) {
        const int r0 = mus.r - 1 + static_cast<int>(unit);
        Record& rec = recordOf(want, mus.track + r0 / 16, r0 % 16 + 1);
        rec.data.assign(edited.begin() + static_cast<std::ptrdiff_t>(unit * 256),
                        edited.begin() + static_cast<std::ptrdiff_t>(unit * 256 + 256));
    }
    const Bytes expected = d88test::buildImage({first, want});
    const Bytes got = d88test::readFile(dir.file("out.d88"));
    ASSERT_EQ(got.size(), expected.size());
    const auto wrong = std::mismatch(got.begin(), got.end(), expected.begin());
    EXPECT_TRUE(wrong.first == got.end()) << "first wrong byte at file offset " << (wrong.first - got.begin());
}

}  // namespace
