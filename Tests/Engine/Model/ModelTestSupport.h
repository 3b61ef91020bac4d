// Shared fixture of the model file tests: a property context, a data archive in a temporary folder
// as the default archive, the log read from the start of each test, and sample models written by
// the test-side model writer.
#pragma once

#include "Base/Os/Exe/ExeIo.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Prop.h"
#include "Engine/Model/MdlLoad.h"
#include "Tests/Support/ModelFileWriter.h"
#include "Tests/Support/TestArchive.h"
#include "Tests/Support/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace mdltest
{

using mdlfile::Bytes;

class ModelFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_context = PropContextCreate(PROP_FLAG_INTERACTIVE);
        PropContextSet(m_context);
        m_log = LogQueueCreate(0);
        m_archive = std::make_unique<CTestArchive>();
        ASSERT_TRUE(m_archive->Open(m_dir.File("Vy.dat")));
    }

    void TearDown() override
    {
        MdlLoadResetForTests();
        m_archive.reset();
        LogQueueDestroy(m_log);
        PropContextSet(nullptr);
        PropContextDestroy(m_context);
        ExeIoShutdown();
    }

    // Writes a stream of a file id into the archive.
    static void PutStream(uint32_t id, unsigned stream, const Bytes& bytes)
    {
        HFile file = FileOpenArchiveId(HArchive(), id, stream, FILE_OPEN_WRITE, nullptr);
        ASSERT_TRUE(file);
        FileWrite(file, bytes.data(), (unsigned)bytes.size());
        HandleClose(file);
    }
    static Bytes Stream(uint32_t id, unsigned stream) { return ReadArchiveFile(HArchive(), id, stream); }
    static std::u16string Name(uint32_t id) { return mdlfile::ArchiveName(id); }
    // Whether a line holding the text was logged since the last call (or the test's start).
    bool Logged(const char16_t* text) { return ReadLogUntil(m_log, text); }
    void SkipLog()
    {
        int severity;
        while (LogQueueRead(m_log, &severity))
            ;
    }

    TempDir m_dir;
    PropContext* m_context = nullptr;
    LogQueue* m_log = nullptr;
    std::unique_ptr<CTestArchive> m_archive;
};

// A value as the little-endian words of a chunk hold it.
inline uint32_t Word(const Bytes& b, size_t at)
{
    return (uint32_t)b[at] | (uint32_t)b[at + 1] << 8 | (uint32_t)b[at + 2] << 16 | (uint32_t)b[at + 3] << 24;
}
inline uint16_t Half(const Bytes& b, size_t at)
{
    return (uint16_t)(b[at] | b[at + 1] << 8);
}

