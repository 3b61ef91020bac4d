// Model files: ModelExpand expands a set of generated packed model files (every section, character
// parts with levels of detail, skeletons with animations) against the same work done by outside
// libraries: meshoptimizer simplifying each geoset to each level of detail the expansion builds
// (to the index counts the expansion reached, each level from the one before) and zlib at level 1
// compressing every stream the expansion writes, both sides alternating within each iteration.
// The outside side leaves out what has no outside counterpart (decoding the compact codings,
// checking, building the collision file, writing to the archive), so its time is a lower bound of
// the same work and the ratio errs against us. ModelCombine times the combination of an
// eight-part character onto a 40-bone skeleton (the skeleton, which a combination rewrites, is
// reloaded outside the timing).
#include "Engine/Model/MdlBloat.h"
#include "Engine/Model/MdlCombine.h"
#include "Engine/Model/MdlFile.h"
#include "Engine/Model/MdlLoad.h"
#include "Engine/Model/MdlRecord.h"
#include "Tests/Support/FileBytes.h"
#include "Tests/Support/ModelFileWriter.h"

#include "Bench/Model/ModelBenchArchive.h"
#include "Base/Rtl/Exe/File.h"
#include "Bench/Support/BenchPair.h"

#include "Engine/Gr/GrFvf.h"

#include <benchmark/benchmark.h>
#include <meshoptimizer.h>
#include <zlib.h>

#include <cmath>
#include <cstring>
#include <cstdlib>
#include <vector>

