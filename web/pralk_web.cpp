// SPDX-License-Identifier: MIT
// The page's way into the reader, the plan, the check and the cut. The page's
// script reads neither the image nor the plan itself: it puts the dropped files
// into the in-memory file system, calls these, and takes the report, the map and
// the cut's files back from here. One file is one image, as `pralk IMAGE` reads
// it; several are dumps of one disk, merged as `pralk --merge` merges them.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "d88/d88_image.h"
#include "d88/flux/kryoflux_reader.h"
#include "engine/check/check.h"
#include "engine/cut/cut_file.h"
#include "engine/inputs/capture_source.h"
#include "engine/inputs/dump_agreement.h"
#include "engine/inputs/dump_judge.h"
#include "engine/inputs/image_end.h"
#include "engine/inputs/image_format.h"
#include "engine/inputs/image_kind.h"
#include "engine/inputs/image_source.h"
#include "engine/plan/layout.h"
#include "engine/plan/plan.h"
#include "engine/plan/sector_read.h"
#include "engine/render/capture_lines.h"
#include "engine/render/check_report.h"
#include "engine/render/cut_lines.h"
#include "engine/render/image_lines.h"
#include "engine/render/put_lines.h"
#include "engine/render/repair_account.h"
#include "engine/render/repair_failure.h"
#include "engine/support/disk_number.h"
#include "engine/support/json_writer.h"
#include "engine/support/safe_file.h"
#include "engine/support/text_buffer.h"
#include "engine/writers/put.h"
#include "engine/writers/put_files.h"
#include "engine/writers/put_write.h"
#include "engine/writers/repair.h"

#ifdef __EMSCRIPTEN__
#include <unistd.h>

#include <cstdlib>
// Emscripten's C library declares memfd_create but has none: the put's working
// copy goes into a file of the in-memory file system, which is memory all the
// same. Its file system reads an open file wrongly once it is unlinked, so the
// file keeps its name until the next call, when the last copy is done with.
extern "C" int memfd_create(const char* /*name*/, unsigned /*flags*/) {
    static char last[32] = "";
    if (last[0] != '\0') {
        unlink(last);
    }
    char path[] = "/tmp/pralk-memory-XXXXXX";
    const int fd = mkstemp(path);
    std::memcpy(last, fd >= 0 ? path : "", fd >= 0 ? sizeof path : 1);
    return fd;
}
#endif

