// The d88info command from the outside, on images built here.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "tests/d88_writer.h"
#include "tests/reader_fixtures.h"
#include "tests/test_support.h"

namespace {

using d88test::Bytes;
using d88test::Disk;
using d88test::RunResult;
using d88test::sector;
using d88test::sectorPattern;

struct InfoRun {
    d88test::TempDir dir;
    std::string imagePath = dir.file("disk.d88");

    explicit InfoRun(const Bytes& image) { d88test::writeFile(imagePath, image); }
    RunResult start(const std::vector<std::string>& args, const std::string& stdoutPath = {}) const {
        return d88test::runProgram(D88INFO_EXE, args, dir.path(), {"LC_ALL=C"}, stdoutPath);
    }
    // Runs d88info under strace with `straceArgs`, say to make one system call fail.
    // LeakSanitizer cannot work under a tracer; builds without it ignore the setting.
    RunResult traced(std::vector<std::string> straceArgs, const std::vector<std::string>& args) const {
        straceArgs.emplace_back(D88INFO_EXE);
        straceArgs.insert(straceArgs.end(), args.begin(), args.end());
        return d88test::runProgram("/usr/bin/strace", straceArgs, dir.path(),
                                   {"LC_ALL=C", "ASAN_OPTIONS=detect_leaks=0"});
    }
};

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t from = 0;
    for (std::size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', from)) {
        lines.push_back(text.substr(from, end - from));
        from = end + 1;
    }
    return lines;
}

// Four disks: a standard 2D one with tracks 0 to 3, a 2DD one with tracks 5 and 9
// and a name that is not plain ASCII, a 2HD one with no track at all, and one of
// another media type whose only track is the last, 163.
Bytes threeDisks() {
    Disk a = d88test::standardDisk(4, 1, "GAME DISK A");
    Disk b;
    b.name = "B\x1B[2J\\\x82\xA0\x7F";  // ESC, a backslash, a Shift-JIS character, DEL
    b.media = 0x10;
    b.tracks[9] = {sector(4, 1, 2, 1, sectorPattern(2, 9, 2)), sector(4, 1, 1, 2, sectorPattern(2, 9, 1, 512))};
    b.tracks[5] = {sector(2, 1, 7, 0, sectorPattern(2, 5, 7, 128))};
    Disk c;
    c.media = 0x20;
    Disk d;
    d.name = "ODD MEDIA";
    d.media = 0xAB;  // hexadecimal letters, printed in upper case as in \xHH
    d.tracks[163] = {sector(81, 1, 1, 1, sectorPattern(4, 163, 1))};
    Bytes image = d88test::buildImage({a, b, c, d});
    // Disk 0's track 4 would begin where the disk ends, at disk 1's header: absent.
    const Bytes first = d88test::buildDisk(a);
    d88test::putLe32(image, d88test::trackTableEntry(4), static_cast<std::int32_t>(first.size()));
    return image;
}

TEST(D88Info, PrintsOneLineForEachDisk) {
    const InfoRun run(threeDisks());
    const RunResult r = run.start({run.imagePath});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out,
              "0 0x00 2D 4 16 256 GAME DISK A\n"
              "1 0x10 2DD 2 mixed mixed B\\x1B[2J\\\\\\x82\\xA0\\x7F\n"
              "2 0x20 2HD 0 - -\n"
              "3 0xAB - 1 1 256 ODD MEDIA\n");
}

