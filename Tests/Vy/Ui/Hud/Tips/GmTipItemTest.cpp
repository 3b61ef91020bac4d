// The item tooltips over items the game server described: the stack line by how many stacks the
// quantity fills, the empty information line, and each tooltip showing an item rewritten when the
// server describes it again.
#include "Tests/Support/CodedText.h"
#include "Tests/Support/GameSession.h"

#include "Vy/Ui/Hud/GmTipItem.h"

#include "Vy/Item/ItemCli.h"

#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Frame/Frame.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Realm;

namespace
{

constexpr uint16_t kItemDescribed = 0x161;

std::vector<Value> IItem(uint32_t item, uint32_t quantity, uint32_t nameString)
{
    return {W(item), W(0x1000), W(11), W(0), W(0), W(0), W(0), W(0), W(10),
            W(0),    W(quantity), T(std::u16string(1, (char16_t)(0x100 + nameString))), W(0)};
}

// The first segment of a text child's coded words.
CodedSegment ISegment(unsigned tip, uint32_t child)
{
    TArray<char16_t> words;
    CtlTextMlGetCodedText(FrameGetChild(tip, child), &words);
    if (!words.Count())
        return {};
    const uint16_t* w = (const uint16_t*)words.Ptr();
    return CodedReadSegment(w);
}

struct TipSession : GameSession
{
    TipSession() : GameSession({})
    {
        for (const auto& [item, quantity] : std::vector<std::pair<uint32_t, uint32_t>>{{100, 45}, {101, 5}, {102, 20}})
            EXPECT_TRUE(Send(kItemDescribed, IItem(item, quantity, 300 + item)));
        EXPECT_EQ(ErrorLines(), 0u);
    }

    unsigned Tip(FrameProc proc, const void* record)
    {
        return FrameCreate(0, 0, ++m_code, proc, (uintptr_t)record, nullptr);
    }

    uint32_t m_code = 0x7E000100;
};

} // namespace

TEST(GmTipItem, TheStackLineCountsWholeStacksOrNamesTheStackSize)
{
    TipSession s;
    const struct
    {
        uint32_t item, stack;
        uint32_t string;
        std::vector<uint32_t> numbers; // slots 1, 2
    } cases[] = {
        {100, 20, 1060, {2, 20}}, // 45 in stacks of 20: two whole stacks
        {101, 20, 1061, {20}},    // 5: less than one stack
        {102, 20, 1060, {1, 20}}, // exactly one
    };
    for (const auto& c : cases)
    {
        const GmTipItemStackCreate record = {c.item, c.stack, 0};
        const unsigned tip = s.Tip(GmTipItemStackProc, &record);
        ASSERT_NE(tip, 0u);
        const CodedSegment line = ISegment(tip, GM_TIP_ITEM_CHILD_INFO2);
        EXPECT_EQ(line.id, c.string) << c.item;
        for (unsigned n = 0; n < c.numbers.size(); ++n)
            EXPECT_EQ(line.numbers.count(1 + n) ? line.numbers.at(1 + n) : 0u, c.numbers[n]) << c.item << " slot " << 1 + n;
        EXPECT_EQ(line.numbers.size(), c.numbers.size()) << c.item;
        // The item's name fills the text slot.
        EXPECT_EQ(line.nested.count(10), 1u) << c.item;
        FrameDestroy(tip);
    }
    // A record with a stack size of nothing: no stack line rather than a division by it.
    const GmTipItemStackCreate broken = {100, 0, 0};
    const unsigned tip = s.Tip(GmTipItemStackProc, &broken);
    ASSERT_NE(tip, 0u);
    const uint32_t id = ISegment(tip, GM_TIP_ITEM_CHILD_INFO2).id;
    EXPECT_NE(id, 1060u);
    EXPECT_NE(id, 1061u);
    FrameDestroy(tip);
}

TEST(GmTipItem, ANewDescriptionRewritesEachTooltipThatShowsTheItem)
{
    TipSession s;
    const GmTipItemStackCreate stackRecord = {101, 20, 0};
    const GmTipItemCompareCreate compareRecord = {100, 101, 0};
    const unsigned stack = s.Tip(GmTipItemStackProc, &stackRecord), compare = s.Tip(GmTipItemCompareProc, &compareRecord);
    ASSERT_TRUE(stack && compare);
    // The item carries no description: the information line is the empty string.
    EXPECT_EQ(ISegment(stack, GM_TIP_ITEM_CHILD_NAME).id, 401u);
    EXPECT_EQ(ISegment(stack, GM_TIP_ITEM_CHILD_INFO).id, 1u);
    EXPECT_EQ(ISegment(stack, GM_TIP_ITEM_CHILD_INFO2).id, 1061u);
    EXPECT_EQ(ISegment(compare, GM_TIP_ITEM_CHILD_NAME).id, 400u);
    EXPECT_EQ(ISegment(compare, GM_TIP_ITEM_CHILD_NAME2).id, 401u);

    // Item 101 described again, renamed and 60 of it: three stacks; the compare tooltip's second
    // pair follows, its first stays.
    EXPECT_TRUE(s.Send(kItemDescribed, IItem(101, 60, 501)));
    const CodedSegment line = ISegment(stack, GM_TIP_ITEM_CHILD_INFO2);
    EXPECT_EQ(line.id, 1060u);
    EXPECT_EQ(line.numbers.count(1) ? line.numbers.at(1) : 0u, 3u);
    EXPECT_EQ(ISegment(stack, GM_TIP_ITEM_CHILD_NAME).id, 501u);
    EXPECT_EQ(ISegment(compare, GM_TIP_ITEM_CHILD_NAME).id, 400u);
    EXPECT_EQ(ISegment(compare, GM_TIP_ITEM_CHILD_NAME2).id, 501u);
    // Item 100: the first pair.
    EXPECT_TRUE(s.Send(kItemDescribed, IItem(100, 45, 500)));
    EXPECT_EQ(ISegment(compare, GM_TIP_ITEM_CHILD_NAME).id, 500u);
    FrameDestroy(stack);
    FrameDestroy(compare);
}
