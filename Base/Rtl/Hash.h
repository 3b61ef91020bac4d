// THash: the intrusive hash table.
//
// The element carries a THashLink (its hash value and two list links) at an offset the table
// knows, and its key by deriving from the key type (THashKeyVal<V> for plain values, or a class of
// the caller's with operator== against the key). The table keeps every element in m_fullList in
// insertion order (iteration follows it) and in one of a power-of-two number of slot lists, the
// slot being hash AND m_slotMask. Adding to a slot that already holds 4 elements first doubles the
// slot count, as long as the doubled count stays within the grow limit (1024 by default).
//
// Add and Remove are O(1) (a doubling relinks every element once); Find walks one slot. Elements
// are never freed by the table; an element's links unlink themselves when it is destroyed. No
// locking: the owner serialises access.
//
// The sized helpers other modules know by name: HashAdd is Add, HashSetSlotCount SetSlotCount,
// HashDestroy Destroy, HashLinkInit the THashLink constructor; HashTableFindKey4Bytes (also
// called HashTableFindU32) finds by a 32-bit key.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/HashKey.h"
#include "Base/Rtl/List.h"

struct THashLink
{
    uint32_t m_hash = 0;
    TLink m_linkToFull;
    TLink m_linkToSlot;
};

// The key of an element keyed by a plain value.
template <typename V>
class THashKeyVal
{
public:
    THashKeyVal() = default;
    THashKeyVal(const V& value) : m_value(value) {}
    const V& GetValue() const { return m_value; }
    void SetValue(const V& value) { m_value = value; }
    bool operator==(const THashKeyVal& other) const { return m_value == other.m_value; }

    V m_value{};
};

// T derives from K; K supplies operator== with the key type.
template <typename T, typename K>
class THash
{
public:
    THash() = default;
    THash(size_t linkOffset, unsigned slotCount) { Init(linkOffset, slotCount); }
    ~THash() { Destroy(); }
    THash(const THash&) = delete;
    THash& operator=(const THash&) = delete;

    // Only on an empty table. The slot count is rounded up to a power of two of at least 8.
    void Init(size_t linkOffset, unsigned slotCount)
    {
        ASSERT_TEXT(!m_fullList.Head(), "!m_fullList.Head()");
        ASSERT_TEXT(!m_slotListArray.Count(), "!m_slotListArray.Count()");
        ASSERT_TEXT(!m_slotMask, "!m_slotMask");
        m_linkOffset = linkOffset;
        m_fullList.SetLinkOffset(linkOffset + offsetof(THashLink, m_linkToFull));
        unsigned count = 8;
        while (count < slotCount && count < 0x80000000u)
            count *= 2;
        SetSlotCount(count);
    }

    // The table never doubles past `limit` slots.
    void SetGrowLimit(unsigned limit) { m_growLimit = limit; }

    // Rebuilds the slot lists, relinking every element in full-list order.
    void SetSlotCount(unsigned count)
    {
        ASSERT_TEXT(!(count & (count - 1)), "!(count & (count - 1))");
        ASSERT_TEXT(count >= 2, "count >= 2");
        ASSERT_TEXT(m_linkOffset != LINK_OFFSET_UNINIT, "m_linkOffset != LINK_OFFSET_UNINIT");
        if (count == m_slotListArray.Count())
            return;
        m_slotListArray.Clear();
        m_slotListArray.SetCount(count);
        const size_t slotOffset = m_linkOffset + offsetof(THashLink, m_linkToSlot);
        for (TList<T>& list : m_slotListArray)
            list.SetLinkOffset(slotOffset);
        m_slotMask = count - 1;
        for (T* node = m_fullList.Head(); node; node = m_fullList.Next(node))
            m_slotListArray[HashLinkOf(node)->m_hash & m_slotMask].Link(node, LIST_LINK_BEFORE);
    }

    void Add(T* node, uint32_t hash)
    {
        ASSERT_TEXT(m_slotListArray.Count(), "m_slotListArray.Count()");
        HashLinkOf(node)->m_hash = hash;
        unsigned slot = hash & m_slotMask;
        const unsigned doubled = 2 * (m_slotMask + 1);
        if (doubled <= m_growLimit && doubled && SlotHoldsFour(slot))
        {
            SetSlotCount(doubled);
            slot = hash & m_slotMask;
        }
        m_fullList.Link(node, LIST_LINK_BEFORE);
        m_slotListArray[slot].Link(node, LIST_LINK_BEFORE);
    }

    // The first element of the slot whose stored hash equals hash and whose key equals key.
    T* Find(uint32_t hash, const K& key) const
    {
        if (!m_slotListArray.Count())
            return nullptr;
        const TList<T>& list = m_slotListArray[hash & m_slotMask];
        for (T* node = list.Head(); node; node = list.Next(node))
            if (HashLinkOf(node)->m_hash == hash && static_cast<const K&>(*node) == key)
                return node;
        return nullptr;
    }

    void Remove(T* node)
    {
        THashLink* link = HashLinkOf(node);
        ASSERT_TEXT(link->m_linkToFull.IsLinked(), "link.m_linkToFull.IsLinked()");
        link->m_linkToSlot.Unlink();
        link->m_linkToFull.Unlink();
    }

    // Frees the slot array and unlinks every element; elements are not freed.
    void Destroy()
    {
        m_slotListArray.Clear();
        if (m_linkOffset != LINK_OFFSET_UNINIT)
            m_fullList.UnlinkAll();
        m_slotMask = 0;
    }

    // Iteration in insertion order.
    T* Head() const { return m_fullList.Head(); }
    T* Next(const T* node) const { return m_fullList.Next(node); }

    unsigned SlotCount() const { return m_slotListArray.Count(); }
    const TList<T>& SlotList(unsigned slot) const { return m_slotListArray[slot]; }

private:
    THashLink* HashLinkOf(const T* node) const { return (THashLink*)((char*)node + m_linkOffset); }
    bool SlotHoldsFour(unsigned slot) const
    {
        const TList<T>& list = m_slotListArray[slot];
        unsigned n = 0;
        for (T* node = list.Head(); node && n < 4; node = list.Next(node))
            ++n;
        return n >= 4;
    }

    TList<T> m_fullList;
    size_t m_linkOffset = LINK_OFFSET_UNINIT;
    TArray<TList<T>> m_slotListArray;
    unsigned m_slotMask = 0;
    unsigned m_growLimit = 1024;
};

// Finds the element keyed by the 32-bit value at key (hashed with HashKey4Bytes).
template <typename T>
T* HashTableFindKey4Bytes(const THash<T, THashKeyVal<uint32_t>>* table, const uint32_t* key)
{
    return table->Find(HashKey4Bytes(key), THashKeyVal<uint32_t>(*key));
}
