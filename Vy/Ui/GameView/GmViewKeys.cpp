/*
 * Turns key presses and releases that reach the game view into actions on targets, windows, chat,
 * camera, party and world map. GmViewRegisterKeys claims the keys for the current role and resets
 * the held switches; GmViewOnKeyCommand then offers a press to the developer commands, the debug
 * camera, the world map and walking before its own switch, and GmViewOnKeyRelease undoes what a
 * held key turned on. Most questions about targets, agents and the party go through the GmKeyWorld
 * table, which tests can replace. The name switches and s_keyFlags carry state between a press and
 * its release.
 */
#include "Vy/Ui/GameView/GmViewKeys.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Log.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameInput.h"
#include "Vy/AgentView/AgentView.h"
#include "Vy/AgentView/AvAgent.h"
#include "Vy/AgentView/AvCharEntry.h"
#include "Vy/AgentView/AvSelect.h"
#include "Vy/Char/CharCli.h"
#include "Vy/Const/ConstMission.h"
#include "Vy/Mission/MissionCli.h"
#include "Vy/Party/PartyCli.h"
#include "Vy/Ui/Camera/GmCamera.h"
#include "Vy/Ui/Camera/GmWalk.h"
#include "Vy/Ui/GameView/GmHud.h"
#include "Vy/Ui/GameView/GmSkill.h"
#include "Vy/Ui/GameView/GmView.h"
#include "Vy/Ui/GameView/GmViewDialog.h"
#include "Vy/Ui/GameView/GmViewInput.h"
#include "Vy/Ui/GameView/GmViewLocal.h"
#include "Vy/Ui/GameView/GmViewMsgs.h"
#include "Vy/Ui/Hud/GmHudParts.h"
#include "Vy/Ui/Hud/GmWorldAction.h"
#include "Vy/Ui/Hud/HudWorld.h"
#include "Vy/Ui/Dialog/UiDlg.h"
#include "Vy/Ui/Options/Options.h"
#include "Engine/Gr/GrDevice.h"

