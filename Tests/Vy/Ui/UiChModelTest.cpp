// The pregame's 3-D character over a real composite: appearance in place or rebuilt, heights,
// fading, the linked model, and a pregame slot dressed at once or after its item files arrive.
#include "Engine/Frame/Frame.h"
#include "Tests/Vy/Composite/CompositeTestScene.h"
#include "Vy/Download/DnApi.h"
#include "Vy/Ui/UiChModel.h"
#include "Vy/Ui/UiPregameScene.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace cpstest;

namespace
{

class UiChModelTest : public CompositeScene
{
protected:
    // The pregame's composites take the alternative skeleton list.
    void SetUp() override
    {
        CompositeScene::SetUp();
        m_writer.SetList(0, PROFESSION, COMPOSITE_LIST_SKELETON_ALT, {m_skeleton});
        const std::vector<uint8_t> bytes = m_writer.Bytes();
        CompositeDataFree();
        ASSERT_TRUE(CompositeDataParse(bytes.data(), (unsigned)bytes.size()));
    }
    void TearDown() override
    {
        UiChModelMakeCurrent(nullptr);
        DownloadApiResetForTests();
        CompositeScene::TearDown();
    }
    static CUiChModel* Make(uint32_t appearance)
    {
        CUiChModel* model = new CUiChModel;
        model->IncRef();
        UiChModelSetAppearance(model, appearance);
        return model;
    }
    // Updates until the model has loaded.
    static void Load(CUiChModel* model)
    {
        for (int i = 0; i < 1000 && !ModelIsLoaded(model->m_model); ++i)
        {
            CompositePump();
            UiChModelUpdate(model, 0.001f, nullptr);
        }
        ASSERT_TRUE(ModelIsLoaded(model->m_model));
    }
    // Whether the composite's model has the part of a file (items show as their parts).
    static bool Wears(HComposite composite, uint32_t file)
    {
        Pump();
        const std::vector<uint32_t> parts = Parts(composite);
        return std::find(parts.begin(), parts.end(), file) != parts.end();
    }
};

} // namespace

TEST_F(UiChModelTest, AnAppearanceTheCompositeTakesKeepsTheModelAnotherRebuildsIt)
{
    CUiChModel* model = Make(Appearance(0, 0, 0));
    ASSERT_TRUE(model->m_composite);
    ASSERT_TRUE(model->m_model);
    const HandleRec* composite = model->m_composite.rec;
    const HandleRec* main = model->m_model.rec;
    UiChModelMakeCurrent(model);

    UiChModelSetAppearance(model, Appearance(0, 0, 1)); // another face: in place
    EXPECT_EQ(model->m_composite.rec, composite);
    EXPECT_EQ(model->m_model.rec, main);

    UiChModelSetAppearance(model, Appearance(0, 1, 1)); // another sex: a new composite and model
    EXPECT_NE(model->m_model.rec, main);
    EXPECT_EQ(model->m_appearance, Appearance(0, 1, 1));
    EXPECT_EQ(UiChModelGetCurrent(), model);
    model->DecRef();
    EXPECT_EQ(UiChModelGetCurrent(), nullptr); // the current display went with its object
}

TEST_F(UiChModelTest, HeightsComeAfterTheFirstUpdateAndLeaveTheScaleAsItWas)
{
    CUiChModel* model = Make(Appearance(0, 0, 0, 3));
    float heights[3] = {-1, -1, -1};
    UiChModelGetHeights(model, heights);
    EXPECT_EQ(heights[0], 0);
    EXPECT_EQ(heights[1], 0);
    EXPECT_EQ(heights[2], 0);

    Load(model);
    ASSERT_GT(model->m_models.Count(), 0u);
    const float scale = UiChModelGetScale(model);
    UiChModelGetHeights(model, heights);
    EXPECT_GT(heights[0], 0);
    // The smallest body is shorter and the largest taller than this one (body size 3 of -8..7).
    EXPECT_LT(heights[1], heights[0]);
    EXPECT_GT(heights[2], heights[0]);
    EXPECT_FLOAT_EQ(UiChModelGetScale(model), scale);
    model->DecRef();
}

