// The interface state machine of the "Game" frame.
#include "Vy/Ui/UiGame.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Base/Os/Install/Install.h"
#include "Engine/Agent/Agent.h"
#include "Engine/Map/Map.h"
#include "Engine/Map/MapQuery.h"
#include "Net/Gc/GcCmd.h"
#include "Net/Gc/NetGameClient.h"
#include "Net/Msg/Msg.h"
#include "Net/Msg/MsgFieldWords.h"
#include "Net/Gm/Gm.h"
#include "Vy/Char/CharData.h"
#include "Vy/Composite/CompositeSummary.h"
#include "Vy/Download/DnApi.h"
#include "Vy/Lang/LangApi.h"
#include "Vy/Const/ConstMission.h"
#include "Vy/Friend/Friend.h"
#include "Vy/Guild/GuildCli.h"
#include "Vy/Mission/MissionCli.h"
#include "Vy/Mission/MissionCliGame.h"
#include "Vy/Param/Param.h"
#include "Vy/Pref/Pref.h"
#include "Engine/Text/Text.h"
#include "Vy/Ui/UiChSummary.h"
#include "Vy/Ui/UiError.h"
#include "Vy/Ui/UiLanguage.h"
#include "Vy/Ui/UiDistrictCounts.h"
#include "Vy/Ui/UiResume.h"
#include "Vy/Ui/UiPregame.h"
#include "Vy/Ui/UiStandIn.h"
#include "Vy/Ui/UiStart.h"

#include <cstring>

