// Model combination: three part files into one geometry, seam welding, the reduced skeleton, the
// merged material and path tables, and the parts a composite cannot hold.
#include "ModelTestSupport.h"

#include "Engine/Model/MdlCombine.h"
#include "Engine/Model/MdlFile.h"
#include "Engine/Model/MdlRecord.h"

#include "Base/Rtl/Handle.h"
#include "Engine/Gr/GrFvf.h"
#include "Engine/Gr/GrGeoset.h"

#include <cstring>
#include <set>

using namespace mdltest;

namespace
{

constexpr uint32_t SKELETON_ID = 0x6000;

class MdlCombineTest : public ModelFixture
{
protected:
    void TearDown() override
    {
        if (m_geom)
            MdlRecordDestroy(m_geom);
        ModelFixture::TearDown();
    }
    MdlGeom* Part(uint32_t id, const mdlfile::Model& m)
    {
        PutStream(id, MDL_STREAM_EXPANDED, mdlfile::Expanded(m));
        MdlGeom* g = nullptr;
        MdlLoadModelFile(Name(id).c_str(), &g, nullptr, nullptr);
        EXPECT_TRUE(g->HasContent()) << id;
        return g;
    }
    // A skeleton record of its own (the combination rewrites it).
    MdlSkel* LoadSkeleton(const mdlfile::Skeleton& k)
    {
        mdlfile::Model m;
        m.skeleton = k;
        const uint32_t id = SKELETON_ID + m_skeletons++;
        PutStream(id, MDL_STREAM_EXPANDED, mdlfile::Expanded(m));
        MdlSkel* s = nullptr;
        MdlLoadModelFile(Name(id).c_str(), nullptr, &s, nullptr);
        EXPECT_TRUE(s->IsValid());
        return s;
    }
    void Combine(std::vector<MdlGeom*> files, MdlSkel* skel, std::vector<uint32_t>* results = nullptr,
                 uint32_t flags = 0, std::vector<bool> blits = {})
    {
        m_geom = MdlGeometryRecordCreate(u"composite");
        m_geom->geometryFlags = flags;
        HGrTexture textures[MODEL_NUM_TEX_BLITIDS] = {};
        for (size_t i = 0; i < blits.size(); ++i)
            if (blits[i])
                textures[i] = HGrTexture{(HandleRec*)1}; // only presence counts
        std::vector<uint32_t> words(files.size());
        ModelCombineGeometry(m_geom, (unsigned)files.size(), files.data(), skel, textures, words.data());
        if (results)
            *results = words;
    }
    const GrGeosetData* Data(unsigned geoset, unsigned level = 0) const
    {
        const HGrGeoset h = m_geom->grGeosets[level * m_geom->geosets.Count() + geoset];
        return h ? IGrGeosetFromHandle(h)->m_data : nullptr;
    }

