/*
 * Runs the store window as a state machine: each state shows the pages and buttons whose table
 * rows carry its bit. Creating the window asks the server to open the shop; a good answer leads to
 * the catalogue request, and the catalogue reply loads the cart object and moves the window on to
 * shopping. From then on child notifications and cart messages change the state or its next link,
 * and UpdateState brings children, forms and scene into line with it. A checkout sends the request
 * to the server and its reply to the confirmation page. Server calls go through one replaceable
 * function table shared by the whole file, while cart, state and scene belong to the window.
 */
#include "Vy/Ui/Store/StoreWindow.h"

#include "Vy/Ui/Store/StoreDetails.h"
#include "Vy/Ui/Store/StoreFiles.h"
#include "Vy/Ui/Store/StorePages.h"
#include "Vy/Ui/Store/StoreScene.h"

#include "Vy/Ui/Controls/UiCtl.h"
#include "Vy/Ui/Dialog/UiDlg.h"
#include "Vy/Ui/Dialog/UiDlgNet.h"
#include "Vy/Ui/Dialog/UiErrorDlg.h"
#include "Vy/Ui/UiCtlInstance.h"
#include "Vy/Ui/UiGame.h"
#include "Vy/Ui/UiInterfaceState.h"
#include "Vy/Ui/UiLanguage.h"

#include "Vy/Lang/LangApi.h"

#include "Engine/Controls/CtlButton.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameInput.h"
#include "Engine/Text/Text.h"
#include "Net/Gc/NetGameClient.h"

#include "Base/Rtl/Log.h"

#include <algorithm>
#include <cstring>

