// Lightning bolts as dynamic geometry.
#include "Engine/Gr/GrLightning.h"

#include "Engine/Gr/GrDynaset.h"
#include "Engine/Gr/GrFvf.h"
#include "Engine/Gr/GrMaterialVocab.h"
#include "Engine/Gr/GrMatrix.h"

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Math.h"
#include "Base/Rtl/Prop.h"

#include <cmath>
#include <limits>
#include <vector>

namespace
{

// Simulates bolts between random sources and targets and turns them into camera-facing textured
// ribbons. GrLightningUpdate ages the bolts, retires spent ones, redraws their jagged shapes at
// the flicker rate and lets each source's timer call Spawn. OutputVertices later writes the live
// bolts into buffers whose sizes come from GetVertexCount and GetIndexCount, so the bolts must not
// change between those calls. Displacement buffers pass between live bolts and a free list. The
// segment count and lifetimes are set at creation, and the buffer sizes and colour ramp depend on
// them.
constexpr GrFvf GR_LIGHTNING_FVF = 0x109;
// Update spawns in a loop that subtracts the period from the timer; a period of zero or less would
// never end it. With dt capped at 1, this floor limits a source to about 100 bolts per update.
constexpr float GR_LIGHTNING_MIN_PERIOD = 0.01f;
// Targets are chosen by bits of a 32-bit mask, so an index must stay below 32.
constexpr unsigned GR_LIGHTNING_MAX_ENDS = 32;

struct LightningVertex
{
    Vec3 pos;
    uint32_t color;
    float u, v;
};

// Sizes are kept as minimum and span (maximum minus minimum), the form the random draws take.
struct LightningEndpoint
{
    Vec3 position;
    uint32_t shape;
    float sizeMin, sizeSpan;
};

// The timer counts up to the period and then fires; bit t of targetBits allows target t.
struct LightningSource : LightningEndpoint
{
    float timer;
    float period;
    uint32_t targetBits;
};

struct LightningBolt
{
    Vec3 start, end;
    float age, life;
    // Owned by the bolt while it lives. Offsets are fractions of the bolt's length; the first and
    // last pair belong to the ends and stay zero.
    std::vector<float>* displacement; // (x, y) pairs, numSegments + 2 of them
    float random;
    uint32_t source, target;
};

float LightningRand01()
{
    return (float)GrEffectRand() / (float)GR_EFFECT_RAND_MAX;
}

Vec3 LightningSub(const Vec3& a, const Vec3& b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

Vec3 LightningCross(const Vec3& a, const Vec3& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// Picks a random point in the endpoint's shape. The direction, which matters only to the
// hemisphere, leads to the bolt's other end.
Vec3 LightningEndpointPoint(const LightningEndpoint& ep, const Vec3& direction)
{
    switch (ep.shape)
    {
    case GR_LIGHTNING_SHAPE_DISC:
    {
        // The disc lies in the xy plane around the position, so z is unchanged.
        const float theta = 2.0f * (float)M_PI * LightningRand01();
        const float rho = GrRangeDraw(ep.sizeMin, ep.sizeSpan);
        return {ep.position.x + rho * std::cos(theta), ep.position.y + rho * std::sin(theta), ep.position.z};
    }
    case GR_LIGHTNING_SHAPE_HEMISPHERE:
    {
        const Vec3 o = GrRangeRandomHemisphere(ep.sizeMin, ep.sizeSpan, direction);
        return {ep.position.x + o.x, ep.position.y + o.y, ep.position.z + o.z};
    }
    default:
    {
        ASSERT_TEXT(ep.shape == GR_LIGHTNING_SHAPE_SPHERE, "No valid case for switch variable 'ep.shape'");
        const Vec3 o = GrRangeRandomVector(ep.sizeMin, ep.sizeSpan);
        return {ep.position.x + o.x, ep.position.y + o.y, ep.position.z + o.z};
    }
    }
}

class GrLightning final : public CGrDynamic
{
public:
    GrLightning(unsigned transformIndex) : CGrDynamic(transformIndex) {}
    ~GrLightning() override
    {
        // Each buffer is either in a bolt or in the free list, never both, so the two loops delete
        // each one once.
        for (LightningBolt& b : m_bolts)
            delete b.displacement;
        for (std::vector<float>* d : m_free)
            delete d;
    }

    GrFvf GetVertexFvf() override { return GR_LIGHTNING_FVF; }
    // A bolt has two tip triangles and 2 * (n - 1) between them: 2n triangles or 6n indices. With
    // 3 segments that is 18 indices and 8 vertices.
    unsigned GetIndexCount() override { return m_bolts.Count() * numSegments * 6; }
    unsigned GetVertexCount() override { return m_bolts.Count() * (numSegments + 1) * 2; }
    void OutputVertices(unsigned vertexCount, void* dest, GrFvf destFvf, unsigned indexCount,
                        uint16_t* destIndices, const GrMatrix* matrices, const GrMatrix* viewMatrix,
                        int* transformed, unsigned flags) override;

    // Midpoint displacement: the middle point gets the average of the ends plus a random offset
    // scaled by the span, then each half is treated alike, the left by recursion and the right by
    // the loop. With 3 segments the span 0 to 4 sets point 2 with scale 4/3 * amplitude, then
    // points 1 and 3 with 2/3 * amplitude.
    void Subdivide(std::vector<float>& d, unsigned a, unsigned b)
    {
        while (b - a > 1)
        {
            const unsigned m = a + (b - a) / 2;
            const float s = ((float)(b - a) / (float)numSegments) * amplitude;
            const float gy = LightningRand01() * 2 - 1;
            const float gx = LightningRand01() * 2 - 1;
            d[2 * m] = (d[2 * a] + d[2 * b]) / 2 + gx * s;
            d[2 * m + 1] = (d[2 * a + 1] + d[2 * b + 1]) / 2 + gy * s;
            Subdivide(d, a, m);
            a = m;
        }
    }
    void Flicker(LightningBolt& bolt)
    {
        std::vector<float>& d = *bolt.displacement;
        // Pinning both ends at zero keeps the bolt attached to its source and target. Subdivide
        // overwrites all the points between, so a buffer from the free list needs no clearing.
        d[0] = d[1] = 0;
        d[2 * (numSegments + 1)] = d[2 * (numSegments + 1) + 1] = 0;
        Subdivide(d, 0, numSegments + 1);
        bolt.random = LightningRand01();
    }
    // Starts one bolt from the source to a random target allowed by both masks, or none when there
    // is no such target. Update has already trimmed targetMask to the targets that exist.
    void Spawn(unsigned sourceIndex, uint32_t targetMask)
    {
        const LightningSource& src = m_sources[sourceIndex];
        const uint32_t eligible = src.targetBits & targetMask;
        if (!eligible)
            return;
        unsigned c = 0;
        for (uint32_t b = eligible; b; b &= b - 1)
            ++c;
        uint32_t bits = eligible;
        // Clearing the lowest set bit j times leaves the chosen one lowest. For eligible bits 1011
        // and j = 2, bits 0 and 1 go and target 3 is picked.
        for (unsigned j = GrEffectRand() % c; j; --j)
            bits &= bits - 1;
        unsigned t = 0;
        while (!(bits & (1u << t)))
            ++t;
        ASSERT_TEXT((1u << t) & eligible, "(1 << index) & origBits");
        const LightningEndpoint& target = m_targets[t];
        // Points from source to target; each end gets the direction towards the other, hence the
        // negated copy for the target.
        const Vec3 v = LightningSub(target.position, src.position);
        LightningBolt bolt = {};
        bolt.source = sourceIndex;
        bolt.target = t;
        bolt.end = LightningEndpointPoint(target, {-v.x, -v.y, -v.z});
        bolt.life = lifeMax != lifeMin ? lifeMin + (float)GrEffectRand() * (lifeMax - lifeMin) / (float)GR_EFFECT_RAND_MAX : lifeMin;
        bolt.start = LightningEndpointPoint(src, v);
        const Vec3 d = LightningSub(bolt.end, bolt.start);
        // Returns before a buffer is taken, so nothing has to be given back.
        if (d.x == 0 && d.y == 0 && d.z == 0)
            return; // a bolt of no length has no direction to draw
        if (m_free.Count())
            bolt.displacement = m_free.Pop();
        else
            bolt.displacement = new std::vector<float>(2 * (numSegments + 2));
        Flicker(bolt);
        m_bolts.Add(bolt);
    }

    TArray<LightningBolt> m_bolts{5};
    std::vector<uint32_t> m_colors{0xFFFFFFFF};
    float m_flickerCountdown = 0;
    // Buffers of spent bolts for Spawn to reuse; they all fit because numSegments does not change
    // after creation.
    TArray<std::vector<float>*> m_free{64};
    float lifeMin = 0, lifeMax = 0;
    uint32_t m_flags = 0;
    float flickerRate = 0;
    uint32_t numSegments = 1;
    float scrollRate = 0, textureLength = 1, width = 0, amplitude = 0;
    // Ramp entries per second of age; 0 keeps every bolt on the first colour.
    float m_rampRate = 0;
    TArray<LightningSource> m_sources{7};
    TArray<LightningEndpoint> m_targets{10};
    // Texture offset shared by all bolts, redrawn between -1 and 1 at each flicker.
    float m_strikeOffset = 0;
};

void GrLightning::OutputVertices(unsigned vertexCount, void* dest, GrFvf destFvf, unsigned indexCount,
                                 uint16_t* destIndices, const GrMatrix* matrices,
                                 const GrMatrix* viewMatrix, int* transformed, unsigned flags)
{
    ASSERT_TEXT(destFvf == GR_LIGHTNING_FVF, "vertexFvf == Vertex::Fvf");
    ASSERT_TEXT(vertexCount == m_bolts.Count() * (numSegments * 2 + 2),
                "vertexCount == m_bolts.Count() * (m_params.numSegments * 2 + 2)");
    ASSERT_TEXT(indexCount == m_bolts.Count() * ((numSegments - 1) * 6 + 6),
                "indexCount == m_bolts.Count() * ((m_params.numSegments - 1) * 6 + 6)");
    *transformed = 0;
    // The origin of view space is taken back through the view matrix and then matrices[0], which
    // gives the eye in the space of the bolts.
    Vec3 eye = {0, 0, 0}, inView;
    GrMatrixInverseTransformPoint(*viewMatrix, &inView, eye);
    GrMatrixInverseTransformPoint(matrices[0], &eye, inView);
    LightningVertex* pv = (LightningVertex*)dest;
    uint16_t* pi = destIndices;
    const unsigned n = numSegments;
    uint32_t b = 0;
    for (const LightningBolt& bolt : m_bolts)
    {
        const Vec3 d = LightningSub(bolt.end, bolt.start);
        float l2 = d.x * d.x + d.y * d.y + d.z * d.z;
        // GrLightningSetSource and GrLightningSetTarget can bring the two ends together, so a
        // length of zero must not be divided by.
        const float len = l2 > 0 ? std::sqrt(l2) : 0.0f;
        const Vec3 dir = len > 0 ? Vec3{d.x / len, d.y / len, d.z / len} : Vec3{0, 0, 0};
        // Perpendicular to both the bolt and the line to the eye, which turns the ribbon towards
        // the camera. Looking straight along the bolt gives a zero vector; inv is then 0 and the
        // ribbon has no width.
        Vec3 side = LightningCross(LightningSub(eye, bolt.start), dir);
        float s2 = side.x * side.x + side.y * side.y + side.z * side.z;
        const float inv = s2 > 0 ? MathInvSqrt(&s2) : 0.0f;
        side = {side.x * inv, side.y * inv, side.z * inv};
        // The two displacement axes, both perpendicular to the bolt. They are as long as the xy
        // part of dir, so the jaggedness fades as a bolt turns towards the z axis.
        const Vec3 h = {dir.y, -dir.x, 0};
        const Vec3 w = LightningCross(dir, h);
        float u0 = m_strikeOffset;
        // Wrapping the age at one texture repeat keeps u small in old bolts. At rate 2 and age
        // 0.75, fmod gives -0.25 and the shift is -0.5, the same texel as -1.5. A rate of zero
        // must be skipped, as it is divided by.
        if (scrollRate != 0)
            u0 += scrollRate * std::fmod(-bolt.age, 1 / scrollRate);
        if (m_flags & GR_LIGHTNING_BOLT_OFFSET)
            u0 += bolt.random;
        // The texture repeats once per textureLength along the bolt. Length 8, 3 segments and
        // textureLength 4 give steps of 0.5, so two repeats in all.
        const float du = (len / (float)(n + 1)) / textureLength;
        // Update removes bolts older than their life, so the age is at most lifeMax while life is,
        // and the index stays in the ramp.
        const unsigned index = MathRoundU(bolt.age * m_rampRate);
        ASSERT_TEXT(index < m_colors.size(), "index < m_count");
        uint32_t color = m_colors[index];
        if (flags & GR_MATERIAL_HALF_COLOR)
            color = (color >> 1) & 0x7F7F7F7F;
        const std::vector<float>& disp = *bolt.displacement;
        *pv++ = {bolt.start, color, u0, 0.5f};
        for (unsigned i = 1; i <= n; ++i)
        {
            const float along = (float)i / (float)(n + 1) * len;
            // Offsets scale with the length, so long and short bolts look equally jagged.
            const float dy = disp[2 * i + 1] * len, dx = disp[2 * i] * len;
            const Vec3 p = {bolt.start.x + dir.x * along + dy * h.x + dx * w.x,
                            bolt.start.y + dir.y * along + dy * h.y + dx * w.y,
                            bolt.start.z + dir.z * along + dy * h.z + dx * w.z};
            const float u = u0 + (float)i * du;
            *pv++ = {{p.x + side.x * width, p.y + side.y * width, p.z + side.z * width}, color, u, 0};
            *pv++ = {{p.x - side.x * width, p.y - side.y * width, p.z - side.z * width}, color, u, 1};
        }
        *pv++ = {bolt.end, color, u0 + (float)(n + 1) * du, 0.5f};
        const auto tri = [&](uint32_t a, uint32_t c, uint32_t e) {
            *pi++ = (uint16_t)a;
            *pi++ = (uint16_t)c;
            *pi++ = (uint16_t)e;
        };
        // Vertex b is the start tip, the side pairs follow, and b + 2n + 1 is the end tip.
        tri(b, b + 2, b + 1);
        // Two triangles for each gap between neighbouring pairs. Writing the test as j + 2 <= n
        // avoids the unsigned wrap of n - 2 for a single segment, which has no gap.
        for (unsigned j = 0; j + 2 <= n; ++j)
        {
            const uint32_t k = b + 1 + 2 * j;
            tri(k, k + 1, k + 2);
            tri(k + 1, k + 3, k + 2);
        }
        tri(b + 2 * n - 1, b + 2 * n, b + 2 * n + 1);
        b += 2 * n + 2;
    }
    ASSERT_TEXT(pv == (LightningVertex*)dest + vertexCount, "pv == (Vertex *)vertices + vertexCount");
    ASSERT_TEXT(pi == destIndices + indexCount, "pi == indices + indexCount");
}

GrLightning* LightningFromHandle(HGrLightning lightning)
{
    CGrDynamic* dynamic = IGrDynamicFromHandle(lightning.rec);
    ASSERT_TEXT(dynamic, "ptr");
    GrLightning* ptr = dynamic_cast<GrLightning*>(dynamic);
    ASSERT_TEXT(ptr, "ptr->m_type == type");
    return ptr;
}

float LightningClampPeriod(float period)
{
    return period <= GR_LIGHTNING_MIN_PERIOD ? GR_LIGHTNING_MIN_PERIOD : period;
}

void LightningCheckRange(const GrRange* range)
{
    ASSERT_TEXT(range->min <= range->max, "range.min <= range.max");
}

} // namespace

HGrLightning GrLightningCreate(unsigned transformIndex, const GrRange* lifetime, float flickerRate,
                               unsigned numSegments, float scrollRate, float textureLength,
                               float width, float amplitude, unsigned flags)
{
    GrLightning* l = new GrLightning(transformIndex);
    l->lifeMin = lifetime->min;
    l->lifeMax = lifetime->max;
    l->flickerRate = flickerRate;
    l->numSegments = numSegments;
    l->scrollRate = scrollRate;
    l->textureLength = textureLength;
    l->width = width;
    l->amplitude = amplitude;
    l->m_flags = flags;
    // Without a flicker rate the countdown is infinite and subtracting dt never brings it to zero.
    l->m_flickerCountdown = flickerRate > 0 ? 1 / flickerRate : std::numeric_limits<float>::infinity();
    ASSERT_TEXT(PropIsInteractive(), "PropIsInteractive()");
    return HandleCreate<HGrLightning>(l);
}

unsigned GrLightningAddSource(HGrLightning lightning, unsigned shape, float period,
                              const GrRange* size, const Vec3* position, unsigned targetBits)
{
    GrLightning* l = LightningFromHandle(lightning);
    LightningCheckRange(size);
    LightningSource s = {};
    s.position = *position;
    s.shape = shape;
    s.sizeMin = size->min;
    s.sizeSpan = size->max - size->min;
    s.period = LightningClampPeriod(period);
    // A random starting phase keeps sources with equal periods from firing together.
    s.timer = s.period * LightningRand01();
    s.targetBits = targetBits;
    return l->m_sources.Add(s);
}

unsigned GrLightningAddTarget(HGrLightning lightning, unsigned shape, const GrRange* size,
                              const Vec3* position)
{
    GrLightning* l = LightningFromHandle(lightning);
    ASSERT_TEXT(l->m_targets.Count() < GR_LIGHTNING_MAX_ENDS, "m_targets.Count() < 32");
    LightningCheckRange(size);
    return l->m_targets.Add({*position, shape, size->min, size->max - size->min});
}

void GrLightningSetSource(HGrLightning lightning, unsigned index, unsigned shape, float period,
                          const GrRange* size, const Vec3* position, unsigned targetBits)
{
    GrLightning* l = LightningFromHandle(lightning);
    ASSERT_TEXT(index < l->m_sources.Count(), "index < m_sources.Count()");
    LightningCheckRange(size);
    LightningSource& s = l->m_sources[index];
    s.period = LightningClampPeriod(period);
    s.shape = shape;
    s.sizeMin = size->min;
    s.sizeSpan = size->max - size->min;
    s.targetBits = targetBits;
    // Live bolts from this source have their start moved by the same amount. A new shape, size or
    // target mask shows only in bolts spawned later, and the timer runs on.
    const Vec3 move = LightningSub(*position, s.position);
    s.position = *position;
    for (LightningBolt& b : l->m_bolts)
        if (b.source == index)
            b.start = {b.start.x + move.x, b.start.y + move.y, b.start.z + move.z};
}

void GrLightningSetTarget(HGrLightning lightning, unsigned index, unsigned shape,
                          const GrRange* size, const Vec3* position)
{
    GrLightning* l = LightningFromHandle(lightning);
    ASSERT_TEXT(index < l->m_targets.Count(), "index < m_targets.Count()");
    LightningCheckRange(size);
    LightningEndpoint& t = l->m_targets[index];
    t.shape = shape;
    t.sizeMin = size->min;
    t.sizeSpan = size->max - size->min;
    const Vec3 move = LightningSub(*position, t.position);
    t.position = *position;
    for (LightningBolt& b : l->m_bolts)
        if (b.target == index)
            b.end = {b.end.x + move.x, b.end.y + move.y, b.end.z + move.z};
}

int GrLightningUpdate(HGrLightning lightning, float dt, unsigned sourceMask, unsigned targetMask)
{
    GrLightning* l = LightningFromHandle(lightning);
    // A long pause counts as one second at most, which bounds the spawning below.
    dt = dt < 1 ? dt : 1;
    const unsigned sources = l->m_sources.Count(), targets = l->m_targets.Count();
    // Bits beyond the existing entries are dropped; 3 entries leave 0x7. A count of 32 takes the
    // full mask, since shifting a 32-bit value by 32 is undefined.
    sourceMask &= sources >= 32 ? 0xFFFFFFFFu : (1u << sources) - 1;
    targetMask &= targets >= 32 ? 0xFFFFFFFFu : (1u << targets) - 1;

    const float inf = std::numeric_limits<float>::infinity();
    Vec3 lo = {inf, inf, inf}, hi = {-inf, -inf, -inf};
    for (unsigned i = 0; i < l->m_bolts.Count();)
    {
        LightningBolt& b = l->m_bolts[i];
        b.age += dt;
        if (b.age <= b.life)
        {
            for (const Vec3* p : {&b.start, &b.end})
            {
                lo = {std::fmin(lo.x, p->x), std::fmin(lo.y, p->y), std::fmin(lo.z, p->z)};
                hi = {std::fmax(hi.x, p->x), std::fmax(hi.y, p->y), std::fmax(hi.z, p->z)};
            }
            ++i;
            continue;
        }
        // The buffer is saved before the last bolt overwrites this one. The index does not
        // advance, so the bolt moved here is aged in the next pass.
        l->m_free.Add(b.displacement);
        b = *l->m_bolts.Top();
        l->m_bolts.Pop();
    }
    // Without a survivor lo and hi still hold the inverted infinite box, which is no bound to set.
    if (l->m_bolts.Count())
        IGrDynamicSetBound(l, &lo, &hi);

    l->m_flickerCountdown -= dt;
    if (l->m_flickerCountdown <= 0 && l->flickerRate > 0)
    {
        l->m_strikeOffset = LightningRand01() * 2 - 1;
        // The countdown restarts in full, so an update flickers at most once however large dt is.
        // Bolts spawned below get their shape from Spawn.
        l->m_flickerCountdown = 1 / l->flickerRate;
        for (LightningBolt& b : l->m_bolts)
            l->Flicker(b);
    }
    for (unsigned i = sources; i-- > 0;)
    {
        // A masked source's timer stands still, so it does not release a burst when it is enabled
        // again.
        if (!(sourceMask & (1u << i)))
            continue;
        LightningSource& s = l->m_sources[i];
        s.timer += dt;
        // The remainder stays in the timer, so the rate does not depend on the frame time. Period
        // 0.25, timer 0.125 and dt 0.5 give 0.625, which spawns two bolts and leaves 0.125.
        while (s.timer > s.period)
        {
            s.timer -= s.period;
            l->Spawn(i, targetMask);
        }
    }
    return l->m_bolts.Count() != 0;
}

void GrLightningSetColorRamp(HGrLightning lightning, unsigned count, const float* times,
                             const uint32_t* colors)
{
    GrLightning* l = LightningFromHandle(lightning);
    ASSERT_TEXT(count >= 1, "count");
    // One colour needs no ramp, and a lifeMax of zero could not be divided by.
    if (count <= 1 || l->lifeMax <= 0)
    {
        l->m_colors.assign(1, colors[0]);
        l->m_rampRate = 0;
        return;
    }
    // About 60 entries per second of life, at most 16. For lifeMax 0.125 that is 7 + 1 = 8 entries
    // at a rate of 56, so the age 0.125 maps to the last index, 7.
    const unsigned fl = MathFloorU(l->lifeMax * 60) + 1;
    const unsigned n = fl < 16 ? fl : 16;
    l->m_rampRate = (float)(n - 1) / l->lifeMax;
    std::vector<GrRampPoint> points(n);
    GrEffectSampleRamp(count, times, n, l->m_rampRate, points.data());
    l->m_colors.assign(n, 0);
    // Blending is done once here, so OutputVertices only looks a colour up.
    for (unsigned e = 0; e < n; ++e)
        l->m_colors[e] = GrEffectLerpColor(colors[points[e].prev], colors[points[e].next], points[e].frac);
}

unsigned GrLightningGetBoltCount(HGrLightning lightning)
{
    return LightningFromHandle(lightning)->m_bolts.Count();
}
