// The guild services page: the services a character offers to the player's guild, one line
// each (owned ones marked instead of priced), the selected one in a detail panel, and Buy while
// the guild does not own it and the player can pay.
#include "Vy/Ui/Vendor/VnLocal.h"

#include "Vy/Char/CharCli.h"
#include "Vy/Comm/CommCli.h"
#include "Vy/Item/ItemCli.h"
#include "Vy/Ui/Controls/GmCtl.h"
#include "Vy/Ui/Controls/UiTip.h"
#include "Vy/Ui/Items/GmGold.h"
#include "Vy/Ui/UiDraw.h"
#include "Engine/Gr/Img/ImgFmt.h"

#include "Engine/Controls/CtlImage.h"
#include "Engine/Controls/CtlList.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameInput.h"
#include "Engine/Frame/FrameText.h"
#include "Engine/Text/Text.h"

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"

#include <algorithm>

namespace IVnGuildServiceFile
{

enum : uint32_t
{
    CHILD_HEADING = 0,
    CHILD_BUY = 1,
    CHILD_EXIT = 2,
    CHILD_LIST = 3,
    CHILD_DETAIL = 4,
    CHILD_MESSAGE_BOX = 5,
};
enum : uint32_t
{
    ENTRY_CHILD_ICON = 0,
    ENTRY_CHILD_NAME = 2,
    ENTRY_CHILD_OWNED = 1,
    ENTRY_CHILD_DESCRIPTION = 3,
    ENTRY_CHILD_PRICE = 4,
    ENTRY_CHILD_SELECTION = 5, // a line's
};
enum : uint32_t
{
    ENTRY_MSG_UNSELECTED = 84,
    ENTRY_MSG_SELECTED = 85,
    ENTRY_MSG_OWNED = 86,   // wparam owned
    ENTRY_MSG_SERVICE = 87, // wparam service
};
constexpr int32_t TEXT_STYLE_DETAIL_NAME = 7, TEXT_STYLE_OWNED = 4;
constexpr uint32_t TEXT_HEADING = 985, TEXT_BUY = 982, TEXT_EXIT = 967, TEXT_OWNED = 981, TEXT_BOUGHT = 1834;
constexpr uint32_t COLOUR_PLAIN = 0xFFF0F0F0, COLOUR_SELECTED = 0xFFFFEAB8;
constexpr uint32_t STYLE_DETAIL = 0x1000;
constexpr uint32_t NOTIFY_PRESSED = 7, BUTTON_MSG_CLICK = 84;
constexpr uint32_t LIST_NOTIFY_ITEM = 7, LIST_NOTIFY_CLEARED = 8, LIST_NOTIFY_SELECTED = 9;
constexpr unsigned CHAT_CHANNEL = 10;
constexpr float LINE = 18, DETAIL_HEIGHT = 150, BUTTON_WIDTH = 120, BUTTON_HEIGHT = 30;

// The services' icons: 64 x 64 images, four to a row of 256 x 256 art; made with the entries'
// class and freed with it.
constexpr unsigned ICON_SIDE = 64, ICON_IMAGES = 14;
// Null until VnClassImageList has filled it, hence the test in SetService before an icon is shown.
HFrameImageList s_iconImageList;

const uint16_t* IEmptyText()
{
    return TextEncodeStringArgs(TEXT_ID_LITERAL, TEXT_PARAM_LITERAL_FIRST, u"", 0);
}

// A service's name as a coded string to nest (empty for a service without one).
void IServiceName(uint32_t service, TArray<uint16_t>* out)
{
    // The row is null for a number past the table, so that case and a row without a name both end
    // in IEmptyText.
    const VnGuildServiceRow* row = VnGuildServiceRowOf(service);
    out->Clear();
    TextAppendCodedInto(out, row && row->nameText ? TextEncodeString(row->nameText) : IEmptyText());
}

// Lives on the stack of OnPageCreate, so OnFrameCreate takes the two values out and keeps no
// pointer to it.
struct EntryCreate
{
    uint32_t service;
    uint32_t owned;
};

// A line of the list, or with STYLE_DETAIL the detail panel with the description.
class CVnGuildServiceEntry : public UiCtlInstance
{
public:
    // Colours the name and switches the highlight together on selection; the owned and service
    // messages let the page change an entry after it was made, which is how the detail panel gets
    // its content.
    bool OnControlMsg(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t* result)
    {
        *result = 0;
        switch (hdr.msgId)
        {
            case ENTRY_MSG_UNSELECTED:
            case ENTRY_MSG_SELECTED:
            {
                const bool selected = hdr.msgId == ENTRY_MSG_SELECTED;
                FrameSendMsg(Child(ENTRY_CHILD_NAME), CTLTEXT_MSG_SET_COLOR,
                             selected ? COLOUR_SELECTED : COLOUR_PLAIN, 0);
                FrameSendMsg(Child(ENTRY_CHILD_SELECTION), GM_SELECTION_MSG_SELECT, selected, 0);
                return true;
            }
            case ENTRY_MSG_OWNED: SetOwned(wparam != 0); return true;
            case ENTRY_MSG_SERVICE: SetService((uint32_t)wparam); return true;
            default: return false;
        }
    }

