// SPDX-License-Identifier: MIT
// A flux capture (SCP, HFE, or a KryoFlux stream set: its folder of
// trackNN.S.raw files or any one of them) taken where a dump goes: decoded once
// for the run, each revolution a D88 dump of the disk in an unnamed temporary
// file, so that a capture of five revolutions is five dumps for the merge.
#ifndef ENGINE_INPUTS_CAPTURE_SOURCE_H
#define ENGINE_INPUTS_CAPTURE_SOURCE_H

#include <cstdint>
#include <string>

#include "d88/d88_image.h"
#include "d88/flux/flux_capture.h"
#include "engine/inputs/image_kind.h"
#include "engine/inputs/image_source.h"

namespace pralk {

// Whether the operand openImage refused as `opened` into `image` is a capture:
// a file of a capture's signature (read from `image`) or named as a KryoFlux
// stream, or a folder of streams. A D88 image is never looked at again.
bool isCapture(d88::D88Image& image, const char* operand, const OpenedImage& opened);

// Why a capture gives no dump when none of its tracks has a whole revolution.
inline constexpr const char* kNoRevolution = "no whole revolution of any track in the capture";

// What decoding a capture met, for the lines a front end says of it
// (engine/render/capture_lines.h). A capture decoded earlier in the run says
// nothing again.
struct CaptureDecoding {
    bool decodedNow = false;  // false: decoded before, and said then
    std::string name;         // the capture as messages name it
    d88::flux::Problems problems;
    bool noRevolution = false;  // no whole revolution of any track: nothing to open
};

// Decodes capture `operand` from its files or `image` (once a run: a later
// call, or isCapture, knows it then), what it met in `met`. The number of
// revolutions, each a dump; 0 when none could be decoded, with why in `opened`
// (its problem None when `met` says it: no revolution).
std::int32_t decodeCapture(d88::D88Image& image, const char* operand, OpenedImage& opened, CaptureDecoding& met);

// decodeCapture, then revolution 0 opened into `image` as openCaptureDump
// does, `opened` then saying how.
std::int32_t openCapture(d88::D88Image& image, const char* operand, OpenedImage& opened, std::int32_t disk,
                         RescueRule rule, CaptureDecoding& met);

// Opens revolution `revolution` of the capture openCapture decoded into `image`,
// its disk `disk` selected and judged by `rule` as openImage does a dump;
// messages name it "NAME (revolution K)". A capture holds one disk: any other
// is NoSuchDisk, named as the capture, as an image of one disk refuses it. Each
// revolution is opened once a run.
OpenedImage openCaptureDump(d88::D88Image& image, const char* operand, std::int32_t revolution, std::int32_t disk,
                            RescueRule rule);

// Closes the revolutions of capture `operand` not opened yet, the run done
// with it (a collection's line): named again, it is decoded again.
void closeCapture(const char* operand);

// For d88info: the capture read for its summary (the format, tracks,
// revolutions, rpm and data rate, and per track the IDs found with how many
// revolutions read each cleanly) and its problems.
struct CaptureListing {
    bool filesRead = false;                       // false: its files could not be read, nothing else is known
    int readError = 0;                            // errno when they could not
    bool read = false;                            // a capture this reader knows: `summary` describes it
    const d88::flux::Summary* summary = nullptr;  // valid until the next capture is read

    // Whether any revolution could be read.
    bool listed() const { return read && summary->revolutions > 0; }
};
CaptureListing listCapture(d88::D88Image& image, const char* operand);

}  // namespace pralk

#endif
