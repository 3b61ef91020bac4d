// The gamepad cursor: the on-screen overlay the left stick moves, the switch between mouse and
// gamepad, flick detection, directional navigation to the next control and the gamepad focus
// frame. The overlay feeds the mouse in gamepad mode, so frames see ordinary mouse messages.
#include "Engine/Frame/FrameGamepadLocal.h"

#include "Engine/Gr/GrTexture.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Time.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <new>

namespace
{

// Directions are 0 left, 1 right, 2 up and 3 down, with y growing upwards. Values below 2 are
// horizontal, which the navigation code relies on.
constexpr uint32_t FLICK_DIR_COUNT = 4;
constexpr uint32_t OVERLAY_ART_TEXTURE_FLAGS = 48;
// How far from the cursor FrameGamepadTick looks for a frame to take the gamepad focus.
constexpr float FOCUS_RADIUS = 20;
constexpr float SCROLL_FACTOR = 1.2f;
// Share of the source's length by which a candidate may overlap it and still count as lying beyond
// it. For a source 100 long, an overlap of 8 passes and one of 9 does not.
constexpr float NAV_OVERLAP_TOLERANCE = 0.085f;

// MOVING starts when the stick leaves rest, and HIGH when it passes the flick threshold. HIGH
// lasts until the stick is back at rest, even if it drops below the threshold.
enum : uint32_t
{
    FLICK_IDLE = 1,
    FLICK_MOVING = 2,
    FLICK_HIGH = 3,
};

bool IPlaced(const FrameObject* frame)
{
    return (frame->state & FRAME_STATE_PLACED) != 0;
}

bool IPointer(const FrameObject* frame)
{
    return (frame->mouse.flags & (FRAME_MOUSE_LEFT | FRAME_MOUSE_MOVE)) != 0;
}

bool INavTarget(const FrameObject* frame)
{
    return IPointer(frame) && (frame->gamepad.flags & FRAME_GAMEPAD_NAV_TARGET);
}

// Edges may touch, so two equal rectangles enclose each other.
bool IEncloses(const Rect& outer, const Rect& inner)
{
    return outer.x0 <= inner.x0 && outer.x1 >= inner.x1 && outer.y0 <= inner.y0 &&
           outer.y1 >= inner.y1;
}

// During a drag the dragged frame counts as hovered, whatever the mouse focus is. The result can
// be null.
FrameObject* IHovered()
{
    return FrameMouseIsDragging() ? FrameMouseGetDragTarget() : IFrameMouseFocus();
}

// Runs from the end so that a deletion does not disturb the indices still to come. The order is
// kept because the top of pendingFocus must remain the newest frame.
void IRemove(TArray<FrameObject*>* array, const FrameObject* frame)
{
    for (unsigned i = array->Count(); i--;)
        if ((*array)[i] == frame)
            array->DeleteOrdered(i);
}

// Without an overlay this is an empty rectangle at the cursor, so navigation still has a point to
// start from.
Rect IOverlayRect()
{
    const IFrameGamepadState& s = IFrameGamepad();
    if (FrameObject* overlay = IFrameLookup(s.overlay))
        return overlay->rect.outer;
    return {s.cursorPoint.x, s.cursorPoint.y, s.cursorPoint.x, s.cursorPoint.y};
}

void IMoveOverlay()
{
    IFrameGamepadState& s = IFrameGamepad();
    if (IFrameValidate(s.overlay))
        FrameSetRect(s.overlay,
                     {s.cursorPoint.x + s.overlayOffset.x, s.cursorPoint.y + s.overlayOffset.y},
                     s.overlayDims);
}

uintptr_t IOverlayProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    // Keeps the child in the upper right corner of the overlay: a 64 by 64 client with a size of
    // 24 puts it at 40, 40. The message still goes on to FrameDefProc.
    if (hdr.msgId == FRAME_MSG_LAYOUT)
    {
        const IFrameGamepadState& s = IFrameGamepad();
        const FrameMsgLayout* layout = (const FrameMsgLayout*)wparam;
        if (IFrameValidate(s.overlayChild))
            FrameSetRect(
                s.overlayChild,
                {layout->clientWidth - s.overlaySize, layout->clientHeight - s.overlaySize},
                {s.overlaySize, s.overlaySize});
    }
    return FrameDefProc(hdr, wparam, lparam);
}

// The child shows only while there is a cursor texture, so call this after changing cursorTexture
// or creating the child.
void IShowChildTexture()
{
    IFrameGamepadState& s = IFrameGamepad();
    if (!IFrameValidate(s.overlayChild))
        return;
    if (s.cursorTexture)
        IFrameImageSetTexture(s.overlayChild, s.cursorTexture, {s.overlaySize, s.overlaySize});
    FrameShow(s.overlayChild, (bool)s.cursorTexture);
}

void IDestroyOverlay()
{
    IFrameGamepadState& s = IFrameGamepad();
    const unsigned overlay = s.overlay;
    // The ids are cleared before the destroy, so that hooks it sets off no longer find an overlay
    // here.
    s.overlay = 0;
    s.overlayChild = 0;
    if (IFrameValidate(overlay))
        FrameDestroy(overlay);
}