    void OnFrameCreate(uintptr_t createParam) override
    {
        const bool detail = FrameTestStyles(m_frameId, STYLE_DETAIL);
        const unsigned icon = FrameCreate(m_frameId, 0, ENTRY_CHILD_ICON, CtlImageListProc, 0, u"Icon");
        IgnoreMouse(icon);
        // Stays hidden until SetService finds an image for the service.
        FrameShow(icon, false);
        const unsigned name = FrameCreate(m_frameId, 0x20000, ENTRY_CHILD_NAME, CtlTextProc, 0, u"TxtName");
        IgnoreMouse(name);
        if (detail)
            FrameSetTextStyle(name, TEXT_STYLE_DETAIL_NAME);
        const unsigned owned =
            FrameCreate(m_frameId, 0xA0100, ENTRY_CHILD_OWNED, CtlTextProc, (uintptr_t)TextEncodeString(TEXT_OWNED), u"TxtOwned");
        FrameSetTextStyle(owned, TEXT_STYLE_OWNED);
        IgnoreMouse(owned);
        // Matches m_owned starting as false: SetOwned returns early on an unchanged value, so the
        // children have to start in the unowned state.
        FrameShow(owned, false);
        IgnoreMouse(FrameCreate(m_frameId, GM_GOLD_STYLE_NO_DRAG, ENTRY_CHILD_PRICE, GmGoldProc, 0, u"Price"));
        if (detail)
            IgnoreMouse(FrameCreate(m_frameId, 0x300, ENTRY_CHILD_DESCRIPTION, CtlTextMlProc, 0, u"TxtDescription"));
        else
            // The line's highlight behind its content, under the mouse and while selected.
            FrameSetDepth(FrameCreate(m_frameId, 0, ENTRY_CHILD_SELECTION, GmCtlSelectionProc, 0, u"Selection"), -1);
        FrameSendMsg(Child(ENTRY_CHILD_NAME), CTLTEXT_MSG_SET_COLOR, COLOUR_PLAIN, 0);
        // A line receives its service here. The detail panel is created without a parameter and
        // stays blank until UpdateDetail sends it a service.
        if (createParam)
        {
            const EntryCreate& c = *(const EntryCreate*)createParam;
            SetService(c.service);
            SetOwned(c.owned != 0);
        }
    }

    void OnFrameMouseHover(bool entered) override
    {
        FrameSendMsg(Child(ENTRY_CHILD_SELECTION), GM_SELECTION_MSG_HIGHLIGHT, entered, 0);
    }

    void OnFrameMouseDown(const FrameMouseMsg& mouse) override
    {
        // The double-click flag is merged into the notify id, so a double click reaches the page
        // under another id than a single one. The detail panel reports no clicks.
        if (mouse.button == FRAME_MOUSE_BUTTON_LEFT && !FrameTestStyles(m_frameId, STYLE_DETAIL))
            FrameNotifyParent(m_frameId, VN_NOTIFY_ENTRY_CLICK | (mouse.flags & FRAME_MOUSE_FLAG_DOUBLE), m_service, 0);
    }

