#include "Engine/Agent/Agent.h"
#include "Net/Msg/Msg.h"
#include "Tests/Support/GameSession.h"
#include "Vy/Account/AcctCli.h"
#include "Vy/Account/AcctTemplate.h"
#include "Vy/Const/ConstItem.h"
#include "Vy/Download/DnApi.h"
#include "Vy/Item/ItemCli.h"
#include "Vy/Item/ItemName.h"
#include "Vy/Item/ItemTimer.h"
#include "Vy/Mission/MissionCli.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace Realm;

namespace
{
// Words of each recorded interface message's payload.
const std::map<uint32_t, unsigned> kPayloadWords = {
    {ITEM_MSG_BAG_ADD, 3},        {ITEM_MSG_BAG_COMPACT, 2}, {ITEM_MSG_BAG_SWAP, 3},   {ITEM_MSG_BAG_REMOVE, 2},
    {ITEM_MSG_BAG_RESIZE, 3},     {ITEM_MSG_EQUIP_SET_ACTIVE, 2}, {ITEM_MSG_EQUIP_SET, 2}, {ITEM_MSG_GOLD, 2},
    {ITEM_MSG_STORAGE_GOLD, 2},   {ITEM_MSG_ADD, 4},         {ITEM_MSG_EQUIP, 4},      {ITEM_MSG_EQUIP_SET_MASK, 3},
    {ITEM_MSG_REMOVE, 4},         {ITEM_MSG_UNEQUIP, 3},     {ITEM_MSG_MARKET_LIST, 1}, {ITEM_MSG_DESTROYED, 1},
    {ITEM_MSG_PREVIEW_ADD, 1},    {ITEM_MSG_PREVIEW_KEEP, 1}, {ITEM_MSG_EQUIP_SPEC, 1}, {ITEM_MSG_CHANGED, 1},
    {ITEM_MSG_FILES_READY, 1},
};

std::map<uint32_t, GameSession::Formatter> IRecorded()
{
    std::map<uint32_t, GameSession::Formatter> out;
    for (const auto& [id, words] : kPayloadWords)
        out[id] = [words = words](uintptr_t w)
        {
            const uint32_t* p = (const uint32_t*)w;
            std::string text;
            for (unsigned at = 0; at < words; ++at)
                text += (at ? "," : "") + std::to_string(p[at]);
            return text;
        };
    return out;
}

// A one-segment coded name: the string id as its only value word.
std::u16string IName(uint32_t id)
{
    return std::u16string(1, (char16_t)(0x100 + id));
}

std::vector<Value> IGeneral(uint32_t item, uint32_t type, uint32_t flags = 0, uint32_t fileId = 0x1000)
{
    return {W(item), W(fileId), W(type), W(0), W(0), W(0), W(0), W(flags), W(10)};
}

// General update and details of an item: 0x161.
std::vector<Value> IFull(uint32_t item, uint32_t type, uint32_t flags = 0, std::vector<uint32_t> codes = {},
                         uint32_t quantity = 1, std::u16string name = IName(500))
{
    std::vector<Value> v = IGeneral(item, type, flags);
    v.push_back(W(0));
    v.push_back(W(quantity));
    v.push_back(T(std::move(name)));
    v.push_back(W((uint32_t)codes.size()));
    for (uint32_t code : codes)
        v.push_back(W(code));
    return v;
}

uint32_t ICode(unsigned code, unsigned a1, unsigned a2)
{
    return (code << 20) | (a1 << 8) | a2;
}

struct ItemSession : GameSession
{
    ItemSession() : GameSession(IRecorded()) {}

    // The player's inventory 7 with a basic bag (id 1, slot 0, 4 slots, formed by item 100) and
    // the equipment bag (id 2, 9 slots).
    void Setup()
    {
        ASSERT_TRUE(Send(0x144, {W(7), W(0)}));
        ASSERT_TRUE(Send(0x161, IFull(100, ITEM_TYPE_BAG)));
        ASSERT_TRUE(Send(0x13f, {W(7), W(1), W(0), W(1), W(4), W(100)}));
        ASSERT_TRUE(Send(0x13f, {W(7), W(2), W(0), W(2), W(9), W(0)}));
        Trace();
    }
};
} // namespace

