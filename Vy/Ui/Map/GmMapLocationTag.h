// A location's tag on the world map: its image stack (GmMapLocationImageProc, child 0), chosen by
// GmMapTagTokens, and its name label (child 1) under it when the location shows a quest tag. The
// tag passes the image's clicks on to its parent (7 a click, 8 a double click); control message 84
// writes the tag's mission into a uint32_t, control message 85 (0 normal, 1 alternate) switches
// the display state. The name is green while the location is the active quest's map.
//
// Both procedures take a pointer to the mission id (below MISSIONS) as create parameter. The 58
// location image lists live while an image frame does. What the tag reads of the game beyond the
// location queries comes through GmMapTagWorld, which tests replace. Interactive thread.
#pragma once

#include "Engine/Frame/Frame.h"
#include "Vy/Char/CharCli.h"

#include <cstdint>

struct GuildCliLocation;

enum : uint32_t
{
    GM_MAP_TAG_CHILD_IMAGE = 0,
    GM_MAP_TAG_CHILD_NAME = 1,
    GM_MAP_TAG_IMAGE_FIRST = 0x1000000, // image child i of the stack
    GM_MAP_TAG_MSG_MISSION = 84,        // wparam uint32_t* (out)
    GM_MAP_TAG_MSG_STATE = 85,          // wparam 0 or 1
    GM_MAP_TAG_NOTIFY_CLICK = 7,
    GM_MAP_TAG_NOTIFY_DOUBLE_CLICK = 8,
};

constexpr uint32_t GM_MAP_TAG_NAME_QUEST = 0xFF00FF00;
constexpr uint32_t GM_MAP_TAG_TRAVEL_CURSOR = 36880;

struct GmMapTagWorld
{
    int (*optionFlag)();                       // the party's option flag: the mode
    CharBitSet (*completionSet)(unsigned set); // sets 1 to 5
    uint32_t (*completion)(bool mode, uint32_t mission);
    CharBitSet (*mapFlagSet)();
    CharBitSet (*challengeDone)(); // the done bits of the character's quests
    const GuildCliLocation* (*locationOwner)(uint32_t mission); // the alliance holding it, or null
};

// The game's (the default); tests pass their own, null restores the default.
void GmMapTagSetWorld(const GmMapTagWorld* world);

// The faction emblem's material for the owner of a location (null for none: no material): the
// owner's emblem image from the archive, modifiable, its top level dropped, its lower alpha mask
// unpacked and brightened by 0.7 (image index 0) or 0.9 (1, hovered), blended over the map.
// The texture may still be loading; the changes wait for it. The caller closes the material.
HGrMaterial GmMapTagEmblemMaterial(const GuildCliLocation* owner, uint32_t imageIndex);

uintptr_t GmMapLocationTagProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t GmMapLocationImageProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
