/*
 * Converts archive names to file ids, builds the derived tables and holds the region callback.
 * ConstStartup sets its flag after the last builder returns, so ConstAssertStarted fails until
 * then.
 */
#include "Vy/Const/ConstLocal.h"

#include "Base/Rtl/Err.h"

#include <atomic>

namespace
{

bool s_constStarted;
std::atomic<bool (*)()> s_regionQuery{nullptr};

} // namespace

uint32_t ConstArchiveNameToFileId(const ConstArchiveName* name)
{
    if (!name || !name->chars[0])
        return 0;
    // The added 1 keeps 0 free for no file: characters 258 and 257 give 2 + 65280 + 1 = 65283.
    return (uint32_t)(name->chars[0] - 256) + (uint32_t)(name->chars[1] - 256) * 65280 + 1;
}

void ConstStartup()
{
    // Idempotent, so that tests and a restarted client may call it again.
    ConstStartupAttrib();
    ConstStartupStore();
    ConstStartupColor();
    ConstStartupComposite();
    s_constStarted = true;
}

bool ConstIsStarted()
{
    return s_constStarted;
}

void ConstAssertStarted()
{
    ASSERT_TEXT(s_constStarted, "ConstIsStarted()");
}

void ConstSetRegionQuery(bool (*isRegionType5or6)())
{
    s_regionQuery.store(isRegionType5or6);
}

bool ConstIsRegionType5or6()
{
    bool (*query)() = s_regionQuery.load();
    return query && query();
}
