// The trader's pages (services 12 and 13): goods at prices the trader names on request. The list
// shows each good's last known price; the player asks for a quote of the selected one, and the
// Buy or Sell button deals at the quoted price. An open quote is dropped (message 75) when the
// selection changes, the player switches tabs or the window closes.
#include "Vy/Ui/Vendor/VnElementCache.h"
#include "Vy/Ui/Vendor/VnLocal.h"

#include "Vy/Char/CharCli.h"
#include "Vy/Item/ItemCli.h"
#include "Vy/Const/ConstChar.h"
#include "Vy/Ui/Controls/UiCtl.h"
#include "Vy/Ui/Dialog/UiErrorDlg.h"
#include "Vy/Ui/Items/GmGold.h"
#include "Vy/Ui/UiStart.h"

#include "Engine/Controls/CtlButton.h"
#include "Engine/Controls/CtlList.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Text/Text.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"

#include <algorithm>

namespace IVnTradeFile
{

constexpr uint32_t TEXT_EXIT = 967, TEXT_GOLD = 1043;
constexpr uint32_t BUTTON_NOTIFY_CLICKED = 7, BUTTON_MSG_CLICK = 84;
constexpr uint32_t LIST_NOTIFY_ITEM = 7, LIST_NOTIFY_CLEARED = 8, LIST_NOTIFY_SELECTED = 9;
constexpr uint32_t LIST_MSG_CLEAR = 84, LIST_MSG_REMOVE = 86, LIST_MSG_CLEAR_SELECTION = 100, LIST_MSG_SELECT = 102;
constexpr uint32_t DETAIL_STYLES = VN_STYLE_DETAIL | 0x1;
constexpr const char16_t* SOUND_DEAL = u"\x3876\x0102";
constexpr unsigned PRICES_MAX = 4096; // more than any trader lists

// What both pages share: the quote flow, the result messages, the buttons and texts.
class CVnTradePage : public CVnPage
{
public:
    CVnTradePage(uint32_t service, uint32_t messageBoxCode) : CVnPage(service, messageBoxCode, SOUND_DEAL), m_kind(service)
    {
    }

    // Returns true for the messages it knows even when they concern the other trader service,
    // which it tells by comparing with m_kind. The derived pages look at VN_MSG_PAGE_SWITCH first
    // and pass the rest here; what is left over goes to OnTradeMsg.
    bool OnControlMsg(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t* result)
    {
        *result = 0;
        switch (hdr.msgId)
        {
            case CHAR_MSG_LIST_PAIRS:
                // The words are the kind, the count, a pointer to the item ids and a pointer to
                // their prices.
                if (wparam && ((const uintptr_t*)wparam)[0] == m_kind)
                {
                    const uintptr_t* p = (const uintptr_t*)wparam;
                    // A list that is too long, or has a count without arrays, is logged and
                    // dropped whole rather than cut short. A count of 0 is accepted and reaches
                    // OnPrices, where the buy page empties its list.
                    const unsigned count = (unsigned)std::min<uintptr_t>(p[1], PRICES_MAX);
                    if ((count && (!p[2] || !p[3])) || p[1] > PRICES_MAX)
                        LogMsg(2, "Trader: %u prices", (unsigned)p[1]);
                    else
                        OnPrices(count, (const uint32_t*)p[2], (const uint32_t*)p[3]);
                }
                return true;
            case CHAR_MSG_DIALOG_PAIR:
                // This message is not compared with m_kind. Quote does the sorting out: it takes
                // the price only while a request is waiting and only for the requested item.
                if (wparam)
                    Apply(m_flow.Quote(((const uint32_t*)wparam)[0], ((const uint32_t*)wparam)[1]));
                return true;
            case CHAR_MSG_DIALOG_VALUE:
                if (wparam && ((const uint32_t*)wparam)[0] == m_kind)
                {
                    const uint32_t error = ((const uint32_t*)wparam)[1];
                    // Copied first, because Failed can reset the flow and clear the item, and the
                    // row to remove is found by it.
                    const uint32_t failedItem = m_flow.item;
                    const uint32_t todo = m_flow.Failed(error, m_kind == CHAR_TRANSACTION_TRADE_BUY);
                    if (todo & VN_QUOTE_DO_ERROR)
                    {
                        // The new box uses the same child code, so an older one has to go first.
                        if (const unsigned old = Child(m_boxCode))
                            FrameDestroy(old);
                        UiMessageBoxCreate(m_frameId, m_boxCode,
                                           TextEncodeString(VnTransactionErrorText(m_kind, error)), 0, false);
                    }
                    // The row goes before Apply, so that ShowIdle, which asks CanRequest about the
                    // selection, sees the list without it.
                    if (todo & VN_QUOTE_DO_REMOVE_ROW)
                        FrameSendMsg(List(), LIST_MSG_REMOVE, failedItem, 0);
                    Apply(todo);
                }
                return true;
            case CHAR_MSG_DIALOG_KIND:
                if (wparam && ((const uint32_t*)wparam)[0] == m_kind)
                {
                    // Done clears both, and the row's price is written after it.
                    const uint32_t item = m_flow.item, price = m_flow.price;
                    const uint32_t todo = m_flow.Done();
                    // The price just dealt at becomes the row's last known price. The row may be
                    // gone, in which case there is nothing to write.
                    if (todo & VN_QUOTE_DO_ROW_PRICE)
                        if (const unsigned row = Row(item))
                            FrameSendMsg(row, VN_TRADE_MSG_PRICE, price, 0);
                    Apply(todo);
                }
                return true;
            default: return OnTradeMsg(hdr, wparam);
        }
    }

