// Ghosts: short-lived effect models in the world (a spell effect, a hit spark, a beam between two
// characters, a wake on the water, a target cursor, a ground flag).
//
// A ghost plays one sequence of its model, may follow an agent view (at the action point its
// model attaches by, at the view's middle, or on the water surface), face an agent or stretch to
// one as a beam, and ends itself after its duration: its emitters stop and the record is
// recycled once the last particle has died (at once for a model without particles). An ended
// record returns to the free list only at the next frame's update, so it is never reused in the
// frame it ended. An infinite duration lives until AvGhostRelease or AvGhostDestroyAfter.
//
// Misuse (centre-on-body with water effect, placing a ghost that follows nothing) is an
// assertion. Threads: the agent view's frame thread only.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Handles.h"
#include "Base/Rtl/List.h"
#include "Base/Rtl/MathTypes.h"
#include "Base/Rtl/Types.h"
#include "Vy/AgentView/AvTrigger.h"

enum : uint32_t
{
    GHOST_FLAG_CENTER_ON_BODY = 0x1,
    GHOST_FLAG_NO_PRELOAD = 0x2,
    GHOST_FLAG_MODEL_FLAG8 = 0x4,
    GHOST_FLAG_WATER_EFFECT = 0x8,
    GHOST_FLAG_ENDING = 0x10,
    GHOST_FLAG_BEAM = 0x20,
    GHOST_FLAG_PLACE = 0x40,
    GHOST_FLAG_FOLLOW_AGENT = 0x80,
    GHOST_FLAG_FACE_AGENT = 0x100,
    ACTION_GHOST_CHANGE_SEQUENCE = 28,
};

struct AvGhost;
using AvGhostEndCallback = void (*)(AvGhost* ghost);

struct AvGhost
{
    uint32_t followedAgent = 0;
    uint32_t actionKey = 0;
    AvGhostEndCallback endCallback = nullptr;
    Vec2 direction = {1, 0};
    uint32_t flags = 0;
    HModel model = {};
    uint32_t secondAgent = 0;
    Vec3 position = {};
    IAgentView::TriggerList triggers;
    TLink link; // in the live, ended or free list
};

AvGhost* AvGhostCreate(HModel model, uint32_t sequenceId, float duration, const Vec3* position, uint32_t flags);
AvGhost* AvGhostCreateOnAgent(HModel model, uint32_t sequenceId, float duration, uint32_t agent, uint32_t flags);
// Null unless the file is preloaded (or GHOST_FLAG_NO_PRELOAD).
AvGhost* AvGhostCreateFromFile(const char16_t* fileName, uint32_t sequenceId, float duration, const Vec3* position,
                               uint32_t flags);
void AvGhostFollowAgent(AvGhost* ghost, uint32_t agent);
void AvGhostSetBeamTarget(AvGhost* ghost, uint32_t agent);
void AvGhostFaceAgent(AvGhost* ghost, uint32_t agent);
void AvGhostSetDirection(AvGhost* ghost, const Vec2& direction);
void AvGhostSetScale(AvGhost* ghost, float scale);
// Tints the model's first blit texture, when it has one, by the team colour's adjustment.
void AvGhostSetColor(AvGhost* ghost, uint32_t colorId);
void AvGhostPlaySequence(AvGhost* ghost, uint32_t sequenceId);
void AvGhostDestroyAfter(AvGhost* ghost, float seconds);
// Called when the ghost's end starts by its time, not on AvGhostRelease.
void AvGhostSetEndCallback(AvGhost* ghost, AvGhostEndCallback callback);
void AvGhostRelease(AvGhost* ghost);
AvGhost* AvGhostFindByAgent(uint32_t agent); // the water-effect ghost of the agent
bool AvGhostUpdateAll(float seconds, TArray<HGrModel>* drawList);
void AvGhostShutdown();
unsigned AvGhostGetLiveCount();
// The ghost made last of those still live, null without (tests and diagnostics).
AvGhost* AvGhostGetNewest();
