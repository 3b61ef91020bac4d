// TIdMgr: a table from small integer ids to records.
//
// Id 0 is never given out (its entry is null from construction), so 0 can mean "none". A removed
// id goes on a stack of free ids and is the next one given out (last freed, first reused); without
// free ids the table grows by one. Every operation takes the manager's own lock for its whole run,
// so one manager may serve several threads; the records themselves are the callers' business.
// Add, Remove and GetRef are O(1).
#pragma once

#include "Base/Os/Exe/ExeCritSect.h"
#include "Base/Rtl/Array.h"

template <typename T>
class TIdMgr
{
public:
    explicit TIdMgr(unsigned chunk = 64) : m_refArray(chunk), m_freeIds(chunk)
    {
        CritSectInit(&m_lock);
        m_refArray.Add(nullptr);
    }
    ~TIdMgr() { CritSectDestroy(&m_lock); }
    TIdMgr(const TIdMgr&) = delete;
    TIdMgr& operator=(const TIdMgr&) = delete;

    // Enters a record and returns its id (never 0).
    unsigned Add(T* object)
    {
        ASSERT(object);
        CritSectScope lock(&m_lock);
        if (m_freeIds.Count())
        {
            const unsigned index = m_freeIds.Pop();
            m_refArray[index] = object;
            return index;
        }
        return m_refArray.Add(object);
    }

    void Remove(unsigned index)
    {
        CritSectScope lock(&m_lock);
        ASSERT_TEXT(index < m_refArray.Count(), "index < m_refArray.Count()");
        ASSERT_TEXT(m_refArray[index], "m_refArray[index]");
        m_refArray[index] = nullptr;
        m_freeIds.Add(index);
    }

    // The record of a live id; id 0 gives null.
    T* GetRef(unsigned index)
    {
        CritSectScope lock(&m_lock);
        ASSERT_TEXT(index < m_refArray.Count(), "index < m_refArray.Count()");
        ASSERT_TEXT(!index || m_refArray[index], "!index || m_refArray[index]");
        return m_refArray[index];
    }

    // Whether the id names a live record (no assertion: for ids that may be stale).
    bool Validate(unsigned index)
    {
        CritSectScope lock(&m_lock);
        return index < m_refArray.Count() && m_refArray[index];
    }

private:
    TArray<T*> m_refArray;
    TArray<unsigned> m_freeIds;
    CritSect m_lock;
};
