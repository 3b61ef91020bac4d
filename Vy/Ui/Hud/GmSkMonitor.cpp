// The skill-use monitor and the warm-up display.
#include "Vy/Ui/Hud/GmSkMonitor.h"
#include "Vy/Ui/Hud/HelpGuide.h"
#include "Vy/Ui/Hud/HudWorld.h"

#include "Vy/AgentView/AvSelect.h"
#include "Vy/Char/CharCli.h"
#include "Vy/Const/ConstSkill.h"
#include "Vy/Ui/Controls/GmCtlSkProgress.h"
#include "Vy/Ui/UiCtlInstance.h"

#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameInput.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Log.h"

#include <algorithm>
#include <cstring>

namespace
{

// Shows skill use as progress icons in two displays, both driven by the same broadcast skill
// messages. CGmSkMonitor creates one CGmSkMonitorAgent child when an agent first starts or
// instantly uses a skill, and shows only the child of the selected agent. Each child then follows
// its agent by its own subscription and gives its icons child codes from two rings, one for
// instant skills and one for warm-ups. CGmSkWarmup does the same for the controlled agent alone,
// with a single ring. Both validate payloads with IReadSkillMsg and reach the game through
// s_monitorWorld.
void IMonitorNoteSkill(uint32_t skill)
{
    if (HelpGuideExists())
        HelpGuideAddSkill(skill);
}

const GmSkMonitorWorld MONITOR_GAME_WORLD = {
    CharCliAgentGetControlled,
    AvSelectGetTarget,
    [] { return HudWorldGet().callKeyDown(); },
    CharCliSendSkillMonitor,
    IMonitorNoteSkill,
};

// This is never null and its functions are always set, because GmSkMonitorSetWorld fills the gaps;
// callers use them without a test.
const GmSkMonitorWorld* s_monitorWorld = &MONITOR_GAME_WORLD;

// Agent ids must stay below this, since a monitor's child code is GM_SKMON_CHILD_MONITOR_FIRST
// plus the agent id.
constexpr uint32_t AGENT_TERM = GM_SKMON_CHILD_MONITOR_TERM - GM_SKMON_CHILD_MONITOR_FIRST; // 0xFFFFFF
constexpr float SELECT_FADE_SECONDS = 0.1f;
constexpr uint32_t NOTIFY_ICON_CLICK = 8; // a skill progress control passes its icon's click on
constexpr uint32_t MONITOR_STYLES = 0x80;
constexpr uint32_t ICON_STYLES = 0x100;
constexpr uint32_t WARMUP_ICON_STYLES = 0x1080;
constexpr uint32_t FADE_IN = FRAME_FADE_FROM_SOURCE;                       // 4
constexpr uint32_t FADE_OUT = FRAME_FADE_DESTROY;                          // 1
constexpr uint32_t FADE_OUT_FROM = FRAME_FADE_DESTROY | FRAME_FADE_FROM_SOURCE; // 5

// A skill message from the server, checked: the agent and the skill it names.
bool IReadSkillMsg(uint32_t msg, const uint32_t* words, uint32_t* agent, uint32_t* skill)
{
    if (!words)
        return false;
    *agent = words[0];
    *skill = words[1];
    if (!*agent || *agent >= AGENT_TERM)
    {
        LogMsg(LOG_ERROR, "Skill monitor: message %#x for agent %u", msg, *agent);
        return false;
    }
    // Skill 0 passes, because whether it is an error depends on the message; callers test for it
    // themselves.
    if (*skill >= SKILLS)
    {
        LogMsg(LOG_ERROR, "Skill monitor: message %#x with skill %u", msg, *skill);
        return false;
    }
    return true;
}

// Both ranges include their first code and exclude their term.
bool IIsIconCode(uint32_t code)
{
    return (code >= GM_SKMON_CHILD_INSTANT_FIRST && code < GM_SKMON_CHILD_INSTANT_TERM) ||
           (code >= GM_SKMON_CHILD_WARMUP_FIRST && code < GM_SKMON_CHILD_WARMUP_TERM);
}

// An icon's child code is also the id of the timer that ends it, so OnFrameTimer needs no table to
// find the icon. m_warmupCode names the running warm-up or, when there is none, the code for the
// next one.
class CGmSkMonitorAgent : public UiCtlInstance
{
public:
    bool OnControlMsg(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t* result)
    {
        *result = 0;
        switch (hdr.msgId)
        {
            case UI_MSG_AGENT_SKILL_COMPLETED:
            case UI_MSG_AGENT_SKILL_INSTANT:
            case UI_MSG_AGENT_SKILL_INTERRUPTED:
            case UI_MSG_AGENT_SKILL_STARTED: SkillMsg(hdr.msgId, (const uint32_t*)wparam); return true;
            default: return false;
        }
    }

