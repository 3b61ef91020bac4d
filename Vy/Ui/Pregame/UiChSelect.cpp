// The character selection screen.
#include "Vy/Ui/Pregame/UiChSelect.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Engine/Controls/CtlButton.h"
#include "Engine/Controls/CtlList.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameInput.h"
#include "Engine/Frame/FrameText.h"
#include "Engine/Text/Text.h"
#include "Net/Gc/NetGameClient.h"
#include "Vy/Pref/Pref.h"
#include "Vy/Ui/Controls/UiCtl.h"
#include "Vy/Ui/Dialog/UiDlg.h"
#include "Vy/Ui/Dialog/UiDlgNet.h"
#include "Vy/Ui/Dialog/UiErrorDlg.h"
#include "Vy/Ui/Pregame/UiChCardSelector.h"
#include "Vy/Ui/Pregame/UiChDelete.h"
#include "Vy/Ui/Pregame/UiChInfo.h"
#include "Vy/Ui/Pregame/UiChRename.h"
#include "Vy/Ui/Ui.h"
#include "Vy/Ui/UiChModel.h"
#include "Vy/Ui/UiChSummary.h"
#include "Vy/Ui/UiCtlInstance.h"
#include "Vy/Ui/UiDraw.h"
#include "Vy/Ui/UiPregame.h"
#include "Vy/Ui/UiStart.h"

#include <algorithm>
#include <cstring>
#include <tuple>

namespace
{

// Runs the character selection screen and keeps its cards, its info panel and the parent's slots
// showing the same list and the same selected character. Refresh() reads the characters, sorts
// them, pads them with empty slots and sends the result in one order to both the parent and the
// card selector. Select() then carries a choice to the panel, the buttons, the parent and the
// cards. Playing and deleting go out through the s_net table behind a wait child and end in
// OnFrameNet(). The custom order is kept as a preference string whose meaning depends on the
// characters being sorted by name first.
constexpr unsigned SELECT_NAME_CHARS = 20;
constexpr unsigned SELECTED_CHARS = 64;
constexpr unsigned PREF_STRING_SLOT_ORDER = 1;
constexpr unsigned PREF_ENUM_SORT = 0;
constexpr unsigned FEATURE_SLOTS = 1;
constexpr unsigned FEATURE_PAID_RENAMES = 89;
constexpr unsigned BASE_SLOTS = 2;
constexpr uint32_t TEXT_SLOT_COUNT = 41843;
constexpr uint32_t STATUS_COUNT = 4; // online statuses: 0-3
constexpr uint32_t SORT_MODES = 3;
constexpr uint32_t SORT_CAPTION_TEXT = 36213;
constexpr uint32_t SORT_CAPTION_STYLES = 0x8300;
constexpr uint32_t SORT_STYLES = 0x300;
constexpr int32_t SORT_CAPTION_TEXT_STYLE = 8;
constexpr uint32_t SELECT_CANCEL = 8; // a network wait's cancel
constexpr float INFO_BACK_SIDE = 128;
constexpr uint32_t INFO_BACK_FLAGS = 0x12;
constexpr uint32_t SELECT_DIALOG_STYLES = 0x30;
constexpr uint32_t SELECT_CLICKED = 7;
constexpr float SELECT_FADE_SECONDS = 0.25f;
constexpr uint32_t SELECT_CLICK_SOUND = 175328;
constexpr uint32_t SELECT_PROMOTION_TERRITORIES = 4; // territories 0-3 ask for the promotion bits
constexpr uint32_t OFFER_NOTIFY_COUNT = 8;
constexpr uint32_t OFFER_NOTIFY_DONE = 9;
constexpr float OFFER_FADE_SECONDS = 0.5f;
constexpr uint32_t OFFER_FADE_FLAGS = FRAME_FADE_FOCUS;
constexpr unsigned WEB_STORE_URL = 48;
constexpr uint32_t WEB_STORE_CAPTION = 87523; // the caption the kit's address buttons give the page

struct ButtonRow
{
    uint32_t code;
    const char16_t* name;
    uint32_t styles;
    uint32_t text;
};
// Play and Create each have two rows with the same text; Buttons() shows one of each pair,
// depending on whether a character is selected.
constexpr ButtonRow BUTTONS[] = {
    {UI_CH_SELECT_CHILD_LOGOUT, u"Logout", 0x442000, 450},
    {UI_CH_SELECT_CHILD_PLAY, u"Play", 0xC40000, 451},
    {UI_CH_SELECT_CHILD_PLAY_NO_CHAR, u"PlayNoChar", 0x440000, 451},
    {UI_CH_SELECT_CHILD_CREATE, u"CharCreate", 0x440000, 447},
    {UI_CH_SELECT_CHILD_CREATE_NO_CHAR, u"CharCreateNoChar", 0xC40000, 447},
    {UI_CH_SELECT_CHILD_DELETE, u"CharDelete", 0x440002, 448},
    {UI_CH_SELECT_CHILD_EDIT_ACCOUNT, u"EditAcct", 0x440000, 449},
    {UI_CH_SELECT_CHILD_RENAME, u"CharRename", 0x440002, 87533},
    {UI_CH_SELECT_CHILD_STORE, u"Store", 0x440000, 33141},
    {UI_CH_SELECT_CHILD_WEB_STORE, u"WebStore", 0x440000, WEB_STORE_CAPTION},
};

// "StatusOverride": the online status the character enters the world with.
struct StatusItem
{
    uint32_t text;
    uint32_t status;
};
// The list shows these in this order, so a position is not a status: position 1 stands for status
// 3. Status() therefore reads the item's value, and falls back on the first row.
constexpr StatusItem STATUS_ITEMS[] = {{71971, 1}, {71968, 3}, {71969, 2}, {71970, 0}};

// The sort orders in mode order: custom, by name, PvP first.
constexpr uint32_t SORT_TEXTS[SORT_MODES] = {33901, 33903, 34767};


// Two slots come with every account and the feature adds its count: a count of 3 gives 5 slots.
unsigned INetSlotTotal()
{
    return BASE_SLOTS + NetGameClientGetAccountFeatureCount(FEATURE_SLOTS);
}

unsigned INetRenamesBought()
{
    return NetGameClientGetAccountFeatureCount(FEATURE_PAID_RENAMES);
}

// Filled by position, so the entries must stay in the order of UiChSelectNet's members.
const UiChSelectNet s_netClient = {NetGameClientGetCharacter,       NetGameClientGetCharacterByName,
                                   INetSlotTotal,                   INetRenamesBought,
                                   NetGameClientGetPaidRenamesUsed, NetGameClientCharacterPlay,
                                   NetGameClientCharacterDelete,    NetGameClientCancel,
                                   NetGameClientCharacterRename,    NetGameClientCharacterPaidRename,
                                   NetGameClientAddPaidRenameUsed,  NetGameClientGetAccountTerritory,
                                   NetGameClientShopPromotionBits};
// Never null: UiChSelectSetNet() puts the game client's table back when it is given null.
const UiChSelectNet* s_net = &s_netClient;

// A name of 20 characters fills its field with no terminator, so the length is counted with that
// bound.
std::u16string IName(const char16_t* name)
{
    unsigned n = 0;
    while (n < SELECT_NAME_CHARS && name[n])
        ++n;
    return std::u16string(name, n);
}

// The size is checked against the record's buffer before the decoder gets it. A summary counts
// only if decoding succeeds and does not flag it invalid.
bool IDecodes(const NetCharacter& record, UiChSummary* summary)
{
    bool invalid = false;
    return record.dataBytes <= sizeof(record.data) &&
           UiChSummaryDecode(summary, record.dataBytes, record.data, &invalid) && !invalid;
}

// The entry is what sorting and the saved order work on; the record travels along for the parent
// and the cards. An empty slot has an empty name and a blank record.
struct Listed
{
    UiChSelectEntry entry;
    NetCharacter record;
};

// Besides being an order of its own, this is the base of the saved order, whose characters stand
// for the names in this sequence.
void ISortByName(std::vector<Listed>* list)
{
    std::stable_sort(list->begin(), list->end(),
                     [](const Listed& a, const Listed& b) { return StrCmp(a.entry.name.c_str(), b.entry.name.c_str()) < 0; });
}

// The sort control: a caption over a drop list of the orders. What its list tells it from 7 up it
// tells the screen as its own (7: the chosen order in wparam). Only the list's: the caption tells
// its own 7 (with 0) when its text is set, which would read as a choice of the custom order.
class CUiChSort : public UiCtlInstance
{
public:
    void OnFrameCreate(uintptr_t createParam) override
    {
        const unsigned caption = FrameCreate(m_frameId, SORT_CAPTION_STYLES, UI_CH_SORT_CHILD_CAPTION,
                                             UiCtlTextFrameProc, 0, nullptr);
        FrameSetTextStyle(caption, SORT_CAPTION_TEXT_STYLE);
        CtlTextSetCodedText(caption, TextEncodeString(SORT_CAPTION_TEXT));
        const unsigned list = FrameCreate(m_frameId, 0, UI_CH_SORT_CHILD_LIST, UiCtlDropListFrameProc, 0, nullptr);
        // Added in mode order, so an item's position, its value and the mode are the same number,
        // and the message below can pass the mode as a position.
        for (uint32_t mode = 0; mode < SORT_MODES; ++mode)
            CtlDropListAddItem(list, TextEncodeString(SORT_TEXTS[mode]), mode);
        // The kept preference may hold anything: an order it does not name shows the first.
        FrameSendMsg(list, 95, createParam < SORT_MODES ? createParam : 0, 0);
    }

