// Streaks: emitters with rings of segments, and their output as dynamic geometry.
#include "Engine/Gr/GrStreak.h"

#include "Engine/Gr/GrDynaset.h"
#include "Engine/Gr/GrFvf.h"
#include "Engine/Gr/GrMaterialVocab.h"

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

// Keeps moving trails of paired end points and turns them into textured quads. Each emitter holds
// a ring of segments: an update ages and moves the old ones, drops new ones at a fixed period
// along a curve through the latest end points, and puts a temporary segment at the current ends.
// The count methods and OutputVertices apply the same limit on segments, so no emitter may be
// updated between asking for the counts and writing the vertices. GrStreakUpdateBounds is a
// separate call, to be made after the emitters are updated.
constexpr GrFvf GR_STREAK_FVF = 0x109; // position, diffuse colour, one texture coordinate pair

// Written straight into the destination buffer, so field order and sizes have to match
// GR_STREAK_FVF.
struct StreakVertex
{
    Vec3 pos;
    uint32_t color;
    float u, v;
};

Vec3 Add(const Vec3& a, const Vec3& b, float s)
{
    return {a.x + b.x * s, a.y + b.y * s, a.z + b.z * s};
}

// The curve through P0 (oldest), P1 and P2 (newest): P1 at t = 0, P2 at t = 1.
Vec3 Curve(float t, const Vec3& p0, const Vec3& p1, const Vec3& p2)
{
    // The weights add up to 1. At t = 0.5, h is 0.15625 and the point is 0.6875 P1 - 0.09375 P0 +
    // 0.40625 P2; at t = 1, h is 0.5, which leaves P2 alone.
    const float h = 0.75f * t * t - 0.25f * t * t * t;
    const float a = 1 - 2 * h, b = h - t / 2, c = h + t / 2;
    return {a * p1.x + b * p0.x + c * p2.x, a * p1.y + b * p0.y + c * p2.y, a * p1.z + b * p0.z + c * p2.z};
}

struct StreakSegment
{
    Vec3 endA, endB, velocityA, velocityB;
    // Share of the lifetime left, from 1 for a fresh segment down to 0.
    float life;
    // Value of the emitter's running total at the segment; the texture coordinate is derived from
    // it.
    float distance;
};

struct StreakEmitter
{
    StreakEmitter(float lifeTime_, float period_, float textureScale_, uint32_t flags_)
        : period(period_), flags(flags_), lifeTime(lifeTime_), textureScale(textureScale_)
    {
        ASSERT_TEXT(period > 0, "dropPeriod > 0");
        // Example: lifetime 1 and period 0.25 give 4 + 3 = 7 slots, which leaves room for an
        // expired oldest segment and the provisional head besides the living drops.
        capacity = MathCeilU(lifeTime / period) + 3;
        ring.resize(capacity);
    }

    void Grow(const Vec3& p)
    {
        boundsMin = {std::fmin(boundsMin.x, p.x), std::fmin(boundsMin.y, p.y), std::fmin(boundsMin.z, p.z)};
        boundsMax = {std::fmax(boundsMax.x, p.x), std::fmax(boundsMax.y, p.y), std::fmax(boundsMax.z, p.z)};
    }
    // Index 0 is the oldest segment and m_count - 1 the newest, wherever the ring wraps.
    StreakSegment& At(unsigned i) { return ring[(head + i) % capacity]; }
    // The slot may still hold an expired segment, so the caller has to set each field.
    StreakSegment& Append()
    {
        ASSERT_TEXT(m_count < capacity, "m_count < capacity");
        StreakSegment& s = At(m_count);
        ++m_count;
        return s;
    }
    void Update(float dt, const Vec3& endA, const Vec3& velocityA, const Vec3& endB, const Vec3& velocityB);

    uint32_t color = 0xFFFFFFFF;
    float time = 0;
    float period;
    int32_t first = 1;
    uint32_t flags;
    Vec3 previousA = {}, previousB = {}, currentA = {}, currentB = {};
    float lifeTime;
    Vec3 boundsMax = {}, boundsMin = {};
    uint32_t capacity;
    uint32_t m_count = 0;
    std::vector<StreakSegment> ring;
    uint32_t head = 0;
    float textureScale;
    float total = 0;
};