    void OnFrameCreate(uintptr_t createParam) override
    {
        m_agentId = (uint32_t)createParam;
        ASSERT_TEXT(m_agentId, "m_agentId");
        FrameSetMouseFlags(m_frameId, 0, 0xFFFFFFFF);
        // The loop relies on the four skill message ids being consecutive, with COMPLETED the
        // lowest and STARTED the highest.
        for (uint32_t msg = UI_MSG_AGENT_SKILL_COMPLETED; msg <= UI_MSG_AGENT_SKILL_STARTED; ++msg)
            FrameRegisterMsg(m_frameId, msg);
    }

    void OnFrameTimer(const FrameMsgTimer& timer) override
    {
        ASSERT_TEXT(IIsIconCode(timer.timerId), "IsIconCode(timerId)");
        // The icon may already be gone when its timer fires. Otherwise it fades for one second and
        // the fade's destroy flag removes it.
        if (const unsigned icon = FrameGetChild(m_frameId, timer.timerId))
            FrameFadeOpacity(icon, 1, 0, 1, FADE_OUT);
    }

    // A primary click on an icon with the call key held calls the skill the agent used.
    void OnFrameNotify(const FrameNotifyMsg& notify) override
    {
        // The click's first word is its button.
        const uint32_t* click = (const uint32_t*)notify.wparam;
        // The null test on the click must come before its first word is read.
        if (notify.notifyId != NOTIFY_ICON_CLICK || !IIsIconCode(notify.childCode) || !click ||
            click[0] != FRAME_MOUSE_BUTTON_LEFT || !s_monitorWorld->callKeyDown())
            return;
        // Starting from 0 means that a control which gives no answer leads to no call.
        uint32_t skill = 0;
        FrameSendMsg(notify.childId, SKILL_PROGRESS_MSG_GET_SKILL, 0, (uintptr_t)&skill);
        if (skill && skill < SKILLS)
            s_monitorWorld->callSkill(m_agentId, skill);
    }

