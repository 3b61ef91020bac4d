// The card selector: a row of 3-D cards on a curved path in front of a perspective camera,
// scrolled, faded in one after another (each tipping up into place with a sound), grown under
// the pointer and when selected, and picked with the mouse, the arrow keys, the wheel or a
// gamepad. A card is a shared card body (UiCardModel.h, built with the first card and released
// with the last) with the owner's face picture over its inner rect, a scrolling border shown
// while it is selected, and a caption decoded from a coded text and laid out over the face
// (vertical captions one character a line in interface language 7, turned a quarter elsewhere).
// The frame draws in a viewport of its own: the camera looks from (0, 0, -1.303225) at the origin.
//
// Path position of card i of n with V places on the path and scroll offset s:
//   t(i) = 0.5 - (n - 1) * 0.5 / (V - 1) + i / (V - 1) + s,
// on the path for 0 <= t <= 1. The offset is held within +-((n - 1) / 2 - (V / 2 - 2)) / (V - 1)
// when that is not negative and more than V - 2 cards exist, else at 0.
//
// Notifications to the parent: UI_CARD_NOTIFY_HOVER {over, index}; UI_CARD_NOTIFY_SELECTING with
// a UiCardSelectChange before a selection changes (the parent may veto it); UI_CARD_NOTIFY_REFUSED
// with the index of a card that is not selectable.
//
// Interface thread. A bad index in UI_CARD_MSG_SET_MATERIAL or UI_CARD_MSG_SET_CAPTION and fewer
// than 2 places are assertions; other bad indices are ignored.
#pragma once

#include "Base/Rtl/Handles.h"
#include "Base/Rtl/MathTypes.h"
#include "Engine/Frame/Frame.h"

enum : uint32_t
{
    UI_CARD_MSG_ADD = 84,            // wparam -> UiCardAdd
    UI_CARD_MSG_CLEAR = 85,
    UI_CARD_MSG_DISABLE = 86,        // wparam index
    UI_CARD_MSG_ENABLE = 87,         // wparam index
    UI_CARD_MSG_GET_SELECTED = 88,   // lparam -> int32_t (-1 none)
    UI_CARD_MSG_IS_ON_PATH = 89,     // wparam index, lparam -> uint32_t
    UI_CARD_MSG_RESTART_FADE = 90,
    UI_CARD_MSG_SELECT = 91,         // wparam index: without notifying, scrolled into view
    UI_CARD_MSG_SET_MATERIAL = 92,   // wparam -> UiCardMaterial
    UI_CARD_MSG_SET_CAPTION = 93,    // wparam -> UiCardCaption
};

enum : uint32_t
{
    UI_CARD_NOTIFY_HOVER = 7,
    UI_CARD_NOTIFY_SELECTING = 8,
    UI_CARD_NOTIFY_REFUSED = 9,
};

constexpr uint32_t UI_CARD_FLAG_FADING = 0x01;
constexpr uint32_t UI_CARD_FLAG_SELECTABLE = 0x02;
constexpr uint32_t UI_CARD_FLAG_HIGHLIGHTED = 0x04;
constexpr uint32_t UI_CARD_FLAG_SELECTED = 0x08;
constexpr uint32_t UI_CARD_FLAG_VERTICAL = 0x10;
constexpr uint32_t UI_CARD_FLAG_ON_PATH = 0x20;

// Create parameter.
struct UiCardSelectParams
{
    float cardWidth;
    float cardHeight;
    float depthOffset;
    float depth;
    float captionScale;
    uint32_t visibleCards; // places on the path, at least 2
};

struct UiCardAdd
{
    uint32_t selectable;
    HGrMaterial face; // the control keeps its own reference
    Rect faceRect;
};

struct UiCardMaterial
{
    uint32_t index;
    HGrMaterial material;
};

struct UiCardCaption
{
    uint32_t index;
    uint32_t flags; // bit 0: vertical
    const uint16_t* coded;
};

// wparam of UI_CARD_NOTIFY_SELECTING.
struct UiCardSelectChange
{
    uint32_t silent; // chosen by a double-click or by the owner
    uint32_t index;
    uint32_t veto;   // the parent sets it to keep the old selection
};

float UiCardPathPosition(unsigned index, unsigned count, unsigned visibleCards, float offset);
float UiCardClampOffset(float offset, unsigned count, unsigned visibleCards);
// When card i of n starts to fade in, in seconds after the fade began.
float UiCardFadeStart(unsigned index, unsigned count);
// The path's control points for a frame of that aspect (visibleCards - 1 points), and the field
// of view the camera takes.
unsigned UiCardPathLayout(const UiCardSelectParams& params, float aspect, Vec3* points,
                          float* fieldOfView);
// A point of the Catmull-Rom path through the points, t in 0-1.
Vec3 UiCardPathEvaluate(const Vec3* points, unsigned count, float t);

uintptr_t UiCardSelectFrameProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
// A card face: one texture, from an art file (loaded with the texture flags) or a texture the
// caller keeps; the caller closes the material.
HGrMaterial UiCardFaceFromArt(uint32_t fileId, uint32_t textureFlags);
HGrMaterial UiCardFaceFromTexture(HGrTexture texture);
