// TPriQ and CPriQElem: the intrusive binary-heap priority queue.
//
// An element derives from CPriQElem<K>, its priority record: the owning queue (null while not
// queued), its heap index and its key. The key type and its order belong to the queue instance:
// the order's Before(a, b) says that a goes nearer the root than b (PriQOrderLess: a min-heap by
// "<", e.g. float times; PriQOrderTick: 32-bit millisecond ticks by the sign of the wrapping
// difference; PriQOrderGreater: a max-heap). Equal keys never move an element up.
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

// What a priority record needs of its queue: removal of a record that is going away.
template <typename K>
class TPriQBase
{
public:
    virtual void IRemoveRecord(CPriQElem<K>* record) = 0;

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
    unsigned GetIndex() const { return m_index; }

    TPriQBase<K>* m_queue = nullptr;
    unsigned m_index = 0;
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

public:
    explicit TPriQ(unsigned chunk = 64) : m_heap(chunk) {}
    ~TPriQ()
    {
        for (Rec* rec : m_heap)
        {
            rec->m_queue = nullptr;
            rec->m_index = 0;
        }
    }
    TPriQ(const TPriQ&) = delete;
    TPriQ& operator=(const TPriQ&) = delete;

    unsigned Count() const { return m_heap.Count(); }
    // The element nearest the root by the order, or null.
    T* Root() const { return m_heap.Count() ? static_cast<T*>(m_heap[0]) : nullptr; }
    // The element at a heap position.
    T* At(unsigned index) const { return static_cast<T*>(m_heap[index]); }

    void Add(T* element)
    {
        Rec* priority = element;
        ASSERT_TEXT(!priority->IsLinked(), "!priority->IsLinked()");
        m_heap.Add(priority);
        SiftUp(m_heap.Count() - 1, priority);
    }

    void Remove(T* element)
    {
        Rec* priority = element;
        ASSERT_TEXT(priority->m_queue == this, "priority->m_queue == this");
        RemoveRecordAt(priority->m_index);
    }

    // Removes and returns the element at a heap position (0: the root).
    T* RemoveAt(unsigned index)
    {
        ASSERT_TEXT(index < m_heap.Count(), "index < m_heap.Count()");
        return static_cast<T*>(RemoveRecordAt(index));
    }

    void IRemoveRecord(Rec* record) override { RemoveRecordAt(record->m_index); }

private:
    Rec* RemoveRecordAt(unsigned index)
    {
        Rec* removed = m_heap[index];
        removed->m_queue = nullptr;
        removed->m_index = 0;
        Rec* last = m_heap.Pop();
        if (index < m_heap.Count())
        {
            if (index && Order::Before(last->m_priority, m_heap[(index - 1) / 2]->m_priority))
                SiftUp(index, last);
            else
                SiftDown(index, last);
        }
        return removed;
    }

    void Place(unsigned index, Rec* rec)
    {
        m_heap[index] = rec;
        rec->m_queue = this;
        rec->m_index = index;
    }

    void SiftUp(unsigned index, Rec* rec)
    {
        while (index)
        {
            const unsigned parent = (index - 1) / 2;
            if (!Order::Before(rec->m_priority, m_heap[parent]->m_priority))
                break;
            Place(index, m_heap[parent]);
            index = parent;
        }
        Place(index, rec);
    }

    void SiftDown(unsigned index, Rec* rec)
    {
        const unsigned count = m_heap.Count();
        unsigned child = 2 * index + 1;
        while (child < count)
        {
            if (child + 1 < count &&
                Order::Before(m_heap[child + 1]->m_priority, m_heap[child]->m_priority))
                ++child;
            if (Order::Before(rec->m_priority, m_heap[child]->m_priority))
                break;
            Place(index, m_heap[child]);
            index = child;
            child = 2 * index + 1;
        }
        Place(index, rec);
    }

    TArray<Rec*> m_heap;
};

template <typename T>
T* PriQRemoveAtMax(TPriQ<T, uint32_t, PriQOrderGreater>* queue, unsigned index)
{
    return queue->RemoveAt(index);
}