namespace
{

constexpr float STORE_FADE_SECONDS = 0.25f;
// One past the last state: it differs from NONE, so UpdateState counts it as a next state, but it
// fails the range test of the Next button, which therefore cannot step into it.
constexpr int32_t STORE_NEXT_DONE = STORE_STATES; // recorded, never followed
constexpr uint32_t STORE_FADE_DESTROY = 1;
constexpr uint32_t STORE_FADE_FROM_SOURCE = 4;
constexpr uint32_t STORE_WINDOW_MSG_STATE = 95; // lparam -> int32_t[2] {state, next}
constexpr uint32_t STORE_WINDOW_MSG_SCENE = 96; // lparam -> const CStoreScene*
// The leave question: yes and no, modal. The notice of a checkout left unanswered: OK only, modal.
constexpr uint32_t STORE_LEAVE_QUESTION_STYLES = 0x254030;
constexpr uint32_t STORE_CHECKOUT_QUESTION_STYLES = 0x88030;
constexpr uint32_t STORE_TEXT_OK = 23;

// Indexed by state number, so the order here must follow the state constants; the bits of
// LayoutRow::stateMask count the same way.
const char* const s_stateNames[STORE_STATES] = {
    "STORE_STATE_CHECKOUT",       "STORE_STATE_CONFIRMATION", "STORE_STATE_CREATE_LOGIN",
    "STORE_STATE_CREATE_NEW",     "STORE_STATE_GET_CATALOG",  "STORE_STATE_LOGIN_EXISTING",
    "STORE_STATE_PHONE_PAYMENT",  "STORE_STATE_PROMO",        "STORE_STATE_DISPLAY",
    "STORE_STATE_STORE_CAMPAIGN", "STORE_STATE_STORE_UPGRADE",
};

// The form laid over Store-Base in each state. A null entry leaves the base form alone, as in the
// promotion, display and product states.
const char16_t* const s_stateForms[STORE_STATES] = {
    u"Store-Checkout", nullptr, u"Store-CreateNew", u"Store-CreateNew", u"Store-Link", u"Store-Link",
    u"Store-PhonePay", nullptr, nullptr,           nullptr,           nullptr,
};

// One child of the store window: how to build it, in which states it shows and how it behaves
// there.
struct LayoutRow
{
    const char16_t* name;
    FrameProc proc; // null: no page is built for the row
    // Bit n set means the child shows in state n. For example 0x4d is binary 0100 1101, so BtnPrev
    // shows in states 0, 2, 3 and 6, and 0x600 covers states 9 and 10, the two product pages.
    uint32_t stateMask;
    int32_t depth;
    // Nonzero when the page takes the keyboard once it shows. UpdateState remembers a single row,
    // so two such rows with a common state bit would leave only the later one with the keys.
    uint32_t focus;
    // Nonzero keeps the child visible but disabled while the state has no next one.
    uint32_t needsNext;
    uint32_t text; // the caption of a button, the text of a text control
    uint32_t panel; // 1: the page stands on the store's panel skin
    uint32_t styles; // a button's: Escape (cancel) or Enter (default) presses it
};

constexpr uint32_t STORE_BTN_ESCAPE = CTLBTN_STYLE_CANCEL | UI_BTN_STYLE_FRAMED;
constexpr uint32_t STORE_BTN_ENTER = CTLBTN_STYLE_DEFAULT | UI_BTN_STYLE_FRAMED;

// A row's index is also the child code it is created with, and OnFrameNotify and the FrameGetChild
// calls look children up by the STORE_CHILD constants. Inserting or moving a row without changing
// those constants sends notifications to the wrong case. Rows with a null proc keep their place in
// the numbering but build nothing.
const LayoutRow s_storeChildren[STORE_LAYOUT_ROWS] = {
    {u"BtnCancel", UiCtlBtnFrameProc, 0x30, 1, 0, 0, 24, 0, STORE_BTN_ESCAPE},
    {u"BtnNext", UiCtlBtnFrameProc, 0x18, 1, 0, 1, 28, 0, STORE_BTN_ENTER},
    {u"BtnPrev", UiCtlBtnFrameProc, 0x4d, 1, 0, 0, 27, 0, STORE_BTN_ESCAPE},
    {u"BtnShopPrev", UiCtlBtnFrameProc, 0x600, 1, 0, 0, 27, 0, STORE_BTN_ESCAPE},
    {u"Categories", StoreCategoryBarProc, 0x680, 2, 0, 0, 0, 0, 0},
    {u"Checkout", StoreCheckoutPageProc, 0x1, 0, 1, 0, 0, 1, 0},
    {u"CheckoutNext", UiCtlBtnFrameProc, 0x1, 0, 0, 0, 37736, 0, STORE_BTN_ENTER},
    {u"Confirm", StoreConfirmPageProc, 0x2, 0, 1, 0, 0, 1, 0},
    {u"CreateLogin", nullptr, 0x4, 0, 1, 0, 0, 1, 0},
    {u"CreateNew", nullptr, 0x8, 0, 1, 0, 0, 1, 0},
    {u"NewNext", nullptr, 0x4, 0, 0, 1, 0, 0, STORE_BTN_ENTER},
    {u"Logo", StoreLogoProc, 0xfffffeff, 5, 0, 0, 0, 0, 0},
    {u"Promo", StorePromoPageProc, 0x80, 2, 1, 0, 0, 0, 0},
    {u"NavBar", StoreNavBarProc, 0x780, 4, 0, 0, 0, 0, 0},
    {u"StartPage", StoreStartPageProc, 0x100, 1, 1, 0, 0, 0, 0},
    {u"Store", StoreProductPageProc, 0x600, 0, 0, 0, 0, 0, 0},
    {u"TopBar", StoreTopBarProc, 0x780, -1, 0, 0, 0, 0, 0},
    {u"Warning", UiCtlTextFrameProc, 0x641, 0, 0, 0, 40542, 0, 0},
};

// A text language the store may not show moves to one it may.
void ICheckLanguage()
{
    // Read before the switch below, so that the message can still name the refused language and
    // not its replacement.
    const uint32_t language = UiLanguageGet(UI_LANGUAGE_USE_TEXT);
    uint32_t reason = 0;
    if (UiLanguageIsAllowed(language, UI_LANGUAGE_USE_TEXT, &reason))
        return;
    UiLanguageApply(UiLanguageGetAlternate(), UI_LANGUAGE_USE_TEXT);
    // Only this reason is told to the player; for the others the language changes without a
    // message.
    if (reason == 3)
    {
        // The message names the language it refused.
        TArray<uint16_t> name;
        TextEncodeInto(&name, LangGetNameTextId(language), 0);
        UiMessageBoxCreate(0, 0, TextEncodeStringArgs(40930, TEXT_PARAM_CODED_FIRST, name.Ptr(), 0u), 0, false);
    }
}

const StoreNet s_clientNet = {NetGameClientShopInit, NetGameClientShopCatalog, NetGameClientShopCheckout,
                              NetGameClientShopEnd, ICheckLanguage};
// Shared by every store window and read at each call, so a table swapped in by StoreSetNet takes
// effect at once, even for a window already open.
const StoreNet* s_net = &s_clientNet;

// Product states form one unbroken range in category order: category n is STORE_STATE_STORE_START
// + n. The conversions in both directions rely on it.
bool IProductState(int32_t state)
{
    return state >= STORE_STATE_STORE_START && state <= STORE_STATE_STORE_LAST;
}

// The store window's frame object. Children are built the first time a state needs them and
// afterwards only hidden, so a hidden page keeps its contents and can still receive messages.
class CStore : public UiCtlInstance
{
public:
    CShopCart m_cart;
    // The item whose details were last asked for; SelectScene passes it on together with the
    // state, so it stays in force across state changes.
    uint32_t m_detailItem = STORE_ITEM_NONE;
    // Copied from the opener's parameter. Only the value 1 opens the promotion, once, after the
    // first good catalogue; it is then cleared so that a later catalogue reply does not open it
    // again.
    uint32_t m_showPromotion = 0;
    UiInterfaceState m_state{STORE_STATES, STORE_STATE_GET_CATALOG};
    // The state last written to the log. Starting at -1, which is no state, makes the first
    // prepare log one.
    int32_t m_loggedState = -1;
    // STORE_LAYOUT_ROWS, one past the last row index, means that no page is waiting.
    uint32_t m_focusCode = STORE_LAYOUT_ROWS; // the row whose page waits to take the keys
    CStoreScene m_scene;

