// Model files: ModelExpand expands a set of generated packed model files (every section, character
// parts with levels of detail, skeletons with animations) against zlib inflating the same number of
// bytes, both sides alternating within each iteration; ModelCombine times the combination of an
// eight-part character onto a 40-bone skeleton (the skeleton, which a combination rewrites, is
// reloaded outside the timing).
#include "Engine/Model/MdlBloat.h"
#include "Engine/Model/MdlCombine.h"
#include "Engine/Model/MdlFile.h"
#include "Engine/Model/MdlLoad.h"
#include "Engine/Model/MdlRecord.h"
#include "Tests/Support/FileBytes.h"
#include "Tests/Support/ModelFileWriter.h"
#include "Tests/Support/ProgramPath.h"

#include "Base/Os/Exe/ExeIo.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Prop.h"
#include "Bench/Support/BenchPair.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cmath>
#include <cstdlib>
#include <vector>

namespace
{

using mdlfile::Bytes;

constexpr unsigned SKELETON_BONES = 40;
constexpr unsigned CHARACTER_PARTS = 8;

// An archive in a temporary folder as the default archive, on an interactive context.
struct BenchArchive
{
    HArchive archive;
    PropContext* context = PropContextCreate(PROP_FLAG_INTERACTIVE);
    std::string folder;

    BenchArchive()
    {
        folder = TempFolder() + "/ModelBenchXXXXXX";
        if (!mkdtemp(folder.data()))
            abort();
        archive = FileOpenArchive(ProgramPathOf(folder + "/Vy.dat").c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE,
                                  nullptr, nullptr);
        FileSetDefaultArchive(archive);
        PropContextSet(context);
    }
    ~BenchArchive()
    {
        MdlLoadResetForTests();
        PropContextSet(nullptr);
        FileSetDefaultArchive(HArchive());
        HandleClose(archive);
        PropContextDestroy(context);
        ExeIoShutdown();
        std::system(("rm -rf '" + folder + "'").c_str());
    }
    static void Put(uint32_t id, unsigned stream, const Bytes& bytes)
    {
        HFile file = FileOpenArchiveId(HArchive(), id, stream, FILE_OPEN_WRITE, nullptr);
        FileWrite(file, bytes.data(), (unsigned)bytes.size());
        HandleClose(file);
    }
};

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
    g.geosets = {PartGeoset(14, (uint8_t)(part * 4 + 1), 1000 + part), PartGeoset(10, (uint8_t)(part * 4 + 2), 1001 + part)};
    g.geosets[1].material = 1;
    m.geometry = g;
    m.texturePaths = {u"skin.dds", part % 2 ? u"cloth.dds" : u"leather.dds"};
    return m;
}

// The packed files of the expansion benchmark.
const std::vector<Bytes>& ExpandCorpus()
{
    static std::vector<Bytes> s_files;
    if (s_files.empty())
    {
        s_files.push_back(mdlfile::Packed(mdlfile::EverySection(2)));
        s_files.push_back(mdlfile::Packed(mdlfile::EverySection(5)));
        for (unsigned part = 0; part < 4; ++part)
            s_files.push_back(mdlfile::Packed(CharacterPart(part, part % 2 == 0)));
        mdlfile::Model animation;
        animation.skeleton = CharacterSkeleton();
        s_files.push_back(mdlfile::Packed(animation));
    }
    return s_files;
}

void ModelExpandBench(benchmark::State& state)
{
    BenchArchive archive;
    const std::vector<Bytes>& files = ExpandCorpus();
    Bytes all;
    for (const Bytes& f : files)
        all.insert(all.end(), f.begin(), f.end());
    uLongf packedSize = compressBound(all.size());
    Bytes packed(packedSize);
    compress2(packed.data(), &packedSize, all.data(), all.size(), 6);
    Bytes inflated(all.size());
    BenchInterleaved(
        state, (double)all.size(), BenchUnit::BYTES,
        [&]
        {
            for (size_t i = 0; i < files.size(); ++i)
                if (!MdlBloat(0x1000 + (uint32_t)i, (unsigned)files[i].size(), files[i].data(), nullptr))
                    state.SkipWithError("a file did not expand");
        },
        [&]
        {
            uLongf size = inflated.size();
            if (uncompress(inflated.data(), &size, packed.data(), packedSize) != Z_OK)
                state.SkipWithError("inflate failed");
            benchmark::DoNotOptimize(inflated.data());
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
