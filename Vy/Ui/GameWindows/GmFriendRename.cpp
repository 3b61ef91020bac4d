// The friend rename dialog.
#include "Vy/Ui/GameWindows/GmFriends.h"

#include "Vy/Ui/GameWindows/GmWindowsText.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Str.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Controls/CtlEdit.h"
#include "Engine/Controls/CtlInstance.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Frame/FrameInput.h"
#include "Engine/Text/Text.h"
#include "Net/ChatFilter/ConstFilterChat.h"
#include "Net/Gm/GmName.h"
#include "Vy/Comm/CommCli.h"
#include "Vy/Friend/Friend.h"
#include "Vy/Ui/Controls/UiCtl.h"
#include "Vy/Ui/Dialog/UiDlg.h"

#include <algorithm>
#include <cstring>

namespace
{

// Lets the player type a new name for one friend record and sends it to the server. Creation
// copies what is needed from the record and builds the children; after that each change of the
// edit runs Validate, which alone can make the confirm button usable. Confirm looks the record up
// again, locks the controls and sends the request, and OnReply either closes the dialog or unlocks
// it with an error. The warning's visibility feeds into Arrange, which serves both measuring and
// placing, so showing or hiding it has to be followed by Relayout.
constexpr uint32_t RENAME_CONFIRM_STYLES = 0x444000;
constexpr uint32_t RENAME_CANCEL_STYLES = 0x442000;
constexpr uint32_t RENAME_CURRENT_STYLES = 0x200000;
constexpr uint32_t RENAME_NEW_STYLES = 0x220000;
constexpr uint32_t RENAME_WARNING_STYLES = 0x300;
constexpr uint32_t EDIT_MSG_MARKS = 87;
constexpr uint32_t EDIT_MSG_MAX_COUNT = 88;
constexpr uint32_t EDIT_MSG_READ_ONLY = 89;
constexpr uint32_t NOTIFY_CLICKED = 7;
constexpr uint32_t CHAT_FILTER_LEVEL = 1;
constexpr unsigned RENAME_CHARS = FRIEND_NAME_CHARS;
// The two buttons with their gap take 110 + 5 + 110 = 225, which fits the row width of 250.
// Widening a button means checking this sum again.
constexpr float RENAME_MIN_WIDTH = 250, RENAME_MIN_HEIGHT = 125, RENAME_BUTTON_WIDTH = 110;

// Why Validate last refused a name: the conversion reported a failure, or the text was altered
// without one.
enum : uint32_t
{
    WARNING_FAILURE = 0,
    WARNING_FILTERED = 1,
};

class CFriendRenameDlg : public CtlInstance<CFriendRenameDlg>
{
public:
    void OnCreate(uintptr_t createParam)
    {
        ASSERT_TEXT(createParam, "data");
        const FriendEntry& record = *(const FriendEntry*)createParam;
        // Only copies are kept, so the dialog does not depend on the record staying where it is.
        // The guid is the key by which Confirm finds it again.
        StrCopy(m_name, record.friendName, RENAME_CHARS + 1);
        memcpy(m_guid, record.guid, sizeof(m_guid));
        m_warningKind = WARNING_FAILURE;
        FrameAddClass(m_frameId, UiCtlDlgFrameProc, UI_DLG_TITLE);
        FrameSetTitle(m_frameId, TextEncodeString(GM_TEXT_RENAME_TITLE));

        const unsigned confirm =
            UiCtlBtnCreate(m_frameId, RENAME_CONFIRM_STYLES, RENAME_CHILD_CONFIRM, GM_TEXT_RENAME_CONFIRM, nullptr);
        // The new name starts out empty, so there is nothing to confirm until Validate accepts
        // some text.
        FrameEnable(confirm, false);
        UiCtlBtnCreate(m_frameId, RENAME_CANCEL_STYLES, RENAME_CHILD_CANCEL, GM_TEXT_RENAME_CANCEL, nullptr);
        Caption(RENAME_CHILD_CURRENT_CAPTION, GM_TEXT_RENAME_CURRENT);
        const unsigned current =
            FrameCreate(m_frameId, RENAME_CURRENT_STYLES, RENAME_CHILD_CURRENT, UiCtlEditFrameProc, 0, nullptr);
        CtlEditSetText(current, m_name);
        FrameSendMsg(current, EDIT_MSG_READ_ONLY, 1, 0);
        Caption(RENAME_CHILD_NEW_CAPTION, GM_TEXT_RENAME_NEW);
        const unsigned edit = FrameCreate(m_frameId, RENAME_NEW_STYLES, RENAME_CHILD_NEW, UiCtlEditFrameProc, 0, nullptr);
        // The limit equals the size of the buffers Validate and Confirm read into: the name's
        // characters plus the terminator.
        FrameSendMsg(edit, EDIT_MSG_MAX_COUNT, RENAME_CHARS + 1, 0);
        FrameSetFocus(edit);
        const unsigned warning =
            FrameCreate(m_frameId, RENAME_WARNING_STYLES, RENAME_CHILD_WARNING, CtlTextProc, 0, nullptr);
        FrameSendMsg(warning, CTLTEXT_MSG_SET_COLOR, RENAME_WARNING_COLOR, 0);
        FrameShow(warning, false);
        FrameRegisterMsg(m_frameId, FRIEND_MSG_RENAMED);
    }

