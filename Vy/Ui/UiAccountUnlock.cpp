// Account unlock kinds and the features that count them.
#include "Vy/Ui/UiAccountUnlock.h"

#include "Base/Rtl/Err.h"
#include "Vy/Const/ConstStore.h"

namespace
{

// Maps a kind number to one or two account features through a fixed table, and searches the same
// table for the way back. The name comes from the first feature alone, while the unused count adds
// both. Counts pass through one shared callback, so they are 0 until it is set.
struct IUnlockKind
{
    unsigned feature; // counted, and names the kind
    unsigned extra;   // counted too; 0 none
};

constexpr IUnlockKind UNLOCK_KINDS[UI_ACCOUNT_UNLOCK_KINDS] = {
    {5, 0}, {36, 0}, {4, 0}, {2, 44}, {3, 45},
};

UiAccountFeatureCounter s_counter;

unsigned ICount(unsigned feature)
{
    return s_counter ? s_counter(feature) : 0;
}

} // namespace

void UiAccountSetFeatureCounter(UiAccountFeatureCounter counter)
{
    s_counter = counter;
}

uint32_t UiAccountUnlockGetNameTextId(unsigned kind)
{
    ASSERT_TEXT(kind < UI_ACCOUNT_UNLOCK_KINDS, "kind < ACCOUNT_UNLOCK_KINDS");
    return ConstAccountGetFeatureName(UNLOCK_KINDS[kind].feature);
}

unsigned UiAccountFeatureGetUnusedCount(unsigned kind)
{
    ASSERT_TEXT(kind < UI_ACCOUNT_UNLOCK_KINDS, "kind < ACCOUNT_UNLOCK_KINDS");
    const IUnlockKind& k = UNLOCK_KINDS[kind];
    unsigned count = ICount(k.feature);
    if (k.extra)
        count += ICount(k.extra);
    return count;
}

unsigned UiAccountUnlockKindFromFeature(unsigned feature)
{
    // Testing extra for non-zero keeps feature 0 from matching kind 0; feature 44 gives kind 3.
    for (unsigned kind = 0; kind < UI_ACCOUNT_UNLOCK_KINDS; ++kind)
        if (UNLOCK_KINDS[kind].feature == feature ||
            (UNLOCK_KINDS[kind].extra && UNLOCK_KINDS[kind].extra == feature))
            return kind;
    return UI_ACCOUNT_UNLOCK_KINDS;
}
