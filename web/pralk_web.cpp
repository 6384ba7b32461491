// The page's way into the reader, the plan, the check and the cut. The page's
// script reads neither the image nor the plan itself: it puts the dropped file
// into the in-memory file system, calls these, and takes the report, the map and
// the cut's files back from here.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>

#include "d88/d88_image.h"
#include "d88/disk_number.h"
#include "engine/check.h"
#include "engine/check_report.h"
#include "engine/cut_file.h"
#include "engine/image_kind.h"
#include "engine/layout.h"
#include "engine/plan.h"

namespace {

// Room for the report and the plain map with a blank line between, as the
// command prints them.
constexpr std::size_t kTextSize = std::size_t{16} * 1024;

constexpr std::size_t kPathSize = 1024;
// Where the image lies in the in-memory file system, and the name the user knows
// it by, which messages say.
char imagePath[kPathSize];
char imageName[kPathSize];
pralk::CheckResult checked;
char text[kTextSize];

bool isFile(std::int32_t i) { return i >= 0 && i < pralk::kPlanFileCount; }

struct StateName {
    pralk::SectorState state;
    const char* name;
};
constexpr StateName kStates[] = {
    {pralk::SectorState::Present, "present"},
    {pralk::SectorState::Missing, "missing"},
    {pralk::SectorState::Short, "short"},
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

// The states of a file in the check, in the order the page counts them.
struct FileStateName {
    pralk::FileState state;
    const char* name;
};
constexpr FileStateName kFileStates[] = {
    {pralk::FileState::Complete, "complete"},
    {pralk::FileState::Short, "short"},
    {pralk::FileState::Absent, "absent"},
    {pralk::FileState::OtherLayout, "other layout"},
};
constexpr std::int32_t kFileStateCount = static_cast<std::int32_t>(std::size(kFileStates));

const char* fileStateName(pralk::FileState state) {
    for (const FileStateName& s : kFileStates) {
        if (s.state == state) {
            return s.name;
        }
    }
    return "";
}

constexpr std::int32_t kMapRowNumbers = 1 + 2 * pralk::kSectorsPerTrack;
std::int32_t mapNumbers[d88::kTrackCount * kMapRowNumbers];

}  // namespace

extern "C" {

// Opens the image at `path`, named `name` in what the cut says, closing the one
// before; the number of disks found, or -1 when the file cannot be opened or a
// string is too long. A null path only closes.
std::int32_t pralk_open(const char* path, const char* name) {
    imagePath[0] = '\0';
    imageName[0] = '\0';
    if (path == nullptr || name == nullptr) {
        pralk::image.open(nullptr);
        return 0;
    }
    // The caller's strings last only for this call; the cut names the image later.
    const std::size_t length = std::strlen(path);
    const std::size_t nameLength = std::strlen(name);
    if (length >= kPathSize || nameLength >= kPathSize) {
        pralk::image.open(nullptr);
        return -1;
    }
    std::memcpy(imagePath, path, length + 1);
    std::memcpy(imageName, name, nameLength + 1);
    return pralk::image.open(imagePath) ? pralk::image.diskCount() : -1;
}

// Reads of the image that failed since it was opened, as opposed to reaching its
// end; the check and the cut are not to be trusted after one.
std::int32_t pralk_read_errors() { return pralk::image.ioErrors().count; }

// A disk number as the command takes it; -1 when `text` is not one.
std::int32_t pralk_parse_disk(const char* input) {
    std::int32_t k = -1;
    return d88::parseDiskNumber(input, k) ? k : -1;
}

// 1 when disk k of the open image is now the selected one.
std::int32_t pralk_select_disk(std::int32_t k) { return pralk::image.selectDisk(k) ? 1 : 0; }

// Empty when the selected disk is a D88 disk, however damaged, by the rule the
// command applies; otherwise why it is not one, in a few words.
const char* pralk_not_d88_reason() {
    const char* reason = pralk::notD88Reason(pralk::image);
    return reason != nullptr ? reason : "";
}

const char* pralk_disk_name() { return pralk::image.diskName(); }

std::int32_t pralk_media_type() { return pralk::image.mediaType(); }

// The files of the plan, in the order the cut writes them.
std::int32_t pralk_file_count() { return pralk::kPlanFileCount; }

const char* pralk_file_name(std::int32_t i) { return isFile(i) ? pralk::kPlan.files[i].name : ""; }

std::int32_t pralk_file_length(std::int32_t i) { return isFile(i) ? pralk::kPlan.files[i].length : 0; }

// Checks the selected disk as `pralk --check` does; 1 when every file is complete.
std::int32_t pralk_check() { return pralk::checkPlan(pralk::image, checked) ? 1 : 0; }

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

// What the last check found of the disk's layout, as the line the command says
// before the report without its "pralk: IMAGE: ": the tracks laid out otherwise
// than the plan reads, or that the disk looks blank. Empty when it is laid out as
// the plan reads it.
const char* pralk_layout_note() {
    pralk::renderLayoutNote(checked.layout, text, kTextSize);
    return text;
}

// The names of the states a file can be in, in the order the page counts them.
std::int32_t pralk_file_state_count() { return kFileStateCount; }

const char* pralk_file_state_name(std::int32_t code) {
    return code >= 0 && code < kFileStateCount ? kFileStates[code].name : "";
}

// File i in the last check: one of those names, and how many of its bytes the
// cut reads.
const char* pralk_file_state(std::int32_t i) { return isFile(i) ? fileStateName(checked.files[i].state) : ""; }

std::int32_t pralk_file_bytes_read(std::int32_t i) { return isFile(i) ? checked.files[i].bytesRead : 0; }

// The last check's map as numbers, read by the page in one go: for each of its
// pralk_map_rows() rows the track, then for each of its sectors the file it
// belongs to (-1 for none) and its state, a code for pralk_state_name and
// pralk_state_mark.
std::int32_t pralk_map_rows() { return checked.rowCount; }

// The map's columns: sector numbers from pralk_first_sector(), one for each of
// pralk_map_columns().
std::int32_t pralk_first_sector() { return pralk::kFirstSector; }

std::int32_t pralk_map_columns() { return pralk::kSectorsPerTrack; }

const std::int32_t* pralk_map() {
    std::int32_t* out = mapNumbers;
    for (std::int32_t k = 0; k < checked.rowCount; ++k) {
        const pralk::MapRow& row = checked.rows[k];
        *out++ = row.track;
        for (const pralk::MapCell& cell : row.cells) {
            *out++ = cell.file;
            *out++ = stateCode(cell.state);
        }
    }
    return mapNumbers;
}

std::int32_t pralk_state_count() { return kStateCount; }

// "present", "missing" or "short".
const char* pralk_state_name(std::int32_t code) { return isState(code) ? kStates[code].name : ""; }

// The mark after a cell's letter on the terminal map, and the letter of file i
// (or of no file, for -1).
std::int32_t pralk_state_mark(std::int32_t code) { return isState(code) ? pralk::stateMark(kStates[code].state) : 0; }

std::int32_t pralk_file_letter(std::int32_t i) { return pralk::fileLetter(isFile(i) ? i : pralk::kNoFile); }

// Cuts the plan from the selected disk into the current directory, exactly as the
// command does; 1 when every file that had data was read and written.
// As the command, a disk laid out otherwise or blank is said before the first
// file, and a read that fails while judging it is said and fails the cut.
std::int32_t pralk_cut() {
    static pralk::LayoutVerdict layout;
    const bool judged = pralk::judgeLayout(pralk::image, layout);
    if (!judged) {
        pralk::reportError("pralk: cannot read %s: %s\n", imageName, std::strerror(pralk::image.ioErrors().lastErrno));
    }
    if (layout.kind != pralk::LayoutKind::Plan) {
        pralk::renderLayoutNote(layout, text, kTextSize);
        pralk::reportError("pralk: %s: %s\n", imageName, text);
    }
    return pralk::cutPlan(pralk::ImageInput{imageName, pralk::fileIdOf(imagePath)}) && judged ? 1 : 0;
}

}  // extern "C"
