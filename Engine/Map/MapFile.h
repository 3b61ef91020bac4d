// The map file: a RIFF container (type 3 for client maps, 1 for the others) in which every
// component keeps its data chunk and, when it names content files, a Dependencies chunk. A chunk
// id is component | chunkType << 24 | stage << 28 (chunk type 0 data, 1 dependencies); a file
// holds chunks of one stage. Maps arrive stripped (stage 1) and are expanded (bloated, stage 2)
// before they are loaded.
//
// The four map-level operations walk a map type's component list in order (MapComponent.h has the
// rows), each component taking an equal share of the progress:
// - MapCreateEmpty: every component created empty;
// - MapLoadData: each component's chunks handed to its load handler (a missing data chunk is made
//   empty by create where the row has one, else the load fails "missing"); a failure logs one
//   line "Map '%s' %s chunk '%s %s %s'" and frees the components loaded before it, last first.
//   Only client maps load: edit and full maps (types 1 and 3) are refused up front;
// - MapBloatData: one stage to the next, each component's bloat handler writing its chunk (or the
//   chunk copied as it was), Dependencies chunks copied (through an optional name resolver);
// - MapFreeData: every component freed, last first.
// Bad data is logged and answered with null or false, never asserted on; misuse asserts.
//
// The Dependencies chunk: {u32 0x29939830 (0x76981124 is read too), u8 version 1}, then UTF-16
// names of 1 to 259 characters, each with its terminator. In memory the list is a multi-string:
// the names, each terminated, then one more 0.
//
// One thread: the one that owns the map.
#pragma once

#include "Engine/Map/MapData.h"
#include "Engine/Map/Services/MsChunk.h"

struct MsProgress;

enum : unsigned
{
    MAP_CHUNK_DATA = 0,
    MAP_CHUNK_DEPENDENCIES = 1,
    MAP_CHUNK_TYPES = 2,
};

constexpr unsigned MAP_CHUNK_TYPE_SHIFT = 24;
constexpr unsigned MAP_CHUNK_STAGE_SHIFT = 28;
constexpr uint32_t MAP_DEPENDENCIES_SIGNATURE = 0x29939830;
constexpr uint32_t MAP_DEPENDENCIES_SIGNATURE_OLD = 0x76981124;
constexpr unsigned MAP_DEPENDENCY_NAME_CHARS = 259;
constexpr float MAP_DEFAULT_SIZE = 6144.0f;

constexpr uint32_t MapChunkId(unsigned component, unsigned chunkType, unsigned stage)
{
    return component | chunkType << MAP_CHUNK_TYPE_SHIFT | stage << MAP_CHUNK_STAGE_SHIFT;
}

// Called with (name, 260, output of 260 characters, argument); answers the name to store.
using MapNameResolver = const char16_t* (*)(const char16_t* name, unsigned capacity, char16_t* out, void* argument);

MapData* MapCreateEmpty(unsigned type, const Vec2* size, MsProgress* progress);
MapData* MapLoadData(unsigned type, const char16_t* fileName, unsigned flags, unsigned bytes, const void* data,
                     MsProgress* progress);
// Expands into `out` (replaced by the destination container when every component expanded).
bool MapBloatData(const char16_t* fileName, unsigned bytes, const void* data, unsigned type, unsigned stage,
                  MsProgress* progress, TArray<uint8_t>* out, MapNameResolver resolver, void* argument);
void MapFreeData(MapData* map);
void MapLogChunkError(int severity, const char16_t* fileName, const char16_t* problem, const char16_t* component,
                      unsigned stage, unsigned chunkType);

// Appends the payload's names (each terminated) to the list; false (list as it was) on bad data,
// logged.
bool MapDependenciesRead(unsigned bytes, const void* data, TArray<char16_t>* names);
// Appends a Dependencies payload of a multi-string's names.
void MapDependenciesWrite(const char16_t* names, TArray<uint8_t>* out);
