// The sight chunk's load, checks and queries.
#include "Engine/Map/Sight/Sight.h"
#include "Engine/Map/Sight/SightLocal.h"

#include "Base/Rtl/Endian.h"
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Log.h"
#include "Engine/Map/Services/MsChunk.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <emmintrin.h>

namespace
{

constexpr float CLIP_EPSILON = 1e-8f;
constexpr unsigned MAX_DEPTH = 64; // a tree of halved rectangles is never this deep

// Copies the bytes instead of casting the pointer, because the offsets in the model blob are not
// checked for alignment.
float IF32(const uint8_t* p)
{
    float value;
    memcpy(&value, p, sizeof(value));
    return value;
}

// Returns false so that a check can log its reason and fail in one statement. SightLoad ignores
// the result and returns null itself.
bool IRefuse(const char* why)
{
    LogMsg(LOG_ERROR, "Sight: %s; the map's sight data is refused", why);
    return false;
}

// Every node reachable from the root fits, lists placements that exist, and names children that lie
// after it.
bool ICheckNodes(const SightData& data)
{
    const uint64_t size = data.nodes.Count();
    // An empty node blob passes: SightQuery answers no hit before it looks at any node.
    if (!size)
        return true;
    struct Visit
    {
        uint32_t offset;
        unsigned depth;
    };
    // An explicit stack replaces recursion, so the depth of the loaded tree never becomes call
    // depth. The root goes in unconditionally because offset 0 in a child field means no child.
    TArray<Visit> stack(16);
    stack.Add({0, 0});
    std::unordered_set<uint32_t> seen;
    while (stack.Count())
    {
        const Visit visit = stack[stack.Count() - 1];
        stack.SetCount(stack.Count() - 1);
        if (visit.depth > MAX_DEPTH)
            return IRefuse("the tree is too deep");
        // Children shared by parents would make a walk of the tree grow with every level.
        if (!seen.insert(visit.offset).second)
            return IRefuse("a node is reached twice");
        // The sum is made in 64 bits, so an offset such as 0xFFFFFFF8 cannot wrap round to a small
        // number and pass. The fields of the node are read only after this test.
        if (visit.offset + (uint64_t)SIGHT_NODE_BYTES > size)
            return IRefuse("a node lies past the node data");
        const uint8_t* node = data.nodes.Ptr() + visit.offset;
        const uint32_t count = LeLoad32(node + 12);
        // The first sum cannot wrap in 32 bits because the test above has already bounded it by
        // the size, and 4ull widens the count's part. A count of 0x40000000 therefore gives 4 GB
        // here and not 0.
        if (visit.offset + SIGHT_NODE_BYTES + 4ull * count > size)
            return IRefuse("a node's placement list lies past the node data");
        for (uint32_t i = 0; i < count; ++i)
            if (LeLoad32(node + SIGHT_NODE_BYTES + 4 * i) >= data.placements.Count())
                return IRefuse("a node names a placement that does not exist");
        for (unsigned c = 0; c < 2; ++c)
        {
            const uint32_t child = LeLoad32(node + 4 * c);
            if (!child)
                continue;
            if (child <= visit.offset)
                return IRefuse("a node's child does not follow it");
            stack.Add({child, visit.depth + 1});
        }
    }
    return true;
}

// Every placement's model and every solid of it fit in the model data.
bool ICheckModels(const SightData& data)
{
    const uint64_t size = data.models.Count();
    const uint8_t* blob = data.models.Ptr();
    // Many placements share a model, so each model offset is walked once, however often it is
    // placed.
    std::unordered_set<uint32_t> checked;
    for (const StPlacement& placement : data.placements)
    {
        if (!checked.insert(placement.model).second)
            continue;
        if (placement.model + 4ull > size)
            return IRefuse("a placement names a model past the model data");
        const uint32_t solids = LeLoad32(blob + placement.model);
        // A model without solids is refused. As in ICheckNodes, the earlier bound on the offset
        // keeps the 32-bit part of this sum from wrapping, and the count is multiplied in 64 bits.
        if (!solids || placement.model + 4 + 4ull * solids > size)
            return IRefuse("a model's solid list does not fit");
        for (uint32_t s = 0; s < solids; ++s)
        {
            const uint32_t solid = LeLoad32(blob + placement.model + 4 + 4 * s);
            if (solid + 8ull > size)
                return IRefuse("a solid lies past the model data");
            const uint32_t planes = LeLoad32(blob + solid + 4);
            // IClipSolid walks this many planes without a bound of its own, so this test is what
            // keeps its reads inside the blob.
            if (!planes || solid + 8 + (uint64_t)SIGHT_PLANE_BYTES * planes > size)
                return IRefuse("a solid's planes do not fit");
        }
    }
    return true;
}

// The world box of every placement: its model's corners (once a model) carried through the
// inverse of the placement's world-to-model transform, widened a little against rounding.
void IComputeBounds(const SightData* data, SightSlot* slots)
{
    const uint8_t* blob = data->models.Ptr();
    // Corners in model space by model offset. An empty list is stored as well and means that they
    // could not be found, so a failing model is not tried again for its other placements.
    std::unordered_map<uint32_t, std::vector<Vec3>> corners;
    for (unsigned i = 0; i < data->placements.Count(); ++i)
    {
        const StPlacement& placement = data->placements[i];
        float* box = slots[i].box;
        const float open[6] = {-INFINITY, -INFINITY, -INFINITY, INFINITY, INFINITY, INFINITY};
        // The box starts open, so each early continue below leaves a box that excludes nothing.
        // IBuildGrid then puts such a placement among those every query tests.
        memcpy(box, open, sizeof(open));
        auto found = corners.find(placement.model);
        if (found == corners.end())
        {
            std::vector<Vec3> points;
            bool ok = true;
            const uint32_t solids = LeLoad32(blob + placement.model);
            for (uint32_t s = 0; s < solids && ok; ++s)
            {
                const uint8_t* solid = blob + LeLoad32(blob + placement.model + 4 + 4 * s);
                const uint32_t count = LeLoad32(solid + 4);
                std::vector<Plane> planes(count);
                // This raw copy needs Plane to have the layout of a plane in the file: four
                // floats, 16 bytes.
                memcpy(planes.data(), solid + 8, count * sizeof(Plane));
                ok = SightSolidCorners(planes.data(), planes.size(), &points);
            }
            // One solid without corners discards those of the whole model. A box around the
            // remaining solids would be too small, and queries would miss hits on the solid left
            // out.
            if (!ok)
                points.clear();
            found = corners.emplace(placement.model, std::move(points)).first;
        }
        if (found->second.empty())
            continue;
        float world[3][4];
        if (!SightInvertAffine(placement.transform, 1e-12, world))
            continue;
        // The limits start inverted, so the first corner sets both. They are kept in double so
        // that rounding in the transform stays small beside the slack added below.
        double lo[3] = {INFINITY, INFINITY, INFINITY}, hi[3] = {-INFINITY, -INFINITY, -INFINITY};
        for (const Vec3& p : found->second)
        {
            for (int axis = 0; axis < 3; ++axis)
            {
                const double w = (double)world[axis][0] * p.x + (double)world[axis][1] * p.y +
                                 (double)world[axis][2] * p.z + world[axis][3];
                lo[axis] = std::min(lo[axis], w);
                hi[axis] = std::max(hi[axis], w);
            }
        }
        bool finite = true;
        for (int axis = 0; axis < 3; ++axis)
            finite &= std::isfinite(lo[axis]) && std::isfinite(hi[axis]);
        if (!finite)
            continue;
        for (int axis = 0; axis < 3; ++axis)
        {
            // The slack grows with the box's size and its distance from the origin, as float error
            // does. For an axis from 1000 to 1010 it is 0.01 + 1e-4 * (10 + 1000 + 1010) = 0.212
            // on either side.
            const double slack = 0.01 + 1e-4 * (hi[axis] - lo[axis] + std::fabs(lo[axis]) + std::fabs(hi[axis]));
            box[axis] = (float)(lo[axis] - slack);
            box[3 + axis] = (float)(hi[axis] + slack);
        }
    }
}

// The segment of a query, set up once for its box tests: start, direction and its inverse.
struct ISegment
{
    float a[3], d[3], inv[3];
};

ISegment IMakeSegment(const Vec3& a, const Vec3& b)
{
    ISegment s = {{a.x, a.y, a.z}, {b.x - a.x, b.y - a.y, b.z - a.z}, {}};
    // An axis without extent gets inverse 0 as a filler, which the box tests never use: they look
    // at the direction first and compare the start with the box's sides instead.
    for (int axis = 0; axis < 3; ++axis)
        s.inv[axis] = s.d[axis] != 0 ? 1.0f / s.d[axis] : 0.0f;
    return s;
}

// Whether the segment can meet the box before fraction `limit`.
bool ISegmentMeetsBox(const float* box, const ISegment& s, float limit)
{
    // The interval [t0, t1] is the part of the segment inside all the axes' slabs so far. Starting
    // t1 at the limit also drops boxes entered too late: with start 0, direction 20 and a box from
    // 10 to 12, the entry is at 0.5, so a limit of 0.4 rejects it. Merely touching a box counts as
    // meeting it.
    float t0 = 0, t1 = limit;
    for (int axis = 0; axis < 3; ++axis)
    {
        const float lo = box[axis], hi = box[3 + axis];
        if (s.d[axis] == 0)
        {
            if (s.a[axis] < lo || s.a[axis] > hi)
                return false;
            continue;
        }
        float ta = (lo - s.a[axis]) * s.inv[axis], tb = (hi - s.a[axis]) * s.inv[axis];
        if (ta > tb)
            std::swap(ta, tb);
        t0 = std::max(t0, ta);
        t1 = std::min(t1, tb);
        if (t0 > t1)
            return false;
    }
    return true;
}

// The payload pointer points into the caller's buffer and nothing is copied. The cursor ends
// behind the payload, so records have to be read in the order they were written.
bool IReadRecord(const uint8_t** cursor, const uint8_t* end, unsigned tag, const uint8_t** payload, uint32_t* bytes)
{
    if (!MsChunkReadTag(MAP_STAGE_BLOATED, cursor, end, tag, bytes))
        return false;
    *payload = *cursor;
    *cursor += *bytes;
    return true;
}

// Both ends of the segment go through here as points, with the fourth column as the translation.
// An affine map keeps fractions along a segment, so a contact found in model space holds unchanged
// for the world segment.
Vec3 ITransform(const float m[3][4], const Vec3& p)
{
    return {m[0][0] * p.x + m[0][1] * p.y + m[0][2] * p.z + m[0][3],
            m[1][0] * p.x + m[1][1] * p.y + m[1][2] * p.z + m[1][3],
            m[2][0] * p.x + m[2][1] * p.y + m[2][2] * p.z + m[2][3]};
}

// The fraction of a-b at which it (or a sphere of radius r along it) enters the convex solid.
bool IClipSolid(const uint8_t* planes, uint32_t count, const Vec3& a, const Vec3& b, float r, float* fraction)
{
    // Planes crossed inwards raise tEnter, planes crossed outwards lower tExit. For a solid from x
    // = 0 to x = 1 and a segment from x = 3 to x = -1, the plane at 1 has distances 2 and -2 and
    // gives entry 0.5; the plane at 0 has -3 and 1 and gives exit 0.75. The hit is at 0.5, where x
    // = 1. The -1 means that no plane has set an entry yet.
    float tEnter = -1.0f, tExit = 1.0f;
    bool startOutside = false, endOutside = false;
    for (uint32_t i = 0; i < count; ++i, planes += SIGHT_PLANE_BYTES)
    {
        const float nx = IF32(planes), ny = IF32(planes + 4), nz = IF32(planes + 8), d = IF32(planes + 12);
        // Taking r off the distance moves the plane outwards by r. In the example above a radius
        // of 0.5 turns 2 and -2 into 1.5 and -2.5, so the entry is 0.375, where x = 1.5.
        const float da = nx * a.x + ny * a.y + nz * a.z + d - r;
        const float db = nx * b.x + ny * b.y + nz * b.z + d - r;
        // Both ends in front of one plane means the whole segment is in front of it, so a convex
        // solid cannot be met.
        if (da > 0 && db > 0)
            return false;
        startOutside |= da > 0;
        endOutside |= db > 0;
        if (da < 0 && db < 0)
            continue;
        // Here da and db differ in sign or one of them is 0. If both are 0 the segment lies in the
        // plane: the second branch divides the epsilon by zero, gets infinity and leaves tExit as
        // it was.
        if (da > db)
            tEnter = std::max(tEnter, (da - CLIP_EPSILON) / (da - db));
        else if (r <= 0)
            tExit = std::min(tExit, (da + CLIP_EPSILON) / (da - db));
    }
    // The start is behind or on all the planes, so there is no entry to compute.
    if (!startOutside)
    {
        if (r <= 0)
            return false;
        *fraction = 0;
        return true;
    }
    // An entry at or after the exit is a miss only when the end is outside. If the end is inside,
    // the segment must have come in, whatever rounding did to the two fractions. With a radius
    // tExit is still 1 here.
    if ((tEnter >= tExit && endOutside) || tEnter <= -1.0f)
        return false;
    *fraction = std::max(tEnter, 0.0f);
    return true;
}

// Placements whose boxes span more cells than this are tested by every query, which bounds the
// grid's size by the placement count.
constexpr unsigned GRID_SPAN_CELLS = 64;
// Sets the cell size from the density. 400 placements over 200 by 200 units give cells of
// sqrt(40000 / 400) = 10 units.
constexpr double GRID_CELLS_PER_PLACEMENT = 1;
// Limits either side of the grid, the spare cells included, and so the table to 1024 x 1024 cells,
// even when a few placements lie very far apart.
constexpr uint32_t GRID_MAX_SIDE = 1024;
// Boxes go into the cells within this fraction of a cell of them (and a little more far from the
// origin), and queries visit the cells so near them, so that rounding at a cell's edge never loses
// one.
constexpr float GRID_EDGE = 1.0f / 256;

// Copies the boxes out of the slots, so these must be final by now. Each call starts a new packet:
// six boxes make two packets, the second with lanes = 3. Its unused lanes hold zeros, which look
// like a box at the origin, so readers must mask with lanes.
void IPackBoxes(const Sight* sight, const uint32_t* indices, size_t count, TArray<SightBoxPacket>* out)
{
    for (size_t first = 0; first < count; first += 4)
    {
        SightBoxPacket packet = {};
        for (size_t lane = 0; lane < 4 && first + lane < count; ++lane)
        {
            const uint32_t index = indices[first + lane];
            const float* box = sight->slots[index].box;
            for (int axis = 0; axis < 3; ++axis)
            {
                packet.lo[axis][lane] = box[axis];
                packet.hi[axis][lane] = box[3 + axis];
            }
            packet.index[lane] = index;
            packet.lanes |= 1u << lane;
        }
        out->Add(packet);
    }
}

// Positions outside the grid are clamped to its first or last cell. With origin 0, inverse 0.1 and
// 22 cells, 57 gives cell 5, 500 gives 21 and -3 gives 0. The comparisons come before the cast
// because converting a float that is out of range to an integer is undefined; the negated test
// also sends a NaN to cell 0.
int32_t ICellOf(const SightGrid& grid, float x, float origin, uint32_t cells)
{
    const float at = (x - origin) * grid.inverse;
    if (!(at >= 0))
        return 0;
    return at >= (float)cells ? (int32_t)cells - 1 : (int32_t)at;
}

// The grid over the placements the tree lists (checked before).
void IBuildGrid(Sight* sight)
{
    // Needs nodes that ICheckNodes has passed, since offsets and indices are followed here without
    // checks, and the boxes from IComputeBounds.
    const SightData* data = sight->data;
    SightGrid& grid = sight->grid;
    std::vector<uint8_t> listed(data->placements.Count());
    std::vector<uint32_t> everywhere, placed; // placements tested by every query, and those in cells
    // The lists of the nodes reachable from the root.
    TArray<uint32_t> stack(16);
    if (data->nodes.Count())
        stack.Add(0);
    while (stack.Count())
    {
        const uint32_t offset = stack[stack.Count() - 1];
        stack.SetCount(stack.Count() - 1);
        const uint8_t* node = data->nodes.Ptr() + offset;
        const uint32_t count = LeLoad32(node + 12);
        for (uint32_t i = 0; i < count; ++i)
        {
            const uint32_t index = LeLoad32(node + SIGHT_NODE_BYTES + 4 * i);
            // Several nodes may list the same placement; it is taken the first time only.
            if (listed[index])
                continue;
            listed[index] = 1;
            const float* box = sight->slots[index].box;
            // Only x and y decide, because the cells divide the ground. A box open in z could
            // still go into cells.
            const bool finite = std::isfinite(box[0]) && std::isfinite(box[1]) && std::isfinite(box[3]) &&
                                std::isfinite(box[4]);
            (finite ? placed : everywhere).push_back(index);
        }
        for (unsigned c = 0; c < 2; ++c)
            if (const uint32_t child = LeLoad32(node + 4 * c))
                stack.Add(child);
    }

    // Without placed boxes cols stays 0, which tells IWalkGrid that there are no cells to walk.
    if (!placed.empty())
    {
        float lo[2] = {INFINITY, INFINITY}, hi[2] = {-INFINITY, -INFINITY};
        for (uint32_t index : placed)
        {
            for (int axis = 0; axis < 2; ++axis)
            {
                lo[axis] = std::min(lo[axis], sight->slots[index].box[axis]);
                hi[axis] = std::max(hi[axis], sight->slots[index].box[3 + axis]);
            }
        }
        // The minimum extent of 1 keeps the cell size above zero when the boxes cover almost no
        // ground.
        const double w = std::max((double)hi[0] - lo[0], 1.0), h = std::max((double)hi[1] - lo[1], 1.0);
        const double target = (double)GRID_CELLS_PER_PLACEMENT * (double)placed.size();
        // One spare cell each way keeps the highest boxes inside the last cell despite rounding.
        const double cell =
            std::max({std::sqrt(w * h / target), w / (GRID_MAX_SIDE - 2), h / (GRID_MAX_SIDE - 2)});
        grid.x0 = lo[0];
        grid.y0 = lo[1];
        grid.cell = (float)cell;
        grid.inverse = (float)(1.0 / cell);
        grid.cols = (uint32_t)std::floor(w / cell) + 2;
        grid.rows = (uint32_t)std::floor(h / cell) + 2;
        const double far = std::max({std::fabs((double)lo[0]), std::fabs((double)lo[1]), std::fabs((double)hi[0]),
                                     std::fabs((double)hi[1])});
        // For cells of 10 units and a farthest coordinate of 5000 this is 10 / 256 + 0.05, about
        // 0.089 units. IWalkGrid widens by the same amount.
        grid.edge = (float)(cell * GRID_EDGE + far * 1e-5);
        // Each placement's cells, counted, then laid out cell by cell.
        const float edge = grid.edge;
        struct Span
        {
            int32_t c0, r0, c1, r1;
        };
        std::vector<Span> spans(placed.size());
        // The one extra entry stays 0, so that after the running sum below the last start equals
        // the total.
        std::vector<uint32_t> counts((size_t)grid.cols * grid.rows + 1);
        for (size_t i = 0; i < placed.size(); ++i)
        {
            const float* box = sight->slots[placed[i]].box;
            Span& s = spans[i];
            s = {ICellOf(grid, box[0] - edge, grid.x0, grid.cols), ICellOf(grid, box[1] - edge, grid.y0, grid.rows),
                 ICellOf(grid, box[3] + edge, grid.x0, grid.cols), ICellOf(grid, box[4] + edge, grid.y0, grid.rows)};
            // For example, a box over 9 by 8 cells covers 72 and leaves the grid, while one over 8
            // by 8 stays.
            if ((uint64_t)(s.c1 - s.c0 + 1) * (uint64_t)(s.r1 - s.r0 + 1) > GRID_SPAN_CELLS)
            {
                everywhere.push_back(placed[i]);
                // An empty span: the loop that fills the cell lists then runs zero times for this
                // placement, in step with the counts it never added to.
                s = {0, 0, -1, -1};
                continue;
            }
            for (int32_t r = s.r0; r <= s.r1; ++r)
                for (int32_t c = s.c0; c <= s.c1; ++c)
                    ++counts[(size_t)r * grid.cols + c];
        }
        // Counts of 2, 0, 3 and the final 0 become starts of 0, 2, 2 and 5, so cell c's entries
        // begin at starts[c].
        std::vector<uint32_t> starts(counts.size());
        uint32_t total = 0;
        for (size_t c = 0; c < counts.size(); ++c)
        {
            starts[c] = total;
            total += counts[c];
        }
        std::vector<uint32_t> cellLists(total);
        // The copy serves as write positions that advance while the lists are filled; starts
        // itself is still needed for packing.
        std::vector<uint32_t> fill = starts;
        for (size_t i = 0; i < placed.size(); ++i)
            for (int32_t r = spans[i].r0; r <= spans[i].r1; ++r)
                for (int32_t c = spans[i].c0; c <= spans[i].c1; ++c)
                    cellLists[fill[(size_t)r * grid.cols + c]++] = placed[i];
        grid.cellPackets.SetCount(grid.cols * grid.rows + 1);
        for (size_t c = 0; c + 1 < counts.size(); ++c)
        {
            // Noted before packing, so an empty cell adds no packet and ends up with the same
            // value as the next cell, an empty range.
            grid.cellPackets[(unsigned)c] = grid.packets.Count();
            IPackBoxes(sight, cellLists.data() + starts[c], counts[c], &grid.packets);
        }
        grid.cellPackets[grid.cols * grid.rows] = grid.packets.Count();
    }
    // Has to be taken after the last cell's packets and before the next call appends the others,
    // since this index is the border between the two groups.
    grid.everywhere = grid.packets.Count();
    IPackBoxes(sight, everywhere.data(), everywhere.size(), &grid.packets);
}

// The state of one query, passed through the walk. t is the nearest hit so far, starting at 1 and
// only falling; the box tests and the walk read it as their limit, so an early hit saves later
// work.
struct IQuery
{
    Sight* sight;
    const SightData* data;
    Vec3 a, b;
    ISegment segment;
    uint32_t flags;
    float radius;
    float t;
    // Box tests four at a time, when the segment's start and direction are finite and every axis
    // is either along none of it (a level segment's z) or has a finite inverse; otherwise one by
    // one on the placements' own boxes.
    bool packed;
    bool flat[3]; // the segment has no extent along the axis
    __m128 start[3], inverse[3];
};

// Clips the segment by the placement's solids once a query.
void IClipPlacement(IQuery* q, uint32_t index)
{
    Sight* sight = q->sight;
    SightSlot& slot = sight->slots[index];
    // A placement lies in every cell its box overlaps, so one query can come to it repeatedly.
    // Stamps are 0 at load and the counter is raised before a query tests anything, so the first
    // query already finds all of them unmarked.
    if (slot.stamp == sight->queryCounter)
        return;
    slot.stamp = sight->queryCounter;
    const StPlacement& placement = q->data->placements[index];
    const uint32_t state = slot.state;
    const Vec3 a = ITransform(placement.transform, q->a), b = ITransform(placement.transform, q->b);
    const uint8_t* blob = q->data->models.Ptr();
    const uint32_t solids = LeLoad32(blob + placement.model);
    for (uint32_t s = 0; s < solids; ++s)
    {
        const uint8_t* solid = blob + LeLoad32(blob + placement.model + 4 + 4 * s);
        const uint32_t solidFlags = LeLoad32(solid);
        if (!(solidFlags & q->flags & SIGHT_SOLID_KINDS))
            continue;
        // In state 0, as after loading, a solid with either state bit is passed over. A solid with
        // both bits never counts, as the state cannot be 1 and 2 at once.
        if (((solidFlags & SIGHT_SOLID_STATE_1) && state != 1) || ((solidFlags & SIGHT_SOLID_STATE_2) && state != 2))
            continue;
        float f;
        if (IClipSolid(solid + 8, LeLoad32(solid + 4), a, b, q->radius, &f))
            q->t = std::min(q->t, f);
    }
}

// The lanes of a packet whose boxes the segment meets before the nearest hit so far: the slab
// test of ISegmentMeetsBox, four boxes at once.
unsigned IPacketLanesMet(const IQuery* q, const SightBoxPacket& packet)
{
    __m128 t0 = _mm_setzero_ps(), t1 = _mm_set1_ps(q->t);
    // All bits set, that is, all four lanes still possible. Axes without extent clear lanes here,
    // while the other axes narrow t0 and t1.
    __m128 inside = _mm_castsi128_ps(_mm_set1_epi32(-1));
    for (int axis = 0; axis < 3; ++axis)
    {
        const __m128 lo = _mm_loadu_ps(packet.lo[axis]);
        const __m128 hi = _mm_loadu_ps(packet.hi[axis]);
        if (q->flat[axis])
        {
            inside = _mm_and_ps(inside, _mm_and_ps(_mm_cmple_ps(lo, q->start[axis]), _mm_cmple_ps(q->start[axis], hi)));
            continue;
        }
        const __m128 ta = _mm_mul_ps(_mm_sub_ps(lo, q->start[axis]), q->inverse[axis]);
        const __m128 tb = _mm_mul_ps(_mm_sub_ps(hi, q->start[axis]), q->inverse[axis]);
        t0 = _mm_max_ps(t0, _mm_min_ps(ta, tb));
        t1 = _mm_min_ps(t1, _mm_max_ps(ta, tb));
    }
    // The sign bits of the comparison become a four-bit mask. The packet's own lanes remove the
    // zero-filled ones, whose boxes a segment near the origin would meet.
    return (unsigned)_mm_movemask_ps(_mm_and_ps(inside, _mm_cmple_ps(t0, t1))) & packet.lanes;
}

void ITestPackets(IQuery* q, uint32_t first, uint32_t end)
{
    const SightBoxPacket* packets = q->sight->grid.packets.Ptr();
    for (uint32_t p = first; p < end; ++p)
    {
        const SightBoxPacket& packet = packets[p];
        if (q->packed)
        {
            // The mask is worked out once per packet, so a hit in one lane does not drop the
            // others. That costs at most a few needless clips, since IClipPlacement keeps the
            // minimum. lanes &= lanes - 1 clears the lowest set bit: 1010 becomes 1000, then 0.
            for (unsigned lanes = IPacketLanesMet(q, packet); lanes; lanes &= lanes - 1)
                IClipPlacement(q, packet.index[__builtin_ctz(lanes)]);
            continue;
        }
        for (unsigned lanes = packet.lanes; lanes; lanes &= lanes - 1)
        {
            const uint32_t index = packet.index[__builtin_ctz(lanes)];
            if (ISegmentMeetsBox(q->sight->slots[index].box, q->segment, q->t))
                IClipPlacement(q, index);
        }
    }
}

// Every placement the grid holds, without box tests: what a query with a radius hits is bounded by
// no box around the solids (Sight.h).
void ITestEvery(IQuery* q)
{
    // Goes over the cells' packets and those behind them alike. Placements repeated in several
    // cells are clipped once, thanks to the stamp.
    for (const SightBoxPacket& packet : q->sight->grid.packets)
        for (unsigned lanes = packet.lanes; lanes; lanes &= lanes - 1)
            IClipPlacement(q, packet.index[__builtin_ctz(lanes)]);
}

// The cells the segment passes, in slabs of cells across its longer ground axis taken in its
// direction: a slab whose part of the segment starts beyond the nearest hit so far ends the walk,
// since nothing after it can be nearer. For queries without a radius, whose hits lie in the
// solids.
void IWalkGrid(IQuery* q)
{
    const SightGrid& grid = q->sight->grid;
    // These come first because they have to be tested anyway, and a hit among them can end the
    // walk sooner.
    ITestPackets(q, grid.everywhere, grid.packets.Count());
    if (!grid.cols)
        return;
    const ISegment& s = q->segment;
    bool finite = true;
    for (int axis = 0; axis < 3; ++axis)
        finite &= std::isfinite(s.a[axis]) && std::isfinite(s.d[axis]);
    // Cell positions cannot be worked out from an infinity or a NaN, so all the cells' packets are
    // tested. With the call above, that covers the whole grid.
    if (!finite)
    {
        ITestPackets(q, 0, grid.everywhere);
        return;
    }
    // Stepping along the longer axis keeps the segment's part within a slab short on the other
    // axis, so few cells are visited per slab.
    const unsigned major = std::fabs(s.d[0]) >= std::fabs(s.d[1]) ? 0 : 1, minor = major ^ 1;
    const float origin[2] = {grid.x0, grid.y0};
    const uint32_t cells[2] = {grid.cols, grid.rows};
    const float w = grid.edge;
    const float from = std::min(s.a[major], s.a[major] + s.d[major]) - w;
    const float to = std::max(s.a[major], s.a[major] + s.d[major]) + w;
    const float end = origin[major] + grid.cell * (float)cells[major];
    // This test is needed because ICellOf clamps: a segment wholly beside the grid would otherwise
    // be walked through its border cells.
    if (to < origin[major] || from > end)
        return;
    const int32_t first = ICellOf(grid, from, origin[major], cells[major]);
    const int32_t last = ICellOf(grid, to, origin[major], cells[major]);
    const int32_t step = s.d[major] < 0 ? -1 : 1;
    for (int32_t i = step > 0 ? first : last;; i += step)
    {
        // The part of the segment within the slab, widened.
        float t0 = 0, t1 = 1;
        // The major direction is 0 only when both ground directions are, as for a vertical
        // segment. The whole segment then lies over the same few cells, so t0 and t1 stay 0 and 1.
        if (s.d[major] != 0)
        {
            // With cells of 10 from origin 0 and the widening left out, a segment from x = 5 to 45
            // crosses slab 2, from 20 to 30, between t = 0.375 and 0.625. If y runs from 0 to 16
            // meanwhile, it goes from 6 to 10 there, so rows 0 and 1 are visited.
            const float lo = origin[major] + grid.cell * (float)i - w, hi = lo + grid.cell + 2 * w;
            float ta = (lo - s.a[major]) / s.d[major], tb = (hi - s.a[major]) / s.d[major];
            if (ta > tb)
                std::swap(ta, tb);
            t0 = std::max(ta, 0.0f);
            t1 = std::min(tb, 1.0f);
        }
        if (t0 >= q->t)
            break;
        // Slabs taken in only through the widening or the clamping may hold no part of the
        // segment; they are skipped without ending the walk.
        if (t0 <= t1)
        {
            const float m0 = s.a[minor] + t0 * s.d[minor], m1 = s.a[minor] + t1 * s.d[minor];
            const int32_t j0 = ICellOf(grid, std::min(m0, m1) - w, origin[minor], cells[minor]);
            const int32_t j1 = ICellOf(grid, std::max(m0, m1) + w, origin[minor], cells[minor]);
            const int32_t jStep = s.d[minor] < 0 ? -1 : 1;
            for (int32_t j = jStep > 0 ? j0 : j1;; j += jStep)
            {
                // Must match the layout of IBuildGrid, row times cols plus column, whichever axis
                // is the major one.
                const uint32_t cell = major == 0 ? (uint32_t)j * grid.cols + (uint32_t)i : (uint32_t)i * grid.cols + (uint32_t)j;
                ITestPackets(q, grid.cellPackets[cell], grid.cellPackets[cell + 1]);
                // The end is tested after the work so that the last cell is included in either
                // direction; the outer loop ends the same way.
                if (j == (jStep > 0 ? j1 : j0))
                    break;
            }
        }
        if (i == (step > 0 ? last : first))
            break;
    }
}

} // namespace

