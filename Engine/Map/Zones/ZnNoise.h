// The noise table of the zone population (ZnNoise.cpp).
#pragma once

constexpr unsigned ZN_NOISE_SIZE = 16;
extern const float ZN_NOISE[ZN_NOISE_SIZE][ZN_NOISE_SIZE];
