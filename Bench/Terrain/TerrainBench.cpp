// The terrain: decoding the height and shadow streams of a 1,024 x 1,024 terrain against zlib
// inflating a stream of the same compressed size (TerrainDecode); 100,000 rays and segments
// against the terrain's triangles, the set-up of each side included (our import of the bloated
// chunk, Embree's scene build), against Embree (TerrainRay); and one frame of the update manager
// on a camera moving over a 512 x 512 terrain within the normal allowance, in microseconds
// (TerrainLod; geometry and light work, no graphics device).
#include "Engine/Map/Terrain/Trn.h"
#include "Engine/Map/Terrain/TrnCodec.h"
#include "Engine/Map/Terrain/TrnQuery.h"

#include "Bench/Support/BenchPair.h"
#include "Engine/Map/Services/MsProgress.h"
#include "Tests/Support/TerrainWriter.h"

#include <benchmark/benchmark.h>
#include <embree3/rtcore.h>
#include <zlib.h>

#include <cmath>
#include <vector>

namespace
{

// Rolling ground around z = -250: the long waves move it by up to 300 and the diagonal ripple by
// up to 40, so it stays between -590 and 90. Smaller z is higher here: the rays start at -1200 or
// less and head towards positive z, and the camera flies at -900.
float BenchZ(unsigned x, unsigned y)
{
    const float fx = (float)x, fy = (float)y;
    return -250.0f - 300.0f * std::sin(fx * 0.045f) * std::cos(fy * 0.061f) - 40.0f * std::sin((fx - fy) * 0.17f);
}

// A repeatable pattern of 5 x 3 blocks, shadowed where the remainder is 0 to 3 of 17, roughly a
// quarter of them. Block (1, 1) gives 7 + 11 = 18, remainder 1, shadowed; block (1, 0) gives 7,
// lit.
bool BenchShadowed(unsigned x, unsigned y)
{
    return ((x / 5) * 7 + (y / 3) * 11) % 17 < 4;
}

// Our streams: the heights of a 1,024 x 1,024 terrain and its 1,024 chunk shadow records.
struct DecodeInput
{
    terrainfile::Bytes heights;
    std::vector<terrainfile::ShadowRecord> shadows;
    // Compressed size of the heights and all shadow records together; it is both the target for
    // the zlib stream and the byte count the benchmark reports against.
    size_t bytes = 0;
};

const DecodeInput& Input()
{
    // Built once and kept on the heap until the process ends, so the returned reference stays
    // valid.
    static DecodeInput* s_input = []
    {
        DecodeInput* in = new DecodeInput;
        in->heights = terrainfile::EncodeHeights(1024, 1024, BenchZ);
        in->bytes = in->heights.size();
        for (unsigned c = 0; c < 1024; ++c)
        {
            // Each chunk samples the pattern 13 columns and 7 rows further on, so neighbouring
            // chunks do not encode the same picture.
            in->shadows.push_back(terrainfile::MakeShadowRecord(
                [c](unsigned x, unsigned y) { return BenchShadowed(x + c * 13, y + c * 7); }));
            in->bytes += in->shadows.back().encoded.size();
        }
        return in;
    }();
    return *s_input;
}

// A zlib stream of about `target` bytes: a prefix of the decoded terrain data deflated.
std::vector<uint8_t> ZlibStream(size_t target, size_t* rawBytes)
{
    std::vector<uint8_t> raw;
    raw.reserve(1 << 23);
    for (unsigned y = 0; y < 1024; ++y)
        for (unsigned x = 0; x < 1024; ++x)
        {
            const float z = std::round(BenchZ(x, y));
            const uint8_t* b = (const uint8_t*)&z;
            raw.insert(raw.end(), b, b + 4);
        }
    for (unsigned i = 0; i < (1u << 20); ++i)
        raw.push_back(BenchShadowed(i % 272, i / 272) ? 0xFF : 0);
    // Binary search for the longest prefix whose deflated size fits the target. Rounding mid up
    // matters: with lo = 4 and hi = 5 it tries 5, whereas rounding down would try 4 again and
    // never end.
    size_t lo = 1, hi = raw.size();
    std::vector<uint8_t> out;
    while (lo < hi)
    {
        const size_t mid = (lo + hi + 1) / 2;
        // compressBound gives the worst-case size, so the output always has room; compress2 then
        // overwrites size with the bytes really written.
        uLongf size = compressBound(mid);
        out.resize(size);
        compress2(out.data(), &size, raw.data(), mid, 6);
        out.resize(size);
        (size <= target ? lo : hi) = size <= target ? mid : mid - 1;
    }
    // The last probe may have been a rejected length, so the chosen prefix is deflated once more
    // to leave its own stream in out.
    uLongf size = compressBound(lo);
    out.resize(size);
    compress2(out.data(), &size, raw.data(), lo, 6);
    out.resize(size);
    *rawBytes = lo;
    return out;
}

void TerrainDecode(benchmark::State& state)
{
    const DecodeInput& in = Input();
    size_t rawBytes = 0;
    const std::vector<uint8_t> zstream = ZlibStream(in.bytes, &rawBytes);
    std::vector<uint8_t> inflated(rawBytes);
    TArray<uint8_t> heights(1 << 22);
    std::vector<uint8_t> area(34 * 272);
    BenchInterleaved(
        state, (double)in.bytes, BenchUnit::BYTES,
        [&]
        {
            heights.SetCount(0);
            // The decoder takes the address of its read pointer, so each pass hands it a fresh
            // local one and the shared input stays as it was.
            const uint8_t* p = in.heights.data();
            TrnCodecHeightDecode(1024, 1024, &p, p + in.heights.size(), &heights);
            for (const terrainfile::ShadowRecord& r : in.shadows)
            {
                const uint8_t* q = r.encoded.data();
                TrnCodecShadowDecode(r.encoded.size(), &q, area.data(), 272, 34, 272);
            }
            benchmark::DoNotOptimize(heights.Ptr());
        },
        [&]
        {
            // uncompress reads size as the room available and writes back the length produced, so
            // it is set again on every pass.
            uLongf size = (uLongf)inflated.size();
            uncompress(inflated.data(), &size, zstream.data(), (uLong)zstream.size());
            benchmark::DoNotOptimize(inflated.data());
        });
}

constexpr unsigned RAY_SIDE = 256;
constexpr unsigned RAYS = 100000;

// One ray for both sides. The direction has unit length, so length is a distance in world units.
struct RayCase
{
    Vec3 origin, direction;
    float length;
};

void TerrainRay(benchmark::State& state)
{
    terrainfile::Terrain t;
    t.width = t.height = RAY_SIDE;
    t.z = BenchZ;
    std::vector<float> heights;
    terrainfile::EncodeHeights(RAY_SIDE, RAY_SIDE, t.z, &heights);
    const terrainfile::Bytes bloated = terrainfile::Bloated(t, heights, [](unsigned, unsigned) { return (uint8_t)255; });
    const float side = RAY_SIDE * 96.0f;
    const Rect rect = {0, 0, side, side};
    // The triangles as the terrain cuts each cell, from its top-right to its bottom-left corner.
    std::vector<float> vertices;
    for (unsigned y = 0; y <= RAY_SIDE; ++y)
        for (unsigned x = 0; x <= RAY_SIDE; ++x)
        {
            // 256 x 256 heights have to serve 257 x 257 corners, so the last row and column repeat
            // their neighbour's height.
            const float z = heights[(size_t)std::min(y, RAY_SIDE - 1) * RAY_SIDE + std::min(x, RAY_SIDE - 1)];
            vertices.insert(vertices.end(), {(float)x * 96, side - (float)y * 96, z});
        }
    std::vector<unsigned> indices;
    for (unsigned y = 0; y < RAY_SIDE; ++y)
        for (unsigned x = 0; x < RAY_SIDE; ++x)
        {
            // For the first cell tl, tr, bl and br are 0, 1, 257 and 258, and both triangles share
            // the edge from tr to bl.
            const unsigned tl = y * (RAY_SIDE + 1) + x, tr = tl + 1, bl = tl + RAY_SIDE + 1, br = bl + 1;
            indices.insert(indices.end(), {tl, tr, bl, tr, br, bl});
        }
    std::vector<RayCase> rays(RAYS);
    uint32_t seed = 38;
    // A fixed seed gives the same rays on every run; the low 8 bits are dropped because they
    // repeat soonest in such a generator.
    auto next = [&seed] { return (seed = seed * 1664525u + 1013904223u) >> 8; };
    for (RayCase& r : rays)
    {
        r.origin = {(float)(next() % 24000) + 300, (float)(next() % 24000) + 300, -1200.0f - (float)(next() % 800)};
        const float a = (float)(next() % 6283) / 1000, down = 0.3f + (float)(next() % 600) / 1000;
        // The horizontal part makes up the rest of a unit vector: with down = 0.6, h is 0.8.
        const float h = std::sqrt(1 - down * down);
        r.direction = {h * std::cos(a), h * std::sin(a), down};
        r.length = 6000;
    }
    RTCDevice device = rtcNewDevice(nullptr);
    BenchInterleaved(
        state, RAYS, BenchUnit::ITEMS,
        [&]
        {
            MsProgress progress;
            MsProgressInit(&progress, nullptr, 0);
            Terrain* terrain = TrnLoad(rect, 0, (unsigned)bloated.size(), bloated.data(), nullptr, &progress);
            unsigned hits = 0;
            for (const RayCase& r : rays)
            {
                // Passed by address, so each ray gets its own copy of the limit and the shared ray
                // list is not changed.
                float distance = r.length;
                hits += TrnQueryIntersectRay(terrain, r.origin, r.direction, &distance);
            }
            benchmark::DoNotOptimize(hits);
            TrnDestroy(terrain);
        },
        [&]
        {
            RTCScene scene = rtcNewScene(device);
            RTCGeometry geometry = rtcNewGeometry(device, RTC_GEOMETRY_TYPE_TRIANGLE);
            float* v = (float*)rtcSetNewGeometryBuffer(geometry, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3, 12,
                                                       vertices.size() / 3);
            std::copy(vertices.begin(), vertices.end(), v);
            unsigned* i = (unsigned*)rtcSetNewGeometryBuffer(geometry, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3, 12,
                                                             indices.size() / 3);
            std::copy(indices.begin(), indices.end(), i);
            // Embree sees the filled buffers only after this commit, and the scene must be
            // committed in turn before any ray is traced.
            rtcCommitGeometry(geometry);
            rtcAttachGeometry(scene, geometry);
            // The attached scene holds its own reference, so releasing ours leaves the geometry
            // alive until the scene goes.
            rtcReleaseGeometry(geometry);
            rtcCommitScene(scene);
            RTCIntersectContext context;
            rtcInitIntersectContext(&context);
            unsigned hits = 0;
            for (const RayCase& r : rays)
            {
                RTCRayHit hit = {};
                hit.ray.org_x = r.origin.x, hit.ray.org_y = r.origin.y, hit.ray.org_z = r.origin.z;
                hit.ray.dir_x = r.direction.x, hit.ray.dir_y = r.direction.y, hit.ray.dir_z = r.direction.z;
                hit.ray.tfar = r.length;
                hit.ray.mask = 0xFFFFFFFF;
                // Geometry 0 is a valid id, so the zeroed record must be marked as a miss before
                // tracing; a hit overwrites it.
                hit.hit.geomID = RTC_INVALID_GEOMETRY_ID;
                rtcIntersect1(scene, &context, &hit);
                hits += hit.hit.geomID != RTC_INVALID_GEOMETRY_ID;
            }
            benchmark::DoNotOptimize(hits);
            rtcReleaseScene(scene);
        });
    rtcReleaseDevice(device);
}

void TerrainLod(benchmark::State& state)
{
    terrainfile::Terrain t;
    t.width = t.height = 512;
    t.z = BenchZ;
    std::vector<float> heights;
    terrainfile::EncodeHeights(512, 512, t.z, &heights);
    const terrainfile::Bytes bloated = terrainfile::Bloated(t, heights, [](unsigned, unsigned) { return (uint8_t)255; });
    const float side = 512 * 96.0f;
    MsProgress progress;
    MsProgressInit(&progress, nullptr, 0);
    Terrain* terrain = TrnLoad({0, 0, side, side}, 0, (unsigned)bloated.size(), bloated.data(), nullptr, &progress);
    // The camera circles the middle at 300 units a frame.
    float angle = 0;
    auto view = [&]
    {
        // A step of 0.025 radians on a radius of 12,000 is an arc of 300 units, about 251 frames a
        // lap. The angle runs on from the warm-up into the timed loop.
        angle += 300.0f / 12000.0f;
        return Vec3{side / 2 + 12000 * std::cos(angle), side / 2 + 12000 * std::sin(angle), -900};
    };
    // The first 200 updates, about four fifths of a lap, run untimed, so the work just after
    // loading stays out of the result.
    for (int i = 0; i < 200; ++i)
    {
        const Vec3 v = view();
        TrnUpdate(terrain, v, v, true);
    }
    for (auto _ : state)
    {
        const Vec3 v = view();
        TrnUpdate(terrain, v, v, true);
    }
    TrnDestroy(terrain);
}

} // namespace

BENCHMARK(TerrainDecode)->Name("TerrainDecode")->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(TerrainRay)->Name("TerrainRay")->UseManualTime()->Unit(benchmark::kMillisecond);
// This one runs the state loop itself and uses the library's own clock, so it does not ask for
// manual time as the paired benchmarks do.
BENCHMARK(TerrainLod)->Name("TerrainLod")->Unit(benchmark::kMicrosecond);
