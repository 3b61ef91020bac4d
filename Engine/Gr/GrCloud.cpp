// Clouds: emitters, particle simulation, age tables and output as dynamic geometry.
#include "Engine/Gr/GrCloud.h"

#include "Engine/Gr/GrDynaset.h"
#include "Engine/Gr/GrFvf.h"
#include "Engine/Gr/GrGeoset.h"
#include "Engine/Gr/GrMaterialVocab.h"
#include "Engine/Gr/GrMatrix.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrPerf.h"
#include "Engine/Gr/GrTransform.h"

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

constexpr GrFvf CLOUD_FVF = 0x109; // position, diffuse colour, one texture set
constexpr unsigned CLOUD_MAX_TABLE = 256;
constexpr unsigned CLOUD_MAX_RESERVE = 128;
constexpr float CLOUD_TABLE_RATE = 60; // table steps per second of age, before the cap
constexpr float CLOUD_BOUND_LIMIT = 1000000.0f;
constexpr uint32_t CLOUD_SORT_FLAGS = 0x20000 | 0x40000 | 0x80000; // order-dependent translucency

struct CloudVertex
{
    Vec3 pos;
    uint32_t color;
    float u, v;
};
static_assert(sizeof(CloudVertex) == 24);

struct CloudRange
{
    float min = 0, span = 0;
    bool IsSet() const { return min != 0 || span != 0; }
    float Draw() const { return GrRangeDraw(min, span); }
};

struct CloudParticle
{
    Vec3 position;
    Vec3 velocity;
    Vec3 acceleration;
    float invMass;
    float age;
    float lifetime;
    uint32_t random;
};
static_assert(sizeof(CloudParticle) == 13 * 4);

struct CloudObstacle
{
    float plane[4];
    uint32_t type;
    float friction;

    float Distance(const Vec3& p) const { return plane[0] * p.x + plane[1] * p.y + plane[2] * p.z + plane[3]; }
};

struct CloudFlipbook
{
    uint32_t cellsX, cellsY, first, count;
    float fps;
    TArray<float> uv{32}; // four (u, v) corners per frame
};

struct CloudEmitter
{
    uint32_t shape = 0;
    float time = 0;
    float period = 0;
    CloudRange size;
    Vec3 velocity = {};
    CloudRange inherit, radial, jitter, particleMass;
    Vec3 prevPosition = {};
    Vec3 prevVelocity = {};
    CGrModel* model = nullptr;
    TArray<uint32_t> submodels{8};
    GrMatrix matrix;
};

inline Vec3 CloudAdd(const Vec3& a, const Vec3& b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}