    void OnFrameNotify(const FrameNotifyMsg& n) override
    {
        if (n.childCode == UI_CH_SORT_CHILD_LIST && n.notifyId >= SELECT_CLICKED)
            FrameNotifyParent(m_frameId, n.notifyId, n.wparam, n.lparam);
    }

    void OnFrameLayout(const FrameMsgLayout& layout) override
    {
        if (layout.clientWidth <= 0 || layout.clientHeight <= 0)
            return;
        // Shared by both placements: the caption goes first and takes its height off the margins,
        // which puts the list under it.
        Rect margins = {0, 0, layout.clientWidth, layout.clientHeight};
        FramePlaceInMargins(FrameGetChild(m_frameId, UI_CH_SORT_CHILD_CAPTION),
                            FRAME_MARGIN_X0 | FRAME_MARGIN_Y1 | FRAME_MARGIN_FILL_X | FRAME_MARGIN_CONSUME_Y, &margins,
                            nullptr);
        FramePlaceInMargins(FrameGetChild(m_frameId, UI_CH_SORT_CHILD_LIST),
                            FRAME_MARGIN_X0 | FRAME_MARGIN_Y1 | FRAME_MARGIN_FILL_X, &margins, nullptr);
    }
};

// The info panel's backing: its art over the panel and 36 units below it, behind its lines.
uintptr_t IInfoBackProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    if (hdr.msgId == FRAME_MSG_PAINT)
    {
        const FrameMsgContent& paint = *(const FrameMsgContent*)wparam;
        // The message can come for several layers; the art is added for the first one only.
        if (paint.layers & 1)
            UiAddArt(hdr.frameId, {0, -UI_CH_INFO_BACK_BELOW, paint.clientWidth, paint.clientHeight}, UI_CH_INFO_BACK_ART,
                     {INFO_BACK_SIDE, INFO_BACK_SIDE}, {0, 0}, {INFO_BACK_SIDE, INFO_BACK_SIDE}, UI_ART_OP,
                     INFO_BACK_FLAGS, 1);
    }
    // Painting goes on to the default handling too, as the backing is a class added to the info
    // panel and must not swallow its messages.
    return FrameDefProc(hdr, wparam, lparam);
}

uintptr_t ISortProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return UiCtlInstance::FrameProc<CUiChSort>(hdr, wparam, lparam);
}

