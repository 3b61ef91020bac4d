// TList and TLink: the intrusive doubly linked list.
//
// The element carries a TLink at a byte offset that the list knows (m_linkOffset). A link holds
// the address of the previous LINK and the address of the next ELEMENT. The list's own link, the
// terminator, closes the ring: its previous is the tail's link, its next the head element; the
// tail's next is the terminator's address less the link offset with bit 0 set (the tagged end),
// so walking never needs the list. An unlinked link points to itself (previous = itself, next =
// its own element + 1), so a link can unlink itself without its list; a link unlinks itself when
// it is destroyed, and unlinking an unlinked link does nothing.
//
// Every operation is O(1) but UnlinkAll and Splice of a range (O(n)). Elements must sit at even
// addresses; links are pointer-aligned. No locking: the owner of a list serialises access to it
// and to its elements' links.
#pragma once

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Types.h"

#include <bit>
#include <cstddef>

constexpr size_t LINK_OFFSET_UNINIT = 0xDDDDDDDD;

enum : unsigned
{
    LIST_LINK_AFTER = 1,
    LIST_LINK_BEFORE = 2,
};

// Byte offset of a member inside T, also for element types with virtual operations (where
// offsetof is not defined): a data member pointer holds that offset in this ABI.
template <typename T, typename M>
size_t LinkOffsetOf(M T::*member)
{
    static_assert(sizeof(member) == sizeof(ptrdiff_t));
    return (size_t)std::bit_cast<ptrdiff_t>(member);
}

class TLink
{
public:
    TLink() : m_prevLink(this), m_nextNode((unsigned_ptr)this | 1) {}
    ~TLink() { Unlink(); }
    TLink(const TLink&) = delete;
    TLink& operator=(const TLink&) = delete;

    bool IsLinked() const { return m_prevLink != this; }

    // Joins the neighbours and leaves the link pointing to itself.
    void Unlink()
    {
        if (!IsLinked())
            return;
        const size_t offset = CalcLinkOffset();
        TLink* next = (TLink*)((m_nextNode & ~(unsigned_ptr)1) + offset);
        next->m_prevLink = m_prevLink;
        m_prevLink->m_nextNode = m_nextNode;
        SetUnlinked(offset);
    }

    // The element's link offset, computed back from the previous link (which names this element).
    size_t CalcLinkOffset() const
    {
        return (size_t)((unsigned_ptr)this - (m_prevLink->m_nextNode & ~(unsigned_ptr)1));
    }

    void SetUnlinked(size_t offset)
    {
        m_prevLink = this;
        m_nextNode = ((unsigned_ptr)this - offset) | 1;
    }

    static bool TermCheck(unsigned_ptr node) { return node & 1; }

    TLink* m_prevLink;
    unsigned_ptr m_nextNode; // next element, or the tagged end
};

template <typename T>
class TList
{
public:
    explicit TList(size_t linkOffset = LINK_OFFSET_UNINIT) { SetLinkOffset(linkOffset); }
    ~TList()
    {
        if (m_linkOffset != LINK_OFFSET_UNINIT)
            UnlinkAll();
    }
    TList(const TList&) = delete;
    TList& operator=(const TList&) = delete;
    // The elements move with the list (arrays of lists relocate them).
    TList(TList&& other) noexcept : m_linkOffset(other.m_linkOffset)
    {
        m_terminator.SetUnlinked(m_linkOffset);
        if (other.m_terminator.IsLinked())
        {
            m_terminator.m_prevLink = other.m_terminator.m_prevLink;
            m_terminator.m_nextNode = other.m_terminator.m_nextNode;
            LinkOf(m_terminator.m_nextNode)->m_prevLink = &m_terminator;
            m_terminator.m_prevLink->m_nextNode = EndTag();
            other.m_terminator.SetUnlinked(other.m_linkOffset);
        }
    }
    TList& operator=(TList&&) = delete;

    // Only on an empty list.
    void SetLinkOffset(size_t offset)
    {
        ASSERT_TEXT(!m_terminator.IsLinked(), "!Head()");
        m_linkOffset = offset;
        m_terminator.SetUnlinked(offset);
    }
    size_t LinkOffset() const { return m_linkOffset; }

    T* Head() const
    {
        return TLink::TermCheck(m_terminator.m_nextNode) ? nullptr : (T*)m_terminator.m_nextNode;
    }
    T* Tail() const
    {
        return m_terminator.m_prevLink == &m_terminator ? nullptr : NodeOf(m_terminator.m_prevLink);
    }
    T* Next(const T* node) const
    {
        ASSERT(node);
        const unsigned_ptr next = LinkOf(node)->m_nextNode;
        return TLink::TermCheck(next) ? nullptr : (T*)next;
    }
    T* Prev(const T* node) const
    {
        ASSERT(node);
        TLink* prev = LinkOf(node)->m_prevLink;
        return prev == &m_terminator ? nullptr : NodeOf(prev);
    }
    bool IsEmpty() const { return !m_terminator.IsLinked(); }

