// Name plates over agents (AtNameProc): the agent's name (child 0), an optional description line
// below it (child 1, shown only for a non-empty text), an optional badge row beside the name
// (child 7, while the agent's player has a badge), an optional highlight marker and background.
// A plate is an avoiding label (AtAvoid.h); it can be clicked to select its agent and fades
// from opaque within 1000 units of the camera to 0.55 beyond 3000, unless the keep-opaque
// preference is set.
//
// The game view creates a plate as its child with code AT_NAME_CHILD_BASE + agent and the
// agent view's label record (UiMsgAgentLabel) as create parameter when the agent view shows an
// agent's label, sends AT_NAME_MSG_SET with a new record on an update, and destroys it when the
// label goes (AtNameShow, AtNameUpdate, AtNameRemove do that for the game view).
//
// Interface thread only.
#pragma once

#include "Engine/Frame/Frame.h"

struct UiMsgAgentLabel;

constexpr uint32_t AT_NAME_CHILD_BASE = 0x3000000;
constexpr uint32_t AT_NAME_STYLES = 256;

enum : uint32_t
{
    AT_NAME_CHILD_NAME = 0,
    AT_NAME_CHILD_DESCRIPTION = 1,
    AT_NAME_CHILD_BADGE = 7,
};

enum : uint32_t
{
    AT_NAME_MSG_SET = 0x1000001C,           // wparam UiMsgAgentLabel
    AT_NAME_UI_MSG_VIEW_FLAGS = 0x10000009, // {agent, flags, changed bits}
    AT_NAME_UI_MSG_BADGE = 0x10000067,      // {player, ..., badge}
    AT_NAME_UI_MSG_PREF_FLAG = 0x10000141,  // wparam the preference flag, lparam its value
};

constexpr unsigned AT_NAME_PREF_OPAQUE = 60; // the boolean preference that keeps plates opaque

// Opacity of a plate at a squared distance from the camera.
float AtNameFade(float squaredDistance);

uintptr_t AtNameProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);

// The game view's part: a plate per agent, kept in the game view's depth by the record's kind.
void AtNameShow(unsigned view, const UiMsgAgentLabel& record);
void AtNameUpdate(unsigned view, const UiMsgAgentLabel& record);
void AtNameRemove(unsigned view, uint32_t agent);
// The agent view's flags changed ({agent, flags, changed bits}): the agent's plate hears of a
// change of its marker bit. A player's badge changed ({player, ..., badge}): the plate of that
// player's agent hears of it.
void AtNameViewFlags(unsigned view, const uint32_t* record);
void AtNameBadge(unsigned view, uint32_t agent, const uint32_t* record);
