// SPDX-License-Identifier: MIT
// IMD images in: the library's translation into a D88 disk, record by record,
// and the commands on IMD files built here, against the same disk as D88.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "d88/d88_image.h"
#include "d88/imd_reader.h"
#include "d88/imd_writer.h"
#include "tests/foreign_images.h"
#include "tests/plan_files.h"
#include "tests/test_support.h"

namespace {

using d88test::Bytes;
using d88test::ImdSector;
using d88test::ImdTrack;
using d88test::RunResult;

bool keep(void* context, const std::uint8_t* data, std::int32_t length) {
    auto& out = *static_cast<Bytes*>(context);
    out.insert(out.end(), data, data + length);
    return true;
}

// The IMD translated, the D88 disk opened from a file for reading back.
struct Translated {
    d88test::TempDir dir;
    std::vector<d88::DiskWriterRecord> records = std::vector<d88::DiskWriterRecord>(d88::kTranslationRecords);
    Bytes fill = Bytes(1 << 20);
    Bytes disk;
    d88::Translation result;
    d88::D88Image image;
    bool written = false;

    explicit Translated(const Bytes& imd) {
        const d88::TranslationMemory memory{records.data(), d88::kTranslationRecords, fill.data(),
                                            static_cast<std::int64_t>(fill.size())};
        written = d88::translateImd(imd.data(), static_cast<std::int64_t>(imd.size()), memory, keep, &disk, result);
        d88test::writeFile(dir.file("disk.d88"), disk);
        if (written) {
            EXPECT_TRUE(image.open(dir.file("disk.d88").c_str()));
            EXPECT_TRUE(image.selectDisk(0));
        }
    }
    std::vector<d88::SectorRecord> list(int track) {
        std::vector<d88::SectorRecord> out(256);
        out.resize(static_cast<std::size_t>(image.listSectorRecords(track, out.data(), 256)));
        return out;
    }
    Bytes data(int track, int index) {
        Bytes out(8192);
        out.resize(static_cast<std::size_t>(image.readRecord(track, index, out.data(), 8192)));
        return out;
    }
};

Bytes bytesOf(std::size_t size, std::uint8_t seed) {
    Bytes out(size);
    for (std::size_t i = 0; i < size; ++i) {
        out[i] = static_cast<std::uint8_t>(seed + i * 7);
    }
    return out;
}

// Every record type, each sector the type's own.
TEST(ImdTranslation, EachRecordTypeGivesItsStatusMarkAndBytes) {
    struct Case {
        std::uint8_t type;
        std::uint8_t deleted;
        std::uint8_t status;
        bool compressed;
    };
    const std::vector<Case> cases = {
        {0, 0x00, 0xF0, false}, {1, 0x00, 0x00, false}, {2, 0x00, 0x00, true},
        {3, 0x10, 0x10, false}, {4, 0x10, 0x10, true},  {5, 0x00, 0xB0, false},
        {6, 0x00, 0xB0, true},  {7, 0x10, 0xB0, false}, {8, 0x10, 0xB0, true},
    };
    ImdTrack t;
    for (const Case& c : cases) {
        ImdSector s;
        s.r = static_cast<std::uint8_t>(c.type + 1);
        s.type = c.type;
        s.data = c.type == 0    ? Bytes{}
                 : c.compressed ? Bytes{static_cast<std::uint8_t>(0xE0 + c.type)}
                                : bytesOf(256, c.type);
        t.sectors.push_back(s);
    }
    Translated x(d88test::buildImd({t}));
    ASSERT_TRUE(x.written) << (x.result.reason != nullptr ? x.result.reason : "");
    const auto records = x.list(0);
    ASSERT_EQ(records.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE("type " + std::to_string(c.type));
        EXPECT_EQ(records[i].r, c.type + 1);
        EXPECT_EQ(records[i].n, 1);
        EXPECT_EQ(records[i].flags.deleted, c.deleted);
        EXPECT_EQ(records[i].flags.status, c.status);
        EXPECT_EQ(records[i].flags.density, 0x00);
        const Bytes want = c.type == 0    ? Bytes{}
                           : c.compressed ? Bytes(256, static_cast<std::uint8_t>(0xE0 + c.type))
                                          : bytesOf(256, c.type);
        EXPECT_EQ(x.data(0, static_cast<int>(i)), want);
    }
    EXPECT_EQ(x.result.records, 9);
    EXPECT_FALSE(x.result.cutShort);
}

// The ID from the maps, FM by the mode, sizes from a table, an empty track
// absent, the track index from the cylinder and head.
TEST(ImdTranslation, MapsModesSizeTablesAndEmptyTracks) {
    ImdTrack fm;
    fm.mode = 0;
    fm.cylinder = 3;
    fm.head = 1;
    fm.sizeCode = 0;
    fm.cylinderMap = true;
    fm.headMap = true;
    fm.sectors = {ImdSector{1, 40, 0, 1, bytesOf(128, 1)}, ImdSector{2, 3, 1, 1, bytesOf(128, 2)}};
    ImdTrack empty;
    empty.cylinder = 4;
    ImdTrack table;
    table.cylinder = 5;
    table.sizeCode = 0xFF;
    table.sizes = {128, 1024, 300};
    table.sectors = {ImdSector{7, 0, 0, 1, bytesOf(128, 3)}, ImdSector{8, 0, 0, 2, {0x55}},
                     ImdSector{9, 0, 0, 5, bytesOf(300, 4)}};
    Translated x(d88test::buildImd({fm, empty, table}));
    ASSERT_TRUE(x.written) << (x.result.reason != nullptr ? x.result.reason : "");
    const auto a = x.list(7);
    ASSERT_EQ(a.size(), 2U);
    EXPECT_EQ(a[0].c, 40);  // an ID that differs from its place
    EXPECT_EQ(a[0].h, 0);
    EXPECT_EQ(a[1].c, 3);
    EXPECT_EQ(a[1].h, 1);
    EXPECT_EQ(a[0].n, 0);
    EXPECT_EQ(a[0].flags.density, 0x40);
    EXPECT_EQ(x.data(7, 1), bytesOf(128, 2));
    EXPECT_TRUE(x.list(8).empty());
    EXPECT_EQ(x.image.trackTableEntry(8), 0);
    const auto b = x.list(10);
    ASSERT_EQ(b.size(), 3U);
    EXPECT_EQ(b[0].n, 0);
    EXPECT_EQ(b[1].n, 3);
    EXPECT_EQ(b[2].n, 2);  // 300 bytes: the smallest size code that holds them
    EXPECT_EQ(x.data(10, 1), Bytes(1024, 0x55));
    EXPECT_EQ(x.data(10, 2), bytesOf(300, 4));
    EXPECT_EQ(b[2].flags.status, 0xB0);
    EXPECT_EQ(x.result.tracks, 2);
    EXPECT_EQ(x.image.mediaType(), 0x20);  // 500 kbps: high-density media

    // A track of no records says nothing of the rate, whatever its mode.
    ImdTrack low;
    low.sectors = {ImdSector{1, 0, 0, 1, bytesOf(256, 5)}};
    ImdTrack emptyHigh;
    emptyHigh.mode = 0;
    emptyHigh.cylinder = 1;
    Translated y(d88test::buildImd({low, emptyHigh}));
    ASSERT_TRUE(y.written);
    EXPECT_EQ(y.image.mediaType(), 0x00);
}

// The writer's image read back by the reader gives the records it was given:
// their maps, a record compressed only where every byte is one, and each track
// in a mode of its records' density, the one recorded where it agrees.
TEST(ImdWriter, WritesWhatTheReaderReadsBack) {
    const Bytes halfSame = [] {
        Bytes b(256, 0x00);
        for (std::size_t i = 128; i < b.size(); ++i) {
            b[i] = static_cast<std::uint8_t>(i);
        }
        return b;
    }();
    const Bytes allSame(256, 0xE5);
    const Bytes fmBytes = bytesOf(128, 7);
    d88::DiskWriterRecord mfm[2];
    mfm[0] = d88::DiskWriterRecord{0, 0, 1, 1, d88::kDoubleDensity, 0, 0, halfSame.data(), 256};
    mfm[1] = d88::DiskWriterRecord{0, 0, 2, 1, d88::kDoubleDensity, 0, 0, allSame.data(), 256};
    // Track 3 (cylinder 1, head 1): IDs of another cylinder and head.
    d88::DiskWriterRecord mapped[2];
    mapped[0] = d88::DiskWriterRecord{7, 0, 1, 1, d88::kDoubleDensity, 0, 0, allSame.data(), 256};
    mapped[1] = d88::DiskWriterRecord{1, 1, 2, 1, d88::kDoubleDensity, 0, 0, halfSame.data(), 256};
    d88::DiskWriterRecord fm[1];
    fm[0] = d88::DiskWriterRecord{2, 0, 1, 0, d88::kSingleDensity, 0, 0, fmBytes.data(), 128};
    d88::DiskWriterTrack tracks[d88::kTrackCount];
    tracks[0] = d88::DiskWriterTrack{mfm, 2};
    tracks[3] = d88::DiskWriterTrack{mapped, 2};
    tracks[4] = d88::DiskWriterTrack{fm, 1};
    tracks[6] = d88::DiskWriterTrack{mfm, 2};
    // Track 4 recorded at 250 kbps MFM, though its record is FM; track 6 at 300 kbps MFM.
    std::uint8_t modes[d88::kTrackCount];
    std::fill(std::begin(modes), std::end(modes), d88::kNoTrackMode);
    modes[4] = 5;
    modes[6] = 4;
    d88::ImdWriterHeader header;
    header.modes = modes;
    Bytes imd;
    d88::ImdWriter writer(keep, &imd);
    ASSERT_TRUE(writer.write(header, tracks));

    Translated x(imd);
    ASSERT_TRUE(x.written) << (x.result.reason != nullptr ? x.result.reason : "");
    EXPECT_EQ(x.data(0, 0), halfSame);
    EXPECT_EQ(x.data(0, 1), allSame);
    const auto m = x.list(3);
    ASSERT_EQ(m.size(), 2U);
    EXPECT_EQ(std::vector<int>({m[0].c, m[0].h, m[1].c, m[1].h}), std::vector<int>({7, 0, 1, 1}));
    EXPECT_EQ(x.data(3, 1), halfSame);
    const auto f = x.list(4);
    ASSERT_EQ(f.size(), 1U);
    EXPECT_EQ(f[0].flags.density, d88::kSingleDensity);
    EXPECT_EQ(x.data(4, 0), fmBytes);
    // 2D media: 250 kbps, MFM for track 0, FM for track 4; track 6 keeps its 300 kbps.
    EXPECT_EQ(x.result.modes[0], 5);
    EXPECT_EQ(x.result.modes[4], 2);
    EXPECT_EQ(x.result.modes[6], 4);

    // A record that holds bytes, but fewer than its size code says, has no IMD form.
    d88::DiskWriterRecord cut[1];
    cut[0] = d88::DiskWriterRecord{0, 0, 1, 1, d88::kDoubleDensity, 0, 0, allSame.data(), 100};
    d88::DiskWriterTrack shortTracks[d88::kTrackCount];
    shortTracks[5] = d88::DiskWriterTrack{cut, 1};
    Bytes none;
    d88::ImdWriter refusing(keep, &none);
    EXPECT_FALSE(refusing.write(header, shortTracks));
    EXPECT_EQ(refusing.fault(), d88::ImdWriter::Fault::LengthNotSize);
    EXPECT_EQ(refusing.faultTrack(), 5);
    EXPECT_TRUE(none.empty());
}

// Writers differ in the header line; the comment's first line names the disk.
TEST(ImdTranslation, TakesTheHeaderLineOfEachWriter) {
    ImdTrack t;
    t.sectors = {ImdSector{1, 0, 0, 1, bytesOf(256, 9)}};
    for (const std::string header : {"IMD 1.18: 03/01/2027 12:00:00", "IMD 1.18 ", "IMD DMK", "IMD archive by hand",
                                     "IMD 1.17: 03/00/2027 12:00:00"}) {
        SCOPED_TRACE(header);
        Translated x(d88test::buildImd({t}, "My favourite game disk, side A\r\nsecond line\r\n", header));
        ASSERT_TRUE(x.written);
        EXPECT_STREQ(x.result.commentLine, "My favourite game disk, side A");
        EXPECT_STREQ(x.image.diskName(), "My favourite gam");
        EXPECT_EQ(x.data(0, 0), bytesOf(256, 9));
    }
}

// What no reading can place is refused, with a reason, and nothing is written.
TEST(ImdTranslation, RefusesWhatNoReadingCanPlace) {
    struct Case {
        std::string name;
        ImdTrack track;
        std::string reason;
    };
    ImdTrack base;
    base.cylinder = 2;
    base.sectors = {ImdSector{1, 0, 0, 1, bytesOf(256, 1)}};
    std::vector<Case> cases;
    Case type{"type", base, "an unknown record type 9 on track 4"};
    type.track.sectors[0].type = 9;
    cases.push_back(type);
    Case size{"size", base, "an unknown size code 7 on cylinder 2"};
    size.track.sizeCode = 7;
    cases.push_back(size);
    Case head{"head", base, "head 2 on cylinder 2"};
    head.track.head = 2;
    cases.push_back(head);
    Case mode{"mode", base, "an unknown mode 6 on cylinder 2"};
    mode.track.mode = 6;
    cases.push_back(mode);
    Case far{"cylinder", base, "cylinder 82, past the 82 a D88 disk holds"};
    far.track.cylinder = 82;
    cases.push_back(far);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Translated x(d88test::buildImd({c.track}));
        EXPECT_FALSE(x.written);
        ASSERT_NE(x.result.reason, nullptr);
        EXPECT_EQ(std::string(x.result.reason), c.reason);
        EXPECT_TRUE(x.disk.empty());
    }
    Translated twice(d88test::buildImd({base, base}));
    EXPECT_FALSE(twice.written);
    EXPECT_STREQ(twice.result.reason, "track 4 given twice");
    Bytes noEnd = d88test::buildImd({});
    noEnd.pop_back();
    Translated open(noEnd);
    EXPECT_FALSE(open.written);
    EXPECT_STREQ(open.result.reason, "its comment has no end (no byte 0x1A)");
}

