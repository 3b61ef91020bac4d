// Model sequences: finding a skeleton's sequences by id, playing one with a cross-fade from the
// one before, explicit blends, partial layers on the transforms a deformer names, and passing a
// sequence on to the models linked to a model.
//
// The state these operations work on (MdlSeqState) is the animation part of an engine model: the
// engine model embeds it and hands it here (its handle functions resolve the handle first).
// Evaluating tracks, advancing the clock and applying blends belong to the animation code; this
// module only chooses sequences and sets their times, flags and weights, marking the state
// changed (MDL_SEQ_MODEL_CHANGED) for that code.
//
// Times are s32 counts of 10-microsecond units; functions taking seconds truncate toward zero.
// A state whose skeleton has no sequences ignores every play, blend and layer request. One
// thread (the one that owns the models); the fallback table is set once at start-up.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Types.h"
#include "Engine/Model/MdlSeqId.h"

struct MdlSequence;
struct MdlSeqKey;
struct MdlSkel;

// Play flags.
enum : uint32_t
{
    MDL_SEQ_FROM_END = 0x1,   // start at the end time
    MDL_SEQ_CUT = 0x2,        // no cross-fade
    MDL_SEQ_NO_RESTART = 0x10, // the current sequence again: only the flags change
};

// Model flags that the sequence operations read and write.
enum : uint32_t
{
    MDL_SEQ_MODEL_FOLLOW = 0x4000,     // follows its parent's sequences when linked
    MDL_SEQ_MODEL_BLENDING = 0x10000,  // an explicit blend runs
    MDL_SEQ_MODEL_REPLAY = 0x80000,    // replays its parent's sequences without restart
    MDL_SEQ_MODEL_CHANGED = 0x4000000, // the animation state changed
};

// The cross-fade of a play: 0.2 s.
constexpr int32_t MDL_SEQ_CROSSFADE = 20000;
// The attach-point key whose linked models never restart what they replay.
constexpr uint32_t MDL_SEQ_ATTACH_NO_RESTART = 36543;

struct MdlSeqLayer
{
    uint32_t flags;
    int32_t time;
    const MdlSequence* sequence;
    uint32_t transform;
    float weight;
};

struct MdlSeqState;

// Visits every model linked to `model`, attach point by attach point, each with its attach
// point's key.
using MdlSeqLinkProc = void (*)(MdlSeqState* model, void (*visit)(MdlSeqState* linked, uint32_t attachKey, void* context),
                                void* context);

struct MdlSeqState
{
    const MdlSkel* skel = nullptr;
    const char16_t* displayName = nullptr; // for messages; the skeleton's name when null
    int32_t blendElapsed = 0;
    float blendWeight = 0;
    int32_t blendTime = 0, rampIn = 0, rampOut = 0;
    uint32_t curFlags = 0;
    int32_t curTime = 0;
    const MdlSequence* cur = nullptr;
    uint32_t prevFlags = 0;
    int32_t prevTime = 0;
    const MdlSequence* prev = nullptr;
    uint32_t modelFlags = 0;
    TArray<MdlSeqLayer> layers{8}; // sorted by transform
    MdlSeqLinkProc links = nullptr;
};

struct MdlSeqInfo
{
    uint32_t id;
    float duration; // seconds
    float value;
};

// The weight of the previous sequence at the blend's elapsed time: rising over the ramp-in,
// falling over the ramp-out, 1 between.
float ModelGetBlendWeight(const MdlSeqState* model);

void ModelPlaySequence(MdlSeqState* model, uint32_t seqIndex, uint32_t flags);
void ModelPlaySequenceById(MdlSeqState* model, MdlSeqId id, uint32_t flags);
// Requires 0 < blendRatio <= 1 and rampIn + rampOut <= blendTime.
void ModelBlendSequence(MdlSeqState* model, uint32_t seqIndex, float offset, float blendTime, float rampInTime,
                        float rampOutTime, float blendRatio);
void ModelGetSequenceRange(const MdlSeqState* model, uint32_t id, uint32_t* count, uint32_t* firstIndex);
// An index past the table is logged and answered for sequence 0.
void ModelGetSequenceInfo(const MdlSeqState* model, uint32_t index, MdlSeqInfo* info);
// The keys of a sequence (null, count 0 for an index past the table).
const MdlSeqKey* ModelGetSequenceKeys(const MdlSeqState* model, uint32_t index, uint32_t* count);
void ModelGetSequenceIds(const MdlSeqState* model, TArray<uint32_t>* ids);
void ModelAddSequenceLayer(MdlSeqState* model, uint32_t id, float weight, uint32_t flags);
void ModelSetSequenceLayerPosition(MdlSeqState* model, uint32_t id, float fraction);
void ModelRemoveSequenceLayer(MdlSeqState* model, uint32_t id);
// The table of fallback ids (0xFFFFFFFF: none) for ids a skeleton lacks; once per process.
void ModelSetSequenceFallbacks(unsigned count, const uint32_t* pairs);
// The sequence for an id: its first, else its fallback's, else the table's first.
const MdlSequence* IMdlSeqFind(const MdlSeqState* model, uint32_t id);
void IMdlSeqPlayById(MdlSeqState* model, uint32_t id, uint32_t flags);

// Tests: forgets the fallback table.
void ModelSeqResetForTests();
