// Runs the whole cut plan of pralk on the input as an image, in a folder of its
// own, and checks that every file of the plan is either absent or written at its
// full length. Run it with -close_fd_mask=3: the cut's messages are not findings.
#include <fcntl.h>
#include <unistd.h>

#include <sys/stat.h>
#include <cerrno>
#include <iterator>
#include <string>

#include "fuzz/fuzz_input.h"
#include "tool/cut_file.h"
#include "tool/plan.h"

namespace {

constexpr std::size_t kFiles = std::size(pralk::kFixedEntries) + std::size(pralk::kMusicTable) - 1;

struct PlannedFile {
    char name[pralk::kFileNameSize];
    std::int32_t length;
};

PlannedFile planned[kFiles];
std::string workDir;
std::string imagePath;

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

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
    workDir = fuzz::makeWorkDir();
    imagePath = workDir + "/image.d88";
    std::size_t i = 0;
    for (const pralk::PlanEntry& e : pralk::kFixedEntries) {
        std::snprintf(planned[i].name, sizeof planned[i].name, "%s", e.name);
        planned[i++].length = e.length;
    }
    for (std::size_t row = 0; pralk::kMusicTable[row].track != 0; ++row) {
        pralk::musicFileName(static_cast<std::int32_t>(row), planned[i].name);
        planned[i++].length = pralk::kMusicTable[row].length;
    }
    FUZZ_CHECK(i == kFiles);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::writeImage(imagePath, data, size);
    const InWorkDir inWorkDir;
    for (const PlannedFile& f : planned) {
        unlink(f.name);
    }
    FUZZ_CHECK(pralk::image.open(imagePath.c_str()));
    const bool selected = pralk::image.selectDisk(0);
    if (selected) {
        // The folder is writable, so every file that had data must be written.
        FUZZ_CHECK(pralk::cutPlan(pralk::ImageInput{imagePath.c_str(), pralk::fileIdOf(imagePath.c_str())}));
    }
    for (const PlannedFile& f : planned) {
        struct stat st {};
        if (stat(f.name, &st) == 0) {
            FUZZ_CHECK(selected && st.st_size == f.length);
        } else {
            FUZZ_CHECK(errno == ENOENT);
        }
    }
    return 0;
}
