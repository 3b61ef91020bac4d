// The trade window and its stand-in carts and gold controls.
#include "Vy/Ui/GameWindows/GmTrade.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Engine/Controls/CtlButton.h"
#include "Engine/Controls/CtlEdit.h"
#include "Engine/Controls/CtlInstance.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Frame/FrameInput.h"
#include "Engine/Text/Text.h"
#include "Vy/Char/CharCli.h"
#include "Vy/Comm/CommCli.h"
#include "Vy/Item/ItemCli.h"
#include "Vy/Ui/Controls/UiCtl.h"
#include "Vy/Ui/Dialog/UiErrorDlg.h"
#include "Vy/Ui/UiDraw.h"
#include "Vy/Ui/UiStart.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

// The carts carry the trade client's items as they are.
static_assert(sizeof(TradeCliItem) == sizeof(GmTradeCartSlot) &&
              offsetof(TradeCliItem, item) == offsetof(GmTradeCartSlot, item) &&
              offsetof(TradeCliItem, quantity) == offsetof(GmTradeCartSlot, quantity));

namespace
{

constexpr uint32_t TEXT_NONE = 100298;
constexpr uint32_t TEXT_TITLE = 1099, TEXT_PROMPT = 1108, TEXT_VIEW = 1109, TEXT_DECLINE = 19;
constexpr uint32_t TEXT_PARTNER_OFFER = 1104, TEXT_PLAYER_OFFER = 1106;
constexpr uint32_t TEXT_PARTNER_PREPARING = 73528, TEXT_PARTNER_MODIFYING = 1105, TEXT_WARN_MODIFIED = 40466;
constexpr uint32_t TEXT_SUBMIT = 1107, TEXT_CHANGE = 1102, TEXT_CANCEL = 24, TEXT_ACCEPT = 35;
constexpr uint32_t TEXT_WARN_CUSTOM = 1110, TEXT_WARN_FLAGGED = 77619, TEXT_WARN_QUESTION = 77620;
constexpr uint32_t TEXT_SEPARATOR = 2, TEXT_LIST_SEPARATOR = 9;
constexpr uint32_t TEXT_PARTNER_GAVE = 1100, TEXT_PLAYER_GAVE = 1101, TEXT_NOTICE = 1103, TEXT_NO_TRADE = 1113;
constexpr uint32_t TRADE_BUTTON_STYLES = 0x40300;
constexpr uint32_t TRADE_LABEL_STYLES = 0x20300;
constexpr uint32_t TRADE_STATUS_STYLES = 0x24300;
constexpr uint32_t TRADE_PROMPT_STYLES = 0x40300;
constexpr uint32_t TRADE_WARN_COLOR = 0xFFFC423B;
constexpr uint32_t TRADE_CART_READ_ONLY = 0x1000;
constexpr uint32_t TRADE_NOTIFY_CLICKED = 7;
constexpr uint32_t QUESTION_NOTIFY_YES = 12;
// Bits of m_partnerFlags. The modified bit stays for the life of the window once the partner has
// taken back an offer; the submitted bit comes and goes.
constexpr uint32_t PARTNER_FLAG_MODIFIED = 1, PARTNER_FLAG_SUBMITTED = 2;
constexpr float TRADE_BUTTON_MIN_WIDTH = 100, TRADE_GOLD_HEIGHT = 14, TRADE_GAP = 6;
constexpr float TRADE_CART_WIDTH = 240;

// The request in flight, kept in m_transaction. Begin records it when the client took the call,
// and EndRequest uses it to decide what the answer changes.
enum : uint32_t
{
    TRANSACT_NONE = 0,
    TRANSACT_CANCEL = 1,
    TRANSACT_ACCEPT = 2,
    TRANSACT_UNACCEPT = 3,
    TRANSACT_ADD_ITEM = 4,
    TRANSACT_REMOVE_ITEM = 5,
    TRANSACT_SUBMIT = 6,
    TRANSACT_WITHDRAW = 7,
};

// ---- The real client ----------------------------------------------------------------------------

bool IPending()
{
    return TradeCliIsTrading() != 0;
}

// The trade client takes back an accept by withdrawing the offer.
int IUnaccept()
{
    return TradeCliWithdrawOffer();
}

void IView()
{
    // Skips the call when the session is already being viewed, so CreateOffers can ask for it
    // unconditionally.
    if (!(TradeCliGetFlags() & TRADE_FLAG_VIEWING))
        TradeCliView();
}

const char16_t* IPlayerName(uint32_t playerId)
{
    return CharCliPlayerGetCharNameAlt(playerId);
}

uint32_t IItemFlags(uint32_t item)
{
    const ItemCliData* data = ItemCliGetData(item);
    // An item without data has no flags, so it is treated as neither warned about nor stacked.
    return data ? data->flags : 0;
}

const uint16_t* IFormatGold(uint32_t amount)
{
    return ItemCliFormatGold(amount, 0);
}

void IPostLine(const uint16_t* coded)
{
    CommCliPostCodedMessage(10, coded);
}

void ISound(uint32_t fileId)
{
    char16_t name[UI_ART_NAME_CHARS];
    // The handle is released at once because nothing here stops or changes the sound later.
    HandleCloseSafe(UiPlaySound(UiArtName(fileId, name), false));
}

// A positional table: the entries must stay in the order of GmTradeClient's fields, or a call
// would reach the wrong function wherever two signatures agree.
constexpr GmTradeClient s_realClient = {
    IPending,        TradeCliCancel,         TradeCliAccept, IUnaccept,  TradeCliOfferItem,
    TradeCliRemoveItem, TradeCliSubmitOffer, TradeCliWithdrawOffer, IView, TradeCliGetPlayerOffer,
    TradeCliGetPartnerOffer, TradeCliSetPartnerName, IPlayerName, IItemFlags, ItemCliHasCustomText,
    ItemCliGetName,  IFormatGold,            IPostLine,      ISound,
};
const GmTradeClient* s_client = nullptr;

// Every access to the trade client goes through here, so a replacement set for tests takes effect
// at the next call.
const GmTradeClient& C()
{
    return s_client ? *s_client : s_realClient;
}

// ---- Stand-in controls --------------------------------------------------------------------------

// The partner's gold: a number.
class CTradeGold : public CtlInstance<CTradeGold>
{
public:
    void OnCreate(uintptr_t)
    {
        FrameCreate(m_frameId, CTLTEXT_STYLE_RIGHT, 0, CtlTextProc, 0, nullptr);
        // Comes after the child is made, because Set writes the amount into the child's text.
        Set(0);
    }
    void OnMeasure(FrameMsgMeasure* msg) { msg->result = {120, TRADE_GOLD_HEIGHT}; }
    bool OnMessage(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam, uintptr_t* result)
    {
        // Set and get are answered and consumed. A layout message sizes the child but is still
        // reported as unhandled, and so is a get without a place for the result.
        if (hdr.msgId == TRADE_GOLD_MSG_SET)
            Set((uint32_t)wparam);
        else if (hdr.msgId == TRADE_GOLD_MSG_GET && lparam)
            *(uint32_t*)lparam = m_amount;
        else if (hdr.msgId == FRAME_MSG_LAYOUT)
        {
            const FrameMsgLayout& l = *(const FrameMsgLayout*)wparam;
            FrameSetRect(FrameGetChild(m_frameId, 0), {0, 0}, {l.clientWidth, l.clientHeight});
            return false;
        }
        else
            return false;
        *result = 0;
        return true;
    }

private:
    void Set(uint32_t amount)
    {
        m_amount = amount;
        // Room enough for the largest amount, 4294967295, which has ten digits plus the ending
        // zero.
        char16_t text[16] = {};
        StrPrintf(text, 16, u"%u", amount);
        CtlTextSetText(FrameGetChild(m_frameId, 0), text);
    }
    uint32_t m_amount = 0;
};

// The player's gold: a numeric edit that tells its owner each new amount.
class CTradeGoldEdit : public CtlInstance<CTradeGoldEdit>
{
public:
    void OnCreate(uintptr_t)
    {
        const unsigned edit = FrameCreate(m_frameId, CTL_EDIT_STYLE_NUMERIC, 0, UiCtlEditFrameProc, 0, nullptr);
        FrameSendMsg(edit, 88, 11, 0);
    }
    void OnMeasure(FrameMsgMeasure* msg) { msg->result = {120, 22}; }
    bool OnMessage(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam, uintptr_t* result)
    {
        switch (hdr.msgId)
        {
            case TRADE_GOLD_MSG_SET:
                m_following = wparam != 0;
                break;
            // The amount is read from the text on each request rather than stored; a null lparam
            // is consumed without a result.
            case TRADE_GOLD_MSG_GET:
                if (lparam)
                    *(uint32_t*)lparam = Amount();
                break;
            case FRAME_MSG_NOTIFY:
            {
                const FrameNotifyMsg& n = *(const FrameNotifyMsg*)wparam;
                // Passes each edit on with the parsed amount as the notification's wparam, which
                // CTradeWindow::OnNotify compares with the submitted gold.
                if (n.notifyId == CTL_EDIT_NOTIFY_CHANGED)
                    FrameNotifyParent(m_frameId, TRADE_GOLD_NOTIFY_CHANGED, Amount(), 0);
                return false;
            }
            case FRAME_MSG_LAYOUT:
            {
                const FrameMsgLayout& l = *(const FrameMsgLayout*)wparam;
                FrameSetRect(FrameGetChild(m_frameId, 0), {0, 0}, {l.clientWidth, l.clientHeight});
                return false;
            }
            default: return false;
        }
        *result = 0;
        return true;
    }

private:
    // Reads leading digits and stops at the first other character, so "12a" gives 12 and an empty
    // edit gives 0.
    uint32_t Amount() const
    {
        char16_t text[12] = {};
        CtlEditGetText(FrameGetChild(m_frameId, 0), text, 12);
        uint64_t amount = 0;
        // Capping after every digit keeps the 64-bit product from overflowing and the result
        // within 32 bits: "5000000000" gives 4294967295.
        for (const char16_t* c = text; *c >= u'0' && *c <= u'9'; ++c)
            amount = std::min<uint64_t>(amount * 10 + (uint64_t)(*c - u'0'), 0xFFFFFFFFu);
        return (uint32_t)amount;
    }
    bool m_following = true;
};

// ---- The window ---------------------------------------------------------------------------------

class CTradeWindow : public CtlInstance<CTradeWindow>
{
public:
    static void OnClassCreate(FrameClassCreateMsg& msg) { msg.baseProc = CtlDefDlgProc; }

