// The touch HUD: action cluster, camera swipe zone and combined status.
#include "Vy/Ui/Hud/HudMobile.h"

#include "Vy/Ui/Hud/GmSkillBar.h"
#include "Vy/Ui/Hud/GmWeaponSlot.h"
#include "Vy/Ui/Hud/HudWeaponBar.h"
#include "Vy/Ui/Hud/HudWorld.h"
#include "Vy/Ui/Dialog/UiDlg.h"
#include "Vy/Ui/UiCtlInstance.h"
#include "Vy/Ui/UiDraw.h"

#include "Engine/Controls/CtlButton.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Frame/FrameInput.h"
#include "Engine/Gr/Img/ImgFmt.h"
#include "Engine/Text/Text.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Handle.h"

#include <algorithm>
#include <string>

namespace
{

// Compared with a squared length, so no square root is needed: a drag starts 3 units from the
// touch point. An offset of (2, 2) gives 8 and stays pending, (3, 0) gives 9 and starts one.
constexpr float GM_SWIPE_DRAG_DISTANCE2 = 9;
constexpr float GM_SWIPE_HOLD_SECONDS = 0.2f;
// Indexed by the key button's child code less GM_CLUSTER_CHILD_KEY_FIRST, and button i also shows
// image i, so the order here and in the art must agree. An entry must not be 0, which the cluster
// reads as no key button.
constexpr uint32_t GM_CLUSTER_KEY_ACTIONS[3] = {158, 147, 149};
// A titled dialog with a close box, 8 units inside the screen.
constexpr uint32_t GM_COMBINED_CLASS_FLAGS = UI_DLG_CLOSE | UI_DLG_TITLE | UI_DLG_FILL_SCREEN;
constexpr uint32_t GM_COMBINED_TITLE_TEXT = 8; // a literal title

// Null until GmCombinedStatusSetLookup is called. It is read only while a combined status is being
// created, so a later change leaves an open page as it is.
GmCombinedStatusLookup s_combinedLookup = nullptr;

// The key buttons' faces: images 0, 1 and 2 of four 64 x 64 cells of one 256 x 64 art.
constexpr uint32_t GM_CLUSTER_KEY_ART = 919564;
constexpr float GM_CLUSTER_KEY_INSET = -8;

// The cluster's class over each key button (an engine button): its image fits the button and reaches 8 units past
// its edges; the button's own face and indicator are not drawn.
uintptr_t IClusterKeyButtonProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    if (hdr.msgId == FRAME_MSG_CLASS_CREATE)
    {
        if (FrameClassCreateMsg* create = (FrameClassCreateMsg*)wparam)
        {
            create->baseProc = CtlBtnProc;
            create->baseCreateParam = 0;
        }
        return 0;
    }
    // Only the image mode and the four insets are written; the other metrics keep what the sender
    // put there.
    if (hdr.msgId == CTLBTN_MSG_METRICS && lparam)
    {
        CtlBtnMetrics& m = *(CtlBtnMetrics*)lparam;
        m.imageMode = CTLBTN_IMAGE_FIT;
        m.insetLeft = m.insetBottom = m.insetRight = m.insetTop = GM_CLUSTER_KEY_INSET;
        return 0;
    }
    // An element message without data ends here, before the base button sees it; one with data
    // goes on to the base.
    if (hdr.msgId == FRAME_MSG_ELEMENT && (!wparam || !((const FrameElementMsg*)wparam)->data))
        return 0;
    return FrameDefProc(hdr, wparam, lparam);
}

