// The damage monitor and its rows.
#include "Vy/Ui/Hud/GmDmgMonitor.h"

#include "Vy/AgentView/AvChar.h"
#include "Vy/AgentView/AvCharData.h"
#include "Vy/AgentView/AvCharEntry.h"
#include "Vy/Char/CharCli.h"
#include "Vy/Const/ConstSkill.h"
#include "Vy/Mission/MissionCli.h"
#include "Vy/Ui/Controls/GmCtlSkImage.h"
#include "Vy/Ui/Hud/GmTipSkill.h"
#include "Vy/Ui/Hud/HelpGuide.h"
#include "Vy/Ui/UiCtlInstance.h"

#include "Engine/Controls/CtlList.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameInput.h"
#include "Engine/Frame/FrameText.h"
#include "Engine/Text/Text.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Log.h"

#include <algorithm>
#include <cmath>

namespace
{

constexpr uint32_t TEXT_HIT_COUNT = 55319;
constexpr int32_t ROW_TEXT_STYLE = 7;
constexpr uint32_t ROW_TEXT_COLOR = 0xFFFF8080;
constexpr uint32_t NAME_STYLES = 0x100;
constexpr uint32_t COUNT_STYLES = 0x8101; // hidden while the count is 1
constexpr uint32_t ICON_MOUSE_FLAGS = 16;
constexpr uint32_t LIST_MSG_DESTROY_ITEM = 86;
constexpr uint32_t STAT_DEAD = 0x10;
// The fade runs towards 0, and a row counts as gone a little before that, without waiting for an
// exact 0.
constexpr float FADED = 0.05f;
constexpr uint32_t TIP_LEFT_SIDE = FRAME_TIP_LEFT | FRAME_TIP_TOP, TIP_RIGHT_SIDE = FRAME_TIP_RIGHT | FRAME_TIP_TOP;

// True while the controlled agent is dead, which keeps the rows readable after a death. Without a
// controlled agent, or for an observer, rows are never held. The stat starts zeroed, so a read
// that fills in nothing counts as alive.
bool IHoldRows()
{
    const uint32_t agent = CharCliAgentGetControlled();
    if (!agent || MissionCliIsObserver())
        return false;
    AvCharStatBar bar = {};
    AvGetStat(agent, &bar);
    return (bar.status & STAT_DEAD) != 0;
}

float ILineHeight(unsigned frame)
{
    return FrameGetTextHeight(frame);
}

const GmDmgMonitorWorld GAME_WORLD = {IHoldRows, ILineHeight};
// Rows and monitor reach the game state and the font only through this table, so another one can
// be put in their place. It is never null.
const GmDmgMonitorWorld* s_world = &GAME_WORLD;

float IRowHeight(unsigned frame)
{
    return GmDmgMonitorRowHeight(s_world->lineHeight(frame));
}

// One line of the monitor: the hits of one skill. A row is in use while m_skill is not 0. Each Set
// restarts its time; after the linger time it fades, and once nearly invisible it sets m_skill to
// 0 but stays in the list as a free row for the monitor to fill again.
class CGmDmgRow : public UiCtlInstance
{
public:
    bool OnControlMsg(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam, uintptr_t* result)
    {
        *result = 0;
        switch (hdr.msgId)
        {
            // Sent before SET when a row changes to another skill. It touches only the count;
            // skill, amount and time are left to Set.
            case GM_DMGROW_MSG_RESET:
                m_count = 1;
                FrameShow(Child(GM_DMGROW_CHILD_COUNT), false);
                return true;
            // IDLE and GET answer through lparam, which must point to a float or a GmDmgEvent. A
            // skill of 0 in the answer to GET marks the row as free.
            case GM_DMGROW_MSG_IDLE: *(float*)lparam = m_idle; return true;
            case GM_DMGROW_MSG_GET: *(GmDmgEvent*)lparam = {m_amount, m_skill}; return true;
            // Follows a SET for the same skill. Set leaves the count alone, so this is the one
            // place where it grows.
            case GM_DMGROW_MSG_HIT:
                ++m_count;
                ShowCount();
                return true;
            case GM_DMGROW_MSG_SET: Set(*(const GmDmgEvent*)wparam); return true;
            default: return false;
        }
    }

