// The key binding page of the options window: a command list, the keys bound to the chosen
// command, a field that captures a key and tells what it does now, and the assign, unbind,
// restore-defaults and undo buttons. Every change is stored at once (PrefSetKeyMap).
#include "Vy/Ui/Options/Options.h"

#include "Engine/Controls/CtlEdit.h"
#include "Engine/Controls/CtlList.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlTextBtn.h"
#include "Engine/Frame/FrameInput.h"
#include "Engine/Frame/FrameText.h"
#include "Engine/Text/Text.h"
#include "Vy/Const/ConstKey.h"
#include "Vy/Pref/Pref.h"
#include "Vy/Ui/Controls/UiCtl.h"
#include "Vy/Ui/Options/OptLocal.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Log.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace optkey
{

// Edits a table that maps each key code to the command it triggers, and mirrors it in the page's
// controls. ICreate loads the table and a snapshot of it; the assign, unbind, defaults and undo
// handlers then change the table, refresh the lists and buttons, and hand it to IStore. A key
// press takes its own path: DlgKeyCaptureProc notifies the page, and IUpdateButtons keeps the key
// until assign uses it. Command names come back as decoded-text messages and lead to a sorted
// rebuild of the command list. All this state is file-wide, so one page can exist at a time.
enum : uint32_t
{
    CHILD_HEADER = 0,
    CHILD_COMMANDS_LABEL = 1,
    CHILD_COMMANDS = 2,
    CHILD_DESCRIPTION = 3,
    CHILD_BOUND_LABEL = 4,
    CHILD_BOUND = 5,
    CHILD_CAPTURE_LABEL = 6,
    CHILD_CAPTURE_USE = 7,
    CHILD_CAPTURE = 8,
    CHILD_ASSIGN = 9,
    CHILD_UNBIND = 10,
    CHILD_DEFAULTS = 11,
    CHILD_UNDO = 12,
    // The value 18 serves twice without a clash: LIST_NOTIFY_SELECTION is compared with
    // notification ids, KEY_CLEAR with key codes.
    LIST_NOTIFY_SELECTION = 18,
    CAPTURE_NOTIFY_KEY = 13,
    // Being the largest uint32_t, it also fails the tests against CONST_KEY_NONE, so no valid key
    // can equal it.
    NO_KEY = 0xFFFFFFFF,
    KEY_CLEAR = 18,
};
constexpr float RIGHT_MIN_WIDTH = 162;
constexpr float BUTTON_WIDTH = 130;

int s_instance = 0;
// Indexed by key code; the entry is the command bound to that key. An unbound key holds its own
// code, so s_keys[70] == 70 means key 70 has no command.
uint32_t s_keys[PREF_KEYS];
// Taken once in ICreate and not changed by storing, so undo returns to the state at opening, not
// to the last change.
uint32_t s_keysAtOpen[PREF_KEYS];
// Written by ICreate and IUpdateButtons. Handlers that change something else pass it back in to
// refresh the buttons for the same key.
uint32_t s_currKey = NO_KEY;

// The commands' names as decoded, for the list's order by name; the order is made once every
// name has arrived and again when one changes.
constexpr unsigned COMMANDS = CONST_KEY_TERM - CONST_KEY_FIRST;
// Indexed by command minus CONST_KEY_FIRST.
std::u16string s_commandNames[COMMANDS];
// Kept apart from the strings because a name may arrive empty and must still count as arrived.
bool s_commandNamed[COMMANDS];

// Returns 0 when the list is missing or has no selection, and callers treat 0 as no command. It
// asks for the selected row, then for the value stored with that row, so the answer stays right
// after sorting moves the rows.
uint32_t ISelectedCommand(unsigned page)
{
    const unsigned list = FrameGetChild(page, CHILD_COMMANDS);
    uint32_t row = CTL_LIST_INDEX_NULL;
    if (list)
        FrameSendMsg(list, 94, (uintptr_t)&row, 0);
    if (row == CTL_LIST_INDEX_NULL)
        return 0;
    CtlListItem item = {};
    item.fieldMask = CtlListItem::FIELD_VALUE;
    item.index = row;
    FrameSendMsg(list, 90, (uintptr_t)&item, 0);
    return (uint32_t)item.value;
}

// The value is a command in the command list and a key code in the bound list; it is what later
// identifies a row. ISortCommands counts on rows standing in the order they were added.
void IAddRow(unsigned list, const uint16_t* text, uintptr_t value)
{
    CtlListItem item = {};
    item.fieldMask = CtlListItem::FIELD_TEXT | CtlListItem::FIELD_VALUE;
    item.index = CTL_LIST_INDEX_NULL;
    item.value = value;
    item.text.coded = text;
    FrameSendMsg(list, 84, (uintptr_t)&item, 0);
}

void ISetText(unsigned page, uint32_t code, const uint16_t* text)
{
    if (const unsigned child = FrameGetChild(page, code))
        CtlTextSetCodedText(child, text);
}

// With nothing selected the old description stays.
void IShowDescription(unsigned page)
{
    const uint32_t command = ISelectedCommand(page);
    if (command)
        ISetText(page, CHILD_DESCRIPTION, ConstKeyGetName(command));
}

// Needs a selected command, which ICreate and IOnNotify see to before calling. It scans the whole
// table, so a command held by keys 65 and 70 gives two rows. Unbind goes off with the old rows and
// comes back on the next row selection.
void IFillBoundKeys(unsigned page)
{
    const unsigned list = FrameGetChild(page, CHILD_BOUND);
    if (!list)
        return;
    FrameSendMsg(list, 85, 0, 0);
    OptEnable(page, CHILD_UNBIND, false);
    const uint32_t command = ISelectedCommand(page);
    ASSERT_TEXT(command, "actionSelected");
    for (uint32_t key = 0; key < PREF_KEYS; ++key)
        if (s_keys[key] == command)
            IAddRow(list, ConstKeyGetName(key), key);
}

// Passes the whole table, not the changed entry, so s_keys must be fully updated before the call.
void IStore()
{
    PrefSetKeyMap(PREF_KEYS, s_keys);
}

// Records the key and brings the buttons and the usage text in line with it. Pass compareTables as
// true after s_keys has changed; a new key or command alone cannot alter whether the table differs
// from the defaults or the snapshot.
void IUpdateButtons(unsigned page, uint32_t key, bool compareTables)
{
    s_currKey = key;
    if (compareTables)
    {
        OptEnable(page, CHILD_DEFAULTS, memcmp(s_keys, ConstKeyGetDefaultBindings(), sizeof(s_keys)) != 0);
        OptEnable(page, CHILD_UNDO, memcmp(s_keys, s_keysAtOpen, sizeof(s_keys)) != 0);
    }
    const uint32_t command = ISelectedCommand(page);
    // The range tests stand before the lookup so that NO_KEY never indexes s_keys. A key already
    // bound to the chosen command cannot be assigned again, which also keeps a second row for it
    // out of the bound list.
    OptEnable(page, CHILD_ASSIGN, key != NO_KEY && key < CONST_KEY_NONE && s_keys[key] != command);
    if (key == NO_KEY)
    {
        ISetText(page, CHILD_CAPTURE_USE, TextEncodeString(1));
        return;
    }
    // The bound is tested before the table is read. A key past the table, or one mapped to itself,
    // shows string 165; if s_keys[70] holds a command, key 70 shows that command's name.
    const uint16_t* use =
        key >= PREF_KEYS || s_keys[key] == key ? TextEncodeString(165) : ConstKeyGetName(s_keys[key]);
    ISetText(page, CHILD_CAPTURE_USE, TextEncodeStringArgs(164, TEXT_PARAM_CODED_FIRST, use, 0));
}

// Rebuilds the list from the decoded names while keeping the user's choice, since rows are
// identified by command and not by position.
void ISortCommands(unsigned page)
{
    const unsigned list = FrameGetChild(page, CHILD_COMMANDS);
    if (!list)
        return;
    // Each entry is an offset from CONST_KEY_FIRST: an order of 2, 0, 1 puts CONST_KEY_FIRST + 2
    // in row 0.
    uint32_t order[COMMANDS];
    OptSortByText(s_commandNames, order, COMMANDS);
    // Must be read before the list is emptied, or the selection would be lost.
    const uint32_t selected = ISelectedCommand(page);
    FrameSendMsg(list, 85, 0, 0);
    // Row 0 is the fallback when no command was selected.
    uint32_t selectedRow = 0;
    for (unsigned row = 0; row < COMMANDS; ++row)
    {
        const uint32_t command = CONST_KEY_FIRST + order[row];
        IAddRow(list, ConstKeyGetName(command), command);
        if (command == selected)
            selectedRow = row;
    }
    FrameSendMsg(list, 102, selectedRow, 0);
}

// The command is the key that ICreate gave with the decode request. A null text is kept as an
// empty name and still counts as arrived, so it cannot hold up the sorting.
void IOnCommandName(unsigned page, uint32_t command, const char16_t* text)
{
    if (command < CONST_KEY_FIRST || command >= CONST_KEY_TERM)
        return;
    const unsigned at = command - CONST_KEY_FIRST;
    s_commandNames[at] = text ? text : u"";
    s_commandNamed[at] = true;
    if (std::all_of(s_commandNamed, s_commandNamed + COMMANDS, [](bool named) { return named; }))
        ISortCommands(page);
}

// Empties the text alone; the caller must also reset s_currKey, as assign does through
// IUpdateButtons with NO_KEY.
void IClearCapture(unsigned page)
{
    if (const unsigned field = FrameGetChild(page, CHILD_CAPTURE))
        CtlEditSetText(field, u"");
}

// The order matters: the tables are loaded before any control reads them, and the command list is
// filled and given a selection before the description and bound keys are looked up from it.
void ICreate(unsigned page)
{
    s_currKey = NO_KEY;
    memcpy(s_keys, PrefGetKeyMap(), sizeof(s_keys));
    memcpy(s_keysAtOpen, s_keys, sizeof(s_keys));

    if (const unsigned header = OptText(page, CHILD_HEADER, 38703, 0x100, nullptr))
        FrameSetTextStyle(header, OPT_HEADER_TEXT_STYLE);
    for (const auto& [code, text] : {std::pair<uint32_t, uint32_t>{CHILD_COMMANDS_LABEL, 167},
                                     {CHILD_BOUND_LABEL, 169},
                                     {CHILD_CAPTURE_LABEL, 168}})
        if (const unsigned label = OptText(page, code, text, 0, nullptr))
            FrameSendMsg(label, CTLTEXT_MSG_SET_COLOR, OPT_LABEL_COLOR, 0);
    const unsigned commands = FrameCreate(page, 0x20000, CHILD_COMMANDS, UiCtlListFrameProc, 0, nullptr);
    OptText(page, CHILD_DESCRIPTION, 0, 0x40100, nullptr);
    FrameCreate(page, 0, CHILD_BOUND, UiCtlListFrameProc, 0, nullptr);
    if (const unsigned use = OptText(page, CHILD_CAPTURE_USE, 0, 0x40100, nullptr))
        FrameSendMsg(use, CTLTEXT_MSG_SET_COLOR, OPT_LABEL_COLOR, 0);
    FrameCreate(page, 0, CHILD_CAPTURE, DlgKeyCaptureProc, 0, nullptr);
    OptButton(page, CHILD_ASSIGN, 20, 0x444102, nullptr);
    OptButton(page, CHILD_UNBIND, 21, 0x440102, nullptr);
    OptButton(page, CHILD_DEFAULTS, 41930, 0x440100, nullptr);
    OptButton(page, CHILD_UNDO, 41982, 0x440100, nullptr);
    // The table has just been copied to the snapshot, so there is nothing to undo yet.
    OptEnable(page, CHILD_UNDO, false);

    if (commands)
    {
        for (uint32_t command = CONST_KEY_FIRST; command < CONST_KEY_TERM; ++command)
            IAddRow(commands, ConstKeyGetName(command), command);
        // Selects the first row so that IFillBoundKeys below finds a command and its assertion
        // holds.
        FrameSendMsg(commands, 102, 0, 0);
        // Shown in command order until the names arrive, then by name.
        std::fill(s_commandNamed, s_commandNamed + COMMANDS, false);
        // The arrival flags are cleared first, so no answer is wiped out. Each request carries the
        // command as its key to match the answer to a name.
        for (uint32_t command = CONST_KEY_FIRST; command < CONST_KEY_TERM; ++command)
            FrameDecodeCodedText(page, ConstKeyGetName(command), command);
    }
    IShowDescription(page);
    IFillBoundKeys(page);
    // Passes false because the undo state is already set and the defaults state is worked out just
    // below.
    IUpdateButtons(page, s_currKey, false);
    OptEnable(page, CHILD_DEFAULTS, memcmp(s_keys, ConstKeyGetDefaultBindings(), sizeof(s_keys)) != 0);
}

void IOnNotify(unsigned page, const FrameNotifyMsg& n)
{
    switch (n.childCode)
    {
        case CHILD_COMMANDS:
            // The selection test skips notifications sent while the list has no selected row, for
            // which IFillBoundKeys would assert.
            if (n.notifyId == LIST_NOTIFY_SELECTION && ISelectedCommand(page))
            {
                IShowDescription(page);
                IFillBoundKeys(page);
                IUpdateButtons(page, s_currKey, false);
            }
            break;
        case CHILD_BOUND:
            if (n.notifyId == LIST_NOTIFY_SELECTION)
                OptEnable(page, CHILD_UNBIND, (uint32_t)n.wparam != CTL_LIST_INDEX_NULL);
            break;
        case CHILD_CAPTURE:
            if (n.notifyId == CAPTURE_NOTIFY_KEY)
                IUpdateButtons(page, (uint32_t)n.wparam, false);
            break;
        case CHILD_ASSIGN:
        {
            if (n.notifyId != OPT_NOTIFY_SELECT)
                break;
            const uint32_t command = ISelectedCommand(page);
            ASSERT_TEXT(command, "actionSelected");
            // Keeps NO_KEY and other unassignable codes from being used as an index below.
            if (s_currKey >= CONST_KEY_NONE)
            {
                LogMsg(LOG_ERROR, "Options: assign without an assignable key (%u)", s_currKey);
                break;
            }
            // Replaces whatever the key did before: a key has one command, while a command may
            // have several keys.
            s_keys[s_currKey] = command;
            if (const unsigned bound = FrameGetChild(page, CHILD_BOUND))
                IAddRow(bound, ConstKeyGetName(s_currKey), s_currKey);
            IClearCapture(page);
            // Dropping the key together with the field's text turns assign off until another key
            // is captured.
            IUpdateButtons(page, NO_KEY, true);
            IStore();
            break;
        }
        case CHILD_UNBIND:
        {
            if (n.notifyId != OPT_NOTIFY_SELECT)
                break;
            const unsigned bound = FrameGetChild(page, CHILD_BOUND);
            uint32_t row = CTL_LIST_INDEX_NULL;
            if (bound)
                FrameSendMsg(bound, 94, (uintptr_t)&row, 0);
            if (row == CTL_LIST_INDEX_NULL)
                break;
            CtlListItem item = {};
            item.fieldMask = CtlListItem::FIELD_VALUE;
            item.index = row;
            FrameSendMsg(bound, 90, (uintptr_t)&item, 0);
            // The value becomes an index into s_keys, so it is checked against the table size
            // first.
            if (item.value >= PREF_KEYS)
                break;
            // Storing the key's own code is the mark for unbound: removing key 70 sets s_keys[70]
            // to 70.
            s_keys[item.value] = (uint32_t)item.value;
            FrameSendMsg(bound, 86, row, 0);
            OptEnable(page, CHILD_UNBIND, false);
            IUpdateButtons(page, s_currKey, true);
            IStore();
            break;
        }
        case CHILD_DEFAULTS:
        case CHILD_UNDO:
            if (n.notifyId != OPT_NOTIFY_SELECT)
                break;
            // Both sources must hold PREF_KEYS entries. Any binding may change here, so the bound
            // list is refilled as a whole.
            memcpy(s_keys, n.childCode == CHILD_DEFAULTS ? ConstKeyGetDefaultBindings() : s_keysAtOpen,
                   sizeof(s_keys));
            IFillBoundKeys(page);
            IUpdateButtons(page, s_currKey, true);
            IStore();
            break;
        default:
            break;
    }
}

// Places two columns under the header. Vertical positions grow upward: each column starts at top
// and works down toward 0, and its list takes the height that is left.
void ILayout(unsigned page, const FrameMsgLayout& layout)
{
    const float w = layout.clientWidth, h = layout.clientHeight;
    if (w <= 0 || h <= 0)
        return;
    const float line = FrameGetTextHeight(page);
    auto child = [page](uint32_t code) { return FrameGetChild(page, code); };
    // A missing child measures 0, so it takes no height where the measure is used directly.
    auto measure = [&](uint32_t code, float width) {
        const unsigned f = child(code);
        return f ? FrameMeasure(f, {width, h}).y : 0.0f;
    };
    float top = h;
    if (const unsigned header = child(CHILD_HEADER))
    {
        const float hh = measure(CHILD_HEADER, w);
        FrameSetRect(header, {0, top - hh}, {w, hh});
        top -= hh;
    }
    top -= line;
    float right = RIGHT_MIN_WIDTH;
    for (uint32_t code : {CHILD_BOUND_LABEL, CHILD_CAPTURE_USE, CHILD_CAPTURE_LABEL})
        if (const unsigned f = child(code))
            right = std::max(right, FrameMeasureUnbounded(f).x);
    // The right column fits its widest text but takes at most half the page. On a page 300 wide,
    // the minimum of 162 is cut to 150.
    right = std::min(right, w / 2);
    const float rx = w - right, leftWidth = rx - line;

    float y = top;
    // Here y is the upper edge of the free space. It drops by the height even when the child is
    // missing, so the rest keep their positions.
    auto place = [&](uint32_t code, float x, float width, float height) {
        if (const unsigned f = child(code))
            FrameSetRect(f, {x, y - height}, {width, height});
        y -= height;
    };
    place(CHILD_BOUND_LABEL, rx, right, measure(CHILD_BOUND_LABEL, right));
    const float buttonHeight = std::max(measure(CHILD_UNDO, BUTTON_WIDTH), line * 1.5f);
    // Two buttons share a row, so each gets at most half of it: a column of 162 gives 81 each, one
    // of 280 gives 130 each with 20 between.
    const float bw = std::min(BUTTON_WIDTH, right / 2);
    // Set without moving y, so that the defaults button placed next lands on the same row and
    // moves y for both.
    if (const unsigned undo = child(CHILD_UNDO))
        FrameSetRect(undo, {rx, y - buttonHeight}, {bw, buttonHeight});
    place(CHILD_DEFAULTS, rx + right - bw, bw, buttonHeight);
    y -= line / 2;
    if (const unsigned unbind = child(CHILD_UNBIND))
        FrameSetRect(unbind, {rx, y - buttonHeight}, {bw, buttonHeight});
    place(CHILD_ASSIGN, rx + right - bw, bw, buttonHeight);
    y -= line / 2;
    place(CHILD_CAPTURE_USE, rx, right, line * 2.5f);
    y -= line / 2;
    place(CHILD_CAPTURE_LABEL, rx, right, measure(CHILD_CAPTURE_LABEL, right));
    place(CHILD_CAPTURE, rx, right, std::max(measure(CHILD_CAPTURE, right), line * 1.5f));
    y -= line / 2;
    // On a short page nothing may be left; the list then keeps its old rectangle instead of
    // getting a negative height.
    if (y > 0)
        place(CHILD_BOUND, rx, right, y);

    y = top;
    place(CHILD_COMMANDS_LABEL, 0, leftWidth, measure(CHILD_COMMANDS_LABEL, leftWidth));
    place(CHILD_DESCRIPTION, 0, leftWidth, line * 4.5f);
    y -= line;
    if (y > 0)
        place(CHILD_COMMANDS, 0, leftWidth, y);
}

} // namespace optkey


