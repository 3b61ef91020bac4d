// libFuzzer target of the panels' game windows on fake clients: the vote dialog, the skill capture,
// place and tome dialogs, the mission selection, the NPC dialogue, the friends window, the hero
// and pet command panels and the trade window. The input
// is a run of steps; each picks a window and what happens to it: opened afresh from a record made
// of the input (counts, ids past the tables, missing names and texts included), a record of the
// clients broadcast to it (skills gained and lost, the skill bar, professions, items leaving their
// bag, dialogue options, web pages opened, the friend client's posted answers and status notices,
// heroes and pets coming, changing behaviour and target, carrying bundles and going; the trade
// client's offers, partner changes, answers and ends), its buttons
// pressed (the command panels: a pet's behaviour selected, a hero's panel bound anew) or a child's
// notification.
// Nothing may read out of bounds, assert, leak or hang; each one-answer dialog answers the server
// at most once, and what the windows send stays within what they were offered: the command panels
// command only heroes and pets the character client holds, in a behaviour it knows, and drop only
// a bundle that is carried; the trade window asks the trade client for one request at a time,
// never while one is pending, and offers no empty stack.
#include "Tools/Fuzz/FuzzBytes.h"
#include "Tools/Fuzz/FuzzInterface.h"

#include "Tests/Support/GameClients.h"
#include "Tests/Support/Ui/SkillWorldsQuiet.h"
#include "Vy/Account/AcctCli.h"
#include "Vy/Char/CharCli.h"
#include "Vy/Const/Const.h"
#include "Vy/Friend/Friend.h"
#include "Vy/Item/ItemCli.h"
#include "Vy/Pref/Pref.h"
#include "Vy/Ui/GameWindows/GmCommander.h"
#include "Vy/Ui/GameWindows/GmFriends.h"
#include "Vy/Ui/GameWindows/GmNpc.h"
#include "Vy/Ui/GameWindows/GmSelectMission.h"
#include "Vy/Ui/GameWindows/GmSkOffer.h"
#include "Vy/Ui/GameWindows/GmTrade.h"
#include "Vy/Ui/GameWindows/GmVote.h"

#include "Engine/Controls/CtlButton.h"
#include "Engine/Event/Event.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Text/Text.h"