namespace
{

constexpr uint32_t KEY_FLAGS = 4;
constexpr uint32_t MOD_SHIFT = 0x4; // the modifier bit the commands read as "reverse"
// Held with key 136 it makes that press do nothing, though the press still counts as handled.
constexpr uint32_t MOD_CTRL = 0x2;

// Registered only while playing.
constexpr uint32_t s_playerKeys[] = {175, 204, 129, 130, 131, 132, 178, 179, 180, 181, 205, 134, 316, 315,
                                     143, 138, 139, 194, 253, 142, 202, 203, 184, 301};
// Both ends of a range are included: {164, 171} registers eight keys. A registered key that
// neither an earlier handler nor the command switch takes is answered with 0.
constexpr uint32_t s_playerRanges[][2] = {{164, 171}, {229, 236}, {237, 244}, {245, 252},
                                          {262, 269}, {270, 277}, {278, 285}, {286, 293}};
// Registered always.
constexpr uint32_t s_commonKeys[] = {128, 302, 176, 206, 207, 133, 317, 310, 140, 185, 186, 228, 194, 191,
                                     189, 182, 189, 309, 303, 144, 208, 218, 136, 190, 161, 137, 148, 304,
                                     147, 188, 195, 149, 227, 158, 196, 197, 159, 160, 300, 305, 306, 219};
constexpr uint32_t s_commonRanges[][2] = {{209, 213}, {150, 157}, {198, 201}, {214, 217}, {258, 261},
                                          {220, 222}, {294, 297}, {223, 226}, {254, 257}};

// A game master's developer keys, registered with their own flags; they act only with modifiers 6.
constexpr uint32_t s_devKeys[] = {65, 68, 69, 70, 75, 76, 79, 80, 82, 83, 84, 86, 90,
                                  33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 26, 27};
constexpr uint32_t DEV_KEY_FLAGS = 0x29;
constexpr uint32_t DEV_KEY_RELEASE_FLAGS = 5; // so that the concise-text key's release arrives
constexpr uint32_t DEV_MODIFIERS = 6;
constexpr uint32_t DEV_DIALOG_CLASS_FLAGS = 65;
constexpr unsigned DEV_POSTPROC_PRESETS = 9;
enum : uint32_t
{
    DEV_KEY_POINT_PREVIOUS = 26,
    DEV_KEY_POINT_NEXT = 27,
    DEV_KEY_MAP_PATHS = 33,
    DEV_KEY_MAP_PROPS = 39,
    DEV_KEY_PROP_UNDER_CURSOR = 42,
    DEV_KEY_MAP_TERRAIN = 75,
    DEV_KEY_AGENTS_RESYNC = 83,
    DEV_KEY_MAP_VIS_DEBUG = 86,
    DEV_KEY_SOUND_DIALOG = 36,
    DEV_KEY_TEXT_DIALOG = 37,
    DEV_KEY_POSTPROC = 38,
    DEV_KEY_GR_DEBUG = 40,
    DEV_KEY_WRITE = 41,
    DEV_KEY_CONCISE = 68,
    DEV_KEY_NOTHING = 69,
    DEV_KEY_FREE_CAMERA = 70,
    DEV_KEY_SKILL_USE = 76,
    DEV_KEY_UNHANDLED = 82,
    DEV_KEY_TELEPORT = 84,
    DEV_KEY_HOTKEY = 90,
};
constexpr uint32_t DEV_CAMERA_FREE = 2;

// -1 means no preset is applied; otherwise it runs from 0 to DEV_POSTPROC_PRESETS - 1.
int32_t s_devPostProc = -1; // the preset the developer key last applied
// -1 before the first step. It may be out of range for the current list, so IDevStepPoint checks
// it against the count on each press.
int32_t s_devPoint = -1;    // the entry of the map's point list the point keys last moved to
bool s_devGrDebug = false;

// Window rows and mobile-menu tabs of the toggle keys.
enum : unsigned
{
    ROW_ATTRIBUTES = 8,
    ROW_DECK = 10,
    ROW_FRIENDS = 13,
    ROW_GUILD = 14,
    ROW_HELP = 16,
    ROW_INVENTORY = 17,
    ROW_INV_AGGREGATE = 19,
    ROW_MAP = 23,
    ROW_OBSERVE_SELECT = 26,
    ROW_PARTY_MINIONS = 29,
    ROW_PARTY_SEARCH = 30,
    ROW_PVP_ITEM_CREATE = 39,
    ROW_QUEST = 40,
    ROW_SCORE_CHART = 42,
};

// Chat window control messages.
enum : uint32_t
{
    CHAT_MSG_OPEN = 84,
    CHAT_MSG_REPLY = 85,
    CHAT_MSG_IS_OPEN = 86,
    CHAT_MSG_CLOSE = 87,
    CHAT_MSG_FOCUS = 88,
    CHAT_MSG_SET_TEXT = 89,
};

constexpr uint32_t WEAPON_MSG_SELECT = 84, WEAPON_MSG_CYCLE = 85;
constexpr uint32_t COMPASS_MSG_COMMAND = 88, COMPASS_MSG_CANCEL = 89;
constexpr uint32_t WORLD_MAP_MSG_SHOW = 84;
// State of the map, kept as its frame's user data. Showing sets 0 and hiding sets 1; only 2 counts
// as full and swallows the other keys.
constexpr uint32_t WORLD_MAP_OPENING = 0, WORLD_MAP_CLOSING = 1, WORLD_MAP_OPEN = 2;
constexpr uint32_t WORLD_MAP_STYLES = 0xA0;
// Length in seconds of both the fade and the timer started beside it, so the two end together.
constexpr float WORLD_MAP_FADE = 0.3f;
constexpr uint32_t KEYS_TIMER_WORLD_MAP = 1;
constexpr uint32_t PREF_FLAG_NAMES_A = 89, PREF_FLAG_NAMES_B = 90;
constexpr unsigned CHAR_FLAG_PVP = 11;
constexpr uint32_t NAMES_OUTPOST = 1696, NAMES_GAME_OBSERVING = 0x8000693, NAMES_GAME_PLAYING = 0xA000693;

uint32_t s_keyFlags; // held switches beside the view's flags: 0x100000 forced names, 0x10000 suppressed
constexpr uint32_t FLAG_SUPPRESSED = 0x10000;
constexpr uint32_t FLAG_FORCED_NAMES = 0x100000;
// Whether each of the two name displays is on now: its preference, or the opposite while its key
// (137 or 148) is held.
bool s_namesA, s_namesB;

// Null when the current mission number is outside the table, so a caller must test the row before
// reading it.
const ConstMissionClientData* IKeyRealMissionRow()
{
    const uint32_t mission = MissionCliGetMission();
    return mission < MISSIONS ? ConstMissionGetClientData(mission) : nullptr;
}

uint32_t IKeyRealTarget()
{
    return AvSelectGetTarget();
}

uint32_t IKeyRealNext(uint32_t filter, bool forward)
{
    return forward ? AvSelectNext(filter) : AvSelectPrev(filter);
}

// Agent 0 means no target and clears the selection; it is not passed on as an agent.
void IKeyRealSelect(uint32_t agent)
{
    if (agent)
        AvSelectSetTarget(agent);
    else
        AvSelectClear();
}

bool IKeyRealValid(uint32_t agent)
{
    return agent != 0 && AvValidate(agent);
}

bool IKeyRealMatches(uint32_t agent, uint32_t filter)
{
    return agent != 0 && AvMatchQuery(agent, filter);
}

// An agent that is 0 or no longer valid gives WORLD_ACTIONS, the bound that
// IKeyRealPerformWorldAction rejects, so the answer can be handed straight on.
uint32_t IKeyRealWorldAction(uint32_t agent)
{
    return agent && AvValidate(agent) ? (uint32_t)GmGetWorldAction(agent) : (uint32_t)WORLD_ACTIONS;
}

void IKeyRealPerformWorldAction(uint32_t action, uint32_t agent, bool singleClick)
{
    if (action < WORLD_ACTIONS && agent && AvValidate(agent))
        GmPerformWorldAction((GmWorldAction)action, agent, singleClick);
}

// The order of the tests matters: the type is read only from a valid agent, and the flags only
// from a character.
bool IKeyRealDead(uint32_t agent)
{
    return agent && AvValidate(agent) && AvGetType(agent) == AV_VIEW_TYPE_CHAR && (AvGetFlags(agent) & 0x10);
}

void IKeyRealCancel()
{
    CharCliSendCancelAction();
}

bool IKeyRealCarriesBundle()
{
    return CharCliControlledGetBundle() != 0;
}

void IKeyRealUseHotKey(unsigned hotKey)
{
    if (const uint32_t agent = CharCliAgentGetControlled())
        GmSkUseHotKey(agent, hotKey);
}

bool IKeyRealChapter5()
{
    return MissionCliIsChapter5Mission() != 0;
}

// CHAR_FLAG_PVP is the one flag answered; any other flag number reads as not set.
bool IKeyRealCharacterFlag(unsigned flag)
{
    return flag == CHAR_FLAG_PVP && CharCliLocalPlayerFlag11() != 0;
}

void IKeyRealNameMask(uint32_t)
{
    // The agent view draws no name labels yet.
}

// A player is announced by player id and another member by agent id, hence the two messages. The
// record is a local whose address is sent, so it is valid only until the broadcast returns.
void IKeySelectMember(const PartyMember& member)
{
    const UiMsgGameSelect select = {UI_SELECT_FLAG_NO_INTERACT, member.id};
    FrameBroadcastMsg(member.kind == PARTY_MEMBER_PLAYER ? UI_MSG_SELECT_PLAYER : UI_MSG_SELECT_AGENT,
                      (uintptr_t)&select, 0);
}

// Accepts null, so a result of PartyCliGetMember can be passed in unchecked.
bool IKeySelectableMember(const PartyMember* member)
{
    return member && (member->kind == PARTY_MEMBER_PLAYER || member->kind == PARTY_MEMBER_AGENT);
}

// A player's character, or the member's own agent; 0 when the player's character is unknown.
uint32_t IKeyMemberAgent(const PartyMember& member)
{
    return member.kind == PARTY_MEMBER_PLAYER ? CharCliPlayerGetAgent(member.id) : member.id;
}

// The own party's member in that place of its layout, as the player clicked it in the party
// window (without interacting): a player by its player id, a hero, henchman or minion by its
// agent. A place beyond the party selects nobody.
void IKeyRealPartySlot(unsigned slot)
{
    // Party 0 is the player's own, here and in the two functions below.
    const PartyMember* member = PartyCliGetMember(0, slot);
    if (IKeySelectableMember(member))
        IKeySelectMember(*member);
}

// The agent of the own party's first member, selected without interacting; nothing without a
// party or while that player's character is unknown.
void IKeyRealPartyFirst()
{
    const PartyMember* member = PartyCliGetMember(0, 0);
    if (!IKeySelectableMember(member))
        return;
    if (const uint32_t agent = IKeyMemberAgent(*member))
    {
        // Unlike IKeySelectMember, this sends a player as an agent too, so it needs the
        // character's agent to be known.
        const UiMsgGameSelect select = {UI_SELECT_FLAG_NO_INTERACT, agent};
        FrameBroadcastMsg(UI_MSG_SELECT_AGENT, (uintptr_t)&select, 0);
    }
}

// From the target's place in the own party, the next (or previous) member whose agent is valid,
// wrapping around; from outside the party the search starts before the first member (after the
// last going backwards). While the controlled character is dead or missing the search starts at
// the agent the agent view controls and takes whatever member comes next. It visits each place
// at most once, so a party without a valid agent selects nobody.
void IKeyRealPartyNext(bool forward)
{
    // Fetched through the accessor because s_keyWorld is defined further down.
    const GmKeyWorld& game = GmKeyWorldGet();
    const uint32_t controlled = GmViewWorldGet().controlled();
    const bool anyMember = !game.agentValid(controlled) || game.dead(controlled);
    const uint32_t start = anyMember ? game.viewControlled() : game.target();
    // The places of the layout run from 0 to this sum less one.
    const unsigned total = PartyCliGetPlayerCount(0) + PartyCliGetHenchmanCount(0) + PartyCliGetHeroCount(0) +
                           PartyCliGetMinionCount(0);
    if (total == 0)
        return;
    // The value total means that the start is not in the party. No place has that index, so the
    // loop below then visits all of them.
    unsigned startIndex = total;
    // With no start agent the search is skipped; otherwise a member whose agent is unknown (0)
    // would match it.
    for (unsigned i = 0; start && i < total; ++i)
    {
        const PartyMember* member = PartyCliGetMember(0, i);
        if (IKeySelectableMember(member) && IKeyMemberAgent(*member) == start)
        {
            startIndex = i;
            break;
        }
    }
    unsigned index = startIndex;
    for (unsigned visited = 0; visited < total; ++visited)
    {
        // With 4 members and the start at place 1, going forward visits 2, 3, 0 and stops on
        // reaching 1. From outside, index 4 steps to 0 going forward and to 3 going backward.
        index = forward ? (index + 1 >= total ? 0 : index + 1) : (index == 0 ? total - 1 : index - 1);
        if (index == startIndex)
            return;
        const PartyMember* member = PartyCliGetMember(0, index);
        if (!IKeySelectableMember(member))
        {
            // A gap in the layout is logged and passed over, so it does not end the search.
            LogMsg(LOG_ERROR, "Game view: no party member in place %u of %u", index, total);
            continue;
        }
        const uint32_t agent = IKeyMemberAgent(*member);
        // While the controlled character is dead or missing, validity is not asked for, and the
        // first selectable member is taken.
        if (anyMember || (agent && game.agentValid(agent)))
        {
            IKeySelectMember(*member);
            return;
        }
    }
}

bool IKeyRealGameMaster()
{
    return MissionCliIsGameMaster() != 0;
}

// Filled by position, so the entries must stay in the order of GmKeyWorld's fields. Two entries of
// the same signature could change places without a compile error.
const GmKeyWorld s_realKeyWorld = {IKeyRealTarget,        AvSelectGetManualTarget, AvSelectGetAutoTarget,
                                   IKeyRealSelect,        AvSelectNearest,         IKeyRealNext,
                                   IKeyRealValid,         IKeyRealMatches,            IKeyRealWorldAction,
                                   IKeyRealPerformWorldAction, IKeyRealDead,          [] { return HudWorldGet().callKeyDown(); },
                                   CharCliSendMsg35,      IKeyRealCancel,        IKeyRealCarriesBundle,      CharCliDropBundle,
                                   IKeyRealUseHotKey,     IKeyRealChapter5,           IKeyRealCharacterFlag,
                                   IKeyRealNameMask,      IKeyRealPartySlot,          IKeyRealPartyFirst,
                                   IKeyRealPartyNext,     IKeyRealGameMaster,
                                   MissionCliGetPlayerMission,   AvSelectIsAutoIndicatorShown,
                                   IKeyRealMissionRow,    AvGetControlledAgent};
// Not null at any time: GmKeyWorldSetForTests puts the real table back when given null.
const GmKeyWorld* s_keyWorld = &s_realKeyWorld;

bool IKeyOutpost()
{
    return GmViewWorldGet().mapKind() == MISSION_MAP_OUTPOST;
}

uint32_t IKeyFilterF()
{
    return IKeyOutpost() ? GM_KEY_FILTER_F_OUTPOST : GM_KEY_FILTER_F_GAME;
}

bool IKeyDialogOpen(unsigned view, unsigned row)
{
    return DialogGetFrame(view, row) != 0;
}

// A window key: the window's row, or its tab of the touch HUD's menu.
void IKeyToggle(unsigned view, unsigned row, unsigned tab)
{
    // On the touch HUD a key with a tab hides the menu if it is up, whichever tab it shows, and
    // opens it at the given tab if not. A row passed with tab 0 uses its window there too.
    if (GmViewIsMobileHud() && tab)
        GmViewMobileMenuShow(view, !FrameGetChild(view, GM_VIEW_CHILD_MOBILE_MENU), tab);
    else
        GmViewDialogShow(view, row, !IKeyDialogOpen(view, row), 0);
}

// Does nothing when the child does not exist, and drops the child's answer. Key 161 needs the
// answer, so it looks up the chat window itself.
void IKeySend(unsigned view, uint32_t code, uint32_t msg, uintptr_t wparam)
{
    if (const unsigned child = FrameGetChild(view, code))
        FrameSendMsg(child, msg, wparam, 0);
}

// A search that found nobody returns 0 and leaves the present target alone. Calling select(0)
// directly would clear it.
void IKeySelect(uint32_t agent)
{
    if (agent)
        s_keyWorld->select(agent);
}

void IKeyRegisterRange(unsigned view, const uint32_t (&range)[2])
{
    for (uint32_t key = range[0]; key <= range[1]; ++key)
        FrameRegisterKey(view, key, KEY_FLAGS);
}

// Escape: the world map, then the target, then the bundle, then the windows, then the action.
void IKeyEscape(unsigned view)
{
    // Each step that acts returns, so one press undoes one thing. A map that is already fading out
    // does not take the press, which moves on to the target.
    if (const unsigned map = FrameGetChild(view, GM_VIEW_CHILD_WORLD_MAP))
    {
        const uintptr_t state = FrameGetUserData(map);
        if (state == WORLD_MAP_OPENING || state == WORLD_MAP_OPEN)
        {
            GmViewWorldMapShow(view, false);
            return;
        }
    }
    // Only a target chosen by hand counts here; an automatic one does not use up the press.
    if (s_keyWorld->manualTarget())
    {
        s_keyWorld->select(0);
        return;
    }
    if (s_keyWorld->carriesBundle())
    {
        s_keyWorld->dropBundle();
        return;
    }
    // The action is cancelled only when there was no window to close.
    if (!GmViewCloseAllDialogs(view, true))
        GmViewCancelAction(view);
}

// Holding the key shows the opposite of the preference: with the preference on, the press sets the
// switch false and the release sets it true again. The preference itself is not changed.
void IKeyNames(bool* held, bool down, unsigned pref)
{
    *held = down ? !GmViewWorldGet().prefFlag(pref) : GmViewWorldGet().prefFlag(pref);
    GmViewApplyNameDisplay();
}

} // namespace

