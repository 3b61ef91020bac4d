// The mission status frame and its rows.
#include "Vy/Ui/Hud/HudMissionStatus.h"

#include "Vy/Ui/Hud/HudLocal.h"
#include "Vy/Ui/Hud/HudWorld.h"
#include "Vy/Ui/Score/Score.h"
#include "Vy/Ui/UiCtlInstance.h"
#include "Vy/Ui/UiDraw.h"

#include "Vy/Const/ConstTime.h"
#include "Vy/Mission/MissionCliMatch.h"
#include "Vy/Mission/MissionCliTourn.h"
#include "Vy/Party/PartyCli.h"

#include "Engine/Controls/CtlButton.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Text/Text.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Log.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{

// Shows the mission's status rows above the score box: a party notice, the mission clock and a
// tournament notice, at most two at once. The frame translates mission and party messages into a
// GmStatusRowMsg, builds a fresh row frame for it and sends it that message once. From then on the
// row runs by itself: GmStatusRowTimer computes its time and flash state, a short frame timer
// drives it, and its buttons broadcast requests or cancel the party's entry. Adding or removing a
// row also decides whether the score box is visible.
constexpr float GM_STATUS_GAP = 10;
constexpr float GM_STATUS_ROW_GAP = 4;
constexpr float GM_STATUS_FLASH_SECONDS = 30;
// Shorter than the second that is displayed, so the text changes soon after the rounded second
// does.
constexpr float GM_STATUS_TICK = 0.25f;
constexpr float GM_STATUS_TEXT_WIDTH = 300;
constexpr uint32_t GM_STATUS_ROW_BACK = 0xC0101010;
constexpr uint32_t GM_STATUS_ROW_TINT = 0x40FF0000;
constexpr uint32_t GM_STATUS_BUTTON_TEXT[3] = {1210, 24, 63139};
// The buttons in creation order: child 2 (bit 0x40), child 0 (bit 0x2), child 1 (bit 0x8).
constexpr uint32_t GM_STATUS_BUTTON_ORDER[3] = {2, 0, 1};
// Indexed by the button's child code, as is GM_STATUS_BUTTON_TEXT; GM_STATUS_BUTTON_ORDER holds
// such codes, not positions in these arrays.
constexpr uint32_t GM_STATUS_BUTTON_BITS[3] = {GM_STATUS_ROW_BUTTON_0, GM_STATUS_ROW_BUTTON_1,
                                              GM_STATUS_ROW_BUTTON_2};
// Also the order on screen: from the top down when stacked, from left to right when side by side.
constexpr uint32_t GM_STATUS_ROW_ORDER[3] = {GM_STATUS_CHILD_REDIRECT, GM_STATUS_CHILD_CLOCK,
                                            GM_STATUS_CHILD_PARTY_WAIT};

// One row: an optional description, an optional timer and up to three buttons. The flags inside
// m_timer describe the buttons and the tint even when the row has no running timer.
class CMissionStatusRow : public UiCtlInstance
{
public:
    void OnFrameCreate(uintptr_t) override
    {
        FrameRegisterMsg(m_frameId, UI_MSG_STATUS_AUTO_TOURNAMENT);
    }

    bool OnControlMsg(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t*)
    {
        if (hdr.msgId == GM_STATUS_MSG_ROW && wparam)
        {
            SetStatus(*(const GmStatusRowMsg*)wparam);
            return true;
        }
        if (hdr.msgId == UI_MSG_STATUS_AUTO_TOURNAMENT)
        {
            // A nonzero wparam disables button 2 and zero enables it again. CreateButtons asks for
            // the same state, because a button made later has missed this message.
            if (const unsigned b = FrameGetChild(m_frameId, 2))
                FrameEnable(b, wparam == 0);
            return false;
        }
        return false;
    }