// Play and delete follow one pattern: disable the screen, create the wait child, set the pending
// flag, send. The answer undoes these steps, and without its flag set it is ignored.
class CUiChSelect : public UiCtlInstance
{
public:
    // The children come before Refresh(), which sends them cards and texts, and the form is
    // applied after it, when the children it arranges exist.
    void OnFrameCreate(uintptr_t) override
    {
        FrameSetMouseFlags(m_frameId, 0, FRAME_MOUSE_ALL);
        for (const ButtonRow& row : BUTTONS)
        {
            const CtlBtnCreateParam param = {TextEncodeString(row.text)};
            FrameCreate(m_frameId, row.styles, row.code, UiCtlBtnFrameProc, (uintptr_t)&param, row.name);
        }
        const unsigned selector =
            FrameCreate(m_frameId, 0, UI_CH_SELECT_CHILD_SELECTOR, UiChCardSelectorProc, 0, u"Selector");
        FrameSetDepth(selector, -1);
        FrameCreate(m_frameId, 0x4000, UI_CH_SELECT_CHILD_SLOT_COUNT, UiCtlTextFrameProc, 0, u"SlotCount");
        const unsigned status =
            FrameCreate(m_frameId, 0, UI_CH_SELECT_CHILD_STATUS, UiCtlDropListFrameProc, 0, u"StatusOverride");
        for (const StatusItem& item : STATUS_ITEMS)
            CtlDropListAddItem(status, TextEncodeString(item.text), item.status);
        FrameSendMsg(status, 95, 0, 0);
        const unsigned sort =
            FrameCreate(m_frameId, SORT_STYLES, UI_CH_SELECT_CHILD_SORT, ISortProc, PrefGetEnum(PREF_ENUM_SORT), u"Sort");
        FrameSetDepth(sort, 2);
        // These two entries of the table may be null and are checked before use. A table without a
        // territory entry counts as territory 0, which does ask for the bits.
        const uint32_t territory = s_net->accountTerritory ? s_net->accountTerritory() : 0;
        if (territory < SELECT_PROMOTION_TERRITORIES && s_net->promotionBits)
            s_net->promotionBits();
        m_selected[0] = 0;
        FrameRegisterMsg(m_frameId, UI_MSG_ACCOUNT_REFRESH);
        FrameRegisterMsg(m_frameId, UI_MSG_CH_SELECT_PROMOTION);
        FrameRegisterMsg(m_frameId, FRAME_MSG_NET_EVENT);
        Refresh(PrefGetEnum(PREF_ENUM_SORT));
        FrameFadeOpacity(m_frameId, 0, 1, SELECT_FADE_SECONDS, 4);
        // An account without characters goes straight on to creation.
        if (!m_charCount)
            Create();
        FrameApplyForm(m_frameId, u"UiCharSelect");
        // Until this call m_renames is false, so the Buttons() calls made by Refresh() leave
        // Rename disabled.
        RenameButton();
        FrameGamepadSetFlags(m_frameId, FRAME_GAMEPAD_FOCUSABLE, 0);
        FrameGamepadRegister(m_frameId);
    }

    // Every button's state includes the frame's own, so each change of it works them out again.
    void OnFrameEnable(bool) override { Buttons(); }

    void OnFrameNet(const FrameMsgNetEvent& event) override
    {
        const uint32_t result = event.data && event.bytes >= 4 ? *(const uint32_t*)event.data : 0;
        switch (event.code)
        {
            case UI_CH_SELECT_NET_PLAY:
                // Without a request outstanding the answer belongs to nobody here, and must
                // neither enter the world nor enable the screen.
                if (!m_playPending)
                    return;
                m_playPending = false;
                DestroyChild(UI_CH_SELECT_CHILD_PLAY_WAIT);
                FrameEnable(m_frameId, true);
                if (result == 0 && m_selected[0])
                    Enter();
                else if (result != 1)
                    Error(event.code, result);
                break;
            case UI_CH_SELECT_NET_DELETE:
                if (!m_deletePending)
                    return;
                m_deletePending = false;
                DestroyChild(UI_CH_SELECT_CHILD_DELETE_WAIT);
                FrameEnable(m_frameId, true);
                // A successful deletion carries the name behind the result: 4 + 20 * 2 = 44 bytes
                // at least.
                if (result == 0 && event.bytes >= 4 + SELECT_NAME_CHARS * 2)
                {
                    // The extra zeroed character terminates a name that uses all 20.
                    char16_t name[SELECT_NAME_CHARS + 1] = {};
                    memcpy(name, (const uint8_t*)event.data + 4, SELECT_NAME_CHARS * 2);
                    Deleted(name);
                }
                else if (result != 1)
                    Error(event.code, result);
                break;
            case UI_CH_SELECT_NET_REFRESH:
                // Reads the characters again but keeps the order now in force.
                Refresh(m_sortMode);
                break;
            case NET_EVENT_RIGHTS_UPDATED:
            case 20:
                // What may have changed is the number of slots or renames, so the cards are
                // extended instead of rebuilt.
                AccountRefresh();
                break;
            case UI_CH_SELECT_NET_PROMOTION:
                // The value wanted is the second 32-bit word, so 8 bytes are needed.
                if (!event.data || event.bytes < 8)
                {
                    LogMsg(LOG_ERROR, "Character selection: a promotion reply of %u bytes is ignored", event.bytes);
                    return;
                }
                // Kept until the store is opened; StoreRequest() copies it into the record.
                m_promotion = ((const uint32_t*)event.data)[1];
                break;
            default:
                break;
        }
    }

