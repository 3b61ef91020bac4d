// The props component's data chunk written from its layout, for tests, fuzz seeds and the local
// realm's content. Header {u32 0x39583392, byte version}; then records (tag byte, with a u32
// length except in the stripped stage): 0 the props (u16 count, each record and its outline),
// 1-3 in the bloated stage the collision points (u32 count, 24 bytes each), layer-to-prop table
// (u32 count, u16 each) and portal points (u32 count, {f32 x, f32 y}), 4 the ids (u16 count,
// {u16 id, u16 prop}), optional 6 extra textures (byte 0, u16 count, {u16 prop, u16 name}), 255
// the end.
//
// Stripped prop record (20 bytes): u16 name index, f32 x 3 position, bytes angle a, b, c (units of
// 2 pi / 256), scale code, flags, outline count n; then n {i16 dx, i16 dy}. Bloated record (48
// bytes): u16 name index, f32 x 3 position, up, forward, f32 scale, f32 radius, byte flags, byte
// n; then n {f32 x, f32 y}. Header-only, standard C++ alone.
#pragma once

#include "Tests/Support/MapFileWriter.h"

#include <array>
#include <optional>
#include <utility>
#include <vector>

namespace propschunk
{

using mapfile::Bytes;
using mapfile::Out;

constexpr uint32_t SIGNATURE = 0x39583392u;

struct StrippedProp
{
    uint16_t name = 0;
    float x = 0, y = 0, z = 0;
    uint8_t a = 0, b = 0, c = 0, scale = 0, flags = 0;
    std::vector<std::pair<int16_t, int16_t>> outline;
};

struct BloatedProp
{
    uint16_t name = 0;
    std::array<float, 3> position = {}, up = {0, 0, -1}, forward = {0, 1, 0};
    float scale = 1, radius = 0;
    uint8_t flags = 0;
    std::vector<std::pair<float, float>> outline;
};

struct Point
{
    float x = 0, y = 0, z = 0;
    uint32_t layer = 0, flags = 0;
    uint16_t portal = 0, link = 0;
};

struct Id
{
    uint16_t id, prop;
};

struct Texture
{
    uint16_t prop, name;
};

struct Chunk
{
    uint32_t signature = SIGNATURE;
    uint8_t version = 17;
    std::vector<StrippedProp> stripped; // the stripped stage
    std::vector<BloatedProp> bloated;   // the bloated stage
    std::vector<Point> points;
    std::vector<uint16_t> layers;
    std::vector<std::pair<float, float>> portals;
    std::vector<Id> ids;
    std::optional<std::vector<Texture>> textures;
    uint8_t texturesVersion = 0;
    bool endRecord = true;
};

inline Bytes Write(const Chunk& c, uint32_t stage)
{
    Out o;
    o.U32(c.signature).U8(c.version);
    Out props;
    if (stage == mapfile::STAGE_STRIP)
    {
        props.U16((uint32_t)c.stripped.size());
        for (const StrippedProp& p : c.stripped)
        {
            props.U16(p.name).F32(p.x).F32(p.y).F32(p.z);
            props.U8(p.a).U8(p.b).U8(p.c).U8(p.scale).U8(p.flags).U8((uint32_t)p.outline.size());
            for (auto [dx, dy] : p.outline)
                props.U16((uint16_t)dx).U16((uint16_t)dy);
        }
    }
    else
    {
        props.U16((uint32_t)c.bloated.size());
        for (const BloatedProp& p : c.bloated)
        {
            props.U16(p.name);
            for (float v : p.position)
                props.F32(v);
            for (float v : p.up)
                props.F32(v);
            for (float v : p.forward)
                props.F32(v);
            props.F32(p.scale).F32(p.radius).U8(p.flags).U8((uint32_t)p.outline.size());
            for (auto [x, y] : p.outline)
                props.F32(x).F32(y);
        }
    }
    o.Tag(stage, 0, props.bytes);
    if (stage != mapfile::STAGE_STRIP)
    {
        Out points, layers, portals;
        points.U32((uint32_t)c.points.size());
        for (const Point& p : c.points)
            points.F32(p.x).F32(p.y).F32(p.z).U32(p.layer).U32(p.flags).U16(p.portal).U16(p.link);
        layers.U32((uint32_t)c.layers.size());
        for (uint16_t l : c.layers)
            layers.U16(l);
        portals.U32((uint32_t)c.portals.size());
        for (auto [x, y] : c.portals)
            portals.F32(x).F32(y);
        o.Tag(stage, 1, points.bytes).Tag(stage, 2, layers.bytes).Tag(stage, 3, portals.bytes);
    }
    Out ids;
    ids.U16((uint32_t)c.ids.size());
    for (const Id& id : c.ids)
        ids.U16(id.id).U16(id.prop);
    o.Tag(stage, 4, ids.bytes);
    if (c.textures)
    {
        Out t;
        t.U8(c.texturesVersion).U16((uint32_t)c.textures->size());
        for (const Texture& e : *c.textures)
            t.U16(e.prop).U16(e.name);
        o.Tag(stage, 6, t.bytes);
    }
    if (c.endRecord)
        o.Tag(stage, 255, {});
    return o.bytes;
}

} // namespace propschunk
