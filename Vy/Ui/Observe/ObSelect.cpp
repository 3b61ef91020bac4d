// The observer game selection window with its automatic choice, the observer HUD panel, the
// observer's context and the real ObWorld.
#include "Vy/Ui/Observe/ObLocal.h"

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Random.h"
#include "Base/Rtl/Time.h"
#include "Engine/Controls/CtlButton.h"
#include "Engine/Controls/CtlInstance.h"
#include "Engine/Controls/CtlScroll.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Frame/FrameText.h"
#include "Engine/Text/Text.h"
#include "Vy/Char/CharCli.h"
#include "Vy/Pref/Pref.h"
#include "Vy/Ui/Camera/GmCamera.h"
#include "Vy/Ui/Controls/UiCtl.h"
#include "Vy/Ui/Controls/UiCtlGame.h"
#include "Vy/Ui/Dialog/UiReconnect.h"
#include "Vy/Ui/UiCtlInstance.h"

#include <algorithm>
#include <vector>

namespace
{

// Runs the window where an observer picks a game, its automatic choice and a small HUD panel.
// CObSelect asks for the observe table on a timer, and when the table arrives it brings the list
// and the shared pick state up to date. CObAutoPanel only counts down and notifies its parent,
// which then picks a game and observes it through the same path as the button. CObserveAuto ties
// two tick boxes to the camera and the preferences. All three reach game data and preferences
// through ObWorldGet, so a test can put another world in place before they run.
enum : uint32_t
{
    HEADING_STYLES = 0x100,
    NO_GAMES_VIEW_STYLES = 0x20000,
    BUTTON_STYLES = 0x40100,
    AUTO_STYLES = 0x100,
    TICK_STYLES = 0x10300,
    COUNTDOWN_STYLES = 0x24300,
    COUNTDOWN_TEXT_STYLE = 7,
    HIDE_UI_STYLES = 0x300,
    HUD_PANEL_STYLE = 4,
    TEXT_HEADING = 831,
    TEXT_NO_GAMES = 832,
    TEXT_CLOSE = 40,
    TEXT_OBSERVE = 827,
    TEXT_AUTO = 50512,
    TEXT_AUTO_IN = 50511,
    TEXT_CAMERA = 828,
    REFRESH_TIMER = 0,
};
constexpr float BUTTON_MAX_WIDTH = 120, HUD_WIDTH = 130, SELECT_WIDTH = 360, SELECT_HEIGHT = 480;

// ---- Real world -------------------------------------------------------------------------------

void IRealSetCamera(bool on)
{
    // The switch goes both to the character client and to the camera's mode flag; cameraOn in the
    // table below reads back only the camera flag.
    CharCliSendMsg32(on);
    GmCamSetModeFlag(OB_CAMERA_MODE, on);
}

// Entries are matched to ObWorld's fields by position, so a field added or moved there needs the
// same change here.
const ObWorld s_realWorld = {
    MissionCliObserveGetCount,
    MissionCliObserveGetByIndex,
    MissionCliObserveFind,
    MissionCliObserveRequestList,
    MissionCliObserveJoin,
    RandomUnsigned,
    PrefGetFlag,
    PrefSetFlag,
    [] { return GmCamGetModeFlag(OB_CAMERA_MODE) != 0; },
    IRealSetCamera,
    TimeGetMs,
};
// Never null: ObWorldSetForTests puts the real world back when it is given null.
const ObWorld* s_world = &s_realWorld;

bool s_context = false;

// ---- Automatic-choice panel -------------------------------------------------------------------

class CObAutoPanel : public CtlInstance<CObAutoPanel>
{
public:
    void OnCreate(uintptr_t)
    {
        const unsigned tick =
            UiCtlBtnCreate(m_frameId, TICK_STYLES, OB_AUTO_CHILD_TICK, TEXT_AUTO, nullptr);
        // The saved setting is restored by checking the box and calling Start directly, without
        // waiting for a notification from the box.
        if (ObWorldGet().prefFlag(OB_PREF_AUTO))
        {
            FrameSendMsg(tick, CTLBTN_MSG_SET_CHECKED, 1, 0);
            Start();
        }
    }

    void OnMeasure(FrameMsgMeasure* m)
    {
        // A height of -1 makes Place measure without moving anything, so measuring and layout
        // share one calculation.
        m->result = {m->availableWidth, Place(m->availableWidth, -1)};
    }