#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Time.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace
{

constexpr uint32_t CODE_HOST = 0x4801;
enum : unsigned
{
    WIN_VOTE,
    WIN_CAPTURE,
    WIN_PLACE,
    WIN_TOME,
    WIN_MISSION,
    WIN_NPC,
    WIN_FRIENDS,
    WIN_HERO,
    WIN_PET,
    WIN_TRADE,
    WINDOWS,
};
constexpr FrameProc s_procs[WINDOWS] = {GmVoteProc,           GmSkillCaptureProc,          GmSkillPlaceProc,
                                        GmSkillTomeProc,      GmSelectMissionProc,         GmNpcInteractWindowProc,
                                        GmFriendsWindowProc,  GmAgentCommanderProc,        GmPetCommanderProc,
                                        GmTradeWindowProc};

void ICheck(bool ok, int line = __builtin_LINE())
{
    if (ok)
        return;
    fprintf(stderr, "GameWindowFuzz: check on line %d failed\n", line);
    abort();
}

// ---- What the fake clients hold and what the windows sent ---------------------------------------

uint32_t s_controlled = 7;
std::set<uint32_t> s_owned;        // skills the character owns
std::vector<uint32_t> s_unlocked;  // the account's unlocked skills, a bit each
std::set<uint32_t> s_validItems;   // items still in their bag
std::vector<uint32_t> s_offered;   // the capture offer's skills
bool s_voteLeech = true;
unsigned s_answers[WINDOWS];       // answers of the window open now
unsigned s_host;                   // the parent that receives the windows' notifications

// The character client's heroes and pets, the carried bundles and the game's target.
std::map<uint32_t, CharHero> s_heroes;
std::map<uint32_t, CharPet> s_pets;
std::map<uint32_t, std::u16string> s_petNames;
std::map<uint32_t, uint32_t> s_bundles;
uint32_t s_target = 0;
uint32_t s_mapKind = 1;

// Agents of the command panels: a few, so that records meet the panels' agents again.
uint32_t IAgent(FuzzBytes& r)
{
    return r.Byte() % 16 == 0 ? r.Word() : 30000u + r.Byte() % 6;
}

bool ICommandable(uint32_t agent)
{
    return s_heroes.count(agent) || s_pets.count(agent);
}

const GmCommanderWorld kCommanderWorld = {
    [](uint32_t agent) -> const CharHero*
    {
        const auto at = s_heroes.find(agent);
        return at == s_heroes.end() ? nullptr : &at->second;
    },
    [](uint32_t agent) -> uint32_t
    {
        const auto at = s_bundles.find(agent);
        return at == s_bundles.end() ? 0 : at->second;
    },
    [] { return s_controlled; },
    [](uint32_t agent) -> const uint16_t* { return agent % 3 ? TextEncodeString(100 + agent % 50) : nullptr; },
    [] { return s_target; },
    [](uint32_t agent) { return agent != 0 && agent % 2 == 1; },
    [] { return s_mapKind; },
    [](uint32_t item) -> const uint16_t* { return item % 2 ? TextEncodeString(300 + item % 40) : nullptr; },
    [](uint32_t agent) { return (int32_t)(agent % 9) - 1; },
    [](uint32_t) -> const uint16_t* { return nullptr; },
    [](uint32_t agent, uint32_t mode)
    {
        ICheck(ICommandable(agent));
        ICheck(mode < CHAR_AI_MODES);
    },
    [](uint32_t agent, uint32_t) { ICheck(ICommandable(agent)); },
    [](uint32_t agent)
    {
        ICheck(s_bundles.count(agent) != 0);
        ICheck(agent != s_controlled);
    },
    [] { ICheck(s_bundles.count(s_controlled) != 0); },
    [](uint32_t agent, CharPet* out)
    {
        const auto at = s_pets.find(agent);
        if (at == s_pets.end())
            return 0;
        *out = at->second;
        out->name = s_petNames[agent].c_str();
        return 1;
    },
};

const GmSkOfferWorld kOfferWorld = {
    [] { return s_controlled; },
    [](uint32_t skill) { return s_owned.count(skill) ? 1u : 0u; },
    [](uint32_t agent) -> const uint16_t* { return agent % 3 ? TextEncodeString(100 + agent % 50) : nullptr; },
    [](uint32_t agent, uint32_t* primary, uint32_t* secondary)
    {
        *primary = agent % 13;
        *secondary = agent / 13 % 13;
    },
    [](uint32_t agent, unsigned key) { return (agent * 31 + key * 7) % 1500; },
    []() -> const std::vector<uint32_t>* { return &s_unlocked; },
    [](uint32_t item) { return s_validItems.count(item) != 0; },
    [](uint32_t skill)
    {
        ICheck(std::find(s_offered.begin(), s_offered.end(), skill) != s_offered.end());
        ICheck(!s_owned.count(skill));
        ++s_answers[WIN_CAPTURE];
    },
    [] { ++s_answers[WIN_CAPTURE]; },
    [](uint32_t slot)
    {
        ICheck(slot == (uint32_t)-1 || slot < 8);
        ++s_answers[WIN_PLACE];
    },
    [](uint32_t item, uint32_t skill)
    {
        ICheck(s_validItems.count(item) != 0);
        ICheck(skill / 32 < s_unlocked.size() && (s_unlocked[skill / 32] >> (skill % 32) & 1));
        ++s_answers[WIN_TOME];
    },
};

const GmNpcHooks kNpcHooks = {
    [](uint32_t kind, uint32_t) {
        ICheck(kind <= 1);
        ++s_answers[WIN_NPC];
    },
    [](uint32_t) {},
};

const GmWindowsWorld kWindowsWorld = {
    [] { return true; },
    []() -> const char16_t* { return u"Aren Vale"; },
    [] { return 0; },
};

const FriendNet kFriendNet = {
    [](const char16_t*, const char16_t*, uint32_t) {},
    [](const uint8_t*, const char16_t*, uint32_t) {},
    [](const uint8_t*, const char16_t*) {},
    [](uint32_t) {},
};

// The window's parent: it takes the mission selection's choice.
uintptr_t IHostProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    if (hdr.msgId == FRAME_MSG_NOTIFY && wparam)
    {
        const FrameNotifyMsg& n = *(const FrameNotifyMsg*)wparam;
        if (n.notifyId == GM_SELECT_MISSION_NOTIFY_CHOSEN && n.childCode == WIN_MISSION + 1)
        {
            ICheck(n.wparam != 0);
            const GmSelectMissionChoice& choice = *(const GmSelectMissionChoice*)n.wparam;
            ICheck(choice.mission != GM_SELECT_MISSION_RANDOM);
        }
    }
    return FrameDefProc(hdr, wparam, lparam);
}

