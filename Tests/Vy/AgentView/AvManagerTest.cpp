// The manager: the table by agent id, the highlight queries, the nestable selection switch,
// collecting by query and rectangle, the visibility pass and picking along a ray.
#include "Engine/Gr/GrTransform.h"
#include "Tests/Vy/AgentView/AvTestSupport.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace
{

class AvManagerTest : public AvTest
{
protected:
    // The eye over the scene and one visibility pass, as a frame draws before the cursor is read.
    void Pass()
    {
        const Vec3 eye = {0, 1000, -300}, target = {1000, 1000, 0};
        AvSetCamera(&eye, &target);
        TArray<HGrModel> models;
        ManagerGatherModels(0, &models);
    }
    uint32_t Pick(const Vec3& origin, const Vec3& dir, uint32_t query = AV_VIEW_TYPE_GADGET)
    {
        CAvAgent* view = ManagerPickAgentAlongRay(query, origin, dir);
        return view ? view->m_agentId : 0;
    }
};

} // namespace

TEST_F(AvManagerTest, TableShrinksToTheHighestRemainingView)
{
    CAvTestView* a = AddView(3, 100, 100);
    CAvTestView* b = AddView(7, 200, 100, AV_VIEW_TYPE_ITEM);
    CAvTestView* c = AddView(5, 300, 100);
    EXPECT_EQ(ManagerGetCount(), 8u);
    EXPECT_EQ(ManagerFindAgent(7), b);
    EXPECT_EQ(ManagerFindItem(7), b);
    EXPECT_EQ(ManagerFindGadget(7), nullptr);
    EXPECT_EQ(ManagerFindChar(3), nullptr);
    EXPECT_EQ(ManagerFindAgent(6), nullptr);
    EXPECT_EQ(ManagerFindAgent(800), nullptr);
    ManagerDestroyAgent(b);
    EXPECT_EQ(ManagerGetCount(), 6u);
    ManagerDestroyAgent(c);
    EXPECT_EQ(ManagerGetCount(), 4u);
    ManagerDestroyAgent(a);
    EXPECT_EQ(ManagerGetCount(), 0u);
}

TEST_F(AvManagerTest, HighlightQueriesMarkMatchingViewsAlsoWhenAddedLater)
{
    CAvTestView* gadget = AddView(1, 100, 100);
    CAvTestView* item = AddView(2, 200, 100, AV_VIEW_TYPE_ITEM);
    ManagerSetHighlightQueryA(AV_VIEW_TYPE_GADGET);
    EXPECT_TRUE(gadget->m_flags & AV_VIEW_FLAG_QUERY_A);
    EXPECT_FALSE(item->m_flags & AV_VIEW_FLAG_QUERY_A);
    CAvTestView* later = AddView(3, 300, 100);
    EXPECT_TRUE(later->m_flags & AV_VIEW_FLAG_QUERY_A) << "a view entering while A matches it";
    ManagerSetHighlightQueryB(AV_VIEW_TYPE_ITEM | AV_VIEW_TYPE_GADGET);
    EXPECT_TRUE(item->m_flags & AV_VIEW_FLAG_QUERY_B);
    ManagerSetHighlightQueryA(0);
    EXPECT_FALSE(gadget->m_flags & AV_VIEW_FLAG_QUERY_A);
    EXPECT_FALSE(later->m_flags & AV_VIEW_FLAG_QUERY_A);
}

TEST_F(AvManagerTest, SelectionReturnsWhenEveryDisableIsMatched)
{
    CAvTestView* view = AddView(1, 100, 100);
    ManagerDisableSelection();
    ManagerDisableSelection();
    EXPECT_TRUE(view->m_flags & AV_VIEW_FLAG_SELECT_OFF);
    CAvTestView* created = AddView(2, 200, 100);
    EXPECT_TRUE(created->m_flags & AV_VIEW_FLAG_SELECT_OFF) << "views made while it is off start off";
    ManagerEnableSelection();
    EXPECT_FALSE(AvSelectionIsEnabled());
    ManagerEnableSelection();
    EXPECT_TRUE(AvSelectionIsEnabled());
    EXPECT_FALSE(view->m_flags & AV_VIEW_FLAG_SELECT_OFF);
    EXPECT_FALSE(created->m_flags & AV_VIEW_FLAG_SELECT_OFF);
    // An enable at 0 goes to 1; a disable then only brings it back to 0.
    ManagerEnableSelection();
    ManagerDisableSelection();
    EXPECT_TRUE(AvSelectionIsEnabled());
}