    void OnFrameDestroy() override
    {
        // Only the cancel message is sent here; the flow and the child frames are left alone, as
        // the page is going away.
        if (m_flow.Open())
            CharCliSendMsg75(m_kind);
    }

protected:
    virtual unsigned List() const = 0;
    // The frame the list is placed by: the list or the view around it.
    virtual unsigned ListBox() const { return List(); }
    // The row of a good or of the player's item, 0 when there is none.
    virtual unsigned Row(uint32_t item) const = 0;
    // Items and prices run in parallel: prices[n] belongs to items[n].
    virtual void OnPrices(unsigned count, const uint32_t* items, const uint32_t* prices) = 0;
    // A page that does not override this leaves the message unhandled.
    virtual bool OnTradeMsg(const FrameMsgHdr&, uintptr_t) { return false; }
    // Whether the player may ask for a quote of what is selected.
    virtual bool CanRequest() const = 0;

    void CreateCommon(uint32_t dealCode, uint32_t dealText, uint32_t requestText, uint32_t helpText,
                      uint32_t helpQuoteText, ::FrameProc entry)
    {
        // The other child codes come from the derived constructors and have to be set before this
        // runs, since the frames are created under them and later looked up by them.
        m_dealCode = dealCode;
        // The quote area (the detail, the request button and its help) sits on a panel of its own.
        if (const unsigned panel = FrameCreate(m_frameId, 0, CHILD_QUOTE_BACKGROUND, FrameDefProc, 0, u"QuoteBackground"))
        {
            FrameAddClass(panel, UiCtlPanelFrameProc, UI_PANEL_ALT2);
            FrameSetMouseFlags(panel, 0, 0xFFFFFFFF);
            FrameSetDepth(panel, -1); // behind whatever the form places over it
        }
        VnButton(m_frameId, dealCode, dealText, true);
        VnButton(m_frameId, m_exitCode, TEXT_EXIT, false);
        VnButton(m_frameId, m_requestCode, requestText, true);
        const unsigned detail = FrameCreate(m_frameId, DETAIL_STYLES, m_detailCode, entry, 0, u"ItemDetail");
        // The detail and the request button share the quote area. ShowQuote swaps the detail in
        // and ShowIdle swaps it out.
        FrameShow(detail, false);
        FrameCreate(m_frameId, 0x40000, m_helpCode, CtlTextProc, (uintptr_t)TextEncodeString(helpText), u"TxtHelp");
        FrameCreate(m_frameId, 0x40000, m_helpQuoteCode, CtlTextProc, (uintptr_t)TextEncodeString(helpQuoteText),
                    u"TxtHelpQuote");
        // Both pages listen for these two; each registers its own item messages in OnPageCreate.
        for (uint32_t msg : {CHAR_MSG_LIST_PAIRS, CHAR_MSG_DIALOG_PAIR})
            FrameRegisterMsg(m_frameId, msg);
    }

    // Carries out a step of the flow.
    void Apply(uint32_t todo)
    {
        // Four bits are handled here. The error, remove-row and row-price bits belong to
        // OnControlMsg, which still has the item and price that a reset clears, and the request
        // and transact bits to the button handlers, which send the messages.
        if (todo & VN_QUOTE_DO_CANCEL)
            CharCliSendMsg75(m_kind);
        if (todo & VN_QUOTE_DO_RESET)
            ShowIdle();
        if (todo & VN_QUOTE_DO_SHOW)
            ShowQuote();
        // The sound is left to play on its own, so its handle is closed at once.
        if (todo & VN_QUOTE_DO_SOUND)
            HandleCloseSafe(UiPlaySound(SOUND_DEAL, false));
    }

    // A reset of the flow must go through Apply; otherwise an open quote would not be cancelled
    // and the frames would still show it.
    void Reset() { Apply(m_flow.Reset()); }

