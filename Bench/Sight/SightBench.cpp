// Line-of-sight queries: 100,000 segments across a map of 3,000 placed boxes (rotated and scaled,
// each a solid of six planes), through the sight data's queries, against Embree's
// occlusion rays (rtcOccluded1, the ray limited to the segment) on the boxes' triangles, twelve
// a box, built once. Both sides answer "blocked or not" for the same segments. SightQuery prints
// the pair in queries a second.
#include "Engine/Map/Sight/Sight.h"

#include "Base/Rtl/Endian.h"
#include "Bench/Support/BenchPair.h"
#include "Engine/Model/Model.h"
#include "Tests/Support/ModelFileWriter.h"
#include "Tests/Support/TestRng.h"

#include <embree3/rtcore.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{

// Builds one field of boxes twice, as a sight chunk in memory and as an Embree scene, then puts
// one list of segments to both. The placement inputs are the shared source: the chunk builder
// reads them along with the box model's temporary file, and the triangle corners are computed from
// the same inputs. All of this happens before timing starts, so the timed lambdas only walk the
// segments and count the blocked ones. Both counts are reported beside the throughput.
constexpr unsigned BENCH_BOXES = 3000;
constexpr unsigned BENCH_QUERIES = 100000;
const Rect kRect = {0, 0, 20000, 20000};