    // Applies a whole row state. Children that already exist are reused for the texts, while the
    // buttons are rebuilt from the flags.
    void SetStatus(const GmStatusRowMsg& msg)
    {
        ASSERT_TEXT(msg.clockSeconds == 0 || msg.timerType != TIMER_TYPE_NONE,
                    "msg.clockSeconds == 0 || msg.timerType != TIMER_TYPE_NONE");
        m_value = msg.value;
        // Set here because Start is not called for a row without a timer, yet CreateButtons and
        // the painting read these flags.
        m_timer.flags = msg.flags;
        FrameKillTimer(m_frameId, 0);
        unsigned timerText = FrameGetChild(m_frameId, GM_STATUS_ROW_CHILD_TIMER);
        if (msg.timerType == TIMER_TYPE_NONE)
        {
            if (timerText)
                FrameDestroy(timerText);
            m_timer.type = TIMER_TYPE_NONE;
        }
        else
        {
            m_timer.Start(msg.timerType, msg.clockSeconds, msg.flags);
            if (!timerText)
            {
                timerText = FrameCreate(m_frameId, 0x80300, GM_STATUS_ROW_CHILD_TIMER, CtlTextProc, 0, nullptr);
                FrameSetTextStyle(timerText, 8);
            }
            // Needs the text child made above. Forced and with no time elapsed, it shows the
            // starting value at once and arms the frame timer.
            UpdateTimer(true, 0);
        }
        unsigned text = FrameGetChild(m_frameId, GM_STATUS_ROW_CHILD_TEXT);
        if (!HudCodedEmpty(msg.description))
        {
            if (!text)
            {
                text = FrameCreate(m_frameId, 0x4300, GM_STATUS_ROW_CHILD_TEXT, CtlTextProc, 0, nullptr);
                FrameSetTextStyle(text, 8);
            }
            FrameSendMsg(text, CTLTEXT_MSG_SET_CODED, (uintptr_t)msg.description, 0);
        }
        else if (text)
            FrameDestroy(text);
        // Comes after the timer's first update, which may already have set the flash flag that the
        // buttons are built from.
        CreateButtons();
        FrameClearContent(m_frameId);
        FrameRequestLayout(m_frameId);
    }

    // Builds the buttons from m_timer.flags. The flash is switched on when a button is made and
    // nothing here switches it off, so a change of the flash flag means a rebuild.
    void CreateButtons()
    {
        for (uint32_t code = 0; code < 3; ++code)
            if (const unsigned b = FrameGetChild(m_frameId, code))
                FrameDestroy(b);
        for (uint32_t code : GM_STATUS_BUTTON_ORDER)
        {
            if (!(m_timer.flags & GM_STATUS_BUTTON_BITS[code]))
                continue;
            const CtlBtnCreateParam param = {TextEncodeString(GM_STATUS_BUTTON_TEXT[code])};
            const unsigned b = FrameCreate(m_frameId, 0x40300, code, CtlBtnProc, (uintptr_t)&param, nullptr);
            if (code == 2)
            {
                // Stays 0 when nobody answers the query, which leaves the button enabled.
                uint32_t busy = 0;
                FrameBroadcastMsg(UI_MSG_STATUS_QUERY_BUTTON_C, 0, (uintptr_t)&busy);
                FrameEnable(b, busy == 0);
            }
            if (code == 0 && (m_timer.flags & GM_STATUS_ROW_FLASH))
            {
                const float period = 0.5f;
                FrameSendMsg(b, 91, (uintptr_t)&period, 0);
            }
        }
    }

    // Advances the time and rewrites the text when the shown second changes or the update is
    // forced.
    void UpdateTimer(bool forced, float elapsed)
    {
        bool flashChanged = false;
        if (m_timer.Update(forced, elapsed, HudWorldGet().missionClockSeconds(), &flashChanged))
        {
            if (flashChanged)
                CreateButtons();
            if (const unsigned t = FrameGetChild(m_frameId, GM_STATUS_ROW_CHILD_TIMER))
                FrameSendMsg(t, CTLTEXT_MSG_SET_CODED, (uintptr_t)ConstTimeFormatDuration(m_timer.shown), 0);
        }
        // Armed again on each call, even when the shown second stayed the same; otherwise the
        // clock would stop at the first such tick.
        FrameSetTimer(m_frameId, 0, GM_STATUS_TICK);
    }

    void OnFrameTimer(const FrameMsgTimer& t) override
    {
        // A row whose timer type is none does not arm the timer again, which ends the chain.
        if (t.timerId == 0 && m_timer.type != TIMER_TYPE_NONE)
            UpdateTimer(false, t.elapsed);
    }

    // Buttons 0 and 2 broadcast the row's value, so that the receiver can tell which notice is
    // meant; button 1 acts on the party directly.
    void OnFrameNotify(const FrameNotifyMsg& n) override
    {
        if (n.notifyId != 7)
            return;
        if (n.childCode == 0)
            FrameBroadcastMsg(UI_MSG_STATUS_ROW_REQUEST_A, (uintptr_t)&m_value, 0);
        else if (n.childCode == 1)
        {
            // Disabled first, so a second click cannot cancel again. It stays so until the buttons
            // are rebuilt or the row is replaced.
            FrameEnable(n.childId, false);
            HudWorldGet().partyCancelEntry();
        }
        else if (n.childCode == 2)
            FrameBroadcastMsg(UI_MSG_STATUS_ROW_REQUEST_C, (uintptr_t)&m_value, 0);
    }

