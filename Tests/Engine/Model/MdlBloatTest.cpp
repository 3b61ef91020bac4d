// Model expansion: every section against the test-side writer's expanded form, levels of detail,
// damaged chunks, borrowed animations, sound events and cloths.
#include "ModelTestSupport.h"

#include "Engine/Model/MdlBloat.h"
#include "Engine/Model/MdlFile.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <map>

using namespace mdltest;

namespace
{

constexpr uint32_t BLOAT_ID = 0x3001;

class MdlBloatTest : public ModelFixture
{
protected:
    bool Bloat(const Bytes& packed, uint32_t id = BLOAT_ID) { return MdlBloat(id, (unsigned)packed.size(), packed.data(), nullptr); }
    std::map<uint32_t, Bytes> Expanded(uint32_t id = BLOAT_ID) { return mdlfile::Chunks(Stream(id, MDL_STREAM_EXPANDED)); }
};

// A geometry holding the one material that its geosets and cloths name (layered, without
// shaders): the expansion refuses what the loader would, a material that does not exist among it.
// In the expanded chunk it takes MDL_LAYERED_MTL_BYTES before the sections that follow.
mdlfile::Geometry OneMaterialGeometry()
{
    mdlfile::Geometry g;
    g.layered = {mdlfile::LayeredMtl{}};
    return g;
}

// Chunk by chunk, so that a failure names the chunk.
void ExpectSameChunks(const std::map<uint32_t, Bytes>& actual, const std::map<uint32_t, Bytes>& expected)
{
    for (const auto& [id, bytes] : expected)
    {
        auto found = actual.find(id);
        ASSERT_NE(found, actual.end()) << "chunk " << id;
        EXPECT_EQ(found->second.size(), bytes.size()) << "chunk " << id;
        if (found->second != bytes)
            for (size_t i = 0; i < std::min(bytes.size(), found->second.size()); ++i)
                if (found->second[i] != bytes[i])
                {
                    ADD_FAILURE() << "chunk " << id << " differs first at byte " << i;
                    break;
                }
    }
    for (const auto& [id, bytes] : actual)
        EXPECT_TRUE(expected.count(id)) << "extra chunk " << id;
}

TEST_F(MdlBloatTest, EverySectionExpandsAsTheFormatSays)
{
    for (uint8_t type : {2, 5})
    {
        SCOPED_TRACE(type);
        const uint32_t id = BLOAT_ID + type;
        const mdlfile::Model model = FullModel(type);
        ASSERT_TRUE(Bloat(mdlfile::Packed(model), id));
        const Bytes expanded = Stream(id, MDL_STREAM_EXPANDED);
        ASSERT_GE(expanded.size(), 5u);
        EXPECT_EQ(expanded[4], type);
        ExpectSameChunks(mdlfile::Chunks(expanded), mdlfile::Chunks(mdlfile::Expanded(model)));
        const Bytes collision = Stream(id, MDL_STREAM_COLLISION);
        ASSERT_GE(collision.size(), 5u);
        EXPECT_EQ(collision[4], 2);
        ExpectSameChunks(mdlfile::Chunks(collision), mdlfile::Chunks(mdlfile::Collision(model)));
        EXPECT_EQ(Stream(id, MDL_STREAM_UI), model.ui1);
        EXPECT_EQ(Stream(id, MDL_STREAM_UI2), model.ui2);
    }
}

TEST_F(MdlBloatTest, TypeFiveWithASlotWritesTheInterfaceBlocksOnTheSecondCall)
{
    const Bytes packed = mdlfile::Packed(FullModel(5));
    MdlBloatState* state = nullptr;
    EXPECT_TRUE(MdlBloat(BLOAT_ID, (unsigned)packed.size(), packed.data(), &state));
    ASSERT_NE(state, nullptr);
    EXPECT_FALSE(Stream(BLOAT_ID, MDL_STREAM_EXPANDED).empty());
    EXPECT_TRUE(Stream(BLOAT_ID, MDL_STREAM_UI).empty());
    EXPECT_TRUE(MdlBloat(BLOAT_ID, (unsigned)packed.size(), packed.data(), &state));
    EXPECT_EQ(state, nullptr);
    EXPECT_EQ(Stream(BLOAT_ID, MDL_STREAM_UI), (Bytes{1, 2, 3, 4, 5}));

    // The interface blocks again from stream 0.
    PutStream(BLOAT_ID + 1, 0, packed);
    EXPECT_TRUE(IMdlDecompUnpackUiImpostor(BLOAT_ID + 1));
    EXPECT_EQ(Stream(BLOAT_ID + 1, MDL_STREAM_UI2), (Bytes{9, 8, 7}));
    EXPECT_FALSE(IMdlDecompUnpackUiImpostor(BLOAT_ID + 2)); // no stream 0
}

TEST_F(MdlBloatTest, DataThatIsNoModelWritesNothing)
{
    const Bytes notRiff = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_TRUE(Bloat(notRiff));
    const Bytes map = mdlfile::Container(3, {{3000, Bytes(60, 0)}});
    EXPECT_TRUE(Bloat(map));
    EXPECT_TRUE(Stream(BLOAT_ID, MDL_STREAM_EXPANDED).empty());
    EXPECT_TRUE(Stream(BLOAT_ID, MDL_STREAM_COLLISION).empty());
}

// ---- Levels of detail --------------------------------------------------------------------------

struct LodHeader
{
    uint32_t counts[3];
    uint32_t vertexCount, fvf;
};

LodHeader ReadGeosetHeader(const Bytes& geometry, size_t at)
{
    LodHeader h;
    for (int i = 0; i < 3; ++i)
        h.counts[i] = Word(geometry, at + 4 + 4 * i);
    h.vertexCount = Word(geometry, at + 16);
    h.fvf = Word(geometry, at + 20);
    return h;
}

TEST_F(MdlBloatTest, ReducedLevelsAreKeptOnlyWhenTheySaveATenth)
{
    using namespace mdlfile;
    struct Case
    {
        float ratio1, ratio2;
        uint32_t flags;
        bool level1, level2;
    } cases[] = {
        {0.5f, 5.0f, 0, true, true},
        {0.5f, 0.5f, 0, true, false},   // level 2 equal to level 1: not stored
        {0.5f, 5.0f, 0x2, false, true}, // geoset flag 0x2: no level 1
        {0.5f, 5.0f, 0x4, true, false}, // flag 0x4: no level 2
        {0.0f, 0.0f, 0, false, false},
        {1e-9f, 0.0f, 0, false, false}, // nothing below the threshold: 100 % of the indices
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.ratio1);
        SCOPED_TRACE(c.flags);
        Model model;
        Geometry g = OneMaterialGeometry();
        g.lod1 = c.ratio1;
        g.lod2 = c.ratio2;
        Geoset grid = GridGeoset(12, 12.0f, 1);
        grid.flags = c.flags;
        grid.seams = {{0, 1, 2}, {12, 3, 4}};
        g.geosets = {grid};
        model.geometry = g;
        ASSERT_TRUE(Bloat(Packed(model)));
        const Bytes geometry = Expanded()[MDL_CHUNK_GEOMETRY];
        const size_t geoset = MDL_GEOM_HEADER + MDL_LAYERED_MTL_BYTES; // after the one material
        const LodHeader h = ReadGeosetHeader(geometry, geoset);
        const uint32_t full = (uint32_t)grid.indices.size();
        EXPECT_EQ(h.counts[0], full);
        EXPECT_EQ(h.counts[1] != full, c.level1);
        EXPECT_EQ(h.counts[2] != h.counts[1], c.level2);
        if (c.level1)
        {
            EXPECT_LT(h.counts[1], 0.9 * full);
        }
        // Every stored list is made of the geoset's vertices, and the seam vertices stay.
        size_t at = geoset + 36;
        std::vector<std::vector<uint16_t>> lists;
        for (int level = 0; level < 3; ++level)
        {
            if (level && h.counts[level] == h.counts[level - 1])
                continue;
            std::vector<uint16_t> list;
            for (uint32_t i = 0; i < h.counts[level]; ++i, at += 2)
            {
                list.push_back(Half(geometry, at));
                EXPECT_LT(list.back(), h.vertexCount);
            }
            EXPECT_EQ(list.size() % 3, 0u);
            for (uint16_t seam : {0, 12})
                EXPECT_NE(std::find(list.begin(), list.end(), seam), list.end()) << level;
            lists.push_back(list);
        }
        // After the lists: the vertices, the group table and the seams, nothing else.
        const unsigned stride = 4 * (3 + 3 + 2);
        EXPECT_EQ(geometry.size(), at + h.vertexCount * stride + 4 + 4 + 24);
    }
}

