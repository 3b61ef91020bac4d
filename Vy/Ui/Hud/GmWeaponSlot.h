// The weapon set slot (GmWeaponSlotProc): one of the player's weapon sets as a small square
// model, a framed background with the icons of the set's two weapons and the key cap of the key
// that selects the set. The active set is drawn at full size and opaque; the others shrink to
// three quarters about their centre and fade out, animated at 2 a second; each content build
// reads the set's weapons and whether it is the active set again. A click asks the
// parent (notification 7, wparam the set) to select the set; a weapon dropped on the slot is
// equipped in that set (selecting the set first). The tooltip shows the set's weapon, or both.
// GmWeaponSetIndicatorProc is the input-less variant that follows the active set at 0.9.
//
// The weapon bar acquires the shared background for its slots' lifetime. What the slot reads of
// the item client goes through GmWeaponSlotWorld: by default the HUD's world (HudWorld.h), where
// the weapon bar reads the same sets; tests may replace it. Interface thread only.
#pragma once

#include "Engine/Frame/Frame.h"

#include "Base/Rtl/MathTypes.h"

constexpr uint32_t GM_WEAPON_SLOT_ART_BACKGROUND = 144758; // 0x01023875
constexpr uint32_t GM_WEAPON_SLOT_ART_KEY_CAP = 143032;    // 0x010231B7
constexpr float GM_WEAPON_SLOT_DESIGN = 52;
constexpr float GM_WEAPON_SLOT_INACTIVE_SCALE = 0.75f;
constexpr uint32_t GM_WEAPON_SLOT_NOTIFY_SELECT = 7;
constexpr uint32_t GM_WEAPON_SLOT_KEY_ACTION_FIRST = 129; // + set
constexpr uint32_t GM_WEAPON_SLOT_BLANK_CELL = 24;
constexpr uint32_t UI_MSG_USE_ITEM_ON_AGENT = 0x100001A2; // wparam -> {item, agent}

struct GmWeaponSlotWorld
{
    uint32_t (*activeSet)(); // 4 when none
    void (*weapons)(unsigned set, uint32_t pair[2]);
    uint32_t (*controlledAgent)();
};
// The HUD world's (the default); null restores it.
void GmWeaponSlotSetWorld(const GmWeaponSlotWorld* world);

void GmWeaponSlotAcquireBackground();
void GmWeaponSlotReleaseBackground();
// The share of a slot the next slot of the bar is offset by.
float GmWeaponSlotGetStep();

uintptr_t GmWeaponSlotProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t GmWeaponSetIndicatorProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);

// The glyph cell of a bound key (0 none): '1'-'9' and the pad's 1-9 are 0-8, '0' and the pad's 0
// are 9, keys 32-43 are key - 22, anything else the blank cell 24.
unsigned GmWeaponSlotKeyCell(uint32_t key);
// The model's alpha byte at a shown scale (0 at 0.75, 255 at 1).
uint8_t GmWeaponSlotAlpha(float scale);
// The shown scale after dt seconds of animation towards the active or inactive size.
float GmWeaponSlotStepScale(float scale, bool active, float dt);
// Whether a point from the frame's origin lies in the shown square of a w x h slot.
bool GmWeaponSlotHit(const Vec2& point, float w, float h, float scale);
