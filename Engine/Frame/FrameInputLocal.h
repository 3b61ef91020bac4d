// Internals of input routing: the input components of the frame record and the entry points the
// input facets (mouse, keys, touch, gamepad, cursors, tooltips, non-client elements, point
// searches) call on one another and that the frame core calls at creation, state changes and
// destruction.
#pragma once

#include "Engine/Frame/FrameInput.h"

#include "Base/Rtl/List.h"

struct FrameObject;
struct FrameTip;
struct FrameCursorArt;

// ---- Components of the frame record ----------------------------------------------------------

// One press of a mouse button taken by a frame: in the global press list (oldest first) and in
// the frame's own list.
struct FrameMousePress
{
    uint32_t button;
    FrameObject* frame;
    TLink globalLink;
    TLink frameLink;
};

struct CFrameMouse
{
    uint32_t buttonState = 0;
    uint32_t flags = FRAME_MOUSE_LEFT | FRAME_MOUSE_MOVE;
    TList<FrameMousePress> dispatchList;

    CFrameMouse();
    ~CFrameMouse();
    CFrameMouse(const CFrameMouse&) = delete;
    CFrameMouse& operator=(const CFrameMouse&) = delete;
};

// A key registration (key ~0 for a hook) or a delivered key press.
struct FrameKeyNode
{
    uint32_t key;
    uint32_t flags;
    FrameObject* frame;
    TLink keyLink;   // the key's registrations, the hook list or the pressed key's deliveries
    TLink frameLink; // the frame's registrations or deliveries
};

struct CFrameKey
{
    TList<FrameKeyNode> dispatchList;
    TList<FrameKeyNode> registerList;

    CFrameKey();
    ~CFrameKey();
    CFrameKey(const CFrameKey&) = delete;
    CFrameKey& operator=(const CFrameKey&) = delete;
};

struct FrameTouchPress
{
    uint32_t index;
    FrameObject* frame;
    TLink globalLink;
    TLink frameLink;
};

struct CFrameTouch
{
    uint32_t touchState = 0;
    uint32_t flags = 0;
    TList<FrameTouchPress> dispatchList;

    CFrameTouch();
    ~CFrameTouch();
    CFrameTouch(const CFrameTouch&) = delete;
    CFrameTouch& operator=(const CFrameTouch&) = delete;
};

struct CFrameGamepad
{
    FrameObject* frame = nullptr; // set when the list link is first used
    TLink listenerLink;
    uint32_t flags = 0;
    uint32_t registered = 0;
    uint32_t overrideCount = 0;
    const FrameGamepadOverride* overrides = nullptr;
    float navMargin = 0;
};

// The first component made starts the cursors (system arts, hardware or software cursor); the
// last one to go releases them.
struct CFrameCursor
{
    FrameCursorArt* art = nullptr;

    CFrameCursor();
    ~CFrameCursor();
    CFrameCursor(const CFrameCursor&) = delete;
    CFrameCursor& operator=(const CFrameCursor&) = delete;
};

// ---- Shared records ---------------------------------------------------------------------------

enum : uint32_t
{
    FRAME_INPUT_MOUSE = 0,
    FRAME_INPUT_GAMEPAD = 1,
    FRAME_INPUT_TOUCH = 2,
};

// A mouse event as the mouse builds it: positions are window fractions (0 at the bottom).
struct FrameMouseEvent
{
    uint32_t button; // or the wheel amount's float bits
    uint32_t flags;
    float x, y;
    uint32_t buttonState;
    uint32_t modifiers;
};

// ---- Mouse (FrameMouse.cpp) -------------------------------------------------------------------

void FrameMouseButtonDown(const Vec2& pos, uint32_t button, bool doubleClick);
void FrameMouseButtonUp(const Vec2& pos, uint32_t button);
void FrameMouseMove(const Vec2& pos);
void FrameMouseWheel(float amount);
// Gamepad mode only: y as the wheel, x as the horizontal scroll.
void FrameMouseScroll(float x, float y);
void FrameMouseSetInputMode(uint32_t mode);
uint32_t FrameMouseGetInputMode();
bool FrameMouseIsDragging();
bool FrameMouseIsGamepadMode();
FrameObject* FrameMouseGetDragTarget();
FrameObject* IFrameMouseFocus();
// Milliseconds from the last mouse activity to the last tick.
uint32_t FrameMouseGetIdleTime();
void FrameMouseHideForOtherInput();
// Shows the cursor again when another input hid it.
void FrameMouseShowAfterOtherInput();
void FrameMouseSetSuspended(bool resume);
void FrameMouseTick();
// Escape cancels a drag or closes the ephemeral frame; true when the key was used.
bool FrameMouseEscape(uint32_t key);
// The last position (window fractions; infinite before the first).
Vec2 IFrameMousePosition();
void IFrameMouseOnState(FrameObject* frame, uint32_t newState, uint32_t changed);
void IFrameMouseRelease(FrameObject* frame);
void IFrameMouseRegisterHandlers();
void IFrameMouseShutdown();
// The frame's local point for a window fraction (the root's size, the client origin, the
// viewport mapping).
Vec2 IFrameMouseLocalPoint(FrameObject* frame, float x, float y);

