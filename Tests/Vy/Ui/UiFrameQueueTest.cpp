// The frame queue: of all queue frames sharing a registry one item shows, the first in line of
// the highest priority; dequeuing, hiding and destroying items and queue frames hand the turn on.
#include "Tests/Engine/Frame/FrameTestSupport.h"

#include "Vy/Ui/Ui.h"
#include "Vy/Ui/UiPlace.h"

#include <gtest/gtest.h>

using namespace frtest;

namespace
{

std::vector<std::string> s_queueLog;
// The answer items give to message 85 (1: hide me now).
uint32_t s_dequeueAnswer = 1;

// An item: logs "<code>:<msg>" for the queue's messages.
uintptr_t IItemProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    if (hdr.msgId >= UI_QUEUE_ITEM_ACTIVATED && hdr.msgId <= UI_QUEUE_ITEM_ANOTHER_QUEUED)
    {
        s_queueLog.push_back(std::to_string(FrameGetChildCode(hdr.frameId)) + ":" +
                             std::to_string(hdr.msgId));
        if (hdr.msgId == UI_QUEUE_ITEM_DEQUEUED)
            *(uint32_t*)lparam = s_dequeueAnswer;
        return 0;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

// Hears what the queues show: "on" / "off".
uintptr_t IListenerProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    if (hdr.msgId == UI_MSG_QUEUE_ACTIVE)
    {
        s_queueLog.push_back(wparam ? "on" : "off");
        return 0;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

class UiFrameQueueTest : public FrameFixture
{
protected:
    void SetUp() override
    {
        FrameFixture::SetUp();
        s_queueLog.clear();
        s_dequeueAnswer = 1;
        const unsigned listener = FrameCreate(0, 0, 99, IListenerProc, 0, nullptr);
        FrameRegisterMsg(listener, UI_MSG_QUEUE_ACTIVE);
    }

    static unsigned Queue(uint32_t code, uint32_t priority, bool isPrivate = false,
                          uint32_t styles = 0)
    {
        const UiFrameQueueCreate create = {priority, isPrivate ? 1u : 0u};
        return FrameCreate(0, styles, code, UiFrameQueueProc, (uintptr_t)&create, nullptr);
    }

    static unsigned Enqueue(unsigned queue, uint32_t code)
    {
        const UiPlaceItem item = {0, code, IItemProc, 0};
        unsigned id = 0;
        FrameSendMsg(queue, UI_QUEUE_MSG_ENQUEUE, (uintptr_t)&item, (uintptr_t)&id);
        return id;
    }

    static void Dequeue(unsigned queue, uint32_t code)
    {
        FrameSendMsg(queue, UI_QUEUE_MSG_DEQUEUE, code, 0);
    }

    // The codes of the items shown, in code order.
    static std::vector<uint32_t> Shown(std::initializer_list<unsigned> items)
    {
        std::vector<uint32_t> codes;
        for (unsigned item : items)
            if (FrameIsValid(item) && FrameIsShown(item))
                codes.push_back(FrameGetChildCode(item));
        return codes;
    }

    static std::vector<std::string> Take()
    {
        std::vector<std::string> out = s_queueLog;
        s_queueLog.clear();
        return out;
    }
};

TEST_F(UiFrameQueueTest, AHigherPriorityQueueOfTheRegistryShowsFirst)
{
    const unsigned low = Queue(1, 0);
    const unsigned high = Queue(2, 3);
    const unsigned a = Enqueue(low, 10);
    EXPECT_EQ(Take(), (std::vector<std::string>{"10:84", "on"}));
    const unsigned b = Enqueue(low, 11);
    EXPECT_EQ(Take(), (std::vector<std::string>{"10:86"})); // its own queue's active item hears
    const unsigned c = Enqueue(high, 20);
    EXPECT_EQ(Take(), (std::vector<std::string>{})); // another queue frame's: nothing
    EXPECT_EQ(Shown({a, b, c}), (std::vector<uint32_t>{10}));
    // The priority-3 item goes before the older priority-0 one.
    Dequeue(low, 10);
    EXPECT_EQ(Take(), (std::vector<std::string>{"10:85", "off", "20:84", "on"}));
    EXPECT_EQ(Shown({a, b, c}), (std::vector<uint32_t>{20}));
    Dequeue(high, 20);
    EXPECT_EQ(Shown({a, b, c}), (std::vector<uint32_t>{11}));
}

TEST_F(UiFrameQueueTest, WithinOnePriorityTheOldestInLineShowsWhicheverQueueHoldsIt)
{
    const unsigned q1 = Queue(1, 1);
    const unsigned q2 = Queue(2, 1);
    const unsigned x = Enqueue(q1, 10);
    const unsigned y = Enqueue(q2, 20);
    const unsigned z = Enqueue(q1, 11);
    Dequeue(q1, 10);
    EXPECT_EQ(Shown({x, y, z}), (std::vector<uint32_t>{20}));
    Dequeue(q2, 20);
    EXPECT_EQ(Shown({x, y, z}), (std::vector<uint32_t>{11}));
}

TEST_F(UiFrameQueueTest, APrivateRegistryShowsItsOwnItems)
{
    const unsigned shared = Queue(1, 5);
    const unsigned own = Queue(2, 0, true);
    const unsigned a = Enqueue(shared, 10);
    const unsigned b = Enqueue(own, 20);
    EXPECT_EQ(Shown({a, b}), (std::vector<uint32_t>{10, 20}));
}

TEST_F(UiFrameQueueTest, DequeuingAWaitingItemDestroysItAndTheActiveOneHidesUnlessItStays)
{
    const unsigned q = Queue(1, 0);
    const unsigned a = Enqueue(q, 10);
    const unsigned b = Enqueue(q, 11);
    const unsigned c = Enqueue(q, 12);
    Take();
    Dequeue(q, 11);
    EXPECT_FALSE(FrameIsValid(b));
    EXPECT_EQ(Take(), (std::vector<std::string>{"off"})); // its destruction dequeues it
    // The active item answers 0: it stays shown, out of line, and the next one shows too.
    s_dequeueAnswer = 0;
    Dequeue(q, 10);
    EXPECT_EQ(Take(), (std::vector<std::string>{"10:85", "12:84", "on"}));
    EXPECT_EQ(Shown({a, c}), (std::vector<uint32_t>{10, 12}));
    EXPECT_EQ(FrameGetUserData(a), UI_QUEUE_NOT_QUEUED);
    // Shown and out of line: dequeuing it again does nothing.
    Dequeue(q, 10);
    EXPECT_EQ(Take(), (std::vector<std::string>{}));
    unsigned found = 0;
    FrameSendMsg(q, UI_QUEUE_MSG_GET_ITEM, 12, (uintptr_t)&found);
    EXPECT_EQ(found, c);
}

TEST_F(UiFrameQueueTest, ItemsAskWhetherTheyAreActiveAndHideOrRequeueThemselves)
{
    const unsigned q = Queue(1, 0);
    const unsigned a = Enqueue(q, 10);
    const unsigned b = Enqueue(q, 11);
    uint32_t answer = 7;
    FrameNotifyParent(a, UI_QUEUE_NOTIFY_IS_ACTIVE, 0, (uintptr_t)&answer);
    EXPECT_EQ(answer, 1u);
    FrameNotifyParent(a, UI_QUEUE_NOTIFY_SIBLING_QUEUED, 0, (uintptr_t)&answer);
    EXPECT_EQ(answer, 1u);
    FrameNotifyParent(b, UI_QUEUE_NOTIFY_IS_ACTIVE, 0, (uintptr_t)&answer);
    EXPECT_EQ(answer, 0u);
    Take();
    // Hiding only keeps the active item in line and active.
    FrameNotifyParent(a, UI_QUEUE_NOTIFY_HIDE_ONLY, 0, 0);
    EXPECT_EQ(Take(), (std::vector<std::string>{"off"}));
    EXPECT_EQ(Shown({a, b}), (std::vector<uint32_t>{}));
    // Hiding hands the turn on; queuing again puts it behind b.
    FrameNotifyParent(a, UI_QUEUE_NOTIFY_HIDE, 0, 0);
    EXPECT_EQ(Take(), (std::vector<std::string>{"off", "11:84", "on"}));
    FrameNotifyParent(a, UI_QUEUE_NOTIFY_REQUEUE, 0, 0);
    FrameNotifyParent(b, UI_QUEUE_NOTIFY_SIBLING_QUEUED, 0, (uintptr_t)&answer);
    EXPECT_EQ(answer, 1u);
    FrameNotifyParent(b, UI_QUEUE_NOTIFY_LEAVE, 0, 0);
    EXPECT_EQ(Shown({a, b}), (std::vector<uint32_t>{10, 11})); // b leaves but stays shown
}

TEST_F(UiFrameQueueTest, ASelfRemovingQueueGoesWithItsLastItem)
{
    const unsigned q = Queue(1, 0, false, UI_QUEUE_STYLE_SELF_REMOVE);
    const unsigned a = Enqueue(q, 10);
    const unsigned b = Enqueue(q, 11);
    FrameDestroy(a);
    EXPECT_TRUE(FrameIsValid(q));
    EXPECT_EQ(Shown({b}), (std::vector<uint32_t>{11}));
    FrameDestroy(b);
    EXPECT_FALSE(FrameIsValid(q));
}

TEST_F(UiFrameQueueTest, ADestroyedActiveItemOrQueueHandsTheTurnOn)
{
    const unsigned q1 = Queue(1, 2);
    const unsigned q2 = Queue(2, 1);
    const unsigned a = Enqueue(q1, 10);
    const unsigned b = Enqueue(q1, 11);
    const unsigned c = Enqueue(q2, 20);
    FrameDestroy(a);
    EXPECT_EQ(Shown({b, c}), (std::vector<uint32_t>{11}));
    // The queue frame of the active item goes: its items go too and the other queue shows.
    Take();
    FrameDestroy(q1);
    EXPECT_FALSE(FrameIsValid(b));
    EXPECT_EQ(Shown({c}), (std::vector<uint32_t>{20}));
    // Nothing is kept active that is gone: the item answers that it is the active one.
    uint32_t answer = 0;
    FrameNotifyParent(c, UI_QUEUE_NOTIFY_IS_ACTIVE, 0, (uintptr_t)&answer);
    EXPECT_EQ(answer, 1u);
    FrameDestroy(q2);
    // A new queue in the now empty registry shows its first item at once.
    const unsigned q3 = Queue(3, 0);
    const unsigned d = Enqueue(q3, 30);
    EXPECT_EQ(Shown({d}), (std::vector<uint32_t>{30}));
}

} // namespace
