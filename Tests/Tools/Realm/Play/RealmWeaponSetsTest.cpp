// The player's weapon sets in the vale over a loopback game session: the realm sends every set on
// entry and serves the client's switch (50) by moving the set's weapons into the hands, with its
// own codec; the item client follows, and a set keeps what its hands held when it was left.
#include "Tests/Tools/Realm/Play/RealmValeFixture.h"

#include "Vy/Char/CharCli.h"
#include "Vy/Item/ItemCli.h"

#include <string>
#include <vector>

namespace
{

constexpr uint32_t kSetsDropModel = 730010;
constexpr uint16_t kEquipSet = 0x147, kActiveSet = 0x148, kRefused = 0x13c, kItemMove = 0x14b, kItemsSwap = 0x152;

class RealmWeaponSetsTest : public RealmValeFixture
{
protected:
    explicit RealmWeaponSetsTest(Joined joined = Joined::Both)
        : RealmValeFixture(ValeContent(kSetsDropModel), {}, joined)
    {
    }

    // The words of a message the realm sent, as it sent them.
    static std::vector<uint32_t> Words(const Realm::Message& m)
    {
        std::vector<uint32_t> out;
        for (const Realm::Value& v : m.values)
            out.insert(out.end(), v.words.begin(), v.words.end());
        return out;
    }

    static std::vector<uint32_t> Set(unsigned set)
    {
        uint32_t pair[2] = {};
        ItemCliGetEquipSetWeapons(set, pair);
        return {pair[0], pair[1]};
    }

    static std::vector<uint32_t> Hands()
    {
        uint32_t shown = 0;
        const uint32_t inventory = ItemCliGetPlayerInventoryId();
        return {ItemCliGetEquippedItem(inventory, 0, &shown), ItemCliGetEquippedItem(inventory, 1, &shown)};
    }

    // The client's player joined second: its kit.
    const uint32_t mainHand = Realm::PlayInstance::KitItem(2, 0), offHand = Realm::PlayInstance::KitItem(2, 1),
                   spare = Realm::PlayInstance::KitItem(2, 2);
};

class RealmWeaponSetsEntryTest : public RealmWeaponSetsTest
{
protected:
    RealmWeaponSetsEntryTest() : RealmWeaponSetsTest(Joined::Nobody) {}
};

} // namespace

TEST_F(RealmWeaponSetsEntryTest, EverySetIsSentOnEntryThenTheActiveOne)
{
    instance.Join(kClient, {u"Aren Vale", 0, 0, 0}, 1);
    const uint32_t a = Realm::PlayInstance::KitItem(1, 0), b = Realm::PlayInstance::KitItem(1, 1),
                   c = Realm::PlayInstance::KitItem(1, 2);
    std::vector<std::vector<uint32_t>> sets;
    for (const Realm::Message& m : clientGot)
        if (m.id == kEquipSet || m.id == kActiveSet)
            sets.push_back(Words(m));
    // {inventory 1, set, main hand, off hand}; then {inventory 1, active set 0}.
    EXPECT_EQ(sets, (std::vector<std::vector<uint32_t>>{{1, 0, a, b}, {1, 1, c, 0}, {1, 2, 0, 0}, {1, 3, 0, 0}, {1, 0}}));
    EXPECT_EQ(ItemCliGetActiveEquipSet(), 0u);
    EXPECT_EQ(Set(1), (std::vector<uint32_t>{c, 0}));
}

// The kit's and the satchel's weapons are ones to attack with; the off-hand item is not.
TEST_F(RealmWeaponSetsTest, TheWeaponsTheRealmGivesAreOnesToAttackWith)
{
    const uint32_t blade = 0x50000 + 2 * 16 + 4; // the journey's blade, in the satchel
    for (const auto& [item, attacks] : {std::pair{mainHand, true}, {spare, true}, {blade, true}, {offHand, false}})
    {
        const ItemCliData* data = ItemCliGetData(item);
        ASSERT_TRUE(data) << item;
        EXPECT_EQ((data->flags & 0x02000000) != 0, attacks) << item; // bit 25: attacks
    }
}