// ---- Damage ------------------------------------------------------------------------------------

struct DamageCase
{
    const char* name;
    std::function<void(mdlfile::Model*)> damage;
    uint32_t chunk; // the chunk that fails
};

TEST_F(MdlBloatTest, DamagedChunksExpandEmptyWithTheirChecksumLogged)
{
    using namespace mdlfile;
    const DamageCase cases[] = {
        {"five lights", [](Model* m) { m->geometry->lights.resize(5); }, 3000},
        {"lightning totals disagree", [](Model* m) { m->geometry->lightningSystems[0][11] = 1; }, 3000},
        {"texture runs of length 0", [](Model* m) { m->geometry->geosets[0].runsU = {0}; }, 3000},
        {"texture runs too short", [](Model* m) { m->geometry->geosets[1].runsV.back() -= 1; }, 3000},
        {"no texture runs", [](Model* m) { m->geometry->geosets[0].runsU.clear(); m->geometry->geosets[0].intsU.clear(); }, 3000},
        {"index past the vertices", [](Model* m) { m->geometry->geosets[0].indices[4] = 9; }, 3000},
        {"normal off unit length", [](Model* m) { m->geometry->geosets[0].normals[1] = 0x0000; m->geometry->geosets[0].normals[0] = 0; }, 3000},
        {"streak emitters 33", [](Model* m) { m->geometry->streakEmitters.resize(33); }, 3000},
        {"cloud block one byte long", [](Model* m) { m->geometry->obstacleDrags.push_back(1); }, 3000},
        {"layered count 255", [](Model* m) { m->geometry->layered.resize(255); }, 3000},
        {"coincident cloth vertices", [](Model* m) { auto& v = m->geometry->cloths[0].vertices; std::copy_n(v.begin() + 5, 3, v.begin() + 15); }, 3000},
        {"cloth soft lock on a pinned vertex", [](Model* m) { m->geometry->cloths[0].softLocks = {{1, 9}}; }, 3000},
        {"deformer count 0", [](Model* m) { m->skeleton->deformers.clear(); m->skeleton->extraSections |= 0x4000; }, 3001},
        {"skeleton ends inside a track", [](Model* m) { m->skeleton->tracks[0].rotations[1] = {32768, 0, 32768}; m->skeleton->keys.clear(); m->skeleton->sequences.clear(); m->skeleton->deformers.clear(); m->skeleton->events.clear(); m->skeleton->keyedSounds.clear(); m->skeleton->colorTracks.clear(); m->skeleton->texAnims.clear(); m->skeleton->scalarTracks.clear(); m->skeleton->byteTracks.clear(); m->skeleton->vectorTracks.clear(); m->skeleton->attached.clear(); m->skeleton->visTracks.clear(); m->skeleton->cloudScaleTracks.clear(); }, 3001},
        {"collision shapes of version 3", [](Model* m) { m->collisionShapes.resize(1); }, 3002},
    };
    for (const DamageCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        Model model = FullModel(2);
        c.damage(&model);
        Bytes packed = Packed(model);
        if (c.chunk == 3002)
        {
            // Version word 3 in place of 2.
            auto chunks = Chunks(packed);
            chunks[3002][0] = 3;
            std::vector<std::pair<uint32_t, Bytes>> list(chunks.begin(), chunks.end());
            packed = Container(2, list);
        }
        if (std::string(c.name) == "skeleton ends inside a track")
        {
            // The skeleton ends inside the last rotation's codes.
            auto chunks = Chunks(packed);
            chunks[3001].resize(chunks[3001].size() - 16);
            std::vector<std::pair<uint32_t, Bytes>> list(chunks.begin(), chunks.end());
            packed = Container(2, list);
        }
        SkipLog();
        EXPECT_FALSE(Bloat(packed));
        const auto chunks = Chunks(packed);
        const Bytes& damaged = chunks.at(c.chunk);
        char line[160];
        snprintf(line, sizeof(line), "Model Decomp failed on '%#08x' chunk %u size %u", BLOAT_ID, c.chunk,
                 (unsigned)damaged.size());
        EXPECT_TRUE(Logged(Widen(line).c_str()));
        snprintf(line, sizeof(line), "checksum %x", MdlDamageChecksum(damaged.data(), (unsigned)damaged.size()));
        EXPECT_TRUE(Logged(Widen(line).c_str()));
        const auto expanded = Expanded();
        const uint32_t output = c.chunk == 3000 ? 4000 : c.chunk == 3001 ? 4001 : 0;
        if (output)
            EXPECT_FALSE(expanded.count(output));
        else
            EXPECT_FALSE(mdlfile::Chunks(Stream(BLOAT_ID, MDL_STREAM_COLLISION)).count(4004));
        // The other chunks are still written.
        EXPECT_TRUE(expanded.count(4005));
    }
}

