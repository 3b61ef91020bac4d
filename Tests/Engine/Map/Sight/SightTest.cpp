#include "Engine/Map/Sight/Sight.h"

#include "Base/Rtl/Endian.h"
#include "Engine/Model/Model.h"
#include "Tests/Support/ModelFileWriter.h"
#include "Tests/Support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <set>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace
{

using Bytes = std::vector<uint8_t>;

void Put32(Bytes* b, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b->push_back((uint8_t)(v >> (8 * i)));
}
void PutF(Bytes* b, float f)
{
    uint32_t v;
    memcpy(&v, &f, 4);
    Put32(b, v);
}

struct PlaneF
{
    float nx, ny, nz, d;
};

// The six planes of the box [lo, hi]^3: outside when n.p + d > 0.
std::vector<PlaneF> BoxPlanes(float lo = 0, float hi = 1)
{
    return {{1, 0, 0, -hi}, {-1, 0, 0, lo}, {0, 1, 0, -hi}, {0, -1, 0, lo}, {0, 0, 1, -hi}, {0, 0, -1, lo}};
}

// A sight chunk written from its layout: nodes, placements (pure translations) and models.
struct ChunkNode
{
    uint32_t child[2];
    float split;
    std::vector<uint32_t> placements;
};
struct ChunkPlacement
{
    uint32_t model;
    float tx, ty, tz; // the placement's world position; the stored transform is its inverse
    uint32_t key;
};
struct ChunkSolid
{
    uint32_t flags;
    std::vector<PlaneF> planes;
};

struct Chunk
{
    std::vector<ChunkNode> nodes; // laid out in order, 16 + 4 n bytes each
    std::vector<ChunkPlacement> placements;
    std::vector<std::vector<ChunkSolid>> models;
    uint32_t version = 2;
    int placementExtra = 0;
    bool end = true;
    std::vector<uint32_t> modelOffsets; // filled by Write

    Bytes NodeBlob() const
    {
        Bytes b;
        for (const ChunkNode& n : nodes)
        {
            Put32(&b, n.child[0]);
            Put32(&b, n.child[1]);
            PutF(&b, n.split);
            Put32(&b, (uint32_t)n.placements.size());
            for (uint32_t p : n.placements)
                Put32(&b, p);
        }
        return b;
    }
    Bytes ModelBlob(std::vector<uint32_t>* offsets) const
    {
        Bytes b;
        for (const auto& solids : models)
        {
            offsets->push_back((uint32_t)b.size());
            Put32(&b, (uint32_t)solids.size());
            uint32_t at = (uint32_t)b.size() + 4 * (uint32_t)solids.size();
            for (const ChunkSolid& s : solids)
            {
                Put32(&b, at);
                at += 8 + 16 * (uint32_t)s.planes.size();
            }
            for (const ChunkSolid& s : solids)
            {
                Put32(&b, s.flags);
                Put32(&b, (uint32_t)s.planes.size());
                for (const PlaneF& p : s.planes)
                {
                    PutF(&b, p.nx);
                    PutF(&b, p.ny);
                    PutF(&b, p.nz);
                    PutF(&b, p.d);
                }
            }
        }
        return b;
    }
    Bytes Write() const
    {
        std::vector<uint32_t> offsets;
        const Bytes models = ModelBlob(&offsets);
        Bytes placementBlob;
        for (const ChunkPlacement& p : placements)
        {
            Put32(&placementBlob, p.model < offsets.size() ? offsets[p.model] : p.model);
            const float rows[3][4] = {{1, 0, 0, -p.tx}, {0, 1, 0, -p.ty}, {0, 0, 1, -p.tz}};
            for (const auto& row : rows)
                for (float v : row)
                    PutF(&placementBlob, v);
            Put32(&placementBlob, p.key);
        }
        for (int i = 0; i < placementExtra; ++i)
            placementBlob.push_back(0);
        Bytes out;
        Put32(&out, 0x53474854);
        Put32(&out, version);
        auto record = [&](uint8_t tag, const Bytes& data) {
            out.push_back(tag);
            Put32(&out, (uint32_t)data.size());
            out.insert(out.end(), data.begin(), data.end());
        };
        record(0, NodeBlob());
        record(1, placementBlob);
        record(2, models);
        if (end)
            record(255, {});
        return out;
    }
};

const Rect kRect = {0, 0, 1000, 1000};

Sight* Load(const Bytes& bytes)
{
    return SightLoad((unsigned)bytes.size(), bytes.data(), kRect, kRect);
}

// Two unit boxes, one at the origin (kind 8) and one at x = 100 (kind 4, state 1 only, key 77),
// under a root that splits at x = 50 and keeps nothing itself.
Chunk TwoBoxes()
{
    Chunk c;
    c.models = {{{8, BoxPlanes()}}, {{4 | 1, BoxPlanes()}}};
    c.placements = {{0, 0, 0, 0, 0xFFFFFFFF}, {1, 100, 0, 0, 77}};
    // root 16 bytes at 0; child 0 at 16 (20 bytes); child 1 at 36.
    c.nodes = {{{16, 36}, 50, {}}, {{0, 0}, 0, {0}}, {{0, 0}, 0, {1}}};
    return c;
}

} // namespace

