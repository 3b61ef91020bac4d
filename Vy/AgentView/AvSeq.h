// Sequence lookup for the agent view: a sequence index of a model by id and variant, a
// sequence's length and the time of one of its triggers, and the fallback ids that stand in when
// a model lacks a sequence.
//
// The fallback table is fixed (57 rows, at most two fallbacks an id) and answered through an
// open-addressing hash, since every character's every animation lookup asks it.
// AvSeqRegisterModelFallbacks hands the model layer its own fallbacks once at start-up, expanded
// to every stance letter ("bhwsutpd") of each id. An attempt above SEQ_FALLBACKS is an assertion.
//
// Threads: the main thread only.
#pragma once

#include "Base/Rtl/Handles.h"
#include "Base/Rtl/Types.h"

constexpr uint32_t SEQ_FALLBACKS = 2;
constexpr uint32_t SEQ_NONE = 0xFFFFFFFFu;
constexpr int32_t SEQ_INDEX_UNDEFINED = -1;
constexpr uint32_t SEQ_TRIGGER_EXECUTE = 1;
constexpr unsigned SEQ_FALLBACK_ROWS = 57;
constexpr unsigned SEQ_STANCE_LETTERS = 8;

// The character animation key of a base id and a stance letter's value.
constexpr uint32_t AvSeqLetterKey(uint32_t base, uint32_t letterValue)
{
    return 23u * base + letterValue + 0xE0000000u;
}

// Attempt 0: the id itself; 1 and 2: that fallback of the id's row, SEQ_NONE without one.
uint32_t AvSeqFallback(uint32_t id, uint32_t attempt);
// The model's sequence index for the id: the single one of its group, a random one for variant
// 0, else the (variant - 1)-th modulo the group; -1 when the model has none.
int32_t AvSeqFindIndex(HModel model, uint32_t id, uint32_t variant);
// Seconds; 1 for SEQ_INDEX_UNDEFINED.
float AvSeqGetLength(HModel model, int32_t index);
// The time of the first trigger with the key; +infinity when there is none.
float AvSeqGetTriggerTime(HModel model, int32_t index, uint32_t key);
// Once per process, before any model plays.
void AvSeqRegisterModelFallbacks();

struct AvSeqFallbackRow
{
    uint32_t id, first, second, model;
};
// The fixed rows, for tests and the content writer.
const AvSeqFallbackRow* AvSeqGetFallbackRows(unsigned* count);
