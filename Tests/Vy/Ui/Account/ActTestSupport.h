// What the account screens' tests share: whether a frame is open, the account-and-password
// control inside a dialog's container and an edit field's text.
#pragma once

#include "Engine/Controls/CtlEdit.h"
#include "Engine/Frame/Frame.h"

#include <string>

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

} // namespace acttest