namespace
{

// s_flags bits.
enum : uint32_t
{
    // Runs the Game frame as a state machine whose state is read from which child exists: pregame,
    // account windows, store, creation, loading screen or game view. UiGameFrameProc receives the
    // mission client's messages and the children's notifications and hands them to the helpers,
    // which destroy old stages and create new ones. A character to play passes through UiGameJoin
    // to UiGameTravel; travel start, map load and agent setup then bring the loading screen, the
    // map and the view. Screens, dialogs and client tables are plugged in by setters and should be
    // set before the stages that use them are created.
    GAME_FLAG_LOGIN = 0x1,
    // Set together with GAME_FLAG_LOGIN when the kind chosen is 1; IGameCreationReady passes it to
    // the creation screen.
    GAME_FLAG_LOGIN_PAYLOAD = 0x2,
    // Sends the player to the login screen instead of character selection once the game has been
    // left.
    GAME_FLAG_TO_LOGIN = 0x4,
    // Makes IGameState answer UI_STATE_GAME_LEAVING while the view still exists; the next change
    // of stage clears it with the other flags.
    GAME_FLAG_LEAVING = 0x8,
    GAME_FLAG_NET_WAIT = 0x10, // the creation login's wait is up and the pregame disabled
};

// The last-visited district preferences (value rows).
enum : unsigned
{
    // Rows 3 and 4 take whatever district was last visited, -2 included; the two _NI rows are
    // skipped for -2 and so keep the last territory of 0 or more.
    GAME_PREF_DISTRICT_LANGUAGE = 3,
    GAME_PREF_DISTRICT_TERRITORY = 4,
    GAME_PREF_DISTRICT_LANGUAGE_NI = 5,
    GAME_PREF_DISTRICT_TERRITORY_NI = 6,
};

// Exclusive bounds: languages run from 0 to 17 and territories from 0 to 6, with -2 accepted
// beside them.
constexpr uint32_t GAME_LANGUAGES = 18;
constexpr int32_t GAME_TERRITORIES = 7;
constexpr int32_t GAME_TERRITORY_INTERNATIONAL = -2;
constexpr uint32_t GAME_CHILD_STYLES = 0x80;

// The travel commands of the game channel.
const uint32_t s_gameSend176[] = {176, MSGW_BY(16), MSGW_I4};
// The fields follow GameCmdTravelMission in order. The district number is the one MSGW_I1 among
// them, which is why UiGameTravel masks it to eight bits.
const uint32_t s_gameSend177[] = {177, MSGW_I4, MSGW_I4, MSGW_I1, MSGW_I4, MSGW_I4};
const uint32_t s_gameSend178[] = {178, MSGW_I4};

struct GameCmdTravelKey
{
    uint32_t id;
    uint32_t key[4];
    uint32_t flags;
};
// The struct is handed to MsgConnSend as raw bytes, so it must have no padding: six words of four
// bytes make 24.
static_assert(sizeof(GameCmdTravelKey) == 24);

struct GameCmdTravelMission
{
    uint32_t id;
    uint32_t mission;
    int32_t territory;
    uint32_t number;
    int32_t language;
    uint32_t flags;
};
static_assert(sizeof(GameCmdTravelMission) == 24);

struct GameCmdTravelOutpost
{
    uint32_t id;
    uint32_t flags;
};
static_assert(sizeof(GameCmdTravelOutpost) == 8);

constexpr uint32_t GAME_MISSION_TYPE_GUILD_HALL = 4;
constexpr uint32_t GAME_MISSION_TYPE_NO_TRAVEL = 21;
constexpr uint32_t GAME_FRIEND_STATUS_UNSET = 4;
constexpr uint32_t GAME_LEAVE_LOCATION_FLAG = 2;
constexpr unsigned GAME_APPEARANCE_PROFESSION = 3;
constexpr unsigned GAME_CHARACTER_NAME_CHARS = 20;

unsigned s_instance;
uint32_t s_flags;
// Taken from the last map that loaded. Bit 0 decides who tells the loading screen that loading is
// finished: IGameCreateView when it is clear, UI_MSG_LOAD_MAY_CLOSE when it is set.
uint32_t s_missionConnectFlags;
bool s_friendsRunning; // FriendStart made, FriendStop not yet
// The last target and its flags, kept by UiGameTravel so that a Yes to the travel question can
// repeat the journey.
UiTravelTarget s_travelTarget = UiTravelTarget::NoTarget();
uint32_t s_travelFlags;
const UiGameDialogs* s_dialogs;
FrameProc s_loadingScreen;
FrameProc s_pregameScreen;
FrameProc s_gameView;
FrameProc s_creationScreen;
FrameProc s_storeScreen;
FrameProc s_accountCreateScreen;
FrameProc s_accountEditScreen;
FrameProc s_conciseOffer;
constexpr unsigned GAME_PREF_CONCISE_OFFER_PENDING = 37;
const UiGameComposite* s_composite;
UiGameSkillFilesProc s_skillFiles;
const UiGameAccount s_netAccount = {NetGameClientGetCharacterByName, NetGameClientCharacterCreate};
// The functions that fetch and store characters; UiGameSetAccount can replace them, and a null
// there brings these back.
const UiGameAccount* s_account = &s_netAccount;

bool IGameAuthData(TArray<uint8_t>* record)
{
    if (!NetGameClientHasAuthData())
        return false;
    NetGameClientGetAuthData(record);
    return true;
}

const UiGameClients s_realClients = {PrefResetServerPrefs, PrefLoadAccount, IGameAuthData, InWriteTerritory,
                                     MissionCliTakeNotice};
const UiGameClients* s_clients = &s_realClients;

// The summary of the character being played, kept for the whole run, and whose it is (empty:
// nobody's).
UiChSummary s_summary;
// UiGameJoin empties it before decoding, so after a failed decode the next upload fetches the
// stored summary again through IGameSummaryOf.
char16_t s_summaryName[GAME_CHARACTER_NAME_CHARS];

constexpr uint32_t GAME_CONTEXT_CONNECTION = 29;
constexpr uint32_t GAME_CONTEXT_LEFT = 31;
constexpr uint32_t GAME_TEXT_ACCOUNT_NOTICE = 1260;
constexpr uint32_t GAME_ACCOUNT_EDIT_STYLES = 0x4000;
constexpr unsigned GAME_WEB_ACCOUNT_LANGUAGE = 7;
constexpr unsigned GAME_URL_WEB_ACCOUNT = 26;
constexpr uint32_t GAME_ACCOUNT_RESET_STYLES = 0x2000;
constexpr unsigned GAME_SERVER_TEXT_WORDS = 122;
constexpr uint32_t GAME_TEXT_RECONNECT_LEFT = 47342;
constexpr uint32_t GAME_TEXT_RECONNECT_LOST = 47343;
constexpr uint32_t GAME_TEXT_RECONNECT_FAILED = 47358;
constexpr uint32_t GAME_TEXT_RECONNECT_LOGIN = 47344;
constexpr uint32_t GAME_LEFT_CONNECTION_LOST = 7;
constexpr uint32_t GAME_FRIEND_STATUS_ONLINE = 1;

// The login reply (the authentication client's event 14) as far as the Game frame reads it.
constexpr unsigned LOGIN_REPLY_ACCOUNT_NAME_AT = 68;
// 64 characters of two bytes take 128 bytes, so the name fills bytes 68 to 195 and the character's
// name starts at 196.
constexpr unsigned LOGIN_ACCOUNT_NAME_CHARS = 64;
constexpr unsigned LOGIN_REPLY_CHARACTER_NAME_AT = 196;
constexpr unsigned LOGIN_REPLY_TERRITORY_AT = 260;
constexpr unsigned LOGIN_REPLY_TERRITORY_WORDS = 4; // the words after the territory
constexpr int32_t LOGIN_TERRITORY_NONE = -1;
constexpr unsigned GAME_PREF_TERRITORY = 21;
constexpr uint32_t GAME_TEXT_LANGUAGE_LEFT = 1382;
constexpr uint32_t GAME_LANGUAGE_REASON_TERRITORY = 1;
constexpr unsigned LOGIN_REPLY_ACCOUNT_ID_AT = 284;
// Sixteen bytes like the account id, which fills 284 to 299 just before it; this one ends at byte
// 315.
constexpr unsigned LOGIN_REPLY_CHARACTER_ID_AT = 300;
constexpr unsigned LOGIN_CHARACTER_CHARS = 20;

// The character of the last completed login, played when the player returns to its game.
uint8_t s_loginCharacterGuid[16];
char16_t s_loginCharacterName[LOGIN_CHARACTER_CHARS];

// Offers to return to the game the connection was lost to (child 9) or, after login, the game of
// the login's character (child 10).
void IGameReconnectPrompt(unsigned frameId, uint32_t childCode, uint32_t text, bool countdown)
{
    if (s_dialogs && s_dialogs->reconnectPrompt)
        s_dialogs->reconnectPrompt(frameId, childCode, TextEncodeString(text), countdown);
    else
        LogMsg(LOG_ERROR, "Interface: a reconnect prompt (text %u) with no dialogs to show it", text);
}

// An error dialog of the Game frame (replacing one of the same code).
void IGameErrorDialog(unsigned frameId, uint32_t childCode, uint32_t context, const UiErrorRecord& record)
{
    if (!s_dialogs)
    {
        LogMsg(LOG_ERROR, "Interface: error %u of kind %u (no dialogs to show it)", record.code, context);
        return;
    }
    s_dialogs->errorDialog(frameId, childCode, context, record);
}

void IGameMessageBox(unsigned frameId, uint32_t childCode, const uint16_t* text)
{
    if (s_dialogs)
        s_dialogs->messageBox(frameId, childCode, text, 0, false);
}

// The frame is registered for these when it is created, so a new UI_MSG_ case in UiGameFrameProc
// needs its entry here too.
constexpr uint32_t s_gameMessages[] = {
    UI_MSG_AGENT_INIT_REPORTING, UI_MSG_AGENT_SET,       UI_MSG_LOAD_MAY_CLOSE,   UI_MSG_MISSION_NOTICE,
    UI_MSG_CHAR_CREATE_READY,    UI_MSG_MAP_LOAD,        UI_MSG_GAME_LEAVE,
    UI_MSG_GAME_LEFT,            UI_MSG_CONNECTION_ENDED, UI_MSG_TRAVEL_STARTED,
    UI_MSG_SERVER_MESSAGE,       UI_MSG_SEND_SUMMARY,    UI_MSG_SKILL_FILES,
    UI_MSG_QUESTION,             UI_MSG_PLAY_ACCOUNT,
    UI_MSG_GET_STATE,            UI_MSG_TRAVEL_549,      UI_MSG_TRAVEL_DISTRICT,
    UI_MSG_TRAVEL_LAST,          UI_MSG_TRAVEL_OUTPOST,  UI_MSG_TRAVEL_MISSION,
};

// A child that exists and is not being destroyed.
unsigned IGameLiveChild(unsigned frameId, uint32_t code)
{
    // A child on its way out counts as absent, so it no longer decides the state and does not
    // block a successor with the same code.
    const unsigned child = FrameGetChild(frameId, code);
    return child && !FrameIsDestroying(child) ? child : 0;
}

// The network wait of the creation login goes and the pregame takes input again.
void IGameEndNetWait(unsigned frameId)
{
    // The flag makes the call harmless when no wait is up, so the paths that end a login can call
    // it without asking first.
    if (!(s_flags & GAME_FLAG_NET_WAIT))
        return;
    s_flags &= ~GAME_FLAG_NET_WAIT;
    if (const unsigned wait = FrameGetChild(frameId, UI_GAME_CHILD_NET_WAIT))
        FrameDestroy(wait);
    if (const unsigned pregame = IGameLiveChild(frameId, UI_GAME_CHILD_PREGAME))
        FrameEnable(pregame, true);
}

unsigned IGameCreateStage(unsigned frameId, uint32_t code, UiStandInScreen screen, int32_t depth)
{
    const unsigned child = FrameCreate(frameId, GAME_CHILD_STYLES, code, UiStandInFrameProc, screen, nullptr);
    FrameSetDepth(child, depth);
    return child;
}

// An account window (creation or editing, its stand-in without one) over the hidden pregame.
void IGameOpenAccountScreen(unsigned frameId, uint32_t code, uint32_t styles, uintptr_t param)
{
    // A second request while the window is open changes nothing; a caller that wants a fresh
    // window destroys the old one first.
    if (IGameLiveChild(frameId, code))
        return;
    const bool create = code == UI_GAME_CHILD_ACCOUNT_CREATE;
    const FrameProc proc = create ? s_accountCreateScreen : s_accountEditScreen;
    // Hides the pregame with 0. The FRAME_NOTIFY_EX from the account window shows it again with 1,
    // so the two must stay paired.
    if (const unsigned pregame = IGameLiveChild(frameId, UI_GAME_CHILD_PREGAME))
        FrameSendMsg(pregame, UI_PREGAME_MSG_SHOW, 0, 0);
    const unsigned child =
        proc ? FrameCreate(frameId, styles, code, proc, param, create ? u"ActCreate" : u"ActEdit")
             : FrameCreate(frameId, styles, code, UiStandInFrameProc,
                           create ? UI_STANDIN_ACCOUNT_CREATE : UI_STANDIN_ACCOUNT_EDIT, nullptr);
    if (proc)
        UiFrameFillParent(child);
    FrameSetDepth(child, 0);
}

// The pregame asked for the store.
void IGameOpenStore(unsigned frameId, unsigned pregame, const uint32_t* words)
{
    if (!s_storeScreen || IGameLiveChild(frameId, UI_GAME_CHILD_STORE))
    {
        LogMsg(LOG_ERROR, "Interface: the store is not part of this build or already open");
        return;
    }
    DownloadCancelAll();
    FrameSendMsg(pregame, UI_PREGAME_MSG_SHOW, 0, 0);
    // Stays zero when the pregame sent no words. The store gets a pointer to this local array, so
    // it must copy what it needs while it is being created.
    uint32_t param[3] = {};
    if (words)
        memcpy(param, words, sizeof(param));
    // Its own viewport (the backdrop), over the whole game frame as the other screens are.
    FrameCreate(frameId, FRAME_STYLE_VIEWPORT | FRAME_STYLE_FILL_PARENT, UI_GAME_CHILD_STORE, s_storeScreen,
                (uintptr_t)param, u"Store");
}

UiState IGameState(unsigned frameId)
{
    // The order of the tests matters because stages overlap: creation and the store stand above a
    // pregame that still exists, and the view is made while the loading screen may still be there.
    // Testing the pregame first would hide the stage in front of it.
    if (IGameLiveChild(frameId, UI_GAME_CHILD_CHAR_CREATE))
        return UI_STATE_CHAR_CREATE;
    if (IGameLiveChild(frameId, UI_GAME_CHILD_STORE))
        return UI_STATE_STORE;
    if (IGameLiveChild(frameId, CONTROL_GAME_VIEW))
        return s_flags & GAME_FLAG_LEAVING ? UI_STATE_GAME_LEAVING : UI_STATE_GAME;
    if (IGameLiveChild(frameId, UI_GAME_CHILD_LOADING))
        return UI_STATE_LOADING;
    if (IGameLiveChild(frameId, UI_GAME_CHILD_ACCOUNT_EDIT))
        return UI_STATE_ACCOUNT_EDIT;
    if (const unsigned pregame = IGameLiveChild(frameId, UI_GAME_CHILD_PREGAME))
    {
        // The pregame may overwrite this with a finer state of its own; without an answer the
        // plain pregame state stands.
        uint32_t state = UI_STATE_PREGAME;
        FrameSendMsg(pregame, UI_GAME_MSG_GET_PREGAME_STATE, 0, (uintptr_t)&state);
        return (UiState)state;
    }
    return UI_STATE_NONE;
}

// The pregame, opening on the login screen or on character selection.
void IGameCreatePregame(unsigned frameId, bool login)
{
    if (!s_pregameScreen)
    {
        IGameCreateStage(frameId, UI_GAME_CHILD_PREGAME, UI_STANDIN_PREGAME, 0);
        return;
    }
    // The pointer itself is the signal: non-null opens the login screen, null opens character
    // selection.
    static const uint32_t loginParam = 0;
    const unsigned pregame = FrameCreate(frameId, GAME_CHILD_STYLES, UI_GAME_CHILD_PREGAME, s_pregameScreen,
                                         login ? (uintptr_t)&loginParam : 0, nullptr);
    FrameSetDepth(pregame, 0);
}

void IGameEnterPregame(unsigned frameId)
{
    // The flags go together with the children they describe; a network wait, for example, is
    // destroyed below, so its flag must not outlive it.
    s_flags = 0;
    FrameDestroyChildren(frameId);
    IGameCreatePregame(frameId, true);
    FrameBroadcastMsg(UI_MSG_PREGAME_ENTERED, 0, 0);
}

void IGameBroadcastPlayState(uint32_t active)
{
    const uint32_t payload[2] = {active, 0};
    FrameBroadcastMsg(UI_MSG_PLAY_STATE, (uintptr_t)payload, 0);
}

// The friend list runs from the first game view after the account screens until the player
// leaves the game; map changes in between keep it.
void IGameStartFriends()
{
    // Each new game view calls this, so a change of map finds the list running and leaves it as it
    // is.
    if (s_friendsRunning)
        return;
    s_friendsRunning = true;
    FriendStart();
}

// Also sends the player's status 0 (offline).
void IGameStopFriends()
{
    s_friendsRunning = false;
    FriendStop();
}

void IGameBackToCharSelect(unsigned frameId)
{
    IGameStopFriends();
    IGameBroadcastPlayState(0);
    s_flags = 0;
    FrameDestroyChildren(frameId);
    IGameCreatePregame(frameId, false);
}

void IGameBackToLogin(unsigned frameId)
{
    IGameStopFriends();
    // Logging out comes before the stage change, so the login screen opens with no session left
    // from the old account.
    if (NetGameClientIsLoggedIn())
        NetGameClientLogout();
    IGameBroadcastPlayState(0);
    IGameEnterPregame(frameId);
}

// Character creation answers the query when it holds the game (a preview of its own).
bool IGameCreationAnswers(uint32_t query)
{
    // Whoever holds the game writes a nonzero value through the pointer; with no listener the
    // answer stays 0, which means no.
    uint32_t answered = 0;
    FrameBroadcastMsg(query, (uintptr_t)&answered, 0);
    return answered != 0;
}

void IGameDestroyMap()
{
    if (MapIsCreated())
        MapDestroy();
}

// Leaving a map: the character's summary goes to the server (unless a login is under way or
// character creation holds the game), the current composite is released and the map destroyed.
void IGameEndMap()
{
    // The upload must come before clearCurrent: it reads the character's look from the composite,
    // which is gone afterwards. UI_MISSION_NONE makes it use the mission the player is in.
    if (!(s_flags & GAME_FLAG_LOGIN) && !IGameCreationAnswers(UI_MSG_CREATION_QUERY_C))
        UiGameUploadCharacterSummary(UI_MISSION_NONE, GAME_LEAVE_LOCATION_FLAG, 0);
    if (s_composite && s_composite->clearCurrent)
        s_composite->clearCurrent();
    IGameDestroyMap();
}

// The kept summary belongs to the player: a summary of another character is replaced by the
// authentication client's record of the player's.
void IGameSummaryOf(const char16_t* name)
{
    if (!StrCmp(s_summaryName, name))
        return;
    NetCharacter character{};
    s_account->getCharacter(name, &character);
    s_summary = UiChSummary();
    // The stored length is checked against the array before decoding, so the decoder is not given
    // more bytes than there are.
    if (character.dataBytes > sizeof(character.data) ||
        !UiChSummaryDecode(&s_summary, character.dataBytes, character.data, nullptr))
        LogMsg(LOG_ERROR, "Interface: the stored summary of the player's character is not valid; its defaults serve");
    // The name is kept even when decoding failed, so the next upload for this character works on
    // the kept summary instead of fetching and logging again.
    StrCopy(s_summaryName, name, GAME_CHARACTER_NAME_CHARS);
}

// The last visited district, kept when the server's values are in range.
void IGameStoreDistrict()
{
    const uint32_t language = MissionCliGetDistrictLanguage();
    const int32_t territory = MissionCliGetDistrict();
    // Both values must pass or neither is stored. Language 17 passes and 18 fails; territory 6 and
    // -2 pass, while 7 and -1 fail.
    if (language >= GAME_LANGUAGES || (territory >= GAME_TERRITORIES || (territory < 0 && territory != GAME_TERRITORY_INTERNATIONAL)))
    {
        LogMsg(LOG_ERROR, "Interface: district language %u or territory %d out of range; not stored", language,
               territory);
        return;
    }
    PrefSetValue(GAME_PREF_DISTRICT_LANGUAGE, language);
    PrefSetValue(GAME_PREF_DISTRICT_TERRITORY, (uint32_t)territory);
    if (territory == GAME_TERRITORY_INTERNATIONAL)
        return;
    PrefSetValue(GAME_PREF_DISTRICT_LANGUAGE_NI, language);
    PrefSetValue(GAME_PREF_DISTRICT_TERRITORY_NI, (uint32_t)territory);
}

void IGameCreateView(unsigned frameId)
{
    if (IGameLiveChild(frameId, CONTROL_GAME_VIEW))
    {
        // The character client initialised the controlled agent twice in one map.
        LogMsg(LOG_ERROR, "Interface: a second agent initialisation while the game view exists; ignored");
        return;
    }
    // Dialogs and earlier stages go before the view is made. The loop starts at code 1, so a child
    // with code 0 is left standing.
    for (uint32_t code = 1; code < UI_GAME_CHILDREN; ++code)
        if (const unsigned child = FrameGetChild(frameId, code))
            FrameDestroy(child);
    if (s_gameView)
    {
        // The view reads the entry flags of the map load (bit 0: an opening cinematic follows).
        const unsigned view = FrameCreate(frameId, GAME_CHILD_STYLES, CONTROL_GAME_VIEW, s_gameView,
                                          (uintptr_t)&s_missionConnectFlags, nullptr);
        FrameSetDepth(view, -1);
    }
    else
        IGameCreateStage(frameId, CONTROL_GAME_VIEW, UI_STANDIN_GAME_VIEW, -1);
    IGameStartFriends();
    // With bit 0 clear nothing else follows the load, so the loading screen is told at once. With
    // it set the message waits for UI_MSG_LOAD_MAY_CLOSE.
    if (!(s_missionConnectFlags & 1))
    {
        const unsigned loading = IGameLiveChild(frameId, UI_GAME_CHILD_LOADING);
        if (!loading)
            LogMsg(LOG_ERROR,
                   "UI_MSG_AGENT_INIT_REPORTING was received while there was no load screen. (s_flags = %u) "
                   "(s_missionConnectFlags = %u)",
                   s_flags, s_missionConnectFlags);
        else
            FrameSendMsg(loading, UI_GAME_MSG_LOAD_FINISHED, 0, 0);
    }
    // The remembered district comes from outposts alone, and types 4 (a guild hall) and 19 leave
    // the stored one as it was.
    if (MissionCliGetMap() == MISSION_MAP_OUTPOST)
    {
        const uint32_t type = MissionCliGetMissionType();
        if (type != 4 && type != 19)
            IGameStoreDistrict();
    }
}

void IGameMapLoad(const MissionMapLoad* load)
{
    uint32_t taken = 0;
    // The old map goes before the new one is tried, so after a failure there is no map at all.
    IGameDestroyMap();
    if (load->path && MapCreate(load->path, 0, nullptr, 0))
        taken = 1;
    else
        LogMsg(LOG_ERROR, "Interface: the map of mission %u could not be created", load->mission);
    // Written before the early return, so the sender learns of a failure too; a sender that does
    // not care passes null.
    if (load->result)
        *load->result = taken;
    if (!taken)
        return;
    // Replaced on success only; a failed load leaves the flags of the map before it.
    s_missionConnectFlags = load->spawn;
    // The agents stand in the map's rectangle: the server's agents are placed there.
    Rect rect;
    MapGetRect(&rect);
    AgentSetWorldRect(rect);
}

uint32_t IGameWord(uintptr_t wparam, unsigned index);

void IGameTravelStarted(unsigned frameId, uintptr_t wparam)
{
    // A creation login also starts a travel, but its pregame and network wait must stay: the
    // creation frame opens over that pregame. For that reason the children are not destroyed here.
    if (s_flags & GAME_FLAG_LOGIN)
        return;
    s_flags = 0;
    FrameDestroyChildren(frameId);
    if (!s_loadingScreen)
    {
        IGameCreateStage(frameId, UI_GAME_CHILD_LOADING, UI_STANDIN_LOADING, 0);
        return;
    }
    // Missing payload reads as zeros. The array is local, so the loading screen has to copy the
    // three words while it is being created.
    const uint32_t travel[3] = {IGameWord(wparam, 0), IGameWord(wparam, 1), IGameWord(wparam, 2)};
    const unsigned loading =
        FrameCreate(frameId, GAME_CHILD_STYLES, UI_GAME_CHILD_LOADING, s_loadingScreen, (uintptr_t)travel, nullptr);
    FrameSetDepth(loading, 0);
}

// Tears down the view and the map, then takes the first case that applies: creation goes on, a
// pending travel carries on, creation's preview ends, a lost connection offers a return, and
// otherwise the player goes back to the login screen or character selection.
void IGameLeft(unsigned frameId, uint32_t code)
{
    if (const unsigned view = FrameGetChild(frameId, CONTROL_GAME_VIEW))
        FrameDestroy(view);
    IGameEndMap();
    DistrictCountsPurge();
    if (IGameCreationAnswers(UI_MSG_CREATION_QUERY_D))
        return;
    // The travel under way brings its own stages; going back to character selection here would
    // destroy them.
    if (MissionCliIsTravelPending())
        return;
    if (IGameCreationAnswers(UI_MSG_CREATION_QUERY_C))
    {
        // Character creation's preview game ended: creation goes, the pregame shows again.
        const unsigned create = IGameLiveChild(frameId, UI_GAME_CHILD_CHAR_CREATE);
        const unsigned pregame = IGameLiveChild(frameId, UI_GAME_CHILD_PREGAME);
        // Creation has just answered that it holds the game, so both it and the pregame beneath
        // must exist.
        ASSERT_TEXT(create, "createFrame");
        ASSERT_TEXT(pregame, "pregameFrame");
        FrameDestroy(create);
        FrameSendMsg(pregame, UI_GAME_MSG_LOAD_FINISHED, 0, 0);
        return;
    }
    // The stage is left alone until the player answers; IGameReconnectAnswer then either
    // reconnects or goes to the login screen.
    if (code == GAME_LEFT_CONNECTION_LOST && UiResumeHasRecord(UI_RESUME_CURRENT_GAME))
    {
        IGameReconnectPrompt(frameId, UI_GAME_CHILD_RECONNECT, GAME_TEXT_RECONNECT_LEFT, false);
        return;
    }
    if (s_flags & (GAME_FLAG_LOGIN | GAME_FLAG_TO_LOGIN))
    {
        s_flags &= ~(GAME_FLAG_LOGIN | GAME_FLAG_TO_LOGIN);
        IGameBackToLogin(frameId);
    }
    else
        IGameBackToCharSelect(frameId);
    // Codes 0 and 1 end the game without a message. The dialog must come after the stage change,
    // since that destroys every child of the Game frame and would take the dialog with it.
    if (code > 1)
    {
        LogMsg(LOG_ERROR, "Interface: the game was left with code %u", code);
        UiErrorRecord record = {};
        record.code = code;
        IGameErrorDialog(frameId, UI_GAME_CHILD_ERROR_LEFT, GAME_CONTEXT_LEFT, record);
    }
}

void IGameConnectionEnded(unsigned frameId, const uint32_t* words)
{
    const uint32_t code = words[0];
    // Code 0 reports no error, so neither the stage nor the reconnect record is touched.
    if (!code)
        return;
    // Done before the cases part ways, so no error code leaves the pregame disabled behind a wait
    // that has nothing to wait for.
    IGameEndNetWait(frameId);
    LogMsg(LOG_ERROR, "Interface: the game connection ended with code %u", code);
    // These two codes offer a return when a record of the game exists, and unlike the prompt in
    // IGameLeft this one counts down.
    if ((code == 5 || code == 187) && UiResumeHasRecord(UI_RESUME_CURRENT_GAME))
    {
        IGameReconnectPrompt(frameId, UI_GAME_CHILD_RECONNECT, GAME_TEXT_RECONNECT_LOST, true);
        return;
    }
    // From here on the game cannot be resumed, so its record goes and no later login offers it.
    UiResumeForget();
    if (code == 1)
    {
        // During a creation login code 1 changes no stage: the pregame that began the login is
        // still there.
        if (!(s_flags & GAME_FLAG_LOGIN))
            IGameBackToLogin(frameId);
        return;
    }
    if (code == 106 || code == 116)
    {
        // IGameOpenAccountScreen does nothing while a live window exists, so the old one is
        // destroyed to get a new one with these styles.
        if (const unsigned old = FrameGetChild(frameId, UI_GAME_CHILD_ACCOUNT_EDIT))
            FrameDestroy(old);
        IGameOpenAccountScreen(frameId, UI_GAME_CHILD_ACCOUNT_EDIT, GAME_ACCOUNT_EDIT_STYLES, 0);
        IGameMessageBox(frameId, UI_GAME_CHILD_NOTICE, TextEncodeString(GAME_TEXT_ACCOUNT_NOTICE));
        return;
    }
    // The payload's eight words: the code, then what the record of the connection carries.
    UiErrorRecord record = {};
    record.code = code;
    // Two of the eight words are used; the other fields of the record stay zero or null, which
    // means not present. Acknowledging the dialog leads to the login screen.
    record.flags = words[1];
    IGameErrorDialog(frameId, UI_GAME_CHILD_ERROR_CONNECTION, GAME_CONTEXT_CONNECTION, record);
}

// Yes (7) reconnects, or on failure returns to the login screen with a notice; No (8) forgets the
// record and returns to the login screen.
void IGameReconnectAnswer(unsigned frameId, uint32_t notify)
{
    if (notify == FRAME_NOTIFY_EX + 1)
    {
        UiResumeForget();
        IGameBackToLogin(frameId);
        return;
    }
    // Other notifications from the prompt, such as its destruction, are not answers and change
    // nothing.
    if (notify != FRAME_NOTIFY_EX)
        return;
    if (const unsigned prompt = FrameGetChild(frameId, UI_GAME_CHILD_RECONNECT))
        FrameDestroy(prompt);
    if (UiResumeReconnect())
        return;
    LogMsg(LOG_ERROR, "Interface: the reconnection could not be started");
    // The return to login destroys all children, so the notice has to be made after it.
    IGameBackToLogin(frameId);
    IGameMessageBox(frameId, UI_GAME_CHILD_ERROR_LEFT, TextEncodeString(GAME_TEXT_RECONNECT_FAILED));
}

// The concise skill text offer at the size it asks for, in the middle of the Game frame.
void IGameOpenConciseOffer(unsigned frameId)
{
    const unsigned offer = FrameCreate(frameId, 0, UI_GAME_CHILD_CONCISE_OFFER, s_conciseOffer, 0, u"ConciseOffer");
    if (!offer)
        return;
    // Anchored to no edge: it keeps to the middle as the Game frame's size changes.
    const Vec2 size = FrameMeasureUnbounded(offer);
    const Rect game = FrameGetClientRect(frameId);
    // Half of the space left over goes to each side: an offer of 400 by 200 in a game frame of
    // 1000 by 600 is placed at (300, 200).
    FrameSetRectAnchored(offer, {(game.x1 - game.x0 - size.x) / 2, (game.y1 - game.y0 - size.y) / 2}, size, 0);
}

// The account's preferences kept by the server: the login's record replaces what the last
// account left.
void IGameLoadAccountPrefs()
{
    // Done before looking for a record, so a login without one gets the defaults and not the
    // values of the account before.
    s_clients->resetServerPrefs();
    TArray<uint8_t> record;
    if (!s_clients->authData(&record))
    {
        LogMsg(LOG_ERROR, "Interface: the login brought no preference record; the defaults serve");
        return;
    }
    // An empty record is passed as length 0 with a null pointer, so the first element of an empty
    // array is not asked for.
    s_clients->loadAccountPrefs(record.Count(), record.Count() ? record.Ptr() : nullptr);
}

// The account's territory: none (with the four words after it zero) asks the player for one in
// account editing; a territory of the table is the installation's from now on.
void IGameAccountTerritory(unsigned frameId, const uint8_t* reply)
{
    int32_t territory;
    uint32_t extra[LOGIN_REPLY_TERRITORY_WORDS];
    // The reply is a plain byte block, so its words are copied out instead of being read through a
    // cast pointer.
    memcpy(&territory, reply + LOGIN_REPLY_TERRITORY_AT, sizeof(territory));
    memcpy(extra, reply + LOGIN_REPLY_TERRITORY_AT + sizeof(territory), sizeof(extra));
    // All four extra words must be zero as well: -1 with any of them set opens no account editing,
    // and the territory is still not stored.
    if (territory == LOGIN_TERRITORY_NONE && !extra[0] && !extra[1] && !extra[2] && !extra[3])
    {
        LogMsg(LOG_DEBUG, "Interface: the account has no territory; account editing asks for one");
        IGameOpenAccountScreen(frameId, UI_GAME_CHILD_ACCOUNT_EDIT, GAME_ACCOUNT_EDIT_STYLES, 0);
    }
    if (territory < 0 || territory >= GAME_TERRITORIES)
    {
        // -1 is an expected value and returns quietly; others outside 0 to 6, such as 7, are
        // logged.
        if (territory != LOGIN_TERRITORY_NONE)
            LogMsg(LOG_ERROR, "Interface: the login's territory %d is none of the table; not kept", territory);
        return;
    }
    s_clients->writeInstallTerritory((uint32_t)territory);
    PrefSetValue(GAME_PREF_TERRITORY, (uint32_t)territory);
}

// The languages the account may use: a text language its territory refuses moves to an allowed
// one, and a notice names the language left.
void IGameCheckLanguages(unsigned frameId)
{
    const uint32_t before = UiLanguageGet(UI_LANGUAGE_USE_TEXT);
    uint32_t reason = 0;
    // Asked before UiLanguageRevalidate, which may change the language; afterwards neither the
    // refusal nor its reason could be learned for the old one.
    const bool allowed = UiLanguageIsAllowed(before, UI_LANGUAGE_USE_TEXT, &reason);
    UiLanguageRevalidate();
    // The notice needs a refusal for the territory and a language that really changed. Any other
    // reason, or a language that stayed, passes silently.
    if (allowed || reason != GAME_LANGUAGE_REASON_TERRITORY || UiLanguageGet(UI_LANGUAGE_USE_TEXT) == before)
        return;
    if (const unsigned old = FrameGetChild(frameId, UI_GAME_CHILD_NOTICE))
        FrameDestroy(old);
    IGameMessageBox(frameId, UI_GAME_CHILD_NOTICE,
                    TextEncodeStringArgs(GAME_TEXT_LANGUAGE_LEFT, (unsigned)TEXT_PARAM_CODED_FIRST,
                                         TextEncodeString(LangGetNameTextId(before)), 0u));
}

void IGameLoginCompleted(unsigned frameId, const uint8_t* reply, uintptr_t bytes)
{
    // The fixed offsets below are read with no further test, so this length check has to stay
    // ahead of them all.
    if (!reply || bytes < NET_LOGIN_RECORD_BYTES)
    {
        LogMsg(LOG_ERROR, "Interface: a completed login without its reply (%u bytes); ignored", (unsigned)bytes);
        return;
    }
    uint32_t account[4];
    memcpy(account, reply + LOGIN_REPLY_ACCOUNT_ID_AT, sizeof(account));
    UiContextSetAccount(account);
    IGameLoadAccountPrefs();
    FriendClearAll();
    char16_t accountName[LOGIN_ACCOUNT_NAME_CHARS];
    memcpy(accountName, reply + LOGIN_REPLY_ACCOUNT_NAME_AT, sizeof(accountName));
    // The last character is given up for the terminator, so a name filling all 64 places is cut to
    // 63.
    accountName[LOGIN_ACCOUNT_NAME_CHARS - 1] = 0;
    MissionCliSetLoginText(accountName);
    // Key and name are kept beyond this call because IGameLoginReconnectAnswer needs them when the
    // player agrees to return.
    memcpy(s_loginCharacterGuid, reply + LOGIN_REPLY_CHARACTER_ID_AT, sizeof(s_loginCharacterGuid));
    memcpy(s_loginCharacterName, reply + LOGIN_REPLY_CHARACTER_NAME_AT, sizeof(s_loginCharacterName));
    s_loginCharacterName[LOGIN_CHARACTER_CHARS - 1] = 0;
    if (const unsigned pregame = IGameLiveChild(frameId, UI_GAME_CHILD_PREGAME))
        FrameSendMsg(pregame, UI_GAME_MSG_LOGIN_REPLY, (uintptr_t)reply, bytes);
    // The territory comes before the languages, because a text language can be refused on account
    // of the territory.
    IGameAccountTerritory(frameId, reply);
    IGameCheckLanguages(frameId);
    if (UiResumeHasRecord(UI_RESUME_ACCOUNT_LAST_GAME, s_loginCharacterGuid))
        IGameReconnectPrompt(frameId, UI_GAME_CHILD_RECONNECT_LOGIN, GAME_TEXT_RECONNECT_LOGIN, false);
    // Needs an offer screen, the pending preference and no offer already open, so a second login
    // does not stack another on top.
    if (s_conciseOffer && PrefGetFlag(GAME_PREF_CONCISE_OFFER_PENDING) &&
        !IGameLiveChild(frameId, UI_GAME_CHILD_CONCISE_OFFER))
        IGameOpenConciseOffer(frameId);
}

// After login: Yes plays the login's character and reconnects to its game, a failure shows a
// notice; No forgets the record.
void IGameLoginReconnectAnswer(unsigned frameId, uint32_t notify)
{
    if (notify != FRAME_NOTIFY_EX && notify != FRAME_NOTIFY_EX + 1)
        return;
    if (const unsigned prompt = FrameGetChild(frameId, UI_GAME_CHILD_RECONNECT_LOGIN))
        FrameDestroy(prompt);
    if (notify == FRAME_NOTIFY_EX + 1)
    {
        UiResumeForget();
        return;
    }
    // Resuming skips UiGameJoin, so what that would announce is done here: the play state and the
    // friend status, after the character's key and name are set.
    MissionCliSetCharacterGuid(s_loginCharacterGuid);
    MissionCliSetPlayerName(s_loginCharacterName);
    IGameBroadcastPlayState(1);
    FriendSetPlayerStatus(GAME_FRIEND_STATUS_ONLINE);
    if (UiResumeReconnect())
        return;
    LogMsg(LOG_ERROR, "Interface: the reconnection after login could not be started");
    IGameMessageBox(frameId, UI_GAME_CHILD_ERROR_LEFT, TextEncodeString(GAME_TEXT_RECONNECT_FAILED));
}

// The character selection's play record: its key and name go to the mission client, then the
// character plays.
// Creation may start: the creation frame over the pregame's scene.
void IGameCreationReady(unsigned frameId)
{
    // The message counts just as the end of a creation login. Once IGameCancelCreationLogin has
    // cleared the flag, a late one is ignored.
    if (!(s_flags & GAME_FLAG_LOGIN))
        return;
    IGameEndNetWait(frameId);
    const unsigned pregame = IGameLiveChild(frameId, UI_GAME_CHILD_PREGAME);
    if (IGameLiveChild(frameId, UI_GAME_CHILD_CHAR_CREATE) || !pregame || !s_creationScreen)
    {
        LogMsg(LOG_ERROR, "Interface: character creation may start, but %s; ignored",
               pregame ? (s_creationScreen ? "it exists already" : "there is no creation screen") : "there is no pregame");
        return;
    }
    // The pregame is told before the creation frame exists, since the new frame works over its
    // scene and gets its id as a parameter.
    FrameSendMsg(pregame, UI_PREGAME_MSG_CREATE_BEGIN, 0, 0);
    const UiCreateParam param = {(s_flags & GAME_FLAG_LOGIN_PAYLOAD) ? 1u : 0u, pregame};
    const unsigned create = FrameCreate(frameId, GAME_CHILD_STYLES, UI_GAME_CHILD_CHAR_CREATE, s_creationScreen,
                                        (uintptr_t)&param, nullptr);
    // Depth 1 against the pregame's 0 puts creation in front.
    FrameSetDepth(create, 1);
}

// The kind of character to create is chosen: the mission client's login reaches the creation game,
// a game connection that names no character.
void IGameStartCreationLogin(unsigned frameId, uintptr_t choice)
{
    // The payload flag is cleared first, so an earlier choice of kind 1 does not carry over into a
    // login for another kind.
    s_flags = (s_flags | GAME_FLAG_LOGIN) & ~GAME_FLAG_LOGIN_PAYLOAD;
    if (choice == 1)
        s_flags |= GAME_FLAG_LOGIN_PAYLOAD;
    if (const unsigned old = FrameGetChild(frameId, UI_GAME_CHILD_NET_WAIT))
        FrameDestroy(old);
    if (s_dialogs && s_dialogs->netWait)
        FrameCreate(frameId, 0xa0, UI_GAME_CHILD_NET_WAIT, s_dialogs->netWait, 0, nullptr);
    if (const unsigned pregame = IGameLiveChild(frameId, UI_GAME_CHILD_PREGAME))
        FrameEnable(pregame, false);
    // Set whether or not a wait dialog could be made: the pregame is disabled either way, and
    // IGameEndNetWait needs the flag to enable it again.
    s_flags |= GAME_FLAG_NET_WAIT;
    const uint8_t none[16] = {};
    MissionCliSetCharacterGuid(none);
    MissionCliSetPlayerName(u"");
    MissionCliTravelDefault(choice == 1);
}

// The network wait's cancel: the travel or connect under way is cancelled; the kind choice stays.
void IGameCancelCreationLogin(unsigned frameId)
{
    MissionCliCancelPending();
    IGameEndNetWait(frameId);
    // Without these flags the login is over for the rest of the code: creation no longer opens,
    // and the next travel may replace the stage.
    s_flags &= ~(GAME_FLAG_LOGIN | GAME_FLAG_LOGIN_PAYLOAD);
}

// Acts on the three outcomes of creation: 7 goes to the login screen, 8 leaves the creation game,
// and 9 plays the character just made.
void IGameCreationNotify(unsigned frameId, const FrameNotifyMsg& notify)
{
    switch (notify.notifyId)
    {
        case 7:
            IGameBackToLogin(frameId);
            break;
        case 8:
        {
            s_flags &= ~GAME_FLAG_LOGIN;
            // Listeners are asked to leave, but with a first word of 0 the Game frame's own
            // handler changes no flag, so the state is not marked as leaving.
            const uint32_t leave[2] = {0, 0};
            FrameBroadcastMsg(UI_MSG_GAME_LEAVE, (uintptr_t)leave, 0);
            break;
        }
        case 9:
        {
            const UiCreatedRecord* record = (const UiCreatedRecord*)notify.wparam;
            if (!record)
                break;
            // Must be cleared before the join: with the flag set, IGameTravelStarted would ignore
            // the travel and no loading screen would appear.
            s_flags &= ~GAME_FLAG_LOGIN;
            // One place more than the name can fill, zeroed beforehand, so a name of the full 20
            // characters still ends with a terminator.
            char16_t name[GAME_CHARACTER_NAME_CHARS + 1] = {};
            memcpy(name, record->name, sizeof(char16_t) * GAME_CHARACTER_NAME_CHARS);
            uint8_t key[16];
            memcpy(key, record->value, sizeof(key));
            MissionCliSetCharacterGuid(key);
            MissionCliSetPlayerName(name);
            const unsigned bytes = record->summaryBytes <= sizeof(record->summary) ? record->summaryBytes : 0;
            UiGameJoin(frameId, record->value5, nullptr, GAME_FRIEND_STATUS_UNSET, name, bytes, record->summary);
            break;
        }
        default:
            break;
    }
}

void IGamePlay(unsigned frameId, const UiChPlayRecord* play)
{
    if (!play)
        return;
    char16_t name[UI_PREGAME_NAME_CHARS + 1] = {};
    memcpy(name, play->name, sizeof(play->name));
    MissionCliSetCharacterGuid(play->value);
    MissionCliSetPlayerName(name);
    // A length larger than the array counts as 0, so no byte beyond the record is read.
    const unsigned bytes = play->summaryBytes <= sizeof(play->summary) ? play->summaryBytes : 0;
    // With neither a mission nor a key given, IGameJoinTarget picks the destination from the
    // character's summary.
    UiGameJoin(frameId, UI_MISSION_NONE, nullptr, play->status, name, bytes, play->summary);
}

// A server's message box: its text is checked before it is shown.
void IGameServerMessage(unsigned frameId, const MissionTextPayload* payload)
{
    if (!payload || !payload->text)
        return;
    const uint16_t* text = (const uint16_t*)payload->text;
    // Both validity and length are tested, within 122 words, so a text without an end is dropped
    // rather than read on.
    if (!TextValidateCodedBounded(text, GAME_SERVER_TEXT_WORDS))
    {
        LogMsg(LOG_ERROR, "Interface: a server message that is not a valid text was dropped");
        return;
    }
    IGameMessageBox(frameId, UI_GAME_CHILD_MESSAGE_BOX, text);
}

// Reads a 32-bit word of a message payload. A null payload reads as 0, so handlers can skip the
// test, but the caller must know that the payload reaches to `index`.
uint32_t IGameWord(uintptr_t wparam, unsigned index)
{
    uint32_t word = 0;
    if (wparam)
        memcpy(&word, (const uint8_t*)wparam + 4 * index, 4);
    return word;
}

// A word of a payload of pointer-sized words.
uintptr_t IGameWide(uintptr_t wparam, unsigned index)
{
    // The step is the size of a pointer, 8 bytes in a 64-bit build, where IGameWord steps by 4. A
    // payload that holds pointers must be read with this one.
    return wparam ? ((const uintptr_t*)wparam)[index] : 0;
}

// The party client's reason: a question whether to travel to the last target again.
void IGameQuestion(unsigned frameId, const uint16_t* text)
{
    // An empty text asks nothing, and a question already open stays.
    if (!text || !text[0])
        return;
    if (!s_dialogs || !s_dialogs->question)
    {
        LogMsg(LOG_ERROR, "Interface: a question with no dialogs to show it");
        return;
    }
    if (const unsigned old = FrameGetChild(frameId, UI_GAME_CHILD_QUESTION))
        FrameDestroy(old);
    s_dialogs->question(frameId, UI_GAME_CHILD_QUESTION, text);
}

void IGameQuestionAnswer(unsigned frameId, uint32_t notify)
{
    // Yes repeats the journey with the stored target and flags. UiGameTravel then stores the same
    // values again, so another failure can be asked about in the same way.
    if (notify == UI_QUESTION_NOTIFY_YES)
        UiGameTravel(frameId, s_travelTarget, s_travelFlags);
    else if (notify == UI_QUESTION_NOTIFY_NO)
        FrameBroadcastMsg(UI_MSG_PREGAME_INPUT, 0, 0);
}

void IGameSkillFiles(uintptr_t wparam)
{
    const unsigned count = (unsigned)IGameWide(wparam, 0);
    const uint32_t* ids = (const uint32_t*)IGameWide(wparam, 1);
    if (!count || !ids)
        return;
    if (s_skillFiles)
        s_skillFiles(count, ids);
    else
        LogMsg(LOG_DEBUG, "Interface: %u skill files arrived with no skill module to take them", count);
}

// The target of a character to play (see UiGameJoin).
UiTravelTarget IGameJoinTarget(uint32_t mission, const uint32_t* key, bool summary)
{
    if (mission != UI_MISSION_NONE)
        return UiTravelTarget::ByMission(mission);
    // One nonzero word makes it a key; four zeros count as none.
    if (key && (key[0] | key[1] | key[2] | key[3]))
        return UiTravelTarget::ByKey(key);
    if (ParamGetFlag(PARAM_RESETMAP))
        return UiTravelTarget::ByMission(0);
    if (!summary)
        return UiTravelTarget::ByMission(0);
    if (UiChSummaryHasHallId(s_summary))
        return UiTravelTarget::ByKey(s_summary.hallId);
    // A mission out of range has no district to look up. It is passed on as it is, and UiGameJoin
    // turns it into mission 0.
    if (s_summary.mission >= UI_MISSION_NONE)
        return UiTravelTarget::ByMission(s_summary.mission);
    int32_t territory = 0;
    uint32_t language = 0;
    UiGetPreferredDistrict(s_summary.mission, &territory, &language);
    // The preferred district is used if its territory matches the account's; otherwise the mission
    // is asked for with no district of its own.
    if (GmTerritoriesMatch((int32_t)NetGameClientGetAccountTerritory(), territory))
        return UiTravelTarget::ByMission(s_summary.mission, 0, (int32_t)language, territory);
    return UiTravelTarget::ByMission(s_summary.mission);
}

} // namespace

