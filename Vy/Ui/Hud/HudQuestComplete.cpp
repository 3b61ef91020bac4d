// The completion window: trophy and sequence choice, notes, rewards and their timers.
#include "Vy/Ui/Hud/HudQuestComplete.h"

#include "Vy/Ui/Hud/HudLocal.h"
#include "Vy/Ui/Hud/HudWorld.h"
#include "Vy/Ui/Controls/UiCtl.h"
#include "Vy/Ui/UiCtlInstance.h"

#include "Vy/Char/CharCli.h"
#include "Vy/Const/ConstChar.h"
#include "Vy/Const/ConstMission.h"

#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Gr/GrDevice.h"
#include "Engine/Gr/GrDrawModels.h"
#include "Engine/Gr/GrLight.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrTransform.h"
#include "Engine/Model/MdlSeq.h"
#include "Engine/Model/Model.h"
#include "Engine/Text/Text.h"

#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"

#include <algorithm>
#include <vector>

namespace
{

// Counted from the moment a text is made, so the fade-in is part of the 7 seconds. The notes and
// the rewards each run this span on a timer of their own.
constexpr float GM_COMPLETE_TEXT_SECONDS = 7;
constexpr float GM_COMPLETE_SEQUENCE_SECONDS = 4; // the trophy's wait while its model loads
constexpr uint32_t GM_COMPLETE_MODEL_FLAGS = 0x12;
constexpr uint32_t GM_COMPLETE_PLAY_FLAGS = 4;
constexpr float GM_COMPLETE_FOV = 1.3089969f; // 75 degrees
constexpr float GM_COMPLETE_FAR = 1000;
// The up vector used with this eye is {0, 0, -1}, so negative z is up and the camera stands 35
// above the model's origin, looking slightly down at it.
constexpr Vec3 GM_COMPLETE_EYE = {0, 250, -35};
constexpr Vec3 GM_COMPLETE_LIGHT_DIRECTION = {1, -1, 1};
constexpr float GM_COMPLETE_NOTES_BELOW = 70;
constexpr float GM_COMPLETE_REWARDS_ABOVE = 60;
constexpr uint32_t GM_COMPLETE_TEXT_STYLES = 0x80100;

// Returns 0 for a medal outside 1 to 3, which GmQuestCompleteChoose takes as "no trophy". Only
// medal 1 depends on the party option; silver and gold play the same sequence either way.
uint32_t IMedalSequence(uint32_t medal, bool party)
{
    switch (medal)
    {
        case 1: return party ? GM_SEQ_PRIMARY_ONLY : GM_SEQ_BRONZE;
        case 2: return GM_SEQ_SILVER;
        case 3: return GM_SEQ_GOLD;
    }
    return 0;
}

class CQuestComplete : public UiCtlInstance
{
public:
    void OnFrameCreate(uintptr_t) override
    {
        // No mouse input is taken by the window, so what lies under it stays clickable while a
        // trophy plays.
        FrameSetMouseFlags(m_frameId, 0, 0xFFFFFFFF);
        // The loop relies on the five completion ids being consecutive, 0x10000155 to 0x10000159.
        // OnControlMsg tests the same range.
        for (uint32_t msg = UI_MSG_QUEST_COMPLETE; msg <= UI_MSG_QUEST_COMPLETE_159; ++msg)
            FrameRegisterMsg(m_frameId, msg);
        // A one-second poll that OnFrameTimer sets again as long as something is shown. A window
        // that has received nothing to show by the first tick closes itself.
        FrameSetTimer(m_frameId, GM_COMPLETE_TIMER_CLOSE, 1);
    }