    void OnFrameCreate(uintptr_t createParam) override
    {
        m_scene.Load();
        if (createParam)
        {
            const StoreCreateParam* param = (const StoreCreateParam*)createParam;
            m_cart.SetFlags(param->openerFlags);
            m_showPromotion = param->showPromotion;
        }
        FrameSetMouseFlags(m_frameId, 0, FRAME_MOUSE_ALL);
        // Registered before the shop is opened, because the server's answers come back as
        // FRAME_MSG_NET_EVENT. The store messages are needed here too: broadcasts such as the
        // promotion one are meant to reach this frame.
        for (uint32_t msg : {(uint32_t)FRAME_MSG_UPDATE_TICK, (uint32_t)FRAME_MSG_SCALE_OPTION,
                             (uint32_t)FRAME_MSG_NET_EVENT, (uint32_t)FRAME_MSG_PREPARE, (uint32_t)UI_MSG_GAME_LEAVE,
                             (uint32_t)STORE_MSG_ADD_TO_CART, (uint32_t)STORE_MSG_SET_CATEGORY,
                             (uint32_t)STORE_MSG_GET_CART, (uint32_t)STORE_MSG_GET_CATEGORY, (uint32_t)STORE_MSG_ITEM_SHOW_DETAILS,
                             (uint32_t)STORE_MSG_REMOVE_FROM_CART, (uint32_t)STORE_MSG_SHOW_PROMOTION,
                             (uint32_t)STORE_MSG_UPDATE_IN_CART})
            FrameRegisterMsg(m_frameId, msg);
        // The wait dialog goes up before the request, as OnShopInit takes it down again when the
        // answer comes. No page is built here; the first UpdateState does that, normally once the
        // catalogue has arrived.
        ServerWait();
        s_net->shopInit();
        if (s_net->checkLanguage)
            s_net->checkLanguage();
    }

    void OnFrameDestroy() override
    {
        StoreFileReleaseAll();
        m_scene.Release();
        s_net->shopEnd();
    }

    void OnFrameTick(const FrameMsgUpdateTick& tick) override { m_scene.Step(tick.step); }

    void OnFrameRender3d(uintptr_t wparam) override
    {
        if (wparam)
            m_scene.Render(m_frameId, *(const FrameMsgRender3d*)wparam);
    }

    void OnFramePaint(const FrameMsgContent& content) override
    {
        if (content.layers & 1)
            m_scene.BuildOverlay(m_frameId, m_state.GetState(), content);
    }

    void SelectScene() { m_scene.Select(m_state.GetState(), m_detailItem); }

    void OnFrameScale(uintptr_t) override { m_cart.RegionalPass(StorePlayerRegion()); }

    void OnFramePrepare(float) override
    {
        const int32_t state = m_state.GetState();
        // Prepare runs again and again, so the state is logged only when it differs from the last
        // one logged.
        if (state != m_loggedState)
        {
            LogMsg(LOG_DEBUG, "CStore::OnFramePrepare currentState = %s", StoreStateName(state));
            m_loggedState = state;
        }
        // Retried here because UpdateState usually runs while the page is still at opacity 0; the
        // page gets the keys on the first prepare that finds it showing.
        TakeFocus();
        const unsigned region = StorePlayerRegion();
        // A product page asks for the files of its own category only, the display page for those
        // of every category, and the other states for none.
        if (IProductState(state))
            StoreFileRequestCategory((unsigned)(state - STORE_STATE_STORE_START), region);
        else if (state == STORE_STATE_DISPLAY)
            for (unsigned category = 0; category < STORE_CATEGORIES; ++category)
                StoreFileRequestCategory(category, region);
    }

    void OnFrameNet(const FrameMsgNetEvent& event) override
    {
        switch (event.code)
        {
            case STORE_NET_SHOP_INIT:
                OnShopInit(event);
                break;
            case STORE_NET_CATALOG:
                OnCatalogue(event);
                break;
            case STORE_NET_CHECKOUT:
                OnCheckout(event);
                break;
            default:
                break;
        }
    }

