// Skeletal animation of engine models: sequence timing with loops, holds and cross-fades, the key
// search and interpolation, and the posing of the skeleton's transforms and attach points.
//
// A transform's matrix is parent . T(pivot + position) . R . S . T(-pivot): the pivot is the
// transform's rest position in model space, so a skeleton without keys poses every transform at
// its parent's matrix. Attach points take the frame before the pivot is removed.
#include "Engine/Model/ModelLocal.h"

#include "Base/Rtl/Math.h"
#include "Engine/Gr/GrCloud.h"
#include "Engine/Gr/GrLight.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrTransform.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{

// The low byte of a track's flags names the parent in one of two ways, which ModelPrepareNodes
// tells apart by m_combined: a one-based transform number, or a count of transforms to pop off a
// stack.
constexpr uint32_t MODEL_NODE_PARENT_MASK = 0xFF;
constexpr uint32_t MODEL_NODE_LIGHT = 0x4000000;
constexpr uint32_t MODEL_NODE_NO_MATRIX = 0x10000000;
constexpr uint32_t MODEL_NODE_SPHERICAL = 0x40000000;
constexpr uint32_t MODEL_NODE_CYLINDRICAL = 0x80000000;
// Each seam zone is 0.1 s long. A loop must be longer than both zones together (20000 units) to be
// seam-blended, so no time lies in two zones.
constexpr uint32_t MODEL_SEAM_HALF = 10000;
constexpr uint32_t MODEL_SEAM_MIN_LENGTH = 20000;
// Bits of the flags word that each playing sequence or layer carries beside its time. The held bit
// stops the time; the once bit stops it at the end instead of looping.
constexpr uint32_t MODEL_SEQ_NO_SEAM = 0x2;
constexpr uint32_t MODEL_SEQ_ONCE = 0x4;
constexpr uint32_t MODEL_SEQ_HELD = 0x8;

// One transform's local values at one time. While rotation or scale is false, q or s holds the
// identity, so a blend with a keyed value still has something valid to start from.
struct IAnimNodeValue
{
    Vec3 t;
    MdlQuat q;
    Vec3 s;
    bool rotation, scale;
};

Vec3 IAnimLerp(const Vec3& a, const Vec3& b, float f)
{
    return {a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f, a.z + (b.z - a.z) * f};
}

// The bracketing keys of t and the fraction between them (keyCount >= 2).
inline void IAnimKeyFind(const uint32_t* keyTimes, unsigned keyCount, uint32_t t, unsigned* index, float* fraction)
{
    // Outside the keys the value is held, not extrapolated. Both early returns leave an index
    // whose successor exists, because callers read index + 1 without a check.
    if (t <= keyTimes[0])
    {
        *index = 0;
        *fraction = 0;
        return;
    }
    if (t >= keyTimes[keyCount - 1])
    {
        *index = keyCount - 2;
        *fraction = 1;
        return;
    }
    // The last key at or before t, halving without branches (the keys a pose looks up follow no
    // pattern a branch predictor could learn): keyTimes[lo] <= t < keyTimes[lo + len].
    unsigned lo = 0, len = keyCount - 1;
    // With times {0, 10, 20, 30, 40} and t = 25, len starts at 4: key 2 (20) is taken, len becomes
    // 2, key 3 (30) is refused, len becomes 1. The result is index 2, fraction 0.5. Subtracting
    // half in both cases is right because the remainder is never smaller than half, so the upper
    // bound still holds.
    while (len > 1)
    {
        const unsigned half = len / 2;
        lo = keyTimes[lo + half] <= t ? lo + half : lo;
        len -= half;
    }
    // The difference is the divisor below. Repeated key times do no harm, since the search ends
    // with keyTimes[lo] <= t < keyTimes[lo + 1] as long as the times ascend.
    ASSERT_TEXT(keyTimes[lo + 1] > keyTimes[lo], "keyTimes[lo+1]>keyTimes[lo]");
    *index = lo;
    *fraction = (float)(t - keyTimes[lo]) / (float)(keyTimes[lo + 1] - keyTimes[lo]);
}

