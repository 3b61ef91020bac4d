// The split dialog's count: typed texts against the C library's automatic-base reading, the
// maximum, the spinner's bounds and a stack that shrinks.
#include "Vy/Ui/Items/GmItemSplit.h"

#include <gtest/gtest.h>

TEST(GmItemSplit, TypedTextsGiveCounts)
{
    struct Row
    {
        const char16_t* text;
        uint32_t current, maximum, count;
    };
    const Row rows[] = {
        {u"300", 1, 250, 1},   // above the stack: the previous count stays
        {u"250", 1, 250, 250},
        {u"010", 1, 250, 8},   // octal
        {u"0x10", 1, 250, 16}, // hexadecimal
        {u"0X1f", 1, 250, 31},
        {u"", 5, 250, 0},      // cleared: 0, OK disabled
        {u"abc", 5, 250, 0},
        {u"12abc", 5, 250, 12},
        {u"-5", 3, 250, 3},    // wraps far above the stack
        {u"099", 4, 250, 0},   // 9 is no octal digit: "0"
        {u"99999999999999999999999", 2, 250, 2},
        {u"7\u00e9", 1, 250, 7},
    };
    for (const Row& r : rows)
        EXPECT_EQ(GmItemSplitParse(r.text, r.current, r.maximum), r.count)
            << std::string(r.text, r.text + std::char_traits<char16_t>::length(r.text));
}

TEST(GmItemSplit, TheSpinnerStaysWithinOneAndTheStack)
{
    EXPECT_EQ(GmItemSplitStep(1, -1, 5), 1u);
    EXPECT_EQ(GmItemSplitStep(1, 1, 5), 2u);
    EXPECT_EQ(GmItemSplitStep(5, 1, 5), 5u);
    EXPECT_EQ(GmItemSplitStep(5, -1, 5), 4u);
    EXPECT_EQ(GmItemSplitStep(3, 2, 5), 3u); // only single steps
    // The stack shrinks below the count while the dialog is open.
    EXPECT_EQ(GmItemSplitClamp(9, 4), 4u);
    EXPECT_EQ(GmItemSplitClamp(3, 4), 3u);
}
