// Frames: every window, control and piece of interface.
//
// A frame is a record owned by the frame system and reached only through its 32-bit id (0 = no
// frame, or the root where an operation says so). Its behaviour is a chain of frame procedures
// ("classes"): messages go to the top class, which passes what it does not handle down with
// FrameDefProc. Beside direct messages there are notifications from a child to its parent and
// broadcasts to the frames that subscribed to a message id. Frames form one tree under the root,
// are placed relative to their parent's client rect and laid out once per interface frame.
//
// Coordinates are frame units with y growing upward: a rect is {x0, y0, x1, y1}, x0 <= x1 and
// y0 <= y1, y0 the lower edge on screen. Names of fields and anchors say which field they hold,
// not which side of the screen (FRAME_PLACE_Y0 anchors the y0 edge). A frame's points are
// relative to the (x0, y0) corner of its client rect; the root's client rect is the screen,
// (0, 0, screen width, screen height). One screen pixel is FrameGetScale() units. A frame's
// coordinates lie within +-FRAME_COORD_LIMIT: sizes and positions come from data (forms,
// marked-up text, servers), so layout clamps a rect that is not finite, lies beyond the limit or
// is inverted, with a log line, rather than asserting.
//
// Threads: everything here runs on the thread of the interface's event context; nothing is
// locked. Handlers may create and destroy frames (the one being served included), subscribe and
// unsubscribe: every loop re-checks ids after each message it sends.
//
// Failure: misuse (id 0 where a frame is needed, a stale id, engine message ids through the
// public senders) is an assertion. Lookups that find nothing return 0.
//
// Each interface frame sets the device cursor before FRAME_MSG_PREPARE (frames may clear or draw
// while preparing, and the device cursor changes only outside a sub-frame), paints after it
// (FrameContent.h) and draws the render cache before the present.
//
// An event playback with a "Capture" folder in the current folder draws at 640 x 480 and writes
// every frame drawn there as a numbered bitmap.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Handles.h"
#include "Base/Rtl/MathTypes.h"
#include "Base/Rtl/Types.h"

// ---- Messages ---------------------------------------------------------------------------------

struct FrameMsgHdr
{
    uint32_t frameId;  // 0 for the class-level messages 4, 5 and 6
    uint32_t msgId;
    uintptr_t* param;  // this class's instance slot; null in messages 4, 5, 6
    uint32_t styles;
    uint32_t flags;    // this class's flags
    uint32_t reserved; // this class's index; FrameDefProc continues below it
};

// Arguments and results are pointer-sized.
using FrameProc = uintptr_t (*)(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);

constexpr uint32_t CLASS_FLAG_DISPATCHABLE = 0x80000000;

// Far beyond any screen, and small enough that sums of a few coordinates stay exact to 1/16 unit.
constexpr float FRAME_COORD_LIMIT = 1048576.0f;

