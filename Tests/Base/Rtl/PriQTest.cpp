/*
 * Checks the priority queue, a binary heap of pointers to elements that carry their own key, queue
 * and index. RunOracle applies random operations to a queue and to a multiset with the same
 * ordering and compares the two, while ExpectHeap checks the links and the heap order. Smaller
 * tests fix the behaviour for wrapping ticks, equal keys, lifetimes and misuse. The queue does not
 * own its elements, so the tests keep them alive themselves.
 */
#include "Base/Rtl/PriQ.h"
#include "Tests/Support/TestRng.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <vector>

namespace
{
// The queue links the element itself through this base class, so the object must stay at its
// address while queued.
template <typename K>
struct Item : CPriQElem<K>
{
    explicit Item(K key) : CPriQElem<K>(key) {}
    int payload = 0;
};

// Every element knows its queue and position, and no child goes before its parent.
template <typename T, typename K, typename Order>
void ExpectHeap(TPriQ<T, K, Order>& queue)
{
    for (unsigned i = 0; i < queue.Count(); ++i)
    {
        T* e = queue.At(i);
        ASSERT_EQ(e->m_queue, &queue);
        ASSERT_EQ(e->GetIndex(), i);
        // The root has no parent. For the others it is at (i - 1) / 2, so 3 and 4 share parent 1;
        // equal keys pass, since neither goes before the other.
        if (i)
        {
            ASSERT_FALSE(Order::Before(e->m_priority, queue.At((i - 1) / 2)->m_priority)) << i;
        }
    }
}

// Random adds, removals of any element and removals of the root against a multiset ordered the
// same way.
template <typename K, typename Order, typename MakeKey>
void RunOracle(MakeKey makeKey)
{
    // Gives the multiset the queue's own ordering, so its first key is one the queue may have at
    // the root.
    struct Cmp
    {
        bool operator()(K a, K b) const { return Order::Before(a, b); }
    };
    using ItemK = Item<K>;
    TPriQ<ItemK, K, Order> queue;
    std::multiset<K, Cmp> oracle;
    std::vector<std::unique_ptr<ItemK>> live;
    // A fixed seed repeats the same sequence of operations, so a failing step can be reached
    // again.
    TestRng rng(0xC0FFEE);
    for (int step = 0; step < 5000; ++step)
    {
        const uint32_t r = rng.Next();
        // Three of five values add, one removes the root and one removes a random element, so the
        // queue grows over time. With nothing live the step must add.
        if (r % 5 < 3 || live.empty())
        {
            live.push_back(std::make_unique<ItemK>(makeKey(rng.Next())));
            // The queue gets a raw pointer. Growth of the vector moves the unique_ptrs but not the
            // elements they own.
            queue.Add(live.back().get());
            oracle.insert(live.back()->m_priority);
        }
        else
        {
            ItemK* victim;
            if (r % 5 == 3)
                victim = queue.RemoveAt(0);
            else
            {
                victim = live[(r >> 8) % live.size()].get();
                queue.Remove(victim);
            }
            EXPECT_FALSE(victim->IsLinked());
            // Erasing through an iterator removes one entry; erasing by key would drop all equal
            // keys and the sizes would part.
            oracle.erase(oracle.find(victim->m_priority));
            for (auto& p : live)
                if (p.get() == victim)
                {
                    // Moving the victim to the end avoids shifting the rest. The element is
                    // destroyed here, after its key was last used, and the loop must stop because
                    // pop_back invalidates its end.
                    std::swap(p, live.back());
                    live.pop_back();
                    break;
                }
        }
        ASSERT_EQ(queue.Count(), oracle.size());
        if (queue.Count())
        {
            // With equal keys the two may pick different elements, so the test asks that no key
            // goes before the root's, not that they are the same element.
            ASSERT_FALSE(Order::Before(*oracle.begin(), queue.Root()->m_priority));
        }
        // The full check visits the whole heap, so it runs at intervals.
        if (step % 250 == 0)
            ExpectHeap(queue);
    }
    ExpectHeap(queue);
}
} // namespace

TEST(TPriQ, MatchesAnOracleForEachOrder)
{
    RunOracle<float, PriQOrderLess>([](uint32_t r) { return (float)(r % 1000) * 0.5f; });
    // Ticks straddle the wrap of the 32-bit clock; they lie within half the range of each other.
    RunOracle<uint32_t, PriQOrderTick>([](uint32_t r) { return 0xFFFF0000u + r % 0x20000u; });
    RunOracle<uint32_t, PriQOrderGreater>([](uint32_t r) { return r % 3000; });
}

