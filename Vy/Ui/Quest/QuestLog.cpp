// The quest log window: the quest list beside the page of the selected line, the abandon button
// under the list and its confirmation.
#include "Vy/Ui/Quest/QuestLocal.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Log.h"
#include "Engine/Controls/CtlScroll.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Dialog/DlgMsg.h"
#include "Engine/Frame/FrameInput.h"
#include "Engine/Text/Text.h"
#include "Vy/Mission/MissionCli.h"
#include "Vy/Ui/Controls/UiCtl.h"
#include "Vy/Ui/Controls/UiTip.h"
#include "Vy/Ui/Dialog/UiDlg.h"
#include "Vy/Ui/UiCtlInstance.h"

#include <algorithm>
#include <cmath>
#include <tuple>
#include <utility>

namespace
{

enum : uint32_t
{
    BUTTON_STYLES = 0x40100,
    VIEW_STYLES = 0x20100,
    PAGE_STYLES = 0x8000,
    HEADING_STYLES = 0x80100,
    HEADING_TEXT_STYLE = 8,
    CONFIRM_STYLES = DLG_MSG_STYLE_BUTTON5 | DLG_MSG_STYLE_THIRD_BUTTON,
    CONFIRM_SKIN = UI_DLG_TITLE,
    BUTTON_NOTIFY_PRESSED = 7,
    CONFIRM_NOTIFY_YES = 11,
    DLG_MSG_BUTTON2_TEXT = 87,
    DLG_MSG_BUTTON5_TEXT = 91,
};
constexpr float LIST_SHARE = 0.4f, GAP = 6;

class CQuestLog : public QuestFocusOwner
{
public:
    unsigned FirstFocusFrame() const override { return FrameGetChild(m_frameId, QUEST_LOG_CHILD_LIST); }

    void OnFrameCreate(uintptr_t) override
    {
        const QuestSource& source = QuestGetSource();
        m_mobile = source.mobileHud();
        UiCtlBtnCreate(m_frameId, BUTTON_STYLES, QUEST_LOG_CHILD_ABANDON, QUEST_TEXT_ABANDON, nullptr);
        const CtlViewCreate list = {0, QuestListProc, 0};
        const unsigned view =
            FrameCreate(m_frameId, VIEW_STYLES, QUEST_LOG_CHILD_LIST, UiCtlViewFrameProc, (uintptr_t)&list, nullptr);
        FrameAddClass(view, UiCtlPanelFrameProc, 0);
        for (const auto& [code, text] : {std::pair{QUEST_LOG_CHILD_LIST_HEADING, QUEST_TEXT_LIST_HEADING},
                                         std::pair{QUEST_LOG_CHILD_PAGE_HEADING, QUEST_TEXT_PAGE_HEADING}})
        {
            const unsigned heading = FrameCreate(m_frameId, HEADING_STYLES, code, CtlTextProc, 0, nullptr);
            FrameSetTextStyle(heading, HEADING_TEXT_STYLE);
            FrameSendMsg(heading, CTLTEXT_MSG_SET_COLOR, QUEST_COLOR_HEADING, 0);
            CtlTextSetCodedText(heading, TextEncodeString(text));
        }
        const unsigned page = FrameCreate(m_frameId, VIEW_STYLES, QUEST_LOG_CHILD_PAGE, UiCtlViewFrameProc, 0, nullptr);
        if (m_mobile)
            FrameAddClass(page, UiCtlPanelFrameProc, 0);
        unsigned cursor = 0;
        for (uint32_t id = source.questEnum(&cursor); id != 0xFFFFFFFF; id = source.questEnum(&cursor))
            ListMsg(QUEST_LIST_MSG_ADD, {QUEST_TYPE_CHALLENGE, id});
        cursor = 0;
        const bool groups = source.groupEnum(&cursor) != 0xFFFFFFFF;
        if (groups)
            ListMsg(QUEST_LIST_MSG_ADD, {QUEST_TYPE_MISSION, 0xFFFFFFFF});
        uint32_t active = 0;
        CharLocation marker = {};
        const bool hasActive = source.questActive(&active, &marker, nullptr) != 0;
        const bool marked = hasActive && (!std::isinf(marker.x) || !std::isinf(marker.y));
        if (marked)
            Select({QUEST_TYPE_CHALLENGE, active}, true);
        else if (groups)
            Select({QUEST_TYPE_MISSION, 0xFFFFFFFF}, true);
        else if (hasActive)
            Select({QUEST_TYPE_CHALLENGE, active}, true);
        UpdateAbandon();
        FrameApplyForm(m_frameId, u"QuestLog");
        for (const uint32_t msg : {CHAR_MSG_QUEST_ADDED, CHAR_MSG_QUEST_REMOVED, CHAR_MSG_QUEST_ACTIVATED,
                                   CHAR_MSG_QUEST_GROUP_ADDED})
            FrameRegisterMsg(m_frameId, msg);
    }