enum FrameMsgId : uint32_t
{
    FRAME_MSG_ELEMENT = 1,
    FRAME_MSG_POPUP_ACTIVATE = 2,
    FRAME_MSG_CHAR = 3,
    FRAME_MSG_CLASS_CREATE = 4,
    FRAME_MSG_CLASS_INIT = 5,
    FRAME_MSG_CLASS_SHUTDOWN = 6,
    FRAME_MSG_CLOSE = 7,
    FRAME_MSG_PAINT = 8,
    FRAME_MSG_CREATE = 9,
    FRAME_MSG_CREATED = 10,
    FRAME_MSG_DESTROY = 11,
    FRAME_MSG_ENABLE = 12,
    FRAME_MSG_GAMEPAD_CONNECTED = 13,
    FRAME_MSG_GAMEPAD_DISCONNECTED = 14,
    FRAME_MSG_GAMEPAD_ACTION = 15,
    FRAME_MSG_GAMEPAD_AXIS = 16,
    FRAME_MSG_GAMEPAD_BUTTON_DOWN = 17,
    FRAME_MSG_GAMEPAD_BUTTON_UP = 18,
    FRAME_MSG_GAMEPAD_POINT = 19,
    FRAME_MSG_GAMEPAD_NAVIGATE = 20,
    FRAME_MSG_GET_INSETS = 21,
    FRAME_MSG_HIT_TEST_CLIENT = 22,
    FRAME_MSG_HIT_TEST = 23,
    FRAME_MSG_IME_CANDIDATE_CHANGE = 24,
    FRAME_MSG_IME_CANDIDATE_CLOSE = 25,
    FRAME_MSG_IME_CANDIDATE_OPEN = 26,
    FRAME_MSG_IME_MODE = 27,
    FRAME_MSG_IME_READING_CLOSE = 28,
    FRAME_MSG_IME_READING = 29,
    FRAME_MSG_IME_CURSOR = 30,
    FRAME_MSG_IME_COMPOSITION = 31,
    FRAME_MSG_KEY_DOWN = 32,
    FRAME_MSG_FOCUS = 33,
    FRAME_MSG_KEY_UP = 34,
    FRAME_MSG_OPACITY = 35,
    FRAME_MSG_MOUSE_DOWN = 36,
    FRAME_MSG_MOUSE_HOVER = 37,
    FRAME_MSG_DRAG_END = 38,
    FRAME_MSG_DRAG_MOVE = 39,
    FRAME_MSG_DROP = 40,
    FRAME_MSG_DRAG_TARGET = 41,
    FRAME_MSG_DRAG_OVER = 42,
    FRAME_MSG_NONCLIENT = 43,
    FRAME_MSG_MOUSE_MOVE = 44,
    FRAME_MSG_MOUSE_CAPTURED_MOVE = 45,
    FRAME_MSG_MOUSE_UP = 46,
    FRAME_MSG_MOUSE_WHEEL = 47,
    FRAME_MSG_MOUSE_HSCROLL = 48,
    FRAME_MSG_NOTIFY = 49,
    FRAME_MSG_NOTIFY_SELF = 50,
    FRAME_MSG_NONCLIENT_TOGGLE = 51,
    FRAME_MSG_MOVED = 52,
    FRAME_MSG_RENDER_3D = 53,
    FRAME_MSG_SHOW = 54,
    FRAME_MSG_LAYOUT = 55,
    FRAME_MSG_MEASURE = 56,
    FRAME_MSG_TEXT_STYLE = 57,
    FRAME_MSG_TEXT_DECODED = 58,
    FRAME_MSG_TIMER = 59,
    FRAME_MSG_TOUCH_CANCEL = 60,
    FRAME_MSG_TOUCH_DOWN = 61,
    FRAME_MSG_TOUCH_MOVE = 62,
    FRAME_MSG_TOUCH_UP = 63,
    FRAME_MSG_MOVE_BEGIN = 64,
    FRAME_MSG_MOVE_END = 65,
    FRAME_MSG_SIZE_BEGIN = 66,
    FRAME_MSG_SIZE_END = 67,
    FRAME_MSG_RENDER_TICK = 68,
    FRAME_MSG_UPDATE_TICK = 69,
    FRAME_MSG_GAMEPAD_ACTIVE = 70,
    FRAME_MSG_GAMEPAD_CURSOR = 71,
    FRAME_MSG_GAMEPAD_BINDINGS = 72,
    FRAME_MSG_GAMEPAD_MODIFIER = 73,
    FRAME_MSG_IME_STATE = 74,
    FRAME_MSG_KEY_REMAP = 75,
    FRAME_MSG_SCALE_OPTION = 76,
    FRAME_MSG_CURSOR_SHOW = 77,
    FRAME_MSG_MOUSE_FOCUS = 78,
    FRAME_MSG_NET_EVENT = 79,
    FRAME_MSG_IME_EVENT = 80,
    FRAME_MSG_PREPARE = 81,
    FRAME_MSG_RENDER_DONE = 82,
    FRAME_MSG_SCREEN_CHANGED = 83,
    FRAME_MSG_EX = 84, // controls and windows number their messages from here
};

