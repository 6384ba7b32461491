// SPDX-License-Identifier: MIT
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
    struct ErrorCase {
        std::vector<std::string> args;
        std::string err;
    };
    const ErrorCase cases[] = {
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
// such read of the run in turn, costs at most the line being read, a track's or
// a disk's: that line is left out, never printed with what the failure cut from
// it (a track count too low, a listing cut short). The reader goes back to the
// file for the next read, and every later line is whole. The run then says so
// and ends with status 1: a listing with a line left out is not what the image
// holds.
TEST(D88Info, AReadErrorCostsAtMostOneLineAndLeavesNoWrongOne) {
    const InfoRun run(d88test::buildImage({d88test::standardDisk(80, 1), d88test::standardDisk(80, 2, "SECOND")}));
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{run.imagePath, "0"}, std::vector<std::string>{run.imagePath}}) {
        SCOPED_TRACE(testing::PrintToString(args));
        const std::string log = run.dir.file("reads.log");
        // -P counts, and fails, only the reads of the image: other files (a
        // sanitizer's, the loader's) are read a varying number of times.
        const RunResult clean = run.traced({"-o", log, "-P", run.imagePath, "-e", "trace=read"}, args);
        ASSERT_EQ(clean.status, 0);
        const std::vector<std::string> want = linesOf(clean.out);
        ASSERT_EQ(want.size(), args.size() == 2 ? 80U : 2U);
        const Bytes trace = d88test::readFile(log);
        std::vector<int> imageReads;
        for (const std::string& line : linesOf(std::string(trace.begin(), trace.end()))) {
            if (line.rfind("read(", 0) == 0) {
                imageReads.push_back(static_cast<int>(imageReads.size()) + 1);
            }
        }
        ASSERT_GT(imageReads.size(), 3U);
        int lost = 0;
        for (const int k : imageReads) {
            SCOPED_TRACE("failing read " + std::to_string(k));
            const RunResult r = run.traced({"-o", "/dev/null", "-P", run.imagePath, "-e", "trace=read", "-e",
                                            "inject=read:error=EIO:when=" + std::to_string(k)},
                                           args);
            // Whatever the read was for, the run says it failed.
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.err, "d88info: cannot read " + run.imagePath + ": Input/output error\n");
            if (r.out.empty()) {
                continue;  // a failure before the listing, or of a one-line one
            }
            // Each line is the clean run's, or missing.
            const std::vector<std::string> got = linesOf(r.out);
            std::size_t next = 0;
            int missing = 0;
            for (const std::string& line : want) {
                if (next < got.size() && got[next] == line) {
                    ++next;
                } else {
                    ++missing;
                }
            }
            EXPECT_EQ(next, got.size()) << "a line the clean run does not have";
            EXPECT_LE(missing, 1);
            lost += missing;
        }
        EXPECT_GT(lost, 0) << "no failing read fell in the listing";
    }
}

