// Debug display models: each kind builds its parts from the model's geosets, its collision file
// (plane sets and path records) or its skeleton's bounds; a kind without data, or an unknown
// kind, builds nothing.
#include "Tests/Engine/Model/EngineModelSupport.h"

#include "Engine/Model/MdlFile.h"

namespace
{

using namespace emtest;
using mdlfile::Out;

constexpr uint32_t kDbgFileId = 0x5301;

// Six planes n.p + d = 0 around a cube of half-size h centred at c (on the x axis).
Bytes IDbgCube(float h, float c)
{
    Out o;
    const float n[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (const auto& v : n)
    {
        o.f32(v[0]);
        o.f32(v[1]);
        o.f32(v[2]);
        o.f32(-h - v[0] * c);
    }
    return o.b;
}

class ModelDebugTest : public EngineModelTest
{
};

TEST_F(ModelDebugTest, EachKindBuildsItsParts)
{
    mdlfile::Model m = PlainModel(3);
    m.skeleton->cylinders = {mdlfile::Cylinder{0, 40, 80, 0}, mdlfile::Cylinder{0, 20, 30, 0}};
    HModel model = Make(kDbgFileId, m);

    // The collision file: two cube shapes, and one path record that is a point.
    Out planes;
    planes.u32(1);
    planes.u32(2);
    for (uint32_t type = 0; type < 2; ++type)
    {
        planes.u32(type);
        planes.u32(6);
        planes.bytes(IDbgCube(10, 100.0f * (float)type));
    }
    Out records;
    records.u32(2);
    records.u32(1);
    records.u32(0x100); // width byte 0, flags byte 1: a point
    records.f32(5);
    records.f32(6);
    records.f32(7);
    PutStream(kDbgFileId, MDL_STREAM_COLLISION,
              mdlfile::Container(2, {{4012, {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
                                     {4004, records.b},
                                     {4011, planes.b}}));

    struct Case
    {
        uint32_t kind;
        unsigned parts;
        const char* what;
    };
    const Case cases[] = {
        {1, 2, "one geoset per collision shape"},
        {2, 3, "the model's geosets; a point adds no wall"},
        {3, 5, "kind 2 and the collision shapes"},
        {4, 1, "the squares of the path points"},
        {5, 3, "normal lines of each part (every part has positions)"},
        {6, 3, "weight-coloured copies of each part"},
        {7, 1, "the first bounds cylinder"},
        {8, 1, "the second bounds cylinder"},
        {9, 0, "no ninth-kind record"},
        {10, 0, "no point records"},
        {11, 0, "no such kind"},
        {0, 0, "none"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ModelSetDebugDisplay(model, c.kind);
        EXPECT_EQ(ModelGetDebugPartCount(model), c.parts) << "kind " << c.kind;
        EXPECT_EQ((ModelGetFlags(model) & MODEL_FLAG_EFFECT_MODEL) != 0, c.kind == 5 || c.kind == 6);
    }
    HandleClose(model);
}

} // namespace
