// The spinner.
#include "Vy/Ui/Items/GmSpin.h"

#include "Vy/Ui/Controls/UiCtl.h"
#include "Vy/Ui/UiCtlInstance.h"

#include "Engine/Controls/CtlButton.h"

namespace
{

// Shows two buttons and turns their clicks into down and up notifications for the parent. It holds
// no value and no limits; the parent decides what a step means. The child codes tie the parts
// together: 0 is "-" at the left, 1 is "+" at the right.
constexpr float SPIN_W = 40, SPIN_H = 24;

class CGmSpin : public UiCtlInstance
{
public:
    void OnFrameCreate(uintptr_t) override
    {
        const char16_t* captions[2] = {u"-", u"+"};
        // The loop index serves both as child code and as caption index, so reordering the
        // captions would swap the signs but not the notifications.
        for (uint32_t code = 0; code < 2; ++code)
            if (const unsigned button = FrameCreate(m_frameId, UI_BTN_STYLE_FRAMED, code, UiCtlBtnFrameProc, 0, nullptr))
                FrameSendMsg(button, CTLBTN_MSG_SET_TEXT, (uintptr_t)captions[code], 0);
    }

    void OnFrameNotify(const FrameNotifyMsg& n) override
    {
        if (n.notifyId == CTLBTN_NOTIFY_CLICK && n.childCode < 2)
            FrameNotifyParent(m_frameId, n.childCode ? GM_SPIN_NOTIFY_UP : GM_SPIN_NOTIFY_DOWN, 0, 0);
    }

    void OnFrameLayout(const FrameMsgLayout& layout) override
    {
        const float half = layout.clientWidth / 2;
        FrameSetRect(FrameGetChild(m_frameId, 0), {0, 0}, {half, layout.clientHeight});
        FrameSetRect(FrameGetChild(m_frameId, 1), {half, 0}, {half, layout.clientHeight});
    }

    void OnFrameMeasure(FrameMsgMeasure* msg) override { msg->result = {SPIN_W, SPIN_H}; }
};

} // namespace

uintptr_t GmSpinProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return UiCtlInstance::FrameProc<CGmSpin>(hdr, wparam, lparam);
}