// The sectors per track and their size are each given where every track that holds
// records agrees, whatever the records' IDs, and "mixed" where they do not.
TEST(D88Info, SaysTheSectorsPerTrackAndTheirSizeWhereAllTracksAgree) {
    const auto track = [](int c, int h, const std::vector<int>& codes) {
        std::vector<d88test::Record> records;
        for (std::size_t i = 0; i < codes.size(); ++i) {
            const int r = static_cast<int>(i) + 1;
            records.push_back(sector(c, h, r, codes[i], sectorPattern(1, c, r, 128U << codes[i])));
        }
        return records;
    };
    struct Case {
        const char* what;
        std::map<int, std::vector<d88test::Record>> tracks;
        std::string fields;
    };
    const Case cases[] = {
        {"26 sectors of 256 bytes on each track, of any ID",
         {{0, track(0, 0, std::vector<int>(26, 1))}, {7, track(40, 1, std::vector<int>(26, 1))}},
         "2 26 256"},
        {"one size, but 16 sectors on one track and 17 on another",
         {{2, track(1, 0, std::vector<int>(16, 2))}, {3, track(1, 1, std::vector<int>(17, 2))}},
         "2 mixed 512"},
        {"16 sectors on each track, one of them of another size",
         {{2, track(1, 0, std::vector<int>(16, 1))},
          {3, track(1, 1, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 3})}},
         "2 16 mixed"},
        {"each track of one size, but the tracks differ",
         {{2, track(1, 0, std::vector<int>(8, 0))}, {3, track(1, 1, std::vector<int>(8, 3))}},
         "2 8 mixed"},
        {"a size code no sector has", {{0, {sector(0, 0, 1, 30, {})}}}, "1 1 -"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Disk disk;
        disk.name = "X";
        disk.tracks = c.tracks;
        const InfoRun run(d88test::buildDisk(disk));
        const RunResult r = run.start({run.imagePath});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, "0 0x00 2D " + c.fields + " X\n");
    }
}

TEST(D88Info, ListsEachPresentTrackInStorageOrder) {
    const InfoRun run(threeDisks());
    const RunResult r = run.start({run.imagePath, "1"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out,
              "5 2/1/7/0\n"
              "9 4/1/2/1 4/1/1/2\n");

    const RunResult first = run.start({run.imagePath, "0"});
    EXPECT_EQ(first.status, 0);
    std::string want;
    for (int t = 0; t < 4; ++t) {
        want += std::to_string(t);
        for (const int r : {1, 9, 2, 10, 3, 11, 4, 12, 5, 13, 6, 14, 7, 15, 8, 16}) {
            want += " " + std::to_string(t / 2) + "/" + std::to_string(t % 2) + "/" + std::to_string(r) + "/1";
        }
        want += "\n";
    }
    EXPECT_EQ(first.out, want);

    const RunResult empty = run.start({run.imagePath, "2"});
    EXPECT_EQ(empty.status, 0);
    EXPECT_EQ(empty.out, "");

    const RunResult last = run.start({run.imagePath, "3"});
    EXPECT_EQ(last.status, 0);
    EXPECT_EQ(last.out, "163 81/1/1/1\n");
}

// Records with a sector count of 0 never end a listing: a track of more of them than
// d88info has room for is shown cut, and said to be.
TEST(D88Info, SaysWhenATrackListingIsCut) {
    Disk disk;
    for (int i = 0; i < 65537; ++i) {
        d88test::Record rec = sector(0, 0, i % 256, 0, {});
        rec.countField = 0;
        disk.tracks[0].push_back(rec);
    }
    const InfoRun run(d88test::buildDisk(disk));
    const RunResult r = run.start({run.imagePath, "0"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "d88info: " + run.imagePath + ": track 0: only the first 65536 sector IDs are shown\n");
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), ' '), 65536);
    EXPECT_EQ(r.out.substr(r.out.size() - 11), " 0/0/255/0\n");
}

