// Small helpers shared by the reader's tests: an image written to a temporary file
// and opened, and a sector record with a given ID.
#ifndef TESTS_READER_FIXTURES_H
#define TESTS_READER_FIXTURES_H

#include <string>
#include <utility>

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

}  // namespace d88test

#endif
