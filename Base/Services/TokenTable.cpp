/*
 * Builds two open-addressed tables over one keyword list, one probed by a hash of the text and one
 * by id, and answers look-ups from them. Both have the same power-of-two size, so one mask wraps
 * the slot index in either, and a probe steps forward until it finds its entry or a null text. A
 * table that was never built has no slots, and look-ups on it report nothing found.
 */
#include "Base/Services/TokenTable.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Str.h"

void TokenTableInit(TokenTable* table, unsigned count, const TokenTableEntry* entries)
{
    ASSERT(table);
    ASSERT_TEXT(count, "count");
    ASSERT(entries);
    unsigned shortest = STR_NO_LIMIT;
    for (unsigned i = 0; i < count; ++i)
    {
        const unsigned length = StrLen(entries[i].text);
        if (length < shortest)
            shortest = length;
    }
    // The longest prefix length that every keyword has, so a look-up can hash its text before
    // knowing which keyword it holds.
    table->m_hashLength = shortest;
    ASSERT_TEXT(table->m_hashLength, "m_hashLength");

    unsigned size = 1;
    // Leaving at least half the slots empty guarantees that every probe ends. Five keywords need
    // 10 slots, so size grows to 16 and the mask is 15.
    while (size < 2 * count)
        size *= 2;
    table->m_slotMask = size - 1;
    table->m_slots.SetCount(0);
    table->m_slots.SetCountZero(size);
    table->m_idSlots.SetCount(0);
    table->m_idSlots.SetCountZero(size);

    for (unsigned i = 0; i < count; ++i)
    {
        const uint32_t hash = StrHashI(entries[i].text, table->m_hashLength);
        unsigned slot = hash & table->m_slotMask;
        while (table->m_slots[slot].text)
            slot = (slot + 1) & table->m_slotMask;
        table->m_slots[slot] = {entries[i].text, entries[i].id, hash, StrLen(entries[i].text)};
    }
    // Entries go in as given, so when two share an id the earlier one is found first.
    for (unsigned i = 0; i < count; ++i)
    {
        unsigned slot = (uint32_t)entries[i].id & table->m_slotMask;
        while (table->m_idSlots[slot].text)
            slot = (slot + 1) & table->m_slotMask;
        table->m_idSlots[slot] = {entries[i].text, entries[i].id};
    }
}

int TokenTableMatch(const TokenTable* table, const char16_t** cursor, int32_t* id)
{
    ASSERT(table && cursor && *cursor && id);
    *id = -1;
    if (!table->m_slots.Count())
        return 0;
    const char16_t* text = *cursor;
    const uint32_t hash = StrHashI(text, table->m_hashLength);
    for (unsigned slot = hash & table->m_slotMask;; slot = (slot + 1) & table->m_slotMask)
    {
        const TokenTable::Slot& entry = table->m_slots[slot];
        if (!entry.text)
            return 0;
        // Different texts can share a hash, so the comparison decides. It stops at the keyword's
        // length: with "go" as the shortest keyword, "goal" matches it and the cursor moves by 2.
        if (entry.hash == hash && !StrCmpI(entry.text, text, entry.length))
        {
            *id = entry.id;
            *cursor = text + entry.length;
            return 1;
        }
    }
}

int TokenTableFind(const TokenTable* table, const char16_t* text, int32_t* id)
{
    ASSERT(table && text && id);
    *id = -1;
    if (!table->m_slots.Count())
        return 0;
    const uint32_t hash = StrHashI(text, table->m_hashLength);
    for (unsigned slot = hash & table->m_slotMask;; slot = (slot + 1) & table->m_slotMask)
    {
        const TokenTable::Slot& entry = table->m_slots[slot];
        if (!entry.text)
            return 0;
        // Compared without a limit, so a text that only begins with a keyword hashes alike but is
        // rejected here.
        if (entry.hash == hash && !StrCmpI(entry.text, text))
        {
            *id = entry.id;
            return 1;
        }
    }
}

const char16_t* TokenTableGetText(const TokenTable* table, int32_t id)
{
    ASSERT(table);
    if (!table->m_idSlots.Count())
        return nullptr;
    for (unsigned slot = (uint32_t)id & table->m_slotMask;; slot = (slot + 1) & table->m_slotMask)
    {
        const TokenTable::IdSlot& entry = table->m_idSlots[slot];
        if (!entry.text)
            return nullptr;
        if (entry.id == id)
            return entry.text;
    }
}