    // Opens in one of two forms. An invitation shows a prompt with view and decline buttons and
    // stays in TRADE_STATE_NONE until AcceptInvitation; a running trade goes straight to
    // TRADE_STATE_OFFER and builds the offer controls.
    void OnCreate(uintptr_t createParam)
    {
        // A missing record leaves both fields zero, which means no invitation, so the offers open
        // with partner id 0.
        GmTradeStart start = {0, 0};
        if (createParam)
            start = *(const GmTradeStart*)createParam;
        else
            LogMsg(LOG_ERROR, "Trade: a window without its session record opens the offers");
        m_partnerPlayerId = (uint32_t)start.partnerPlayerId;
        for (uint32_t msg : {TRADE_MSG_CLOSED, TRADE_MSG_FLAGS, TRADE_MSG_ENDED, TRADE_MSG_PARTNER_READY,
                             TRADE_MSG_PARTNER_CLEARED, TRADE_MSG_RESULT_WAIT, TRADE_MSG_OFFER_COUNT, TRADE_MSG_REFUSED,
                             TRADE_MSG_DONE})
            FrameRegisterMsg(m_frameId, msg);
        if (start.invited)
        {
            m_state = TRADE_STATE_NONE;
            const unsigned prompt = Text(TRADE_CHILD_PROMPT, TRADE_PROMPT_STYLES, u"TxtPrompt");
            CtlTextSetCodedText(prompt, WithPartner(TEXT_PROMPT));
            Button(TRADE_CHILD_VIEW, TEXT_VIEW, u"BtnView");
            Button(TRADE_CHILD_DECLINE, TEXT_DECLINE, u"BtnDecline");
        }
        else
        {
            m_state = TRADE_STATE_OFFER;
            // The name handed over here is cleared again by Close, which does so only once the
            // offers have been opened.
            C().setPartnerName(PartnerName());
            CreateOffers();
        }
        FrameSetTitle(m_frameId, WithPartner(TEXT_TITLE));
    }