    // Gathers trophy, notes and rewards from one of three message layouts, then hands them to
    // SetModel, ShowNotes and ShowRewards. The pointers taken from the message are used only
    // during this call. The result is false on every path, whether something was shown or not.
    bool OnControlMsg(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t*)
    {
        if (hdr.msgId < UI_MSG_QUEST_COMPLETE || hdr.msgId > UI_MSG_QUEST_COMPLETE_159 || !wparam)
            return false;
        const HudWorld& w = HudWorldGet();
        const uint32_t kind = w.statusKind();
        GmCompletionChoice choice = {};
        const uint16_t* notes = nullptr;
        const CharNoticeEntry* entries = nullptr;
        uint32_t count = 0;
        uint32_t gained = 0;
        if (hdr.msgId == UI_MSG_QUEST_COMPLETE_MISSION_MEDAL)
        {
            const CharNoticeListMsg& m = *(const CharNoticeListMsg*)wparam;
            // In this message the record's kind is the medal; the completion flags play no part
            // and go in as 0.
            choice = GmQuestCompleteChoose(hdr.msgId, w.partyOption(), kind, m.kind, 0, 0);
            entries = m.entries;
            count = m.count;
            // The notes are the server's coded text, shown as they are; one that is no coded
            // text is logged and left out.
            const uint16_t* text = (const uint16_t*)m.text;
            if (text && text[0] && TextValidateCoded(text))
                notes = text;
            else if (text && text[0])
                LogMsg(2, "Completion: notes that are no coded text; shown without them");
        }
        else if (hdr.msgId == UI_MSG_QUEST_COMPLETE_MISSION_NON_MEDAL)
        {
            // flags1 holds what was completed before and flags2 what this completion added. The
            // choice of sequence needs both, while the chat lines below follow only the second.
            const CharNoticeFlagsMsg& m = *(const CharNoticeFlagsMsg*)wparam;
            gained = m.flags2;
            choice = GmQuestCompleteChoose(hdr.msgId, w.partyOption(), kind, 0, m.flags1, m.flags2);
            entries = m.entry;
            count = m.count;
        }
        else
        {
            const CharNoticeMsg& m = *(const CharNoticeMsg*)wparam;
            choice = GmQuestCompleteChoose(hdr.msgId, w.partyOption(), kind, 0, 0, 0);
            entries = m.entry;
            count = m.count;
        }
        // The refusal comes before anything is replaced, so a trophy or text still showing from an
        // earlier message stays as it is.
        if (!choice.valid)
        {
            LogMsg(2, "Completion %#x: no trophy for kind %u; nothing shown", hdr.msgId, kind);
            return false;
        }
        SetModel(choice);
        // Called with null notes too: that removes the notes of an earlier completion, which would
        // otherwise stand beside the new trophy.
        ShowNotes(notes);
        if (hdr.msgId == UI_MSG_QUEST_COMPLETE_MISSION_NON_MEDAL)
        {
            // Only newly gained parts are announced. With held = 1 and gained = 2 just the second
            // line is posted; with gained = 3 both are.
            if (gained & COMPLETION_FLAG_PRIMARY)
                w.chatAdd(TextEncodeString(1235), GM_COMPLETE_CHAT_CHANNEL);
            if (gained & COMPLETION_FLAG_SECONDARY)
                w.chatAdd(TextEncodeString(1236), GM_COMPLETE_CHAT_CHANNEL);
        }
        // A null entry pointer or a count of 0 gives an empty list, and ShowRewards then only
        // clears the old box.
        std::vector<GmReward> rewards;
        for (uint32_t i = 0; entries && i < count; ++i)
            rewards.push_back({entries[i].kind, entries[i].value1, entries[i].value2, entries[i].value3});
        // The plain quest message shows its rewards in the box but does not post them to the chat.
        ShowRewards(rewards, hdr.msgId != UI_MSG_QUEST_COMPLETE);
        return false;
    }

    // The trophy plays its sequence under a light of its own; the sequence's length is timed once
    // the model has loaded (until then a wait of a few seconds stands for it).
    void SetModel(const GmCompletionChoice& choice)
    {
        // A second completion can arrive while the first trophy is still playing; its timer, model
        // and light have to go before the members are overwritten.
        ReleaseModel();
        m_trophy = choice.trophy;
        m_sequence = choice.sequence;
        char16_t path[16];
        FileMakeArchivePath(GmTrophyFile(choice.trophy), path);
        m_model = ModelCreateFromFile(path, {0, 0, 0}, GM_COMPLETE_MODEL_FLAGS, nullptr);
        // Without a model there is no light and no timer, but the notes and rewards are still
        // shown by the caller.
        if (!m_model)
            return;
        ModelPlaySequenceById(m_model, MdlSeqId{m_sequence}, GM_COMPLETE_PLAY_FLAGS);
        const uint8_t white[3] = {255, 255, 255};
        m_light = GrLightCreate(GR_LIGHT_DIRECTIONAL, white, 1.0f);
        GrLightSetDirection(m_light, &GM_COMPLETE_LIGHT_DIRECTION, 0);
        GrLightSetSecondaryColor(m_light, white, 0.5f);
        // The light stays off except while OnFrameRender3d draws the trophy, so it does not fall
        // on other models.
        GrLightDisable(m_light);
        // Must be cleared before the TimeSequence call below, which does nothing once a model has
        // been timed.
        m_timed = false;
        // The fallback is set first, so that TimeSequence can replace it at once when the model is
        // already loaded. If the model is still loading when the 4 seconds are over, the timer
        // releases it and no trophy appears.
        FrameSetTimer(m_frameId, GM_COMPLETE_TIMER_MODEL, GM_COMPLETE_SEQUENCE_SECONDS);
        TimeSequence();
    }