TEST(ItemCliTables, SendSizesMatchTheWireFormat)
{
    const std::map<uint32_t, unsigned> expected = {
        {0x65, 8},  {0x66, 16}, {0x67, 20}, {0x68, 8},  {0x69, 8},  {0x6a, 28}, {0x6b, 12}, {0x6c, 12}, {0x6d, 12},
        {0x6e, 12}, {0x6f, 12}, {0x70, 8},  {0x71, 68}, {0x72, 16}, {0x73, 8},  {0x74, 12}, {0x75, 20}, {0x77, 16},
        {0x78, 4},  {0x79, 4},  {0x7a, 4},  {0x7b, 8},  {0x7c, 12}, {0x7d, 16}, {0x7e, 8},  {0x7f, 12}, {0x80, 12},
        {0x81, 4},  {0x82, 4},  {0x83, 8},  {0x84, 12}, {0x85, 8},  {0x86, 36}, {0x87, 16},
    };
    unsigned count = 0;
    const MsgSendDesc* table = ItemCliGetSendTable(&count);
    ExpectSendSizes(table, count, expected);
}

// Every receive row decodes the realm's encoding of it with zero values; values the handlers
// refuse are logged, never asserted on.
TEST(ItemCliTables, EveryReceiveRowTakesTheServersEncoding)
{
    GameSession s({});
    for (const std::vector<Desc>* table : {&kItemServerSend, &kAccountServerSend})
        for (const Desc& desc : *table)
        {
            std::vector<Value> values;
            for (const Field& f : desc.fields)
            {
                if (f.kind == Kind::Group)
                {
                    values.push_back(W(0));
                    break;
                }
                values.push_back(f.kind == Kind::Int ? W(0) : f.kind == Kind::Array ? B({}) : Value{});
            }
            ASSERT_TRUE(s.Send(desc.id, values)) << "message " << desc.id << " error " << MsgConnGetError(s.Conn());
        }
    EXPECT_TRUE(s.Connected());
}

