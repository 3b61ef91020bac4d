// The model loader: a whole file into its records, every failure code from a damaged file, the
// one re-expansion of a damaged skeleton, borrowed skeletons, the cache and the cameras.
#include "ModelTestSupport.h"

#include "Engine/Model/MdlBloat.h"
#include "Engine/Model/MdlFile.h"
#include "Engine/Model/MdlLoad.h"
#include "Engine/Model/MdlRecord.h"

#include "Base/Rtl/Exe/Riff.h"
#include "Base/Rtl/Handle.h"
#include "Engine/Gr/GrFvf.h"
#include "Engine/Gr/GrMatConst.h"

#include <cstring>
#include <functional>

using namespace mdltest;

namespace
{

// Further files of a test take the ids after this one, so '0x005002' in an expected log line is
// LOAD_ID + 1.
constexpr uint32_t LOAD_ID = 0x5001;

class MdlLoadTest : public ModelFixture
{
protected:
    // Either pointer may be null when a test wants one record only. The file handle is not asked
    // for here.
    void Load(uint32_t id, MdlGeom** g, MdlSkel** s) { MdlLoadModelFile(Name(id).c_str(), g, s, nullptr); }
    // Lines logged since the last SkipLog that hold the text.
    unsigned CountLogged(const char16_t* text)
    {
        // Reading takes a line out of the queue, so the lines are kept in m_lines. Without that, a
        // second count for another text would find nothing.
        int severity;
        while (const char16_t* line = LogQueueRead(m_log, &severity))
            m_lines.push_back(line);
        unsigned n = 0;
        // This counts lines, not occurrences: a line that holds the text twice adds one.
        for (const std::u16string& line : m_lines)
            n += line.find(text) != std::u16string::npos;
        return n;
    }
    void SkipLog()
    {
        // Both stores have to be emptied. Lines left in m_lines would be counted again by the next
        // case.
        ModelFixture::SkipLog();
        m_lines.clear();
    }

