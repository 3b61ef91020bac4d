// The game view's reactions to game-wide messages, one table row per message and case: the
// payload, the children it leaves (a queue's items, a window's row, a HUD part) and what the game
// was asked. The mends of bad server data (an unknown feature, behaviour or agent, a missing
// record, a second trade) are rows of the same table.
#include "Tests/Vy/Ui/GameView/HudFixture.h"

#include "Vy/AgentView/AvAgent.h"
#include "Vy/AgentView/AvItem.h"
#include "Vy/AgentView/AvSelect.h"
#include "Vy/Char/CharCli.h"
#include "Vy/Const/ConstSkill.h"
#include "Vy/Guild/GuildCli.h"
#include "Vy/Item/ItemCli.h"
#include "Vy/Mission/MissionCli.h"
#include "Vy/Party/PartyCli.h"
#include "Vy/Ui/Dialog/UiDlg.h"
#include "Vy/Ui/Hud/GmHudParts.h"
#include "Vy/Ui/Ui.h"
#include "Vy/Ui/UiIcon.h"
#include "Vy/Ui/Hud/Chat/GmChat.h"
#include "Vy/Ui/Hud/GmAgentDialogue.h"
#include "Vy/Ui/Hud/GmProximityList.h"
#include "Vy/Ui/Hud/GmSkillBar.h"
#include "Vy/Ui/Hud/GmWeaponSlot.h"
#include "Vy/Ui/Hud/HudHint.h"

#include <functional>
#include <string>

using namespace hudtest;

namespace
{

using Calls = std::vector<std::string>;

class GmViewMsgsTest : public GmHudTest
{
protected:
    unsigned Items(uint32_t code) const
    {
        unsigned count = 0;
        const unsigned parent = FrameGetChild(m_view, code);
        for (unsigned child = parent ? FrameGetRelative(parent, FRAME_REL_FIRST_CHILD, 0) : 0; child;
             child = FrameGetRelative(parent, FRAME_REL_NEXT_SIBLING, child))
            ++count;
        return count;
    }

    unsigned Count(uint32_t code) const
    {
        unsigned count = 0;
        for (unsigned child = FrameGetRelative(m_view, FRAME_REL_FIRST_CHILD, 0); child;
             child = FrameGetRelative(m_view, FRAME_REL_NEXT_SIBLING, child))
            count += FrameGetChildCode(child) == code;
        return count;
    }
};

// Payloads of the rows.
const UiMsgAccountFeature s_feature3 = {3}, s_feature132 = {132}, s_feature7 = {7};
const UiMsgHeroBehaviour s_behaviour1 = {0, 5, 0, 1}, s_behaviour3 = {0, 5, 0, 3}, s_behaviourNoHero = {0, 6, 0, 1};
// The guild client's records, their names inline.
GuildCliInvite IInvite(uint32_t kind, const char16_t* guild, const char16_t* inviter)
{
    GuildCliInvite invite = {};
    std::char_traits<char16_t>::copy(invite.guildName, guild, std::char_traits<char16_t>::length(guild));
    std::char_traits<char16_t>::copy(invite.inviter, inviter, std::char_traits<char16_t>::length(inviter));
    invite.kind = kind;
    return invite;
}
const GuildCliInvite s_invite = IInvite(1, u"Guild", u"Inviter");
const GuildCliInvite s_inviteKind9 = IInvite(9, u"Guild", u"Inviter");
const GuildCliInvite s_inviteControl = IInvite(1, u"Guild", u"In\x01viter");
const UiMsgGuildInvite s_guildInvite = {&s_invite}, s_guildNoRecord = {nullptr}, s_guildKind9 = {&s_inviteKind9},
                       s_guildControl = {&s_inviteControl};
const UiMsgMonologue s_monologue9 = {9, nullptr, 3000, 0}, s_monologueBeyond = {0x01000000, nullptr, 3000, 0};
const UiMsgSpeech s_speechKind1 = {1, nullptr, 0, 9, 0}, s_speechKind2 = {2, nullptr, 0, 9, 0},
                  s_speechQuiet = {1, nullptr, 0, 9, 1};
const UiMsgSpeech s_playerSpeech = {3, nullptr, 0, 4, 0};
// Their texts are made afresh in each test (coded texts live until the test's end).
// A chat line as the communication client posts it: wparam the channel, lparam the coded text.
UiMsgChatText s_error = {7, nullptr}, s_notError = {5, nullptr};
const void* const kErrorChannel = (const void*)(uintptr_t)7;
// A view made again shows the names the player chose: both groups, in a game map, playing.
const std::string kNamesOfBothGroups = "names " + std::to_string(8200 | 0xA000693);
const void* const kOtherChannel = (const void*)(uintptr_t)5;
const void* const kGuildChannel = (const void*)(uintptr_t)10;

// A party answer: {code, reason (8 none), coded text}.
uintptr_t s_answerSent[3] = {PARTY_NOTICE_SEND, PARTY_REASON_NONE, 0}, s_answerReason[3] = {PARTY_NOTICE_SEND, 3, 0};
const uintptr_t s_answerNoText[3] = {PARTY_NOTICE_SEND, PARTY_REASON_NONE, 0};

GmHintCreate s_hint = {77, nullptr, nullptr, nullptr, 0, 0, 0, 15000, 18};

void MakeTexts()
{
    s_error.text = s_notError.text = TextEncodeString(1);
    s_answerSent[2] = s_answerReason[2] = (uintptr_t)TextEncodeString(1);
    s_hint.text = TextEncodeString(2243);
}
const UiMsgNotify s_notify = {nullptr};
const uintptr_t s_unlock2Off[2] = {0, 0}, s_unlock2On[2] = {0, 1};
const UiMsgTradeStarted s_trade = {0, 4}, s_tradePrompt = {1, 4}, s_tradeNoPartner = {0, 0};
// The own party {party, leader}, and players joining a party {party, entry}: player 1's agent
// (101) is the controlled one; players' agents are the player + 100.
const uintptr_t s_ownParty[2] = {0, 1};
const PartyPlayer s_player1 = {1, 0, 0}, s_player2 = {2, 0, 0}, s_player3 = {3, 0, 0};
const uintptr_t s_added1[2] = {0, (uintptr_t)&s_player1}, s_added2[2] = {5, (uintptr_t)&s_player2},
                s_added3[2] = {0, (uintptr_t)&s_player3};
void IMetPlayers()
{
    HudFake::controlled = 101;
    HudFake::charNames = {{1, u"Aril Venn"}, {2, u"Moss [Wolf]"}, {4, u"Fen (dead)"}};
    HudFake::partyPlayers = {1, 2, 3, 4};
}
const UiMsgPrefFlag s_pref21Off = {21, 0}, s_pref23Off = {23, 0}, s_pref999 = {999, 0};
// The party client's words: the entry that asks (the fake lists 3, and 4 with a control character
// in its name).
const uintptr_t s_searchListed[1] = {3}, s_searchControl[1] = {4}, s_searchGone[1] = {5};
const uintptr_t s_word0[1] = {0}, s_word1[1] = {1};
const void* const kOpen = (const void*)(uintptr_t)1;
// Floaters over agent 9 and beyond the agents.
const UiMsgAgentFloat s_float9 = {9, 0, nullptr, 0, 0, 0, 0, 0, 0, 0},
                      s_floatBeyond = {0x01000000, 0, nullptr, 0, 0, 0, 0, 0, 0, 0};
const UiMsgAgentEvent s_event9 = {9};
// Agents as the agent view announces them: player p's agent is p + 100 in the fake; 107 is the
// local player's (player 7), 9 is nobody's.
const void* const kAgent104 = (const void*)(uintptr_t)104;
const void* const kAgent107 = (const void*)(uintptr_t)107;
const void* const kAgent9 = (const void*)(uintptr_t)9;
const UiMsgPostProcPreset s_preset0Half = {0, 0.5f}, s_preset2Half = {2, 0.5f}, s_presetOff = {2, 0},
                          s_preset9 = {9, 0.5f};
const UiMsgScreenOverlay s_overlay = {0x80FF0000};
const GmProximityEntry s_near9 = {9, 2}, s_nearNone = {0, 0};
const UiMsgAgentTarget s_target9 = {9, 0, 0, 0, 0, 0};
const UiMsgQuestNotice s_quest5 = {5}, s_questUnnamed = {6}, s_questUnknown = {7};

const UiMsgSkillUse s_skillUse = {9, 1}, s_skillUseNone = {9, SKILLS};
const UiMsgHeroActivated s_hero5 = {5, 9}, s_hero5Nobody = {5, 200}, s_hero16 = {16, 9};

void ISkillUseTexts()
{
    GmViewToggleSkillUseTexts(GmViewGetFrame());
}

void IPoints(int32_t unspent, int32_t total)
{
    HudFake::unspentPoints = unspent;
    HudFake::totalPoints = total;
}

// Hears the chat lines the view posts as game-wide messages (wparam the channel, lparam the
// coded text): the channel and the text's plain characters.
uintptr_t IChatProbeProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    if (hdr.msgId != UI_MSG_CHAT_TEXT)
        return FrameDefProc(hdr, wparam, lparam);
    std::string plain;
    for (const uint16_t* c = (const uint16_t*)lparam; c && *c; ++c)
        if (*c >= 0x20 && *c < 0x7F)
            plain.push_back((char)*c);
    HudFake::Call("chat text " + std::to_string(wparam) + " [" + plain + "]");
    return 0;
}

const uintptr_t s_rebuild[1] = {3}, s_rebuildOther[1] = {2};
const UiMsgSalvageOffer s_salvage50 = {0, 50, {1, 2, 3}};
const UiMsgSalvagePair s_kitCode3 = {9, 3};
// The party's heroes: 30 is the local player's (7), 31 another player's; pets 40 (the
// controlled agent's) and 41 (hero 30's).
const PartyHero s_hero30 = {30, 7, 1, {0, 0}, 0}, s_hero31 = {31, 8, 1, {0, 0}, 0};
const uintptr_t s_heroJoined30[2] = {1, (uintptr_t)&s_hero30}, s_heroJoined31[2] = {1, (uintptr_t)&s_hero31};
const uintptr_t s_heroLeft30[4] = {1, 30, 7, 1}, s_heroLeftOther[4] = {1, 30, 8, 1};
const void* const kHero30 = (const void*)(uintptr_t)30;
const void* const kPet40 = (const void*)(uintptr_t)40;
const void* const kPet41 = (const void*)(uintptr_t)41;

void IHero30()
{
    HudFake::partyHeroes = {{30, 7}};
    GmHeroCommanderOpen(30);
}

void IHero30Window()
{
    IHero30();
    GmViewDialogShow(GmViewGetFrame(), GM_DLG_AGENT_COMMANDER0, true, 0);
}

const CharDialogMsg s_merchant = {CHAR_TRANSACTION_BUY, 9, 0, 1},
                    s_faction = {CHAR_TRANSACTION_GUILD_ADJUST_FACTION, 9, 0, 1};

void IItem(uint32_t flags, uint32_t formula = 0)
{
    HudFake::itemFlagsDefault = flags;
    HudFake::itemFormula = formula;
}

void IKitCode3(uint32_t flags)
{
    IItem(flags);
    FrameBroadcastMsg(UI_MSG_SALVAGE_PAIR, (uintptr_t)&s_kitCode3, 0);
}

// The create record a registry window was opened with, as words.
std::vector<uint32_t> s_opened;
template <unsigned Words>
uintptr_t IRecordingWindowProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    if (hdr.msgId == FRAME_MSG_CREATE)
    {
        const uint32_t* record = (const uint32_t*)*(const uintptr_t*)wparam;
        s_opened.assign(record, record + Words);
    }
    return FrameDefProc(hdr, wparam, lparam);
}

// An outpost of a mission that gathers its party, whose party is locked and led by the player.
void IGatheringOutpost()
{
    HudFake::mapKind = 0;
    HudFake::missionFlags = 0x80000;
    HudFake::partyLocked = HudFake::leader = true;
}

// The player's party-tag record of that kind, in a map of that kind (0 an outpost), world,
// mission type and mission flags.
void ITagged(uint32_t player, uint32_t kind, uint32_t mapKind = 0, uint32_t world = 0, uint32_t type = 0,
             uint32_t flags = 0)
{
    HudFake::tags[player] = kind;
    HudFake::mapKind = mapKind;
    HudFake::world = world;
    HudFake::missionType = type;
    HudFake::missionFlags = flags;
}

const void* const kStat9 = (const void*)(uintptr_t)9;
const void* const kStat8 = (const void*)(uintptr_t)8;
const uint32_t s_slotAgent9[1] = {9};
const uint32_t s_item50 = 50;
// A carried bag joining inventory 3 in slot 2, and the equipment pack's slot 5 (no flag of its own).
const uint32_t s_bagInSlot2[3] = {3, 2, 60}, s_bagInSlot4[3] = {3, 4, 61}, s_bagInSlot5[3] = {3, 5, 62};
const uintptr_t s_vote[2] = {1, (uintptr_t)u"Aren Vale"};
const uint16_t s_dialogueWords[2] = {0x108, 0}, s_dialogueEmpty[1] = {0};
const uintptr_t s_dialogue9[3] = {1, 9, (uintptr_t)s_dialogueWords}, s_dialogueNone[3] = {1, 9, 0},
                s_dialogueEmpty9[3] = {1, 9, (uintptr_t)s_dialogueEmpty};
