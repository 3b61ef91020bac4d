// Props over real model files in a test archive: the visible-props ray names the prop and the
// collision layer the model reports, and the altitude query takes the 0-based path layer.
#include "Engine/Map/Props/Props.h"

#include "Engine/Map/MapVis.h"
#include "Tests/Engine/Model/EngineModelSupport.h"
#include "Tests/Support/PropsChunkWriter.h"

namespace
{

constexpr uint32_t kPropModelId = 0x5301;

class PropsModelTest : public emtest::EngineModelTest
{
};

} // namespace

TEST_F(PropsModelTest, VisibleRayReportsTheModelsLayer)
{
    // Two collision meshes side by side: layer 1 a square at z 50, layer 2 a smaller one at z 20.
    mdlfile::Model m = emtest::PlainModel();
    mdlfile::PosMesh low, high;
    low.indices = high.indices = {0, 2, 1, 0, 3, 2};
    low.positions = {-10, -10, 50, 10, -10, 50, 10, 10, 50, -10, 10, 50};
    high.positions = {15, -5, 20, 25, -5, 20, 25, 5, 20, 15, 5, 20};
    m.geometry->posMeshes = {low, high};
    PutStream(kPropModelId, 2, mdlfile::Expanded(m));
    const std::u16string names = Name(kPropModelId) + u'\0' + u'\0';

    propschunk::Chunk c;
    c.bloated = {{0, {1000, 1000, 0}}};
    const mapfile::Bytes bytes = propschunk::Write(c, mapfile::STAGE_BLOATED);
    Props* props = PropsImport({0, 0, 6144, 6144}, (unsigned)bytes.size(), bytes.data(), names.c_str(), false);
    ASSERT_TRUE(props);
    MapVisSetAllVisible();
    TArray<HGrModel> models(8);
    PropsSetView(props, {800, 1000, -300}, {1000, 1000, 0}, 20000);
    PropsUpdate(props, 0, 0.1f, 1, &models, nullptr);
    ASSERT_TRUE(props->propArray[0]->model);

    float dist = 1000;
    uint32_t index = 99, layer = 99;
    ASSERT_TRUE(PropsIntersectVisible(props, {1020, 1000, -100}, {0, 0, 1}, &dist, &index, &layer));
    EXPECT_EQ(0u, index);
    EXPECT_EQ(2u, layer); // the model's 1-based layer, not the props object
    EXPECT_NEAR(120, dist, 1e-3);
    dist = 1000;
    ASSERT_TRUE(PropsIntersectVisible(props, {1000, 1000, -100}, {0, 0, 1}, &dist, &index, &layer));
    EXPECT_EQ(1u, layer);
    EXPECT_NEAR(150, dist, 1e-3);
    dist = 1000;
    EXPECT_FALSE(PropsIntersectVisible(props, {1500, 1000, -100}, {0, 0, 1}, &dist, &index, &layer));
    EXPECT_EQ(0u, layer);

    float altitude = -1;
    EXPECT_TRUE(PropsQueryAltitude(props, 0, 0, {1003, 1004, 0}, 1, &altitude)); // path layer 0: mesh 1
    EXPECT_NEAR(50, altitude, 1e-3);
    EXPECT_TRUE(PropsQueryAltitude(props, 0, 1, {1020, 1001, 0}, 1, &altitude));
    EXPECT_NEAR(20, altitude, 1e-3);
    PropsDestroy(props);
}
