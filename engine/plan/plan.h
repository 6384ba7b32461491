// SPDX-License-Identifier: MIT
// Where each file lies on the disk. The disks this tool serves have two sides and
// 16 sectors of 256 bytes (size code 1), numbered 1 to 16, on every track; track t
// is cylinder t / 2 on head t mod 2.
#ifndef ENGINE_PLAN_PLAN_H
#define ENGINE_PLAN_PLAN_H

#include <cstddef>
#include <cstdint>

namespace pralk {

inline constexpr std::int32_t kFirstSector = 1;
inline constexpr std::int32_t kLastSector = 16;
inline constexpr std::int32_t kSectorsPerTrack = kLastSector - kFirstSector + 1;
inline constexpr std::int32_t kSizeCode = 1;

struct PlanEntry {
    const char* name;
    std::int32_t track;
    std::int32_t c;
    std::int32_t h;
    std::int32_t r;
    std::int32_t n;
    std::int32_t skip;    // first byte of the run that goes into the file
    std::int32_t length;  // bytes the file receives
};

// Cut first, in this order.
// clang-format off
inline constexpr PlanEntry kFixedEntries[] = {
    // name     track  C  H  R  N  skip  length
    {"DRIVER",  1,     0, 1, 1, 1, 0,    0x1000},  // all of track 1
    {"PROG",    2,     1, 0, 1, 1, 0,    0x3F00},  // tracks 2 to 4, track 5 sectors 1-15
    {"PCMDAT",  13,    6, 1, 1, 1, 0,    0x4400},  // tracks 13 to 16, track 17 sectors 1-4
};
// clang-format on

// The music files lie back to back from track 20 sector 1 to track 26 sector 8.
// Row i becomes "MUS%02d" with i; C and H follow from the track.
struct MusicRow {
    std::int32_t track;  // 0 ends the table
    std::int32_t sector;
    std::int32_t length;
};

// clang-format off
inline constexpr MusicRow kMusicTable[] = {
    // track  sector  length
    {20,      1,      6144},  // MUS00
    {21,      9,      3072},  // MUS01
    {22,      5,      2048},  // MUS02
    {22,      13,     1792},  // MUS03
    {23,      4,      1536},  // MUS04
    {23,      10,     3072},  // MUS05
    {24,      6,      2048},  // MUS06
    {24,      14,     1536},  // MUS07
    {25,      4,      1280},  // MUS08
    {25,      9,      2048},  // MUS09
    {26,      1,      2048},  // MUS10
    {0,       0,      0},
};
// clang-format on

// Room for any file name of the plan.
inline constexpr std::size_t kFileNameSize = 16;

// The file that row `row` of the music table is cut into: "MUS%02d".
constexpr void musicFileName(std::int32_t row, char (&name)[kFileNameSize]) {
    name[0] = 'M';
    name[1] = 'U';
    name[2] = 'S';
    name[3] = static_cast<char>('0' + row / 10);
    name[4] = static_cast<char>('0' + row % 10);
    name[5] = '\0';
}

constexpr std::int32_t musicRowCount() {
    std::int32_t rows = 0;
    while (kMusicTable[rows].track != 0) {
        ++rows;
    }
    return rows;
}
static_assert(musicRowCount() <= 100, "music file names have two digits");

// A file of the plan, with its name and its first sector's ID spelled out.
struct PlanFile {
    char name[kFileNameSize];
    std::int32_t track;
    std::int32_t c;
    std::int32_t h;
    std::int32_t r;
    std::int32_t n;
    std::int32_t skip;
    std::int32_t length;
};

inline constexpr std::int32_t kPlanFileCount =
    static_cast<std::int32_t>(sizeof kFixedEntries / sizeof kFixedEntries[0]) + musicRowCount();

struct Plan {
    PlanFile files[kPlanFileCount];
};

// The fixed entries, then the music rows: row i becomes "MUS%02d" with i, whatever
// any other row holds, with C and H from its track.
constexpr Plan makePlan() {
    Plan plan{};
    std::int32_t i = 0;
    for (const PlanEntry& e : kFixedEntries) {
        PlanFile& f = plan.files[i++];
        for (std::size_t k = 0; e.name[k] != '\0' && k + 1 < kFileNameSize; ++k) {
            f.name[k] = e.name[k];
        }
        f.track = e.track;
        f.c = e.c;
        f.h = e.h;
        f.r = e.r;
        f.n = e.n;
        f.skip = e.skip;
        f.length = e.length;
    }
    for (std::int32_t row = 0; row < musicRowCount(); ++row) {
        const MusicRow& m = kMusicTable[row];
        PlanFile& f = plan.files[i++];
        musicFileName(row, f.name);
        f.track = m.track;
        f.c = m.track >> 1;
        f.h = m.track & 1;
        f.r = m.sector;
        f.n = kSizeCode;
        f.skip = 0;
        f.length = m.length;
    }
    return plan;
}

// Every file of the plan, in the order they are cut.
inline constexpr Plan kPlan = makePlan();

// The largest run the plan asks for, which the transfer buffer must hold.
constexpr std::int32_t largestRun() {
    std::int32_t largest = 0;
    for (const PlanFile& f : kPlan.files) {
        largest = f.skip + f.length > largest ? f.skip + f.length : largest;
    }
    return largest;
}

// How many bytes of its file a run that delivered `got` bytes filled: what the cut
// warns about and the check reports.
constexpr std::int32_t fileBytesRead(std::int32_t got, std::int32_t skip) { return got <= skip ? 0 : got - skip; }

}  // namespace pralk

#endif