// The status tap target: the active weapon set's view over its whole place; a press remembers the
// button, a release of the same one notifies 7.
class CStatusTarget : public UiCtlInstance
{
public:
    void OnFrameCreate(uintptr_t) override
    {
        // The view gives up its mouse flags so that presses are left to the target, whose two
        // handlers pair press and release.
        const unsigned view = FrameCreate(m_frameId, 0, 0, GmWeaponSetIndicatorProc, 0, nullptr);
        FrameSetMouseFlags(view, 0, 0xFFFFFFFF);
    }
    void OnFrameLayout(const FrameMsgLayout& l) override
    {
        if (const unsigned view = FrameGetChild(m_frameId, 0))
            FrameSetRect(view, {0, 0}, {l.clientWidth, l.clientHeight});
    }
    void OnFrameMouseDown(const FrameMouseMsg& m) override { m_button = (int)m.button; }
    void OnFrameMouseUp(const FrameMouseMsg& m) override
    {
        if ((int)m.button == m_button)
            FrameNotifyParent(m_frameId, 7, 0, 0);
        // Any release forgets the press, matching or not. Press button 0, press button 1, release
        // 0: the stored 1 does not match, and the later release of 1 finds -1, so neither
        // notifies.
        m_button = -1;
    }
    int m_button = -1;
};

uintptr_t IStatusTargetProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return UiCtlInstance::FrameProc<CStatusTarget>(hdr, wparam, lparam);
}

// Child codes tie the cluster together: creation, cell layout and notifications all go by them, so
// a new child needs a free code, a place in the layout and, if it reports something, a branch in
// OnFrameNotify.
class CMobileActionCluster : public UiCtlInstance
{
public:
    void OnFrameCreate(uintptr_t createParam) override
    {
        // Without a create parameter the cluster starts with no agent and no extra slot style.
        const GmClusterCreate create = createParam ? *(const GmClusterCreate*)createParam : GmClusterCreate{0, 0};
        FrameSetMouseFlags(m_frameId, 0, 0xFFFFFFFF);
        const GmSkBarMode mode = {0, HudWorldGet().mapKind() == 0 ? 1u : 0u};
        for (uint32_t slot = 0; slot < 8; ++slot)
        {
            // The slot number serves as both child code and create parameter. The mask lets only
            // 0x2000 and 0x4000 through: flags 0x2001 give the style 0xA000.
            const unsigned s = FrameCreate(m_frameId, 0x8000 | (create.flags & 0x6000), slot, GmSkSlotProc, slot, nullptr);
            FrameSendMsg(s, SKILL_SLOT_MSG_SET_MODE, (uintptr_t)&mode, 0);
            // With no agent the slots are left unset until GM_CLUSTER_MSG_SET_AGENT arrives.
            if (create.agent)
                FrameSendMsg(s, SKILL_SLOT_MSG_SET_AGENT, create.agent, 0);
        }
        FrameCreate(m_frameId, GM_WEAPON_BAR_STYLE_ROW, GM_CLUSTER_CHILD_WEAPONS, GmWeaponBarProc, 0, nullptr);
        FrameCreate(m_frameId, 0, GM_CLUSTER_CHILD_STATUS, IStatusTargetProc, 0, nullptr);
        const HFrameImageList faces =
            UiImageListCreate(GM_CLUSTER_KEY_ART, 0, UI_ART_OP, UI_ART_FLAGS, {64, 64}, {256, 64}, 4);
        for (uint32_t i = 0; i < 3; ++i)
            if (const unsigned b = FrameCreate(m_frameId, 0, GM_CLUSTER_CHILD_KEY_FIRST + i, IClusterKeyButtonProc, 0, nullptr))
                CtlBtnSetImage(b, faces, i);
        // The three buttons are given the same list, so this handle can be closed only after the
        // loop.
        HandleCloseSafe(faces);
    }

    bool OnControlMsg(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t*)
    {
        if (hdr.msgId != GM_CLUSTER_MSG_SET_AGENT)
            return false;
        // Unlike creation, this passes on an agent of 0 as well.
        for (uint32_t slot = 0; slot < 8; ++slot)
            FrameSendMsg(FrameGetChild(m_frameId, slot), SKILL_SLOT_MSG_SET_AGENT, wparam, 0);
        return true;
    }