// The scripted inventory: bags, items, equipping into both weapon positions, weapon sets, the
// active set, unequipping from position 1, gold, a carried bundle and a bag taken away, with the
// interface messages in the order the inventory operations give them.
TEST(ItemCliInventory, ScriptedSessionBroadcastsInOrder)
{
    ItemSession s;
    // Without the player's inventory the accessors answer "none".
    EXPECT_EQ(ItemCliGetActiveEquipSet(), (uint32_t)ITEM_PLAYER_EQUIP_SETS);
    EXPECT_EQ(ItemCliGetBagId(0), 0u);
    ASSERT_TRUE(s.Send(0x144, {W(7), W(0)}));
    ASSERT_TRUE(s.Send(0x161, IFull(100, ITEM_TYPE_BAG)));
    ASSERT_TRUE(s.Send(0x13f, {W(7), W(1), W(0), W(1), W(4), W(100)}));
    ASSERT_TRUE(s.Send(0x13f, {W(7), W(2), W(0), W(2), W(9), W(0)}));
    EXPECT_EQ(s.Trace(), (std::vector<std::string>{"100000e3 7,0,100"}));
    EXPECT_TRUE(ItemCliHasPlayerInventory());
    EXPECT_EQ(ItemCliGetBagId(0), 1u);
    EXPECT_EQ(ItemCliGetBagId(-1), 0u);
    EXPECT_EQ(ItemCliGetBagCapacity(0), 4u);
    EXPECT_EQ(ItemCliGetBagItemId(0), 100u);

    ASSERT_TRUE(s.Send(0x161, IFull(101, 2)));  // a weapon: position 0
    ASSERT_TRUE(s.Send(0x161, IFull(102, 24))); // an off-hand: position 1
    ASSERT_TRUE(s.Send(0x161, IFull(104, 11)));
    ASSERT_TRUE(s.Send(0x13e, {W(7), W(104), W(1), W(2)}));
    ASSERT_TRUE(s.Send(0x13e, {W(7), W(101), W(2), W(0)}));
    ASSERT_TRUE(s.Send(0x13e, {W(7), W(102), W(2), W(1)}));
    EXPECT_EQ(s.Trace(), (std::vector<std::string>{
                             "100000ee 7,104,0,2",
                             "100000ef 7,101,0,1", "100000f0 7,101,1", "100000eb 7,0",
                             "100000ef 7,102,1,1", "100000ef 7,101,0,1", "100000f0 7,102,1", "100000eb 7,0",
                         }));

    // Writing a set with the items it holds says only that the set was written.
    ASSERT_TRUE(s.Send(0x147, {W(7), W(0), W(101), W(102)}));
    EXPECT_EQ(s.Trace(), (std::vector<std::string>{"100000eb 7,0"}));
    ASSERT_TRUE(s.Send(0x147, {W(7), W(1), W(101), W(102)}));
    ASSERT_TRUE(s.Send(0x148, {W(7), W(1)}));
    ASSERT_TRUE(s.Send(0x148, {W(7), W(1)}));
    EXPECT_EQ(s.Trace(), (std::vector<std::string>{"100000f0 7,101,3", "100000f0 7,102,3", "100000eb 7,1",
                                                   "100000e9 7,1"}));

    // Unequipping position 1: the unequip, position 0 shown again, the removal from bag slot 21,
    // the active set rewritten; then the item leaves the other set it was in.
    ASSERT_TRUE(s.Send(0x14d, {W(7), W(102)}));
    EXPECT_EQ(s.Trace(), (std::vector<std::string>{
                             "100000f2 7,102,1", "100000ef 7,101,0,1", "100000f1 7,102,21,1",
                             "100000f0 7,102,1", "100000eb 7,1",
                             "100000f0 7,102,0", "100000eb 7,0",
                         }));
    uint32_t pair[2];
    ItemCliGetEquipSetWeapons(0, pair);
    EXPECT_EQ(pair[0], 101u);
    EXPECT_EQ(pair[1], 0u);
    EXPECT_EQ(ItemCliGetEquipSetMask(102), 0u);
    EXPECT_FALSE(ItemCliIsInInventory(102));

    ASSERT_TRUE(s.Send(0x140, {W(7), W(500)}));
    ASSERT_TRUE(s.Send(0x14f, {W(7), W(200)}));
    ASSERT_TRUE(s.Send(0x141, {W(7), W(50)}));
    EXPECT_EQ(s.Trace(), (std::vector<std::string>{"100000ec 7,500", "100000ec 7,300", "100000ed 7,50"}));
    EXPECT_EQ(ItemCliGetGold(), 300u);
    EXPECT_EQ(ItemCliGetStorageGold(), 50u);

    // A carried bundle of type 6: the weapon at position 0 is hidden, the bundle shown there.
    ASSERT_TRUE(s.Send(0x161, IFull(105, 6)));
    ASSERT_TRUE(s.Send(0x151, {W(7), W(105)}));
    EXPECT_EQ(s.Trace(), (std::vector<std::string>{"100000ef 7,101,0,0", "100000ef 7,105,0,1"}));
    uint32_t shown = 9;
    EXPECT_EQ(ItemCliGetEquippedItem(7, 0, &shown), 101u);
    EXPECT_EQ(shown, 0u);

    // The basic bag leaves: one removal per item, then the bag.
    ASSERT_TRUE(s.Send(0x14e, {W(7), W(1)}));
    EXPECT_EQ(s.Trace(), (std::vector<std::string>{"100000f1 7,104,0,2", "100000e6 7,0"}));
    EXPECT_EQ(ItemCliGetBagId(0), 0u);
    EXPECT_EQ(s.ErrorLines(), 0u);
}

// Message 427 turns on the notice of an item's files; leaving the game server drops the items, the
// inventories, the file table with that notice and the account's features.
TEST(ItemCliLeave, LeavingAGameClearsItemAndAccountState)
{
    // With downloading off nothing is outstanding, so the files' idle notice comes at once.
    DownloadApiResetForTests();
    DownloadSetEnabled(0);
    ItemSession s;
    s.Setup();
    auto withFile = [](uint32_t item, uint32_t fileId)
    {
        std::vector<Value> v = IFull(item, 2);
        v[1] = W(fileId);
        return v;
    };
    ASSERT_TRUE(s.Send(0x161, withFile(101, 0x80002001)));
    EXPECT_TRUE(s.Trace().empty()); // no notice before 427
    ASSERT_TRUE(s.Send(427, {W(5)}));
    EXPECT_EQ(MissionCliGetAccountValue(), 5u);
    ASSERT_TRUE(s.Send(0x161, withFile(102, 0x80002002)));
    EXPECT_EQ(s.Trace(), (std::vector<std::string>{"10000107 102"}));
    ASSERT_TRUE(s.Send(15, {W(9), W(5), W(2)}));
    ASSERT_EQ(AccountCliGetFeatureTotal(9), 5u);

    MissionCliLeaveGame();
    EXPECT_FALSE(ItemCliHasPlayerInventory());
    EXPECT_EQ(ItemCliGetData(101), nullptr);
    EXPECT_EQ(ItemCliGetData(102), nullptr);
    EXPECT_EQ(AccountCliGetFeatureTotal(9), 0u);
    EXPECT_EQ(MissionCliGetAccountValue(), 0u);
    EXPECT_FALSE(MissionCliIsConnected());
    ASSERT_TRUE(s.Send(0x161, withFile(103, 0x80002003)));
    EXPECT_TRUE(s.Trace().empty()); // the notice ended with the game
    DownloadApiResetForTests();
}