    // Links node after or before existingNode; a null existingNode stands for the terminator, so
    // AFTER links at the head and BEFORE at the tail. The node leaves whatever list held it first.
    void Link(T* node, unsigned linkType, T* existingNode = nullptr)
    {
        ASSERT_TEXT((linkType == LIST_LINK_AFTER) || (linkType == LIST_LINK_BEFORE),
                    "(linkType == LIST_LINK_AFTER) || (linkType == LIST_LINK_BEFORE)");
        ASSERT_TEXT(node != existingNode, "node != existingNode");
        ASSERT_TEXT(m_linkOffset != LINK_OFFSET_UNINIT, "m_linkOffset != LINK_OFFSET_UNINIT");
        ASSERT_TEXT(!TLink::TermCheck((unsigned_ptr)node), "!TermCheck(ptr)");
        TLink* link = LinkOf(node);
        ASSERT_TEXT(!((unsigned_ptr)link & 3), "!((unsigned_ptr)this & 3)");
        link->Unlink();
        InsertRange(link, link, (unsigned_ptr)node, linkType, existingNode);
    }

    void Unlink(T* node)
    {
        ASSERT(node);
        TLink* link = LinkOf(node);
        if (link->IsLinked())
            ASSERT_TEXT(m_linkOffset == link->CalcLinkOffset(), "linkOffset == CalcLinkOffset()");
        link->Unlink();
    }

    // Walks from the head and leaves every element's link pointing to itself; elements are not
    // freed.
    void UnlinkAll()
    {
        unsigned_ptr node = m_terminator.m_nextNode;
        while (!TLink::TermCheck(node))
        {
            TLink* link = LinkOf(node);
            node = link->m_nextNode;
            link->SetUnlinked(m_linkOffset);
        }
        m_terminator.SetUnlinked(m_linkOffset);
    }

    // Moves the elements firstNode .. beforeNode - 1 of another list (null firstNode: its head;
    // null beforeNode: its end) to this list, after or before existingNode (null: the terminator),
    // in one step.
    void Splice(TList* list, T* firstNode, T* beforeNode, unsigned linkType, T* existingNode)
    {
        ASSERT_TEXT((linkType == LIST_LINK_AFTER) || (linkType == LIST_LINK_BEFORE),
                    "(linkType == LIST_LINK_AFTER) || (linkType == LIST_LINK_BEFORE)");
        ASSERT_TEXT(m_linkOffset == list->m_linkOffset, "m_linkOffset == list->m_linkOffset");
        TLink* sourceTerminator = &list->m_terminator;
        ASSERT_TEXT(sourceTerminator != &m_terminator, "sourceTerminator != &m_terminator");
        if (!firstNode)
            firstNode = list->Head();
        ASSERT(firstNode);
        TLink* firstLink = LinkOf(firstNode);
        TLink* beforeLink = beforeNode ? LinkOf(beforeNode) : sourceTerminator;
        ASSERT(firstLink != beforeLink);
        TLink* lastLink = beforeLink->m_prevLink;
        const unsigned_ptr lastNextNode = lastLink->m_nextNode;
        ASSERT(lastNextNode);

        // Close the gap in the source list.
        firstLink->m_prevLink->m_nextNode = lastNextNode;
        beforeLink->m_prevLink = firstLink->m_prevLink;

        InsertRange(firstLink, lastLink, (unsigned_ptr)firstNode, linkType, existingNode);
    }

private:
    TLink* LinkOf(const T* node) const { return (TLink*)((char*)node + m_linkOffset); }
    TLink* LinkOf(unsigned_ptr node) const
    {
        return (TLink*)((node & ~(unsigned_ptr)1) + m_linkOffset);
    }
    T* NodeOf(TLink* link) const { return (T*)((char*)link - m_linkOffset); }
    unsigned_ptr EndTag() const { return ((unsigned_ptr)&m_terminator - m_linkOffset) | 1; }

    // Links the chain firstLink .. lastLink (whose first element is firstNode) next to existing.
    void InsertRange(TLink* firstLink, TLink* lastLink, unsigned_ptr firstNode, unsigned linkType,
                     T* existingNode)
    {
        TLink* existing = existingNode ? LinkOf(existingNode) : &m_terminator;
        TLink* prev;
        TLink* next;
        unsigned_ptr nextNode;
        if (linkType == LIST_LINK_AFTER)
        {
            prev = existing;
            nextNode = existing->m_nextNode;
            next = LinkOf(nextNode);
        }
        else
        {
            prev = existing->m_prevLink;
            nextNode = prev->m_nextNode;
            next = existing;
        }
        prev->m_nextNode = firstNode;
        firstLink->m_prevLink = prev;
        lastLink->m_nextNode = nextNode;
        next->m_prevLink = lastLink;
    }

    size_t m_linkOffset;
    TLink m_terminator;
};