// A normalised linear blend: cheaper than a spherical one, with the same end points for unit
// inputs but a turning speed that is not quite constant.
inline void IAnimQuatBlend(const MdlQuat& q0, const MdlQuat& q1, float f, MdlQuat* out)
{
    const float dot = q0.x * q1.x + q0.y * q1.y + q0.z * q1.z + q0.w * q1.w;
    // q and -q are the same rotation, so a negative dot product flips the second one to take the
    // shorter way. Without this, blending q with -q at 0.5 would cancel to zero.
    const float f0 = 1.0f - f, f1 = dot < 0 ? -f : f;
    MdlQuat r = {f0 * q0.x + f1 * q1.x, f0 * q0.y + f1 * q1.y, f0 * q0.z + f1 * q1.z, f0 * q0.w + f1 * q1.w};
    const float w = r.x * r.x + r.y * r.y + r.z * r.z + r.w * r.w;
    float k;
    // Near unit length, two Newton steps for 1 / sqrt(w) starting from 1 replace the root. For w =
    // 0.9, a is 2.1 and k is 1.05407, against an exact 1.05409. Other lengths take the real root,
    // and a zero quaternion stays zero instead of dividing by zero.
    if (w >= 0.9f && w <= 1.1f)
    {
        const float a = 3.0f - w;
        k = a * (12.0f - w * a * a) / 16.0f;
    }
    else
        k = w > 0 ? 1.0f / std::sqrt(w) : 0.0f;
    *out = {r.x * k, r.y * k, r.z * k, r.w * k};
}

// Expects a unit quaternion; another length would add scale and shear. The signs fix the
// handedness: a quarter turn with z = w = 0.7071 gives the rows {0, 1, 0} and {-1, 0, 0}. The
// translation goes into the fourth column.
inline void IAnimQuatToRows(const MdlQuat& q, const Vec3& t, float rows[3][4])
{
    const float x = q.x, y = q.y, z = q.z, w = q.w;
    rows[0][0] = 1 - 2 * (y * y + z * z);
    rows[0][1] = 2 * (x * y + z * w);
    rows[0][2] = 2 * (x * z - y * w);
    rows[0][3] = t.x;
    rows[1][0] = 2 * (x * y - z * w);
    rows[1][1] = 1 - 2 * (x * x + z * z);
    rows[1][2] = 2 * (y * z + x * w);
    rows[1][3] = t.y;
    rows[2][0] = 2 * (x * z + y * w);
    rows[2][1] = 2 * (y * z - x * w);
    rows[2][2] = 1 - 2 * (x * x + y * y);
    rows[2][3] = t.z;
}

// ModelKeyValue with the key search inlined, for the pose's inner loop.
template <typename T, typename LERP>
inline T IAnimKeyValue(const TArray<uint32_t>& times, const TArray<T>& values, uint32_t t, LERP lerp)
{
    // Taking the smaller count keeps the lookup inside both arrays when they differ in length.
    // Callers check that neither is empty; a single key is a constant and skips the search, which
    // needs two.
    const unsigned n = times.Count() < values.Count() ? times.Count() : values.Count();
    const T* v = values.Ptr();
    if (n == 1)
        return v[0];
    unsigned index;
    float f;
    IAnimKeyFind(times.Ptr(), n, t, &index, &f);
    return lerp(v[index], v[index + 1], f);
}

// Starts from the rest position with no rotation and unit scale, then replaces or adds what the
// track has keys for. Each kind of key has its own times, so the three searches are independent.
void IAnimEvalNode(const MdlSkel* skel, unsigned node, uint32_t t, IAnimNodeValue* v)
{
    const MdlTrack& track = skel->tracks[node];
    v->t = {track.base[0], track.base[1], track.base[2]};
    v->q = {0, 0, 0, 1};
    v->s = {1, 1, 1};
    v->rotation = v->scale = false;
    // A key index past the table marks a track without keys, which stays at rest.
    if (track.keys >= skel->trackKeys.Count())
        return;
    const MdlTrackKeys& k = skel->trackKeys.Ptr()[track.keys];
    if (k.posTimes.Count() && k.positions.Count())
    {
        const Vec3 p = IAnimKeyValue(k.posTimes, k.positions, t, IAnimLerp);
        // Position keys are offsets from the rest position, whereas rotation and scale keys are
        // the whole value.
        v->t = {v->t.x + p.x, v->t.y + p.y, v->t.z + p.z};
    }
    if (k.rotTimes.Count() && k.rotations.Count())
    {
        v->rotation = true;
        v->q = IAnimKeyValue(k.rotTimes, k.rotations, t, [](const MdlQuat& a, const MdlQuat& b, float f) {
            MdlQuat r;
            IAnimQuatBlend(a, b, f, &r);
            return r;
        });
    }
    if (k.scaleTimes.Count() && k.scales.Count())
    {
        v->scale = true;
        v->s = IAnimKeyValue(k.scaleTimes, k.scales, t, IAnimLerp);
    }
}

