// The task tracker: a HUD panel with what to do next (the mission's open objectives, else the
// active quest's open steps) and a picture beside it, in a container with the gamepad hint panel.
#include "Vy/Ui/Quest/QuestLocal.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Handle.h"
#include "Engine/Controls/CtlImage.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Text/Text.h"
#include "Vy/Mission/MissionCli.h"
#include "Vy/Pref/Pref.h"
#include "Vy/Ui/Controls/UiCtl.h"
#include "Vy/Ui/Controls/UiCtlMissionImage.h"
#include "Vy/Ui/UiCtlInstance.h"

#include <algorithm>
#include <string>

namespace
{

// Shows the player's next steps in a HUD panel and stacks that panel above the gamepad hints. In
// the tracker, Choose picks either an open mission objective or the active quest, and Refresh
// turns that choice into a label and a picture. Objectives are written at once, while a quest
// first shows its name and gets its steps later, when the decoded description reaches
// OnFrameTextReady. If the description is not there yet, Refresh may request it, and the message
// announcing it leads to another Refresh. The box around them creates both panels, shows or hides
// them by preference and places them. Quest state is read through QuestGetSource.
enum : uint32_t
{
    PREF_TRACKER = 35,
    PREF_HINTS = 14,
    LABEL_STYLES = 0x100,
    LABEL_TEXT_STYLE = 7,
    STEPS_SHOWN = 3,
    NONE = 0xFFFFFFFF,
};
constexpr float WIDTH = 275, HEIGHT = 356, PICTURE = 32, LABEL_WIDTH = 243, LABEL_HEIGHT = 64, LABEL_LEFT = 42;
constexpr float HINT_GAP = 10, TEXELS = 256;

// Read when a tracker box is created, so it has to be set before then; a box made while it is null
// has no hint panel.
FrameProc s_hintPanelProc = nullptr;

// A step as a literal: the characters a literal may carry.
std::u16string ILiteral(const std::u16string& step)
{
    // Characters below STRING_CHAR_FIRST are left out, so a step made up of nothing else becomes
    // an empty literal.
    std::u16string out;
    for (const char16_t c : step)
        if (c >= STRING_CHAR_FIRST)
            out += c;
    return out;
}

// ---- Tracker ----------------------------------------------------------------------------------

class CQuestTracker : public UiCtlInstance
{
public:
    void OnFrameCreate(uintptr_t createParam) override
    {
        m_index = (uint32_t)createParam - 1;
        const unsigned label = FrameCreate(m_frameId, LABEL_STYLES, QUEST_TRACKER_CHILD_LABEL, CtlTextMlProc, 0, nullptr);
        ASSERT_TEXT(label, "labelFrameId");
        FrameSetMouseFlags(label, 0, 0xFFFFFFFF);
        FrameSetTextStyle(label, LABEL_TEXT_STYLE);
        CtlTextMlSetCodedText(label, TextEncodeString(QUEST_TEXT_EMPTY));
        const unsigned picture = FrameCreate(m_frameId, 0, QUEST_TRACKER_CHILD_PICTURE, CtlImgProc, 0, nullptr);
        FrameSetDepth(picture, 1);
        FrameAddClass(picture, UiCtlPanelFrameProc, 0);
        // The picture stays hidden until ShowPicture has a file for it.
        FrameShow(picture, false);
        FrameRegisterMsg(m_frameId, FRAME_MSG_SCALE_OPTION);
        // The loop relies on the message ids from the first to the last being consecutive;
        // OnControlMsg tests the same range.
        for (uint32_t msg = CHAR_MSG_TEXT_LIST_ADD; msg <= CHAR_MSG_QUEST_GROUP_NAME; ++msg)
            FrameRegisterMsg(m_frameId, msg);
        // Choose has to come first, because Refresh draws what m_quest and m_group name.
        Choose();
        Refresh(true);
    }

