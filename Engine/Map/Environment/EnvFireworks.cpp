// Fireworks: launchers, rockets, bursts and the particle quads.
#include "Engine/Map/Environment/EnvFireworks.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Math.h"
#include "Base/Rtl/Random.h"
#include "Engine/Gr/GrDynaset.h"
#include "Engine/Gr/GrEffectRand.h"
#include "Engine/Gr/GrFvf.h"
#include "Engine/Gr/GrLight.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Gr/GrTransform.h"
#include "Engine/Sound/Snd.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{

// Runs a particle show: timers launch short-lived effect objects, the effects append particles to
// shared rows, and the rows become quads in dynamic geometry that a single model draws.
// EnvFireworksUpdate drives this in a fixed order: launch, move and expire particles, run the
// effects, write the quads. Effects own no particles, so the sparks of a rocket live on in the
// rows after the rocket is deleted. All bursts share one light: flashActive marks it taken, the
// particle with flash set drives it while the quads are written, and that particle's expiry
// blackens it and frees it for a later burst.
constexpr float ENV_FW_PI = 3.14159265358979f;
constexpr float ENV_FW_LIGHT_SCALE = 2.0f;
constexpr int32_t s_fwRowModes[ENV_FIREWORK_ROWS] = {4, 4, 7, 4};
constexpr uint32_t s_fwPalette[2][6] = {
    {0xFF10F7FF, 0xFF0096E9, 0xFF00D3FF, 0xFFEE4500, 0xFFC82900, 0xFFF79E00},
    {0xFF21875A, 0xFF07FFE6, 0xFF4CC83F, 0xFF298906, 0xFF2CB983, 0xFFA36990},
};
constexpr float ENV_FW_LAUNCH_DISTANCE = 14036;
constexpr float ENV_FW_FLASH_LIFE = 0.6f, ENV_FW_FLASH_START = 250, ENV_FW_FLASH_END = 5000;
constexpr float ENV_FW_CLIMB = 1.0f, ENV_FW_TRAIL_RATE = 40.0f, ENV_FW_TRAIL_LIFE = 2.0f;
constexpr float ENV_FW_TRAIL_START = 100, ENV_FW_TRAIL_END = 2000;
// The counts include the zero-size light particle added after each burst's loop: 99 sparks and 1
// light for a sphere, 59 and 1 for a ring.
constexpr unsigned ENV_FW_SPHERE_COUNT = 100, ENV_FW_RING_COUNT = 60;
constexpr float ENV_FW_BURST_LIFE = 2.0f, ENV_FW_SPHERE_SPEED = 2000;
constexpr float ENV_FW_SPHERE_START = 100, ENV_FW_SPHERE_END = 1000, ENV_FW_RING_START = 100, ENV_FW_RING_END = 500;
constexpr float ENV_FW_RING_SPEED_MIN = 1200, ENV_FW_RING_SPEED_MAX = 2500;


