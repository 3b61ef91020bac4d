// The page flow record: forward records the way back, back follows it, a replaced page passes its
// back link on.
#include "Vy/Ui/UiInterfaceState.h"

#include <gtest/gtest.h>

TEST(UiInterfaceState, ForwardThenBackReturnsToTheStart)
{
    UiInterfaceState flow(4, 0);
    EXPECT_EQ(flow.GetBack(), UiInterfaceState::NONE);
    flow.SetNextOf(0, 2);
    flow.SetNextOf(2, 3);
    EXPECT_EQ(flow.GoNext(), 2);
    EXPECT_EQ(flow.GoNext(), 3);
    EXPECT_EQ(flow.GetBack(), 2);
    EXPECT_EQ(flow.GoBack(), 2);
    EXPECT_EQ(flow.GoBack(), 0);
    // The forward links stay: the same way can be walked again.
    EXPECT_EQ(flow.GetNext(), 2);
}

TEST(UiInterfaceState, ReplaceKeepsTheBackLinkOfTheReplacedPage)
{
    UiInterfaceState flow(5);
    EXPECT_EQ(flow.GetState(), UiInterfaceState::NONE);
    flow.SetState(1);

    // On the first page there is no back link to pass on.
    EXPECT_EQ(flow.Replace(4), 1);
    EXPECT_EQ(flow.GetState(), 4);
    EXPECT_EQ(flow.GetBack(), UiInterfaceState::NONE);

    flow.SetNext(2);
    flow.GoNext();
    EXPECT_EQ(flow.Replace(3), 1);
    // The page before now leads to the replacement, which leads back to it.
    EXPECT_EQ(flow.GetBack(), 4);
    EXPECT_EQ(flow.GoBack(), 4);
    EXPECT_EQ(flow.GetNext(), 3);

    // Replacing the current page with itself changes nothing.
    EXPECT_EQ(flow.Replace(4), 0);
    EXPECT_EQ(flow.GetState(), 4);
    EXPECT_EQ(flow.GetNext(), 3);
}
