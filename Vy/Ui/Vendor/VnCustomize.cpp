// The customiser's page (service 4): for a fixed price an item of the player's becomes the
// player's own (it then carries a custom text). It lists the player's items that can be
// customised, and those already customised greyed with a label, and customises the selected one.
#include "Vy/Ui/Vendor/VnLocal.h"

#include "Vy/Char/CharCli.h"
#include "Vy/Item/ItemCli.h"

#include "Engine/Controls/CtlButton.h"
#include "Engine/Controls/CtlList.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Text/Text.h"

#include "Base/Rtl/Err.h"

#include <algorithm>

namespace IVnCustomizeFile
{

// Runs a page on which one selected item is sent off for customising at a price read from the
// service record. The inventory pane reports a selection, Select passes the item and the price to
// the detail child, and that child's affordability notice decides whether the customise button is
// enabled. A click then sends the transaction and marks the page pending until OnPageResult has
// the price judged again. m_selectedItemId and m_affordable carry the state between these steps.
enum : uint32_t
{
    CHILD_EXIT = 0,
    CHILD_CUSTOMIZE = 1,
    CHILD_DETAIL = 2,
    CHILD_INVENTORY = 3,
    CHILD_HELP = 4,
    CHILD_MESSAGE_BOX = 5,
};
constexpr uint32_t TEXT_EXIT = 967, TEXT_CUSTOMIZE = 977, TEXT_HELP = 978;
constexpr uint32_t ITEM_FLAG_CUSTOMIZABLE_KIND = 0x2000000;
constexpr uint32_t DETAIL_STYLES = VN_STYLE_DETAIL | 0x1;

// The pane shows only a kind of item that may carry a custom text: already customised, or one
// that can be.
bool IHides(uint32_t item, uintptr_t)
{
    // True hides the item. Missing data is tested first because the flags are read through the
    // pointer.
    const ItemCliData* data = ItemCliGetData(item);
    return !data || !(data->flags & ITEM_FLAG_CUSTOMIZABLE_KIND) || !(ItemCliHasCustomText(item) || ItemCliIsCustomizable(item));
}

class CVnCustomize : public CVnPage
{
public:
    CVnCustomize() : CVnPage(CHAR_TRANSACTION_CUSTOMIZE, CHILD_MESSAGE_BOX, u"\x3879\x0102") {}

    void OnFrameNotify(const FrameNotifyMsg& msg) override
    {
        switch (msg.childCode)
        {
            case CHILD_CUSTOMIZE:
                if (msg.notifyId == CTLBTN_NOTIFY_CLICK)
                    Customize();
                break;
            case CHILD_EXIT:
                if (msg.notifyId == CTLBTN_NOTIFY_CLICK)
                    Exit();
                break;
            case CHILD_DETAIL:
                if (msg.notifyId == VN_NOTIFY_ENTRY_AFFORD)
                {
                    m_affordable = msg.wparam != 0;
                    // A notice can arrive while a transaction is pending; the button must stay
                    // disabled then, or a second transaction could be sent.
                    FrameEnable(Child(CHILD_CUSTOMIZE), m_affordable && !Pending());
                }
                break;
            case CHILD_INVENTORY:
                // For a selection wparam points to the item id, null meaning none; for a double
                // click it is the id itself. A double click counts only on the selected item and
                // is passed on as a click of the button.
                if (msg.notifyId == VN_INV_NOTIFY_SELECTION)
                    Select(msg.wparam ? *(const uint32_t*)msg.wparam : 0);
                else if (msg.notifyId == VN_INV_NOTIFY_DOUBLE_CLICK && msg.wparam && (uint32_t)msg.wparam == m_selectedItemId)
                    FrameSendMsg(Child(CHILD_CUSTOMIZE), CTLBTN_MSG_CLICK, 0, 0);
                break;
            default: break;
        }
    }

