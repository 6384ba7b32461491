// SPDX-License-Identifier: MIT
// pralk --check --json: each object parsed by a strict JSON parser and compared,
// field by field, with what the plain report, the map, the collection's line and
// a real cut's warnings say of the same images; and the JSON writer's strings,
// valid JSON whatever bytes they are given.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "d88/d88_image.h"
#include "engine/check/check.h"
#include "engine/render/check_json.h"
#include "engine/support/json_writer.h"
#include "tests/d88_writer.h"
#include "tests/dumps_run.h"
#include "tests/foreign_images.h"
#include "tests/json_oracle.h"
#include "tests/test_support.h"

namespace {

namespace fs = std::filesystem;
using d88test::Bytes;
using d88test::Disk;
using d88test::dropSector;
using d88test::Json;
using d88test::Record;
using d88test::RunResult;

// Runs PRALK_EXE on images that are built here and damaged on purpose, parses the JSON it prints
// and compares it with the program's plain text for the same input. The plain text is taken apart
// first: reportLines reads the file lines, mapCells the sector map, cutNotes the warnings of a cut
// and accountTracks the account of a repair. The compare functions then set the Json tree beside
// those pieces. collectKeys gathers the keys of many objects to check that the schema does not
// vary. The writer's tests call pralk::JsonWriter and writeCheckJson directly.
const char* const kNames[] = {"DRIVER", "PROG",  "PCMDAT", "MUS00", "MUS01", "MUS02", "MUS03",
                              "MUS04",  "MUS05", "MUS06",  "MUS07", "MUS08", "MUS09", "MUS10"};
// Must equal the number of entries in kNames, which loops index up to this bound. An index there
// is also the file's place in the JSON array and its letter in the map: 0 is DRIVER and 'A', 13 is
// MUS10 and 'N'.
constexpr int kFileCount = 14;

// A new Disk at each call, so the damage one case does stays in that case.
Disk standard() { return d88test::standardDisk(80, 1); }

// The record must exist, since the search result is dereferenced at once. Where an ID is repeated
// this is the first record of the two. The reference points into the track's own list, so it
// should not be kept across adding or removing a record of that track.
Record& recordOf(Disk& disk, int track, int r) {
    auto& records = disk.tracks[track];
    return *std::find_if(records.begin(), records.end(), [&](const Record& rec) { return rec.r == r; });
}

// getline drops the newlines, and a newline at the very end adds no empty line. "a\nb" and
// "a\nb\n" therefore give the same two lines, which is why parseLines looks at the last character
// itself.
std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// Every line of `out` parsed on its own: one object a line, each line ended.
std::vector<Json> parseLines(const std::string& out) {
    std::vector<Json> objects;
    EXPECT_TRUE(out.empty() || out.back() == '\n') << "the last line has no end";
    for (const std::string& line : splitLines(out)) {
        Json value;
        std::string error;
        // A bad line does not end the loop: a null value is added for it, so the list keeps one
        // entry for each line. The message shows the first 200 characters, as an object can be
        // very long.
        EXPECT_TRUE(d88test::parseJson(line, value, error)) << error << "\n" << line.substr(0, 200);
        EXPECT_EQ(value.type, Json::Type::Object);
        EXPECT_EQ(value["schema"].asInt(), 1);
        objects.push_back(value);
    }
    return objects;
}

// With no object it returns a null Json. Lookups by name in it give null again, so a caller goes
// on to failed expectations and not to a crash.
Json parseOne(const std::string& out) {
    const std::vector<Json> objects = parseLines(out);
    EXPECT_EQ(objects.size(), 1U);
    return objects.empty() ? Json{} : objects[0];
}

// ---- What the plain report says --------------------------------------------

struct ReportLine {
    // Stays -1 in a default ReportLine, a length that no file has.
    int length = -1;
    std::string word;  // the state word, as the line begins
    std::string rest;  // after "word: "
};

// Picks the file lines out of the whole plain output by their first word, so the map, its legend
// and other text around them may stand in any place. A name met twice keeps its later line.
std::map<std::string, ReportLine> reportLines(const std::string& out) {
    std::map<std::string, ReportLine> lines;
    for (const std::string& line : splitLines(out)) {
        std::istringstream in(line);
        std::string name;
        int length = -1;
        in >> name >> length;
        // The length test also guards substr(14) below, which throws when the line is shorter than
        // that.
        if (std::find(std::begin(kNames), std::end(kNames), name) == std::end(kNames) || line.size() < 14) {
            continue;
        }
        ReportLine r;
        r.length = length;
        // The name takes 6 columns, a blank 1, the length 5 and two blanks follow: the state word
        // begins at column 14.
        std::string text = line.substr(14);  // "%-6s %5d  "
        // Without a colon find gives npos, substr(0, npos) takes the whole text as the word, and
        // `rest` is left empty.
        const std::size_t colon = text.find(':');
        r.word = text.substr(0, colon);
        r.rest = colon == std::string::npos ? "" : text.substr(colon + 2);
        // In a merge the line may read "complete from several dumps: 0, 1". The suffix is cut off
        // so that the word is "complete", as in the JSON, and `rest` is "0, 1".
        const std::string several = " from several dumps";
        if (r.word.size() > several.size() &&
            r.word.compare(r.word.size() - several.size(), several.size(), several) == 0) {
            r.word.resize(r.word.size() - several.size());
        }
        lines[name] = r;
    }
    return lines;
}

// "sector c/h/r/n of track t is missing" or "... holds only b of its s bytes".
std::string stopWords(const Json& stop) {
    // Built from the object's numbers in the report's wording. A stop with c 1, h 0, r 2, n 1 on
    // track 2 gives "sector 1/0/2/1 of track 2 is missing". Any state other than "short" is worded
    // as missing.
    std::string text = "sector " + std::to_string(stop["c"].asInt()) + "/" + std::to_string(stop["h"].asInt()) + "/" +
                       std::to_string(stop["r"].asInt()) + "/" + std::to_string(stop["n"].asInt()) + " of track " +
                       std::to_string(stop["track"].asInt()) + " ";
    if (stop["state"].string == "short") {
        return text + "holds only " + std::to_string(stop["bytes"].asInt()) + " of its 256 bytes";
    }
    return text + "is missing";
}

// Counts the ranges of one kind: with `zeros` true the holes, with false the ranges whose bytes
// were read but are not sure.
std::int64_t count(const Json& ranges, bool zeros) {
    return std::count_if(ranges.items.begin(), ranges.items.end(),
                         [&](const Json& r) { return r["zeros"].boolean == zeros; });
}

// The file's object against its report line: the same word and length, and the
// numbers the line gives for its state.
void compareFile(const Json& file, const ReportLine& line) {
    // The state decides which numbers the report line carries, so after the checks shared by all
    // states each branch rebuilds that part of the line from the JSON. A failure names the file
    // through this trace.
    SCOPED_TRACE(file["name"].string);
    EXPECT_EQ(file["state"].string, line.word);
    EXPECT_EQ(file["length"].asInt(), line.length);
    EXPECT_EQ(file["complete"].boolean, line.word == "complete");
    const std::string& state = line.word;
    if (state == "complete") {
        EXPECT_TRUE(file["stop"].isNull());
        EXPECT_EQ(file["bytes"].asInt(), line.length);
    } else if (state == "short") {
        // Both the count of bytes and the sector at which the file stops are in the line, so the
        // whole of `rest` can be compared.
        EXPECT_EQ(line.rest, std::to_string(file["bytes"].asInt()) + " of " + std::to_string(line.length) + " bytes; " +
                                 stopWords(file["stop"]));
    } else if (state == "absent") {
        EXPECT_EQ(line.rest, stopWords(file["stop"]));
        EXPECT_EQ(file["bytes"].asInt(), 0);
        // An absent file is one range of zeros over its whole length. The size is asserted first
        // because an index past the end of `items` throws.
        ASSERT_EQ(file["ranges"].size(), 1U);
        EXPECT_EQ(file["ranges"][0]["first"].asInt(), 0);
        EXPECT_EQ(file["ranges"][0]["last"].asInt(), line.length - 1);
        EXPECT_TRUE(file["ranges"][0]["zeros"].boolean);
    } else if (state == "holes") {
        // The line counts sectors and the JSON lists ranges, so this holds as long as each missing
        // or short sector is a range of its own. Neighbouring holes must not be joined in the
        // JSON; rangeList does that for the cut's wording.
        const std::int64_t holes = count(file["ranges"], true);
        EXPECT_EQ(line.rest, std::to_string(file["bytes"].asInt()) + " of " + std::to_string(line.length) +
                                 " bytes held, " + std::to_string(holes) + " sector" + (holes == 1 ? "" : "s") +
                                 " missing or short; first " + stopWords(file["stop"]));
    } else if (state == "other layout") {
        // Only the part before " holds" is compared, "track 22" for instance. If the words are not
        // there, substr takes the whole rest and the comparison fails.
        EXPECT_EQ(line.rest.substr(0, line.rest.find(" holds")),
                  "track " + std::to_string(file["other_track"].asInt()));
    } else if (state == "unsure" || state == "voted" || state == "contested") {
        // Their sectors are counted in the line; each is a range of the file.
        std::map<std::string, int> bySector;
        for (const Json& s : file["sectors"].items) {
            ++bySector[s["state"].string];
        }
        // An unsure file leaves `counted` empty, so its number is not checked against the line,
        // while voted and contested files have theirs compared.
        const std::string counted = state == "voted" ? "voted" : state == "contested" ? "contested" : "";
        if (!counted.empty()) {
            // The line begins with the count, so the text before the first blank is the number.
            EXPECT_EQ(line.rest.substr(0, line.rest.find(' ')), std::to_string(bySector[counted]));
        }
        // All three states mean that some bytes were taken with doubt, so at least one range must
        // be there that is not zeros.
        EXPECT_GT(count(file["ranges"], false), 0);
    }
}

// ---- What the map says -------------------------------------------------------

// The mark the map puts after a cell's letter for each sector state word.
char markOf(const std::string& state) {
    // The words are those of a sector's "state" in the JSON. A word that is not in the table gives
    // 'X', which is none of the marks here, so an unknown state shows up as a mismatch. The mark
    // '^' is missing on purpose: it belongs to the track, and compareSectors puts it in.
    const std::map<std::string, char> marks = {
        {"present", ' '},       {"missing", '!'}, {"short", '~'},     {"recorded with an error", '*'},
        {"repeated ID", '='},   {"voted", '%'},   {"contested", '#'}, {"deleted-data mark", '-'},
        {"no clean copy", '?'},
    };
    const auto it = marks.find(state);
    return it == marks.end() ? 'X' : it->second;
}

// What one cell of the map holds. The letter is the file's, or '.' for a sector that belongs to no
// file.
struct Cell {
    char letter;
    char dump;  // 0 without a merge
    char mark;
};

// The map's cells by (track, sector), read from the check's plain output.
std::map<std::pair<int, int>, Cell> mapCells(const std::string& out, bool merged) {
    std::map<std::pair<int, int>, Cell> cells;
    // A cell is a blank, the file's letter and the mark; a merge puts the dump between letter and
    // mark.
    const std::size_t width = merged ? 4 : 3;
    for (const std::string& line : splitLines(out)) {
        // Rows begin with a blank, as the track number is set to the right in five columns. Any
        // other line of seven or more characters that begins with a blank would be taken for a row
        // as well, and std::stoi throws if no number stands there.
        if (line.size() < 7 || line[0] != ' ' || line.compare(0, 5, "track") == 0) {
            continue;
        }
        const int track = std::stoi(line.substr(0, 5));
        for (int i = 0; i < 16; ++i) {
            // Cells follow the five columns of the track number. At width 3 sector 1 is at columns
            // 5 to 7 and sector 16 at 50 to 52; at width 4 sector 16 is at 65 to 68. A row may end
            // early, so a missing tail is filled with blanks, which read as the mark of a present
            // sector.
            std::string cell = line.size() > 5 + i * width ? line.substr(5 + i * width, width) : "";
            cell.resize(width, ' ');
            // Sectors are numbered from 1, the loop from 0. The mark is the last character at
            // either width.
            cells[{track, i + 1}] = Cell{cell[1], merged ? cell[2] : '\0', cell[width - 1]};
        }
    }
    return cells;
}

// The map has one character for a dump: 0 to 9, then letters, so 10 is 'A' and 12 is 'C'.
char dumpMark(std::int64_t k) { return k < 10 ? static_cast<char>('0' + k) : static_cast<char>('A' + k - 10); }

// Walks the sectors of every file in the JSON and looks up each one's cell in the map. Counting
// the listed sectors and the cells with a letter makes the check work the other way too: a sector
// the map shows and the JSON leaves out makes the two counts differ.
void compareSectors(const Json& files, const Json& otherTracks, const std::string& plain, bool merged) {
    const auto cells = mapCells(plain, merged);
    std::set<std::int64_t> laidOtherwise;
    for (const Json& t : otherTracks.items) {
        laidOtherwise.insert(t.asInt());
    }
    std::size_t lettered = 0;
    for (const auto& [at, cell] : cells) {
        lettered += cell.letter != '.' ? 1 : 0;
    }
    std::size_t listed = 0;
    for (std::size_t i = 0; i < files.size(); ++i) {
        for (const Json& s : files[i]["sectors"].items) {
            ++listed;
            const int track = static_cast<int>(s["track"].asInt());
            const int r = static_cast<int>(s["r"].asInt());
            SCOPED_TRACE("track " + std::to_string(track) + " sector " + std::to_string(r));
            // Asserted because cells.at below throws for a key that is not there.
            ASSERT_EQ(cells.count({track, r}), 1U);
            const Cell& cell = cells.at({track, r});
            // The file's place in the array gives its letter, so a sector listed under the wrong
            // file fails here.
            EXPECT_EQ(cell.letter, static_cast<char>('A' + i));
            // A track laid out otherwise marks its present and missing sectors so.
            const std::string& state = s["state"].string;
            const bool plainState = state == "present" || state == "missing";
            // On such a track '^' replaces the mark of present and missing sectors. A short one,
            // or one recorded with an error, keeps its own mark.
            EXPECT_EQ(cell.mark, laidOtherwise.count(track) != 0 && plainState ? '^' : markOf(state)) << state;
            // Tracks alternate between the two sides: track 22 is cylinder 11 head 0, track 23 is
            // cylinder 11 head 1.
            EXPECT_EQ(s["c"].asInt(), track / 2);
            EXPECT_EQ(s["h"].asInt(), track % 2);
            EXPECT_EQ(s["n"].asInt(), 1);
            // A record's flags, as the map marks them; none only for a sector with no record.
            const Json& flags = s["flags"];
            // One way only: null flags need the state "missing", but a missing sector can have
            // flags, when its record is there without any data.
            EXPECT_TRUE(!flags.isNull() || s["state"].string == "missing");
            if (!merged && !flags.isNull()) {
                // Every flag is there, plain or not.
                const auto flag = [&](const char* name, std::int64_t /*plain*/) {
                    // Needed because asInt gives -1 for an absent key, which a comparison such as
                    // `== 0x10` would quietly take for false. The second parameter is not used; at
                    // each call it shows the flag's ordinary value.
                    EXPECT_TRUE(flags.has(name)) << name;
                    return flags[name].asInt();
                };
                // A sector with missing or short data is marked for that, whatever its flags say,
                // so the three marks that come from flags are expected on whole sectors only.
                const bool whole = s["state"].string != "missing" && s["state"].string != "short";
                // The upper half of the status byte decides: 0xA0 and 0xB0 give '*', 0x00 does
                // not. The comparison holds both ways, so a '*' without such a status fails as
                // well.
                EXPECT_EQ(cell.mark == '*', whole && (flag("status", 0) & 0xF0) >= 0xA0);
                EXPECT_EQ(cell.mark == '=', whole && flags["repeated"].boolean);
                EXPECT_EQ(cell.mark == '-', whole && flag("deleted", 0) == 0x10);
                // A whole sector is one whose record gives exactly 256 bytes; 255 makes it short.
                EXPECT_EQ(flag("data_length", 256) == 256, whole);
                // Called just for its check that the key is there.
                flag("density", 0);
                EXPECT_EQ(flags["repeated"].type, Json::Type::Bool);
                EXPECT_EQ(flags.size(), 5U);
            }
            // The keys must be there even when the value is null, which isNull alone could not
            // tell from an absent key.
            EXPECT_TRUE(s.has("dump") && s.has("copies"));
            if (!merged) {
                // A lone image: the one dump holds each sector that is there.
                EXPECT_EQ(s["dump"].isNull(), s["state"].string == "missing");
                EXPECT_EQ(s["copies"].asInt(), s["state"].string == "missing" ? 0 : 1);
            } else {
                // In a merge the dump's mark is shown where one dump gave the bytes. A voted
                // sector is put together from several, so it has '+' and a null dump, and a sector
                // with no source has '.'.
                const char expected = !s["dump"].isNull()            ? dumpMark(s["dump"].asInt())
                                      : s["state"].string == "voted" ? '+'
                                                                     : '.';
                EXPECT_EQ(cell.dump, expected);
            }
        }
    }
    EXPECT_EQ(listed, lettered) << "every sector of the map's files, and no other";
}

// ---- What a real cut says ------------------------------------------------------

// The cut's line "pralk: NAME: <what>: <list>" for each file, by name.
std::map<std::string, std::string> cutNotes(const std::string& err, const std::string& what) {
    // Collects one kind of warning, chosen by `what`. The colon right after the name ends it, so a
    // line fits one file at most, and files without such a warning have no entry.
    std::map<std::string, std::string> notes;
    for (const std::string& line : splitLines(err)) {
        for (const char* name : kNames) {
            const std::string head = std::string("pralk: ") + name + ": " + what + ": ";
            if (line.compare(0, head.size(), head) == 0) {
                notes[name] = line.substr(head.size());
            }
        }
    }
    return notes;
}

// The ranges as the cut's lines name them: consecutive bytes with one cause one
// range, and past the fifth only how many more.
std::string rangeList(const Json& ranges, bool zeros) {
    // A run of ranges under construction: its bytes, the sector it starts in, the sector it ends
    // in and the cause they share.
    struct Joined {
        std::int64_t first, last, fromTrack, fromR, toTrack, toR;
        std::string cause;
    };
    std::vector<Joined> joined;
    for (const Json& r : ranges.items) {
        if (r["zeros"].boolean != zeros) {
            continue;
        }
        const Joined one{r["first"].asInt(), r["last"].asInt(), r["track"].asInt(), r["r"].asInt(),
                         r["track"].asInt(), r["r"].asInt(),    r["cause"].string};
        // Two neighbours join when the bytes run on and the cause is the same: 256-511 and
        // 512-767, both missing, become 256-767. A range of the other kind in between leaves a gap
        // in the bytes, so the ranges on its two sides stay apart.
        if (!joined.empty() && joined.back().last + 1 == one.first && joined.back().cause == one.cause) {
            joined.back().last = one.last;
            joined.back().toTrack = one.toTrack;
            joined.back().toR = one.toR;
        } else {
            joined.push_back(one);
        }
    }
    std::string list;
    // The cut names five ranges at most and gives the number of the others in words.
    for (std::size_t i = 0; i < joined.size() && i < 5; ++i) {
        const Joined& j = joined[i];
        list += (list.empty() ? "" : ", ") + std::string("bytes ") + std::to_string(j.first) + "-" +
                std::to_string(j.last) + " (track " + std::to_string(j.fromTrack) + " ";
        // Three wordings: one sector, several sectors of one track, or a stretch from a sector of
        // one track to a sector of another.
        if (j.fromTrack == j.toTrack && j.fromR == j.toR) {
            list += "sector " + std::to_string(j.fromR);
        } else if (j.fromTrack == j.toTrack) {
            list += "sectors " + std::to_string(j.fromR) + "-" + std::to_string(j.toR);
        } else {
            list += "sector " + std::to_string(j.fromR) + " to track " + std::to_string(j.toTrack) + " sector " +
                    std::to_string(j.toR);
        }
        list += ": " + j.cause + ")";
    }
    // With seven joined ranges this gives ", and 2 more ranges" and the hint at --check. The count
    // is of joined ranges, not of sectors.
    if (joined.size() > 5) {
        const std::size_t more = joined.size() - 5;
        list +=
            ", and " + std::to_string(more) + " more range" + (more == 1 ? "" : "s") + " (--check maps every sector)";
    }
    return list;
}

// The ranges against the cut's warnings: the unsure bytes and, with salvage, the
// holes name the same bytes with the same words; without it the zeros begin
// where the cut's "only K of its L bytes" says.
void compareWithCut(const Json& object, const RunResult& cut, bool salvage) {
    // Both maps are read once from the cut's stderr and then looked up for each file.
    const auto unsure = cutNotes(cut.err, "unsure");
    const auto holes = cutNotes(cut.err, "holes, written as zeros");
    for (const Json& file : object["files"].items) {
        const std::string& name = file["name"].string;
        SCOPED_TRACE(name);
        if (file["state"].string == "absent") {
            // An absent file is not cut at all, so no line announces it, and there are no ranges
            // to compare. The newline in the pattern ends the name.
            EXPECT_EQ(cut.out.find("cutting ... " + name + "\n"), std::string::npos);
            continue;
        }
        EXPECT_NE(cut.out.find("cutting ... " + name + "\n"), std::string::npos);
        const std::string unsureList = rangeList(file["ranges"], false);
        // Checked for every file that is cut: one without a warning must have an empty list, so a
        // range the cut does not mention fails as well.
        EXPECT_EQ(unsure.count(name) != 0 ? unsure.at(name) : "", unsureList);
        if (salvage) {
            EXPECT_EQ(holes.count(name) != 0 ? holes.at(name) : "", rangeList(file["ranges"], true));
        } else if (file["state"].string == "short") {
            // Without --salvage the cut writes the bytes up to the first hole, and both numbers of
            // its warning are in the object.
            EXPECT_NE(cut.err.find("pralk: " + name + ": only " + std::to_string(file["bytes"].asInt()) + " of its " +
                                   std::to_string(file["length"].asInt()) + " bytes could be read\n"),
                      std::string::npos);
            const Json& ranges = file["ranges"];
            ASSERT_GT(ranges.size(), 0U);
            // What cannot be written runs to the end of the file, so the last range has to end at
            // length - 1.
            EXPECT_EQ(ranges[ranges.size() - 1]["last"].asInt(), file["length"].asInt() - 1);
        }
    }
}

// ---- Runs ----------------------------------------------------------------------

struct JsonRun : d88test::DumpsRun {
    // `name` is the stem of the dumps' file names. With the default they are disk0.d88, disk1.d88
    // and so on, the names the repair's table expects.
    explicit JsonRun(const std::vector<Bytes>& images, const std::string& name = "disk") : DumpsRun(images, name) {}
};

// The object against the plain check of the same images with the same options,
// and against a real cut.
void compareWithPlain(const std::vector<Bytes>& images, const std::vector<std::string>& options) {
    const JsonRun run(images);
    // One list of arguments serves both checks: --check goes in front of the options, and --json
    // is added at the end for the second run. Nothing else differs between the two, so a
    // difference in status or stderr comes from --json.
    std::vector<std::string> check = options;
    check.insert(check.begin(), "--check");
    const RunResult plain = run.start(check);
    check.emplace_back("--json");
    const RunResult json = run.start(check);
    EXPECT_EQ(json.status, plain.status);
    EXPECT_EQ(json.err, plain.err) << "stderr says the same";
    const Json object = parseOne(json.out);

    EXPECT_EQ(object["path"].string, run.paths[0]);
    EXPECT_TRUE(object["checked"].boolean);
    EXPECT_TRUE(object["problem"].isNull());
    EXPECT_EQ(object["complete"].boolean, plain.status == 0);
    const bool salvage = std::find(options.begin(), options.end(), "--salvage") != options.end();
    EXPECT_EQ(object["salvage"].boolean, salvage);
    // The layout's line on stderr is the object's note.
    const std::string note = object["layout_note"].isNull() ? "" : object["layout_note"].string;
    // In these cases stderr holds the layout note or nothing at all, so comparing the whole text
    // also catches a stray message.
    EXPECT_EQ(plain.err, note.empty() ? "" : "pralk: " + run.paths[0] + ": " + note + "\n");
    EXPECT_EQ(object["layout_otherwise"].boolean, plain.out.find("other layout") != std::string::npos);
    EXPECT_EQ(object["blank"].boolean, plain.err.find("the disk looks blank") != std::string::npos);
    // The fill is told exactly when the disk looks blank.
    EXPECT_EQ(object["fill"].isNull(), !object["blank"].boolean);

    const bool merged = images.size() > 1;
    const Json& dumps = object["dumps"];
    // Asserted before the loop, as dumps[k] throws past the end.
    ASSERT_EQ(dumps.size(), images.size());
    for (std::size_t k = 0; k < images.size(); ++k) {
        EXPECT_EQ(dumps[k]["path"].string, run.paths[k]);
        if (merged) {
            // A legend line is the dump's mark, a blank and its path, "1 " and then the path of
            // the second dump.
            EXPECT_NE(
                plain.out.find(std::string(1, dumpMark(static_cast<std::int64_t>(k))) + " " + run.paths[k] + "\n"),
                std::string::npos)
                << "the map's legend lists the dump";
        }
    }

    const Json& files = object["files"];
    ASSERT_EQ(files.size(), static_cast<std::size_t>(kFileCount));
    const auto lines = reportLines(plain.out);
    // The map's keys all come from kNames, so fourteen entries mean that every name is there and
    // lines.at below cannot throw.
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(kFileCount));
    for (int i = 0; i < kFileCount; ++i) {
        EXPECT_EQ(files[i]["name"].string, kNames[i]);
        compareFile(files[i], lines.at(kNames[i]));
        // A complete file has text after its word when it was put together from several dumps, and
        // that text is the list of them.
        if (merged && files[i]["state"].string == "complete" && !lines.at(kNames[i]).rest.empty()) {
            // "complete from several dumps: 0, 1"
            std::string listed;
            for (const Json& k : files[i]["dumps"].items) {
                listed += (listed.empty() ? "" : ", ") + std::string(1, dumpMark(k.asInt()));
            }
            EXPECT_EQ(lines.at(kNames[i]).rest, listed);
        }
    }
    // The sectors are checked against the map of the same plain run whose file lines were read
    // above.
    compareSectors(files, object["other_tracks"], plain.out, merged);

