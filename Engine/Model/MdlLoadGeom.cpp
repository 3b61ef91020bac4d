// The expanded geometry chunk (4000) into a geometry record, every section checked against the
// chunk's end and against the tables it indexes.
#include "Engine/Model/MdlFile.h"
#include "Engine/Model/MdlLoadLocal.h"
#include "Engine/Model/MdlLocal.h"
#include "Engine/Model/MdlRecord.h"

#include "Base/Rtl/Str.h"
#include "Engine/Gr/GrFvf.h"
#include "Engine/Gr/GrGeoset.h"
#include "Engine/Gr/GrMatConst.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{

// Turns the geometry chunk into a MdlGeom. IMdlLoadGeometry takes counts and section bits from the
// fixed header, while one CMdlReader moves through the sections behind it; they carry no offsets,
// so they must be read in file order and to their exact length. Each section reader copies its
// data into the record and returns false on damage, which becomes that section's code. Earlier
// sections serve later ones, as lights do for their animations and materials for clouds.
// References that need the whole record are checked at the end, and a failure leaves a partly
// filled record for the caller to reset.
constexpr uint32_t MDL_SHADER_NO_PATH = 0x200000; // a shader whose texture reference names no path
constexpr uint32_t MDL_SHADER_TRANSFORM = 0x800;  // GR_TEXFLAG_TRANSFORM
constexpr uint8_t MDL_PIXELSHADER_AMAT = 8;

// The transforms that a record names raise the geometry's transform count; -1 is the root.
void IMdlNeedTransform(MdlGeom* g, int32_t transform)
{
    // Transform 4 raises the count to at least 5. The root needs one matrix even when nothing else
    // names a transform.
    if (transform < 0)
    {
        g->geometryFlags |= MODEL_GEOMETRY_FLAG_ROOT_EFFECTS;
        g->matrixCount = std::max(g->matrixCount, 1u);
    }
    else
        g->matrixCount = std::max(g->matrixCount, (uint32_t)transform + 1);
}

bool IMdlReadLights(CMdlReader* r, MdlGeom* g, unsigned count)
{
    // The block must lie inside the chunk and the count within its limit before the array is
    // sized.
    const uint8_t* p = r->Block(count, MDL_LIGHT_BYTES);
    if (!p || count > MDL_MAX_LIGHTS)
        return false;
    g->lights.SetCount(count);
    for (unsigned i = 0; i < count; ++i, p += MDL_LIGHT_BYTES)
    {
        MdlLight& l = g->lights[i];
        l.kind = p[0];
        std::memcpy(l.rgb, p + 1, 3);
        l.intensity = MdlLoadF32(p + 4);
        l.nearRange = MdlLoadF32(p + 8);
        l.farRange = MdlLoadF32(p + 12);
        l.vector = {MdlLoadF32(p + 16), MdlLoadF32(p + 20), MdlLoadF32(p + 24)};
    }
    return true;
}

bool IMdlReadLightAnims(CMdlReader* r, MdlGeom* g, unsigned count)
{
    // Each animation takes at least its header, so this bounds the count by the bytes left before
    // memory is set aside for it.
    if (count > r->Left() / MDL_LIGHT_ANIM_HEADER_BYTES)
        return false;
    g->lightAnims.SetCount(count);
    for (unsigned i = 0; i < count && r->Ok(); ++i)
    {
        MdlLightAnim& a = g->lightAnims[i];
        a.lightId = r->U32();
        a.word1 = r->U32();
        // Separate declarators are evaluated from left to right, so the four counts are read in
        // file order. Joining them as arguments of one call would lose that order.
        const uint32_t colors = r->U32(), intensities = r->U32(), nears = r->U32(), fars = r->U32();
        MdlReadTimesSeconds(r, colors, &a.colorTimes);
        // Three bytes per key. Times and values of a track share one count and pair up by
        // position.
        if (const uint8_t* c = r->Block(colors, 3))
            a.colors.Append(c, 3 * colors);
        MdlReadTimesSeconds(r, intensities, &a.intensityTimes);
        MdlReadFloats(r, intensities, &a.intensities);
        MdlReadTimesSeconds(r, nears, &a.nearTimes);
        MdlReadFloats(r, nears, &a.nears);
        MdlReadTimesSeconds(r, fars, &a.farTimes);
        MdlReadFloats(r, fars, &a.fars);
        // Light ids start at 1: with two lights, 1 and 2 pass while 0 and 3 are refused. The
        // lights must therefore be read before their animations.
        if (a.lightId == 0 || a.lightId > g->lights.Count())
            return false;
    }
    return r->Ok();
}

// Counts the distinct blit ids (below 6) that shaders or textures use.
uint32_t IMdlBlitIdsUsed(const uint32_t* slots, unsigned count, unsigned step)
{
    // The id is the low 5 bits of a slot, and each id sets one bit. Slots 2, 2, 6 and 5 set bits 2
    // and 5, which counts as 2. `step` is the distance between slots in 32-bit words, so a field
    // inside larger records can be walked too.
    unsigned seen = 0;
    for (unsigned i = 0; i < count; ++i)
        if ((slots[i * step] & 0x1F) < 6)
            seen |= 1u << (slots[i * step] & 0x1F);
    return (uint32_t)__builtin_popcount(seen);
}

