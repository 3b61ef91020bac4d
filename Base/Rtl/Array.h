// TArray: the program's growing array.
//
// Storage comes from MemAlloc/MemRealloc. Capacity grows by ArrayCalcAlloc, driven by the array's
// growth chunk (64 unless the owner says otherwise), which the rule itself may double for large
// arrays. Indices are checked against the count by assertion. Elements of types that are not
// trivially copyable are constructed, moved and destroyed element by element; others are moved
// as bytes and new elements are left uninitialised unless an operation says otherwise.
// No locking: the owner of an array serialises access to it.
#pragma once

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Types.h"

#include <new>
#include <type_traits>
#include <utility>

// New capacity for `required` elements given the current capacity and growth chunk (which may be
// doubled and stored back).
unsigned ArrayCalcAlloc(unsigned required, unsigned alloc, unsigned* chunk);

// Moves to a block of `bytes`: null for 0 bytes; the old block when it can be resized in place;
// otherwise a new block (the caller copies the elements and frees the old block).
void* ArrayReallocBlock(void* oldBlock, size_t bytes);

#define ARRAY_ASSERT_DISJOINT(dest, source, count)                                                  \
    ASSERT_TEXT(((dest) + (count) <= (source)) || ((source) + (count) <= (dest)),                  \
                "(dest + count <= source) || (source + count <= dest)")

template <typename T>
class TArray
{
public:
    T* m_data = nullptr;
    unsigned m_alloc = 0;
    unsigned m_count = 0;
    unsigned m_chunk;

    constexpr explicit TArray(unsigned chunk = 64) : m_chunk(chunk) {}
    ~TArray() { Clear(); }

    TArray(const TArray&) = delete;
    TArray& operator=(const TArray&) = delete;
    TArray(TArray&& other) noexcept
        : m_data(other.m_data), m_alloc(other.m_alloc), m_count(other.m_count), m_chunk(other.m_chunk)
    {
        other.m_data = nullptr;
        other.m_alloc = other.m_count = 0;
    }
    TArray& operator=(TArray&& other) noexcept
    {
        if (this != &other)
        {
            Clear();
            m_data = other.m_data;
            m_alloc = other.m_alloc;
            m_count = other.m_count;
            m_chunk = other.m_chunk;
            other.m_data = nullptr;
            other.m_alloc = other.m_count = 0;
        }
        return *this;
    }

    unsigned Count() const { return m_count; }
    unsigned Alloc() const { return m_alloc; }
    size_t Bytes() const { return (size_t)m_count * sizeof(T); }
    T* Ptr() { return m_data; }
    const T* Ptr() const { return m_data; }
    T* begin() { return m_data; }
    T* end() { return m_data + m_count; }
    const T* begin() const { return m_data; }
    const T* end() const { return m_data + m_count; }

    T& operator[](unsigned index)
    {
        ASSERT_TEXT(index < m_count, "index < m_count");
        return m_data[index];
    }
    const T& operator[](unsigned index) const
    {
        ASSERT_TEXT(index < m_count, "index < m_count");
        return m_data[index];
    }
    T* Top()
    {
        ASSERT_TEXT(m_count, "m_count");
        return &m_data[m_count - 1];
    }
    const T* Top() const
    {
        ASSERT_TEXT(m_count, "m_count");
        return &m_data[m_count - 1];
    }
    T Pop()
    {
        ASSERT_TEXT(m_count, "this->m_count");
        --m_count;
        T value = std::move(m_data[m_count]);
        if constexpr (!std::is_trivially_destructible_v<T>)
            m_data[m_count].~T();
        return value;
    }

    // Appends one element and returns its index.
    unsigned Add(const T& value)
    {
        if (m_count == m_alloc)
        {
            // `value` may live inside the array: copy it before the storage moves.
            T copy(value);
            Grow(m_count + 1);
            new (&m_data[m_count]) T(std::move(copy));
        }
        else
            new (&m_data[m_count]) T(value);
        return m_count++;
    }
    unsigned Add(T&& value)
    {
        if (m_count == m_alloc)
        {
            T moved(std::move(value));
            Grow(m_count + 1);
            new (&m_data[m_count]) T(std::move(moved));
        }
        else
            new (&m_data[m_count]) T(std::move(value));
        return m_count++;
    }
    void Push(const T& value) { Add(value); }

    // Appends `count` elements (default-constructed for non-trivial types, uninitialised for
    // trivial ones) and returns the first.
    T* New(unsigned count = 1)
    {
        const unsigned first = m_count;
        SetCount(m_count + count);
        return m_data + first;
    }