// ---- Point searches (FrameFind.cpp) -----------------------------------------------------------

FrameObject* IFrameFindAtPoint(const Vec2& point, uint32_t mouseMask, uint32_t* result);
FrameObject* IFrameFindInputTarget(const Vec2& point, uint32_t touchMask, uint32_t mouseMask,
                                   uint32_t* element);
FrameObject* IFrameFindNearest(FrameFindNearestParams* params);
// Not hidden, clipped or faded, nor any ancestor.
bool IFrameIsShown(const FrameObject* frame);
bool IFrameIsEnabledInTree(const FrameObject* frame);
bool IFrameIsInside(const FrameObject* frame, const FrameObject* ancestor);

// ---- Keys (FrameKey.cpp) ----------------------------------------------------------------------

void FrameKeyDown(uint32_t key, bool repeat);
void FrameKeyUp(uint32_t key);
uint32_t FrameKeyGetModifiers();
uint32_t FrameKeyGetImeState();
FrameObject* IFrameKeyFocus();
// The input-method mode event {a, b, state}: the focus message; the state is kept.
void IFrameKeyImeMode(uint32_t a, uint32_t b, uint32_t state);
void IFrameKeyOnState(FrameObject* frame, uint32_t newState, uint32_t changed);
void IFrameKeyRelease(FrameObject* frame);
void IFrameKeyRegisterHandlers();
void IFrameKeyShutdown();

// ---- Touch (FrameTouch.cpp) -------------------------------------------------------------------

void IFrameTouchRelease(FrameObject* frame);
void IFrameTouchRegisterHandlers();
void IFrameTouchShutdown();

// ---- Gamepad (FrameGamepad.cpp, FrameGamepadButtons.cpp) --------------------------------------

void FrameGamepadUpdateCursor();
void FrameGamepadTick(uint32_t ms);
bool FrameGamepadKeyDownHook(uint32_t key);
bool FrameGamepadKeyUpHook(uint32_t key);
void FrameGamepadSetCursorTexture(HGrTexture texture);
// Milliseconds since the last gamepad use (at the last tick); large when never used.
uint32_t IFrameGamepadIdleTime();
float IFrameGamepadCursorRadius();
void IFrameGamepadOnState(FrameObject* frame, uint32_t newState, uint32_t changed);
void IFrameGamepadRelease(FrameObject* frame);
void IFrameGamepadRegisterHandlers();
void IFrameGamepadShutdown();

// ---- Cursors (FrameCursor.cpp) ----------------------------------------------------------------

void FrameCursorSetFocus(FrameObject* focus);
void FrameSetSystemCursor(uint32_t cursor);
void FrameCursorMove(const Vec2& pos);
bool FrameCursorIsDragFrame(const FrameObject* frame);
// Once per interface frame: the device cursor, then (after the frame tree) the software cursor.
void FrameCursorUpdateDevice();
void FrameCursorDraw();
void FrameCursorDeviceReset();
// The pixel size changed: the software cursor is made again at 32 screen pixels.
void IFrameCursorScreenChanged();
void IFrameCursorRegisterHandlers();
void IFrameCursorShutdown();

// ---- Tooltips (FrameTip.cpp) ------------------------------------------------------------------

// Makes the tooltip of the owner active (null: none).
void FrameTipActivate(FrameObject* owner);
bool FrameTipIsTipFrame(const FrameObject* frame);
// A frame's outer rect changed in the layout pass: when it is the shown tip frame and took another
// size (its texts arrived), or the owner of the active tooltip (laid out again, or moved), the tip
// frame is placed again.
void FrameTipOnApplied(const FrameObject* frame, bool resized);
void IFrameTipRelease(FrameObject* frame);

// ---- Non-client elements (FrameNonclient.cpp) -------------------------------------------------

void FrameNonclientEnter(FrameObject* frame);
void FrameNonclientLeave(FrameObject* frame);
void FrameNonclientButtonDown(FrameObject* frame, const FrameMouseEvent& event, uint32_t element);
void FrameNonclientMove(FrameObject* frame, const FrameMouseEvent& event, uint32_t element);
void FrameNonclientButtonUp(FrameObject* frame, const FrameMouseEvent& event, uint32_t element);
// The elements to draw clicked and highlighted (0 and 0 unless the frame has the nonclient focus).
void FrameNonclientGetElements(const FrameObject* frame, uint32_t* clickElement,
                               uint32_t* trackElement);
void FrameNonclientRedecodeTitles();
void IFrameNonclientDestroy(FrameObject* frame);
void IFrameNonclientShutdown();

// ---- Frame system -----------------------------------------------------------------------------

// The render device (none in tests without drawing).
HGrDevice IFrameGetDevice();