const GmKeyWorld& GmKeyWorldGet()
{
    return *s_keyWorld;
}

// The pointer is kept and the table is not copied, so a test's table must outlive its use.
void GmKeyWorldSetForTests(const GmKeyWorld* world)
{
    s_keyWorld = world ? world : &s_realKeyWorld;
}

void GmViewRegisterKeys(unsigned view)
{
    // An observer gets neither the player keys nor the walking keys, only the common ones below.
    if (!GmViewWorldGet().observing())
    {
        for (const uint32_t key : s_playerKeys)
            FrameRegisterKey(view, key, KEY_FLAGS);
        for (const auto& range : s_playerRanges)
            IKeyRegisterRange(view, range);
        GmWalkRegisterKeys(view);
    }
    for (const uint32_t key : s_commonKeys)
        FrameRegisterKey(view, key, KEY_FLAGS);
    for (const auto& range : s_commonRanges)
        IKeyRegisterRange(view, range);
    if (s_keyWorld->gameMaster())
        GmViewRegisterDevKeys(view);
    // The debug camera's keys are registered only if the mode is already on, so turning it on or
    // off has to be followed by a new registration, as DEV_KEY_FREE_CAMERA does.
    if (GmCamGetModeFlag(2))
        GmCamRegisterDebugKeys(view);
    // Registration starts the switches afresh: forced names and suppression go off, and both name
    // displays return to their preferences.
    s_keyFlags = 0;
    s_namesA = GmViewWorldGet().prefFlag(PREF_FLAG_NAMES_A);
    s_namesB = GmViewWorldGet().prefFlag(PREF_FLAG_NAMES_B);
}