// The newest frame waiting for the initial focus takes it (or its focusable descendant nearest
// the top-left corner of the screen), and the cursor goes onto it.
void IGivePendingFocus()
{
    IFrameGamepadState& s = IFrameGamepad();
    if (!s.pendingFocus.Count())
        return;
    FrameObject* frame = *s.pendingFocus.Top();
    // Emptied before the focus moves. Older frames that were waiting lose their turn.
    s.pendingFocus.SetCount(0);
    if (!(frame->gamepad.flags & FRAME_GAMEPAD_FOCUSABLE))
    {
        const Vec2 screen = IFrameScreenSize();
        FrameObject* best = nullptr;
        float bestDistance = FLT_MAX;
        TArray<FrameObject*> stack;
        stack.Add(frame);
        while (stack.Count())
        {
            FrameObject* f = stack.Pop();
            TList<FrameObject>& children = f->relation.childList;
            for (FrameObject* c = children.Head(); c; c = children.Next(c))
                stack.Add(c);
            // The starting frame has already failed the focusable test, so only its descendants
            // compete.
            if (f == frame || !(f->gamepad.flags & FRAME_GAMEPAD_FOCUSABLE))
                continue;
            // The top edge is y1, as y grows upwards. On a screen 1000 high, a frame with x0 30
            // and y1 960 is 30 and 40 away, which scores 2500. Squares are enough to compare.
            const float dx = f->rect.outer.x0, dy = screen.y - f->rect.outer.y1;
            if (dx * dx + dy * dy < bestDistance)
            {
                bestDistance = dx * dx + dy * dy;
                best = f;
            }
        }
        frame = best;
    }
    if (!frame)
        return;
    FrameGamepadSetFocusFrame(frame);
    // Forced, so the cursor moves even if the frame does not ask for snapping.
    FrameGamepadSnapTo(frame, true);
}

// Flick detection on the left stick; true when a flick happened.
bool IDetectFlick(float dt, const Vec2& stick)
{
    IFrameGamepadState& s = IFrameGamepad();
    const float m = std::sqrt(stick.x * stick.x + stick.y * stick.y);
    // Smooths out jitter: a tick of 10 ms closes 55% of the distance to the new value. The cap at
    // 1 stops a long tick from overshooting.
    s.flickMagnitude += (m - s.flickMagnitude) * std::min(dt * 55, 1.0f);
    const bool high = s.flickMagnitude >= s.flickThreshold;
    const bool moving = s.flickMagnitude >= 0.01f;
    FrameObject* hovered = IHovered();
    switch (s.flickState)
    {
        case FLICK_IDLE:
            if (moving)
            {
                // A new stroke starts its clock and remembers the frame under the cursor, to
                // compare with on release.
                s.flickHeld = 0;
                s.flickStart = hovered;
                s.flickState = FLICK_MOVING;
            }
            return false;
        case FLICK_MOVING:
        case FLICK_HIGH:
            if (moving)
            {
                s.flickHeld += dt;
                if (high)
                {
                    // Saved while the stick is still far out, because on release it is near zero
                    // and its direction is lost.
                    s.flickVector = stick;
                    s.flickState = FLICK_HIGH;
                }
                return false;
            }
            {
                const bool wasHigh = s.flickState == FLICK_HIGH;
                s.flickState = FLICK_IDLE;
                // The stroke carried the cursor onto another frame. FrameGamepadTick takes this as
                // a request to try snapping to it.
                if (hovered && hovered != s.flickStart)
                    s.flickChanged = true;
                // A flick must have passed the threshold, been short enough, and ended over the
                // frame it began on. A stroke that began over no frame skips that last test.
                const bool flick = wasHigh && s.flickHeld <= s.flickSeconds &&
                                   (!s.flickStart || s.flickStart == hovered);
                s.flickStart = nullptr;
                return flick;
            }
        default:
            return false;
    }
}

float IDeadZone(float v, float dz)
{
    // What is left of the range is stretched back to full, so there is no jump at the edge. With a
    // zone of 0.2, an input of 0.2 gives 0, 0.6 gives 0.5 and 1 gives 1.
    if (std::fabs(v) <= dz)
        return 0;
    return (v < 0 ? -1.0f : 1.0f) * (std::fabs(v) - dz) / (1 - dz);
}

// ---- Navigation -------------------------------------------------------------------------------

struct INavSource
{
    Rect rect;
    float span0, span1; // across the direction of travel
    float reference;    // along it
};

// Gaps are measured from rect, while the span and length come from spanRect. They differ when the
// cursor is over a frame that is not a target itself: gaps then start at the overlay but the
// search is as wide as the frame.
INavSource INavSourceOf(const Rect& rect, const Rect& spanRect, uint32_t dir)
{
    const bool horizontal = dir < 2;
    INavSource src;
    src.rect = rect;
    src.span0 = horizontal ? spanRect.y0 : spanRect.x0;
    src.span1 = horizontal ? spanRect.y1 : spanRect.x1;
    src.reference = horizontal ? spanRect.x1 - spanRect.x0 : spanRect.y1 - spanRect.y0;
    return src;
}

struct INavBest
{
    // While null, no candidate has been accepted, and gap and overlap mean nothing.
    FrameObject* frame = nullptr;
    float gap = 0;
    float overlap = 0;
};

