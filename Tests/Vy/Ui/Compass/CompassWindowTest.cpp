// The compass window on the recording back end with a fake game: agents drawn as dots only
// inside the disc and at their place under the lock, the target ring only with a target, a far
// quest objective as an arrow on the rim, markers' icons only where explored and sixteen to an
// atlas, a click on the disc sent as one knot, and the received drawings, pings and flags taken
// from the game-wide messages.
#include "Tests/Vy/Ui/Controls/UiCtlTestSupport.h"

#include "Engine/Text/Text.h"
#include "Vy/Char/CharCli.h"
#include "Vy/Ui/Compass/Compass.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace
{

using namespace uitest;

struct IFake
{
    std::map<uint32_t, Vec2> agents;
    uint32_t target = 0;
    bool quest = false;
    Vec2 objective = {0, 0};
    uint32_t now = 0;
    std::vector<std::pair<uint32_t, std::vector<CompassKnot>>> sent;
    std::vector<CharMarker> markers;
    // The command flags.
    uint32_t mapKind = 1;
    std::vector<uint32_t> heroes; // agents of heroes 1, 2, ...
    bool groundHits = false;
    CharMapPoint ground = {0, 0, 0};
    std::vector<Vec2> rays;                                 // the view points asked for the ground
    std::vector<std::pair<uint32_t, CharMapPoint>> flagsSent; // {hero agent or 0, point}
    std::vector<std::pair<unsigned, bool>> groundFlags;     // {flag, set}
    unsigned sounds = 0;
    bool observing = false;
    bool leads = false; // leads a party with henchmen
    bool locked = true;
    float exploredWestOf = INFINITY; // world x beyond which nothing is explored
    bool staticMap = false;
    std::map<unsigned, Vec2> placed; // flags the character client holds when the compass is made
    uint32_t focusMarker = 0;
    bool leader = false;
    std::vector<uint32_t> heard; // interface sounds by file
};
IFake s_fake;

int IMarker(unsigned* cursor, CharMarker* out)
{
    if (*cursor >= s_fake.markers.size())
        return 0;
    *out = s_fake.markers[(*cursor)++];
    return 1;
}

constexpr uint32_t kPlayer = 1;
constexpr Vec2 kHome = {1000, 1000};

const CompassWorld s_fakeWorld = {
    [] { return kPlayer; },
    [](uint32_t agent) { return s_fake.agents.count(agent) != 0; },
    [](uint32_t agent) { return s_fake.agents.count(agent) ? s_fake.agents[agent] : Vec2{0, 0}; },
    [] { return Vec2{1, 0}; },
    [] { return s_fake.locked; },
    [](uint32_t query, std::vector<uint32_t>* out)
    {
        out->clear();
        if (query == 0x801)
            for (const auto& [agent, at] : s_fake.agents)
                out->push_back(agent);
    },
    [](uint32_t) { return 0xFF80C0FFu; },
    [] { return s_fake.target; },
    [](uint32_t* id, Vec2* objective)
    {
        *id = 5;
        *objective = s_fake.objective;
        return s_fake.quest;
    },
    [](uint32_t stroke, unsigned count, const CompassKnot* knots)
    { s_fake.sent.push_back({stroke, std::vector<CompassKnot>(knots, knots + count)}); },
    [] { return s_fake.now; },
    [](unsigned* cursor, CharMarker* out) { return IMarker(cursor, out); },
    [] { return s_fake.mapKind; },
    [](Vec2 screen, CharMapPoint* out)
    {
        s_fake.rays.push_back(screen);
        *out = s_fake.ground;
        return s_fake.groundHits;
    },
    [](unsigned k) { return k >= 1 && k <= s_fake.heroes.size() ? s_fake.heroes[k - 1] : 0u; },
    [](uint32_t agent, const CharMapPoint& point) { s_fake.flagsSent.push_back({agent, point}); },
    [](unsigned flag, const CharMapPoint* point) { s_fake.groundFlags.push_back({flag, point != nullptr}); },
    [] { ++s_fake.sounds; },
    [] { return s_fake.observing; },
    [] { return s_fake.leads; },
    nullptr,
    [] { return s_fake.staticMap; },
    [](Vec2 world) { return world.x < s_fake.exploredWestOf; },
    [](unsigned flag, Vec2* at)
    {
        const auto it = s_fake.placed.find(flag);
        if (it == s_fake.placed.end())
            return false;
        *at = it->second;
        return true;
    },
    [] { return s_fake.focusMarker; },
    [] { return s_fake.leader; },
    [](unsigned k) { return k == 1 ? TextEncodeStringArgs(TEXT_ID_LITERAL, TEXT_PARAM_LITERAL_FIRST, u"Ada", 0) : nullptr; },
    [](uint32_t file) { s_fake.heard.push_back(file); },
};

class CompassWindowTest : public UiFixture
{
protected:
    void SetUp() override
    {
        UiFixture::SetUp();
        s_fake = {};
        s_fake.agents = {{kPlayer, kHome}, {2, {kHome.x + 4400, kHome.y}}, {3, {kHome.x + 4600, kHome.y}},
                         {4, {kHome.x, kHome.y + 1000}}};
        CompassSetWorld(&s_fakeWorld);
        m_compass = At(CompassFrameProc, {100, 100, 300, 320});
        Step();
    }
    void TearDown() override
    {
        evtest::IRunInContext([this] {
            if (m_compass && FrameIsValid(m_compass))
                FrameDestroy(m_compass);
        });
        Step();
        CompassSetWorld(nullptr);
        UiFixture::TearDown();
    }

    CompassSnapshot Snapshot()
    {
        CompassSnapshot snap;
        EXPECT_TRUE(CompassGetSnapshot(m_compass, &snap));
        return snap;
    }
    static const CompassDot* Dot(const CompassSnapshot& snap, uint32_t agent)
    {
        for (const CompassDot& d : snap.dots)
            if (d.agent == agent)
                return &d;
        return nullptr;
    }

    // Chooses flag k by its command key and lets the key's timer run out; the placement drag is
    // left to the caller.
    void Choose(unsigned k)
    {
        evtest::IRunInContext([&] {
            FrameSendMsg(m_compass, COMPASS_MSG_COMMAND, k, 0);
            FrameAdvanceForTests(0.25f);
        });
        Step();
        ASSERT_EQ(Send(COMPASS_MSG_COMMAND_FLAG, 0), k);
    }
    // Moves the mouse to a point and presses and releases the left button there.
    void ClickAt(Vec2 p)
    {
        Move(p.x, p.y);
        Step();
        Down(p.x, p.y);
        Step();
        Up(p.x, p.y);
        Step();
    }
    uint32_t Send(uint32_t msg, uintptr_t wparam)
    {
        uint32_t out = 0xEEEE;
        evtest::IRunInContext([&] { FrameSendMsg(m_compass, msg, wparam, (uintptr_t)&out); });
        Step();
        return out;
    }

    // The number of models the compass adds to a content layer when redrawn.
    size_t ModelsRedrawn(unsigned layer)
    {
        Step();
        Drawn();
        FrameClearContent(m_compass);
        Step();
        return ModelsAdded(m_compass, layer).size();
    }

    unsigned m_compass = 0;
};

TEST_F(CompassWindowTest, AgentsInsideTheDiscAreDotsAndTheTargetIsRinged)
{
    Step();
    CompassSnapshot snap = Snapshot();
    EXPECT_FLOAT_EQ(snap.square.x1, 200);
    EXPECT_FLOAT_EQ(snap.square.y1, 200);
    EXPECT_NE(Dot(snap, 2), nullptr);     // 4400 units away
    EXPECT_EQ(Dot(snap, 3), nullptr);     // 4600 units away
    EXPECT_EQ(Dot(snap, kPlayer), nullptr); // the player is the arrow in the middle
    // Locked: 1000 units north is 0.0903 of the side above the middle, whatever the camera.
    const CompassDot* north = Dot(snap, 4);
    ASSERT_NE(north, nullptr);
    EXPECT_NEAR(north->at.x, 100, 1e-3f);
    EXPECT_NEAR(north->at.y, (0.5f + 1000 * 0.40625f / 4500) * 200, 1e-3f);
    const float northY = north->at.y; // the snapshot below replaces the dots
    EXPECT_FALSE(snap.ringShown);
    // The ring is the one yellow model, drawn only round a target.
    const auto ringDrawn = [&] {
        Redraw(m_compass);
        for (const auto& [model, colour] : DrawnColors())
            if (colour == 0xFFFFFF00)
                return true;
        return false;
    };
    EXPECT_FALSE(ringDrawn());
    s_fake.target = 4;
    Step();
    snap = Snapshot();
    EXPECT_TRUE(snap.ringShown);
    EXPECT_NEAR(snap.ringAt.y, northY, 1e-3f);
    EXPECT_TRUE(ringDrawn());
    s_fake.target = 0;
    EXPECT_FALSE(ringDrawn());
    s_fake.target = 4;
    Step();
    snap = Snapshot();
    // Under the lock the player is an arrow at the middle; unlocked the player is a dot there.
    EXPECT_TRUE(snap.arrowShown);
    EXPECT_NEAR(snap.arrowAt.x, 100, 1e-3f);
    EXPECT_NEAR(snap.arrowAt.y, 100, 1e-3f);
    s_fake.locked = false;
    Step();
    snap = Snapshot();
    EXPECT_FALSE(snap.arrowShown);
    EXPECT_NE(Dot(snap, kPlayer), nullptr);
}

TEST_F(CompassWindowTest, MarkersFadeNearTheMiddleAndSitOnTheRimWhenFar)
{
    // {id, offset east of the player, first value}: shown only with bit 1.
    struct Row
    {
        uint32_t id;
        float east;
        uint32_t flags;
        bool shown;
        uint32_t alpha;
        float x; // of the 200-wide square
    } rows[] = {
        {1, 3000, 3, true, 158, (0.5f + 3000 * 0.40625f / 4500) * 200},
        {2, 5000, 2, true, 191, (0.5f + 0.40625f) * 200},
        {3, 0, 3, true, 0, 100},
        {4, 1000, 1, false, 0, 0},
    };
    for (const Row& r : rows)
        s_fake.markers.push_back({r.id, {kHome.x + r.east, kHome.y, 0, 0}, r.flags, 0, 0, nullptr});
    Step();
    const CompassSnapshot snap = Snapshot();
    for (const Row& r : rows)
    {
        const auto it = std::find_if(snap.markers.begin(), snap.markers.end(), [&](const CompassDot& d) { return d.agent == r.id; });
        ASSERT_EQ(it != snap.markers.end(), r.shown) << r.id;
        if (!r.shown)
            continue;
        EXPECT_EQ(it->colour >> 24, r.alpha) << r.id;
        EXPECT_NEAR(it->at.x, r.x, 1e-2f) << r.id;
        EXPECT_NEAR(it->at.y, 100, 1e-2f) << r.id;
    }
}

TEST_F(CompassWindowTest, AFarQuestObjectiveIsAnArrowOnTheRim)
{
    s_fake.quest = true;
    s_fake.objective = {kHome.x + 10000, kHome.y};
    Step();
    CompassSnapshot snap = Snapshot();
    ASSERT_TRUE(snap.questShown);
    EXPECT_TRUE(snap.questOnRim);
    EXPECT_NEAR(snap.questAt.x, (0.5f + 0.40625f) * 200, 1e-3f);
    EXPECT_NEAR(snap.questAt.y, 100, 1e-3f);
    s_fake.objective = {kHome.x - 2000, kHome.y};
    Step();
    snap = Snapshot();
    EXPECT_FALSE(snap.questOnRim);
    EXPECT_LT(snap.questAt.x, 100);
}

TEST_F(CompassWindowTest, TheQuestStarAndThePlayersArrowDrawOverTheRoseAndTheStarFadesNearTheMiddle)
{
    // The rose is layer 5; the star and the arrow go above it, the dots and the ring below.
    s_fake.quest = true;
    s_fake.objective = {kHome.x + 10000, kHome.y};
    EXPECT_EQ(ModelsRedrawn(8), 2u);
    // On the rim the arrow is opaque white; 500 units away the star is 0.0451 of the side from
    // the middle, alpha 0.0451 x 255 / 0.1015625 = 113.
    const auto drawn = [&](uint32_t colour) {
        Redraw(m_compass);
        for (const auto& [model, c] : DrawnColors())
            if (c == colour)
                return true;
        return false;
    };
    EXPECT_TRUE(drawn(0xFFFFFFFF));
    s_fake.objective = {kHome.x + 500, kHome.y};
    Step();
    EXPECT_TRUE(drawn(113u << 24 | 0xFFFFFF));
}

TEST_F(CompassWindowTest, MarkersShowWhereExploredAndTakeAnAtlasForEachSixteenIcons)
{
    // Sixteen markers east of the player, 100 units apart, and one west; east of x + 1000 is
    // unexplored (markers with bit 0 show there all the same).
    for (uint32_t id = 1; id <= 16; ++id)
        s_fake.markers.push_back({id, {kHome.x + 100 * (float)id, kHome.y, 0, 0}, id == 16 ? 3u : 2u, 0, 0, nullptr});
    s_fake.exploredWestOf = kHome.x + 1000;
    const auto shown = [&] {
        std::vector<uint32_t> ids;
        for (const CompassDot& m : Snapshot().markers)
            ids.push_back(m.agent);
        return ids;
    };
    Step();
    EXPECT_EQ(shown(), (std::vector<uint32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 16}));
    EXPECT_EQ(ModelsRedrawn(9), 1u);
    // A marker changed keeps its slot.
    evtest::IRunInContext([] {
        for (uint32_t id : {1u, 10u, 16u})
            FrameBroadcastMsg(CHAR_MSG_MARKER, id, 0);
    });
    EXPECT_EQ(ModelsRedrawn(9), 1u);
    // The seventeenth icon starts a second atlas.
    s_fake.markers.push_back({17, {kHome.x - 500, kHome.y, 0, 0}, 2, 0, 0, nullptr});
    EXPECT_EQ(ModelsRedrawn(9), 2u);
    // The area explored, the markers show once the client says so; on a static map every
    // marker with the shown bit shows.
    s_fake.exploredWestOf = INFINITY;
    Step();
    EXPECT_EQ(shown().size(), 11u);
    evtest::IRunInContext([] { FrameBroadcastMsg(CHAR_MSG_MAP_EXPLORED, 0, 0); });
    Step();
    EXPECT_EQ(shown().size(), 17u);
    s_fake.exploredWestOf = kHome.x;
    s_fake.staticMap = true;
    evtest::IRunInContext([] { FrameBroadcastMsg(CHAR_MSG_MAP_EXPLORED, 0, 0); });
    Step();
    EXPECT_EQ(shown().size(), 17u);
}

