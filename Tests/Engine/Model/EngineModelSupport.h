// Shared fixture of the engine model tests: the graphics core with its recording back end, a data
// archive in a temporary folder as the default archive, the log read from the start of each test,
// and small model files written by the test-side model writer into the archive (stream 2, the
// expanded file the loader reads).
#pragma once

#include "Engine/Gr/GrModel.h"
#include "Engine/Model/MdlLoad.h"
#include "Engine/Model/MdlRecord.h"
#include "Engine/Model/Model.h"
#include "Engine/Model/ModelTex.h"

#include "Base/Os/Exe/ExeIo.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Tests/Support/Gr/GrTestCore.h"
#include "Tests/Support/ModelFileWriter.h"
#include "Tests/Support/TestArchive.h"
#include "Tests/Support/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace emtest
{

using mdlfile::Bytes;

// A skeleton of `tracks` transforms in a chain (each the child of the one before), without keys,
// one sequence (id 100) of the given length.
inline mdlfile::Skeleton ChainSkeleton(unsigned tracks, uint32_t length)
{
    mdlfile::Skeleton k;
    for (unsigned i = 0; i < tracks; ++i)
    {
        mdlfile::Track t;
        t.flags = i;
        k.tracks.push_back(t);
    }
    mdlfile::Sequence q;
    q.id = 100;
    q.start = 0;
    q.end = length;
    k.sequences = {q};
    return k;
}

// A quad geoset per transform 0 .. transforms - 1 (so the render model takes every transform).
inline mdlfile::Model PlainModel(unsigned transforms = 1, uint32_t length = 100000)
{
    mdlfile::Model m;
    mdlfile::Geometry g;
    g.layered = {mdlfile::OneTextureMtl()};
    for (unsigned i = 0; i < transforms; ++i)
        g.geosets.push_back(mdlfile::QuadGeoset(0, (float)i, 0, 1, (uint8_t)i));
    m.geometry = g;
    m.skeleton = ChainSkeleton(transforms, length);
    m.texturePaths = {u"plain.dds"};
    return m;
}

// An action point record: id, three carried words, transform, visibility track.
inline std::array<uint32_t, 6> Point(uint32_t key, uint32_t transform)
{
    return {key, 0, 0, 0, transform, 0};
}

class EngineModelTest : public GrCoreTest
{
protected:
    void SetUp() override
    {
        GrCoreTest::SetUp();
        m_log = LogQueueCreate(0);
        m_archive = std::make_unique<CTestArchive>();
        ASSERT_TRUE(m_archive->Open(m_dir.File("Vy.dat")));
    }

    void TearDown() override
    {
        ModelResetForTests();
        MdlLoadResetForTests();
        m_archive.reset();
        LogQueueDestroy(m_log);
        GrCoreTest::TearDown();
        ExeIoShutdown();
    }

    static void PutStream(uint32_t id, unsigned stream, const Bytes& bytes)
    {
        HFile file = FileOpenArchiveId(HArchive(), id, stream, FILE_OPEN_WRITE, nullptr);
        ASSERT_TRUE(file);
        FileWrite(file, bytes.data(), (unsigned)bytes.size());
        HandleClose(file);
    }
    static std::u16string Name(uint32_t id) { return mdlfile::ArchiveName(id); }

    // Writes the model as archive file `id` and makes an engine model of it.
    HModel Make(uint32_t id, const mdlfile::Model& m, uint32_t flags = MODEL_FLAG_SHOWN, Vec3 at = {0, 0, 0})
    {
        PutStream(id, 2, mdlfile::Expanded(m));
        return ModelCreateFromFile(Name(id).c_str(), at, flags, nullptr);
    }
    // An update of dt seconds that collects the render models.
    std::vector<HGrModel> Update(HModel model, float dt, uint32_t flags = 0)
    {
        TArray<HGrModel> list(8);
        ModelUpdate(model, dt, &list, flags);
        return std::vector<HGrModel>(list.begin(), list.end());
    }
    bool Logged(const char16_t* text) { return ReadLogUntil(m_log, text); }

    TempDir m_dir;
    LogQueue* m_log = nullptr;
    std::unique_ptr<CTestArchive> m_archive;
};

// The parts of a render model.
inline CGrModel* RenderModel(HGrModel model)
{
    return IGrModelFromHandle(model);
}

} // namespace emtest