    void OnFrameNotify(const FrameNotifyMsg& n) override
    {
        // The status target and the key buttons all report 7, so the child code tells them apart.
        // A 7 from a skill slot or the weapon bar has key action 0 and goes no further.
        if (n.childCode == GM_CLUSTER_CHILD_STATUS && n.notifyId == 7)
            FrameNotifyParent(m_frameId, GM_CLUSTER_NOTIFY_STATUS, 0, 0);
        else if (n.notifyId == 7 && GmMobileActionClusterKeyAction(n.childCode))
            FrameNotifyParent(m_frameId, GM_CLUSTER_NOTIFY_KEY, GmMobileActionClusterKeyAction(n.childCode), 0);
    }

    void OnFrameLayout(const FrameMsgLayout& l) override
    {
        // A 400 x 500 client gives cells of 100 x 100, and the status target's {2, 1, 2, 2}
        // becomes a 200 x 200 square at (200, 100).
        const float cw = l.clientWidth / GM_CLUSTER_COLUMNS, ch = l.clientHeight / GM_CLUSTER_ROWS;
        // The range includes codes that have no child or no cells, such as 8 and 10 to 13; the
        // test below skips them, and c is read only once it has been filled.
        for (uint32_t code = 0; code <= GM_CLUSTER_CHILD_STATUS; ++code)
        {
            GmClusterCells c;
            if (const unsigned child = FrameGetChild(m_frameId, code); child && GmMobileActionClusterCells(code, &c))
                FrameSetRect(child, {c.column * cw, c.row * ch}, {c.columns * cw, c.rows * ch});
        }
        // The key buttons share columns 0 and 1 of row 3, a third each.
        const float w = 2 * cw / 3;
        // In a 400 x 500 client the buttons are about 66.7 wide and 100 high, at x 0, 66.7 and
        // 133.3 and y 300. GmMobileActionClusterCells gives those two cells to no other child.
        for (uint32_t i = 0; i < 3; ++i)
            FrameSetRect(FrameGetChild(m_frameId, GM_CLUSTER_CHILD_KEY_FIRST + i), {i * w, 3 * ch}, {w, ch});
    }

    // Takes all the room offered; the grid is then cut from whatever size results.
    void OnFrameMeasure(FrameMsgMeasure* m) override { m->result = {m->availableWidth, m->availableHeight}; }
};

// A thin frame around GmSwipeTracker: touches and ticks go in, and the events each call appends
// are sent to the parent straight after it.
class CCameraSwipeZone : public UiCtlInstance
{
public:
    void OnFrameCreate(uintptr_t) override
    {
        FrameSetMouseFlags(m_frameId, 0, 0xFFFFFFFF);
        FrameSetTouchFlags(m_frameId, FRAME_TOUCH_TAKES, 0);
        // The tick is what turns a finger held still into a drag; without it only movement could
        // start one.
        FrameRegisterMsg(m_frameId, FRAME_MSG_UPDATE_TICK);
    }

    void Emit(const std::vector<GmSwipeEvent>& events)
    {
        // The parent gets a pointer into the caller's local vector, so it must copy what it wants
        // to keep past the notification.
        for (const GmSwipeEvent& e : events)
            FrameNotifyParent(m_frameId, e.notify, (uintptr_t)&e.data, 0);
    }

    static float Ratio()
    {
        // One unit's size in pixels, taking the smaller axis: 2 by 1.5 pixels gives 1.5.
        Vec2 px = {1, 1};
        FrameUnitsToPixels(&px, {1, 1});
        return std::min(px.x, px.y);
    }

    bool OnControlMsg(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t*)
    {
        if (hdr.msgId == GM_SWIPE_MSG_FIXED && wparam)
        {
            const float* v = (const float*)wparam;
            m_tracker.scaling.scaleX = v[0];
            m_tracker.scaling.scaleY = v[1];
            // The ratio and factor fields keep their old values, which are not used while adaptive
            // is off.
            m_tracker.scaling.adaptive = false;
            return true;
        }
        if (hdr.msgId == GM_SWIPE_MSG_ADAPTIVE && wparam)
        {
            const float* v = (const float*)wparam;
            // Filled by position, so the order of GmSwipeScaling's fields must stay the order of
            // the message's six floats.
            m_tracker.scaling = {v[0], v[1], v[2], v[3], v[4], v[5], true};
            return true;
        }
        return false;
    }

