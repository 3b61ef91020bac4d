// The sound quality presets: per level 0..4, the limits and intervals the sound modules work by.
// The level is set from the options on the main thread; the decode thread reads the decode steps.
#pragma once

#include <cstdint>

struct SndQualityPreset
{
    uint32_t decodeLimit; // most sample decode tasks at once
    uint32_t faderIntervalMs;
    uint32_t listenerIntervalMix2Ms;
    uint32_t listenerIntervalMs; // mix modes 0 and 1
    uint32_t decodeSteps;        // frames per decode pass of a sample
    float moveThresholdSq;
    float turnThresholdCos;
};

enum : uint32_t
{
    SND_QUALITY_LEVELS = 5,
    SND_QUALITY_DEFAULT = 2,
};

void SndSetQualityLevel(uint32_t level); // clamped to 0..4
uint32_t SndGetQualityLevel();
const SndQualityPreset* SndGetQualityPreset();
uint32_t SndGetDecodeSteps();
uint32_t SndGetDecodeLimit();
uint32_t SndGetVoiceBudget();