    bool OnControlMsg(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t*)
    {
        if (hdr.msgId < CHAR_MSG_TEXT_LIST_ADD || hdr.msgId > CHAR_MSG_QUEST_GROUP_NAME)
            return false;
        if (hdr.msgId == CHAR_MSG_QUEST_DESCRIBED)
        {
            // The test against NONE keeps a message whose id happens to be 0xFFFFFFFF from
            // matching a tracker without a quest. Refreshing with false means that the arrival of
            // a description cannot itself send another request.
            if (wparam && ((const CharChallengeMsg*)wparam)->id == m_quest && m_quest != NONE)
                Refresh(false);
            return false;
        }
        const uint32_t quest = m_quest, group = m_group;
        Choose();
        // With an objective chosen the label is rebuilt even if the choice is the same, because it
        // lists other objectives too. If 1 and 2 are open and 2 gets done, m_group stays 1 but 2
        // must leave the list. An unchanged quest needs no rebuild here.
        if (m_quest != quest || m_group != NONE || group != m_group)
            Refresh(true);
        return false;
    }

    void OnFrameScale(uintptr_t) override { Refresh(false); }

    void OnFrameNotify(const FrameNotifyMsg& n) override
    {
        // The label's height can change once its text is decoded, so the frames above it have to
        // be laid out again as well.
        if (n.childCode == QUEST_TRACKER_CHILD_LABEL && n.notifyId == TEXTML_NOTIFY_DECODED)
            QuestRelayoutUp(m_frameId, 1);
    }

    void OnFramePlace(const FrameMsgMoved&) override
    {
        const Rect r = FrameGetOuterRect(m_frameId);
        // The panel's centre decides the side: in the left half of the screen the picture goes to
        // the left of the label, otherwise to the right. A new layout is requested only when the
        // side changes, so placing the frame does not keep causing layouts.
        const bool left = (r.x0 + r.x1) / 2 < FrameGetScreenDims().x / 2;
        if (left != m_left)
        {
            m_left = left;
            FrameRequestLayout(m_frameId);
        }
    }

    void OnFrameTextReady(const FrameMsgTextDecoded& m) override
    {
        const QuestSource& source = QuestGetSource();
        // The key is the quest id that Refresh passed to FrameDecodeCodedText. The tracker may
        // have moved to another quest while the text was being decoded, and the comparison below
        // drops such a late text.
        const uint32_t quest = m.key;
        if (!source.questExists(quest))
        {
            m_quest = m_group = NONE;
            return;
        }
        if (quest != m_quest)
            return;
        // The general quest picture is the fallback, both for a quest tied to no mission and for a
        // mission whose picture file is 0.
        uint32_t file = QUEST_PICTURE_FILE;
        CharChallengeTexts texts = {};
        if (source.questTexts(quest, &texts) && texts.value != CHAR_MISSION_NONE)
            if (const uint32_t missionFile = source.missionPictureFile(texts.value))
                file = missionFile;
        CharChallengeInfo info = {};
        source.questInfo(quest, &info);
        TArray<uint16_t> label;
        const char16_t* cursor = nullptr;
        std::u16string step;
        bool completed = false;
        unsigned shown = 0;
        // The limit counts open steps, since completed ones are skipped before shown goes up. With
        // steps done, open, done, open, open, open, the tracker shows the first three open ones.
        while (shown < STEPS_SHOWN && QuestStepNext(m.text, &cursor, &step, &completed))
        {
            if (completed)
                continue;
            const std::u16string literal = ILiteral(step);
            TArray<uint16_t> next;
            // The first open step is joined to the quest's name. Each later one wraps the whole
            // label so far as a coded parameter, so three steps a, b, c nest as
            // MORE(MORE(FIRST(name, a), b), c).
            if (!shown)
                TextEncodeInto(&next, QUEST_TEXT_TRACKER_FIRST, TEXT_PARAM_CODED_FIRST,
                               QuestCoded((const char16_t*)info.name), TEXT_PARAM_LITERAL_FIRST + 1, literal.c_str(), 0u);
            else
                TextEncodeInto(&next, QUEST_TEXT_TRACKER_MORE, TEXT_PARAM_CODED_FIRST, label.Ptr(),
                               TEXT_PARAM_LITERAL_FIRST + 1, literal.c_str(), 0u);
            // The new text is built in next because label is itself a parameter of the encoding;
            // it can be overwritten only once that is finished.
            label.SetCount(0);
            label.Append(next.Ptr(), next.Count());
            // Setting the label inside the loop means that a description without open steps leaves
            // the label Refresh has set, with the quest's name alone.
            SetLabel(label.Ptr());
            if (!shown)
                ShowPicture(file);
            ++shown;
        }
    }

