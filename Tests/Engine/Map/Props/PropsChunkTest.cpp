/*
 * Checks how a map's props chunk is expanded from its stripped form and then imported, and which
 * chunks both steps refuse. Most tests edit a small chunk description, turn it into bytes with the
 * chunk writer, run them through PropsBloat and give the result to PropsImport with the same name
 * list. Model collision comes from a fake source that the fixture installs before each of its
 * tests and removes afterwards, so no model files are read. The expected numbers depend on the
 * models in FakeCollision and the four props in Fixture, so a change to either moves points,
 * layers, portals and radii in several tests.
 */
#include "Engine/Map/Props/Props.h"
#include "Engine/Map/Props/PropsCollision.h"

#include "Base/Rtl/Endian.h"
#include "Engine/Map/Services/MsChunk.h"
#include "Engine/Map/Services/MsProgress.h"

#include "Tests/Support/PropsChunkWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

namespace
{

// The terminators are appended one by one because a single literal with embedded nulls would be
// cut at the first one when converted to a string. The callers pass only c_str(), without a
// length, so the empty name at the end has to close the list. Four names make 4 the first index
// out of range, which the refusal tests use.
const std::u16string kNames =
    std::u16string(u"Rock.mdl") + u'\0' + u"Hut.mdl" + u'\0' + u"Gone.mdl" + u'\0' + u"Dup.mdl" + u'\0' + u'\0';
// Indices into kNames; they must follow its order.
constexpr uint16_t ROCK = 0, HUT = 1, GONE = 2, DUP = 3;
const Rect kMap = {0, 0, 12288, 12288};

// Takes the coordinates before the portal and link so that plain vertices can leave those out; the
// struct itself stores portal and link ahead of the coordinates.
PropsCollisionVertex V(uint8_t layer, uint8_t flags, float x, float y, float z = 0, uint8_t portal = 0,
                       uint8_t link = 0)
{
    return {layer, flags, portal, link, x, y, z};
}

// The collision files of the fixture's models. The hut: a straight run of five layer-1 vertices
// (simplified to its two ends), a ground portal segment and one layer-3 point; bounds of slot 1
// (50) and slot 0 (30). The rock: no vertices, no cylinder of slot 0 (the last one, 7, counts).
unsigned FakeCollision(const char16_t* name, TArray<PropsCollisionVertex>* vertices, TArray<PropsCylinder>* cylinders)
{
    const std::u16string n = name;
    // Gone.mdl is in the name list but has no collision file, which is what makes an expansion
    // that uses it fail.
    if (n == u"Gone.mdl")
        return PROPS_COLLISION_MISSING;
    if (n == u"Hut.mdl")
    {
        // The first five lie on the line y = 0 in layer 1 and end at the vertex with flag 0x02. No
        // vertex uses layer 2, yet the highest layer is 3, so each hut that adds its model points
        // takes three layer numbers.
        for (const PropsCollisionVertex& v :
             {V(1, 0, 0, 0), V(1, 0, 10, 0), V(1, 0, 20, 0), V(1, 0, 30, 0), V(1, 2, 40, 0), V(0, 1, 0, -10, 0, 1, 2),
              V(0, 2, 10, -10), V(3, 2, 5, 5, -100)})
            vertices->Add(v);
        // Slot 1 comes first and is larger, so the expected radius of 30 shows that slot 0 is
        // chosen by its number and not by position or size.
        cylinders->Add({1, 50, 0, 0});
        cylinders->Add({0, 30, 0, 0});
    }
    else if (n == u"Rock.mdl")
    {
        cylinders->Add({3, 12, 0, 0});
        cylinders->Add({4, 7, 0, 0});
    }
    else if (n == u"Dup.mdl")
    {
        // The second vertex rounds onto the first; a vertex of flag 0x02 after it is kept.
        for (const PropsCollisionVertex& v : {V(0, 1, 0, 0), V(0, 1, 0.2f, 0.1f), V(0, 2, 10, 0)})
            vertices->Add(v);
    }
    // Also reached by a name that matches no branch, which then counts as a model read with no
    // vertices and no cylinders.
    return PROPS_COLLISION_READ;
}

class PropsChunk : public ::testing::Test
{
protected:
    // The source is set globally, not passed to PropsBloat, so it must be in place before a test
    // expands anything.
    void SetUp() override { PropsSetCollisionSource(FakeCollision); }
    void TearDown() override { PropsSetCollisionSource(nullptr); }

