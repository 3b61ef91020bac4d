// The chat window: its children, states and tabs, the message and name lines, sending.
#include "Vy/Ui/Hud/Chat/GmChatLocal.h"

#include "Vy/Chat/ChatEdit.h"
#include "Vy/Chat/ChatLog.h"
#include "Vy/Pref/Pref.h"
#include "Vy/Ui/Controls/UiCtl.h"
#include "Vy/Ui/UiDraw.h"

#include "Engine/Controls/CtlButton.h"
#include "Engine/Controls/CtlEdit.h"
#include "Engine/Controls/CtlPage.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameInput.h"
#include "Engine/Text/Text.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Log.h"

namespace
{

// Runs the chat window: GmChatProc owns one IChat per frame, builds the children on create and
// turns keys, notifications and messages into changes of state and tab. Those changes meet in
// ISetStateAndTab, which shows the right children, informs them and stores the preferences. The
// two edit lines pass keys and colour requests up to the window through GmChatEditProc, and the
// window sends warnings back down. Enter leads through ISend, which tries the text as a command
// before handing the composed line to the world. Unfinished text is saved when a line is destroyed
// and restored at the next create.
constexpr uint32_t STYLES_STATE_BUTTON = 0x20000;
constexpr uint32_t STYLES_MESSAGE = 0x2020000;
constexpr uint32_t STYLES_NAME = 0x492E000;
constexpr uint32_t STYLES_WARNING = 0x120;
constexpr uint32_t KEY_SLASH_ACTION = 192;
constexpr uint32_t KEY_CALL_ACTION = 148;
constexpr uint32_t KEY_SHIFT = 4;
constexpr uint32_t KEY_FLAGS_SHIFT = 0x20;
constexpr uint32_t KEY_FLAGS_SLASH = 4;
constexpr uint32_t HOOK_FLAGS = 5;
constexpr uint32_t PANEL_CLASS_PARAM = 4;
constexpr float WARNING_WIDTH = 400;

enum : uint32_t
{
    NOTIFY_LINE_DESTROYED = 3,
    NOTIFY_CLICKED = 7,
    NOTIFY_CHECKED = 8,
    NOTIFY_UNCHECKED = 9,
    // Asks the window for the line's text colour; lparam points at the variable to fill.
    NOTIFY_COLOUR = 13,
    // Carries a key press from an edit line up to the window, with the key message in wparam.
    NOTIFY_KEY = 14,
};

enum : uint32_t
{
    KEY_ESCAPE = 9,
    KEY_ENTER = 20,
    KEY_TAB = 22,
    KEY_DOWN = 28,
    KEY_UP = 31,
    KEY_PAD_ENTER = 105,
};

// The row order is the order in which the pages are added, while tab is the page's code. The strip
// therefore runs 0, 2, 3, 4, 1, 5, and code must address pages by tab, not by position.
struct ITabRow
{
    unsigned tab;
    uint32_t flags; // 1 off while observing, 2 off without the guild tabs
    uint32_t caption, observerCaption;
};
const ITabRow TAB_ROWS[CHAT_TABS] = {
    {0, 1, 722, 100298}, {2, 2, 723, 100298},   {3, 0, 725, 724},
    {4, 1, 726, 100298}, {1, 2, 16194, 100298}, {5, 0, 727, 100298},
};

// A row's index doubles as its check box's child code, so table order, creation and notifications
// have to agree.
struct IFilterRow
{
    uint32_t commType;
    // Works in reverse of the box: the flag is set while the box is unchecked.
    unsigned prefFlag;
    uint32_t caption, observerCaption;
};
const IFilterRow FILTER_ROWS[CHAT_FILTER_BOXES] = {
    {3, 8, 718, 718},  {9, 7, 717, 717},     {11, 9, 720, 719},
    {12, 10, 721, 721}, {0, 4, 27504, 27504}, {6, 6, 716, 716},
};

struct IChat
{
    unsigned frameId = 0;
    // Becomes true once a line handed to the world has stored the current tab.
    bool tabPrefStored = false;
    // CHAT_STATES here and CHAT_TABS below mean nothing chosen yet, which ensures that the first
    // ISetStateAndTab is not taken for a repeat.
    unsigned state = CHAT_STATES;
    unsigned tab = CHAT_TABS;
    // The class slot in which GmChatQuietProc and GmChatPlainProc replace one another.
    unsigned stateClassIndex = 0;
    // The flags of the last check of the message; while they are not zero, Enter does not send.
    uint32_t textFlags = 0;
    bool guildTabsEnabled = true;
    bool hooked = false; // the all-keys hook waits for a tab key's character
};

// ---- Small helpers ------------------------------------------------------------------------------

unsigned IChild(const IChat& c, uint32_t code)
{
    return FrameGetChild(c.frameId, code);
}

std::u16string IText(unsigned edit)
{
    if (!edit)
        return {};
    uint32_t length = 0;
    FrameSendMsg(edit, 86, 0, (uintptr_t)&length);
    // One extra character takes the terminator, which the resize then drops. A missing edit was
    // answered with an empty string above, so callers may pass a child that does not exist.
    std::u16string text(length + 1, 0);
    CtlEditGetText(edit, text.data(), length + 1);
    text.resize(length);
    return text;
}

void ISetText(unsigned edit, const char16_t* text)
{
    if (edit)
        CtlEditSetText(edit, text);
}

void ICaretToEnd(unsigned edit)
{
    const uint32_t length = (uint32_t)IText(edit).size();
    // Both ends of the pair are the text length, so nothing is left selected; after "/" they are 1
    // and 1.
    CtlSendMsg91Pair(edit, length, length);
}

void IFocus(unsigned frame)
{
    if (frame)
        FrameSetFocus(frame);
}

bool IPageEnabled(const IChat& c, unsigned tab)
{
    const unsigned tabs = IChild(c, CHAT_CHILD_TABS);
    if (!tabs || tab >= CHAT_TABS)
        return false;
    // The page has to exist before its enabled state is asked for. Both results start at zero, so
    // an unanswered question counts as disabled.
    uint32_t page = 0;
    FrameSendMsg(tabs, 88, tab, (uintptr_t)&page);
    if (!page)
        return false;
    uint32_t on = 0;
    FrameSendMsg(tabs, 90, tab, (uintptr_t)&on);
    return on != 0;
}

const uint16_t* ICoded(uint32_t textId)
{
    return TextEncodeString(textId);
}

bool IOutpostHint()
{
    return GmChatGetWorld().mapKind() == 0 && PrefGetFlag(CHAT_PREF_FLAG_OUTPOST_HINT);
}

// ---- Checking and limits ----------------------------------------------------------------------

void ICheckInput(IChat& c, unsigned tab)
{
    if (tab >= CHAT_TABS)
        return;
    const unsigned message = IChild(c, CHAT_CHILD_MESSAGE);
    if (!message)
        return;
    const std::u16string text = IText(message);
    const uint32_t channel = GmChatTabChannel(tab);
    bool anyCharset = true;
    // The character set restriction applies to channels 3, 11 and 12, and not to observers;
    // elsewhere the check runs with any set allowed.
    if ((channel == 3 || channel == 11 || channel == 12) && !GmChatGetWorld().isObserver())
        anyCharset = GmChatGetWorld().anyCharset();
    const GmChatCheck check = GmChatCheckText(text.c_str(), GmChatGetWorld().territory(), anyCharset);
    // Passing no marks replaces those left by an earlier check once the text matches its copy
    // again.
    if (check.marks.empty())
        CtlSendMsg87Pair(message, nullptr, 0);
    else
        CtlSendMsg87Pair(message, check.marks.data(), check.marks.size());
    // The warning goes out when the flags change, not at every keystroke, so the bubble is not set
    // up again while typing goes on.
    if (check.flags != c.textFlags)
    {
        c.textFlags = check.flags;
        FrameSendMsg(message, CHAT_EDIT_MSG_WARNING, GmChatWarningText(check.flags), 0);
    }
}

// Takes the tab as a parameter because ISetStateAndTab calls it before c.tab has been updated. The
// name's length matters for a whisper, so this must run again whenever the name changes.
void IUpdateInputLimit(IChat& c, unsigned tab)
{
    const unsigned message = IChild(c, CHAT_CHILD_MESSAGE);
    if (!message)
        return;
    const unsigned nameChars = (unsigned)IText(IChild(c, CHAT_CHILD_NAME)).size();
    // The edit's maximum counts its terminator.
    FrameSendMsg(message, 88, GmChatInputLimit(tab, nameChars) + 1, 0);
    ICheckInput(c, tab);
}

// ---- States and tabs ----------------------------------------------------------------------------

void ISetStateAndTab(IChat& c, unsigned state, unsigned tab)
{
    // Repeats end here, which also keeps callers such as IRebuildTabs from needing a check of
    // their own.
    if (state == c.state && tab == c.tab)
        return;
    if (state >= CHAT_STATES)
        ASSERT_FAIL("No valid case for switch variable 'state'");
    if (tab >= CHAT_TABS)
        ASSERT_FAIL("No valid case for switch variable 'tab'");
    const bool whisper = tab == CHAT_TAB_WHISPER;
    const bool expanded = state == CHAT_STATE_EXPANDED;
    const bool lines = state != CHAT_STATE_LOG_ONLY;
    // In the log-only state no form is applied, since the input lines are hidden then.
    const char16_t* form = nullptr;
    const uint16_t* hint = nullptr;
    if (lines)
    {
        form = whisper ? u"GmChat-NameAndMessage" : u"GmChat-MessageOnly";
        if (whisper)
            hint = ICoded(CHAT_TEXT_HINT_WHISPER);
        else if (IOutpostHint())
            hint = ICoded(CHAT_TEXT_HINT_OUTPOST);
    }
    // In the typing state on a whisper tab, the message, name, tabs and log show and the filters
    // hide; on another tab the name hides too. The log shows in all states.
    const struct
    {
        uint32_t code;
        bool show;
    } shows[] = {{CHAT_CHILD_FILTERS, expanded},
                 {CHAT_CHILD_MESSAGE, lines},
                 {CHAT_CHILD_NAME, lines && whisper},
                 {CHAT_CHILD_TABS, lines},
                 {CHAT_CHILD_LOG, true}};
    for (const auto& s : shows)
        if (const unsigned child = IChild(c, s.code))
            FrameShow(child, s.show);
    if (const unsigned log = IChild(c, CHAT_CHILD_LOG))
        FrameSendMsg(log, CHAT_LOG_MSG_EXPANDED, expanded ? 1 : 0, 0);
    if (form)
        FrameApplyForm(c.frameId, form);
    // While expanded the window paints and takes the mouse by default; in the other states
    // GmChatQuietProc paints nothing and reports no hit on the window itself.
    FrameSetClass(c.frameId, c.stateClassIndex, expanded ? GmChatPlainProc : GmChatQuietProc, 0);
    FrameClearContent(c.frameId);
    FrameRequestLayout(c.frameId);
    if (const unsigned button = IChild(c, CHAT_CHILD_STATE_BUTTON))
        FrameSendMsg(button, CHAT_BTN_MSG_STATE, state, 0);
    if (const unsigned tabs = IChild(c, CHAT_CHILD_TABS))
        FrameSendMsg(tabs, CHAT_TABS_MSG_STATE, state, 0);
    if (const unsigned message = IChild(c, CHAT_CHILD_MESSAGE))
    {
        FrameSendMsg(message, 90, (uintptr_t)hint, 0);
        // The text colour depends on the tab, so the line must be drawn anew.
        FrameSendMsg(message, CHAT_EDIT_MSG_REDRAW, 0, 0);
    }
    // Uses the new tab, as c.tab still holds the old one at this point.
    IUpdateInputLimit(c, tab);
    if (tab != c.tab)
        if (const unsigned tabs = IChild(c, CHAT_CHILD_TABS))
            FrameSendMsg(tabs, 91, tab, 0);
    if (state != CHAT_STATES && state != c.state)
        PrefSetValue(CHAT_PREF_VALUE_STATE, state);
    // The first choice after create is not stored here, because c.tab is still CHAT_TABS. A
    // fallback tab thus leaves the preference alone until a line is sent or the tab changes.
    if (c.tab != CHAT_TABS && tab != c.tab)
        PrefSetValue(CHAT_PREF_VALUE_TAB, tab);
    // Written last, since the comparisons above need the previous values.
    c.state = state;
    c.tab = tab;
}

// Needs a real tab in c.tab, which holds once ICreate has made its first choice.
void ISetState(IChat& c, unsigned state)
{
    ISetStateAndTab(c, state, c.tab);
}

unsigned IChooseTab(const IChat& c, unsigned tab)
{
    if (IPageEnabled(c, tab))
        return tab;
    // Falls back to the lowest enabled tab. For an observer without the guild tabs, tab 0 is off
    // by row flag 1 and tabs 1 and 2 by flag 2, so tab 3 is taken.
    for (unsigned t = 0; t < CHAT_TABS; ++t)
        if (IPageEnabled(c, t))
            return t;
    ASSERT_FAIL("chosenTab != CHAT_TABS");
    return 0;
}

void IRebuildTabs(IChat& c)
{
    // The strip is destroyed and built again, so its selection and visibility are read first and
    // put back afterwards.
    uint32_t selected = CHAT_TABS;
    bool shown = true;
    if (const unsigned old = IChild(c, CHAT_CHILD_TABS))
    {
        FrameSendMsg(old, 87, 0, (uintptr_t)&selected);
        shown = FrameIsShown(old);
        FrameDestroy(old);
    }
    const unsigned tabs = FrameCreate(c.frameId, 0, CHAT_CHILD_TABS, GmChatPageProc, 0, u"Tabs");
    if (!tabs)
        return;
    FrameSetDepth(tabs, -1);
    FrameApplyForm(c.frameId, u"GmChat");
    const bool observing = GmChatGetWorld().isObserver();
    for (const ITabRow& row : TAB_ROWS)
    {
        const uint32_t captionId =
            observing && row.observerCaption != CHAT_TEXT_NONE ? row.observerCaption : row.caption;
        const CtlBtnCreateParam caption = {ICoded(captionId)};
        CtlPageAddPage(tabs, {(uintptr_t)&caption, 0, row.tab, nullptr, 0});
        // The page is still added when it is off, so its code stays known to the strip.
        if (((row.flags & 1) && observing) || ((row.flags & 2) && !c.guildTabsEnabled))
            FrameSendMsg(tabs, 85, row.tab, 0);
    }
    if (selected < CHAT_TABS && IPageEnabled(c, selected))
        FrameSendMsg(tabs, 91, selected, 0);
    FrameShow(tabs, shown);
    // During ICreate no state is set yet and this is skipped. Later it moves the chat off a tab
    // that the rebuild has disabled.
    if (c.state != CHAT_STATES)
        ISetStateAndTab(c, c.state, IChooseTab(c, c.tab));
}

// ---- Whispers, tab switches, inserted text ------------------------------------------------------

bool IStartWhisper(IChat& c, const char16_t* name)
{
    if (!IPageEnabled(c, CHAT_TAB_WHISPER))
        return false;
    // A log-only chat opens for typing and will fold again after the line; an open one keeps its
    // state.
    ISetStateAndTab(c, c.state == CHAT_STATE_LOG_ONLY ? CHAT_STATE_TYPING : c.state,
                    CHAT_TAB_WHISPER);
    const unsigned message = IChild(c, CHAT_CHILD_MESSAGE);
    const unsigned nameLine = IChild(c, CHAT_CHILD_NAME);
    ISetText(message, u"");
    if (name && name[0])
    {
        char16_t plain[CHAT_NAME_CHARS + 1];
        // The buffer holds the longest name plus its terminator, and the size passed counts both.
        ChatStripNameSuffix(plain, name, CHAT_NAME_CHARS + 1);
        ISetText(nameLine, plain);
        IFocus(message);
    }
    else if (!IText(nameLine).empty())
        IFocus(message);
    else if (const char16_t* last = ChatEditGetLastWhisperName(); last && last[0])
    {
        ISetText(nameLine, last);
        IFocus(message);
    }
    else
        IFocus(nameLine);
    // The name may have changed after ISetStateAndTab computed the limit, so it is worked out
    // again.
    IUpdateInputLimit(c, c.tab);
    return true;
}

void ISwitchTab(IChat& c, unsigned tab)
{
    if (!IPageEnabled(c, tab))
        return;
    // Whispers take their own path because the focus may belong in the name line; the null name
    // keeps whatever stands there.
    if (tab == CHAT_TAB_WHISPER)
    {
        IStartWhisper(c, nullptr);
        return;
    }
    ISetStateAndTab(c, c.state == CHAT_STATE_LOG_ONLY ? CHAT_STATE_TYPING : c.state, tab);
    const unsigned message = IChild(c, CHAT_CHILD_MESSAGE);
    ISetText(message, u"");
    IFocus(message);
}

void IInsertText(IChat& c, const char16_t* text)
{
    if (!text)
        return;
    // Opens to the expanded state, not the typing one, so the chat stays open after the line is
    // sent.
    if (c.state == CHAT_STATE_LOG_ONLY)
        ISetState(c, CHAT_STATE_EXPANDED);
    const unsigned message = IChild(c, CHAT_CHILD_MESSAGE);
    std::u16string line = IText(message);
    const std::u16string add = text;
    // Text that does not fit is refused whole with a local notice, not cut, and the line stays as
    // it was.
    if (line.size() + add.size() > CHAT_INSERT_CHARS)
    {
        GmChatGetWorld().postCoded(CHAT_COMM_LOCAL, ICoded(CHAT_TEXT_INSERT_TOO_LONG));
        return;
    }
    line += add;
    ISetText(message, line.c_str());
    IUpdateInputLimit(c, c.tab);
}

// ---- Sending ------------------------------------------------------------------------------------

void ISend(IChat& c)
{
    const std::u16string text = IText(IChild(c, CHAT_CHILD_MESSAGE));
    const std::u16string name = IText(IChild(c, CHAT_CHILD_NAME));
    if (text.empty())
        return;
    const std::u16string line = GmChatComposeLine(c.tab, text.c_str(), name.c_str());
    // On tabs other than whisper, a line of blanks stops here, before it can enter the history.
    if (!GmChatLineHasText(line))
        return;
    // The history keeps what was typed, without the added designator or name, so recalling an
    // entry does not prefix it twice.
    ChatEditHistoryAdd(text.c_str());
    const bool whisperWithName = c.tab == CHAT_TAB_WHISPER && !name.empty();
    // Commands see the raw text. Only a line that the command runner does not take goes to the
    // world in its composed form.
    if (!GmChatRunCommand(text.c_str(), whisperWithName, name.c_str()))
    {
        const GmChatWorld& world = GmChatGetWorld();
        // A target goes along with slash lines under manual targeting; in other cases it is 0.
        const uint32_t target =
            text[0] == u'/' && world.manualTarget() ? world.target() : 0;
        // Stores the tab with the first line sent, which covers a tab that was chosen at create
        // and never written.
        if (!c.tabPrefStored)
        {
            PrefSetValue(CHAT_PREF_VALUE_TAB, c.tab);
            c.tabPrefStored = true;
        }
        world.send(line.c_str(), target);
    }
    // The outpost hint has served its purpose once a line was entered, so its flag is cleared and
    // the text in the empty line replaced.
    if (IOutpostHint())
    {
        PrefSetFlag(CHAT_PREF_FLAG_OUTPOST_HINT, 0);
        if (const unsigned message = IChild(c, CHAT_CHILD_MESSAGE))
            FrameSendMsg(message, 90, (uintptr_t)ICoded(CHAT_TEXT_EMPTY), 0);
    }
}

// Shared by Enter and Escape: the text is dropped and the focus released. A chat opened just for
// typing folds back, while an expanded one stays.
void IEndLine(IChat& c, unsigned edit)
{
    ISetText(edit, u"");
    ChatEditHistoryResetCursor();
    FrameSetFocus(0);
    if (c.state == CHAT_STATE_TYPING)
        ISetState(c, CHAT_STATE_LOG_ONLY);
}

// A Shift and tab key on an empty line switches the tab; the typed character is swallowed.
bool ITabKey(IChat& c, const FrameKeyMsg& key)
{
    const unsigned tab = GmChatKeyTab(key.key);
    if (tab >= CHAT_TABS || !(key.modifiers & KEY_SHIFT))
        return false;
    ISwitchTab(c, tab);
    // The key press is followed by its character, and the focus has moved by now. The hook brings
    // that character to GmChatProc, which swallows it and removes the hook.
    FrameRegisterKeyHook(c.frameId, HOOK_FLAGS);
    c.hooked = true;
    return true;
}

void IOnMessageKey(IChat& c, unsigned edit, const FrameKeyMsg& key)
{
    switch (key.key)
    {
        case KEY_UP:
        case KEY_DOWN:
            // At the end of the history there may be no entry, and the line then keeps its text.
            if (const char16_t* entry =
                    key.key == KEY_UP ? ChatEditHistoryPrev() : ChatEditHistoryNext())
            {
                ISetText(edit, entry);
                ICheckInput(c, c.tab);
            }
            break;
        case KEY_ENTER:
        case KEY_PAD_ENTER:
            // Text with check flags stays in the line to be corrected.
            if (c.textFlags)
                break;
            ISend(c);
            // Runs even if nothing was sent, so Enter on an empty line closes the typing state.
            IEndLine(c, edit);
            break;
        case KEY_ESCAPE: IEndLine(c, edit); break;
        case KEY_TAB: IFocus(IChild(c, CHAT_CHILD_NAME)); break;
        default:
            // With text in the line, a shifted hot key is an ordinary character.
            if (IText(edit).empty())
                ITabKey(c, key);
            break;
    }
}

void IOnNameKey(IChat& c, unsigned edit, const FrameKeyMsg& key)
{
    switch (key.key)
    {
        case KEY_ENTER:
        case KEY_PAD_ENTER:
            // Enter moves on to the message once there is a name; on an empty line it acts like
            // Escape. Unlike IEndLine, this leaves the message text alone.
            if (!IText(edit).empty())
            {
                IFocus(IChild(c, CHAT_CHILD_MESSAGE));
                break;
            }
            [[fallthrough]];
        case KEY_ESCAPE:
            FrameSetFocus(0);
            if (c.state == CHAT_STATE_TYPING)
                ISetState(c, CHAT_STATE_LOG_ONLY);
            break;
        case KEY_TAB: IFocus(IChild(c, CHAT_CHILD_MESSAGE)); break;
        default:
            if (IText(edit).empty())
                ITabKey(c, key);
            break;
    }
}

// Stores the text together with its focus, so that IRestore can put both back when the window is
// created again.
void ISaveFragment(unsigned edit, bool message)
{
    const std::u16string text = IText(edit);
    const bool focus = FrameHasFocus(edit);
    if (message)
        ChatEditSaveMessage(text.c_str(), focus);
    else
        ChatEditSaveWhisperName(text.c_str(), focus);
}

uintptr_t IOnNotify(IChat& c, const FrameNotifyMsg& n)
{
    switch (n.childCode)
    {
        case CHAT_CHILD_STATE_BUTTON:
            // The button toggles: from log-only it expands, and from either open state it
            // collapses.
            if (n.notifyId == NOTIFY_CLICKED)
                ISetState(c, c.state == CHAT_STATE_LOG_ONLY ? CHAT_STATE_EXPANDED
                                                            : CHAT_STATE_LOG_ONLY);
            break;
        case CHAT_CHILD_MESSAGE:
            switch (n.notifyId)
            {
                case NOTIFY_LINE_DESTROYED: ISaveFragment(n.childId, true); break;
                case CTL_EDIT_NOTIFY_CHANGED: ICheckInput(c, c.tab); break;
                case NOTIFY_COLOUR:
                    // Flagged text and slash lines are white; other text takes the colour of the
                    // current tab.
                    if (uint32_t* colour = (uint32_t*)n.lparam)
                    {
                        const std::u16string text = IText(n.childId);
                        const GmChatTab* tab = GmChatGetTab(c.tab);
                        *colour = c.textFlags || (!text.empty() && text[0] == u'/') || !tab
                                      ? 0xFFFFFFFF
                                      : tab->colour;
                    }
                    break;
                case NOTIFY_KEY:
                    if (n.wparam)
                        IOnMessageKey(c, n.childId, *(const FrameKeyMsg*)n.wparam);
                    break;
                default: break;
            }
            break;
        case CHAT_CHILD_NAME:
            switch (n.notifyId)
            {
                case NOTIFY_LINE_DESTROYED: ISaveFragment(n.childId, false); break;
                // A longer name leaves less room for the whisper text.
                case CTL_EDIT_NOTIFY_CHANGED: IUpdateInputLimit(c, c.tab); break;
                case NOTIFY_KEY:
                    if (n.wparam)
                        IOnNameKey(c, n.childId, *(const FrameKeyMsg*)n.wparam);
                    break;
                default: break;
            }
            break;
        case CHAT_CHILD_LOG:
            // The log sends the clicked name in wparam, which starts a whisper to it.
            if (n.notifyId == NOTIFY_CLICKED && n.wparam)
                IStartWhisper(c, (const char16_t*)n.wparam);
            break;
        case CHAT_CHILD_TABS:
            if (n.notifyId == NOTIFY_CLICKED)
            {
                ASSERT_TEXT(n.wparam < CHAT_TABS, "pageCode < CHAT_TABS");
                ISetStateAndTab(c, c.state, (unsigned)n.wparam);
                const unsigned nameLine = IChild(c, CHAT_CHILD_NAME);
                // Tests c.tab after the switch; a whisper without a name has to start in the name
                // line.
                if (c.tab == CHAT_TAB_WHISPER && IText(nameLine).empty())
                    IFocus(nameLine);
                else
                    IFocus(IChild(c, CHAT_CHILD_MESSAGE));
            }
            break;
        default: break;
    }
    return 0;
}

// The name set holds coded strings (string 8 with the name as its literal); the line completes
// plain names.
void ISetKnownNames(const IChat& c, const TArray<uint16_t>* set)
{
    const unsigned nameLine = IChild(c, CHAT_CHILD_NAME);
    if (!nameLine)
        return;
    TArray<char16_t> names;
    if (set)
        GmChatPlainNames(*set, &names);
    // Names end with a zero each, and one more zero closes the list: "A", 0, "B", 0, 0. An absent
    // set gives just the closing zero.
    names.Add(0);
    FrameSendMsg(nameLine, 96, (uintptr_t)&names, 0);
}

void IRestore(unsigned edit, bool message)
{
    TArray<char16_t> text;
    bool focus = false;
    if (message)
        ChatEditRestoreMessage(&text, &focus);
    else
        ChatEditRestoreWhisperName(&text, &focus);
    const char16_t* s = text.Count() ? text.Ptr() : u"";
    if (s[0])
        ISetText(edit, s);
    // A name line without a saved fragment offers the last whispered name, but does not take the
    // focus for it.
    if (!message && !s[0])
    {
        if (const char16_t* last = ChatEditGetLastWhisperName(); last && last[0])
            ISetText(edit, last);
        return;
    }
    if (focus)
    {
        IFocus(edit);
        ICaretToEnd(edit);
    }
}

void ICreate(IChat& c)
{
    FrameCreate(c.frameId, STYLES_STATE_BUTTON, CHAT_CHILD_STATE_BUTTON, GmChatBtnProc, 0,
                u"BtnStateSwitch");
    const unsigned message = FrameCreate(c.frameId, STYLES_MESSAGE, CHAT_CHILD_MESSAGE,
                                         UiCtlEditFrameProc, 0, u"EditMessage");
    const unsigned nameLine = FrameCreate(c.frameId, STYLES_NAME, CHAT_CHILD_NAME,
                                          UiCtlAutoEditFrameProc, 0, u"EditName");
    FrameCreate(c.frameId, 0, CHAT_CHILD_FILTERS, GmChatFiltersProc, 0, u"Filters");
    const unsigned log = FrameCreate(c.frameId, 0, CHAT_CHILD_LOG, GmChatLogProc, 0, u"Log");
    // The shared class goes on top of the two edit controls, and it is what makes them report keys
    // and ask for colours.
    for (unsigned edit : {message, nameLine})
        if (edit)
            FrameAddClass(edit, GmChatEditProc, 0);
    if (nameLine)
    {
        FrameSendMsg(nameLine, 88, CHAT_NAME_CHARS + 1, 0);
        FrameSendMsg(nameLine, 90, (uintptr_t)ICoded(CHAT_TEXT_HINT_NAME), 0);
    }
    if (log)
    {
        FrameSetDepth(log, -1);
        // Hidden until ISetStateAndTab shows it with the rest of the layout.
        FrameShow(log, false);
    }
    FrameApplyForm(c.frameId, u"GmChat");
    // Both lines are restored before the tab is chosen, because the whisper tab is kept only if
    // the name line has text.
    IRestore(message, true);
    IRestore(nameLine, false);
    // The pages must exist before IChooseTab can ask which are enabled.
    IRebuildTabs(c);
    FrameAddClass(c.frameId, UiCtlPanelFrameProc, PANEL_CLASS_PARAM);
    // The slot has to be known before the first ISetStateAndTab, which replaces the class in it.
    c.stateClassIndex = FrameAddClass(c.frameId, GmChatQuietProc, 0);

    unsigned state = PrefGetValue(CHAT_PREF_VALUE_STATE);
    // A stored value outside the range becomes log-only instead of reaching the assertion in
    // ISetStateAndTab.
    if (state >= CHAT_STATES)
        state = CHAT_STATE_LOG_ONLY;
    unsigned tab = PrefGetValue(CHAT_PREF_VALUE_TAB);
    if (tab == CHAT_TAB_WHISPER && IText(nameLine).empty())
        tab = 0;
    tab = IChooseTab(c, tab);
    // Opens the input line, since the hint is displayed in it.
    if (state == CHAT_STATE_LOG_ONLY && IOutpostHint())
        state = CHAT_STATE_TYPING;
    ISetStateAndTab(c, state, tab);

    TArray<uint16_t> set;
    ChatEditGetNameSet(&set);
    ISetKnownNames(c, &set);
    // Counting down with t-- in the condition visits 5 to 0 for six tabs without the unsigned
    // index wrapping inside the body.
    for (unsigned t = CHAT_TABS; t-- > 0;)
        FrameRegisterKey(c.frameId, GmChatGetTab(t)->hotKey, KEY_FLAGS_SHIFT);
    FrameRegisterKey(c.frameId, KEY_SLASH_ACTION, KEY_FLAGS_SLASH);
    for (uint32_t msg : {CHAT_UI_NAME_SET, CHAT_UI_GUILD_TABS_ON, CHAT_UI_GUILD_TABS_OFF,
                         CHAT_UI_PREF_FLAG, CHAT_UI_INSERT})
        FrameRegisterMsg(c.frameId, msg);
}

} // namespace