    bool OnControlMsg(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t* result)
    {
        switch (hdr.msgId)
        {
            case QUEST_MSG_FIRST_FOCUS: *result = FirstFocusFrame(); return true;
            case CHAR_MSG_QUEST_ADDED:
            case CHAR_MSG_QUEST_ACTIVATED:
                if (!wparam)
                    break;
                if (hdr.msgId == CHAR_MSG_QUEST_ADDED)
                    ListMsg(QUEST_LIST_MSG_ADD, {QUEST_TYPE_CHALLENGE, ((const CharChallengeMsg*)wparam)->id});
                Select({QUEST_TYPE_CHALLENGE, ((const CharChallengeMsg*)wparam)->id}, true);
                break;
            case CHAR_MSG_QUEST_REMOVED:
            {
                const uint32_t id = (uint32_t)wparam;
                ListMsg(QUEST_LIST_MSG_REMOVE, {QUEST_TYPE_CHALLENGE, id});
                if (const unsigned confirm = FrameGetChild(m_frameId, QUEST_LOG_CHILD_CONFIRM))
                    if (m_confirmTag == QuestTag{QUEST_TYPE_CHALLENGE, id})
                        FrameDestroy(confirm);
                UpdateAbandon();
                break;
            }
            case CHAR_MSG_QUEST_GROUP_ADDED:
                ListMsg(QUEST_LIST_MSG_ADD, {QUEST_TYPE_MISSION, 0xFFFFFFFF});
                if (QuestAskTag(List(), QUEST_LIST_MSG_GET_SELECTED).questType == QUEST_TYPE_NONE)
                    Select({QUEST_TYPE_MISSION, 0xFFFFFFFF}, true);
                break;
            default: break;
        }
        return false;
    }

    void OnFrameNotify(const FrameNotifyMsg& n) override
    {
        const QuestSource& source = QuestGetSource();
        if (n.childCode == QUEST_LOG_CHILD_ABANDON && n.notifyId == BUTTON_NOTIFY_PRESSED)
        {
            if (source.mapKind() != MISSION_MAP_OUTPOST)
            {
                LogMsg(LOG_ERROR, "Quest log: abandon pressed outside an outpost");
                return;
            }
            if (const unsigned old = FrameGetChild(m_frameId, QUEST_LOG_CHILD_CONFIRM))
                FrameDestroy(old);
            const DlgMsgCreateParam message = {TextEncodeString(QUEST_TEXT_ABANDON_CONFIRM)};
            const unsigned box = FrameCreate(m_frameId, CONFIRM_STYLES, QUEST_LOG_CHILD_CONFIRM, UiCtlDlgMsgProc,
                                             (uintptr_t)&message, nullptr);
            if (!box)
                return;
            FrameAddClass(box, UiCtlDlgFrameProc, CONFIRM_SKIN);
            FrameSendMsg(box, DLG_MSG_BUTTON5_TEXT, (uintptr_t)TextEncodeString(QUEST_TEXT_YES), 0);
            FrameSendMsg(box, DLG_MSG_BUTTON2_TEXT, (uintptr_t)TextEncodeString(QUEST_TEXT_NO), 0);
            m_confirmTag = QuestAskTag(List(), QUEST_LIST_MSG_GET_SELECTED);
            const Rect r = FrameGetOuterRect(m_frameId);
            FrameSetRect(box, {(r.x1 - r.x0) / 2 - 150, (r.y1 - r.y0) / 2 - 60}, {300, 120});
        }
        else if (n.childCode == QUEST_LOG_CHILD_CONFIRM && n.notifyId == CONFIRM_NOTIFY_YES)
        {
            const QuestTag tag = m_confirmTag;
            m_confirmTag = {QUEST_TYPE_NONE, 0xFFFFFFFF};
            ASSERT_TEXT(tag.questType == QUEST_TYPE_CHALLENGE, "QUEST_TYPE_CHALLENGE == questTag.questType");
            if (source.questExists(tag.id))
                source.abandon(tag.id);
        }
        else if (n.childCode == QUEST_LOG_CHILD_LIST && n.notifyId == QUEST_LIST_NOTIFY_DESELECTED)
            Select({QUEST_TYPE_NONE, 0xFFFFFFFF}, false);
        else if (n.childCode == QUEST_LOG_CHILD_LIST && n.notifyId == QUEST_LIST_NOTIFY_SELECTED && n.wparam)
        {
            const QuestTag tag = *(const QuestTag*)n.wparam;
            Select(tag, false);
            if (tag.questType == QUEST_TYPE_MISSION)
                source.clearActive();
            else if (tag.questType == QUEST_TYPE_CHALLENGE)
            {
                uint32_t active = 0;
                if (!source.questActive(&active, nullptr, nullptr) || active != tag.id)
                    if (source.questExists(tag.id))
                        source.setActive(tag.id);
            }
        }
    }

