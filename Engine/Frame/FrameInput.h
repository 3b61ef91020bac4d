// Input routing of the frame system: tooltips, mouse, capture, drag and drop, non-client
// elements, keyboard focus and keys, the gamepad cursor with its navigation, buttons, bindings
// and modifiers, touch, and cursors.
//
// Engine input events (mouse, keys, characters, input methods, gamepads, touch) reach the frame
// system's handlers, which route each to frames by the render list's z-order (FrameCacheGetList):
// the topmost frame that takes that kind of input and whose hit test names an element gets it,
// and nothing below a FRAME_STYLE_MODAL frame is found. Mouse buttons above the OS layer are
// numbered 0 left, 1 right, 2 middle; positions arrive as fractions of the window with 0 at the
// bottom and reach frames in their own units (FRAME_STYLE_VIEWPORT frames: -1..1 across).
// Touch and the gamepad cursor feed the same mouse entry points, so every frame sees one kind of
// pointer input. The mouse is evaluated again at the next interface frame whenever the z-order or
// a frame's visibility changes.
//
// Costs: a pointer move is one walk of the render list from the top (hit-test messages to the
// frames under the point); key presses rank the registrations of one key; a directional gamepad
// move visits the frames under its container once.
//
// Threads: the frame system's thread only; nothing is locked. Handlers may create and destroy
// frames while input is delivered: every loop re-checks ids after each message.
//
// Failure: misuse (id 0 where a frame is needed, out-of-range keys, buttons and cursors, a second
// drag frame) is an assertion. Input records of the wrong shape from the OS or a recording are
// logged and dropped.
#pragma once

#include "Engine/Frame/Frame.h"

// ---- Tooltips ---------------------------------------------------------------------------------
// At most one tooltip is shown: the tip frame of the frame under the pointer, a popup child of
// the root with child code FRAME_CHILD_TIP that takes no mouse input. The anchor flags name the
// point of the owner, the alignment flags the point of the tip put there (neither horizontal
// bit: the centre; the same vertically). By default the tip's lower-left corner sits on the
// owner's upper-right corner.

constexpr uint32_t FRAME_TIP_BOTTOM = 0x1; // y0
constexpr uint32_t FRAME_TIP_LEFT = 0x2;   // x0
constexpr uint32_t FRAME_TIP_RIGHT = 0x4;  // x1
constexpr uint32_t FRAME_TIP_TOP = 0x8;    // y1
constexpr uint32_t FRAME_CHILD_TIP = 0xFFFFFFFF;
constexpr uint32_t FRAME_CHILD_DRAG = 0xFFFFFFFE;
constexpr uint32_t FRAME_CHILD_GAMEPAD_CURSOR = 0xFFFFFFFD;

// createBytes > 0: the parameter is copied and the tip frame gets the copy.
void FrameSetTip(unsigned frameId, uint32_t styles, FrameProc frameProc, uintptr_t createParam,
                 uint32_t createBytes);
void FrameSetTipPosition(unsigned frameId, uint32_t anchorFlags, uint32_t alignFlags,
                         const Vec2* offset);
void FrameClearTip(unsigned frameId);
bool FrameHasTip(unsigned frameId);

// ---- Mouse, capture, drag and drop ------------------------------------------------------------

enum : uint32_t
{
    FRAME_MOUSE_BUTTON_LEFT = 0,
    FRAME_MOUSE_BUTTON_RIGHT = 1,
    FRAME_MOUSE_BUTTON_MIDDLE = 2,
    FRAME_MOUSE_BUTTONS = 3,
};

// Mouse flags: a frame takes part in the hit tests whose bits it has all (0x11 at creation).
constexpr uint32_t FRAME_MOUSE_LEFT = 0x01;
constexpr uint32_t FRAME_MOUSE_RIGHT = 0x02;
constexpr uint32_t FRAME_MOUSE_MIDDLE = 0x04;
constexpr uint32_t FRAME_MOUSE_DROP = 0x08;
constexpr uint32_t FRAME_MOUSE_MOVE = 0x10;
constexpr uint32_t FRAME_MOUSE_WHEEL = 0x20;
constexpr uint32_t FRAME_MOUSE_HSCROLL = 0x40; // only the gamepad scrolls sideways
constexpr uint32_t FRAME_MOUSE_ALL = 0x7F;

