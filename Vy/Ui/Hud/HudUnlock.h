// The unlock blurb (GmUnlockBlurbProc): when the account unlocks a hero, an item, a map or a
// skill the game view opens a small panel with an icon, a title, the thing's name and its
// description. It fades in, stays one second plus 0.075 s a character of the description (at
// least 6 s) and one second more, posts a line about the unlock to the chat log and fades away.
//
// Like the notification box it asks the game view with GM_HUD_NOTIFY_READY once its time is
// known and notifies GM_HUD_NOTIFY_DONE at the end; GM_HUD_MSG_START starts it again and
// GM_HUD_MSG_END (or a left click) ends it at once. An unlock of an unknown type, or of a hero,
// map or skill outside the tables, shows nothing (logged) and the blurb closes. A map shows its
// picture, a skill its image, an item its icon file, a hero a character doll of its composite.
// Interface thread only.
#pragma once

#include "Engine/Frame/Frame.h"

enum : uint32_t
{
    GM_UNLOCK_HERO = 0,
    GM_UNLOCK_ITEM = 1,
    GM_UNLOCK_MAP = 2,
    GM_UNLOCK_SKILL = 3,
    GM_UNLOCK_CHILD_ICON_ITEM = 0,
    GM_UNLOCK_CHILD_ICON_HERO = 1,
    GM_UNLOCK_CHILD_ICON_SKILL = 2,
    GM_UNLOCK_CHILD_ICON_MAP = 3,
    GM_UNLOCK_CHILD_TITLE = 4,
    GM_UNLOCK_CHILD_NAME = 5,
    GM_UNLOCK_CHILD_TEXT = 6,
    GM_UNLOCK_CHAT_CHANNEL = 10,
};

constexpr float GM_UNLOCK_MIN_SECONDS = 6;

// The create parameter: the type and its data words (type 1: {-, coded name, coded description,
// icon file}; others: {id, ...}).
struct GmUnlock
{
    uint32_t type;
    const uintptr_t* data;
};

// The display seconds of a description of that many characters: max(6, 1 + 0.075 n).
float GmUnlockDisplaySeconds(unsigned characters);
// The title and chat text ids of a type (false for an unknown one).
bool GmUnlockTexts(uint32_t type, uint32_t* title, uint32_t* chat);

uintptr_t GmUnlockBlurbProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