// Reads the materials that are built from a run of shaders. The file holds shader properties as
// parallel arrays, which become rows with one word per shader; the materials then take their
// shaders from those rows one run after another.
bool IMdlReadLayered(CMdlReader* r, MdlGeom* g, unsigned mtlCount, unsigned shaderCount, uint32_t blitWord)
{
    MdlLayeredMtls& t = g->layered;
    const uint8_t* records = r->Block(mtlCount, MDL_LAYERED_MTL_BYTES);
    const uint8_t* flags = r->Block(shaderCount, 2);
    const uint8_t* arrays = r->Block(shaderCount, 1);
    const uint8_t* hashes = r->Block(shaderCount, 4);
    const uint8_t* blends = r->Block(shaderCount, 1);
    const uint8_t* refs = r->Block(shaderCount, 1);
    // The blit bytes are in the file only when the header's blit word is nonzero. Reading them
    // regardless would shift everything that follows.
    const uint8_t* blits = blitWord ? r->Block(shaderCount, 1) : nullptr;
    // One test covers all the blocks above, and it must come before their pointers are used.
    if (!r->Ok())
        return false;
    t.mtlCount = mtlCount;
    t.shaderCount = shaderCount;
    t.mtls.SetCountZero(mtlCount * MDL_LAYERED_WORDS);
    t.rows.SetCountZero(MDL_SHADER_ROWS * shaderCount);
    for (unsigned s = 0; s < shaderCount; ++s)
    {
        int32_t array;
        if (!MdlConvertSpecialTexture((int8_t)arrays[s], &array))
            return false;
        const uint32_t shaderFlags = MdlConvertShaderFlags(LeLoad16(flags + 2 * s));
        const uint32_t hash = LeLoad32(hashes + 4 * s);
        // The low 7 bits index the texture paths: 0x83 means path 3 and needs at least four paths.
        // The whole byte is stored below, high bit included.
        if ((refs[s] & 0x7F) >= g->texturePaths.Count() && !(shaderFlags & MDL_SHADER_NO_PATH))
            return false;
        // A shader with a negative array and no transform flag may not carry a transform hash. It
        // makes the geometry reserve the projection transform instead.
        if (array < 0 && !(shaderFlags & MDL_SHADER_TRANSFORM))
        {
            if (hash) // "!shaders.texTransformHash[i]"
                return false;
            g->geometryFlags |= MODEL_GEOMETRY_FLAG_RESERVE_TEX_PROJECTION_TRANSFORM;
        }
        // Without blit data the slot is 6, just above the ids that IMdlBlitIdsUsed counts.
        t.Row(MDL_ROW_BLIT)[s] = blits ? MdlConvertBlitSlot(blits[s], refs[s]) : 6;
        t.Row(MDL_ROW_FLAGS)[s] = shaderFlags;
        t.Row(MDL_ROW_TEXTURE_ARRAY)[s] = (uint32_t)array;
        t.Row(MDL_ROW_TRANSFORM)[s] = hash;
        t.Row(MDL_ROW_BLEND)[s] = MdlConvertBlendOp(blends[s]);
        t.Row(MDL_ROW_TEXTURE_REF)[s] = refs[s];
    }
    // Materials store only how many shaders they have; the start is the running sum. Counts 2 and
    // 3 give starts 0 and 2 and need exactly five shaders.
    unsigned first = 0;
    for (unsigned m = 0; m < mtlCount; ++m)
    {
        const uint8_t* rec = records + MDL_LAYERED_MTL_BYTES * m;
        const unsigned count = rec[7];
        // The run is checked before its rows are touched in the loop below. Pixel shader 8 is not
        // accepted for a layered material.
        if (rec[6] == MDL_PIXELSHADER_AMAT || first + count > shaderCount)
            return false;
        uint32_t* w = t.Mtl(m);
        w[MDL_LAYERED_FLAGS] = MdlConvertMaterialFlags(rec[0]);
        w[MDL_LAYERED_FLAGS2] = MdlConvertMaterialFlags2(rec[0]);
        w[MDL_LAYERED_SHADER_COUNT] = count;
        w[MDL_LAYERED_KIND] = MdlConvertLayeredKind(rec[1]);
        w[MDL_LAYERED_WORD] = LeLoad32(rec + 2);
        w[MDL_LAYERED_FIRST_SHADER] = first;
        w[MDL_LAYERED_PIXEL_SHADER] = rec[6];
        // One shader with either of the 0x60 bits is enough to mark the whole material.
        for (unsigned s = first; s < first + count; ++s)
            if (t.Row(MDL_ROW_FLAGS)[s] & 0x60)
                w[MDL_LAYERED_FLAGS2] |= 0x1;
        first += count;
    }
    // Shaders left over without a material are damage as well.
    if (first != shaderCount)
        return false;
    t.blitIdsUsed = shaderCount ? IMdlBlitIdsUsed(t.Row(MDL_ROW_BLIT), shaderCount, 1) : 0;
    return true;
}