    // Appends `count` elements copied from `source`, which must not lie in the array's storage.
    // Returns the index of the first.
    unsigned Append(const T* source, unsigned count)
    {
        const unsigned first = m_count;
        Reserve(count);
        T* dest = m_data + first;
        if (count)
            ARRAY_ASSERT_DISJOINT(dest, source, count);
        if constexpr (std::is_trivially_copyable_v<T>)
            MemCopy(dest, source, (size_t)count * sizeof(T));
        else
            for (unsigned i = 0; i < count; ++i)
                new (&dest[i]) T(source[i]);
        m_count += count;
        return first;
    }

    // Sets the count, growing the capacity by the growth rule when needed.
    void SetCount(unsigned count)
    {
        if (count > m_alloc)
            Grow(count);
        if constexpr (!std::is_trivially_constructible_v<T> || !std::is_trivially_destructible_v<T>)
        {
            for (unsigned i = m_count; i < count; ++i)
                new (&m_data[i]) T();
            for (unsigned i = count; i < m_count; ++i)
                m_data[i].~T();
        }
        m_count = count;
    }
    // Sets the count and zero-fills the elements that are new (trivial types only).
    void SetCountZero(unsigned count)
    {
        static_assert(std::is_trivially_copyable_v<T>);
        const unsigned old = m_count;
        SetCount(count);
        if (count > old)
            MemZero(m_data + old, (size_t)(count - old) * sizeof(T));
    }
    // Lowers the count; it must not grow.
    void Trim(unsigned count)
    {
        ASSERT_TEXT(count <= this->m_count, "count <= this->m_count");
        SetCount(count);
    }
    // Capacity for `extra` more elements; the count stays.
    void Reserve(unsigned extra)
    {
        if (m_count + extra > m_alloc)
            Grow(m_count + extra);
    }
    // Capacity exactly `alloc`, then the count.
    void SetAlloc(unsigned alloc, unsigned count)
    {
        ASSERT(count <= alloc);
        if (count < m_count)
            SetCount(count);
        Realloc(alloc);
        SetCount(count);
    }

    void Insert(unsigned index, const T& value)
    {
        ASSERT_TEXT(index <= m_count, "index <= m_count");
        T copy(value);
        SetCount(m_count + 1);
        for (unsigned i = m_count - 1; i > index; --i)
            m_data[i] = std::move(m_data[i - 1]);
        m_data[index] = std::move(copy);
    }
    void DeleteOrdered(unsigned index)
    {
        ASSERT_TEXT(index < this->m_count, "index < this->m_count");
        for (unsigned i = index + 1; i < m_count; ++i)
            m_data[i - 1] = std::move(m_data[i]);
        SetCount(m_count - 1);
    }
    void DeleteUnordered(unsigned index)
    {
        ASSERT_TEXT(index < this->m_count, "index < this->m_count");
        if (index != m_count - 1)
            m_data[index] = std::move(m_data[m_count - 1]);
        SetCount(m_count - 1);
    }
    void DeleteRange(unsigned index, unsigned count)
    {
        ASSERT_TEXT(index + count <= m_count, "index + count <= m_count");
        for (unsigned i = index + count; i < m_count; ++i)
            m_data[i - count] = std::move(m_data[i]);
        SetCount(m_count - count);
    }
    // Copies `count` elements within the array; the ranges may overlap.
    void CopyWithin(unsigned destIndex, unsigned sourceIndex, unsigned count)
    {
        ASSERT_TEXT(destIndex + count <= this->m_count, "destIndex + count <= this->m_count");
        ASSERT_TEXT(sourceIndex + count <= this->m_count, "sourceIndex + count <= this->m_count");
        static_assert(std::is_trivially_copyable_v<T>);
        MemMove(m_data + destIndex, m_data + sourceIndex, (size_t)count * sizeof(T));
    }
    void Fill(const T& value)
    {
        for (unsigned i = 0; i < m_count; ++i)
            m_data[i] = value;
    }
    void Zero()
    {
        static_assert(std::is_trivially_copyable_v<T>);
        MemZero(m_data, Bytes());
    }

