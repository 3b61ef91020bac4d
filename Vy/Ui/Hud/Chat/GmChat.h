// The chat of the world's HUD: the chat window (GmChatProc, the HUD's child "Chat"), its log of the
// last 512 lines (GmChatLogProc, one marked-up text line per entry, GmChatLineProc), the mark-up
// of the quoted part of a line (quote pieces and template links), and the two small controls of
// the window: the state button (GmChatBtnProc) and the tab strip (GmChatPageProc).
//
// The window has three states: the log only (lines fade 18.5 s after they came), expanded (log
// with scroll bar, filters, tabs and the message line) and typing (tabs and the message line over
// the fading log). Each of the six tabs sends on one channel: a typed line goes to the game server
// as message 100 with the tab's designator in front ("!", "%", "@", "#", "$", or on the whisper
// tab a quotation mark, the recipient and a comma); a line that starts with a designator or "/"
// goes as typed, and "/wiki", "/report", "/help" and the game master's commands are carried out
// here. Characters the server will not take are marked and block Enter. The unsent texts, the
// history and the known names live in the chat client (Vy/Chat), so a window made again after a
// map change looks the same.
//
// The log matches its lines to the chat client's copy by the line's item code, which it keeps as
// a stored sequence number: channel 7 never reaches the log, so the client's ring and the log's
// frames do not run in step (a time-stamp refresh re-sets each frame from the client's line of
// the same number).
//
// What the window asks of the game (observer and game-master rights, the map kind, the territory,
// the chosen target, sending, web pages) goes through GmChatWorld, which tests replace.
//
// Interface thread only; nothing is locked. Programming errors assert; lines, names and template
// codes from the server are checked and survive.
#pragma once

#include "Engine/Frame/Frame.h"

#include "Base/Rtl/Array.h"

#include <string>
#include <vector>

enum : unsigned
{
    CHAT_TABS = 6,
    CHAT_TAB_WHISPER = 5,
    CHAT_STATE_LOG_ONLY = 0,
    CHAT_STATE_EXPANDED = 1,
    CHAT_STATE_TYPING = 2,
    CHAT_STATES = 3,
    CHAT_COMM_NONE = 15,
    CHAT_COMM_LOCAL = 7, // local notices: never in the log
    CHAT_LINE_CHARS = 122, // a composed line, designator and recipient included
    CHAT_INSERT_CHARS = 120,
    CHAT_NAME_CHARS = 20,
    CHAT_LOG_LINES = 512,
    CHAT_FILTER_BOXES = 6,
};

// Child codes of the window.
enum : uint32_t
{
    CHAT_CHILD_STATE_BUTTON = 0,
    CHAT_CHILD_MESSAGE = 1,
    CHAT_CHILD_NAME = 2,
    CHAT_CHILD_FILTERS = 3,
    CHAT_CHILD_LOG = 4,
    CHAT_CHILD_TABS = 5,
    CHAT_CHILD_WARNING = 0x1000000, // of a line: the warning bubble
};

// Messages of the window (from the game view and the other HUD parts) and of its children.
enum : uint32_t
{
    CHAT_MSG_COLLAPSE = 84,        // state 0
    CHAT_MSG_FOCUS = 85,           // the name line if shown and empty, else the message line
    CHAT_MSG_IS_COLLAPSED = 86,    // 1 in state 0
    CHAT_MSG_EXPAND = 87,          // state 0 -> 1
    CHAT_MSG_TYPE = 88,            // state 0 -> 2
    CHAT_MSG_WHISPER = 89,         // wparam: the name (char16_t*, may be null)
    CHAT_LOG_MSG_EXPANDED = 84,    // to the log, wparam the flag
    CHAT_BTN_MSG_STATE = 95,       // to the state button
    CHAT_TABS_MSG_STATE = 93,      // to the tab strip
    CHAT_LINE_MSG_REDECODE = 84,
    CHAT_LINE_MSG_TIMED_OUT = 85,
    CHAT_LINE_MSG_SET_TIMED_OUT = 86,
    CHAT_LINE_MSG_SET_CONTENT = 87, // wparam: GmChatLineContent*
    CHAT_LINE_MSG_HAS_TEXT = 88,
    CHAT_EDIT_MSG_REDRAW = 98,
    CHAT_EDIT_MSG_WARNING = 99,    // wparam: a text id; 100298 none
};

