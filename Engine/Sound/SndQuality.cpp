/*
 * Keeps one atomic quality level that indexes two constant tables. The setter limits it to the
 * last row, so lookups stay in range, and each getter reads the level anew.
 */
#include "Engine/Sound/SndQuality.h"

#include <atomic>

namespace
{

const SndQualityPreset s_sndPresets[SND_QUALITY_LEVELS] = {
    {6, 80, 200, 100, 4, 1296.0f, 0.970296f}, {8, 60, 150, 50, 6, 900.0f, 0.974370f},
    {10, 40, 100, 0, 8, 576.0f, 0.978148f},   {12, 30, 50, 0, 10, 324.0f, 0.981627f},
    {14, 20, 25, 0, 12, 144.0f, 0.984808f},
};
const uint32_t s_sndVoiceBudget[SND_QUALITY_LEVELS] = {28, 36, 44, 60, 92};

std::atomic<uint32_t> s_sndQuality{SND_QUALITY_DEFAULT};

} // namespace

void SndSetQualityLevel(uint32_t level)
{
    s_sndQuality = level < SND_QUALITY_LEVELS ? level : SND_QUALITY_LEVELS - 1;
}

uint32_t SndGetQualityLevel()
{
    return s_sndQuality;
}

// The pointer stays valid but keeps describing the old level after a change, so fetch it again.
const SndQualityPreset* SndGetQualityPreset()
{
    return &s_sndPresets[s_sndQuality];
}

uint32_t SndGetDecodeSteps()
{
    return s_sndPresets[s_sndQuality].decodeSteps;
}

uint32_t SndGetDecodeLimit()
{
    return s_sndPresets[s_sndQuality].decodeLimit;
}

uint32_t SndGetVoiceBudget()
{
    return s_sndVoiceBudget[s_sndQuality];
}
