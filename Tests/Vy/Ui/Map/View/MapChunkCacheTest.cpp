#include "Vy/Ui/Map/View/MapChunkCache.h"

#include "Engine/Gr/GrBuild.h"
#include "Engine/Gr/GrTexture.h"
#include "Tests/Support/Gr/GrTestCore.h"

#include <gtest/gtest.h>
#include <set>
#include <vector>

namespace
{

// Chunk files of the test's own: each a number (y * 100 + x + 1) with a readiness the test sets.
struct ChunkFilesFake
{
    std::set<uint32_t> missing;    // chunks the world lists no file for
    std::set<uint32_t> notReady;   // still downloading
    std::set<uint32_t> undecodable;
    std::vector<uint32_t> opened;
    unsigned decoded = 0, closed = 0, validated = 0;
    bool accept = true;
};

ChunkFilesFake* s_chunkFake = nullptr;

uint32_t ChunkNumber(uint32_t x, uint32_t y)
{
    return y * 100 + x + 1;
}

const MapChunkFiles kChunkFiles = {
    [](uint32_t, uint32_t x, uint32_t y) -> void* {
        const uint32_t n = ChunkNumber(x, y);
        s_chunkFake->opened.push_back(n);
        return s_chunkFake->missing.count(n) ? nullptr : (void*)(uintptr_t)n;
    },
    [](void* file) { return !s_chunkFake->notReady.count((uint32_t)(uintptr_t)file); },
    [](void* file) {
        EXPECT_FALSE(s_chunkFake->notReady.count((uint32_t)(uintptr_t)file)) << "a chunk read before it arrived";
        ++s_chunkFake->decoded;
        if (s_chunkFake->undecodable.count((uint32_t)(uintptr_t)file))
            return HGrTexture();
        const uint32_t colour = 0xFF102030;
        return GrTextureCreateSolidColor(&colour);
    },
    [](void*) { ++s_chunkFake->closed; },
    [](HGrMaterial) {
        ++s_chunkFake->validated;
        return s_chunkFake->accept;
    },
    [] { return MapExploredGrid{nullptr, 0, 0, 0}; },
};

class MapChunkCacheTest : public GrCoreTest
{
protected:
    void SetUp() override
    {
        GrCoreTest::SetUp();
        s_chunkFake = &m_fake;
        const uint32_t white = 0xFFFFFFFF;
        m_detail = GrTextureCreateSolidColor(&white);
    }
    void TearDown() override
    {
        HandleCloseSafe(m_detail);
        s_chunkFake = nullptr;
        GrCoreTest::TearDown();
    }
    ChunkFilesFake m_fake;
    HGrTexture m_detail;
};

TEST_F(MapChunkCacheTest, TheFirstFillShowsWhatHasArrivedAndLaterChunksFadeInOneAFrame)
{
    CMapChunkCache cache(1, 4, 8, m_detail, &kChunkFiles);
    // A window of 3 x 2 from (-1, 0): column -1 lies outside the grid and is never asked for.
    cache.EnsureVisible(-1, 0, 3, 2, 0);
    EXPECT_EQ(m_fake.opened, (std::vector<uint32_t>{1, 2, 101, 102}));
    EXPECT_EQ(cache.TileCount(), 4u);
    EXPECT_EQ(cache.QueuedCount(), 0u);
    for (uint32_t n : {0u, 1u})
    {
        ASSERT_TRUE(cache.Find(n, 0)->model);
        EXPECT_EQ(cache.Find(n, 0)->fade, 0.0f); // no fade on opening
    }
    EXPECT_EQ(m_fake.validated, 1u); // the material is tried once
    // Two more chunks come into view: one loads a frame and fades over 0.25 s.
    cache.EnsureVisible(2, 0, 1, 2, 1);
    EXPECT_EQ(cache.QueuedCount(), 2u);
    EXPECT_FALSE(cache.Find(2, 0)->model);
    cache.Tick(0.1f);
    EXPECT_TRUE(cache.Find(2, 0)->model);
    EXPECT_FALSE(cache.Find(2, 1)->model);
    EXPECT_FLOAT_EQ(cache.Find(2, 0)->fade, 0.15f);
    cache.Tick(0.1f);
    EXPECT_TRUE(cache.Find(2, 1)->model);
    EXPECT_FLOAT_EQ(cache.Find(2, 0)->fade, 0.05f);
    EXPECT_FLOAT_EQ(cache.Find(2, 1)->fade, 0.15f);
    cache.Tick(0.1f);
    EXPECT_LE(cache.Find(2, 0)->fade, 0.0f);
    const float done = cache.Find(2, 0)->fade;
    cache.Tick(0.1f);
    EXPECT_EQ(cache.Find(2, 0)->fade, done); // off the fade list
}

TEST_F(MapChunkCacheTest, AChunkStillDownloadingWaitsInTheQueueInsteadOfBlocking)
{
    m_fake.notReady = {ChunkNumber(1, 0)};
    CMapChunkCache cache(1, 4, 8, m_detail, &kChunkFiles);
    cache.EnsureVisible(0, 0, 2, 1, 0);
    EXPECT_TRUE(cache.Find(0, 0)->model);
    EXPECT_FALSE(cache.Find(1, 0)->model);
    EXPECT_EQ(cache.QueuedCount(), 1u);
    for (int frame = 0; frame < 3; ++frame)
        cache.Tick(0.1f);
    EXPECT_FALSE(cache.Find(1, 0)->model);
    EXPECT_EQ(m_fake.decoded, 1u);
    m_fake.notReady.clear(); // it arrives
    cache.Tick(0.1f);
    EXPECT_TRUE(cache.Find(1, 0)->model);
    EXPECT_FLOAT_EQ(cache.Find(1, 0)->fade, 0.15f); // and fades in
    EXPECT_EQ(cache.QueuedCount(), 0u);
}

TEST_F(MapChunkCacheTest, MissingAndBrokenChunksKeepAnEmptyTileUntilTheyExpire)
{
    m_fake.missing = {ChunkNumber(0, 0)};
    m_fake.undecodable = {ChunkNumber(1, 0)};
    CMapChunkCache cache(1, 4, 8, m_detail, &kChunkFiles);
    cache.EnsureVisible(0, 0, 3, 1, 0);
    EXPECT_EQ(cache.TileCount(), 3u);
    EXPECT_FALSE(cache.Find(0, 0)->model);
    EXPECT_FALSE(cache.Find(1, 0)->model);
    EXPECT_FALSE(cache.Find(1, 0)->file);
    EXPECT_EQ(m_fake.closed, 1u);
    // In view again: not retried.
    cache.EnsureVisible(0, 0, 3, 1, 5);
    EXPECT_EQ(m_fake.opened.size(), 3u);
    // 10 s after the last use a tile is released; one seen since stays.
    cache.EnsureVisible(2, 0, 1, 1, 8);
    cache.Expire(14.9f);
    EXPECT_EQ(cache.TileCount(), 3u);
    cache.Expire(15);
    EXPECT_EQ(cache.TileCount(), 1u);
    EXPECT_TRUE(cache.Find(2, 0));
    EXPECT_EQ(m_fake.closed, 1u); // the missing one had no file, the broken one was closed
    cache.Expire(18);
    EXPECT_EQ(cache.TileCount(), 0u);
    EXPECT_EQ(m_fake.closed, 2u);
    // Back in view after expiry: made and loaded again.
    cache.EnsureVisible(2, 0, 1, 1, 20);
    EXPECT_EQ(m_fake.opened.size(), 4u);
    cache.Tick(0.1f);
    EXPECT_TRUE(cache.Find(2, 0)->model);
}

TEST_F(MapChunkCacheTest, ARefusedMaterialStopsNewTiles)
{
    m_fake.accept = false;
    m_fake.notReady = {ChunkNumber(0, 0)};
    CMapChunkCache cache(1, 4, 8, m_detail, &kChunkFiles);
    cache.EnsureVisible(0, 0, 2, 1, 0);
    EXPECT_TRUE(cache.Refused());
    EXPECT_FALSE(cache.Find(1, 0)->model);
    EXPECT_EQ(m_fake.validated, 1u);
    // The queued tile waits even once its file is there; no chunk is made any more.
    m_fake.notReady.clear();
    cache.Tick(0.1f);
    EXPECT_FALSE(cache.Find(0, 0)->model);
    EXPECT_EQ(cache.QueuedCount(), 1u);
    cache.EnsureVisible(2, 0, 1, 1, 1);
    EXPECT_FALSE(cache.Find(2, 0));
    EXPECT_EQ(m_fake.validated, 1u);
}

} // namespace
