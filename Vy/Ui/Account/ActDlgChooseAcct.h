// The game-account choice (the login frame's DLG_CHOOSE_ACCOUNT): a player whose portal account
// holds several game accounts picks one. The list shows every name the portal offered
// (ActClients::getGameAccounts), sorted, the first one selected.
//
// Children: 0 the explanation (text 88097; its link opens web address 10), 1 the list of names
// (one item each: 1 the name, 0 its selection highlight; a press selects it, a double press also
// logs in), 2 Cancel (text 24), 3 Log in (text 173). Log in is usable while a name is selected,
// no choice has been sent yet and the name is not the game account already in use; it tells the
// host 7 with the name (once per dialog). Cancel tells the host 8.
//
// Interface thread only; nothing is locked. A second choice from one dialog is an assertion.
#pragma once

#include "Engine/Frame/Frame.h"

enum : uint32_t
{
    ACT_CHOOSE_EXPLANATION = 0,
    ACT_CHOOSE_LIST = 1,
    ACT_CHOOSE_CANCEL = 2,
    ACT_CHOOSE_LOGIN = 3,
};
enum : uint32_t
{
    ACT_CHOOSE_ITEM_SELECTION = 0,
    ACT_CHOOSE_ITEM_NAME = 1,
};
enum : uint32_t
{
    ACT_CHOOSE_NOTIFY_CHOSEN = 7, // wparam: const char16_t* the name
    ACT_CHOOSE_NOTIFY_CANCEL = 8,
};
// Item messages.
enum : uint32_t
{
    ACT_CHOOSE_ITEM_MSG_DESELECT = 84,
    ACT_CHOOSE_ITEM_MSG_SELECT = 85,
    ACT_CHOOSE_ITEM_MSG_GET_NAME = 86, // lparam -> TArray<char16_t>
};

uintptr_t ActDlgChooseAcctProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t ActDlgChooseAcctItemProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
