#include "Platform/GameExplorer/GameExplorer.h"

#include "Base/Os/Exe/ExeCritSect.h"
#include "Base/Rtl/Array.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Str.h"

namespace
{

CritSect s_lock = CRITSECT_STATIC_INIT;

TArray<GameExplorerRequest>& IRequests()
{
    static TArray<GameExplorerRequest> s_requests;
    return s_requests;
}

} // namespace

uint32_t GameExplorerRemoveGame(const Guid* game)
{
    GameExplorerRequest request;
    request.op = GAME_EXPLORER_REMOVE;
    const uint8_t* bytes = (const uint8_t*)game;
    for (unsigned i = 0; i < 4; ++i)
        request.guid[i] = (uint8_t)(game->data1 >> (8 * i));
    request.guid[4] = (uint8_t)game->data2;
    request.guid[5] = (uint8_t)(game->data2 >> 8);
    request.guid[6] = (uint8_t)game->data3;
    request.guid[7] = (uint8_t)(game->data3 >> 8);
    MemCopy(request.guid + 8, bytes + 8, 8);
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
    for (unsigned i = 0; i < all.Count() && i < max; ++i)
        requests[i] = all[i];
    return all.Count();
}

void GameExplorerResetForTests()
{
    CritSectScope scope(&s_lock);
    IRequests().Clear();
}
