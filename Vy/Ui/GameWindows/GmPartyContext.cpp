// The party context menu.
#include "Vy/Ui/GameWindows/GmPartyContext.h"

#include "Base/Rtl/Log.h"
#include "Engine/Controls/CtlButton.h"
#include "Engine/Controls/CtlInstance.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Frame/FrameText.h"
#include "Vy/Ui/Controls/UiCtl.h"

#include <algorithm>

namespace
{

// Builds and runs a small confirmation menu: a header text with two buttons in a row under it.
// OnCreate makes the three children from the create parameter and keeps the action values,
// OnMeasure and Arrange size and place the children, and OnMessage turns a button's click into a
// notification to the parent or into a close. Children are looked up by their child codes whenever
// they are needed, so a menu created without a question simply has none to measure or place.
constexpr uint32_t CONTEXT_HEADER_STYLES = 0x4300, CONTEXT_ACCEPT_STYLES = 0xC40000, CONTEXT_CANCEL_STYLES = 0x442000;
constexpr uint32_t CONTEXT_HEADER_COLOR = 0xFFF0F0F0;
constexpr uint32_t TEXTML_MSG_TEXT_COLOR = 92;
// What a button child sends to this menu. GM_PARTY_CONTEXT_NOTIFY_ACCEPT has the same value 7 but
// goes one level up, from the menu to its parent.
constexpr uint32_t CONTEXT_NOTIFY_CLICKED = 7;

class CPartyContextMenu : public CtlInstance<CPartyContextMenu>
{
public:
    void OnCreate(uintptr_t createParam)
    {
        const PartyContextOptions* options = (const PartyContextOptions*)createParam;
        if (!options || !options->headerText)
        {
            // Without a question there is nothing to confirm; a frame cannot go while it is made.
            LogMsg(LOG_ERROR, "Party context menu: a menu without its question closes");
            // The tick is registered on this path only. OnMessage answers it with FrameDestroy, so
            // registering it for a complete menu would destroy that menu too.
            FrameRegisterMsg(m_frameId, FRAME_MSG_UPDATE_TICK);
            return;
        }
        std::copy(options->actions, options->actions + 3, m_actions);
        const CtlTextMlCreateParam header = {options->headerText};
        const unsigned text =
            FrameCreate(m_frameId, CONTEXT_HEADER_STYLES, GM_PARTY_CONTEXT_CHILD_HEADER, CtlTextMlProc, (uintptr_t)&header, nullptr);
        FrameSendMsg(text, TEXTML_MSG_TEXT_COLOR, CONTEXT_HEADER_COLOR, 0);
        const unsigned accept =
            FrameCreate(m_frameId, CONTEXT_ACCEPT_STYLES, GM_PARTY_CONTEXT_CHILD_ACCEPT, UiCtlBtnFrameProc, 0, u"Accept");
        CtlBtnSetCodedText(accept, options->acceptText);
        const unsigned cancel =
            FrameCreate(m_frameId, CONTEXT_CANCEL_STYLES, GM_PARTY_CONTEXT_CHILD_CANCEL, UiCtlBtnFrameProc, 0, u"Cancel");
        CtlBtnSetCodedText(cancel, options->cancelText);
    }

    void OnMeasure(FrameMsgMeasure* msg)
    {
        const unsigned header = FrameGetChild(m_frameId, GM_PARTY_CONTEXT_CHILD_HEADER);
        const unsigned accept = FrameGetChild(m_frameId, GM_PARTY_CONTEXT_CHILD_ACCEPT);
        if (!header || !accept)
            return;
        const float headerHeight = FrameMeasure(header, {msg->availableWidth, 0}).y;
        // The width is fixed; the height is the header, one text line of gap and one button row,
        // for which Accept's height stands. A header of 40, a line of 16 and a button of 24 give
        // 80.
        msg->result = {GM_PARTY_CONTEXT_WIDTH,
                       headerHeight + FrameGetTextHeight(m_frameId) + FrameMeasureUnbounded(accept).y};
    }

    bool OnMessage(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t*)
    {
        if (hdr.msgId == FRAME_MSG_UPDATE_TICK)
            FrameDestroy(m_frameId);
        else if (hdr.msgId == FRAME_MSG_LAYOUT)
        {
            const FrameMsgLayout& l = *(const FrameMsgLayout*)wparam;
            Arrange(l.clientWidth, l.clientHeight);
        }
        else if (hdr.msgId == FRAME_MSG_NOTIFY)
        {
            const FrameNotifyMsg& n = *(const FrameNotifyMsg*)wparam;
            if (n.notifyId != CONTEXT_NOTIFY_CLICKED)
                return false;
            // Accept passes a pointer into this object, so the parent has to read the three values
            // before the menu is destroyed.
            if (n.childCode == GM_PARTY_CONTEXT_CHILD_ACCEPT)
                FrameNotifyParent(m_frameId, GM_PARTY_CONTEXT_NOTIFY_ACCEPT, (uintptr_t)m_actions, 0);
            else if (n.childCode == GM_PARTY_CONTEXT_CHILD_CANCEL)
                FrameClose(m_frameId);
        }
        return false;
    }

private:
    // The question across the top; below it, one text line down, the buttons' row with Cancel at
    // the right edge and Accept to its left, each at least 100 wide, centred in the row's height.
    void Arrange(float width, float height)
    {
        const unsigned header = FrameGetChild(m_frameId, GM_PARTY_CONTEXT_CHILD_HEADER);
        if (!header)
            return;
        const float headerHeight = FrameMeasure(header, {width, height}).y;
        // Offsets count up from the bottom edge: with a height of 200 and a header of 60 the
        // header starts at 140.
        FrameSetRect(header, {0, height - headerHeight}, {width, headerHeight});
        const float rowHeight = std::max(height - headerHeight - FrameGetTextHeight(m_frameId), 0.0f);
        float right = width;
        // Cancel comes first because the row is filled from the right edge leftwards. In a width
        // of 300, a Cancel measuring 120 starts at 180, and an Accept measuring 80 is widened to
        // 100 and starts at 80.
        for (const uint32_t code : {GM_PARTY_CONTEXT_CHILD_CANCEL, GM_PARTY_CONTEXT_CHILD_ACCEPT})
        {
            const unsigned button = FrameGetChild(m_frameId, code);
            if (!button)
                continue;
            const Vec2 size = FrameMeasureUnbounded(button);
            const float w = std::max(size.x, GM_PARTY_CONTEXT_MIN_BUTTON);
            right -= w;
            FrameSetRect(button, {right, (rowHeight - size.y) / 2}, {w, size.y});
        }
    }

    // Copied at creation, because the click that hands them on comes later than the only reading
    // of the create parameter.
    uint32_t m_actions[3] = {};
};

} // namespace

uintptr_t GmPartyContextMenuProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return CPartyContextMenu::FrameProc(hdr, wparam, lparam);
}