    void OnFrameLayout(const FrameMsgLayout& layout) override
    {
        // Instant icons are shifted right and up by half the shorter side, so they do not cover
        // the warm-up icon exactly. In a 60 by 40 window s is 20 and they sit at (20, -20).
        const float s = std::min(layout.clientWidth, layout.clientHeight) / 2;
        for (unsigned child = FrameGetRelative(m_frameId, FRAME_REL_FIRST_CHILD, 0); child;
             child = FrameGetRelative(m_frameId, FRAME_REL_NEXT_SIBLING, child))
        {
            const uint32_t code = FrameGetChildCode(child);
            ASSERT_TEXT(IIsIconCode(code), "IsIconCode(childCode)");
            // Only the upper bound is compared, so this relies on the instant codes lying below
            // the warm-up codes.
            const bool instant = code < GM_SKMON_CHILD_INSTANT_TERM;
            FrameSetRect(child, instant ? Vec2{s, -s} : Vec2{0, 0}, {layout.clientWidth, layout.clientHeight});
        }
    }

private:
    void SkillMsg(uint32_t msg, const uint32_t* words)
    {
        uint32_t agent = 0, skill = 0;
        // The messages are broadcast, so each monitor also receives those of other agents.
        // Comparing the agent first drops them before IReadSkillMsg could log anything about them.
        if (!words || words[0] != m_agentId || !IReadSkillMsg(msg, words, &agent, &skill))
            return;
        switch (msg)
        {
            case UI_MSG_AGENT_SKILL_INSTANT:
                if (!skill)
                    return LogZeroSkill(msg);
                AddIcon(m_instantCode, skill, 0);
                // Moving on at once lets several instant icons be visible together, each with its
                // own timer.
                m_instantCode = GmSkMonitorNextCode(m_instantCode, GM_SKMON_CHILD_INSTANT_FIRST,
                                                    GM_SKMON_CHILD_INSTANT_TERM);
                break;
            case UI_MSG_AGENT_SKILL_STARTED:
            {
                if (!skill)
                    return LogZeroSkill(msg);
                // An icon still at this code belongs to a warm-up whose end was not reported. The
                // new one takes the next code, and the old icon stays until its own timer fires.
                if (FrameGetChild(m_frameId, m_warmupCode))
                    AdvanceWarmup();
                float seconds = 0;
                // The third word carries the bits of a float, so they are copied rather than
                // converted as a number.
                memcpy(&seconds, &words[2], sizeof(seconds));
                // A duration of 5000 becomes 3600, and -1 becomes 0, which AddIcon shows as an
                // instant skill.
                AddIcon(m_warmupCode, skill, std::clamp(seconds, 0.0f, 3600.0f));
                break;
            }
            default:
                if (!skill)
                    return;
                // The code advances only if an icon was there to finish. The finished icon lingers
                // under its old code, and advancing keeps a later end message from reaching it.
                if (const unsigned icon = FrameGetChild(m_frameId, m_warmupCode))
                {
                    FrameSendMsg(icon,
                                 msg == UI_MSG_AGENT_SKILL_COMPLETED ? SKILL_PROGRESS_MSG_COMPLETE
                                                                     : SKILL_PROGRESS_MSG_INTERRUPT,
                                 0, 0);
                    AdvanceWarmup();
                }
                break;
        }
        // The help guide offers pages on the skills the target was seen to use.
        if (m_agentId == s_monitorWorld->target())
            s_monitorWorld->noteSkill(skill);
    }

    static void LogZeroSkill(uint32_t msg) { LogMsg(LOG_ERROR, "Skill monitor: message %#x without a skill", msg); }

    void AdvanceWarmup()
    {
        m_warmupCode = GmSkMonitorNextCode(m_warmupCode, GM_SKMON_CHILD_WARMUP_FIRST, GM_SKMON_CHILD_WARMUP_TERM);
    }

    void AddIcon(uint32_t code, uint32_t skill, float seconds)
    {
        // After the ring wraps, an old icon may still hold this code. It is destroyed first so
        // that the code names one child only.
        if (const unsigned old = FrameGetChild(m_frameId, code))
            FrameDestroy(old);
        const unsigned icon = FrameCreate(m_frameId, ICON_STYLES, code, GmCtlSkProgressProc, 0, nullptr);
        if (!icon)
            return;
        FrameSendMsg(icon, SKILL_PROGRESS_MSG_SET_SKILL, skill, 0);
        // Zero means there is no progress to run, so the icon goes straight to its completed
        // state.
        if (seconds == 0)
            FrameSendMsg(icon, SKILL_PROGRESS_MSG_COMPLETE_INSTANT, 0, 0);
        else
            FrameSendMsg(icon, SKILL_PROGRESS_MSG_START, (uintptr_t)&seconds, 0);
        FrameFadeOpacity(icon, 0, 1, SELECT_FADE_SECONDS, FADE_IN);
        // The timer runs for the warm-up plus the linger time, so an icon whose end message never
        // comes is removed as well.
        FrameSetTimer(m_frameId, code, seconds + GM_SKMON_LINGER_SECONDS);
        FrameSetDepth(icon, (int32_t)m_depth++);
        // The new icon has no rectangle until OnFrameLayout gives it one.
        FrameRequestLayout(m_frameId);
    }