// The trade client the window works through: its offers come from the input, a request is
// pending until an answer (done or refused) is broadcast.
struct ITradeFake
{
    bool pending = false;
    uint32_t playerGold = 0, partnerGold = 0;
    std::vector<TradeCliItem> player, partner;
};
ITradeFake s_trade;

int ITradeRequest()
{
    ICheck(!s_trade.pending);
    s_trade.pending = true;
    return 1;
}

const GmTradeClient kTradeClient = {
    [] { return s_trade.pending; },
    [] { return ITradeRequest(); },
    [] { return ITradeRequest(); },
    [] { return ITradeRequest(); },
    [](uint32_t, uint32_t quantity)
    {
        ICheck(quantity != 0);
        return ITradeRequest();
    },
    [](uint32_t item)
    {
        // An item that is no longer offered cannot leave: the client refuses, as the real one does.
        if (std::none_of(s_trade.player.begin(), s_trade.player.end(), [item](const TradeCliItem& i) { return i.item == item; }))
            return 0;
        return ITradeRequest();
    },
    [](uint32_t) { return ITradeRequest(); },
    [] { return ITradeRequest(); },
    [] {},
    [](uint32_t* gold, unsigned* count, const TradeCliItem** items)
    {
        *gold = s_trade.playerGold;
        *count = (unsigned)s_trade.player.size();
        *items = s_trade.player.data();
    },
    [](uint32_t* gold, unsigned* count, const TradeCliItem** items)
    {
        *gold = s_trade.partnerGold;
        *count = (unsigned)s_trade.partner.size();
        *items = s_trade.partner.data();
    },
    [](const char16_t*) {},
    [](uint32_t playerId) -> const char16_t* { return playerId % 4 ? u"Moss" : nullptr; },
    [](uint32_t item) { return item % 3 ? 0u : TRADE_ITEM_FLAG_WARN | (item % 2 ? TRADE_ITEM_FLAG_STACKS : 0u); },
    [](uint32_t item) { return item % 5 == 0; },
    [](uint32_t item, uint32_t, uint32_t) { return TextEncodeString(item % 100); },
    [](uint32_t) -> const uint16_t* { return nullptr; },
    [](const uint16_t*) {},
    [](uint32_t) {},
};

// The trade client's news: an offer changed, the partner's flags, an answer, the end.
void ITradeRecord(FuzzBytes& r)
{
    const uint8_t kind = r.Byte() % 12;
    const auto items = [&r]
    {
        std::vector<TradeCliItem> out(r.Byte() % 9);
        for (TradeCliItem& i : out)
            i = {r.Byte() % 4 ? r.Byte() % 32u : r.Word(), r.Byte() % 8 ? r.Byte() % 4u + 1 : r.Word()};
        return out;
    };
    uintptr_t words[2] = {r.Byte() % 4 ? r.Byte() % 8u : r.Word(), r.Byte()};
    static const uint32_t msgs[] = {TRADE_MSG_CLOSED,        TRADE_MSG_ENDED,       TRADE_MSG_FLAGS,
                                    TRADE_MSG_PARTNER_CLEARED, TRADE_MSG_OFFER_COUNT, TRADE_MSG_RESULT_WAIT,
                                    TRADE_MSG_PARTNER_READY, TRADE_MSG_DONE,        TRADE_MSG_REFUSED};
    switch (kind)
    {
        case 0:
            s_trade.player = items();
            s_trade.playerGold = r.Byte() % 2 ? r.Word() : 0;
            break;
        case 1:
            s_trade.partner = items();
            s_trade.partnerGold = r.Byte() % 2 ? r.Word() : 0;
            break;
        case 2: s_trade.pending = r.Byte() % 2; break;
        default:
        {
            const uint32_t msg = msgs[(kind - 3) % 9];
            if (msg == TRADE_MSG_DONE || msg == TRADE_MSG_REFUSED)
                s_trade.pending = false; // the answer ends the request before the window hears it
            FrameBroadcastMsg(msg, r.Byte() % 8 ? (uintptr_t)words : 0, 0);
            break;
        }
    }
}