    void OnFramePaint(const FrameMsgContent& paint) override
    {
        if (!(paint.layers & 1))
            return;
        // The tint needs both flags. Rows made through SetRow have the first one in any case; the
        // clock row has it when its record's flag0 is set.
        const bool tinted = (m_timer.flags & GM_STATUS_ROW_TOOLTIP_SKIN) && (m_timer.flags & GM_STATUS_ROW_TINTED);
        UiAddSolidQuad(m_frameId, {0, 0, paint.clientWidth, paint.clientHeight},
                       tinted ? GM_STATUS_ROW_TINT : GM_STATUS_ROW_BACK, 0);
    }

    // The pieces from the top down: description, timer, buttons 2, 0, 1.
    template <typename F> void ForPieces(F f)
    {
        // Children that do not exist are skipped, so they take no space in layout or measuring.
        for (uint32_t code : {(uint32_t)GM_STATUS_ROW_CHILD_TEXT, (uint32_t)GM_STATUS_ROW_CHILD_TIMER, 2u, 0u, 1u})
            if (const unsigned c = FrameGetChild(m_frameId, code))
                f(c, code);
    }

    Vec2 PieceSize(unsigned c, uint32_t code)
    {
        // Relies on the codes 0 to 2 being buttons and the text children having higher ones.
        // Buttons have a fixed width of 100, and the description is measured against
        // GM_STATUS_TEXT_WIDTH.
        if (code >= 3)
            return FrameMeasure(c, {code == GM_STATUS_ROW_CHILD_TEXT ? GM_STATUS_TEXT_WIDTH : 0, 0});
        return {100, FrameMeasureUnbounded(c).y};
    }

    void OnFrameLayout(const FrameMsgLayout& l) override
    {
        // The pieces are centred and placed downwards from the top edge, as y grows upwards. In a
        // row 100 high, pieces of 30 and 20 stand at y 70 and 46.
        float top = l.clientHeight;
        ForPieces([&](unsigned c, uint32_t code) {
            const Vec2 size = PieceSize(c, code);
            FrameSetRect(c, {(l.clientWidth - size.x) / 2, top - size.y}, size);
            top -= size.y + GM_STATUS_ROW_GAP;
        });
    }

    void OnFrameMeasure(FrameMsgMeasure* m) override
    {
        Vec2 size = {0, 0};
        unsigned count = 0;
        ForPieces([&](unsigned c, uint32_t code) {
            const Vec2 piece = PieceSize(c, code);
            size.x = std::max(size.x, piece.x);
            // The gap is added before each piece except the first; a margin of 14 across and 18 in
            // height follows below.
            size.y += piece.y + (count++ ? GM_STATUS_GAP : 0);
        });
        m->result = {size.x + 14, size.y + 18};
    }

    GmStatusRowTimer m_timer;
    uint32_t m_value = 0;
};

// The frame that owns the rows and the score box. Rows are found by child code, so a kind of row
// exists at most once, and a new message for it replaces the old row.
class CMissionStatus : public UiCtlInstance
{
public:
    void OnFrameCreate(uintptr_t) override
    {
        FrameCreate(m_frameId, 0x300, GM_STATUS_CHILD_SCORE, ScoreBoxContainerProc, 0, nullptr);
        for (uint32_t msg : {(uint32_t)UI_MSG_STATUS_CHAR_QUERY, 0x10000118u, 0x1000012Du, 0x10000130u,
                             0x1000013Du, 0x10000093u, 0x10000094u, 0x1000009Cu})
            FrameRegisterMsg(m_frameId, msg);
    }

