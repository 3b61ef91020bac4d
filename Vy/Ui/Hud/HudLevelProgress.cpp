// The experience bar and the match intro's arrangement.
#include "Vy/Ui/Hud/HudLevelProgress.h"

#include "Vy/Ui/Hud/HudWorld.h"
#include "Vy/Ui/UiCtlInstance.h"

#include "Vy/Char/CharCli.h"
#include "Vy/Pref/Pref.h"

#include "Engine/Controls/CtlButton.h"
#include "Engine/Controls/CtlSlider.h"
#include "Engine/Text/Text.h"

#include <algorithm>
#include <cmath>

namespace
{

constexpr float GM_LEVEL_THICKNESS = 0.08f;
constexpr float GM_LEVEL_MIN_THICKNESS = 4;

class CLevelProgress : public UiCtlInstance
{
public:
    void OnFrameCreate(uintptr_t) override
    {
        // Clicks on the bar reach the frame.
        const unsigned bar = FrameCreate(m_frameId, 0x10080, GM_LEVEL_CHILD_BAR, CtlProgress, 0, nullptr);
        FrameSetMouseFlags(bar, 0, 0xFFFFFFFF);
        if (HudWorldGet().prefFlag(GM_LEVEL_PREF_HINT))
            ShowHint(true);
        Update(true);
        for (uint32_t msg : {(uint32_t)CHAR_MSG_STAT_CHANGED, (uint32_t)CHAR_MSG_ATTRIB_POINTS, PREF_MSG_FLAG_CHANGED})
            FrameRegisterMsg(m_frameId, msg);
    }

    void Update(bool withText)
    {
        const HudWorld& w = HudWorldGet();
        const uint32_t x = w.charStat(0);
        uint64_t start = 0, end = 0;
        w.experienceRange(x, &start, &end);
        uint32_t value = 0, range = 0;
        GmLevelProgressValues(x, start, end, &value, &range);
        const unsigned bar = FrameGetChild(m_frameId, GM_LEVEL_CHILD_BAR);
        FrameSendMsg(bar, 88, range, 0);
        FrameSendMsg(bar, 86, value, 0);
        if (withText)
            FrameSendMsg(bar, 90, (uintptr_t)TextEncodeStringArgs(GM_LEVEL_BAR_TEXT, 1, w.charStat(9), 0), 0);
    }

    void ShowHint(bool on)
    {
        unsigned hint = FrameGetChild(m_frameId, GM_LEVEL_CHILD_HINT);
        if (on && !hint)
        {
            const CtlBtnCreateParam param = {TextEncodeString(GM_LEVEL_HINT_TEXT)};
            FrameCreate(m_frameId, 0x40120, GM_LEVEL_CHILD_HINT, CtlBtnProc, (uintptr_t)&param, nullptr);
        }
        else if (!on && hint)
            FrameDestroy(hint);
        FrameRequestLayout(m_frameId);
    }

    bool OnControlMsg(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam, uintptr_t*)
    {
        const HudWorld& w = HudWorldGet();
        switch (hdr.msgId)
        {
            case CHAR_MSG_STAT_CHANGED:
                if (wparam == 0)
                    Update(false);
                else if (wparam == 9)
                {
                    Update(true);
                    w.prefSetFlag(GM_LEVEL_PREF_HINT, true);
                }
                return false;
            case CHAR_MSG_ATTRIB_POINTS:
                if (wparam && ((const uint32_t*)wparam)[1] == 0)
                    w.prefSetFlag(GM_LEVEL_PREF_HINT, false);
                return false;
            case PREF_MSG_FLAG_CHANGED:
                if (wparam == GM_LEVEL_PREF_HINT)
                    ShowHint(lparam != 0);
                return false;
        }
        return false;
    }