void IScore(FrameObject* candidate, uint32_t dir, const INavSource& source,
            const INavSource& overlay, INavBest* best)
{
    const Rect& c = candidate->rect.outer;
    // A candidate around the source lies in no direction from it, so it is passed over unless it
    // handles navigation inside itself.
    if (IEncloses(c, source.rect) && !(candidate->gamepad.flags & FRAME_GAMEPAD_NAV_SELF))
        return;
    // A candidate inside the source would give a negative gap from the source's edges, so it is
    // measured from the cursor overlay.
    const INavSource& src = IEncloses(source.rect, c) ? overlay : source;
    const Rect& r = src.rect;
    const float margin = candidate->gamepad.navMargin;
    float gap;
    switch (dir)
    {
        case 0:
            gap = r.x0 - c.x1;
            break;
        case 1:
            gap = c.x0 - r.x1;
            break;
        case 2:
            gap = c.y0 - r.y1;
            break;
        default:
            gap = r.y0 - c.y1;
            break;
    }
    // The margin makes the candidate larger, both here and in the overlap below.
    gap -= margin;
    if (gap < 0)
    {
        // A slight overlap counts as touching. A larger one, or a source without length, rules the
        // candidate out.
        if (src.reference <= 0 || -gap / src.reference > NAV_OVERLAP_TOLERANCE)
            return;
        gap = 0;
    }
    const float c0 = dir < 2 ? c.y0 : c.x0;
    const float c1 = dir < 2 ? c.y1 : c.x1;
    // The shared stretch across the direction of travel, at most the source's own span. A source
    // from 0 to 40 and a candidate from 30 to 80 share 10 without a margin.
    const float overlap =
        std::min(src.span1 - src.span0, margin + std::min(c1 - src.span0, src.span1 - c0));
    if (overlap <= 0)
        return;
    // Ten more units of overlap make up for one more of gap. Against a best of gap 20 and overlap
    // 10, gap 22 with overlap 40 wins, since 22 < 20 + 3. On a tie the earlier one stays.
    if (!best->frame || gap < best->gap + (overlap - best->overlap) / 10)
        *best = {candidate, gap, overlap};
}

// Shown frames under the container, children before their parent; true when the subtree held a
// candidate.
bool IVisit(FrameObject* frame, FrameObject* container, FrameObject* current, uint32_t dir,
            const INavSource& source, const INavSource& overlay, INavBest* best)
{
    // Hides the whole subtree from the search, not just this frame.
    if (frame->state & FRAME_STATE_NOT_VISIBLE)
        return false;
    bool below = false;
    TList<FrameObject>& children = frame->relation.childList;
    for (FrameObject* child = children.Head(); child; child = children.Next(child))
        below |= IVisit(child, container, current, dir, source, overlay, best);
    // A frame with a candidate below it is not one itself, so the innermost controls win.
    if (below || frame == container || frame == current || !INavTarget(frame))
        return below;
    const Rect& o = frame->rect.outer;
    const Rect& v = frame->rect.visible;
    const float cx = (o.x0 + o.x1) / 2, cy = (o.y0 + o.y1) / 2;
    // A frame whose centre is scrolled or clipped out of view is skipped. Returning false leaves
    // its parent free to be the candidate.
    if (cx < v.x0 || cx > v.x1 || cy < v.y0 || cy > v.y1)
        return false;
    IScore(frame, dir, source, overlay, best);
    // True even when IScore turned the frame down, so its parent does not take its place.
    return true;
}

} // namespace

IFrameGamepadState& IFrameGamepad()
{
    static IFrameGamepadState s_gamepad;
    return s_gamepad;
}

// Without a modal frame, every frame counts as inside. Otherwise only the newest modal frame
// matters.
bool IFrameGamepadInsideModal(const FrameObject* frame)
{
    const IFrameGamepadState& s = IFrameGamepad();
    return !s.modalStack.Count() || IFrameIsInside(frame, *s.modalStack.Top());
}

// The mouse takes fractions of the screen: a cursor at x 960 on a screen 1920 wide gives 0.5.
Vec2 IFrameGamepadMousePoint()
{
    const Vec2 screen = IFrameScreenSize();
    const Vec2 point = IFrameGamepad().cursorPoint;
    return {point.x / screen.x, point.y / screen.y};
}

// ---- Public -----------------------------------------------------------------------------------

void FrameGamepadEnable()
{
    // Must come first: until support is set, registering frames and setting art or parameters do
    // nothing.
    IFrameGamepad().support = true;
}

// A second call for the same frame is ignored, which keeps cursorUserCount equal to the number of
// entries in users.
void FrameGamepadRegister(unsigned frameId)
{
    IFrameGamepadState& s = IFrameGamepad();
    if (!s.support)
        return;
    FrameObject* frame = IFrameGet(frameId);
    if (frame->gamepad.registered)
        return;
    frame->gamepad.registered = 1;
    ++s.cursorUserCount;
    s.users.Add(frame);
    s.pendingFocus.Add(frame);
    s.wanted = true;
    FrameGamepadUpdateCursor();
    // When the update above has just turned the cursor on, the focus is already given and the list
    // is empty. This call serves the case where the cursor was on before.
    if (s.cursorOn)
        IGivePendingFocus();
}

