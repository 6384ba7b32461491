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
#include "engine/check/check_json.h"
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

const char* const kNames[] = {"DRIVER", "PROG",  "PCMDAT", "MUS00", "MUS01", "MUS02", "MUS03",
                              "MUS04",  "MUS05", "MUS06",  "MUS07", "MUS08", "MUS09", "MUS10"};
constexpr int kFileCount = 14;

Disk standard() { return d88test::standardDisk(80, 1); }

Record& recordOf(Disk& disk, int track, int r) {
    auto& records = disk.tracks[track];
    return *std::find_if(records.begin(), records.end(), [&](const Record& rec) { return rec.r == r; });
}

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
        EXPECT_TRUE(d88test::parseJson(line, value, error)) << error << "\n" << line.substr(0, 200);
        EXPECT_EQ(value.type, Json::Type::Object);
        EXPECT_EQ(value["schema"].asInt(), 1);
        objects.push_back(value);
    }
    return objects;
}

Json parseOne(const std::string& out) {
    const std::vector<Json> objects = parseLines(out);
    EXPECT_EQ(objects.size(), 1U);
    return objects.empty() ? Json{} : objects[0];
}

// ---- What the plain report says --------------------------------------------

struct ReportLine {
    int length = -1;
    std::string word;  // the state word, as the line begins
    std::string rest;  // after "word: "
};