// Notifications from a child to its parent.
enum FrameNotifyId : uint32_t
{
    FRAME_NOTIFY_CLOSE = 1,        // lparam -> veto word
    FRAME_NOTIFY_CREATED = 2,
    FRAME_NOTIFY_DESTROYING = 3,
    FRAME_NOTIFY_SIZE_REQUEST = 4,
    FRAME_NOTIFY_CLICK = 5,
    FRAME_NOTIFY_TAP = 6,
    FRAME_NOTIFY_EX = 7,
};

// wparam of FRAME_MSG_NOTIFY and FRAME_MSG_NOTIFY_SELF.
struct FrameNotifyMsg
{
    uint32_t childId;
    uint32_t childCode;
    uint32_t notifyId;
    uintptr_t wparam;
    uintptr_t lparam;
    uintptr_t handled;
};

// wparam of FRAME_MSG_CLASS_CREATE: the class may change the styles and names its base.
struct FrameClassCreateMsg
{
    uint32_t parentId;
    uint32_t* styles;
    uintptr_t createParam;
    FrameProc baseProc;         // out, starts null
    uint32_t baseFlags;         // out, starts 0
    uintptr_t baseCreateParam;  // out, starts equal to createParam
};

struct FrameMsgTimer
{
    uint32_t timerId;
    float elapsed;
};

struct FrameMsgLayout
{
    float clientWidth;
    float clientHeight;
    Rect outer; // relative to the client's (x0, y0) corner
};

struct FrameMsgMoved
{
    float x; // outer x0 - parent client x0
    float y; // outer y0 - parent client y0
    float width;
    float height;
    float parentWidth;
    float parentHeight;
};

struct FrameMsgMeasure
{
    float availableWidth;
    float availableHeight;
    Vec2 result; // wanted client size
};

struct FrameMsgHitTest
{
    Vec2 point; // relative to the tested rect's (x0, y0)
    Vec2 size;
    uint32_t result;
};

struct FrameMsgUpdateTick
{
    float step; // smoothed seconds
    float raw;
};

struct FrameMsgRenderTick
{
    float step;
    float raw;
    void* param; // the update event's extra record
};

struct FrameMsgNetEvent
{
    uint32_t code;
    uint32_t target;
    uint32_t bytes;
    const void* data;
};

// wparam of FRAME_MSG_ELEMENT: one element of the frame's content.
struct FrameElementMsg
{
    uint32_t element;
    uint32_t value;
    Rect rect;
    uint32_t layer; // the content layer
    uintptr_t data; // optional out pointer for the model
};

// wparam of the messages sent by FrameSendTextMsg.
struct FrameTextMsg
{
    const char16_t* text;
    uint32_t value;
    Rect rect;
    uint32_t values[3];
    uintptr_t data;
    uintptr_t extra;
};

struct FrameMsgPair
{
    uint32_t a;
    uint32_t b;
};

// ---- Styles and state -------------------------------------------------------------------------

constexpr uint32_t FRAME_STYLE_HIDDEN = 0x1;
constexpr uint32_t FRAME_STYLE_DISABLED = 0x2;
constexpr uint32_t FRAME_STYLE_EPHEMERAL = 0x8;
constexpr uint32_t FRAME_STYLE_MODAL = 0x10;
constexpr uint32_t FRAME_STYLE_POPUP = 0x20;
constexpr uint32_t FRAME_STYLE_VIEWPORT = 0x40;
constexpr uint32_t FRAME_STYLE_FILL_PARENT = 0x80;
constexpr uint32_t FRAME_STYLE_PARENT_LAYOUT = 0x100;
constexpr uint32_t FRAME_STYLE_PASS_LAYOUT = 0x200;
constexpr uint32_t FRAME_STYLE_OVERLAY = 0x400;