TEST(SightData, ChunksThatAreRefused)
{
    struct Case
    {
        const char* name;
        Chunk chunk;
    };
    std::vector<Case> cases;
    cases.push_back({"version 1", TwoBoxes()});
    cases.back().chunk.version = 1;
    cases.push_back({"a 57-byte placement record", TwoBoxes()});
    cases.back().chunk.placementExtra = 1;
    cases.push_back({"no end record", TwoBoxes()});
    cases.back().chunk.end = false;
    cases.push_back({"a model offset past the model data", TwoBoxes()});
    cases.back().chunk.placements[1].model = 5000;
    cases.push_back({"a child before its parent", TwoBoxes()});
    cases.back().chunk.nodes[1].child[0] = 16;
    cases.push_back({"one child under both sides", TwoBoxes()});
    cases.back().chunk.nodes[0].child[1] = 16;
    cases.push_back({"a child past the node data", TwoBoxes()});
    cases.back().chunk.nodes[0].child[1] = 400;
    cases.push_back({"a placement index past the placements", TwoBoxes()});
    cases.back().chunk.nodes[2].placements[0] = 2;
    cases.push_back({"a solid without planes", TwoBoxes()});
    cases.back().chunk.models[1][0].planes.clear();
    for (const Case& c : cases)
        EXPECT_EQ(Load(c.chunk.Write()), nullptr) << c.name;

    Bytes header = TwoBoxes().Write();
    header.resize(7);
    EXPECT_EQ(Load(header), nullptr);
    Sight* sight = Load(TwoBoxes().Write());
    ASSERT_NE(sight, nullptr);
    SightDestroy(sight);
}

TEST(SightData, SegmentsAgainstABox)
{
    Sight* sight = Load(TwoBoxes().Write());
    ASSERT_NE(sight, nullptr);
    struct Case
    {
        const char* name;
        Vec3 a, b;
        float radius;
        bool hit;
        float fraction;
    } cases[] = {
        {"through the box along x", {-1, 0.5f, 0.5f}, {3, 0.5f, 0.5f}, 0, true, 0.25f},
        {"from the far side", {3, 0.5f, 0.5f}, {-1, 0.5f, 0.5f}, 0, true, 0.5f},
        {"passing beside it", {-1, 1.05f, 0.5f}, {3, 1.05f, 0.5f}, 0, false, 1},
        {"beside it, within the radius", {-1, 1.05f, 0.5f}, {3, 1.05f, 0.5f}, 0.1f, true, 0.225f},
        {"starting inside, no radius", {0.5f, 0.5f, 0.5f}, {3, 0.5f, 0.5f}, 0, false, 1},
        {"starting inside, with a radius", {0.5f, 0.5f, 0.5f}, {3, 0.5f, 0.5f}, 0.01f, true, 0},
        {"stopping short", {-1, 0.5f, 0.5f}, {-0.5f, 0.5f, 0.5f}, 0, false, 1},
        {"from above, across the split", {0.5f, 0.5f, -10}, {0.5f, 0.5f, 10}, 0, true, 0.5f},
    };
    for (const Case& c : cases)
    {
        float t = -1;
        EXPECT_EQ(SightQuery(sight, c.a, c.b, 0, &t, c.radius), c.hit) << c.name;
        EXPECT_NEAR(t, c.fraction, 1e-5f) << c.name;
    }
    SightDestroy(sight);
}