    uintptr_t Touch(uint32_t msg, const FrameTouchMsg& t, uintptr_t lparam)
    {
        std::vector<GmSwipeEvent> events;
        switch (msg)
        {
            case FRAME_MSG_TOUCH_DOWN:
                // The result is set to 1 only when the tracker takes the finger; for a second
                // finger it is left as it was.
                if (m_tracker.Down((int32_t)t.index, t.x, t.y, &events) && lparam)
                    *(uintptr_t*)lparam = 1;
                break;
            case FRAME_MSG_TOUCH_MOVE: m_tracker.Move((int32_t)t.index, t.x, t.y, Ratio(), &events); break;
            case FRAME_MSG_TOUCH_UP:
            case FRAME_MSG_TOUCH_CANCEL: m_tracker.End((int32_t)t.index, &events); break;
        }
        Emit(events);
        return 0;
    }

    void OnFrameTick(const FrameMsgUpdateTick& tick) override
    {
        std::vector<GmSwipeEvent> events;
        m_tracker.Tick(tick.step, &events);
        Emit(events);
    }

    GmSwipeTracker m_tracker;
};

// One game window at a time on the game skin's titled dialog, which keeps itself 8 units inside
// the screen. It is titled with the page's own title (its window's name without one).
class CCombinedStatus : public UiCtlInstance
{
public:
    void OnFrameCreate(uintptr_t createParam) override
    {
        const uint32_t kind = (uint32_t)createParam;
        const char16_t* window = GmCombinedStatusPageWindow(kind);
        // Kind 0 and kinds from 17 up have no window. The dialog then stays without a page, and
        // the layout finds no child under GM_COMBINED_PAGE_NONE.
        m_kind = window ? kind : GM_COMBINED_PAGE_NONE;
        if (!window)
            return;
        ::FrameProc proc = nullptr;
        uint32_t title = 0;
        // A lookup that fails drops only the procedure; a title it has filled in is still used
        // below.
        if (!s_combinedLookup || !s_combinedLookup(window, &proc, &title))
            proc = nullptr;
        FrameSetTitle(m_frameId, title ? TextEncodeString(title) : TextEncodeStringArgs(GM_COMBINED_TITLE_TEXT, 7, window, 0));
        if (proc)
            FrameCreate(m_frameId, 0x80, kind, proc, 0, nullptr);
        else
        {
            const std::u16string line = std::u16string(window) + u": not part of this build";
            // The placeholder takes the same child code as a real page, so OnFrameLayout sizes
            // either one.
            const unsigned page = FrameCreate(m_frameId, 0x4000 | 0x20000, kind, CtlTextProc, 0, nullptr);
            FrameSendMsg(page, CTLTEXT_MSG_SET_TEXT, (uintptr_t)line.c_str(), 0);
        }
    }

    void OnFrameLayout(const FrameMsgLayout& l) override
    {
        if (const unsigned page = FrameGetChild(m_frameId, m_kind))
            FrameSetRect(page, {0, 0}, {l.clientWidth, l.clientHeight});
    }

    uint32_t m_kind = GM_COMBINED_PAGE_NONE;
};

} // namespace

void GmMobileActionClusterGetGrid(unsigned* rows, unsigned* cols)
{
    ASSERT_TEXT(rows && cols, "rows && cols");
    *rows = GM_CLUSTER_ROWS;
    *cols = GM_CLUSTER_COLUMNS;
}

