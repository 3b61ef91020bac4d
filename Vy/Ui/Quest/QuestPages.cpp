// The pages of the quest log: a quest's location, summary and steps, the mission's objectives,
// and the task line both show their steps with.
#include "Vy/Ui/Quest/QuestLocal.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Log.h"
#include "Engine/Controls/CtlList.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Text/Text.h"
#include "Vy/Const/ConstMission.h"
#include "Vy/Ui/Controls/UiCtl.h"
#include "Vy/Ui/UiCtlInstance.h"

#include <algorithm>
#include <initializer_list>
#include <string>

namespace
{

enum : uint32_t
{
    TASK_STYLE_NO_BULLET = 4096,
    TASK_GAMEPAD_FLAGS = 48,
    FL_MSG_CLEAR = 84,
    FL_MSG_GET_RELATED = 87,
    TEXT_STYLES = 0x100,
    PAGE_LIST_STYLES = 0x300,
};
constexpr float TASK_BULLET = 10, TASK_GAP = 4, PAGE_GAP = 6;

struct ITaskCreate
{
    const uint16_t* coded;
    uint32_t completed;
};

// ---- Task line --------------------------------------------------------------------------------

class CQuestTask : public UiCtlInstance
{
public:
    void OnFrameCreate(uintptr_t createParam) override
    {
        ASSERT_TEXT(createParam, "msg.createParam");
        const ITaskCreate& create = *(const ITaskCreate*)createParam;
        ASSERT_TEXT(create.coded && create.coded[0], "codedText && codedText[0]");
        const unsigned text = FrameCreate(m_frameId, TEXT_STYLES, QUEST_TASK_CHILD_TEXT, CtlTextMlProc, 0, nullptr);
        FrameSetMouseFlags(text, 0, 0xFFFFFFFF);
        if (!FrameTestStyles(m_frameId, TASK_STYLE_NO_BULLET))
            FrameCreate(m_frameId, 0, QUEST_TASK_CHILD_BULLET, UiCtlBulletFrameProc, 0, nullptr);
        SetDone(create.completed != 0);
        CtlTextMlSetCodedText(text, create.coded);
        FrameGamepadSetFlags(m_frameId, 0, TASK_GAMEPAD_FLAGS);
    }

    bool OnControlMsg(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t* result)
    {
        if (hdr.msgId == QUEST_TASK_MSG_SET_DONE)
            SetDone(wparam != 0);
        else if (hdr.msgId == QUEST_TASK_MSG_SET_TEXT)
        {
            const uint16_t* coded = (const uint16_t*)wparam;
            ASSERT_TEXT(coded && coded[0], "codedText && codedText[0]");
            CtlTextMlSetCodedText(FrameGetChild(m_frameId, QUEST_TASK_CHILD_TEXT), coded);
        }
        else
            return false;
        *result = 0;
        return true;
    }

    void OnFrameQueryRect(Rect* insets) override { *insets = {0, 1, 0, 1}; }

    void OnFrameNotify(const FrameNotifyMsg& n) override
    {
        if (n.childCode == QUEST_TASK_CHILD_TEXT && n.notifyId == TEXTML_NOTIFY_DECODED)
            QuestRelayoutUp(m_frameId, 3);
    }

    void OnFrameMeasure(FrameMsgMeasure* msg) override
    {
        const float left = Left();
        const Vec2 text = FrameMeasure(FrameGetChild(m_frameId, QUEST_TASK_CHILD_TEXT),
                                       {std::max(msg->availableWidth - left, 0.0f), 0});
        msg->result = {msg->availableWidth, std::max(text.y, Bullet() ? TASK_BULLET : 0.0f)};
    }

    void OnFrameLayout(const FrameMsgLayout& l) override
    {
        const float left = Left();
        if (const unsigned bullet = Bullet())
        {
            const float line = FrameGetTextHeight(m_frameId);
            FrameSetRect(bullet, {0, l.clientHeight - std::max(line, TASK_BULLET) / 2 - TASK_BULLET / 2},
                         {TASK_BULLET, TASK_BULLET});
        }
        FrameSetRect(FrameGetChild(m_frameId, QUEST_TASK_CHILD_TEXT), {left, 0},
                     {std::max(l.clientWidth - left, 0.0f), l.clientHeight});
    }

private:
    unsigned Bullet() const { return FrameGetChild(m_frameId, QUEST_TASK_CHILD_BULLET); }
    float Left() const { return Bullet() ? TASK_BULLET + TASK_GAP : 0; }

