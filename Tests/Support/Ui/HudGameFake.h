// The game, the preferences and the key commands' world as the game view and its HUD see them,
// for tests, benchmarks and fuzz targets of the view on a frame system without a device: flags a
// caller sets, and what the view asked of the game recorded in order. HudFake::Install puts it
// in place of the game with a frame system to build the view in; HudFake::Remove takes it away.
#pragma once

#include "Tests/Support/Ui/CamWorldFake.h"

#include "Vy/Ui/GameView/GmContext.h"
#include "Vy/Ui/GameView/GmHeroCommander.h"
#include "Vy/Ui/GameView/GmHud.h"
#include "Vy/Ui/GameView/GmView.h"
#include "Vy/Ui/GameView/GmViewInput.h"
#include "Vy/Ui/GameView/GmViewKeys.h"
#include "Vy/Ui/GameView/GmViewMsgs.h"

#include "Engine/Frame/Frame.h"
#include "Engine/Gr/GrTransform.h"
#include "Engine/Text/Text.h"
#include "Vy/Const/ConstMission.h"
#include "Vy/Mission/MissionCliMatch.h"
#include "Vy/Pref/Pref.h"
#include "Vy/Ui/Camera/GmCamera.h"
#include "Vy/Ui/Camera/GmWalk.h"
#include "Vy/Ui/GameView/GmViewDialog.h"
#include "Vy/Ui/Hud/GmHudParts.h"
#include "Vy/Ui/Items/GmItemSplit.h"

#include <cstdio>
#include <initializer_list>
#include <map>
#include <utility>
#include <set>
#include <string>
#include <vector>

namespace hudtest
{

// The game and the preferences as the HUD sees them.
struct HudFake
{
    static inline bool observing, cinematic, mobile, gamepad, gamepadActive, perf, auxBag, chapter5, steamDeck;
    static inline uint32_t mapKind, districtNumber;
    static inline std::map<unsigned, PrefWindow> windows;
    static inline std::map<unsigned, bool> flags;
    // What the HUD and the key commands asked of the game, in order.
    static inline std::vector<std::string> calls;
    static inline std::vector<std::u16string> chatTexts; // the coded chat lines, in order
    // The key commands' game: targets and what the character carries.
    static inline uint32_t target, manualTarget, autoTarget, nearest, next, previous;
    static inline bool bundle, pvpFlag;
    // The messages' game: hostile agents, player characters, heroes, account features.
    static inline std::set<uint32_t> hostile, players, heroes;
    static inline uint32_t featureUnits;
    static inline bool flag40000;
    static inline uint32_t picked, mission;
    static inline uint32_t controlled; // the view world's controlled agent
    static inline bool leader; // the local player leads the party
    // The pointer's game: agents' view types, allegiances and gadget flags, the carried gold, the
    // valid items with their quantities, flags and {bag slot, count}.
    static inline std::map<uint32_t, uint32_t> viewTypes, allegiances, gadgetFlags, items, itemFlags;
    static inline std::map<uint32_t, std::pair<uint32_t, uint32_t>> bagSlots;
    static inline uint32_t gold;
    static inline uint32_t teams; // the observed match's
    static inline bool cursorHidden;
    // Party tags by player (their kind), the world, mission type and flags.
    static inline std::map<uint32_t, uint32_t> tags;
    static inline uint32_t world, missionType, missionFlags;
    static inline bool postProc; // presets can be applied
    static inline bool gameMaster;
    static inline int32_t unspentPoints, totalPoints; // every agent's attribute points
    static inline bool deckKeyBound;
    static inline bool party, partyLocked; // a party to show (own or observed), locked
    // Item flags: an item's own from the map, any other item's the default.
    static inline uint32_t itemFlagsDefault;
    static inline uint32_t itemFormula; // every item's
    static uint32_t ItemFlags(uint32_t item)
    {
        const auto it = itemFlags.find(item);
        return it != itemFlags.end() ? it->second : itemFlagsDefault;
    }
    static inline std::map<uint32_t, uint32_t> pets; // pet -> owner agent
    static inline uint64_t fileTime; // 100-ns units
    static inline std::map<unsigned, uint32_t> stats;   // the character's stats (0 when absent)
    static inline std::map<uint32_t, uint32_t> itemTypes; // no entry: no such item
    // The party's heroes {agent, owner player}; the local player is 7.
    static inline std::vector<std::pair<uint32_t, uint32_t>> partyHeroes;
    static inline uint32_t worldAction; // what a click on any agent does (6: none)
    static inline std::set<uint32_t> dead; // dead characters
    static inline bool callKey;            // the chat's call key is held
    static inline std::vector<GmMsgHero> accountHeroes; // the account's heroes in the world
    static inline int autoTargetGamepad; // the agent view's automatic targeting: -1 never set
    // The agent view's agents, and the filter it was last asked for them with (0: never asked).
    static inline std::vector<uint32_t> present;
    static inline uint32_t presentFilter;
    // The missions the help guide heard of {mission, map kind}; how often an observer's camera
    // was reported fixed.
    static inline std::vector<std::pair<uint32_t, uint32_t>> helpGuide;
    static inline unsigned observerFixed;
    static inline int chatInMap;   // the chat's mark: -1 never set
    static inline bool autoTargeting;     // the automatic targeting's marker shows
    static inline ConstMissionClientData missionRow; // the current mission's row, when hasMissionRow
    static inline bool hasMissionRow;
    static inline std::map<uint32_t, std::u16string> charNames; // players' character names
    static inline std::vector<uint32_t> partyPlayers;            // the players of any party