TEST_F(CompassWindowTest, AClickOnTheDiscSendsOneKnotAndShowsAPing)
{
    // The disc's middle is the player's point.
    Down(200, 200);
    Step();
    Up(200, 200);
    Step();
    EXPECT_EQ(Snapshot().pings, 1u);
    s_fake.now += 300;
    Step();
    ASSERT_EQ(s_fake.sent.size(), 1u);
    ASSERT_EQ(s_fake.sent[0].second.size(), 1u);
    EXPECT_EQ(s_fake.sent[0].second[0].x, 10); // 1000 / 96 rounded
    EXPECT_EQ(s_fake.sent[0].second[0].y, 10);
    // A click outside the disc draws nothing.
    Down(102, 102);
    Step();
    Up(102, 102);
    Step();
    s_fake.now += 300;
    Step();
    EXPECT_EQ(s_fake.sent.size(), 1u);
}

TEST_F(CompassWindowTest, ReceivedDrawingsPingsAndFlags)
{
    const uint32_t knots[] = {10, 10, (uint32_t)-5, 20, 30, (uint32_t)-40};
    const CharMinimapDrawMsg draw = {77, 2, 3, knots};
    evtest::IRunInContext([&] {
        FrameBroadcastMsg(COMPASS_UI_MSG_DRAW, (uintptr_t)&draw, 0);
        const uint32_t ping[3] = {0xFFF6, 4, 0xFF00FF00}; // knot (-10, 4)
        FrameBroadcastMsg(COMPASS_UI_MSG_PING, (uintptr_t)ping, 0);
        const float flag[3] = {kHome.x + 6000, kHome.y, 0};
        FrameBroadcastMsg(COMPASS_UI_MSG_PARTY_FLAG, (uintptr_t)flag, 0);
    });
    s_fake.now += 100;
    Step();
    const CompassSnapshot snap = Snapshot();
    EXPECT_EQ(snap.strokes, 1u);
    EXPECT_EQ(snap.pings, 1u);
    // A drawing of more than 16 knots is refused.
    const CharMinimapDrawMsg tooMany = {78, 1, 17, knots};
    evtest::IRunInContext([&] {
        FrameBroadcastMsg(COMPASS_UI_MSG_DRAW, (uintptr_t)&tooMany, 0);
    });
    Step();
    EXPECT_EQ(Snapshot().strokes, 1u);
}

} // namespace