    // The same code measures and places: here nothing moves, the height does not matter, and only
    // the returned size is used.
    void OnMeasure(FrameMsgMeasure* msg) { msg->result = Arrange(msg->availableWidth, 0, false); }

    bool OnMessage(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam, uintptr_t* result)
    {
        switch (hdr.msgId)
        {
            case 2: *result = 0; return true;
            // Consumes the close request without destroying the window. CloseQuery asks the client
            // to cancel, and the window goes away once EndRequest sees that the cancel succeeded.
            case FRAME_MSG_CLOSE:
                if (lparam)
                    *(uintptr_t*)lparam = 1;
                CloseQuery();
                *result = 0;
                return true;
            case TRADE_MSG_CLICK_VIEW:
                // The view button exists only while the invitation is shown, so a late click
                // message has no effect.
                if (Child(TRADE_CHILD_VIEW))
                    AcceptInvitation();
                *result = 0;
                return true;
            case TRADE_MSG_GET_STARTED:
                // "Started" means that the offers have been opened, not that both sides have
                // submitted.
                if (lparam)
                    *(uint32_t*)lparam = m_state != TRADE_STATE_NONE ? 1 : 0;
                *result = m_state != TRADE_STATE_NONE ? 1 : 0;
                return true;
            case TRADE_MSG_GET_PARTNER:
                if (lparam)
                    *(uint32_t*)lparam = m_partnerPlayerId;
                *result = m_partnerPlayerId;
                return true;
            case TRADE_MSG_GET_STATE:
                if (lparam)
                    *(uint32_t*)lparam = m_state;
                *result = 0;
                return true;
            case FRAME_MSG_NOTIFY: OnNotify(*(const FrameNotifyMsg*)wparam); return false;
            case FRAME_MSG_LAYOUT:
            {
                const FrameMsgLayout& l = *(const FrameMsgLayout*)wparam;
                Arrange(l.clientWidth, l.clientHeight, true);
                return false;
            }
            case TRADE_MSG_CLOSED: OnSessionEnded(); return false;
            case TRADE_MSG_ENDED: OnCompleted(); return false;
            // The partner has submitted. The flag is recorded even while the invitation is still
            // up, so CreateOffers can show the offer at once when the player views it.
            case TRADE_MSG_FLAGS:
                m_partnerFlags |= PARTNER_FLAG_SUBMITTED;
                if (m_state != TRADE_STATE_NONE)
                {
                    EnableAccept();
                    RefreshPartnerOffer();
                }
                return false;
            case TRADE_MSG_PARTNER_CLEARED:
                // Flags 2 become 1 when the partner takes back the offer, and 3 when it is
                // submitted again; the last combination is what shows the warning over the
                // partner's cart.
                m_partnerFlags = (m_partnerFlags & ~PARTNER_FLAG_SUBMITTED) | PARTNER_FLAG_MODIFIED;
                if (m_state != TRADE_STATE_NONE)
                {
                    // An accept applied to the offer that is now gone, so the player falls back to
                    // submitted and can accept again once the partner resubmits.
                    if (m_state == TRADE_STATE_ACCEPTED)
                        m_state = TRADE_STATE_SUBMITTED;
                    RefreshPartnerOffer();
                    EnableAccept();
                }
                return false;
            case TRADE_MSG_OFFER_COUNT:
                // The count is the first pointer-sized word of the record; a missing record counts
                // as 0.
                m_partnerOfferCount = wparam ? (uint32_t)((const uintptr_t*)wparam)[0] : 0;
                // The status line is hidden while the partner's offer is shown, so its text is
                // refreshed just for a partner still preparing.
                if (m_state != TRADE_STATE_NONE && !(m_partnerFlags & PARTNER_FLAG_SUBMITTED))
                    RefreshPartnerStatus();
                return false;
            case TRADE_MSG_RESULT_WAIT:
                // From here the player's side is closed to changes: Modify does nothing, the
                // accept button's condition fails, and WorkOffQueue drops waiting removals.
                m_state = TRADE_STATE_LOCKED;
                FrameSendMsg(Child(TRADE_CHILD_CART_PLAYER), TRADE_CART_MSG_FREEZE, 1, 0);
                FrameSendMsg(Child(TRADE_CHILD_GOLD_PLAYER), TRADE_GOLD_MSG_SET, 0, 0);
                return false;
            case TRADE_MSG_PARTNER_READY:
                C().post(WithPartner(TEXT_NOTICE));
                return false;
            case TRADE_MSG_DONE:
            // Both are answers to the request recorded by Begin; only the outcome differs.
            case TRADE_MSG_REFUSED: EndRequest(hdr.msgId == TRADE_MSG_DONE); return false;
            default: return false;
        }
    }

private:
    unsigned Child(uint32_t code) const { return FrameGetChild(m_frameId, code); }

    unsigned Text(uint32_t code, uint32_t styles, const char16_t* name)
    {
        return FrameCreate(m_frameId, styles, code, CtlTextProc, 0, name);
    }

    unsigned Button(uint32_t code, uint32_t text, const char16_t* name)
    {
        return UiCtlBtnCreate(m_frameId, TRADE_BUTTON_STYLES, code, text, name);
    }

    // The partner's name; an unknown partner is shown without a name.
    const char16_t* PartnerName() const
    {
        // An empty string stands in for a missing name, so the text encoders that take this as a
        // literal argument never get null.
        const char16_t* name = C().playerName(m_partnerPlayerId);
        if (!name)
        {
            LogMsg(LOG_ERROR, "Trade: partner %u has no name", m_partnerPlayerId);
            return u"";
        }
        return name;
    }

    // The offer count is passed just for the status texts; each parameter list ends with 0.
    const uint16_t* WithPartner(uint32_t text, bool withCount = false) const
    {
        if (withCount)
            return TextEncodeStringArgs(text, TEXT_PARAM_LITERAL_FIRST, PartnerName(), TEXT_PARAM_NUMBER_FIRST,
                                        m_partnerOfferCount, 0);
        return TextEncodeStringArgs(text, TEXT_PARAM_LITERAL_FIRST, PartnerName(), 0);
    }