// A model with every section of the geometry and skeleton, every name list, cameras, collision
// shapes and meshes; no levels of detail, one-level cloths, no borrowed files.
inline mdlfile::Model FullModel(uint8_t type)
{
    using namespace mdlfile;
    Model m;
    m.type = type;
    Geometry g;
    g.modelSig = 0x1234;
    g.visSig = 0x5678;
    g.flags = 0x1000 | 0x8000;
    g.word4 = 7;
    g.word20 = 9;
    g.blitWord = 1;
    g.lights = {Light{0, {10, 20, 30}, 2.0f, 1.0f, 50.0f, {1, 2, 3}}, Light{1, {1, 2, 3}, 0.5f, 0, 0, {0, 0, -1}}};
    LightAnim anim;
    anim.lightId = 1;
    anim.colorTimes = {0.0f, 1.5f};
    anim.colors = {{{1, 2, 3}}, {{4, 5, 6}}};
    anim.intensityTimes = {0.25f};
    anim.intensities = {3.0f};
    g.lightAnims = {anim};
    LayeredMtl layered;
    layered.flags = 0x1;
    layered.kind = 2;
    layered.pixelShader = 1;
    layered.shaders = {Shader{0x1 | 0x4, 0, 0, 4, 0, 1}, Shader{0x2, -1, 0, 1, 1, 7}};
    g.layered = {layered};
    BinaryMtl binary;
    binary.flags = 0x2;
    binary.textures = {BinaryTexture{0x8, 1, 2}};
    binary.consts = {BinaryConst{0x4, 3, "glow"}, BinaryConst{0, 0, "tint"}};
    binary.uvAnims = {{1, 0}};
    g.binary = {binary};
    Cloth cloth;
    cloth.groupTransformCounts = {1};
    cloth.transforms = {2};
    cloth.uvCount = 1;
    cloth.lockCount = 2;
    cloth.lockData = {0, 1};
    cloth.vertices = {0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, -1, 0, 0, 1, 1, -1, 0, 1, 1};
    cloth.indices = {0, 1, 2, 1, 3, 2};
    cloth.bones = {{2, 1, 2, 3, 4, 5, 6, 7, 8}};
    cloth.softLocks = {{3, 255}};
    g.cloths = {cloth};
    std::array<uint32_t, 12> system{};
    system[0] = 5;
    system[10] = 1;
    system[11] = 2;
    g.lightningSystems = {system};
    g.lightningSources = {{1, 2, 3, 4, 5, 6}};
    g.lightningTargets = {{7, 8, 9, 10}, {11, 12, 13, 14}};
    Geoset quad = QuadGeoset(0, 0, 0, 10, 1);
    quad.tangents = PackDirections({1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0});
    quad.seams = {{1, 77, 88}};
    Geoset grid = GridGeoset(3, 6.0f, 2);
    grid.material = 1;
    grid.groupVertexCounts = {8, 8};
    grid.groupTransformCounts = {1, 2};
    grid.transforms = {1, 2, 3};
    SetTexCoords(&grid, 2, [] {
        std::vector<float> uv;
        for (int s = 0; s < 2; ++s)
            for (int i = 0; i < 16; ++i)
                uv.insert(uv.end(), {(float)i * 0.3f - 1.0f, 2.0f - (float)s});
        return uv;
    }());
    g.geosets = {quad, grid};
    g.posMeshes = {PosMesh{0, {0, 1, 2}, {0, 0, 0, 1, 0, 0, 0, 1, 0}}};
    g.keyedMeshes = {PosMesh{42, {0, 2, 1}, {0, 0, 5, 1, 0, 5, 0, 1, 5}}};
    std::array<uint32_t, 4> emitter{1, 2, (uint32_t)-1, 4};
    g.streakEmitters = {emitter};
    std::array<uint32_t, 21> streak{};
    streak[1] = 0;
    g.streakSystems = {streak};
    g.visLists = {{{0, 0}, {2, 0}}, {{4, 0}}};
    std::array<uint32_t, 22> cloud{};
    cloud[1] = 1;
    cloud[2] = 0;
    cloud[4] = FloatBits(1.5f);
    cloud[20] = 1;
    cloud[21] = 1;
    g.clouds = {cloud};
    std::array<uint32_t, 20> cloudEmitter{};
    cloudEmitter[4] = 3;
    g.emitters = {cloudEmitter};
    g.obstaclePlanes = {{0, 0, 1, -2}};
    g.obstacleDrags = {0.5f};
    g.obstacleTypes = {2};
    m.geometry = g;

    Skeleton k = SimpleSkeleton(3, 0x1234, 0x5678);
    k.signature = 0xABCD;
    k.visDistance = 200;
    k.attachId = 4;
    k.linkScale = 1.25f;
    k.extraSections = 0x2;
    k.cylinders = {Cylinder{0, 30, 80, 0}, Cylinder{2, 10, 20, 5}};
    k.actionPoints = {{{9, 1, 2, 3, 1, 0}}, {{10, 0, 0, 0, 2, 1}}};
    k.chunkFlags = 2;
    k.tracks[1].scaleTimes = {0, 30000, 90000};
    k.tracks[1].scales = {{1, 1, 1}, {2, 2, 2}, {1, 1, 1}};
    k.keys = {{0, 1}, {50000, 2}, {0, 3}};
    Sequence walk;
    walk.id = 100;
    walk.end = 100000;
    walk.endKey = 2;
    Sequence run = walk;
    run.id = 200;
    run.start = 10;
    run.end = 70000;
    run.firstKey = 2;
    run.endKey = 3;
    run.value = 2.5f;
    k.sequences = {walk, run};
    k.deformers = {Deformer{0, 200, 0, {2, 3}}};
    k.events = {SoundEvent{500, 200, 0, 1, 0.5f, 1, 2, 3}, SoundEvent{100, 100, 0, 0, 1.0f, -1, -2, -3},
                SoundEvent{7, 0xD3BDF2C9, 9, 0, 0, 0, 0, 0}};
    k.keyedSounds = {KeyedSound{0, 1, 5}, KeyedSound{1, 0, 9}};
    k.colorTracks = {ValueTrack{3, {0, 100}, {0x40302010, 0xFF00FF00}}};
    k.scalarTracks = {ValueTrack{4, {0}, {FloatBits(0.75f)}}};
    k.byteTracks = {ValueTrack{5, {0, 10}, {128, 255}}};
    k.vectorTracks = {ValueTrack{6, {0}, {FloatBits(1), FloatBits(2), FloatBits(3), FloatBits(4)}}};
    k.cloudScaleTracks = {ValueTrack{7, {0, 5}, {FloatBits(1), FloatBits(2)}}};
    TexAnim tex;
    tex.id = 11;
    tex.transTimes = {0, 100000};
    tex.translations = {{0, 0, 0}, {1, 0, 0}};
    tex.scaleTimes = {50000};
    tex.scales = {{2, 2, 1}};
    k.texAnims = {tex};
    k.texAnimWord = 3;
    k.attached = {{{1, 2, 3}}, {{0x7FFFFFFF, 0, 0}}};
    k.visTracks = {VisTrack{0, 1, {1000, 2000}}, VisTrack{1, 0, {}}};
    m.skeleton = k;

    m.texturePaths = {u"skin.dds", u"cape.dds"};
    m.soundPaths = {u"step.wav", u"swing.wav"};
    m.amatPaths = {u"glow.amat"};
    m.attachedNames = {u"sword.mdl"};
    Camera cam;
    cam.id = 3;
    cam.posTimes = {0, 1};
    cam.positions = {{0, 0, 0}, {1, 1, 1}};
    cam.rotTimes = {0.5f};
    cam.rotations = {{0, 0, 0, 1}};
    cam.scalarTimes = {};
    m.cameras = std::vector<Camera>{cam};
    std::array<uint8_t, 16> shape{};
    shape[0] = 1;
    shape[1] = 2;
    m.collisionShapes = {shape, shape};
    m.collisionMeshes = {{{{5, 0}}, Bytes(32, 0x11)}};
    if (type == 5)
    {
        m.ui1 = {1, 2, 3, 4, 5};
        m.ui2 = {9, 8, 7};
    }
    return m;
}

} // namespace mdltest