void FrameGamepadUnregister(unsigned frameId)
{
    IFrameGamepadState& s = IFrameGamepad();
    if (!s.support)
        return;
    FrameObject* frame = IFrameGet(frameId);
    if (!frame->gamepad.registered)
        return;
    frame->gamepad.registered = 0;
    ASSERT_TEXT(s.cursorUserCount > 0, "s_cursorUserCount > 0");
    --s.cursorUserCount;
    IRemove(&s.users, frame);
    IRemove(&s.pendingFocus, frame);
    // When the last user leaves, this turns the cursor off unless forceCursor holds it.
    FrameGamepadUpdateCursor();
}

void FrameGamepadSetFlags(unsigned frameId, uint32_t set, uint32_t clear)
{
    if (!IFrameGamepad().support)
        return;
    FrameObject* frame = IFrameGet(frameId);
    // Clearing wins for a bit named in both: flags 1 with set 6 and clear 2 become 5.
    frame->gamepad.flags = (frame->gamepad.flags | set) & ~clear;
}

void FrameGamepadSetNavMargin(unsigned frameId, float margin)
{
    if (!IFrameGamepad().support)
        return;
    IFrameGet(frameId)->gamepad.navMargin = margin;
}

void FrameGamepadSetCursorArt(const char16_t* artFile, const Vec2& artDims, const Vec2& hotSpot,
                              float overlaySize)
{
    IFrameGamepadState& s = IFrameGamepad();
    if (!s.support)
        return;
    // The old overlay goes first in every case. A null artFile therefore leaves none, and the
    // update at the end turns the cursor off.
    IDestroyOverlay();
    if (artFile)
    {
        ASSERT_TEXT(overlaySize > 0, "overlaySize > 0");
        s.cursorRadius = std::min(artDims.x, artDims.y) / 2;
        // The hot spot is given from the top left of the art, but a frame is placed by its lower
        // left corner. Art of 64 by 64 with hot spot 10, 6 is shifted by -10, -58.
        s.overlayOffset = {-hotSpot.x, -(artDims.y - hotSpot.y)};
        s.overlayDims = artDims;
        s.overlaySize = overlaySize;
        const unsigned overlay =
            FrameCreate(0, FRAME_STYLE_OVERLAY | FRAME_STYLE_HIDDEN, FRAME_CHILD_GAMEPAD_CURSOR,
                        IFrameImageProc(), 0, nullptr);
        if (!IFrameValidate(overlay))
            return;
        s.overlay = overlay;
        FrameAddClass(overlay, IOverlayProc, 0);
        // The cursor is never a target of its own hit tests.
        FrameSetMouseFlags(overlay, 0, 0xFFFFFFFF);
        const HGrTexture art = GrTextureCreateFromFile(artFile, OVERLAY_ART_TEXTURE_FLAGS);
        IFrameImageSetTexture(overlay, art, artDims);
        HandleClose(art);
        // The greatest depth value there is, to keep the cursor over other frames.
        FrameSetDepth(overlay, INT32_MAX);
        IMoveOverlay();
        const unsigned child =
            FrameCreate(overlay, FRAME_STYLE_HIDDEN, 0, IFrameImageProc(), 0, nullptr);
        if (IFrameValidate(child))
        {
            s.overlayChild = child;
            FrameSetMouseFlags(child, 0, 0xFFFFFFFF);
            IShowChildTexture();
        }
        // The new overlay was created hidden, so it has to be shown here if the art changed while
        // the cursor was on. FrameGamepadUpdateCursor acts only on a change.
        if (s.cursorOn && IFrameValidate(s.overlay))
            FrameShow(s.overlay, true);
    }
    else
        s.overlayOffset = {0, 0};
    FrameGamepadUpdateCursor();
}

// Moves the picture at once, but the mouse hears of it later: movedByCode is picked up by a
// following FrameGamepadTick.
void FrameGamepadSetCursorPos(const Vec2& point)
{
    IFrameGamepadState& s = IFrameGamepad();
    if (!s.support)
        return;
    s.cursorPoint = point;
    IMoveOverlay();
    // A point set while "A" is held reaches the mouse after the release.
    if (s.aHeld)
        s.moveAfterRelease = true;
    else
        s.movedByCode = true;
}

void FrameGamepadSetDeadZones(const Vec2& deadZones)
{
    IFrameGamepadState& s = IFrameGamepad();
    if (s.support)
        s.deadZones = deadZones;
}

void FrameGamepadSetStickParams(float speed, float acceleration)
{
    IFrameGamepadState& s = IFrameGamepad();
    if (!s.support)
        return;
    // Negative values become 0. A speed of 0 keeps the stick from moving the cursor, and an
    // acceleration of 0 makes it reach its target speed at once.
    s.speed = std::max(speed, 0.0f);
    s.acceleration = std::max(acceleration, 0.0f);
}

void FrameGamepadSetFlickParams(float threshold, float seconds, float snapArea)
{
    IFrameGamepadState& s = IFrameGamepad();
    if (!s.support)
        return;
    s.flickThreshold = std::max(threshold, 0.0f);
    s.flickSeconds = std::max(seconds, 0.0f);
    // An area, compared with width times height: 10000 lets a 100 by 100 frame snap. A negative
    // value rules out every unforced snap.
    s.snapArea = snapArea;
}

