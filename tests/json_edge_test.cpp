// SPDX-License-Identifier: MIT
// pralk --check --json at its edges: a later disk (-d 1) of an image cut short
// inside that disk, and the status of a collection in which one input cannot
// be opened while every other image is complete.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/d88_writer.h"
#include "tests/json_oracle.h"
#include "tests/test_support.h"

namespace {

using d88test::Bytes;
using d88test::Json;
using d88test::RunResult;

// Runs PRALK_EXE on images written into a temporary directory and checks its JSON where the input
// is partly unusable. parseLines turns each line of output into a Json tree, and both tests read
// their objects through it. The first test cuts a two-disk image at a computed offset, then checks
// the damaged disk 1 and the undamaged disk 0 of that same file. The second puts a name that does
// not exist at each of three places in a list of images and expects one object for each name, in
// the order given. Sizes are asserted before a list is indexed.
std::vector<Json> parseLines(const std::string& out) {
    std::vector<Json> objects;
    // std::getline returns a last line with or without its newline, so the loop below could not
    // tell whether the output was properly ended. Empty output passes here and gives an empty
    // list.
    EXPECT_TRUE(out.empty() || out.back() == '\n');
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        Json value;
        std::string error;
        // A line that does not parse still adds a null value, since parseJson resets `value`
        // first. The number of objects stays the number of lines, and the bad line shows as a
        // failed expectation.
        EXPECT_TRUE(d88test::parseJson(line, value, error)) << error;
        objects.push_back(value);
    }
    return objects;
}

// Sixteen sectors, each with its 16-byte D88 sector header before 256 bytes of data: 16 * 272 =
// 4352 bytes a track.
constexpr std::size_t kTrackBytes = std::size_t{16} * (16 + 256);

TEST(JsonEdge, ALaterDiskOfAnImageCutShortIsSaidCutShort) {
    // Built alone for its size: disk 1 begins in the image where disk 0 ends, so first.size() is
    // both the base of the cut offset and the disk_end expected of disk 0.
    const Bytes first = d88test::buildDisk(d88test::standardDisk(80, 1, "FIRST"));
    const Bytes whole =
        d88test::buildImage({d88test::standardDisk(80, 1, "FIRST"), d88test::standardDisk(80, 2, "SECOND")});
    // Disk 1 ends inside its track 22: MUS02 on is past the file's end.
    const std::size_t cutAt = first.size() + d88test::kHeaderBytes + 22 * kTrackBytes + 40;
    // Past disk 1's header stand 22 * 4352 = 95744 bytes of tracks 0 to 21. The 40 bytes after
    // them are one 16-byte sector header and 24 bytes of its data.
    const Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cutAt));
    const d88test::TempDir dir;
    d88test::writeFile(dir.file("cut.d88"), cut);
    const std::string path = dir.file("cut.d88");

    // The same arguments with and without --json, so that the two exit statuses can be compared.
    const RunResult later =
        d88test::runProgram(PRALK_EXE, {"--check", "--json", "-d", "1", path}, dir.path(), {"LC_ALL=C"});
    const RunResult plain = d88test::runProgram(PRALK_EXE, {"--check", "-d", "1", path}, dir.path(), {"LC_ALL=C"});
    EXPECT_EQ(later.status, 1);
    EXPECT_EQ(later.status, plain.status);
    const std::vector<Json> objects = parseLines(later.out);
    // Stops the test here if there is no object: objects[0] of an empty vector is undefined.
    ASSERT_EQ(objects.size(), 1u);
    const Json& o = objects[0];
    EXPECT_EQ(o["disk"].asInt(), 1);
    EXPECT_EQ(o["disk_name"].string, "SECOND");
    EXPECT_EQ(o["disk_count"].asInt(), 2);
    EXPECT_TRUE(o["truncated"].boolean);
    // disk_end is where the disk would end in the uncut image and so lies past file_size; the gap
    // between the two is what the file lacks.
    EXPECT_EQ(o["disk_end"].asInt(), static_cast<std::int64_t>(whole.size()));
    EXPECT_EQ(o["file_size"].asInt(), static_cast<std::int64_t>(cutAt));
    EXPECT_FALSE(o["complete"].boolean);
    ASSERT_EQ(o["dumps"].size(), 1u);
    EXPECT_TRUE(o["dumps"][0]["truncated"].boolean);
    EXPECT_EQ(o["dumps"][0]["disk_end"].asInt(), static_cast<std::int64_t>(whole.size()));
    // Files before track 22 are complete; MUS02 and those after it are absent.
    std::vector<std::string> absent;
    // Collected in the order of the files array, so the comparison below checks the order as well
    // as the words.
    for (const Json& f : o["files"].items) {
        if (f["state"].string != "complete") {
            absent.push_back(f["name"].string + " " + f["state"].string);
        }
    }
    // A file that is not named here has to be complete.
    EXPECT_EQ(absent, (std::vector<std::string>{"MUS01 short", "MUS02 absent", "MUS03 absent", "MUS04 absent",
                                                "MUS05 absent", "MUS06 absent", "MUS07 absent", "MUS08 absent",
                                                "MUS09 absent", "MUS10 absent"}));

    // Disk 0 of the same file is whole.
    const RunResult zero = d88test::runProgram(PRALK_EXE, {"--check", "--json", path}, dir.path(), {"LC_ALL=C"});
    // No -d picks disk 0, which ends at first.size(), before the cut. The damage to disk 1 must
    // not reach its status or its truncated flag.
    EXPECT_EQ(zero.status, 0);
    const std::vector<Json> zeros = parseLines(zero.out);
    ASSERT_EQ(zeros.size(), 1u);
    EXPECT_FALSE(zeros[0]["truncated"].boolean);
    EXPECT_EQ(zeros[0]["disk_end"].asInt(), static_cast<std::int64_t>(first.size()));
    EXPECT_TRUE(zeros[0]["complete"].boolean);
}