    // The cut takes the caller's options without --check, so the files are really written and its
    // warnings can be compared.
    std::vector<std::string> cutOptions;
    for (const std::string& o : options) {
        cutOptions.push_back(o);
    }
    compareWithCut(object, run.start(cutOptions), salvage);
}

// One kind of damage. `disk` is a function, so an image is built when its case runs and starts
// from a sound disk.
struct Case {
    const char* what;
    std::function<Disk()> disk;
    std::vector<std::string> options;
};

// One image in each of the states a file and a sector can have alone.
TEST(PralkJson, AgreesWithTheReportTheMapAndTheCut) {
    // Most cases damage one spot, so that a file is in a single state. DRIVER begins at track 1,
    // PROG at track 2, PCMDAT at track 13 and MUS00 at track 20, each at sector 1; dropping track
    // 1 sector 1 therefore takes away DRIVER's start, and dropping track 2 sector 2 leaves a gap
    // inside PROG.
    const Case cases[] = {
        {"a complete image", [] { return standard(); }, {}},
        {"a missing first sector",
         [] {
             Disk d = standard();
             dropSector(d, 1, 1);
             return d;
         },
         {}},
        {"a sector missing inside a run",
         [] {
             Disk d = standard();
             dropSector(d, 2, 2);
             return d;
         },
         {}},
        {"a short run across a track boundary",
         [] {
             Disk d = standard();
             // Track 3 sector 1 is PROG's seventeenth sector, at byte 16 * 256 = 4096, so the
             // short sector is the first one after the change of track.
             recordOf(d, 3, 1).data.resize(128);
             return d;
         },
         {}},
        {"a first sector too short to count, recorded with an error",
         [] {
             Disk d = standard();
             // One byte less than a sector. Together with the error status it shows which of the
             // two decides the mark: the sector counts as short, and '*' is not expected.
             recordOf(d, 22, 13).data.resize(255);
             recordOf(d, 22, 13).status = 0xB0;
             return d;
         },
         {}},
        {"an absent track",
         [] {
             Disk d = standard();
             // The whole track goes, which is another path than a track from which one record is
             // missing. MUS00 begins there.
             d.tracks.erase(20);
             return d;
         },
         {}},
        {"sectors recorded with errors, a repeated ID and a deleted one",
         [] {
             Disk d = standard();
             // Four sectors, each whole but flagged in another way: two error statuses, a
             // deleted-data mark and an ID that occurs twice.
             recordOf(d, 1, 3).status = 0xB0;
             recordOf(d, 2, 7).status = 0xA0;
             recordOf(d, 13, 2).deleted = 0x10;
             auto& records = d.tracks[21];
             // Copied before the push_back, which may move the records a reference would point to.
             // Other bytes in the twin make the two records differ, so taking the wrong one would
             // change the data.
             Record twin = recordOf(d, 21, 10);
             twin.data.assign(twin.data.size(), 0xEE);
             records.push_back(twin);
             return d;
         },
         {}},
        {"holes with --salvage",
         [] {
             Disk d = standard();
             // Three kinds of hole in one image: a missing sector, one that holds 100 of its
             // bytes, and a whole track. With --salvage the files go on behind them, so the ranges
             // have gaps to name.
             dropSector(d, 2, 2);
             recordOf(d, 14, 5).data.resize(100);
             d.tracks.erase(24);
             return d;
         },
         {"--salvage"}},
        {"tracks laid out otherwise",
         [] {
             Disk d = standard();
             // Ten more records with IDs 17 to 26 go on track 22 beside the sixteen it has.
             // Cylinder 11 head 0 is right for that track, so it is the sector numbers that do not
             // belong to the layout.
             for (int r = 17; r <= 26; ++r) {
                 Record rec;
                 rec.c = 11;
                 rec.h = 0;
                 rec.r = static_cast<std::uint8_t>(r);
                 rec.data = d88test::sectorPattern(1, 22, r);
                 d.tracks[22].push_back(rec);
             }
             return d;
         },
         {}},
        {"a blank disk",
         [] {
             Disk d = standard();
             // Every record keeps its ID and its size, and just the bytes become one value. No
             // sector is missing, so the verdict has to come from the content.
             for (auto& [track, records] : d.tracks) {
                 for (Record& rec : records) {
                     rec.data.assign(rec.data.size(), 0xE5);
                 }
             }
             return d;
         },
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // One image in the list, so compareWithPlain reads the map without its dump column.
        compareWithPlain({d88test::buildDisk(c.disk())}, c.options);
    }
}

// Three dumps of one disk: each file in another of the merge's states.
TEST(PralkJson, AMergeNamesItsDumps) {
    // Each dump starts sound and is damaged below in sectors the others hold differently, so every
    // file meets another rule of the merge. All the damage must be done before buildDisk turns the
    // three into bytes.
    Disk first = standard();
    Disk second = standard();
    Disk third = standard();
    dropSector(first, 2, 2);  // PROG: complete from dumps 0 and 1
    // PROG's track 2 sector 5: recorded with an error at single density in dump 0,
    // clean in dump 1, whose record's flags go with the bytes taken.
    recordOf(first, 2, 5).status = 0xB0;
    recordOf(first, 2, 5).density = 0x40;
    // PCMDAT: two clean copies that differ.
    recordOf(second, 13, 1).data[0] ^= 0xFF;
    // MUS00: three damaged copies, each wrong in another byte, settled by a vote.
    recordOf(first, 20, 1).status = 0xB0;
    // The wrong bytes are 1, 2 and 3 of the sector in dumps 0, 1 and 2. For each of them two dumps
    // still agree, so a vote byte by byte has a majority everywhere.
    recordOf(first, 20, 1).data[1] ^= 0x5A;
    recordOf(second, 20, 1).status = 0xB0;
    recordOf(second, 20, 1).data[2] ^= 0x5A;
    recordOf(third, 20, 1).status = 0xB0;
    recordOf(third, 20, 1).data[3] ^= 0x5A;
    // DRIVER: two damaged copies and no third, so no clean copy.
    recordOf(first, 1, 1).status = 0xB0;
    recordOf(second, 1, 1).status = 0xB0;
    dropSector(third, 1, 1);
    // MUS05: missing in every dump, a hole with --salvage.
    for (Disk* d : {&first, &second, &third}) {
        dropSector(*d, 23, 12);
    }
    const std::vector<Bytes> dumps = {d88test::buildDisk(first), d88test::buildDisk(second), d88test::buildDisk(third)};
    {
        SCOPED_TRACE("--merge");
        // compareWithPlain checks that the JSON and the plain output agree, which they could also
        // do when both are wrong. The expectations further down therefore name the states
        // outright.
        compareWithPlain(dumps, {"--merge"});
    }
    {
        SCOPED_TRACE("--merge --salvage");
        compareWithPlain(dumps, {"--merge", "--salvage"});
    }
    // A run of its own, without --salvage: that is why MUS05 is expected "short" and not "holes".
    const JsonRun run(dumps);
    const Json object = parseOne(run.start({"--check", "--merge", "--json"}).out);
    std::map<std::string, std::string> states;
    for (const Json& f : object["files"].items) {
        states[f["name"].string] = f["state"].string;
    }
    EXPECT_EQ(states["DRIVER"], "unsure");
    EXPECT_EQ(states["PROG"], "complete");
    EXPECT_EQ(states["PCMDAT"], "contested");
    EXPECT_EQ(states["MUS00"], "voted");
    EXPECT_EQ(states["MUS05"], "short");
    // File 1 is PROG. Dump 0 lacks its second sector, so a second dump has to be named.
    EXPECT_EQ(object["files"][1]["dumps"].size(), 2U);
    // PROG begins at sector 1 of track 2, so index 4 is sector 5. Its bytes come from dump 1, and
    // status and density have to be that record's 0 and 0, not the 0xB0 and 0x40 of dump 0.
    const Json& taken = object["files"][1]["sectors"][4];
    EXPECT_EQ(taken["r"].asInt(), 5);
    EXPECT_EQ(taken["dump"].asInt(), 1);
    EXPECT_EQ(taken["flags"]["status"].asInt(), 0);
    EXPECT_EQ(taken["flags"]["density"].asInt(), 0);
}

// A collection's objects, one a line in the order given, each saying what the
// collection's plain line says of the same image.
TEST(PralkJson, ACollectionStreamsOneObjectForEachImage) {
    const d88test::TempDir dir;
    // Writes the image and returns its path, so that the list below can create its files in place.
    // The entries of a braced list are evaluated in order.
    const auto put = [&](const std::string& name, const Bytes& image) {
        d88test::writeFile(dir.file(name), image);
        return dir.file(name);
    };
    Disk shortProg = standard();
    dropSector(shortProg, 2, 2);
    Disk twoAbsent = standard();
    dropSector(twoAbsent, 1, 1);
    twoAbsent.tracks.erase(20);
    Disk unsure = standard();
    recordOf(unsure, 25, 4).status = 0xB0;
    // Later lines refer to places in this list: 0 is the sound image, 3 the text file, 6 the name
    // that was never written and 7 the file with two disks.
    const std::vector<std::string> images = {
        put("good.d88", d88test::buildDisk(standard())),
        put("partial.d88", d88test::buildDisk(shortProg)),
        put("absent.d88", d88test::buildDisk(twoAbsent)),
        put("notes.txt", Bytes(4096, 'x')),
        put("unsure.d88", d88test::buildDisk(unsure)),
        put("tiny.d88", Bytes(100, 0)),
        dir.file("missing.d88"),
        put("pair.d88", d88test::buildImage({standard(), standard()})),
    };
    // The program runs in a directory of its own, apart from the images.
    const d88test::TempDir work;
    std::vector<std::string> args = {"--check"};
    args.insert(args.end(), images.begin(), images.end());
    const RunResult plain = d88test::runProgram(PRALK_EXE, args, work.path(), {"LC_ALL=C"});
    args.emplace_back("--json");
    const RunResult json = d88test::runProgram(PRALK_EXE, args, work.path(), {"LC_ALL=C"});
    EXPECT_EQ(json.status, plain.status);
    // One image that cannot be checked or is not complete is enough for status 1, and this list
    // has several.
    EXPECT_EQ(json.status, 1);
    // In a collection an image that cannot be read is reported on its line, or in its object, and
    // not on stderr.
    EXPECT_EQ(json.err, "");
    const std::vector<Json> objects = parseLines(json.out);
    const std::vector<std::string> lines = splitLines(plain.out);
    // Both lists need one entry for each image before they are walked with one index.
    ASSERT_EQ(objects.size(), images.size());
    ASSERT_EQ(lines.size(), images.size());
    // The plain words for each problem, with % where the reason stands. "no-header" has no %, so
    // nothing is put in for it.
    const std::map<std::string, std::string> problemWords = {
        {"not-d88", "not a D88 image (%)"},
        {"no-header", "no complete D88 disk header in the file"},
        {"cannot-open", "cannot open: %"},
    };
    for (std::size_t i = 0; i < images.size(); ++i) {
        SCOPED_TRACE(images[i]);
        const Json& o = objects[i];
        EXPECT_EQ(o["path"].string, images[i]);
        EXPECT_EQ(o["disk"].asInt(), 0);
        const std::string head = images[i] + ": ";
        ASSERT_EQ(lines[i].compare(0, head.size(), head), 0);
        // What is left after the path is the verdict, compared as a whole in both branches.
        const std::string said = lines[i].substr(head.size());
        if (!o["checked"].boolean) {
            ASSERT_EQ(problemWords.count(o["problem"].string), 1U) << o["problem"].string;
            std::string expected = problemWords.at(o["problem"].string);
            const std::size_t at = expected.find('%');
            if (at != std::string::npos) {
                expected.replace(at, 1, o["reason"].string);
            }
            EXPECT_EQ(said, expected);
            // not_d88 is filled for that one problem and null for the others.
            EXPECT_EQ(o["not_d88"].isNull(), o["problem"].string != "not-d88");
            // Nothing checked: no files, no counts, and no truncation figures
            // for a file that is not a D88 image.
            EXPECT_EQ(o["files"].type, Json::Type::Array);
            EXPECT_EQ(o["files"].size(), 0U);
            EXPECT_TRUE(o["counts"].isNull());
            if (o["problem"].string == "not-d88") {
                EXPECT_TRUE(o["truncated"].isNull());
                EXPECT_TRUE(o["disk_end"].isNull());
            }
            continue;
        }
        // Counted again from the files. A state that never occurs reads as 0 through operator[],
        // so it can be compared with the object's count directly.
        std::map<std::string, int> counts;
        for (const Json& f : o["files"].items) {
            ++counts[f["state"].string];
        }
        EXPECT_EQ(said, "disk 0: " + std::to_string(counts["complete"]) + " complete, " +
                            std::to_string(counts["short"]) + " short, " + std::to_string(counts["unsure"]) +
                            " unsure, " + std::to_string(counts["absent"]) + " absent");
        EXPECT_EQ(o["complete"].boolean, counts["complete"] == kFileCount);
        // "blank" has no place in the plain line, so here it is compared just with the count made
        // from the files.
        for (const char* state : {"complete", "short", "unsure", "absent", "blank"}) {
            EXPECT_EQ(o["counts"][state].asInt(), counts[state]) << state;
        }
        EXPECT_EQ(o["disk_count"].asInt(), images[i].find("pair") != std::string::npos ? 2 : 1);
    }
    EXPECT_EQ(objects[3]["reason"].string, "none of the tracks its table names is in the file");
    // The system's own words for a missing file; LC_ALL=C keeps them in English.
    EXPECT_EQ(objects[6]["reason"].string, "No such file or directory");

    // A single image that is refused still gets its object, beside the message.
    const RunResult refused =
        d88test::runProgram(PRALK_EXE, {"--check", "--json", images[3]}, work.path(), {"LC_ALL=C"});
    const RunResult refusedPlain = d88test::runProgram(PRALK_EXE, {"--check", images[3]}, work.path(), {"LC_ALL=C"});
    EXPECT_EQ(refused.status, 1);
    // A lone image that is refused keeps its message on stderr, unlike one in a collection, and
    // the object on stdout comes on top of it.
    EXPECT_EQ(refused.err, refusedPlain.err);
    const Json one = parseOne(refused.out);
    EXPECT_EQ(one["problem"].string, "not-d88");
    EXPECT_EQ(one["not_d88"].string, objects[3]["reason"].string);
    // The size is told although the file was refused: 4096 bytes were written for it above.
    EXPECT_EQ(one["file_size"].asInt(), 4096);

    // A good collection: status 0, as the plain check's.
    const RunResult good =
        d88test::runProgram(PRALK_EXE, {"--check", "--json", images[0], images[7]}, work.path(), {"LC_ALL=C"});
    // Disk 0 of the file with two disks is checked and sound, so a second disk in the file does
    // not count against it.
    EXPECT_EQ(good.status, 0);
    EXPECT_EQ(parseLines(good.out).size(), 2U);
}

// What the one-line verdicts say beside the files: the disk's name and
// protection, and a file cut short; bytes that are not UTF-8 in a path and in a
// disk name come out as documented, and the text stays valid JSON.
TEST(PralkJson, VerdictsAndBytesThatAreNotUtf8) {
    Disk d = standard();
    // The bytes 0x74 and 0x40 are 't' and '@' in ASCII, so the text begins with 0x83, 't', 0x83,
    // '@'. Each 0x83 stands alone, which is not UTF-8.
    d.name = "\x83\x74\x83\x40 \"q\"\\\x01";  // Shift-JIS, a quote, a backslash, a control character
    d.writeProtect = 0x10;
    Bytes image = d88test::buildDisk(d);
    // Kept before the cut: it is the end the disk claims, expected as disk_end further down.
    const std::size_t fullSize = image.size();
    // 1000 bytes are less than a track of 16 * 272 = 4352, so the cut stays inside the last one.
    // The expected status 0 says that no file needs what is lost.
    image.resize(fullSize - 1000);  // the last track cut short, as by a broken download
    const d88test::TempDir dir;
    const std::string path = dir.file("dump\xff\xfe-\xe3\x81\x82.d88");  // two bytes that are not UTF-8, then "あ"
    d88test::writeFile(path, image);
    const d88test::TempDir work;
    const RunResult r = d88test::runProgram(PRALK_EXE, {"--check", "--json", path}, work.path(), {"LC_ALL=C"});
    EXPECT_EQ(r.status, 0);
    const std::string escapedPath = dir.path().string() + "/dump\\u00ff\\u00fe-\xe3\x81\x82.d88";
    // Searched for in the raw output, because after parsing an escaped character and a plain one
    // look the same.
    EXPECT_NE(r.out.find("\"path\":\"" + escapedPath + "\""), std::string::npos) << r.out.substr(0, 300);
    EXPECT_NE(r.out.find("\"disk_name\":\"\\u0083t\\u0083@ \\\"q\\\"\\\\\\u0001\""), std::string::npos)
        << r.out.substr(0, 300);
    const Json o = parseOne(r.out);
    EXPECT_EQ(o["path"].string, dir.path().string() + "/dump\xc3\xbf\xc3\xbe-\xe3\x81\x82.d88");
    // 0x83 follows the same rule and gives c2 83. The quote, the backslash and the control
    // character come back as themselves.
    EXPECT_EQ(o["disk_name"].string, "\xc2\x83t\xc2\x83@ \"q\"\\\x01");
    EXPECT_TRUE(o["write_protected"].boolean);
    EXPECT_TRUE(o["truncated"].boolean);
    EXPECT_EQ(o["disk_end"].asInt(), static_cast<std::int64_t>(fullSize));
    EXPECT_EQ(o["file_size"].asInt(), static_cast<std::int64_t>(fullSize - 1000));

    const std::string sound = dir.file("sound.d88");
    d88test::writeFile(sound, d88test::buildDisk(standard()));
    const Json whole = parseOne(d88test::runProgram(PRALK_EXE, {"--check", "--json", sound}, work.path(), {}).out);
    EXPECT_FALSE(whole["truncated"].boolean);
    EXPECT_FALSE(whole["write_protected"].boolean);
    // For a sound file with one disk the two ends are the same, the counterpart of the cut file
    // above.
    EXPECT_EQ(whole["disk_end"].asInt(), whole["file_size"].asInt());
    EXPECT_EQ(whole["disk_name"].string, "PRALK SAMPLE");
}

// A sector's flags are its record's, whatever the sector's state: all of them,
// plain or not; null only where there is no record.
TEST(PralkJson, FlagsAreTheRecordsOwn) {
    Disk d = standard();
    // This record stays in the track with no data at all. That is the case in which a sector is
    // "missing" and still has flags, unlike sector 3 of track 20, whose record is dropped.
    Record& empty = recordOf(d, 2, 4);
    empty.data.clear();
    empty.status = 0xE0;  // no address mark, and no data
    Record& single = recordOf(d, 20, 2);
    single.density = 0x40;
    single.deleted = 0x10;
    dropSector(d, 20, 3);
    const JsonRun run({d88test::buildDisk(d)});
    const Json o = parseOne(run.start({"--check", "--json", "--salvage"}).out);
    // File 1 is PROG and file 3 is MUS00. Both begin at sector 1 of a track, so within the first
    // track index i is sector i + 1.
    const auto sector = [&](int file, int i) { return o["files"][file]["sectors"][i]; };
    const Json prog = sector(1, 3);  // track 2 sector 4
    EXPECT_EQ(prog["r"].asInt(), 4);
    EXPECT_EQ(prog["state"].string, "missing");
    EXPECT_EQ(prog["bytes"].asInt(), 0);
    // {density, deleted, status, data_length, repeated} of each record.
    const auto flagsOf = [](const Json& s) {
        // An absent key would give -1 here, or 0 for `repeated`, so the number of keys is checked
        // apart from the values.
        const Json& f = s["flags"];
        return std::vector<std::int64_t>{f["density"].asInt(), f["deleted"].asInt(), f["status"].asInt(),
                                         f["data_length"].asInt(), f["repeated"].boolean ? 1 : 0};
    };
    ASSERT_EQ(prog["flags"].size(), 5U);
    EXPECT_EQ(flagsOf(prog), (std::vector<std::int64_t>{0, 0, 0xE0, 0, 0}));
    const Json mus = sector(3, 1);  // track 20 sector 2
    // The mark for deleted data is the state although the density is unusual too; density by
    // itself is told in the flags alone.
    EXPECT_EQ(mus["state"].string, "deleted-data mark");
    ASSERT_EQ(mus["flags"].size(), 5U);
    EXPECT_EQ(flagsOf(mus), (std::vector<std::int64_t>{0x40, 0x10, 0, 256, 0}));
    EXPECT_TRUE(sector(3, 2)["flags"].isNull());  // no record at all
    EXPECT_EQ(sector(3, 3)["flags"].size(), 5U);
    // The untouched neighbour shows the ordinary values, which are written out like the others.
    EXPECT_EQ(flagsOf(sector(3, 3)), (std::vector<std::int64_t>{0, 0, 0, 256, 0}));
    // Sector 3 is gone and --salvage is given, so the file goes on behind the gap.
    EXPECT_EQ(o["files"][3]["state"].string, "holes");
}

// The keys of every object under `value`, in order, by the kind of object: the
// keys that lead to it from the image's object ("image", "image.files",
// "image.files.sectors.flags", ...).
using KeysByKind = std::map<std::string, std::set<std::vector<std::string>>>;
// Walks the tree and records the key list of each object. The items of an array get the kind of
// the array, so all the files land under "image.files" and can be compared with one another.
// Numbers, strings and nulls record nothing.
void collectKeys(const Json& value, const std::string& kind, KeysByKind& kinds) {
    if (value.type == Json::Type::Array) {
        for (const Json& item : value.items) {
            collectKeys(item, kind, kinds);
        }
        return;
    }
    if (value.type != Json::Type::Object) {
        return;
    }
    std::vector<std::string> keys;
    for (const auto& [key, member] : value.members) {
        keys.push_back(key);
        // The kind is extended on a copy, because the members that follow need the unextended one.
        collectKeys(member, std::string(kind).append(".").append(key), kinds);
    }
    // A set of key lists: objects with the same keys in the same order leave one entry, and a
    // missing key or another order adds a second.
    kinds[kind].insert(keys);
}

// One schema, whatever the input: every object of a kind has the same keys, in
// the same order, over D88 images sound and damaged, files that are not D88
// images, inputs that cannot be read or are not there, a merge and a salvage;
// what does not apply is null, and an array is never null.
TEST(PralkJson, EveryObjectOfAKindHasTheSameKeys) {
    const d88test::TempDir dir;
    const auto put = [&](const std::string& name, const Bytes& image) {
        d88test::writeFile(dir.file(name), image);
        return dir.file(name);
    };
    Disk shortProg = standard();
    dropSector(shortProg, 2, 2);
    Disk unsure = standard();
    recordOf(unsure, 25, 4).status = 0xB0;
    recordOf(unsure, 20, 2).deleted = 0x10;
    Bytes cut = d88test::buildDisk(standard());
    cut.resize(cut.size() - 1000);
    // A directory with an image's name, for the case in which opening works and reading does not.
    fs::create_directory(dir.path() / "folder.d88");
    // The runs below pick from this list by place: 0 sound, 1 short, 2 unsure, 5 a text file, 9 an
    // IMD image, 10 a raw one.
    const std::vector<std::string> inputs = {
        put("good.d88", d88test::buildDisk(standard())),
        put("short.d88", d88test::buildDisk(shortProg)),
        put("unsure.d88", d88test::buildDisk(unsure)),
        put("cut.d88", cut),
        put("pair.d88", d88test::buildImage({standard(), standard()})),
        put("notes.txt", Bytes(4096, 'x')),
        put("tiny.d88", Bytes(100, 0)),
        dir.file("folder.d88"),  // opens, but cannot be read
        dir.file("missing.d88"),
        put("disk.imd", d88test::imdOf(unsure)),
        put("disk.2d", d88test::rawOf(standard(), 80)),
        put("bad.imd", Bytes{'I', 'M', 'D', ' ', 'x'}),
    };
    const d88test::TempDir work;
    // The first run takes every input as a collection. The others add what a collection cannot
    // show: merges, --salvage, and a disk number that a one-disk image does not have.
    std::vector<std::vector<std::string>> runs = {{"--check", "--json"},
                                                  {"--check", "--json", "--merge", inputs[1], inputs[2]},
                                                  {"--check", "--json", "--salvage", inputs[1]},
                                                  {"--check", "--json", "-d", "3", inputs[0]},
                                                  {"--check", "--json", "--merge", inputs[0], inputs[5]},
                                                  {"--check", "--json", "--merge", inputs[9], inputs[10], inputs[1]}};
    runs[0].insert(runs[0].end(), inputs.begin(), inputs.end());
    KeysByKind kinds;
    std::map<std::string, int> problems;
    for (const auto& args : runs) {
        const RunResult r = d88test::runProgram(PRALK_EXE, args, work.path(), {"LC_ALL=C"});
        for (const Json& o : parseLines(r.out)) {
            collectKeys(o, "image", kinds);
            // Tallied by problem, with "none" for null, so the test also shows that each kind of
            // failure was really met.
            ++problems[o["problem"].isNull() ? "none" : o["problem"].string];
            for (const char* array : {"other_tracks", "dumps", "files"}) {
                EXPECT_EQ(o[array].type, Json::Type::Array) << o["path"].string << " " << array;
            }
        }
    }
    // Of the twelve inputs of the first run seven can be checked, and with two merges and the
    // salvage that makes ten. "not-d88" comes twice, from the text file alone and from the merge
    // that includes it. Seventeen objects in all.
    EXPECT_EQ(problems, (std::map<std::string, int>{{"none", 10},
                                                    {"not-d88", 2},
                                                    {"not-imd", 1},
                                                    {"no-header", 1},
                                                    {"cannot-read", 1},
                                                    {"cannot-open", 1},
                                                    {"no-such-disk", 1}}));
    // Without this a kind that never occurred would go unnoticed, as the loop below sees just the
    // kinds that were collected.
    for (const char* kind : {"image", "image.counts", "image.dumps", "image.files", "image.files.stop",
                             "image.files.ranges", "image.files.sectors", "image.files.sectors.flags"}) {
        EXPECT_EQ(kinds.count(kind), 1U) << kind << " never seen";
    }
    for (const auto& [kind, keySets] : kinds) {
        EXPECT_EQ(keySets.size(), 1U) << kind << " has " << keySets.size() << " sets of keys";
    }
}

// The notes of the text check in the image object and each dump: the format,
// whether it records read errors at all, and the sectors that held the dump's
// filler: of the whole disk for IMD and raw, whose translation takes them out;
// of the map's tracks for D88, which the check reads (track 40 is on none).
TEST(PralkJson, SaysTheFormatAndTheFillerOfEveryImage) {
    const d88test::TempDir dir;
    const auto put = [&](const std::string& name, const Bytes& image) {
        d88test::writeFile(dir.file(name), image);
        return dir.file(name);
    };
    Disk filled = standard();
    // Sector 3 of track 1 belongs to DRIVER and is on the map. Sector 7 of track 40 is on no map
    // track, so the two ways of counting give 1 and 2.
    recordOf(filled, 1, 3).data = d88test::fillerBytes();
    recordOf(filled, 40, 7).data = d88test::fillerBytes();
    // A copy, so the D88 and raw images below are built without the error status.
    Disk imdFilled = filled;
    recordOf(imdFilled, 1, 3).status = 0xB0;  // as flux readers record it
    const std::string d88 = put("filled.d88", d88test::buildDisk(filled));
    const std::string imd = put("filled.imd", d88test::imdOf(imdFilled));
    const std::string raw = put("filled.2d", d88test::rawOf(filled, 80));
    const std::string clean = put("clean.d88", d88test::buildDisk(standard()));
    const std::string bad = put("bad.imd", Bytes{'I', 'M', 'D', ' ', 'x'});
    struct Case {
        std::vector<std::string> images;
        const char* format;
        bool readErrors;
        std::vector<std::int64_t> filler;  // the image's, then each dump's
    };
    // The D88 image counts the filler on track 1 alone and gives 1; the IMD and raw forms count
    // both sectors and give 2. In the merge the image's own figures are expected to be those of
    // its first dump, so `filler` begins 1, 1 and goes on with 2 and 2 for the others.
    const std::vector<Case> cases = {
        {{clean}, "D88", true, {0, 0}},
        {{d88}, "D88", true, {1, 1}},
        {{imd}, "IMD", true, {2, 2}},
        {{raw}, "raw", false, {2, 2}},
        {{d88, raw, imd}, "D88", true, {1, 1, 2, 2}},
    };
    const d88test::TempDir work;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.images.size() == 1 ? c.images[0] : "merge");
        std::vector<std::string> args = {"--check", "--json"};
        if (c.images.size() > 1) {
            args.emplace_back("--merge");
        }
        args.insert(args.end(), c.images.begin(), c.images.end());
        const Json o = parseOne(d88test::runProgram(PRALK_EXE, args, work.path(), {"LC_ALL=C"}).out);
        EXPECT_EQ(o["format"].string, c.format);
        EXPECT_EQ(o["records_read_errors"].type, Json::Type::Bool);
        EXPECT_EQ(o["records_read_errors"].boolean, c.readErrors);
        // filler[0] is the image's number, so dump k is found at k + 1. The list needs one entry
        // more than there are images.
        EXPECT_EQ(o["filler_sectors"].asInt(), c.filler[0]);
        ASSERT_EQ(o["dumps"].size(), c.images.size());
        for (std::size_t k = 0; k < c.images.size(); ++k) {
            EXPECT_EQ(o["dumps"].items[k]["filler_sectors"].asInt(), c.filler[k + 1]) << k;
        }
    }
    // A file that was refused has no known format, so all three values have to be null rather than
    // false or 0.
    const Json refused =
        parseOne(d88test::runProgram(PRALK_EXE, {"--check", "--json", bad}, work.path(), {"LC_ALL=C"}).out);
    for (const char* key : {"format", "records_read_errors", "filler_sectors"}) {
        EXPECT_TRUE(refused[key].isNull()) << key;
    }
    // The raw image comes second here. Its entry must carry its own format, and not that of the
    // D88 image before it.
    const Json rawDump = parseOne(
        d88test::runProgram(PRALK_EXE, {"--check", "--json", "--merge", d88, raw}, work.path(), {"LC_ALL=C"}).out);
    EXPECT_EQ(rawDump["dumps"].items[1]["format"].string, "raw");
    EXPECT_FALSE(rawDump["dumps"].items[1]["records_read_errors"].boolean);
}