    // The first switch serves the children that have notifications of their own and returns for
    // each of them. What is left are plain buttons, for which only a click matters, and the second
    // switch handles those.
    void OnFrameNotify(const FrameNotifyMsg& n) override
    {
        // A click sounds; the slot-count text's 7 tells only that its text was set (at every
        // refresh), which is no click.
        if (n.notifyId == SELECT_CLICKED && n.childCode && n.childCode != UI_CH_SELECT_CHILD_SLOT_COUNT)
        {
            char16_t sound[UI_ART_NAME_CHARS];
            UiPlaySound(UiArtName(SELECT_CLICK_SOUND, sound), false);
        }
        switch (n.childCode)
        {
            case UI_CH_SELECT_CHILD_OFFER_MARK:
                if (n.notifyId == SELECT_CLICKED)
                {
                    // The panel and its mark take each other's place: a click on the mark opens
                    // the panel, and closing the panel brings the mark back while offers remain.
                    Fade(UI_CH_SELECT_CHILD_OFFER_PANEL, true);
                    Fade(UI_CH_SELECT_CHILD_OFFER_MARK, false);
                }
                else if (n.notifyId == OFFER_NOTIFY_COUNT)
                {
                    m_offers = (int32_t)n.wparam;
                    if (m_offers)
                        Fade(UI_CH_SELECT_CHILD_OFFER_MARK, true);
                }
                return;
            case UI_CH_SELECT_CHILD_OFFER_PANEL:
                if (n.notifyId == OFFER_NOTIFY_DONE)
                {
                    // A non-zero wparam uses up one offer. Of 2 offers 1 is left and the mark
                    // returns; of 1 none is left and it stays away.
                    if (n.wparam)
                        --m_offers;
                    Fade(UI_CH_SELECT_CHILD_OFFER_PANEL, false);
                    Fade(UI_CH_SELECT_CHILD_OFFER_MARK, m_offers != 0);
                }
                return;
            case UI_CH_SELECT_CHILD_WEB_STORE:
                if (n.notifyId == SELECT_CLICKED)
                    UiOpenUrlById(WEB_STORE_URL);
                return;
            case UI_CH_SELECT_CHILD_SELECTOR:
                if (n.notifyId == UI_CH_CARDS_NOTIFY_SELECT && n.wparam)
                {
                    const UiChCardSelectNotify& card = *(const UiChCardSelectNotify*)n.wparam;
                    // Comes before the activation below, since Play() works on the selected name.
                    // An empty card has a null name, which clears the selection.
                    Select(card.name, true);
                    // Set before Create() may run, because Create() falls back on it when the
                    // selector reports no card.
                    m_selectedCard = card.index;
                    // Activating a card plays its character, or starts creation in an empty one.
                    if (card.activate)
                        card.name ? Play() : Create();
                }
                return;
            case UI_CH_SELECT_CHILD_DELETE_DIALOG:
                // The screen is disabled for exactly as long as the dialog exists, driven by the
                // dialog's own notices of creation and destruction.
                if (n.notifyId == FRAME_NOTIFY_CREATED)
                    FrameEnable(m_frameId, false);
                else if (n.notifyId == FRAME_NOTIFY_DESTROYING)
                    FrameEnable(m_frameId, true);
                else if (n.notifyId == SELECT_CLICKED && n.wparam)
                {
                    FrameEnable(m_frameId, false);
                    FrameCreate(m_frameId, 0, UI_CH_SELECT_CHILD_DELETE_WAIT, DlgNetCancel, 0, nullptr);
                    // Set before the request, so that its answer cannot find the flag still false
                    // and be dropped.
                    m_deletePending = true;
                    s_net->remove((const char16_t*)n.wparam);
                }
                return;
            case UI_CH_SELECT_CHILD_RENAME_DIALOG:
            case UI_CH_SELECT_CHILD_PAID_RENAME_DIALOG:
                // A paid rename may just have been spent, so the count is read again; the free
                // dialog spends none.
                if (n.notifyId == FRAME_NOTIFY_DESTROYING && n.childCode == UI_CH_SELECT_CHILD_PAID_RENAME_DIALOG)
                    RenameButton();
                if (n.notifyId == FRAME_NOTIFY_CREATED)
                    FrameEnable(m_frameId, false);
                else if (n.notifyId == FRAME_NOTIFY_DESTROYING)
                    FrameEnable(m_frameId, true);
                else if (n.notifyId == SELECT_CLICKED && n.wparam)
                    Renamed((const char16_t*)n.wparam);
                return;
            case UI_CH_SELECT_CHILD_DELETE_WAIT:
                // Only asks for the cancellation. The wait child and the pending flag remain until
                // the answer arrives in OnFrameNet().
                if (n.notifyId == SELECT_CANCEL && m_deletePending)
                    s_net->cancel(UI_CH_SELECT_TRANS_DELETE);
                return;
            case UI_CH_SELECT_CHILD_PLAY_WAIT:
                if (n.notifyId == SELECT_CANCEL && m_playPending)
                    s_net->cancel(UI_CH_SELECT_TRANS_PLAY);
                return;
            case UI_CH_SELECT_CHILD_SORT:
                // A value that names no order is ignored, and so is never written to the
                // preference.
                if (n.notifyId == SELECT_CLICKED && n.wparam < SORT_MODES)
                {
                    PrefSetEnum(PREF_ENUM_SORT, (uint32_t)n.wparam);
                    Refresh((uint32_t)n.wparam);
                }
                return;
            default:
                break;
        }
        if (n.notifyId != SELECT_CLICKED)
            return;
        switch (n.childCode)
        {
            case UI_CH_SELECT_CHILD_PLAY:
            case UI_CH_SELECT_CHILD_PLAY_NO_CHAR:
                Play();
                break;
            case UI_CH_SELECT_CHILD_CREATE:
            case UI_CH_SELECT_CHILD_CREATE_NO_CHAR:
                Create();
                break;
            case UI_CH_SELECT_CHILD_DELETE:
                if (m_selected[0])
                    Dialog(UI_CH_SELECT_CHILD_DELETE_DIALOG, UiChDeleteProc);
                break;
            case UI_CH_SELECT_CHILD_RENAME:
                if (m_selected[0])
                    Dialog(UI_CH_SELECT_CHILD_PAID_RENAME_DIALOG, UiChPaidRenameProc);
                break;
            case UI_CH_SELECT_CHILD_LOGOUT:
                FrameNotifyParent(m_frameId, UI_CH_SELECT_NOTIFY_LOG_OUT, 0, 0);
                break;
            case UI_CH_SELECT_CHILD_EDIT_ACCOUNT:
                FrameNotifyParent(m_frameId, UI_CH_SELECT_NOTIFY_EDIT_ACCOUNT, 0, 0);
                break;
            case UI_CH_SELECT_CHILD_STORE:
            {
                // The store opens with the account's promotion bits as its opener flags, without
                // going to its promotion page.
                uint32_t request[3];
                // A local record, so the parent must take what it needs while the notification
                // runs.
                StoreRequest(request);
                FrameNotifyParent(m_frameId, UI_CH_SELECT_NOTIFY_STORE, (uintptr_t)request, 0);
                break;
            }
            default:
                break;
        }
    }

    // Returns true for the messages handled here. The result is 1 for the three that address this
    // screen directly and 0 for the two it registered for in OnFrameCreate().
    bool OnControlMsg(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam, uintptr_t* result)
    {
        *result = 1;
        switch (hdr.msgId)
        {
            case UI_CH_SELECT_MSG_GET_SELECTED:
                ASSERT_TEXT(lparam, "lparam");
                *(uint32_t*)lparam = m_selectedCard;
                return true;
            case UI_CH_SELECT_MSG_PLAY_NAMED:
                // The sender already knows its choice, so the parent gets no selection notice. The
                // selection must precede Play(), which reads it.
                Select((const char16_t*)wparam, false);
                Play();
                return true;
            case UI_CH_SELECT_MSG_SELECT_NAMED:
                Select((const char16_t*)wparam, false);
                return true;
            case UI_MSG_ACCOUNT_REFRESH:
                AccountRefresh();
                *result = 0;
                return true;
            case UI_MSG_CH_SELECT_PROMOTION:
                // The caller supplies room for three 32-bit values; with a null pointer nothing is
                // written.
                if (lparam)
                    StoreRequest((uint32_t*)lparam);
                *result = 0;
                return true;
            default:
                *result = 0;
                return false;
        }
    }

private:
    unsigned Child(uint32_t code) const { return FrameGetChild(m_frameId, code); }