TEST(JsonEdge, ACollectionWithAnInputThatCannotBeOpenedFails) {
    const d88test::TempDir dir;
    d88test::writeFile(dir.file("a.d88"), d88test::buildDisk(d88test::standardDisk(80, 1)));
    d88test::writeFile(dir.file("b.d88"),
                       d88test::buildImage({d88test::standardDisk(80, 2), d88test::standardDisk(80, 3)}));
    // The missing name comes first, in the middle and last: a failure must neither end the run
    // early nor be forgotten when a good image follows it.
    const std::vector<std::vector<std::string>> orders = {
        {"none.d88", "a.d88", "b.d88"}, {"a.d88", "none.d88", "b.d88"}, {"a.d88", "b.d88", "none.d88"}};
    for (const auto& names : orders) {
        SCOPED_TRACE(names[0] + " " + names[1] + " " + names[2]);
        std::vector<std::string> args = {"--check", "--json"};
        args.insert(args.end(), names.begin(), names.end());
        const RunResult r = d88test::runProgram(PRALK_EXE, args, dir.path(), {"LC_ALL=C"});
        EXPECT_EQ(r.status, 1);
        // In a collection the failure is told in the object's problem, and stderr stays empty.
        EXPECT_EQ(r.err, "");
        const std::vector<Json> objects = parseLines(r.out);
        ASSERT_EQ(objects.size(), 3u);
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(objects[i]["path"].string, names[i]);
            const bool unopened = names[i] == "none.d88";
            EXPECT_EQ(objects[i]["checked"].boolean, !unopened);
            // An opened image has no problem word. The `string` of a null Json is empty, so ""
            // matches a null problem too.
            EXPECT_EQ(objects[i]["problem"].string, unopened ? "cannot-open" : "");
            EXPECT_EQ(objects[i]["complete"].boolean, !unopened);
        }
    }
    // Without it the same collection is complete.
    const RunResult good =
        d88test::runProgram(PRALK_EXE, {"--check", "--json", "a.d88", "b.d88"}, dir.path(), {"LC_ALL=C"});
    // The control run: the same two images give status 0, so the 1 above comes from the missing
    // name.
    EXPECT_EQ(good.status, 0);
    EXPECT_EQ(parseLines(good.out).size(), 2u);
}

}  // namespace
