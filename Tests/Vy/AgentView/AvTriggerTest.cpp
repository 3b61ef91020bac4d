// The agent view's trigger queue: firing order and time, triggers made or removed while firing,
// firing into views that may be gone, and the action records' lists.
#include "Tests/Vy/AgentView/AvTestSupport.h"

namespace
{

std::vector<uint32_t> s_fired;

void IRecordFired(IAgentView::CTrigger* trigger)
{
    s_fired.push_back(trigger->type);
}

class AvTriggerTest : public AvTest
{
protected:
    void SetUp() override
    {
        AvTest::SetUp();
        s_fired.clear();
    }
};

} // namespace

TEST_F(AvTriggerTest, FiresDueTriggersEarliestFirstAndSameTimesTogether)
{
    AvTriggerCreate(3, 0.3f, 0, nullptr, IRecordFired);
    AvTriggerCreate(1, 0.1f, 0, nullptr, IRecordFired);
    AvTriggerCreate(2, 0.2f, 0, nullptr, IRecordFired);
    AvTriggerCreate(4, 0.2f, 0, nullptr, IRecordFired);
    AvTriggerUpdate(0.05f);
    EXPECT_TRUE(s_fired.empty());
    AvTriggerUpdate(0.15f); // clock 0.2: the two of 0.2 both fire
    ASSERT_EQ(s_fired.size(), 3u);
    EXPECT_EQ(s_fired[0], 1u);
    EXPECT_TRUE((s_fired[1] == 2 && s_fired[2] == 4) || (s_fired[1] == 4 && s_fired[2] == 2));
    EXPECT_EQ(AvTriggerGetQueuedCount(), 1u);
    AvTriggerUpdate(1);
    EXPECT_EQ(s_fired.back(), 3u);
    EXPECT_EQ(AvTriggerGetQueuedCount(), 0u);
    EXPECT_DOUBLE_EQ(AvTriggerGetTime(), (double)0.05f + (double)0.15f + 1.0);
}

TEST_F(AvTriggerTest, DelayZeroFiresInTheNextUpdateOrInTheSameWhenMadeWhileFiring)
{
    AvTriggerCreate(1, 0, 0, nullptr, IRecordFired);
    EXPECT_TRUE(s_fired.empty()) << "creation never fires";
    AvTriggerCreate(
        2, 0, 0, nullptr, [](IAgentView::CTrigger* t) {
            s_fired.push_back(t->type);
            AvTriggerCreate(5, 0, 0, nullptr, IRecordFired);   // due now: this update
            AvTriggerCreate(6, 0.5f, 0, nullptr, IRecordFired); // later
        });
    AvTriggerUpdate(0.01f);
    ASSERT_EQ(s_fired.size(), 3u);
    EXPECT_EQ(s_fired.back(), 5u);
    EXPECT_EQ(AvTriggerGetQueuedCount(), 1u);
}

TEST_F(AvTriggerTest, RemovingTheFiringTriggerInItsCallbackFreesItOnce)
{
    // The sanitizer build catches a second free; the pool's free list would hand the block out
    // twice otherwise, which the two creations below would show as one address.
    AvTriggerCreate(7, 0.1f, 0, nullptr, [](IAgentView::CTrigger* t) {
        s_fired.push_back(t->type);
        AvTriggerRemove(t);
    });
    IAgentView::CTrigger* other = AvTriggerCreate(8, 0.1f, 0, nullptr, IRecordFired);
    AvTriggerRemove(other); // not fired: freed at once
    AvTriggerUpdate(0.2f);
    EXPECT_EQ(s_fired, std::vector<uint32_t>{7});
    IAgentView::CTrigger* a = AvTriggerCreate(1, 1, 0, nullptr, nullptr);
    IAgentView::CTrigger* b = AvTriggerCreate(1, 1, 0, nullptr, nullptr);
    EXPECT_NE(a, b);
    EXPECT_EQ(AvTriggerGetQueuedCount(), 2u);
}

TEST_F(AvTriggerTest, FiresIntoTheViewOfItsAgentAndIntoNothingOnceTheViewIsGone)
{
    CAvTestView* view = AddView(5, 100, 100);
    AvTriggerCreateForAgent(11, 0.1f, 0, nullptr, 5);
    AvTriggerCreateForAgent(12, 0.3f, 0, nullptr, 5);
    AvTriggerUpdate(0.2f);
    EXPECT_EQ(view->triggers, std::vector<uint32_t>{11});
    ManagerDestroyAgent(view);
    AvTriggerUpdate(0.2f); // fires into nothing, is freed
    EXPECT_EQ(AvTriggerGetQueuedCount(), 0u);
}

TEST_F(AvTriggerTest, OwnerListsAndActionRecordsUnlinkWhenFreed)
{
    IAgentView::TriggerList owned;
    IAgentView::CTrigger* t = AvTriggerCreate(1, 0.1f, 0, nullptr, nullptr);
    owned.Link(t, LIST_LINK_BEFORE);
    IAgentView::ActionChar* action = AvActionAlloc();
    IAgentView::ActionChar* listed = AvActionAlloc();
    t->Actions().Link(action, LIST_LINK_BEFORE);
    action->actions.Link(listed, LIST_LINK_BEFORE);
    AvTriggerUpdate(0.2f);
    EXPECT_TRUE(owned.IsEmpty()) << "a fired trigger leaves its owner's list";
    EXPECT_FALSE(action->link2.IsLinked());
    AvActionFree(action);
    EXPECT_FALSE(listed->link1.IsLinked()) << "records listed under a freed one are unlinked, not freed";
    AvActionFree(listed);
    IAgentView::EffectChar* effect = AvEffectAlloc();
    AvEffectFree(effect);
}

TEST_F(AvTriggerTest, ARecordUsedAgainStartsWithoutTheOwnerListsAndActionsOfTheLast)
{
    int owner = 0;
    IAgentView::TriggerList owned;
    IAgentView::ActionChar* action = AvActionAlloc();
    IAgentView::CTrigger* first = AvTriggerCreate(1, 0.1f, 0, &owner, nullptr);
    EXPECT_EQ(first->Owner(), &owner);
    owned.Link(first, LIST_LINK_BEFORE);
    first->Actions().Link(action, LIST_LINK_BEFORE);
    AvTriggerUpdate(0.2f);
    // Freed records are taken again, the last freed first: the same record.
    IAgentView::CTrigger* again = AvTriggerCreate(2, 0.1f, 0, nullptr, nullptr);
    ASSERT_EQ(again, first);
    EXPECT_EQ(again->Owner(), nullptr);
    EXPECT_TRUE(again->Actions().IsEmpty());
    EXPECT_FALSE(again->Link().IsLinked());
    EXPECT_TRUE(owned.IsEmpty());
    EXPECT_FALSE(action->link2.IsLinked());
    again->SetOwner(&owner);
    AvTriggerRemove(again);
    AvActionFree(action);
}