    // Once the model has loaded: timer 0 for the sequence's length; a model without the sequence
    // is logged and closed.
    void TimeSequence()
    {
        // Runs its body once per model. SetModel tries it right away and each rendered frame tries
        // again until the model has loaded.
        if (m_timed || !m_model || !ModelIsLoaded(m_model))
            return;
        m_timed = true;
        uint32_t count = 0, first = 0;
        ModelGetSequenceRange(m_model, m_sequence, &count, &first);
        if (count < 1)
        {
            LogMsg(2, "Completion: trophy %u lacks sequence %#x; shown without it", m_trophy, m_sequence);
            ReleaseModel();
            return;
        }
        MdlSeqInfo info = {};
        ModelGetSequenceInfo(m_model, first, &info);
        // The wait starts now, not when the message came: a sequence of 3 seconds on a model that
        // took 2 to load ends about 5 seconds after SetModel. A negative duration is raised to 0.
        FrameSetTimer(m_frameId, GM_COMPLETE_TIMER_MODEL, std::max(info.duration, 0.0f));
    }

    // Also runs with nothing held, as before the first trophy. Resetting both handles keeps a
    // later call, such as the one from OnFrameDestroy, from closing them again, and an empty
    // m_model is what lets the close timer end the window.
    void ReleaseModel()
    {
        FrameKillTimer(m_frameId, GM_COMPLETE_TIMER_MODEL);
        HandleCloseSafe(m_model);
        m_model = HModel();
        HandleCloseSafe(m_light);
        m_light = HGrLight();
    }

    void OnFrameDestroy() override { ReleaseModel(); }

    void OnFrameRender3d(uintptr_t wparam) override
    {
        if (!m_model || !wparam)
            return;
        TimeSequence();
        // TimeSequence releases a model that lacks its sequence, so the handle has to be tested
        // again. Both early returns come before the transform pushes, which keeps pushes and pops
        // balanced.
        if (!m_model)
            return;
        const FrameMsgRender3d& msg = *(const FrameMsgRender3d*)wparam;
        GrTransformPush(GR_TRANSFORM_PROJECTION);
        GrTransformPush(GR_TRANSFORM_VIEW);
        FrameSetPerspective(m_frameId, GM_COMPLETE_FOV, GM_COMPLETE_FAR, 0);
        GrTransformSetIdentity(GR_TRANSFORM_VIEW);
        GrTransformLookAt(GR_TRANSFORM_VIEW, GM_COMPLETE_EYE, {0, 0, 0}, {0, 0, -1});
        const HGrDevice device;
        const uint32_t depth = 0;
        // Only depth is cleared: the trophy is not hidden by what was drawn earlier, and the
        // picture behind it remains.
        GrDeviceClear(device, GR_CLEAR_DEPTH, &depth);
        GrLightEnable(m_light);
        // ModelUpdate advances the animation by the frame's elapsed time and fills this list with
        // the parts to draw. The list is emptied before and after, so no parts carry over into
        // another frame.
        m_parts.SetCount(0);
        ModelUpdate(m_model, msg.elapsed, &m_parts, 0);
        if (m_parts.Count())
        {
            GrModelUpdateFrustums(m_parts.Count(), m_parts.Ptr());
            GrDeviceDrawModels(device, m_parts.Count(), m_parts.Ptr(), 0);
        }
        m_parts.SetCount(0);
        GrLightDisable(m_light);
        GrTransformPop(GR_TRANSFORM_VIEW, 1);
        GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
    }

