/*
 * Checks how lights are given device slots, by comparing the mask from IGrLightCollect with the
 * SET_LIGHT records that reach the recorder. A test creates lights, collects those that reach a
 * bound, then counts or compares the recorded text. The batch value goes in and out of each
 * collect, and setting it to 0 starts a new batch. Sent() flushes the device before it takes the
 * dump, and each take starts the next count afresh, so the order of collect, flush and take
 * decides what a count means.
 */
#include "Engine/Gr/GrDevice.h"
#include "Engine/Gr/GrDeviceLocal.h"
#include "Engine/Gr/GrLight.h"

#include "Tests/Support/Gr/GrTestCore.h"

#include <cmath>
#include <string>
#include <vector>

namespace
{

// Counts occurrences, not lines; the two agree here because a SET_LIGHT record names itself once.
// The search resumes one character after each hit.
unsigned CountLines(const std::string& dump, const std::string& text)
{
    unsigned n = 0;
    for (size_t at = dump.find(text); at != std::string::npos; at = dump.find(text, at + 1))
        ++n;
    return n;
}

class GrLightTest : public GrCoreTest
{
protected:
    void SetUp() override
    {
        GrCoreTest::SetUp();
        m_device = GrDeviceCreate(GR_INTERFACE_GLES3, 0, HGrDevice());
        ASSERT_TRUE(m_device);
        m_id = IGrDeviceFromHandle(m_device)->m_id;
    }
    void TearDown() override
    {
        // Teardown runs in the reverse order of SetUp: the lights go first, then the device, then
        // the base fixture.
        for (HGrLight light : m_lights)
            HandleClose(light);
        HandleClose(m_device);
        GrCoreTest::TearDown();
    }
    // The SET_LIGHT records sent since the last look.
    std::string Sent()
    {
        // Without the flush, records still queued in the device would be missing from the dump.
        GrDeviceFlush(m_device);
        const std::string dump = m_recorder->TakeDump();
        std::string lights;
        size_t at = 0;
        while ((at = dump.find("SET_LIGHT", at)) != std::string::npos)
        {
            // If the last record has no newline, end is npos: substr then takes the rest, and the
            // next find from npos ends the loop.
            const size_t end = dump.find('\n', at);
            lights += dump.substr(at, end - at) + "\n";
            at = end;
        }
        return lights;
    }
    // Makes a white point light of intensity 1 and near distance 0, in the given zone or, with a
    // null handle, through the plain create call. The handle joins m_lights, so TearDown closes it
    // and tests can index lights in creation order.
    HGrLight Point(Vec3 position, float farDist, HGrLightZone zone = HGrLightZone())
    {
        const uint8_t white[3] = {255, 255, 255};
        HGrLight light = zone ? GrLightCreateInZone(zone, GR_LIGHT_POINT, white, 1)
                              : GrLightCreate(GR_LIGHT_POINT, white, 1);
        GrLightSetPosition(light, &position, 0);
        GrLightSetRange(light, 0, farDist);
        m_lights.push_back(light);
        return light;
    }
    // A box of side 2 centred on (x, y, 0).
    static GrBound At(float x, float y)
    {
        GrBound bound;
        GrBoundFromBox(&bound, Vec3{x - 1, y - 1, -1}, Vec3{x + 1, y + 1, 1});
        return bound;
    }