void Setup()
{
    static bool s_done = false;
    if (s_done)
        return;
    s_done = true;
    GameClientsRegisterOnce();
    FuzzInterfaceEventSlot();
    static PropContext* context = PropContextCreate(PROP_FLAG_INTERACTIVE);
    PropContextSet(context);
    TimeContextStart(TimeSeconds2001ToFileTime(600000000), 1000); // the context's clock, as a run starts it
    TextSetDownloadFunc(nullptr, 4);
    static HGrDevice s_device = FuzzInterfaceStart();
    ConstStartup();
    PrefResetForTests();
    // The skill lists and images of a game without a mission, for the fake clients' character.
    skquiet::SetWorlds(true);
    static GmSkWorld s_skills = skquiet::kSkillWorld;
    s_skills.controlled = [] { return s_controlled; };
    GmSkWorldSetForTests(&s_skills);
    GmSkOfferSetWorldForTests(&kOfferWorld);
    GmNpcSetHooksForTests(&kNpcHooks);
    GmWindowsWorldSetForTests(&kWindowsWorld);
    GmCommanderWorldSetForTests(&kCommanderWorld);
    GmTradeClientSetForTests(&kTradeClient);
    GmVoteSetSendForTests([](const char16_t* name, uint32_t reason) {
        ICheck(name && *name);
        ICheck(reason < GM_VOTE_REASONS);
        ICheck(s_voteLeech || reason != GM_VOTE_LEECH);
        ++s_answers[WIN_VOTE];
    });
    FriendSetNet(&kFriendNet);
    atexit([] {
        PropContextSet(context);
        FriendClearAll();
        FriendSetNet(nullptr);
        GmVoteSetSendForTests(nullptr);
        GmTradeClientSetForTests(nullptr);
        GmCommanderWorldSetForTests(nullptr);
        GmWindowsWorldSetForTests(nullptr);
        GmNpcSetHooksForTests(nullptr);
        GmSkOfferSetWorldForTests(nullptr);
        skquiet::SetWorlds(false);
        FuzzInterfaceStop(s_device);
        PropContextSet(nullptr);
    });
}

unsigned IWindow(unsigned which)
{
    const unsigned frame = FrameGetChild(s_host, which + 1);
    return frame && !FrameIsDestroying(frame) ? frame : 0;
}

// A skill id: mostly within the table, sometimes past it.
uint32_t ISkill(FuzzBytes& r)
{
    return r.Byte() % 8 == 0 ? r.Word() : r.Half() % 1600;
}

// The one-answer dialogs answer at most once while they live.
void ICheckAnswers()
{
    for (const unsigned which : {WIN_CAPTURE, WIN_PLACE, WIN_TOME, WIN_VOTE})
        ICheck(s_answers[which] <= 1);
}

// Records the window under test keeps while it lives.
struct IRecords
{
    std::vector<uint32_t> bosses, skills;
    GmSkCaptureOffer offer;
    GmSkPlaceRecord place;
    GmSkTomeRecord tome;
    GmSelectMissionOffer missions;
    GmSelectMissionCreate missionCreate;
    GmVoteCreate vote;
    GmNpcInteract npc;
    GmTradeStart trade;
    char16_t name[24];
};

