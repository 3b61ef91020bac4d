// Material state of engine models: the texture-id list and its key, material sets shared between
// models of one file and kept ten seconds of model time when idle, the part-count colours of
// material mode 2 and leaving them, the override colour of parameter 0, and the fade-in across the
// wrap of the model clock.
#include "Tests/Engine/Model/EngineModelSupport.h"

namespace
{

using namespace emtest;

constexpr uint32_t kMtlFileId = 0x5101;

class ModelMtlTest : public EngineModelTest
{
protected:
    static uint32_t Color(const std::vector<HGrModel>& drawn, unsigned part)
    {
        return RenderModel(drawn[0])->m_submodel[part]->color;
    }
};

TEST_F(ModelMtlTest, TextureIdsStayOrderedLargestFirstInFourBytes)
{
    HModel model = Make(kMtlFileId, PlainModel());
    struct Step
    {
        bool add;
        unsigned id;
        uint32_t key;
    };
    const Step steps[] = {
        {true, 9, 0x00000009},  {true, 2, 0x00000209},  {true, 5, 0x00020509}, {false, 5, 0x00000209},
        {false, 7, 0x00000209}, {true, 9, 0x00000209},  {true, 5, 0x00020509}, {true, 7, 0x02050709},
        {true, 1, 0x02050709},  {true, 8, 0x05070809},
    };
    for (const Step& s : steps)
    {
        SCOPED_TRACE(std::string(s.add ? "add " : "remove ") + std::to_string(s.id));
        if (s.add)
            ModelAddTexId(model, s.id);
        else
            ModelRemoveTexId(model, s.id);
        EXPECT_EQ(ModelGetTexIdsForTests(model), s.key);
    }
    ModelMtlInfo info;
    ModelGetMtlInfoForTests(model, &info);
    EXPECT_EQ(info.opaqueKey, 0x05070809) << "the set in use is the one of the ids";
    HandleClose(model);
}

// The clock starts just before its wrap, so that the ten seconds run across it.
TEST_F(ModelMtlTest, SetsAreSharedKeptIdleTenSecondsAndRevivedAcrossTheClocksWrap)
{
    ModelSetKeepUnused(true);
    ModelSetClockForTests(0xFFFFFFFFu - 300000);
    HModel probe = Make(0x5102, PlainModel());
    const auto idle = [&] {
        ModelMtlInfo info;
        ModelGetMtlInfoForTests(probe, &info);
        return info.idleSets;
    };
    HModel a = Make(kMtlFileId, PlainModel());
    HModel b = ModelCreateFromFile(Name(kMtlFileId).c_str(), {0, 0, 0}, MODEL_FLAG_SHOWN, nullptr);
    ModelMtlInfo ia, ib;
    ModelGetMtlInfoForTests(a, &ia);
    ModelGetMtlInfoForTests(b, &ib);
    EXPECT_EQ(ia.opaque, ib.opaque);
    EXPECT_EQ(ib.opaqueRefs, 2u);
    EXPECT_NE(ia.translucent, ia.opaque);

    // Both gone: the opaque and translucent sets wait; a model made again within ten seconds
    // takes them back.
    HandleClose(a);
    HandleClose(b);
    EXPECT_EQ(idle(), 2u);
    ModelFrameUpdate(9.0f);
    EXPECT_LT(ModelGetClock(), 1000000u) << "the clock wrapped";
    HModel again = ModelCreateFromFile(Name(kMtlFileId).c_str(), {0, 0, 0}, MODEL_FLAG_SHOWN, nullptr);
    ModelMtlInfo revived;
    ModelGetMtlInfoForTests(again, &revived);
    EXPECT_EQ(revived.opaque, ia.opaque);
    EXPECT_EQ(revived.opaqueRefs, 1u);
    EXPECT_EQ(idle(), 0u);

    // Idle for more than 999,999 units, they are destroyed.
    HandleClose(again);
    EXPECT_EQ(idle(), 2u);
    ModelFrameUpdate(9.99999f);
    EXPECT_EQ(idle(), 2u);
    ModelFrameUpdate(0.00002f);
    EXPECT_EQ(idle(), 0u);
    HandleClose(probe);
}

// Seven parts colour the model by the ramp (red 102, green 255, blue 0); leaving mode 2 gives the
// parts their own colour back, and a translucent alpha draws with the translucent set again.
TEST_F(ModelMtlTest, PartCountColoursComeAndGoWithMode2)
{
    HModel model = Make(kMtlFileId, PlainModel(7));
    auto drawn = Update(model, 0);
    ASSERT_EQ(drawn.size(), 1u);
    const uint32_t own = Color(drawn, 0);
    EXPECT_EQ(own, 0xFF66667Fu) << "the tint (0.4, 0.4, 0.5)";
    const CGrMaterial* opaque = RenderModel(drawn[0])->m_submodel[0]->material;

    EXPECT_EQ(ModelSetMaterialMode(model, 2), 1);
    EXPECT_TRUE(ModelGetFlags(model) & MODEL_FLAG_COLOR_OVERRIDE);
    drawn = Update(model, 0);
    for (unsigned part = 0; part < 7; ++part)
        EXPECT_EQ(Color(drawn, part), 0xFF66FF00u) << part;

    EXPECT_EQ(ModelSetMaterialMode(model, 0), 1);
    EXPECT_FALSE(ModelGetFlags(model) & MODEL_FLAG_COLOR_OVERRIDE);
    drawn = Update(model, 0);
    EXPECT_EQ(Color(drawn, 0), own);
    ModelSetAlpha(model, 128);
    drawn = Update(model, 0);
    EXPECT_NE(RenderModel(drawn[0])->m_submodel[0]->material, opaque) << "the translucent set";
    EXPECT_EQ(Color(drawn, 0) >> 24, 128u);
    EXPECT_EQ(ModelSetMaterialMode(model, 3), 0) << "no such mode";
    HandleClose(model);
}

TEST_F(ModelMtlTest, ParameterZeroColoursThePartsUnderTheOverride)
{
    HModel model = Make(kMtlFileId, PlainModel(2));
    ModelSetMaterialMode(model, 2);
    const float color[4] = {1, 0.5f, 0, 0};
    ModelSetParam(model, 0, color);
    const auto drawn = Update(model, 0);
    EXPECT_EQ(Color(drawn, 0), 0xFFFF7F00u);
    EXPECT_EQ(Color(drawn, 1), 0xFFFF7F00u);
    HandleClose(model);
}

} // namespace
