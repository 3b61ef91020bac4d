// The bundle panel and its drop button.
#include "Vy/Ui/Hud/HudBundle.h"

#include "Vy/Ui/Hud/HudWorld.h"
#include "Vy/Ui/UiCtlInstance.h"

#include "Vy/Char/CharCli.h"

#include "Engine/Controls/CtlButton.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Text/Text.h"

#include <algorithm>

namespace
{

// Shows a drop button while the controlled agent carries a bundle. The button is made once,
// disabled and transparent, and Show switches it afterwards. m_carried remembers the last known
// bundle, and each taken or dropped message is compared with it, so a fade runs only between none
// and some. A press only sends the request: the button stays until the dropped message arrives.
class CBundle : public UiCtlInstance
{
public:
    void OnFrameCreate(uintptr_t) override
    {
        FrameSetMouseFlags(m_frameId, 0, FRAME_MOUSE_ALL);
        const CtlBtnCreateParam param = {TextEncodeString(GM_BUNDLE_BUTTON_TEXT)};
        const unsigned button = FrameCreate(m_frameId, GM_BUNDLE_BUTTON_STYLES,
                                            GM_BUNDLE_CHILD_BUTTON, CtlBtnProc, (uintptr_t)&param,
                                            nullptr);
        if (button)
        {
            FrameEnable(button, false);
            FrameSetOpacity(button, 0);
        }
        const HudWorld& w = HudWorldGet();
        const uint32_t carried = w.playerAgent() ? w.controlledBundle() : 0;
        // A bundle already carried when the panel is created is shown from here, without waiting
        // for a message.
        if (carried)
            Show(true);
        m_carried = carried;
        FrameRegisterMsg(m_frameId, CHAR_MSG_BUNDLE_TAKEN);
        FrameRegisterMsg(m_frameId, CHAR_MSG_BUNDLE_DROPPED);
    }

    bool OnControlMsg(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t*)
    {
        if (hdr.msgId != CHAR_MSG_BUNDLE_TAKEN && hdr.msgId != CHAR_MSG_BUNDLE_DROPPED)
            return false;
        const uint32_t* words = (const uint32_t*)wparam;
        const uint32_t controlled = HudWorldGet().playerAgent();
        // Word 0 is the agent. Word 1, the bundle, is read only for the taken message. A message
        // about another agent counts as handled but leaves m_carried alone.
        if (!words || !controlled || words[0] != controlled)
            return true;
        const uint32_t carried = hdr.msgId == CHAR_MSG_BUNDLE_TAKEN ? words[1] : 0;
        if (m_carried && !carried)
            Show(false);
        else if (!m_carried && carried)
            Show(true);
        // Stored even when nothing fades: going from bundle 5 to bundle 9 only updates the value.
        m_carried = carried;
        return true;
    }

    void OnFrameNotify(const FrameNotifyMsg& n) override
    {
        if (n.childCode == GM_BUNDLE_CHILD_BUTTON && n.notifyId == 7)
            HudWorldGet().dropBundle();
    }

    void OnFrameMeasure(FrameMsgMeasure* m) override
    {
        const unsigned button = FrameGetChild(m_frameId, GM_BUNDLE_CHILD_BUTTON);
        const Vec2 size = button ? FrameMeasureUnbounded(button) : Vec2{0, 0};
        // Asks for at least the available width, which gives the layout room to centre the button.
        m->result = {std::max(m->availableWidth, size.x), size.y};
    }

    void OnFrameLayout(const FrameMsgLayout& l) override
    {
        const unsigned button = FrameGetChild(m_frameId, GM_BUNDLE_CHILD_BUTTON);
        if (!button)
            return;
        const Vec2 size = FrameMeasureUnbounded(button);
        // A button 120 wide in a client 200 wide stands at x 40. In a client 100 wide it shrinks
        // to 100 and stands at x 0.
        const float width = std::min(size.x, l.clientWidth);
        FrameSetRect(button, {(l.clientWidth - width) / 2, 0}, {width, l.clientHeight});
    }

private:
    void Show(bool on)
    {
        const unsigned button = FrameGetChild(m_frameId, GM_BUNDLE_CHILD_BUTTON);
        if (!button)
            return;
        // Enabling or disabling takes effect at once, while the fade still runs.
        FrameEnable(button, on);
        FrameFadeOpacity(button, on ? 0.0f : 1.0f, on ? 1.0f : 0.0f, GM_BUNDLE_FADE_SECONDS,
                         FRAME_FADE_FROM_SOURCE);
    }

    uint32_t m_carried = 0;
};

} // namespace

uintptr_t GmBundleProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return UiCtlInstance::FrameProc<CBundle>(hdr, wparam, lparam);
}