void GmViewKeysResetForTests()
{
    s_devPostProc = s_devPoint = -1;
    GmDevToolsSetForTests(nullptr);
}

void GmViewRegisterDevKeys(unsigned view)
{
    for (const uint32_t key : s_devKeys)
        FrameRegisterKey(view, key, DEV_KEY_FLAGS);
}

namespace
{

// A developer dialog opens, or closes when it is up; the sound dialog wears the game's dialog skin.
void IDevToggleDialog(unsigned view, uint32_t code, FrameProc proc, const char16_t* name, bool skin)
{
    if (const unsigned dialog = FrameGetChild(view, code))
    {
        FrameDestroy(dialog);
        return;
    }
    const unsigned dialog = FrameCreate(view, 0, code, proc, 0, name);
    // The skin is added only when the dialog was really created, as FrameCreate can return 0.
    if (dialog && skin)
        FrameAddClass(dialog, UiCtlDlgFrameProc, DEV_DIALOG_CLASS_FLAGS);
}

// The concise skill text while the key is held: engaged on the press, let go on the release.
void IDevConcise(unsigned view, bool engage)
{
    // The preference is flipped on the press and again on the release, which restores it: on, off,
    // on. This holds only while presses and releases alternate; the flag set below lets the
    // callers ensure that.
    GmMsgWorldGet().setPrefFlag(GM_SK_PREF_CONCISE, !GmViewWorldGet().prefFlag(GM_SK_PREF_CONCISE));
    GmViewSetFlag(GM_VIEW_FLAG_CONCISE_TOGGLE, engage);
    // The key is swapped to the flags that deliver a release while it is held, and back
    // afterwards. Each time it is unregistered with the flags it was registered with.
    FrameUnregisterKey(view, DEV_KEY_CONCISE, engage ? DEV_KEY_FLAGS : DEV_KEY_RELEASE_FLAGS);
    FrameRegisterKey(view, DEV_KEY_CONCISE, engage ? DEV_KEY_RELEASE_FLAGS : DEV_KEY_FLAGS);
}

// The player moves to the previous or next entry of the map's point list, wrapping at either end.
void IDevStepPoint(bool forward)
{
    // An empty list must end here, as the step below takes a remainder by the count.
    const unsigned count = GmDevToolsGet().pointCount();
    if (!count)
    {
        LogMsg(LOG_DEBUG, "Developer point keys: the map has no points");
        return;
    }
    // The first press, or an index beyond a shorter list, starts at the first point going forward
    // and at the last going back. Going back adds count - 1 so that the remainder does not turn
    // negative: with 5 points, 0 becomes (0 + 4) % 5 = 4.
    if (s_devPoint < 0 || s_devPoint >= (int32_t)count)
        s_devPoint = forward ? 0 : (int32_t)count - 1;
    else
        s_devPoint = (s_devPoint + (forward ? 1 : (int32_t)count - 1)) % (int32_t)count;
    GmWalkSendMapMoveToMapPoint((unsigned)s_devPoint);
}

// The prop the cursor points at, by its model file: an archive file by its id, another by name.
void IDevLogPropUnderCursor()
{
    // May still be null after a hit; the id then counts as 0 and an empty name is logged.
    const char16_t* file = nullptr;
    if (!GmDevToolsGet().propAt(GmViewInputCursor(), &file))
    {
        LogMsg(LOG_DEBUG, "No prop intersection found");
        return;
    }
    unsigned stream = 0;
    if (const uint32_t id = file ? ExtractArchiveFileId(file, &stream) : 0)
    {
        LogMsg(LOG_DEBUG, "Intersection with prop file 0x%x found", id);
        return;
    }
    LogMsg(LOG_DEBUG, "Intersection with prop file \"%S\" found", file ? file : u"");
}

} // namespace