    static bool Bloat(const mapfile::Bytes& stripped, TArray<uint8_t>* out)
    {
        MsProgress progress;
        MsProgressInit(&progress, nullptr, 0);
        // The length goes in separately, while the names rely on their closing empty entry. The
        // result is false when the chunk is refused or a model's collision is missing.
        return PropsBloat((unsigned)stripped.size(), stripped.data(), kNames.c_str(), &progress, out);
    }
    // With keep set, the import also fills the collision points, layer table and portal points;
    // otherwise these stay empty. The caller destroys the result, which is null for a refused
    // chunk.
    static Props* Import(const mapfile::Bytes& bytes, bool keep = false)
    {
        return PropsImport(kMap, (unsigned)bytes.size(), bytes.data(), kNames.c_str(), keep);
    }
};

// Scale codes as the stripped record defines them: code x 1.9921875 / 256 + 0.0078125.
constexpr float SCALE_0 = 0.0078125f;
// No code gives exactly 1: 127 x 1.9921875 / 256 + 0.0078125 is about 0.9961, and 128 gives
// 1.0039. Model offsets in these tests therefore shrink or grow slightly before they are rounded.
constexpr float SCALE_127 = 0.996124267578125f;
constexpr float SCALE_128 = 1.00390625f;

// Four props, each for a different case: a rock with an outline, a hut with flag 0x40, a hut whose
// flag 0x01 holds back its model points, and a plain hut that shows how layers and portals are
// numbered on from the first one.
propschunk::Chunk Fixture()
{
    propschunk::Chunk c;
    c.version = 18;
    c.stripped = {
        {ROCK, 100, 200, 0, 0, 0, 0, 128, 0, {{-5, -5}, {5, 5}}},
        {HUT, 1000, 2000, -10, 0, 0, 0, 127, 0x40, {}},
        {HUT, 3000, 3000, 0, 0, 0, 0, 0, 0x01, {{0, 0}}},
        {HUT, 5000, 5000, 0, 0, 0, 0, 127, 0, {}},
    };
    // Each entry is an id followed by the index of its prop.
    c.ids = {{77, 1}, {90, 3}};
    // Each entry is a prop index followed by a name index. Name 0 is Rock.mdl; 40 is far past the
    // four names, yet the chunk is still accepted and the prop just gets no texture name.
    c.textures = std::vector<propschunk::Texture>{{2, 0}, {3, 40}};
    return c;
}

// Compares x and y exactly because the expansion rounds them to whole units, but z with a
// tolerance because it keeps its fraction. Flag 0x02 marks the last point of a run, so a run of
// one point carries it too.
void ExpectPoint(const PropCollisionPoint& p, float x, float y, float z, uint32_t layer, uint32_t flags,
                 uint16_t portal = 0, uint16_t link = 0)
{
    EXPECT_EQ(x, p.x);
    EXPECT_EQ(y, p.y);
    EXPECT_NEAR(z, p.z, 1e-3f);
    EXPECT_EQ(layer, p.layer);
    EXPECT_EQ(flags, p.flags);
    EXPECT_EQ(portal, p.portal);
    EXPECT_EQ(link, p.link);
}

} // namespace

