// The per-frame effects: one update of 50 clouds of about 500 live particles each (steady
// emission, a drag and a floor to bounce on), and one update of 20 cloth meshes of 20 x 20
// vertices (a locked top row, structural and shear constraints, a sphere to drape over, four
// relaxation passes; every update steps). Times only: there is nothing outside to compare with.
#include "Engine/Gr/GrBuild.h"
#include "Engine/Gr/GrCloth.h"
#include "Engine/Gr/GrCloud.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrTransform.h"

#include "Base/Rtl/Handle.h"
#include "Tests/Support/PropScope.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{

constexpr int BENCH_CLOUDS = 50;
constexpr int BENCH_PARTICLES = 500;
constexpr int BENCH_CLOTHS = 20;
constexpr int BENCH_SIDE = 20; // vertices a side

void CloudUpdate(benchmark::State& state)
{
    // Declared first and therefore destroyed last, after the handles at the end of the function
    // have been closed.
    InteractivePropScope interactive;
    // Reseeding on entry gives each call of this function the same random sequence, however often
    // the library repeats it.
    GrEffectRandSeed(77);
    const Vec3 force = {0, 0, 0}, gravity = {0, 0, -2}, up = {0, 0, 3};
    const GrRange life = {2, 2}, size = {0, 0.5f}, jitter = {0, 1}, mass = {1, 1}, none = {0, 0};
    const float floor[4] = {0, 0, 1, 0.5f};
    const unsigned bounce = GR_CLOUD_OBSTACLE_BOUNCE;
    const float friction = 0.2f;
    std::vector<HGrCloud> clouds;
    for (int i = 0; i < BENCH_CLOUDS; ++i)
    {
        const HGrCloud c = GrCloudCreate(0, 0.3f, &force, &gravity, 0.1f, &life, 0, HGrCloud(), GR_CLOUD_QUAD_GEOMETRY);
        // One particle every 2 / 500 = 0.004 s with a life of 2 s keeps about 500 alive. Changing
        // the life without the interval would change the load.
        GrCloudAddEmitter(c, GR_CLOUD_SHAPE_SPHERE, 2.0f / BENCH_PARTICLES, &size, &up, &none, &none, &jitter, &mass);
        // The obstacle count is 1, so the plane, the flags and the friction can each be passed as
        // a pointer to a single entry.
        GrCloudSetObstacles(c, 1, floor, &bounce, &friction);
        clouds.push_back(c);
    }
    const int on = 1;
    const float dt = 1.0f / 60;
    // The warm-up has to outlast the 2 s life, so that particles are dying as well as being born
    // when timing begins.
    for (int frame = 0; frame < 150; ++frame) // 2.5 s: the particle count levels off
        for (HGrCloud c : clouds)
            GrCloudUpdate(c, dt, nullptr, 1, &on);
    // Summed over all clouds, so about 25,000 is expected rather than 500.
    unsigned particles = 0;
    for (HGrCloud c : clouds)
        particles += GrCloudGetParticleCount(c);
    for (auto _ : state)
        for (HGrCloud c : clouds)
            GrCloudUpdate(c, dt, nullptr, 1, &on);
    state.counters["particles"] = particles;
    for (HGrCloud c : clouds)
        HandleClose(c);
}

