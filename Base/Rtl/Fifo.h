// TFifo: a first-in first-out queue of plain values in a ring buffer.
//
// Push appends at the back, doubling the capacity when the ring is full; Pop takes the oldest.
// Resize sets the capacity (FifoResize4 of other modules), never below the count. Push and Pop
// are O(1) but for a growth. No locking: the owner serialises access.
#pragma once

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Mem.h"

#include <type_traits>

template <typename T>
class TFifo
{
    static_assert(std::is_trivially_copyable_v<T>);

public:
    TFifo() = default;
    ~TFifo() { MemFree(m_data); }
    TFifo(const TFifo&) = delete;
    TFifo& operator=(const TFifo&) = delete;

    unsigned Count() const { return m_count; }
    unsigned Capacity() const { return m_capacity; }

    void Resize(unsigned capacity)
    {
        ASSERT_TEXT(capacity >= m_count, "capacity >= m_count");
        if (capacity == m_capacity)
            return;
        T* data = capacity ? (T*)ALLOC((size_t)capacity * sizeof(T)) : nullptr;
        const unsigned first = m_capacity - m_head < m_count ? m_capacity - m_head : m_count;
        if (first)
            MemCopy(data, m_data + m_head, (size_t)first * sizeof(T));
        if (m_count > first)
            MemCopy(data + first, m_data, (size_t)(m_count - first) * sizeof(T));
        MemFree(m_data);
        m_data = data;
        m_capacity = capacity;
        m_head = 0;
    }

    void Push(const T& value)
    {
        if (m_count == m_capacity)
        {
            const T copy = value; // value may live in the ring
            Resize(m_capacity ? 2 * m_capacity : 16);
            m_data[m_count++] = copy;
            return;
        }
        const unsigned tail = m_head + m_count;
        m_data[tail < m_capacity ? tail : tail - m_capacity] = value;
        ++m_count;
    }

    T Pop()
    {
        ASSERT_TEXT(m_count, "m_count");
        const T value = m_data[m_head];
        if (++m_head == m_capacity)
            m_head = 0;
        --m_count;
        return value;
    }

    void Clear()
    {
        m_head = 0;
        m_count = 0;
    }

private:
    T* m_data = nullptr;
    unsigned m_capacity = 0;
    unsigned m_head = 0;
    unsigned m_count = 0;
};
