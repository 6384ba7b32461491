// SPDX-License-Identifier: MIT
// The lines pralk says on standard error of the images a run reads before the
// first file or the check's report: an image whose file ends inside one of its
// disks, and dumps of a merge that look like dumps of different disks.
#ifndef PRALK_IMAGE_NOTES_H
#define PRALK_IMAGE_NOTES_H

#include <string>

#include "engine/inputs/capture_source.h"
#include "engine/plan/sector_read.h"

namespace pralk {

// "pralk: IMAGE: the image is cut short: ..." for each dump of `dumps` that is.
void reportCutShort(const DumpSet& dumps);

// "pralk: CAPTURE: ..." for each problem decoding a capture met, and when it
// found no whole revolution; nothing for one decoded earlier in the run.
void reportCaptureDecoding(const CaptureDecoding& met);

// The lines the check says once of each dump for its format, "pralk: IMAGE: "
// and each ended by a newline: a raw image records no read errors; sectors that
// were the dump's filler.
std::string formatNotes(const DumpSet& dumps);

// "pralk: A and B differ in ...: are they dumps of the same disk?" when a later
// dump differs from the first in most of the sectors both read cleanly. A read
// that fails on the way is said instead, and gives false: the comparison is not
// known then.
bool reportDumpMismatch(const DumpSet& dumps);

}  // namespace pralk

#endif