    void OnFrameLayout(const FrameMsgLayout& layout) override
    {
        const float w = layout.clientWidth, h = layout.clientHeight;
        // In the detail the name line takes the 36 units from y = h - 36 and the description the
        // rest. At a height of 150 that gives top 114, a 36 unit icon, the name at x 46 and a
        // description 106 high. A list line uses its whole height for the name line.
        const float top = FrameTestStyles(m_frameId, STYLE_DETAIL) ? h - 2 * LINE : 0;
        const float lineH = FrameTestStyles(m_frameId, STYLE_DETAIL) ? 2 * LINE : h;
        const float priceW = std::min(140.0f, w / 2);
        // The icon at the left of the line (the detail's heading line), the name after it.
        const float icon = std::min(lineH, (float)ICON_SIDE);
        Place(ENTRY_CHILD_ICON, 4, top + (lineH - icon) / 2, icon, icon);
        // The name moves left to 6 when the service has no icon, which is why SetService asks for
        // a new layout after showing or hiding it.
        const float nameX = FrameIsShown(Child(ENTRY_CHILD_ICON)) ? icon + 10 : 6;
        Place(ENTRY_CHILD_NAME, nameX, top, std::max(0.0f, w - priceW - nameX - 6), lineH);
        Place(ENTRY_CHILD_PRICE, w - priceW - 4, top, priceW, lineH);
        // Shares the price's rectangle, since SetOwned shows just one of the two.
        Place(ENTRY_CHILD_OWNED, w - priceW - 4, top, priceW, lineH);
        Place(ENTRY_CHILD_DESCRIPTION, 6, 4, std::max(0.0f, w - 12), std::max(0.0f, top - 8));
        Place(ENTRY_CHILD_SELECTION, 0, 0, w, h);
    }

    void OnFrameMeasure(FrameMsgMeasure* msg) override
    {
        // A line is at least 28 high and grows with the font: a text height of 15 gives 2 * 15 + 4
        // = 34.
        msg->result = {msg->availableWidth,
                       FrameTestStyles(m_frameId, STYLE_DETAIL) ? DETAIL_HEIGHT
                                                                : std::max(24.0f, 2 * FrameGetTextHeight(m_frameId)) + 4};
    }

private:
    unsigned Child(uint32_t code) const { return FrameGetChild(m_frameId, code); }

    // Takes a child out of mouse handling, so that hovering and clicking over it go to the entry.
    static void IgnoreMouse(unsigned frame)
    {
        if (frame)
            FrameSetMouseFlags(frame, 0, 0xFFFFFFFF);
    }

    void Place(uint32_t code, float x, float y, float w, float h)
    {
        // The list line has no description and the detail no selection, so a missing child is
        // passed over.
        if (const unsigned child = Child(code))
            FrameSetRect(child, {x, y}, {w, h});
    }

    void SetService(uint32_t service)
    {
        // An unchanged service costs nothing; m_service starts as VN_GUILD_SERVICE_NONE, so the
        // first real service gets through.
        if (service == m_service)
            return;
        m_service = service;
        const VnGuildServiceRow* row = VnGuildServiceRowOf(service);
        TArray<uint16_t> name;
        IServiceName(service, &name);
        CtlTextSetCodedText(Child(ENTRY_CHILD_NAME), name.Ptr());
        const unsigned icon = Child(ENTRY_CHILD_ICON);
        // The negative test comes before the cast: -1 marks a service without an icon and must not
        // be used as an image index.
        const bool hasIcon = row && row->icon >= 0 && (unsigned)row->icon < ICON_IMAGES && s_iconImageList;
        if (hasIcon)
        {
            const CtlImageListRec image = {s_iconImageList, (uint32_t)row->icon};
            FrameSendMsg(icon, 87, (uintptr_t)&image, 0);
        }
        FrameShow(icon, hasIcon);
        FrameRequestLayout(m_frameId);
        FrameSendMsg(Child(ENTRY_CHILD_PRICE), GM_GOLD_MSG_SET_AMOUNT, row ? row->price : 0, 0);
        // Exists in the detail panel only. A service without a description still sets a text, so
        // the previous service's words do not stay.
        if (const unsigned description = Child(ENTRY_CHILD_DESCRIPTION))
            CtlTextMlSetCodedText(description, row && row->descriptionText ? TextEncodeString(row->descriptionText)
                                                                           : IEmptyText());
    }