    MdlGeom* m_geom = nullptr;
    unsigned m_skeletons = 0;
};

// Six transforms: 0 root; 1 child of 0; 2 child of 1; 3 child of 0; 4 child of 3; 5 child of 0.
// Two visibility tracks; action points on transforms 5 (visible with track 1) and 2.
mdlfile::Skeleton SixBones()
{
    mdlfile::Skeleton k = mdlfile::SimpleSkeleton(6, 1, 1);
    const uint32_t parents[6] = {0, 1, 2, 1, 4, 1};
    for (unsigned i = 0; i < 6; ++i)
        k.tracks[i].flags = parents[i];
    k.visTracks = {mdlfile::VisTrack{0, 1, {}}, mdlfile::VisTrack{1, 1, {}}};
    k.actionPoints = {{{9, 1, 1, 1, 5, 1}}, {{7, 2, 2, 2, 2, 0}}};
    return k;
}

mdlfile::LayeredMtl Layered(uint8_t texture, uint32_t word = 0)
{
    mdlfile::LayeredMtl m;
    m.word = word;
    m.shaders = {mdlfile::Shader{0x1 | 0x4, 0, 0, 4, texture, 0}};
    return m;
}

// A part of one or more quads, each on one transform and material, with the part's materials and
// texture paths.
mdlfile::Model PartModel(std::vector<mdlfile::LayeredMtl> layered, std::vector<std::u16string> textures)
{
    mdlfile::Model m;
    mdlfile::Geometry g;
    g.modelSig = g.visSig = 1;
    g.forceGroup = true; // every vertex carries its group, as composites need
    g.layered = layered;
    m.geometry = g;
    m.texturePaths = textures;
    return m;
}

void AddQuad(mdlfile::Model* m, uint32_t material, float x, uint8_t transform)
{
    m->geometry->geosets.push_back(mdlfile::QuadGeoset(material, x, 0, 1, transform));
}

struct WrittenVertex
{
    float pos[3];
    uint32_t group;
    float normal[3];
    float uv[2];
};

WrittenVertex VertexOf(const GrGeosetData* d, unsigned i)
{
    WrittenVertex v;
    std::memcpy(&v, d->vertices.Ptr() + (size_t)i * d->stride, sizeof(v));
    return v;
}

TEST_F(MdlCombineTest, ThreePartsMergeByMaterialAndWeldTheirSeams)
{
    using namespace mdlfile;
    // Body: two quads of "skin" on transforms 1 and 2; vertex 1 of the first is a seam point.
    Model body = PartModel({Layered(0)}, {u"skin.dds"});
    body.geometry->flags = 0x1000;
    AddQuad(&body, 0, 0, 1);
    AddQuad(&body, 0, 2, 2);
    body.geometry->geosets[0].seams = {{1, 10, 20}};
    // Legs: a quad of the same "skin" on transform 4 whose vertex 0 is the same seam point with the
    // same texture coordinates (1, 0); and a quad of "metal" shown with visibility track 2.
    Model legs = PartModel({Layered(0), Layered(1, 5)}, {u"SKIN.dds", u"metal.dds"});
    AddQuad(&legs, 0, 5, 4);
    legs.geometry->geosets[0].fractions[0] = 65535; // texture coordinates (1, 0) at vertex 0
    legs.geometry->geosets[0].seams = {{0, 10, 20}};
    AddQuad(&legs, 1, 7, 4);
    legs.geometry->visLists = {{}, {{0, 1}}};
    // Weapon: a binary material on transform 5.
    Model weapon = PartModel({}, {u"blade.dds"});
    BinaryMtl blade;
    blade.textures = {BinaryTexture{0, 0, 0}};
    weapon.geometry->binary = {blade};
    weapon.amatPaths = {u"blade.amat"};
    AddQuad(&weapon, 0, 9, 5);
    // A helmet of another skeleton.
    Model helmet = PartModel({Layered(0)}, {u"helmet.dds"});
    helmet.geometry->modelSig = 2;
    AddQuad(&helmet, 0, 0, 1);

    MdlSkel* skel = LoadSkeleton(SixBones());
    std::vector<uint32_t> results;
    Combine({Part(0x6001, body), Part(0x6002, legs), Part(0x6003, weapon), Part(0x6004, helmet)}, skel, &results);
    EXPECT_EQ(results, (std::vector<uint32_t>{0x1000, 0, 0, 0}));
    EXPECT_EQ(m_geom->fileFlags, 0x1000u);

    // Three sets: skin (both body quads and the legs' quad), metal, blade; layered ones first.
    ASSERT_EQ(m_geom->geosets.Count(), 3u);
    EXPECT_EQ(m_geom->layered.mtlCount, 2u);
    EXPECT_EQ(m_geom->binary.mtlCount, 1u);
    EXPECT_EQ(m_geom->geosets[0].hdr.mtlIndex, 0);
    EXPECT_EQ(m_geom->geosets[1].hdr.mtlIndex, 1);
    EXPECT_EQ(m_geom->geosets[2].hdr.mtlIndex, 2);
    // Paths: skin once (letter case aside), metal, blade.
    ASSERT_EQ(m_geom->texturePaths.Count(), 3u);
    EXPECT_EQ(std::u16string(m_geom->texturePaths.Get(0)), u"skin.dds");
    EXPECT_EQ(std::u16string(m_geom->amatPaths.Get(0)), u"blade.amat");

    // The skin geoset: 12 vertices less the welded one; 18 indices over them.
    const GrGeosetData* skin = Data(0);
    ASSERT_TRUE(skin);
    EXPECT_EQ(skin->vertexCount, 11u);
    EXPECT_EQ(skin->indices.Count(), 18u);
    std::set<uint16_t> used(skin->indices.begin(), skin->indices.end());
    EXPECT_EQ(used.size(), 11u);
    // Groups: {1}, {2}, {4} for the runs and {1, 4} for the seam point, with the skinning matrices
    // of transforms 1, 2, 4 and 5 numbered in order: 1 -> 0, 2 -> 1, 4 -> 2.
    std::multiset<std::vector<uint32_t>> groups;
    for (unsigned g = 0, at = 0; g < skin->groupCount; ++g)
    {
        std::vector<uint32_t> list(skin->groupTransforms.Ptr() + at,
                                   skin->groupTransforms.Ptr() + at + skin->groupTransformCount[g]);
        groups.insert(list);
        at += skin->groupTransformCount[g];
    }
    EXPECT_EQ(groups, (std::multiset<std::vector<uint32_t>>{{0}, {1}, {2}, {0, 2}}));
    // The welded vertex: the body's position, in the group of both bones.
    unsigned welded = 0;
    for (unsigned i = 0; i < skin->vertexCount; ++i)
    {
        const WrittenVertex v = VertexOf(skin, i);
        const unsigned g = v.group;
        if (skin->groupTransformCount[g] == 2)
        {
            ++welded;
            EXPECT_EQ(v.pos[0], 1.0f);
            EXPECT_EQ(v.pos[1], 0.0f);
        }
    }
    EXPECT_EQ(welded, 1u);

    // The skeleton keeps every transform (0 and 3 as ancestors, without a matrix) and its action
    // points sorted by transform; visibility track 1 shows the action point (now second), track 2
    // the metal geoset.
    ASSERT_EQ(skel->tracks.Count(), 6u);
    EXPECT_TRUE(skel->tracks[0].flags & 0x10000000);
    EXPECT_TRUE(skel->tracks[3].flags & 0x10000000);
    EXPECT_FALSE(skel->tracks[1].flags & 0x10000000);
    ASSERT_EQ(skel->actionPoints.Count(), 2u);
    EXPECT_EQ(skel->actionPoints[0].transform, 2u);
    EXPECT_EQ(skel->actionPoints[1].transform, 5u);
    ASSERT_EQ(m_geom->visLists.Count(), 2u);
    EXPECT_EQ(m_geom->visLists[0].Count(), 1u);
    EXPECT_EQ(m_geom->visLists[0][0].kind, 3u);
    EXPECT_EQ(m_geom->visLists[0][0].index, 1u);
    ASSERT_EQ(m_geom->visLists[1].Count(), 1u);
    EXPECT_EQ(m_geom->visLists[1][0].kind, 0u);
    EXPECT_EQ(m_geom->visLists[1][0].index, 1u);
    // Equal level counts: the levels are the same geoset.
    EXPECT_EQ(Data(0, 1), Data(0, 0));
}

TEST_F(MdlCombineTest, SeamOccurrencesThatDisagreeKeepTwoVertices)
{
    using namespace mdlfile;
    Model a = PartModel({Layered(0)}, {u"t.dds"});
    AddQuad(&a, 0, 0, 1);
    a.geometry->geosets[0].seams = {{1, 3, 4}};
    Model b = PartModel({Layered(0)}, {u"t.dds"});
    AddQuad(&b, 0, 1, 2); // vertex 0 at (1, 0) with texture coordinates (0, 0): they differ
    b.geometry->geosets[0].positions[0] = 1.5f; // and a slightly different position
    b.geometry->geosets[0].seams = {{0, 3, 4}};
    MdlSkel* skel = LoadSkeleton(SixBones());
    Combine({Part(0x6011, a), Part(0x6012, b)}, skel);
    const GrGeosetData* d = Data(0);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->vertexCount, 8u);
    // Both occurrences: the first one's position, the group of bones 1 and 2.
    unsigned seams = 0;
    for (unsigned i = 0; i < d->vertexCount; ++i)
    {
        const WrittenVertex v = VertexOf(d, i);
        if (d->groupTransformCount[v.group] == 2)
        {
            ++seams;
            EXPECT_EQ(v.pos[0], 1.0f);
        }
    }
    EXPECT_EQ(seams, 2u);
}