    // Sets every frame of the quote area whatever was shown before, so it can be repeated at no
    // harm, as when a reset finds the flow already idle.
    void ShowIdle()
    {
        const unsigned detail = Child(m_detailCode);
        FrameSendMsg(detail, VN_ITEM_MSG_CLEAR, 0, 0);
        FrameShow(detail, false);
        FrameEnable(Child(m_dealCode), false);
        FrameShow(Child(m_requestCode), true);
        FrameShow(Child(m_helpQuoteCode), true);
        // What makes a request possible differs: the buy page wants a selected good, the sell page
        // a selected item with at least one unit.
        FrameEnable(Child(m_requestCode), CanRequest());
    }

    // Needs m_flow.item to have a row in the list. It runs when a quote arrives and again when a
    // failed deal returns to its quote, which also enables the deal button anew.
    void ShowQuote()
    {
        const unsigned row = Row(m_flow.item);
        ASSERT_TEXT(row, "listItemFrameId");
        const unsigned detail = Child(m_detailCode);
        uint32_t item = m_flow.item;
        FrameSendMsg(detail, VN_ITEM_MSG_SET_ITEM, (uintptr_t)&item, 0);
        FrameSendMsg(detail, VN_ITEM_MSG_SET_NAME_QUANTITY, m_unitQuantity, 0);
        FrameSendMsg(detail, VN_TRADE_MSG_UNIT, m_unitQuantity, 0);
        FrameSendMsg(detail, VN_TRADE_MSG_PRICE, m_flow.price, 0);
        FrameShow(Child(m_requestCode), false);
        FrameShow(Child(m_helpQuoteCode), false);
        FrameShow(detail, true);
        // Virtual, because the buy page also compares the price with the player's gold.
        EnableDeal();
    }

    virtual void EnableDeal() { FrameEnable(Child(m_dealCode), true); }

    // A gold code of 0 means that the page has no such frame. That is unambiguous because child
    // code 0 is the quote background on both pages.
    void Layout(const FrameMsgLayout& layout, uint32_t goldCode, uint32_t goldTextCode)
    {
        const float w = layout.clientWidth, h = layout.clientHeight;
        FrameSetRect(Child(m_exitCode), {std::max(0.0f, w - 118), 6}, {110, 30});
        FrameSetRect(Child(m_dealCode), {std::max(0.0f, w - 234), 6}, {110, 30});
        if (goldTextCode)
            FrameSetRect(Child(goldTextCode), {8, 40}, {80, 24});
        if (goldCode)
            FrameSetRect(Child(goldCode), {90, 40}, {std::max(0.0f, w - 100), 24});
        // The panel covers y 66 to 138. The detail and the request button with its help overlap on
        // it, as they are not shown together.
        FrameSetRect(Child(CHILD_QUOTE_BACKGROUND), {0, 66}, {w, 72});
        FrameSetRect(Child(m_detailCode), {4, 70}, {std::max(0.0f, w - 8), 64});
        FrameSetRect(Child(m_requestCode), {8, 80}, {160, 30});
        FrameSetRect(Child(m_helpQuoteCode), {176, 76}, {std::max(0.0f, w - 184), 40});
        FrameSetRect(Child(m_helpCode), {8, std::max(0.0f, h - 24)}, {std::max(0.0f, w - 16), 20});
        // At the measured height of 440 the list runs from y 140 to 412, just above the help text
        // at 416. ListBox() is used rather than List(), because the buy page's goods list lies
        // inside a view and the view is what gets placed.
        FrameSetRect(ListBox(), {4, 140}, {std::max(0.0f, w - 8), std::max(0.0f, h - 168)});
    }

    // Both pages number their own children from 1 up, which leaves 0 free for this panel.
    static constexpr uint32_t CHILD_QUOTE_BACKGROUND = 0;
    uint32_t m_kind;
    VnQuoteFlow m_flow;
    // The number of items one quote is for. The pages raise a count of 0 from the service record
    // to 1.
    uint32_t m_unitQuantity = 1;
    // Child codes differ between the two pages, so the shared code works through these members.
    // The constructors fill them in, apart from m_dealCode, which CreateCommon sets.
    uint32_t m_boxCode = 0;
    uint32_t m_dealCode = 0, m_exitCode = 0, m_requestCode = 0, m_detailCode = 0, m_helpCode = 0, m_helpQuoteCode = 0;
};

// Buying from the trader: its goods come with their last known prices (0x100000B9).
class CVnTradeBuy : public CVnTradePage
{
public:
    CVnTradeBuy() : CVnTradePage(CHAR_TRANSACTION_TRADE_BUY, CHILD_MESSAGE_BOX)
    {
        m_boxCode = CHILD_MESSAGE_BOX;
        m_exitCode = CHILD_EXIT;
        m_requestCode = CHILD_REQUEST;
        m_detailCode = CHILD_DETAIL;
        m_helpCode = CHILD_HELP;
        m_helpQuoteCode = CHILD_HELP_QUOTE;
    }

    bool OnControlMsg(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam, uintptr_t* result)
    {
        if (hdr.msgId == VN_MSG_PAGE_SWITCH)
        {
            *result = 0;
            // The page can be left while a quote is open, so the quote is cancelled before
            // switching.
            Reset();
            return true;
        }
        return CVnTradePage::OnControlMsg(hdr, wparam, lparam, result);
    }

