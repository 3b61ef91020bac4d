#include "Vy/Ui/Map/GmMapWindow.h"

#include "Tests/Vy/Ui/Map/GmMapLayerTestSupport.h"
#include "Base/Rtl/Prop.h"
#include "Vy/Char/CharCli.h"
#include "Vy/Mission/MissionCli.h"
#include "Vy/Party/PartyCli.h"
#include "Vy/Ui/Map/GmMapAgentLayer.h"
#include "Vy/Ui/Map/GmMapAreaLayers.h"
#include "Vy/Ui/Map/GmMapImageLayer.h"
#include "Vy/Ui/Map/GmMapMarkerLayer.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace
{

TEST(GmMapWedgeBuild, PointsFromTheWindowTowardThePin)
{
    // The content rectangle 100 x 100: the inner one runs from (5, 4) to (96, 103).
    const Rect content{0, 0, 100, 100};
    struct Case
    {
        Vec2 pin;
        Vec2 nearCorner, farRow, farColumn;
        std::vector<uint16_t> indices;
    } cases[] = {
        {{40, 40}, {5, 4}, {96, 4}, {5, 103}, {}},                       // inside: nothing
        {{-20, -30}, {5, 4}, {96, 4}, {5, 103}, {0, 2, 1, 0, 1, 3}},     // above and left
        {{150, 50}, {96, 103}, {5, 103}, {96, 4}, {0, 1, 3}},            // right only
        {{40, 104}, {5, 103}, {96, 103}, {5, 4}, {0, 2, 1}},             // below the inner bottom
        {{40, 101}, {5, 103}, {96, 103}, {5, 4}, {}},                    // below the content, but not
                                                                         // the inner bottom (y1 + 3)
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.pin.x << ", " << c.pin.y);
        const GmMapWedge w = GmMapWedgeBuild(content, c.pin);
        EXPECT_EQ(w.points[0].x, c.pin.x);
        EXPECT_EQ(w.points[0].y, c.pin.y);
        EXPECT_EQ(w.points[1].x, c.nearCorner.x);
        EXPECT_EQ(w.points[1].y, c.nearCorner.y);
        EXPECT_EQ(w.points[2].x, c.farRow.x);
        EXPECT_EQ(w.points[2].y, c.farRow.y);
        EXPECT_EQ(w.points[3].x, c.farColumn.x);
        EXPECT_EQ(w.points[3].y, c.farColumn.y);
        EXPECT_EQ(std::vector<uint16_t>(w.indices, w.indices + 3 * w.triangles), c.indices);
    }
}

// ---- The window's layers ---------------------------------------------------------------------

using namespace maptest;

// What the layers asked of the game, in order: "quest" (the area map opening), "markers" (the
// marker layer reading the marker table), "marker <id>" (one marker looked up), "agents" (the
// agent layer collecting an observed match's agents).
std::vector<std::string>* s_asked = nullptr;

const GmMapLayerWorld kWindowLayerWorld = {
    [](uint32_t*, Vec2*) {
        s_asked->push_back("quest");
        return false;
    },
    [] { return Vec2{std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity()}; },
    [](unsigned*) -> const CharHero* { return nullptr; },
    [](unsigned*, CharMarker*) { return 0; },
    &kNoChunksEnv,
};

const GmMapMarkerWorld kWindowMarkerWorld = {
    [](unsigned*, CharMarker*) {
        s_asked->push_back("markers");
        return 0;
    },
    [](uint32_t id, CharMarker*) {
        s_asked->push_back("marker " + std::to_string(id));
        return 0;
    },
    [] { return 0; },
    [](uint32_t) {},
    []() -> uint32_t { return 0; },
};

const GmMapAgentWorld kWindowAgentWorld = {
    [](uint32_t, TArray<uint32_t>*) { s_asked->push_back("agents"); },
    [](uint32_t) { return Vec2{0, 0}; },
    [](uint32_t) -> uint32_t { return 0; },
    [](uint32_t) { return false; },
    [](uint32_t) -> const uint16_t* { return nullptr; },
    []() -> uint32_t { return 0; },
    [](uint32_t, uint32_t) {},
};

