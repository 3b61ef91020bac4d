// Shared by the hardware self-test's files only.
#pragma once

#include "Base/Rtl/Types.h"

constexpr unsigned HW_TEST_PARTS = 8;
constexpr unsigned HW_TEST_PART_VALUES = 65536;
constexpr unsigned HW_TEST_PASSES = 1024;
constexpr unsigned HW_TEST_ITERATIONS = 1024;
static_assert(HW_TEST_PARTS * HW_TEST_PART_VALUES * sizeof(double) == 0x400000);

// The check word every part holds after each pass on sound hardware.
extern const uint32_t HW_TEST_EXPECTED[HW_TEST_PASSES];
