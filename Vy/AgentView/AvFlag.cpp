/*
 * Keeps a table of ghost pointers indexed by flag number, where null means the flag is not set.
 * AvFlagSet clears the old ghost, grows the table as far as needed, creates the new one on the
 * ground of its plane and registers IFlagEnded, which empties the entry if the ghost ends
 * elsewhere.
 */
#include "Vy/AgentView/AvFlag.h"

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Exe/File.h"
#include "Vy/AgentView/AvEye.h"
#include "Vy/AgentView/AvGhost.h"
#include "Vy/AgentView/AvManager.h"

#include <cmath>

namespace
{

constexpr uint32_t s_flagFiles[AV_FLAGS] = {254690, 254695, 254696, 254697, 254695, 254695, 254695, 254695};

TArray<AvGhost*>* s_flagGhostArray;

TArray<AvGhost*>& IFlags()
{
    if (!s_flagGhostArray)
        s_flagGhostArray = new TArray<AvGhost*>(AV_FLAGS);
    return *s_flagGhostArray;
}

// A flag's ghost ended by other means than AvFlagClear: its entry empties.
void IFlagEnded(AvGhost* ghost)
{
    TArray<AvGhost*>& flags = IFlags();
    unsigned index = 0;
    while (index < flags.Count() && flags[index] != ghost)
        ++index;
    ASSERT_TEXT(index != flags.Count(), "index != count");
    flags[index] = nullptr;
}

} // namespace

void AvFlagSet(uint32_t flag, const AvFlagPoint& point)
{
    ASSERT_TEXT(flag < AV_FLAGS, "flag < AV_FLAGS");
    AvFlagClear(flag);
    if (!AvSelectionIsEnabled())
        return;
    TArray<AvGhost*>& flags = IFlags();
    // The table grows only up to the flag in use, so readers must check Count first. Flag 5 on an
    // empty table adds six nulls.
    while (flags.Count() <= flag)
        flags.Add(nullptr);
    Vec3 ground;
    const float xy[2] = {point.x, point.y};
    AvMapGroundPointOnPlane(&ground, xy, point.plane);
    char16_t name[8];
    FileMakeArchivePath(s_flagFiles[flag], name);
    flags[flag] = AvGhostCreateFromFile(name, 0, INFINITY, &ground, GHOST_FLAG_NO_PRELOAD);
    ASSERT_TEXT(flags[flag], "s_flagGhostArray[flag]");
    AvGhostSetEndCallback(flags[flag], IFlagEnded);
}

void AvFlagClear(uint32_t flag)
{
    TArray<AvGhost*>& flags = IFlags();
    if (flag >= flags.Count() || !flags[flag])
        return;
    AvGhostRelease(flags[flag]);
    flags[flag] = nullptr;
}

AvGhost* AvFlagGetGhost(uint32_t flag)
{
    return s_flagGhostArray && flag < s_flagGhostArray->Count() ? (*s_flagGhostArray)[flag] : nullptr;
}

uint32_t AvFlagGetModelFile(uint32_t flag)
{
    ASSERT_TEXT(flag < AV_FLAGS, "flag < AV_FLAGS");
    return s_flagFiles[flag];
}

void AvFlagShutdown()
{
    // A ghost that ended after this would not be found by IFlagEnded, which asserts on it, so the
    // ghosts have to be gone before.
    delete s_flagGhostArray;
    s_flagGhostArray = nullptr;
}
