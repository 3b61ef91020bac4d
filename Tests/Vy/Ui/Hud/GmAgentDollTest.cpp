// The agent doll: the player's equipment visibility bits by map kind, and the doll over a fake
// game state (the same agent twice, the look and equipment of the player and of another player,
// the pose and the ring passed to the character doll, its notifications renamed for the parent, a
// hero's mercenary look and inventory, what drops onto the doll take).
#include "Tests/Vy/Ui/Hud/GmDollFixture.h"

#include "Vy/Ui/Hud/GmAgentDoll.h"

#include "Base/Rtl/Prop.h"
#include "Engine/Frame/FrameInput.h"
#include "Vy/Char/CharCli.h"
#include "Vy/Item/ItemCli.h"
#include "Vy/Mission/MissionCli.h"
#include "Vy/Ui/Hud/GmWeaponSlot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

TEST(GmAgentDollVisibility, TheOptionsHideByMapKindAndAnEmblemShowsTheCostume)
{
    const struct
    {
        uint32_t options, mapKind, missionFlags;
        bool emblem;
        uint32_t bits;
    } cases[] = {
        {0, 0, 0, false, 0xF},             // an outpost, nothing hidden
        {0x2, 0, 0, false, 0xE},           // an outpost hides bit 0 with option 0x2 ...
        {0x1, 0, 0, false, 0xF},           // ... not with 0x1
        {0x1, 1, 0, false, 0xE},           // a game map hides it with 0x1 ...
        {0x2, 1, 0, false, 0xF},           // ... not with 0x2
        {0xAA, 0, 0, false, 0},            // the outpost's four options
        {0x55, 1, 0, false, 0},            // the game map's four
        {0x55, 1, 0x40000, false, 0xC},    // a mission flag shows bits 2 and 3 ...
        {0x55, 1, 0x40040000, false, 0},   // ... unless its other flag is set too
        {0x55, 0, 0x40000, false, 0xF},    // ... and only on a game map
        {0, 2, 0, false, 0},               // another map kind: nothing
        {0, 0, 0, true, 0xE},              // an emblem drops bit 0 ...
        {0xAA, 0, 0, true, 0xC},           // ... and shows bits 2 and 3
    };
    for (const auto& c : cases)
        EXPECT_EQ(GmAgentDollVisibility(c.options, c.mapKind, c.missionFlags, c.emblem), c.bits)
            << std::hex << c.options << " map " << c.mapKind << " mission " << c.missionFlags << " emblem " << c.emblem;
}

