// SPDX-License-Identifier: MIT
// Disks not laid out as the plan reads them, and blank ones: what the cut and the
// check say of them, the files they write and their status; and the note's words
// for many tracks of many kinds.
#include <gtest/gtest.h>
#include <algorithm>

#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "engine/plan/layout.h"
#include "engine/render/layout_words.h"
#include "tests/d88_writer.h"
#include "tests/plan_files.h"
#include "tests/reader_fixtures.h"
#include "tests/test_support.h"

namespace {

using d88test::Bytes;
using d88test::Disk;
using d88test::Record;
using d88test::RunResult;

using PlanFile = d88test::PlanFileAt;
const std::vector<PlanFile>& kFiles = d88test::kPlanFiles;

using SectorData = std::function<Bytes(int track, int r)>;

Bytes contentOf(const PlanFile& f, const SectorData& data) {
    Bytes out;
    int track = f.track;
    int r = f.r;
    while (out.size() < f.length) {
        const Bytes s = data(track, r);
        out.insert(out.end(), s.begin(), s.end());
        r = r == 16 ? 1 : r + 1;
        track += r == 1 ? 1 : 0;
    }
    out.resize(f.length);
    return out;
}

Bytes pattern(int track, int r) { return d88test::sectorPattern(1, track, r); }

Record record(int c, int h, int r, int n, Bytes data) { return d88test::sector(c, h, r, n, std::move(data)); }

// Tracks 0 to 79, each with `sectors` records of size code n numbered from 1 for
// its own cylinder and head.
Disk uniformDisk(int sectors, int n) {
    Disk d;
    for (int t = 0; t < 80; ++t) {
        for (int r = 1; r <= sectors; ++r) {
            d.tracks[t].push_back(record(t / 2, t % 2, r, n, d88test::sectorPattern(1, t, r, 128U << n)));
        }
    }
    return d;
}

Disk standard() { return d88test::standardDisk(80, 1); }

std::string completeLine(const PlanFile& f) {
    char line[64];
    std::snprintf(line, sizeof line, "%-6s %5zu  complete", f.name.c_str(), f.length);
    return line;
}

std::string stateLine(const PlanFile& f, const std::string& state) {
    const std::string complete = completeLine(f);
    return complete.substr(0, complete.size() - std::string("complete").size()) + state;
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// The map of a sound disk with every cell of every row marked `mark`.
// The map with `mark` after the letter of every cell of track `track` (-1: of
// every track); the layout's mark is explained in a legend line of its own.
std::string markAll(const std::string& map, char mark, const std::vector<int>& tracks = {}) {
    std::string out;
    bool rows = true;
    const std::vector<std::string> lines = linesOf(map);
    for (std::size_t k = 0; k < lines.size(); ++k) {
        std::string line = lines[k];
        rows = rows && !line.empty();
        if (k > 0 && rows &&
            (tracks.empty() || std::find(tracks.begin(), tracks.end(), std::stoi(line.substr(0, 5))) != tracks.end())) {
            line.resize(5 + 3 * 16, ' ');
            for (std::size_t cell = 0; cell < 16; ++cell) {
                line[5 + 3 * cell + 2] = mark;
            }
        }
        out += line + "\n";
    }
    return mark == '^' ? out + "X^ laid out otherwise\n" : out;
}

struct LayoutRun {
    d88test::TempDir dir;
    d88test::TempDir work;
    std::string imagePath = dir.file("disk.d88");

    explicit LayoutRun(const Disk& disk) { d88test::writeFile(imagePath, d88test::buildDisk(disk)); }
    RunResult start(const std::vector<std::string>& args) const {
        return d88test::runProgram(PRALK_EXE, args, work.path(), {"LC_ALL=C"});
    }
};

TEST(Layout, TheCutAndTheCheckSayWhenTheDiskIsNotWhatThePlanReads) {
    // The check's map of a sound disk, which the check's own tests spell out.
    std::string soundMap;
    {
        const LayoutRun sound(standard());
        const std::string out = sound.start({"--check", sound.imagePath}).out;
        soundMap = out.substr(out.find("\n\n") + 2);
    }
    const auto zeroDriver = [](int track, int r) { return track == 1 ? Bytes(256, 0) : pattern(track, r); };
    struct Case {
        const char* what;
        std::function<Disk()> disk;
        std::string note;                                       // after "pralk: IMAGE: "; empty: none
        SectorData files;                                       // what the files hold; nullptr: no file is cut
        std::map<std::string, std::string> states;              // report states other than complete
        std::function<std::string(const PlanFile&)> allStates;  // or one for every file
        char mark = ' ';                                        // of every cell of the map
        std::vector<int> markedTracks = {};                     // or of these tracks' cells only
    };
    const Case cases[] = {
        {"a standard 2D disk", standard, "", pattern, {}, nullptr},
        {"26 sectors of 256 bytes a track",
         [] { return uniformDisk(26, 1); },
         "tracks 1 to 5, 13 to 17 and 20 to 26 hold 26 sectors of 256 bytes, not the 16 sectors of 256 bytes the "
         "plan reads; the files may hold the wrong sectors",
         pattern,
         {},
         [](const PlanFile& f) {
             return "other layout: track " + std::to_string(f.track) + " holds 26 sectors of 256 bytes";
         },
         '^'},
        {"16 sectors of 512 bytes a track",
         [] { return uniformDisk(16, 2); },
         "tracks 1 to 5, 13 to 17 and 20 to 26 hold 16 sectors of 512 bytes, not the 16 sectors of 256 bytes the "
         "plan reads; with no sector of 256 bytes there, the files on them are absent or short",
         nullptr,
         {},
         [](const PlanFile& f) {
             return "absent: sector " + std::to_string(f.track / 2) + "/" + std::to_string(f.track % 2) + "/" +
                    std::to_string(f.r) + "/1 of track " + std::to_string(f.track) + " is missing";
         },
         '^'},
        {"a sector 17 on track 22",
         [] {
             Disk d = standard();
             d.tracks[22].push_back(record(11, 0, 17, 1, pattern(22, 17)));
             return d;
         },
         "track 22 holds 17 sectors of 256 bytes, not the 16 sectors of 256 bytes the plan reads; the files may "
         "hold the wrong sectors",
         pattern,
         {{"MUS01", "other layout: track 22 holds 17 sectors of 256 bytes"},
          {"MUS02", "other layout: track 22 holds 17 sectors of 256 bytes"},
          {"MUS03", "other layout: track 22 holds 17 sectors of 256 bytes"}},
         nullptr,
         '^',
         {22}},
        {"a sector 17 on the tracks just past DRIVER and MUS09, whose runs end on a track's last sector",
         [] {
             Disk d = standard();
             d.tracks[2].push_back(record(1, 0, 17, 1, pattern(2, 17)));
             d.tracks[26].push_back(record(13, 0, 17, 1, pattern(26, 17)));
             return d;
         },
         "tracks 2 and 26 hold 17 sectors of 256 bytes, not the 16 sectors of 256 bytes the plan reads; the files "
         "may hold the wrong sectors",
         pattern,
         {{"PROG", "other layout: track 2 holds 17 sectors of 256 bytes"},
          {"MUS10", "other layout: track 26 holds 17 sectors of 256 bytes"}},
         nullptr,
         '^',
         {2, 26}},
        {"a sector 5 of 512 bytes beside track 2's own: another layout, not a repeated ID",
         [] {
             Disk d = standard();
             d.tracks[2].push_back(record(1, 0, 5, 2, d88test::sectorPattern(9, 2, 5, 512)));
             return d;
         },
         "track 2 holds 17 sectors of mixed sizes, not the 16 sectors of 256 bytes the plan reads; the files may "
         "hold the wrong sectors",
         pattern,
         {{"PROG", "other layout: track 2 holds 17 sectors of mixed sizes"}},
         nullptr,
         '^',
         {2}},
        {"records of another cylinder on track 3, of any number and size",
         [] {
             Disk d = standard();
             for (int r = 1; r <= 20; ++r) {
                 d.tracks[3].push_back(record(40, 1, r, r % 4, d88test::sectorPattern(9, 3, r, 128U << (r % 4))));
             }
             // The cylinder of track 14, but the other head.
             d.tracks[14].insert(d.tracks[14].begin(), record(7, 1, 20, 2, d88test::sectorPattern(9, 14, 20, 512)));
             return d;
         },
         "",
         pattern,
         {},
         nullptr},
        {"a formatted blank disk",
         [] {
             Disk d = standard();
             for (auto& track : d.tracks) {
                 for (Record& rec : track.second) {
                     rec.data.assign(256, 0xE5);
                 }
             }
             return d;
         },
         "the disk looks blank: every byte of the sectors the plan reads is 0xE5, as a format leaves it; the files "
         "hold only that",
         [](int, int) { return Bytes(256, 0xE5); },
         {},
         // The cut writes the files as they are; the check does not call them complete.
         [](const PlanFile&) { return std::string("blank: every byte 0xE5, as a format leaves it"); }},
        {"a disk of data whose DRIVER is all zeros",
         [] {
             Disk d = standard();
             for (Record& rec : d.tracks[1]) {
                 rec.data.assign(256, 0);
             }
             return d;
         },
         "",
         zeroDriver,
         {},
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const LayoutRun run(c.disk());
        const std::string err = c.note.empty() ? "" : "pralk: " + run.imagePath + ": " + c.note + "\n";

        std::string report;
        bool complete = true;
        for (const PlanFile& f : kFiles) {
            const auto it = c.states.find(f.name);
            const std::string state = c.allStates ? c.allStates(f) : it != c.states.end() ? it->second : "";
            report += (state.empty() ? completeLine(f) : stateLine(f, state)) + "\n";
            complete = complete && state.empty();
        }
        const RunResult check = run.start({"--check", run.imagePath});
        EXPECT_EQ(check.err, err);
        EXPECT_EQ(check.out, report + "\n" + (c.mark == ' ' ? soundMap : markAll(soundMap, c.mark, c.markedTracks)));
        EXPECT_EQ(check.status, complete ? 0 : 1);
        EXPECT_TRUE(d88test::listDir(run.work.path()).empty());

        const RunResult cut = run.start({run.imagePath});
        // A file not cut is said, and so is a cut that writes none.
        std::string skipped;
        for (const PlanFile& f : kFiles) {
            skipped += c.files ? ""
                               : "pralk: " + f.name + ": not written: its first sector, track " +
                                     std::to_string(f.track) + " sector " + std::to_string(f.r) + ", is missing\n";
        }
        skipped += c.files ? "" : "pralk: " + run.imagePath + ": no file written\n";
        EXPECT_EQ(cut.err, err + skipped);
        EXPECT_EQ(cut.status, 0);
        if (!c.files) {
            EXPECT_EQ(cut.out, "");
            EXPECT_TRUE(d88test::listDir(run.work.path()).empty());
            continue;
        }
        std::string cutting;
        for (const PlanFile& f : kFiles) {
            cutting += "cutting ... " + f.name + "\n";
            EXPECT_EQ(d88test::readFile(run.work.file(f.name)), contentOf(f, c.files)) << f.name;
        }
        EXPECT_EQ(cut.out, cutting);
    }
}

// The note names the first few ranges of tracks of each kind and counts the rest,
// and tells a layout that only the numbers give away.
TEST(Layout, TheNoteNamesAFewTracksOfEachKindAndCountsTheRest) {
    Disk d = standard();
    // Seventeen sectors on every other track the plan reads: more ranges than named.
    for (const int t : {1, 3, 5, 13, 15, 17, 21, 23}) {
        d.tracks[t].push_back(record(t / 2, t % 2, 17, 1, pattern(t, 17)));
    }
    // Sixteen sectors of 256 bytes, but numbered from 0.
    for (Record& rec : d.tracks[2]) {
        rec.r = static_cast<std::uint8_t>(rec.r - 1);
    }
    // One sector of 1024 bytes among the sixteen.
    d.tracks[20].push_back(record(10, 0, 3, 3, Bytes(1024, 1)));
    // Two more kinds than the note names.
    d.tracks[24].push_back(record(12, 0, 18, 1, pattern(24, 18)));
    d.tracks[24].push_back(record(12, 0, 19, 1, pattern(24, 19)));
    d.tracks[25].front().n = 200;
    d88test::OpenImage open(d88test::buildDisk(d));
    ASSERT_TRUE(open.opened);
    ASSERT_TRUE(open.image.selectDisk(0));
    static pralk::LayoutVerdict verdict;
    ASSERT_TRUE(pralk::judgeLayout(open.image, verdict));
    EXPECT_EQ(verdict.kind, pralk::LayoutKind::Other);
    EXPECT_EQ(verdict.otherCount, 12);
    char note[1024];
    const std::size_t length = pralk::renderLayoutNote(verdict, note, sizeof note);
    const std::string expected =
        "tracks 1, 3, 5, 13 and 4 more hold 17 sectors of 256 bytes, "
        "track 2 holds 16 sectors of 256 bytes numbered 0 to 15, "
        "track 20 holds 17 sectors of mixed sizes, "
        "2 more tracks hold other layouts, not the 16 sectors of 256 bytes the plan reads; "
        "the files may hold the wrong sectors";
    EXPECT_EQ(std::string(note), expected);
    EXPECT_EQ(length, expected.size());
    // Cut short to the caller's room, with the whole length told.
    char small[20];
    EXPECT_EQ(pralk::renderLayoutNote(verdict, small, sizeof small), expected.size());
    EXPECT_EQ(std::string(small), expected.substr(0, sizeof small - 1));

    // A run is judged by every track it reaches, as the plan steps: PROG ends on track 5.
    const pralk::PlanFile& prog = pralk::kPlan.files[1];
    EXPECT_EQ(pralk::otherTrackOfRun(verdict, prog), 2);
    for (Record& rec : d.tracks[2]) {
        rec.r = static_cast<std::uint8_t>(rec.r + 1);
    }
    d88test::OpenImage again(d88test::buildDisk(d));
    ASSERT_TRUE(again.image.selectDisk(0));
    ASSERT_TRUE(pralk::judgeLayout(again.image, verdict));
    EXPECT_EQ(pralk::otherTrackOfRun(verdict, prog), 3);
    EXPECT_EQ(pralk::otherTrackOfRun(verdict, pralk::kPlan.files[13]), -1) << "MUS10 lies on track 26 alone";
    EXPECT_STREQ(pralk::layoutWords(verdict.kind), "laid out otherwise");
}

// Blank is one byte everywhere the plan reads: a difference in its last sector
// is data; a track the plan does not read does not count.
TEST(Layout, ABlankDiskIsOneByteInEverySectorThePlanReads) {
    const auto judged = [](const Disk& d, pralk::LayoutVerdict& verdict) {
        d88test::OpenImage open(d88test::buildDisk(d));
        EXPECT_TRUE(open.image.selectDisk(0));
        return pralk::judgeLayout(open.image, verdict);
    };
    Disk blank = standard();
    for (auto& track : blank.tracks) {
        for (Record& rec : track.second) {
            rec.data.assign(256, 0x40);
        }
    }
    blank.tracks[0].front().data[7] = 1;
    blank.tracks[40].front().data[0] = 2;
    static pralk::LayoutVerdict verdict;
    ASSERT_TRUE(judged(blank, verdict));
    EXPECT_EQ(verdict.kind, pralk::LayoutKind::Blank);
    EXPECT_EQ(verdict.fill, 0x40);
    EXPECT_STREQ(pralk::layoutWords(verdict.kind), "blank");

    // Sector 8 of track 26 is the last one MUS10 reads.
    for (Record& rec : blank.tracks[26]) {
        if (rec.r == 8) {
            rec.data[255] = 0x41;
        }
    }
    ASSERT_TRUE(judged(blank, verdict));
    EXPECT_EQ(verdict.kind, pralk::LayoutKind::Plan);
    EXPECT_EQ(pralk::layoutWords(verdict.kind), nullptr);

    // A disk with no sector the plan reads is not blank: there is nothing to say.
    ASSERT_TRUE(judged(Disk{}, verdict));
    EXPECT_EQ(verdict.kind, pralk::LayoutKind::Plan);
}

}  // namespace