// The order of the steps matters. The provisional head goes first, so that it is not aged like a
// real drop. Old segments move before new ones are added, since those are brought to the present
// when they are made. The end point history is shifted after the drops, because Curve still needs
// the previous values.
void StreakEmitter::Update(float dt, const Vec3& endA, const Vec3& velocityA, const Vec3& endB,
                           const Vec3& velocityB)
{
    const float inf = std::numeric_limits<float>::infinity();
    // The box starts inverted, so that the first Grow sets both corners.
    boundsMax = {-inf, -inf, -inf};
    boundsMin = {inf, inf, inf};
    if (first)
    {
        first = 0;
        previousA = currentA = endA;
        previousB = currentB = endB;
    }
    // A lone segment is kept: after a first update shorter than a period it becomes the real start
    // of the streak.
    if (m_count > 1)
        --m_count; // the provisional head segment of the last update
    if (flags & GR_STREAK_DISTANCE)
    {
        const float dx = endA.x - currentA.x, dy = endA.y - currentA.y, dz = endA.z - currentA.z;
        // With this flag time is measured in distance moved by endA, so lifeTime, period and the
        // velocities count per unit of length. The first update gives 0, as currentA was just set
        // to endA.
        dt = std::sqrt(dx * dx + dy * dy + dz * dz);
    }
    const float step = dt / lifeTime;
    // Tests the second-oldest segment. The oldest may have expired, but it stays until its
    // neighbour expires too, so the quad between them does not vanish early.
    while (m_count > 1 && At(1).life <= step)
    {
        ASSERT_TEXT(m_count, "m_count");
        head = (head + 1) % capacity;
        --m_count;
    }
    for (unsigned i = 0; i < m_count; ++i)
    {
        StreakSegment& s = At(i);
        s.life = s.life - step > 0 ? s.life - step : 0;
        s.endA = Add(s.endA, s.velocityA, dt);
        s.endB = Add(s.endB, s.velocityB, dt);
        Grow(s.endA);
        Grow(s.endB);
    }
    time += dt;
    // After a long step, whole periods are skipped whose drops would already have expired. With
    // lifetime 1, period 0.25 and time 3, this takes off 8 periods and leaves time 1, so 4 drops
    // follow.
    if (time > lifeTime)
        time -= (float)MathRoundU((time - lifeTime) / period) * period;
    while (time >= period)
    {
        total += period;
        time -= period;
        // A ring full of still-living segments gives up its oldest.
        if (m_count + 2 > capacity)
        {
            // Two slots have to be free: one for this drop and one for the provisional head added
            // after the loop.
            head = (head + 1) % capacity;
            --m_count;
        }
        StreakSegment& s = Append();
        // Here time is how long ago the drop was due. With period 0.25, 0.125 left over and dt
        // 0.5, the drops have ages 0.375 and 0.125, which gives f = 0.25 and 0.75.
        const float f = dt > 0 ? (dt - time) / dt : 1.0f;
        s.endA = Curve(f, previousA, currentA, endA);
        s.endB = Curve(f, previousB, currentB, endB);
        s.velocityA = velocityA;
        s.velocityB = velocityB;
        s.life = 1 - time / lifeTime;
        s.distance = total;
        // Moves the drop on to the present, as if it had travelled with its velocity since it was
        // due.
        s.endA = Add(s.endA, velocityA, time);
        s.endB = Add(s.endB, velocityB, time);
    }
    previousA = currentA;
    previousB = currentB;
    currentA = endA;
    currentB = endB;
    if (m_count + 1 > capacity)
    {
        head = (head + 1) % capacity;
        --m_count;
    }
    // The provisional head joins the last drop to the current ends. Its distance includes the
    // unfinished period held in time.
    StreakSegment& h = Append();
    h = {endA, endB, velocityA, velocityB, 1.0f, total + time};
    Grow(endA);
    Grow(endB);
}

// Owns its emitters. m_totalSegments has to stay the sum of their m_count, as the vertex count
// comes from it and the index count from the emitters.
class GrStreak final : public CGrDynamic
{
public:
    explicit GrStreak(uint32_t transformIndex) : CGrDynamic(transformIndex) {}
    ~GrStreak() override
    {
        for (StreakEmitter* e : m_emitters)
            delete e;
        m_emitters.Clear();
    }

