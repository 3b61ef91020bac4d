/*
 * Hands out memory blocks and keeps the smaller ones for reuse when they come back. Each block has
 * a record that stays in the address table for the block's whole life and is in the pool as well
 * only while the block is free. Alloc takes a record from the pool or makes a new one; Free finds
 * the record by address and either pools it or deletes it with its block. One lock covers both
 * structures, so they change together.
 */
#include "Base/Rtl/Space.h"

#include "Base/Os/Exe/ExeCritSect.h"
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Hash.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/PriQ.h"

#include <cstddef>

namespace
{

// One block handed out or pooled: keyed by its address in the hash table, prioritised by its
// capacity in the pool.
struct ISpaceBlock : CPriQElem<uint32_t>, THashKeyVal<void*>
{
    THashLink m_link;
    unsigned m_capacity = 0;
};

uint32_t ISpaceHash(void* block)
{
    // Hashes the eight bytes of the pointer itself, not the memory it points to; this relies on
    // 64-bit pointers.
    return HashKey8Bytes(&block);
}

class ISpace
{
public:
    ISpace() : m_table(LinkOffsetOf(&ISpaceBlock::m_link), 8) { CritSectInit(&m_lock); }

    // The process's end: every block must be back in the pool.
    ~ISpace()
    {
        Release();
        CritSectDestroy(&m_lock);
    }

    // Frees every block; all of them must be in the pool.
    void Release()
    {
        CritSectScope scope(&m_lock);
        while (ISpaceBlock* rec = m_table.Head())
        {
            // A record outside the pool belongs to a block that is still handed out.
            ASSERT_TEXT(rec->IsLinked(), "spaceReleased");
            m_pool.Remove(rec);
            m_table.Remove(rec);
            MemFree(rec->GetValue());
            delete rec;
        }
    }

    void* Alloc(unsigned bytes, int zero)
    {
        ASSERT_TEXT(bytes > 0, "bytes > 0");
        CritSectScope scope(&m_lock);
        ISpaceBlock* rec;
        if (m_pool.Count() && bytes <= SPACE_POOL_MAX_BYTES)
        {
            // The root has the largest capacity, so if it is too small no pooled block fits. With
            // 100 and 400 pooled, a request for 300 gets the 400 block as it is, and one for 500
            // grows it.
            rec = PriQRemoveAtMax(&m_pool, 0);
            if (rec->m_capacity < bytes)
            {
                // The table is keyed by address, so the record leaves it before the address can
                // change and is added again under the new one.
                m_table.Remove(rec);
                // The old contents need not survive, so when the block cannot grow in place it is
                // freed and replaced, which saves a copy.
                void* block = MemRealloc(rec->GetValue(), bytes, MEM_FLAG_INPLACE, __FILE__, __LINE__);
                if (!block)
                {
                    MemFree(rec->GetValue());
                    block = MemAlloc(bytes, 0, __FILE__, __LINE__);
                }
                rec->SetValue(block);
                rec->m_capacity = bytes;
                m_table.Add(rec, ISpaceHash(block));
            }
        }
        else
        {
            rec = new ISpaceBlock;
            rec->SetValue(MemAlloc(bytes, 0, __FILE__, __LINE__));
            rec->m_capacity = bytes;
            m_table.Add(rec, ISpaceHash(rec->GetValue()));
        }
        // Only the requested bytes are cleared; the rest of a larger reused block keeps its
        // earlier contents.
        if (zero)
            MemZero(rec->GetValue(), bytes);
        return rec->GetValue();
    }

    void Free(void* block)
    {
        CritSectScope scope(&m_lock);
        ISpaceBlock* rec = m_table.Find(ISpaceHash(block), THashKeyVal<void*>(block));
        ASSERT_TEXT(rec, "space");
        if (rec->m_capacity <= SPACE_POOL_MAX_BYTES)
        {
            // The key must be set before the record is queued. A pooled block is still in the
            // table, so freeing it a second time is caught by the assertion in SetPriority.
            rec->SetPriority(rec->m_capacity);
            m_pool.Add(rec);
            return;
        }
        m_table.Remove(rec);
        MemFree(block);
        delete rec;
    }

    unsigned Capacity(const void* block)
    {
        CritSectScope scope(&m_lock);
        ISpaceBlock* rec = m_table.Find(ISpaceHash((void*)block), THashKeyVal<void*>((void*)block));
        ASSERT_TEXT(rec, "space");
        return rec->m_capacity;
    }

private:
    CritSect m_lock;
    THash<ISpaceBlock, THashKeyVal<void*>> m_table;
    TPriQ<ISpaceBlock, uint32_t, PriQOrderGreater> m_pool;
};

ISpace& ISpaceGet()
{
    static ISpace s_space;
    return s_space;
}

} // namespace

void* SpaceAlloc(unsigned bytes, int zero)
{
    return ISpaceGet().Alloc(bytes, zero);
}

void SpaceFree(void* block)
{
    ISpaceGet().Free(block);
}

unsigned SpaceGetCapacity(const void* block)
{
    return ISpaceGet().Capacity(block);
}

void SpaceResetForTests()
{
    ISpaceGet().Release();
}
