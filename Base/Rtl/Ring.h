// The owner ring: records that share one owner, joined in a circular doubly linked ring without
// terminator. A record alone points to itself. Used where a group of records must all be told at
// once that their owner changed or went away. O(ring size) for the whole-ring operations, O(1)
// otherwise. No locking.
#pragma once

#include "Base/Rtl/Err.h"

template <typename Owner>
struct TRingRec
{
    TRingRec() : m_prev(this), m_next(this), m_owner(nullptr) {}
    TRingRec(const TRingRec&) = delete;
    TRingRec& operator=(const TRingRec&) = delete;

    TRingRec* m_prev;
    TRingRec* m_next;
    Owner* m_owner;
};

// Joins a record that is alone into the ring of `member`, after it.
template <typename Owner>
void RingInsert(TRingRec<Owner>* member, TRingRec<Owner>* record)
{
    ASSERT(record->m_next == record);
    record->m_prev = member;
    record->m_next = member->m_next;
    member->m_next->m_prev = record;
    member->m_next = record;
}

// Leaves every record of the ring alone: pointing to itself, owner null.
template <typename Owner>
void RingDissolve(TRingRec<Owner>* member)
{
    TRingRec<Owner>* record = member;
    do
    {
        TRingRec<Owner>* next = record->m_next;
        record->m_prev = record->m_next = record;
        record->m_owner = nullptr;
        record = next;
    } while (record != member);
}

// Stores owner in every record of the ring.
template <typename Owner>
void RingSetOwner(TRingRec<Owner>* member, Owner* owner)
{
    TRingRec<Owner>* record = member;
    do
    {
        record->m_owner = owner;
        record = record->m_next;
    } while (record != member);
}