    // What CountLogged has already taken out of the log queue since the last SkipLog.
    std::vector<std::u16string> m_lines;
};

// An expanded file with one chunk edited.
Bytes EditChunk(const Bytes& file, uint32_t id, const std::function<void(Bytes&)>& edit)
{
    // The file is split into chunks by id, one of them is edited, and all are packed again under
    // the same container type, which is byte 4 of the file. Repacking lets an edit change a
    // chunk's length, as the cases that cut or extend one do.
    auto chunks = mdlfile::Chunks(file);
    edit(chunks[id]);
    return mdlfile::Container(file[4], std::vector<std::pair<uint32_t, Bytes>>(chunks.begin(), chunks.end()));
}

// Writes the low 16 bits, low byte first, over bytes that must already be there: nothing checks
// the offset.
void Put16(Bytes& b, size_t at, uint32_t v)
{
    b[at] = (uint8_t)v;
    b[at + 1] = (uint8_t)(v >> 8);
}
// The same for a 32-bit field. Only these four bytes change, so a count written this way can
// contradict the data that follows it.
void Put32(Bytes& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = (uint8_t)(v >> (8 * i));
}

TEST_F(MdlLoadTest, AWholeFileFillsBothRecords)
{
    const mdlfile::Model model = FullModel(2);
    // Only stream 2 is stored, so what is checked below comes from the loader alone and no
    // expansion takes part.
    PutStream(LOAD_ID, MDL_STREAM_EXPANDED, mdlfile::Expanded(model));
    MdlGeom* g = nullptr;
    MdlSkel* s = nullptr;
    Load(LOAD_ID, &g, &s);
    ASSERT_TRUE(g && s);
    // A refused part would log a line and leave its record empty, so this tells that case apart
    // from a wrong field further down.
    EXPECT_EQ(CountLogged(u"Model:"), 0u);

    // Geometry: signatures and flags (lightning and a root streak 0x1, simulated 0x2, identity 0x4
    // from the file and a UV animation without one, projection 0x8 from a special texture, 0x20
    // from the file's 0x1000).
    EXPECT_EQ(g->modelSig, 0x1234u);
    EXPECT_EQ(g->fileFlags, 0x9000u);
    // 0x1 | 0x2 | 0x4 | 0x8 | 0x20 = 0x2F.
    EXPECT_EQ(g->geometryFlags, 0x2Fu);
    // The count is the highest transform index in use plus one: 3 + 1.
    EXPECT_EQ(g->matrixCount, 4u); // the grid's transform 3
    ASSERT_EQ(g->lights.Count(), 2u);
    EXPECT_EQ(g->lights[0].farRange, 50.0f);
    ASSERT_EQ(g->lightAnims.Count(), 1u);
    EXPECT_EQ(g->lightAnims[0].colorTimes[1], 150000u); // 1.5 s
    // Times are kept in units of 1/100000 s, so this is 0.25 s.
    EXPECT_EQ(g->lightAnims[0].intensityTimes[0], 25000u);
    // Layered material: flags 0x1 -> 0x80; a cloud uses it (0x8). Shaders: file flags 0x5 -> 0x9,
    // 0x2 -> 0 (alone it is cleared); blends 4 -> 7, 1 -> 3; blit slots 1 -> 0, 7 -> none (6).
    const uint32_t* mtl = g->layered.Mtl(0);
    // A material's own words come from Mtl(i). The fields of its shaders lie in rows, one row per
    // field, and the index into a row is the shader.
    EXPECT_EQ(mtl[MDL_LAYERED_FLAGS], 0x80u);
    EXPECT_EQ(mtl[MDL_LAYERED_FLAGS2], 0x8u);
    EXPECT_EQ(mtl[MDL_LAYERED_KIND], 2u);
    EXPECT_EQ(g->layered.Row(MDL_ROW_FLAGS)[0], 0x9u);
    EXPECT_EQ(g->layered.Row(MDL_ROW_FLAGS)[1], 0u);
    EXPECT_EQ(g->layered.Row(MDL_ROW_BLEND)[0], 7u);
    EXPECT_EQ(g->layered.Row(MDL_ROW_BLEND)[1], 3u);
    // A file's blit slot counts from 1 and the record's from 0, hence 1 -> 0.
    EXPECT_EQ(g->layered.Row(MDL_ROW_BLIT)[0], 0u);
    EXPECT_EQ(g->layered.Row(MDL_ROW_BLIT)[1], 6u);
    EXPECT_EQ((int32_t)g->layered.Row(MDL_ROW_TEXTURE_ARRAY)[1], -1);
    // Binary material: flags 0x2 -> 0x20000, second word 0x2 | 0x1; its constants by name.
    EXPECT_EQ(g->binary.Mtl(0)[MDL_BINARY_FLAGS], 0x20000u);
    EXPECT_EQ(g->binary.Mtl(0)[MDL_BINARY_FLAGS2], 0x3u);
    ASSERT_EQ(g->binary.consts.Count(), 2u);
    EXPECT_STREQ(g->binary.ConstName(1), "tint");
    // The record holds the id that the graphics side gives the name, so the constant can be found
    // without comparing strings.
    EXPECT_EQ(g->binary.consts[0].nameId, GrMatConstGetId("glow"));
    EXPECT_EQ(g->binary.consts[0].trackId, 3u);
    // Geosets with graphics formats, position meshes plain and keyed, cloths, clouds, visibility.
    ASSERT_EQ(g->geosets.Count(), 2u);
    // These are graphics bits, as MdlFvfToGr makes them, and not the bits of the file.
    EXPECT_EQ(g->geosets[0].hdr.fvf, (uint32_t)(GR_FVF_POSITION | GR_FVF_NORMAL | GR_FVF_TANGENT | GR_FVF_TEXCOORD0));
    EXPECT_EQ(g->geosets[1].hdr.groupCount, 2u);
    EXPECT_EQ(g->geosets[0].seams.Count(), 1u);
    ASSERT_EQ(g->posMeshes.Count(), 1u);
    EXPECT_TRUE(g->posMeshes[0].geoset);
    ASSERT_EQ(g->keyedMeshes.Count(), 1u);
    EXPECT_EQ(g->keyedMeshes[0].key, 42u);
    EXPECT_TRUE(g->keyedMeshes[0].geoset);
    ASSERT_EQ(g->cloths.Count(), 1u);
    EXPECT_EQ(g->cloths[0].softLocks.Count(), 2u);
    EXPECT_EQ(g->cloths[0].softLocks[1], 1.0f);
    ASSERT_EQ(g->clouds.Count(), 1u);
    EXPECT_EQ(g->emitterCloud[0], 0u);
    EXPECT_EQ(g->obstacleTypes[0], 2u);
    EXPECT_EQ(g->visLists.Count(), 2u);
    EXPECT_EQ(g->texturePaths.Count(), 2u);
    EXPECT_EQ(std::u16string(g->amatPaths.Get(0)), u"glow.amat");
    EXPECT_TRUE(g->HasContent());

    // Skeleton: cylinders by slot, keys in seconds, events by sequence index, flags.
    EXPECT_EQ(s->cylinders[0].radius, 30.0f);
    // The first cylinder record also stands in for a slot that the file does not fill, so each
    // slot has a usable size.
    EXPECT_EQ(s->cylinders[1].radius, 30.0f); // no slot-1 record: the first one's
    EXPECT_EQ(s->cylinders[2].bottom, 5.0f);
    ASSERT_EQ(s->sequences.Count(), 2u);
    EXPECT_EQ(s->sequences[1].id, 200u);
    // All sequences share the one table seqKeys, and sequence 1 begins at its entry 2.
    EXPECT_EQ(s->sequences[1].firstKey, 2u);
    EXPECT_EQ(s->sequences[1].value, 2.5f);
    EXPECT_FLOAT_EQ(s->seqKeys[1].time, 0.5f);
    EXPECT_EQ(s->tracks.Count(), 3u);
    EXPECT_EQ(s->trackKeys[1].scales.Count(), 3u);
    EXPECT_EQ(std::vector<uint32_t>(s->eventSequences.begin(), s->eventSequences.end()),
              (std::vector<uint32_t>{0, 1, 0x10000}));
    EXPECT_EQ(s->skeletonFlags, (uint32_t)(MODEL_SKELETON_FLAG_IMPOSTOR | MODEL_SKELETON_FLAG_ANIMATED));
    EXPECT_EQ(s->visDistance, 200.0f);
    EXPECT_EQ(s->attached.Count(), 2u);
    EXPECT_EQ(s->soundPaths.Count(), 2u);
    EXPECT_TRUE(s->IsValid());
}

// One way to damage a file. A change to the description is written out by the test's writer like
// any other model; a change to the bytes comes after the writing, which is how a count or a length
// can disagree with the data.
struct LoadCase
{
    // Chooses the checks at the end of the loop: which record must be empty and how often the
    // refusal is logged.
    char part; // 'g' the geometry fails, 's' the skeleton
    const char* name;
    // The number in brackets at the end of the loader's log line.
    unsigned code;
    std::function<void(mdlfile::Model*)> model; // damage to the description
    // Used only together with the edit of the bytes; the rows that change the description leave it
    // 0.
    uint32_t chunk;                             // or to a chunk's bytes
    std::function<void(Bytes&)> bytes;
};

TEST_F(MdlLoadTest, DamagedFilesFailWithTheirCodes)
{
    using mdlfile::Model;
    // Short names for the two chunk ids, to keep each row of the table on one line.
    const uint32_t G = MDL_CHUNK_GEOMETRY, S = MDL_CHUNK_SKELETON;
    // A code names the section that was being read more than the kind of error. All bad materials
    // give 11, and 14 stands both for an index past the vertices and for too many keyed meshes.
    // Code 15 is used by both parts, for clouds in the geometry and for their scale tracks in the
    // skeleton. Geometry versions 37 and 39 are both refused, so a check of one bound would not be
    // enough.
    const LoadCase cases[] = {
        {'g', "geometry shorter than its header", 3, nullptr, G, [](Bytes& b) { b.resize(50); }},
        {'g', "geometry version 37", 6, nullptr, G, [](Bytes& b) { b[0] = 37; }},
        {'g', "geometry version 39", 6, nullptr, G, [](Bytes& b) { b[0] = 39; }},
        {'g', "five lights", 20, nullptr, G, [](Bytes& b) { b[MDL_GEOM_LIGHT_COUNT] = 5; }},
        {'g', "light animation of no light", 20, [](Model* m) { m->geometry->lightAnims[0].lightId = 9; }, 0, nullptr},
        {'g', "pixel shader 8", 11, [](Model* m) { m->geometry->layered[0].pixelShader = 8; }, 0, nullptr},
        {'g', "special texture -4", 11, [](Model* m) { m->geometry->layered[0].shaders[1].textureArray = -4; }, 0, nullptr},
        {'g', "transform on a special texture", 11, [](Model* m) { m->geometry->layered[0].shaders[1].transformHash = 5; }, 0, nullptr},
        {'g', "texture reference past the paths", 11, [](Model* m) { m->geometry->layered[0].shaders[0].textureRef = 5; }, 0, nullptr},
        {'g', "constant counts disagree", 11, nullptr, G, [](Bytes& b) { Put16(b, MDL_GEOM_CONST_COUNT, 1); }},
        {'g', "blit word 8", 11, nullptr, G, [](Bytes& b) { Put32(b, MDL_GEOM_BLIT_WORD, 8); }},
        {'g', "cloth of material 7", 16, [](Model* m) { m->geometry->cloths[0].material = 7; }, 0, nullptr},
        {'g', "60000 lightning systems", 27, nullptr, G, [](Bytes& b) { Put16(b, MDL_GEOM_LIGHTNING_COUNT, 60000); }},
        {'g', "index past the vertices", 14, [](Model* m) { m->geometry->geosets[0].indices[0] = 50; }, 0, nullptr},
        {'g', "keyed meshes past the chunk", 14, nullptr, G, [](Bytes& b) { Put16(b, MDL_GEOM_KEYED_MESH_COUNT, 500); }},
        {'g', "streak of emitter 5", 29, [](Model* m) { m->geometry->streakSystems[0][1] = 5; }, 0, nullptr},
        {'g', "visibility kind 6", 28, [](Model* m) { m->geometry->visLists[0][0].first = 6; }, 0, nullptr},
        {'g', "visibility of geoset 9", 28, [](Model* m) { m->geometry->visLists[0][0].second = 9; }, 0, nullptr},
        {'g', "negative cloud scale", 15, [](Model* m) { m->geometry->clouds[0][4] = mdlfile::FloatBits(-1); }, 0, nullptr},
        {'g', "cloud of material 9", 15, [](Model* m) { m->geometry->clouds[0][2] = 9; }, 0, nullptr},
        {'g', "a byte left over", 4, nullptr, G, [](Bytes& b) { b.push_back(0); }},
        {'s', "skeleton shorter than its header", 3, nullptr, S, [](Bytes& b) { b.resize(60); }},
        {'s', "skeleton version 37", 6, nullptr, S, [](Bytes& b) { b[0] = 37; }},
        {'s', "1000 cylinders", 19, nullptr, S, [](Bytes& b) { Put32(b, MDL_SKEL_CYLINDER_COUNT, 1000); }},
        {'s', "action point on transform 99", 9, [](Model* m) { m->skeleton->actionPoints[0][4] = 99; }, 0, nullptr},
        {'s', "no transform tracks", 12, nullptr, S, [](Bytes& b) { Put32(b, MDL_SKEL_TRACK_COUNT, 0); }},
        {'s', "parent after its child", 12, [](Model* m) { m->skeleton->tracks[0].flags = 2; }, 0, nullptr},
        {'s', "visibility tracks past the chunk", 17, nullptr, S, [](Bytes& b) { Put32(b, MDL_SKEL_VIS_TRACKS, 100000); }},
        {'s', "keys past the chunk", 23, nullptr, S, [](Bytes& b) { Put16(b, MDL_SKEL_SEQ_KEYS, 65535); }},
        {'s', "no sequence", 8, nullptr, S, [](Bytes& b) { Put32(b, MDL_SKEL_SEQUENCE_COUNT, 0); }},
        {'s', "sequence keys past the table", 8, [](Model* m) { m->skeleton->sequences[1].endKey = 9; }, 0, nullptr},
        {'s', "deformer of transform 0", 33, [](Model* m) { m->skeleton->deformers[0].transforms = {0}; }, 0, nullptr},
        {'s', "sound event of path 9", 25, [](Model* m) { m->skeleton->events[0].path = 9; }, 0, nullptr},
        {'s', "texture animations past the chunk", 13, nullptr, S, [](Bytes& b) { Put32(b, MDL_SKEL_TEX_ANIMS, 100000); }},
        {'s', "colour tracks past the chunk", 18, nullptr, S, [](Bytes& b) { Put16(b, MDL_SKEL_COLOR_TRACKS, 60000); }},
        {'s', "cloud scale tracks past the chunk", 15, nullptr, S, [](Bytes& b) { b[MDL_SKEL_CLOUD_SCALE_TRACKS] = 200; }},
        {'s', "scalar tracks past the chunk", 30, nullptr, S, [](Bytes& b) { b[MDL_SKEL_SCALAR_TRACKS] = 200; }},
        {'s', "byte tracks past the chunk", 31, nullptr, S, [](Bytes& b) { b[MDL_SKEL_BYTE_TRACKS] = 200; }},
        {'s', "vector tracks past the chunk", 32, nullptr, S, [](Bytes& b) { b[MDL_SKEL_VECTOR_TRACKS] = 200; }},
        {'s', "attached models past the chunk", 34, nullptr, S, [](Bytes& b) { Put16(b, MDL_SKEL_ATTACHED, 60000); }},
    };
    uint32_t id = LOAD_ID;
    for (const LoadCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Records are cached by name. With one id for all cases, the second would get the first
        // one's records and never read its own file.
        ++id;
        // A fresh model for each case, so no damage carries over to the next.
        Model model = FullModel(2);
        if (c.model)
            c.model(&model);
        Bytes file = mdlfile::Expanded(model);
        // The edit works on the file after the description has been written out, so this step must
        // follow the expansion above.
        if (c.bytes)
            file = EditChunk(file, c.chunk, c.bytes);
        PutStream(id, MDL_STREAM_EXPANDED, file);
        SkipLog();
        MdlGeom* g = nullptr;
        MdlSkel* s = nullptr;
        Load(id, &g, &s);
        char line[80];
        // The width of 8 includes the "0x", so id 0x5002 prints as 0x005002.
        snprintf(line, sizeof(line), "Model: load failed on '%#08x' (%u)", id, c.code);
        // A skeleton is read twice: once more after the (here impossible) re-expansion.
        const bool skeleton = c.part == 's';
        EXPECT_EQ(CountLogged(Widen(line).c_str()), skeleton ? 2u : 1u);
        if (skeleton)
        {
            EXPECT_FALSE(s->IsValid());
            // The cylinder of an empty skeleton has radius 36. The file's own radius is 30, so
            // nothing read before the failure has stayed.
            EXPECT_EQ(s->cylinders[0].radius, 36.0f);
            EXPECT_TRUE(g->HasContent()); // the geometry is read all the same
        }
        else
        {
            EXPECT_FALSE(g->HasContent());
            // The undamaged model has two lights. None may remain, whichever section was refused.
            EXPECT_EQ(g->lights.Count(), 0u);
            // A refused geometry does not touch the skeleton of the same file.
            EXPECT_TRUE(s->IsValid());
        }
    }
}

TEST_F(MdlLoadTest, ADamagedSkeletonIsExpandedAgainOnce)
{
    const mdlfile::Model model = FullModel(2);
    // Stream 2 with a skeleton of no sequences; stream 0 the sound packed file.
    PutStream(LOAD_ID, MDL_STREAM_EXPANDED,
              EditChunk(mdlfile::Expanded(model), MDL_CHUNK_SKELETON, [](Bytes& b) { Put32(b, MDL_SKEL_SEQUENCE_COUNT, 0); }));
    // The packed file is the source of the second try: the loader refuses stream 2, expands stream
    // 0 again and reads the result.
    PutStream(LOAD_ID, MDL_STREAM_PACKED, mdlfile::Packed(model));
    SkipLog();
    MdlGeom* g = nullptr;
    MdlSkel* s = nullptr;
    Load(LOAD_ID, &g, &s);
    EXPECT_TRUE(s->IsValid()); // read from the new stream 2
    EXPECT_EQ(s->sequences.Count(), 2u);
    EXPECT_TRUE(g->HasContent());
    // The warning tells that the good records came through the second expansion.
    EXPECT_EQ(CountLogged(u"Model: rebloating '0x005001'"), 1u);

    // A packed file whose skeleton is damaged too: one re-expansion, then an empty skeleton.
    mdlfile::Model broken = model;
    // Stream 2 is damaged as before, but now the packed source cannot give a skeleton either.
    broken.skeleton->tracks.clear();
    broken.skeleton->extraSections |= 0x10; // tracks marked, none there: the expansion fails
    PutStream(LOAD_ID + 1, MDL_STREAM_EXPANDED,
              EditChunk(mdlfile::Expanded(model), MDL_CHUNK_SKELETON, [](Bytes& b) { Put32(b, MDL_SKEL_SEQUENCE_COUNT, 0); }));
    PutStream(LOAD_ID + 1, MDL_STREAM_PACKED, mdlfile::Packed(broken));
    SkipLog();
    // This id has not been loaded before, so g and s are replaced by new records and nothing is
    // left of the good ones above.
    Load(LOAD_ID + 1, &g, &s);
    EXPECT_FALSE(s->IsValid());
    // The failed second expansion must not start a third; one line shows that the loader stops
    // there.
    EXPECT_EQ(CountLogged(u"Model: rebloating"), 1u);
}

// A packed file whose expanded form breaks a rule of the loader (a reference out of range) is
// refused by its expansion: the load that expands it logs the damage once and no refusal of the
// loader's, the refused part stays empty and the other loads, and a later load reads the stored
// expansion without expanding it again.
TEST_F(MdlLoadTest, AFileTheLoaderWouldRefuseIsRefusedOnceByItsExpansion)
{
    using mdlfile::Model;
    // Several rows stand just past a limit and so show where the counting starts. Deformers number
    // transforms from 1: of three, both 0 and 4 are refused. AMAT paths, sound paths and materials
    // count from 0, so index 1 of 1 or 2 of 2 is already too far.
    const struct
    {
        char part; // 'g' the geometry is refused, 's' the skeleton
        const char* name;
        std::function<void(Model*)> damage;
    } cases[] = {
        {'s', "action point on visibility track 3 of 2", [](Model* m) { m->skeleton->actionPoints[0][5] = 3; }},
        {'s', "action point on transform 99", [](Model* m) { m->skeleton->actionPoints[0][4] = 99; }},
        {'s', "deformer of transform 0", [](Model* m) { m->skeleton->deformers[0].transforms = {0}; }},
        {'s', "deformer of transform 4 of 3", [](Model* m) { m->skeleton->deformers[0].transforms = {2, 4}; }},
        {'s', "sound event of path 9", [](Model* m) { m->skeleton->events[0].path = 9; }},
        {'s', "keyed sound of path 2 of 2", [](Model* m) { m->skeleton->keyedSounds[1].path = 2; }},
        {'g', "binary material of AMAT path 1 of 1", [](Model* m) { m->geometry->binary[0].amatPath = 1; }},
        {'g', "binary texture past the paths", [](Model* m) { m->geometry->binary[0].textures[0].ref = 2; }},
        {'g', "layered texture past the paths", [](Model* m) { m->geometry->layered[0].shaders[0].textureRef = 5; }},
        {'g', "geoset of material 2 of 2", [](Model* m) { m->geometry->geosets[1].material = 2; }},
        {'g', "cloth of material 7", [](Model* m) { m->geometry->cloths[0].material = 7; }},
    };
    uint32_t id = LOAD_ID;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A new id for each case, as the cache goes by name.
        ++id;
        Model model = FullModel(2);
        c.damage(&model);
        // Only stream 0 is stored, which makes the load expand the file before it can read
        // anything.
        PutStream(id, MDL_STREAM_PACKED, mdlfile::Packed(model));
        SkipLog();
        MdlGeom* g = nullptr;
        MdlSkel* s = nullptr;
        Load(id, &g, &s);
        char line[80];
        // Packed files number their chunks apart from the expanded ones: here 3000 is the geometry
        // and 3001 the skeleton.
        snprintf(line, sizeof(line), "Model Decomp failed on '%#08x' chunk %u", id, c.part == 's' ? 3001u : 3000u);
        EXPECT_EQ(CountLogged(Widen(line).c_str()), 1u);
        // The line above asks for the right id and chunk. This one asks that no other chunk
        // failed.
        EXPECT_EQ(CountLogged(u"Model Decomp failed"), 1u);
        // The expansion leaves the refused part out, so the loader meets a missing part and not a
        // damaged one, and has nothing to refuse or to expand again.
        EXPECT_EQ(CountLogged(u"Model: load failed"), 0u);
        EXPECT_EQ(CountLogged(u"Model: rebloating"), 0u);
        EXPECT_EQ(s->IsValid(), c.part != 's');
        EXPECT_EQ(g->HasContent(), c.part != 'g');
        // Loaded again from the stored expansion: nothing is expanded or refused.
        MdlLoadResetForTests();
        // The cache was emptied just before, so the next load has to go back to the stored
        // streams. Lines of the first load must not be counted with it.
        SkipLog();
        Load(id, &g, &s);
        // The bare word matches the loader's lines as well as those of the expansion.
        EXPECT_EQ(CountLogged(u"Model"), 0u);
        // The stored expansion gives the same result as the first load: one part empty, the other
        // whole.
        EXPECT_EQ(s->IsValid(), c.part != 's');
        EXPECT_EQ(g->HasContent(), c.part != 'g');
    }
}