void FrameGamepadToggleCursor()
{
    IFrameGamepadState& s = IFrameGamepad();
    if (!s.support)
        return;
    // Stands in for a registered user only. The cursor still needs an overlay, an active gamepad
    // and wanted.
    s.forceCursor = !s.forceCursor;
    FrameGamepadUpdateCursor();
}

bool FrameGamepadIsActive()
{
    const IFrameGamepadState& s = IFrameGamepad();
    return s.support && s.active;
}

int FrameGamepadGetActivePad()
{
    const IFrameGamepadState& s = IFrameGamepad();
    return s.support && s.active ? s.activePad : -1;
}

void FrameGamepadSetActive(bool active, int pad)
{
    IFrameGamepadState& s = IFrameGamepad();
    if (!s.support)
        return;
    // One value for no pad, so that repeated calls to deactivate compare equal below and send
    // nothing.
    if (!active)
        pad = -1;
    if (active != s.active)
    {
        s.active = active;
        if (active)
            FrameTipActivate(nullptr);
        else
            s.wanted = false;
        FrameGamepadUpdateCursor();
    }
    else if (pad == s.activePad)
        return;
    // Stored before the broadcast, so a handler that asks for the active pad gets the new one. A
    // mere change of pad is broadcast too.
    s.activePad = pad;
    FrameMsgPair msg = {(uint32_t)pad, active ? 1u : 0u};
    IFrameBroadcast(FRAME_MSG_GAMEPAD_ACTIVE, (uintptr_t)&msg, 0);
}

void FrameGamepadRefreshNode(unsigned frameId)
{
    IFrameGamepadState& s = IFrameGamepad();
    if (!s.support)
        return;
    FrameObject* frame = IFrameGet(frameId);
    if (frame == s.focusFrame)
        FrameGamepadSetFocusFrame(frame);
}

// ---- Cursor -----------------------------------------------------------------------------------

void FrameGamepadUpdateCursor()
{
    IFrameGamepadState& s = IFrameGamepad();
    // Call this after changing any of these inputs. It works out the wanted state afresh and
    // returns if nothing changed, so extra calls do no harm.
    const bool on = s.support && IFrameValidate(s.overlay) && s.wanted && s.active &&
                    (s.cursorUserCount || s.forceCursor);
    if (on == s.cursorOn)
        return;
    if (on)
    {
        // Set before the rest, because IGivePendingFocus can move the cursor only while cursorOn
        // is true.
        s.cursorOn = true;
        FrameShow(s.overlay, true);
        FrameMouseHideForOtherInput();
        FrameMouseSetSuspended(false);
        FrameMouseSetInputMode(FRAME_INPUT_GAMEPAD);
        IFrameBroadcast(FRAME_MSG_GAMEPAD_CURSOR, 1, 0);
        IGivePendingFocus();
        return;
    }
    FrameGamepadSetFocusFrame(nullptr);
    s.cursorOn = false;
    // Waiting moves, stick values and speed are dropped, so that the cursor does not drift off by
    // itself when it is turned on again.
    s.movedByCode = s.moveAfterRelease = false;
    s.leftStick = s.rightStick = {0, 0};
    s.currentSpeed = 0;
    if (IFrameValidate(s.overlay))
        FrameShow(s.overlay, false);
    FrameMouseSetInputMode(FRAME_INPUT_MOUSE);
    FrameMouseSetSuspended(true);
    FrameMouseShowAfterOtherInput();
    IFrameBroadcast(FRAME_MSG_GAMEPAD_CURSOR, 0, 0);
}

