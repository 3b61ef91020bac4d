// What the effect bar's icons share: the pop-in floater over an icon's picture and the tooltip
// placement by the bar's screen position.
#pragma once

#include "Vy/Ui/Hud/Effect/GmEffect.h"

#include "Base/Rtl/Handles.h"
#include "Base/Rtl/MathTypes.h"

// Hides the icon's picture child and plays the pop-in over it as child `floaterCode` at `depth`,
// unless one plays already; the model (closed here) is the picture's, `rect` its own rect.
void GmEffectPopIn(unsigned icon, uint32_t imageCode, uint32_t floaterCode, int32_t depth, HGrModel model,
                   const Rect& rect);
// The pop-in has played: the picture shows again and the floater goes.
void GmEffectPopInDone(unsigned icon, uint32_t imageCode, uint32_t floaterCode);
void GmEffectPlaceTip(unsigned icon, uint32_t positionFlags);
// Lays every child of the icon over its whole client area.
void GmEffectFillChildren(unsigned icon, float width, float height);
