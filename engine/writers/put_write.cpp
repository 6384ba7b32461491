// SPDX-License-Identifier: MIT
#include "engine/writers/put_write.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "d88/image_patch.h"
#include "engine/inputs/temporary_file.h"
#include "engine/support/write_all.h"

namespace pralk {

namespace {

// Checks an output name without touching it, then builds the patched image and commits it under
// that name. A D88 image goes straight from patchedCopy into the output file. An image of another
// format takes a detour through writeTranslated: patched into a scratch descriptor, reopened as a
// D88 image, then rewritten in its own format. Both paths meet at the single commit in writePut,
// so a failure before it returns with the commit never made. The reasons for failure gather in one
// PutWriteResult, which is reset at the start of a check or a write.
bool nameHolds(const char* name) {
    struct stat st {};
    return lstat(name, &st) == 0;
}

// Leaves keptIndex alone, so a caller that has one sets it before the call. Returns false in every
// case, for use in a return statement.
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
    // lstat judges a link itself, not its target: a link, like a name not yet there, goes on to
    // the folder test.
    if (lstat(path, &st) == 0) {
        if (S_ISDIR(st.st_mode)) {
            error = EISDIR;
            return false;
        }
        // POSIX lets a name be replaced by whoever may write its folder, so the folder test below
        // would not stop at a read-only file.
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
        // The root's slash is kept: "/a.d88" gives length 1 and "/", where the plain difference
        // would be 0 and leave an empty name. "d/a.d88" gives 1 and "d".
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
    // For Keep, error() is taken as an index into the keep list, not an errno; the same number
    // also lands in result.error.
    result.keptIndex = file.failure() == ReplacementFile::Failure::Keep ? file.error() : -1;
    return outFailed(out, file.failure(), file.error(), result);
}

namespace {

struct DescriptorSink {
    int fd = -1;
    int error = 0;
};

// `context` must point to a DescriptorSink: the errno stays there, since the bool returned cannot
// carry it.
bool toDescriptor(void* context, const std::uint8_t* bytes, std::int32_t length) {
    auto& s = *static_cast<DescriptorSink*>(context);
    return writeAll(s.fd, bytes, static_cast<std::size_t>(length), s.error);
}

// What the patched copy came to, in `result`; false where it failed.
bool patchedCopy(d88::D88Image& image, const PutPlan& plan, std::uint8_t* buffer, std::int32_t size, d88::ByteSink sink,
                 void* context, PutWriteResult& result) {
    switch (d88::writePatchedImage(image, plan.patches, plan.patchCount, buffer, size, sink, context)) {
        case d88::PatchResult::Written:
            return true;
        case d88::PatchResult::ReadFailed:
            result.failure = PutWriteResult::Failure::ReadFailed;
            result.error = image.ioErrors().count != 0 ? image.ioErrors().lastErrno : 0;
            return false;
        case d88::PatchResult::BadPatch:
            result.failure = PutWriteResult::Failure::BadPatch;
            return false;
        // A failed sink leaves result.failure at None. Only the caller knows whether the sink was
        // the scratch file or OUT, so it names the failure.
        case d88::PatchResult::SinkFailed:
            break;
    }
    return false;
}

// The changed disk of a translated image: the patched copy of its D88 disk in
// a file with no name, read back and written into the image's own format.
bool writeTranslated(d88::D88Image& image, const PutPlan& plan, const ImageOrigin& origin, const char* out,
                     ImageOutput& file, std::uint8_t* buffer, std::int32_t size, PutWriteResult& result) {
    DescriptorSink scratch{makeMemoryFile(), 0};
    if (scratch.fd < 0) {
        result.failure = PutWriteResult::Failure::Scratch;
        result.error = errno;
        return false;
    }
    if (!patchedCopy(image, plan, buffer, size, toDescriptor, &scratch, result)) {
        close(scratch.fd);
        if (result.failure == PutWriteResult::Failure::None) {
            result.failure = PutWriteResult::Failure::Scratch;
            result.error = scratch.error;
        }
        return false;
    }
    // Static, so calls share it and must not overlap. The paths from here on end with
    // open(nullptr), so the next call finds no disk left open.
    static d88::D88Image changed;
    if (!changed.openDescriptor(scratch.fd) || !changed.selectDisk(0)) {
        result.failure = PutWriteResult::Failure::Scratch;
        // EIO stands in where the failure set no errno, so that the error is never 0.
        result.error = errno != 0 ? errno : EIO;
        changed.open(nullptr);
        return false;
    }
    OriginWrite written;
    const bool ok = writeInOriginFormat(changed, origin, toImageOutput, &file, written);
    changed.open(nullptr);
    switch (written.failure) {
        case OriginWrite::Failure::None:
            break;
        case OriginWrite::Failure::NoForm:
            result.failure = PutWriteResult::Failure::NoForm;
            result.track = written.track;
            result.formFault = written.fault;
            return false;
        case OriginWrite::Failure::ReadFailed:
            // The image read here was the scratch copy, so this counts as a scratch failure, not
            // as one of the user's image.
            result.failure = PutWriteResult::Failure::Scratch;
            result.error = written.error;
            return false;
        case OriginWrite::Failure::Sink:
            return outFailed(out, ReplacementFile::Failure::Write, file.error(), result);
    }
    return ok;
}

}  // namespace

bool writePut(d88::D88Image& image, const PutPlan& plan, const ImageOrigin& origin, const char* out, ImageOutput& file,
              std::uint8_t* buffer, std::int32_t size, PutWriteResult& result) {
    result = PutWriteResult{};
    if (origin.format != ImageFormat::D88) {
        if (!writeTranslated(image, plan, origin, out, file, buffer, size, result)) {
            return false;
        }
    } else if (!patchedCopy(image, plan, buffer, size, toImageOutput, &file, result)) {
        // The reset above makes this test valid: None after a false return means the sink failed,
        // and the sink here is OUT's own file.
        if (result.failure == PutWriteResult::Failure::None) {
            outFailed(out, ReplacementFile::Failure::Write, file.error(), result);
        }
        return false;
    }
    if (!file.commit()) {
        return outFailed(out, file.failure(), file.error(), result);
    }
    return true;
}

}  // namespace pralk