void SightQuery(benchmark::State& state)
{
    // The box model's collision file: the cube [-1, 1]^3 as one plane set of kind 8.
    const float planes[6][4] = {{1, 0, 0, -1}, {-1, 0, 0, -1}, {0, 1, 0, -1}, {0, -1, 0, -1}, {0, 0, 1, -1}, {0, 0, -1, -1}};
    mdlfile::Model m;
    mdlfile::Bytes bytes;
    // A plane is a normal and an offset: {1, 0, 0, -1} stands for x - 1, zero on the face x = 1
    // and negative inside the cube.
    for (const auto& p : planes)
        for (float v : p)
        {
            uint32_t bits;
            memcpy(&bits, &v, 4);
            // Low byte first: 1.0f is 0x3F800000 and goes out as 00 00 80 3F.
            for (int i = 0; i < 4; ++i)
                bytes.push_back((uint8_t)(bits >> (8 * i)));
        }
    m.collisionMeshes.push_back({{4, 0}, bytes});
    const std::string file = "/tmp/SightBench-" + std::to_string(getpid()) + ".col";
    const mdlfile::Bytes data = mdlfile::Collision(m);
    if (FILE* f = fopen(file.c_str(), "wb"))
    {
        fwrite(data.data(), 1, data.size(), f);
        fclose(f);
    }
    // Widening byte by byte gives valid UTF-16 because the path is plain ASCII. The inputs hold
    // pointers into this string, so it must outlive SightBuildRecords.
    const std::u16string name(file.begin(), file.end());

    TestRng rng(11);
    std::vector<SightPlacementInput> inputs;
    for (unsigned i = 0; i < BENCH_BOXES; ++i)
    {
        const float angle = rng.Range(0, 6.2831853f);
        // Braced values are evaluated left to right, so the draws keep a fixed order and the seed
        // gives the same field on each run.
        inputs.push_back({name.c_str(), {rng.Range(0, 20000), rng.Range(0, 20000), rng.Range(-50, 0)},
                          {std::cos(angle), std::sin(angle), 0}, {0, 0, -1}, rng.Range(20, 120), SIGHT_NO_KEY});
    }
    TArray<uint8_t> chunk;
    LeAppend32(&chunk, SIGHT_SIGNATURE);
    LeAppend32(&chunk, SIGHT_VERSION);
    SightBuildRecords(kRect, inputs.data(), (unsigned)inputs.size(), &chunk);
    chunk.Add(255);
    LeAppend32(&chunk, 0);
    unlink(file.c_str());
    Sight* sight = SightLoad(chunk.Count(), chunk.Ptr(), kRect, kRect);

    // The same boxes as triangles, placed by the same world rows.
    RTCDevice device = rtcNewDevice(nullptr);
    RTCScene scene = rtcNewScene(device);
    RTCGeometry geometry = rtcNewGeometry(device, RTC_GEOMETRY_TYPE_TRIANGLE);
    float* v = (float*)rtcSetNewGeometryBuffer(geometry, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3, 12,
                                               8 * BENCH_BOXES);
    unsigned* idx = (unsigned*)rtcSetNewGeometryBuffer(geometry, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3, 12,
                                                       12 * BENCH_BOXES);
    // The bits of a corner number pick its signs, 4 for x, 2 for y and 1 for z: corner 5 is (1,
    // -1, 1). Each pair of triangles covers one face, the first pair x = -1.
    static const unsigned faces[12][3] = {{0, 1, 3}, {0, 3, 2}, {4, 6, 7}, {4, 7, 5}, {0, 4, 5}, {0, 5, 1},
                                          {2, 3, 7}, {2, 7, 6}, {0, 2, 6}, {0, 6, 4}, {1, 5, 7}, {1, 7, 3}};
    for (unsigned b = 0; b < BENCH_BOXES; ++b)
    {
        float w[3][4];
        ModelMakeWorldRows(inputs[b].position, inputs[b].up, inputs[b].forward, inputs[b].scale, w[0], w[1], w[2]);
        for (unsigned c = 0; c < 8; ++c)
        {
            const float p[3] = {c & 4 ? 1.0f : -1.0f, c & 2 ? 1.0f : -1.0f, c & 1 ? 1.0f : -1.0f};
            for (int r = 0; r < 3; ++r)
                v[(8 * b + c) * 3 + r] = w[r][0] * p[0] + w[r][1] * p[1] + w[r][2] * p[2] + w[r][3];
        }
        // Corner numbers are shifted by 8 a box: face 1 of box 2, {0, 3, 2}, becomes 16, 19, 18.
        for (unsigned f = 0; f < 12; ++f)
            for (int k = 0; k < 3; ++k)
                idx[(12 * b + f) * 3 + k] = 8 * b + faces[f][k];
    }
    rtcCommitGeometry(geometry);
    rtcAttachGeometry(scene, geometry);
    // The scene holds its own reference after the attach, so this drops only the local one.
    rtcReleaseGeometry(geometry);
    rtcCommitScene(scene);

    std::vector<Vec3> from(BENCH_QUERIES), to(BENCH_QUERIES);
    for (unsigned i = 0; i < BENCH_QUERIES; ++i)
    {
        from[i] = {rng.Range(0, 20000), rng.Range(0, 20000), rng.Range(-100, 0)};
        const float angle = rng.Range(0, 6.2831853f), length = rng.Range(100, 3000);
        to[i] = {from[i].x + length * std::cos(angle), from[i].y + length * std::sin(angle), rng.Range(-100, 0)};
    }
    unsigned oursBlocked = 0, theirsBlocked = 0;
    auto ours = [&] {
        // Reset on each pass, so the reported count is that of one pass and not a sum over the
        // iterations.
        oursBlocked = 0;
        for (unsigned i = 0; i < BENCH_QUERIES; ++i)
        {
            float t;
            // The leading :: reaches the engine's query; the bare name would find this benchmark
            // function.
            oursBlocked += ::SightQuery(sight, from[i], to[i], 0, &t, 0);
        }
    };
    auto theirs = [&] {
        theirsBlocked = 0;
        RTCIntersectContext context;
        rtcInitIntersectContext(&context);
        for (unsigned i = 0; i < BENCH_QUERIES; ++i)
        {
            RTCRay ray = {};
            ray.org_x = from[i].x;
            ray.org_y = from[i].y;
            ray.org_z = from[i].z;
            ray.dir_x = to[i].x - from[i].x;
            ray.dir_y = to[i].y - from[i].y;
            ray.dir_z = to[i].z - from[i].z;
            ray.tnear = 0;
            // The direction is the whole unnormalized segment, so t = 1 falls exactly on its end:
            // from x = 100 to 400 the direction is 300, and 100 + 1 * 300 = 400.
            ray.tfar = 1;
            ray.mask = 0xFFFFFFFF;
            rtcOccluded1(scene, &context, &ray);
            // Embree sets tfar to minus infinity on a hit and leaves it at 1 otherwise.
            theirsBlocked += ray.tfar < 0;
        }
    };
    BenchInterleaved(state, BENCH_QUERIES, BenchUnit::ITEMS, ours, theirs);
    state.counters["ours_blocked"] = oursBlocked;
    state.counters["theirs_blocked"] = theirsBlocked;
    rtcReleaseScene(scene);
    rtcReleaseDevice(device);
    SightDestroy(sight);
}

} // namespace

BENCHMARK(SightQuery)->Name("SightQuery")->UseManualTime()->Unit(benchmark::kMillisecond);