    void OnFrameMeasure(FrameMsgMeasure* msg) override { msg->result = {WIDTH, std::max(PICTURE, LabelSize().y)}; }

    void OnFrameLayout(const FrameMsgLayout& l) override
    {
        const Vec2 label = LabelSize();
        const float row = std::max(PICTURE, label.y);
        // Both children are set against the upper edge, as y grows upwards. In a client area 64
        // high, a label of 64 starts at y 0 and the picture at y 32.
        FrameSetRect(FrameGetChild(m_frameId, QUEST_TRACKER_CHILD_LABEL), {m_left ? LABEL_LEFT : 0, l.clientHeight - label.y},
                     label);
        FrameSetRect(FrameGetChild(m_frameId, QUEST_TRACKER_CHILD_PICTURE),
                     {m_left ? 0 : l.clientWidth - PICTURE, l.clientHeight - PICTURE}, {PICTURE, PICTURE});
        (void)row;
    }

private:
    Vec2 LabelSize() const
    {
        // The label is offered the full area but may report more, so the result is cut to it; a
        // long text therefore cannot make the panel higher than 64.
        const Vec2 s = FrameMeasure(FrameGetChild(m_frameId, QUEST_TRACKER_CHILD_LABEL), {LABEL_WIDTH, LABEL_HEIGHT});
        return {std::min(s.x, LABEL_WIDTH), std::min(s.y, LABEL_HEIGHT)};
    }

    // The mission's first open objective while it has objectives; else the active quest.
    void Choose()
    {
        const QuestSource& source = QuestGetSource();
        // Clearing both first means that at most one of them is set when the method returns.
        m_quest = m_group = NONE;
        unsigned cursor = 0;
        uint32_t group = source.groupEnum(&cursor);
        // Having objectives at all rules the quest out, even if they are all done: then both
        // members stay NONE and Refresh empties the tracker.
        if (group != NONE)
        {
            for (; group != NONE; group = source.groupEnum(&cursor))
            {
                const char16_t* name = nullptr;
                uint32_t flags = 0;
                source.groupInfo(group, &name, &flags);
                if (!(flags & QUEST_GROUP_FLAG_DONE))
                {
                    m_group = group;
                    return;
                }
            }
            return;
        }
        uint32_t active = 0;
        if (source.questActive(&active, nullptr, nullptr))
            m_quest = active;
    }

    void SetLabel(const uint16_t* coded)
    {
        // The label's height sets the panel's height, so the container needs a new layout as well
        // as the tracker.
        CtlTextMlSetCodedText(FrameGetChild(m_frameId, QUEST_TRACKER_CHILD_LABEL), coded);
        FrameRequestLayout(m_frameId);
        FrameRequestParentLayout(m_frameId);
    }

    void ShowPicture(uint32_t file)
    {
        const unsigned picture = FrameGetChild(m_frameId, QUEST_TRACKER_CHILD_PICTURE);
        if (!file)
        {
            FrameShow(picture, false);
            return;
        }
        FrameShow(picture, true);
        const HGrMaterial material = UiMissionImageCreateMaterial(file);
        CtlImgSetMaterial(picture, material, {TEXELS, TEXELS}, {1, 1}, {0, 0});
        // The material is created anew for each call, so this handle to it is closed here, after
        // the control has been given it.
        HandleCloseSafe(material);
    }