    void OnFrameNotify(const FrameNotifyMsg& msg) override
    {
        switch (msg.childCode)
        {
            case CHILD_BUY:
                if (msg.notifyId == BUTTON_NOTIFY_CLICKED)
                    Buy();
                break;
            case CHILD_EXIT:
                if (msg.notifyId == BUTTON_NOTIFY_CLICKED)
                    Exit();
                break;
            case CHILD_REQUEST:
                if (msg.notifyId == BUTTON_NOTIFY_CLICKED)
                    RequestQuote();
                break;
            case CHILD_LIST:
                // A cleared selection does not reset a running deal; its result still has to find
                // the item and price in m_flow.
                if (msg.notifyId == LIST_NOTIFY_CLEARED && m_flow.state != VnQuoteState::Transacting)
                    Reset();
                else if (msg.notifyId == LIST_NOTIFY_SELECTED)
                {
                    // Another good: a quote of the previous one is dropped.
                    if (m_flow.Open() && m_flow.item != (uint32_t)msg.wparam)
                        Reset();
                    else if (m_flow.state == VnQuoteState::Idle)
                        FrameEnable(Child(CHILD_REQUEST), true);
                }
                else if (msg.notifyId == LIST_NOTIFY_ITEM && msg.wparam)
                {
                    // A row's own notification arrives wrapped in the list's. The one right after
                    // VN_NOTIFY_ENTRY_CLICK presses the request button, as long as no quote is
                    // under way.
                    const CtlFrameListNotify& n = *(const CtlFrameListNotify*)msg.wparam;
                    if (n.notifyId == VN_NOTIFY_ENTRY_CLICK + 1 && m_flow.state == VnQuoteState::Idle)
                        FrameSendMsg(Child(CHILD_REQUEST), BUTTON_MSG_CLICK, 0, 0);
                }
                break;
            default:
                // The profession buttons have a run of codes instead of single cases. The checked
                // button is asked which profession it stands for, and the list is filtered by the
                // answer.
                if (msg.childCode >= VN_PROFESSION_BUTTON_FIRST_CODE &&
                    msg.childCode < VN_PROFESSION_BUTTON_FIRST_CODE + VN_PROFESSION_BUTTONS &&
                    msg.notifyId == CTLBTN_NOTIFY_CHECKED)
                {
                    Filter((uint32_t)FrameSendMsg(Child(msg.childCode), VN_FILTER_MSG_GET, 0, 0));
                }
                break;
        }
    }

    void OnFrameLayout(const FrameMsgLayout& layout) override
    {
        Layout(layout, CHILD_GOLD, CHILD_GOLD_TEXT);
        // Without the profession row the list stays where Layout put it.
        if (!m_professionFilter)
            return;
        // The profession row lies between the quote area and the goods.
        const float w = layout.clientWidth, h = layout.clientHeight;
        // The buttons are square, share the width less 8, and grow to 30 at most.
        const float side = std::min(30.0f, std::max(0.0f, w - 8) / VN_PROFESSION_BUTTONS);
        for (uint32_t i = 0; i < VN_PROFESSION_BUTTONS; ++i)
            FrameSetRect(Child(VN_PROFESSION_BUTTON_FIRST_CODE + i), {4 + side * i, 140}, {side, side});
        // The list moves down by the row and keeps its bottom edge. With side 30 and height 440 it
        // runs from y 174 to 412, the same end as in Layout.
        FrameSetRect(ListBox(), {4, 144 + side}, {std::max(0.0f, w - 8), std::max(0.0f, h - 172 - side)});
    }
    void OnFrameMeasure(FrameMsgMeasure* msg) override { msg->result = {420, 440}; }

protected:
    void OnPageCreate(uintptr_t record) override
    {
        // The service's factor word holds the trader kind on the trader pages.
        m_traderKind = (uint32_t)VnServiceWord(record, VN_SERVICE_WORD_FACTOR);
        m_unitQuantity = std::max<uint32_t>(1, (uint32_t)VnServiceWord(record, VN_SERVICE_WORD_COUNT));
        VnGoodsList(m_frameId, CHILD_LIST);
        CreateCommon(CHILD_BUY, TEXT_BUY, TEXT_REQUEST, m_traderKind == 14 ? TEXT_HELP_RUNES : TEXT_HELP,
                     TEXT_HELP_QUOTE, VnTradeBuyItemProc);
        FrameCreate(m_frameId, GM_GOLD_STYLE_CARRIED | GM_GOLD_STYLE_NO_DRAG, CHILD_GOLD, GmGoldProc, 0, u"GoldInv");
        const unsigned gold =
            FrameCreate(m_frameId, 0x28000, CHILD_GOLD_TEXT, CtlTextProc, (uintptr_t)TextEncodeString(TEXT_GOLD), u"TxtGoldLabel");
        FrameSendMsg(gold, CTLTEXT_MSG_SET_COLOR, GM_GOLD_COLOUR, 0);
        // Gold can change while a quote is open; OnTradeMsg then checks again whether the player
        // can pay.
        FrameRegisterMsg(m_frameId, ITEM_MSG_GOLD);
        m_professionFilter = m_traderKind == VN_TRADER_KIND_COMPONENTS;
        if (m_professionFilter)
            CreateProfessionButtons();
        FrameApplyForm(m_frameId, u"VnTradeBuy");
        // Comes last because ShowIdle touches the frames made above. It also puts the flow into
        // Idle, the one state from which a request can start.
        Reset();
    }

