// The inventory window, its bag bar and bag windows on the real item client, fed by the realm's
// codec: which bag opens on clicks, hovers and control messages, what the parent is told, the
// preference that remembers the bag, drops on bag buttons and slots, and item messages that name
// slots the bag does not have.
#include "Tests/Support/GameSession.h"
#include "Tests/Support/ScopeTimeout.h"
#include "Tests/Support/TestSupport.h"
#include "Tests/Support/Ui/UiContent.h"
#include "Vy/Item/ItemCli.h"
#include "Vy/Pref/Pref.h"
#include "Vy/Ui/Inventory/InvRules.h"
#include "Vy/Ui/Inventory/Inventory.h"
#include "Vy/Ui/Items/GmItemHelpers.h"
#include "Vy/Ui/Items/GmGold.h"
#include "Vy/Ui/Items/GmGoldEdit.h"
#include "Vy/Ui/Items/GmItemSplit.h"
#include "Vy/Ui/Hud/GmAgentDoll.h"
#include "Vy/Ui/Hud/GmItemImage.h"
#include "Vy/Ui/Hud/HudPosseRoster.h"
#include "Vy/Ui/Templates/TemplatesStorageMenu.h"
#include "Vy/Ui/Templates/TemplatesWindows.h"

#include "Engine/Controls/CtlButton.h"
#include "Engine/Controls/CtlEdit.h"
#include "Engine/Controls/CtlList.h"
#include "Engine/Controls/CtlPage.h"

#include "Engine/Frame/FrameInput.h"

#include "Base/Rtl/Str.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

using namespace Realm;

namespace
{

std::vector<std::string> s_parentLog;
uint32_t s_bagPref = 0;
const InvBagPref MEMORY_PREF = {[] { return s_bagPref; }, [](uint32_t v) { s_bagPref = v; }};
uint32_t s_veto = 0;

// The inventory's parent: logs the notifications and answers the query (9) with s_veto.
uintptr_t IInvParentProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    if (hdr.msgId == FRAME_MSG_NOTIFY)
    {
        const FrameNotifyMsg& n = *(const FrameNotifyMsg*)wparam;
        if (n.notifyId == 9 && n.wparam)
            *(uint32_t*)n.wparam = s_veto;
        else if (n.notifyId >= 7) // the inventory's own
            s_parentLog.push_back(std::to_string(n.notifyId) + ":" + std::to_string(n.wparam));
    }
    return FrameDefProc(hdr, wparam, lparam);
}

std::string IWordsText(uintptr_t wparam, unsigned words)
{
    const uint32_t* p = (const uint32_t*)wparam;
    std::string text;
    for (unsigned at = 0; at < words; ++at)
        text += (at ? "," : "") + std::to_string(p[at]);
    return text;
}

std::vector<Value> IInvItem(uint32_t item, uint32_t type, uint32_t quantity = 1)
{
    return {W(item), W(0x1000), W(type), W(0), W(0), W(0), W(0), W(0), W(10),
            W(0),    W(quantity), T(std::u16string(1, (char16_t)0x1F4)), W(0)};
}

// Inventory 7: backpack (bag 1, slot 0, 5 slots) holding a stack of 10 (item 100) and an armour
// (101), a bag (bag 4, slot 1, 3 slots, item 130) holding item 133, a bag in slot 3 (bag 5,
// item 132, empty), the equipment (bag 2) with the armour 102 on; item 131 an empty bag lying in
// the backpack.
struct InvSession : GameSession
{
    InvSession()
        : GameSession({{INV_MSG_MOVE, [](uintptr_t w) { return IWordsText(w, 4); }},
                       {INV_MSG_EQUIP, [](uintptr_t w) { return IWordsText(w, 2); }}})
    {
        InvSetBagPref(&MEMORY_PREF);
        InvSetStoragePagePref(&MEMORY_PREF);
        s_bagPref = 0;
        s_parentLog.clear();
        s_veto = 0;
        EXPECT_TRUE(Send(0x144, {W(7), W(0)}));
        for (const auto& [item, type, quantity] : std::vector<std::tuple<uint32_t, uint32_t, uint32_t>>{
                 {100, 11, 10}, {101, 4, 1}, {102, 4, 1}, {130, 3, 1}, {131, 3, 1}, {132, 3, 1}, {133, 11, 1}})
            EXPECT_TRUE(Send(0x161, IInvItem(item, type, quantity)));
        EXPECT_TRUE(Send(0x13f, {W(7), W(1), W(0), W(1), W(5), W(0)}));
        EXPECT_TRUE(Send(0x13f, {W(7), W(1), W(1), W(4), W(3), W(130)}));
        EXPECT_TRUE(Send(0x13f, {W(7), W(1), W(3), W(5), W(2), W(132)}));
        EXPECT_TRUE(Send(0x13f, {W(7), W(2), W(21), W(2), W(9), W(0)}));
        EXPECT_TRUE(Send(0x13e, {W(7), W(100), W(1), W(0)}));
        EXPECT_TRUE(Send(0x13e, {W(7), W(101), W(1), W(1)}));
        EXPECT_TRUE(Send(0x13e, {W(7), W(131), W(1), W(2)}));
        EXPECT_TRUE(Send(0x13e, {W(7), W(133), W(4), W(0)}));
        EXPECT_TRUE(Send(0x13e, {W(7), W(102), W(2), W(2)}));
        EXPECT_EQ(ErrorLines(), 0u);
        Sent();
        Trace();
        m_parent = FrameCreate(0, 0, 0x7E000001, IInvParentProc, 0, nullptr);
    }
    ~InvSession()
    {
        InvSetBagPref(nullptr);
        InvSetStoragePagePref(nullptr);
    }

    unsigned Open(uintptr_t aggregate = 0)
    {
        m_inv = FrameCreate(m_parent, 0x300, 1, InvProc, aggregate, nullptr);
        return m_inv;
    }
    // The open bag window's slot (0: none).
    unsigned OpenBag() const
    {
        for (unsigned b = 0; b < INV_BAG_BUTTONS; ++b)
            if (const unsigned bag = FrameGetChild(m_inv, b); bag && FrameIsShown(bag))
                return b + 1;
        return 0;
    }
    void BarNotify(uint32_t code, uint32_t slot)
    {
        const unsigned bar = FrameGetChild(m_inv, INV_CHILD_BAR);
        FrameNotifyParent(FrameGetChild(bar, slot), code == 7 ? INV_SLOT_NOTIFY_CLICK : INV_SLOT_NOTIFY_HOVER, 0, 0);
    }
    // What a slot tells its parent when an item is dropped on it (the slot's own rules are
    // InvRules').
    static void Drop(unsigned slot, uint32_t item, bool shift = false)
    {
        const uint32_t words[2] = {item, shift ? 1u : 0u};
        FrameNotifyParent(slot, INV_SLOT_NOTIFY_DROP, (uintptr_t)words, 0);
    }

    unsigned m_parent = 0, m_inv = 0;
};

} // namespace

