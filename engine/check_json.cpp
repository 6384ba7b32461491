/*
 * Writes the outcome of a check, or the refusal of an image, as one JSON object through a
 * JsonWriter. Both public functions start with writeHead, which opens the object and leaves it
 * open for them to add their own keys and close it. For a check, a table from track to map row is
 * built first, and each file is then written with its state, its doubtful byte ranges and its
 * sectors. The last two walk the file's run sector by sector with step and look up what the map
 * found there, so they depend on the map having a row for each track of the run.
 */
#include "engine/check_json.h"

#include <cstring>

#include "engine/check_report.h"
#include "engine/run_notes.h"

namespace pralk {

namespace {

// Room for the layout sentence, as the command gives it.
constexpr std::size_t kNoteSize = 1024;

// The keys go into whatever object the caller has open. A negative disk end or file size is
// written as null, so a reader can tell "not known" from zero.
void writeFileFacts(const d88::D88Image& image, std::int32_t disk, JsonWriter& out) {
    out.key("truncated");
    out.boolean(image.diskCutShort(disk));
    out.key("disk_end");
    const std::int64_t end = image.diskEnd(disk);
    if (end < 0) {
        out.null();
    } else {
        out.number(end);
    }
    out.key("file_size");
    const std::int64_t size = image.fileSize();
    if (size < 0) {
        out.null();
    } else {
        out.number(size);
    }
}

// The object's place in the array is the dump's number, which the "dump" and "dumps" keys of
// sectors and files refer to.
void writeDump(const DumpSet& dumps, std::int32_t k, JsonWriter& out) {
    const d88::D88Image& image = dumps.dump(k);
    out.beginObject();
    out.key("path");
    out.string(dumps.path(k) != nullptr ? dumps.path(k) : "");
    out.key("disk_name");
    out.string(image.diskName());
    writeFileFacts(image, image.selectedDisk(), out);
    out.key("write_protected");
    out.boolean(image.writeProtected());
    out.endObject();
}

// The cell of sector `a`, which the check probed: every sector of a run is on a
// track the map has a row for.
const MapCell& cellOf(const CheckResult& result, const std::int32_t (&rowOf)[d88::kTrackCount],
                      const SectorAddress& a) {
    // Tracks without a row have 0 in rowOf, so an address off the map would quietly yield a cell
    // of the first row. Callers must pass only addresses from a file's run.
    return result.rows[rowOf[a.track]].cells[a.r - kFirstSector];
}

// Moves to the next sector in run order. After the last sector of a track, C grows by the old H
// before H flips: track 4 (C 2, H 0) leads to track 5 (C 2, H 1), then to track 6 (C 3, H 0). N
// stays as it is.
void step(SectorAddress& a) {
    if (a.r != kLastSector) {
        ++a.r;
        return;
    }
    ++a.track;
    a.r = kFirstSector;
    a.c += a.h;
    a.h ^= 1;
}

// Both ends are offsets in the file and both are included. `zeros` tells bytes that are only
// padding from bytes that were read but are doubtful.
void writeRange(std::int32_t first, std::int32_t last, const SectorAddress& a, const SectorRead& s, bool zeros,
                const char* cause, JsonWriter& out) {
    out.beginObject();
    out.key("first");
    out.number(first);
    out.key("last");
    out.number(last);
    out.key("track");
    out.number(a.track);
    out.key("r");
    out.number(a.r);
    out.key("state");
    out.string(sectorStateWord(s.state));
    out.key("zeros");
    out.boolean(zeros);
    out.key("cause");
    out.string(cause);
    out.endObject();
}

// The bytes of the file that sector i of its run covers from `from` to `to`
// (bytes of the sector, past the last), clipped to the file; false for none.
bool fileBytes(const PlanFile& f, std::int32_t i, std::int32_t from, std::int32_t to, std::int32_t& first,
               std::int32_t& last) {
    // Positions here count from the start of the run, and the file begins f.skip bytes into it.
    // With 256-byte sectors, a skip of 16 and a long enough file, all of sector 0 clips to 16 up
    // to 256, which gives file bytes 0 to 239.
    const std::int32_t start = i * kSectorSize + from;
    const std::int32_t end = i * kSectorSize + to;
    const std::int32_t lo = start > f.skip ? start : f.skip;
    const std::int32_t hi = end < f.skip + f.length ? end : f.skip + f.length;
    // A sector part that lies wholly in the skipped bytes or past the file's end gives no range,
    // and `first` and `last` are left untouched.
    if (hi <= lo) {
        return false;
    }
    first = lo - f.skip;
    // `hi` is one past the end, while the range names its last byte.
    last = hi - 1 - f.skip;
    return true;
}

// The file's bytes that are not from a clean copy, as the cut's warnings name
// them: the bytes of sectors not read cleanly, and the zeros of holes; without
// salvage the zeros from where the run broke off to the file's end.
void writeRanges(const PlanFile& f, const FileCheck& file, const CheckResult& result,
                 const std::int32_t (&rowOf)[d88::kTrackCount], JsonWriter& out) {
    const bool merged = result.dumpCount > 1;
    const std::int32_t total = (f.skip + f.length) / kSectorSize;
    // Without salvage the run goes as far as the sector that ends it.
    std::int32_t units = total;
    // A stopState of Present means that nothing ended the run, so the full count stands.
    if (!result.salvage && file.stopState != SectorState::Present) {
        units = 0;
        for (SectorAddress a{f.track, f.c, f.h, f.r, f.n};
             units < total && (a.track != file.stop.track || a.r != file.stop.r); step(a)) {
            ++units;
        }
        // The loop counts the sectors before the stop, and the one added takes in the stop itself:
        // a run that ends at its third sector leaves the loop with 2 and gets 3. The cap holds if
        // the stop is not met.
        units = units < total ? units + 1 : total;
    }
    char what[96];
    char other[12];
    out.key("ranges");
    out.beginArray();
    SectorAddress a{f.track, f.c, f.h, f.r, f.n};
    for (std::int32_t i = 0; i < units; ++i, step(a)) {
        const SectorRead& s = cellOf(result, rowOf, a).read;
        std::int32_t first = 0;
        std::int32_t last = 0;
        if (isClean(s.state)) {
            continue;
        }
        // Bytes of the sector that are in the file but not to be trusted.
        if (s.bytes > 0 && fileBytes(f, i, 0, s.bytes, first, last)) {
            // The bytes a short sector did deliver are listed only when they were read with an
            // error. Their cause is then the status text, because the shortage itself is told with
            // the zeros below.
            if (s.state != SectorState::Short) {
                describeSector(s, merged, what);
                writeRange(first, last, a, s, false, what, out);
            } else if (s.flags.readWithError()) {
                writeRange(first, last, a, s, false, d88::statusText(s.flags.status, other), out);
            }
        }
        // One sector can give two ranges, its doubtful bytes and then its missing ones; a whole
        // sector has no second.
        if (isWhole(s.state)) {
            continue;
        }
        // What the sector lacks is zeros, and so is the rest of a run that ends here.
        const std::int32_t to = result.salvage ? kSectorSize : (total - i) * kSectorSize;
        if (fileBytes(f, i, s.bytes, to, first, last)) {
            describeSector(s, merged, what);
            writeRange(first, last, a, s, true, what, out);
        }
    }
    out.endArray();
}

// Adds five keys to an object the caller has already opened, so that a stop and a sector spell
// their address alike.
void writeAddress(const SectorAddress& a, JsonWriter& out) {
    out.key("track");
    out.number(a.track);
    out.key("c");
    out.number(a.c);
    out.key("h");
    out.number(a.h);
    out.key("r");
    out.number(a.r);
    out.key("n");
    out.number(a.n);
}

// Lists the whole run, even past the sector that ended it, which writeRanges does not do.
void writeSectors(const PlanFile& f, const CheckResult& result, const std::int32_t (&rowOf)[d88::kTrackCount],
                  JsonWriter& out) {
    const bool merged = result.dumpCount > 1;
    out.key("sectors");
    out.beginArray();
    SectorAddress a{f.track, f.c, f.h, f.r, f.n};
    for (std::int32_t i = 0; i < (f.skip + f.length) / kSectorSize; ++i, step(a)) {
        const MapCell& cell = cellOf(result, rowOf, a);
        const SectorRead& s = cell.read;
        out.beginObject();
        writeAddress(a, out);
        out.key("state");
        out.string(sectorStateWord(cell.state));
        out.key("bytes");
        out.number(s.bytes);
        // With a single image these keys are left out, not set to null.
        if (merged) {
            out.key("dump");
            if (cell.dump == kNoDump) {
                out.null();
            } else {
                out.number(cell.dump);
            }
            out.key("copies");
            out.number(s.copies);
        }
        out.key("flags");
        // A missing sector has no record to take flags from, so null stands in place of zeros that
        // would look like real flags.
        if (s.state == SectorState::Missing) {
            out.null();
        } else {
            out.beginObject();
            out.key("density");
            out.number(s.flags.density);
            out.key("deleted");
            out.number(s.flags.deleted);
            out.key("status");
            out.number(s.flags.status);
            out.key("data_length");
            out.number(s.flags.dataLength);
            out.key("repeated");
            out.boolean(s.repeated);
            out.endObject();
        }
        out.endObject();
    }
    out.endArray();
}

void writeFile(std::int32_t index, const CheckResult& result, const std::int32_t (&rowOf)[d88::kTrackCount],
               JsonWriter& out) {
    const PlanFile& f = kPlan.files[index];
    const FileCheck& file = result.files[index];
    out.beginObject();
    out.key("name");
    out.string(f.name);
    out.key("length");
    out.number(file.length);
    out.key("state");
    out.string(fileStateWord(file.state));
    out.key("complete");
    out.boolean(isComplete(file.state));
    out.key("bytes");
    out.number(file.bytesRead);
    out.key("stop");
    // judgeFile leaves Present here unless the run met a stop.
    if (file.stopState == SectorState::Present) {
        out.null();
    } else {
        out.beginObject();
        writeAddress(file.stop, out);
        out.key("state");
        out.string(sectorStateWord(file.stopState));
        out.key("bytes");
        out.number(file.stopBytes);
        out.endObject();
    }
    out.key("other_track");
    if (file.oddTrack < 0) {
        out.null();
    } else {
        out.number(file.oddTrack);
    }
    if (result.dumpCount > 1) {
        out.key("dumps");
        out.beginArray();
        for (std::int32_t k = 0; k < result.dumpCount; ++k) {
            // The shift binds tighter than the mask, so this tests bit k: a dumpsUsed of 5 writes
            // 0 and 2.
            if ((file.dumpsUsed >> k & 1) != 0) {
                out.number(k);
            }
        }
        out.endArray();
    }
    writeRanges(f, file, result, rowOf, out);
    writeSectors(f, result, rowOf, out);
    out.endObject();
}

// Leaves the object open; the caller must call endObject after its own keys. Null for `problem` or
// `reason` is passed on to be written as null.
void writeHead(const char* path, std::int32_t disk, bool checked, const char* problem, const char* reason,
               JsonWriter& out) {
    out.beginObject();
    out.key("schema");
    out.number(kCheckJsonSchema);
    out.key("path");
    out.string(path != nullptr ? path : "");
    out.key("disk");
    out.number(disk);
    out.key("checked");
    out.boolean(checked);
    out.key("problem");
    out.stringOrNull(problem);
    out.key("reason");
    out.stringOrNull(reason);
}

}  // namespace

// Expects the result of a check of these same dumps, since the names and sizes come from the
// images and the verdicts from `result`. The keys at the top describe the first dump, and "dumps"
// then lists each one, the first included.
void writeCheckJson(const DumpSet& dumps, const CheckResult& result, JsonWriter& out) {
    const d88::D88Image& first = dumps.dump(0);
    const std::int32_t disk = first.selectedDisk();
    writeHead(dumps.path(0), disk, true, nullptr, nullptr, out);
    out.key("not_d88");
    out.null();
    out.key("disk_name");
    out.string(first.diskName());
    out.key("disk_count");
    out.number(first.diskCount());
    writeFileFacts(first, disk, out);
    out.key("write_protected");
    out.boolean(first.writeProtected());

    const LayoutVerdict& layout = result.layout;
    out.key("layout_otherwise");
    out.boolean(layout.kind == LayoutKind::Other);
    out.key("other_tracks");
    out.beginArray();
    // The test on the kind sits in the loop condition so that the array is still written, but
    // empty, for any other layout.
    for (std::int32_t t = 0; t < d88::kTrackCount && layout.kind == LayoutKind::Other; ++t) {
        if (layout.other[t]) {
            out.number(t);
        }
    }
    out.endArray();
    out.key("blank");
    out.boolean(layout.kind == LayoutKind::Blank);
    out.key("fill");
    if (layout.kind == LayoutKind::Blank) {
        out.number(layout.fill);
    } else {
        out.null();
    }
    out.key("layout_note");
    if (layout.kind == LayoutKind::Plan) {
        out.null();
    } else {
        char note[kNoteSize];
        renderLayoutNote(layout, note, sizeof note);
        out.string(note);
    }

    // Worked out again from the files, because the result does not store the answer that
    // checkDumps returns.
    bool complete = true;
    for (const FileCheck& f : result.files) {
        complete = complete && isComplete(f.state);
    }
    out.key("salvage");
    out.boolean(result.salvage);
    out.key("complete");
    out.boolean(complete);
    out.key("dumps");
    out.beginArray();
    for (std::int32_t k = 0; k < dumps.count(); ++k) {
        writeDump(dumps, k, out);
    }
    out.endArray();

    // Turns the packed rows into a lookup by track: if the third row is track 7, rowOf[7] is 2.
    std::int32_t rowOf[d88::kTrackCount] = {};
    for (std::int32_t k = 0; k < result.rowCount; ++k) {
        rowOf[result.rows[k].track] = k;
    }
    out.key("files");
    out.beginArray();
    for (std::int32_t i = 0; i < kPlanFileCount; ++i) {
        writeFile(i, result, rowOf, out);
    }
    out.endArray();
    out.endObject();
}

void writeRefusedJson(const RefusedImage& refused, JsonWriter& out) {
    writeHead(refused.path, refused.disk, false, refused.problem, refused.reason, out);
    out.key("not_d88");
    // The null test has to come first, as strcmp needs two real strings. When the problem is this
    // one, the reason appears under both "reason" and "not_d88".
    const bool notD88 = refused.problem != nullptr && std::strcmp(refused.problem, kNotD88Problem) == 0;
    out.stringOrNull(notD88 ? refused.reason : nullptr);
    // With no image to ask, the disk count and the file facts are left out altogether.
    const d88::D88Image* image = refused.image;
    if (image != nullptr) {
        out.key("disk_count");
        out.number(image->diskCount());
        writeFileFacts(*image, refused.disk, out);
    }
    out.endObject();
}

}  // namespace pralk
