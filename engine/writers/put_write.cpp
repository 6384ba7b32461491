// SPDX-License-Identifier: MIT
#include "engine/writers/put_write.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "d88/image_patch.h"

namespace pralk {

namespace {

bool nameHolds(const char* name) {
    struct stat st {};
    return lstat(name, &st) == 0;
}

bool outFailed(const char* out, ReplacementFile::Failure failure, int error, PutWriteResult& result) {
    result.failure = PutWriteResult::Failure::Out;
    result.out = failure;
    result.error = error;
    result.outExisted = nameHolds(out);
    return false;
}

// Whether a file can be made at `path` without making it: not a folder, not a
// file the user may not write, in a folder that takes files.
bool outTakesFile(const char* path, int& error) {
    struct stat st {};
    if (lstat(path, &st) == 0) {
        if (S_ISDIR(st.st_mode)) {
            error = EISDIR;
            return false;
        }
        if (S_ISREG(st.st_mode) && access(path, W_OK) != 0) {
            error = errno;
            return false;
        }
    }
    char folder[kPutPathSize];
    const char* slash = std::strrchr(path, '/');
    if (slash == nullptr) {
        std::snprintf(folder, sizeof folder, ".");
    } else {
        const int length = slash == path ? 1 : static_cast<int>(slash - path);
        std::snprintf(folder, sizeof folder, "%.*s", length, path);
    }
    if (access(folder, W_OK | X_OK) != 0) {
        error = errno;
        return false;
    }
    return true;
}

}  // namespace

bool checkPutOut(const char* out, const PutKeepList& keep, PutWriteResult& result) {
    result = PutWriteResult{};
    // Through a link as well: OUT must not stand for a file the put reads.
    const std::int32_t k = fileAmong(out, keep.ids, keep.count);
    if (k >= 0) {
        result.keptIndex = k;
        return outFailed(out, ReplacementFile::Failure::Keep, 0, result);
    }
    int error = 0;
    if (!outTakesFile(out, error)) {
        return outFailed(out, ReplacementFile::Failure::Create, error, result);
    }
    return true;
}

bool outputFailed(const char* out, const ImageOutput& file, PutWriteResult& result) {
    result.keptIndex = file.failure() == ReplacementFile::Failure::Keep ? file.error() : -1;
    return outFailed(out, file.failure(), file.error(), result);
}

bool writePut(d88::D88Image& image, const PutPlan& plan, const char* out, ImageOutput& file, std::uint8_t* buffer,
              std::int32_t size, PutWriteResult& result) {
    result = PutWriteResult{};
    const d88::PatchResult patched =
        d88::writePatchedImage(image, plan.patches, plan.patchCount, buffer, size, toImageOutput, &file);
    switch (patched) {
        case d88::PatchResult::Written:
            break;
        case d88::PatchResult::ReadFailed:
            result.failure = PutWriteResult::Failure::ReadFailed;
            result.error = image.ioErrors().count != 0 ? image.ioErrors().lastErrno : 0;
            return false;
        case d88::PatchResult::BadPatch:
            result.failure = PutWriteResult::Failure::BadPatch;
            return false;
        case d88::PatchResult::SinkFailed:
            return outFailed(out, ReplacementFile::Failure::Write, file.error(), result);
    }
    if (!file.commit()) {
        return outFailed(out, file.failure(), file.error(), result);
    }
    return true;
}

}  // namespace pralk
