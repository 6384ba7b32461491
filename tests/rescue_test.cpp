// SPDX-License-Identifier: MIT
// What the cut and --check say of sectors the dump recorded as bad, and the
// rescue of files from damaged dumps: --salvage past holes, --merge of several
// dumps of one disk (first clean copy, vote, contested, unsure). Every dump is
// built here from one good disk.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "tests/d88_writer.h"
#include "tests/dumps_run.h"
#include "tests/plan_files.h"
#include "tests/test_support.h"

namespace {

using d88test::Bytes;
using d88test::Disk;
using d88test::dropSector;
using d88test::Record;
using d88test::RunResult;

using FileAt = d88test::PlanFileAt;
const std::vector<FileAt>& kFiles = d88test::kPlanFiles;

Disk good() { return d88test::standardDisk(80, 1); }

// The good disk's bytes of a file.
Bytes goodContent(const std::string& name) {
    const FileAt& f = d88test::planFileNamed(name);
    Bytes out;
    int track = f.track;
    int r = f.r;
    while (out.size() < f.length) {
        const Bytes s = d88test::sectorPattern(1, track, r);
        out.insert(out.end(), s.begin(), s.end());
        r = r == 16 ? 1 : r + 1;
        track += r == 1 ? 1 : 0;
    }
    out.resize(f.length);
    return out;
}

Record& recordOf(Disk& disk, int track, int r) {
    auto& records = disk.tracks[track];
    return *std::find_if(records.begin(), records.end(), [&](const Record& rec) { return rec.r == r; });
}

// Sector (track, r) recorded with `status` and the bytes at `wrong` changed, as a
// controller that failed the CRC delivers them.
std::function<void(Disk&)> damaged(int track, int r, std::uint8_t status, const std::vector<std::size_t>& wrong) {
    return [=](Disk& d) {
        Record& rec = recordOf(d, track, r);
        rec.status = status;
        for (const std::size_t i : wrong) {
            rec.data[i] ^= 0x5A;
        }
    };
}

// Sector (track, r) recorded with a data CRC error and byte `at` changed by `by`.
std::function<void(Disk&)> damagedBy(int track, int r, std::size_t at, std::uint8_t by) {
    return [=](Disk& d) {
        Record& rec = recordOf(d, track, r);
        rec.status = 0xB0;
        rec.data[at] ^= by;
    };
}

std::function<void(Disk&)> missing(int track, int r) {
    return [=](Disk& d) { dropSector(d, track, r); };
}

// A second record of (track, r) right after the first, with other bytes.
std::function<void(Disk&)> repeated(int track, int r) {
    return [=](Disk& d) {
        auto& records = d.tracks[track];
        auto at = std::find_if(records.begin(), records.end(), [&](const Record& rec) { return rec.r == r; });
        Record twin = *at;
        std::fill(twin.data.begin(), twin.data.end(), 0xEE);
        records.insert(at + 1, twin);
    };
}

using Damage = std::function<void(Disk&)>;

Bytes dump(const std::vector<Damage>& damage) {
    Disk d = good();
    for (const Damage& step : damage) {
        step(d);
    }
    return d88test::buildDisk(d);
}

// The dumps in one folder, the run in another.
using RescueRun = d88test::DumpsRun;

// The report line of `name` in a check's output, or "" when there is none.
std::string reportLine(const std::string& out, const std::string& name) {
    const std::string start = name + std::string(7 - name.size(), ' ');
    for (std::size_t at = 0; at < out.size();) {
        const std::size_t end = out.find('\n', at);
        std::string line = out.substr(at, end - at);
        if (line.rfind(start, 0) == 0) {
            return line;
        }
        at = end == std::string::npos ? out.size() : end + 1;
    }
    return "";
}

// The map's cell of sector r on `track`, with `width` characters a cell ("B*" or
// "B0*"), trailing blanks cut.
std::string mapCell(const std::string& out, int track, int r, std::size_t width) {
    std::string label = std::to_string(track);
    label = std::string(5 - label.size(), ' ') + label + " ";
    const std::size_t row = out.find("\n" + label, out.find("track 1"));
    if (row == std::string::npos) {
        return "?";
    }
    const std::size_t at = row + 1 + 5 + 1 + static_cast<std::size_t>(r - 1) * (width + 1);
    std::string cell = out.substr(at, width);
    cell.erase(cell.find_last_not_of(" \n") + 1);
    return cell;
}

std::vector<std::string> allButOne(const std::string& name) {
    std::vector<std::string> names;
    for (const FileAt& f : kFiles) {
        if (f.name != name) {
            names.push_back(f.name);
        }
    }
    return names;
}

void expectGood(const RescueRun& run, const std::vector<std::string>& names) {
    for (const std::string& name : names) {
        EXPECT_EQ(run.output(name), goodContent(name)) << name;
    }
}

// ---------------------------------------------------------------------------

// Each record flag of one sector of PROG (track 2 sector 5, its bytes 1024 to
// 1279) through the cut and the check: errors warn and make the file unsure, a
// notice changes nothing but the map's mark.
TEST(RecordFlags, TheCutWarnsAndTheCheckMarksWhatTheDumpRecorded) {
    struct Case {
        const char* what;
        Damage damage;
        std::string recorded;  // the cut's words for the sector; "" for no warning
        std::string state;     // PROG's report after its length
        std::string mark;      // the map's cell
        std::string legend;    // the map's second legend line; "" for none
    };
    const auto flags = [](std::uint8_t density, std::uint8_t deleted, std::uint8_t status) -> Damage {
        return [=](Disk& d) {
            Record& rec = recordOf(d, 2, 5);
            rec.density = density;
            rec.deleted = deleted;
            rec.status = status;
        };
    };
    const std::string unsure = "unsure: 1 sector recorded with an error";
    const std::string errorLegend = "X* recorded with an error";
    const Case cases[] = {
        {"ID CRC error", flags(0, 0, 0xA0), "ID CRC error", unsure, "B*", errorLegend},
        {"data CRC error, bytes changed", damaged(2, 5, 0xB0, {0, 100, 255}), "data CRC error", unsure, "B*",
         errorLegend},
        {"no address mark", flags(0, 0, 0xE0), "no address mark", unsure, "B*", errorLegend},
        {"no data mark", flags(0, 0, 0xF0), "no data mark", unsure, "B*", errorLegend},
        {"another failure", flags(0, 0, 0x20), "status 0x20", unsure, "B*", errorLegend},
        {"a low nibble only", flags(0, 0, 0x05), "", "complete", "B", ""},
        {"deleted status", flags(0, 0, 0x10), "", "complete", "B-", "X- deleted-data mark"},
        {"deleted mark", flags(0, 0x10, 0), "", "complete", "B-", "X- deleted-data mark"},
        {"deleted mark and data CRC error", flags(0, 0x10, 0xB0), "data CRC error", unsure, "B*", errorLegend},
        {"single density", flags(0x40, 0, 0), "", "complete", "B", ""},
        {"repeated ID", repeated(2, 5), "repeated ID, the first copy taken", "unsure: 1 repeated ID",
         "B=", "X= repeated ID"},
        {"its number on another cylinder and on another head, no repeat",
         [](Disk& d) {
             // After the sector's own record, as a repeat would stand.
             for (const std::uint8_t head : {0, 1}) {
                 Record other = recordOf(d, 2, 5);
                 other.c = head == 0 ? 7 : 1;
                 other.h = head;
                 std::fill(other.data.begin(), other.data.end(), 0xEE);
                 d.tracks[2].push_back(other);
             }
         },
         "", "complete", "B", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Disk disk = good();
        c.damage(disk);
        const RescueRun run({d88test::buildDisk(disk)});
        const RunResult cut = run.start({});
        EXPECT_EQ(cut.status, 0);
        EXPECT_EQ(cut.err, c.recorded.empty()
                               ? ""
                               : "pralk: PROG: unsure: bytes 1024-1279 (track 2 sector 5: " + c.recorded + ")\n");
        // The dump's bytes, whatever it recorded: the first record's.
        Bytes want = goodContent("PROG");
        const Bytes& held = recordOf(disk, 2, 5).data;
        std::copy(held.begin(), held.end(), want.begin() + 1024);
        EXPECT_EQ(run.output("PROG"), want);
        expectGood(run, allButOne("PROG"));

        const RunResult check = run.start({"--check"});
        EXPECT_EQ(check.status, c.state == "complete" ? 0 : 1);
        EXPECT_EQ(reportLine(check.out, "PROG"), "PROG   16128  " + c.state);
        EXPECT_EQ(mapCell(check.out, 2, 5, 2), c.mark);
        EXPECT_EQ(mapCell(check.out, 2, 4, 2), "B");
        const std::string legendEnd = "X  present  X! missing  X~ short  . no file\n";
        ASSERT_NE(check.out.find(legendEnd), std::string::npos);
        EXPECT_EQ(check.out.substr(check.out.find(legendEnd) + legendEnd.size()),
                  c.legend.empty() ? "" : c.legend + "\n");
        EXPECT_EQ(check.err, "");
    }
}

// Errors in two files and in two sectors of one: a line a file, its sectors in
// run order; the map colours them apart from missing and short ones.
TEST(RecordFlags, OneLineAFileNamesEverySectorNotReadCleanly) {
    const RescueRun run(
        {dump({damaged(3, 16, 0xB0, {7}), damaged(2, 1, 0xA0, {}), repeated(4, 2), damaged(20, 9, 0xE0, {})})});
    const RunResult cut = run.start({});
    EXPECT_EQ(cut.status, 0);
    EXPECT_EQ(cut.err,
              "pralk: PROG: unsure: bytes 0-255 (track 2 sector 1: ID CRC error), bytes 7936-8191 (track 3 sector 16: "
              "data CRC error), bytes 8448-8703 (track 4 sector 2: repeated ID, the first copy taken)\n"
              "pralk: MUS00: unsure: bytes 2048-2303 (track 20 sector 9: no address mark)\n");
    const RunResult check = run.start({"--check", "--color=always"});
    EXPECT_EQ(check.status, 1);
    EXPECT_NE(check.out.find("unsure\x1b[0m: 2 sectors recorded with errors, 1 repeated ID"), std::string::npos);
    EXPECT_NE(check.out.find("\x1b[30;45mB*\x1b[0m"), std::string::npos);
    EXPECT_NE(check.out.find("\x1b[30;45mB=\x1b[0m"), std::string::npos);
}

// Several dumps of one disk, each damaged elsewhere, and one dump with holes:
// the files, the cut's lines and the check's states.
TEST(Rescue, MergesDumpsAndSalvagesPastHoles) {
    struct Case {
        const char* what;
        std::vector<std::vector<Damage>> dumps;
        std::vector<std::string> options;
        std::string file;                      // the file the case is about; "" when every file is the good disk's
        std::function<void(Bytes&)> expected;  // the good file changed as the case makes it
        std::string err;                       // the cut's stderr
        std::string report;                    // the file's state in the check
        std::string cell;                      // the map's cell for `sector`, 3 characters a cell with several dumps
        int track = 0;
        int r = 0;
    };
    const auto same = [](Bytes&) {};
    const auto zeros = [](std::size_t from, std::size_t to) {
        return [=](Bytes& b) {
            std::fill(b.begin() + static_cast<std::ptrdiff_t>(from), b.begin() + static_cast<std::ptrdiff_t>(to), 0);
        };
    };
    const Case cases[] = {
        {"two dumps that together hold every sector cleanly",
         {{missing(2, 2), [](Disk& d) { d.tracks.erase(20); }, damaged(13, 3, 0xB0, {1, 2})},
          {missing(1, 1), repeated(2, 9), damaged(22, 5, 0xB0, {9})}},
         {"--merge"},
         "PROG",
         same,
         "",
         "complete from several dumps: 0, 1",
         "B1",
         2,
         2},
        {"three damaged copies with other bytes wrong",
         {{damaged(2, 5, 0xB0, {0, 1})}, {damaged(2, 5, 0xB0, {2, 200})}, {damaged(2, 5, 0xB0, {255})}},
         {"--merge"},
         "PROG",
         same,
         "pralk: PROG: unsure: bytes 1024-1279 (track 2 sector 5: voted from 3 damaged copies)\n",
         "voted: 1 sector settled by a vote of damaged copies",
         "B+%",
         2,
         5},
        {"a vote that ties on one byte",
         {{damaged(2, 5, 0xB0, {3})},
          {[](Disk& d) {
              recordOf(d, 2, 5).data[3] ^= 0x11;
              recordOf(d, 2, 5).status = 0xB0;
          }},
          {[](Disk& d) {
              recordOf(d, 2, 5).data[3] ^= 0x22;
              recordOf(d, 2, 5).status = 0xB0;
          }}},
         {"--merge"},
         "PROG",
         [](Bytes& b) { b[1024 + 3] ^= 0x5A; },
         "pralk: PROG: unsure: bytes 1024-1279 (track 2 sector 5: no clean copy, no majority of 3 copies in "
         "places, @0 taken there)\n",
         "unsure: 1 sector with no clean copy",
         "B0?",
         2,
         5},
        {"no byte with a strict majority of four copies: the first dump's byte",
         {{damagedBy(2, 5, 3, 0x11)},
          {damagedBy(2, 5, 3, 0x22)},
          {damagedBy(2, 5, 3, 0x22)},
          {damagedBy(2, 5, 3, 0x33)}},
         {"--merge"},
         "PROG",
         [](Bytes& b) { b[1024 + 3] ^= 0x11; },
         "pralk: PROG: unsure: bytes 1024-1279 (track 2 sector 5: no clean copy, no majority of 4 copies in "
         "places, @0 taken there)\n",
         "unsure: 1 sector with no clean copy",
         "B0?",
         2,
         5},
        {"two damaged copies that agree make no vote",
         {{damaged(2, 5, 0xB0, {3})}, {damaged(2, 5, 0xB0, {3})}},
         {"--merge"},
         "PROG",
         [](Bytes& b) { b[1024 + 3] ^= 0x5A; },
         "pralk: PROG: unsure: bytes 1024-1279 (track 2 sector 5: no clean copy, @0 taken)\n",
         "unsure: 1 sector with no clean copy",
         "B0?",
         2,
         5},
        {"a short copy gives its bytes and a whole damaged one the rest",
         {{[](Disk& d) { recordOf(d, 2, 5).data.resize(128); }}, {damaged(2, 5, 0xB0, {4, 200})}},
         {"--merge"},
         "PROG",
         [](Bytes& b) { b[1024 + 200] ^= 0x5A; },
         "pralk: PROG: unsure: bytes 1024-1279 (track 2 sector 5: no clean copy, @0 taken)\n",
         "unsure: 1 sector with no clean copy",
         "B0?",
         2,
         5},
        {"two damaged copies",
         {{damaged(2, 5, 0xB0, {3})}, {damaged(2, 5, 0xB0, {4})}},
         {"--merge"},
         "PROG",
         [](Bytes& b) { b[1024 + 3] ^= 0x5A; },
         "pralk: PROG: unsure: bytes 1024-1279 (track 2 sector 5: no clean copy, @0 taken)\n",
         "unsure: 1 sector with no clean copy",
         "B0?",
         2,
         5},
        {"a damaged copy and none in the other dump",
         {{missing(2, 5)}, {damaged(2, 5, 0xB0, {4})}},
         {"--merge"},
         "PROG",
         [](Bytes& b) { b[1024 + 4] ^= 0x5A; },
         "pralk: PROG: unsure: bytes 1024-1279 (track 2 sector 5: data CRC error in @1, no other copy)\n",
         "unsure: 1 sector recorded with an error",
         "B1*",
         2,
         5},
        {"two clean copies that differ",
         {{}, {[](Disk& d) { recordOf(d, 2, 5).data[8] ^= 1; }}},
         {"--merge"},
         "PROG",
         same,
         "pralk: PROG: unsure: bytes 1024-1279 (track 2 sector 5: clean copies differ in @0 and @1, @0 taken)\n",
         "contested: 1 sector with clean copies that differ; first sector 1/0/5/1 of track 2, dumps 0 and 1, dump 0 "
         "taken",
         "B0#",
         2,
         5},
        {"a clean copy after damaged ones wins",
         {{damaged(2, 5, 0xB0, {3})}, {damaged(2, 5, 0xB0, {3})}, {damaged(2, 5, 0xB0, {3})}, {}},
         {"--merge"},
         "PROG",
         same,
         "",
         "complete from several dumps: 0, 3",
         "B3",
         2,
         5},
        {"a clean copy with a deleted-data mark wins over a damaged one",
         {{damaged(2, 5, 0xB0, {4})}, {[](Disk& d) { recordOf(d, 2, 5).deleted = 0x10; }}},
         {"--merge"},
         "PROG",
         same,
         "",
         "complete from several dumps: 0, 1",
         "B1-",
         2,
         5},
        {"single-density copies are one sector",
         {{[](Disk& d) { recordOf(d, 2, 5).density = 0x40; }, damaged(2, 5, 0xB0, {4})},
          {[](Disk& d) { recordOf(d, 2, 5).density = 0x40; }}},
         {"--merge"},
         "PROG",
         same,
         "",
         "complete from several dumps: 0, 1",
         "B1",
         2,
         5},
        {"a file whose every sector comes from one later dump is complete",
         {{[](Disk& d) { d.tracks.erase(1); }}, {}},
         {"--merge"},
         "DRIVER",
         same,
         "",
         "complete",
         "A1",
         1,
         3},
        {"a clean copy at another density is a copy of the same sector",
         {{damaged(2, 5, 0xB0, {4})}, {[](Disk& d) { recordOf(d, 2, 5).density = 0x40; }}},
         {"--merge"},
         "PROG",
         [](Bytes&) {},
         "",
         "complete from several dumps: 0, 1",
         "B1",
         2,
         5},
        {"a hole in every dump ends the run without --salvage",
         {{missing(2, 2)}, {missing(2, 2)}},
         {"--merge"},
         "PROG",
         zeros(256, 16128),
         "pralk: PROG: only 256 of its 16128 bytes could be read\n",
         "short: 256 of 16128 bytes; sector 1/0/2/1 of track 2 is missing",
         "B.!",
         2,
         2},
        {"a hole short in one dump and missing in the other, salvaged",
         {{missing(2, 2)}, {[](Disk& d) { recordOf(d, 2, 2).data.resize(100); }}},
         {"--merge", "--salvage"},
         "PROG",
         zeros(356, 512),
         "pralk: PROG: holes, written as zeros: bytes 356-511 (track 2 sector 2: only 100 of its 256 bytes)\n",
         "holes: 15972 of 16128 bytes held, 1 sector missing or short; first sector 1/0/2/1 of track 2 holds only "
         "100 of its 256 bytes",
         "B1~",
         2,
         2},
        {"a record without data is no copy",
         {{[](Disk& d) { recordOf(d, 2, 2).data.clear(); }}, {missing(2, 2)}},
         {"--merge", "--salvage"},
         "PROG",
         zeros(256, 512),
         "pralk: PROG: holes, written as zeros: bytes 256-511 (track 2 sector 2: missing)\n",
         "holes: 15872 of 16128 bytes held, 1 sector missing or short; first sector 1/0/2/1 of track 2 is missing",
         "B.!",
         2,
         2},
        {"a hole in every dump, salvaged",
         {{missing(2, 2)}, {missing(2, 2)}},
         {"--merge", "--salvage"},
         "PROG",
         zeros(256, 512),
         "pralk: PROG: holes, written as zeros: bytes 256-511 (track 2 sector 2: missing)\n",
         "holes: 15872 of 16128 bytes held, 1 sector missing or short; first sector 1/0/2/1 of track 2 is missing",
         "B.!",
         2,
         2},
        {"one dump, a short sector and a missing one, salvaged",
         {{[](Disk& d) { recordOf(d, 3, 1).data.resize(128); }, missing(4, 16)}},
         {"--salvage"},
         "PROG",
         [&](Bytes& b) {
             zeros(4096 + 128, 4096 + 256)(b);
             zeros(std::size_t{3} * 4096 - 256, std::size_t{3} * 4096)(b);
         },
         "pralk: PROG: holes, written as zeros: bytes 4224-4351 (track 3 sector 1: only 128 of its 256 bytes), "
         "bytes 12032-12287 (track 4 sector 16: missing)\n",
         "holes: 15744 of 16128 bytes held, 2 sectors missing or short; first sector 1/1/1/1 of track 3 holds only "
         "128 of its 256 bytes",
         "B~",
         3,
         1},
        {"a whole absent track, salvaged",
         {{[](Disk& d) { d.tracks.erase(20); }}},
         {"--salvage"},
         "MUS00",
         zeros(0, 4096),
         // A whole track with one cause is one range.
         "pralk: MUS00: holes, written as zeros: bytes 0-4095 (track 20 sectors 1-16: missing)\n",
         "holes: 2048 of 6144 bytes held, 16 sectors missing or short; first sector 10/0/1/1 of track 20 is missing",
         "D!",
         20,
         7},
        {"a salvaged hole beside a sector recorded with an error",
         {{missing(1, 3), damaged(1, 4, 0xB0, {0})}},
         {"--salvage"},
         "DRIVER",
         [&](Bytes& b) {
             zeros(512, 768)(b);
             b[768] ^= 0x5A;
         },
         "pralk: DRIVER: holes, written as zeros: bytes 512-767 (track 1 sector 3: missing)\n"
         "pralk: DRIVER: unsure: bytes 768-1023 (track 1 sector 4: data CRC error)\n",
         "holes: 3840 of 4096 bytes held, 1 sector missing or short; first sector 0/1/3/1 of track 1 is missing",
         "A*",
         1,
         4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Bytes> dumps;
        for (const auto& damage : c.dumps) {
            dumps.push_back(dump(damage));
        }
        const RescueRun run(dumps);
        const RunResult cut = run.start(c.options);
        EXPECT_EQ(cut.status, 0);
        // The cut's lines name the dumps by their paths: @k stands for dump k's.
        std::string err = c.err;
        for (std::size_t k = 0; k < run.paths.size(); ++k) {
            const std::string mark = "@" + std::to_string(k);
            for (std::size_t at = err.find(mark); at != std::string::npos; at = err.find(mark, at + 1)) {
                err.replace(at, mark.size(), run.paths[k]);
            }
        }
        EXPECT_EQ(cut.err, err);
        EXPECT_EQ(cut.out.find("cutting ... " + c.file + "\n") != std::string::npos, true) << cut.out;
        Bytes want = goodContent(c.file);
        c.expected(want);
        EXPECT_EQ(run.output(c.file), want);
        expectGood(run, allButOne(c.file));

        std::vector<std::string> options = c.options;
        options.insert(options.begin(), "--check");
        const RunResult check = run.start(options);
        const bool clean = c.report.rfind("complete", 0) == 0;
        EXPECT_EQ(check.status, clean ? 0 : 1);
        EXPECT_EQ(reportLine(check.out, c.file), c.file + std::string(7 - c.file.size(), ' ') +
                                                     std::string(5 - std::to_string(want.size()).size(), ' ') +
                                                     std::to_string(want.size()) + "  " + c.report);
        EXPECT_EQ(mapCell(check.out, c.track, c.r, dumps.size() > 1 ? 3 : 2), c.cell);
        EXPECT_EQ(check.err, "");
        EXPECT_TRUE(d88test::listDir(run.work.path()).size() == 14) << "the check wrote a file";
    }
}

// A file none of whose bytes any dump holds is skipped, with --salvage as without.
TEST(Rescue, AFileWithNoByteOnTheDiskIsSkipped) {
    const RescueRun run({dump({[](Disk& d) {
        d.tracks.erase(1);
        recordOf(d, 2, 1).data.clear();
    }})});
    const RunResult cut = run.start({"--salvage"});
    EXPECT_EQ(cut.status, 0);
    EXPECT_EQ(cut.out.find("DRIVER"), std::string::npos);
    EXPECT_NE(cut.out.find("cutting ... PROG\n"), std::string::npos);
    EXPECT_EQ(cut.err,
              "pralk: DRIVER: not written: none of its 16 sectors, track 1 sector 1 to track 1 sector 16, is on the "
              "disk\npralk: PROG: holes, written as zeros: bytes 0-255 (track 2 sector 1: missing)\n");
    const RunResult check = run.start({"--check", "--salvage"});
    EXPECT_EQ(reportLine(check.out, "DRIVER"), "DRIVER  4096  absent: sector 0/1/1/1 of track 1 is missing");
}

// The merged map names each dump after the file's letter, and the legend says
// which path each one is; a cell of no file names none.
TEST(Rescue, TheMergedMapNamesTheDumps) {
    const RescueRun run({dump({missing(1, 2)}), dump({})});
    const RunResult check = run.start({"--check", "--merge"});
    EXPECT_EQ(check.status, 0);
    EXPECT_EQ(check.out.substr(check.out.find("track 1")).substr(0, std::size_t{2} * 69),
              "track 1   2   3   4   5   6   7   8   9   10  11  12  13  14  15  16\n"
              "    1 A0  A1  A0  A0  A0  A0  A0  A0  A0  A0  A0  A0  A0  A0  A0  A0\n");
    EXPECT_NE(check.out.find("\n    5 B0  B0  B0  B0  B0  B0  B0  B0  B0  B0  B0  B0  B0  B0  B0  .\n"),
              std::string::npos);
    EXPECT_NE(check.out.find("\n   26 N0  N0  N0  N0  N0  N0  N0  N0  .   .   .   .   .   .   .   .\n"),
              std::string::npos);
    EXPECT_NE(check.out.find("After the letter, the dump the sector came from:\n0 " + run.paths[0] + "\n1 " +
                             run.paths[1] + "\n"),
              std::string::npos);
    EXPECT_EQ(reportLine(check.out, "DRIVER"), "DRIVER  4096  complete from several dumps: 0, 1");
}

// As many dumps as a run reads: the last, dump Z, is the one that holds DRIVER.
TEST(Rescue, AMergeReadsUpTo36Dumps) {
    std::vector<Bytes> dumps(35, dump({[](Disk& d) { d.tracks.erase(1); }}));
    dumps.push_back(dump({}));
    const RescueRun run(dumps);
    const RunResult check = run.start({"--check", "--merge"});
    EXPECT_EQ(check.status, 0);
    EXPECT_EQ(check.err, "");
    EXPECT_EQ(reportLine(check.out, "DRIVER"), "DRIVER  4096  complete");
    EXPECT_EQ(reportLine(check.out, "PROG"), "PROG   16128  complete");
    EXPECT_EQ(mapCell(check.out, 1, 16, 3), "AZ");
    EXPECT_NE(check.out.find("\nZ " + run.paths[35] + "\n"), std::string::npos);
}

// Each dump is opened as a lone image is, with the same words when it fails;
// nothing is cut then.
TEST(Rescue, ADumpThatFailsToOpenStopsTheMergeBeforeAnyCut) {
    const RescueRun run({dump({}), Bytes(100, 0)});
    const RunResult noDisk = run.start({"--merge"});
    EXPECT_EQ(noDisk.status, 1);
    EXPECT_EQ(noDisk.out, "");
    EXPECT_EQ(noDisk.err, "pralk: " + run.paths[1] + ": no complete D88 disk header in the file\n");
    const RunResult noDisk1 = run.start({"--merge", "-d", "1"});
    EXPECT_EQ(noDisk1.err, "pralk: " + run.paths[0] + ": no disk 1; the image holds only disk 0\n");
    const RunResult absent = d88test::runProgram(PRALK_EXE, {"--merge", run.paths[0], run.dir.file("none.d88")},
                                                 run.work.path(), {"LC_ALL=C.UTF-8"});
    EXPECT_EQ(absent.status, 1);
    EXPECT_EQ(absent.err, "ファイルをオープンできません.\npralk: cannot open " + run.dir.file("none.d88") +
                              ": No such file or directory\n");
    // A file of another kind given as a dump by mistake holds no byte of any
    // file: refused, not taken in beside a good dump without a word.
    Bytes text(4000, 'a');
    for (std::size_t i = 79; i < text.size(); i += 80) {
        text[i] = '\n';
    }
    d88test::writeFile(run.dir.file("notes.txt"), text);
    for (const std::vector<std::string>& options :
         {std::vector<std::string>{"--merge"}, std::vector<std::string>{"--merge", "--salvage"}}) {
        std::vector<std::string> args = options;
        args.insert(args.end(), {run.paths[0], run.dir.file("notes.txt")});
        const RunResult other = d88test::runProgram(PRALK_EXE, args, run.work.path(), {"LC_ALL=C"});
        EXPECT_EQ(other.status, 1);
        EXPECT_EQ(other.err.rfind("pralk: " + run.dir.file("notes.txt") + ": not a D88 image (", 0), 0U) << other.err;
    }
    EXPECT_TRUE(d88test::listDir(run.work.path()).empty());
}

}  // namespace

namespace {

// A failing read of a later dump is no missing sector: the cut names that dump
// and does not write the file it was cutting, and the check gives no report.
TEST(Rescue, AFailingReadNamesTheDump) {
    const RescueRun run({dump({}), dump({})});
    const auto traced = [&](int when, bool check) {
        for (const std::string& name : d88test::listDir(run.work.path())) {
            std::filesystem::remove(run.work.file(name));
        }
        std::vector<std::string> args = {"-qq",
                                         "-o",
                                         "/dev/null",
                                         "-P",
                                         run.paths[1],
                                         "-e",
                                         "inject=read:error=EIO:when=" + std::to_string(when),
                                         PRALK_EXE,
                                         "--merge"};
        if (check) {
            args.emplace_back("--check");
        }
        args.insert(args.end(), run.paths.begin(), run.paths.end());
        return d88test::runProgram("/usr/bin/strace", args, run.work.path(),
                                   {"LC_ALL=C", "ASAN_OPTIONS=detect_leaks=0"});
    };
    const std::string said = "pralk: cannot read " + run.paths[1] + ": Input/output error";
    // The first reads of the dump find and select its disk; a later one serves
    // the cut.
    for (int when = 2; when <= 12; ++when) {
        const RunResult cut = traced(when, false);
        if (cut.err.find("is not written") == std::string::npos) {
            continue;
        }
        SCOPED_TRACE(when);
        EXPECT_EQ(cut.status, 1);
        ASSERT_EQ(cut.err.rfind(said + "; ", 0), 0U) << cut.err;
        const std::size_t at = said.size() + 2;
        const std::string name = cut.err.substr(at, cut.err.find(' ', at) - at);
        std::string whole = said;
        whole += "; " + name + " is not written\n";
        EXPECT_EQ(cut.err, whole);
        EXPECT_FALSE(std::filesystem::exists(run.work.file(name)));
        expectGood(run, allButOne(name));

        const RunResult check = traced(when, true);
        EXPECT_EQ(check.status, 1);
        EXPECT_EQ(check.out, "");
        EXPECT_EQ(check.err, said + "\n");
        return;
    }
    ADD_FAILURE() << "no injected read failed a cut";
}

}  // namespace

namespace {

// No dump is ever replaced by an output, the first or a later one.
TEST(Rescue, NoDumpIsReplaced) {
    for (const int which : {0, 1}) {
        SCOPED_TRACE(which);
        d88test::TempDir work;
        const Bytes dumps[] = {dump({missing(1, 1)}), dump({})};
        std::vector<std::string> args = {"--merge", work.file("first.d88"), work.file("second.d88")};
        args[1 + which] = work.file("PROG");
        d88test::writeFile(args[1], dumps[0]);
        d88test::writeFile(args[2], dumps[1]);
        const RunResult r = d88test::runProgram(PRALK_EXE, args, work.path(), {"LC_ALL=C"});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, which == 0 ? "pralk: not replacing PROG: it is the image being cut\n"
                                    : "pralk: not replacing PROG: it is one of the images being cut\n");
        EXPECT_EQ(d88test::readFile(work.file("PROG")), dumps[which]);
        EXPECT_EQ(d88test::readFile(work.file("DRIVER")), goodContent("DRIVER"));
    }
}

}  // namespace

namespace {

// A collection counts a file with sectors recorded with errors as unsure.
TEST(RecordFlags, ACollectionCountsUnsureFiles) {
    const RescueRun run({dump({damaged(2, 5, 0xB0, {1}), damaged(20, 1, 0xA0, {})}), dump({})});
    const RunResult r = run.start({"--check"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, run.paths[0] + ": disk 0: 12 complete, 0 short, 2 unsure, 0 absent\n" + run.paths[1] +
                         ": disk 0: 14 complete, 0 short, 0 unsure, 0 absent\n");
}

}  // namespace

namespace {

// Tracks 1, 2, 13 and 20 to 26 lost: no file's first sector is on the disk, but
// PROG's and PCMDAT's later ones are. `stray`: one stray track-table entry too.
Bytes lostTracks(bool stray) {
    Bytes image = dump({[](Disk& d) {
        for (const int t : {1, 2, 13, 20, 21, 22, 23, 24, 25, 26}) {
            d.tracks.erase(t);
        }
    }});
    if (stray) {
        d88test::putLe32(image, d88test::trackTableEntry(100), 0x7FFFFFF0);
    }
    return image;
}

// Only DRIVER's first sector, 100 of its bytes.
Bytes shortDriverOnly(bool stray) {
    Disk whole = good();
    Record first = recordOf(whole, 1, 1);
    first.data.resize(100);
    Disk d;
    d.tracks[1] = {first};
    Bytes image = d88test::buildDisk(d);
    if (stray) {
        d88test::putLe32(image, d88test::trackTableEntry(100), 0x7FFFFFF0);
    }
    return image;
}

Bytes goodDump(bool /*stray*/) { return dump({}); }

// A header no writer makes is refused as no D88 image only when the run could
// rescue nothing: alone, a plain cut needs some file's first sector whole,
// --salvage any byte of any file; a merge takes what the dumps give together.
// What is not refused gives what the same dumps give without the stray entry.
TEST(Rescue, ADamagedHeaderIsJudgedByWhatTheRunCanRescue) {
    const std::string refused = ": not a D88 image (its track table points outside the disk)\n";
    {
        // The disk of the cases below, without the stray entry: PROG and PCMDAT with holes.
        const RescueRun plain({lostTracks(false)});
        const RunResult salvaged = plain.start({"--salvage"});
        ASSERT_EQ(salvaged.status, 0);
        ASSERT_EQ(salvaged.out, "cutting ... PROG\ncutting ... PCMDAT\n");
        ASSERT_NE(
            salvaged.err.find("\npralk: PROG: holes, written as zeros: bytes 0-4095 (track 2 sectors 1-16: missing)\n"),
            std::string::npos)
            << salvaged.err;
    }
    using Maker = Bytes (*)(bool);
    struct Case {
        const char* what;
        std::vector<Maker> dumps;  // each with the stray entry
        std::vector<std::string> options;
        int refusedDump;  // the dump named as no D88 image; -1: none
    };
    const Case cases[] = {
        {"alone, a plain cut", {lostTracks}, {}, 0},
        {"alone, salvaged", {lostTracks}, {"--salvage"}, -1},
        {"the second dump of a merge with a good disk", {goodDump, lostTracks}, {"--merge"}, -1},
        {"the first dump of a merge with a good disk", {lostTracks, goodDump}, {"--merge"}, -1},
        {"a merge of two such dumps", {lostTracks, lostTracks}, {"--merge"}, 0},
        {"a merge of two such dumps, salvaged", {lostTracks, lostTracks}, {"--merge", "--salvage"}, -1},
        {"a short first sector alone, a plain cut", {shortDriverOnly}, {}, 0},
        {"a short first sector alone, salvaged", {shortDriverOnly}, {"--salvage"}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Bytes> hurt;
        std::vector<Bytes> sound;
        for (const Maker make : c.dumps) {
            hurt.push_back(make(true));
            sound.push_back(make(false));
        }
        const RescueRun run(hurt);
        const RunResult cut = run.start(c.options);
        std::vector<std::string> check = c.options;
        check.insert(check.begin(), "--check");
        const RunResult checked = run.start(check);
        if (c.refusedDump >= 0) {
            const std::string err = "pralk: " + run.paths[static_cast<std::size_t>(c.refusedDump)] + refused;
            EXPECT_EQ(cut.status, 1);
            EXPECT_EQ(cut.out, "");
            EXPECT_EQ(cut.err, err);
            EXPECT_TRUE(d88test::listDir(run.work.path()).empty());
            EXPECT_EQ(checked.status, 1);
            EXPECT_EQ(checked.out, "");
            EXPECT_EQ(checked.err, err);
            continue;
        }
        const RescueRun plain(sound);
        const RunResult plainCut = plain.start(c.options);
        EXPECT_EQ(cut.status, plainCut.status);
        EXPECT_EQ(cut.out, plainCut.out);
        EXPECT_NE(cut.out, "");
        EXPECT_EQ(cut.err, plainCut.err);
        const std::vector<std::string> written = d88test::listDir(run.work.path());
        EXPECT_EQ(written, d88test::listDir(plain.work.path()));
        for (const std::string& name : written) {
            EXPECT_EQ(run.output(name), plain.output(name)) << name;
        }
        EXPECT_EQ(checked.status, plain.start(check).status);
        EXPECT_EQ(checked.err, "");
    }
}

// A read that fails while the kind of a dump is judged, alone or with the other
// dumps of a merge, is said as the failing read it is, never as another kind of
// file. Track 0 holds 40,000 bytes, so that the judgement reads past the window
// the header's read fills; from the injected read on, every read fails.
TEST(Rescue, AReadThatFailsWhileTheKindIsJudgedIsNoOtherKind) {
    Disk far = good();
    Record huge = far.tracks[0].front();
    huge.data.assign(40000, 0x11);
    far.tracks[0] = {huge};
    Disk farHurt = far;
    for (const int t : {1, 2, 13, 20, 21, 22, 23, 24, 25, 26}) {
        farHurt.tracks.erase(t);
    }
    Bytes farHurtImage = d88test::buildDisk(farHurt);
    d88test::putLe32(farHurtImage, d88test::trackTableEntry(100), 0x7FFFFFF0);
    struct Case {
        const char* what;
        std::vector<Bytes> dumps;
        std::vector<std::string> options;
        std::size_t traced;  // the dump whose reads fail
    };
    const Case cases[] = {
        {"alone, salvaged", {farHurtImage}, {"--salvage"}, 0},
        {"a dump refused alone beside a good one", {farHurtImage, d88test::buildDisk(far)}, {"--merge"}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const RescueRun run(c.dumps);
        const std::string said = "pralk: cannot read " + run.paths[c.traced] + ": Input/output error\n";
        bool judged = false;
        for (int when = 1; when <= 12; ++when) {
            SCOPED_TRACE(when);
            std::vector<std::string> args = {"-qq",
                                             "-o",
                                             "/dev/null",
                                             "-P",
                                             run.paths[c.traced],
                                             "-e",
                                             "inject=read:error=EIO:when=" + std::to_string(when) + "+",
                                             PRALK_EXE};
            args.insert(args.end(), c.options.begin(), c.options.end());
            args.insert(args.end(), run.paths.begin(), run.paths.end());
            const RunResult r = d88test::runProgram("/usr/bin/strace", args, run.work.path(),
                                                    {"LC_ALL=C", "ASAN_OPTIONS=detect_leaks=0"});
            EXPECT_EQ(r.err.find("not a D88 image"), std::string::npos) << r.err;
            judged = judged || (r.status == 1 && r.out.empty() && r.err == said);
        }
        EXPECT_TRUE(judged) << "no injected read failed before the cut";
    }
}

// A dump refused alone is read again, by any byte, when a merge asks whether it
// holds some file itself. A read of it that fails there is said as the failing
// read it is, and neither the cut nor the check goes on to claim a file. The
// reads a lone run of the dump makes before refusing it are those of opening and
// judging it alone, so the merge's next read of it is the second look.
TEST(Rescue, AReadThatFailsWhileARefusedDumpIsLookedAtAgainStopsTheMerge) {
    Disk far = good();
    Record huge = far.tracks[0].front();
    huge.data.assign(40000, 0x11);
    far.tracks[0] = {huge};
    Disk farHurt = far;
    for (const int t : {1, 2, 13, 20, 21, 22, 23, 24, 25, 26}) {
        farHurt.tracks.erase(t);
    }
    Bytes farHurtImage = d88test::buildDisk(farHurt);
    d88test::putLe32(farHurtImage, d88test::trackTableEntry(100), 0x7FFFFFF0);
    const RescueRun run({farHurtImage, d88test::buildDisk(far)});
    const std::string refused = run.paths[0];
    const std::vector<std::string> env = {"LC_ALL=C", "ASAN_OPTIONS=detect_leaks=0"};

    ASSERT_NE(d88test::runProgram(PRALK_EXE, {refused}, run.work.path(), env).err.find("not a D88 image"),
              std::string::npos)
        << "the dump is refused alone";
    ASSERT_EQ(run.start({"--check", "--merge"}).status, 0) << "the dumps together give every file";
    const std::string log = run.dir.file("reads.log");
    ASSERT_EQ(d88test::runProgram("/usr/bin/strace",
                                  {"-qq", "-o", log, "-P", refused, "-e", "trace=read", PRALK_EXE, refused},
                                  run.work.path(), env)
                  .status,
              1);
    const Bytes trace = d88test::readFile(log);
    const auto aloneReads = static_cast<int>(std::count(trace.begin(), trace.end(), '\n'));
    ASSERT_GT(aloneReads, 0);

    for (const std::vector<std::string>& options :
         {std::vector<std::string>{"--merge"}, std::vector<std::string>{"--check", "--merge"}}) {
        SCOPED_TRACE(options.back() + (options.size() > 1 ? " " + options.front() : ""));
        std::vector<std::string> args = {"-qq",
                                         "-o",
                                         "/dev/null",
                                         "-P",
                                         refused,
                                         "-e",
                                         "inject=read:error=EIO:when=" + std::to_string(aloneReads + 1),
                                         PRALK_EXE};
        args.insert(args.end(), options.begin(), options.end());
        args.insert(args.end(), run.paths.begin(), run.paths.end());
        const RunResult r = d88test::runProgram("/usr/bin/strace", args, run.work.path(), env);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "pralk: cannot read " + refused + ": Input/output error\n");
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(d88test::listDir(run.work.path()), std::vector<std::string>{});
    }
}

}  // namespace