TEST(InvWindow, BarClicksAndControlMessagesOpenAndCloseBags)
{
    InvSession s;
    ASSERT_NE(s.Open(), 0u);
    EXPECT_EQ(s.OpenBag(), 0u); // no remembered bag
    s.BarNotify(7, 1);
    EXPECT_EQ(s.OpenBag(), 2u);
    EXPECT_EQ(s_bagPref, 2u);
    EXPECT_EQ(s_parentLog, (std::vector<std::string>{"8:0", "7:1"}));
    s_parentLog.clear();
    // The open bag's button leaves it open.
    s.BarNotify(7, 1);
    EXPECT_EQ(s.OpenBag(), 2u);
    // Slot 2 holds no bag: nothing opens and the open bag closes.
    s.BarNotify(7, 2);
    EXPECT_EQ(s.OpenBag(), 0u);
    s.BarNotify(7, 3);
    EXPECT_EQ(s.OpenBag(), 4u);
    // 86 opens, 87 toggles.
    FrameSendMsg(s.m_inv, 86, 0, 0);
    EXPECT_EQ(s.OpenBag(), 1u);
    FrameSendMsg(s.m_inv, 86, 0, 0);
    EXPECT_EQ(s.OpenBag(), 1u);
    FrameSendMsg(s.m_inv, 87, 0, 0);
    EXPECT_EQ(s.OpenBag(), 0u);
    EXPECT_EQ(s_bagPref, 1u); // closing keeps the preference
    // The parent holds the fifth bag: 86 and 87 are refused.
    s_veto = 1;
    FrameSendMsg(s.m_inv, 87, 1, 0);
    EXPECT_EQ(s.OpenBag(), 0u);
    // A drag hovering over a button opens its bag unless the parent holds the fifth bag.
    s.BarNotify(8, 3);
    EXPECT_EQ(s.OpenBag(), 0u);
    s_veto = 0;
    s.BarNotify(8, 3);
    EXPECT_EQ(s.OpenBag(), 4u);
    s.BarNotify(8, 2); // no bag there
    EXPECT_EQ(s.OpenBag(), 4u);
    // A bag button index past the bar is logged and ignored.
    s.ErrorLines();
    const unsigned bar = FrameGetChild(s.m_inv, INV_CHILD_BAR);
    EXPECT_NE(FrameGetChild(bar, INV_BAR_CHILD_TRASH), 0u);
    FrameNotifyParent(bar, 7, 9, 0);
    EXPECT_EQ(s.ErrorLines(), 1u);
}

TEST(InvWindow, TheFifthBagSendsNoNoticeAndAggregateModeIgnoresTheBar)
{
    InvSession s;
    ASSERT_TRUE(s.Send(0x161, IInvItem(134, 3)));
    ASSERT_TRUE(s.Send(0x13f, {W(7), W(1), W(4), W(6), W(2), W(134)}));
    s.Open();
    s.BarNotify(7, 4);
    EXPECT_EQ(s.OpenBag(), 5u);
    EXPECT_EQ(s_parentLog, (std::vector<std::string>{"7:4"}));
    FrameDestroy(s.m_inv);

    s_parentLog.clear();
    s_bagPref = 0;
    s.Open(1);
    s.BarNotify(7, 0);
    EXPECT_EQ(s.OpenBag(), 0u);
    EXPECT_TRUE(s_parentLog.empty());
    FrameDestroy(s.m_inv);

    // Made while the parent holds the fifth bag: it opens bag slot 4.
    s_veto = 1;
    s.Open();
    EXPECT_EQ(s.OpenBag(), 5u);
}

// While the aggregate view holds bags 0 to 3, the game view keeps the inventory on the fifth bag
// (84, or the query at creation) and gives the player's own bag back when the view closes (85):
// the fifth bag shown for the view is not what the window remembers.
TEST(InvWindow, TheFifthBagShownForTheAggregateViewGivesTheOwnBagBack)
{
    InvSession s;
    ASSERT_TRUE(s.Send(0x161, IInvItem(134, 3)));
    ASSERT_TRUE(s.Send(0x13f, {W(7), W(1), W(4), W(6), W(2), W(134)}));
    s_bagPref = 2;
    s.Open();
    EXPECT_EQ(s.OpenBag(), 2u);
    FrameSendMsg(s.m_inv, 84, 0, 0);
    EXPECT_EQ(s.OpenBag(), 5u);
    EXPECT_EQ(s_bagPref, 2u);
    FrameSendMsg(s.m_inv, 85, 0, 0);
    EXPECT_EQ(s.OpenBag(), 2u);
    FrameSendMsg(s.m_inv, 85, 0, 0); // already there
    EXPECT_EQ(s.OpenBag(), 2u);
    // No bag open: 84 leaves it so.
    FrameSendMsg(s.m_inv, 87, 1, 0);
    EXPECT_EQ(s.OpenBag(), 0u);
    FrameSendMsg(s.m_inv, 84, 0, 0);
    EXPECT_EQ(s.OpenBag(), 0u);
    FrameDestroy(s.m_inv);

    // Made while the aggregate view is open: the fifth bag, and the own bag after it.
    s_veto = 1;
    s.Open();
    EXPECT_EQ(s.OpenBag(), 5u);
    EXPECT_EQ(s_bagPref, 2u);
    s_veto = 0;
    FrameSendMsg(s.m_inv, 85, 0, 0);
    EXPECT_EQ(s.OpenBag(), 2u);
}

TEST(InvWindow, TheRememberedBagOpensAndClosesWhenItsSlotChanges)
{
    InvSession s;
    s_bagPref = 2;
    s.Open();
    EXPECT_EQ(s.OpenBag(), 2u);
    const unsigned bag = FrameGetChild(s.m_inv, 1);
    ASSERT_NE(bag, 0u);
    EXPECT_NE(FrameGetChild(bag, INV_BAG_CHILD_FIRST_SLOT + 2), 0u);
    EXPECT_EQ(FrameGetChild(bag, INV_BAG_CHILD_FIRST_SLOT + 3), 0u); // 3 slots
    // The bags of slots 1 and 3 change places: the window closes.
    ASSERT_TRUE(s.Send(0x14c, {W(7), W(1), W(3)}));
    EXPECT_EQ(s.OpenBag(), 0u);
    EXPECT_FALSE(FrameIsValid(bag));
}

TEST(InvWindow, DropsOnSlotsAndBagButtons)
{
    InvSession s;
    s_bagPref = 1;
    s.Open();
    const unsigned bag = FrameGetChild(s.m_inv, 0);
    ASSERT_NE(bag, 0u);
    // On a backpack slot: the move message, split only for stacks of 2 or more.
    InvSession::Drop(FrameGetChild(bag, INV_BAG_CHILD_FIRST_SLOT + 4), 100, true);
    InvSession::Drop(FrameGetChild(bag, INV_BAG_CHILD_FIRST_SLOT + 4), 101, true);
    InvSession::Drop(FrameGetChild(bag, INV_BAG_CHILD_FIRST_SLOT + 3), 131);
    EXPECT_EQ(s.Trace(), (std::vector<std::string>{"100001a3 100,0,4,1", "100001a3 101,0,4,0",
                                                   "100001a3 131,0,3,0"}));

    // On bag buttons.
    struct Row
    {
        const char* what;
        unsigned button;
        uint32_t item;
        std::vector<std::string> wire;
        std::vector<std::string> trace;
    };
    const Row rows[] = {
        {"a bag in use holding items, on a filled button: swap", 3, 130, {"116 1,3"}, {}},
        {"a bag in use holding items, on an empty button: swap", 2, 130, {"116 1,2"}, {}},
        {"an empty bag in use on a filled button: moved into that bag", 1, 132, {"125 132,4,0"}, {}},
        {"an empty bag in use on an empty button: swap", 4, 132, {"116 3,4"}, {}},
        {"a loose bag on an empty button: equipped there", 2, 131, {"107 131,3"}, {}},
        {"a loose bag on a filled button: moved into the bag", 1, 131, {}, {"100001a3 131,1,255,0"}},
        {"an equipped item: unequipped into the bag", 1, 102, {"79 2,4,255"}, {}},
        {"an item: moved into the bag", 3, 100, {}, {"100001a3 100,3,255,0"}},
    };
    const unsigned bar = FrameGetChild(s.m_inv, INV_CHILD_BAR);
    const GmItemAgents agents = {[] { return 50u; }, [](unsigned*) -> const CharHero* { return nullptr; }};
    GmItemHelpersSetAgents(&agents);
    for (const Row& r : rows)
    {
        InvSession::Drop(FrameGetChild(bar, r.button), r.item);
        std::vector<std::string> wire;
        for (const Message& m : s.Sent())
        {
            std::string line = std::to_string(m.id);
            char sep = ' ';
            for (const Value& v : m.values)
                for (uint32_t w : v.words)
                    line += sep + std::to_string(w), sep = ',';
            wire.push_back(line);
        }
        EXPECT_EQ(wire, r.wire) << r.what;
        EXPECT_EQ(s.Trace(), r.trace) << r.what;
    }
    GmItemHelpersSetAgents(nullptr);
}