UiTravelTarget UiTravelTarget::NoTarget()
{
    // Here and in the builders below, -1 is the language and -3 the territory of a target that
    // names neither.
    return {{0, 0, 0, 0}, 0, -1, UI_MISSION_NONE, -3, KIND_NONE};
}

UiTravelTarget UiTravelTarget::ByKey(const uint32_t key[4])
{
    return {{key[0], key[1], key[2], key[3]}, 0, -1, UI_MISSION_NONE, -3, KIND_DISTRICT};
}

UiTravelTarget UiTravelTarget::ByMission(uint32_t mission)
{
    return {{0, 0, 0, 0}, 0, -1, mission, -3, KIND_MISSION};
}

UiTravelTarget UiTravelTarget::ByMission(uint32_t mission, uint32_t number, int32_t language, int32_t territory)
{
    // The parameters run mission, number, language, territory, while the struct takes number,
    // language, mission, territory; swapping two of them would still compile.
    return {{0, 0, 0, 0}, number, language, mission, territory, KIND_MISSION};
}

// Starts play for a character: announces the play state, reads the summary, picks the target and
// travels. The key and name must already be with the mission client, since they are not passed on
// from here.
void UiGameJoin(unsigned frameId, uint32_t mission, const uint32_t districtKey[4], uint32_t friendStatus,
                const char16_t* name, unsigned dataBytes, const uint8_t* data)
{
    IGameBroadcastPlayState(1);
    // The unset value 4 becomes online (1); any other status goes through as the player chose it.
    FriendSetPlayerStatus(friendStatus == GAME_FRIEND_STATUS_UNSET ? GAME_FRIEND_STATUS_ONLINE : friendStatus);
    // Emptied first, so a character with a bad or missing summary does not inherit the one played
    // before.
    s_summary = UiChSummary();
    s_summaryName[0] = 0;
    bool summary = false;
    if (name && name[0])
    {
        summary = data && dataBytes <= NET_CHARACTER_BYTES && UiChSummaryDecode(&s_summary, dataBytes, data, nullptr);
        if (summary)
            StrCopy(s_summaryName, name, GAME_CHARACTER_NAME_CHARS);
        else
            LogMsg(LOG_ERROR, "Character summary invalid for '%S'.  Please log in with this character to correct the problem.",
                   name);
    }
    UiTravelTarget target = IGameJoinTarget(mission, districtKey, summary);
    if (target.kind == UiTravelTarget::KIND_MISSION)
    {
        const ConstMissionClientData* row =
            target.mission < UI_MISSION_NONE ? ConstMissionGetClientData(target.mission) : nullptr;
        // A mission that does not exist, or whose type 21 allows no travel, becomes mission 0, so
        // the player still arrives somewhere. UiGameTravel itself refuses an unknown mission.
        if (!row || row->mapType == GAME_MISSION_TYPE_NO_TRAVEL)
            target.mission = 0;
    }
    UiGameTravel(frameId, target, 0);
}