    unsigned List() const override { return VnGoodsListOf(Child(CHILD_LIST)); }
    unsigned ListBox() const override { return Child(CHILD_LIST); }
    // Rows are created with the item id as their child code, so the id finds the row directly.
    // Item 0 stands for no item and is not looked up.
    unsigned Row(uint32_t item) const override { return item ? FrameGetChild(List(), item) : 0; }
    bool CanRequest() const override
    {
        uint32_t selected = 0;
        return CtlFrameListGetSelection(List(), &selected);
    }

    void OnPrices(unsigned count, const uint32_t* items, const uint32_t* prices) override
    {
        // The quote is dropped before its row goes, since ShowQuote depends on the row being
        // there.
        Reset();
        const unsigned list = List();
        FrameSendMsg(list, LIST_MSG_CLEAR, 0, 0);
        for (unsigned n = 0; n < count; ++n)
        {
            // Ids of 0 and repeated ids are skipped, and the first price stands: items 5, 7, 5
            // with prices 10, 20, 30 give two rows, with 5 at 10.
            if (!items[n] || FrameGetChild(list, items[n]))
                continue;
            const unsigned row = CtlFrameListCreateItem(list, 0, items[n], VnTradeBuyItemProc, (uintptr_t)&items[n]);
            FrameSendMsg(row, VN_ITEM_MSG_SET_NAME_QUANTITY, m_unitQuantity, 0);
            FrameSendMsg(row, VN_TRADE_MSG_PRICE, prices[n], 0);
        }
        if (m_professionFilter)
        {
            // The goods of the player's own profession first; a character whose profession is not
            // known sees the goods every profession uses.
            uint32_t profession = CharCliAgentGetProfession(CharCliAgentGetControlled());
            if (profession >= CHAR_PROFESSION_COUNT)
                profession = 0;
            for (uint32_t i = 0; i < VN_PROFESSION_BUTTONS; ++i)
                if (VN_PROFESSION_OF_BUTTON[i] == profession)
                    FrameSendMsg(Child(VN_PROFESSION_BUTTON_FIRST_CODE + i), CTLBTN_MSG_SET_CHECKED, 1, 0);
            // The filter is applied directly and does not depend on the checked button sending a
            // notification. Running it twice gives the same list.
            Filter(profession);
        }
        // Asked after the filter, which can move or clear the selection.
        FrameEnable(Child(CHILD_REQUEST), CanRequest());
    }

    bool OnTradeMsg(const FrameMsgHdr& hdr, uintptr_t) override
    {
        if (hdr.msgId != ITEM_MSG_GOLD)
            return false;
        // Only a quote on show is checked again. During a deal the button stays disabled, so gold
        // that changes then cannot bring back a second click.
        if (m_flow.state == VnQuoteState::HaveQuote)
            EnableDeal();
        return true;
    }

    // Gold exactly equal to the price is enough.
    void EnableDeal() override { FrameEnable(Child(CHILD_BUY), ItemCliGetGold() >= m_flow.price); }

private:
    // From the last button to the first, the first made heading the radio group.
    void CreateProfessionButtons()
    {
        for (uint32_t n = VN_PROFESSION_BUTTONS; n-- > 0;)
        {
            const uint32_t styles = VN_PROFESSION_BUTTON_STYLES | (n == VN_PROFESSION_BUTTONS - 1 ? CTLBTN_STYLE_GROUP : 0);
            // The name is seven letters long, so the number starts at index 7: button 3 is
            // "profBtn3" and button 10 is "profBtn10". The rest of the array is zero and ends the
            // string.
            char16_t name[12] = u"profBtn";
            if (n >= 10)
                name[7] = u'1', name[8] = (char16_t)(u'0' + n - 10);
            else
                name[7] = (char16_t)(u'0' + n);
            VnProfessionButtonCreate(m_frameId, VN_PROFESSION_BUTTON_FIRST_CODE + n, styles, VN_PROFESSION_OF_BUTTON[n], name);
        }
    }

