// SPDX-License-Identifier: MIT
// Translates the input as an IMD file and checks what the translation promises:
// a refusal says why and writes nothing, a file cut short says where inside
// itself, and a disk written is one D88 disk whose records are those counted,
// that the reader opens and walks.
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "d88/d88_image.h"
#include "d88/imd_reader.h"
#include "d88/translation.h"
#include "fuzz/fuzz_input.h"

namespace {

// The translation's sink: the disk in memory, as pralk keeps it.
bool collect(void* context, const std::uint8_t* data, std::int32_t length) {
    auto& disk = *static_cast<std::vector<std::uint8_t>*>(context);
    disk.insert(disk.end(), data, data + length);
    return true;
}

// The working memory a caller lends, made once.
struct Memory {
    std::unique_ptr<d88::DiskWriterRecord[]> records{new d88::DiskWriterRecord[d88::kTranslationRecords]};
    std::unique_ptr<std::uint8_t[]> data{new std::uint8_t[static_cast<std::size_t>(d88::kTranslationDataRoom)]};
    d88::TranslationMemory lent{records.get(), d88::kTranslationRecords, data.get(), d88::kTranslationDataRoom};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Memory memory;
    static std::vector<std::uint8_t> disk;
    disk.clear();
    d88::Translation out;
    const auto length = static_cast<std::int64_t>(size);
    const bool written = d88::translateImd(data, length, memory.lent, collect, &disk, out);
    FUZZ_CHECK(out.fileEnd == length);
    FUZZ_CHECK(!out.sinkFailed);
    if (!written) {
        FUZZ_CHECK(out.reason != nullptr);
        FUZZ_CHECK(disk.empty());
        return 0;
    }
    FUZZ_CHECK(out.reason == nullptr);
    FUZZ_CHECK(out.textEnd < length && data[out.textEnd] == 0x1A);
    FUZZ_CHECK(std::memchr(out.commentLine, '\0', sizeof out.commentLine) != nullptr);
    if (out.cutShort) {
        FUZZ_CHECK(out.trackEnd > length);
        FUZZ_CHECK(out.cutTrack >= -1 && out.cutTrack < d88::kTrackCount);
    }
    FUZZ_CHECK(out.filler >= 0 && out.filler <= out.records);
    FUZZ_CHECK(fuzz::walkTranslatedDisk(disk) == out.records);
    return 0;
}