    static void Reset()
    {
        observing = cinematic = mobile = gamepad = gamepadActive = perf = auxBag = chapter5 = steamDeck = false;
        mapKind = 1;
        districtNumber = 0;
        windows.clear();
        flags.clear();
        calls.clear();
        chatTexts.clear();
        target = manualTarget = autoTarget = nearest = next = previous = 0;
        bundle = pvpFlag = false;
        hostile.clear();
        players.clear();
        heroes.clear();
        featureUnits = 0;
        flag40000 = false;
        picked = mission = 0;
        controlled = 42;
        leader = false;
        viewTypes.clear();
        allegiances.clear();
        gadgetFlags.clear();
        items.clear();
        itemFlags.clear();
        bagSlots.clear();
        gold = 0;
        teams = 0;
        cursorHidden = false;
        tags.clear();
        world = missionType = missionFlags = 0;
        postProc = gameMaster = deckKeyBound = false;
        unspentPoints = totalPoints = 0;
        party = partyLocked = false;
        partyHeroes.clear();
        itemFlagsDefault = itemFormula = 0;
        accountHeroes.clear();
        autoTargetGamepad = -1;
        charNames.clear();
        partyPlayers.clear();
        autoTargeting = hasMissionRow = false;
        missionRow = {};
        pets.clear();
        stats.clear();
        fileTime = 1000000000;
        itemTypes.clear();
        worldAction = 0;
        dead.clear();
        callKey = false;
        present.clear();
        presentFilter = 0;
        helpGuide.clear();
        observerFixed = 0;
        chatInMap = -1;
    }

    // Resets the fake, puts it, camWorld and a quiet walk in place of the game's worlds, starts a
    // 1200 x 900 frame system without a device and makes the "Game" frame (its id returned) that
    // views are built in.
    static unsigned Install(CamWorldFake& camWorld);
    // Shuts the frame system down and gives every world the view and its HUD use back.
    static void Remove();
    // The worlds alone, for callers that run a frame system of their own (on a device).
    static void InstallWorlds(CamWorldFake& camWorld);
    static void RemoveWorlds();