    // Shows the goods of a profession; when the selected good no longer shows, the first good shown
    // takes the selection, or the list is left without one.
    void Filter(uint32_t profession)
    {
        const unsigned list = List();
        uint32_t code = 0;
        // The walk covers hidden rows too, as a row hidden for one profession has to come back for
        // another. code is both the place to go on from and the id of the row found.
        for (unsigned row = CtlFrameListGetRelatedItem(list, CTL_FRAMELIST_FIRST, 0, &code); row;
             row = CtlFrameListGetRelatedItem(list, CTL_FRAMELIST_AFTER, code, &code))
            CtlFrameListShowItem(list, code, VnTradeProfessionShows(ItemCliGetProfession(code), profession));
        // Hiding the selected good may already have passed the selection on, or dropped it.
        uint32_t selected = 0;
        // A selection that still shows is kept, so a filter change does not drop its quote
        // needlessly.
        if (CtlFrameListGetSelection(list, &selected) && FrameIsShown(FrameGetChild(list, selected)))
            return;
        uint32_t first = 0;
        if (CtlFrameListGetRelatedShownItem(list, CTL_FRAMELIST_FIRST, 0, &first) && first)
            FrameSendMsg(list, LIST_MSG_SELECT, first, 0);
        else
            FrameSendMsg(list, LIST_MSG_CLEAR_SELECTION, 0, 0);
    }

    void RequestQuote()
    {
        uint32_t selected = 0;
        if (m_flow.state != VnQuoteState::Idle || !CtlFrameListGetSelection(List(), &selected) || !selected)
            return;
        // Request moves the flow to Requesting before the message goes out, so the reply finds the
        // state that Quote expects.
        if (m_flow.Request(selected) & VN_QUOTE_DO_REQUEST)
        {
            CharCliSendQuoteRequest(CHAR_TRANSACTION_TRADE_BUY, 0, 0, 0, nullptr, 0, 1, &selected);
            // Stays disabled until ShowIdle turns it on again; a quote that arrives hides it.
            FrameEnable(Child(CHILD_REQUEST), false);
        }
    }

    void Buy()
    {
        const uint32_t item = m_flow.item, price = m_flow.price;
        // Transact succeeds once per quote, so another click before the result sends nothing.
        if (!(m_flow.Transact() & VN_QUOTE_DO_TRANSACT))
            return;
        // The player gives the price and takes the item, so the price comes first and the item
        // last. CVnTradeSell::Sell passes them the other way round.
        CharCliSendTransaction(CHAR_TRANSACTION_TRADE_BUY, price, 0, nullptr, nullptr, 0, 1, &item, nullptr);
        FrameEnable(Child(CHILD_BUY), false);
    }

    // The message box, detail and other frames are looked up by these codes, so they must stay
    // distinct from each other, from the panel's 0 and from the profession buttons.
    enum : uint32_t
    {
        CHILD_BUY = 1,
        CHILD_EXIT = 2,
        CHILD_REQUEST = 14,
        CHILD_MESSAGE_BOX = 15,
        CHILD_GOLD = 16,
        CHILD_DETAIL = 17,
        CHILD_LIST = 18,
        CHILD_GOLD_TEXT = 19,
        CHILD_HELP = 20,
        CHILD_HELP_QUOTE = 21,
    };
    static constexpr uint32_t TEXT_BUY = 964, TEXT_REQUEST = 1050, TEXT_HELP = 1051, TEXT_HELP_RUNES = 99907,
                              TEXT_HELP_QUOTE = 1052;
    uint32_t m_traderKind = 0;
    // Set before the first prices arrive; it decides both the filtering and the extra row in the
    // layout.
    bool m_professionFilter = false;
};

// Selling to the trader: the player's items that it deals in, each asked for its price once.
class CVnTradeSell : public CVnTradePage
{
public:
    CVnTradeSell() : CVnTradePage(CHAR_TRANSACTION_TRADE_SELL, CHILD_MESSAGE_BOX)
    {
        m_boxCode = CHILD_MESSAGE_BOX;
        m_exitCode = CHILD_EXIT;
        m_requestCode = CHILD_REQUEST;
        m_detailCode = CHILD_DETAIL;
        m_helpCode = CHILD_HELP;
        m_helpQuoteCode = CHILD_HELP_QUOTE;
    }

    bool OnControlMsg(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam, uintptr_t* result)
    {
        if (hdr.msgId == VN_MSG_PAGE_SWITCH)
        {
            *result = 0;
            // As on the buy page, an open quote does not outlive the switch. Rows and their known
            // prices stay.
            Reset();
            return true;
        }
        return CVnTradePage::OnControlMsg(hdr, wparam, lparam, result);
    }

