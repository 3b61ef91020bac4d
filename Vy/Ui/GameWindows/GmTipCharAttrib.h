// The character attribute tooltip: one attribute of a character with its values, what lowering
// and raising it costs and whether the points suffice, or (with none of the section styles) its
// name and description. The attributes window attaches it with FrameSetTip and a
// GmTipCharAttribCreate record; the text is built again while the tip is open whenever the
// character client reports the agent's points or this attribute changed.
//
// Interface thread only. A missing record or an attribute past the table is logged and the tip
// stays empty.
#pragma once

#include "Engine/Frame/Frame.h"

#include "Base/Rtl/Array.h"

struct CharAttrib;

struct GmTipCharAttribCreate
{
    uint32_t agent;
    uint32_t attrib;
};

// Section styles of the tooltip frame; none of them: the name and the description.
constexpr uint32_t GM_TIP_ATTRIB_VALUES = 0x1000;
constexpr uint32_t GM_TIP_ATTRIB_LOWER = 0x2000;
constexpr uint32_t GM_TIP_ATTRIB_RAISE = 0x4000;
constexpr uint32_t GM_TIP_ATTRIB_CHILD_TEXT = 0;
constexpr float GM_TIP_ATTRIB_WIDTH = 400;

uintptr_t GmTipCharAttribProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);

// The tooltip's coded text for the sections of `styles`, into the buffer.
const uint16_t* GmTipCharAttribBuild(uint32_t styles, uint32_t agent, unsigned attrib, TArray<uint16_t>* out);

// What the tooltip reads of the game (null: the character and mission clients).
struct GmTipCharAttribWorld
{
    const CharAttrib* (*attrib)(uint32_t agent, unsigned attrib);
    int32_t (*pointsAvail)(uint32_t agent);
    bool (*lowerRefunds)(); // false in an outpost or with the mission's state flag 1
};
void GmTipCharAttribSetWorldForTests(const GmTipCharAttribWorld* world);