void IOpen(unsigned which, FuzzBytes& r, IRecords* rec)
{
    if (const unsigned old = FrameGetChild(s_host, which + 1))
    {
        FrameDestroy(old);
        FuzzInterfacePump();
    }
    s_answers[which] = 0;
    uintptr_t param = 0;
    switch (which)
    {
        case WIN_VOTE:
        {
            const unsigned length = r.Byte() % 24;
            for (unsigned k = 0; k < length; ++k)
                rec->name[k] = (char16_t)(0x20 + r.Byte() % 0x60);
            rec->name[length] = 0;
            s_voteLeech = r.Byte() & 1;
            PrefSetValue(GM_VOTE_PREF_REASON, r.Byte() % 10);
            rec->vote = {s_voteLeech, r.Byte() % 5 ? rec->name : nullptr};
            param = (uintptr_t)&rec->vote;
            break;
        }
        case WIN_CAPTURE:
        {
            rec->bosses.clear();
            rec->skills.clear();
            const unsigned bosses = r.Byte() % 5, skills = r.Byte() % 12;
            for (unsigned k = 0; k < bosses; ++k)
                rec->bosses.push_back(r.Byte());
            for (unsigned k = 0; k < skills; ++k)
                rec->skills.push_back(ISkill(r));
            s_offered = rec->skills;
            rec->offer = {bosses, rec->bosses.data(), skills, rec->skills.data()};
            param = (uintptr_t)&rec->offer;
            break;
        }
        case WIN_PLACE:
            rec->place = {r.Byte() % 2 ? s_controlled : r.Byte(), ISkill(r), r.Byte() % 3u};
            param = (uintptr_t)&rec->place;
            break;
        case WIN_TOME:
        {
            const uint32_t item = r.Byte() % 6;
            if (r.Byte() % 4)
                s_validItems.insert(item);
            rec->tome = {item, r.Byte() % 16u, r.Byte() & 1u};
            param = (uintptr_t)&rec->tome;
            break;
        }
        case WIN_MISSION:
        {
            rec->missions.missions.Clear();
            rec->missions.foes.Clear();
            const unsigned missions = r.Byte() % 8, foes = r.Byte() % 5;
            for (unsigned k = 0; k < missions; ++k)
                rec->missions.missions.Add(r.Byte() % 8 == 0 ? r.Word() : r.Half() % 900);
            for (unsigned k = 0; k < foes; ++k)
                rec->missions.foes.Add({r.Word(), 100u + r.Byte(), 100u + r.Byte()});
            rec->missionCreate = {&rec->missions};
            param = (uintptr_t)&rec->missionCreate;
            break;
        }
        case WIN_NPC:
            rec->npc = {r.Byte() % 2u, r.Byte(), TextEncodeString(100u + r.Byte())};
            param = (uintptr_t)&rec->npc;
            break;
        case WIN_PET: param = IAgent(r); break; // the pet panel's parameter is the pet itself
        case WIN_TRADE:
            rec->trade = {r.Byte() % 2u, r.Byte() % 4 ? r.Byte() % 8u : r.Word()};
            param = (uintptr_t)&rec->trade;
            break;
        default: break;
    }
    // A record missing altogether, now and then.
    if (which != WIN_FRIENDS && which != WIN_HERO && r.Byte() % 16 == 0)
        param = 0;
    if (which == WIN_NPC && !param)
        return; // the game view never opens the dialogue without its interaction
    if (const unsigned window = FrameCreate(s_host, 0, which + 1, s_procs[which], param, nullptr))
    {
        FrameSetRect(window, {20.0f * which, 0}, {520, 600});
        // The game view binds a hero's panel to its agent after creating it; now and then never.
        if (which == WIN_HERO && r.Byte() % 8)
            FrameSendMsg(window, GM_COMMANDER_MSG_SET_AGENT, IAgent(r), 0);
    }
}

// A behaviour the character client accepts (below three), or a target: none, or an agent.
uint32_t IModeOrTarget(FuzzBytes& r, bool mode)
{
    if (mode)
        return r.Byte() % CHAR_AI_MODES;
    return r.Byte() & 1 ? 0 : IAgent(r);
}