    // Runs once per window, from OnCreate or AcceptInvitation. m_state must have left
    // TRADE_STATE_NONE before the call, because RefreshPartnerOffer returns early in that state.
    // The controls are made first and filled afterwards.
    void CreateOffers()
    {
        Button(TRADE_CHILD_MODIFY, TEXT_SUBMIT, u"BtnModify");
        Button(TRADE_CHILD_CANCEL, TEXT_CANCEL, u"BtnCancel");
        Button(TRADE_CHILD_ACCEPT, TEXT_ACCEPT, u"BtnAccept");
        CtlTextSetCodedText(Text(TRADE_CHILD_PARTNER_OFFER, TRADE_LABEL_STYLES, u"TxtPartnerOffer"),
                            WithPartner(TEXT_PARTNER_OFFER));
        FrameCreate(m_frameId, 0x80300, TRADE_CHILD_GOLD_PARTNER, GmTradeGoldProc, 0, u"GoldPartner");
        const unsigned modifying = Text(TRADE_CHILD_PARTNER_MODIFYING, TRADE_STATUS_STYLES, u"TxtPartnerModifying");
        FrameAddClass(modifying, UiCtlTipFrameProc, 0);
        const unsigned warn = Text(TRADE_CHILD_WARN_MODIFIED, TRADE_STATUS_STYLES, u"TxtWarnModified");
        FrameAddClass(warn, UiCtlTipFrameProc, 0);
        CtlTextSetCodedText(warn, TextEncodeString(TEXT_WARN_MODIFIED));
        FrameSendMsg(warn, CTLTEXT_MSG_SET_COLOR, TRADE_WARN_COLOR, 0);
        // Arrange gives this warning the same rectangle as the partner's cart, so the two overlap
        // and need a depth to separate them.
        FrameSetDepth(warn, 1);
        CtlTextSetCodedText(Text(TRADE_CHILD_PLAYER_OFFER, TRADE_LABEL_STYLES, u"TxtPlayerOffer"),
                            TextEncodeString(TEXT_PLAYER_OFFER));
        FrameCreate(m_frameId, 0x4300, TRADE_CHILD_GOLD_PLAYER, GmTradeGoldEditProc, 0, u"GoldEditPlayer");
        // The partner's cart has the same class as the player's and differs by the read-only
        // style.
        FrameCreate(m_frameId, 0x300 | TRADE_CART_READ_ONLY, TRADE_CHILD_CART_PARTNER, GmTradeCartProc, 0,
                    u"CartPartner");
        FrameCreate(m_frameId, 0x300, TRADE_CHILD_CART_PLAYER, GmTradeCartProc, 0, u"CartPlayer");
        // Leaves the accept button disabled here, because the player has not submitted yet.
        EnableAccept();
        RefreshPartnerOffer();
        if (!(m_partnerFlags & PARTNER_FLAG_SUBMITTED))
            RefreshPartnerStatus();
        // Comes last, when all offer controls exist, so messages that follow the call find them in
        // place.
        C().view();
    }

    bool PartnerSubmitted() const { return (m_partnerFlags & PARTNER_FLAG_SUBMITTED) != 0; }

    void EnableAccept()
    {
        // Accepting takes both submissions. It is also off after the player has accepted and while
        // the trade is locked, as neither state is TRADE_STATE_SUBMITTED.
        if (const unsigned accept = Child(TRADE_CHILD_ACCEPT))
            FrameEnable(accept, m_state == TRADE_STATE_SUBMITTED && PartnerSubmitted());
    }

    // Switches the partner's area between the status line and the label, gold and cart, then
    // reloads the offer from the client. It does nothing while the invitation is shown.
    void RefreshPartnerOffer()
    {
        if (m_state == TRADE_STATE_NONE || !Child(TRADE_CHILD_CART_PARTNER))
            return;
        const bool submitted = PartnerSubmitted();
        FrameShow(Child(TRADE_CHILD_PARTNER_MODIFYING), !submitted);
        for (uint32_t code : {TRADE_CHILD_PARTNER_OFFER, TRADE_CHILD_GOLD_PARTNER, TRADE_CHILD_CART_PARTNER})
            FrameShow(Child(code), submitted);
        FrameShow(Child(TRADE_CHILD_WARN_MODIFIED), submitted && (m_partnerFlags & PARTNER_FLAG_MODIFIED));
        uint32_t gold = 0;
        unsigned count = 0;
        const TradeCliItem* items = nullptr;
        C().partnerOffer(&gold, &count, &items);
        FrameSendMsg(Child(TRADE_CHILD_GOLD_PARTNER), TRADE_GOLD_MSG_SET, gold, 0);
        const unsigned cart = Child(TRADE_CHILD_CART_PARTNER);
        // Each refresh shows the complete list, so the cart is emptied first to keep earlier items
        // from appearing twice.
        FrameSendMsg(cart, TRADE_CART_MSG_EMPTY, 0, 0);
        // The address of each client item is passed as a cart slot; the layout check at the top of
        // the file is what allows this. A null list shows nothing, whatever the count.
        for (unsigned i = 0; items && i < count; ++i)
            FrameSendMsg(cart, TRADE_CART_MSG_SHOW, (uintptr_t)&items[i], 0);
        // Arrange gives hidden controls no space, so a change in what is shown needs a new layout.
        FrameRequestLayout(m_frameId);
    }

    void RefreshPartnerStatus()
    {
        // A partner who has already taken back an offer is described as modifying it, otherwise as
        // preparing one; both texts get the current item count.
        if (const unsigned status = Child(TRADE_CHILD_PARTNER_MODIFYING))
            CtlTextSetCodedText(status, WithPartner(m_partnerFlags & PARTNER_FLAG_MODIFIED ? TEXT_PARTNER_MODIFYING
                                                                                           : TEXT_PARTNER_PREPARING,
                                                    true));
    }

