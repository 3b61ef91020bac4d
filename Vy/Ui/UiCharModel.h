// Character previews outside the game world (character creation and selection, the pre-game
// scenes, the inventory doll) share three services: one pair of preview lights in a light zone of
// their own, so that every preview is lit alike whatever the map's lighting; dressing one equip
// slot of a preview composite, with hidden headgear and costumes and the two-handed weapon rule;
// and an idle pose chosen by the held weapon's type.
//
// The lights are reference counted: a preview scene acquires them when it is made, applies them
// to every render model it shows and releases them when it goes; the last release destroys them.
// Their intensity is halved while the model texture mode is on (ModelTexGetMode), as it stood
// when they were made.
//
// Interface thread only. Misuse (apply or release without a held reference, no models, no model)
// asserts.
#pragma once

#include "Base/Rtl/Handles.h"
#include "Base/Rtl/Types.h"

constexpr uint32_t UI_CHAR_IDLE_SEQ_BASE = 0x8985FC25;    // + a letter's code: an idle variant
constexpr uint32_t UI_CHAR_IDLE_SEQ_DEFAULT = 0x33E46F23; // the plain idle

// Flags of UiCharModelSetSlot.
enum : uint32_t
{
    UI_CHAR_MODEL_HIDE_HEAD = 0x1,         // slot 4 shown empty
    UI_CHAR_MODEL_IDLE_SECOND_MODE = 0x2,  // the idle pose plays with flags 18 instead of 16
    UI_CHAR_MODEL_HIDE_COSTUME = 0x4,      // slot 7 shown empty
    UI_CHAR_MODEL_HIDE_COSTUME_HEAD = 0x8, // slot 8 shown empty
};

void UiCharModelLightAcquire();
void UiCharModelLightRelease();
// Puts the render models into the preview light zone.
void UiCharModelLightApply(unsigned count, const HGrModel* models);

// Dresses `slot` of a preview composite from items (nine item ids by equip slot) and dyes (nine
// dye colours, or null for the items' own). The weapon slots 0 and 1 are always set together: an
// item that fills both hands empties the off hand. Setting a weapon slot also poses the model by
// the main-hand item (or the slot's own when the main hand is empty). Items the item client does
// not know are taken as none.
void UiCharModelSetSlot(HComposite composite, HModel model, const uint32_t* items, const uint32_t* dyes,
                        unsigned slot, uint32_t flags);
// Plays the first idle variant the model has, in the preference order of the held item's type,
// else the plain idle, else sequence 0.
void UiCharModelPlayIdle(HModel model, uint32_t itemId, int secondMode);

// Tests: the light zone and the two lights (0 while nobody holds them).
void UiCharModelGetLightsForTests(HGrLightZone* zone, HGrLight* lights);
