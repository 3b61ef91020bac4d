// Ground decals: their overlays shown, faded in and out and removed by age, on an empty map.
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Prop.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Map/Map.h"
#include "Engine/Map/MapComponent.h"
#include "Engine/Map/MapFile.h"
#include "Engine/Map/MapOverlays.h"
#include "Engine/Map/Services/MsProgress.h"
#include "Tests/Support/Gr/GrTestCore.h"
#include "Vy/AgentView/AvDecal.h"

#include <gtest/gtest.h>

namespace
{

class AvDecalTest : public GrCoreTest
{
protected:
    void SetUp() override
    {
        GrCoreTest::SetUp();
        const Vec2 size = {3072, 3072};
        MsProgress progress;
        MsProgressInit(&progress, nullptr, 0);
        m_map = MapCreateEmpty(MAP_TYPE_CLIENT, &size, &progress);
        ASSERT_TRUE(m_map);
        PropSetSlot(PROP_SLOT_MAP, m_map);
        m_texture = GrTextureCreateFromFile(u"Overlay\\Decal.dds", 0);
        AvDecalInitialize();
    }
    void TearDown() override
    {
        for (HMapOverlay overlay : m_overlays)
            HandleClose(overlay);
        AvDecalShutdown();
        HandleCloseSafe(m_texture);
        PropSetSlot(PROP_SLOT_MAP, nullptr);
        if (m_map)
            MapFreeData(m_map);
        MapComponentsResetForTests();
        GrCoreTest::TearDown();
    }
    HMapOverlay Add(uint32_t decalClass, uint32_t flags)
    {
        HMapOverlay overlay = MapCreateOverlayCircle(50, 1, &m_texture, nullptr);
        m_overlays.push_back(overlay);
        AvDecalAdd(decalClass, overlay, flags);
        return overlay;
    }
    static uint32_t Alpha(HMapOverlay overlay) { return MapOverlayFromHandle(overlay)->color >> 24; }
    static bool Hidden(HMapOverlay overlay) { return MapOverlayFromHandle(overlay)->flags & MAP_OVERLAY_HIDDEN; }
    // A reference is the test's, one the decal's while it lives.
    static bool Held(HMapOverlay overlay) { return MapOverlayFromHandle(overlay)->m_refCount.load() > 1; }

    MapData* m_map = nullptr;
    HGrTexture m_texture;
    std::vector<HMapOverlay> m_overlays;
};

} // namespace

// Class 0: in over the first second, opaque to 160 s, out until 180 s, gone in the update after.
TEST_F(AvDecalTest, AClassZeroDecalFadesInHoldsFadesOutAndGoes)
{
    const HMapOverlay o = Add(0, AV_DECAL_FLAG_NOT_SHOWN | AV_DECAL_FLAG_FADE_IN | AV_DECAL_FLAG_FADE_OUT);
    EXPECT_TRUE(Hidden(o));
    EXPECT_EQ(Alpha(o), 0u);
    struct Step
    {
        float to; // age after the update
        uint32_t alpha;
        bool hidden;
    } const steps[] = {
        {0.25f, 64, false}, {0.5f, 128, false}, {1.5f, 255, false}, {160, 255, false},
        {165, 191, false},  {170, 128, false},  {179.5f, 6, false},
    };
    float age = 0;
    for (const Step& s : steps)
    {
        AvDecalUpdate(s.to - age);
        age = s.to;
        EXPECT_EQ(Alpha(o), s.alpha) << "at " << age;
        EXPECT_EQ(Hidden(o), s.hidden) << "at " << age;
        EXPECT_EQ(AvDecalGetCount(), 1u);
    }
    AvDecalUpdate(0.5f); // exactly 180: still there, faded out
    EXPECT_EQ(AvDecalGetCount(), 1u);
    EXPECT_EQ(Alpha(o), 0u);
    AvDecalUpdate(0.01f);
    EXPECT_EQ(AvDecalGetCount(), 0u);
    EXPECT_TRUE(Hidden(o));
    EXPECT_FALSE(Held(o)) << "the decal let its overlay go";
}

// Class 1 runs at half alpha; two neighbours that expire in one update both go, and the decal
// moved into their place is aged once.
TEST_F(AvDecalTest, ExpiredNeighboursGoInOneUpdate)
{
    const HMapOverlay a = Add(1, AV_DECAL_FLAG_FADE_OUT);
    const HMapOverlay b = Add(1, AV_DECAL_FLAG_FADE_OUT);
    EXPECT_EQ(Alpha(a), 128u);
    AvDecalUpdate(25);
    EXPECT_EQ(Alpha(b), 64u) << "halfway out of 128";
    AvDecalUpdate(4.75f);
    const HMapOverlay c = Add(0, AV_DECAL_FLAG_FADE_IN);
    AvDecalUpdate(0.5f); // a and b at 30.25
    EXPECT_EQ(AvDecalGetCount(), 1u);
    EXPECT_FALSE(Held(a));
    EXPECT_FALSE(Held(b));
    EXPECT_TRUE(Held(c));
    EXPECT_EQ(Alpha(c), 128u) << "half faded in: aged 0.5 s, not twice";
}