    bool OnMessage(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t*)
    {
        switch (hdr.msgId)
        {
            case OB_AUTO_MSG_RESTART:
                // The countdown text exists only while the automatic choice is on. Without this
                // test a restart would subscribe to ticks for a panel that is switched off.
                if (FrameGetChild(m_frameId, OB_AUTO_CHILD_COUNTDOWN))
                    Restart();
                return false;
            case FRAME_MSG_UPDATE_TICK:
                if (wparam)
                    Tick(((const FrameMsgUpdateTick*)wparam)->step);
                return false;
            case FRAME_MSG_LAYOUT:
            {
                const FrameMsgLayout& l = *(const FrameMsgLayout*)wparam;
                Place(l.clientWidth, l.clientHeight);
                return false;
            }
            case FRAME_MSG_NOTIFY:
            {
                const FrameNotifyMsg& n = *(const FrameNotifyMsg*)wparam;
                if (n.childCode != OB_AUTO_CHILD_TICK)
                    return false;
                if (n.notifyId == CTLBTN_NOTIFY_CHECKED)
                    Start();
                else if (n.notifyId == CTLBTN_NOTIFY_UNCHECKED)
                    Stop();
                return false;
            }
            default:
                return false;
        }
    }

private:
    // May be called while already running: the text is created only if missing, and Restart begins
    // the count anew. The text has to exist before Restart, which writes the time into it. The
    // parent lays out again because the panel has grown by a line.
    void Start()
    {
        if (!FrameGetChild(m_frameId, OB_AUTO_CHILD_COUNTDOWN))
            FrameSetTextStyle(FrameCreate(m_frameId, COUNTDOWN_STYLES, OB_AUTO_CHILD_COUNTDOWN,
                                          CtlTextProc, 0, nullptr),
                              COUNTDOWN_TEXT_STYLE);
        Restart();
        ObWorldGet().setPrefFlag(OB_PREF_AUTO, 1);
        FrameRequestLayout(FrameGetParent(m_frameId));
    }

    // Undoes Start: the text, the tick subscription and the preference all go, and the parent
    // takes back the space. The old count may stay in m_countdown, since Restart sets it afresh.
    void Stop()
    {
        if (const unsigned text = FrameGetChild(m_frameId, OB_AUTO_CHILD_COUNTDOWN))
            FrameDestroy(text);
        FrameUnregisterMsg(m_frameId, FRAME_MSG_UPDATE_TICK);
        ObWorldGet().setPrefFlag(OB_PREF_AUTO, 0);
        FrameRequestLayout(FrameGetParent(m_frameId));
    }

    void Restart()
    {
        // Counts upwards from a negative number to zero. With 10 seconds it would start at -10,
        // and Tick treats the time as due once Whole() is no longer negative.
        m_countdown.Start(-OB_AUTO_SECONDS);
        FrameUnregisterMsg(m_frameId,
                           FRAME_MSG_UPDATE_TICK); // subscribed once, however often restarted
        FrameRegisterMsg(m_frameId, FRAME_MSG_UPDATE_TICK);
        ShowTime();
    }

    void Tick(float elapsed)
    {
        // While Advance returns false the text is left alone, which spares encoding it again on
        // every frame.
        if (!m_countdown.Advance(elapsed))
            return;
        ShowTime();
        if (m_countdown.Whole() < 0)
            return;
        // Unsubscribe first, then notify: the parent may answer with OB_AUTO_MSG_RESTART, which
        // subscribes again, and the reverse order would cancel that new subscription.
        FrameUnregisterMsg(m_frameId, FRAME_MSG_UPDATE_TICK);
        FrameNotifyParent(m_frameId, OB_AUTO_NOTIFY_DUE, 0, 0);
    }

    // Text 50511, a blank and the time left.
    void ShowTime()
    {
        const unsigned text = FrameGetChild(m_frameId, OB_AUTO_CHILD_COUNTDOWN);
        // No text means the automatic choice is off and there is nothing to write to.
        if (!text)
            return;
        TArray<uint16_t> coded;
        TextEncodeIntoNoArgs(&coded, TEXT_AUTO_IN);
        TextAppendEncoded(&coded, TEXT_ID_LITERAL, TEXT_PARAM_LITERAL_FIRST, u" ", 0u);
        TextAppendCodedInto(&coded, m_countdown.Text());
        CtlTextSetCodedText(text, coded.Ptr());
    }

