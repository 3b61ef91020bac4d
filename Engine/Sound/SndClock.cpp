/*
 * Chooses the clock on each SndNow call, so a change takes effect at once.
 */
#include "Engine/Sound/SndClock.h"

#include "Base/Rtl/Time.h"

namespace
{

SndClockProc s_sndClock;

} // namespace

uint32_t SndNow()
{
    return s_sndClock ? s_sndClock() : TimeGetOsMs();
}

void SndSetClockForTests(SndClockProc clock)
{
    s_sndClock = clock;
}