TEST_F(AvManagerTest, CollectsNearAPointByDistanceAndQueryInTableOrder)
{
    AddView(4, 100, 100);
    AddView(2, 700, 100, AV_VIEW_TYPE_ITEM);
    AddView(6, 100, 700);
    const float z = ManagerFindAgent(4)->m_position.z;
    constexpr uint32_t BOTH = AV_VIEW_TYPE_GADGET | AV_VIEW_TYPE_ITEM;
    struct Case
    {
        Vec3 point;
        float range;
        bool flat;
        uint32_t query;
        std::vector<uint32_t> ids;
    };
    const Case cases[] = {
        {{100, 100, z}, 600, true, BOTH, {2, 4, 6}}, // a view on the range counts
        {{100, 100, z}, 599, true, BOTH, {4}},
        {{100, 100, z}, 600, true, AV_VIEW_TYPE_GADGET, {4, 6}},
        {{100, 100, z - 300}, 200, true, BOTH, {4}}, // the height counts only when not flat
        {{100, 100, z - 300}, 200, false, BOTH, {}},
        {{100, 100, z - 300}, 300, false, BOTH, {4}},
    };
    for (const Case& c : cases)
    {
        TArray<uint32_t> ids;
        ManagerCollectAgentsNear(c.query, c.point, c.range * c.range, c.flat, &ids);
        EXPECT_EQ(std::vector<uint32_t>(ids.begin(), ids.end()), c.ids) << c.range << " " << c.flat;
    }
}

TEST_F(AvManagerTest, CollectsByQueryAndByRectangleOnceEach)
{
    AddView(4, 100, 100);
    AddView(2, 2000, 2000, AV_VIEW_TYPE_ITEM);
    AddView(6, 760, 100, AV_VIEW_TYPE_GADGET, 30); // spans the cell edge at 768
    TArray<uint32_t> ids;
    ManagerCollectAgents(AV_VIEW_TYPE_GADGET | AV_VIEW_TYPE_ITEM, &ids);
    EXPECT_EQ(std::vector<uint32_t>(ids.begin(), ids.end()), (std::vector<uint32_t>{2, 4, 6})) << "table order";
    ids.SetCount(0);
    ManagerCollectAgentsInRect({0, 0, 1536, 1536}, AV_VIEW_TYPE_GADGET | AV_VIEW_TYPE_ITEM, &ids);
    std::vector<uint32_t> found(ids.begin(), ids.end());
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<uint32_t>{4, 6}));

    // The update moves views in the partition.
    AvFake().agents[2].x = 500;
    AvFake().agents[2].y = 500;
    ManagerUpdate(0.1f);
    ids.SetCount(0);
    ManagerCollectAgentsInRect({0, 0, 1536, 1536}, AV_VIEW_TYPE_ITEM, &ids);
    EXPECT_EQ(std::vector<uint32_t>(ids.begin(), ids.end()), std::vector<uint32_t>{2});
}