    uint32_t m_agentId = 0;
    uint32_t m_warmupCode = GM_SKMON_CHILD_WARMUP_FIRST;
    uint32_t m_instantCode = GM_SKMON_CHILD_INSTANT_FIRST;
    uint32_t m_depth = 0;
};

// Monitors of unselected agents are kept at opacity 0 rather than destroyed. They go on collecting
// icons, so a newly selected agent shows what it is already doing. A monitor goes when its agent's
// view is destroyed.
class CGmSkMonitor : public UiCtlInstance
{
public:
    bool OnControlMsg(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t* result)
    {
        *result = 0;
        const uint32_t* words = (const uint32_t*)wparam;
        switch (hdr.msgId)
        {
            case UI_MSG_AGENT_SKILL_INSTANT:
            case UI_MSG_AGENT_SKILL_STARTED:
            {
                uint32_t agent = 0, skill = 0;
                if (!IReadSkillMsg(hdr.msgId, words, &agent, &skill))
                    return true;
                if (!skill)
                {
                    LogMsg(LOG_ERROR, "Skill monitor: message %#x without a skill", hdr.msgId);
                    return true;
                }
                if (FrameGetChild(m_frameId, GM_SKMON_CHILD_MONITOR_FIRST + agent))
                    return true; // the monitor has its own subscription
                const unsigned monitor = FrameCreate(m_frameId, MONITOR_STYLES, GM_SKMON_CHILD_MONITOR_FIRST + agent,
                                                     GmSkMonitorAgentProc, agent, nullptr);
                if (!monitor)
                    return true;
                // The monitor was created in answer to this message, so it is handed over
                // directly; otherwise the agent's first skill would get no icon.
                FrameSendMsg(monitor, hdr.msgId, wparam, 0);
                if (agent != m_selectedAgentId)
                    FrameSetOpacity(monitor, 0);
                else
                    FrameSetDepth(monitor, (int32_t)m_depth++);
                return true;
            }
            case UI_MSG_SELECTION_CHANGED:
            {
                // A missing payload counts as deselection.
                const uint32_t selected = words ? words[0] : 0;
                if (selected >= AGENT_TERM)
                {
                    LogMsg(LOG_ERROR, "Skill monitor: selection of agent %u", selected);
                    return true;
                }
                // FADE_IN has no destroy flag, so the old monitor only becomes invisible. The fade
                // to 1 is issued after this one, so selecting the same agent again leaves it
                // visible.
                if (const unsigned old = Monitor(m_selectedAgentId))
                    FrameFadeOpacity(old, 1, 0, SELECT_FADE_SECONDS, FADE_IN);
                if (const unsigned now = selected ? Monitor(selected) : 0)
                {
                    FrameFadeOpacity(now, 0, 1, SELECT_FADE_SECONDS, FADE_IN);
                    FrameSetDepth(now, (int32_t)m_depth++);
                }
                m_selectedAgentId = selected;
                return true;
            }
            // The value is compared at full width before the cast to 32 bits, so a large one
            // cannot be cut down to some other agent's id.
            case UI_MSG_AGENT_VIEW_DESTROYED:
                // The agent view names the agent by value, not through a payload.
                if (const unsigned monitor = wparam < AGENT_TERM ? Monitor((uint32_t)wparam) : 0)
                    FrameDestroy(monitor);
                return true;
            default: return false;
        }
    }

