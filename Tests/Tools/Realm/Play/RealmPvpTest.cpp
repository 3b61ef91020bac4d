// PvP item creation over a loopback game session: a PvP character enters the vale as an outpost,
// with flag 11 and its account's upgrade unlocks; the client's item client asks for the equipment record and
// for PvP items (message 134, decoded by the realm's own codec), and sees each made item in the
// backpack and, for an equip slot, in the next equipment record. Requests past the catalogue are
// refused with the equipment record alone.
#include "Tests/Tools/Realm/Play/RealmValeFixture.h"

#include "Vy/Account/AcctCli.h"
#include "Vy/Account/AcctTemplate.h"
#include "Vy/Char/CharCli.h"
#include "Vy/Item/ItemCli.h"
#include "Vy/Mission/MissionCli.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{

class RealmPvpTest : public RealmValeFixture
{
protected:
    RealmPvpTest() : RealmValeFixture(ValeContent(730010), {}, Joined::Nobody) {}

    void JoinAs(bool pvp)
    {
        Realm::PlayCharacter character = {u"Corvin Ashe", 0, 3u << 20, 4};
        character.pvp = pvp;
        instance.Join(kClient, character, 1);
        s.Sent();
        s.Trace();
        clientGot.clear();
    }

    static std::vector<uint32_t> Backpack()
    {
        uint32_t ids[20] = {};
        unsigned count = 0;
        EXPECT_TRUE(ItemCliGetBagItems(0, ids, 20, &count));
        return std::vector<uint32_t>(ids, ids + count);
    }

    static AccountTemplateDataEquip Spec()
    {
        AccountTemplateDataEquip spec = {};
        EXPECT_TRUE(ItemCliIsEquipSpecReady(ItemCliGetPlayerInventoryId()));
        EXPECT_NE(ItemCliGetEquipSpec(ItemCliGetPlayerInventoryId(), &spec), 0);
        return spec;
    }
};

bool IUnlocked(uint32_t index)
{
    const std::vector<uint32_t>* bits = nullptr;
    AccountCliGetPvpUnlocks(&bits);
    return bits && index / 32 < bits->size() && ((*bits)[index / 32] >> (index % 32) & 1);
}

} // namespace

TEST_F(RealmPvpTest, OnlyAPvpCharacterHasFlag11AndItsUpgradeUnlocks)
{
    JoinAs(false);
    EXPECT_EQ(CharCliLocalPlayerFlag11(), 0u);
    EXPECT_NE(MissionCliGetMap(), (uint32_t)MISSION_MAP_OUTPOST);
    EXPECT_FALSE(AccountCliPvpUnlocksReceived());
}

TEST_F(RealmPvpTest, APvpItemIsMadeIntoTheBackpackAndIntoTheEquipmentRecordOfItsSlot)
{
    JoinAs(true);
    EXPECT_EQ(CharCliLocalPlayerFlag11(), 1u);
    EXPECT_EQ(MissionCliGetMap(), (uint32_t)MISSION_MAP_OUTPOST); // where the window is offered
    ASSERT_TRUE(AccountCliPvpUnlocksReceived());
    EXPECT_TRUE(IUnlocked(1));
    EXPECT_TRUE(IUnlocked(3));
    EXPECT_FALSE(IUnlocked(4)); // every fourth stays locked
    EXPECT_TRUE(IUnlocked(389));

    const uint32_t inventory = ItemCliGetPlayerInventoryId();
    ItemCliRequestEquipSpec(inventory);
    EXPECT_FALSE(ItemCliIsEquipSpecReady(inventory));
    Serve(true);
    AccountTemplateDataEquip spec = Spec();
    ASSERT_EQ(spec.itemCount, 7u);
    for (uint32_t at = 0; at < 7; ++at)
    {
        EXPECT_EQ(spec.item[at].slot, at);
        EXPECT_EQ(spec.item[at].pvpItemIndex, 0u);
    }

    // Into the bag: slot 9, final byte 255.
    const std::vector<uint32_t> before = Backpack();
    const uint32_t upgrades[2] = {1, 3};
    ItemCliRequestPvpItem(inventory, 17, 2, upgrades, 3, 9, 255);
    Serve(true);
    EXPECT_NE(notes.back().find("PvP item 17 with 2 upgrades is made"), std::string::npos) << notes.back();
    const std::vector<uint32_t> after = Backpack();
    uint32_t made = 0;
    for (size_t at = 0; at < after.size(); ++at)
        if (after[at] && (at >= before.size() || before[at] != after[at]))
            made = after[at];
    ASSERT_NE(made, 0u);
    EXPECT_EQ(ItemCliGetPvpItemIndex(made), 17u);
    EXPECT_TRUE(ItemCliGetData(made)->flags & 0x10000000);
    EXPECT_EQ(Spec().item[0].pvpItemIndex, 0u);

    // For the chest slot: the equipment record names it with its upgrade and colour.
    const uint32_t one[1] = {5};
    ItemCliRequestPvpItem(inventory, 23, 1, one, 4, 2, 0);
    Serve(true);
    spec = Spec();
    EXPECT_EQ(spec.item[2].pvpItemIndex, 23u);
    ASSERT_EQ(spec.item[2].unlockCount, 1u);
    EXPECT_EQ(spec.item[2].unlockId[0], 5u);
    EXPECT_EQ(spec.item[2].color, 4u);
    const std::vector<uint32_t> bag = Backpack();
    EXPECT_EQ(std::count_if(bag.begin(), bag.end(), [](uint32_t id) { return ItemCliGetPvpItemIndex(id) == 23; }), 1);
}

TEST_F(RealmPvpTest, ARequestPastTheCatalogueIsRefusedWithTheEquipmentRecord)
{
    JoinAs(true);
    const std::vector<uint32_t> before = Backpack();
    Realm::Message bad;
    bad.id = 0x86;
    bad.values = {Realm::W(1), Realm::W(17), Realm::B({0x90, 0x01}), Realm::W(0), Realm::W(9), Realm::W(255)}; // upgrade 400
    std::string note;
    EXPECT_TRUE(instance.OnMessage(kClient, bad, &note));
    EXPECT_NE(note.find("refused"), std::string::npos) << note;
    ASSERT_FALSE(clientGot.empty());
    EXPECT_EQ(clientGot.back().id, 0x15c);
    EXPECT_EQ(Backpack(), before);
}
