// The matrix-card dialog.
#include "Vy/Ui/Account/ActMatrixCard.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Random.h"
#include "Base/Rtl/Str.h"
#include "Engine/Controls/CtlButton.h"
#include "Engine/Controls/CtlEdit.h"
#include "Engine/Controls/CtlInstance.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameText.h"
#include "Engine/Text/Text.h"
#include "Vy/Ui/Controls/UiCtl.h"
#include "Vy/Ui/UiDraw.h"

#include <algorithm>

namespace
{

// Shows a ten by ten grid with up to three numbered cells, gathers a code from an edit field or a
// shuffled keypad, and hands it to the parent frame. The card creates the grid, the field, the
// keypad and the buttons, and passes its own create parameter on to the grid, which marks the
// cells from it. Clicks travel upwards as notifications: a key tells the keypad, the keypad tells
// the card, and the card rewrites the field. The code lives in the field alone and is read back
// whenever it is needed. Submit and Cancel are reported to the parent, which decides what happens
// to the dialog.
constexpr uint32_t MATRIX_TEXT_TITLE = 58760;
constexpr uint32_t MATRIX_TEXT_SUBMIT = 31;
constexpr uint32_t MATRIX_TEXT_CANCEL = 24;
constexpr uint32_t MATRIX_TEXT_HINT = 58761;
constexpr uint32_t MATRIX_TEXT_CLEAR = 61655;
constexpr int32_t MATRIX_TITLE_STYLE = 7;
constexpr uint32_t MATRIX_GRID_STYLES = 0x300;
constexpr uint32_t MATRIX_CELL_STYLES = 0x100;
constexpr uint32_t MATRIX_CODE_STYLES = 0x1000100;
constexpr uint32_t MATRIX_KEY_STYLES = 0x40000;
constexpr unsigned MATRIX_CODE_CHARS = 32;
// Tied to MATRIX_CODE_CHARS: with 30 characters held, the new digit goes to index 30 and the
// terminator to index 31, the last of a 32 character buffer. Raising this without the buffer size
// would write past its end.
constexpr unsigned MATRIX_KEYPAD_LIMIT = 30; // a key adds its digit while the field holds at most this
constexpr float MATRIX_GRID_SIZE = 256;
constexpr float MATRIX_KEY = 32;
constexpr uint32_t MATRIX_OVERLAY_ART = 282827;
// Indexed by a cell's type, so the ACT_MATRIX_CELL values have to stay within 0 to 2 and in step
// with this order.
constexpr uint32_t MATRIX_FILL[3] = {0, 0x7f0000ff, 0x7f00ff00};
// These two codes pass between the keypad and the card. The edit field also sends a 7, so the card
// looks at the child code before the notification code.
constexpr uint32_t MATRIX_KEYPAD_NOTIFY_DIGIT = 7;
constexpr uint32_t MATRIX_KEYPAD_NOTIFY_CLEAR = 8;

// One grid cell: its kind and one character.
class CActMatrixCell : public CtlInstance<CActMatrixCell>
{
public:
    void OnCreate(uintptr_t) { FrameCreate(m_frameId, 0, 0, CtlTextProc, 0, nullptr); }