// Moves v toward the other value: w = 0 keeps v, w = 1 gives the other. If only one side has
// rotation or scale keys, the other side contributes its identity, and the result counts as keyed.
void IAnimBlendNode(IAnimNodeValue* v, const IAnimNodeValue& other, float w)
{
    v->t = IAnimLerp(v->t, other.t, w);
    if (v->rotation || other.rotation)
    {
        MdlQuat r;
        IAnimQuatBlend(v->q, other.q, w, &r);
        v->q = r;
        v->rotation = true;
    }
    if (v->scale || other.scale)
    {
        v->s = IAnimLerp(v->s, other.s, w);
        v->scale = true;
    }
}

// out = a . b for affine 3 x 4 matrices.
void IAnimMul(const GrMatrix& a, const float b[3][4], GrMatrix* out)
{
    // out must be neither a nor b. The translation of a is read after the row of out has been
    // written, and b is read again for every row.
    for (int r = 0; r < 3; ++r)
    {
        const float a0 = a.m[r][0], a1 = a.m[r][1], a2 = a.m[r][2];
        for (int c = 0; c < 4; ++c)
            out->m[r][c] = a0 * b[0][c] + a1 * b[1][c] + a2 * b[2][c];
        // The implied fourth row of b is (0, 0, 0, 1), so the translation of a enters only the
        // last column.
        out->m[r][3] += a.m[r][3];
    }
}

// Written without branches: the flags of posed bones are unpredictable from one to the next.
void IAnimSetFlags(GrMatrix* m)
{
    const float(*a)[4] = m->m;
    const bool rotation = (a[0][1] != 0) | (a[0][2] != 0) | (a[1][0] != 0) | (a[1][2] != 0) | (a[2][0] != 0) |
                          (a[2][1] != 0);
    // Squared row lengths avoid the roots. The tolerance of 0.01 on the square is about half a
    // percent of length: 1.004 (square 1.008) counts as unscaled, 1.006 (square 1.012) as scaled.
    const float l0 = a[0][0] * a[0][0] + a[0][1] * a[0][1] + a[0][2] * a[0][2];
    const float l1 = a[1][0] * a[1][0] + a[1][1] * a[1][1] + a[1][2] * a[1][2];
    const float l2 = a[2][0] * a[2][0] + a[2][1] * a[2][1] + a[2][2] * a[2][2];
    const bool scale = (std::fabs(l0 - 1.0f) > 0.01f) | (std::fabs(l1 - 1.0f) > 0.01f) | (std::fabs(l2 - 1.0f) > 0.01f);
    const bool nonUniform = (std::fabs(l0 - l1) > 0.01f) | (std::fabs(l0 - l2) > 0.01f);
    m->flags = (rotation ? (uint32_t)GR_MATRIX_ROTATION : 0u) | (scale ? (uint32_t)GR_MATRIX_SCALE : 0u) |
               (nonUniform ? (uint32_t)GR_MATRIX_NON_UNIFORM_SCALE : 0u);
}

// The sequence time of the tracks a layer or blend reads, clamped into the sequence.
uint32_t IAnimSeqTime(int32_t time)
{
    // Only the lower end is clamped here, because a negative time cast to unsigned would become
    // huge and select the last key. A time past the last key is held there by the key search.
    return time < 0 ? 0u : (uint32_t)time;
}

// Hands the pose's part matrices to the render model (and the debug display model that follows
// the parts): each run of transforms with consecutive world indices goes in one block.
void IAnimSetPartRun(CModel* model, unsigned firstNode, unsigned count)
{
    const unsigned index = (unsigned)model->m_nodeMatrix[firstNode];
    // The skeleton may have more matrices than the render model has world transforms. A run
    // starting past them is dropped, and one that crosses the limit is cut short.
    if (index >= model->m_worldTransforms)
        return;
    if (count > model->m_worldTransforms - index)
        count = model->m_worldTransforms - index;
    const GrMatrix* parts = model->m_partMatrices.Ptr() + firstNode;
    GrModelSetTransforms(model->m_grModel, index, count, parts);
    if (model->m_grEffectModel && (model->Flags() & MODEL_FLAG_EFFECT_MODEL))
        GrModelSetTransforms(model->m_grEffectModel, index, count, parts);
}

