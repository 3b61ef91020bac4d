// Line of sight over a map's placed objects: does a straight segment, or a sphere swept along it,
// meet a solid, and at what fraction of the segment. Solids are convex sets of planes belonging to
// models; a map places each model many times (its props and zones), each placement with its
// world-to-model transform. The chunk sorts the placements into a 2-D tree by their ground
// footprints; at load the placements the tree lists go into a grid by their world boxes, which
// keeps a query to the placements near the segment. A placement may carry a key by which the game
// switches its state, and a solid may count only in state 1 or only in state 2 (a gate open or
// closed).
//
// Chunk ("Sight" component, expanded stage): {u32 signature 0x53474854, u32 version 2}, then the
// records 0 (node blob), 1 (placements, 56 bytes each), 2 (model blob) and the end record 255. In
// the stripped stage the chunk is the header and the end tag alone; expanding builds the rest
// from the map's props and zones (SightStrip, StBuild.cpp).
//
// Node blob: nodes at byte offsets, the root at 0; {u32 child 0 offset (at or below the split),
// u32 child 1 offset (above), f32 split (x at even depth, y at odd), u32 count, count x u32
// placement index}; a child offset of 0 is no child. Placement: {u32 model offset, 3 x 4 f32
// world-to-model rows (x' = a x + b y + c z + d), u32 key (0xFFFFFFFF none)}. Model blob: a model
// is {u32 solid count >= 1, solid offsets}; a solid {u32 flags, u32 plane count >= 1, planes of
// {nx, ny, nz, d}}; a point is outside a plane when n.p + d > 0. Solid flags: 0x4 and 0x8 are
// kinds matched against the query's flags (0 asks for 8), 0x1 counts only in state 1, 0x2 only
// in state 2.
//
// Nothing in a chunk is trusted: every offset, index and count is checked at load (children lie
// after their parents, so a damaged tree cannot loop), and a chunk that fails is refused with a
// log line.
//
// One thread: the map's.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/MathTypes.h"

#include <unordered_map>

struct Props;
struct Zones;

constexpr uint32_t SIGHT_SIGNATURE = 0x53474854;
constexpr uint32_t SIGHT_VERSION = 2;
constexpr uint32_t SIGHT_NO_KEY = 0xFFFFFFFF;
constexpr unsigned SIGHT_NODE_BYTES = 16;
constexpr unsigned SIGHT_PLANE_BYTES = 16;

enum : unsigned
{
    SIGHT_TAG_NODES = 0,
    SIGHT_TAG_PLACEMENTS = 1,
    SIGHT_TAG_MODELS = 2,
    SIGHT_TAG_END = 255,
};

enum : uint32_t
{
    SIGHT_SOLID_STATE_1 = 0x1,
    SIGHT_SOLID_STATE_2 = 0x2,
    SIGHT_SOLID_KIND_4 = 0x4,
    SIGHT_SOLID_KIND_8 = 0x8,
    SIGHT_SOLID_KINDS = 0xC,
};

struct StPlacement
{
    uint32_t model;
    float transform[3][4];
    uint32_t key;
};
static_assert(sizeof(StPlacement) == 56);

struct SightData : CRefObject
{
    Rect rect[2] = {};
    TArray<uint8_t> nodes{256};
    TArray<StPlacement> placements{64};
    TArray<uint8_t> models{256};
    std::unordered_map<uint32_t, uint32_t> keys; // key -> placement index
};

// Per placement, what a query touches first, side by side: the world box around its solids'
// corners {x0, y0, z0, x1, y1, z1} worked out at load (infinite when the corners cannot be found;
// a segment without a radius that misses it misses the placement), the query that last tested
// it, and its state.
struct SightSlot
{
    float box[6];
    uint32_t stamp;
    uint32_t state; // 0 at load
};

// What queries walk, built at load beside the chunk: the placements the tree lists, sorted by
// their world boxes into a grid of square cells over the ground (a box into every cell it
// overlaps), each cell's boxes in packets of four, axis by axis, so that they are tested side by
// side. Placements whose boxes are open or span many cells are tested by every query instead.
// Queries with a radius test every placement: see SightQuery.
struct SightBoxPacket
{
    float lo[3][4], hi[3][4];
    uint32_t index[4]; // placements
    uint32_t lanes;    // bit i: lane i holds a placement
    uint32_t pad[3];
};
static_assert(sizeof(SightBoxPacket) == 128);

struct SightGrid
{
    float x0 = 0, y0 = 0;        // the first cell's low corner
    float cell = 1, inverse = 1; // the cells' side and its inverse
    float edge = 0;              // how near a box a cell counts as under it
    uint32_t cols = 0, rows = 0;
    TArray<uint32_t> cellPackets; // cols x rows + 1: cell c's packets are [c], up to [c + 1]
    TArray<SightBoxPacket> packets;
    uint32_t everywhere = 0; // the packets from here on are tested by every query
};

// What the map holds.
struct Sight
{
    SightData* data = nullptr; // one reference
    TArray<SightSlot> slots;   // one per placement
    SightGrid grid;
    uint32_t queryCounter = 0;
};
using SightHandle = Sight;

Sight* SightCreate(const Rect& first, const Rect& second);
// Null when the chunk is refused (logged).
Sight* SightLoad(unsigned bytes, const void* data, const Rect& first, const Rect& second);
void SightDestroy(Sight* sight); // null is ignored
// Whether the segment a-b (swept by a sphere of `radius`) meets a solid whose kind matches
// `flags` (0 means 8); *fraction becomes the fraction of a-b at the first contact (1 without a
// hit). A segment that starts inside a solid is no hit with radius 0 and a hit at 0 with a radius.
// With a radius each plane of a solid moves out by it and only the planes the segment moves
// against narrow its entry, so a solid reaches far beyond its box (r / sin(a / 2) past an edge of
// angle a, and further for segments whose two ends lie inside different planes): such a query
// tests every placement the tree lists, where one without a radius visits only the grid cells
// the segment passes.
bool SightQuery(Sight* sight, const Vec3& a, const Vec3& b, uint32_t flags, float* fraction, float radius);
// Sets the state of the placement that carries the key; an unknown key changes nothing.
void SightSetPlacementState(Sight* sight, uint32_t key, uint32_t state);

// What the expansion places: a model by file name (its solids come from its collision file), its
// placement as the model service builds world matrices, and its key (a prop's id, else none).
struct SightPlacementInput
{
    const char16_t* fileName;
    Vec3 position, forward, up;
    float scale;
    uint32_t key;
};
// The props without the 0x80 flag (keyed by their ids) and the zones' placements of level 2 and up.
void SightGatherPlacements(Props* props, Zones* zones, TArray<SightPlacementInput>* out);
// Appends records 0, 1 and 2 of the expanded chunk for the placements over the map's rectangle.
void SightBuildRecords(const Rect& mapRect, const SightPlacementInput* inputs, unsigned count, TArray<uint8_t>* out);

// The expansion of the stripped chunk: checks its header and end, builds the tree, placements and
// models from the map's props and zones (either may be null) and appends the expanded chunk.
bool SightStrip(const Rect& mapRect, unsigned bytes, const void* stripData, Props* props, Zones* zones,
                TArray<uint8_t>* out);

// The component's map row and services.
void SightRegister();
