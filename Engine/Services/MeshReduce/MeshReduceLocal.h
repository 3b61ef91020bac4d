// Internals of the mesh reducer: a hash map of 64-bit keys to 32-bit values with open addressing
// (linear probing, deletion by backward shift), sized once for the most entries it will hold; and
// working tables kept between calls.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Lasting.h"
#include "Base/Rtl/Types.h"

#include <atomic>

class CMeshReduceKeyMap
{
public:
    static constexpr uint32_t NONE = 0xFFFFFFFFu;

    // Room for `capacity` entries at a load of at most one half.
    void Init(unsigned capacity)
    {
        unsigned size = 16;
        while (size < capacity * 2u)
            size *= 2;
        m_mask = size - 1;
        m_keys.SetCount(size);
        m_values.SetCount(size);
        m_values.Fill(NONE);
        m_count = 0;
    }
    uint32_t Find(uint64_t key) const
    {
        for (unsigned i = Slot(key);; i = (i + 1) & m_mask)
        {
            const uint32_t value = m_values[i];
            if (value == NONE || m_keys[i] == key)
                return value;
        }
    }
    // Adds the key unless present; answers the value it maps to.
    uint32_t Insert(uint64_t key, uint32_t value)
    {
        ASSERT((m_count + 1) * 2 <= m_mask + 1);
        unsigned i = Slot(key);
        for (; m_values[i] != NONE; i = (i + 1) & m_mask)
            if (m_keys[i] == key)
                return m_values[i];
        m_keys[i] = key;
        m_values[i] = value;
        ++m_count;
        return value;
    }
    void Remove(uint64_t key)
    {
        unsigned i = Slot(key);
        for (;; i = (i + 1) & m_mask)
        {
            if (m_values[i] == NONE)
                return;
            if (m_keys[i] == key)
                break;
        }
        // Backward shift: pull later entries of the run into the hole where their probe allows.
        unsigned hole = i;
        for (unsigned j = (i + 1) & m_mask; m_values[j] != NONE; j = (j + 1) & m_mask)
        {
            const unsigned home = Slot(m_keys[j]);
            if (((j - home) & m_mask) >= ((j - hole) & m_mask))
            {
                m_keys[hole] = m_keys[j];
                m_values[hole] = m_values[j];
                hole = j;
            }
        }
        m_values[hole] = NONE;
        --m_count;
    }
    unsigned Count() const { return m_count; }

private:
    unsigned Slot(uint64_t key) const
    {
        key *= 0x9E3779B97F4A7C15ull;
        return (unsigned)(key >> 32) & m_mask;
    }

    TArray<uint64_t> m_keys{1024};
    TArray<uint32_t> m_values{1024};
    unsigned m_mask = 0;
    unsigned m_count = 0;
};

// One set of working tables T kept for every call, so that a run of calls (the geosets of a model)
// stops allocating and touching fresh memory. Use runs fn on the kept set, or on a set of its own
// when another thread holds the kept one; T starts each call by emptying what it uses.
template <typename T>
class TMeshReduceKept
{
public:
    template <typename Fn>
    static auto Use(Fn fn)
    {
        static TLasting<TMeshReduceKept> s_kept;
        TMeshReduceKept& kept = *s_kept;
        if (kept.m_busy.test_and_set(std::memory_order_acquire))
        {
            T own;
            return fn(own);
        }
        struct Release
        {
            std::atomic_flag& busy;
            ~Release() { busy.clear(std::memory_order_release); }
        } release{kept.m_busy};
        return fn(kept.m_tables);
    }

private:
    std::atomic_flag m_busy = ATOMIC_FLAG_INIT;
    T m_tables;
};