TEST(SightData, KindsAndPlacementStates)
{
    Sight* sight = Load(TwoBoxes().Write());
    ASSERT_NE(sight, nullptr);
    const Vec3 a0 = {-1, 0.5f, 0.5f}, b0 = {3, 0.5f, 0.5f};       // the kind-8 box
    const Vec3 a1 = {60, 0.5f, 0.5f}, b1 = {104, 0.5f, 0.5f};     // the gate: kind 4, state 1
    float t;
    EXPECT_TRUE(SightQuery(sight, a0, b0, 0, &t, 0)) << "flags 0 ask for kind 8";
    EXPECT_TRUE(SightQuery(sight, a0, b0, 8, &t, 0));
    EXPECT_FALSE(SightQuery(sight, a0, b0, 4, &t, 0)) << "kind 4 ignores kind 8 solids";
    EXPECT_FALSE(SightQuery(sight, a1, b1, 4, &t, 0)) << "state 0: the gate does not count";
    SightSetPlacementState(sight, 78, 1); // no such key
    EXPECT_FALSE(SightQuery(sight, a1, b1, 4, &t, 0));
    SightSetPlacementState(sight, 77, 1);
    EXPECT_TRUE(SightQuery(sight, a1, b1, 4, &t, 0));
    EXPECT_NEAR(t, 40.0f / 44.0f, 1e-5f);
    EXPECT_FALSE(SightQuery(sight, a1, b1, 8, &t, 0)) << "kind 8 ignores the gate";
    SightSetPlacementState(sight, 77, 2);
    EXPECT_FALSE(SightQuery(sight, a1, b1, 4, &t, 0));
    // A segment across both halves meets the nearer box first.
    EXPECT_TRUE(SightQuery(sight, {-1, 0.5f, 0.5f}, {199, 0.5f, 0.5f}, 12, &t, 0));
    EXPECT_NEAR(t, 1.0f / 200.0f, 1e-5f);
    SightDestroy(sight);
}

