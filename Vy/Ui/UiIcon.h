// The interface's icon caches: the pictures of items, of PvP items in a colour variant, of PvP
// unlocks and of skills. Each kind keeps its most recently used icons (89; 64 skills) and evicts
// the least recently used one when a new icon comes in full. Lookups hash a 32-bit key; eviction
// takes the head of the use list.
//
// It also composes the 56 x 56 icons the icon controls draw: an icon image list has two layers,
// the picture (layer 0) and the frame overlays (layer 1) taken from the overlay art (five 56 x 56
// frames in a 256 x 128 art file: normal, empty slot, the frame of skills with constant flag 0x4,
// two state overlays). UiIconInit makes the overlay list when the interface starts; the
// placeholder picture is loaded on first use; UiIconShutdown closes both and empties the caches.
//
// The UiIconGet* answers are new handles the caller closes; IconCacheGet's stay the cache's and
// are valid only until their entry is evicted. A zero id asserts. A skill id the constant tables
// do not know (it comes from the server) is logged and composed as an empty slot.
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
// Drops every cached icon; the overlay list and the placeholder stay (a game view built afresh, or
// gone, frees the icons of the map it showed).
void UiIconCacheFree();
// Makes the overlay list (asserts "!s_overlaysSkills": once per interface start).
void UiIconInit();
// Closes the overlay list and the placeholder picture and empties every cache.
void UiIconShutdown();

// ---- Icon images ----

constexpr unsigned UI_ICON_SIZE = 56;
constexpr uint32_t UI_ICON_OVERLAY_ART = 98140;     // 256 x 128: five 56 x 56 frames
constexpr uint32_t UI_ICON_PLACEHOLDER_ART = 98142; // a 64 x 64 picture
constexpr unsigned UI_ICON_OVERLAYS = 5;

// Flags of the icon images.
enum : uint32_t
{
    UI_ICON_GREYED = 0x1,      // the list's layer 0 is DXT1; a composed icon is desaturated
    UI_ICON_PLACEHOLDER = 0x4, // the placeholder picture instead of the skill's
    UI_ICON_STATE_A = 0x8,     // overlay 3 over the frame
    UI_ICON_STATE_B = 0x10,    // overlay 4 over the frame (under overlay 3)
};

// An empty image list of 56 x 56 icon images with the overlay layer; the caller allocates its
// images (FrameImageListAllocIndex). count: how many the caller means to use (pages are made as
// images are, so it is only a hint); flags: UI_ICON_GREYED.
HFrameImageList UiIconCreateImage(unsigned count, uint32_t flags);
// Composes a skill's icon (0: the empty slot) into the image: the picture (the skill's icon, its
// 4-texel border left out, or the placeholder) and the frame with its state overlays.
void UiIconSetSkillImage(HFrameImageList list, unsigned index, uint32_t skillId, uint32_t flags);
// The picture of a file (its archive path; asserts a non-empty name) under the normal frame.
void UiIconSetFileImage(HFrameImageList list, unsigned index, const char16_t* fileName);
