// TPriQ and CPriQElem: the intrusive binary-heap priority queue.
//
// An element derives from CPriQElem<K>, its priority record: the owning queue (null while not
// queued), its handle in that queue and its key. The key type and its order belong to the queue
// instance: the order's Before(a, b) says that a goes nearer the root than b (PriQOrderLess: a
// min-heap by "<", e.g. float times; PriQOrderTick: 32-bit millisecond ticks by the sign of the
// wrapping difference; PriQOrderGreater: a max-heap). Equal keys never move an element up.
//
// The heap never reads or writes its elements while it reorders: each heap slot holds a copy of
// its element's key (the key cannot change while queued) and the element's handle, and the
// queue's position table maps a handle to the element's heap index. Both arrays are dense, so a
// large queue stays in cache while its elements may lie anywhere. Handles are reused once their
// element leaves.
//
// Add and Remove are O(log n), Root O(1). An element is in at most one queue; destroying a queued
// element removes it first. Destroying a queue leaves its elements unqueued (not freed). No
// locking: the owner serialises access.
//
// PriQRemoveAt of other modules is RemoveAt; PriQRemoveAtMax is RemoveAt on a max-heap of 32-bit
// priorities.
#pragma once

#include "Base/Rtl/Array.h"

#include <type_traits>

template <typename K>
class CPriQElem;

// What a priority record needs of its queue: removal of a record that is going away, and the
// heap index behind a handle.
template <typename K>
class TPriQBase
{
public:
    virtual void IRemoveRecord(CPriQElem<K>* record) = 0;
    virtual unsigned IIndexOf(unsigned handle) const = 0;

protected:
    ~TPriQBase() = default;
};

template <typename K>
class CPriQElem
{
public:
    CPriQElem() = default;
    explicit CPriQElem(K priority) : m_priority(priority) {}
    virtual ~CPriQElem()
    {
        if (m_queue)
            m_queue->IRemoveRecord(this);
    }
    CPriQElem(const CPriQElem&) = delete;
    CPriQElem& operator=(const CPriQElem&) = delete;

    bool IsLinked() const { return m_queue != nullptr; }
    K GetPriority() const { return m_priority; }
    // The key may only change while the element is not queued.
    void SetPriority(K priority)
    {
        ASSERT_TEXT(!IsLinked(), "!priority->IsLinked()");
        m_priority = priority;
    }
    // The heap index (0 while not queued).
    unsigned GetIndex() const { return m_queue ? m_queue->IIndexOf(m_handle) : 0; }

    TPriQBase<K>* m_queue = nullptr;
    unsigned m_handle = 0;
    K m_priority{};
};

struct PriQOrderLess
{
    template <typename K>
    static bool Before(const K& a, const K& b)
    {
        return a < b;
    }
};
struct PriQOrderGreater
{
    template <typename K>
    static bool Before(const K& a, const K& b)
    {
        return b < a;
    }
};
struct PriQOrderTick
{
    static bool Before(uint32_t a, uint32_t b) { return (int32_t)(a - b) < 0; }
};

template <typename T, typename K, typename Order = PriQOrderLess>
class TPriQ final : public TPriQBase<K>
{
    using Rec = CPriQElem<K>;
    static_assert(std::is_base_of_v<Rec, T>, "queue elements derive from CPriQElem");

    struct Slot
    {
        K key;
        unsigned handle;
        Rec* rec;
    };

public:
    explicit TPriQ(unsigned chunk = 64) : m_heap(chunk), m_index(chunk), m_freeHandles(chunk) {}
    ~TPriQ()
    {
        for (const Slot& slot : m_heap)
        {
            slot.rec->m_queue = nullptr;
            slot.rec->m_handle = 0;
        }
    }
    TPriQ(const TPriQ&) = delete;
    TPriQ& operator=(const TPriQ&) = delete;

    unsigned Count() const { return m_heap.Count(); }
    // The element nearest the root by the order, or null.
    T* Root() const { return m_heap.Count() ? static_cast<T*>(m_heap[0].rec) : nullptr; }
    // The element at a heap position.
    T* At(unsigned index) const { return static_cast<T*>(m_heap[index].rec); }

