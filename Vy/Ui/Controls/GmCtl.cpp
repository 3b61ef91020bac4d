// The badge list, the selection frame, the focus-releasing edit box, the virtual joystick and the
// player label.
#include "Vy/Ui/Controls/GmCtl.h"
#include "Vy/Ui/Controls/UiCtl.h"
#include "Vy/Ui/Controls/UiCtlGame.h"
#include "Vy/Ui/Controls/UiTip.h"
#include "Vy/Ui/Ui.h"
#include "Vy/Ui/UiDraw.h"

#include "Vy/Char/CharCli.h"

#include "Engine/Controls/CtlEdit.h"
#include "Engine/Controls/CtlInstance.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameInput.h"

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Handle.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace
{

// ---- Badge list -------------------------------------------------------------------------------

constexpr float BADGE_SIDE = 64;
// The mode icon each badge shows.
constexpr uint32_t BADGE_ICONS[CHAR_BADGES] = {0, 3};

// A size the measure offers: none when 0 or unbounded.
bool IOffered(float size)
{
    return size > 0 && size < 100000;
}

// A row of icons rebuilt from the mask: each change of mask, tip or text destroys the children and
// creates them anew. A child's code is its badge index, which is how Arrange finds it again.
class CGmBadgeList : public CtlInstance<CGmBadgeList>
{
public:
    ~CGmBadgeList() override
    {
        for (TArray<uint16_t>& text : m_texts)
            text.Clear();
    }

    void OnCreate(uintptr_t createParam)
    {
        // The create parameter is the mask itself, not a pointer to it.
        m_mask = (uint32_t)createParam;
        Rebuild();
    }

    // The three badge messages only store their value and leave the switch for the common Rebuild
    // below; layout and everything else return before it.
    bool OnMessage(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t* result)
    {
        switch (hdr.msgId)
        {
            case GM_BADGE_MSG_MASK:
                m_mask = (uint32_t)wparam;
                break;
            case GM_BADGE_MSG_TIP_PARAM:
                m_tipParam = wparam;
                break;
            case GM_BADGE_MSG_TEXT:
            {
                const GmBadgeText& badge = *(const GmBadgeText*)wparam;
                ASSERT_TEXT(badge.badgeIndex < CHAR_BADGES, "badgeIndex < CHAR_BADGES");
                TArray<uint16_t>& text = m_texts[badge.badgeIndex];
                // Emptied first, so a message with a null text takes the badge's own text away and
                // Rebuild goes back to the tip parameter.
                text.SetCount(0);
                if (badge.codedText)
                    for (const uint16_t* w = badge.codedText;; ++w)
                    {
                        // The terminating zero is copied too, so an empty string has a count of 1;
                        // Rebuild therefore tests for more than 1.
                        text.Add(*w);
                        if (!*w)
                            break;
                    }
                break;
            }
            case FRAME_MSG_LAYOUT:
                Arrange(*(const FrameMsgLayout*)wparam);
                return false;
            default:
                return false;
        }
        Rebuild();
        *result = 0;
        return true;
    }

    void OnMeasure(FrameMsgMeasure* msg)
    {
        // Bits beyond the known badges are masked off, since Rebuild makes no icon for them and
        // they must not widen the row.
        const unsigned n = (unsigned)std::popcount(m_mask & ((1u << CHAR_BADGES) - 1));
        const Vec2 natural = {BADGE_SIDE * (float)n, BADGE_SIDE};
        const bool width = IOffered(msg->availableWidth);
        const bool height = IOffered(msg->availableHeight);
        if (!width && !height)
        {
            msg->result = natural;
            return;
        }
        // Starting from 1 means the row only ever shrinks. Two badges are 128 x 64; offered 96 x
        // 100 the scale is 0.75 and the result 96 x 48.
        float scale = 1;
        // With no badges the natural width is 0, and the test on `n` avoids dividing by it.
        if (width && n)
            scale = std::min(scale, msg->availableWidth / natural.x);
        if (height)
            scale = std::min(scale, msg->availableHeight / BADGE_SIDE);
        msg->result = {natural.x * scale, natural.y * scale};
    }

private:
    void Rebuild()
    {
        // A local copy, so that the validity checks below need not read the object to learn
        // whether its frame still exists.
        const unsigned id = m_frameId;
        FrameDestroyChildren(id);
        // Asked again on each turn, because the calls in the body may end in this frame's
        // destruction.
        for (uint32_t i = 0; i < CHAR_BADGES && FrameIsValid(id); ++i)
        {
            if (!(m_mask & (1u << i)))
                continue;
            const unsigned icon =
                FrameCreate(id, FRAME_STYLE_PARENT_LAYOUT | FRAME_STYLE_PASS_LAYOUT, i,
                            UiCtlModeIconFrameProc, BADGE_ICONS[i], nullptr);
            if (!icon || !FrameIsValid(icon))
                continue;
            // A badge with its own text shows that as its tip; the others are handed the shared
            // tip parameter.
            if (m_texts[i].Count() > 1)
                UiTipSetText(icon, 0, m_texts[i].Ptr());
            else
                FrameSendMsg(icon, 85, m_tipParam, 0);
        }
        // New icons have no place until Arrange gives them one, so every rebuild has to ask for a
        // layout.
        if (FrameIsValid(id))
            FrameRequestLayout(id);
    }

    // Packs the icons from the left as equal squares, centred vertically. A badge without a child
    // takes no room, as x advances only for icons found.
    void Arrange(const FrameMsgLayout& layout)
    {
        const float w = layout.clientWidth, h = layout.clientHeight;
        const unsigned n = (unsigned)std::popcount(m_mask & ((1u << CHAR_BADGES) - 1));
        if (!n)
            return;
        // The same never-enlarge rule as in OnMeasure: two badges in a 100 x 40 client give
        // min(0.625, 0.78, 1), so a side of 40.
        const float side = BADGE_SIDE * std::min({h / BADGE_SIDE, w / (BADGE_SIDE * n), 1.0f});
        float x = 0;
        for (uint32_t i = 0; i < CHAR_BADGES; ++i)
            if (const unsigned icon = FrameGetChild(m_frameId, i))
            {
                FrameSetRect(icon, {x, (h - side) / 2}, {side, side});
                x += side;
            }
    }

    uint32_t m_mask = 0;
    uintptr_t m_tipParam = 0;
    TArray<uint16_t> m_texts[CHAR_BADGES];
};

// ---- Selection frame --------------------------------------------------------------------------

constexpr uint32_t SELECTION_HIGHLIGHTED = GM_SELECTION_STATE_HIGHLIGHTED;
constexpr uint32_t SELECTION_SELECTED = GM_SELECTION_STATE_SELECTED;

// Allocated at create, freed at destroy. `state` holds the highlighted and selected bits, which
// change independently.
struct ISelectionFrame
{
    unsigned frameId;
    uint32_t state;
};

// ---- Virtual joystick -------------------------------------------------------------------------

constexpr GmJoystickSettings JOYSTICK_DEFAULTS = {1, 3.0f};
constexpr float STICK_SIDE = 60;
constexpr float STICK_KNOB = 26;
constexpr uint32_t STICK_BACKGROUND = 0x80202020;
// Marks an area without a press; IJoystickEnd puts it back.
constexpr uint32_t JOYSTICK_NO_POINTER = 0xFFFFFFFF;
constexpr uint32_t JOYSTICK_MOUSE_FLAGS = FRAME_MOUSE_LEFT | FRAME_MOUSE_RIGHT | FRAME_MOUSE_MIDDLE;
// Sent from the area to its stick with a FrameMouseMsg whose x and y are movements, not a
// position.
constexpr uint32_t STICK_MSG_MOVE = 84;

// Shared by all sticks and owned by the stick's class: made in OnClassInit, closed in
// OnClassShutdown.
HGrMaterial s_joystickRectMaterial;

// The area follows one press at a time, and a non-zero `stick` means one is under way.
struct IJoystickArea
{
    unsigned frameId = 0;
    GmJoystickSettings settings = JOYSTICK_DEFAULTS;
    unsigned stick = 0;
    // A mouse button or a touch index, depending on `fromMouse`. The two ranges can overlap, so a
    // press is identified by both fields together.
    uint32_t pointer = JOYSTICK_NO_POINTER;
    uint32_t fromMouse = 0;
    Vec2 lastTouch = {0, 0};
    // Starts at 0 to match the mouse flags cleared at create; the area takes no press until the
    // enable message arrives.
    uint32_t enabled = 0;
};

// Lives on IJoystickStart's stack during the creation only, so the stick must copy what it needs
// in OnCreate.
struct IStickCreate
{
    float x, y;
    const GmJoystickSettings* settings;
};

// The visible stick, which exists only while a press lasts. It sums up the movements sent by the
// area, turns them into a direction and an output, and notifies the area, which passes them on.
class CGmJoystickStick : public CtlInstance<CGmJoystickStick>
{
public:
    static void OnClassInit()
    {
        ASSERT_TEXT(!s_joystickRectMaterial, "!s_joystickRectMaterial");
        s_joystickRectMaterial = UiSolidMaterial(0xFFFFFFFF);
    }
    static void OnClassShutdown()
    {
        if (s_joystickRectMaterial)
            HandleClose(s_joystickRectMaterial);
        // Emptied so that a later class init passes its assertion and Paint's test sees no
        // material.
        s_joystickRectMaterial = HGrMaterial();
    }

    void OnCreate(uintptr_t createParam)
    {
        const IStickCreate* create = (const IStickCreate*)createParam;
        ASSERT_TEXT(create, "msg.createParam");
        m_press = {create->x, create->y};
        // Centres the square on the press: one at (100, 80) puts the frame's origin at (70, 50).
        m_origin = {create->x - STICK_SIDE / 2, create->y - STICK_SIDE / 2};
        m_settings = create->settings ? *create->settings : JOYSTICK_DEFAULTS;
        // The stick lies right under the pointer; it takes no mouse input itself, as the area does
        // the tracking.
        FrameSetMouseFlags(m_frameId, 0, 0xFFFFFFFF);
        FrameSetRect(m_frameId, m_origin, {STICK_SIDE, STICK_SIDE});
    }

    bool OnMessage(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t* result)
    {
        switch (hdr.msgId)
        {
            case FRAME_MSG_PAINT:
                Paint(*(const FrameMsgContent*)wparam);
                return false;
            case STICK_MSG_MOVE:
            {
                const FrameMouseMsg& move = *(const FrameMouseMsg*)wparam;
                Move(move.x, move.y);
                *result = 0;
                return true;
            }
            default:
                return false;
        }
    }

    void OnMeasure(FrameMsgMeasure* msg) { msg->result = {STICK_SIDE, STICK_SIDE}; }

private:
    void Move(float dx, float dy)
    {
        if (dx == 0 && dy == 0)
            return;
        // The sum is not limited to the range. After a drag to three times the range, moving back
        // by one range still leaves the stick at its rim.
        m_accumulated = {m_accumulated.x + dx, m_accumulated.y + dy};
        m_v = {m_accumulated.x / GM_JOYSTICK_RANGE, m_accumulated.y / GM_JOYSTICK_RANGE};
        const float len2 = m_v.x * m_v.x + m_v.y * m_v.y;
        // Below a deflection of about 0.003 the output is exactly zero, while m_v keeps the small
        // offset for drawing and for the notification.
        if (len2 <= 0.00001f)
            m_output = {0, 0};
        else
        {
            float len = std::sqrt(len2);
            // Beyond the range the vector is cut to length 1 and keeps its direction, so diagonals
            // reach no further than the axes.
            if (len > 1)
            {
                m_v = {m_v.x / len, m_v.y / len};
                len = 1;
            }
            // The factor multiplies a vector that already has length `len`, so with exponent 3
            // half a deflection gives 0.125 x 0.5 = 0.0625. The rim stays at 1, and other modes
            // are linear.
            const float k = m_settings.mode == 1 ? std::pow(len, m_settings.exponent) : 1;
            m_output = {m_v.x * k, m_v.y * k};
        }
        // 0x20 is the bit of layer 5, where the knob is drawn; the background in layer 0 is kept.
        FrameClearContentLayers(m_frameId, 0x20);
        GmJoystickOutput out = {m_v.x, m_v.y, m_output.x, m_output.y};
        // `out` is on the stack, so receivers must read it during the notification and not keep
        // the pointer.
        FrameNotifyParent(m_frameId, GM_JOYSTICK_NOTIFY_MOVE, (uintptr_t)&out, 0);
    }

    void Paint(const FrameMsgContent& paint)
    {
        if (paint.layers & 0x1)
            UiAddSolidQuad(m_frameId, paint.client, STICK_BACKGROUND, 0);
        if ((paint.layers & 0x20) && s_joystickRectMaterial)
        {
            // Maps -1..1 to 0..60. At full deflection to the right the knob's centre is on the
            // stick's edge, and the knob spans 47 to 73.
            const float cx = (m_v.x + 1) / 2 * STICK_SIDE, cy = (m_v.y + 1) / 2 * STICK_SIDE;
            UiAddMaterialQuad(m_frameId,
                              {cx - STICK_KNOB / 2, cy - STICK_KNOB / 2, cx + STICK_KNOB / 2,
                               cy + STICK_KNOB / 2},
                              s_joystickRectMaterial, 0xFFFFFFFF, 5);
        }
    }

    Vec2 m_press = {0, 0};
    Vec2 m_origin = {0, 0};
    Vec2 m_accumulated = {0, 0};
    Vec2 m_v = {0, 0};
    Vec2 m_output = {0, 0};
    GmJoystickSettings m_settings = JOYSTICK_DEFAULTS;
};

// Records who presses before creating the stick, then tells the parent with a press value of 1;
// IJoystickEnd sends the matching 0.
void IJoystickStart(IJoystickArea* area, uint32_t pointer, bool mouse, const Vec2& point)
{
    area->pointer = pointer;
    area->fromMouse = mouse ? 1 : 0;
    const IStickCreate create = {point.x, point.y, &area->settings};
    area->stick = FrameCreate(area->frameId, 0, GM_JOYSTICK_CHILD_STICK,
                              GmCtlVirtualJoystickStickProc, (uintptr_t)&create, nullptr);
    if (FrameIsValid(area->frameId))
        FrameNotifyParent(area->frameId, GM_JOYSTICK_NOTIFY_PRESS, 1, 0);
}

void IJoystickEnd(IJoystickArea* area, uint32_t pointer, bool mouse)
{
    // Only the button or touch that began the press can end it; the release of another one is
    // ignored.
    if (area->pointer != pointer || (area->fromMouse != 0) != mouse)
        return;
    // The area is put back to idle before the destroy and the notification, so a handler that runs
    // during either sees no press and no stale stick id.
    const unsigned stick = area->stick;
    area->stick = 0;
    area->pointer = JOYSTICK_NO_POINTER;
    area->fromMouse = 0;
    if (stick)
        FrameDestroy(stick);
    if (FrameIsValid(area->frameId))
        FrameNotifyParent(area->frameId, GM_JOYSTICK_NOTIFY_PRESS, 0, 0);
}

// Common to mouse and touch: both callers hand in movements since the last event, and without a
// live stick they are dropped.
void IJoystickMoveStick(const IJoystickArea& area, float dx, float dy)
{
    if (!area.stick || !FrameIsValid(area.stick))
        return;
    FrameMouseMsg move = {0, 0, dx, dy, 0, 0, 0};
    FrameSendMsg(area.stick, STICK_MSG_MOVE, (uintptr_t)&move, 0);
}

} // namespace