// A file that ends inside a track keeps the tracks before it, and says where.
TEST(ImdTranslation, AFileEndingInsideATrackIsCutShort) {
    ImdTrack a;
    a.sectors = {ImdSector{1, 0, 0, 1, bytesOf(256, 1)}, ImdSector{2, 0, 0, 1, bytesOf(256, 2)}};
    ImdTrack b = a;
    b.head = 1;
    const Bytes whole = d88test::buildImd({a, b});
    const std::size_t trackStart = whole.size() - (5 + 2 + 2 * 257);
    struct Case {
        std::size_t length;
        std::int64_t trackEnd;
    };
    // Inside the header, the maps, a record's type byte, a record's data.
    const std::vector<Case> cases = {{trackStart + 3, static_cast<std::int64_t>(trackStart + 5)},
                                     {trackStart + 6, static_cast<std::int64_t>(trackStart + 7 + 2)},
                                     {trackStart + 7, static_cast<std::int64_t>(trackStart + 7 + 2)},
                                     {trackStart + 7 + 100, static_cast<std::int64_t>(trackStart + 7 + 257 + 1)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        Translated x(Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(c.length)));
        ASSERT_TRUE(x.written);
        EXPECT_TRUE(x.result.cutShort);
        EXPECT_EQ(x.result.fileEnd, static_cast<std::int64_t>(c.length));
        EXPECT_EQ(x.result.cutTrack, 1);
        EXPECT_EQ(x.result.trackEnd, c.trackEnd);
        EXPECT_EQ(x.list(0).size(), 2U);
        EXPECT_TRUE(x.list(1).empty());
    }
}

