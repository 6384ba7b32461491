// SPDX-License-Identifier: MIT
// A flux capture read as the cut reads one: a three-revolution SCP capture of a
// 2D disk decoded into one D88 disk per revolution, and the revolutions merged
// sector by sector as dumps. The figure that matters: flux transitions a second.
#include <benchmark/benchmark.h>
#include <sys/mman.h>
#include <unistd.h>

#include <memory>
#include <vector>

#include "d88/d88_image.h"
#include "d88/flux/flux_capture.h"
#include "engine/plan/sector_read.h"
#include "tests/flux_encoder.h"

namespace {

// Times the whole path from flux words to judged sectors, and reports an error unless all 1280
// sectors of the last pass come out clean. Each pass gives the capture to convertCapture, whose
// callback toFile gathers each revolution in an in-memory file. Those files are then opened as
// images, joined in one DumpSet and read back by sector ID. The callback and the loop share only
// the descriptor vector, indexed by revolution number.
constexpr std::int32_t kTracks = 80;
constexpr std::int32_t kSectors = 16;

// SCP flux words: each a transition (the capture has no long gaps).
std::int64_t transitions(const fluxtest::Bytes& scp) {
    std::int64_t words = 0;
    for (std::int32_t t = 0; t < kTracks; ++t) {
        const std::int64_t header = d88::readLe32(scp.data() + 0x10 + std::int64_t{t} * 4);
        for (std::int32_t k = 0; k < scp[5]; ++k) {
            // The 12-byte revolution entries follow 4 bytes of track header, and the word count is
            // an entry's second field: for k = 1 it stands at header + 20.
            words += d88::readLe32(scp.data() + header + 4 + std::int64_t{k} * 12 + 4);
        }
    }
    return words;
}

// Successive calls for one revolution append to the same file. A failed or partial write differs
// from length and so returns false.
bool toFile(void* context, std::int32_t revolution, const std::uint8_t* data, std::int32_t length) {
    auto* fds = static_cast<std::vector<int>*>(context);
    while (fds->size() <= static_cast<std::size_t>(revolution)) {
        fds->push_back(memfd_create("revolution", 0));
    }
    return write((*fds)[static_cast<std::size_t>(revolution)], data, static_cast<std::size_t>(length)) == length;
}

void BM_DecodeAndMergeThreeRevolutionCapture(benchmark::State& state) {
    fluxtest::FluxOptions options;
    options.speed = 1.01;
    const fluxtest::Bytes scp = fluxtest::scpFile(fluxtest::standard2D(11), options);
    auto work = std::make_unique<d88::flux::Workspace>();
    auto summary = std::make_unique<d88::flux::Summary>();
    d88::flux::CaptureInput input;
    input.data = scp.data();
    input.size = static_cast<std::int64_t>(scp.size());
    std::int32_t clean = 0;
    for (auto _ : state) {
        std::vector<int> fds;
        if (!d88::flux::convertCapture(input, *work, *summary, toFile, &fds)) {
            state.SkipWithError("the capture was not read");
            break;
        }
        d88::D88Image images[3];
        pralk::DumpSet dumps;
        for (std::size_t k = 0; k < fds.size() && k < 3; ++k) {
            // The writes left the file offset at the end of the data.
            lseek(fds[k], 0, SEEK_SET);
            images[k].openDescriptor(fds[k]);
            images[k].selectDisk(0);
            dumps.add(images[k], "revolution");
        }
        clean = 0;
        std::uint8_t sector[pralk::kSectorSize];
        for (std::int32_t t = 0; t < kTracks; ++t) {
            for (std::int32_t r = 1; r <= kSectors; ++r) {
                // Track 13 is asked for as C 6, H 1, with N 1 for 256-byte sectors.
                const auto read = pralk::readSector(dumps, {t, t / 2, t % 2, r, 1}, sector);
                clean += pralk::isClean(read.state) ? 1 : 0;
            }
        }
        benchmark::DoNotOptimize(clean);
    }
    if (clean != kTracks * kSectors) {
        state.SkipWithError("a sector did not merge cleanly");
    }
    const std::int64_t flux = transitions(scp);
    state.counters["transitions"] = static_cast<double>(flux);
    // The count is for one pass, so it is multiplied by the passes before the library divides by
    // time.
    state.counters["transitions_per_second"] = benchmark::Counter(
        static_cast<double>(flux) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DecodeAndMergeThreeRevolutionCapture)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
