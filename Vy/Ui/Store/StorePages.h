// The store's pages and small controls: the navigation bar with the cart, the category bar, the
// product pages, the start page, the promotion page, the checkout page with its cart list, the
// confirmation page, and the window's fixed decorations. The window (StoreWindow.h) creates them
// from its layout table; each reads the cart with STORE_MSG_GET_CART and reports by
// notifications.
//
// Interface thread only.
#pragma once

#include "Vy/Ui/Store/StoreCart.h"
#include "Vy/Ui/Store/StoreDetails.h"

#include "Engine/Frame/Frame.h"

uintptr_t StoreNavBarProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t StoreCategoryBarProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t StoreProductPageProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t StoreStartPageProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t StorePromoPageProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t StoreCheckoutPageProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t StoreCartListProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t StoreConfirmPageProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t StoreLogoProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t StoreTopBarProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
// The store's 16 x 16 mark (its art stretched over the frame), beside each cart line.
uintptr_t StoreMarkProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
constexpr float STORE_MARK_SIDE = 16.0f;
// A product tile (create parameter: the store item): the item's picture (its first file, once
// that is there) with the store mark and its name beside it, framed while the item's details are
// shown (STORE_MSG_ITEM_SHOW_DETAILS or STORE_TILE_MSG_HIGHLIGHT); with style STORE_TILE_PICTURED
// the picture over the name, no mark and no frame (the start page's tiles). A click on it opens
// the item's category and details.
constexpr uint32_t STORE_TILE_PICTURED = 0x2000;
constexpr uint32_t STORE_TILE_TALL = 0x4000; // a picture 200 high rather than 128
enum : uint32_t
{
    STORE_TILE_MSG_GET_ITEM = 84,  // lparam -> uint32_t
    STORE_TILE_MSG_HIGHLIGHT = 85, // wparam the item whose details are shown
};
uintptr_t StoreItemTileProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
// The product list of the product pages: the current category's tiles in display order in a
// scrolling view under a header, refilled on every change of the cart. On a change of category
// it slides down out of view, takes the new category's tiles and slides back up.
uintptr_t StoreProductListProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
constexpr uint32_t STORE_PRODUCT_LIST_HEADER_MSG_CATEGORY = 84; // wparam category, 2: none (fade out)
// A store item's place in the display order (lower first).
unsigned StoreDisplayOrder(uint32_t item);
// The flying picture (create parameter -> StoreDetailsPicture): the picture of an item put into
// the cart, flying from its start to its end rectangle with a loop on the way, then fading.
uintptr_t StoreFlyingPictureProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
// The promotion banner (create parameter: its number, 0 to 21): the number's 1024 x 256 picture
// (a store image, StoreLoadImageMaterial) centred along its bottom with a side picture filling each side, and the number's texts in a
// column over the picture; a click notifies the parent 7 with the number. It measures the root's
// width by the picture's height.
uintptr_t StoreBannerProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
struct StoreBannerColumn
{
    float width; // of the text column
    float inset; // from the column's right edge to the picture's right edge
    float top;   // the main text's upper edge, a share of the picture's height
};
// The archive file of a banner number's picture; 0 for none.
uint32_t StoreBannerPicture(unsigned number);
// The text column of a banner number over a picture pw wide.
StoreBannerColumn StoreBannerColumnOf(unsigned number, float pw);
// A framed badge: 128 x 128 art with one text inside 5-unit margins (create parameter 0 or 1
// picks the text).
uintptr_t StoreBadgeProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
// The store's image button (create parameter: the string id of its text): a 64 x 64 cell of one
// of five image lists, picked by exactly one of the styles below, in a square at the frame's left
// (LEFT, LEFT_ALT) or right edge, its text in the rest. A click (or STORE_IMAGE_BUTTON_MSG_CLICK)
// selects it and notifies the parent 7. While it glows, the list's glow cell pulses over the
// picture between 0.1 and 0.9 of full alpha.
uintptr_t StoreImageButtonProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
enum : uint32_t
{
    STORE_IMAGE_BUTTON_LEFT = 0x1000,
    STORE_IMAGE_BUTTON_RIGHT_1 = 0x2000,
    STORE_IMAGE_BUTTON_RIGHT_2 = 0x4000,
    STORE_IMAGE_BUTTON_RIGHT_3 = 0x8000,
    STORE_IMAGE_BUTTON_LEFT_ALT = 0x10000,
};
enum : uint32_t
{
    STORE_IMAGE_BUTTON_MSG_CLICK = 84,    // -
    STORE_IMAGE_BUTTON_MSG_GLOW = 85,     // wparam 0/1
    STORE_IMAGE_BUTTON_MSG_SELECT = 86,   // wparam 0/1
    STORE_IMAGE_BUTTON_MSG_GET_GLOW = 87, // lparam float*: the glow's alpha share, -1 when not glowing
};
// Classes stacked on store frames: the panel skin (nine-grid art around the frame, 5-unit
// margins; class flag 1 picks the other art) and the hover skin (a frame drawn around while the
// mouse is over it).
uintptr_t StorePanelSkinProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t StoreHoverSkinProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
// A class stacked on an edit that swallows the characters "<" and ">" (the cart lines' quantity
// edits carry it).
uintptr_t StoreEditFilterProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);

// The cart of the store window the frame belongs to (asked with STORE_MSG_GET_CART); null
// outside a store.
CShopCart* StoreFindCart();
// The click of every store control (archive file 175330).
void StorePlayClick();
// Shows a price record on a text control.
void StoreSetPriceText(unsigned textFrame, const StorePriceRecord& record);

// Banner and candidate items of the start page by the opener's flags.
unsigned StoreBannerNumber(const CShopCart& cart);
unsigned StoreBannerItem(const CShopCart& cart); // STORE_ITEM_NONE: no action
// The items the start page's section offers: candidates by the opener's flags that apply to the
// region key and that the catalogue prices. Returns their count.
constexpr unsigned STORE_START_TILES = 6;
unsigned StoreStartItems(const CShopCart& cart, unsigned regionKey, uint32_t out[STORE_START_TILES]);
// The items a product list shows for a category: the category's rows that apply to the region
// key and that the catalogue prices, in display order.
unsigned StoreCategoryItems(const CShopCart& cart, unsigned category, unsigned regionKey, uint32_t* out,
                            unsigned capacity);

// Strings the pages show.
enum : uint32_t
{
    STORE_TEXT_CART = 32947,
    STORE_TEXT_CHECKOUT = 38536,
    STORE_TEXT_LEAVE = 38551,
    STORE_TEXT_CATEGORY_1 = 32944,
    STORE_TEXT_CATEGORY_0 = 32943,
    STORE_TEXT_REMOVE = 40824,
    STORE_TEXT_START = 73491,
    STORE_TEXT_SECTION_1 = 73495,
    STORE_TEXT_SECTION_0 = 73494,
    STORE_TEXT_CHECKOUT_INTRO = 37711,
    STORE_TEXT_ORDER = 34894,
    STORE_TEXT_KEEP_SHOPPING = 38394,
    STORE_TEXT_DONE = 38393,
    STORE_TEXT_LOGO = 33141,
    STORE_TEXT_WARNING = 40542,
    STORE_TEXT_CART_EMPTY = 40,
    STORE_TEXT_BADGE_0 = 88096,
    STORE_TEXT_BADGE_1 = 80522,
};
