// SPDX-License-Identifier: MIT
// Raw sector images in, the filler a flux reader writes for a sector it could
// not read in every format, and a merge of dumps in different formats.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "d88/filler.h"
#include "d88/raw_image.h"
#include "tests/foreign_images.h"
#include "tests/plan_files.h"
#include "tests/test_support.h"

namespace {

using d88test::Bytes;
using d88test::Disk;
using d88test::RunResult;

struct Images {
    d88test::TempDir dir;
    d88test::TempDir work;
    RunResult run(const std::string& exe, const std::vector<std::string>& args) const {
        return d88test::runProgram(exe, args, work.path(), {"LC_ALL=C"});
    }
    std::string put(const std::string& name, const Bytes& bytes) const {
        d88test::writeFile(dir.file(name), bytes);
        return dir.file(name);
    }
};

const std::string kRawNote =
    ": a raw image records no read errors: its sectors count as clean as far as the file can say\n";

// A raw image is the disk as a D88 of its sectors, every one clean.
TEST(RawImage, ChecksAndCutsAsTheSameDiskStoredAsD88) {
    for (const int cylinders : {40, 80}) {
        SCOPED_TRACE(cylinders);
        Images x;
        const Disk disk = d88test::standardDisk(cylinders * 2, 3);
        const std::string d88 = x.put("disk.d88", d88test::buildDisk(disk));
        const std::string raw = x.put("disk.2d", d88test::rawOf(disk, cylinders * 2));
        const RunResult a = x.run(PRALK_EXE, {"--check", d88});
        const RunResult b = x.run(PRALK_EXE, {"--check", raw});
        EXPECT_EQ(b.status, a.status);
        EXPECT_EQ(b.out, a.out);
        EXPECT_EQ(b.err, std::string(a.err).append("pralk: ").append(raw).append(kRawNote));
        const RunResult cut = x.run(PRALK_EXE, {raw});
        EXPECT_EQ(cut.status, 0);
        EXPECT_EQ(cut.err, "");
        for (const d88test::PlanFileAt& f : d88test::kPlanFiles) {
            EXPECT_EQ(d88test::readFile(x.work.file(f.name)).size(), f.length) << f.name;
        }
        const RunResult info = x.run(D88INFO_EXE, {raw});
        EXPECT_EQ(info.out, cylinders == 40 ? "0 0x00 2D[raw] 80 16 256\n" : "0 0x10 2DD[raw] 160 16 256\n");
    }
}

// A file of a raw image's size whose header a D88 writer could have made is D88.
TEST(RawImage, AD88ImageOfARawImagesSizeStaysD88) {
    Images x;
    Disk disk = d88test::standardDisk(74, 3);
    Bytes image = d88test::buildDisk(disk);
    ASSERT_LT(image.size(), 327680U);
    image.resize(327680, 0);
    const std::string path = x.put("disk.d88", image);
    const RunResult info = x.run(D88INFO_EXE, {path});
    EXPECT_EQ(info.out.substr(0, 10), "0 0x00 2D ");
}

// The filler holds no bytes: the sector is missing in the check and the cut, in
// every format, and the check says why once.
TEST(Filler, IsMissingInEveryFormat) {
    Disk disk = d88test::standardDisk(80, 1);
    // DRIVER's sector 3 on track 1, stored third from the interleave's start.
    for (d88test::Record& rec : disk.tracks[1]) {
        if (rec.r == 3) {
            rec.data = d88test::fillerBytes();
        }
    }
    Disk imdDisk = disk;
    for (d88test::Record& rec : imdDisk.tracks[1]) {
        rec.status = rec.r == 3 ? 0xB0 : rec.status;  // as flux readers record it
    }
    Images x;
    const Disk clean = d88test::standardDisk(80, 1);
    const std::string good = x.put("good.d88", d88test::buildDisk(clean));
    const RunResult expected = x.run(PRALK_EXE, {"--check", good});
    const std::vector<std::pair<std::string, Bytes>> images = {
        {"disk.d88", d88test::buildDisk(disk)},
        {"disk.imd", d88test::imdOf(imdDisk)},
        {"disk.2d", d88test::rawOf(disk, 80)},
    };
    for (const auto& [name, bytes] : images) {
        SCOPED_TRACE(name);
        const std::string path = x.put(name, bytes);
        const RunResult r = x.run(PRALK_EXE, {"--check", path});
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.out, expected.out);
        EXPECT_NE(r.out.find("DRIVER"), std::string::npos);
        EXPECT_NE(r.out.find("    1 A  A  A! A  "), std::string::npos) << r.out;
        // The translation of another format counts the filler it took out.
        if (name != "disk.d88") {
            EXPECT_NE(r.err.find("pralk: " + path +
                                 ": 1 sector holds the dump's filler for a sector it could not read: it counts as "
                                 "missing\n"),
                      std::string::npos)
                << r.err;
        }
        // The cut says DRIVER stops where the filler begins and writes none of it.
        d88test::TempDir out;
        const RunResult cut = d88test::runProgram(PRALK_EXE, {path}, out.path(), {"LC_ALL=C"});
        EXPECT_EQ(cut.err, "pralk: DRIVER: only 512 of its 4096 bytes could be read\n");
        const Bytes driver = d88test::readFile((out.path() / "DRIVER").string());
        const std::string text(driver.begin(), driver.end());
        EXPECT_EQ(text.find("-=[BAD SECTOR]=-"), std::string::npos);
    }
}

