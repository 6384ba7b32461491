// The page's way into the reader, the plan and the cut. The page's script reads
// neither the image nor the plan itself: it puts the dropped file into the
// in-memory file system, calls these, and takes the cut's files back from there.
#include <cstdint>
#include <iterator>

#include "d88/d88_image.h"
#include "d88/disk_number.h"
#include "tool/cut_file.h"
#include "tool/plan.h"

namespace {

constexpr std::int32_t kMusicFiles = static_cast<std::int32_t>(std::size(pralk::kMusicTable)) - 1;
constexpr std::int32_t kFixedFiles = static_cast<std::int32_t>(std::size(pralk::kFixedEntries));

char fileName[pralk::kFileNameSize];

}  // namespace

extern "C" {

// Opens the image at `path`, closing the one before; the number of disks found,
// or -1 when the file cannot be opened.
std::int32_t pralk_open(const char* path) { return pralk::image.open(path) ? pralk::image.diskCount() : -1; }

// A disk number as the command takes it; -1 when `text` is not one.
std::int32_t pralk_parse_disk(const char* text) {
    std::int32_t k = -1;
    return d88::parseDiskNumber(text, k) ? k : -1;
}

// 1 when disk k of the open image is now the selected one.
std::int32_t pralk_select_disk(std::int32_t k) { return pralk::image.selectDisk(k) ? 1 : 0; }

// 1 when the selected disk's header is one a D88 writer could have made.
std::int32_t pralk_disk_is_sound() { return pralk::image.diskHeaderIsSound() ? 1 : 0; }

const char* pralk_disk_name() { return pralk::image.diskName(); }

std::int32_t pralk_media_type() { return pralk::image.mediaType(); }

// The files of the plan, in the order the cut writes them.
std::int32_t pralk_file_count() { return kFixedFiles + kMusicFiles; }

const char* pralk_file_name(std::int32_t i) {
    if (i < 0 || i >= kFixedFiles + kMusicFiles) {
        return "";
    }
    if (i < kFixedFiles) {
        return pralk::kFixedEntries[i].name;
    }
    pralk::musicFileName(i - kFixedFiles, fileName);
    return fileName;
}

std::int32_t pralk_file_length(std::int32_t i) {
    if (i < 0 || i >= kFixedFiles + kMusicFiles) {
        return 0;
    }
    return i < kFixedFiles ? pralk::kFixedEntries[i].length : pralk::kMusicTable[i - kFixedFiles].length;
}

// Cuts the plan from the selected disk into the current directory, exactly as the
// command does; 1 when every file that had data was written.
std::int32_t pralk_cut() { return pralk::cutPlan() ? 1 : 0; }

}  // extern "C"