Vec3 IFwAdd(const Vec3& a, const Vec3& b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
Vec3 IFwScale(const Vec3& a, float s)
{
    return {a.x * s, a.y * s, a.z * s};
}
float IFwDot(const Vec3& a, const Vec3& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
// A zero vector comes back as zero instead of being divided by its length, so the result is either
// a unit vector or no direction at all.
Vec3 IFwUnit(const Vec3& a)
{
    const float len = std::sqrt(IFwDot(a, a));
    return len > 0 ? IFwScale(a, 1 / len) : Vec3{0, 0, 0};
}

// The heading a lies in [-pi, 0], where the sine is not positive, hence y <= 0. The elevation e
// (11.25 to 72 degrees) sets the height alone; the horizontal distance stays 14036. Up is negative
// z, so z runs from about -2738 to -13349.
Vec3 IEnvFireworksLaunchPoint()
{
    const float a = RandomFloatRange(-ENV_FW_PI, 0);
    const float e = RandomFloatRange(ENV_FW_PI / 16, 2 * ENV_FW_PI / 5);
    return {std::cos(a) * ENV_FW_LAUNCH_DISTANCE, std::sin(a) * ENV_FW_LAUNCH_DISTANCE,
            -std::sin(e) * ENV_FW_LAUNCH_DISTANCE};
}

// A direction in the cube [-1, 1]^3 (not normalised); near-zero draws point up.
Vec3 IEnvFireworksRandomDir()
{
    // This is 2 / 32767, so a draw of 0 gives -1 and a draw of 32767 gives 1.
    const float k = 6.10370189e-05f;
    // z takes the first draw and x the last; another order would change what a seeded show
    // replays.
    const uint32_t r3 = GrEffectRand(), r2 = GrEffectRand(), r1 = GrEffectRand();
    const Vec3 d = {(float)r1 * k - 1, (float)r2 * k - 1, (float)r3 * k - 1};
    return IFwDot(d, d) < 0.010000001f ? Vec3{0, 0, -1} : d;
}

// Copies p into the row and decides here who drives the light, whatever p.flash held. If another
// particle already has the light, a request for it is dropped and the particle is added as a plain
// one.
void IEnvFireworksAddParticle(EnvFireworks* fw, unsigned row, const EnvFireworkParticle& p, bool flash)
{
    EnvFireworkParticle* copy = fw->rows[row].New();
    *copy = p;
    copy->flash = 0;
    if (flash && !fw->flashActive)
    {
        fw->flashActive = 1;
        copy->flash = 1;
    }
}

EnvFireworkParticle IFwParticle(const Vec3& at, float lifetime, float startSize, float endSize, uint32_t color,
                                float fadeIn, float hold)
{
    // Velocity, acceleration, age and flash start at zero, so a particle hangs still unless the
    // caller sets a velocity.
    EnvFireworkParticle p = {};
    p.position = at;
    p.lifetime = lifetime;
    p.startSize = startSize;
    p.endSize = endSize;
    p.color = color;
    p.fadeIn = fadeIn;
    p.hold = hold;
    return p;
}

// Each burst calls this once and passes the result to its sparks and its light particle, so they
// share one colour.
uint32_t IFwBurstColor(const EnvFireworks* fw)
{
    return s_fwPalette[fw->palette ? 1 : 0][GrEffectRand() % 6];
}

// Puts the light out but keeps the handle, since the next flash particle reuses the same light.
void IFwBlackLight(EnvFireworks* fw)
{
    const uint8_t black[3] = {0, 0, 0};
    GrLightSetColor(fw->flashLight, black, 0);
}

// Lives for a single Update: it adds one white particle that asks for the light, then reports
// itself finished whatever the time step.
class EnvFireworkFlash final : public EnvFireworkEffect
{
public:
    using EnvFireworkEffect::EnvFireworkEffect;
    bool Update(float) override
    {
        IEnvFireworksAddParticle(m_owner, 0,
                                 IFwParticle(IEnvFireworksLaunchPoint(), ENV_FW_FLASH_LIFE, ENV_FW_FLASH_START,
                                             ENV_FW_FLASH_END, 0xFFFFFFFF, 0.1f, 0),
                                 true);
        return false;
    }
};

// Climbs in a straight line from the ground directly below its target, then hands over to the
// subclass's Burst once and ends. The burst takes place at m_target, not at the last interpolated
// position.
class EnvFireworkRocket : public EnvFireworkEffect
{
public:
    explicit EnvFireworkRocket(EnvFireworks* owner) : EnvFireworkEffect(owner)
    {
        m_target = IEnvFireworksLaunchPoint();
        m_start = {m_target.x, m_target.y, 0};
    }
    bool Update(float seconds) override
    {
        m_time += seconds;
        const float f = std::min(m_time / ENV_FW_CLIMB, 1.0f);
        const Vec3 position = IFwAdd(m_start, IFwScale({m_target.x - m_start.x, m_target.y - m_start.y,
                                                        m_target.z - m_start.z}, f));
        m_trailTimer += seconds;
        // A puff is due after 0.025 seconds, at most one a frame, and the remainder is discarded.
        // With 1/60 second steps the timer passes the limit on every second frame, giving about 30
        // puffs a second.
        if (m_trailTimer > ENV_FW_CLIMB / ENV_FW_TRAIL_RATE)
        {
            m_trailTimer = 0;
            IEnvFireworksAddParticle(m_owner, 2,
                                     IFwParticle(position, ENV_FW_TRAIL_LIFE, ENV_FW_TRAIL_START, ENV_FW_TRAIL_END,
                                                 0x30FFFFFF, 0.1f, 0.4f),
                                     false);
        }
        // A step longer than the climb reaches the target and bursts in the same call, because f
        // is held at 1.
        if (m_time < ENV_FW_CLIMB)
            return true;
        Burst();
        return false;
    }
    virtual void Burst() = 0;

    Vec3 m_start = {}, m_target = {};
    float m_time = 0, m_trailTimer = 0;
};

// Spreads its sparks in the plane across a random axis n, all at one speed, so they form an
// expanding circle.
class EnvFireworkRocketRing final : public EnvFireworkRocket
{
public:
    using EnvFireworkRocket::EnvFireworkRocket;
    void Burst() override
    {
        // One draw sets both the speed and the flash size, so faster rings get larger flashes: r =
        // 0.5 gives speed 1850 and end size 5750.
        const float r = RandomFloat();
        const float speed = ENV_FW_RING_SPEED_MIN + r * (ENV_FW_RING_SPEED_MAX - ENV_FW_RING_SPEED_MIN);
        const Vec3 n = IFwUnit(IEnvFireworksRandomDir());
        const float fadeIn = RandomFloatRange(0.05f, 0.15f);
        const float hold = RandomFloatRange(0, 0.6f);
        IEnvFireworksAddParticle(m_owner, 0,
                                 IFwParticle(m_target, ENV_FW_FLASH_LIFE, ENV_FW_FLASH_START, 4000 + 3500 * r,
                                             0xFFFFFFFF, fadeIn, hold),
                                 false);
        const uint32_t c = IFwBurstColor(m_owner);
        for (unsigned i = 0; i + 1 < ENV_FW_RING_COUNT; ++i)
        {
            EnvFireworkParticle p = IFwParticle(m_target, ENV_FW_BURST_LIFE, ENV_FW_RING_START, ENV_FW_RING_END, c, 0.1f, 0.3f);
            Vec3 d = IFwUnit(IEnvFireworksRandomDir());
            // A direction within about 18 degrees of n leaves little across the axis to normalise,
            // so it is drawn once more; the second draw is taken as it comes.
            if (IFwDot(n, d) >= 0.95f)
                d = IFwUnit(IEnvFireworksRandomDir());
            // In the ring's plane: the part of d across the axis.
            const Vec3 across = IFwAdd(d, IFwScale(n, -IFwDot(n, d)));
            p.velocity = IFwScale(IFwUnit(across), speed);
            IEnvFireworksAddParticle(m_owner, 0, p, false);
        }
        // Size 0 keeps this particle invisible; it exists to carry the burst's colour and fade to
        // the light for 2 seconds. The white flash above does not ask for the light.
        IEnvFireworksAddParticle(m_owner, 0, IFwParticle(m_target, ENV_FW_BURST_LIFE, 0, 0, c, 0.1f, 0.3f), true);
    }
};

class EnvFireworkRocketSphere final : public EnvFireworkRocket
{
public:
    using EnvFireworkRocket::EnvFireworkRocket;
    void Burst() override
    {
        const uint32_t c = IFwBurstColor(m_owner);
        for (unsigned i = 0; i + 1 < ENV_FW_SPHERE_COUNT; ++i)
        {
            EnvFireworkParticle p =
                IFwParticle(m_target, ENV_FW_BURST_LIFE, ENV_FW_SPHERE_START, ENV_FW_SPHERE_END, c, 0.1f, 0.3f);
            // Normalising gives every spark the same speed, so the burst grows as a shell,
            // reaching 4000 units from the target after its 2 seconds.
            p.velocity = IFwScale(IFwUnit(IEnvFireworksRandomDir()), ENV_FW_SPHERE_SPEED);
            IEnvFireworksAddParticle(m_owner, 1, p, false);
        }
        IEnvFireworksAddParticle(m_owner, 1, IFwParticle(m_target, ENV_FW_BURST_LIFE, 0, 0, c, 0.1f, 0.3f), true);
    }
};

// The two ends, in seconds, of the range from which a launcher's delay is drawn; the entries are
// in the order of IFwLaunch's cases.
struct EnvFwLauncher
{
    float first, second;
};
constexpr EnvFwLauncher s_fwLaunchers[ENV_FIREWORK_LAUNCHERS] = {{5.0f, 1.0f}, {3.0f, 0.25f}, {3.0f, 0.5f}};

EnvFireworkEffect* IFwLaunch(EnvFireworks* fw, unsigned launcher)
{
    switch (launcher)
    {
    case 0: return new EnvFireworkFlash(fw);
    case 1: return new EnvFireworkRocketRing(fw);
    default: return new EnvFireworkRocketSphere(fw);
    }
}

// Ages and moves the particles of all rows, removes the expired ones and widens the caller's box
// to hold the survivors. The box must come in inverted (minimum +infinity, maximum -infinity) for
// the first particle to set it.
void IEnvFireworksMoveParticles(EnvFireworks* fw, float t, Vec3* boxMin, Vec3* boxMax)
{
    for (TArray<EnvFireworkParticle>& row : fw->rows)
        for (unsigned i = row.Count(); i-- > 0;)
        {
            EnvFireworkParticle& p = row[i];
            p.age += t;
            if (p.age > p.lifetime)
            {
                // The light has to be released before the slot is overwritten below, or
                // flashActive would stay set and no later burst could light the scene.
                if (p.flash)
                {
                    IFwBlackLight(fw);
                    fw->flashActive = 0;
                }
                // The last particle fills the gap. As the loop runs from the end, that one has
                // already been moved this frame and is neither skipped nor moved twice.
                p = row[row.Count() - 1];
                row.Trim(row.Count() - 1);
                continue;
            }
            float* pos = &p.position.x;
            float* vel = &p.velocity.x;
            const float* acc = &p.acceleration.x;
            for (unsigned k = 0; k < 3; ++k)
            {
                // Position goes first because it needs the velocity from the start of the step;
                // with constant acceleration the result is exact for any step length.
                pos[k] += t * (vel[k] + 0.5f * t * acc[k]);
                vel[k] += t * acc[k];
            }
            boxMin->x = std::min(boxMin->x, p.position.x);
            boxMin->y = std::min(boxMin->y, p.position.y);
            boxMin->z = std::min(boxMin->z, p.position.z);
            boxMax->x = std::max(boxMax->x, p.position.x);
            boxMax->y = std::max(boxMax->y, p.position.y);
            boxMax->z = std::max(boxMax->z, p.position.z);
        }
}

// Writes one quad of 4 vertices and 6 indices per particle. Indices are 16 bits wide, so a row can
// address at most 16384 quads.
void IFwWriteRow(EnvFireworks* fw, unsigned r, const Vec3& halfR, const Vec3& halfU, const Vec3& boxMin,
                 const Vec3& boxMax)
{
    const TArray<EnvFireworkParticle>& row = fw->rows[r];
    const unsigned n = row.Count();
    GrVertexColorUv* v = (GrVertexColorUv*)GrDynasetLockVertices(fw->rowGeometry[r], 4 * n);
    uint16_t* idx = GrDynasetLockIndices(fw->rowGeometry[r], 6 * n);
    // If either lock returns null, no quad is written.
    for (unsigned k = 0; k < n && v && idx; ++k)
    {
        const EnvFireworkParticle& p = row[k];
        const float s = std::clamp(p.age / p.lifetime, 0.0f, 1.0f);
        const float size = p.startSize + s * (p.endSize - p.startSize);
        const float a = EnvFireworkFade(p, s);
        // The fade scales the colour's own alpha: smoke with alpha 0x30 (48) at a fade of 0.5 gets
        // 48 * 127 / 255 = 23.
        const uint32_t alpha = (p.color >> 24) * (uint32_t)(a * 255) / 255;
        const uint32_t color = (p.color & 0xFFFFFF) | alpha << 24;
        const Vec3 uMinusR = IFwScale(IFwAdd(halfU, IFwScale(halfR, -1)), size);
        const Vec3 uPlusR = IFwScale(IFwAdd(halfU, halfR), size);
        // Clockwise from the upper left: up-left, up-right, down-right, down-left, in step with
        // the texture corners. The axes are halves, so size is the full edge length.
        const Vec3 corners[4] = {IFwAdd(p.position, uMinusR), IFwAdd(p.position, uPlusR),
                                 IFwAdd(p.position, IFwScale(uMinusR, -1)), IFwAdd(p.position, IFwScale(uPlusR, -1))};
        const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        for (unsigned c = 0; c < 4; ++c)
            v[4 * k + c] = {corners[c].x, corners[c].y, corners[c].z, color, uv[c][0], uv[c][1]};
        const uint16_t b = (uint16_t)(4 * k);
        const uint16_t quad[6] = {b, (uint16_t)(b + 1), (uint16_t)(b + 3), (uint16_t)(b + 3), (uint16_t)(b + 1),
                                  (uint16_t)(b + 2)};
        std::copy(quad, quad + 6, idx + 6 * k);
        if (p.flash)
        {
            // The light shines from the particle towards the world origin and dims with the same
            // fade as the quad.
            const Vec3 dir = IFwUnit(IFwScale(p.position, -1));
            GrLightSetDirection(fw->flashLight, &dir, 0);
            GrLightSetColor(fw->flashLight, (const uint8_t*)&p.color, ENV_FW_LIGHT_SCALE * a);
        }
    }
    GrDynasetUnlockVertices(fw->rowGeometry[r], &boxMin, &boxMax);
    GrDynasetUnlockIndices(fw->rowGeometry[r]);
}

} // namespace

// Counts the effect from construction, before it is linked; EnvFireworksUpdate's limit test relies
// on that.
EnvFireworkEffect::EnvFireworkEffect(EnvFireworks* owner) : m_owner(owner)
{
    ++owner->liveEffects;
}

// Writes to the owner, so every effect must be deleted before its EnvFireworks.
EnvFireworkEffect::~EnvFireworkEffect()
{
    --m_owner->liveEffects;
}

void EnvFireworkAxes(const Vec3& view, Vec3* halfRight, Vec3* halfUp)
{
    // Looking straight up or down there is no horizontal right-hand side: any horizontal axis
    // serves.
    Vec3 right = {1, 0, 0};
    const float lengthSq = view.y * view.y + view.x * view.x;
    if (lengthSq > 0)
    {
        const float inv = 1 / std::sqrt(lengthSq);
        right = {view.y * inv, -view.x * inv, 0};
    }
    // The view must be a unit vector, as up takes on its length. Looking along (0, 1, 0), right is
    // (1, 0, 0) and up is (0, 0, -1), which is upwards here.
    const Vec3 up = {view.y * right.z - view.z * right.y, view.z * right.x - view.x * right.z,
                     view.x * right.y - view.y * right.x};
    *halfRight = IFwScale(right, 0.5f);
    *halfUp = IFwScale(up, 0.5f);
}

float EnvFireworkFade(const EnvFireworkParticle& p, float s)
{
    if (p.fadeIn != 0 && s < p.fadeIn)
        return s / p.fadeIn;
    // The fade-out fills what is left of the life, so fadeIn + hold must stay below 1. With 0.1
    // and 0.3, s = 0.7 gives 1 - 0.3 / 0.6 = 0.5.
    const float g = p.fadeIn + p.hold;
    return s < g ? 1.0f : 1.0f - (s - g) / (1.0f - g);
}

EnvFireworks* EnvFireworksCreate(const char16_t* const textures[ENV_FIREWORK_ROWS], const char16_t* sound,
                                 uint32_t palette)
{
    EnvFireworks* fw = new EnvFireworks;
    fw->palette = palette;
    const uint8_t black[3] = {0, 0, 0};
    fw->flashLight = GrLightCreate(0, black, 0);
    const Vec3 down = {0, 0, 1};
    GrLightSetDirection(fw->flashLight, &down, 0);
    HGrMaterial materials[ENV_FIREWORK_ROWS];
    for (unsigned i = 0; i < ENV_FIREWORK_ROWS; ++i)
    {
        fw->rowGeometry[i] = GrDynasetCreate(GR_FVF_COLOR_UV, 0);
        HGrTexture texture = GrTextureCreateFromFile(textures[i], 0);
        const uint32_t texFlags = 0x1E2;
        materials[i] = GrMaterialCreate(1, &texture, &s_fwRowModes[i], &texFlags, nullptr, nullptr, 0x1C0,
                                        s_fwRowModes[i] == 7 ? 9 : 10);
        HandleCloseSafe(texture);
    }
    // The model takes geosets and dynamic geosets alike (one handle key).
    HGrGeoset geometry[ENV_FIREWORK_ROWS];
    for (unsigned i = 0; i < ENV_FIREWORK_ROWS; ++i)
        geometry[i] = HGrGeoset(fw->rowGeometry[i].rec);
    fw->model = GrModelCreate(ENV_FIREWORK_ROWS, geometry, materials, nullptr, nullptr);
    for (HGrMaterial m : materials)
        HandleCloseSafe(m);
    if (fw->model)
    {
        // Particle positions are already in world space, so the model is given the identity.
        GrTransformSetIdentity(GR_TRANSFORM_WORLD);
        GrModelSetTransform(fw->model, 0);
    }
    if (sound)
        fw->sound = SndPlay(sound, 1);
    return fw;
}

void EnvFireworksDestroy(EnvFireworks* fw)
{
    if (!fw)
        return;
    // Ends only because a deleted effect leaves the list, so that Head moves on to the next one.
    while (EnvFireworkEffect* e = fw->effects.Head())
        delete e;
    HandleCloseSafe(fw->model);
    for (HGrDynaset d : fw->rowGeometry)
        HandleCloseSafe(d);
    HandleCloseSafe(fw->flashLight);
    HandleCloseSafe(fw->sound);
    delete fw;
}

void EnvFireworksUpdate(EnvFireworks* fw, float seconds, const Vec3& view)
{
    for (unsigned i = 0; i < ENV_FIREWORK_LAUNCHERS; ++i)
    {
        // Timers start at zero, so all three launchers fire on the first update.
        fw->launchTimer[i] -= seconds;
        if (fw->launchTimer[i] > 0)
            continue;
        const float r1 = RandomFloat(), r2 = RandomFloat();
        const EnvFwLauncher& l = s_fwLaunchers[i];
        // The second draw scales the whole delay down towards zero: launcher 0 with both draws at
        // 0.5 waits 0.5 * (5 - 2) = 1.5 seconds.
        fw->launchTimer[i] = r2 * (l.first + (l.second - l.first) * r1);
        EnvFireworkEffect* e = IFwLaunch(fw, i);
        // The constructor has already counted e, so no more than 19 stay alive. A dropped launch
        // has still reset its timer.
        if (fw->liveEffects < ENV_FIREWORK_MAX_EFFECTS)
            fw->effects.Link(e, LIST_LINK_BEFORE);
        else
            delete e;
    }

    Vec3 halfR, halfU;
    EnvFireworkAxes(view, &halfR, &halfU);

    const float inf = std::numeric_limits<float>::infinity();
    Vec3 boxMin = {inf, inf, inf}, boxMax = {-inf, -inf, -inf};
    // Moving comes before the effects run, so particles added this frame are first drawn at age 0.
    IEnvFireworksMoveParticles(fw, seconds, &boxMin, &boxMax);

    for (EnvFireworkEffect* e = fw->effects.Head(); e;)
    {
        // Taken before Update because e may be deleted below.
        EnvFireworkEffect* next = fw->effects.Next(e);
        if (!e->Update(seconds))
            delete e;
        e = next;
    }

    for (unsigned r = 0; r < ENV_FIREWORK_ROWS; ++r)
        IFwWriteRow(fw, r, halfR, halfU, boxMin, boxMax);
}

void EnvFireworksRender(EnvFireworks* fw, TArray<HGrModel>* models)
{
    if (fw->model)
        models->Add(fw->model);
}