TEST(D88Info, ReportsEachErrorWithStatus1) {
    const InfoRun run(threeDisks());
    d88test::writeFile(run.dir.file("empty.d88"), Bytes(100, 0));
    const std::string usage = "Usage: d88info IMAGE [DISK]\n";
    struct ErrorCase {
        std::vector<std::string> args;
        std::string err;
    };
    const ErrorCase cases[] = {
        {{}, usage},
        {{run.imagePath, "0", "1"}, usage},
        {{run.dir.file("absent.d88")},
         "d88info: cannot open " + run.dir.file("absent.d88") + ": No such file or directory\n"},
        {{run.dir.file("empty.d88")},
         "d88info: " + run.dir.file("empty.d88") + ": no complete D88 disk header in the file\n"},
        {{run.imagePath, "4"}, "d88info: " + run.imagePath + ": no disk 4; the image holds disks 0 to 3\n"},
        {{run.imagePath, "-1"}, "d88info: -1: not a disk number\n"},
        {{run.imagePath, "1x"}, "d88info: 1x: not a disk number\n"},
        {{run.imagePath, ""}, "d88info: : not a disk number\n"},
        {{run.imagePath, "99999999999"}, "d88info: 99999999999: not a disk number\n"},
        {{run.imagePath, "4294967296"}, "d88info: 4294967296: not a disk number\n"},
        {{run.imagePath, "999999999"},
         "d88info: " + run.imagePath + ": no disk 999999999; the image holds disks 0 to 3\n"},
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const RunResult r = run.start(c.args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.err);
    }
}

TEST(D88Info, OutputThatCannotBeWrittenIsAnError) {
    const InfoRun run(threeDisks());
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{run.imagePath}, {run.imagePath, "0"}, {"--help"}, {"-V"}}) {
        SCOPED_TRACE(testing::PrintToString(args));
        const RunResult r = run.start(args, "/dev/full");
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "d88info: cannot write to standard output: No space left on device\n");
    }
    // Only the first write fails: the C library drops that buffer's bytes, the
    // writes after it and the last flush succeed, and the loss must still count.
    const InfoRun large(d88test::buildDisk(d88test::standardDisk(80, 1)));
    const RunResult r = large.traced({"-o", "/dev/null", "-e", "trace=write", "-e", "inject=write:error=ENOSPC:when=1"},
                                     {large.imagePath, "0"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "d88info: cannot write to standard output: No space left on device\n");
}

// One read of the image that fails (strace makes it fail with EIO), tried at each
// such read of the run in turn, costs at most the listing of the track being read:
// the reader goes back to the file for the next read, and every later track is
// listed in full. The run then says so and ends with status 1: a listing cut
// short is not what the disk holds.
TEST(D88Info, AReadErrorCostsAtMostOneTrack) {
    const InfoRun run(d88test::buildDisk(d88test::standardDisk(80, 1)));
    const std::string log = run.dir.file("reads.log");
    const RunResult clean = run.traced({"-o", log, "-e", "trace=openat,read"}, {run.imagePath, "0"});
    ASSERT_EQ(clean.status, 0);
    const std::vector<std::string> want = linesOf(clean.out);
    ASSERT_EQ(want.size(), 80U);
    // Which reads of the run are of the image: other files (a sanitizer's, the
    // loader's) are read too, and strace counts every read.
    const Bytes trace = d88test::readFile(log);
    std::vector<int> imageReads;
    std::string imageFd;
    int reads = 0;
    for (const std::string& line : linesOf(std::string(trace.begin(), trace.end()))) {
        if (line.rfind("openat(", 0) == 0 && line.find("\"" + run.imagePath + "\"") != std::string::npos) {
            imageFd = line.substr(line.rfind(' ') + 1);
        } else if (line.rfind("read(", 0) == 0) {
            ++reads;
            if (!imageFd.empty() && line.rfind("read(" + imageFd + ",", 0) == 0) {
                imageReads.push_back(reads);
            }
        }
    }
    ASSERT_GT(imageReads.size(), 3U);
    int cut = 0;
    for (const int k : imageReads) {
        SCOPED_TRACE("failing read " + std::to_string(k));
        const RunResult r =
            run.traced({"-o", "/dev/null", "-e", "trace=read", "-e", "inject=read:error=EIO:when=" + std::to_string(k)},
                       {run.imagePath, "0"});
        // Whatever the read was for, the run says it failed.
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "d88info: cannot read " + run.imagePath + ": Input/output error\n");
        if (r.out.empty()) {
            continue;  // a failure before the listing
        }
        // Each line is the clean run's, or cut short after one of its IDs, or missing.
        const std::vector<std::string> got = linesOf(r.out);
        std::size_t next = 0;
        int differing = 0;
        for (const std::string& line : want) {
            if (next < got.size() && got[next] == line) {
                ++next;
                continue;
            }
            ++differing;
            if (next < got.size() && line.rfind(got[next] + " ", 0) == 0) {
                ++next;
            }
        }
        EXPECT_EQ(next, got.size()) << "a line the clean run does not have";
        EXPECT_LE(differing, 1);
        cut += differing;
    }
    EXPECT_GT(cut, 0) << "no failing read fell in the listing";
}