    // Routes what the children report. The meaning of a notify id depends on the child: 7 is a
    // click from a button, but closes the store from the confirmation page and carries a flag from
    // the checkout page.
    void OnFrameNotify(const FrameNotifyMsg& notify) override
    {
        const int32_t state = m_state.GetState();
        switch (notify.childCode)
        {
            case STORE_CHILD_BTN_CANCEL:
            case STORE_CHILD_BTN_PREV:
                if (notify.notifyId == 7)
                    StorePlayClick(), GoBack();
                break;
            case STORE_CHILD_BTN_NEXT:
                // The range test keeps out both NONE and STORE_NEXT_DONE, neither of which is a
                // state that can be entered.
                if (notify.notifyId == 7 && m_state.GetNext() >= 0 && m_state.GetNext() < STORE_STATES)
                {
                    StorePlayClick();
                    m_state.GoNext();
                    UpdateState();
                }
                break;
            case STORE_CHILD_BTN_SHOP_PREV:
                if (notify.notifyId == 7)
                    StorePlayClick(), ReplaceState(STORE_STATE_DISPLAY);
                break;
            case STORE_CHILD_CHECKOUT:
                // The checkout page outlives its state as a hidden child, so anything it reports
                // later is dropped here, before it can change the next link of another state.
                if (state != STORE_STATE_CHECKOUT)
                    break;
                if (notify.notifyId == 8)
                {
                    // The checkout went unanswered: the store says so and closes on OK.
                    FrameFadeOpacity(notify.childId, 1, 0, STORE_FADE_SECONDS, STORE_FADE_FROM_SOURCE);
                    UiConfirmCreate(m_frameId, STORE_CHILD_CHECKOUT_QUESTION, STORE_CHECKOUT_QUESTION_STYLES,
                                    TextEncodeString(41252), {STORE_TEXT_OK, 0, 0});
                }
                else if (notify.notifyId == 7)
                {
                    // A nonzero wparam marks the checkout as having a next step, without naming a
                    // state to enter; zero takes the mark away again.
                    if (notify.wparam)
                        SetNextState(STORE_NEXT_DONE);
                    else
                        ClearNextState();
                }
                break;
            case STORE_CHILD_CHECKOUT_NEXT:
                if (notify.notifyId == 7)
                    StorePlayClick(), SubmitCheckout();
                break;
            case STORE_CHILD_CONFIRM:
                if (notify.notifyId == 7)
                    CloseStore();
                else if (notify.notifyId == 8)
                {
                    // Shopping starts afresh: the cart is emptied and the display state set
                    // directly. ClearNextState redraws only if there was a next link, so
                    // UpdateState must still be called for the case where there was none.
                    m_cart.Empty();
                    m_state.SetState(STORE_STATE_DISPLAY);
                    ClearNextState();
                    UpdateState();
                    // The product page was only hidden during the checkout and still holds what it
                    // showed before, so it is told to reset.
                    if (const unsigned page = FrameGetChild(m_frameId, STORE_CHILD_STORE))
                        FrameSendMsg(page, STORE_PAGE_MSG_RESET, 0, 0);
                }
                break;
            case STORE_CHILD_LOGO:
            case STORE_CHILD_PROMO:
                if (notify.notifyId != 7)
                    break;
                if (state == STORE_STATE_PROMO)
                    GoBack();
                else if (IProductState(state))
                    ReplaceState(STORE_STATE_DISPLAY);
                break;
            case STORE_CHILD_NAV_BAR:
                if (notify.notifyId == 84)
                {
                    if (!m_cart.LineCount())
                        break;
                    // OnCartChanged links the checkout only for a cart that holds goods. A cart
                    // that has lines but no goods passes the test above without that link, so it
                    // is set here before GoNext follows it.
                    if (m_state.GetNext() != STORE_STATE_CHECKOUT)
                    {
                        m_state.SetNext(STORE_STATE_CHECKOUT);
                        UpdateState();
                    }
                    m_state.GoNext();
                    UpdateState();
                    // Sent after UpdateState, which builds the checkout page on the first visit;
                    // any earlier there might be no page to receive it.
                    if (const unsigned page = FrameGetChild(m_frameId, STORE_CHILD_CHECKOUT))
                        FrameSendMsg(page, STORE_MSG_UPDATE_CART, 0, 0);
                }
                else if (notify.notifyId == 85)
                {
                    // An empty cart has nothing to lose, so the store closes without asking.
                    if (!m_cart.LineCount())
                        CloseStore();
                    else
                        UiQuestionCreate(m_frameId, STORE_CHILD_LEAVE_QUESTION, TextEncodeString(38537),
                                         STORE_LEAVE_QUESTION_STYLES);
                }
                break;
            case STORE_CHILD_STORE:
                if (notify.notifyId == 7 && notify.lparam)
                    CartRect((StoreDetailsPicture*)notify.lparam, notify.childId);
                break;
            case STORE_CHILD_LEAVE_QUESTION:
                if (notify.notifyId == UI_QUESTION_NOTIFY_YES)
                {
                    // Emptied before the navigation bar is told to leave: if the bar then reports
                    // 85, the line count is zero and the store closes without putting the question
                    // a second time.
                    m_cart.Empty();
                    if (const unsigned nav = FrameGetChild(m_frameId, STORE_CHILD_NAV_BAR))
                        FrameSendMsg(nav, STORE_NAV_MSG_LEAVE, 0, 0);
                    else
                        CloseStore();
                }
                break;
            case STORE_CHILD_SERVER_WAIT:
                if (notify.notifyId == 8)
                    CloseStore();
                break;
            case STORE_CHILD_CHECKOUT_QUESTION:
                if (notify.notifyId == UI_CONFIRM_NOTIFY_ACCEPTED)
                    CloseStore();
                break;
            case STORE_CHILD_ERROR_INIT:
                // While the catalogue state lasts there is no shop to go back to, so the dialog
                // can only close the store or open the shop again. In a later state, 7 just gives
                // the window its input back.
                if (state == STORE_STATE_GET_CATALOG)
                {
                    if (notify.notifyId == 7)
                        CloseStore();
                    else if (notify.notifyId == 8)
                        RestartShop();
                }
                else if (notify.notifyId == 7)
                    FrameEnable(m_frameId, true);
                break;
            case STORE_CHILD_ERROR_CATALOG:
                if (notify.notifyId == 7)
                    CloseStore();
                else if (notify.notifyId == 8)
                    s_net->catalog();
                break;
            case STORE_CHILD_ERROR_CHECKOUT:
                if (notify.notifyId == 7)
                    FrameEnable(m_frameId, true);
                else if (notify.notifyId == 8)
                    SubmitCheckout();
                break;
            case STORE_CHILD_ERROR_INIT_11:
                if (notify.notifyId == 7)
                    FrameEnable(m_frameId, true);
                break;
            default:
                break;
        }
    }

