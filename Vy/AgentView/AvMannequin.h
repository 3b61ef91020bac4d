// Mannequins: character models that belong to no agent, a player's appearance and equipment shown
// standing at a fixed place of the map. The character client sets them by index (0 to 63); the
// manager's visibility pass draws the ones nearer the eye than 5000 units with the views.
//
// A record per index is made on first use (facing (1, 0), at the origin) and kept until shutdown;
// AvMannequinSet builds the composite (full resolution, full detail, scale 2.5, the idle sequence)
// at the record's placement and asks for its items' files. An index of 64 or more comes from the
// server: it is logged and ignored. Threads: the agent view's frame thread only.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Handles.h"
#include "Base/Rtl/MathTypes.h"
#include "Base/Rtl/Types.h"

constexpr uint32_t AV_MANNEQUINS = 64;
constexpr float AV_MANNEQUIN_SCALE = 2.5f;
constexpr float AV_MANNEQUIN_DRAW_DISTANCE = 5000.0f;
constexpr uint32_t AV_MANNEQUIN_SEQUENCE = 0x8985FC38;

// items, dyeColors and dyeTints hold count entries each; a zero item id is skipped.
void AvMannequinSet(uint32_t index, uint32_t appearance, uint32_t count, const uint32_t* items,
                    const uint32_t* dyeColors, const uint32_t* dyeTints);
// Closes the composite and model; the record stays. An index past the table does nothing.
void AvMannequinClear(uint32_t index);
// Kept for the next AvMannequinSet; a model already built does not move.
void AvMannequinSetPlacement(uint32_t index, const Vec3* position, const Vec2* facing);
// The models of the mannequins nearer the eye than 5000, posed at time 0 (seconds is not used).
void AvMannequinGather(const Vec3* eye, float seconds, TArray<HGrModel>* models);
void AvMannequinShutdown();

// Tests and diagnostics: the table's size, and a record's composite and model (null without).
unsigned AvMannequinGetCount();
HComposite AvMannequinGetComposite(uint32_t index);
HModel AvMannequinGetModel(uint32_t index);