    void OnFrameCreate(uintptr_t createParam) override
    {
        FrameSetMouseFlags(m_frameId, 0, 0xFFFFFFFF);
        // The texts are made before Set runs, because Set fills them in.
        const unsigned name = FrameCreate(m_frameId, NAME_STYLES, GM_DMGROW_CHILD_NAME, CtlTextProc, 0, nullptr);
        const unsigned count = FrameCreate(m_frameId, COUNT_STYLES, GM_DMGROW_CHILD_COUNT, CtlTextProc, 0, nullptr);
        for (const unsigned text : {name, count})
        {
            FrameSetMouseFlags(text, 0, 0xFFFFFFFF);
            FrameSetTextStyle(text, ROW_TEXT_STYLE);
            FrameSendMsg(text, CTLTEXT_MSG_SET_COLOR, ROW_TEXT_COLOR, 0);
        }
        FrameRegisterMsg(m_frameId, FRAME_MSG_UPDATE_TICK);
        // The create parameter must point to the first event; a row is never created empty.
        Set(*(const GmDmgEvent*)createParam);
    }

    void OnFrameTick(const FrameMsgUpdateTick& tick) override
    {
        // The time runs on even while rows are held, so a row past its linger time starts to fade
        // on the first tick after the hold ends. The pop-in also comes before the returns below,
        // so it finishes in a held row.
        m_idle += tick.step;
        if (m_popping)
            PopIn();
        if (!m_skill || s_world->holdRows())
            return;
        // A row whose icon is under the mouse does not start to fade, so its tooltip can be read.
        const unsigned icon = Child(GM_DMGROW_CHILD_ICON);
        if (icon && FrameGetMouseFocus() == icon)
            return;
        if (m_idle <= GM_DMGMON_LINGER_SECONDS)
            return;
        // The fade is started once; without the flag each tick would start it over and it would
        // never finish. Later ticks only wait for the opacity to drop, then free the row.
        if (!m_fading)
        {
            FrameFadeOpacity(m_frameId, 1, 0, GM_DMGMON_FADE_SECONDS, FRAME_FADE_FROM_SOURCE);
            m_fading = true;
        }
        else if (FrameGetOpacity(m_frameId) < FADED)
            m_skill = 0;
    }

    void OnFrameMeasure(FrameMsgMeasure* msg) override { msg->result = {-1, IRowHeight(m_frameId)}; }

    void OnFrameLayout(const FrameMsgLayout& layout) override
    {
        const float w = layout.clientWidth, h = layout.clientHeight;
        if (w <= 0 || h <= 0)
            return;
        // A monitor in the screen's right quarter mirrors its rows: the icon at the right edge,
        // the name to its left, the tooltip opening inward.
        const Rect parent = FrameGetClientRect(FrameGetParent(m_frameId));
        // Worked out before PlaceTip, which reads it, and again at every layout, so a monitor that
        // was moved across the threshold turns its rows round.
        m_mirrored = FrameToScreenFraction({parent.x1, 0}).x > GM_DMGMON_MIRROR_FROM;
        const unsigned icon = Child(GM_DMGROW_CHILD_ICON);
        if (icon)
            PlaceTip(icon);
        // In a row of its measured height the content is 32 high whatever the font: a line of 16
        // gives a row of 40, half is 8 and 32 remain.
        const float half = s_world->lineHeight(m_frameId) / 2;
        const float below = std::max(0.0f, h - half); // half a line stays free at the top
        // `used` is the width taken from the icon's side; place() puts the next box beside it.
        float used = 0;
        // With w = 200, used = 40 and a box 20 wide, x is 40, or 200 - 40 - 20 = 140 when
        // mirrored.
        const auto place = [&](unsigned frame, float width, float y, float height)
        {
            FrameSetRect(frame, {m_mirrored ? w - used - width : used, y}, {width, height});
        };
        if (icon)
        {
            // The icon's box; the icon itself as large as its pop-in stands, about the box's centre,
            // in whole units (the frame system lets a rect's last hundredths of a unit go by, so the
            // resting size would otherwise never be reached).
            const float side = std::round(GmDmgMonitorPopIn(m_idle).scale * GM_DMGMON_ICON_SIDE);
            const float inset = (GM_DMGMON_ICON_SIDE - side) / 2;
            // The inset counts only while the icon is placed and is then taken back, so the count
            // and the name do not move as the icon grows.
            used += inset;
            place(icon, side, below - GM_DMGMON_ICON_SIDE + inset, side);
            used -= inset;
        }
        // The icon's and the count's widths are taken even if there is no icon or the count is
        // hidden, so the name does not jump when a second hit brings the count up.
        used += GM_DMGMON_ICON_SIDE + half;
        place(Child(GM_DMGROW_CHILD_COUNT), GM_DMGMON_COUNT_WIDTH, 0, below);
        used += GM_DMGMON_COUNT_WIDTH + 2 * half;
        const unsigned name = Child(GM_DMGROW_CHILD_NAME);
        // What is left for the name, never negative. A name with too little room is hidden as a
        // whole.
        const float rest = std::max(0.0f, w - used);
        place(name, rest, 0, below);
        FrameShow(name, rest >= GM_DMGMON_NAME_MIN_WIDTH);
    }

private:
    unsigned Child(uint32_t code) const { return FrameGetChild(m_frameId, code); }