// Game-wide messages the chat sends or takes.
enum : uint32_t
{
    CHAT_UI_NAME_SET = 0x1000007e,
    CHAT_UI_LINE = 0x1000007f,        // by value: comm type, coded text
    CHAT_UI_LINE_SENDER = 0x10000080, // {comm type, coded text, coded sender}
    CHAT_UI_LINE_NAMED = 0x10000081,  // {comm type, coded text, sender, extra word}
    CHAT_UI_LINE_PLAYER = 0x10000082, // {comm type, coded text, player id}
    CHAT_UI_GUILD_TABS_ON = 0x100000cb,
    CHAT_UI_GUILD_TABS_OFF = 0x100000cc,
    CHAT_UI_REPORT = 0x1000006e,      // {0, name}
    CHAT_UI_REDECODE = 0x1000013f,
    CHAT_UI_PREF_FLAG = 0x10000141,   // by value: flag, value
    CHAT_UI_INSERT = 0x1000018e,      // text
    CHAT_UI_EXAMINE = 0x10000196,
    CHAT_UI_TOGGLE_EXAMINE = 0x10000197,
    CHAT_UI_HELP = 0x1000019b,
    CHAT_UI_TEMPLATE_OPEN = 0x100001be, // GmChatTemplateOpen*
};

// Preferences of the chat.
enum : unsigned
{
    CHAT_PREF_VALUE_STATE = 1,
    CHAT_PREF_VALUE_TAB = 2,
    CHAT_PREF_FLAG_OUTPOST_HINT = 47,
    CHAT_PREF_FLAG_TIME_STAMPS = 86,
};

// Text ids.
enum : uint32_t
{
    CHAT_TEXT_NONE = 100298,
    CHAT_TEXT_WARN_TERRITORY = 714,
    CHAT_TEXT_WARN_NEVER = 715,
    CHAT_TEXT_HINT_OUTPOST = 728,
    CHAT_TEXT_HINT_WHISPER = 729,
    CHAT_TEXT_HINT_NAME = 730,
    CHAT_TEXT_INSERT_TOO_LONG = 63457,
    CHAT_TEXT_LINE = 1643,
    CHAT_TEXT_LINE_OBSERVED = 1644,
    CHAT_TEXT_LINE_CHANNEL1 = 36304,
    CHAT_TEXT_SENDER_EXTRA = 2067,
    CHAT_TEXT_TIME_STAMP = 100270,
    CHAT_TEXT_PREFIX_13 = 57736,
    CHAT_TEXT_EMPTY = 1,
    CHAT_TEXT_DISCLAIMER_SKILL = 75648,
    CHAT_TEXT_DISCLAIMER_EQUIP = 75647,
};

// ---- Tables ---------------------------------------------------------------------------------

struct GmChatTab
{
    uint32_t commType;
    char16_t designator;
    uint32_t hotKey; // physical key, registered with Shift
    uint32_t colour; // of the typed text, ARGB
};
// The tab's row; null for 6 or more.
const GmChatTab* GmChatGetTab(unsigned tab);
// The comm type of a tab; 15 for any other value.
uint32_t GmChatTabChannel(unsigned tab);
// The tab of a hot key; 6 for any other key.
unsigned GmChatKeyTab(uint32_t key);
// The colours of a line's text and sender by comm type; 0xFFCCCCCC for others.
uint32_t GmChatMessageColour(uint32_t commType);
uint32_t GmChatNameColour(uint32_t commType);
// The line spacing under a line for a text language.
float GmChatLineSpacing(unsigned language);

// ---- Composing and checking a typed line -----------------------------------------------------

