// Small helpers shared by the HUD parts of this folder.
#pragma once

#include <cstdint>

// A coded string that is absent or empty.
inline bool HudCodedEmpty(const uint16_t* coded)
{
    return !coded || !coded[0];
}
