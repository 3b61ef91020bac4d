// A left click on the world as the player makes it: the button goes in as the OS hands it over,
// crosses the event layer and the frame system's mouse routing to the game view, and the movement
// input casts the camera's ray through the clicked point against the map's own terrain (a tilted
// plane, loaded through the terrain's codec) and tells the character client to walk to the point
// it hit (what it sends as message 62). The expected point comes from the camera alone: the ray
// through the clicked pixel, worked out here from the eye, the target, the up direction (0, 0, -1)
// and the view's field of view rule, meets the plane the terrain was made from; and the terrain's
// own height at the point that went out lies on that ray.
#include "Tests/Engine/Frame/FrameInputSupport.h"

#include "Base/Rtl/Prop.h"
#include "Engine/Map/Map.h"
#include "Engine/Map/MapComponent.h"
#include "Engine/Map/MapFile.h"
#include "Engine/Map/MapQuery.h"
#include "Engine/Map/Services/MsProgress.h"
#include "Engine/Map/Terrain/Trn.h"
#include "Engine/Map/Terrain/TrnQuery.h"
#include "Tests/Support/TerrainWriter.h"
#include "Tests/Support/Ui/CamWorldFake.h"
#include "Tests/Support/Ui/ViewWorldQuiet.h"
#include "Tests/Support/Ui/HudWorldFake.h"
#include "Vy/Pref/Pref.h"
#include "Vy/Ui/Camera/GmCamera.h"
#include "Vy/Ui/Camera/GmWalk.h"
#include "Vy/Ui/GameView/GmView.h"
#include "Vy/Ui/GameView/GmViewMsgs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{

constexpr float kClickSample = 96.0f;
constexpr unsigned kClickSide = 64; // samples: 2 x 2 chunks over (0, 0) .. (6144, 6144)

// The ground: a plane rising to the north and falling to the east (z grows downward).
double ClickPlaneZ(double x, double y)
{
    return -300.0 + x / kClickSample - 2.0 * y / kClickSample;
}

// The view's camera: south of the middle, above the ground, looking north and down.
const Vec3 kClickEye = {3072, 1000, -2000};
const Vec3 kClickTarget = {3072, 3500, -300};
constexpr float kClickFov = 1.3f;

struct IClickState
{
    MapData* map = nullptr;
    unsigned game = 0;
    unsigned view = 0;
    uint32_t entry = 0;
    std::vector<GmWalkPoint> points;
};
IClickState* s_click = nullptr;

const GmViewWorld s_clickViewWorld = []
{
    GmViewWorld world = ViewWorldQuiet();
    world.player = []() { return 7u; };                         // the local player
    world.prefFlag = [](unsigned pref) { return pref == 23; }; // click-to-move on
    return world;
}();

// The movement input's world: the map's own ray, and a character client that records the point.
GmWalkWorld s_clickWalkWorld;

void IClickLoadTerrain()
{
    TrnRegister();
    const Rect rect = {0, 0, kClickSide * kClickSample, kClickSide * kClickSample};
    terrainfile::Terrain ground;
    ground.width = ground.height = kClickSide;
    // Sample row 0 lies at the rectangle's top edge.
    ground.z = [rect](unsigned x, unsigned y)
    { return (float)ClickPlaneZ((double)x * kClickSample, (double)(rect.y1 - (float)y * kClickSample)); };
    ground.tile = [](unsigned, unsigned) { return (uint8_t)0; };
    ground.tileBytes = {0};
    ground.tileTable = {0x04};
    const terrainfile::Bytes stripped = terrainfile::Stripped(ground);
    MsProgress progress;
    MsProgressInit(&progress, nullptr, 0);
    TArray<uint8_t> bloated(4096);
    ASSERT_TRUE(TrnBloat(rect, (unsigned)stripped.size(), stripped.data(), &progress, &bloated));
    const Vec2 size = {rect.x1, rect.y1};
    s_click->map = MapCreateEmpty(MAP_TYPE_CLIENT, &size, &progress);
    ASSERT_TRUE(s_click->map);
    s_click->map->params.x0 = rect.x0;
    s_click->map->params.y0 = rect.y0;
    s_click->map->params.x1 = rect.x1;
    s_click->map->params.y1 = rect.y1;
    TrnDestroy(s_click->map->terrain);
    s_click->map->terrain = TrnLoad(rect, 0, bloated.Count(), bloated.Ptr(), nullptr, &progress);
    ASSERT_TRUE(s_click->map->terrain);
    PropSetSlot(PROP_SLOT_MAP, s_click->map);
    TrnSetBudget(s_click->map->terrain, 2);
    int updates = 0;
    do
        TrnUpdate(s_click->map->terrain, kClickEye, kClickTarget, true);
    while (TrnHasWork(s_click->map->terrain) && ++updates < 100);
}

