// Render back-end core: the 4x4 multiply and cofactor inverse of the draw matrices against GLM on
// the same million matrices, and (without a ratio) the time to generate and translate each
// shader of a table of typical requests.
#include "Engine/Gr/Ddi/DdiConst.h"
#include "Engine/Gr/Ddi/DdiGlsl.h"
#include "Engine/Gr/Ddi/DdiShaderGen.h"

#include "Tests/Support/Gles/GlesContext.h"
#include "Tests/Support/TestRng.h"

#include <benchmark/benchmark.h>
#include <cstring>
#include <string>
#include <glm/glm.hpp>
#include <vector>

namespace
{

constexpr unsigned MATRICES = 1000000;

// Well-conditioned matrices (a dominant diagonal), the same bytes for both sides.
const std::vector<DdiMat4>& IMatrices()
{
    static std::vector<DdiMat4> s_matrices = [] {
        TestRng rng(0x2545F491);
        std::vector<DdiMat4> m(MATRICES);
        for (DdiMat4& x : m)
            for (int r = 0; r < 4; ++r)
                for (int c = 0; c < 4; ++c)
                    x.m[r][c] = rng.Range(-1.0f, 1.0f) + (r == c ? 4.0f : 0.0f);
        return m;
    }();
    return s_matrices;
}

const std::vector<glm::mat4>& IGlmMatrices()
{
    static std::vector<glm::mat4> s_matrices = [] {
        std::vector<glm::mat4> g(MATRICES);
        memcpy((void*)g.data(), IMatrices().data(), sizeof(DdiMat4) * MATRICES);
        return g;
    }();
    return s_matrices;
}

void BM_MultiplyOurs(benchmark::State& state)
{
    const std::vector<DdiMat4>& m = IMatrices();
    std::vector<DdiMat4> out(MATRICES);
    for (auto _ : state)
    {
        for (unsigned i = 0; i + 1 < MATRICES; ++i)
            DdiMat4Multiply(&out[i], m[i], m[i + 1]);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed((int64_t)state.iterations() * (MATRICES - 1));
}

// Our rows are GLM's columns: (A B) in our convention is B' A' in GLM's.
void BM_MultiplyTheirs(benchmark::State& state)
{
    const std::vector<glm::mat4>& g = IGlmMatrices();
    std::vector<glm::mat4> out(MATRICES);
    for (auto _ : state)
    {
        for (unsigned i = 0; i + 1 < MATRICES; ++i)
            out[i] = g[i + 1] * g[i];
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed((int64_t)state.iterations() * (MATRICES - 1));
}

void BM_InverseOurs(benchmark::State& state)
{
    const std::vector<DdiMat4>& m = IMatrices();
    std::vector<DdiMat4> out(MATRICES);
    for (auto _ : state)
    {
        for (unsigned i = 0; i < MATRICES; ++i)
            DdiMat4Inverse(&out[i], m[i]);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed((int64_t)state.iterations() * MATRICES);
}

void BM_InverseTheirs(benchmark::State& state)
{
    const std::vector<glm::mat4>& g = IGlmMatrices();
    std::vector<glm::mat4> out(MATRICES);
    for (auto _ : state)
    {
        for (unsigned i = 0; i < MATRICES; ++i)
            out[i] = glm::inverse(g[i]);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed((int64_t)state.iterations() * MATRICES);
}

BENCHMARK(BM_MultiplyOurs)->Name("BackendMatrixMultiply1M/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MultiplyTheirs)->Name("BackendMatrixMultiply1M/theirs")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InverseOurs)->Name("BackendMatrixInverse1M/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InverseTheirs)->Name("BackendMatrixInverse1M/theirs")->Unit(benchmark::kMillisecond);

// Generation and translation of one vertex program, the first-use cost on a cache miss.
struct Request
{
    uint32_t flags;
    GrFvf fvf;
    std::vector<uint32_t> texGen;
    unsigned bones;
};
const Request s_requests[] = {
    {0x000, 0x001, {}, 0},
    {0x101, 0x105, {0x0}, 0},
    {0x33F | 0x400, 0x105, {0x0}, 0},
    {0x109, 0x141, {0x0, 0x18, 0x19, 0x2038}, 0},
    {0x10B | 0x40, 0x107, {0x0, 0x10100}, 60},
};

// The request's vertex program generated and translated to GLSL text.
void GenerateGlsl(const Request& r, TArray<uint32_t>* tokens, TArray<uint32_t>* map, CDdiText* text)
{
    map->SetCount(0);
    GlShaderGenVertexShader(tokens, map, r.flags, r.fvf, (unsigned)r.texGen.size(), r.texGen.data(), r.bones);
    const char* names[64];
    uint32_t regs[64];
    unsigned n = 0;
    for (unsigned i = 0; i + 1 < map->Count() && n < 64; i += 2, ++n)
    {
        names[n] = IDdiShaderConstGetName((*map)[i]);
        regs[n] = (*map)[i + 1];
    }
    DdiGlslRequest request = {tokens->Ptr(), tokens->Count(), n, names, regs, r.fvf, 0, 0};
    GlShaderGlslText(request, text);
}

void BM_ShaderFirstUse(benchmark::State& state, const Request& r)
{
    TArray<uint32_t> tokens, map;
    CDdiText text;
    for (auto _ : state)
    {
        GenerateGlsl(r, &tokens, &map, &text);
        benchmark::DoNotOptimize(text.Str());
    }
}

// Mesa's compile of the same text, beside it.
void BM_ShaderMesaCompile(benchmark::State& state, const Request& r)
{
    static CGlesContext s_context;
    if (!s_context.Ok())
    {
        state.SkipWithError("no EGL context");
        return;
    }
    TArray<uint32_t> tokens, map;
    CDdiText text;
    GenerateGlsl(r, &tokens, &map, &text);
    // Each pass compiles a text of its own, so that Mesa's cache of compiled sources never hits.
    unsigned pass = 0;
    for (auto _ : state)
    {
        const GLuint shader = s_context.Compile(GL_VERTEX_SHADER, std::string(text.Str()) + "// " + std::to_string(pass++) + "\n");
        if (!shader)
        {
            state.SkipWithError("compile failed");
            return;
        }
        glDeleteShader(shader);
    }
}

#define DDI_SHADER_BENCH(index, name)                                                                \
    BENCHMARK_CAPTURE(BM_ShaderFirstUse, name, s_requests[index])->Unit(benchmark::kMicrosecond);    \
    BENCHMARK_CAPTURE(BM_ShaderMesaCompile, name, s_requests[index])->Unit(benchmark::kMicrosecond)
DDI_SHADER_BENCH(0, PositionOnly);
DDI_SHADER_BENCH(1, OneDirectional);
DDI_SHADER_BENCH(2, SevenAndSevenDual);
DDI_SHADER_BENCH(3, TangentSpaceBump);
DDI_SHADER_BENCH(4, Skinned60Bones);

} // namespace