    void OnMeasure(FrameMsgMeasure* msg)
    {
        // Without placing, the height only feeds positions nobody uses, so 0 will do here.
        const Vec2 size = Arrange(0, false);
        if (size.x > 0 && size.y > 0)
            msg->result = size;
    }

    bool OnMessage(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t*)
    {
        switch (hdr.msgId)
        {
            case FRAME_MSG_LAYOUT:
            {
                const FrameMsgLayout& l = *(const FrameMsgLayout*)wparam;
                Arrange(l.clientHeight, true);
                break;
            }
            case FRAME_MSG_NOTIFY:
            {
                const FrameNotifyMsg& n = *(const FrameNotifyMsg*)wparam;
                if (n.childCode == RENAME_CHILD_NEW && n.notifyId == CTL_EDIT_NOTIFY_CHANGED)
                    Validate();
                else if (n.childCode == RENAME_CHILD_CONFIRM && n.notifyId == NOTIFY_CLICKED)
                    Confirm();
                else if (n.childCode == RENAME_CHILD_CANCEL && n.notifyId == NOTIFY_CLICKED)
                    FrameDestroy(m_frameId);
                break;
            }
            case FRIEND_MSG_RENAMED:
                // The message carries two words: the reply text, which may be null, and the error
                // code, 0 for success.
                if (wparam)
                    OnReply((const char16_t*)((const uintptr_t*)wparam)[0], (uint32_t)((const uintptr_t*)wparam)[1]);
                break;
            default: break;
        }
        return false;
    }

private:
    unsigned Child(uint32_t code) const { return FrameGetChild(m_frameId, code); }

    void Caption(uint32_t code, uint32_t text)
    {
        const unsigned caption = FrameCreate(m_frameId, 0, code, CtlTextProc, 0, nullptr);
        CtlTextSetCodedText(caption, TextEncodeString(text));
    }

    bool WarningShown() const { return FrameIsShown(Child(RENAME_CHILD_WARNING)); }

    void Relayout()
    {
        FrameRequestLayout(m_frameId);
        // A warning that comes or goes changes the height OnMeasure reports, so the parent has to
        // lay out again as well.
        if (const unsigned parent = FrameGetParent(m_frameId))
            FrameRequestLayout(parent);
    }

    // The column from the top: current name, new name, the warning while shown, the buttons. With
    // place set the children are put in a client rect of the given height; the size it needs.
    Vec2 Arrange(float height, bool place)
    {
        struct IRow
        {
            uint32_t code;
            float gapBefore;
        };
        const bool warning = WarningShown();
        const IRow rows[] = {{RENAME_CHILD_CURRENT_CAPTION, 0}, {RENAME_CHILD_CURRENT, 1}, {RENAME_CHILD_NEW_CAPTION, 10},
                             {RENAME_CHILD_NEW, 1},             {RENAME_CHILD_WARNING, 4}};
        // Positions count down from the top edge. With a height of 200, a first row 20 high lands
        // at y 180, and a second row 24 high with its gap of 1 lands at 155.
        float y = height, used = 0;
        for (const IRow& r : rows)
        {
            const unsigned child = Child(r.code);
            // A hidden warning takes neither its height nor its gap.
            if (!child || (r.code == RENAME_CHILD_WARNING && !warning))
                continue;
            const float h = FrameMeasure(child, {RENAME_MIN_WIDTH, 0}).y;
            y -= r.gapBefore + h;
            used += r.gapBefore + h;
            if (place)
                FrameSetRect(child, {0, y}, {RENAME_MIN_WIDTH, h});
        }
        const float gap = warning ? 4 : 15;
        float buttonHeight = 0;
        // Both buttons get the height of the taller one.
        for (uint32_t code : {RENAME_CHILD_CONFIRM, RENAME_CHILD_CANCEL})
            if (const unsigned b = Child(code))
                buttonHeight = std::max(buttonHeight, FrameMeasureUnbounded(b).y);
        used += gap + buttonHeight;
        if (place)
        {
            const float buttonY = y - gap - buttonHeight;
            FrameSetRect(Child(RENAME_CHILD_CONFIRM), {0, buttonY}, {RENAME_BUTTON_WIDTH, buttonHeight});
            FrameSetRect(Child(RENAME_CHILD_CANCEL), {RENAME_BUTTON_WIDTH + 5, buttonY},
                         {RENAME_BUTTON_WIDTH, buttonHeight});
        }
        return {RENAME_MIN_WIDTH, std::max(used, RENAME_MIN_HEIGHT)};
    }