// --json without --check must be turned down before anything is cut: nothing on stdout, the usage
// text on stderr, and a directory that still holds the image alone.
TEST(PralkJson, GoesOnlyWithCheck) {
    const d88test::TempDir dir;
    const std::string path = dir.file("disk.d88");
    d88test::writeFile(path, d88test::buildDisk(standard()));
    const RunResult r = d88test::runProgram(PRALK_EXE, {"--json", path}, dir.path(), {"LC_ALL=C"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err,
              "Usage: pralk [d88file]\npralk: --json goes with --check\nTry 'pralk --help' for more information.\n");
    EXPECT_EQ(d88test::listDir(dir.path()), std::vector<std::string>{"disk.d88"});
}

// ---- The put's plan ------------------------------------------------------------

// The records of the plan's tracks whose bytes differ between two images of the
// standard layout, as (track, r).
std::set<std::pair<int, int>> differingSectors(const std::string& a, const std::string& b) {
    d88::D88Image first;
    d88::D88Image second;
    std::set<std::pair<int, int>> differ;
    // The conditions are tried in order and stop at the first failure, so no disk is selected in
    // an image that did not open. The empty set that comes back is not taken for "no difference",
    // since the failure is recorded.
    if (!first.open(a.c_str()) || !first.selectDisk(0) || !second.open(b.c_str()) || !second.selectDisk(0)) {
        ADD_FAILURE() << "cannot read " << a << " or " << b;
        return differ;
    }
    for (int t = 0; t < 80; ++t) {
        for (int r = 1; r <= 16; ++r) {
            // Cleared for every sector, so a read that gives fewer bytes leaves zeros and not the
            // bytes of the sector before.
            std::uint8_t x[256] = {};
            std::uint8_t y[256] = {};
            // Track, then the ID as cylinder, head, sector and size code, then the buffer. Track
            // 23 is asked for cylinder 11 head 1.
            const std::int32_t nx = first.readSector(t, t / 2, t % 2, r, 1, x, 256);
            const std::int32_t ny = second.readSector(t, t / 2, t % 2, r, 1, y, 256);
            // The results are compared as well as the bytes, so a sector one image holds short
            // differs even if the other has zeros in that place.
            if (nx != ny || std::memcmp(x, y, 256) != 0) {
                differ.insert({t, r});
            }
        }
    }
    return differ;
}

// The lines of `out` that begin with "NAME: ".
std::vector<std::string> linesOf(const std::string& out, const std::string& name) {
    std::vector<std::string> found;
    for (const std::string& line : splitLines(out)) {
        // rfind from position 0 asks just whether the line begins with the text. The colon in it
        // keeps a name from fitting a longer one.
        if (line.rfind(name + ": ", 0) == 0) {
            found.push_back(line.substr(name.size() + 2));
        }
    }
    return found;
}

// Gives "" for empty output, so a comparison fails with a readable message.
std::string lastLine(const std::string& text) {
    const std::vector<std::string> lines = splitLines(text);
    return lines.empty() ? "" : lines.back();
}

// A file's object against the lines --check --put gives for it.
void compareWithPutLines(const Json& f, const std::vector<std::string>& lines) {
    // Builds the complete list of lines the object calls for and compares it with those printed,
    // so a line too many, too few or out of order fails. The order is the outcome, then the bytes
    // kept after a hole, then a shorter file.
    const std::string& outcome = f["outcome"].string;
    ASSERT_FALSE(lines.empty()) << f["name"].string;
    std::vector<std::string> want;
    if (outcome == "absent") {
        want.emplace_back("no file; its sectors stay as they are");
    } else if (outcome == "unchanged") {
        want.emplace_back("unchanged");
    } else if (outcome == "changes") {
        const std::int64_t s = f["changed_sectors"].asInt();
        // Three changed bytes in two sectors read "would change 3 of its L bytes in 2 sectors",
        // where L is the length of the file given, not that of the file on the disk.
        want.push_back("would change " + std::to_string(f["changed_bytes"].asInt()) + " of its " +
                       std::to_string(f["file_length"].asInt()) + " bytes in " + std::to_string(s) + " sector" +
                       (s == 1 ? "" : "s"));
        EXPECT_EQ(f["sectors"].size(), static_cast<std::size_t>(s));
    } else {
        // An outcome outside the four known ones ends the comparison here, before a refusal that
        // may not exist is read.
        ASSERT_EQ(outcome, "refused");
        want.push_back("refused: " + f["refusal"]["message"].string);
    }
    const Json& kept = f["kept_after_hole"];
    // Stands beside any outcome: where the cut wrote zeros after a hole, the disk's own bytes are
    // kept and this line says from where on.
    if (!kept.isNull()) {
        const std::int64_t n = kept["sectors"].asInt();
        want.push_back(std::to_string(n) + " sector" + (n == 1 ? "" : "s") + " after the hole at track " +
                       std::to_string(kept["hole"]["track"].asInt()) + " sector " +
                       std::to_string(kept["hole"]["r"].asInt()) + (n == 1 ? " is" : " are") +
                       " zeros in the file; the disk's bytes are kept, from track " +
                       std::to_string(kept["first_kept"]["track"].asInt()) + " sector " +
                       std::to_string(kept["first_kept"]["r"].asInt()) + " on (a cut with --salvage gives them)");
    }
    const Json& shorter = f["shorter"];
    if (!shorter.isNull()) {
        // The same number is told in two places of the object and must not differ.
        EXPECT_EQ(shorter["given"].asInt(), f["file_length"].asInt());
        want.push_back(std::to_string(shorter["given"].asInt()) + " of its " + std::to_string(f["length"].asInt()) +
                       " bytes given; bytes " + std::to_string(shorter["kept_first"].asInt()) + "-" +
                       std::to_string(shorter["kept_last"].asInt()) + " stay as on the disk");
    }
    EXPECT_EQ(lines, want) << f["name"].string;
    // The number of changed bytes exists only when the file would be taken. For "unchanged" it is
    // 0, not null.
    const bool taken = outcome == "unchanged" || outcome == "changes";
    EXPECT_EQ(f["changed_bytes"].isNull(), !taken);
    EXPECT_EQ(f["refusal"].isNull(), outcome != "refused");
    if (outcome == "unchanged") {
        EXPECT_EQ(f["changed_bytes"].asInt(), 0);
        EXPECT_EQ(f["sectors"].size(), 0U);
    }
}

// Writes the edited byte `at` of file `name` in `dir`, xor 0xFF.
void flip(const fs::path& dir, const std::string& name, std::size_t at) {
    // Xor with 0xFF changes the byte whatever it holds, and a second flip at the same place undoes
    // the first. at() throws if the file is shorter than that.
    Bytes b = d88test::readFile((dir / name).string());
    b.at(at) ^= 0xFF;
    d88test::writeFile((dir / name).string(), b);
}
// Cuts the file down or makes it longer. Bytes that are added are 0x77, and those kept are not
// touched.
void resize(const fs::path& dir, const std::string& name, std::size_t length) {
    Bytes b = d88test::readFile((dir / name).string());
    b.resize(length, 0x77);
    d88test::writeFile((dir / name).string(), b);
}

// The put's object says of each file what --check --put says, and of the put
// what the put then does: the sectors it lists are those the written copy
// changes, and the refusal is the put's own line.
TEST(PralkJson, ThePutsPlan) {
    // What is expected of one file. The refusal word goes with the outcome "refused" and is empty
    // for the others.
    struct Expect {
        std::string name;
        std::string outcome;
        std::string refusal;  // the file's reason word, or ""
    };
    // `damage` is done to the disk before the image is written and cut; `edit` is done to the cut
    // files afterwards. `folder` and `out` are passed to the program as they stand, relative to
    // the working directory.
    struct PutJsonCase {
        const char* what;
        std::function<void(Disk&)> damage;
        std::function<void(const fs::path&)> edit;
        const char* folder;
        const char* out;
        int status;
        std::vector<Expect> files;  // the others unchanged
        const char* refusal;        // the put's reason word, or nullptr
    };
    const auto none = [](Disk&) {};
    // The returned function captures by value, because it runs after shortAt's own parameters are
    // gone.
    const auto shortAt = [](int track, int r, std::size_t bytes) {
        return [=](Disk& d) { recordOf(d, track, r).data.resize(bytes); };
    };
    // Track 3 sector 4 is PROG's sector 16 + 3 = 19 counted from 0. The edit at 19 * 256 + 50 =
    // 4914 thus lies in its 100 remaining bytes and is refused all the same. Where only DRIVER and
    // MUS02 are touched PROG stays "unchanged". One refused file makes the whole put fail, even
    // though other files in it could be changed.
    const PutJsonCase cases[] = {
        {"unedited files", none, [](const fs::path&) {}, "files", "out.d88", 0, {}, nullptr},
        {"edited, shorter and removed files",
         none,
         [](const fs::path& d) {
             // Bytes 300 and 301 are in PROG's second sector and 4000 is in its sixteenth, so
             // three changed bytes make two changed sectors.
             flip(d, "PROG", 300);
             flip(d, "PROG", 301);
             flip(d, "PROG", 4000);
             // 4095 is 15 * 256 + 255, the last byte of the sixteenth sector.
             flip(d, "DRIVER", 4095);
             // Shortened and nothing more: the bytes that are left equal the disk's, so the
             // outcome is "unchanged". MUS01 is shortened and edited too, and therefore "changes".
             resize(d, "MUS00", 1000);
             resize(d, "MUS01", 2000);
             flip(d, "MUS01", 1);
             fs::remove(d / "MUS10");
         },
         "files",
         "out.d88",
         0,
         {{"DRIVER", "changes", ""},
          {"PROG", "changes", ""},
          {"MUS00", "unchanged", ""},
          {"MUS01", "changes", ""},
          {"MUS10", "absent", ""}},
         nullptr},
        {"a file too long and an edit of a short sector are refused; zeros after a hole are kept",
         shortAt(3, 4, 100),
         [](const fs::path& d) {
             // 5000 bytes are more than DRIVER's place on the disk, which is refused as
             // "too-long". MUS02 in the same folder is still told as "changes".
             resize(d, "DRIVER", 5000);
             flip(d, "MUS02", 3);
         },
         "files",
         "out.d88",
         1,
         {{"DRIVER", "refused", "too-long"}, {"MUS02", "changes", ""}},
         "files-refused"},
        {"an edit of a short sector",
         shortAt(3, 4, 100),
         [](const fs::path& d) { flip(d, "PROG", 19 * 256 + 50); },
         "files",
         "out.d88",
         1,
         {{"PROG", "refused", "short"}},
         "files-refused"},
        {"a folder with none of the files", none, [](const fs::path&) {}, "empty", "out.d88", 1, {}, "no-files"},
        {"OUT the image itself",
         none,
         [](const fs::path& d) { flip(d, "PROG", 0); },
         "files",
         "disk.d88",
         1,
         {{"PROG", "changes", ""}},
         "out"},
    };
    // Gathered over all the cases, as no single one shows every kind of object.
    KeysByKind kinds;
    for (const PutJsonCase& c : cases) {
        SCOPED_TRACE(c.what);
        const d88test::TempDir work;
        Disk disk = standard();
        c.damage(disk);
        d88test::writeFile(work.file("disk.d88"), d88test::buildDisk(disk));
        // Both folders are made for every case; the one named "empty" stays without files.
        fs::create_directory(work.path() / "files");
        fs::create_directory(work.path() / "empty");
        // A real cut fills the folder, so the files the put reads are the program's own. Its
        // status is not looked at, since a damaged image is cut with a failure in some cases.
        d88test::runProgram(PRALK_EXE, {"-C", "files", "disk.d88"}, work.path(), {"LC_ALL=C"});
        c.edit(work.path() / "files");
        const std::string out = std::string("--put=") + c.out;
        // --check has to stay first: --json is put in right behind it, and the real put is made by
        // removing the first argument.
        const std::vector<std::string> args = {"--check", out, "-C", c.folder, "disk.d88"};
        const RunResult plain = d88test::runProgram(PRALK_EXE, args, work.path(), {"LC_ALL=C"});
        std::vector<std::string> jsonArgs = args;
        jsonArgs.insert(jsonArgs.begin() + 1, "--json");
        const RunResult json = d88test::runProgram(PRALK_EXE, jsonArgs, work.path(), {"LC_ALL=C"});
        EXPECT_EQ(json.status, c.status);
        EXPECT_EQ(plain.status, c.status);
        EXPECT_EQ(json.err, plain.err) << "stderr says the same";
        const Json o = parseOne(json.out);
        collectKeys(o, "put", kinds);
        EXPECT_EQ(o["kind"].string, "put");
        EXPECT_EQ(o["path"].string, "disk.d88");
        EXPECT_EQ(o["disk"].asInt(), 0);
        EXPECT_EQ(o["out"].string, c.out);
        EXPECT_EQ(o["directory"].string, c.folder);
        // The plan says whether the put would write, which has to agree with the exit status.
        EXPECT_EQ(o["writes"].boolean, c.status == 0);
        EXPECT_EQ(o["refusal"].isNull(), c.refusal == nullptr);

        const Json& files = o["files"];
        ASSERT_EQ(files.size(), static_cast<std::size_t>(kFileCount));
        std::map<std::string, std::int64_t> counts;
        std::set<std::pair<int, int>> listed;
        for (int i = 0; i < kFileCount; ++i) {
            const Json& f = files[i];
            EXPECT_EQ(f["name"].string, kNames[i]);
            EXPECT_EQ(f["path"].string, std::string(c.folder) + "/" + kNames[i]);
            // A file the case does not name is expected unchanged, or absent when the folder is
            // the empty one. An entry with its name replaces that.
            Expect want{kNames[i], std::string(c.folder) == "empty" ? "absent" : "unchanged", ""};
            for (const Expect& e : c.files) {
                want = e.name == kNames[i] ? e : want;
            }
            EXPECT_EQ(f["outcome"].string, want.outcome) << kNames[i];
            EXPECT_EQ(f["refusal"].isNull() ? "" : f["refusal"]["reason"].string, want.refusal) << kNames[i];
            ++counts[f["outcome"].string];
            // In the empty folder the refusal is of the put as a whole, so the lines for single
            // files are not compared.
            if (c.refusal == nullptr || std::string(c.refusal) != "no-files") {
                compareWithPutLines(f, linesOf(plain.out, kNames[i]));
            }
            for (const Json& s : f["sectors"].items) {
                EXPECT_EQ(s["c"].asInt(), s["track"].asInt() / 2);
                EXPECT_EQ(s["h"].asInt(), s["track"].asInt() % 2);
                // insert reports whether the pair is new, so a sector listed twice, by one file or
                // by two, fails here.
                EXPECT_TRUE(
                    listed.insert({static_cast<int>(s["track"].asInt()), static_cast<int>(s["r"].asInt())}).second);
            }
        }
        for (const char* outcome : {"unchanged", "changes", "refused", "absent"}) {
            EXPECT_EQ(o["counts"][outcome].asInt(), counts[outcome]) << outcome;
        }

        // What the put itself then says and does.
        std::vector<std::string> putArgs = args;
        putArgs.erase(putArgs.begin());
        // The put itself comes last, after both checks have looked at the image and the folder as
        // they were.
        const RunResult put = d88test::runProgram(PRALK_EXE, putArgs, work.path(), {"LC_ALL=C"});
        EXPECT_EQ(put.status, c.status);
        if (c.status == 0) {
            // Both ways: a sector the plan lists must differ in the written copy, and one that
            // differs must be listed. Tracks that belong to no file are compared too.
            EXPECT_EQ(listed, differingSectors(work.file("disk.d88"), work.file(c.out)));
        } else {
            // For a refused OUT the reason is on the first line of stderr, for the other refusals
            // on the last. A case whose status is not 0 must name a refusal, as the text is read
            // here; comparing with a std::string compares the characters and not the pointers.
            EXPECT_EQ("pralk: " + o["refusal"]["message"].string,
                      c.refusal == std::string("out") ? splitLines(put.err).front() : lastLine(put.err));
            EXPECT_EQ(o["refusal"]["reason"].string, c.refusal);
        }
    }
    // An edit two bytes apart in one sector and one 15 sectors on: sectors 2 and 16 of track 2.
    const d88test::TempDir work;
    d88test::writeFile(work.file("disk.d88"), d88test::buildDisk(standard()));
    fs::create_directory(work.path() / "files");
    d88test::runProgram(PRALK_EXE, {"-C", "files", "disk.d88"}, work.path(), {"LC_ALL=C"});
    flip(work.path() / "files", "PROG", 300);
    flip(work.path() / "files", "PROG", 301);
    flip(work.path() / "files", "PROG", std::size_t{15} * 256);
    const Json o =
        parseOne(d88test::runProgram(PRALK_EXE, {"--check", "--json", "--put=out.d88", "-C", "files", "disk.d88"},
                                     work.path(), {"LC_ALL=C"})
                     .out);
    const Json& prog = o["files"][1];
    // 300 and 301 share sector 2 and 15 * 256 = 3840 is the first byte of sector 16: three bytes,
    // two sectors, both still on track 2.
    EXPECT_EQ(prog["changed_bytes"].asInt(), 3);
    ASSERT_EQ(prog["sectors"].size(), 2U);
    EXPECT_EQ(prog["sectors"][0]["r"].asInt(), 2);
    EXPECT_EQ(prog["sectors"][1]["r"].asInt(), 16);
    EXPECT_EQ(prog["sectors"][1]["track"].asInt(), 2);

    // The kinds below "put" that are null in most cases have to turn up at least once, or their
    // keys would go unchecked.
    for (const char* kind : {"put", "put.refusal", "put.counts", "put.files", "put.files.sectors", "put.files.shorter",
                             "put.files.kept_after_hole", "put.files.kept_after_hole.hole",
                             "put.files.kept_after_hole.first_kept", "put.files.refusal", "put.files.refusal.at"}) {
        EXPECT_EQ(kinds.count(kind), 1U) << kind << " never seen";
    }
    for (const auto& [kind, keySets] : kinds) {
        EXPECT_EQ(keySets.size(), 1U) << kind << " has " << keySets.size() << " sets of keys";
    }
}

// ---- The repair's account ------------------------------------------------------

using Change = std::function<void(Disk&)>;

// Gives the record an error status and one wrong byte. Copies damaged at different places can
// outvote one another, while two damaged alike could not be told from a correct pair.
Change damagedAt(int track, int r, std::uint8_t status, std::size_t wrong) {
    return [=](Disk& d) {
        Record& rec = recordOf(d, track, r);
        rec.status = status;
        rec.data[wrong] ^= 0x5A;
    };
}
// Changes a byte and leaves the status alone, so the record still claims to be clean. Two such
// copies that differ make a sector contested.
Change cleanChange(int track, int r) {
    return [=](Disk& d) { recordOf(d, track, r).data[3] ^= 0x11; };
}
// Removes the record altogether, as if the dump had never found the sector.
Change droppedSector(int track, int r) {
    return [=](Disk& d) { dropSector(d, track, r); };
}
// Shortens the data and leaves the status alone: the record is there, with its first `keep` bytes.
Change cutSector(int track, int r, std::size_t keep) {
    return [=](Disk& d) { recordOf(d, track, r).data.resize(keep); };
}
// Puts a second record with the same ID right behind the first, filled with other bytes. The twin
// is copied before the insert, which makes `at` invalid.
Change repeatedSector(int track, int r) {
    return [=](Disk& d) {
        auto& records = d.tracks[track];
        auto at = std::find_if(records.begin(), records.end(), [&](const Record& rec) { return rec.r == r; });
        Record twin = *at;
        std::fill(twin.data.begin(), twin.data.end(), 0xEE);
        records.insert(at + 1, twin);
    };
}
// Takes the disk by value, so one sound disk can be the source of several damaged dumps. The
// changes are made in the order given.
Disk changed(Disk d, const std::vector<Change>& changes) {
    for (const Change& c : changes) {
        c(d);
    }
    return d;
}

// The numbers of the account's track line "track T: ...; K of M clean" and its
// words, by track; and the totals line's numbers.
struct AccountTrack {
    std::string words;
    std::int64_t clean = -1;
    std::int64_t count = -1;
};
std::map<std::pair<int, int>, AccountTrack> accountTracks(const std::string& err, const std::string& prefix) {
    std::map<std::pair<int, int>, AccountTrack> tracks;
    for (const std::string& line : splitLines(err)) {
        if (line.rfind(prefix, 0) != 0) {
            continue;
        }
        // Takes the line apart from the left: the prefix with the output's name, "disk N: " if it
        // is there, then the track. Without a disk part the key's disk is 0, which the lookup has
        // to allow for.
        std::string rest = line.substr(prefix.size());
        int disk = 0;
        if (rest.rfind("disk ", 0) == 0) {
            disk = std::stoi(rest.substr(5));
            rest = rest.substr(rest.find(": ") + 2);
        }
        const std::size_t of = rest.rfind(" clean");
        // Track lines end in " clean", six characters, and that has to be the end of the line.
        // This passes over the totals line and the lines about repeats left out.
        if (rest.rfind("track ", 0) != 0 || of == std::string::npos || of + 6 != rest.size()) {
            continue;
        }
        AccountTrack t;
        // The numbers follow the last "; ", since the words about the sectors may contain others.
        // "track 5: ...; 15 of 16 clean" gives clean 15 and count 16.
        const std::size_t semi = rest.rfind("; ");
        t.words = rest.substr(0, semi);
        std::istringstream numbers(rest.substr(semi + 2));
        std::string ofWord;
        numbers >> t.clean >> ofWord >> t.count;
        // The digits begin after the six characters of "track ", and stoi stops at the colon
        // behind them.
        tracks[{disk, std::stoi(rest.substr(6))}] = t;
    }
    return tracks;
}
std::string totalsLine(const Json& t) {
    std::string line =
        std::to_string(t["sectors"].asInt()) + " sectors: " + std::to_string(t["clean"].asInt()) + " clean";
    // The account leaves the bracket out when there is nothing to say, so it is built only for a
    // number above 0.
    if (t["clean_from_later"].asInt() > 0) {
        line += " (" + std::to_string(t["clean_from_later"].asInt()) + " from later dumps)";
    }
    return line + ", " + std::to_string(t["contested"].asInt()) + " contested, " + std::to_string(t["voted"].asInt()) +
           " voted, " + std::to_string(t["unsure"].asInt()) + " unsure, " + std::to_string(t["repeated_id"].asInt()) +
           " repeated ID, " + std::to_string(t["short"].asInt()) + " short, " + std::to_string(t["missing"].asInt()) +
           " missing";
}

// What one sector of the account is expected to say.
struct SaidSector {
    // Disk, track and sector together find the entry; the rest is what the account should say of
    // it.
    int disk;
    int track;
    int r;
    std::string state;
    const char* from;  // dump file names, or nullptr
    const char* filledFrom;
    const char* contestedWith;
    bool written;
};

// The repair's object says what the account says: each disk with the dumps that
// hold it, each track not clean with its sectors' words and the dumps their
// bytes came from by name, the repeats left out, the totals and the status.
TEST(PralkJson, TheRepairsAccount) {
    // `holders` has one list for each disk, with indices into `dumps`. `failure` is the reason
    // word when nothing can be written, and such a case expects no disks.
    struct RepairJsonCase {
        const char* what;
        std::vector<Bytes> dumps;
        std::vector<std::string> options;
        int status;
        std::vector<SaidSector> sectors;           // every sector not clean
        std::vector<std::vector<int>> holders;     // of each disk, the dumps that hold it
        std::vector<std::pair<int, int>> leftOut;  // (track, r)
        const char* failure;
    };
    // A repeat only dump1 shows on a full track: left out.
    const Change fullRepeat = [](Disk& d) {
        // Dropping sector 9 and doubling sector 5 leaves track 50 with as many records as before,
        // so the repeat stands on a track that looks full.
        dropSector(d, 50, 9);
        repeatedSector(50, 5)(d);
    };
    const Disk good = standard();
    const Disk second = d88test::standardDisk(80, 2, "SECOND");
    // In the large case track 40 sector 3 is wrong at bytes 0, 7 and 100 in the three dumps, so
    // each byte has a majority and no single dump is the source. Track 41 sector 2 has 100 bytes
    // in dump 0 and is filled from the damaged copy in dump 1. On track 43 two clean copies
    // differ. Track 70 sector 9 exists just as 50 bytes. Track 1 sector 3 is in no dump, the one
    // case that is not written.
    const RepairJsonCase cases[] = {
        {"a clean set",
         {d88test::buildDisk(good), d88test::buildDisk(good)},
         {"--merge"},
         0,
         {},
         {{0, 1}},
         {},
         nullptr},
        {"unsure, voted, contested, short, missing and a repeated ID",
         {d88test::buildDisk(changed(good, {damagedAt(40, 3, 0xB0, 0), cutSector(41, 2, 100), repeatedSector(42, 4),
                                            damagedAt(44, 1, 0xB0, 5), droppedSector(1, 3), cutSector(70, 9, 50)})),
          d88test::buildDisk(
              changed(good, {damagedAt(40, 3, 0xA0, 7), damagedAt(41, 2, 0xB0, 200), cleanChange(43, 6),
                             droppedSector(44, 1), droppedSector(1, 3), droppedSector(70, 9), fullRepeat})),
          d88test::buildDisk(changed(good, {damagedAt(40, 3, 0xB0, 100), droppedSector(41, 2), droppedSector(44, 1),
                                            droppedSector(1, 3), droppedSector(70, 9)}))},
         {"--merge"},
         1,
         {{0, 1, 3, "missing", nullptr, nullptr, nullptr, false},
          {0, 40, 3, "voted", nullptr, nullptr, nullptr, true},
          {0, 41, 2, "unsure", "disk0.d88", "disk1.d88", nullptr, true},
          {0, 42, 4, "repeated ID", "disk0.d88", nullptr, nullptr, true},
          {0, 43, 6, "contested", "disk0.d88", nullptr, "disk1.d88", true},
          {0, 44, 1, "unsure", "disk0.d88", nullptr, nullptr, true},
          {0, 70, 9, "short", "disk0.d88", nullptr, nullptr, true}},
         {{0, 1, 2}},
         {{50, 5}},
         nullptr},
        {"two disks, one of them in one dump only, with a sector not clean",
         {d88test::buildImage({good, changed(second, {damagedAt(5, 5, 0xB0, 1)})}), d88test::buildDisk(good)},
         {},
         1,
         {{1, 5, 5, "unsure", "disk0.d88", nullptr, nullptr, true}},
         {{0, 1}, {0}},
         {},
         nullptr},
        {"-d 1 repairs that disk alone",
         {d88test::buildImage({good, second}), d88test::buildImage({good, second})},
         {"-d", "1"},
         0,
         {},
         {{0, 1}},
         {},
         nullptr},
        {"two disks have no IMD form", {d88test::buildImage({good, second})}, {}, 1, {}, {}, {}, "not-imd"},
    };
    KeysByKind kinds;
    for (const RepairJsonCase& c : cases) {
        SCOPED_TRACE(c.what);
        const JsonRun run(c.dumps);
        std::vector<std::string> args = c.options;
        // The one failing case asks for an IMD file, a form that cannot hold two disks. The ending
        // of the name chooses the format.
        const std::string out = c.failure != nullptr ? "out.imd" : "out.d88";
        // --check is first here as well, so that --json can go right behind it.
        args.insert(args.begin(), {"--check", "--repair-to=" + out});
        const RunResult plain = run.start(args);
        args.insert(args.begin() + 1, "--json");
        const RunResult json = run.start(args);
        EXPECT_EQ(plain.status, c.status);
        EXPECT_EQ(json.status, c.status);
        EXPECT_EQ(plain.out, "");
        const Json o = parseOne(json.out);
        collectKeys(o, "repair", kinds);
        EXPECT_EQ(o["kind"].string, "repair");
        EXPECT_EQ(o["out"].string, out);
        EXPECT_EQ(o["format"].string, c.failure != nullptr ? "imd" : "d88");
        EXPECT_EQ(o["clean"].boolean, c.status == 0);
        // Without -d all the disks are repaired. The one asked for is read from the last option,
        // so the number has to stand at the end of the list.
        const bool everyDisk = std::find(c.options.begin(), c.options.end(), "-d") == c.options.end();
        EXPECT_EQ(o["every_disk"].boolean, everyDisk);
        const std::string prefix = "pralk: " + out + ": ";
        // stderr holds the same but the account, which is the object's.
        std::string others;
        // Lines that begin with the output's name are the account, which --json moves into the
        // object. All the others have to appear on stderr unchanged.
        for (const std::string& line : splitLines(plain.err)) {
            others += line.rfind(prefix, 0) == 0 ? "" : line + "\n";
        }
        EXPECT_EQ(json.err, others);

        ASSERT_EQ(o["dumps"].size(), c.dumps.size());
        for (std::size_t k = 0; k < c.dumps.size(); ++k) {
            EXPECT_EQ(o["dumps"][k]["path"].string, run.paths[k]);
            // The image is opened here through the library, so the number of disks is checked
            // against a second source.
            d88::D88Image image;
            ASSERT_TRUE(image.open(run.paths[k].c_str()));
            EXPECT_EQ(o["dumps"][k]["disk_count"].asInt(), image.diskCount());
        }
        if (c.failure != nullptr) {
            EXPECT_EQ(o["failure"]["reason"].string, c.failure);
            EXPECT_EQ(o["disks"].size(), 0U);
            EXPECT_NE(plain.err.find(o["failure"]["detail"].string), std::string::npos);
            // After a failure there are no disks and no track lines, so the comparisons below do
            // not apply.
            continue;
        }
        EXPECT_TRUE(o["failure"].isNull());
        const auto tracks = accountTracks(plain.err, prefix);
        std::vector<SaidSector> said;
        std::set<std::pair<int, int>> leftOut;
        const Json& disks = o["disks"];
        ASSERT_EQ(disks.size(), c.holders.size());
        // The account names the disk on its lines only when there are several, and this decides
        // both the prefix to look for and the key of the track.
        const bool several = disks.size() > 1;
        Json::Type totalsType = Json::Type::Null;
        std::int64_t sectors = 0;
        for (std::size_t i = 0; i < disks.size(); ++i) {
            const Json& d = disks[i];
            const int disk = static_cast<int>(d["disk"].asInt());
            EXPECT_EQ(disk, everyDisk ? static_cast<int>(i) : std::stoi(c.options.back()));
            std::vector<int> holders;
            for (const Json& p : d["dumps"].items) {
                // Turns each path into its place among the dumps. An unknown path gives the number
                // of dumps, which is no valid index and fails the comparison.
                holders.push_back(
                    static_cast<int>(std::find(run.paths.begin(), run.paths.end(), p.string) - run.paths.begin()));
            }
            EXPECT_EQ(holders, c.holders[i]);
            const std::string diskPrefix = prefix + (several ? "disk " + std::to_string(disk) + ": " : "");
            EXPECT_NE(plain.err.find(diskPrefix + totalsLine(d["totals"]) + "\n"), std::string::npos)
                << totalsLine(d["totals"]);
            // A disk is clean exactly when all its sectors are.
            EXPECT_EQ(d["clean"].boolean, d["totals"]["clean"].asInt() == d["totals"]["sectors"].asInt());
            sectors += d["totals"]["sectors"].asInt();
            std::size_t trackLines = 0;
            for (const Json& t : d["tracks"].items) {
                // With -d 1 the object says disk 1, but its lines carry no disk part and were
                // stored under 0.
                const auto line = tracks.find({several ? disk : 0, static_cast<int>(t["track"].asInt())});
                ASSERT_NE(line, tracks.end()) << "track " << t["track"].asInt();
                ++trackLines;
                EXPECT_EQ(t["clean"].asInt(), line->second.clean);
                EXPECT_EQ(t["count"].asInt(), line->second.count);
                // Clean sectors are not listed, just counted: a track with 15 of 16 clean has one
                // entry.
                EXPECT_EQ(t["sectors"].size(), static_cast<std::size_t>(t["count"].asInt() - t["clean"].asInt()));
                for (const Json& s : t["sectors"].items) {
                    const std::string id = std::to_string(s["c"].asInt()) + "/" + std::to_string(s["h"].asInt()) + "/" +
                                           std::to_string(s["r"].asInt()) + "/" + std::to_string(s["n"].asInt());
                    // The line has to give the same ID with the same state word, "2/1/5/1 unsure"
                    // for track 5 sector 5.
                    EXPECT_NE(line->second.words.find(id + " " + s["state"].string), std::string::npos)
                        << line->second.words;
                    // The dumps are named by their paths; the table by their file names.
                    const auto name = [](const Json& v) {
                        return v.isNull() ? std::string() : fs::path(v.string).filename().string();
                    };
                    // Just the place is used afterwards, by the lookup below, and the size at the
                    // end. The names are left null because the comparison takes them from the
                    // object.
                    said.push_back({disk, static_cast<int>(t["track"].asInt()), static_cast<int>(s["r"].asInt()),
                                    s["state"].string, nullptr, nullptr, nullptr, s["written"].boolean});
                    const auto expected = std::find_if(c.sectors.begin(), c.sectors.end(), [&](const SaidSector& e) {
                        return e.disk == disk && e.track == said.back().track && e.r == said.back().r;
                    });
                    // Each sector found must be in the table. The sizes compared after the loop
                    // make sure that none in the table was left out.
                    ASSERT_NE(expected, c.sectors.end()) << id;
                    EXPECT_EQ(s["state"].string, expected->state) << id;
                    EXPECT_EQ(name(s["from"]), expected->from != nullptr ? expected->from : "") << id;
                    EXPECT_EQ(name(s["filled_from"]), expected->filledFrom != nullptr ? expected->filledFrom : "")
                        << id;
                    EXPECT_EQ(name(s["contested_with"]),
                              expected->contestedWith != nullptr ? expected->contestedWith : "")
                        << id;
                    EXPECT_EQ(s["written"].boolean, expected->written) << id;
                    // The status goes with what was written, so a sector that is not in the output
                    // has none.
                    EXPECT_EQ(s["status"].isNull(), !expected->written) << id;
                }
            }
            std::size_t linesOfDisk = 0;
            for (const auto& [at, line] : tracks) {
                linesOfDisk += at.first == (several ? disk : 0) ? 1 : 0;
            }
            // The objects were each found among the lines, and equal numbers mean that no track
            // line is without its object.
            EXPECT_EQ(trackLines, linesOfDisk) << "a track object for each track line";
            for (const Json& l : d["left_out"].items) {
                leftOut.insert({static_cast<int>(l["track"].asInt()), static_cast<int>(l["r"].asInt())});
                EXPECT_NE(
                    plain.err.find(diskPrefix + "track " + std::to_string(l["track"].asInt()) + ": a repeat of " +
                                   std::to_string(l["c"].asInt()) + "/" + std::to_string(l["h"].asInt()) + "/" +
                                   std::to_string(l["r"].asInt()) + "/" + std::to_string(l["n"].asInt()) + " left out"),
                    std::string::npos);
            }
            totalsType = d["totals"].type;
        }
        EXPECT_EQ(said.size(), c.sectors.size());
        const std::set<std::pair<int, int>> wantLeftOut(c.leftOut.begin(), c.leftOut.end());
        EXPECT_EQ(leftOut, wantLeftOut);
        EXPECT_EQ(totalsType, Json::Type::Object);
        // The total over all disks is the sum of the disks' own totals.
        EXPECT_EQ(o["totals"]["sectors"].asInt(), sectors);
    }
    for (const char* kind :
         {"repair", "repair.dumps", "repair.disks", "repair.disks.tracks", "repair.disks.tracks.sectors",
          "repair.disks.left_out", "repair.disks.totals", "repair.totals", "repair.failure"}) {
        EXPECT_EQ(kinds.count(kind), 1U) << kind << " never seen";
    }
    for (const auto& [kind, keySets] : kinds) {
        EXPECT_EQ(keySets.size(), 1U) << kind << " has " << keySets.size() << " sets of keys";
    }
}

// ---- The writer ----------------------------------------------------------------

// The oracle the checks above stand on refuses what strict JSON refuses.
TEST(JsonOracle, RefusesWhatIsNotStrictJson) {
    // One breach of the rules in each text: commas left over, a leading zero, text after the
    // value, a repeated name, a raw control character, five forms of bad UTF-8 or a lone
    // surrogate, nothing at all, and a missing colon. A parser that let one of these pass would
    // make the checks above worth less.
    const std::string refused[] = {
        "{\"a\":1,}",
        "[1,]",
        "[01]",
        "{\"a\":1} x",
        R"({"a":1,"a":2})",
        "[\"\x01\"]",
        "[\"\xe9\"]",
        "[\"\xc0\xaf\"]",
        "[\"\xed\xa0\x80\"]",
        R"(["\ud800"])",
        "[\"\xf4\x90\x80\x80\"]",
        "",
        "{\"a\" 1}",
    };
    for (const std::string& text : refused) {
        SCOPED_TRACE(text);
        Json value;
        std::string error;
        EXPECT_FALSE(d88test::parseJson(text, value, error));
        // A refusal must come with its reason, for the library's errors and for the repeated name
        // alike.
        EXPECT_FALSE(error.empty());
    }
    Json value;
    std::string error;
    // Shows what must still pass: blanks around the value, an escaped and a plain character in one
    // string, and the name "a" in two objects, one inside the other, which is no repeat.
    ASSERT_TRUE(d88test::parseJson(" {\"b\":[1,-2,3.5,\"\\u00e9\xe3\x81\x82\"],\"a\":{\"a\":null}} ", value, error))
        << error;
    ASSERT_EQ(value.members.size(), 2U);
    EXPECT_EQ(value.members[0].first, "b");  // in the order written
    EXPECT_EQ(value["b"][1].asInt(), -2);
    // 3.5 is a number without an integer value, so asInt gives its -1.
    EXPECT_EQ(value["b"][2].asInt(), -1);  // no integer
    EXPECT_EQ(value["b"][3].string, "\xc3\xa9\xe3\x81\x82");
    EXPECT_TRUE(value["a"]["a"].isNull());
}

// Runs `write` on a new writer and returns the text. `size` must be larger than the text is long:
// finish gives the full length even when the buffer was too small, and the terminator needs a
// place too.
std::string written(const std::function<void(pralk::JsonWriter&)>& write, std::size_t size = 4096) {
    std::vector<char> buffer(size);
    pralk::JsonWriter out(buffer.data(), buffer.size());
    write(out);
    const std::size_t length = out.finish();
    EXPECT_LT(length, size);
    return std::string(buffer.data(), length);
}

TEST(JsonWriter, StringsAreValidJsonWhateverTheBytes) {
    const struct {
        std::string bytes;
        std::string json;
    } cases[] = {
        {"plain", "\"plain\""},
        {"\"\\/", R"("\"\\/")"},
        {std::string("\x00\x01\x1f\x7f", 4), "\"\\u0000\\u0001\\u001f\x7f\""},
        {"\b\f\n\r\t", R"("\b\f\n\r\t")"},
        {"\xc3\xa9\xe3\x81\x82\xf0\x9f\x98\x80", "\"\xc3\xa9\xe3\x81\x82\xf0\x9f\x98\x80\""},  // é, あ, an emoji
        {"\xe9", R"("\u00e9")"},                                                               // Latin-1 é, no UTF-8
        {"\xc0\xaf", R"("\u00c0\u00af")"},                                                     // an overlong '/'
        {"\xed\xa0\x80", R"("\u00ed\u00a0\u0080")"},                                           // a surrogate
        {"\xf4\x90\x80\x80", R"("\u00f4\u0090\u0080\u0080")"},                                 // past U+10FFFF
        {"\xe3\x81", R"("\u00e3\u0081")"},                                                     // cut short
        {"a\xe3\x81z", R"("a\u00e3\u0081z")"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        const std::string text = written([&](pralk::JsonWriter& out) { out.string(c.bytes.data(), c.bytes.size()); });
        EXPECT_EQ(text, c.json);
        Json value;
        std::string error;
        EXPECT_TRUE(d88test::parseJson(text, value, error)) << error;
    }
    // Every byte value, and every pair of them: always valid JSON.
    std::string all;
    // The second byte goes from 0 to 255 in steps of 15, which is 18 values. That makes 256 * 18
    // pairs, 9216 bytes, with every value of the first byte followed by bytes from all parts of
    // the range.
    for (int b = 0; b < 256; ++b) {
        for (int c = 0; c < 256; c += 15) {
            all += static_cast<char>(b);
            all += static_cast<char>(c);
        }
    }
    Json value;
    std::string error;
    // Even if every byte became a six-character escape the text would be about 55000 characters,
    // well within 1 << 20.
    const std::string text = written([&](pralk::JsonWriter& out) { out.string(all.data(), all.size()); }, 1 << 20);
    EXPECT_TRUE(d88test::parseJson(text, value, error)) << error;
}

TEST(JsonWriter, StructureAndBuffers) {
    // One document with all the parts, used for each kind of buffer below. The calls give no
    // commas and colons; the writer has to put them in, also around the empty object and the empty
    // array.
    const auto write = [](pralk::JsonWriter& out) {
        out.beginObject();
        out.key("a");
        out.number(0);
        out.key("b");
        out.beginArray();
        out.number(-7);
        out.number(999);
        out.number(1000);
        // Written as a subtraction because 9223372036854775808 does not fit a long long, so the
        // smallest value cannot be one literal.
        out.number(-9223372036854775807LL - 1);
        out.boolean(true);
        out.null();
        out.beginObject();
        out.endObject();
        out.beginArray();
        out.endArray();
        out.endArray();
        out.key("c");
        out.stringOrNull(nullptr);
        out.endObject();
    };
    const std::string whole = R"({"a":0,"b":[-7,999,1000,-9223372036854775808,true,null,{},[]],"c":null})";
    EXPECT_EQ(written(write), whole);
    // Too small a buffer: cut short, NUL-terminated, and the whole length told.
    char small[10];
    pralk::JsonWriter cut(small, sizeof small);
    write(cut);
    // Ten bytes hold nine characters and the terminator, yet the length returned is that of the
    // whole text. A caller can learn from it how large a buffer is needed.
    EXPECT_EQ(cut.finish(), whole.size());
    EXPECT_EQ(std::string(small), whole.substr(0, 9));
    // No buffer at all: the length only.
    pralk::JsonWriter none(nullptr, 0);
    write(none);
    EXPECT_EQ(none.finish(), whole.size());
    // A buffer that flushes: the same text, in pieces.
    std::string flushed;
    // Shorter than most of the pieces written, so a number such as 1000 has to be split over
    // several flushes.
    char tiny[3];
    pralk::JsonWriter out(
        tiny, sizeof tiny,
        [](void* into, const char* text, std::size_t length) { static_cast<std::string*>(into)->append(text, length); },
        &flushed);
    write(out);
    EXPECT_EQ(out.finish(), whole.size());
    EXPECT_EQ(flushed, whole);
}

// The whole object into buffers of every kind: one that holds it, one that
// flushes a few bytes at a time, and one too small, cut short and counted.
TEST(JsonWriter, TheCheckFitsTheCallersBuffer) {
    // The name has a byte that is not UTF-8 and a quote, so the escapes too are split at the ends
    // of small buffers. The dropped sector makes PROG short.
    Disk d = standard();
    d.name = "\xff\"";
    dropSector(d, 2, 2);
    const d88test::TempDir dir;
    const std::string path = dir.file("disk.d88");
    d88test::writeFile(path, d88test::buildDisk(d));
    d88::D88Image image;
    ASSERT_TRUE(image.open(path.c_str()));
    ASSERT_TRUE(image.selectDisk(0));
    pralk::DumpSet dumps;
    dumps.add(image, path.c_str());
    // Static, so the result does not take its space from the stack.
    static pralk::CheckResult result;
    // False because PROG is not complete, which is the verdict on the disk and no failure to check
    // it.
    EXPECT_FALSE(pralk::checkDumps(dumps, false, result));

    // The text to compare with, written once into a buffer that is large enough and then parsed,
    // so the pieces below are measured against valid JSON.
    const std::string whole =
        written([&](pralk::JsonWriter& out) { pralk::writeCheckJson(dumps, result, out); }, 1 << 20);
    Json value;
    std::string error;
    ASSERT_TRUE(d88test::parseJson(whole, value, error)) << error;
    EXPECT_EQ(value["files"][1]["state"].string, "short");
    EXPECT_EQ(value["disk_name"].string, "\xc3\xbf\"");

    // From one byte, with no room for text beside a terminator, up to a buffer of 4096.
    for (const std::size_t size : {std::size_t{1}, std::size_t{7}, std::size_t{319}, std::size_t{4096}}) {
        SCOPED_TRACE(size);
        std::string flushed;
        std::vector<char> buffer(size);
        pralk::JsonWriter out(
            buffer.data(), buffer.size(),
            [](void* into, const char* text, std::size_t length) {
                static_cast<std::string*>(into)->append(text, length);
            },
            &flushed);
        // The same dumps and result are written again for each buffer, so the text must depend on
        // nothing the earlier writing left behind.
        pralk::writeCheckJson(dumps, result, out);
        EXPECT_EQ(out.finish(), whole.size());
        EXPECT_EQ(flushed, whole);

        std::vector<char> small(size);
        pralk::JsonWriter cut(small.data(), small.size());
        pralk::writeCheckJson(dumps, result, cut);
        EXPECT_EQ(cut.finish(), whole.size());
        // A buffer of `size` keeps size - 1 characters and a terminator, so one of size 1 holds
        // the empty string. If the buffer is larger than the text, substr stops at the text's end.
        EXPECT_EQ(std::string(small.data()), whole.substr(0, size - 1));
    }
}

}  // namespace
