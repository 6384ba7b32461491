// SPDX-License-Identifier: MIT
// Raw sector images in, and the filler a flux reader writes for a sector it
// could not read, in every format.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/foreign_images.h"
#include "tests/test_support.h"

namespace {

using d88test::Bytes;
using d88test::RunResult;

}  // namespace