// Builds the character's summary from its present look and the kept values, and sends it to the
// server. Returns 1 when it was sent and 0 when something was missing or nothing came of the
// update.
int UiGameUploadCharacterSummary(uint32_t mission, uint32_t locationFlag, uint32_t missionValue)
{
    CompositeSummary look{};
    if (!s_composite || !s_composite->getSummary || !s_composite->getSummary(&look))
        return 0;
    const uint32_t profession = CharDataAppearanceGet(GAME_APPEARANCE_PROFESSION, look.appearance);
    if (profession >= UI_CH_SUMMARY_PROFESSIONS)
    {
        LogMsg(LOG_ERROR, "Interface: character summary profession invalid (%u); the summary is not sent", profession);
        return 0;
    }
    // UI_MISSION_NONE asks for the player's present mission, which may itself be none; that is why
    // the range is tested after this step.
    if (mission == UI_MISSION_NONE)
        mission = MissionCliGetPlayerMission();
    const char16_t* name = MissionCliGetPlayerName();
    if (mission >= UI_MISSION_NONE || !name || !name[0])
        return 0;
    // Must run before the state is filled: the look gives appearance and items, while the level,
    // secondary profession, badges and the like are carried over from this kept summary.
    IGameSummaryOf(name);
    UiChSummaryState state = {};
    state.isPvp = s_summary.isPvp;
    state.location = locationFlag != 0;
    state.mission = mission;
    state.missionValue = missionValue;
    // A guild hall is named by the own guild's key once the hall is known.
    const ConstMissionClientData* row = ConstMissionGetClientData(mission);
    // The key is added just when the own hall is known and member data exists; otherwise it stays
    // zero, and a later join goes by the mission.
    if (row && row->mapType == GAME_MISSION_TYPE_GUILD_HALL && GuildCliGetHallMission() != UI_MISSION_NONE)
        if (const uint8_t* guild = GuildCliGetPlayerMemberData())
            memcpy(state.hallId, guild, sizeof(state.hallId));
    state.appearance = look.appearance;
    state.chapter = s_summary.chapter;
    state.profSecondary = s_summary.profSecondary;
    state.level = s_summary.level;
    state.visFlag3 = s_summary.visFlag3;
    state.badge0 = s_summary.badge0;
    state.badge1 = s_summary.badge1;
    const unsigned count = look.count < COMPOSITE_SUMMARY_ITEMS ? look.count : COMPOSITE_SUMMARY_ITEMS;
    for (unsigned i = 0; i < count; ++i)
    {
        if (s_composite->isItem && !s_composite->isItem(look.itemIds[i]))
        {
            LogMsg(LOG_ERROR, "Interface: character summary item invalid (%u); left out", look.itemIds[i]);
            continue;
        }
        // Written at the running count, so items left out leave no gap: of three with the second
        // invalid, the first and third land in places 0 and 1.
        state.items[state.itemCount++] = {look.itemIds[i], look.dyeColors[i], look.dyeTints[i]};
    }
    if (!UiChSummaryUpdate(&s_summary, state))
        return 0;
    const std::vector<uint8_t> record = UiChSummaryPack(s_summary);
    s_account->characterCreate(name, MissionCliGetCharacterGuid(), (unsigned)record.size(), record.data());
    return 1;
}

