// Decoding through libmpg123, the outside reference of the MP3 tests: every frame to 16-bit PCM
// at the stream's own rate and channels, without gapless trimming.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct Mp3RefPcm
{
    unsigned rate = 0;
    unsigned channels = 0;
    std::vector<int16_t> samples;
};

bool Mp3RefDecode(const std::string& data, Mp3RefPcm* out);
