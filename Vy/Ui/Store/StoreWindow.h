// The store window: the in-game shop, child 4 of the Game frame. It asks the server for the shop
// and its catalogue, then shows a set of pages by state (start page, the two product categories,
// promotion, checkout, confirmation) with a navigation bar and the cart, sends the checkout and
// closes itself by telling its parent 7.
//
// Every change of state goes through UpdateState, which shows, hides, creates and enables the
// pages from one layout table; pages hidden by a state change stay alive with their contents.
// Pages talk to the window by notifications and by the store messages of StoreCart.h; the cart
// lives in the window and is reached with STORE_MSG_GET_CART.
//
// Server replies are data from outside: a reply that is short or out of its bounds (currency,
// discount kind, product count) opens the same error box as a failed reply. A failed checkout
// opens one box, the window's (source 59).
//
// Interface thread only; nothing is locked.
#pragma once

#include "Vy/Ui/Store/StoreCart.h"

#include "Engine/Frame/Frame.h"

enum StoreState : int32_t
{
    STORE_STATE_CHECKOUT = 0,
    STORE_STATE_CONFIRMATION = 1,
    STORE_STATE_CREATE_LOGIN = 2,
    STORE_STATE_CREATE_NEW = 3,
    STORE_STATE_GET_CATALOG = 4,
    STORE_STATE_LOGIN_EXISTING = 5,
    STORE_STATE_PHONE_PAYMENT = 6,
    STORE_STATE_PROMO = 7,
    STORE_STATE_DISPLAY = 8,
    STORE_STATE_STORE_CAMPAIGN = 9,
    STORE_STATE_STORE_UPGRADE = 10,
    STORE_STATES = 11,
    STORE_STATE_STORE_START = STORE_STATE_STORE_CAMPAIGN,
    STORE_STATE_STORE_LAST = STORE_STATE_STORE_UPGRADE,
};
const char* StoreStateName(int32_t state);

// Child codes of the window: the layout rows, then the children made on demand.
enum : uint32_t
{
    STORE_CHILD_BTN_CANCEL = 0,
    STORE_CHILD_BTN_NEXT = 1,
    STORE_CHILD_BTN_PREV = 2,
    STORE_CHILD_BTN_SHOP_PREV = 3,
    STORE_CHILD_CATEGORIES = 4,
    STORE_CHILD_CHECKOUT = 5,
    STORE_CHILD_CHECKOUT_NEXT = 6,
    STORE_CHILD_CONFIRM = 7,
    STORE_CHILD_CREATE_LOGIN = 8,
    STORE_CHILD_CREATE_NEW = 9,
    STORE_CHILD_NEW_NEXT = 10,
    STORE_CHILD_LOGO = 11,
    STORE_CHILD_PROMO = 12,
    STORE_CHILD_NAV_BAR = 13,
    STORE_CHILD_START_PAGE = 14,
    STORE_CHILD_STORE = 15,
    STORE_CHILD_TOP_BAR = 16,
    STORE_CHILD_WARNING = 17,
    STORE_LAYOUT_ROWS = 18,
    STORE_CHILD_LEAVE_QUESTION = 19,
    STORE_CHILD_CHECKOUT_WAIT = 20,
    STORE_CHILD_SERVER_WAIT = 22,
    STORE_CHILD_CHECKOUT_QUESTION = 23,
    STORE_CHILD_ERROR_INIT = 24,
    STORE_CHILD_ERROR_CATALOG = 25,
    STORE_CHILD_ERROR_CHECKOUT = 26,
    STORE_CHILD_ERROR_INIT_11 = 27,
};

// Events of the shop transactions.
enum : uint32_t
{
    STORE_NET_SHOP_INIT = 55,
    STORE_NET_CATALOG = 56,
    STORE_NET_CHECKOUT = 59,
};

// Messages between the window and its pages.
enum : uint32_t
{
    STORE_CHECKOUT_MSG_GET = 84,   // lparam -> StoreCheckoutRequest
    STORE_MSG_UPDATE_CART = 85,    // the cart changed (checkout page)
    STORE_PAGE_MSG_REPLY = 84,     // wparam -> StoreCheckoutReply (confirmation page)
    STORE_PAGE_MSG_RESET = 84,     // the product pages return to their first view
    STORE_NAV_MSG_CART_RECT = 85,  // lparam -> Rect of the cart button
    STORE_NAV_MSG_LEAVE = 86,      // the leave button reports a click
    STORE_NAV_MSG_HAS_GOODS = 87,  // wparam 0/1
};

// What the opener gives (the create parameter points to it).
struct StoreCreateParam
{
    uint32_t unused;
    uint32_t openerFlags;
    uint32_t showPromotion;
};

// The shop transactions and the language check of the opening; tests replace them (null: the
// authentication client and the interface's languages).
struct StoreNet
{
    void (*shopInit)();
    void (*catalog)();
    void (*checkout)(unsigned count, const uint32_t* products, const uint32_t* quantities, uint32_t value);
    void (*shopEnd)();
    void (*checkLanguage)(); // may be null
};
void StoreSetNet(const StoreNet* net);

uintptr_t StoreFrameProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);

// The window's state and cart, for tests (0 / null when the frame is not a store).
int32_t StoreGetStateForTests(unsigned frameId);
int32_t StoreGetNextForTests(unsigned frameId);
CShopCart* StoreGetCartForTests(unsigned frameId);
class CStoreScene;
const CStoreScene* StoreGetSceneForTests(unsigned frameId);
