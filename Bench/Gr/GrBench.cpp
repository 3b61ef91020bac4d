// Graphics core: vertex conversion of the common formats against a plain copy of the same bytes
// (the memory-bound limit), and matrix products and frustum culling against GLM on the same data.
#include "Engine/Gr/GrDevice.h"
#include "Engine/Gr/GrFrustum.h"
#include "Engine/Gr/GrFvf.h"
#include "Engine/Gr/GrTransform.h"

#include "Base/Rtl/Handle.h"
#include "Tests/Support/Gr/GrTestMath.h"

#include <benchmark/benchmark.h>
#include <cstring>
#include <glm/glm.hpp>
#include <vector>

namespace
{

// Every generator in this file starts from this value, so the two sides of a comparison work on
// identical data.
constexpr uint32_t SEED = 0x2545F491;

constexpr unsigned VERTICES = 1000000;
// Both the limit of the group indices and the number of matrices IConvertOurs passes in; the two
// must agree or a vertex would index past the matrix array.
constexpr unsigned GROUPS = 32;

// Source vertices of a format: floats in -1..1, group indices below GROUPS.
std::vector<uint8_t> ISourceVertices(GrFvf fvf)
{
    TestRng rng(SEED);
    const unsigned stride = GrFvfGetStride(fvf);
    std::vector<uint8_t> bytes((size_t)stride * VERTICES);
    for (size_t v = 0; v < VERTICES; ++v)
    {
        uint8_t* p = bytes.data() + v * stride;
        // Fills the vertex in 4-byte steps and so needs a stride that is a multiple of 4;
        // otherwise the last write would run past the vertex, and for the final one past the
        // buffer. Normals and tangents are filled the same way and are not unit length.
        for (unsigned o = 0; o < stride; o += 4)
        {
            const float f = rng.Range(-1, 1);
            memcpy(p + o, &f, 4);
        }
        if (fvf & GR_FVF_GROUP)
        {
            // The group index sits right after the three position floats and replaces the random
            // float written there. A draw of 70 becomes group 70 % 32 = 6.
            const uint32_t group = rng.Next() % GROUPS;
            memcpy(p + 12, &group, 4);
        }
    }
    return bytes;
}

std::vector<GrMatrix> IMatrices(unsigned count)
{
    TestRng rng(SEED);
    return RandomMatrices(rng, count, GR_MATRIX_ROTATION | GR_MATRIX_SCALE);
}

// The three conversions that run most: skinning by group matrices, baking by one matrix, and
// packing tangent frames.
struct Conversion
{
    // IConvertCopy uses only the source format, so its byte count follows the input and not the
    // output.
    GrFvf dest, source;
    int transform;
};
// The group index is consumed by the conversion and absent from the result, so the matching copy
// moves more bytes than this conversion writes.
constexpr Conversion s_skin = {GR_FVF_POSITION | GR_FVF_NORMAL | GR_FVF_TEXCOORDS(1),
                               GR_FVF_POSITION | GR_FVF_GROUP | GR_FVF_NORMAL | GR_FVF_TEXCOORDS(1), 1};
// Source and destination formats are equal; the transform alone separates this from a plain copy.
constexpr Conversion s_bake = {GR_FVF_POSITION | GR_FVF_NORMAL | GR_FVF_TEXCOORDS(1),
                               GR_FVF_POSITION | GR_FVF_NORMAL | GR_FVF_TEXCOORDS(1), 1};
// No transform is applied; the work is folding three source vectors, normal, tangent and
// bitangent, into one tangent frame element.
constexpr Conversion s_frame = {GR_FVF_POSITION | GR_FVF_TANGENT_FRAME | GR_FVF_TEXCOORDS(2),
                                GR_FVF_POSITION | GR_FVF_NORMAL | GR_FVF_TANGENT |
                                    GR_FVF_BITANGENT | GR_FVF_TEXCOORDS(2), 0};

void IConvertOurs(benchmark::State& state, const Conversion& c)
{
    const std::vector<uint8_t> source = ISourceVertices(c.source);
    // The vector zeroes its storage here, so the pages are already touched before timing starts.
    std::vector<uint8_t> dest((size_t)GrFvfGetStride(c.dest) * VERTICES);
    const std::vector<GrMatrix> matrices = IMatrices(GROUPS);
    for (auto _ : state)
    {
        ConvertFvf(dest.data(), 0, c.dest, source.data(), c.source, VERTICES, matrices.data(), c.transform);
        // Together these two calls make the compiler treat the output as read, so the conversion
        // cannot be dropped or moved out of the loop.
        benchmark::DoNotOptimize(dest.data());
        benchmark::ClobberMemory();
    }
    // Items are vertices here and in IConvertCopy, so the two rates can be compared directly even
    // though their byte counts may differ.
    state.SetItemsProcessed((int64_t)state.iterations() * VERTICES);
}

// The same source bytes copied as they are.
void IConvertCopy(benchmark::State& state, const Conversion& c)
{
    const std::vector<uint8_t> source = ISourceVertices(c.source);
    std::vector<uint8_t> dest(source.size());
    for (auto _ : state)
    {
        memcpy(dest.data(), source.data(), source.size());
        benchmark::DoNotOptimize(dest.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed((int64_t)state.iterations() * VERTICES);
}

void BM_FvfSkinOurs(benchmark::State& state) { IConvertOurs(state, s_skin); }
void BM_FvfSkinTheirs(benchmark::State& state) { IConvertCopy(state, s_skin); }
void BM_FvfBakeOurs(benchmark::State& state) { IConvertOurs(state, s_bake); }
void BM_FvfBakeTheirs(benchmark::State& state) { IConvertCopy(state, s_bake); }
void BM_FvfFrameOurs(benchmark::State& state) { IConvertOurs(state, s_frame); }
void BM_FvfFrameTheirs(benchmark::State& state) { IConvertCopy(state, s_frame); }
BENCHMARK(BM_FvfSkinOurs)->Name("FvfSkin1M/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FvfSkinTheirs)->Name("FvfSkin1M/theirs")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FvfBakeOurs)->Name("FvfBake1M/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FvfBakeTheirs)->Name("FvfBake1M/theirs")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FvfFrameOurs)->Name("FvfTangentFrame1M/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FvfFrameTheirs)->Name("FvfTangentFrame1M/theirs")->Unit(benchmark::kMillisecond);

// ---- Matrix products --------------------------------------------------------------------------

constexpr unsigned PAIRS = 4096;

void BM_MultiplyOurs(benchmark::State& state)
{
    // Both arrays come from the same seed, so the products pair a[i] with b[i + 1] rather than
    // equal positions. The shift makes the last product read b[4096], which is why b has one
    // element more.
    const std::vector<GrMatrix> a = IMatrices(PAIRS), b = IMatrices(PAIRS + 1);
    std::vector<GrMatrix> out(PAIRS);
    for (auto _ : state)
    {
        for (unsigned i = 0; i < PAIRS; ++i)
            GrMatrixMultiply(&out[i], a[i], b[i + 1]);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed((int64_t)state.iterations() * PAIRS);
}

void BM_MultiplyTheirs(benchmark::State& state)
{
    const std::vector<GrMatrix> ga = IMatrices(PAIRS), gb = IMatrices(PAIRS + 1);
    // All conversion to GLM types is done before the loop, leaving only the products in the
    // timing.
    std::vector<glm::mat4> a(PAIRS), b(PAIRS + 1), out(PAIRS);
    for (unsigned i = 0; i < PAIRS; ++i)
        a[i] = ToGlm(ga[i]);
    for (unsigned i = 0; i <= PAIRS; ++i)
        b[i] = ToGlm(gb[i]);
    for (auto _ : state)
    {
        for (unsigned i = 0; i < PAIRS; ++i)
            out[i] = a[i] * b[i + 1];
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed((int64_t)state.iterations() * PAIRS);
}
BENCHMARK(BM_MultiplyOurs)->Name("MatrixMultiply/ours");
BENCHMARK(BM_MultiplyTheirs)->Name("MatrixMultiply/theirs");

// ---- Frustum culling --------------------------------------------------------------------------

constexpr unsigned BOUNDS = 100000;

// Answers every command stream with 0, the success value, without looking at the data.
unsigned IAcceptAll(uint32_t, uint32_t, const void*)
{
    return 0;
}

struct CullScene
{
    Plane planes[5];
    float depth;
    std::vector<GrBound> bounds;

    CullScene()
    {
        // A frustum needs a device; a back end that accepts everything stands in.
        GrDeviceSetBackEnd(GR_INTERFACE_GLES3, IAcceptAll);
        // Created after the back end is registered and kept open through the transform calls,
        // which take no device argument and rely on this one.
        const HGrDevice device = GrDeviceCreate(GR_INTERFACE_GLES3, 0, HGrDevice());
        GrTransformSetIdentity(GR_TRANSFORM_PROJECTION);
        GrTransformPerspectiveFov(GR_TRANSFORM_PROJECTION, 1.2f, 400, 1.6f, GR_PERSPECTIVE_VERTICAL);
        GrTransformSetIdentity(GR_TRANSFORM_VIEW);
        GrTransformLookAt(GR_TRANSFORM_VIEW, {0, 0, 30}, {100, 100, 0}, {0, 0, 1});
        const GrFrustum* f = IGrTransformGetFrustum();
        // The frustum is reached through a pointer into the graphics state, so its planes and
        // depth are copied out before the device is closed.
        memcpy(planes, f->m_planes, sizeof(planes));
        depth = f->m_depth;
        HandleClose(device);
        GrDeviceSetBackEnd(GR_INTERFACE_GLES3, nullptr);

        TestRng rng(SEED);
        bounds.resize(BOUNDS);
        for (GrBound& b : bounds)
        {
            const Vec3 e = {rng.Range(0.5f, 8), rng.Range(0.5f, 8), rng.Range(0.5f, 8)};
            b.m_center = {rng.Range(-400, 400), rng.Range(-400, 400), rng.Range(-20, 60)};
            b.m_boxExtent = e;
            // Half the box's diagonal, so the sphere encloses the box exactly: extents 2, 3 and 6
            // give a radius of 7. The cull tests depend on that, as they reject by the sphere
            // first.
            b.m_sphereRadius = std::sqrt(e.x * e.x + e.y * e.y + e.z * e.z);
        }
    }
};

// Built on the first call and shared by both cull benchmarks, which fetch it before their loops so
// that the construction is not timed.
const CullScene& IScene()
{
    static const CullScene s_scene;
    return s_scene;
}

void BM_CullOurs(benchmark::State& state)
{
    const CullScene& scene = IScene();
    unsigned visible = 0;
    for (auto _ : state)
    {
        // Reset for each pass, so the counter reports the bounds visible in one pass and not a sum
        // over iterations.
        visible = 0;
        float key;
        for (const GrBound& b : scene.bounds)
            visible += GrBoundCull(b, scene.planes, scene.depth, 0, nullptr, &key);
        benchmark::DoNotOptimize(visible);
    }
    state.counters["visible"] = visible;
    state.SetItemsProcessed((int64_t)state.iterations() * BOUNDS);
}

// The same test written with GLM: sphere against the far plane (both sides) and the side planes,
// then the box's deepest corner against every plane the inscribed sphere crosses.
void BM_CullTheirs(benchmark::State& state)
{
    const CullScene& scene = IScene();
    glm::vec4 planes[5];
    for (int k = 0; k < 5; ++k)
        planes[k] = {scene.planes[k].nx, scene.planes[k].ny, scene.planes[k].nz, scene.planes[k].d};
    // The centre carries w = 1, so a single four-component dot product with a plane gives the
    // signed distance, positive on the outside.
    struct GlmBound
    {
        glm::vec4 center;
        glm::vec3 extent;
        float radius;
    };
    std::vector<GlmBound> bounds;
    for (const GrBound& b : scene.bounds)
        bounds.push_back({{b.m_center.x, b.m_center.y, b.m_center.z, 1}, {b.m_boxExtent.x, b.m_boxExtent.y, b.m_boxExtent.z}, b.m_sphereRadius});
    unsigned visible = 0;
    for (auto _ : state)
    {
        visible = 0;
        for (const GlmBound& b : bounds)
        {
            // The radius of the sphere inside the box. A centre no farther out than this means
            // part of the box is inside the plane, so no corner test is needed.
            const float inner = glm::min(b.extent.x, glm::min(b.extent.y, b.extent.z));
            bool out = false;
            for (int k = 0; k < 5 && !out; ++k)
            {
                const float d = glm::dot(planes[k], b.center);
                // Plane 4 is the far plane and also stands for the opposite end, depth units
                // behind it. With depth 400 and radius 7, a distance of 8 is beyond the far end
                // and -408 is before the near one.
                if (d > b.radius || (k == 4 && d < -scene.depth - b.radius))
                    out = true;
                else if (d > inner)
                {
                    const glm::vec3 n(planes[k]);
                    // The corner lying farthest against the normal; if even that is outside, the
                    // whole box is. For normal (1, 0, 0), w = -2, centre x 5 and extent x 2, the
                    // corner is at 3 and its distance 1, so the box is culled.
                    const glm::vec3 corner = glm::vec3(b.center) - glm::sign(n) * b.extent;
                    out = glm::dot(n, corner) + planes[k].w > 0;
                }
            }
            visible += !out;
        }
        benchmark::DoNotOptimize(visible);
    }
    // Reported by both sides, so a difference between the two counts shows that the tests
    // disagree.
    state.counters["visible"] = visible;
    state.SetItemsProcessed((int64_t)state.iterations() * BOUNDS);
}
BENCHMARK(BM_CullOurs)->Name("FrustumCull100k/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CullTheirs)->Name("FrustumCull100k/theirs")->Unit(benchmark::kMicrosecond);

} // namespace