TEST_F(CompassWindowTest, ADraggedStrokeStartsWhereTheButtonWentDown)
{
    // The frame's client starts at (100, 100); its square is 200 wide, the disc's middle at
    // (200, 200). Press up left of the middle and drag down right across it.
    Down(170, 230);
    Step();
    for (int i = 1; i <= 6; ++i)
    {
        Move(170.0f + 10 * (float)i, 230.0f - 8 * (float)i);
        s_fake.now += 30;
        Step();
    }
    Up(230, 182);
    Step();
    ASSERT_EQ(Snapshot().strokes, 1u);
    s_fake.now += 300;
    Step();
    ASSERT_FALSE(s_fake.sent.empty());
    // The first knot is the press: 30 x 30 frame units up left of the player's point, in world
    // units 30 / 200 x 4500 / 0.40625 = 1661.5 each way, so 1000 - 1661.5 and 1000 + 1661.5.
    const CompassKnot first = s_fake.sent[0].second[0];
    EXPECT_EQ(first.x, (int)std::lround((1000 - 1661.54f) / 96));
    EXPECT_EQ(first.y, (int)std::lround((1000 + 1661.54f) / 96));
}

TEST_F(CompassWindowTest, AChosenFlagGoesWhereAClickOnTheViewHitsTheGroundOrWhereTheMapPoints)
{
    s_fake.heroes = {11, 22};
    // Not placing: the view's click is not the compass's.
    const float click[2] = {300, 400};
    EXPECT_EQ(Send(COMPASS_MSG_GROUND_CLICK, (uintptr_t)click), 0u);
    EXPECT_TRUE(s_fake.flagsSent.empty());
    EXPECT_TRUE(s_fake.rays.empty());

    struct Row
    {
        const char* what;
        unsigned flag;
        uint32_t msg;
        bool groundHits;
        uint32_t mapKind;     // when the click comes
        uint32_t agent;       // sent for; 0xFFFF: nothing sent
        CharMapPoint at;
    } rows[] = {
        {"party flag on the ground", 0, COMPASS_MSG_GROUND_CLICK, true, 1, 0, {1234, -567, 3}},
        {"hero 2's flag on the ground", 2, COMPASS_MSG_GROUND_CLICK, true, 1, 22, {1234, -567, 3}},
        {"a click on the sky", 1, COMPASS_MSG_GROUND_CLICK, false, 1, 0xFFFF, {}},
        {"no command outside explorable areas", 0, COMPASS_MSG_GROUND_CLICK, true, 0, 0xFFFF, {}},
        {"hero 1's flag at the map's point", 1, COMPASS_MSG_WORLD_POINT, false, 1, 11, {10, 20, 1}},
    };
    for (const Row& r : rows)
    {
        SCOPED_TRACE(r.what);
        s_fake.mapKind = 1;
        s_fake.flagsSent.clear();
        s_fake.rays.clear();
        s_fake.groundHits = r.groundHits;
        s_fake.ground = {1234, -567, 3};
        Choose(r.flag);
        s_fake.mapKind = r.mapKind;
        const CharMapPoint mapPoint = {10, 20, 1};
        if (r.msg == COMPASS_MSG_GROUND_CLICK)
        {
            EXPECT_EQ(Send(r.msg, (uintptr_t)click), 1u); // the click was the compass's
            ASSERT_EQ(s_fake.rays.size(), 1u);
            {
                EXPECT_EQ(s_fake.rays[0].x, 300);
                EXPECT_EQ(s_fake.rays[0].y, 400);
            }
        }
        else
            Send(r.msg, (uintptr_t)&mapPoint);
        if (r.agent == 0xFFFF)
            EXPECT_TRUE(s_fake.flagsSent.empty());
        else
        {
            ASSERT_EQ(s_fake.flagsSent.size(), 1u);
            EXPECT_EQ(s_fake.flagsSent[0].first, r.agent);
            EXPECT_EQ(s_fake.flagsSent[0].second.x, r.at.x);
            EXPECT_EQ(s_fake.flagsSent[0].second.y, r.at.y);
            EXPECT_EQ(s_fake.flagsSent[0].second.plane, r.at.plane);
        }
        // Placing ends with the click, whether or not it hit.
        EXPECT_EQ(Send(COMPASS_MSG_COMMAND_FLAG, 0), 8u);
        evtest::IRunInContext([] { FrameDragCancel(); });
        Step();
    }
}