// The result has no nodes, slots or grid yet, so a query on it finds nothing. The reference taken
// here is the one SightDestroy gives back.
Sight* SightCreate(const Rect& first, const Rect& second)
{
    Sight* sight = new Sight;
    sight->data = new SightData;
    sight->data->IncRef();
    sight->data->rect[0] = first;
    sight->data->rect[1] = second;
    return sight;
}

void SightDestroy(Sight* sight)
{
    if (!sight)
        return;
    sight->data->DecRef();
    delete sight;
}

Sight* SightLoad(unsigned bytes, const void* bloatData, const Rect& first, const Rect& second)
{
    ASSERT_TEXT(bloatData || !bytes, "bloatData || !bloatDataLength");
    const uint8_t* cursor = (const uint8_t*)bloatData;
    const uint8_t* const end = cursor + bytes;
    // The size is tested first, so a short or null buffer is refused before any of it is read.
    if (bytes < 8 || LeLoad32(cursor) != SIGHT_SIGNATURE || LeLoad32(cursor + 4) != SIGHT_VERSION)
    {
        IRefuse("the header is not a sight header of version 2");
        return nullptr;
    }
    cursor += 8;
    const uint8_t *nodes, *placements, *models;
    uint32_t nodeBytes, placementBytes, modelBytes;
    if (!IReadRecord(&cursor, end, SIGHT_TAG_NODES, &nodes, &nodeBytes) ||
        !IReadRecord(&cursor, end, SIGHT_TAG_PLACEMENTS, &placements, &placementBytes) ||
        !IReadRecord(&cursor, end, SIGHT_TAG_MODELS, &models, &modelBytes))
    {
        IRefuse("a record is missing or cut short");
        return nullptr;
    }
    if (placementBytes % sizeof(StPlacement))
    {
        IRefuse("the placement record is not a whole number of placements");
        return nullptr;
    }
    uint32_t endBytes = 0;
    if (!MsChunkReadTag(MAP_STAGE_BLOATED, &cursor, end, SIGHT_TAG_END, &endBytes))
    {
        IRefuse("the end record is missing");
        return nullptr;
    }

    // Created only once the records have been read, so the refusals above have nothing to release.
    // Those from here on must go through SightDestroy.
    Sight* sight = SightCreate(first, second);
    SightData* data = sight->data;
    data->nodes.Append(nodes, nodeBytes);
    const unsigned placementCount = placementBytes / (unsigned)sizeof(StPlacement);
    data->placements.SetCount(placementCount);
    if (placementCount)
        memcpy(data->placements.Ptr(), placements, placementBytes);
    data->models.Append(models, modelBytes);
    // Has to come before the boxes and the grid are built, and after the placements are copied,
    // because both checks look them up.
    if (!ICheckNodes(*data) || !ICheckModels(*data))
    {
        SightDestroy(sight);
        return nullptr;
    }
    // emplace keeps the first entry, so if two placements carry the same key, only the one with
    // the lower index is switched by it.
    for (unsigned i = 0; i < placementCount; ++i)
        if (data->placements[i].key != SIGHT_NO_KEY)
            data->keys.emplace(data->placements[i].key, i);
    sight->slots.SetCountZero(placementCount);
    // The order matters: the grid sorts and copies the boxes that this call writes into the slots.
    IComputeBounds(data, sight->slots.Ptr());
    IBuildGrid(sight);
    return sight;
}