    bool OnControlMsg(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t* result)
    {
        const HudWorld& w = HudWorldGet();
        switch (hdr.msgId)
        {
            case MISSION_MSG_CLOCK:
            {
                if (!wparam)
                    return false;
                const MissionClockRecord& r = *(const MissionClockRecord*)wparam;
                RemoveRow(GM_STATUS_CHILD_CLOCK);
                uint32_t flags = r.flag0 ? (uint32_t)GM_STATUS_ROW_TOOLTIP_SKIN : 0u;
                // Button 1 of the clock row, which cancels the party's entry, appears for the
                // leader of an entered party on map kind 0, except on mission type 4.
                if (w.mapKind() == 0 && w.missionType() != 4 && w.partyEntered() && w.partyLeader())
                    flags |= GM_STATUS_ROW_BUTTON_1;
                // The caption is the row's description, a coded text from the server; one that
                // fails the check is logged and the row goes without it.
                const uint16_t* caption = (const uint16_t*)r.caption;
                const uint16_t* text = nullptr;
                if (caption && caption[0] && TextValidateCoded(caption))
                    text = caption;
                else if (caption && caption[0])
                    LogMsg(2, "Mission status: a clock caption that is no coded text; shown without it");
                // Goes past SetRow, which would add GM_STATUS_ROW_TOOLTIP_SKIN regardless of
                // flag0. The seconds stay 0, since a game clock row reads the mission clock at
                // each update.
                SetRowRaw(GM_STATUS_CHILD_CLOCK,
                          {0, 0, flags, text, r.flag1 == 0 ? TIMER_TYPE_GAME_CLOCK : TIMER_TYPE_NONE, 0});
                return false;
            }
            case MISSION_MSG_CLOCK_REMOVED: RemoveRow(GM_STATUS_CHILD_CLOCK); return false;
            case PARTY_MSG_TEXT_NOTICE:
            {
                if (!wparam)
                    return false;
                // The payload is three words: the coded text, whether button 1 is wanted, and the
                // seconds to count down. An empty text takes the row away.
                const uintptr_t* p = (const uintptr_t*)wparam;
                const uint16_t* text = (const uint16_t*)p[0];
                const uint32_t seconds = (uint32_t)p[2];
                if (HudCodedEmpty(text))
                    RemoveRow(GM_STATUS_CHILD_REDIRECT);
                else
                    SetRow(GM_STATUS_CHILD_REDIRECT, text, seconds,
                           seconds ? TIMER_TYPE_COUNTDOWN : TIMER_TYPE_NONE, p[1] ? (uint32_t)GM_STATUS_ROW_BUTTON_1 : 0u, 0);
                return false;
            }
            case MISSION_MSG_TOURN_NOTICE:
            {
                if (!wparam)
                    return false;
                const MissionTournNotice& n = *(const MissionTournNotice*)wparam;
                if (HudCodedEmpty(n.text))
                {
                    RemoveRow(GM_STATUS_CHILD_PARTY_WAIT);
                    return false;
                }
                // The bits of kind combine: 5 gives a tinted row with buttons 0 and 2. The
                // notice's index becomes the row's value, which those buttons send back.
                uint32_t flags = 0;
                if (n.kind & 0x1)
                    flags |= GM_STATUS_ROW_TINTED | GM_STATUS_ROW_BUTTON_0;
                if (n.kind & 0x2)
                    flags |= GM_STATUS_ROW_BUTTON_1;
                if (n.kind & 0x4)
                    flags |= GM_STATUS_ROW_BUTTON_2;
                SetRow(GM_STATUS_CHILD_PARTY_WAIT, n.text, n.seconds,
                       n.seconds ? TIMER_TYPE_COUNTDOWN : TIMER_TYPE_NONE, flags, n.index);
                return false;
            }
            case PARTY_MSG_WAITING:
                if (wparam && ((const uintptr_t*)wparam)[0] == 0)
                {
                    // The notice and the wait for the leader share one row, so the old content
                    // goes first and the wait is shown if the party is still locked.
                    RemoveRow(GM_STATUS_CHILD_REDIRECT);
                    if (w.partyLocked())
                        ShowLeaderWait(true);
                }
                return false;
            case PARTY_MSG_LOCKED:
                ShowLeaderWait(wparam && ((const uintptr_t*)wparam)[0] != 0);
                return false;
            case GM_STATUS_MSG_LEADER_WAIT: ShowLeaderWait(wparam != 0); return true;
            case UI_MSG_STATUS_CHAR_QUERY:
                *result = 1;
                return true;
        }
        return false;
    }

