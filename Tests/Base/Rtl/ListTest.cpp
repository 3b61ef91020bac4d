/*
 * Tests a list and an owner ring whose links live inside the elements, which stay owned by the
 * tests. The list finds an element's link by an offset fixed before use, and both its ends meet in
 * a terminator inside the list object, for which a null neighbour stands. Orders are read forwards
 * and backwards, because the two directions are stored apart and one could be wrong alone. An
 * element that is destroyed while linked takes itself out.
 */
#include "Base/Rtl/List.h"
#include "Base/Rtl/Ring.h"
#include "Tests/Support/TestRng.h"

#include <gtest/gtest.h>

#include <list>
#include <vector>

namespace
{
// Has no virtual functions, so offsetof can give the place of its link.
struct Node
{
    int value;
    TLink link;
};

// An element type with virtual operations: its link offset is not an offsetof constant.
struct VirtualNode
{
    virtual ~VirtualNode() = default;
    int value = 0;
    TLink link;
};

// The list read forwards and backwards must both match the oracle.
void ExpectOrder(const TList<Node>& list, const std::list<Node*>& oracle)
{
    std::vector<Node*> forward, backward;
    for (Node* n = list.Head(); n; n = list.Next(n))
        forward.push_back(n);
    // Inserting at the front turns the backward walk into forward order, so one expected vector
    // serves both directions.
    for (Node* n = list.Tail(); n; n = list.Prev(n))
        backward.insert(backward.begin(), n);
    const std::vector<Node*> expected(oracle.begin(), oracle.end());
    ASSERT_EQ(forward, expected);
    ASSERT_EQ(backward, expected);
}
} // namespace

TEST(TList, MatchesStdListOnRandomLinksAndUnlinks)
{
    // Sized once and not changed after that, because the links store node addresses and a
    // reallocation would move the nodes.
    std::vector<Node> nodes(64);
    TList<Node> list(offsetof(Node, link));
    std::list<Node*> oracle;
    TestRng rng(0x1234567);
    for (int step = 0; step < 20000; ++step)
    {
        Node* node = &nodes[rng.Next() % nodes.size()];
        const uint32_t r = rng.Next();
        // The node is picked from all 64, linked or not, so this also unlinks nodes that are in no
        // list, which must do nothing.
        if (r % 4 == 0)
        {
            list.Unlink(node);
            oracle.remove(node);
        }
        else
        {
            // Link next to a random member (or the terminator), possibly moving the node.
            oracle.remove(node);
            // The node has just left the oracle, so it cannot be picked as its own neighbour,
            // which Link would refuse. In the list it may still hold its old place, and Link has
            // to move it.
            Node* existing = nullptr;
            if (!oracle.empty() && r % 3)
                existing = *std::next(oracle.begin(), (long)(r >> 8) % (long)oracle.size());
            const unsigned type = (r & 0x10) ? LIST_LINK_AFTER : LIST_LINK_BEFORE;
            list.Link(node, type, existing);
            auto at = existing ? std::find(oracle.begin(), oracle.end(), existing) : oracle.end();
            // std::list inserts before a position. After a member therefore means the position
            // behind it, and after the terminator means the head.
            if (type == LIST_LINK_AFTER)
                at = existing ? std::next(at) : oracle.begin();
            oracle.insert(at, node);
        }
        if (step % 97 == 0)
            ExpectOrder(list, oracle);
    }
    ExpectOrder(list, oracle);
    for (Node& n : nodes)
        EXPECT_EQ(n.link.IsLinked(), std::find(oracle.begin(), oracle.end(), &n) != oracle.end());
}

TEST(TList, NullExistingNodeMeansTheTerminator)
{
    Node a{1, {}}, b{2, {}}, c{3, {}};
    TList<Node> list(offsetof(Node, link));
    EXPECT_EQ(list.Head(), nullptr);
    EXPECT_EQ(list.Tail(), nullptr);
    list.Link(&a, LIST_LINK_BEFORE);
    list.Link(&b, LIST_LINK_BEFORE); // BEFORE the terminator: at the tail
    list.Link(&c, LIST_LINK_AFTER);  // AFTER the terminator: at the head
    ExpectOrder(list, {&c, &a, &b});
    EXPECT_EQ(list.Next(&b), nullptr);
    EXPECT_EQ(list.Prev(&c), nullptr);
}

