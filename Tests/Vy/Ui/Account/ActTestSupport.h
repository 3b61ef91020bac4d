// What the account screens' tests share: whether a frame is open, the account-and-password
// control inside a dialog's container, an edit field's text and the web addresses handed to the
// interface root to open.
#pragma once

#include "Engine/Controls/CtlEdit.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Frame/FrameInput.h"
#include "Vy/Ui/Ui.h"

#include <string>
#include <vector>

namespace acttest
{

inline bool Open(unsigned id)
{
    return id && FrameIsValid(id) && !FrameIsDestroying(id);
}

// A field of the control held by the container that is the dialog's child `container`.
inline unsigned Field(unsigned dialog, uint32_t container, uint32_t code)
{
    return FrameGetChild(FrameGetChild(FrameGetChild(dialog, container), 0), code);
}

inline std::u16string EditText(unsigned edit)
{
    char16_t text[128];
    CtlEditGetText(edit, text, 128);
    return text;
}

// The addresses broadcast for the root to confirm and open (UI_MSG_OPEN_URL), in order.
inline std::vector<std::string> s_urlsAsked;
inline uintptr_t IUrlListenerProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    if (hdr.msgId == UI_MSG_OPEN_URL)
        s_urlsAsked.push_back((const char*)wparam);
    return FrameDefProc(hdr, wparam, lparam);
}
// Starts recording them (forgetting the earlier ones) until the frames are reset.
inline void ListenForUrls()
{
    s_urlsAsked.clear();
    const unsigned listener = FrameCreate(0, 0, 0x7EEE0003, IUrlListenerProc, 0, nullptr);
    FrameSetMouseFlags(listener, 0, FRAME_MOUSE_ALL);
    FrameRegisterMsg(listener, UI_MSG_OPEN_URL);
}

} // namespace acttest
