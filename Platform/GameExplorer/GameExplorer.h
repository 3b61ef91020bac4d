// The game registry of the desktop shell, as a layer that records what was asked.
//
// This system has no shell-wide list of installed games: the install code's requests are kept in
// order (and logged) so that the uninstall path can be followed and tested. Any thread; each call
// takes one lock.
#pragma once

#include "Base/Rtl/Types.h"

struct Guid;

enum GameExplorerOp : uint32_t
{
    GAME_EXPLORER_REMOVE = 1,
};

struct GameExplorerRequest
{
    GameExplorerOp op;
    uint8_t guid[16]; // the game's identity as stored by Guid (data1, data2, data3 little-endian, data4)
};

// Removes the game from the shell's list: recorded; 0 (success).
uint32_t GameExplorerRemoveGame(const Guid* game);

// The requests so far, oldest first: copies at most max and returns how many there are.
unsigned GameExplorerGetRequests(GameExplorerRequest* requests, unsigned max);
void GameExplorerResetForTests();