    void SetOwned(bool owned)
    {
        if (owned == m_owned)
            return;
        m_owned = owned;
        FrameShow(Child(ENTRY_CHILD_OWNED), owned);
        FrameShow(Child(ENTRY_CHILD_PRICE), !owned);
        FrameRequestLayout(m_frameId);
    }

    uint32_t m_service = VN_GUILD_SERVICE_NONE;
    bool m_owned = false;
};

// The page reads the owned and offered masks once, in OnPageCreate, and keeps m_owned up to date
// itself afterwards. The list's item codes are the service numbers, so Selection returns a service
// directly and OnPageResult finds the line of a bought one by its number. A purchase runs from
// Buy, which sets m_pendingService and sends the request, to OnPageResult, which clears it.
class CVnGuildAddService : public CVnPage
{
public:
    CVnGuildAddService() : CVnPage(CHAR_TRANSACTION_GUILD_ADD_SERVICE, CHILD_MESSAGE_BOX, nullptr) {}

    bool OnControlMsg(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam, uintptr_t* result)
    {
        if (CVnPage::OnControlMsg(hdr, wparam, lparam, result))
            return true;
        // Gold can rise or fall while the page is open, and it decides whether Buy is enabled and
        // how much its tip says is missing.
        if (hdr.msgId != ITEM_MSG_GOLD)
            return false;
        UpdateButton();
        return true;
    }

    void OnFrameNotify(const FrameNotifyMsg& msg) override
    {
        switch (msg.childCode)
        {
            case CHILD_BUY:
                if (msg.notifyId == NOTIFY_PRESSED)
                    Buy();
                break;
            case CHILD_EXIT:
                if (msg.notifyId == NOTIFY_PRESSED)
                    Exit();
                break;
            case CHILD_LIST:
                // A line's double click comes wrapped in the list's own notice. It is passed on as
                // a click of the Buy button instead of a direct call, as Buy asserts what the
                // button's state is meant to ensure.
                if (msg.notifyId == LIST_NOTIFY_ITEM && msg.wparam &&
                    ((const CtlFrameListNotify*)msg.wparam)->notifyId == VN_NOTIFY_ENTRY_CLICK + 1)
                    FrameSendMsg(Child(CHILD_BUY), BUTTON_MSG_CLICK, 0, 0);
                else if (msg.notifyId == LIST_NOTIFY_SELECTED || msg.notifyId == LIST_NOTIFY_CLEARED)
                {
                    UpdateButton();
                    UpdateDetail();
                }
                break;
            default: break;
        }
    }

    void OnFrameLayout(const FrameMsgLayout& layout) override
    {
        const float w = layout.clientWidth, h = layout.clientHeight, m = 4;
        const float inner = std::max(0.0f, w - 2 * m);
        // At a width of 420 both buttons are 120 wide, Exit at x 296 and Buy at 172, leaving a gap
        // of 4.
        const float bw = std::min(BUTTON_WIDTH, inner / 2 - 4);
        FrameSetRect(Child(CHILD_HEADING), {m, std::max(0.0f, h - m - 2 * LINE)}, {inner, 2 * LINE});
        FrameSetRect(Child(CHILD_EXIT), {w - m - bw, m}, {bw, BUTTON_HEIGHT});
        FrameSetRect(Child(CHILD_BUY), {w - 2 * (m + bw), m}, {bw, BUTTON_HEIGHT});
        float bottom = m + BUTTON_HEIGHT + 4;
        // The height left for list and detail together. The detail is shown only if it takes at
        // most half: at a height of 480 that is 398, so 150 fits and the list keeps 244; below 382
        // the detail is hidden.
        const float left = std::max(0.0f, h - bottom - m - 2 * LINE - 4);
        const unsigned detail = Child(CHILD_DETAIL);
        const bool showDetail = DETAIL_HEIGHT <= left / 2;
        FrameShow(detail, showDetail);
        if (showDetail)
        {
            FrameSetRect(detail, {m, bottom}, {inner, DETAIL_HEIGHT});
            bottom += DETAIL_HEIGHT + 4;
        }
        FrameSetRect(Child(CHILD_LIST), {m, bottom}, {inner, std::max(0.0f, h - bottom - m - 2 * LINE - 4)});
    }