TEST_F(AvManagerTest, PicksTheNearestAcceptedCylinderAlongTheRay)
{
    // Views on the line y = 1000; the ray runs along it 50 above the ground (cylinders -101..-1).
    const Vec3 origin = {0, 1000, -50}, along = {1, 0, 0};
    struct Case
    {
        const char* what;
        std::vector<float> views; // x of views 1, 2, ...
        float controlledAt;       // x of the controlled agent, 500 to the side; 0 none
        float terrain;            // terrain hit, < 0 none
        bool visible;
        uint32_t query;
        uint32_t expect;
    };
    const Case cases[] = {
        {"the nearest", {800, 1200}, 0, -1, true, AV_VIEW_TYPE_GADGET, 1},
        {"nearer than 500 without a controlled view", {300, 1200}, 0, -1, true, AV_VIEW_TYPE_GADGET, 2},
        // Controlled at (1000, 1500): 0.9 x 1118 = 1006 refuses the hit at 770, not the one behind.
        {"inside 0.9 x the controlled distance", {800, 1200}, 1000, -1, true, AV_VIEW_TYPE_GADGET, 2},
        {"behind the terrain", {1200}, 0, 1000, true, AV_VIEW_TYPE_GADGET, 0},
        {"before the terrain", {800, 1200}, 0, 1000, true, AV_VIEW_TYPE_GADGET, 1},
        {"outside the visibility pass", {800}, 0, -1, false, AV_VIEW_TYPE_GADGET, 0},
        {"not matching the query", {800}, 0, -1, true, AV_VIEW_TYPE_ITEM, 0},
    };
    for (const Case& c : cases)
    {
        ManagerShutdown();
        AvFake() = AvFakeWorld();
        ManagerInitialize();
        uint32_t agent = 1;
        for (float x : c.views)
            AddView(agent++, x, 1000);
        if (c.controlledAt)
        {
            AddView(100, c.controlledAt, 1500);
            ManagerSetControlledAgent(100);
        }
        AvFake().terrainHit = c.terrain;
        AvFake().visible = c.visible;
        Pass();
        EXPECT_EQ(Pick(origin, along, c.query), c.expect) << c.what;
    }
}

TEST_F(AvManagerTest, CursorNearSetKeepsViewsTheWidenedRayStillTouches)
{
    CAvTestView* onRay = AddView(1, 800, 1000);
    CAvTestView* beside = AddView(2, 1600, 1060); // 60 to the side, within 30 + 1600 x 0.025
    CAvTestView* far = AddView(3, 1600, 1200);
    Pass();
    EXPECT_EQ(Pick({0, 1000, -50}, {1, 0, 0}), 1u);
    EXPECT_TRUE(onRay->m_flags & AV_VIEW_FLAG_CURSOR_NEAR);
    EXPECT_TRUE(beside->m_flags & AV_VIEW_FLAG_CURSOR_NEAR) << "within radius + t x 0.025";
    EXPECT_FALSE(far->m_flags & AV_VIEW_FLAG_CURSOR_NEAR);
    // The ray turns a little: 85 to the side of view 2 it leaves the entry width but keeps the
    // wider one (30 + 1600 x 0.125).
    const float dy = -25.0f / 1600;
    const float inv = 1 / std::sqrt(1 + dy * dy);
    EXPECT_EQ(Pick({0, 1000, -50}, {inv, dy * inv, 0}), 1u);
    EXPECT_TRUE(beside->m_flags & AV_VIEW_FLAG_CURSOR_NEAR);
    // Off toward nothing: every flag goes.
    EXPECT_EQ(Pick({0, 1000, -50}, {0, -1, 0}), 0u);
    EXPECT_FALSE(onRay->m_flags & AV_VIEW_FLAG_CURSOR_NEAR);
    EXPECT_FALSE(beside->m_flags & AV_VIEW_FLAG_CURSOR_NEAR);
    // A view that is not in the latest pass neither keeps nor gains the flag.
    EXPECT_EQ(Pick({0, 1000, -50}, {1, 0, 0}), 1u);
    AvFake().visible = false;
    Pass();
    EXPECT_EQ(Pick({0, 1000, -50}, {1, 0, 0}), 0u);
    EXPECT_FALSE(onRay->m_flags & AV_VIEW_FLAG_CURSOR_NEAR);
}

// A view class whose own hit test is wider than its pick radius, as far as a view's may reach.
class CWideView : public CAvTestView
{
public:
    CWideView(uint32_t agent, float radius) : CAvTestView(agent, AV_VIEW_TYPE_GADGET, radius, 100) {}
    bool HitTest(const Vec3& origin, const Vec3& direction, float* distance) override
    {
        const AvCylinder c = {m_position.x, m_position.y, AV_HIT_REACH * PickRadius(), m_position.z - 100,
                              m_position.z};
        return AvRayHitsCylinder(c, origin, direction, distance);
    }
};

