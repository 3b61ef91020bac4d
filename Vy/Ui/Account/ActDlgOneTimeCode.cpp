// The one-time-code dialog.
#include "Vy/Ui/Account/ActDlgOneTimeCode.h"

#include "Base/Rtl/Str.h"
#include "Engine/Controls/CtlButton.h"
#include "Engine/Controls/CtlEdit.h"
#include "Engine/Controls/CtlInstance.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Frame/FrameInput.h"
#include "Engine/Frame/FrameText.h"
#include "Engine/Text/Text.h"
#include "Net/Gc/NetGameClient.h"
#include "Vy/Ui/Account/ActCtlLogin.h"
#include "Vy/Ui/Controls/UiCtl.h"
#include "Vy/Ui/Ui.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace
{

// Builds the form for the second step of the portal login and carries the typed code to the
// network clients. OnCreate registers for network events and makes the children, so the login
// reply later reaches OnMessage. OnNotify turns clicks into work: Submit reads the field and the
// check box and calls portalLoginSecondary, while Cancel and the login reply both end in
// ACT_OTC_NOTIFY_CLOSED to the parent. The class keeps no fields of its own; whatever it needs it
// reads back from its child frames.
constexpr uint32_t OTC_TEXT_KIND_4 = 99707;
constexpr uint32_t OTC_TEXT_OTHER = 88922;
constexpr uint32_t OTC_KIND_4 = 4;
constexpr uint32_t OTC_TEXT_LINK = 100278;
constexpr uint32_t OTC_TEXT_LABEL = 100276;
constexpr uint32_t OTC_TEXT_REMEMBER = 100277;
constexpr uint32_t OTC_TEXT_SUBMIT = 173;
constexpr uint32_t OTC_TEXT_CANCEL = 24;
constexpr uint32_t OTC_EDIT_STYLES = 0xc00100;
constexpr uint32_t OTC_SUBMIT_STYLES = 0x44100;
constexpr uint32_t OTC_CANCEL_STYLES = 0x42100;
constexpr unsigned OTC_URL_HELP = 10;
// Room for more than the 8 characters the field is limited to; with the terminator the buffer in
// OnNotify holds 17.
constexpr unsigned OTC_READ_CHARS = 16;
constexpr uint32_t OTC_REFUSED[] = {42, 49, 241, 244}; // login replies about the code itself

class CActDlgOneTimeCode : public CtlInstance<CActDlgOneTimeCode>
{
public:
    void OnCreate(uintptr_t createParam)
    {
        FrameRegisterMsg(m_frameId, FRAME_MSG_NET_EVENT);
        Text(ACT_OTC_EXPLANATION, createParam == OTC_KIND_4 ? OTC_TEXT_KIND_4 : OTC_TEXT_OTHER);
        const unsigned link = FrameCreate(m_frameId, 0, ACT_OTC_LINK, UiCtlBtnFrameProc, 0, nullptr);
        CtlBtnSetCodedText(link, TextEncodeString(OTC_TEXT_LINK));
        Text(ACT_OTC_LABEL, OTC_TEXT_LABEL);
        const unsigned code = FrameCreate(m_frameId, OTC_EDIT_STYLES, ACT_OTC_CODE, UiCtlEditFrameProc, 0, nullptr);
        FrameSendMsg(code, 88, ACT_OTC_CODE_CHARS, 0);
        const unsigned remember =
            FrameCreate(m_frameId, CTLBTN_STYLE_CHECKBOX, ACT_OTC_REMEMBER, UiCtlBtnFrameProc, 0, nullptr);
        CtlBtnSetCodedText(remember, TextEncodeString(OTC_TEXT_REMEMBER));
        FrameSendMsg(remember, CTLBTN_MSG_SET_CHECKED, 1, 0);
        UiCtlBtnCreate(m_frameId, OTC_SUBMIT_STYLES, ACT_OTC_SUBMIT, OTC_TEXT_SUBMIT, nullptr);
        UiCtlBtnCreate(m_frameId, OTC_CANCEL_STYLES, ACT_OTC_CANCEL, OTC_TEXT_CANCEL, nullptr);
        FrameApplyForm(m_frameId, u"ActDlgOneTimeCode");
        // Done last, once the form is applied, so the user can type the code without clicking the
        // field first.
        FrameSetFocus(code);
    }

    void OnMeasure(FrameMsgMeasure* msg) { msg->result = {400, 200}; }

    bool OnMessage(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t*)
    {
        switch (hdr.msgId)
        {
            case FRAME_MSG_NOTIFY:
                OnNotify(*(const FrameNotifyMsg*)wparam);
                break;
            case FRAME_MSG_NET_EVENT:
                if (((const FrameMsgNetEvent*)wparam)->code == NET_EVENT_LOGIN)
                {
                    // A refused code leaves the cancel button as it is; any other reply ends the
                    // dialog's part in the login.
                    const FrameMsgNetEvent& event = *(const FrameMsgNetEvent*)wparam;
                    // The reply's code is its first four bytes. A missing or shorter record leaves
                    // 0, which is not in OTC_REFUSED, so it counts as an ending reply and Cancel
                    // is disabled. With 49 the search succeeds and Cancel stays usable; the parent
                    // is notified in both cases.
                    uint32_t error = 0;
                    if (event.data && event.bytes >= sizeof(error))
                        memcpy(&error, event.data, sizeof(error));
                    if (std::find(std::begin(OTC_REFUSED), std::end(OTC_REFUSED), error) == std::end(OTC_REFUSED))
                        FrameEnable(Child(ACT_OTC_CANCEL), false);
                    FrameNotifyParent(m_frameId, ACT_OTC_NOTIFY_CLOSED, 0, 0);
                }
                break;
            default:
                break;
        }
        return false;
    }

private:
    unsigned Child(uint32_t code) const { return FrameGetChild(m_frameId, code); }

    void Text(uint32_t code, uint32_t text)
    {
        const unsigned id = FrameCreate(m_frameId, 0, code, CtlTextProc, 0, nullptr);
        CtlTextSetCodedText(id, TextEncodeString(text));
    }

    void OnNotify(const FrameNotifyMsg& n)
    {
        if (n.notifyId != CTLBTN_NOTIFY_CLICK)
            return;
        switch (n.childCode)
        {
            case ACT_OTC_LINK:
                UiOpenUrlById(OTC_URL_HELP);
                break;
            case ACT_OTC_SUBMIT:
            {
                // Disabled before the code is read, so a second click cannot send it twice.
                // Nothing in this class enables it again: one dialog serves one attempt.
                FrameEnable(Child(ACT_OTC_SUBMIT), false);
                char16_t code[OTC_READ_CHARS + 1];
                CtlEditGetText(Child(ACT_OTC_CODE), code, OTC_READ_CHARS + 1);
                // Starts at 0 so that a check box that gives no answer counts as unchecked.
                uint32_t remember = 0;
                FrameSendMsg(Child(ACT_OTC_REMEMBER), CTLBTN_MSG_GET_CHECKED, 0, (uintptr_t)&remember);
                ActGetClients().portalLoginSecondary(code, remember != 0);
                break;
            }
            case ACT_OTC_CANCEL:
                // Disabled first, so a repeated click cannot notify the parent twice. No network
                // request is made or withdrawn here; the parent only learns that the dialog is
                // finished.
                FrameEnable(Child(ACT_OTC_CANCEL), false);
                FrameNotifyParent(m_frameId, ACT_OTC_NOTIFY_CLOSED, 0, 0);
                break;
            default:
                break;
        }
    }
};

} // namespace

uintptr_t ActDlgOneTimeCodeProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return CActDlgOneTimeCode::FrameProc(hdr, wparam, lparam);
}
