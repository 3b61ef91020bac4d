/*
 * Keeps a presence flag and a count of open requests behind one lock; opening answers 1 and adds
 * to the count whatever the flag says.
 */
#include "Platform/MediaShell/MediaShell.h"

#include "Base/Os/Exe/ExeCritSect.h"
#include "Base/Rtl/Log.h"

namespace
{

CritSect s_lock = CRITSECT_STATIC_INIT;
int s_present;
unsigned s_openCount;

} // namespace

int MediaShellIsPresent()
{
    CritSectScope scope(&s_lock);
    return s_present;
}

int MediaShellOpen()
{
    LogMsg(LOG_DEBUG, "Media shell: open");
    CritSectScope scope(&s_lock);
    ++s_openCount;
    return 1;
}

unsigned MediaShellGetOpenCount()
{
    CritSectScope scope(&s_lock);
    return s_openCount;
}

void MediaShellSetPresentForTests(int present)
{
    CritSectScope scope(&s_lock);
    s_present = present;
    // Zeroed under the same lock as the flag, so other threads see both change together.
    s_openCount = 0;
}
