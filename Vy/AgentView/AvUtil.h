// Small services of the agent view: the action points of a model (named points such as a hand or
// a muzzle that effects attach to) and its log lines, optionally led by a character's name.
//
// Both point readers share one scratch array and are not re-entrant ("!s_actionPoints.Count()").
// AvLogChar writes its line once the coded name has been decoded, so it may follow later plain
// lines. Threads: the main thread only.
#pragma once

#include "Base/Rtl/Handles.h"
#include "Base/Rtl/MathTypes.h"
#include "Base/Rtl/Types.h"

constexpr unsigned AV_LOG_CHARS = 256;
constexpr unsigned AV_LOG_CHAR_TEXT_ID = 1864; // {coded name} {literal text}

// The first point of the model with the key; (0, 0, 0) and false without one.
bool AvUtilGetActionPoint(HModel model, uint32_t key, Vec3* out);
// The first `count` points with the key; false (out untouched) when the model has fewer.
bool AvUtilGetActionPoints(HModel model, uint32_t key, unsigned count, Vec3* out);
void AvUtilShutdown();

void AvLog(int level, const char16_t* format, ...);
void AvLogChar(int level, const uint16_t* codedName, const char16_t* format, ...);