// Flags of the mouse messages.
constexpr uint32_t FRAME_MOUSE_FLAG_DOUBLE = 0x1;
constexpr uint32_t FRAME_MOUSE_FLAG_GAMEPAD = 0x2;
constexpr uint32_t FRAME_MOUSE_FLAG_TOUCH = 0x4;

// wparam of the mouse messages and of FRAME_NOTIFY_CLICK. value: MOUSE_DOWN 1; MOUSE_MOVE 1 for
// the frame under the mouse; MOUSE_UP 1 when released over the frame that took the press (a
// click); WHEEL and HSCROLL 1; CAPTURED_MOVE 0, with the motion in x and y.
struct FrameMouseMsg
{
    uint32_t button; // the button, or the wheel or scroll amount's float bits
    uint32_t flags;  // FRAME_MOUSE_FLAG_*
    float x, y;      // the frame's own units
    uint32_t value;
    uint32_t buttonState; // the receiving frame's held buttons after the event
    uint32_t modifiers;   // EVENT_MOD_*
};
static_assert(sizeof(FrameMouseMsg) == 28);

float FrameMouseMsgAmount(const FrameMouseMsg& msg);

// wparam of DRAG_END, DRAG_MOVE (to the source: the acceptance value) and DROP, DRAG_OVER (to the
// target: the address of the int32_t acceptance word, which it writes).
struct FrameDragMsg
{
    float x, y;
    uint32_t kind;
    uintptr_t data;
    uintptr_t acceptance;
    uint32_t modifiers;
    uint32_t doubleClick;
};

void FrameSetMouseFlags(unsigned frameId, uint32_t set, uint32_t clear);
unsigned FrameGetMouseFocus();
// flags bit 0: drop when the drag button goes down (click to pick up, click to drop); clear: drop
// when it comes up. dataSize > 0: the data is copied for the drag's life.
constexpr uint32_t FRAME_DRAG_DROP_ON_PRESS = 0x1;
void FrameDragStart(unsigned sourceFrameId, uint32_t button, uint32_t flags, uint32_t kind,
                    const void* data, uint32_t dataSize);
void FrameDragCancel();
// Holds the cursor while the button stays pressed: motion then arrives as
// FRAME_MSG_MOUSE_CAPTURED_MOVE. 1 without effect in gamepad mode.
int FrameBeginMouseCapture(uint32_t button);

// ---- Point searches ---------------------------------------------------------------------------
// From the topmost frame of the render list down, stopping below the first FRAME_STYLE_MODAL
// frame; points in root units.

// The first frame with every bit of the mask whose hit test names an element (*result).
unsigned FrameFindAtPoint(const Vec2& point, uint32_t mouseMask, uint32_t* result);
// A frame by its mouse flags (element left 0) or its touch flags (element of its hit test).
unsigned FrameFindInputTarget(const Vec2& point, uint32_t touchMask, uint32_t mouseMask,
                              uint32_t* element);
struct FrameFindNearestParams
{
    Vec2 point;
    float maxDistance;
    uint32_t mouseMask;
    uint32_t result; // out
};
// The nearest frame within the distance; a frame drawn lower whose client rect lies inside the
// best one's never takes its place.
unsigned FrameFindNearest(FrameFindNearestParams* params);

// ---- Non-client elements ----------------------------------------------------------------------
// Hit-test results other than 0 (nothing) and 1 (client area) name non-client elements; pressing
// and dragging them closes, sizes, moves and toggles the frame.

enum : uint32_t
{
    FRAME_ELEMENT_CLIENT = 1,
    FRAME_ELEMENT_CLOSE = 2,
    FRAME_ELEMENT_CORNER_FIRST = 4, // 4-7 corners, 8 and 10 height edges, 9 and 11 width edges
    FRAME_ELEMENT_BORDER_LAST = 11,
    FRAME_ELEMENT_MOVE = 12,
    FRAME_ELEMENT_TOGGLE = 13,
};

// wparam of FRAME_MSG_NONCLIENT: bit (1 << element) for the old and new value of each element
// that changed.
struct FrameNonclientMsg
{
    uint32_t flags;
    uint32_t changed;
    uint32_t clickElement;
    uint32_t trackElement;
};

// wparam of FRAME_MSG_NONCLIENT_TOGGLE.
struct FrameToggleMsg
{
    uint32_t frameId;
    uint32_t value;
};

// Coded texts, decoded in the background; the getters give the decoded text, "" until it came.
void FrameSetTitle(unsigned frameId, const uint16_t* encodedTitle);
void FrameSetHotkeyText(unsigned frameId, const uint16_t* encodedHotkey);
const char16_t* FrameGetTitle(unsigned frameId);
const char16_t* FrameGetHotkeyText(unsigned frameId);