TEST(ItemCliInventory, BagsResizeCompactSwapAndRoom)
{
    ItemSession s;
    s.Setup();
    ASSERT_TRUE(s.Send(0x13f, {W(7), W(1), W(1), W(3), W(2), W(0)}));
    ASSERT_TRUE(s.Send(0x13f, {W(7), W(1), W(2), W(4), W(2), W(0)}));
    for (uint32_t item = 110; item < 114; ++item)
        ASSERT_TRUE(s.Send(0x161, IFull(item, 11)));
    // Bags 0 and 1 full, bag 2 with room.
    ASSERT_TRUE(s.Send(0x13e, {W(7), W(110), W(3), W(0)}));
    ASSERT_TRUE(s.Send(0x13e, {W(7), W(111), W(3), W(1)}));
    ASSERT_TRUE(s.Send(0x149, {W(7), W(1), W(0)}));
    s.Trace();
    EXPECT_EQ(ItemCliRequestMoveToBag(112, -1, 0), 1);
    std::vector<Message> sent = s.Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].values[1].words[0], 4u); // the bag in slot 2
    EXPECT_EQ(ItemCliRequestMoveToBag(110, 1, 0), 0); // already there

    // Shrinking keeps the first slots, growing adds empty ones at the end.
    ASSERT_TRUE(s.Send(0x149, {W(7), W(3), W(1)}));
    EXPECT_EQ(ItemCliGetBagCapacity(1), 1u);
    EXPECT_EQ(ItemCliGetBagItemCount(1), 1u);
    EXPECT_FALSE(ItemCliIsInInventory(111));
    ASSERT_TRUE(s.Send(0x149, {W(7), W(3), W(3)}));
    ASSERT_TRUE(s.Send(0x13e, {W(7), W(113), W(3), W(2)}));
    ASSERT_TRUE(s.Send(0x143, {W(7), W(3)}));
    uint32_t ids[8];
    unsigned count = 0;
    ASSERT_TRUE(ItemCliGetBagItems(1, ids, 8, &count));
    EXPECT_EQ(std::vector<uint32_t>(ids, ids + count), (std::vector<uint32_t>{110, 113, 0}));
    EXPECT_EQ(ItemCliGetSlot(113), 1u);

    ASSERT_TRUE(s.Send(0x14c, {W(7), W(1), W(2)}));
    EXPECT_EQ(ItemCliGetBagId(2), 3u);
    EXPECT_EQ(ItemCliGetBagSlot(110), 2u);
    EXPECT_EQ(s.Trace(), (std::vector<std::string>{"100000e7 7,1,1", "100000e7 7,1,3", "100000ee 7,113,1,2",
                                                   "100000e4 7,1", "100000e5 7,1,2"}));
}

// A bag id the server creates again moves the bag: the inventory that held it no longer does, in
// the same inventory as in another one.
TEST(ItemCliInventory, BagIdCreatedAgainLeavesItsOldPlace)
{
    ItemSession s;
    s.Setup();
    ASSERT_TRUE(s.Send(0x13f, {W(7), W(1), W(2), W(1), W(6), W(0)}));
    EXPECT_EQ(ItemCliGetBagId(0), 0u);
    EXPECT_EQ(ItemCliGetBagId(2), 1u);
    EXPECT_EQ(ItemCliGetBagCapacity(2), 6u);
    ASSERT_TRUE(s.Send(0x144, {W(8), W(1)})); // another inventory
    ASSERT_TRUE(s.Send(0x13f, {W(8), W(1), W(0), W(1), W(3), W(0)}));
    EXPECT_EQ(ItemCliGetBagId(2), 0u);
    // The player's inventory goes on without the bag.
    ASSERT_TRUE(s.Send(0x13f, {W(7), W(1), W(2), W(5), W(4), W(0)}));
    EXPECT_EQ(ItemCliGetBagId(2), 5u);
    EXPECT_EQ(s.ErrorLines(), 0u);
}

