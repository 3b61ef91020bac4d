// The agent dialogue.
#include "Vy/Ui/Hud/GmAgentDialogue.h"

#include "Vy/Ui/Controls/UiCtl.h"
#include "Vy/Ui/Hud/GmDoll.h"
#include "Vy/Ui/UiCtlInstance.h"
#include "Vy/Ui/UiDraw.h"
#include "Vy/Ui/UiPlace.h"
#include "Vy/Ui/UiStart.h"

#include "Vy/AgentView/AvCharEntry.h"
#include "Vy/Char/CharCli.h"

#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameInput.h"
#include "Engine/Frame/FrameText.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Time.h"

#include <algorithm>
#include <string>
#include <vector>

namespace
{

// Shows a speaker's title, text and portrait as one item of a queue kept by the parent frame. The
// frame is created invisible, and Show fades it in once two things have happened in either order:
// the queue has made it active and its duration is known, from the create record or from the
// length of the decoded text. A single timer then ends the display through FadeOutAndLeave, which
// hands the turn back to the queue. The portrait is tried at creation, at Show and on update ticks
// until it exists, after which the ticks pass the dialogue's opacity on to it.
constexpr uint32_t CHILD_TITLE = 0, CHILD_TEXT = 1;
constexpr uint32_t TEXT_STYLES = 0x300;
constexpr int32_t STYLE_TITLE = 8, STYLE_TEXT = 7;
constexpr uint32_t TIMER_SHOWN = 0;
constexpr float FADE_SECONDS = 1;
// The longest a dialogue stays once another one is waiting, unless its own duration is already
// this short.
constexpr float SIBLING_SECONDS = 4;
constexpr uint32_t FADE_OUT_FLAGS = 1;
// The text child's notification that OnFrameNotify waits for before it measures the text's length.
constexpr uint32_t NOTIFY_DECODED = FRAME_NOTIFY_EX + 3;
constexpr uint32_t CHAT_CHANNEL = 11;
// The portrait: a doll on its own black ground showing the whole figure (preset 3 at once), no
// turning or zooming, the tooltip skin around it; a player's equipment stays as the copy has it.
// A viewport, so that the frame system gives the doll its 3-D pass (without it the portrait is
// only its skin).
constexpr uint32_t PORTRAIT_STYLES = GM_DOLL_STYLE_BACKDROP_ALONE | FRAME_STYLE_VIEWPORT;
constexpr uint32_t PORTRAIT_STYLES_PLAYER = PORTRAIT_STYLES | GM_DOLL_STYLE_FIXED_EQUIPMENT;
constexpr uintptr_t PORTRAIT_SKIN_PARAM = 1;
constexpr unsigned PORTRAIT_PIECES = 5;

// Both handles pass to the caller; MakePortrait closes them.
void IRealPortrait(uint32_t agent, HModel* model, HComposite* composite)
{
    AvCharCloneModel(agent, model, composite);
}

uint32_t IRealPiece(uint32_t agent, unsigned slot, uint32_t* dye)
{
    *dye = CharCliAgentGetCompositeDye(agent, slot);
    return CharCliAgentGetCompositeFileId(agent, slot);
}

// The sound handle is released at once, as nothing here stops or changes the sound later.
void IRealSound()
{
    char16_t name[UI_ART_NAME_CHARS];
    HandleCloseSafe(UiPlaySound(UiArtName(GM_DIALOGUE_SOUND, name), false));
}

// Filled by position, so the order must match the fields of GmAgentDialogueWorld. The dialogue
// reaches agents, the sound and the doll's proc through this table, which lets a test replace
// them.
const GmAgentDialogueWorld REAL_DIALOGUE_WORLD = {
    IRealPortrait,
    [](uint32_t agent) { return AvCharGetPlayerId(agent) != 0; },
    CharCliAgentGetCompositeData,
    IRealPiece,
    IRealSound,
    GmDollProc,
};
const GmAgentDialogueWorld* s_dialogueWorld = &REAL_DIALOGUE_WORLD;

class CGmAgentDialogue : public UiCtlInstance
{
public:
    // Handles the three queue messages and leaves result untouched for the others, which return
    // false.
    bool OnControlMsg(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam, uintptr_t* result)
    {
        switch (hdr.msgId)
        {
            case UI_QUEUE_ITEM_ACTIVATED:
                // A duration of 0 means the text is not decoded yet. OnFrameNotify then calls Show
                // itself when it finds the dialogue active.
                if (m_duration > 0)
                    Show();
                break;
            case UI_QUEUE_ITEM_DEQUEUED:
                if (lparam)
                    *(uint32_t*)lparam = 0;
                // Without this the timer could still fire and send the queue a second farewell
                // from an item it has already removed.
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
        // Milliseconds to seconds: 2500 gives 2.5. A value of 0 leaves the duration to be worked
        // out from the text.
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
        // Invisible until Show fades it in, while the text and portrait can already be prepared.
        FrameSetOpacity(m_frameId, 0);
        MakePortrait();
    }

    // The doll gets its opacity by message, so it is sent each tick to keep the portrait in step
    // with the fade. As long as there is no portrait, the tick tries again to make one.
    void OnFrameTick(const FrameMsgUpdateTick&) override
    {
        if (const unsigned portrait = FrameGetChild(m_frameId, GM_DIALOGUE_CHILD_PORTRAIT))
        {
            float opacity = FrameGetOpacity(m_frameId);
            FrameSendMsg(portrait, GM_DOLL_CTL_ALPHA, (uintptr_t)&opacity, 0);
        }
        else
            MakePortrait();
    }

    void OnFrameNotify(const FrameNotifyMsg& n) override
    {
        // A duration that is already known wins, whether it came from the create record or from an
        // earlier notification.
        if (n.childCode != CHILD_TEXT || n.notifyId != NOTIFY_DECODED || m_duration > 0)
            return;
        // At least 1 second even for an empty text, so the duration no longer counts as unknown.
        // If the dialogue is not active yet, the later activation shows it.
        m_duration = GmDialogueTextSeconds((unsigned)Decoded(CHILD_TEXT).size());
        if (Query(UI_QUEUE_NOTIFY_IS_ACTIVE))
            Show();
    }

    void OnFrameTimer(const FrameMsgTimer& timer) override
    {
        if (timer.timerId == TIMER_SHOWN)
            FadeOutAndLeave();
    }

    // Only a left double-click with a non-zero value closes the dialogue. It goes at once, without
    // the fade of FadeOutAndLeave.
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
        // The portrait at the top of its side, the title and the text beside it.
        const bool right = FrameTestStyles(m_frameId, GM_DIALOGUE_STYLE_PORTRAIT_RIGHT) != 0;
        const float side = GM_DIALOGUE_PORTRAIT_SIDE, gap = GM_DIALOGUE_PORTRAIT_GAP;
        // With a side of 100 and a gap of 10, a width of 400 leaves a column of 290, starting at
        // 110, or at 0 when the portrait is on the right. The maximum keeps a narrow frame from
        // giving a negative width.
        const float column = std::max(0.0f, layout.clientWidth - side - gap);
        const float x = right ? 0 : side + gap;
        if (const unsigned portrait = FrameGetChild(m_frameId, GM_DIALOGUE_CHILD_PORTRAIT))
            FrameSetRect(portrait, {right ? layout.clientWidth - side : 0, layout.clientHeight - side},
                         {side, side});
        const float line = FrameGetTextHeight(m_frameId);
        float top = layout.clientHeight;
        for (uint32_t code : {CHILD_TITLE, CHILD_TEXT})
        {
            const unsigned child = FrameGetChild(m_frameId, code);
            if (!child)
                continue;
            const Vec2 size = FrameMeasure(child, {column, top});
            FrameSetRect(child, {x, top - size.y}, {column, size.y});
            // The coordinates run upwards, so top moves down past each child. The extra line
            // separates title and text, and OnFrameMeasure must count the same line.
            top -= size.y + (code == CHILD_TITLE ? line : 0);
        }
    }