TEST(PropsStrippedFields, AnglesAndScaleCodes)
{
    EXPECT_EQ(SCALE_0, PropsScaleFromCode(0));
    EXPECT_EQ(255 * 1.9921875f / 256 + 0.0078125f, PropsScaleFromCode(255));
    EXPECT_EQ(SCALE_127, PropsScaleFromCode(127));
    // Angles are bytes with 256 steps to the turn, so 64 is 90 degrees. With all three at 0 the
    // model faces +y and its up axis is -z, as heights grow downwards.
    struct Case
    {
        uint8_t a, b, c;
        Vec3 forward, up;
    } cases[] = {
        {0, 0, 0, {0, 1, 0}, {0, 0, -1}},
        {0, 0, 64, {1, 0, 0}, {0, 0, -1}},  // c: a quarter turn about the vertical
        {64, 0, 0, {0, 0, -1}, {0, -1, 0}}, // a: pitched up a quarter turn
        {0, 64, 0, {0, 1, 0}, {-1, 0, 0}},  // b: rolled a quarter turn
    };
    for (const Case& t : cases)
    {
        Vec3 f, u;
        PropsAnglesToAxes(t.a, t.b, t.c, &f, &u);
        EXPECT_NEAR(t.forward.x, f.x, 1e-6f) << int(t.a) << "," << int(t.b) << "," << int(t.c);
        EXPECT_NEAR(t.forward.y, f.y, 1e-6f);
        EXPECT_NEAR(t.forward.z, f.z, 1e-6f);
        EXPECT_NEAR(t.up.x, u.x, 1e-6f);
        EXPECT_NEAR(t.up.y, u.y, 1e-6f);
        EXPECT_NEAR(t.up.z, u.z, 1e-6f);
    }
}