void FrameGamepadTick(uint32_t ms)
{
    IFrameGamepadState& s = IFrameGamepad();
    if (!s.support)
        return;
    s.tickTime = TimeGetMs();
    // Runs before the cursor test, so held buttons advance while the cursor is off too.
    FrameGamepadAdvanceHolds(ms);
    if (!s.cursorOn)
        return;
    const float dt = (float)ms;
    // A copy, because a handler called during this tick may turn the cursor off, which zeroes
    // leftStick.
    const Vec2 stick = s.leftStick;
    if (IDetectFlick(dt / 1000, stick))
    {
        const Vec2 v = s.flickVector;
        // The stronger axis decides, and a tie goes to the horizontal: (-0.8, 0.3) is left, (0.2,
        // 0.9) is up.
        const uint32_t dir =
            std::fabs(v.y) <= std::fabs(v.x) ? (v.x < 0 ? 0 : 1) : (v.y > 0 ? 2 : 3);
        if (FrameGamepadNavigate(dir))
            return;
    }
    if (s.flickChanged)
    {
        s.flickChanged = false;
        if (FrameObject* hovered = IHovered())
            if (FrameGamepadSnapTo(hovered, false))
                return;
    }
    const Vec2 screen = IFrameScreenSize();
    const float vx = IDeadZone(stick.x, s.deadZones.x);
    const float vy = IDeadZone(stick.y, s.deadZones.y);
    const float m2 = vx * vx + vy * vy;
    // Tiny values count as zero. This also guards the division below, since target is above 0 only
    // when length is.
    const float length = m2 > 0.0001f ? std::sqrt(m2) : 0;
    // Speed grows with the cube of the deflection, for fine control near the centre: half
    // deflection gives an eighth of full speed.
    const float target = length * m2 * s.speed;
    if (target > 0)
    {
        // The stick's own move reports the position below, so an earlier move by code needs no
        // report.
        s.movedByCode = false;
        // Only speeding up is gradual. Slowing down takes effect in the same tick.
        if (target > s.currentSpeed && s.acceleration > 0)
            s.currentSpeed = std::min(target, s.currentSpeed + s.acceleration * dt / 1000);
        else
            s.currentSpeed = target;
        // Dividing by length leaves only the direction of the stick. With (0.3, 0.4), speed 2 and
        // 16 ms the step is 64, so the cursor moves 19.2 and 25.6, which is 32 in all.
        const float step = s.currentSpeed * dt / length;
        s.cursorPoint = {std::clamp(s.cursorPoint.x + vx * step, 0.0f, screen.x),
                         std::clamp(s.cursorPoint.y + vy * step, 0.0f, screen.y)};
        IMoveOverlay();
        FrameMouseMove(IFrameGamepadMousePoint());
    }
    else
        s.currentSpeed = 0;
    if (s.movedByCode)
    {
        s.movedByCode = false;
        FrameMouseMove(IFrameGamepadMousePoint());
    }
    if (s.rightStick.x != 0 || s.rightStick.y != 0)
        FrameMouseScroll(s.rightStick.x * dt * SCROLL_FACTOR, s.rightStick.y * dt * SCROLL_FACTOR);
    // Tested again because the mouse calls above can run frame code that turns the cursor off.
    if (!s.cursorOn)
        return;

    // The gamepad focus follows the cursor.
    FrameFindNearestParams params = {s.cursorPoint, FOCUS_RADIUS, FRAME_MOUSE_MOVE, 0};
    FrameObject* focus = IFrameFindNearest(&params);
    // Climbs from the nearest frame to the first one that can take the focus, and stops at a modal
    // frame on the way.
    while (focus && !(focus->styles & FRAME_STYLE_MODAL) &&
           !(focus->gamepad.flags & FRAME_GAMEPAD_FOCUSABLE))
        focus = focus->relation.parent;
    if (focus && (focus->styles & FRAME_STYLE_MODAL))
        focus = nullptr; // no focus across a modal frame
    if (focus != s.focusFrame)
        FrameGamepadSetFocusFrame(focus);
}

// False means the cursor is off or no container was found. True means the direction was dealt
// with, even if there was nothing to move to.
bool FrameGamepadNavigate(uint32_t direction)
{
    ASSERT_TEXT(direction < FLICK_DIR_COUNT, "flickDir < FLICK_DIR_COUNT");
    IFrameGamepadState& s = IFrameGamepad();
    if (!s.cursorOn)
        return false;
    static const Vec2 DIRECTIONS[FLICK_DIR_COUNT] = {{-1, 0}, {1, 0}, {0, 1}, {0, -1}};
    FrameObject* current = IHovered();
    const unsigned currentId = IFrameId(current);
    if (current && (current->gamepad.flags & FRAME_GAMEPAD_NAV_SELF))
    {
        FrameGamepadNavigateMsg msg = {
            {s.cursorPoint.x - current->rect.client.x0, s.cursorPoint.y - current->rect.client.y0},
            DIRECTIONS[direction]};
        uintptr_t handled = 0;
        IFrameSend(current, FRAME_MSG_GAMEPAD_NAVIGATE, (uintptr_t)&msg, (uintptr_t)&handled);
        if (handled)
            return true;
        // The handler may have destroyed the frame, so the pointer is fetched again by id and may
        // now be null.
        current = IFrameLookup(currentId);
    }

    FrameObject* container = nullptr;
    for (FrameObject* p = current ? current->relation.parent : nullptr; p; p = p->relation.parent)
    {
        // Tested before the modal check, so a modal frame can be the container itself, but nothing
        // above it can.
        if (p->gamepad.registered || (p->gamepad.flags & FRAME_GAMEPAD_NAV_CONTAINER))
        {
            container = p;
            break;
        }
        if (p->styles & FRAME_STYLE_MODAL)
            break;
    }
    // Nothing above the hovered frame serves as a container, so the topmost registered frame under
    // the cursor is used, leaving out hidden ones and those outside the current modal frame.
    if (!container)
    {
        uint32_t bestOrder = 0;
        for (unsigned i = s.users.Count(); i--;)
        {
            FrameObject* user = s.users[i];
            const Rect& r = user->rect.outer;
            if (!IFrameGamepadInsideModal(user) || !IFrameIsShown(user) || s.cursorPoint.x < r.x0 ||
                s.cursorPoint.x >= r.x1 || s.cursorPoint.y < r.y0 || s.cursorPoint.y >= r.y1)
                continue;
            const uint32_t order = FrameCacheGetOrder(user);
            if (!container || order > bestOrder)
            {
                container = user;
                bestOrder = order;
            }
        }
        if (!container)
            return false;
    }

    const Rect overlayRect = IOverlayRect();
    const INavSource overlay = INavSourceOf(overlayRect, overlayRect, direction);
    // A hovered frame that is no target, such as a background panel, would put the edges far from
    // the cursor, so the overlay's edges are used instead.
    const Rect sourceRect = current && INavTarget(current) ? current->rect.outer : overlayRect;
    const INavSource source =
        INavSourceOf(sourceRect, current ? current->rect.outer : overlayRect, direction);
    INavBest best;
    IVisit(container, container, current, direction, source, overlay, &best);
    if (best.frame)
        FrameGamepadMoveCursorTo(best.frame);
    return true;
}