// Values that break the protocol are logged once and change nothing; the session goes on.
TEST(ItemCliHostile, RefusedMessagesLeaveTheStateAlone)
{
    ItemSession s;
    s.Setup();
    ASSERT_TRUE(s.Send(0x161, IFull(120, 11)));
    s.ErrorLines();
    const uint32_t nan = 0x7FC00000;
    const struct
    {
        uint16_t id;
        std::vector<Value> values;
    } rows[] = {
        {0x13e, {W(7), W(120), W(1), W(4)}},                 // slot past the capacity
        {0x13e, {W(8), W(120), W(1), W(0)}},                 // no such inventory
        {0x13e, {W(7), W(121), W(1), W(0)}},                 // no such item
        {0x13e, {W(7), W(120), W(9), W(0)}},                 // no such bag
        {0x146, {W(7), W(5), W(9), W(4), W(120)}},           // bag slot above 4
        {0x13f, {W(7), W(1), W(0), W(9), W(4), W(0)}},       // a taken bag slot
        {0x13f, {W(7), W(2), W(0), W(9), W(9), W(0)}},       // a second equipment bag
        {0x13f, {W(7), W(1), W(7), W(9), W(4), W(0)}},       // a basic bag past slot 4
        {0x147, {W(7), W(4), W(0), W(0)}},                   // weapon set 4
        {0x148, {W(7), W(9)}},
        {0x14c, {W(7), W(0), W(5)}},                         // basic slot above 4
        {0x158, {W(6), W(0)}},                               // market list 6
        {0x15e, IGeneral(122, 11, 0, 0)},                    // file id 0
        {0x15e, IGeneral(0x200000, 11)},                     // item id past the table
        {0x161, IFull(123, 11, 0, {}, 1, u"\x0001")},        // name pieces that are no coded text
        {0x135, {W(120), W(1), W(nan)}},                     // seconds not a number
        {0x135, {W(100), W(1), W(0x7F800000)}},              // infinite seconds
        {0x152, {W(7), W(120), W(999)}},
        {0x138, {W(40), W(0), T(u""), T(u""), T(u""), T(u"")}}, // book past the table
        {0x142, {W(99)}},
        {0x144, {W(7), W(0)}},                               // the inventory exists
        {0x160, {W(999), W(0), W(1), T(IName(1)), W(0)}},    // details of no item
        {0x14d, {W(7), W(120)}},                             // not in a bag
        {0x13a, {W(120), T(u"ab\x0001c")}},                 // custom text with a control character
        {0x13a, {W(120), T(u"\x001f")}},
    };
    for (const auto& row : rows)
    {
        ASSERT_TRUE(s.Send(row.id, row.values)) << "message " << row.id;
        EXPECT_EQ(s.ErrorLines(), 1u) << "message " << row.id;
    }
    EXPECT_TRUE(s.Trace().empty());
    EXPECT_FALSE(ItemCliValidate(122));
    EXPECT_FALSE(ItemCliValidate(123));
    EXPECT_FALSE(ItemCliIsAssigned(120));
    EXPECT_EQ(ItemCliGetBagId(0), 1u);
    EXPECT_EQ(ItemCliGetActiveEquipSet(), 0u);

    // An equipment spec with more than three upgrades is refused; a sound one is kept.
    ItemCliRequestEquipSpec(7);
    s.Sent();
    ASSERT_TRUE(s.Send(0x15c, {W(7), W(1), W(3), W(5), W(5), W(1), W(2), W(3), W(9)}));
    EXPECT_EQ(s.ErrorLines(), 1u);
    EXPECT_FALSE(ItemCliIsEquipSpecReady(7));
    ASSERT_TRUE(s.Send(0x15c, {W(7), W(1), W(3), W(5), W(2), W(1), W(2), W(3), W(9)}));
    AccountTemplateDataEquip spec;
    ASSERT_EQ(ItemCliGetEquipSpec(7, &spec), 1);
    EXPECT_EQ(spec.itemCount, 1u);
    EXPECT_EQ(spec.item[0].unlockCount, 2u);
    EXPECT_EQ(spec.item[0].unlockId[1], 2u);
    EXPECT_EQ(spec.item[0].unlockId[2], 0u);
    EXPECT_EQ(spec.item[0].color, 9u);
    EXPECT_EQ(s.Trace(), (std::vector<std::string>{"100000fa 7"}));
    EXPECT_TRUE(s.Connected());
}

