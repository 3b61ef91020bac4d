/*
 * Turns the world matrices set on a model into one matrix per vertex group, and from those into
 * bounding spheres and part bounds. The build lays out the matrix slots, one per group followed by
 * extra ones for world transforms that need their own, and writes a small instruction list of
 * blends and copies. Setters store world matrices through m_worldToCombined and mark the combiner
 * dirty; the update then runs the list in place and refreshes the bounds. Running it overwrites
 * slots that world transforms share with blended groups, so those transforms must be stored again
 * before another dirty update.
 */
#include "Engine/Gr/GrCombiner.h"
#include "Engine/Gr/GrDynaset.h"
#include "Engine/Gr/GrGeoset.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrTransform.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Log.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace
{

constexpr uint32_t END = 0xFFFFFFFF;
unsigned s_rejected = 0; // rejected world transforms in the life of the process

// groupTransforms is one flat list: each group takes the next groupTransformCount[group] entries,
// so readers step through it group by group. The pointers are borrowed from the geoset or dynamic.
struct PartGeometry
{
    unsigned transformCount, groupCount;
    const uint32_t *groupTransformCount, *groupTransforms;
};

// A part without a geoset must have a dynamic, which is then read without a test.
PartGeometry Geometry(const GrSubmodel& part)
{
    PartGeometry g;
    if (part.geoset)
    {
        g.transformCount = IGrGeosetGetTransformCount(part.geoset);
        g.groupCount = IGrGeosetGetGroupCount(part.geoset);
        IGrGeosetGetGroupTransforms(part.geoset, &g.groupTransformCount, &g.groupTransforms);
    }
    else
    {
        g.transformCount = part.dynamic->m_transformCount;
        g.groupCount = part.dynamic->m_groupCount;
        IGrDynamicGetGroupTransforms(part.dynamic, &g.groupTransformCount, &g.groupTransforms);
    }
    return g;
}

bool HasRotationOrScale(const GrMatrix& m)
{
    return (m.flags & (GR_MATRIX_ROTATION | GR_MATRIX_SCALE)) != 0;
}

} // namespace