TEST_F(MdlLoadTest, MissingStreamTwoIsExpandedFromStreamZero)
{
    PutStream(LOAD_ID, MDL_STREAM_PACKED, mdlfile::Packed(FullModel(2)));
    MdlGeom* g = nullptr;
    MdlSkel* s = nullptr;
    Load(LOAD_ID, &g, &s);
    EXPECT_TRUE(g->HasContent());
    EXPECT_TRUE(s->IsValid());
    // The expansion writes the collision stream too, although this load asked only for geometry
    // and skeleton.
    EXPECT_FALSE(Stream(LOAD_ID, MDL_STREAM_COLLISION).empty());
}

TEST_F(MdlLoadTest, AFileThatCannotBeDrawnLeavesEmptyRecords)
{
    // No stream at all: nothing is logged and both records are empty, the case in which an engine
    // model shows its placeholder.
    SkipLog();
    MdlGeom* g = nullptr;
    MdlSkel* s = nullptr;
    Load(LOAD_ID, &g, &s);
    // Callers get a record in either case. They have to ask HasContent or IsValid, not compare the
    // pointer with null.
    ASSERT_TRUE(g && s);
    EXPECT_FALSE(g->HasContent());
    EXPECT_FALSE(s->IsValid());
    EXPECT_EQ(CountLogged(u"Model"), 0u);

    // A container of another type is refused by name.
    PutStream(LOAD_ID + 1, MDL_STREAM_EXPANDED, mdlfile::Container(3, {{4000, Bytes(90, 0)}}));
    // The container is type 3, while the models of these tests are type 2. It is refused as a
    // whole, before a chunk is read, so the line carries no code.
    Load(LOAD_ID + 1, &g, &s);
    EXPECT_FALSE(g->HasContent());
    EXPECT_EQ(CountLogged(u"Model: invalid model file '0x005002'"), 1u);
}