    // Creates a marked-up text that starts invisible and fades in. The layout request is needed
    // because OnFrameLayout is what gives the child its place and size. The parameter lives only
    // until this method returns.
    unsigned MakeText(uint32_t code, uint32_t styles, const uint16_t* text)
    {
        const CtlTextMlCreateParam param = {text};
        const unsigned child = FrameCreate(m_frameId, styles, code, CtlTextMlProc, (uintptr_t)&param, nullptr);
        FrameAddClass(child, UiCtlTipFrameProc, 0);
        FrameSetMouseFlags(child, 0, 0xFFFFFFFF);
        FrameSetOpacity(child, 0);
        FrameFadeOpacity(child, 0, 1, 1, FRAME_FADE_FROM_SOURCE);
        FrameRequestLayout(m_frameId);
        return child;
    }

    void ShowNotes(const uint16_t* text)
    {
        // The old timer goes with the old text. Otherwise notes replaced after 5 seconds would
        // fade 2 seconds later, on the first text's schedule, instead of after their own 7.
        FrameKillTimer(m_frameId, GM_COMPLETE_TIMER_NOTES);
        if (const unsigned old = FrameGetChild(m_frameId, GM_COMPLETE_CHILD_NOTES))
            FrameDestroy(old);
        if (HudCodedEmpty(text))
            return;
        MakeText(GM_COMPLETE_CHILD_NOTES, GM_COMPLETE_TEXT_STYLES, text);
        FrameSetTimer(m_frameId, GM_COMPLETE_TIMER_NOTES, GM_COMPLETE_TEXT_SECONDS);
        HudWorldGet().chatAdd(text, GM_COMPLETE_CHAT_CHANNEL);
    }

    void ShowRewards(const std::vector<GmReward>& rewards, bool post)
    {
        const HudWorld& w = HudWorldGet();
        FrameKillTimer(m_frameId, GM_COMPLETE_TIMER_REWARDS);
        if (const unsigned old = FrameGetChild(m_frameId, GM_COMPLETE_CHILD_REWARDS))
            FrameDestroy(old);
        if (rewards.empty())
            return;
        std::vector<uint16_t> text;
        // The first record decides the form for the whole list: kind 4 gives a single sentence,
        // while another kind gives a heading with one line per reward.
        const bool simple = rewards[0].kind == 4;
        if (simple)
        {
            if (rewards.size() > 1)
                LogMsg(2, "Completion: a simple reward among %u; only the first is shown", (unsigned)rewards.size());
            const GmReward& r = rewards[0];
            // The arguments are pairs of slot number and value, ended by 0, and must match the id
            // picked by GmQuestCompleteSimpleText. For a = 100, b = 0, c = 5 the id is 64899 and
            // slot 2 takes c, not b.
            const uint32_t id = GmQuestCompleteSimpleText(r);
            if (id == 61803)
                text = HudCopyCoded(TextEncodeStringArgs(id, 1, r.a, 2, r.b, 3, r.c, 0));
            else if (id == 61802 || id == 64899)
                text = HudCopyCoded(TextEncodeStringArgs(id, 1, r.a, 2, id == 61802 ? r.b : r.c, 0));
            else if (id == 1237)
                text = HudCopyCoded(TextEncodeStringArgs(id, 1, r.a, 0));
            else
                text = HudCopyCoded(TextEncodeString(id));
        }
        else
        {
            // Builds the heading, then text 2 and a reward line for each record. Each intermediate
            // result is copied into the vector, so it does not depend on the buffer the next
            // encoding call returns.
            text = HudCopyCoded(TextEncodeString(33631));
            for (const GmReward& r : rewards)
            {
                text = HudCopyCoded(TextConcatCoded(text.data(), TextEncodeString(2)));
                text = HudCopyCoded(TextConcatCoded(text.data(), RewardLine(33630, r)));
            }
        }
        MakeText(GM_COMPLETE_CHILD_REWARDS, 0x100, text.data());
        FrameSetTimer(m_frameId, GM_COMPLETE_TIMER_REWARDS, GM_COMPLETE_TEXT_SECONDS);
        if (!post)
            return;
        // A simple reward goes to the chat as shown in the box. A list is posted one message per
        // reward, with text 33632 in place of the box's 33630 and without the heading.
        if (simple)
            w.chatAdd(text.data(), GM_COMPLETE_CHAT_CHANNEL);
        else
            for (const GmReward& r : rewards)
                w.chatAdd(RewardLine(33632, r), GM_COMPLETE_CHAT_CHANNEL);
    }