// A track header cut short names its track only where a whole one would be
// taken: a cylinder past the track table or a head above 1 names none.
TEST(ImdTranslation, ACutHeaderNamesOnlyATrackThatCanBe) {
    ImdTrack a;
    a.sectors = {ImdSector{1, 0, 0, 1, bytesOf(256, 1)}};
    const Bytes whole = d88test::buildImd({a});
    struct Case {
        std::uint8_t cylinder;
        std::uint8_t head;
        std::int32_t track;
    };
    const Case cases[] = {{1, 1, 3}, {1, 0xC1, 3}, {81, 1, 163}, {82, 0, -1}, {200, 1, -1}, {1, 5, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.cylinder) * 256 + c.head);
        Bytes cut = whole;
        cut.insert(cut.end(), {5, c.cylinder, c.head});
        Translated x(cut);
        ASSERT_TRUE(x.written);
        EXPECT_TRUE(x.result.cutShort);
        EXPECT_EQ(x.result.cutTrack, c.track);
        EXPECT_EQ(x.result.trackEnd, static_cast<std::int64_t>(whole.size() + 5));
    }
}

TEST(ImdTranslation, FillerIsNoData) {
    ImdTrack t;
    t.sectors = {ImdSector{1, 0, 0, 5, d88test::fillerBytes()}, ImdSector{2, 0, 0, 1, d88test::fillerBytes()},
                 ImdSector{3, 0, 0, 1, bytesOf(256, 3)}};
    Translated x(d88test::buildImd({t}));
    ASSERT_TRUE(x.written);
    const auto records = x.list(0);
    ASSERT_EQ(records.size(), 3U);
    EXPECT_EQ(records[0].flags.dataLength, 0);
    EXPECT_EQ(records[0].flags.status, 0xB0);
    EXPECT_EQ(records[1].flags.dataLength, 0);
    EXPECT_EQ(records[1].flags.status, 0xF0);
    EXPECT_EQ(records[2].flags.dataLength, 256);
    EXPECT_EQ(x.result.filler, 2);
}

