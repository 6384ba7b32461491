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
#include "engine/plan.h"

namespace {

// Room for the report and the plain map with a blank line between, as the
// command prints them.
constexpr std::size_t kTextSize = std::size_t{16} * 1024;

char imagePath[1024];
pralk::CheckResult checked;
char text[kTextSize];

bool isFile(std::int32_t i) { return i >= 0 && i < pralk::kPlanFileCount; }

struct StateName {
    pralk::SectorState state;
    const char* name;
};
constexpr StateName kStates[] = {
    {pralk::SectorState::Present, "present"},      {pralk::SectorState::Missing, "missing"},
    {pralk::SectorState::Short, "short"},          {pralk::SectorState::RecordedError, "recorded with an error"},
    {pralk::SectorState::Repeated, "repeated ID"}, {pralk::SectorState::Deleted, "deleted-data mark"},
    {pralk::SectorState::Voted, "voted"},          {pralk::SectorState::Contested, "contested"},
    {pralk::SectorState::Unsure, "no clean copy"},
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

constexpr std::int32_t kMapRowNumbers = 1 + 2 * pralk::kSectorsPerTrack;
std::int32_t mapNumbers[d88::kTrackCount * kMapRowNumbers];

}  // namespace

extern "C" {

// Opens the image at `path`, closing the one before; the number of disks found,
// or -1 when the file cannot be opened or its path is too long. A null path only
// closes.
std::int32_t pralk_open(const char* path) {
    imagePath[0] = '\0';
    if (path == nullptr) {
        pralk::image.open(nullptr);
        return 0;
    }
    // The caller's string lasts only for this call; the cut names the image later.
    const std::size_t length = std::strlen(path);
    if (length >= sizeof imagePath) {
        pralk::image.open(nullptr);
        return -1;
    }
    std::memcpy(imagePath, path, length + 1);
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

// 1 when the selected disk's header is one a D88 writer could have made.
std::int32_t pralk_disk_is_sound() { return pralk::image.diskHeaderIsSound() ? 1 : 0; }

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

// File i in the last check: "complete", "short" or "absent", and how many of its
// bytes the cut reads.
const char* pralk_file_state(std::int32_t i) {
    if (!isFile(i)) {
        return "";
    }
    switch (checked.files[i].state) {
        case pralk::FileState::Complete:
            return "complete";
        case pralk::FileState::Short:
            return "short";
        case pralk::FileState::Absent:
            return "absent";
        case pralk::FileState::Unsure:
            return "unsure";
        case pralk::FileState::Holes:
            return "holes";
        case pralk::FileState::Voted:
            return "voted";
        case pralk::FileState::Contested:
            return "contested";
        case pralk::FileState::Several:
            return "complete from several dumps";
        case pralk::FileState::OtherLayout:
            return "other layout";
    }
    return "";
}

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
std::int32_t pralk_cut() { return pralk::cutPlan(pralk::ImageInput{imagePath, pralk::fileIdOf(imagePath)}) ? 1 : 0; }

}  // extern "C"
