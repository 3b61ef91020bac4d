// The agent dialogue.
#include "Vy/Ui/Hud/GmAgentDialogue.h"

#include "Vy/Ui/UiCtlInstance.h"
#include "Vy/Ui/UiPlace.h"

#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameInput.h"
#include "Engine/Frame/FrameText.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Time.h"

#include <algorithm>
#include <string>
#include <vector>

namespace
{

constexpr uint32_t CHILD_TITLE = 0, CHILD_TEXT = 1;
constexpr uint32_t TEXT_STYLES = 0x300;
constexpr int32_t STYLE_TITLE = 8, STYLE_TEXT = 7;
constexpr uint32_t TIMER_SHOWN = 0;
constexpr float FADE_SECONDS = 1;
constexpr float SIBLING_SECONDS = 4;
constexpr uint32_t FADE_OUT_FLAGS = 1;
constexpr uint32_t NOTIFY_DECODED = FRAME_NOTIFY_EX + 3;
constexpr uint32_t CHAT_CHANNEL = 11;

class CGmAgentDialogue : public UiCtlInstance
{
public:
    bool OnControlMsg(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam, uintptr_t* result)
    {
        switch (hdr.msgId)
        {
            case UI_QUEUE_ITEM_ACTIVATED:
                if (m_duration > 0)
                    Show();
                break;
            case UI_QUEUE_ITEM_DEQUEUED:
                if (lparam)
                    *(uint32_t*)lparam = 0;
                FrameKillTimer(m_frameId, TIMER_SHOWN);
                FrameFadeOpacity(m_frameId, 1, 0, FADE_SECONDS, FADE_OUT_FLAGS);
                break;
            case UI_QUEUE_ITEM_ANOTHER_QUEUED:
                OnSiblingQueued();
                break;
            default: return false;
        }
        *result = 0;
        return true;
    }

    void OnFrameCreate(uintptr_t createParam) override
    {
        ASSERT_TEXT(createParam, "msg.createParam");
        const GmAgentDialogueCreate& create = *(const GmAgentDialogueCreate*)createParam;
        m_agent = create.agent;
        m_duration = (float)create.durationMs / 1000.0f;
        const struct
        {
            uint32_t code;
            int32_t style;
            const uint16_t* coded;
        } texts[] = {{CHILD_TITLE, STYLE_TITLE, create.codedTitle},
                     {CHILD_TEXT, STYLE_TEXT, create.codedText}};
        for (const auto& t : texts)
        {
            const unsigned child = FrameCreate(m_frameId, TEXT_STYLES, t.code, CtlTextMlProc, 0,
                                               nullptr);
            if (!child)
                continue;
            FrameSetTextStyle(child, t.style);
            FrameSetMouseFlags(child, 0, FRAME_MOUSE_ALL);
            if (t.coded)
                CtlTextMlSetCodedText(child, t.coded);
        }
        FrameSetOpacity(m_frameId, 0);
    }

    void OnFrameNotify(const FrameNotifyMsg& n) override
    {
        if (n.childCode != CHILD_TEXT || n.notifyId != NOTIFY_DECODED || m_duration > 0)
            return;
        m_duration = GmDialogueTextSeconds((unsigned)Decoded(CHILD_TEXT).size());
        if (Query(UI_QUEUE_NOTIFY_IS_ACTIVE))
            Show();
    }

    void OnFrameTimer(const FrameMsgTimer& timer) override
    {
        if (timer.timerId == TIMER_SHOWN)
            FadeOutAndLeave();
    }

    void OnFrameMouseDown(const FrameMouseMsg& mouse) override
    {
        if (mouse.button != FRAME_MOUSE_BUTTON_LEFT || !(mouse.flags & FRAME_MOUSE_FLAG_DOUBLE) ||
            !mouse.value)
            return;
        // The queue hands the turn on before the dialogue goes, as the notice blurb does.
        FrameNotifyParent(m_frameId, UI_QUEUE_NOTIFY_HIDE, 0, 0);
        if (FrameIsValid(m_frameId))
            FrameDestroy(m_frameId);
    }