    bool OnControlMsg(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam, uintptr_t* result)
    {
        (void)result;
        switch (hdr.msgId)
        {
            case UI_MSG_GAME_LEAVE:
                CloseStore();
                return false;
            // These messages announce a change and do not make it: no line of the cart is touched
            // here, only the state and pages that depend on it.
            case STORE_MSG_ADD_TO_CART:
            case STORE_MSG_REMOVE_FROM_CART:
            case STORE_MSG_UPDATE_IN_CART:
                OnCartChanged();
                return false;
            case STORE_MSG_GET_CART:
                // Hands out the window's own cart, not a copy, so the pointer is good only as long
                // as the window exists.
                if (lparam)
                    *(CShopCart**)lparam = &m_cart;
                return true;
            case STORE_WINDOW_MSG_STATE:
                if (lparam)
                {
                    ((int32_t*)lparam)[0] = m_state.GetState();
                    ((int32_t*)lparam)[1] = m_state.GetNext();
                }
                return true;
            case STORE_MSG_GET_CATEGORY:
            {
                const int32_t state = m_state.GetState();
                // Outside the product states the output is left untouched although the message
                // still returns true. Zero is a valid category, so the sender must preset a value
                // that it can tell apart.
                if (lparam && IProductState(state))
                    *(uint32_t*)lparam = (uint32_t)(state - STORE_STATE_STORE_START);
                return true;
            }
            case STORE_MSG_ITEM_SHOW_DETAILS:
                m_detailItem = (uint32_t)wparam;
                SelectScene();
                return false;
            case STORE_WINDOW_MSG_SCENE:
                if (lparam)
                    *(const CStoreScene**)lparam = &m_scene;
                return true;
            case STORE_MSG_SET_CATEGORY:
                // Checked before the sum below, because a larger number would give a state beyond
                // the product range.
                if (wparam >= STORE_CATEGORIES)
                    return false;
                // Leaves the promotion by its back link first, so that the replacement below acts
                // on the state beneath it and not on the promotion.
                if (m_state.GetState() == STORE_STATE_PROMO)
                    GoBack();
                ReplaceState((int32_t)(STORE_STATE_STORE_START + wparam));
                OnCartChanged();
                FrameBroadcastMsg(STORE_MSG_CATEGORY_CHANGED, wparam, 0);
                return false;
            case STORE_MSG_SHOW_PROMOTION:
                m_state.SetState(STORE_STATE_PROMO);
                // Makes the display state the way back, wherever the promotion was opened from;
                // the Logo and Promo cases rely on it when they call GoBack.
                m_state.SetBackOf(STORE_STATE_PROMO, STORE_STATE_DISPLAY);
                UpdateState();
                return false;
            default:
                return false;
        }
    }

    // ---- State changes