    void SetDone(bool done)
    {
        FrameSendMsg(FrameGetChild(m_frameId, QUEST_TASK_CHILD_TEXT), TEXTML_MSG_SET_COLOR,
                     done ? QUEST_COLOR_DONE : QUEST_COLOR_TEXT, 0);
        if (const unsigned bullet = Bullet())
            FrameSendMsg(bullet, UI_BULLET_MSG_SET_STATE, done, 0);
    }
};

// Task lines stacked from the top, each its measured height.
void ITaskLayout(const TArray<unsigned>& items, const FrameMsgLayout& layout)
{
    float top = layout.clientHeight;
    for (const unsigned item : items)
    {
        const float h = FrameMeasure(item, {layout.clientWidth, 0}).y;
        top -= h;
        FrameSetRect(item, {0, top}, {layout.clientWidth, h});
        top -= TASK_GAP;
    }
}

void ITaskMeasure(const TArray<unsigned>& items, FrameMsgMeasure* measure)
{
    float h = 0;
    for (const unsigned item : items)
        h += FrameMeasure(item, {measure->availableWidth, 0}).y;
    if (items.Count() > 1)
        h += TASK_GAP * (items.Count() - 1);
    measure->result = {measure->availableWidth, h};
}

unsigned ITaskList(unsigned page)
{
    const unsigned list = FrameCreate(page, PAGE_LIST_STYLES, QUEST_PAGE_CHILD_TASKS, CtlFrameListProc, 0, nullptr);
    FrameSendMsg(list, 96, (uintptr_t)ITaskLayout, 0);
    FrameSendMsg(list, 97, (uintptr_t)ITaskMeasure, 0);
    return list;
}

unsigned IAddTask(unsigned list, uint32_t code, uint32_t styles, const uint16_t* coded, bool completed)
{
    const ITaskCreate create = {coded, completed ? 1u : 0u};
    return CtlFrameListCreateItem(list, styles, code, QuestTaskProc, (uintptr_t)&create);
}

// The children of a page stacked from the top: location line, summary, then the tasks.
void IStackPage(unsigned page, const FrameMsgLayout& l, std::initializer_list<uint32_t> codes)
{
    float top = l.clientHeight;
    for (const uint32_t code : codes)
    {
        const unsigned child = FrameGetChild(page, code);
        if (!child || !FrameIsShown(child))
            continue;
        const float h = FrameMeasure(child, {l.clientWidth, 0}).y;
        top -= h;
        FrameSetRect(child, {0, top}, {l.clientWidth, h});
        top -= PAGE_GAP;
    }
}

Vec2 IMeasurePage(unsigned page, const FrameMsgMeasure& m, std::initializer_list<uint32_t> codes)
{
    float h = 0;
    for (const uint32_t code : codes)
    {
        const unsigned child = FrameGetChild(page, code);
        if (child && FrameIsShown(child))
            h += FrameMeasure(child, {m.availableWidth, 0}).y + PAGE_GAP;
    }
    return {m.availableWidth, h};
}

// ---- Quest page -------------------------------------------------------------------------------

class CQuestChallengePage : public UiCtlInstance
{
public:
    void OnFrameCreate(uintptr_t createParam) override
    {
        ASSERT_TEXT(createParam, "msg.createParam");
        const QuestTag& tag = *(const QuestTag*)createParam;
        ASSERT_TEXT(tag.questType == QUEST_TYPE_CHALLENGE, "QUEST_TYPE_CHALLENGE == questTag.questType");
        m_quest = tag.id;
        FrameRegisterMsg(m_frameId, FRAME_MSG_SCALE_OPTION);
        FrameRegisterMsg(m_frameId, CHAR_MSG_QUEST_DESCRIBED);
        ITaskList(m_frameId);
        const unsigned location = FrameCreate(m_frameId, TEXT_STYLES, QUEST_PAGE_CHILD_LOCATION, CtlTextProc, 0, nullptr);
        FrameSendMsg(location, CTLTEXT_MSG_SET_COLOR, QUEST_COLOR_HEADING, 0);
        FrameCreate(m_frameId, TEXT_STYLES, QUEST_PAGE_CHILD_SUMMARY, CtlTextMlProc, 0, nullptr);
        if (!Fill() && QuestGetSource().questExists(m_quest))
            QuestGetSource().requestDesc(m_quest);
    }