std::map<std::string, ReportLine> reportLines(const std::string& out) {
    std::map<std::string, ReportLine> lines;
    for (const std::string& line : splitLines(out)) {
        std::istringstream in(line);
        std::string name;
        int length = -1;
        in >> name >> length;
        if (std::find(std::begin(kNames), std::end(kNames), name) == std::end(kNames) || line.size() < 14) {
            continue;
        }
        ReportLine r;
        r.length = length;
        std::string text = line.substr(14);  // "%-6s %5d  "
        const std::size_t colon = text.find(':');
        r.word = text.substr(0, colon);
        r.rest = colon == std::string::npos ? "" : text.substr(colon + 2);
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
    std::string text = "sector " + std::to_string(stop["c"].asInt()) + "/" + std::to_string(stop["h"].asInt()) + "/" +
                       std::to_string(stop["r"].asInt()) + "/" + std::to_string(stop["n"].asInt()) + " of track " +
                       std::to_string(stop["track"].asInt()) + " ";
    if (stop["state"].string == "short") {
        return text + "holds only " + std::to_string(stop["bytes"].asInt()) + " of its 256 bytes";
    }
    return text + "is missing";
}

std::int64_t count(const Json& ranges, bool zeros) {
    return std::count_if(ranges.items.begin(), ranges.items.end(),
                         [&](const Json& r) { return r["zeros"].boolean == zeros; });
}

// The file's object against its report line: the same word and length, and the
// numbers the line gives for its state.
void compareFile(const Json& file, const ReportLine& line) {
    SCOPED_TRACE(file["name"].string);
    EXPECT_EQ(file["state"].string, line.word);
    EXPECT_EQ(file["length"].asInt(), line.length);
    EXPECT_EQ(file["complete"].boolean, line.word == "complete");
    const std::string& state = line.word;
    if (state == "complete") {
        EXPECT_TRUE(file["stop"].isNull());
        EXPECT_EQ(file["bytes"].asInt(), line.length);
    } else if (state == "short") {
        EXPECT_EQ(line.rest, std::to_string(file["bytes"].asInt()) + " of " + std::to_string(line.length) + " bytes; " +
                                 stopWords(file["stop"]));
    } else if (state == "absent") {
        EXPECT_EQ(line.rest, stopWords(file["stop"]));
        EXPECT_EQ(file["bytes"].asInt(), 0);
        ASSERT_EQ(file["ranges"].size(), 1U);
        EXPECT_EQ(file["ranges"][0]["first"].asInt(), 0);
        EXPECT_EQ(file["ranges"][0]["last"].asInt(), line.length - 1);
        EXPECT_TRUE(file["ranges"][0]["zeros"].boolean);
    } else if (state == "holes") {
        const std::int64_t holes = count(file["ranges"], true);
        EXPECT_EQ(line.rest, std::to_string(file["bytes"].asInt()) + " of " + std::to_string(line.length) +
                                 " bytes held, " + std::to_string(holes) + " sector" + (holes == 1 ? "" : "s") +
                                 " missing or short; first " + stopWords(file["stop"]));
    } else if (state == "other layout") {
        EXPECT_EQ(line.rest.substr(0, line.rest.find(" holds")),
                  "track " + std::to_string(file["other_track"].asInt()));
    } else if (state == "unsure" || state == "voted" || state == "contested") {
        // Their sectors are counted in the line; each is a range of the file.
        std::map<std::string, int> bySector;
        for (const Json& s : file["sectors"].items) {
            ++bySector[s["state"].string];
        }
        const std::string counted = state == "voted" ? "voted" : state == "contested" ? "contested" : "";
        if (!counted.empty()) {
            EXPECT_EQ(line.rest.substr(0, line.rest.find(' ')), std::to_string(bySector[counted]));
        }
        EXPECT_GT(count(file["ranges"], false), 0);
    }
}

// ---- What the map says -------------------------------------------------------

// The mark the map puts after a cell's letter for each sector state word.
char markOf(const std::string& state) {
    const std::map<std::string, char> marks = {
        {"present", ' '},       {"missing", '!'}, {"short", '~'},     {"recorded with an error", '*'},
        {"repeated ID", '='},   {"voted", '%'},   {"contested", '#'}, {"deleted-data mark", '-'},
        {"no clean copy", '?'},
    };
    const auto it = marks.find(state);
    return it == marks.end() ? 'X' : it->second;
}

struct Cell {
    char letter;
    char dump;  // 0 without a merge
    char mark;
};

// The map's cells by (track, sector), read from the check's plain output.
std::map<std::pair<int, int>, Cell> mapCells(const std::string& out, bool merged) {
    std::map<std::pair<int, int>, Cell> cells;
    const std::size_t width = merged ? 4 : 3;
    for (const std::string& line : splitLines(out)) {
        if (line.size() < 7 || line[0] != ' ' || line.compare(0, 5, "track") == 0) {
            continue;
        }
        const int track = std::stoi(line.substr(0, 5));
        for (int i = 0; i < 16; ++i) {
            std::string cell = line.size() > 5 + i * width ? line.substr(5 + i * width, width) : "";
            cell.resize(width, ' ');
            cells[{track, i + 1}] = Cell{cell[1], merged ? cell[2] : '\0', cell[width - 1]};
        }
    }
    return cells;
}

char dumpMark(std::int64_t k) { return k < 10 ? static_cast<char>('0' + k) : static_cast<char>('A' + k - 10); }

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
            ASSERT_EQ(cells.count({track, r}), 1U);
            const Cell& cell = cells.at({track, r});
            EXPECT_EQ(cell.letter, static_cast<char>('A' + i));
            // A track laid out otherwise marks its present and missing sectors so.
            const std::string& state = s["state"].string;
            const bool plainState = state == "present" || state == "missing";
            EXPECT_EQ(cell.mark, laidOtherwise.count(track) != 0 && plainState ? '^' : markOf(state)) << state;
            EXPECT_EQ(s["c"].asInt(), track / 2);
            EXPECT_EQ(s["h"].asInt(), track % 2);
            EXPECT_EQ(s["n"].asInt(), 1);
            // A record's flags, as the map marks them; none only for a sector with no record.
            const Json& flags = s["flags"];
            EXPECT_TRUE(!flags.isNull() || s["state"].string == "missing");
            if (!merged && !flags.isNull()) {
                // Every flag is there, plain or not.
                const auto flag = [&](const char* name, std::int64_t /*plain*/) {
                    EXPECT_TRUE(flags.has(name)) << name;
                    return flags[name].asInt();
                };
                const bool whole = s["state"].string != "missing" && s["state"].string != "short";
                EXPECT_EQ(cell.mark == '*', whole && (flag("status", 0) & 0xF0) >= 0xA0);
                EXPECT_EQ(cell.mark == '=', whole && flags["repeated"].boolean);
                EXPECT_EQ(cell.mark == '-', whole && flag("deleted", 0) == 0x10);
                EXPECT_EQ(flag("data_length", 256) == 256, whole);
                flag("density", 0);
                EXPECT_EQ(flags["repeated"].type, Json::Type::Bool);
                EXPECT_EQ(flags.size(), 5U);
            }
            EXPECT_TRUE(s.has("dump") && s.has("copies"));
            if (!merged) {
                // A lone image: the one dump holds each sector that is there.
                EXPECT_EQ(s["dump"].isNull(), s["state"].string == "missing");
                EXPECT_EQ(s["copies"].asInt(), s["state"].string == "missing" ? 0 : 1);
            } else {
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
        if (!joined.empty() && joined.back().last + 1 == one.first && joined.back().cause == one.cause) {
            joined.back().last = one.last;
            joined.back().toTrack = one.toTrack;
            joined.back().toR = one.toR;
        } else {
            joined.push_back(one);
        }
    }
    std::string list;
    for (std::size_t i = 0; i < joined.size() && i < 5; ++i) {
        const Joined& j = joined[i];
        list += (list.empty() ? "" : ", ") + std::string("bytes ") + std::to_string(j.first) + "-" +
                std::to_string(j.last) + " (track " + std::to_string(j.fromTrack) + " ";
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
    const auto unsure = cutNotes(cut.err, "unsure");
    const auto holes = cutNotes(cut.err, "holes, written as zeros");
    for (const Json& file : object["files"].items) {
        const std::string& name = file["name"].string;
        SCOPED_TRACE(name);
        if (file["state"].string == "absent") {
            EXPECT_EQ(cut.out.find("cutting ... " + name + "\n"), std::string::npos);
            continue;
        }
        EXPECT_NE(cut.out.find("cutting ... " + name + "\n"), std::string::npos);
        const std::string unsureList = rangeList(file["ranges"], false);
        EXPECT_EQ(unsure.count(name) != 0 ? unsure.at(name) : "", unsureList);
        if (salvage) {
            EXPECT_EQ(holes.count(name) != 0 ? holes.at(name) : "", rangeList(file["ranges"], true));
        } else if (file["state"].string == "short") {
            EXPECT_NE(cut.err.find("pralk: " + name + ": only " + std::to_string(file["bytes"].asInt()) + " of its " +
                                   std::to_string(file["length"].asInt()) + " bytes could be read\n"),
                      std::string::npos);
            const Json& ranges = file["ranges"];
            ASSERT_GT(ranges.size(), 0U);
            EXPECT_EQ(ranges[ranges.size() - 1]["last"].asInt(), file["length"].asInt() - 1);
        }
    }
}

// ---- Runs ----------------------------------------------------------------------

struct JsonRun : d88test::DumpsRun {
    explicit JsonRun(const std::vector<Bytes>& images, const std::string& name = "disk") : DumpsRun(images, name) {}
};

// The object against the plain check of the same images with the same options,
// and against a real cut.
void compareWithPlain(const std::vector<Bytes>& images, const std::vector<std::string>& options) {
    const JsonRun run(images);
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
    EXPECT_EQ(plain.err, note.empty() ? "" : "pralk: " + run.paths[0] + ": " + note + "\n");
    EXPECT_EQ(object["layout_otherwise"].boolean, plain.out.find("other layout") != std::string::npos);
    EXPECT_EQ(object["blank"].boolean, plain.err.find("the disk looks blank") != std::string::npos);
    EXPECT_EQ(object["fill"].isNull(), !object["blank"].boolean);

    const bool merged = images.size() > 1;
    const Json& dumps = object["dumps"];
    ASSERT_EQ(dumps.size(), images.size());
    for (std::size_t k = 0; k < images.size(); ++k) {
        EXPECT_EQ(dumps[k]["path"].string, run.paths[k]);
        if (merged) {
            EXPECT_NE(
                plain.out.find(std::string(1, dumpMark(static_cast<std::int64_t>(k))) + " " + run.paths[k] + "\n"),
                std::string::npos)
                << "the map's legend lists the dump";
        }
    }

    const Json& files = object["files"];
    ASSERT_EQ(files.size(), static_cast<std::size_t>(kFileCount));
    const auto lines = reportLines(plain.out);
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(kFileCount));
    for (int i = 0; i < kFileCount; ++i) {
        EXPECT_EQ(files[i]["name"].string, kNames[i]);
        compareFile(files[i], lines.at(kNames[i]));
        if (merged && files[i]["state"].string == "complete" && !lines.at(kNames[i]).rest.empty()) {
            // "complete from several dumps: 0, 1"
            std::string listed;
            for (const Json& k : files[i]["dumps"].items) {
                listed += (listed.empty() ? "" : ", ") + std::string(1, dumpMark(k.asInt()));
            }
            EXPECT_EQ(lines.at(kNames[i]).rest, listed);
        }
    }
    compareSectors(files, object["other_tracks"], plain.out, merged);

    std::vector<std::string> cutOptions;
    for (const std::string& o : options) {
        cutOptions.push_back(o);
    }
    compareWithCut(object, run.start(cutOptions), salvage);
}

