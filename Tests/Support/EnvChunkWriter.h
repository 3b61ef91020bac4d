// The environment component's data chunk written from its layout, for tests, fuzz seeds and the
// local realm's content: the 8-byte header (signature 0x92991030, version 16 with the sub-version
// in its high half), then records of a tag byte and their data with no length: tables 0-7 (a u16
// row count and fixed-size rows), 8 the global environment, 9 the regions, 11 the tags, the
// optional 12 polygons, and the end tag 255. Header-only, standard C++ alone.
#pragma once

#include "Tests/Support/MapFileWriter.h"

#include <array>

namespace envchunk
{

using mapfile::Bytes;
using mapfile::Out;

constexpr uint32_t SIGNATURE = 0x92991030u;
constexpr uint16_t NONE = 0xFFFF;

struct CloudRow
{
    uint8_t opacity = 0, fade = 0;
    uint32_t height = 0;
    uint8_t tiling = 0, speed = 0;
    uint16_t name = NONE;
};
struct PostRow
{
    uint8_t bloom = 0, saturation = 0, tintAmount = 0;
    std::array<uint8_t, 3> tintBgr = {};
};
struct FogRow
{
    std::array<uint8_t, 3> bgr = {};
    uint32_t start = 0, end = 0;
    int32_t low = 0, high = 0;
};
struct LightRow
{
    std::array<uint8_t, 3> ambientBgr = {};
    uint8_t ambient = 0;
    std::array<uint8_t, 3> sunBgr = {};
    uint8_t sun = 0;
};
struct SkyRow
{
    uint8_t outer = 0;
    uint16_t ramp = NONE, cloud = NONE, outerCloud = NONE, sun = NONE;
    uint8_t hazeDistance = 0;
    uint16_t scroll1 = 0x8000, scroll2 = 0x8000;
    uint8_t size = 0, hazeOffset = 0; // hazeOffset only in 16-byte rows
};
struct WaterRow
{
    uint8_t mode = 0, reflect = 0;
    float level = 0;
    std::array<float, 9> numbers = {};
    std::array<uint8_t, 4> absorption = {}, tint = {};
    uint16_t pattern = NONE, perturbation = NONE;
};
struct WindRow
{
    uint8_t yaw = 0, pitch = 0, gust = 0, speed = 0;
};

// Eight row indices, one per table in table order.
using EnvRow = std::array<uint16_t, 8>;

struct Region
{
    EnvRow row = {};
    int32_t x = 0, y = 0;
    uint32_t inner = 0, outer = 0;
};
struct TagRecord
{
    uint16_t id = 0, index = NONE;
    uint8_t flags = 0;
};
struct Polygon
{
    uint16_t region = 0;
    std::vector<std::pair<float, float>> points;
};

struct Chunk
{
    uint16_t subVersion = 1;
    std::vector<CloudRow> clouds{CloudRow{}};
    std::vector<PostRow> post{PostRow{}};
    std::vector<FogRow> fog{FogRow{}};
    std::vector<LightRow> light{LightRow{}};
    std::vector<uint16_t> extra{NONE};
    std::vector<SkyRow> sky{SkyRow{}};
    std::vector<WaterRow> water{WaterRow{}};
    std::vector<WindRow> wind{WindRow{}};
    EnvRow global = {};
    uint8_t sunAngle = 0;
    std::vector<Region> regions;
    std::vector<TagRecord> tags;
    bool writePolygons = false;
    std::vector<Polygon> polygons;
    bool writeEnd = true;
};

inline void Row(Out& o, const EnvRow& row)
{
    for (uint16_t i : row)
        o.U16(i);
}

inline void Rgb(Out& o, const std::array<uint8_t, 3>& c)
{
    o.U8(c[0]).U8(c[1]).U8(c[2]);
}

inline Bytes Write(const Chunk& c)
{
    Out o;
    o.U32(SIGNATURE).U32(16u | (uint32_t)c.subVersion << 16);
    o.U8(0).U16((uint32_t)c.clouds.size());
    for (const CloudRow& r : c.clouds)
        o.U8(r.opacity).U8(r.fade).U32(r.height).U8(r.tiling).U8(r.speed).U16(r.name);
    o.U8(1).U16((uint32_t)c.post.size());
    for (const PostRow& r : c.post)
    {
        o.U8(r.bloom).U8(r.saturation).U8(r.tintAmount);
        Rgb(o, r.tintBgr);
    }
    o.U8(2).U16((uint32_t)c.fog.size());
    for (const FogRow& r : c.fog)
    {
        Rgb(o, r.bgr);
        o.U32(r.start).U32(r.end).U32((uint32_t)r.low).U32((uint32_t)r.high);
    }
    o.U8(3).U16((uint32_t)c.light.size());
    for (const LightRow& r : c.light)
    {
        Rgb(o, r.ambientBgr);
        o.U8(r.ambient);
        Rgb(o, r.sunBgr);
        o.U8(r.sun);
    }
    o.U8(4).U16((uint32_t)c.extra.size());
    for (uint16_t name : c.extra)
        o.U16(name);
    o.U8(5).U16((uint32_t)c.sky.size());
    for (const SkyRow& r : c.sky)
    {
        o.U8(r.outer).U16(r.ramp).U16(r.cloud).U16(r.outerCloud).U16(r.sun).U8(r.hazeDistance);
        o.U16(r.scroll1).U16(r.scroll2).U8(r.size);
        if (c.subVersion)
            o.U8(r.hazeOffset);
    }
    o.U8(6).U16((uint32_t)c.water.size());
    for (const WaterRow& r : c.water)
    {
        o.U8(r.mode).U8(r.reflect).U8(0).U8(0).U8(0).F32(r.level);
        for (float f : r.numbers)
            o.F32(f);
        for (uint8_t b : r.absorption)
            o.U8(b);
        for (uint8_t b : r.tint)
            o.U8(b);
        o.U16(r.pattern).U16(r.perturbation);
    }
    o.U8(7).U16((uint32_t)c.wind.size());
    for (const WindRow& r : c.wind)
        o.U8(r.yaw).U8(r.pitch).U8(r.gust).U8(r.speed);
    o.U8(8);
    Row(o, c.global);
    o.U8(c.sunAngle);
    o.U8(9).U16((uint32_t)c.regions.size());
    for (const Region& r : c.regions)
    {
        Row(o, r.row);
        o.U32((uint32_t)r.x).U32((uint32_t)r.y).U32(r.inner).U32(r.outer);
    }
    o.U8(11).U16((uint32_t)c.tags.size());
    for (const TagRecord& t : c.tags)
        o.U16(t.id).U16(t.index).U8(t.flags);
    if (c.writePolygons || !c.polygons.empty())
    {
        o.U8(12).U16((uint32_t)c.polygons.size());
        for (const Polygon& p : c.polygons)
        {
            o.U8((uint32_t)p.points.size()).U16(p.region);
            for (const auto& [x, y] : p.points)
                o.F32(x).F32(y);
        }
    }
    if (c.writeEnd)
        o.U8(255);
    return o.bytes;
}

// A dependency list as the load handler passes it: each name with its terminator, then an empty
// one.
inline std::u16string Names(const std::vector<std::u16string>& names)
{
    std::u16string list;
    for (const std::u16string& n : names)
    {
        list += n;
        list.push_back(0);
    }
    list.push_back(0);
    return list;
}

} // namespace envchunk
