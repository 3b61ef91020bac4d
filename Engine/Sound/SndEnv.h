// Sound environment: the listener's reverb, mixed from the presets that up to four source sounds'
// scripts name, weighted by their volumes; and each sound's source environment, whose occlusion
// comes from an occasional line-of-sight test between listener and sound through the map and
// eases in and out over time.
//
// Threads: main thread only. Failure: a missing environment file leaves the table empty (no mix);
// a preset index from a script outside the table is logged and that source is left out.
#pragma once

#include "Engine/Sound/SndTypes.h"

#include <cstdint>

class CSoundImp;

// The map's sight query: true when the segment hits something, with the hit's value. Until the
// map exists, the layer has none (no occlusion tests are made).
using SndSightQueryProc = bool (*)(const Vec3* from, const Vec3* to, uint32_t flags,
                                   float* hitValue);
void SndEnvSetSightQuery(SndSightQueryProc query);

enum : uint32_t
{
    SND_ENV_FIELDS = 23,
    SND_ENV_MAX_SOURCES = 4,
    SND_ENV_MAX_TESTS_PER_FRAME = 3,
    SND_ENV_SIGHT_FLAGS = 0x1C,
};

int SndLoadEnvironments(const char16_t* path);
uint32_t SndEnvCount();
const SndEnvironmentRecord* SndEnvGetCurrent();
void SndEnvFreeTable();
int SndEnvReset(int environmentEffects);
void SndEnvAddSource(CSoundImp* sound);
void SndEnvRemoveSource(CSoundImp* sound);
void SndEnvUpdate();
void SndEnvDefaultSource(SndSourceEnvRecord* out);
void SndEnvBeginFrame();
void SndEnvSetOcclusionCeiling(float level, uint32_t ms);
void SndEnvUpdateSource(const Vec3* position, int32_t roomLevel, SndSourceEnvRecord* rec,
                        float* occlusionTarget, float* nextTest);
