// Map sounds: a global pair of sounds and emitters placed on the ground, each with its own pair.
// Each frame, from the camera's target point, the emitters are weighed by distance; the first
// sounds of the pairs (layer A) mix by weight, one dominant emitter drives the second sounds
// (layer B), the global pair fills up the rest, and the sounds are started, faded and stopped
// through the sound layer. Cinematics switch layer B off and on.
//
// Payload (stripped records): {u32 signature "dnsm" 0x6d736e64, u32 version 2}; tag 0: {u16 nameA,
// u16 nameB} the global pair; tag 1: u16 count, then count emitters {u16 nameA, u16 nameB, f32 x,
// f32 y, u32 innerRadius, u32 outerRadius, u32 midRadius}; tag 255: the end. Names are indices
// into the component's dependency names (0xffff none); an index past the list fails the load, as
// does a bad header or a truncated record. An emitter with an inner radius of 0 or radii out of
// order (inner <= middle <= outer) is skipped. At an emitter whose inner and outer radii are equal
// the layer-A weight is 1 up to and on that radius.
//
// Weights (d2 the squared horizontal distance): layer A takes 1 inside the inner radius, falling
// to 0 at the outer; a sound that cannot be started is marked failed and not retried while its
// voice lives; each layer keeps its four strongest current voices, at volume weight / max(sum, 1).
//
// Names are interned process-wide (reference counted, case-insensitive). One thread: the map's.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Handles.h"
#include "Base/Rtl/MathTypes.h"

constexpr uint32_t MAP_SOUNDS_SIGNATURE = 0x6d736e64;
constexpr uint32_t MAP_SOUNDS_VERSION = 2;
constexpr uint16_t MAP_SOUNDS_NO_NAME = 0xffff;
constexpr unsigned MAP_SOUNDS_MAX_VOICES = 4;

struct MapSoundRecord
{
    const char16_t* nameA = nullptr; // interned, or null
    const char16_t* nameB = nullptr;
    float x = 0, y = 0;
    float innerSq = 0, midSq = 0, outerSq = 0;
};

struct MapSoundVoice
{
    uint32_t failed;
    uint32_t lastFrame;
    int32_t key; // emitter index, -1 for the global pair
    const char16_t* name;
    HSound sound;
    float weight;
};

struct MapSoundLayer
{
    uint32_t enabled = 1;
    uint32_t frame = 0;
    TArray<MapSoundVoice> voices{10};
};

struct MapSounds
{
    MapSoundRecord global;
    TArray<MapSoundRecord> emitters{9};
    MapSoundLayer layerA;
    MapSoundLayer layerB;
};

MapSounds* MapSoundsCreateEmpty();
// names: the dependency multi-string (names, each terminated, then an empty one), or null.
MapSounds* MapSoundsCreate(unsigned bytes, const void* data, const char16_t* names);
void MapSoundsDestroy(MapSounds* set);
void MapSoundsEnable(MapSounds* set, uint32_t layerBEnabled, uint32_t layerAEnabled);
// The per-frame step, with the camera's target point (its height is not used).
void MapSoundsUpdate(MapSounds* set, const Vec3& point);

// Interned names: the table's copy, one reference added; released once per intern.
const char16_t* MapSoundsIntern(const char16_t* name);
void MapSoundsRelease(const char16_t* name);
unsigned MapSoundsInternCountForTests();

// One voice of a layer for (key, name, weight) this frame (only while the layer is enabled): a
// voice already set this frame adds the weight, one from an earlier frame takes it.
void MapSoundLayerAdd(MapSoundLayer* layer, int32_t key, const char16_t* name, float weight);