// Reads the materials that refer to an AMAT path and own runs of textures, constants and UV
// animations. The constants' names vary in length and lie between the fixed arrays, so the UV
// blocks can be found only after the last name was read.
bool IMdlReadBinary(CMdlReader* r, MdlGeom* g, unsigned mtlCount, unsigned textureCount, unsigned constCount,
                    unsigned uvCount, uint32_t blitWord, bool handles)
{
    MdlBinaryMtls& t = g->binary;
    const uint8_t* records = r->Block(mtlCount, MDL_BINARY_MTL_BYTES);
    const uint8_t* flags = r->Block(textureCount, 2);
    const uint8_t* refs = r->Block(textureCount, 1);
    const uint8_t* blits = blitWord ? r->Block(textureCount, 1) : nullptr;
    const uint8_t* valuesA = r->Block(constCount, 4);
    const uint8_t* valuesB = r->Block(constCount, 4);
    if (!r->Ok())
        return false;
    t.mtlCount = mtlCount;
    t.textureCount = textureCount;
    t.constCount = constCount;
    t.uvAnimCount = uvCount;
    t.consts.SetCount(constCount);
    for (unsigned c = 0; c < constCount; ++c)
    {
        const char* name = r->Str8();
        if (!name)
            return false;
        MdlBinaryConst& k = t.consts[c];
        k.flags = LeLoad32(valuesA + 4 * c);
        k.trackId = LeLoad32(valuesB + 4 * c);
        // An offset, not a pointer, because the shared name buffer may move as it grows. The copy
        // takes the closing zero along.
        k.nameOffset = t.names.Count();
        t.names.Append(name, (unsigned)strlen(name) + 1);
        // Looking up the id touches the graphics side, so a mere check stores 0.
        k.nameId = handles ? GrMatConstGetId(name) : 0;
    }
    const uint8_t* uvA = r->Block(uvCount, 4);
    const uint8_t* uvB = r->Block(uvCount, 4);
    if (!r->Ok())
        return false;
    t.uvAnims.SetCount(uvCount);
    for (unsigned u = 0; u < uvCount; ++u)
    {
        t.uvAnims[u] = {LeLoad32(uvA + 4 * u), 0, LeLoad32(uvB + 4 * u)};
        // A UV animation without a texture animation makes the geometry reserve the identity
        // transform.
        if (!t.uvAnims[u].texAnimId)
            g->geometryFlags |= MODEL_GEOMETRY_FLAG_RESERVE_TEX_IDENTITY_TRANSFORM;
    }
    t.textures.SetCount(textureCount);
    for (unsigned i = 0; i < textureCount; ++i)
    {
        const uint32_t shaderFlags = MdlConvertShaderFlags(LeLoad16(flags + 2 * i));
        if ((refs[i] & 0x7F) >= g->texturePaths.Count() && !(shaderFlags & MDL_SHADER_NO_PATH))
            return false;
        t.textures[i] = {shaderFlags, refs[i], blits ? MdlConvertBlitSlot(blits[i], refs[i]) : 6};
    }
    t.mtls.SetCountZero(mtlCount * MDL_BINARY_WORDS);
    unsigned textures = 0, consts = 0, uvs = 0;
    for (unsigned m = 0; m < mtlCount; ++m)
    {
        const uint8_t* rec = records + MDL_BINARY_MTL_BYTES * m;
        uint32_t* w = t.Mtl(m);
        w[MDL_BINARY_FLAGS] = MdlConvertMaterialFlags(rec[0]);
        // Bit 0 is set for each binary material; a layered one gets it only through its shaders'
        // flags.
        w[MDL_BINARY_FLAGS2] = MdlConvertMaterialFlags2(rec[0]) | 0x1;
        w[MDL_BINARY_AMAT_PATH] = rec[1];
        w[MDL_BINARY_TEXTURE_COUNT] = rec[6];
        w[MDL_BINARY_WORD] = LeLoad32(rec + 2);
        w[MDL_BINARY_FIRST_TEXTURE] = textures;
        w[MDL_BINARY_FIRST_CONST] = consts;
        // The end is exclusive: counts 3 and 2 give the ranges 0 to 3 and 3 to 5.
        w[MDL_BINARY_END_CONST] = consts + rec[7];
        w[MDL_BINARY_UV_ANIM_COUNT] = rec[8];
        // The AMAT path is not optional, so a file without such paths cannot have binary
        // materials.
        if (rec[1] >= g->amatPaths.Count())
            return false;
        textures += rec[6];
        consts += rec[7];
        uvs += rec[8];
    }
    // "constCount == mtls->constCount", and the same for textures and UV animations.
    if (textures != textureCount || consts != constCount || uvs != uvCount)
        return false;
    // The step of 3 holds only while a texture record is exactly three 32-bit words. The test for
    // zero keeps the first element from being addressed in an empty array.
    t.blitIdsUsed = textureCount ? IMdlBlitIdsUsed(&t.textures[0].blit, textureCount, 3) : 0;
    return true;
}