// ---- Skeletons ---------------------------------------------------------------------------------

// The expanded quaternion of a track's rotation key.
std::array<float, 4> ExpandedRotation(const Bytes& skeleton, unsigned key)
{
    // No cylinders or action points; the first track: 22 bytes, P times and positions, R times.
    size_t at = MDL_SKEL_HEADER;
    const unsigned p = Half(skeleton, at + 16), r = Half(skeleton, at + 18);
    at += 22 + 16 * (size_t)p + 4 * (size_t)r + 16 * key;
    std::array<float, 4> q;
    std::memcpy(q.data(), &skeleton[at], 16);
    return q;
}

TEST_F(MdlBloatTest, RotationCodesDecodeToUnitQuaternions)
{
    using namespace mdlfile;
    Model model;
    Skeleton k = SimpleSkeleton(1, 1, 1);
    // Near identity; a quarter turn about one axis; a key whose quaternion lies in the other
    // hemisphere of the one before.
    k.tracks[0].rotTimes = {0, 1, 2};
    k.tracks[0].rotations = {{32768, 32768, 32768}, {32768 + 16384, 32768, 32768}, {0, 32768, 32768}};
    model.skeleton = k;
    ASSERT_TRUE(Bloat(Packed(model)));
    const Bytes skeleton = Expanded()[MDL_CHUNK_SKELETON];
    const std::array<float, 4> first = ExpandedRotation(skeleton, 0);
    // Angles of 32768 x 2 pi / 65535 - pi, about 4.79e-5 rad each: the identity within 1e-4.
    EXPECT_NEAR(first[0], 0, 1e-4);
    EXPECT_NEAR(first[1], 0, 1e-4);
    EXPECT_NEAR(first[2], 0, 1e-4);
    EXPECT_NEAR(first[3], 1, 1e-4);
    const std::array<float, 4> quarter = ExpandedRotation(skeleton, 1);
    EXPECT_NEAR(std::fabs(quarter[0]), std::sqrt(0.5f), 1e-3);
    EXPECT_NEAR(std::fabs(quarter[3]), std::sqrt(0.5f), 1e-3);
    // A half turn from the identity: each key stays on the side of the one before.
    const std::array<float, 4> last = ExpandedRotation(skeleton, 2);
    EXPECT_GE(last[0] * quarter[0] + last[1] * quarter[1] + last[2] * quarter[2] + last[3] * quarter[3], 0);
    for (const auto& q : {first, quarter, last})
        EXPECT_NEAR(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3], 1, 1e-4);
}