void IAnimSetParts(CModel* model, unsigned n)
{
    for (unsigned i = 0; i < n;)
    {
        // World indices {0, 1, -1, 2, 3} give two runs, transforms 0-1 and 3-4. A transform
        // without a matrix must break the run although the indices go on, because the part
        // matrices are handed over as one contiguous block.
        if (model->m_nodeMatrix[i] < 0)
        {
            ++i;
            continue;
        }
        unsigned end = i + 1;
        while (end < n && model->m_nodeMatrix[end] == model->m_nodeMatrix[end - 1] + 1)
            ++end;
        IAnimSetPartRun(model, i, end - i);
        i = end;
    }
}


Vec3 IAnimColumn(const GrMatrix& m, int c)
{
    return {m.m[0][c], m.m[1][c], m.m[2][c]};
}

// A zero vector is returned unchanged, so the result has unit length only for other input.
Vec3 IAnimUnit(Vec3 v)
{
    const float len = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    if (len > 0)
        v = {v.x / len, v.y / len, v.z / len};
    return v;
}

void IAnimPosePoints(CModel* model)
{
    for (unsigned p = 0; p < model->m_actionPoints.Count(); ++p)
    {
        ModelActionPoint& point = model->m_actionPoints[p];
        // A point without a transform takes the model's own placement. The others take the joint
        // matrix, which still has the pivot in it, so its fourth column is the point's position.
        const int32_t node = p < model->m_pointNode.Count() ? model->m_pointNode[p] : -1;
        const GrMatrix& frame = node >= 0 ? model->m_jointMatrices[(unsigned)node] : model->m_world;
        point.position = IAnimColumn(frame, 3);
        point.direction = IAnimUnit(IAnimColumn(frame, 1));
        if (!point.links)
            continue;
        for (CModel* link : *point.links)
        {
            // A link that is only placed gets a position and two unit axes, so the frame's scale
            // does not reach it. Other links take the whole matrix, scale included.
            if (link->Flags() & MODEL_FLAG_LINK_PLACED)
            {
                const Vec3 down = IAnimColumn(frame, 2);
                ModelPlace(link, point.position, point.direction, IAnimUnit({-down.x, -down.y, -down.z}),
                           MODEL_FLAG_DIRTY | MODEL_FLAG_AXES);
            }
            else
                link->m_world = frame;
        }
    }
}

void IAnimPoseEmitters(CModel* model)
{
    const MdlGeom* g = model->m_geom;
    for (unsigned e = 0; e < g->emitters.Count() && e < g->emitterCloud.Count(); ++e)
    {
        const unsigned cloud = g->emitterCloud[e];
        if (cloud >= model->m_iClouds.Count())
            continue;
        int32_t node;
        // In a combined model the emitter names an attach point in the low byte of word 4, which
        // m_pointNode turns into a transform. Otherwise word 0 is the transform itself, negative
        // for none.
        if (model->m_combined)
        {
            const uint32_t point = g->emitters[e].words[4] & 0xFF;
            node = point < model->m_pointNode.Count() ? model->m_pointNode[point] : -1;
        }
        else
            node = (int32_t)g->emitters[e].words[0];
        // A transform number past the skeleton falls back to the model's placement, like a missing
        // one.
        if (node >= (int32_t)model->m_jointMatrices.Count())
            node = -1;
        const GrMatrix& frame = node >= 0 ? model->m_jointMatrices[(unsigned)node] : model->m_world;
        const int32_t cloudNode = (int32_t)g->clouds[cloud].words[MDL_CLOUD_TRANSFORM];
        GrMatrix base = cloudNode >= 0 && (unsigned)cloudNode < model->m_partMatrices.Count()
                            ? model->m_partMatrices[(unsigned)cloudNode]
                            : model->m_world;
        // The emitter is expressed relative to its cloud: the inverse of the cloud's matrix times
        // the emitter's frame. If both follow the same matrix, the result is the identity.
        GrMatrixInverse(&base);
        GrMatrix relative;
        IAnimMul(base, frame.m, &relative);
        // IAnimMul writes only the elements, so the flags must be worked out before the matrix is
        // handed on.
        IAnimSetFlags(&relative);
        // The emitter call takes no matrix; it is passed through the world transform, which
        // therefore has to be set just before.
        IGrTransformSet(GR_TRANSFORM_WORLD, relative);
        GrCloudSetEmitterTransform(model->m_iClouds[cloud].cloud, g->emitterIndexInCloud[e]);
    }
}

} // namespace

// ---- Skeleton structure ----

