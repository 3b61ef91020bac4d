// Measures of rendered interleaved 16-bit stereo: level per channel and pitch.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

struct StereoLevels
{
    double left = 0, right = 0;
};

// Root mean square of each channel after the first `skipFrames` frames.
inline StereoLevels StereoRms(const std::vector<int16_t>& stereo, size_t skipFrames)
{
    double l = 0, r = 0;
    size_t n = 0;
    for (size_t i = skipFrames * 2; i + 1 < stereo.size(); i += 2, ++n)
    {
        l += (double)stereo[i] * stereo[i];
        r += (double)stereo[i + 1] * stereo[i + 1];
    }
    return {std::sqrt(l / (double)n), std::sqrt(r / (double)n)};
}

// Frequency of one channel from its rising zero crossings after the first `skipFrames` frames;
// 0 with fewer than two crossings.
inline double RisingFrequency(const std::vector<int16_t>& stereo, int channel, size_t skipFrames,
                              unsigned rate)
{
    int first = -1, last = -1, count = 0;
    for (size_t f = skipFrames + 1; f < stereo.size() / 2; ++f)
        if (stereo[2 * (f - 1) + channel] < 0 && stereo[2 * f + channel] >= 0)
        {
            if (first < 0)
                first = (int)f;
            last = (int)f;
            ++count;
        }
    return count > 1 ? (double)(count - 1) * rate / (double)(last - first) : 0;
}