// The (index, time) of the expanded sound events.
std::vector<std::pair<uint32_t, uint32_t>> ExpandedEvents(const mdlfile::Skeleton& k, const Bytes& skeleton)
{
    // Walk to the events: cylinders, action points, tracks, vis tracks, keys, sequences, deformers.
    size_t at = MDL_SKEL_HEADER + 16 * k.cylinders.size() + 24 * k.actionPoints.size();
    for (size_t t = 0; t < k.tracks.size(); ++t)
    {
        const unsigned p = Half(skeleton, at + 16), r = Half(skeleton, at + 18), s = Half(skeleton, at + 20);
        at += 22 + 16 * (size_t)p + 20 * (size_t)r + 16 * (size_t)s;
    }
    for (const auto& v : k.visTracks)
        at += 12 + 4 * v.toggles.size();
    const unsigned keys = Half(skeleton, MDL_SKEL_SEQ_KEYS);
    at += 5 * (size_t)keys + 23 * (size_t)Word(skeleton, MDL_SKEL_SEQUENCE_COUNT);
    for (const auto& d : k.deformers)
        at += 16 + 4 * d.transforms.size();
    const uint32_t count = Word(skeleton, MDL_SKEL_SOUND_EVENTS);
    std::vector<std::pair<uint32_t, uint32_t>> out;
    for (uint32_t i = 0; i < count; ++i)
        out.push_back({Word(skeleton, at + 4 * i), Word(skeleton, at + 4 * count + 18 * i)});
    return out;
}

