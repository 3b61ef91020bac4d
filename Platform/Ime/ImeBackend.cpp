#include "Platform/Ime/ImeBackend.h"

#include "Base/Rtl/Mem.h"

namespace
{
struct Active
{
    ImeBackend* backend = nullptr;
    ImeCtfFramework* framework = nullptr;
};
Active& IActive()
{
    static Active s_active;
    return s_active;
}
} // namespace

void ImeBackendSetActive(ImeBackend* backend, ImeCtfFramework* framework)
{
    IActive() = {backend, framework};
}

ImeBackend* ImeBackendGetActive()
{
    return IActive().backend;
}

ImeCtfFramework* ImeBackendGetFramework()
{
    return IActive().framework;
}

void ImeMediumRelease(ImeMedium* medium)
{
    if (!medium)
        return;
    MemFree(medium->block);
    *medium = {};
}
