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

// Decodes capture `operand` from its files or `image` (once a run: a later
// call, or isCapture, knows it then) and says each problem found on stderr after
// "PROGRAM: NAME: ". The number of revolutions, each a dump; 0 when none could
// be decoded, with why in `opened` or said.
std::int32_t decodeCapture(const char* program, d88::D88Image& image, const char* operand, OpenedImage& opened);

// decodeCapture, then revolution 0 opened into `image` as openCaptureDump
// does, `opened` then saying how.
std::int32_t openCapture(const char* program, d88::D88Image& image, const char* operand, OpenedImage& opened,
                         RescueRule rule);

// Opens revolution `revolution` of the capture openCapture decoded into `image`,
// its disk selected and judged by `rule` as openImage does a dump; messages
// name it "NAME (revolution K)". Each revolution is opened once a run.
OpenedImage openCaptureDump(d88::D88Image& image, const char* operand, std::int32_t revolution, RescueRule rule);

// For d88info: the capture's format, tracks, revolutions, rpm and data rate,
// then per track the IDs found with how many revolutions read each cleanly, on
// stdout; its problems on stderr. False when no revolution could be read.
bool printCaptureSummary(const char* program, d88::D88Image& image, const char* operand);

}  // namespace pralk

#endif