namespace
{

constexpr uint32_t kPlayer = 7, kOther = 9, kStranger = 11, kHero = 13, kFramedHero = 15, kPlainHero = 17;
constexpr uint32_t kPlayerLook = 0x00300001, kOtherLook = 0x00300002;
constexpr uint32_t kPlayerBag = 500, kHeroBag = 600, kOtherBag = 700;
constexpr uint32_t kWeapon = 300, kArmour = 301, kTrinket = 302; // slot masks 0x1, 0x4; the trinket none

struct IFakeWorld
{
    unsigned lookAsks = 0, compositeAsks = 0;
    uint32_t options = 0x2, mapKind = 0;
    uint32_t gold = 0, storageGold = 0;
} s_fake;

// Three heroes: 5 and 16 with a mercenary look, 6 without one (no inventory either).
const CharHero s_heroes[] = {{5, kHero, kHeroBag, 0, {}, 0}, {16, kFramedHero, kHeroBag, 0, {}, 0}, {6, kPlainHero, 0, 0, {}, 0}};

CharHeroData IHeroData(uint32_t hero, uint32_t look)
{
    CharHeroData data = {};
    data.hero = hero;
    data.mercenary = look;
    return data;
}
const CharHeroData s_heroData[] = {IHeroData(5, kOtherLook), IHeroData(16, kOtherLook), IHeroData(6, 0)};

const GmAgentDollWorld s_fakeWorld = {
    [] { return kPlayer; },
    [] { ++s_fake.lookAsks; return kPlayerLook; },
    [](uint32_t agent) { ++s_fake.lookAsks; return agent == kOther ? kOtherLook : 0u; },
    [](uint32_t, unsigned, uint32_t* dye) { *dye = 0; return 0u; },
    [](uint32_t) { ++s_fake.compositeAsks; return HComposite(); },
    [](uint32_t agent) {
        switch (agent)
        {
            case kPlayer: return kPlayerBag;
            case kOther: return kOtherBag;
            case kHero:
            case kFramedHero: return kHeroBag;
            default: return 0u;
        }
    },
    // Slot s of the player's and the other player's inventories holds item 100 + s, of the heroes'
    // 200 + s: the doll decides which it shows.
    [](uint32_t inventory, unsigned slot) { return (inventory == kHeroBag ? 200 : 100) + slot; },
    [](uint32_t agent) -> const CharHero* {
        for (const CharHero& hero : s_heroes)
            if (hero.agent == agent)
                return &hero;
        return nullptr;
    },
    [](uint32_t hero) -> const CharHeroData* {
        for (const CharHeroData& data : s_heroData)
            if (data.hero == hero)
                return &data;
        return nullptr;
    },
    [] { return s_fake.options; },
    [] { return s_fake.mapKind; },
    [] { return 0u; },
    []() -> const uint32_t* { return nullptr; },
    [](uint32_t) -> const uint16_t* { return nullptr; },
    [] { return s_fake.gold; },
    [] { return s_fake.storageGold; },
    [](uint32_t item, uint32_t* slots) {
        *slots = item == kWeapon ? 0x1 : item == kArmour ? 0x4 : 0;
        return item == kWeapon || item == kArmour;
    },
};

class GmAgentDollTest : public GmDollFixture
{
protected:
    void SetUp() override
    {
        GmDollFixture::SetUp();
        // The character doll asks the item client whether its items still exist; the item client
        // keeps its timers on the mission client's clock.
        evtest::IRunInContext([] {
            PropSetSlot(PROP_SLOT_MISSION, MissionCliContextCreate());
            PropSetSlot(PROP_SLOT_ITEM, ItemCliContextCreate());
        });
        Step();
        s_fake = {};
        GmAgentDollSetWorldForTests(&s_fakeWorld);
    }
    void TearDown() override
    {
        GmAgentDollSetWorldForTests(nullptr);
        // Models are closed on the frame system's clock.
        evtest::IRunInContext([this] {
            for (const unsigned doll : m_dolls)
                FrameDestroy(doll);
            ItemCliContextDestroy(PropGetSlot(PROP_SLOT_ITEM));
            PropSetSlot(PROP_SLOT_ITEM, nullptr);
            MissionCliContextDestroy(PropGetSlot(PROP_SLOT_MISSION));
            PropSetSlot(PROP_SLOT_MISSION, nullptr);
        });
        Step();
        GmDollFixture::TearDown();
    }

    unsigned AgentDoll(uint32_t styles, const Rect& rect = {0, 0, 90, 135})
    {
        unsigned frame = 0;
        evtest::IRunInContext([&] { frame = At(GmAgentDollProc, rect, styles, 0, 5); });
        Step();
        m_dolls.push_back(frame);
        return frame;
    }

    static unsigned Inner(unsigned agentDoll) { return FrameGetChild(agentDoll, GM_AGENT_DOLL_CHILD_DOLL); }

    // The state of the agent doll's character doll.
    GmDollStateForTests State(unsigned agentDoll) { return GmDollFixture::State(Inner(agentDoll)); }

    std::vector<unsigned> m_dolls;
};

} // namespace

TEST_F(GmAgentDollTest, ThePlayersDollWearsItsEquipmentAndTheSameAgentAgainChangesNothing)
{
    const unsigned doll = AgentDoll(AGENT_DOLL_STYLE_ENABLE_BACKGROUND);
    ASSERT_TRUE(Inner(doll));
    EXPECT_FALSE(FrameIsShown(Inner(doll))); // no agent yet
    Send(doll, DOLL_MSG_SET_AGENT, kPlayer);
    EXPECT_TRUE(FrameIsShown(Inner(doll)));
    GmDollStateForTests s = State(doll);
    EXPECT_EQ(s.look, kPlayerLook);
    for (unsigned slot = 0; slot < GM_DOLL_SLOTS; ++slot)
        EXPECT_EQ(s.items[slot], 100 + slot) << slot;
    // An outpost with option 0x2: bit 0 hidden, the other three shown.
    EXPECT_EQ(s.flags, 0xEu);
    const unsigned asks = s_fake.lookAsks;
    Send(doll, DOLL_MSG_SET_AGENT, kPlayer);
    EXPECT_EQ(s_fake.lookAsks, asks);
    // No agent: the character doll is hidden.
    Send(doll, DOLL_MSG_SET_AGENT, 0);
    EXPECT_FALSE(FrameIsShown(Inner(doll)));
}

