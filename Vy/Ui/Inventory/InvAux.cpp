// The auxiliary bag window: the items waiting in bag slot 6 for the player to accept them, each in
// a slot they can be dragged out of (nothing can be dropped in), and "AcceptAll". It closes itself
// when its last item is gone.
#include "Vy/Ui/Inventory/InvRules.h"
#include "Vy/Ui/Inventory/Inventory.h"

#include "Vy/Item/ItemCli.h"
#include "Vy/Ui/Controls/UiCtl.h"
#include "Vy/Ui/UiCtlInstance.h"

#include "Engine/Controls/CtlButton.h"
#include "Engine/Frame/FrameInput.h"

#include <algorithm>
#include <vector>

namespace
{

constexpr uint32_t TEXT_ACCEPT_ALL = 803;
constexpr uint32_t SLOT_FLAGS_TAKE_ONLY = INV_SLOT_COUNT; // no drop kind: items only leave
constexpr unsigned AUX_COLUMNS = 4;
constexpr float SLOT_W = 39, SLOT_H = 48, STEP_X = 41, STEP_Y = 50;

class CInvAux : public UiCtlInstance
{
public:
    bool OnControlMsg(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t* result)
    {
        *result = 0;
        if (hdr.msgId != ITEM_MSG_REMOVE)
            return false;
        const uint32_t* w = (const uint32_t*)wparam;
        if (w && w[2] == INV_AUX_BAG)
            Removed(w[1]);
        return true;
    }

    void OnFrameCreate(uintptr_t) override
    {
        m_remaining = ItemCliGetBagItemCount(INV_AUX_BAG);
        m_items.assign(ItemCliGetBagCapacity(INV_AUX_BAG), 0);
        unsigned count = 0;
        if (!m_items.empty())
            ItemCliGetBagItems(INV_AUX_BAG, m_items.data(), (unsigned)m_items.size(), &count);
        m_items.resize(count);
        for (unsigned index = 0; index < m_items.size(); ++index)
        {
            const unsigned slot = FrameCreate(m_frameId, 0, index + 1, InvSlotProc, 0, nullptr);
            FrameSendMsg(slot, INV_SLOT_MSG_ITEM, m_items[index], 0);
            FrameSendMsg(slot, INV_SLOT_MSG_FLAGS, SLOT_FLAGS_TAKE_ONLY, 0);
        }
        UiCtlBtnCreate(m_frameId, UI_BTN_STYLE_FRAMED, INV_AUX_CHILD_ACCEPT_ALL, TEXT_ACCEPT_ALL,
                       u"AcceptAll");
        FrameApplyForm(m_frameId, u"Inventory-Aux");
        FrameRegisterMsg(m_frameId, ITEM_MSG_REMOVE);
    }

    void OnFrameNotify(const FrameNotifyMsg& n) override
    {
        if (n.childCode == INV_AUX_CHILD_ACCEPT_ALL && n.notifyId == CTLBTN_NOTIFY_CLICK &&
            m_remaining)
            ItemCliRequestAcceptAux(INV_AUX_BAG);
    }

    void OnFrameMeasure(FrameMsgMeasure* msg) override
    {
        const Vec2 button = FrameMeasureUnbounded(FrameGetChild(m_frameId, INV_AUX_CHILD_ACCEPT_ALL));
        const unsigned rows = ((unsigned)m_items.size() + AUX_COLUMNS - 1) / AUX_COLUMNS;
        msg->result = {std::max(AUX_COLUMNS * STEP_X, button.x), rows * STEP_Y + button.y};
    }

    // Rows of four from the top; the button at the bottom.
    void OnFrameLayout(const FrameMsgLayout& l) override
    {
        for (unsigned index = 0; index < m_items.size(); ++index)
            FrameSetRect(FrameGetChild(m_frameId, index + 1),
                         {STEP_X * (float)(index % AUX_COLUMNS),
                          l.clientHeight - SLOT_H - STEP_Y * (float)(index / AUX_COLUMNS)},
                         {SLOT_W, SLOT_H});
        const unsigned button = FrameGetChild(m_frameId, INV_AUX_CHILD_ACCEPT_ALL);
        const Vec2 s = FrameMeasureUnbounded(button);
        FrameSetRect(button, {(l.clientWidth - s.x) / 2, 0}, s);
    }

private:
    // Every index holding the item is emptied and counts as one item gone.
    void Removed(uint32_t item)
    {
        for (unsigned index = 0; index < m_items.size(); ++index)
            if (item && m_items[index] == item)
            {
                m_items[index] = 0;
                FrameSendMsg(FrameGetChild(m_frameId, index + 1), INV_SLOT_MSG_ITEM, 0, 0);
                if (m_remaining)
                    --m_remaining;
            }
        if (!m_remaining)
            FrameDestroy(m_frameId);
    }

    std::vector<uint32_t> m_items;
    uint32_t m_remaining = 0;
};

} // namespace

uintptr_t InvAuxProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return UiCtlInstance::FrameProc<CInvAux>(hdr, wparam, lparam);
}