// A disk the scan found whose header then fails to read again is said as such,
// and the disks after it are still tried. Three disks of 80 tracks lie far enough
// apart that each header read is a read of its own: the scan makes four (three
// headers and the end of the file), and the fifth reads disk 0's header again.
TEST(D88Info, ADiskWhoseHeaderNoLongerReadsIsSkipped) {
    const Disk a = d88test::standardDisk(80, 1, "FIRST");
    const Disk b = d88test::standardDisk(80, 2, "SECOND");
    const Disk c = d88test::standardDisk(80, 3, "THIRD");
    const InfoRun run(d88test::buildImage({a, b, c}));
    struct Case {
        const char* fault;
        std::vector<int> lost;  // the disks said to be unreadable
        std::string out;
    };
    const Case cases[] = {
        // A failing read is that read's alone.
        {"error=EIO", {0}, "1 0x00 2D 80 16 256 SECOND\n2 0x00 2D 80 16 256 THIRD\n"},
        // A file that now ends at its start holds none of the disks.
        {"retval=0", {0, 1, 2}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        const RunResult r = run.traced(
            {"-qq", "-o", "/dev/null", "-P", run.imagePath, "-e", std::string("inject=read:") + c.fault + ":when=5"},
            {run.imagePath});
        std::string err;
        for (const int k : c.lost) {
            err += "d88info: " + run.imagePath + ": disk " + std::to_string(k) + " can no longer be read\n";
        }
        if (std::string(c.fault) == "error=EIO") {
            err += "d88info: cannot read " + run.imagePath + ": Input/output error\n";
        }
        EXPECT_EQ(r.err, err);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.status, 1) << "a disk left out is no success";
    }
}

// ---------------------------------------------------------------------------
// Options.