TEST(TList, LinksUnlinkThemselvesAndUnlinkAllLeavesThemSelfLinked)
{
    TList<Node> list(offsetof(Node, link));
    Node a{1, {}}, c{3, {}};
    list.Link(&a, LIST_LINK_BEFORE);
    {
        // Leaves scope while it stands between a and c, so the destructor of its link has to join
        // those two.
        Node b{2, {}};
        list.Link(&b, LIST_LINK_BEFORE);
        list.Link(&c, LIST_LINK_BEFORE);
        ExpectOrder(list, {&a, &b, &c});
    }
    ExpectOrder(list, {&a, &c});
    list.Unlink(&a);
    list.Unlink(&a); // harmless on an unlinked link
    ExpectOrder(list, {&c});
    list.Link(&a, LIST_LINK_BEFORE);
    list.UnlinkAll();
    EXPECT_TRUE(list.IsEmpty());
    for (Node* n : {&a, &c})
    {
        EXPECT_FALSE(n->link.IsLinked());
        EXPECT_EQ(n->link.m_prevLink, &n->link);
        // In an unlinked link the next value is the node's own address plus one. The low bit marks
        // a terminator; it is free for that because aligned nodes have even addresses.
        EXPECT_EQ(n->link.m_nextNode, (unsigned_ptr)n + 1);
    }
}

TEST(TList, WorksForElementsWithVirtualOperations)
{
    VirtualNode nodes[3];
    const size_t offset = LinkOffsetOf(&VirtualNode::link);
    // Compares the computed offset with the real distance between the element and its link.
    EXPECT_EQ(offset, (size_t)((char*)&nodes[0].link - (char*)&nodes[0]));
    TList<VirtualNode> list(offset);
    for (VirtualNode& n : nodes)
        list.Link(&n, LIST_LINK_BEFORE);
    EXPECT_EQ(list.Head(), &nodes[0]);
    EXPECT_EQ(list.Tail(), &nodes[2]);
    EXPECT_EQ(list.Next(&nodes[1]), &nodes[2]);
}

TEST(TList, SpliceMovesARangeInOneStep)
{
    // The range runs from first up to, but not including, before. A null first means the head, and
    // a null before means through to the tail. The case {1, 3, AFTER, null} takes 1 and 2 out of 0
    // to 4, leaves 0, 3, 4 and puts 1, 2 ahead of 10.
    struct Case
    {
        int first, before; // indices into the source, -1 = null
        unsigned type;
        int existing; // index into the target, -1 = null
        std::vector<int> source, target;
    };
    // Source holds 0..4, target holds 10..12.
    const Case cases[] = {
        {-1, -1, LIST_LINK_BEFORE, -1, {}, {10, 11, 12, 0, 1, 2, 3, 4}},
        {1, 3, LIST_LINK_AFTER, -1, {0, 3, 4}, {1, 2, 10, 11, 12}},
        {0, 1, LIST_LINK_AFTER, 1, {1, 2, 3, 4}, {10, 11, 0, 12}},
        {3, -1, LIST_LINK_BEFORE, 0, {0, 1, 2}, {3, 4, 10, 11, 12}},
        {2, 3, LIST_LINK_BEFORE, 2, {0, 1, 3, 4}, {10, 11, 2, 12}},
    };
    for (const Case& c : cases)
    {
        Node src[5], dst[3];
        TList<Node> source(offsetof(Node, link)), target(offsetof(Node, link));
        for (int i = 0; i < 5; ++i)
        {
            src[i].value = i;
            source.Link(&src[i], LIST_LINK_BEFORE);
        }
        for (int i = 0; i < 3; ++i)
        {
            dst[i].value = 10 + i;
            target.Link(&dst[i], LIST_LINK_BEFORE);
        }
        target.Splice(&source, c.first < 0 ? nullptr : &src[c.first],
                      c.before < 0 ? nullptr : &src[c.before], c.type,
                      c.existing < 0 ? nullptr : &dst[c.existing]);
        // Both lists are read in both directions, since a splice has to mend the links where the
        // range left the source as well as where it entered the target.
        for (auto [list, expected] : {std::pair{&source, &c.source}, std::pair{&target, &c.target}})
        {
            std::vector<int> forward, backward;
            for (Node* n = list->Head(); n; n = list->Next(n))
                forward.push_back(n->value);
            for (Node* n = list->Tail(); n; n = list->Prev(n))
                backward.insert(backward.begin(), n->value);
            EXPECT_EQ(forward, *expected) << c.first << " " << c.before;
            EXPECT_EQ(backward, *expected) << c.first << " " << c.before;
        }
    }
}