    // The store's opening record: {unread, opener flags (the last promotion value), show the
    // promotion page (no)}.
    // A dialog over the screen about the selected character, in the game dialog skin.
    unsigned Dialog(uint32_t code, ::FrameProc proc)
    {
        // Passes the selected name as the create parameter, so callers check first that there is
        // one or come from Play(), which has.
        const unsigned dialog = FrameCreate(m_frameId, SELECT_DIALOG_STYLES, code, proc, (uintptr_t)m_selected, nullptr);
        if (dialog && FrameIsValid(dialog))
            FrameAddClass(dialog, UiCtlDlgFrameProc, 0);
        return dialog;
    }

    void StoreRequest(uint32_t* out) const
    {
        out[0] = 0;
        out[1] = m_promotion;
        out[2] = 0;
    }
    unsigned Selector() const { return Child(UI_CH_SELECT_CHILD_SELECTOR); }

    // Collects the characters until getCharacter() reports no more, leaving out those with a
    // non-zero status. keep names one to include regardless: Deleted() needs the deleted character
    // in its old place to read the saved order.
    std::vector<Listed> List(const char16_t* keep)
    {
        std::vector<Listed> list;
        NetCharacter record;
        for (unsigned i = 0; s_net->getCharacter(i, &record); ++i)
        {
            if (record.status != 0 && !(keep && !StrCmp(record.name, keep, SELECT_NAME_CHARS)))
                continue;
            UiChSummary summary;
            const bool valid = IDecodes(record, &summary);
            // The index of -1 means no position given yet. The PvP mark is taken only from a
            // summary that decoded.
            list.push_back({{(uint32_t)-1, IName(record.name), valid && summary.isPvp != 0, valid}, record});
        }
        return list;
    }

    // Needs the list sorted by name and m_slotTotal up to date. With 4 slots, Ann and Bob and the
    // saved values 3 and 1, Ann gets position 2, Bob 0 and the empty slots 1 and 3, so the cards
    // read Bob, empty, Ann, empty.
    void PadAndOrder(std::vector<Listed>* list)
    {
        while (list->size() < m_slotTotal)
            list->push_back({{(uint32_t)-1, u"", false, false}, NetCharacter{}});
        std::vector<UiChSelectEntry> entries;
        for (const Listed& l : *list)
            entries.push_back(l.entry);
        const char16_t* saved = PrefGetString(PREF_STRING_SLOT_ORDER);
        const bool valid = UiChSelectApplyOrder(&entries, saved ? saved : u"");
        // UiChSelectApplyOrder() fills in positions without moving entries, so both lists still
        // match item by item.
        for (size_t i = 0; i < list->size(); ++i)
            (*list)[i].entry.index = entries[i].index;
        // A saved string with unusable entries is replaced at once by the order now shown. This
        // must use the entries in name order, before the sort below.
        if (!valid)
            PrefSetString(PREF_STRING_SLOT_ORDER, UiChSelectSavedOrder(entries).c_str());
        std::stable_sort(list->begin(), list->end(),
                         [](const Listed& a, const Listed& b) { return a.entry.index < b.entry.index; });
    }

    // Rebuilds the whole screen from the account's records: list, count, order, slots, cards and
    // selection. It can be called again at any time with the order wanted.
    void Refresh(uint32_t sortMode)
    {
        m_sortMode = sortMode;
        std::vector<Listed> list = List(nullptr);
        // Counted before padding, so empty slots are not included.
        m_charCount = (uint32_t)list.size();
        m_slotTotal = s_net->slotTotal();
        SlotCountText();
        // Done for every order: the custom one needs it to read the saved string, and by name is
        // the result for modes other than 0 and 2.
        ISortByName(&list);
        if (sortMode == 0)
            PadAndOrder(&list);
        else
        {
            if (sortMode == 2)
                std::stable_sort(list.begin(), list.end(), [](const Listed& a, const Listed& b) {
                    return UiChSelectPvpCompare(a.entry, b.entry) < 0;
                });
            // Outside the custom order the empty slots come after all characters.
            while (list.size() < m_slotTotal)
                list.push_back({{(uint32_t)-1, u"", false, false}, NetCharacter{}});
        }
        // The parent's slots and the cards are cleared and filled in step, one of each per list
        // item. Create() relies on this when it passes a card's index to the parent as the slot.
        FrameNotifyParent(m_frameId, UI_CH_SELECT_NOTIFY_CLEAR, 0, 0);
        FrameSendMsg(Selector(), UI_CH_CARDS_MSG_CLEAR, 0, 0);
        for (const Listed& l : list)
        {
            if (l.entry.name.empty())
            {
                // Null record and model stand for an empty slot, for the parent and the selector
                // alike.
                const UiPregameAddSlot empty = {nullptr, nullptr};
                FrameNotifyParent(m_frameId, UI_CH_SELECT_NOTIFY_ADD_SLOT, (uintptr_t)&empty, 0);
                const UiChCardAdd card = {nullptr, nullptr};
                FrameSendMsg(Selector(), UI_CH_CARDS_MSG_ADD, (uintptr_t)&card, 0);
                continue;
            }
            CUiChModel* model = new CUiChModel;
            // Holds the model through both messages; a receiver that keeps it needs a reference of
            // its own, since this one is dropped at the end of the round.
            model->IncRef();
            const UiPregameAddSlot add = {&l.record, model};
            FrameNotifyParent(m_frameId, UI_CH_SELECT_NOTIFY_ADD_SLOT, (uintptr_t)&add, 0);
            const UiChCardAdd card = {&l.record, model};
            FrameSendMsg(Selector(), UI_CH_CARDS_MSG_ADD, (uintptr_t)&card, 0);
            model->DecRef();
        }
        // With nothing selected the account's current character is taken, if it has a normal
        // status and is in the list. Otherwise the selection from before the rebuild is made again
        // on the new cards.
        if (!m_selected[0])
        {
            NetCharacter current;
            s_net->getCharacterByName(nullptr, &current);
            const bool listed = current.name[0] && current.status == 0 &&
                                std::any_of(list.begin(), list.end(), [&](const Listed& l) {
                                    return !StrCmp(l.record.name, current.name, SELECT_NAME_CHARS) && !l.entry.name.empty();
                                });
            const std::u16string name = listed ? IName(current.name) : u"";
            Select(listed ? name.c_str() : nullptr, true);
        }
        else
        {
            // Copied first, because Select() writes to m_selected and would otherwise copy the
            // buffer onto itself.
            const std::u16string name = m_selected;
            Select(name.c_str(), true);
        }
        // Stays -1 when the selector has no card selected, which is then kept as card 0.
        int32_t card = -1;
        FrameSendMsg(Selector(), UI_CH_CARDS_MSG_GET_SELECTED, 0, (uintptr_t)&card);
        m_selectedCard = card < 0 ? 0 : (uint32_t)card;
    }