// Reads one cloth: a header of counts, then arrays whose lengths follow from those counts and the
// flags. The contents are checked only after all arrays were read.
bool IMdlReadCloth(CMdlReader* r, MdlCloth* c)
{
    c->groupCount = r->U32();
    c->transCount = r->U32();
    c->material = r->U32();
    c->flags = r->U8();
    c->word13 = r->U32();
    c->rigidness = r->U8();
    c->bend = r->U8();
    c->uvCount = r->U8();
    c->vertexCount = r->U16();
    c->indexCount = r->U32();
    c->lockCount = r->U32();
    c->boneCount = r->U32();
    c->softLockCount = r->U16();
    c->constraintCount0 = r->U16();
    c->constraintCount1 = r->U16();
    c->level1VertexCount = r->U16();
    c->level1IndexCount = r->U32();
    // Locked and soft-locked vertices must make up all of them: 100 vertices with 30 locked need
    // 70 soft locks. The lock count is compared with the vertex count first, so the subtraction
    // cannot go below zero.
    if (!r->Ok() || c->uvCount > MDL_MAX_TEXCOORD_SETS || c->lockCount > c->vertexCount ||
        c->softLockCount != c->vertexCount - c->lockCount || c->level1VertexCount > c->vertexCount)
        return false;
    // Three position floats and two for each UV set, so two sets make 7 floats a vertex.
    const unsigned floats = 3 + 2u * c->uvCount;
    const bool twoLevels = !(c->flags & 0x02);
    // The vertices that the smaller level lacks: 100 vertices with 40 in level 1 leave 60, each
    // with three weights and three vertex indices. Flag 0x02 means there is no second level and
    // hence none of this data.
    const uint32_t transitions = twoLevels ? c->vertexCount - c->level1VertexCount : 0;
    MdlReadWords(r, c->groupCount, &c->groupTransformCounts);
    MdlReadWords(r, c->transCount, &c->transforms);
    // Flag 0x40 stores lock data for each vertex instead of only for the locked ones.
    MdlReadWords(r, (c->flags & 0x40) ? c->vertexCount : c->lockCount, &c->lockData);
    MdlReadFloats(r, c->vertexCount * floats, &c->vertices);
    const auto shorts = [r](uint32_t count, TArray<uint16_t>* out)
    {
        if (const uint8_t* p = r->Block(count, 2))
            for (uint32_t i = 0; i < count; ++i)
                out->Add(LeLoad16(p + 2 * i));
    };
    shorts(c->indexCount, &c->indices0);
    MdlReadWords(r, c->boneCount * 9, &c->bones);
    MdlReadFloats(r, c->softLockCount, &c->softLocks);
    shorts(2 * c->constraintCount0, &c->constraints0);
    MdlReadFloats(r, c->constraintCount0, &c->rest0);
    shorts(2 * c->constraintCount1, &c->constraints1);
    MdlReadFloats(r, c->constraintCount1, &c->rest1);
    shorts(c->level1IndexCount, &c->indices1);
    MdlReadFloats(r, 3 * transitions, &c->barycentrics);
    shorts(3 * transitions, &c->triples);
    if (!r->Ok())
        return false;
    // Summed in 64 bits so that large 32-bit counts cannot wrap round to a matching total.
    uint64_t groupTotal = 0;
    for (uint32_t n : c->groupTransformCounts)
        groupTotal += n;
    if (groupTotal != c->transCount)
        return false;
    for (const TArray<uint16_t>* list : {&c->indices0, &c->constraints0, &c->constraints1, &c->triples})
        for (uint16_t i : *list)
            if (i >= c->vertexCount)
                return false;
    // The second level may use only the first level1VertexCount vertices of the shared vertex
    // array.
    for (uint16_t i : c->indices1)
        if (i >= c->level1VertexCount)
            return false;
    return true;
}