namespace
{

// A wedge along +x with its edge on the z axis at x = 0: the two faces make `angle` radians
// between them, the back face stands at x = -length, and the solid is 2 units thick (|z| <= 1).
// The whole wedge is then turned by `turn` radians about z.
std::vector<PlaneF> WedgePlanes(double angle, double length, double turn = 0)
{
    const double s = std::sin(angle / 2), c = std::cos(angle / 2);
    const double local[3][3] = {{s, c, 0}, {s, -c, 0}, {-1, 0, -length}}; // nx, ny, d
    std::vector<PlaneF> planes;
    for (const auto& p : local)
        planes.push_back({(float)(p[0] * std::cos(turn) - p[1] * std::sin(turn)),
                          (float)(p[0] * std::sin(turn) + p[1] * std::cos(turn)), 0, (float)p[2]});
    planes.push_back({0, 0, 1, -1});
    planes.push_back({0, 0, -1, -1});
    return planes;
}

// The clip of a segment by a convex solid as the sight rule states it, in double with the rule's
// epsilon of 1e-8: each plane moved out by r; a plane that both ends lie outside misses; a start
// inside every plane misses without a radius and hits at 0 with one; with a radius only the planes
// the segment moves against (n.(b - a) < 0) narrow the entry and exit; otherwise the fraction is
// max(entry, 0) unless the entry is not before the exit while the end lies outside some plane.
// *grazing is set when an end lies within 0.001 of a moved plane, where single precision may
// decide otherwise.
bool RuleClip(const std::vector<PlaneF>& planes, const double a[3], const double b[3], double r, double* t,
              bool* grazing)
{
    double enter = -1, exit = 1;
    bool startOutside = false, endOutside = false;
    for (const PlaneF& p : planes)
    {
        const double da = p.nx * a[0] + p.ny * a[1] + p.nz * a[2] + p.d - r;
        const double db = p.nx * b[0] + p.ny * b[1] + p.nz * b[2] + p.d - r;
        *grazing |= std::fabs(da) < 1e-3 || std::fabs(db) < 1e-3;
        if (da > 0 && db > 0)
            return false;
        startOutside |= da > 0;
        endOutside |= db > 0;
        if (da < 0 && db < 0)
            continue;
        if (r > 0 && !(da > db))
            continue;
        if (da > db)
            enter = std::max(enter, (da - 1e-8) / (da - db));
        else
            exit = std::min(exit, (da + 1e-8) / (da - db));
    }
    if (!startOutside)
    {
        *t = 0;
        return r > 0;
    }
    if ((enter >= exit && endOutside) || enter <= -1)
        return false;
    *t = std::max(enter, 0.0);
    return true;
}

} // namespace

// A swept sphere meets a sharp solid where its moved planes meet, far beyond the solid's box: a
// 10-degree wedge swept by a sphere of radius 1 along a segment that crosses its axis 3 units
// past its edge is hit where the segment enters the lower face's moved plane,
// t = (3 sin 5 + 10 cos 5 - 1) / (20 cos 5) for a segment from y = -10 to y = 10.
TEST(SightData, ASweptSphereMeetsASharpWedgeBeyondItsEdge)
{
    const double half = 5 * 3.14159265358979 / 180;
    Chunk c;
    c.models = {{{8, WedgePlanes(2 * half, 20)}}};
    c.placements = {{0, 500, 500, 0, 0xFFFFFFFF}};
    c.nodes = {{{0, 0}, 500, {0}}};
    Sight* sight = Load(c.Write());
    ASSERT_NE(sight, nullptr);
    float t = -1;
    EXPECT_TRUE(SightQuery(sight, {503, 490, 0}, {503, 510, 0}, 0, &t, 1.0f));
    EXPECT_NEAR(t, (3 * std::sin(half) + 10 * std::cos(half) - 1) / (20 * std::cos(half)), 1e-5);
    // Without the radius the segment passes the edge.
    EXPECT_FALSE(SightQuery(sight, {503, 490, 0}, {503, 510, 0}, 0, &t, 0));
    EXPECT_EQ(t, 1.0f);
    SightDestroy(sight);
}