    void AcceptInvitation()
    {
        // The view button and TRADE_MSG_CLICK_VIEW both lead here, so a second call must not build
        // the controls again.
        if (m_state != TRADE_STATE_NONE)
            return;
        m_state = TRADE_STATE_OFFER;
        // The prompt has to go before the next layout: while it exists, Arrange places the
        // invitation form and returns early.
        for (uint32_t code : {TRADE_CHILD_PROMPT, TRADE_CHILD_DECLINE, TRADE_CHILD_VIEW})
            if (const unsigned child = Child(code))
                FrameDestroy(child);
        CreateOffers();
        C().setPartnerName(PartnerName());
        FrameNotifyParent(m_frameId, TRADE_NOTIFY_VIEWED, 0, 0);
        FrameRequestLayout(m_frameId);
    }

    void OnNotify(const FrameNotifyMsg& n)
    {
        switch (n.childCode)
        {
            case TRADE_CHILD_MODIFY:
                if (n.notifyId == TRADE_NOTIFY_CLICKED)
                    Modify();
                break;
            case TRADE_CHILD_CANCEL:
            case TRADE_CHILD_DECLINE:
                if (n.notifyId == TRADE_NOTIFY_CLICKED)
                    FrameClose(m_frameId);
                break;
            case TRADE_CHILD_ACCEPT:
                // AcceptConfirmed checks for a pending request again, since time may pass in the
                // warning box.
                if (n.notifyId == TRADE_NOTIFY_CLICKED && !C().pending())
                    AcceptRequest();
                break;
            case TRADE_CHILD_CART_PLAYER:
                if (!n.wparam)
                    break;
                if (n.notifyId == TRADE_CART_NOTIFY_PUT)
                {
                    // The slot is copied first, because the pointer belongs to the sender and the
                    // client call comes before its last use.
                    const TradeCliItem item = *(const TradeCliItem*)n.wparam;
                    // The client is asked only when no request is running; busy or refused, the
                    // cart gives the item back at once. After a successful call the item stays
                    // provisional until EndRequest confirms it or takes it back.
                    if (C().pending() || m_transaction != TRANSACT_NONE || !C().addItem(item.item, item.quantity))
                        FrameSendMsg(n.childId, TRADE_CART_MSG_TAKE_BACK, 0, 0);
                    else
                        Begin(TRANSACT_ADD_ITEM);
                }
                else if (n.notifyId == TRADE_CART_NOTIFY_TAKEN && m_state != TRADE_STATE_LOCKED)
                {
                    // A removal is never refused for being busy: the item id is queued and taken
                    // out of the offer when the client is free.
                    m_revokeQueue.push_back(((const TradeCliItem*)n.wparam)->item);
                    WorkOffQueue();
                }
                break;
            case TRADE_CHILD_GOLD_PLAYER:
                // Lowering the gold below the submitted amount pulls the offer back: with 500
                // submitted, 300 queues a withdrawal while 700 does nothing. A queue that already
                // holds entries will withdraw the offer anyway.
                if (n.notifyId == TRADE_GOLD_NOTIFY_CHANGED &&
                    (m_state == TRADE_STATE_SUBMITTED || m_state == TRADE_STATE_ACCEPTED) && m_revokeQueue.empty())
                {
                    uint32_t gold = 0;
                    unsigned count = 0;
                    const TradeCliItem* items = nullptr;
                    C().playerOffer(&gold, &count, &items);
                    if ((uint32_t)n.wparam < gold)
                    {
                        // Entry 0 stands for no item; it makes WorkOffQueue return to the offer
                        // state and is then skipped.
                        m_revokeQueue.push_back(0);
                        WorkOffQueue();
                    }
                }
                break;
            // Any other answer from the box leaves the trade as it was.
            case TRADE_CHILD_WARNING_BOX:
                if (n.notifyId == QUESTION_NOTIFY_YES)
                    AcceptConfirmed();
                break;
            case TRADE_CHILD_VIEW:
                if (n.notifyId == TRADE_NOTIFY_CLICKED)
                    AcceptInvitation();
                break;
            default: break;
        }
    }

    // "BtnModify": submit, withdraw or take back the accept. In the other states (a locked
    // trade whose request was refused) the button does nothing.
    void Modify()
    {
        // One request at a time: the client's own state and the recorded transaction must both be
        // free.
        if (C().pending() || m_transaction != TRANSACT_NONE)
            return;
        switch (m_state)
        {
            case TRADE_STATE_OFFER:
            {
                uint32_t gold = 0;
                // The gold is read at the moment of submitting; the items are already with the
                // client from the earlier add requests.
                FrameSendMsg(Child(TRADE_CHILD_GOLD_PLAYER), TRADE_GOLD_MSG_GET, 0, (uintptr_t)&gold);
                if (C().submit(gold))
                    Begin(TRANSACT_SUBMIT);
                break;
            }
            // Changing a submitted offer means withdrawing it; the success answer brings the state
            // back to TRADE_STATE_OFFER, where the cart and gold can be edited.
            case TRADE_STATE_SUBMITTED:
                if (C().withdraw())
                    Begin(TRANSACT_WITHDRAW);
                break;
            case TRADE_STATE_ACCEPTED:
                if (C().unaccept())
                    Begin(TRANSACT_UNACCEPT);
                break;
            default: LogMsg(LOG_DEBUG, "Trade: modify in state %u does nothing", m_state); break;
        }
    }

    // Adds the item's name to a warning list (an item without a name still counts).
    void AppendName(TArray<uint16_t>* list, bool* any, uint32_t item)
    {
        const uint16_t* name = C().itemName(item, 1, 0);
        // The separator goes in before a name and only after an earlier one, so an item without a
        // name leaves no gap in the list.
        if (list->Count() && name)
            TextAppendEncodedNoArgs(list, TEXT_SEPARATOR);
        if (name)
            TextAppendCodedInto(list, name);
        *any = true;
    }