    void OnFrameMeasure(FrameMsgMeasure* msg) override
    {
        const float side = GM_DIALOGUE_PORTRAIT_SIDE, gap = GM_DIALOGUE_PORTRAIT_GAP;
        const float column = std::max(0.0f, msg->availableWidth - side - gap);
        // Starts with the blank line that layout puts after the title: a line of 12, a title of 20
        // and a text of 60 give 92. The result is never lower than the portrait's side.
        float height = FrameGetTextHeight(m_frameId);
        for (uint32_t code : {CHILD_TITLE, CHILD_TEXT})
            if (const unsigned child = FrameGetChild(m_frameId, code))
                height += FrameMeasure(child, {column, msg->availableHeight}).y;
        msg->result = {msg->availableWidth, std::max(side, height)};
    }

private:
    // Returns an empty string when the child is missing or gives no text; otherwise reads up to
    // the terminating zero.
    std::u16string Decoded(uint32_t code) const
    {
        TArray<char16_t> text;
        if (const unsigned child = FrameGetChild(m_frameId, code))
            FrameSendMsg(child, 87, 0, (uintptr_t)&text);
        return text.Count() ? std::u16string(text.Ptr()) : std::u16string();
    }

    // Asks the queue a yes-or-no question. The parent answers by writing through the pointer, so
    // no reply reads as no.
    bool Query(uint32_t notify) const
    {
        uint32_t answer = 0;
        FrameNotifyParent(m_frameId, notify, 0, (uintptr_t)&answer);
        return answer != 0;
    }