// ---------------------------------------------------------------------------
// The commands on IMD files.

struct ImageRun {
    d88test::TempDir images;
    d88test::TempDir work;
    RunResult start(const std::string& exe, const std::vector<std::string>& args) const {
        return d88test::runProgram(exe, args, work.path(), {"LC_ALL=C"});
    }
    std::string put(const std::string& name, const Bytes& bytes) const {
        d88test::writeFile(images.file(name), bytes);
        return images.file(name);
    }
};

d88test::Disk standardWithFlaws() {
    d88test::Disk disk = d88test::standardDisk(80, 1);
    // A data error on PROG's track, a deleted mark on DRIVER's, a sector of one value.
    disk.tracks[2][3].status = 0xB0;
    disk.tracks[1][5].deleted = 0x10;
    disk.tracks[1][5].status = 0x10;
    disk.tracks[13][0].data = Bytes(256, 0xE5);
    return disk;
}

TEST(ImdCommands, CutAndCheckAsTheSameDiskStoredAsD88) {
    ImageRun run;
    const d88test::Disk disk = standardWithFlaws();
    const std::string d88 = run.put("disk.d88", d88test::buildDisk(disk));
    const std::string imd = run.put("disk.imd", d88test::imdOf(disk));
    const RunResult a = run.start(PRALK_EXE, {"--check", d88});
    const RunResult b = run.start(PRALK_EXE, {"--check", imd});
    EXPECT_EQ(a.status, b.status);
    EXPECT_EQ(a.out, b.out);
    EXPECT_EQ(b.err, a.err);
    // The same files, the same lines but for the image's name.
    d88test::TempDir other;
    const RunResult cutD88 = d88test::runProgram(PRALK_EXE, {d88}, other.path(), {"LC_ALL=C"});
    const RunResult cutImd = run.start(PRALK_EXE, {imd});
    EXPECT_EQ(cutImd.status, cutD88.status);
    EXPECT_EQ(cutImd.out, cutD88.out);
    EXPECT_EQ(cutImd.err, cutD88.err);
    const auto names = d88test::listDir(other.path());
    EXPECT_EQ(d88test::listDir(run.work.path()), names);
    EXPECT_FALSE(names.empty());
    for (const std::string& name : names) {
        EXPECT_EQ(d88test::readFile(run.work.file(name)), d88test::readFile((other.path() / name).string())) << name;
    }
}

