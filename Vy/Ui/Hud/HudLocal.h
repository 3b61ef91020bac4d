// Small helpers shared by the HUD parts of this folder.
#pragma once

#include <cstdint>
#include <vector>

// A coded string that is absent or empty.
inline bool HudCodedEmpty(const uint16_t* coded)
{
    return !coded || !coded[0];
}

// A copy of a coded string out of the text buffers (an empty one for null), terminated.
inline std::vector<uint16_t> HudCopyCoded(const uint16_t* coded)
{
    std::vector<uint16_t> words;
    for (const uint16_t* w = coded; w && *w; ++w)
        words.push_back(*w);
    words.push_back(0);
    return words;
}