TEST_F(MdlCombineTest, ParentsOnlyStayWithoutAMatrixAndPopCountsFollowTheHierarchy)
{
    using namespace mdlfile;
    // Transforms: A (root), X (child of A, unused), B (child of A), C (child of A); parts on B and C.
    mdlfile::Skeleton k = SimpleSkeleton(4, 1, 1);
    const uint32_t parents[4] = {0, 1, 1, 1};
    for (unsigned i = 0; i < 4; ++i)
        k.tracks[i].flags = parents[i] | (i == 3 ? 0x80000000u : 0);
    MdlSkel* skel = LoadSkeleton(k);
    Model part = PartModel({Layered(0)}, {u"t.dds"});
    AddQuad(&part, 0, 0, 2);
    AddQuad(&part, 0, 2, 3);
    Combine({Part(0x6021, part)}, skel);
    // A kept without a matrix; X dropped; B and C with matrices 0 and 1.
    ASSERT_EQ(skel->tracks.Count(), 3u);
    EXPECT_EQ(skel->tracks[0].flags, 0x10000000u);    // pop 0, no matrix
    EXPECT_EQ(skel->tracks[1].flags, 0u);             // B: pop 0
    EXPECT_EQ(skel->tracks[2].flags, 0x80000001u);    // C: pops B, keeps its view bit
    EXPECT_EQ(skel->chunkFlags & 0xFF, 2u);           // A and C left on the stack
    const GrGeosetData* d = Data(0);
    ASSERT_TRUE(d);
    std::multiset<uint32_t> matrices(d->groupTransforms.begin(), d->groupTransforms.end());
    EXPECT_EQ(matrices, (std::multiset<uint32_t>{0, 1}));
}

