// The announcement window.
#include "Vy/Ui/GameWindows/GmAnnouncement.h"

#include "Base/Rtl/Log.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Controls/CtlInstance.h"
#include "Engine/Controls/CtlScroll.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Vy/Ui/Controls/UiCtl.h"

namespace
{

// Shows one coded text in a scrolling view that fills the window. Creation hands the text to the
// view's page, and layout keeps the view at the client size. Without a text no view is made, and
// the window destroys itself on its next update tick.
constexpr uint32_t ANNOUNCEMENT_VIEW_STYLES = 0x20080;

class CAnnouncement : public CtlInstance<CAnnouncement>
{
public:
    // Messages the class does not handle itself go to the dialog procedure.
    static void OnClassCreate(FrameClassCreateMsg& msg) { msg.baseProc = CtlDefDlgProc; }

    void OnCreate(uintptr_t createParam)
    {
        if (!createParam)
        {
            // Nothing to show; a frame cannot go while it is being made.
            LogMsg(LOG_ERROR, "Announcement: a window without its text closes");
            // Only a window without a text registers for the tick, so OnMessage can treat any tick
            // as the order to destroy itself.
            FrameRegisterMsg(m_frameId, FRAME_MSG_UPDATE_TICK);
            return;
        }
        m_text.codedText = (const uint16_t*)createParam;
        const CtlViewCreate page = {0, CtlTextMlProc, (uintptr_t)&m_text};
        FrameCreate(m_frameId, ANNOUNCEMENT_VIEW_STYLES, GM_ANNOUNCEMENT_CHILD_VIEW, UiCtlViewFrameProc,
                    (uintptr_t)&page, nullptr);
        // The text belongs to the caller, so the pointer is dropped once the view has been created
        // from it.
        m_text.codedText = nullptr;
    }

    bool OnMessage(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t*)
    {
        if (hdr.msgId == FRAME_MSG_UPDATE_TICK)
            FrameDestroy(m_frameId);
        else if (hdr.msgId == FRAME_MSG_LAYOUT)
        {
            const FrameMsgLayout& l = *(const FrameMsgLayout*)wparam;
            // The view is missing when the window was opened without a text.
            if (const unsigned view = FrameGetChild(m_frameId, GM_ANNOUNCEMENT_CHILD_VIEW))
                FrameSetRect(view, {0, 0}, {l.clientWidth, l.clientHeight});
        }
        return false;
    }

private:
    CtlTextMlCreateParam m_text = {nullptr};
};

} // namespace

uintptr_t GmAnnouncementProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return CAnnouncement::FrameProc(hdr, wparam, lparam);
}