TEST_F(RealmWeaponSetsTest, ASwitchPutsTheSetsWeaponsInTheHandsAndTheOldSetKeepsItsOwn)
{
    CharCliSendEquipSetIndex(1);
    // The set first, then the spare weapon changes places with the main hand's, and the off hand
    // goes into the backpack.
    EXPECT_EQ(Serve(true), (std::vector<uint16_t>{kActiveSet, kItemsSwap, kItemMove}));
    ASSERT_EQ(clientGot.size(), 3u);
    EXPECT_EQ(Words(clientGot[0]), (std::vector<uint32_t>{1, 1}));
    EXPECT_EQ(Words(clientGot[1]), (std::vector<uint32_t>{1, mainHand, spare}));
    const std::vector<uint32_t> offAway = Words(clientGot[2]);
    ASSERT_EQ(offAway.size(), 4u);
    EXPECT_EQ(offAway[1], offHand);
    EXPECT_EQ(offAway[2], uint32_t(Realm::kPlayBackpack));
    EXPECT_EQ(ItemCliGetActiveEquipSet(), 1u);
    EXPECT_EQ(Hands(), (std::vector<uint32_t>{spare, 0}));
    EXPECT_EQ(Set(0), (std::vector<uint32_t>{mainHand, offHand}));
    EXPECT_EQ(Set(1), (std::vector<uint32_t>{spare, 0}));
    EXPECT_EQ(ItemCliGetBagSlot(mainHand), 0u); // the backpack, where the spare lay
    EXPECT_EQ(ItemCliGetSlot(mainHand), 0u);
    EXPECT_EQ(ItemCliGetSlot(offHand), offAway[3]);

    // Back: both hands as they were, the spare in its old slot.
    CharCliSendEquipSetIndex(0);
    EXPECT_EQ(Serve(true), (std::vector<uint16_t>{kActiveSet, kItemsSwap, kItemMove}));
    EXPECT_EQ(ItemCliGetActiveEquipSet(), 0u);
    EXPECT_EQ(Hands(), (std::vector<uint32_t>{mainHand, offHand}));
    EXPECT_EQ(ItemCliGetSlot(spare), 0u);
    EXPECT_EQ(Set(1), (std::vector<uint32_t>{spare, 0}));

    // A weapon equipped while set 0 is active becomes set 0's: leaving and coming back brings it.
    const uint32_t blade = 0x50000 + 2 * 16 + 4; // the journey's blade, in the satchel
    CharCliSendEquipItem(blade);
    Serve(true);
    EXPECT_EQ(Set(0), (std::vector<uint32_t>{blade, offHand}));
    CharCliSendEquipSetIndex(1);
    Serve(true);
    EXPECT_EQ(Hands(), (std::vector<uint32_t>{spare, 0}));
    CharCliSendEquipSetIndex(0);
    Serve(true);
    EXPECT_EQ(Hands(), (std::vector<uint32_t>{blade, offHand}));
    EXPECT_EQ(Set(0), (std::vector<uint32_t>{blade, offHand}));
    EXPECT_EQ(s.ErrorLines(), 0u);
}

TEST_F(RealmWeaponSetsTest, ASetWhoseWeaponsAreGoneEmptiesTheHandsAndABadSwitchIsRefused)
{
    // The spare weapon destroyed: set 1 has nothing left, and switching to it empties both hands.
    ItemCliRequestDestroyItem(spare);
    Serve(true);
    EXPECT_EQ(Set(1), (std::vector<uint32_t>{0, 0}));
    CharCliSendEquipSetIndex(1);
    EXPECT_EQ(Serve(true), (std::vector<uint16_t>{kActiveSet, kItemMove, kItemMove}));
    EXPECT_EQ(Hands(), (std::vector<uint32_t>{0, 0}));
    EXPECT_EQ(ItemCliGetBagSlot(mainHand), 0u);
    EXPECT_EQ(ItemCliGetBagSlot(offHand), 0u);
    EXPECT_EQ(Set(0), (std::vector<uint32_t>{mainHand, offHand}));

    // The active set again, or a set past the fourth: refused (kind 3), nothing moves.
    for (const uint32_t set : {1u, 4u, 255u})
    {
        Realm::Message m;
        m.id = 50;
        m.values.push_back(Realm::W(set));
        clientGot.clear();
        std::string note;
        ASSERT_TRUE(instance.OnMessage(kClient, m, &note)) << set;
        ASSERT_EQ(clientGot.size(), 1u) << set;
        EXPECT_EQ(clientGot[0].id, kRefused) << set;
        EXPECT_EQ(Words(clientGot[0]), (std::vector<uint32_t>{3, 0})) << set;
    }
    EXPECT_EQ(ItemCliGetActiveEquipSet(), 1u);
    EXPECT_EQ(Hands(), (std::vector<uint32_t>{0, 0}));
    EXPECT_EQ(s.ErrorLines(), 0u);
}