    HGrDevice m_device;
    uint32_t m_id = 0;
    std::vector<HGrLight> m_lights;
};

TEST_F(GrLightTest, SlotsAreGivenOnceAndRunOutAtTheThirtyThird)
{
    // The range of 1e9 makes every light reach the bound, so only the slot count can limit the
    // result.
    for (int i = 0; i < 33; ++i)
        Point({(float)i, 0, 0}, 1e9f);
    m_recorder->TakeDump();
    const GrBound bound = At(0, 0);
    uint32_t mask = 0, batch = 0;
    EXPECT_EQ(IGrLightCollect(m_id, nullptr, &bound, &mask, &batch), 0) << "33 lights, 32 slots";
    // The collect reports failure, yet all 32 slots have been given and stay in the batch.
    EXPECT_EQ(batch, 0xFFFFFFFFu);
    EXPECT_EQ(CountLines(Sent(), "SET_LIGHT"), 32u);

    // A new batch after the flush: every light is sent again when needed.
    GrLightDisable(m_lights[32]);
    // With light 32 disabled, exactly 32 lights remain and the same collect now succeeds.
    batch = 0;
    EXPECT_EQ(IGrLightCollect(m_id, nullptr, &bound, &mask, &batch), 1);
    EXPECT_EQ(mask, 0xFFFFFFFFu);
    const std::string again = Sent();
    EXPECT_EQ(CountLines(again, "SET_LIGHT"), 32u);
    // Without a flush in between nothing is resent.
    batch = 0;
    IGrLightCollect(m_id, nullptr, &bound, &mask, &batch);
    batch = 0;
    IGrLightCollect(m_id, nullptr, &bound, &mask, &batch);
    EXPECT_EQ(CountLines(m_recorder->TakeDump(), "SET_LIGHT"), 0u);
}

TEST_F(GrLightTest, ChangesResendOnlyWhatChanged)
{
    HGrLight light = Point({1, 2, 3}, 50);
    const GrBound bound = At(1, 2);
    uint32_t mask, batch = 0;
    IGrLightCollect(m_id, nullptr, &bound, &mask, &batch);
    EXPECT_EQ(Sent(), "SET_LIGHT 60 slot=0 type=1 r=1 g=1 b=1 r2=0 g2=0 b2=0 x=1 y=2 z=3 near=0 far=50\n");
    // The cases share one light and run in order, each starting from the state the last one left.
    // The two unchanged cases must come first: setting the range to 50 after the last case would
    // be a real change from 40.
    struct
    {
        const char* name;
        void (*change)(HGrLight);
        bool resent;
    } cases[] = {
        {"same range", [](HGrLight l) { GrLightSetRange(l, 0, 50); }, false},
        {"same position", [](HGrLight l) { const Vec3 p = {1, 2, 3}; GrLightSetPosition(l, &p, 0); }, false},
        {"colour", [](HGrLight l) { const uint8_t c[3] = {255, 0, 0}; GrLightSetColor(l, c, 1); }, true},
        {"range", [](HGrLight l) { GrLightSetRange(l, 0, 40); }, true},
    };
    for (const auto& c : cases)
    {
        // Two batches within one flush: the second resends only after an invalidation.
        batch = 0;
        IGrLightCollect(m_id, nullptr, &bound, &mask, &batch);
        c.change(light);
        batch = 0;
        IGrLightCollect(m_id, nullptr, &bound, &mask, &batch);
        GrDeviceFlush(m_device);
        EXPECT_EQ(CountLines(m_recorder->TakeDump(), "SET_LIGHT"), c.resent ? 2u : 1u) << c.name;
    }
    // Out of range: not given.
    const GrBound far = At(500, 500);
    // The light is about 700 units from this bound and its range is now 40.
    batch = 0;
    IGrLightCollect(m_id, nullptr, &far, &mask, &batch);
    EXPECT_EQ(mask, 0u);
}

TEST_F(GrLightTest, ZonesExclusiveAndPartitioned)
{
    const uint8_t white[3] = {255, 255, 255};
    HGrLight sun = GrLightCreate(GR_LIGHT_DIRECTIONAL, white, 1);
    m_lights.push_back(sun);
    HGrLightZone room = GrLightZoneCreate(0), cave = GrLightZoneCreate(GR_LIGHTZONE_EXCLUSIVE);
    HGrLight lamp = Point({10, 10, 0}, 2, room);
    Point({-10, -10, 0}, 2, room);
    Point({0, 0, 0}, 1e9f, cave);
    const Rect world = {-64, -64, 64, 64};
    GrLightZoneSetPartition(room, &world, 16);

    const GrBound nearLamp = At(10, 10);
    uint32_t mask, batch = 0;
    // The bound spans 9 to 11 on x and y, so it holds the lamp at (10, 10), while the other light
    // of the room, at (-10, -10) with range 2, falls well short.
    ASSERT_EQ(IGrLightCollect(m_id, IGrLightZoneFromHandle(room), &nearLamp, &mask, &batch), 1);
    EXPECT_EQ(__builtin_popcount(mask), 2) << "the lamp from the partition and the default sun";
    batch = 0;
    IGrLightCollect(m_id, IGrLightZoneFromHandle(cave), &nearLamp, &mask, &batch);
    EXPECT_EQ(__builtin_popcount(mask), 1) << "an exclusive zone keeps the sun out";

    // Infinite range takes the lamp out of the partition, back into the list: it reaches far.
    const GrBound elsewhere = At(40, -40);
    batch = 0;
    IGrLightCollect(m_id, IGrLightZoneFromHandle(room), &elsewhere, &mask, &batch);
    // The lamp is over 50 units away with range 2, so only the sun is left.
    EXPECT_EQ(__builtin_popcount(mask), 1);
    GrLightSetRange(lamp, UNATTENUATING_NEAR_DIST, INFINITY);
    batch = 0;
    IGrLightCollect(m_id, IGrLightZoneFromHandle(room), &elsewhere, &mask, &batch);
    EXPECT_EQ(__builtin_popcount(mask), 2);

    // No zone and no current zone: no lights.
    HandleClose(room);
    HandleClose(cave);
    GrLightResetForTests();
    batch = 0;
    // Finding no lights still returns 1; a return of 0 was seen above only when the slots ran out.
    EXPECT_EQ(IGrLightCollect(m_id, nullptr, &nearLamp, &mask, &batch), 1);
    EXPECT_EQ(mask, 0u);
}

TEST_F(GrLightTest, EachDeviceHasItsOwnSlots)
{
    HGrDevice second = GrDeviceCreate(GR_INTERFACE_GLES3, 0, HGrDevice());
    ASSERT_TRUE(second);
    const uint32_t secondId = IGrDeviceFromHandle(second)->m_id;
    Point({0, 0, 0}, 1e9f);
    m_recorder->TakeDump();
    const GrBound bound = At(0, 0);
    uint32_t mask, batch = 0;
    // One light is collected once for each device. If the devices shared slot state, the second
    // collect could find the light already sent and the total would be 1 instead of 2.
    IGrLightCollect(m_id, nullptr, &bound, &mask, &batch);
    batch = 0;
    IGrLightCollect(secondId, nullptr, &bound, &mask, &batch);
    GrDeviceFlush(m_device);
    GrDeviceFlush(second);
    const std::string dump = m_recorder->TakeDump();
    EXPECT_EQ(CountLines(dump, "SET_LIGHT"), 2u) << dump;
    // TearDown closes only m_device, so the second device is closed here.
    HandleClose(second);
}

} // namespace
