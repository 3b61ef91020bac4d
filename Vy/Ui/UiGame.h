// The interface state machine: the "Game" frame (child 2 of the root) moves the player between
// the pre-game screens, the account screens, character creation, the store, the loading screen
// and the game view. Each stage is one child frame; at most one stage frame exists at a time and
// the interface state is read from which child exists (UiGetState). The frame listens to the
// game-wide messages of the game clients and to its children's notifications, and sends the
// travel requests that take the player into a game (game-server commands 176-178). The friend list
// runs from the first game view until the player leaves the game (FriendStart, FriendStop).
//
// Screens that are not part of this build (account screens, character creation, the store) are
// stand-ins (UiStandIn.h) that show which screen they hold; they answer the state queries the real
// screens answer. The pregame, the loading screen and the game view are registered at start; a
// Game frame without them (tests) shows their stand-ins.
//
// Server data never asserts: a map-ready message without a loading screen, a second agent
// initialisation while a game view exists, an out-of-range district language or territory are
// logged and ignored. A composite summary with a profession of 11 or more is logged and not sent;
// an item the composite module does not know is logged and left out of the summary.
//
// The character summary: UiGameJoin decodes the summary of the character it plays and keeps it
// for the whole run; UiGameUploadCharacterSummary updates it with the look of the current
// composite and the player's location and, when that changed it, sends it to the authentication
// server as the character's record (authentication message 9 with the player's name, through
// NetGameClientCharacterCreate, which replaces the summary of a character of that name). The
// game server asks for it with game message 433 (UI message 0x1000009b {mission, location flag,
// mission value}); leaving a map sends it too (mission 877: the player's last mission).
//
// Interface thread only; nothing is locked. A second Game frame is an assertion.
#pragma once

#include "Base/Rtl/Array.h"
#include "Engine/Frame/Frame.h"

// Interface states (UiGetState).
enum UiState : uint32_t
{
    UI_STATE_ACCOUNT_EDIT = 0,
    UI_STATE_PREGAME_LOGIN = 1,
    UI_STATE_PREGAME_CHAR_SELECT = 2,
    UI_STATE_PREGAME_CHAR_CREATE_PREPARE = 3,
    UI_STATE_CHAR_CREATE = 4,
    UI_STATE_PREGAME = 5,
    UI_STATE_STORE = 6,
    UI_STATE_LOADING = 7,
    UI_STATE_GAME = 8,
    UI_STATE_GAME_LEAVING = 9,
    UI_STATE_NONE = 10,
};

// Child codes of the Game frame.
enum : uint32_t
{
    UI_GAME_CHILD_LOADING = 0,
    UI_GAME_CHILD_ACCOUNT_CREATE = 1,
    UI_GAME_CHILD_ACCOUNT_EDIT = 2,
    UI_GAME_CHILD_CHAR_CREATE = 3,
    UI_GAME_CHILD_STORE = 4,
    UI_GAME_CHILD_PREGAME = 5,
    CONTROL_GAME_VIEW = 6,
    UI_GAME_CHILD_CONCISE_OFFER = 7,
    UI_GAME_CHILD_NET_WAIT = 8,
    UI_GAME_CHILD_RECONNECT = 9,
    UI_GAME_CHILD_RECONNECT_LOGIN = 10,
    UI_GAME_CHILD_MESSAGE_BOX = 11,
    UI_GAME_CHILD_QUESTION = 12,
    UI_GAME_CHILD_NOTICE = 14,
    UI_GAME_CHILD_ERROR_CONNECTION = 16,
    UI_GAME_CHILD_ERROR_LEFT = 17,
    UI_GAME_CHILDREN = 18,
};