    void OnFrameNotify(const FrameNotifyMsg& msg) override
    {
        switch (msg.childCode)
        {
            case CHILD_SELL:
                if (msg.notifyId == BUTTON_NOTIFY_CLICKED)
                    Sell();
                break;
            case CHILD_EXIT:
                if (msg.notifyId == BUTTON_NOTIFY_CLICKED)
                    Exit();
                break;
            case CHILD_REQUEST:
                if (msg.notifyId == BUTTON_NOTIFY_CLICKED)
                    RequestQuote();
                break;
            case CHILD_INVENTORY:
                if (msg.notifyId == VN_INV_NOTIFY_SELECTION)
                {
                    // The new selection is remembered even when the flow is not reset, so that the
                    // next ShowIdle judges the right item.
                    m_selectedItemId = msg.wparam ? *(const uint32_t*)msg.wparam : 0;
                    // A running deal keeps its item until the result comes. During Init the page
                    // is still being built, and a reset would touch frames that do not exist yet
                    // and end the collecting of prices to ask for.
                    if (m_flow.state != VnQuoteState::Transacting && m_flow.state != VnQuoteState::Init)
                        Reset();
                }
                else if (msg.notifyId == VN_INV_NOTIFY_ADDED)
                    RowAdded((uint32_t)msg.wparam);
                break;
            default: break;
        }
    }

    void OnFrameLayout(const FrameMsgLayout& layout) override { Layout(layout, 0, 0); }
    void OnFrameMeasure(FrameMsgMeasure* msg) override { msg->result = {420, 440}; }

    void OnFrameDestroy() override
    {
        // The base sends the cancel for an open quote.
        CVnTradePage::OnFrameDestroy();
        m_pending.clear();
    }

protected:
    void OnPageCreate(uintptr_t record) override
    {
        m_traderKind = (uint32_t)VnServiceWord(record, VN_SERVICE_WORD_FACTOR);
        m_unitQuantity = std::max<uint32_t>(1, (uint32_t)VnServiceWord(record, VN_SERVICE_WORD_COUNT));
        m_pending.reserve(32);
        // The pane lists the player's items by bag, hiding what the trader does not deal in; each
        // row it adds is told here.
        const VnPlayerInvCreate pane = {0, IHides, m_traderKind, VnTradeSellItemProc};
        // The pane may report rows before the rest of the page exists. RowAdded copes with that:
        // during Init it only collects the ids.
        FrameCreate(m_frameId, 0, CHILD_INVENTORY, VnPlayerInventoryProc, (uintptr_t)&pane, u"PlayerInventory");
        CreateCommon(CHILD_SELL, TEXT_SELL, TEXT_REQUEST, TEXT_HELP, TEXT_HELP_QUOTE, VnTradeSellItemProc);
        for (uint32_t msg : {ITEM_MSG_REMOVE, ITEM_MSG_CHANGED})
            FrameRegisterMsg(m_frameId, msg);
        FrameApplyForm(m_frameId, u"VnTradeSell");
        // The collected ids go out in batches before Reset leaves Init. From then on RowAdded
        // sends for a new row at once.
        SendPending();
        Reset();
    }

    unsigned List() const override { return Child(CHILD_INVENTORY); }
    unsigned Row(uint32_t item) const override
    {
        // The pane writes the row through the pointer; 0 remains when it has none.
        unsigned row = 0;
        if (item)
            FrameSendMsg(List(), VN_INV_MSG_ROW, item, (uintptr_t)&row);
        return row;
    }
    bool CanRequest() const override
    {
        // With a unit of 10, a stack of 25 can be quoted and one of 9 cannot.
        return m_selectedItemId && ItemCliGetQuantity(m_selectedItemId) >= m_unitQuantity;
    }

    void OnPrices(unsigned count, const uint32_t* items, const uint32_t* prices) override
    {
        // Only prices are updated; the list and an open quote stay as they are. An item that has
        // lost its row since the request is passed over.
        for (unsigned n = 0; n < count; ++n)
            if (const unsigned row = Row(items[n]))
                FrameSendMsg(row, VN_TRADE_MSG_PRICE, prices[n], 0);
    }