const uint32_t s_useItem50On9[2] = {50, 9}, s_useNoItem[2] = {0, 9}, s_useOnNobody[2] = {50, 0};

// The player's wish to see the next pick-up (flag preference 48), and the picked item's type.
std::function<void()> IPickupWish(uint32_t type)
{
    return [type]
    {
        HudFake::flags[48] = true;
        HudFake::itemTypes[50] = type;
    };
}

struct MsgRow
{
    const char* name;
    uint32_t id;
    const void* payload;
    Calls calls;
    uint32_t child;    // a child the message leaves (0: none checked)
    unsigned items;    // the child's items, or the count of children with that code
    std::function<void()> setup = nullptr;
    std::function<uintptr_t()> lparam = nullptr;
    std::function<bool()> check = nullptr; // what else must hold afterwards
};

} // namespace

TEST_F(GmViewMsgsTest, EveryMessageRow)
{
    const unsigned probe = FrameCreate(m_game, 0, 0x7F000100, IChatProbeProc, 0, nullptr);
    FrameRegisterMsg(probe, UI_MSG_CHAT_TEXT);
    const MsgRow rows[] = {
        {"feature notice", UI_MSG_ACCOUNT_FEATURE, &s_feature3, {"chat 10"}, 0, 0, [] { HudFake::featureUnits = 2; }},
        {"feature without units", UI_MSG_ACCOUNT_FEATURE, &s_feature3, {}, 0, 0},
        {"feature 132 or more: no line", UI_MSG_ACCOUNT_FEATURE, &s_feature132, {}, 0, 0,
         [] { HudFake::featureUnits = 2; }},
        {"feature that unlocks nothing", UI_MSG_ACCOUNT_FEATURE, &s_feature7, {}, 0, 0, [] { HudFake::featureUnits = 2; }},
        {"hero behaviour", UI_MSG_HERO_BEHAVIOUR, &s_behaviour1, {"chat 11"}, 0, 0, [] { HudFake::heroes = {5}; }},
        {"unknown behaviour: no line", UI_MSG_HERO_BEHAVIOUR, &s_behaviour3, {}, 0, 0, [] { HudFake::heroes = {5}; }},
        {"behaviour of no hero of the account", UI_MSG_HERO_BEHAVIOUR, &s_behaviourNoHero, {}, 0, 0},
        {"guild invitation", UI_MSG_GUILD_INVITE, &s_guildInvite, {"chat 10"}, 0, 0},
        {"guild invitation without its record: none", UI_MSG_GUILD_INVITE, &s_guildNoRecord, {}, 0, 0},
        {"guild invitation of an unknown kind", UI_MSG_GUILD_INVITE, &s_guildKind9, {}, 0, 0},
        {"guild invitation with a control character in a name: none", UI_MSG_GUILD_INVITE, &s_guildControl, {}, 0, 0},
        {"monologue", UI_MSG_MONOLOGUE, &s_monologue9, {}, 0x02000009, 1},
        {"monologue beyond the agents: none", UI_MSG_MONOLOGUE, &s_monologueBeyond, {}, 0x03000000, 0},
        {"speech of kind 1", UI_MSG_SPEECH, &s_speechKind1, {}, 0x02000009, 1},
        {"speech of kind 2", UI_MSG_SPEECH, &s_speechKind2, {}, 0x02000009, 0},
        {"quiet speech", UI_MSG_SPEECH, &s_speechQuiet, {}, 0x02000009, 0},
        {"speech in a flagged game map", UI_MSG_SPEECH, &s_speechKind1, {}, 0x02000009, 0,
         [] { HudFake::flag40000 = true; }},
        {"player speech over the player's agent", UI_MSG_PLAYER_SPEECH, &s_playerSpeech, {}, 0x02000000 + 104, 1},
        {"error line", UI_MSG_CHAT_TEXT, kErrorChannel, {"sound 230194"}, GM_VIEW_CHILD_ERROR, 1, nullptr,
         [] { return (uintptr_t)s_error.text; }},
        {"other channels draw no line", UI_MSG_CHAT_TEXT, kOtherChannel, {}, GM_VIEW_CHILD_ERROR, 0, nullptr,
         [] { return (uintptr_t)s_notError.text; }},
        {"a guild line draws no line", UI_MSG_CHAT_TEXT, kGuildChannel, {}, GM_VIEW_CHILD_ERROR, 0, nullptr,
         [] { return (uintptr_t)s_notError.text; }},
        {"an error channel without its text: none", UI_MSG_CHAT_TEXT, kErrorChannel, {}, GM_VIEW_CHILD_ERROR, 0},
        {"a bag in slot 2 offers its items to the merchant", ITEM_MSG_BAG_ADD, s_bagInSlot2, {}, 0, 0,
         [] { HudFake::flags[63] = false; }, nullptr, [] { return HudFake::flags[63]; }},
        {"a bag in slot 4 likewise", ITEM_MSG_BAG_ADD, s_bagInSlot4, {}, 0, 0, [] { HudFake::flags[79] = false; },
         nullptr, [] { return HudFake::flags[79]; }},
        {"a bag in slot 5: no flag", ITEM_MSG_BAG_ADD, s_bagInSlot5, {}, 0, 0,
         [] {
             for (unsigned pref : {61u, 62u, 63u, 64u, 79u, 108u})
                 HudFake::flags[pref] = false;
         },
         nullptr,
         [] {
             for (unsigned pref : {61u, 62u, 63u, 64u, 79u, 108u})
                 if (HudFake::flags[pref])
                     return false;
             return true;
         }},
        {"hint", UI_MSG_HINT, &s_hint, {}, GM_HUD_CHILD_HINT, 1},
        {"hint switched off", UI_MSG_HINT, &s_hint, {}, GM_HUD_CHILD_HINT, 0,
         [] { GmViewSetShowMask(GmViewGetFrame(), GM_HUD_CHILD_HINT, false, GM_SHOW_HUD_LAYOUT); }},
        {"notice", UI_MSG_NOTIFY, &s_notify, {}, GM_HUD_CHILD_NOTIFY_TEXT, 1},
        {"system error line", UI_MSG_SYSTEM_ERROR, &s_error, {"chat 7"}, 0, 0},
        {"promotion", UI_MSG_PROMOTION_0, &s_notify, {}, GM_VIEW_CHILD_PROMOTION, 1},
        {"unlock notice", UI_MSG_UNLOCK_0, &s_notify, {}, GM_VIEW_CHILD_UNLOCK, 1},
        {"unlock notice of kind 2 off", UI_MSG_UNLOCK_2, s_unlock2Off, {}, GM_VIEW_CHILD_UNLOCK, 0},
        {"unlock notice of kind 2", UI_MSG_UNLOCK_2, s_unlock2On, {}, GM_VIEW_CHILD_UNLOCK, 1},
        {"quest completed", UI_MSG_QUEST_COMPLETE_FIRST + 2, &s_notify, {}, GM_VIEW_CHILD_COMPLETION, 1},
        {"score summary", UI_MSG_SCORE_SUMMARY, &s_notify, {}, GM_VIEW_CHILD_SCORE_SUMMARY, 1},
        {"trade started", UI_MSG_TRADE_STARTED, &s_trade, {}, 19 + 54, 1},
        {"a trade partner is a player met", UI_MSG_TRADE_STARTED, &s_trade, {"met Fen 4"}, 19 + 54, 1, IMetPlayers},
        {"trade prompt", UI_MSG_TRADE_STARTED, &s_tradePrompt, {"sound 134899"}, 19 + 54, 1},
        {"trade with nobody", UI_MSG_TRADE_STARTED, &s_tradeNoPartner, {}, 19 + 54, 0},
        {"a second trade while the window is open: ignored", UI_MSG_TRADE_STARTED, &s_trade, {}, 19 + 54, 1,
         [] { GmViewDialogShow(GmViewGetFrame(), 54, true, 0); }},
        {"pre-game message while the view exists: ignored", UI_MSG_PREGAME_ONLY, nullptr, {}, 0, 0},
        {"window opened with its record", 0x10000041, &s_notify, {}, 19 + 9, 1},
        {"window re-created with its record", 0x10000028, &s_notify, {}, 19 + 7, 1},
        {"death", UI_MSG_DEATH_START, nullptr, {"game sound 265625"}, 0, 0},
        {"revival", UI_MSG_DEATH_END, nullptr, {"game sound 265626"}, 0, 0},
        {"party search request", PARTY_MSG_SEARCH_REQUEST_IN, s_searchListed, {"chat 10"}, 0, 0},
        {"party search request from an entry no longer listed: none", PARTY_MSG_SEARCH_REQUEST_IN, s_searchGone, {}, 0,
         0},
        {"party search request with a control character in the name: none", PARTY_MSG_SEARCH_REQUEST_IN,
         s_searchControl, {}, 0, 0},
        // The party battle window (row 27) is the leader's; the party search window (row 30) closes
        // when the party's membership is locked.
        {"party unlocked: the leader's battle window closes", PARTY_MSG_LOCKED, s_word0, {}, 19 + 27, 0,
         [] {
             HudFake::leader = true;
             GmViewDialogShow(GmViewGetFrame(), 27, true, 0);
         }},
        {"party unlocked: a member's battle window stays", PARTY_MSG_LOCKED, s_word0, {}, 19 + 27, 1,
         [] { GmViewDialogShow(GmViewGetFrame(), 27, true, 0); }},
        {"party locked: the battle window stays", PARTY_MSG_LOCKED, s_word1, {}, 19 + 27, 1,
         [] {
             HudFake::leader = true;
             GmViewDialogShow(GmViewGetFrame(), 27, true, 0);
         }},
        {"battle window opened for the leader", UI_MSG_PARTY_BATTLE_SHOW, kOpen, {}, 19 + 27, 1,
         [] { HudFake::leader = true; }},
        {"battle window closed for the leader", UI_MSG_PARTY_BATTLE_SHOW, nullptr, {}, 19 + 27, 0,
         [] {
             HudFake::leader = true;
             GmViewDialogShow(GmViewGetFrame(), 27, true, 0);
         }},
        {"battle window for a member: none", UI_MSG_PARTY_BATTLE_SHOW, kOpen, {}, 19 + 27, 0},
        {"membership locked: the party search closes", PARTY_MSG_MEMBERSHIP_LOCK, s_word1, {}, 19 + 30, 0,
         [] { GmViewDialogShow(GmViewGetFrame(), 30, true, 0); }},
        {"party answer for the leader", PARTY_MSG_JOIN_ANSWER, s_answerSent, {}, GM_VIEW_CHILD_PARTY_MESSAGE, 1,
         [] { HudFake::leader = true; }},
        {"party answer for a member: none", PARTY_MSG_JOIN_ANSWER, s_answerSent, {}, GM_VIEW_CHILD_PARTY_MESSAGE, 0},
        {"party answer with a reason: none", PARTY_MSG_JOIN_ANSWER, s_answerReason, {}, GM_VIEW_CHILD_PARTY_MESSAGE, 0,
         [] { HudFake::leader = true; }},
        {"party answer without its text: none", PARTY_MSG_JOIN_ANSWER, s_answerNoText, {}, GM_VIEW_CHILD_PARTY_MESSAGE,
         0, [] { HudFake::leader = true; }},
        {"membership released: the party search stays", PARTY_MSG_MEMBERSHIP_LOCK, s_word0, {}, 19 + 30, 1,
         [] { GmViewDialogShow(GmViewGetFrame(), 30, true, 0); }},
        // Floating model numbers and texts share the rising texts' codes and their clearing.
        {"model number over an agent", UI_MSG_AGENT_FLOAT, &s_float9, {}, 0x01000009, 1},
        {"model text over an agent", UI_MSG_AGENT_EVENT, &s_event9, {}, 0x01000009, 1},
        {"model number beyond the agents: none", UI_MSG_AGENT_FLOAT, &s_floatBeyond, {}, 0x02000000, 0},
        {"model numbers cleared", UI_MSG_AGENT_FLOAT + 1, kAgent9, {}, 0x01000009, 0,
         [] { FrameBroadcastMsg(UI_MSG_AGENT_FLOAT, (uintptr_t)&s_float9, 0); }},
        // Party tags: another player's agent in an outpost, when the player's record names a tag.
        {"party tag", UI_MSG_AGENT_ADDED, kAgent104, {}, 0x04000000 + 104, 1, [] { ITagged(4, 1); }},
        {"party tag in a game map: none", UI_MSG_AGENT_ADDED, kAgent104, {}, 0x04000000 + 104, 0,
         [] { ITagged(4, 1, 1); }},
        {"party tag in world 1: none", UI_MSG_AGENT_ADDED, kAgent104, {}, 0x04000000 + 104, 0,
         [] { ITagged(4, 1, 0, 1); }},
        {"party tag in a mission of type 19: none", UI_MSG_AGENT_ADDED, kAgent104, {}, 0x04000000 + 104, 0,
         [] { ITagged(4, 1, 0, 0, 19); }},
        {"party tag in a mission of type 13: none", UI_MSG_AGENT_ADDED, kAgent104, {}, 0x04000000 + 104, 0,
         [] { ITagged(4, 1, 0, 0, 13); }},
        {"party tag in a mission flagged 0x10: none", UI_MSG_AGENT_ADDED, kAgent104, {}, 0x04000000 + 104, 0,
         [] { ITagged(4, 1, 0, 0, 0, 0x10); }},
        {"party tag in a mission flagged 0x80000: none", UI_MSG_AGENT_ADDED, kAgent104, {}, 0x04000000 + 104, 0,
         [] { ITagged(4, 1, 0, 0, 0, 0x80000); }},
        {"the local player's own tag: none", UI_MSG_AGENT_ADDED, kAgent107, {}, 0x04000000 + 107, 0,
         [] { ITagged(7, 1); }},
        {"an agent of no player: no tag", UI_MSG_AGENT_ADDED, kAgent9, {}, 0x04000009, 0, [] { ITagged(4, 1); }},
        {"a tag no longer recorded goes", UI_MSG_AGENT_ADDED, kAgent104, {}, 0x04000000 + 104, 0,
         [] {
             ITagged(4, 2);
             FrameBroadcastMsg(UI_MSG_AGENT_ADDED, 104, 0);
             HudFake::tags.clear();
         }},
        {"a tag made again replaces the old", UI_MSG_AGENT_ADDED, kAgent104, {}, 0x04000000 + 104, 1,
         [] {
             ITagged(4, 2);
             FrameBroadcastMsg(UI_MSG_AGENT_ADDED, 104, 0);
         }},
        // Post-processing presets: preset 0 scales by the intensity, the others by its square.
        {"post-processing preset 0",
         UI_MSG_POSTPROC_PRESET,
         &s_preset0Half,
         {"pp1 0.3 1.005", "pp2 23807 0.375 1", "pp3 0.0075 3.4 2", "pp4 1"},
         0,
         0,
         [] { HudFake::postProc = true; }},
        {"post-processing preset 2 at half",
         UI_MSG_POSTPROC_PRESET,
         &s_preset2Half,
         {"pp1 0.15 1.0025", "pp2 4429056 0.25 1", "pp3 0.0025 2.5757 0.5", "pp4 1"},
         0,
         0,
         [] { HudFake::postProc = true; }},
        {"post-processing at no intensity resets", UI_MSG_POSTPROC_PRESET, &s_presetOff, {"pp final 1"}, 0, 0,
         [] { HudFake::postProc = true; }},
        {"post-processing preset 9: none", UI_MSG_POSTPROC_PRESET, &s_preset9, {}, 0, 0,
         [] { HudFake::postProc = true; }},
        {"post-processing where presets cannot be applied: none", UI_MSG_POSTPROC_PRESET, &s_preset2Half, {}, 0, 0},
        // The screen's colour flash: one at a time.
        {"screen overlay", UI_MSG_SCREEN_OVERLAY, &s_overlay, {}, GM_VIEW_CHILD_OVERLAY, 1},
        {"a second screen overlay replaces the first", UI_MSG_SCREEN_OVERLAY, &s_overlay, {}, GM_VIEW_CHILD_OVERLAY, 1,
         [] { FrameBroadcastMsg(UI_MSG_SCREEN_OVERLAY, (uintptr_t)&s_overlay, 0); }},
        // Key hints over the agent a gamepad player would act on.
        {"proximity key hint", GM_PROXIMITY_SELECTED, &s_near9, {}, GM_VIEW_CHILD_PROXIMITY_KEY_HINT, 1,
         [] { HudFake::gamepadActive = true; }},
        {"proximity key hint without the gamepad: none", GM_PROXIMITY_SELECTED, &s_near9, {},
         GM_VIEW_CHILD_PROXIMITY_KEY_HINT, 0},
        {"proximity key hint for an agent without an action: none", GM_PROXIMITY_SELECTED, &s_near9, {},
         GM_VIEW_CHILD_PROXIMITY_KEY_HINT, 0,
         [] {
             HudFake::gamepadActive = true;
             HudFake::worldAction = 6;
         }},
        {"proximity selection gone: the hint goes", GM_PROXIMITY_SELECTED, &s_nearNone, {},
         GM_VIEW_CHILD_PROXIMITY_KEY_HINT, 0,
         [] {
             HudFake::gamepadActive = true;
             FrameBroadcastMsg(GM_PROXIMITY_SELECTED, (uintptr_t)&s_near9, 0);
         }},
        {"target's key hint", UI_MSG_TARGET_CHANGED, &s_target9, {}, GM_VIEW_CHILD_TARGET_KEY_HINT, 1,
         [] {
             HudFake::gamepadActive = true;
             HudFake::target = 9;
         }},
        {"target's key hint for one to talk to: none", UI_MSG_TARGET_CHANGED, &s_target9, {},
         GM_VIEW_CHILD_TARGET_KEY_HINT, 0,
         [] {
             HudFake::gamepadActive = true;
             HudFake::target = 9;
             HudFake::worldAction = 2;
         }},
        {"target's key hint goes with the gamepad", UI_MSG_TARGET_CHANGED, &s_target9, {},
         GM_VIEW_CHILD_TARGET_KEY_HINT, 0,
         [] {
             HudFake::gamepadActive = true;
             HudFake::target = 9;
             FrameBroadcastMsg(UI_MSG_TARGET_CHANGED, (uintptr_t)&s_target9, 0);
             HudFake::gamepadActive = false;
         }},
        // A game master's examine command and mode.
        {"examine the target", CHAT_UI_EXAMINE, nullptr, {"chat command /.examine 123456"}, 0, 0,
         [] {
             HudFake::gameMaster = true;
             HudFake::target = 123456;
         }},
        {"examine a long id: 16 characters", CHAT_UI_EXAMINE, nullptr, {"chat command /.examine 400000"}, 0, 0,
         [] {
             HudFake::gameMaster = true;
             HudFake::target = 4000000000u;
         }},
        {"examine without a target: none", CHAT_UI_EXAMINE, nullptr, {}, 0, 0, [] { HudFake::gameMaster = true; }},
        {"examine for a player: none", CHAT_UI_EXAMINE, nullptr, {}, 0, 0, [] { HudFake::target = 9; }},
        {"examine mode examines each new target", UI_MSG_TARGET_CHANGED, &s_target9, {"chat command /.examine 9"}, 0, 0,
         [] {
             HudFake::gameMaster = true;
             HudFake::target = 9;
             FrameBroadcastMsg(CHAT_UI_TOGGLE_EXAMINE, 0, 0);
         }},
        {"examine mode toggled off", UI_MSG_TARGET_CHANGED, &s_target9, {}, 0, 0,
         [] {
             HudFake::gameMaster = true;
             HudFake::target = 9;
             FrameBroadcastMsg(CHAT_UI_TOGGLE_EXAMINE, 0, 0);
             FrameBroadcastMsg(CHAT_UI_TOGGLE_EXAMINE, 0, 0);
         }},
        {"examine mode is a game master's", UI_MSG_TARGET_CHANGED, &s_target9, {}, 0, 0,
         [] {
             HudFake::target = 9;
             FrameBroadcastMsg(CHAT_UI_TOGGLE_EXAMINE, 0, 0);
         }},
        {"examine mode ends when the keys change for a player", UI_MSG_TARGET_CHANGED, &s_target9, {}, 0, 0,
         [] {
             HudFake::gameMaster = true;
             HudFake::target = 9;
             FrameBroadcastMsg(CHAT_UI_TOGGLE_EXAMINE, 0, 0);
             HudFake::gameMaster = false;
             FrameBroadcastMsg(UI_MSG_KEYS_CHANGED, 0, 0);
             HudFake::gameMaster = true;
         }},
        // A quest's name as a notice.
        {"quest notice", UI_MSG_QUEST_NOTICE, &s_quest5, {}, GM_HUD_CHILD_NOTIFY_TEXT, 1},
        {"quest notice of a quest without a name: none", UI_MSG_QUEST_NOTICE, &s_questUnnamed, {},
         GM_HUD_CHILD_NOTIFY_TEXT, 0},
        {"quest notice of no quest: none", UI_MSG_QUEST_NOTICE, &s_questUnknown, {}, GM_HUD_CHILD_NOTIFY_TEXT, 0},
        // Skill uses as chat lines on channel 5, on a game master's switch.
        {"skill canceled", UI_MSG_SKILL_USE_FIRST, &s_skillUse, {"chat text 5 [ canceled ]"}, 0, 0, ISkillUseTexts},
        {"skill executed", UI_MSG_SKILL_USE_FIRST + 1, &s_skillUse, {"chat text 5 [ executed ]"}, 0, 0, ISkillUseTexts},
        {"skill used", UI_MSG_SKILL_USE_FIRST + 2, &s_skillUse, {"chat text 5 [ used ]"}, 0, 0, ISkillUseTexts},
        {"skill interrupted", UI_MSG_SKILL_USE_FIRST + 3, &s_skillUse,
         {"chat text 5 [ was interrupted while using ]"}, 0, 0, ISkillUseTexts},
        {"skill warming up", UI_MSG_SKILL_USE_LAST, &s_skillUse, {"chat text 5 [ is warming up ]"}, 0, 0,
         ISkillUseTexts},
        {"skill use without the switch: none", UI_MSG_SKILL_USE_FIRST + 2, &s_skillUse, {}, 0, 0},
        {"skill use with the switch off again: none", UI_MSG_SKILL_USE_FIRST + 2, &s_skillUse, {}, 0, 0,
         [] {
             ISkillUseTexts();
             ISkillUseTexts();
         }},
        {"use of no skill: none", UI_MSG_SKILL_USE_FIRST + 2, &s_skillUseNone, {}, 0, 0, ISkillUseTexts},
        // A hero with many attribute points unspent: a reminder on the party channel.
        {"attribute notice", UI_MSG_HERO_ACTIVATED, &s_hero5, {"chat 11"}, 0, 0,
         [] {
             HudFake::heroes = {5};
             IPoints(12, 20);
         }},
        {"attribute notice named by the agent", UI_MSG_HERO_ACTIVATED, &s_hero5, {"chat 11"}, 0, 0,
         [] {
             HudFake::deckKeyBound = true;
             IPoints(12, 20);
         }},
        {"attribute notice for a hero without a name: none", UI_MSG_HERO_ACTIVATED, &s_hero5Nobody, {}, 0, 0,
         [] { IPoints(12, 20); }},
        {"nine points unspent: no notice", UI_MSG_HERO_ACTIVATED, &s_hero5, {}, 0, 0,
         [] {
             HudFake::heroes = {5};
             IPoints(9, 10);
         }},
        {"half the points unspent: no notice", UI_MSG_HERO_ACTIVATED, &s_hero5, {}, 0, 0,
         [] {
             HudFake::heroes = {5};
             IPoints(12, 24);
         }},
        {"hero 16 in a flagged mission", UI_MSG_HERO_ACTIVATED, &s_hero16, {"chat 10"}, 0, 0,
         [] { HudFake::flag40000 = true; }},
        {"hero 16 with points in a flagged mission", UI_MSG_HERO_ACTIVATED, &s_hero16, {"chat 11", "chat 10"}, 0, 0,
         [] {
             HudFake::flag40000 = true;
             IPoints(12, 20);
         }},
        {"hero 16 elsewhere: no line", UI_MSG_HERO_ACTIVATED, &s_hero16, {}, 0, 0},
        // The view built afresh: its own children go, the HUD comes back, attached feeds stay.
        {"rebuild: dynamic children go", UI_MSG_VIEW_REBUILD, s_rebuild, {kNamesOfBothGroups}, 0x02000009, 0,
         [] { FrameBroadcastMsg(UI_MSG_MONOLOGUE, (uintptr_t)&s_monologue9, 0); }},
        {"rebuild: the HUD is made again", UI_MSG_VIEW_REBUILD, s_rebuild, {kNamesOfBothGroups}, GM_HUD_CHILD_SKILL_BAR, 1,
         [] { FrameDestroy(FrameGetChild(GmViewGetFrame(), GM_HUD_CHILD_SKILL_BAR)); }},
        {"rebuild: attached children stay", UI_MSG_VIEW_REBUILD, s_rebuild, {kNamesOfBothGroups}, 0x7F000001, 1,
         [] { FrameCreate(GmViewGetFrame(), 0, 0x7F000001, FrameDefProc, 0, nullptr); }},
        {"rebuild of another kind: nothing", UI_MSG_VIEW_REBUILD, s_rebuildOther, {}, 0x02000009, 1,
         [] { FrameBroadcastMsg(UI_MSG_MONOLOGUE, (uintptr_t)&s_monologue9, 0); }},
        // The party window and the party's boxes.
        {"own party: the party window", PARTY_MSG_OWN_PARTY, s_ownParty, {}, GM_VIEW_CHILD_PARTY, 1,
         [] { HudFake::party = true; }},
        {"own party gone: no party window", PARTY_MSG_OWN_PARTY, s_ownParty, {}, GM_VIEW_CHILD_PARTY, 0},
        {"own party: its other named players are players met", PARTY_MSG_OWN_PARTY, s_ownParty,
         {"met Moss 3", "met Fen 3"}, 0, 0, IMetPlayers},
        {"a player joining a party is a player met", PARTY_MSG_PLAYER_ADDED, s_added2, {"met Moss 3"}, 0, 0, IMetPlayers},
        {"the player joining: none", PARTY_MSG_PLAYER_ADDED, s_added1, {}, 0, 0, IMetPlayers},
        {"a player without a name: none", PARTY_MSG_PLAYER_ADDED, s_added3, {}, 0, 0, IMetPlayers},
        {"observed party: the party window", PARTY_MSG_FLAG_100, nullptr, {}, GM_VIEW_CHILD_PARTY, 1,
         [] { HudFake::party = true; }},
        {"observed party: the map opens", PARTY_MSG_FLAG_100, nullptr, {}, 19 + 23, 1, [] { HudFake::party = true; }},
        {"party redirect", PARTY_MSG_REDIRECT, nullptr, {}, 100, 1},
        {"a second party redirect replaces the first", PARTY_MSG_REDIRECT, nullptr, {}, 100, 1,
         [] { FrameBroadcastMsg(PARTY_MSG_REDIRECT, 0, 0); }},
        {"waiting party: its leader gets the battle window", PARTY_MSG_WAITING, s_word0, {}, 19 + 27, 1,
         IGatheringOutpost},
        {"waiting party not locked: no battle window", PARTY_MSG_WAITING, s_word0, {}, 19 + 27, 0,
         [] {
             IGatheringOutpost();
             HudFake::partyLocked = false;
         }},
        {"waiting party of a member: no battle window", PARTY_MSG_WAITING, s_word0, {}, 19 + 27, 0,
         [] {
             IGatheringOutpost();
             HudFake::leader = false;
         }},
        {"waiting party with a message box up: no battle window", PARTY_MSG_WAITING, s_word0, {}, 19 + 27, 0,
         [] {
             IGatheringOutpost();
             FrameCreate(GmViewGetFrame(), 0, GM_VIEW_CHILD_PARTY_MESSAGE, FrameDefProc, 0, nullptr);
         }},
        {"waiting party in another mission: no battle window", PARTY_MSG_WAITING, s_word0, {}, 19 + 27, 0,
         [] {
             IGatheringOutpost();
             HudFake::missionFlags = 0;
         }},
        {"party ready: no battle window", PARTY_MSG_WAITING, s_word1, {}, 19 + 27, 0, IGatheringOutpost},
        // Salvage offers by the item's flags and the kit's code.
        {"salvage of a kit: refused", UI_MSG_SALVAGE_OFFER, &s_salvage50, {"chat 7", "item message 120"}, 19 + 41, 0,
         [] { IItem(0, 1498); }},
        {"salvage of an item flagged as a kit: refused", UI_MSG_SALVAGE_OFFER, &s_salvage50,
         {"chat 7", "item message 120"}, 19 + 41, 0, [] { IItem(0x1000); }},
        {"salvage of a salvageable kit: the window", UI_MSG_SALVAGE_OFFER, &s_salvage50, {}, 19 + 41, 1,
         [] { IItem(0x10000, 1498); }},
        {"salvage of a salvageable item: the window", UI_MSG_SALVAGE_OFFER, &s_salvage50, {}, 19 + 41, 1,
         [] { IItem(0x4000000); }},
        {"salvage of a plain item: at once", UI_MSG_SALVAGE_OFFER, &s_salvage50, {"item message 122"}, 19 + 41, 0},
        {"salvage of a plain item with parts: the window", UI_MSG_SALVAGE_OFFER, &s_salvage50, {}, 19 + 41, 1,
         [] { IItem(0x20000); }},
        {"salvage of an item that asks first: the question", UI_MSG_SALVAGE_OFFER, &s_salvage50, {}, 110, 1,
         [] { IItem(0x800000); }},
        {"salvage of a salvageable item that asks first: the question", UI_MSG_SALVAGE_OFFER, &s_salvage50, {}, 110,
         1, [] { IItem(0x100000 | 0x800000); }},
        {"salvage of a salvageable kit that asks first: the question", UI_MSG_SALVAGE_OFFER, &s_salvage50, {}, 110, 1,
         [] { IItem(0x100 | 0x10000 | 0x800000); }},
        {"salvage with a kit of code 3: at once", UI_MSG_SALVAGE_OFFER, &s_salvage50, {"item message 122"}, 19 + 41, 0,
         [] { IKitCode3(0); }},
        {"salvage with a kit of code 3 of an item with parts: the question", UI_MSG_SALVAGE_OFFER, &s_salvage50, {},
         109, 1, [] { IKitCode3(0x400000); }},
        {"the kit's code is the view's: forgotten with it", UI_MSG_SALVAGE_OFFER, &s_salvage50, {}, 19 + 41, 1,
         [this] {
             IKitCode3(0x20000);
             FrameDestroy(m_view);
             CreateView();
         }},
        {"salvage window closed", 0x100000fe, nullptr, {}, 19 + 41, 0,
         [] { FrameBroadcastMsg(UI_MSG_SALVAGE_OFFER, (uintptr_t)&s_salvage50, 0); }},
        {"upgrade window", UI_MSG_UPGRADE_OPEN, nullptr, {}, 19 + 22, 1},
        // A character's services: the vendor window, or the guild faction window.
        {"merchant: the vendor window", CHAR_MSG_DIALOG, &s_merchant, {}, 19 + 55, 1},
        {"guild faction services: their window", CHAR_MSG_DIALOG, &s_faction, {}, 19 + 56, 1},
        {"guild faction services: not the vendor window", CHAR_MSG_DIALOG, &s_faction, {}, 19 + 55, 0},
        // An agent's dialogue: its interaction window opens anew, closing the other floating
        // windows; a dialogue without text closes it.
        {"dialogue text: the interaction window", CHAR_MSG_DIALOG_TEXT, s_dialogue9, {}, 19 + 25, 1},
        {"dialogue text closes the other floating windows", CHAR_MSG_DIALOG_TEXT, s_dialogue9, {}, 19 + 56, 0,
         [] { GmViewDialogShow(GmViewGetFrame(), 56, true, 0); }},
        {"dialogue without text closes the window", CHAR_MSG_DIALOG_TEXT, s_dialogueNone, {}, 19 + 25, 0,
         [] { GmViewDialogShow(GmViewGetFrame(), 25, true, 0); }},
        {"dialogue with an empty text closes the window", CHAR_MSG_DIALOG_TEXT, s_dialogueEmpty9, {}, 19 + 25, 0,
         [] { GmViewDialogShow(GmViewGetFrame(), 25, true, 0); }},
        // An item dropped on a doll is used on its agent; a drop naming no item or no agent is left.
        {"item used on an agent", UI_MSG_USE_ITEM_ON_AGENT, s_useItem50On9, {"use item 50 9"}, 0, 0},
        {"use of no item: none", UI_MSG_USE_ITEM_ON_AGENT, s_useNoItem, {}, 0, 0},
        {"use on no agent: none", UI_MSG_USE_ITEM_ON_AGENT, s_useOnNobody, {}, 0, 0},
        // Hero commanders: slots of the player's heroes, their windows by slot.
        {"hero of the player joined: a commander slot", PARTY_MSG_HERO_ADDED, s_heroJoined30, {}, 0, 0,
         [] { HudFake::partyHeroes = {{30, 7}}; }, nullptr, [] { return GmHeroCommanderFind(30) != nullptr; }},
        {"hero of another player joined: no slot", PARTY_MSG_HERO_ADDED, s_heroJoined31, {}, 0, 0,
         [] { HudFake::partyHeroes = {{31, 8}}; }, nullptr, [] { return GmHeroCommanderFind(31) == nullptr; }},
        {"hero of the player left: its window and slot go", PARTY_MSG_HERO_REMOVED, s_heroLeft30, {},
         19 + GM_DLG_AGENT_COMMANDER0, 0, IHero30Window, nullptr, [] { return GmHeroCommanderFind(30) == nullptr; }},
        {"hero of another player left: nothing", PARTY_MSG_HERO_REMOVED, s_heroLeftOther, {},
         19 + GM_DLG_AGENT_COMMANDER0, 1, IHero30Window, nullptr, [] { return GmHeroCommanderFind(30) != nullptr; }},
        {"hero commander toggled open", UI_MSG_HERO_COMMANDER_TOGGLE, kHero30, {}, 19 + GM_DLG_AGENT_COMMANDER0, 1,
         IHero30},
        {"hero commander toggled closed", UI_MSG_HERO_COMMANDER_TOGGLE, kHero30, {}, 19 + GM_DLG_AGENT_COMMANDER0, 0,
         IHero30Window},
        {"hero commander closed", UI_MSG_HERO_COMMANDER_CLOSE, kHero30, {}, 19 + GM_DLG_AGENT_COMMANDER0, 0,
         IHero30Window},
        {"commander of a hero without a slot: none", UI_MSG_HERO_COMMANDER_TOGGLE, kHero30, {},
         19 + GM_DLG_AGENT_COMMANDER0, 0},
        // Pet commanders: the player's pet's row 31, a hero's pet's row 32 + the hero's slot.
        {"pet commander of the player's pet", UI_MSG_PET_COMMANDER_OPEN, kPet40, {}, 19 + 31, 1,
         [] { HudFake::pets = {{40, 42}}; }},
        {"pet commander of a hero's pet", UI_MSG_PET_COMMANDER_OPEN, kPet41, {}, 19 + 32, 1,
         [] {
             IHero30();
             HudFake::pets = {{41, 30}};
         }},
        {"pet commander of a hero without a slot: none", UI_MSG_PET_COMMANDER_OPEN, kPet41, {}, 19 + 32, 0,
         [] { HudFake::pets = {{41, 30}}; }},
        {"pet commander of no pet: none", UI_MSG_PET_COMMANDER_OPEN, kPet40, {}, 19 + 31, 0},
        // The build window (row 10) opens on the first skill point (stat 9 reaching 2), outside the
        // mission that teaches it and flagged missions; a skill slot's button toggles it.
        {"first skill point opens the build window", CHAR_MSG_STAT_CHANGED, kStat9, {}, 19 + 10, 1,
         [] { HudFake::stats[9] = 2; }},
        {"stat 9 at another value: none", CHAR_MSG_STAT_CHANGED, kStat9, {}, 19 + 10, 0, [] { HudFake::stats[9] = 3; }},
        {"another stat changed: none", CHAR_MSG_STAT_CHANGED, kStat8, {}, 19 + 10, 0,
         [] { HudFake::stats[9] = HudFake::stats[8] = 2; }},
        {"first skill point in mission 212: none", CHAR_MSG_STAT_CHANGED, kStat9, {}, 19 + 10, 0,
         [] {
             HudFake::stats[9] = 2;
             HudFake::mission = 212;
         }},
        {"first skill point in a flagged mission: none", CHAR_MSG_STAT_CHANGED, kStat9, {}, 19 + 10, 0,
         [] {
             HudFake::stats[9] = 2;
             HudFake::flag40000 = true;
         }},
        {"a skill slot's build button opens the build window", UI_MSG_OPEN_DECK_BUILDER, s_slotAgent9, {}, 19 + 10, 1},
        {"a skill slot's build button closes it", UI_MSG_OPEN_DECK_BUILDER, s_slotAgent9, {}, 19 + 10, 0,
         [] { GmViewDialogShow(GmViewGetFrame(), 10, true, 0); }},
        // A vote about a player (the chat's report command, the party search's kick).
        {"vote", CHAR_MSG_NAME_VALUE, s_vote, {}, 19 + 57, 1},
        // A pick-up the player asked to see opens the inventory once; not a dye or key (types 6
        // and 0x14), nor in world 1, where the wish is dropped.
        {"pick-up opens the inventory", UI_MSG_ITEM_PICKED_UP, &s_item50, {}, 19 + 17, 1, IPickupWish(2),
         nullptr, [] { return !HudFake::flags[48]; }},
        {"pick-up without the wish: none", UI_MSG_ITEM_PICKED_UP, &s_item50, {}, 19 + 17, 0,
         [] {
             IPickupWish(2)();
             HudFake::flags[48] = false;
         }},
        {"pick-up of a dye: none, the wish stays", UI_MSG_ITEM_PICKED_UP, &s_item50, {}, 19 + 17, 0, IPickupWish(6),
         nullptr, [] { return HudFake::flags[48]; }},
        {"pick-up of a key: none, the wish stays", UI_MSG_ITEM_PICKED_UP, &s_item50, {}, 19 + 17, 0,
         IPickupWish(0x14), nullptr, [] { return HudFake::flags[48]; }},
        {"pick-up in world 1: the wish is dropped", UI_MSG_ITEM_PICKED_UP, &s_item50, {}, 19 + 17, 0,
         [] {
             IPickupWish(2)();
             HudFake::world = 1;
         },
         nullptr, [] { return !HudFake::flags[48]; }},
        // The item client's confirmations go on.
        {"item confirmation", ITEM_MSG_CONFIRM_REQUEST, nullptr, {"item message 121"}, 0, 0},
        {"second item confirmation", ITEM_MSG_CONFIRM_REQUEST2, s_word1, {"item message 121"}, 0, 0},
    };
    for (const MsgRow& row : rows)
    {
        HudFake::Reset();
        GmContextReset();
        CreateView();
        MakeTexts();
        if (row.setup)
            row.setup();
        HudFake::calls.clear();
        Send(row.id, row.payload, row.lparam ? row.lparam() : 0);
        EXPECT_EQ(HudFake::calls, row.calls) << row.name;
        if (row.check)
        {
            EXPECT_TRUE(row.check()) << row.name;
        }
        if (row.child == GM_HUD_CHILD_HINT || row.child == GM_HUD_CHILD_NOTIFY_TEXT || row.child == GM_VIEW_CHILD_UNLOCK)
        {
            EXPECT_EQ(Items(row.child), row.items) << row.name;
        }
        else if (row.child)
        {
            EXPECT_EQ(Count(row.child), row.items) << row.name;
        }
        FrameDestroy(m_view);
    }
}

