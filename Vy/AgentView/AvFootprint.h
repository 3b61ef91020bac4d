// Footprints on the terrain and the travel marks of the player's own character.
//
// Each footstep adds one textured quad under the foot, cut along the terrain's 96-unit triangle
// grid (cell edges and their diagonals) so that every piece lies on the ground. Footprints are
// kept per world chunk of 3072 x 3072 units, each chunk one dynamic geometry of at most 512
// vertices used as a ring once full (the oldest footprints are overwritten in place); only the
// 256 most recently used chunks exist, and each frame the 3 x 3 chunks around the eye are drawn.
// A foot outside the map, off plane 0, on an excluded surface or within 3 units of the last
// footprint leaves nothing.
//
// Travel marks are a coarse grid over the map (one 16-bit cell per 1152 x 1152 units) recording
// where the player's own character has been: at most one mark per cell and none within 1152
// units of another.
//
// Start and end with the agent view (AvInitialize, AvShutdown). Threads: the agent view's frame
// thread only.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Handles.h"
#include "Base/Rtl/MathTypes.h"
#include "Base/Rtl/Types.h"

struct MapPoint;

constexpr float AV_FOOTPRINT_CHUNK = 3072.0f;
constexpr float AV_FOOTPRINT_CELL = 96.0f;
constexpr unsigned AV_FOOTPRINT_MAX_CHUNKS = 256;
constexpr unsigned AV_FOOTPRINT_MAX_VERTICES = 512;
constexpr float AV_TRAVEL_CELL = 1152.0f;
// The prints' picture: four a row (u in quarters) in two rows (v in halves). Devices that take
// material files but not shader programs draw the prints with the module's own material file over
// the second picture, of the same layout, and vertices that carry the ground's frame.
constexpr uint32_t AV_FOOTPRINT_TEXTURE_FILE = 87548;
constexpr uint32_t AV_FOOTPRINT_DETAILED_TEXTURE_FILE = 191423;

struct FootprintVertex
{
    float x, y, z, u, v;
};
static_assert(sizeof(FootprintVertex) == 20);

// The vertex of the detailed format: position, the ground's normal, the print's tangent and
// binormal (scaled by the surface's scale), the atlas coordinates.
struct FootprintDetailedVertex
{
    Vec3 position, normal, tangent, binormal;
    float u, v;
};
static_assert(sizeof(FootprintDetailedVertex) == 56);

void AvFootprintInitialize();
void AvFootprintShutdown();
// Tests: the device capability bits the next start takes instead of the device's; null returns to
// the device's.
void AvFootprintSetCapsForTests(const uint32_t* caps);
// Size is the model's scale; kind is 2 plus the foot (0 or 1), or the foot alone for characters
// with the small-footed appearance.
void AvFootprintAdd(const MapPoint& point, const Vec3* foot, const float* facing, float size, int kind);
void AvFootprintCollect(TArray<HGrModel>* drawList);

// One footprint's pieces on the ground around the centre, facing forward on the surface of the
// normal: its vertices and the fans' 16-bit indexes offset by indexBase (both arrays replaced).
// Returns the number of pieces.
unsigned AvFootprintBuild(const Vec3& centre, const Vec3& forward, const Vec3& normal, float size, int kind,
                          unsigned row, unsigned indexBase, TArray<FootprintVertex>* vertices,
                          TArray<uint16_t>* indices);

// What a chunk holds (tests); `detailed` when its vertices are of the detailed format.
struct AvFootprintChunkInfo
{
    unsigned vertices, indices, footprints;
    bool detailed;
};
unsigned AvFootprintGetChunkCount();
bool AvFootprintGetChunk(int32_t cellX, int32_t cellY, AvFootprintChunkInfo* out);
// Vertex `index` of a chunk as kept (in the simple format, normal, tangent and binormal are zero).
bool AvFootprintGetVertex(int32_t cellX, int32_t cellY, unsigned index, FootprintDetailedVertex* out);

void AvMarkTravel(const float* point);
// The grid, row by row (0 = no mark; a mark: bit 15, the y offset in bits 6-11 and the x offset in
// bits 0-5, in 63rds of the cell); null before the start.
const uint16_t* AvGetTravelMarks(int* width, int* height);