TEST(TList, MovingAListKeepsItsElements)
{
    Node a{1, {}}, b{2, {}};
    TList<Node> first(offsetof(Node, link));
    first.Link(&a, LIST_LINK_BEFORE);
    first.Link(&b, LIST_LINK_BEFORE);
    TList<Node> second(std::move(first));
    EXPECT_TRUE(first.IsEmpty());
    ExpectOrder(second, {&a, &b});
    // As the tail, b is linked to the terminator. Unlinking it after the move shows that the end
    // links lead to the new list and no longer to the first.
    b.link.Unlink();
    ExpectOrder(second, {&a});
}

TEST(TListDeathTest, ChecksItsContract)
{
    Node a{1, {}}, b{2, {}};
    // Has no link offset yet, so it cannot find the link in a node and refuses to link one.
    TList<Node> unset;
    EXPECT_EXIT(unset.Link(&a, LIST_LINK_AFTER), testing::ExitedWithCode(1),
                "Assertion: m_linkOffset != LINK_OFFSET_UNINIT");
    TList<Node> list(offsetof(Node, link));
    EXPECT_EXIT(
        list.Link(&a, 3), testing::ExitedWithCode(1),
        "Assertion: \\(linkType == LIST_LINK_AFTER\\) \\|\\| \\(linkType == LIST_LINK_BEFORE\\)");
    // Runs in this process, while the statements inside EXPECT_EXIT run in a child and leave this
    // list untouched. The next checks need a to be a member.
    list.Link(&a, LIST_LINK_AFTER);
    EXPECT_EXIT(list.Link(&a, LIST_LINK_AFTER, &a), testing::ExitedWithCode(1),
                "Assertion: node != existingNode");
    EXPECT_EXIT(list.SetLinkOffset(0), testing::ExitedWithCode(1), "Assertion: !Head\\(\\)");
    // The address one byte into b is odd, so it would read as a terminator mark and not as a node.
    EXPECT_EXIT(list.Link((Node*)((char*)&b + 1), LIST_LINK_AFTER), testing::ExitedWithCode(1),
                "Assertion: !TermCheck\\(ptr\\)");
    TList<Node> other(offsetof(Node, link));
    EXPECT_EXIT(list.Splice(&list, nullptr, nullptr, LIST_LINK_AFTER, nullptr),
                testing::ExitedWithCode(1), "Assertion: sourceTerminator != &m_terminator");
    // The other list is empty, so a null first node finds no head to start from.
    EXPECT_EXIT(list.Splice(&other, nullptr, nullptr, LIST_LINK_AFTER, nullptr),
                testing::ExitedWithCode(1), "Assertion: firstNode");
}

TEST(OwnerRing, SetsAndDissolvesTheWholeRing)
{
    int owner = 0, other = 0;
    TRingRec<int> records[4];
    // Joins three fresh records to the first, which makes one ring of four.
    for (int i = 1; i < 4; ++i)
        RingInsert(&records[0], &records[i]);
    // The call names record 2 but reaches all four, since each record stores the owner itself.
    RingSetOwner(&records[2], &owner);
    for (TRingRec<int>& r : records)
        EXPECT_EQ(r.m_owner, &owner);
    // Four steps forward and back return to the start.
    TRingRec<int>* r = &records[1];
    for (int i = 0; i < 4; ++i)
        r = r->m_next;
    EXPECT_EQ(r, &records[1]);
    for (int i = 0; i < 4; ++i)
        r = r->m_prev;
    EXPECT_EQ(r, &records[1]);
    RingDissolve(&records[3]);
    for (TRingRec<int>& rec : records)
    {
        EXPECT_EQ(rec.m_owner, nullptr);
        EXPECT_EQ(rec.m_next, &rec);
        EXPECT_EQ(rec.m_prev, &rec);
    }
    // Each record is now a ring of its own, so a new owner for record 0 must not reach record 1.
    RingSetOwner(&records[0], &other);
    EXPECT_EQ(records[0].m_owner, &other);
    EXPECT_EQ(records[1].m_owner, nullptr);
}
