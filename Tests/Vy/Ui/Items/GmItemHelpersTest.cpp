// The item moves through the real item and character clients, checked on the wire: which request
// a move, an equip and an unequip become for the controlled character and for a hero.
#include "Tests/Support/GameSession.h"
#include "Vy/Char/CharCli.h"
#include "Vy/Item/ItemCli.h"
#include "Vy/Ui/Items/GmItemHelpers.h"
#include "Vy/Ui/UiStart.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Realm;

namespace
{

constexpr uint32_t CONTROLLED = 50, HERO_AGENT = 60;

CharHero s_hero = {1, HERO_AGENT, 8, 0, {}, 0};
bool s_heroPresent = true;
std::vector<std::string> s_sounds;

const CharHero* IHeroEnum(unsigned* cursor)
{
    if (!s_heroPresent || *cursor > 0)
        return nullptr;
    ++*cursor;
    return &s_hero;
}

const GmItemAgents FAKE_AGENTS = {[] { return CONTROLLED; }, IHeroEnum};

std::vector<Value> IItem(uint32_t item, uint32_t type, uint32_t quantity = 1)
{
    return {W(item), W(0x1000), W(type), W(0), W(0), W(0), W(0), W(0), W(10),
            W(0),    W(quantity), T(std::u16string(1, (char16_t)0x1F4)), W(0)};
}

// "id word,word,..." for each message the client sent.
std::vector<std::string> IWire(GameSession& s)
{
    std::vector<std::string> out;
    for (const Message& m : s.Sent())
    {
        std::string line = std::to_string(m.id);
        char sep = ' ';
        for (const Value& v : m.values)
            for (uint32_t w : v.words)
            {
                line += sep + std::to_string(w);
                sep = ',';
            }
        out.push_back(line);
    }
    return out;
}

// The player's inventory 7: backpack (bag id 1, slot 0, 5 slots), bag id 4 in slot 2 formed by
// item 130, the equipment (bag id 2); hero inventory 8 with its equipment (bag id 3) holding a
// weapon. Item 100 is a stack of 10, 101 a weapon in the backpack, 102 the player's equipped
// armour, 120 the hero's weapon, 131 an empty bag lying in the backpack, 132 a bag in use in
// slot 3 holding item 133.
struct HelperSession : GameSession
{
    HelperSession() : GameSession({})
    {
        GmItemHelpersSetAgents(&FAKE_AGENTS);
        s_heroPresent = true;
        s_sounds.clear();
        UiSetSoundHookForTests([](const char16_t* name, bool) { s_sounds.push_back(name ? "sound" : "none"); });
        EXPECT_TRUE(Send(0x144, {W(7), W(0)}));
        EXPECT_TRUE(Send(0x144, {W(8), W(1)}));
        for (const auto& [item, type, quantity] : std::vector<std::tuple<uint32_t, uint32_t, uint32_t>>{
                 {100, 11, 10}, {101, 2, 1}, {102, 4, 1}, {120, 2, 1}, {130, 3, 1}, {131, 3, 1}, {132, 3, 1}, {133, 11, 1}})
            EXPECT_TRUE(Send(0x161, IItem(item, type, quantity)));
        // {inventory, kind, bag slot, bag id, capacity, bag item}
        EXPECT_TRUE(Send(0x13f, {W(7), W(1), W(0), W(1), W(5), W(0)}));
        EXPECT_TRUE(Send(0x13f, {W(7), W(1), W(2), W(4), W(4), W(130)}));
        EXPECT_TRUE(Send(0x13f, {W(7), W(1), W(3), W(5), W(4), W(132)}));
        EXPECT_TRUE(Send(0x13f, {W(7), W(2), W(21), W(2), W(9), W(0)}));
        EXPECT_TRUE(Send(0x13f, {W(8), W(2), W(21), W(3), W(9), W(0)}));
        EXPECT_TRUE(Send(0x13e, {W(7), W(100), W(1), W(0)}));
        EXPECT_TRUE(Send(0x13e, {W(7), W(101), W(1), W(1)}));
        EXPECT_TRUE(Send(0x13e, {W(7), W(131), W(1), W(2)}));
        EXPECT_TRUE(Send(0x13e, {W(7), W(133), W(5), W(0)}));
        EXPECT_TRUE(Send(0x13e, {W(7), W(102), W(2), W(2)}));
        EXPECT_TRUE(Send(0x13e, {W(8), W(120), W(3), W(0)}));
        EXPECT_EQ(ErrorLines(), 0u);
        Sent();
    }
    ~HelperSession()
    {
        UiSetSoundHookForTests(nullptr);
        GmItemHelpersSetAgents(nullptr);
    }
};

} // namespace