void ModelPrepareNodes(CModel* model)
{
    // Must run before ModelPoseNodes, which relies on these arrays having an entry for each track
    // and on a parent index being lower than its child's.
    const MdlSkel* skel = model->m_skel;
    const unsigned n = skel->tracks.Count();
    model->m_nodeParent.SetCount(n);
    model->m_nodeMatrix.SetCount(n);
    model->m_jointMatrices.SetCount(n);
    model->m_partMatrices.SetCount(n);
    TArray<int32_t> stack(32);
    int32_t matrices = 0;
    TArray<unsigned> pointsOf(32);
    pointsOf.SetCountZero(n);
    for (unsigned i = 0; i < n; ++i)
    {
        const uint32_t flags = skel->tracks[i].flags;
        int32_t parent;
        if (model->m_combined)
        {
            // Combined skeletons name their parent by the number of transforms to pop.
            for (uint32_t pop = flags & MODEL_NODE_PARENT_MASK; pop && stack.Count(); --pop)
                stack.Pop();
            // What is left on top after popping is the parent. Pop counts {0, 0, 1, 2} give the
            // parents {-1, 0, 0, -1}: the third transform pops the second, and the fourth pops
            // back to the root.
            parent = stack.Count() ? stack[stack.Count() - 1] : -1;
            stack.Add((int32_t)i);
            // The second byte counts the attach points the transform owns; they are dealt out
            // below.
            pointsOf[i] = (flags >> 8) & 0xFF;
        }
        else
        {
            const uint32_t number = flags & MODEL_NODE_PARENT_MASK;
            // Numbers are one-based, and 0 means no parent. On transform 5, number 3 gives parent
            // 2, while number 6 would name the transform itself and gives -1. Requiring number <=
            // i keeps parents before their children.
            parent = number && number <= i ? (int32_t)number - 1 : -1;
        }
        model->m_nodeParent[i] = parent;
        // Only transforms with a matrix use up a world index, so the indices have no gaps and
        // IAnimSetParts can hand them over in runs.
        model->m_nodeMatrix[i] = (flags & MODEL_NODE_NO_MATRIX) ? -1 : matrices++;
    }
    const unsigned points = skel->actionPoints.Count();
    model->m_pointNode.SetCount(points);
    if (model->m_combined)
    {
        // Points go to the transforms in order, by their counts: counts {2, 0, 1} give points 0
        // and 1 to transform 0 and point 2 to transform 2. Points left over get -1 and follow the
        // model's placement.
        unsigned p = 0;
        for (unsigned i = 0; i < n; ++i)
            for (unsigned k = 0; k < pointsOf[i] && p < points; ++k)
                model->m_pointNode[p++] = (int32_t)i;
        for (; p < points; ++p)
            model->m_pointNode[p] = -1;
    }
    else
        for (unsigned p = 0; p < points; ++p)
        {
            const uint32_t t = skel->actionPoints[p].transform;
            model->m_pointNode[p] = t < n ? (int32_t)t : -1;
        }
}

// The source is a one-based index into the related skeletons, with 0 for the model's own. A
// related skeleton is used only if its track count matches, since its tracks are read with this
// skeleton's transform numbers.
const MdlSkel* ModelSeqSkeleton(const CModel* model, const MdlSequence* seq)
{
    const MdlSkel* skel = model->m_skel;
    if (seq && seq->source && seq->source <= skel->kin.Count() && skel->kin[seq->source - 1] &&
        skel->kin[seq->source - 1]->tracks.Count() == skel->tracks.Count())
        return skel->kin[seq->source - 1];
    return skel;
}

// ---- Sequences ----