// Queries over wedges of every sharpness, turned every way, and boxes answer as clipping the
// segment by every solid of every placement: random segments long and short, with radii from 0
// to 3.
TEST(SightData, QueriesWithARadiusAgreeWithClippingEverySolid)
{
    std::mt19937 rng(4242);
    std::uniform_real_distribution<double> unit(0, 1);
    Chunk c;
    ChunkNode root = {{0, 0}, 500, {}};
    for (uint32_t i = 0; i < 40; ++i)
    {
        const double angle = (2 + 58 * unit(rng)) * 3.14159265358979 / 180;
        if (i % 5 == 4)
            c.models.push_back({{8, BoxPlanes(-2, 2)}});
        else
            c.models.push_back({{8, WedgePlanes(angle, 5 + 30 * unit(rng), 6.2831853 * unit(rng))}});
        c.placements.push_back({i, (float)(100 + 800 * unit(rng)), (float)(100 + 800 * unit(rng)), 0, 0xFFFFFFFF});
        root.placements.push_back(i);
    }
    c.nodes = {root};
    Sight* sight = Load(c.Write());
    ASSERT_NE(sight, nullptr);
    int hits = 0, misses = 0;
    for (int q = 0; q < 3000; ++q)
    {
        // Ends in single precision, as the query takes them.
        const float reach = q % 2 ? 60.0f : 600.0f;
        const Vec3 fa = {(float)(1000 * unit(rng)), (float)(1000 * unit(rng)), (float)(4 * unit(rng) - 2)};
        const Vec3 fb = {fa.x + reach * (float)(2 * unit(rng) - 1), fa.y + reach * (float)(2 * unit(rng) - 1),
                         (float)(4 * unit(rng) - 2)};
        const double a[3] = {fa.x, fa.y, fa.z}, b[3] = {fb.x, fb.y, fb.z};
        const double r = q % 3 ? std::floor(3 * unit(rng) * 64) / 64 : 0;
        bool expected = false, grazing = false;
        double best = 1;
        for (const ChunkPlacement& p : c.placements)
        {
            const double la[3] = {a[0] - p.tx, a[1] - p.ty, a[2] - p.tz}, lb[3] = {b[0] - p.tx, b[1] - p.ty, b[2] - p.tz};
            double f;
            if (RuleClip(c.models[p.model][0].planes, la, lb, r, &f, &grazing))
            {
                expected = true;
                best = std::min(best, f);
            }
        }
        if (grazing)
            continue;
        float t;
        const bool hit = SightQuery(sight, fa, fb, 0, &t, (float)r);
        ASSERT_EQ(hit, expected) << "segment " << q << " radius " << r;
        if (hit)
        {
            ASSERT_NEAR(t, best, 1e-4) << "segment " << q << " radius " << r;
        }
        (hit ? hits : misses) += 1;
    }
    EXPECT_GT(hits, 300);
    EXPECT_GT(misses, 300);
    SightDestroy(sight);
}

// ---- The expansion --------------------------------------------------------------------------

namespace
{

// A box model's collision file: one plane set of type 4 (kind 8).
std::string WriteBoxModel(const TempDir& dir, const char* name)
{
    mdlfile::Model m;
    mdlfile::Bytes planes;
    for (const PlaneF& p : BoxPlanes(-1, 1))
        for (float v : {p.nx, p.ny, p.nz, p.d})
        {
            uint32_t bits;
            memcpy(&bits, &v, 4);
            for (int i = 0; i < 4; ++i)
                planes.push_back((uint8_t)(bits >> (8 * i)));
        }
    m.collisionMeshes.push_back({{4, 0}, planes});
    const std::string path = dir.File(name);
    WriteFileBytes(path, mdlfile::Collision(m));
    return path;
}

std::u16string U16(const std::string& s)
{
    return std::u16string(s.begin(), s.end());
}

struct Blobs
{
    Bytes nodes, placements, models;
};

Blobs Split(const TArray<uint8_t>& records)
{
    Blobs b;
    const uint8_t* p = records.Ptr();
    Bytes* out[3] = {&b.nodes, &b.placements, &b.models};
    for (int r = 0; r < 3; ++r)
    {
        EXPECT_EQ(p[0], r);
        const uint32_t n = LeLoad32(p + 1);
        out[r]->assign(p + 5, p + 5 + n);
        p += 5 + n;
    }
    return b;
}

struct ReadNode
{
    uint32_t child[2];
    std::vector<uint32_t> placements;
};
ReadNode NodeAt(const Bytes& nodes, uint32_t offset)
{
    ReadNode n;
    n.child[0] = LeLoad32(nodes.data() + offset);
    n.child[1] = LeLoad32(nodes.data() + offset + 4);
    const uint32_t count = LeLoad32(nodes.data() + offset + 12);
    for (uint32_t i = 0; i < count; ++i)
        n.placements.push_back(LeLoad32(nodes.data() + offset + 16 + 4 * i));
    return n;
}

// Every placement listed in a subtree.
std::set<uint32_t> Subtree(const Bytes& nodes, uint32_t offset)
{
    const ReadNode n = NodeAt(nodes, offset);
    std::set<uint32_t> all(n.placements.begin(), n.placements.end());
    for (uint32_t child : n.child)
        if (child)
            for (uint32_t p : Subtree(nodes, child))
                all.insert(p);
    return all;
}

SightPlacementInput Input(const std::u16string& name, float x, float y, float scale = 1, uint32_t key = SIGHT_NO_KEY)
{
    return {name.c_str(), {x, y, 0}, {0, 1, 0}, {0, 0, -1}, scale, key};
}

} // namespace