class GmViewClickTest : public intest::FrameInputFixture
{
protected:
    void SetUp() override
    {
        FrameInputFixture::SetUp();
        s_click = &m_state;
        m_camWorld.Install();
        GmWalkWorldSetForTests(nullptr);
        s_clickWalkWorld = WalkWorldQuiet();
        s_clickWalkWorld.castRay = GmWalkWorldGet().castRay; // the real one: camera and map
        s_clickWalkWorld.playerAgent = [](uint32_t player) { return player == 7 ? 1u : 0u; };
        s_clickWalkWorld.agentValid = [](uint32_t agent) { return agent == 1; };
        s_clickWalkWorld.agentPoint = [](uint32_t) { return Vec2{3072, 2000}; };
        s_clickWalkWorld.moveToPoint = [](const GmWalkPoint& p) { s_click->points.push_back(p); };
        GmWalkWorldSetForTests(&s_clickWalkWorld);
        GmViewWorldSetForTests(&s_clickViewWorld);
        GmHudWorldSetForTests(&HudWorldQuiet());
        GmMsgWorldSetForTests(&MsgWorldQuiet());
        GmKeyWorldSetForTests(&KeyWorldPlayer());
        HudQuietParts();
        GmViewResetForTests();
        evtest::IRunInContext(
            []
            {
                PrefResetForTests();
                IClickLoadTerrain();
                s_click->game = FrameCreate(0, 0, 2, FrameDefProc, 0, u"Game");
                FrameSetRect(s_click->game, {0, 0}, {1024, 768});
                s_click->view = FrameCreate(s_click->game, GM_VIEW_STYLES, 6, GmViewFrameProc,
                                            (uintptr_t)&s_click->entry, nullptr);
                FrameSetDepth(s_click->view, GM_VIEW_DEPTH);
                GmViewSetCamera(s_click->view, kClickEye, kClickTarget, kClickFov);
            });
        for (int i = 0; i < 3; ++i)
            Step();
    }

    void TearDown() override
    {
        evtest::IRunInContext(
            []
            {
                if (s_click->view && FrameIsValid(s_click->view))
                    FrameDestroy(s_click->view);
                PropSetSlot(PROP_SLOT_MAP, nullptr);
                if (s_click->map)
                    MapFreeData(s_click->map);
                MapComponentsResetForTests();
            });
        Step();
        FrameInputFixture::TearDown();
        GmCamReset();
        GmWalkWorldSetForTests(nullptr);
        GmViewWorldSetForTests(nullptr);
        GmHudWorldSetForTests(nullptr);
        GmMsgWorldSetForTests(nullptr);
        GmKeyWorldSetForTests(nullptr);
        GmHudPartsResetForTests();
        GmViewResetForTests();
        s_click = nullptr;
    }

    CamWorldFake m_camWorld;
    IClickState m_state;
};

struct IRay
{
    double origin[3], dir[3];
};