TEST(InvWindow, ItemMessagesPastTheBagAreLoggedAndIgnored)
{
    InvSession s;
    s_bagPref = 2;
    s.Open();
    const unsigned bag = FrameGetChild(s.m_inv, 1);
    ASSERT_NE(bag, 0u);
    const uint32_t past[4] = {7, 133, 1, 3};
    s.ErrorLines();
    FrameBroadcastMsg(ITEM_MSG_ADD, (uintptr_t)past, 0);
    FrameBroadcastMsg(ITEM_MSG_REMOVE, (uintptr_t)past, 0);
    EXPECT_EQ(s.ErrorLines(), 2u);
    // The server moves item 100 into the bag's last slot: that slot shows it.
    ASSERT_TRUE(s.Send(0x14b, {W(7), W(100), W(4), W(2)}));
    const unsigned image = FrameGetChild(FrameGetChild(bag, INV_BAG_CHILD_FIRST_SLOT + 2), 0);
    ASSERT_NE(image, 0u);
    EXPECT_EQ(FrameSendMsg(image, 84, 0, 0), 100u);
}

TEST(InvWindow, ItemMessagesOfOtherInventoriesLeaveTheBagsAlone)
{
    InvSession s;
    s_bagPref = 2;
    s.Open();
    const unsigned bag = FrameGetChild(s.m_inv, 1);
    ASSERT_NE(bag, 0u);
    const auto shown = [&](unsigned index) {
        const unsigned image = FrameGetChild(FrameGetChild(bag, INV_BAG_CHILD_FIRST_SLOT + index), 0);
        return image ? (uint32_t)FrameSendMsg(image, 84, 0, 0) : 0u;
    };
    ASSERT_EQ(shown(0), 133u);
    // A hero's inventory (8) has a bag slot 1 too: none of its messages reach the player's bag.
    const uint32_t added[4] = {8, 100, 1, 1}, removed[4] = {8, 133, 1, 0}, swapped[3] = {8, 1, 3},
                   gone[2] = {8, 1};
    FrameBroadcastMsg(ITEM_MSG_ADD, (uintptr_t)added, 0);
    FrameBroadcastMsg(ITEM_MSG_REMOVE, (uintptr_t)removed, 0);
    FrameBroadcastMsg(ITEM_MSG_BAG_SWAP, (uintptr_t)swapped, 0);
    FrameBroadcastMsg(ITEM_MSG_BAG_REMOVE, (uintptr_t)gone, 0);
    EXPECT_TRUE(FrameIsValid(bag));
    EXPECT_EQ(s.OpenBag(), 2u);
    EXPECT_EQ(shown(0), 133u);
    EXPECT_EQ(shown(1), 0u);
    // The same message of the player's inventory (7) does.
    const uint32_t mine[4] = {7, 133, 1, 0};
    FrameBroadcastMsg(ITEM_MSG_REMOVE, (uintptr_t)mine, 0);
    EXPECT_EQ(shown(0), 0u);
}

TEST(InvWindow, ASplitMoveAsksForTheCountAndMovesThatMany)
{
    InvSession s;
    const unsigned view = FrameCreate(0, 0, 0x7E000003, FrameDefProc, 0, nullptr);
    FrameSetRect(view, {0, 0}, {800, 600});
    const unsigned feed = FrameCreate(view, 0, INV_ACTION_FEED_CODE, InvActionFeedProc, 0, nullptr);
    ASSERT_NE(feed, 0u);
    const auto wire = [&] {
        std::vector<std::string> lines;
        for (const Message& m : s.Sent())
        {
            std::string line = std::to_string(m.id);
            char sep = ' ';
            for (const Value& v : m.values)
                for (uint32_t w : v.words)
                    line += sep + std::to_string(w), sep = ',';
            lines.push_back(line);
        }
        return lines;
    };
    // Without the split flag, or for a single item, the whole stack moves at once.
    const uint32_t whole[4] = {100, 1, 2, 0}, single[4] = {101, 1, 2, 1};
    FrameBroadcastMsg(INV_MSG_MOVE, (uintptr_t)whole, 0);
    FrameBroadcastMsg(INV_MSG_MOVE, (uintptr_t)single, 0);
    EXPECT_EQ(FrameGetChild(feed, 0), 0u);
    EXPECT_EQ(wire(), (std::vector<std::string>{"114 100,4,2", "114 101,4,2"}));

    // The split flag on a stack of 10 asks first; OK moves the chosen count there.
    const uint32_t split[4] = {100, 1, 2, 1};
    FrameBroadcastMsg(INV_MSG_MOVE, (uintptr_t)split, 0);
    const unsigned dialog = FrameGetChild(feed, 0);
    ASSERT_NE(dialog, 0u);
    EXPECT_TRUE(wire().empty());
    const unsigned edit = FrameGetChild(dialog, GM_ITEM_SPLIT_CHILD_EDIT);
    CtlEditSetText(edit, u"3");
    FrameNotifyParent(edit, 7, 0, 0);
    FrameSendMsg(FrameGetChild(dialog, GM_ITEM_SPLIT_CHILD_OK), CTLBTN_MSG_CLICK, 0, 0);
    EXPECT_FALSE(FrameIsValid(dialog));
    EXPECT_EQ(wire(), (std::vector<std::string>{"117 100,3,4,2"}));
    FrameDestroy(view);
}

namespace
{

// The load requests the equipment template menu broadcasts, as {type, agent}.
std::vector<std::string> s_loadAsks;
uintptr_t ILoadListenerProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    if (hdr.msgId == TEMPLATES_MSG_OPEN_LOAD && wparam)
    {
        const uintptr_t* record = (const uintptr_t*)wparam;
        s_loadAsks.push_back(std::to_string(record[0]) + "," + std::to_string(record[1]));
    }
    return FrameDefProc(hdr, wparam, lparam);
}

} // namespace