// Game-wide interface messages the state machine reads or sends.
enum : uint32_t
{
    UI_MSG_AGENT_INIT_REPORTING = 0x10000013,
    UI_MSG_PLAY_STATE = 0x10000050,    // {active, b}
    UI_MSG_AGENT_SET = 0x10000070,     // {agent id, ...}
    UI_MSG_LOAD_MAY_CLOSE = 0x10000076,
    UI_MSG_MISSION_NOTICE = 0x1000008f, // the mission client's notice, handed back to it
    UI_MSG_CHAR_CREATE_READY = 0x10000095,
    UI_MSG_MAP_LOAD = 0x10000098,      // MissionMapLoad
    UI_MSG_SEND_SUMMARY = 0x1000009b,  // {mission, location flag, mission value}
    UI_MSG_GAME_LEAVE = 0x1000009d,    // {leave, toCharSelect}
    UI_MSG_SERVER_MESSAGE = 0x100000aa, // {coded text}
    UI_MSG_GAME_LEFT = 0x10000110,     // {code}
    UI_MSG_TRAVEL_STARTED = 0x10000111, // {mission, same-map flag, download track}
    UI_MSG_CONNECTION_ENDED = 0x10000112, // {code, seven more words}
    UI_MSG_SKILL_FILES = 0x10000113,   // uintptr_t {count, const uint32_t* file ids}
    UI_MSG_QUESTION = 0x1000013e,      // uintptr_t {reason, coded text}: the party client's reason
    UI_MSG_CREATION_QUERY_C = 0x1000016c, // wparam -> uint32_t, non-zero when answered
    UI_MSG_CREATION_QUERY_D = 0x1000016d, // wparam -> uint32_t, non-zero when answered
    UI_MSG_PLAY_ACCOUNT = 0x10000174,
    UI_MSG_PREGAME_ENTERED = 0x10000148,
    UI_MSG_GET_STATE = 0x10000175,     // wparam -> uint32_t state
    UI_MSG_PREGAME_INPUT = 0x10000176,
    UI_MSG_TRAVEL_549 = 0x1000017b,
    UI_MSG_TRAVEL_DISTRICT = 0x1000017c, // {district key}
    UI_MSG_TRAVEL_LAST = 0x1000017d,
    UI_MSG_TRAVEL_OUTPOST = 0x1000017e,
    UI_MSG_TRAVEL_MISSION = 0x1000017f, // {mission, territory, language, district number}
};

// Messages the Game frame sends its stage frames.
enum : uint32_t
{
    UI_GAME_MSG_LOAD_FINISHED = 84,
    UI_GAME_MSG_GET_PREGAME_STATE = 92, // lparam -> uint32_t state
    UI_GAME_MSG_LOGIN_REPLY = 94,       // to the pregame: wparam -> the login reply, lparam its bytes
};

// Notifications of the yes/no question (child 12): Yes travels to the last target again, No lets
// the pregame take input again.
enum : uint32_t
{
    UI_QUESTION_NOTIFY_NO = 10,
    UI_QUESTION_NOTIFY_YES = 12,
};

// Notifications of the pregame the Game frame acts on.
enum : uint32_t
{
    // A login completed: wparam -> the authentication client's login reply (event 14), lparam
    // its bytes. The account's key goes to the interface context, the server-kept preferences
    // are reset and the account's record of the login loaded into them, the friend list is
    // emptied, the account name goes to the mission client, the pregame gets the reply. An
    // account with no territory (-1) and the four words after it zero opens account editing
    // (child 2, styles 0x4000); a territory of the table (0-6) goes to the install settings and
    // value preference 21 (another is logged and not kept). The languages are checked again for
    // the account: a text language it may not use (reason 1) moves, and a notice (child 14,
    // text 1382) names the language left. When the resume record is of the game of the login's
    // character the reconnect prompt (child 10) offers to return to it: Yes plays that
    // character and reconnects (a failure shows a notice), No forgets the record.
    UI_PREGAME_NOTIFY_LOGIN = 12,
    // Play: wparam -> UiChPlayRecord (UiPregame.h). The character's key and name go to the
    // mission client and UiGameJoin plays it (no mission, no district key) with the record's
    // status and summary.
    UI_PREGAME_NOTIFY_PLAY = 13,
    // Open the store: wparam -> three words (not used, the opener's flags, show the promotion).
    // Downloads are cancelled, the pregame hides and the store (child 4) opens; when it closes
    // (its notification 7) the pregame shows again.
    UI_PREGAME_NOTIFY_STORE = 11,
    // Account editing from character selection; the login screen's account requests are
    // UI_PREGAME_NOTIFY_CREATE_ACCOUNT and UI_PREGAME_NOTIFY_EDIT_ACCOUNT (UiStandIn.h), the latter
    // opening the editing window at its password reset. The pregame hides while an account window
    // is open and shows again when it closes (its notification 7).
    UI_PREGAME_NOTIFY_ACCOUNT_SETTINGS = 8,
};

