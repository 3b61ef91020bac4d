// The vote dialog.
#include "Vy/Ui/GameWindows/GmVote.h"

#include "Base/Rtl/Log.h"
#include "Engine/Controls/CtlInstance.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Text/Text.h"
#include "Vy/Char/CharCli.h"
#include "Vy/Pref/Pref.h"
#include "Vy/Ui/Controls/UiCtl.h"

#include <algorithm>
#include <string>

namespace
{

struct IReason
{
    uint32_t child, label, description;
};
constexpr IReason s_reasons[GM_VOTE_REASONS] = {
    {3, 77608, 77609}, {1, 77610, 77611}, {0, 77613, 77614}, {5, 77615, 77616}, {2, 77617, 77618}, {4, 83740, 83741},
};
constexpr uint32_t VOTE_TEXT_TITLE = 77607, VOTE_TEXT_CANCEL = 24, VOTE_TEXT_VOTE = 77606;
constexpr uint32_t VOTE_REASON_STYLES = 0x80300, VOTE_TEXT_STYLES = 0x300;
constexpr uint32_t VOTE_CANCEL_STYLES = 0x42300, VOTE_VOTE_STYLES = 0x40300;
constexpr uint32_t VOTE_NOTIFY_CLICKED = 7;
constexpr uint32_t BUTTON_MSG_CHECK = 85;
constexpr float VOTE_PAD = 6, VOTE_MIN_WIDTH = 450, VOTE_MIN_DESCRIPTION = 80;

void (*s_send)(const char16_t* name, uint32_t reason) = nullptr;

uint32_t IReasonOfChild(uint32_t child)
{
    for (uint32_t r = 0; r < GM_VOTE_REASONS; ++r)
        if (s_reasons[r].child == child)
            return r;
    return GM_VOTE_REASONS;
}

class CVote : public CtlInstance<CVote>
{
public:
    void OnCreate(uintptr_t createParam)
    {
        const GmVoteCreate* create = (const GmVoteCreate*)createParam;
        if (!create || !create->name || !create->name[0])
        {
            // A frame cannot go while it is being made: it goes at the next tick.
            LogMsg(LOG_ERROR, "Vote: a dialog without the player's name closes");
            FrameRegisterMsg(m_frameId, FRAME_MSG_UPDATE_TICK);
            return;
        }
        m_name = create->name;
        const unsigned title = FrameCreate(m_frameId, VOTE_TEXT_STYLES, GM_VOTE_CHILD_TITLE, CtlTextMlProc, 0, nullptr);
        CtlTextMlSetCodedText(title, TextEncodeStringArgs(VOTE_TEXT_TITLE, TEXT_PARAM_LITERAL_FIRST, m_name.c_str(), 0));
        for (uint32_t child = 0; child < GM_VOTE_REASONS; ++child)
            UiCtlBtnCreate(m_frameId, VOTE_REASON_STYLES, child, s_reasons[IReasonOfChild(child)].label, nullptr);
        if (!create->allowLeech)
            FrameEnable(FrameGetChild(m_frameId, s_reasons[GM_VOTE_LEECH].child), false);
        FrameCreate(m_frameId, VOTE_TEXT_STYLES, GM_VOTE_CHILD_DESCRIPTION, CtlTextMlProc, 0, nullptr);
        Refresh();
        UiCtlBtnCreate(m_frameId, VOTE_CANCEL_STYLES, GM_VOTE_CHILD_CANCEL, VOTE_TEXT_CANCEL, nullptr);
        UiCtlBtnCreate(m_frameId, VOTE_VOTE_STYLES, GM_VOTE_CHILD_VOTE, VOTE_TEXT_VOTE, nullptr);
    }

    void OnMeasure(FrameMsgMeasure* msg) { msg->result = Arrange(0, 0, false); }