inline Vec3 CloudSub(const Vec3& a, const Vec3& b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

inline Vec3 CloudScale(const Vec3& a, float s)
{
    return {a.x * s, a.y * s, a.z * s};
}

inline float CloudDot(const Vec3& a, const Vec3& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

inline float CloudRand01()
{
    return (float)GrEffectRand() / (float)GR_EFFECT_RAND_MAX;
}

CloudRange CloudRangeOf(const GrRange* range)
{
    ASSERT_TEXT(range->min <= range->max, "range.min <= range.max");
    return {range->min, range->max - range->min};
}

class CGrCloud final : public CGrDynamic
{
public:
    explicit CGrCloud(unsigned transformIndex) : CGrDynamic(transformIndex) {}
    ~CGrCloud() override
    {
        ReleaseEmitters();
        if (m_rebirthCloud)
            m_rebirthCloud->DecRef();
        delete m_flipbook;
    }

    GrFvf GetVertexFvf() override { return CLOUD_FVF; }
    unsigned GetIndexCount() override { return IsQuads() ? 6 * DrawnCount() : 0; }
    unsigned GetVertexCount() override { return (IsQuads() ? 4 : 3) * DrawnCount(); }
    void OutputVertices(unsigned vertexCount, void* dest, GrFvf destFvf, unsigned indexCount,
                        uint16_t* destIndices, const GrMatrix* matrices, const GrMatrix* viewMatrix,
                        int* transformed, unsigned flags) override;

    bool IsQuads() const { return (m_flags & GR_CLOUD_QUAD_GEOMETRY) != 0; }
    // Quads stop at what 16-bit indices address; triangles have no indices.
    unsigned DrawnCount()
    {
        const unsigned count = m_particles.Count();
        if (!IsQuads() || count <= GR_CLOUD_MAX_QUADS)
            return count;
        if (!m_loggedOverflow)
        {
            m_loggedOverflow = 1;
            LogMsg(LOG_ERROR, "Cloud of %u particles: drawing the first %u", count, GR_CLOUD_MAX_QUADS);
        }
        return GR_CLOUD_MAX_QUADS;
    }
    float MaxLife() const { return m_lifetime.min + m_lifetime.span; }
    unsigned TableSteps() const
    {
        const unsigned n = MathFloorU(MaxLife() * CLOUD_TABLE_RATE) + 1;
        return n < CLOUD_MAX_TABLE ? n : CLOUD_MAX_TABLE;
    }
    void ReserveParticles();
    void ReleaseEmitters();
    void Grow(const Vec3& p)
    {
        m_boxMin = {std::min(m_boxMin.x, p.x), std::min(m_boxMin.y, p.y), std::min(m_boxMin.z, p.z)};
        m_boxMax = {std::max(m_boxMax.x, p.x), std::max(m_boxMax.y, p.y), std::max(m_boxMax.z, p.z)};
    }
    void Simulate(unsigned first, float d);
    // false when the particle dies at an obstacle.
    bool HitObstacles(CloudParticle& particle, Vec3 p0, Vec3 w0, float d);
    void RunEmitter(CloudEmitter& emitter, float dt);

    uint32_t m_started = 0;
    Vec3 m_force = {};
    Vec3 m_acceleration = {};
    float m_drag = 0;
    CloudRange m_lifetime;
    uint32_t m_rebirthProbability = 0;
    CGrCloud* m_rebirthCloud = nullptr;
    uint32_t m_flags = 0;
    CloudFlipbook* m_flipbook = nullptr;
    TArray<CloudEmitter*> m_emitters{1};
    TArray<CloudParticle> m_particles{4};
    TArray<CloudObstacle> m_obstacles{4};
    TArray<uint32_t> m_colors{16};
    TArray<float> m_scales{16};
    float m_size = 0;
    float m_rampRate = 0;

    Vec3 m_boxMin = {}, m_boxMax = {};
    uint32_t m_loggedOverflow = 0;
};

void CGrCloud::ReserveParticles()
{
    unsigned expected = 0;
    for (const CloudEmitter* e : m_emitters)
    {
        const float perLife = MaxLife() / e->period;
        expected += perLife >= (float)CLOUD_MAX_RESERVE ? CLOUD_MAX_RESERVE
                                                        : std::min(CLOUD_MAX_RESERVE, (unsigned)perLife + 1);
    }
    m_particles.Reserve(expected);
}

void CGrCloud::ReleaseEmitters()
{
    for (CloudEmitter* e : m_emitters)
    {
        if (e->model)
            e->model->DecRef();
        delete e;
    }
    m_emitters.Clear();
}

void CGrCloud::Simulate(unsigned first, float d)
{
    for (unsigned i = m_particles.Count(); i-- > first;)
    {
        CloudParticle& p = m_particles[i];
        p.age += d;
        bool alive = p.age <= p.lifetime;
        if (alive)
        {
            const Vec3 p0 = p.position, w0 = p.velocity;
            const Vec3 a = CloudScale(CloudSub(p.acceleration, CloudScale(p.velocity, m_drag)), d);
            p.position = CloudAdd(p.position, CloudScale(CloudAdd(CloudScale(a, 0.5f), p.velocity), d));
            p.velocity = CloudAdd(p.velocity, a);
            if (m_obstacles.Count())
                alive = HitObstacles(p, p0, w0, d);
        }
        if (!alive)
        {
            m_particles.DeleteUnordered(i);
            continue;
        }
        Grow(p.position);
    }
}

bool CGrCloud::HitObstacles(CloudParticle& particle, Vec3 p0, Vec3 w0, float d)
{
    for (const CloudObstacle& o : m_obstacles)
    {
        const float dNew = o.Distance(particle.position), dOld = o.Distance(p0);
        if (!(dNew <= 0 && dOld > 0))
            continue;
        if (o.type == GR_CLOUD_OBSTACLE_KILL)
            return false;
        const float t = dOld / (dOld - dNew);
        particle.position = CloudAdd(CloudScale(p0, 1 - t), CloudScale(particle.position, t));
        particle.velocity = CloudAdd(CloudScale(w0, 1 - t), CloudScale(particle.velocity, t));
        const Vec3 n = {o.plane[0], o.plane[1], o.plane[2]};
        // A sliding particle loses its motion into the plane whichever way it heads; kept, it
        // would pass through.
        if (o.type == GR_CLOUD_OBSTACLE_SLIDE || o.Distance(CloudAdd(particle.position, particle.velocity)) > 0)
        {
            particle.velocity = CloudSub(particle.velocity, CloudScale(n, CloudDot(n, particle.velocity)));
            w0 = CloudSub(w0, CloudScale(n, CloudDot(n, w0)));
            particle.acceleration = CloudSub(particle.acceleration, CloudScale(n, CloudDot(n, particle.acceleration)));
        }
        switch (o.type)
        {
        case GR_CLOUD_OBSTACLE_BOUNCE:
            particle.velocity = CloudSub(particle.velocity, CloudScale(n, 2 * CloudDot(n, particle.velocity)));
            w0 = CloudSub(w0, CloudScale(n, 2 * CloudDot(n, w0)));
            break;
        case GR_CLOUD_OBSTACLE_SLIDE:
            break;
        default: // GR_CLOUD_OBSTACLE_STICK; others are refused when set
            particle.velocity = w0 = particle.acceleration = {0, 0, 0};
            continue;
        }
        particle.velocity = CloudSub(particle.velocity, CloudScale(particle.velocity, o.friction));
        w0 = CloudSub(w0, CloudScale(w0, o.friction));
        particle.position = CloudAdd(particle.position, CloudScale(particle.velocity, d * (1 - t)));
    }
    return true;
}

void CGrCloud::RunEmitter(CloudEmitter& e, float dt)
{
    if (e.time + dt < e.period)
    {
        e.time += dt;
        return;
    }
    const Vec3 cur = {e.matrix.m[0][3], e.matrix.m[1][3], e.matrix.m[2][3]};
    const Vec3 v = CloudScale(CloudSub(cur, e.prevPosition), 1 / dt);

    // Model vertices, in the model's world space, for the model shape.
    TArray<float> vertices(64); // position and normal, six floats each
    unsigned vertexCount = 0;
    if (e.shape == GR_CLOUD_SHAPE_MODEL && e.model && e.submodels.Count())
    {
        const uint32_t part = e.submodels[GrEffectRand() % e.submodels.Count()];
        const GrMatrix* transforms;
        IGrModelGetPartTransforms(e.model, part, &transforms);
        CGrIdObject* geometry = IGrModelGetPartGeometry(e.model, part);
        if (geometry && geometry->m_type == DDI_ID_GEOSET)
        {
            const void* source;
            GrFvf fvf;
            DdiGeosetGetData(geometry->m_id, &vertexCount, &source, &fvf);
            vertices.SetCount(vertexCount * 6);
            ConvertFvf(vertices.Ptr(), 0, GR_FVF_POSITION | GR_FVF_NORMAL, source, fvf, vertexCount, transforms, 1);
        }
    }

    // The Hermite curve from the last emitting position to this one.
    const Vec3 t0 = CloudScale(e.prevVelocity, dt), t1 = CloudScale(v, dt);
    const Vec3 c0 = e.prevPosition, c1 = t0;
    const Vec3 c2 = CloudSub(CloudSub(CloudScale(CloudSub(cur, e.prevPosition), 3), CloudScale(t0, 2)), t1);
    const Vec3 c3 = CloudAdd(CloudAdd(CloudScale(CloudSub(e.prevPosition, cur), 2), t0), t1);
    const auto curve = [&](float s) { return CloudAdd(CloudAdd(c0, CloudScale(c1, s)), CloudAdd(CloudScale(c2, s * s), CloudScale(c3, s * s * s))); };
    const auto tangent = [&](float s) { return CloudAdd(CloudAdd(c1, CloudScale(c2, 2 * s)), CloudScale(c3, 3 * s * s)); };

    e.time += dt;
    const float maxLife = MaxLife();
    if (e.time > maxLife)
        e.time -= (float)MathRoundU((e.time - maxLife) / e.period) * e.period;
    const Vec3 rowA = {e.matrix.m[0][0], e.matrix.m[0][1], e.matrix.m[0][2]};
    const Vec3 rowB = {e.matrix.m[1][0], e.matrix.m[1][1], e.matrix.m[1][2]};
    while (e.time >= e.period)
    {
        e.time -= e.period;
        const float s = (dt - e.time) / dt;
        CloudParticle p = {};
        Vec3 offset = {0, 0, 0};
        p.position = curve(s);
        switch (e.shape)
        {
        case GR_CLOUD_SHAPE_RING:
            if (e.size.IsSet())
            {
                const float theta = 2 * (float)M_PI * CloudRand01();
                const float rho = e.size.Draw();
                offset = CloudAdd(CloudScale(rowA, rho * std::cos(theta)), CloudScale(rowB, rho * std::sin(theta)));
            }
            break;
        case GR_CLOUD_SHAPE_LINE:
            if (e.size.IsSet())
                offset = CloudScale(rowA, e.size.Draw());
            break;
        case GR_CLOUD_SHAPE_MODEL:
            if (vertexCount)
            {
                const float* vertex = vertices.Ptr() + 6 * (GrEffectRand() % vertexCount);
                p.position = {vertex[0], vertex[1], vertex[2]};
                if (e.size.IsSet())
                    offset = GrRangeRandomHemisphere(e.size.min, e.size.span, {vertex[3], vertex[4], vertex[5]});
            }
            break;
        case GR_CLOUD_SHAPE_RECT:
            if (e.size.IsSet())
            {
                const float u = 2 * (CloudRand01() - 0.5f);
                const float w = 2 * (CloudRand01() - 0.5f);
                offset = CloudAdd(CloudScale(rowA, (e.size.min + e.size.span) * u), CloudScale(rowB, e.size.min * w));
            }
            break;
        default: // GR_CLOUD_SHAPE_SPHERE; others are refused when added
            if (e.size.IsSet())
                offset = GrRangeRandomVector(e.size.min, e.size.span);
            break;
        }
        p.position = CloudAdd(p.position, offset);
        p.velocity = e.velocity;
        if (e.inherit.IsSet())
            p.velocity = CloudAdd(p.velocity, CloudScale(tangent(s), e.inherit.Draw() / dt));
        if (e.radial.IsSet())
            p.velocity = CloudAdd(p.velocity, CloudScale(offset, e.radial.Draw()));
        if (e.jitter.IsSet())
            p.velocity = CloudAdd(p.velocity, GrRangeRandomVector(e.jitter.min, e.jitter.span));
        p.invMass = 1 / e.particleMass.Draw();
        p.age = 0;
        p.lifetime = m_lifetime.Draw();
        p.acceleration = CloudAdd(CloudScale(m_force, p.invMass), m_acceleration);
        p.random = GrEffectRand() & 15;
        m_particles.Add(p);
        Simulate(m_particles.Count() - 1, e.time);
    }
    e.prevPosition = cur;
    e.prevVelocity = v;
}

void CGrCloud::OutputVertices(unsigned vertexCount, void* dest, GrFvf destFvf, unsigned indexCount,
                              uint16_t* destIndices, const GrMatrix* matrices, const GrMatrix* viewMatrix,
                              int* transformed, unsigned flags)
{
    const bool quads = IsQuads();
    const unsigned count = DrawnCount();
    ASSERT_TEXT(destFvf == CLOUD_FVF, "vertexFvf == CloudVertex::Fvf");
    ASSERT_TEXT(vertexCount == (quads ? 4 : 3) * count,
                "vertexCount == ((m_flags & GR_CLOUD_QUAD_GEOMETRY) ? 4 * m_particleArray.Count() : 3 * m_particleArray.Count())");
    ASSERT_TEXT(indexCount == (quads ? 6 * count : 0),
                "indexCount == ((m_flags & GR_CLOUD_QUAD_GEOMETRY) ? 6 * m_particleArray.Count() : 0)");
    *transformed = 1;
    const GrMatrix& m = matrices[0];
    const GrMatrix& view = *viewMatrix;

    if ((flags & CLOUD_SORT_FLAGS) && m_particles.Count() >= 2)
    {
        // View depth of the transformed position without the translations, farthest first.
        Vec3 depth;
        for (unsigned j = 0; j < 3; ++j)
            (&depth.x)[j] = m.m[0][j] * view.m[2][0] + m.m[1][j] * view.m[2][1] + m.m[2][j] * view.m[2][2];
        std::sort(m_particles.begin(), m_particles.end(), [&](const CloudParticle& a, const CloudParticle& b) {
            return CloudDot(depth, a.position) > CloudDot(depth, b.position);
        });
    }

    const float s = std::sqrt(m.m[0][0] * m.m[0][0] + m.m[0][1] * m.m[0][1] + m.m[0][2] * m.m[0][2]);
    const unsigned lastStep = m_colors.Count() - 1;
    CloudVertex* pv = (CloudVertex*)dest;
    uint16_t* pi = destIndices;
    Vec3 corners[4];
    if (quads && !(m_flags & GR_CLOUD_FLAT_QUADS))
    {
        const Vec3 facing[4] = {{-0.5f * s, 0.5f * s, 0}, {0.5f * s, 0.5f * s, 0}, {0.5f * s, -0.5f * s, 0}, {-0.5f * s, -0.5f * s, 0}};
        for (unsigned j = 0; j < 4; ++j)
            GrMatrixInverseTransformVector(view, &corners[j], facing[j]);
    }
    Vec3 offsets[3];
    if (!quads)
    {
        const Vec3 g[3] = {{0, 1.5f * s, 0}, {s, -0.5f * s, 0}, {-s, -0.5f * s, 0}};
        for (unsigned j = 0; j < 3; ++j)
            GrMatrixInverseTransformVector(view, &offsets[j], g[j]);
    }
    static const float s_unitUv[8] = {0, 0, 1, 0, 1, 1, 0, 1};
    for (unsigned i = 0; i < count; ++i)
    {
        const CloudParticle& particle = m_particles[i];
        const unsigned step = std::min(MathRoundU(particle.age * m_rampRate), lastStep);
        const Vec3& q = particle.position;
        const Vec3 p = {m.m[0][0] * q.x + m.m[0][1] * q.y + m.m[0][2] * q.z + m.m[0][3],
                        m.m[1][0] * q.x + m.m[1][1] * q.y + m.m[1][2] * q.z + m.m[1][3],
                        m.m[2][0] * q.x + m.m[2][1] * q.y + m.m[2][2] * q.z + m.m[2][3]};
        uint32_t color = m_colors[step];
        if (flags & GR_MATERIAL_HALF_COLOR)
            color = (color >> 1) & 0x7F7F7F7F;
        const float scale = m_scales.Count() ? m_scales[step] : m_size;
        if (quads)
        {
            if (m_flags & GR_CLOUD_FLAT_QUADS)
            {
                // A square of half-diagonal 0.5 s turned in steps of 22.5 degrees.
                for (unsigned j = 0; j < 4; ++j)
                {
                    const float angle = -22.5f * (float)((particle.random + 4 * j) % 16) * (float)M_PI / 180.0f;
                    corners[j] = {s * 0.5f * std::cos(angle), s * 0.5f * std::sin(angle), 0};
                }
            }
            const float* uv = s_unitUv;
            if (m_flipbook)
            {
                const unsigned frame = MathRoundU(m_flipbook->fps * particle.age) % m_flipbook->count;
                uv = m_flipbook->uv.Ptr() + 8 * frame;
            }
            for (unsigned j = 0; j < 4; ++j)
                *pv++ = {CloudAdd(p, CloudScale(corners[j], scale)), color, uv[2 * j], uv[2 * j + 1]};
            const uint16_t b = (uint16_t)(4 * i);
            const uint16_t quad[6] = {b, (uint16_t)(b + 1), (uint16_t)(b + 3), (uint16_t)(b + 3), (uint16_t)(b + 1), (uint16_t)(b + 2)};
            memcpy(pi, quad, sizeof quad);
            pi += 6;
        }
        else
        {
            static const float s_triangleUv[6] = {0.5f, -1, 1.5f, 1, -0.5f, 1};
            for (unsigned j = 0; j < 3; ++j)
                *pv++ = {CloudAdd(p, CloudScale(offsets[j], scale)), color, s_triangleUv[2 * j], s_triangleUv[2 * j + 1]};
        }
    }
}

CGrCloud* CloudFromHandle(HGrCloud cloud)
{
    CGrDynamic* dynamic = IGrDynamicFromHandle(cloud.rec);
    ASSERT_TEXT(dynamic, "ptr");
    CGrCloud* ptr = dynamic_cast<CGrCloud*>(dynamic);
    ASSERT_TEXT(ptr, "ptr->m_type == type");
    return ptr;
}

} // namespace

HGrCloud GrCloudCreate(unsigned transformIndex, float size, const Vec3* force,
                       const Vec3* acceleration, float drag, const GrRange* particleLifetime,
                       float rebirthProbability, HGrCloud rebirthCloud, uint32_t flags)
{
    CGrCloud* rebirth = rebirthCloud ? CloudFromHandle(rebirthCloud) : nullptr;
    ASSERT_TEXT(rebirth || !rebirthProbability, "rebirthCloudPtr || !rebirthProbability");
    ASSERT_TEXT(particleLifetime->min > 0, "particleLifetime.min > 0");
    CGrCloud* cloud = new CGrCloud(transformIndex);
    cloud->m_size = size;
    cloud->m_force = *force;
    cloud->m_acceleration = *acceleration;
    cloud->m_drag = drag;
    cloud->m_lifetime = CloudRangeOf(particleLifetime);
    cloud->m_flags = (flags & GR_CLOUD_FLAT_QUADS) ? flags | GR_CLOUD_QUAD_GEOMETRY : flags;
    cloud->m_colors.Add(0xFFFFFFFF);
    if (rebirth)
    {
        rebirth->IncRef();
        cloud->m_rebirthCloud = rebirth;
        cloud->m_rebirthProbability = MathRoundU(rebirthProbability * (float)GR_EFFECT_RAND_MAX);
    }
    ASSERT(PropIsInteractive());
    return HandleCreate<HGrCloud>(cloud);
}

unsigned GrCloudAddEmitter(HGrCloud cloudHandle, uint32_t shape, float period, const GrRange* size,
                           const Vec3* velocity, const GrRange* inherit, const GrRange* radial,
                           const GrRange* jitter, const GrRange* particleMass)
{
    CGrCloud* cloud = CloudFromHandle(cloudHandle);
    ASSERT_TEXT(period > 0, "period > 0");
    ASSERT_TEXT(particleMass->min > 0, "particleMass.min > 0");
    if (shape > GR_CLOUD_SHAPE_SPHERE)
    {
        LogMsg(LOG_ERROR, "Cloud emitter of unknown shape %u refused.\n", shape);
        return GR_CLOUD_NO_EMITTER;
    }
    CloudEmitter* e = new CloudEmitter;
    e->shape = shape;
    e->period = period;
    e->time = period;
    e->size = CloudRangeOf(size);
    e->velocity = *velocity;
    e->inherit = CloudRangeOf(inherit);
    e->radial = CloudRangeOf(radial);
    e->jitter = CloudRangeOf(jitter);
    e->particleMass = CloudRangeOf(particleMass);
    GrMatrixSetIdentity(&e->matrix);
    const unsigned index = cloud->m_emitters.Add(e);
    cloud->ReserveParticles();
    return index;
}

void GrCloudSetEmitterTransform(HGrCloud cloudHandle, unsigned emitter)
{
    CGrCloud* cloud = CloudFromHandle(cloudHandle);
    if (emitter >= cloud->m_emitters.Count())
        return;
    CloudEmitter& e = *cloud->m_emitters[emitter];
    e.matrix = *IGrTransformGetCurrent(GR_TRANSFORM_WORLD);
    if (!cloud->m_started)
        e.prevPosition = {e.matrix.m[0][3], e.matrix.m[1][3], e.matrix.m[2][3]};
}

void GrCloudSetEmitterModel(HGrCloud cloudHandle, unsigned emitter, HGrModel model, unsigned submodelCount,
                            const unsigned* submodel)
{
    CGrCloud* cloud = CloudFromHandle(cloudHandle);
    CGrModel* modelPtr = model ? IGrModelFromHandle(model) : nullptr;
    ASSERT_TEXT(!model || modelPtr, "!model || modelPtr");
    ASSERT_TEXT(emitter != GR_CLOUD_NO_EMITTER, "emitter != (unsigned)-1");
    ASSERT_TEXT(submodelCount && submodel, "submodelCount && submodel");
    if (emitter >= cloud->m_emitters.Count())
        return;
    CloudEmitter& e = *cloud->m_emitters[emitter];
    if (modelPtr)
        modelPtr->IncRef();
    if (e.model)
        e.model->DecRef();
    e.model = modelPtr;
    e.submodels.SetCount(0);
    e.submodels.Append(submodel, submodelCount);
}

void GrCloudSetColorRamp(HGrCloud cloudHandle, unsigned rampKeyCount, const float* rampTime,
                         const uint32_t* rampColor)
{
    CGrCloud* cloud = CloudFromHandle(cloudHandle);
    ASSERT_TEXT(rampKeyCount, "rampKeyCount");
    ASSERT_TEXT(rampTime, "rampTime");
    ASSERT_TEXT(rampColor, "rampColor");
    if (rampKeyCount <= 1 && !cloud->m_scales.Count())
    {
        cloud->m_colors.SetCount(1);
        cloud->m_colors[0] = rampColor[0];
        cloud->m_rampRate = 0;
        return;
    }
    const unsigned n = cloud->TableSteps();
    cloud->m_rampRate = (float)(n - 1) / cloud->MaxLife();
    GrRampPoint points[CLOUD_MAX_TABLE];
    GrEffectSampleRamp(rampKeyCount, rampTime, n, cloud->m_rampRate, points);
    cloud->m_colors.SetCount(n);
    for (unsigned e = 0; e < n; ++e)
        cloud->m_colors[e] = GrEffectLerpColor(rampColor[points[e].prev], rampColor[points[e].next], points[e].frac);
}

void GrCloudSetScaleRamp(HGrCloud cloudHandle, unsigned rampKeyCount, const float* rampTime,
                         const float* rampScale)
{
    CGrCloud* cloud = CloudFromHandle(cloudHandle);
    ASSERT_TEXT(rampKeyCount, "rampKeyCount");
    ASSERT_TEXT(rampTime, "rampTime");
    ASSERT_TEXT(rampScale, "rampScale");
    if (rampKeyCount <= 1)
    {
        cloud->m_scales.SetCount(0);
        cloud->m_size = rampScale[0];
        return;
    }
    const unsigned n = cloud->TableSteps();
    cloud->m_rampRate = (float)(n - 1) / cloud->MaxLife();
    cloud->m_scales.SetCount(n);
    if (cloud->m_colors.Count() != n)
    {
        const uint32_t first = cloud->m_colors[0];
        cloud->m_colors.SetCount(n);
        cloud->m_colors.Fill(first);
    }
    GrRampPoint points[CLOUD_MAX_TABLE];
    GrEffectSampleRamp(rampKeyCount, rampTime, n, cloud->m_rampRate, points);
    for (unsigned e = 0; e < n; ++e)
        cloud->m_scales[e] = (1 - points[e].frac) * rampScale[points[e].prev] + points[e].frac * rampScale[points[e].next];
    float size = 0;
    for (unsigned k = 0; k < rampKeyCount; ++k)
        size = std::max(size, rampScale[k]);
    cloud->m_size = size;
}

void GrCloudSetFlipbook(HGrCloud cloudHandle, unsigned flipbookCellX, unsigned flipbookCellY,
                        unsigned flipbookStart, unsigned flipbookCount, float flipbookFps)
{
    CGrCloud* cloud = CloudFromHandle(cloudHandle);
    if (!flipbookCellX || !flipbookCellY || !flipbookCount)
    {
        LogMsg(LOG_ERROR, "Cloud flipbook of %u x %u cells and %u frames refused.\n", flipbookCellX,
               flipbookCellY, flipbookCount);
        return;
    }
    if (!cloud->m_flipbook)
        cloud->m_flipbook = new CloudFlipbook;
    CloudFlipbook& f = *cloud->m_flipbook;
    f.cellsX = flipbookCellX;
    f.cellsY = flipbookCellY;
    f.first = flipbookStart;
    f.count = flipbookCount;
    f.fps = flipbookFps;
    f.uv.SetCount(8 * flipbookCount);
    const float du = 1.0f / (float)flipbookCellX, dv = 1.0f / (float)flipbookCellY;
    for (unsigned frame = 0; frame < flipbookCount; ++frame)
    {
        const unsigned c = flipbookStart + frame;
        const float fu = (float)(c % flipbookCellX) / (float)flipbookCellX;
        const float fv = (float)(c / flipbookCellX) / (float)flipbookCellY;
        const float corners[8] = {fu, fv, fu + du, fv, fu + du, fv + dv, fu, fv + dv};
        memcpy(f.uv.Ptr() + 8 * frame, corners, sizeof corners);
    }
    cloud->m_flags |= GR_CLOUD_QUAD_GEOMETRY;
}

void GrCloudSetObstacles(HGrCloud cloudHandle, unsigned count, const float* planes, const unsigned* types,
                         const float* frictions)
{
    CGrCloud* cloud = CloudFromHandle(cloudHandle);
    cloud->m_obstacles.SetCount(0);
    for (unsigned i = 0; i < count; ++i)
    {
        if (types[i] > GR_CLOUD_OBSTACLE_KILL)
        {
            LogMsg(LOG_ERROR, "Cloud obstacle of unknown type %u refused.\n", types[i]);
            continue;
        }
        CloudObstacle o;
        memcpy(o.plane, planes + 4 * i, sizeof o.plane);
        o.type = types[i];
        o.friction = frictions[i];
        cloud->m_obstacles.Add(o);
    }
}

int GrCloudUpdate(HGrCloud cloudHandle, float dt, const Vec3*, unsigned enableCount, const int* enables)
{
    CGrCloud* cloud = CloudFromHandle(cloudHandle);
    IGrPerfAdd(GR_COUNTER_CLOUD_PARTICLES, cloud->m_particles.Count());
    cloud->m_started = 1;
    if (dt == 0)
        return cloud->m_particles.Count() != 0;
    const float inf = std::numeric_limits<float>::infinity();
    cloud->m_boxMin = {inf, inf, inf};
    cloud->m_boxMax = {-inf, -inf, -inf};
    if (cloud->m_particles.Count())
        cloud->Grow(cloud->m_particles[0].position);
    cloud->Simulate(0, dt);
    const unsigned m = std::min(enableCount, cloud->m_emitters.Count());
    for (unsigned i = m; i-- > 0;)
        if (enables[i])
            cloud->RunEmitter(*cloud->m_emitters[i], dt);

    const Vec3& lo = cloud->m_boxMin;
    const Vec3& hi = cloud->m_boxMax;
    const bool far = !(std::fabs(lo.x) < CLOUD_BOUND_LIMIT && std::fabs(lo.y) < CLOUD_BOUND_LIMIT &&
                       std::fabs(lo.z) < CLOUD_BOUND_LIMIT && std::fabs(hi.x) < CLOUD_BOUND_LIMIT &&
                       std::fabs(hi.y) < CLOUD_BOUND_LIMIT && std::fabs(hi.z) < CLOUD_BOUND_LIMIT);
    if (far)
        IGrDynamicResetBound(cloud);
    else
    {
        const float pad = 1.5f * cloud->m_size;
        const Vec3 padLo = {lo.x - pad, lo.y - pad, lo.z - pad}, padHi = {hi.x + pad, hi.y + pad, hi.z + pad};
        IGrDynamicSetBound(cloud, &padLo, &padHi);
    }
    return cloud->m_particles.Count() != 0;
}

float GrCloudStopEmitters(HGrCloud cloudHandle)
{
    CGrCloud* cloud = CloudFromHandle(cloudHandle);
    cloud->ReleaseEmitters();
    float left = 0;
    for (const CloudParticle& p : cloud->m_particles)
        left = std::max(left, p.lifetime - p.age);
    return left;
}

unsigned GrCloudGetParticleCount(HGrCloud cloudHandle)
{
    return CloudFromHandle(cloudHandle)->m_particles.Count();
}