constexpr uint32_t UI_MISSION_NONE = 877;

// A travel request: nine 32-bit words.
struct UiTravelTarget
{
    enum : uint32_t
    {
        KIND_DISTRICT = 0,
        KIND_MISSION = 1,
        KIND_OUTPOST = 2,
        KIND_NONE = 3,
    };
    uint32_t districtKey[4];
    uint32_t districtNumber; // only the low byte is sent
    int32_t language;        // -1 any
    uint32_t mission;        // UI_MISSION_NONE: none
    int32_t territory;       // -3 any
    uint32_t kind;

    static UiTravelTarget NoTarget();
    static UiTravelTarget ByKey(const uint32_t key[4]);
    static UiTravelTarget ByMission(uint32_t mission);
    static UiTravelTarget ByMission(uint32_t mission, uint32_t number, int32_t language, int32_t territory);
};
static_assert(sizeof(UiTravelTarget) == 36);

uintptr_t UiGameFrameProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
// Asks every frame (0x10000175); UI_STATE_NONE when no Game frame answers.
UiState UiGetState();
// Sends the travel request of the target on the game connection (176 by district key, 177 by
// mission, 178 back to the outpost). Without a game connection (or while observing, or while the
// mission client's state flag 1 is set) the mission client travels instead and connects to the
// game server the authentication server names: a mission by its game type (region flag from map
// types 2, 14 and 18) with its territory, district number and language (MissionCliRedirect), a
// district key by travel code UI_TRAVEL_DISTRICT_KEY (MissionCliTravel), the outpost as game type
// 1, mission 0, the current territory (MissionCliRedirect (1, 0, -3, 0, -1)).
constexpr uint32_t UI_TRAVEL_DISTRICT_KEY = 2;
void UiGameTravel(unsigned frameId, const UiTravelTarget& target, uint32_t flags);
// The game channel's rows of the travel commands; once, at start-up.
void UiGameRegister();
// Plays a character: tells the interface that play starts, sets the friend-list status (1 for
// 4), decodes and keeps the character's summary, chooses the target and travels (flags 0). The
// target: a mission other than UI_MISSION_NONE; else a non-zero district key; else mission 0 with
// the "resetmap" parameter; else, with a summary, its hall id (the last district key) or its last
// mission in the preferred district when the account may use that territory, or the mission
// alone; else mission 0. A mission target of UI_MISSION_NONE or above, or of mission type 21,
// becomes mission 0. name may be null (no character).
void UiGameJoin(unsigned frameId, uint32_t mission, const uint32_t districtKey[4], uint32_t friendStatus,
                const char16_t* name, unsigned dataBytes, const uint8_t* data);
// 1 when the summary changed and was sent, else 0 (no composite, an invalid profession, no
// mission to name, or nothing changed). mission UI_MISSION_NONE: the player's last mission; a
// location flag of 0 leaves the location out.
int UiGameUploadCharacterSummary(uint32_t mission, uint32_t locationFlag, uint32_t missionValue);

// The composite module's share: the current composite's summary (0 when there is none), whether
// a composite item id is an item it knows, and releasing the current composite (leaving a map).
// Without it no summary is sent.
struct CompositeSummary;
struct UiGameComposite
{
    int (*getSummary)(CompositeSummary* out);
    bool (*isItem)(uint32_t compositeId);
    void (*clearCurrent)();
};
void UiGameSetComposite(const UiGameComposite* composite);
// What the Game frame asks of the authentication client; null: its own calls. Tests put a
// recorder in its place.
struct NetCharacter;
struct UiGameAccount
{
    void (*getCharacter)(const char16_t* name, NetCharacter* out);
    void (*characterCreate)(const char16_t* name, const uint8_t value[16], unsigned bytes, const void* data);
};
void UiGameSetAccount(const UiGameAccount* account);
// What the Game frame asks at a completed login beyond the preferences and the interface, and
// where it returns the mission client's notices; null: the real ones. Tests put a recorder in
// its place.
struct UiGameClients
{
    void (*resetServerPrefs)();                                 // PrefResetServerPrefs
    void (*loadAccountPrefs)(unsigned bytes, const void* data); // PrefLoadAccount
    // The account's preference record of the login; false when none arrived.
    bool (*authData)(TArray<uint8_t>* record);
    void (*writeInstallTerritory)(uint32_t territory); // the install settings
    void (*returnNotice)(uintptr_t payload);           // UI_MSG_MISSION_NOTICE's, to the mission client
};
void UiGameSetClients(const UiGameClients* clients);
// The game view's skill module, told which skill files the last manifest brought; without it the
// list is dropped.
using UiGameSkillFilesProc = void (*)(unsigned count, const uint32_t* fileIds);
void UiGameSetSkillFilesProc(UiGameSkillFilesProc proc);