TEST_F(AvManagerTest, AViewIsPickedAnywhereItsOwnHitTestReaches)
{
    // Radius 400: the hit test reaches 600 to either side of the view's point, farther than the
    // entry width (400 + 0.025 x 5000 = 525). The ray runs along y = 1000, 50 above the ground.
    struct Case
    {
        float side; // the view's distance from the ray
        bool picked;
    };
    const Case cases[] = {{0, true}, {550, true}, {595, true}, {605, false}, {900, false}};
    for (const Case& c : cases)
    {
        ManagerShutdown();
        AvFake() = AvFakeWorld();
        ManagerInitialize();
        AvFake().agents[1].x = 2000;
        AvFake().agents[1].y = 1000 + c.side;
        ManagerAddAgent(new CWideView(1, 400));
        Pass();
        EXPECT_EQ(Pick({0, 1000, -50}, {1, 0, 0}), c.picked ? 1u : 0u) << "side " << c.side;
    }
}

TEST_F(AvManagerTest, AnUnknownObservedMarkerIsLoggedAndObserved)
{
    AddView(4, 100, 100);
    ManagerSetControlledAgent(4);
    EXPECT_EQ(ManagerGetControlledAgent(), 4u);
    ManagerSetReferencePoint({1, 2, 3});
    ManagerSetObservedMarker(77);
    EXPECT_TRUE(Logged(u"observed marker 77 is unknown"));
    EXPECT_EQ(ManagerGetObservedMarker(), 77u);
    EXPECT_EQ(ManagerGetControlledAgent(), 0u);
    EXPECT_TRUE(ManagerIsObserving());
    EXPECT_EQ(ManagerGetReferencePoint()->z, 3.0f) << "the reference point stays";
}

TEST_F(AvManagerTest, AlertReferencesCount)
{
    EXPECT_FALSE(ManagerHasAlertRef());
    ManagerAddAlertRef();
    ManagerAddAlertRef();
    ManagerReleaseAlertRef();
    EXPECT_TRUE(ManagerHasAlertRef());
    ManagerReleaseAlertRef();
    EXPECT_FALSE(ManagerHasAlertRef());
}

namespace
{

// What the manager asked of the character and item modules, in order.
std::vector<std::string> s_asked;
bool s_congested;

class CAvCharStandIn : public CAvTestView
{
public:
    CAvCharStandIn(uint32_t agent) : CAvTestView(agent, AV_VIEW_TYPE_CHAR) {}
    void Flush() override { s_asked.push_back("flush " + std::to_string(m_agentId)); }
    // A character view moves the view transform for its own drawing and does not undo it.
    bool Draw(bool culled, float time, TArray<HGrModel>* out) override
    {
        GrTransformTranslate(GR_TRANSFORM_VIEW, {5, 6, 7});
        return CAvTestView::Draw(culled, time, out);
    }
};

const AvManagerViewProcs s_standInProcs = {
    [](float seconds) { s_asked.push_back("tick " + std::to_string((int)(seconds * 1000))); },
    [] { return s_congested; },
    [] { s_asked.push_back("placeholder"); },
    [](CAvAgent* view, bool controlled)
    { s_asked.push_back((controlled ? "controlled " : "released ") + std::to_string(view->m_agentId)); },
    [](float time) { s_asked.push_back("pass " + std::to_string((int)(time * 1000))); },
};

} // namespace

TEST_F(AvManagerTest, CharacterStepsGoToTheRegisteredProcedures)
{
    s_asked.clear();
    s_congested = false;
    ManagerSetViewProcs(&s_standInProcs);
    AvFake().agents[1] = {};
    AvFake().agents[2] = {};
    ManagerAddAgent(new CAvCharStandIn(1));
    ManagerAddAgent(new CAvCharStandIn(2));
    AddView(3, 100, 100); // a gadget

    ManagerUpdate(0.25f);
    s_congested = true;
    ManagerUpdate(0.5f);
    EXPECT_EQ(s_asked, (std::vector<std::string>{"tick 250", "tick 500", "placeholder", "flush 1", "flush 2"}));
    EXPECT_TRUE(Logged(u"Sequence queue congestion"));

    s_asked.clear();
    ManagerSetControlledAgent(1);
    ManagerSetControlledAgent(3);
    ManagerSetControlledAgent(2);
    ManagerSetObservedMarker(9);
    EXPECT_EQ(s_asked, (std::vector<std::string>{"controlled 1", "released 1", "controlled 2", "released 2"}));

    // The pass: its time first; the character views' transforms do not outlast their drawing.
    s_asked.clear();
    GrTransformSetIdentity(GR_TRANSFORM_VIEW);
    const GrMatrix before = *IGrTransformGetCurrent(GR_TRANSFORM_VIEW);
    TArray<HGrModel> models;
    ManagerGatherModels(0.125f, &models);
    EXPECT_EQ(s_asked, (std::vector<std::string>{"pass 125"}));
    EXPECT_EQ(std::memcmp(IGrTransformGetCurrent(GR_TRANSFORM_VIEW), &before, sizeof before), 0);
    ManagerSetViewProcs(nullptr);
}