    // The tick box, then a line's gap and the countdown, from the top; height < 0 only measures.
    float Place(float width, float height)
    {
        const unsigned tick = FrameGetChild(m_frameId, OB_AUTO_CHILD_TICK);
        const Vec2 box = FrameMeasure(tick, {width, 0});
        // Heights count from the bottom edge. With a height of 50, a box of 20, a line of 12 and a
        // text of 18, the box sits at 30 and the text at 50 - 32 - 18 = 0, and 50 is returned.
        if (height >= 0)
            FrameSetRect(tick, {0, height - box.y}, {std::min(box.x, width), box.y});
        float used = box.y;
        if (const unsigned text = FrameGetChild(m_frameId, OB_AUTO_CHILD_COUNTDOWN))
        {
            used += FrameGetTextHeight(m_frameId);
            const float h = FrameMeasure(text, {width, 0}).y;
            if (height >= 0)
                FrameSetRect(text, {0, height - used - h}, {width, h});
            used += h;
        }
        return used;
    }

    UiCountdown m_countdown;
};

// ---- Selection window -------------------------------------------------------------------------

std::vector<uint32_t> IKeys(unsigned list, uint32_t kind)
{
    std::vector<uint32_t> keys;
    // The list fills the local vector through the pointer while the message is being sent, so it
    // must not keep that pointer.
    FrameSendMsg(list, OB_LIST_MSG_KEYS, kind, (uintptr_t)&keys);
    // The sorted order is what the binary search in Rebuild needs, and it puts equal keys side by
    // side so that Rebuild can skip repeats.
    std::sort(keys.begin(), keys.end());
    return keys;
}

// Keeps the chosen game and whether a request to observe is waiting for its answer; together they
// decide if the Observe button is enabled. The button, a double click in the list and the
// automatic choice all end in Observe.
class CObSelect : public CtlInstance<CObSelect>
{
public:
    void OnCreate(uintptr_t)
    {
        const unsigned heading = FrameCreate(m_frameId, HEADING_STYLES, OB_SELECT_CHILD_HEADING,
                                             CtlTextProc, 0, nullptr);
        CtlTextSetCodedText(heading, TextEncodeString(TEXT_HEADING));
        const CtlViewCreate page = {0, CtlTextProc, (uintptr_t)TextEncodeString(TEXT_NO_GAMES)};
        FrameCreate(m_frameId, NO_GAMES_VIEW_STYLES, OB_SELECT_CHILD_NO_GAMES, UiCtlViewFrameProc,
                    (uintptr_t)&page, nullptr);
        FrameCreate(m_frameId, AUTO_STYLES, OB_SELECT_CHILD_AUTO, ObAutoPanelProc, 0, nullptr);
        const unsigned list =
            FrameCreate(m_frameId, 0, OB_SELECT_CHILD_LIST, ObGameListProc, 0, nullptr);
        // Hidden until the first table arrives; Rebuild then shows either the list or the no-games
        // view.
        FrameShow(list, false);
        UiCtlBtnCreate(m_frameId, BUTTON_STYLES, OB_SELECT_CHILD_CLOSE, TEXT_CLOSE, nullptr);
        UiCtlBtnCreate(m_frameId, BUTTON_STYLES, OB_SELECT_CHILD_OBSERVE, TEXT_OBSERVE, nullptr);
        // Both subscriptions come before the request at the end, so that even an immediate reply
        // finds the window listening.
        FrameRegisterMsg(m_frameId, OB_MSG_OBSERVE_ANSWERED);
        FrameRegisterMsg(m_frameId, OB_MSG_OBSERVE_LIST);
        UpdateButton();
        FrameSetTimer(m_frameId, REFRESH_TIMER, OB_REFRESH_SECONDS);
        ObWorldGet().requestList();
    }

    // A window of fixed size: the list scrolls inside it.
    void OnMeasure(FrameMsgMeasure* m) { m->result = {SELECT_WIDTH, SELECT_HEIGHT}; }