// The view hears the agents' skill uses only while a game master's switch is on.
TEST_F(GmViewMsgsTest, SkillUsesAreHeardOnlyOnTheSwitch)
{
    const unsigned probe = FrameCreate(m_game, 0, 0x7F000100, IChatProbeProc, 0, nullptr);
    FrameRegisterMsg(probe, UI_MSG_CHAT_TEXT);
    CreateView();
    const UiMsgSkillUse use = {9, 1};
    HudFake::calls.clear();
    FrameBroadcastMsg(UI_MSG_SKILL_USE_FIRST + 1, (uintptr_t)&use, 0);
    EXPECT_EQ(HudFake::calls, Calls{});
    GmViewToggleSkillUseTexts(m_view);
    FrameBroadcastMsg(UI_MSG_SKILL_USE_FIRST + 1, (uintptr_t)&use, 0);
    EXPECT_EQ(HudFake::calls, Calls{"chat text 5 [ executed ]"});
    GmViewToggleSkillUseTexts(m_view);
    HudFake::calls.clear();
    FrameBroadcastMsg(UI_MSG_SKILL_USE_FIRST + 1, (uintptr_t)&use, 0);
    EXPECT_EQ(HudFake::calls, Calls{});
}

// A rebuild keeps the party window's shown state: a shown window is made anew, a missing one
// stays missing.
TEST_F(GmViewMsgsTest, ARebuildKeepsThePartyWindowShown)
{
    CreateView();
    HudFake::party = true;
    GmViewPartyWindowShow(m_view, true);
    const unsigned before = FrameGetChild(m_view, GM_VIEW_CHILD_PARTY);
    ASSERT_TRUE(before);
    Send(UI_MSG_VIEW_REBUILD, s_rebuild);
    const unsigned after = FrameGetChild(m_view, GM_VIEW_CHILD_PARTY);
    EXPECT_TRUE(after);
    EXPECT_NE(after, before);
    GmViewPartyWindowShow(m_view, false);
    Send(UI_MSG_VIEW_REBUILD, s_rebuild);
    EXPECT_FALSE(FrameGetChild(m_view, GM_VIEW_CHILD_PARTY));
}

