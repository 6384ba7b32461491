// SPDX-License-Identifier: MIT
#include "engine/render/check_json.h"

#include <cstring>

#include "engine/inputs/image_end.h"
#include "engine/inputs/image_format.h"
#include "engine/plan/run_read.h"
#include "engine/render/check_report.h"
#include "engine/render/layout_words.h"
#include "engine/render/run_notes.h"

namespace pralk {

namespace {

// Room for the layout sentence, as the command gives it.
constexpr std::size_t kNoteSize = 1024;

// What the reader says of the file and where the disk ends, asked once: each
// answer about the file's size asks the file system.
struct FileFacts {
    bool truncated;
    std::int64_t diskEnd;   // -1 when the disk is not in the file
    std::int64_t fileSize;  // -1 when not known
};

// For an IMD or raw image the file's own figures: the one disk ends where the
// file does, or where the track it ends inside would.
FileFacts factsOf(const d88::D88Image& image, std::int32_t disk) {
    if (imageOrigin(image).format != ImageFormat::D88) {
        CutShort cut{};
        const std::int64_t size = imageFileSize(image);
        return findCutShort(image, cut) ? FileFacts{true, cut.diskEnd, size} : FileFacts{false, size, size};
    }
    return FileFacts{image.diskCutShort(disk), image.diskEnd(disk), image.fileSize()};
}

void writeNumberOrNull(std::int64_t value, JsonWriter& out) {
    if (value < 0) {
        out.null();
    } else {
        out.number(value);
    }
}

void writeFileFacts(const FileFacts& facts, JsonWriter& out) {
    out.key("truncated");
    out.boolean(facts.truncated);
    out.key("disk_end");
    writeNumberOrNull(facts.diskEnd, out);
    out.key("file_size");
    writeNumberOrNull(facts.fileSize, out);
}

// What the image's format lets it say: the format, whether it records read
// errors at all (a raw image does not), and the sectors that held the dump's
// filler (the translation's count for an IMD or raw image, the check's for D88).
void writeFormatFacts(const d88::D88Image& image, std::int32_t checkedFiller, JsonWriter& out) {
    const ImageFormat format = imageOrigin(image).format;
    out.key("format");
    out.string(formatName(format));
    out.key("records_read_errors");
    out.boolean(format != ImageFormat::Raw);
    out.key("filler_sectors");
    out.number(fillerRecords(image) + checkedFiller);
}

void writeDump(const DumpSet& dumps, std::int32_t k, const FileFacts& facts, std::int32_t checkedFiller,
               JsonWriter& out) {
    const d88::D88Image& image = dumps.dump(k);
    out.beginObject();
    out.key("path");
    out.string(dumps.path(k) != nullptr ? dumps.path(k) : "");
    out.key("disk_name");
    out.string(image.diskName());
    writeFileFacts(facts, out);
    out.key("write_protected");
    out.boolean(image.writeProtected());
    writeFormatFacts(image, checkedFiller, out);
    out.endObject();
}

// The read of sector `a` as the check's map holds it: every sector of a run is
// on a track the map has a row for.
SectorRead readOf(const CheckResult& result, const std::int32_t (&rowOf)[d88::kTrackCount], const SectorAddress& a) {
    const MapRow& row = result.rows[rowOf[a.track]];
    const MapCell& cell = row.cells[a.r - kFirstSector];
    const CellRecord& record = row.records[a.r - kFirstSector];
    SectorRead s;
    s.state = cell.state;
    s.bytes = record.bytes;
    s.dump = cell.dump;
    s.otherDump = record.otherDump;
    s.copies = record.copies;
    s.found = record.found;
    s.flags = d88::RecordFlags{record.density, record.deleted, record.status, record.dataLength};
    s.repeated = record.repeated;
    return s;
}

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

// The file's bytes that are not from a clean copy, as the cut's warnings name
// them: the bytes of sectors not read cleanly, and the zeros of holes; without
// salvage the zeros from where the run broke off to the file's end.
void writeRanges(const PlanFile& f, const FileCheck& file, const DumpSet& dumps, const CheckResult& result,
                 const std::int32_t (&rowOf)[d88::kTrackCount], JsonWriter& out) {
    // The holes in the words of a lone image's, as the cut's line of holes has them.
    const DumpSet none;
    const std::int32_t total = (f.skip + f.length) / kSectorSize;
    // Without salvage the run goes as far as the sector that ends it.
    std::int32_t units = total;
    if (!result.salvage && file.stopState != SectorState::Present) {
        units = 0;
        for (SectorAddress a{f.track, f.c, f.h, f.r, f.n};
             units < total && (a.track != file.stop.track || a.r != file.stop.r); stepSector(a)) {
            ++units;
        }
        units = units < total ? units + 1 : total;
    }
    char what[kSectorNoteSize];
    char other[12];
    out.key("ranges");
    out.beginArray();
    if (file.state == FileState::Absent) {
        // The cut skips the file: the whole of it, from the sector that was not there.
        const SectorRead s = readOf(result, rowOf, file.stop);
        describeSector(s, none, what);
        writeRange(0, f.length - 1, file.stop, s, true, s.state == SectorState::Missing ? "missing" : what, out);
        out.endArray();
        return;
    }
    SectorAddress a{f.track, f.c, f.h, f.r, f.n};
    for (std::int32_t i = 0; i < units; ++i, stepSector(a)) {
        const SectorRead s = readOf(result, rowOf, a);
        std::int32_t first = 0;
        std::int32_t last = 0;
        if (isClean(s.state)) {
            continue;
        }
        // Bytes of the sector that are in the file but not to be trusted.
        if (s.bytes > 0 && fileRange(f, i, 0, s.bytes, first, last)) {
            if (s.state != SectorState::Short) {
                describeSector(s, dumps, what);
                writeRange(first, last, a, s, false, what, out);
            } else if (s.flags.readWithError()) {
                writeRange(first, last, a, s, false, d88::statusText(s.flags.status, other), out);
            }
        }
        if (isWhole(s.state)) {
            continue;
        }
        // What the sector lacks is zeros, and so is the rest of a run that ends here.
        const std::int32_t to = result.salvage ? kSectorSize : (total - i) * kSectorSize;
        if (fileRange(f, i, s.bytes, to, first, last)) {
            // In the words of the cut's line of holes.
            describeSector(s, none, what);
            writeRange(first, last, a, s, true, s.state == SectorState::Missing ? "missing" : what, out);
        }
    }
    out.endArray();
}

// A sector's object formatted in place, in the writer's buffer: there are some
// 250 of them in each object, all of one shape, and the writer's general calls
// cost more than the check itself.
class SectorText {
public:
    template <std::size_t N>
    void literal(const char (&text)[N]) {
        std::memcpy(at_, text, N - 1);
        at_ += N - 1;
    }
    // A word of the state table: plain ASCII, nothing to escape.
    void word(const char* text) {
        const std::size_t n = std::strlen(text);
        std::memcpy(at_, text, n);
        at_ += n;
    }
    void number(std::int32_t value) {
        char digits[12];
        std::int32_t n = 0;
        auto magnitude = static_cast<std::uint32_t>(value < 0 ? -static_cast<std::int64_t>(value) : value);
        do {
            digits[n++] = static_cast<char>('0' + magnitude % 10);
            magnitude /= 10;
        } while (magnitude != 0);
        if (value < 0) {
            *at_++ = '-';
        }
        while (n > 0) {
            *at_++ = digits[--n];
        }
    }
    explicit SectorText(char* into) : text_(into), at_(into) {}
    const char* text() const { return text_; }
    std::size_t length() const { return static_cast<std::size_t>(at_ - text_); }

private:
    char* text_;
    char* at_;
};

// The longest sector object: every number at its widest.
constexpr std::size_t kSectorTextSize = 320;

void writeSectors(const PlanFile& f, const CheckResult& result, const std::int32_t (&rowOf)[d88::kTrackCount],
                  JsonWriter& out) {
    out.key("sectors");
    out.beginArray();
    SectorAddress a{f.track, f.c, f.h, f.r, f.n};
    for (std::int32_t i = 0; i < (f.skip + f.length) / kSectorSize; ++i, stepSector(a)) {
        const SectorRead s = readOf(result, rowOf, a);
        char spare[kSectorTextSize];
        char* into = out.beginEncoded(kSectorTextSize);
        SectorText t(into != nullptr ? into : spare);
        t.literal(R"({"track":)");
        t.number(a.track);
        t.literal(R"(,"c":)");
        t.number(a.c);
        t.literal(R"(,"h":)");
        t.number(a.h);
        t.literal(R"(,"r":)");
        t.number(a.r);
        t.literal(R"(,"n":)");
        t.number(a.n);
        t.literal(R"(,"state":")");
        t.word(sectorStateWord(s.state));
        t.literal(R"(","bytes":)");
        t.number(s.bytes);
        t.literal(R"(,"dump":)");
        if (s.dump == kNoDump) {
            t.literal("null");
        } else {
            t.number(s.dump);
        }
        t.literal(R"(,"copies":)");
        t.number(s.copies);
        if (!s.found) {
            t.literal(R"(,"flags":null})");
        } else {
            // Every flag of the record, plain or not, so that every record's
            // object has the same keys.
            t.literal(R"(,"flags":{"density":)");
            t.number(s.flags.density);
            t.literal(R"(,"deleted":)");
            t.number(s.flags.deleted);
            t.literal(R"(,"status":)");
            t.number(s.flags.status);
            t.literal(R"(,"data_length":)");
            t.number(s.flags.dataLength);
            if (s.repeated) {
                t.literal(R"(,"repeated":true)");
            } else {
                t.literal(R"(,"repeated":false)");
            }
            t.literal("}}");
        }
        out.endEncoded(t.text(), t.length());
    }
    out.endArray();
}

void writeFile(std::int32_t index, const DumpSet& dumps, const CheckResult& result,
               const std::int32_t (&rowOf)[d88::kTrackCount], JsonWriter& out) {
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
    if (file.stopState == SectorState::Present) {
        out.null();
    } else {
        out.beginObject();
        writeSectorAddress(file.stop, out);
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
    out.key("dumps");
    out.beginArray();
    for (std::int32_t k = 0; k < result.dumpCount; ++k) {
        if ((file.dumpsUsed >> k & 1) != 0) {
            out.number(k);
        }
    }
    out.endArray();
    writeRanges(f, file, dumps, result, rowOf, out);
    writeSectors(f, result, rowOf, out);
    out.endObject();
}

std::int32_t countOf(const CheckResult& result, FileState state) {
    std::int32_t count = 0;
    for (const FileCheck& f : result.files) {
        count += f.state == state ? 1 : 0;
    }
    return count;
}

// How many files are in each state, as the collection's line counts them; every
// state has its key, so that the object's keys are always the same.
void writeCounts(const CheckResult* result, JsonWriter& out) {
    out.key("counts");
    if (result == nullptr) {
        out.null();
        return;
    }
    const CheckResult& r = *result;
    out.beginObject();
    out.key("complete");
    out.number(countOf(r, FileState::Complete) + countOf(r, FileState::Several));
    out.key("short");
    out.number(countOf(r, FileState::Short));
    out.key("unsure");
    out.number(countOf(r, FileState::Unsure));
    out.key("absent");
    out.number(countOf(r, FileState::Absent));
    out.key("blank");
    out.number(countOf(r, FileState::Blank));
    out.key("other_layout");
    out.number(countOf(r, FileState::OtherLayout));
    out.key("holes");
    out.number(countOf(r, FileState::Holes));
    out.key("voted");
    out.number(countOf(r, FileState::Voted));
    out.key("contested");
    out.number(countOf(r, FileState::Contested));
    out.endObject();
}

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

void writeSectorAddress(const SectorAddress& a, JsonWriter& out) {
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
    const FileFacts firstFacts = factsOf(first, disk);
    writeFileFacts(firstFacts, out);
    out.key("write_protected");
    out.boolean(first.writeProtected());
    writeFormatFacts(first, result.fillerSectors[0], out);

    const LayoutVerdict& layout = result.layout;
    out.key("layout_otherwise");
    out.boolean(layout.kind == LayoutKind::Other);
    out.key("other_tracks");
    out.beginArray();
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

    bool complete = true;
    for (const FileCheck& f : result.files) {
        complete = complete && isComplete(f.state);
    }
    out.key("salvage");
    out.boolean(result.salvage);
    out.key("complete");
    out.boolean(complete);
    writeCounts(&result, out);
    out.key("dumps");
    out.beginArray();
    for (std::int32_t k = 0; k < dumps.count(); ++k) {
        writeDump(dumps, k, k == 0 ? firstFacts : factsOf(dumps.dump(k), dumps.dump(k).selectedDisk()),
                  result.fillerSectors[k], out);
    }
    out.endArray();

    std::int32_t rowOf[d88::kTrackCount] = {};
    for (std::int32_t k = 0; k < result.rowCount; ++k) {
        rowOf[result.rows[k].track] = k;
    }
    out.key("files");
    out.beginArray();
    for (std::int32_t i = 0; i < kPlanFileCount; ++i) {
        writeFile(i, dumps, result, rowOf, out);
    }
    out.endArray();
    out.endObject();
}

void writeRefusedJson(const RefusedImage& refused, JsonWriter& out) {
    writeHead(refused.path, refused.disk, false, refused.problem, refused.reason, out);
    out.key("not_d88");
    const bool notD88 = refused.problem != nullptr && std::strcmp(refused.problem, kNotD88Problem) == 0;
    out.stringOrNull(notD88 ? refused.reason : nullptr);
    const d88::D88Image* image = refused.image;
    out.key("disk_name");
    out.null();
    out.key("disk_count");
    writeNumberOrNull(image != nullptr && !notD88 ? image->diskCount() : -1, out);
    // Where the disk is not in the file (a file that is not a D88 image, or one
    // without that disk) nothing can be cut short of it: only the size is known.
    const bool hasDisk = image != nullptr && !notD88 && refused.disk < image->diskCount();
    const FileFacts facts =
        hasDisk ? factsOf(*image, refused.disk) : FileFacts{false, -1, image != nullptr ? imageFileSize(*image) : -1};
    out.key("truncated");
    if (hasDisk) {
        out.boolean(facts.truncated);
    } else {
        out.null();
    }
    out.key("disk_end");
    writeNumberOrNull(facts.diskEnd, out);
    out.key("file_size");
    writeNumberOrNull(facts.fileSize, out);
    // Nothing of the disk was read: none of what a check finds applies.
    out.key("write_protected");
    out.null();
    out.key("format");
    out.null();
    out.key("records_read_errors");
    out.null();
    out.key("filler_sectors");
    out.null();
    out.key("layout_otherwise");
    out.null();
    out.key("other_tracks");
    out.beginArray();
    out.endArray();
    out.key("blank");
    out.null();
    out.key("fill");
    out.null();
    out.key("layout_note");
    out.null();
    out.key("salvage");
    out.boolean(refused.salvage);
    out.key("complete");
    out.boolean(false);
    writeCounts(nullptr, out);
    out.key("dumps");
    out.beginArray();
    out.endArray();
    out.key("files");
    out.beginArray();
    out.endArray();
    out.endObject();
}

}  // namespace pralk
