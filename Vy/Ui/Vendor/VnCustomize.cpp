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
constexpr uint32_t LIST_NOTIFY_ITEM = 7, LIST_NOTIFY_CLEARED = 8, LIST_NOTIFY_SELECTED = 9;
constexpr uint32_t LIST_STYLES = 0x18000 | CTL_FRAMELIST_STYLE_RESELECT, DETAIL_STYLES = VN_STYLE_DETAIL | 0x1;

// The pane shows a kind of item that may carry a custom text: already customised, or one that can be.
bool IShows(uint32_t item)
{
    const ItemCliData* data = ItemCliGetData(item);
    return data && (data->flags & ITEM_FLAG_CUSTOMIZABLE_KIND) && (ItemCliHasCustomText(item) || ItemCliIsCustomizable(item));
}

class CVnCustomize : public CVnPage
{
public:
    CVnCustomize() : CVnPage(CHAR_TRANSACTION_CUSTOMIZE, CHILD_MESSAGE_BOX, u"\x3879\x0102") {}

    bool OnControlMsg(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam, uintptr_t* result)
    {
        switch (hdr.msgId)
        {
            case ITEM_MSG_ADD:
            case ITEM_MSG_REMOVE:
            case ITEM_MSG_EQUIP:
            case ITEM_MSG_UNEQUIP:
            case ITEM_MSG_CHANGED:
                *result = 0;
                Fill();
                return true;
            default: return CVnPage::OnControlMsg(hdr, wparam, lparam, result);
        }
    }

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
                    FrameEnable(Child(CHILD_CUSTOMIZE), m_affordable && !Pending());
                }
                break;
            case CHILD_INVENTORY:
                if (msg.notifyId == LIST_NOTIFY_SELECTED)
                    Select((uint32_t)msg.wparam);
                else if (msg.notifyId == LIST_NOTIFY_CLEARED)
                    Select(0);
                else if (msg.notifyId == LIST_NOTIFY_ITEM && msg.wparam)
                {
                    const CtlFrameListNotify& n = *(const CtlFrameListNotify*)msg.wparam;
                    if (n.notifyId == VN_NOTIFY_ENTRY_CLICK + 1 && n.itemCode == m_selectedItemId)
                        FrameSendMsg(Child(CHILD_CUSTOMIZE), CTLBTN_MSG_CLICK, 0, 0);
                }
                break;
            default: break;
        }
    }

    void OnFrameLayout(const FrameMsgLayout& layout) override
    {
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
        FrameShow(detail, false);
        FrameCreate(m_frameId, LIST_STYLES, CHILD_INVENTORY, CtlFrameListSelectProc, 0, u"PlayerInventory");
        FrameCreate(m_frameId, 0x40000, CHILD_HELP, CtlTextProc, (uintptr_t)TextEncodeString(TEXT_HELP), u"TxtHelp");
        for (uint32_t msg : {ITEM_MSG_ADD, ITEM_MSG_REMOVE, ITEM_MSG_EQUIP, ITEM_MSG_UNEQUIP, ITEM_MSG_CHANGED})
            FrameRegisterMsg(m_frameId, msg);
        Fill();
    }

    void OnPageResult(bool failed, uint32_t error) override
    {
        // The detail's affordability says whether the item can be customised (again).
        FrameSendMsg(Child(CHILD_DETAIL), VN_CUSTOMIZE_MSG_PRICE, m_price, 0);
        FrameEnable(Child(CHILD_CUSTOMIZE), m_affordable && m_selectedItemId);
        CVnPage::OnPageResult(failed, error);
    }

private:
    void Fill()
    {
        VnFillPlayerItems(Child(CHILD_INVENTORY), VnCustomizeItemProc, IShows);
        if (m_selectedItemId && !FrameGetChild(Child(CHILD_INVENTORY), m_selectedItemId))
            Select(0);
    }

    void Select(uint32_t item)
    {
        const unsigned detail = Child(CHILD_DETAIL);
        m_selectedItemId = item;
        if (!item)
        {
            FrameSendMsg(detail, VN_ITEM_MSG_CLEAR, 0, 0);
            FrameShow(detail, false);
            FrameEnable(Child(CHILD_CUSTOMIZE), false);
            m_affordable = false;
            return;
        }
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