uint32_t ModelAdvanceSequence(CModel* model, uint32_t* flags, int32_t* time, const MdlSequence* seq, uint32_t u,
                              bool fireEvents)
{
    // Answers nonzero while the sequence still affects the pose. The caller marks the model dirty
    // on that, and removes a layer on 0.
    const uint32_t s = seq->start, e = seq->end;
    // A held sequence keeps its time but still answers nonzero unless it is empty, so a held layer
    // is not removed.
    if (*flags & MODEL_SEQ_HELD)
        return s != e;
    // The sum is formed in 64 bits, so a time near the 32-bit limit cannot overflow before it is
    // compared.
    const int64_t old = *time;
    const int64_t t = old + (int64_t)u;
    if ((int64_t)s <= t && t < (int64_t)e)
    {
        *time = (int32_t)t;
        if (fireEvents)
        {
            // Sound events take offsets from the sequence's start, spawn events take absolute
            // times. From 1500 to 1700 in a sequence starting at 1000, that is 500 to 700 and 1500
            // to 1700.
            ModelFireSoundEvents(model, seq, (uint32_t)(old - s), (uint32_t)(t - s));
            ModelFireSpawnEvents(model, seq, (uint32_t)old, (uint32_t)t);
        }
        return 1;
    }
    if (s == e)
    {
        *time = (int32_t)t;
        return 0;
    }
    // The step that reaches the end still answers 1, so the last pose is made and the remaining
    // events fire. The next step finds the old time at the end and answers 0.
    if (*flags & MODEL_SEQ_ONCE)
    {
        *time = (int32_t)e;
        if (old >= (int64_t)e)
            return 0;
        if (fireEvents)
        {
            ModelFireSoundEvents(model, seq, (uint32_t)(old - s), e - s);
            ModelFireSpawnEvents(model, seq, (uint32_t)old, e);
        }
        return 1;
    }
    // Looping: the loop runs from the loop start offset to the end.
    const uint32_t loop = seq->word15 < e - s ? seq->word15 : 0;
    // For a sequence from 0 to 100 with loop offset 20, n is 80 and t = 130 wraps to 20 + 110 % 80
    // = 50. An offset not below the length counts as 0, which keeps n from being zero.
    const int64_t loopStart = (int64_t)s + loop;
    const int64_t n = (int64_t)e - loopStart;
    int64_t wrapped = t;
    if (t > (int64_t)e)
        wrapped = loopStart + (t - loopStart) % n;
    else if (t < loopStart)
        wrapped = (int64_t)e - ((int64_t)e - t) % n;
    *time = (int32_t)wrapped;
    if (fireEvents)
    {
        // A step across the end fires two windows: the old time to the end, then the loop start to
        // the wrapped time. If the last step stopped exactly on the end, the first window has
        // already fired and is skipped.
        if (old < (int64_t)e)
        {
            ModelFireSoundEvents(model, seq, (uint32_t)std::max<int64_t>(old - s, 0), e - s);
            ModelFireSpawnEvents(model, seq, (uint32_t)std::max<int64_t>(old, 0), e);
        }
        // Landing exactly on the end has not wrapped yet: the loop's events come on the next step,
        // not a second time now.
        if (t != (int64_t)e)
        {
            ModelFireSoundEvents(model, seq, loop, (uint32_t)(wrapped - s));
            ModelFireSpawnEvents(model, seq, (uint32_t)loopStart, (uint32_t)wrapped);
        }
    }
    return 1;
}

// Moves the current sequence, the blend and the layers on by u and returns the weight of prev for
// ModelPoseNodes. Only the current sequence fires events, so fading and layered ones stay silent.
float ModelAdvanceSequences(CModel* model, uint32_t u)
{
    uint32_t& flags = model->Flags();
    if (model->cur && ModelAdvanceSequence(model, &model->curFlags, &model->curTime, model->cur, u, true))
        flags |= MODEL_FLAG_DIRTY;
    float w = 0;
    if ((flags & MODEL_FLAG_BLENDING) || model->blendTime)
    {
        model->blendElapsed += (int32_t)u;
        if (model->blendElapsed > 0 && model->blendElapsed < model->blendTime && model->prev)
        {
            // The ramp shape runs from 0 to 1, and blendWeight scales it to the blend's highest
            // weight.
            w = ModelGetBlendWeight(model) * model->blendWeight;
            if (ModelAdvanceSequence(model, &model->prevFlags, &model->prevTime, model->prev, u, false))
                flags |= MODEL_FLAG_DIRTY;
        }
        else
        {
            // Time and flag are cleared together, since either one alone would keep this branch
            // running and shut out the seam blend below.
            model->blendElapsed = 0;
            model->blendTime = 0;
            flags &= ~MODEL_FLAG_BLENDING;
            w = 0;
        }
    }
    else if (model->cur && !(model->curFlags & (MODEL_SEQ_NO_SEAM | MODEL_SEQ_ONCE)) && !model->cur->word15 &&
             model->cur->end - model->cur->start > MODEL_SEAM_MIN_LENGTH)
    {
        // Across the loop's seam the end and the start are blended half and half.
        const MdlSequence* q = model->cur;
        const uint32_t t = IAnimSeqTime(model->curTime);
        // For a loop from 0 to 50000, t = 2000 mixes in 0.5 - 2000 / 20000 = 0.4 of the end pose,
        // and t = 48000 mixes in 0.4 of the start pose. Both sides reach one half at the seam, so
        // the pose does not jump there. Borrowing prev lets ModelPoseNodes treat this as an
        // ordinary blend.
        if (t - q->start < MODEL_SEAM_HALF)
        {
            model->prev = q;
            model->prevTime = (int32_t)q->end;
            w = 0.5f - (float)(t - q->start) / (float)(2 * MODEL_SEAM_HALF);
            model->blendWeight = 0;
        }
        else if (q->end - t < MODEL_SEAM_HALF)
        {
            model->prev = q;
            model->prevTime = (int32_t)q->start;
            w = 0.5f - (float)(q->end - t) / (float)(2 * MODEL_SEAM_HALF);
            model->blendWeight = 0;
        }
    }
    for (unsigned i = 0; i < model->layers.Count();)
    {
        MdlSeqLayer& layer = model->layers[i];
        const uint32_t changed = ModelAdvanceSequence(model, &layer.flags, &layer.time, layer.sequence, u, false);
        if (!changed)
        {
            // The order must survive the deletion because ModelPoseNodes walks the layers sorted
            // by transform. The index stays, as the next layer moves into this slot.
            model->layers.DeleteOrdered(i);
            continue;
        }
        flags |= MODEL_FLAG_DIRTY;
        ++i;
    }
    return w;
}