constexpr uint32_t FRAME_STATE_OFFSET = 0x1;
constexpr uint32_t FRAME_STATE_CLIPPED = 0x2;
constexpr uint32_t FRAME_STATE_CREATED = 0x4;
constexpr uint32_t FRAME_STATE_DESTROYING = 0x8;
constexpr uint32_t FRAME_STATE_DISABLED = 0x10;
constexpr uint32_t FRAME_STATE_FOCUS = 0x20;
constexpr uint32_t FRAME_STATE_MOUSE = 0x40;
constexpr uint32_t FRAME_STATE_DROP_TARGET = 0x80;
constexpr uint32_t FRAME_STATE_INITIAL = 0x100;
constexpr uint32_t FRAME_STATE_HIDDEN = 0x200;
constexpr uint32_t FRAME_STATE_OWN_OPACITY = 0x400;
constexpr uint32_t FRAME_STATE_PLACED = 0x800;
constexpr uint32_t FRAME_STATE_NO_RENDER_3D = 0x1000;
constexpr uint32_t FRAME_STATE_NEEDS_LAYOUT = 0x2000;
constexpr uint32_t FRAME_STATE_INTERFACE = 0x4000;
constexpr uint32_t FRAME_STATE_MOVING = 0x8000;
constexpr uint32_t FRAME_STATE_SIZING = 0x10000;
constexpr uint32_t FRAME_STATE_FADED = 0x20000;
constexpr uint32_t FRAME_STATE_NOT_VISIBLE = FRAME_STATE_CLIPPED | FRAME_STATE_HIDDEN | FRAME_STATE_FADED;

// ---- Records, ids and lifecycle ---------------------------------------------------------------

struct FrameObject;

unsigned FrameCreate(unsigned parentId, uint32_t styles, uint32_t childCode, FrameProc frameProc,
                     uintptr_t createParam, const char16_t* name);
unsigned FrameCreateObject(FrameObject* parent, uint32_t styles, uint32_t childCode,
                           FrameProc frameProc, uintptr_t createParam, const char16_t* name);
void FrameDestroy(unsigned frameId);
void FrameDestroyChildren(unsigned frameId);
// 0 when the frame or its parent vetoed; 1 when it was closed or is gone.
int FrameClose(unsigned frameId);
bool FrameIsValid(unsigned frameId);
bool FrameIsDestroying(unsigned frameId);
uint32_t FrameTestStyles(unsigned frameId, uint32_t mask);
uintptr_t FrameGetUserData(unsigned frameId);
void FrameSetUserData(unsigned frameId, uintptr_t value);
void FrameEnable(unsigned frameId, bool enable);
bool FrameIsEnabled(unsigned frameId);
bool FrameIsEnabledInTree(unsigned frameId);
void FrameShow(unsigned frameId, bool show);
bool FrameIsShown(unsigned frameId);
bool FrameIsVisible(unsigned frameId);
bool FrameHasFocus(unsigned frameId);
bool FrameIsUnderMouse(unsigned frameId);
void FrameSetStateFlag4000(unsigned frameId, bool flag);
void FrameShowInterface(bool show);
bool FrameIsInterfaceShown();
void FrameSetOwnOpacity(unsigned frameId, bool flag);
void FrameSetNoRender3d(unsigned frameId, bool flag);
uint32_t FrameGetState(unsigned frameId);

// ---- Procedures, classes and messages ---------------------------------------------------------

uintptr_t FrameDefProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
// msgId >= FRAME_MSG_EX.
uintptr_t FrameSendMsg(unsigned frameId, uint32_t msgId, uintptr_t wparam, uintptr_t lparam);
// msgId >= FRAME_MSG_EX; wparam -> FrameTextMsg.
uintptr_t FrameSendTextMsg(unsigned frameId, uint32_t msgId, const char16_t* text, uint32_t value,
                           const Rect& rect, uint32_t value0, uint32_t value1, uint32_t value2,
                           uintptr_t data, uintptr_t extra);
// FRAME_MSG_ELEMENT with wparam -> FrameElementMsg.
uintptr_t FrameSendElementMsg(unsigned frameId, uint32_t element, uint32_t value, const Rect& rect,
                              uint32_t layer, uintptr_t data);
// notifyId >= FRAME_NOTIFY_EX.
uintptr_t FrameNotifyParent(unsigned childId, uint32_t notifyId, uintptr_t wparam,
                            uintptr_t lparam);