TEST_F(MdlLoadTest, RecordsAreCachedByKindAndName)
{
    PutStream(LOAD_ID, MDL_STREAM_EXPANDED, mdlfile::Expanded(FullModel(2)));
    MdlGeom* g1 = nullptr;
    MdlSkel* s1 = nullptr;
    // Asking for one kind loads and caches that kind only, as the two checks below show.
    Load(LOAD_ID, &g1, nullptr);
    EXPECT_TRUE(MdlLoadIsCached(MDL_LOAD_GEOMETRY, Name(LOAD_ID).c_str()));
    EXPECT_FALSE(MdlLoadIsCached(MDL_LOAD_SKELETON, Name(LOAD_ID).c_str()));
    // The skeleton is not cached yet, so this still reads the file. It has to come before the
    // stream is replaced.
    Load(LOAD_ID, nullptr, &s1);
    // With both cached, a damaged file is not read again.
    PutStream(LOAD_ID, MDL_STREAM_EXPANDED, Bytes{1, 2, 3});
    // Stream 2 is three bytes of rubbish from here on. If either record were read again, the log
    // or the content would show it.
    SkipLog();
    MdlGeom* g2 = nullptr;
    MdlSkel* s2 = nullptr;
    HFile file;
    // Called directly and not through Load, because this test also asks for the file handle.
    MdlLoadModelFile(Name(LOAD_ID).c_str(), &g2, &s2, &file);
    // The very same record comes back, not an equal copy, so callers of one name share it.
    EXPECT_EQ(g2, g1);
    EXPECT_EQ(s2, s1);
    // With both records cached no file is opened, so a caller must be ready for an empty handle.
    EXPECT_FALSE(file);
    EXPECT_EQ(CountLogged(u"Model"), 0u);
    EXPECT_TRUE(g2->HasContent());
}