TEST(InvWindow, TheEquipmentPanelShowsTheOwnCharacterOrAHero)
{
    InvSession s;
    static const CharHero hero = {1, 60, 8, 0, {}, 0};
    const GmItemAgents agents = {[] { return 50u; },
                                 [](unsigned* cursor) -> const CharHero* { return (*cursor)++ == 0 ? &hero : nullptr; }};
    GmItemHelpersSetAgents(&agents);
    const unsigned panel = FrameCreate(s.m_parent, 0x300, INV_CHILD_EQUIPMENT, InvEquipmentProc, 0, nullptr);
    ASSERT_NE(panel, 0u);
    FrameSendMsg(panel, INV_EQUIP_MSG_SHOW, 50, 0);
    const auto shownItem = [&](uint32_t equipSlot) {
        const unsigned image = FrameGetChild(FrameGetChild(panel, INV_EQUIP_CHILD_FIRST + equipSlot), 0);
        return image ? (uint32_t)FrameSendMsg(image, 84, 0, 0) : 0u;
    };
    const auto shown = [&](uint32_t code) { return FrameIsShown(FrameGetChild(panel, code)); };
    EXPECT_EQ(shownItem(2), 102u); // the armour on the chest
    EXPECT_EQ(shownItem(0), 0u);
    for (uint32_t code : std::initializer_list<uint32_t>{INV_EQUIP_CHILD_SETS, INV_EQUIP_CHILD_GOLD, INV_EQUIP_CHILD_CAPE, INV_EQUIP_CHILD_FIRST + 7,
                          INV_EQUIP_CHILD_FIRST + 8, INV_EQUIP_CHILD_VIS_FIRST + 1, INV_EQUIP_CHILD_VIS_FIRST + 3})
        EXPECT_TRUE(shown(code)) << code;
    EXPECT_FALSE(shown(INV_EQUIP_CHILD_VIS_FIRST)); // no guild: no cape menu
    // The form places the slots and menus by their names.
    for (const auto& [name, code] : std::initializer_list<std::pair<const char16_t*, uint32_t>>{
             {u"PrimaryHand", 3}, {u"SecondaryHand", 4}, {u"ChestArmor", 5}, {u"LegArmor", 6}, {u"Helm", 7},
             {u"Boots", 8}, {u"Gloves", 9}, {u"Costume1", 10}, {u"Costume2", 11}, {u"Cape", 15}, {u"SaveLoad", 16},
             {u"VisCape", 17}, {u"VisHelm", 18}, {u"VisCostume1", 19}, {u"VisCostume2", 20}})
        EXPECT_EQ(FrameFindChildByName(FrameGetObject(panel), StrHashI(name)), FrameGetObject(FrameGetChild(panel, code)))
            << code;
    uint32_t asked = 0;
    FrameBroadcastMsg(INV_MSG_ASK_AGENT, (uintptr_t)&asked, 0);
    EXPECT_EQ(asked, 50u);
    // The doll wears the shown character; the template menu asks for its equipment templates (it
    // stays hidden: the player has no flag 11).
    const unsigned doll = FrameGetChild(panel, INV_EQUIP_CHILD_DOLL);
    ASSERT_NE(doll, 0u);
    EXPECT_TRUE(FrameIsShown(FrameGetChild(doll, GM_AGENT_DOLL_CHILD_DOLL)));
    const unsigned templates = FrameGetChild(panel, INV_EQUIP_CHILD_TEMPLATES);
    ASSERT_NE(templates, 0u);
    EXPECT_FALSE(FrameIsShown(templates));
    s_loadAsks.clear();
    const unsigned listener = FrameCreate(0, 0, 0x7E000002, ILoadListenerProc, 0, nullptr);
    FrameRegisterMsg(listener, TEMPLATES_MSG_OPEN_LOAD);
    const auto askLoad = [&] {
        FrameNotifyParent(FrameGetChild(templates, TEMPLATES_MENU_CHILD_DROP), 8, TEMPLATES_MENU_LOAD, 0);
    };
    askLoad();

    // Dropping the chest's own armour on it asks nothing; another item is equipped on the shown
    // character.
    const unsigned chest = FrameGetChild(panel, INV_EQUIP_CHILD_FIRST + 2);
    FrameNotifyParent(chest, INV_SLOT_NOTIFY_EQUIP, 102, 0);
    EXPECT_TRUE(s.Trace().empty());
    FrameNotifyParent(chest, INV_SLOT_NOTIFY_EQUIP, 101, 0);
    EXPECT_EQ(s.Trace(), (std::vector<std::string>{"100001a2 101,50"}));

    // The hero: the own character's parts hide; the hero's inventory is not here, so the slots empty.
    FrameSendMsg(panel, INV_EQUIP_MSG_SHOW, 60, 0);
    for (uint32_t code : std::initializer_list<uint32_t>{INV_EQUIP_CHILD_SETS, INV_EQUIP_CHILD_GOLD, INV_EQUIP_CHILD_CAPE, INV_EQUIP_CHILD_FIRST + 7,
                          INV_EQUIP_CHILD_FIRST + 8, INV_EQUIP_CHILD_VIS_FIRST, INV_EQUIP_CHILD_VIS_FIRST + 1,
                          INV_EQUIP_CHILD_VIS_FIRST + 2, INV_EQUIP_CHILD_VIS_FIRST + 3})
        EXPECT_FALSE(shown(code)) << code;
    EXPECT_TRUE(shown(INV_EQUIP_CHILD_FIRST + 2));
    EXPECT_EQ(shownItem(2), 0u);
    FrameNotifyParent(chest, INV_SLOT_NOTIFY_EQUIP, 101, 0);
    EXPECT_EQ(s.Trace(), (std::vector<std::string>{"100001a2 101,60"}));
    FrameBroadcastMsg(INV_MSG_ASK_AGENT, (uintptr_t)&asked, 0);
    EXPECT_EQ(asked, 60u);
    EXPECT_TRUE(FrameIsShown(FrameGetChild(doll, GM_AGENT_DOLL_CHILD_DOLL)));
    askLoad();
    EXPECT_EQ(s_loadAsks, (std::vector<std::string>{"1,50", "1,60"}));
    FrameSendMsg(panel, INV_EQUIP_MSG_SHOW, 0, 0); // nobody: the doll empties
    EXPECT_FALSE(FrameIsShown(FrameGetChild(doll, GM_AGENT_DOLL_CHILD_DOLL)));
    FrameDestroy(listener);

    // Back to the own character; the server takes the armour off: the chest empties.
    FrameSendMsg(panel, INV_EQUIP_MSG_SHOW, 50, 0);
    EXPECT_EQ(shownItem(2), 102u);
    ASSERT_TRUE(s.Send(0x14b, {W(7), W(102), W(1), W(3)}));
    EXPECT_EQ(shownItem(2), 0u);
    GmItemHelpersSetAgents(nullptr);
}

TEST(InvWindow, AVisibilityMenuSendsOnlyANewState)
{
    InvSession s;
    const unsigned panel = FrameCreate(s.m_parent, 0x300, INV_CHILD_EQUIPMENT, InvEquipmentProc, 0, nullptr);
    const unsigned helm = FrameGetChild(panel, INV_EQUIP_CHILD_VIS_FIRST + 1);
    ASSERT_NE(helm, 0u);
    const unsigned menu = FrameGetChild(helm, 0);
    const uint32_t current = InvVisState(1, 0); // no display flags yet: state 3
    FrameNotifyParent(menu, 8, current, 0);
    EXPECT_TRUE(s.Sent().empty());
    FrameNotifyParent(menu, 8, 4, 0); // helm state 4: the second bit only
    const std::vector<Message> sent = s.Sent();
    ASSERT_EQ(sent.size(), 1u);
    std::vector<uint32_t> words;
    for (const Value& v : sent[0].values)
        words.insert(words.end(), v.words.begin(), v.words.end());
    EXPECT_EQ(words, (std::vector<uint32_t>{0x8, 0xC}));
}

namespace
{

// InvSession's player with two storage panes (bag slots 7 and 8, bags 20 and 21) and gold.
struct StorageSession : InvSession
{
    StorageSession(uint32_t carried, uint32_t storage)
    {
        EXPECT_TRUE(Send(0x13f, {W(7), W(4), W(7), W(20), W(4), W(0)}));
        EXPECT_TRUE(Send(0x13f, {W(7), W(4), W(8), W(21), W(4), W(0)}));
        if (carried)
        {
            EXPECT_TRUE(Send(0x140, {W(7), W(carried)}));
        }
        if (storage)
        {
            EXPECT_TRUE(Send(0x141, {W(7), W(storage)}));
        }
        Sent();
    }
    unsigned OpenStorage(uint32_t materials, uint32_t extra)
    {
        const uint32_t words[3] = {77, materials, extra};
        m_storage = FrameCreate(m_parent, 0x300, 2, InvAccountProc, (uintptr_t)words, nullptr);
        return m_storage;
    }
    unsigned Pages() const { return FrameGetChild(m_storage, INV_ACCOUNT_CHILD_PAGES); }
    bool TabOn(uint32_t page) const
    {
        uint32_t on = 0;
        FrameSendMsg(Pages(), 90, page, (uintptr_t)&on);
        return on != 0;
    }
    void Click(uint32_t code) { FrameSendMsg(FrameGetChild(m_storage, code), CTLBTN_MSG_CLICK, 0, 0); }
    std::vector<std::string> Wire()
    {
        std::vector<std::string> lines;
        for (const Message& m : Sent())
        {
            std::string line = std::to_string(m.id);
            char sep = ' ';
            for (const Value& v : m.values)
                for (uint32_t w : v.words)
                    line += sep + std::to_string(w), sep = ',';
            lines.push_back(line);
        }
        return lines;
    }

    unsigned m_storage = 0;
};

} // namespace