    bool OnControlMsg(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam, uintptr_t* result)
    {
        if (hdr.msgId == CHAR_MSG_QUEST_DESCRIBED)
        {
            if (wparam && ((const CharChallengeMsg*)wparam)->id == m_quest && !Fill())
                LogMsg(LOG_ERROR, "Quest log: quest %u was described without its texts", m_quest);
            return false;
        }
        if (hdr.msgId != QUEST_PAGE_MSG_GET_TAG)
            return false;
        ASSERT_TEXT(lparam, "questTag");
        *(QuestTag*)lparam = {QUEST_TYPE_CHALLENGE, m_quest};
        *result = 0;
        return true;
    }

    void OnFrameScale(uintptr_t) override { Decode(); }

    void OnFrameNotify(const FrameNotifyMsg& n) override
    {
        if (n.childCode == QUEST_PAGE_CHILD_SUMMARY && n.notifyId == TEXTML_NOTIFY_DECODED)
            QuestRelayoutUp(m_frameId, 2);
    }

    void OnFrameTextReady(const FrameMsgTextDecoded& m) override
    {
        const unsigned list = FrameGetChild(m_frameId, QUEST_PAGE_CHILD_TASKS);
        FrameSendMsg(list, FL_MSG_CLEAR, 0, 0);
        const char16_t* cursor = nullptr;
        std::u16string step;
        bool completed = false;
        uint32_t code = 0;
        while (QuestStepNext(m.text, &cursor, &step, &completed))
        {
            // A step with characters that cannot travel in a literal shows without them.
            std::u16string shown;
            for (const char16_t c : step)
                if (c >= STRING_CHAR_FIRST)
                    shown += c;
            IAddTask(list, code++, 0,
                     TextEncodeStringArgs(TEXT_ID_LITERAL, TEXT_PARAM_LITERAL_FIRST, shown.c_str(), 0u), completed);
        }
        FrameRequestLayout(m_frameId);
        FrameRequestParentLayout(m_frameId);
    }

    void OnFrameMeasure(FrameMsgMeasure* msg) override
    {
        msg->result = IMeasurePage(m_frameId, *msg,
                                   {QUEST_PAGE_CHILD_LOCATION, QUEST_PAGE_CHILD_SUMMARY, QUEST_PAGE_CHILD_TASKS});
    }

    void OnFrameLayout(const FrameMsgLayout& l) override
    {
        IStackPage(m_frameId, l, {QUEST_PAGE_CHILD_LOCATION, QUEST_PAGE_CHILD_SUMMARY, QUEST_PAGE_CHILD_TASKS});
    }

private:
    // False while the description has not come.
    bool Fill()
    {
        const QuestSource& source = QuestGetSource();
        CharChallengeTexts texts = {};
        if (!source.questExists(m_quest) || !source.questTexts(m_quest, &texts))
        {
            FrameShow(FrameGetChild(m_frameId, QUEST_PAGE_CHILD_LOCATION), false);
            return false;
        }
        m_description.clear();
        if (texts.desc2)
            m_description = texts.desc2;
        const ConstMissionClientData* mission =
            texts.value < MISSIONS ? ConstMissionGetClientData(texts.value) : nullptr;
        const bool hasPlace = texts.text3 && texts.text3[0];
        const uint16_t* line = nullptr;
        if (mission)
            line = hasPlace ? TextEncodeStringArgs(QUEST_TEXT_LOCATION_MISSION, TEXT_PARAM_CODED_FIRST,
                                                   QuestCoded((const char16_t*)texts.text3), TEXT_PARAM_CODED_FIRST + 1,
                                                   TextEncodeString(mission->name), 0u)
                            : TextEncodeStringArgs(QUEST_TEXT_LOCATION, TEXT_PARAM_CODED_FIRST,
                                                   TextEncodeString(mission->name), 0u);
        else if (hasPlace)
            line = TextEncodeStringArgs(QUEST_TEXT_LOCATION, TEXT_PARAM_CODED_FIRST,
                                        QuestCoded((const char16_t*)texts.text3), 0u);
        const unsigned location = FrameGetChild(m_frameId, QUEST_PAGE_CHILD_LOCATION);
        if (line)
            CtlTextSetCodedText(location, line);
        FrameShow(location, line != nullptr);
        Decode();
        const unsigned summary = FrameGetChild(m_frameId, QUEST_PAGE_CHILD_SUMMARY);
        if (texts.desc1 && texts.desc1[0])
            CtlTextMlSetCodedText(summary, QuestCoded(texts.desc1));
        else
        {
            CtlTextMlSetCodedText(summary, TextEncodeString(QUEST_TEXT_EMPTY));
            LogMsg(LOG_ERROR, "No description text found for challenge %u", m_quest);
        }
        FrameRequestLayout(m_frameId);
        return true;
    }