void GmChatPlainNames(const TArray<uint16_t>& set, TArray<char16_t>* names)
{
    // Each coded string: the string id, then the literal parameter's word 0x107 and its
    // characters up to TERM_INTERMEDIATE ('\' escapes the next one); TERM_FINAL ends it.
    const unsigned count = set.Count();
    unsigned at = 0;
    while (at < count)
    {
        // Skips the string id and other words up to the literal, but never past the end of this
        // coded string.
        while (at < count && set[at] != (uint16_t)(WORD_VALUE_BASE + (unsigned)TEXT_PARAM_LITERAL_FIRST) &&
               set[at] != TERM_FINAL)
            ++at;
        if (at < count && set[at] != TERM_FINAL)
        {
            ++at;
            unsigned chars = 0;
            while (at < count && set[at] != TERM_INTERMEDIATE && set[at] != TERM_FINAL)
            {
                // Drops the escape and takes the next word as it is, so an escaped backslash
                // yields one backslash.
                if (set[at] == u'\\' && at + 1 < count)
                    ++at;
                names->Add((char16_t)set[at++]);
                ++chars;
            }
            // An empty name adds nothing, since a lone zero would end the list too early for its
            // reader.
            if (chars)
                names->Add(0);
        }
        // Passes over what follows the literal, so the next round starts at a new string.
        while (at < count && set[at] != TERM_FINAL)
            ++at;
        ++at; // past TERM_FINAL
    }
}