// ---- Keyboard focus and keys ------------------------------------------------------------------
// Engine key codes 0..KEYS-1 are the physical keys (0 Alt, 1 Ctrl, 2 Shift, 9 Escape, 32-43
// F1-F12, 110 and 111 mouse buttons 3 and 4). Codes from 117 up to FRAME_KEY_CODES are key actions
// (128-297) and the gamepad's keys (300 up): a physical key reaches them through its remap entry,
// a gamepad button through its bindings, and frames register them like physical keys. A key press
// goes to the focus frame unless a registration for the key beats it. Modal frames keep keys
// inside them and give the focus back when they go.
constexpr unsigned FRAME_KEY_CODES = 512;

constexpr uint32_t FRAME_KEY_PRIORITY = 0x01;
constexpr uint32_t FRAME_KEY_ALT = 0x02;
constexpr uint32_t FRAME_KEY_ANY_MODIFIERS = 0x04;
constexpr uint32_t FRAME_KEY_CTRL = 0x08;
constexpr uint32_t FRAME_KEY_REPEAT = 0x10;
constexpr uint32_t FRAME_KEY_SHIFT = 0x20;
constexpr uint32_t FRAME_KEY_REGISTERED = 0x40; // added by FrameRegisterKey

// wparam of FRAME_MSG_KEY_DOWN, FRAME_MSG_KEY_UP (repeat 1 on a release, {key, 0, 0} when the
// frame is released by destruction or disabling) and FRAME_MSG_CHAR (key = the character).
struct FrameKeyMsg
{
    uint32_t key;
    uint32_t repeat;
    uint32_t modifiers;
};

// wparam of FRAME_MSG_IME_CANDIDATE_CHANGE and _OPEN: the OS block, then its text.
struct FrameImeCandidateMsg
{
    uint32_t block[8];
    const void* text;
};
// wparam of FRAME_MSG_IME_READING.
struct FrameImeReadingMsg
{
    uint32_t header[4];
    const void* data;
};
// wparam of FRAME_MSG_IME_COMPOSITION.
struct FrameImeCompositionMsg
{
    uint32_t block[5];
    const char16_t* text;
    uint32_t textChars;
    uint32_t extra;        // the block's sixth word
    const void* extraData; // after the text when extra is non-zero, else null
};

// 1 when the frame (0: none) became the focus.
int FrameSetFocus(unsigned frameId);
unsigned FrameGetFocus();
void FrameRegisterKey(unsigned frameId, uint32_t key, uint32_t flags);
// Every registration of the frame for the key whose flags (without FRAME_KEY_REGISTERED) equal.
void FrameUnregisterKey(unsigned frameId, uint32_t key, uint32_t flags);
void FrameUnregisterAllKeys(unsigned frameId);
// The frame gets typed characters before the focus frame (one hook per frame).
void FrameRegisterKeyHook(unsigned frameId, uint32_t flags);
void FrameUnregisterKeyHook(unsigned frameId);
// Entry i is the key whose meaning physical key i takes; count must be KEYS.
void FrameGetKeyRemapTable(unsigned count, uint32_t* table);
void FrameSetKeyRemapTable(unsigned count, const uint32_t* table);
// From *enumIndex on, the next physical key remapped to `key`: 1 with *osKey set.
int FrameEnumRemappedKeys(uint32_t key, unsigned* enumIndex, uint32_t* osKey);
bool FrameIsKeyDown(uint32_t key);
// Whether any physical key remapped to `key` (a bindable action) is held.
bool FrameIsRemappedKeyDown(uint32_t key);

// ---- Gamepad cursor, navigation, buttons and bindings -----------------------------------------
// Off until FrameGamepadEnable; then the left stick moves an on-screen cursor that feeds the
// mouse, flicks and the directional pad jump it to the next control, "A" clicks, buttons act as
// keys through bindings (a tap and a hold key each) selected by two modifier buttons.

constexpr unsigned GAMEPAD_BUTTON_COUNT = 21;
constexpr unsigned GAMEPAD_AXIS_COUNT = 6;
constexpr unsigned FRAME_GAMEPAD_MODIFIER_NONE = 0;
constexpr unsigned OS_GAMEPAD_MODIFIER_COUNT = 3;