// Sorts indices and leaves the texts alone; order must have room for count entries. Equal texts
// keep their original order, so "b", "a", "b" gives 1, 0, 2.
void OptSortByText(const std::u16string* texts, uint32_t* order, unsigned count)
{
    for (unsigned i = 0; i < count; ++i)
        order[i] = i;
    std::stable_sort(order, order + count, [texts](uint32_t a, uint32_t b) {
        return CtlStrCmpNatural(texts[a].c_str(), texts[b].c_str()) < 0;
    });
}

// Handled messages also go on to FrameDefProc, unlike in DlgKeyCaptureProc, which returns early
// for some.
uintptr_t DlgKeyProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    using namespace optkey;
    switch (hdr.msgId)
    {
        case FRAME_MSG_CREATE:
            // A second live page would share s_keys and the other file-wide state with the first.
            ASSERT_TEXT(!s_instance++, "!s_instance++");
            ICreate(hdr.frameId);
            break;
        case FRAME_MSG_DESTROY:
            ASSERT_TEXT(!--s_instance, "!--s_instance");
            break;
        case FRAME_MSG_NOTIFY:
            IOnNotify(hdr.frameId, *(const FrameNotifyMsg*)wparam);
            break;
        case FRAME_MSG_TEXT_DECODED:
        {
            const FrameMsgTextDecoded& decoded = *(const FrameMsgTextDecoded*)wparam;
            IOnCommandName(hdr.frameId, decoded.key, decoded.text);
            break;
        }
        case FRAME_MSG_LAYOUT:
            ILayout(hdr.frameId, *(const FrameMsgLayout*)wparam);
            break;
        default:
            break;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

// An edit control that shows the name of the pressed key in place of typed text. It changes no
// binding itself; it reports the key, or NO_KEY, to its parent.
uintptr_t DlgKeyCaptureProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    using namespace optkey;
    switch (hdr.msgId)
    {
        case FRAME_MSG_CLASS_CREATE:
            ((FrameClassCreateMsg*)wparam)->baseProc = UiCtlEditFrameProc;
            return 0;
        // Swallowed so that pressing a letter does not also type it beside the key's name.
        case FRAME_MSG_CHAR:
            return 0;
        case FRAME_MSG_KEY_DOWN:
        {
            const uint32_t key = ((const FrameKeyMsg*)wparam)->key;
            if (key >= CONST_KEY_NONE)
                break;
            char16_t shown[4] = {};
            CtlEditGetText(hdr.frameId, shown, 4);
            const bool showsKey = shown[0] != 0;
            // These three keys are captured while the field is empty. Once it shows a key they go
            // to the default handling, so they keep their usual effect.
            if ((key == 9 || key == 20 || key == 22) && showsKey)
                break;
            // On an empty field this key is captured like others; on a filled one it clears the
            // field and tells the page to forget the key.
            if (key == KEY_CLEAR && showsKey)
            {
                CtlEditSetText(hdr.frameId, u"");
                FrameNotifyParent(hdr.frameId, CAPTURE_NOTIFY_KEY, NO_KEY, 0);
                return 0;
            }
            // The name reaches the field through FRAME_MSG_TEXT_DECODED below, while the page
            // learns of the key at once.
            FrameDecodeCodedText(hdr.frameId, ConstKeyGetName(key), key);
            FrameNotifyParent(hdr.frameId, CAPTURE_NOTIFY_KEY, key, 0);
            return 0;
        }
        case FRAME_MSG_FOCUS:
            // Key 9 and keys 32 to 43 are registered while the field has focus, so that it can
            // capture them. Losing focus must release the same keys with the same last argument.
            if (wparam)
            {
                FrameRegisterKey(hdr.frameId, 9, 1);
                for (uint32_t key = 32; key <= 43; ++key)
                    FrameRegisterKey(hdr.frameId, key, 4);
            }
            else
            {
                FrameUnregisterKey(hdr.frameId, 9, 1);
                for (uint32_t key = 32; key <= 43; ++key)
                    FrameUnregisterKey(hdr.frameId, key, 4);
            }
            break;
        case FRAME_MSG_TEXT_DECODED:
        {
            const FrameMsgTextDecoded& msg = *(const FrameMsgTextDecoded*)wparam;
            if (msg.text)
                CtlEditSetText(hdr.frameId, msg.text);
            return 0;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, wparam, lparam);
}