// Returns false and leaves *cells untouched for the key buttons and unknown codes; the key buttons
// are placed by the cluster's own layout.
bool GmMobileActionClusterCells(uint32_t childCode, GmClusterCells* cells)
{
    // Skills 0 to 3 fill columns 0 and 1 of rows 2 and 1, skills 4 to 7 columns 2 and 3 of rows 4
    // and 3. With the weapons and status below, no cell is used twice, and an edit must keep
    // columns 0 and 1 of row 3 free for the key buttons.
    static const GmClusterCells SLOTS[8] = {{0, 2, 1, 1}, {1, 2, 1, 1}, {0, 1, 1, 1}, {1, 1, 1, 1},
                                            {2, 4, 1, 1}, {3, 4, 1, 1}, {2, 3, 1, 1}, {3, 3, 1, 1}};
    if (childCode < 8)
        *cells = SLOTS[childCode];
    else if (childCode == GM_CLUSTER_CHILD_WEAPONS)
        *cells = {0, 0, 4, 1};
    else if (childCode == GM_CLUSTER_CHILD_STATUS)
        *cells = {2, 1, 2, 2};
    else
        return false;
    return true;
}

uint32_t GmMobileActionClusterKeyAction(uint32_t childCode)
{
    if (childCode < GM_CLUSTER_CHILD_KEY_FIRST || childCode >= GM_CLUSTER_CHILD_KEY_FIRST + 3)
        return 0;
    return GM_CLUSTER_KEY_ACTIONS[childCode - GM_CLUSTER_CHILD_KEY_FIRST];
}

void GmSwipeScaleDelta(const GmSwipeScaling& s, float ratio, float* dx, float* dy)
{
    // Fixed scaling ignores the ratio: with the defaults of 8 and 4, a delta of (3, 3) becomes
    // (24, 12).
    if (!s.adaptive)
    {
        *dx *= s.scaleX;
        *dy *= s.scaleY;
        return;
    }
    const float span = s.maxRatio - s.minRatio;
    // Equal ratios would divide by zero, so the factor then jumps from minimum to maximum at that
    // ratio instead of blending.
    const float t = span != 0 ? std::clamp((ratio - s.minRatio) / span, 0.0f, 1.0f) : (ratio >= s.maxRatio ? 1.0f : 0.0f);
    // With ratios 1 to 3 and factors 1 to 2, a ratio of 2 gives t 0.5 and factor 1.5, so a dx of 6
    // at scale 8 becomes 32.
    const float factor = s.minFactor + (s.maxFactor - s.minFactor) * t;
    // A zero factor cannot divide, so the delta is returned wholly unscaled.
    if (!(factor != 0))
        return;
    *dx = *dx / factor * s.scaleX;
    *dy = *dy / factor * s.scaleY;
}

bool GmSwipeTracker::Down(int32_t touch, float x, float y, std::vector<GmSwipeEvent>* out)
{
    // One finger at a time: the first keeps the zone until its own End.
    if (m_touch >= 0)
        return false;
    m_touch = touch;
    m_state = 1;
    m_startX = m_gestureX = m_lastX = x;
    m_startY = m_gestureY = m_lastY = y;
    m_held = 0;
    out->push_back({GM_SWIPE_NOTIFY_DOWN, {touch, x, y}});
    return true;
}

void GmSwipeTracker::BeginDrag(std::vector<GmSwipeEvent>* out)
{
    // Reports where the finger first went down, not where it is now. The callers then move m_lastX
    // and m_lastY to the present point, so the way covered while pending is not sent as a step.
    m_state = 2;
    out->push_back({GM_SWIPE_NOTIFY_BEGIN, {m_touch, m_startX, m_startY}});
}

void GmSwipeTracker::Move(int32_t touch, float x, float y, float ratio, std::vector<GmSwipeEvent>* out)
{
    // The second test matters when idle, as a touch of -1 would otherwise match the idle m_touch.
    if (touch != m_touch || m_touch < 0)
        return;
    if (m_state == 1)
    {
        m_gestureX = x;
        m_gestureY = y;
        const float dx = x - m_startX, dy = y - m_startY;
        if (dx * dx + dy * dy >= GM_SWIPE_DRAG_DISTANCE2)
        {
            BeginDrag(out);
            // Steps count from here: down at (0, 0), a move to (3, 0) begins the drag, and a move
            // to (5, 0) steps by 2 before scaling, not 5.
            m_lastX = x;
            m_lastY = y;
        }
        return;
    }
    float dx = x - m_lastX, dy = y - m_lastY;
    GmSwipeScaleDelta(scaling, ratio, &dx, &dy);
    out->push_back({GM_SWIPE_NOTIFY_STEP, {m_touch, dx, dy}});
    // The raw point is kept, so scaling never builds up from step to step.
    m_lastX = x;
    m_lastY = y;
}

