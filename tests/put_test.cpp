// SPDX-License-Identifier: MIT
// pralk --put from the outside: files cut from an image built here, edited or
// not, put back into a copy, which is compared byte by byte with the image the
// rules give, built here too from the same disk with the changed records.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "d88/d88_image.h"
#include "d88/image_patch.h"
#include "tests/d88_writer.h"
#include "tests/plan_files.h"
#include "tests/reader_fixtures.h"
#include "tests/sanitized.h"
#include "tests/test_support.h"

namespace {

namespace fs = std::filesystem;
using d88test::Bytes;
using d88test::Disk;
using d88test::Record;
using d88test::RunResult;

using FileAt = d88test::PlanFileAt;
const std::vector<FileAt>& kFiles = d88test::kPlanFiles;

// The disks of an image; the put works on one of them.
using Image = std::vector<Disk>;
using Step = std::function<void(Image&)>;
// The files of the folder, changed in place.
using Edit = std::function<void(const fs::path& dir)>;

// The track and sector that byte `offset` of file `name` lies in, and where in it.
struct Place {
    int track;
    int r;
    std::size_t at;
};

// The offset in a file of the start of its run's sector `unit`.
constexpr std::size_t sector(std::size_t unit) { return unit * 256; }

Place placeOf(const std::string& name, std::size_t offset) {
    const FileAt& f = d88test::planFileNamed(name);
    const int unit = static_cast<int>(offset / 256);
    const int r0 = f.r - 1 + unit;
    return Place{f.track + r0 / 16, r0 % 16 + 1, offset % 256};
}

Record& recordOf(Disk& disk, int track, int r) {
    auto& records = disk.tracks[track];
    return *std::find_if(records.begin(), records.end(), [&](const Record& rec) { return rec.r == r; });
}

Step missing(int track, int r) {
    return [=](Image& im) { d88test::dropSector(im[0], track, r); };
}
Step shortSector(int track, int r, std::size_t bytes) {
    return [=](Image& im) { recordOf(im[0], track, r).data.resize(bytes); };
}
Step recordedWith(int track, int r, std::uint8_t status) {
    return [=](Image& im) {
        Record& rec = recordOf(im[0], track, r);
        rec.status = status;
        rec.data[7] ^= 0x5A;
    };
}
Step repeated(int track, int r) {
    return [=](Image& im) {
        auto& records = im[0].tracks[track];
        auto at = std::find_if(records.begin(), records.end(), [&](const Record& rec) { return rec.r == r; });
        Record twin = *at;
        std::fill(twin.data.begin(), twin.data.end(), 0xEE);
        records.insert(at + 1, twin);
    };
}
Step deleted(int track, int r) {
    return [=](Image& im) { recordOf(im[0], track, r).deleted = 0x10; };
}
Step longRecord(int track, int r) {
    return [=](Image& im) { recordOf(im[0], track, r).data.resize(512, 0x33); };
}

// The damaged disk of the round trips: a repeated ID in DRIVER, a short sector
// in PROG (a hole a plain cut stops at), a CRC error in PCMDAT, a deleted-data
// mark in MUS00, a missing sector in MUS03 and a record of 512 bytes in MUS05.
const std::vector<Step> kDamage = {repeated(1, 5), shortSector(3, 4, 100), recordedWith(14, 2, 0xB0),
                                   deleted(20, 3), missing(22, 15),        longRecord(24, 1)};

// Byte `offset` of file `name` xor 0xFF in the folder, and the record of that
// byte in the image with it (and a clean status) on disk `disk`.
Edit flipFile(const std::string& name, std::size_t offset) {
    return [=](const fs::path& dir) {
        Bytes b = d88test::readFile((dir / name).string());
        b.at(offset) ^= 0xFF;
        d88test::writeFile((dir / name).string(), b);
    };
}
Step flipped(const std::string& name, std::size_t offset, std::size_t disk = 0) {
    return [=](Image& im) {
        const Place p = placeOf(name, offset);
        Record& rec = recordOf(im[disk], p.track, p.r);
        rec.data.at(p.at) ^= 0xFF;
        rec.status = 0;
    };
}
Edit setFileByte(const std::string& name, std::size_t offset, std::uint8_t value) {
    return [=](const fs::path& dir) {
        Bytes b = d88test::readFile((dir / name).string());
        b.at(offset) = value;
        d88test::writeFile((dir / name).string(), b);
    };
}
Edit resizeFile(const std::string& name, std::size_t length) {
    return [=](const fs::path& dir) {
        Bytes b = d88test::readFile((dir / name).string());
        b.resize(length, 0x77);
        d88test::writeFile((dir / name).string(), b);
    };
}
Edit removeFile(const std::string& name) {
    return [=](const fs::path& dir) { fs::remove(dir / name); };
}

std::string putting(const std::vector<std::string>& names) {
    std::string out;
    for (const std::string& name : names) {
        out += "putting ... " + name + "\n";
    }
    return out;
}

std::vector<std::string> allNames() {
    std::vector<std::string> names;
    for (const FileAt& f : kFiles) {
        names.push_back(f.name);
    }
    return names;
}

// Every file, one byte each, in a sector of its own.
std::vector<Edit> flipEveryFile() {
    std::vector<Edit> edits;
    for (const FileAt& f : kFiles) {
        edits.push_back(flipFile(f.name, f.length - 1));
    }
    return edits;
}
std::vector<Step> everyFileFlipped() {
    std::vector<Step> steps;
    for (const FileAt& f : kFiles) {
        steps.push_back(flipped(f.name, f.length - 1));
    }
    return steps;
}

std::string checkLines(const std::vector<std::pair<std::string, std::string>>& lines) {
    std::string out;
    for (const FileAt& f : kFiles) {
        std::string state = "unchanged";
        for (const auto& [name, text] : lines) {
            state = name == f.name ? text : state;
        }
        out += f.name + ": " + state + "\n";
    }
    return out;
}

enum class Cut { Plain, Salvage };

struct PutCase {
    const char* what;
    std::vector<Disk> disks;   // the image
    std::vector<Step> damage;  // on disk 0, before anything
    std::vector<Edit> edits;   // done to the files after the cut
    std::vector<std::string> options;
    std::vector<Step> expected;  // the records OUT changes; refused: none (OUT keeps what it held)
    Cut cut;                     // how the files were cut into the folder
    int status;
    std::string out;
    std::string err;
};

Image sound() { return {d88test::standardDisk(80, 1)}; }
Image twoDisks() { return {d88test::standardDisk(80, 1, "FIRST"), d88test::standardDisk(80, 2, "SECOND")}; }

const Bytes kPrevious = {'o', 'l', 'd', '\n'};

TEST(Put, WritesTheCopyTheRulesGive) {
    const std::string keptProg =
        "pralk: PROG: 43 sectors after the hole at track 3 sector 4 are zeros in the file; the disk's bytes are kept, "
        "from track 3 sector 5 on (a cut with --salvage gives them)\n";
    const std::string keptMus03 =
        "pralk: MUS03: 4 sectors after the hole at track 22 sector 15 are zeros in the file; the disk's bytes are "
        "kept, from track 22 sector 16 on (a cut with --salvage gives them)\n";
    // The refused files named, as moving them out of the folder puts the others.
    const auto notWritten = [](const std::string& refused) {
        return "pralk: out.d88 is not written; moving " + refused + " out of files puts the other files\n";
    };
    const std::string shorterMus00 =
        "pralk: MUS00: 1000 of its 6144 bytes given; bytes 1000-6143 stay as on the disk\n";
    const PutCase cases[] = {
        {"round trip, sound", sound(), {}, {}, {}, {}, Cut::Plain, 0, "", ""},
        {"round trip, damaged, plain cut", sound(), kDamage, {}, {}, {}, Cut::Plain, 0, "", keptProg + keptMus03},
        {"round trip, damaged, salvage cut", sound(), kDamage, {}, {}, {}, Cut::Salvage, 0, "", ""},
        {"one byte",
         sound(),
         {},
         {flipFile("PROG", 300)},
         {},
         {flipped("PROG", 300)},
         Cut::Plain,
         0,
         putting({"PROG"}),
         ""},
        // The sector was dumped with a CRC error; written, it reads cleanly.
        {"one byte of a sector recorded with an error",
         sound(),
         kDamage,
         {flipFile("PCMDAT", sector(17) + 9)},
         {},
         {flipped("PCMDAT", sector(17) + 9)},
         Cut::Salvage,
         0,
         putting({"PCMDAT"}),
         ""},
        // A clean status stays: a deleted-data notice in the status byte alone is
        // kept, and one with the mark's byte too becomes that notice.
        {"one byte of sectors of deleted data",
         sound(),
         {recordedWith(20, 3, 0x10), deleted(20, 4), recordedWith(20, 4, 0xB0)},
         {flipFile("MUS00", sector(2) + 1), flipFile("MUS00", sector(3) + 1)},
         {},
         {[](Image& im) {
             for (const int r : {3, 4}) {
                 Record& rec = recordOf(im[0], 20, r);
                 rec.data.at(1) ^= 0xFF;
                 rec.status = 0x10;
             }
         }},
         Cut::Salvage,
         0,
         putting({"MUS00"}),
         ""},
        // Track 2 stores sector 9 before sector 2.
        {"two sectors of a track, stored the other way round",
         sound(),
         {},
         {flipFile("PROG", sector(1) + 4), flipFile("PROG", sector(8) + 4)},
         {},
         {flipped("PROG", sector(1) + 4), flipped("PROG", sector(8) + 4)},
         Cut::Plain,
         0,
         putting({"PROG"}),
         ""},
        {"every file", sound(), {}, flipEveryFile(), {}, everyFileFlipped(), Cut::Plain, 0, putting(allNames()), ""},
        // The first 1000 bytes go in; the rest of the run keeps the disk's.
        {"a shorter file",
         sound(),
         {},
         {flipFile("MUS00", 999), resizeFile("MUS00", 1000)},
         {},
         {flipped("MUS00", 999)},
         Cut::Plain,
         0,
         putting({"MUS00"}),
         shorterMus00},
        {"a shorter file, unchanged",
         sound(),
         {},
         {resizeFile("MUS00", 1000)},
         {},
         {},
         Cut::Plain,
         0,
         "",
         shorterMus00},
        {"a file not in the folder",
         sound(),
         {},
         {removeFile("PROG"), flipFile("MUS10", 0)},
         {},
         {flipped("MUS10", 0)},
         Cut::Plain,
         0,
         putting({"MUS10"}),
         ""},
        // An edit after the hole of a plain cut goes in; the zeros beside it stay padding.
        {"an edit after a hole",
         sound(),
         kDamage,
         {setFileByte("MUS03", sector(3) + 5, 0x42)},
         {},
         {[](Image& im) {
             Record& rec = recordOf(im[0], 22, 16);
             std::fill(rec.data.begin(), rec.data.end(), 0);
             rec.data[5] = 0x42;
             rec.status = 0;
         }},
         Cut::Plain,
         0,
         putting({"MUS03"}),
         keptProg +
             "pralk: MUS03: 3 sectors after the hole at track 22 sector 15 are zeros in the file; the disk's bytes "
             "are kept, from track 23 sector 1 on (a cut with --salvage gives them)\n"},
        {"longer and empty files",
         sound(),
         {},
         {resizeFile("PROG", 16129), resizeFile("MUS10", 0)},
         {},
         {},
         Cut::Plain,
         1,
         "",
         "pralk: PROG: refused: 16129 bytes, more than the 16128 its sectors hold\n"
         "pralk: MUS10: refused: files/MUS10 is empty\n" +
             notWritten("PROG, MUS10")},
        // A FIFO is not waited on.
        {"a folder and a FIFO in place of files",
         sound(),
         {},
         {removeFile("MUS02"), removeFile("MUS03"), removeFile("MUS04"),
          [](const fs::path& dir) {
              fs::create_directory(dir / "MUS02");
              ASSERT_EQ(mkfifo((dir / "MUS03").c_str(), 0600), 0);
              // A name that is there but cannot be opened is no absent file.
              fs::create_symlink("MUS04", dir / "MUS04");
          }},
         {},
         {},
         Cut::Plain,
         1,
         "",
         "pralk: MUS02: refused: files/MUS02 is not a regular file\n"
         "pralk: MUS03: refused: files/MUS03 is not a regular file\n"
         "pralk: MUS04: refused: cannot read files/MUS04: Too many levels of symbolic links\n" +
             notWritten("MUS02, MUS03, MUS04")},
        {"a changed byte in a missing sector",
         sound(),
         kDamage,
         {setFileByte("MUS03", sector(2) + 1, 1), flipFile("MUS10", 0)},
         {},
         {},
         Cut::Salvage,
         1,
         "",
         "pralk: MUS03: refused: would change track 22 sector 15, which is missing\n" + notWritten("MUS03")},
        {"a changed byte of a short sector",
         sound(),
         kDamage,
         {flipFile("PROG", sector(19) + 50)},
         {},
         {},
         Cut::Salvage,
         1,
         "",
         "pralk: PROG: refused: would change track 3 sector 4, which holds only 100 bytes\n" + notWritten("PROG")},
        // A plain cut holds the bytes a short sector has, then zeros: zeros over
        // those bytes are an edit of that sector, not the padding after a hole.
        {"zeros over what a short sector holds",
         sound(),
         kDamage,
         {[](const fs::path& dir) {
             Bytes b = d88test::readFile((dir / "PROG").string());
             std::fill_n(b.begin() + sector(19), 100, 0);
             d88test::writeFile((dir / "PROG").string(), b);
         }},
         {},
         {},
         Cut::Plain,
         1,
         "",
         "pralk: PROG: refused: would change track 3 sector 4, which holds only 100 bytes\n" + keptMus03 +
             notWritten("PROG")},
        {"a byte past a short sector's end",
         sound(),
         kDamage,
         {setFileByte("PROG", sector(19) + 150, 9)},
         {},
         {},
         Cut::Salvage,
         1,
         "",
         "pralk: PROG: refused: would change track 3 sector 4, which holds only 100 bytes\n" + notWritten("PROG")},
        {"a changed byte of a repeated sector",
         sound(),
         kDamage,
         {flipFile("DRIVER", sector(4))},
         {},
         {},
         Cut::Plain,
         1,
         "",
         "pralk: DRIVER: refused: would change track 1 sector 5, whose ID is repeated on its track\n" + keptProg +
             keptMus03 + notWritten("DRIVER")},
        {"a changed byte of a record of 512 bytes",
         sound(),
         kDamage,
         {flipFile("MUS05", sector(7))},
         {},
         {},
         Cut::Salvage,
         1,
         "",
         "pralk: MUS05: refused: would change track 24 sector 1, which holds 512 bytes, not 256\n" +
             notWritten("MUS05")},
        {"the second disk",
         twoDisks(),
         {},
         {flipFile("PCMDAT", 17000)},
         {"-d", "1"},
         {flipped("PCMDAT", 17000, 1)},
         Cut::Plain,
         0,
         putting({"PCMDAT"}),
         ""},
        {"check, changes",
         sound(),
         {},
         {flipFile("PROG", 1), flipFile("PROG", 2), flipFile("PROG", 600), resizeFile("MUS00", 10),
          removeFile("MUS01")},
         {"--check"},
         {},
         Cut::Plain,
         0,
         checkLines({{"PROG", "would change 3 of its 16128 bytes in 2 sectors"},
                     {"MUS00", "unchanged\nMUS00: 10 of its 6144 bytes given; bytes 10-6143 stay as on the disk"},
                     {"MUS01", "no file; its sectors stay as they are"}}),
         ""},
        {"check, refusals",
         sound(),
         kDamage,
         {flipFile("DRIVER", sector(4) + 3), resizeFile("MUS10", 0)},
         {"--check"},
         {},
         Cut::Salvage,
         1,
         checkLines({{"DRIVER", "refused: would change track 1 sector 5, whose ID is repeated on its track"},
                     {"MUS10", "refused: files/MUS10 is empty"}}),
         ""},
    };
    for (const PutCase& c : cases) {
        SCOPED_TRACE(c.what);
        Image image = c.disks;
        for (const Step& s : c.damage) {
            s(image);
        }
        d88test::TempDir work;
        const Bytes original = d88test::buildImage(image);
        d88test::writeFile(work.file("in.d88"), original);
        d88test::writeFile(work.file("out.d88"), kPrevious);
        fs::create_directory(work.path() / "files");
        std::vector<std::string> cutArgs = {"-C", "files"};
        if (c.cut == Cut::Salvage) {
            cutArgs.emplace_back("--salvage");
        }
        const bool secondDisk = std::find(c.options.begin(), c.options.end(), "-d") != c.options.end();
        if (secondDisk) {
            cutArgs.insert(cutArgs.end(), {"-d", "1"});
        }
        cutArgs.emplace_back("in.d88");
        ASSERT_EQ(d88test::runProgram(PRALK_EXE, cutArgs, work.path(), {"LC_ALL=C"}).status, 0);
        for (const Edit& e : c.edits) {
            e(work.path() / "files");
        }
        std::vector<std::string> args = c.options;
        args.insert(args.end(), {"--put=out.d88", "-C", "files", "in.d88"});
        const RunResult r = d88test::runProgram(PRALK_EXE, args, work.path(), {"LC_ALL=C"});
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(d88test::readFile(work.file("in.d88")), original);
        const bool written =
            c.status == 0 && std::find(c.options.begin(), c.options.end(), "--check") == c.options.end();
        if (!written) {
            EXPECT_EQ(d88test::readFile(work.file("out.d88")), kPrevious);
            continue;
        }
        Image want = image;
        for (const Step& s : c.expected) {
            s(want);
        }
        const Bytes got = d88test::readFile(work.file("out.d88"));
        const Bytes expected = d88test::buildImage(want);
        ASSERT_EQ(got.size(), expected.size());
        // The first differing byte says more than two long dumps.
        const auto diff = std::mismatch(got.begin(), got.end(), expected.begin());
        EXPECT_TRUE(diff.first == got.end()) << "first difference at byte " << (diff.first - got.begin());
        if (secondDisk) {
            const Bytes first = d88test::buildDisk(image[0]);
            EXPECT_TRUE(std::equal(first.begin(), first.end(), got.begin())) << "disk 0 changed";
        }
    }
}

// OUT may not be the image or a file being put, by whatever name; the run then
// writes nothing.
TEST(Put, RefusesToWriteOverWhatItReads) {
    struct Case {
        const char* what;
        std::string out;
        std::function<void(const d88test::TempDir&)> setUp;
        std::string err;
    };
    const Case cases[] = {
        {"the image", "in.d88", [](const d88test::TempDir&) {},
         "pralk: not replacing in.d88: it is the image in.d88\n"},
        {"a link to the image", "link.d88",
         [](const d88test::TempDir& w) { fs::create_symlink("in.d88", w.path() / "link.d88"); },
         "pralk: not replacing link.d88: it is the image in.d88\n"},
        {"a second name of the image", "hard.d88",
         [](const d88test::TempDir& w) { fs::create_hard_link(w.path() / "in.d88", w.path() / "hard.d88"); },
         "pralk: not replacing hard.d88: it is the image in.d88\n"},
        {"a file being put", "files/PROG", [](const d88test::TempDir&) {},
         "pralk: not replacing files/PROG: it is one of the files being put, files/PROG\n"},
        {"a folder", "files", [](const d88test::TempDir&) {}, "pralk: cannot replace files: Is a directory\n"},
        {"a folder that is not there", "nowhere/out.d88", [](const d88test::TempDir&) {},
         "pralk: cannot create nowhere/out.d88: No such file or directory\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        d88test::TempDir work;
        Image image = sound();
        const Bytes original = d88test::buildImage(image);
        d88test::writeFile(work.file("in.d88"), original);
        fs::create_directory(work.path() / "files");
        ASSERT_EQ(d88test::runProgram(PRALK_EXE, {"-C", "files", "in.d88"}, work.path(), {"LC_ALL=C"}).status, 0);
        flipFile("PROG", 5)(work.path() / "files");
        const Bytes prog = d88test::readFile(work.file("files/PROG"));
        c.setUp(work);
        const auto before = d88test::listDir(work.path());
        for (const char* check : {"", "--check"}) {
            std::vector<std::string> args = {"--put=" + c.out, "-C", "files", "in.d88"};
            if (*check != '\0') {
                args.insert(args.begin(), check);
            }
            const RunResult r = d88test::runProgram(PRALK_EXE, args, work.path(), {"LC_ALL=C"});
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.out,
                      *check != '\0' ? checkLines({{"PROG", "would change 1 of its 16128 bytes in 1 sector"}}) : "");
            EXPECT_EQ(r.err, c.err);
            EXPECT_EQ(d88test::readFile(work.file("in.d88")), original);
            EXPECT_EQ(d88test::readFile(work.file("files/PROG")), prog);
            EXPECT_EQ(d88test::listDir(work.path()), before);
            EXPECT_EQ(d88test::listDir(work.path() / "files").size(), 14U);
        }
    }
}

// What is not a disk to put into is said as the cut says it, and nothing is written.
TEST(Put, RefusesAnImageItCannotPutInto) {
    d88test::TempDir work;
    fs::create_directory(work.path() / "files");
    d88test::writeFile(work.file("files/PROG"), Bytes(100, 1));
    d88test::writeFile(work.file("text.d88"), Bytes(2000, 'a'));
    d88test::writeFile(work.file("one.d88"), d88test::buildImage(sound()));
    // Track 2 holds 26 sectors of 256 bytes: another layout than the plan reads.
    Image other = sound();
    other[0].tracks[2].clear();
    for (int r = 1; r <= 26; ++r) {
        Record rec;
        rec.c = 1;
        rec.h = 0;
        rec.r = static_cast<std::uint8_t>(r);
        rec.data = d88test::sectorPattern(1, 2, r);
        other[0].tracks[2].push_back(rec);
    }
    d88test::writeFile(work.file("other.d88"), d88test::buildImage(other));
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    const Case cases[] = {
        {{"--put=out.d88", "-C", "files", "-d", "1", "one.d88"},
         "pralk: one.d88: no disk 1; the image holds only disk 0\n"},
        {{"--put=out.d88", "-C", "files", "text.d88"},
         "pralk: text.d88: not a D88 image (none of the tracks its table names is in the file)\n"},
        {{"--put=out.d88", "-C", "nowhere", "one.d88"},
         "pralk: cannot read directory nowhere: No such file or directory\n"},
        {{"--put=out.d88", "-C", "files", "other.d88"},
         "pralk: other.d88: track 2 holds 26 sectors of 256 bytes, not the 16 sectors of 256 bytes the plan reads; the "
         "files may hold the wrong sectors\n"
         "pralk: PROG: refused: the disk is laid out otherwise than its sectors are read\n"
         "pralk: out.d88 is not written\n"},
        {{"--put=out.d88", "--salvage", "one.d88"},
         "Usage: pralk [d88file]\npralk: --put takes one image, without --salvage\nTry 'pralk --help' for more "
         "information.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back());
        const RunResult r = d88test::runProgram(PRALK_EXE, c.args, work.path(), {"LC_ALL=C"});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.err);
        EXPECT_FALSE(fs::exists(work.path() / "out.d88"));
    }
}

// No silent put: a folder with none of the files is refused, and files cut
// from a disk laid out otherwise go back unedited into the same image byte for
// byte, while an edit of one is refused, saying that moving it out puts the others.
TEST(Put, NeitherAnEmptyFolderNorAnotherLayoutGivesASilentResult) {
    d88test::TempDir work;
    fs::create_directory(work.path() / "empty");
    fs::create_directory(work.path() / "files");
    // Track 2 holds 26 sectors of 256 bytes: another layout than the plan reads.
    Image other = sound();
    other[0].tracks[2].clear();
    for (int r = 1; r <= 26; ++r) {
        Record rec;
        rec.c = 1;
        rec.h = 0;
        rec.r = static_cast<std::uint8_t>(r);
        rec.data = d88test::sectorPattern(1, 2, r);
        other[0].tracks[2].push_back(rec);
    }
    const Bytes original = d88test::buildImage(other);
    d88test::writeFile(work.file("other.d88"), original);
    ASSERT_EQ(d88test::runProgram(PRALK_EXE, {"-C", "files", "other.d88"}, work.path(), {"LC_ALL=C"}).status, 0);
    const std::string layout =
        "pralk: other.d88: track 2 holds 26 sectors of 256 bytes, not the 16 sectors of 256 bytes the plan reads; the "
        "files may hold the wrong sectors\n";

    RunResult r =
        d88test::runProgram(PRALK_EXE, {"--put=out.d88", "-C", "empty", "other.d88"}, work.path(), {"LC_ALL=C"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err,
              "pralk: empty holds none of the files to put (DRIVER, PROG, PCMDAT, MUS00 to MUS10); out.d88 is not "
              "written\n");
    EXPECT_FALSE(fs::exists(work.path() / "out.d88"));

    r = d88test::runProgram(PRALK_EXE, {"--put=out.d88", "-C", "files", "other.d88"}, work.path(), {"LC_ALL=C"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, layout);
    EXPECT_EQ(d88test::readFile(work.file("out.d88")), original);

    Bytes prog = d88test::readFile(work.file("files/PROG"));
    prog[5] ^= 0xFF;
    d88test::writeFile(work.file("files/PROG"), prog);
    fs::remove(work.path() / "out.d88");
    r = d88test::runProgram(PRALK_EXE, {"--put=out.d88", "-C", "files", "other.d88"}, work.path(), {"LC_ALL=C"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, layout +
                         "pralk: PROG: refused: the disk is laid out otherwise than its sectors are read\n"
                         "pralk: out.d88 is not written; moving PROG out of files puts the other files\n");
    EXPECT_FALSE(fs::exists(work.path() / "out.d88"));
}

// A copy that fails on the way leaves OUT as it was and no temporary file; the
// run says why and ends with status 1. Under strace, each call failing once.
TEST(Put, AFailedWriteLeavesOutAsItWas) {
    if (d88test::kSanitizedBuild) {
        GTEST_SKIP() << "the sanitizers' runtime makes system calls of its own";
    }
    struct Case {
        std::string inject;
        std::string err;
    };
    const Case cases[] = {
        {"write:error=ENOSPC:when=1", "pralk: cannot write out.d88: No space left on device\n"},
        {"write:error=EIO:when=3", "pralk: cannot write out.d88: Input/output error\n"},
        {"rename:error=EACCES", "pralk: cannot replace out.d88: Permission denied\n"},
        // A failing close of a file only read changes nothing; of the copy, it may have lost data.
        {"close:error=EIO:when=2+", "pralk: cannot write out.d88: Input/output error\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.inject);
        d88test::TempDir work;
        // Larger than one buffer of the copy, so that it takes several writes.
        const Bytes original = d88test::buildImage(twoDisks());
        d88test::writeFile(work.file("in.d88"), original);
        d88test::writeFile(work.file("out.d88"), kPrevious);
        fs::create_directory(work.path() / "files");
        ASSERT_EQ(d88test::runProgram(PRALK_EXE, {"-C", "files", "in.d88"}, work.path(), {"LC_ALL=C"}).status, 0);
        const RunResult r = d88test::runProgram(
            "/usr/bin/strace",
            {"-qq", "-o", "/dev/null", "-e", "inject=" + c.inject, PRALK_EXE, "--put=out.d88", "-C", "files", "in.d88"},
            work.path(), {"LC_ALL=C"});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(d88test::readFile(work.file("out.d88")), kPrevious);
        EXPECT_EQ(d88test::listDir(work.path()), (std::vector<std::string>{"files", "in.d88", "out.d88"}));
    }
}

// The library's writer of a patched copy, on its own. A standard disk stores
// record r of track t at this place of the file: tracks in index order, 16
// records of 16 + 256 bytes each, interleaved 1, 9, 2, 10, ...
std::int64_t standardRecordAt(std::int64_t diskStart, int track, int r) {
    const int position = r <= 8 ? 2 * (r - 1) : 2 * (r - 9) + 1;
    return diskStart + 0x2B0 + (std::int64_t{track} * 16 + position) * 272;
}

struct Collected {
    Bytes bytes;
    int calls = 0;
    bool refuse = false;
};

bool collect(void* context, const std::uint8_t* bytes, std::int32_t length) {
    auto* c = static_cast<Collected*>(context);
    ++c->calls;
    c->bytes.insert(c->bytes.end(), bytes, bytes + length);
    return !c->refuse;
}

// Every buffer size gives the same copy, records that straddle two buffers
// included, with the bytes past the last disk; only the patched records change.
TEST(ImagePatch, StreamsTheCopyWithTheRecordsChanged) {
    Image im = twoDisks();
    recordOf(im[1], 5, 2).status = 0xB0;
    recordOf(im[1], 5, 9).status = 0x10;
    Bytes file = d88test::buildImage(im);
    const std::int64_t second = static_cast<std::int64_t>(d88test::buildDisk(im[0]).size());
    file.insert(file.end(), {0xAB, 0xCD, 0xEF});
    d88test::OpenImage open(file);
    ASSERT_TRUE(open.opened);
    ASSERT_TRUE(open.image.selectDisk(1));
    // Track 5 stores sector 9 before sector 2; the patches go in file order.
    const std::int64_t at9 = open.image.recordOffset(5, 2, 1, 9, 1);
    const std::int64_t at2 = open.image.recordOffset(5, 2, 1, 2, 1);
    const std::int64_t at1 = open.image.recordOffset(79, 39, 1, 1, 1);
    EXPECT_EQ(at9, standardRecordAt(second, 5, 9));
    EXPECT_EQ(at2, standardRecordAt(second, 5, 2));
    EXPECT_EQ(at1, standardRecordAt(second, 79, 1));
    EXPECT_EQ(open.image.recordOffset(5, 2, 1, 17, 1), -1);
    EXPECT_EQ(open.image.recordOffset(5, 2, 0, 9, 1), -1);
    const Bytes nine(256, 0x99);
    const Bytes two(256, 0x22);
    const Bytes last(256, 0x11);
    const d88::RecordPatch patches[] = {
        {at9, nine.data(), 256, 0x00}, {at2, two.data(), 256, 0x10}, {at1, last.data(), 256, 0x00}};
    Image want = im;
    recordOf(want[1], 5, 9).data = nine;
    recordOf(want[1], 5, 2).data = two;
    recordOf(want[1], 79, 1).data = last;
    recordOf(want[1], 5, 9).status = 0x00;
    recordOf(want[1], 5, 2).status = 0x10;
    Bytes expected = d88test::buildImage(want);
    expected.insert(expected.end(), {0xAB, 0xCD, 0xEF});
    for (const std::int32_t size : {16, 17, 100, 272, 4096, 40000, 1 << 20}) {
        SCOPED_TRACE(size);
        std::vector<std::uint8_t> buffer(static_cast<std::size_t>(size));
        Collected out;
        EXPECT_EQ(d88::writePatchedImage(open.image, patches, 3, buffer.data(), size, collect, &out),
                  d88::PatchResult::Written);
        EXPECT_EQ(out.bytes, expected);
    }
}

// What does not fit is refused before a byte goes out; a sink that refuses, or
// a file that ends inside a patched record, ends the copy with its reason.
TEST(ImagePatch, RefusesWhatDoesNotFit) {
    Image im = sound();
    const Bytes file = d88test::buildImage(im);
    d88test::OpenImage open(file);
    ASSERT_TRUE(open.opened);
    ASSERT_TRUE(open.image.selectDisk(0));
    const std::int64_t a = open.image.recordOffset(3, 1, 1, 1, 1);
    const std::int64_t b = open.image.recordOffset(3, 1, 1, 2, 1);
    const Bytes data(256, 0x5A);
    struct Case {
        const char* what;
        std::vector<d88::RecordPatch> patches;
        d88::PatchResult result;
        bool refuse;  // the sink refuses
        bool anyOut;  // some bytes went to the sink
    };
    const Case cases[] = {
        {"out of order", {{b, data.data(), 256}, {a, data.data(), 256}}, d88::PatchResult::BadPatch, false, false},
        {"the same record twice",
         {{a, data.data(), 256}, {a, data.data(), 256}},
         d88::PatchResult::BadPatch,
         false,
         false},
        {"not the record's length", {{a, data.data(), 255}}, d88::PatchResult::BadPatch, false, false},
        {"not a record's header", {{a + 1, data.data(), 256}}, d88::PatchResult::BadPatch, false, false},
        {"past the file",
         {{static_cast<std::int64_t>(file.size()), data.data(), 256}},
         d88::PatchResult::BadPatch,
         false,
         false},
        {"a sink that refuses", {{a, data.data(), 256}}, d88::PatchResult::SinkFailed, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::uint8_t> buffer(4096);
        Collected out;
        out.refuse = c.refuse;
        EXPECT_EQ(d88::writePatchedImage(open.image, c.patches.data(), static_cast<std::int32_t>(c.patches.size()),
                                         buffer.data(), 4096, collect, &out),
                  c.result);
        EXPECT_EQ(out.calls > 0, c.anyOut);
    }
    // An image cut short inside the last record of track 79: its header is
    // there, its data is not all there.
    Bytes cut = file;
    cut.resize(cut.size() - 100);
    d88test::OpenImage shortOpen(cut);
    ASSERT_TRUE(shortOpen.opened);
    ASSERT_TRUE(shortOpen.image.selectDisk(0));
    const std::int64_t lastRecord = static_cast<std::int64_t>(file.size()) - 272;
    std::vector<std::uint8_t> buffer(4096);
    Collected out;
    const d88::RecordPatch tail[] = {{lastRecord, data.data(), 256}};
    EXPECT_EQ(d88::writePatchedImage(shortOpen.image, tail, 1, buffer.data(), 4096, collect, &out),
              d88::PatchResult::ReadFailed);
}

}  // namespace
