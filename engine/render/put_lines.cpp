// SPDX-License-Identifier: MIT
#include "engine/render/put_lines.h"

#include <cstdio>
#include <cstring>

#include "engine/render/replacement_failure.h"

namespace pralk {

namespace {

// Words the outcome of a put as message text, from the plan and the write result handed in;
// nothing is printed and no state is kept. putRefusalReason gives the cause of a refusal once, and
// putCheckLine and putRefusalLine each set it in a line of their own, so the check and the put
// give the same reason. The short lines go through the printf-like helper here, which runs
// snprintf twice with the same arguments, first to measure and then to fill. putWriteFailureLine
// leaves a failure at OUT itself to describeReplacementFailure and calls that twice in the same
// way.
template <typename... Args>
std::string format(const char* text, Args... args) {
    // With a null buffer and size 0, snprintf only counts. A negative result, its sign of an
    // error, becomes an empty string on the next line.
    const int length = std::snprintf(nullptr, 0, text, args...);
    std::string out(static_cast<std::size_t>(length > 0 ? length : 0), '\0');
    // The extra byte is the string's own terminator, where snprintf puts its '\0': for "abc" the
    // string has size 3 and snprintf is given 4.
    std::snprintf(out.data(), out.size() + 1, text, args...);
    return out;
}

}  // namespace

// Only the cases that name a sector use refusedAt, and only Unreadable uses the error number. The
// text has no line end because the callers put it inside a longer line.
std::string putRefusalReason(const FilePut& f, const char* path) {
    const SectorAddress& a = f.refusedAt;
    const int track = static_cast<int>(a.track);
    const int r = static_cast<int>(a.r);
    switch (f.refusal) {
        case PutRefusal::None:
            return "";
        case PutRefusal::Unreadable:
            return format("cannot read %s: %s", path, std::strerror(f.error));
        case PutRefusal::Empty:
            return format("%s is empty", path);
        case PutRefusal::TooLong:
            // The casts make each argument the exact type its conversion reads, since variadic
            // arguments are not converted to fit the format.
            return format("%lld bytes, more than the %d its sectors hold", static_cast<long long>(f.fileLength),
                          static_cast<int>(f.planLength));
        case PutRefusal::NotAFile:
            return format("%s is not a regular file", path);
        case PutRefusal::OtherLayout:
            return "the disk is laid out otherwise than its sectors are read";
        case PutRefusal::Missing:
            return format("would change track %d sector %d, which is missing", track, r);
        case PutRefusal::Short:
            return format("would change track %d sector %d, which holds only %d bytes", track, r,
                          static_cast<int>(f.refusedBytes));
        case PutRefusal::Repeated:
            return format("would change track %d sector %d, whose ID is repeated on its track", track, r);
        case PutRefusal::NotSectorSize:
            return format("would change track %d sector %d, which holds %d bytes, not %d", track, r,
                          static_cast<int>(f.refusedBytes), static_cast<int>(kSectorSize));
    }
    // Each case above returns, so only a value outside the listed ones gets here.
    return "";
}

std::string putCheckLine(const char* name, const FilePut& f, const char* path) {
    switch (f.outcome) {
        case PutOutcome::Absent:
            return format("%s: no file; its sectors stay as they are\n", name);
        case PutOutcome::Unchanged:
            return format("%s: unchanged\n", name);
        case PutOutcome::Changes:
            // One changed sector gives "in 1 sector", any other count "in 3 sectors".
            return format("%s: would change %d of its %lld bytes in %d sector%s\n", name,
                          static_cast<int>(f.changedBytes), static_cast<long long>(f.fileLength),
                          static_cast<int>(f.changedSectors), f.changedSectors == 1 ? "" : "s");
        case PutOutcome::Refused:
            return format("%s: refused: %s\n", name, putRefusalReason(f, path).c_str());
    }
    return "";
}

std::string putRefusalLine(const char* program, const char* name, const FilePut& f, const char* path) {
    return format("%s: %s: refused: %s\n", program, name, putRefusalReason(f, path).c_str());
}

std::string putNotWrittenLine(const char* program, const char* out, const PutPlan& plan, const char* dir) {
    std::string line = format("%s: %s is not written", program, out);
    std::string refused;
    std::int32_t refusedCount = 0;
    std::int32_t taken = 0;
    for (std::int32_t k = 0; k < kPlanFileCount; ++k) {
        const FilePut& f = plan.files[k];
        if (f.outcome == PutOutcome::Refused) {
            ++refusedCount;
            // Tested before the name is added, so the first name gets no comma: two refused files
            // A and B give "A, B".
            refused += refused.empty() ? "" : ", ";
            refused += kPlan.files[k].name;
        }
        taken += f.outcome == PutOutcome::Unchanged || f.outcome == PutOutcome::Changes ? 1 : 0;
    }
    // The advice needs both counts. With nothing taken, moving the refused files away would leave
    // nothing to put.
    if (taken > 0 && refusedCount > 0) {
        line += format("; moving %s out of %s puts the other files", refused.c_str(), dir);
    }
    return line + "\n";
}

// The two parts are independent, so the result may be empty, one line or two.
std::string putKeptLines(const char* prefix, const char* name, const FilePut& f) {
    std::string out;
    if (f.keptSectors > 0) {
        out += format(
            "%s%s: %d sector%s after the hole at track %d sector %d %s zeros in the file; the disk's bytes "
            "are kept, from track %d sector %d on (a cut with --salvage gives them)\n",
            prefix, name, static_cast<int>(f.keptSectors), f.keptSectors == 1 ? "" : "s",
            static_cast<int>(f.hole.track), static_cast<int>(f.hole.r), f.keptSectors == 1 ? "is" : "are",
            static_cast<int>(f.firstKept.track), static_cast<int>(f.firstKept.r));
    }
    const bool taken = f.outcome == PutOutcome::Unchanged || f.outcome == PutOutcome::Changes;
    // Offsets count from 0 and the range includes its end, hence the minus 1: a file of 1000 bytes
    // where the plan has 4096 gives "bytes 1000-4095". A refused file gets no such line, as none
    // of its bytes are taken.
    if (taken && f.fileLength < f.planLength) {
        out += format("%s%s: %lld of its %d bytes given; bytes %lld-%d stay as on the disk\n", prefix, name,
                      static_cast<long long>(f.fileLength), static_cast<int>(f.planLength),
                      static_cast<long long>(f.fileLength), static_cast<int>(f.planLength - 1));
    }
    return out;
}

std::string putNoFilesLine(const char* program, const char* dir, const char* out) {
    return format("%s: %s holds none of the files to put (DRIVER, PROG, PCMDAT, MUS00 to MUS10); %s is not written\n",
                  program, dir, out);
}

std::string putWriteFailureLine(const char* program, const char* out, const char* imagePath, const PutKeepList& keep,
                                const PutWriteResult& result) {
    switch (result.failure) {
        case PutWriteResult::Failure::None:
            return "";
        case PutWriteResult::Failure::ReadFailed:
            // An error of 0 means there is no system error to quote, so the line says the image
            // changed instead.
            return format("%s: cannot read %s: %s; %s is not written\n", program, imagePath,
                          result.error != 0 ? std::strerror(result.error) : "it changed while being read", out);
        case PutWriteResult::Failure::BadPatch:
            return format("%s: %s: sector records overlap or changed while being read; %s is not written\n", program,
                          imagePath, out);
        case PutWriteResult::Failure::NoForm:
            return format("%s: the disk has no IMD form: track %d: %s; %s is not written\n", program,
                          static_cast<int>(result.track), result.formFault, out);
        case PutWriteResult::Failure::Scratch:
            return format("%s: cannot keep the changed disk of %s on its way to %s: %s; %s is not written\n", program,
                          imagePath, out, std::strerror(result.error), out);
        // The one failure that leaves the switch; its line is built below from the result's
        // replacement fields.
        case PutWriteResult::Failure::Out:
            break;
    }
    ReplacementFailure f;
    f.failure = result.out;
    f.error = result.error;
    f.nameExisted = result.outExisted;
    std::string keptAs;
    // Index 0 in the keep list is the image and the later ones are files being put. An index below
    // 0 or past the count leaves keptAs empty.
    if (result.keptIndex == 0) {
        keptAs = std::string("the image ") + keep.names[0];
    } else if (result.keptIndex > 0 && result.keptIndex < keep.count) {
        keptAs = std::string("one of the files being put, ") + keep.names[result.keptIndex];
    }
    // keptAs must be complete before this call: the length measured here sizes the buffer for the
    // second call, which has to get the same arguments.
    const int length = describeReplacementFailure(nullptr, 0, program, out, f, keptAs.c_str());
    std::string line(static_cast<std::size_t>(length > 0 ? length : 0), '\0');
    describeReplacementFailure(line.data(), line.size() + 1, program, out, f, keptAs.c_str());
    return line;
}

}  // namespace pralk