    // The speaker's portrait, once the agent view can give a posed copy of its model; until then
    // every frame asks again.
    void MakePortrait()
    {
        if (FrameGetChild(m_frameId, GM_DIALOGUE_CHILD_PORTRAIT))
            return;
        const GmAgentDialogueWorld& w = *s_dialogueWorld;
        HModel model = {};
        HComposite composite = {};
        w.portrait(m_agent, &model, &composite);
        // Only the composite is used, but the call hands over both handles, so the model is
        // released straight away.
        HandleCloseSafe(model);
        if (!composite)
        {
            // Not ready yet: the tick subscription is what brings the next attempt.
            Subscribe();
            return;
        }
        const uint32_t styles = w.isPlayer(m_agent) ? PORTRAIT_STYLES_PLAYER : PORTRAIT_STYLES;
        const unsigned portrait = FrameCreate(m_frameId, styles, GM_DIALOGUE_CHILD_PORTRAIT, w.doll, 0,
                                              nullptr);
        if (!portrait)
        {
            HandleClose(composite);
            return;
        }
        FrameAddClass(portrait, UiCtlTipFrameProc, PORTRAIT_SKIN_PARAM);
        const uint32_t input[3] = {0, 0, GM_DOLL_PRESET_NONE};
        FrameSendMsg(portrait, GM_DOLL_CTL_INPUT, (uintptr_t)input, 0);
        // With a look value the doll's composite is cleared and the figure is put together from
        // the look and its pieces. Without one the copied composite is used directly.
        if (const uint32_t look = w.look(m_agent))
        {
            FrameSendMsg(portrait, GM_DOLL_CTL_COMPOSITE, 0, 0);
            FrameSendMsg(portrait, GM_DOLL_CTL_LOOK, look, 0);
            for (unsigned slot = 0; slot < PORTRAIT_PIECES; ++slot)
            {
                uint32_t dye = 0;
                const uint32_t file = w.piece(m_agent, slot, &dye);
                if (!(file & 0xFFFF))
                    continue;
                // A zero low half means an empty slot and was skipped above. Otherwise the id is
                // split: 0x00021234 gives 0x1234 and 0x0002, followed by the dye.
                const uint32_t words[3] = {file & 0xFFFF, file >> 16, dye};
                FrameSendMsg(portrait, GM_DOLL_CTL_ITEM, (uintptr_t)words, 0);
            }
        }
        else
            FrameSendMsg(portrait, GM_DOLL_CTL_COMPOSITE, (uintptr_t)&composite, 0);
        HandleClose(composite);
        const uint32_t preset[2] = {GM_DOLL_PRESET_FIT, 1};
        FrameSendMsg(portrait, GM_DOLL_CTL_PRESET, (uintptr_t)preset, 0);
        // The portrait may arrive in the middle of a fade, so it gets the current opacity now and
        // not at the next tick.
        float opacity = FrameGetOpacity(m_frameId);
        FrameSendMsg(portrait, GM_DOLL_CTL_ALPHA, (uintptr_t)&opacity, 0);
        // Needed on success as well, since the ticks carry the opacity to the doll.
        Subscribe();
        FrameRequestLayout(m_frameId);
    }