void UiGameSetComposite(const UiGameComposite* composite)
{
    // Just the pointer is kept, so the table must live as long as it is set. With null no summary
    // is uploaded.
    s_composite = composite;
}

void UiGameSetAccount(const UiGameAccount* account)
{
    s_account = account ? account : &s_netAccount;
}

void UiGameSetClients(const UiGameClients* clients)
{
    // Null brings back the real clients, so s_clients can be called through without a test.
    s_clients = clients ? clients : &s_realClients;
}

void UiGameSetSkillFilesProc(UiGameSkillFilesProc proc)
{
    s_skillFiles = proc;
}

void UiGameSetLoadingScreen(FrameProc proc)
{
    s_loadingScreen = proc;
}

void UiGameSetCreationScreen(FrameProc proc)
{
    s_creationScreen = proc;
}

void UiGameSetPregameScreen(FrameProc proc)
{
    // Read when the next pregame is created; a pregame already on screen stays as it is.
    s_pregameScreen = proc;
}

void UiGameSetGameView(FrameProc proc)
{
    s_gameView = proc;
}

void UiGameSetAccountScreens(FrameProc create, FrameProc edit)
{
    s_accountCreateScreen = create;
    s_accountEditScreen = edit;
}

void UiGameSetStoreScreen(FrameProc proc)
{
    s_storeScreen = proc;
}