    // Does nothing for the leader, whose notice row therefore stays as it is, even when waiting is
    // false.
    void ShowLeaderWait(bool waiting)
    {
        const HudWorld& w = HudWorldGet();
        if (w.partyLeader())
            return;
        if (!waiting)
        {
            RemoveRow(GM_STATUS_CHILD_REDIRECT);
            return;
        }
        const uint16_t* name = nullptr;
        // Without a leader the row is left unchanged.
        if (!w.partyLeaderName(&name))
        {
            LogMsg(2, "Mission status: the party has no leader to wait for");
            return;
        }
        // The name is copied before the line is encoded, so the argument does not depend on a text
        // buffer that another encode call could reuse. An empty name is replaced by string 3.
        std::vector<uint16_t> copy;
        const uint16_t* leader = HudCodedEmpty(name) ? TextEncodeString(3) : name;
        for (const uint16_t* c = leader; *c; ++c)
            copy.push_back(*c);
        copy.push_back(0);
        SetRow(GM_STATUS_CHILD_REDIRECT, TextEncodeStringArgs(GM_STATUS_LEADER_WAIT_TEXT, 10, copy.data(), 0), 0,
               TIMER_TYPE_NONE, GM_STATUS_ROW_LEADER_WAIT, 0);
    }

    // Rows that are being destroyed do not count, so a row just taken away frees its place.
    unsigned RowCount()
    {
        unsigned n = 0;
        for (uint32_t code : GM_STATUS_ROW_ORDER)
            n += Live(code) ? 1 : 0;
        return n;
    }

    void SetRow(uint32_t code, const uint16_t* text, uint32_t seconds, uint32_t timerType,
                uint32_t flags, uint32_t value)
    {
        SetRowRaw(code, {seconds, 0, flags | GM_STATUS_ROW_TOOLTIP_SKIN, text, timerType, value});
    }

    // Replaces the row of this code, or refuses it when two others are live. With the notice and
    // the clock shown, a new clock is accepted, as the old one is destroyed before counting, but a
    // tournament row is turned down and logged.
    void SetRowRaw(uint32_t code, const GmStatusRowMsg& msg)
    {
        if (const unsigned old = FrameGetChild(m_frameId, code))
            FrameDestroy(old);
        if (RowCount() >= 2)
        {
            LogMsg(2, "Mission status: row %u would be a third row; the two shown stay", code);
            UpdateScoreBox();
            return;
        }
        const unsigned row = FrameCreate(m_frameId, 0x300, code, GmMissionStatusRowProc, 0, nullptr);
        // The row is created empty; this message fills it, and must come before the layouts
        // requested below measure it.
        FrameSendMsg(row, GM_STATUS_MSG_ROW, (uintptr_t)&msg, 0);
        UpdateScoreBox();
        FrameRequestParentLayout(m_frameId);
        FrameRequestLayout(m_frameId);
    }

    void RemoveRow(uint32_t code)
    {
        if (const unsigned row = FrameGetChild(m_frameId, code))
            FrameDestroy(row);
        UpdateScoreBox();
        FrameRequestLayout(m_frameId);
    }

    // The notice and tournament rows hide the score box, while the clock row leaves it visible.
    // Must run after each change of the rows, since layout and measuring go by whether the box is
    // shown.
    void UpdateScoreBox()
    {
        const bool shown = !Live(GM_STATUS_CHILD_REDIRECT) && !Live(GM_STATUS_CHILD_PARTY_WAIT);
        FrameShow(FrameGetChild(m_frameId, GM_STATUS_CHILD_SCORE), shown);
    }

    // A frame can still be found while it is being destroyed, so its existence alone is not
    // enough.
    bool Live(uint32_t code)
    {
        const unsigned row = FrameGetChild(m_frameId, code);
        return row && !FrameIsDestroying(row);
    }

    // A score box that is wider than tall puts the rows next to each other. Its shape decides this
    // even while it is hidden.
    bool SideBySide(float W, float H)
    {
        const Vec2 score = FrameMeasure(FrameGetChild(m_frameId, GM_STATUS_CHILD_SCORE), {W, H});
        return score.x > score.y;
    }