TEST_F(MdlBloatTest, SoundEventsResolveToSequenceIndices)
{
    using namespace mdlfile;
    Model model;
    Skeleton k = SimpleSkeleton(1, 1, 1);
    Sequence a = k.sequences[0];
    a.id = 5;
    Sequence b1 = a, b2 = a;
    b1.id = b2.id = 9;
    b2.start = 7;
    k.sequences = {a, b1, b2};
    k.events = {SoundEvent{30, 9, 1}, SoundEvent{(uint32_t)-5, 9, 1}, SoundEvent{10, 5, 0},
                SoundEvent{1, 9, 2},                        // past the sequences of id 9
                SoundEvent{1, 6, 0},                        // no such id
                SoundEvent{2, 0xD3BDF2C9, 40}};             // no sequence, whatever its variant
    model.skeleton = k;
    model.soundPaths = {u"step.wav"};
    SkipLog();
    ASSERT_TRUE(Bloat(Packed(model)));
    EXPECT_TRUE(Logged(u"Sound effect missing sequence 9:2"));
    EXPECT_TRUE(Logged(u"Sound effect missing sequence 6:0"));
    const Bytes wide = Expanded()[MDL_CHUNK_SKELETON];
    // Sorted by index, then by time taken as signed.
    const std::vector<std::pair<uint32_t, uint32_t>> expected = {
        {0, 10}, {2, (uint32_t)-5}, {2, 30}, {0x10000, 2}};
    EXPECT_EQ(ExpandedEvents(k, wide), expected);

    // The 20-byte layout (a byte variant) expands the same.
    k.oldEvents = true;
    model.skeleton = k;
    ASSERT_TRUE(Bloat(Packed(model)));
    EXPECT_EQ(Expanded()[MDL_CHUNK_SKELETON], wide);
}

// A borrowed animation file: an expanded stream with sequences of its own ids and keys.
mdlfile::Skeleton Borrowed(std::vector<uint32_t> ids, unsigned keysEach, uint32_t modelSig = 1, unsigned tracks = 2)
{
    mdlfile::Skeleton k = mdlfile::SimpleSkeleton(tracks, modelSig, 1);
    k.keys.clear();
    k.sequences.clear();
    for (uint32_t id : ids)
    {
        mdlfile::Sequence q;
        q.id = id;
        q.firstKey = (uint8_t)k.keys.size();
        for (unsigned i = 0; i < keysEach; ++i)
            k.keys.push_back({i * 100, (uint8_t)id});
        q.endKey = (uint8_t)k.keys.size();
        q.value = (float)id;
        k.sequences.push_back(q);
    }
    return k;
}

struct MergedSequence
{
    uint8_t source;
    uint32_t id;
    uint8_t first, end;
    bool operator==(const MergedSequence&) const = default;
};

std::vector<MergedSequence> ExpandedSequences(const Bytes& skeleton, size_t keysAt)
{
    const unsigned keys = Half(skeleton, MDL_SKEL_SEQ_KEYS);
    size_t at = keysAt + 5 * (size_t)keys;
    std::vector<MergedSequence> out;
    for (uint32_t i = 0; i < Word(skeleton, MDL_SKEL_SEQUENCE_COUNT); ++i, at += 23)
        out.push_back({skeleton[at], Word(skeleton, at + 1), skeleton[at + 13], skeleton[at + 14]});
    return out;
}

class MdlBloatBorrowTest : public MdlBloatTest
{
protected:
    // An expanded animation file in the archive under its id.
    void PutAnimation(uint32_t id, const mdlfile::Skeleton& k, std::vector<std::u16string> borrows = {})
    {
        mdlfile::Model m;
        m.skeleton = k;
        PutStream(id, MDL_STREAM_EXPANDED, mdlfile::Expanded(m));
        m.borrowed = borrows;
        PutStream(id, MDL_STREAM_PACKED, mdlfile::Packed(m));
    }
    // Expands a model with sequence ids `own` that borrows the given files; the keys start after
    // the header and the two tracks of SimpleSkeleton.
    Bytes ExpandBorrowing(std::vector<uint32_t> own, std::vector<std::u16string> borrows)
    {
        mdlfile::Model m;
        m.skeleton = Borrowed(own, 1);
        m.borrowed = borrows;
        EXPECT_TRUE(Bloat(mdlfile::Packed(m)));
        return Expanded()[MDL_CHUNK_SKELETON];
    }
    static size_t KeysAt(const Bytes& skeleton)
    {
        size_t at = MDL_SKEL_HEADER;
        for (int t = 0; t < 2; ++t)
        {
            const unsigned p = Half(skeleton, at + 16), r = Half(skeleton, at + 18), s = Half(skeleton, at + 20);
            at += 22 + 16 * (size_t)p + 20 * (size_t)r + 16 * (size_t)s;
        }
        return at;
    }
};

TEST_F(MdlBloatBorrowTest, EarliestFileKeepsEachSequenceId)
{
    const std::u16string first = mdlfile::ArchiveName(0x4001), second = mdlfile::ArchiveName(0x4002);
    PutAnimation(0x4001, Borrowed({7, 8}, 2));
    PutAnimation(0x4002, Borrowed({3, 7}, 3));
    const Bytes skeleton = ExpandBorrowing({8, 20}, {first, second});
    // Ids in order; 8 from the model itself, 7 from the first file, 3 only in the second.
    const std::vector<MergedSequence> expected = {
        {2, 3, 0, 3}, {1, 7, 3, 5}, {0, 8, 5, 6}, {0, 20, 6, 7}};
    EXPECT_EQ(ExpandedSequences(skeleton, KeysAt(skeleton)), expected);
    const Bytes names = Expanded()[MDL_CHUNK_BORROWED];
    Bytes expectedNames = {2, 0, 0, 0};
    for (const std::u16string& n : {first, second})
        for (char16_t c : n + u'\0')
            expectedNames.insert(expectedNames.end(), {(uint8_t)c, (uint8_t)(c >> 8)});
    EXPECT_EQ(names, expectedNames);
}