    // Used for a new row, a refilled one and a repeated skill. It brings a fading row back to full
    // opacity and restarts its time, but keeps m_count. The skill must be within the skill table,
    // as its name is read from there; the monitor checks that before it sends an event.
    void Set(const GmDmgEvent& e)
    {
        FrameFadeOpacity(m_frameId, 1, 1, GM_DMGMON_FADE_SECONDS, FRAME_FADE_FROM_SOURCE);
        m_fading = false;
        // Also the start of the pop-in, so it has to be 0 before PopIn is called below.
        m_idle = 0;
        m_amount = e.amount;
        m_skill = e.skill;
        // A new icon for every skill.
        if (const unsigned old = Child(GM_DMGROW_CHILD_ICON))
            FrameDestroy(old);
        const unsigned icon = FrameCreate(m_frameId, 0, GM_DMGROW_CHILD_ICON, GmCtlSkImageProc, 0, nullptr);
        if (icon)
        {
            FrameSetMouseFlags(icon, ICON_MOUSE_FLAGS, ~ICON_MOUSE_FLAGS);
            FrameSendMsg(icon, GM_CTL_SKILL_IMAGE_MSG_SET_SKILL, e.skill, 0);
            const GmTipSkillCreate tip = {e.skill, 0, 1, 0, 0};
            FrameSetTip(icon, 0, GmTipSkillProc, (uintptr_t)&tip, sizeof tip);
            PlaceTip(icon);
        }
        // The first step is taken at once, so the new icon starts transparent instead of showing
        // at full opacity until the next tick.
        m_popping = true;
        PopIn();
        CtlTextSetCodedText(Child(GM_DMGROW_CHILD_NAME), TextEncodeString(ConstSkillGetData(e.skill)->name));
        ShowCount();
        FrameRequestLayout(m_frameId);
    }

    // The tooltip an icon's width beside the icon, tops level, on the side away from the screen's
    // edge: its top-left at the icon's top-right, or mirrored.
    void PlaceTip(unsigned icon) const
    {
        const Vec2 offset = {m_mirrored ? -GM_DMGMON_ICON_SIDE : GM_DMGMON_ICON_SIDE, 0};
        FrameSetTipPosition(icon, m_mirrored ? TIP_LEFT_SIDE : TIP_RIGHT_SIDE, m_mirrored ? TIP_RIGHT_SIDE : TIP_LEFT_SIDE, &offset);
    }

    // The icon as its pop-in stands now (m_idle is the time since it was made); the last step
    // leaves it at rest.
    void PopIn()
    {
        const unsigned icon = Child(GM_DMGROW_CHILD_ICON);
        if (icon)
            FrameSetOpacity(icon, GmDmgMonitorPopIn(m_idle).opacity);
        // The opacity is set here, but the size is only applied by OnFrameLayout, so each step
        // needs a layout.
        FrameRequestLayout(m_frameId);
        // Cleared only after a step at or past the end was applied, so the icon is left at scale 1
        // and opacity 1.
        m_popping = m_idle < GM_DMGMON_POP_SECONDS;
    }

