// SPDX-License-Identifier: MIT
// The output files of a cut as they stand before a run (cut from a disk of
// another seed) and after it (cut from the image the run cuts), for the tests
// that check each name ends holding one or the other whole.
#ifndef TESTS_OLD_AND_NEW_CUTS_H
#define TESTS_OLD_AND_NEW_CUTS_H

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tests/d88_writer.h"
#include "tests/test_support.h"

namespace d88test {

inline const std::vector<std::string> kOutputNames = {"DRIVER", "PROG",  "PCMDAT", "MUS00", "MUS01", "MUS02", "MUS03",
                                                      "MUS04",  "MUS05", "MUS06",  "MUS07", "MUS08", "MUS09", "MUS10"};
// Absent before each run, so that a name with nothing in it is tried too.
inline const std::string kNewOutputName = "MUS10";

struct OldAndNewCuts {
    std::map<std::string, Bytes> oldFiles;
    std::map<std::string, Bytes> newFiles;

    // Cuts the image at `imagePath` for the new files, and a 40-cylinder disk of
    // seed 2 for the old ones, with `pralk`.
    void cutBoth(const std::string& pralk, const std::string& imagePath) {
        const TempDir scratch;
        const std::string oldImage = scratch.file("old.d88");
        writeFile(oldImage, buildDisk(standardDisk(40, 2)));
        const TempDir oldCut;
        const TempDir newCut;
        EXPECT_EQ(runProgram(pralk, {oldImage}, oldCut.path(), {}).status, 0);
        EXPECT_EQ(runProgram(pralk, {imagePath}, newCut.path(), {}).status, 0);
        for (const std::string& name : kOutputNames) {
            oldFiles[name] = readFile(oldCut.file(name));
            newFiles[name] = readFile(newCut.file(name));
        }
    }

    // Puts the old files into `work`, all but kNewOutputName.
    void fillWithOldFiles(const TempDir& work) const {
        for (const std::string& name : kOutputNames) {
            if (name != kNewOutputName) {
                writeFile(work.file(name), oldFiles.at(name));
            }
        }
    }
};

}  // namespace d88test

#endif