    void UpdateState()
    {
        const int32_t state = m_state.GetState();
        LogMsg(LOG_DEBUG, "CStore::UpdateState: %s", StoreStateName(state));
        const bool hasNext = m_state.GetNext() != UiInterfaceState::NONE;
        // Forgets a page left waiting by the previous state; the loop sets it again if this state
        // has a row that takes the keys.
        m_focusCode = STORE_LAYOUT_ROWS;
        for (uint32_t code = 0; code < STORE_LAYOUT_ROWS; ++code)
        {
            const LayoutRow& row = s_storeChildren[code];
            unsigned child = FrameGetChild(m_frameId, code);
            if (row.stateMask & (1u << state))
            {
                if (child)
                    FrameFadeOpacity(child, 0, 1, STORE_FADE_SECONDS, 0);
                else if (row.proc)
                {
                    // Lives for this pass of the loop only, so a button has to take its caption
                    // while it is being created. A button gets the address of this structure, a
                    // text control the coded text itself.
                    const CtlBtnCreateParam caption = {row.text ? TextEncodeString(row.text) : nullptr};
                    uintptr_t param = 0;
                    if (row.proc == UiCtlBtnFrameProc)
                        param = (uintptr_t)&caption;
                    else if (row.text)
                        param = (uintptr_t)caption.codedText;
                    child = FrameCreate(m_frameId, row.styles, code, row.proc, param, row.name);
                    FrameSetDepth(child, row.depth);
                    if (row.panel)
                        FrameAddClass(child, StorePanelSkinProc, 0);
                    FrameFadeOpacity(child, 0, 1, STORE_FADE_SECONDS, STORE_FADE_FROM_SOURCE);
                }
                // A row without a proc has no child to show, and skipping it here also keeps it
                // from becoming the focus row.
                if (!child)
                    continue;
                FrameShow(child, true);
                FrameEnable(child, !row.needsNext || hasNext);
                if (row.focus)
                    m_focusCode = code;
            }
            else if (child)
            {
                FrameFadeOpacity(child, 1, 0, STORE_FADE_SECONDS, 0);
                FrameEnable(child, false);
                FrameShow(child, false);
            }
        }
        // The base form goes first so that the state's own form can place things differently on
        // top of it. In the reverse order the base would undo those changes.
        FrameApplyForm(m_frameId, u"Store-Base");
        if (s_stateForms[state])
            FrameApplyForm(m_frameId, s_stateForms[state]);
        FrameRequestLayout(m_frameId);
        FrameClearContent(m_frameId);
        SelectScene();
        TakeFocus();
    }

    // The page of the state that takes the keys takes them once it shows (a page still at
    // opacity 0, or not yet placed, would lose them again at once), unless they are already
    // inside it: an edit being typed into keeps them.
    void TakeFocus()
    {
        if (m_focusCode >= STORE_LAYOUT_ROWS)
            return;
        const unsigned child = FrameGetChild(m_frameId, m_focusCode);
        if (child && (!FrameIsVisible(child) || FrameGetOpacity(child) <= 0))
            return;
        if (child && !FrameIsAncestor(child, FrameGetFocus()))
            FrameSetFocus(child);
        m_focusCode = STORE_LAYOUT_ROWS;
    }

    void ReplaceState(int32_t state)
    {
        LogMsg(LOG_DEBUG, "%s from old state %s to new state %s", "IUi::Store::CStore::ReplaceState",
               StoreStateName(m_state.GetState()), StoreStateName(state));
        if (m_state.Replace(state))
            UpdateState();
    }

    void GoBack()
    {
        if (m_state.GetBack() == UiInterfaceState::NONE)
            return;
        m_state.GoBack();
        UpdateState();
        // Back on a product page the next link may no longer fit the cart, so it is worked out
        // again. OnCartChanged calls GoBack only from the checkout state, so the two cannot keep
        // calling each other.
        if (IProductState(m_state.GetState()))
            OnCartChanged();
    }

    void SetNextState(int32_t state)
    {
        // An unchanged link skips UpdateState, which would otherwise fade and lay out the whole
        // window for nothing.
        if (m_state.GetNext() == state)
            return;
        m_state.SetNext(state);
        UpdateState();
    }

    void ClearNextState()
    {
        if (m_state.GetNext() == UiInterfaceState::NONE)
            return;
        m_state.SetNext(UiInterfaceState::NONE);
        UpdateState();
    }

    // Makes the next link and the navigation bar agree with the cart. With goods in it, the
    // shopping states get the checkout as their next state; without goods that link is removed.
    // The confirmation and promotion states are left as they are.
    void OnCartChanged()
    {
        LogMsg(LOG_DEBUG, "IUi::Store::CStore::OnCartChanged");
        const int32_t state = m_state.GetState();
        const unsigned checkout = FrameGetChild(m_frameId, STORE_CHILD_CHECKOUT);
        const unsigned nav = FrameGetChild(m_frameId, STORE_CHILD_NAV_BAR);
        const bool shopping = state == STORE_STATE_DISPLAY || IProductState(state);
        if (m_cart.HoldsGoods())
        {
            if (state == STORE_STATE_CHECKOUT && checkout)
                FrameSendMsg(checkout, STORE_MSG_UPDATE_CART, 0, 0);
            // At the checkout the next link belongs to the checkout page, which sets or clears it
            // by notification, so it is not overwritten here.
            if (!shopping)
                return;
            if (nav)
                FrameSendMsg(nav, STORE_NAV_MSG_HAS_GOODS, 1, 0);
            if (m_state.GetNext() != STORE_STATE_CHECKOUT)
            {
                m_state.SetNext(STORE_STATE_CHECKOUT);
                UpdateState();
            }
            return;
        }
        if (state == STORE_STATE_CHECKOUT)
        {
            // Only a cart without any line leaves the checkout; one with lines but no goods stays.
            // After a catalogue reply with an empty cart, for example, the state is CHECKOUT, the
            // line count is 0, and GoBack leads to DISPLAY.
            if (!m_cart.LineCount())
                GoBack();
            // The local state still says checkout after GoBack, so the page, hidden by now, is
            // brought up to date as well.
            if (checkout)
                FrameSendMsg(checkout, STORE_MSG_UPDATE_CART, 0, 0);
        }
        else if (!shopping)
            return;
        if (m_state.GetNext() != UiInterfaceState::NONE)
        {
            m_state.SetNext(UiInterfaceState::NONE);
            UpdateState();
        }
        if (nav)
            FrameSendMsg(nav, STORE_NAV_MSG_HAS_GOODS, 0, 0);
    }