TEST_F(PropsChunk, BloatComputesCollisionAndImportKeepsIt)
{
    TArray<uint8_t> bloated(256);
    ASSERT_TRUE(Bloat(propschunk::Write(Fixture(), mapfile::STAGE_STRIP), &bloated));
    // The version byte read next follows the 4-byte signature, so at least five bytes must exist.
    ASSERT_GE(bloated.Count(), 5u);
    EXPECT_EQ(17, bloated[4]); // the expansion always writes version 17

    Props* props = PropsImport(kMap, bloated.Count(), bloated.Ptr(), kNames.c_str(), true);
    ASSERT_TRUE(props);
    ASSERT_EQ(4u, PropsGetCount(props));

    // Records: positions, axes and scales.
    const float scales[] = {SCALE_128, SCALE_127, SCALE_0, SCALE_127};
    for (unsigned i = 0; i < 4; ++i)
    {
        const Prop* p = props->propArray[i];
        EXPECT_EQ(scales[i], p->scale) << i;
        EXPECT_EQ(0.0f, p->forward.x);
        EXPECT_EQ(1.0f, p->forward.y);
        EXPECT_EQ(-1.0f, p->up.z);
    }
    EXPECT_EQ(1000.0f, props->propArray[1]->position.x);
    EXPECT_EQ(-10.0f, props->propArray[1]->position.z);
    EXPECT_EQ(std::u16string(u"Hut.mdl"), props->propArray[3]->modelData->fileName);
    EXPECT_EQ(props->propArray[1]->modelData, props->propArray[3]->modelData); // shared per file

    // Outlines: the stripped offsets added to the position.
    const Prop* rock = props->propArray[0];
    ASSERT_EQ(2u, rock->outlineCount);
    EXPECT_EQ(95.0f, props->outlines[rock->outlineStart].x);
    EXPECT_EQ(195.0f, props->outlines[rock->outlineStart].y);
    EXPECT_EQ(105.0f, props->outlines[rock->outlineStart + 1].x);
    EXPECT_EQ(205.0f, props->outlines[rock->outlineStart + 1].y);

    // Ground points first: outlines and the layer-0 model vertices, then the layered ones. The
    // hut's five-vertex run keeps its ends; its layers are 1-3 for prop 1 and 4-6 for prop 3, its
    // portal 1 and 2 with link layers 2 and 5; prop 2 (flag 0x01) adds its outline only.
    const TArray<PropCollisionPoint>& pts = props->collisionPoints;
    ASSERT_EQ(13u, pts.Count());
    ExpectPoint(pts[0], 95, 195, 0, 0, 0);
    ExpectPoint(pts[1], 105, 205, 0, 0, 0x02);
    // The model vertex (0, -10) lands at (1000, 1990.04) after scaling by 0.9961 and rounds to
    // 1990. Its flag 0x01 becomes 0x05 because it names a portal; Dup.mdl's first vertex, which
    // names none, keeps 0x01.
    ExpectPoint(pts[2], 1000, 1990, -10, 0, 0x05, 1, 2);
    ExpectPoint(pts[3], 1010, 1990, -10, 0, 0x02);
    ExpectPoint(pts[4], 3000, 3000, 0, 0, 0x02);
    // The second hut's portal 1 becomes 2, as the first hut already used 1, and its link layer 2
    // becomes 3 + 2 = 5, past the three layers of the first hut.
    ExpectPoint(pts[5], 5000, 4990, 0, 0, 0x05, 2, 5);
    ExpectPoint(pts[6], 5010, 4990, 0, 0, 0x02);
    ExpectPoint(pts[7], 1000, 2000, -10, 1, 0);
    ExpectPoint(pts[8], 1040, 2000, -10, 1, 0x02);
    // The model height -100 is scaled and added to the prop's -10, giving about -109.61 with no
    // rounding.
    ExpectPoint(pts[9], 1005, 2005, -10 - 100 * SCALE_127, 3, 0x02);
    ExpectPoint(pts[10], 5000, 5000, 0, 4, 0);
    ExpectPoint(pts[11], 5040, 5000, 0, 4, 0x02);
    ExpectPoint(pts[12], 5005, 5005, -100 * SCALE_127, 6, 0x02);

    unsigned layerCount = 0;
    const uint16_t* layers = PropsGetLayerProps(props, &layerCount);
    ASSERT_EQ(7u, layerCount);
    // Indexed by layer, giving the prop that owns it. Entry 0 stands for the ground and holds 0,
    // which here is not a reference to the rock.
    const uint16_t expectLayers[] = {0, 1, 1, 1, 3, 3, 3};
    for (unsigned i = 0; i < 7; ++i)
        EXPECT_EQ(expectLayers[i], layers[i]) << i;

    TArray<PropCollisionPoint> outPoints(16);
    TArray<PropsPortalPoint> portals(16);
    PropsGetCollision(props, &outPoints, &portals);
    EXPECT_EQ(13u, outPoints.Count());
    ASSERT_EQ(4u, portals.Count());
    // Both ends of each portal segment are returned, in prop order: the point with flag 0x05 and
    // the one that closes its run.
    const float expectPortals[4][2] = {{1000, 1990}, {1010, 1990}, {5000, 4990}, {5010, 4990}};
    for (unsigned i = 0; i < 4; ++i)
    {
        EXPECT_EQ(expectPortals[i][0], portals[i].x);
        EXPECT_EQ(expectPortals[i][1], portals[i].y);
    }

    // Ids set flag 0x10; the extra texture of an out-of-range name is none.
    EXPECT_EQ(1, PropsFindById(props, 77));
    EXPECT_EQ(3, PropsFindById(props, 90));
    EXPECT_EQ(-1, PropsFindById(props, 78));
    // The hut's own 0x40 together with the 0x10 that its id adds.
    EXPECT_EQ(0x50u, props->propArray[1]->flags);
    EXPECT_EQ(std::u16string(u"Rock.mdl"), props->propArray[2]->textureName);
    EXPECT_TRUE(props->propArray[3]->textureName.empty());
    TArray<PropInfo> info(4);
    PropsGetInfo(props, &info);
    ASSERT_EQ(4u, info.Count());
    EXPECT_EQ(77, info[1].id);
    EXPECT_EQ(-1, info[0].id);
    PropsDestroy(props);

    // Without the build data the collision tables stay empty.
    props = PropsImport(kMap, bloated.Count(), bloated.Ptr(), kNames.c_str(), false);
    ASSERT_TRUE(props);
    EXPECT_EQ(0u, props->collisionPoints.Count());
    EXPECT_EQ(0u, props->layerProps.Count());
    EXPECT_EQ(0u, props->portalPoints.Count());
    EXPECT_EQ(4u, PropsGetCount(props));
    PropsDestroy(props);
}