// The party window's toggle: in a game map it opens and closes, in an outpost it only comes
// forward; an observer's hides and shows it with the spawned windows and keeps the choice.
TEST_F(GmViewMsgsTest, ThePartyWindowToggle)
{
    HudFake::party = true;
    CreateView();
    GmViewPartyWindowToggle(m_view);
    EXPECT_TRUE(FrameGetChild(m_view, GM_VIEW_CHILD_PARTY));
    GmViewPartyWindowToggle(m_view);
    EXPECT_FALSE(FrameGetChild(m_view, GM_VIEW_CHILD_PARTY));
    HudFake::party = false;
    GmViewPartyWindowToggle(m_view);
    EXPECT_FALSE(FrameGetChild(m_view, GM_VIEW_CHILD_PARTY)) << "no party, no window";
    HudFake::party = true;
    EXPECT_EQ(GmViewStartMenuRun(m_view, 13), 1u);
    EXPECT_TRUE(FrameGetChild(m_view, GM_VIEW_CHILD_PARTY)) << "the start menu's party item";
    FrameDestroy(m_view);

    HudFake::mapKind = 0;
    CreateView();
    GmViewPartyWindowToggle(m_view);
    EXPECT_FALSE(FrameGetChild(m_view, GM_VIEW_CHILD_PARTY)) << "an outpost only brings it forward";
    FrameDestroy(m_view);

    HudFake::observing = true;
    CreateView();
    const unsigned spawned = FrameCreate(m_view, 0, CONTROL_PARTY_SPAWNED, FrameDefProc, 0, nullptr);
    GmViewPartyWindowShow(m_view, true);
    GmViewPartyWindowToggle(m_view);
    EXPECT_FALSE(FrameIsShown(FrameGetChild(m_view, GM_VIEW_CHILD_PARTY)));
    EXPECT_FALSE(FrameIsShown(spawned));
    EXPECT_FALSE(HudFake::flags[36]);
    GmViewPartyWindowToggle(m_view);
    EXPECT_TRUE(FrameIsShown(FrameGetChild(m_view, GM_VIEW_CHILD_PARTY)));
    EXPECT_TRUE(FrameIsShown(spawned));
    EXPECT_TRUE(HudFake::flags[36]);
    // The observed party's window follows flag preference 36 when it is made again.
    HudFake::flags[36] = false;
    Send(PARTY_MSG_FLAG_100, nullptr);
    EXPECT_FALSE(FrameIsShown(FrameGetChild(m_view, GM_VIEW_CHILD_PARTY)));
}

