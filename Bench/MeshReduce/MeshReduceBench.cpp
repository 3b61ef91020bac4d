// The mesh reducer against meshoptimizer's simplifier: the same 50,000-triangle mesh (a bumpy torus
// with texture seams) reduced to a quarter of its triangles, the adjacency analysis included on
// our side because every reduction of the client builds it first.
#include "Engine/Services/MeshReduce/MeshReduce.h"
#include "Tests/Support/TestMesh.h"

#include "Bench/Support/BenchPair.h"

#include <benchmark/benchmark.h>
#include <meshoptimizer.h>

#include <vector>

namespace
{

constexpr uint32_t BENCH_FVF_POSITION_UV = 0x101;

void MeshReduceBench(benchmark::State& state)
{
    const TestMesh mesh = TestMeshTorus(125, 200);
    const unsigned triangles = (unsigned)mesh.indices.size() / 3;
    const unsigned target = triangles / 4;
    const std::vector<unsigned> source(mesh.indices.begin(), mesh.indices.end());
    std::vector<unsigned> dest(source.size());
    TArray<uint16_t> out;
    BenchInterleaved(
        state, triangles, BenchUnit::ITEMS,
        [&]
        {
            MeshReduceAdjacency adj;
            MeshReduceAdjBuild(sizeof(TestMeshVertex), (unsigned)mesh.vertices.size(),
                               mesh.vertices.data(), (unsigned)mesh.indices.size(),
                               mesh.indices.data(), 0.1f, &adj);
            out.SetCount(0);
            MeshReduceToCount(BENCH_FVF_POSITION_UV, (unsigned)mesh.vertices.size(),
                              mesh.vertices.data(), (unsigned)mesh.indices.size(),
                              mesh.indices.data(), 0, nullptr, adj, target, 100.0f, 100.0f, &out);
            benchmark::DoNotOptimize(out.Ptr());
        },
        [&]
        {
            const size_t count = meshopt_simplify(dest.data(), source.data(), source.size(),
                                                  &mesh.vertices[0].x, mesh.vertices.size(),
                                                  sizeof(TestMeshVertex), (size_t)target * 3, 1.0f,
                                                  0, nullptr);
            benchmark::DoNotOptimize(count);
        });
}

} // namespace

BENCHMARK(MeshReduceBench)->Name("MeshReduce")->UseManualTime()->Unit(benchmark::kMillisecond);