    void SlotCountText()
    {
        if (const unsigned text = Child(UI_CH_SELECT_CHILD_SLOT_COUNT))
            CtlTextSetCodedText(text, TextEncodeStringArgs(TEXT_SLOT_COUNT, TEXT_PARAM_NUMBER_FIRST, m_slotTotal,
                                                           TEXT_PARAM_NUMBER_FIRST + 1, m_charCount, 0));
    }

    // Makes a name the selected one, or clears the selection when it is null or empty. m_selected
    // is written first because the panel, the buttons and both messages read it. Without notify
    // the parent is left out, but the cards are told in either case.
    void Select(const char16_t* name, bool notify)
    {
        if (name && name[0])
            StrCopy(m_selected, name, SELECTED_CHARS);
        else
            m_selected[0] = 0;
        Info();
        Buttons();
        if (notify)
            FrameNotifyParent(m_frameId, UI_CH_SELECT_NOTIFY_SELECT, m_selected[0] ? (uintptr_t)m_selected : 0, 0);
        FrameSendMsg(Selector(), UI_CH_CARDS_MSG_SELECT, m_selected[0] ? (uintptr_t)m_selected : 0, 0);
    }

    // The info panel shows the selected character and fades out without one.
    void Info()
    {
        unsigned info = Child(UI_CH_SELECT_CHILD_INFO);
        if (!m_selected[0])
        {
            // The panel is faded out and kept, to be filled again at the next selection.
            if (info)
                FrameFadeOpacity(info, 1, 0, SELECT_FADE_SECONDS, 4);
            return;
        }
        if (!info)
        {
            info = FrameCreate(m_frameId, 0, UI_CH_SELECT_CHILD_INFO, UiChInfoProc, (uintptr_t)m_selected, u"Info");
            FrameAddClass(info, IInfoBackProc, 0);
            FrameSetDepth(info, 1);
            // The panel is made at the first selection, possibly after the form was applied, so
            // the form is applied again to place it.
            FrameApplyForm(m_frameId, u"UiCharSelect");
        }
        else
            FrameSendMsg(info, UI_CH_INFO_MSG_SHOW, (uintptr_t)m_selected, 0);
        FrameFadeOpacity(info, 0, 1, SELECT_FADE_SECONDS, 4);
    }

    // Derives every button from the frame's state, the selection and the counts, so it can be
    // called after any change to them.
    void Buttons()
    {
        const bool enabled = FrameIsEnabled(m_frameId);
        const bool named = m_selected[0] != 0;
        // PlayNoChar is shown without a selection but enabled only with one, so it appears greyed.
        // CreateNoChar does work in that state, as long as a slot is free.
        const auto set = [&](uint32_t code, bool show, bool enable) {
            if (const unsigned child = Child(code))
            {
                FrameShow(child, show);
                FrameEnable(child, enable);
            }
        };
        // With 5 slots and 5 characters both Create buttons are off.
        const bool free = m_charCount < m_slotTotal;
        set(UI_CH_SELECT_CHILD_PLAY, named, enabled && named);
        set(UI_CH_SELECT_CHILD_PLAY_NO_CHAR, !named, enabled && named);
        set(UI_CH_SELECT_CHILD_CREATE, named, enabled && free);
        set(UI_CH_SELECT_CHILD_CREATE_NO_CHAR, !named, enabled && free);
        set(UI_CH_SELECT_CHILD_DELETE, true, enabled && m_charCount && named);
        set(UI_CH_SELECT_CHILD_EDIT_ACCOUNT, true, enabled);
        set(UI_CH_SELECT_CHILD_LOGOUT, true, enabled);
        if (const unsigned status = Child(UI_CH_SELECT_CHILD_STATUS))
            FrameEnable(status, enabled && named);
        // Only enabled or disabled here; whether it can be seen is decided by its opacity in
        // RenameButton().
        if (const unsigned rename = Child(UI_CH_SELECT_CHILD_RENAME))
            FrameEnable(rename, enabled && m_charCount && named && m_renames);
    }

    void RenameButton()
    {
        // A paid rename is left when more were bought than used (not merely a different count).
        m_renames = s_net->renamesBought() > s_net->renamesUsed();
        // Equal start and end values with no duration set the opacity at once, without a visible
        // fade.
        if (const unsigned rename = Child(UI_CH_SELECT_CHILD_RENAME))
            FrameFadeOpacity(rename, m_renames ? 1.0f : 0.0f, m_renames ? 1.0f : 0.0f, 0, 0);
        Buttons();
    }

    // Adds the new empty slots behind the present ones, leaving characters, cards and selection
    // alone: going from 4 to 6 slots adds two. Parent and cards grow together, so their indices
    // keep matching.
    void AccountRefresh()
    {
        FrameApplyForm(m_frameId, u"UiCharSelect");
        const unsigned total = s_net->slotTotal();
        for (unsigned i = m_slotTotal; i < total; ++i)
        {
            const UiPregameAddSlot empty = {nullptr, nullptr};
            FrameNotifyParent(m_frameId, UI_CH_SELECT_NOTIFY_ADD_SLOT, (uintptr_t)&empty, 0);
            const UiChCardAdd card = {nullptr, nullptr};
            FrameSendMsg(Selector(), UI_CH_CARDS_MSG_ADD, (uintptr_t)&card, 0);
        }
        // A smaller total is not applied here; the slots shrink at the next Refresh(), which reads
        // the total afresh.
        if (total > m_slotTotal)
            m_slotTotal = total;
        RenameButton();
        SlotCountText();
    }

