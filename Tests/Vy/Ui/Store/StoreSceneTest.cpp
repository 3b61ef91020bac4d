// The store backdrop: which model and colour each state and shown item choose, the music of an
// item's family, the springs that blend one scene into the next, and the overlay's band.
#include "Vy/Ui/Store/StoreCatalog.h"
#include "Vy/Ui/Store/StoreScene.h"
#include "Vy/Ui/Store/StoreWindow.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{

struct IMusic
{
    static inline std::vector<std::pair<int32_t, uint32_t>> s_calls;
    static void Set(int32_t state, int32_t value) { s_calls.push_back({state, (uint32_t)value}); }
};

class StoreSceneFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        IMusic::s_calls.clear();
        StoreSceneSetMusicProc(IMusic::Set);
        // A default HModel for each id lets Load and Select run without model data.
        StoreSceneSetModelLoader([](uint32_t) { return HModel(); });
    }
    // The hooks are set through free functions, not on a scene, so they would stay in place for
    // later tests unless reset here.
    void TearDown() override
    {
        StoreSceneSetMusicProc(nullptr);
        StoreSceneSetModelLoader(nullptr);
    }
};

// The critically damped step, written out from its definition.
void IDamp(float* current, float* velocity, float target, float smooth, float dt)
{
    // smooth must not be 0. With smooth 0.25 and dt 0.05, omega is 8, x is 0.4 and k is about
    // 0.671, close to e^-0.4.
    const float omega = 2.0f / smooth, x = omega * dt;
    const float k = 1.0f / (1.0f + x + x * x / 2.0f + x * x * x / 6.0f);
    const float change = *current - target;
    // Uses the velocity from before the step; both results below need this same value. A first
    // step from rest at 0 towards 1 gives temp -0.4 and lands at about 0.061.
    const float temp = (*velocity + omega * change) * dt;
    *current = target + (change + temp) * k;
    *velocity = (*velocity - omega * temp) * k;
}

TEST_F(StoreSceneFixture, StatesAndShownItemsChooseTheirModelColourAndMusic)
{
    // A shown item with a row overrides the state's scene: checkout alone gives model 0, checkout
    // with item 14 gives model 3. Music 0 means that no music call is expected.
    const struct
    {
        int32_t state;
        uint32_t item;
        unsigned model;
        float r, g, b;
        uint32_t music;
    } cases[] = {
        // The start page keeps its own scene whatever item was shown.
        {STORE_STATE_DISPLAY, 7, 0, 77, 37, 26, 0},
        {STORE_STATE_DISPLAY, STORE_ITEM_NONE, 0, 77, 37, 26, 0},
        // Items without a row keep the state's scene and the music.
        {STORE_STATE_STORE_CAMPAIGN, 20, 1, 95, 66, 22, 0},
        {STORE_STATE_STORE_UPGRADE, 49, 4, 37, 75, 43, 0},
        {STORE_STATE_STORE_UPGRADE, 30, 4, 37, 75, 43, 0},
        {STORE_STATE_CHECKOUT, STORE_ITEM_NONE, 0, 4, 16, 97, 0},
        {STORE_STATE_CONFIRMATION, STORE_ITEM_NONE, 4, 95, 66, 22, 0},
        {STORE_STATE_GET_CATALOG, STORE_ITEM_NONE, 0, 0, 51, 153, 0},
        {STORE_STATE_PROMO, STORE_ITEM_NONE, 2, 60, 25, 39, 0},
        // The four families, at their edges.
        {STORE_STATE_STORE_CAMPAIGN, 0, 0, 4, 16, 97, 0xa916deda},
        {STORE_STATE_STORE_CAMPAIGN, 48, 0, 4, 16, 97, 0xa916deda},
        {STORE_STATE_STORE_UPGRADE, 27, 0, 4, 16, 97, 0xa916deda},
        {STORE_STATE_STORE_UPGRADE, 28, 1, 95, 66, 22, 0x41bdbc26},
        {STORE_STATE_STORE_CAMPAIGN, 13, 1, 95, 66, 22, 0x41bdbc26},
        {STORE_STATE_STORE_CAMPAIGN, 29, 3, 113, 63, 106, 0x6838b489},
        {STORE_STATE_CHECKOUT, 14, 3, 113, 63, 106, 0x6838b489},
        {STORE_STATE_STORE_CAMPAIGN, 17, 2, 60, 25, 39, 0xf1145736},
    };
    for (const auto& c : cases)
    {
        StoreSceneChoice choice;
        StoreSceneChoose(c.state, c.item, &choice);
        EXPECT_EQ(choice.model, c.model) << c.state << " " << c.item;
        EXPECT_EQ(choice.color[0], c.r) << c.state << " " << c.item;
        EXPECT_EQ(choice.color[1], c.g) << c.state << " " << c.item;
        EXPECT_EQ(choice.color[2], c.b) << c.state << " " << c.item;
        EXPECT_EQ(choice.music, c.music) << c.state << " " << c.item;

        // Drops the previous case's call, so that the exact comparison below sees this case's
        // Select alone.
        IMusic::s_calls.clear();
        CStoreScene scene;
        scene.Select(c.state, c.item);
        // No Step has run yet, so only the targets have moved: 1 for the chosen model and 0 for
        // the others.
        for (unsigned i = 0; i < STORE_SCENE_MODELS; ++i)
            EXPECT_EQ(scene.Fade(i).target, i == c.model ? 1.0f : 0.0f) << i;
        EXPECT_EQ(scene.Color().target[2], c.b);
        if (c.music)
        {
            EXPECT_EQ(IMusic::s_calls, (std::vector<std::pair<int32_t, uint32_t>>{{4, c.music}}));
        }
        else
        {
            EXPECT_TRUE(IMusic::s_calls.empty());
        }
    }
}