TEST_F(PropsChunk, BloatWritesEachRadius)
{
    TArray<uint8_t> bloated(256);
    ASSERT_TRUE(Bloat(propschunk::Write(Fixture(), mapfile::STAGE_STRIP), &bloated));
    // Tag 0 record after the 5-byte header and its own 5-byte header and u16 count.
    const uint8_t* record = bloated.Ptr() + 5 + MS_CHUNK_HEADER_BYTES + 2;
    const float radii[] = {7 * SCALE_128, 30 * SCALE_127, 30 * SCALE_0, 30 * SCALE_127};
    for (unsigned i = 0; i < 4; ++i)
    {
        float radius;
        // Copied rather than read through a float pointer, since records follow one another at
        // byte offsets that need not be aligned.
        std::memcpy(&radius, record + 42, 4);
        EXPECT_FLOAT_EQ(radii[i], radius) << i;
        // Byte 47 holds the number of outline points, each two 4-byte floats. The rock's two
        // points add 16 bytes, the next hut's none and the third prop's single point 8.
        record += PROPS_RECORD_BYTES + 8 * record[47];
    }
}

TEST_F(PropsChunk, RepeatedTransformedPointIsEmittedOnce)
{
    propschunk::Chunk c;
    c.stripped = {{DUP, 500, 500, 0, 0, 0, 0, 127, 0, {}}};
    TArray<uint8_t> bloated(256);
    ASSERT_TRUE(Bloat(propschunk::Write(c, mapfile::STAGE_STRIP), &bloated));
    Props* props = PropsImport(kMap, bloated.Count(), bloated.Ptr(), kNames.c_str(), true);
    ASSERT_TRUE(props);
    // The second vertex lands at about (500.2, 500.1) and rounds to (500, 500), the same as the
    // first, so only one of them is written. The third lands at 509.96 and becomes 510.
    ASSERT_EQ(2u, props->collisionPoints.Count());
    ExpectPoint(props->collisionPoints[0], 500, 500, 0, 0, 0x01);
    ExpectPoint(props->collisionPoints[1], 510, 500, 0, 0, 0x02);
    PropsDestroy(props);
}

TEST_F(PropsChunk, EmptyChunkRoundTrips)
{
    propschunk::Chunk c; // no props, tag 4 with count 0, no tag 6
    TArray<uint8_t> bloated(64);
    ASSERT_TRUE(Bloat(propschunk::Write(c, mapfile::STAGE_STRIP), &bloated));
    // Tag 0 declares its 2-byte count even for an empty list.
    EXPECT_EQ(0u, bloated[5]);
    EXPECT_EQ(2u, LeLoad32(bloated.Ptr() + 6));
    Props* props = PropsImport(kMap, bloated.Count(), bloated.Ptr(), kNames.c_str(), true);
    ASSERT_TRUE(props);
    EXPECT_EQ(0u, PropsGetCount(props));
    PropsDestroy(props);
}