    void ShowCount()
    {
        const unsigned count = Child(GM_DMGROW_CHILD_COUNT);
        CtlTextSetCodedText(count, TextEncodeStringArgs(TEXT_HIT_COUNT, TEXT_PARAM_NUMBER_FIRST, m_count, 0));
        FrameShow(count, m_count > 1);
    }

    // Seconds since the last Set. It drives the pop-in, the linger time and the monitor's choice
    // of the row to replace.
    float m_idle = 0;
    uint32_t m_count = 1;
    // The damage added up for the current skill. The row does not show it; the monitor reads it
    // back to add the next hit.
    uint32_t m_amount = 0;
    uint32_t m_skill = 0;
    bool m_fading = false;
    bool m_popping = false;
    bool m_mirrored = false;
};

// Puts each damage event into a row. The rows themselves hold the skills and sums, and the monitor
// asks them by message at every event, so there is no second list to keep in step.
class CGmDmgMonitor : public UiCtlInstance
{
public:
    bool OnControlMsg(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t* result)
    {
        *result = 0;
        if (hdr.msgId != UI_MSG_DAMAGE_TAKEN)
            return false;
        // The payload is two words, the amount and then the skill. A null payload is dropped but
        // counts as handled.
        if (const uint32_t* words = (const uint32_t*)wparam)
            OnDamage({words[0], words[1]});
        return true;
    }

    void OnFrameCreate(uintptr_t) override
    {
        FrameSetMouseFlags(m_frameId, 0, 0xFFFFFFFF);
        const unsigned list = FrameCreate(m_frameId, 0, GM_DMGMON_CHILD_LIST, CtlFrameListProc, 0, nullptr);
        FrameSetMouseFlags(list, 0, 0xFFFFFFFF);
        FrameRegisterMsg(m_frameId, UI_MSG_DAMAGE_TAKEN);
    }

    void OnFrameLayout(const FrameMsgLayout& layout) override
    {
        if (layout.clientWidth <= 0 || layout.clientHeight <= 0)
            return;
        // The height is kept for OnDamage, which decides by it whether another row fits. Until the
        // first layout it is 0, so damage that comes earlier gets no row.
        m_width = layout.clientWidth;
        m_height = layout.clientHeight;
        const unsigned list = List();
        FrameSetRect(list, {0, 0}, {m_width, m_height});
        // One row more than a damage event ever adds stays.
        const unsigned keep = (unsigned)std::floor(m_height / IRowHeight(m_frameId)) + 1;
        // Matters when the monitor shrinks. With rows of 40, a height of 100 keeps floor(2.5) + 1
        // = 3 rows, and the rest go from the end of the list.
        for (unsigned rows = Rows(); rows > keep; --rows)
        {
            uint32_t code = 0;
            CtlFrameListGetRelatedItem(list, CTL_FRAMELIST_LAST, 0, &code);
            FrameSendMsg(list, LIST_MSG_DESTROY_ITEM, code, 0);
        }
    }

private:
    unsigned List() const { return FrameGetChild(m_frameId, GM_DMGMON_CHILD_LIST); }

    // The rows in order: each row's frame, or 0 after the last.
    template <typename F> void ForEachRow(F f) const
    {
        const unsigned list = List();
        // Holds the current item's code, from which the next one is found, so the callback must
        // not destroy the row it is given. It returns false to stop the walk.
        uint32_t code = 0;
        for (unsigned row = CtlFrameListGetRelatedItem(list, CTL_FRAMELIST_FIRST, 0, &code); row;
             row = CtlFrameListGetRelatedItem(list, CTL_FRAMELIST_AFTER, code, &code))
            if (!f(row))
                return;
    }

    unsigned Rows() const
    {
        unsigned n = 0;
        ForEachRow([&](unsigned) { return ++n, true; });
        return n;
    }