    bool OnMessage(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam, uintptr_t*)
    {
        switch (hdr.msgId)
        {
            case ACT_MATRIX_CELL_MSG_HEADING:
            case ACT_MATRIX_CELL_MSG_REQUESTED:
            {
                // The character arrives in wparam and is made into a one-character string for the
                // text child.
                const char16_t text[2] = {(char16_t)wparam, 0};
                CtlTextSetText(FrameGetChild(m_frameId, 0), text);
                m_type = hdr.msgId == ACT_MATRIX_CELL_MSG_HEADING ? ACT_MATRIX_CELL_HEADING : ACT_MATRIX_CELL_REQUESTED;
                // Painting picks the fill from m_type, so the old content is dropped once the type
                // has changed.
                FrameClearContent(m_frameId);
                break;
            }
            // The answer goes through lparam, which must point to a uint32_t of the caller.
            case ACT_MATRIX_CELL_MSG_GET_TYPE:
                *(uint32_t*)lparam = m_type;
                break;
            case FRAME_MSG_LAYOUT:
            {
                const FrameMsgLayout& layout = *(const FrameMsgLayout*)wparam;
                FrameSetRect(FrameGetChild(m_frameId, 0), {0, 0}, {layout.clientWidth, layout.clientHeight});
                break;
            }
            case FRAME_MSG_PAINT:
            {
                const FrameMsgContent& content = *(const FrameMsgContent*)wparam;
                if (!(content.layers & 1))
                    break;
                // A plain cell gets no fill, just the art that every cell has; for the others the
                // fill is added before the art.
                if (m_type != ACT_MATRIX_CELL_PLAIN)
                    UiAddSolidQuad(m_frameId, content.client, MATRIX_FILL[m_type], 0);
                UiAddArt(m_frameId, content.client, MATRIX_OVERLAY_ART, {32, 32}, {0, 0}, {32, 32}, UI_ART_OP,
                         UI_ART_FLAGS, 0);
                break;
            }
            default:
                break;
        }
        return false;
    }

private:
    uint32_t m_type = ACT_MATRIX_CELL_PLAIN;
};

// The grid: 100 cells in ten rows of ten, from the top.
class CActMatrixGrid : public CtlInstance<CActMatrixGrid>
{
public:
    void OnCreate(uintptr_t createParam)
    {
        // The child code is the cell's index, row * 10 + column, which the headings, the marks and
        // the layout all rely on. The cells must exist before the messages below are sent to them.
        for (uint32_t i = 0; i < ACT_MATRIX_GRID_CELLS; ++i)
            FrameCreate(m_frameId, MATRIX_CELL_STYLES, i, ActMatrixCellProc, 0, nullptr);
        for (uint32_t i = 1; i <= 9; ++i)
        {
            FrameSendMsg(FrameGetChild(m_frameId, i * 10), ACT_MATRIX_CELL_MSG_HEADING, u'0' + i, 0);
            FrameSendMsg(FrameGetChild(m_frameId, i), ACT_MATRIX_CELL_MSG_HEADING, u'A' + i - 1, 0);
        }
        // The create parameter is null, which marks nothing, or points to three card cell numbers.
        // They are labelled 1, 2 and 3 in array order. If a number occurs twice the later label
        // wins: {5, 5, 7} shows just 2 and 3.
        if (const uint32_t* cells = (const uint32_t*)createParam)
            for (uint32_t j = 0; j < 3; ++j)
                FrameSendMsg(FrameGetChild(m_frameId, ActMatrixGridCell(cells[j])), ACT_MATRIX_CELL_MSG_REQUESTED,
                             u'1' + j, 0);
    }

    void OnMeasure(FrameMsgMeasure* msg) { msg->result = {MATRIX_GRID_SIZE, MATRIX_GRID_SIZE}; }

    bool OnMessage(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t*)
    {
        if (hdr.msgId == FRAME_MSG_LAYOUT)
        {
            const FrameMsgLayout& layout = *(const FrameMsgLayout*)wparam;
            const float w = layout.clientWidth / 10, h = layout.clientHeight / 10;
            // Rows are counted down from clientHeight. At 256 by 256 a cell measures 25.6, so cell
            // 34 (row 3, column 4) is placed at x 102.4 and y 256 - 4 * 25.6 = 153.6.
            for (uint32_t i = 0; i < ACT_MATRIX_GRID_CELLS; ++i)
                FrameSetRect(FrameGetChild(m_frameId, i), {w * (float)(i % 10), layout.clientHeight - h * (float)(i / 10 + 1)},
                             {w, h});
        }
        return false;
    }
};

// The keypad: ten digit buttons in a shuffled 3-column block and Clear above them.
class CActMatrixKeypad : public CtlInstance<CActMatrixKeypad>
{
public:
    void OnCreate(uintptr_t)
    {
        // The child code of a key is its digit. Layout moves the buttons about but leaves codes
        // and captions alone, so a click means the same digit wherever the key lies.
        for (uint32_t i = 0; i < 10; ++i)
        {
            const unsigned key = FrameCreate(m_frameId, MATRIX_KEY_STYLES, i, UiCtlBtnFrameProc, 0, nullptr);
            const char16_t digit[2] = {(char16_t)(u'0' + i), 0};
            CtlBtnSetText(key, digit);
        }
        UiCtlBtnCreate(m_frameId, MATRIX_KEY_STYLES, ACT_MATRIX_KEY_CLEAR, MATRIX_TEXT_CLEAR, nullptr);
    }

    void OnMeasure(FrameMsgMeasure* msg)
    {
        // Half a text height is the gap between keys: three keys of 32 and two gaps across, four
        // keys and three gaps down. A text height of 16 gives 112 by 152.
        const float half = HalfText();
        msg->result = {2 * half + 96, 3 * half + 128};
    }

