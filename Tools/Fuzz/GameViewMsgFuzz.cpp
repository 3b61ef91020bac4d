// libFuzzer target of the game view's reactions on a fake game: the first byte builds the view
// with its desktop, observer or touch HUD (and the cinematic, gamepad and chapter flags), the rest
// is a script of game-wide messages broadcast to the view's subscriptions (any id the view
// handles, with payloads of their record's shape whose words, floats, agent and player ids are
// the input's, and coded texts of the input's words where they are well formed), key presses and releases, clicks on the
// world (NaN and infinities among the points), changes of what the fake game answers (the party's
// and the account's heroes, more than seven among them, and the windows' placement records), and
// the view destroyed and made again. The HUD's parts are the view's stand-ins: their own records have
// their own targets. Nothing may read out of bounds, assert, leak or hang.
#include "Tests/Support/GameClients.h"
#include "Tests/Support/PropScope.h"
#include "Tests/Support/Ui/CamWorldFake.h"
#include "Tests/Support/Ui/HudGameFake.h"
#include "Tools/Fuzz/FuzzBytes.h"

#include "Vy/AgentView/AvAgent.h"
#include "Vy/AgentView/AvCharData.h"
#include "Vy/AgentView/AvItem.h"
#include "Vy/AgentView/AvSelect.h"
#include "Vy/Char/CharCli.h"
#include "Vy/Guild/GuildCli.h"
#include "Vy/Item/ItemCli.h"
#include "Vy/Party/PartyCli.h"
#include "Vy/Ui/Camera/GmCamera.h"
#include "Vy/Ui/GameView/GmHud.h"
#include "Vy/Ui/GameView/GmView.h"
#include "Vy/Ui/GameView/GmViewKeys.h"
#include "Vy/Ui/GameView/GmViewMsgs.h"
#include "Vy/Ui/Hud/GmProximityList.h"
#include "Vy/Ui/Hud/GmSkillBar.h"
#include "Vy/Ui/Hud/GmWeaponSlot.h"
#include "Vy/Ui/Hud/HudHint.h"
#include "Vy/Ui/Ui.h"

#include "Base/Rtl/Str.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Frame/FrameInput.h"
#include "Engine/Text/Text.h"

#include <cmath>
#include <deque>
#include <vector>

using namespace hudtest;

namespace
{

constexpr unsigned MAX_STEPS = 256;
constexpr unsigned PAYLOAD_WORDS = 16;

struct IReader : FuzzBytes
{
    float Value()
    {
        static const float specials[] = {0, -0.0f, 1, -1, 0.5f, 100, 5000, 1e30f, -1e30f, INFINITY, -INFINITY, NAN};
        const uint8_t pick = Byte();
        return pick < 12 ? specials[pick] : Float();
    }
    // Agent and player ids: mostly the few the fake game knows, sometimes any word.
    uint32_t Id()
    {
        const uint8_t pick = Byte();
        return pick < 200 ? pick % 16 : Word();
    }
};

// Every id the view handles, found by asking it (the game-wide ids lie in 0x10000000-0x100001FF).
const std::vector<uint32_t>& IHandledIds()
{
    static const std::vector<uint32_t> s_ids = [] {
        std::vector<uint32_t> ids;
        for (uint32_t id = 0x10000000; id < 0x10000200; ++id)
            if (GmViewHandlesMsg(id))
                ids.push_back(id);
        return ids;
    }();
    return s_ids;
}

// What a script's messages point at; it lives until the view it was sent to is gone.
struct IStore
{
    std::deque<std::vector<uint16_t>> texts;
    std::deque<std::vector<uintptr_t>> words;
    std::deque<GuildCliInvite> invites;
    std::deque<std::u16string> names;
    std::deque<GmCamEffect> effects;
    std::deque<PartyHero> heroes;
    std::deque<PartyPlayer> players;

    const uint16_t* Text(IReader& in)
    {
        // A coded text of a known string id, or the input's own words where they make a coded
        // text (the game connection refuses the others before the interface sees them).
        std::vector<uint16_t> text;
        if (!(in.Byte() & 1))
        {
            for (unsigned n = in.Byte() % 24; n; --n)
                if (const uint16_t w = in.Half())
                    text.push_back(w);
            text.push_back(0);
            if (!TextValidateCodedBounded(text.data(), (unsigned)text.size()))
                text.clear();
        }
        if (text.empty())
        {
            for (const uint16_t* coded = TextEncodeString(in.Byte()); coded && *coded; ++coded)
                text.push_back(*coded);
            text.push_back(0);
        }
        texts.push_back(std::move(text));
        return texts.back().data();
    }