TEST_F(MdlLoadTest, SmallEdgeCases)
{
    using namespace mdlfile;
    {
        SCOPED_TRACE("a geometry chunk of exactly 84 bytes");
        Model m;
        m.geometry = Geometry();
        PutStream(LOAD_ID, MDL_STREAM_EXPANDED, Expanded(m));
        MdlGeom* g = nullptr;
        SkipLog();
        Load(LOAD_ID, &g, nullptr);
        // Makes sure that the writer produced a header and nothing more; otherwise the case would
        // not test the smallest size.
        EXPECT_EQ(Chunks(Stream(LOAD_ID, MDL_STREAM_EXPANDED))[4000].size(), 84u);
        EXPECT_EQ(CountLogged(u"Model"), 0u);
        // No geosets at all is a valid geometry, unlike a chunk shorter than the header, which
        // fails with code 3.
        EXPECT_EQ(g->geosets.Count(), 0u);
    }
    {
        SCOPED_TRACE("only a slot-2 cylinder; a static skeleton");
        Model m;
        Skeleton k = SimpleSkeleton(1, 1, 1);
        // The default track has no keys. That is what leaves the animated flag off below.
        k.tracks[0] = Track();
        k.cylinders = {Cylinder{2, 11, 22, 3}};
        m.skeleton = k;
        PutStream(LOAD_ID + 1, MDL_STREAM_EXPANDED, Expanded(m));
        MdlSkel* s = nullptr;
        Load(LOAD_ID + 1, nullptr, &s);
        // No record for slot 0 or 1 exists, so the only cylinder fills every slot, the first one
        // included.
        for (const MdlCylinder& c : s->cylinders)
            EXPECT_EQ(c.radius, 11.0f);
        EXPECT_EQ(s->skeletonFlags & MODEL_SKELETON_FLAG_ANIMATED, 0u);
        // The visibility distance from cylinder 0: max(22, 22) x 5.208333 / 0.767327 = 149.3, at
        // least 3000.
        EXPECT_EQ(s->visDistance, 3000.0f);
    }
    {
        SCOPED_TRACE("a loose file");
        const std::string path = m_dir.File("loose.mdl");
        WriteFileBytes(path, Expanded(FullModel(2)));
        MdlGeom* g = nullptr;
        // The name here is a path and not an id, so the call does not go through Load. The loader
        // marks the record as loose because of that.
        MdlLoadModelFile(ProgramPathOf(path).c_str(), &g, nullptr, nullptr);
        EXPECT_TRUE(g->geometryFlags & MODEL_GEOMETRY_FLAG_LOOSE);
        EXPECT_TRUE(g->HasContent());
    }
    {
        SCOPED_TRACE("a visibility entry of kind 5 names a geoset");
        Model m = FullModel(2);
        m.geometry->visLists[0][0] = {5, 1};
        PutStream(LOAD_ID + 2, MDL_STREAM_EXPANDED, Expanded(m));
        MdlGeom* g = nullptr;
        Load(LOAD_ID + 2, &g, nullptr);
        ASSERT_TRUE(g->HasContent());
        // Kind 5 is stored as kind 0, the one for geosets, with its index unchanged. Kind 6 is
        // refused with code 28, so 5 is the highest a file may use.
        EXPECT_EQ(g->visLists[0][0].kind, 0u);
        EXPECT_EQ(g->visLists[0][0].index, 1u);
    }
}