TEST_F(CompassWindowTest, FlagsTheServerMovedStandOnTheMapAndShineOverAMarker)
{
    s_fake.heroes = {11, 22};
    // A marker 300 units from the party flag's point (within 12 pixels of a 256-pixel compass,
    // 519 units) and none near hero 2's.
    s_fake.markers.push_back({7, {kHome.x + 2300, kHome.y, 0, 0}, 3, 0, 0, nullptr});
    evtest::IRunInContext([&] {
        const float party[3] = {kHome.x + 2000, kHome.y, 0};
        FrameBroadcastMsg(COMPASS_UI_MSG_PARTY_FLAG, (uintptr_t)party, 0);
        uint32_t hero[4] = {22, 0, 0, 0};
        const float at[2] = {kHome.x - 2000, kHome.y};
        memcpy(hero + 1, at, sizeof at);
        FrameBroadcastMsg(COMPASS_UI_MSG_HERO_FLAG, (uintptr_t)hero, 0);
        hero[0] = 99; // not a hero of the party
        FrameBroadcastMsg(COMPASS_UI_MSG_HERO_FLAG, (uintptr_t)hero, 0);
    });
    Step();
    const std::vector<std::pair<unsigned, bool>> placed = {{0, true}, {2, true}};
    EXPECT_EQ(s_fake.groundFlags, placed);
    EXPECT_EQ(s_fake.sounds, 2u);
    CompassSnapshot snap = Snapshot();
    ASSERT_EQ(snap.flags.size(), 2u);
    EXPECT_EQ(snap.flags[0].agent, 0u);
    EXPECT_TRUE(snap.flags[0].colour == 0xFFFFFFFF); // highlighted
    EXPECT_EQ(snap.flags[1].agent, 2u);
    EXPECT_FALSE(snap.flags[1].colour == 0xFFFFFFFF);
    // Taken away: x and y infinite, plane 0.
    evtest::IRunInContext([&] {
        const float gone[3] = {INFINITY, INFINITY, 0};
        FrameBroadcastMsg(COMPASS_UI_MSG_PARTY_FLAG, (uintptr_t)gone, 0);
    });
    Step();
    EXPECT_EQ(s_fake.groundFlags.back(), (std::pair<unsigned, bool>{0, false}));
    EXPECT_EQ(s_fake.sounds, 2u);
    snap = Snapshot();
    ASSERT_EQ(snap.flags.size(), 1u);
    EXPECT_EQ(snap.flags[0].agent, 2u);
}