TEST(InvWindow, StoragePanesAreTabsAndTheLastNeedsTheExtraFlag)
{
    StorageSession s(0, 0);
    ASSERT_NE(s.OpenStorage(1, 0), 0u);
    ASSERT_NE(s.Pages(), 0u);
    // Two real panes; the rest are placeholders, page 13 without the extra flag too.
    EXPECT_TRUE(s.TabOn(0));
    EXPECT_TRUE(s.TabOn(1));
    EXPECT_FALSE(s.TabOn(2));
    EXPECT_FALSE(s.TabOn(13));
    EXPECT_TRUE(s.TabOn(INV_STORAGE_PAGES)); // the materials
    unsigned pane = 0;
    FrameSendMsg(s.Pages(), 88, 1, (uintptr_t)&pane);
    ASSERT_NE(pane, 0u);
    // The pane's page is the bag window of bag slot 8: its slots are there.
    EXPECT_NE(FrameGetChild(pane, INV_BAG_CHILD_FIRST_SLOT + 3), 0u);
    EXPECT_EQ(FrameGetChild(pane, INV_BAG_CHILD_FIRST_SLOT + 4), 0u);
    EXPECT_EQ(InvStorageUsablePanes(false), 13u);
    EXPECT_EQ(InvStorageUsablePanes(true), 14u);

    // Nothing to move: the buttons are disabled, and pressing them anyway asks and sends nothing.
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(s.m_storage, INV_ACCOUNT_CHILD_DEPOSIT)));
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(s.m_storage, INV_ACCOUNT_CHILD_WITHDRAW)));
    FrameNotifyParent(FrameGetChild(s.m_storage, INV_ACCOUNT_CHILD_DEPOSIT), CTLBTN_NOTIFY_CLICK, 0, 0);
    FrameNotifyParent(FrameGetChild(s.m_storage, INV_ACCOUNT_CHILD_WITHDRAW), CTLBTN_NOTIFY_CLICK, 0, 0);
    EXPECT_EQ(FrameGetChild(s.m_storage, INV_ACCOUNT_CHILD_DEPOSIT_DIALOG), 0u);
    EXPECT_EQ(FrameGetChild(s.m_storage, INV_ACCOUNT_CHILD_WITHDRAW_DIALOG), 0u);
    EXPECT_TRUE(s.Wire().empty());
}

// The storage window with all fifteen tabs, too narrow for one row: its pass returns, the tabs take
// several rows and the pages sit below the lowest, whichever pane is selected.
TEST(InvWindow, AStorageWindowWithWrappedTabsSettlesInOneLayoutPass)
{
    StorageSession s(0, 0);
    ASSERT_NE(s.OpenStorage(1, 1), 0u);
    FrameSetDefaultSize(s.m_storage, {260, 400});
    FrameSetRect(s.m_storage, {0, 0}, {260, 400});
    const unsigned pages = s.Pages();
    for (const uint32_t select : {0u, 1u})
    {
        FrameSendMsg(pages, 91, select, 0);
        {
            const ScopeTimeout timeout("The storage window's layout pass", std::chrono::seconds(20));
            FrameLayoutPass();
        }
        std::vector<float> rows;
        float lowest = 1e9f;
        for (uint32_t page = 0; page <= INV_STORAGE_PAGES; ++page)
        {
            const Rect tab = FrameGetOuterRect(FrameGetChild(pages, ~page));
            if (std::find(rows.begin(), rows.end(), tab.y0) == rows.end())
                rows.push_back(tab.y0);
            lowest = std::min(lowest, tab.y0);
        }
        EXPECT_GE(rows.size(), 2u) << select;
        CtlPageMetrics metrics = {};
        FrameSendMsg(pages, 92, 0, (uintptr_t)&metrics);
        unsigned current = 0;
        FrameSendMsg(pages, 88, select, (uintptr_t)&current);
        ASSERT_NE(current, 0u);
        EXPECT_FLOAT_EQ(FrameGetOuterRect(current).y1, lowest - metrics.gapBelowTabs) << select;
    }
}

TEST(InvWindow, StorageGoldMovesOneCoinAtOnceAndMoreThroughTheDialog)
{
    {
        StorageSession s(1, 1);
        s.OpenStorage(0, 1);
        EXPECT_TRUE(s.TabOn(1));
        s.Click(INV_ACCOUNT_CHILD_DEPOSIT);
        s.Click(INV_ACCOUNT_CHILD_WITHDRAW);
        EXPECT_EQ(s.Wire(), (std::vector<std::string>{"124 0,2", "124 2,0"}));
    }
    StorageSession s(100000, 5000);
    s.OpenStorage(0, 0);
    // A full purse: withdrawing is off, even for a storage-gold drag that ended elsewhere.
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(s.m_storage, INV_ACCOUNT_CHILD_WITHDRAW)));
    FrameNotifyParent(FrameGetChild(s.m_storage, INV_ACCOUNT_CHILD_GOLD), GM_GOLD_NOTIFY_DRAG_ENDED, 5, 0);
    EXPECT_EQ(FrameGetChild(s.m_storage, INV_ACCOUNT_CHILD_WITHDRAW_DIALOG), 0u);
    // Carried gold dragged onto the window is taken while any may be deposited; nothing else is.
    EXPECT_EQ(InvStorageDropCode(GM_GOLD_DRAG_KIND_CARRIED, 100000), 5);
    EXPECT_EQ(InvStorageDropCode(GM_GOLD_DRAG_KIND_CARRIED, 0), 0);
    EXPECT_EQ(InvStorageDropCode(GM_GOLD_DRAG_KIND_STORAGE, 100000), 0);
    EXPECT_EQ(InvStorageDropCode(INV_DRAG_ITEM, 100000), 0);
    s.Click(INV_ACCOUNT_CHILD_DEPOSIT);
    const unsigned dialog = FrameGetChild(s.m_storage, INV_ACCOUNT_CHILD_DEPOSIT_DIALOG);
    ASSERT_NE(dialog, 0u);
    const unsigned edit = FrameGetChild(dialog, GM_GOLD_SPLIT_CHILD_EDIT);
    EXPECT_EQ(FrameSendMsg(edit, GM_GOLD_EDIT_MSG_MAXIMUM, 0, 0), 100000u);
    FrameSendMsg(edit, GM_GOLD_EDIT_MSG_SET_VALUE, 30000, 0);
    FrameSendMsg(FrameGetChild(dialog, GM_GOLD_SPLIT_CHILD_OK), CTLBTN_MSG_CLICK, 0, 0);
    EXPECT_EQ(s.Wire(), (std::vector<std::string>{"124 70000,35000"}));
    EXPECT_FALSE(FrameIsValid(dialog));
}

// The aggregate view over the session's bags (slot 0 of 5 slots, slot 1 of 3, slot 3 an empty bag
// of 2, none in slot 2), 300 units wide (a list of 293, seven columns and the window's six): apart, each bag of seven flexible columns is one row (56
// units) and a gap of 4 follows it; joined by flag 87 the grid continues from bag to bag without
// backgrounds (rows of 50), and the last bag, whose two slots fit in the row the others began,
// measures 1 and gives that unit back.
TEST(InvWindow, TheAggregateViewStacksTheCarriedBagsApartOrAsOneGrid)
{
    InvSession s;
    PrefResetForTests();
    const unsigned window = FrameCreate(s.m_parent, 0x300, 2, InvAggregateProc, 0, nullptr);
    ASSERT_NE(window, 0u);
    FrameSetDefaultSize(window, {300, 400}); // else its own default size wins over the rect
    FrameSetRect(window, {0, 0}, {300, 400});
    const unsigned view = FrameGetChild(window, INV_AGGREGATE_CHILD_VIEW);
    const auto check = [&](uint32_t styles, float height, float gap, float lastHeight)
    {
        FrameLayoutPass();
        EXPECT_EQ(CtlFrameListGetItemFrameId(view, 2), 0u); // no bag there
        for (const uint32_t bag : {0u, 1u, 3u})
        {
            const unsigned frame = CtlFrameListGetItemFrameId(view, bag);
            ASSERT_NE(frame, 0u) << bag;
            EXPECT_EQ(FrameTestStyles(frame, 0xF000), styles) << bag;
        }
        const Rect first = CtlFrameListGetItemRect(view, 0), second = CtlFrameListGetItemRect(view, 1),
                   last = CtlFrameListGetItemRect(view, 3);
        EXPECT_FLOAT_EQ(first.y1 - first.y0, height);
        EXPECT_FLOAT_EQ(second.y1 - second.y0, height);
        EXPECT_FLOAT_EQ(last.y1 - last.y0, lastHeight);
        EXPECT_FLOAT_EQ(first.y0 - second.y1, gap);
        EXPECT_FLOAT_EQ(second.y0 - last.y1, gap);
        EXPECT_FLOAT_EQ(FrameMeasure(window, {300, 0}).y, first.y1 - last.y0);
    };
    check(INV_BAG_STYLE_WIDE, 56, 4, 56);
    EXPECT_FLOAT_EQ(InvAggregateHeight({56, 56, 56}, false), 176);

    PrefSetFlagRaw(INV_PREF_FLAG_JOINED_BAGS, 1, 0); // rebuilds
    check(0x7000, 50, 0, 1);

    // The list's own rules: an empty bag measured 1 gives its unit back only when joined; the
    // height of no bags is 0, never the gap's negative.
    EXPECT_EQ(InvAggregateTops({50, 1, 50}, true, 200), (std::vector<float>{200, 150, 150}));
    EXPECT_EQ(InvAggregateTops({50, 1, 50}, false, 200), (std::vector<float>{200, 146, 141}));
    EXPECT_FLOAT_EQ(InvAggregateHeight({50, 1, 50}, true), 101);
    EXPECT_FLOAT_EQ(InvAggregateHeight({}, false), 0);
}