TEST_F(UiChModelTest, FadingMovesFourUnitsASecondAndAFadedModelDrawsNothing)
{
    CUiChModel* model = Make(Appearance(0, 0, 0));
    Load(model);
    model->m_fadeTarget = 0;
    UiChModelUpdate(model, 0.1f, nullptr);
    EXPECT_FLOAT_EQ(model->m_fade, 0.6f);
    EXPECT_EQ(ModelGetAppliedAlphaForTests(model->m_model), 153u); // 0.6 x 255
    EXPECT_GT(model->m_models.Count(), 0u);
    UiChModelUpdate(model, 0.5f, nullptr); // stops at the target
    EXPECT_EQ(model->m_fade, 0);
    EXPECT_EQ(model->m_models.Count(), 0u);
    model->DecRef();
}

TEST_F(UiChModelTest, ALinkedModelThatDoesNotLoadAtOnceIsDropped)
{
    CUiChModel* model = Make(Appearance(0, 0, 0));
    UiChModelLoadLinked(model, WEAPON); // not in the archive
    EXPECT_FALSE(model->m_linked);
    PutSkeleton(WEAPON, 10); // in the archive, but not loaded by the time it is asked for
    UiChModelLoadLinked(model, WEAPON);
    EXPECT_FALSE(model->m_linked);
    model->DecRef();
}

TEST_F(UiChModelTest, ASlotWaitsInItsDefaultOutfitUntilItsItemFilesArrive)
{
    FrameInitializeForTests(640, 480);
    UiPregameScene* scene = new UiPregameScene(FrameCreate(0, 0, 5, FrameDefProc, 0, nullptr));
    UiPregameSlot* slot = UiPregameSlotAppend(scene);
    slot->model = new CUiChModel;
    slot->model->IncRef();
    slot->summary.appearance = Appearance(0, 0, 0);
    slot->summary.items = {{m_chest, 7, 0}, {m_gloves, 0, 0}};

    // The chest's textures are not in the archive yet.
    EXPECT_FALSE(UiPregameSlotRefreshModel(scene, 0));
    ASSERT_TRUE(scene->deferred.Head());
    EXPECT_EQ(scene->deferred.Head()->slot, 0u);
    EXPECT_FALSE(Wears(slot->model->m_composite, CHEST)); // the starter outfit: none for this data
    UiPregameDressDeferred(scene);
    EXPECT_TRUE(scene->deferred.Head()); // still waiting

    for (uint32_t texture : {CHEST + 0x10, CHEST + 0x11, CHEST + 0x30, CHEST + 0x31, CHEST + 0x60, CHEST + 0x61,
                             CHEST + 0x80, CHEST + 0x81})
        PutTexture(texture, 4, 0xFF808080);
    UiPregameDressDeferred(scene);
    EXPECT_FALSE(scene->deferred.Head());
    EXPECT_TRUE(Wears(slot->model->m_composite, CHEST));
    EXPECT_TRUE(Wears(slot->model->m_composite, GLOVES));

    // Once the files are here, dressing is at once; the gloves (kind 19) wait for visFlag3.
    UiChModelClearItems(slot->model);
    EXPECT_TRUE(UiPregameDressSlot(scene, 0));
    EXPECT_FALSE(scene->deferred.Head());
    EXPECT_TRUE(Wears(slot->model->m_composite, CHEST));
    EXPECT_FALSE(Wears(slot->model->m_composite, GLOVES));
    UiChModelClearItems(slot->model);
    slot->summary.visFlag3 = 1;
    EXPECT_TRUE(UiPregameDressSlot(scene, 0));
    EXPECT_TRUE(Wears(slot->model->m_composite, GLOVES));
    delete scene;
    FrameShutdown();
}
