// Clouds: particle systems drawn as dynamic geometry. A cloud owns emitters and live particles.
// Each emitter follows a transform its owner sets every frame and, at a fixed period, spawns
// particles on a shape (ring, line, model vertices, rectangle, sphere) placed along a smooth
// curve between its last two positions, so a fast emitter leaves an even trail. Particles move
// under a force, a constant acceleration and linear drag, may hit planes, and age through a
// colour table and an optional scale table. Drawn, each live particle is a camera-facing quad,
// a flat turned quad or one oversized triangle (position, colour, one texture set: 0x109).
//
// Random numbers come from the effects' generator (GrEffectRand.h) in a fixed call order.
// Content faults are logged and survived: a flipbook of no cells or frames, an unknown emitter
// shape or obstacle type is refused; quad output stops at the 16,384 particles that 16-bit
// indices address, logged once per cloud. Engine thread only; the back ends call the geometry
// queries while drawing. Misuse asserts.
#pragma once

#include "Engine/Gr/GrEffectRand.h"

#include "Base/Rtl/Handles.h"

// Flags.
constexpr uint32_t GR_CLOUD_QUAD_GEOMETRY = 0x1; // four vertices and six indices per particle
constexpr uint32_t GR_CLOUD_FLAT_QUADS = 0x2;    // quads in the output x-y plane, turned (implies 0x1)

// Emitter shapes.
enum : uint32_t
{
    GR_CLOUD_SHAPE_RING = 0,
    GR_CLOUD_SHAPE_LINE = 1,
    GR_CLOUD_SHAPE_MODEL = 2,
    GR_CLOUD_SHAPE_RECT = 3,
    GR_CLOUD_SHAPE_SPHERE = 4,
};

// Obstacle types: what a particle does when it crosses a plane from its open side.
enum : uint32_t
{
    GR_CLOUD_OBSTACLE_BOUNCE = 0,
    GR_CLOUD_OBSTACLE_SLIDE = 1,
    GR_CLOUD_OBSTACLE_STICK = 2,
    GR_CLOUD_OBSTACLE_KILL = 3,
};

constexpr unsigned GR_CLOUD_MAX_QUADS = 16384; // 65,536 vertices
constexpr unsigned GR_CLOUD_NO_EMITTER = 0xFFFFFFFF;

// particleLifetime.min must be above 0; a rebirth probability needs a rebirth cloud (held, not
// yet used to spawn anything).
HGrCloud GrCloudCreate(unsigned transformIndex, float size, const Vec3* force,
                       const Vec3* acceleration, float drag, const GrRange* particleLifetime,
                       float rebirthProbability, HGrCloud rebirthCloud, uint32_t flags);
// The emitter's index, or GR_CLOUD_NO_EMITTER for an unknown shape (logged).
unsigned GrCloudAddEmitter(HGrCloud cloud, uint32_t shape, float period, const GrRange* size,
                           const Vec3* velocity, const GrRange* inherit, const GrRange* radial,
                           const GrRange* jitter, const GrRange* particleMass);
// The emitter takes the current world matrix; before the first update also its position.
void GrCloudSetEmitterTransform(HGrCloud cloud, unsigned emitter);
// Model and part indices for GR_CLOUD_SHAPE_MODEL (the model is held; 0 clears).
void GrCloudSetEmitterModel(HGrCloud cloud, unsigned emitter, HGrModel model, unsigned submodelCount,
                            const unsigned* submodel);
// Keys at ascending ages in seconds.
void GrCloudSetColorRamp(HGrCloud cloud, unsigned rampKeyCount, const float* rampTime,
                         const uint32_t* rampColor);
void GrCloudSetScaleRamp(HGrCloud cloud, unsigned rampKeyCount, const float* rampTime,
                         const float* rampScale);
// Frames `flipbookStart` on of a sheet of cellsX x cellsY; refused (logged) with no cell or frame.
void GrCloudSetFlipbook(HGrCloud cloud, unsigned flipbookCellX, unsigned flipbookCellY,
                        unsigned flipbookStart, unsigned flipbookCount, float flipbookFps);
// Planes (a, b, c, d) with a x + b y + c z + d > 0 open; replaces the list.
void GrCloudSetObstacles(HGrCloud cloud, unsigned count, const float* planes, const unsigned* types,
                         const float* frictions);
// Emitter i runs when i < enableCount and enables[i]; `reserved` is not read. Non-zero while the
// cloud has particles.
int GrCloudUpdate(HGrCloud cloud, float dt, const Vec3* reserved, unsigned enableCount,
                  const int* enables);
// Releases every emitter; the particles live on. Answers the longest life left, or 0.
float GrCloudStopEmitters(HGrCloud cloud);
unsigned GrCloudGetParticleCount(HGrCloud cloud);
