// SPDX-License-Identifier: MIT
// Runs the whole cut plan of pralk on the input as an image, in a folder of its
// own, and checks that every file of the plan is either absent or written at its
// full length, and that the check of the same disk says which. Run it with
// -close_fd_mask=3: the cut's messages are not findings.
#include <fcntl.h>
#include <unistd.h>

#include <sys/stat.h>
#include <cerrno>
#include <string>

#include "engine/check/check.h"
#include "engine/cut/cut_file.h"
#include "engine/plan/plan.h"
#include "fuzz/fuzz_input.h"

namespace {

std::string workDir;
std::string imagePath;
pralk::CheckResult checked;
d88::D88Image image;
std::uint8_t transfer[pralk::kTransferBufferSize];
pralk::CutMemory memory;

// The cut writes into the current folder; libFuzzer's own paths are relative to
// the folder it started in. Each input runs inside the work folder.
class InWorkDir {
public:
    InWorkDir() : home_(open(".", O_RDONLY | O_DIRECTORY)) {
        FUZZ_CHECK(home_ >= 0);
        FUZZ_CHECK(chdir(workDir.c_str()) == 0);
    }
    ~InWorkDir() {
        FUZZ_CHECK(fchdir(home_) == 0);
        close(home_);
    }
    InWorkDir(const InWorkDir&) = delete;
    InWorkDir& operator=(const InWorkDir&) = delete;

private:
    int home_;
};

// The map says of each sector what the run of its file found there: present up to
// where the run stopped, and at the stop what the report says.
void checkMapAgrees() {
    for (std::int32_t k = 0; k < checked.rowCount; ++k) {
        const pralk::MapRow& row = checked.rows[k];
        for (std::int32_t i = 0; i < pralk::kSectorsPerTrack; ++i) {
            const pralk::MapCell& cell = row.cells[i];
            if (cell.file == pralk::kNoFile) {
                continue;
            }
            const pralk::FileCheck& file = checked.files[cell.file];
            const pralk::PlanFile& plan = pralk::kPlan.files[cell.file];
            const std::int32_t r = pralk::kFirstSector + i;
            const std::int32_t unit = (row.track - plan.track) * pralk::kSectorsPerTrack + (r - plan.r);
            const std::int32_t readUnits = file.bytesRead / (128 << pralk::kSizeCode);
            if (pralk::isComplete(file.state) || unit < readUnits) {
                FUZZ_CHECK(pralk::isWhole(cell.state));
            } else if (unit == readUnits) {
                FUZZ_CHECK(file.stop.track == row.track && file.stop.r == r && cell.state == file.stopState);
                FUZZ_CHECK(!pralk::isWhole(cell.state));
            }
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
    workDir = fuzz::makeWorkDir();
    imagePath = workDir + "/image.d88";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::writeImage(imagePath, data, size);
    const InWorkDir inWorkDir;
    for (const pralk::PlanFile& f : pralk::kPlan.files) {
        unlink(f.name);
    }
    FUZZ_CHECK(image.open(imagePath.c_str()));
    const bool selected = image.selectDisk(0);
    if (selected) {
        // The folder is writable, so every file that had data must be written.
        memory.transfer = transfer;
        const pralk::ImageInput input{imagePath.c_str(), pralk::fileIdOf(imagePath.c_str())};
        FUZZ_CHECK(pralk::cutPlan(image, input, memory, pralk::CutListener{}).allWritten);
    }
    if (selected) {
        pralk::checkPlan(image, checked);
    }
    for (std::int32_t i = 0; i < pralk::kPlanFileCount; ++i) {
        const pralk::PlanFile& f = pralk::kPlan.files[i];
        struct stat st {};
        if (stat(f.name, &st) == 0) {
            FUZZ_CHECK(selected && st.st_size == f.length);
            FUZZ_CHECK(checked.files[i].state != pralk::FileState::Absent);
        } else {
            FUZZ_CHECK(errno == ENOENT);
            FUZZ_CHECK(!selected || checked.files[i].state == pralk::FileState::Absent);
        }
    }
    if (selected) {
        checkMapAgrees();
    }
    return 0;
}