    bool OnMessage(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t*)
    {
        switch (hdr.msgId)
        {
            case FRAME_MSG_TIMER:
                if (wparam && ((const FrameMsgTimer*)wparam)->timerId == REFRESH_TIMER)
                {
                    ObWorldGet().requestList();
                    // Armed again at each firing to keep the refresh going. The new list is not
                    // read here but when OB_MSG_OBSERVE_LIST arrives.
                    FrameSetTimer(m_frameId, REFRESH_TIMER, OB_REFRESH_SECONDS);
                }
                return false;
            case OB_MSG_OBSERVE_ANSWERED:
                // The answer ends the wait whatever it was, and the button comes back if a game is
                // still selected.
                m_pending = false;
                UpdateButton();
                return false;
            case OB_MSG_OBSERVE_LIST:
                Rebuild();
                return false;
            case FRAME_MSG_LAYOUT:
            {
                const FrameMsgLayout& l = *(const FrameMsgLayout*)wparam;
                Place(l.clientWidth, l.clientHeight);
                return false;
            }
            case FRAME_MSG_NOTIFY:
                OnNotify(*(const FrameNotifyMsg*)wparam);
                return false;
            default:
                return false;
        }
    }

private:
    unsigned List() const { return FrameGetChild(m_frameId, OB_SELECT_CHILD_LIST); }

    void OnNotify(const FrameNotifyMsg& n)
    {
        switch (n.childCode)
        {
            case OB_SELECT_CHILD_LIST:
                // Collapsing a category takes its games out of the automatic choice at once,
                // without waiting for the next Rebuild. A double click is turned into a click on
                // the Observe button, whose notification comes back through this method.
                if (n.notifyId == OB_LIST_NOTIFY_EXPANDED)
                    ObPickSetExcluded(&ObPickGlobal(), IKeys(List(), OB_KEYS_COLLAPSED));
                else if (n.notifyId == OB_LIST_NOTIFY_DOUBLE)
                    FrameSendMsg(FrameGetChild(m_frameId, OB_SELECT_CHILD_OBSERVE),
                                 CTLBTN_MSG_CLICK, 0, 0);
                else if (n.notifyId == OB_LIST_NOTIFY_SELECTED)
                    Select((uint32_t)n.wparam);
                break;
            case OB_SELECT_CHILD_CLOSE:
                if (n.notifyId == CTLBTN_NOTIFY_CLICK)
                    FrameClose(m_frameId);
                break;
            case OB_SELECT_CHILD_OBSERVE:
                if (n.notifyId == CTLBTN_NOTIFY_CLICK)
                    Observe();
                break;
            case OB_SELECT_CHILD_AUTO:
                if (n.notifyId == OB_AUTO_NOTIFY_DUE)
                    AutoPick();
                break;
            default:
                break;
        }
    }

    void Select(uint32_t key)
    {
        // Also covers selecting 0 while nothing is selected.
        if (key == m_selected)
            return;
        m_selected = key;
        UpdateButton();
    }

    void UpdateButton()
    {
        // Has to be called after every change of m_selected or m_pending, as nothing else updates
        // the button.
        FrameEnable(FrameGetChild(m_frameId, OB_SELECT_CHILD_OBSERVE), !m_pending && m_selected);
    }

    void Observe()
    {
        if (!m_selected)
            return;
        // The selection can outlive its game, since the table changes between refreshes. Here
        // nothing is requested and m_pending stays false, so the button does not wait for an
        // answer that would never come.
        if (!ObWorldGet().find(m_selected))
        {
            LogMsg(LOG_ERROR, "Observer: game %08x is no longer listed", m_selected);
            return;
        }
        // Set before the request goes out; otherwise an answer arriving during the call would be
        // overwritten and the button would stay disabled.
        m_pending = true;
        UpdateButton();
        ObWorldGet().observe(m_selected);
    }

    void AutoPick()
    {
        const ObWorld& w = ObWorldGet();
        // Taking a key already moves the shared pick state on, even if the game then turns out to
        // be gone.
        const uint32_t key = ObPickNext(&ObPickGlobal(), w.random);
        if (key && w.find(key))
        {
            // Observe reads m_selected, so the key must be selected first.
            Select(key);
            Observe();
            return;
        }
        // Nothing to pick, or the picked game has left the table: count down again and try later.
        // After a successful pick no restart is sent from here.
        FrameSendMsg(FrameGetChild(m_frameId, OB_SELECT_CHILD_AUTO), OB_AUTO_MSG_RESTART, 0, 0);
    }

