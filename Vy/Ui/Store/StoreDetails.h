// The details page of one store item: its name and description as marked-up text, its price (with
// the regular price beside it when the item is on offer), the add-to-cart button or the reason the
// item cannot be added, and for skill packs a picture, a button that opens the skill list
// (StoreSkillList.h) and the skill counts in the description.
//
// The product page creates it and tells it which item to show with STORE_DETAILS_MSG_SHOW; the
// page follows the cart through the store's broadcasts (a changed cart shows the item again, a
// replaced line moves to the new item, the regional pass to the item's regional variant). Adding
// asks the cart first (CShopCart::CanAdd): the button never adds what the cart would refuse. An
// item out of the store table is logged and not shown. Rows of kind 2 (neither plain, pictured nor
// skill pack) show their name and description as plain rows do, so the page never shows one
// item's words beside another's price. When the add button is pressed the page
// tells its parent 7 with a StoreDetailsPicture whose first five words it has filled.
//
// Interface thread only.
#pragma once

#include "Engine/Frame/Frame.h"

constexpr uint32_t STORE_DETAILS_MSG_SHOW = 84;     // wparam the store item
constexpr uint32_t STORE_DETAILS_MSG_GET_ITEM = 85; // lparam -> uint32_t, 0xFFFFFFFF for none

// Child codes.
enum : uint32_t
{
    STORE_DETAILS_ADD = 0,
    STORE_DETAILS_PICTURE = 1,
    STORE_DETAILS_REASON = 2,
    STORE_DETAILS_PRICE = 3,
    STORE_DETAILS_BADGE_0 = 4, // framed badges, hidden whenever an item is shown
    STORE_DETAILS_BADGE_1 = 5,
    STORE_DETAILS_TEXT = 6,
    STORE_DETAILS_SKILLS_BUTTON = 7,
    STORE_DETAILS_SKILL_LIST = 8,
};

// Notification 7 of the add button: the item's first content file and where the description
// stands; the product page fills the end position and size.
struct StoreDetailsPicture
{
    uint32_t fileId;
    float x, y, width, height;
    float endX, endY, endWidth, endHeight;
};

// The URL id a link of the description opens (0: none): kind 1 by the territory, kinds 2 and 3
// by the item.
unsigned StoreDetailsLinkUrl(uint32_t item, uint32_t linkKind, uint32_t territory);

uintptr_t StoreDetailsProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