namespace {

// Room for the report and the plain map with a blank line between, as the
// command prints them, for a merge of as many dumps as it takes.
constexpr std::size_t kTextSize = std::size_t{32} * 1024;

// The command's name, which the lines it says begin with.
constexpr const char* kProgram = "pralk";

// The memory every cut reads into, as the command's.
std::uint8_t transferBuffer[pralk::kTransferBufferSize];
pralk::CutMemory cutMemory;

// A file the page was given, as the command takes an operand: an image (D88,
// or IMD or raw translated at the edge) reopened for each run, or a flux
// capture, decoded once for all the runs of its files, each revolution a dump.
struct Source {
    std::string operand;  // its path in the in-memory file system, unique among the page's files
    std::string name;     // as the user knows it: what messages and the map's legend say
    bool capture = false;
    std::vector<std::unique_ptr<d88::D88Image>> reads;  // a capture's revolutions
    std::vector<pralk::OpenedImage> opened;             // how each revolution was opened
    std::int32_t decoded = -1;                          // revolutions; 0: none could be read
};
std::vector<Source> sources;

// The images of the run's plain files, opened again for each run.
d88::D88Image images[pralk::kMaxDumps];
std::int32_t imagesUsed = 0;

struct Dump {
    d88::D88Image* image;
    const char* name;
    pralk::FileId file;
};
Dump dumps[pralk::kMaxDumps];
std::int32_t dumpCount = 0;
// Whether the run reads its files as the command's dumps (--merge, --salvage, a
// capture): a track's records walked by the rescue's rule.
bool rescueWalk = false;

// The image whose disks the page lists: the one the first file was opened into.
d88::D88Image* listed = nullptr;
std::int32_t listedSelection = -1;
// The disks the last image refused holds.
std::int32_t refusedDisks = 0;

pralk::CheckResult checked;
// The judgement of the images, as the command makes it, and its last verdict.
pralk::DumpJudge judge(false, pralk::RescueRule::FirstUnit);
pralk::OpenedImage verdict;
char text[kTextSize];

d88::D88Image& imageOf(std::int32_t d) { return *dumps[d].image; }

// A line on standard error after what standard output holds, as the command keeps them in order.
void sayError(const char* line) {
    std::fflush(stdout);
    std::fputs(line, stderr);
}

bool isDump(std::int32_t d) { return d >= 0 && d < dumpCount; }

// Dump d, or for -1 the image whose disks the page lists.
d88::D88Image* shownImage(std::int32_t d) { return d == -1 ? listed : (isDump(d) ? &imageOf(d) : nullptr); }

bool isFile(std::int32_t i) { return i >= 0 && i < pralk::kPlanFileCount; }

pralk::DumpSet openDumps() {
    pralk::DumpSet set;
    if (rescueWalk) {
        set.setWalkRule(d88::WalkRule::Rescue);
    }
    for (std::int32_t d = 0; d < dumpCount; ++d) {
        set.add(imageOf(d), dumps[d].name);
    }
    return set;
}

// A sector's state: a word for the page's classes; the legend's words are the
// terminal legend's (sectorStateWord).
struct StateName {
    pralk::SectorState state;
    const char* name;
};
constexpr StateName kStates[] = {
    {pralk::SectorState::Present, "present"},   {pralk::SectorState::Missing, "missing"},
    {pralk::SectorState::Short, "short"},       {pralk::SectorState::RecordedError, "error"},
    {pralk::SectorState::Repeated, "repeated"}, {pralk::SectorState::Deleted, "deleted"},
    {pralk::SectorState::Voted, "voted"},       {pralk::SectorState::Contested, "contested"},
    {pralk::SectorState::Unsure, "unsure"},
};
constexpr std::int32_t kStateCount = static_cast<std::int32_t>(std::size(kStates));

bool isState(std::int32_t code) { return code >= 0 && code < kStateCount; }

std::int32_t stateCode(pralk::SectorState state) {
    for (std::int32_t code = 0; code < kStateCount; ++code) {
        if (kStates[code].state == state) {
            return code;
        }
    }
    return -1;
}

// The states of a file in the check, in the order the page counts them, with a
// word for the page's classes; the words they are counted in are the report's
// (fileStateCountWords).
struct FileStateName {
    pralk::FileState state;
    const char* name;
};
constexpr FileStateName kFileStates[] = {
    {pralk::FileState::Complete, "complete"},
    {pralk::FileState::Several, "several"},
    {pralk::FileState::Unsure, "unsure"},
    {pralk::FileState::Voted, "voted"},
    {pralk::FileState::Contested, "contested"},
    {pralk::FileState::Holes, "holes"},
    {pralk::FileState::Short, "short"},
    {pralk::FileState::Absent, "absent"},
    {pralk::FileState::OtherLayout, "other-layout"},
    {pralk::FileState::Blank, "blank"},
};
constexpr std::int32_t kFileStateCount = static_cast<std::int32_t>(std::size(kFileStates));

bool isFileState(std::int32_t code) { return code >= 0 && code < kFileStateCount; }

std::int32_t fileStateCode(pralk::FileState state) {
    for (std::int32_t code = 0; code < kFileStateCount; ++code) {
        if (kFileStates[code].state == state) {
            return code;
        }
    }
    return -1;
}

constexpr std::int32_t kMapCellNumbers = 4;
constexpr std::int32_t kMapRowNumbers = 1 + kMapCellNumbers * pralk::kSectorsPerTrack;
std::int32_t mapNumbers[d88::kTrackCount * kMapRowNumbers];

// The lines the command says of the images before the report and before the
// first file, each with its line end: every image whose file ends inside one of
// its disks, then for the check each image's format notes, then a later dump
// that differs from the first in most of the sectors both read cleanly, in the
// command's words (engine/render).
void renderImageNotes(const pralk::DumpSet& set, bool formatNotes, char* out, std::size_t size) {
    std::size_t used = pralk::renderCutShortLines(kProgram, set, out, size);
    for (std::int32_t d = 0; formatNotes && d < set.count() && used < size; ++d) {
        const std::string prefix = std::string(kProgram) + ": " + set.path(d) + ": ";
        used += pralk::renderFormatNotes(set.dump(d), prefix.c_str(), out + used, size - used);
    }
    pralk::DumpDisagreement disagreement{};
    if (used < size && pralk::findDisagreement(set, disagreement)) {
        pralk::renderDisagreementLine(kProgram, set, disagreement, out + used, size - used);
    }
}

// The last repaired image, and its account, until the page has taken them.
std::vector<std::uint8_t> repaired;
std::string repairText;

bool keepRepaired(void* /*context*/, const std::uint8_t* data, std::int32_t length) {
    repaired.insert(repaired.end(), data, data + length);
    return true;
}

// The put's plan and files: large, kept out of the stack.
pralk::PutPlan putPlan;
pralk::PutInputs putInputs;
// More than the reader's window, so that the copy reads the image directly.
std::uint8_t copyBuffer[128 * 1024];
// What the last put said, standard output and error in the order a terminal shows them.
std::string putSaid;

// The put of the files in the current folder into the selected disk of the
// run's one image, as `pralk --put=OUT IMAGE` runs it where those files lie
// (with `check`, `pralk --check --put=OUT IMAGE`, which writes nothing): the
// same engine calls in the same order, its lines in putSaid. True when the
// command's status would be 0.
bool runPut(bool check, const char* out) {
    putSaid.clear();
    d88::D88Image& image = imageOf(0);
    const char* name = dumps[0].name;
    const char* dir = ".";
    if (!pralk::loadPutFiles(nullptr, dumps[0].file, name, putInputs)) {
        putSaid =
            std::string(kProgram) + ": cannot read directory " + dir + ": " + std::strerror(putInputs.dirError) + "\n";
        return false;
    }
    pralk::PutWriteResult result;
    const bool outOk = pralk::checkPutOut(out, putInputs.keep, result);
    if (!outOk) {
        putSaid += pralk::putWriteFailureLine(kProgram, out, name, putInputs.keep, result);
    }
    // A folder with none of the files would give a plain copy: not what was meant.
    if (!putInputs.anyPresent()) {
        putSaid += pralk::putNoFilesLine(kProgram, dir, out);
        return false;
    }
    char line[1280];
    if (!pralk::planPut(image, putInputs.sources, putPlan)) {
        pralk::renderReadFailureLine(kProgram, name, image.ioErrors().lastErrno, line, sizeof line);
        putSaid += line;
        return false;
    }
    if (pralk::renderLayoutLine(kProgram, name, putPlan.layout, line, sizeof line) > 0) {
        putSaid += line;
    }
    const bool refused = pralk::putRefused(putPlan);
    const bool proceed = !check && !refused && outOk;
    for (std::int32_t k = 0; k < pralk::kPlanFileCount; ++k) {
        const char* file = pralk::kPlan.files[k].name;
        const pralk::FilePut& f = putPlan.files[k];
        if (check) {
            putSaid += pralk::putCheckLine(file, f, putInputs.paths[k]);
            putSaid += pralk::putKeptLines("", file, f);
            continue;
        }
        if (f.outcome == pralk::PutOutcome::Refused) {
            putSaid += pralk::putRefusalLine(kProgram, file, f, putInputs.paths[k]);
        } else if (proceed && f.outcome == pralk::PutOutcome::Changes) {
            putSaid += std::string("putting ... ") + file + "\n";
        }
        putSaid += pralk::putKeptLines("pralk: ", file, f);
    }
    if (check) {
        return outOk && !refused;
    }
    if (refused) {
        putSaid += pralk::putNotWrittenLine(kProgram, out, putPlan, dir);
    }
    if (!proceed) {
        return false;
    }
    pralk::ImageOutput output;
    if (!output.begin(out, putInputs.keep.ids, putInputs.keep.count)) {
        pralk::outputFailed(out, output, result);
        putSaid += pralk::putWriteFailureLine(kProgram, out, name, putInputs.keep, result);
        return false;
    }
    if (!pralk::writePut(image, putPlan, pralk::imageOrigin(image), out, output, copyBuffer, sizeof copyBuffer,
                         result)) {
        putSaid += pralk::putWriteFailureLine(kProgram, out, name, putInputs.keep, result);
        return false;
    }
    return true;
}

// The last cut's outcomes, as pralk_cut_outcomes() gives them.
std::string outcomes;
char outcomeText[pralk::kCutLinesSize];

void appendJson(void* /*context*/, const char* json, std::size_t length) { outcomes.append(json, length); }

const char* resultWord(pralk::CutResult result) {
    switch (result) {
        case pralk::CutResult::Written:
            return "written";
        case pralk::CutResult::NothingRead:
            return "skipped";
        case pralk::CutResult::ReadFailed:
            return "read-failed";
        case pralk::CutResult::WriteFailed:
            return "write-failed";
    }
    return "";
}

const char* remarkWord(pralk::CutRemark which) {
    switch (which) {
        case pralk::CutRemark::Short:
            return "short";
        case pralk::CutRemark::Holes:
            return "holes";
        case pralk::CutRemark::Unsure:
            return "unsure";
        case pralk::CutRemark::Skipped:
            return "skipped";
    }
    return "";
}

// The lines the command says of the file at `stage`, on standard error as it
// says them, and kept for its outcome.
std::string fileLines;

void tellFile(void* /*context*/, const pralk::FileOutcome& outcome, pralk::CutStage stage) {
    if (stage == pralk::CutStage::Writing) {
        fileLines.clear();
        std::printf("cutting ... %s\n", outcome.file->name);
    }
    if (pralk::renderFileLines(kProgram, outcome, stage, outcomeText, sizeof outcomeText) > 0) {
        sayError(outcomeText);
        fileLines += outcomeText;
    }
    if (stage == pralk::CutStage::Writing) {
        return;
    }
    char buffer[4096];
    pralk::JsonWriter json(buffer, sizeof buffer, appendJson, nullptr);
    json.beginObject();
    json.key("name");
    json.string(outcome.file->name);
    json.key("result");
    json.string(resultWord(outcome.result));
    json.key("bytes_read");
    if (outcome.cutShort) {
        json.number(outcome.bytesRead);
    } else {
        json.null();
    }
    json.key("recoverable");
    json.number(outcome.recoverable);
    json.key("name_taken");
    json.boolean(outcome.nameTaken);
    json.key("remarks");
    json.beginArray();
    for (const pralk::CutRemark which : pralk::kCutRemarks) {
        if (pralk::renderCutRemark(outcome, which, outcomeText, sizeof outcomeText) > 0) {
            json.beginObject();
            json.key("kind");
            json.string(remarkWord(which));
            json.key("text");
            json.string(outcomeText);
            json.endObject();
        }
    }
    json.endArray();
    json.key("lines");
    json.string(fileLines.c_str());
    json.endObject();
    json.finish();
    // The lines of a file that is written are said before it; a skipped one's after.
    fileLines.clear();
    outcomes += ',';
}

void finishOutcomes(const pralk::CutRun& run) {
    // Each file's object ended by a comma: the last one's is dropped.
    if (!outcomes.empty()) {
        outcomes.pop_back();
    }
    std::string files;
    files.swap(outcomes);
    outcomes = "{\"files\":[" + files + "],\"remark\":";
    char buffer[1024];
    pralk::JsonWriter json(buffer, sizeof buffer, appendJson, nullptr);
    if (pralk::renderRunRemark(run, outcomeText, sizeof outcomeText) > 0) {
        json.string(outcomeText);
    } else {
        json.null();
    }
    json.finish();
    outcomes += '}';
    if (pralk::renderRunLines(kProgram, run, outcomeText, sizeof outcomeText) > 0) {
        sayError(outcomeText);
    }
}
}  // namespace