// ---- Keys and quaternions ----

void ModelKeyFind(const uint32_t* keyTimes, unsigned keyCount, uint32_t t, unsigned* index, float* fraction)
{
    // With fewer than two keys, keyCount - 2 would wrap to a huge index.
    ASSERT_TEXT(keyCount >= 2, "keyCount >= 2");
    IAnimKeyFind(keyTimes, keyCount, t, index, fraction);
}

// For values that switch instead of blending: the last key at or before t. Times {0, 10, 20} with
// t = 15 give 1. An empty list also gives 0, so the caller has to check the count.
unsigned ModelKeyFindStep(const uint32_t* keyTimes, unsigned keyCount, uint32_t t)
{
    if (!keyCount || t < keyTimes[0])
        return 0;
    if (t >= keyTimes[keyCount - 1])
        return keyCount - 1;
    const uint32_t* at = std::upper_bound(keyTimes, keyTimes + keyCount, t);
    return (unsigned)(at - keyTimes) - 1;
}

void ModelQuatBlend(const MdlQuat& q0, const MdlQuat& q1, float f, MdlQuat* out)
{
    IAnimQuatBlend(q0, q1, f, out);
}

void ModelQuatToRows(const MdlQuat& q, const Vec3& t, float rows[3][4])
{
    IAnimQuatToRows(q, t, rows);
}

// ---- Posing ----

