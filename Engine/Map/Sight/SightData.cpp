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

#include <xmmintrin.h>

namespace
{

constexpr float CLIP_EPSILON = 1e-8f;
constexpr unsigned MAX_DEPTH = 64; // a tree of halved rectangles is never this deep

float IF32(const uint8_t* p)
{
    float value;
    memcpy(&value, p, sizeof(value));
    return value;
}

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
    if (!size)
        return true;
    struct Visit
    {
        uint32_t offset;
        unsigned depth;
    };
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
        if (visit.offset + (uint64_t)SIGHT_NODE_BYTES > size)
            return IRefuse("a node lies past the node data");
        const uint8_t* node = data.nodes.Ptr() + visit.offset;
        const uint32_t count = LeLoad32(node + 12);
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
    std::unordered_set<uint32_t> checked;
    for (const StPlacement& placement : data.placements)
    {
        if (!checked.insert(placement.model).second)
            continue;
        if (placement.model + 4ull > size)
            return IRefuse("a placement names a model past the model data");
        const uint32_t solids = LeLoad32(blob + placement.model);
        if (!solids || placement.model + 4 + 4ull * solids > size)
            return IRefuse("a model's solid list does not fit");
        for (uint32_t s = 0; s < solids; ++s)
        {
            const uint32_t solid = LeLoad32(blob + placement.model + 4 + 4 * s);
            if (solid + 8ull > size)
                return IRefuse("a solid lies past the model data");
            const uint32_t planes = LeLoad32(blob + solid + 4);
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
    std::unordered_map<uint32_t, std::vector<Vec3>> corners;
    for (unsigned i = 0; i < data->placements.Count(); ++i)
    {
        const StPlacement& placement = data->placements[i];
        float* box = slots[i].box;
        const float open[6] = {-INFINITY, -INFINITY, -INFINITY, INFINITY, INFINITY, INFINITY};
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
                memcpy(planes.data(), solid + 8, count * sizeof(Plane));
                ok = SightSolidCorners(planes.data(), planes.size(), &points);
            }
            if (!ok)
                points.clear();
            found = corners.emplace(placement.model, std::move(points)).first;
        }
        if (found->second.empty())
            continue;
        float world[3][4];
        if (!SightInvertAffine(placement.transform, 1e-12, world))
            continue;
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
    for (int axis = 0; axis < 3; ++axis)
        s.inv[axis] = s.d[axis] != 0 ? 1.0f / s.d[axis] : 0.0f;
    return s;
}

// Whether the segment, widened by r, can meet the box before fraction `limit`.
bool ISegmentMeetsBox(const float* box, const ISegment& s, float r, float limit)
{
    float t0 = 0, t1 = limit;
    for (int axis = 0; axis < 3; ++axis)
    {
        const float lo = box[axis] - r, hi = box[3 + axis] + r;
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

bool IReadRecord(const uint8_t** cursor, const uint8_t* end, unsigned tag, const uint8_t** payload, uint32_t* bytes)
{
    if (!MsChunkReadTag(MAP_STAGE_BLOATED, cursor, end, tag, bytes))
        return false;
    *payload = *cursor;
    *cursor += *bytes;
    return true;
}

Vec3 ITransform(const float m[3][4], const Vec3& p)
{
    return {m[0][0] * p.x + m[0][1] * p.y + m[0][2] * p.z + m[0][3],
            m[1][0] * p.x + m[1][1] * p.y + m[1][2] * p.z + m[1][3],
            m[2][0] * p.x + m[2][1] * p.y + m[2][2] * p.z + m[2][3]};
}

// The fraction of a-b at which it (or a sphere of radius r along it) enters the convex solid.
bool IClipSolid(const uint8_t* planes, uint32_t count, const Vec3& a, const Vec3& b, float r, float* fraction)
{
    float tEnter = -1.0f, tExit = 1.0f;
    bool startOutside = false, endOutside = false;
    for (uint32_t i = 0; i < count; ++i, planes += SIGHT_PLANE_BYTES)
    {
        const float nx = IF32(planes), ny = IF32(planes + 4), nz = IF32(planes + 8), d = IF32(planes + 12);
        const float da = nx * a.x + ny * a.y + nz * a.z + d - r;
        const float db = nx * b.x + ny * b.y + nz * b.z + d - r;
        if (da > 0 && db > 0)
            return false;
        startOutside |= da > 0;
        endOutside |= db > 0;
        if (da < 0 && db < 0)
            continue;
        if (da > db)
            tEnter = std::max(tEnter, (da - CLIP_EPSILON) / (da - db));
        else if (r <= 0)
            tExit = std::min(tExit, (da + CLIP_EPSILON) / (da - db));
    }
    if (!startOutside)
    {
        if (r <= 0)
            return false;
        *fraction = 0;
        return true;
    }
    if ((tEnter >= tExit && endOutside) || tEnter <= -1.0f)
        return false;
    *fraction = std::max(tEnter, 0.0f);
    return true;
}

// The tree decoded for queries (SightNode, SightBoxPacket): the blob's nodes, checked, given
// indices as they are reached, and each node's placements with their world boxes in packets of
// four.
void IDecodeTree(Sight* sight)
{
    const SightData* data = sight->data;
    if (!data->nodes.Count())
        return;
    struct Item
    {
        uint32_t offset, index;
    };
    TArray<Item> stack(16);
    sight->nodes.SetCountZero(1);
    stack.Add({0, 0});
    while (stack.Count())
    {
        const Item item = stack[stack.Count() - 1];
        stack.SetCount(stack.Count() - 1);
        const uint8_t* node = data->nodes.Ptr() + item.offset;
        const uint32_t count = LeLoad32(node + 12);
        SightNode decoded = {{0, 0}, IF32(node + 8), sight->packets.Count(), (count + 3) / 4};
        for (uint32_t first = 0; first < count; first += 4)
        {
            SightBoxPacket packet = {};
            for (uint32_t lane = 0; lane < 4 && first + lane < count; ++lane)
            {
                const uint32_t index = LeLoad32(node + SIGHT_NODE_BYTES + 4 * (first + lane));
                const float* box = sight->slots[index].box;
                for (int axis = 0; axis < 3; ++axis)
                {
                    packet.lo[axis][lane] = box[axis];
                    packet.hi[axis][lane] = box[3 + axis];
                }
                packet.index[lane] = index;
                packet.lanes |= 1u << lane;
            }
            sight->packets.Add(packet);
        }
        for (unsigned c = 0; c < 2; ++c)
            if (const uint32_t child = LeLoad32(node + 4 * c))
            {
                decoded.child[c] = sight->nodes.Count();
                sight->nodes.Add({});
                stack.Add({child, decoded.child[c]});
            }
        sight->nodes[item.index] = decoded;
    }
}

struct IQuery
{
    Sight* sight;
    const SightData* data;
    Vec3 a, b;
    ISegment segment;
    uint32_t flags;
    float radius;
    float t;
    // The segment's box tests four at a time, when its start, direction and their inverse are all
    // finite and the radius is too; otherwise one by one on the placements' own boxes, which
    // handles a direction without one of the axes.
    bool packed;
    __m128 start[3], inverse[3], widen;
};

// Clips the segment by the placement's solids once a query.
void IClipPlacement(IQuery* q, uint32_t index)
{
    Sight* sight = q->sight;
    SightSlot& slot = sight->slots[index];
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
        if (((solidFlags & SIGHT_SOLID_STATE_1) && state != 1) || ((solidFlags & SIGHT_SOLID_STATE_2) && state != 2))
            continue;
        float f;
        if (IClipSolid(solid + 8, LeLoad32(solid + 4), a, b, q->radius, &f))
            q->t = std::min(q->t, f);
    }
}

// The lanes of a packet whose boxes (widened by the radius) the segment meets before the nearest
// hit so far: the slab test of ISegmentMeetsBox, four boxes at once.
unsigned IPacketLanesMet(const IQuery* q, const SightBoxPacket& packet)
{
    __m128 t0 = _mm_setzero_ps(), t1 = _mm_set1_ps(q->t);
    for (int axis = 0; axis < 3; ++axis)
    {
        const __m128 lo = _mm_sub_ps(_mm_loadu_ps(packet.lo[axis]), q->widen);
        const __m128 hi = _mm_add_ps(_mm_loadu_ps(packet.hi[axis]), q->widen);
        const __m128 ta = _mm_mul_ps(_mm_sub_ps(lo, q->start[axis]), q->inverse[axis]);
        const __m128 tb = _mm_mul_ps(_mm_sub_ps(hi, q->start[axis]), q->inverse[axis]);
        t0 = _mm_max_ps(t0, _mm_min_ps(ta, tb));
        t1 = _mm_min_ps(t1, _mm_max_ps(ta, tb));
    }
    return (unsigned)_mm_movemask_ps(_mm_cmple_ps(t0, t1)) & packet.lanes;
}

void ITestNode(IQuery* q, const SightNode& node)
{
    const SightBoxPacket* packet = q->sight->packets.Ptr() + node.firstPacket;
    for (uint32_t p = 0; p < node.packetCount; ++p, ++packet)
    {
        if (q->packed)
        {
            for (unsigned lanes = IPacketLanesMet(q, *packet); lanes; lanes &= lanes - 1)
                IClipPlacement(q, packet->index[__builtin_ctz(lanes)]);
            continue;
        }
        for (unsigned lanes = packet->lanes; lanes; lanes &= lanes - 1)
        {
            const uint32_t index = packet->index[__builtin_ctz(lanes)];
            if (ISegmentMeetsBox(q->sight->slots[index].box, q->segment, q->radius, q->t))
                IClipPlacement(q, index);
        }
    }
}

// The part [t0, t1] of the query's segment steers the descent: placements are always tested with
// the whole segment. The child holding the part's start is searched first (the other waits on the
// stack), and a part that starts beyond the nearest hit found so far is not searched at all:
// nothing there can be nearer.
void IDescend(IQuery* q)
{
    struct Part
    {
        uint32_t node, axis;
        float t0, t1;
    };
    // Every level leaves at most one part waiting, and the tree is at most MAX_DEPTH deep.
    Part stack[MAX_DEPTH + 2];
    unsigned waiting = 0;
    stack[waiting++] = {0, 0, 0.0f, 1.0f};
    const SightNode* nodes = q->sight->nodes.Ptr();
    const ISegment& s = q->segment;
    const float r = q->radius;
    while (waiting)
    {
        Part part = stack[--waiting];
        while (part.t0 < q->t)
        {
            const SightNode& node = nodes[part.node];
            ITestNode(q, node);
            const unsigned axis = part.axis, next = axis ^ 1;
            const float da = s.a[axis] + part.t0 * s.d[axis] - node.split;
            const float db = s.a[axis] + part.t1 * s.d[axis] - node.split;
            uint32_t nearChild, farChild;
            float cut;
            if (da > r && db > r)
            {
                nearChild = node.child[1];
                farChild = 0;
                cut = part.t1;
            }
            else if (da <= -r && db <= -r)
            {
                nearChild = node.child[0];
                farChild = 0;
                cut = part.t1;
            }
            else
            {
                nearChild = da <= 0 ? node.child[0] : node.child[1];
                farChild = da <= 0 ? node.child[1] : node.child[0];
                cut = (r > 0 || da == db) ? part.t0 : part.t0 + da / (da - db) * (part.t1 - part.t0);
                if (farChild)
                    stack[waiting++] = {farChild, next, cut, part.t1};
                if (r > 0 || da == db)
                    cut = part.t1;
            }
            if (!nearChild)
                break;
            part = {nearChild, next, part.t0, cut};
        }
    }
}

} // namespace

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