    void Refresh(bool mayRequest)
    {
        // A quest is drawn in preference to an objective, and with neither the label is emptied
        // and the picture hidden. mayRequest says whether a missing description may be asked for.
        const QuestSource& source = QuestGetSource();
        if (m_quest != NONE)
        {
            if (!source.questExists(m_quest))
            {
                // The chosen quest can disappear between Choose and here. Clearing it first makes
                // the second run skip this branch, so the call nests once at most.
                m_quest = NONE;
                Refresh(mayRequest);
                return;
            }
            CharChallengeInfo info = {};
            source.questInfo(m_quest, &info);
            // This is what shows until the description is decoded: the quest's name with an empty
            // step.
            SetLabel(TextEncodeStringArgs(QUEST_TEXT_TRACKER_FIRST, TEXT_PARAM_CODED_FIRST,
                                          QuestCoded((const char16_t*)info.name), TEXT_PARAM_CODED_FIRST + 1,
                                          TextEncodeString(QUEST_TEXT_EMPTY), 0u));
            ShowPicture(QUEST_PICTURE_FILE);
            CharChallengeTexts texts = {};
            if (source.questTexts(m_quest, &texts))
            {
                // Texts that are there but hold no description leave the name standing and cause
                // no request; a request is made only when questTexts has nothing for the quest.
                if (texts.desc2 && texts.desc2[0])
                    FrameDecodeCodedText(m_frameId, QuestCoded(texts.desc2), m_quest);
            }
            else if (mayRequest)
                source.requestDesc(m_quest);
            return;
        }
        if (m_group != NONE)
        {
            const uint32_t missionName = source.missionNameText();
            TArray<uint16_t> label;
            unsigned shown = 0, cursor = 0;
            // The list is enumerated afresh from the start with a cursor of its own, instead of
            // continuing from m_group, and done objectives do not count towards the three.
            for (uint32_t group = source.groupEnum(&cursor); group != NONE && shown < STEPS_SHOWN;
                 group = source.groupEnum(&cursor))
            {
                const char16_t* name = nullptr;
                uint32_t flags = 0;
                source.groupInfo(group, &name, &flags);
                if (flags & QUEST_GROUP_FLAG_DONE)
                    continue;
                TArray<uint16_t> next;
                // The mission's name heads the list when it is known. Without one the first
                // objective takes the heading's place and the step under it is empty.
                if (!shown && missionName)
                    TextEncodeInto(&next, QUEST_TEXT_TRACKER_FIRST, TEXT_PARAM_CODED_FIRST, TextEncodeString(missionName),
                                   TEXT_PARAM_CODED_FIRST + 1, QuestCoded(name), 0u);
                else if (!shown)
                    TextEncodeInto(&next, QUEST_TEXT_TRACKER_FIRST, TEXT_PARAM_CODED_FIRST, QuestCoded(name),
                                   TEXT_PARAM_CODED_FIRST + 1, TextEncodeString(QUEST_TEXT_EMPTY), 0u);
                else
                    TextEncodeInto(&next, QUEST_TEXT_TRACKER_MORE, TEXT_PARAM_CODED_FIRST, label.Ptr(),
                                   TEXT_PARAM_CODED_FIRST + 1, QuestCoded(name), 0u);
                label.SetCount(0);
                label.Append(next.Ptr(), next.Count());
                ++shown;
            }
            // CHAR_MISSION_NONE asks the source for the current mission's picture. A result of 0
            // hides the picture.
            ShowPicture(source.missionPictureFile(CHAR_MISSION_NONE));
            // With no open objective label has no coded text in it, so the empty text is set
            // instead.
            SetLabel(shown ? label.Ptr() : TextEncodeString(QUEST_TEXT_EMPTY));
            return;
        }
        SetLabel(TextEncodeString(QUEST_TEXT_EMPTY));
        FrameShow(FrameGetChild(m_frameId, QUEST_TRACKER_CHILD_PICTURE), false);
    }