    void OnFrameLayout(const FrameMsgLayout& l) override
    {
        const float W = l.clientWidth, H = l.clientHeight;
        std::vector<unsigned> rows;
        for (uint32_t code : GM_STATUS_ROW_ORDER)
            if (Live(code))
                rows.push_back(FrameGetChild(m_frameId, code));
        // The height used up at the top, gap included; the score box goes directly below it.
        float band = 0;
        if (SideBySide(W, H))
        {
            for (size_t i = 0; i < rows.size(); ++i)
            {
                const Vec2 s = FrameMeasureUnbounded(rows[i]);
                // One row is centred; two leave 10 between them around the middle. With W 400 and
                // rows 100 wide, a single row stands at x 150 and a pair at 95 and 205.
                float x = W / 2 - s.x / 2;
                if (rows.size() == 2)
                    x = i == 0 ? W / 2 - 5 - s.x : W / 2 + 5;
                FrameSetRect(rows[i], {x, H - s.y}, s);
                band = std::max(band, s.y + GM_STATUS_GAP);
            }
        }
        else
            for (unsigned row : rows)
            {
                const Vec2 s = FrameMeasureUnbounded(row);
                // With H 300 and two rows 50 high, the first stands at y 250 and the second at
                // 190, and band ends at 120.
                FrameSetRect(row, {(W - s.x) / 2, H - band - s.y}, s);
                band += s.y + GM_STATUS_GAP;
            }
        const unsigned score = FrameGetChild(m_frameId, GM_STATUS_CHILD_SCORE);
        if (FrameIsShown(score))
        {
            const Vec2 s = FrameMeasure(score, {W, H});
            FrameSetRect(score, {(W - s.x) / 2, H - band - s.y}, s);
        }
    }

    // Adds up the heights as if the rows were stacked, even where layout sets them side by side,
    // so the result covers both arrangements. The space offered is the minimum.
    void OnFrameMeasure(FrameMsgMeasure* m) override
    {
        Vec2 size = {0, 0};
        unsigned count = 0;
        for (uint32_t code : GM_STATUS_ROW_ORDER)
            if (Live(code))
            {
                const Vec2 s = FrameMeasureUnbounded(FrameGetChild(m_frameId, code));
                size.x = std::max(size.x, s.x);
                size.y += s.y + (count++ ? GM_STATUS_GAP : 0);
            }
        const unsigned score = FrameGetChild(m_frameId, GM_STATUS_CHILD_SCORE);
        if (FrameIsShown(score))
            size.y += FrameMeasure(score, {m->availableWidth, m->availableHeight}).y + GM_STATUS_GAP;
        m->result = {std::max(size.x, m->availableWidth), std::max(size.y, m->availableHeight)};
    }
};

} // namespace

// The value 0xFFFFFFFF for shown stands for nothing displayed yet. The given seconds matter to a
// countdown alone; the other types begin at 0.
void GmStatusRowTimer::Start(uint32_t timerType, uint32_t clockSeconds, uint32_t rowFlags)
{
    type = timerType;
    flags = rowFlags;
    shown = 0xFFFFFFFF;
    if (type == TIMER_TYPE_COUNTDOWN)
    {
        seconds = clockSeconds;
        ASSERT_TEXT(seconds > 0, "m_timeSec > 0");
    }
    else
        seconds = 0;
}

// Returns whether the text must be written again, which is the case when the rounded second
// changed or the caller forces it.
bool GmStatusRowTimer::Update(bool forced, float elapsed, float missionClockSeconds, bool* flashChanged)
{
    *flashChanged = false;
    switch (type)
    {
        // Stops at zero, so a finished countdown keeps showing 0.
        case TIMER_TYPE_COUNTDOWN: seconds = std::max(0.0, seconds - elapsed); break;
        case TIMER_TYPE_COUNTUP: seconds += elapsed; break;
        case TIMER_TYPE_GAME_CLOCK: seconds = missionClockSeconds; break;
        default: return false;
    }
    const uint32_t whole = (uint32_t)std::lround(seconds);
    if (whole == shown && !forced)
        return false;
    shown = whole;
    // Reached when the shown second changes or on a forced update. A countdown from 31 in steps of
    // 0.25 first shows 30 at 30.25, still without flash; the flag is set when 29 appears at 29.25.
    // A countdown started at 30 flashes at once.
    if (type == TIMER_TYPE_COUNTDOWN && (flags & GM_STATUS_ROW_BUTTON_0))
    {
        const uint32_t before = flags;
        if (seconds > GM_STATUS_FLASH_SECONDS)
            flags &= ~GM_STATUS_ROW_FLASH;
        else
            flags |= GM_STATUS_ROW_FLASH;
        *flashChanged = before != flags;
    }
    return true;
}

uintptr_t GmMissionStatusProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return UiCtlInstance::FrameProc<CMissionStatus>(hdr, wparam, lparam);
}

uintptr_t GmMissionStatusRowProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return UiCtlInstance::FrameProc<CMissionStatusRow>(hdr, wparam, lparam);
}