// The character client's hero and pet records and the game's changes around them, as the client
// broadcasts them: only modes it accepts (below three), any agent and target.
void IHeroRecord(FuzzBytes& r)
{
    enum : uint32_t
    {
        VIEW_CREATED = 0x10000007,
        TARGET_CHANGED = 0x10000020,
        BUNDLE_TAKEN = 0x10000031,
        BUNDLE_DROPPED = 0x10000032,
        AGENT_LEVEL = 0x10000014,
        AGENT_PROFESSIONS = 0x1000001D,
        AGENT_NAME = 0x1000001E,
    };
    const uint32_t agent = IAgent(r);
    uint32_t words[4] = {agent, r.Byte() % 4 ? (uint32_t)r.Byte() : r.Word(), r.Byte(), 0};
    switch (r.Byte() % 14)
    {
        case 0:
        {
            CharHero hero = {};
            hero.hero = r.Byte() % 40;
            hero.agent = agent;
            hero.aiMode = r.Byte() % CHAR_AI_MODES;
            hero.target = r.Byte() % 3 ? 0 : IAgent(r);
            s_heroes[agent] = hero;
            FrameBroadcastMsg(CHAR_MSG_HERO_ACTIVATED, (uintptr_t)&s_heroes[agent], 0);
            break;
        }
        case 1:
        {
            const auto at = s_heroes.find(agent);
            if (at == s_heroes.end())
                break;
            const CharHero copy = at->second;
            s_heroes.erase(at);
            FrameBroadcastMsg(CHAR_MSG_HERO_DEACTIVATED, (uintptr_t)&copy, 0);
            break;
        }
        case 2:
        case 3:
            if (const auto at = s_heroes.find(agent); at != s_heroes.end())
            {
                const bool mode = r.Byte() & 1;
                (mode ? at->second.aiMode : at->second.target) = IModeOrTarget(r, mode);
                FrameBroadcastMsg(mode ? CHAR_MSG_HERO_AI_MODE : CHAR_MSG_HERO_TARGET, (uintptr_t)&at->second, 0);
            }
            break;
        case 4:
        {
            const std::u16string name(r.Byte() % 24, (char16_t)(u'a' + r.Byte() % 26));
            s_petNames[agent] = name;
            s_pets[agent] = {agent, r.Byte() & 1 ? s_controlled : IAgent(r), nullptr, r.Byte(), r.Byte(),
                             r.Byte() % CHAR_AI_MODES, 0};
            const uint32_t added[2] = {agent, s_pets[agent].aiMode};
            FrameBroadcastMsg(CHAR_MSG_PET_ADDED, (uintptr_t)added, 0);
            break;
        }
        case 5:
            if (s_pets.erase(agent))
            {
                s_petNames.erase(agent);
                FrameBroadcastMsg(CHAR_MSG_PET_REMOVED, agent, 0);
            }
            break;
        case 6:
        case 7:
            if (const auto at = s_pets.find(agent); at != s_pets.end())
            {
                const bool mode = r.Byte() & 1;
                words[1] = (mode ? at->second.aiMode : at->second.target) = IModeOrTarget(r, mode);
                FrameBroadcastMsg(mode ? CHAR_MSG_PET_AI_MODE : CHAR_MSG_PET_TARGET, (uintptr_t)words, 0);
            }
            break;
        case 8:
            if (s_pets.count(agent))
            {
                s_petNames[agent].assign(r.Byte() % 40, u'q');
                FrameBroadcastMsg(CHAR_MSG_PET_RENAMED, agent, 0);
            }
            break;
        case 9:
            s_target = r.Byte() % 3 ? IAgent(r) : 0;
            FrameBroadcastMsg(TARGET_CHANGED, 0, 0);
            break;
        case 10:
            if (r.Byte() & 1)
            {
                words[1] = s_bundles[agent] = 1 + r.Byte();
                FrameBroadcastMsg(BUNDLE_TAKEN, (uintptr_t)words, 0);
            }
            else
            {
                s_bundles.erase(agent);
                FrameBroadcastMsg(BUNDLE_DROPPED, (uintptr_t)words, 0);
            }
            break;
        case 11:
            s_mapKind = r.Byte() % 3;
            break;
        case 12:
        {
            static const uint32_t msgs[] = {VIEW_CREATED, AGENT_LEVEL, AGENT_PROFESSIONS, AGENT_NAME,
                                            GM_COMMANDER_MSG_AGENT_CHANGED};
            const uint32_t msg = msgs[r.Byte() % 5];
            FrameBroadcastMsg(msg, msg == GM_COMMANDER_MSG_AGENT_CHANGED ? agent : (uintptr_t)words, 0);
            break;
        }
        default:
        {
            uint32_t open = 0;
            FrameBroadcastMsg(r.Byte() & 1 ? (uint32_t)GM_COMMANDER_MSG_QUERY_OPEN : (uint32_t)GM_PET_MSG_QUERY_OPEN, agent,
                              (uintptr_t)&open);
            break;
        }
    }
}