    void Validate()
    {
        char16_t typed[RENAME_CHARS + 1] = {};
        CtlEditGetText(Child(RENAME_CHILD_NEW), typed, RENAME_CHARS + 1);
        char16_t converted[RENAME_CHARS + 1] = {};
        unsigned failure = 0;
        // The typed text stays untouched. Check and filter work on the converted copy, and a
        // refusal is found by comparing the two.
        GmChatTextValidate(converted, typed, RENAME_CHARS + 1, (unsigned)GmWindowsWorldGet().territory(), 1, &failure);
        ConstFilterChatText(converted, CHAT_FILTER_LEVEL);

        uint32_t marks[RENAME_CHARS] = {};
        unsigned count = 0;
        bool rejected = false;
        bool convertedEnded = false;
        // Typed "abcd" against converted "ab*d" gives the marks 0, 0, 1, 0 and a refusal. Against
        // a converted "ab" the marks are 0, 0, 1, 1 but nothing is rejected, so the branch below
        // clears them.
        for (; count < RENAME_CHARS && typed[count]; ++count)
        {
            convertedEnded |= !converted[count];
            if (convertedEnded)
            {
                marks[count] = 1; // shown, but no reason to refuse by itself
                continue;
            }
            marks[count] = converted[count] != typed[count] ? 1 : 0;
            rejected |= marks[count] != 0;
        }

        const unsigned edit = Child(RENAME_CHILD_NEW);
        const unsigned confirm = Child(RENAME_CHILD_CONFIRM);
        // The comparison alone decides; the failure code only picks the wording of the warning.
        if (!rejected)
        {
            CtlSendMsg87Pair(edit, nullptr, 0);
            if (WarningShown())
            {
                FrameShow(Child(RENAME_CHILD_WARNING), false);
                Relayout();
            }
            // After a server error the refused name stays unconfirmable until it is changed.
            FrameEnable(confirm, typed[0] != 0 && StrCmp(typed, m_refused) != 0);
            return;
        }
        CtlSendMsg87Pair(edit, marks, count);
        // While the conversion keeps failing its warning stays as first written.
        if (!(WarningShown() && m_warningKind == WARNING_FAILURE && failure))
        {
            const uint32_t text = failure ? GM_TEXT_RENAME_BAD_CHARS : GM_TEXT_RENAME_FILTERED;
            CtlTextSetCodedText(Child(RENAME_CHILD_WARNING),
                                TextEncodeStringArgs(text, TEXT_PARAM_LITERAL_FIRST, typed, 0));
            m_warningKind = failure ? WARNING_FAILURE : WARNING_FILTERED;
            FrameShow(Child(RENAME_CHILD_WARNING), true);
            Relayout();
        }
        FrameEnable(confirm, false);
    }

    void Confirm()
    {
        // The record may have gone while the dialog was open. Then nothing is sent and the
        // controls stay usable.
        const FriendEntry* record = FriendFindByGuid(m_guid);
        if (!record)
            return;
        // Locking the controls prevents a second request and keeps the sent name in the edit,
        // where OnReply reads it back.
        for (uint32_t code : {RENAME_CHILD_NEW, RENAME_CHILD_CANCEL, RENAME_CHILD_CONFIRM})
            FrameEnable(Child(code), false);
        char16_t name[RENAME_CHARS + 1] = {};
        CtlEditGetText(Child(RENAME_CHILD_NEW), name, RENAME_CHARS + 1);
        // Set before the call, because OnReply drops any reply that comes while this is false.
        m_waiting = true;
        FriendRename(record->friendId, name);
    }

    // A reply answers the request of the dialog that is waiting; the others keep their state.
    void OnReply(const char16_t* replyText, uint32_t error)
    {
        if (!m_waiting)
            return;
        m_waiting = false;
        if (!error)
        {
            // The dialog is finished here, so nothing after this may touch its members.
            FrameDestroy(m_frameId);
            return;
        }
        // Remembered so that Validate keeps the confirm button disabled if the player edits the
        // text and comes back to this same name.
        CtlEditGetText(Child(RENAME_CHILD_NEW), m_refused, RENAME_CHARS + 1);
        FrameEnable(Child(RENAME_CHILD_CONFIRM), false);
        FrameEnable(Child(RENAME_CHILD_NEW), true);
        FrameEnable(Child(RENAME_CHILD_CANCEL), true);
        CtlTextSetCodedText(Child(RENAME_CHILD_WARNING),
                            TextEncodeStringArgs(CommCliGetCodeText(error), TEXT_PARAM_LITERAL_FIRST,
                                                 replyText ? replyText : u"", 0));
        FrameShow(Child(RENAME_CHILD_WARNING), true);
        Relayout();
    }

    char16_t m_name[RENAME_CHARS + 1] = {};
    char16_t m_refused[RENAME_CHARS + 1] = {}; // the name the server refused last
    // Identifies the record across the dialog's life, in place of a pointer.
    uint8_t m_guid[16] = {};
    uint32_t m_warningKind = WARNING_FAILURE;
    // True from Confirm until the reply; it tells this dialog's reply from one meant for another.
    bool m_waiting = false;
};

} // namespace

// The create parameter is a FriendEntry pointer. It has to be valid during creation only, as
// OnCreate copies from it.
uintptr_t GmFriendRenameDlgProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return CFriendRenameDlg::FrameProc(hdr, wparam, lparam);
}
