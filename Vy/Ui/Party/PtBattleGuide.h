// The battle guide: in a battle outpost the party leader picks which of the battles the server
// offers the party is entered (icon, title and description rows, sorted by kind), joins it,
// optionally with a name, or opens the tournament of the selected battle. Outposts of map type 4
// and 15 word their texts differently; any other map uses the first set, with a log line. The
// kind chosen last and the name typed last for each outpost kind live in the game context.
//
// Interface thread only.
#pragma once

#include "Engine/Frame/Frame.h"

struct PartyBattleEntry;

enum : uint32_t
{
    PT_BATTLE_CHILD_JOIN = 0,
    PT_BATTLE_CHILD_CLOSE = 1,
    PT_BATTLE_CHILD_TOURNAMENT = 2,
    PT_BATTLE_CHILD_CONFIRM = 3,
    PT_BATTLE_CHILD_NAME = 4,
    PT_BATTLE_CHILD_LIST = 5,
    PT_BATTLE_CHILD_LABEL = 6,
    // Row children.
    PT_BATTLE_ROW_CHILD_ICON = 0,
    PT_BATTLE_ROW_CHILD_HIGHLIGHT = 1,
    PT_BATTLE_ROW_CHILD_DESCRIPTION = 2,
    PT_BATTLE_ROW_CHILD_TITLE = 3,
    // The game-wide request to open the tournament window: wparam -> the tournament id.
    PT_MSG_SHOW_TOURNAMENT = 0x1000018C,
};

constexpr uint32_t PT_BATTLE_KIND_NONE = 11;
constexpr unsigned PT_BATTLE_ICONS = 4;
constexpr uint32_t PT_BATTLE_ICON_ART = 904000; // 128 x 128, four 64 x 64 icons
constexpr uint32_t PT_BATTLE_OUTPOST = 4, PT_BATTLE_OUTPOST_ALT = 15;

// The fields of a tournament the guide shows.
struct PtBattleTourn
{
    uint32_t nameText;
    uint32_t extraCount;
    uint32_t ticketCount;
    uint32_t ticketType;
};

// What the guide reads and asks for; the real one is the party and mission clients.
struct PtBattleSource
{
    const PartyBattleEntry* (*iterate)(unsigned* cursor); // the listed battles
    const PartyBattleEntry* (*battle)(uint32_t id);        // null when gone
    bool (*tournament)(uint32_t id, PtBattleTourn* out);
    uint32_t (*mapType)(); // the current mission's map type
    int (*join)(uint32_t id, const char16_t* name);
    int (*unlock)();
};
const PtBattleSource& PtBattleSourceGet();
void PtBattleSourceSetForTests(const PtBattleSource* source); // null: the real one

// The order of the kinds: rows stand in increasing code. A kind without a code sorts first, with
// an error line.
uint32_t PtBattleSortCode(uint32_t kind);

// The join button by the selection: its caption and whether it may be pressed.
struct PtBattleJoinState
{
    uint32_t text;
    bool enabled;
};
PtBattleJoinState PtBattleJoinButton(bool selected, uint32_t kind, bool nameEmpty, uint32_t ticketType);

// A row's title and description texts and its icon by kind and outpost; false for a kind the
// outpost does not list.
struct PtBattleRowTexts
{
    uint32_t title, description, icon;
};
bool PtBattleRowTextsFor(uint32_t kind, bool altOutpost, PtBattleRowTexts* out);

uintptr_t PtBattleGuideProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t PtBattleRowProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