void FrameRegisterMsg(unsigned frameId, uint32_t msgId);
void FrameUnregisterMsg(unsigned frameId, uint32_t msgId);
// msgId >= FRAME_MSG_EX; delivered to the subscribers in subscription order.
void FrameBroadcastMsg(uint32_t msgId, uintptr_t wparam, uintptr_t lparam);
unsigned FrameAddClass(unsigned frameId, FrameProc proc, uint32_t flags);
uintptr_t FrameSetClass(unsigned frameId, unsigned index, FrameProc proc, uint32_t flags);
void FrameRemoveClass(unsigned frameId, unsigned index);
void FrameSetClassFlags(unsigned frameId, FrameProc proc, uint32_t set, uint32_t clear);
bool FrameHasClass(unsigned frameId, FrameProc proc);

// ---- Tree -------------------------------------------------------------------------------------

enum FrameRelation : unsigned
{
    FRAME_REL_FIRST_BY_DEPTH = 0,
    FRAME_REL_FIRST_CHILD = 1,
    FRAME_REL_NEXT_BY_DEPTH = 2,
    FRAME_REL_LAST_CHILD = 3,
    FRAME_REL_PREV_BY_DEPTH = 4,
    FRAME_REL_NEXT_SIBLING = 5,
    FRAME_REL_PREV_SIBLING = 6,
    FRAME_REL_LAST_BY_DEPTH = 7,
};

unsigned FrameGetParent(unsigned frameId);
unsigned FrameGetChild(unsigned parentId, uint32_t childCode);
uint32_t FrameGetChildCode(unsigned frameId);
unsigned FrameGetRelative(unsigned frameId, unsigned relation, unsigned siblingId);
FrameObject* FrameFindChildByName(FrameObject* parent, uint32_t nameHash);
bool FrameIsAncestor(unsigned ancestorId, unsigned frameId);
// Mode 0: after the sibling (front without one); 1: before it (end without one).
void FrameReorder(unsigned frameId, unsigned mode, unsigned siblingId);
void FrameSetDepth(unsigned frameId, int32_t depth);
void FrameActivatePopup(unsigned frameId);
void FrameEnumPopups(TArray<unsigned>* array);
void FrameEnumOverlays(TArray<unsigned>* array);
FrameObject* FrameMoveBeside(FrameObject* marker, unsigned relation);
FrameObject* FrameGetRelativeByDepth(unsigned relation, FrameObject* sibling, bool* layerChanged);
unsigned FrameGetId(const FrameObject* frame);
FrameObject* FrameGetObject(unsigned frameId);

// ---- Render cache -----------------------------------------------------------------------------

// The render list is every drawable frame, back to front, each with its render order key: the
// root tree by depth, then the visible popups in popup order, then the visible overlays by depth
// value. It is built on demand after a change of the tree, of popups or overlays, of a frame's
// visibility or of the interface counter, and it is the z-order that input routing searches.
// Frame-system thread only.
void FrameCacheInvalidateList();
// Releases the cached models and empties the command list (content changed).
void FrameCacheInvalidateModels();
// The render list, rebuilt first when stale; valid until the next change of the tree.
FrameObject* const* FrameCacheGetList(unsigned* count);
// The frame's render order key, after rebuilding a stale list.
uint32_t FrameCacheGetOrder(const FrameObject* frame);
// Draws the interface through the graphics core once per drawn frame, after content painting.
void FrameCacheDraw(float elapsed);

// ---- Rectangles, placement and points ---------------------------------------------------------

// Placement anchors, by the field they hold.
constexpr uint32_t FRAME_PLACE_UNSET = 0x1; // the form's placement is used
constexpr uint32_t FRAME_PLACE_X0 = 0x2;
constexpr uint32_t FRAME_PLACE_Y0 = 0x4;
constexpr uint32_t FRAME_PLACE_X1 = 0x8;
constexpr uint32_t FRAME_PLACE_Y1 = 0x10;
constexpr uint32_t FRAME_PLACE_KEEP = 0x20; // kept through user sizing

struct FramePlacement
{
    uint32_t flags;
    float x1, y1, x2, y2;
};

struct FrameSize16
{
    uint16_t x, y;
};