    void OnFrameLayout(const FrameMsgLayout& layout) override
    {
        const float line = FrameGetTextHeight(m_frameId);
        float top = layout.clientHeight;
        for (uint32_t code : {CHILD_TITLE, CHILD_TEXT})
        {
            const unsigned child = FrameGetChild(m_frameId, code);
            if (!child)
                continue;
            const Vec2 size = FrameMeasure(child, {layout.clientWidth, top});
            FrameSetRect(child, {0, top - size.y}, {layout.clientWidth, size.y});
            top -= size.y + (code == CHILD_TITLE ? line : 0);
        }
    }

    void OnFrameMeasure(FrameMsgMeasure* msg) override
    {
        float height = 0;
        for (uint32_t code : {CHILD_TITLE, CHILD_TEXT})
            if (const unsigned child = FrameGetChild(m_frameId, code))
                height += FrameMeasure(child, {msg->availableWidth, msg->availableHeight}).y;
        msg->result = {msg->availableWidth, height + FrameGetTextHeight(m_frameId)};
    }

private:
    std::u16string Decoded(uint32_t code) const
    {
        TArray<char16_t> text;
        if (const unsigned child = FrameGetChild(m_frameId, code))
            FrameSendMsg(child, 87, 0, (uintptr_t)&text);
        return text.Count() ? std::u16string(text.Ptr()) : std::u16string();
    }

    bool Query(uint32_t notify) const
    {
        uint32_t answer = 0;
        FrameNotifyParent(m_frameId, notify, 0, (uintptr_t)&answer);
        return answer != 0;
    }

    void Show()
    {
        FrameFadeOpacity(m_frameId, 0, 1, FADE_SECONDS, 0);
        m_duration = GmDialogueShownSeconds(m_duration, Query(UI_QUEUE_NOTIFY_SIBLING_QUEUED));
        FrameKillTimer(m_frameId, TIMER_SHOWN);
        FrameSetTimer(m_frameId, TIMER_SHOWN, m_duration);
        TArray<char16_t> text, title;
        if (const unsigned child = FrameGetChild(m_frameId, CHILD_TEXT))
            FrameSendMsg(child, 88, 0, (uintptr_t)&text);
        if (const unsigned child = FrameGetChild(m_frameId, CHILD_TITLE))
            FrameSendMsg(child, 88, 0, (uintptr_t)&title);
        if (text.Count() && title.Count())
        {
            const uintptr_t line[5] = {CHAT_CHANNEL, (uintptr_t)text.Ptr(), (uintptr_t)title.Ptr(),
                                       m_agent, 1};
            FrameBroadcastMsg(GM_DIALOGUE_CHAT_LINE, (uintptr_t)line, 0);
        }
        m_shownMs = TimeGetMs();
    }

    void FadeOutAndLeave()
    {
        FrameKillTimer(m_frameId, TIMER_SHOWN);
        FrameFadeOpacity(m_frameId, 1, 0, FADE_SECONDS, FADE_OUT_FLAGS);
        FrameNotifyParent(m_frameId, UI_QUEUE_NOTIFY_LEAVE, 0, 0);
    }

    void OnSiblingQueued()
    {
        if (!Query(UI_QUEUE_NOTIFY_IS_ACTIVE))
            return;
        const float elapsed = (float)(TimeGetMs() - m_shownMs) / 1000.0f;
        if (elapsed >= SIBLING_SECONDS)
            FadeOutAndLeave();
        else if (m_duration > SIBLING_SECONDS)
        {
            m_duration = SIBLING_SECONDS - elapsed;
            FrameKillTimer(m_frameId, TIMER_SHOWN);
            FrameSetTimer(m_frameId, TIMER_SHOWN, m_duration);
        }
    }

    uint32_t m_shownMs = 0;
    uint32_t m_agent = 0;
    float m_duration = 0;
};

} // namespace

float GmDialogueTextSeconds(unsigned chars)
{
    return 1.0f + 0.075f * (float)chars;
}

float GmDialogueShownSeconds(float duration, bool siblingWaiting)
{
    if (siblingWaiting && duration > SIBLING_SECONDS)
        return SIBLING_SECONDS;
    return duration + 1;
}

uintptr_t GmAgentDialogueProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return UiCtlInstance::FrameProc<CGmAgentDialogue>(hdr, wparam, lparam);
}