// The dialogs the Game frame opens, supplied by the dialog module at start-up (UiDialogRegister).
// Without them the Game frame logs what it would have shown.
struct UiErrorRecord;
struct UiGameDialogs
{
    unsigned (*errorDialog)(unsigned parent, uint32_t childCode, uint32_t context, const UiErrorRecord& record);
    unsigned (*messageBox)(unsigned parent, uint32_t childCode, const uint16_t* text, unsigned length, bool modal);
    // The reconnect prompt: Yes notifies 7, No 8; with the countdown Yes waits three seconds.
    unsigned (*reconnectPrompt)(unsigned parent, uint32_t childCode, const uint16_t* text, bool countdown);
    // The yes/no question: the dialog itself is the child; Yes notifies 12, No 10.
    unsigned (*question)(unsigned parent, uint32_t childCode, const uint16_t* text);
    // The network wait (child 8) while the creation game is being reached: its cancel notifies 8.
    FrameProc netWait;
};
void UiGameSetDialogs(const UiGameDialogs* dialogs);
// The loading screen's procedure (created with the travel's three words); without one the Game
// frame shows a stand-in.
void UiGameSetLoadingScreen(FrameProc proc);
// The pregame's procedure: the Game frame creates it at start and after logging out with a login
// parameter (the login screen opens first), and back from the game without one (character
// selection opens). Without one the Game frame shows the pregame stand-in.
void UiGameSetPregameScreen(FrameProc proc);
// The game view's procedure, created when the controlled agent is set up in a map, with a pointer
// to the map's entry flags as its create parameter. Without one the Game frame shows a stand-in.
void UiGameSetGameView(FrameProc proc);
// The account creation (child 1) and editing (child 2) windows; without them the Game frame
// shows their stand-ins.
void UiGameSetAccountScreens(FrameProc create, FrameProc edit);

// Character creation (child 3). The pregame's kind choice (its notification 15, wparam the
// choice: 1 a PvP character) starts the mission client's login into the creation game: no
// character is current, the default travel goes out with the choice as its flag, and the
// network wait (child 8) covers the disabled pregame; its cancel cancels the travel or connect.
// The Game frame creates creation when the mission client reports that creation may start
// (0x10000095), with UiCreateParam, and drops the wait; so does a failed travel or connection. Its notifications: 7 back to the login
// screen; 8 cancelled (the creation game is left); 9 created, wparam -> UiCreatedRecord: the
// character's key and name go to the mission client and UiGameJoin plays it with the record's
// fifth value as its mission and its summary. A second "may start" while creation exists, or one
// without a kind choice, is logged and ignored. Without a procedure nothing is created.
struct UiCreateParam
{
    uint32_t pvp;
    unsigned pregameFrame;
};
struct UiCreatedRecord
{
    uint32_t value[4]; // the character's key
    char16_t name[21];
    uint32_t value5;   // the mission to join
    uint32_t summaryBytes;
    uint8_t summary[64];
};
void UiGameSetCreationScreen(FrameProc proc);
constexpr uint32_t UI_PREGAME_NOTIFY_KIND_CHOSEN = 15;

// The store's procedure (created with the pregame's three words); without one the request is
// logged and the pregame stays.
void UiGameSetStoreScreen(FrameProc proc);
// The concise skill text offer's procedure: after a login while account preference flag 37 (the
// offer is pending) is set, the Game frame opens it as child 7, at the size it measures, in the
// middle; the dialog clears the flag with the player's choice. Without one nothing is offered.
void UiGameSetConciseOffer(FrameProc proc);
