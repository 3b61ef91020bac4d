/*
 * Holds the process's active back end and framework as one pair of unowned pointers, and provides
 * the copy and release helpers for composition bytes and mediums.
 */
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

int32_t ImeCopyCompositionBytes(const void* source, uint32_t size, void* buffer, uint32_t bytes)
{
    // Size 10 with bytes 4 gives 4, even when buffer is null and nothing is copied.
    if (size > bytes)
        size = bytes;
    if (size && buffer)
        MemCopy(buffer, source, size);
    return (int32_t)size;
}

void ImeMediumRelease(ImeMedium* medium)
{
    if (!medium)
        return;
    // Cleared after the free so the medium keeps no dangling block pointer.
    MemFree(medium->block);
    *medium = {};
}
