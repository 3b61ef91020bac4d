#include "Vy/Ui/Map/GmMapAreaLayers.h"

#include "Engine/Gr/GrBuild.h"
#include "Engine/Gr/GrDevice.h"
#include "Engine/Gr/GrModel.h"
#include "Tests/Support/Gr/GrTestCore.h"
#include "Tests/Vy/Ui/Map/GmMapLayerTestSupport.h"
#include "Vy/Const/ConstMission.h"
#include "Vy/Mission/MissionCli.h"
#include "Vy/Ui/Map/GmMapViewport.h"

#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <vector>

namespace
{

constexpr float ABSENT = std::numeric_limits<float>::infinity();

// The game as the area layers see it: an area of 200 x 100 map units at (1000, 1000) on world 1,
// over a map whose world rectangle is 19200 x 9600 units (200 x 100 map units of 96); the active
// quest, the party flag, the heroes, the markers and the explored cells.
struct LayersFake
{
    GmMapMissionRow row{};
    bool questActive = false;
    uint32_t questId = 0;
    Vec2 questAt{ABSENT, ABSENT};
    Vec2 partyFlag{ABSENT, ABSENT};
    std::vector<CharHero> heroes;
    std::vector<CharMarker> markers;
    CharMapDims exploredDims{0, 0};
    std::vector<uint32_t> explored;
};

LayersFake* s_layersFake = nullptr;

const GmMapWorld kLayersGame = {
    [](uint32_t, GmMapMissionRow* out) {
        *out = s_layersFake->row;
        return true;
    },
    [](unsigned) -> uint32_t { return MISSIONS; },
    []() -> uint32_t { return MISSION_MAP_GAME; },
    []() -> uint32_t { return 1; },
    []() -> uint32_t { return 7; },
    []() -> uint32_t { return 0; },
    [] { return false; },
    [] { return CharBitSet{nullptr, 0}; },
    []() -> uint32_t { return 0; },
    []() -> uint32_t { return MISSIONS; },
    []() -> uint32_t { return 0; },
    [] { return s_layersFake->exploredDims; },
    [] { return CharBitSet{s_layersFake->explored.data(), (unsigned)s_layersFake->explored.size()}; },
    [] { return Rect{0, 0, 19200, 9600}; },
    [](uint32_t) -> const GuildCliLocation* { return nullptr; },
};

const GmMapLayerWorld kLayersWorld = {
    [](uint32_t* id, Vec2* at) {
        *id = s_layersFake->questId;
        *at = s_layersFake->questAt;
        return s_layersFake->questActive;
    },
    [] { return s_layersFake->partyFlag; },
    [](unsigned* cursor) -> const CharHero* {
        return *cursor < s_layersFake->heroes.size() ? &s_layersFake->heroes[(*cursor)++] : nullptr;
    },
    [](unsigned* cursor, CharMarker* out) {
        if (*cursor >= s_layersFake->markers.size())
            return 0;
        *out = s_layersFake->markers[(*cursor)++];
        return 1;
    },
    &maptest::kNoChunksEnv,
};

CharHero Hero(uint32_t agent, float x, float y)
{
    CharHero h{};
    h.agent = agent;
    memcpy(&h.point[0], &x, 4);
    memcpy(&h.point[1], &y, 4);
    return h;
}

CharMarker Marker(float x, float y, uint32_t flags)
{
    CharMarker m{};
    m.location = {x, y, 0, 0};
    m.value1 = flags;
    return m;
}

CharChallengeMsg Quest(uint32_t id, float x, float y)
{
    return {id, {x, y, 0, 0}, 0, 0};
}

class GmMapAreaLayersTest : public GrCoreTest
{
protected:
    void SetUp() override
    {
        GrCoreTest::SetUp();
        m_device = GrDeviceCreate(GR_INTERFACE_GLES3, 0, HGrDevice());
        s_layersFake = &m_fake;
        m_fake.row.world = 1;
        m_fake.row.successor = MISSIONS;
        m_fake.row.gameRect = {1000, 1000, 1200, 1100};
        GmMapSetWorld(&kLayersGame);
        GmMapLayerSetWorld(&kLayersWorld);
    }
    void TearDown() override
    {
        GmMapLayerSetWorld(nullptr);
        GmMapSetWorld(nullptr);
        s_layersFake = nullptr;
        HandleClose(m_device);
        GrCoreTest::TearDown();
    }
    LayersFake m_fake;
    HGrDevice m_device;
};

TEST_F(GmMapAreaLayersTest, TheTravelMarksStartAtTheMapsSouthWestCornerInAnAreaTallerThanTheMap)
{
    // The map is 100 map units tall and converts from the area's top (1000): its south-west
    // corner, where the marks' grid starts, is (1000, 1100), not the area's lower left.
    m_fake.row.gameRect = {1000, 1000, 1200, 1500};
    GmMapViewportZoomable viewport(1);
    GmMapMissionLayer layer(&viewport);
    EXPECT_FLOAT_EQ(layer.View().MarkOrigin().x, 1000);
    EXPECT_FLOAT_EQ(layer.View().MarkOrigin().y, 1100);
}

TEST_F(GmMapAreaLayersTest, TheQuestMarkerFollowsTheActiveQuestOnly)
{
    m_fake.questActive = true;
    m_fake.questId = 5;
    m_fake.questAt = {9600, 4800}; // the middle of the map: (1100, 1050) on the world map
    GmMapViewportZoomable viewport(1);
    GmMapMissionLayer layer(&viewport);
    EXPECT_EQ(layer.View().Selection(), 5);
    EXPECT_FLOAT_EQ(layer.View().MarkerPosition(1).x, 1100);
    EXPECT_FLOAT_EQ(layer.View().MarkerPosition(1).y, 1050);
    EXPECT_EQ(layer.View().MarkerPosition(0).x, ABSENT);

    // Another quest's update leaves the marker alone; the active one's moves it.
    CharChallengeMsg other = Quest(6, 0, 0);
    layer.OnUiMsg(CHAR_MSG_QUEST_ACTIVE_MOVED, &other);
    EXPECT_EQ(layer.View().Selection(), 5);
    CharChallengeMsg moved = Quest(5, 0, 9600);
    layer.OnUiMsg(CHAR_MSG_QUEST_LOCATED, &moved);
    EXPECT_FLOAT_EQ(layer.View().MarkerPosition(1).x, 1000);
    EXPECT_FLOAT_EQ(layer.View().MarkerPosition(1).y, 1000);
    // A quest without a location shows no marker.
    CharChallengeMsg lost = Quest(5, ABSENT, ABSENT);
    layer.OnUiMsg(CHAR_MSG_QUEST_LOCATED, &lost);
    EXPECT_EQ(layer.View().MarkerPosition(1).x, ABSENT);

    // Removing another quest keeps the selection; removing the selected one clears both markers.
    layer.OnUiMsg(CHAR_MSG_QUEST_ACTIVATED, &moved);
    layer.OnUiMsg(CHAR_MSG_QUEST_REMOVED, (const void*)(uintptr_t)6);
    EXPECT_EQ(layer.View().Selection(), 5);
    layer.OnUiMsg(CHAR_MSG_QUEST_REMOVED, (const void*)(uintptr_t)5);
    EXPECT_EQ(layer.View().Selection(), -1);
    EXPECT_EQ(layer.View().MarkerPosition(1).x, ABSENT);

    // With no quest active any update sets the marker; the active quest cleared clears it.
    m_fake.questActive = false;
    layer.OnUiMsg(CHAR_MSG_QUEST_ADDED, &other);
    EXPECT_EQ(layer.View().Selection(), 6);
    layer.OnUiMsg(CHAR_MSG_QUEST_ACTIVE_OTHER, nullptr);
    EXPECT_EQ(layer.View().Selection(), -1);
}

TEST_F(GmMapAreaLayersTest, AFlagNearAnExploredMarkerShowsItsLowerPicture)
{
    // Explored: the cells of the map's west half (x below 1100, 34 cells of 32 units).
    m_fake.exploredDims = {64, 64};
    m_fake.explored.assign(64 * 64 / 32, 0);
    for (unsigned y = 0; y < 64; ++y)
        m_fake.explored[y * 2 + 1] = 0x3; // cells 32 and 33 of every row
    m_fake.markers = {Marker(960, 4800, 0)}; // map (1010, 1050): cell 31, unexplored
    m_fake.heroes = {Hero(11, ABSENT, ABSENT)};
    m_fake.partyFlag = {1000, 4800};
    GmMapViewportZoomable viewport(1);
    GmMapFlagLayer flags(&viewport);
    EXPECT_FALSE(flags.FlagNear(0)); // the only marker lies in unexplored land
    EXPECT_FALSE(IGrModelFromHandle(flags.FlagModel(1))->m_submodel[0]->enabled); // no hero flag

    // A marker the server flags as always shown counts wherever it is.
    m_fake.markers.push_back(Marker(1300, 4800, 1));
    const CharLocation near{1000 + 383, 4800, 0, 0};
    flags.OnUiMsg(GM_MAP_MSG_PARTY_FLAG, &near);
    EXPECT_TRUE(flags.FlagNear(0));
    const CharLocation far{1300 + 384, 4800, 0, 0};
    flags.OnUiMsg(GM_MAP_MSG_PARTY_FLAG, &far);
    EXPECT_FALSE(flags.FlagNear(0));

    // A marker at negative map coordinates lies outside the explored grid: unexplored, not an
    // error.
    m_fake.markers = {Marker(-100000, -100000, 0)};
    const CharLocation corner{-100000, -100000, 0, 0};
    flags.OnUiMsg(GM_MAP_MSG_PARTY_FLAG, &corner);
    EXPECT_FALSE(flags.FlagNear(0));
}

TEST_F(GmMapAreaLayersTest, HeroFlagsTakeTheirHeroesPlaces)
{
    m_fake.heroes = {Hero(11, 100, 100), Hero(12, ABSENT, ABSENT), Hero(13, 300, 300)};
    GmMapViewportZoomable viewport(1);
    GmMapFlagLayer flags(&viewport);
    EXPECT_FALSE(IGrModelFromHandle(flags.FlagModel(0))->m_submodel[0]->enabled); // no party flag
    EXPECT_EQ(flags.FlagPosition(1).x, 100);
    EXPECT_EQ(flags.FlagPosition(2).x, ABSENT);
    EXPECT_EQ(flags.FlagPosition(3).x, 300);
    EXPECT_TRUE(IGrModelFromHandle(flags.FlagModel(3))->m_submodel[0]->enabled);

    const float second[2] = {500, 600};
    uint32_t msg[3] = {12, 0, 0};
    memcpy(&msg[1], second, 8);
    flags.OnUiMsg(GM_MAP_MSG_HERO_FLAG, msg);
    EXPECT_EQ(flags.FlagPosition(2).x, 500);
    EXPECT_TRUE(IGrModelFromHandle(flags.FlagModel(2))->m_submodel[0]->enabled);
    // An agent that is no hero (with three heroes there) changes nothing.
    const float elsewhere = 700;
    msg[0] = 99;
    memcpy(&msg[1], &elsewhere, 4);
    flags.OnUiMsg(GM_MAP_MSG_HERO_FLAG, msg);
    EXPECT_EQ(flags.FlagPosition(0).x, ABSENT);
    EXPECT_EQ(flags.FlagPosition(1).x, 100);
    EXPECT_EQ(flags.FlagPosition(2).x, 500);
    EXPECT_EQ(flags.FlagPosition(3).x, 300);
}

} // namespace