    void OnFrameLayout(const FrameMsgLayout& layout) override
    {
        // y grows upward, so the buttons sit at the bottom. At a height of 440 they fill 6 to 36,
        // the detail 42 to 106, the pane 112 to 412, and the help starts at 416.
        const float w = layout.clientWidth, h = layout.clientHeight;
        FrameSetRect(Child(CHILD_EXIT), {std::max(0.0f, w - 118), 6}, {110, 30});
        FrameSetRect(Child(CHILD_CUSTOMIZE), {std::max(0.0f, w - 234), 6}, {110, 30});
        FrameSetRect(Child(CHILD_DETAIL), {4, 42}, {std::max(0.0f, w - 8), 64});
        FrameSetRect(Child(CHILD_HELP), {8, std::max(0.0f, h - 24)}, {std::max(0.0f, w - 16), 20});
        FrameSetRect(Child(CHILD_INVENTORY), {4, 112}, {std::max(0.0f, w - 8), std::max(0.0f, h - 140)});
    }

    void OnFrameMeasure(FrameMsgMeasure* msg) override { msg->result = {420, 440}; }

protected:
    void OnPageCreate(uintptr_t record) override
    {
        m_price = (uint32_t)VnServiceWord(record, VN_SERVICE_WORD_VALUE);
        VnButton(m_frameId, CHILD_EXIT, TEXT_EXIT, false);
        VnButton(m_frameId, CHILD_CUSTOMIZE, TEXT_CUSTOMIZE, true);
        const unsigned detail = FrameCreate(m_frameId, DETAIL_STYLES, CHILD_DETAIL, VnCustomizeItemProc, 0, u"ItemDetail");
        // Hidden until Select has an item to show.
        FrameShow(detail, false);
        const VnPlayerInvCreate pane = {VN_BAG_SELECT_STYLE_EQUIPPED, IHides, 0, VnCustomizeItemProc};
        FrameCreate(m_frameId, 0, CHILD_INVENTORY, VnPlayerInventoryProc, (uintptr_t)&pane, u"PlayerInventory");
        FrameCreate(m_frameId, 0x40000, CHILD_HELP, CtlTextProc, (uintptr_t)TextEncodeString(TEXT_HELP), u"TxtHelp");
        FrameApplyForm(m_frameId, u"VnCustomize");
    }

    void OnPageResult(bool failed, uint32_t error) override
    {
        // The detail's affordability says whether the item can be customised (again).
        FrameSendMsg(Child(CHILD_DETAIL), VN_CUSTOMIZE_MSG_PRICE, m_price, 0);
        // The price message goes out first, so that a notice it raises can renew m_affordable
        // before it is read here.
        FrameEnable(Child(CHILD_CUSTOMIZE), m_affordable && m_selectedItemId);
        CVnPage::OnPageResult(failed, error);
    }

private:
    void Select(uint32_t item)
    {
        const unsigned detail = Child(CHILD_DETAIL);
        m_selectedItemId = item;
        if (!item)
        {
            FrameSendMsg(detail, VN_ITEM_MSG_CLEAR, 0, 0);
            FrameShow(detail, false);
            FrameEnable(Child(CHILD_CUSTOMIZE), false);
            // Without this, a later OnPageResult or notice could act on what was affordable for
            // the previous item.
            m_affordable = false;
            return;
        }
        // The item goes before the price, so that the price is judged for the new item and not for
        // the one shown before.
        FrameSendMsg(detail, VN_ITEM_MSG_SET_ITEM, (uintptr_t)&item, 0);
        FrameSendMsg(detail, VN_CUSTOMIZE_MSG_PRICE, m_price, 0);
        FrameShow(detail, true);
    }

    void Customize()
    {
        ASSERT_TEXT(m_selectedItemId, "m_selectedItemId");
        const uint32_t item = m_selectedItemId;
        CharCliSendTransaction(CHAR_TRANSACTION_CUSTOMIZE, m_price, 1, &item, nullptr, 0, 0, nullptr, nullptr);
        FrameEnable(Child(CHILD_CUSTOMIZE), false);
        SetPending();
    }

    uint32_t m_price = 0;
    uint32_t m_selectedItemId = 0;
    bool m_affordable = false;
};

} // namespace IVnCustomizeFile

uintptr_t VnCustomizeProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return UiCtlInstance::FrameProc<IVnCustomizeFile::CVnCustomize>(hdr, wparam, lparam);
}
