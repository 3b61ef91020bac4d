// The five kinds of account unlock the interface offers and the account features that count
// them: kind 0 feature 5, kind 1 feature 36, kind 2 feature 4, kind 3 features 44 and 2 (named
// after 2), kind 4 features 45 and 3 (named after 3).
//
// The remaining counts come from the account client, which plugs its counter in at start-up
// (UiAccountSetFeatureCounter); without one every count is 0. A kind outside 0-4 is a programming
// error (assertion). Interface thread.
#pragma once

#include "Base/Rtl/Types.h"

constexpr unsigned UI_ACCOUNT_UNLOCK_KINDS = 5; // also "none"

// The unlocks of an account feature that are still unused.
using UiAccountFeatureCounter = unsigned (*)(unsigned feature);
void UiAccountSetFeatureCounter(UiAccountFeatureCounter counter);

uint32_t UiAccountUnlockGetNameTextId(unsigned kind);
// Kinds 3 and 4 add the counts of both their features.
unsigned UiAccountFeatureGetUnusedCount(unsigned kind);
// UI_ACCOUNT_UNLOCK_KINDS for a feature no kind counts.
unsigned UiAccountUnlockKindFromFeature(unsigned feature);