    // The list again from the observe table: games gone leave, new ones join.
    void Rebuild()
    {
        const ObWorld& w = ObWorldGet();
        const unsigned list = List();
        // Taken before any change, so the removals and additions below compare against the same
        // old list.
        const std::vector<uint32_t> listed = IKeys(list, OB_KEYS_ALL);
        std::vector<const MissionObserveGame*> games;
        for (unsigned at = 0, n = w.count(); at < n; ++at)
            if (const MissionObserveGame* g = w.byIndex(at))
                games.push_back(g);
        std::vector<uint32_t> table;
        for (const MissionObserveGame* g : games)
            table.push_back(g->gameKey);
        std::sort(table.begin(), table.end());
        // With 3, 3, 5, 8 listed and 5, 8, 9 in the table, 3 is removed once, 5 and 8 stay
        // untouched and 9 is added. Entries that stay are not rebuilt.
        for (size_t at = 0; at < listed.size(); ++at)
            if ((at == 0 || listed[at] != listed[at - 1]) &&
                !std::binary_search(table.begin(), table.end(), listed[at]))
                FrameSendMsg(list, OB_LIST_MSG_REMOVE, listed[at], 0);
        for (const MissionObserveGame* g : games)
            if (!std::binary_search(listed.begin(), listed.end(), g->gameKey))
                FrameSendMsg(list, OB_LIST_MSG_ADD, (uintptr_t)g, 0);
        ObPickState& pick = ObPickGlobal();
        // Asked only after the list has changed, because the list knows which categories are
        // collapsed. ObPickUpdate receives the expanded games alone, so games in collapsed
        // categories leave both pool and history, and count as new when a later Rebuild finds them
        // expanded.
        ObPickSetExcluded(&pick, IKeys(list, OB_KEYS_COLLAPSED));
        ObPickUpdate(&pick, IKeys(list, OB_KEYS_EXPANDED), w.random);
        // A refresh does not replace a choice already made. If the list has no game to offer, key
        // stays 0 and Select does nothing.
        if (!m_selected)
        {
            uint32_t key = 0;
            FrameSendMsg(list, OB_LIST_MSG_SELECT_FIRST, 0, (uintptr_t)&key);
            Select(key);
        }
        const bool any = !games.empty();
        // The two share one rectangle, so just one of them may be visible.
        FrameShow(list, any);
        FrameShow(FrameGetChild(m_frameId, OB_SELECT_CHILD_NO_GAMES), !any);
        FrameRequestLayout(m_frameId);
    }

    // The heading and the automatic choice from the top, each followed by a line's gap; the
    // buttons at the bottom right; the list or the no-games view in between.
    void Place(float width, float height)
    {
        const float line = FrameGetTextHeight(m_frameId);
        float top = height;
        // Stacks downwards from the top edge. With a height of 480, a line of 16 and children of
        // 20 each, the heading sits at 460 and the automatic choice at 424, leaving top at 408.
        for (const uint32_t code : {OB_SELECT_CHILD_HEADING, OB_SELECT_CHILD_AUTO})
        {
            const unsigned child = FrameGetChild(m_frameId, code);
            const float h = FrameMeasure(child, {width, 0}).y;
            FrameSetRect(child, {0, top - h}, {width, h});
            top -= h + line;
        }
        // Close takes the right corner and Observe goes directly to its left. In a width of 360
        // with both at the 120 limit, they start at 240 and 120.
        float right = width, buttons = 0;
        for (const uint32_t code : {OB_SELECT_CHILD_CLOSE, OB_SELECT_CHILD_OBSERVE})
        {
            const unsigned button = FrameGetChild(m_frameId, code);
            const Vec2 s = FrameMeasureUnbounded(button);
            const float w = std::min(s.x, BUTTON_MAX_WIDTH);
            right -= w;
            FrameSetRect(button, {std::max(right, 0.0f), 0}, {w, s.y});
            buttons = std::max(buttons, s.y);
        }
        // Half a line separates the buttons from the list: buttons 24 high and a line of 16 give
        // 32, so a top of 408 leaves the list 376.
        const float bottom = buttons + line / 2;
        // Hidden or not, both get the space, so switching between them needs no other position.
        // The lower bound of 0 prevents a negative height in a window too small for everything.
        for (const uint32_t code : {OB_SELECT_CHILD_LIST, OB_SELECT_CHILD_NO_GAMES})
            FrameSetRect(FrameGetChild(m_frameId, code), {0, bottom},
                         {width, std::max(top - bottom, 0.0f)});
    }