void FrameGamepadMoveCursorTo(FrameObject* frame)
{
    IFrameGamepadState& s = IFrameGamepad();
    if (!s.cursorOn || !frame)
        return;
    // Before layout the frame's rectangles can't be used. It is remembered, and
    // IFrameGamepadOnState repeats the call once the frame is placed.
    if (!IPlaced(frame))
    {
        s.pendingTarget = frame;
        return;
    }
    s.pendingTarget = nullptr;
    // The frame may name its point, or hand the question to a descendant.
    FrameObject* target = frame;
    Vec2 point = {0, 0};
    for (unsigned redirects = 0;; ++redirects)
    {
        const unsigned id = IFrameId(target);
        const Rect& client = target->rect.client;
        Vec2 local = {s.cursorPoint.x - client.x0, s.cursorPoint.y - client.y0};
        FrameGamepadPointMsg answer = {0, FRAME_GAMEPAD_NO_POINT, FRAME_GAMEPAD_NO_POINT, 0};
        IFrameSend(target, FRAME_MSG_GAMEPAD_POINT, (uintptr_t)&local, (uintptr_t)&answer);
        // Answering may destroy the frame, so it is looked up again before it is used.
        target = IFrameLookup(id);
        if (!target)
            return;
        FrameObject* redirect = IFrameLookup(answer.redirectId);
        // A redirect must lead further down the tree. The limit of 16 bounds the loop even if
        // every frame passes the question on.
        if (redirect && redirect != target && IFrameIsInside(redirect, target) && redirects < 16)
        {
            target = redirect;
            continue;
        }
        const Rect& o = target->rect.outer;
        // Both coordinates must be given, otherwise the centre of the outer rectangle is used.
        if (answer.x != FRAME_GAMEPAD_NO_POINT && answer.y != FRAME_GAMEPAD_NO_POINT)
            point = {target->rect.client.x0 + answer.x, target->rect.client.y0 + answer.y};
        else
            point = {(o.x0 + o.x1) / 2, (o.y0 + o.y1) / 2};
        const Rect& v = target->rect.visible;
        // Keeps the cursor on the part that can be seen. The max keeps the upper bound from
        // falling below the lower, which std::clamp does not allow, when the visible rectangle is
        // inverted.
        point = {std::clamp(point.x, v.x0, std::max(v.x0, v.x1)),
                 std::clamp(point.y, v.y0, std::max(v.y0, v.y1))};
        break;
    }
    FrameGamepadSetCursorPos(point);
}

// An unforced snap needs a shown, small enough pointer frame that asks for it, and force skips all
// of that. True means a move was requested, which may still be waiting for the frame to be placed.
bool FrameGamepadSnapTo(FrameObject* frame, bool force)
{
    IFrameGamepadState& s = IFrameGamepad();
    if (!s.cursorOn || !frame)
        return false;
    const Rect& o = frame->rect.outer;
    const bool snaps = IFrameIsShown(frame) && (frame->gamepad.flags & FRAME_GAMEPAD_SNAP) &&
                       IPointer(frame) && (o.x1 - o.x0) * (o.y1 - o.y0) <= s.snapArea;
    if (!snaps && !force)
        return false;
    FrameGamepadMoveCursorTo(frame);
    return true;
}

void FrameGamepadSetCursorTexture(HGrTexture texture)
{
    IFrameGamepadState& s = IFrameGamepad();
    if (!s.support)
        return;
    if (texture)
    {
        // The first texture makes an instance of our own, and later ones are copied into it. The
        // caller's handle is not closed here.
        if (s.cursorTexture)
            GrTextureBlt(s.cursorTexture, {0, 0}, texture, 0);
        else
            s.cursorTexture = GrTextureCreateInstance(texture);
    }
    else if (s.cursorTexture)
    {
        HandleClose(s.cursorTexture);
        s.cursorTexture = HGrTexture();
    }
    IShowChildTexture();
}

uint32_t IFrameGamepadIdleTime()
{
    const IFrameGamepadState& s = IFrameGamepad();
    // Counted up to the last tick and not to the present moment. Before any gamepad use it is the
    // largest value, so it reads as idle for ever.
    return s.used ? s.tickTime - s.lastUse : UINT32_MAX;
}

float IFrameGamepadCursorRadius()
{
    return IFrameGamepad().cursorRadius;
}

// ---- Frame hooks ------------------------------------------------------------------------------