// A command panel's buttons: the pet panel's behaviour buttons take a selection (the party window's
// and the key's path; mouse input does not reach frames here); the hero panel is bound anew, as the
// game view binds it to another hero.
void IPressCommander(unsigned which, unsigned window, FuzzBytes& r)
{
    if (which == WIN_HERO)
    {
        FrameSendMsg(window, GM_COMMANDER_MSG_SET_AGENT, IAgent(r), 0);
        return;
    }
    const unsigned button = FrameGetChild(window, GM_PET_CHILD_MODE_FIRST + r.Byte() % CHAR_AI_MODES);
    if (button && !FrameIsDestroying(button))
        FrameSendMsg(button, GM_PET_MODE_MSG_SELECT, 0, 0);
}

void IPostFriend(FuzzBytes& r)
{
    static const uint32_t codes[] = {38, 39, 40, 44, 41};
    uint8_t data[12 + 104] = {};
    const uint32_t code = codes[r.Byte() % 5];
    const uint32_t bytes = r.Byte() % 2 ? 104 : r.Byte() % 120;
    const uint32_t head[3] = {code, 0, bytes};
    memcpy(data, head, sizeof head);
    for (unsigned k = 12; k < sizeof data; ++k)
    {
        // Names of a few letters and small words, so that records meet the same friends again.
        const uint8_t b = r.Byte();
        data[k] = b % 4 == 0 ? 0 : (uint8_t)('a' + b % 6);
    }
    data[12] = r.Byte() % 3;
    data[16] = r.Byte() % 6;
    const uint32_t total = std::min<uint32_t>(12 + bytes, sizeof data);
    EventHandlerHdr hdr = {0, EVENT_POST, total, nullptr, nullptr};
    FriendOnNetEvent(&hdr, data);
}

void IBroadcastRecord(unsigned which, FuzzBytes& r)
{
    uint32_t words[16];
    for (uint32_t& w : words)
        w = r.Byte() % 4 ? r.Byte() % 16 : r.Word();
    if (r.Byte() & 1)
        words[0] = s_controlled;
    static const uint32_t msgs[] = {CHAR_MSG_SKILL_COPY_ADDED, CHAR_MSG_SKILL_CAPTURE, CHAR_MSG_SKILLBAR,
                                    CHAR_MSG_PROFESSIONS,      CHAR_MSG_SKILL_COPY_REMOVED, CHAR_MSG_SKILLS_OWNED,
                                    ACCOUNT_MSG_SKILL_SET,     ACCOUNT_MSG_SKILL_ALL,     ITEM_MSG_REMOVE};
    switch (which)
    {
        case WIN_NPC:
        {
            const uint8_t kind = r.Byte() % 4;
            if (kind == 0)
            {
                const GmNpcOption option = {r.Byte() % 32u, r.Byte() % 4 ? TextEncodeString(200 + r.Byte()) : nullptr,
                                            r.Byte() % 4 ? (uintptr_t)r.Byte() : GM_NPC_ID_CLOSE, ISkill(r)};
                FrameBroadcastMsg(GM_NPC_MSG_OPTION, (uintptr_t)&option, 0);
            }
            else if (kind == 1)
                FrameBroadcastMsg(r.Byte() & 1 ? GM_NPC_MSG_WEB_OPENED : GM_NPC_MSG_WEB_OPENED2, r.Byte(), 0);
            else
                FrameBroadcastMsg(msgs[r.Byte() % 9], (uintptr_t)words, 0);
            break;
        }
        case WIN_FRIENDS: IPostFriend(r); break;
        case WIN_HERO:
        case WIN_PET: IHeroRecord(r); break;
        case WIN_TRADE: ITradeRecord(r); break;
        default:
        {
            const uint32_t msg = msgs[r.Byte() % 9];
            if (msg == CHAR_MSG_SKILL_COPY_ADDED)
                s_owned.insert(words[0] = ISkill(r));
            else if (msg == CHAR_MSG_SKILL_COPY_REMOVED)
                s_owned.erase(words[0] = ISkill(r));
            else if (msg == ITEM_MSG_REMOVE)
                s_validItems.erase(words[1]);
            else if (msg == ACCOUNT_MSG_SKILL_SET)
            {
                const uint32_t skill = ISkill(r) % (32 * 64);
                s_unlocked.resize(std::max<size_t>(s_unlocked.size(), skill / 32 + 1));
                s_unlocked[skill / 32] |= 1u << (skill % 32);
                words[0] = skill;
            }
            FrameBroadcastMsg(msg, (uintptr_t)words, 0);
            break;
        }
    }
}

