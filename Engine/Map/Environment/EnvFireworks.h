// Fireworks: a particle show in the sky, switched on and off through the environment
// (EnvFireworksStart and EnvFireworksStop, Env.h).
//
// Three launchers fire at random intervals: a flash, a rocket that bursts into a flat ring and a
// rocket that bursts into a sphere. Rockets climb for a second from the ground to a point 14036
// units from the origin on the half of the map with negative y, leaving a smoke trail. A burst
// lights the scene through one directional light that follows one particle at a time. Particles
// are camera-facing quads in four dynamic geosets, one per particle row, each with its own
// texture; row 3 is drawn empty. At most 19 effects live at once: a launch that would make the
// 20th is dropped.
//
// Random draws come from the effects' own generator (GrEffectRand, seedable) and the context's
// generator (RandomFloat), never from the C library, so a seeded show replays exactly.
// Costs: one pass over the particles per frame, quads written into locked dynamic geometry; no
// allocation but the rows' growth. Threads: the map's thread only.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Handles.h"
#include "Base/Rtl/List.h"
#include "Base/Rtl/MathTypes.h"

constexpr unsigned ENV_FIREWORK_ROWS = 4;
constexpr unsigned ENV_FIREWORK_LAUNCHERS = 3;
constexpr unsigned ENV_FIREWORK_MAX_EFFECTS = 20; // live effects stay below this

struct EnvFireworkParticle
{
    Vec3 position, velocity, acceleration;
    float age, lifetime, startSize, endSize;
    uint32_t color; // ARGB
    uint32_t flash; // 1 when it drives the burst light
    float fadeIn;   // fraction of the lifetime
    float hold;     // fraction of the lifetime at full strength after the fade-in
};

struct EnvFireworks;

class EnvFireworkEffect
{
public:
    explicit EnvFireworkEffect(EnvFireworks* owner);
    virtual ~EnvFireworkEffect();
    EnvFireworkEffect(const EnvFireworkEffect&) = delete;
    EnvFireworkEffect& operator=(const EnvFireworkEffect&) = delete;
    // False when the effect is finished.
    virtual bool Update(float seconds) = 0;

    EnvFireworks* m_owner;
    TLink m_link;
};

struct EnvFireworks
{
    HGrDynaset rowGeometry[ENV_FIREWORK_ROWS];
    TList<EnvFireworkEffect> effects{LinkOffsetOf(&EnvFireworkEffect::m_link)};
    HGrLight flashLight;
    uint32_t flashActive = 0;
    HGrModel model;
    float launchTimer[ENV_FIREWORK_LAUNCHERS] = {};
    TArray<EnvFireworkParticle> rows[ENV_FIREWORK_ROWS] = {TArray<EnvFireworkParticle>(3), TArray<EnvFireworkParticle>(3),
                                                           TArray<EnvFireworkParticle>(3), TArray<EnvFireworkParticle>(3)};
    HSound sound;
    uint32_t palette = 0; // 0 palette A, else B
    unsigned liveEffects = 0;
};

// textures: the four row textures; sound may be null.
EnvFireworks* EnvFireworksCreate(const char16_t* const textures[ENV_FIREWORK_ROWS], const char16_t* sound,
                                 uint32_t palette);
void EnvFireworksDestroy(EnvFireworks* fireworks);
// Launches, moves and ages the particles and writes the quads facing the view direction.
void EnvFireworksUpdate(EnvFireworks* fireworks, float seconds, const Vec3& viewDirection);
void EnvFireworksRender(EnvFireworks* fireworks, TArray<HGrModel>* models);

// The half-axes of a camera-facing quad: right = unit (V.y, -V.x, 0), or (1, 0, 0) for a
// vertical view; up = V x right; both halved.
void EnvFireworkAxes(const Vec3& viewDirection, Vec3* halfRight, Vec3* halfUp);
// The fade of a particle at the fraction s of its life (0..1).
float EnvFireworkFade(const EnvFireworkParticle& particle, float s);
