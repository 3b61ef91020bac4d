// Sealed decks: every player of a sealed-deck mission plays with a skill deck drawn from fixed
// per-profession lists by a seed that client and server share. The draw order, the generator
// (RandomGen) and the list orders are part of the format: both operations here reproduce the
// servers' draw exactly. Pure functions; any thread.
#pragma once

#include "Base/Rtl/Array.h"
#include "Vy/Const/Const.h"

constexpr unsigned CONST_SEALED_DECK_SIZE = 20;
constexpr unsigned CONST_SEALED_DECK_ALL = 11; // every profession

// Appends the deck's skill ids (nothing for seed 0). profession 0 gives only the common skills,
// 1 to 10 that profession's part, CONST_SEALED_DECK_ALL every part in the fixed order.
void ConstSealedDeckGenerate(TArray<uint32_t>* out, uint32_t seed, unsigned size,
                             unsigned profession, bool noElite);
// 1 when the skill is in the profession's regular part of the 20-skill deck of the seed (its elite
// part with `elite`); 1 for seed 0.
int ConstSealedDeckContains(uint32_t skill, uint32_t seed, unsigned profession, bool elite);
int ConstSealedDeckIsDeckMission(unsigned mission);
int ConstSealedDeckIsUnrestrictedMission(unsigned mission);