// True means the press is used up; false lets GmViewOnKeyCommand go on with it as an ordinary key.
// The modifiers must equal 6, Shift (4) and Ctrl (2) together, so a further modifier bit rules the
// command out.
bool GmViewDevCommand(unsigned view, uint32_t key, uint32_t modifiers)
{
    if (!s_keyWorld->gameMaster() || modifiers != DEV_MODIFIERS)
        return false;
    switch (key)
    {
        case DEV_KEY_SOUND_DIALOG: IDevToggleDialog(view, GM_VIEW_CHILD_DEV_SOUND, DlgDevSoundProc, nullptr, true); return true;
        case DEV_KEY_TEXT_DIALOG:
            IDevToggleDialog(view, GM_VIEW_CHILD_DEV_TEXT, DlgDevTextProc, u"DevText", false);
            FrameApplyForm(view, u"GmView-Dialog");
            return true;
        case DEV_KEY_POSTPROC:
            // Starting from -1, nine presses apply presets 0 to 8; the tenth reaches 9, switches
            // the effect off and returns to -1.
            if (++s_devPostProc == (int32_t)DEV_POSTPROC_PRESETS)
            {
                s_devPostProc = -1;
                GmViewApplyPostProcPreset(0, 0);
            }
            else
                GmViewApplyPostProcPreset((uint32_t)s_devPostProc, 1);
            return true;
        case DEV_KEY_GR_DEBUG:
            s_devGrDebug = !s_devGrDebug;
            GrDebugSetFlag(s_devGrDebug ? 1 : 0);
            return true;
        case DEV_KEY_WRITE: GmMsgWorldGet().chatCommand(u"/.write"); return true;
        case DEV_KEY_HOTKEY: GmMsgWorldGet().chatCommand(u"/.hotkey 1 4"); return true;
        case DEV_KEY_CONCISE:
            // A repeated press while the key is held must not flip the preference a second time,
            // or the release would leave it reversed. The repeat is still used up.
            if (!(GmViewGetFlags() & GM_VIEW_FLAG_CONCISE_TOGGLE))
            {
                LogMsg(LOG_DEBUG, "Engaging quick-toggle of concise skill descriptions.");
                IDevConcise(view, true);
            }
            return true;
        case DEV_KEY_NOTHING: return true;
        case DEV_KEY_FREE_CAMERA:
            // The mode flag decides which keys GmViewRegisterKeys claims, so it is changed first;
            // then all keys are dropped and registered again. That also resets the held name
            // switches.
            GmCamSetModeFlag(DEV_CAMERA_FREE, !GmCamGetModeFlag(DEV_CAMERA_FREE));
            FrameUnregisterAllKeys(view);
            GmViewRegisterKeys(view);
            return true;
        case DEV_KEY_SKILL_USE: GmViewToggleSkillUseTexts(view); return true;
        case DEV_KEY_TELEPORT: GmWalkSendMapMoveAtScreen(GmViewInputCursor()); return true;
        case DEV_KEY_POINT_PREVIOUS:
        case DEV_KEY_POINT_NEXT: IDevStepPoint(key == DEV_KEY_POINT_NEXT); return true;
        case DEV_KEY_MAP_PATHS: GmDevToolsGet().mapPaths(); return true;
        case DEV_KEY_MAP_PROPS: GmDevToolsGet().mapProps(); return true;
        case DEV_KEY_MAP_TERRAIN: GmDevToolsGet().mapTerrain(); return true;
        case DEV_KEY_MAP_VIS_DEBUG: GmDevToolsGet().mapVisDebug(); return true;
        case DEV_KEY_AGENTS_RESYNC: GmDevToolsGet().resyncAgents(); return true;
        case DEV_KEY_PROP_UNDER_CURSOR: IDevLogPropUnderCursor(); return true;
        // Returns before the list is searched, so this key goes on to the ordinary handling and is
        // not logged as having no tool.
        case DEV_KEY_UNHANDLED: return false;
        default: break;
    }
    // The map's grid display and its command 80, the models' debug displays and the agent view's
    // error report have no tools in this client.
    for (const uint32_t dev : s_devKeys)
        if (dev == key)
        {
            // Reached by the listed keys without a case: 34, 35, 65, 79 and 80. They are logged
            // and used up, while a key outside the list returns false.
            LogMsg(LOG_DEBUG, "Developer key %u: no such tool in this client", key);
            return true;
        }
    return false;
}

// Rebuilds the whole mask from the present switches, so it must be called after each change to one
// of them. Forcing turns both displays on without touching their own switches, and neither display
// on gives a mask of 0.
void GmViewApplyNameDisplay()
{
    const bool a = s_namesA || (s_keyFlags & FLAG_FORCED_NAMES);
    const bool b = s_namesB || (s_keyFlags & FLAG_FORCED_NAMES);
    uint32_t mask = 0;
    if (b)
        mask |= IKeyFilterF();
    // The outpost is tested first, so an observer there gets the outpost mask.
    if (a)
        mask |= IKeyOutpost() ? NAMES_OUTPOST : GmViewWorldGet().observing() ? NAMES_GAME_OBSERVING : NAMES_GAME_PLAYING;
    s_keyWorld->nameMask(mask);
}

// Stops more than the action itself: auto-run ends too, and the compass gets command 8, the same
// number GmViewHeroCommand sends for GM_KEY_CANCEL.
void GmViewCancelAction(unsigned view)
{
    s_keyWorld->cancelAction();
    GmWalkStopAutoRun();
    IKeySend(view, GM_VIEW_CHILD_COMPASS, COMPASS_MSG_COMMAND, 8);
}