TEST(TPriQ, TicksOrderByWrappingDifference)
{
    TPriQ<Item<uint32_t>, uint32_t, PriQOrderTick> queue;
    // A plain unsigned comparison would put 5 first; the order must come from the wrapped
    // difference between the ticks.
    Item<uint32_t> late(5), early(0xFFFFFFF0u);
    queue.Add(&late);
    queue.Add(&early);
    EXPECT_EQ(queue.Root(), &early); // 0xFFFFFFF0 comes 21 ticks before 5
}

TEST(TPriQ, EqualKeysKeepTheirPlaces)
{
    TPriQ<Item<float>, float> queue;
    Item<float> first(1.0f), second(1.0f), third(1.0f);
    queue.Add(&first);
    queue.Add(&second);
    queue.Add(&third);
    // A new element does not climb past a parent with an equal key, so the elements stay in the
    // order they were added.
    EXPECT_EQ(queue.Root(), &first);
    EXPECT_EQ(second.GetIndex(), 1u);
    EXPECT_EQ(third.GetIndex(), 2u);
    // Sifting down, an equal child moves up past the moved element: the second goes to the top.
    queue.RemoveAt(0);
    // The last element, third, filled the gap at the top and then gave way to second.
    EXPECT_EQ(queue.Root(), &second);
    EXPECT_EQ(third.GetIndex(), 1u);
}

TEST(TPriQ, ElementsAndQueuesLetGoOfEachOther)
{
    auto queue = std::make_unique<TPriQ<Item<float>, float>>();
    Item<float> kept(2.0f);
    queue->Add(&kept);
    {
        Item<float> gone(1.0f);
        queue->Add(&gone);
        EXPECT_EQ(queue->Root(), &gone);
    } // destroying a queued element removes it
    EXPECT_EQ(queue->Count(), 1u);
    EXPECT_EQ(queue->Root(), &kept);
    EXPECT_EQ(kept.GetIndex(), 0u);
    // The element outlives its queue and must be unlinked here, or its own destructor would later
    // try to leave a queue that no longer exists.
    queue.reset();
    EXPECT_FALSE(kept.IsLinked());
}

TEST(TPriQ, RemoveAtMaxTakesAnyPositionOfAMaxHeap)
{
    TPriQ<Item<uint32_t>, uint32_t, PriQOrderGreater> queue;
    std::vector<std::unique_ptr<Item<uint32_t>>> items;
    for (uint32_t key : {40u, 10u, 70u, 30u, 60u, 20u, 50u})
    {
        items.push_back(std::make_unique<Item<uint32_t>>(key));
        queue.Add(items.back().get());
    }
    EXPECT_EQ(PriQRemoveAtMax(&queue, 0)->m_priority, 70u);
    Item<uint32_t>* middle = PriQRemoveAtMax(&queue, 3);
    EXPECT_FALSE(middle->IsLinked());
    // A removed element reports index 0, just as the root does, so the index alone does not tell
    // whether it is queued.
    EXPECT_EQ(middle->GetIndex(), 0u);
    ExpectHeap(queue);
    std::vector<uint32_t> drained;
    while (queue.Count())
        drained.push_back(PriQRemoveAtMax(&queue, 0)->m_priority);
    // Read backwards the keys must rise, which means they were drained from largest to smallest.
    EXPECT_TRUE(std::is_sorted(drained.rbegin(), drained.rend()));
    EXPECT_EQ(drained.size(), 5u);
}

TEST(TPriQDeathTest, ChecksItsContract)
{
    TPriQ<Item<float>, float> queue;
    Item<float> item(1.0f);
    queue.Add(&item);
    // The exit tests run their statement in a child process, so the queue here still holds its one
    // element for the next check.
    EXPECT_EXIT(queue.Add(&item), testing::ExitedWithCode(1),
                "Assertion: !priority->IsLinked\\(\\)");
    // With one element queued, index 1 is the first one out of range.
    EXPECT_EXIT(queue.RemoveAt(1), testing::ExitedWithCode(1), "Assertion: index < m_heap.Count");
    // A key may change while its element is unlinked; changed in place, it could break the heap
    // order around it.
    EXPECT_EXIT(item.SetPriority(3.0f), testing::ExitedWithCode(1),
                "Assertion: !priority->IsLinked\\(\\)");
}
