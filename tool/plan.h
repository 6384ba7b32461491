// Where each file lies on the disk. The disks this tool serves have two sides and
// 16 sectors of 256 bytes (size code 1), numbered 1 to 16, on every track; track t
// is cylinder t / 2 on head t mod 2.
#ifndef TOOL_PLAN_H
#define TOOL_PLAN_H

#include <cstdint>
#include <cstdio>

namespace pralk {

inline constexpr std::int32_t kFirstSector = 1;
inline constexpr std::int32_t kLastSector = 16;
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

// The file that row `row` of the music table is cut into.
inline void musicFileName(std::int32_t row, char (&name)[kFileNameSize]) {
    std::snprintf(name, sizeof name, "MUS%02d", static_cast<int>(row));
}

// The largest run the plan asks for, which the transfer buffer must hold.
constexpr std::int32_t largestRun() {
    std::int32_t largest = 0;
    for (const PlanEntry& e : kFixedEntries) {
        largest = e.skip + e.length > largest ? e.skip + e.length : largest;
    }
    for (const MusicRow& row : kMusicTable) {
        largest = row.length > largest ? row.length : largest;
    }
    return largest;
}

}  // namespace pralk

#endif
