// What the party views' files share among themselves.
#pragma once

#include "Engine/Frame/Frame.h"
#include "Engine/Text/Text.h"

constexpr uint32_t PT_TEXT_NO_NAME = 704;

// Lays out the frame and every ancestor again (an entry's size changed).
inline void PtRelayoutUp(unsigned frame)
{
    for (; frame; frame = FrameGetParent(frame))
        FrameRequestLayout(frame);
}

// The coded name, or the "no name" text when it is missing or empty.
inline const uint16_t* PtNameOr(const uint16_t* name)
{
    return name && name[0] ? name : TextEncodeString(PT_TEXT_NO_NAME);
}