void UiGameSetConciseOffer(FrameProc proc)
{
    s_conciseOffer = proc;
}

void UiGameSetDialogs(const UiGameDialogs* dialogs)
{
    // Null is allowed: errors and prompts are then logged, and plain message boxes are dropped.
    s_dialogs = dialogs;
}

void UiGameRegister()
{
    static const MsgSendDesc send[] = {MsgSendRow(s_gameSend176), MsgSendRow(s_gameSend177),
                                       MsgSendRow(s_gameSend178)};
    MsgChannelRegister(0, nullptr, send, arrsize(send), nullptr, 0);
}

UiState UiGetState()
{
    uint32_t state = UI_STATE_NONE;
    // The Game frame writes the answer through the pointer. With no such frame nothing is written
    // and the result is UI_STATE_NONE.
    FrameBroadcastMsg(UI_MSG_GET_STATE, (uintptr_t)&state, 0);
    return (UiState)state;
}

// Travels by one of two ways: through the mission client, which finds a game server, or with a
// command over the game connection already open. The frame id is not used.
void UiGameTravel(unsigned, const UiTravelTarget& target, uint32_t flags)
{
    // Stored before anything can fail, so the travel question can repeat a journey that did not
    // come about.
    s_travelTarget = target;
    s_travelFlags = flags;
    // Without a game connection (or while observing, or before the server allows a resume) the
    // mission client travels: the authentication server names a game server for the target and the
    // mission client connects to it. (The net-cancel dialog that would let the player stop the
    // wait is not part of this build.)
    MsgConn* conn = GcGameCmdGetConn();
    if (!conn || MissionCliIsObserver() || MissionCliHasStateFlag1())
    {
        switch (target.kind)
        {
            case UiTravelTarget::KIND_MISSION:
            {
                const ConstMissionClientData* row =
                    target.mission < UI_MISSION_NONE ? ConstMissionGetClientData(target.mission) : nullptr;
                if (!row)
                {
                    LogMsg(LOG_ERROR, "Interface: travel to mission %u, which is none", target.mission);
                    return;
                }
                // Types 2, 14 and 18 raise the flag that MissionCliGetGameType takes beside the
                // mission.
                const uint32_t regionFlag = row->mapType == 2 || row->mapType == 14 || row->mapType == 18;
                MissionCliRedirect(MissionCliGetGameType(target.mission, regionFlag), target.mission, target.territory,
                                   target.districtNumber, target.language);
                break;
            }
            case UiTravelTarget::KIND_DISTRICT:
                MissionCliTravel(UI_TRAVEL_DISTRICT_KEY, (const uint8_t*)target.districtKey);
                break;
            case UiTravelTarget::KIND_OUTPOST:
                // In the order of the call above: game type 1, mission 0, territory -3 and
                // language -1 for none, and district number 0.
                MissionCliRedirect(1, 0, -3, 0, -1);
                break;
            default:
                break;
        }
        return;
    }
    switch (target.kind)
    {
        case UiTravelTarget::KIND_DISTRICT:
        {
            // The first word is the command number and must match the row registered by
            // UiGameRegister: 176 by key, 177 by mission, 178 for an outpost.
            GameCmdTravelKey cmd = {176, {}, flags};
            memcpy(cmd.key, target.districtKey, sizeof(cmd.key));
            MsgConnSend(conn, sizeof(cmd), &cmd);
            break;
        }
        case UiTravelTarget::KIND_MISSION:
        {
            // The district number travels in one byte, so just its low eight bits are kept: 300
            // would arrive as 44.
            const GameCmdTravelMission cmd = {177, target.mission, target.territory, target.districtNumber & 0xFF,
                                              target.language, flags};
            MsgConnSend(conn, sizeof(cmd), &cmd);
            break;
        }
        case UiTravelTarget::KIND_OUTPOST:
        {
            const GameCmdTravelOutpost cmd = {178, flags};
            MsgConnSend(conn, sizeof(cmd), &cmd);
            break;
        }
        default:
            break;
    }
}