    // Sorts the partner's items into two warning lists and asks for confirmation if either has an
    // entry; otherwise it accepts right away. An item with the warning flag goes into that list
    // alone, even if it has custom text too.
    void AcceptRequest()
    {
        uint32_t gold = 0;
        unsigned count = 0;
        const TradeCliItem* items = nullptr;
        C().partnerOffer(&gold, &count, &items);
        TArray<uint16_t> flagged, custom;
        bool anyFlagged = false, anyCustom = false;
        for (unsigned i = 0; items && i < count; ++i)
        {
            if (C().itemFlags(items[i].item) & TRADE_ITEM_FLAG_WARN)
                AppendName(&flagged, &anyFlagged, items[i].item);
            else if (C().itemHasCustomText(items[i].item))
                AppendName(&custom, &anyCustom, items[i].item);
        }
        if (!anyFlagged && !anyCustom)
        {
            AcceptConfirmed();
            return;
        }
        TArray<uint16_t> box;
        if (anyCustom)
        {
            // The list can be empty although an item was found, when none of those items has a
            // name; the warning is then added without a list.
            if (custom.Count())
            {
                // The list is ended with 0 before its pointer is passed on as a coded string.
                custom.Add(0);
                TextAppendEncoded(&box, TEXT_WARN_CUSTOM, TEXT_PARAM_CODED_FIRST, custom.Ptr(), 0);
            }
            else
                TextAppendEncodedNoArgs(&box, TEXT_WARN_CUSTOM);
            // Two separators set this warning apart from what follows, either the second warning
            // or the closing question.
            TextAppendEncodedNoArgs(&box, TEXT_SEPARATOR);
            TextAppendEncodedNoArgs(&box, TEXT_SEPARATOR);
        }
        if (anyFlagged)
        {
            if (flagged.Count())
            {
                flagged.Add(0);
                TextAppendEncoded(&box, TEXT_WARN_FLAGGED, TEXT_PARAM_CODED_FIRST, flagged.Ptr(), 0);
            }
            else
                TextAppendEncodedNoArgs(&box, TEXT_WARN_FLAGGED);
            TextAppendEncodedNoArgs(&box, TEXT_SEPARATOR);
            TextAppendEncodedNoArgs(&box, TEXT_SEPARATOR);
        }
        TextAppendEncodedNoArgs(&box, TEXT_WARN_QUESTION);
        // A box from an earlier click is removed first, so one child at most holds this code.
        if (const unsigned old = Child(TRADE_CHILD_WARNING_BOX))
            FrameDestroy(old);
        // The answer arrives in OnNotify as a notification from this child.
        UiQuestionCreate(m_frameId, TRADE_CHILD_WARNING_BOX, box.Ptr());
    }

    // A confirmation while another request is in flight is ignored.
    void AcceptConfirmed()
    {
        // Checked again because the box may have been open while another request began, such as a
        // queued removal.
        if (C().pending() || m_transaction != TRANSACT_NONE)
        {
            LogMsg(LOG_DEBUG, "Trade: an accept while a request is pending is ignored");
            return;
        }
        if (C().accept())
            Begin(TRANSACT_ACCEPT);
    }

    // Call this after the client has taken a request. It records the request and disables the
    // controls that could start another; EndRequest undoes both when the answer comes.
    void Begin(uint32_t transaction)
    {
        // Keeps the first record, because EndRequest can match an answer to just one request.
        if (m_transaction != TRANSACT_NONE)
        {
            LogMsg(LOG_ERROR, "Trade: request %u while %u is recorded", transaction, m_transaction);
            return;
        }
        m_transaction = transaction;
        if (m_state != TRADE_STATE_NONE)
        {
            FrameSendMsg(Child(TRADE_CHILD_CART_PLAYER), TRADE_CART_MSG_LOCK, 1, 0);
            for (uint32_t code : {TRADE_CHILD_GOLD_PLAYER, TRADE_CHILD_ACCEPT, TRADE_CHILD_CANCEL, TRADE_CHILD_MODIFY})
                if (const unsigned child = Child(code))
                    FrameEnable(child, false);
        }
        else
            for (uint32_t code : {TRADE_CHILD_VIEW, TRADE_CHILD_DECLINE})
                if (const unsigned child = Child(code))
                    FrameEnable(child, false);
    }

    // Applies the answer to the recorded request, then continues the queue or releases the
    // controls. A refusal leaves m_state unchanged. Taking item 7 out of an accepted trade runs
    // unaccept, back to the offer state, remove item 7, and then the controls come back.
    void EndRequest(bool success)
    {
        // An answer that belongs to no recorded request changes nothing.
        if (m_transaction == TRANSACT_NONE)
            return;
        // A successful cancel overwrites m_state, and Close still needs to know whether the offers
        // had been open.
        const uint32_t before = m_state;
        switch (m_transaction)
        {
            case TRANSACT_CANCEL:
                if (success)
                    m_state = TRADE_STATE_CLOSED;
                break;
            case TRANSACT_ACCEPT:
                if (success)
                    m_state = TRADE_STATE_ACCEPTED;
                break;
            case TRANSACT_UNACCEPT:
            case TRANSACT_WITHDRAW:
                if (success)
                    m_state = TRADE_STATE_OFFER;
                break;
            case TRANSACT_ADD_ITEM:
                // Settles the item that the cart has held provisionally since it was put in.
                FrameSendMsg(Child(TRADE_CHILD_CART_PLAYER), success ? TRADE_CART_MSG_CONFIRM : TRADE_CART_MSG_TAKE_BACK,
                             0, 0);
                break;
            case TRANSACT_REMOVE_ITEM:
                // The front entry goes whether the removal succeeded or not; otherwise
                // WorkOffQueue would ask for the same item again.
                if (!m_revokeQueue.empty())
                    m_revokeQueue.erase(m_revokeQueue.begin());
                break;
            case TRANSACT_SUBMIT:
                if (success)
                    m_state = TRADE_STATE_SUBMITTED;
                break;
            default: break;
        }
        // Must be cleared before WorkOffQueue, which starts nothing while a request is recorded.
        m_transaction = TRANSACT_NONE;
        if (m_state == TRADE_STATE_CLOSED)
        {
            // Close destroys the frame, so the method returns without touching the controls again.
            Close(before != TRADE_STATE_NONE, TEXT_NO_TRADE, TRADE_SOUND_ENDED);
            return;
        }
        WorkOffQueue();
        // The queue has started its next request, so the controls stay disabled until that one is
        // answered.
        if (!m_revokeQueue.empty() && m_transaction != TRANSACT_NONE)
            return;
        RestoreControls();
    }

