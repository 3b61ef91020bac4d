// The record of the game a player may return to after the connection to it was lost, as the
// interface state machine asks for it: whether one is kept for the game just left (or, after
// login, for the account's last game), forgetting it, and reconnecting to it.
//
// The client's start hands in the mission client's resume record as the source; without a source
// every query answers that there is none, forgetting does nothing and a reconnection fails. Tests
// put a source of their own in its place. Interface thread.
#pragma once

#include "Base/Rtl/Types.h"

enum UiResumeGame : uint32_t
{
    UI_RESUME_CURRENT_GAME = 0,      // the game the connection was lost to
    UI_RESUME_ACCOUNT_LAST_GAME = 1, // the last game of the account that just logged in
};

// characterGuid: for UI_RESUME_ACCOUNT_LAST_GAME the login's last character, whose game the
// record must be of; ignored for the current game.
bool UiResumeHasRecord(UiResumeGame game, const uint8_t* characterGuid = nullptr);
void UiResumeForget();
// Starts connecting to the recorded game; false when it could not be started.
bool UiResumeReconnect();

struct UiResumeSource
{
    bool (*hasRecord)(UiResumeGame game, const uint8_t* characterGuid);
    void (*forget)();
    bool (*reconnect)();
};
// Null: back to "no record".
void UiResumeSetSource(const UiResumeSource* source);