// A party waiting in a gathering outpost hides its window until it is ready.
TEST_F(GmViewMsgsTest, AWaitingPartyHidesItsWindow)
{
    HudFake::party = true;
    CreateView();
    IGatheringOutpost();
    HudFake::partyLocked = false;
    GmViewPartyWindowShow(m_view, true);
    SendWord(PARTY_MSG_WAITING, (uintptr_t)s_word0);
    EXPECT_FALSE(FrameIsShown(FrameGetChild(m_view, GM_VIEW_CHILD_PARTY)));
    SendWord(PARTY_MSG_WAITING, (uintptr_t)s_word1);
    EXPECT_TRUE(FrameIsShown(FrameGetChild(m_view, GM_VIEW_CHILD_PARTY)));
}

// An agent's dialogue text opens the interaction window with the record it reads: the kind and
// the agent as 32-bit fields, then the text (not the character client's pointer-sized words).
TEST_F(GmViewMsgsTest, TheInteractionWindowOpensWithItsOwnRecord)
{
    GmViewDialogSetProc(25, IRecordingWindowProc<4>);
    CreateView();
    Send(CHAR_MSG_DIALOG_TEXT, s_dialogue9);
    const uint64_t text = (uint64_t)(uintptr_t)s_dialogueWords;
    EXPECT_EQ(s_opened, (std::vector<uint32_t>{1, 9, (uint32_t)text, (uint32_t)(text >> 32)}));
    GmViewDialogSetProc(25, nullptr);
}

// The salvage and upgrade windows open with the records the view kept between messages.
TEST_F(GmViewMsgsTest, SalvageAndUpgradeWindowsOpenWithTheKeptWords)
{
    GmViewDialogSetProc(41, IRecordingWindowProc<6>);
    GmViewDialogSetProc(22, IRecordingWindowProc<4>);
    CreateView();
    HudFake::itemFlagsDefault = 0x20000;
    const UiMsgSalvagePair pair = {9, 2};
    Send(UI_MSG_SALVAGE_PAIR, &pair);
    Send(UI_MSG_SALVAGE_OFFER, &s_salvage50);
    EXPECT_EQ(s_opened, (std::vector<uint32_t>{50, 1, 2, 3, 9, 2}));
    // The slot's drop: {0, kind 2, upgrade 60, target 13}. The item client is asked for the
    // target's upgrade position, then to apply upgrade 60 with kind 2 once the position's item (12)
    // is known; the window reads {target, kind, replaced item, upgrade}.
    HudFake::calls.clear();
    const UiMsgUpgradeItem upgrade = {0, 2, 60, 13};
    const UiMsgUpgradeOffer offer = {0, 12, {7, 7, 7}};
    Send(UI_MSG_UPGRADE_ITEM, &upgrade);
    EXPECT_EQ(HudFake::calls, (std::vector<std::string>{"upgrade start 13"}));
    Send(UI_MSG_UPGRADE_OFFER, &offer);
    EXPECT_EQ(HudFake::calls, (std::vector<std::string>{"upgrade start 13", "upgrade apply 2 60"}));
    Send(UI_MSG_UPGRADE_OPEN, nullptr);
    EXPECT_EQ(s_opened, (std::vector<uint32_t>{13, 2, 12, 60}));
    // A new view starts without them.
    FrameDestroy(m_view);
    CreateView();
    Send(UI_MSG_UPGRADE_OPEN, nullptr);
    EXPECT_EQ(s_opened, (std::vector<uint32_t>{0, 0, 0, 0}));
    GmViewDialogSetProc(41, nullptr);
    GmViewDialogSetProc(22, nullptr);
}

// The vendor window is big for guild registration (8) and tabards (9): a small one asked to be
// big becomes big in place, a big one stays big for any service, and a new conversation makes a
// new window.
TEST_F(GmViewMsgsTest, TheVendorWindowIsBigForGuildRegistrationAndTabards)
{
    CreateView();
    const auto service = [&](uint32_t kind, bool isNew) {
        const CharDialogMsg msg = {kind, 9, 0, isNew ? 1u : 0u};
        Send(CHAR_MSG_DIALOG, &msg);
        return DialogGetFrame(m_view, 55);
    };
    const unsigned small = service(CHAR_TRANSACTION_BUY, true);
    ASSERT_TRUE(small);
    EXPECT_EQ(FrameGetUserData(small), 0u);
    EXPECT_EQ(service(CHAR_TRANSACTION_SELL, false), small);
    EXPECT_EQ(FrameGetUserData(small), 0u);
    EXPECT_EQ(service(CHAR_TRANSACTION_GUILD_TABARD, false), small);
    EXPECT_EQ(FrameGetUserData(small), 1u) << "made big in place";
    EXPECT_EQ(service(CHAR_TRANSACTION_BUY, false), small);
    EXPECT_EQ(FrameGetUserData(small), 1u) << "a big window stays big";
    const unsigned big = service(CHAR_TRANSACTION_GUILD_REGISTER, true);
    EXPECT_NE(big, small);
    EXPECT_EQ(FrameGetUserData(big), 1u);
    EXPECT_EQ(service(CHAR_TRANSACTION_CRAFT, true) != big, true) << "a new conversation, a new window";
    EXPECT_EQ(FrameGetUserData(DialogGetFrame(m_view, 55)), 0u);
}

// The floating windows close when the player's character stops by another agent than the one
// whose dialogue opened last (the merchant, the faction clerk, an NPC's window), not by that one.
TEST_F(GmViewMsgsTest, StoppingAwayFromTheDialoguePartnerClosesTheFloatingWindows)
{
    CreateView();
    const CharDialogMsg faction = {CHAR_TRANSACTION_GUILD_ADJUST_FACTION, 9, 0, 1};
    const struct
    {
        const char* name;
        uint32_t target;
        bool open;
    } cases[] = {{"stopped by the clerk", 9, true}, {"stopped by another agent", 12, false}, {"no target", 0, false}};
    for (const auto& c : cases)
    {
        Send(CHAR_MSG_DIALOG, &faction);
        ASSERT_TRUE(DialogGetFrame(m_view, 56)) << c.name;
        HudFake::target = c.target;
        SendWord(CHAR_MSG_STOPPED, 0);
        EXPECT_EQ(DialogGetFrame(m_view, 56) != 0, c.open) << c.name;
    }
    // The agent of a dialogue text is the partner too.
    Send(CHAR_MSG_DIALOG_TEXT, s_dialogue9);
    HudFake::target = 9;
    SendWord(CHAR_MSG_STOPPED, 0);
    EXPECT_TRUE(DialogGetFrame(m_view, 25));
    HudFake::target = 12;
    SendWord(CHAR_MSG_STOPPED, 0);
    EXPECT_FALSE(DialogGetFrame(m_view, 25));
    // A view made afresh forgets the partner.
    Send(CHAR_MSG_DIALOG, &faction);
    FrameDestroy(m_view);
    CreateView();
    GmViewDialogShow(m_view, 56, true, 0);
    HudFake::target = 9;
    SendWord(CHAR_MSG_STOPPED, 0);
    EXPECT_FALSE(DialogGetFrame(m_view, 56));
}

// A registry window moved by the player keeps its place in its window preference: opened again,
// it stands where it was left. The merchant's window keeps it in the vendor's preference; frames
// that are not the view's windows keep nothing.
TEST_F(GmViewMsgsTest, AMovedWindowIsOpenedAgainWhereThePlayerLeftIt)
{
    CreateView();
    const auto moved = [&](unsigned window, float x, float y) {
        const FramePlacement placed = {FRAME_PLACE_X0 | FRAME_PLACE_Y0, x, y, x + 300, y + 200};
        FrameSetPlacement(window, &placed);
        const uint32_t record = window;
        Send(UI_MSG_WINDOW_ACTIVATED, &record);
    };
    const unsigned inventory = GmViewDialogShow(m_view, 17, true, 0);
    ASSERT_TRUE(inventory);
    moved(inventory, 210, 130);
    ASSERT_EQ(HudFake::windows.count(65), 1u);
    GmViewDialogShow(m_view, 17, false, 0);
    FramePlacement restored;
    FrameGetPlacement(GmViewDialogShow(m_view, 17, true, 0), &restored);
    EXPECT_EQ(restored.x1, 210);
    EXPECT_EQ(restored.y1, 130);

    const CharDialogMsg merchant = {CHAR_TRANSACTION_BUY, 9, 0, 1};
    Send(CHAR_MSG_DIALOG, &merchant);
    moved(DialogGetFrame(m_view, 55), 300, 200);
    EXPECT_EQ(HudFake::windows.count(GM_VIEW_PREF_VENDOR), 1u);

    HudFake::windows.clear();
    const unsigned stranger = FrameCreate(m_game, 0, 17 + 19, FrameDefProc, 0, nullptr);
    moved(stranger, 5, 5);
    EXPECT_TRUE(HudFake::windows.empty()) << "not a window of the view";
}

