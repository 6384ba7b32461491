// SPDX-License-Identifier: MIT
#include "engine/render/repair_failure.h"

#include <cstring>

#include "engine/support/text_buffer.h"

namespace pralk {

// Picks the sentence for the failure that stopped a repair and writes it through a TextBuffer laid
// over the caller's buffer. The failure decides which other fields of the result are read: dump
// and error for a failed read, dump and track for an overlong track, imdFault for a disk without
// an IMD form.
std::size_t describeRepairFailure(char* out, std::size_t size, const char* program, const RepairResult& result,
                                  const DumpSet& dumps, const char* name) {
    TextBuffer text(out, size);
    switch (result.failure) {
        case RepairResult::Failure::None:
        // Nothing is added in these two cases, so the length returned is that of an empty text.
        case RepairResult::Failure::Sink:
            break;
        case RepairResult::Failure::ReadFailed:
            text.add("%s: cannot read %s: %s; %s is not written\n", program, dumps.path(result.dump),
                     std::strerror(result.error), name);
            break;
        case RepairResult::Failure::TrackTooLong:
            text.add("%s: %s: track %d holds more than %d records; %s is not written\n", program,
                     dumps.path(result.dump), static_cast<int>(result.track), static_cast<int>(kMaxRepairRecords),
                     name);
            break;
        case RepairResult::Failure::TooLarge:
            text.add("%s: the repaired disk would not fit a D88 image; %s is not written\n", program, name);
            break;
        case RepairResult::Failure::NotImd:
            // A negative track means the fault belongs to no single track, so the line leaves the
            // number out.
            if (result.track < 0) {
                text.add("%s: %s; %s is not written\n", program, result.imdFault, name);
            } else {
                text.add("%s: the repaired disk has no IMD form: track %d: %s; %s is not written\n", program,
                         static_cast<int>(result.track), result.imdFault, name);
            }
            break;
    }
    return text.length();
}

}  // namespace pralk
