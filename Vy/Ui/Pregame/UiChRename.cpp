// The rename dialog.
#include "Vy/Ui/Pregame/UiChRename.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Engine/Controls/CtlButton.h"
#include "Engine/Controls/CtlEdit.h"
#include "Engine/Controls/CtlImage.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Gr/Img/ImgFmt.h"
#include "Engine/Text/Text.h"
#include "Net/Gm/GmName.h"
#include "Vy/Ui/Controls/UiCtl.h"
#include "Vy/Ui/Controls/UiNameCreator.h"
#include "Vy/Ui/Dialog/UiDlgNet.h"
#include "Vy/Ui/Dialog/UiErrorDlg.h"
#include "Vy/Ui/Pregame/UiChSelect.h"
#include "Vy/Ui/UiCtlInstance.h"
#include "Vy/Ui/UiDraw.h"

#include <cstring>
#include <vector>

namespace
{

// Asks the player for a new character name, sends it to the server and reports the outcome to the
// parent, in a free and a paid variant. The shared base holds the two names, the layout, the
// request and its answer; each variant supplies its rows of children and the condition under which
// Rename is offered. Control runs from Create() through the children's notifications to Send(),
// which disables the dialog until OnFrameNet() receives an answer carrying the same two names. The
// paid variant puts a retyped name, a count of renames left and a question in front of the same
// path. Its marks come from one image list shared by its instances.
constexpr unsigned RENAME_NAME_CHARS = 20;
constexpr uint32_t RENAME_CLICKED = 7;
constexpr uint32_t TEXT_CANCEL = 444;
constexpr uint32_t TEXT_RENAME = 445;
constexpr uint32_t TEXT_PROMPT = 446;
constexpr uint32_t TEXT_PAID_PROMPT = 87530;
constexpr uint32_t TEXT_RETYPE = 87531;
constexpr uint32_t TEXT_NEW_NAME = 87532;
constexpr uint32_t TEXT_NONE_LEFT = 87733;
constexpr uint32_t TEXT_SOME_LEFT = 87734;
constexpr uint32_t TEXT_NOT_RETYPED = 87735;
constexpr uint32_t TEXT_RETYPED = 87736;
constexpr uint32_t TEXT_CONFIRM = 87755;
constexpr uint32_t QUESTION_ACCEPTED = 12;
constexpr uint32_t QUESTION_STYLES = 0x254000;

// The paid dialog's two indicators: art 157942, four 32 x 32 images in 64 x 64, made with the
// class's first frame and released with its last.
constexpr uint32_t MARK_ART = 157942;
constexpr unsigned MARK_IMAGES = 4;
constexpr uint32_t MARK_NO = 3;
constexpr uint32_t MARK_YES = 1;
constexpr uint32_t MARK_MSG_INDEX = 86; // the image list control's index
constexpr float MARK_SIZE = 32;
constexpr float MARK_TEXT_INSET = 32; // a text beside a mark starts this far right
constexpr float MARK_TEXT_NARROWER = 8;
HFrameImageList s_marks;

// Layout: one text line of space between rows, the buttons side by side at the bottom.
constexpr float LINE = 20;
constexpr float BUTTON_WIDTH = 100;
constexpr float MEASURE_WIDTH = 450;
constexpr float RETYPE_MAX_WIDTH = 250;

// A row of the dialog's stack: a child, the mark beside it (none: 0) and its widest size (0: any).
struct StackRow
{
    uint32_t code;
    // Child code 0 is the Cancel button, which is no mark, so 0 is free to mean a row without one.
    uint32_t mark;
    float maxWidth;
};

// Copied straight over the event's bytes, so the field order and sizes are the message format: 4 +
// 40 + 40 = 84 bytes. A name of 20 characters fills its array with no terminator, which is why
// each compare is bounded.
struct RenameResult
{
    uint32_t result;
    // The new name comes first here, while the notification to the parent carries the old name
    // first.
    char16_t newName[RENAME_NAME_CHARS];
    char16_t oldName[RENAME_NAME_CHARS];
};

// What both rename dialogs share: the names, the request and its result.
class CUiChRenameBase : public UiCtlInstance
{
public:
    // The buttons depend on the frame's own enabled state, so they are worked out again on each
    // change. The name control simply follows the frame.
    void OnFrameEnable(bool enabled) override
    {
        Buttons();
        if (const unsigned name = FrameGetChild(m_frameId, m_nameCode))
            FrameEnable(name, enabled);
    }

