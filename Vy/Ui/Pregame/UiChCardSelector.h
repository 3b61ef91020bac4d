// The card selector of character selection (child 21, "Selector"): one card per slot on the
// interface's card-select control (child 0). A character's card shows a portrait of the
// character rendered into one of eight 128 x 128 render targets, in front of the art of the kind
// of place where the character was last; every card shows the empty-card art until it has a
// portrait, so on a device without render targets every card does. Each character's card carries
// its name as its caption.
//
// Portraits: every prepared frame while the selector is shown, each card that stands on the
// control's path and has no portrait yet gets the next target in turn (0 to 7, then 0 again), so
// more than eight cards share the targets. When a target passes to another card, the card that
// held it loses its portrait (it shows the empty card, never the other character) and is rendered
// again the next time it is on the path.
//
// Behind the cards, along the selector's bottom, a band of art 200570 (512 x 256): two halves
// mirrored about the middle, 502 wide each (the art's first 502 texel columns) or, on a selector
// narrower than two of them, half its width each with as many texel columns.
//
// Messages (from the selection screen): 84 add {record, model} or {0, 0} for an empty slot; 85
// clear; 86 select by name (null: none); 87 the selected index (lparam -> int32_t); 88 a deleted
// name (its place stays, empty); 89 rename {old name, new name}. Notification 8 to the screen:
// UiChCardSelectNotify.
//
// Interface thread only. A card index the control reports past the cards asserts.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Handles.h"
#include "Base/Rtl/MathTypes.h"
#include "Engine/Frame/Frame.h"

#include <vector>

struct NetCharacter;
class CUiChModel;

enum : uint32_t
{
    UI_CH_CARDS_MSG_ADD = 84,      // wparam -> UiChCardAdd
    UI_CH_CARDS_MSG_CLEAR = 85,
    UI_CH_CARDS_MSG_SELECT = 86,   // wparam -> name or null
    UI_CH_CARDS_MSG_GET_SELECTED = 87, // lparam -> int32_t
    UI_CH_CARDS_MSG_DELETED = 88,  // wparam -> name
    UI_CH_CARDS_MSG_RENAME = 89,   // wparam -> char16_t[40]: old name, new name at 20
    UI_CH_CARDS_NOTIFY_SELECT = 8, // wparam -> UiChCardSelectNotify
    UI_CH_CARDS_CHILD_CONTROL = 0,
    UI_CH_CARDS_TARGETS = 8,
    UI_CH_CARDS_PORTRAIT_SIZE = 128,
};

constexpr uint32_t UI_CH_CARDS_EMPTY_ART = 164398;
constexpr uint32_t UI_CH_CARDS_UNKNOWN_ART = 164404;
constexpr uint32_t UI_CH_CARDS_HEAD_POINT = 0x9A20;
constexpr uint32_t UI_CH_CARDS_BAND_ART = 200570;
constexpr float UI_CH_CARDS_BAND_ART_WIDTH = 512;
constexpr float UI_CH_CARDS_BAND_HEIGHT = 256;
constexpr float UI_CH_CARDS_BAND_HALF = 502;

// A band half's width and how far across the art it reads (0 to u).
struct UiChCardBand
{
    float half;
    float u;
};
UiChCardBand UiChCardBandFor(float width);

struct UiChCardAdd
{
    const NetCharacter* record; // null: an empty slot
    CUiChModel* model;
};

struct UiChCardSelectNotify
{
    const char16_t* name; // null for an empty card
    uint32_t activate;
    uint32_t index;
};

// The card art of a character last on `mission` (decoded tells whether its summary decoded).
uint32_t UiChCardArt(bool decoded, uint32_t mission);
// Draws the models (their last update's handles) into a portrait target, cleared first, as seen
// from in front of and a little above the head point, over the background (null: none; a model
// with its own transform, drawn first); the transforms are put back afterwards.
void UiChCardRenderPortrait(TArray<HGrModel>* models, HGrModel background, const Vec3& head, HGrTexture target);
uintptr_t UiChCardSelectorProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);

// Tests: which card each target's portrait belongs to (-1 none), and whether portraits are on.
void UiChCardSelectorTargetsForTests(unsigned frameId, int32_t owners[UI_CH_CARDS_TARGETS], bool* portraits);
// Tests: what each card shows, the target whose portrait it is or -1 for the empty card.
void UiChCardSelectorFacesForTests(unsigned frameId, std::vector<int32_t>* faces);