    void OnFrameCreate(uintptr_t) override
    {
        // The broadcast reports only later changes, so the current selection is read here once. An
        // id out of range is treated as no selection.
        m_selectedAgentId = AvSelectGetManualTarget();
        if (m_selectedAgentId >= AGENT_TERM)
        {
            LogMsg(LOG_ERROR, "Skill monitor: selected agent %u", m_selectedAgentId);
            m_selectedAgentId = 0;
        }
        FrameSetMouseFlags(m_frameId, 0, 0xFFFFFFFF);
        FrameRegisterMsg(m_frameId, UI_MSG_AGENT_VIEW_DESTROYED);
        FrameRegisterMsg(m_frameId, UI_MSG_SELECTION_CHANGED);
        FrameRegisterMsg(m_frameId, UI_MSG_AGENT_SKILL_INSTANT);
        FrameRegisterMsg(m_frameId, UI_MSG_AGENT_SKILL_STARTED);
    }

private:
    unsigned Monitor(uint32_t agent) const
    {
        // Agent 0 means none and gives frame 0, so callers can pass an empty selection straight
        // in.
        return agent && agent < AGENT_TERM ? FrameGetChild(m_frameId, GM_SKMON_CHILD_MONITOR_FIRST + agent) : 0;
    }

    uint32_t m_selectedAgentId = 0;
    uint32_t m_depth = 0;
};

// m_code names the newest icon, and both a start and an end move it on. Starting from code c, a
// warm-up uses c + 1, its end leaves c + 2, and the next warm-up uses c + 3, apart from wrapping.
// Fading icons thus keep their own codes while a new one appears.
class CGmSkWarmup : public UiCtlInstance
{
public:
    bool OnControlMsg(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t* result)
    {
        *result = 0;
        const uint32_t* words = (const uint32_t*)wparam;
        uint32_t agent = 0, skill = 0;
        switch (hdr.msgId)
        {
            case UI_MSG_AGENT_SKILL_STARTED:
            {
                if (!IReadSkillMsg(hdr.msgId, words, &agent, &skill) || agent != s_monitorWorld->controlled())
                    return true;
                float seconds = 0;
                memcpy(&seconds, &words[2], sizeof(seconds));
                // Written as a negated >= so that a NaN, for which every comparison is false, is
                // turned away along with short warm-ups.
                if (!skill || !(seconds >= GM_SKWARMUP_MIN_SECONDS))
                    return true;
                m_code = GmSkMonitorNextCode(m_code, GM_SKMON_CHILD_INSTANT_FIRST, GM_SKMON_CHILD_INSTANT_TERM);
                if (const unsigned old = FrameGetChild(m_frameId, m_code))
                    FrameDestroy(old);
                const unsigned icon =
                    FrameCreate(m_frameId, WARMUP_ICON_STYLES, m_code, GmCtlSkProgressProc, 0, nullptr);
                if (!icon)
                    return true;
                // The lower bound has already been tested, so only the upper one is applied here.
                seconds = std::min(seconds, 3600.0f);
                FrameSendMsg(icon, SKILL_PROGRESS_MSG_SET_SKILL, skill, 0);
                FrameSendMsg(icon, SKILL_PROGRESS_MSG_START, (uintptr_t)&seconds, 0);
                FrameSetDepth(icon, (int32_t)m_depth++);
                FrameFadeOpacity(icon, 0, 1, 1, FADE_IN);
                return true;
            }
            case UI_MSG_AGENT_SKILL_COMPLETED:
            case UI_MSG_AGENT_SKILL_INTERRUPTED:
            {
                if (!IReadSkillMsg(hdr.msgId, words, &agent, &skill) || agent != s_monitorWorld->controlled())
                    return true;
                if (const unsigned icon = FrameGetChild(m_frameId, m_code))
                {
                    const bool done = hdr.msgId == UI_MSG_AGENT_SKILL_COMPLETED;
                    FrameSendMsg(icon, done ? SKILL_PROGRESS_MSG_COMPLETE : SKILL_PROGRESS_MSG_INTERRUPT, 0, 0);
                    // An interrupted icon takes twice as long to fade as a completed one. The
                    // destroy flag in either fade removes the frame, so this class needs no timer.
                    FrameFadeOpacity(icon, 1, 0, done ? 1.0f : 2.0f, FADE_OUT_FROM);
                }
                // This moves on even when no icon was found, for example after a skill too short
                // to be shown. A second end message then does not reach the icon that is fading.
                m_code = GmSkMonitorNextCode(m_code, GM_SKMON_CHILD_INSTANT_FIRST, GM_SKMON_CHILD_INSTANT_TERM);
                return true;
            }
            default: return false;
        }
    }