    // Fills the client area downwards from its top; y grows upwards, so top starts at the height
    // and each row subtracts from it. Rows whose child does not exist take no space. The buttons
    // stand at y 0 whatever the rows need.
    void OnFrameLayout(const FrameMsgLayout& layout) override
    {
        const float w = layout.clientWidth, h = layout.clientHeight;
        if (w <= 0 || h <= 0)
            return;
        float top = h;
        for (const StackRow& row : m_rows)
        {
            const unsigned child = FrameGetChild(m_frameId, row.code);
            if (!child)
                continue;
            const float width = RowWidth(row, w);
            const Vec2 size = FrameMeasure(child, {width, 100000});
            // A marked row is at least as high as its mark, or the marks of neighbouring rows
            // could overlap. A text 20 high beside a mark gets a row of 32.
            const float height = row.mark && size.y < MARK_SIZE ? MARK_SIZE : size.y;
            top -= height;
            FrameSetRect(child, {row.mark ? MARK_TEXT_INSET : 0, top}, {width, height});
            // The mark is centred on the row's height: in a row 52 high it stands 10 above the
            // row's bottom.
            if (const unsigned mark = row.mark ? FrameGetChild(m_frameId, row.mark) : 0)
                FrameSetRect(mark, {0, top + (height - MARK_SIZE) / 2}, {MARK_SIZE, MARK_SIZE});
            top -= LINE;
        }
        const float buttons = ButtonHeight();
        // The two buttons meet at the middle. In a width of 450 Cancel covers 125 to 225 and
        // Rename 225 to 325.
        if (const unsigned cancel = FrameGetChild(m_frameId, UI_CH_RENAME_CHILD_CANCEL))
            FrameSetRect(cancel, {w / 2 - BUTTON_WIDTH, 0}, {BUTTON_WIDTH, buttons});
        if (const unsigned rename = FrameGetChild(m_frameId, UI_CH_RENAME_CHILD_RENAME))
            FrameSetRect(rename, {w / 2, 0}, {BUTTON_WIDTH, buttons});
    }

    // The same stack within the widest the dialog grows to.
    void OnFrameMeasure(FrameMsgMeasure* msg) override
    {
        // Starting from two button widths keeps the dialog at least 200 wide even when the rows
        // are narrower.
        float width = 2 * BUTTON_WIDTH, height = ButtonHeight();
        for (const StackRow& row : m_rows)
        {
            const unsigned child = FrameGetChild(m_frameId, row.code);
            if (!child)
                continue;
            const Vec2 size = FrameMeasure(child, {RowWidth(row, MEASURE_WIDTH), 100000});
            // Adds back the 40 units that RowWidth() takes off for a mark, so a marked text
            // measured 300 wide asks for 340.
            const float rowWidth = size.x + (row.mark ? MARK_TEXT_INSET + MARK_TEXT_NARROWER : 0);
            width = rowWidth > width ? rowWidth : width;
            // Must add up as OnFrameLayout() spends it, one line of space after every row. Rows of
            // 20 and 24 over buttons of 25 give 25 + 40 + 44 = 109, and laying out from 109 ends
            // exactly at 25, the top of the buttons.
            height += (row.mark && size.y < MARK_SIZE ? MARK_SIZE : size.y) + LINE;
        }
        msg->result = {width < MEASURE_WIDTH ? width : MEASURE_WIDTH, height};
    }

