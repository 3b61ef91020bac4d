// The MP3 fixtures of Tests/Data/Sound and their PCM through our decoder.
#pragma once

#include "Engine/Sound/Mp3.h"

#include "Tests/Support/FileBytes.h"

#include <string>
#include <vector>

inline std::string SoundFixture(const char* name)
{
    return ReadFileBytes(std::string(SOUND_DATA_DIR) + "/" + name);
}

// The whole stream as 16-bit PCM bytes.
inline std::string DecodePcmBytes(const std::string& data, WAVEFORMATEX* format = nullptr)
{
    Mp3Startup();
    static Mp3Decoder s_mp;
    std::string pcm;
    if (!Mp3Open(&s_mp, data.data(), data.size(), format))
        return pcm;
    uint8_t frame[MP3_MAX_FRAME_PCM_BYTES];
    for (;;)
    {
        uint8_t* dst = frame;
        unsigned bytes = sizeof(frame);
        if (Mp3Decode(&s_mp, &dst, &bytes) != 1)
            break;
        pcm.append((const char*)frame, (size_t)(dst - frame));
    }
    return pcm;
}