class GmMapWindowLayers : public MapLayerFixture
{
protected:
    void SetUp() override
    {
        MapLayerFixture::SetUp();
        // The window asks the party, character and mission clients (frames are made on this
        // thread, driven on the interface context's).
        m_contexts = {PartyCliContextCreate(), CharCliContextCreate(), MissionCliContextCreate()};
        SetContexts(m_contexts.party, m_contexts.character, m_contexts.mission);
        InContext([this] { SetContexts(m_contexts.party, m_contexts.character, m_contexts.mission); });
        s_asked = &m_asked;
        GmMapLayerSetWorld(&kWindowLayerWorld);
        GmMapMarkerSetWorld(&kWindowMarkerWorld);
        GmMapAgentSetWorld(&kWindowAgentWorld);
    }
    void TearDown() override
    {
        if (m_window)
            InContext([this] { FrameDestroy(m_window); });
        GmMapAgentSetWorld(nullptr);
        GmMapMarkerSetWorld(nullptr);
        GmMapLayerSetWorld(nullptr);
        s_asked = nullptr;
        InContext([] { SetContexts(nullptr, nullptr, nullptr); });
        SetContexts(nullptr, nullptr, nullptr);
        PartyCliContextDestroy(m_contexts.party);
        CharCliContextDestroy(m_contexts.character);
        MissionCliContextDestroy(m_contexts.mission);
        MapLayerFixture::TearDown();
    }
    static void SetContexts(PartyCliContext* party, void* character, void* mission)
    {
        PropSetSlot(PROP_SLOT_PARTY, party);
        PropSetSlot(PROP_SLOT_CHARACTER, character);
        PropSetSlot(PROP_SLOT_MISSION, mission);
    }
    // The kinds of the layers the window builds for the fake game, in order.
    std::vector<std::string> Kinds()
    {
        std::vector<std::string> kinds;
        InContext([&] {
            std::vector<std::unique_ptr<GmMapLayer>> layers;
            GmMapWindowBuildLayers(&Viewport(), &layers);
            for (const auto& layer : layers)
                kinds.push_back(dynamic_cast<GmMapImageLayer*>(layer.get())     ? "image"
                                : dynamic_cast<GmMapMissionLayer*>(layer.get()) ? "area"
                                : dynamic_cast<GmMapFlagLayer*>(layer.get())    ? "flags"
                                : dynamic_cast<GmMapMarkerLayer*>(layer.get())  ? "markers"
                                : dynamic_cast<GmMapAgentLayer*>(layer.get())   ? "agents"
                                                                                : "?");
        });
        return kinds;
    }

    struct
    {
        PartyCliContext* party;
        void* character;
        void* mission;
    } m_contexts{};
    std::vector<std::string> m_asked;
    unsigned m_window = 0;
};

// The base is the static image for an observer, or for a mission whose row names a static map and
// whose flags have 0x40000 outside an outpost, and the view then opens at zoom 2.5; otherwise the
// area map. The markers are always there, the agents for an observer only. (The player of the fake
// game leads no party and has no heroes: no flags.)
TEST_F(GmMapWindowLayers, TheBaseFollowsTheMissionAndTheMarkersAreAlwaysThere)
{
    const struct
    {
        const char* what;
        bool observer;
        uint32_t staticMapFile, missionFlags, mapKind;
        std::vector<std::string> kinds;
        float zoom;
    } cases[] = {
        {"player", false, 0, 0, MISSION_MAP_GAME, {"area", "markers"}, 1},
        {"observer", true, 0, 0, MISSION_MAP_GAME, {"image", "markers", "agents"}, 2.5f},
        {"observer in an outpost", true, 0, 0, MISSION_MAP_OUTPOST, {"image", "markers", "agents"}, 2.5f},
        {"static map", false, 910003, GM_MAP_MISSION_STATIC_IMAGE, MISSION_MAP_GAME, {"image", "markers"}, 2.5f},
        {"static map in an outpost", false, 910003, GM_MAP_MISSION_STATIC_IMAGE, MISSION_MAP_OUTPOST,
         {"area", "markers"}, 1},
        {"static map without the flag", false, 910003, 0x20000, MISSION_MAP_GAME, {"area", "markers"}, 1},
        {"the flag without a map", false, 0, GM_MAP_MISSION_STATIC_IMAGE, MISSION_MAP_GAME, {"area", "markers"}, 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ViewFake().observer = c.observer;
        ViewFake().row.staticMapFile = c.staticMapFile;
        ViewFake().missionFlags = c.missionFlags;
        ViewFake().mapKind = c.mapKind;
        ViewFake().zoom = 1;
        EXPECT_EQ(Kinds(), c.kinds);
        EXPECT_EQ(ViewFake().zoom, c.zoom);
    }
}

// Through the window frame: opening it builds the area map and reads the marker table; a marker
// the game announces reaches the marker layer; an observer's window collects the match's agents
// each frame.
TEST_F(GmMapWindowLayers, TheWindowsLayersHearTheGame)
{
    for (const bool observer : {false, true})
    {
        SCOPED_TRACE(observer ? "observer" : "player");
        ViewFake().observer = observer;
        m_asked.clear();
        m_window = At(GmMapWindowProc, {0, 0, 200, 200});
        ASSERT_TRUE(m_window);
        InContext([] { FrameBroadcastMsg(GM_MAP_UI_MARKER, 42, 0); });
        Step();
        // The agents are collected at every frame's step, however many steps there were.
        const bool agents = std::find(m_asked.begin(), m_asked.end(), "agents") != m_asked.end();
        m_asked.erase(std::remove(m_asked.begin(), m_asked.end(), "agents"), m_asked.end());
        const std::vector<std::string> expected = observer ? std::vector<std::string>{"markers", "marker 42"}
                                                           : std::vector<std::string>{"quest", "markers", "marker 42"};
        EXPECT_EQ(m_asked, expected);
        EXPECT_EQ(agents, observer);
        InContext([this] { FrameDestroy(m_window); });
        m_window = 0;
    }
}

} // namespace