    void OnFrameNet(const FrameMsgNetEvent& event) override
    {
        // Events arrive for other listeners too, so the code, an outstanding request and the full
        // record size are checked before the bytes are read.
        if (event.code != m_resultEvent || !m_pending || !event.data || event.bytes < sizeof(RenameResult))
            return;
        RenameResult result;
        memcpy(&result, event.data, sizeof(result));
        // StrCmp is non-zero when the strings differ. On a mismatch m_pending stays set, so the
        // dialog goes on waiting for its own answer.
        if (StrCmp(result.oldName, m_old, RENAME_NAME_CHARS) || StrCmp(result.newName, m_new, RENAME_NAME_CHARS))
        {
            LogMsg(LOG_ERROR, "Character rename: a result for another rename is ignored");
            return;
        }
        // Cleared before anything else happens, so that a second answer to the same request is
        // dropped by the check above.
        m_pending = false;
        if (const unsigned wait = FrameGetChild(m_frameId, UI_CH_RENAME_CHILD_WAIT))
            FrameDestroy(wait);
        FrameEnable(m_frameId, true);
        if (result.result == 0)
        {
            // Runs before the parent hears of the rename and before the dialog goes. The selection
            // screen counts the paid renames again when the paid dialog is destroyed, and must
            // then find this one already counted.
            Succeeded();
            // Two fixed halves of 20 characters, the old name at 0 and the new one at 20; a
            // full-length name has no terminator in its half. The array is local, so the pointer
            // is good only while the notification runs.
            char16_t names[2 * RENAME_NAME_CHARS] = {};
            memcpy(names, m_old, sizeof(char16_t) * RENAME_NAME_CHARS);
            memcpy(names + RENAME_NAME_CHARS, m_new, sizeof(char16_t) * RENAME_NAME_CHARS);
            FrameNotifyParent(m_frameId, RENAME_CLICKED, (uintptr_t)names, 0);
            Close();
        }
        else if (result.result != 1)
        {
            UiErrorRecord record = {};
            record.code = result.result;
            UiErrorCreateDialog(m_frameId, UI_CH_RENAME_CHILD_ERROR, m_resultEvent, record);
        }
    }

protected:
    // Must run before a variant builds its texts, because the prompts show m_old. A null create
    // parameter leaves the old name empty.
    void Create(uintptr_t createParam, uint32_t resultEvent)
    {
        m_resultEvent = resultEvent;
        if (createParam)
            StrCopy(m_old, (const char16_t*)createParam, RENAME_NAME_CHARS + 1);
        const CtlBtnCreateParam cancel = {TextEncodeString(TEXT_CANCEL)};
        FrameCreate(m_frameId, 0x442300, UI_CH_RENAME_CHILD_CANCEL, UiCtlBtnFrameProc, (uintptr_t)&cancel, nullptr);
        const CtlBtnCreateParam rename = {TextEncodeString(TEXT_RENAME)};
        FrameCreate(m_frameId, 0x444300, UI_CH_RENAME_CHILD_RENAME, UiCtlBtnFrameProc, (uintptr_t)&rename, nullptr);
        FrameRegisterMsg(m_frameId, FRAME_MSG_NET_EVENT);
    }

    unsigned MakeText(uint32_t code, uint32_t styles, const uint16_t* coded)
    {
        const unsigned text = FrameCreate(m_frameId, styles, code, UiCtlTextFrameProc, 0, nullptr);
        CtlTextSetCodedText(text, coded);
        return text;
    }

    // The dialog may already be going when this is reached, since the parent is notified first and
    // can destroy it in reply; hence the two checks.
    void Close()
    {
        if (FrameIsValid(m_frameId) && !FrameIsDestroying(m_frameId))
            FrameDestroy(m_frameId);
    }

    void Cancel()
    {
        FrameNotifyParent(m_frameId, 8, 0, 0);
        Close();
    }

    // Reads the new name and sends the request.
    void Send(void (*request)(const char16_t*, const char16_t*))
    {
        // Kept in m_new because OnFrameNet() recognises the answer by it; the control's text is
        // not read again afterwards.
        NewName(m_new);
        FrameEnable(m_frameId, false);
        FrameCreate(m_frameId, 0, UI_CH_RENAME_CHILD_WAIT, DlgNetCancel, 0, nullptr);
        // Set before the request goes out: an answer that came while it was still false would be
        // dropped and the dialog would stay disabled.
        m_pending = true;
        request(m_old, m_new);
    }

    // Fills 21 characters. The buffer is cleared first and its last character forced to zero, so
    // the result is terminated whatever the control writes and empty when there is no control.
    void NewName(char16_t* out) const
    {
        memset(out, 0, sizeof(char16_t) * (RENAME_NAME_CHARS + 1));
        if (const unsigned name = FrameGetChild(m_frameId, m_nameCode))
            FrameSendMsg(name, UI_NAME_MSG_GET_NAME, RENAME_NAME_CHARS, (uintptr_t)out);
        out[RENAME_NAME_CHARS] = 0;
    }