TEST(ItemCliRecords, UpdatesKeepThePlaceAndDropTheDetails)
{
    ItemSession s;
    s.Setup();
    ASSERT_TRUE(s.Send(0x161, IFull(130, 2, 0, {ICode(592, 7, 0), ICode(590, 0, 3)}, 5)));
    ASSERT_TRUE(s.Send(0x13e, {W(7), W(130), W(1), W(1)}));
    ASSERT_TRUE(s.Send(0x155, {W(130), W(77)}));
    EXPECT_EQ(ItemCliGetElement(130), 7u);
    uint32_t components = 9;
    EXPECT_EQ(ItemCliGetComponents(130, &components), 3u);
    EXPECT_EQ(components, 3u);
    EXPECT_EQ(ItemCliGetQuantity(130), 5u);
    s.Trace();

    // A general update keeps bag, slot and price; the details go until the next details message.
    ASSERT_TRUE(s.Send(0x15e, IGeneral(130, 2)));
    EXPECT_EQ(s.Trace(), (std::vector<std::string>{"10000106 130"}));
    EXPECT_TRUE(ItemCliIsInInventory(130));
    EXPECT_EQ(ItemCliGetBagSlot(130), 0u);
    EXPECT_EQ(ItemCliGetSlot(130), 1u);
    EXPECT_EQ(ItemCliGetPrice(130), 77u);
    EXPECT_FALSE(ItemCliIsDetailed(130));
    EXPECT_EQ(ItemCliGetElement(130), ITEM_ELEMENTS);
    EXPECT_EQ(ItemCliGetComponents(130, &components), 14u);
    EXPECT_EQ(components, 0u);

    // A formula byte without a formula reads as 0.
    ASSERT_TRUE(s.Send(0x15e, {W(131), W(0x1000), W(11), W(0), W(0), W(0), W(9), W(0), W(10)}));
    EXPECT_EQ(ItemCliGetFormula(131), 1498u);
    EXPECT_EQ(ItemCliGetFormulaArg(131), 0u);
    ASSERT_TRUE(s.Send(0x15e, {W(131), W(0x1000), W(11), W(0), W(0), W(5), W(9), W(0), W(10)}));
    EXPECT_EQ(ItemCliGetFormula(131), 4u);
    EXPECT_EQ(ItemCliGetFormulaArg(131), 9u);

    // Value and flagged value never answer together.
    ASSERT_TRUE(s.Send(0x161, IFull(132, 11, 0x40)));
    uint32_t value = 0;
    EXPECT_EQ(ItemCliGetValue(132, &value) + ItemCliGetFlaggedValue(132, &value), 1);

    // Replacing an item that is new gives no changed notice; 0x15d with equal ids only keeps.
    s.Trace();
    ASSERT_TRUE(s.Send(0x15f, IGeneral(133, 11)));
    ASSERT_TRUE(s.Send(0x15d, {W(133), W(133)}));
    ASSERT_TRUE(s.Send(0x15d, {W(0), W(133)}));
    EXPECT_EQ(s.Trace(), (std::vector<std::string>{"100000fb 133", "100000f9 133"}));
    EXPECT_FALSE(ItemCliValidate(133));

    // Destroying an item that sits in a bag empties its slot.
    ASSERT_TRUE(s.Send(0x15d, {W(0), W(130)}));
    EXPECT_EQ(ItemCliGetBagItemCount(0), 0u);
    EXPECT_EQ(s.ErrorLines(), 0u);
}