    // ---- Server

    void ServerWait()
    {
        if (const unsigned old = FrameGetChild(m_frameId, STORE_CHILD_SERVER_WAIT))
            FrameDestroy(old);
        FrameCreate(m_frameId, 0, STORE_CHILD_SERVER_WAIT, DlgNetCancel, 0, u"ServerWait");
    }

    void DestroyChild(uint32_t code)
    {
        if (const unsigned child = FrameGetChild(m_frameId, code))
            FrameDestroy(child);
    }

    // Any dialog already open under the same code is destroyed first, so repeated failures do not
    // pile up.
    void ErrorBox(uint32_t code, uint32_t source, uint32_t error)
    {
        DestroyChild(code);
        UiErrorRecord record = {};
        record.code = error;
        UiErrorCreateDialog(m_frameId, code, source, record);
    }

    void OnShopInit(const FrameMsgNetEvent& event)
    {
        DestroyChild(STORE_CHILD_SERVER_WAIT);
        DestroyChild(21);
        // A missing or short answer counts as error 1: with 2 bytes, for instance, the size test
        // fails and the data is not read. Only a full four-byte zero means success.
        const uint32_t error = event.data && event.bytes >= 4 ? *(const uint32_t*)event.data : 1;
        if (error)
        {
            // Error 11 gets a child code of its own, since its dialog only gives the window its
            // input back, while the other one can also close the store or open the shop again.
            ErrorBox(error == 11 ? STORE_CHILD_ERROR_INIT_11 : STORE_CHILD_ERROR_INIT, STORE_NET_SHOP_INIT, error);
            return;
        }
        s_net->catalog();
    }

    void OnCatalogue(const FrameMsgNetEvent& event)
    {
        StoreCatalogueReply reply;
        const bool valid = StoreReadCatalogueReply(event.data, event.bytes, &reply);
        if (!valid || reply.error)
        {
            ErrorBox(STORE_CHILD_ERROR_CATALOG, STORE_NET_CATALOG, valid ? reply.error : 1);
            return;
        }
        m_cart.LoadCatalogue(reply);
        // Enters through the checkout with the display state behind it, and lets OnCartChanged at
        // the end decide: a cart with lines stays at the checkout, an empty one falls back to the
        // display. The back link must therefore be set before that call.
        ReplaceState(STORE_STATE_CHECKOUT);
        m_state.SetBackOf(STORE_STATE_CHECKOUT, STORE_STATE_DISPLAY);
        if (m_showPromotion == 1)
        {
            FrameBroadcastMsg(STORE_MSG_SHOW_PROMOTION, 0, 0);
            m_showPromotion = 0;
        }
        FrameEnable(m_frameId, true);
        OnCartChanged();
    }

    void OnCheckout(const FrameMsgNetEvent& event)
    {
        DestroyChild(STORE_CHILD_CHECKOUT_WAIT);
        StoreCheckoutReply reply;
        const bool valid = StoreReadCheckoutReply(event.data, event.bytes, &reply);
        if (!valid || reply.error)
        {
            // Undoes the lock set by SubmitCheckout. Both outcomes do this, or the window would
            // stay dead to input after the reply.
            FrameEnable(m_frameId, true);
            ErrorBox(STORE_CHILD_ERROR_CHECKOUT, STORE_NET_CHECKOUT, valid ? reply.error : 1);
            FrameBroadcastMsg(STORE_MSG_CHECKOUT_COMPLETE, 0, 0);
            return;
        }
        // Replace is called directly, not through ReplaceState, so that the state and its next
        // link are both set before a single UpdateState. That call is skipped only if neither has
        // changed.
        const bool moved = m_state.Replace(STORE_STATE_CONFIRMATION) != 0;
        const bool linked = m_state.GetNext() != STORE_NEXT_DONE;
        m_state.SetNext(STORE_NEXT_DONE);
        if (moved || linked)
            UpdateState();
        // The confirmation page may have been built only by the UpdateState above, so the reply is
        // sent after it. It points to a local variable, and the page has to read it during the
        // call.
        if (const unsigned confirm = FrameGetChild(m_frameId, STORE_CHILD_CONFIRM))
            FrameSendMsg(confirm, STORE_PAGE_MSG_REPLY, (uintptr_t)&reply, 0);
        m_cart.SetReceipt(reply);
        FrameEnable(m_frameId, true);
        FrameBroadcastMsg(STORE_MSG_CHECKOUT_COMPLETE, 1, 0);
    }