struct Case {
    const char* what;
    std::function<Disk()> disk;
    std::vector<std::string> options;
};

// One image in each of the states a file and a sector can have alone.
TEST(PralkJson, AgreesWithTheReportTheMapAndTheCut) {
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
             recordOf(d, 3, 1).data.resize(128);
             return d;
         },
         {}},
        {"a first sector too short to count, recorded with an error",
         [] {
             Disk d = standard();
             recordOf(d, 22, 13).data.resize(255);
             recordOf(d, 22, 13).status = 0xB0;
             return d;
         },
         {}},
        {"an absent track",
         [] {
             Disk d = standard();
             d.tracks.erase(20);
             return d;
         },
         {}},
        {"sectors recorded with errors, a repeated ID and a deleted one",
         [] {
             Disk d = standard();
             recordOf(d, 1, 3).status = 0xB0;
             recordOf(d, 2, 7).status = 0xA0;
             recordOf(d, 13, 2).deleted = 0x10;
             auto& records = d.tracks[21];
             Record twin = recordOf(d, 21, 10);
             twin.data.assign(twin.data.size(), 0xEE);
             records.push_back(twin);
             return d;
         },
         {}},
        {"holes with --salvage",
         [] {
             Disk d = standard();
             dropSector(d, 2, 2);
             recordOf(d, 14, 5).data.resize(100);
             d.tracks.erase(24);
             return d;
         },
         {"--salvage"}},
        {"tracks laid out otherwise",
         [] {
             Disk d = standard();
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
        compareWithPlain({d88test::buildDisk(c.disk())}, c.options);
    }
}

