// Ground flags: up to eight flag markers standing on the map, each a looping effect model (a
// ghost) at a point, placed and removed by the compass.
//
// Setting a flag again moves it; setting one while selection is disabled (a cinematic) removes it.
// A flag number of AV_FLAGS or more asserts ("flag < AV_FLAGS"). Threads: the main thread only.
#pragma once

#include "Base/Rtl/Types.h"

struct AvGhost;

constexpr uint32_t AV_FLAGS = 8;

struct AvFlagPoint
{
    float x, y;
    uint32_t plane;
};

void AvFlagSet(uint32_t flag, const AvFlagPoint& point);
void AvFlagClear(uint32_t flag);
AvGhost* AvFlagGetGhost(uint32_t flag); // null when the flag is not set
uint32_t AvFlagGetModelFile(uint32_t flag);
// Frees the table; the ghosts themselves go with the ghost module's shutdown, which runs first.
void AvFlagShutdown();