TEST_F(CompassWindowTest, AMarkerIsHitNearItsIconAndADroppedFlagGoesToItsPoint)
{
    s_fake.heroes = {11};
    // Marker 5 lies far east, on the rim (frame x 181.25 of the square, screen 281.25); marker 6
    // inside the disc, 3000 units west.
    static const char16_t kWell[] = u"Well";
    s_fake.markers.push_back({5, {kHome.x + 9000, kHome.y, 4, 0}, 2, 0, 0, (const uint16_t*)kWell});
    s_fake.markers.push_back({6, {kHome.x - 3000, kHome.y, 0, 0}, 2, 0, 0, nullptr});
    Step();
    // 12 pixels of 256 on a 200 square are 9.375: a point 8 pixels beyond the rim still hits the
    // marker, outside the disc; 11 pixels beyond misses both.
    const float rimX = 100 + (0.5f + 0.40625f) * 200;
    struct Row
    {
        float x;
        bool hit;
    } rows[] = {{rimX + 8, true}, {rimX + 11, false}};
    for (const Row& r : rows)
    {
        uint32_t hit = 0;
        evtest::IRunInContext([&] { hit = FrameHitTest(m_compass, {r.x, 200}); });
        Step();
        EXPECT_EQ(hit != 0, r.hit) << r.x;
    }
    // The party flag dropped on marker 5 is sent to the marker's point and plane.
    Choose(0);
    Step(); // the placement drag starts
    const auto hasTip = [&] {
        bool tip = false;
        evtest::IRunInContext([&] { tip = FrameHasTip(m_compass); });
        Step();
        return tip;
    };
    // Dragged over a marker, the flag shows the marker's name; off it, none.
    Move(rimX + 4, 202);
    Step();
    EXPECT_TRUE(hasTip());
    Move(200, 200);
    Step();
    EXPECT_FALSE(hasTip());
    Move(rimX + 4, 202);
    Step();
    Down(rimX + 4, 202);
    Step();
    Up(rimX + 4, 202);
    Step();
    ASSERT_EQ(s_fake.flagsSent.size(), 1u);
    EXPECT_EQ(s_fake.flagsSent[0].first, 0u);
    EXPECT_EQ(s_fake.flagsSent[0].second.x, kHome.x + 9000);
    EXPECT_EQ(s_fake.flagsSent[0].second.y, kHome.y);
    EXPECT_EQ(s_fake.flagsSent[0].second.plane, 4u);
    EXPECT_EQ(Send(COMPASS_MSG_COMMAND_FLAG, 0), 8u);
}

