// The pre-game scene record: slots by name, slots moved to new storage, the orbit camera and the
// way into character selection.
#include "Vy/Ui/UiPregameScene.h"

#include "Vy/Ui/UiPregameBackdrop.h"

#include "Base/Rtl/Str.h"
#include "Engine/Frame/Frame.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

// Chapter with a fixed stand point of (1, 2, 3), so the camera tests can work out their expected
// positions by hand.
class CTestChapter : public PreEnvironment
{
public:
    explicit CTestChapter(bool hasSelectCamera) : m_hasSelectCamera(hasSelectCamera) {}
    HGrLightZone LightZone() override { return HGrLightZone(); }
    void StandPoint(Vec3* position, Vec3*) override { *position = {1, 2, 3}; }

protected:
    void ChapterLoad() override {}
    void ChapterUnload() override {}
    void ChapterActivate() override {}
    void ChapterRender(float, const Vec3&, const Vec3&) override {}
    // Only answers whether there is a path. The three outputs stay unwritten even when the answer
    // is true, so the caller's own values stand.
    bool ChapterCameraPath(float, Vec3*, Vec3*, float*) override { return m_hasSelectCamera; }
    bool m_hasSelectCamera;
};

// Copies up to UI_PREGAME_NAME_CHARS characters. The terminator is stored only when it fits, so a
// name of 20 characters fills the array and ends without one.
void ISetName(UiPregameSlot* slot, const char16_t* name)
{
    for (unsigned i = 0; i < UI_PREGAME_NAME_CHARS; ++i)
    {
        slot->name[i] = name[i];
        if (!name[i])
            break;
    }
}

} // namespace

TEST(UiPregameScene, SlotsAreFoundByTheirWholeName)
{
    UiPregameScene scene(0);
    ISetName(UiPregameSlotAppend(&scene), u"Aril Venn");
    ISetName(UiPregameSlotAppend(&scene), u"Twenty Characters Xy"); // full: no terminator
    // The same name again in slot 2. The lookup below still answers 0, the lowest matching index.
    ISetName(UiPregameSlotAppend(&scene), u"Aril Venn");
    EXPECT_EQ(UiPregameFindSlot(&scene, nullptr), -1);
    EXPECT_EQ(UiPregameFindSlot(&scene, u"Aril Venn"), 0);
    EXPECT_EQ(UiPregameFindSlot(&scene, u"Aril"), -1);
    EXPECT_EQ(UiPregameFindSlot(&scene, u"Twenty Characters Xy"), 1);
    // All 20 stored characters agree here. The lookup must also see that the sought name goes on
    // after the array is full.
    EXPECT_EQ(UiPregameFindSlot(&scene, u"Twenty Characters Xyz"), -1);
    EXPECT_EQ(UiPregameFindSlot(&scene, u"Twenty Characters X"), -1);
}

TEST(UiPregameScene, GrowingTheSlotsKeepsEntriesAndModelReferences)
{
    CUiChModel* model = new CUiChModel;
    model->IncRef();
    model->IncRef(); // the test's own
    {
        // The inner block ends the scene's life before the last count check.
        UiPregameScene scene(0);
        UiPregameSlot* first = UiPregameSlotAppend(&scene);
        // A plain pointer assignment that adds no reference. The slot owns the first IncRef above
        // and gives it up when the scene is destroyed.
        first->model = model;
        for (uint32_t v : {7u, 8u, 9u})
            first->summary.items.push_back({v, 1, 0});
        first->summary.level = 42;
        UiPregameSlotAppend(&scene); // no items
        for (int i = 0; i < 5; ++i)
            UiPregameSlotAppend(&scene); // the storage grows and moves
        ASSERT_EQ(scene.charSlots.Count(), 7u);
        // The slot is looked up again because first may point into the old storage after the
        // appends.
        const UiPregameSlot* moved = UiPregameSlotAt(&scene, 0);
        EXPECT_EQ(moved->model, model);
        // Still one reference for the slot and one for the test: a move must neither release the
        // model nor count it twice.
        EXPECT_EQ(model->m_refCount.load(), 2);
        ASSERT_EQ(moved->summary.items.size(), 3u);
        EXPECT_EQ(moved->summary.items[2].compositeId, 9u);
        EXPECT_EQ(moved->summary.level, 42u);
        EXPECT_TRUE(UiPregameSlotAt(&scene, 1)->summary.items.empty());
    }
    // Releasing the record drops the slot's reference.
    EXPECT_EQ(model->m_refCount.load(), 1);
    model->DecRef();
}