    void Decode()
    {
        if (m_description.empty())
        {
            FrameSendMsg(FrameGetChild(m_frameId, QUEST_PAGE_CHILD_TASKS), FL_MSG_CLEAR, 0, 0);
            return;
        }
        FrameDecodeCodedText(m_frameId, QuestCoded(m_description.c_str()), 0);
    }

    uint32_t m_quest = 0;
    std::u16string m_description;
};

// ---- Mission page -----------------------------------------------------------------------------

class CQuestMissionPage : public UiCtlInstance
{
public:
    void OnFrameCreate(uintptr_t createParam) override
    {
        ASSERT_TEXT(createParam, "msg.createParam");
        ASSERT_TEXT(((const QuestTag*)createParam)->questType == QUEST_TYPE_MISSION,
                    "QUEST_TYPE_MISSION == questTag.questType");
        ITaskList(m_frameId);
        const QuestSource& source = QuestGetSource();
        unsigned cursor = 0;
        for (uint32_t group = source.groupEnum(&cursor); group != 0xFFFFFFFF; group = source.groupEnum(&cursor))
            AddGroup(group);
        for (const uint32_t msg : {CHAR_MSG_QUEST_GROUP_ADDED, CHAR_MSG_QUEST_GROUP_FLAG, CHAR_MSG_QUEST_GROUP_NAME})
            FrameRegisterMsg(m_frameId, msg);
    }

    bool OnControlMsg(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam, uintptr_t* result)
    {
        const unsigned list = FrameGetChild(m_frameId, QUEST_PAGE_CHILD_TASKS);
        switch (hdr.msgId)
        {
            case CHAR_MSG_QUEST_GROUP_ADDED:
                if (wparam)
                    AddGroup(((const CharQuestGroupMsg*)wparam)->id);
                return false;
            case CHAR_MSG_QUEST_GROUP_FLAG:
                if (const unsigned line = FrameGetChild(list, (uint32_t)wparam))
                    FrameSendMsg(line, QUEST_TASK_MSG_SET_DONE, 1, 0);
                return false;
            case CHAR_MSG_QUEST_GROUP_NAME:
                if (const unsigned line = FrameGetChild(list, (uint32_t)wparam))
                {
                    const char16_t* name = nullptr;
                    uint32_t flags = 0;
                    QuestGetSource().groupInfo((uint32_t)wparam, &name, &flags);
                    FrameSendMsg(line, QUEST_TASK_MSG_SET_TEXT, (uintptr_t)QuestCoded(name), 0);
                }
                return false;
            case QUEST_PAGE_MSG_GET_TAG:
                ASSERT_TEXT(lparam, "questTag");
                *(QuestTag*)lparam = {QUEST_TYPE_MISSION, 0xFFFFFFFF};
                *result = 0;
                return true;
            default: return false;
        }
    }

    void OnFrameMeasure(FrameMsgMeasure* msg) override { msg->result = IMeasurePage(m_frameId, *msg, {QUEST_PAGE_CHILD_TASKS}); }
    void OnFrameLayout(const FrameMsgLayout& l) override { IStackPage(m_frameId, l, {QUEST_PAGE_CHILD_TASKS}); }

private:
    void AddGroup(uint32_t group)
    {
        const unsigned list = FrameGetChild(m_frameId, QUEST_PAGE_CHILD_TASKS);
        if (FrameGetChild(list, group))
            return;
        const char16_t* name = nullptr;
        uint32_t flags = 0;
        QuestGetSource().groupInfo(group, &name, &flags);
        IAddTask(list, group, (flags & QUEST_GROUP_FLAG_BULLET) ? 0u : (uint32_t)TASK_STYLE_NO_BULLET, QuestCoded(name),
                 (flags & QUEST_GROUP_FLAG_DONE) != 0);
        FrameRequestLayout(m_frameId);
        FrameRequestParentLayout(m_frameId);
    }
};

} // namespace

uintptr_t QuestTaskProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return UiCtlInstance::FrameProc<CQuestTask>(hdr, wparam, lparam);
}

uintptr_t QuestChallengePageProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return UiCtlInstance::FrameProc<CQuestChallengePage>(hdr, wparam, lparam);
}

uintptr_t QuestMissionPageProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return UiCtlInstance::FrameProc<CQuestMissionPage>(hdr, wparam, lparam);
}