    void Create()
    {
        int32_t card = -1;
        FrameSendMsg(Selector(), UI_CH_CARDS_MSG_GET_SELECTED, 0, (uintptr_t)&card);
        // The selector's own answer comes first; the remembered card serves when it has none
        // selected.
        const uint32_t slot = card < 0 ? m_selectedCard : (uint32_t)card;
        FrameNotifyParent(m_frameId, UI_CH_SELECT_NOTIFY_CREATE, slot, 0);
        // With the name cleared, the next Refresh() falls back on the account's current character.
        m_selected[0] = 0;
    }

    void Play()
    {
        // The pregame names the character to play from its slots, which the server's records
        // filled: a record without a name leaves nothing to play.
        if (!m_selected[0])
        {
            LogMsg(LOG_ERROR, "Character selection: play without a character named is ignored");
            return;
        }
        NetCharacter record;
        s_net->getCharacterByName(m_selected, &record);
        // The record already holds the reason why the character cannot play. A name that must
        // change opens the free rename dialog, and no play request is sent.
        if (record.value == UI_CH_SELECT_PLAY_ERROR_RENAME)
        {
            if (const unsigned dialog = Dialog(UI_CH_SELECT_CHILD_RENAME_DIALOG, UiChRenameProc))
                FrameSetDepth(dialog, 1);
            return;
        }
        if (record.value)
        {
            // Any other reason is shown as a failed play request would be, without asking the
            // server.
            Error(UI_CH_SELECT_NET_PLAY, record.value);
            return;
        }
        NetCharacter current;
        s_net->getCharacterByName(nullptr, &current);
        // The character is already the account's current one, so no request is needed and the
        // world is entered directly.
        if (current.name[0] && !StrCmp(current.name, m_selected, SELECT_NAME_CHARS))
        {
            Enter();
            return;
        }
        FrameEnable(m_frameId, false);
        FrameCreate(m_frameId, 0, UI_CH_SELECT_CHILD_PLAY_WAIT, DlgNetCancel, 0, nullptr);
        const uint32_t playing[2] = {0, 0};
        FrameBroadcastMsg(0x10000050, (uintptr_t)playing, 0);
        // Set before the request, since OnFrameNet() drops a play answer that arrives while this
        // is false.
        m_playPending = true;
        s_net->play(m_selected);
    }

    void Enter()
    {
        NetCharacter record;
        // Read again because an answer may come long after Play() looked at the record.
        s_net->getCharacterByName(m_selected, &record);
        // The list may have changed while the play request ran: a character no longer listed
        // is not entered.
        if (StrCmp(record.name, m_selected, SELECT_NAME_CHARS))
        {
            LogMsgW(LOG_ERROR, u"Character selection: '%s' is no longer listed; not played", m_selected);
            return;
        }
        UiChPlayRecord play = {};
        memcpy(play.value, record.id, sizeof(play.value));
        memcpy(play.name, record.name, sizeof(play.name));
        play.summaryBytes = record.dataBytes;
        // The whole buffer is copied; summaryBytes tells how much of it counts.
        memcpy(play.summary, record.data, sizeof(play.summary));
        // Read now and not when Play was pressed, so the last choice in the list applies.
        play.status = Status();
        FrameNotifyParent(m_frameId, UI_CH_SELECT_NOTIFY_PLAY, (uintptr_t)&play, 0);
    }

    void Deleted(const char16_t* name)
    {
        // A refreshed list may already have dropped every character.
        if (!m_charCount)
        {
            LogMsg(LOG_ERROR, "Character selection: a deletion with no character listed is ignored");
            return;
        }
        // The parent may destroy this screen in reply, which is why the frame is checked before
        // any member is used again.
        FrameNotifyParent(m_frameId, UI_CH_SELECT_NOTIFY_DELETED, (uintptr_t)name, 0);
        if (!FrameIsValid(m_frameId) || FrameIsDestroying(m_frameId))
            return;
        FrameSendMsg(Selector(), UI_CH_CARDS_MSG_DELETED, (uintptr_t)name, 0);
        // Cleared so that the refresh at the end does not select the deleted name again.
        m_selected[0] = 0;
        Buttons();
        // The saved order still counts the deleted character: take its entry out, leaving its
        // position free, so that the others keep their places.
        std::vector<Listed> list = List(name);
        // The same sort and padding as in Refresh(), so that the saved characters meet the names
        // they were written for.
        ISortByName(&list);
        while (list.size() < m_slotTotal)
            list.push_back({{(uint32_t)-1, u"", false, false}, NetCharacter{}});
        std::vector<UiChSelectEntry> entries;
        for (const Listed& l : list)
            entries.push_back(l.entry);
        const char16_t* saved = PrefGetString(PREF_STRING_SLOT_ORDER);
        UiChSelectApplyOrder(&entries, saved ? saved : u"");
        const auto gone = std::find_if(entries.begin(), entries.end(),
                                       [&](const UiChSelectEntry& e) { return e.name == IName(name); });
        // Ann, Bob and Cid at positions 0, 1 and 2 are saved as 1, 2, 3. Without Bob the string
        // becomes 1, 3, so Cid stays at position 2 and the gap at 1 is filled by an empty slot.
        if (gone != entries.end())
            entries.erase(gone);
        PrefSetString(PREF_STRING_SLOT_ORDER, UiChSelectSavedOrder(entries).c_str());
        // After the last character the selection is cleared and creation starts in slot 0.
        if (!--m_charCount)
        {
            Select(nullptr, false);
            FrameNotifyParent(m_frameId, UI_CH_SELECT_NOTIFY_CREATE, 0, 0);
        }
        // Comes after the new order is saved, because in custom order it reads that string.
        Refresh(m_sortMode);
    }

    // names: the old name, the new one at 20.
    void Renamed(const char16_t* names)
    {
        UiPregameRename rename = {};
        memcpy(rename.oldName, names, sizeof(rename.oldName));
        memcpy(rename.newName, names + SELECT_NAME_CHARS, sizeof(rename.newName));
        // The record's name may use all 20 characters without a terminator, so a longer zeroed
        // copy is made for StrCopy.
        char16_t fresh[SELECT_NAME_CHARS + 1] = {};
        memcpy(fresh, rename.newName, sizeof(rename.newName));
        // The panel fades out here and Info() below fills it with the new name and fades it in
        // again.
        if (const unsigned info = Child(UI_CH_SELECT_CHILD_INFO))
            FrameFadeOpacity(info, 1, 0, SELECT_FADE_SECONDS, 4);
        // Changed before the parent and the cards are told, so that anything they ask of the
        // screen already meets the new name.
        StrCopy(m_selected, fresh, SELECTED_CHARS);
        FrameNotifyParent(m_frameId, UI_CH_SELECT_NOTIFY_RENAMED, (uintptr_t)&rename, 0);
        FrameSendMsg(Selector(), UI_CH_CARDS_MSG_RENAME, (uintptr_t)names, 0);
        Info();
        Buttons();
    }