TEST(ImdCommands, ARefusedImdIsNamedAsOne) {
    ImageRun run;
    ImdTrack t;
    t.sectors = {ImdSector{1, 0, 0, 9, {}}};
    const std::string imd = run.put("bad.imd", d88test::buildImd({t}));
    const RunResult r = run.start(PRALK_EXE, {"--check", imd});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "pralk: " + imd + ": not an IMD image (an unknown record type 9 on track 0)\n");
    const RunResult info = run.start(D88INFO_EXE, {imd});
    EXPECT_EQ(info.status, 1);
    EXPECT_EQ(info.err, "d88info: " + imd + ": not an IMD image (an unknown record type 9 on track 0)\n");
}

TEST(ImdCommands, ACutShortImdIsSaidWithBothFigures) {
    ImageRun run;
    const Bytes whole = d88test::imdOf(d88test::standardDisk(80, 1));
    const Bytes cut(whole.begin(), whole.begin() + 100000);
    const std::string imd = run.put("cut.imd", cut);
    const RunResult r = run.start(PRALK_EXE, {"--check", imd});
    EXPECT_NE(r.err.find("pralk: " + imd + ": the image is cut short: the file ends at byte 100000, inside track "),
              std::string::npos)
        << r.err;
    const RunResult info = run.start(D88INFO_EXE, {imd});
    EXPECT_NE(info.err.find("d88info: " + imd + ": the image is cut short: the file ends at byte 100000, inside track"),
              std::string::npos)
        << info.err;
}