// Presses a few enabled buttons among a window's descendants, chosen by the input.
void IPress(unsigned frame, unsigned depth, unsigned* budget, uint8_t pick)
{
    std::vector<unsigned> children;
    for (unsigned c = FrameGetRelative(frame, FRAME_REL_FIRST_CHILD, 0); c; c = FrameGetRelative(frame, FRAME_REL_NEXT_SIBLING, c))
        children.push_back(c);
    for (const unsigned c : children)
    {
        if (!*budget || !FrameIsValid(frame) || FrameIsDestroying(frame))
            return;
        if (!FrameIsValid(c) || FrameIsDestroying(c))
            continue;
        if ((FrameGetChildCode(c) & 7) == (pick & 7) && FrameHasClass(c, CtlBtnProc) && FrameIsEnabled(c) && FrameIsShown(c))
        {
            --*budget;
            FrameSendMsg(c, 84, 0, 0);
        }
        if (depth && FrameIsValid(c) && !FrameIsDestroying(c))
            IPress(c, depth - 1, budget, (uint8_t)(pick >> 1));
    }
}

// A notification from one of the window's children (a selection, a click).
void INotify(unsigned window, FuzzBytes& r)
{
    std::vector<unsigned> children;
    for (unsigned c = FrameGetRelative(window, FRAME_REL_FIRST_CHILD, 0); c; c = FrameGetRelative(window, FRAME_REL_NEXT_SIBLING, c))
        if (!FrameIsDestroying(c))
            children.push_back(c);
    if (children.empty())
        return;
    const unsigned child = children[r.Byte() % children.size()];
    static const uint32_t notes[] = {7, 8, 9, 10, 11, 12};
    // Some notifications carry a pointer that only the child makes: the value stays 0.
    FrameNotifyParent(child, notes[r.Byte() % 6], 0, 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Setup();
    FuzzBytes r = {data, size};
    s_owned.clear();
    s_unlocked.assign(8, 0);
    s_validItems.clear();
    s_offered.clear();
    s_heroes.clear();
    s_pets.clear();
    s_petNames.clear();
    s_bundles.clear();
    s_target = 0;
    s_mapKind = 1;
    s_trade = {};
    std::fill(std::begin(s_answers), std::end(s_answers), 0u);
    FriendClearAll();
    s_host = FrameCreate(0, 0, CODE_HOST, IHostProc, 0, nullptr);
    FrameSetRect(s_host, {0, 0}, {1024, 768});
    IRecords* records = new IRecords[WINDOWS]();
    unsigned ops = 0;
    while (r.More() && ops++ < 64)
    {
        const uint8_t op = r.Byte();
        const unsigned which = op % WINDOWS;
        switch (op / WINDOWS % 5)
        {
            case 0: IOpen(which, r, &records[which]); break;
            case 1: IBroadcastRecord(which, r); break;
            case 2:
                if (const unsigned window = IWindow(which))
                {
                    unsigned budget = 2;
                    if (which == WIN_HERO || which == WIN_PET)
                        IPressCommander(which, window, r);
                    else
                        IPress(window, 4, &budget, r.Byte());
                }
                break;
            case 3:
                if (const unsigned window = IWindow(which))
                    INotify(window, r);
                break;
            default: FuzzInterfacePump(); break;
        }
        ICheckAnswers();
    }
    FuzzInterfacePump();
    FrameDestroy(s_host);
    FuzzInterfacePump();
    delete[] records;
    FriendClearAll();
    PrefResetForTests();
    return 0;
}
