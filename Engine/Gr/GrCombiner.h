// The model transform combiner: every model owns one. Geometry groups blend one to four world
// transforms; callers set world transforms by index and back ends need one combined transform
// per group. The combiner gives each world transform a storage slot (a group's own slot when
// the group uses it alone, else a private slot), builds once per geometry change a flat list of
// averaging instructions, runs it whenever a transform changed, and keeps each group's
// transformed sphere and each part's world bound.
//
// Instruction list: four passes (groups of 4, 3, 2 and 1 transforms), each a run of entries
// {destination slot, source slots...} ended by 0xFFFFFFFF. Engine thread only.
#pragma once

#include "Engine/Gr/GrMatrix.h"

#include "Base/Rtl/Array.h"

struct GrSubmodel;
class CGrDynamic;

struct GrDynamicBound
{
    CGrDynamic* dynamic;
    uint32_t slot; // in m_combinedBound
};

struct GrCombiner
{
    TArray<GrDynamicBound> m_dynasetToBound;
    TArray<GrBound> m_combinedBound;
    uint32_t m_combinedDirty = 1;
    TArray<uint32_t> m_combinedOffset;
    TArray<GrMatrix> m_combinedTransform;
    TArray<GrSphere> m_combinedTransformedBound;
    TArray<uint32_t> m_instruction;
    TArray<uint32_t> m_worldToCombined;
};

// Rebuilds from the parts' geometry; world transforms become zero matrices.
void GrCombinerBuild(GrCombiner* combiner, unsigned partCount, GrSubmodel* const* parts);
// Brings combined transforms, group spheres and part bounds (written into the parts) up to date.
void GrCombinerUpdate(GrCombiner* combiner, unsigned partCount, GrSubmodel* const* parts, uint32_t debugId);
// Stores the current world matrix (checked; a bad one is replaced by identity and logged).
void GrCombinerSetTransform(GrCombiner* combiner, unsigned index, uint32_t debugId);
// Stores world matrices first .. first + count - 1 from a block, each checked as above.
void GrCombinerSetTransforms(GrCombiner* combiner, unsigned first, unsigned count, const GrMatrix* matrices,
                             uint32_t debugId);
uint32_t GrCombinerGetSlot(const GrCombiner* combiner, unsigned index);
// First group and group count of a part.
void GrCombinerGetPartRange(const GrCombiner* combiner, unsigned part, uint32_t* first, uint32_t* count);
// World transforms out before a rebuild and back into the new slots after it.
void GrCombinerSave(const GrCombiner* combiner, TArray<GrMatrix>* saved);
void GrCombinerRestore(GrCombiner* combiner, const TArray<GrMatrix>& saved);
void GrCombinerCopy(GrCombiner* dst, const GrCombiner& src);
// The rejected-transform counter back to 0 (tests).
void GrCombinerResetForTests();