// The district selector of an outpost hears each new district with the mission, territory and
// language it was made with.
std::vector<uint32_t> s_districtSet;
uintptr_t IDistrictProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    if (hdr.msgId == 84)
        s_districtSet.assign((const uint32_t*)wparam, (const uint32_t*)wparam + 4);
    return FrameDefProc(hdr, wparam, lparam);
}

TEST_F(GmViewMsgsTest, TheDistrictSelectorShowsANewDistrict)
{
    GmHudPartSetProc(GM_HUD_PART_DISTRICT, IDistrictProc);
    HudFake::mapKind = 0;
    HudFake::districtNumber = 2;
    CreateView();
    ASSERT_EQ(s_districtSet, (std::vector<uint32_t>{148, 2, 3, 2}));
    SendWord(MISSION_MSG_DISTRICT, 5);
    EXPECT_EQ(s_districtSet, (std::vector<uint32_t>{148, 2, 3, 5}));
}

// Closing a pet's commander closes exactly the windows that show that pet.
uintptr_t IPetWindowProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    if (hdr.msgId == FRAME_MSG_CREATE)
        FrameSetUserData(hdr.frameId, *(const uintptr_t*)wparam);
    if (hdr.msgId == 84)
        return FrameGetUserData(hdr.frameId);
    return FrameDefProc(hdr, wparam, lparam);
}

TEST_F(GmViewMsgsTest, PetCommandersCloseByThePetTheyShow)
{
    GmViewDialogSetProc(31, IPetWindowProc);
    GmViewDialogSetProc(32, IPetWindowProc);
    CreateView();
    IHero30();
    HudFake::pets = {{40, 42}, {41, 30}};
    SendWord(UI_MSG_PET_COMMANDER_OPEN, 40);
    SendWord(UI_MSG_PET_COMMANDER_OPEN, 41);
    ASSERT_TRUE(DialogGetFrame(m_view, 31));
    ASSERT_TRUE(DialogGetFrame(m_view, 32));
    SendWord(UI_MSG_PET_COMMANDER_CLOSE, 41);
    EXPECT_TRUE(DialogGetFrame(m_view, 31));
    EXPECT_FALSE(DialogGetFrame(m_view, 32));
    SendWord(UI_MSG_PET_COMMANDER_CLOSE, 40);
    EXPECT_FALSE(DialogGetFrame(m_view, 31));
    GmViewDialogSetProc(31, nullptr);
    GmViewDialogSetProc(32, nullptr);
}

TEST_F(GmViewMsgsTest, UnknownIdsAndMissingPayloadsAreIgnored)
{
    CreateView();
    EXPECT_EQ(Send(0x10000003, &s_notify), 0u);
    EXPECT_EQ(Send(UI_MSG_HERO_BEHAVIOUR, nullptr), 0u);
    EXPECT_FALSE(GmViewHandlesMsg(0x10000003));
    EXPECT_TRUE(GmViewHandlesMsg(UI_MSG_TRADE_STARTED));
}

TEST_F(GmViewMsgsTest, TheErrorLineIsReplacedNotStacked)
{
    CreateView();
    MakeTexts();
    Send(UI_MSG_CHAT_TEXT, kErrorChannel, (uintptr_t)s_error.text);
    const unsigned first = FrameGetChild(m_view, GM_VIEW_CHILD_ERROR);
    Send(UI_MSG_CHAT_TEXT, kErrorChannel, (uintptr_t)s_error.text);
    EXPECT_EQ(Count(GM_VIEW_CHILD_ERROR), 1u);
    EXPECT_NE(FrameGetChild(m_view, GM_VIEW_CHILD_ERROR), first);
}

// The values the control panel was sent (its message 84), by frame.
std::vector<std::pair<unsigned, uintptr_t>> s_panelValues;
uintptr_t IControlPanelProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    if (hdr.msgId == FRAME_MSG_EX)
        s_panelValues.push_back({hdr.frameId, wparam});
    return FrameDefProc(hdr, wparam, lparam);
}

// The control panel is made once with the value asked for; its dialog form once, on the game's
// dialog skin at its place, asked for page 5; a request while either is up makes nothing new.
TEST_F(GmViewMsgsTest, TheControlPanelAndItsDialogAreMadeOnce)
{
    GmHudPartSetProc(GM_HUD_PART_CONTROL_PANEL, IControlPanelProc);
    CreateView();
    s_panelValues.clear();
    const UiMsgControlPanel seven = {7}, eight = {8};
    Send(UI_MSG_CONTROL_PANEL, &seven);
    Send(UI_MSG_CONTROL_PANEL, &eight);
    const unsigned panel = FrameGetChild(m_view, 2);
    ASSERT_NE(panel, 0u);
    EXPECT_EQ(Count(2), 1u);
    EXPECT_FALSE(FrameHasClass(panel, UiCtlDlgFrameProc));
    Send(UI_MSG_CONTROL_DIALOG, nullptr);
    Send(UI_MSG_CONTROL_DIALOG, nullptr);
    const unsigned dialog = FrameGetChild(m_view, 3);
    ASSERT_NE(dialog, 0u);
    EXPECT_EQ(Count(3), 1u);
    EXPECT_TRUE(FrameHasClass(dialog, UiCtlDlgFrameProc));
    EXPECT_EQ(FrameGetDefaultSize(dialog).x, 300);
    EXPECT_EQ(FrameGetDefaultSize(dialog).y, 300);
    const std::vector<std::pair<unsigned, uintptr_t>> values = {{panel, 7}, {dialog, 5}};
    EXPECT_EQ(s_panelValues, values);
}

// What the dialogue item and the bubble over the speaker were made with.
GmAgentDialogueCreate s_dialogueMade;
UiMsgMonologue s_bubbleMade;
uintptr_t IDialogueItemProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    if (hdr.msgId == FRAME_MSG_CREATE)
        s_dialogueMade = **(const GmAgentDialogueCreate* const*)wparam;
    return FrameDefProc(hdr, wparam, lparam);
}
uintptr_t IBubbleProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    if (hdr.msgId == FRAME_MSG_CREATE)
        s_bubbleMade = **(const UiMsgMonologue* const*)wparam;
    return FrameDefProc(hdr, wparam, lparam);
}

// An NPC's line goes to its dialogue queue, or, with the queue switched off, over the speaker:
// the panel's title is the speaker's name and its text the line; the bubble says the line.
TEST_F(GmViewMsgsTest, NpcLinesGoToTheirQueueOrOverTheSpeaker)
{
    GmHudPartSetProc(GM_HUD_PART_DIALOGUE_ITEM, IDialogueItemProc);
    GmHudPartSetProc(GM_HUD_PART_MONOLOGUE, IBubbleProc);
    CreateView();
    const uint16_t name[] = {0x108, 1, 0}, line[] = {0x109, 1, 0};
    const UiMsgNpcLine first = {9, name, line, 0, 1}, second = {9, name, line, 2500, 0};
    Send(UI_MSG_NPC_LINE, &first);
    EXPECT_EQ(s_dialogueMade.agent, 9u);
    EXPECT_EQ(s_dialogueMade.codedTitle, name);
    EXPECT_EQ(s_dialogueMade.codedText, line);
    EXPECT_EQ(s_dialogueMade.durationMs, 0u);
    Send(UI_MSG_NPC_LINE, &second);
    EXPECT_EQ(s_dialogueMade.durationMs, 2500u);
    EXPECT_EQ(Items(GM_HUD_CHILD_NPC_DIALOGUE1), 1u);
    EXPECT_EQ(Items(GM_HUD_CHILD_NPC_DIALOGUE2), 1u);
    // The bubble travels as a broadcast the view hears itself.
    GmViewSetShowMask(m_view, GM_HUD_CHILD_NPC_DIALOGUE1, false, GM_SHOW_HUD_LAYOUT);
    Send(UI_MSG_NPC_LINE, &first);
    EXPECT_EQ(Items(GM_HUD_CHILD_NPC_DIALOGUE1), 1u);
    EXPECT_EQ(Count(0x02000009), 1u);
    EXPECT_EQ(s_bubbleMade.agent, 9u);
    EXPECT_EQ(s_bubbleMade.text, line) << "the bubble says the line, not the speaker's name";
    SendWord(UI_MSG_MONOLOGUE_END, 9);
    EXPECT_EQ(Count(0x02000009), 0u);
}

// The observer's HUD has no dialogue or hint queue: an NPC's line goes over the speaker and a
// hint shows nothing (both once asserted on the missing queue).
TEST_F(GmViewMsgsTest, AnObserversViewTakesNpcLinesOverTheSpeakerAndNoHints)
{
    HudFake::observing = true;
    CreateView();
    ASSERT_EQ(FrameGetChild(m_view, GM_HUD_CHILD_NPC_DIALOGUE1), 0u);
    ASSERT_EQ(FrameGetChild(m_view, GM_HUD_CHILD_HINT), 0u);
    const UiMsgNpcLine line = {9, nullptr, nullptr, 0, 1};
    Send(UI_MSG_NPC_LINE, &line);
    EXPECT_EQ(Count(0x02000009), 1u);
    EXPECT_EQ(Send(UI_MSG_HINT, &s_hint), 1u);
    EXPECT_EQ(FrameGetChild(m_view, GM_HUD_CHILD_HINT), 0u);
}

// Selection: what a click, a double click or a selection without interaction does, by target.
TEST_F(GmViewMsgsTest, SelectionInteractsByTheRules)
{
    CreateView();
    HudFake::hostile = {6};
    HudFake::allegiances = {{7, 6}, {8, 4}};
    struct Case
    {
        uint32_t flags, agent;
        Calls calls;
    } cases[] = {
        {UI_SELECT_FLAG_DUE_TO_CLICK, 5, {"select 5", "send select 5"}}, // a friendly character: select only
        {UI_SELECT_FLAG_DUE_TO_CLICK, 8, {"select 8", "send select 8"}}, // allegiance 4 likewise
        // Allegiances outside 1..5 react to a single click as a hostile one does.
        {UI_SELECT_FLAG_DUE_TO_CLICK, 7, {"select 7", "send select 7", "click action 2 7"}},
        {UI_SELECT_FLAG_DUE_TO_CLICK | UI_SELECT_FLAG_DBL_CLICK, 5, {"select 5", "send select 5", "action 2 5"}},
        {UI_SELECT_FLAG_DUE_TO_CLICK, 6, {"select 6", "send select 6", "click action 0 6"}}, // hostile
        {UI_SELECT_FLAG_DUE_TO_CLICK, 500, {"select 500", "send select 500", "click action 2 500"}}, // not a character
        {UI_SELECT_FLAG_NO_INTERACT, 6, {"select 6", "send select 6"}},
        {0, 42, {"select 42", "send select 42"}}, // the controlled agent
        {0, 0, {}},
    };
    for (const Case& c : cases)
    {
        HudFake::calls.clear();
        const UiMsgGameSelect msg = {c.flags, c.agent};
        Send(UI_MSG_SELECT_AGENT, &msg);
        EXPECT_EQ(HudFake::calls, c.calls) << c.agent << " flags " << c.flags;
    }
    // Single clicks that do not interact (flag preference 21 off), and suppressed actions.
    SendWord(UI_MSG_PREF_FLAG, 21); // as the preferences post it: {pref, value} in wparam, lparam
    HudFake::calls.clear();
    const UiMsgGameSelect click = {UI_SELECT_FLAG_DUE_TO_CLICK, 6};
    Send(UI_MSG_SELECT_AGENT, &click);
    EXPECT_EQ(HudFake::calls, (Calls{"select 6", "send select 6"}));
    Press(GM_KEY_SUPPRESS);
    HudFake::calls.clear();
    const UiMsgGameSelect dbl = {3, 6};
    Send(UI_MSG_SELECT_AGENT, &dbl);
    EXPECT_EQ(HudFake::calls, (Calls{"select 6"}));
    // By player: the player's agent.
    HudFake::calls.clear();
    const UiMsgGameSelect player = {UI_SELECT_FLAG_NO_INTERACT, 3};
    Release(GM_KEY_SUPPRESS);
    Send(UI_MSG_SELECT_PLAYER, &player);
    EXPECT_EQ(HudFake::calls, (Calls{"select 103", "send select 103"}));
    EXPECT_ASSERT(GmViewInteract(6, false, UI_SELECT_FLAG_DBL_CLICK),
                  "!(selectFlags & FLAG_DBL_CLICK) || (selectFlags & FLAG_DUE_TO_CLICK)");
}

