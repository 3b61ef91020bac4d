// Cloud layers: large textured discs at a fixed altitude that follow the camera, with their
// texture fixed to the world and scrolling with the wind.
//
// Up to two layers show at once, the environments of the frame's cloud selection (Env.h) that
// name a cloud texture, each faded by its blend weight and by the camera's distance to its
// altitude (clear at the altitude, full 500 units away). Where the terrain rises into a layer a
// mask made from the terrain heights (one per distinct altitude, at most five a map) hides it.
// Models and materials are rebuilt only when the selection's key list changes; a frame costs two
// texture transforms, a colour and a world transform per layer. A layer faded to nothing is left
// out of that frame alone; the layers after it still show.
// Threads: the map's thread only.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Handles.h"
#include "Base/Rtl/MathTypes.h"
#include "Engine/Gr/GrFvf.h"

struct Environment;
struct EnvParams;

constexpr float ENV_CLOUD_DISC_RADIUS = 28072;
constexpr unsigned ENV_CLOUD_DISC_VERTICES = 169;
constexpr unsigned ENV_CLOUD_DISC_INDICES = 900;

using EnvCloudVertex = GrVertexColorUv;

// The disc: the centre, then 7 rings of 24 vertices out to the radius, alpha falling with the
// square of the distance; a fan round the centre and six bands.
void EnvCloudDiscMesh(EnvCloudVertex vertices[ENV_CLOUD_DISC_VERTICES], uint16_t indices[ENV_CLOUD_DISC_INDICES]);

// Terrain heights for the masks: z (downward) of vertex (x, y) of the terrain's vertex
// rectangle {0, 0, width, height}.
struct EnvCloudHeights
{
    unsigned width, height;
    void* user;
    float (*heightAt)(void* user, unsigned x, unsigned y);
};
// The mask of one altitude h with the fade band h x fade x 2 below it: opaque where the ground is
// below the band, clear where it reaches h. ARGB texels of (width / 2) x (height / 2) rounded up
// to powers of two, row by row.
void EnvCloudMaskTexels(float h, float fade, const EnvCloudHeights& heights, unsigned* w, unsigned* h2,
                        TArray<uint32_t>* texels);
// Rebuilds the masks of the global record and the regions (at the map's start).
void EnvCloudBuildMasks(Environment* env, const EnvCloudHeights& heights);

// The frame's step after the blend: rebuilds the layer models when the selection changed and
// scrolls the texture with the wind heading.
void EnvCloudUpdate(Environment* env, float seconds, const Vec3& wind);
// Appends the layers that show from the camera's world position.
void EnvCloudRender(Environment* env, const Vec3& eye, const Rect& mapRect, TArray<HGrModel>* models);
void EnvCloudFree(Environment* env);
