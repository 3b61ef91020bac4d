// Model collision: queries against a placed model's collision meshes (the position-only meshes of
// its geometry, numbered from 1 as layers) and the readers of its collision file (stream 11 of a
// model file in the archive; written by the expansion).
//
// Collision file chunks: 4012 the header (u32 version 1, then two words), 4004 collision shapes
// (u32 kind 2, u32 count, count 16-byte records), 4007 records (u32 kind 1, u32 count not 0,
// count 16-byte records), 4011 plane sets (u32 kind 1, u32 group count, per group u32 type 0-4,
// u32 n, n planes of four floats). A chunk of another kind or version, or whose records do not fit
// in it, adds nothing; reading 4011 stops at the first group whose header or planes do not fit, and
// a group of another type is passed over. Nothing is ever read outside a chunk.
//
// Queries run in world space (the model's placement is applied first) and share process-wide
// buffers: a query's geometry is valid until the next query. Threads: the model context.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Handles.h"
#include "Base/Rtl/MathTypes.h"
#include "Base/Rtl/Types.h"

struct ModelCollisionRecord
{
    uint8_t bytes[16];
};
static_assert(sizeof(ModelCollisionRecord) == 16);

// The flags a plane set's type becomes: 0 -> 12, 1 -> 13, 2 -> 14, 3 -> 4, 4 -> 8.
constexpr uint32_t MODEL_COLLISION_TYPE_FLAGS[5] = {12, 13, 14, 4, 8};

// The triangles of collision mesh `layer` near a vertical line through the point, as one geoset
// (replacing *geoset when they changed); *checksum identifies them. *geosetChanged: 1 when the
// geoset was replaced (or emptied), 0 when the triangles are the ones of the checksum given.
void ModelGetCollisionGeoset(HModel model, const Vec3& point, unsigned layer, float radius, HGrGeoset* geoset,
                             uint32_t* checksum, int* geosetChanged);
// A decal's mesh on the model: the triangles of collision mesh `layer` (from 1) under the square
// box of half-side `radius` around the point (x and y; any height), in world space, cut to the
// box, so that the decal lies on the model's surface and inside its box; slivers with no area
// seen from above (walls) are left out. Like the terrain's decal geosets: positions only, three
// vertices a triangle, *geoset replaced only when the triangles differ from those the checksum
// stands for (*geosetChanged and the answer 1 then), nothing under the box closes the geoset,
// zeroes the checksum and counts as a change. At most 65,535 vertices (the rest is left out with
// a log line).
bool ModelBuildDecalGeoset(HModel model, const Vec3& point, uint32_t layer, float radius, HGrGeoset* geoset,
                           uint32_t* checksum, uint32_t* geosetChanged);
// The first mesh the ray hits: *dist the distance and *layer its number; on a miss false, layer 0
// and *dist as given.
bool ModelIntersectCollision(HModel model, const Vec3& origin, const Vec3& direction, float maxDist, float* dist,
                             unsigned* layer);
// The height of mesh `layer` below a point (within radius of it); false when nothing is there.
bool ModelGetCollisionHeight(HModel model, const Vec3& point, unsigned layer, float radius, float* height);

// The collision file of a model file; a missing one of an archive model is made again from the
// model file once. 0 (logged with the error) when it cannot be opened.
HFile ModelOpenCollisionFile(const char16_t* fileName, unsigned* error);
// Chunks 4012, 4004 and 4007. Each output may be null; the words are set to 0 first.
void ModelReadCollisionInfo(HFile file, uint32_t* first, uint32_t* second, TArray<ModelCollisionRecord>* shapes,
                            TArray<ModelCollisionRecord>* records);
// Chunk 4011: per accepted group its flags and plane count, and its planes.
void ModelReadCollisionPlanes(HFile file, TArray<uint32_t>* flags, TArray<uint32_t>* planeCounts,
                              TArray<Plane>* planes);
// The same on a file's bytes (a container of type 2; anything else adds nothing).
void ModelReadCollisionInfoData(const void* data, unsigned bytes, uint32_t* first, uint32_t* second,
                                TArray<ModelCollisionRecord>* shapes, TArray<ModelCollisionRecord>* records);
void ModelReadCollisionPlanesData(const void* data, unsigned bytes, TArray<uint32_t>* flags,
                                  TArray<uint32_t>* planeCounts, TArray<Plane>* planes);