// What an interaction carries out: the agent's world action, approached instead by a key
// command; none while the controlled character is dead, when a double click or key command with
// the call key held calls the agent out (0 for a dead character, else 10).
TEST_F(GmViewMsgsTest, AnInteractionCarriesOutTheWorldActionOrCallsTheAgentOut)
{
    CreateView();
    HudFake::hostile = {6};
    constexpr uint32_t CLICK = UI_SELECT_FLAG_DUE_TO_CLICK, DOUBLE = CLICK | UI_SELECT_FLAG_DBL_CLICK;
    struct Case
    {
        uint32_t agent;
        bool key;
        uint32_t flags;
        bool controlledDead, callKey;
        Calls calls;
    } cases[] = {
        {6, false, DOUBLE, false, false, {"action 0 6"}},
        {6, true, 0, false, false, {"action 1 6"}}, // attack approached
        {5, true, 0, false, false, {"action 1 5"}}, // talk approached
        {5, false, 0, false, false, {"action 2 5"}},
        {6, false, DOUBLE, true, false, {}},
        {6, false, DOUBLE, true, true, {"call 10 6"}},
        {7, true, 0, true, true, {"call 0 7"}}, // a dead character
        {6, false, CLICK, true, true, {}},      // a single click never calls
        {42, false, DOUBLE, false, true, {"call 10 42"}}, // the controlled character itself
    };
    for (const Case& c : cases)
    {
        HudFake::dead = c.controlledDead ? std::set<uint32_t>{42, 7} : std::set<uint32_t>{7};
        HudFake::callKey = c.callKey;
        HudFake::calls.clear();
        GmViewInteract(c.agent, c.key, c.flags);
        EXPECT_EQ(HudFake::calls, c.calls) << c.agent << " key " << c.key << " flags " << c.flags;
    }
}

// An attack goes to the automatic target while automatic targeting is on and that target is
// another foe; nothing else is redirected.
TEST_F(GmViewMsgsTest, AnAttackGoesToTheAutomaticTargetWhenThatIsAnotherFoe)
{
    CreateView();
    HudFake::hostile = {6, 8};
    constexpr uint32_t DOUBLE = UI_SELECT_FLAG_DUE_TO_CLICK | UI_SELECT_FLAG_DBL_CLICK;
    struct Case
    {
        uint32_t agent, autoTarget;
        bool autoTargeting;
        const char* call;
    } cases[] = {
        {6, 8, true, "action 0 8"},  {6, 8, false, "action 0 6"}, // marker off: the one clicked
        {6, 5, true, "action 0 6"},  // the automatic target is no foe
        {6, 6, true, "action 0 6"},  {6, 0, true, "action 0 6"},
        {5, 8, true, "action 2 5"},  // talking is not redirected
    };
    for (const Case& c : cases)
    {
        HudFake::autoTarget = c.autoTarget;
        HudFake::autoTargeting = c.autoTargeting;
        HudFake::calls.clear();
        GmViewInteract(c.agent, false, DOUBLE);
        EXPECT_EQ(HudFake::calls, Calls{c.call}) << c.agent << " auto " << c.autoTarget << " " << c.autoTargeting;
    }
}

// Attacks in the missions of regions 7 and 11 (without mission flag 0x40000) count towards the
// attack hint: the fifth raises it and starts the count again; the count falls by one a second,
// never below none.
TEST_F(GmViewMsgsTest, TheFifthAttackInATeachingMissionRaisesTheAttackHint)
{
    constexpr uint32_t DOUBLE = UI_SELECT_FLAG_DUE_TO_CLICK | UI_SELECT_FLAG_DBL_CLICK;
    struct Case
    {
        const char* name;
        bool row;
        uint32_t region, flags;
        bool switchedOff;
        // Attacks, then seconds of decay, then attacks, ...; the hints shown after each attack.
        std::vector<float> script;
        std::vector<unsigned> hints;
    } cases[] = {
        {"region 7", true, 7, 0, false, {5}, {0, 0, 0, 0, 1}},
        {"region 11, twice", true, 11, 0, false, {10}, {0, 0, 0, 0, 1, 1, 1, 1, 1, 1}},
        {"flag 0x40000", true, 7, 0x40000, false, {5}, {0, 0, 0, 0, 0}},
        {"another region", true, 3, 0, false, {5}, {0, 0, 0, 0, 0}},
        {"no mission", false, 7, 0, false, {5}, {0, 0, 0, 0, 0}},
        {"hints switched off", true, 7, 0, true, {5}, {0, 0, 0, 0, 0}},
        // 4 - 1.5 + 2 = 4.5: not yet; the third after the pause raises it.
        {"the count falls", true, 7, 0, false, {4, -1.5f, 3}, {0, 0, 0, 0, 0, 0, 1}},
        // A long pause leaves none, not a debt: the fifth after it raises the hint.
        {"not below none", true, 7, 0, false, {2, -10, 5}, {0, 0, 0, 0, 0, 0, 1}},
    };
    for (const Case& c : cases)
    {
        HudFake::Reset();
        GmContextReset();
        CreateView();
        HudFake::hostile = {6};
        HudFake::hasMissionRow = c.row;
        HudFake::missionRow.region = c.region;
        HudFake::missionRow.flags = c.flags;
        if (c.switchedOff)
            GmViewSetShowMask(m_view, GM_HUD_CHILD_HINT, false, GM_SHOW_HUD_LAYOUT);
        std::vector<unsigned> hints;
        for (float step : c.script)
        {
            if (step < 0)
                GmViewInteractHintDecay(-step);
            for (int i = 0; i < (int)step; ++i)
            {
                GmViewInteract(6, false, DOUBLE);
                hints.push_back(Items(GM_HUD_CHILD_HINT));
            }
        }
        EXPECT_EQ(hints, c.hints) << c.name;
        FrameDestroy(m_view);
    }
}

// The trade button shows only for another player's character that is not hostile.
TEST_F(GmViewMsgsTest, TheTradeButtonFollowsTheTarget)
{
    CreateView();
    HudFake::players = {5, 6, 42};
    HudFake::hostile = {6};
    struct Case
    {
        uint32_t agent;
        bool shown;
    } cases[] = {{5, true}, {6, false}, {42, false}, {7, false}, {0, false}};
    for (const Case& c : cases)
    {
        const UiMsgAgentTarget msg = {c.agent, 0, 0, 0, 0, 0};
        Send(UI_MSG_TARGET_CHANGED, &msg);
        EXPECT_EQ(FrameIsShown(FrameGetChild(m_view, GM_VIEW_CHILD_TRADE_BUTTON)), c.shown) << c.agent;
    }
    HudFake::calls.clear();
    const UiMsgAgentTarget hovered = {5, 1, 0, 0, 0, 0};
    Send(UI_MSG_TARGET_CHANGED, &hovered);
    EXPECT_EQ(HudFake::calls, Calls{"hover 5"});
}

TEST_F(GmViewMsgsTest, ACinematicHidesTheHudAndSelection)
{
    CreateView();
    HudFake::calls.clear();
    Send(UI_MSG_CINEMATIC_START, nullptr);
    EXPECT_EQ(GmViewGetShowMask(GM_HUD_CHILD_SKILL_BAR), 1u << GM_SHOW_CINEMATIC);
    EXPECT_FALSE(FrameIsShown(FrameGetChild(m_view, GM_HUD_CHILD_SKILL_BAR)));
    EXPECT_EQ(HudFake::calls, Calls{"selection 0"});
    HudFake::calls.clear();
    Send(UI_MSG_CINEMATIC_END, nullptr);
    EXPECT_EQ(GmViewGetShowMask(GM_HUD_CHILD_SKILL_BAR), 0u);
    EXPECT_EQ(HudFake::calls, Calls{"selection 1"});
}

TEST_F(GmViewMsgsTest, PreferencesAndTheHudLayout)
{
    CreateView();
    Send(UI_MSG_PREF_FLAG, (const void*)(uintptr_t)s_pref21Off.pref, s_pref21Off.value);
    Send(UI_MSG_PREF_FLAG, (const void*)(uintptr_t)s_pref23Off.pref, s_pref23Off.value);
    const uint32_t flags = GmViewGetFlags();
    EXPECT_TRUE(flags & GM_VIEW_FLAG_NO_CLICK_INTERACT);
    EXPECT_TRUE(flags & GM_VIEW_FLAG_NO_CLICK_MOVE);
    Send(UI_MSG_PREF_FLAG, (const void*)(uintptr_t)s_pref999.pref, s_pref999.value);
    EXPECT_EQ(GmViewGetFlags(), flags);
    GmHudLayoutList list = {};
    Send(UI_MSG_HUD_LAYOUT_LIST, nullptr, (uintptr_t)&list);
    EXPECT_EQ(list.count, 29u);
    uint32_t suppressed = 7;
    Send(UI_MSG_ACTIONS_SUPPRESSED, nullptr, (uintptr_t)&suppressed);
    EXPECT_EQ(suppressed, 0u);
    Press(GM_KEY_SUPPRESS);
    Send(UI_MSG_ACTIONS_SUPPRESSED, nullptr, (uintptr_t)&suppressed);
    EXPECT_EQ(suppressed, 1u);
    // The compass's window preference closed: the element hides. The preferences post the pref
    // number as wparam (and the stored record as lparam).
    HudFake::windows[7] = {0, 0, 0, 0, 0};
    SendWord(UI_MSG_PREF_WINDOW, 7); // the preference's number, as the preferences send it
    EXPECT_FALSE(FrameIsShown(FrameGetChild(m_view, GM_HUD_CHILD_COMPASS)));
}

TEST_F(GmViewMsgsTest, TradeRequestsGoToTheGame)
{
    CreateView();
    HudFake::calls.clear();
    SendWord(UI_MSG_TRADE_REQUEST, 5);
    SendWord(UI_MSG_TRADE_REQUEST, 0); // no such agent
    EXPECT_EQ(HudFake::calls, Calls{"trade request 5"});
}

// A second trade start while the trade window is open leaves the running trade as it is.
TEST_F(GmViewMsgsTest, ASecondTradeLeavesTheOpenTradeWindow)
{
    CreateView();
    const unsigned trade = GmViewDialogShow(m_view, 54, true, 0);
    HudFake::calls.clear();
    Send(UI_MSG_TRADE_STARTED, &s_tradePrompt);
    EXPECT_EQ(DialogGetFrame(m_view, 54), trade);
    EXPECT_FALSE(DialogGetFrame(m_view, 17));
    EXPECT_EQ(HudFake::calls, Calls{});
}

// A left click on the world: the agent under it is selected through the selection message (so
// the interaction rules apply), else nobody is selected.
TEST_F(GmViewMsgsTest, AClickSelectsTheAgentUnderIt)
{
    CreateView();
    HudFake::hostile = {6};
    struct Case
    {
        uint32_t picked;
        bool doubleClick, observing;
        Calls calls;
    } cases[] = {
        {5, false, false, {"pick 100673243", "select 5", "send select 5"}},
        {5, true, false, {"pick 100673243", "select 5", "send select 5", "action 2 5"}},
        {6, false, false, {"pick 100673243", "select 6", "send select 6", "click action 0 6"}},
        {0, false, false, {"pick 100673243"}},
        {5, true, true, {"pick 67118811", "select 5", "send select 5"}},
    };
    for (const Case& c : cases)
    {
        HudFake::picked = c.picked;
        HudFake::observing = c.observing;
        HudFake::calls.clear();
        GmViewOnWorldClick(m_view, {0.1f, 0.2f}, c.doubleClick);
        EXPECT_EQ(HudFake::calls, c.calls) << c.picked << " " << c.doubleClick;
    }
    HudFake::calls.clear();
    GmViewOnWorldClick(m_view, {INFINITY, 0}, false);
    EXPECT_TRUE(HudFake::calls.empty());
}

// The children's notifications, by child and notification.
TEST_F(GmViewMsgsTest, ChildNotifications)
{
    HudFake::target = 77;
    HudFake::nearest = 31;
    struct Case
    {
        uint32_t code, notification;
        uintptr_t data;
        Calls calls;
        unsigned openRow; // a row the notification opens (58: none)
        bool mobile;
    } cases[] = {
        {126 + 7, 7, 0, {}, 17, false},                      // the inventory's shortcut
        {85, 7, 0, {}, 10, false},                           // the experience bar opens the deck
        {121, 11, 7, {}, 17, false},                         // a start-menu item
        {93, 7, 0, {"action 2 77"}, 58, true},               // the cluster's status target
        {93, 8, 147, {"nearest 8200", "select 31"}, 58, true}, // a cluster key runs its command
        {124, 7, 0, {"trade request 77"}, 58, false},        // the trade button
        {12, 7, 0, {}, 58, true},                            // a touch without its record
    };
    for (const Case& c : cases)
    {
        HudFake::mobile = c.mobile;
        CreateView();
        HudFake::calls.clear();
        const FrameNotifyMsg msg = {FrameGetChild(m_view, c.code), c.code, c.notification, c.data, 0, 0};
        const FrameMsgHdr hdr = {m_view, FRAME_MSG_NOTIFY, nullptr, GM_VIEW_STYLES, 0, 0};
        GmViewFrameProc(hdr, (uintptr_t)&msg, 0);
        EXPECT_EQ(HudFake::calls, c.calls) << c.code << "/" << c.notification;
        if (c.openRow < 58)
        {
            EXPECT_TRUE(DialogGetFrame(m_view, c.openRow)) << c.code << "/" << c.notification;
        }
        FrameDestroy(m_view);
    }
    // The touch button opens the mobile menu on the inventory.
    HudFake::mobile = true;
    CreateView();
    const FrameNotifyMsg button = {FrameGetChild(m_view, 95), 95, 7, 0, 0, 0};
    const FrameMsgHdr hdr = {m_view, FRAME_MSG_NOTIFY, nullptr, GM_VIEW_STYLES, 0, 0};
    GmViewFrameProc(hdr, (uintptr_t)&button, 0);
    EXPECT_TRUE(FrameGetChild(m_view, GM_VIEW_CHILD_MOBILE_MENU));
}