// Turns a command key into the number the compass expects: 0 for the henchmen key, 1 to 3 for keys
// 215 to 217, 4 to 7 for keys 258 to 261, and 8 for cancel. Key 216 thus gives 216 - 214 = 2 and
// key 260 gives 260 - 254 = 6. Cancelling for the party is a message of its own and carries no
// number. A new key must be added here as well as in the switch that calls this.
void GmViewHeroCommand(unsigned view, uint32_t key)
{
    const unsigned compass = FrameGetChild(view, GM_VIEW_CHILD_COMPASS);
    if (!compass)
        return;
    if (key == GM_KEY_COMMAND_PARTY_CANCEL)
    {
        FrameSendMsg(compass, COMPASS_MSG_CANCEL, 0, 0);
        return;
    }
    uint32_t target = 0;
    if (key == GM_KEY_COMMAND_HENCHMEN)
        target = 0;
    else if (key >= 215 && key <= 217)
        target = key - 214;
    else if (key >= 258 && key <= 261)
        target = key - 254;
    else if (key == GM_KEY_CANCEL)
        target = 8;
    else
        ASSERT_FAIL("CONST_KEY_COMMAND_HENCHMEN, HERO1..HERO7, PARTY_CANCEL or ACTION_CANCEL");
    FrameSendMsg(compass, COMPASS_MSG_COMMAND, target, 0);
}

// False during both fades, so other keys still work until the map has opened and again as soon as
// it starts to close.
bool GmViewWorldMapIsFull(unsigned view)
{
    const unsigned map = FrameGetChild(view, GM_VIEW_CHILD_WORLD_MAP);
    return map && FrameGetUserData(map) == WORLD_MAP_OPEN;
}

// Moves the map between its states. Showing creates the frame or takes back one that is fading
// out; hiding starts a fade that destroys the frame at its end. In between the frame still exists,
// so callers must look at its state and not only at its presence.
void GmViewWorldMapShow(unsigned view, bool show)
{
    unsigned map = FrameGetChild(view, GM_VIEW_CHILD_WORLD_MAP);
    if (show)
    {
        // A map that is opening or open is left alone, so its fade and timer are not started
        // again.
        if (map && FrameGetUserData(map) != WORLD_MAP_CLOSING)
            return;
        if (!map)
        {
            // Without a registered procedure for the part, the new frame is told below which part
            // it represents.
            const bool standIn = !GmHudPartGetProc(GM_HUD_PART_WORLD_MAP);
            // The world of the mission the player last entered as a player.
            const GmKeyWorld& game = GmKeyWorldGet();
            // The table's entry may be null and the mission out of range; WORLDS is then passed in
            // place of a real world number.
            const uint32_t mission = game.playerMission ? game.playerMission() : MISSIONS;
            const uintptr_t world = mission < MISSIONS ? ConstMissionGetClientData(mission)->world : WORLDS;
            map = FrameCreate(view, WORLD_MAP_STYLES, GM_VIEW_CHILD_WORLD_MAP, GmHudPartProc(GM_HUD_PART_WORLD_MAP),
                              world, nullptr);
            if (!map)
                return;
            if (standIn)
                GmHudStandInSetPart(map, GM_HUD_PART_WORLD_MAP);
            // Stays hidden until the shared path below shows it together with the fade; a map
            // taken back from closing uses that path too.
            FrameShow(map, false);
            FrameGamepadRegister(map);
        }
        FrameSetUserData(map, WORLD_MAP_OPENING);
        FrameShow(map, true);
        FrameFadeOpacity(map, 0, 1, WORLD_MAP_FADE, FRAME_FADE_FROM_SOURCE);
        // The timer belongs to the view and not to the map, so destroying the map does not stop
        // it; hiding has to kill it.
        FrameSetTimer(view, KEYS_TIMER_WORLD_MAP, WORLD_MAP_FADE);
        FrameSendMsg(map, WORLD_MAP_MSG_SHOW, 1, 0);
        return;
    }
    if (!map)
        return;
    const uintptr_t state = FrameGetUserData(map);
    // Otherwise the timer started on opening would still fire for a map that is already closing.
    if (state == WORLD_MAP_OPENING)
        FrameKillTimer(view, KEYS_TIMER_WORLD_MAP);
    else if (state == WORLD_MAP_OPEN)
    {
        // Only an open map has its view flag cleared and the HUD shown again here; one stopped
        // while opening skips this.
        GmViewSetFlag(GM_VIEW_FLAG_WORLD_MAP, false);
        GmViewShowHud(view, GM_SHOW_WORLD_MAP, true);
    }
    FrameSendMsg(map, WORLD_MAP_MSG_SHOW, 0, 0);
    FrameSetUserData(map, WORLD_MAP_CLOSING);
    // The frame lives on in the closing state until the fade destroys it, and a new show within
    // that time reuses it.
    FrameFadeOpacity(map, 1, 0, WORLD_MAP_FADE, FRAME_FADE_DESTROY | FRAME_FADE_FROM_SOURCE);
}

void GmViewWorldMapToggle(unsigned view)
{
    const unsigned map = FrameGetChild(view, GM_VIEW_CHILD_WORLD_MAP);
    // Having no map counts as closing, so the toggle shows one in either case.
    const uintptr_t state = map ? FrameGetUserData(map) : WORLD_MAP_CLOSING;
    switch (state)
    {
        case WORLD_MAP_OPENING:
        case WORLD_MAP_OPEN:
            GmViewWorldMapShow(view, false);
            break;
        case WORLD_MAP_CLOSING:
            GmViewWorldMapShow(view, true);
            break;
        default:
            ASSERT_FAIL("No valid case for switch variable '\"\"'");
    }
}

// Does nothing outside an outpost or for a character without the flag, yet the key that calls it
// still counts as handled.
void GmViewPvpItemCreateToggle(unsigned view)
{
    if (IKeyOutpost() && s_keyWorld->characterFlag(CHAR_FLAG_PVP))
        IKeyToggle(view, ROW_PVP_ITEM_CREATE, 12);
}