// Reads one geoset: the header, up to three index lists, the vertices, then the group and seam
// tables. The header is refused when it has no first-level indices, vertices, groups or
// transforms.
bool IMdlReadGeoset(CMdlReader* r, MdlGeoset* g)
{
    MdlGeosetHeader& h = g->hdr;
    h.mtlIndex = r->U16();
    h.mark = r->U16();
    for (uint32_t& count : h.indexCounts)
        count = r->U32();
    h.vertexCount = r->U32();
    const uint32_t fileFvf = r->U32();
    h.groupCount = r->U32();
    h.transformTotal = r->U32();
    h.seamCount = r->U32();
    // Indices have 16 bits, so 65536 vertices is the most they can reach. The format may use only
    // its low 14 bits and must include a position.
    if (!r->Ok() || !h.indexCounts[0] || !h.vertexCount || !h.groupCount || !h.transformTotal ||
        h.vertexCount > 65536 || (fileFvf & ~0x3FFFu) || !(fileFvf & MDL_FVF_POSITION))
        return false;
    h.fvf = MdlFvfToGr(fileFvf);
    // The stride comes from the converted format and decides how many bytes the vertices take, so
    // a change to the conversion also moves the tables behind them.
    const unsigned stride = GrFvfGetStride(h.fvf);
    for (unsigned level = 0; level < 3; ++level)
    {
        // A level with the same count as the one before is not stored again. Counts 900, 900 and
        // 300 read levels 0 and 2, and level 1 stays empty although its header count is 900.
        if (level && h.indexCounts[level] == h.indexCounts[level - 1])
            continue;
        const uint8_t* p = r->Block(h.indexCounts[level], 2);
        if (!p)
            return false;
        g->indices[level].SetCount(h.indexCounts[level]);
        for (uint32_t i = 0; i < h.indexCounts[level]; ++i)
        {
            g->indices[level][i] = LeLoad16(p + 2 * i);
            if (g->indices[level][i] >= h.vertexCount)
                return false;
        }
    }
    const uint8_t* vertices = r->Block(h.vertexCount, stride);
    if (!vertices)
        return false;
    g->vertices.Append(vertices, h.vertexCount * stride);
    MdlReadWords(r, h.groupCount, &g->groupTransformCounts);
    MdlReadWords(r, h.transformTotal, &g->groupTransforms);
    MdlReadWords(r, h.seamCount, &g->seams);
    if (!r->Ok())
        return false;
    // The group table adds up, every vertex names a group, seams name vertices in rising order.
    uint64_t total = 0;
    for (uint32_t n : g->groupTransformCounts)
        total += n;
    if (total != h.transformTotal)
        return false;
    if (h.fvf & GR_FVF_GROUP)
        for (uint32_t v = 0; v < h.vertexCount; ++v)
        {
            uint32_t group;
            // The group follows the three position floats, at byte 12. It is copied out because a
            // vertex in a byte array need not be aligned.
            std::memcpy(&group, g->vertices.Ptr() + (size_t)v * stride + 12, 4);
            if (group >= h.groupCount)
                return false;
        }
    // Strictly rising, so a vertex named twice is refused too.
    for (uint32_t i = 0; i < h.seamCount; ++i)
        if (g->seams[i].vertex >= h.vertexCount || (i && g->seams[i].vertex <= g->seams[i - 1].vertex))
            return false;
    return true;
}

bool IMdlReadPosMeshes(CMdlReader* r, unsigned count, bool keyed, TArray<MdlPosMesh>* meshes, bool handles)
{
    // A mesh takes at least its two 32-bit counts, which is the 8 here; the count is bounded
    // before the array is sized.
    if (count > r->Left() / 8)
        return false;
    meshes->SetCount(count);
    for (unsigned i = 0; i < count; ++i)
    {
        MdlPosMesh& m = (*meshes)[i];
        m.key = keyed ? r->U32() : 0;
        const uint32_t indexCount = r->U32(), vertexCount = r->U32();
        const uint8_t* indices = r->Block(indexCount, 2);
        MdlReadFloats(r, 3 * vertexCount, &m.positions);
        if (!r->Ok() || !indexCount || !vertexCount)
            return false;
        m.indices.SetCount(indexCount);
        for (uint32_t k = 0; k < indexCount; ++k)
            m.indices[k] = LeLoad16(indices + 2 * k);
        // Graphics geosets are made only for a real load, not when MdlLoadCheck reads the file.
        if (handles)
            m.geoset = GrGeosetCreate(vertexCount, GR_FVF_POSITION, m.positions.Ptr(), indexCount, m.indices.Ptr(), 0);
    }
    return true;
}