TEST(ImdCommands, D88InfoShowsTheFormatAndTheCommentAsTheName) {
    ImageRun run;
    const std::string imd = run.put("disk.imd", d88test::imdOf(d88test::standardDisk(80, 1), "Game disk side A\r\n"));
    const RunResult r = run.start(D88INFO_EXE, {imd});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "0 0x00 2D[IMD] 80 16 256 Game disk side A\n");
    EXPECT_EQ(r.err, "");
    const RunResult tracks = run.start(D88INFO_EXE, {imd, "0"});
    EXPECT_EQ(tracks.status, 0);
    EXPECT_EQ(tracks.out.substr(0, 10), "0 0/0/1/1 ");
}

// ---------------------------------------------------------------------------
// The put of an IMD image: an IMD copy.

d88test::Record& recordOf(d88test::Disk& disk, int track, int r) {
    for (d88test::Record& rec : disk.tracks[track]) {
        if (rec.r == r) {
            return rec;
        }
    }
    throw std::runtime_error("no such sector");
}

// Where sector r of `track` lies in the cut file `name`.
std::size_t offsetIn(const std::string& name, int track, int r) {
    const d88test::PlanFileAt& f = d88test::planFileNamed(name);
    return static_cast<std::size_t>((track - f.track) * 16 + (r - f.r)) * 256;
}

// An edit of one sector through its cut file: the file's bytes there become
// `bytes`, and so do the disk's, whose record now reads cleanly.
struct SectorEdit {
    std::string file;
    int track;
    int r;
    Bytes bytes;
};

void applyEdit(const std::filesystem::path& dir, d88test::Disk& disk, const SectorEdit& e) {
    const std::string path = (dir / e.file).string();
    Bytes cut = d88test::readFile(path);
    std::copy(e.bytes.begin(), e.bytes.end(),
              cut.begin() + static_cast<std::ptrdiff_t>(offsetIn(e.file, e.track, e.r)));
    d88test::writeFile(path, cut);
    d88test::Record& rec = recordOf(disk, e.track, e.r);
    rec.data = e.bytes;
    // Written, it reads cleanly; a deleted mark stays.
    rec.status = rec.deleted == 0x10 ? 0x10 : 0x00;
}

// The files cut from `image` in a folder of their own, by name.
std::map<std::string, Bytes> cutFiles(const std::string& image) {
    d88test::TempDir dir;
    const RunResult r = d88test::runProgram(PRALK_EXE, {image}, dir.path(), {"LC_ALL=C"});
    EXPECT_EQ(r.status, 0) << r.err;
    std::map<std::string, Bytes> out;
    for (const std::string& name : d88test::listDir(dir.path())) {
        out[name] = d88test::readFile((dir.path() / name).string());
    }
    return out;
}

std::map<std::string, Bytes> filesIn(const std::filesystem::path& dir) {
    std::map<std::string, Bytes> out;
    for (const std::string& name : d88test::listDir(dir)) {
        out[name] = d88test::readFile((dir / name).string());
    }
    return out;
}

// Unedited files give the image back byte for byte: the text before the 0x1A
// as it stood, each track's mode (a 300 kbps track stays one), every record in
// its order and state.
TEST(ImdPut, UneditedFilesGiveTheSameImage) {
    struct Case {
        const char* headerLine;
        const char* comment;
        bool track0At300;
    };
    const Case cases[] = {
        {d88test::kImdHeaderLine, "Game disk side A\r\n", false},
        {"IMD DMK", "two\r\nlines\r\n", true},
        {"IMD 1.17 ", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.headerLine);
        ImageRun run;
        d88test::Disk disk = standardWithFlaws();
        recordOf(disk, 30, 4).data.clear();  // a record of no data, type 0
        const Bytes imd = d88test::imdOf(disk, c.comment);
        // Rebuilt with the header line of the case: imdOf writes the tests' own.
        const std::string defaultHead = std::string(d88test::kImdHeaderLine) + "\r\n";
        const std::string head = std::string(c.headerLine) + "\r\n";
        Bytes image(head.begin(), head.end());
        image.insert(image.end(), imd.begin() + static_cast<std::ptrdiff_t>(defaultHead.size()), imd.end());
        const std::size_t firstTrack = head.size() + std::string(c.comment).size() + 1;
        ASSERT_EQ(image[firstTrack - 1], 0x1A);
        if (c.track0At300) {
            ASSERT_EQ(image[firstTrack], 5);
            image[firstTrack] = 4;
        }
        const std::string path = run.put("disk.imd", image);
        ASSERT_EQ(run.start(PRALK_EXE, {path}).status, 0);
        const std::string out = run.images.file("out.imd");
        const RunResult r = run.start(PRALK_EXE, {"--put=" + out, path});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(d88test::readFile(out), image);
    }
}