// Returns 1 when the press was used and 0 when it was not. The order of the checks sets who wins:
// developer and debug camera keys work even during a cinematic, which blocks everything after
// them.
uintptr_t GmViewOnKeyCommand(unsigned view, const FrameKeyMsg& msg)
{
    const uint32_t key = msg.key;
    const uint32_t mods = msg.modifiers;
    const GmViewWorld& world = GmViewWorldGet();
    const GmKeyWorld& game = *s_keyWorld;
    if (game.gameMaster() && GmViewDevCommand(view, key, mods))
        return 1;
    if (GmCamGetModeFlag(2))
    {
        int handled = 0;
        GmCamDebugKeyDown(key, &handled);
        if (handled)
            return 1;
    }
    if (world.cinematic())
        return 0;
    if (GmViewStartMenuKeyBlocked(key))
        return 0;
    // Tested before the full map swallows the keys, so the same key can also close it.
    if (key == GM_KEY_WORLD_MAP)
    {
        GmViewWorldMapToggle(view);
        return 1;
    }
    // A full map uses up every press that gets this far, and only Escape has an effect. While the
    // map is still opening, Escape is handled by IKeyEscape instead.
    if (GmViewWorldMapIsFull(view))
    {
        if (key == GM_KEY_ESCAPE)
            GmViewWorldMapToggle(view);
        return 1;
    }
    const bool observing = world.observing();
    // Walking gets the key before the switch does, but not for an observer or while the debug
    // camera is on. A key that walking takes also closes the popups.
    if (!observing && !GmCamGetModeFlag(2))
    {
        int handled = 0;
        GmWalkKeyDown(key, &handled);
        if (handled)
        {
            GmViewClosePopups(view);
            return 1;
        }
    }
    const bool reverse = (mods & MOD_SHIFT) != 0;
    const uint32_t f = IKeyFilterF();
    switch (key)
    {
        case 128:
            GmViewInteract(game.target(), false, 0);
            break;
        // Key 129 selects entry 0 and key 132 entry 3.
        case 129: case 130: case 131: case 132:
            IKeySend(view, GM_HUD_CHILD_WEAPON_BAR, WEAPON_MSG_SELECT, key - 129);
            break;
        case 133:
            GmViewCloseAllDialogs(view, false);
            break;
        // Sends 1, or 0 with Shift; keys 315 and 316 send these two values directly, whatever the
        // modifiers.
        case 134:
            IKeySend(view, GM_HUD_CHILD_WEAPON_BAR, WEAPON_MSG_CYCLE, reverse ? 0 : 1);
            break;
        case 136:
            if (!(mods & MOD_CTRL))
            {
                IKeySend(view, GM_HUD_CHILD_CHAT, CHAT_MSG_FOCUS, 0);
                IKeySend(view, GM_HUD_CHILD_CHAT, CHAT_MSG_REPLY, 0);
            }
            break;
        case 137:
            IKeyNames(&s_namesA, true, PREF_FLAG_NAMES_A);
            break;
        case 138:
            // Does not go through IKeyToggle, so the touch HUD's menu tab is not tried for this
            // window.
            GmViewDialogToggle(view, ROW_ATTRIBUTES, 0);
            break;
        // Key 139 is registered only while playing, key 310 for observers too.
        case 139:
        case 310:
            IKeyToggle(view, ROW_INVENTORY, 5);
            break;
        case 142:
            IKeyToggle(view, ROW_QUEST, 13);
            break;
        case 143:
            IKeyToggle(view, ROW_DECK, 15);
            break;
        case 144:
            GmCamSetReverse(true);
            break;
        case 147:
            IKeySelect(game.nearest(f));
            break;
        case 148:
            IKeyNames(&s_namesB, true, PREF_FLAG_NAMES_B);
            break;
        // Keys 149 and 158 are mirror images: Shift turns the direction of each round.
        case 149:
            IKeySelect(game.next(f, !reverse));
            break;
        // Places 0 to 7 of the party; keys 198 to 201 continue with 8 to 11, as 198 - 190 = 8.
        case 150: case 151: case 152: case 153: case 154: case 155: case 156: case 157:
            game.partySlot(key - 150);
            break;
        case 158:
            IKeySelect(game.next(f, reverse));
            break;
        case 159:
            game.partyFirst();
            break;
        case 160:
            if (game.agentValid(world.controlled()))
                game.select(world.controlled());
            break;
        case 161:
            // The inner message asks the chat window whether it is open, and the answer picks the
            // outer message.
            if (const unsigned chat = FrameGetChild(view, GM_HUD_CHILD_CHAT))
                FrameSendMsg(chat, FrameSendMsg(chat, CHAT_MSG_IS_OPEN, 0, 0) ? CHAT_MSG_CLOSE : CHAT_MSG_OPEN, 0, 0);
            break;
        case 164: case 165: case 166: case 167: case 168: case 169: case 170: case 171:
            game.useHotKey(key - 164);
            break;
        case 175:
            GmViewCancelAction(view);
            break;
        case 176:
            GmCamSetFreeLook(true);
            break;
        case 178: case 179: case 180: case 181:
            // Opens the inventory and passes it a number from 0 to 3, so key 180 gives 2. An
            // inventory that is already open is left as it is, and so is a chapter 5 mission, but
            // the press is still used up.
            if (!IKeyDialogOpen(view, ROW_INVENTORY) && !game.chapter5())
                if (const unsigned inventory = GmViewDialogShow(view, ROW_INVENTORY, true, 0))
                    FrameSendMsg(inventory, 86, key - 178, 0);
            break;
        case 182:
            IKeyToggle(view, ROW_MAP, 8);
            break;
        case 184:
            if (world.steamDeck())
                IKeyToggle(view, ROW_INVENTORY, 5);
            else
                IKeyToggle(view, ROW_INV_AGGREGATE, 5);
            break;
        case 185:
            IKeyToggle(view, ROW_FRIENDS, 1);
            break;
        case 186:
            IKeyToggle(view, ROW_GUILD, 2);
            break;
        case 188:
            IKeySelect(game.nearest(IKeyOutpost() ? 160 : observing ? 0x8000093 : 0xA000093));
            break;
        case 189:
            IKeyToggle(view, ROW_SCORE_CHART, 14);
            break;
        case 190:
            IKeySend(view, GM_HUD_CHILD_CHAT, CHAT_MSG_FOCUS, 0);
            IKeySend(view, GM_HUD_CHILD_CHAT, CHAT_MSG_SET_TEXT, 0);
            break;
        case 191:
            // An outpost has the party search on this key; elsewhere it toggles the party window.
            if (IKeyOutpost())
                IKeyToggle(view, ROW_PARTY_SEARCH, 11);
            else
                GmViewPartyWindowToggle(view);
            break;
        case 194:
            // Registered for both roles: an observer gets the exit confirmation, a player the
            // observe selection.
            if (observing)
                GmViewObserveExitConfirm(view);
            else
                IKeyToggle(view, ROW_OBSERVE_SELECT, 9);
            break;
        case 195:
            IKeySelect(game.nearest(GM_KEY_FILTER_G));
            break;
        case 196:
            IKeySelect(game.next(GM_KEY_FILTER_G, !reverse));
            break;
        case 197:
            IKeySelect(game.next(GM_KEY_FILTER_G, reverse));
            break;
        case 198: case 199: case 200: case 201:
            game.partySlot(key - 190);
            break;
        case 202:
            game.partyNext(!reverse);
            break;
        case 203:
            game.partyNext(reverse);
            break;
        case 204:
            GmViewInteract(game.target(), true, 0);
            break;
        case 205:
            game.dropBundle();
            break;
        case 206:
            GmCamZoom(1.0f);
            break;
        case 207:
            GmCamZoom(-1.0f);
            break;
        case 208:
            // Holds until the release of this key or a new registration; GmViewActionsSuppressed
            // reports it.
            s_keyFlags |= FLAG_SUPPRESSED;
            break;
        case 214: case 215: case 216: case 217: case 219: case 258: case 259: case 260: case 261:
            GmViewHeroCommand(view, key);
            break;
        case 218:
            GmViewPvpItemCreateToggle(view);
            break;
        case 227:
            // Calls select directly because IKeySelect ignores 0 and would leave the target in
            // place.
            game.select(0);
            break;
        case 228:
            IKeyToggle(view, ROW_HELP, 3);
            break;
        case 253:
            GmViewDialogShow(view, ROW_PARTY_MINIONS, !IKeyDialogOpen(view, ROW_PARTY_MINIONS), 0);
            break;
        case 300:
        {
            // With no target chosen by hand, the first press takes a matching automatic target, or
            // else the nearest agent. Once the manual target matches the filter, each further
            // press steps to the next one.
            const uint32_t manual = game.manualTarget(), autoTarget = game.autoTarget();
            if (manual && game.matches(manual, f))
                IKeySelect(game.next(f, true));
            else if (autoTarget && game.matches(autoTarget, f))
                game.select(autoTarget);
            else
                IKeySelect(game.nearest(f));
            break;
        }
        case 301:
        {
            uint32_t agent = game.manualTarget();
            // An automatic target is made the chosen one before the camera turns to it. With
            // neither target the selection stays as it is and the camera is given 0.
            if (!agent)
            {
                agent = game.autoTarget();
                IKeySelect(agent);
            }
            GmCamSetLookAtAgent(agent);
            break;
        }
        case GM_KEY_ESCAPE:
            IKeyEscape(view);
            break;
        case 303:
            IKeySend(view, GM_HUD_CHILD_START_MENU_BAR, 84, 0);
            break;
        case 304:
            // Switches on the press and is not tied to holding the key. Turning it off reads both
            // preferences again, so a change made meanwhile shows at once.
            s_keyFlags ^= FLAG_FORCED_NAMES;
            if (!(s_keyFlags & FLAG_FORCED_NAMES))
            {
                s_namesA = world.prefFlag(PREF_FLAG_NAMES_A);
                s_namesB = world.prefFlag(PREF_FLAG_NAMES_B);
            }
            GmViewApplyNameDisplay();
            break;
        // Keys 305 and 306 have fixed directions and ignore Shift, unlike 149 and 158.
        case 305:
            IKeySelect(game.next(f, true));
            break;
        case 306:
            IKeySelect(game.next(f, false));
            break;
        case 309:
            // Sent only while the party window's show mask is 0; with a bit set, the press is used
            // up without effect.
            if (GmViewGetShowMask(GM_VIEW_CHILD_PARTY) == 0)
                IKeySend(view, GM_VIEW_CHILD_PARTY, 84, 0);
            break;
        case 315:
            IKeySend(view, GM_HUD_CHILD_WEAPON_BAR, WEAPON_MSG_CYCLE, 1);
            break;
        case 316:
            IKeySend(view, GM_HUD_CHILD_WEAPON_BAR, WEAPON_MSG_CYCLE, 0);
            break;
        case 317:
            FrameGamepadToggleCursor();
            break;
        default:
            return 0;
    }
    return 1;
}