// Parts share one world transform numbering, so W is the largest transform count and not the sum,
// while groups are numbered through all parts in order. Every world transform ends up with a slot
// of its own. The matrices are zeroed, so they must be set again after a build.
void GrCombinerBuild(GrCombiner* c, unsigned partCount, GrSubmodel* const* parts)
{
    std::vector<PartGeometry> geometry;
    unsigned W = 0;
    c->m_combinedOffset.SetCount(partCount + 1);
    c->m_combinedOffset[0] = 0;
    for (unsigned i = 0; i < partCount; ++i)
    {
        geometry.push_back(Geometry(*parts[i]));
        W = std::max(W, geometry.back().transformCount);
        c->m_combinedOffset[i + 1] = c->m_combinedOffset[i] + geometry.back().groupCount;
    }
    const uint32_t G = c->m_combinedOffset[partCount];
    ASSERT_TEXT(G, "combinedTransformRange");

    std::vector<uint32_t> key(W, END);
    c->m_worldToCombined.SetCount(W);
    c->m_worldToCombined.Fill(END);
    uint32_t T = 0;
    uint32_t g = 0;
    for (unsigned i = 0; i < partCount; ++i)
    {
        const PartGeometry& pg = geometry[i];
        const uint32_t* list = pg.groupTransforms;
        for (unsigned group = 0; group < pg.groupCount; ++group, ++g)
        {
            const uint32_t n = pg.groupTransformCount[group];
            ASSERT_TEXT(n, "transformCount");
            ASSERT_TEXT(n <= 4, "transformCount <= 4");
            T += n;
            // Smaller keys win: first the group with fewest transforms, then the highest group
            // number. Transform 1 in two-transform groups 1 and 2 gets keys 0x1FFFFFF and
            // 0x1FFFFFE and settles in slot 2. That group is the last to read it in the update's
            // order, so overwriting the slot there loses nothing still needed.
            const uint32_t k = n * 0x1000000 - g;
            for (uint32_t t = 0; t < n; ++t)
            {
                const uint32_t w = list[t];
                if (w < W && k < key[w])
                {
                    key[w] = k;
                    c->m_worldToCombined[w] = g;
                }
            }
            list += n;
        }
    }
    uint32_t D = 0, next = G;
    for (int w = (int)W - 1; w >= 0; --w)
    {
        // A key this low means some group uses the transform alone. Its world matrix is stored
        // straight into that group's slot, which needs no instruction; D counts these.
        if (key[w] <= 0x1000000)
            ++D;
        else if (c->m_worldToCombined[w] == END)
            c->m_worldToCombined[w] = next++;
        else
        {
            // Several transforms may have picked the same blended group. The lowest numbered keeps
            // the slot and the others move past the group slots. Going downwards leaves the lower
            // entries untouched while they are compared.
            for (int v = 0; v < w; ++v)
                if (key[v] != END && key[v] > 0x1000000 &&
                    c->m_worldToCombined[v] == c->m_worldToCombined[w])
                {
                    c->m_worldToCombined[w] = next++;
                    break;
                }
        }
    }
    c->m_combinedTransform.SetCount(next);
    c->m_combinedTransform.Zero();
    ASSERT_TEXT(G >= D, "combinedTransformRange >= directPlacements");
    ASSERT_TEXT(T >= G, "totalTransformCount >= combinedTransformRange");

    // Each group costs one word plus one per transform, a directly placed one saves its two words,
    // and four end words close the passes. Groups {0}, {0,1}, {1,2} give G = 3, T = 5, D = 1, so 3
    // + 5 - 2 + 4 = 10 words.
    const uint32_t instructionCount = G + T - 2 * D + 4;
    c->m_instruction.SetCount(0);
    // Largest groups first and ascending within a size: the slot sharing chosen above depends on
    // this order.
    for (uint32_t n = 4; n >= 1; --n)
    {
        g = 0;
        for (unsigned i = 0; i < partCount; ++i)
        {
            const PartGeometry& pg = geometry[i];
            const uint32_t* list = pg.groupTransforms;
            for (unsigned group = 0; group < pg.groupCount; ++group, ++g)
            {
                const uint32_t count = pg.groupTransformCount[group];
                if (count == n && !(n == 1 && list[0] < W && c->m_worldToCombined[list[0]] == g))
                {
                    c->m_instruction.Add(g);
                    // An index outside W is written as 0xFFFFFFFE, which does not end the pass but
                    // exceeds the slot count, so the update rejects the record.
                    for (uint32_t t = 0; t < n; ++t)
                        c->m_instruction.Add(list[t] < W ? c->m_worldToCombined[list[t]] : END - 1);
                }
                list += count;
            }
        }
        c->m_instruction.Add(END);
    }
    ASSERT_TEXT(c->m_instruction.Count() == instructionCount, "instruction == instructionCount");

    c->m_combinedBound.SetCount(G);
    c->m_combinedTransformedBound.SetCount(G);
    c->m_dynasetToBound.SetCount(0);
    for (unsigned i = 0; i < partCount; ++i)
    {
        const uint32_t first = c->m_combinedOffset[i];
        GrBound* bounds = c->m_combinedBound.Ptr() + first;
        if (parts[i]->geoset)
        {
            IGrGeosetComputeGroupBounds(parts[i]->geoset, bounds);
            // Starts the sphere from the untransformed bound; the update replaces it.
            c->m_combinedTransformedBound[first] = {bounds[0].m_center, bounds[0].m_sphereRadius};
        }
        else
        {
            IGrDynamicGetGroupBounds(parts[i]->dynamic, bounds);
            // A dynamic's bound may change after the build, so its slot is remembered and read
            // afresh at each update.
            c->m_dynasetToBound.Add({parts[i]->dynamic, first});
        }
    }
    c->m_combinedDirty = 1;
}