    // Takes over a block from MemAlloc holding `count` elements.
    void Adopt(T* buffer, unsigned count)
    {
        Clear();
        m_data = buffer;
        m_count = count;
        m_alloc = buffer ? (unsigned)(MemSize(buffer) / sizeof(T)) : 0;
        ASSERT_TEXT(m_alloc >= m_count, "m_alloc >= m_count");
    }
    // Gives up the storage to the caller (free with MemFree); the array is empty afterwards.
    T* Detach()
    {
        T* data = m_data;
        m_data = nullptr;
        m_alloc = m_count = 0;
        return data;
    }
    // Destroys the elements and frees the storage.
    void Clear()
    {
        SetCount(0);
        MemFree(m_data);
        m_data = nullptr;
        m_alloc = 0;
    }

private:
    void Grow(unsigned required) { Realloc(ArrayCalcAlloc(required, m_alloc, &m_chunk)); }

    void Realloc(unsigned alloc)
    {
        if (alloc == m_alloc)
            return;
        ASSERT(alloc >= m_count);
        T* block = (T*)ArrayReallocBlock(m_data, (size_t)alloc * sizeof(T));
        if (block != m_data)
        {
            if (m_count)
            {
                ARRAY_ASSERT_DISJOINT(block, m_data, m_count);
                if constexpr (std::is_trivially_copyable_v<T>)
                    MemCopy(block, m_data, (size_t)m_count * sizeof(T));
                else
                    for (unsigned i = 0; i < m_count; ++i)
                    {
                        new (&block[i]) T(std::move(m_data[i]));
                        m_data[i].~T();
                    }
            }
            MemFree(m_data);
            m_data = block;
        }
        m_alloc = alloc;
    }
};

// Named operations that other modules call. A digit in a name fixes the element size in bytes
// (ArraySetCount1 works on byte arrays); ArrayReserve and ArrayResize stand for all their sized
// names (ArrayReserve1 .. ArrayReserve28, ArrayResize2 .. ArrayResize16, ArrayResizeU32), and
// ArraySetCount for ArraySetCount2 and ArraySetCount4.

// Capacity at least minAlloc by the growth rule (never shrinking), then the count; the count is
// cut first when it is larger. New elements are not initialised.
template <typename T>
void ArrayReserve(TArray<T>* array, unsigned minAlloc, unsigned count)
{
    if (count < array->Count())
        array->SetCount(count);
    if (minAlloc > array->Alloc())
        array->Reserve(minAlloc - array->Count());
    array->SetCount(count);
}

// Capacity exactly alloc (reallocating and moving), then the count.
template <typename T>
void ArrayResize(TArray<T>* array, unsigned alloc, unsigned count)
{
    array->SetAlloc(alloc, count);
}

template <typename T>
void ArraySetCount(TArray<T>* array, unsigned count)
{
    array->SetCount(count);
}

template <typename T>
    requires(sizeof(T) == 1)
void ArraySetCount1(TArray<T>* array, unsigned count)
{
    array->SetCount(count);
}

// Appends count elements from source (outside the array) and returns the index of the first.
template <typename T>
    requires(sizeof(T) == 2)
unsigned ArrayAppend2(TArray<T>* array, const T* source, unsigned count)
{
    return array->Append(source, count);
}

// Appends one byte and returns the old count.
template <typename T>
    requires(sizeof(T) == 1)
unsigned ByteArrayAppendByte(TArray<T>* array, const T* byte)
{
    return array->Add(*byte);
}

// Appends one 4-byte value and returns its index.
template <typename T>
    requires(sizeof(T) == 4)
unsigned ArrayPush4(TArray<T>* array, const T* value)
{
    return array->Add(*value);
}

// Sorted arrays of records keyed by a 32-bit `key` member, in ascending key order.
struct SortedKeyVal
{
    uint32_t key;
    uint32_t value;
};

// The record with the key, or null; *index receives where it is or would be inserted (the first
// record whose key is not below key).
template <typename T>
T* SortedArrayFind(const TArray<T>* array, uint32_t key, unsigned* index)
{
    unsigned low = 0, high = array->Count();
    while (low < high)
    {
        const unsigned middle = low + (high - low) / 2;
        if ((*array)[middle].key < key)
            low = middle + 1;
        else
            high = middle;
    }
    *index = low;
    if (low < array->Count() && (*array)[low].key == key)
        return (T*)&(*array)[low];
    return nullptr;
}

// Inserts a zero-filled record holding key at index, shifting the tail; returns it.
template <typename T>
T* SortedArrayInsert(TArray<T>* array, uint32_t key, unsigned index)
{
    static_assert(std::is_trivially_copyable_v<T>);
    const unsigned count = array->Count();
    ASSERT_TEXT(index <= count, "index <= m_count");
    array->SetCount(count + 1);
    T* record = array->Ptr() + index;
    MemMove(record + 1, record, (size_t)(count - index) * sizeof(T));
    MemZero(record, sizeof(T));
    record->key = key;
    return record;
}