namespace
{
std::vector<uint32_t> s_iconForgotten;

uintptr_t IIconListener(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    if (hdr.msgId == UI_MSG_ICON_FORGET)
    {
        s_iconForgotten.push_back((uint32_t)wparam);
        return 0;
    }
    return FrameDefProc(hdr, wparam, lparam);
}
} // namespace

// An item whose data or files changed has its picture fetched again: the icon controls are told
// with the item's id. One that left its bag or was destroyed only loses its picture.
TEST_F(GmViewMsgsTest, ItemNoticesForgetOrDropTheItemsPicture)
{
    const unsigned listener = FrameCreate(0, 0, 1, IIconListener, 0, nullptr);
    FrameRegisterMsg(listener, UI_MSG_ICON_FORGET);
    CreateView();
    const uint32_t item7[1] = {7}, removed[4] = {3, 8, 2, 0}, none[1] = {0};
    const struct
    {
        uint32_t id;
        const uint32_t* payload;
        std::vector<uint32_t> forgotten;
    } cases[] = {
        {ITEM_MSG_CHANGED, item7, {7}},
        {ITEM_MSG_FILES_READY, item7, {7}},
        {ITEM_MSG_CHANGED, none, {}},
        {ITEM_MSG_REMOVE, removed, {}},
        {ITEM_MSG_DESTROYED, item7, {}},
    };
    for (const auto& c : cases)
    {
        s_iconForgotten.clear();
        EXPECT_EQ(Send(c.id, c.payload), 1u) << std::hex << c.id;
        EXPECT_EQ(s_iconForgotten, c.forgotten) << std::hex << c.id;
    }
    EXPECT_EQ(Send(ITEM_MSG_CHANGED, nullptr), 0u) << "no payload: nothing";
    FrameDestroy(m_view);
    FrameDestroy(listener);
}

// Leaving the map is heard by a player, not by an observer.
TEST_F(GmViewMsgsTest, LeavingTheMapSoundsForAPlayerOnly)
{
    for (const bool observing : {false, true})
    {
        HudFake::observing = observing;
        CreateView();
        HudFake::calls.clear();
        FrameDestroy(m_view);
        const bool heard = std::count(HudFake::calls.begin(), HudFake::calls.end(), "game sound 265626") == 1;
        EXPECT_EQ(heard, !observing) << observing;
    }
}

// Entering a game map, each hero of the account that has no skills or no weapon gets a party line
// naming the key of the window that mends it (the key's own name when bound, else the key
// action's number); an outpost shows neither, and the attribute reminder comes in both.
TEST_F(GmViewMsgsTest, TheAccountsHeroesAreRemindedOnEntryOfWhatTheyLack)
{
    constexpr unsigned HERO_LINE = 1643, NO_SKILLS = 56560, NO_WEAPON = 56561, POINTS = 56362;
    const auto line = [](const uint16_t* notice)
    {
        return std::u16string((const char16_t*)TextEncodeStringArgs(HERO_LINE, 10u, TextEncodeString(3), 11u,
                                                                     notice, 0u));
    };
    const auto noSkills = [&] { return line(TextEncodeStringArgs(NO_SKILLS, 10u, TextEncodeString(5), 0u)); };
    const auto noWeapon = [&] { return line(TextEncodeStringArgs(NO_WEAPON, 7u, u"139", 0u)); };
    const auto points = [&]
    { return line(TextEncodeStringArgs(POINTS, 1u, 12u, 10u, TextEncodeString(5), 0u)); };
    struct Row
    {
        const char* name;
        uint32_t mapKind;
        int32_t unspent;
        std::vector<std::function<std::u16string()>> lines;
    } rows[] = {
        {"game map", 1, 0, {noSkills, noWeapon}},
        {"game map with points unspent", 1, 12, {points, noSkills, points, noWeapon, points}},
        {"outpost", 0, 0, {}},
        {"outpost with points unspent", 0, 12, {points, points, points}},
    };
    for (const Row& row : rows)
    {
        HudFake::Reset();
        HudFake::mapKind = row.mapKind;
        HudFake::heroes = {5, 6, 7};
        HudFake::deckKeyBound = true; // the inventory's key stays unbound
        HudFake::unspentPoints = row.unspent;
        HudFake::totalPoints = 20;
        // Hero 5 has no skills, hero 6 no weapon, hero 7 both.
        HudFake::accountHeroes = {{5, 50, false, true}, {6, 60, true, false}, {7, 70, true, true}};
        CreateView();
        std::vector<std::u16string> expected;
        for (const auto& make : row.lines)
            expected.push_back(make());
        EXPECT_EQ(HudFake::chatTexts, expected) << row.name;
        for (const std::string& call : HudFake::calls)
        {
            if (call.rfind("chat", 0) == 0)
            {
                EXPECT_EQ(call, "chat 11") << row.name;
            }
        }
        FrameDestroy(m_view);
    }
}

namespace
{
unsigned s_mapLabels; // the map-name labels asked for
unsigned s_entryShows; // the once-on-entry shows (a team match's introduction) asked for
} // namespace

// The map's name shows as the view is made, unless it waits for the opening cinematic to end or,
// in a guild hall, for the hall's guild to be known; then it shows once the last wait is over.
// What shows once on entering (a team match's introduction) waits for the opening cinematic only,
// and a later cinematic does not show it again.
TEST_F(GmViewMsgsTest, TheMapsNameShowsOnEntryOnceNothingIsAwaited)
{
    GmHudPartFns fns = GmHudPartGetFns();
    fns.labelShow = [](unsigned, const void* record) { s_mapLabels += record == nullptr; };
    fns.entryShow = [](unsigned) { ++s_entryShows; return 0u; };
    GmHudPartSetFns(fns);
    struct Row
    {
        const char* name;
        uint32_t entry, missionType;
        unsigned atEntry, afterCinematic, afterGuild;
        unsigned entryShowsAtEntry; // and after the cinematic: 1
    } rows[] = {
        {"a map", 0, 2, 1, 1, 1, 1},
        {"after the opening cinematic", GM_VIEW_ENTRY_CINEMATIC, 2, 0, 1, 1, 0},
        {"a guild hall, once its guild is known", 0, 4, 0, 0, 1, 1},
        {"a guild hall after its cinematic, once its guild is known", GM_VIEW_ENTRY_CINEMATIC, 4, 0, 0, 1, 0},
    };
    for (const Row& row : rows)
    {
        HudFake::Reset();
        HudFake::missionType = row.missionType;
        m_entry = row.entry;
        s_mapLabels = s_entryShows = 0;
        CreateView();
        EXPECT_EQ(s_mapLabels, row.atEntry) << row.name;
        EXPECT_EQ(s_entryShows, row.entryShowsAtEntry) << row.name;
        Send(UI_MSG_CINEMATIC_START, nullptr);
        Send(UI_MSG_CINEMATIC_END, nullptr);
        EXPECT_EQ(s_mapLabels, row.afterCinematic) << row.name;
        EXPECT_EQ(s_entryShows, 1u) << row.name;
        Send(UI_MSG_MISSION_STATUS_A, nullptr);
        EXPECT_EQ(s_mapLabels, row.afterGuild) << row.name;
        Send(UI_MSG_CINEMATIC_START, nullptr);
        Send(UI_MSG_CINEMATIC_END, nullptr);
        EXPECT_EQ(s_entryShows, 1u) << row.name;
        FrameDestroy(m_view);
    }
}

// The players already in an outpost get their party tags as the view is made, as later arrivals
// do; the local player (7) and a player without a tag record get none, a game map none at all.
TEST_F(GmViewMsgsTest, ThePlayersAlreadyPresentAreTaggedOnEntry)
{
    struct Row
    {
        const char* name;
        uint32_t mapKind;
        bool observing;
        std::set<uint32_t> tagged;
        uint32_t filter; // the agents asked for; 0: not asked
    } rows[] = {
        {"outpost", 0, false, {103}, GM_AGENTS_PLAYING},
        {"outpost, observing", 0, true, {103}, GM_AGENTS_OBSERVING},
        {"game map", 1, false, {}, 0},
    };
    for (const Row& row : rows)
    {
        HudFake::Reset();
        HudFake::mapKind = row.mapKind;
        HudFake::observing = row.observing;
        HudFake::present = {103, 104, 107, 50}; // players 3, 4 and 7, and an agent of no player
        HudFake::tags = {{3, 1}, {7, 1}};
        CreateView();
        std::set<uint32_t> tagged;
        for (const uint32_t agent : HudFake::present)
            if (FrameGetChild(m_view, GM_VIEW_RANGE_PARTY_TAG + agent))
                tagged.insert(agent);
        EXPECT_EQ(tagged, row.tagged) << row.name;
        EXPECT_EQ(HudFake::presentFilter, row.filter) << row.name;
        FrameDestroy(m_view);
    }
}

// Entering a map tells the help guide the mission and the map's kind, but for missions of type 14;
// an observer whose camera is not free (flag preference 24 off) tells the game server.
TEST_F(GmViewMsgsTest, EntryTellsTheHelpGuideAndAnObserversFixedCamera)
{
    using Missions = std::vector<std::pair<uint32_t, uint32_t>>;
    struct Row
    {
        const char* name;
        uint32_t missionType, mapKind;
        bool observing, freeCamera;
        Missions guide;
        unsigned fixed;
    } rows[] = {
        {"game map", 2, 1, false, false, {{33, 1}}, 0},
        {"outpost", 2, 0, false, false, {{33, 0}}, 0},
        {"mission of type 14", 14, 1, false, false, {}, 0},
        {"observer with a fixed camera", 2, 1, true, false, {{33, 1}}, 1},
        {"observer with a free camera", 2, 1, true, true, {{33, 1}}, 0},
    };
    for (const Row& row : rows)
    {
        HudFake::Reset();
        HudFake::mission = 33;
        HudFake::missionType = row.missionType;
        HudFake::mapKind = row.mapKind;
        HudFake::observing = row.observing;
        HudFake::flags[24] = row.freeCamera;
        CreateView();
        EXPECT_EQ(HudFake::helpGuide, row.guide) << row.name;
        EXPECT_EQ(HudFake::observerFixed, row.fixed) << row.name;
        FrameDestroy(m_view);
    }
}

// In the regions that teach it, every fifth attack by click brings up the hint that explains it,
// through the view's frame; the count loses one a second, and a player-versus-player map or
// another region never counts.
TEST_F(GmViewMsgsTest, EveryFifthInteractionInTheTeachingRegionsBringsItsHint)
{
    constexpr uint32_t DOUBLE = UI_SELECT_FLAG_DUE_TO_CLICK | UI_SELECT_FLAG_DBL_CLICK;
    struct Row
    {
        const char* name;
        uint32_t region;
        bool pvp;
        float pause; // seconds of updates after the fourth interaction
        unsigned hints; // after five
    } rows[] = {
        {"region 7", 7, false, 0, 1},
        {"region 11", 11, false, 0, 1},
        {"region 7 after a pause", 7, false, 1.5f, 0},
        {"another region", 8, false, 0, 0},
        {"a player-versus-player map", 7, true, 0, 0},
    };
    for (const Row& row : rows)
    {
        HudFake::Reset();
        HudFake::hostile = {6};
        HudFake::dead = {};
        HudFake::hasMissionRow = true;
        HudFake::missionRow = {};
        HudFake::missionRow.region = row.region;
        HudFake::missionRow.flags = row.pvp ? 0x40000u : 0u;
        CreateView();
        for (int i = 0; i < 4; ++i)
            GmViewInteract(6, false, DOUBLE);
        const FrameMsgUpdateTick tick = {row.pause, row.pause};
        const FrameMsgHdr hdr = {m_view, FRAME_MSG_UPDATE_TICK, nullptr, GM_VIEW_STYLES, 0, 0};
        GmViewFrameProc(hdr, (uintptr_t)&tick, 0);
        GmViewInteract(6, false, DOUBLE);
        EXPECT_EQ(Items(GM_HUD_CHILD_HINT), row.hints) << row.name;
        FrameDestroy(m_view);
    }
}

// Entering marks the chat as inside a map, and the view (not its HUD) stays on screen while the
// player hides the interface; leaving clears the mark.
TEST_F(GmViewMsgsTest, EnteringMarksTheChatAndTheWorldOutlastsAHiddenInterface)
{
    CreateView();
    EXPECT_EQ(HudFake::chatInMap, 1);
    EXPECT_EQ(FrameGetState(m_view) & FRAME_STATE_INTERFACE, 0u);
    EXPECT_NE(FrameGetState(FrameGetChild(m_view, GM_HUD_CHILD_SKILL_BAR)) & FRAME_STATE_INTERFACE, 0u);
    FrameDestroy(m_view);
    EXPECT_EQ(HudFake::chatInMap, 0);
}