// Three dumps of one disk: each file in another of the merge's states.
TEST(PralkJson, AMergeNamesItsDumps) {
    Disk first = standard();
    Disk second = standard();
    Disk third = standard();
    dropSector(first, 2, 2);  // PROG: complete from dumps 0 and 1
    // PCMDAT: two clean copies that differ.
    recordOf(second, 13, 1).data[0] ^= 0xFF;
    // MUS00: three damaged copies, each wrong in another byte, settled by a vote.
    recordOf(first, 20, 1).status = 0xB0;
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
        compareWithPlain(dumps, {"--merge"});
    }
    {
        SCOPED_TRACE("--merge --salvage");
        compareWithPlain(dumps, {"--merge", "--salvage"});
    }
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
    EXPECT_EQ(object["files"][1]["dumps"].size(), 2U);
}

// A collection's objects, one a line in the order given, each saying what the
// collection's plain line says of the same image.
TEST(PralkJson, ACollectionStreamsOneObjectForEachImage) {
    const d88test::TempDir dir;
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
    const d88test::TempDir work;
    std::vector<std::string> args = {"--check"};
    args.insert(args.end(), images.begin(), images.end());
    const RunResult plain = d88test::runProgram(PRALK_EXE, args, work.path(), {"LC_ALL=C"});
    args.emplace_back("--json");
    const RunResult json = d88test::runProgram(PRALK_EXE, args, work.path(), {"LC_ALL=C"});
    EXPECT_EQ(json.status, plain.status);
    EXPECT_EQ(json.status, 1);
    EXPECT_EQ(json.err, "");
    const std::vector<Json> objects = parseLines(json.out);
    const std::vector<std::string> lines = splitLines(plain.out);
    ASSERT_EQ(objects.size(), images.size());
    ASSERT_EQ(lines.size(), images.size());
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
        const std::string said = lines[i].substr(head.size());
        if (!o["checked"].boolean) {
            ASSERT_EQ(problemWords.count(o["problem"].string), 1U) << o["problem"].string;
            std::string expected = problemWords.at(o["problem"].string);
            const std::size_t at = expected.find('%');
            if (at != std::string::npos) {
                expected.replace(at, 1, o["reason"].string);
            }
            EXPECT_EQ(said, expected);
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
        std::map<std::string, int> counts;
        for (const Json& f : o["files"].items) {
            ++counts[f["state"].string];
        }
        EXPECT_EQ(said, "disk 0: " + std::to_string(counts["complete"]) + " complete, " +
                            std::to_string(counts["short"]) + " short, " + std::to_string(counts["unsure"]) +
                            " unsure, " + std::to_string(counts["absent"]) + " absent");
        EXPECT_EQ(o["complete"].boolean, counts["complete"] == kFileCount);
        for (const char* state : {"complete", "short", "unsure", "absent", "blank"}) {
            EXPECT_EQ(o["counts"][state].asInt(), counts[state]) << state;
        }
        EXPECT_EQ(o["disk_count"].asInt(), images[i].find("pair") != std::string::npos ? 2 : 1);
    }
    EXPECT_EQ(objects[3]["reason"].string, "none of the tracks its table names is in the file");
    EXPECT_EQ(objects[6]["reason"].string, "No such file or directory");

    // A single image that is refused still gets its object, beside the message.
    const RunResult refused =
        d88test::runProgram(PRALK_EXE, {"--check", "--json", images[3]}, work.path(), {"LC_ALL=C"});
    const RunResult refusedPlain = d88test::runProgram(PRALK_EXE, {"--check", images[3]}, work.path(), {"LC_ALL=C"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, refusedPlain.err);
    const Json one = parseOne(refused.out);
    EXPECT_EQ(one["problem"].string, "not-d88");
    EXPECT_EQ(one["not_d88"].string, objects[3]["reason"].string);
    EXPECT_EQ(one["file_size"].asInt(), 4096);

    // A good collection: status 0, as the plain check's.
    const RunResult good =
        d88test::runProgram(PRALK_EXE, {"--check", "--json", images[0], images[7]}, work.path(), {"LC_ALL=C"});
    EXPECT_EQ(good.status, 0);
    EXPECT_EQ(parseLines(good.out).size(), 2U);
}

// What the one-line verdicts say beside the files: the disk's name and
// protection, and a file cut short; bytes that are not UTF-8 in a path and in a
// disk name come out as documented, and the text stays valid JSON.
TEST(PralkJson, VerdictsAndBytesThatAreNotUtf8) {
    Disk d = standard();
    d.name = "\x83\x74\x83\x40 \"q\"\\\x01";  // Shift-JIS, a quote, a backslash, a control character
    d.writeProtect = 0x10;
    Bytes image = d88test::buildDisk(d);
    const std::size_t fullSize = image.size();
    image.resize(fullSize - 1000);  // the last track cut short, as by a broken download
    const d88test::TempDir dir;
    const std::string path = dir.file("dump\xff\xfe-\xe3\x81\x82.d88");  // two bytes that are not UTF-8, then "あ"
    d88test::writeFile(path, image);
    const d88test::TempDir work;
    const RunResult r = d88test::runProgram(PRALK_EXE, {"--check", "--json", path}, work.path(), {"LC_ALL=C"});
    EXPECT_EQ(r.status, 0);
    const std::string escapedPath = dir.path().string() + "/dump\\u00ff\\u00fe-\xe3\x81\x82.d88";
    EXPECT_NE(r.out.find("\"path\":\"" + escapedPath + "\""), std::string::npos) << r.out.substr(0, 300);
    EXPECT_NE(r.out.find("\"disk_name\":\"\\u0083t\\u0083@ \\\"q\\\"\\\\\\u0001\""), std::string::npos)
        << r.out.substr(0, 300);
    const Json o = parseOne(r.out);
    EXPECT_EQ(o["path"].string, dir.path().string() + "/dump\xc3\xbf\xc3\xbe-\xe3\x81\x82.d88");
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
    EXPECT_EQ(whole["disk_end"].asInt(), whole["file_size"].asInt());
    EXPECT_EQ(whole["disk_name"].string, "PRALK SAMPLE");
}

// A sector's flags are its record's, whatever the sector's state: all of them,
// plain or not; null only where there is no record.
TEST(PralkJson, FlagsAreTheRecordsOwn) {
    Disk d = standard();
    Record& empty = recordOf(d, 2, 4);
    empty.data.clear();
    empty.status = 0xE0;  // no address mark, and no data
    Record& single = recordOf(d, 20, 2);
    single.density = 0x40;
    single.deleted = 0x10;
    dropSector(d, 20, 3);
    const JsonRun run({d88test::buildDisk(d)});
    const Json o = parseOne(run.start({"--check", "--json", "--salvage"}).out);
    const auto sector = [&](int file, int i) { return o["files"][file]["sectors"][i]; };
    const Json prog = sector(1, 3);  // track 2 sector 4
    EXPECT_EQ(prog["r"].asInt(), 4);
    EXPECT_EQ(prog["state"].string, "missing");
    EXPECT_EQ(prog["bytes"].asInt(), 0);
    // {density, deleted, status, data_length, repeated} of each record.
    const auto flagsOf = [](const Json& s) {
        const Json& f = s["flags"];
        return std::vector<std::int64_t>{f["density"].asInt(), f["deleted"].asInt(), f["status"].asInt(),
                                         f["data_length"].asInt(), f["repeated"].boolean ? 1 : 0};
    };
    ASSERT_EQ(prog["flags"].size(), 5U);
    EXPECT_EQ(flagsOf(prog), (std::vector<std::int64_t>{0, 0, 0xE0, 0, 0}));
    const Json mus = sector(3, 1);  // track 20 sector 2
    EXPECT_EQ(mus["state"].string, "deleted-data mark");
    ASSERT_EQ(mus["flags"].size(), 5U);
    EXPECT_EQ(flagsOf(mus), (std::vector<std::int64_t>{0x40, 0x10, 0, 256, 0}));
    EXPECT_TRUE(sector(3, 2)["flags"].isNull());  // no record at all
    EXPECT_EQ(sector(3, 3)["flags"].size(), 5U);
    EXPECT_EQ(flagsOf(sector(3, 3)), (std::vector<std::int64_t>{0, 0, 0, 256, 0}));
    EXPECT_EQ(o["files"][3]["state"].string, "holes");
}

// The keys of every object under `value`, in order, by the kind of object: the
// keys that lead to it from the image's object ("image", "image.files",
// "image.files.sectors.flags", ...).
using KeysByKind = std::map<std::string, std::set<std::vector<std::string>>>;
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
        collectKeys(member, kind + "." + key, kinds);
    }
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
    fs::create_directory(dir.path() / "folder.d88");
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
            ++problems[o["problem"].isNull() ? "none" : o["problem"].string];
            for (const char* array : {"other_tracks", "dumps", "files"}) {
                EXPECT_EQ(o[array].type, Json::Type::Array) << o["path"].string << " " << array;
            }
        }
    }
    EXPECT_EQ(problems, (std::map<std::string, int>{{"none", 10},
                                                    {"not-d88", 2},
                                                    {"not-imd", 1},
                                                    {"no-header", 1},
                                                    {"cannot-read", 1},
                                                    {"cannot-open", 1},
                                                    {"no-such-disk", 1}}));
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
    recordOf(filled, 1, 3).data = d88test::fillerBytes();
    recordOf(filled, 40, 7).data = d88test::fillerBytes();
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
        EXPECT_EQ(o["filler_sectors"].asInt(), c.filler[0]);
        ASSERT_EQ(o["dumps"].size(), c.images.size());
        for (std::size_t k = 0; k < c.images.size(); ++k) {
            EXPECT_EQ(o["dumps"].items[k]["filler_sectors"].asInt(), c.filler[k + 1]) << k;
        }
    }
    const Json refused =
        parseOne(d88test::runProgram(PRALK_EXE, {"--check", "--json", bad}, work.path(), {"LC_ALL=C"}).out);
    for (const char* key : {"format", "records_read_errors", "filler_sectors"}) {
        EXPECT_TRUE(refused[key].isNull()) << key;
    }
    const Json rawDump = parseOne(
        d88test::runProgram(PRALK_EXE, {"--check", "--json", "--merge", d88, raw}, work.path(), {"LC_ALL=C"}).out);
    EXPECT_EQ(rawDump["dumps"].items[1]["format"].string, "raw");
    EXPECT_FALSE(rawDump["dumps"].items[1]["records_read_errors"].boolean);
}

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

