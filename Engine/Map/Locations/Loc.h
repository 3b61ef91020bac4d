// Locations: two lists of placed points of a map (position, value, angle), loaded from the
// bloated chunk and expanded from the stripped one. The component only stores the lists; what
// they mean is the game's.
//
// Payload, both stages: {u32 signature 0x090923F8, u32 version 0}, then tagged records (tag 0 or
// 1, in any order and any number, each adding to its list; tag 255 ends): a u16 count, then the
// points: 16-byte LocPoint records bloated, 11-byte packed points {f32 x, f32 y, u8 angle,
// u16 value} stripped.
//
// Bad data answers null or false, without logging (the map layer names the failed chunk). One
// thread: the map's.
#pragma once

#include "Base/Rtl/Array.h"

constexpr uint32_t LOC_SIGNATURE = 0x090923F8;
constexpr uint32_t LOC_VERSION = 0;
constexpr unsigned LOC_LISTS = 2;

struct LocPoint
{
    float x, y;
    float value;
    float angle; // radians
};
constexpr unsigned LOC_POINT_BYTES = 16;
constexpr unsigned LOC_PACKED_POINT_BYTES = 11;

struct LocData
{
    TArray<LocPoint> lists[LOC_LISTS] = {TArray<LocPoint>(16), TArray<LocPoint>(16)};
};

LocData* LocCreate();
void LocDestroy(LocData* locations);
// The bloated chunk.
LocData* LocLoad(unsigned bytes, const void* data);
// Expands the stripped chunk into the bloated one, appended to out.
bool LocBloat(unsigned bytes, const void* data, TArray<uint8_t>* out);