TEST_F(GmAgentDollTest, AnotherPlayersLookBringsItsArmourSoOnlyTheHandsAreSent)
{
    const unsigned doll = AgentDoll(0);
    Send(doll, DOLL_MSG_SET_AGENT, kOther);
    const GmDollStateForTests s = State(doll);
    EXPECT_EQ(s.look, kOtherLook);
    EXPECT_EQ(s.items[0], 100u);
    EXPECT_EQ(s.items[1], 101u);
    for (unsigned slot = 2; slot < GM_DOLL_SLOTS; ++slot)
        EXPECT_EQ(s.items[slot], 0u) << slot;
    EXPECT_EQ(s.flags, 0u); // the visibility options are the player's own doll's only

    // An agent whose inventory is unknown shows no equipment.
    Send(doll, DOLL_MSG_SET_AGENT, kStranger);
    const GmDollStateForTests t = State(doll);
    EXPECT_TRUE(std::all_of(t.items, t.items + GM_DOLL_SLOTS, [](uint32_t item) { return item == 0; }));
}

TEST_F(GmAgentDollTest, PoseAndRingGoToTheCharacterDoll)
{
    const unsigned ringed = AgentDoll(AGENT_DOLL_STYLE_ENABLE_BACKGROUND), plain = AgentDoll(0);
    EXPECT_TRUE(State(ringed).backdrop);
    EXPECT_FALSE(State(plain).backdrop);
    // The fitted portrait, at once: the character doll waits for its model with the preset and
    // shows only the portrait's parts; another preset shows every part.
    const uint32_t fit[2] = {3, 1}, wide[2] = {6, 1};
    Send(ringed, DOLL_MSG_SET_POSE, (uintptr_t)fit);
    GmDollStateForTests s = State(ringed);
    EXPECT_EQ(s.pendingPreset, 3u);
    EXPECT_EQ(s.partMask, (uint32_t)-144);
    Send(ringed, DOLL_MSG_SET_POSE, (uintptr_t)wide);
    EXPECT_EQ(State(ringed).partMask, 0u);
    // The input words.
    const uint32_t interaction[3] = {0, 0, 14};
    Send(ringed, DOLL_MSG_SET_INTERACTION, (uintptr_t)interaction);
    EXPECT_EQ(State(ringed).camera.zoomPreset, GM_DOLL_PRESET_NONE);
    // The ring's colour at once; without an agent the doll also shows the default look with every
    // part hidden.
    const GmDollBackground ring = {0xFF102030, 1};
    Send(ringed, DOLL_MSG_SET_BACKGROUND, (uintptr_t)&ring);
    s = State(ringed);
    EXPECT_FLOAT_EQ(s.tint[0], 0x30);
    EXPECT_FLOAT_EQ(s.tint[2], 0x10);
    EXPECT_EQ(s.partMask, 0xFFFFFFFFu);
    EXPECT_NE(s.look, 0u);
    // A ring for a doll without one is logged and changes nothing.
    Send(plain, DOLL_MSG_SET_BACKGROUND, (uintptr_t)&ring);
    EXPECT_EQ(State(plain).look, 0u);
}

TEST_F(GmAgentDollTest, TheCharacterDollsMouseNotificationsReachTheParentRenamed)
{
    const unsigned doll = AgentDoll(0);
    uitest::s_log.clear();
    evtest::IRunInContext([&] {
        FrameNotifyParent(Inner(doll), GM_DOLL_NOTIFY_MOUSE_DOWN, 21, 0);
        FrameNotifyParent(Inner(doll), GM_DOLL_NOTIFY_HOVER, 22, 0);
        FrameNotifyParent(Inner(doll), 11, 23, 0); // not the doll's: stays with the agent doll
    });
    Step();
    EXPECT_EQ(uitest::s_log, (uitest::Log{"n9:5:21", "n10:5:22"}));
}