// Dumps of one disk in three formats merge sector by sector: each lacks a
// sector another holds.
TEST(MixedMerge, TakesEachSectorFromTheDumpThatHoldsIt) {
    const Disk disk = d88test::standardDisk(80, 5);
    Disk a = disk;
    d88test::dropSector(a, 1, 2);
    Disk b = disk;
    for (d88test::Record& rec : b.tracks[2]) {
        rec.status = rec.r == 4 ? 0xB0 : rec.status;
    }
    Disk c = disk;
    for (d88test::Record& rec : c.tracks[13]) {
        if (rec.r == 1) {
            rec.data = d88test::fillerBytes();
        }
    }
    Images x;
    const std::string d88 = x.put("a.d88", d88test::buildDisk(a));
    const std::string imd = x.put("b.imd", d88test::imdOf(b));
    const std::string raw = x.put("c.2d", d88test::rawOf(c, 80));
    const RunResult r = x.run(PRALK_EXE, {"--merge", d88, imd, raw});
    EXPECT_EQ(r.status, 0) << r.err;
    for (const d88test::PlanFileAt& f : d88test::kPlanFiles) {
        Bytes want;
        int track = f.track;
        int sector = f.r;
        while (want.size() < f.length) {
            const Bytes s = d88test::sectorPattern(5, track, sector);
            want.insert(want.end(), s.begin(), s.end());
            sector = sector == 16 ? 1 : sector + 1;
            track += sector == 1 ? 1 : 0;
        }
        want.resize(f.length);
        EXPECT_EQ(d88test::readFile(x.work.file(f.name)), want) << f.name;
    }
}

// The filler is the pattern repeated, its last repetition maybe cut short, and
// at least one whole: bytes that merely begin like it are a short copy's.
TEST(Filler, IsThePatternRepeatedOnceAtLeast) {
    const Bytes filler = d88test::fillerBytes();
    struct Case {
        std::int32_t length;
        bool filler;
    };
    for (const Case& c : {Case{0, false}, Case{8, false}, Case{15, false}, Case{16, true}, Case{24, true},
                          Case{136, true}, Case{256, true}}) {
        SCOPED_TRACE(c.length);
        EXPECT_EQ(d88::isFillerSector(filler.data(), c.length), c.filler);
    }
    Bytes changed = filler;
    changed[200] ^= 1;
    EXPECT_FALSE(d88::isFillerSector(changed.data(), 256));
}