void GmSwipeTracker::Tick(float dt, std::vector<GmSwipeEvent>* out)
{
    if (m_touch < 0 || m_state != 1)
        return;
    // Small moves do not restart the count. With ticks of 0.125 the drag begins on the second, at
    // 0.25.
    m_held += dt;
    if (m_held >= GM_SWIPE_HOLD_SECONDS)
    {
        BeginDrag(out);
        // While pending, Move updates only the gesture point, so the drift must be taken over here
        // or the first step would include it.
        m_lastX = m_gestureX;
        m_lastY = m_gestureY;
    }
}

void GmSwipeTracker::End(int32_t touch, std::vector<GmSwipeEvent>* out)
{
    if (touch != m_touch || m_touch < 0)
        return;
    // Still pending means neither distance nor time made it a drag, so it is a tap, reported at
    // the last point rather than the start.
    if (m_state == 1)
        out->push_back({GM_SWIPE_NOTIFY_TAP, {m_touch, m_gestureX, m_gestureY}});
    else
        out->push_back({GM_SWIPE_NOTIFY_END, {m_touch, m_lastX, m_lastY}});
    // Frees the zone for the next finger; Down resets the points and the held time.
    m_touch = -1;
    m_state = 0;
}

const char16_t* GmCombinedStatusPageWindow(uint32_t kind)
{
    // The index is the page kind, so entries cannot be reordered or removed without changing what
    // callers open. A new one must also raise the bound below and GM_COMBINED_PAGE_NONE, which is
    // the first kind past the end.
    static const char16_t* const WINDOWS[17] = {
        nullptr,       u"Friends",     u"Guild",         u"HelpGuide",      u"Attributes", u"Inventory",
        u"InvAccount", u"InvAuxiliary", u"MapWindow",    u"ObserveSelect",  u"InterfaceSkins",
        u"PartySearch", u"PvpItemCreate", u"Quest",      u"ScoreChart",     u"DeckBuilder", u"DlgTrade"};
    return kind < 17 ? WINDOWS[kind] : nullptr;
}

void GmCombinedStatusSetLookup(GmCombinedStatusLookup lookup)
{
    s_combinedLookup = lookup;
}

uintptr_t GmMobileActionClusterProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return UiCtlInstance::FrameProc<CMobileActionCluster>(hdr, wparam, lparam);
}

uintptr_t GmCameraSwipeZoneProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    // Touches go straight to the object, and only when the frame already holds one; otherwise they
    // take the ordinary path below.
    if ((hdr.msgId == FRAME_MSG_TOUCH_DOWN || hdr.msgId == FRAME_MSG_TOUCH_MOVE ||
         hdr.msgId == FRAME_MSG_TOUCH_UP || hdr.msgId == FRAME_MSG_TOUCH_CANCEL) &&
        hdr.param && *hdr.param && wparam)
        return UiCtlInstance::Ptr<CCameraSwipeZone>(hdr)->Touch(hdr.msgId, *(const FrameTouchMsg*)wparam, lparam);
    return UiCtlInstance::FrameProc<CCameraSwipeZone>(hdr, wparam, lparam);
}

uintptr_t GmCombinedStatusProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    if (hdr.msgId == FRAME_MSG_CLASS_CREATE && wparam)
    {
        FrameClassCreateMsg* msg = (FrameClassCreateMsg*)wparam;
        msg->baseProc = UiCtlDlgFrameProc;
        // Added to the flags already in the message rather than replacing them.
        msg->baseFlags |= GM_COMBINED_CLASS_FLAGS;
        return 0;
    }
    return UiCtlInstance::FrameProc<CCombinedStatus>(hdr, wparam, lparam);
}
