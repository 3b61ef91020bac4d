/*
 * Tests a hash table that links elements owned by the caller. Each element sits in two lists at
 * once, one of the whole table in insertion order and one for its slot, and the tests walk both.
 * The slot is the hash masked with the slot count less one, so the count has to be a power of two.
 * A crowded slot makes the table double until it reaches a limit.
 */
#include "Base/Rtl/Hash.h"
#include "Tests/Support/TestRng.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{
// The base holds the key and gives SetValue and GetValue. The link holds the hash and the places
// in both lists, so an entry can be in one table at a time through it.
struct Entry : THashKeyVal<uint32_t>
{
    THashLink link;
    int payload = 0;
};

using EntryHash = THash<Entry, THashKeyVal<uint32_t>>;

size_t SlotLength(const EntryHash& hash, unsigned slot)
{
    size_t n = 0;
    const TList<Entry>& list = hash.SlotList(slot);
    for (Entry* e = list.Head(); e; e = list.Next(e))
        ++n;
    return n;
}

// Every element sits in the slot of (hash AND mask), and the full list keeps insertion order.
void ExpectConsistent(const EntryHash& hash, const std::vector<Entry*>& inserted)
{
    std::vector<Entry*> full;
    for (Entry* e = hash.Head(); e; e = hash.Next(e))
        full.push_back(e);
    ASSERT_EQ(full, inserted);
    // The mask check alone would miss an element that is in no slot at all, so the slot members
    // are counted and compared with the full list.
    size_t inSlots = 0;
    for (unsigned slot = 0; slot < hash.SlotCount(); ++slot)
    {
        const TList<Entry>& list = hash.SlotList(slot);
        for (Entry* e = list.Head(); e; e = list.Next(e), ++inSlots)
            ASSERT_EQ(e->link.m_hash & (hash.SlotCount() - 1), slot);
    }
    ASSERT_EQ(inSlots, inserted.size());
}
} // namespace

TEST(THash, MatchesAnOracleOnRandomOperations)
{
    // The offset tells the table where the link lies inside an Entry.
    EntryHash hash(LinkOffsetOf(&Entry::link), 8);
    // Keeps removed entries alive too, until the test ends. It is declared after the table and so
    // is destroyed before it, which lets entries that are still linked take themselves out of a
    // live table.
    std::vector<std::unique_ptr<Entry>> pool;
    std::vector<Entry*> inserted;
    TestRng rng(99);
    for (int step = 0; step < 6000; ++step)
    {
        const uint32_t r = rng.Next();
        const uint32_t key = r % 500; // many repeats
        // Two steps in three add and the rest remove, so about 2000 entries remain at the end.
        // Spread over 500 keys, that is some four entries for each key.
        if (r % 3 || inserted.empty())
        {
            auto e = std::make_unique<Entry>();
            e->SetValue(key);
            hash.Add(e.get(), HashKey4Bytes(&key));
            inserted.push_back(e.get());
            pool.push_back(std::move(e));
        }
        else
        {
            Entry* victim = inserted[(r >> 8) % inserted.size()];
            hash.Remove(victim);
            inserted.erase(std::find(inserted.begin(), inserted.end(), victim));
        }
        // Find returns the earliest inserted of the entries with the key (the oracle: a scan).
        const uint32_t probe = rng.Next() % 500;
        Entry* found = HashTableFindKey4Bytes(&hash, &probe);
        Entry* expected = nullptr;
        for (Entry* e : inserted)
            if (e->GetValue() == probe)
            {
                expected = e;
                break;
            }
        ASSERT_EQ(found, expected) << "step " << step;
        // The full check walks the whole table, so it runs every 500 steps, while Find is checked
        // on each step.
        if (step % 500 == 0)
            ExpectConsistent(hash, inserted);
    }
    ExpectConsistent(hash, inserted);
    // Entries with equal keys have equal hashes, and doubling cannot part them. Without a limit,
    // such a slot could make the table double again and again; this test sets none, so the
    // built-in one is checked.
    EXPECT_LE(hash.SlotCount(), 1024u);
}