TEST(SightBuild, FiveSmallPlacementsShareALeafAndTheSixthSplitsIt)
{
    TempDir dir;
    const std::u16string box = U16(WriteBoxModel(dir, "box.col"));
    std::vector<SightPlacementInput> inputs;
    for (int i = 0; i < 5; ++i)
        inputs.push_back(Input(box, 100 + 50 * i, 100));
    TArray<uint8_t> records;
    SightBuildRecords(kRect, inputs.data(), (unsigned)inputs.size(), &records);
    Blobs b = Split(records);
    ReadNode root = NodeAt(b.nodes, 0);
    EXPECT_EQ(root.placements.size(), 5u);
    EXPECT_EQ(root.child[0] | root.child[1], 0u);
    EXPECT_EQ(b.placements.size(), 5 * 56u);

    // A sixth, then one that straddles x = 500, then one bigger than a quarter of the map.
    inputs.push_back(Input(box, 800, 100));
    inputs.push_back(Input(box, 500, 700));
    inputs.push_back(Input(box, 500, 500, 300));
    records.Clear();
    SightBuildRecords(kRect, inputs.data(), (unsigned)inputs.size(), &records);
    b = Split(records);
    root = NodeAt(b.nodes, 0);
    ASSERT_NE(root.child[0], 0u);
    ASSERT_NE(root.child[1], 0u);
    ASSERT_EQ(root.placements.size(), 1u) << "the big one stays at the root";
    const std::set<uint32_t> low = Subtree(b.nodes, root.child[0]), high = Subtree(b.nodes, root.child[1]);
    EXPECT_EQ(low.size(), 6u) << "five left of the split and the straddling one";
    EXPECT_EQ(high.size(), 2u) << "the sixth and the straddling one";
    EXPECT_EQ(b.placements.size(), 8 * 56u) << "the straddling one is written once";
    std::vector<uint32_t> shared;
    std::set_intersection(low.begin(), low.end(), high.begin(), high.end(), std::back_inserter(shared));
    EXPECT_EQ(shared.size(), 1u);
    // All eight share the box model, written once: one solid of six planes.
    EXPECT_EQ(b.models.size(), 4 + 4 + 8 + 6 * 16u);
    for (size_t at = 0; at < b.placements.size(); at += 56)
        EXPECT_EQ(LeLoad32(b.placements.data() + at), 0u);
}