// Gamepad flags of a frame.
constexpr uint32_t FRAME_GAMEPAD_ACTIONS = 0x01;
constexpr uint32_t FRAME_GAMEPAD_AXIS_LISTENER = 0x02;
constexpr uint32_t FRAME_GAMEPAD_BUTTON_LISTENER = 0x04;
constexpr uint32_t FRAME_GAMEPAD_FOCUSABLE = 0x08;
constexpr uint32_t FRAME_GAMEPAD_NAV_TARGET = 0x10;
constexpr uint32_t FRAME_GAMEPAD_SNAP = 0x20;
constexpr uint32_t FRAME_GAMEPAD_NAV_CONTAINER = 0x40;
constexpr uint32_t FRAME_GAMEPAD_NAV_SELF = 0x80;

// Gamepad actions of FRAME_MSG_GAMEPAD_ACTION.
enum : uint32_t
{
    FRAME_GAMEPAD_ACTION_NONE = 0,
    FRAME_GAMEPAD_ACTION_CLICK = 1,
    FRAME_GAMEPAD_ACTION_BACK = 2,
    FRAME_GAMEPAD_ACTION_LEFT = 3,
    FRAME_GAMEPAD_ACTION_RIGHT = 4,
    FRAME_GAMEPAD_ACTION_UP = 5,
    FRAME_GAMEPAD_ACTION_DOWN = 6,
};

// One button's keys: pressed while held, tapped on a short press, pressed after a long hold.
struct FrameGamepadBinding
{
    uint32_t key;
    uint32_t tapKey;
    uint32_t holdKey;
};

struct FrameGamepadOverride
{
    uint32_t button;
    uint32_t key;
};

// In/out of FrameGamepadFindBinding: the search continues from (modifier, button, slot).
struct FrameGamepadBindingDesc
{
    uint32_t key;
    uint32_t button;
    uint32_t modifier;
    uint32_t slot;
};

// wparam of FRAME_MSG_GAMEPAD_POINT is the cursor point in the frame's units; lparam this answer
// (x and y preset to FRAME_GAMEPAD_NO_POINT).
constexpr float FRAME_GAMEPAD_NO_POINT = 100000.0f;
struct FrameGamepadPointMsg
{
    uint32_t redirectId;
    float x, y;
    uint32_t handled;
};
// wparam of FRAME_MSG_GAMEPAD_NAVIGATE; lparam -> handled word.
struct FrameGamepadNavigateMsg
{
    Vec2 point;
    Vec2 direction;
};
// wparam of FRAME_MSG_GAMEPAD_ACTION, _BUTTON_DOWN and _BUTTON_UP (action 0 for buttons); lparam
// -> handled word.
struct FrameGamepadButtonMsg
{
    uint32_t pad;
    uint32_t button; // the action for FRAME_MSG_GAMEPAD_ACTION
    uint32_t value;
};
// wparam of FRAME_MSG_GAMEPAD_AXIS; lparam -> handled word.
struct FrameGamepadAxisMsg
{
    uint32_t pad;
    uint32_t binding;
    float x, y;
};

void FrameGamepadEnable();
void FrameGamepadRegister(unsigned frameId);
void FrameGamepadUnregister(unsigned frameId);
void FrameGamepadSetFlags(unsigned frameId, uint32_t set, uint32_t clear);
void FrameGamepadSetNavMargin(unsigned frameId, float margin);
// Null art removes the overlay. Sizes in frame units; the hot spot from the art's top-left.
void FrameGamepadSetCursorArt(const char16_t* artFile, const Vec2& artDims, const Vec2& hotSpot,
                              float overlaySize);
void FrameGamepadSetCursorPos(const Vec2& point);
void FrameGamepadSetDeadZones(const Vec2& deadZones);
void FrameGamepadSetStickParams(float speed, float acceleration);
void FrameGamepadSetFlickParams(float threshold, float seconds, float snapArea);
void FrameGamepadToggleCursor();
bool FrameGamepadIsActive();
int FrameGamepadGetActivePad();
void FrameGamepadSetActive(bool active, int pad);
// Re-reads the frame's binding overrides when it is the gamepad focus.
void FrameGamepadRefreshNode(unsigned frameId);
void FrameGamepadSetBindings(unsigned modifierIndex, unsigned buttonsCount,
                             const FrameGamepadBinding* buttons, unsigned axisCount,
                             const uint32_t* axes);
