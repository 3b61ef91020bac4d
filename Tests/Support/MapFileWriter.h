// Map files written from their layouts, for the map module's tests, its fuzz seeds and the local
// realm's content: the RIFF container (signature bytes "ffst", a type byte, then chunks {u32 id,
// u32 bytes, data}), chunk ids (component | chunk type << 24 | stage << 28), the payloads of the
// header, map parameters, mission points, lights, visibility heights, locations, cube maps,
// occluders and map sounds, tagged record streams (a tag byte, then a u32 length in the raw and
// bloated stages), the Dependencies chunk and a 4 x 4 DDS cube image. Everything little-endian,
// written field by field. Header-only and standard C++ alone, so that tools link it without the
// program or GoogleTest.
#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace mapfile
{

using Bytes = std::vector<uint8_t>;

// Component ids and stages of the map file.
enum : uint32_t
{
    HEADER = 0,
    TERRAIN = 2,
    ZONES = 3,
    PROPS = 4,
    WATER = 6,
    MISSION = 7,
    PATH = 8,
    ENVIRONMENT = 9,
    LOCATIONS = 10,
    PARAMS = 12,
    COLLISION = 14,
    LIGHT = 15,
    SHORE = 16,
    SIGHT = 17,
    SOUND = 18,
    CUBEMAP = 19,
    VISDATA = 20,
    OCCLUDERS = 21,
    PATHENGINE = 22,
    STAGE_RAW = 0,
    STAGE_STRIP = 1,
    STAGE_BLOATED = 2,
    CONTAINER_SERVER = 1,
    CONTAINER_CLIENT = 3,
};

constexpr uint32_t ChunkId(uint32_t component, uint32_t dependencies, uint32_t stage)
{
    return component | dependencies << 24 | stage << 28;
}

// ---- Little-endian fields ---------------------------------------------------------------------

struct Out
{
    Bytes bytes;

    Out& U8(uint32_t v)
    {
        bytes.push_back((uint8_t)v);
        return *this;
    }
    Out& U16(uint32_t v)
    {
        return U8(v).U8(v >> 8);
    }
    Out& U32(uint32_t v)
    {
        return U16(v).U16(v >> 16);
    }
    Out& F32(float f)
    {
        uint32_t v;
        std::memcpy(&v, &f, 4);
        return U32(v);
    }
    Out& Raw(const Bytes& data)
    {
        bytes.insert(bytes.end(), data.begin(), data.end());
        return *this;
    }
    // A record header: the tag, and in the raw and bloated stages the data's length.
    Out& Tag(uint32_t stage, uint32_t tag, const Bytes& data)
    {
        U8(tag);
        if (stage != STAGE_STRIP)
            U32((uint32_t)data.size());
        return Raw(data);
    }
};

// ---- The container ------------------------------------------------------------------------------

struct Container
{
    uint8_t type = CONTAINER_CLIENT;
    std::vector<std::pair<uint32_t, Bytes>> chunks;

    Container& Add(uint32_t id, const Bytes& data)
    {
        chunks.push_back({id, data});
        return *this;
    }
    Container& Data(uint32_t component, uint32_t stage, const Bytes& data)
    {
        return Add(ChunkId(component, 0, stage), data);
    }
    Container& Dependencies(uint32_t component, uint32_t stage, const Bytes& data)
    {
        return Add(ChunkId(component, 1, stage), data);
    }
    Bytes Save() const
    {
        Out out;
        out.U8('f').U8('f').U8('s').U8('t').U8(type);
        for (const auto& [id, data] : chunks)
            out.U32(id).U32((uint32_t)data.size()).Raw(data);
        return out.bytes;
    }
};

// The chunks of a container image by id (a later chunk of an id replaces an earlier one); empty
// when the image is not a container.
inline std::map<uint32_t, Bytes> Chunks(const Bytes& image)
{
    std::map<uint32_t, Bytes> chunks;
    if (image.size() < 5 || std::memcmp(image.data(), "ffst", 4))
        return chunks;
    auto u32 = [&](size_t at) { return image[at] | image[at + 1] << 8 | image[at + 2] << 16 | (uint32_t)image[at + 3] << 24; };
    for (size_t at = 5; image.size() - at >= 8;)
    {
        const uint32_t id = u32(at), bytes = u32(at + 4);
        if (bytes > image.size() - at - 8)
            break;
        chunks[id] = Bytes(image.begin() + (ptrdiff_t)at + 8, image.begin() + (ptrdiff_t)(at + 8 + bytes));
        at += 8 + bytes;
    }
    return chunks;
}

// ---- Payloads -----------------------------------------------------------------------------------

inline Bytes Header(uint32_t version = 3, uint32_t signature = 0x39871124)
{
    return Out().U32(signature).U32(version).bytes;
}

// The guid words are stored as given (the reader unmasks them with the file name's hashes).
inline Bytes Params(float x0, float y0, float x1, float y1, uint32_t flags = 3u << 24,
                    const uint32_t (&guid)[4] = {0, 0, 0, 0})
{
    Out out;
    out.U32(0x5943eeef).U8(2).F32(x0).F32(y0).F32(x1).F32(y1).U32(flags);
    for (uint32_t word : guid)
        out.U32(word);
    return out.bytes;
}

struct MissionStart
{
    int32_t x, y;
    int8_t angle; // pi / 127 units
    uint32_t value;
};

// Start types 0 and 1 (13-byte records) and type 2 (points); `lists` says how many start lists
// to write (0 to 3) after the camera.
inline Bytes Mission(const float (&eye)[3], const float (&target)[3], const std::vector<MissionStart>& type0,
                     const std::vector<MissionStart>& type1, const std::vector<std::pair<float, float>>& type2,
                     unsigned lists = 3)
{
    Out out;
    out.U32(0x40010020).U8(10);
    for (float v : eye)
        out.F32(v);
    for (float v : target)
        out.F32(v);
    for (unsigned type = 0; type < lists && type < 2; ++type)
    {
        const std::vector<MissionStart>& list = type ? type1 : type0;
        out.U16((uint32_t)list.size());
        for (const MissionStart& s : list)
            out.U32((uint32_t)s.x).U32((uint32_t)s.y).U8((uint8_t)s.angle).U32(s.value);
    }
    if (lists > 2)
    {
        out.U16((uint32_t)type2.size());
        for (auto [x, y] : type2)
            out.F32(x).F32(y);
    }
    return out.bytes;
}

struct Light
{
    int32_t x, y, z;
    uint32_t inner, outer;
    uint8_t color[3];
    uint8_t intensityCode; // intensity = code x 0.234375 - 30
};

inline Bytes Lights(const std::vector<Light>& lights)
{
    Out out;
    out.U32(0x4554494c).U8(2).U16((uint32_t)lights.size());
    for (const Light& l : lights)
        out.U32((uint32_t)l.x).U32((uint32_t)l.y).U32((uint32_t)l.z).U32(l.inner).U32(l.outer).U8(l.color[0])
            .U8(l.color[1]).U8(l.color[2]).U8(l.intensityCode);
    return out.bytes;
}

// One chunk's heights: base, step and the run-length byte stream of its 256 cells.
struct VisChunk
{
    float base, step;
    Bytes stream;
};

// chunks: chunksX x chunksY entries row by row; an empty stream stands for a chunk without data.
inline Bytes VisData(float allowance, unsigned chunksX, unsigned chunksY, const std::vector<VisChunk>& chunks)
{
    Out table, blocks;
    const uint32_t tableBytes = chunksX * chunksY * 4;
    for (const VisChunk& c : chunks)
    {
        if (c.stream.empty())
        {
            table.U32(0xFFFFFFFF);
            continue;
        }
        table.U32(tableBytes + (uint32_t)blocks.bytes.size());
        blocks.F32(c.base).F32(c.step).Raw(c.stream);
    }
    Out out;
    out.U32(0x44534956).U32(0).F32(allowance).U32((uint32_t)(table.bytes.size() + blocks.bytes.size()));
    return out.Raw(table.bytes).Raw(blocks.bytes).bytes;
}

// Names as the Dependencies chunk keeps them: UTF-16, each with its terminator.
inline Bytes Dependencies(const std::vector<std::u16string>& names, uint32_t signature = 0x29939830,
                          uint8_t version = 1)
{
    Out out;
    out.U32(signature).U8(version);
    for (const std::u16string& name : names)
    {
        for (char16_t c : name)
            out.U16(c);
        out.U16(0);
    }
    return out.bytes;
}

// The archive name of a file id: two characters (id - 1) % 65280 + 256 and (id - 1) / 65280 + 256.
inline std::u16string ArchiveName(uint32_t fileId)
{
    return {(char16_t)((fileId - 1) % 65280 + 256), (char16_t)((fileId - 1) / 65280 + 256)};
}

struct LocPoint
{
    float x, y;
    uint8_t angle;  // pi / 128 units (0.0245436933, as the format fixes it)
    uint16_t value; // 65535 / 65536 units
};

// A locations payload: records of points in the given tag order, then the end record. Stripped:
// packed points {f32 x, f32 y, u8 angle, u16 value}, tags alone. Bloated: each point expanded to
// {x, y, value x 65535 / 65536, angle x 0.0245436933} (products in double precision, stored as
// floats), records with their lengths.
inline Bytes Locations(uint32_t stage, const std::vector<std::pair<uint8_t, std::vector<LocPoint>>>& records)
{
    Out out;
    out.U32(0x090923F8).U32(0);
    for (const auto& [tag, points] : records)
    {
        Out data;
        data.U16((uint32_t)points.size());
        for (const LocPoint& p : points)
        {
            data.F32(p.x).F32(p.y);
            if (stage == STAGE_STRIP)
                data.U8(p.angle).U16(p.value);
            else
                data.F32((float)(p.value * (65535.0 / 65536.0)))
                    .F32((float)(p.angle * 0.0245436933));
        }
        out.Tag(stage, tag, data.bytes);
    }
    out.Tag(stage, 255, {});
    return out.bytes;
}

inline Bytes LocationsStripped(const std::vector<std::pair<uint8_t, std::vector<LocPoint>>>& records)
{
    return Locations(STAGE_STRIP, records);
}

inline Bytes LocationsBloated(const std::vector<std::pair<uint8_t, std::vector<LocPoint>>>& records)
{
    return Locations(STAGE_BLOATED, records);
}

// A DDS cube map of side x side faces (4 unless said), one level, 32-bit ARGB, each face one colour.
inline Bytes DdsCube(const uint32_t (&faces)[6], uint32_t side = 4)
{
    Out out;
    out.U8('D').U8('D').U8('S').U8(' ');
    out.U32(124).U32(0x1 | 0x2 | 0x4 | 0x8 | 0x1000).U32(side).U32(side).U32(4 * side).U32(0).U32(1);
    for (int i = 0; i < 11; ++i)
        out.U32(0);
    out.U32(32).U32(0x41).U32(0).U32(32).U32(0x00FF0000).U32(0x0000FF00).U32(0x000000FF).U32(0xFF000000);
    out.U32(0x1000 | 0x8).U32(0x200 | 0xFC00).U32(0).U32(0).U32(0);
    for (uint32_t colour : faces)
        for (uint32_t i = 0; i < side * side; ++i)
            out.U32(colour);
    return out.bytes;
}

struct CubeSample
{
    float x, y, z;
    uint32_t flags; // bit 0: the global cube map
    Bytes image;
};

inline Bytes CubeMaps(const std::vector<CubeSample>& samples, bool endRecord = true)
{
    Out out;
    out.U32(0x45425543).U32(2).U8(0).U16((uint32_t)samples.size());
    for (const CubeSample& s : samples)
        out.U32((uint32_t)s.image.size()).F32(s.x).F32(s.y).F32(s.z).U32(s.flags).Raw(s.image);
    if (endRecord)
        out.U8(255);
    return out.bytes;
}

struct OccluderQuad
{
    uint32_t id;
    std::vector<std::vector<float>> points; // {x, y, z} each
};

// Collision polygons: {u32 0xfa9a8550, u8 version 0, u16 polygons, u16 total vertices}, then per
// polygon {u8 n, n x {i32 x, i32 y, u8 flags}} (flag bits 0 and 1: the edge to the next vertex is
// a portal open on its first or second side).
struct CollisionVertex
{
    int32_t x, y;
    uint8_t flags;
};
inline Bytes CollisionPolygons(const std::vector<std::vector<CollisionVertex>>& polygons)
{
    uint32_t total = 0;
    for (const auto& p : polygons)
        total += (uint32_t)p.size();
    Out out;
    out.U32(0xfa9a8550).U8(0).U16((uint32_t)polygons.size()).U16(total);
    for (const auto& p : polygons)
    {
        out.U8((uint32_t)p.size());
        for (const CollisionVertex& v : p)
            out.U32((uint32_t)v.x).U32((uint32_t)v.y).U8(v.flags);
    }
    return out.bytes;
}

// The stripped sight chunk: its header and end tag; the client builds the rest from the props and
// zones.
inline Bytes SightStripped()
{
    return Out().U32(0x53474854).U32(2).U8(255).bytes;
}

// The stripped path chunk: its header (version 12 and a sequence number), the ground's start points
// and the checksum of the path data the client is to build; the client builds the rest from the
// terrain, the collision polygons, the props and the zones.
inline Bytes PathStripped(const std::vector<std::pair<float, float>>& starts, uint32_t checksum, uint32_t sequence = 1)
{
    Out out;
    out.U32(0xEEFE704C).U8(12).U32(sequence);
    out.U8(7).U16((uint32_t)starts.size());
    for (const auto& p : starts)
        out.F32(p.first).F32(p.second);
    out.U8(14).U32(checksum).U8(0);
    out.U8(255);
    return out.bytes;
}

inline Bytes Occluders(const std::vector<OccluderQuad>& occluders)
{
    Out out;
    out.U32(0x46554342).U32(1).U8(0).U16((uint32_t)occluders.size());
    for (const OccluderQuad& o : occluders)
    {
        out.U8((uint32_t)o.points.size()).U32(o.id);
        for (const std::vector<float>& p : o.points)
            out.F32(p[0]).F32(p[1]).F32(p[2]);
    }
    out.U8(255);
    return out.bytes;
}

struct SoundEmitter
{
    uint16_t nameA, nameB; // dependency indices, 0xffff none
    float x, y;
    uint32_t inner, outer, mid;
};

inline Bytes Sounds(uint16_t globalA, uint16_t globalB, const std::vector<SoundEmitter>& emitters)
{
    Out out;
    out.U32(0x6d736e64).U32(2).U8(0).U16(globalA).U16(globalB).U8(1).U16((uint32_t)emitters.size());
    for (const SoundEmitter& e : emitters)
        out.U16(e.nameA).U16(e.nameB).F32(e.x).F32(e.y).U32(e.inner).U32(e.outer).U32(e.mid);
    out.U8(255);
    return out.bytes;
}

// ---- Whole maps ---------------------------------------------------------------------------------

// A client map of the given size (whole chunks of 3072, centred as the map parameters put them)
// with a header, parameters, mission points, two lights, visibility heights, locations, a cube map,
// an occluder and map sounds with their sound names; `stage` 1 gives the stripped form the
// downloader stores, 2 the bloated form the map loads (only the locations differ in form).
inline Container ClientMap(uint32_t stage, unsigned chunksX = 2, unsigned chunksY = 2)
{
    const float x0 = -(float)(chunksX / 2) * 3072.0f, y0 = -(float)(chunksY / 2) * 3072.0f;
    const float x1 = x0 + 3072.0f * (float)chunksX, y1 = y0 + 3072.0f * (float)chunksY;
    Container map;
    map.type = CONTAINER_CLIENT;
    map.Data(HEADER, stage, Header());
    map.Data(PARAMS, stage, Params(x0, y0, x1, y1, 3u << 24, {0x11111111, 0x22222222, 0x33333333, 0x44444444}));
    map.Data(MISSION, stage,
             Mission({100, 200, -5000}, {100, 300, 0}, {{10, 20, 64, 7}, {-30, 40, -127, 8}}, {{5, 6, 0, 9}},
                     {{1.5f, 2.5f}}));
    map.Data(LIGHT, stage, Lights({{10, 20, -30, 100, 400, {255, 128, 64}, 128}, {0, 0, 0, 0, 50, {1, 2, 3}, 200}}));
    Bytes stream;
    for (int i = 0; i < 256; ++i)
        stream.push_back(i < 16 ? 3 : 0);
    std::vector<VisChunk> chunks(chunksX * chunksY);
    chunks[0] = {-500.0f, -10.0f, stream};
    map.Data(VISDATA, stage, VisData(180.0f, chunksX, chunksY, chunks));
    const std::vector<std::pair<uint8_t, std::vector<LocPoint>>> places = {{0, {{1, 2, 128, 65535}}},
                                                                          {1, {{3, 4, 0, 0}, {5, 6, 64, 2}}}};
    map.Data(LOCATIONS, stage, stage == STAGE_STRIP ? LocationsStripped(places) : LocationsBloated(places));
    map.Data(CUBEMAP, stage,
             CubeMaps({{0, 0, 0, 1, DdsCube({0xFF0000FF, 0xFF00FF00, 0xFFFF0000, 0xFFFFFFFF, 0xFF000000, 0xFF808080})}}));
    map.Data(OCCLUDERS, stage, Occluders({{7, {{0, 0, 0}, {100, 0, 0}, {100, 0, -100}, {0, 0, -100}}}}));
    map.Data(SOUND, stage, Sounds(0, 0xffff, {{1, 2, 500, 500, 100, 400, 200}}));
    map.Dependencies(SOUND, stage, Dependencies({u"Sound\\Wind.mp3", u"Sound\\Birds.mp3", u"Sound\\Brook.mp3"}));
    return map;
}

} // namespace mapfile