TEST_F(CompassWindowTest, AnObserversCompassGlidesAfterTheWatchedAgent)
{
    s_fake.observing = true;
    s_fake.agents[kPlayer] = {kHome.x + 3000, kHome.y};
    Step();
    Step();
    const Vec2 seen = Snapshot().view.centre;
    EXPECT_LT(seen.x, kHome.x + 3000);
    EXPECT_GE(seen.x, kHome.x);
    // A player's compass jumps.
    s_fake.observing = false;
    Step();
    EXPECT_EQ(Snapshot().view.centre.x, kHome.x + 3000);
}

TEST_F(CompassWindowTest, TheCommandButtonsShowTheirStateChooseAFlagAndClearThePlacedOnes)
{
    // The buttons' ring lies in a square of the frame's width at its top: the frame is 200 x 220
    // from (100, 100), y up, so a ring point at (dx, dy) from that square's middle (dy down) is
    // (200 + 200 dx, 320 - 200 (0.5 + dy)). r^2 = 0.2 in the ring; q = dx / r picks the button.
    const float r = std::sqrt(0.2f);
    const auto ring = [&](float q) { return Vec2{200 + 200 * q * r, 320 - 200 * (0.5f - std::sqrt(1 - q * q) * r)}; };
    const Vec2 hero1 = ring(0), hero3 = ring(0.5f), clear = ring(0.75f);
    const auto hitTest = [&](Vec2 p) {
        uint32_t hit = 0;
        evtest::IRunInContext([&] { hit = FrameHitTest(m_compass, p); });
        Step();
        return hit;
    };
    const auto images = [&] {
        std::vector<std::string> out;
        for (const std::string& line : Redraw(m_compass))
            if (line.rfind("image:256681:", 0) == 0)
                out.push_back(line.substr(13, line.find(':', 13) - 13));
        std::sort(out.begin(), out.end());
        return out;
    };
    // Without heroes there are no buttons: the ring outside the disc is not the compass's.
    EXPECT_TRUE(images().empty());
    EXPECT_EQ(hitTest(hero1), 0u);
    // A leader of henchmen may command the party flag only.
    s_fake.leads = true;
    EXPECT_EQ(images(), (std::vector<std::string>{"0@5", "21@5", "22@5", "23@5", "26@2"}));
    s_fake.leads = false;

    s_fake.heroes = {11, 22};
    EXPECT_EQ(images(), (std::vector<std::string>{"0@5", "1@5", "23@5", "26@2", "2@5"}));
    EXPECT_NE(hitTest(hero1), 0u);

    // A click on hero 1's button chooses its flag (lit while the mouse is on it).
    ClickAt(hero1);
    EXPECT_EQ(Send(COMPASS_MSG_COMMAND_FLAG, 0), 1u);
    EXPECT_EQ(images(), (std::vector<std::string>{"0@5", "13@5", "23@5", "26@2", "2@5"}));
    Send(COMPASS_MSG_COMMAND, 8); // cancel
    EXPECT_EQ(Send(COMPASS_MSG_COMMAND_FLAG, 0), 8u);

    // Hero 3's button (no third hero) takes no click.
    ClickAt(hero3);
    EXPECT_EQ(Send(COMPASS_MSG_COMMAND_FLAG, 0), 8u);

    // With the party flag placed the clear button lights and takes every placed flag away,
    // drawing no stroke.
    evtest::IRunInContext([&] {
        const float party[3] = {kHome.x + 500, kHome.y, 0};
        FrameBroadcastMsg(COMPASS_UI_MSG_PARTY_FLAG, (uintptr_t)party, 0);
    });
    Step();
    // (Hero 1's button stays lit: the disabled button under the mouse changed no hover.)
    EXPECT_EQ(images(), (std::vector<std::string>{"23@5", "24@2", "2@5", "5@5", "8@5"}));
    Move(clear.x, clear.y);
    Step();
    EXPECT_EQ(images(), (std::vector<std::string>{"1@5", "23@5", "25@2", "2@5", "8@5"}));
    ClickAt(clear);
    ASSERT_EQ(s_fake.flagsSent.size(), 1u);
    EXPECT_EQ(s_fake.flagsSent[0].first, 0u);
    EXPECT_TRUE(std::isinf(s_fake.flagsSent[0].second.x) && std::isinf(s_fake.flagsSent[0].second.y));
    s_fake.now += 300;
    Step();
    EXPECT_TRUE(s_fake.sent.empty());
}