// ---- The writer ----------------------------------------------------------------

// The oracle the checks above stand on refuses what strict JSON refuses.
TEST(JsonOracle, RefusesWhatIsNotStrictJson) {
    const std::string refused[] = {
        "{\"a\":1,}",
        "[1,]",
        "[01]",
        "{\"a\":1} x",
        "{\"a\":1,\"a\":2}",
        "[\"\x01\"]",
        "[\"\xe9\"]",
        "[\"\xc0\xaf\"]",
        "[\"\xed\xa0\x80\"]",
        "[\"\\ud800\"]",
        "[\"\xf4\x90\x80\x80\"]",
        "",
        "{\"a\" 1}",
    };
    for (const std::string& text : refused) {
        SCOPED_TRACE(text);
        Json value;
        std::string error;
        EXPECT_FALSE(d88test::parseJson(text, value, error));
        EXPECT_FALSE(error.empty());
    }
    Json value;
    std::string error;
    ASSERT_TRUE(d88test::parseJson(" {\"b\":[1,-2,3.5,\"\\u00e9\xe3\x81\x82\"],\"a\":{\"a\":null}} ", value, error))
        << error;
    ASSERT_EQ(value.members.size(), 2U);
    EXPECT_EQ(value.members[0].first, "b");  // in the order written
    EXPECT_EQ(value["b"][1].asInt(), -2);
    EXPECT_EQ(value["b"][2].asInt(), -1);  // no integer
    EXPECT_EQ(value["b"][3].string, "\xc3\xa9\xe3\x81\x82");
    EXPECT_TRUE(value["a"]["a"].isNull());
}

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
    for (int b = 0; b < 256; ++b) {
        for (int c = 0; c < 256; c += 15) {
            all += static_cast<char>(b);
            all += static_cast<char>(c);
        }
    }
    Json value;
    std::string error;
    const std::string text = written([&](pralk::JsonWriter& out) { out.string(all.data(), all.size()); }, 1 << 20);
    EXPECT_TRUE(d88test::parseJson(text, value, error)) << error;
}