    // A reward line: the values, the medal's name and the mission's name.
    static const uint16_t* RewardLine(uint32_t textId, const GmReward& r)
    {
        // A kind of 4 or more falls back to medal name 0, and a mission number outside the table
        // to text 3. Both names are copied first, since the last call needs them together.
        const std::vector<uint16_t> medal = HudCopyCoded(TextEncodeString(ConstCharGetMissionMedalName(r.kind < CHAR_MISSION_MEDALS ? r.kind : 0)));
        const uint32_t mission = HudWorldGet().mission();
        const ConstMissionClientData* row = mission < MISSIONS ? ConstMissionGetClientData(mission) : nullptr;
        const std::vector<uint16_t> name = HudCopyCoded(TextEncodeString(row ? row->name : 3));
        return TextEncodeStringArgs(textId, 1, r.a, 2, r.b, 3, r.c, 10, medal.data(), 11, name.data(), 0);
    }

    void OnFrameTimer(const FrameMsgTimer& t) override
    {
        switch (t.timerId)
        {
            case GM_COMPLETE_TIMER_MODEL: ReleaseModel(); break;
            case GM_COMPLETE_TIMER_NOTES:
            case GM_COMPLETE_TIMER_REWARDS:
                // The child may already be gone, and then nothing happens. The fade destroys it at
                // its end, so until then it still counts as present for the close timer.
                if (const unsigned child = FrameGetChild(m_frameId, t.timerId == GM_COMPLETE_TIMER_NOTES
                                                                        ? GM_COMPLETE_CHILD_NOTES
                                                                        : GM_COMPLETE_CHILD_REWARDS))
                    FrameFadeOpacity(child, 1, 0, 1, FRAME_FADE_DESTROY);
                break;
            case GM_COMPLETE_TIMER_CLOSE:
                if (!m_model && !FrameGetChild(m_frameId, GM_COMPLETE_CHILD_NOTES) &&
                    !FrameGetChild(m_frameId, GM_COMPLETE_CHILD_REWARDS))
                    FrameDestroy(m_frameId);
                else
                    FrameSetTimer(m_frameId, GM_COMPLETE_TIMER_CLOSE, 1);
                break;
        }
    }

    void OnFrameLayout(const FrameMsgLayout& l) override
    {
        const float W = l.clientWidth, H = l.clientHeight;
        // The letterbox band is half the height left over by a 1.85:1 picture, with that remainder
        // held between H/8 and H/2. For 1200 x 1000 it is 1000 - 648.6 = 351.4, so the band is
        // 175.7; for 1600 x 900 the remainder of 35.1 is raised to 112.5 and the band is 56.25.
        const float band = std::clamp(H - W / 1.85f, H / 8, H / 2) / 2;
        if (const unsigned notes = FrameGetChild(m_frameId, GM_COMPLETE_CHILD_NOTES))
        {
            const Vec2 s = FrameMeasure(notes, {W, H});
            // The y axis points up. At 1200 x 1000 the top edge of the notes lies at 1000 - 175.7
            // - 70 = 754.3, and longer notes grow downwards from there.
            FrameSetRect(notes, {(W - s.x) / 2, H - band - GM_COMPLETE_NOTES_BELOW - s.y}, s);
        }
        if (const unsigned rewards = FrameGetChild(m_frameId, GM_COMPLETE_CHILD_REWARDS))
        {
            const Vec2 s = FrameMeasure(rewards, {W, H});
            FrameSetRect(rewards, {(W - s.x) / 2, band + GM_COMPLETE_REWARDS_ABOVE}, s);
        }
    }

    // GM_TROPHIES means none yet. The value is kept only for the log line about a lacking
    // sequence.
    uint32_t m_trophy = GM_TROPHIES;
    uint32_t m_sequence = 0;
    HModel m_model;
    HGrLight m_light;
    bool m_timed = false;
    TArray<HGrModel> m_parts;
};

} // namespace