    // The list and its heading on the left, the page and its heading on the right, the abandon
    // button under the list; on the mobile HUD one above the other.
    void OnFrameLayout(const FrameMsgLayout& l) override
    {
        if (m_mobile)
        {
            LayoutStacked(l);
            return;
        }
        const float listWidth = std::floor(l.clientWidth * LIST_SHARE);
        const float pageLeft = listWidth + GAP, pageWidth = std::max(l.clientWidth - pageLeft, 0.0f);
        float headingHeight = 0;
        for (const auto& [code, left, width] : {std::tuple{QUEST_LOG_CHILD_LIST_HEADING, 0.0f, listWidth},
                                                 std::tuple{QUEST_LOG_CHILD_PAGE_HEADING, pageLeft, pageWidth}})
        {
            const unsigned heading = FrameGetChild(m_frameId, code);
            const Vec2 s = FrameMeasureUnbounded(heading);
            FrameSetRect(heading, {left, l.clientHeight - s.y}, {std::min(s.x, width), s.y});
            headingHeight = std::max(headingHeight, s.y);
        }
        const float top = std::max(l.clientHeight - headingHeight - GAP, 0.0f);
        float bottom = 0;
        if (const unsigned button = FrameGetChild(m_frameId, QUEST_LOG_CHILD_ABANDON); button && FrameIsShown(button))
        {
            const Vec2 s = FrameMeasureUnbounded(button);
            FrameSetRect(button, {0, 0}, {std::min(std::max(s.x, 100.0f), listWidth), s.y});
            bottom = s.y + GAP;
        }
        FrameSetRect(FrameGetChild(m_frameId, QUEST_LOG_CHILD_LIST), {0, bottom}, {listWidth, std::max(top - bottom, 0.0f)});
        FrameSetRect(FrameGetChild(m_frameId, QUEST_LOG_CHILD_PAGE), {pageLeft, 0}, {pageWidth, top});
    }

private:
    // From the top: the list's heading, the list, the abandon button, the page's heading and the
    // page, the list taking its share of the height left to the two views.
    void LayoutStacked(const FrameMsgLayout& l)
    {
        const unsigned listHeading = FrameGetChild(m_frameId, QUEST_LOG_CHILD_LIST_HEADING);
        const unsigned pageHeading = FrameGetChild(m_frameId, QUEST_LOG_CHILD_PAGE_HEADING);
        const Vec2 listHeadingSize = FrameMeasureUnbounded(listHeading);
        const Vec2 pageHeadingSize = FrameMeasureUnbounded(pageHeading);
        const unsigned button = FrameGetChild(m_frameId, QUEST_LOG_CHILD_ABANDON);
        const Vec2 buttonSize = button && FrameIsShown(button) ? FrameMeasureUnbounded(button) : Vec2{0, 0};
        const float fixed = listHeadingSize.y + pageHeadingSize.y + 3 * GAP + (buttonSize.y > 0 ? buttonSize.y + GAP : 0);
        const float views = std::max(l.clientHeight - fixed, 0.0f);
        const float listHeight = std::floor(views * LIST_SHARE), pageHeight = views - listHeight;
        float y = l.clientHeight - listHeadingSize.y;
        FrameSetRect(listHeading, {0, y}, {std::min(listHeadingSize.x, l.clientWidth), listHeadingSize.y});
        y -= GAP + listHeight;
        FrameSetRect(FrameGetChild(m_frameId, QUEST_LOG_CHILD_LIST), {0, y}, {l.clientWidth, listHeight});
        if (buttonSize.y > 0)
        {
            y -= GAP + buttonSize.y;
            FrameSetRect(button, {0, y}, {std::min(std::max(buttonSize.x, 100.0f), l.clientWidth), buttonSize.y});
        }
        y -= GAP + pageHeadingSize.y;
        FrameSetRect(pageHeading, {0, y}, {std::min(pageHeadingSize.x, l.clientWidth), pageHeadingSize.y});
        FrameSetRect(FrameGetChild(m_frameId, QUEST_LOG_CHILD_PAGE), {0, 0}, {l.clientWidth, pageHeight});
    }

