// Impostors: target sizes and facing octants, target sets shared by facing octant, and the
// eviction that takes the rectangles of unused angles for used ones, on a recording device that
// renders into textures.
#include "Tests/Engine/Model/EngineModelSupport.h"

#include "Engine/Gr/GrDevice.h"
#include "Engine/Model/Impostor.h"
#include "Engine/Model/ModelLocal.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{

using namespace emtest;

// SetUp adds this bit to the device's caps before ImpostorStartup, then asserts that impostors are
// enabled.
constexpr uint32_t kRenderToTexture = 0x200000;

// The rows sit on both sides of each limit. 45 by 90 still gets 32 x 32, while 46 by 90 and 45 by
// 91 get 64 x 64. A width above twice the height halves the target's height (101 by 50, not 100 by
// 50), and a height above four times the width halves its width (30 by 121, not 30 by 120).
// Heights 0 and -90 count like 90 and 0.
TEST(ImpostorShape, TargetSizesFollowTheBounds)
{
    const struct
    {
        float w, h1, h2;
        uint32_t width, height;
    } cases[] = {
        {40, 80, 0, 32, 32},  {45, 90, 0, 32, 32},   {45, 0, -90, 32, 32}, {200, 60, 0, 64, 32},
        {30, 150, 0, 32, 64}, {50, 80, 0, 64, 64},   {46, 90, 0, 64, 64},  {45, 91, 0, 64, 64},
        {100, 50, 0, 64, 64}, {101, 50, 0, 64, 32},  {30, 120, 0, 64, 64}, {30, 121, 0, 32, 64},
    };
    for (const auto& c : cases)
    {
        uint32_t width = 0, height = 0;
        ImpostorTargetSize(c.w, c.h1, c.h2, &width, &height);
        EXPECT_EQ(width, c.width) << c.w << " " << c.h1 << " " << c.h2;
        EXPECT_EQ(height, c.height) << c.w << " " << c.h1 << " " << c.h2;
    }
}

// Octants count from 0 beside -x through +y to 3 beside +x, then 4 to 7 back through -y. The later
// rows fix the ties: equal sizes of x and y go to the octant nearer the y axis, y 0 counts as
// negative and x 0 as positive. So (1, 0) is 4 and (0, 0) is 5.
TEST(ImpostorShape, OctantsOfHorizontalDirections)
{
    const struct
    {
        float x, y;
        unsigned octant;
    } cases[] = {
        {1, 0.5f, 3},   {-1, 0.5f, 0},  {-1, -0.5f, 7}, {1, -0.5f, 4},  {0.5f, 1, 2},   {-0.5f, 1, 1},
        {-0.5f, -1, 6}, {0.5f, -1, 5},  {1, 1, 2},      {-1, 1, 1},     {-1, -1, 6},    {1, -1, 5},
        {1, 0, 4},      {-1, 0, 7},     {0, 1, 2},      {0, -1, 5},     {0, 0, 5},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ImpostorOctant(c.x, c.y), c.octant) << c.x << ", " << c.y;
}

// Holds the device, models and impostors of a test. Load and Impostor record what they create, and
// TearDown lets go of it in reverse: impostors, models, the impostor system, then the device.
class ImpostorTest : public EngineModelTest
{
protected:
    void SetUp() override
    {
        EngineModelTest::SetUp();
        m_device = GrDeviceCreate(GR_INTERFACE_GLES3, 0, HGrDevice());
        ASSERT_TRUE(m_device);
        GrDeviceSetMode(m_device, GR_MODE_WINDOWED);
        GrDeviceSetModeMetric(m_device, GR_MODE_WINDOWED, GR_METRIC_CAPS,
                              GrDeviceGetMetric(m_device, GR_METRIC_CAPS) | kRenderToTexture);
        ImpostorStartup();
        ASSERT_TRUE(ImpostorIsEnabled());
    }
    void TearDown() override
    {
        for (uint32_t id : m_impostors)
            ImpostorRelease(id);
        for (HModel model : m_models)
            HandleClose(model);
        ImpostorShutdown();
        HandleClose(m_device);
        EngineModelTest::TearDown();
    }

    // A model file whose bounds take 64 x 64 targets, seen from 500 away.
    CModel* Load(uint32_t id)
    {
        // Radius 100 and top 150 are above the 32 x 32 limits and within both ratios, hence square
        // 64 targets.
        mdlfile::Model file = PlainModel(1);
        file.skeleton->cylinders = {{0, 100, 150, 0}};
        file.skeleton->visDistance = 500;
        HModel model = Make(id, file);
        m_models.push_back(model);
        return IModelFromHandle(model);
    }
    // An impostor of the model facing the middle of octant-sized sector k.
    uint32_t Impostor(CModel* model, unsigned k, const Vec3& at)
    {
        // The middle of a sector stays clear of the ties on axes and diagonals. k counts sectors
        // from +x towards +y and is not the octant number: k 0 is 22.5 degrees, about (0.92,
        // 0.38), which ImpostorOctant calls 3.
        const float a = (22.5f + 45.0f * (float)k) * 3.14159265f / 180.0f;
        const uint32_t id = ImpostorCreate(model->m_geom, model->m_skel, at, {std::cos(a), std::sin(a), 0}, {0, 0, -1},
                                           MODEL_IMPOSTOR_ANGLES, 0);
        m_impostors.push_back(id);
        return id;
    }
    // Returns a value, so it can only EXPECT; the info starts zeroed for the case where the call
    // fails.
    static ImpostorTargetInfo Info(uint32_t impostor, unsigned angle)
    {
        ImpostorTargetInfo info{};
        EXPECT_TRUE(ImpostorGetTargetInfo(impostor, angle, &info));
        return info;
    }