// Edited files: the records written again with their new bytes and a clean
// status, as the tests' own IMD form of the edited disk has them; read back,
// the cut gives the edited files.
TEST(ImdPut, EditedFilesGiveTheImageOfTheEditedDisk) {
    ImageRun run;
    d88test::Disk disk = standardWithFlaws();
    const std::string path = run.put("disk.imd", d88test::imdOf(disk, "Game disk side A\r\n"));
    ASSERT_EQ(run.start(PRALK_EXE, {path}).status, 0);
    const std::vector<SectorEdit> edits = {
        {"DRIVER", 1, 11, bytesOf(256, 0x31)},  // the deleted record: it stays deleted
        {"PROG", 3, 2, Bytes(256, 0x77)},       // one value: written compressed
        {"MUS00", 20, 16, bytesOf(256, 0x90)},
    };
    for (const SectorEdit& e : edits) {
        applyEdit(run.work.path(), disk, e);
    }
    const std::string out = run.images.file("out.imd");
    const RunResult r = run.start(PRALK_EXE, {"--put=" + out, path});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "putting ... DRIVER\nputting ... PROG\nputting ... MUS00\n");
    const Bytes written = d88test::readFile(out);
    EXPECT_EQ(written, d88test::imdOf(disk, "Game disk side A\r\n"));
    EXPECT_EQ(cutFiles(out), filesIn(run.work.path()));
    const RunResult info = run.start(D88INFO_EXE, {out});
    EXPECT_EQ(info.out, "0 0x00 2D[IMD] 80 16 256 Game disk side A\n");
}

// A sector read with a data error, written by the put, is read cleanly after.
TEST(ImdPut, AnEditedErrorSectorReadsCleanly) {
    ImageRun run;
    d88test::Disk disk = standardWithFlaws();
    const std::string path = run.put("disk.imd", d88test::imdOf(disk));
    const RunResult before = run.start(PRALK_EXE, {"--check", path});
    ASSERT_NE(before.out.find("B*"), std::string::npos) << before.out;
    ASSERT_EQ(run.start(PRALK_EXE, {path}).status, 0);
    applyEdit(run.work.path(), disk, SectorEdit{"PROG", 2, 10, bytesOf(256, 0x05)});
    const std::string out = run.images.file("out.imd");
    const RunResult r = run.start(PRALK_EXE, {"--put=" + out, path});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(d88test::readFile(out), d88test::imdOf(disk));
    const RunResult after = run.start(PRALK_EXE, {"--check", out});
    EXPECT_EQ(after.out.find("B*"), std::string::npos) << after.out;
    EXPECT_EQ(cutFiles(out), filesIn(run.work.path()));
}