    void OnFrameMeasure(FrameMsgMeasure* msg) override { msg->result = {420, 480}; }

protected:
    void OnPageCreate(uintptr_t record) override
    {
        m_owned = (uint32_t)VnServiceWord(record, VN_SERVICE_WORD_OWNED);
        const uint32_t offered = (uint32_t)VnServiceWord(record, VN_SERVICE_WORD_OFFERED);
        FrameCreate(m_frameId, 0x100, CHILD_HEADING, CtlTextProc, (uintptr_t)TextEncodeString(TEXT_HEADING), u"TxtHeading");
        VnButton(m_frameId, CHILD_BUY, TEXT_BUY, true);
        VnButton(m_frameId, CHILD_EXIT, TEXT_EXIT, false);
        const unsigned list = VnGoodsList(m_frameId, CHILD_LIST);
        FrameCreate(m_frameId, STYLE_DETAIL | 0x100, CHILD_DETAIL, VnGuildServiceEntryProc, 0, u"Detail");
        for (uint32_t service = 0; service < VN_GUILD_SERVICES; ++service)
        {
            if (!(offered >> service & 1))
                continue;
            // The service doubles as the item code, which has to be unique in the list.
            ASSERT_TEXT(!CtlFrameListGetItemFrameId(list, service), "!CtlFrameListGetItemFrameId(listFrame, service)");
            const EntryCreate entry = {service, m_owned >> service & 1};
            CtlFrameListCreateItem(list, 0, service, VnGuildServiceEntryProc, (uintptr_t)&entry);
        }
        // Offered bits past the services are the server's and have no line.
        if (offered >> VN_GUILD_SERVICES)
            LogMsg(2, "Guild services: offered mask 0x%x names unknown services", offered);
        // Needs the list, the button and the detail to exist, so it comes after all of them are
        // made.
        UpdateButton();
        UpdateDetail();
        FrameRegisterMsg(m_frameId, ITEM_MSG_GOLD);
    }

    void OnPageResult(bool failed, uint32_t error) override
    {
        // The number is taken out and the pending mark cleared first, since UpdateButton keeps Buy
        // disabled as long as a purchase is pending.
        const uint32_t bought = m_pendingService;
        m_pendingService = VN_GUILD_SERVICE_NONE;
        if (failed)
        {
            UpdateButton();
            CVnPage::OnPageResult(true, error);
            return;
        }
        const unsigned line = CtlFrameListGetItemFrameId(List(), bought);
        ASSERT_TEXT(line, "serviceFrame");
        FrameSendMsg(line, ENTRY_MSG_OWNED, 1, 0);
        TArray<uint16_t> name;
        IServiceName(bought, &name);
        CommCliPostCodedMessage(CHAT_CHANNEL, TextEncodeStringArgs(TEXT_BOUGHT, TEXT_PARAM_CODED_FIRST, name.Ptr(), 0));
        // Has to precede UpdateDetail and UpdateButton, which both read the mask. Service 3 sets
        // bit 0x8.
        m_owned |= 1u << bought;
        // The selection may have moved on while the answer was awaited; then the detail shows
        // another service and stays as it is.
        if (bought == Selection())
            UpdateDetail();
        UpdateButton();
    }

private:
    unsigned List() const { return VnGoodsListOf(Child(CHILD_LIST)); }

