// Model clusters (one geoset and one shared texture per simple file) and preloading.
#include "ModelTestSupport.h"

#include "Engine/Model/MdlCluster.h"
#include "Engine/Model/MdlFile.h"
#include "Engine/Model/MdlRecord.h"

#include "Base/Rtl/Handle.h"

#include <sys/stat.h>

using namespace mdltest;

namespace
{

class MdlClusterTest : public ModelFixture
{
protected:
    void TearDown() override
    {
        ModelPreloadShutdown();
        ModelFixture::TearDown();
    }
    // A loose expanded file in a subfolder of the test's folder; its name for the program.
    std::u16string WriteModel(const std::string& folder, const std::string& file, const mdlfile::Model& m)
    {
        mkdir(m_dir.File(folder).c_str(), 0700);
        const std::string path = m_dir.File(folder + "/" + file);
        WriteFileBytes(path, mdlfile::Expanded(m));
        return ProgramPathOf(path);
    }
};

// One quad with one layered material that a cluster can draw.
mdlfile::Model ClusterModel(const std::u16string& texture, unsigned geosets = 1)
{
    using namespace mdlfile;
    Model m;
    Geometry g;
    g.flags = 0x1000;
    LayeredMtl mtl;
    mtl.flags = 0x1;                                  // culling off
    mtl.shaders = {Shader{0x20, 0, 0, 4, 0, 0}};      // flags -> 0x40000, blend 4 -> 7
    g.layered = {mtl};
    for (unsigned i = 0; i < geosets; ++i)
        g.geosets.push_back(QuadGeoset(0, (float)i, 0, 1, 0));
    m.geometry = g;
    m.texturePaths = {texture};
    return m;
}

TEST_F(MdlClusterTest, SimpleFilesShareTexturesByFolderAndPath)
{
    const std::u16string names[] = {
        WriteModel("a", "one.mdl", ClusterModel(u"grass.dds")),
        WriteModel("a", "two.mdl", ClusterModel(u"GRASS.dds")), // the same texture
        WriteModel("b", "three.mdl", ClusterModel(u"grass.dds")), // another folder: another texture
        WriteModel("a", "complex.mdl", ClusterModel(u"grass.dds", 2)),
        ProgramPathOf(m_dir.File("a/missing.mdl")),
    };
    const char16_t* pointers[5];
    for (int i = 0; i < 5; ++i)
        pointers[i] = names[i].c_str();
    HGrGeoset geosets[5];
    HGrTexture textures[5];
    unsigned indices[5], flags[5], count = 99;
    SkipLog();
    MdlClusterLoad(5, pointers, geosets, &count, indices, textures, flags);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(std::vector<unsigned>(indices, indices + 5), (std::vector<unsigned>{0, 0, 1, 0, 0}));
    EXPECT_EQ(std::vector<unsigned>(flags, flags + 5), (std::vector<unsigned>{3, 3, 3, 0, 0}));
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ((bool)geosets[i], i < 3) << i;
    EXPECT_TRUE(textures[0] && textures[1]);
    for (int i = 2; i < 5; ++i)
        EXPECT_FALSE(textures[i]) << i;
    EXPECT_TRUE(Logged(u"Model: GetClusterInfo failed on '"));
    for (HGrGeoset g : geosets)
        HandleCloseSafe(g);
    for (HGrTexture t : textures)
        HandleCloseSafe(t);

    // None loads: no texture at all.
    const char16_t* missing[3] = {pointers[4], pointers[4], pointers[4]};
    MdlClusterLoad(3, missing, geosets, &count, indices, textures, flags);
    EXPECT_EQ(count, 0u);
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(textures[i] || geosets[i]);
}

TEST_F(MdlClusterTest, CullingOnIsNotedButKept)
{
    mdlfile::Model m = ClusterModel(u"leaf.dds");
    m.geometry->layered[0].flags = 0;
    const std::u16string name = WriteModel("c", "leaf.mdl", m);
    const char16_t* pointer = name.c_str();
    HGrGeoset geoset;
    HGrTexture texture;
    unsigned index, flags, count;
    SkipLog();
    MdlClusterLoad(1, &pointer, &geoset, &count, &index, &texture, &flags);
    EXPECT_TRUE(Logged(u"doesn't use GR_MATERIAL_DISABLE_CULLING"));
    EXPECT_TRUE(geoset);
    EXPECT_EQ(count, 1u);
    HandleCloseSafe(geoset);
    HandleCloseSafe(texture);
}

TEST_F(MdlClusterTest, PreloadKeepsTheMostRecentlyAskedFor)
{
    // Files that need no preload.
    EXPECT_TRUE(ModelPreload(u"loose/file.mdl"));
    EXPECT_TRUE(ModelPreload(Name(0x7000).c_str())); // no stream 2: never expanded by a preload
    EXPECT_EQ(ModelPreloadGetCount(nullptr), 0u);
    EXPECT_TRUE(Stream(0x7000, MDL_STREAM_EXPANDED).empty());

    const Bytes file = mdlfile::Expanded(ClusterModel(u"x.dds"));
    const unsigned files = MODEL_PRELOAD_KEEP + 1;
    for (unsigned i = 0; i < files; ++i)
        PutStream(0x7001 + i, MDL_STREAM_EXPANDED, file);
    for (unsigned i = 0; i < files; ++i)
        EXPECT_TRUE(WaitUntil([&] { return ModelPreload(Name(0x7001 + i).c_str()); })) << i;
    unsigned pending = 99;
    EXPECT_EQ(ModelPreloadGetCount(&pending), files);
    EXPECT_EQ(pending, 0u);
    // Asked again, the first moves to the end: the second is now the least recently asked for.
    EXPECT_TRUE(ModelPreload(Name(0x7001).c_str()));
    ModelPreloadUpdate();
    EXPECT_EQ(ModelPreloadGetCount(nullptr), MODEL_PRELOAD_KEEP);
    MdlGeom* first = nullptr;
    MdlGeom* second = nullptr;
    MdlLoadModelFile(Name(0x7001).c_str(), &first, nullptr, nullptr);
    MdlLoadModelFile(Name(0x7002).c_str(), &second, nullptr, nullptr);
    EXPECT_EQ(first->refs, 1u);
    EXPECT_EQ(second->refs, 0u); // let go
    // Its geometry is cached now, so it needs no preload.
    EXPECT_TRUE(ModelPreload(Name(0x7002).c_str()));
    EXPECT_EQ(ModelPreloadGetCount(nullptr), MODEL_PRELOAD_KEEP);
}

} // namespace
