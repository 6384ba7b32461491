// SPDX-License-Identifier: MIT
// The reader's hot operations on images built by the tests' writer: finding the
// disks of a file, the sector a track stores last, and the longest run of the
// cut plan; then every run of the plan as the cut reads it, against pralk --check's
// work on the same disk.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "d88/d88_image.h"
#include "engine/check/check.h"
#include "engine/plan/layout.h"
#include "engine/plan/plan.h"
#include "engine/render/check_report.h"
#include "tests/d88_writer.h"
#include "tests/test_support.h"

namespace {

// An image file that lives as long as the benchmark run.
class ImageOnDisk {
public:
    explicit ImageOnDisk(const d88test::Bytes& bytes) : path_(dir_.file("bench.d88")) {
        d88test::writeFile(path_, bytes);
    }
    const char* path() const { return path_.c_str(); }

private:
    d88test::TempDir dir_;
    std::string path_;
};

void openImage(benchmark::State& state, d88::D88Image& image, const ImageOnDisk& file) {
    if (!image.open(file.path()) || !image.selectDisk(0)) {
        state.SkipWithError("the benchmark image cannot be read");
    }
    image.setSectorRange(1, 16);
}

// open reads each disk's 688-byte header, 64 of them spread over the file.
void BM_OpenSixtyFourDisks(benchmark::State& state) {
    const std::vector<d88test::Disk> disks(64, d88test::standardDisk(4, 1));
    const ImageOnDisk file(d88test::buildImage(disks));
    d88::D88Image image;
    for (auto _ : state) {
        benchmark::DoNotOptimize(image.open(file.path()));
    }
    if (image.diskCount() != 64) {
        state.SkipWithError("the scan did not find 64 disks");
    }
    state.SetBytesProcessed(state.iterations() * 64 * d88::kDiskHeaderSize);
}
BENCHMARK(BM_OpenSixtyFourDisks);

// Sector 16 is the last of the interleaved 1, 9, 2, 10, ..., 8, 16: the walk passes
// every record of the track before it.
void BM_ReadSectorAtTheFarEndOfATrack(benchmark::State& state) {
    const ImageOnDisk file(d88test::buildDisk(d88test::standardDisk(80, 1)));
    d88::D88Image image;
    openImage(state, image, file);
    std::uint8_t sector[256];
    for (auto _ : state) {
        if (image.readSector(40, 20, 0, 16, 1, sector, sizeof sector) != sizeof sector) {
            state.SkipWithError("sector 16 of track 40 not found");
            break;
        }
        benchmark::DoNotOptimize(sector);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(sizeof sector));
}
BENCHMARK(BM_ReadSectorAtTheFarEndOfATrack);

// PCMDAT: 0x4400 bytes from track 13 sector 1, 68 sectors over five tracks.
void BM_LongestRunOfThePlan(benchmark::State& state) {
    const ImageOnDisk file(d88test::buildDisk(d88test::standardDisk(80, 1)));
    d88::D88Image image;
    openImage(state, image, file);
    constexpr std::int32_t kLength = 0x4400;
    static std::uint8_t buffer[kLength];
    for (auto _ : state) {
        if (image.readSectors(13, 6, 1, 1, 1, buffer, kLength) != kLength) {
            state.SkipWithError("the PCMDAT run broke off");
            break;
        }
        benchmark::DoNotOptimize(buffer);
    }
    state.SetBytesProcessed(state.iterations() * kLength);
}
BENCHMARK(BM_LongestRunOfThePlan);

}  // namespace

// The reads of a cut, without its file writes.
void BM_EveryRunOfThePlan(benchmark::State& state) {
    const ImageOnDisk file(d88test::buildDisk(d88test::standardDisk(80, 1)));
    d88::D88Image image;
    openImage(state, image, file);
    static std::uint8_t buffer[pralk::largestRun()];
    for (auto _ : state) {
        for (const pralk::PlanFile& f : pralk::kPlan.files) {
            benchmark::DoNotOptimize(image.readSectors(f.track, f.c, f.h, f.r, f.n, buffer, f.skip + f.length));
        }
    }
}
BENCHMARK(BM_EveryRunOfThePlan);

// The same runs, a probe of every sector of the plan's tracks, and the text.
void BM_CheckAndRender(benchmark::State& state) {
    const ImageOnDisk file(d88test::buildDisk(d88test::standardDisk(80, 1)));
    d88::D88Image image;
    openImage(state, image, file);
    static pralk::CheckResult result;
    static char text[32 * 1024];
    for (auto _ : state) {
        if (!pralk::checkPlan(image, result)) {
            state.SkipWithError("the sample disk is not complete");
            break;
        }
        benchmark::DoNotOptimize(pralk::renderReport(result, false, text, sizeof text));
        benchmark::DoNotOptimize(pralk::renderMap(result, false, text, sizeof text));
    }
}
BENCHMARK(BM_CheckAndRender);

// What the cut adds before its first file on a sound disk: the record headers of
// the 17 tracks the plan reads, and the first sector for the blank test.
void BM_JudgeLayout(benchmark::State& state) {
    const ImageOnDisk file(d88test::buildDisk(d88test::standardDisk(80, 1)));
    d88::D88Image image;
    openImage(state, image, file);
    static pralk::LayoutVerdict verdict;
    for (auto _ : state) {
        if (!pralk::judgeLayout(image, verdict) || verdict.kind != pralk::LayoutKind::Plan) {
            state.SkipWithError("the sample disk is not judged sound");
            break;
        }
    }
}
BENCHMARK(BM_JudgeLayout);

BENCHMARK_MAIN();