TEST_F(MdlLoadTest, BorrowedSkeletonsAreLoadedWithTheModel)
{
    using namespace mdlfile;
    // Puts the list of borrowed names into an already expanded file as a chunk of its own, and
    // packs all chunks again under the model's type.
    const auto withBorrowed = [](const Model& m, std::vector<std::u16string> names)
    {
        auto chunks = Chunks(Expanded(m));
        chunks[MDL_CHUNK_BORROWED] = NameList(names, false);
        return Container(m.type, std::vector<std::pair<uint32_t, Bytes>>(chunks.begin(), chunks.end()));
    };
    Model animation;
    animation.skeleton = SimpleSkeleton(3, 0x1234, 0x5678);
    // The borrowed file has to be stored before the model is loaded, since the loader follows the
    // name during that load.
    PutStream(LOAD_ID + 1, MDL_STREAM_EXPANDED, Expanded(animation));
    Model model = FullModel(2);
    model.skeleton->sequences[1].source = 1;
    PutStream(LOAD_ID, MDL_STREAM_EXPANDED, withBorrowed(model, {Name(LOAD_ID + 1)}));
    MdlSkel* s = nullptr;
    Load(LOAD_ID, nullptr, &s);
    ASSERT_EQ(s->kin.Count(), 1u);
    ASSERT_TRUE(s->kin[0]);
    // The model holds one reference to the borrowed record, which keeps it from being let go while
    // the model uses it.
    EXPECT_EQ(s->kin[0]->refs, 1u);
    EXPECT_TRUE(s->kin[0]->IsValid());

    // A borrowed file without sequences: code 2 for the model, which is left empty.
    Model empty;
    empty.skeleton = SimpleSkeleton(3, 0x1234, 0x5678);
    // The keys go with the sequences, so the file lacks sequences and is otherwise in order: it
    // fails with code 8, as in the table of damaged files.
    empty.skeleton->sequences.clear();
    empty.skeleton->keys.clear();
    PutStream(LOAD_ID + 3, MDL_STREAM_EXPANDED, Expanded(empty));
    // The chain is LOAD_ID + 2 borrowing from LOAD_ID + 3. In the log they are 0x005003 and
    // 0x005004.
    PutStream(LOAD_ID + 2, MDL_STREAM_EXPANDED, withBorrowed(model, {Name(LOAD_ID + 3)}));
    SkipLog();
    Load(LOAD_ID + 2, nullptr, &s);
    // The borrowed file fails on its own (read twice), the model with code 2 (read twice).
    EXPECT_EQ(CountLogged(u"Model: load failed on '0x005004' (8)"), 2u);
    // The model is read twice, yet the borrowed file logs two refusals and not four: the second
    // reading of the model does not load it anew. Code 2 tells a failure of a borrowed file from
    // one of the model's own data.
    EXPECT_EQ(CountLogged(u"Model: load failed on '0x005003' (2)"), 2u);
    SkipLog();
    EXPECT_FALSE(s->IsValid());
    // An absolute path: refused, not asserted.
    PutStream(LOAD_ID + 4, MDL_STREAM_EXPANDED, withBorrowed(model, {u"/abs/anim.mdl"}));
    Load(LOAD_ID + 4, nullptr, &s);
    // Also logged twice, since a refused name counts as a damaged skeleton and leads to the same
    // second try. Code 4 is the one used for a byte left over at the end of a chunk.
    EXPECT_EQ(CountLogged(u"Model: load failed on '0x005005' (4)"), 2u);
}