    // The chosen game's key, 0 for none.
    uint32_t m_selected = 0;
    // True from the request to observe until OB_MSG_OBSERVE_ANSWERED.
    bool m_pending = false;
};

// ---- Observer HUD panel -----------------------------------------------------------------------

class CObserveAuto : public CtlInstance<CObserveAuto>
{
public:
    void OnCreate(uintptr_t)
    {
        const ObWorld& w = ObWorldGet();
        FrameAddClass(m_frameId, UiCtlPanelFrameProc, HUD_PANEL_STYLE);
        const unsigned camera =
            UiCtlBtnCreate(m_frameId, TICK_STYLES, OB_HUD_CHILD_CAMERA, TEXT_CAMERA, nullptr);
        // Checked only if the camera mode is on and the preference is set too; creating the panel
        // reads the mode but does not switch it.
        FrameSendMsg(camera, CTLBTN_MSG_SET_CHECKED, w.cameraOn() && w.prefFlag(OB_PREF_CAMERA), 0);
        const unsigned hide = FrameCreate(m_frameId, HIDE_UI_STYLES, OB_HUD_CHILD_HIDE_UI,
                                          UiCtlHideUiProc, 0, nullptr);
        FrameSendMsg(hide, CTLBTN_MSG_SET_CHECKED, w.prefFlag(OB_PREF_HIDE_UI) != 0, 0);
    }

    // The width is fixed and the height is the sum of both boxes. Layout goes through the same
    // children in the same order, so a child added to one loop must be added to the other.
    void OnMeasure(FrameMsgMeasure* m)
    {
        float used = 0;
        for (const uint32_t code : {OB_HUD_CHILD_CAMERA, OB_HUD_CHILD_HIDE_UI})
            used += FrameMeasure(FrameGetChild(m_frameId, code), {HUD_WIDTH, 0}).y;
        m->result = {HUD_WIDTH, used};
    }

    bool OnMessage(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t*)
    {
        if (hdr.msgId == FRAME_MSG_LAYOUT)
        {
            const FrameMsgLayout& l = *(const FrameMsgLayout*)wparam;
            // Boxes of 20 and 22 in a height of 42 are placed at 22 and 0, the camera box on top.
            float top = l.clientHeight;
            for (const uint32_t code : {OB_HUD_CHILD_CAMERA, OB_HUD_CHILD_HIDE_UI})
            {
                const unsigned child = FrameGetChild(m_frameId, code);
                const Vec2 s = FrameMeasure(child, {l.clientWidth, 0});
                FrameSetRect(child, {0, top - s.y}, {std::min(s.x, l.clientWidth), s.y});
                top -= s.y;
            }
            return false;
        }
        if (hdr.msgId != FRAME_MSG_NOTIFY)
            return false;
        const FrameNotifyMsg& n = *(const FrameNotifyMsg*)wparam;
        // Other notifications must stop here, since the next test would take anything but CHECKED
        // as switching off.
        if (n.notifyId != CTLBTN_NOTIFY_CHECKED && n.notifyId != CTLBTN_NOTIFY_UNCHECKED)
            return false;
        const bool on = n.notifyId == CTLBTN_NOTIFY_CHECKED;
        const ObWorld& w = ObWorldGet();
        if (n.childCode == OB_HUD_CHILD_CAMERA)
        {
            // The camera is switched at once and the choice saved for later, whereas the other box
            // only stores its preference.
            w.setCamera(on);
            w.setPrefFlag(OB_PREF_CAMERA, on);
        }
        else if (n.childCode == OB_HUD_CHILD_HIDE_UI)
            w.setPrefFlag(OB_PREF_HIDE_UI, on);
        return false;
    }
};

} // namespace

const ObWorld& ObWorldGet()
{
    return *s_world;
}

// Null restores the real world. Only the pointer is kept, so the caller's object must live until
// it is replaced.
void ObWorldSetForTests(const ObWorld* world)
{
    s_world = world ? world : &s_realWorld;
}

// The frame system gets this plain function, which passes each message on to the class; the two
// functions after it do the same for their panels.
uintptr_t ObGameSelectProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return CObSelect::FrameProc(hdr, wparam, lparam);
}

uintptr_t ObAutoPanelProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return CObAutoPanel::FrameProc(hdr, wparam, lparam);
}

uintptr_t ObserveAutoProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return CObserveAuto::FrameProc(hdr, wparam, lparam);
}

void ObContextCreate()
{
    // Creating is allowed only while no context exists, so each create needs a destroy before the
    // next.
    ASSERT_TEXT(!s_context, "!s_context");
    s_context = true;
}

void ObContextReset()
{
    // Requires an existing context and leaves the flag set.
    ASSERT_TEXT(s_context, "s_context");
}

void ObContextDestroy()
{
    // Nothing is asserted here, so a call without a context simply leaves the flag false.
    s_context = false;
}

bool ObContextExists()
{
    return s_context;
}