    Sight* sight = SightCreate(first, second);
    SightData* data = sight->data;
    data->nodes.Append(nodes, nodeBytes);
    const unsigned placementCount = placementBytes / (unsigned)sizeof(StPlacement);
    data->placements.SetCount(placementCount);
    if (placementCount)
        memcpy(data->placements.Ptr(), placements, placementBytes);
    data->models.Append(models, modelBytes);
    if (!ICheckNodes(*data) || !ICheckModels(*data))
    {
        SightDestroy(sight);
        return nullptr;
    }
    for (unsigned i = 0; i < placementCount; ++i)
        if (data->placements[i].key != SIGHT_NO_KEY)
            data->keys.emplace(data->placements[i].key, i);
    sight->slots.SetCountZero(placementCount);
    IComputeBounds(data, sight->slots.Ptr());
    IDecodeTree(sight);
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
                {}, _mm_set1_ps(radius)};
    q.packed = std::isfinite(radius);
    for (int axis = 0; axis < 3; ++axis)
    {
        q.packed &= std::isfinite(q.segment.a[axis]) && std::isfinite(q.segment.inv[axis]) && q.segment.inv[axis] != 0;
        q.start[axis] = _mm_set1_ps(q.segment.a[axis]);
        q.inverse[axis] = _mm_set1_ps(q.segment.inv[axis]);
    }
    ++sight->queryCounter;
    IDescend(&q);
    *fraction = q.t;
    return q.t < 1.0f;
}

void SightSetPlacementState(Sight* sight, uint32_t key, uint32_t state)
{
    ASSERT_TEXT(sight, "sight");
    const auto found = sight->data->keys.find(key);
    if (found != sight->data->keys.end())
        sight->slots[found->second].state = state;
}