TEST_F(MdlLoadTest, CamerasAreReadOnDemand)
{
    using namespace mdlfile;
    Camera cam;
    cam.id = 9;
    // The writer takes seconds and the record holds 1/100000 s, so 2.0 becomes 200000 and the
    // rotation's 1.0 becomes 100000. Positions and rotations have separate times and may differ in
    // number.
    cam.posTimes = {0.0f, 2.0f};
    cam.positions = {{0, 0, 0}, {1, 2, 3}};
    cam.rotTimes = {1.0f};
    cam.rotations = {{0, 0, 0, 1}};
    const Bytes good = CameraChunk({cam});
    // Byte 0 belongs to the version and byte 4 to the count of cameras. Three bytes cannot hold
    // the version, so that case gives the same code 6 as a wrong one. A count of 7 with one camera
    // behind it runs past the end and gives 26. An empty chunk is no error: code 0 and no cameras.
    struct Case
    {
        const char* name;
        Bytes chunk;
        unsigned code;
    } cases[] = {
        {"good", good, 0},
        {"version 2", [&] { Bytes b = good; b[0] = 2; return b; }(), 6},
        {"three bytes", Bytes{1, 0, 0}, 6},
        {"cameras past the chunk", [&] { Bytes b = good; b[4] = 7; return b; }(), 26},
        {"a byte left over", [&] { Bytes b = good; b.push_back(0); return b; }(), 4},
        {"absent", Bytes{}, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const Bytes file = Container(2, {{MDL_CHUNK_CAMERAS, c.chunk}});
        // The container is opened straight from memory. The bytes stay in scope until the handle
        // is closed at the end of the loop.
        HRiff riff = RiffOpen(0, (unsigned)file.size(), file.data());
        // Made by hand and not by a load, so it is not in the loader's cache and the test has to
        // destroy it itself.
        MdlSkel* s = MdlSkeletonRecordCreate(u"camera test");
        EXPECT_EQ(MdlLoadCameras(s, riff), c.code);
        // Cameras are expected only for a good chunk that has content. In the other cases the list
        // must be empty, also when the damage comes after a complete camera, as with the byte left
        // over.
        if (!c.code && !c.chunk.empty())
        {
            ASSERT_EQ(s->cameras.Count(), 1u);
            EXPECT_EQ(s->cameras[0].words[0], 9u);
            EXPECT_EQ(s->cameras[0].posTimes[1], 200000u);
            EXPECT_EQ(s->cameras[0].positions[1].z, 3.0f);
            EXPECT_EQ(s->cameras[0].rotTimes[0], 100000u);
        }
        else
            EXPECT_EQ(s->cameras.Count(), 0u);
        MdlRecordDestroy(s);
        HandleClose(riff);
    }
}

} // namespace
