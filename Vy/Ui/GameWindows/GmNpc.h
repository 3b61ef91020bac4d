// The NPC interaction window (the game view's "NPCInteract" row): what a character or a gadget
// says, the answers the server offers one by one, the text links of the dialogue and the window
// buttons (options of type 12). Only the first answer of a dialogue goes to the server: a
// character's as game message 59, a gadget's as 83. An option with a web address opens the page
// and answers when the page reports it opened; a web page opened by anything else (the help guide,
// chat) sends nothing.
//
// The interaction message (0x100000A6) comes in two layouts, the character client's words and the
// gadget client's record; GmNpcReadInteraction reads either. A hidden child of the game view
// (GmNpcFeedProc) opens the window on a text and removes it on an empty one.
//
// Interface thread only. Records without text and skill ids past the table are logged and dropped.
#pragma once

#include "Engine/Frame/Frame.h"

struct GmNpcInteract
{
    uint32_t kind; // 0 a gadget, 1 a character
    uint32_t agent;
    const uint16_t* text; // coded
};

// The option record the character client broadcasts (0x100000A3), word by word.
struct GmNpcOption
{
    uintptr_t type;
    const uint16_t* label;
    uintptr_t id;
    uintptr_t extra; // the skill of type 27, the web address id of type 28
};

constexpr uint32_t GM_NPC_MSG_INTERACT = 0x100000A6;
constexpr uint32_t GM_NPC_MSG_OPTION = 0x100000A3;
constexpr uint32_t GM_NPC_MSG_WEB_OPENED = 0x10000181, GM_NPC_MSG_WEB_OPENED2 = 0x10000182;
constexpr uint32_t GM_NPC_TYPE_BUTTON = 12, GM_NPC_TYPE_SKILL = 27, GM_NPC_TYPE_WEB = 28;
constexpr uint32_t GM_NPC_ID_CLOSE = 128;
constexpr uint32_t GM_NPC_FEED_CODE = 0x7F000002;

enum : uint32_t
{
    GM_NPC_CHILD_TITLE = 0,
    GM_NPC_CHILD_BUTTON = 1,
    GM_NPC_CHILD_VIEW = 2,
    GM_NPC_PAGE_CHILD_TEXT = 0,
    GM_NPC_PAGE_CHILD_OPTION = 1,
    GM_NPC_PAGE_CHILD_LINK = 2,
    GM_NPC_OPTION_CHILD_LABEL = 0,
    GM_NPC_OPTION_CHILD_ICON = 1,
    GM_NPC_OPTION_CHILD_SKILL = 2,
};
// Page control messages: 84 (option id) answers; 85 (-, uint32_t*) the options' count.
constexpr uint32_t GM_NPC_PAGE_MSG_ANSWER = 84, GM_NPC_PAGE_MSG_COUNT = 85;
constexpr float GM_NPC_OPTION_WIDTH = 250, GM_NPC_OPTION_GAP = 4;

// The interaction message's payload, either layout; false (logged) when it is unreadable.
bool GmNpcReadInteraction(uintptr_t payload, GmNpcInteract* out);
// The option type a text link id stands for.
uint32_t GmNpcLinkType(uint32_t linkId);
// The icon of an option type: {large list, image} (image -1: none).
struct GmNpcIcon
{
    bool large;
    int32_t image;
};
GmNpcIcon GmNpcIconOf(uint32_t type);

uintptr_t GmNpcInteractWindowProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t GmNpcDialogPageProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t GmNpcOptionProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t GmNpcFeedProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);

// What the window sends and opens (null members: the character client's sends, the interface's
// web page).
struct GmNpcHooks
{
    void (*answer)(uint32_t kind, uint32_t id);
    void (*openUrl)(uint32_t urlId);
};
void GmNpcSetHooksForTests(const GmNpcHooks* hooks);