TEST_F(MdlBloatBorrowTest, FilesThatCannotBeUsedAreLeftOut)
{
    PutAnimation(0x4011, Borrowed({7}, 1, 99)); // another model signature
    PutAnimation(0x4012, Borrowed({7}, 1, 1, 3)); // another track count
    SkipLog();
    const Bytes skeleton = ExpandBorrowing({8}, {mdlfile::ArchiveName(0x4010), mdlfile::ArchiveName(0x4011),
                                                mdlfile::ArchiveName(0x4012)});
    EXPECT_TRUE(Logged(u"MdlBloat: unable to find anim file 0x4010"));
    EXPECT_TRUE(Logged(u"MdlBloat: Model signatures differ"));
    EXPECT_TRUE(Logged(u"failed to combine skeleton 0x004011"));
    EXPECT_TRUE(Logged(u"MdlBloat: Animation counts differ"));
    EXPECT_EQ(ExpandedSequences(skeleton, KeysAt(skeleton)), (std::vector<MergedSequence>{{0, 8, 0, 1}}));
    EXPECT_FALSE(Expanded().count(MDL_CHUNK_BORROWED));
}

TEST_F(MdlBloatBorrowTest, BorrowingIsDepthFirstAndEndsOnRepeats)
{
    // 0x4021 borrows 0x4022, which borrows 0x4021 and the model itself again.
    PutAnimation(0x4021, Borrowed({7}, 1), {mdlfile::ArchiveName(0x4022)});
    PutAnimation(0x4022, Borrowed({9}, 1), {mdlfile::ArchiveName(0x4021), mdlfile::ArchiveName(BLOAT_ID)});
    const Bytes skeleton = ExpandBorrowing({8}, {mdlfile::ArchiveName(0x4021)});
    const std::vector<MergedSequence> expected = {{1, 7, 0, 1}, {0, 8, 1, 2}, {2, 9, 2, 3}};
    EXPECT_EQ(ExpandedSequences(skeleton, KeysAt(skeleton)), expected);
}

TEST_F(MdlBloatBorrowTest, MergedKeysThatBytesCannotAddressAreRefused)
{
    // 200 keys of the model and 100 of the borrowed file: the merged table would need 300.
    PutAnimation(0x4031, Borrowed({7}, 100));
    mdlfile::Model m;
    m.skeleton = Borrowed({8}, 200);
    m.borrowed = {mdlfile::ArchiveName(0x4031)};
    SkipLog();
    ASSERT_TRUE(Bloat(mdlfile::Packed(m)));
    EXPECT_TRUE(Logged(u"borrowed animations left out"));
    const Bytes skeleton = Expanded()[MDL_CHUNK_SKELETON];
    EXPECT_EQ(Half(skeleton, MDL_SKEL_SEQ_KEYS), 200);
    EXPECT_EQ(ExpandedSequences(skeleton, KeysAt(skeleton)), (std::vector<MergedSequence>{{0, 8, 0, 200}}));
    EXPECT_FALSE(Expanded().count(MDL_CHUNK_BORROWED));
}

// ---- Cloths ------------------------------------------------------------------------------------

// An expanded cloth record's header fields and blocks.
struct ExpandedCloth
{
    uint8_t flags;
    uint32_t vertexCount, indexCount, lockCount, constraints0, constraints1, level1Vertices, level1Indices;
    std::vector<float> soft;
    std::vector<std::pair<uint16_t, uint16_t>> pairs0;
    std::vector<float> rest0;
    std::vector<uint16_t> indices0, indices1;
};