TEST_F(CompassWindowTest, FlagsPlacedBeforeTheCompassWasMadeStandOnItUnlit)
{
    // The party flag beside a marker and hero 2's flag, already placed when the compass is made:
    // both stand on it at once, neither lit, with no sound and no word to the world's flags.
    s_fake.heroes = {11, 22};
    s_fake.markers.push_back({7, {kHome.x + 2300, kHome.y, 0, 0}, 3, 0, 0, nullptr});
    s_fake.placed = {{0, {kHome.x + 2000, kHome.y}}, {2, {kHome.x - 6000, kHome.y}}};
    evtest::IRunInContext([&] {
        FrameDestroy(m_compass);
        m_compass = 0;
    });
    Step();
    m_compass = At(CompassFrameProc, {100, 100, 300, 320});
    Step();
    const CompassSnapshot snap = Snapshot();
    ASSERT_EQ(snap.flags.size(), 2u);
    EXPECT_EQ(snap.flags[0].agent, 0u);
    EXPECT_EQ(snap.flags[1].agent, 2u);
    for (const CompassDot& flag : snap.flags)
        EXPECT_NE(flag.colour, 0xFFFFFFFFu) << flag.agent;
    // Hero 2's flag, 6000 units west, stands on the rim: 0.40625 of the 200-unit square from its
    // middle.
    const Vec2 mid = {(snap.square.x0 + snap.square.x1) / 2, (snap.square.y0 + snap.square.y1) / 2};
    EXPECT_NEAR(std::hypot(snap.flags[1].at.x - mid.x, snap.flags[1].at.y - mid.y), 0.40625f * 200, 0.01f);
    EXPECT_EQ(s_fake.sounds, 0u);
    EXPECT_TRUE(s_fake.groundFlags.empty());
    // The clear button takes them away as any placed flag.
    evtest::IRunInContext([&] { FrameSendMsg(m_compass, COMPASS_MSG_CLEAR_FLAGS, 0, 0); });
    Step();
    EXPECT_EQ(s_fake.flagsSent.size(), 2u);
}

TEST_F(CompassWindowTest, WithoutAControlledAgentTheDiscCentresOnTheFollowedMarker)
{
    s_fake.markers.push_back({9, {-3000, 7000, 0, 0}, 2, 0, 0, nullptr});
    Step();
    EXPECT_EQ(Snapshot().view.centre.x, kHome.x);
    // The player's agent gone: the marker the agent view follows is the middle.
    s_fake.agents.erase(kPlayer);
    s_fake.focusMarker = 9;
    Step();
    EXPECT_EQ(Snapshot().view.centre.x, -3000.0f);
    EXPECT_EQ(Snapshot().view.centre.y, 7000.0f);
    // Neither: the disc stays where it was.
    s_fake.focusMarker = 4321; // no such marker
    Step();
    EXPECT_EQ(Snapshot().view.centre.x, -3000.0f);
    s_fake.focusMarker = 0;
    Step();
    EXPECT_EQ(Snapshot().view.centre.y, 7000.0f);
}

