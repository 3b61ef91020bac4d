// The dye window's rules: how the dyes in the four slots mix, which warning a mix gets, how many
// slots one dye stack may fill, and the preview's tint. A colour code is a list of colour indices
// (below ITEM_COLORS), four bits each, the first in the lowest nibble; a dye's code below 16 is a
// single colour. Colour 0 is a colour like any other: the mix keeps how many colours it holds, so a
// mix of colour 0 is not "no dye".
//
// The rules are pure functions (any thread); the window is for the interface thread only.
#pragma once

#include "Base/Rtl/Types.h"
#include "Engine/Frame/Frame.h"

constexpr unsigned GM_DYE_SLOTS = 4;
constexpr unsigned GM_DYE_MIX_MAX = 4; // colours beyond the last four are dropped

// The colours of the mix, first appended first, at most the last four.
struct GmDyeMix
{
    uint32_t count;
    uint8_t colors[GM_DYE_MIX_MAX];
};

// The colours of one colour code, lowest nibble first: one for a code below 16, else up to the
// highest non-zero nibble.
unsigned GmDyeCodeColors(uint32_t code, uint8_t out[8]);
// The mix of the slots' dye codes (-1: an empty slot).
GmDyeMix GmDyeMixCodes(const int64_t codes[GM_DYE_SLOTS]);
// The mix as a 16-bit colour code (the last colour in the lowest nibble).
uint32_t GmDyeMixCode(const GmDyeMix& mix);

enum GmDyeWarning : uint32_t
{
    GM_DYE_OK = 0,
    GM_DYE_NO_ITEM,
    GM_DYE_NO_DYE,
    GM_DYE_KINDS_MIXED,
    GM_DYE_SAME_COLOR,
    GM_DYE_ALREADY,
};
// The first rule that holds. itemDyed: the item's flag 0x20000000; itemCode: its 16-bit colour code.
GmDyeWarning GmDyeCheck(bool hasItem, const int64_t codes[GM_DYE_SLOTS], bool itemDyed, uint32_t itemCode);
// How many times each colour occurs, four bits a colour (colour c at bit 4c).
uint64_t GmDyeSignature(const uint8_t* colors, unsigned count);

// The slots a dye dropped into `slot` empties: slots already holding it beyond its quantity - 1.
// Returns a bit per slot to empty.
uint32_t GmDyeSlotsToEmpty(const uint32_t dyes[GM_DYE_SLOTS], unsigned slot, uint32_t dye, uint32_t quantity);

// The texts of a dye's tooltip in order: the names of its colours (lowest nibble first) with the
// separator text between them. A colour past the colour table is logged and left out. Returns the
// count; no colours, no texts.
constexpr uint32_t GM_DYE_TEXT_SEPARATOR = 2;
unsigned GmDyeTipTexts(uint32_t code, uint32_t texts[15]);

// The preview's tint: grey 0xFF808080 without colours, else the colours mixed as pigments.
// rgb(color) gives a colour's 0xRRGGBB.
uint32_t GmDyeTint(const GmDyeMix& mix, uint32_t (*rgb)(unsigned color));
// A colour's 0xRRGGBB for material 0 (hue, saturation and lightness of its colour record).
uint32_t GmDyeColorRgb(unsigned color);

// ---- The window (the game view's "Dye" row) -----------------------------------------------------
// Four dye slots, a preview of the item in the mixed colour, the warning line and Apply, enabled
// only without a warning; Apply sends the mix, plays its sound and closes. A filled slot's tooltip
// names the dye's colours. A dye or the item leaving its bag empties its slot or the preview. The
// create record {first dye, item} may hold zeros.

enum : uint32_t
{
    GM_DYE_CHILD_APPLY = 0,
    GM_DYE_CHILD_CANCEL = 1,
    GM_DYE_CHILD_SLOT_FIRST = 2, // 2-5
    GM_DYE_CHILD_PREVIEW = 6,
    GM_DYE_CHILD_WARNING = 8,
    GM_DYE_DRAG_SLOT = 2, // a dye dragged out of a slot (data: the dye id)
    GM_DYE_DRAG_ITEM = 5, // an inventory item
    GM_DYE_ITEM_TYPE = 10,
    GM_DYE_TEXT_WARNING_FIRST = 99510, // a text per warning, GM_DYE_NO_ITEM to GM_DYE_ALREADY
};

struct GmDyeCreate
{
    uint32_t dye;
    uint32_t item;
};

// What the window reads and sends; tests replace it (null: the item client's).
struct GmDyeWorld
{
    bool (*dyeCode)(uint32_t item, uint32_t* code); // false: not a dye
    uint32_t (*type)(uint32_t item);
    uint32_t (*quantity)(uint32_t item);
    uint32_t (*flags)(uint32_t item);
    uint32_t (*colorCode)(uint32_t item); // the item's 16-bit colour code
    bool (*playerHolds)(uint32_t item);   // in the controlled character's inventory
    uint32_t (*equipSlot)(uint32_t item); // 9: none
    void (*mix)(uint32_t item, unsigned count, const uint32_t* dyes);
    FrameProc slotImage; // the slots' item picture and a dragged dye's (null: none)
    uint32_t (*appearance)(); // the player's appearance word, the preview's figure
};
void GmDyeSetWorldForTests(const GmDyeWorld* world);

// 1 when the item may be dyed: not 0, not flagged 0x200, not a dye, held by the controlled character.
int GmDyeCanDyeItem(uint32_t item);
uintptr_t GmDyeWindowProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
