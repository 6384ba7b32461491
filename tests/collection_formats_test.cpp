// SPDX-License-Identifier: MIT
// Images of every format given to one check, each on its own (a collection): a
// flux capture as the merge of its revolutions, IMD and raw images as the check
// of one image takes them; a capture's one disk; and the sizes the JSON gives
// of a file that was translated.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "tests/d88_writer.h"
#include "tests/flux_encoder.h"
#include "tests/foreign_images.h"
#include "tests/test_support.h"

namespace {

using d88test::Bytes;
using d88test::RunResult;
using nlohmann::json;

struct Images {
    d88test::TempDir dir;
    RunResult pralk(const std::vector<std::string>& args) const {
        return d88test::runProgram(PRALK_EXE, args, dir.path(), {"LC_ALL=C"});
    }
    std::string put(const std::string& name, const Bytes& bytes) const {
        d88test::writeFile(dir.file(name), bytes);
        return dir.file(name);
    }
};

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find('\n', at);
        out.push_back(text.substr(at, end - at));
        at = end == std::string::npos ? text.size() : end + 1;
    }
    return out;
}

// A capture of a 2D disk whose PCMDAT has a weak sector and one damaged alike
// every revolution, so that its merge is neither clean nor a copy of one read.
Bytes damagedCapture() {
    fluxtest::Disk disk = fluxtest::standard2D(31);
    disk.tracks[13].sectors[0].damage = fluxtest::Damage::Weak;
    disk.tracks[14].sectors[4].damage = fluxtest::Damage::DataCrc;
    return fluxtest::scpFile(disk, fluxtest::FluxOptions{});
}

constexpr const char* kRawNote =
    ": a raw image records no read errors: its sectors count as clean as far as the file can say\n";

TEST(CollectionFormats, EachImageIsCheckedAsItIsAlone) {
    const Images x;
    d88test::Disk disk = d88test::standardDisk(80, 3);
    d88test::dropSector(disk, 14, 5);
    const Bytes imd = d88test::imdOf(disk);
    const std::vector<std::string> operands = {
        x.put("capture.scp", damagedCapture()),
        x.put("disk.d88", d88test::buildDisk(disk)),
        x.put("disk.imd", imd),
        x.put("cut.imd", Bytes(imd.begin(), imd.end() - 1000)),
        x.put("disk.2d", d88test::rawOf(d88test::standardDisk(80, 4), 80)),
        // Named twice, a capture is decoded twice.
        x.put("capture.scp", damagedCapture()),
    };
    std::vector<std::string> args = {"--check"};
    args.insert(args.end(), operands.begin(), operands.end());
    const RunResult text = x.pralk(args);
    args.insert(args.begin() + 1, "--json");
    const RunResult collected = x.pralk(args);
    EXPECT_EQ(text.status, 1);
    EXPECT_EQ(collected.status, 1);
    const std::vector<std::string> textLines = lines(text.out);
    const std::vector<std::string> jsonLines = lines(collected.out);
    ASSERT_EQ(textLines.size(), operands.size()) << text.out;
    ASSERT_EQ(jsonLines.size(), operands.size()) << collected.out;
    for (std::size_t i = 0; i < operands.size(); ++i) {
        SCOPED_TRACE(operands[i]);
        const RunResult alone = x.pralk({"--check", "--json", operands[i]});
        EXPECT_EQ(jsonLines[i] + "\n", alone.out);
        const json object = json::parse(alone.out);
        ASSERT_TRUE(object["checked"].get<bool>()) << alone.out;
        const json& counts = object["counts"];
        const std::string line = operands[i] + ": disk 0: " + std::to_string(counts["complete"].get<int>()) +
                                 " complete, " + std::to_string(counts["short"].get<int>()) + " short, " +
                                 std::to_string(counts["unsure"].get<int>()) + " unsure, " +
                                 std::to_string(counts["absent"].get<int>()) + " absent";
        EXPECT_EQ(textLines[i].substr(0, line.size()), line);
        // The cut-short IMD says so with the file's own figures, as the check of it alone does.
        const RunResult report = x.pralk({"--check", operands[i]});
        const std::string cut = "the image is cut short: the file ends at byte ";
        const std::size_t said = report.err.find(cut);
        EXPECT_EQ(said != std::string::npos, object["truncated"].get<bool>()) << report.err;
        if (said != std::string::npos) {
            const std::string note = report.err.substr(said, report.err.find('\n', said) - said);
            EXPECT_EQ(textLines[i], std::string(line).append("; ").append(note));
        } else {
            EXPECT_EQ(textLines[i], line);
        }
    }
    // The merge of the revolutions, neither clean nor refused.
    EXPECT_EQ(textLines[0].find("14 complete"), std::string::npos) << textLines[0];
    EXPECT_NE(textLines[1].find("13 complete, 1 short, 0 unsure, 0 absent"), std::string::npos) << textLines[1];
    // What the single check says of a raw image is said in the collection too.
    EXPECT_NE(text.err.find("pralk: " + operands[4] + kRawNote), std::string::npos) << text.err;
}