    bool OnMessage(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t*)
    {
        switch (hdr.msgId)
        {
            case FRAME_MSG_LAYOUT:
                Layout(*(const FrameMsgLayout*)wparam);
                break;
            case FRAME_MSG_NOTIFY:
            {
                const FrameNotifyMsg& n = *(const FrameNotifyMsg*)wparam;
                if (n.notifyId != CTLBTN_NOTIFY_CLICK)
                    break;
                // Codes below 10 are taken as digits first, so ACT_MATRIX_KEY_CLEAR has to be 10
                // or more to be reached. Key 7 sends the character '7', not the number.
                if (n.childCode < 10)
                    FrameNotifyParent(m_frameId, MATRIX_KEYPAD_NOTIFY_DIGIT, u'0' + n.childCode, 0);
                else if (n.childCode == ACT_MATRIX_KEY_CLEAR)
                    FrameNotifyParent(m_frameId, MATRIX_KEYPAD_NOTIFY_CLEAR, 0, 0);
                break;
            }
            default:
                break;
        }
        return false;
    }

private:
    float HalfText() const { return FrameGetTextHeight(m_frameId) / 2; }

    // Places the keys anew for each layout message, so the order of the digits can change whenever
    // the keypad is laid out again, not just when it is created.
    void Layout(const FrameMsgLayout& layout)
    {
        uint32_t slot[10];
        for (uint32_t i = 0; i < 10; ++i)
            slot[i] = i;
        // slot[i] is the place of digit i. Entries are only swapped, so the ten places remain
        // distinct and no two keys can overlap.
        for (uint32_t i = 0; i < 10; ++i)
            std::swap(slot[i], slot[RandomRange(0, 9)]);
        // The step from one key to the next: key size plus gap. Slot 5 is column 2 of row 1, at x
        // = 2 * s and y = height - 2 * s.
        const float s = HalfText() + MATRIX_KEY, height = layout.clientHeight;
        for (uint32_t i = 0; i < 10; ++i)
            FrameSetRect(FrameGetChild(m_frameId, i),
                         {s * (float)(slot[i] % 3), height - s * (float)(slot[i] / 3 + 1)}, {MATRIX_KEY, MATRIX_KEY});
        // Slot 9 falls in column 0 of the fourth row; Clear takes columns 1 and 2 of that row,
        // hence its width of one key plus one step.
        FrameSetRect(FrameGetChild(m_frameId, ACT_MATRIX_KEY_CLEAR), {s, height - 4 * s}, {MATRIX_KEY + s, MATRIX_KEY});
    }
};

// The dialog itself. It keeps no state of its own: each handler reads the field afresh, and
// UpdateSubmit follows changes to it so that the submit button matches the text.
class CActMatrixCard : public CtlInstance<CActMatrixCard>
{
public:
    void OnCreate(uintptr_t createParam)
    {
        // The three card cells are handed through untouched; the grid reads them while it is being
        // created.
        const unsigned grid = FrameCreate(m_frameId, MATRIX_GRID_STYLES, ACT_MATRIX_GRID, ActMatrixGridProc,
                                          createParam, u"Grid");
        FrameSetRect(grid, {0, 0}, {MATRIX_GRID_SIZE, MATRIX_GRID_SIZE});
        const unsigned title = FrameCreate(m_frameId, 0, ACT_MATRIX_TITLE, CtlTextProc, 0, u"TxtTitle");
        CtlTextSetCodedText(title, TextEncodeString(MATRIX_TEXT_TITLE));
        FrameSetTextStyle(title, MATRIX_TITLE_STYLE);
        const unsigned submit = UiCtlBtnCreate(m_frameId, 0, ACT_MATRIX_SUBMIT, MATRIX_TEXT_SUBMIT, u"BtnSubmit");
        // The field starts empty, and an empty code must not be submitted.
        FrameEnable(submit, false);
        UiCtlBtnCreate(m_frameId, 0, ACT_MATRIX_CANCEL, MATRIX_TEXT_CANCEL, u"BtnCancel");
        const unsigned hint = FrameCreate(m_frameId, 0, ACT_MATRIX_TEXT, CtlTextProc, 0, u"TxtCode");
        CtlTextSetCodedText(hint, TextEncodeString(MATRIX_TEXT_HINT));
        const unsigned code = FrameCreate(m_frameId, MATRIX_CODE_STYLES, ACT_MATRIX_CODE, UiCtlEditFrameProc, 0, u"EditCode");
        FrameSendMsg(code, 89, 1, 0);
        FrameSendMsg(code, 88, MATRIX_CODE_CHARS, 0);
        FrameCreate(m_frameId, 0, ACT_MATRIX_KEYPAD, ActMatrixKeypadProc, 0, u"Keypad");
        FrameApplyForm(m_frameId, u"ActMatrixCard");
    }

    bool OnMessage(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t*)
    {
        if (hdr.msgId == FRAME_MSG_NOTIFY)
            OnNotify(*(const FrameNotifyMsg*)wparam);
        return false;
    }

private:
    unsigned Child(uint32_t code) const { return FrameGetChild(m_frameId, code); }