    // Segments of emitter e that reach the output, within what 16-bit indices address.
    unsigned Drawn(unsigned e, unsigned* before)
    {
        // Earlier emitters use up the limit first. If the limit were 100, emitters of 60 and 70
        // segments would draw 60 and 40, which adds up to what DrawnTotal returns.
        unsigned used = 0;
        for (unsigned i = 0; i < e; ++i)
            used += m_emitters[i]->m_count;
        if (before)
            *before = used;
        const unsigned left = used < GR_STREAK_MAX_SEGMENTS ? GR_STREAK_MAX_SEGMENTS - used : 0;
        const unsigned n = m_emitters[e]->m_count;
        return n < left ? n : left;
    }
    unsigned DrawnTotal()
    {
        if (m_totalSegments > GR_STREAK_MAX_SEGMENTS && !m_loggedOverflow)
        {
            m_loggedOverflow = 1;
            LogMsg(LOG_ERROR, "Streak of %u segments: drawing the first %u", m_totalSegments,
                   GR_STREAK_MAX_SEGMENTS);
        }
        return m_totalSegments < GR_STREAK_MAX_SEGMENTS ? m_totalSegments : GR_STREAK_MAX_SEGMENTS;
    }

    GrFvf GetVertexFvf() override { return GR_STREAK_FVF; }
    unsigned GetVertexCount() override { return 2 * DrawnTotal(); }
    unsigned GetIndexCount() override
    {
        unsigned count = 0;
        for (unsigned e = 0; e < m_emitters.Count(); ++e)
        {
            const unsigned n = Drawn(e, nullptr);
            // Neighbouring segments share a quad of 6 indices, so 4 segments need 18 and a single
            // one needs none. The test for 0 keeps the unsigned n - 1 from wrapping.
            count += n ? 6 * (n - 1) : 0;
        }
        return count;
    }
    void OutputVertices(unsigned vertexCount, void* dest, GrFvf destFvf, unsigned indexCount,
                        uint16_t* destIndices, const GrMatrix*, const GrMatrix*, int* transformed,
                        unsigned flags) override;

    TArray<StreakEmitter*> m_emitters{64};
    uint32_t m_totalSegments = 0;
    uint32_t m_loggedOverflow = 0;
};

// Writes the vertices as stored, without using the matrices, and reports them as not transformed.
// Both counts must be those that GetVertexCount and GetIndexCount return for the present state.
void GrStreak::OutputVertices(unsigned vertexCount, void* dest, GrFvf destFvf, unsigned indexCount,
                              uint16_t* destIndices, const GrMatrix*, const GrMatrix*,
                              int* transformed, unsigned flags)
{
    ASSERT_TEXT(vertexCount == DrawnTotal() * 2, "vertexCount == m_totalSegments * 2");
    ASSERT_TEXT(destFvf == GR_STREAK_FVF, "vertexFvf == Vertex::Fvf");
    *transformed = 0;
    StreakVertex* pv = (StreakVertex*)dest;
    StreakVertex* const pvTerm = pv + vertexCount;
    uint16_t* pi = destIndices;
    uint16_t* const piTerm = pi + indexCount;
    uint32_t v = 0;
    for (unsigned e = 0; e < m_emitters.Count(); ++e)
    {
        StreakEmitter* em = m_emitters[e];
        const unsigned n = Drawn(e, nullptr);
        const uint32_t c = em->color;
        for (unsigned i = 0; i < n; ++i)
        {
            const StreakSegment& s = em->At(i);
            // The colour's alpha is scaled by the life left: alpha 128 at life 0.5 gives 64.
            // Without fading the result is 255, whatever alpha the colour has.
            const uint32_t alpha = (em->flags & GR_STREAK_NO_FADE) ? 255 : MathFloorU(s.life * (float)(c >> 24));
            uint32_t color = alpha << 24 | (c & 0x00FFFFFF);
            // Halves all four channels at once; the mask removes the bit each byte receives from
            // its neighbour, so 0xFF804020 becomes 0x7F402010.
            if (flags & GR_MATERIAL_HALF_COLOR)
                color = (color >> 1) & 0x7F7F7F7F;
            // Absolute coordinates stay fixed to the dropped segments. Otherwise u is 1 at the
            // head and falls by textureScale over one lifeTime, so the texture moves along with
            // the head.
            const float u = (em->flags & GR_STREAK_ABSOLUTE_TEXCOORD)
                                ? s.distance * em->textureScale / em->lifeTime
                                : (s.distance - (em->total + em->time)) * em->textureScale / em->lifeTime + 1;
            *pv++ = {s.endA, color, u, 0};
            *pv++ = {s.endB, color, u, 1};
        }
        // An emitter without segments wrote no vertices, so v must not advance for it.
        if (!n)
            continue;
        for (unsigned i = 0; i + 1 < n; ++i)
        {
            const uint16_t q[6] = {(uint16_t)v, (uint16_t)(v + 2), (uint16_t)(v + 3),
                                   (uint16_t)v, (uint16_t)(v + 3), (uint16_t)(v + 1)};
            for (uint16_t x : q)
                *pi++ = x;
            v += 2;
        }
        // Steps over the last pair, so that the next emitter is not joined to this one. With 3
        // segments the quads start at 0 and 2, and v ends at 6.
        v += 2;
    }
    ASSERT_TEXT(pv == pvTerm, "pv == pvTerm");
    ASSERT_TEXT(pi == piTerm, "pi == piTerm");
}