    bool OnTradeMsg(const FrameMsgHdr& hdr, uintptr_t wparam) override
    {
        const uint32_t* w = (const uint32_t*)wparam;
        const uint32_t inventory = ItemCliGetPlayerInventoryId();
        switch (hdr.msgId)
        {
            case ITEM_MSG_REMOVE:
                // Removals from other inventories are ignored but still count as handled.
                if (!w || w[0] != inventory)
                    return true;
                {
                    // An item that has left need not be asked about. The last id takes its place,
                    // which is cheaper than shifting and harmless, as the order of the ids does
                    // not matter.
                    const auto at = std::find(m_pending.begin(), m_pending.end(), w[1]);
                    if (at != m_pending.end())
                    {
                        *at = m_pending.back();
                        m_pending.pop_back();
                    }
                }
                // A sold item leaving the inventory can finish the deal here: ItemLeft then plays
                // the sound and resets the flow.
                Apply(m_flow.ItemLeft(w[1]));
                return true;
            case ITEM_MSG_CHANGED:
                if (!w)
                    return true;
                // While idle, a changed quantity can make the selected stack large enough for a
                // quote, or too small. Otherwise ItemChanged decides whether the quoted stack has
                // fallen below one unit; for an item the flow does not hold it does nothing.
                if (m_flow.state == VnQuoteState::Idle && w[0] == m_selectedItemId)
                    FrameEnable(Child(CHILD_REQUEST), CanRequest());
                else
                    Apply(m_flow.ItemChanged(w[0], ItemCliGetQuantity(w[0]), m_unitQuantity));
                return true;
            default: return false;
        }
    }

private:
    // The pane's filter: true for an item the trader does not deal in.
    static bool IHides(uint32_t item, uintptr_t traderKind)
    {
        const ItemCliData* data = ItemCliGetData(item);
        uint32_t components = 0;
        ItemCliGetComponents(item, &components);
        // An item without data gets type 0, which no trader kind accepts, so it is hidden.
        const VnTradeItemFacts facts = {data ? data->type : 0u, data ? data->flags : 0u, components,
                                        ItemCliGetCode603Arg(item)};
        return VnTradeSellHides(facts, (uint32_t)traderKind);
    }

    // A row the pane added takes the batch size; a shown one's price is asked for with the next
    // batch, at once after the page's creation.
    void RowAdded(uint32_t item)
    {
        const unsigned row = Row(item);
        if (!row)
            return;
        FrameSendMsg(row, VN_ITEM_MSG_SET_NAME_QUANTITY, m_unitQuantity, 0);
        FrameSendMsg(row, VN_TRADE_MSG_UNIT, m_unitQuantity, 0);
        uint32_t shown = 0;
        // Hidden rows get their unit quantity above, but no price is requested for them.
        FrameSendMsg(List(), VN_INV_MSG_ROW_SHOWN, item, (uintptr_t)&shown);
        if (!shown)
            return;
        m_pending.push_back(item);
        if (m_flow.state != VnQuoteState::Init)
            SendPending();
    }

    void SendPending()
    {
        // VnQuoteBatches empties m_pending, so an id is not sent twice, and with nothing waiting
        // no message goes out. The second argument is 1 for these list prices and 0 for the quote
        // in RequestQuote.
        for (const std::vector<uint32_t>& batch : VnQuoteBatches(&m_pending))
            CharCliSendQuoteRequest(CHAR_TRANSACTION_TRADE_SELL, 1, 0, (unsigned)batch.size(), batch.data(), 0, 0, nullptr);
    }

    void RequestQuote()
    {
        const uint32_t item = m_selectedItemId;
        // CanRequest is checked again at the click, because the stack may have shrunk since the
        // button was enabled.
        if (m_flow.state != VnQuoteState::Idle || !CanRequest())
            return;
        if (m_flow.Request(item) & VN_QUOTE_DO_REQUEST)
        {
            CharCliSendQuoteRequest(CHAR_TRANSACTION_TRADE_SELL, 0, 0, 1, &item, 0, 0, nullptr);
            FrameEnable(Child(CHILD_REQUEST), false);
        }
    }

    void Sell()
    {
        // The item sold is the quoted one, not m_selectedItemId, which can move on independently
        // of the flow.
        const uint32_t item = m_flow.item, price = m_flow.price;
        if (!(m_flow.Transact() & VN_QUOTE_DO_TRANSACT))
            return;
        // The reverse of Buy: the item is what the player gives, and the price is what comes back.
        CharCliSendTransaction(CHAR_TRANSACTION_TRADE_SELL, 0, 1, &item, nullptr, price, 0, nullptr, nullptr);
        FrameEnable(Child(CHILD_SELL), false);
    }

    enum : uint32_t
    {
        CHILD_EXIT = 1,
        CHILD_REQUEST = 2,
        CHILD_SELL = 3,
        CHILD_MESSAGE_BOX = 4,
        CHILD_DETAIL = 5,
        CHILD_INVENTORY = 6,
        CHILD_HELP = 7,
        CHILD_HELP_QUOTE = 8,
    };
    static constexpr uint32_t TEXT_SELL = 1045, TEXT_REQUEST = 1057, TEXT_HELP = 1058, TEXT_HELP_QUOTE = 1059;
    uint32_t m_traderKind = 0;
    uint32_t m_selectedItemId = 0;
    // Ids of shown rows whose price has not been asked for. They gather during Init and are sent
    // by SendPending.
    std::vector<uint32_t> m_pending;
};

} // namespace IVnTradeFile

using namespace IVnTradeFile;

// Both trader services share CVnTradePage; these two entry points differ only in the page class
// they name.
uintptr_t VnTradeBuyProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return UiCtlInstance::FrameProc<CVnTradeBuy>(hdr, wparam, lparam);
}

uintptr_t VnTradeSellProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return UiCtlInstance::FrameProc<CVnTradeSell>(hdr, wparam, lparam);
}
