/*
 * Keeps removal requests in one in-process list, in call order, behind one lock. A request is
 * built and logged before the lock is taken, so only the append runs under it.
 */
#include "Platform/GameExplorer/GameExplorer.h"

#include "Base/Os/Exe/ExeCritSect.h"
#include "Base/Rtl/Array.h"
#include "Base/Rtl/Endian.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Str.h"

namespace
{

CritSect s_lock = CRITSECT_STATIC_INIT;

TArray<GameExplorerRequest>& IRequests()
{
    // Built on first use; the returned reference is unguarded, so callers hold s_lock while using
    // it.
    static TArray<GameExplorerRequest> s_requests;
    return s_requests;
}

} // namespace

uint32_t GameExplorerRemoveGame(const Guid* game)
{
    GameExplorerRequest request;
    request.op = GAME_EXPLORER_REMOVE;
    // Stored byte by byte in little-endian order: data1 0x58273AAD becomes AD 3A 27 58.
    LeStore32(request.guid, game->data1);
    LeStore16(request.guid + 4, game->data2);
    LeStore16(request.guid + 6, game->data3);
    MemCopy(request.guid + 8, game->data4, sizeof(game->data4));
    char16_t text[40];
    GuidToString(game, arrsize(text), text);
    LogMsg(LOG_DEBUG, "Game Explorer: remove {%S}", text);
    CritSectScope scope(&s_lock);
    IRequests().Add(request);
    return 0;
}

unsigned GameExplorerGetRequests(GameExplorerRequest* requests, unsigned max)
{
    CritSectScope scope(&s_lock);
    const TArray<GameExplorerRequest>& all = IRequests();
    // With 5 recorded and max 2, two are copied and 5 is returned.
    for (unsigned i = 0; i < all.Count() && i < max; ++i)
        requests[i] = all[i];
    return all.Count();
}

void GameExplorerResetForTests()
{
    CritSectScope scope(&s_lock);
    IRequests().Clear();
}