ExpandedCloth ReadCloth(const Bytes& geometry, const mdlfile::Geometry& g)
{
    // The cloth section follows the lights, light animations and materials of the geometry;
    // tests build geometries of one cloth and, before it, only materials without shaders.
    for (const mdlfile::LayeredMtl& m : g.layered)
        EXPECT_TRUE(m.shaders.empty());
    size_t at = MDL_GEOM_HEADER + MDL_LAYERED_MTL_BYTES * g.layered.size() + 8;
    ExpandedCloth c;
    const uint32_t groups = Word(geometry, at), trans = Word(geometry, at + 4);
    c.flags = geometry[at + 12];
    const unsigned uv = geometry[at + 19];
    c.vertexCount = Half(geometry, at + 20);
    c.indexCount = Word(geometry, at + 22);
    c.lockCount = Word(geometry, at + 26);
    const uint32_t bones = Word(geometry, at + 30);
    const uint32_t soft = Half(geometry, at + 34);
    c.constraints0 = Half(geometry, at + 36);
    c.constraints1 = Half(geometry, at + 38);
    c.level1Vertices = Half(geometry, at + 40);
    c.level1Indices = Word(geometry, at + 42);
    at += 46 + 4 * ((size_t)groups + trans);
    at += 4 * (size_t)c.lockCount; // lock data of the pinned vertices
    at += (12 + 8 * (size_t)uv) * c.vertexCount;
    for (uint32_t i = 0; i < c.indexCount; ++i, at += 2)
        c.indices0.push_back(Half(geometry, at));
    at += 36 * (size_t)bones;
    for (uint32_t i = 0; i < soft; ++i, at += 4)
    {
        float f;
        std::memcpy(&f, &geometry[at], 4);
        c.soft.push_back(f);
    }
    for (uint32_t i = 0; i < c.constraints0; ++i, at += 4)
        c.pairs0.push_back({Half(geometry, at), Half(geometry, at + 2)});
    for (uint32_t i = 0; i < c.constraints0; ++i, at += 4)
    {
        float f;
        std::memcpy(&f, &geometry[at], 4);
        c.rest0.push_back(f);
    }
    at += 8 * (size_t)c.constraints1;
    for (uint32_t i = 0; i < c.level1Indices; ++i, at += 2)
        c.indices1.push_back(Half(geometry, at));
    return c;
}

// A flat strip cloth of n x 1 quads along x, pinned at its first `pinned` vertices (x = 0 side).
mdlfile::Cloth StripCloth(unsigned n, uint16_t pinned, uint8_t flags)
{
    mdlfile::Cloth c;
    c.flags = flags;
    c.lockCount = pinned;
    for (uint16_t i = 0; i < pinned; ++i)
        c.lockData.push_back(i);
    // Vertices: (x, 0) and (x, 1) pairs for x = 0 .. n; pinned ones first.
    for (unsigned x = 0; x <= n; ++x)
        for (unsigned y = 0; y < 2; ++y)
            c.vertices.insert(c.vertices.end(), {(float)x, (float)y, 0.01f * (float)(x * x)});
    for (unsigned x = 0; x < n; ++x)
    {
        const uint16_t a = (uint16_t)(2 * x), b = (uint16_t)(a + 1), cc = (uint16_t)(a + 2), d = (uint16_t)(a + 3);
        c.indices.insert(c.indices.end(), {a, cc, b, b, cc, d});
    }
    return c;
}

