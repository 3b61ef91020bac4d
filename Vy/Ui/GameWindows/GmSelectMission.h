// The mission selection window (the game view's "SelectMission" row): the missions the party
// window offers, with a random entry first (selected at the start), and a foe option chosen from a
// drop-down (row 0 a random foe). Confirm (or a double click on an entry) tells the parent
// {mission, foe value} with notification 7 and closes the window; a random choice is drawn from
// the interface context's generator, never 0.
//
// Interface thread only. An offer without missions or foe options, or whose mission ids all lie
// past the table, is logged and the window closes at the next tick; ids past the table are dropped.
#pragma once

#include "Engine/Frame/Frame.h"

#include "Base/Rtl/Array.h"

struct GmFoeOption
{
    uint32_t value;
    uint32_t nameText;
    uint32_t descriptionText;
};

struct GmSelectMissionOffer
{
    TArray<uint32_t> missions;
    TArray<GmFoeOption> foes;
};

struct GmSelectMissionCreate
{
    const GmSelectMissionOffer* list;
};

// What the window answers with (wparam of its notification 7).
struct GmSelectMissionChoice
{
    uint32_t mission;
    uint32_t foeValue;
};

enum : uint32_t
{
    GM_SELECT_MISSION_CHILD_CONFIRM = 0,
    GM_SELECT_MISSION_CHILD_CANCEL = 1,
    GM_SELECT_MISSION_CHILD_LIST = 2,
    GM_SELECT_MISSION_CHILD_FOES = 3,
    GM_FOE_CHILD_DROP = 0,
    GM_FOE_CHILD_DESCRIPTION = 1,
    GM_FOE_CHILD_LABEL = 2,
    GM_FOE_CHILD_MISSION = 3,
    GM_MISSION_ITEM_CHILD_HIGHLIGHT = 0,
    GM_MISSION_ITEM_CHILD_DESCRIPTION = 1,
    GM_MISSION_ITEM_CHILD_NAME = 2,
    GM_MISSION_ITEM_CHILD_IMAGE = 3,
};
constexpr uint32_t GM_SELECT_MISSION_NOTIFY_CHOSEN = 7;
constexpr uint32_t GM_SELECT_MISSION_RANDOM = 0; // the random entry's code
// Foe panel control messages: 84 (-, uint32_t* value out) the chosen foe value; 85 (mission) the
// mission name line.
constexpr uint32_t GM_FOE_MSG_VALUE = 84, GM_FOE_MSG_MISSION = 85;

uintptr_t GmSelectMissionProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t GmFoeOptionsPanelProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t GmMissionListItemProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