    // Whether the name control accepts a name other than the current one.
    bool NewNameOffered() const
    {
        // Starts as 0 so that a control that is missing or does not answer counts as refusing the
        // name.
        uint32_t valid = 0;
        char16_t typed[RENAME_NAME_CHARS + 1];
        NewName(typed);
        if (const unsigned name = FrameGetChild(m_frameId, m_nameCode))
            FrameSendMsg(name, UI_NAME_MSG_IS_VALID, 0, (uintptr_t)&valid);
        return valid && typed[0] && StrCmp(typed, m_old, RENAME_NAME_CHARS);
    }

    // Cancel follows the frame, Rename needs the frame enabled and the variant's own condition.
    // While a request runs both are off, even if the name is still acceptable.
    void SetButtons(bool renameOffered)
    {
        const bool enabled = FrameIsEnabled(m_frameId);
        if (const unsigned cancel = FrameGetChild(m_frameId, UI_CH_RENAME_CHILD_CANCEL))
            FrameEnable(cancel, enabled);
        if (const unsigned rename = FrameGetChild(m_frameId, UI_CH_RENAME_CHILD_RENAME))
            FrameEnable(rename, enabled && renameOffered);
    }

    // Rename is measured for both buttons, so they get equal heights. The height of 100000 stands
    // for no limit.
    float ButtonHeight() const
    {
        const unsigned button = FrameGetChild(m_frameId, UI_CH_RENAME_CHILD_RENAME);
        return button ? FrameMeasure(button, {BUTTON_WIDTH, 100000}).y : 0;
    }

    // Gives the width left for a row's child. From 450 a marked row gets 410 and the retype box
    // its limit of 250; a marked row in a width of 30 gets 0 instead of -10.
    static float RowWidth(const StackRow& row, float width)
    {
        if (row.mark)
            width -= MARK_TEXT_INSET + MARK_TEXT_NARROWER;
        if (row.maxWidth > 0 && width > row.maxWidth)
            width = row.maxWidth;
        return width > 0 ? width : 0;
    }

    // Works out whether Rename is offered and passes it to SetButtons(). The base calls it when
    // the frame's enabled state changes, the variants after creation and after an edit.
    virtual void Buttons() = 0;
    // Hook for what a variant must record once the server has accepted; the free rename has
    // nothing to record.
    virtual void Succeeded() {}

    // Listed from top to bottom. It is empty until OnFrameCreate() fills it, and a layout before
    // that places just the buttons.
    std::vector<StackRow> m_rows;

    char16_t m_old[RENAME_NAME_CHARS + 1] = {};
    char16_t m_new[RENAME_NAME_CHARS + 1] = {};
    uint32_t m_resultEvent = 0;
    // The variants number their children differently: 4 is the name control in the free dialog but
    // the retype box in the paid one, where the name control is 5.
    uint32_t m_nameCode = UI_CH_RENAME_CHILD_NAME;
    // True from Send() until the matching answer arrives.
    bool m_pending = false;
};

// The free variant: one prompt and the name control. Rename sends the request at once, without a
// question.
class CUiChRename : public CUiChRenameBase
{
public:
    void OnFrameCreate(uintptr_t createParam) override
    {
        Create(createParam, UI_CH_RENAME_NET_RESULT);
        const unsigned name = FrameCreate(m_frameId, 0x300, UI_CH_RENAME_CHILD_NAME, UiNameCreatorFrameProc, 0, nullptr);
        MakeText(UI_CH_RENAME_CHILD_TEXT, 0x300, TextEncodeStringArgs(TEXT_PROMPT, TEXT_PARAM_LITERAL_FIRST, UiChShownName(m_old), 0));
        FrameSetFocus(name);
        m_rows = {{UI_CH_RENAME_CHILD_TEXT, 0, 0}, {UI_CH_RENAME_CHILD_NAME, 0, 0}};
        // Gives the buttons their first state, after the children they ask about exist.
        Buttons();
    }

