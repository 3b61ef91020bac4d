// The small game interface API other subsystems call without going through the game view: how
// long a text stays on screen, an item's category text, the interface's value preference
// mappings, and thin entry points into the camera and the skill description helpers.
//
// Interface thread only; every call is cheap.
#pragma once

#include "Base/Rtl/MathTypes.h"
#include "Base/Rtl/Types.h"

constexpr uint32_t GM_TEXT_NONE = 100298;

// Seconds a text stays on screen: 1 + 0.075 per character (asserts "text").
float GmApiTextDisplaySeconds(const char16_t* text);
// The text id of an item's category line; GM_TEXT_NONE when it has none.
uint32_t GmApiItemCategoryText(uint32_t itemType, uint32_t flags);
// The mapping of an interface-owned numeric preference (the preference module's mapping source);
// null and 0 for a preference without one.
struct PrefMapping;
void GmApiGetPrefValueMapping(unsigned valuePref, const PrefMapping** table, unsigned* count);

void GmApiSetFieldOfView(float degrees);
void GmApiSetMouseSensitivity(float value); // at least 0.001
// A skill's description over its whole range (ranks 0 to 12, or 15 for a title skill).
const uint16_t* GmApiSkillDescription(unsigned skill, bool concise);
void GmApiCameraViewpoint(const Vec2& point, float yaw, Vec3* eye, Vec3* target);
