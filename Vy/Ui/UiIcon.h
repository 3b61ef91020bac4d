// The interface's icon caches: the pictures of items, of PvP items in a colour variant, of PvP
// unlocks and of skills. Each kind keeps its most recently used icons (89; 64 skills) and evicts
// the least recently used one when a new icon comes in full. Lookups hash a 32-bit key; eviction
// takes the head of the use list.
//
// The UiIconGet* answers are new handles the caller closes; IconCacheGet's stay the cache's and
// are valid only until their entry is evicted. A zero id asserts.
//
// Interface thread only.
#pragma once

#include "Base/Rtl/Handles.h"
#include "Base/Rtl/Types.h"

constexpr uint32_t UI_MSG_ICON_FORGET = 0x10000177; // wparam: the item id
constexpr unsigned UI_ICON_ITEMS = 89;
constexpr unsigned UI_ICON_SKILLS = 64;
constexpr unsigned UI_ICON_VARIANTS = 340; // PvP item key: index x 340 + variant

enum UiIconCacheKind : unsigned
{
    UI_ICON_CACHE_ITEM,
    UI_ICON_CACHE_PVP_ITEM,
    UI_ICON_CACHE_UNLOCK,
    UI_ICON_CACHE_SKILL,
    UI_ICON_CACHES
};

HGrTexture IconCacheGet(UiIconCacheKind cache, uint32_t id);
HGrTexture IconCacheGetVariant(UiIconCacheKind cache, uint32_t id, uint32_t variant);
unsigned IconCacheGetCount(UiIconCacheKind cache);

HGrTexture UiIconGetItem(uint32_t itemId);
HGrTexture UiIconGetPvpItem(uint32_t pvpIndex, uint32_t variant);
HGrTexture UiIconGetUnlock(uint32_t unlockIndex);
HGrTexture UiIconGetSkill(uint32_t skillId);
// Drops the item's icon and broadcasts UI_MSG_ICON_FORGET so that icon controls fetch it again.
void UiIconForgetItem(uint32_t itemId);
// The same without the broadcast.
void UiIconDropItem(uint32_t itemId);
// Empties every cache.
void UiIconShutdown();
