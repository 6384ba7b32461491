// SPDX-License-Identifier: MIT
// Merges at their edges: the skip line of three or more dumps, some lacking a
// file's first track and some ending before it; the line that asks whether the
// dumps are of one disk when most of the sectors that differ were recorded with
// errors.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/d88_writer.h"
#include "tests/dumps_run.h"
#include "tests/test_support.h"

namespace {

using d88test::Bytes;
using d88test::Disk;
using d88test::Record;
using d88test::RunResult;

constexpr std::size_t kTrackBytes = std::size_t{16} * (16 + 256);

Record& recordOf(Disk& disk, int track, int r) {
    auto& records = disk.tracks[track];
    return *std::find_if(records.begin(), records.end(), [&](const Record& rec) { return rec.r == r; });
}

// MUS02 begins at track 22 sector 5.
const std::string kMus02 = "pralk: MUS02: not written: its first sector, track 22 sector 5, ";

// The line of MUS02 in `err`, or "" when there is none.
std::string mus02Line(const std::string& err) {
    const std::size_t at = err.find(kMus02);
    if (at == std::string::npos) {
        return "";
    }
    return err.substr(at, err.find('\n', at) - at);
}

TEST(MergeEdge, TheSkipLineOfThreeOrMoreDumpsSaysWhichEndBeforeTheTrack) {
    const Disk whole = d88test::standardDisk(80, 1);
    Disk lackingDisk = whole;
    lackingDisk.tracks.erase(22);
    Disk holedDisk = whole;
    d88test::dropSector(holedDisk, 22, 5);
    const Bytes full = d88test::buildDisk(whole);
    const Bytes lacking = d88test::buildDisk(lackingDisk);
    const Bytes holed = d88test::buildDisk(holedDisk);
    // Ends inside track 21's last record: track 22 on lies past the file's end.
    const Bytes early(full.begin(),
                      full.begin() + static_cast<std::ptrdiff_t>(d88test::kHeaderBytes + 22 * kTrackBytes - 100));
    struct Case {
        const char* what;
        std::vector<Bytes> dumps;
        std::string why;  // after kMus02; @K stands for dump K's path
    };
    const Case cases[] = {
        {"one lacks it, two end before it",
         {lacking, early, early},
         "is missing: no dump has track 22 (@1 ends before it)"},
        {"the first ends before it", {early, lacking, early}, "is missing: no dump has track 22 (@0 ends before it)"},
        {"only the last ends before it",
         {lacking, lacking, early},
         "is missing: no dump has track 22 (@2 ends before it)"},
        {"four, two ending early",
         {lacking, lacking, early, early, lacking},
         "is missing: no dump has track 22 (@2 ends before it)"},
        {"every one of three ends before it", {early, early, early}, "is missing: every dump ends before track 22"},
        {"every one of three lacks it", {lacking, lacking, lacking}, "is missing: no dump has track 22"},
        {"one holds the track, not the sector",
         {lacking, early, holed},
         "is missing in every dump; --salvage recovers 1792 of its 2048 bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const d88test::DumpsRun run(c.dumps);
        std::string why = c.why;
        const std::size_t at = why.find('@');
        if (at != std::string::npos) {
            why.replace(at, 2, run.paths[static_cast<std::size_t>(why[at + 1] - '0')]);
        }
        const RunResult cut = run.start({"--merge"});
        EXPECT_EQ(cut.status, 0);
        EXPECT_EQ(mus02Line(cut.err), kMus02 + why) << cut.err;
        EXPECT_EQ(cut.out.find("cutting ... MUS02\n"), std::string::npos);
    }
}

TEST(MergeEdge, SectorsRecordedWithErrorsDoNotMakeDumpsOfOtherDisks) {
    // The second dump differs from the first in every sector; all but `clean`
    // of the plan's sectors (DRIVER's track 1, from sector 1 on) are recorded
    // with a data CRC error, and those clean ones hold the first dump's bytes
    // when `agree`.
    const auto other = [](int clean, bool agree) {
        Disk d = d88test::standardDisk(80, 2);
        for (auto& [t, records] : d.tracks) {
            for (Record& rec : records) {
                rec.status = 0xB0;
            }
        }
        for (int r = 1; r <= clean; ++r) {
            Record& rec = recordOf(d, 1, r);
            rec.status = 0;
            if (agree) {
                rec.data = d88test::sectorPattern(1, 1, r);
            }
        }
        return d88test::buildDisk(d);
    };
    // The first dump's sectors recorded with errors, the second's clean.
    Disk firstHurt = d88test::standardDisk(80, 1);
    for (auto& [t, records] : firstHurt.tracks) {
        for (Record& rec : records) {
            rec.status = t == 1 ? 0 : 0xA0;
        }
    }
    Disk firstHurtOther = d88test::standardDisk(80, 2);
    for (int r = 1; r <= 16; ++r) {
        recordOf(firstHurtOther, 1, r).data = d88test::sectorPattern(1, 1, r);
    }
    const Bytes good = d88test::buildDisk(d88test::standardDisk(80, 1));
    struct Case {
        const char* what;
        std::vector<Bytes> dumps;
        std::string question;  // "" for none; else "@K differ in D of the C"
    };
    const Case cases[] = {
        {"ten clean sectors agree", {good, other(10, true)}, ""},
        {"ten clean sectors differ", {good, other(10, false)}, "@1 differ in 10 of the 10"},
        {"eight clean sectors differ", {good, other(8, false)}, "@1 differ in 8 of the 8"},
        {"seven clean sectors differ: too few to judge", {good, other(7, false)}, ""},
        {"the first dump's errors, the track both read cleanly agreeing",
         {d88test::buildDisk(firstHurt), d88test::buildDisk(firstHurtOther)},
         ""},
        {"a third dump with errors beside one that agrees", {good, good, other(10, true)}, ""},
        {"the third differs cleanly where the second has errors",
         {good, other(0, false), other(12, false)},
         "@2 differ in 12 of the 12"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const d88test::DumpsRun run(c.dumps);
        std::string question;
        if (!c.question.empty()) {
            const std::string& later = run.paths[static_cast<std::size_t>(c.question[1] - '0')];
            question = "pralk: " + run.paths[0] + " and " + later + c.question.substr(2) +
                       " sectors both read cleanly: are they dumps of the same disk?\n";
        }
        const RunResult check = run.start({"--check", "--merge"});
        EXPECT_EQ(check.err, question);
        const RunResult cut = run.start({"--merge"});
        EXPECT_EQ(cut.err.substr(0, question.size()), question);
        EXPECT_EQ(cut.err.find("the same disk?"), question.empty() ? std::string::npos : question.size() - 15)
            << cut.err;
    }
}

}  // namespace