uintptr_t GmChatQuietProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    switch (hdr.msgId)
    {
        case FRAME_MSG_PAINT: return 0;
        case FRAME_MSG_HIT_TEST_CLIENT:
        case FRAME_MSG_HIT_TEST:
            // Clearing the result makes the window itself no target for the mouse.
            if (wparam)
                ((FrameMsgHitTest*)wparam)->result = 0;
            return 0;
        default: break;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

uintptr_t GmChatPlainProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return FrameDefProc(hdr, wparam, lparam);
}

uintptr_t GmChatProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    IChat* c = hdr.param ? (IChat*)*hdr.param : nullptr;
    switch (hdr.msgId)
    {
        case FRAME_MSG_CHAR:
            // The character of a tab's hot key: swallowed once.
            if (c && c->hooked)
            {
                // Cleared together with the hook, so later characters pass normally.
                c->hooked = false;
                FrameUnregisterKeyHook(hdr.frameId);
                return 0;
            }
            break;
        case FRAME_MSG_CREATE:
            ASSERT_TEXT(!c, "!obj");
            c = new IChat;
            c->frameId = hdr.frameId;
            *hdr.param = (uintptr_t)c;
            ICreate(*c);
            return 0;
        case FRAME_MSG_DESTROY:
            // From here on c must not be used. The switch below has no case for destroy, so the
            // message goes straight to the default.
            delete c;
            *hdr.param = 0;
            break;
        default: break;
    }
    // Messages that arrive before create or after destroy have no object to work on.
    if (!c)
        return FrameDefProc(hdr, wparam, lparam);
    switch (hdr.msgId)
    {
        case FRAME_MSG_KEY_DOWN:
        {
            const FrameKeyMsg* key = (const FrameKeyMsg*)wparam;
            if (!key)
                break;
            // Reached when the window receives a registered hot key; the lines handle their own
            // through ITabKey. Returning 1 reports the key as handled.
            if (GmChatKeyTab(key->key) < CHAT_TABS)
            {
                ISwitchTab(*c, GmChatKeyTab(key->key));
                return 1;
            }
            if (key->key == KEY_SLASH_ACTION)
            {
                // Opens the line, replaces its text with "/" and puts the caret behind it, so that
                // typing continues the command.
                ISetState(*c, c->state == CHAT_STATE_LOG_ONLY ? CHAT_STATE_TYPING : c->state);
                const unsigned message = IChild(*c, CHAT_CHILD_MESSAGE);
                ISetText(message, u"/");
                IFocus(message);
                ICaretToEnd(message);
                return 1;
            }
            break;
        }
        case FRAME_MSG_NOTIFY:
            return wparam ? IOnNotify(*c, *(const FrameNotifyMsg*)wparam) : 0;
        case FRAME_MSG_MEASURE:
        {
            FrameMsgMeasure* m = (FrameMsgMeasure*)wparam;
            // Claims all the space on offer; the children are placed inside it.
            m->result = {m->availableWidth, m->availableHeight};
            return 0;
        }
        case CHAT_MSG_COLLAPSE: ISetState(*c, CHAT_STATE_LOG_ONLY); return 0;
        case CHAT_MSG_FOCUS:
        {
            const unsigned nameLine = IChild(*c, CHAT_CHILD_NAME);
            const unsigned message = IChild(*c, CHAT_CHILD_MESSAGE);
            // Hidden lines are passed over, so in the log-only state the focus stays where it is.
            if (nameLine && FrameIsVisible(nameLine) && IText(nameLine).empty())
                IFocus(nameLine);
            else if (message && FrameIsVisible(message))
                IFocus(message);
            return 0;
        }
        case CHAT_MSG_IS_COLLAPSED: return c->state == CHAT_STATE_LOG_ONLY ? 1 : 0;
        case CHAT_MSG_EXPAND:
            // An already open chat keeps its state, so a typing one is not expanded by this.
            if (c->state == CHAT_STATE_LOG_ONLY)
                ISetState(*c, CHAT_STATE_EXPANDED);
            return 0;
        case CHAT_MSG_TYPE:
            if (c->state == CHAT_STATE_LOG_ONLY)
                ISetState(*c, CHAT_STATE_TYPING);
            return 0;
        case CHAT_MSG_WHISPER: IStartWhisper(*c, (const char16_t*)wparam); return 0;
        case CHAT_UI_NAME_SET: ISetKnownNames(*c, (const TArray<uint16_t>*)wparam); return 0;
        case CHAT_UI_GUILD_TABS_ON:
        case CHAT_UI_GUILD_TABS_OFF:
            c->guildTabsEnabled = hdr.msgId == CHAT_UI_GUILD_TABS_ON;
            // The flag must be set first, because the rebuild reads it to switch pages off.
            IRebuildTabs(*c);
            return 0;
        case CHAT_UI_PREF_FLAG:
            // These are the preference flags in FILTER_ROWS apart from 6.
            if (wparam == 4 || (wparam >= 7 && wparam <= 10))
                IRebuildTabs(*c);
            return 0;
        case CHAT_UI_INSERT: IInsertText(*c, (const char16_t*)wparam); return 0;
        default: break;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

bool GmChatIsCallKeyDown()
{
    return !GmChatGetWorld().isObserver() && FrameIsRemappedKeyDown(KEY_CALL_ACTION);
}

// ---- The lines' class and the filter strip ----------------------------------------------------

uintptr_t GmChatEditProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    switch (hdr.msgId)
    {
        case FRAME_MSG_KEY_DOWN:
            // The window sees the key before the edit control does, which lets it act on Enter,
            // Escape and the tab keys.
            if (wparam)
                FrameNotifyParent(hdr.frameId, NOTIFY_KEY, wparam, 0);
            // Handling the key can destroy this very line, for instance through a command, and the
            // default must not run on a dead frame.
            if (!FrameIsValid(hdr.frameId))
                return 1;
            break;
        case FRAME_MSG_LAYOUT:
        {
            // The base lays out the text first; the bubble is then placed around the result.
            const uintptr_t result = FrameDefProc(hdr, wparam, lparam);
            const unsigned bubble = FrameGetChild(hdr.frameId, CHAT_CHILD_WARNING);
            if (!bubble || !wparam)
                return result;
            // The bubble sits at the line's corner facing the screen's centre.
            const FrameMsgLayout& layout = *(const FrameMsgLayout*)wparam;
            const Vec2 size = FrameMeasureUnbounded(bubble);
            const Rect line = FrameGetOuterRect(hdr.frameId);
            const Vec2 screen = FrameGetScreenDims();
            const float cx = (line.x0 + line.x1) / 2, cy = (line.y0 + line.y1) / 2;
            // On a screen 1000 wide, a line centred at 200 gets the bubble at its right edge.
            // Centred at 800, with a bubble 150 wide, it gets -150, to the left of the line.
            const float x = cx < screen.x / 2 ? layout.clientWidth : -size.x;
            const float y = cy > screen.y / 2 ? layout.clientHeight : -size.y;
            FrameSetRect(bubble, {x, y}, size);
            return result;
        }
        case 93:
        {
            uint32_t colour = 0;
            FrameNotifyParent(hdr.frameId, NOTIFY_COLOUR, 0, (uintptr_t)&colour);
            // A colour left at zero means that the window supplied none, and the default drawing
            // takes over.
            if (colour && wparam)
            {
                UiDrawTextMsg(hdr.frameId, *(const FrameTextMsg*)wparam, 0, colour,
                              FRAME_CONTENT_TEXT_LAYER);
                return 0;
            }
            break;
        }
        case CHAT_EDIT_MSG_REDRAW: FrameClearContent(hdr.frameId); return 0;
        case CHAT_EDIT_MSG_WARNING:
        {
            unsigned bubble = FrameGetChild(hdr.frameId, CHAT_CHILD_WARNING);
            // No text means no bubble: an existing one is destroyed instead of being left empty.
            if (wparam == CHAT_TEXT_NONE)
            {
                if (bubble)
                    FrameDestroy(bubble);
                return 0;
            }
            // An existing bubble is reused and just gets the new text.
            if (!bubble)
                bubble = FrameCreate(hdr.frameId, STYLES_WARNING, CHAT_CHILD_WARNING,
                                     GmChatWarningProc, 0, nullptr);
            if (bubble)
                CtlTextMlSetCodedText(bubble, TextEncodeString((uint32_t)wparam));
            return 0;
        }
        default: break;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

uintptr_t GmChatWarningProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    switch (hdr.msgId)
    {
        case FRAME_MSG_CLASS_CREATE:
            ((FrameClassCreateMsg*)wparam)->baseProc = CtlTextMlProc;
            return 0;
        case FRAME_MSG_CREATE:
        {
            // The text control has to be created before the tip class is added on top of it.
            const uintptr_t result = FrameDefProc(hdr, wparam, lparam);
            FrameAddClass(hdr.frameId, UiCtlTipFrameProc, 0);
            return result;
        }
        case FRAME_MSG_MEASURE:
        {
            FrameMsgMeasure* m = (FrameMsgMeasure*)wparam;
            // Offering less width caps the bubble: 900 becomes 400, while 300 stays. The base then
            // measures with the reduced value.
            if (m && m->availableWidth > WARNING_WIDTH)
                m->availableWidth = WARNING_WIDTH;
            break;
        }
        default: break;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

uintptr_t GmChatFiltersProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    switch (hdr.msgId)
    {
        case FRAME_MSG_CREATE:
        {
            const bool observing = GmChatGetWorld().isObserver();
            for (unsigned box = CHAT_FILTER_BOXES; box-- > 0;)
            {
                const IFilterRow& row = FILTER_ROWS[box];
                const CtlBtnCreateParam caption = {
                    ICoded(observing ? row.observerCaption : row.caption)};
                const unsigned id = FrameCreate(hdr.frameId, CTLBTN_STYLE_CHECKBOX, box,
                                                UiCtlBtnFrameProc, (uintptr_t)&caption, nullptr);
                // A checked box means that the channel is shown, so the filter's state is
                // inverted.
                if (id && !ChatLogIsChannelFiltered(row.commType))
                    FrameSendMsg(id, 85, 1, 0);
            }
            break;
        }
        case FRAME_MSG_NOTIFY:
        {
            const FrameNotifyMsg* n = (const FrameNotifyMsg*)wparam;
            // Guards the table lookup below, since the child code is used as the row index.
            if (!n || n->childCode >= CHAT_FILTER_BOXES)
                return 0;
            const unsigned flag = FILTER_ROWS[n->childCode].prefFlag;
            ASSERT_TEXT(flag != CHAT_LOG_PREF_NONE, "PREF_FLAGS != prefFilterFlag");
            if (n->notifyId == NOTIFY_CHECKED)
                PrefSetFlag(flag, 0);
            else if (n->notifyId == NOTIFY_UNCHECKED)
                PrefSetFlag(flag, 1);
            return 0;
        }
        case FRAME_MSG_LAYOUT:
        {
            const FrameMsgLayout& layout = *(const FrameMsgLayout*)wparam;
            // The boxes share the width equally: with six boxes in 600, each is 100 wide and the
            // third starts at 200.
            const float width = layout.clientWidth / (float)CHAT_FILTER_BOXES;
            for (unsigned box = 0; box < CHAT_FILTER_BOXES; ++box)
                if (const unsigned id = FrameGetChild(hdr.frameId, box))
                    FrameSetRect(id, {width * (float)box, 0}, {width, layout.clientHeight});
            return 0;
        }
        default: break;
    }
    return FrameDefProc(hdr, wparam, lparam);
}