    void Text(char16_t (&code)[MATRIX_CODE_CHARS]) const { CtlEditGetText(Child(ACT_MATRIX_CODE), code, MATRIX_CODE_CHARS); }

    // Any text at all enables the button; neither the length nor the characters of the code are
    // checked here.
    void UpdateSubmit()
    {
        char16_t code[MATRIX_CODE_CHARS];
        Text(code);
        FrameEnable(Child(ACT_MATRIX_SUBMIT), code[0] != 0);
    }

    void OnNotify(const FrameNotifyMsg& n)
    {
        switch (n.childCode)
        {
            case ACT_MATRIX_CANCEL:
                if (n.notifyId == CTLBTN_NOTIFY_CLICK)
                    FrameNotifyParent(m_frameId, ACT_MATRIX_NOTIFY_CANCEL, 0, 0);
                break;
            case ACT_MATRIX_SUBMIT:
                if (n.notifyId == CTLBTN_NOTIFY_CLICK)
                {
                    char16_t code[MATRIX_CODE_CHARS];
                    Text(code);
                    // The parent gets the address of a local buffer, so it has to copy the code if
                    // it needs it after the notification returns.
                    FrameNotifyParent(m_frameId, ACT_MATRIX_NOTIFY_CODE, (uintptr_t)code, 0);
                    // The parent may destroy this dialog while handling the code. If the frame is
                    // still there, the field is emptied for another try and the submit button goes
                    // off with it.
                    if (FrameIsValid(m_frameId))
                    {
                        CtlEditSetText(Child(ACT_MATRIX_CODE), u"");
                        UpdateSubmit();
                    }
                }
                break;
            case ACT_MATRIX_CODE:
                if (n.notifyId == 7)
                    UpdateSubmit();
                break;
            case ACT_MATRIX_KEYPAD:
                // The digit is appended to the end of the text, whatever the caret position. Once
                // the field is over the limit, further digits are dropped without notice.
                if (n.notifyId == MATRIX_KEYPAD_NOTIFY_DIGIT)
                {
                    char16_t code[MATRIX_CODE_CHARS];
                    Text(code);
                    const unsigned length = StrLen(code);
                    if (length <= MATRIX_KEYPAD_LIMIT)
                    {
                        code[length] = (char16_t)n.wparam;
                        code[length + 1] = 0;
                        CtlEditSetText(Child(ACT_MATRIX_CODE), code);
                    }
                }
                else if (n.notifyId == MATRIX_KEYPAD_NOTIFY_CLEAR)
                    CtlEditSetText(Child(ACT_MATRIX_CODE), u"");
                // Called directly after the field is rewritten, so the button's state does not
                // depend on the edit control reporting a change made by code.
                UpdateSubmit();
                break;
            default:
                break;
        }
    }
};

} // namespace

// Turns a card cell number, counted row by row, into a grid index. The 11 steps over the heading
// row and the heading column: card cell 0 becomes 11, under A and beside 1, while row 2, column 3
// becomes 34, under D and beside 3. A number beyond the card is an assertion.
uint32_t ActMatrixGridCell(uint32_t cardCell)
{
    const uint32_t row = cardCell / ACT_MATRIX_COLUMNS, column = cardCell % ACT_MATRIX_COLUMNS;
    ASSERT_TEXT(row < ACT_MATRIX_ROWS, "row < MATRIX_ROW_COUNT");
    ASSERT_TEXT(column < ACT_MATRIX_COLUMNS, "column < MATRIX_COLUMN_COUNT");
    return column + row * 10 + 11;
}

// Asks the cell by message; the answer is written to the local variable before the send returns.
// Starting from plain gives a defined result if the frame does not answer.
uint32_t ActMatrixCellType(unsigned cellFrame)
{
    uint32_t type = ACT_MATRIX_CELL_PLAIN;
    FrameSendMsg(cellFrame, ACT_MATRIX_CELL_MSG_GET_TYPE, 0, (uintptr_t)&type);
    return type;
}

// This and the three procedures below route messages to their class. The classes above already
// name the inner three when creating children, so their declarations must come before this point.
uintptr_t ActMatrixCardProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return CActMatrixCard::FrameProc(hdr, wparam, lparam);
}

uintptr_t ActMatrixGridProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return CActMatrixGrid::FrameProc(hdr, wparam, lparam);
}

uintptr_t ActMatrixCellProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return CActMatrixCell::FrameProc(hdr, wparam, lparam);
}

uintptr_t ActMatrixKeypadProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return CActMatrixKeypad::FrameProc(hdr, wparam, lparam);
}