namespace
{

using mdlfile::Bytes;

constexpr unsigned SKELETON_BONES = 40;
constexpr unsigned CHARACTER_PARTS = 8;

// A character part: a curved grid of n x n quads on one bone with a seam along its lower edge.
mdlfile::Geoset PartGeoset(unsigned n, uint8_t bone, uint32_t seamKey)
{
    mdlfile::Geoset g = mdlfile::GridGeoset(n, 10.0f, bone);
    for (size_t i = 2; i < g.positions.size(); i += 3)
        g.positions[i] = 2.0f * std::sin(g.positions[i - 2] * 0.3f);
    for (unsigned x = 0; x <= n; ++x)
        g.seams.push_back({x, seamKey, x});
    return g;
}

mdlfile::Skeleton CharacterSkeleton()
{
    mdlfile::Skeleton k = mdlfile::SimpleSkeleton(SKELETON_BONES, 77, 88);
    for (unsigned i = 0; i < SKELETON_BONES; ++i)
        k.tracks[i].flags = i ? (i - 1) / 3 + 1 : 0; // a tree, three children a bone
    k.visTracks = {mdlfile::VisTrack{0, 1, {}}};
    k.actionPoints = {{{1, 0, 0, 0, 5, 0}}, {{2, 0, 0, 0, 30, 1}}};
    for (unsigned s = 1; s < 12; ++s)
    {
        mdlfile::Sequence q = k.sequences[0];
        q.id = 100 + s;
        k.sequences.push_back(q);
    }
    return k;
}

mdlfile::Model CharacterPart(unsigned part, bool lod)
{
    mdlfile::Model m;
    mdlfile::Geometry g;
    g.modelSig = 77;
    g.visSig = 88;
    g.forceGroup = true;
    if (lod)
    {
        g.lod1 = 0.05f;
        g.lod2 = 0.5f;
    }
    mdlfile::LayeredMtl skin;
    skin.shaders = {mdlfile::Shader{0x1 | 0x4, 0, 0, 4, 0, 0}};
    mdlfile::LayeredMtl cloth = skin;
    cloth.word = part;
    cloth.shaders[0].textureRef = 1;
    g.layered = {skin, cloth};
    g.geosets = {PartGeoset(14, (uint8_t)(part * 4 + 1), 1000 + part),
                 PartGeoset(10, (uint8_t)(part * 4 + 2), 1001 + part)};
    g.geosets[1].material = 1;
    m.geometry = g;
    m.texturePaths = {u"skin.dds", part % 2 ? u"cloth.dds" : u"leather.dds"};
    return m;
}

// The models of the expansion benchmark.
const std::vector<mdlfile::Model>& ExpandModels()
{
    static std::vector<mdlfile::Model> s_models;
    if (s_models.empty())
    {
        s_models.push_back(mdlfile::EverySection(2));
        s_models.push_back(mdlfile::EverySection(5));
        for (unsigned part = 0; part < 4; ++part)
            s_models.push_back(CharacterPart(part, part % 2 == 0));
        mdlfile::Model animation;
        animation.skeleton = CharacterSkeleton();
        s_models.push_back(animation);
    }
    return s_models;
}

// One reduction the expansion makes: a geoset's positions and full list, and the index count of
// each level it builds.
struct ExpandReduction
{
    std::vector<float> positions; // 3 per vertex
    std::vector<unsigned> indices;
    std::vector<size_t> levelCounts;
};

// The bytes of a stream of the default archive; empty when there is none.
Bytes ReadStream(uint32_t fileId, unsigned stream)
{
    HFile file = FileOpenArchiveId(HArchive(), fileId, stream, FILE_OPEN_READ, nullptr);
    if (!file)
        return {};
    unsigned bytes = 0;
    const uint8_t* data = (const uint8_t*)FileLockData(file, &bytes);
    Bytes out(data, data + bytes);
    FileUnlockData(file, data);
    HandleClose(file);
    return out;
}

// The reductions of an expanded geometry file: each geoset of a geometry with level-of-detail
// bounds, each level its flags allow.
void CollectReductions(uint32_t fileId, const mdlfile::Model& model,
                       std::vector<ExpandReduction>* out)
{
    if (!model.geometry || (model.geometry->lod1 == 0 && model.geometry->lod2 == 0))
        return;
    char16_t name[4];
    FileMakeArchivePath(fileId, name);
    MdlGeom* geom = nullptr;
    MdlLoadModelFile(name, &geom, nullptr, nullptr);
    if (!geom)
        abort();
    for (unsigned i = 0; i < geom->geosets.Count(); ++i)
    {
        const MdlGeoset& g = geom->geosets[i];
        const uint32_t flags = model.geometry->geosets[i].flags;
        ExpandReduction r;
        const unsigned stride = GrFvfGetStride(g.hdr.fvf);
        for (uint32_t v = 0; v < g.hdr.vertexCount; ++v)
        {
            float p[3];
            std::memcpy(p, g.vertices.Ptr() + (size_t)v * stride, sizeof p);
            r.positions.insert(r.positions.end(), p, p + 3);
        }
        r.indices.assign(g.indices[0].Ptr(), g.indices[0].Ptr() + g.indices[0].Count());
        if (model.geometry->lod1 != 0 && !(flags & MDL_GEOSET_NO_LOD1))
            r.levelCounts.push_back(g.hdr.indexCounts[1]);
        if (model.geometry->lod2 != 0 && !(flags & MDL_GEOSET_NO_LOD2))
            r.levelCounts.push_back(g.hdr.indexCounts[2]);
        if (!r.levelCounts.empty())
            out->push_back(std::move(r));
    }
    MdlRecordDestroy(geom);
}

void ModelExpandBench(benchmark::State& state)
{
    BenchArchive archive;
    std::vector<Bytes> files;
    Bytes all;
    for (const mdlfile::Model& m : ExpandModels())
    {
        files.push_back(mdlfile::Packed(m));
        all.insert(all.end(), files.back().begin(), files.back().end());
    }
    const auto expand = [&]
    {
        for (size_t i = 0; i < files.size(); ++i)
            if (!MdlBloat(0x1000 + (uint32_t)i, (unsigned)files[i].size(), files[i].data(),
                          nullptr))
                state.SkipWithError("a file did not expand");
    };
    // What the expansion writes and reduces, from one expansion outside the timing.
    expand();
    std::vector<Bytes> streams;
    std::vector<ExpandReduction> reductions;
    for (size_t i = 0; i < files.size(); ++i)
    {
        for (unsigned stream :
             {MDL_STREAM_UI, MDL_STREAM_EXPANDED, MDL_STREAM_COLLISION, MDL_STREAM_UI2})
        {
            streams.push_back(ReadStream(0x1000 + (uint32_t)i, stream));
            if (streams.back().empty())
                streams.pop_back();
        }
        CollectReductions(0x1000 + (uint32_t)i, ExpandModels()[i], &reductions);
    }
    MdlLoadResetForTests();
    if (reductions.empty() || streams.empty())
        abort();
    Bytes packed;
    std::vector<unsigned> lists[2];
    state.counters["reductions"] = (double)reductions.size();
    BenchInterleaved(state, (double)all.size(), BenchUnit::BYTES, expand,
                     [&]
                     {
                         for (const ExpandReduction& r : reductions)
                         {
                             const std::vector<unsigned>* from = &r.indices;
                             for (size_t level = 0; level < r.levelCounts.size(); ++level)
                             {
                                 lists[level].resize(from->size());
                                 lists[level].resize(meshopt_simplify(
                                     lists[level].data(), from->data(), from->size(),
                                     r.positions.data(), r.positions.size() / 3, 3 * sizeof(float),
                                     r.levelCounts[level], 1.0f, 0, nullptr));
                                 from = &lists[level];
                             }
                             benchmark::DoNotOptimize(lists[0].data());
                         }
                         for (const Bytes& s : streams)
                         {
                             uLongf size = compressBound(s.size());
                             packed.resize(size);
                             if (compress2(packed.data(), &size, s.data(), s.size(), 1) != Z_OK)
                                 state.SkipWithError("deflate failed");
                             benchmark::DoNotOptimize(packed.data());
                         }
                     });
}

void ModelCombineBench(benchmark::State& state)
{
    BenchArchive archive;
    mdlfile::Model skeleton;
    skeleton.skeleton = CharacterSkeleton();
    archive.Put(0x2000, MDL_STREAM_EXPANDED, mdlfile::Expanded(skeleton));
    std::vector<MdlGeom*> parts;
    for (unsigned p = 0; p < CHARACTER_PARTS; ++p)
    {
        archive.Put(0x2001 + p, MDL_STREAM_EXPANDED, mdlfile::Expanded(CharacterPart(p, false)));
        char16_t name[4];
        FileMakeArchivePath(0x2001 + p, name);
        MdlGeom* g = nullptr;
        MdlLoadModelFile(name, &g, nullptr, nullptr);
        parts.push_back(g);
    }
    char16_t skeletonName[4];
    FileMakeArchivePath(0x2000, skeletonName);
    const HGrTexture blits[MODEL_NUM_TEX_BLITIDS] = {};
    std::vector<uint32_t> results(CHARACTER_PARTS);
    unsigned geosets = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        MdlSkel* skel = nullptr;
        MdlLoadModelFile(skeletonName, nullptr, &skel, nullptr);
        MdlGeom* composite = MdlGeometryRecordCreate(u"composite");
        state.ResumeTiming();
        ModelCombineGeometry(composite, CHARACTER_PARTS, parts.data(), skel, blits, results.data());
        state.PauseTiming();
        geosets = composite->geosets.Count();
        MdlRecordDestroy(composite);
        MdlRecordDestroy(skel);
        state.ResumeTiming();
    }
    state.counters["geosets"] = geosets;
}

} // namespace

BENCHMARK(ModelExpandBench)->Name("ModelExpand")->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(ModelCombineBench)->Name("ModelCombine")->Unit(benchmark::kMicrosecond);