TEST(D88InfoOptions, HelpAndVersionAnswerOnStandardOutput) {
    const InfoRun run(threeDisks());
    struct Case {
        std::vector<std::string> args;
        bool help;
    };
    const Case cases[] = {
        {{"-h"}, true}, {{"--help"}, true}, {{"-h", "disk.d88"}, true}, {{"-V"}, false}, {{"--version"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const RunResult r = run.start(c.args);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        if (!c.help) {
            EXPECT_EQ(r.out, "d88info " PRALK_VERSION "\n");
            continue;
        }
        EXPECT_EQ(r.out.rfind("Usage: d88info [OPTION]... IMAGE [DISK]\n", 0), 0U) << r.out;
        for (const char* option : {"-h, --help", "-V, --version", "\n  --  "}) {
            EXPECT_NE(r.out.find(option), std::string::npos) << option;
        }
    }
}

TEST(D88InfoOptions, AWrongOptionIsNamedBeforeTheUsageLine) {
    const InfoRun run(threeDisks());
    const std::string usage = "Usage: d88info IMAGE [DISK]\n";
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    const Case cases[] = {
        {{"-x", run.imagePath}, "d88info: invalid option -- 'x'\n" + usage},
        {{"--disk=1", run.imagePath}, "d88info: unrecognized option '--disk=1'\n" + usage},
        {{"--help=1"}, "d88info: option '--help' doesn't allow an argument\n" + usage},
        {{"-x.d88"}, "d88info: invalid option -- 'x'\n" + usage},
        {{"--"}, usage},
        // Options end at IMAGE: what follows is a DISK, or one too many.
        {{run.imagePath, "-h"}, "d88info: -h: not a disk number\n"},
        {{run.imagePath, "0", "-V"}, usage},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const RunResult r = run.start(c.args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.err);
    }
}

TEST(D88InfoOptions, AnImageNamedLikeAnOptionFollowsDoubleDash) {
    const InfoRun run(threeDisks());
    d88test::writeFile(run.dir.file("-x.d88"), threeDisks());
    const RunResult listed = run.start({"--", "-x.d88"});
    EXPECT_EQ(listed.status, 0);
    EXPECT_EQ(listed.out, run.start({run.imagePath}).out);
    const RunResult tracks = run.start({"--", "-x.d88", "1"});
    EXPECT_EQ(tracks.status, 0);
    EXPECT_EQ(tracks.out, "5 2/1/7/0\n9 4/1/2/1 4/1/1/2\n");
}

}  // namespace

namespace {

// What the record headers say beside the IDs, and the write-protect flag: shown
// only where they are not 0, so that a plain disk's lines stay as they were.
TEST(D88Info, ShowsRecordFlagsAndWriteProtectWhereTheyAreSet) {
    struct Case {
        const char* what;
        std::uint8_t density;
        std::uint8_t deleted;
        std::uint8_t status;
        std::string shown;  // after the ID
    };
    const Case cases[] = {
        {"plain", 0x00, 0x00, 0x00, ""},
        {"single density", 0x40, 0x00, 0x00, "[density=0x40:FM]"},
        {"another density", 0x01, 0x00, 0x00, "[density=0x01]"},
        {"deleted mark", 0x00, 0x10, 0x00, "[deleted=0x10:deleted-data]"},
        {"deleted status", 0x00, 0x00, 0x10, "[status=0x10:deleted-data]"},
        {"ID CRC error", 0x00, 0x00, 0xA0, "[status=0xA0:ID-CRC-error]"},
        {"data CRC error", 0x00, 0x00, 0xB0, "[status=0xB0:data-CRC-error]"},
        {"no address mark", 0x00, 0x00, 0xE0, "[status=0xE0:no-address-mark]"},
        {"no data mark", 0x00, 0x00, 0xF0, "[status=0xF0:no-data-mark]"},
        {"an unnamed status", 0x00, 0x00, 0xC3, "[status=0xC3:status-0xC3]"},
        {"a low nibble alone", 0x00, 0x00, 0x01, "[status=0x01:read-cleanly]"},
        {"all three", 0x40, 0x10, 0xB0, "[density=0x40:FM,deleted=0x10:deleted-data,status=0xB0:data-CRC-error]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Disk disk;
        disk.tracks[13] = {sector(6, 1, 1, 1, sectorPattern(1, 13, 1)), sector(6, 1, 2, 1, sectorPattern(1, 13, 2))};
        d88test::Record& flagged = disk.tracks[13][1];
        flagged.density = c.density;
        flagged.deleted = c.deleted;
        flagged.status = c.status;
        const InfoRun run(d88test::buildDisk(disk));
        const RunResult r = run.start({run.imagePath, "0"});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out, "13 6/1/1/1 6/1/2/1" + c.shown + "\n");
    }

    Disk open = d88test::standardDisk(2, 1, "OPEN");
    Disk locked = d88test::standardDisk(2, 2, "LOCKED");
    locked.writeProtect = 0x10;
    // Any value but 0x00 marks protection, as readers of the format take it.
    Disk nameless;
    nameless.writeProtect = 0x01;
    nameless.media = 0x20;
    const InfoRun run(d88test::buildImage({open, locked, nameless}));
    const RunResult r = run.start({run.imagePath});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out,
              "0 0x00 2D 2 16 256 OPEN\n"
              "1 0x00 2D[write-protected] 2 16 256 LOCKED\n"
              "2 0x20 2HD[write-protected] 0 - -\n");
}

}  // namespace