    void OnFrameCreate(uintptr_t) override
    {
        FrameSetMouseFlags(m_frameId, 0, 0xFFFFFFFF);
        FrameRegisterMsg(m_frameId, UI_MSG_AGENT_SKILL_COMPLETED);
        FrameRegisterMsg(m_frameId, UI_MSG_AGENT_SKILL_INTERRUPTED);
        FrameRegisterMsg(m_frameId, UI_MSG_AGENT_SKILL_STARTED);
    }

    void OnFrameNotify(const FrameNotifyMsg& notify) override
    {
        // Only notifications from this window's own icon codes count; the icon that sent one fades
        // out over a second and is destroyed.
        if (notify.notifyId == FRAME_NOTIFY_EX && notify.childCode >= GM_SKMON_CHILD_INSTANT_FIRST &&
            notify.childCode < GM_SKMON_CHILD_INSTANT_TERM)
            FrameFadeOpacity(notify.childId, 1, 0, 1, FADE_OUT_FROM);
    }

    void OnFrameMeasure(FrameMsgMeasure* msg) override
    {
        msg->result = {msg->availableWidth, GmSkWarmupHeight(msg->availableWidth, msg->availableHeight)};
    }

    void OnFrameLayout(const FrameMsgLayout& layout) override
    {
        // All icons fill the whole window and overlap while one fades out under or over another,
        // so their depth decides the order.
        for (unsigned child = FrameGetRelative(m_frameId, FRAME_REL_FIRST_CHILD, 0); child;
             child = FrameGetRelative(m_frameId, FRAME_REL_NEXT_SIBLING, child))
            FrameSetRect(child, {0, 0}, {layout.clientWidth, layout.clientHeight});
    }

private:
    uint32_t m_code = GM_SKMON_CHILD_INSTANT_FIRST;
    uint32_t m_depth = 0;
};

} // namespace

void GmSkMonitorSetWorld(const GmSkMonitorWorld* world)
{
    if (!world)
    {
        s_monitorWorld = &MONITOR_GAME_WORLD;
        return;
    }
    static GmSkMonitorWorld s_filled;
    s_filled = *world;
    if (!s_filled.controlled)
        s_filled.controlled = [] { return 0u; };
    if (!s_filled.target)
        s_filled.target = [] { return 0u; };
    if (!s_filled.callKeyDown)
        s_filled.callKeyDown = [] { return false; };
    if (!s_filled.callSkill)
        s_filled.callSkill = [](uint32_t, uint32_t) {};
    if (!s_filled.noteSkill)
        s_filled.noteSkill = [](uint32_t) {};
    s_monitorWorld = &s_filled;
}

uint32_t GmSkMonitorNextCode(uint32_t code, uint32_t first, uint32_t term)
{
    // With first 10 and term 13 the codes run 10, 11, 12, 10. A code at or beyond the term also
    // returns to first.
    return code + 1 >= term ? first : code + 1;
}

float GmSkWarmupHeight(float width, float height)
{
    // The height is 8% of the width, capped by the space available: 500 by 100 gives 40, and 1000
    // by 50 gives 50. The minimum of 20 is applied last and wins even when less height is
    // available.
    return std::max(20.0f, std::min(height, width * 0.08f));
}

uintptr_t GmSkMonitorProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return UiCtlInstance::FrameProc<CGmSkMonitor>(hdr, wparam, lparam);
}

// The create parameter is the agent id itself, passed by value by CGmSkMonitor, and must not be 0.
uintptr_t GmSkMonitorAgentProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return UiCtlInstance::FrameProc<CGmSkMonitorAgent>(hdr, wparam, lparam);
}

uintptr_t GmSkWarmupProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return UiCtlInstance::FrameProc<CGmSkWarmup>(hdr, wparam, lparam);
}