void ClothUpdate(benchmark::State& state)
{
    InteractivePropScope interactive;
    // A 20 x 20 sheet hanging in the x-z plane from its top row, 0.1 apart.
    std::vector<float> vertices;
    // Rows run from the top down, which puts the top row at indices 0 to 19; the cloth is created
    // with BENCH_SIDE as the number of locked vertices and relies on that order.
    for (int y = 0; y < BENCH_SIDE; ++y)
        for (int x = 0; x < BENCH_SIDE; ++x)
            vertices.insert(vertices.end(), {0.1f * x, 0.05f, -0.1f * y, (float)x / BENCH_SIDE, (float)y / BENCH_SIDE});
    // Two entries in pairs belong to each entry in rest, so every insertion below must add to
    // both.
    std::vector<uint16_t> indices, pairs;
    std::vector<float> rest;
    // Row-major index: x = 3, y = 2 gives 43. The largest is 399, well within 16 bits.
    const auto at = [](int x, int y) { return (uint16_t)(y * BENCH_SIDE + x); };
    for (int y = 0; y < BENCH_SIDE; ++y)
        for (int x = 0; x < BENCH_SIDE; ++x)
        {
            if (x + 1 < BENCH_SIDE && y + 1 < BENCH_SIDE)
                indices.insert(indices.end(), {at(x, y), at(x + 1, y), at(x, y + 1), at(x + 1, y), at(x + 1, y + 1), at(x, y + 1)});
            if (x + 1 < BENCH_SIDE)
                pairs.insert(pairs.end(), {at(x, y), at(x + 1, y)}), rest.push_back(0.1f);
            if (y + 1 < BENCH_SIDE)
                pairs.insert(pairs.end(), {at(x, y), at(x, y + 1)}), rest.push_back(0.1f);
            // The 0.1 cell's diagonal, 0.1 times the square root of 2. It joins the two corners
            // that the cell's triangles do not connect, since they share the opposite diagonal. In
            // total there are 380 + 380 + 361 = 1,121 constraints.
            if (x + 1 < BENCH_SIDE && y + 1 < BENCH_SIDE)
                pairs.insert(pairs.end(), {at(x, y), at(x + 1, y + 1)}), rest.push_back(0.1414f);
        }
    const uint32_t white = 0xFFFFFFFF;
    const HGrMaterial material = GrMaterialCreateSolidColor(&white);
    std::vector<HGrCloth> cloths;
    std::vector<HGrModel> models;
    for (int i = 0; i < BENCH_CLOTHS; ++i)
    {
        const HGrCloth cloth = GrClothCreate(1, BENCH_SIDE * BENCH_SIDE, vertices.data(), (unsigned)indices.size(),
                                             indices.data(), BENCH_SIDE, nullptr, 1, nullptr, 0, nullptr,
                                             GR_CLOTH_TWO_SIDED | GR_CLOTH_NORMALIZE);
        GrClothSetConstraints(cloth, 0, (unsigned)rest.size(), pairs.data(), rest.data());
        // The sheet starts at y = 0.05, only 0.45 from the centre of a sphere of radius 0.6, so
        // the two overlap from the first step.
        const Vec3 centre = {1, 0.5f, -1.2f}, axis = {0, 0, 1};
        GrClothAddShape(cloth, GR_CLOTH_SHAPE_SPHERE, 0, &centre, &axis, 0.6f);
        // The cloth's own record serves as the model's geometry, so there is no separate geoset to
        // close.
        const HGrGeoset geometry(cloth.rec);
        const HGrModel model = GrModelCreate(1, &geometry, &material, nullptr, nullptr);
        // Reset on each pass so that the offset is measured from the origin and does not build on
        // the previous cloth's. Sheets 1.9 wide stand 3 apart.
        GrTransformSetIdentity(GR_TRANSFORM_WORLD);
        GrTransformTranslate(GR_TRANSFORM_WORLD, {3.0f * i, 0, 0});
        GrModelSetTransform(model, 0);
        cloths.push_back(cloth);
        models.push_back(model);
    }
    const Vec3 gravity = {0, 0, -9.8f};
    const float dt = 1.0f / 30; // one step each call
    // One simulated second before timing, so the sheets have already begun to fall against the
    // sphere.
    for (int frame = 0; frame < 30; ++frame)
        for (int i = 0; i < BENCH_CLOTHS; ++i)
            GrClothUpdate(cloths[i], dt, 4, models[i], 0, &gravity, 1);
    for (auto _ : state)
        for (int i = 0; i < BENCH_CLOTHS; ++i)
            GrClothUpdate(cloths[i], dt, 4, models[i], 0, &gravity, 1);
    // Models go first because they were built on the cloths and the material.
    for (HGrModel m : models)
        HandleClose(m);
    for (HGrCloth c : cloths)
        HandleClose(c);
    HandleClose(material);
}

} // namespace

BENCHMARK(CloudUpdate)->Name("EffectUpdate/clouds50x500")->Unit(benchmark::kMicrosecond);
BENCHMARK(ClothUpdate)->Name("EffectUpdate/cloths20x400")->Unit(benchmark::kMicrosecond);