// A capture holds one disk: any other is refused as an image of one disk
// refuses it, in the cut, the check, a merge, a collection and d88info.
TEST(CollectionFormats, ACaptureHoldsOnlyDiskZero) {
    const Images x;
    fluxtest::Disk flux = fluxtest::standard2D(32);
    flux.tracks.resize(30);
    const std::string capture = x.put("capture.scp", fluxtest::scpFile(flux, fluxtest::FluxOptions{}));
    const std::string d88 = x.put("disk.d88", d88test::buildDisk(d88test::standardDisk(30, 5)));
    const std::string words = ": no disk 1; the image holds only disk 0\n";
    const RunResult image = x.pralk({"-d", "1", d88});
    ASSERT_EQ(image.err, "pralk: " + d88 + words);
    const std::vector<std::vector<std::string>> runs = {
        {"-d", "1", capture},
        {"--check", "-d", "1", capture},
        {"--merge", "-d", "1", capture, d88},
        {"--check", "--json", "-d", "1", capture},
    };
    for (const auto& args : runs) {
        SCOPED_TRACE(args[args.size() - 1]);
        const RunResult r = x.pralk(args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, std::string("pralk: ").append(capture).append(words));
        EXPECT_EQ(d88test::listDir(x.dir.path()).size(), 2U);
    }
    const json refused = json::parse(x.pralk({"--check", "--json", "-d", "1", capture}).out);
    EXPECT_EQ(refused["problem"], "no-such-disk");
    EXPECT_EQ(refused["path"], capture);
    EXPECT_EQ(refused["disk_count"], 1);

    const RunResult collection = x.pralk({"--check", "-d", "1", capture, d88});
    EXPECT_EQ(collection.out, capture + words + d88 + words);
    EXPECT_EQ(x.pralk({"--check", "-d", "0", capture}).status, 0);

    // d88info lists the capture for disk 0 as for none, and refuses any other.
    const auto info = [&](const std::vector<std::string>& args) {
        return d88test::runProgram(D88INFO_EXE, args, x.dir.path(), {"LC_ALL=C"});
    };
    const RunResult listed = info({capture});
    ASSERT_EQ(listed.status, 0) << listed.err;
    EXPECT_EQ(info({capture, "0"}).out, listed.out);
    const RunResult other = info({capture, "1"});
    EXPECT_EQ(other.status, 1);
    EXPECT_EQ(other.out, "");
    EXPECT_EQ(other.err, std::string("d88info: ").append(capture).append(words));
}

// The sizes the JSON gives of an IMD or raw image are the file's, not those of
// the D88 disk it is read as; a cut-short IMD ends where the track it ends
// inside would.
TEST(CollectionFormats, FileSizeIsTheFilesOwn) {
    const Images x;
    const d88test::Disk disk = d88test::standardDisk(80, 6);
    const Bytes imd = d88test::imdOf(disk);
    const Bytes cutImd(imd.begin(), imd.end() - 700);
    const std::string raw = x.put("disk.2d", d88test::rawOf(disk, 80));
    const std::string whole = x.put("disk.imd", imd);
    const std::string cut = x.put("cut.imd", cutImd);
    const std::string d88 = x.put("disk.d88", d88test::buildDisk(disk));
    const RunResult r = x.pralk({"--check", "--json", raw, whole, cut});
    const std::vector<std::string> objects = lines(r.out);
    ASSERT_EQ(objects.size(), 3U) << r.out;
    struct Want {
        std::int64_t size;
        bool truncated;
    };
    const Want wants[] = {{327680, false},
                          {static_cast<std::int64_t>(imd.size()), false},
                          {static_cast<std::int64_t>(cutImd.size()), true}};
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const json o = json::parse(objects[i]);
        EXPECT_EQ(o["file_size"], wants[i].size);
        EXPECT_EQ(o["truncated"], wants[i].truncated);
        EXPECT_EQ(o["dumps"][0]["file_size"], wants[i].size);
        if (!wants[i].truncated) {
            EXPECT_EQ(o["disk_end"], wants[i].size);
        }
    }
    // The end of the track the file ends inside, as the report gives it.
    const RunResult report = x.pralk({"--check", cut});
    const std::string after = "which ends at byte ";
    const std::size_t at = report.err.find(after);
    ASSERT_NE(at, std::string::npos) << report.err;
    const std::int64_t trackEnd = std::stoll(report.err.substr(at + after.size()));
    EXPECT_GT(trackEnd, static_cast<std::int64_t>(cutImd.size()));
    EXPECT_EQ(json::parse(objects[2])["disk_end"], trackEnd);
    // The same in a merge's dumps, and in the object of an image refused.
    const json merged = json::parse(x.pralk({"--check", "--json", "--merge", cut, d88}).out);
    EXPECT_EQ(merged["dumps"][0]["file_size"], cutImd.size());
    EXPECT_EQ(merged["dumps"][0]["disk_end"], trackEnd);
    EXPECT_EQ(merged["dumps"][1]["file_size"], d88test::buildDisk(disk).size());
    const json refused = json::parse(x.pralk({"--check", "--json", "-d", "1", raw}).out);
    EXPECT_EQ(refused["file_size"], 327680);
}

}  // namespace