// The upgrade confirmation over the armour 101 whose upgrade 133 would give way to item 100: the
// texts and picture are there; the replace button confirms (130) alone and the window goes at
// once; the cancel button, or any other close, cancels (129) once.
TEST(InvWindow, TheUpgradeConfirmationConfirmsOrCancelsOnce)
{
    InvSession s;
    const uint32_t words[4] = {101, 1, 133, 100};
    const auto ids = [&]
    {
        std::vector<uint16_t> out;
        for (const Message& m : s.Sent())
            out.push_back(m.id);
        return out;
    };
    const auto click = [](unsigned window, uint32_t button)
    { FrameNotifyParent(FrameGetChild(window, button), CTLBTN_NOTIFY_CLICK, 0, 0); };

    unsigned window = FrameCreate(s.m_parent, 0x300, 3, InvUpgradeProc, (uintptr_t)words, nullptr);
    for (const uint32_t child : {INV_UPGRADE_CHILD_CANCEL, INV_UPGRADE_CHILD_REPLACE, INV_UPGRADE_CHILD_QUESTION,
                                 INV_UPGRADE_CHILD_DETAIL, INV_UPGRADE_CHILD_IMAGE, INV_UPGRADE_CHILD_NAME})
        EXPECT_NE(FrameGetChild(window, child), 0u) << child;
    click(window, INV_UPGRADE_CHILD_REPLACE);
    EXPECT_FALSE(FrameIsValid(window));
    EXPECT_EQ(ids(), (std::vector<uint16_t>{130}));

    window = FrameCreate(s.m_parent, 0x300, 3, InvUpgradeProc, (uintptr_t)words, nullptr);
    click(window, INV_UPGRADE_CHILD_CANCEL);
    EXPECT_EQ(ids(), (std::vector<uint16_t>{129}));
    if (FrameIsValid(window))
        FrameClose(window);
    EXPECT_TRUE(ids().empty());

    window = FrameCreate(s.m_parent, 0x300, 3, InvUpgradeProc, (uintptr_t)words, nullptr);
    FrameClose(window);
    EXPECT_EQ(ids(), (std::vector<uint16_t>{129}));
    // Items the client does not know: the window still asks, with empty names.
    const uint32_t unknown[4] = {900, 1, 901, 902};
    window = FrameCreate(s.m_parent, 0x300, 3, InvUpgradeProc, (uintptr_t)unknown, nullptr);
    EXPECT_NE(FrameGetChild(window, INV_UPGRADE_CHILD_QUESTION), 0u);
    FrameDestroy(window);
}

// The equipment set options: each box starts as its set's preference flag (13 to 16) and sets it
// when ticked or cleared; a notification of the explaining line changes nothing.
TEST(InvWindow, EquipmentSetBoxesShowAndSetTheirPreferenceFlags)
{
    InvSession s;
    PrefResetForTests();
    PrefSetFlagRaw(14, 1, 0);
    PrefSetFlagRaw(16, 1, 0);
    InvSetEquipSetFlagStore([](unsigned pref, uint32_t value) { PrefSetFlagRaw(pref, value, 0); });
    const unsigned window = FrameCreate(s.m_parent, 0x300, 3, InvEquipSetProc, 0, nullptr);
    ASSERT_NE(window, 0u);
    const auto box = [&](uint32_t set) { return FrameGetChild(window, set); };
    for (const auto& [set, checked] : {std::pair{1u, 0u}, {2u, 1u}, {3u, 0u}, {4u, 1u}})
    {
        ASSERT_NE(box(set), 0u) << set;
        uint32_t shown = 0;
        FrameSendMsg(box(set), CTLBTN_MSG_GET_CHECKED, 0, (uintptr_t)&shown);
        EXPECT_EQ(shown != 0, checked != 0) << set;
    }
    FrameNotifyParent(box(1), CTLBTN_NOTIFY_CHECKED, 0, 0);
    FrameNotifyParent(box(4), CTLBTN_NOTIFY_UNCHECKED, 0, 0);
    FrameNotifyParent(FrameGetChild(window, INV_EQUIP_SET_CHILD_TEXT), CTLBTN_NOTIFY_CHECKED, 0, 0);
    EXPECT_EQ(PrefGetFlag(12), 0u);
    EXPECT_EQ(PrefGetFlag(13), 1u);
    EXPECT_EQ(PrefGetFlag(14), 1u);
    EXPECT_EQ(PrefGetFlag(15), 0u);
    EXPECT_EQ(PrefGetFlag(16), 0u);
    InvSetEquipSetFlagStore(nullptr);
}