// The wire form of a typed text on a tab: unchanged when it starts with a designator or "/",
// else the tab's designator, on the whisper tab the name and a comma, then the text.
std::u16string GmChatComposeLine(unsigned tab, const char16_t* text, const char16_t* name);
// Whether a composed line holds more than its designator and blanks.
bool GmChatLineHasText(const std::u16string& line);
// The message line's limit in characters for the tab and the name line's length.
unsigned GmChatInputLimit(unsigned tab, unsigned nameChars);

struct GmChatCheck
{
    uint32_t flags = 0;          // 1 filled the buffer, 2 never allowed, 8 outside the territory
    std::vector<uint32_t> marks; // one per typed character, 1 refused; empty when none differs
};
GmChatCheck GmChatCheckText(const char16_t* text, int territory, bool anyCharset);
// The warning of a check's flags: 715, 714 or 100298.
uint32_t GmChatWarningText(uint32_t flags);

// ---- Mark-up of a line's quoted part ---------------------------------------------------------

enum : unsigned
{
    ACCOUNT_TEMPLATE_TYPES = 2, // 0 skills, 1 equipment
};

struct GmChatQuote
{
    uint32_t linkId;
    std::u16string code;
    std::u16string name;
    uint32_t templateType;
};

// What the link rewrite needs of the line and the game.
struct GmChatMarkup
{
    uint32_t commType;
    uint32_t textColour;
    unsigned filterLevel;
    // The disclaimer of a template type (the log's decoded text; empty until it arrived).
    std::u16string (*disclaimer)(uint32_t type, void* user);
    void* user;
};

// On comm type 11, splits the quoted part at each paragraph mark into pieces quoted by length.
void GmChatLineQuotePieces(uint32_t commType, TArray<char16_t>* text);
// Turns [name;code] pairs of the quoted part into anchors (ids from 2) and filters the result.
void GmChatLineLinkTemplates(const GmChatMarkup& markup, TArray<char16_t>* text,
                             std::vector<GmChatQuote>* quotes);
// The type of a template code: 0 skills, 1 equipment, 2 not a template.
uint32_t GmChatTemplateType(const char16_t* code);

// The record of CHAT_UI_TEMPLATE_OPEN.
struct GmChatTemplateOpen
{
    uint32_t zero;
    uint32_t templateType;
    const TArray<char16_t>* code;
    const char16_t* name;
};

// ---- Log -------------------------------------------------------------------------------------

// Control message 87 of a line.
struct GmChatLineContent
{
    const uint16_t* codedText;
    uint32_t commType;
    uint64_t time; // 100 ns units since 1601
};

// ---- Frame procedures ------------------------------------------------------------------------

uintptr_t GmChatProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t GmChatLogProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t GmChatLineProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t GmChatBtnProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t GmChatPageProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t GmChatPageBtnProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);

// The image a state button shows in a state: 0 or 1; -1 for none.
int GmChatBtnImage(unsigned state);

// 0 while observing; else whether a key mapped to the call action (148) is held.
bool GmChatIsCallKeyDown();

// ---- What the chat asks of the game ---------------------------------------------------------

struct GmChatWorld
{
    bool (*isObserver)();
    bool (*isGameMaster)();
    uint32_t (*mapKind)(); // 0 outpost
    bool (*anyCharset)();
    int (*territory)();
    uint32_t (*manualTarget)();
    uint32_t (*target)();
    void (*send)(const char16_t* line, uint32_t targetAgent);
    void (*openUrl)(const char* url);
    void (*dumpLog)();
    void (*postCoded)(unsigned commType, const uint16_t* coded);
    const uint16_t* (*playerName)(uint32_t playerId); // coded; null for no such player
    uint32_t (*playerAgent)(const char16_t* name);    // an agent with a valid view, or 0
    void (*setTarget)(uint32_t agent);
};
// The clients' (the default); tests pass their own; null restores the default.
void GmChatSetWorld(const GmChatWorld* world);
const GmChatWorld& GmChatGetWorld();
