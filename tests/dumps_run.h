// SPDX-License-Identifier: MIT
// Images, or the dumps of one disk, written to one folder as STEM0.d88,
// STEM1.d88, ..., and pralk run on them all, in that order, from another.
#ifndef TESTS_DUMPS_RUN_H
#define TESTS_DUMPS_RUN_H

#include <string>
#include <vector>

#include "tests/d88_writer.h"
#include "tests/test_support.h"

namespace d88test {

struct DumpsRun {
    TempDir dir;
    TempDir work;
    std::vector<std::string> paths;

    explicit DumpsRun(const std::vector<Bytes>& images, const std::string& stem = "dump") {
        for (std::size_t k = 0; k < images.size(); ++k) {
            paths.push_back(dir.file(stem + std::to_string(k) + ".d88"));
            writeFile(paths.back(), images[k]);
        }
    }
    // pralk with `options`, then every image, in the folder `work`.
    RunResult start(std::vector<std::string> options) const {
        options.insert(options.end(), paths.begin(), paths.end());
        return runProgram(PRALK_EXE, options, work.path(), {"LC_ALL=C"});
    }
    Bytes output(const std::string& name) const { return readFile(work.file(name)); }
};

}  // namespace d88test

#endif