TEST(ItemCliAssign, TimersFireAndCancelOnAgentTime)
{
    // The agents' synchronised clock moves with the server's ticks (message 30).
    ItemSession s;
    ASSERT_TRUE(s.Send(0x161, IFull(140, 11)));
    ASSERT_TRUE(s.Send(0x161, IFull(141, 11)));
    const float two = 2.0f, zero = 0.0f;
    uint32_t twoBits, zeroBits;
    memcpy(&twoBits, &two, 4);
    memcpy(&zeroBits, &zero, 4);
    ASSERT_TRUE(s.Send(0x135, {W(140), W(5), W(twoBits)}));
    ASSERT_TRUE(s.Send(0x135, {W(141), W(5), W(twoBits)}));
    EXPECT_TRUE(ItemCliIsAssigned(140));
    ASSERT_TRUE(s.Send(30, {W(1000)})); // the server's clock tick
    EXPECT_TRUE(ItemCliIsAssigned(140));
    // The hand-over ends one assignment early; the other ends on time.
    ASSERT_TRUE(s.Send(0x159, {W(141), W(3)}));
    EXPECT_FALSE(ItemCliIsAssigned(141));
    ASSERT_TRUE(s.Send(30, {W(1100)})); // the server's clock tick
    EXPECT_FALSE(ItemCliIsAssigned(140));

    // A second assignment replaces the first; 0 seconds leaves the item unassigned.
    ASSERT_TRUE(s.Send(0x135, {W(140), W(5), W(twoBits)}));
    ASSERT_TRUE(s.Send(30, {W(1500)})); // the server's clock tick
    ASSERT_TRUE(s.Send(0x135, {W(140), W(6), W(twoBits)}));
    ASSERT_TRUE(s.Send(30, {W(1500)})); // the server's clock tick
    EXPECT_TRUE(ItemCliIsAssigned(140));
    ASSERT_TRUE(s.Send(30, {W(600)})); // the server's clock tick
    EXPECT_FALSE(ItemCliIsAssigned(140));
    ASSERT_TRUE(s.Send(0x135, {W(140), W(5), W(zeroBits)}));
    EXPECT_FALSE(ItemCliIsAssigned(140));
    // A general update ends a running assignment.
    ASSERT_TRUE(s.Send(0x135, {W(140), W(5), W(twoBits)}));
    ASSERT_TRUE(s.Send(0x15e, IGeneral(140, 11)));
    EXPECT_FALSE(ItemCliIsAssigned(140));
    EXPECT_EQ(s.ErrorLines(), 0u);
}

TEST(ItemCliMarket, ListsTakeThePendingEntries)
{
    ItemSession s;
    ASSERT_TRUE(s.Send(0x157, {W(150), W(1), W(2), W(0)}));
    ASSERT_TRUE(s.Send(0x157, {W(151), W(1), W(2), W(0)}));
    ASSERT_TRUE(s.Send(0x158, {W(2), W(9)}));
    ASSERT_TRUE(s.Send(0x158, {W(3), W(9)})); // nothing pending: still announced
    // Replacing an item takes its entry out of the lists that hold it.
    ASSERT_TRUE(s.Send(0x15f, IGeneral(150, 11)));
    ASSERT_TRUE(s.Send(0x15f, IGeneral(150, 11)));
    EXPECT_EQ(s.Trace(), (std::vector<std::string>{"100000f5 2", "100000f5 3", "100000f5 2"}));
    ItemCliReset();
    EXPECT_EQ(s.Trace(), (std::vector<std::string>{"100000f5 2", "100000f5 3"}));
    EXPECT_FALSE(ItemCliValidate(150));
}

TEST(ItemCliRequests, SendersAndTheirBytes)
{
    ItemSession s;
    s.Setup();
    ASSERT_TRUE(s.Send(0x161, IFull(160, ITEM_TYPE_BAG)));
    ItemCliRequestEquipBag(160, 2);
    ItemCliRequestMoveBag(100, 0, 255);
    ItemCliRequestMoveBag(100, 0, 3);
    ItemCliRequestDestroyItem(999); // no such item: nothing
    const uint32_t unlocks[2] = {5, 389};
    ItemCliRequestPvpItem(7, 3, 2, unlocks, 4, 2, 1);
    std::vector<Message> sent = s.Sent();
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ(sent[0].id, 0x6b);
    EXPECT_EQ(sent[0].values[1].words[0], 3u);
    EXPECT_EQ(sent[1].values[2].words[0], 0u);
    EXPECT_EQ(sent[2].values[2].words[0], 4u);
    EXPECT_EQ(sent[3].id, 0x86);
    EXPECT_EQ(sent[3].values[2].bytes, (std::vector<uint8_t>{5, 0, 0x85, 1}));
}