    HGrDevice m_device;
    std::vector<HModel> m_models;
    std::vector<uint32_t> m_impostors;
};

// a and b differ only in position and share a set, hence the count of 2; c changes the facing and
// d the model, and both get sets of their own.
TEST_F(ImpostorTest, ImpostorsShareTheSetOfTheirModelAndFacingOctant)
{
    CModel* tree = Load(0x5201);
    CModel* rock = Load(0x5202);
    const uint32_t a = Impostor(tree, 0, {0, 0, 0});
    const uint32_t b = Impostor(tree, 0, {900, 0, 0});
    const uint32_t c = Impostor(tree, 3, {0, 0, 0});
    const uint32_t d = Impostor(rock, 0, {0, 0, 0});
    EXPECT_EQ(ImpostorGetTargetSetId(a), ImpostorGetTargetSetId(b));
    EXPECT_NE(ImpostorGetTargetSetId(a), ImpostorGetTargetSetId(c)) << "another octant";
    EXPECT_NE(ImpostorGetTargetSetId(a), ImpostorGetTargetSetId(d)) << "another model";
    EXPECT_EQ(Info(a, 0).count, 2u);
    EXPECT_EQ(Info(a, 0).width, 64u);
    EXPECT_EQ(Info(a, 0).height, 64u);

    // The last release of a set frees its rectangles at once.
    const uint32_t set = ImpostorGetTargetSetId(c);
    // Only c's set receives targets, so both counters read 8 now and the total must fall back to 0
    // on release.
    for (unsigned angle = 0; angle < MODEL_IMPOSTOR_ANGLES; ++angle)
        ASSERT_TRUE(ImpostorTargetAlloc(set, angle));
    EXPECT_EQ(ImpostorGetCounter(IMP_COUNTER_TARGETS), 8u);
    EXPECT_EQ(ImpostorGetCounter(IMP_COUNTER_64), 8u);
    ImpostorRelease(c);
    // Taken off the list so that TearDown does not release it a second time.
    m_impostors.erase(std::find(m_impostors.begin(), m_impostors.end(), c));
    EXPECT_EQ(ImpostorGetCounter(IMP_COUNTER_TARGETS), 0u);
    EXPECT_EQ(Info(a, 0).count, 2u) << "the other set is untouched";
}

// Fourteen sheets of sixteen 64 x 64 rectangles hold 224 targets: with every one taken, an angle
// used this frame without a target gets room from angles unused this frame, and a used angle
// keeps its own.
TEST_F(ImpostorTest, EvictionFreesUnusedAnglesForUsedOnes)
{
    // Four models in eight facings make 32 sets, and eight angles each make 256 requests for 224
    // places. Served in order, the first 28 sets use them up and the last four get none, so the
    // last impostor is the needy one.
    std::vector<uint32_t> impostors;
    for (uint32_t file = 0; file < 4; ++file)
    {
        CModel* model = Load(0x5210 + file);
        for (unsigned k = 0; k < 8; ++k)
            impostors.push_back(Impostor(model, k, {(float)file * 5000, (float)k * 5000, 0}));
    }
    unsigned allocated = 0;
    for (uint32_t imp : impostors)
        for (unsigned angle = 0; angle < MODEL_IMPOSTOR_ANGLES; ++angle)
            allocated += (unsigned)ImpostorTargetAlloc(ImpostorGetTargetSetId(imp), angle);
    ASSERT_EQ(allocated, 224u);
    ASSERT_EQ(ImpostorGetCounter(IMP_COUNTER_TARGETS), 224u);

    // A viewer due west of an impostor sees it along +x: octant 4.
    const uint32_t now = 777777;
    // Marks one impostor as used at frame now. The position is rebuilt from the index as the loop
    // above laid it out: 31 gives file 3 and k 7, so (15000, 35000).
    const auto use = [&](size_t index) {
        const Vec3 at = {(float)(index / 8) * 5000, (float)(index % 8) * 5000, 0};
        int seen = 0;
        ImpostorUpdate(impostors[index], {at.x - 10000, at.y, at.z}, 0, now, 0, &seen);
        EXPECT_TRUE(seen);
    };
    const uint32_t needy = impostors.back();
    const uint32_t holder = impostors.front();
    ASSERT_FALSE(Info(needy, 4).renderTarget) << "the last set found no room";
    ASSERT_TRUE(Info(holder, 4).renderTarget);
    // Only the needy and the holder are used this frame; the other impostors' angles are left for
    // the eviction to take.
    use(impostors.size() - 1);
    use(0);
    uint32_t status = 0;
    EXPECT_EQ(ImpostorTargetStatus(needy, 4, &status), 0) << "no room before the eviction";

    // Must get the same frame value as the updates, since that is what separates used angles from
    // unused ones.
    ImpostorEvict(now);
    EXPECT_LT(ImpostorGetCounter(IMP_COUNTER_TARGETS), 224u);
    EXPECT_TRUE(Info(holder, 4).renderTarget) << "a used angle keeps its target";
    EXPECT_EQ(ImpostorTargetStatus(needy, 4, &status), 1) << "room for the used angle";
    // Takes the room that the status has just reported, through the call that was refused for this
    // set earlier.
    EXPECT_TRUE(ImpostorTargetAlloc(ImpostorGetTargetSetId(needy), 4));
}

} // namespace