extern "C" {

// Ends the run: its images are closed, the files kept for the next.
void pralk_close() {
    for (std::int32_t i = 0; i < imagesUsed; ++i) {
        images[i].open(nullptr);
    }
    imagesUsed = 0;
    dumpCount = 0;
    rescueWalk = false;
    listed = nullptr;
}

// Forgets every file the page was given, closing their images: a new drop.
void pralk_forget() {
    pralk_close();
    sources.clear();
}

// Takes the file at `path` (unique among the page's files) as the next file,
// named `name` in what the check, the cut and the put say; its number.
std::int32_t pralk_add_file(const char* path, const char* name) {
    Source source;
    source.operand = path;
    source.name = name;
    sources.push_back(std::move(source));
    return static_cast<std::int32_t>(sources.size()) - 1;
}

// Opens file s as the command opens its next operand, disk `disk` selected,
// with --salvage's rule when `salvage` is 1: an image is one dump, a capture a
// dump for each revolution (decoded by its first run, which says its problems
// on standard error), each judged as it comes, in a merge when the page has
// more than one file. The dumps it adds; 0 when it stops the run, said by
// pralk_refused_problem(); -2 when the run holds pralk_max_dumps() already.
// The files in the order the run reads them, each once, then
// pralk_judge_together().
std::int32_t pralk_open_file(std::int32_t s, std::int32_t disk, std::int32_t salvage) {
    if (s < 0 || s >= static_cast<std::int32_t>(sources.size())) {
        return 0;
    }
    if (dumpCount == pralk::kMaxDumps || imagesUsed == pralk::kMaxDumps) {
        return -2;
    }
    const pralk::RescueRule rule = salvage == 1 ? pralk::RescueRule::AnyByte : pralk::RescueRule::FirstUnit;
    if (dumpCount == 0) {
        judge = pralk::DumpJudge(sources.size() > 1, rule);
        rescueWalk = sources.size() > 1 || salvage == 1;
    }
    Source& source = sources[s];
    const char* operand = source.operand.c_str();
    if (!source.capture) {
        d88::D88Image& image = images[imagesUsed++];
        verdict = pralk::openImage(image, operand, disk, rule);
        verdict.name = source.name.c_str();
        source.capture = pralk::isCapture(image, operand, verdict);
        if (!source.capture) {
            if (listed == nullptr) {
                listed = &image;
            }
            refusedDisks = image.diskCount();
            if (!judge.admit(image, verdict)) {
                return 0;
            }
            dumps[dumpCount++] = Dump{&image, source.name.c_str(), verdict.file};
            return 1;
        }
        // Decoded from the bytes the image read; its revolutions go into
        // images of their own, kept for every run.
        pralk::OpenedImage opened = verdict;
        pralk::CaptureDecoding met;
        source.decoded = pralk::decodeCapture(image, operand, opened, met);
        std::string said(std::size_t{64} * 1024, '\0');
        const std::size_t length = pralk::renderCaptureDecoding(kProgram, met, said.data(), said.size());
        if (length > 0) {
            said.resize(std::min(length, said.size() - 1));
            sayError(said.c_str());
        }
        image.open(nullptr);
        --imagesUsed;
        for (std::int32_t r = 0; r < source.decoded; ++r) {
            source.reads.push_back(std::make_unique<d88::D88Image>());
            source.opened.push_back(pralk::openCaptureDump(*source.reads.back(), operand, r, disk, rule));
        }
        if (source.decoded == 0) {
            source.opened.push_back(opened);
        }
    }
    rescueWalk = true;
    if (source.decoded == 0) {
        verdict = source.opened[0];
        verdict.name = source.name.c_str();
        return 0;
    }
    std::int32_t added = 0;
    for (std::int32_t r = 0; r < source.decoded && dumpCount < pralk::kMaxDumps; ++r) {
        d88::D88Image& read = *source.reads[r];
        if (listed == nullptr) {
            listed = &read;
        }
        verdict = source.opened[r];
        if (verdict.problem == pralk::ImageProblem::None || verdict.problem == pralk::ImageProblem::NotD88) {
            verdict.problem = pralk::ImageProblem::None;
            pralk::judgeSelectedDisk(read, rule, verdict);
        }
        if (!judge.admit(read, verdict)) {
            return 0;
        }
        dumps[dumpCount++] = Dump{&read, verdict.name, verdict.file};
        ++added;
    }
    return added;
}

std::int32_t pralk_max_dumps() { return pralk::kMaxDumps; }

// The dumps of the run, each named as the command names it ("NAME (revolution
// K)" for a capture's).
std::int32_t pralk_dump_count() { return dumpCount; }

const char* pralk_dump_name(std::int32_t d) { return isDump(d) ? dumps[d].name : ""; }

// The digit or letter that names dump d in a merge's map.
std::int32_t pralk_dump_mark(std::int32_t d) { return d >= 0 && d < pralk::kMaxDumps ? pralk::dumpMark(d) : 0; }

// Reads of the images that failed since they were opened, as opposed to reaching
// their end; the check and the cut are not to be trusted after one.
std::int32_t pralk_read_errors() {
    std::int32_t count = 0;
    for (std::int32_t d = 0; d < dumpCount; ++d) {
        count += imageOf(d).ioErrors().count;
    }
    return count;
}

// A disk number as the command takes it; -1 when `text` is not one.
std::int32_t pralk_parse_disk(const char* input) {
    std::int32_t k = -1;
    return pralk::parseDiskNumber(input, k) ? k : -1;
}

// The disks of the image the run's first file was opened into (0 when it could
// not be opened), and 1 when disk k of it is now selected, for the page's list
// of disks: dump -1 in the functions that name a dump's selected disk. The page
// selects the run's disk again after the list.
std::int32_t pralk_listed_disks() {
    listedSelection = listed != nullptr ? listed->selectedDisk() : -1;
    return listed != nullptr ? listed->diskCount() : 0;
}

std::int32_t pralk_list_disk(std::int32_t k) { return listed != nullptr && listed->selectDisk(k) ? 1 : 0; }

// After the list: the disk selected before it, again.
void pralk_list_end() {
    if (listed != nullptr && listedSelection >= 0) {
        listed->selectDisk(listedSelection);
    }
}

// The track a KryoFlux stream file's name gives it ("track00.0.raw"), or -1:
// the files of one stream set are one capture.
std::int32_t pralk_stream_track(const char* name) { return d88::flux::kryoFluxTrackOfName(name); }

// Once every file is opened: -1 when the run goes on, or the dump that stops
// it, said by pralk_refused_problem(): as the command, the first one refused
// alone when the dumps together give no file, or one whose read failed.
std::int32_t pralk_judge_together() {
    verdict = judge.together(openDumps());
    for (std::int32_t d = 0; d < dumpCount; ++d) {
        if (verdict.problem != pralk::ImageProblem::None && verdict.name == dumps[d].name) {
            return d;
        }
    }
    return verdict.problem == pralk::ImageProblem::None ? -1 : 0;
}

// Why the last file opened or judged stops the run: a word for the page
// ("cannot-open", "cannot-read", "no-header", "no-such-disk", "not-d88",
// "not-imd", "said": the capture's lines said why), the name it goes by, and
// why it is no D88 or IMD image in a few words (empty for the others).
const char* pralk_refused_problem() {
    switch (verdict.problem) {
        case pralk::ImageProblem::None:
            return "said";
        case pralk::ImageProblem::CannotOpen:
            return "cannot-open";
        case pralk::ImageProblem::NoHeader:
            return "no-header";
        case pralk::ImageProblem::NoSuchDisk:
            return "no-such-disk";
        case pralk::ImageProblem::NotD88:
            return "not-d88";
        case pralk::ImageProblem::NotImd:
            return "not-imd";
        case pralk::ImageProblem::CannotRead:
        case pralk::ImageProblem::CannotKeep:
        case pralk::ImageProblem::TooLarge:
            break;
    }
    return "cannot-read";
}

// The disks of the image refused, for a disk asked for that it does not hold.
std::int32_t pralk_refused_disks() { return refusedDisks; }

const char* pralk_refused_name() { return verdict.name != nullptr ? verdict.name : ""; }

const char* pralk_refused_reason() {
    const bool judged =
        verdict.problem == pralk::ImageProblem::NotD88 || verdict.problem == pralk::ImageProblem::NotImd;
    return judged && verdict.reason != nullptr ? verdict.reason : "";
}

const char* pralk_disk_name(std::int32_t d) { return shownImage(d) != nullptr ? shownImage(d)->diskName() : ""; }

std::int32_t pralk_media_type(std::int32_t d) { return shownImage(d) != nullptr ? shownImage(d)->mediaType() : 0; }

// The selected disk's media type in the words d88info gives it: 2D, 2DD, 2HD,
// or - for a byte that names none of them.
const char* pralk_media_name(std::int32_t d) { return d88::mediaTypeName(pralk_media_type(d)); }

// 1 when the selected disk's header marks it write-protected.
std::int32_t pralk_write_protected(std::int32_t d) {
    return shownImage(d) != nullptr && shownImage(d)->writeProtected() ? 1 : 0;
}

// The files of the plan, in the order the cut writes them.
std::int32_t pralk_file_count() { return pralk::kPlanFileCount; }

const char* pralk_file_name(std::int32_t i) { return isFile(i) ? pralk::kPlan.files[i].name : ""; }

std::int32_t pralk_file_length(std::int32_t i) { return isFile(i) ? pralk::kPlan.files[i].length : 0; }

// Checks the selected disk of the images, as `pralk --check` does one and
// `pralk --check --merge` several, with --salvage when `salvage` is 1; 1 when
// every file is complete.
std::int32_t pralk_check(std::int32_t salvage) {
    return dumpCount > 0 && pralk::checkDumps(openDumps(), salvage == 1, checked) ? 1 : 0;
}

// The last check's report, a blank line and its map, without colour: what
// `pralk --check` prints to a file. Empty if it did not fit.
const char* pralk_check_text() {
    const std::size_t report = pralk::renderReport(checked, false, text, kTextSize);
    if (report + 1 >= kTextSize) {
        text[0] = '\0';
        return text;
    }
    text[report] = '\n';
    const std::size_t map = pralk::renderMap(checked, false, text + report + 1, kTextSize - report - 1);
    if (report + 1 + map >= kTextSize) {
        text[0] = '\0';
    }
    return text;
}

// What the command says on standard error of the images before the last
// check's report: "pralk: IMAGE: the image is cut short: ..." for each image
// whose file ends inside its disk, and "pralk: A and B differ in ...: are they
// dumps of the same disk?" for dumps that look like dumps of different disks;
// one a line. Empty when there is nothing to say.
const char* pralk_image_notes() {
    renderImageNotes(openDumps(), true, text, kTextSize);
    return text;
}

// The states a file can be in, in the order the page counts them: a word for
// the page's classes, the report's words, and 1 for those that count as complete.
std::int32_t pralk_file_state_count() { return kFileStateCount; }

const char* pralk_file_state_name(std::int32_t code) { return isFileState(code) ? kFileStates[code].name : ""; }

const char* pralk_file_state_words(std::int32_t code) {
    return isFileState(code) ? pralk::fileStateCountWords(kFileStates[code].state) : "";
}

std::int32_t pralk_file_state_is_complete(std::int32_t code) {
    return isFileState(code) && pralk::isComplete(kFileStates[code].state) ? 1 : 0;
}

// File i in the last check: the code of its state, and how many of its bytes the
// cut reads.
std::int32_t pralk_file_state(std::int32_t i) { return isFile(i) ? fileStateCode(checked.files[i].state) : -1; }

std::int32_t pralk_file_bytes_read(std::int32_t i) { return isFile(i) ? checked.files[i].bytesRead : 0; }

// The last check's map as numbers, read by the page in one go: for each of its
// pralk_map_rows() rows the track, then for each of its sectors the file it
// belongs to (-1 for none), its state (a code for pralk_state_name and
// pralk_state_meaning), in a merge the character after its letter that names
// where its bytes came from (0 for one image), and the mark the terminal map
// gives the cell: its state's, or pralk_other_layout_mark() on a track laid out
// otherwise.
std::int32_t pralk_map_rows() { return checked.rowCount; }

// The map's columns: sector numbers from pralk_first_sector(), one for each of
// pralk_map_columns().
std::int32_t pralk_first_sector() { return pralk::kFirstSector; }

std::int32_t pralk_map_columns() { return pralk::kSectorsPerTrack; }

const std::int32_t* pralk_map() {
    const bool merged = checked.dumpCount > 1;
    std::int32_t* out = mapNumbers;
    for (std::int32_t k = 0; k < checked.rowCount; ++k) {
        const pralk::MapRow& row = checked.rows[k];
        *out++ = row.track;
        for (const pralk::MapCell& cell : row.cells) {
            *out++ = cell.file;
            *out++ = stateCode(cell.state);
            *out++ = merged ? pralk::cellDumpMark(cell) : 0;
            *out++ = static_cast<unsigned char>(pralk::cellMark(row, cell));
        }
    }
    return mapNumbers;
}

std::int32_t pralk_state_count() { return kStateCount; }

// A word for the state's class ("present", "missing", "error", ...), and the
// legend's words for it.
const char* pralk_state_name(std::int32_t code) { return isState(code) ? kStates[code].name : ""; }

const char* pralk_state_meaning(std::int32_t code) {
    return isState(code) ? pralk::sectorStateWord(kStates[code].state) : "";
}

// The mark after a cell's letter on the terminal map, and the letter of file i
// (or of no file, for -1).
std::int32_t pralk_state_mark(std::int32_t code) { return isState(code) ? pralk::stateMark(kStates[code].state) : 0; }

// The mark of a present or missing sector on a track laid out otherwise, and the
// legend's words for it.
std::int32_t pralk_other_layout_mark() { return pralk::kOtherLayoutMark; }

const char* pralk_other_layout_meaning() { return pralk::kOtherLayoutWords; }

std::int32_t pralk_file_letter(std::int32_t i) { return pralk::fileLetter(isFile(i) ? i : pralk::kNoFile); }

// Gives back the memory of the last repaired image and its account.
void pralk_repair_release() {
    std::vector<std::uint8_t>().swap(repaired);
    std::string().swap(repairText);
}

// Builds the repaired disk of the images, each with its disk selected, in
// memory, byte for byte what `pralk --merge --repair-to=NAME` writes to NAME,
// with its account in the command's words ("pralk: NAME: ..."). Its size in
// bytes, or -1 when it cannot be built, which is said on standard error as the
// command says it. Each call drops the image the last one built.
std::int32_t pralk_repair(const char* name) {
    pralk_repair_release();
    if (dumpCount == 0) {
        return -1;
    }
    const pralk::DumpSet set = openDumps();
    // Every disk any dump holds, as pralk --repair-to writes them.
    pralk::ImageRepair result;
    std::int32_t selected[pralk::kMaxDumps] = {};
    for (std::int32_t d = 0; d < dumpCount; ++d) {
        selected[d] = imageOf(d).selectedDisk();
    }
    const bool built = pralk::repairImage(set, true, keepRepaired, nullptr, result);
    // Every disk was selected in turn: the run's own again, for what follows.
    for (std::int32_t d = 0; d < dumpCount; ++d) {
        imageOf(d).selectDisk(selected[d]);
    }
    repairText = pralk::repairDiskCountNote(result, set, kProgram);
    if (!built) {
        char line[1024];
        if (pralk::describeRepairFailure(line, sizeof line, kProgram, result.disks.back(), set, name) > 0) {
            sayError(line);
        }
        pralk_repair_release();
        return -1;
    }
    repairText += pralk::repairAccount(result, set, (std::string(kProgram) + ": " + name + ": ").c_str());
    return static_cast<std::int32_t>(repaired.size());
}

// The last repaired image's bytes (pralk_repair's size of them), and its account,
// a line for each track that is not all clean and one of the totals.
const std::uint8_t* pralk_repaired_image() { return repaired.data(); }

const char* pralk_repair_account() { return repairText.c_str(); }

// Cuts the plan from the selected disk of the images into the current
// directory, exactly as the command does, with --salvage when `salvage` is 1; 1
// when every file that had data was read and written. As the command, a disk
// laid out otherwise or blank is said before the first file, after the images
// cut short and dumps of what look like different disks, and a read that fails
// while judging it is said and fails the cut. What became of each file is
// pralk_cut_outcomes().
std::int32_t pralk_cut(std::int32_t salvage) {
    outcomes.clear();
    if (dumpCount == 0) {
        return 0;
    }
    const pralk::DumpSet set = openDumps();
    renderImageNotes(set, false, text, kTextSize);
    if (text[0] != '\0') {
        sayError(text);
    }
    static pralk::LayoutVerdict layout;
    const bool judged = pralk::judgeLayout(imageOf(0), layout);
    if (!judged) {
        pralk::renderReadFailureLine(kProgram, dumps[0].name, imageOf(0).ioErrors().lastErrno, text, kTextSize);
        sayError(text);
    }
    if (pralk::renderLayoutLine(kProgram, dumps[0].name, layout, text, kTextSize) > 0) {
        sayError(text);
    }
    pralk::FileId keep[pralk::kMaxDumps];
    for (std::int32_t d = 0; d < dumpCount; ++d) {
        keep[d] = dumps[d].file;
    }
    cutMemory.transfer = transferBuffer;
    const pralk::CutRun run =
        pralk::cutDumps(set, keep, salvage == 1, cutMemory, pralk::CutListener{tellFile, nullptr});
    finishOutcomes(run);
    std::fflush(stdout);
    return run.allWritten && judged ? 1 : 0;
}

// What the last cut did with each file, as JSON: {"files": [...], "remark": ...}.
// Each file, in plan order: "name"; "result", one of "written", "skipped",
// "read-failed", "write-failed"; "bytes_read", the bytes of a file cut short
// (null for one read whole); "recoverable", what --salvage would recover of a
// skipped file (0 for none); "name_taken", whether a file of its name was here
// already, left as it was; "remarks", what the command says of it after
// "pralk: NAME: ", in order, each {"kind", "text"} with kind one of "short",
// "holes", "unsure", "skipped" (why it is not written); "lines", all it says of
// the file on standard error. "remark": what the command says after "pralk: IMAGE: " when it wrote
// no file, or null.
const char* pralk_cut_outcomes() { return outcomes.c_str(); }

// The line the command says above the report of a disk laid out otherwise or
// blank, with its "pralk: IMAGE: ", and no line end; empty for one laid out as
// the plan reads it. Of the last check.
const char* pralk_layout_line() {
    const std::size_t length =
        dumpCount > 0 ? pralk::renderLayoutLine(kProgram, dumps[0].name, checked.layout, text, kTextSize) : 0;
    text[length > 0 && length < kTextSize ? length - 1 : 0] = '\0';
    return text;
}

// The format the run's image d was read from: 0 a D88 image, 1 an IMD
// image, 2 a raw one (translated at the edge), 3 a flux capture.
std::int32_t pralk_image_format(std::int32_t d) {
    if (!isDump(d)) {
        return -1;
    }
    for (const Source& source : sources) {
        for (const std::unique_ptr<d88::D88Image>& read : source.reads) {
            if (read.get() == dumps[d].image) {
                return 3;
            }
        }
    }
    return static_cast<std::int32_t>(pralk::imageOrigin(imageOf(d)).format);
}

// Plans putting back the files the current folder holds into the selected
// disk of the run's one image, as `pralk --check --put=OUT IMAGE` does there:
// 1 when it would write OUT. What it says is pralk_put_lines().
std::int32_t pralk_put_check(const char* out) { return dumpCount == 1 && runPut(true, out) ? 1 : 0; }

// The put itself, as `pralk --put=OUT IMAGE` runs it there: OUT written in the
// current folder, in the image's own format; 1 when it is.
std::int32_t pralk_put(const char* out) { return dumpCount == 1 && runPut(false, out) ? 1 : 0; }

const char* pralk_put_lines() { return putSaid.c_str(); }

}  // extern "C"
