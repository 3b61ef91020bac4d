// Collision queries against a placed model's collision mesh (triangles near a point with their
// checksum, ray hits, the height below a point) and the readers of collision files, whole and
// with damaged chunks.
#include "Tests/Engine/Model/EngineModelSupport.h"

#include "Engine/Gr/GrGeoset.h"
#include "Engine/Model/ModelCollision.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace
{

using namespace emtest;
using mdlfile::Out;

constexpr uint32_t kColFileId = 0x5201;

// A square of two triangles 20 wide at z 50 (z grows downward, so it lies below the origin).
const float kColSquare[] = {-10, -10, 50, 10, -10, 50, 10, 10, 50, -10, 10, 50};

uint32_t IColBitsOf(float f)
{
    uint32_t w;
    std::memcpy(&w, &f, 4);
    return w;
}

class ModelCollisionTest : public EngineModelTest
{
protected:
    HModel MakeWithMesh()
    {
        mdlfile::Model m = PlainModel();
        mdlfile::PosMesh mesh;
        mesh.indices = {0, 2, 1, 0, 3, 2}; // facing up, toward the points above it
        mesh.positions.assign(std::begin(kColSquare), std::end(kColSquare));
        m.geometry->posMeshes = {mesh};
        HModel model = Make(kColFileId, m);
        ModelMoveTo(model, {0, 0, 0});
        return model;
    }
};

TEST_F(ModelCollisionTest, TrianglesNearAPointComeAsOneGeosetWithAStableChecksum)
{
    HModel model = MakeWithMesh();
    HGrGeoset geoset;
    uint32_t checksum = 0;
    int changed = -1;
    // Only the first triangle lies within 1 of (5, -5): its three corners, in order.
    const unsigned order[] = {0, 2, 1};
    ModelGetCollisionGeoset(model, {5, -5, 0}, 1, 1.0f, &geoset, &checksum, &changed);
    EXPECT_EQ(changed, 1);
    ASSERT_TRUE(geoset);
    uint32_t expected = 3;
    for (unsigned corner : order)
        expected = (expected * 16) ^ IColBitsOf(kColSquare[3 * corner]) ^ IColBitsOf(kColSquare[3 * corner + 1]) ^
                   IColBitsOf(kColSquare[3 * corner + 2]);
    EXPECT_EQ(checksum, expected);

    const HGrGeoset first = geoset;
    ModelGetCollisionGeoset(model, {5, -5, 0}, 1, 1.0f, &geoset, &checksum, &changed);
    EXPECT_EQ(changed, 0) << "the same triangles";
    EXPECT_EQ(geoset, first);

    // Nothing near: no geoset and no checksum (the one handed in is closed).
    ModelGetCollisionGeoset(model, {100, 100, 0}, 1, 1.0f, &geoset, &checksum, &changed);
    EXPECT_EQ(changed, 1);
    EXPECT_FALSE(geoset);
    EXPECT_EQ(checksum, 0u);
    HandleClose(model);
}

TEST_F(ModelCollisionTest, RaysAndHeightsHitTheMeshOrLeaveTheirOutputs)
{
    HModel model = MakeWithMesh();
    float dist = 777;
    unsigned layer = 9;
    EXPECT_TRUE(ModelIntersectCollision(model, {0, 0, -100}, {0, 0, 1}, 1000, &dist, &layer));
    EXPECT_EQ(layer, 1u);
    EXPECT_NEAR(dist, 150, 1e-3);

    dist = 777;
    EXPECT_FALSE(ModelIntersectCollision(model, {100, 100, -100}, {0, 0, 1}, 1000, &dist, &layer));
    EXPECT_EQ(layer, 0u);
    EXPECT_EQ(dist, 777) << "a miss leaves the distance as given";
    EXPECT_FALSE(ModelIntersectCollision(model, {0, 0, -100}, {0, 0, 1}, 100, &dist, &layer)) << "too short";

    float height = 0;
    EXPECT_TRUE(ModelGetCollisionHeight(model, {3, 4, 0}, 1, 1.0f, &height));
    EXPECT_NEAR(height, 50, 1e-3);
    EXPECT_FALSE(ModelGetCollisionHeight(model, {300, 4, 0}, 1, 1.0f, &height));
    EXPECT_EQ(height, std::numeric_limits<float>::infinity());
    EXPECT_FALSE(ModelGetCollisionHeight(model, {3, 4, 0}, 2, 1.0f, &height)) << "no second mesh";
    HandleClose(model);
}

// ---- Collision files ----

Bytes IColWords(std::initializer_list<uint32_t> words, unsigned records = 0, uint8_t fill = 0)
{
    Out o;
    for (uint32_t w : words)
        o.u32(w);
    o.bytes(Bytes(16 * records, fill));
    return o.b;
}

Bytes IColPlane(float nz)
{
    Out o;
    o.f32(0);
    o.f32(0);
    o.f32(nz);
    o.f32(1);
    return o.b;
}

struct IColRead
{
    uint32_t first = 99, second = 99;
    TArray<ModelCollisionRecord> shapes{4}, records{4};
    TArray<uint32_t> flags{4}, counts{4};
    TArray<Plane> planes{4};
};

IColRead IColReadAll(const Bytes& file)
{
    IColRead r;
    ModelReadCollisionInfoData(file.data(), (unsigned)file.size(), &r.first, &r.second, &r.shapes, &r.records);
    ModelReadCollisionPlanesData(file.data(), (unsigned)file.size(), &r.flags, &r.counts, &r.planes);
    return r;
}

TEST(ModelCollisionFile, ChunksAreReadWhenTheyHoldAndPassedOverWhenNot)
{
    // Plane sets of types 0 .. 4 with 1 .. 5 planes each.
    Out groups;
    groups.u32(1);
    groups.u32(5);
    for (uint32_t type = 0; type < 5; ++type)
    {
        groups.u32(type);
        groups.u32(type + 1);
        for (uint32_t i = 0; i <= type; ++i)
            groups.bytes(IColPlane((float)type));
    }
    const Bytes header = IColWords({1, 0x1234, 0x5678});
    const Bytes good = mdlfile::Container(
        2, {{4012, header}, {4004, IColWords({2, 3}, 3, 0xAA)}, {4007, IColWords({1, 2}, 2, 0xBB)}, {4011, groups.b}});
    IColRead r = IColReadAll(good);
    EXPECT_EQ(r.first, 0x5678u) << "the third word";
    EXPECT_EQ(r.second, 0x1234u);
    EXPECT_EQ(r.shapes.Count(), 3u);
    EXPECT_EQ(r.shapes[2].bytes[15], 0xAA);
    EXPECT_EQ(r.records.Count(), 2u);
    ASSERT_EQ(r.flags.Count(), 5u);
    const uint32_t flags[] = {12, 13, 14, 4, 8};
    for (unsigned i = 0; i < 5; ++i)
    {
        EXPECT_EQ(r.flags[i], flags[i]);
        EXPECT_EQ(r.counts[i], i + 1);
    }
    ASSERT_EQ(r.planes.Count(), 15u);
    EXPECT_EQ(r.planes[14].nz, 4.0f);

    struct Case
    {
        const char* name;
        Bytes file;
        uint32_t first;
        unsigned shapes, records, groups;
    };
    Bytes cut = groups.b;
    cut.resize(8 + 8 + 16 + 8 + 16); // the second group's second plane is missing
    Out badType;
    badType.bytes(IColWords({1, 2, 7, 1}));
    badType.bytes(IColPlane(0));
    badType.bytes(IColWords({0, 1}));
    badType.bytes(IColPlane(9));
    const Case cases[] = {
        {"version 2", mdlfile::Container(2, {{4012, IColWords({2, 1, 1})}}), 0, 0, 0, 0},
        {"short header", mdlfile::Container(2, {{4012, IColWords({1, 1})}}), 0, 0, 0, 0},
        {"no shapes", mdlfile::Container(2, {{4004, IColWords({2, 0})}}), 0, 0, 0, 0},
        {"shapes of kind 3", mdlfile::Container(2, {{4004, IColWords({3, 1}, 1)}}), 0, 0, 0, 0},
        {"shapes past the chunk", mdlfile::Container(2, {{4004, IColWords({2, 4}, 3)}}), 0, 0, 0, 0},
        {"no records", mdlfile::Container(2, {{4007, IColWords({1, 0})}}), 0, 0, 0, 0},
        {"records of kind 2", mdlfile::Container(2, {{4007, IColWords({2, 1}, 1)}}), 0, 0, 0, 0},
        {"planes cut", mdlfile::Container(2, {{4011, cut}}), 0, 0, 0, 1},
        {"a group of type 7 is passed over", mdlfile::Container(2, {{4011, badType.b}}), 0, 0, 0, 1},
        {"container type 3", mdlfile::Container(3, {{4012, header}, {4011, groups.b}}), 0, 0, 0, 0},
        {"not a container", Bytes{1, 2, 3}, 0, 0, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        IColRead d = IColReadAll(c.file);
        EXPECT_EQ(d.first, c.first);
        EXPECT_EQ(d.shapes.Count(), c.shapes);
        EXPECT_EQ(d.records.Count(), c.records);
        EXPECT_EQ(d.flags.Count(), c.groups);
        unsigned planes = 0;
        for (uint32_t n : d.counts)
            planes += n;
        EXPECT_EQ(d.planes.Count(), planes) << "every plane counted was read";
    }
}

} // namespace
