// Expansion of the packed geometry chunk (3000) into the expanded one (4000): section counts into
// the header, packed geosets decoded and interleaved, their levels of detail reduced.
#include "Engine/Model/MdlFile.h"
#include "Engine/Model/MdlLocal.h"

#include "Base/Rtl/Log.h"
#include "Engine/Gr/GrFvf.h"
#include "Engine/Services/MeshReduce/MeshReduce.h"

#include <cmath>

namespace
{

// Weld tolerance for the adjacency that the level of detail reduction works on.
constexpr float MDL_WELD_TOLERANCE = 0.1f;
constexpr float MDL_REDUCE_WEIGHT = 100.0f;

// One packed direction (normal, tangent, bitangent): false when it is not of unit length.
bool IMdlUnpackDirection(const uint8_t* p, float* out)
{
    // x takes all 16 bits of the first word and y the low 15 of the second, both scaled to -1..1;
    // the top bit is the sign of z. Words 0x8000 and 0xC000 give x and y close to 0 and z close to
    // -1.
    const uint16_t a = LeLoad16(p), b = LeLoad16(p + 2);
    const float x = (float)a * (2.0f / 65535.0f) - 1.0f;
    const float y = (float)(b & 0x7FFF) * (2.0f / 32767.0f) - 1.0f;
    const float xy = x * x + y * y;
    // The clamp keeps the root's argument from going negative when x and y alone are longer than
    // 1.
    float z = std::sqrt(1.0f - (xy < 1.0f ? xy : 1.0f));
    if (b & 0x8000)
        z = -z;
    out[0] = x;
    out[1] = y;
    out[2] = z;
    // Since z fills up whatever x and y leave, the sum misses 1 only when xy exceeds 1. The test
    // thus accepts xy up to about 1.14 and refuses, say, x = y = 1, where it is 2.
    return std::fabs(xy + z * z - 1.0f) < 0.14f;
}

// One packed geoset as read: counts, and pointers to its arrays. A null tangents or bitangents
// pointer means that the geoset has none, and the vertex format is chosen by that.
struct MdlPackedGeoset
{
    uint32_t flags, material, indexCount, vertexCount, setCount, groupCount, transformTotal, seamCount;
    const uint8_t* indices;
    const uint8_t* positions;
    const uint8_t* normals;
    const uint8_t* tangents;
    const uint8_t* bitangents;
    unsigned runsU, runsV;
    const uint8_t* runLengthsU;
    const uint8_t* runLengthsV;
    const uint8_t* intsU;
    const uint8_t* intsV;
    const uint8_t* texCoords;
    const uint8_t* groupVertexCounts;
    const uint8_t* groupTransformCounts;
    const uint8_t* transforms;
    const uint8_t* seams;
};

// Reads in packed order, so no read can be moved. The counts are checked before they size a block;
// index values and run lengths are left to the callers.
bool IMdlReadPackedGeoset(CMdlReader* r, MdlPackedGeoset* g)
{
    g->flags = r->U32();
    g->material = r->U32();
    g->indexCount = r->U32();
    g->vertexCount = r->U32();
    g->setCount = r->U32();
    g->groupCount = r->U32();
    g->transformTotal = r->U32();
    g->seamCount = r->U32();
    // The indices are 16 bits wide, hence at most 65536 vertices, and the material is written back
    // as 16 bits.
    if (!r->Ok() || !g->indexCount || !g->vertexCount || g->indexCount % 3 ||
        g->vertexCount > 65536 || g->setCount > MDL_MAX_TEXCOORD_SETS || g->material > 0xFFFF)
        return false;
    const uint32_t v = g->vertexCount;
    g->indices = r->Block(g->indexCount, 2);
    g->positions = r->Block(v, 12);
    g->normals = r->Block(v, 4);
    g->tangents = (g->flags & MDL_GEOSET_TANGENTS) ? r->Block(v, 4) : nullptr;
    g->bitangents = (g->flags & MDL_GEOSET_BITANGENTS) ? r->Block(v, 4) : nullptr;
    g->runsU = r->U16();
    g->runsV = r->U16();
    g->runLengthsU = r->Block(g->runsU, 2);
    g->runLengthsV = r->Block(g->runsV, 2);
    g->intsU = r->Block(g->runsU, 2);
    g->intsV = r->Block(g->runsV, 2);
    // Widened to 64 bits before multiplying, so a large count cannot wrap. Each coordinate is two
    // 16-bit fractions, u then v.
    g->texCoords = r->Block((uint64_t)g->setCount * v, 4);
    g->groupVertexCounts = r->Block(g->groupCount, 2);
    g->groupTransformCounts = r->Block(g->groupCount, 1);
    g->transforms = r->Block(g->transformTotal, 1);
    g->seams = r->Block(g->seamCount, MDL_SEAM_BYTES);
    return r->Ok();
}

// Texture coordinates: fraction / 65535 plus the integer part of the current run; the u and v runs
// advance independently over all setCount x V coordinates in storage order. Runs that do not
// cover every coordinate are damage.
bool IMdlDecodeTexCoords(const MdlPackedGeoset& g, TArray<float>* out)
{
    const uint64_t count = (uint64_t)g.setCount * g.vertexCount;
    out->SetCount((unsigned)(2 * count));
    // Leaves before the first run lengths are loaded, as a geoset without coordinates may have no
    // runs.
    if (!count)
        return true;
    // A sum of at least count ensures that the loops below find a run for every coordinate and
    // stay inside the arrays. Runs that reach further are accepted and their rest is ignored.
    const auto cover = [count](unsigned runs, const uint8_t* lengths)
    {
        uint64_t sum = 0;
        for (unsigned i = 0; i < runs; ++i)
            sum += LeLoad16(lengths + 2 * i);
        return sum >= count;
    };
    if (!cover(g.runsU, g.runLengthsU) || !cover(g.runsV, g.runLengthsV))
        return false;
    unsigned ru = 0, rv = 0;
    uint32_t leftU = LeLoad16(g.runLengthsU), leftV = LeLoad16(g.runLengthsV);
    for (uint64_t i = 0; i < count; ++i)
    {
        // A loop and not a single step, because a run may have length 0. With lengths 2, 0, 1 and
        // integers 0, 5, -1 the first two coordinates add 0, the third skips the empty run and
        // adds -1, so a fraction of 13107 (0.2) becomes -0.8.
        while (!leftU)
            leftU = LeLoad16(g.runLengthsU + 2 * ++ru);
        while (!leftV)
            leftV = LeLoad16(g.runLengthsV + 2 * ++rv);
        // The integer parts are signed, so coordinates may be negative.
        const int16_t iu = (int16_t)LeLoad16(g.intsU + 2 * ru), iv = (int16_t)LeLoad16(g.intsV + 2 * rv);
        (*out)[(unsigned)(2 * i)] = (float)LeLoad16(g.texCoords + 4 * i) * (1.0f / 65535.0f) + (float)iu;
        (*out)[(unsigned)(2 * i + 1)] = (float)LeLoad16(g.texCoords + 4 * i + 2) * (1.0f / 65535.0f) + (float)iv;
        --leftU;
        --leftV;
    }
    return true;
}

// Reads one geoset, checks and decodes it, interleaves its vertices, reduces the levels and
// appends the result. All checks come before the first append, so a geoset that fails adds
// nothing.
bool IMdlBloatGeoset(CMdlReader* r, uint32_t sections, float ratio1, float ratio2, TArray<uint8_t>* out)
{
    MdlPackedGeoset g = {};
    if (!IMdlReadPackedGeoset(r, &g))
        return false;
    const uint32_t v = g.vertexCount;

    TArray<uint16_t> indices(256);
    indices.SetCount(g.indexCount);
    for (uint32_t i = 0; i < g.indexCount; ++i)
    {
        indices[i] = LeLoad16(g.indices + 2 * i);
        // Needed before the adjacency build and the reduction, which receive these indices with
        // the vertex array.
        if (indices[i] >= v)
            return false;
    }
    // Seam records start with their vertex. Those vertices are passed to the reduction as locked.
    TArray<uint16_t> locks(64);
    for (uint32_t i = 0; i < g.seamCount; ++i)
    {
        const uint32_t vertex = LeLoad32(g.seams + MDL_SEAM_BYTES * i);
        if (vertex >= v)
            return false;
        locks.Add((uint16_t)vertex);
    }

    // Decoded attributes.
    TArray<float> positions(256), normals(256), tangents(256), bitangents(256), texCoords(256);
    positions.SetCount(3 * v);
    for (uint32_t i = 0; i < 3 * v; ++i)
        positions[i] = MdlLoadF32(g.positions + 4 * i);
    // An absent array passes and leaves dest empty; a single direction that is not of unit length
    // refuses the whole geoset.
    const auto directions = [v](const uint8_t* packed, TArray<float>* dest)
    {
        if (!packed)
            return true;
        dest->SetCount(3 * v);
        for (uint32_t i = 0; i < v; ++i)
            if (!IMdlUnpackDirection(packed + 4 * i, dest->Ptr() + 3 * i))
                return false;
        return true;
    };
    if (!directions(g.normals, &normals) || !directions(g.tangents, &tangents) ||
        !directions(g.bitangents, &bitangents) || !IMdlDecodeTexCoords(g, &texCoords))
        return false;

    // The format follows from the attributes the geoset really has. It also gives the stride, so
    // it must be known before the vertex buffer is sized.
    uint32_t fileFvf;
    unsigned stride;
    MdlFvfForGeoset(true, g.tangents != nullptr, g.bitangents != nullptr,
                    (sections & MDL_GEOM_FORCE_GROUP) != 0, g.setCount, g.groupCount, &fileFvf, &stride);
    const uint32_t grFvf = MdlFvfToGr(fileFvf);
    TArray<uint8_t> vertices(256);
    vertices.SetCountZero(v * stride);
    const float* sets[8] = {};
    // The coordinates are stored set after set, two floats per vertex: with 100 vertices, set 1
    // starts at float 200.
    for (unsigned k = 0; k < g.setCount; ++k)
        sets[k] = texCoords.Ptr() + 2 * (size_t)k * v;
    TArray<uint32_t> groupVertexCounts(16);
    groupVertexCounts.SetCount(g.groupCount);
    for (uint32_t i = 0; i < g.groupCount; ++i)
        groupVertexCounts[i] = LeLoad16(g.groupVertexCounts + 2 * i);
    MdlFvfAssemble(vertices.Ptr(), grFvf, stride, v, positions.Ptr(), normals.Ptr(),
                   g.tangents ? tangents.Ptr() : nullptr, g.bitangents ? bitangents.Ptr() : nullptr,
                   sets, g.groupCount, groupVertexCounts.Ptr());

    // Levels of detail: a reduced list is kept only when it saves a tenth of the indices (and
    // fits the 16-bit counts the levels are drawn with).
    if (g.flags & MDL_GEOSET_NO_LOD1)
        ratio1 = 0;
    if (g.flags & MDL_GEOSET_NO_LOD2)
        ratio2 = 0;
    // Entry 0 is for the first reduced level and entry 1 for the second; a level that is switched
    // off leaves its list empty.
    TArray<uint16_t> lists[2] = {TArray<uint16_t>(256), TArray<uint16_t>(256)};
    bool keep[2] = {false, false};
    // With both ratios at 0 the adjacency, which only the reduction uses, is not built.
    if (ratio1 != 0 || ratio2 != 0)
    {
        MeshReduceAdjacency adj;
        MeshReduceAdjBuild(stride, v, vertices.Ptr(), g.indexCount, indices.Ptr(), MDL_WELD_TOLERANCE, &adj);
        // Both levels from one reduction: the higher bound goes on from the lower one.
        const float ratios[2] = {ratio1, ratio2};
        const bool both = ratio1 != 0 && ratio2 != 0;
        // Ratios and lists are both passed from this entry on. With only the second ratio set, the
        // one result lands in lists[1] and lists[0] stays empty.
        const unsigned first = ratio1 != 0 ? 0 : 1;
        MeshReduceToErrors(grFvf, v, vertices.Ptr(), g.indexCount, indices.Ptr(), locks.Count(),
                           locks.Ptr(), adj, both ? 2 : 1, &ratios[first], MDL_REDUCE_WEIGHT,
                           MDL_REDUCE_WEIGHT, &lists[first]);
        // The ratio is tested first, so the empty list of a level that was not requested is not
        // taken for a very good reduction. Of 600 indices a list must have fewer than 540 to be
        // kept.
        for (unsigned level = 0; level < 2; ++level)
            keep[level] = ratios[level] != 0 && lists[level].Count() < 0.9 * g.indexCount &&
                          lists[level].Count() <= MDL_MAX_REDUCED_INDICES;
    }
    // A level that was not kept uses the next finer list: level 1 falls back to the full one,
    // level 2 to whatever level 1 uses.
    const TArray<uint16_t>& level1 = keep[0] ? lists[0] : indices;
    const TArray<uint16_t>& level2 = keep[1] ? lists[1] : level1;
    const uint32_t counts[3] = {g.indexCount, level1.Count(), level2.Count()};

    // The order of the appends from here on is the expanded geoset layout: fixed fields, index
    // lists, vertices, groups, transforms, seams.
    LeAppend16(out, (uint16_t)g.material);
    LeAppend16(out, (g.flags & MDL_GEOSET_MARK) ? 1 : 0);
    for (uint32_t count : counts)
        LeAppend32(out, count);
    LeAppend32(out, v);
    LeAppend32(out, fileFvf);
    LeAppend32(out, g.groupCount);
    LeAppend32(out, g.transformTotal);
    LeAppend32(out, g.seamCount);
    MdlAppend(out, g.indices, 2 * (size_t)g.indexCount);
    // A level's list is written only when its count differs from that of the level before. Counts
    // of 600, 300, 300 are followed by two lists, and the third level shares the second.
    if (counts[1] != counts[0])
        for (uint16_t i : level1)
            LeAppend16(out, i);
    if (counts[2] != counts[1])
        for (uint16_t i : level2)
            LeAppend16(out, i);
    MdlAppend(out, vertices.Ptr(), vertices.Count());
    // The packed bytes are widened to 32 bits, here and for the transforms below.
    for (uint32_t i = 0; i < g.groupCount; ++i)
        LeAppend32(out, g.groupTransformCounts[i]);
    for (uint32_t i = 0; i < g.transformTotal; ++i)
        LeAppend32(out, g.transforms[i]);
    MdlAppend(out, g.seams, (size_t)MDL_SEAM_BYTES * g.seamCount);
    return true;
}

} // namespace