bool SightQuery(Sight* sight, const Vec3& a, const Vec3& b, uint32_t flags, float* fraction, float radius)
{
    ASSERT_TEXT(sight, "sight");
    *fraction = 1.0f;
    const SightData* data = sight->data;
    if (!data->nodes.Count())
        return false;
    IQuery q = {sight, data, a, b, IMakeSegment(a, b), flags ? flags : SIGHT_SOLID_KIND_8, radius, 1.0f, true, {},
                {}, {}};
    for (int axis = 0; axis < 3; ++axis)
    {
        const ISegment& s = q.segment;
        q.flat[axis] = s.d[axis] == 0;
        // A direction of 1e-39 is not 0, yet its inverse overflows to infinity. A box side exactly
        // at the start would then give 0 times infinity, a NaN, in the four-lane test, so such
        // segments take the one-by-one path.
        q.packed &= std::isfinite(s.a[axis]) && std::isfinite(s.d[axis]) && (q.flat[axis] || std::isfinite(s.inv[axis]));
        q.start[axis] = _mm_set1_ps(s.a[axis]);
        q.inverse[axis] = _mm_set1_ps(s.inv[axis]);
    }
    // Makes the stamps of the previous query stale at once, without a pass over the slots.
    ++sight->queryCounter;
    // A radius (or one that is no number) makes the solids reach beyond their boxes.
    if (radius <= 0)
        IWalkGrid(&q);
    else
        ITestEvery(&q);
    *fraction = q.t;
    // A contact whose fraction comes out as exactly 1, at the segment's very end, counts as no
    // hit.
    return q.t < 1.0f;
}

void SightSetPlacementState(Sight* sight, uint32_t key, uint32_t state)
{
    ASSERT_TEXT(sight, "sight");
    // The new state takes effect with the next query, which reads it from the slot. Boxes and grid
    // need no rebuild, because IComputeBounds surrounds a model's solids without regard to their
    // state flags.
    const auto found = sight->data->keys.find(key);
    if (found != sight->data->keys.end())
        sight->slots[found->second].state = state;
}
