// SPDX-License-Identifier: MIT
#include "engine/render/skip_note.h"

#include "engine/support/text_buffer.h"

namespace pralk {

std::size_t describeSkip(const SkipReason& reason, char* out, std::size_t size) {
    TextBuffer text(out, size);
    const bool merged = reason.merged;
    const SectorAddress& a = reason.first;
    // Handled before the shared opening below, because this cause speaks of the whole run, first
    // to last sector, and not of the first sector alone.
    if (reason.cause == SkipCause::NoSectorOfRun) {
        text.add("none of its %d sectors, track %d sector %d to track %d sector %d, is %s",
                 static_cast<int>(reason.sectors), static_cast<int>(a.track), static_cast<int>(a.r),
                 static_cast<int>(reason.last.track), static_cast<int>(reason.last.r),
                 merged ? "in any dump" : "on the disk");
        return text.length();
    }
    text.add("its first sector, track %d sector %d, ", static_cast<int>(a.track), static_cast<int>(a.r));
    switch (reason.cause) {
        case SkipCause::FirstShort:
            // A merged reason with 100 bytes reads "holds at most 100 of its 256 bytes in any
            // dump"; a single disk reads "only 100".
            text.add("holds %s %d of its %d bytes%s", merged ? "at most" : "only", static_cast<int>(reason.bytes),
                     static_cast<int>(kSectorSize), merged ? " in any dump" : "");
            break;
        case SkipCause::FilesEnd:
            text.add("is missing: %s before track %d", merged ? "every dump ends" : "the file ends",
                     static_cast<int>(a.track));
            break;
        // The one cause that names a dump, by reason.endedPath, so it has no wording for a single
        // disk.
        case SkipCause::SomeFilesEnd:
            text.add("is missing: no dump has track %d (%s ends before it)", static_cast<int>(a.track),
                     reason.endedPath);
            break;
        case SkipCause::TrackAbsent:
            text.add("is missing: %s track %d", merged ? "no dump has" : "the disk has no", static_cast<int>(a.track));
            break;
        case SkipCause::FirstMissing:
        case SkipCause::NoSectorOfRun:
            text.add("is missing%s", merged ? " in every dump" : "");
            break;
    }
    return text.length();
}

}  // namespace pralk