TEST(GmItemHelpers, MovesBecomeTheRequestTheirSourceNeeds)
{
    struct Row
    {
        const char* what;
        GmItemMoveRequest move;
        std::vector<std::string> wire;
    };
    const Row rows[] = {
        {"3 of a stack of 10: the partial move", {100, 3, 2, 1}, {"117 100,3,4,1"}},
        {"the whole stack", {100, 10, 2, 255}, {"114 100,4,255"}},
        {"an empty bag in use moves as a bag", {130, 1, 0, 3}, {"125 130,1,4"}},
        {"a bag in use that holds items stays", {132, 1, 0, 3}, {}},
        {"the player's armour: the unequip into the bag of slot 2", {102, 1, 2, 255}, {"79 2,4,255"}},
        {"the hero's weapon: the hero's unequip", {120, 1, 2, 255}, {"80 60,0,4,255"}},
        {"part of an equipped item is refused", {102, 2, 2, 255}, {}},
        {"no quantity", {100, 0, 2, 1}, {}},
        {"a bag slot past the table", {100, 3, ITEM_BAG_SLOTS, 1}, {}},
        {"an item that does not exist", {999, 1, 0, 1}, {}},
    };
    for (const Row& r : rows)
    {
        HelperSession s;
        GmItemMoveToBag(r.move);
        EXPECT_EQ(IWire(s), r.wire) << r.what;
    }
}

TEST(GmItemHelpers, EquipAndUnequipGoToTheCharacterOrTheHero)
{
    HelperSession s;
    GmItemEquipOnAgent(101, CONTROLLED);
    GmItemEquipOnAgent(101, HERO_AGENT);
    GmItemEquipOnAgent(101, 77);  // no hero: nothing
    GmItemEquipOnAgent(999, CONTROLLED);
    GmItemUnequipToBag(HERO_AGENT, 0, 0, 3);
    GmItemUnequipToBag(CONTROLLED, 2, 5, 255); // bag slot 5 has no bag: id 0
    EXPECT_EQ(IWire(s), (std::vector<std::string>{"48 101", "49 60,101", "80 60,0,1,3", "79 2,0,255"}));
    EXPECT_EQ(s_sounds.size(), 4u);
    GmItemUseOnAgent(CONTROLLED, 100);
    GmItemUseOnAgent(HERO_AGENT, 100);
    EXPECT_EQ(IWire(s), (std::vector<std::string>{"112 100"}));
}

TEST(GmItemHelpers, InventoriesAndAgentsMapBothWays)
{
    HelperSession s;
    EXPECT_EQ(GmItemInventoryGetAgent(7), CONTROLLED);
    EXPECT_EQ(GmItemInventoryGetAgent(8), HERO_AGENT);
    EXPECT_EQ(GmItemInventoryGetAgent(9), 0u);
    EXPECT_EQ(GmItemAgentGetInventoryId(CONTROLLED), 7u);
    EXPECT_EQ(GmItemAgentGetInventoryId(HERO_AGENT), 8u);
    EXPECT_EQ(GmItemAgentGetInventoryId(77), 0u);
    // The hero left the party: its inventory has no agent any more.
    s_heroPresent = false;
    EXPECT_EQ(GmItemInventoryGetAgent(8), 0u);
    GmItemMoveToBag({120, 1, 0, 255});
    EXPECT_TRUE(IWire(s).empty());

    struct MaskRow
    {
        uint32_t mask;
        bool armor, weapon;
    };
    for (const MaskRow& r : {MaskRow{0, false, false}, MaskRow{1, false, true}, MaskRow{2, false, true},
                             MaskRow{4, true, false}, MaskRow{0x100, true, false}, MaskRow{0x1FF, true, true}})
    {
        EXPECT_EQ(GmItemIsArmorMask(r.mask), r.armor) << r.mask;
        EXPECT_EQ(GmItemIsWeaponMask(r.mask), r.weapon) << r.mask;
    }
}

TEST(GmItemHelpers, GoldThatMayStillBeAdded)
{
    HelperSession s;
    const std::pair<uint32_t, uint32_t> rows[] = {{0, 100000}, {1, 99999}, {99999, 1}, {100000, 0}, {150000, 0}};
    uint32_t held = 0;
    for (const auto& [gold, room] : rows)
    {
        ASSERT_TRUE(s.Send(0x140, {W(7), W(gold - held)}));
        held = gold;
        EXPECT_EQ(GmItemCanAddGold(), room) << gold;
    }
}