    void RestoreControls()
    {
        if (m_state == TRADE_STATE_NONE)
        {
            // A refused cancel of the invitation: its buttons work again.
            for (uint32_t code : {TRADE_CHILD_VIEW, TRADE_CHILD_DECLINE})
                if (const unsigned child = Child(code))
                    FrameEnable(child, true);
            return;
        }
        // Items and gold can be edited in the offer state alone; in every later state the cart
        // stays locked and the gold edit disabled.
        FrameSendMsg(Child(TRADE_CHILD_CART_PLAYER), TRADE_CART_MSG_LOCK, m_state == TRADE_STATE_OFFER ? 0 : 1, 0);
        FrameEnable(Child(TRADE_CHILD_GOLD_PLAYER), m_state == TRADE_STATE_OFFER);
        FrameEnable(Child(TRADE_CHILD_CANCEL), true);
        const unsigned modify = Child(TRADE_CHILD_MODIFY);
        FrameEnable(modify, true);
        // The one button submits in the offer state and takes back in the submitted and accepted
        // states; in other states it gets a text of its own because Modify does nothing there.
        const uint32_t caption = m_state == TRADE_STATE_OFFER ? TEXT_SUBMIT
                                 : (m_state == TRADE_STATE_SUBMITTED || m_state == TRADE_STATE_ACCEPTED) ? TEXT_CHANGE
                                                                                                        : TEXT_NONE;
        CtlBtnSetCodedText(modify, TextEncodeString(caption));
        EnableAccept();
    }

    // Starts at most one request per call. EndRequest calls it again after each answer, so the
    // queue empties step by step: first back to the offer state, then one removal at a time.
    void WorkOffQueue()
    {
        while (!m_revokeQueue.empty() && !C().pending() && m_transaction == TRANSACT_NONE)
        {
            switch (m_state)
            {
                case TRADE_STATE_OFFER:
                    // Entries of 0 had their effect by bringing the trade back to the offer state;
                    // there is no item to remove for them.
                    while (!m_revokeQueue.empty() && m_revokeQueue.front() == 0)
                        m_revokeQueue.erase(m_revokeQueue.begin());
                    if (m_revokeQueue.empty())
                        return;
                    if (C().removeItem(m_revokeQueue.front()))
                    {
                        Begin(TRANSACT_REMOVE_ITEM);
                        return;
                    }
                    // The item is no longer in the offer (its add was refused): nothing to take out.
                    LogMsg(LOG_DEBUG, "Trade: item %u is not offered; dropped from the queue", m_revokeQueue.front());
                    m_revokeQueue.erase(m_revokeQueue.begin());
                    // Tries the next entry at once, since no request was started for the dropped
                    // one.
                    continue;
                case TRADE_STATE_SUBMITTED:
                    // Returns even if the client declined, with the queue kept; the next answer or
                    // the next item taken out tries again.
                    if (C().withdraw())
                        Begin(TRANSACT_WITHDRAW);
                    return;
                case TRADE_STATE_ACCEPTED:
                    if (C().unaccept())
                        Begin(TRANSACT_UNACCEPT);
                    return;
                default:
                    // Locked: nothing may leave the offer any more.
                    m_revokeQueue.clear();
                    return;
            }
        }
    }

    void CloseQuery()
    {
        // A close while a request is running is dropped, so the player has to ask again
        // afterwards.
        if (C().pending() || m_transaction != TRANSACT_NONE)
            return;
        if (C().cancel())
            Begin(TRANSACT_CANCEL);
    }

    // The single way out of the window, for a cancel, an ended session and a completed trade. The
    // line is skipped when it is 0.
    void Close(bool started, uint32_t line, uint32_t sound)
    {
        // An invitation that was never viewed did not set the partner's name, so there is nothing
        // to clear and no closing to report to the parent.
        if (started)
        {
            C().setPartnerName(nullptr);
            FrameNotifyParent(m_frameId, TRADE_NOTIFY_CLOSED, 0, 0);
        }
        if (line)
            C().post(TextEncodeString(line));
        // After this the object must not be used; the sound call that follows needs none of its
        // members.
        FrameDestroy(m_frameId);
        C().sound(sound);
    }

    // The session is already over, so no cancel request is sent and any recorded one is abandoned.
    void OnSessionEnded() { Close(m_state != TRADE_STATE_NONE, TEXT_NO_TRADE, TRADE_SOUND_ENDED); }

    // The offer list of a completed trade: the items, then the gold.
    const uint16_t* OfferList(uint32_t gold, unsigned count, const TradeCliItem* items, TArray<uint16_t>* list)
    {
        for (unsigned i = 0; items && i < count; ++i)
        {
            if (list->Count())
                TextAppendEncodedNoArgs(list, TEXT_LIST_SEPARATOR);
            // A stack is named with its quantity, so 25 pieces pass 25; other items pass 0 and a
            // different name style.
            const bool stacks = (C().itemFlags(items[i].item) & TRADE_ITEM_FLAG_STACKS) != 0;
            if (const uint16_t* name =
                    C().itemName(items[i].item, stacks ? 0x403 : 1, stacks ? items[i].quantity : 0))
                TextAppendCodedInto(list, name);
        }
        if (gold)
        {
            // Gold gets a separator only if an item name came before it; with gold alone the list
            // is just the amount.
            if (list->Count())
                TextAppendEncodedNoArgs(list, TEXT_LIST_SEPARATOR);
            if (const uint16_t* amount = C().formatGold(gold))
                TextAppendCodedInto(list, amount);
        }
        // Ends the coded text, so even a list without any names is a valid empty string.
        list->Add(0);
        return list->Ptr();
    }

    // Posts what each side gave, the partner first, before Close destroys the window whose partner
    // id the lines need.
    void OnCompleted()
    {
        struct IOffer
        {
            void (*get)(uint32_t*, unsigned*, const TradeCliItem**);
            uint32_t text;
        };
        for (const IOffer& o : {IOffer{C().partnerOffer, TEXT_PARTNER_GAVE}, IOffer{C().playerOffer, TEXT_PLAYER_GAVE}})
        {
            uint32_t gold = 0;
            unsigned count = 0;
            const TradeCliItem* items = nullptr;
            o.get(&gold, &count, &items);
            // A side that gave neither gold nor items gets no line.
            if (!gold && !count)
                continue;
            TArray<uint16_t> list;
            const uint16_t* coded = OfferList(gold, count, items, &list);
            C().post(TextEncodeStringArgs(o.text, TEXT_PARAM_LITERAL_FIRST, PartnerName(), TEXT_PARAM_CODED_FIRST + 1,
                                          coded, 0));
        }
        // No closing line is passed, because the lines above already report the result.
        Close(true, 0, TRADE_SOUND_COMPLETED);
    }