// The built tree answers as testing every placement would: random boxes, turned and scaled, and
// random segments (some level, some along an axis), against a plain clip of each segment by every
// box in its own frame.
TEST(SightBuild, QueriesAgreeWithTestingEveryPlacement)
{
    TempDir dir;
    const std::u16string box = U16(WriteBoxModel(dir, "box.col"));
    std::mt19937 rng(12345);
    std::uniform_real_distribution<float> pos(0, 1000), unit(-1, 1), size(2, 30);
    std::vector<SightPlacementInput> inputs;
    for (int i = 0; i < 300; ++i)
    {
        const float angle = unit(rng) * 3.14159f;
        inputs.push_back({box.c_str(), {pos(rng), pos(rng), unit(rng) * 10}, {std::cos(angle), std::sin(angle), 0},
                          {0, 0, -1}, size(rng), SIGHT_NO_KEY});
    }
    TArray<uint8_t> chunk;
    LeAppend32(&chunk, SIGHT_SIGNATURE);
    LeAppend32(&chunk, SIGHT_VERSION);
    SightBuildRecords(kRect, inputs.data(), (unsigned)inputs.size(), &chunk);
    chunk.Add(255);
    LeAppend32(&chunk, 0);
    Sight* sight = SightLoad(chunk.Count(), chunk.Ptr(), kRect, kRect);
    ASSERT_NE(sight, nullptr);
    ASSERT_GT(sight->data->nodes.Count(), 16u) << "the placements were sorted into a tree";

    // Each placement's frame, from the model service's world rows, inverted here in double.
    struct Frame
    {
        double inv[3][4];
    };
    std::vector<Frame> frames;
    for (const SightPlacementInput& in : inputs)
    {
        float w[3][4];
        ModelMakeWorldRows(in.position, in.up, in.forward, in.scale, w[0], w[1], w[2]);
        const double a = w[0][0], b = w[0][1], c = w[0][2], d = w[1][0], e = w[1][1], f = w[1][2], g = w[2][0],
                     h = w[2][1], k = w[2][2];
        const double det = a * (e * k - f * h) - b * (d * k - f * g) + c * (d * h - e * g);
        const double r[3][3] = {{(e * k - f * h), (c * h - b * k), (b * f - c * e)},
                                {(f * g - d * k), (a * k - c * g), (c * d - a * f)},
                                {(d * h - e * g), (b * g - a * h), (a * e - b * d)}};
        Frame fr;
        for (int i = 0; i < 3; ++i)
        {
            for (int j = 0; j < 3; ++j)
                fr.inv[i][j] = r[i][j] / det;
            fr.inv[i][3] = -(fr.inv[i][0] * w[0][3] + fr.inv[i][1] * w[1][3] + fr.inv[i][2] * w[2][3]);
        }
        frames.push_back(fr);
    }
    // Slab clip against the box [-1, 1]^3: the entering fraction of a segment that starts outside.
    auto clip = [](const double a[3], const double b[3], double* t, double* margin) {
        double t0 = 0, t1 = 1;
        bool startInside = true;
        for (int axis = 0; axis < 3; ++axis)
        {
            startInside &= a[axis] >= -1 && a[axis] <= 1;
            const double d = b[axis] - a[axis];
            if (d == 0)
            {
                if (a[axis] < -1 || a[axis] > 1)
                    return false;
                continue;
            }
            double lo = (-1 - a[axis]) / d, hi = (1 - a[axis]) / d;
            if (lo > hi)
                std::swap(lo, hi);
            t0 = std::max(t0, lo);
            t1 = std::min(t1, hi);
        }
        *margin = t1 - t0;
        if (t0 > t1 || startInside)
            return false;
        *t = t0;
        return true;
    };
    int hits = 0, compared = 0;
    for (int q = 0; q < 2000; ++q)
    {
        Vec3 a = {pos(rng), pos(rng), unit(rng) * 20}, b = {pos(rng), pos(rng), unit(rng) * 20};
        // Some segments run level or along an axis, without one of the directions.
        if (q % 4 == 1)
            b.z = a.z;
        else if (q % 4 == 2)
            b.x = a.x;
        bool expectHit = false, grazing = false;
        double best = 1;
        for (const Frame& f : frames)
        {
            double la[3], lb[3];
            for (int i = 0; i < 3; ++i)
            {
                la[i] = f.inv[i][0] * a.x + f.inv[i][1] * a.y + f.inv[i][2] * a.z + f.inv[i][3];
                lb[i] = f.inv[i][0] * b.x + f.inv[i][1] * b.y + f.inv[i][2] * b.z + f.inv[i][3];
            }
            double t, margin = 1;
            const bool hit = clip(la, lb, &t, &margin);
            grazing |= std::fabs(margin) < 1e-4;
            if (hit)
            {
                expectHit = true;
                best = std::min(best, t);
            }
        }
        if (grazing)
            continue;
        ++compared;
        float t;
        const bool hit = SightQuery(sight, a, b, 0, &t, 0);
        ASSERT_EQ(hit, expectHit) << "segment " << q;
        if (hit)
        {
            ++hits;
            EXPECT_NEAR(t, best, 1e-4) << "segment " << q;
        }
    }
    EXPECT_GT(hits, 100) << "the random segments should meet boxes often";
    EXPECT_GT(compared, 1900);
    SightDestroy(sight);
}