void FrameSetRectAnchored(unsigned frameId, const Vec2& position, const Vec2& size, uint32_t flags);
void FrameSetRect(unsigned frameId, const Vec2& position, const Vec2& size);
void FrameMoveTo(unsigned frameId, const Vec2& position);
void FrameSetWidth(unsigned frameId, float width);
void FrameSetHeight(unsigned frameId, float height);
void FrameSetDims(unsigned frameId, const Vec2& size);
void FrameSetPlacement(unsigned frameId, const FramePlacement* placement);
void FrameGetPlacement(unsigned frameId, FramePlacement* placement);
void FrameSetDefaultSize(unsigned frameId, FrameSize16 size);
FrameSize16 FrameGetDefaultSize(unsigned frameId);
void FrameSetSizeHint(unsigned frameId, FrameSize16 size);
void FrameSetOffset(unsigned frameId, const Vec2& offset);

// The insets the frame reports (left, y0 side, right, y1 side).
Rect FrameQueryRect(unsigned frameId);
Rect FrameGetRect(unsigned frameId);         // visible rect, root coordinates
Rect FrameGetOuterRect(unsigned frameId);    // root coordinates
Rect FrameGetClientRect(unsigned frameId);   // root coordinates
void FrameGetMetrics(unsigned frameId, Vec2* position, Vec2* size, Vec2* parentSize,
                     uint32_t* flags);
Vec2 FrameGetScreenDims();
// {outer x0 - parent client x0, parent client y1 - outer y1}.
Vec2 FrameGetBottomLeftOffset(unsigned frameId);
Vec2 FrameMapPoint(unsigned srcId, const Vec2& point, unsigned dstId);
Vec2 FrameNormalizedToPixel(unsigned frameId, const Vec2& point);
Vec2 FramePixelToNormalized(unsigned frameId, const Vec2& point);
Vec2 FrameSnapPoint(const Vec2& point);
float FrameSnapToPixel(float length);
Rect FrameSnapRectUp(const Rect& rect);
Rect FrameSnapRectOutward(const Rect& rect);
Vec2 FrameToScreenFraction(const Vec2& point);
uint32_t FrameHitTest(unsigned frameId, const Vec2& point);
uint32_t FrameHitTestNear(unsigned frameId, const Vec2& point, float maxDistance2,
                          float* distance2);
// One step of sizing by border element 4-11 with the mouse at a screen fraction; the drag start
// is set with FrameSizeByBorderBegin.
void FrameSizeByBorderBegin(unsigned frameId, const Vec2& mouse);
void FrameSizeByBorder(unsigned frameId, unsigned element, const Vec2& mouse);
void FrameSizeByBorderEnd(unsigned frameId);

// Drawing transforms: they set the graphics core's projection (stack 0) and view (stack 1).
// The rect (frame units, root coordinates) fills clip space under an identity view; an empty
// rect leaves both identities.
void FrameSetOrtho(const Rect& rect);
// Ortho over the frame's visible rect snapped outward to pixels, and a view that takes the
// frame's own points (from its client's (x0, y0) corner, put on a whole pixel) to z 1.
void FrameSetDrawTransforms(unsigned frameId);
// The same over the frame's clip rect: its parent's visible rect snapped outward, or the screen
// for popups, overlays and the root.
void FrameSetDrawTransformsClipped(unsigned frameId);
// A perspective projection over the frame's visible rect (the view is left as it is); `flags` is
// the fitting type (EGrPerspectiveType): with a horizontal or vertical fit, fov is the diagonal
// field of a 4:3 screen converted to that fit.
void FrameSetPerspectiveTransform(unsigned frameId, float fov, float depth, uint32_t flags);

// ---- Layout -----------------------------------------------------------------------------------

void FrameRequestLayout(unsigned frameId);
void FrameRequestParentLayout(unsigned frameId);
// Available size 0 or less: unbounded. Returns the wanted outer size.
Vec2 FrameMeasure(unsigned frameId, const Vec2& available);
Vec2 FrameMeasureUnbounded(unsigned frameId);
void FrameAddLayoutAnchor(unsigned frameId, uint32_t targetCode, uint32_t flags,
                          uint32_t siblingCode);
