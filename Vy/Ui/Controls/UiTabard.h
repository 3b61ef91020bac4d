// The tabard control: a guild cape, or a team-coloured cape, as a flat upright picture inside any
// game window. Windows create it as a child frame with UiTabardProc (create parameter a
// UiTabardRequest or null; message UI_TABARD_MSG_SET later) or name UiTabardProc as the base of
// their own procedure.
//
// Rendered capes are shared: a process-wide cache keyed by everything that decides the picture
// (team colour, cape record, resolution and overlay styles) holds one entry per distinct cape,
// renders it into a material on its first paint and frees it when the last control that shows it
// lets go. Setting a control to the cape it already shows keeps the entry and its material.
//
// Styles: UI_TABARD_STYLE_OWN_GUILD shows the own guild's cape and follows its changes (a guild
// without cape data leaves the picture as it was); UI_TABARD_STYLE_FULL_RES renders 256 x 128
// instead of 128 x 64; UI_TABARD_STYLE_OVERLAY adds the overlay texture as a second stage. The
// control measures as the largest 1 : 2 box of at most 64 x 128 and paints the cape into the
// largest centred 1 : 2 rectangle of its content; it takes no mouse input.
//
// Interface thread only; the cache is not locked. Misuse (a request without team colour and
// record, a stale id) asserts.
#pragma once

#include "Engine/Frame/Frame.h"

#include "Base/Rtl/Handles.h"
#include "Base/Rtl/MathTypes.h"
#include "Vy/Composite/Composite.h"

constexpr uint32_t UI_TABARD_MSG_SET = 84;                // wparam: const UiTabardRequest*
constexpr uint32_t UI_MSG_GUILD_UPDATED = 0x100000E0;     // the guild client's broadcast
constexpr uint32_t UI_TABARD_STYLE_OWN_GUILD = 0x1000;
constexpr uint32_t UI_TABARD_STYLE_FULL_RES = 0x2000;
constexpr uint32_t UI_TABARD_STYLE_OVERLAY = 0x4000;
constexpr uint32_t UI_TABARD_OVERLAY_FILE = 107270;

// What callers hand to the control: a team colour (0 none), a cape record (copied; null none), or
// both; never neither.
struct UiTabardRequest
{
    uint32_t teamColorId;
    const CompositeTabard* tabard;
};

uintptr_t UiTabardProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);

// The quad the cape is painted into inside content of w x h: the largest centred 1 : 2 rectangle.
Rect UiTabardQuadRect(float w, float h);
// The size the control asks for: the largest 1 : 2 box of at most 64 x 128 within w x h.
Vec2 UiTabardMeasure(float w, float h);

// The material a control of these styles paints the cape with, rendered anew (the control keeps
// its cache entry's); the caller closes it.
HGrMaterial UiTabardCreateMaterial(const UiTabardRequest& request, uint32_t styles);

// Tests: a control's cache id (0: nothing shown), an entry's reference count, and the material
// the control paints with (a new reference, the caller closes it).
uint32_t UiTabardGetIdForTests(unsigned frameId);
uint32_t UiTabardGetRefCountForTests(uint32_t tabardId);
HGrMaterial UiTabardGetMaterialForTests(unsigned frameId);