TEST_F(MdlCombineTest, MaterialsByVisibilityAndBlitTextures)
{
    using namespace mdlfile;
    // The same material on two visibility tracks: two sets.
    Model a = PartModel({Layered(0)}, {u"t.dds"});
    AddQuad(&a, 0, 0, 1);
    AddQuad(&a, 0, 2, 1);
    a.geometry->visLists = {{{0, 1}}};
    // Blit ids: two files whose textures take blit slot 3 share the first one's path.
    Model b = PartModel({Layered(0)}, {u"first.dds"});
    b.geometry->blitWord = 1;
    b.geometry->layered[0].shaders[0].blit = 4; // blit id 3
    AddQuad(&b, 0, 4, 1);
    Model c = PartModel({Layered(0, 7)}, {u"second.dds"});
    c.geometry->blitWord = 1;
    c.geometry->layered[0].shaders[0].blit = 4;
    AddQuad(&c, 0, 6, 1);
    MdlSkel* skel = LoadSkeleton(SixBones());
    Combine({Part(0x6031, a), Part(0x6032, b), Part(0x6033, c)}, skel);
    EXPECT_EQ(m_geom->geosets.Count(), 4u); // vis 0, vis 1, first, second (other material word)
    ASSERT_EQ(m_geom->layered.mtlCount, 4u);
    const uint32_t* refs = m_geom->layered.Row(MDL_ROW_TEXTURE_REF);
    EXPECT_EQ(refs[2] & 0x7F, refs[3] & 0x7F);
    EXPECT_EQ(std::u16string(m_geom->texturePaths.Get(refs[3] & 0x7F)), u"first.dds");
    EXPECT_EQ(m_geom->layered.blitIdsUsed, 1u);
    MdlRecordDestroy(m_geom);

    // With geometry flag 0x10 and no blit texture 3, those materials go, and so do the skeleton's
    // action points.
    MdlSkel* fresh = LoadSkeleton(SixBones());
    Combine({Part(0x6031, a), Part(0x6032, b), Part(0x6033, c)}, fresh, nullptr, MODEL_GEOMETRY_FLAG_BLIT_ONLY);
    EXPECT_EQ(m_geom->geosets.Count(), 2u);
    EXPECT_EQ(fresh->actionPoints.Count(), 0u);
    MdlRecordDestroy(m_geom);
    fresh = LoadSkeleton(SixBones());
    Combine({Part(0x6031, a), Part(0x6032, b), Part(0x6033, c)}, fresh, nullptr, MODEL_GEOMETRY_FLAG_BLIT_ONLY,
            {false, false, false, true});
    EXPECT_EQ(m_geom->geosets.Count(), 4u);
}

TEST_F(MdlCombineTest, PartsACompositeCannotHoldAreLeftOut)
{
    using namespace mdlfile;
    Model lit = PartModel({Layered(0)}, {u"t.dds"});
    AddQuad(&lit, 0, 0, 1);
    lit.geometry->lights = {Light{}};
    lit.geometry->visLists = {{{1, 0}}}; // a light on a visibility track
    // A geoset with tangents in the same set as one without.
    Model flat = PartModel({Layered(0)}, {u"t.dds"});
    AddQuad(&flat, 0, 2, 1);
    flat.geometry->geosets[0].tangents = PackDirections({1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0});
    // A material of 16 shaders.
    Model wide = PartModel({Layered(0)}, {u"t.dds"});
    wide.geometry->layered[0].shaders.resize(16, wide.geometry->layered[0].shaders[0]);
    AddQuad(&wide, 0, 4, 1);
    // A geoset on a transform the skeleton lacks.
    Model far = PartModel({Layered(0)}, {u"t.dds"});
    AddQuad(&far, 0, 6, 40);
    MdlSkel* skel = LoadSkeleton(SixBones());
    SkipLog();
    std::vector<uint32_t> results;
    Combine({Part(0x6041, lit), Part(0x6042, flat), Part(0x6043, wide), Part(0x6044, far)}, skel, &results);
    EXPECT_TRUE(Logged(u"unsupported visobject"));
    EXPECT_TRUE(Logged(u"Model combine: lights in '0x006041' left out"));
    EXPECT_TRUE(Logged(u"Model combine: a geoset of another vertex format than its set's in '0x006042' left out"));
    EXPECT_TRUE(Logged(u"Model combine: a layered material the combination cannot hold in '0x006043' left out"));
    EXPECT_TRUE(Logged(u"Model combine: a geoset on transforms the skeleton lacks in '0x006044' left out"));
    EXPECT_EQ(m_geom->lights.Count(), 0u);
    ASSERT_EQ(m_geom->geosets.Count(), 1u);
    EXPECT_EQ(m_geom->geosets[0].hdr.vertexCount, 4u);
}

} // namespace
