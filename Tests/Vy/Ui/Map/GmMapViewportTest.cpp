#include "Vy/Ui/Map/GmMapViewport.h"

#include "Vy/Const/ConstMission.h"
#include "Vy/Mission/MissionCli.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace
{

// The game as the viewport sees it: one mission row, the map's world rectangle, the world's
// bounds, the map zoom, the agent and the frame's rectangle on screen.
struct ViewportFake
{
    GmMapMissionRow row{};
    uint32_t kind = MISSION_MAP_GAME;
    bool observer = false;
    uint32_t flags = 0;
    Rect mapRect{-9600, -4800, 9600, 4800};
    GmMapRect bounds{0, 0, 4000, 3000};
    float zoom = 1;
    bool hasAgent = false;
    Vec2 agent{0, 0};
    uint32_t observed = 0; // the marker an observer watches
    std::vector<CharMarker> markers;
    Rect frame{0, 0, 100, 100};
};

ViewportFake* s_viewFake = nullptr;

const GmMapWorld kViewportGame = {
    [](uint32_t mission, GmMapMissionRow* out) {
        *out = s_viewFake->row;
        return mission == 7;
    },
    [](unsigned) -> uint32_t { return MISSIONS; },
    [] { return s_viewFake->kind; },
    []() -> uint32_t { return 1; },
    []() -> uint32_t { return 7; },
    [] { return s_viewFake->flags; },
    [] { return s_viewFake->observer; },
    [] { return CharBitSet{nullptr, 0}; },
    []() -> uint32_t { return 0; },
    []() -> uint32_t { return MISSIONS; },
    []() -> uint32_t { return 0; },
    [] { return CharMapDims{0, 0}; },
    [] { return CharBitSet{nullptr, 0}; },
    [] { return s_viewFake->mapRect; },
    [](uint32_t) -> const GuildCliLocation* { return nullptr; },
};

const GmMapViewWorld kViewportView = {
    [] { return s_viewFake->zoom; },
    [](float zoom) { s_viewFake->zoom = zoom; },
    [](uint32_t) { return s_viewFake->bounds; },
    [](Vec2* out) {
        *out = s_viewFake->agent;
        return s_viewFake->hasAgent;
    },
    [] { return s_viewFake->observed; },
    [](uint32_t markerId, CharMarker* out) {
        for (const CharMarker& m : s_viewFake->markers)
            if (m.markerId == markerId)
            {
                *out = m;
                return 1;
            }
        return 0;
    },
    [](uint32_t) { return s_viewFake->frame; },
};

class GmMapViewportTest : public testing::Test
{
protected:
    void SetUp() override
    {
        s_viewFake = &m_fake;
        m_fake.row.world = 1;
        m_fake.row.successor = MISSIONS;
        m_fake.row.gameRect = {1000, 1000, 1200, 1100};
        GmMapSetWorld(&kViewportGame);
        GmMapViewportSetWorld(&kViewportView);
    }
    void TearDown() override
    {
        GmMapViewportSetWorld(nullptr);
        GmMapSetWorld(nullptr);
        s_viewFake = nullptr;
    }
    ViewportFake m_fake;
};

TEST_F(GmMapViewportTest, TheFixedViewFitsToThePartOfItsFrameOnScreen)
{
    struct Case
    {
        Rect frame;
        Vec2 size, centre;
    };
    const Case cases[] = {
        {{0, 10, 80, 110}, {80, 100}, {60, 50}},   // cut at the left screen edge
        {{30, 10, 110, 110}, {80, 100}, {40, 50}}, // cut at the right
        {{10, 0, 110, 80}, {100, 80}, {50, 40}},   // cut at the bottom
        {{10, 30, 110, 110}, {100, 80}, {50, 60}}, // cut at the top
        {{1, 1, 101, 101}, {100, 100}, {50, 50}},  // 1 is not cut
        {{0.5f, 10, 100.5f, 110}, {100, 100}, {50, 50}},
    };
    GmMapViewportFixed view(1);
    for (const Case& c : cases)
    {
        m_fake.frame = c.frame;
        Vec2 size{100, 100}, centre{50, 50};
        view.FitToFrame(&size, &centre);
        EXPECT_FLOAT_EQ(size.x, c.size.x) << c.frame.x0 << "," << c.frame.y0;
        EXPECT_FLOAT_EQ(size.y, c.size.y) << c.frame.x0 << "," << c.frame.y0;
        EXPECT_FLOAT_EQ(centre.x, c.centre.x) << c.frame.x0 << "," << c.frame.y0;
        EXPECT_FLOAT_EQ(centre.y, c.centre.y) << c.frame.x0 << "," << c.frame.y0;
    }
    // The zoomable view takes the frame whole.
    GmMapViewportZoomable zoomable(1);
    Vec2 size{100, 100}, centre{50, 50};
    zoomable.FitToFrame(&size, &centre);
    EXPECT_EQ(size.x, 100);
    EXPECT_EQ(centre.x, 50);
}

TEST_F(GmMapViewportTest, ZoomAndCentreStayInTheirLimits)
{
    GmMapViewportZoomable view(1);
    view.SetFrameSize(400, 200);
    // Bounds 4000 x 3000 from (0, 0): the centre keeps half the visible size from the edges.
    struct Case
    {
        float zoom;
        Vec2 asked, centre;
    };
    const Case cases[] = {
        {1, {2000, 1500}, {2000, 1500}},
        {1, {10, 10}, {200, 100}},
        {1, {5000, 9000}, {3800, 2900}},
        {2, {10, 10}, {100, 50}},
        {0.5f, {10, 10}, {200, 100}}, // stored as 1
        {4, {10, 10}, {400 / 7.0f, 200 / 7.0f}}, // stored as 3.5
    };
    for (const Case& c : cases)
    {
        view.SetZoom(c.zoom);
        view.SetCenter(c.asked, true);
        EXPECT_FLOAT_EQ(m_fake.zoom, std::clamp(c.zoom, 1.0f, 3.5f));
        EXPECT_FLOAT_EQ(view.Center().x, c.centre.x) << c.zoom;
        EXPECT_FLOAT_EQ(view.Center().y, c.centre.y) << c.zoom;
    }
    // A new zoom clamps the target again: zooming out from a corner pulls the centre in.
    m_fake.zoom = 3.5f;
    view.SetCenter({10, 10}, true);
    view.SetZoom(1);
    EXPECT_FLOAT_EQ(view.Center().x, 200);
    EXPECT_FLOAT_EQ(view.Center().y, 100);
    // Bounds narrower than the view keep the centre in their middle.
    m_fake.zoom = 1;
    view.SetFrameSize(5000, 4000);
    EXPECT_FLOAT_EQ(view.ClampCenter({10, 2900}).x, 2000);
    EXPECT_FLOAT_EQ(view.ClampCenter({10, 2900}).y, 1500);
    // Without snap only the target moves; a step glides towards it.
    view.SetFrameSize(400, 200);
    view.SetCenter({2000, 1500}, true);
    view.SetCenter({3000, 1500}, false);
    EXPECT_FLOAT_EQ(view.Center().x, 2000);
    EXPECT_FLOAT_EQ(view.TargetCenter().x, 3000);
    view.Step(0.1f);
    EXPECT_GT(view.Center().x, 2000);
    EXPECT_LT(view.Center().x, 3000);
}

// Without a controlled agent the view follows the marker an observer watches, once the character
// client knows it; the agent comes first, and with neither the last point stays. The steps run in
// order on one view: map x = (world x + 9600) / 96 + 1000, map y = (4800 - world y) / 96 + 1000.
TEST_F(GmMapViewportTest, AnObserverFollowsTheWatchedMarker)
{
    struct Step
    {
        const char* what;
        bool agent;
        uint32_t observed;
        bool known;
        Vec2 follow;
        bool located = true;
    };
    const Step steps[] = {
        {"marker watched but not known", false, 6, false, {1100, 1050}},
        {"marker known", false, 6, true, {1020, 1030}},
        {"another marker, not known", false, 9, true, {1020, 1030}},
        {"nothing watched", false, 0, true, {1020, 1030}},
        {"the agent before the marker", true, 6, true, {1010, 1005}},
        {"the marker again", false, 6, true, {1020, 1030}},
        {"the agent again", true, 0, false, {1010, 1005}},
        {"known without a location", false, 6, true, {1010, 1005}, false},
    };
    m_fake.agent = {-9600 + 960, 4800 - 480};
    GmMapViewportZoomable view(1);
    for (const Step& s : steps)
    {
        m_fake.hasAgent = s.agent;
        m_fake.observed = s.observed;
        m_fake.markers.clear();
        if (s.known)
            m_fake.markers.push_back(CharMarker{6, {-9600 + 20 * 96, 4800 - 30 * 96, 0, 0}, 0, 0, 0, nullptr});
        if (!s.located)
            m_fake.markers.back().location = {INFINITY, INFINITY, 0, 0};
        const Vec2 p = view.GetFollowPoint();
        EXPECT_FLOAT_EQ(p.x, s.follow.x) << s.what;
        EXPECT_FLOAT_EQ(p.y, s.follow.y) << s.what;
    }
}

TEST_F(GmMapViewportTest, TheAreaComesFromTheMissionAndTheBoundsFromTheWorld)
{
    {
        GmMapViewportZoomable view(1);
        EXPECT_EQ(view.Area().x0, 1000);
        EXPECT_EQ(view.Area().y1, 1100);
        EXPECT_EQ(view.Bounds().x1, 4000);
        EXPECT_EQ(view.World(), 1u);
        // No agent, no marker: the follow point stays at the area's centre.
        EXPECT_FLOAT_EQ(view.GetFollowPoint().x, 1100);
        EXPECT_FLOAT_EQ(view.GetFollowPoint().y, 1050);
        // The agent at the map's top-left corner plus 10 x 5 map units.
        m_fake.hasAgent = true;
        m_fake.agent = {-9600 + 960, 4800 - 480};
        EXPECT_FLOAT_EQ(view.GetFollowPoint().x, 1010);
        EXPECT_FLOAT_EQ(view.GetFollowPoint().y, 1005);
        m_fake.hasAgent = false;
        EXPECT_FLOAT_EQ(view.GetFollowPoint().x, 1010);
        // Map to world and back through the frame.
        const Vec2 w = view.MapToWorld({1010, 1005});
        EXPECT_FLOAT_EQ(w.x, -9600 + 960);
        EXPECT_FLOAT_EQ(w.y, 4800 - 480);
        view.SetFrameSize(400, 200);
        view.SetCenter({1100, 1050}, true);
        const Vec2 corner = view.FrameToMap({1, 1}); // the frame's top right
        EXPECT_FLOAT_EQ(corner.x, 1300);
        EXPECT_FLOAT_EQ(corner.y, 950);
    }
    {
        // An area outside the world's bounds is its own bounds.
        m_fake.row.gameRect = {5000, 5000, 5100, 5100};
        GmMapViewportZoomable view(1);
        EXPECT_EQ(view.Bounds().x0, 5000);
        EXPECT_EQ(view.Bounds().y1, 5100);
    }
    {
        // No rectangles: the pin as a zero-size area, the follow point on it.
        m_fake.row.gameRect = {0, 0, 0, 0};
        m_fake.row.pinX = 300;
        m_fake.row.pinY = 400;
        GmMapViewportZoomable view(1);
        EXPECT_EQ(view.Area().x0, 300);
        EXPECT_EQ(view.Area().x1, 300);
        EXPECT_FLOAT_EQ(view.GetFollowPoint().x, 300);
        EXPECT_FLOAT_EQ(view.GetFollowPoint().y, 400);
    }
    {
        // A static image map: the map itself in cells of 96 world units.
        m_fake.row.staticMapFile = 862100;
        m_fake.flags = GM_MAP_MISSION_STATIC_IMAGE;
        m_fake.mapRect = {0, 0, 1000, 500};
        GmMapViewportFixed view(1);
        EXPECT_EQ(view.Area().x1, 10);
        EXPECT_EQ(view.Area().y1, 5);
        EXPECT_EQ(view.Bounds().x1, 10);
        view.SetFrameSize(4, 2);
        view.SetCenter({999, 999}, false);
        EXPECT_FLOAT_EQ(view.Center().x, 5);
        EXPECT_FLOAT_EQ(view.Center().y, 2.5f);
    }
}

} // namespace
