// SPDX-License-Identifier: MIT
#include "engine/render/put_json.h"

#include <algorithm>
#include <iterator>

#include "engine/plan/run_read.h"
#include "engine/render/check_json.h"
#include "engine/render/json_text.h"
#include "engine/render/layout_words.h"
#include "engine/render/put_lines.h"

namespace pralk {

namespace {

// Room for the layout sentence, as the check's object gives it.
constexpr std::size_t kNoteSize = 1024;

// The words are part of the JSON that readers match on, so changing one changes the format. A
// value outside the enumerators gives an empty string.
const char* outcomeWord(PutOutcome outcome) {
    switch (outcome) {
        case PutOutcome::Absent:
            return "absent";
        case PutOutcome::Unchanged:
            return "unchanged";
        case PutOutcome::Changes:
            return "changes";
        case PutOutcome::Refused:
            return "refused";
    }
    return "";
}

// None has no word of its own and falls out to the empty string; writeFile asks for a word only
// when the outcome is Refused.
const char* refusalWord(PutRefusal refusal) {
    switch (refusal) {
        case PutRefusal::None:
            break;
        case PutRefusal::Unreadable:
            return "unreadable";
        case PutRefusal::NotAFile:
            return "not-a-file";
        case PutRefusal::Empty:
            return "empty";
        case PutRefusal::TooLong:
            return "too-long";
        case PutRefusal::OtherLayout:
            return "other-layout";
        case PutRefusal::Missing:
            return "missing";
        case PutRefusal::Short:
            return "short";
        case PutRefusal::Repeated:
            return "repeated-id";
        case PutRefusal::NotSectorSize:
            return "not-sector-size";
    }
    return "";
}

// Changed bytes, changed sectors and the "shorter" object are given for these two outcomes alone;
// for the others they are null.
bool taken(const FilePut& f) { return f.outcome == PutOutcome::Unchanged || f.outcome == PutOutcome::Changes; }

void writeAddress(const SectorAddress& a, JsonWriter& out) {
    out.beginObject();
    writeSectorAddress(a, out);
    out.endObject();
}

// The sectors of file `index`'s run that the plan's patches change, in the
// order of the run: the patches name records by where they are in the file,
// and the runs share no sector.
void writeChangedSectors(std::int32_t index, d88::D88Image& image, const PutPlan& plan, JsonWriter& out) {
    // The key and the array are written whatever the outcome, so a file without changes has an
    // empty list and not a missing key.
    out.key("sectors");
    out.beginArray();
    const PlanFile& f = kPlan.files[index];
    const d88::RecordPatch* first = plan.patches;
    const d88::RecordPatch* last = plan.patches + plan.patchCount;
    // The walk starts at the run's first sector, before the skip is taken off, which is why the
    // loop counts skip and length together. A skip of one sector and a length of 63 sectors make
    // 64 steps.
    SectorAddress a{f.track, f.c, f.h, f.r, f.n};
    // The outcome does not change during the loop; testing it here means a file that is not
    // Changes makes no pass at all. The division drops a remainder smaller than a sector.
    for (std::int32_t i = 0; plan.files[index].outcome == PutOutcome::Changes && i < (f.skip + f.length) / kSectorSize;
         ++i, stepSector(a)) {
        const std::int64_t offset = image.recordOffset(a.track, a.c, a.h, a.r, a.n);
        // The binary search needs the patches in ascending order of recordOffset. It finds the
        // first patch not below the offset, which need not be the one sought: with patches at 100,
        // 400 and 900, looking for 500 lands on 900.
        const d88::RecordPatch* at = std::lower_bound(
            first, last, offset, [](const d88::RecordPatch& p, std::int64_t o) { return p.recordOffset < o; });
        // The end has to be ruled out before `at` is read. A negative offset names no record and
        // is passed over.
        if (offset >= 0 && at != last && at->recordOffset == offset) {
            writeAddress(a, out);
        }
    }
    out.endArray();
}

// Writes a value for a key the caller has just written, so the key stays in the object even when
// the number does not apply. The value is evaluated by the caller either way.
void writeNumberIf(bool applies, std::int64_t value, JsonWriter& out) {
    if (applies) {
        out.number(value);
    } else {
        out.null();
    }
}

void writeFile(std::int32_t index, const PutJsonRun& run, d88::D88Image& image, const PutPlan* plan, JsonWriter& out) {
    const PlanFile& pf = kPlan.files[index];
    // Unplanned, every file is absent, as the plan would have it.
    const FilePut none{};
    // `none` lives until the function ends, so the reference holds on both branches and the code
    // below needs no test of its own for a missing plan.
    const FilePut& f = plan != nullptr ? plan->files[index] : none;
    const char* path = run.inputs->paths[index];
    out.beginObject();
    out.key("name");
    out.string(pf.name);
    out.key("path");
    out.string(path);
    out.key("outcome");
    out.string(outcomeWord(f.outcome));
    out.key("length");
    out.number(pf.length);
    out.key("file_length");
    writeNumberIf(f.outcome != PutOutcome::Absent, f.fileLength, out);
    out.key("changed_bytes");
    writeNumberIf(taken(f), f.changedBytes, out);
    out.key("changed_sectors");
    writeNumberIf(taken(f), f.changedSectors, out);
    // The sectors need the patches as well as the FilePut, so a missing plan has to be handled
    // here by writing the empty array directly.
    if (plan != nullptr) {
        writeChangedSectors(index, image, *plan, out);
    } else {
        out.key("sectors");
        out.beginArray();
        out.endArray();
    }
    // As the put's line: "PROG: 10000 of its 16128 bytes given; bytes 10000-16127 stay as on the disk".
    out.key("shorter");
    // Offsets count from 0, so the number of bytes given is also the first offset kept: 10000
    // bytes fill 0 to 9999, and of 16128 the kept ones run from 10000 to 16127.
    if (taken(f) && f.fileLength < pf.length) {
        out.beginObject();
        out.key("given");
        out.number(f.fileLength);
        out.key("kept_first");
        out.number(f.fileLength);
        out.key("kept_last");
        out.number(pf.length - 1);
        out.endObject();
    } else {
        out.null();
    }
    out.key("kept_after_hole");
    // The hole and first-kept addresses are written only when some sectors were kept after a hole.
    if (f.keptSectors > 0) {
        out.beginObject();
        out.key("sectors");
        out.number(f.keptSectors);
        out.key("hole");
        writeAddress(f.hole, out);
        out.key("first_kept");
        writeAddress(f.firstKept, out);
        out.endObject();
    } else {
        out.null();
    }
    out.key("refusal");
    if (f.outcome == PutOutcome::Refused) {
        // For these four refusals the address in refusedAt is written; for the other reasons "at"
        // is null.
        const bool atSector = f.refusal == PutRefusal::Missing || f.refusal == PutRefusal::Short ||
                              f.refusal == PutRefusal::Repeated || f.refusal == PutRefusal::NotSectorSize;
        out.beginObject();
        out.key("reason");
        out.string(refusalWord(f.refusal));
        out.key("message");
        // The temporary string lasts until this statement ends, so its characters remain valid
        // throughout the call.
        out.string(putRefusalReason(f, path).c_str());
        out.key("at");
        if (atSector) {
            writeAddress(f.refusedAt, out);
        } else {
            out.null();
        }
        out.key("bytes");
        // Of the refusals tied to a sector, Missing and Repeated give no byte count.
        writeNumberIf(f.refusal == PutRefusal::Short || f.refusal == PutRefusal::NotSectorSize, f.refusedBytes, out);
        out.endObject();
    } else {
        out.null();
    }
    out.endObject();
}

// Why OUT would not be written, in the order standard error says it: OUT itself, a
// folder with none of the files, the refused files.
void writeRefusal(const PutJsonRun& run, const PutPlan* plan, JsonWriter& out) {
    const char* reason = nullptr;
    std::string line;
    // The first case that applies wins. A failure of OUT is told even when there is no plan, and
    // the null test before putRefused keeps the last case from reading through a null plan.
    if (run.outFailure != nullptr) {
        reason = "out";
        line = putWriteFailureLine("pralk", run.out, run.image, run.inputs->keep, *run.outFailure);
    } else if (plan == nullptr) {
        reason = "no-files";
        line = putNoFilesLine("pralk", run.dir, run.out);
    } else if (putRefused(*plan)) {
        reason = "files-refused";
        line = putNotWrittenLine("pralk", run.out, *plan, run.dir);
    }
    out.key("refusal");
    // No reason means that none of the three cases applied, and the refusal is null.
    if (reason == nullptr) {
        out.null();
        return;
    }
    out.beginObject();
    out.key("reason");
    out.string(reason);
    out.key("message");
    // The lines above are made with the name "pralk" because messageWords strips exactly that
    // beginning; another name would stay in the message.
    out.string(messageWords(line).c_str());
    out.endObject();
}

// The files of each outcome; unplanned, every file is absent.
std::int32_t countOf(const PutPlan* plan, PutOutcome outcome) {
    // Keeps the counts in step with writeFile, which gives every file as absent when there is no
    // plan.
    if (plan == nullptr) {
        return outcome == PutOutcome::Absent ? kPlanFileCount : 0;
    }
    return static_cast<std::int32_t>(std::count_if(std::begin(plan->files), std::end(plan->files),
                                                   [&](const FilePut& f) { return f.outcome == outcome; }));
}

void writeCounts(const PutPlan* plan, JsonWriter& out) {
    out.key("counts");
    out.beginObject();
    out.key("unchanged");
    out.number(countOf(plan, PutOutcome::Unchanged));
    out.key("changes");
    out.number(countOf(plan, PutOutcome::Changes));
    out.key("refused");
    out.number(countOf(plan, PutOutcome::Refused));
    out.key("absent");
    out.number(countOf(plan, PutOutcome::Absent));
    out.endObject();
}

}  // namespace

// A null `plan` means the files were not planned: the object keeps the same keys, with null, zero
// or an empty list where a plan would have supplied the value. `run.inputs` must be set in either
// case, since writeFile reads the paths from it.
void writePutJson(const PutJsonRun& run, d88::D88Image& image, const PutPlan* plan, JsonWriter& out) {
    out.beginObject();
    out.key("schema");
    out.number(kPutJsonSchema);
    out.key("kind");
    out.string("put");
    out.key("path");
    // A null image name becomes an empty string, so "path" is always a string.
    out.string(run.image != nullptr ? run.image : "");
    out.key("disk");
    out.number(run.disk);
    out.key("out");
    out.string(run.out);
    out.key("directory");
    out.string(run.dir);
    // Unplanned, the disk was not judged.
    const LayoutVerdict* layout = plan != nullptr ? &plan->layout : nullptr;
    out.key("layout_otherwise");
    // Null here says that the disk was not judged, while false says that it was judged and is not
    // laid out otherwise. "blank" follows the same rule.
    if (layout != nullptr) {
        out.boolean(layout->kind == LayoutKind::Other);
    } else {
        out.null();
    }
    out.key("blank");
    if (layout != nullptr) {
        out.boolean(layout->kind == LayoutKind::Blank);
    } else {
        out.null();
    }
    out.key("layout_note");
    // A disk that matches the plan has no sentence, so its note is null, as it is for one not
    // judged.
    if (layout != nullptr && layout->kind != LayoutKind::Plan) {
        char note[kNoteSize];
        renderLayoutNote(*layout, note, sizeof note);
        out.string(note);
    } else {
        out.null();
    }
    out.key("writes");
    // The negation of the three cases in writeRefusal: "writes" is true exactly when "refusal" is
    // null. A case added to one has to be added to the other.
    out.boolean(run.outFailure == nullptr && plan != nullptr && !putRefused(*plan));
    writeRefusal(run, plan, out);
    writeCounts(plan, out);
    out.key("files");
    out.beginArray();
    // The index k pairs the entries of kPlan.files, plan->files and the input paths, so all three
    // have to keep the same order.
    for (std::int32_t k = 0; k < kPlanFileCount; ++k) {
        writeFile(k, run, image, plan, out);
    }
    out.endArray();
    out.endObject();
}

std::string putJson(const PutJsonRun& run, d88::D88Image& image, const PutPlan* plan) {
    // jsonLine calls the lambda before it returns, so capturing the arguments by reference is
    // enough.
    return jsonLine([&](JsonWriter& out) { writePutJson(run, image, plan, out); });
}

}  // namespace pralk
