#include "Vy/AgentView/AvSeq.h"

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Err.h"
#include "Base/Rtl/HashKey.h"
#include "Base/Rtl/Random.h"
#include "Engine/Model/MdlRecord.h"
#include "Engine/Model/MdlSeq.h"
#include "Engine/Model/Model.h"

#include <cmath>

namespace
{

constexpr uint32_t NONE = SEQ_NONE;
constexpr unsigned SEQ_HASH_SLOTS = 128; // twice the power of two above the row count
// Probing stops only at a matching or an empty slot, so the table must keep empty ones: 57 rows in
// 128 slots leave 71. The power of two lets a mask replace the modulo when a probe wraps from slot
// 127 to 0.
static_assert(SEQ_HASH_SLOTS >= 2 * (SEQ_FALLBACK_ROWS + 1) && !(SEQ_HASH_SLOTS & (SEQ_HASH_SLOTS - 1)));

// {sequence id, first fallback, second fallback, the model layer's fallback}; ids are the name
// hashes of the animations named beside them.
constexpr AvSeqFallbackRow s_rows[SEQ_FALLBACK_ROWS] = {
    {0xDC24B515, NONE, NONE, NONE}, // idle
    {0x5076A4C0, NONE, NONE, NONE}, // run
    {0x8D917A55, 0xDC24B515, NONE, 0xDC24B515}, // walk
    {0xB66685AE, 0x5076A4C0, NONE, 0x5076A4C0}, // walk_back
    {0x60CE6CD2, 0xDC24B515, NONE, 0xDC24B515}, // strafe_left
    {0x9F64860D, 0x5076A4C0, NONE, 0x5076A4C0}, // strafe_right
    {0x079FD6C5, 0xDC24B515, NONE, 0xDC24B515}, // turn_left
    {0x1CD05270, 0x5076A4C0, NONE, 0x5076A4C0}, // turn_right
    {0xA7B30616, 0xDC24B515, NONE, 0xDC24B515}, // jump
    {0xA800D5D8, 0x5076A4C0, NONE, 0x5076A4C0}, // land
    {0x4AA16AD0, 0xDC24B515, NONE, 0xDC24B515}, // sit
    {0x8E433DE8, 0x5076A4C0, NONE, 0x5076A4C0}, // sit_idle
    {0x6B995DA7, 0xDC24B515, NONE, 0xDC24B515}, // stand_up
    {0xE1AB8A2B, 0x5076A4C0, NONE, 0x5076A4C0}, // kneel
    {0x27BCFD68, 0xDC24B515, NONE, 0xDC24B515}, // kneel_idle
    {0xED254924, 0x5076A4C0, NONE, 0x5076A4C0}, // dead
    {0x860A52D7, 0xDC24B515, NONE, 0xDC24B515}, // dead_idle
    {0xDD99F1DD, 0x5076A4C0, NONE, 0x5076A4C0}, // knockdown
    {0x7411C4B5, 0xDC24B515, NONE, 0xDC24B515}, // get_up
    {0x12B8B9F6, 0x5076A4C0, NONE, 0x5076A4C0}, // cast
    {0xE8CD1663, 0xDC24B515, NONE, 0xDC24B515}, // cast_loop
    {0xFBB0F357, 0x5076A4C0, NONE, 0x5076A4C0}, // cast_end
    {0x47C02D3B, 0xDC24B515, NONE, 0xDC24B515}, // attack
    {0xF6D900AB, 0x5076A4C0, NONE, 0x5076A4C0}, // attack_ready
    {0x796A8325, 0xDC24B515, 0xDC24B515, 0xDC24B515}, // attack_end
    {0x5AD22641, 0x1CD05270, 0xDC24B515, 0x1CD05270}, // hit
    {0x1E7864B7, 0x27BCFD68, 0xDC24B515, 0x27BCFD68}, // hit_back
    {0x916FCA8E, 0xFBB0F357, 0xDC24B515, 0xFBB0F357}, // dodge
    {0x831B9722, 0x60CE6CD2, 0xDC24B515, 0x60CE6CD2}, // block
    {0xFBFF46D9, 0x8E433DE8, 0xDC24B515, 0x8E433DE8}, // interrupt
    {0x71BE33F8, 0x7411C4B5, 0xDC24B515, 0x7411C4B5}, // emote_wave
    {0xF3B57D84, 0x5076A4C0, 0xDC24B515, 0x5076A4C0}, // emote_bow
    {0x29165861, 0xA7B30616, 0xDC24B515, 0xA7B30616}, // emote_cheer
    {0x3FE2065B, 0xED254924, 0xDC24B515, 0xED254924}, // emote_dance
    {0x053CB8B2, 0x47C02D3B, 0xDC24B515, 0x47C02D3B}, // emote_laugh
    {0x900C0810, 0x9F64860D, 0xDC24B515, 0x9F64860D}, // emote_point
    {0xF46CD893, 0x6B995DA7, 0xDC24B515, 0x6B995DA7}, // emote_sad
    {0xECF4165A, 0x12B8B9F6, 0xDC24B515, 0x12B8B9F6}, // emote_salute
    {0x77808CAC, 0x8D917A55, 0xDC24B515, 0x8D917A55}, // emote_shrug
    {0x349E4BCA, 0xA800D5D8, 0xDC24B515, NONE}, // emote_talk
    {0x419E39FD, 0x860A52D7, 0xDC24B515, NONE}, // pickup
    {0x94B1CC4B, 0xF6D900AB, 0xDC24B515, NONE}, // use
    {0xA47083A4, 0x079FD6C5, 0xDC24B515, NONE}, // open
    {0x130181C4, 0xE1AB8A2B, 0xDC24B515, NONE}, // close
    {0x79B757F5, 0xE8CD1663, 0xDC24B515, NONE}, // launch
    {0x538A83B3, 0xB66685AE, 0xDC24B515, NONE}, // fly
    {0x8E4C63B0, 0x4AA16AD0, 0xDC24B515, NONE}, // swim
    {0x64D55496, 0xDD99F1DD, 0xDC24B515, NONE}, // swim_idle
    {0xD53F20B4, 0xDC24B515, 0xDC24B515, NONE}, // swim_back
    {0xA2F0DD5A, 0x1CD05270, 0xDC24B515, NONE}, // wade
    {0x3AE9FA03, 0x27BCFD68, 0xDC24B515, NONE}, // mount
    {0x5ED00A6F, 0xFBB0F357, 0xDC24B515, NONE}, // dismount
    {0x3168B50E, 0x60CE6CD2, 0xDC24B515, NONE}, // aim
    {0xE97FF016, 0x8E433DE8, 0xDC24B515, NONE}, // aim_loop
    {0x58DE09CF, 0x7411C4B5, 0xDC24B515, NONE}, // fire
    {0xA2B8CE55, 0x5076A4C0, 0xDC24B515, NONE}, // reload
    {0xB7C678C3, 0xA7B30616, 0xDC24B515, NONE}, // taunt
};

// Stance letters and their values (b h w s u t p d).
constexpr uint32_t s_letterValues[SEQ_STANCE_LETTERS] = {1, 7, 20, 17, 19, 18, 14, 3};

struct AvSeqHash
{
    AvSeqFallbackRow slots[SEQ_HASH_SLOTS];
};

// Built once, on the first call, and constant afterwards. Rows go in by linear probing: on a
// collision the row moves to the next free slot, so the lookup must use the same hash, mask and
// step.
const AvSeqHash& IHash()
{
    static const AvSeqHash s_hash = [] {
        AvSeqHash hash;
        for (AvSeqFallbackRow& slot : hash.slots)
            slot = {NONE, NONE, NONE, NONE};
        for (const AvSeqFallbackRow& row : s_rows)
        {
            unsigned slot = HashKey4Bytes(&row.id) & (SEQ_HASH_SLOTS - 1);
            while (hash.slots[slot].id != NONE)
                slot = (slot + 1) & (SEQ_HASH_SLOTS - 1);
            hash.slots[slot] = row;
        }
        return hash;
    }();
    return s_hash;
}

} // namespace

