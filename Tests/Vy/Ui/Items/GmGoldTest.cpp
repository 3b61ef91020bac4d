// The gold display: how an amount splits into platinum and gold, when it turns red, and what the
// frame shows for an amount.
#include "Tests/Vy/Ui/Controls/UiCtlTestSupport.h"

#include "Vy/Ui/Items/GmGold.h"

#include "Vy/Item/ItemCli.h"

#include "Engine/Controls/CtlText.h"
#include "Engine/Text/Text.h"

#include "Base/Rtl/Prop.h"

#include <gtest/gtest.h>

namespace
{

using namespace uitest;

} // namespace

// The rows fix the split as the amount divided by 1000 and its remainder: 123456 gives 123
// platinum and 456 gold. Platinum appears from 1000 on, or below that when the style asks for it.
TEST(GmGoldSplit, PlatinumFromAThousandOrWhenAskedAndNeverInPlainMode)
{
    struct Row
    {
        uint32_t amount, styles;
        GmGoldParts parts;
    };
    // 999 and 1000 sit on either side of the threshold, and 0xFFFFFFFF (4,294,967,295) checks the
    // largest input. In the last row plain wins over always-platinum, so the whole 12345 stays in
    // the gold part.
    const Row rows[] = {
        {999, 0, {false, 0, 999}},
        {1000, 0, {true, 1, 0}},
        {999, GM_GOLD_STYLE_ALWAYS_PLATINUM, {true, 0, 999}},
        {0, 0, {false, 0, 0}},
        {123456, 0, {true, 123, 456}},
        {0xFFFFFFFF, 0, {true, 4294967, 295}},
        {12345, GM_GOLD_STYLE_PLAIN, {false, 0, 12345}},
        {12345, GM_GOLD_STYLE_PLAIN | GM_GOLD_STYLE_ALWAYS_PLATINUM, {false, 0, 12345}},
    };
    for (const Row& r : rows)
    {
        const GmGoldParts p = GmGoldSplit(r.amount, r.styles);
        EXPECT_EQ(p.platinumShown, r.parts.platinumShown) << r.amount << " " << r.styles;
        EXPECT_EQ(p.platinum, r.parts.platinum) << r.amount;
        EXPECT_EQ(p.gold, r.parts.gold) << r.amount;
    }
}

// The carried style compares the amount with carried gold alone, the account style with carried
// plus storage. With 400 and 200, a price of 500 is short when only carried gold counts but is
// covered by the account's 600, and 601 is not. An exact match is affordable.
TEST(GmGoldColour, RedOnlyWhileTheGoldTheStyleCountsFallsShort)
{
    struct Row
    {
        uint32_t amount, styles, carried, storage, colour;
    };
    // In the last two rows a 32-bit sum would wrap to 0 and turn the display red, so the counters
    // have to be added in a wider type or compared without adding.
    const Row rows[] = {
        {500, GM_GOLD_STYLE_AFFORD_CARRIED, 400, 200, GM_GOLD_COLOUR_UNAFFORDABLE},
        {500, GM_GOLD_STYLE_AFFORD_ACCOUNT, 400, 200, GM_GOLD_COLOUR},
        {500, GM_GOLD_STYLE_AFFORD_CARRIED, 500, 0, GM_GOLD_COLOUR},
        {601, GM_GOLD_STYLE_AFFORD_ACCOUNT, 400, 200, GM_GOLD_COLOUR_UNAFFORDABLE},
        {500, 0, 0, 0, GM_GOLD_COLOUR},
        // The two counters together pass 2^32 without wrapping.
        {0xFFFFFFFF, GM_GOLD_STYLE_AFFORD_ACCOUNT, 0xFFFFFFFF, 1, GM_GOLD_COLOUR},
        {0xFFFFFFFF, GM_GOLD_STYLE_AFFORD_ACCOUNT, 0x80000000, 0x80000000, GM_GOLD_COLOUR},
    };
    for (const Row& r : rows)
        EXPECT_EQ(GmGoldColour(r.amount, r.styles, r.carried, r.storage), r.colour)
            << r.amount << " " << r.styles << " " << r.carried << " " << r.storage;
}

// Puts one item client in the item slot of both threads, so that a display finds the same counters
// when it is made and when it handles messages.
class GmGoldTest : public UiFixture
{
protected:
    void SetUp() override
    {
        UiFixture::SetUp();
        // Frames are made on this thread and run on the interface context's: both see the client.
        m_items = ItemCliContextCreate();
        PropSetSlot(PROP_SLOT_ITEM, m_items);
        evtest::IRunInContext([this] { PropSetSlot(PROP_SLOT_ITEM, m_items); });
        Step();
    }
    // The order matters: the interface context lets go of the client first, then the base fixture
    // shuts down, then this thread's slot is cleared. The client is destroyed last, when neither
    // slot points to it any more.
    void TearDown() override
    {
        evtest::IRunInContext([] { PropSetSlot(PROP_SLOT_ITEM, nullptr); });
        Step();
        UiFixture::TearDown();
        PropSetSlot(PROP_SLOT_ITEM, nullptr);
        ItemCliContextDestroy(m_items);
    }

    // Owned by the fixture; the two slots only borrow the pointer.
    void* m_items = nullptr;

    // Returns a text control's string still in coded form, so it can be compared with what Number
    // builds without decoding either.
    static std::u16string Coded(unsigned frameId)
    {
        TArray<char16_t> text;
        FrameSendMsg(frameId, CTLTEXT_MSG_GET_TEXT, 0, (uintptr_t)&text);
        // The string constructor reads up to a terminator, which an empty array does not have.
        return text.Count() ? std::u16string(text.Ptr()) : std::u16string();
    }

