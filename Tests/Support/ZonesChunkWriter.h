// The zones component's data chunk written from its layout, for tests, fuzz seeds and the local
// realm's content. Bloated: {u32 0x59220320, u32 10}; record 1 definitions (u32 count; per
// definition u32 id, n, m, u32 distance class[n], f32 radius[n], clearance[n], density[n], scale
// variation[n], byte pattern[n], u32 file count[n], f32 weight[m], u32 file flags[m]); record 2
// textures (byte count c, u32 name index[c], ceil(c / 2) bytes of 4-bit size codes, low nibble
// first); record 3 zones (u32 count; per zone u32 definition id, byte seed, f32 water level, u32
// vertex count, {f32 x, f32 y} each, u32 raster offset, i32 x0, y0, x1, y1); record 4 the coverage
// rasters; record 255 the end. Every record has a tag byte and a u32 length.
//
// Stripped: {u32 0x59220320, byte 10}; tag 1 (no length), u32 ignored, u32 count, per definition
// u32 id, its name (UTF-16, terminated), u32 n, u32 m and the arrays as above; record 2 with its
// length; tag 3 (no length), u32 ignored, u32 count, per zone u32 definition id, byte seed, u16
// water code (code x 50000 / 65536 - 25000), u32 vertex count and the vertices; record 255 with
// its length. Header-only, standard C++ alone.
#pragma once

#include "Tests/Support/MapFileWriter.h"

#include <string>
#include <vector>

namespace zoneschunk
{

using mapfile::Bytes;
using mapfile::Out;

constexpr uint32_t SIGNATURE = 0x59220320u;

struct Layer
{
    uint32_t distanceClass = 1;
    float radius = 10, clearance = 0, density = 1, scale = 0;
    uint8_t pattern = 4;
    std::vector<float> weights = {1};
    std::vector<uint32_t> flags = {0};
    int64_t announcedFiles = -1; // written instead of weights.size() when set
};

struct Def
{
    uint32_t id = 1;
    std::u16string name = u"Meadow"; // stripped stage only
    std::vector<Layer> layers;
    int64_t announcedM = -1; // written instead of the sum when set
};

struct Zone
{
    uint32_t def = 1;
    uint8_t seed = 0;
    float water = 1000;      // bloated
    uint16_t waterCode = 0;  // stripped
    std::vector<std::pair<float, float>> vertices;
    uint32_t rasterOffset = 0;
    int32_t rect[4] = {};
    int64_t announcedVertices = -1;
};

struct Chunk
{
    uint32_t signature = SIGNATURE;
    uint32_t version = 10;
    std::vector<Def> defs;
    std::vector<uint32_t> textureNames;
    std::vector<uint8_t> textureCodes;
    std::vector<Zone> zones;
    Bytes raster;
    bool endRecord = true;
};

inline uint32_t FileCount(const Def& d)
{
    uint32_t m = 0;
    for (const Layer& l : d.layers)
        m += (uint32_t)l.weights.size();
    return m;
}

inline void WriteDefBody(Out* o, const Def& d)
{
    for (const Layer& l : d.layers)
        o->U32(l.distanceClass);
    for (const Layer& l : d.layers)
        o->F32(l.radius);
    for (const Layer& l : d.layers)
        o->F32(l.clearance);
    for (const Layer& l : d.layers)
        o->F32(l.density);
    for (const Layer& l : d.layers)
        o->F32(l.scale);
    for (const Layer& l : d.layers)
        o->U8(l.pattern);
    for (const Layer& l : d.layers)
        o->U32(l.announcedFiles >= 0 ? (uint32_t)l.announcedFiles : (uint32_t)l.weights.size());
    for (const Layer& l : d.layers)
        for (float w : l.weights)
            o->F32(w);
    for (const Layer& l : d.layers)
        for (uint32_t f : l.flags)
            o->U32(f);
}

inline Bytes Textures(const Chunk& c)
{
    Out t;
    t.U8((uint32_t)c.textureNames.size());
    for (uint32_t n : c.textureNames)
        t.U32(n);
    for (size_t i = 0; i < c.textureNames.size(); i += 2)
    {
        const uint8_t lo = i < c.textureCodes.size() ? c.textureCodes[i] : 0;
        const uint8_t hi = i + 1 < c.textureCodes.size() ? c.textureCodes[i + 1] : 0;
        t.U8((uint32_t)(lo | hi << 4));
    }
    return t.bytes;
}

inline Bytes WriteBloated(const Chunk& c)
{
    Out o;
    o.U32(c.signature).U32(c.version);
    Out defs;
    defs.U32((uint32_t)c.defs.size());
    for (const Def& d : c.defs)
    {
        defs.U32(d.id).U32((uint32_t)d.layers.size()).U32(d.announcedM >= 0 ? (uint32_t)d.announcedM : FileCount(d));
        WriteDefBody(&defs, d);
    }
    o.Tag(mapfile::STAGE_BLOATED, 1, defs.bytes);
    o.Tag(mapfile::STAGE_BLOATED, 2, Textures(c));
    Out zones;
    zones.U32((uint32_t)c.zones.size());
    for (const Zone& z : c.zones)
    {
        zones.U32(z.def).U8(z.seed).F32(z.water);
        zones.U32(z.announcedVertices >= 0 ? (uint32_t)z.announcedVertices : (uint32_t)z.vertices.size());
        for (auto [x, y] : z.vertices)
            zones.F32(x).F32(y);
        zones.U32(z.rasterOffset);
        for (int32_t v : z.rect)
            zones.U32((uint32_t)v);
    }
    o.Tag(mapfile::STAGE_BLOATED, 3, zones.bytes);
    o.Tag(mapfile::STAGE_BLOATED, 4, c.raster);
    if (c.endRecord)
        o.Tag(mapfile::STAGE_BLOATED, 255, {});
    return o.bytes;
}

inline Bytes WriteStripped(const Chunk& c)
{
    Out o;
    o.U32(c.signature).U8(c.version);
    o.U8(1).U32(0xDEADBEEF).U32((uint32_t)c.defs.size());
    for (const Def& d : c.defs)
    {
        o.U32(d.id);
        for (char16_t ch : d.name)
            o.U16(ch);
        o.U16(0);
        o.U32((uint32_t)d.layers.size()).U32(d.announcedM >= 0 ? (uint32_t)d.announcedM : FileCount(d));
        WriteDefBody(&o, d);
    }
    o.Tag(mapfile::STAGE_BLOATED, 2, Textures(c));
    o.U8(3).U32(0xFEEDFACE).U32((uint32_t)c.zones.size());
    for (const Zone& z : c.zones)
    {
        o.U32(z.def).U8(z.seed).U16(z.waterCode);
        o.U32(z.announcedVertices >= 0 ? (uint32_t)z.announcedVertices : (uint32_t)z.vertices.size());
        for (auto [x, y] : z.vertices)
            o.F32(x).F32(y);
    }
    if (c.endRecord)
        o.Tag(mapfile::STAGE_BLOATED, 255, {});
    return o.bytes;
}

// A rectangle's corners in the order that puts its inside on the positive side of each edge.
inline std::vector<std::pair<float, float>> Box(float x0, float y0, float x1, float y1)
{
    return {{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}};
}

} // namespace zoneschunk
