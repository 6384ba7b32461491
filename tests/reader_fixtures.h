// SPDX-License-Identifier: MIT
// Small helpers shared by the reader's tests: an image written to a temporary file
// and opened, a sector record with a given ID, a track of given sector counts.
#ifndef TESTS_READER_FIXTURES_H
#define TESTS_READER_FIXTURES_H

#include <string>
#include <utility>
#include <vector>

#include "d88/d88_image.h"
#include "tests/d88_writer.h"
#include "tests/test_support.h"

namespace d88test {

struct OpenImage {
    explicit OpenImage(const Bytes& bytes) : path(dir.file("image.d88")) {
        writeFile(path, bytes);
        opened = image.open(path.c_str());
    }
    TempDir dir;
    std::string path;
    d88::D88Image image;
    bool opened = false;
};

inline Record sector(int c, int h, int r, int n, Bytes data) {
    Record rec;
    rec.c = static_cast<std::uint8_t>(c);
    rec.h = static_cast<std::uint8_t>(h);
    rec.r = static_cast<std::uint8_t>(r);
    rec.n = static_cast<std::uint8_t>(n);
    rec.data = std::move(data);
    return rec;
}

// Track 0 holds one record per entry of `counts`, R 1, 2, ..., each with that
// sector count in its header.
inline Disk diskWithCounts(const std::vector<int>& counts) {
    Disk disk;
    for (std::size_t i = 0; i < counts.size(); ++i) {
        const int r = static_cast<int>(i) + 1;
        Record rec = sector(0, 0, r, 1, sectorPattern(1, 0, r));
        rec.countField = counts[i];
        disk.tracks[0].push_back(rec);
    }
    return disk;
}

}  // namespace d88test

#endif
