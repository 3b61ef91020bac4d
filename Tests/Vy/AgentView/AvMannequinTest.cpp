// Mannequins over the composite tests' scene: built where their placement says, dressed in their
// items, drawn only nearer the eye than 5000, cleared and shut down without leaving a model.
#include "Tests/Vy/Composite/CompositeTestScene.h"
#include "Vy/AgentView/AvMannequin.h"

#include "Engine/Gr/GrModelMeasure.h"
#include "Vy/Download/DnApi.h"

#include <algorithm>

namespace
{

class AvMannequinTest : public cpstest::CompositeScene
{
protected:
    void SetUp() override
    {
        cpstest::CompositeScene::SetUp();
        DownloadApiResetForTests();
        DownloadSetEnabled(0); // no file client here: the requests go nowhere
    }
    void TearDown() override
    {
        AvMannequinShutdown();
        DownloadApiResetForTests();
        cpstest::CompositeScene::TearDown();
    }
    // The models the mannequins draw for an eye at the point.
    static unsigned Drawn(const Vec3& eye, TArray<HGrModel>* models = nullptr)
    {
        TArray<HGrModel> list(8);
        AvMannequinGather(&eye, 0, models ? models : &list);
        return (models ? models : &list)->Count();
    }
};

} // namespace

TEST_F(AvMannequinTest, BuiltAtItsPlacementDressedAndScaled)
{
    const Vec3 at = {1000, 2000, 0};
    const Vec2 facing = {0, 1};
    AvMannequinSetPlacement(5, &at, &facing);
    EXPECT_EQ(AvMannequinGetCount(), 6u) << "the record is made before any appearance";
    EXPECT_FALSE(AvMannequinGetModel(5));

    const uint32_t items[2] = {0, m_chest}, dyes[2] = {0, 0}, tints[2] = {0, 0};
    AvMannequinSet(5, cpstest::Appearance(0, 0), 2, items, dyes, tints);
    ASSERT_TRUE(AvMannequinGetModel(5));
    Pump();
    const std::vector<uint32_t> parts = Parts(AvMannequinGetComposite(5));
    EXPECT_NE(std::find(parts.begin(), parts.end(), (uint32_t)cpstest::CHEST), parts.end())
        << "the chest item is worn; the zero item skipped";
    EXPECT_EQ(ModelGetScale(AvMannequinGetModel(5)), AV_MANNEQUIN_SCALE);

    // The model stands at the placement: its parts lie around (1000, 2000).
    TArray<HGrModel> models(8);
    ASSERT_GT(Drawn({0, 0, 0}, &models), 0u);
    float reach = 0, z[2];
    GrModelsMeasure(models.Count(), models.Ptr(), {at.x, at.y}, &reach, z);
    EXPECT_LT(reach, 50.0f);

    // Setting it again replaces the composite; a new placement waits for the next set.
    const HComposite first = AvMannequinGetComposite(5);
    AvMannequinSet(5, cpstest::Appearance(0, 1), 0, nullptr, nullptr, nullptr);
    Pump();
    EXPECT_NE(AvMannequinGetComposite(5).rec, first.rec);
    const Vec3 far = {9000, 0, 0};
    AvMannequinSetPlacement(5, &far, &facing);
    models.SetCount(0);
    Drawn({9000, 0, 0}, &models);
    ASSERT_GT(models.Count(), 0u) << "drawn by its record's place";
    GrModelsMeasure(models.Count(), models.Ptr(), {at.x, at.y}, &reach, z);
    EXPECT_LT(reach, 50.0f) << "the model itself has not moved";

    AvMannequinShutdown();
    EXPECT_EQ(AvMannequinGetCount(), 0u);
    CompositeReleaseAll();
    EXPECT_EQ(ModelGetLiveCount(), 0u) << "shutdown closes every composite and model";
}

TEST_F(AvMannequinTest, DrawnOnlyNearerThan5000AndClearedByIndex)
{
    const Vec3 at = {0, 0, 0};
    const Vec2 facing = {1, 0};
    AvMannequinSetPlacement(0, &at, &facing);
    AvMannequinSet(0, cpstest::Appearance(0, 0), 0, nullptr, nullptr, nullptr);
    Pump();
    EXPECT_GT(Drawn({4999, 0, 0}), 0u);
    EXPECT_EQ(Drawn({5000, 0, 0}), 0u) << "exactly 5000 away is not drawn";
    EXPECT_EQ(Drawn({3000, 0, -4000}), 0u) << "the distance is three-dimensional";

    AvMannequinClear(40); // beyond the table: nothing, and the table does not grow
    EXPECT_EQ(AvMannequinGetCount(), 1u);
    AvMannequinClear(0);
    EXPECT_EQ(AvMannequinGetCount(), 1u) << "the record stays";
    EXPECT_FALSE(AvMannequinGetModel(0));
    EXPECT_EQ(Drawn({0, 0, 0}), 0u);

    // An index from the server past the table's 64 is logged and ignored.
    AvMannequinSet(64, cpstest::Appearance(0, 0), 0, nullptr, nullptr, nullptr);
    AvMannequinSetPlacement(70, &at, &facing);
    EXPECT_TRUE(Logged(u"Mannequin index 64 is out of range"));
    EXPECT_EQ(AvMannequinGetCount(), 1u);
}