// The salvage window over the armour 101 with a component (item 131) and the kit 133: the
// component is chosen at first and salvaging it sends 123 {0}; any close but a salvage cancels
// (120) once; the kit used up ends the window; a stack (the 10 of item 100) without components
// salvages its materials (122) and stays for the next; every end but a stack's makes the game view
// forget the kit (0x10000102 {0, 0}).
TEST(InvWindow, TheSalvageWindowSalvagesTheChosenPartOrCancelsOnce)
{
    InvSession s;
    const unsigned listener = FrameCreate(0, 0, 0x7E000005, [](const FrameMsgHdr& hdr, uintptr_t w, uintptr_t l) -> uintptr_t {
        if (hdr.msgId == 0x10000102 && w)
            s_parentLog.push_back("forget " + IWordsText(w, 2));
        return FrameDefProc(hdr, w, l);
    }, 0, nullptr);
    FrameRegisterMsg(listener, 0x10000102);
    const auto sent = [&]
    {
        std::vector<std::string> out;
        for (const Message& m : s.Sent())
        {
            std::string line = std::to_string(m.id);
            for (const Value& v : m.values)
                for (const uint32_t word : v.words)
                    line += " " + std::to_string(word);
            out.push_back(line);
        }
        return out;
    };
    const auto click = [](unsigned window, uint32_t button)
    { FrameNotifyParent(FrameGetChild(window, button), CTLBTN_NOTIFY_CLICK, 0, 0); };
    const uint32_t armour[6] = {101, 131, 0, 0, 101, 133};

    unsigned window = FrameCreate(s.m_parent, 0x300, 4, InvSalvageProc, (uintptr_t)armour, nullptr);
    ASSERT_NE(window, 0u);
    const unsigned list = FrameGetChild(window, INV_SALVAGE_CHILD_OPTIONS);
    EXPECT_NE(CtlFrameListGetItemFrameId(list, 0), 0u);
    EXPECT_EQ(CtlFrameListGetItemFrameId(list, 1), 0u);
    uint32_t selected = 99;
    EXPECT_TRUE(CtlFrameListGetSelection(list, &selected));
    EXPECT_EQ(selected, 0u);
    s_parentLog.clear();
    click(window, INV_SALVAGE_CHILD_SALVAGE);
    EXPECT_FALSE(FrameIsValid(window));
    EXPECT_EQ(sent(), (std::vector<std::string>{"123 0"}));
    EXPECT_EQ(s_parentLog, (std::vector<std::string>{"forget 0,0"}));

    // Closed by its close control or the cancel button: one cancel.
    for (const bool button : {false, true})
    {
        window = FrameCreate(s.m_parent, 0x300, 4, InvSalvageProc, (uintptr_t)armour, nullptr);
        if (button)
            click(window, INV_SALVAGE_CHILD_CANCEL);
        else
            FrameClose(window);
        EXPECT_FALSE(FrameIsValid(window) && !FrameIsDestroying(window)) << button;
        EXPECT_EQ(sent(), (std::vector<std::string>{"120"})) << button;
    }

    // The kit leaves its bag: the window goes without a request.
    window = FrameCreate(s.m_parent, 0x300, 4, InvSalvageProc, (uintptr_t)armour, nullptr);
    ASSERT_TRUE(s.Send(0x14d, {W(7), W(133)}));
    EXPECT_FALSE(FrameIsValid(window) && !FrameIsDestroying(window));
    EXPECT_TRUE(sent().empty());

    // A stack without components: the materials, and the window stays, enabled again.
    s_parentLog.clear();
    const uint32_t stack[6] = {100, 0, 0, 0, 100, 101};
    window = FrameCreate(s.m_parent, 0x300, 4, InvSalvageProc, (uintptr_t)stack, nullptr);
    click(window, INV_SALVAGE_CHILD_SALVAGE);
    EXPECT_TRUE(FrameIsValid(window));
    EXPECT_TRUE(FrameIsEnabled(window));
    EXPECT_EQ(sent(), (std::vector<std::string>{"122"}));
    FrameDestroy(window);
    EXPECT_TRUE(s_parentLog.empty());
    FrameDestroy(listener);
}

// An item that yields materials (it has a formula) offers the materials option; without an item
// of its own name the option shows the materials' text and has no tooltip (it asserted on the
// missing name before).
TEST(InvWindow, TheMaterialsOptionOfAnUnnamedItemHasNoTooltip)
{
    InvSession s;
    std::vector<Value> ore = IInvItem(140, 11, 5);
    ore[5] = W(5); // a formula
    ASSERT_TRUE(s.Send(0x161, ore));
    ASSERT_TRUE(s.Send(0x13e, {W(7), W(140), W(1), W(3)}));
    const uint32_t words[6] = {140, 0, 0, 0, 140, 133};
    const unsigned window = FrameCreate(s.m_parent, 0x300, 4, InvSalvageProc, (uintptr_t)words, nullptr);
    ASSERT_NE(window, 0u);
    const unsigned entry = CtlFrameListGetItemFrameId(FrameGetChild(window, INV_SALVAGE_CHILD_OPTIONS), 3);
    ASSERT_NE(entry, 0u);
    EXPECT_FALSE(FrameHasTip(entry));
    EXPECT_TRUE(FrameIsShown(FrameGetChild(window, INV_SALVAGE_CHILD_ICON)));
    FrameDestroy(window);
}

// Storage gold dragged over the inventory window is taken with code 5; carried gold, items and
// bags are left to the slots and the bar.
TEST(InvWindow, TheWindowTakesOnlyStorageGold)
{
    InvSession s;
    ASSERT_NE(s.Open(), 0u);
    for (const auto& [kind, code] : {std::pair{GM_GOLD_DRAG_KIND_STORAGE, 5}, {GM_GOLD_DRAG_KIND_CARRIED, 0},
                                     {(uint32_t)INV_DRAG_ITEM, 0}, {(uint32_t)INV_DRAG_BAG, 0}})
    {
        int32_t acceptance = 0;
        FrameDragMsg drag = {};
        drag.kind = kind;
        drag.acceptance = (uintptr_t)&acceptance;
        uintptr_t noInstance = 0; // the query alone, as the frame system hands it to the window
        const FrameMsgHdr hdr = {s.m_inv, FRAME_MSG_DRAG_OVER, &noInstance, 0, 0, 0};
        InvProc(hdr, (uintptr_t)&drag, 0);
        EXPECT_EQ(acceptance, code) << kind;
    }
}

// The character selector at the top, the separator under it, then the equipment panel; choosing
// a character in the selector shows that character's equipment.
TEST(InvWindow, TheCharacterSelectorChoosesWhoseEquipmentShows)
{
    InvSession s;
    ASSERT_NE(s.Open(), 0u);
    const unsigned selector = FrameGetChild(s.m_inv, INV_CHILD_SELECTOR),
                   separator = FrameGetChild(s.m_inv, INV_CHILD_SEPARATOR),
                   equipment = FrameGetChild(s.m_inv, INV_CHILD_EQUIPMENT);
    ASSERT_NE(selector, 0u);
    ASSERT_NE(separator, 0u);
    const Vec2 size = FrameMeasureUnbounded(s.m_inv);
    FrameSetDefaultSize(s.m_inv, {(uint16_t)size.x, (uint16_t)size.y});
    FrameSetRect(s.m_inv, {0, 0}, size);
    FrameLayoutPass();
    const Rect top = FrameGetOuterRect(selector), strip = FrameGetOuterRect(separator),
               panel = FrameGetOuterRect(equipment);
    EXPECT_GE(top.y0, strip.y1);
    EXPECT_GE(strip.y0, panel.y1);
    EXPECT_GT(strip.y1, strip.y0);

    FrameNotifyParent(selector, GM_POSSE_ROSTER_NOTIFY_SELECTED, 60, 0);
    uint32_t asked = 0;
    FrameBroadcastMsg(INV_MSG_ASK_AGENT, (uintptr_t)&asked, 0);
    EXPECT_EQ(asked, 60u);
}

// The window measures exactly the stack it lays out: at its measured height the open bag ends 6
// units above the window's bottom, with the bag bar 5 under the equipment panel and the bag 8
// under the bar.
TEST(InvWindow, TheMeasuredHeightHoldsTheStackDownToTheOpenBag)
{
    InvSession s;
    ASSERT_NE(s.Open(), 0u);
    s.BarNotify(7, 1);
    ASSERT_EQ(s.OpenBag(), 2u);
    const Vec2 size = FrameMeasureUnbounded(s.m_inv);
    FrameSetRect(s.m_inv, {0, 0}, size);
    FrameLayoutPass();
    const Rect window = FrameGetOuterRect(s.m_inv), panel = FrameGetOuterRect(FrameGetChild(s.m_inv, INV_CHILD_EQUIPMENT)),
               bar = FrameGetOuterRect(FrameGetChild(s.m_inv, INV_CHILD_BAR)), bag = FrameGetOuterRect(FrameGetChild(s.m_inv, 1));
    EXPECT_FLOAT_EQ(panel.y0 - bar.y1, 5);
    EXPECT_FLOAT_EQ(bar.y0 - bag.y1, 8);
    EXPECT_FLOAT_EQ(bag.y0 - window.y0, 6);
}

