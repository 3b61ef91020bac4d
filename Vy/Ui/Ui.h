// The interface kit's core: what every game window and skin shares. The text colours and the
// fill-colour message of the skins, the shared art pieces of the interface's look (the selection
// and highlight border, the attention badge, the toggle art button, the framed panel, the header
// strip, the loading screen's strip model, the start-menu bar's outline mesh), the critically
// damped springs that screens move values with, and the opening of web addresses through the
// interface root.
//
// Art is content: files of the data archive named by file id (UiDraw.h turns an id into the
// archive name); a file still loading or missing is never an error here, the texture layer shows
// its placeholder. Class-wide resources (image lists) are made on the procedure's first frame
// and released when the last frame of the process is gone.
//
// Interface thread only; nothing is locked. Misuse (a bad web address id, a missing address) is
// an assertion.
#pragma once

#include "Engine/Frame/Frame.h"

#include "Base/Rtl/Handles.h"
#include "Base/Rtl/MathTypes.h"

// ---- Shared values ----------------------------------------------------------------------------

// Sets the fill colour (ARGB, wparam -> uint32_t) of the skins that have one: the dialog body and
// the tooltip.
constexpr uint32_t UI_CTL_MSG_SET_COLOR = 0x7FFFFFFF;

// The skins' three text colours.
constexpr uint32_t UI_COLOR_TEXT = 0xFFF0F0F0;
constexpr uint32_t UI_COLOR_TEXT_DISABLED = 0xFFA0A0A0;
constexpr uint32_t UI_COLOR_TEXT_HIGHLIGHT = 0xFFFFEAB8; // selected, highlighted, option labels

// Game-wide interface messages of the kit.
constexpr uint32_t UI_MSG_WINDOW_ACTIVATED = 0x10000084; // wparam -> {frame id}
constexpr uint32_t UI_MSG_QUEUE_ACTIVE = 0x1000009C;     // wparam 1 an item shows, 0 one hid
constexpr uint32_t UI_MSG_OPEN_URL = 0x10000180;         // wparam -> UTF-8 address

// ---- Art primitives ---------------------------------------------------------------------------

// The kit's selection and highlight border art, 16 x 16 nine-grids: highlighted only, selected
// only, both.
constexpr uint32_t UI_ART_HIGHLIGHT = 122679, UI_ART_SELECTED = 122681, UI_ART_SELECTED_HIGHLIGHT = 122683;
// The selection and highlight border: that art's nine-grid over the rect grown by 2 on every side.
// Adds nothing and answers 0 when neither flag is set, else 1.
int UiArtDrawHighlight(unsigned frameId, const Rect& rect, unsigned layer, bool selected,
                       bool highlighted, HGrModel* model);

// The attention badge: a 16 x 16 cell of the inline-image art in the frame's x1 corner, from 4
// units below to 12 above its y1 edge, painted with layer flag 0x1.
uintptr_t UiArtBadgeFrameProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
// The two-state toggle art (a class over a button): cell 2 of its 32 x 16 images while disabled,
// cell 1 under the mouse or checked (control message 86), else the pushed state's cell (87);
// measures 32 x 16.
uintptr_t UiArtToggleFrameProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
// The framed panel: its art over the frame with layer flag 0x1, margins {8, 14, 16, 10}.
uintptr_t UiArtPanelFrameProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);

// A hit test of a 16 x 16 box whose top-right corner lies `right` units left of and `top` units
// below the frame's top-right corner: the test's result becomes the code when its point lies in
// the box (the box's left and lower edges included). True on a hit.
bool UiHitTestBox(FrameMsgHitTest* test, float right, float top, uint32_t code);
// The header strip: 256 x 64 art over {0, 0, width, 64}.
void UiArtAddHeader(unsigned frameId, float width, unsigned layer);
// The loading screen's strip along the frame's lowest 128 units: a left cap, a stretched middle
// and a mirrored right cap, each cap 384 wide (half the frame when it is narrower than 768, the
// cap's art cut by the same factor), its corners on whole screen pixels.
void UiArtBuildStripModel(unsigned frameId, const Vec2& frameSize, unsigned layer);
// The start-menu bar's band: a ring through origin, the points and the corner, and a ring through
// origin, the points moved by their offsets and the corner, joined by triangles (v 0 on the first
// ring, 1 on the second). The caller owns the geoset.
HGrGeoset UiArtBuildOutlineGeoset(const Vec2& corner, unsigned count, const Vec2* offsets,
                                  const Vec2* points);

// ---- Springs ----------------------------------------------------------------------------------
// A critically damped spring toward the target within about the smooth time; dt 0 changes
// nothing.

struct UiSpring
{
    float smoothTime;
    float current;
    float target;
    float velocity;
};

struct UiSpring2
{
    float smoothTime;
    Vec2 current;
    Vec2 target;
    Vec2 velocity;
};

void UiSmoothDampStep(UiSpring* spring, float dt);
// One step of a spring that rests on its target once it is within `snap` of it and barely moves
// (velocity below `snap` a second); true while it moves.
bool UiSmoothDampSettle(UiSpring* spring, float dt, float snap);
void UiSmoothDampStep2(UiSpring2* spring, float dt);

// Three axes (the store backdrop's colour); the step answers the last axis's new velocity.
struct UiSpring3
{
    float smoothTime;
    float current[3];
    float target[3];
    float velocity[3];
};

float UiSmoothDampStep3(UiSpring3* spring, float dt);

// ---- Web addresses ----------------------------------------------------------------------------
// The kit asks the interface root to open an address by broadcasting UI_MSG_OPEN_URL; the root
// confirms where the preferences want it and opens the address.

// True when the address is one of the wiki's ("wiki." in it).
bool UiUrlIsWiki(const char* url);
// The address of a web address id (1 to 51) in the current language.
void UiOpenUrlById(unsigned urlId);
void UiOpenUrl(const char* url);
// The same for a UTF-16 address.
void UiOpenUrlString(const char16_t* url);
// Opens the address without asking: the window is minimised first when it fills the screen in
// full-screen mode, the system's handler gets the address and UI_MSG_URL_OPENED (UiRoot.h) goes
// to every frame. A missing or empty address is an assertion.
void UiOpenUrlNow(const char* url);