// Every frame loses its placement and is queued.
void FrameRelayoutAll();
// Lays out every queued frame.
void FrameLayoutPass();
// While a layout pass runs, a number of its own (never 0), else 0. Nothing that changes how text
// measures happens inside a pass, so a frame measured again at the same size in the same pass may
// answer what it answered before, unless its own content changed meanwhile.
uint32_t FrameGetLayoutPass();

// Anchor flags.
constexpr uint32_t FRAME_ANCHOR_ROW_Y0 = 0x40;   // the row at the y0 edge
constexpr uint32_t FRAME_ANCHOR_COL_X0 = 0x100;  // the column at the x0 edge
constexpr uint32_t FRAME_ANCHOR_COL_X1 = 0x200;  // the column at the x1 edge
constexpr uint32_t FRAME_ANCHOR_ROW_Y1 = 0x400;  // the row at the y1 edge
constexpr uint32_t FRAME_ANCHOR_FIRST = 0x800;   // added to a frame's first anchor
constexpr uint32_t FRAME_ANCHOR_SIBLING_PREVIOUS = 0xFFFFFFFF;

// ---- Timers -----------------------------------------------------------------------------------

// One-shot: after `seconds` of render ticks the frame receives FRAME_MSG_TIMER.
void FrameSetTimer(unsigned frameId, uint32_t timerId, float seconds);
void FrameKillTimer(unsigned frameId, uint32_t timerId);

// ---- Margin placement -------------------------------------------------------------------------

struct FrameMarginsParams
{
    enum : uint32_t
    {
        INPUT_WIDTH_EXACT = 0x1,
        INPUT_WIDTH_MAX = 0x2,
        INPUT_WIDTH_MIN = 0x4,
        INPUT_HEIGHT_EXACT = 0x8,
        INPUT_HEIGHT_MAX = 0x10,
        INPUT_HEIGHT_MIN = 0x20,
        INPUT_ILLEGAL_BIT_FIRST = 0x40,
    };
    uint32_t inputMask;
    float width;
    float height;
    float resultX, resultY, resultWidth, resultHeight;
};

// Placement flags, by the margin field they work against.
constexpr uint32_t FRAME_MARGIN_Y0 = 0x1;
constexpr uint32_t FRAME_MARGIN_CENTER = 0x2;
constexpr uint32_t FRAME_MARGIN_X0 = 0x4;
constexpr uint32_t FRAME_MARGIN_X1 = 0x8;
constexpr uint32_t FRAME_MARGIN_Y1 = 0x10;
constexpr uint32_t FRAME_MARGIN_FILL_X = 0x20;
constexpr uint32_t FRAME_MARGIN_FILL_Y = 0x40;
constexpr uint32_t FRAME_MARGIN_CONSUME_X = 0x80;
constexpr uint32_t FRAME_MARGIN_CONSUME_Y = 0x100;
constexpr uint32_t EDGE_FLAGS = 0x1D;

void FramePlaceInMargins(unsigned frameId, uint32_t flags, Rect* margins,
                         FrameMarginsParams* params);
void FrameMeasureInMargins(unsigned frameId, uint32_t flags, Rect* margins, Vec2* occupiedDims,
                           FrameMarginsParams* params);
void FrameShrinkMargins(float amount, uint32_t marginsFlags, Rect* margins, Vec2* occupiedDims);
void FrameMarginsConsume(float amount, uint32_t marginsFlags, Rect* margins);

// ---- UI scale and screen metrics -------------------------------------------------------------

float FrameGetScale();
void FrameSetScreenMode(uint32_t useDpi, uint32_t fixedDpi);
void FrameSetUiScale(uint32_t size);
uint32_t FrameUpdateAutoScale();
bool FrameIsUiScaleAuto();
void FrameSetScaleOption(uint32_t value, uint32_t flags);
void FrameSetTextSizeOption(uint32_t value);
float FrameGetUiScaleFactor();
// A size in frame units as screen pixels.
void FrameUnitsToPixels(Vec2* out, const Vec2& size);
// Recomputes the metrics for a window of w x h pixels and a DPI pair (start-up, resizes, DPI
// changes).
void FrameSetScreenMetrics(uint32_t width, uint32_t height, uint32_t dpiX, uint32_t dpiY);