TEST(THash, DoublesOnTheFifthElementOfACrowdedSlotUpToTheGrowLimit)
{
    // A limit of 1024 leaves room to double, while 8 is already the starting count and forbids it.
    for (unsigned limit : {1024u, 8u})
    {
        EntryHash hash(LinkOffsetOf(&Entry::link), 8);
        hash.SetGrowLimit(limit);
        Entry entries[6];
        // Hashes 3, 11, 19, 27, 35: slot 3 of 8; of 16 they split into slots 3 and 11.
        for (unsigned i = 0; i < 4; ++i)
            hash.Add(&entries[i], 3 + 8 * i);
        // Four elements in one slot are still accepted; the fifth is what triggers the growth.
        EXPECT_EQ(hash.SlotCount(), 8u);
        EXPECT_EQ(SlotLength(hash, 3), 4u);
        hash.Add(&entries[4], 35);
        if (limit == 1024)
        {
            EXPECT_EQ(hash.SlotCount(), 16u);
            EXPECT_EQ(SlotLength(hash, 3), 3u);  // 3, 19, 35
            EXPECT_EQ(SlotLength(hash, 11), 2u); // 11, 27
        }
        else
        {
            EXPECT_EQ(hash.SlotCount(), 8u);
            // At the limit the element is still added, and the slot list just grows longer.
            EXPECT_EQ(SlotLength(hash, 3), 5u);
        }
        ExpectConsistent(hash, {&entries[0], &entries[1], &entries[2], &entries[3], &entries[4]});
    }
}

TEST(THash, InitRoundsTheSlotCountToAPowerOfTwoOfAtLeastEight)
{
    // Pairs of the count asked for and the count expected. An exact power of two such as 1024
    // stays as it is, and 9 goes up to 16.
    const unsigned cases[][2] = {{0, 8}, {1, 8}, {8, 8}, {9, 16}, {100, 128}, {1024, 1024}};
    for (const auto& c : cases)
    {
        EntryHash hash;
        hash.Init(LinkOffsetOf(&Entry::link), c[0]);
        EXPECT_EQ(hash.SlotCount(), c[1]) << c[0];
    }
}

TEST(THash, DestroyAndElementDestructionUnlink)
{
    EntryHash hash(LinkOffsetOf(&Entry::link), 8);
    Entry kept;
    kept.SetValue(7);
    hash.Add(&kept, 7);
    {
        // Dies while still linked, with the same hash and key as the kept entry. If its links
        // stayed behind, the walk from the kept entry would run into dead memory.
        Entry gone;
        gone.SetValue(7);
        hash.Add(&gone, 7);
    }
    const THashKeyVal<uint32_t> key(7);
    EXPECT_EQ(hash.Find(7, key), &kept);
    EXPECT_EQ(hash.Next(&kept), nullptr);
    // Destroy unlinks the elements but does not delete them: the kept entry is a local variable
    // and is added again below. A search in the destroyed table finds nothing.
    hash.Destroy();
    EXPECT_FALSE(kept.link.m_linkToFull.IsLinked());
    EXPECT_FALSE(kept.link.m_linkToSlot.IsLinked());
    EXPECT_EQ(hash.Find(7, key), nullptr);
    hash.Init(LinkOffsetOf(&Entry::link), 8); // usable again
    hash.Add(&kept, 7);
    EXPECT_EQ(hash.Find(7, key), &kept);
}

TEST(THashDeathTest, ChecksItsContract)
{
    EntryHash hash(LinkOffsetOf(&Entry::link), 8);
    // 12 & 11 is 8, so 12 is no power of two. 1 & 0 is 0, so 1 passes that test and fails only the
    // minimum. The brackets are escaped because the expected text is a regular expression.
    EXPECT_EXIT(hash.SetSlotCount(12), testing::ExitedWithCode(1),
                "Assertion: !\\(count & \\(count - 1\\)\\)");
    EXPECT_EXIT(hash.SetSlotCount(1), testing::ExitedWithCode(1), "Assertion: count >= 2");
    // The table already has its slots, and a second Init is allowed only after Destroy.
    EXPECT_EXIT(hash.Init(LinkOffsetOf(&Entry::link), 8), testing::ExitedWithCode(1),
                "Assertion: !m_slotListArray.Count\\(\\)");
    Entry loose;
    EXPECT_EXIT(hash.Remove(&loose), testing::ExitedWithCode(1),
                "Assertion: link.m_linkToFull.IsLinked\\(\\)");
}