    void Add(T* element)
    {
        Rec* priority = element;
        ASSERT_TEXT(!priority->IsLinked(), "!priority->IsLinked()");
        const unsigned handle = m_freeHandles.Count() ? m_freeHandles.Pop() : m_index.Add(0);
        priority->m_queue = this;
        priority->m_handle = handle;
        const Slot slot{priority->m_priority, handle, priority};
        m_heap.Add(slot);
        SiftUp(m_heap.Count() - 1, slot);
    }

    void Remove(T* element)
    {
        Rec* priority = element;
        ASSERT_TEXT(priority->m_queue == this, "priority->m_queue == this");
        RemoveRecordAt(m_index[priority->m_handle]);
    }

    // Removes and returns the element at a heap position (0: the root).
    T* RemoveAt(unsigned index)
    {
        ASSERT_TEXT(index < m_heap.Count(), "index < m_heap.Count()");
        return static_cast<T*>(RemoveRecordAt(index));
    }

    void IRemoveRecord(Rec* record) override { RemoveRecordAt(m_index[record->m_handle]); }
    unsigned IIndexOf(unsigned handle) const override { return m_index[handle]; }

private:
    Rec* RemoveRecordAt(unsigned index)
    {
        const Slot removed = m_heap[index];
        removed.rec->m_queue = nullptr;
        removed.rec->m_handle = 0;
        m_freeHandles.Add(removed.handle);
        const Slot last = m_heap.Pop();
        if (index < m_heap.Count())
        {
            if (index && Order::Before(last.key, m_heap[(index - 1) / 2].key))
                SiftUp(index, last);
            else
                SiftDown(index, last);
        }
        return removed.rec;
    }

    // The slot enters at `index` and climbs while it goes strictly before the parent, never
    // above `top`.
    void Climb(unsigned index, unsigned top, const Slot slot)
    {
        Slot* heap = m_heap.Ptr();
        unsigned* where = m_index.Ptr();
        while (index > top)
        {
            const unsigned parent = (index - 1) / 2;
            if (!Order::Before(slot.key, heap[parent].key))
                break;
            heap[index] = heap[parent];
            where[heap[index].handle] = index;
            index = parent;
        }
        heap[index] = slot;
        where[slot.handle] = index;
    }

    void SiftUp(unsigned index, const Slot slot) { Climb(index, 0, slot); }

    // The hole at `index` goes down to a leaf along the earlier child (the left one of equals),
    // one comparison a level; the slot then climbs back from there while it goes strictly before
    // the parent, never above `index`. The slot lands where a plain sift-down would put it (the
    // keys along the path do not decrease) with about half the comparisons, since a slot taken
    // from the heap's end mostly belongs near the leaves.
    void SiftDown(unsigned index, const Slot slot)
    {
        Slot* heap = m_heap.Ptr();
        unsigned* where = m_index.Ptr();
        const unsigned count = m_heap.Count();
        const unsigned top = index;
        unsigned child = 2 * index + 1;
        while (child < count)
        {
            // In a large heap the walk waits on memory at every level: the slots three levels
            // down (eight, over three cache lines) are fetched now.
            const size_t below = 8 * (size_t)index + 7;
            if (below + 7 < count)
            {
                __builtin_prefetch(&heap[below]);
                __builtin_prefetch(&heap[below + 3]);
                __builtin_prefetch(&heap[below + 7]);
            }
            if (child + 1 < count && Order::Before(heap[child + 1].key, heap[child].key))
                ++child;
            heap[index] = heap[child];
            where[heap[index].handle] = index;
            index = child;
            child = 2 * index + 1;
        }
        Climb(index, top, slot);
    }

    TArray<Slot> m_heap;
    // By handle: the heap index of a queued element.
    TArray<unsigned> m_index;
    // Handles of elements that left, reused last first (an array, so that taking one does not
    // wait on the table).
    TArray<unsigned> m_freeHandles;
};

template <typename T>
T* PriQRemoveAtMax(TPriQ<T, uint32_t, PriQOrderGreater>* queue, unsigned index)
{
    return queue->RemoveAt(index);
}