// Lets go of what a press turned on. Cinematics and the full map are not tested here, so a switch
// held when one of them begins is still released and does not stick.
uintptr_t GmViewOnKeyRelease(unsigned view, const FrameKeyMsg& msg)
{
    // Tests the flag and not the modifiers, so letting go of Shift or Ctrl before the key still
    // restores the preference.
    if (msg.key == DEV_KEY_CONCISE && s_keyWorld->gameMaster() && (GmViewGetFlags() & GM_VIEW_FLAG_CONCISE_TOGGLE))
    {
        LogMsg(LOG_DEBUG, "Disengaging quick-toggle of concise skill descriptions.");
        IDevConcise(view, false);
        return 1;
    }
    switch (msg.key)
    {
        case 137:
            IKeyNames(&s_namesA, false, PREF_FLAG_NAMES_A);
            break;
        case 148:
            IKeyNames(&s_namesB, false, PREF_FLAG_NAMES_B);
            break;
        case 144:
            GmCamSetReverse(false);
            break;
        case 176:
            GmCamSetFreeLook(false);
            break;
        case 208:
            s_keyFlags &= ~FLAG_SUPPRESSED;
            break;
        default:
            break;
    }
    // The camera and walking see the release even when the switch above acted on it, and only they
    // decide the return value. The camera gets it without a test of its mode flag, so a key held
    // while the mode was turned off is let go too.
    int handled = 0;
    GmCamDebugKeyUp(msg.key, &handled);
    if (!GmViewWorldGet().observing())
        GmWalkKeyUp(msg.key, &handled);
    return (uintptr_t)handled;
}

bool GmViewActionsSuppressed()
{
    return (s_keyFlags & FLAG_SUPPRESSED) != 0;
}
