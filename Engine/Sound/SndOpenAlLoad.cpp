/*
 * Keeps one atomic loader pointer and calls it on request, passing on its result; while none is
 * set, loading reports 1.
 */
#include "Engine/Sound/SndOpenAlLoad.h"

#include <atomic>

namespace
{

std::atomic<SndOpenAlLoaderProc> s_loader{nullptr};

} // namespace

void SndSetOpenAlLoader(SndOpenAlLoaderProc loader)
{
    s_loader.store(loader, std::memory_order_release);
}

int SndOpenAlLibraryLoad()
{
    const SndOpenAlLoaderProc loader = s_loader.load(std::memory_order_acquire);
    if (!loader)
        return 1;
    int error = 0;
    return loader(&error);
}