namespace
{

// Short lists are printed whole; otherwise up to nine words from the bad record on, enough for the
// longest record of five words and some of what follows.
void LogBadInstruction(const GrCombiner* c, unsigned position, uint32_t debugId)
{
    const unsigned count = c->m_instruction.Count();
    LogMsg(LOG_ERROR, "GrCombiner: Invalid combine instruction at %u of %u for model 0x%x",
           position, count, debugId);
    std::string words;
    char word[16];
    const unsigned from = count < 8 ? 0 : position;
    const unsigned to = count < 8 ? count : std::min(count, position + 9);
    for (unsigned i = from; i < to; ++i)
    {
        snprintf(word, sizeof word, "%08x ", c->m_instruction[i]);
        words += word;
    }
    LogMsg(LOG_ERROR, count < 8 ? "GrCombiner: All instructions: %s" : "GrCombiner: Instructions: %s",
           words.c_str());
}

} // namespace

// Matrices are recombined only when dirty, but bounds are recomputed on each call that gets past
// the instructions, since dynamics can change without a new transform.
void GrCombinerUpdate(GrCombiner* c, unsigned partCount, GrSubmodel* const* parts, uint32_t debugId)
{
    if (c->m_combinedDirty)
    {
        c->m_combinedDirty = 0;
        const uint32_t slots = c->m_combinedTransform.Count();
        const uint32_t* words = c->m_instruction.Ptr();
        const unsigned count = c->m_instruction.Count();
        unsigned pos = 0;
        GrMatrix* m = c->m_combinedTransform.Ptr();
        for (uint32_t n = 4; n >= 1; --n)
        {
            while (pos < count && words[pos] != END)
            {
                const unsigned start = pos;
                // A record spans pos to pos + n, and all of it must lie inside the list and name
                // existing slots before a matrix is touched.
                bool bad = pos + n >= count;
                for (uint32_t k = 0; !bad && k <= n; ++k)
                    bad = words[pos + k] >= slots;
                if (bad)
                {
                    LogBadInstruction(c, start, debugId);
                    // The rebuild replaces the arrays behind words and m, so the loop cannot go
                    // on. It also marks the combiner dirty again; part bounds keep their previous
                    // values for this call.
                    GrCombinerBuild(c, partCount, parts);
                    return;
                }
                GrMatrix& d = m[words[pos]];
                if (n == 1)
                    d = m[words[pos + 1]];
                else
                {
                    const float scale = n == 4 ? 0.25f : n == 3 ? 0.33333334f : 0.5f;
                    // Summed in a local because the destination slot may also be one of the
                    // sources. Weights are equal, and the flags are merged so that rotation or
                    // scale in one source selects the full transform for the bounds.
                    GrMatrix sum = {};
                    for (uint32_t k = 1; k <= n; ++k)
                    {
                        const GrMatrix& s = m[words[pos + k]];
                        for (int r = 0; r < 3; ++r)
                            for (int col = 0; col < 4; ++col)
                                sum.m[r][col] += s.m[r][col];
                        sum.flags |= s.flags;
                    }
                    for (int r = 0; r < 3; ++r)
                        for (int col = 0; col < 4; ++col)
                            sum.m[r][col] *= scale;
                    d = sum;
                }
                pos += n + 1;
            }
            ++pos; // the pass's end word
        }
    }
    for (const GrDynamicBound& entry : c->m_dynasetToBound)
        c->m_combinedBound[entry.slot] = entry.dynamic->m_bound;

    ASSERT_TEXT(c->m_combinedTransformedBound.Count(), "m_combinedTransformedBound.Count()");
    ASSERT_TEXT(c->m_combinedTransformedBound.Count() == c->m_combinedBound.Count(),
                "m_combinedTransformedBound.Count() == m_combinedBound.Count()");
    // Covers the group slots only; the extra slots behind them have no bound. The largest scale is
    // applied to the radius so the sphere still encloses the group under uneven scaling.
    for (int i = (int)c->m_combinedBound.Count() - 1; i >= 0; --i)
    {
        const GrBound& b = c->m_combinedBound[i];
        const GrMatrix& t = c->m_combinedTransform[i];
        GrSphere& s = c->m_combinedTransformedBound[i];
        if (!HasRotationOrScale(t))
        {
            s.center = {b.m_center.x + t.m[0][3], b.m_center.y + t.m[1][3], b.m_center.z + t.m[2][3]};
            s.radius = b.m_sphereRadius;
        }
        else
        {
            const Vec3 p = b.m_center;
            s.center = {t.m[0][0] * p.x + t.m[0][1] * p.y + t.m[0][2] * p.z + t.m[0][3],
                        t.m[1][0] * p.x + t.m[1][1] * p.y + t.m[1][2] * p.z + t.m[1][3],
                        t.m[2][0] * p.x + t.m[2][1] * p.y + t.m[2][2] * p.z + t.m[2][3]};
            s.radius = b.m_sphereRadius * GrMatrixGetMaxScale(t);
        }
    }
    for (unsigned i = 0; i < partCount; ++i)
    {
        const uint32_t first = c->m_combinedOffset[i];
        const uint32_t r = c->m_combinedOffset[i + 1] - first;
        const GrMatrix& t = c->m_combinedTransform[first];
        GrBound& bound = parts[i]->bound;
        // A single group that is merely moved keeps its whole bound with a shifted centre, which
        // is tighter than one rebuilt from spheres.
        if (r == 1 && !HasRotationOrScale(t))
        {
            bound = c->m_combinedBound[first];
            bound.m_center.x += t.m[0][3];
            bound.m_center.y += t.m[1][3];
            bound.m_center.z += t.m[2][3];
        }
        else
            GrBoundFromSpheres(&bound, r, c->m_combinedTransformedBound.Ptr() + first);
    }
}

