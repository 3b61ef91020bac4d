// The wave format record handed from the sound layer and the decode thread to every device: the
// 18-byte Windows layout, in memory only (never read from or written to a file as a block).
#pragma once

#include <cstdint>

#pragma pack(push, 2)
struct WAVEFORMATEX
{
    uint16_t wFormatTag; // 1 = PCM
    uint16_t nChannels;
    uint32_t nSamplesPerSec;
    uint32_t nAvgBytesPerSec;
    uint16_t nBlockAlign;
    uint16_t wBitsPerSample;
    uint16_t cbSize;
};
#pragma pack(pop)
static_assert(sizeof(WAVEFORMATEX) == 18);

enum : uint16_t
{
    WAVE_FORMAT_PCM = 1,
};

// Fills a PCM format record.
inline void WaveFormatSetPcm(WAVEFORMATEX* fmt, unsigned channels, unsigned rate, unsigned bits)
{
    fmt->wFormatTag = WAVE_FORMAT_PCM;
    fmt->nChannels = (uint16_t)channels;
    fmt->nSamplesPerSec = rate;
    fmt->nBlockAlign = (uint16_t)(channels * bits / 8);
    fmt->nAvgBytesPerSec = rate * fmt->nBlockAlign;
    fmt->wBitsPerSample = (uint16_t)bits;
    fmt->cbSize = 0;
}
