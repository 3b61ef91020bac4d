/*
 * Checks the texture cache that maps a composite file id and a resolution mode to a texture, with
 * a fresh temporary archive for each test. The tests put images of known size in the archive, ask
 * for them in several modes, and compare the objects behind the handles, their size, the
 * placeholder flag and the entry count. The cache is shared state reached through free functions,
 * so it is flushed after each test, while the handles it returns are the tests' own to close.
 */
#include "Base/Rtl/Handle.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Model/Model.h"
#include "Tests/Support/DdsWriter.h"
#include "Tests/Support/Gr/GrTestCore.h"
#include "Tests/Support/TestArchive.h"
#include "Tests/Support/TestSupport.h"
#include "Vy/Composite/CompositeCache.h"

#include <gtest/gtest.h>

namespace
{
constexpr uint32_t kFile = 0x5000; // companion at 0x5001

class CompositeCacheTest : public GrCoreTest
{
protected:
    void SetUp() override
    {
        GrCoreTest::SetUp();
        ASSERT_TRUE(m_archive.Open(m_dir.File("Vy.dat")));
    }
    void TearDown() override
    {
        // Runs before the base teardown so that the cache lets go of its textures while the
        // graphics core is still up.
        CompositeCacheFlush();
        GrCoreTest::TearDown();
    }

    // Width x 10000 + height.
    static unsigned Dims(HGrTexture texture)
    {
        CIGrTexture* object = IGrTextureFromHandle(texture);
        IGrTextureFlush(object);
        Coord2u dims{};
        uint32_t levels = 0, flags = 0;
        DdiTextureGetInfo(IGrTextureGetId(object), &dims, &levels, &flags);
        // 64 x 64 packs to 640064, so one comparison covers both sides; a height of 10000 or more
        // would run into the width.
        return dims.x * 10000 + dims.y;
    }

    TempDir m_dir;
    CTestArchive m_archive;
};

std::vector<uint8_t> IImage(unsigned side, uint32_t argb)
{
    return ddsfile::Argb(side, side, [argb](unsigned, unsigned) { return argb; });
}
} // namespace

// The full file is missing: a doubled companion stands in, marked, until the file arrives; a
// plain full-resolution request meanwhile gets that same placeholder.
TEST_F(CompositeCacheTest, PlaceholderUntilTheFileArrives)
{
    m_archive.Put(kFile + 1, IImage(32, 0xFF102030));
    bool placeholder = false;
    HGrTexture a = CompositeCacheGetTexture(kFile, COMPOSITE_CACHE_PREFER, &placeholder);
    EXPECT_TRUE(placeholder);
    // The 32-texel companion is doubled to 64, just the size of the full file put in later, so
    // size cannot tell the two apart; the flag and the object's identity do.
    EXPECT_EQ(Dims(a), 640064u);

    placeholder = false;
    HGrTexture b = CompositeCacheGetTexture(kFile, COMPOSITE_CACHE_FULL, &placeholder);
    EXPECT_TRUE(placeholder);
    EXPECT_EQ(IGrTextureFromHandle(a), IGrTextureFromHandle(b));
    EXPECT_EQ(CompositeCacheGetCount(), 1u);

    m_archive.Put(kFile, IImage(64, 0xFF405060));
    HGrTexture c = CompositeCacheGetTexture(kFile, COMPOSITE_CACHE_PREFER, &placeholder);
    EXPECT_FALSE(placeholder);
    // The first handle is still open, so its texture cannot have been freed and its address
    // reused.
    EXPECT_NE(IGrTextureFromHandle(c), IGrTextureFromHandle(a));
    EXPECT_EQ(CompositeCacheGetCount(), 1u) << "the stale placeholder is gone";
    HGrTexture d = CompositeCacheGetTexture(kFile, COMPOSITE_CACHE_FULL, &placeholder);
    EXPECT_FALSE(placeholder);
    EXPECT_EQ(IGrTextureFromHandle(c), IGrTextureFromHandle(d));

    // Handed-out textures outlive a flush.
    CompositeCacheFlush();
    EXPECT_EQ(CompositeCacheGetCount(), 0u);
    EXPECT_EQ(Dims(a), 640064u);
    for (HGrTexture t : {a, b, c, d})
        HandleClose(t);
}

TEST_F(CompositeCacheTest, HalfModesShareOneKeyApartFromFull)
{
    m_archive.Put(kFile, IImage(64, 0xFF405060));
    m_archive.Put(kFile + 1, IImage(32, 0xFF102030));
    HGrTexture dropTop = CompositeCacheGetTexture(kFile, COMPOSITE_CACHE_DROP_TOP, nullptr);
    HGrTexture half = CompositeCacheGetTexture(kFile, COMPOSITE_CACHE_HALF, nullptr);
    EXPECT_EQ(IGrTextureFromHandle(dropTop), IGrTextureFromHandle(half)) << "whichever came first";
    // Both roads end at 32 texels, the 64 file without its top level or the companion as it is, so
    // the size does not tell which was loaded.
    EXPECT_EQ(Dims(half), 320032u);
    bool placeholder = true;
    HGrTexture full = CompositeCacheGetTexture(kFile, COMPOSITE_CACHE_PREFER, &placeholder);
    EXPECT_FALSE(placeholder);
    EXPECT_NE(IGrTextureFromHandle(full), IGrTextureFromHandle(half));
    EXPECT_EQ(Dims(full), 640064u);
    EXPECT_EQ(CompositeCacheGetCount(), 2u);
    for (HGrTexture t : {dropTop, half, full})
        HandleClose(t);

    // Mode 1 first this time: the companion file, then mode 3 shares it.
    CompositeCacheFlush();
    // Needs the flush above: a kept half entry would answer both calls and the order would not
    // matter.
    half = CompositeCacheGetTexture(kFile, COMPOSITE_CACHE_HALF, nullptr);
    dropTop = CompositeCacheGetTexture(kFile, COMPOSITE_CACHE_DROP_TOP, nullptr);
    EXPECT_EQ(IGrTextureFromHandle(dropTop), IGrTextureFromHandle(half));
    HandleClose(half);
    HandleClose(dropTop);
}

// Neither the file nor its companion: loaded by name like mode 0 (a texture that shows the
// loader's stand-in), not a placeholder.
TEST_F(CompositeCacheTest, NoCompanionLoadsByName)
{
    bool placeholder = true;
    HGrTexture t = CompositeCacheGetTexture(kFile, COMPOSITE_CACHE_PREFER, &placeholder);
    EXPECT_TRUE(t);
    EXPECT_FALSE(placeholder);
    HandleClose(t);
}

TEST_F(CompositeCacheTest, SkinTableByClass)
{
    m_archive.Put(kFile, IImage(8, 0xFF405060));
    EXPECT_FALSE(CompositeCacheGetSkin(7));
    HGrTexture skin = CompositeCacheGetTexture(kFile, COMPOSITE_CACHE_FULL, nullptr);
    CompositeCacheAddSkin(7, skin);
    HGrTexture again = CompositeCacheGetSkin(7);
    EXPECT_EQ(IGrTextureFromHandle(again), IGrTextureFromHandle(skin));
    // One texture but two entries: the file's and class 7's.
    EXPECT_EQ(CompositeCacheGetCount(), 2u);
    HandleClose(again);
    HandleClose(skin);
}
