// Engine models as objects: build and placeholder, links with their references in every order of
// destruction, refused links, shared records kept a second after their last model, alpha and the
// bounding sphere query.
#include "Tests/Engine/Model/EngineModelSupport.h"

#include "Engine/Gr/GrMaterial.h"

#include <functional>

namespace
{

using namespace emtest;

constexpr uint32_t kParentId = 0x5001, kChildId = 0x5002, kOtherId = 0x5003;
constexpr uint32_t kKey = 7;

mdlfile::Model ParentModel()
{
    mdlfile::Model m = PlainModel(2);
    m.skeleton->actionPoints = {Point(kKey, 1), Point(9, 0)};
    return m;
}

class ModelObjectTest : public EngineModelTest
{
};

TEST_F(ModelObjectTest, ABuiltModelDrawsItsGeosetsAndAFileWithoutContentAPlaceholder)
{
    HModel model = Make(kParentId, PlainModel(3));
    EXPECT_TRUE(ModelIsLoaded(model));
    const auto drawn = Update(model, 0);
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(RenderModel(drawn[0])->m_submodel.Count(), 3u);

    // A file that holds a skeleton but nothing to draw, and a missing file.
    mdlfile::Model empty = PlainModel(1);
    empty.geometry->geosets.clear();
    HModel bare = Make(kOtherId, empty);
    HModel missing = ModelCreate(Name(0x5999).c_str(), {0, 0, 0});
    for (HModel placeholder : {bare, missing})
    {
        EXPECT_FALSE(ModelIsLoaded(placeholder));
        TArray<Vec3> points(4);
        ModelCollectPoints(placeholder, kKey, &points, nullptr);
        EXPECT_EQ(points.Count(), 0u);
        const auto list = Update(placeholder, 0);
        ASSERT_EQ(list.size(), 1u) << "the placeholder is drawn";
        EXPECT_EQ(RenderModel(list[0])->m_submodel.Count(), 1u);
    }
    HandleClose(model);
    HandleClose(bare);
    HandleClose(missing);
    EXPECT_EQ(ModelGetLiveCount(), 0u);
}

// Links hold a reference: whatever closes first, every model goes exactly when its last holder
// does (the sanitizer build catches a reference dropped twice).
TEST_F(ModelObjectTest, LinksKeepTheirModelsAliveInEveryOrderOfDestruction)
{
    struct Order
    {
        const char* name;
        std::function<void(HModel parent, HModel child)> finish;
    };
    const Order orders[] = {
        {"parent, then child",
         [](HModel p, HModel c) {
             HandleClose(p);
             EXPECT_EQ(ModelGetLiveCount(), 1u);
             EXPECT_FALSE(ModelGetFlags(c) & MODEL_FLAG_LINKED);
             HandleClose(c);
         }},
        {"child, then parent",
         [](HModel p, HModel c) {
             HandleClose(c);
             EXPECT_EQ(ModelGetLiveCount(), 2u) << "the link holds the child";
             HandleClose(p);
         }},
        {"unlink, child, parent",
         [](HModel p, HModel c) {
             ModelUnlink(p, kKey, c);
             HandleClose(c);
             EXPECT_EQ(ModelGetLiveCount(), 1u);
             HandleClose(p);
         }},
    };
    ModelSetKeepUnused(true);
    for (const Order& order : orders)
    {
        SCOPED_TRACE(order.name);
        HModel parent = Make(kParentId, ParentModel());
        HModel child = Make(kChildId, PlainModel());
        ModelLink(parent, kKey, child, 0);
        EXPECT_TRUE(ModelGetFlags(child) & MODEL_FLAG_LINKED);
        EXPECT_EQ(ModelGetLiveCount(), 2u);
        Update(parent, 0.0625f);
        order.finish(parent, child);
        EXPECT_EQ(ModelGetLiveCount(), 0u);
    }
    // Unlinking while both live gives the child back its own placement.
    HModel parent = Make(kParentId, ParentModel());
    HModel child = Make(kChildId, PlainModel());
    ModelLink(parent, kKey, child, 0);
    ModelUnlink(parent, kKey, child);
    EXPECT_FALSE(ModelGetFlags(child) & MODEL_FLAG_LINKED);
    EXPECT_EQ(ModelGetLiveCount(), 2u);
    HandleClose(parent);
    EXPECT_EQ(ModelGetLiveCount(), 1u);
    HandleClose(child);
}

TEST_F(ModelObjectTest, RefusedLinksChangeNeitherModel)
{
    HModel parent = Make(kParentId, ParentModel());
    HModel other = Make(kOtherId, ParentModel());
    HModel child = Make(kChildId, PlainModel());
    HModel lone = Make(0x5004, PlainModel());

    // A key no point has.
    ModelLink(parent, 12345, child, 0);
    EXPECT_FALSE(ModelGetFlags(child) & MODEL_FLAG_LINKED);
    // A skeleton without points.
    ModelLink(lone, kKey, child, 0);
    EXPECT_FALSE(ModelGetFlags(child) & MODEL_FLAG_LINKED);

    // Linked once; a second link is logged and ignored.
    ModelLink(parent, kKey, child, 0);
    const uint32_t flags = ModelGetFlags(child);
    ModelLink(other, kKey, child, 0);
    EXPECT_TRUE(Logged(u"ModelLink(): Trying to link model that is already linked"));
    EXPECT_EQ(ModelGetFlags(child), flags);
    HandleClose(child);
    HandleClose(other);
    EXPECT_EQ(ModelGetLiveCount(), 3u) << "the other parent holds nothing";
    HandleClose(parent);
    HandleClose(lone);
    EXPECT_EQ(ModelGetLiveCount(), 0u);
}

// A one-shot link to a model that is not built is refused before it is added: the link takes no
// reference and is not marked linked, so destroying either model later drops nothing twice.
// A keyed animation value reaches the model and the models linked to it at that moment; a value
// set again replaces it; a key never set is not there.
TEST_F(ModelObjectTest, AnAnimationValueGoesToTheModelAndItsLinks)
{
    HModel parent = Make(kParentId, ParentModel());
    HModel child = Make(kChildId, PlainModel());
    HModel later = Make(kOtherId, PlainModel());
    ModelLink(parent, kKey, child, 0);
    ModelAnimSetVar(parent, 0xD0997AE3, 1);
    ModelAnimSetVar(parent, 7, -5);
    ModelAnimSetVar(parent, 7, 9);
    ModelLink(parent, kKey, later, 0);
    int32_t value = 0;
    for (HModel model : {parent, child})
    {
        EXPECT_TRUE(ModelAnimGetVar(model, 0xD0997AE3, &value));
        EXPECT_EQ(value, 1);
        EXPECT_TRUE(ModelAnimGetVar(model, 7, &value));
        EXPECT_EQ(value, 9);
    }
    EXPECT_FALSE(ModelAnimGetVar(later, 7, &value)) << "linked after the value was set";
    EXPECT_FALSE(ModelAnimGetVar(parent, 8, &value));
    HandleClose(parent);
    HandleClose(child);
    HandleClose(later);
}

TEST_F(ModelObjectTest, AOneShotLinkToAModelNotBuiltIsRefused)
{
    for (bool parentFirst : {true, false})
    {
        HModel parent = Make(kParentId, ParentModel());
        HModel broken = ModelCreate(Name(0x5998).c_str(), {0, 0, 0});
        ASSERT_FALSE(ModelIsLoaded(broken));
        ModelLink(parent, kKey, broken, MODEL_LINK_ONE_SHOT);
        EXPECT_TRUE(Logged(u"invalid model file cannot be linked"));
        EXPECT_FALSE(ModelGetFlags(broken) & (MODEL_FLAG_LINKED | MODEL_FLAG_ONE_SHOT));
        Update(parent, 0.0625f);
        ModelUnlink(parent, kKey, broken);
        EXPECT_EQ(ModelGetLiveCount(), 2u);
        if (parentFirst)
        {
            HandleClose(parent);
            EXPECT_EQ(ModelGetLiveCount(), 1u);
            HandleClose(broken);
        }
        else
        {
            HandleClose(broken);
            EXPECT_EQ(ModelGetLiveCount(), 1u);
            HandleClose(parent);
        }
        EXPECT_EQ(ModelGetLiveCount(), 0u);
    }
}

TEST_F(ModelObjectTest, SharedRecordsStayASecondAfterTheirLastModel)
{
    ModelSetKeepUnused(true);
    HModel first = Make(kParentId, PlainModel());
    HModel second = ModelCreate(Name(kParentId).c_str(), {0, 0, 0});
    MdlGeom* geom = nullptr;
    MdlLoadModelFile(Name(kParentId).c_str(), &geom, nullptr, nullptr);
    EXPECT_EQ(geom->refs, 2u);
    HandleClose(first);
    HandleClose(second);
    EXPECT_EQ(ModelGetUnusedCount(), 2u) << "geometry and skeleton wait";

    // Made again at once: the same records, taken off the unused list.
    HModel again = ModelCreate(Name(kParentId).c_str(), {0, 0, 0});
    EXPECT_EQ(ModelGetUnusedCount(), 0u);
    MdlGeom* same = nullptr;
    MdlLoadModelFile(Name(kParentId).c_str(), &same, nullptr, nullptr);
    EXPECT_EQ(same, geom);
    HandleClose(again);

    // Past a second, the next purge (every 1,000,000 units of model time) frees them.
    ModelFrameUpdate(5.0f);
    EXPECT_EQ(ModelGetUnusedCount(), 2u);
    Advance(1001);
    ModelFrameUpdate(5.0f);
    ModelFrameUpdate(0.0625f);
    EXPECT_EQ(ModelGetUnusedCount(), 0u);
    EXPECT_FALSE(MdlLoadIsCached(MDL_LOAD_GEOMETRY, Name(kParentId).c_str()));
}

TEST_F(ModelObjectTest, AlphaBelowOpaqueDrawsWithTheTranslucentSet)
{
    HModel model = Make(kParentId, PlainModel());
    const auto drawn = Update(model, 0);
    ASSERT_EQ(drawn.size(), 1u);
    const CGrMaterial* opaque = RenderModel(drawn[0])->m_submodel[0]->material;
    ModelSetAlpha(model, 255);
    EXPECT_FALSE(ModelGetFlags(model) & MODEL_FLAG_COLORS_DIRTY) << "the same alpha changes nothing";

    ModelSetAlpha(model, 254);
    EXPECT_EQ(ModelGetAppliedAlphaForTests(model), 255u) << "applied in the next update";
    Update(model, 0);
    EXPECT_EQ(ModelGetAppliedAlphaForTests(model), 254u);
    const GrSubmodel* part = RenderModel(drawn[0])->m_submodel[0];
    EXPECT_NE(part->material, opaque);
    EXPECT_EQ(part->color >> 24, 254u);

    ModelSetAlpha(model, 255);
    Update(model, 0);
    EXPECT_EQ(RenderModel(drawn[0])->m_submodel[0]->material, opaque);
    HandleClose(model);
}

TEST_F(ModelObjectTest, TheBoundingSphereIsTheOnePointOfItsKey)
{
    mdlfile::Model one = PlainModel(2);
    one.skeleton->cylinders = {mdlfile::Cylinder{0, 44, 90, 0}};
    one.skeleton->actionPoints = {Point(0x64B0B3FA, 1)};
    one.skeleton->tracks[1].base[0] = 5;
    mdlfile::Model two = one;
    two.skeleton->actionPoints.push_back(Point(0x64B0B3FA, 0));
    HModel a = Make(kParentId, one), b = Make(kOtherId, two);
    Update(a, 0);
    Update(b, 0);
    Vec3 center;
    float radius = 0;
    ASSERT_TRUE(ModelGetBoundingSphere(a, 2, &center, &radius));
    EXPECT_FLOAT_EQ(radius, 44.0f);
    EXPECT_FLOAT_EQ(center.x, 5.0f);
    EXPECT_FALSE(ModelGetBoundingSphere(a, 1, &center, &radius));
    EXPECT_FALSE(ModelGetBoundingSphere(b, 2, &center, &radius));
    HandleClose(a);
    HandleClose(b);
}

} // namespace