    void OnFrameNotify(const FrameNotifyMsg& n) override
    {
        if (n.notifyId != RENAME_CLICKED)
            return;
        if (n.childCode == UI_CH_RENAME_CHILD_CANCEL)
            Cancel();
        else if (n.childCode == UI_CH_RENAME_CHILD_RENAME)
            Send(UiChSelectGetNet()->rename);
        else if (n.childCode == UI_CH_RENAME_CHILD_NAME)
            Buttons();
    }

private:
    void Buttons() override { SetButtons(NewNameOffered()); }
};

// The paid variant. The Rename button only opens a question, and the request goes out when that is
// accepted. Rename itself is offered while the old name is retyped correctly, a new one is
// acceptable and a paid rename is left.
class CUiChPaidRename : public CUiChRenameBase
{
public:
    void OnFrameCreate(uintptr_t createParam) override
    {
        // Has to change before the base reads the new name, or it would ask the retype box for it.
        m_nameCode = UI_CH_PAID_RENAME_CHILD_NAME;
        Create(createParam, UI_CH_PAID_RENAME_NET_RESULT);
        const UiChSelectNet* net = UiChSelectGetNet();
        const uint32_t bought = net->renamesBought(), used = net->renamesUsed();
        // Both counts are unsigned, so the comparison prevents a wrap: 2 bought and 3 used give 0,
        // not 4294967295.
        m_left = bought > used ? bought - used : 0;
        m_offered = m_left > 0; // not "bought differs from used": more used than bought leaves none
        MakeText(UI_CH_PAID_RENAME_CHILD_PROMPT, 0x300,
                 TextEncodeStringArgs(TEXT_PAID_PROMPT, TEXT_PARAM_LITERAL_FIRST, UiChShownName(m_old), TEXT_PARAM_NUMBER_FIRST, m_left,
                                      0));
        Mark(UI_CH_PAID_RENAME_CHILD_LEFT_MARK, m_left ? MARK_YES : MARK_NO);
        MakeText(UI_CH_PAID_RENAME_CHILD_LEFT, 0x20300, TextEncodeString(m_left ? TEXT_SOME_LEFT : TEXT_NONE_LEFT));
        MakeText(UI_CH_PAID_RENAME_CHILD_RETYPE_TEXT, 0x300, TextEncodeString(TEXT_RETYPE));
        const unsigned edit =
            FrameCreate(m_frameId, 0x2C300, UI_CH_PAID_RENAME_CHILD_RETYPE, UiCtlEditFrameProc, 0, nullptr);
        Mark(UI_CH_PAID_RENAME_CHILD_CONFIRM_MARK, MARK_NO);
        // This text is replaced by the Buttons() call that ends this method, which writes the
        // result of the retype check while m_shown is still false.
        MakeText(UI_CH_PAID_RENAME_CHILD_CONFIRM, 0x20300, TextEncodeString(TEXT_NEW_NAME));
        MakeText(UI_CH_PAID_RENAME_CHILD_NEW_TEXT, 0x300, TextEncodeString(TEXT_NEW_NAME));
        FrameCreate(m_frameId, 0x300, UI_CH_PAID_RENAME_CHILD_NAME, UiNameCreatorFrameProc, 0, nullptr);
        FrameSetFocus(edit);
        m_rows = {{UI_CH_PAID_RENAME_CHILD_PROMPT, 0, 0},
                  {UI_CH_PAID_RENAME_CHILD_LEFT, UI_CH_PAID_RENAME_CHILD_LEFT_MARK, 0},
                  {UI_CH_PAID_RENAME_CHILD_RETYPE_TEXT, 0, 0},
                  {UI_CH_PAID_RENAME_CHILD_RETYPE, 0, RETYPE_MAX_WIDTH},
                  {UI_CH_PAID_RENAME_CHILD_CONFIRM, UI_CH_PAID_RENAME_CHILD_CONFIRM_MARK, 0},
                  {UI_CH_PAID_RENAME_CHILD_NEW_TEXT, 0, 0},
                  {UI_CH_PAID_RENAME_CHILD_NAME, 0, 0}};
        Buttons();
    }