// ---- Forms ------------------------------------------------------------------------------------
// A form places the children of a window: a default size and, per named control, a position,
// size, anchors and minimum size relative to it, optionally scaled to fit ("contain"). Forms come
// from INI-style form files (a section per form: DefSize = w, h; ScaleMode = contain; and per
// control key = x, y, width, height, anchors, minWidth, minHeight) or from tables given by code,
// and live for the process; names are matched by their case-insensitive hash. Applying a form
// binds the children it names; the layout then takes their size and position from it wherever
// their own placement leaves them unset. Positions are of the control's (x0, y0) corner from the
// form's (x0, y0) corner; T anchors the y0 edge and B the y1 edge, as everywhere in frames. Bad
// files, repeated hashes and missing default sizes are logged and loading goes on.

// Anchor letters of a control.
constexpr uint32_t FRAME_FORM_ANCHOR_B = 0x01; // keeps its distance to the y1 edge
constexpr uint32_t FRAME_FORM_ANCHOR_L = 0x02; // to the x0 edge
constexpr uint32_t FRAME_FORM_ANCHOR_R = 0x04; // to the x1 edge
constexpr uint32_t FRAME_FORM_ANCHOR_T = 0x08; // to the y0 edge
constexpr uint32_t FRAME_FORM_ANCHOR_S = 0x10; // measured against the screen, not the parent
constexpr uint32_t FRAME_FORM_ANCHOR_H = 0x20; // centred horizontally
constexpr uint32_t FRAME_FORM_ANCHOR_V = 0x40; // centred vertically
constexpr uint32_t FRAME_FORM_CONTROL_BY_CODE = 0x80000000; // the control's key is a child code

enum FrameFormScaleMode : int32_t
{
    FRAME_FORM_SCALE_NONE = 0,
    FRAME_FORM_SCALE_CONTAIN = 1,
};

struct FrameDlgSpec
{
    uint32_t hash;
    uint16_t defSizeX;
    uint16_t defSizeY;
    uint32_t firstControl;
    uint32_t controlCount;
    int32_t scaleMode;
};

// A control given by code (only the low 16 bits of each value are kept).
struct FrameFormControl
{
    uint32_t childCode;
    int32_t x;
    int32_t y;
    uint32_t width;
    uint32_t height;
    uint32_t flags;
    uint32_t minWidth;
    uint32_t minHeight;
};

struct FrameFormSize
{
    uint32_t width;
    uint32_t height;
};

// Adds every form of a file whose name is new (asserts "filename").
void FrameLoadFormFile(const char16_t* filename);
// Binds the form's controls to the children of the frame (0: the root) and answers the form, or
// null when no form has the name (asserts "formName"). The record stays valid until another form
// is added.
const FrameDlgSpec* FrameApplyForm(unsigned frameId, const char16_t* formName);
// Registers a form from a table unless one of that name exists (the first registration wins), then
// applies it (asserts "formName", "formControlCount" and "formControls").
const FrameDlgSpec* FrameApplyFormWithControls(unsigned frameId, const char16_t* formName,
                                               FrameFormSize defSize, unsigned formControlCount,
                                               const FrameFormControl* formControls);
// Whether a form its parent applied places the frame (one of the form's controls).
bool FrameIsFormControl(unsigned frameId);
// Forgets every form (tests).
void FrameFormResetForTests();

// ---- System -----------------------------------------------------------------------------------

void FrameInitialize(HGrDevice device);
void FrameShutdown();
bool FrameGetButtonState(unsigned button);
bool FrameGetKeyState(unsigned key);

// Tests: the frame system without a render device (root, handlers and metrics only).
void FrameInitializeForTests(uint32_t width, uint32_t height);
// Tests without an event loop: a posted network event handed to the frames that listen for it, as
// the frame system hands on what the event context posts.
void FrameDeliverNetEventForTests(const FrameMsgNetEvent& event);
// Fuzz targets without an event loop: one interface frame's time of `seconds`, the update tick to
// the frames that subscribed to it and the frames' timers, as the frame system's tick and update
// pass them on (no layout, input or drawing).
void FrameAdvanceForTests(float seconds);