namespace
{

// Stores a world matrix in its slot; one too large or not finite is logged and replaced by
// identity.
void IGrCombinerStore(GrCombiner* c, unsigned index, const GrMatrix& given, uint32_t debugId)
{
    ASSERT_TEXT(!(given.flags & GR_MATRIX_SHEAR), "!(m.flags & GR_MATRIX_SHEAR)");
    ASSERT_TEXT(index < c->m_worldToCombined.Count(), "index < m_worldToCombined.Count()");
    GrMatrix& slot = c->m_combinedTransform[c->m_worldToCombined[index]];
    float lengths[3];
    bool bad = false;
    for (int r = 0; r < 3; ++r)
    {
        lengths[r] = given.m[r][0] * given.m[r][0] + given.m[r][1] * given.m[r][1] + given.m[r][2] * given.m[r][2];
        // Squared row lengths overflow to infinity for entries of about 2e19 and more. The
        // translation test is negated so that a NaN, which fails every comparison, is refused too.
        bad |= std::isinf(lengths[r]) | !(std::fabs(given.m[r][3]) < 1000000.0f);
    }
    if (!bad)
    {
        slot = given;
        return;
    }
    // Logging stops after eight matrices for the whole process, so a model that sends bad ones
    // each frame cannot flood the log; the count itself goes on.
    if (s_rejected < 8)
    {
        LogMsg(LOG_ERROR, "Bad transform (index %d) set on model 0x%x. (%f, %f, %f)", (int)index, debugId,
               lengths[0], lengths[1], lengths[2]);
        for (int r = 0; r < 3; ++r)
            LogMsg(LOG_ERROR, "(%f, %f, %f, %f)", given.m[r][0], given.m[r][1], given.m[r][2], given.m[r][3]);
    }
    ++s_rejected;
    GrMatrixSetIdentity(&slot);
}

} // namespace

void GrCombinerSetTransform(GrCombiner* c, unsigned index, uint32_t debugId)
{
    IGrCombinerStore(c, index, *IGrTransformGetCurrent(GR_TRANSFORM_WORLD), debugId);
    c->m_combinedDirty = 1;
}

