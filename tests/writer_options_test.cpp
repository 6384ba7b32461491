// SPDX-License-Identifier: MIT
// What the repair's command line refuses before anything is written: an OUT
// that stands for any of the dumps (the first one too), by its own name, by a
// symbolic link or by another hard link, in the repair and in its check; and
// the option combinations of --repair-to (-C, the spaced form, no value).
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/d88_writer.h"
#include "tests/test_support.h"

namespace {

using d88test::Bytes;
using d88test::RunResult;

// The refusal of an OUT that is a dump: one line naming OUT and saying what it
// is. Its leading words are about to change; this is the one place they are
// asked about.
void expectRefusedAsADump(const std::string& err, const std::string& out) {
    EXPECT_EQ(err.rfind("pralk: ", 0), 0u) << err;
    EXPECT_NE(err.find(" " + out + ": it is "), std::string::npos) << err;
    EXPECT_NE(err.find("dumps"), std::string::npos) << err;
    EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
}

// A refusal in the usage form: the usage line, one line of why, the hint.
void expectUsageRefusal(const std::string& err, const std::string& why) {
    EXPECT_EQ(err.rfind("Usage: pralk [d88file]\npralk: ", 0), 0u) << err;
    EXPECT_NE(err.find(why), std::string::npos) << err;
    const std::string hint = "\nTry 'pralk --help' for more information.\n";
    ASSERT_GE(err.size(), hint.size());
    EXPECT_EQ(err.substr(err.size() - hint.size()), hint) << err;
}

struct Dumps {
    d88test::TempDir dir;
    std::vector<std::string> names = {"dump0.d88", "dump1.d88", "dump2.d88"};
    std::vector<Bytes> bytes;

    Dumps() {
        for (int k = 0; k < 3; ++k) {
            d88test::Disk d = d88test::standardDisk(80, 1);
            // Each dump a little different, so that the repair has work to do.
            d.tracks[3 + k][0].status = 0xB0;
            bytes.push_back(d88test::buildDisk(d));
            d88test::writeFile(dir.file(names[static_cast<std::size_t>(k)]), bytes.back());
        }
    }
    RunResult start(const std::vector<std::string>& args) const {
        return d88test::runProgram(PRALK_EXE, args, dir.path(), {"LC_ALL=C"});
    }
    void expectUntouched(const std::vector<std::string>& before) const {
        EXPECT_EQ(d88test::listDir(dir.path()), before);
        for (std::size_t k = 0; k < names.size(); ++k) {
            EXPECT_TRUE(d88test::readFile(dir.file(names[k])) == bytes[k]) << names[k];
        }
    }
};

TEST(WriterOptions, AnOutThatStandsForAnyDumpIsRefusedAndNothingIsWritten) {
    const Dumps run;
    std::vector<std::string> outs;
    for (std::size_t k = 0; k < run.names.size(); ++k) {
        const std::string soft = "soft" + std::to_string(k) + ".d88";
        const std::string hard = "hard" + std::to_string(k) + ".d88";
        ASSERT_EQ(symlink(run.names[k].c_str(), run.dir.file(soft).c_str()), 0);
        ASSERT_EQ(link(run.dir.file(run.names[k]).c_str(), run.dir.file(hard).c_str()), 0);
        outs.insert(outs.end(), {run.names[k], soft, hard, run.dir.file(run.names[k]), "./" + soft});
    }
    // A link to a link to the first dump, and a link by absolute path.
    ASSERT_EQ(symlink("soft0.d88", run.dir.file("softer.d88").c_str()), 0);
    ASSERT_EQ(symlink(run.dir.file("dump0.d88").c_str(), run.dir.file("absolute.d88").c_str()), 0);
    outs.insert(outs.end(), {"softer.d88", "absolute.d88"});
    const std::vector<std::string> before = d88test::listDir(run.dir.path());
    for (const std::string& out : outs) {
        for (const bool check : {false, true}) {
            SCOPED_TRACE(out + (check ? ", checked" : ""));
            std::vector<std::string> args = {"--merge", "--repair-to=" + out};
            if (check) {
                args.insert(args.begin(), "--check");
            }
            args.insert(args.end(), run.names.begin(), run.names.end());
            const RunResult r = run.start(args);
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.out, "");
            expectRefusedAsADump(r.err, out);
            run.expectUntouched(before);
        }
    }
    // A name that only looks like a dump's is none: the repair writes it.
    const RunResult r = run.start({"--merge", "--repair-to=dump0.d88.new", "dump0.d88", "dump1.d88", "dump2.d88"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "writing ... dump0.d88.new\n");
}

TEST(WriterOptions, RepairToCombinations) {
    const Dumps run;
    const std::vector<std::string> before = d88test::listDir(run.dir.path());
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::string why;
    };
    // The line names the option that was given, as it was given.
    const std::string noCut = "--repair-to writes the repaired image and cuts no file: it takes no ";
    const Case cases[] = {
        {"with -C", {"--merge", "--repair-to=out.d88", "-C", ".", "dump0.d88", "dump1.d88"}, noCut + "-C\n"},
        {"with -C before it", {"-C", "sub", "--merge", "--repair-to", "out.d88", "dump0.d88"}, noCut + "-C\n"},
        {"with -C in its check", {"--check", "--merge", "--repair-to=out.d88", "-C", ".", "dump0.d88"}, noCut + "-C\n"},
        {"with --salvage",
         {"--merge", "--salvage", "--repair-to=out.d88", "dump0.d88", "dump1.d88"},
         noCut + "--salvage\n"},
        {"no value at the end", {"--merge", "dump0.d88", "dump1.d88", "--repair-to"}, "--repair-to"},
        {"an empty value", {"--merge", "--repair-to=", "dump0.d88", "dump1.d88"}, "--repair-to"},
        {"an empty spaced value", {"--merge", "--repair-to", "", "dump0.d88", "dump1.d88"}, "--repair-to"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const RunResult r = run.start(c.args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        expectUsageRefusal(r.err, c.why);
        run.expectUntouched(before);
    }
    // The spaced form is the same option: the same file, the same lines.
    const RunResult joined = run.start({"--merge", "--repair-to=joined.d88", "dump0.d88", "dump1.d88", "dump2.d88"});
    const RunResult spaced = run.start({"--merge", "--repair-to", "spaced.d88", "dump0.d88", "dump1.d88", "dump2.d88"});
    ASSERT_EQ(joined.status, 0) << joined.err;
    EXPECT_EQ(spaced.status, 0);
    EXPECT_EQ(spaced.out, "writing ... spaced.d88\n");
    std::string err = joined.err;
    for (std::size_t at; (at = err.find("joined.d88")) != std::string::npos;) {
        err.replace(at, 10, "spaced.d88");
    }
    EXPECT_EQ(spaced.err, err);
    EXPECT_NE(err, "");
    EXPECT_TRUE(d88test::readFile(run.dir.file("spaced.d88")) == d88test::readFile(run.dir.file("joined.d88")));
    // Spaced, it is refused as a dump like the joined form.
    const RunResult dump = run.start({"--merge", "--repair-to", "dump2.d88", "dump0.d88", "dump1.d88", "dump2.d88"});
    EXPECT_EQ(dump.status, 1);
    expectRefusedAsADump(dump.err, "dump2.d88");
    EXPECT_TRUE(d88test::readFile(run.dir.file("dump2.d88")) == run.bytes[2]);
}

}  // namespace