    void OnFrameNotify(const FrameNotifyMsg& n) override
    {
        const HudWorld& w = HudWorldGet();
        if (n.childCode == GM_LEVEL_CHILD_HINT && n.notifyId == 7)
        {
            FrameNotifyParent(m_frameId, GM_LEVEL_NOTIFY_HINT, 0, 0);
            w.prefSetFlag(GM_LEVEL_PREF_HINT, false);
        }
    }

    void OnFrameMouseDown(const FrameMouseMsg& m) override
    {
        if (m.button != 0)
            return;
        const HudWorld& w = HudWorldGet();
        const uint32_t agent = w.playerAgent();
        if (!agent)
            return;
        w.selectTarget(agent);
        if (w.callKeyDown())
            w.sendReport(2, agent);
    }

    void OnFramePlace(const FrameMsgMoved& m) override
    {
        const bool vertical = m.width < m.height;
        const bool lower = m.y + m.height / 2 < m.parentHeight / 2;
        const bool right = m.parentWidth / 2 < m.x + m.width / 2;
        if (vertical != m_vertical || lower != m_lower || right != m_right)
        {
            m_vertical = vertical;
            m_lower = lower;
            m_right = right;
            FrameRequestLayout(m_frameId);
        }
    }

    void OnFrameMeasure(FrameMsgMeasure* m) override
    {
        if (m->availableWidth >= m->availableHeight)
            m->result = {m->availableWidth, GmLevelProgressThickness(m->availableWidth, m->availableHeight)};
        else
            m->result = {GmLevelProgressThickness(m->availableHeight, m->availableWidth), m->availableHeight};
    }

    void OnFrameLayout(const FrameMsgLayout& l) override
    {
        FrameSetRect(FrameGetChild(m_frameId, GM_LEVEL_CHILD_BAR), {0, 0}, {l.clientWidth, l.clientHeight});
        const unsigned hint = FrameGetChild(m_frameId, GM_LEVEL_CHILD_HINT);
        if (!hint)
            return;
        Vec2 s = FrameMeasureUnbounded(hint);
        float x = 0;
        if (!m_vertical)
        {
            s.x = std::max(s.x, l.clientWidth);
            x = m_right ? l.clientWidth - s.x : 0;
        }
        else
            x = (l.clientWidth - s.x) / 2;
        const float y = m_lower ? l.clientHeight + 1 : -1 - s.y;
        FrameSetRect(hint, {x, y}, s);
    }

    bool m_vertical = false, m_lower = false, m_right = false;
};

} // namespace

void GmLevelProgressValues(uint64_t x, uint64_t start, uint64_t end, uint32_t* value, uint32_t* range)
{
    if (start <= x && x <= end && end > start)
    {
        *range = (uint32_t)std::min<uint64_t>(end - start, 0xFFFFFFFF);
        *value = (uint32_t)std::min<uint64_t>(x - start, *range);
        return;
    }
    *range = 1;
    *value = 1;
}

float GmLevelProgressThickness(float length, float across)
{
    return std::max(GM_LEVEL_MIN_THICKNESS, std::min(GM_LEVEL_THICKNESS * length, across));
}

std::vector<GmMatchCard> GmMatchArrange(std::vector<GmMatchTeam> teams)
{
    std::stable_sort(teams.begin(), teams.end(), [](const GmMatchTeam& a, const GmMatchTeam& b) {
        return (uint32_t)a.rank < (uint32_t)b.rank;
    });
    const size_t n = teams.size();
    std::vector<GmMatchCard> cards;
    if (!n)
        return cards;
    const float radius = n <= 2 ? 100.0f : n <= 4 ? 200.0f : 240.0f;
    const float step = 6.2831855f / (float)n;
    for (size_t i = 0; i < n; ++i)
    {
        const float a = (float)i * step;
        const float delay = n > 2 ? 2.0f + 0.2f * (float)i : 2.0f;
        cards.push_back({teams[i].token, delay, std::sin(a) * radius, std::cos(a) * radius});
    }
    return cards;
}

uintptr_t GmLevelProgressProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return UiCtlInstance::FrameProc<CLevelProgress>(hdr, wparam, lparam);
}