void FrameGamepadSetModifierKeys(unsigned modifierKeyCount, const uint32_t* keys);
uint32_t FrameGamepadGetModifierKey(unsigned modifierIndex);
bool FrameGamepadIsModifierDown(unsigned modifierIndex);
// Toggle mode: a modifier button turns its modifier on and off; 0 also drops every modifier.
void FrameGamepadSetMode(uint32_t toggle);
int FrameGamepadFindBinding(uint32_t key, FrameGamepadBindingDesc* bindingDesc);
// The caller keeps the array while the frame lives (or until it sets others).
void FrameGamepadSetBindingOverrides(unsigned frameId, unsigned count,
                                     const FrameGamepadOverride* overrides);
void FrameGamepadAddListener(unsigned frameId);
// The image control that shows the cursor art: its frame procedure and the routine that gives a
// frame of it a whole texture at a size. The controls register theirs at start-up (the frame
// system cannot link them); null restores the stand-ins, a procedure that passes everything on
// and a routine that does nothing, with which the cursor frames show nothing.
using FrameImageTextureFunc = void (*)(unsigned frameId, HGrTexture texture, const Vec2& size);
void FrameGamepadSetImageControl(FrameProc proc, FrameImageTextureFunc setTexture);

// ---- Touch ------------------------------------------------------------------------------------

constexpr uint32_t FRAME_TOUCH_TAKES = 0x01;
constexpr uint32_t FRAME_TOUCH_MULTI = 0x02; // takes a further touch while one is held

// wparam of the touch messages and FRAME_NOTIFY_TAP; lparam of TOUCH_DOWN and TAP -> handled.
struct FrameTouchMsg
{
    uint32_t index;
    uint32_t reserved;
    float x, y;
    uint32_t value;
    uint32_t touchState; // the frame's held touches after the event
};
static_assert(sizeof(FrameTouchMsg) == 24);

void FrameSetTouchFlags(unsigned frameId, uint32_t set, uint32_t clear);

// ---- Cursors ----------------------------------------------------------------------------------
// The cursor shown is the art of the frame under the mouse, else a system cursor (0 the arrow).
// The render device draws it when it can, else a software cursor is drawn over the interface.
// Cursor art is 32 x 32 pixels with a hot spot counted from its top-left pixel.

enum : uint32_t
{
    FRAME_CURSOR_ARROW = 0,
    FRAME_CURSOR_SIZE_WE = 2,
    FRAME_CURSOR_SIZE_NS = 3,
    FRAME_CURSOR_SIZE_NESW = 4,
    FRAME_CURSOR_SIZE_NWSE = 5,
    FRAME_CURSORS = 6,
};

struct FrameCursorHotSpot
{
    int32_t x, y;
};

void FrameSetCursor(unsigned frameId, uint32_t cursor);
void FrameSetCursorTexture(unsigned frameId, HGrTexture texture);
void FrameSetCursorFile(unsigned frameId, const char16_t* filename);
// Shown at once, whether or not the mouse is over the frame.
void FrameSetCursorArt(unsigned frameId, const char16_t* filename, FrameCursorHotSpot hotSpot);
void FrameClearCursor(unsigned frameId);
// What a frame's own cursor was last made from, for tests: the art file of FrameSetCursorArt
// (empty when made by FrameSetCursor) and the picture laid over it since (FrameSetCursorFile's
// file, or the object of FrameSetCursorTexture's texture, compared by identity only). False when
// the frame has no cursor of its own.
constexpr unsigned FRAME_CURSOR_FILE_CHARS = 16;
struct FrameOwnCursor
{
    char16_t art[FRAME_CURSOR_FILE_CHARS];
    char16_t pictureFile[FRAME_CURSOR_FILE_CHARS];
    const void* pictureObject;
    FrameCursorHotSpot hotSpot;
};
bool FrameGetOwnCursor(unsigned frameId, FrameOwnCursor* out);
void FrameSetSystemCursorFile(uint32_t cursor, const char16_t* filename,
                              FrameCursorHotSpot hotSpot);
// A counter: shown while it is 0 or more. Changes of the shown state broadcast
// FRAME_MSG_CURSOR_SHOW.
void FrameShowCursor(bool show);
bool FrameIsCursorShown();
// The frame that follows the mouse while something is dragged (one at a time); offset from the
// mouse to its lower-left corner.
unsigned FrameCreateDragFrame(uint32_t styles, FrameProc frameProc, uintptr_t createParam,
                              const Vec2& size, const Vec2& offset);
void FrameDestroyDragFrame();
