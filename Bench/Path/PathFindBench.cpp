// Path search: 10,000 searches (A* over trapezoids, then funnel smoothing) between points of a
// generated maze of about 20,000 trapezoids (Tests/Support/PathChunkWriter.h's lane maze: 40
// lanes, 830 bands of 40 units, swaying walls), against Recast/Detour's findNearestPoly, findPath
// and findStraightPath on a navigation mesh Recast builds from the same walkable area (the
// trapezoids as triangles, 10-unit cells, no agent radius). Both sides locate their two points
// and return corner waypoints. PathFind prints the pair in searches a second.
#include "Engine/Map/Path/Path.h"

#include "Bench/Support/BenchPair.h"
#include "Tests/Support/PathChunkWriter.h"
#include "Tests/Support/TestRng.h"

#include <DetourNavMesh.h>
#include <DetourNavMeshBuilder.h>
#include <DetourNavMeshQuery.h>
#include <Recast.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

namespace
{

constexpr unsigned BENCH_SEARCHES = 10000;
// Room for one polygon path. A longer one is cut off, which the search below handles like any
// other path that stops short of its goal.
constexpr int BENCH_MAX_POLYS = 4096;
// The most corners either side may return for one search, so neither gains from a shorter answer.
constexpr int BENCH_MAX_STRAIGHT = 256;

// Built once and shared by all runs. starts[i] and goals[i] form one search. A null path, mesh or
// query means that building failed.
struct BenchWorld
{
    MapPath* path = nullptr;
    dtNavMesh* mesh = nullptr;
    dtNavMeshQuery* query = nullptr;
    std::vector<Vec2> starts, goals;
    unsigned trapezoids = 0;
};

// Recast's world is y-up: a point (x, y) of the path map is (x, 0, y).
dtNavMesh* BenchBuildNavMesh(const pathchunk::PathMap& map)
{
    // Every trapezoid adds its own four vertices and two triangles, even where neighbours touch.
    // Recast turns the triangles into cells first, so the repeated corners do no harm.
    std::vector<float> verts;
    std::vector<int> tris;
    for (const pathchunk::Trapezoid& t : map.trapezoids)
    {
        // Index of this trapezoid's first vertex, at three floats a vertex: the third trapezoid
        // finds 24 floats and starts at 8.
        const int base = (int)verts.size() / 3;
        const float corners[4][2] = {
            {t.xTopLeft, t.yTop}, {t.xTopRight, t.yTop}, {t.xBottomRight, t.yBottom}, {t.xBottomLeft, t.yBottom}};
        for (const auto& c : corners)
            verts.insert(verts.end(), {c[0], 0.0f, c[1]});
        // Counter-clockwise seen from above in Recast's frame (normal +y).
        tris.insert(tris.end(), {base, base + 2, base + 1, base, base + 3, base + 2});
    }
    rcContext ctx(false);
    rcConfig cfg = {};
    // A band of 40 units is four cells deep at this size. Finer cells would follow the slanted
    // walls more closely and make the build slower.
    cfg.cs = 10.0f;
    cfg.ch = 1.0f;
    cfg.walkableSlopeAngle = 45.0f;
    // Height and climb are counted in steps of cfg.ch. That is 1 unit here, so they equal the
    // world-unit values given to Detour further down.
    cfg.walkableHeight = 2;
    cfg.walkableClimb = 1;
    // The walkable area is not eroded either, so lanes keep their width as far as the cells allow.
    cfg.walkableRadius = 0;
    cfg.maxEdgeLen = 0;
    cfg.maxSimplificationError = 1.3f;
    cfg.minRegionArea = 4;
    cfg.mergeRegionArea = 400;
    cfg.maxVertsPerPoly = 6;
    cfg.detailSampleDist = 0;
    cfg.detailSampleMaxError = 1.0f;
    const int nverts = (int)verts.size() / 3, ntris = (int)tris.size() / 3;
    rcCalcBounds(verts.data(), nverts, cfg.bmin, cfg.bmax);
    // All vertices lie at height 0, so the computed bounds are flat; one unit each way gives the
    // height field some depth.
    cfg.bmin[1] -= 1.0f;
    cfg.bmax[1] += 1.0f;
    rcCalcGridSize(cfg.bmin, cfg.bmax, cfg.cs, &cfg.width, &cfg.height);
    rcHeightfield* hf = rcAllocHeightfield();
    rcCompactHeightfield* chf = rcAllocCompactHeightfield();
    rcContourSet* cset = rcAllocContourSet();
    rcPolyMesh* pmesh = rcAllocPolyMesh();
    rcPolyMeshDetail* dmesh = rcAllocPolyMeshDetail();
    // Each triangle is marked walkable directly, with no slope test, since the ground is flat.
    std::vector<unsigned char> areas(ntris, RC_WALKABLE_AREA);
    // Each step reads what the one before it filled in, the regions needing the distance field for
    // example, so the order is fixed. The first failure skips the rest and leaves the mesh null.
    bool ok = rcCreateHeightfield(&ctx, *hf, cfg.width, cfg.height, cfg.bmin, cfg.bmax, cfg.cs, cfg.ch) &&
              rcRasterizeTriangles(&ctx, verts.data(), nverts, tris.data(), areas.data(), ntris, *hf,
                                   cfg.walkableClimb) &&
              rcBuildCompactHeightfield(&ctx, cfg.walkableHeight, cfg.walkableClimb, *hf, *chf) &&
              rcBuildDistanceField(&ctx, *chf) &&
              rcBuildRegions(&ctx, *chf, 0, cfg.minRegionArea, cfg.mergeRegionArea) &&
              rcBuildContours(&ctx, *chf, cfg.maxSimplificationError, cfg.maxEdgeLen, *cset) &&
              rcBuildPolyMesh(&ctx, *cset, cfg.maxVertsPerPoly, *pmesh) &&
              rcBuildPolyMeshDetail(&ctx, *pmesh, *chf, cfg.detailSampleDist, cfg.detailSampleMaxError, *dmesh);
    dtNavMesh* mesh = nullptr;
    if (ok)
    {
        // Recast leaves the flags at zero, and Detour's default filter rejects polygons without
        // any flag, so no search would find a polygon.
        for (int i = 0; i < pmesh->npolys; ++i)
            pmesh->flags[i] = 1;
        dtNavMeshCreateParams params = {};
        params.verts = pmesh->verts;
        params.vertCount = pmesh->nverts;
        params.polys = pmesh->polys;
        params.polyAreas = pmesh->areas;
        params.polyFlags = pmesh->flags;
        params.polyCount = pmesh->npolys;
        params.nvp = pmesh->nvp;
        params.detailMeshes = dmesh->meshes;
        params.detailVerts = dmesh->verts;
        params.detailVertsCount = dmesh->nverts;
        params.detailTris = dmesh->tris;
        params.detailTriCount = dmesh->ntris;
        params.walkableHeight = 2.0f;
        params.walkableRadius = 0.0f;
        params.walkableClimb = 1.0f;
        rcVcopy(params.bmin, pmesh->bmin);
        rcVcopy(params.bmax, pmesh->bmax);
        params.cs = cfg.cs;
        params.ch = cfg.ch;
        // The bounding volume tree lets findNearestPoly skip most polygons when it locates a
        // point.
        params.buildBvTree = true;
        unsigned char* data = nullptr;
        int size = 0;
        if (dtCreateNavMeshData(&params, &data, &size))
        {
            mesh = dtAllocNavMesh();
            // With DT_TILE_FREE_DATA the mesh takes over data and frees it with itself, so it is
            // not freed here.
            if (dtStatusFailed(mesh->init(data, size, DT_TILE_FREE_DATA)))
            {
                dtFreeNavMesh(mesh);
                mesh = nullptr;
            }
        }
        fprintf(stderr, "PathFind: navigation mesh of %d polygons, %d vertices\n", pmesh->npolys, pmesh->nverts);
    }
    // Detour's data is a copy of its own, so the Recast stages can go whether or not the build
    // worked.
    rcFreeHeightField(hf);
    rcFreeCompactHeightfield(chf);
    rcFreeContourSet(cset);
    rcFreePolyMesh(pmesh);
    rcFreePolyMeshDetail(dmesh);
    return mesh;
}

BenchWorld& BenchGetWorld()
{
    // Made on first use and never freed, so the maze and the mesh are built once, outside the
    // timing.
    static BenchWorld* s_world = [] {
        BenchWorld* w = new BenchWorld;
        pathchunk::LaneMaze maze;
        maze.lanes = 40;
        maze.bands = 830;
        pathchunk::Chunk chunk;
        chunk.maps = {pathchunk::BandBuilder::Build(pathchunk::LaneBands(maze), {})};
        chunk.obstacles = pathchunk::GridOf(0, 0, maze.Width(), maze.Height(), {});
        const pathchunk::Bytes bytes = pathchunk::Write(chunk);
        static const uint32_t id[4] = {1, 2, 3, 4};
        w->path = MapPathImport(id, (unsigned)bytes.size(), bytes.data(), nullptr);
        const std::vector<pathchunk::Trapezoid>& traps = chunk.maps[0].trapezoids;
        w->trapezoids = (unsigned)traps.size();
        w->mesh = BenchBuildNavMesh(chunk.maps[0]);
        if (w->mesh)
        {
            w->query = dtAllocNavMeshQuery();
            // The pool of nodes for one A* search. A search that runs out of them returns the best
            // partial path it has.
            w->query->init(w->mesh, 65535);
        }
        TestRng rng(7);
        for (unsigned i = 0; i < BENCH_SEARCHES; ++i)
        {
            // The fixed seed gives the same pairs on every run. Each point is the middle of its
            // trapezoid: with a top edge from 0 to 10 and a bottom edge from 4 to 14, x is 28 / 4
            // = 7, the centre of the 2 to 12 span at half height. Both ends may fall in one
            // trapezoid.
            const pathchunk::Trapezoid& a = traps[rng.Next() % traps.size()];
            const pathchunk::Trapezoid& b = traps[rng.Next() % traps.size()];
            w->starts.push_back({(a.xTopLeft + a.xTopRight + a.xBottomLeft + a.xBottomRight) / 4, (a.yTop + a.yBottom) / 2});
            w->goals.push_back({(b.xTopLeft + b.xTopRight + b.xBottomLeft + b.xBottomRight) / 4, (b.yTop + b.yBottom) / 2});
        }
        return w;
    }();
    return *s_world;
}

void PathFind(benchmark::State& state)
{
    BenchWorld& w = BenchGetWorld();
    if (!w.path || !w.query)
    {
        state.SkipWithError("the maze or its navigation mesh did not build");
        return;
    }
    // The result buffers are allocated once and overwritten by each search, so allocating them is
    // not timed.
    std::vector<MapPathPoint> out(BENCH_MAX_STRAIGHT);
    std::vector<dtPolyRef> polys(BENCH_MAX_POLYS), straightRefs(BENCH_MAX_STRAIGHT);
    std::vector<float> straight(3 * BENCH_MAX_STRAIGHT);
    std::vector<unsigned char> straightFlags(BENCH_MAX_STRAIGHT);
    dtQueryFilter filter;
    // Half sizes of the box searched around a point, 40 by 4 by 40 units in all. Cells and
    // simplified contours shift the mesh's edges a little, so a point may lie just outside it and
    // is then moved to the nearest polygon.
    const float extents[3] = {20, 2, 20};
    uint64_t oursCorners = 0, theirsCorners = 0;
    auto ours = [&] {
        for (unsigned i = 0; i < BENCH_SEARCHES; ++i)
        {
            uint32_t count = 0;
            MapPathFind(w.path, {w.starts[i].x, w.starts[i].y, 0, nullptr}, {w.goals[i].x, w.goals[i].y, 0, nullptr},
                        1e6f, BENCH_MAX_STRAIGHT, &count, out.data());
            oursCorners += count;
        }
    };
    auto theirs = [&] {
        for (unsigned i = 0; i < BENCH_SEARCHES; ++i)
        {
            const float s[3] = {w.starts[i].x, 0, w.starts[i].y}, g[3] = {w.goals[i].x, 0, w.goals[i].y};
            dtPolyRef startRef = 0, goalRef = 0;
            float sp[3], gp[3];
            w.query->findNearestPoly(s, extents, &filter, &startRef, sp);
            w.query->findNearestPoly(g, extents, &filter, &goalRef, gp);
            int npolys = 0;
            w.query->findPath(startRef, goalRef, sp, gp, &filter, polys.data(), &npolys, BENCH_MAX_POLYS);
            // No polygon path, as when an end found no polygon near it; the search adds no
            // corners.
            if (!npolys)
                continue;
            float end[3] = {gp[0], gp[1], gp[2]};
            // The path stopped short of the goal's polygon, so the corners are drawn to the point
            // of the last polygon reached that is closest to the goal.
            if (polys[npolys - 1] != goalRef)
                w.query->closestPointOnPoly(polys[npolys - 1], gp, end, nullptr);
            int nstraight = 0;
            w.query->findStraightPath(sp, end, polys.data(), npolys, straight.data(), straightFlags.data(),
                                      straightRefs.data(), &nstraight, BENCH_MAX_STRAIGHT);
            theirsCorners += (uint64_t)nstraight;
        }
    };
    BenchInterleaved(state, BENCH_SEARCHES, BenchUnit::ITEMS, ours, theirs);
    state.counters["trapezoids"] = w.trapezoids;
    // Average corners per search: 600,000 corners over 3 iterations of 10,000 searches give 20.
    // Similar averages on both sides suggest that they solve comparable paths.
    state.counters["ours_corners"] = (double)oursCorners / (double)state.iterations() / BENCH_SEARCHES;
    state.counters["theirs_corners"] = (double)theirsCorners / (double)state.iterations() / BENCH_SEARCHES;
}

} // namespace

// One iteration runs both sides, so its plain duration would mix them; manual time reports the
// time set by the benchmark code instead.
BENCHMARK(PathFind)->Name("PathFind")->UseManualTime()->Unit(benchmark::kMillisecond);