uintptr_t GmCtlBadgeListProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return CGmBadgeList::FrameProc(hdr, wparam, lparam);
}

uintptr_t GmCtlSelectionProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    ISelectionFrame* sel = hdr.param ? (ISelectionFrame*)*hdr.param : nullptr;
    switch (hdr.msgId)
    {
        case FRAME_MSG_CREATE:
            ASSERT_TEXT(!sel, "!obj");
            *hdr.param = (uintptr_t) new ISelectionFrame{hdr.frameId, 0};
            // The frame is decoration over something else, so it gives up all mouse input.
            FrameSetMouseFlags(hdr.frameId, 0, 0xFFFFFFFF);
            break;
        case FRAME_MSG_DESTROY:
            delete sel;
            *hdr.param = 0;
            break;
        case GM_SELECTION_MSG_HIGHLIGHT:
        case GM_SELECTION_MSG_SELECT:
            if (sel)
            {
                const uint32_t bit = hdr.msgId == GM_SELECTION_MSG_HIGHLIGHT ? SELECTION_HIGHLIGHTED
                                                                             : SELECTION_SELECTED;
                // Sets or clears only the bit of this message and leaves the other one alone.
                const uint32_t state = wparam ? sel->state | bit : sel->state & ~bit;
                // Repeating the same state costs no repaint.
                if (state != sel->state)
                {
                    sel->state = state;
                    FrameClearContent(hdr.frameId);
                }
            }
            break;
        // Answers through lparam, with 0 when the frame has no object, and does not go on to the
        // default procedure.
        case GM_SELECTION_MSG_GET_STATE:
            if (lparam)
                *(uint32_t*)lparam = sel ? sel->state : 0;
            return 0;
        case FRAME_MSG_PAINT:
        {
            const FrameMsgContent& paint = *(const FrameMsgContent*)wparam;
            if (sel && (paint.layers & 0x1))
                UiArtDrawHighlight(hdr.frameId, paint.outer, 0,
                                   (sel->state & SELECTION_SELECTED) != 0,
                                   (sel->state & SELECTION_HIGHLIGHTED) != 0, nullptr);
            break;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

uintptr_t GmCtlEditFocusProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    // Names the game's edit box as the base, so what this procedure does not consume reaches it
    // through FrameDefProc.
    if (hdr.msgId == FRAME_MSG_CLASS_CREATE)
    {
        ((FrameClassCreateMsg*)wparam)->baseProc = UiCtlEditFrameProc;
        return 0;
    }
    if (hdr.msgId == FRAME_MSG_NOTIFY_SELF)
    {
        const uint32_t id = ((const FrameNotifyMsg*)wparam)->notifyId;
        // Pairs each of the three keys with the frame flag that keeps the focus; any other
        // notification gives 0 and leaves the focus as it is.
        const uint32_t keep = id == CTL_EDIT_NOTIFY_ENTER    ? GM_EDIT_KEEP_ON_ENTER
                              : id == CTL_EDIT_NOTIFY_ESCAPE ? GM_EDIT_KEEP_ON_ESCAPE
                              : id == CTL_EDIT_NOTIFY_TAB    ? GM_EDIT_KEEP_ON_TAB
                                                             : 0;
        // The notification itself is not swallowed: after the focus is dropped it still goes on to
        // the base procedure.
        if (keep && !(hdr.flags & keep))
            FrameSetFocus(0);
    }
    return FrameDefProc(hdr, wparam, lparam);
}

// Owns the press: mouse and touch events start, move and end a single stick child, and the stick's
// movements are passed on to the parent.
uintptr_t GmCtlVirtualJoystickProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    IJoystickArea* area = hdr.param ? (IJoystickArea*)*hdr.param : nullptr;
    switch (hdr.msgId)
    {
        case FRAME_MSG_CREATE:
        {
            ASSERT_TEXT(!area, "!*hdr.param");
            area = new IJoystickArea;
            area->frameId = hdr.frameId;
            // The settings are copied, so the creator's structure need not outlive the call;
            // without one the defaults stay.
            if (const uintptr_t settings = wparam ? *(const uintptr_t*)wparam : 0)
                area->settings = *(const GmJoystickSettings*)settings;
            *hdr.param = (uintptr_t)area;
            FrameSetMouseFlags(hdr.frameId, 0, 0xFFFFFFFF);
            return 0;
        }
        case FRAME_MSG_DESTROY:
            delete area;
            *hdr.param = 0;
            return 0;
        case GM_JOYSTICK_MSG_ENABLE:
        {
            // wparam points to the value, and null disables. Reducing it to 0 or 1 lets the
            // comparison below treat 1 and 5 as the same state.
            const uint32_t enabled = wparam && *(const uint32_t*)wparam ? 1 : 0;
            if (!area || enabled == area->enabled)
                return 0;
            area->enabled = enabled;
            // Touches reach the area only while it takes them, as the mouse does.
            FrameSetMouseFlags(hdr.frameId, enabled ? JOYSTICK_MOUSE_FLAGS : 0,
                               enabled ? 0 : 0xFFFFFFFF);
            FrameSetTouchFlags(hdr.frameId, enabled ? FRAME_TOUCH_TAKES : 0,
                               enabled ? 0 : 0xFFFFFFFF);
            return 0;
        }
        case FRAME_MSG_MOUSE_DOWN:
        {
            const FrameMouseMsg& m = *(const FrameMouseMsg*)wparam;
            // A second button, or a button during a touch, is ignored while a stick exists.
            if (area && m.value && !area->stick)
            {
                IJoystickStart(area, m.button, true, {m.x, m.y});
                // Captures the button that began the press; the stick is moved from the
                // captured-move message, not from plain moves.
                FrameBeginMouseCapture(m.button);
            }
            return 0;
        }
        case FRAME_MSG_MOUSE_CAPTURED_MOVE:
        {
            const FrameMouseMsg& m = *(const FrameMouseMsg*)wparam;
            // The captured move's x and y are used directly as movements, unlike a touch, whose
            // positions have to be subtracted.
            if (area && area->fromMouse)
                IJoystickMoveStick(*area, m.x, m.y);
            return 0;
        }
        case FRAME_MSG_MOUSE_UP:
            if (area)
                IJoystickEnd(area, ((const FrameMouseMsg*)wparam)->button, true);
            return 0;
        case FRAME_MSG_TOUCH_DOWN:
        {
            const FrameTouchMsg& t = *(const FrameTouchMsg*)wparam;
            if (!area || !t.value || area->stick)
                return 0;
            IJoystickStart(area, t.index, false, {t.x, t.y});
            // The first move is measured from here: pressed at x = 100 and moved to 104, the stick
            // gets 4.
            area->lastTouch = {t.x, t.y};
            // An accepted touch is reported both through lparam and by the result; a refused one
            // returns 0 and leaves lparam alone.
            if (lparam)
                *(uintptr_t*)lparam = 1;
            return 1;
        }
        case FRAME_MSG_TOUCH_MOVE:
        {
            const FrameTouchMsg& t = *(const FrameTouchMsg*)wparam;
            // Other fingers are ignored, and so is a touch whose index happens to equal the mouse
            // button now pressing.
            if (!area || area->fromMouse || area->pointer != t.index)
                return 0;
            const Vec2 delta = {t.x - area->lastTouch.x, t.y - area->lastTouch.y};
            area->lastTouch = {t.x, t.y};
            IJoystickMoveStick(*area, delta.x, delta.y);
            return 0;
        }
        case FRAME_MSG_TOUCH_UP:
        // A cancelled touch ends the press just like a lifted one, so the stick cannot be left
        // behind.
        case FRAME_MSG_TOUCH_CANCEL:
            if (area)
                IJoystickEnd(area, ((const FrameTouchMsg*)wparam)->index, false);
            return 0;
        case FRAME_MSG_NOTIFY:
        {
            const FrameNotifyMsg& n = *(const FrameNotifyMsg*)wparam;
            // Forwards the stick's own pointer unchanged, so it is valid for the parent only while
            // this call lasts.
            if (n.childCode == GM_JOYSTICK_CHILD_STICK && n.notifyId == GM_JOYSTICK_NOTIFY_MOVE)
                FrameNotifyParent(hdr.frameId, GM_JOYSTICK_NOTIFY_MOVE, n.wparam, 0);
            return 0;
        }
        case FRAME_MSG_MEASURE:
        {
            FrameMsgMeasure* msg = (FrameMsgMeasure*)wparam;
            // Takes all the room it is offered, having no natural size of its own.
            msg->result = {msg->availableWidth, msg->availableHeight};
            return 0;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

uintptr_t GmCtlVirtualJoystickStickProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return CGmJoystickStick::FrameProc(hdr, wparam, lparam);
}

// ---- Player label ------------------------------------------------------------------------------

namespace
{

// Where the label looks up a player's name; GmCtlPlayerLabelSetNames replaces it for all labels at
// once.
GmPlayerNameFn s_playerNames = CharCliPlayerGetCharName;

// The text control's own message under the label's.
uintptr_t ITextMsg(const FrameMsgHdr& hdr, uint32_t msgId, uintptr_t wparam)
{
    // Only the message id changes in the copy, so the text control handles it for the same frame.
    FrameMsgHdr text = hdr;
    text.msgId = msgId;
    return FrameDefProc(text, wparam, 0);
}

} // namespace

void GmCtlPlayerLabelSetNames(GmPlayerNameFn names)
{
    // Null puts the default lookup back, so the pointer can be called without a test.
    s_playerNames = names ? names : CharCliPlayerGetCharName;
}

// A text control with three messages of its own, each translated into the text control's
// equivalent.
uintptr_t GmCtlPlayerLabelProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    switch (hdr.msgId)
    {
        case FRAME_MSG_CLASS_CREATE:
            ((FrameClassCreateMsg*)wparam)->baseProc = CtlTextProc;
            return 0;
        case GM_PLAYER_LABEL_MSG_PLAYER:
        {
            const char16_t* name = s_playerNames((uint32_t)wparam);
            // A player without a name gets an empty text, which also removes the name shown
            // before.
            return ITextMsg(hdr, CTLTEXT_MSG_SET_TEXT, (uintptr_t)(name ? name : u""));
        }
        case GM_PLAYER_LABEL_MSG_COLOUR:
            if (!wparam) // the text control's own: the colour out through lparam
                return FrameDefProc(hdr, wparam, lparam);
            // The colour is read through a pointer, whereas the effects below travel in wparam
            // itself.
            return ITextMsg(hdr, CTLTEXT_MSG_SET_COLOR, *(const uint32_t*)wparam);
        case GM_PLAYER_LABEL_MSG_EFFECTS:
            return ITextMsg(hdr, CTLTEXT_MSG_SET_EFFECTS, wparam);
        default:
            return FrameDefProc(hdr, wparam, lparam);
    }
}