// On the touch-screen HUD the parts run side by side: the selector over the separator (in its
// touch style), the equipment panel grown to the window's height, the bag bar beside it grown by
// the same factor, and 8 further on the open bag filling the rest, its slots grown until the bag
// fills its place one way (its own measure counts 20 more for the touch HUD); the bag bar's form
// places its buttons.
TEST(InvWindow, OnTheTouchHudThePartsRunSideBySide)
{
    InvSession s;
    TempDir dir;
    const std::string forms = dir.File("forms.txt");
    WriteFileBytes(forms, uicontent::Utf16File(uicontent::FormText()));
    FrameLoadFormFile(std::u16string(forms.begin(), forms.end()).c_str());
    InvSetTouchHudProc([] { return 1u; });
    GmPosseRosterSetTouchHudProc([] { return 1u; });
    ASSERT_NE(s.Open(), 0u);
    EXPECT_TRUE(FrameTestStyles(FrameGetChild(s.m_inv, INV_CHILD_SEPARATOR), 0x4000));
    s.BarNotify(7, 0);
    ASSERT_EQ(s.OpenBag(), 1u);
    const unsigned equipment = FrameGetChild(s.m_inv, INV_CHILD_EQUIPMENT), bar = FrameGetChild(s.m_inv, INV_CHILD_BAR);
    const unsigned bag = FrameGetChild(s.m_inv, 0);
    const Vec2 panel = FrameMeasureUnbounded(equipment), buttons = FrameMeasureUnbounded(bar);
    const float height = 2 * panel.y, width = 2000;
    FrameSetRect(s.m_inv, {0, 0}, {width, height});
    FrameLayoutPass();
    const Rect window = FrameGetClientRect(s.m_inv), e = FrameGetOuterRect(equipment), b = FrameGetOuterRect(bar),
               g = FrameGetOuterRect(bag);
    EXPECT_FLOAT_EQ(e.y1 - e.y0, window.y1 - window.y0);
    EXPECT_FLOAT_EQ(e.x1 - e.x0, panel.x * (window.y1 - window.y0) / panel.y);
    // The character selector is a column of its eight dolls (the character and seven places) over
    // the separator band, each 1.5 times as high as wide, and the panel follows it.
    const Rect r = FrameGetOuterRect(FrameGetChild(s.m_inv, INV_CHILD_SELECTOR));
    EXPECT_FLOAT_EQ(r.y1, window.y1);
    EXPECT_FLOAT_EQ(r.y1 - r.y0, window.y1 - window.y0 - 32);
    EXPECT_FLOAT_EQ(r.x1 - r.x0, (r.y1 - r.y0) / 8 / 1.5f);
    EXPECT_FLOAT_EQ(e.x0, r.x1);
    EXPECT_FLOAT_EQ(b.x0, e.x1);
    EXPECT_FLOAT_EQ(b.x1 - b.x0, buttons.x * (window.y1 - window.y0) / panel.y);
    EXPECT_FLOAT_EQ(g.x0 - b.x1, 8);
    EXPECT_FLOAT_EQ(g.x1, window.x1);
    // The backpack's five slots in one row: 5 x 41 + 6 across, 50 + 6 + 20 high at scale 1.
    const float scale = std::max((g.x1 - g.x0) / (5 * 41 + 6), (g.y1 - g.y0) / (50 + 6 + 20));
    const Rect slot = FrameGetOuterRect(FrameGetChild(bag, INV_BAG_CHILD_FIRST_SLOT));
    EXPECT_FLOAT_EQ(slot.x1 - slot.x0, 39 * scale);
    // The bar's form keeps its buttons and the trash can centred as one row in the grown bar.
    const Rect first = FrameGetOuterRect(FrameGetChild(bar, 0)), trash = FrameGetOuterRect(FrameGetChild(bar, INV_BAR_CHILD_TRASH));
    EXPECT_NEAR((first.x0 + trash.x1) / 2, (b.x0 + b.x1) / 2, 1.0f);
    InvSetTouchHudProc(nullptr);
    GmPosseRosterSetTouchHudProc(nullptr);
    FrameDestroy(s.m_inv); // before its forms go
    FrameFormResetForTests();
}

// A press moved 3 units or more from a slot holding an item starts its drag: the item's picture,
// 39 x 48, follows the pointer; the drag's end closes it. Less is no drag, and an empty slot
// starts none. (The slot's procedure is called as the frame system calls it, on a frame of the
// test's own.)
TEST(InvWindow, ADragFromASlotCarriesItsItemsPictureUntilItEnds)
{
    InvSession s;
    const unsigned frame = FrameCreate(s.m_parent, 0, 0x7E000020, FrameDefProc, 0, nullptr);
    uintptr_t instance = 0;
    const auto call = [&](uint32_t msg, uintptr_t w) {
        const FrameMsgHdr hdr = {frame, msg, &instance, 0, 0, 0};
        return InvSlotProc(hdr, w, 0);
    };
    const auto mouse = [&](uint32_t msg, float x, float y) {
        const FrameMouseMsg m = {FRAME_MOUSE_BUTTON_LEFT, 0, x, y, 0, 0, 0};
        call(msg, (uintptr_t)&m);
    };
    call(FRAME_MSG_CREATE, 0);
    ASSERT_NE(instance, 0u);
    call(INV_SLOT_MSG_FLAGS, 0xA05);

    mouse(FRAME_MSG_MOUSE_DOWN, 10, 10);
    mouse(FRAME_MSG_MOUSE_MOVE, 30, 30);
    EXPECT_EQ(FrameGetChild(0, FRAME_CHILD_DRAG), 0u) << "an empty slot";
    mouse(FRAME_MSG_MOUSE_UP, 30, 30);

    call(INV_SLOT_MSG_ITEM, 100);
    mouse(FRAME_MSG_MOUSE_DOWN, 10, 10);
    mouse(FRAME_MSG_MOUSE_MOVE, 12, 12); // 8 squared units
    EXPECT_EQ(FrameGetChild(0, FRAME_CHILD_DRAG), 0u);
    mouse(FRAME_MSG_MOUSE_MOVE, 13, 10); // 9
    const unsigned dragged = FrameGetChild(0, FRAME_CHILD_DRAG);
    ASSERT_NE(dragged, 0u);
    EXPECT_TRUE(FrameHasClass(dragged, GmCtlItemImageProc));
    EXPECT_EQ(FrameSendMsg(dragged, GM_ITEM_IMAGE_MSG_GET_ITEM, 0, 0), 100u);
    FrameLayoutPass();
    const Rect r = FrameGetOuterRect(dragged);
    EXPECT_FLOAT_EQ(r.x1 - r.x0, 39);
    EXPECT_FLOAT_EQ(r.y1 - r.y0, 48);
    FrameDragCancel(); // the frame system tells the frame's own procedure
    FrameDragMsg end = {};
    end.kind = INV_DRAG_ITEM;
    call(FRAME_MSG_DRAG_END, (uintptr_t)&end);
    EXPECT_EQ(FrameGetChild(0, FRAME_CHILD_DRAG), 0u);
    EXPECT_FALSE(FrameIsValid(dragged));
    call(FRAME_MSG_DESTROY, 0);
    FrameDestroy(frame);
}

// A drop on a slot tells the parent what was dropped, unless the drop's code (the word the last
// query wrote) is 8.
TEST(InvWindow, ASlotTakesADropUnlessItsCodeIs8)
{
    InvSession s;
    const unsigned frame = FrameCreate(s.m_parent, 0, 0x7E000021, FrameDefProc, 0, nullptr);
    uintptr_t instance = 0;
    const auto call = [&](uint32_t msg, uintptr_t w) {
        const FrameMsgHdr hdr = {frame, msg, &instance, 0, 0, 0};
        return InvSlotProc(hdr, w, 0);
    };
    call(FRAME_MSG_CREATE, 0);
    ASSERT_NE(instance, 0u);
    call(INV_SLOT_MSG_FLAGS, 0xA05);
    for (const auto& [code, told] : {std::pair{3, true}, {8, false}})
    {
        s_parentLog.clear();
        const uint32_t item = 100;
        int32_t acceptance = code;
        FrameDragMsg drop = {};
        drop.kind = INV_DRAG_ITEM;
        drop.data = (uintptr_t)&item;
        drop.acceptance = (uintptr_t)&acceptance;
        call(FRAME_MSG_DROP, (uintptr_t)&drop);
        EXPECT_EQ(std::count_if(s_parentLog.begin(), s_parentLog.end(), [](const std::string& l) { return l.rfind("11:", 0) == 0; }),
                  told ? 1 : 0)
            << code;
    }
    call(FRAME_MSG_DESTROY, 0);
    FrameDestroy(frame);
}