TEST(ItemTypes, TableAndComponentFits)
{
    EXPECT_EQ(ItemTypeGetEquipSlot(2), 0u);
    EXPECT_EQ(ItemTypeGetEquipSlot(24), 1u);
    EXPECT_EQ(ItemTypeGetEquipSlot(3), ITEM_EQUIP_SLOTS);
    EXPECT_EQ(ItemTypeGetEquipSlot(46), ITEM_EQUIP_SLOTS);
    EXPECT_EQ(ItemTypeGetEquipSlotMask(45), 1u << 8);
    EXPECT_EQ(ItemTypeGetEquipSlotMask(8), 0u);
    EXPECT_EQ(ItemTypeGetTextId(700), TEXTSTRS);
    // Target 37 reads bit 5 of the base's fit bits: 0x1e9 has it, 0x182 does not.
    EXPECT_TRUE(ItemComponentFitsType(37, 2));
    EXPECT_FALSE(ItemComponentFitsType(37, 4));
    EXPECT_TRUE(ItemComponentFitsType(12, 12));
    // Exactly one kind flag; 0x4000000 wants base flag 0x8000000 and fit bit 6.
    EXPECT_FALSE(ItemComponentFitsFlags(0x10000 | 0x100000, 2, 0, true));
    EXPECT_TRUE(ItemComponentFitsFlags(0x10000, 2, 0, true));
    EXPECT_FALSE(ItemComponentFitsFlags(0x10000, 2, 0x42, true));
    EXPECT_TRUE(ItemComponentFitsFlags(0x10000, 2, 0x42, false));
    EXPECT_TRUE(ItemComponentFitsFlags(0x4000000, 2, 0x8000000, true));
    EXPECT_FALSE(ItemComponentFitsFlags(0x4000000, 2, 0, true));
}

namespace
{
struct RecordingTimer : ItemTimer
{
    RecordingTimer() : ItemTimer(1) {}
    std::vector<std::string> fired;

protected:
    void Fire(uint32_t key, uint32_t value) override { fired.push_back(std::to_string(key) + "=" + std::to_string(value)); }
    void OnCancel(uint32_t key, uint32_t) override { fired.push_back("cancel " + std::to_string(key)); }
};

// Moves the agents' synchronised clock with server ticks (message 30) to `target`.
void ITickTo(GameSession& s, uint32_t target)
{
    uint32_t left = target - AgentGetTime();
    while (left)
    {
        const uint32_t step = left > 0x7FFFFFFF ? 0x7FFFFFFF : left;
        ASSERT_TRUE(s.Send(30, {W(step)}));
        left -= step;
    }
}
} // namespace

TEST(ItemTimerQueue, OrderCancelAndTheClockWrap)
{
    GameSession s({});
    ITickTo(s, 0xFFFFF000);
    RecordingTimer* timer = new RecordingTimer;
    // Due after the wrap, then before it: the earlier one is the head.
    timer->Set(10, 0x2000, 1);
    timer->Set(11, 0x800, 2);
    ITickTo(s, 0xFFFFF900);
    EXPECT_EQ(timer->fired, (std::vector<std::string>{"11=2"}));
    ITickTo(s, 0x1000);
    EXPECT_EQ(timer->fired, (std::vector<std::string>{"11=2", "10=1"}));

    // Entries due together fire in the reverse order of their setting; cancelling the head
    // re-arms for the next.
    timer->fired.clear();
    timer->Set(20, 100, 0);
    timer->Set(21, 100, 0);
    timer->Set(22, 50, 0);
    timer->Cancel(22);
    timer->Set(23, 0, 7); // at once
    ITickTo(s, 0x1000 + 60);
    EXPECT_EQ(timer->fired, (std::vector<std::string>{"cancel 22", "23=7"}));
    ITickTo(s, 0x1000 + 100);
    EXPECT_EQ(timer->fired, (std::vector<std::string>{"cancel 22", "23=7", "21=0", "20=0"}));
    timer->Set(30, 100, 0);
    ItemTimer::Destroy(timer); // cancels what is left
}
