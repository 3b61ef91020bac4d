// The camera rig: 10,000 rig updates over hilly ground (two terrain profiles, the sight query and
// the sphere pushed above the terrain heights), the look-at point walking a circle across the
// hills, against the same questions put to Bullet over the same triangles: a ray test along each
// profile and along the sight line, and a sphere sweep down onto the eye. The ground is a
// 64 x 64-cell height grid 96 units apart, two triangles a cell, generated here (the realm's
// vale is not loaded). CamRig prints the pair in updates a second.
#include "Vy/Ui/Camera/GmCamRig.h"

#include "Bench/Support/BenchPair.h"
#include "Tests/Support/Ui/CamWorldFake.h"

#include <btBulletCollisionCommon.h>

#include <benchmark/benchmark.h>

#include <cmath>

namespace
{

constexpr unsigned BENCH_UPDATES = 10000;

float HillGround(float x, float y)
{
    return 150 * std::sin(x / 400) * std::cos(y / 500) + 60 * std::sin((x + y) / 170);
}

Vec3 WalkPoint(unsigned i)
{
    const float a = i * 0.0007f;
    const float x = 2000 * std::cos(a), y = 2000 * std::sin(a);
    return {x, y, HillGround(x, y)};
}

void CamRig(benchmark::State& state)
{
    CamWorldFake world;
    world.ground = HillGround;
    world.Install();

    // Bullet's copy of the grid's triangles, in the rig's cell order.
    btTriangleMesh mesh;
    const Rect r = world.rect;
    auto corner = [&](unsigned c, unsigned row)
    { return btVector3(r.x0 + 96.0f * c, r.y1 - 96.0f * row, world.grid.Cell(c, row)); };
    for (unsigned row = 0; row < 64; ++row)
        for (unsigned c = 0; c < 64; ++c)
        {
            mesh.addTriangle(corner(c, row), corner(c + 1, row), corner(c, row + 1));
            mesh.addTriangle(corner(c, row + 1), corner(c + 1, row), corner(c + 1, row + 1));
        }
    btBvhTriangleMeshShape shape(&mesh, true);
    btCollisionObject ground;
    ground.setCollisionShape(&shape);
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher(&config);
    btDbvtBroadphase broadphase;
    btCollisionWorld bullet(&dispatcher, &broadphase, &config);
    bullet.addCollisionObject(&ground);
    btSphereShape sphere(50);

    double oursZ = 0, theirsZ = 0;
    auto ours = [&]
    {
        GmCamRig rig;
        GmCamRigReset(&rig);
        for (unsigned i = 0; i < BENCH_UPDATES; ++i)
        {
            Vec3 at = WalkPoint(i);
            at.z -= 100;
            GmCamRigUpdate(&rig, 1.0f / 60, GM_CAM_DEFAULT_TENSION, at, {1, 0}, 1.3f);
            oursZ += rig.m_eye.last.z;
        }
    };
    auto theirs = [&]
    {
        for (unsigned i = 0; i < BENCH_UPDATES; ++i)
        {
            Vec3 at = WalkPoint(i);
            at.z -= 100;
            const float yaw = i * 0.0007f + 3.1415927f;
            const btVector3 t(at.x, at.y, at.z);
            const btVector3 e(at.x - 400 * std::cos(yaw), at.y - 400 * std::sin(yaw), at.z - 90);
            const btVector3 back(at.x + 400 * std::cos(yaw), at.y + 400 * std::sin(yaw), at.z - 90);
            for (const btVector3* end : {&e, &back, &e})
            {
                btCollisionWorld::ClosestRayResultCallback hit(t, *end);
                bullet.rayTest(t, *end, hit);
                theirsZ += hit.hasHit() ? hit.m_closestHitFraction : 1;
            }
            btTransform from, to;
            from.setIdentity();
            to.setIdentity();
            from.setOrigin(btVector3(e.x(), e.y(), e.z() - 10000));
            to.setOrigin(e);
            btCollisionWorld::ClosestConvexResultCallback swept(from.getOrigin(), to.getOrigin());
            bullet.convexSweepTest(&sphere, from, to, swept);
            theirsZ += swept.hasHit() ? swept.m_closestHitFraction : 1;
        }
    };
    BenchInterleaved(state, BENCH_UPDATES, BenchUnit::ITEMS, ours, theirs);
    benchmark::DoNotOptimize(oursZ);
    benchmark::DoNotOptimize(theirsZ);
    bullet.removeCollisionObject(&ground);
}

} // namespace

BENCHMARK(CamRig)->Name("CamRig")->UseManualTime()->Unit(benchmark::kMillisecond);