    const char16_t* Name(IReader& in)
    {
        std::u16string name;
        for (unsigned n = in.Byte() % 12; n; --n)
            if (const char16_t c = (char16_t)in.Half())
                name.push_back(c);
        names.push_back(std::move(name));
        return names.back().c_str();
    }

    uintptr_t* Words(IReader& in)
    {
        std::vector<uintptr_t> block(PAYLOAD_WORDS);
        for (uintptr_t& w : block)
            w = in.Id();
        words.push_back(std::move(block));
        return words.back().data();
    }
};

template <typename T>
uintptr_t IPut(IStore& store, const T& record)
{
    static_assert(sizeof(T) <= PAYLOAD_WORDS * sizeof(uintptr_t));
    std::vector<uintptr_t> block(PAYLOAD_WORDS);
    std::memcpy(block.data(), &record, sizeof record);
    store.words.push_back(std::move(block));
    return (uintptr_t)store.words.back().data();
}

// The payload of one message in the shape its senders give it.
void IPayload(uint32_t id, IReader& in, IStore& store, uintptr_t* w, uintptr_t* l)
{
    *w = *l = 0;
    switch (id)
    {
        case UI_MSG_ACCOUNT_FEATURE:
            *w = IPut(store, UiMsgAccountFeature{in.Byte()});
            break;
        case UI_MSG_CONTROL_PANEL:
            *w = IPut(store, UiMsgControlPanel{in.Id()});
            break;
        case UI_MSG_NPC_LINE:
            *w = IPut(store, UiMsgNpcLine{in.Id(), store.Text(in), store.Text(in), in.Byte() * 100u, in.Byte() & 1u});
            break;
        case UI_MSG_MONOLOGUE:
            *w = IPut(store, UiMsgMonologue{in.Id(), store.Text(in), in.Half(), in.Byte() & 1u});
            break;
        case UI_MSG_TARGET_CHANGED:
            *w = IPut(store, UiMsgAgentTarget{in.Id(), in.Byte() & 1u, in.Id(), in.Byte() & 1u, in.Id(), in.Byte() & 1u});
            break;
        case UI_MSG_HERO_BEHAVIOUR:
            *w = IPut(store, UiMsgHeroBehaviour{0, in.Id(), 0, in.Byte()});
            break;
        case UI_MSG_CAMERA_EFFECT:
        {
            store.effects.push_back({in.Word(), in.Word(), in.Word()});
            const struct
            {
                uintptr_t agent;
                const GmCamEffect* effect;
            } effect = {in.Id(), (in.Byte() & 3) ? &store.effects.back() : nullptr};
            *w = IPut(store, effect);
            break;
        }
        case UI_MSG_CAMERA_TRANSFORM:
        {
            static Vec3 s_eye, s_target;
            static float s_fov;
            const struct
            {
                Vec3* eye;
                Vec3* target;
                float* fov;
            } transform = {&s_eye, &s_target, (in.Byte() & 3) ? &s_fov : nullptr};
            *w = IPut(store, transform);
            break;
        }
        case UI_MSG_CAMERA_SHAKE:
        case UI_MSG_CAMERA_SHAKE_SMOOTH:
        case UI_MSG_CAMERA_SHAKE_AGENT:
        case UI_MSG_CAMERA_SHAKE_POINT:
            if (id == UI_MSG_CAMERA_SHAKE_AGENT)
                *w = IPut(store, UiMsgShake{in.Value(), in.Value(), in.Id(), 0, 0});
            else
            {
                const float f[4] = {in.Value(), in.Value(), in.Value(), in.Value()};
                *w = IPut(store, f);
            }
            break;
        case UI_MSG_CHAT_TEXT:
        case UI_MSG_SYSTEM_ERROR:
            *w = IPut(store, UiMsgChatText{in.Byte() % 16u, (in.Byte() & 7) ? store.Text(in) : nullptr});
            break;
        case UI_MSG_SPEECH:
        case UI_MSG_PLAYER_SPEECH:
            *w = IPut(store, UiMsgSpeech{in.Byte() % 16u, store.Text(in), 0, in.Id(), in.Byte() & 1u});
            break;
        case UI_MSG_SELECT_AGENT:
        case UI_MSG_SELECT_PLAYER:
        {
            // The agent view's selections: a double click is always a click.
            uint32_t flags = in.Byte() & 7;
            if (flags & UI_SELECT_FLAG_DBL_CLICK)
                flags |= UI_SELECT_FLAG_DUE_TO_CLICK;
            *w = IPut(store, UiMsgGameSelect{flags, in.Id()});
            break;
        }
        case UI_MSG_GUILD_INVITE:
        {
            const uint8_t pick = in.Byte();
            // The guild client's record holds its names inline; a name left out is empty.
            GuildCliInvite invite = {};
            invite.kind = pick % 4u;
            if (!(pick & 4))
                StrCopy(invite.guildName, store.Name(in), GUILD_NAME_CHARS);
            if (!(pick & 8))
                StrCopy(invite.inviter, store.Name(in), GUILD_NAME_CHARS);
            store.invites.push_back(invite);
            *w = IPut(store, UiMsgGuildInvite{(pick & 16) ? nullptr : &store.invites.back()});
            break;
        }
        case UI_MSG_HINT:
        {
            GmHintCreate hint = {};
            hint.hintId = in.Byte();
            hint.text = store.Text(in);
            hint.displayMs = in.Half();
            hint.target = in.Byte();
            *w = IPut(store, hint);
            break;
        }
        case UI_MSG_NOTIFY:
            *w = IPut(store, UiMsgNotify{store.Text(in)});
            break;
        case UI_MSG_PREF_FLAG:
            *w = IPut(store, UiMsgPrefFlag{in.Byte(), in.Byte() & 1u});
            break;
        case UI_MSG_AGENT_FLOAT:
            *w = IPut(store, UiMsgAgentFloat{in.Id(), in.Word(), (in.Byte() & 1) ? store.Text(in) : nullptr, 0,
                                             in.Byte() % 8u, 0, in.Half(), in.Byte() % 3u, in.Word(), in.Word()});
            break;
        case UI_MSG_AGENT_EVENT:
        {
            UiMsgAgentEvent event = {};
            event.agent = in.Id();
            event.kind = in.Word();
            event.text = (in.Byte() & 1) ? store.Text(in) : nullptr;
            event.colour = in.Word();
            event.textStyle = in.Byte();
            event.source = in.Word();
            *w = IPut(store, event);
            break;
        }
        case UI_MSG_SCREEN_OVERLAY:
            *w = IPut(store, UiMsgScreenOverlay{in.Word()});
            break;
        case UI_MSG_POSTPROC_PRESET:
            *w = IPut(store, UiMsgPostProcPreset{in.Byte() % 12u, in.Value()});
            break;
        case GM_PROXIMITY_SELECTED:
            *w = IPut(store, GmProximityEntry{in.Id(), in.Byte() % 8u});
            break;
        case UI_MSG_SKILL_USE_FIRST:
        case UI_MSG_SKILL_USE_FIRST + 1:
        case UI_MSG_SKILL_USE_FIRST + 2:
        case UI_MSG_SKILL_USE_FIRST + 3:
        case UI_MSG_SKILL_USE_LAST:
            *w = IPut(store, UiMsgSkillUse{in.Id(), (in.Byte() & 1) ? in.Half() % 4000u : in.Word()});
            break;
        case UI_MSG_HERO_ACTIVATED:
            *w = IPut(store, UiMsgHeroActivated{in.Id(), in.Id()});
            break;
        case UI_MSG_SALVAGE_OFFER:
            *w = IPut(store, UiMsgSalvageOffer{0, in.Id(), {in.Word(), in.Word(), in.Word()}});
            break;
        case UI_MSG_SALVAGE_PAIR:
            *w = IPut(store, UiMsgSalvagePair{in.Word(), in.Byte() % 5u});
            break;
        case UI_MSG_UPGRADE_ITEM:
            *w = IPut(store, UiMsgUpgradeItem{0, in.Word(), in.Id(), in.Word()});
            break;
        case UI_MSG_UPGRADE_OFFER:
            *w = IPut(store, UiMsgUpgradeOffer{0, in.Word(), {in.Word(), in.Word(), in.Word()}});
            break;
        case PARTY_MSG_HERO_ADDED:
        {
            // The party client's {party, hero entry}; the entry's owner is mostly the local player.
            store.heroes.push_back({in.Id(), (in.Byte() & 1) ? 7u : in.Id(), in.Word(), {0, 0}, in.Word()});
            const uintptr_t added[2] = {in.Word(), (in.Byte() & 7) ? (uintptr_t)&store.heroes.back() : 0};
            *w = IPut(store, added);
            break;
        }
        case PARTY_MSG_PLAYER_ADDED:
        {
            // The party client's {party, player entry}.
            store.players.push_back({in.Id(), in.Word(), in.Byte()});
            const uintptr_t added[2] = {in.Word(), (in.Byte() & 7) ? (uintptr_t)&store.players.back() : 0};
            *w = IPut(store, added);
            break;
        }
        case PARTY_MSG_HERO_REMOVED:
        {
            const uintptr_t removed[4] = {in.Word(), in.Id(), (in.Byte() & 1) ? 7u : in.Id(), in.Word()};
            *w = IPut(store, removed);
            break;
        }
        case UI_MSG_AGENT_STATUS:
        case UI_MSG_PLAYER_BADGE:
        case ITEM_MSG_BAG_ADD:
        case ITEM_MSG_REMOVE:
        case ITEM_MSG_DESTROYED:
        case ITEM_MSG_CHANGED:
        case ITEM_MSG_FILES_READY:
        {
            // The agent view's, the character client's and the item client's records of 32-bit
            // words (the item client's: {inventory, item, bag slot, slot} or {item}).
            uint32_t record[8];
            for (uint32_t& word : record)
                word = in.Id();
            *w = IPut(store, record);
            break;
        }
        case UI_MSG_WINDOW_ACTIVATED:
        case UI_MSG_ITEM_PICKED_UP:
        case UI_MSG_OPEN_DECK_BUILDER:
            // {frame}, {item}, {agent}
            *w = IPut(store, in.Id());
            break;
        case CHAR_MSG_DIALOG_TEXT:
        {
            // An agent's dialogue: {1, agent, coded text or none}.
            const uintptr_t dialogue[3] = {1, in.Id(), (in.Byte() & 3) ? (uintptr_t)store.Text(in) : 0};
            *w = IPut(store, dialogue);
            break;
        }
        case UI_MSG_USE_ITEM_ON_AGENT:
        {
            // A drop on a doll: {item, agent}.
            const uint32_t use[2] = {in.Word(), in.Id()};
            *w = IPut(store, use);
            break;
        }
        case CHAR_MSG_NAME_VALUE:
        {
            // A vote: {leech reason allowed, the player's name or none}.
            const uintptr_t vote[2] = {in.Byte() & 1u, (in.Byte() & 7) ? (uintptr_t)store.Text(in) : 0};
            *w = IPut(store, vote);
            break;
        }
        case UI_MSG_AGENT_TEXT:
            *w = IPut(store, UiMsgAgentText{in.Id(), in.Byte() % 8u, (const char16_t*)store.Text(in), in.Word(),
                                            in.Byte() % 16u, in.Byte() & 1u});
            break;
        case UI_MSG_AGENT_LABEL_SHOW:
        case UI_MSG_AGENT_LABEL_UPDATE:
        {
            UiMsgAgentLabel label = {in.Id(), in.Byte() & 1u, in.Byte() & 1u, (in.Byte() & 3) ? store.Text(in) : nullptr,
                                     in.Byte() % 3u, in.Word(), in.Word(), in.Byte() & 1 ? 0x100u : 0u};
            label.text2 = (in.Byte() & 3) ? nullptr : store.Text(in);
            *w = IPut(store, label);
            break;
        }
        case CHAR_MSG_DIALOG:
            *w = IPut(store, CharDialogMsg{in.Byte() % 20u, in.Id(), in.Word(), in.Byte() & 1u});
            break;
        case UI_MSG_QUEST_NOTICE:
            *w = IPut(store, UiMsgQuestNotice{in.Id()});
            break;
        case UI_MSG_TRADE_STARTED:
            *w = IPut(store, UiMsgTradeStarted{in.Byte() & 1u, in.Id()});
            break;
        case UI_MSG_HUD_LAYOUT_LIST:
        {
            static GmHudLayoutList s_list;
            *l = (uintptr_t)&s_list;
            break;
        }
        case UI_MSG_ACTIONS_SUPPRESSED:
        {
            static uint32_t s_answer;
            *l = (uintptr_t)&s_answer;
            break;
        }
        case UI_MSG_PREF_WINDOW:
        case UI_MSG_UNLOCK_0:
        case UI_MSG_UNLOCK_1:
        case UI_MSG_UNLOCK_2:
        case UI_MSG_UNLOCK_3:
        case UI_MSG_PROMOTION_0:
        case UI_MSG_PROMOTION_0 + 1:
        case UI_MSG_PROMOTION_0 + 2:
        case UI_MSG_SCORE_SUMMARY:
            // Records the view hands on to a HUD part: words.
            *w = (in.Byte() & 7) ? (uintptr_t)store.Words(in) : 0;
            break;
        case 0x100001bb: // the template windows' open requests: {type} or {-, type}
        case 0x100001bc:
        case 0x100001bd:
        case 0x100001be:
        case PARTY_MSG_OWN_PARTY:
        case PARTY_MSG_LOCKED:
        case PARTY_MSG_WAITING:
        case UI_MSG_VIEW_REBUILD:
        case PARTY_MSG_MEMBERSHIP_LOCK:
        case PARTY_MSG_SEARCH_REQUEST_IN:
            // The party client's words.
            *w = (uintptr_t)store.Words(in);
            break;
        case PARTY_MSG_JOIN_ANSWER:
        {
            // {code, reason (8 none), its text or none}
            const uintptr_t answer[3] = {in.Byte(), in.Byte() % 10u, (in.Byte() & 7) ? (uintptr_t)store.Text(in) : 0};
            *w = IPut(store, answer);
            break;
        }
        default:
            if (id >= UI_MSG_QUEST_COMPLETE_FIRST && id <= UI_MSG_QUEST_COMPLETE_LAST)
                *w = (uintptr_t)store.Words(in);
            else if (GmViewHandlesMsg(id) && (id == 0x10000028 || id == 0x10000040 || id == 0x10000041 ||
                                              id == 0x10000043 || id == 0x10000044 || id == 0x10000052 ||
                                              id == 0x10000198 || id == 0x1000019b || id == 0x10000092 ||
                                              id == 0x100000a5 || id == 0x10000103))
                *w = 0; // windows opened with their own records, which their own targets cover
            else
                *w = in.Id(); // an agent, instance, marker or player id, or nothing
            break;
    }
}

void IChangeGame(IReader& in)
{
    const uint8_t what = in.Byte();
    const uint32_t id = in.Id();
    switch (what % 19)
    {
        case 0:
            (in.Byte() & 1 ? HudFake::hostile : HudFake::players).insert(id);
            // Players' character names (players met), some with a bracketed or parenthesised word.
            if (in.Byte() & 1)
                HudFake::charNames[id] = in.Byte() & 1 ? u"Aril [Wolf]" : u"(Moss) Fen";
            if (HudFake::partyPlayers.size() < 12)
                HudFake::partyPlayers.push_back(id);
            break;
        case 1: HudFake::heroes.insert(id); break;
        case 2: HudFake::featureUnits = in.Byte(); break;
        case 3: HudFake::flag40000 = !HudFake::flag40000; break;
        case 4: HudFake::picked = id; break;
        case 5: HudFake::mission = in.Half(); break;
        case 6: HudFake::target = id; HudFake::manualTarget = in.Id(); HudFake::autoTarget = in.Id(); break;
        case 7: HudFake::nearest = id; HudFake::next = in.Id(); HudFake::previous = in.Id(); break;
        case 8: HudFake::mapKind = in.Byte() % 24; break;
        case 9: HudFake::leader = !HudFake::leader; break;
        case 11:
            HudFake::gameMaster = !HudFake::gameMaster;
            if (FrameIsValid(GmViewGetFrame()) && (in.Byte() & 1))
                GmViewToggleSkillUseTexts(GmViewGetFrame());
            break;
        case 12:
            HudFake::tags[id] = in.Byte() % 3;
            HudFake::pets[in.Id()] = in.Byte() & 1 ? 1u : in.Id();
            break;
        case 13:
            HudFake::itemFlagsDefault = in.Word();
            HudFake::itemFormula = in.Byte() & 1 ? 1498 : in.Half();
            HudFake::world = in.Byte() % 3;
            HudFake::missionType = in.Byte() % 24;
            HudFake::missionFlags = in.Word();
            break;
        case 14:
            HudFake::postProc = !HudFake::postProc;
            HudFake::party = in.Byte() & 1;
            HudFake::partyLocked = in.Byte() & 1;
            if (in.Byte() & 1)
                HudFake::partyHeroes.clear();
            else if (HudFake::partyHeroes.size() < 12)
                HudFake::partyHeroes.emplace_back(in.Id(), in.Byte() & 1 ? 7u : in.Id());
            break;
        case 10:
            HudFake::unspentPoints = (int32_t)in.Word();
            HudFake::totalPoints = (int32_t)in.Word();
            HudFake::deckKeyBound = !HudFake::deckKeyBound;
            break;
        case 15: HudFake::worldAction = in.Byte() % 8; HudFake::gamepadActive = !HudFake::gamepadActive; break;
        case 16: HudFake::cinematic = !HudFake::cinematic; break;
        case 17:
        {
            // A window record as the preferences file holds it (NaN and infinities among its
            // floats), read when a window opens or the view is made again.
            const unsigned pref = 54 + in.Byte() % 51;
            HudFake::windows[pref] = {in.Word(), in.Value(), in.Value(), in.Value(), in.Value()};
            break;
        }
        case 18:
            // The account's heroes as the view reads them on entering a map.
            if (in.Byte() & 1)
                HudFake::accountHeroes.clear();
            else if (HudFake::accountHeroes.size() < 12)
                HudFake::accountHeroes.push_back({id, in.Id(), (in.Byte() & 1) != 0, (in.Byte() & 1) != 0});
            break;
        default: break;
    }
}

unsigned IMakeView(unsigned game, uint32_t* entry)
{
    return FrameCreate(game, GM_VIEW_STYLES, 6, GmViewFrameProc, (uintptr_t)entry, nullptr);
}

uintptr_t IKey(unsigned view, uint32_t msg, uint32_t key, uint32_t modifiers)
{
    const FrameKeyMsg keyMsg = {key, 0, modifiers};
    const FrameMsgHdr hdr = {view, msg, nullptr, GM_VIEW_STYLES, 0, 0};
    return GmViewFrameProc(hdr, (uintptr_t)&keyMsg, 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The game-state clients the view's windows and keys read exist in the game's context.
    GameClientsRegisterOnce();
    InteractivePropScope context;
    IReader in{{data, size}};
    const uint8_t build = in.Byte();
    CamWorldFake camWorld;
    const unsigned game = HudFake::Install(camWorld);
    camWorld.controlled = 1;
    camWorld.agents[1] = {};
    HudFake::observing = build & 1;
    HudFake::mobile = build & 2;
    HudFake::gamepad = build & 4;
    HudFake::gamepadActive = build & 8;
    HudFake::cinematic = build & 16;
    HudFake::chapter5 = build & 32;

    {
        IStore store;
        uint32_t entry = 0;
        unsigned view = IMakeView(game, &entry);
        const std::vector<uint32_t>& ids = IHandledIds();
        for (unsigned step = 0; step < MAX_STEPS && in.More() && view; ++step)
        {
            const uint8_t op = in.Byte();
            switch (op % 6)
            {
                case 0:
                case 1:
                {
                    const uint32_t id = ids[in.Byte() % ids.size()];
                    uintptr_t w = 0, l = 0;
                    IPayload(id, in, store, &w, &l);
                    FrameBroadcastMsg(id, w, l);
                    break;
                }
                case 2:
                {
                    const uint32_t key = in.Half() % 0x200;
                    const uint32_t modifiers = in.Byte() & 7;
                    IKey(view, FRAME_MSG_KEY_DOWN, key, modifiers);
                    if (in.Byte() & 1)
                        IKey(view, FRAME_MSG_KEY_UP, key, 0);
                    break;
                }
                case 3:
                    GmViewOnWorldClick(view, {in.Value(), in.Value()}, in.Byte() & 1);
                    break;
                case 4:
                    IChangeGame(in);
                    break;
                default:
                    if (FrameIsValid(view))
                        FrameDestroy(view);
                    store = IStore();
                    view = IMakeView(game, &entry);
                    break;
            }
            if (view && !FrameIsValid(view))
                view = 0;
        }
        HudFake::Remove();
    }
    return 0;
}
