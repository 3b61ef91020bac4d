// Party signs over other players' characters (AtPartyProc): over the leader of a group of two or
// more, the party icon and the count; over a player alone, the player label (GmCtlPlayerLabelProc
// of GmCtl.h: the player's name). A sign is an avoiding label (AtAvoid.h): it keeps out of the
// plates' and bubbles' way, hides while its agent is off screen, and a click on it selects the
// agent.
//
// The game view creates a sign as its child with code AT_PARTY_CHILD_BASE + the player's agent,
// styles 256, depth -8 and the record as create parameter. The icon list is made by AtInit and
// closed by AtDestroy. Interface thread only.
#pragma once

#include "Engine/Frame/Frame.h"

#include <cstdint>

constexpr uint32_t AT_PARTY_CHILD_BASE = 0x4000000;
constexpr uint32_t AT_PARTY_ICON_ART = 9125;
constexpr uint32_t AT_PARTY_CHILD_TEXT = 4, AT_PARTY_CHILD_NAME = 5, AT_PARTY_CHILD_ICON = 6;
// The colour of a player alone, and of a group's count.
constexpr uint32_t AT_PARTY_COLOUR_ALONE = 0xFFFFFFFF, AT_PARTY_COLOUR_GROUP = 0xFF00FFFF;

struct AtPartyCreate
{
    uint32_t player;
    uint32_t count;  // the group's size: 2 or more shows the icon and the count
    uint32_t colour; // ARGB
};

uintptr_t AtPartyProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);

// The party icon list (AtInit and AtDestroy call these).
void AtPartyInit();
void AtPartyRelease();