void ModelPoseNodes(CModel* model, float w)
{
    const MdlSkel* skel = model->m_skel;
    const unsigned n = std::min(skel->tracks.Count(), model->m_nodeParent.Count());
    const MdlSkel* skel1 = ModelSeqSkeleton(model, model->cur);
    const MdlSkel* skel2 = ModelSeqSkeleton(model, model->prev);
    const uint32_t t1 = IAnimSeqTime(model->curTime), t2 = IAnimSeqTime(model->prevTime);
    const bool blend = w != 0 && model->prev;
    const ModelView& view = ModelTopView();
    unsigned layer = 0, light = 0;
    // The node arrays hold a value per transform of the skeleton (ModelPrepareNodes); parents
    // come before their children.
    ASSERT_TEXT(model->m_jointMatrices.Count() >= n && model->m_partMatrices.Count() >= n, "pose arrays");
    const int32_t* parents = model->m_nodeParent.Ptr();
    const MdlTrack* tracks = skel->tracks.Ptr();
    GrMatrix* joints = model->m_jointMatrices.Ptr();
    GrMatrix* parts = model->m_partMatrices.Ptr();
    for (unsigned i = 0; i < n; ++i)
    {
        const int32_t parent = parents[i];
        // Children build on the parent's part matrix, not its joint, because rest positions are in
        // model space. With an unrotated parent at height 10 and a child at 15, the part's offset
        // is 0 and the child lands at 15; the joint would put it at 25.
        const GrMatrix& up = parent >= 0 && (unsigned)parent < i ? parts[parent] : model->m_world;
        IAnimNodeValue v;
        IAnimEvalNode(model->cur ? skel1 : skel, i, t1, &v);
        bool layered = false;
        // The layers are sorted by transform, so this cursor only moves forward and one pass
        // serves the whole skeleton.
        while (layer < model->layers.Count() && model->layers[layer].transform < i)
            ++layer;
        // Several layers on one transform apply in turn, each over the result so far. Two at
        // weight 0.5 leave a quarter of the base, a quarter of the first and half of the second.
        for (unsigned k = layer; k < model->layers.Count() && model->layers[k].transform == i; ++k)
        {
            const MdlSeqLayer& l = model->layers[k];
            IAnimNodeValue lv;
            IAnimEvalNode(ModelSeqSkeleton(model, l.sequence), i, IAnimSeqTime(l.time), &lv);
            IAnimBlendNode(&v, lv, l.weight);
            layered = true;
        }
        // A transform with a layer takes no part in the cross-fade or the seam blend.
        if (!layered && blend)
        {
            IAnimNodeValue bv;
            IAnimEvalNode(skel2, i, t2, &bv);
            IAnimBlendNode(&v, bv, w);
        }
        float local[3][4] = {{1, 0, 0, v.t.x}, {0, 1, 0, v.t.y}, {0, 0, 1, v.t.z}};
        if (v.rotation)
            IAnimQuatToRows(v.q, v.t, local);
        GrMatrix& joint = joints[i];
        IAnimMul(up, local, &joint);
        const uint32_t flags = tracks[i].flags;
        if (flags & (MODEL_NODE_SPHERICAL | MODEL_NODE_CYLINDRICAL))
        {
            const float(*bill)[4] = (flags & MODEL_NODE_CYLINDRICAL) ? view.cylindrical : view.spherical;
            // A billboard keeps its position but swaps its rotation and inherited scale for the
            // view's matrix. The copy is needed because IAnimMul cannot write over its input. If
            // both bits are set, cylindrical wins.
            GrMatrix cleared = joint;
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c < 3; ++c)
                    cleared.m[r][c] = r == c ? 1.0f : 0.0f;
            IAnimMul(cleared, bill, &joint);
        }
        // Scaling the columns applies the scale along the transform's own axes, before its
        // rotation. Coming after the billboard step, it also survives on billboards.
        if (v.scale)
            for (int r = 0; r < 3; ++r)
            {
                joint.m[r][0] *= v.s.x;
                joint.m[r][1] *= v.s.y;
                joint.m[r][2] *= v.s.z;
            }
        IAnimSetFlags(&joint);
        // Light records pair with the flagged transforms in order, so the cursor advances only on
        // those.
        if ((flags & MODEL_NODE_LIGHT) && light < model->m_iLights.Count() && light < model->m_geom->lights.Count())
        {
            const MdlLight& record = model->m_geom->lights[light];
            IGrTransformSet(GR_TRANSFORM_WORLD, joint);
            if (record.kind == 1)
                GrLightSetDirection(model->m_iLights[light], &record.vector, 1);
            else
                GrLightSetPosition(model->m_iLights[light], &record.vector, 1);
            ++light;
        }
        GrMatrix& part = parts[i];
        // The part is the joint with the pivot taken back out. Only the translation differs, so
        // the flags set on the joint hold for it too.
        part = joint;
        const Vec3 pivot = {tracks[i].base[0], tracks[i].base[1], tracks[i].base[2]};
        for (int r = 0; r < 3; ++r)
            part.m[r][3] -= joint.m[r][0] * pivot.x + joint.m[r][1] * pivot.y + joint.m[r][2] * pivot.z;
    }
    IAnimSetParts(model, n);
    // World transforms past the skeleton's follow the placement.
    int32_t matrices = 0;
    // The highest world index in use plus one, or 0 if no transform has a matrix.
    for (unsigned i = 0; i < n; ++i)
        matrices = std::max(matrices, model->m_nodeMatrix[i] + 1);
    for (unsigned i = (unsigned)matrices; i < model->m_worldTransforms; ++i)
    {
        GrModelSetTransforms(model->m_grModel, i, 1, &model->m_world);
        if (model->m_grEffectModel && (model->Flags() & MODEL_FLAG_EFFECT_MODEL))
            GrModelSetTransforms(model->m_grEffectModel, i, 1, &model->m_world);
    }
    // Points and emitters read the finished joint and part matrices, so they come after the loop.
    IAnimPosePoints(model);
    IAnimPoseEmitters(model);
    ModelPoseTextures(model, w);
}
