// What the score displays share inside the module.
#pragma once

#include "Engine/Frame/Frame.h"

// The pulse procedure ScoreSetPulseProc gave, or null.
FrameProc ScorePulseProc();