// Copies the header, then walks the sections in their fixed order, appending each and storing its
// count in the new header. The reader only moves forward, so the order of the blocks below is part
// of the format. After a false answer the output may hold the sections done so far.
bool IMdlBloatGeometry(const uint8_t* data, unsigned bytes, TArray<uint8_t>* out, uint32_t* flagsWord)
{
    *flagsWord = 0;
    // Answers true with a flags word of 0 and leaves the output as it was.
    if (bytes < 5)
        return true; // nothing to expand
    if (bytes < MDL_GEOM_PACKED_HEADER)
        return false;
    *flagsWord = LeLoad32(data + MDL_GEOM_FLAGS);
    const uint32_t sections = LeLoad32(data + MDL_GEOM_SECTIONS);
    const unsigned layeredCount = data[MDL_GEOM_LAYERED_COUNT], binaryCount = data[MDL_GEOM_BINARY_COUNT];
    const unsigned constCount = LeLoad16(data + MDL_GEOM_CONST_COUNT);
    const unsigned shaderCount = data[MDL_GEOM_SHADER_COUNT], textureCount = data[MDL_GEOM_BINARY_TEXTURES];
    const unsigned uvAnimCount = LeLoad16(data + MDL_GEOM_UV_ANIM_COUNT);
    const uint32_t blitWord = LeLoad32(data + MDL_GEOM_BLIT_WORD);
    // These limits are checked before the counts size any block.
    if (layeredCount == 255 || binaryCount == 255 || shaderCount > MDL_MAX_SHADERS || constCount > 255 ||
        uvAnimCount > 255)
        return false;
    const float ratio1 = MdlLoadF32(data + MDL_GEOM_LOD1_RATIO), ratio2 = MdlLoadF32(data + MDL_GEOM_LOD2_RATIO);

    // The header is found again by its offset, since out need not be empty on entry.
    const unsigned headerAt = out->Count();
    MdlAppend(out, data, MDL_GEOM_PACKED_HEADER);
    // Grows the copied header to its expanded size; the counts stored further down go into it.
    out->SetCountZero(headerAt + MDL_GEOM_HEADER);
    // Works out the address anew on each call. The output grows between calls and may move, so a
    // pointer must not be kept across an append.
    const auto header = [out, headerAt](unsigned offset) { return out->Ptr() + headerAt + offset; };
    CMdlReader r(data + MDL_GEOM_PACKED_HEADER, bytes - MDL_GEOM_PACKED_HEADER);

    // Lights.
    if (sections & MDL_GEOM_HAS_LIGHTS)
    {
        const uint32_t count = r.U32();
        const uint8_t* lights = r.Block(count, MDL_LIGHT_BYTES);
        if (!lights || count > MDL_MAX_LIGHTS)
            return false;
        MdlAppend(out, lights, (size_t)count * MDL_LIGHT_BYTES);
        *header(MDL_GEOM_LIGHT_COUNT) = (uint8_t)count;
    }
    // Light animations: a 24-byte header, then four key lists of the counts at 8 to 20.
    if (sections & MDL_GEOM_HAS_LIGHT_ANIMS)
    {
        const uint32_t count = r.U32();
        if (!r.Ok() || count > 0xFFFF)
            return false;
        // The walk below only finds out where the animations end; they are then copied in one
        // piece. Several later sections work the same way.
        const uint8_t* start = r.Pos();
        for (uint32_t i = 0; i < count; ++i)
        {
            const uint8_t* h = r.Block(1, MDL_LIGHT_ANIM_HEADER_BYTES);
            if (!h)
                return false;
            // Keys of the first list take 7 bytes and those of the other three 8. Counts of 2, 1,
            // 0 and 3 make 14 + 8 + 0 + 24 = 46 bytes after the header.
            r.Block(LeLoad32(h + 8), 7);
            r.Block(LeLoad32(h + 12), 8);
            r.Block(LeLoad32(h + 16), 8);
            r.Block(LeLoad32(h + 20), 8);
        }
        if (!r.Ok())
            return false;
        MdlAppend(out, start, (size_t)(r.Pos() - start));
        LeStore16(header(MDL_GEOM_LIGHT_ANIM_COUNT), (uint16_t)count);
    }
    // Layered and binary materials, copied.
    {
        // This block has no section bit: its counts come from the packed header and may all be 0.
        const uint8_t* start = r.Pos();
        r.Block(layeredCount, MDL_LAYERED_MTL_BYTES);
        // A nonzero blit word makes each shader entry and each texture entry one byte longer.
        r.Block(shaderCount, blitWord ? 10 : 9);
        r.Block(binaryCount, MDL_BINARY_MTL_BYTES);
        r.Block(textureCount, blitWord ? 4 : 3);
        r.Block(constCount, 8);
        // One string per constant. Their lengths are known only by reading them, so they have to
        // be walked to reach the animation entries behind.
        for (unsigned i = 0; i < constCount; ++i)
            r.Str8();
        r.Block(uvAnimCount, 8);
        if (!r.Ok())
            return false;
        MdlAppend(out, start, (size_t)(r.Pos() - start));
    }
    // Cloths: the prefix's byte count becomes that of the expanded records.
    if (sections & MDL_GEOM_HAS_CLOTHS)
    {
        const uint32_t recordBytes = r.U32(), count = r.U32();
        const uint8_t* records = r.Block(recordBytes, 1);
        if (!records || !count)
            return false;
        // Remembers the place of the size, which is known only after the cloths are expanded. It
        // is an offset because the expansion appends to out and may move it.
        const unsigned prefixAt = out->Count();
        LeAppend32(out, 0);
        LeAppend32(out, count);
        if (!IMdlBloatCloths(records, recordBytes, count, out))
            return false;
        // The 8 bytes of the prefix itself do not count.
        LeStore32(out->Ptr() + prefixAt, out->Count() - prefixAt - 8);
    }
    // Lightning: the totals of the prefix must be the sums of the systems' own counts.
    if (sections & MDL_GEOM_HAS_LIGHTNING)
    {
        const uint32_t systems = r.U32(), sources = r.U32(), targets = r.U32();
        const uint8_t* records = r.Block(systems, MDL_LIGHTNING_SYSTEM_BYTES);
        if (!records || !systems || !sources || !targets || systems > 0xFFFF)
            return false;
        // Summed in 64 bits, so that large counts cannot wrap round to the expected total.
        uint64_t sourceSum = 0, targetSum = 0;
        for (uint32_t i = 0; i < systems; ++i)
        {
            sourceSum += LeLoad32(records + MDL_LIGHTNING_SYSTEM_BYTES * i + 40);
            targetSum += LeLoad32(records + MDL_LIGHTNING_SYSTEM_BYTES * i + 44);
        }
        if (sourceSum != sources || targetSum != targets)
            return false;
        r.Block(sources, MDL_LIGHTNING_SOURCE_BYTES);
        r.Block(targets, MDL_LIGHTNING_TARGET_BYTES);
        if (!r.Ok())
            return false;
        // Systems, sources and targets lie one behind the other, so one copy takes all three. The
        // totals of the prefix are not carried over; only the number of systems goes into the
        // header.
        MdlAppend(out, records, (size_t)(r.Pos() - records));
        LeStore16(header(MDL_GEOM_LIGHTNING_COUNT), (uint16_t)systems);
    }
    // Geosets.
    if (sections & MDL_GEOM_HAS_GEOSETS)
    {
        const uint32_t count = r.U32();
        if (!r.Ok() || count > MDL_MAX_GEOSETS)
            return false;
        // A geoset has no size in front, so one that cannot be read leaves no way to find the next
        // and fails the chunk.
        for (uint32_t i = 0; i < count; ++i)
            if (!IMdlBloatGeoset(&r, sections, ratio1, ratio2, out))
                return false;
        LeStore32(header(MDL_GEOM_GEOSET_COUNT), count);
    }
    // Position-only meshes, plain and keyed.
    for (const uint32_t section : {(uint32_t)MDL_GEOM_HAS_POS_MESHES, (uint32_t)MDL_GEOM_HAS_KEYED_MESHES})
    {
        if (!(sections & section))
            continue;
        const bool keyed = section == MDL_GEOM_HAS_KEYED_MESHES;
        const uint32_t count = r.U32();
        if (!r.Ok() || count > 0xFFFF)
            return false;
        const uint8_t* start = r.Pos();
        for (uint32_t i = 0; i < count; ++i)
        {
            if (keyed)
                r.U32();
            const uint32_t indexCount = r.U32(), vertexCount = r.U32();
            // An empty mesh is refused. One of 36 indices and 24 vertices takes 72 + 288 = 360
            // bytes after its counts.
            if (!indexCount || !vertexCount)
                return false;
            r.Block(indexCount, 2);
            r.Block(vertexCount, 12);
        }
        if (!r.Ok())
            return false;
        MdlAppend(out, start, (size_t)(r.Pos() - start));
        LeStore16(header(keyed ? MDL_GEOM_KEYED_MESH_COUNT : MDL_GEOM_POS_MESH_COUNT), (uint16_t)count);
    }
    // Streaks.
    if (sections & MDL_GEOM_HAS_STREAKS)
    {
        const uint32_t emitters = r.U32(), systems = r.U32();
        // Taken after the two counts, so these are not copied with the records; they go into the
        // header as single bytes.
        const uint8_t* start = r.Pos();
        r.Block(emitters, MDL_STREAK_EMITTER_BYTES);
        r.Block(systems, MDL_STREAK_SYSTEM_BYTES);
        if (!r.Ok() || !emitters || emitters > MDL_MAX_STREAK_EMITTERS || !systems ||
            systems > MDL_MAX_STREAK_SYSTEMS)
            return false;
        MdlAppend(out, start, (size_t)(r.Pos() - start));
        *header(MDL_GEOM_STREAK_EMITTERS) = (uint8_t)emitters;
        *header(MDL_GEOM_STREAK_SYSTEMS) = (uint8_t)systems;
    }
    // Visibility lists.
    if (sections & MDL_GEOM_HAS_VIS_LISTS)
    {
        const uint32_t count = r.U32();
        const uint8_t* start = r.Pos();
        // Stops at the first failed read, so a damaged count cannot keep the loop running long
        // after the data has ended. A list is its count followed by 8 bytes per entry.
        for (uint32_t i = 0; i < count && r.Ok(); ++i)
            r.Block(r.U32(), 8);
        if (!r.Ok())
            return false;
        MdlAppend(out, start, (size_t)(r.Pos() - start));
        LeStore32(header(MDL_GEOM_VIS_LIST_COUNT), count);
    }
    // Clouds, emitters and obstacles: the block must hold exactly what its counts say.
    if (sections & MDL_GEOM_HAS_CLOUDS)
    {
        const uint32_t blockBytes = r.U32(), clouds = r.U32(), emitters = r.U32(), obstacles = r.U32();
        // The products are taken in 64 bits before they are compared with the block size.
        // Obstacles may be 0, while clouds and emitters may not.
        const uint8_t* block = r.Block(blockBytes, 1);
        const uint64_t expected = (uint64_t)clouds * MDL_CLOUD_BYTES + (uint64_t)emitters * MDL_EMITTER_BYTES +
                                  (uint64_t)obstacles * (MDL_OBSTACLE_PLANE_BYTES + 8);
        if (!block || !clouds || !emitters || expected != blockBytes)
            return false;
        MdlAppend(out, block, blockBytes);
        LeStore32(header(MDL_GEOM_CLOUD_BYTES), blockBytes);
        LeStore32(header(MDL_GEOM_CLOUD_COUNT), clouds);
        LeStore32(header(MDL_GEOM_EMITTER_COUNT), emitters);
        LeStore32(header(MDL_GEOM_OBSTACLE_COUNT), obstacles);
    }
    // Bytes left over after the last section mean that the section bits or counts do not match the
    // data.
    return r.AtEnd();
}