TEST_F(StoreSceneFixture, AQuickSecondChangeBlendsFromWhereTheFirstStands)
{
    CStoreScene scene;
    // Nothing shows before the first choice; the colour starts at (1, 0, 0).
    for (unsigned i = 0; i < STORE_SCENE_MODELS; ++i)
        EXPECT_EQ(scene.Fade(i).current, 0.0f);
    EXPECT_EQ(scene.Color().current[0], 1.0f);

    // Hand-stepped copies of the scene's springs, each a value with its velocity; red starts at 1
    // like the scene's colour.
    float fade3 = 0, v3 = 0, fade0 = 0, v0 = 0, red = 1, vr = 0;
    scene.Select(STORE_STATE_STORE_CAMPAIGN, 15); // model 3
    for (int frame = 0; frame < 3; ++frame)
    {
        scene.Step(0.05f);
        IDamp(&fade3, &v3, 1, 0.25f, 0.05f);
        // Colour uses a smoothing of 1 against 0.25 for the fades, so it moves more slowly.
        IDamp(&red, &vr, 113, 1.0f, 0.05f);
    }
    EXPECT_NEAR(scene.Fade(3).current, fade3, 1e-5f);
    EXPECT_NEAR(scene.Color().current[0], red, 1e-3f);
    // Three steps bring the fade to about 0.34; these bounds make sure the next change really
    // interrupts a blend.
    EXPECT_GT(fade3, 0.2f);
    EXPECT_LT(fade3, 0.9f);

    scene.Select(STORE_STATE_DISPLAY, 15); // model 0 again, half-way through the first fade
    scene.Step(0.05f);
    // The velocity carries over the change of target: the fade still rises, from about 0.34 to
    // 0.41, before it turns back. Restarting from rest would give about 0.32.
    IDamp(&fade3, &v3, 0, 0.25f, 0.05f);
    IDamp(&fade0, &v0, 1, 0.25f, 0.05f);
    EXPECT_NEAR(scene.Fade(3).current, fade3, 1e-5f);
    EXPECT_NEAR(scene.Fade(0).current, fade0, 1e-5f);
    // Ten seconds in all, 40 times the fade smoothing and 10 times the colour's, enough for both
    // to settle.
    for (int frame = 0; frame < 200; ++frame)
        scene.Step(0.05f);
    EXPECT_NEAR(scene.Fade(3).current, 0.0f, 1e-3f);
    EXPECT_NEAR(scene.Fade(0).current, 1.0f, 1e-3f);
    EXPECT_NEAR(scene.Color().current[1], 37.0f, 1e-2f);
}

TEST_F(StoreSceneFixture, TheOverlayCoversThePagesAndLeavesABandInTheProductStates)
{
    const struct
    {
        int32_t state;
        bool shown;
        float band;
    } cases[] = {{STORE_STATE_CHECKOUT, true, 0},        {STORE_STATE_CONFIRMATION, true, 0},
                 {STORE_STATE_GET_CATALOG, true, 0},     {STORE_STATE_PROMO, false, 0},
                 {STORE_STATE_DISPLAY, false, 0},        {STORE_STATE_STORE_CAMPAIGN, true, 105},
                 {STORE_STATE_STORE_UPGRADE, true, 105}};
    for (const auto& c : cases)
    {
        // The band is compared only where an overlay is shown; for the other states just the false
        // result counts.
        float band = -1;
        EXPECT_EQ(StoreSceneOverlayBand(c.state, &band), c.shown) << c.state;
        if (c.shown)
        {
            EXPECT_EQ(band, c.band) << c.state;
        }
    }
}

TEST_F(StoreSceneFixture, ReleasingTheLoadedSceneRestoresTheStoresMusic)
{
    {
        CStoreScene scene;
        scene.Release(); // never loaded: the music is not the scene's to restore
    }
    // Checked after the scene's scope has closed, so its destructor must stay silent too.
    EXPECT_TRUE(IMusic::s_calls.empty());
    CStoreScene scene;
    scene.Load();
    scene.Select(STORE_STATE_STORE_CAMPAIGN, 8);
    scene.Release();
    // Exactly two calls, in order: item 8's music from Select, then the restored one from Release.
    EXPECT_EQ(IMusic::s_calls, (std::vector<std::pair<int32_t, uint32_t>>{{4, 0x41bdbc26}, {4, 0xf1145736}}));
}

} // namespace