// The ray through a point of the 1024 x 768 view (frame units, y up) from the camera alone: the
// field of view is the diagonal of a 4:3 screen fitted vertically, tan(v / 2) = 3/5 tan(fov / 2),
// tan(h / 2) = aspect tan(v / 2); right is up x forward with up (0, 0, -1).
IRay ICameraRay(float x, float y)
{
    const double f[3] = {kClickTarget.x - kClickEye.x, kClickTarget.y - kClickEye.y, kClickTarget.z - kClickEye.z};
    const double fl = std::sqrt(f[0] * f[0] + f[1] * f[1] + f[2] * f[2]);
    const double fw[3] = {f[0] / fl, f[1] / fl, f[2] / fl};
    const double up[3] = {0, 0, -1};
    double r[3] = {up[1] * fw[2] - up[2] * fw[1], up[2] * fw[0] - up[0] * fw[2], up[0] * fw[1] - up[1] * fw[0]};
    const double rl = std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]);
    for (double& c : r)
        c /= rl;
    const double u[3] = {fw[1] * r[2] - fw[2] * r[1], fw[2] * r[0] - fw[0] * r[2], fw[0] * r[1] - fw[1] * r[0]};
    const double tanV = 0.6 * std::tan(kClickFov / 2.0);
    const double tanH = 1024.0 / 768.0 * tanV;
    const double sx = 2.0 * x / 1024.0 - 1, sy = 2.0 * y / 768.0 - 1;
    IRay ray = {{kClickEye.x, kClickEye.y, kClickEye.z}, {}};
    for (int i = 0; i < 3; ++i)
        ray.dir[i] = fw[i] + sx * tanH * r[i] + sy * tanV * u[i];
    return ray;
}

// Where the ray meets the plane the terrain was made from (z - x/96 + 2y/96 = -300).
void IRayOnPlane(const IRay& ray, double out[3])
{
    const auto g = [](const double p[3]) { return p[2] - p[0] / kClickSample + 2.0 * p[1] / kClickSample; };
    const double zero[3] = {0, 0, 0};
    const double g0 = g(ray.origin), gd = g(ray.dir) - g(zero);
    const double s = (-300.0 - g0) / gd;
    for (int i = 0; i < 3; ++i)
        out[i] = ray.origin[i] + s * ray.dir[i];
}

} // namespace

TEST_F(GmViewClickTest, AClickOnTheGroundWalksToThePointUnderTheCursor)
{
    struct Row
    {
        const char* name;
        float x, y; // frame units of the 1024 x 768 view, y up
    };
    const Row rows[] = {
        {"the middle", 512, 384},
        {"low on the right", 800, 150},
        {"left, above the middle", 200, 500},
    };
    for (const Row& row : rows)
    {
        m_state.points.clear();
        Down(row.x, row.y);
        Step();
        Up(row.x, row.y);
        Step();
        ASSERT_EQ(m_state.points.size(), 1u) << row.name;
        const GmWalkPoint p = m_state.points[0];
        EXPECT_EQ(p.plane, 0) << row.name;
        double expected[3];
        const IRay ray = ICameraRay(row.x, row.y);
        IRayOnPlane(ray, expected);
        // A pixel at these distances spans a few units.
        EXPECT_NEAR(p.x, expected[0], 8.0) << row.name;
        EXPECT_NEAR(p.y, expected[1], 8.0) << row.name;
        // The terrain's own height there lies on the camera's ray through the pixel.
        float altitude = NAN;
        bool found = false;
        evtest::IRunInContext([&] { found = MapQueryAltitude({p.x, p.y, 0, 0}, 0, &altitude, nullptr); });
        Step();
        ASSERT_TRUE(found) << row.name;
        const double dxy = ray.dir[0] * ray.dir[0] + ray.dir[1] * ray.dir[1];
        const double s = ((p.x - ray.origin[0]) * ray.dir[0] + (p.y - ray.origin[1]) * ray.dir[1]) / dxy;
        EXPECT_NEAR(altitude, ray.origin[2] + s * ray.dir[2], 4.0) << row.name;
    }
}

TEST_F(GmViewClickTest, AClickOnTheSkyBeyondTheMapSendsNoPoint)
{
    Down(512, 760);
    Step();
    Up(512, 760);
    Step();
    EXPECT_TRUE(m_state.points.empty());
}
