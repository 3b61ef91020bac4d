// Keyword tables: wide keywords mapped to integer ids, matched without regard to the case of A-Z.
//
// A table is built once from a constant {text, id} array whose texts it keeps (not copies): they
// must outlive the table. Only the first m_hashLength characters (the shortest keyword's length)
// are hashed, into open-addressed slots at most half full, so look-ups are short probes that
// never allocate. When two keywords share their hashed prefix and both fit a text, the one given
// first matches, even when the other is longer. Read-only after building: any thread.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Types.h"

struct TokenTableEntry
{
    const char16_t* text;
    int32_t id;
};

struct TokenTable
{
    struct Slot
    {
        const char16_t* text; // null: empty
        int32_t id;
        uint32_t hash;
        unsigned length;
    };
    struct IdSlot
    {
        const char16_t* text;
        int32_t id;
    };

    unsigned m_hashLength = 0;
    uint32_t m_slotMask = 0;
    TArray<Slot> m_slots;
    TArray<IdSlot> m_idSlots;
};

// count > 0; no keyword may be empty.
void TokenTableInit(TokenTable* table, unsigned count, const TokenTableEntry* entries);
// Recognises a keyword at the start of *cursor: 1, the id and the cursor moved past it; else 0,
// id -1 and the cursor unchanged.
int TokenTableMatch(const TokenTable* table, const char16_t** cursor, int32_t* id);
// The whole text must be a keyword: 1 and its id, else 0 and -1.
int TokenTableFind(const TokenTable* table, const char16_t* text, int32_t* id);
// The keyword of an id, or null.
const char16_t* TokenTableGetText(const TokenTable* table, int32_t id);