uintptr_t UiGameFrameProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    const unsigned frameId = hdr.frameId;
    switch (hdr.msgId)
    {
        case FRAME_MSG_CREATE:
            ASSERT_TEXT(!s_instance++, "!s_instance++");
            UiFrameFillParent(frameId);
            for (uint32_t msg : s_gameMessages)
                FrameRegisterMsg(frameId, msg);
            IGameEnterPregame(frameId);
            break;
        case FRAME_MSG_DESTROY:
            ASSERT_TEXT(!--s_instance, "!--s_instance");
            // The frame's end counts as leaving the map, so the summary is still uploaded. The
            // flags are cleared after it, because IGameEndMap reads them.
            IGameEndMap();
            s_flags = 0;
            s_missionConnectFlags = 0;
            break;
        case UI_MSG_GET_STATE:
            if (wparam)
                *(uint32_t*)wparam = IGameState(frameId);
            return 0;
        case UI_MSG_AGENT_INIT_REPORTING:
            IGameCreateView(frameId);
            return 0;
        case UI_MSG_AGENT_SET:
            // A view that already exists is the usual case here, so it is tested first;
            // IGameCreateView would log it as an error.
            if (!IGameLiveChild(frameId, CONTROL_GAME_VIEW))
                IGameCreateView(frameId);
            return 0;
        case UI_MSG_LOAD_MAY_CLOSE:
            if (s_missionConnectFlags & 1)
                if (const unsigned loading = IGameLiveChild(frameId, UI_GAME_CHILD_LOADING))
                    FrameSendMsg(loading, UI_GAME_MSG_LOAD_FINISHED, 0, 0);
            return 0;
        case UI_MSG_CHAR_CREATE_READY:
            IGameCreationReady(frameId);
            return 0;
        case UI_MSG_MISSION_NOTICE:
            s_clients->returnNotice(wparam);
            return 0;
        case UI_MSG_MAP_LOAD:
            if (wparam)
                IGameMapLoad((const MissionMapLoad*)wparam);
            return 0;
        case UI_MSG_TRAVEL_STARTED:
            IGameTravelStarted(frameId, wparam);
            return 0;
        case UI_MSG_GAME_LEAVE:
            // The second word chooses where leaving leads: nonzero to character selection, 0 to
            // the login screen. IGameLeft acts on it when the game is really left.
            if (IGameWord(wparam, 0))
            {
                s_flags |= GAME_FLAG_LEAVING;
                if (IGameWord(wparam, 1))
                    s_flags &= ~GAME_FLAG_TO_LOGIN;
                else
                    s_flags |= GAME_FLAG_TO_LOGIN;
            }
            return 0;
        case UI_MSG_GAME_LEFT:
            IGameLeft(frameId, IGameWord(wparam, 0));
            return 0;
        case UI_MSG_CONNECTION_ENDED:
        {
            uint32_t words[8];
            // Eight words are read whatever the code is, so a sender's payload must be that long,
            // or null, which reads as code 0.
            for (unsigned i = 0; i < 8; ++i)
                words[i] = IGameWord(wparam, i);
            IGameConnectionEnded(frameId, words);
            return 0;
        }
        case UI_MSG_SERVER_MESSAGE:
            IGameServerMessage(frameId, (const MissionTextPayload*)wparam);
            return 0;
        case UI_MSG_SEND_SUMMARY:
            UiGameUploadCharacterSummary(IGameWord(wparam, 0), IGameWord(wparam, 1), IGameWord(wparam, 2));
            return 0;
        case UI_MSG_SKILL_FILES:
            IGameSkillFiles(wparam);
            return 0;
        case UI_MSG_QUESTION:
            IGameQuestion(frameId, (const uint16_t*)IGameWide(wparam, 1));
            return 0;
        case UI_MSG_PLAY_ACCOUNT:
            MissionCliSetLoginText(UiGetStartRecord()->email);
            // No name and no summary are given, so the player goes to mission 0.
            UiGameJoin(frameId, UI_MISSION_NONE, nullptr, GAME_FRIEND_STATUS_UNSET, nullptr, 0, nullptr);
            return 0;
        case FRAME_MSG_NOTIFY:
        {
            const FrameNotifyMsg& notify = *(const FrameNotifyMsg*)wparam;
            // Acknowledging a broken connection returns to the login screen.
            if (notify.childCode == UI_GAME_CHILD_ERROR_CONNECTION && notify.notifyId == FRAME_NOTIFY_EX)
            {
                // The stage changes before the broadcast, so the pregame that gets its input back
                // is the new one.
                IGameBackToLogin(frameId);
                FrameBroadcastMsg(UI_MSG_PREGAME_INPUT, 0, 0);
                return 0;
            }
            if (notify.childCode == UI_GAME_CHILD_RECONNECT)
            {
                IGameReconnectAnswer(frameId, notify.notifyId);
                return 0;
            }
            if (notify.childCode == UI_GAME_CHILD_QUESTION)
            {
                IGameQuestionAnswer(frameId, notify.notifyId);
                return 0;
            }
            if (notify.childCode == UI_GAME_CHILD_RECONNECT_LOGIN)
            {
                IGameLoginReconnectAnswer(frameId, notify.notifyId);
                return 0;
            }
            if (notify.childCode == UI_GAME_CHILD_PREGAME && notify.notifyId == UI_PREGAME_NOTIFY_LOGIN)
            {
                IGameLoginCompleted(frameId, (const uint8_t*)notify.wparam, notify.lparam);
                return 0;
            }
            if (notify.childCode == UI_GAME_CHILD_CHAR_CREATE)
            {
                IGameCreationNotify(frameId, notify);
                return 0;
            }
            if (notify.childCode == UI_GAME_CHILD_PREGAME && notify.notifyId == UI_PREGAME_NOTIFY_KIND_CHOSEN)
            {
                IGameStartCreationLogin(frameId, notify.wparam);
                return 0;
            }
            if (notify.childCode == UI_GAME_CHILD_NET_WAIT)
            {
                // Other notifications from the wait are swallowed; the wait itself is taken down
                // by IGameEndNetWait.
                if (notify.notifyId == FRAME_NOTIFY_EX + 1)
                    IGameCancelCreationLogin(frameId);
                return 0;
            }
            if (notify.childCode == UI_GAME_CHILD_PREGAME && notify.notifyId == UI_PREGAME_NOTIFY_STORE)
            {
                IGameOpenStore(frameId, notify.childId, (const uint32_t*)notify.wparam);
                return 0;
            }
            if (notify.childCode == UI_GAME_CHILD_STORE && notify.notifyId == FRAME_NOTIFY_EX)
            {
                if (const unsigned pregame = IGameLiveChild(frameId, UI_GAME_CHILD_PREGAME))
                {
                    // Undoes the hiding done by IGameOpenStore, and has to precede the selection
                    // message so that it reaches a pregame on show.
                    FrameSendMsg(pregame, UI_PREGAME_MSG_SHOW, 1, 0);
                    FrameSendMsg(pregame, UI_PREGAME_MSG_SELECT_FORWARD, 0, 0);
                }
                return 0;
            }
            if (notify.childCode == UI_GAME_CHILD_PREGAME && notify.notifyId == UI_PREGAME_NOTIFY_CREATE_ACCOUNT)
            {
                // wparam -> the account territory. Text language 7 in territory 5 or 6 makes its
                // accounts on the web.
                const int32_t territory = notify.wparam ? *(const int32_t*)notify.wparam : 0;
                if (TextGetLanguage() == GAME_WEB_ACCOUNT_LANGUAGE && (territory == 5 || territory == 6))
                    UiOpenUrlById(GAME_URL_WEB_ACCOUNT);
                else
                    IGameOpenAccountScreen(frameId, UI_GAME_CHILD_ACCOUNT_CREATE, 0, notify.wparam);
                return 0;
            }
            if (notify.childCode == UI_GAME_CHILD_PREGAME && notify.notifyId == UI_PREGAME_NOTIFY_ACCOUNT_SETTINGS)
            {
                IGameOpenAccountScreen(frameId, UI_GAME_CHILD_ACCOUNT_EDIT, 0, 0);
                return 0;
            }
            if (notify.childCode == UI_GAME_CHILD_PREGAME && notify.notifyId == UI_PREGAME_NOTIFY_EDIT_ACCOUNT)
            {
                IGameOpenAccountScreen(frameId, UI_GAME_CHILD_ACCOUNT_EDIT, GAME_ACCOUNT_RESET_STYLES, 0);
                return 0;
            }
            if ((notify.childCode == UI_GAME_CHILD_ACCOUNT_EDIT || notify.childCode == UI_GAME_CHILD_ACCOUNT_CREATE) &&
                notify.notifyId == FRAME_NOTIFY_EX)
            {
                if (const unsigned pregame = IGameLiveChild(frameId, UI_GAME_CHILD_PREGAME))
                    FrameSendMsg(pregame, UI_PREGAME_MSG_SHOW, 1, 0);
                return 0;
            }
            if (notify.childCode == UI_GAME_CHILD_PREGAME && notify.notifyId == UI_PREGAME_NOTIFY_PLAY)
            {
                IGamePlay(frameId, (const UiChPlayRecord*)notify.wparam);
                return 0;
            }
            // Notifications that matched none of the cases go on to the default handling, as does
            // FRAME_MSG_CREATE and FRAME_MSG_DESTROY.
            break;
        }
        case UI_MSG_TRAVEL_549:
            // The travel messages pass flag 1, where joining a character passes 0; the value goes
            // out with the travel command.
            UiGameTravel(frameId, UiTravelTarget::ByMission(549), 1);
            return 0;
        case UI_MSG_TRAVEL_DISTRICT:
            if (wparam)
                UiGameTravel(frameId, UiTravelTarget::ByKey((const uint32_t*)wparam), 1);
            return 0;
        case UI_MSG_TRAVEL_LAST:
            UiGameTravel(frameId, UiTravelTarget::ByMission(MissionCliGetPlayerMission()), 1);
            return 0;
        case UI_MSG_TRAVEL_OUTPOST:
        {
            UiTravelTarget target = UiTravelTarget::NoTarget();
            target.kind = UiTravelTarget::KIND_OUTPOST;
            UiGameTravel(frameId, target, 1);
            return 0;
        }
        case UI_MSG_TRAVEL_MISSION:
            // The payload runs mission, territory, language, number, which differs from the order
            // of ByMission, so the words are taken as 0, 3, 2, 1.
            UiGameTravel(frameId,
                         UiTravelTarget::ByMission(IGameWord(wparam, 0), IGameWord(wparam, 3),
                                                   (int32_t)IGameWord(wparam, 2), (int32_t)IGameWord(wparam, 1)),
                         1);
            return 0;
        default:
            break;
    }
    return FrameDefProc(hdr, wparam, lparam);
}
