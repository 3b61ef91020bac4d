// Collision queries against a placed model's collision mesh (triangles near a point with their
// checksum, ray hits, the height below a point) and the readers of collision files, whole and
// with damaged chunks.
#include "Tests/Engine/Model/EngineModelSupport.h"

#include "Engine/Gr/GrFvf.h"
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

// ---- Decals ----

// A roof: ridge along y over x = 0, falling 0.5 a unit each side (z grows downward), a 6 x 6 grid
// of 10-unit cells over x, y in [-30, 30], each cell two triangles; and a wall standing across it
// at x = 5 on the same mesh.
float IDecalRoofZ(float x, float)
{
    return -40.0f + 0.5f * std::fabs(x);
}

mdlfile::PosMesh IDecalRoof()
{
    mdlfile::PosMesh mesh;
    for (int j = 0; j <= 6; ++j)
        for (int i = 0; i <= 6; ++i)
        {
            const float x = -30.0f + 10.0f * (float)i, y = -30.0f + 10.0f * (float)j;
            mesh.positions.insert(mesh.positions.end(), {x, y, IDecalRoofZ(x, y)});
        }
    for (uint16_t j = 0; j < 6; ++j)
        for (uint16_t i = 0; i < 6; ++i)
        {
            const uint16_t a = (uint16_t)(j * 7 + i), b = (uint16_t)(a + 1), c = (uint16_t)(a + 7), d = (uint16_t)(c + 1);
            mesh.indices.insert(mesh.indices.end(), {a, c, b, b, c, d});
        }
    const uint16_t w = (uint16_t)(mesh.positions.size() / 3);
    mesh.positions.insert(mesh.positions.end(), {5, -30, 0, 5, 30, 0, 5, 30, -60, 5, -30, -60});
    mesh.indices.insert(mesh.indices.end(), {w, (uint16_t)(w + 1), (uint16_t)(w + 2), w, (uint16_t)(w + 2),
                                             (uint16_t)(w + 3)});
    return mesh;
}

// The decal's triangles as world positions, read back from the geoset's vertex data.
std::vector<Vec3> IDecalTriangles(HGrGeoset geoset)
{
    unsigned count = 0;
    const void* data = nullptr;
    GrFvf fvf;
    DdiGeosetGetData(IGrObjectGetId(IGrGeosetFromHandle(geoset)), &count, &data, &fvf);
    EXPECT_EQ(fvf, (GrFvf)GR_FVF_POSITION);
    const Vec3* v = (const Vec3*)data;
    return std::vector<Vec3>(v, v + count);
}

// A decal on a placed model: its triangles lie on the roof (every corner and every centroid at the
// roof's height there, so no wall and no triangle bridging the ridge), inside the box, and cover
// the box exactly, seen from above; the same box again changes nothing.
TEST_F(ModelCollisionTest, DecalsLieOnTheSurfaceInsideTheirBox)
{
    mdlfile::Model m = PlainModel();
    m.geometry->posMeshes = {IDecalRoof()};
    HModel model = Make(kColFileId, m);
    const Vec3 place = {1000, 2000, 500};
    ModelMoveTo(model, place);
    struct Case
    {
        const char* what;
        float x, y, radius; // model coordinates of the box's centre, and its half-side
        float area;         // of the box that lies over the roof
    };
    const Case cases[] = {
        {"across the ridge and the wall", 2, 3, 7, 14 * 14},
        {"within one cell", -14, -16, 3, 6 * 6},
        {"over the roof's edge", 27, 0, 6, 9 * 12},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const Vec3 point = {place.x + c.x, place.y + c.y, place.z};
        HGrGeoset geoset;
        uint32_t checksum = 0, changed = 9;
        EXPECT_TRUE(ModelBuildDecalGeoset(model, point, 1, c.radius, &geoset, &checksum, &changed));
        EXPECT_EQ(changed, 1u);
        ASSERT_TRUE(geoset);
        const std::vector<Vec3> v = IDecalTriangles(geoset);
        ASSERT_EQ(v.size() % 3, 0u);
        double area = 0;
        for (size_t t = 0; t < v.size(); t += 3)
        {
            Vec3 centroid = {0, 0, 0};
            for (size_t k = t; k < t + 3; ++k)
            {
                EXPECT_LE(std::fabs(v[k].x - point.x), c.radius + 1e-3f) << v[k].x;
                EXPECT_LE(std::fabs(v[k].y - point.y), c.radius + 1e-3f) << v[k].y;
                EXPECT_NEAR(v[k].z, place.z + IDecalRoofZ(v[k].x - place.x, 0), 1e-3f) << v[k].x << ", " << v[k].y;
                centroid = {centroid.x + v[k].x / 3, centroid.y + v[k].y / 3, centroid.z + v[k].z / 3};
            }
            EXPECT_NEAR(centroid.z, place.z + IDecalRoofZ(centroid.x - place.x, 0), 1e-3f);
            area += std::fabs((double)(v[t + 1].x - v[t].x) * (v[t + 2].y - v[t].y) -
                              (double)(v[t + 1].y - v[t].y) * (v[t + 2].x - v[t].x)) / 2;
        }
        EXPECT_NEAR(area, c.area, 1e-2);

        const HGrGeoset first = geoset;
        EXPECT_FALSE(ModelBuildDecalGeoset(model, point, 1, c.radius, &geoset, &checksum, &changed));
        EXPECT_EQ(changed, 0u);
        EXPECT_EQ(geoset, first) << "the same triangles";
        HandleClose(geoset);
    }

    // Off the roof, or on a layer the model lacks: no geoset, the one handed in closed.
    for (uint32_t layer : {1u, 2u})
    {
        HGrGeoset geoset;
        uint32_t checksum = 0, changed = 0;
        const Vec3 point = layer == 1 ? Vec3{place.x + 100, place.y, place.z} : place;
        ModelBuildDecalGeoset(model, place, 1, 4, &geoset, &checksum, &changed);
        ASSERT_TRUE(geoset);
        EXPECT_TRUE(ModelBuildDecalGeoset(model, point, layer, 4, &geoset, &checksum, &changed)) << layer;
        EXPECT_FALSE(geoset);
        EXPECT_EQ(checksum, 0u);
    }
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