    // Looks for a place in a fixed order: the row that already shows the skill, the first free
    // row, a new row if the height allows it, and last the row that has gone longest without a
    // hit.
    void OnDamage(const GmDmgEvent& e)
    {
        // Skill 0 marks a free row, so an event with it could not be told from an empty one.
        if (!e.skill)
            return;
        if (e.skill >= SKILLS)
        {
            LogMsg(LOG_ERROR, "Damage monitor: skill %u is past the table", e.skill);
            return;
        }
        if (HelpGuideExists())
            HelpGuideAddSkill(e.skill);
        unsigned free = 0, rows = 0;
        bool added = false;
        ForEachRow([&](unsigned row)
        {
            ++rows;
            GmDmgEvent shown = {};
            FrameSendMsg(row, GM_DMGROW_MSG_GET, 0, (uintptr_t)&shown);
            if (shown.skill == e.skill)
            {
                // A hit of 12 on a row holding 30 makes 42. SET restarts the row's time with the
                // sum, then HIT raises the count.
                const GmDmgEvent sum = {shown.amount + e.amount, e.skill};
                FrameSendMsg(row, GM_DMGROW_MSG_SET, (uintptr_t)&sum, 0);
                FrameSendMsg(row, GM_DMGROW_MSG_HIT, 0, 0);
                added = true;
                return false;
            }
            // The first free row is noted, but the walk goes on, because a later row may already
            // show this skill.
            if (!shown.skill && !free)
                free = row;
            return true;
        });
        if (added)
            return;
        // With rows of 40 and a height of 200, a fifth row still fits (5 * 40 = 200) and a sixth
        // does not.
        if (!free && m_height >= (float)(rows + 1) * IRowHeight(m_frameId))
        {
            // The row reads the event as its create parameter. Codes only count up, so a new row
            // does not take the code of a destroyed one.
            CtlFrameListCreateItem(List(), 0, m_nextCode++, GmDmgMonitorRowProc, (uintptr_t)&e);
            return;
        }
        if (!free)
        {
            // Below any real time, so even a row hit just now can be chosen. Among equal times the
            // first row wins.
            float longest = -1;
            ForEachRow([&](unsigned row)
            {
                float idle = 0;
                FrameSendMsg(row, GM_DMGROW_MSG_IDLE, 0, (uintptr_t)&idle);
                if (idle > longest)
                {
                    longest = idle;
                    free = row;
                }
                return true;
            });
        }
        if (!free)
            return; // no row and no room for one: a monitor laid out smaller than a row
        // The reset comes first because SET shows the count; the other way round the new skill
        // would appear with the old one's hits.
        FrameSendMsg(free, GM_DMGROW_MSG_RESET, 0, 0);
        FrameSendMsg(free, GM_DMGROW_MSG_SET, (uintptr_t)&e, 0);
    }

    float m_width = 0, m_height = 0;
    uint32_t m_nextCode = 1;
};

} // namespace

GmDmgPopIn GmDmgMonitorPopIn(float seconds)
{
    // Written as a negation so that a time that is not a number also gives the resting state.
    if (!(seconds < GM_DMGMON_POP_SECONDS))
        return {1, 1};
    const float t = std::max(0.0f, seconds / GM_DMGMON_POP_SECONDS);
    // A curve that starts and ends gently: t = 0.25 gives 0.0625 * 2.5 = 0.156 and t = 0.5 gives
    // 0.5. Opacity follows it from 0 to 1, the scale from GM_DMGMON_POP_SCALE to 1.
    const float eased = t * t * (3 - 2 * t);
    return {GM_DMGMON_POP_SCALE + (1 - GM_DMGMON_POP_SCALE) * eased, eased};
}

float GmDmgMonitorRowHeight(float lineHeight)
{
    // A line height of 16 gives 8 + 32 = 40. The half line is the space OnFrameLayout leaves free
    // at the top.
    return lineHeight / 2 + 32;
}

void GmDmgMonitorSetWorld(const GmDmgMonitorWorld* world)
{
    // Only the pointer is kept, so the table must outlive its use here; null brings back the
    // game's own.
    s_world = world ? world : &GAME_WORLD;
}

uintptr_t GmDmgMonitorProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return UiCtlInstance::FrameProc<CGmDmgMonitor>(hdr, wparam, lparam);
}

uintptr_t GmDmgMonitorRowProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return UiCtlInstance::FrameProc<CGmDmgRow>(hdr, wparam, lparam);
}