// The layer table gets entries only for models with layers: without any, the expansion writes
// tag 2 with a count of 0; with the fixture's two layered huts, entry 0 and layers 1 to 6.
TEST_F(PropsChunk, TheLayerTableGrowsOnlyWithLayeredModels)
{
    propschunk::Chunk plain;
    // The hut's file does have layers, but flag 0x01 keeps its model points out, so it must not
    // make the table grow.
    plain.stripped = {{ROCK, 100, 200, 0, 0, 0, 0, 128, 0, {{-5, -5}, {5, 5}}},
                      {DUP, 500, 500, 0, 0, 0, 0, 127, 0, {}},
                      {HUT, 900, 900, 0, 0, 0, 0, 127, 0x01, {}}};
    const struct
    {
        const char* name;
        propschunk::Chunk chunk;
        uint32_t layers;
    } cases[] = {{"no props", propschunk::Chunk{}, 0}, {"props without layered models", plain, 0},
                 {"two layered huts", Fixture(), 7}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        TArray<uint8_t> bloated(256);
        ASSERT_TRUE(Bloat(propschunk::Write(c.chunk, mapfile::STAGE_STRIP), &bloated));
        // The records after the 5-byte header: {u8 tag, u32 length, payload}; tag 2 is {u32 count, entries}.
        unsigned at = 5;
        // Steps over whole records by their declared length; the bound is tested first so that the
        // tag and length are read only where a full header is left.
        while (at + MS_CHUNK_HEADER_BYTES <= bloated.Count() && bloated[at] != 2)
            at += MS_CHUNK_HEADER_BYTES + LeLoad32(bloated.Ptr() + at + 1);
        ASSERT_LT(at + MS_CHUNK_HEADER_BYTES + 4, bloated.Count());
        // The payload is a 4-byte count and one 2-byte entry per layer, so seven layers give 4 + 2
        // x 7 = 18 bytes.
        EXPECT_EQ(4 + 2 * c.layers, LeLoad32(bloated.Ptr() + at + 1));
        EXPECT_EQ(c.layers, LeLoad32(bloated.Ptr() + at + MS_CHUNK_HEADER_BYTES));
        Props* props = Import(mapfile::Bytes(bloated.Ptr(), bloated.Ptr() + bloated.Count()), true);
        ASSERT_TRUE(props);
        // Starts at a value no case expects, so a count that is left unset shows up.
        unsigned count = 99;
        PropsGetLayerProps(props, &count);
        EXPECT_EQ(c.layers, count);
        PropsDestroy(props);
    }
}

// Two id entries with one id: finding the id answers the prop listed first, and both props carry
// the id.
TEST_F(PropsChunk, ARepeatedIdFindsThePropListedFirst)
{
    propschunk::Chunk c = Fixture();
    // Id 77 lists prop 3 before prop 1, so the answer 3 shows that the order of the list decides
    // and not the lowest prop index.
    c.ids = {{77, 3}, {77, 1}, {90, 2}};
    TArray<uint8_t> bloated(256);
    ASSERT_TRUE(Bloat(propschunk::Write(c, mapfile::STAGE_STRIP), &bloated));
    Props* props = PropsImport(kMap, bloated.Count(), bloated.Ptr(), kNames.c_str(), false);
    ASSERT_TRUE(props);
    EXPECT_EQ(3, PropsFindById(props, 77));
    EXPECT_EQ(2, PropsFindById(props, 90));
    TArray<PropInfo> info(4);
    PropsGetInfo(props, &info);
    ASSERT_EQ(4u, info.Count());
    EXPECT_EQ(77, info[1].id);
    EXPECT_EQ(77, info[3].id);
    PropsDestroy(props);
}

TEST_F(PropsChunk, MissingModelFileFailsTheExpansionForALaterRetry)
{
    propschunk::Chunk c;
    // The rock's collision can be read, so the failure comes from the second prop: one missing
    // model fails the whole expansion.
    c.stripped = {{ROCK, 0, 0, 0, 0, 0, 0, 0, 0, {}}, {GONE, 10, 10, 0, 0, 0, 0, 0, 0, {}}};
    TArray<uint8_t> bloated(64);
    EXPECT_FALSE(Bloat(propschunk::Write(c, mapfile::STAGE_STRIP), &bloated));
}

TEST_F(PropsChunk, RefusesBadStrippedChunks)
{
    // Each edit breaks one thing in a fresh copy of the fixture. The indices used are the first
    // ones out of range: 4 for both the four names and the four props.
    struct Case
    {
        const char* what;
        void (*edit)(propschunk::Chunk*);
    } cases[] = {
        {"signature", [](propschunk::Chunk* c) { c->signature = 0x39583393; }},
        {"version 16", [](propschunk::Chunk* c) { c->version = 16; }},
        {"name index past the names", [](propschunk::Chunk* c) { c->stripped[0].name = 4; }},
        {"id of a prop that does not exist", [](propschunk::Chunk* c) { c->ids.push_back({5, 4}); }},
        {"texture of a prop that does not exist",
         [](propschunk::Chunk* c) { c->textures = std::vector<propschunk::Texture>{{4, 0}}; }},
        {"texture record version 1", [](propschunk::Chunk* c) { c->texturesVersion = 1; }},
        {"no end record", [](propschunk::Chunk* c) { c->endRecord = false; }},
    };
    for (const Case& t : cases)
    {
        propschunk::Chunk c = Fixture();
        t.edit(&c);
        TArray<uint8_t> out(64);
        EXPECT_FALSE(Bloat(propschunk::Write(c, mapfile::STAGE_STRIP), &out)) << t.what;
    }
    // Every cut of a good chunk is refused.
    const mapfile::Bytes good = propschunk::Write(Fixture(), mapfile::STAGE_STRIP);
    // Runs through each length from one byte to one short of the whole, so cuts fall inside
    // headers and payloads as well as between records. No progress object is passed here.
    for (size_t n = 1; n < good.size(); ++n)
    {
        TArray<uint8_t> out(64);
        EXPECT_FALSE(PropsBloat((unsigned)n, good.data(), kNames.c_str(), nullptr, &out)) << n;
    }
}