GrStreak* GrStreakFromHandle(HGrStreak streak)
{
    CGrDynamic* dynamic = IGrDynamicFromHandle(streak.rec);
    ASSERT_TEXT(dynamic, "ptr");
    GrStreak* ptr = dynamic_cast<GrStreak*>(dynamic);
    if (!ptr)
    {
        LogMsg(LOG_ERROR, "Unexpected type on id object.  Expected %u, got %u.\n", 1u, 0u);
        ASSERT_TEXT(ptr, "ptr->m_type == type");
    }
    return ptr;
}

} // namespace

HGrStreak GrStreakCreate(uint32_t transformIndex)
{
    ASSERT_TEXT(PropIsInteractive(), "PropIsInteractive()");
    return HandleCreate<HGrStreak>(new GrStreak(transformIndex));
}

// Returns the index by which the other functions address the emitter. The total needs no change,
// as a new emitter has no segments.
unsigned GrStreakAddEmitter(HGrStreak streak, float lifeTime, float period, float textureScale,
                            uint32_t flags)
{
    GrStreak* ptr = GrStreakFromHandle(streak);
    ASSERT_TEXT(period > 0, "period > 0");
    ASSERT_TEXT(lifeTime > 0, "lifeTime > 0");
    return ptr->m_emitters.Add(new StreakEmitter(lifeTime, period, textureScale, flags));
}

void GrStreakSetEmitterColor(HGrStreak streak, unsigned emitter, uint32_t argb)
{
    GrStreak* ptr = GrStreakFromHandle(streak);
    ASSERT_TEXT(emitter < ptr->m_emitters.Count(), "emitter < m_emitters.Count()");
    ptr->m_emitters[emitter]->color = argb;
}

void GrStreakUpdateEmitter(HGrStreak streak, unsigned emitter, float dt, const Vec3& endA,
                           const Vec3& velocityA, const Vec3& endB, const Vec3& velocityB)
{
    GrStreak* ptr = GrStreakFromHandle(streak);
    ASSERT_TEXT(emitter < ptr->m_emitters.Count(), "emitter < m_emitters.Count()");
    StreakEmitter* e = ptr->m_emitters[emitter];
    // The old count is taken out before the update and the new one added after it, since Update
    // both drops and adds segments.
    ptr->m_totalSegments -= e->m_count;
    e->Update(dt, endA, velocityA, endB, velocityB);
    ptr->m_totalSegments += e->m_count;
}

// Merges the boxes that the emitters' last updates left behind. Without emitters the bound is
// reset, as the inverted start values must not be handed on.
void GrStreakUpdateBounds(HGrStreak streak)
{
    GrStreak* ptr = GrStreakFromHandle(streak);
    if (!ptr->m_emitters.Count())
    {
        IGrDynamicResetBound(ptr);
        return;
    }
    const float inf = std::numeric_limits<float>::infinity();
    Vec3 lo = {inf, inf, inf}, hi = {-inf, -inf, -inf};
    for (StreakEmitter* e : ptr->m_emitters)
    {
        lo = {std::fmin(lo.x, e->boundsMin.x), std::fmin(lo.y, e->boundsMin.y), std::fmin(lo.z, e->boundsMin.z)};
        hi = {std::fmax(hi.x, e->boundsMax.x), std::fmax(hi.y, e->boundsMax.y), std::fmax(hi.z, e->boundsMax.z)};
    }
    IGrDynamicSetBound(ptr, &lo, &hi);
}