    void SubmitCheckout()
    {
        // Blocks input until the server answers, so the same cart cannot be submitted twice from
        // the window.
        FrameEnable(m_frameId, false);
        StoreCheckoutRequest request = {};
        // The checkout page, if it exists, decides what is ordered; otherwise the cart fills in
        // the request itself.
        if (const unsigned page = FrameGetChild(m_frameId, STORE_CHILD_CHECKOUT))
            FrameSendMsg(page, STORE_CHECKOUT_MSG_GET, 0, (uintptr_t)&request);
        else
            m_cart.FillCheckoutRequest(&request);
        DestroyChild(STORE_CHILD_CHECKOUT_WAIT);
        const unsigned wait = FrameCreate(m_frameId, 0x30, STORE_CHILD_CHECKOUT_WAIT, UiCtlTextFrameProc,
                                          (uintptr_t)TextEncodeString(41250), u"CheckoutWait");
        // Deeper than any row of the table, where the largest depth is 5.
        FrameSetDepth(wait, 6);
        s_net->checkout(request.count, request.products, request.quantities, 0);
    }

    void RestartShop()
    {
        ServerWait();
        s_net->shopInit();
    }

    void CloseStore()
    {
        // Disabled first, so that no click reaches the window while it fades out. The parent is
        // told at once and does not wait for the fade to end.
        FrameEnable(m_frameId, false);
        FrameFadeOpacity(m_frameId, 1, 0, STORE_FADE_SECONDS, STORE_FADE_DESTROY);
        FrameNotifyParent(m_frameId, 7, 0, 0);
    }

    // Where a picture put into the cart ends, in the product page's coordinates: the square of
    // the cart button's picture, at its right end.
    void CartRect(StoreDetailsPicture* record, unsigned page)
    {
        const unsigned nav = FrameGetChild(m_frameId, STORE_CHILD_NAV_BAR);
        if (!nav)
            return;
        Rect cart = {};
        FrameSendMsg(nav, STORE_NAV_MSG_CART_RECT, 0, (uintptr_t)&cart);
        const Rect origin = FrameGetClientRect(page);
        // The shorter side gives the square. With a cart rectangle from x 100 to 180 and y 10 to
        // 42, side is 32; if the page's origin is at 20, 5, the picture ends at x 180 - 32 - 20 =
        // 128 and y 10 - 5 = 5.
        const float side = std::min(cart.x1 - cart.x0, cart.y1 - cart.y0);
        record->endX = cart.x1 - side - origin.x0;
        record->endY = cart.y0 - origin.y0;
        record->endWidth = record->endHeight = side;
    }
};

} // namespace

// Accepts any number, so callers may log a state without checking it first; one outside the table
// gives the NONE text.
const char* StoreStateName(int32_t state)
{
    return state >= 0 && state < STORE_STATES ? s_stateNames[state] : "STORE_STATE_NONE";
}

// Replaces the server functions; null brings back the real client. The pointer is kept and the
// table is not copied, so it must outlive its use. Only checkLanguage may be null, as the other
// entries are called without a test.
void StoreSetNet(const StoreNet* net)
{
    s_net = net ? net : &s_clientNet;
}

uintptr_t StoreFrameProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    // The store covers its parent, whoever creates it.
    if (hdr.msgId == FRAME_MSG_CLASS_CREATE && wparam)
        *((FrameClassCreateMsg*)wparam)->styles |= FRAME_STYLE_FILL_PARENT;
    return UiCtlInstance::FrameProc<CStore>(hdr, wparam, lparam);
}

int32_t StoreGetStateForTests(unsigned frameId)
{
    // The preset -1 is what comes back if the frame does not answer the message, for example
    // because it is not a store window.
    int32_t links[2] = {-1, -1};
    FrameSendMsg(frameId, STORE_WINDOW_MSG_STATE, 0, (uintptr_t)links);
    return links[0];
}

int32_t StoreGetNextForTests(unsigned frameId)
{
    int32_t links[2] = {-1, -1};
    FrameSendMsg(frameId, STORE_WINDOW_MSG_STATE, 0, (uintptr_t)links);
    return links[1];
}

CShopCart* StoreGetCartForTests(unsigned frameId)
{
    CShopCart* cart = nullptr;
    FrameSendMsg(frameId, STORE_MSG_GET_CART, 0, (uintptr_t)&cart);
    return cart;
}

const CStoreScene* StoreGetSceneForTests(unsigned frameId)
{
    const CStoreScene* scene = nullptr;
    FrameSendMsg(frameId, STORE_WINDOW_MSG_SCENE, 0, (uintptr_t)&scene);
    return scene;
}