TEST_F(PropsChunk, RefusesBadBloatedChunks)
{
    propschunk::Chunk base;
    base.bloated = {{ROCK, {10, 20, 0}}, {HUT, {30, 40, 0}}};
    base.ids = {{7, 1}};
    struct Case
    {
        const char* what;
        void (*edit)(propschunk::Chunk*);
        // The unedited row must load, which ties each refusal below it to its own edit. The base
        // has two props, so index 2 is the first invalid one.
        bool ok;
    } cases[] = {
        {"as written", [](propschunk::Chunk*) {}, true},
        {"version 18", [](propschunk::Chunk* c) { c->version = 18; }, true},
        {"version 19", [](propschunk::Chunk* c) { c->version = 19; }, false},
        {"name index past the names", [](propschunk::Chunk* c) { c->bloated[1].name = 4; }, false},
        {"id of prop 2 of 2", [](propschunk::Chunk* c) { c->ids.push_back({8, 2}); }, false},
        {"texture of prop 2 of 2",
         [](propschunk::Chunk* c) { c->textures = std::vector<propschunk::Texture>{{2, 0}}; }, false},
        {"texture record version 1",
         [](propschunk::Chunk* c)
         {
             c->textures = std::vector<propschunk::Texture>{};
             c->texturesVersion = 1;
         },
         false},
        {"no end record", [](propschunk::Chunk* c) { c->endRecord = false; }, false},
    };
    for (const Case& t : cases)
    {
        propschunk::Chunk c = base;
        t.edit(&c);
        Props* props = Import(propschunk::Write(c, mapfile::STAGE_BLOATED));
        EXPECT_EQ(t.ok, props != nullptr) << t.what;
        // In the refused rows props is null here, so PropsDestroy has to accept null.
        PropsDestroy(props);
    }
    const mapfile::Bytes good = propschunk::Write(base, mapfile::STAGE_BLOATED);
    // Asks for the build data as well, unlike the table above, so the cut chunks are read with the
    // collision tables wanted.
    for (size_t n = 1; n < good.size(); ++n)
        EXPECT_FALSE(PropsImport(kMap, (unsigned)n, good.data(), kNames.c_str(), true)) << n;
}

TEST_F(PropsChunk, CountsThatWouldWrapIn32BitsAreRefused)
{
    // A collision table announcing 0x0AAAAAAB points of 24 bytes: 2^32 + 8 bytes, 8 in 32 bits.
    mapfile::Out o;
    o.U32(propschunk::SIGNATURE).U8(17);
    mapfile::Out props;
    // An empty prop list, so that the table of points is the only part with an impossible size.
    props.U16(0);
    o.Tag(mapfile::STAGE_BLOATED, 0, props.bytes);
    mapfile::Out points;
    // The count is followed by exactly 8 bytes, the same as the wrapped product 0x0AAAAAAB x 24. A
    // size check done in 32 bits would find that the table fits and go on to read far past the
    // chunk, so the product must be formed in a wider type or the count checked by division.
    points.U32(0x0AAAAAABu).U32(0).U32(0);
    o.Tag(mapfile::STAGE_BLOATED, 1, points.bytes);
    EXPECT_FALSE(Import(o.bytes, true));
}
