// Internals shared by the controls' own files.
#pragma once

#include "Engine/Controls/Ctl.h"

// The material flags of the controls' fallback looks.
constexpr uint32_t CTL_SOLID_MATERIAL_FLAGS = 0x020003E0;

// The fallback look of an element: a quad of one colour over the rect in a content layer of the
// frame being painted; nothing for a colour that is 0 (fully transparent black) or an empty rect.
// The new model goes to *model when given (the caller closes it).
void CtlAddSolidQuad(unsigned frameId, const Rect& rect, uint32_t argb, unsigned layer,
                     HGrModel* model);

// The property block of a control procedure's class instance slot.
template <typename T> T* CtlProps(const FrameMsgHdr& hdr)
{
    return hdr.param ? (T*)*hdr.param : nullptr;
}

// x rounded to the nearest integer, halves away from zero, saturating at the int32 limits.
int32_t CtlNearest(double x);

// Positions of a growable text: the characters between first and the terminator.
inline unsigned CtlTextLen(const TArray<char16_t>& text, unsigned first)
{
    return text.Count() > first ? text.Count() - first - 1 : 0;
}