    static void Call(const std::string& call) { calls.push_back(call); }
    static void Call(const std::string& call, uint32_t value) { calls.push_back(call + " " + std::to_string(value)); }
    // A call with reals, each as printf's %g writes it.
    static void Call(const std::string& call, std::initializer_list<float> values)
    {
        std::string text = call;
        for (const float v : values)
        {
            char number[32];
            std::snprintf(number, sizeof number, " %g", v);
            text += number;
        }
        calls.push_back(text);
    }
};

const GmKeyWorld s_keyWorld = {
    []() { return HudFake::target; },
    []() { return HudFake::manualTarget; },
    []() { return HudFake::autoTarget; },
    [](uint32_t agent) { HudFake::Call("select", agent); },
    [](uint32_t filter)
    {
        HudFake::Call("nearest", filter);
        return HudFake::nearest;
    },
    [](uint32_t filter, bool forward)
    {
        HudFake::Call(forward ? "next" : "previous", filter);
        return forward ? HudFake::next : HudFake::previous;
    },
    [](uint32_t agent) { return agent != 0; },
    [](uint32_t agent, uint32_t) { return agent != 0; },
    // A hostile agent is attacked, any other talked to.
    [](uint32_t agent) { return HudFake::hostile.count(agent) ? 0u : 2u; },
    [](uint32_t action, uint32_t agent, bool singleClick)
    { HudFake::Call(std::string(singleClick ? "click action " : "action ") + std::to_string(action), agent); },
    [](uint32_t agent) { return HudFake::dead.count(agent) == 1; },
    []() { return HudFake::callKey; },
    [](uint32_t kind, uint32_t agent) { HudFake::Call("call " + std::to_string(kind), agent); },
    []() { HudFake::Call("cancel"); },
    []() { return HudFake::bundle; },
    []() { HudFake::Call("drop bundle"); },
    [](unsigned hotKey) { HudFake::Call("hot key", hotKey); },
    []() { return HudFake::chapter5; },
    [](unsigned flag) { return flag == 11 && HudFake::pvpFlag; },
    [](uint32_t mask) { HudFake::Call("names", mask); },
    [](unsigned slot) { HudFake::Call("party slot", slot); },
    []() { HudFake::Call("party first"); },
    [](bool forward) { HudFake::Call(forward ? "party next" : "party previous"); },
    []() { return HudFake::gameMaster; },
    nullptr,
    []() { return HudFake::autoTargeting; },
    []() -> const ConstMissionClientData* { return HudFake::hasMissionRow ? &HudFake::missionRow : nullptr; },
    []() { return 0u; },
};

const GmMsgWorld s_msgWorld = {
    [](unsigned channel, const uint16_t* coded)
    {
        HudFake::Call("chat", channel);
        HudFake::chatTexts.emplace_back((const char16_t*)coded);
    },
    [](uint32_t) { return HudFake::featureUnits; },
    [](uint32_t feature) { return feature == 7 ? 5u : 0u; },
    [](uint32_t feature) { return 9000 + feature; },
    [](uint32_t hero) -> const uint16_t* { return HudFake::heroes.count(hero) ? TextEncodeString(3) : nullptr; },
    [](uint32_t agent) { return HudFake::players.count(agent) == 1; },
    [](uint32_t agent) { return HudFake::hostile.count(agent) == 1; },
    [](uint32_t agent) { return agent != 0 && agent < 100; },
    [](uint32_t player) { return player ? player + 100 : 0u; },
    [](uint32_t agent, Vec2* xy)
    {
        *xy = {(float)agent, 0};
        return agent != 0;
    },
    [](uint32_t agent) { HudFake::Call("hover", agent); },
    [](bool hold) { HudFake::Call("hold hover", hold); },
    [](bool enabled) { HudFake::Call("selection", enabled); },
    [](uint32_t agent, uint32_t) { HudFake::Call("send select", agent); },
    []() { return HudFake::flag40000; },
    [](uint32_t file, uint32_t flags) { HudFake::Call(flags == GM_SOUND_GAME ? "game sound" : "sound", file); },
    [](uint32_t agent) { HudFake::Call("trade request", agent); },
    []() { HudFake::Call("trade cancel"); },
    [](uint32_t filter, const Vec2&)
    {
        HudFake::Call("pick", filter);
        return HudFake::picked;
    },
    []() { return HudFake::mission; },
    // Party search entries: 3 is listed, 4 too with a control character in its name.
    [](uint32_t entry) -> const char16_t* { return entry == 3 ? u"Searchers" : entry == 4 ? u"Search\x01party" : nullptr; },
    []() { return HudFake::leader; },
    [](unsigned index, GmMsgHero* hero)
    {
        if (index >= HudFake::accountHeroes.size())
            return false;
        *hero = HudFake::accountHeroes[index];
        return true;
    },
    // A player's agent is the player + 100 (playerAgent above).
    [](uint32_t agent) { return agent > 100 && agent < 200 ? agent - 100 : 0u; },
    [](uint32_t player, uint32_t* kind)
    {
        const auto it = HudFake::tags.find(player);
        if (it == HudFake::tags.end())
            return false;
        *kind = it->second;
        return true;
    },
    []() { return HudFake::world; },
    []() { return HudFake::missionType; },
    []() { return HudFake::postProc; },
    [](float x) { HudFake::Call("pp final", {x}); },
    [](float a, float b) { HudFake::Call("pp1", {a, b}); },
    [](float a, uint32_t rgb, float b) { HudFake::Call("pp2 " + std::to_string(rgb), {a, b}); },
    [](float a, float b, float c) { HudFake::Call("pp3", {a, b, c}); },
    [](float x) { HudFake::Call("pp4", {x}); },
    [](uint32_t) { return HudFake::worldAction; },
    // Every key action has an icon: its own cell of no list.
    [](uint32_t keyAction, HFrameImageList*, unsigned* cell)
    {
        *cell = keyAction;
        return true;
    },
    // Quest 5 is named, quest 6 has an empty name, no other exists.
    [](uint32_t quest) -> const uint16_t*
    {
        static const uint16_t s_empty[1] = {0};
        return quest == 5 ? TextEncodeString(3) : quest == 6 ? s_empty : nullptr;
    },
    [](const char16_t* text)
    {
        std::string ascii;
        for (; *text; ++text)
            ascii.push_back((char)*text);
        HudFake::Call("chat command " + ascii);
    },
    // Agents below 100 are named (text 4).
    [](uint32_t agent) -> const uint16_t* { return agent && agent < 100 ? TextEncodeString(4) : nullptr; },
    [](uint32_t, int32_t* unspent, int32_t* total)
    {
        *unspent = HudFake::unspentPoints;
        *total = HudFake::totalPoints;
    },
    [](uint32_t keyAction) -> const uint16_t*
    { return HudFake::deckKeyBound && keyAction == 143 ? TextEncodeString(5) : nullptr; },
    [](bool) { return HudFake::party; },
    []() { return HudFake::partyLocked; },
    [](unsigned pref, bool value) { HudFake::flags[pref] = value; },
    [](uint32_t item) { return HudFake::ItemFlags(item); },
    [](uint32_t) { return HudFake::itemFormula; },
    // Item 50 is named (text 6).
    [](uint32_t item) -> const uint16_t* { return item == 50 ? TextEncodeString(6) : nullptr; },
    [](uint32_t message) { HudFake::Call("item message", message); },
    [](uint32_t pet, uint32_t* owner)
    {
        const auto it = HudFake::pets.find(pet);
        if (it == HudFake::pets.end())
            return false;
        *owner = it->second;
        return true;
    },
    [](uint32_t filter, TArray<uint32_t>* out)
    {
        HudFake::presentFilter = filter;
        for (const uint32_t agent : HudFake::present)
            out->Add(agent);
    },
    [](uint32_t target) { HudFake::Call("upgrade start", target); },
    [](uint32_t kind, uint32_t upgrade) { HudFake::Call("upgrade apply " + std::to_string(kind), upgrade); },
    [](unsigned stat) { return HudFake::stats.count(stat) ? HudFake::stats[stat] : 0u; },
    [](uint32_t item) { return HudFake::itemTypes.count(item) ? HudFake::itemTypes[item] : 0xFFFFFFFFu; },
    [](uint32_t agent, uint32_t item) { HudFake::Call("use item " + std::to_string(item), agent); },
    [](uint32_t player) -> const char16_t*
    {
        const auto it = HudFake::charNames.find(player);
        return it == HudFake::charNames.end() ? nullptr : it->second.c_str();
    },
    [](const char16_t* name, uint32_t kind)
    {
        std::string ascii;
        for (; *name; ++name)
            ascii.push_back((char)*name);
        HudFake::Call("met " + ascii, kind);
    },
    [](uint32_t, uint32_t* players, unsigned max)
    {
        unsigned n = 0;
        for (uint32_t p : HudFake::partyPlayers)
            if (n < max)
                players[n++] = p;
        return n;
    },
    // Hostile agents are of allegiance 3, the agents a test names of their own, others friendly (1).
    [](uint32_t agent)
    {
        const auto it = HudFake::allegiances.find(agent);
        return it != HudFake::allegiances.end() ? it->second : HudFake::hostile.count(agent) ? 3u : 1u;
    },
};

const GmViewWorld s_viewWorld = {
    []() { return HudFake::fileTime; },
    []() { return HudFake::steamDeck; },
    [](uint32_t) {},
    []() { return HudFake::observing; },
    []() { return HudFake::cinematic; },
    []() { return HudFake::mapKind; },
    [](float) {},
    []() {},
    []() {},
    [](float) {},
    [](float, TArray<HGrModel>*) {},
    []() { return HudFake::controlled; },
    []() { return 7u; },
    [](unsigned pref) { return HudFake::flags.count(pref) ? HudFake::flags[pref] : true; },
    [](unsigned pref) { return HudFake::windows.count(pref) && (HudFake::windows[pref].flags & 1); },
    [](unsigned, bool) {},
    [](unsigned pref, PrefWindow* w)
    {
        const auto it = HudFake::windows.find(pref);
        *w = it == HudFake::windows.end() ? PrefWindow{0x1, 0, 0, 0, 0} : it->second;
    },
    [](unsigned pref, const PrefWindow& w) { HudFake::windows[pref] = w; },
    []() { return HudFake::missionFlags; },
    [](uint32_t mission, uint32_t mapKind) { HudFake::helpGuide.emplace_back(mission, mapKind); },
    []() { ++HudFake::observerFixed; },
    [](bool inside) { HudFake::chatInMap = inside ? 1 : 0; },
};

const GmHeroCommanderWorld s_commanderWorld = {
    []() { return (unsigned)HudFake::partyHeroes.size(); },
    [](unsigned index, uint32_t* agent, uint32_t* owner)
    {
        if (index >= HudFake::partyHeroes.size())
            return false;
        *agent = HudFake::partyHeroes[index].first;
        *owner = HudFake::partyHeroes[index].second;
        return true;
    },
    []() { return 7u; },
    [](unsigned) { return false; },
    [](uint32_t msg, uintptr_t wparam)
    {
        char text[48];
        std::snprintf(text, sizeof text, "broadcast 0x%x %u", msg, (unsigned)wparam);
        HudFake::Call(text);
    },
};

const GmHudWorld s_hudWorld = {
    [](unsigned feature)
    {
        return feature == FEATURE_MOBILE_HUD ? HudFake::mobile : feature == FEATURE_GAMEPAD && HudFake::gamepad;
    },
    []() { return HudFake::perf; },
    [](uint32_t info[4])
    {
        info[0] = 148;
        info[1] = 2;
        info[2] = 3;
        info[3] = HudFake::districtNumber;
    },
    []() { return HudFake::auxBag; },
    []() { return HudFake::chapter5; },
    []() { return HudFake::gamepadActive; },
    [](uint32_t bits, bool add) { HudFake::calls.push_back((add ? "filter+" : "filter-") + std::to_string(bits)); },
    []() { return 40.0f; },
    [](bool gamepad) { HudFake::autoTargetGamepad = gamepad ? 1 : 0; },
};

const GmViewInputWorld s_inputWorld = {
    [](unsigned, uint32_t file) { HudFake::Call("cursor", file); },
    []() { return !HudFake::cursorHidden; },
    [](uint32_t agent) { return HudFake::viewTypes.count(agent) ? HudFake::viewTypes[agent] : 0u; },
    [](uint32_t agent) { return HudFake::allegiances.count(agent) ? HudFake::allegiances[agent] : 0u; },
    [](uint32_t agent) { return HudFake::gadgetFlags.count(agent) ? HudFake::gadgetFlags[agent] : 0u; },
    []() { return HudFake::gold; },
    [](uint32_t amount) { HudFake::Call("drop gold", amount); },
    [](uint32_t item) { return HudFake::items.count(item) == 1; },
    [](uint32_t item) { return HudFake::items.count(item) ? HudFake::items[item] : 0u; },
    [](uint32_t item) { return HudFake::ItemFlags(item); },
    [](uint32_t item, uint32_t* bagSlot, uint32_t* count)
    {
        const auto it = HudFake::bagSlots.find(item);
        *bagSlot = it == HudFake::bagSlots.end() ? 0 : it->second.first;
        *count = it == HudFake::bagSlots.end() ? 0 : it->second.second;
    },
    [](uint32_t) { return TextEncodeString(4); },
    [](uint32_t item, uint32_t count) { HudFake::Call("drop item " + std::to_string(item), count); },
    [](uint32_t agent, uint32_t item) { HudFake::Call("use item " + std::to_string(item) + " on", agent); },
    [](uint32_t item, uint32_t count, uint32_t bag, uint32_t slot)
    {
        HudFake::Call("move item " + std::to_string(item) + " " + std::to_string(count) + " to " + std::to_string(bag),
                      slot);
    },
    [](uint32_t msg) { HudFake::Call("item message", msg); },
    []() { HudFake::Call("quit"); },
    // The split prompt keeps the {bag, slot} it is given (85) and answers it (84).
    [](const FrameMsgHdr& hdr, uintptr_t w, uintptr_t l) -> uintptr_t
    {
        if (hdr.msgId == GM_ITEM_SPLIT_MSG_SET_TARGET && w)
            FrameSetUserData(hdr.frameId, ((const uint32_t*)w)[0] << 16 | ((const uint32_t*)w)[1]);
        else if (hdr.msgId == GM_ITEM_SPLIT_MSG_GET_TARGET && l)
        {
            ((uint32_t*)l)[0] = (uint32_t)FrameGetUserData(hdr.frameId) >> 16;
            ((uint32_t*)l)[1] = (uint32_t)FrameGetUserData(hdr.frameId) & 0xFFFF;
        }
        return FrameDefProc(hdr, w, l);
    },
    []() { return HudFake::teams; },
};

inline void HudFake::InstallWorlds(CamWorldFake& camWorld)
{
    Reset();
    camWorld.Install();
    GmWalkWorldSetForTests(&WalkWorldQuiet());
    GmViewWorldSetForTests(&s_viewWorld);
    GmHudWorldSetForTests(&s_hudWorld);
    GmKeyWorldSetForTests(&s_keyWorld);
    GmMsgWorldSetForTests(&s_msgWorld);
    GmViewInputWorldSetForTests(&s_inputWorld);
    GmHeroCommanderWorldSetForTests(&s_commanderWorld);
    if (!GmContextExists())
        GmContextCreate();
    GmViewResetForTests();
    GmHudPartsResetForTests();
    PrefResetForTests();
}

inline unsigned HudFake::Install(CamWorldFake& camWorld)
{
    InstallWorlds(camWorld);
    FrameInitializeForTests(1200, 900);
    GrTransformResetForTests();
    const unsigned game = FrameCreate(0, 0, 2, FrameDefProc, 0, u"Game");
    FrameSetRect(game, {0, 0}, {1200, 900});
    return game;
}

inline void HudFake::Remove()
{
    FrameShutdown();
    RemoveWorlds();
}

inline void HudFake::RemoveWorlds()
{
    GmCamReset();
    GmWalkWorldSetForTests(nullptr);
    GmViewWorldSetForTests(nullptr);
    GmHudWorldSetForTests(nullptr);
    GmKeyWorldSetForTests(nullptr);
    GmMsgWorldSetForTests(nullptr);
    GmViewInputWorldSetForTests(nullptr);
    GmHeroCommanderWorldSetForTests(nullptr);
    GmContextDestroy();
    GmViewDialogSetStartMenuUsable(nullptr);
    GmHudPartsResetForTests();
    GmViewResetForTests();
    TextRecycleBuffers();
}

} // namespace hudtest