    // The status item chosen, online when none is.
    uint32_t Status()
    {
        uint32_t status = STATUS_ITEMS[0].status;
        if (const unsigned list = Child(UI_CH_SELECT_CHILD_STATUS))
        {
            const uint32_t index = CtlDropListGetSelection(list);
            // With nothing chosen the index is out of range and the first row's status remains.
            if (index < CtlDropListGetItemCount(list))
                status = (uint32_t)CtlDropListGetItemValue(list, index);
        }
        ASSERT_TEXT(status < STATUS_COUNT, "statusOverride < FRIEND_STATUSES");
        return status;
    }

    // Fades a form child in or out over half a second (when the form has it).
    void Fade(uint32_t code, bool in)
    {
        if (const unsigned child = Child(code))
            FrameFadeOpacity(child, in ? 0.0f : 1.0f, in ? 1.0f : 0.0f, OFFER_FADE_SECONDS, OFFER_FADE_FLAGS);
    }

    void DestroyChild(uint32_t code)
    {
        if (const unsigned child = Child(code))
            FrameDestroy(child);
    }

    void Error(uint32_t event, uint32_t code)
    {
        UiErrorRecord record = {};
        record.code = code;
        UiErrorCreateDialog(m_frameId, UI_CH_SELECT_CHILD_ERROR, event, record);
    }

    // The characters listed, without empty slots. Refresh() sets it and Deleted() counts it down.
    uint32_t m_charCount = 0;
    // Empty when no character is selected. Its address is handed to the dialogs, the info panel
    // and the parent.
    char16_t m_selected[SELECTED_CHARS + 1] = {};
    // The index of the last card chosen, kept also for empty cards, so that creation knows its
    // slot.
    uint32_t m_selectedCard = 0;
    uint32_t m_slotTotal = 0;
    uint32_t m_sortMode = 0;
    // Whether a paid rename is left; RenameButton() sets it and Buttons() reads it.
    bool m_renames = false;
    bool m_playPending = false;
    bool m_deletePending = false;
    int32_t m_offers = -1; // the count form child 3 told
    uint32_t m_promotion = 0; // the value of the last promotion reply
};

} // namespace

// Only the pointer is kept, so the table must live as long as it is in use. Null brings back the
// game client's own.
void UiChSelectSetNet(const UiChSelectNet* net)
{
    s_net = net ? net : &s_netClient;
}

// The rename dialogs fetch the table here, so their requests take the same route as the screen's.
const UiChSelectNet* UiChSelectGetNet()
{
    return s_net;
}

// Gives each entry a position without moving it: the k-th saved character is the k-th entry's
// position plus one. With 3 entries and the values 2, 2, 5 the first gets 1, the repeated 2 and
// the 5 are refused, the others get 0 and 2, and false is returned. Every entry ends with a
// position of its own.
bool UiChSelectApplyOrder(std::vector<UiChSelectEntry>* list, const std::u16string& saved)
{
    const size_t n = list->size();
    std::vector<bool> used(n, false);
    bool valid = true;
    for (auto& e : *list)
        e.index = (uint32_t)-1;
    // A string shorter or longer than the list is still valid: entries beyond it are placed below,
    // and surplus characters are ignored.
    for (size_t k = 0; k < saved.size() && k < n; ++k)
    {
        // A zero would wrap to the highest value here, so the condition below tests the character
        // itself as well.
        const uint32_t position = (uint32_t)saved[k] - 1;
        if (saved[k] && position < n && !used[position])
        {
            (*list)[k].index = position;
            used[position] = true;
        }
        else
            valid = false;
    }
    uint32_t cursor = 0;
    for (auto& e : *list)
    {
        if (e.index != (uint32_t)-1)
            continue;
        // A free position always remains: n entries share n positions, and each entry placed so
        // far has used just one.
        while (cursor < n && used[cursor])
            ++cursor;
        e.index = cursor;
        used[cursor] = true;
    }
    return valid;
}

// The reverse of UiChSelectApplyOrder(). The list must be in name order with the empty slots last,
// as it stops at the first empty name; sorted by position, it would lose the characters behind a
// gap.
std::u16string UiChSelectSavedOrder(const std::vector<UiChSelectEntry>& list)
{
    std::u16string saved;
    for (const UiChSelectEntry& e : list)
    {
        if (e.name.empty())
            break;
        // The index may equal the size because Deleted() passes a list one entry short: 4 slots
        // with one taken out leave 3 entries, among which position 3 can occur.
        ASSERT_TEXT(e.index <= list.size(), "characterList[slotIndex].index <= characterList.Count()");
        // Stored one higher, so that position 0 does not write a zero, which would end the string.
        saved.push_back((char16_t)(e.index + 1));
    }
    return saved;
}

// Orders named slots before empty ones, then decoded summaries before others, then PvP before the
// rest, and by name within a group. A PvP Zed therefore comes before an Ann who is not.
int UiChSelectPvpCompare(const UiChSelectEntry& a, const UiChSelectEntry& b)
{
    // Each part is negated or chosen so that the wanted case is false, as false sorts before true.
    const auto key = [](const UiChSelectEntry& e) { return std::make_tuple(e.name.empty(), !e.valid, !e.pvp); };
    if (key(a) != key(b))
        return key(a) < key(b) ? -1 : 1;
    const int c = StrCmp(a.name.c_str(), b.name.c_str());
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

// A name that is null or not a plain literal gives an empty string, so it is not put into a coded
// text as a parameter. Otherwise the caller's own pointer comes back, valid as long as the
// caller's name is.
const char16_t* UiChShownName(const char16_t* name)
{
    return name && TextIsPlainLiteral(name) ? name : u"";
}

uintptr_t UiChSelectProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return UiCtlInstance::FrameProc<CUiChSelect>(hdr, wparam, lparam);
}