// For 0x5AD22641, attempt 1 gives 0x1CD05270 and attempt 2 gives 0xDC24B515; for 0x8D917A55,
// attempt 2 already gives SEQ_NONE. Fallbacks are not chained: attempt 2 reads the second column
// of the same row, not the row of the first fallback.
uint32_t AvSeqFallback(uint32_t id, uint32_t attempt)
{
    ASSERT_TEXT(attempt <= SEQ_FALLBACKS, "attempt <= SEQ_FALLBACKS");
    if (!attempt)
        return id;
    const AvSeqHash& hash = IHash();
    for (unsigned slot = HashKey4Bytes(&id) & (SEQ_HASH_SLOTS - 1);; slot = (slot + 1) & (SEQ_HASH_SLOTS - 1))
    {
        const AvSeqFallbackRow& row = hash.slots[slot];
        // A query for SEQ_NONE itself matches the first empty slot here, whose fallbacks are
        // SEQ_NONE too, so it ends with the same answer as an unknown id.
        if (row.id == id)
            return attempt == 1 ? row.first : row.second;
        if (row.id == NONE)
            return NONE;
    }
}

int32_t AvSeqFindIndex(HModel model, uint32_t id, uint32_t variant)
{
    uint32_t count = 0, first = 0;
    ModelGetSequenceRange(model, id, &count, &first);
    if (!count)
        return SEQ_INDEX_UNDEFINED;
    if (count == 1)
        return (int32_t)first;
    // Each call draws anew, so a caller that needs the same sequence for its length and its
    // triggers must keep the index rather than look it up twice.
    if (!variant)
        return (int32_t)(first + RandomUnsigned() % count);
    // Variants count from 1 and wrap: with three sequences starting at index 10, variants 1, 2 and
    // 3 give 10, 11 and 12, and variant 4 gives 10 again.
    return (int32_t)(first + (variant - 1) % count);
}