TEST(JsonWriter, StructureAndBuffers) {
    const auto write = [](pralk::JsonWriter& out) {
        out.beginObject();
        out.key("a");
        out.number(0);
        out.key("b");
        out.beginArray();
        out.number(-7);
        out.number(999);
        out.number(1000);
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
    EXPECT_EQ(cut.finish(), whole.size());
    EXPECT_EQ(std::string(small), whole.substr(0, 9));
    // No buffer at all: the length only.
    pralk::JsonWriter none(nullptr, 0);
    write(none);
    EXPECT_EQ(none.finish(), whole.size());
    // A buffer that flushes: the same text, in pieces.
    std::string flushed;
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
    static pralk::CheckResult result;
    EXPECT_FALSE(pralk::checkDumps(dumps, false, result));

    const std::string whole =
        written([&](pralk::JsonWriter& out) { pralk::writeCheckJson(dumps, result, out); }, 1 << 20);
    Json value;
    std::string error;
    ASSERT_TRUE(d88test::parseJson(whole, value, error)) << error;
    EXPECT_EQ(value["files"][1]["state"].string, "short");
    EXPECT_EQ(value["disk_name"].string, "\xc3\xbf\"");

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
        pralk::writeCheckJson(dumps, result, out);
        EXPECT_EQ(out.finish(), whole.size());
        EXPECT_EQ(flushed, whole);

        std::vector<char> small(size);
        pralk::JsonWriter cut(small.data(), small.size());
        pralk::writeCheckJson(dumps, result, cut);
        EXPECT_EQ(cut.finish(), whole.size());
        EXPECT_EQ(std::string(small.data()), whole.substr(0, size - 1));
    }
}

}  // namespace