    bool OnMessage(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t*)
    {
        if (hdr.msgId == FRAME_MSG_UPDATE_TICK)
            FrameDestroy(m_frameId);
        else if (hdr.msgId == FRAME_MSG_LAYOUT)
        {
            const FrameMsgLayout& l = *(const FrameMsgLayout*)wparam;
            Arrange(l.clientWidth, l.clientHeight, true);
        }
        else if (hdr.msgId == FRAME_MSG_NOTIFY)
        {
            const FrameNotifyMsg& n = *(const FrameNotifyMsg*)wparam;
            if (n.notifyId != VOTE_NOTIFY_CLICKED)
                return false;
            if (n.childCode < GM_VOTE_REASONS)
            {
                PrefSetValue(GM_VOTE_PREF_REASON, IReasonOfChild(n.childCode));
                Refresh();
            }
            else if (n.childCode == GM_VOTE_CHILD_CANCEL)
                FrameDestroy(m_frameId);
            else if (n.childCode == GM_VOTE_CHILD_VOTE)
            {
                // The reason shown is the one sent (a refused leech vote shows another one).
                (s_send ? s_send : CharCliVote)(m_name.c_str(), Shown());
                FrameDestroy(m_frameId);
            }
        }
        return false;
    }

private:
    // The reason shown: the preference, limited to the six reasons, or the fallback when it has
    // none or its button is disabled.
    uint32_t Shown() const
    {
        uint32_t reason = PrefGetValue(GM_VOTE_PREF_REASON);
        if (reason >= GM_VOTE_REASONS)
            reason = GM_VOTE_FALLBACK;
        if (!FrameIsEnabled(FrameGetChild(m_frameId, s_reasons[reason].child)))
            reason = GM_VOTE_FALLBACK;
        return reason;
    }

    void Refresh()
    {
        const uint32_t reason = Shown();
        for (uint32_t child = 0; child < GM_VOTE_REASONS; ++child)
            FrameSendMsg(FrameGetChild(m_frameId, child), BUTTON_MSG_CHECK, child == s_reasons[reason].child ? 1 : 0, 0);
        CtlTextMlSetCodedText(FrameGetChild(m_frameId, GM_VOTE_CHILD_DESCRIPTION),
                              TextEncodeString(s_reasons[reason].description));
    }

    Vec2 Arrange(float width, float height, bool place)
    {
        const float pad = VOTE_PAD;
        float w = VOTE_MIN_WIDTH;
        for (uint32_t child = 0; child < GM_VOTE_REASONS; ++child)
            if (const unsigned b = FrameGetChild(m_frameId, child))
                w = std::max(w, FrameMeasureUnbounded(b).x + 4 * pad);
        const unsigned cancel = FrameGetChild(m_frameId, GM_VOTE_CHILD_CANCEL), vote = FrameGetChild(m_frameId, GM_VOTE_CHILD_VOTE);
        const Vec2 cs = cancel ? FrameMeasureUnbounded(cancel) : Vec2{0, 0};
        const Vec2 vs = vote ? FrameMeasureUnbounded(vote) : Vec2{0, 0};
        w = std::max(w, cs.x + vs.x + pad) + pad;
        if (place)
            w = width;
        float y = place ? height : 0, used = 0;
        auto row = [&](unsigned child, float minHeight)
        {
            if (!child)
                return;
            const float h = std::max(FrameMeasure(child, {w, 0}).y, minHeight);
            y -= h;
            used += h + pad;
            if (place)
                FrameSetRect(child, {2 * pad, y}, {std::max(w - 2 * pad, 0.0f), h});
            y -= pad;
        };
        row(FrameGetChild(m_frameId, GM_VOTE_CHILD_TITLE), 0);
        for (uint32_t child = 0; child < GM_VOTE_REASONS; ++child)
            row(FrameGetChild(m_frameId, child), 0);
        row(FrameGetChild(m_frameId, GM_VOTE_CHILD_DESCRIPTION), VOTE_MIN_DESCRIPTION);
        if (place)
        {
            if (vote)
                FrameSetRect(vote, {width - vs.x, 0}, vs);
            if (cancel)
                FrameSetRect(cancel, {width - vs.x - pad - cs.x, 0}, cs);
        }
        return {w, used + pad + vs.y};
    }

    std::u16string m_name;
};

} // namespace

uint32_t GmVoteReasonChild(uint32_t reason)
{
    return reason < GM_VOTE_REASONS ? s_reasons[reason].child : GM_VOTE_REASONS;
}

uint32_t GmVoteDescriptionText(uint32_t reason)
{
    return reason < GM_VOTE_REASONS ? s_reasons[reason].description : 0;
}

uintptr_t GmVoteProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return CVote::FrameProc(hdr, wparam, lparam);
}

void GmVoteSetSendForTests(void (*send)(const char16_t* name, uint32_t reason))
{
    s_send = send;
}