// What IMD cannot carry of the disk as changed is refused, naming the track,
// and OUT is not written.
TEST(ImdPut, ATrackOfMixedSizesIsRefused) {
    ImageRun run;
    d88test::Disk disk = d88test::standardDisk(80, 1);
    // Track 41 with a size table of two sizes.
    ImdTrack mixed;
    mixed.cylinder = 20;
    mixed.head = 1;
    mixed.sizeCode = 0xFF;
    mixed.sizes = {256, 512};
    mixed.sectors = {ImdSector{1, 0, 0, 1, bytesOf(256, 1)}, ImdSector{2, 0, 0, 1, bytesOf(512, 2)}};
    std::vector<ImdTrack> tracks;
    for (int t = 0; t < 80; ++t) {
        ImdTrack plain;
        plain.cylinder = static_cast<std::uint8_t>(t / 2);
        plain.head = static_cast<std::uint8_t>(t % 2);
        for (const d88test::Record& rec : disk.tracks[t]) {
            plain.sectors.push_back(ImdSector{rec.r, 0, 0, 1, rec.data});
        }
        tracks.push_back(t == 41 ? mixed : plain);
    }
    const std::string path = run.put("disk.imd", d88test::buildImd(tracks));
    ASSERT_EQ(run.start(PRALK_EXE, {path}).status, 0);
    Bytes prog = d88test::readFile(run.work.file("PROG"));
    prog[5] ^= 0xFF;
    d88test::writeFile(run.work.file("PROG"), prog);
    const std::string out = run.images.file("out.imd");
    const RunResult r = run.start(PRALK_EXE, {"--put=" + out, path});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(
        r.err.find("pralk: the disk has no IMD form: track 41: it mixes sector sizes; " + out + " is not written\n"),
        std::string::npos)
        << r.err;
    EXPECT_FALSE(std::filesystem::exists(out));
}

}  // namespace

namespace {

// The repaired disk written as IMD reads back as the D88 repaired from the same
// dumps: the same check and the same files.
TEST(ImdRepair, TheRepairedImdReadsBackAsTheRepairedD88) {
    ImageRun run;
    d88test::Disk a = standardWithFlaws();
    d88test::dropSector(a, 20, 3);
    d88test::Disk b = d88test::standardDisk(80, 1);
    d88test::dropSector(b, 1, 5);
    const std::string first = run.put("a.d88", d88test::buildDisk(a));
    const std::string second = run.put("b.imd", d88test::imdOf(b));
    const std::string d88 = run.images.file("out.d88");
    const std::string imd = run.images.file("out.IMD");
    const std::vector<std::string> env = {"LC_ALL=C", "SOURCE_DATE_EPOCH=1800000000"};
    const RunResult toD88 =
        d88test::runProgram(PRALK_EXE, {"--merge", "--repair-to=" + d88, first, second}, run.work.path(), env);
    const RunResult toImd =
        d88test::runProgram(PRALK_EXE, {"--merge", "--repair-to=" + imd, first, second}, run.work.path(), env);
    EXPECT_EQ(toImd.status, toD88.status);
    EXPECT_EQ(toImd.status, 0) << toImd.err;
    const Bytes written = d88test::readFile(imd);
    const std::string head(written.begin(), written.begin() + 31);
    EXPECT_EQ(head, "IMD 1.18: 15/01/2027 08:00:00\r\n");
    const std::string all(written.begin(), written.end());
    EXPECT_NE(all.find("Repaired by pralk from " + first + ", " + second + "\r\n\x1A"), std::string::npos);
    const RunResult checkD88 = run.start(PRALK_EXE, {"--check", d88});
    const RunResult checkImd = run.start(PRALK_EXE, {"--check", imd});
    EXPECT_EQ(checkImd.out, checkD88.out);
    EXPECT_EQ(checkImd.status, checkD88.status);
    d88test::TempDir fromD88;
    d88test::TempDir fromImd;
    d88test::runProgram(PRALK_EXE, {d88}, fromD88.path(), {"LC_ALL=C"});
    d88test::runProgram(PRALK_EXE, {imd}, fromImd.path(), {"LC_ALL=C"});
    const auto names = d88test::listDir(fromD88.path());
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(d88test::listDir(fromImd.path()), names);
    for (const std::string& name : names) {
        EXPECT_EQ(d88test::readFile((fromImd.path() / name).string()),
                  d88test::readFile((fromD88.path() / name).string()))
            << name;
    }
}

// What IMD cannot carry is refused before anything is written, naming the track.
TEST(ImdRepair, ATrackWithNoImdFormIsRefused) {
    ImageRun run;
    d88test::Disk a = d88test::standardDisk(80, 1);
    a.tracks[7][2].density = 0x40;
    const std::string dump = run.put("a.d88", d88test::buildDisk(a));
    const std::string imd = run.images.file("out.imd");
    const RunResult r = run.start(PRALK_EXE, {"--repair-to=" + imd, "--merge", dump, dump});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("pralk: the repaired disk has no IMD form: track 7: it mixes FM and MFM records; " + imd +
                         " is not written\n"),
              std::string::npos)
        << r.err;
    EXPECT_FALSE(std::filesystem::exists(imd));
}

}  // namespace
