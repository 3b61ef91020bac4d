// Action points read through the shared scratch.
#include "Tests/Engine/Model/EngineModelSupport.h"
#include "Vy/AgentView/AvUtil.h"

namespace
{

class AvUtilTest : public emtest::EngineModelTest
{
protected:
    void TearDown() override
    {
        // Runs before the base teardown, so the view utilities shut down while the engine fixture
        // is still up.
        AvUtilShutdown();
        emtest::EngineModelTest::TearDown();
    }
};

} // namespace

TEST_F(AvUtilTest, ReadsTheFirstPointsOfAKeyAndLeavesOutputsAloneWhenShort)
{
    const uint32_t key = 0x1234, other = 0x9999;
    mdlfile::Model m = emtest::PlainModel(2);
    m.skeleton->tracks[1].base[0] = 5; // transform 1 lies 5 along x
    // List order decides the result: the key's first point sits on transform 1 (x = 5), its second
    // on transform 0 (x = 0).
    m.skeleton->actionPoints = {emtest::Point(key, 1), emtest::Point(key, 0), emtest::Point(other, 1)};
    HModel model = Make(4343, m);
    Update(model, 0);
    ASSERT_TRUE(ModelIsLoaded(model));

    Vec3 p = {7, 7, 7};
    EXPECT_TRUE(AvUtilGetActionPoint(model, key, &p));
    EXPECT_FLOAT_EQ(p.x, 5.0f);
    // A miss in the single read overwrites the output with zeros, so the 7s must be gone.
    EXPECT_FALSE(AvUtilGetActionPoint(model, 0x5555, &p));
    EXPECT_EQ(p.x, 0.0f);
    EXPECT_EQ(p.z, 0.0f);

    Vec3 two[3] = {{1, 1, 1}, {1, 1, 1}, {9, 9, 9}};
    EXPECT_TRUE(AvUtilGetActionPoints(model, key, 2, two));
    EXPECT_FLOAT_EQ(two[0].x, 5.0f);
    EXPECT_FLOAT_EQ(two[1].x, 0.0f);
    Vec3 three[3] = {{8, 8, 8}, {8, 8, 8}, {8, 8, 8}};
    // The key has only two points, so asking for three fails whole: the first slot keeps its 8
    // instead of taking the 5.
    EXPECT_FALSE(AvUtilGetActionPoints(model, key, 3, three));
    EXPECT_EQ(three[0].x, 8.0f) << "untouched";
    // The scratch is empty again after each read: a further read does not assert.
    EXPECT_TRUE(AvUtilGetActionPoint(model, other, &p));
    HandleClose(model);
}
