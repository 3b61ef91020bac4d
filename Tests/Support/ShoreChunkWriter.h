// The shore component's data chunk written from its layout, for tests, fuzz seeds and the local
// realm's content: {u32 0x53484F52, u32 version 3}, u32 chain count, per chain u32 flags (bit 0
// closed), f32 height, f32 alpha, f32 frequency, u32 point count, the points {f32 x, f32 y} and
// u32 texture name index; then the end record (tag 255, with a u32 length except in the stripped
// stage). Header-only, standard C++ alone.
#pragma once

#include "Tests/Support/MapFileWriter.h"

namespace shorechunk
{

using mapfile::Bytes;
using mapfile::Out;

constexpr uint32_t SIGNATURE = 0x53484F52u;
constexpr uint32_t VERSION = 3;

struct Point
{
    float x, y;
};

struct Chain
{
    bool loop = false;
    float height = 0, alpha = 1, frequency = 0;
    std::vector<Point> points;
    uint32_t texture = 0;
    // Written instead of points.size() when set (cut or oversized chains).
    int64_t announcedCount = -1;
};

inline Bytes Write(const std::vector<Chain>& chains, uint32_t stage = mapfile::STAGE_BLOATED, bool endRecord = true,
                   uint32_t version = VERSION)
{
    Out o;
    o.U32(SIGNATURE).U32(version).U32((uint32_t)chains.size());
    for (const Chain& c : chains)
    {
        o.U32(c.loop ? 1 : 0).F32(c.height).F32(c.alpha).F32(c.frequency);
        o.U32(c.announcedCount >= 0 ? (uint32_t)c.announcedCount : (uint32_t)c.points.size());
        for (const Point& p : c.points)
            o.F32(p.x).F32(p.y);
        o.U32(c.texture);
    }
    if (endRecord)
        o.Tag(stage, 255, {});
    return o.bytes;
}

} // namespace shorechunk