    void OnFrameNotify(const FrameNotifyMsg& n) override
    {
        // The question is handled apart from the other children: only its acceptance sends
        // anything, and its other notifications end here instead of being taken for clicks.
        if (n.childCode == UI_CH_PAID_RENAME_CHILD_QUESTION)
        {
            if (n.notifyId == QUESTION_ACCEPTED)
                Send(UiChSelectGetNet()->paidRename);
            return;
        }
        if (n.notifyId != RENAME_CLICKED)
            return;
        if (n.childCode == UI_CH_RENAME_CHILD_CANCEL)
            Cancel();
        else if (n.childCode == UI_CH_RENAME_CHILD_RENAME)
            UiQuestionCreate(m_frameId, UI_CH_PAID_RENAME_CHILD_QUESTION, TextEncodeString(TEXT_CONFIRM), QUESTION_STYLES);
        else if (n.childCode == UI_CH_PAID_RENAME_CHILD_NAME || n.childCode == UI_CH_PAID_RENAME_CHILD_RETYPE)
            Buttons();
    }

private:
    void Buttons() override
    {
        // One character longer than a terminated name, so that an entry that is too long is seen
        // as such. After a 20-character name the old text ends at position 20, while 21 typed
        // characters still have one there and the compare over 21 finds it.
        char16_t typed[RENAME_NAME_CHARS + 2] = {};
        if (const unsigned edit = FrameGetChild(m_frameId, UI_CH_PAID_RENAME_CHILD_RETYPE))
            CtlEditGetText(edit, typed, RENAME_NAME_CHARS + 2);
        // The typed text is normalised before the compare, so differences that normalising removes
        // do not count against the player.
        GmNameNormalize(typed);
        const bool retyped = !StrCmp(typed, m_old, RENAME_NAME_CHARS + 1);
        // The text and mark are touched only when the result changes. m_shown forces the first
        // pass, in which retyped usually equals the initial false.
        if (retyped != m_retyped || !m_shown)
        {
            m_retyped = retyped;
            m_shown = true;
            if (const unsigned text = FrameGetChild(m_frameId, UI_CH_PAID_RENAME_CHILD_CONFIRM))
                CtlTextSetCodedText(text, TextEncodeString(retyped ? TEXT_RETYPED : TEXT_NOT_RETYPED));
            if (const unsigned mark = FrameGetChild(m_frameId, UI_CH_PAID_RENAME_CHILD_CONFIRM_MARK))
                FrameSendMsg(mark, MARK_MSG_INDEX, retyped ? MARK_YES : MARK_NO, 0);
        }
        SetButtons(NewNameOffered() && retyped && m_offered);
    }

    void Succeeded() override { UiChSelectGetNet()->addPaidRenameUsed(); }

    // An indicator of the class's image list (none when its art is missing).
    void Mark(uint32_t code, uint32_t index)
    {
        // Without the image list no mark is made, but the rows still name one, so their texts keep
        // the same inset and minimum height.
        if (!s_marks)
            return;
        const CtlImageListRec image = {s_marks, index};
        FrameCreate(m_frameId, 0x300, code, CtlImageListProc, (uintptr_t)&image, nullptr);
    }

    uint32_t m_left = 0;
    bool m_offered = false;
    // The check's result as last shown, compared with the new one to skip needless updates.
    bool m_retyped = false;
    bool m_shown = false;
};

} // namespace

uintptr_t UiChRenameProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return UiCtlInstance::FrameProc<CUiChRename>(hdr, wparam, lparam);
}

// Handles the two class messages itself because the image list belongs to the class and not to one
// dialog; everything else goes to the instance.
uintptr_t UiChPaidRenameProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    switch (hdr.msgId)
    {
        case FRAME_MSG_CLASS_INIT:
            ASSERT_TEXT(!s_marks, "!s_marks");
            s_marks = UiImageListCreate(MARK_ART, 0, UI_ART_OP, 18, {32, 32}, {64, 64}, MARK_IMAGES);
            return 0;
        case FRAME_MSG_CLASS_SHUTDOWN:
            ASSERT_TEXT(s_marks, "s_marks");
            HandleClose(s_marks);
            // Emptied after closing, so that a later class init passes its assertion and Mark()
            // does not use a closed handle.
            s_marks = HFrameImageList();
            return 0;
        default:
            break;
    }
    return UiCtlInstance::FrameProc<CUiChPaidRename>(hdr, wparam, lparam);
}
