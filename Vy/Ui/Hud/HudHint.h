// Two small help surfaces. The hint window (GmHintProc), a popup of the game view's hint queue:
// an icon (or the skill of a hot key) and a text, fading in for the record's display time (or,
// without one, the reading time of its decoded text, once the game view agrees through
// GM_HUD_NOTIFY_READY) and flashing the skill slot it points at. The input guide
// (GmInputGuideProc with seven GmInputGuideRowProc rows) lists the gamepad buttons and what they
// do on its page, following the modifier the player holds.
//
// Interface thread only. An icon file that does not load leaves the icon's place empty.
#pragma once

#include "Engine/Frame/Frame.h"

enum : uint32_t
{
    GM_HINT_MSG_SHOW = 84,
    GM_HINT_MSG_HIDE = 85, // lparam -> uint32_t reply word, set to 0 (may be 0)
    UI_MSG_HINT_HIGHLIGHT = 0x1000019F,
    GM_HINT_TARGET_DEFAULT = 18,
    GM_HINT_TARGET_SKILL_FIRST = 6, // 6..13: skill slots 0..7
    GM_HINT_CHILD_ICON = 1,         // the record's icon file
    GM_HINT_CHILD_SKILL = 2,        // the skill of the targeted hot key
    GM_INPUT_GUIDE_ROWS = 7,
    GM_INPUT_GUIDE_ENTRIES = 26,
    GM_INPUT_GUIDE_MSG_PAGE = 84,
    GM_INPUT_GUIDE_MIN_WIDTH = 175,
};

// The payload of UI_MSG_HINT.
struct GmHintCreate
{
    uint32_t hintId;
    const uint16_t* text;
    const uint16_t* textDeck; // on a Steam Deck, or null
    const uint16_t* textPad;  // while a gamepad is active, or null
    uint32_t icon, iconDeck, iconPad;
    uint32_t displayMs; // 0: from the text
    uint32_t target;
};

// The text and icon a hint shows: the plain ones, replaced on a deck by non-empty deck ones,
// then while a gamepad is active by non-empty gamepad ones.
void GmHintChoose(const GmHintCreate& hint, bool steamDeck, bool gamepad, const uint16_t** text,
                  uint32_t* icon);

struct GmInputGuideEntry
{
    uint32_t button, text, modifier, page;
};
const GmInputGuideEntry* GmInputGuideTable(); // GM_INPUT_GUIDE_ENTRIES rows
// Row `index` of a page with `modifier` (0 none, 1 or 2) held; null when the page has fewer.
const GmInputGuideEntry* GmInputGuideSelect(uint32_t page, unsigned index, uint32_t modifier);

uintptr_t GmHintProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t GmInputGuideProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t GmInputGuideRowProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