// Matrix i goes to world transform first + i, each checked on its own, so one bad matrix does not
// stop the rest.
void GrCombinerSetTransforms(GrCombiner* c, unsigned first, unsigned count, const GrMatrix* matrices,
                             uint32_t debugId)
{
    ASSERT_TEXT(first + count <= c->m_worldToCombined.Count(), "first + count <= m_worldToCombined.Count()");
    for (unsigned i = 0; i < count; ++i)
        IGrCombinerStore(c, first + i, matrices[i], debugId);
    c->m_combinedDirty = 1;
}

// A result below the group count is a slot shared with that group. If the group is a blend, the
// slot holds the blended matrix once the update has run.
uint32_t GrCombinerGetSlot(const GrCombiner* c, unsigned index)
{
    ASSERT_TEXT(index < c->m_worldToCombined.Count(), "index < m_worldToCombined.Count()");
    return c->m_worldToCombined[index];
}

// The part's groups are contiguous. The offset table has one entry more than there are parts,
// which makes part + 1 valid for the last one.
void GrCombinerGetPartRange(const GrCombiner* c, unsigned part, uint32_t* first, uint32_t* count)
{
    *first = c->m_combinedOffset[part];
    *count = c->m_combinedOffset[part + 1] - *first;
    ASSERT_TEXT(*first + *count <= c->m_combinedBound.Count(), "offset + count <= m_combinedBound.Count()");
}

// Saved by world transform index and not by slot, so the matrices can be put back after a rebuild
// has assigned different slots.
void GrCombinerSave(const GrCombiner* c, TArray<GrMatrix>* saved)
{
    saved->SetCount(c->m_worldToCombined.Count());
    for (unsigned w = 0; w < c->m_worldToCombined.Count(); ++w)
        (*saved)[w] = c->m_combinedTransform[c->m_worldToCombined[w]];
}

void GrCombinerRestore(GrCombiner* c, const TArray<GrMatrix>& saved)
{
    // The counts may differ after a rebuild: surplus saved matrices are ignored, and transforms
    // beyond the saved ones keep what they hold.
    const unsigned n = std::min(saved.Count(), c->m_worldToCombined.Count());
    for (int w = (int)n - 1; w >= 0; --w)
        c->m_combinedTransform[c->m_worldToCombined[w]] = saved[w];
    c->m_combinedDirty = 1;
}

namespace
{

// Copies raw bytes, so T must be trivially copyable. Empty arrays skip memcpy, which requires
// valid pointers even for zero bytes.
template <typename T>
void CopyArray(TArray<T>* dst, const TArray<T>& src)
{
    dst->SetCount(src.Count());
    if (src.Count())
        memcpy(dst->Ptr(), src.Ptr(), src.Bytes());
}

} // namespace

// The dirty flag is copied along, so a pending combine runs in the copy too. Entries of
// m_dynasetToBound still point at the source's dynamics and take no reference, so those must
// outlive the copy's updates.
void GrCombinerCopy(GrCombiner* dst, const GrCombiner& src)
{
    CopyArray(&dst->m_dynasetToBound, src.m_dynasetToBound);
    CopyArray(&dst->m_combinedBound, src.m_combinedBound);
    dst->m_combinedDirty = src.m_combinedDirty;
    CopyArray(&dst->m_combinedOffset, src.m_combinedOffset);
    CopyArray(&dst->m_combinedTransform, src.m_combinedTransform);
    CopyArray(&dst->m_combinedTransformedBound, src.m_combinedTransformedBound);
    CopyArray(&dst->m_instruction, src.m_instruction);
    CopyArray(&dst->m_worldToCombined, src.m_worldToCombined);
}

// Makes the eight logged rejections available again, so one test's bad matrices do not silence the
// next test's.
void GrCombinerResetForTests()
{
    s_rejected = 0;
}