GmCompletionChoice GmQuestCompleteChoose(uint32_t msg, bool partyOption, uint32_t missionKind,
                                         uint32_t medal, uint32_t held, uint32_t gained)
{
    switch (msg)
    {
        case UI_MSG_QUEST_COMPLETE: return {true, GM_TROPHY_QUEST, GM_SEQ_CELEBRATE};
        case UI_MSG_QUEST_COMPLETE_108: return {true, GM_TROPHY_108, GM_SEQ_CELEBRATE};
        case UI_MSG_QUEST_COMPLETE_159: return {true, GM_TROPHY_PARTY, GM_SEQ_FLOURISH};
        case UI_MSG_QUEST_COMPLETE_MISSION_MEDAL:
        {
            const uint32_t sequence = IMedalSequence(medal, partyOption);
            // Tested before the party option, so a mission kind other than 2, 4 or 5 is refused
            // for a party too, although the party trophy does not depend on the kind.
            const bool kindOk = missionKind == 2 || missionKind == 4 || missionKind == 5;
            if (!sequence || !kindOk)
                return {false, GM_TROPHIES, 0};
            if (partyOption)
                return {true, GM_TROPHY_PARTY, sequence};
            return {true, missionKind == 2 ? GM_TROPHY_MISSION_2 : GM_TROPHY_MISSION_45, sequence};
        }
        case UI_MSG_QUEST_COMPLETE_MISSION_NON_MEDAL:
        {
            // What was held before is not enough: held = 3 with gained = 0 shows nothing.
            if (!(gained & (COMPLETION_FLAG_PRIMARY | COMPLETION_FLAG_SECONDARY)))
                return {false, GM_TROPHIES, 0};
            // For a party the union decides, however it came about: held 1 and gained 2 give the
            // silver sequence, just as gained 3 does.
            const uint32_t all = held | gained;
            if (partyOption)
            {
                if ((all & COMPLETION_FLAG_PRIMARY) && (all & COMPLETION_FLAG_SECONDARY))
                    return {true, GM_TROPHY_PARTY, GM_SEQ_SILVER};
                if (all & COMPLETION_FLAG_PRIMARY)
                    return {true, GM_TROPHY_PARTY, GM_SEQ_PRIMARY_ONLY};
                return {true, GM_TROPHY_PARTY, GM_SEQ_SECONDARY_ONLY};
            }
            // Outside a party, gained 1 with held 2 plays GM_SEQ_BOTH, as does gained 3. Below
            // this test the gain can only be the secondary part, and the sequence then tells
            // whether the primary came earlier.
            if (gained & COMPLETION_FLAG_PRIMARY)
                return {true, GM_TROPHY_NON_MEDAL,
                        (all & COMPLETION_FLAG_SECONDARY) ? GM_SEQ_BOTH : GM_SEQ_PRIMARY_ONLY};
            if (held & COMPLETION_FLAG_PRIMARY)
                return {true, GM_TROPHY_NON_MEDAL, GM_SEQ_SECONDARY_AFTER_PRIMARY};
            return {true, GM_TROPHY_NON_MEDAL, GM_SEQ_SECONDARY_ONLY};
        }
    }
    return {false, GM_TROPHIES, 0};
}

uint32_t GmTrophyFile(uint32_t trophy)
{
    (void)trophy;
    return GM_TROPHY_FILE;
}

// Tests run from the fullest record to the barest, so each id implies which values are not 0.
// ShowRewards picks its arguments by these ids; a new id needs a branch there as well.
uint32_t GmQuestCompleteSimpleText(const GmReward& r)
{
    if (!r.a)
        return 3;
    if (r.b && r.c)
        return 61803;
    if (r.b)
        return 61802;
    if (r.c)
        return 64899;
    return 1237;
}

uintptr_t GmQuestCompleteProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    // The trophy is drawn in the window's own viewport.
    if (hdr.msgId == FRAME_MSG_CLASS_CREATE && wparam)
        *((FrameClassCreateMsg*)wparam)->styles |= FRAME_STYLE_VIEWPORT;
    return UiCtlInstance::FrameProc<CQuestComplete>(hdr, wparam, lparam);
}
