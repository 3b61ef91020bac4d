// Shores: animated foam strips drawn where water meets land.
//
// A map's shore is a list of chains, polylines at the water's edge, each with a texture, an
// opacity, a line height and a wave frequency. The map is cut into square cells of 3072 units; a
// window of at most ten by ten cells around the eye holds one model per cell built from the
// pieces of every chain whose points lie in it (ShrStripMesh), plus a clone of that model. The
// window slides with the eye: kept cells move to their new slots, cells that leave it are freed
// and only the cells that enter it are built. Every frame each strip of each cell is animated
// twice, half a wave period apart: the strip slides across its width and back while it fades in
// and out.
//
// The chunk payload: {u32 0x53484F52, u32 version 3}, u32 chain count, then per chain u32 flags
// (bit 0 closed), f32 height, f32 alpha (0..1), f32 frequency, u32 point count n, n points
// {f32 x, f32 y}, u32 texture name index (into the map's dependency names); then the end record
// (tag 255). A chunk that does not fit, an alpha outside 0..1, a chain of fewer than 2 or more
// than 32767 points, a texture index past the names or a missing end record refuse the whole
// chunk (logged, ShrLoad returns null).
//
// Costs: strip geometry exists for at most 100 cells; a move within one cell costs nothing, a
// step into the next cell builds at most one row or column. The per-frame work is one world
// transform per model and one texture transform and colour per strip and copy.
// Threads: the map's thread only; nothing locks.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Handles.h"
#include "Base/Rtl/MathTypes.h"
#include "Engine/Gr/GrFvf.h"

constexpr float SHR_CELL_SIZE = 3072;
constexpr unsigned SHR_GRID_DIM = 11;  // slots per side; the window is at most 10 cells wide
constexpr int SHR_WINDOW_REACH = 5;    // cells on each side of the eye's cell
constexpr unsigned SHR_MAX_POINTS = 32767;
constexpr uint32_t SHR_CHUNK_SIGNATURE = 0x53484F52u;
constexpr uint32_t SHR_CHUNK_VERSION = 3;
static_assert(2 * SHR_WINDOW_REACH < (int)SHR_GRID_DIM, "the window must fit the grid");
static_assert(4 * SHR_MAX_POINTS / 2 <= 65536, "strip vertices of a chain stay addressable by 16-bit indices");

struct ShrChain
{
    float frequency = 0;        // wave cycles per second, 0 still
    Rect bounds = {};           // of the points
    float height = 0;           // line height
    uint32_t loop = 0;          // 1 when closed
    float alpha = 0;            // 0..1
    uint32_t texSize[2] = {};   // texels, 0 until first asked
    char16_t* m_texture = nullptr;
    TArray<Vec2> points{16};
    unsigned GetPointCount() const { return points.Count(); }
};

struct ShrCell
{
    uint32_t stripCount = 0;
    float* periods = nullptr; // one per strip, seconds (0 still)
    HGrModel modelA;
    HGrModel modelB; // a clone of A sharing its parts
};

// Cell rectangles, x1 and y1 exclusive.
struct ShrCellRect
{
    int32_t x0, y0, x1, y1;
};

struct ShrGrid
{
    ShrCellRect active = {};
    ShrCellRect bounds = {};
    ShrCell m_grid[SHR_GRID_DIM * SHR_GRID_DIM];
    int32_t origin[2] = {}; // cell coordinates of m_grid[0]
};

enum : uint32_t
{
    SHR_MATERIAL_TEST = 0x1,   // check the two-stage material on the next build
    SHR_MATERIAL_PASSED = 0x2, // it was accepted
};

struct ShrMap
{
    Vec3 eye = {};
    TArray<ShrChain*> scratch{64};
    ShrGrid grid;
    double time = 0;
    Vec3 lightDir = {0, 0, 1};
    uint8_t stripColor[3] = {255, 255, 255}; // blue, green, red
    Rect mapRect = {};
    uint32_t materialMode = SHR_MATERIAL_TEST;
    TArray<HGrModel> visible{64};
};

struct Shore
{
    TArray<ShrChain*> chains{64};
    ShrMap map;
};

// ---- The component -----------------------------------------------------------------------------

// No chains.
Shore* ShrCreate(const Rect& mapRect);
// From the chunk payload read in the given map stage (the end record carries its length except
// in the stripped stage); names is the dependency multi-string. Null (logged) when refused.
Shore* ShrLoad(const Rect& mapRect, unsigned stage, unsigned bytes, const void* data, const char16_t* names);
void ShrDestroy(Shore* shore);

// Follows the eye (rebuilding the window when it enters another cell), then animates.
void ShrUpdate(Shore* shore, float dt, float waterLevel, const Vec3& eye);
// The strip colour: 255 x (z of lightDir x diffuse x diffuseIntensity / 255 + ambient x
// ambientIntensity / 255) per channel, clamped to 0..255 (a sun below the horizon darkens the
// strips rather than wrapping). Colours blue, green, red.
void ShrSetLight(Shore* shore, const Vec3& lightDir, const uint8_t diffuse[3], float diffuseIntensity,
                 const uint8_t ambient[3], float ambientIntensity);
// Appends both copies of every cell of the window that the map visibility marks as seen from
// the eye; the number appended. The handles stay the shore's.
unsigned ShrGetModels(Shore* shore, TArray<HGrModel>* out);

// The cell whose models live in the window, or null when outside it (tests).
const ShrCell* ShrGetCell(const Shore* shore, int32_t cx, int32_t cy);

// ---- Strips ------------------------------------------------------------------------------------

using ShrVertex = GrVertexColorUv;

// The strip of a chain inside one cell, appended to the arrays: every segment starting in the
// cell adds six indices; consecutive segments in the cell share their vertex pairs.
void ShrStripMesh(const Rect& cellRect, unsigned pointCount, const Vec2* points, float height, bool loop,
                  const uint32_t textureSize[2], float alpha, TArray<ShrVertex>* vertices,
                  TArray<uint16_t>* indices);
// The geoset of ShrStripMesh, or null when no point of the chain lies in the cell.
HGrGeoset ShrBuildStrip(const Rect& cellRect, unsigned pointCount, const Vec2* points, float height, bool loop,
                        const uint32_t textureSize[2], float alpha);
// The unit outward direction at a point: the average perpendicular of the two (loops under 8
// points: one) segments on each side.
Vec2 ShrStripDirection(const Vec2* points, unsigned pointCount, bool loop, int index);
// Frees the cell's models and periods, then builds them from the chains (those overlapping it).
void ShrCellBuild(ShrCell* cell, ShrMap* map, const Rect& cellRect, const TArray<ShrChain*>& chains);
void ShrCellFree(ShrCell* cell);
// The texture size of the chain, read once from its image header (128 x 128 when unreadable).
void ShrChainGetTextureDims(ShrChain* chain, uint32_t out[2]);

// Whether the device accepts a material; until the graphics core checks materials on the device
// every material passes. Tests replace it.
using ShrMaterialCheckProc = bool (*)(HGrMaterial material);
void ShrSetMaterialCheck(ShrMaterialCheckProc proc);