float AvSeqGetLength(HModel model, int32_t index)
{
    if (index == SEQ_INDEX_UNDEFINED)
        return 1.0f;
    MdlSeqInfo info;
    ModelGetSequenceInfo(model, (uint32_t)index, &info);
    return info.duration;
}

float AvSeqGetTriggerTime(HModel model, int32_t index, uint32_t key)
{
    if (index == SEQ_INDEX_UNDEFINED)
        return INFINITY;
    uint32_t count = 0;
    const MdlSeqKey* triggers = ModelGetSequenceTriggers(model, (uint32_t)index, &count);
    for (uint32_t i = 0; i < count; ++i)
        if (triggers[i].code == key)
            return triggers[i].time;
    return INFINITY;
}

void AvSeqRegisterModelFallbacks()
{
    TArray<uint32_t> pairs(64);
    for (const AvSeqFallbackRow& row : s_rows)
    {
        if (row.model == NONE)
            continue;
        for (uint32_t letter : s_letterValues)
        {
            // Each pair is a stance-specific key and the bare fallback id, which has no letter
            // applied. 37 rows have a model fallback, so 8 letters give 296 pairs, or 592 array
            // entries; hence the halved count in the call below.
            pairs.Add(AvSeqLetterKey(row.id, letter));
            pairs.Add(row.model);
        }
    }
    ModelSetSequenceFallbacks(pairs.Count() / 2, pairs.Ptr());
}

const AvSeqFallbackRow* AvSeqGetFallbackRows(unsigned* count)
{
    *count = SEQ_FALLBACK_ROWS;
    return s_rows;
}