// Reads the particle clouds with their emitters and obstacles. Materials must have been read
// already, because clouds name them and change their flags.
bool IMdlReadClouds(CMdlReader* r, MdlGeom* g, const uint8_t* header)
{
    const uint32_t bytes = LeLoad32(header + MDL_GEOM_CLOUD_BYTES);
    const uint32_t clouds = LeLoad32(header + MDL_GEOM_CLOUD_COUNT);
    const uint32_t emitters = LeLoad32(header + MDL_GEOM_EMITTER_COUNT);
    const uint32_t obstacles = LeLoad32(header + MDL_GEOM_OBSTACLE_COUNT);
    // Computed in 64 bits and compared with the size the header states. The 8 stands for the drag
    // and the type that each obstacle has besides its plane.
    const uint64_t expected = (uint64_t)clouds * MDL_CLOUD_BYTES + (uint64_t)emitters * MDL_EMITTER_BYTES +
                              (uint64_t)obstacles * (MDL_OBSTACLE_PLANE_BYTES + 8);
    if (!clouds || !emitters || expected != bytes || r->Left() < bytes)
        return false;
    // Held apart in file order, which is what assigns emitters to clouds; the record gets them
    // sorted.
    TArray<MdlEmitter> fileEmitters(16);
    MdlReadWords(r, clouds, &g->clouds);
    MdlReadWords(r, emitters, &fileEmitters);
    MdlReadWords(r, obstacles, &g->obstaclePlanes);
    MdlReadFloats(r, obstacles, &g->obstacleDrags);
    MdlReadWords(r, obstacles, &g->obstacleTypes);
    if (!r->Ok())
        return false;
    // Unknown obstacle types are tolerated and treated as type 0.
    for (uint32_t& type : g->obstacleTypes)
        if (type > 3)
            type = 0;

    // Each cloud owns the next of its emitters and obstacles; together they must account for all.
    TArray<uint32_t> cloudOf(16), indexInCloud(16);
    uint64_t emitterSum = 0, obstacleSum = 0;
    const uint32_t materialCount = g->layered.mtlCount + g->binary.mtlCount;
    for (uint32_t c = 0; c < clouds; ++c)
    {
        uint32_t* w = g->clouds[c].words;
        float scale;
        std::memcpy(&scale, &w[MDL_CLOUD_SCALE], 4);
        const uint32_t mtl = w[MDL_CLOUD_MATERIAL];
        // Written as a negation so that a NaN scale is refused along with a negative one.
        if (!(scale >= 0) || mtl >= materialCount)
            return false;
        // Without a horizontal flipbook count the other flipbook values must all be zero.
        if (!w[MDL_CLOUD_FLIPBOOK_X] && (w[MDL_CLOUD_FLIPBOOK_Y] || w[MDL_CLOUD_FLIPBOOK_START] ||
                                         w[MDL_CLOUD_FLIPBOOK_COUNT] || w[MDL_CLOUD_FLIPBOOK_FPS]))
            return false;
        // The second condition keeps an oversized emitter count from growing the lists; the sum
        // after the loop then refuses it. Clouds with 2 and 3 emitters give the cloud list 0, 0,
        // 1, 1, 1 and the places 0, 1, 0, 1, 2.
        for (uint32_t k = 0; k < w[MDL_CLOUD_EMITTERS] && emitterSum + k < emitters; ++k)
        {
            cloudOf.Add(c);
            indexInCloud.Add(k);
        }
        emitterSum += w[MDL_CLOUD_EMITTERS];
        obstacleSum += w[MDL_CLOUD_OBSTACLES];
        IMdlNeedTransform(g, (int32_t)w[MDL_CLOUD_TRANSFORM]);
        // The cloud's material is marked; a layered one of kind 0 or 11 becomes 15.
        if (mtl < g->layered.mtlCount)
        {
            // Material numbers run through the layered ones first and then the binary ones: with
            // three layered materials, number 4 is binary material 1.
            uint32_t* m = g->layered.Mtl(mtl);
            m[MDL_LAYERED_FLAGS2] |= 0x8;
            if (m[MDL_LAYERED_KIND] == 0 || m[MDL_LAYERED_KIND] == 11)
                m[MDL_LAYERED_KIND] = 15;
        }
        else
            g->binary.Mtl(mtl - g->layered.mtlCount)[MDL_BINARY_FLAGS2] |= 0x8;
    }
    if (emitterSum != emitters || obstacleSum != obstacles) // "emitterIndex<m_emitterCount"
        return false;

    // Emitters in order of their draw key (byte 16), each with its cloud and place in it.
    TArray<uint32_t> order(16);
    for (uint32_t i = 0; i < emitters; ++i)
        order.Add(i);
    // A stable sort keeps file order among equal keys: keys 2, 0, 2 give the order 1, 0, 2.
    std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b)
                     { return (fileEmitters[a].words[4] & 0xFF) < (fileEmitters[b].words[4] & 0xFF); });
    // Sorting can scatter a cloud's emitters, so the cloud and the place in it are stored beside
    // each one. The three arrays must stay in step.
    for (uint32_t i : order)
    {
        g->emitters.Add(fileEmitters[i]);
        g->emitterCloud.Add(cloudOf[i]);
        g->emitterIndexInCloud.Add(indexInCloud[i]);
    }
    return true;
}

} // namespace

// Reads a count and then zero-ended strings of 16-bit units. The list is all or nothing: a string
// cut short empties it and returns false, while missing data gives an empty list and true.
bool IMdlReadNames(const uint8_t* data, unsigned bytes, MdlNames* names)
{
    names->Clear();
    if (!data)
        return true;
    CMdlReader r(data, bytes);
    const uint32_t count = r.U32();
    for (uint32_t i = 0; i < count && r.Ok(); ++i)
    {
        TArray<char16_t> name(64);
        for (uint16_t c = r.U16(); r.Ok() && c; c = r.U16())
            name.Add(c);
        name.Add(0);
        if (r.Ok())
            names->Add(name.Ptr());
    }
    if (!r.Ok())
    {
        names->Clear();
        return false;
    }
    return true;
}