// A disk the scan found whose header then fails to read again is said as such,
// and the disks after it are still tried. Disk 0 is selected when the image is
// opened, by the fifth read (the scan makes four: three headers and the end of
// the file); the run refuses the image then, as pralk would. Disk 0 ends 64 KiB
// of padding past its last track, so that disk 1's header is read by a read of
// its own, the one after the second seek to it (the scan's is the first).
TEST(D88Info, ADiskWhoseHeaderNoLongerReadsIsSkipped) {
    Bytes image = d88test::buildDisk(d88test::standardDisk(80, 1, "FIRST"));
    image.resize(image.size() + 65536);
    d88test::putLe32(image, d88test::kDiskSizeField, static_cast<std::int32_t>(image.size()));
    const std::size_t second = image.size();
    for (const Disk& d : {d88test::standardDisk(80, 2, "SECOND"), d88test::standardDisk(80, 3, "THIRD")}) {
        const Bytes bytes = d88test::buildDisk(d);
        image.insert(image.end(), bytes.begin(), bytes.end());
    }
    const InfoRun run(image);
    const std::string log = run.dir.file("reads.log");
    const RunResult clean = run.traced({"-o", log, "-P", run.imagePath, "-e", "trace=lseek,read"}, {run.imagePath});
    ASSERT_EQ(clean.status, 0);
    ASSERT_EQ(clean.out, "0 0x00 2D 80 16 256 FIRST\n1 0x00 2D 80 16 256 SECOND\n2 0x00 2D 80 16 256 THIRD\n");
    int reads = 0;
    int seeks = 0;
    int secondHeaderRead = 0;
    const Bytes trace = d88test::readFile(log);
    for (const std::string& line : linesOf(std::string(trace.begin(), trace.end()))) {
        if (line.rfind("lseek(", 0) == 0 &&
            line.find(", " + std::to_string(second) + ", SEEK_SET)") != std::string::npos) {
            ++seeks;
        } else if (line.rfind("read(", 0) == 0) {
            ++reads;
            if (seeks == 2 && secondHeaderRead == 0) {
                secondHeaderRead = reads;
            }
        }
    }
    ASSERT_GT(secondHeaderRead, 5);
    const std::string name = run.imagePath;
    struct Case {
        const char* fault;
        int read;
        std::string out;
        std::string err;
    };
    const Case cases[] = {
        {"error=EIO", 5, "", "d88info: cannot read " + name + ": Input/output error\n"},
        // A file that now ends at its start holds none of the disks.
        {"retval=0", 5, "", "d88info: " + name + ": no complete D88 disk header in the file\n"},
        // A failing read is that read's alone.
        {"error=EIO", secondHeaderRead, "0 0x00 2D 80 16 256 FIRST\n2 0x00 2D 80 16 256 THIRD\n",
         "d88info: " + name + ": disk 1 can no longer be read\nd88info: cannot read " + name +
             ": Input/output error\n"},
        // A file that now ends at disk 1 holds neither it nor the disk after it.
        {"retval=0", secondHeaderRead, "0 0x00 2D 80 16 256 FIRST\n",
         "d88info: " + name + ": disk 1 can no longer be read\nd88info: " + name + ": disk 2 can no longer be read\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.fault) + " at read " + std::to_string(c.read));
        const RunResult r = run.traced({"-qq", "-o", "/dev/null", "-P", run.imagePath, "-e",
                                        std::string("inject=read:") + c.fault + ":when=" + std::to_string(c.read)},
                                       {run.imagePath});
        EXPECT_EQ(r.err, c.err);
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
        for (const char* option :
             {"-h, --help", "-V, --version", "\n  --  ", "IMAGE may be - for standard input, or a pipe"}) {
            EXPECT_NE(r.out.find(option), std::string::npos) << option;
        }
    }
}

// As GNU tools answer: the usage line, the one thing that is wrong, and where
// to read more. d88info has no option that takes a value.
TEST(D88InfoOptions, AWrongCommandLineIsNamedAfterTheUsageLine) {
    const InfoRun run(threeDisks());
    const auto refused = [](const std::string& problem) {
        return "Usage: d88info IMAGE [DISK]\nd88info: " + problem + "\nTry 'd88info --help' for more information.\n";
    };
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    const Case cases[] = {
        {{}, refused("no image given")},
        {{"--"}, refused("no image given")},
        {{run.imagePath, "0", "1"}, refused("extra operand '1'")},
        {{run.imagePath, "0", "1", "2"}, refused("extra operand '1'")},
        {{"-x", run.imagePath}, refused("invalid option -- 'x'")},
        {{"-x.d88"}, refused("invalid option -- 'x'")},
        {{"-xV"}, refused("invalid option -- 'x'")},
        {{"--disk=1", run.imagePath}, refused("unrecognized option '--disk=1'")},
        {{"--disk", "1", run.imagePath}, refused("unrecognized option '--disk'")},
        {{"--help=1"}, refused("option '--help' doesn't allow an argument")},
        {{"--vers=", run.imagePath}, refused("option '--version' doesn't allow an argument")},
        // Options end at IMAGE: what follows is a DISK, or one too many.
        {{run.imagePath, "-h"}, "d88info: -h: not a disk number\n"},
        {{run.imagePath, "0", "-V"}, refused("extra operand '-V'")},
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

namespace {

// ---------------------------------------------------------------------------
// What d88info takes for an image: pralk's inputs and pralk's rule.

// The start of a 64-bit ELF program: the disk size field falls in the upper half
// of the entry address, 0 as in every such program.
Bytes elfProgram() {
    Bytes file(4096, 0x90);  // the code: no-ops
    const Bytes ident = {0x7F, 'E', 'L', 'F', 2, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    std::copy(ident.begin(), ident.end(), file.begin());
    std::fill(file.begin() + 16, file.begin() + 120, 0);
    d88test::putLe16(file, 16, 2);     // an executable
    d88test::putLe16(file, 18, 0x3E);  // x86-64
    d88test::putLe32(file, 20, 1);
    d88test::putLe32(file, 24, 0x401000);  // the entry address; its upper half stays 0
    d88test::putLe32(file, 32, 64);        // the program headers follow the header
    d88test::putLe16(file, 52, 64);
    d88test::putLe16(file, 54, 56);
    d88test::putLe16(file, 56, 1);
    d88test::putLe32(file, 64, 1);  // one loadable segment
    d88test::putLe32(file, 68, 5);
    d88test::putLe32(file, 96, 4096);
    d88test::putLe32(file, 104, 4096);
    return file;
}

// A zip archive of one stored text file: its name and text stand where a disk
// header's size and track table would.
Bytes zipArchive() {
    const std::string name = "readme.txt";
    std::string text;
    for (int i = 0; i < 40; ++i) {
        text += "Line " + std::to_string(i) + " of the notes.\n";
    }
    Bytes file;
    const auto put16 = [&file](int v) {
        file.push_back(static_cast<std::uint8_t>(v));
        file.push_back(static_cast<std::uint8_t>(v >> 8));
    };
    const auto put32 = [&put16](std::uint32_t v) {
        put16(static_cast<int>(v & 0xFFFF));
        put16(static_cast<int>(v >> 16));
    };
    const auto putText = [&file](const std::string& t) { file.insert(file.end(), t.begin(), t.end()); };
    const auto size = static_cast<std::uint32_t>(text.size());
    put32(0x04034B50);  // a local file header
    put16(20);
    put16(0);
    put16(0);  // stored
    put16(0);
    put16(0x5A21);
    put32(0x12345678);  // its CRC; no reader here checks it
    put32(size);
    put32(size);
    put16(static_cast<int>(name.size()));
    put16(0);
    putText(name);
    putText(text);
    const auto directory = static_cast<std::uint32_t>(file.size());
    put32(0x02014B50);  // the central directory's entry
    put16(20);
    put16(20);
    put16(0);
    put16(0);
    put16(0);
    put16(0x5A21);
    put32(0x12345678);
    put32(size);
    put32(size);
    put16(static_cast<int>(name.size()));
    put16(0);
    put16(0);
    put16(0);
    put16(0);
    put32(0);
    put32(0);
    putText(name);
    const auto directorySize = static_cast<std::uint32_t>(file.size()) - directory;
    put32(0x06054B50);  // the end of the central directory
    put16(0);
    put16(0);
    put16(1);
    put16(1);
    put32(directorySize);
    put32(directory);
    put16(0);
    return file;
}

// A password file: the size field reads "ash\n", the track table the next lines.
Bytes textFile() {
    std::string text;
    for (int i = 0; i < 30; ++i) {
        text += i == 0 ? "root:x:0:0:root:/root:/bin/bash\n"
                       : "daemon" + std::to_string(i) + ":x:" + std::to_string(i) +
                             ":1:daemon:/usr/sbin:/usr/sbin/nologin\n";
    }
    return Bytes(text.begin(), text.end());
}

// pralk's refusal of `path` without its "pralk: ".
std::string pralkRefusal(const std::string& path) {
    const RunResult r =
        d88test::runProgram(PRALK_EXE, {"--check", path}, std::filesystem::path(path).parent_path(), {"LC_ALL=C"});
    EXPECT_EQ(r.status, 1);
    const std::string prefix = "pralk: ";
    return r.err.rfind(prefix, 0) == 0 ? r.err.substr(prefix.size()) : "pralk said: " + r.err;
}

// A file of another kind is refused with pralk's reason, whether its disks are
// listed or a disk's tracks, and from a stream as from a file; nothing reaches
// standard output, and no line says the "disk" is cut short.
TEST(D88InfoImages, AFileOfAnotherKindIsRefusedAsPralkRefusesIt) {
    struct Case {
        const char* what;
        Bytes bytes;
        std::string reason;
    };
    const Case cases[] = {
        {"an ELF program", elfProgram(), "its disk size is smaller than a disk header"},
        {"a zip archive", zipArchive(), "its track table points outside the disk"},
        {"a text file", textFile(), "its track table points outside the disk"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const InfoRun run(c.bytes);
        const std::string refusal = run.imagePath + ": not a D88 image (" + c.reason + ")\n";
        EXPECT_EQ(pralkRefusal(run.imagePath), refusal);
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{run.imagePath}, std::vector<std::string>{run.imagePath, "0"}}) {
            SCOPED_TRACE(testing::PrintToString(args));
            const RunResult r = run.start(args);
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(r.err, "d88info: " + refusal);
        }
        const RunResult piped =
            d88test::runProgram("/bin/bash", {"-c", R"(/bin/cat "$1" | "$2" -)", "sh", run.imagePath, D88INFO_EXE},
                                run.dir.path(), {"LC_ALL=C"});
        EXPECT_EQ(piped.status, 1);
        EXPECT_EQ(piped.out, "");
        EXPECT_EQ(piped.err, "d88info: standard input: not a D88 image (" + c.reason + ")\n");
    }
}

// A stream is taken in whole and listed as the file would be: "-" or /dev/stdin
// from a pipe, a process substitution, "-" from a file. The image (two disks of
// 80 tracks) is larger than a pipe holds, and nothing is left in TMPDIR.
TEST(D88InfoImages, AStreamIsListedAsTheFileWouldBe) {
    const InfoRun run(d88test::buildImage({d88test::standardDisk(80, 1), d88test::standardDisk(80, 2, "SECOND")}));
    struct Case {
        const char* what;
        std::string shell;  // "$1" the image, "$2" d88info, "$3" the disk if any
    };
    const Case cases[] = {
        {"a pipe into -", R"(/bin/cat "$1" | "$2" - $3)"},
        {"a pipe into /dev/stdin", R"(/bin/cat "$1" | "$2" /dev/stdin $3)"},
        {"a process substitution", R"("$2" <(/bin/cat "$1") $3)"},
        {"a file into -", R"("$2" - $3 < "$1")"},
    };
    const d88test::TempDir tmp;
    for (const Case& c : cases) {
        for (const std::string disk : {"", "1"}) {
            SCOPED_TRACE(std::string(c.what) + ", disk " + disk);
            const RunResult want = run.start(disk.empty() ? std::vector<std::string>{run.imagePath}
                                                          : std::vector<std::string>{run.imagePath, disk});
            ASSERT_EQ(want.status, 0);
            const RunResult r =
                d88test::runProgram("/bin/bash", {"-c", c.shell, "sh", run.imagePath, D88INFO_EXE, disk},
                                    run.dir.path(), {"LC_ALL=C", "TMPDIR=" + tmp.path().string()});
            EXPECT_EQ(r.status, 0);
            EXPECT_EQ(r.err, "");
            EXPECT_EQ(r.out, want.out);
            EXPECT_TRUE(d88test::listDir(tmp.path()).empty());
        }
    }
}

// What goes wrong with a stream is said in pralk's words, naming it as pralk does.
TEST(D88InfoImages, AStreamThatCannotBeListedIsSaidAsPralkSaysIt) {
    const InfoRun run(d88test::buildDisk(d88test::standardDisk(4, 1)));
    const d88test::TempDir tmp;
    const std::string shown = "d88info: standard input: ";
    struct Case {
        const char* what;
        std::string shell;  // "$1" d88info, "$2" the image
        std::string tmpdir;
        std::string err;
    };
    const Case cases[] = {
        {"an empty pipe", R"(: | "$1" -)", tmp.path().string(), shown + "no complete D88 disk header in the file\n"},
        {"more than 128 MiB", R"(/usr/bin/head -c 134217729 /dev/zero | "$1" -)", tmp.path().string(),
         shown + "more than 128 MiB; no D88 image is that large\n"},
        {"no TMPDIR to keep it in", R"(/bin/cat "$2" | "$1" -)", tmp.file("absent"),
         "d88info: cannot read standard input into a temporary file: No such file or directory\n"},
        {"a disk the stream lacks", R"(/bin/cat "$2" | "$1" - 3)", tmp.path().string(),
         shown + "no disk 3; the image holds only disk 0\n"},
        {"a path that is not there", R"("$1" "$2".absent)", tmp.path().string(),
         "d88info: cannot open " + run.imagePath + ".absent: No such file or directory\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const RunResult r = d88test::runProgram("/bin/bash", {"-c", c.shell, "sh", D88INFO_EXE, run.imagePath},
                                                run.dir.path(), {"LC_ALL=C", "TMPDIR=" + c.tmpdir});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.err);
        EXPECT_TRUE(d88test::listDir(tmp.path()).empty());
    }
}

// ---------------------------------------------------------------------------
// An image cut short.

// Track t of standardDisk as d88info lists it, up to its first `records` records.
std::string standardTrackLine(int t, int records = 16) {
    std::string line = std::to_string(t);
    const int order[] = {1, 9, 2, 10, 3, 11, 4, 12, 5, 13, 6, 14, 7, 15, 8, 16};
    for (int k = 0; k < records; ++k) {
        line += " " + std::to_string(t / 2) + "/" + std::to_string(t % 2) + "/" + std::to_string(order[k]) + "/1";
    }
    return line + "\n";
}

std::string standardTrackLines(int tracks) {
    std::string lines;
    for (int t = 0; t < tracks; ++t) {
        lines += standardTrackLine(t);
    }
    return lines;
}

// When the file ends before a disk does by its size field, one line on standard
// error says so with both figures, for the listing of the disks and of that
// disk's tracks; the lines on standard output show what the file holds, with
// their fields as ever, and the status stays 0. A piece after the last disk too
// short to be a header is no disk and is not said; one long enough is a disk,
// judged as any other.
TEST(D88InfoImages, ADiskCutShortIsSaidWithWhereTheFileAndTheDiskEnd) {
    constexpr std::size_t kHeader = d88test::kHeaderBytes;
    constexpr std::size_t kRecord = d88test::kRecordHeaderBytes + 256;
    constexpr std::size_t kTrack = 16 * kRecord;
    const Bytes four = d88test::buildDisk(d88test::standardDisk(4, 1, "CUT"));
    ASSERT_EQ(four.size(), kHeader + 4 * kTrack);
    const Bytes first = d88test::buildDisk(d88test::standardDisk(2, 2, "FIRST"));
    Bytes two = first;
    two.insert(two.end(), four.begin(), four.end());
    const auto head = [](const Bytes& bytes, std::size_t size) {
        return Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(size));
    };
    const auto plus = [](Bytes bytes, std::size_t count, std::uint8_t fill) {
        bytes.insert(bytes.end(), count, fill);
        return bytes;
    };
    const std::size_t second = first.size();
    const auto cutShort = [](int disk, std::size_t diskEnd, std::size_t fileEnd) {
        return "the image is cut short: the file ends at byte " + std::to_string(fileEnd) + ", inside disk " +
               std::to_string(disk) + ", which ends at byte " + std::to_string(diskEnd) + " by its size field";
    };
    struct Listing {
        std::vector<std::string> operands;  // after IMAGE
        std::string out;
        std::string err;  // after "d88info: IMAGE: "
        int status;
    };
    struct Case {
        const char* what;
        Bytes bytes;
        std::vector<Listing> listings;
    };
    const std::size_t inData = kHeader + 2 * kTrack + 5 * kRecord + 100;
    const std::size_t atTrack = kHeader + 2 * kTrack;
    const std::size_t inSecond = second + kHeader + 3 * kTrack + 7;
    const Case cases[] = {
        {"the file ends inside a record's data",
         head(four, inData),
         {{{}, "0 0x00 2D 3 mixed 256 CUT\n", cutShort(0, four.size(), inData), 0},
          {{"0"}, standardTrackLines(2) + standardTrackLine(2, 6), cutShort(0, four.size(), inData), 0}}},
        {"the file ends between two tracks",
         head(four, atTrack),
         {{{}, "0 0x00 2D 2 16 256 CUT\n", cutShort(0, four.size(), atTrack), 0},
          {{"0"}, standardTrackLines(2), cutShort(0, four.size(), atTrack), 0}}},
        {"the file ends in the second disk",
         head(two, inSecond),
         {{{}, "0 0x00 2D 2 16 256 FIRST\n1 0x00 2D 3 16 256 CUT\n", cutShort(1, two.size(), inSecond), 0},
          {{"1"}, standardTrackLines(3), cutShort(1, two.size(), inSecond), 0},
          // The first disk is whole: its tracks are listed without a word.
          {{"0"}, standardTrackLines(2), "", 0}}},
        {"a piece shorter than a header after the last disk",
         plus(four, kHeader - 1, 0xE5),
         {{{}, "0 0x00 2D 4 16 256 CUT\n", "", 0}, {{"0"}, standardTrackLines(4), "", 0}}},
        {"a piece as long as a header after the last disk",
         plus(four, kHeader, 0),
         {{{},
           "0 0x00 2D 4 16 256 CUT\n",
           "disk 1 is not a D88 disk (its disk size is smaller than a disk header); the file is not read past it",
           1},
          {{"0"}, standardTrackLines(4), "", 0},
          {{"1"}, "", "not a D88 image (its disk size is smaller than a disk header)", 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const InfoRun run(c.bytes);
        for (const Listing& l : c.listings) {
            SCOPED_TRACE(testing::PrintToString(l.operands));
            std::vector<std::string> args = {run.imagePath};
            args.insert(args.end(), l.operands.begin(), l.operands.end());
            const RunResult r = run.start(args);
            EXPECT_EQ(r.status, l.status);
            EXPECT_EQ(r.out, l.out);
            EXPECT_EQ(r.err, l.err.empty() ? "" : "d88info: " + run.imagePath + ": " + l.err + "\n");
        }
    }
}

// Where standard error shares standard output's file (2>&1), the line that says
// a disk is cut short stands after the lines of the disks before it.
TEST(D88InfoImages, ALineAboutADiskFollowsTheLinesBeforeIt) {
    const Bytes two = d88test::buildImage({d88test::standardDisk(2, 2, "FIRST"), d88test::standardDisk(4, 1, "CUT")});
    const InfoRun run(Bytes(two.begin(), two.end() - 1));
    const RunResult r = d88test::runProgram(D88INFO_EXE, {run.imagePath}, run.dir.path(), {"LC_ALL=C"}, {}, true);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "0 0x00 2D 2 16 256 FIRST\nd88info: " + run.imagePath +
                         ": the image is cut short: the file ends at byte " + std::to_string(two.size() - 1) +
                         ", inside disk 1, which ends at byte " + std::to_string(two.size()) +
                         " by its size field\n1 0x00 2D 4 16 256 CUT\n");
}

}  // namespace