// A query over many placements answers, to the bit, as the nearest of the same query over each
// placement alone (where nothing narrows the search): segments long and short, level, along an
// axis and from far off the placements, with and without a radius.
TEST(SightBuild, ManyPlacementsAnswerAsEachAlone)
{
    TempDir dir;
    const std::u16string box = U16(WriteBoxModel(dir, "box.col"));
    std::mt19937 rng(777);
    std::uniform_real_distribution<float> pos(0, 1000), unit(-1, 1), size(2, 40);
    std::vector<SightPlacementInput> inputs;
    for (int i = 0; i < 200; ++i)
    {
        const float angle = unit(rng) * 3.14159f;
        inputs.push_back({box.c_str(), {pos(rng), pos(rng), unit(rng) * 10}, {std::cos(angle), std::sin(angle), 0},
                          {0, 0, -1}, size(rng), SIGHT_NO_KEY});
    }
    // One big box over much of the map.
    inputs.push_back({box.c_str(), {500, 500, 0}, {1, 0, 0}, {0, 0, -1}, 300, SIGHT_NO_KEY});
    auto load = [](const SightPlacementInput* in, unsigned count) {
        TArray<uint8_t> chunk;
        LeAppend32(&chunk, SIGHT_SIGNATURE);
        LeAppend32(&chunk, SIGHT_VERSION);
        SightBuildRecords(kRect, in, count, &chunk);
        chunk.Add(255);
        LeAppend32(&chunk, 0);
        return SightLoad(chunk.Count(), chunk.Ptr(), kRect, kRect);
    };
    Sight* all = load(inputs.data(), (unsigned)inputs.size());
    ASSERT_NE(all, nullptr);
    std::vector<Sight*> alone;
    for (const SightPlacementInput& in : inputs)
    {
        alone.push_back(load(&in, 1));
        ASSERT_NE(alone.back(), nullptr);
    }
    std::uniform_real_distribution<float> wide(-300, 1300), length(0, 150), radius(0, 8);
    int hits = 0;
    for (int q = 0; q < 1500; ++q)
    {
        Vec3 a = {wide(rng), wide(rng), unit(rng) * 30}, b = {wide(rng), wide(rng), unit(rng) * 30};
        if (q % 3 == 1)
        {
            // A short one.
            const float l = length(rng);
            b = {a.x + l * unit(rng), a.y + l * unit(rng), a.z + l * unit(rng)};
        }
        if (q % 5 == 2)
            b.z = a.z;
        else if (q % 5 == 3)
            b.y = a.y;
        else if (q % 5 == 4)
            b = {a.x, a.y, -a.z};
        const float r = q % 2 ? radius(rng) : 0.0f;
        float expected = 1, t = -1;
        for (Sight* s : alone)
        {
            float f;
            if (SightQuery(s, a, b, 0, &f, r))
                expected = std::min(expected, f);
        }
        const bool hit = SightQuery(all, a, b, 0, &t, r);
        ASSERT_EQ(hit, expected < 1) << "segment " << q;
        ASSERT_EQ(t, expected) << "segment " << q;
        hits += hit;
    }
    EXPECT_GT(hits, 300);
    EXPECT_LT(hits, 1400);
    for (Sight* s : alone)
        SightDestroy(s);
    SightDestroy(all);
}