    // Lays out the rows from y = height towards 0 and adds up the space they take. With place
    // false nothing is moved, so OnMeasure and the layout message share one set of rules.
    Vec2 Arrange(float width, float height, bool place)
    {
        const float g = TRADE_GAP;
        // y is the upper edge of the next row and used the height so far: at height 300, a 14 high
        // row goes to y = 286 and, after the gap of 6, the next begins below 280.
        float y = height, used = 0;
        auto put = [&](unsigned child, float x, float w, float h)
        {
            if (place && child)
                FrameSetRect(child, {x, y - h}, {w, h});
        };
        // Returns 0 for a missing or hidden control, so that its row takes no space.
        auto shown = [&](uint32_t code) { const unsigned c = Child(code); return c && FrameIsShown(c) ? c : 0u; };
        // The invitation form: the prompt across the full width, then decline at the right edge
        // with view to its left.
        if (const unsigned prompt = Child(TRADE_CHILD_PROMPT))
        {
            const float h = FrameMeasure(prompt, {width, 0}).y;
            put(prompt, 0, width, h);
            y -= h + g;
            used += h + g;
            const unsigned decline = Child(TRADE_CHILD_DECLINE), view = Child(TRADE_CHILD_VIEW);
            // Both buttons take the decline button's size, at least 100 wide. At width 400 decline
            // starts at 300 and view at 194, and the form asks for no less than 206.
            const float bw = std::max(TRADE_BUTTON_MIN_WIDTH, decline ? FrameMeasureUnbounded(decline).x : 0);
            const float bh = decline ? FrameMeasureUnbounded(decline).y : 0;
            put(decline, width - bw, bw, bh);
            put(view, width - 2 * bw - g, bw, bh);
            used += bh;
            return {std::max(width, 2 * bw + g), used};
        }
        const unsigned partnerLabel = shown(TRADE_CHILD_PARTNER_OFFER), partnerGold = shown(TRADE_CHILD_GOLD_PARTNER);
        if (partnerLabel && partnerGold)
        {
            put(partnerLabel, 0, width / 2, std::max(FrameMeasureUnbounded(partnerLabel).y, TRADE_GOLD_HEIGHT));
            put(partnerGold, width / 2, width / 2, TRADE_GOLD_HEIGHT);
            y -= TRADE_GOLD_HEIGHT + g;
            used += TRADE_GOLD_HEIGHT + g;
        }
        if (const unsigned status = shown(TRADE_CHILD_PARTNER_MODIFYING))
        {
            const float h = FrameMeasure(status, {width, 0}).y;
            put(status, 0, width, h);
            y -= h;
            used += h;
        }
        if (const unsigned cart = shown(TRADE_CHILD_CART_PARTNER))
        {
            const Vec2 s = FrameMeasureUnbounded(cart);
            put(cart, 0, s.x, s.y);
            // The warning lies over the cart and adds no height of its own.
            if (const unsigned warn = shown(TRADE_CHILD_WARN_MODIFIED))
                put(warn, 0, s.x, s.y);
            y -= s.y;
            used += s.y;
        }
        y -= g;
        used += g;
        const unsigned playerLabel = shown(TRADE_CHILD_PLAYER_OFFER), playerGold = shown(TRADE_CHILD_GOLD_PLAYER);
        if (playerLabel && playerGold)
        {
            const Vec2 gs = FrameMeasureUnbounded(playerGold);
            const float h = std::max(FrameMeasureUnbounded(playerLabel).y, gs.y);
            // The gold edit keeps its own width at the right edge and the label gets the rest.
            put(playerLabel, 0, width - gs.x, h);
            put(playerGold, width - gs.x, gs.x, h);
            y -= h + g;
            used += h + g;
        }
        if (const unsigned cart = shown(TRADE_CHILD_CART_PLAYER))
        {
            const Vec2 s = FrameMeasureUnbounded(cart);
            put(cart, 0, s.x, s.y);
            y -= s.y + g;
            used += s.y + g;
        }
        float x = width, bh = 0;
        // Placed from the right edge inwards, so cancel is rightmost, then modify, then accept:
        // three 100 wide buttons at width 400 start at 300, 194 and 88.
        for (uint32_t code : {TRADE_CHILD_CANCEL, TRADE_CHILD_MODIFY, TRADE_CHILD_ACCEPT})
            if (const unsigned b = Child(code))
            {
                const Vec2 s = FrameMeasureUnbounded(b);
                const float bw = std::max(TRADE_BUTTON_MIN_WIDTH, s.x);
                x -= bw;
                put(b, x, bw, s.y);
                x -= g;
                bh = std::max(bh, s.y);
            }
        // The button row counts once, with the height of its tallest button.
        used += bh;
        return {std::max(width, TRADE_CART_WIDTH), used};
    }

    uint32_t m_partnerFlags = 0;
    uint32_t m_partnerOfferCount = 0;
    uint32_t m_partnerPlayerId = 0;
    // Item ids waiting to leave the offer, oldest first; 0 marks a lowered gold amount.
    // WorkOffQueue empties it.
    std::vector<uint32_t> m_revokeQueue;
    // The player's side of the trade. Requests change it when their answer arrives, not when they
    // are sent.
    uint32_t m_state = TRADE_STATE_NONE;
    // While this is set, no other request is sent, and every answer is taken to belong to it.
    uint32_t m_transaction = TRANSACT_NONE;
};

} // namespace

const GmTradeClient& GmTradeClientGet()
{
    return C();
}

// The pointer is kept, not a copy, so the table must stay alive while it is set; null returns to
// the real client.
void GmTradeClientSetForTests(const GmTradeClient* client)
{
    s_client = client;
}

uintptr_t GmTradeWindowProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return CTradeWindow::FrameProc(hdr, wparam, lparam);
}


uintptr_t GmTradeGoldProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return CTradeGold::FrameProc(hdr, wparam, lparam);
}

uintptr_t GmTradeGoldEditProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return CTradeGoldEdit::FrameProc(hdr, wparam, lparam);
}