TEST_F(GmAgentDollTest, TheTooltipFrameOverThePortraitDrawsNothing)
{
    // A roster's cell: the tooltip frame lies over the character doll and fills the cell; any
    // drawing of its own (a tooltip box, a close box) would hide the character.
    const unsigned doll = AgentDoll(GM_AGENT_DOLL_STYLE_TIP | GM_AGENT_DOLL_STYLE_NAME_TIP | AGENT_DOLL_STYLE_ENABLE_BACKGROUND);
    const unsigned tip = FrameGetChild(doll, GM_AGENT_DOLL_CHILD_TIP);
    ASSERT_TRUE(tip);
    Send(doll, DOLL_MSG_SET_AGENT, kPlayer);
    const uint32_t pose[2] = {3, 1};
    Send(doll, DOLL_MSG_SET_POSE, (uintptr_t)pose);
    EXPECT_TRUE(State(doll).model);
    EXPECT_TRUE(FrameIsShown(tip));
    EXPECT_TRUE(Redraw(tip).empty());
}

// The highlight overlay draws the skin's border art round the portrait, grown 1 left, 4 down, 4
// right and 4 up: the selection's on layer 0, the hover's on layer 5; nothing once both are off.
TEST_F(GmAgentDollTest, TheHighlightIsTheSkinsBorderArt)
{
    const unsigned doll = AgentDoll(0);
    Send(doll, DOLL_MSG_SET_AGENT, kPlayer);
    Send(doll, DOLL_MSG_SET_SELECTED, 1);
    const unsigned overlay = FrameGetChild(doll, GM_AGENT_DOLL_CHILD_OVERLAY);
    ASSERT_TRUE(overlay);
    const std::string grown = ctltest::IRectText({-1, -4, 94, 139});
    const std::string selected = "nine:" + std::to_string(UI_ART_SELECTED) + ":0@0:" + grown;
    const std::string hover = "nine:" + std::to_string(UI_ART_HIGHLIGHT) + ":0@5:" + grown;
    EXPECT_EQ(Redraw(overlay), std::vector<std::string>{selected});
    Send(doll, DOLL_MSG_SET_HOVER, 1);
    EXPECT_EQ(Redraw(overlay), (std::vector<std::string>{selected, hover}));
    Send(doll, DOLL_MSG_SET_SELECTED, 0);
    Send(doll, DOLL_MSG_SET_HOVER, 0);
    EXPECT_TRUE(Redraw(overlay).empty());
}

TEST_F(GmAgentDollTest, AHeroWearsItsMercenaryLookAndItsOwnInventory)
{
    const unsigned hero = AgentDoll(0), framed = AgentDoll(0), plain = AgentDoll(0), player = AgentDoll(0);
    Send(player, DOLL_MSG_SET_AGENT, kPlayer);
    Send(hero, DOLL_MSG_SET_AGENT, kHero);
    Send(framed, DOLL_MSG_SET_AGENT, kFramedHero);
    // The hero's record makes the composite it hands over: the agent view is not asked, every
    // slot comes from the hero's inventory, and only hero 16 frames itself.
    EXPECT_EQ(s_fake.compositeAsks, 0u);
    const GmDollStateForTests h = State(hero);
    EXPECT_TRUE(h.basic);
    EXPECT_FALSE(h.player);
    EXPECT_FALSE(h.camera.supplied);
    for (unsigned slot = 0; slot < GM_DOLL_SLOTS; ++slot)
        EXPECT_EQ(h.items[slot], 200 + slot) << slot;
    EXPECT_TRUE(State(framed).basic);
    EXPECT_TRUE(State(framed).camera.supplied);
    // A hero without a mercenary look asks the agent view for its composite (none here: the doll
    // keeps a body of its own, nothing handed over).
    Send(plain, DOLL_MSG_SET_AGENT, kPlainHero);
    EXPECT_EQ(s_fake.compositeAsks, 1u);
    EXPECT_TRUE(State(plain).player);

    // An item equipped in the hero's inventory reaches the hero's dolls only; the player's
    // inventory reaches the player's doll only.
    const uint32_t toHero[4] = {kHeroBag, 777, 3, 1}, toPlayer[4] = {kPlayerBag, 888, 4, 1};
    evtest::IRunInContext([&] {
        FrameBroadcastMsg(ITEM_MSG_EQUIP, (uintptr_t)toHero, 0);
        FrameBroadcastMsg(ITEM_MSG_EQUIP, (uintptr_t)toPlayer, 0);
    });
    Step();
    EXPECT_EQ(State(hero).items[3], 777u);
    EXPECT_EQ(State(hero).items[4], 204u);
    EXPECT_EQ(State(player).items[3], 103u);
    EXPECT_EQ(State(player).items[4], 888u);
}

