// SPDX-License-Identifier: MIT
// A flux capture (SCP, HFE, or a KryoFlux stream set: its folder of
// trackNN.S.raw files or any one of them) taken where a dump goes: decoded once
// for the run, each revolution a D88 dump of the disk in an unnamed temporary
// file, so that a capture of five revolutions is five dumps for the merge.
#ifndef ENGINE_INPUTS_CAPTURE_SOURCE_H
#define ENGINE_INPUTS_CAPTURE_SOURCE_H

#include <cstdint>

#include "d88/d88_image.h"
#include "engine/inputs/image_kind.h"
#include "engine/inputs/image_source.h"

namespace pralk {

// Whether the operand openImage refused as `opened` into `image` is a capture:
// a file of a capture's signature (read from `image`) or named as a KryoFlux
// stream, or a folder of streams. A D88 image is never looked at again.
bool isCapture(d88::D88Image& image, const char* operand, const OpenedImage& opened);

// Why a capture gives no dump when none of its tracks has a whole revolution.
inline constexpr const char* kNoRevolution = "no whole revolution of any track in the capture";

// Decodes capture `operand` from its files or `image` (once a run: a later
// call, or isCapture, knows it then) and says each problem found on stderr after
// "PROGRAM: NAME: ". The number of revolutions, each a dump; 0 when none could
// be decoded, with why in `opened`, or said (problem None, kNoRevolution the
// reason).
std::int32_t decodeCapture(const char* program, d88::D88Image& image, const char* operand, OpenedImage& opened);

// decodeCapture, then revolution 0 opened into `image` as openCaptureDump
// does, `opened` then saying how.
std::int32_t openCapture(const char* program, d88::D88Image& image, const char* operand, OpenedImage& opened,
                         std::int32_t disk, RescueRule rule);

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

// For d88info: the capture's format, tracks, revolutions, rpm and data rate,
// then per track the IDs found with how many revolutions read each cleanly, on
// stdout; its problems on stderr. False when no revolution could be read.
bool printCaptureSummary(const char* program, d88::D88Image& image, const char* operand);

}  // namespace pralk

#endif
