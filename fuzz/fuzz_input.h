// SPDX-License-Identifier: MIT
// What the fuzz targets share: a checked condition that stops the run, and the
// image file each input becomes.
#ifndef FUZZ_FUZZ_INPUT_H
#define FUZZ_FUZZ_INPUT_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "d88/d88_image.h"

// A broken promise of the reader is a finding, as a crash is. Under
// -close_fd_mask=3 the line is not seen, but libFuzzer's report of the abort and
// its stack trace are.
#define FUZZ_CHECK(condition)                                                                  \
    do {                                                                                       \
        if (!(condition)) {                                                                    \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                                      \
        }                                                                                      \
    } while (false)

namespace fuzz {

// A fresh folder under TMPDIR (or /tmp) for this process; it stays for the run.
inline std::string makeWorkDir() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/d88fuzz.XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
        std::perror("mkdtemp");
        std::abort();
    }
    return pattern;
}

// Replaces the file at `path` with `size` bytes from `data`.
inline void writeImage(const std::string& path, const std::uint8_t* data, std::size_t size) {
    std::FILE* out = std::fopen(path.c_str(), "wb");
    FUZZ_CHECK(out != nullptr);
    FUZZ_CHECK(size == 0 || std::fwrite(data, 1, size, out) == size);
    FUZZ_CHECK(std::fclose(out) == 0);
}

// Opens a translated disk held in memory as the reader does and walks every
// track by the rescue's rule; the records it reads. The translation must have
// made exactly one whole disk that reads without an error.
inline std::int64_t walkTranslatedDisk(std::vector<std::uint8_t>& disk) {
    std::FILE* stream = fmemopen(disk.data(), disk.size(), "rb");
    FUZZ_CHECK(stream != nullptr);
    static d88::D88Image image;
    FUZZ_CHECK(image.openStream(stream));
    FUZZ_CHECK(image.diskCount() == 1);
    FUZZ_CHECK(image.diskEnd(0) == static_cast<std::int64_t>(disk.size()));
    FUZZ_CHECK(image.selectDisk(0));
    static d88::SectorRecord records[d88::kMaxTrackRecords];
    std::int64_t count = 0;
    for (std::int32_t t = 0; t < d88::kTrackCount; ++t) {
        count += image.listSectorRecords(t, records, d88::kMaxTrackRecords, d88::WalkRule::Rescue);
    }
    FUZZ_CHECK(image.ioErrors().count == 0);
    image.open(nullptr);
    return count;
}

}  // namespace fuzz

#endif