TEST(UiPregameScene, TheCameraReadsEitherTheTargetsOrTheCurrentValues)
{
    UiPregameScene scene(0);
    scene.chapter = new CTestChapter(false);
    scene.yaw.target = 1.5707964f; // a quarter turn, only as the target
    scene.distance.target = 40;
    Vec3 eye, lookAt;
    // Current: pitch 0, yaw 0, distance 100, offset (-50, 75) around the focus (1, 2, 3).
    UiPregameCameraCompute(&scene, false, &eye, &lookAt);
    // With yaw 0 the offset's -50 runs along y and its 75 is taken off z: 2 - 50 = -48 and 3 - 75
    // = -72. The eye stands 100 further along y, at 52.
    EXPECT_FLOAT_EQ(lookAt.x, 1);
    EXPECT_FLOAT_EQ(lookAt.y, -48);
    EXPECT_FLOAT_EQ(lookAt.z, -72);
    EXPECT_FLOAT_EQ(eye.x, 1);
    EXPECT_FLOAT_EQ(eye.y, 52);
    EXPECT_FLOAT_EQ(eye.z, -72);
    UiPregameCameraCompute(&scene, true, &eye, &lookAt);
    // A quarter turn puts the offset on x: 1 - 50 = -49, and the eye at the target distance of 40
    // is at -49 + 40 = -9. The float angle is not exact, hence the tolerance.
    EXPECT_NEAR(lookAt.x, -49, 1e-4);
    EXPECT_NEAR(lookAt.y, 2, 1e-4);
    EXPECT_NEAR(eye.x, -9, 1e-4);
    EXPECT_NEAR(eye.y, 2, 1e-4);
    EXPECT_FLOAT_EQ(eye.z, -72);
}

TEST(UiPregameScene, EnteringCharacterSelectionSnapsTheCameraOnlyTheFirstTime)
{
    FrameInitializeForTests(640, 480);
    {
        // The scene lives in its own block so that it is gone before FrameShutdown.
        UiPregameScene scene(FrameCreate(0, 0, 5, FrameDefProc, 0, nullptr));
        scene.chapter = new CTestChapter(true);
        UiPregameEnterCharSelect(&scene);
        EXPECT_EQ(scene.cameraMode, UI_PREGAME_CAMERA_CHAR_SELECT);
        EXPECT_NE(FrameGetChild(scene.frameId, 1), 0u);
        EXPECT_FLOAT_EQ(scene.pitch.current, 0.0190058f);
        EXPECT_FLOAT_EQ(scene.distance.current, 100);

        // Once the camera is the selection camera nothing is retargeted or snapped.
        scene.pitch = {1, 0.5f, 0.25f, 0};
        scene.distance = {1, 30, 60, 0};
        // Removes the first entry's child while cameraMode still names the selection camera, so
        // the second call is told apart by the mode alone.
        FrameDestroy(FrameGetChild(scene.frameId, 1));
        UiPregameEnterCharSelect(&scene);
        EXPECT_FLOAT_EQ(scene.pitch.current, 0.5f);
        EXPECT_FLOAT_EQ(scene.pitch.target, 0.25f);
        EXPECT_FLOAT_EQ(scene.distance.target, 60);
    }
    FrameShutdown();
}