// A map whose middle row of chunks starts at y = 0 (the vale's: y from -3072 to 3072): views on
// either side of the eye's line are in the visibility pass.
TEST_F(AvManagerTest, ViewsOnBothSidesOfAChunkEdgeThroughTheEyeAreVisible)
{
    ManagerShutdown();
    AvFake().mapRect = {-6144, -3072, 6144, 3072};
    ManagerInitialize();
    CAvTestView* left = AddView(1, 250, 150);
    CAvTestView* right = AddView(2, 250, -140);
    for (const float eyeY : {0.0f, 0.01f, -0.01f})
    {
        SCOPED_TRACE(eyeY);
        const Vec3 eye = {-300, eyeY, -200}, target = {100, eyeY, 0};
        AvSetCamera(&eye, &target);
        ManagerUpdate(0.1f);
        TArray<HGrModel> models;
        ManagerGatherModels(0.1f, &models);
        EXPECT_FALSE(left->drawnCulled);
        EXPECT_FALSE(right->drawnCulled);
    }
}

// A walking view skips the partition's update while its square keeps its cells: after every step,
// near and exactly on cell edges (768 units), across the map's edge and back, and on maps whose
// origin is not 0, its cells are those its square covers.
TEST_F(AvManagerTest, AWalkingViewAlwaysHoldsTheCellsItsSquareCovers)
{
    struct Case
    {
        Rect map;
        Vec2 from, step;
        unsigned steps;
    };
    const Case cases[] = {
        {{0, 0, 6144, 6144}, {700, 400}, {0.25f, 0}, 600},          // across x = 738 and 798
        {{0, 0, 6144, 6144}, {400, 700}, {0, 0.25f}, 600},          // across y = 738 and 798
        {{0, 0, 6144, 6144}, {737.999f, 797.999f}, {0.0005f, 0.0005f}, 8}, // the corners' rounding
        {{-6144, -3072, 6144, 3072}, {-100, -100}, {0.75f, 0.5f}, 400},   // across 0 from below
        {{-6144, -3072, 6144, 3072}, {6080, 3000}, {10, 10}, 20},         // out of the map and back
        {{-6144, -3072, 6144, 3072}, {6300, 3200}, {-10, -10}, 20},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "map x0 " << c.map.x0 << " from (" << c.from.x << ", " << c.from.y << ")");
        ManagerShutdown();
        AvFake().mapRect = c.map;
        ManagerInitialize();
        CAvTestView* view = AddView(1, c.from.x, c.from.y, AV_VIEW_TYPE_GADGET, 30);
        for (unsigned i = 0; i <= c.steps; ++i)
        {
            AvFakeAgent& a = AvFake().agents[1];
            a.x = c.from.x + c.step.x * (float)i;
            a.y = c.from.y + c.step.y * (float)i;
            ManagerUpdate(0.1f);
            const float x = view->m_position.x, y = view->m_position.y;
            const PartitionTileRect want = PartitionCalcTileRect(ManagerGetPartition(), {x - 30, y - 30, x + 30, y + 30});
            const PartitionRecord& got = view->m_partition;
            ASSERT_TRUE(got.x0 == want.x0 && got.y0 == want.y0 && got.x1 == want.x1 && got.y1 == want.y1)
                << "step " << i << " at (" << x << ", " << y << "): cells " << (unsigned)got.x0 << ".."
                << (unsigned)got.x1 << " x " << (unsigned)got.y0 << ".." << (unsigned)got.y1 << ", want " << want.x0
                << ".." << want.x1 << " x " << want.y0 << ".." << want.y1;
        }
        ManagerDestroyAgent(view);
    }
}