TEST_F(CompassWindowTest, TheButtonsTipsNameTheFlagUnderTheMouseAndAnOverlayLiesUnderThem)
{
    const float r = std::sqrt(0.2f);
    const auto ring = [&](float q) { return Vec2{200 + 200 * q * r, 320 - 200 * (0.5f - std::sqrt(1 - q * q) * r)}; };
    const auto tip = [&](Vec2 p) {
        Move(p.x, p.y);
        Step();
        Step();
        bool shown = false;
        evtest::IRunInContext([&] { shown = FrameHasTip(m_compass); });
        Step();
        const unsigned kind = Snapshot().tipKind;
        return shown ? kind : 100 + kind;
    };
    const size_t without = ModelsRedrawn(4);
    s_fake.heroes = {11, 22};
    // The backing of the buttons comes with them, in the disc's layer.
    EXPECT_EQ(ModelsRedrawn(4), without + 1);
    // q picks the button: -0.4 the party flag, 0 hero 1, 0.2 hero 2, 0.75 the clear button.
    const Vec2 party = ring(-0.4f), hero1 = ring(0), hero2 = ring(0.2f), clear = ring(0.75f);
    const Vec2 middle = {200, 200};
    struct Case
    {
        const char* what;
        Vec2 at;
        bool leader, partyPlaced;
        unsigned kind; // 100 + 7: no tip
    };
    const Case cases[] = {
        {"hero 1", hero1, false, false, 4},
        {"hero 2", hero2, false, false, 5},
        {"party flag", party, false, false, 2},
        {"off the buttons", middle, false, false, 107},
        {"party flag, the leader", party, true, false, 3},
        {"clear, nothing placed: no button", clear, true, false, 107},
        {"party flag placed", party, true, true, 1},
        {"clear, a flag placed", clear, true, true, 0},
        {"off again", middle, true, true, 107},
    };
    for (const Case& c : cases)
    {
        s_fake.leader = c.leader;
        if (c.partyPlaced && !Snapshot().flags.size())
        {
            evtest::IRunInContext([&] {
                const float at[3] = {kHome.x + 500, kHome.y, 0};
                FrameBroadcastMsg(COMPASS_UI_MSG_PARTY_FLAG, (uintptr_t)at, 0);
            });
            Step();
        }
        tip(middle);
        EXPECT_EQ(tip(c.at), c.kind) << c.what;
    }
}

TEST_F(CompassWindowTest, MarkerIdsPastTheCharacterClientsTableTakeNoIconSlot)
{
    for (const uint32_t id : {1023u, 1024u, 0xFFFFFFFFu})
        s_fake.markers.push_back({id, {kHome.x + 500, kHome.y, 0, 0}, 3, 0, 0, nullptr});
    Step();
    const CompassSnapshot snap = Snapshot();
    ASSERT_EQ(snap.markers.size(), 1u);
    EXPECT_EQ(snap.markers[0].agent, 1023u);
    EXPECT_EQ(ModelsRedrawn(9), 1u);
}

TEST_F(CompassWindowTest, AGuidePathFromAnotherFrameShowsAsAStrokeUntilReplacedByNone)
{
    const Vec2 points[3] = {{kHome.x - 2000, kHome.y}, {kHome.x, kHome.y - 1000}, {kHome.x + 2000, kHome.y}};
    const CompassGuidePath path = {3, points};
    Send(COMPASS_MSG_GUIDE_PATH, (uintptr_t)&path);
    Step();
    EXPECT_EQ(Snapshot().strokes, 1u);
    // A second path replaces the first; none takes it away.
    Send(COMPASS_MSG_GUIDE_PATH, (uintptr_t)&path);
    Step();
    EXPECT_EQ(Snapshot().strokes, 1u);
    const CompassGuidePath none = {0, nullptr};
    Send(COMPASS_MSG_GUIDE_PATH, (uintptr_t)&none);
    Step();
    EXPECT_EQ(Snapshot().strokes, 0u);
    EXPECT_TRUE(s_fake.sent.empty()); // nothing goes to the party
}

TEST_F(CompassWindowTest, APingSoundsWhileTheCompassShowsAndANewObjectiveIsAnnounced)
{
    // A click's ping, then one from the party: each sounds once.
    ClickAt({200, 200});
    EXPECT_EQ(s_fake.heard, (std::vector<uint32_t>{63533}));
    evtest::IRunInContext([] {
        const uint32_t ping[3] = {10, 10, 0};
        FrameBroadcastMsg(COMPASS_UI_MSG_PING, (uintptr_t)ping, 0);
    });
    Step();
    EXPECT_EQ(s_fake.heard, (std::vector<uint32_t>{63533, 63533}));
    // Hidden, the compass takes pings in silence.
    evtest::IRunInContext([&] {
        FrameShow(m_compass, false);
        const uint32_t ping[3] = {12, 10, 0};
        FrameBroadcastMsg(COMPASS_UI_MSG_PING, (uintptr_t)ping, 0);
    });
    Step();
    Step();
    EXPECT_EQ(s_fake.heard.size(), 2u);
    EXPECT_EQ(Snapshot().pings, 3u);
    // An objective set with a place is announced; one without a place is not.
    s_fake.heard.clear();
    evtest::IRunInContext([] {
        CharChallengeMsg msg = {5, {kHome.x + 800, kHome.y, 0, 0}, 0, 0};
        FrameBroadcastMsg(CHAR_MSG_QUEST_ADDED, (uintptr_t)&msg, 0);
        msg.location = {INFINITY, INFINITY, 0, 0};
        FrameBroadcastMsg(CHAR_MSG_QUEST_ADDED, (uintptr_t)&msg, 0);
    });
    Step();
    EXPECT_EQ(s_fake.heard, (std::vector<uint32_t>{122702}));
}
