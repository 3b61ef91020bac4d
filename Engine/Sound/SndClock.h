// The sound layer's millisecond clock: the process tick, or a clock the tests set. Every sound
// module (faders, envelopes, scripts, the silent device) reads time here. Readings wrap; compare
// them by signed difference.
#pragma once

#include <cstdint>

using SndClockProc = uint32_t (*)();

uint32_t SndNow();
// Null returns to the process tick.
void SndSetClockForTests(SndClockProc clock);