TEST_F(MdlBloatTest, ClothConstraintsAndLevels)
{
    using namespace mdlfile;
    {
        SCOPED_TRACE("all pinned: one level, no constraints");
        Model m;
        m.geometry = OneMaterialGeometry();
        Cloth c = StripCloth(2, 6, 0);
        m.geometry->cloths = {c};
        ASSERT_TRUE(Bloat(Packed(m)));
        const ExpandedCloth e = ReadCloth(Expanded()[4000], *m.geometry);
        EXPECT_TRUE(e.flags & 0x02);
        EXPECT_EQ(e.constraints0, 0u);
        EXPECT_EQ(e.level1Vertices, 0u);
    }
    {
        SCOPED_TRACE("edges only, pinned pairs left out, soft locks");
        Model m;
        m.geometry = OneMaterialGeometry();
        Cloth c = StripCloth(2, 2, 0x02);
        c.softLocks = {{4, 255}, {5, 0}};
        m.geometry->cloths = {c};
        ASSERT_TRUE(Bloat(Packed(m)));
        const ExpandedCloth e = ReadCloth(Expanded()[4000], *m.geometry);
        // Edges in order of first appearance: (0,2) (1,2) (0,1 pinned: out) (2,3) (1,3) (2,4) (3,4)
        // (4,5) (3,5).
        const std::vector<std::pair<uint16_t, uint16_t>> pairs = {{0, 2}, {1, 2}, {2, 3}, {1, 3},
                                                                  {2, 4}, {3, 4}, {4, 5}, {3, 5}};
        EXPECT_EQ(e.pairs0, pairs);
        ASSERT_EQ(e.rest0.size(), pairs.size());
        EXPECT_NEAR(e.rest0[0], std::sqrt(1.0f + 0.0001f), 1e-5); // (0,0,0)-(1,0,0.01)
        EXPECT_EQ(e.soft, (std::vector<float>{0, 0, 1.0f, 0}));
    }
    {
        SCOPED_TRACE("two levels of a long strip pinned at one end");
        Model m;
        m.geometry = OneMaterialGeometry();
        m.geometry->cloths = {StripCloth(24, 2, 0)};
        ASSERT_TRUE(Bloat(Packed(m)));
        const ExpandedCloth e = ReadCloth(Expanded()[4000], *m.geometry);
        EXPECT_FALSE(e.flags & 0x02);
        // At most (48 - 144 / 6) / 2 = 12 collapses; along a strip each takes one or two faces.
        EXPECT_GE(e.level1Indices, e.indexCount / 2);
        EXPECT_LE(e.level1Indices, e.indexCount - 12 * 3);
        // The coarse level uses the first level1Vertices vertices; pinned ones stay in place.
        for (uint16_t i : e.indices1)
            EXPECT_LT(i, e.level1Vertices);
        EXPECT_EQ(e.indices0.size(), e.indexCount);
        EXPECT_GT(e.constraints1, 0u);
    }
    {
        SCOPED_TRACE("a coarse level that loses an island is dropped");
        Model m;
        m.geometry = OneMaterialGeometry();
        Cloth c = StripCloth(12, 2, 0);
        // An island far away: one triangle of three free vertices.
        const uint16_t base = (uint16_t)c.VertexCount();
        c.vertices.insert(c.vertices.end(), {100, 0, 0, 101, 0, 0, 100, 1, 0});
        c.indices.insert(c.indices.end(), {base, (uint16_t)(base + 1), (uint16_t)(base + 2)});
        m.geometry->cloths = {c};
        SkipLog();
        ASSERT_TRUE(Bloat(Packed(m)));
        const ExpandedCloth e = ReadCloth(Expanded()[4000], *m.geometry);
        EXPECT_TRUE(Logged(u"is not connected to a locked vertex."));
        EXPECT_TRUE(e.flags & 0x02);
        EXPECT_EQ(e.constraints1, 0u);
        EXPECT_EQ(e.level1Indices, 0u);
    }
}

TEST_F(MdlBloatTest, ACoarseClothLevelHeldBackByTwinEdgesEnds)
{
    // A damaged file found by fuzzing: the reduction of its cloth meets an edge whose co-located
    // twin costs more; held back to that cost once, the edge then goes ahead instead of waiting
    // for ever.
    const std::string bytes = ReadFileBytes(VY_MODEL_TEST_DATA_DIR "/ClothTwinEdges.mdl");
    ASSERT_FALSE(bytes.empty());
    Bloat(Bytes(bytes.begin(), bytes.end()));
    EXPECT_FALSE(Stream(BLOAT_ID, MDL_STREAM_EXPANDED).empty());
}

TEST(ModelClothValidate, HangsFromPinnedVertices)
{
    LogQueue* log = LogQueueCreate(0);
    const std::vector<uint16_t> two = {0, 1, 2, 2, 1, 3};
    EXPECT_EQ(ModelClothValidate(4, 6, two.data(), 1), 1);
    std::vector<uint16_t> island = two;
    island.insert(island.end(), {4, 5, 6});
    EXPECT_EQ(ModelClothValidate(7, 9, island.data(), 1), 0);
    EXPECT_TRUE(ReadLogUntil(log, u"Cloth edge (4, 5) is not connected to a locked vertex."));
    // A pinned vertex no triangle uses: invalid without a log line.
    EXPECT_EQ(ModelClothValidate(5, 6, two.data(), 5), 0);
    EXPECT_EQ(ModelClothValidate(4, 6, two.data(), 4), 1);
    // Bad arguments from data are refused, not asserted.
    EXPECT_EQ(ModelClothValidate(4, 5, two.data(), 1), 0);
    EXPECT_EQ(ModelClothValidate(4, 6, two.data(), 0), 0);
    EXPECT_EQ(ModelClothValidate(3, 6, two.data(), 1), 0);

    // A strip of 65,535 vertices pinned at one end: a flood as deep as the vertex count.
    std::vector<uint16_t> strip;
    for (unsigned v = 0; v + 2 < 65535; ++v)
        strip.insert(strip.end(), {(uint16_t)v, (uint16_t)(v + 1), (uint16_t)(v + 2)});
    EXPECT_EQ(ModelClothValidate(65535, (unsigned)strip.size(), strip.data(), 1), 1);
    LogQueueDestroy(log);
}

} // namespace