    uint32_t Selection() const
    {
        // Code 0 is a real service, so an empty selection needs its own value,
        // VN_GUILD_SERVICE_NONE.
        uint32_t code = 0;
        return CtlFrameListGetSelection(List(), &code) ? code : VN_GUILD_SERVICE_NONE;
    }

    void UpdateButton()
    {
        const unsigned button = Child(CHILD_BUY);
        const uint32_t selection = Selection();
        const uint32_t gold = ItemCliGetGold();
        // With 30000 gold and service 3 at 50000 the button is disabled and its tip gets two
        // arguments, the service's name and the missing 20000.
        const VnGuildBuyState state =
            VnGuildBuyButton(selection, m_pendingService != VN_GUILD_SERVICE_NONE, m_owned, gold);
        FrameEnable(button, state.enabled);
        if (!state.tipText)
        {
            FrameClearTip(button);
            return;
        }
        TArray<uint16_t> nameCopy;
        IServiceName(selection, &nameCopy);
        // Missing gold is nonzero for the gold tip only; the owned tip takes just the name.
        if (state.missing)
        {
            TArray<uint16_t> missing;
            TextAppendCodedInto(&missing, ItemCliFormatGold(state.missing, 0));
            UiTipSetText(button, 0, TextEncodeStringArgs(state.tipText, TEXT_PARAM_CODED_FIRST, nameCopy.Ptr(),
                                                         TEXT_PARAM_CODED_FIRST + 1, missing.Ptr(), 0));
        }
        else
            UiTipSetText(button, 0, TextEncodeStringArgs(state.tipText, TEXT_PARAM_CODED_FIRST, nameCopy.Ptr(), 0));
    }

    void UpdateDetail()
    {
        const uint32_t selection = Selection();
        // With nothing selected the detail keeps the service it last showed.
        if (selection == VN_GUILD_SERVICE_NONE)
            return;
        const unsigned detail = Child(CHILD_DETAIL);
        FrameSendMsg(detail, ENTRY_MSG_SERVICE, selection, 0);
        FrameSendMsg(detail, ENTRY_MSG_OWNED, m_owned >> selection & 1, 0);
    }

    void Buy()
    {
        const uint32_t selection = Selection();
        // These assertions repeat the conditions under which VnGuildBuyButton enables the button.
        // The selection is checked before it is used as a shift count and to fetch the row.
        ASSERT_TEXT(m_pendingService == VN_GUILD_SERVICE_NONE, "GUILD_SERVICES == m_pendingService");
        ASSERT_TEXT(selection != VN_GUILD_SERVICE_NONE, "GUILD_SERVICES != selection");
        ASSERT_TEXT(!(m_owned >> selection & 1), "!ServiceIsOwned(selection)");
        const uint32_t price = VnGuildServiceRowOf(selection)->price;
        ASSERT_TEXT(price <= ItemCliGetGold(), "gold <= ItemCliGetGold()");
        // Marked before the button is updated and the request sent, so the button is already
        // disabled when the request leaves.
        m_pendingService = selection;
        UpdateButton();
        const uint32_t noItems[1] = {};
        CharCliSendGuildAddService(selection, price, 0, noItems);
        SetPending();
    }

    uint32_t m_owned = 0;
    uint32_t m_pendingService = VN_GUILD_SERVICE_NONE;
};

} // namespace IVnGuildServiceFile

using namespace IVnGuildServiceFile;

uintptr_t VnGuildServiceEntryProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    // Runs ahead of the entry's own handling, so that the image list is there before an entry
    // looks up its icon.
    VnClassImageList(hdr, &s_iconImageList, VN_GUILD_SERVICE_ICON_ART, {ICON_SIDE, ICON_SIDE}, {256, 256}, ICON_IMAGES);
    return UiCtlInstance::FrameProc<CVnGuildServiceEntry>(hdr, wparam, lparam);
}

uintptr_t VnGuildAddServiceProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return UiCtlInstance::FrameProc<CVnGuildAddService>(hdr, wparam, lparam);
}