    // Called from both outcomes of MakePortrait; the flag keeps the message from being registered
    // twice.
    void Subscribe()
    {
        if (m_subscribed)
            return;
        m_subscribed = true;
        FrameRegisterMsg(m_frameId, FRAME_MSG_UPDATE_TICK);
    }

    // Starts the visible time. Callers make sure that m_duration is above 0, and it is replaced
    // here by the time the timer will run.
    void Show()
    {
        MakePortrait();
        FrameFadeOpacity(m_frameId, 0, 1, FADE_SECONDS, 0);
        m_duration = GmDialogueShownSeconds(m_duration, Query(UI_QUEUE_NOTIFY_SIBLING_QUEUED));
        FrameKillTimer(m_frameId, TIMER_SHOWN);
        FrameSetTimer(m_frameId, TIMER_SHOWN, m_duration);
        s_dialogueWorld->playSound();
        TArray<char16_t> text, title;
        if (const unsigned child = FrameGetChild(m_frameId, CHILD_TEXT))
            FrameSendMsg(child, 88, 0, (uintptr_t)&text);
        if (const unsigned child = FrameGetChild(m_frameId, CHILD_TITLE))
            FrameSendMsg(child, 88, 0, (uintptr_t)&title);
        if (text.Count() && title.Count())
        {
            // The chat line is sent only when both title and text are there. The record points
            // into local arrays, so it is valid only during the broadcast.
            const uintptr_t line[5] = {CHAT_CHANNEL, (uintptr_t)text.Ptr(), (uintptr_t)title.Ptr(),
                                       m_agent, 1};
            FrameBroadcastMsg(GM_DIALOGUE_CHAT_LINE, (uintptr_t)line, 0);
        }
        m_shownMs = TimeGetMs();
    }

    // Reached from the timer or from OnSiblingQueued. In the second case the timer is still
    // running and has to be stopped, or it would fire again.
    void FadeOutAndLeave()
    {
        FrameKillTimer(m_frameId, TIMER_SHOWN);
        FrameFadeOpacity(m_frameId, 1, 0, FADE_SECONDS, FADE_OUT_FLAGS);
        FrameNotifyParent(m_frameId, UI_QUEUE_NOTIFY_LEAVE, 0, 0);
    }

    // Shortens the display when another item arrives. Shown for 1.5 of 7 seconds, the timer is set
    // again to 2.5, making 4 in all; after 4 seconds or more it leaves at once. A duration of 4 or
    // less keeps its timer, which also stops a further arrival from shortening it twice.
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
    // In seconds, with 0 for not yet known. It holds first the reading time, then the timer's
    // length after Show, and the time left after OnSiblingQueued shortens it.
    float m_duration = 0;
    bool m_subscribed = false;
};

} // namespace

void GmAgentDialogueSetWorldForTests(const GmAgentDialogueWorld* world)
{
    // Keeps the pointer and not a copy, so the table must outlive its use. Null restores the real
    // one, so s_dialogueWorld is never null.
    s_dialogueWorld = world ? world : &REAL_DIALOGUE_WORLD;
}

// One second plus 0.075 for each character: 40 characters give 4 seconds.
float GmDialogueTextSeconds(unsigned chars)
{
    return 1.0f + 0.075f * (float)chars;
}

// With another item waiting, 6 seconds become 4, but 3 become 4 as well through the added second,
// and exactly 4 become 5. With none waiting, 6 become 7.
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