    unsigned List() const
    {
        const unsigned view = FrameGetChild(m_frameId, QUEST_LOG_CHILD_LIST);
        return view ? CtlViewGetPageFrame(view) : 0;
    }

    void ListMsg(uint32_t msg, const QuestTag& tag)
    {
        if (const unsigned list = List())
            FrameSendMsg(list, msg, (uintptr_t)&tag, 0);
    }

    // Shows the page of a tag; with follow, the list selects it first.
    void Select(const QuestTag& tag, bool follow)
    {
        if (follow)
            ListMsg(QUEST_LIST_MSG_SELECT, tag);
        if (!FrameIsValid(m_frameId))
            return;
        const unsigned view = FrameGetChild(m_frameId, QUEST_LOG_CHILD_PAGE);
        const unsigned page = CtlViewGetPageFrame(view);
        if (page && QuestAskTag(page, QUEST_PAGE_MSG_GET_TAG) == tag)
            return;
        ::FrameProc proc = nullptr;
        switch (tag.questType)
        {
            case QUEST_TYPE_CHALLENGE: proc = QuestChallengePageProc; break;
            case QUEST_TYPE_MISSION: proc = QuestMissionPageProc; break;
            case QUEST_TYPE_NONE: proc = IEmptyPageProc; break;
            default: ASSERT_TEXT(false, "No valid case for switch variable 'questTag.questType'");
        }
        CtlViewCreatePage(view, {PAGE_STYLES, proc, (uintptr_t)&tag});
        UpdateAbandon();
    }

    static uintptr_t IEmptyPageProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
    {
        if (hdr.msgId == QUEST_PAGE_MSG_GET_TAG && lparam)
        {
            *(QuestTag*)lparam = {QUEST_TYPE_NONE, 0xFFFFFFFF};
            return 0;
        }
        return FrameDefProc(hdr, wparam, lparam);
    }

    void UpdateAbandon()
    {
        const unsigned button = FrameGetChild(m_frameId, QUEST_LOG_CHILD_ABANDON);
        if (!button)
            return;
        const QuestSource& source = QuestGetSource();
        const QuestTag tag = QuestAskTag(List(), QUEST_LIST_MSG_GET_SELECTED);
        uint32_t flags = 0;
        if (tag.questType == QUEST_TYPE_CHALLENGE && source.questExists(tag.id))
        {
            CharChallengeInfo info = {};
            source.questInfo(tag.id, &info);
            flags = info.flags;
        }
        bool shown = true, enabled = false;
        uint32_t tip = 0;
        if (tag.questType != QUEST_TYPE_CHALLENGE || (flags & QUEST_FLAG_PRIMARY))
            shown = false;
        else if (flags & QUEST_FLAG_KEEP)
            tip = QUEST_TEXT_KEEP;
        else if (source.mapKind() == MISSION_MAP_OUTPOST)
            enabled = true;
        else
            tip = QUEST_TEXT_ABANDON_OUTPOST_ONLY;
        if (FrameIsShown(button) != shown)
        {
            FrameShow(button, shown);
            FrameRequestLayout(m_frameId);
        }
        FrameEnable(button, enabled);
        if (tip)
            UiTipSetText(button, 0, TextEncodeString(tip));
        else
            FrameClearTip(button);
    }

    QuestTag m_confirmTag = {QUEST_TYPE_NONE, 0xFFFFFFFF};
    bool m_mobile = false;
};

} // namespace

uintptr_t QuestLogProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return UiCtlInstance::FrameProc<CQuestLog>(hdr, wparam, lparam);
}