void IFrameGamepadOnState(FrameObject* frame, uint32_t newState, uint32_t changed)
{
    IFrameGamepadState& s = IFrameGamepad();
    if ((changed & FRAME_STATE_CREATED) && (newState & FRAME_STATE_CREATED) &&
        (frame->styles & FRAME_STYLE_MODAL))
    {
        s.modalStack.Add(frame);
        // modalStack and savedFocus run in parallel: entry i holds the focus from before modal
        // frame i. Add and remove them together.
        s.savedFocus.Add(s.focusFrame);
        if (s.focusFrame)
            FrameGamepadSetFocusFrame(nullptr);
        return;
    }
    if (!s.cursorOn)
        return;
    // Asks for the mouse position to be sent again, since a frame may have appeared or gone under
    // a cursor that has not moved.
    if (changed & FRAME_STATE_NOT_VISIBLE)
        s.movedByCode = true;
    if ((changed & FRAME_STATE_PLACED) && (newState & FRAME_STATE_PLACED))
    {
        // Finishes a move that waited for layout. With none waiting, the cursor follows the focus
        // frame to its new place.
        if (s.pendingTarget == frame || (!s.pendingTarget && s.focusFrame == frame))
            FrameGamepadMoveCursorTo(frame);
    }
}

// The state holds plain pointers to frames, and each that may refer to this one is cleared here. A
// new pointer field in the state needs the same.
void IFrameGamepadRelease(FrameObject* frame)
{
    IFrameGamepadState& s = IFrameGamepad();
    if (frame->styles & FRAME_STYLE_MODAL)
    {
        ASSERT_TEXT(s.modalStack.Count(), "s_modalStack.Count()");
        unsigned index = (unsigned)-1;
        // Modal frames need not close in the order they opened, so the entry is searched for and
        // not assumed to be on top.
        for (unsigned i = s.modalStack.Count(); i--;)
            if (s.modalStack[i] == frame)
            {
                index = i;
                break;
            }
        ASSERT_TEXT(index != (unsigned)-1, "index != (unsigned)-1");
        FrameObject* saved = s.savedFocus[index];
        s.modalStack.DeleteOrdered(index);
        s.savedFocus.DeleteOrdered(index);
        if (saved != s.focusFrame)
            FrameGamepadSetFocusFrame(saved);
    }
    if (frame == s.focusFrame)
        FrameGamepadSetFocusFrame(nullptr);
    // Set to null and not removed, because the index must go on matching modalStack.
    for (FrameObject*& saved : s.savedFocus)
        if (saved == frame)
            saved = nullptr;
    if (s.pendingTarget == frame)
        s.pendingTarget = nullptr;
    if (s.flickStart == frame)
        s.flickStart = nullptr;
    if (frame->gamepad.registered)
    {
        frame->gamepad.registered = 0;
        ASSERT_TEXT(s.cursorUserCount > 0, "s_cursorUserCount > 0");
        --s.cursorUserCount;
        IRemove(&s.users, frame);
        IRemove(&s.pendingFocus, frame);
        FrameGamepadUpdateCursor();
    }
    frame->gamepad.listenerLink.Unlink();
    // The child belongs to the overlay, so both ids go together. After IDestroyOverlay they are
    // already 0.
    if (IFrameId(frame) == s.overlay)
        s.overlay = s.overlayChild = 0;
    else if (IFrameId(frame) == s.overlayChild)
        s.overlayChild = 0;
}

void IFrameGamepadRegisterHandlers()
{
    for (unsigned id : {EVENT_GAMEPAD_CONNECTED, EVENT_GAMEPAD_DISCONNECTED, EVENT_GAMEPAD_AXIS,
                        EVENT_GAMEPAD_BUTTON_DOWN, EVENT_GAMEPAD_BUTTON_UP})
        EventRegisterHandler(id, IFrameGamepadButtonEvent, 0);
}

void IFrameGamepadShutdown()
{
    IFrameGamepadState& s = IFrameGamepad();
    // Frames, textures and list links are let go first, while the state they refer to still
    // exists.
    IDestroyOverlay();
    if (s.cursorTexture)
        HandleClose(s.cursorTexture);
    IFrameGamepadResetButtons();
    s.listeners.UnlinkAll();
    s.~IFrameGamepadState();
    // Built anew in the same place, so that references from IFrameGamepad stay good and the next
    // start finds the default values.
    new (&s) IFrameGamepadState;
}

// ---- The image control ------------------------------------------------------------------------

namespace
{

// Stands in when no image control is set, so callers can use the function pointers without a null
// test.
uintptr_t IPlainImageProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return FrameDefProc(hdr, wparam, lparam);
}

void IPlainImageSetTexture(unsigned, HGrTexture, const Vec2&) {}

// Kept through shutdowns: the controls register once per process.
FrameProc s_imageProc = IPlainImageProc;
FrameImageTextureFunc s_imageSetTexture = IPlainImageSetTexture;

} // namespace

// Null for either argument brings back its plain version. The procedure is read when an overlay is
// created, so set it before FrameGamepadSetCursorArt.
void FrameGamepadSetImageControl(FrameProc proc, FrameImageTextureFunc setTexture)
{
    s_imageProc = proc ? proc : IPlainImageProc;
    s_imageSetTexture = setTexture ? setTexture : IPlainImageSetTexture;
}

FrameProc IFrameImageProc()
{
    return s_imageProc;
}

void IFrameImageSetTexture(unsigned frameId, HGrTexture texture, const Vec2& size)
{
    s_imageSetTexture(frameId, texture, size);
}