namespace
{

std::vector<std::pair<uint32_t, uint32_t>> s_equipAsks;
int32_t s_dragEnded;

uintptr_t IEquipCatcher(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    if (hdr.msgId == UI_MSG_USE_ITEM_ON_AGENT && wparam)
        s_equipAsks.emplace_back(((const uint32_t*)wparam)[0], ((const uint32_t*)wparam)[1]);
    return FrameDefProc(hdr, wparam, lparam);
}

// Where drags start: it learns what the drop target answered when the drag ends.
uintptr_t IDragSourceProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    if (hdr.msgId == FRAME_MSG_DRAG_END && wparam)
        s_dragEnded = (int32_t)((const FrameDragMsg*)wparam)->acceptance;
    return FrameDefProc(hdr, wparam, lparam);
}

} // namespace

TEST_F(GmAgentDollTest, WhatADropOntoTheDollTakes)
{
    const unsigned player = AgentDoll(0, {0, 0, 90, 135}), other = AgentDoll(0, {100, 0, 190, 135}),
                   stranger = AgentDoll(0, {200, 0, 290, 135}), hero = AgentDoll(0, {300, 0, 390, 135}),
                   empty = AgentDoll(0, {400, 0, 490, 135});
    Send(player, DOLL_MSG_SET_AGENT, kPlayer);
    Send(other, DOLL_MSG_SET_AGENT, kOther);
    Send(stranger, DOLL_MSG_SET_AGENT, kStranger);
    Send(hero, DOLL_MSG_SET_AGENT, kHero);
    unsigned source = 0, catcher = 0;
    evtest::IRunInContext([&] {
        source = At(IDragSourceProc, {600, 600, 650, 650}, 0, 0, 6);
        catcher = FrameCreate(0, 0, 0x7E0001, IEquipCatcher, 0, nullptr);
        FrameRegisterMsg(catcher, UI_MSG_USE_ITEM_ON_AGENT);
    });
    Step();
    s_equipAsks.clear();

    constexpr uint32_t storage = 4, carried = 3, item = 5;
    const struct
    {
        const char* what;
        unsigned doll;
        uint32_t kind, dragged, gold, storageGold;
        int32_t effect;
    } cases[] = {
        {"storage gold on the player", player, storage, 0, 0, 500, 5},
        {"the last coin the character may hold", player, storage, 0, 99999, 500, 5},
        {"a full purse", player, storage, 0, 100000, 500, 0},
        {"an empty storage", player, storage, 0, 0, 0, 0},
        {"carried gold", player, carried, 0, 0, 500, 0},
        {"gold on another player", other, storage, 0, 0, 500, 0},
        {"gold on a hero", hero, storage, 0, 0, 500, 0},
        {"a weapon on the player", player, item, kWeapon, 0, 0, 6},
        {"armour on the player", player, item, kArmour, 0, 0, 6},
        {"what cannot be worn", player, item, kTrinket, 0, 0, 0},
        {"a weapon on a hero", hero, item, kWeapon, 0, 0, 6},
        {"armour on a hero", hero, item, kArmour, 0, 0, 0},
        {"an agent without an inventory", stranger, item, kWeapon, 0, 0, 0},
        {"a doll without an agent", empty, item, kWeapon, 0, 0, 0},
    };
    for (const auto& c : cases)
    {
        s_fake.gold = c.gold;
        s_fake.storageGold = c.storageGold;
        s_dragEnded = -1;
        const Rect r = FrameGetOuterRect(c.doll);
        const float x = (r.x0 + r.x1) / 2, y = (r.y0 + r.y1) / 2;
        Move(625, 625);
        Step();
        Down(625, 625);
        Step();
        evtest::IRunInContext([&] { FrameDragStart(source, FRAME_MOUSE_BUTTON_LEFT, 0, c.kind, &c.dragged, sizeof(c.dragged)); });
        Step();
        Move(x, y);
        Step();
        Up(x, y);
        Steps(2);
        EXPECT_EQ(s_dragEnded, c.effect) << c.what;
    }
    // Only the items taken asked to be equipped, each on its doll's agent.
    EXPECT_EQ(s_equipAsks, (std::vector<std::pair<uint32_t, uint32_t>>{
                               {kWeapon, kPlayer}, {kArmour, kPlayer}, {kWeapon, kHero}}));
    evtest::IRunInContext([&] { FrameDestroy(catcher); });
    Step();
}