unsigned IMdlLoadGeometry(MdlGeom* g, const uint8_t* data, unsigned bytes, bool handles)
{
    if (!bytes)
        return MDL_LOAD_OK;
    if (bytes < MDL_GEOM_HEADER)
        return MDL_LOAD_SHORT;
    const uint8_t* h = data;
    const uint32_t sections = LeLoad32(h + MDL_GEOM_SECTIONS);
    // The reader starts behind the header; header fields are still taken through `h` at fixed
    // offsets.
    CMdlReader r(data + MDL_GEOM_HEADER, bytes - MDL_GEOM_HEADER);

    if ((sections & MDL_GEOM_HAS_LIGHTS) && !IMdlReadLights(&r, g, h[MDL_GEOM_LIGHT_COUNT]))
        return MDL_LOAD_LIGHTS;
    if ((sections & MDL_GEOM_HAS_LIGHT_ANIMS) && !IMdlReadLightAnims(&r, g, LeLoad16(h + MDL_GEOM_LIGHT_ANIM_COUNT)))
        return MDL_LOAD_LIGHTS;

    const unsigned layeredCount = h[MDL_GEOM_LAYERED_COUNT], shaderCount = h[MDL_GEOM_SHADER_COUNT];
    const uint32_t blitWord = LeLoad32(h + MDL_GEOM_BLIT_WORD);
    // Limits are tested before any material data is read. A count byte of 255 is refused for both
    // material kinds.
    if (layeredCount == 255 || shaderCount > MDL_MAX_SHADERS || blitWord >= 8 || h[MDL_GEOM_BINARY_COUNT] == 255)
        return MDL_LOAD_MATERIALS;
    // Materials have no section bit, so both calls are made for each file, with zero counts when
    // there are none.
    if (!IMdlReadLayered(&r, g, layeredCount, shaderCount, blitWord) ||
        !IMdlReadBinary(&r, g, h[MDL_GEOM_BINARY_COUNT], h[MDL_GEOM_BINARY_TEXTURES], LeLoad16(h + MDL_GEOM_CONST_COUNT),
                        LeLoad16(h + MDL_GEOM_UV_ANIM_COUNT), blitWord, handles))
        return MDL_LOAD_MATERIALS;

    if (sections & MDL_GEOM_HAS_CLOTHS)
    {
        const uint32_t recordBytes = r.U32(), count = r.U32();
        // Each cloth needs at least its header, so the stated size bounds the count before the
        // array is made.
        if (!r.Ok() || !count || r.Left() < recordBytes || count > recordBytes / MDL_CLOTH_HEADER)
            return MDL_LOAD_CLOTHS;
        // Cloths get a reader of their own that ends with their bytes, so a bad count cannot reach
        // into the next section. The main reader skips the same bytes at once.
        CMdlReader records(r.Pos(), recordBytes);
        r.Block(recordBytes, 1);
        g->cloths.SetCount(count);
        for (MdlCloth& c : g->cloths)
            if (!IMdlReadCloth(&records, &c))
                return MDL_LOAD_CLOTHS;
        if (!records.AtEnd())
            return MDL_LOAD_CLOTHS;
    }
    if (sections & MDL_GEOM_HAS_LIGHTNING)
    {
        const unsigned systems = LeLoad16(h + MDL_GEOM_LIGHTNING_COUNT);
        MdlReadWords(&r, systems, &g->lightningSystems);
        uint64_t sources = 0, targets = 0;
        for (const MdlLightningSystem& s : g->lightningSystems)
        {
            sources += s.words[10];
            targets += s.words[11];
        }
        // The totals are summed in 64 bits and must fit 32, since they are narrowed for the reads
        // below.
        if (!r.Ok() || sources > 0xFFFFFFFFu || targets > 0xFFFFFFFFu)
            return MDL_LOAD_LIGHTNING;
        MdlReadWords(&r, (uint32_t)sources, &g->lightningSources);
        MdlReadWords(&r, (uint32_t)targets, &g->lightningTargets);
        if (!r.Ok())
            return MDL_LOAD_LIGHTNING;
        g->geometryFlags |= MODEL_GEOMETRY_FLAG_ROOT_EFFECTS;
    }
    if (sections & MDL_GEOM_HAS_GEOSETS)
    {
        const uint32_t count = LeLoad32(h + MDL_GEOM_GEOSET_COUNT);
        if (count > MDL_MAX_GEOSETS)
            return MDL_LOAD_GEOSETS;
        g->geosets.SetCount(count);
        for (MdlGeoset& geoset : g->geosets)
        {
            if (!IMdlReadGeoset(&r, &geoset))
                return MDL_LOAD_GEOSETS;
            // The matrix count must exceed the highest transform index used, so index 7 needs 8.
            for (uint32_t t : geoset.groupTransforms)
                g->matrixCount = std::max(g->matrixCount, t + 1);
        }
    }
    if ((sections & MDL_GEOM_HAS_POS_MESHES) &&
        !IMdlReadPosMeshes(&r, LeLoad16(h + MDL_GEOM_POS_MESH_COUNT), false, &g->posMeshes, handles))
        return MDL_LOAD_GEOSETS;
    if ((sections & MDL_GEOM_HAS_KEYED_MESHES) &&
        !IMdlReadPosMeshes(&r, LeLoad16(h + MDL_GEOM_KEYED_MESH_COUNT), true, &g->keyedMeshes, handles))
        return MDL_LOAD_GEOSETS;
    if (sections & MDL_GEOM_HAS_STREAKS)
    {
        MdlReadWords(&r, h[MDL_GEOM_STREAK_EMITTERS], &g->streakEmitters);
        MdlReadWords(&r, h[MDL_GEOM_STREAK_SYSTEMS], &g->streakSystems);
        if (!r.Ok())
            return MDL_LOAD_STREAKS;
        // Each system names its emitter in word 1, and each emitter its transform in word 2.
        for (const MdlStreakSystem& s : g->streakSystems)
            if (s.words[1] >= g->streakEmitters.Count())
                return MDL_LOAD_STREAKS;
        for (const MdlStreakEmitter& e : g->streakEmitters)
            IMdlNeedTransform(g, (int32_t)e.words[2]);
    }
    if (sections & MDL_GEOM_HAS_VIS_LISTS)
    {
        const uint32_t count = LeLoad32(h + MDL_GEOM_VIS_LIST_COUNT);
        // Each list begins with a 32-bit count, hence the 4.
        if (count > r.Left() / 4)
            return MDL_LOAD_VIS_LISTS;
        g->visLists.SetCount(count);
        for (TArray<MdlVisEntry>& list : g->visLists)
        {
            MdlReadWords(&r, r.U32(), &list);
            if (!r.Ok())
                return MDL_LOAD_VIS_LISTS;
            for (MdlVisEntry& e : list)
            {
                // The limits table near the end has five entries, so kinds must be 0 to 4 once 5
                // has been replaced.
                if (e.kind > 5)
                    return MDL_LOAD_VIS_LISTS;
                if (e.kind == 5)
                    e.kind = 0; // read like a geoset
            }
        }
    }
    if ((sections & MDL_GEOM_HAS_CLOUDS) && !IMdlReadClouds(&r, g, h))
        return MDL_LOAD_CLOUDS;
    if (!r.AtEnd())
        return MDL_LOAD_LEFT_OVER;
    // What the visibility lists name must exist (action points belong to the skeleton).
    for (const TArray<MdlVisEntry>& list : g->visLists)
        for (const MdlVisEntry& e : list)
        {
            // Indexed by entry kind. Geosets and clouds are read after or beside other sections,
            // so this waits until all counts are known; kind 3 cannot be judged from the geometry
            // and gets the widest limit.
            const uint32_t limits[5] = {g->geosets.Count(), g->lights.Count(), g->clouds.Count(), 0xFFFFFFFFu,
                                        g->cloths.Count()};
            if (e.index >= limits[e.kind])
                return MDL_LOAD_VIS_LISTS;
        }
    // Geosets, cloths and clouds name materials that exist.
    const uint32_t materials = g->layered.mtlCount + g->binary.mtlCount;
    for (const MdlGeoset& geoset : g->geosets)
        if (geoset.hdr.mtlIndex >= materials)
            return MDL_LOAD_GEOSETS;
    for (const MdlCloth& c : g->cloths)
        if (c.material >= materials)
            return MDL_LOAD_CLOTHS;

    // Clouds, cloths and lightning mark the geometry as simulated; streaks alone do not.
    if (g->clouds.Count() || g->cloths.Count() || g->lightningSystems.Count())
        g->geometryFlags |= MODEL_GEOMETRY_FLAG_SIMULATED;
    const uint32_t fileFlags = LeLoad32(h + MDL_GEOM_FLAGS);
    if (fileFlags & 0x1000)
        g->geometryFlags |= MODEL_GEOMETRY_FLAG_FILE_1000;
    // The file can ask for these reserved transforms itself, besides the shaders and UV animations
    // that set the same flags above.
    if (fileFlags & 0x10000)
        g->geometryFlags |= MODEL_GEOMETRY_FLAG_RESERVE_TEX_PROJECTION_TRANSFORM;
    if (fileFlags & 0x8000)
        g->geometryFlags |= MODEL_GEOMETRY_FLAG_RESERVE_TEX_IDENTITY_TRANSFORM;
    // Header values are copied only after the last check, so a refused chunk does not leave them
    // in the record.
    g->modelSig = LeLoad32(h + MDL_GEOM_MODEL_SIG);
    g->visSig = LeLoad32(h + MDL_GEOM_VIS_SIG);
    g->fileFlags = fileFlags;
    g->sections = sections;
    g->headerWord4 = LeLoad32(h + 4);
    g->headerWord20 = LeLoad32(h + 20);
    g->blitWord = blitWord;
    g->lodRatios[0] = MdlLoadF32(h + MDL_GEOM_LOD1_RATIO);
    g->lodRatios[1] = MdlLoadF32(h + MDL_GEOM_LOD2_RATIO);
    return MDL_LOAD_OK;
}
