// SPDX-License-Identifier: MIT
#include "engine/check/check.h"

#include "engine/plan/run_read.h"

namespace pralk {

namespace {

// The file's state from its run, read as the cut with the same options reads it.
void judgeFile(const PlanFile& f, bool salvage, const RunRead& run, const LayoutVerdict& layout, FileCheck& out) {
    // The run begins f.skip bytes before the file's first byte, so completeness is measured
    // against both together, not against the length alone.
    const std::int32_t wanted = f.skip + f.length;
    out = FileCheck{};
    out.length = f.length;
    out.contestedDumps[0] = kNoDump;
    out.contestedDumps[1] = kNoDump;
    out.stopState = SectorState::Present;
    out.oddTrack = otherTrackOfRun(layout, f);
    // A salvage goes on past holes, so each unit of the run counts. Otherwise only the sectors
    // before run.stop do, and the one that ended the run is described by the stop fields below.
    const std::int32_t read = salvage ? run.units : run.stop;
    for (std::int32_t i = 0; i < read; ++i) {
        const SectorRead& s = run.sectors[i];
        // A sector with no single source dump must be passed over, since kNoDump is no valid shift
        // count.
        if (s.dump != kNoDump) {
            out.dumpsUsed |= std::uint64_t{1} << s.dump;
        }
        switch (s.state) {
            case SectorState::RecordedError:
                ++out.errorSectors;
                break;
            case SectorState::Repeated:
                ++out.repeatedSectors;
                break;
            case SectorState::Unsure:
                ++out.unsureSectors;
                break;
            case SectorState::Voted:
                ++out.votedSectors;
                break;
            case SectorState::Contested:
                // The post-increment lets only the first contested sector set the address and the
                // two dumps; later ones are just counted.
                if (out.contestedSectors++ == 0) {
                    out.contested = run.at[i];
                    out.contestedDumps[0] = s.dump;
                    out.contestedDumps[1] = s.otherDump;
                }
                break;
            case SectorState::Missing:
            case SectorState::Short:
                ++out.holeSectors;
                break;
            case SectorState::Present:
            case SectorState::Deleted:
                break;
        }
    }
    // When the run reaches its end, stopState keeps the Present set above, which the JSON writer
    // takes as "no stop".
    if (run.stop < run.units) {
        out.stop = run.at[run.stop];
        out.stopState = run.sectors[run.stop].state;
        out.stopBytes = run.sectors[run.stop].bytes;
    }
    if (salvage) {
        out.bytesRead = run.held;
        if (run.held == 0) {
            out.state = FileState::Absent;
            return;
        }
        if (out.holeSectors > 0) {
            out.state = FileState::Holes;
            return;
        }
    } else {
        out.bytesRead = fileBytesRead(run.got, f.skip);
        // run.got includes the skipped bytes, so a run that breaks off inside them is Short, not
        // Absent.
        if (run.got == 0 || run.got < wanted) {
            out.state = run.got == 0 ? FileState::Absent : FileState::Short;
            return;
        }
    }
    // From here the run is whole, and the gravest finding names the state: damaged sectors outrank
    // contested ones, then voted ones, then a mix of dumps.
    if (out.errorSectors + out.repeatedSectors + out.unsureSectors > 0) {
        out.state = FileState::Unsure;
    } else if (out.contestedSectors > 0) {
        out.state = FileState::Contested;
    } else if (out.votedSectors > 0) {
        out.state = FileState::Voted;
    } else if ((out.dumpsUsed & (out.dumpsUsed - 1)) != 0) {
        // Taking x & (x - 1) clears the lowest set bit, so what is left shows a second dump. Dumps
        // 0 and 2 give 5 & 4 = 4; dump 2 alone gives 4 & 3 = 0.
        out.state = FileState::Several;
    } else {
        out.state = FileState::Complete;
    }
    // Only a complete state is replaced, so a finding about damaged or contested sectors is not
    // hidden by the layout.
    if (isComplete(out.state) && out.oddTrack >= 0) {
        out.state = FileState::OtherLayout;
    }
    // OtherLayout no longer counts as complete, so a file marked so just above cannot become
    // Blank.
    if (isComplete(out.state) && layout.kind == LayoutKind::Blank) {
        out.state = FileState::Blank;
    }
}

}  // namespace

// The layout has to be judged before the files, because judgeFile reads the verdict. The images
// behind `dumps` are changed too: each gets the plan's sector range. The result keeps the path
// pointers as they are, so the paths must outlive it.
bool checkDumps(const DumpSet& dumps, bool salvage, CheckResult& result) {
    // Static: a run's bytes and the reads of its sectors are too large for a stack frame.
    static std::uint8_t runBuffer[largestRun()];
    static RunRead run;
    // The layout is judged on the first dump, the one the others follow.
    judgeLayout(dumps.dump(0), result.layout);
    result.dumpCount = dumps.count();
    result.salvage = salvage;
    // The loop covers the whole arrays, not just the dumps in use, so a reused result keeps no
    // counts or paths from an earlier check.
    for (std::int32_t k = 0; k < kMaxDumps; ++k) {
        result.fillerSectors[k] = 0;
        result.dumpPaths[k] = k < dumps.count() ? dumps.path(k) : nullptr;
        if (k < dumps.count()) {
            dumps.dump(k).setSectorRange(kFirstSector, kLastSector);
        }
    }

    std::int32_t owner[d88::kTrackCount][kSectorsPerTrack];
    bool touched[d88::kTrackCount] = {};
    for (auto& track : owner) {
        for (std::int32_t& cell : track) {
            cell = kNoFile;
        }
    }
    // Where two files share a sector, the later one in plan order owns its cell.
    for (std::int32_t i = 0; i < kPlanFileCount; ++i) {
        const PlanFile& f = kPlan.files[i];
        for (std::int32_t unit = 0; unit < (f.skip + f.length) / kSectorSize; ++unit) {
            const SectorAddress a = sectorOfRun(f, unit);
            if (a.track < d88::kTrackCount) {
                owner[a.track][a.r - kFirstSector] = i;
                touched[a.track] = true;
            }
        }
    }

    bool allComplete = true;
    for (std::int32_t i = 0; i < kPlanFileCount; ++i) {
        const PlanFile& f = kPlan.files[i];
        // The cut's own read: what it delivers decides the file's outcome.
        readRun(dumps, f, salvage, runBuffer, run);
        judgeFile(f, salvage, run, result.layout, result.files[i]);
        allComplete = allComplete && isComplete(result.files[i].state);
    }

    result.rowCount = 0;
    // Rows are packed in track order, so a row's index is not its track number; entries from
    // rowCount on are not set.
    for (std::int32_t t = 0; t < d88::kTrackCount; ++t) {
        if (!touched[t]) {
            continue;
        }
        MapRow& row = result.rows[result.rowCount++];
        row.track = t;
        row.otherLayout = result.layout.other[t];
        for (std::int32_t r = kFirstSector; r <= kLastSector; ++r) {
            MapCell& cell = row.cells[r - kFirstSector];
            std::uint8_t sectorBuffer[kSectorSize];
            // The address comes from the track alone: track 5 gives C 2 and H 1. The bytes are
            // dropped, and only how the read went is kept.
            const SectorRead s = readSector(dumps, SectorAddress{t, t >> 1, t & 1, r, kSizeCode}, sectorBuffer);
            for (std::int32_t k = 0; k < dumps.count(); ++k) {
                // Bit k of fillerDumps stands for dump k, so one sector can add to the counts of
                // several dumps.
                result.fillerSectors[k] += static_cast<std::int32_t>((s.fillerDumps >> k) & 1U);
            }
            cell.file = owner[t][r - kFirstSector];
            cell.state = s.state;
            cell.dump = s.state == SectorState::Missing ? kNoDump : s.dump;
            row.records[r - kFirstSector] =
                CellRecord{s.bytes,         s.copies,        s.otherDump,    s.found,           s.repeated,
                           s.flags.density, s.flags.deleted, s.flags.status, s.flags.dataLength};
        }
    }
    return allComplete;
}

bool checkPlan(d88::D88Image& image, CheckResult& result) {
    DumpSet dumps;
    dumps.add(image, "");
    return checkDumps(dumps, false, result);
}

}  // namespace pralk
