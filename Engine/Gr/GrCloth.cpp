// Cloth: the simulation, its levels of detail and its output as dynamic geometry.
#include "Engine/Gr/GrCloth.h"

#include "Engine/Gr/GrDynaset.h"
#include "Engine/Gr/GrFvf.h"
#include "Engine/Gr/GrMatrix.h"
#include "Engine/Gr/GrModel.h"

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Math.h"
#include "Base/Rtl/Prop.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace
{

// Moves a mesh as points joined by distance constraints, in fixed steps of CLOTH_STEP, and draws
// it blended between the last two steps. GrClothCreate fills level 0; constraints, shapes, a
// coarse level and soft-lock weights are added through the handle; GrClothUpdate then drives Step,
// and OutputVertices writes the result. Positions start in rest space and are in world space from
// the first step on, so the coarse geometry and the rest lengths belong before it. Locked vertices
// come first in the position arrays, which is why many loops start at m_numLockedVerts.
constexpr float CLOTH_STEP = 1.0f / 30.0f;          // 0.033333335
// A literal of its own, not computed from CLOTH_STEP: change both together, or accelerations no
// longer fit the step.
constexpr float CLOTH_STEP_SQ = 0.0011111113f;       // the step squared
constexpr float CLOTH_TELEPORT_SQ = 1600.0f;         // a move of more than 40 units
constexpr float CLOTH_EPSILON = 1e-8f;
constexpr unsigned CLOTH_MAX_TEXCOORDS = 4;

// One switch for all cloths: at 0, GrClothUpdate does nothing and the vertex and index counts read
// as 0.
int s_clothEnabled = 1;

// The indices refer to the positions of one level. restLength is given in rest space and
// multiplied by the anchor's scale once the cloth runs.
struct ClothConstraint
{
    uint32_t index[2];
    float restLength;
};

// point and axis are in the space of the model's world transform worldIndex and are transformed
// anew on each use. A plane does not use radius, and a sphere's push does not use axis.
struct ClothShape
{
    uint32_t type;
    uint32_t worldIndex;
    Vec3 point;
    Vec3 axis;
    float radius;
};
static_assert(sizeof(ClothShape) == 36);

// Rebuilds one vertex that the coarse level leaves out, as a weighted sum of three coarse
// vertices. The 18 bytes of data are padded to 20.
struct ClothRefine
{
    float weight[3];
    uint16_t index[3];
};
static_assert(sizeof(ClothRefine) == 20);

// One level of detail: the simulated positions and what holds them.
struct ClothPositionSet
{
    TArray<Vec3> current{64};
    TArray<Vec3> previous{64};
    TArray<ClothConstraint> constraints{21};
    // The locked vertices before and after skinning: lockedRest stays as SetupLevel stored it,
    // while lockedWorld is refilled in each step.
    TArray<Vec3> lockedRest{64};
    TArray<Vec3> lockedWorld{64};

    unsigned GetPositionCount() const { return current.Count(); }
};

inline Vec3 ClothSub(const Vec3& a, const Vec3& b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

inline Vec3 ClothMad(const Vec3& a, const Vec3& b, float s)
{
    return {a.x + b.x * s, a.y + b.y * s, a.z + b.z * s};
}

inline float ClothDot(const Vec3& a, const Vec3& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// Translation is in the fourth column, so a point takes it and ClothTransformVector leaves it out.
inline Vec3 ClothTransformPoint(const GrMatrix& m, const Vec3& p)
{
    return {m.m[0][0] * p.x + m.m[0][1] * p.y + m.m[0][2] * p.z + m.m[0][3],
            m.m[1][0] * p.x + m.m[1][1] * p.y + m.m[1][2] * p.z + m.m[1][3],
            m.m[2][0] * p.x + m.m[2][1] * p.y + m.m[2][2] * p.z + m.m[2][3]};
}

inline Vec3 ClothTransformVector(const GrMatrix& m, const Vec3& v)
{
    return {m.m[0][0] * v.x + m.m[0][1] * v.y + m.m[0][2] * v.z,
            m.m[1][0] * v.x + m.m[1][1] * v.y + m.m[1][2] * v.z,
            m.m[2][0] * v.x + m.m[2][1] * v.y + m.m[2][2] * v.z};
}

inline Vec3 ClothTranslation(const GrMatrix& m)
{
    return {m.m[0][3], m.m[1][3], m.m[2][3]};
}

// Vertex writers by texture set count and side: position, normal (negated for the back) and the
// texture sets.
template <unsigned TexCoords, bool Back>
void ClothWrite(void* dest, const Vec3* positions, const Vec3* normals, const float* texCoords,
                unsigned count)
{
    float* out = (float*)dest;
    for (unsigned i = 0; i < count; ++i)
    {
        *out++ = positions[i].x;
        *out++ = positions[i].y;
        *out++ = positions[i].z;
        // Back is a template constant, so the test is settled at compile time. Subtracting from 0
        // keeps a zero component at +0, where a unary minus would give -0.
        if (Back)
        {
            *out++ = 0 - normals[i].x;
            *out++ = 0 - normals[i].y;
            *out++ = 0 - normals[i].z;
        }
        else
        {
            *out++ = normals[i].x;
            *out++ = normals[i].y;
            *out++ = normals[i].z;
        }
        // The source pointer walks on through all vertices, so the caller passes the start of the
        // texture coordinates again for the back side.
        for (unsigned k = 0; k < 2 * TexCoords; ++k)
            *out++ = *texCoords++;
    }
}

using ClothWriteProc = void (*)(void*, const Vec3*, const Vec3*, const float*, unsigned);

ClothWriteProc ClothWriter(unsigned texCoordCount, bool back)
{
    // The row is the side and the column the set count less one: two sets on the back is
    // s_writers[1][1].
    static const ClothWriteProc s_writers[2][CLOTH_MAX_TEXCOORDS] = {
        {ClothWrite<1, false>, ClothWrite<2, false>, ClothWrite<3, false>, ClothWrite<4, false>},
        {ClothWrite<1, true>, ClothWrite<2, true>, ClothWrite<3, true>, ClothWrite<4, true>},
    };
    ASSERT_TEXT(texCoordCount >= 1 && texCoordCount <= CLOTH_MAX_TEXCOORDS, "output");
    return s_writers[back ? 1 : 0][texCoordCount - 1];
}

// Scratch arrays of every cloth's output, grown to the largest vertex count so far.
struct ClothScratch
{
    TArray<Vec3> skinned{64};
    TArray<Vec3> positions{64};
    TArray<Vec3> normals{64};
};

ClothScratch& ClothScratchArrays(unsigned count)
{
    // Shared by all cloths, so the contents hold only until the next cloth asks for them; two
    // outputs must not overlap in time.
    static ClothScratch s_scratch;
    // The three arrays are resized together, so the count of one speaks for all of them.
    if (s_scratch.positions.Count() < count)
    {
        s_scratch.skinned.SetCount(count);
        s_scratch.positions.SetCount(count);
        s_scratch.normals.SetCount(count);
    }
    return s_scratch;
}

class CGrCloth final : public CGrDynamic
{
public:
    CGrCloth(unsigned groupCount, const uint32_t* groupTransformCount, unsigned transformListCount,
             const uint32_t* transformList)
        : CGrDynamic(groupCount, groupTransformCount, transformListCount, transformList)
    {
        GrMatrixSetIdentity(&m_anchor);
        GrMatrixSetIdentity(&m_anchorPrev);
    }

    uint32_t Query() override { return m_debugId; }
    GrFvf GetVertexFvf() override { return m_fvf; }
    // The index buffer already holds the back faces of a two-sided cloth, so this count is not
    // doubled, while the vertex count is.
    unsigned GetIndexCount() override { return s_clothEnabled ? m_ib[m_lodLevel].Count() : 0; }
    unsigned GetVertexCount() override
    {
        // OutputVertices asserts the full counts, so it is not to be called with the zeros of a
        // disabled cloth.
        return s_clothEnabled ? m_lodVertexCount[m_lodLevel] * (m_twoSided ? 2 : 1) : 0;
    }
    void OutputVertices(unsigned vertexCount, void* dest, GrFvf destFvf, unsigned indexCount,
                        uint16_t* destIndices, const GrMatrix* matrices, const GrMatrix* viewMatrix,
                        int* transformed, unsigned flags) override;

    void SetupLevel(unsigned level, unsigned n, unsigned stride, const uint8_t* vertices,
                    unsigned indexCount, const uint16_t* indices);
    void ScaleRestLengths(float factor);
    void Step(float dt, unsigned iterations, CGrModel* model, unsigned part, Vec3 a, float inertia);
    void Relax(ClothPositionSet& set);
    void ApplyShapes(CGrModel* model, Vec3* positions, unsigned count);
    void ComputeNormals();

    // Level 0 is the full mesh and level 1 the coarse one; the coarse vertices are the first ones
    // of level 0.
    ClothPositionSet m_cps[2];
    uint32_t m_debugId = 0;
    // Holds the masked flag bit, not necessarily 1, so it is tested and not used in arithmetic.
    uint32_t m_twoSided = 0;
    // Set until the first step has moved the rest positions into the world.
    uint32_t m_resetPending = 1;
    uint32_t m_flags = 0;
    GrFvf m_fvf = 0;
    // Front triangles, followed for a two-sided cloth by the same number of back triangles whose
    // indices are offset by the vertex count.
    TArray<uint16_t> m_ib[2] = {TArray<uint16_t>(128), TArray<uint16_t>(128)};
    GrMatrix m_anchor;
    GrMatrix m_anchorPrev;
    // The scale that the rest lengths carry at present; Step multiplies them by the ratio to a new
    // scale.
    float m_anchorScale = 1;
    uint32_t m_lodLevel = 0;
    // Time until the next step, from 0 to CLOTH_STEP. OutputVertices derives its blend factor from
    // it.
    float m_timeLeft = 0;
    // This and m_normalsPrev keep the vertex count of the active level; ComputeNormals and
    // OutputVertices assert that they agree.
    TArray<Vec3> m_normals{21};
    TArray<Vec3> m_normalsPrev{21};
    uint32_t m_numLockedVerts = 0;
    uint32_t m_numLodLevels = 1;
    TArray<ClothShape> m_shapes{7};
    TArray<ClothRefine> m_refine{12};
    uint32_t m_stride = 0;
    TArray<float> m_texCoords{64};
    uint32_t m_texCoordCount = 0;
    uint32_t m_lodVertexCount[2] = {0, 0};
    // One group per vertex with GR_CLOTH_ALL_VERTEX_GROUPS, otherwise one per locked vertex.
    // Values are below m_groupCount or 0, and entry 0 also selects the anchor.
    TArray<uint32_t> m_vertGroups{64};
    TArray<Vec3> m_restPositions{64};
    // Starts at the first unlocked vertex, so vertex i reads entry i - m_numLockedVerts.
    TArray<float> m_softLock{64};
};

// Reads m_twoSided and m_numLockedVerts, which must be set before the call. Each source vertex
// must begin with its position.
void CGrCloth::SetupLevel(unsigned level, unsigned n, unsigned stride, const uint8_t* vertices,
                          unsigned indexCount, const uint16_t* indices)
{
    ClothPositionSet& set = m_cps[level];
    m_lodVertexCount[level] = n;
    set.current.SetCountZero(n);
    set.previous.SetCountZero(n);
    TArray<uint16_t>& ib = m_ib[level];
    ib.SetCount(0);
    ib.Append(indices, indexCount);
    if (m_twoSided)
    {
        // Back faces use the second copy of the vertices and the reverse winding: with n = 4,
        // triangle 0, 1, 2 gains 6, 5, 4. The halves are equal for an index count divisible by
        // three, which ComputeNormals relies on. Offset indices must still fit 16 bits.
        for (unsigned t = 0; t + 2 < indexCount; t += 3)
        {
            ib.Add((uint16_t)(indices[t + 2] + n));
            ib.Add((uint16_t)(indices[t + 1] + n));
            ib.Add((uint16_t)(indices[t] + n));
        }
    }
    for (unsigned i = 0; i < n; ++i)
        memcpy(&set.current[i], vertices + (size_t)i * stride, sizeof(Vec3));
    set.lockedRest.SetCount(m_numLockedVerts);
    for (unsigned i = 0; i < m_numLockedVerts; ++i)
        set.lockedRest[i] = set.current[i];
    set.lockedWorld.SetCountZero(m_numLockedVerts);
    // Equal current and previous positions mean no velocity, so the cloth starts at rest.
    for (unsigned i = 0; i < n; ++i)
        set.previous[i] = set.current[i];
}

// Both levels are scaled, not just the active one, so a later GrClothSetLod finds matching
// lengths.
void CGrCloth::ScaleRestLengths(float factor)
{
    for (ClothPositionSet& set : m_cps)
        for (ClothConstraint& c : set.constraints)
            c.restLength *= factor;
}

// Moves both ends of a constraint towards its rest length, in place, so each constraint sees the
// corrections of those before it. Locked vertices are moved too; Step puts them back afterwards.
void CGrCloth::Relax(ClothPositionSet& set)
{
    Vec3* p = set.current.Ptr();
    for (const ClothConstraint& c : set.constraints)
    {
        const float r = c.restLength;
        // Written as a negation so that a NaN length is skipped along with zero and negative ones.
        if (!(r > 0))
            continue; // a zero rest length is already satisfied: there is no direction to pull in
        Vec3& p0 = p[c.index[0]];
        Vec3& p1 = p[c.index[1]];
        const Vec3 d = ClothSub(p1, p0);
        const float f = ClothDot(d, d) + r * r;
        float invTwoR = 2 * r, invF = f;
        MathReciprocal(&invTwoR);
        MathReciprocal(&invF);
        // One Newton step for the square root, starting from r, avoids a real root and is exact at
        // |d| = r. With r = 1 and |d| = 2: f = 5, h = 2.5, g = 0.4 and k = 0.3, so each end moves
        // 0.6 and the distance becomes 0.8. Further iterations close the rest.
        const float h = f * invTwoR;                         // about |d|
        // The cap weakens the correction of short constraints: r = 0.5 and |d| = 0.6 would give
        // 1.64 and use 1.
        const float g = std::min(2 * r * invF, 1.0f);        // about 1 / |d|
        // Negative when the ends are too close, which pushes them apart. Coinciding ends have d =
        // 0 and do not move.
        const float k = g * (h - r) * 0.5f;
        p0 = ClothMad(p0, d, k);
        p1 = ClothMad(p1, d, -k);
    }
}

// Pushes unlocked vertices out of the shapes, in the order the shapes were added, so where shapes
// overlap the later one has the last word.
void CGrCloth::ApplyShapes(CGrModel* model, Vec3* positions, unsigned count)
{
    for (const ClothShape& shape : m_shapes)
    {
        const GrMatrix& w = *IGrModelGetWorldTransform(model, shape.worldIndex);
        const Vec3 centre = ClothTransformPoint(w, shape.point);
        Vec3 axis = ClothTransformVector(w, shape.axis);
        float len = ClothDot(axis, axis);
        // The axis need not be given at unit length, but it must not be zero; dividing it out here
        // also removes the scale of the transform.
        const float inv = MathInvSqrt(&len);
        axis = {axis.x * inv, axis.y * inv, axis.z * inv};
        // Under uneven scaling the largest scale counts, so the shape stays round.
        const float r = shape.radius * GrMatrixGetMaxScale(w);
        const float r2 = r * r;
        switch (shape.type)
        {
        case GR_CLOTH_SHAPE_CYLINDER:
            for (unsigned i = m_numLockedVerts; i < count; ++i)
            {
                const Vec3 v = ClothSub(positions[i], centre);
                const float t = ClothDot(v, axis);
                // The cylinder starts at its point and has no far end: vertices behind the point
                // are left alone.
                if (t < 0)
                    continue;
                const Vec3 q = ClothMad(v, axis, -t);
                const float u = ClothDot(q, q);
                // Rebuilds the position from its place on the axis plus the radial part q
                // stretched towards length r, with |q| estimated as in Relax. A vertex exactly on
                // the axis has q = 0 and stays there.
                if (u < r2)
                    positions[i] = ClothMad(ClothMad(centre, axis, t), q, r / ((r2 + u) / (2 * r) + CLOTH_EPSILON));
            }
            break;
        case GR_CLOTH_SHAPE_PLANE:
        {
            // The axis is the plane's normal, and e its distance from the origin along it. A
            // vertex below is lifted straight along the normal by the missing distance.
            const float e = ClothDot(axis, centre);
            for (unsigned i = m_numLockedVerts; i < count; ++i)
            {
                const float side = ClothDot(axis, positions[i]);
                if (side < e)
                    positions[i] = ClothMad(positions[i], axis, e - side);
            }
            break;
        }
        case GR_CLOTH_SHAPE_SPHERE:
            for (unsigned i = m_numLockedVerts; i < count; ++i)
            {
                const Vec3 v = ClothSub(positions[i], centre);
                const float u = ClothDot(v, v);
                // The estimate of |v| is not below the true length, so a push ends at or just
                // inside the surface. With r = 1 and |v| = 0.5 the factor is 1 / 0.625 = 1.6 and
                // the vertex lands at 0.8; repeated iterations bring it closer.
                if (u < r2)
                    positions[i] = ClothMad(centre, v, r / ((r2 + u) / (2 * r) + CLOTH_EPSILON));
            }
            break;
        default:
            ASSERT_FAIL("No valid case for switch variable 'curr->type'");
        }
    }
}

void CGrCloth::ComputeNormals()
{
    ASSERT_TEXT(m_normals.Count() == m_normalsPrev.Count(), "a.Count() == b.Count()");
    // The last normals become the previous ones for the blend in OutputVertices; the older array
    // is cleared and refilled.
    std::swap(m_normals, m_normalsPrev);
    m_normals.Zero();
    const Vec3* p = m_cps[m_lodLevel].current.Ptr();
    const TArray<uint16_t>& ib = m_ib[m_lodLevel];
    // Back triangles index the second vertex copy, which lies beyond the position and normal
    // arrays, so they must be left out.
    const unsigned front = m_twoSided ? ib.Count() / 2 : ib.Count();
    Vec3* n = m_normals.Ptr();
    for (unsigned t = 0; t + 3 <= front; t += 3)
    {
        const unsigned a = ib[t], b = ib[t + 1], c = ib[t + 2];
        const Vec3 e1 = ClothSub(p[b], p[a]), e2 = ClothSub(p[c], p[a]);
        // Left unnormalised: its length is twice the triangle's area, so larger triangles weigh
        // more in a shared vertex.
        const Vec3 x = {e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z, e1.x * e2.y - e1.y * e2.x};
        for (unsigned v : {a, b, c})
            n[v] = {n[v].x + x.x, n[v].y + x.y, n[v].z + x.z};
    }
    // Without the flag the area-weighted sums are kept as they are, with lengths other than 1.
    if (!(m_flags & GR_CLOTH_NORMALIZE))
        return;
    for (Vec3& v : m_normals)
    {
        // The integer-bit estimate of 1 / sqrt with one tuned Newton step.
        const float l2 = ClothDot(v, v);
        uint32_t bits;
        memcpy(&bits, &l2, 4);
        // For l2 = 4 this gives exactly y0 = 0.5, and the next step leaves it there. For l2 = 0 it
        // gives a large but finite number, so a zero normal stays zero instead of becoming NaN.
        bits = (0xBE800000u - bits) >> 1;
        float y0;
        memcpy(&y0, &bits, 4);
        const float y = y0 * (1.47f - 0.47f * l2 * y0 * y0);
        v = {v.x * y, v.y * y, v.z * y};
    }
}

void CGrCloth::Step(float dt, unsigned iterations, CGrModel* model, unsigned part, Vec3 a, float inertia)
{
    // Counts down to the next step and runs at most one a call. From 0.02 a dt of 0.025 leaves
    // -0.005, so a step runs and about 0.0283 remains. After a long dt the sum is still negative
    // and is set to 0, which drops the excess time.
    m_timeLeft -= dt;
    if (m_timeLeft > 0)
        return;
    m_timeLeft += CLOTH_STEP;
    if (m_timeLeft < 0)
        m_timeLeft = 0;
    // Keeps the division by inertia below defined.
    if (inertia == 0)
        inertia = CLOTH_EPSILON;

    m_debugId = IGrModelGetDebugId(model);
    const GrMatrix* transforms;
    const unsigned transformCount = IGrModelGetPartTransforms(model, part, &transforms);
    // Vertex groups index this array and were checked against m_groupCount when the cloth was
    // created.
    ASSERT_TEXT(transformCount >= m_groupCount, "transformCount >= m_groupCount");
    // Without a vertex group the cloth hangs on the part's first transform.
    const GrMatrix& anchor = transforms[m_vertGroups.Count() ? m_vertGroups[0] : 0];

    ClothPositionSet& set = m_cps[m_lodLevel];
    const unsigned n = set.GetPositionCount();
    bool jump = false;
    // Until now previous holds rest positions. They go through the anchor into the world, and the
    // lengths take on its scale. Setting both anchors here makes the move below zero, so the jump
    // test cannot fire as well.
    if (m_resetPending)
    {
        m_anchor = m_anchorPrev = anchor;
        m_anchorScale = GrMatrixGetMaxScale(anchor);
        if (m_anchorScale != 1)
            ScaleRestLengths(m_anchorScale);
        for (unsigned i = 0; i < n; ++i)
            set.current[i] = set.previous[i] = ClothTransformPoint(anchor, set.previous[i]);
        m_resetPending = 0;
        jump = true;
    }
    const Vec3 move = ClothSub(ClothTranslation(anchor), ClothTranslation(m_anchor));
    if (ClothDot(move, move) > CLOTH_TELEPORT_SQ)
    {
        // Carries the whole cloth along by the anchor's move and clears its velocity, so a
        // teleport does not stretch or fling it.
        for (unsigned i = 0; i < n; ++i)
            set.current[i] = set.previous[i] = ClothMad(set.previous[i], move, 1);
        jump = true;
    }
    // Must read m_anchor before the next line replaces it. After a jump both are equal, so output
    // does not blend across the gap.
    m_anchorPrev = jump ? anchor : m_anchor;
    m_anchor = anchor;

    const float scale = GrMatrixGetMaxScale(anchor);
    // The lengths already carry the old scale, so they take the ratio: from 2 to 3 is a factor of
    // 1.5. After a reset the scales agree and nothing is applied twice.
    if (std::fabs(scale - m_anchorScale) > CLOTH_EPSILON)
    {
        if (m_anchorScale > 0)
            ScaleRestLengths(scale / m_anchorScale);
        m_anchorScale = scale;
    }

    Vec3 v = ClothSub(ClothTranslation(m_anchor), ClothTranslation(m_anchorPrev));
    float l = ClothDot(v, v);
    MathSqrt(&l);
    if (l > CLOTH_EPSILON && !jump)
    {
        // The anchor's velocity over the step, divided by the inertia, leaves the acceleration.
        const float k = (-l / CLOTH_STEP) / inertia / l;
        // k comes to -1 / (CLOTH_STEP * inertia), so the cloth lags behind the anchor. A move of 1
        // unit in a step is a speed of 30, which adds an acceleration of 30 against the move at
        // inertia 1, and 15 at inertia 2.
        a = ClothMad(a, v, k);
    }

    ASSERT_TEXT(m_vertGroups.Count() >= m_numLockedVerts, "m_vertGroups.Count() >= m_numLockedVerts");
    Vec3* cur = set.current.Ptr();
    Vec3* prev = set.previous.Ptr();
    const Vec3 da = {a.x * CLOTH_STEP_SQ, a.y * CLOTH_STEP_SQ, a.z * CLOTH_STEP_SQ};
    // Verlet integration: the velocity is the difference of the two arrays. With cur = 10, prev =
    // 9 and da = -0.1 the new value is 10.9. It overwrites prev, and the swap below makes it
    // current and the old current previous.
    for (unsigned i = 0; i < n; ++i)
        prev[i] = {2 * cur[i].x - prev[i].x + da.x, 2 * cur[i].y - prev[i].y + da.y,
                   2 * cur[i].z - prev[i].z + da.z};
    std::swap(set.current, set.previous);
    // The pointer is fetched again because the swap exchanged the arrays.
    cur = set.current.Ptr();

    // The targets depend on the transforms alone, so once per step is enough, ahead of the
    // iterations.
    IGrTransformPointsByIndex(set.lockedWorld.Ptr(), set.lockedRest.Ptr(), m_vertGroups.Ptr(),
                              transforms, m_numLockedVerts);
    // Locks come last so that the other two passes cannot leave a locked vertex displaced. At
    // least one iteration is needed to place them.
    for (unsigned it = 0; it < iterations; ++it)
    {
        Relax(set);
        ApplyShapes(model, cur, n);
        if (m_numLockedVerts)
            memcpy(cur, set.lockedWorld.Ptr(), (size_t)m_numLockedVerts * sizeof(Vec3));
    }
    // Discards the velocity that the constraints and shapes have just caused, so the cloth settles
    // at the new place without a swing.
    if (jump)
        memcpy(set.previous.Ptr(), cur, (size_t)n * sizeof(Vec3));

    // The box of the positions, in the anchor's space: all eight corners through its inverse.
    if (n)
    {
        const float inf = std::numeric_limits<float>::infinity();
        Vec3 lo = {inf, inf, inf}, hi = {-inf, -inf, -inf};
        for (unsigned i = 0; i < n; ++i)
        {
            lo = {std::min(lo.x, cur[i].x), std::min(lo.y, cur[i].y), std::min(lo.z, cur[i].z)};
            hi = {std::max(hi.x, cur[i].x), std::max(hi.y, cur[i].y), std::max(hi.z, cur[i].z)};
        }
        GrMatrix inverse = m_anchor;
        GrMatrixInverse(&inverse);
        Vec3 blo = {inf, inf, inf}, bhi = {-inf, -inf, -inf};
        for (unsigned c = 0; c < 8; ++c)
        {
            // The bits of c choose the corner: c = 5 takes hi.x, lo.y, hi.z. A rotated box needs
            // all eight to find its new extremes.
            const Vec3 corner = {(c & 1) ? hi.x : lo.x, (c & 2) ? hi.y : lo.y, (c & 4) ? hi.z : lo.z};
            const Vec3 p = ClothTransformPoint(inverse, corner);
            blo = {std::min(blo.x, p.x), std::min(blo.y, p.y), std::min(blo.z, p.z)};
            bhi = {std::max(bhi.x, p.x), std::max(bhi.y, p.y), std::max(bhi.z, p.z)};
        }
        IGrDynamicSetBound(this, &blo, &bhi);
    }
    ComputeNormals();
}

void CGrCloth::OutputVertices(unsigned vertexCount, void* dest, GrFvf destFvf, unsigned indexCount,
                              uint16_t* destIndices, const GrMatrix* matrices, const GrMatrix*,
                              int* transformed, unsigned)
{
    ASSERT_TEXT(destFvf == m_fvf, "vertexFvf == m_fvf");
    ASSERT_TEXT(indexCount == m_ib[m_lodLevel].Count(), "indexCount == m_ib[m_lodLevel].Count()");
    *transformed = 1;
    const unsigned n = m_lodVertexCount[m_lodLevel];
    ASSERT_TEXT(vertexCount == n * (m_twoSided ? 2 : 1), "vertexCount");
    ASSERT_TEXT(n <= m_restPositions.Count(), "verts <= m_restPositions.Count()");
    ASSERT_TEXT(n == m_normals.Count() && n == m_normalsPrev.Count(),
                "verts == m_normals.Count() && verts == m_normalsPrev.Count()");
    ASSERT_TEXT(m_vertGroups.Count() >= m_numLockedVerts, "m_vertGroups.Count() >= m_numLockedVerts");

    // Share of the step that has passed: a full CLOTH_STEP left gives 0 and the previous
    // positions, 0 left gives 1 and the current ones.
    const float f = 1 - m_timeLeft / CLOTH_STEP;
    GrMatrix between;
    for (unsigned r = 0; r < 3; ++r)
        for (unsigned c = 0; c < 4; ++c)
            between.m[r][c] = m_anchorPrev.m[r][c] + f * (m_anchor.m[r][c] - m_anchorPrev.m[r][c]);
    between.flags = m_anchorPrev.flags | m_anchor.flags;
    GrMatrixInverse(&between);
    GrMatrix c;
    // Takes simulated world positions out of the blended anchor's space and places them by
    // matrices[0], so the cloth follows the matrices of this draw, not those of the last step.
    GrMatrixMultiply(&c, matrices[0], between);

    ClothScratch& scratch = ClothScratchArrays(n);
    Vec3* out = scratch.positions.Ptr();
    Vec3* normals = scratch.normals.Ptr();
    const ClothPositionSet& set = m_cps[m_lodLevel];
    // Locked vertices bypass the simulation and are skinned from the rest pose, so they stay
    // attached between steps.
    IGrTransformPointsByIndex(out, m_restPositions.Ptr(), m_vertGroups.Ptr(), matrices, m_numLockedVerts);
    for (unsigned i = m_numLockedVerts; i < n; ++i)
        out[i] = ClothTransformPoint(c, ClothMad(set.previous[i], ClothSub(set.current[i], set.previous[i]), f));
    // Soft lock: between the simulated and the skinned position. A cloth told that every vertex
    // has a group but given no weights draws its simulated positions.
    if ((m_flags & GR_CLOTH_ALL_VERTEX_GROUPS) && m_softLock.Count() && n > m_numLockedVerts)
    {
        ASSERT_TEXT(m_vertGroups.Count() >= n, "m_vertGroups.Count() >= verts");
        // The weights are counted for level 0. The coarse level uses the first of them, as its
        // vertices are the first of level 0.
        ASSERT_TEXT(m_softLock.Count() == m_cps[0].GetPositionCount() - m_numLockedVerts,
                    "m_softLock.Count() == m_cps[0].GetPositionCount() - m_numLockedVerts");
        Vec3* skinned = scratch.skinned.Ptr();
        IGrTransformPointsByIndex(skinned, m_restPositions.Ptr(), m_vertGroups.Ptr(), matrices, n);
        // Weight 0 keeps the simulated position, weight 1 takes the skinned one.
        for (unsigned i = m_numLockedVerts; i < n; ++i)
            out[i] = ClothMad(out[i], ClothSub(skinned[i], out[i]), m_softLock[i - m_numLockedVerts]);
    }
    for (unsigned i = 0; i < n; ++i)
    {
        // Only level 0 blends its normals; the coarse level shows those of the latest step.
        const Vec3 normal = m_lodLevel == 0
                                ? ClothMad(m_normalsPrev[i], ClothSub(m_normals[i], m_normalsPrev[i]), f)
                                : m_normals[i];
        normals[i] = ClothTransformVector(c, normal);
    }
    ClothWriter(m_texCoordCount, false)(dest, out, normals, m_texCoords.Ptr(), n);
    // The back copy starts n vertices on, matching the index offset from SetupLevel.
    if (m_twoSided)
        ClothWriter(m_texCoordCount, true)((uint8_t*)dest + (size_t)m_stride * n, out, normals,
                                            m_texCoords.Ptr(), n);
    if (indexCount)
        memcpy(destIndices, m_ib[m_lodLevel].Ptr(), (size_t)indexCount * 2);
}

// Two checks: the handle must give a dynamic geometry, and that must be a cloth and not another
// class derived from CGrDynamic.
CGrCloth* ClothFromHandle(HGrCloth cloth)
{
    CGrDynamic* dynamic = IGrDynamicFromHandle(cloth.rec);
    ASSERT_TEXT(dynamic, "ptr");
    CGrCloth* ptr = dynamic_cast<CGrCloth*>(dynamic);
    ASSERT_TEXT(ptr, "ptr->m_type == type");
    return ptr;
}

} // namespace

HGrCloth GrClothCreate(unsigned texCoordCount, unsigned vertexCount, const float* vertices,
                       unsigned indexCount, const uint16_t* indices, unsigned numLockedVerts,
                       const uint32_t* vertexGroups, unsigned groupCount,
                       const uint32_t* groupTransformCount, unsigned transformListCount,
                       const uint32_t* transformList, uint32_t flags)
{
    ASSERT_TEXT(texCoordCount >= 1 && texCoordCount <= CLOTH_MAX_TEXCOORDS, "output");
    ASSERT_TEXT(numLockedVerts <= vertexCount, "numLockedVerts <= vertexCount");
    CGrCloth* cloth = new CGrCloth(groupCount, groupTransformCount, transformListCount, transformList);
    cloth->m_texCoordCount = texCoordCount;
    cloth->m_fvf = GR_FVF_POSITION | GR_FVF_NORMAL | GR_FVF_TEXCOORDS(texCoordCount);
    cloth->m_stride = GrFvfGetStride(cloth->m_fvf);
    cloth->m_twoSided = flags & GR_CLOTH_TWO_SIDED;
    cloth->m_flags = flags;
    cloth->m_numLockedVerts = numLockedVerts;

    // The input has no normals, so its stride differs from m_stride: with one texture set 20 bytes
    // come in and 32 go out.
    const unsigned stride = 12 + 8 * texCoordCount;
    const uint8_t* bytes = (const uint8_t*)vertices;
    cloth->m_restPositions.SetCount(vertexCount);
    cloth->m_texCoords.SetCount(vertexCount * 2 * texCoordCount);
    for (unsigned i = 0; i < vertexCount; ++i)
    {
        memcpy(&cloth->m_restPositions[i], bytes + (size_t)i * stride, sizeof(Vec3));
        memcpy(cloth->m_texCoords.Ptr() + (size_t)i * 2 * texCoordCount, bytes + (size_t)i * stride + 12,
               8 * texCoordCount);
    }

    const unsigned groups = (flags & GR_CLOTH_ALL_VERTEX_GROUPS) ? vertexCount : numLockedVerts;
    // Zero filling makes group 0 the fallback, both for a null vertexGroups and for entries out of
    // range.
    cloth->m_vertGroups.SetCountZero(groups);
    unsigned bad = 0;
    for (unsigned i = 0; vertexGroups && i < groups; ++i)
    {
        if (vertexGroups[i] < cloth->m_groupCount)
            cloth->m_vertGroups[i] = vertexGroups[i];
        else
            ++bad;
    }
    if (bad)
        LogMsg(LOG_ERROR, "Cloth: %u vertex groups beyond the %u groups of the geometry read as group 0.\n",
               bad, cloth->m_groupCount);

    cloth->m_normals.SetCountZero(vertexCount);
    cloth->m_normalsPrev.SetCountZero(vertexCount);
    // Needs the fields set above, in particular the side flag and the number of locked vertices.
    cloth->SetupLevel(0, vertexCount, stride, bytes, indexCount, indices);
    ASSERT(PropIsInteractive());
    return HandleCreate<HGrCloth>(cloth);
}

// Replaces the level's list. Lengths are stored as given and take the anchor's scale in Step's
// reset, so they are to be set before the first step. Level 1 is accepted once
// GrClothSetLodGeometry has run.
void GrClothSetConstraints(HGrCloth clothHandle, unsigned level, unsigned count, const uint16_t* pairs,
                           const float* restLengths)
{
    CGrCloth* cloth = ClothFromHandle(clothHandle);
    ASSERT_TEXT(level < cloth->m_numLodLevels, "level < m_numLodLevels");
    ClothPositionSet& set = cloth->m_cps[level];
    set.constraints.SetCount(count);
    for (unsigned i = 0; i < count; ++i)
    {
        ClothConstraint& c = set.constraints[i];
        c = {{pairs[2 * i], pairs[2 * i + 1]}, restLengths[i]};
        ASSERT_TEXT(c.index[0] < set.GetPositionCount(), "curr->index[0] < m_count");
        ASSERT_TEXT(c.index[1] < set.GetPositionCount(), "curr->index[1] < m_count");
    }
    // Relax works through the list in order and in place, so sorting makes the sequence of
    // corrections independent of the order of the pairs passed in.
    std::sort(set.constraints.begin(), set.constraints.end(), [](const ClothConstraint& x, const ClothConstraint& y) {
        return x.index[0] != y.index[0] ? x.index[0] < y.index[0] : x.index[1] < y.index[1];
    });
}

void GrClothAddShape(HGrCloth clothHandle, uint32_t type, unsigned worldIndex, const Vec3* point,
                     const Vec3* axis, float radius)
{
    // Rejected here so that the switch in ApplyShapes does not meet an unknown type in the middle
    // of a step.
    ASSERT_TEXT(type <= GR_CLOTH_SHAPE_SPHERE, "No valid case for switch variable 'curr->type'");
    ClothFromHandle(clothHandle)->m_shapes.Add({type, worldIndex, *point, *axis, radius});
}

// Defines the coarse level once, from the first vertexCount vertices of level 0. Call it before
// the first step, while those positions are still the rest pose that lockedRest needs.
void GrClothSetLodGeometry(HGrCloth clothHandle, unsigned vertexCount, unsigned indexCount,
                           const uint16_t* indices, const float* refineWeights,
                           const uint16_t* refineIndices)
{
    CGrCloth* cloth = ClothFromHandle(clothHandle);
    ASSERT_TEXT(vertexCount >= cloth->m_numLockedVerts, "vertexCount >= m_numLockedVerts");
    ASSERT_TEXT(vertexCount <= cloth->m_cps[0].GetPositionCount(), "vertexCount <= m_cps[0].GetPositionCount()");
    ASSERT_TEXT(cloth->m_numLodLevels == 1, "m_numLodLevels == 1");
    cloth->SetupLevel(1, vertexCount, sizeof(Vec3), (const uint8_t*)cloth->m_cps[0].current.Ptr(),
                      indexCount, indices);
    // Refine records cover the remaining vertices in order: 100 full and 30 coarse vertices need
    // 70, and record 0 belongs to vertex 30.
    const unsigned extra = cloth->m_cps[0].GetPositionCount() - vertexCount;
    cloth->m_refine.SetCount(extra);
    for (unsigned i = 0; i < extra; ++i)
    {
        ClothRefine& r = cloth->m_refine[i];
        for (unsigned j = 0; j < 3; ++j)
        {
            r.weight[j] = refineWeights[3 * i + j];
            r.index[j] = refineIndices[3 * i + j];
            ASSERT_TEXT(r.index[j] < vertexCount, "index < vertexCount");
        }
    }
    cloth->m_numLodLevels = 2;
}

void GrClothSetLod(HGrCloth clothHandle, unsigned level)
{
    CGrCloth* cloth = ClothFromHandle(clothHandle);
    level = std::min(level, cloth->m_numLodLevels - 1);
    if (level == cloth->m_lodLevel)
        return;
    // Makes the next GrClothUpdate run a step at once, which also refills the normals cleared
    // below.
    cloth->m_timeLeft = 0;
    ClothPositionSet& from = cloth->m_cps[cloth->m_lodLevel];
    ClothPositionSet& to = cloth->m_cps[level];
    const unsigned newCount = to.GetPositionCount();
    cloth->m_normals.SetCountZero(newCount);
    cloth->m_normalsPrev.SetCountZero(newCount);
    // Shared vertices are the first ones in both levels, so a plain copy keeps their motion in
    // either direction.
    const unsigned common = std::min(from.GetPositionCount(), newCount);
    memcpy(to.current.Ptr(), from.current.Ptr(), (size_t)common * sizeof(Vec3));
    memcpy(to.previous.Ptr(), from.previous.Ptr(), (size_t)common * sizeof(Vec3));
    if (level == 0 && cloth->m_lodLevel == 1)
    {
        for (unsigned i = common; i < newCount; ++i)
        {
            const ClothRefine& r = cloth->m_refine[i - common];
            Vec3 p = {0, 0, 0};
            for (unsigned j = 0; j < 3; ++j)
                p = ClothMad(p, from.current[r.index[j]], r.weight[j]);
            // Vertices the coarse level did not simulate start on its surface without velocity.
            to.current[i] = to.previous[i] = p;
        }
    }
    cloth->m_lodLevel = level;
}

void GrClothSetSoftLock(HGrCloth clothHandle, unsigned count, const float* weights)
{
    CGrCloth* cloth = ClothFromHandle(clothHandle);
    ASSERT_TEXT(count == cloth->m_cps[0].GetPositionCount() - cloth->m_numLockedVerts,
                "count == m_cps[0].GetPositionCount() - m_numLockedVerts");
    cloth->m_softLock.SetCount(count);
    if (count)
        memcpy(cloth->m_softLock.Ptr(), weights, (size_t)count * sizeof(float));
    // Output then asserts a group for each vertex it draws, so the cloth must have been created
    // with this flag.
    cloth->m_flags |= GR_CLOTH_ALL_VERTEX_GROUPS;
}

void GrClothUpdate(HGrCloth clothHandle, float dt, unsigned iterations, HGrModel model, unsigned part,
                   const Vec3* acceleration, float inertia)
{
    CGrCloth* cloth = ClothFromHandle(clothHandle);
    CGrModel* modelPtr = IGrModelFromHandle(model);
    // A pending reset lets even a zero dt through, so a new cloth is placed before time advances.
    // Both handles have been checked by then, even for a disabled cloth.
    if (!s_clothEnabled || (dt < CLOTH_EPSILON && !cloth->m_resetPending))
        return;
    cloth->Step(dt, iterations, modelPtr, part, *acceleration, inertia);
}

void GrClothEnable(int enable)
{
    s_clothEnabled = enable;
}

// The pointers lead into the active level's own arrays. Read them before the next GrClothUpdate or
// GrClothSetLod, since a step swaps the two arrays.
unsigned GrClothGetPositions(HGrCloth clothHandle, const Vec3** current, const Vec3** previous)
{
    CGrCloth* cloth = ClothFromHandle(clothHandle);
    const ClothPositionSet& set = cloth->m_cps[cloth->m_lodLevel];
    *current = set.current.Ptr();
    *previous = set.previous.Ptr();
    return set.GetPositionCount();
}

// With both position arrays a caller can repeat the blend of OutputVertices: 1 less this time over
// the step length.
float GrClothGetTimeLeft(HGrCloth clothHandle)
{
    return ClothFromHandle(clothHandle)->m_timeLeft;
}