    uint32_t m_index = 0;
    uint32_t m_quest = NONE;
    uint32_t m_group = NONE;
    bool m_left = true;
};

uintptr_t IQuestTrackerProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return UiCtlInstance::FrameProc<CQuestTracker>(hdr, wparam, lparam);
}

// ---- Container --------------------------------------------------------------------------------

class CQuestTrackerBox : public UiCtlInstance
{
public:
    void OnFrameCreate(uintptr_t) override
    {
        FrameRegisterMsg(m_frameId, PREF_MSG_WINDOW_CHANGED);
        FrameSetMouseFlags(m_frameId, 0, 0xFFFFFFFF);
        // The hint panel's create parameter is 1 in an outpost and 0 on other maps.
        if (s_hintPanelProc)
            FrameCreate(m_frameId, 0, QUEST_TRACKER_CHILD_HINTS, s_hintPanelProc,
                        QuestGetSource().mapKind() == MISSION_MAP_OUTPOST ? 1 : 0, nullptr);
        FrameCreate(m_frameId, 0, QUEST_TRACKER_CHILD_TRACKER, IQuestTrackerProc, 1, nullptr);
        // Comes after both children are created, because it sets their visibility.
        UpdateShown();
    }

    bool OnControlMsg(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t*)
    {
        if (hdr.msgId == PREF_MSG_WINDOW_CHANGED && (wparam == PREF_TRACKER || wparam == PREF_HINTS))
            UpdateShown();
        return false;
    }

    void OnFrameMeasure(FrameMsgMeasure* msg) override { msg->result = {WIDTH, HEIGHT}; }

    // The panels stand at the frame's right edge, never wider than it: the HUD anchors the
    // tracker to the right side of the screen.
    void OnFrameLayout(const FrameMsgLayout& l) override
    {
        // A client width of 300 gives panels 275 wide at x 25; a width of 200 gives panels 200
        // wide at x 0.
        const float width = std::min(WIDTH, l.clientWidth), x = l.clientWidth - width;
        // top runs downwards from the upper edge. With a height of 356 and a tracker of 64, the
        // tracker stands at y 292, top becomes 282 after the gap, and hints 40 high go to y 242. A
        // hidden tracker takes neither height nor gap, so the hints move up to the edge.
        float top = l.clientHeight;
        const unsigned tracker = FrameGetChild(m_frameId, QUEST_TRACKER_CHILD_TRACKER);
        if (tracker && FrameIsShown(tracker))
        {
            const float h = std::max(PICTURE, FrameMeasure(tracker, {width, PICTURE}).y);
            top -= h;
            FrameSetRect(tracker, {x, top}, {width, h});
            top -= HINT_GAP;
        }
        if (const unsigned hints = FrameGetChild(m_frameId, QUEST_TRACKER_CHILD_HINTS))
        {
            const float h = FrameMeasure(hints, {width, PICTURE}).y;
            FrameSetRect(hints, {x, top - h}, {width, h});
        }
    }

private:
    void UpdateShown()
    {
        const QuestSource& source = QuestGetSource();
        FrameShow(FrameGetChild(m_frameId, QUEST_TRACKER_CHILD_TRACKER), source.windowOpen(PREF_TRACKER));
        // The hints need both their preference and a gamepad.
        if (const unsigned hints = FrameGetChild(m_frameId, QUEST_TRACKER_CHILD_HINTS))
            FrameShow(hints, source.windowOpen(PREF_HINTS) && source.gamepad());
        FrameRequestLayout(m_frameId);
    }
};

} // namespace

void QuestTrackerSetHintPanelProc(FrameProc proc)
{
    s_hintPanelProc = proc;
}

uintptr_t QuestTaskTrackerProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return UiCtlInstance::FrameProc<CQuestTrackerBox>(hdr, wparam, lparam);
}