// The raw writer writes each sector from the first record of its ID that holds
// it whole; where none does (a record cut short, one of another size), the filler.
TEST(RawWriter, WritesTheFillerWhereNoRecordHoldsTheSectorWhole) {
    const Bytes ones(256, 0x11);
    const Bytes twos(256, 0x22);
    d88::DiskWriterRecord records[3];
    records[0] = d88::DiskWriterRecord{0, 0, 1, 1, d88::kDoubleDensity, 0, 0, ones.data(), 100};
    records[1] = d88::DiskWriterRecord{0, 0, 2, 2, d88::kDoubleDensity, 0, 0, twos.data(), 256};
    records[2] = d88::DiskWriterRecord{0, 0, 3, 1, d88::kDoubleDensity, 0, 0, twos.data(), 256};
    d88::DiskWriterTrack tracks[d88::kTrackCount];
    tracks[0] = d88::DiskWriterTrack{records, 3};
    Bytes raw;
    ASSERT_TRUE(d88::writeRawImage(
        tracks, 1,
        [](void* context, const std::uint8_t* data, std::int32_t length) {
            auto& out = *static_cast<Bytes*>(context);
            out.insert(out.end(), data, data + length);
            return true;
        },
        &raw));
    ASSERT_EQ(raw.size(), 16U * 256U);
    const auto sectorOf = [&](std::ptrdiff_t r) { return Bytes(raw.begin() + (r - 1) * 256, raw.begin() + r * 256); };
    EXPECT_EQ(sectorOf(1), d88test::fillerBytes());
    EXPECT_EQ(sectorOf(2), d88test::fillerBytes());
    EXPECT_EQ(sectorOf(3), twos);
}

// The put of a raw image gives a raw image: unedited files the same bytes, the
// dump's filler where it was included; edited ones the edited disk's sectors.
TEST(RawPut, GivesTheRawImageOfTheDiskAsEdited) {
    for (const int cylinders : {40, 80}) {
        SCOPED_TRACE(cylinders);
        Images x;
        Disk disk = d88test::standardDisk(cylinders * 2, 3);
        for (const auto& [track, r] : {std::pair{1, 3}, std::pair{40, 5}}) {
            for (d88test::Record& rec : disk.tracks[track]) {
                rec.data = rec.r == r ? d88test::fillerBytes() : rec.data;
            }
        }
        const Bytes raw = d88test::rawOf(disk, cylinders * 2);
        const std::string path = x.put("disk.2d", raw);
        ASSERT_EQ(x.run(PRALK_EXE, {path}).status, 0);
        const std::string same = x.dir.file("same.2d");
        const RunResult unedited = x.run(PRALK_EXE, {"--put=" + same, path});
        EXPECT_EQ(unedited.status, 0) << unedited.err;
        EXPECT_EQ(d88test::readFile(same), raw);

        // MUS00's last sector and one of PROG's, through the files.
        const std::vector<std::pair<std::string, std::pair<int, int>>> edits = {{"MUS00", {20, 16}}, {"PROG", {3, 2}}};
        for (const auto& [name, at] : edits) {
            const d88test::PlanFileAt& f = d88test::planFileNamed(name);
            const auto offset = static_cast<std::size_t>((at.first - f.track) * 16 + at.second - f.r) * 256;
            Bytes file = d88test::readFile(x.work.file(name));
            for (std::size_t i = 0; i < 256; ++i) {
                file[offset + i] = static_cast<std::uint8_t>(i * 3 + at.second);
            }
            d88test::writeFile(x.work.file(name), file);
            for (d88test::Record& rec : disk.tracks[at.first]) {
                if (rec.r == at.second) {
                    rec.data.assign(file.begin() + static_cast<std::ptrdiff_t>(offset),
                                    file.begin() + static_cast<std::ptrdiff_t>(offset + 256));
                }
            }
        }
        const std::string out = x.dir.file("out.2d");
        const RunResult edited = x.run(PRALK_EXE, {"--put=" + out, path});
        EXPECT_EQ(edited.status, 0) << edited.err;
        EXPECT_EQ(d88test::readFile(out), d88test::rawOf(disk, cylinders * 2));
        // Read back, the cut gives the edited files.
        d88test::TempDir again;
        EXPECT_EQ(d88test::runProgram(PRALK_EXE, {out}, again.path(), {"LC_ALL=C"}).status, 0);
        for (const d88test::PlanFileAt& f : d88test::kPlanFiles) {
            EXPECT_EQ(d88test::readFile((again.path() / f.name).string()), d88test::readFile(x.work.file(f.name)))
                << f.name;
        }
    }
}

}  // namespace