    // Builds the coded string expected for a number. The units are copied one at a time up to the
    // zero unit, because the encoder returns uint16_t and the string holds char16_t.
    static std::u16string Number(uint32_t value)
    {
        const uint16_t* coded = TextEncodeStringArgs(4, 1u, value, 0u);
        std::u16string s;
        while (*coded)
            s += (char16_t)*coded++;
        return s;
    }
};

TEST_F(GmGoldTest, ShowsAnAmountAsItsPartsAndMeasuresWhatIsShown)
{
    struct Row
    {
        uint32_t styles, amount;
        bool platinum;
        uint32_t platinumNumber, goldNumber;
    };
    const Row rows[] = {
        {0, 999, false, 0, 999},
        {0, 1000, true, 1, 0},
        {GM_GOLD_STYLE_ALWAYS_PLATINUM | GM_GOLD_STYLE_FROM_LEFT, 999, true, 0, 999},
        {GM_GOLD_STYLE_PLAIN, 12345, false, 0, 12345},
    };
    for (const Row& r : rows)
    {
        const unsigned gold = At(GmGoldProc, {10, 10, 210, 42}, r.styles);
        ASSERT_NE(gold, 0u);
        // Filled by reference inside the interface context and compared after it.
        Vec2 narrow = {0, 0}, wide = {0, 0};
        evtest::IRunInContext([&] {
            FrameSendMsg(gold, GM_GOLD_MSG_SET_AMOUNT, r.amount, 0);
            EXPECT_EQ(FrameIsShown(FrameGetChild(gold, GM_GOLD_CHILD_PLATINUM_COIN)), r.platinum) << r.amount;
            EXPECT_EQ(FrameIsShown(FrameGetChild(gold, GM_GOLD_CHILD_PLATINUM_NUMBER)), r.platinum);
            EXPECT_EQ(Coded(FrameGetChild(gold, GM_GOLD_CHILD_GOLD_NUMBER)), Number(r.goldNumber)) << r.amount;
            // A hidden platinum number is not compared, since its text does not matter while it is
            // not shown.
            if (r.platinum)
            {
                EXPECT_EQ(Coded(FrameGetChild(gold, GM_GOLD_CHILD_PLATINUM_NUMBER)), Number(r.platinumNumber));
            }
            EXPECT_EQ(FrameGetChild(gold, GM_GOLD_CHILD_LABEL) != 0, (r.styles & GM_GOLD_STYLE_PLAIN) != 0);
            // Both measurements offer the same width, so only the height, 20 against 100, can
            // change the coin size.
            narrow = FrameMeasure(gold, {400, 20});
            wide = FrameMeasure(gold, {400, 100});
        });
        Step();
        // Coins are squares of the height up to 32; a platinum pair adds a coin and the gap.
        EXPECT_GE(wide.x - narrow.x, (r.platinum ? 2 : 1) * (32 - 20) - 0.01f) << r.amount;
        EXPECT_GE(wide.y, 32);
        // Each row makes its own display at the same place, so this one goes before the next is
        // made.
        evtest::IRunInContext([&] { FrameDestroy(gold); });
        Step();
    }
}

// The two displays get the same amounts and differ in the affordability style, so a difference in
// colour comes from that style.
TEST_F(GmGoldTest, AnAffordabilityDisplayTurnsRedWhenTheCarriedGoldIsShort)
{
    const unsigned price = At(GmGoldProc, {10, 10, 210, 42}, GM_GOLD_STYLE_AFFORD_CARRIED);
    const unsigned plain = At(GmGoldProc, {10, 50, 210, 82}, 0, 0, 2);
    evtest::IRunInContext([&] {
        for (unsigned frame : {price, plain})
        {
            // Zero is affordable even with nothing carried, so the next amount has to change the
            // colour. 1500 splits into 1 platinum and 500 gold, which puts both numbers on show.
            FrameSendMsg(frame, GM_GOLD_MSG_SET_AMOUNT, 0, 0);
            FrameSendMsg(frame, GM_GOLD_MSG_SET_AMOUNT, 1500, 0); // nothing is carried here
        }
        uint32_t red = 0, normal = 0;
        FrameSendMsg(FrameGetChild(price, GM_GOLD_CHILD_GOLD_NUMBER), CTLTEXT_MSG_GET_COLOR, 0, (uintptr_t)&red);
        FrameSendMsg(FrameGetChild(plain, GM_GOLD_CHILD_GOLD_NUMBER), CTLTEXT_MSG_GET_COLOR, 0, (uintptr_t)&normal);
        EXPECT_EQ(red, GM_GOLD_COLOUR_UNAFFORDABLE);
        // A display without affordability shows its numbers in the gold colour all the same.
        EXPECT_EQ(normal, GM_GOLD_COLOUR);
        // The platinum number has to follow the same colour rule as the gold number, not just the
        // gold one.
        uint32_t platinum = 0, plainPlatinum = 0;
        FrameSendMsg(FrameGetChild(price, GM_GOLD_CHILD_PLATINUM_NUMBER), CTLTEXT_MSG_GET_COLOR, 0,
                     (uintptr_t)&platinum);
        FrameSendMsg(FrameGetChild(plain, GM_GOLD_CHILD_PLATINUM_NUMBER), CTLTEXT_MSG_GET_COLOR, 0,
                     (uintptr_t)&plainPlatinum);
        EXPECT_EQ(platinum, GM_GOLD_COLOUR_UNAFFORDABLE);
        EXPECT_EQ(plainPlatinum, GM_GOLD_COLOUR);
        // A coin of a display that follows no gold is disabled: it cannot start a drag.
        EXPECT_FALSE(FrameIsEnabled(FrameGetChild(price, GM_GOLD_CHILD_GOLD_COIN)));
    });
    Step();
}
