// Edge-collapse mesh reduction under position and texture-coordinate quadrics.
//
// Faces keep their slots; each face knows the edge record of each of its three sides, and each
// vertex the list of its corners, so edges are found by walking the few faces around a vertex
// instead of through a table. The queue holds lower bounds: a cost that rose is put right when
// its edge reaches the top, a cost that fell is queued again at once. The validity of a collapse
// (faces turned over or flattened, texture area lost) only ever raises a cost, so it is judged
// when an edge reaches the top, on the mesh as it then stands.
#include "Engine/Services/MeshReduce/MeshReduce.h"
#include "Engine/Services/MeshReduce/MeshReduceLocal.h"
#include "Engine/Services/MeshReduce/MeshReduceQuadric.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Math.h"
#include "Engine/Gr/GrFvf.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace
{

constexpr uint32_t MR_NONE = 0xFFFFFFFFu;
constexpr float MR_INFINITY = std::numeric_limits<float>::infinity();

enum : uint8_t
{
    MR_EDGE_BORDER = 2,
    MR_EDGE_SEAM = 4,
};

struct MrEdge
{
    uint32_t v0, v1;   // v0 < v1; MR_NONE when the record is free
    float cost;        // the quadric cost, kept current
    float key;         // the key of the edge's entry in the queue
    uint32_t collapse; // the vertex the collapse removes
    uint32_t uses;     // face sides that are this edge
    uint32_t stamp;
    uint8_t flags;
};

struct MrVertex
{
    Vec3 pos;
    Vec2 uv;
    MeshReduceQuadric q;
    MeshReduceUvQuadric u;
    Vec3 surface;        // summed normals of the input faces the vertex stands for
    uint32_t cornerHead; // the vertex's corner list
    uint32_t group;      // twin group, MR_NONE for none
    uint8_t locked, dead;
};

struct MrCorner
{
    uint32_t vertex;
    uint32_t edge; // the side from this corner to the next one of its face
    uint32_t next, prev;
};

struct MrEntry
{
    float key;
    uint32_t edge, gen;
};

Vec3 ISub(const Vec3& a, const Vec3& b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

Vec3 ICross(const Vec3& a, const Vec3& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

float IDot(const Vec3& a, const Vec3& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

float ITexArea(const Vec2& a, const Vec2& b, const Vec2& c)
{
    const float ux = c.x - a.x, uy = c.y - a.y, wx = b.x - a.x, wy = b.y - a.y;
    return 0.5f * std::fabs(ux * wy - uy * wx);
}

class CMeshReducer
{
public:
    void Build(uint32_t fvf, unsigned vertexCount, const void* vertices, unsigned indexCount,
               const uint16_t* indices, const MeshReduceAdjacency& adj, float borderWeight,
               float seamWeight);
    void Lock(unsigned lockCount, const uint16_t* lockList);
    // Queues every edge; then Reduce collapses until its limit. A reduction by error may go on
    // with a higher bound: the steps up to the lower bound's stop are those of a run to the higher
    // one, since the stop itself changes nothing.
    void Queue();
    void Reduce(bool byError, float maxError, unsigned maxCollapses);
    void Write(TArray<uint16_t>* out) const;

private:
    // A collapse that turns a face over (against its normal before, or against the input faces
    // its corners stand for) is refused; one that flattens a face, or loses texture area, costs
    // four times as much.
    enum Validity
    {
        MR_VALID,
        MR_PENALTY,
        MR_TURNS_OVER,
    };

    // Faces, corners and edges.
    uint32_t Corner(uint32_t f, unsigned k) const { return m_c[3 * f + k].vertex; }
    void LinkCorner(uint32_t corner, uint32_t vertex);
    void UnlinkCorner(uint32_t corner);
    uint32_t FindEdge(uint32_t a, uint32_t b) const;
    bool HasFace(uint32_t a, uint32_t b, uint32_t c) const;
    uint32_t NewEdge(uint32_t a, uint32_t b);
    uint32_t UseEdge(uint32_t a, uint32_t b);
    void ReleaseEdge(uint32_t e);
    void RemoveFace(uint32_t f);
    void MoveCorner(uint32_t corner, uint32_t v, uint32_t u);

    // The queue of edges, smallest key first.
    void Push(uint32_t e, float key);
    void PopTop();
    void Compact();
    void Heapify();
    void SiftUp(unsigned i);
    void SiftDown(unsigned i);

    // Costs.
    void ComputeCost(uint32_t e);
    float ValidatedCost(uint32_t e) const;
    Validity IsCollapseValid(uint32_t v, uint32_t target) const;

    // Collapses.
    template <typename Visit>
    void ForEachTwinEdge(uint32_t e, Visit visit) const;
    void CollapseEdge(uint32_t v, uint32_t u);
    void MergeVertex(uint32_t v, uint32_t u);
    uint32_t PickTwin(uint32_t w, uint32_t u) const;
    void UpdateEdgesAround(uint32_t u);

    // Members of a vertex's twin group (the vertex alone when it has none).
    const uint32_t* GroupBegin(uint32_t v) const
    {
        const uint32_t g = m_v[v].group;
        return g == MR_NONE ? &m_self[v] : m_groupMembers.Ptr() + m_groupStart[g];
    }
    const uint32_t* GroupEnd(uint32_t v) const
    {
        const uint32_t g = m_v[v].group;
        return g == MR_NONE ? &m_self[v] + 1 : m_groupMembers.Ptr() + m_groupStart[g] + m_groupSize[g];
    }

    unsigned m_vertexCount = 0;
    bool m_hasUv = false;
    TArray<MrVertex> m_vertexArray{1024};
    MrVertex* m_v = nullptr;
    TArray<uint32_t> m_self{1024};
    TArray<uint32_t> m_groupStart{256}, m_groupSize{256}, m_groupMembers{1024};

    TArray<MrCorner> m_cornerArray{1024}; // three per face
    MrCorner* m_c = nullptr;
    TArray<uint8_t> m_faceAlive{1024};

    TArray<MrEdge> m_edges{1024};
    // Per edge record: the queue entry of this generation is the edge's own. Apart from the
    // records, so that the queue's stale entries are told without touching them.
    TArray<uint32_t> m_gen{1024};
    TArray<uint32_t> m_freeEdges{1024};
    TArray<MrEntry> m_heap{1024};
    unsigned m_heapLimit = 0; // entries before the stale ones are dropped
    uint32_t m_stamp = 0;
};

void CMeshReducer::LinkCorner(uint32_t corner, uint32_t vertex)
{
    m_c[corner].vertex = vertex;
    m_c[corner].prev = MR_NONE;
    m_c[corner].next = m_v[vertex].cornerHead;
    if (m_v[vertex].cornerHead != MR_NONE)
        m_c[m_v[vertex].cornerHead].prev = corner;
    m_v[vertex].cornerHead = corner;
}

void CMeshReducer::UnlinkCorner(uint32_t corner)
{
    const uint32_t prev = m_c[corner].prev, next = m_c[corner].next;
    if (prev != MR_NONE)
        m_c[prev].next = next;
    else
        m_v[m_c[corner].vertex].cornerHead = next;
    if (next != MR_NONE)
        m_c[next].prev = prev;
}

// The edge between a and b through the faces around a, or MR_NONE.
uint32_t CMeshReducer::FindEdge(uint32_t a, uint32_t b) const
{
    for (uint32_t c = m_v[a].cornerHead; c != MR_NONE; c = m_c[c].next)
    {
        const uint32_t f = c / 3, k = c % 3;
        const unsigned next = k == 2 ? 0 : k + 1, prev = k == 0 ? 2 : k - 1;
        if (Corner(f, next) == b)
            return m_c[3 * f + k].edge;
        if (Corner(f, prev) == b)
            return m_c[3 * f + prev].edge;
    }
    return MR_NONE;
}

// Whether a live face holds a, b and c.
bool CMeshReducer::HasFace(uint32_t a, uint32_t b, uint32_t c) const
{
    for (uint32_t corner = m_v[a].cornerHead; corner != MR_NONE; corner = m_c[corner].next)
    {
        const uint32_t f = corner / 3, k = corner % 3;
        const uint32_t x = Corner(f, k == 2 ? 0 : k + 1), y = Corner(f, k == 0 ? 2 : k - 1);
        if ((x == b && y == c) || (x == c && y == b))
            return true;
    }
    return false;
}

uint32_t CMeshReducer::NewEdge(uint32_t a, uint32_t b)
{
    uint32_t index;
    if (m_freeEdges.Count())
        index = m_freeEdges.Pop();
    else
    {
        index = m_edges.Count();
        m_edges.New();
        m_gen.Add(0);
    }
    MrEdge& e = m_edges[index];
    e.v0 = a < b ? a : b;
    e.v1 = a < b ? b : a;
    e.cost = e.key = MR_INFINITY;
    e.collapse = MR_NONE;
    ++m_gen[index]; // no queue entry yet
    e.uses = 0;
    e.stamp = 0;
    e.flags = 0;
    return index;
}

uint32_t CMeshReducer::UseEdge(uint32_t a, uint32_t b)
{
    uint32_t e = FindEdge(a, b);
    if (e == MR_NONE)
        e = NewEdge(a, b);
    ++m_edges[e].uses;
    return e;
}

void CMeshReducer::ReleaseEdge(uint32_t index)
{
    MrEdge& e = m_edges[index];
    ASSERT(e.uses);
    if (--e.uses)
        return;
    e.v0 = e.v1 = MR_NONE;
    ++m_gen[index]; // its queue entry goes stale
    m_freeEdges.Add(index);
}

void CMeshReducer::RemoveFace(uint32_t f)
{
    m_faceAlive[f] = 0;
    for (unsigned k = 0; k < 3; ++k)
    {
        ReleaseEdge(m_c[3 * f + k].edge);
        UnlinkCorner(3 * f + k);
    }
}

// Moves the corner (of vertex v) onto u: the face takes u's place along its two sides at the
// corner, or goes when it becomes degenerate or repeats a face.
void CMeshReducer::MoveCorner(uint32_t corner, uint32_t v, uint32_t u)
{
    const uint32_t f = corner / 3, k = corner % 3;
    const unsigned next = k == 2 ? 0 : k + 1, prev = k == 0 ? 2 : k - 1;
    const uint32_t a = Corner(f, next), b = Corner(f, prev);
    if (a == u || b == u || HasFace(u, a, b))
    {
        RemoveFace(f);
        return;
    }
    const uint32_t oldA = m_c[3 * f + k].edge, oldB = m_c[3 * f + prev].edge;
    m_c[3 * f + k].edge = UseEdge(u, a);
    m_c[3 * f + prev].edge = UseEdge(b, u);
    ReleaseEdge(oldA);
    ReleaseEdge(oldB);
    UnlinkCorner(corner);
    LinkCorner(corner, u);
    (void)v;
}

void CMeshReducer::SiftUp(unsigned i)
{
    const MrEntry entry = m_heap[i];
    while (i)
    {
        const unsigned parent = (i - 1) / 2;
        if (!(m_heap[parent].key > entry.key))
            break;
        m_heap[i] = m_heap[parent];
        i = parent;
    }
    m_heap[i] = entry;
}

void CMeshReducer::SiftDown(unsigned i)
{
    const MrEntry entry = m_heap[i];
    const unsigned n = m_heap.Count();
    for (;;)
    {
        unsigned child = 2 * i + 1;
        if (child >= n)
            break;
        if (child + 1 < n && m_heap[child + 1].key < m_heap[child].key)
            ++child;
        if (!(m_heap[child].key < entry.key))
            break;
        m_heap[i] = m_heap[child];
        i = child;
    }
    m_heap[i] = entry;
}

void CMeshReducer::Push(uint32_t e, float key)
{
    if (m_heap.Count() == m_heapLimit)
        Compact();
    MrEdge& edge = m_edges[e];
    edge.key = key;
    m_heap.Add({key, e, ++m_gen[e]});
    SiftUp(m_heap.Count() - 1);
}

// Drops the stale entries and restores the heap order; the storage never moves.
void CMeshReducer::Compact()
{
    unsigned n = 0;
    for (const MrEntry& entry : m_heap)
        if (entry.gen == m_gen[entry.edge])
            m_heap[n++] = entry;
    m_heap.Trim(n);
    Heapify();
}

void CMeshReducer::Heapify()
{
    for (unsigned i = m_heap.Count() / 2; i-- > 0;)
        SiftDown(i);
}

void CMeshReducer::PopTop()
{
    const MrEntry last = m_heap.Pop();
    if (!m_heap.Count())
        return;
    m_heap[0] = last;
    SiftDown(0);
}

void CMeshReducer::Build(uint32_t fvf, unsigned vertexCount, const void* vertices,
                         unsigned indexCount, const uint16_t* indices,
                         const MeshReduceAdjacency& adj, float borderWeight, float seamWeight)
{
    ASSERT(indexCount % 3 == 0);
    ASSERT(adj.indexAdj.Count() == indexCount && adj.weldedAdj.Count() == indexCount);
    ASSERT(vertexCount <= 65536);
    m_vertexCount = vertexCount;
    m_hasUv = (fvf & GR_FVF_TEXCOORD0) != 0;
    const unsigned stride = GrFvfGetStride(fvf);
    const unsigned uvOffset = m_hasUv ? GrFvfGetStride(fvf & 0xFF) : 0;
    ASSERT(stride >= 12);

    // The storage of an earlier reduction is reused: every table starts empty.
    m_vertexArray.SetCount(0);
    m_groupStart.SetCount(0);
    m_groupSize.SetCount(0);
    m_groupMembers.SetCount(0);
    m_faceAlive.SetCount(0);
    m_edges.SetCount(0);
    m_gen.SetCount(0);
    m_freeEdges.SetCount(0);
    m_heap.SetCount(0);
    m_stamp = 0;
    m_vertexArray.SetCountZero(vertexCount);
    m_v = m_vertexArray.Ptr();
    m_self.SetCount(vertexCount);
    const uint8_t* base = (const uint8_t*)vertices;
    for (unsigned v = 0; v < vertexCount; ++v)
    {
        std::memcpy(&m_v[v].pos, base + (size_t)v * stride, sizeof(Vec3));
        if (m_hasUv)
            std::memcpy(&m_v[v].uv, base + (size_t)v * stride + uvOffset, sizeof(Vec2));
        m_self[v] = v;
        m_v[v].cornerHead = m_v[v].group = MR_NONE;
    }

    // Twin groups: vertices at one welded position.
    for (unsigned i = 0; i < adj.shared.Count();)
    {
        const uint32_t n = adj.shared[i++];
        ASSERT(i + n <= adj.shared.Count());
        const uint32_t group = m_groupStart.Count();
        m_groupStart.Add(m_groupMembers.Count());
        m_groupSize.Add(n);
        for (uint32_t k = 0; k < n; ++k)
        {
            const uint32_t v = adj.shared[i++];
            ASSERT(v < vertexCount);
            ASSERT_TEXT(m_v[v].group == MR_NONE, "v0->shared == NULL");
            m_v[v].group = group;
            m_groupMembers.Add(v);
        }
    }

    // Faces, edges and the triangles' quadrics.
    const unsigned triCount = indexCount / 3;
    m_cornerArray.SetCount(indexCount);
    m_c = m_cornerArray.Ptr();
    m_faceAlive.SetCountZero(triCount);
    m_edges.Reserve(indexCount);
    m_gen.Reserve(indexCount);
    for (unsigned f = 0; f < triCount; ++f)
    {
        const uint16_t* tri = indices + 3 * f;
        for (unsigned k = 0; k < 3; ++k)
            ASSERT(tri[k] < vertexCount);
        const MeshReduceQuadric q =
            MeshReduceQuadricFromTriangle(m_v[tri[0]].pos, m_v[tri[1]].pos, m_v[tri[2]].pos);
        const Vec3 n = ICross(ISub(m_v[tri[1]].pos, m_v[tri[0]].pos), ISub(m_v[tri[2]].pos, m_v[tri[0]].pos));
        for (unsigned k = 0; k < 3; ++k)
        {
            MeshReduceQuadricAccumulate(&m_v[tri[k]].q, q);
            Vec3& surface = m_v[tri[k]].surface;
            surface = {surface.x + n.x, surface.y + n.y, surface.z + n.z};
        }
        // A degenerate triangle is no face; a repeated one is written once.
        if (tri[0] == tri[1] || tri[1] == tri[2] || tri[2] == tri[0] || HasFace(tri[0], tri[1], tri[2]))
            continue;
        m_faceAlive[f] = 1;
        for (unsigned k = 0; k < 3; ++k)
        {
            const uint32_t e = UseEdge(tri[k], tri[k == 2 ? 0 : k + 1]);
            m_c[3 * f + k].edge = e;
            if (adj.weldedAdj[3 * f + k] < 0)
                m_edges[e].flags |= MR_EDGE_BORDER;
            if (adj.indexAdj[3 * f + k] != adj.weldedAdj[3 * f + k])
                m_edges[e].flags |= MR_EDGE_SEAM;
        }
        for (unsigned k = 0; k < 3; ++k)
            LinkCorner(3 * f + k, tri[k]);
    }

    if (m_hasUv)
        for (unsigned v = 0; v < vertexCount; ++v)
            MeshReduceUvQuadricInit(&m_v[v].u, m_v[v].uv, m_v[v].q.weight);

    // Constraint planes along open borders and seams, one per face of such an edge.
    for (unsigned f = 0; f < triCount; ++f)
    {
        if (!m_faceAlive[f])
            continue;
        const uint16_t* tri = indices + 3 * f;
        for (unsigned k = 0; k < 3; ++k)
        {
            const MrEdge& e = m_edges[m_c[3 * f + k].edge];
            if (!(e.flags & (MR_EDGE_BORDER | MR_EDGE_SEAM)))
                continue;
            const Vec3 n = ICross(ISub(m_v[tri[1]].pos, m_v[tri[0]].pos), ISub(m_v[tri[2]].pos, m_v[tri[0]].pos));
            const float area = 0.5f * std::sqrt(IDot(n, n));
            Vec3 unitN, normal;
            MathVec3Unit(&unitN, n);
            MathVec3Unit(&normal, ICross(unitN, ISub(m_v[e.v1].pos, m_v[e.v0].pos)));
            const Plane plane{normal.x, normal.y, normal.z, -IDot(normal, m_v[e.v0].pos)};
            MeshReduceQuadric q = MeshReduceQuadricFromPlane(plane, area);
            MeshReduceQuadricScale(&q, ((e.flags & MR_EDGE_BORDER) ? borderWeight : 0) +
                                           ((e.flags & MR_EDGE_SEAM) ? seamWeight : 0));
            MeshReduceQuadricAccumulate(&m_v[e.v0].q, q);
            MeshReduceQuadricAccumulate(&m_v[e.v1].q, q);
        }
    }

    // Twins share the sums of their quadrics.
    for (unsigned g = 0; g < m_groupStart.Count(); ++g)
    {
        const uint32_t* members = m_groupMembers.Ptr() + m_groupStart[g];
        MeshReduceQuadric q;
        MeshReduceUvQuadric u;
        MeshReduceQuadricClear(&q);
        MeshReduceUvQuadricClear(&u);
        for (unsigned i = 0; i < m_groupSize[g]; ++i)
        {
            MeshReduceQuadricAccumulate(&q, m_v[members[i]].q);
            MeshReduceUvQuadricAccumulate(&u, m_v[members[i]].u);
        }
        for (unsigned i = 0; i < m_groupSize[g]; ++i)
        {
            m_v[members[i]].q = q;
            m_v[members[i]].u = u;
        }
    }
}

void CMeshReducer::Lock(unsigned lockCount, const uint16_t* lockList)
{
    for (unsigned i = 0; i < lockCount; ++i)
    {
        ASSERT(lockList[i] < m_vertexCount);
        m_v[lockList[i]].locked = 1;
    }
    // Co-located vertices collapse together, so a locked vertex holds its twins too: otherwise a
    // twin could leave the position and open a crack.
    for (unsigned g = 0; g < m_groupStart.Count(); ++g)
    {
        const uint32_t* members = m_groupMembers.Ptr() + m_groupStart[g];
        uint8_t any = 0;
        for (unsigned i = 0; i < m_groupSize[g]; ++i)
            any |= m_v[members[i]].locked;
        for (unsigned i = 0; i < m_groupSize[g]; ++i)
            m_v[members[i]].locked = any;
    }
}

CMeshReducer::Validity CMeshReducer::IsCollapseValid(uint32_t v, uint32_t target) const
{
    float areaSum = 0, texBefore = 0, texAfter = 0;
    for (uint32_t c = m_v[v].cornerHead; c != MR_NONE; c = m_c[c].next)
    {
        const uint32_t f = c / 3, k = c % 3;
        const uint32_t fc[3] = {m_c[3 * f].vertex, m_c[3 * f + 1].vertex, m_c[3 * f + 2].vertex};
        const Vec3 n = ICross(ISub(m_v[fc[1]].pos, m_v[fc[0]].pos), ISub(m_v[fc[2]].pos, m_v[fc[0]].pos));
        if (areaSum < 0.001f)
        {
            float sq = IDot(n, n);
            areaSum += sq > 0 ? MathSqrt(&sq) : 0;
        }
        if (m_hasUv)
            texBefore += ITexArea(m_v[fc[0]].uv, m_v[fc[1]].uv, m_v[fc[2]].uv);
        uint32_t moved[3] = {fc[0], fc[1], fc[2]};
        moved[k] = target;
        if (moved[(k + 1) % 3] == target || moved[(k + 2) % 3] == target)
            continue;
        const Vec3 n2 = ICross(ISub(m_v[moved[1]].pos, m_v[moved[0]].pos), ISub(m_v[moved[2]].pos, m_v[moved[0]].pos));
        const float turn = IDot(n, n2);
        const Vec3& sa = m_v[moved[0]].surface;
        const Vec3& sb = m_v[moved[1]].surface;
        const Vec3& sc = m_v[moved[2]].surface;
        const Vec3 surface = {sa.x + sb.x + sc.x, sa.y + sb.y + sc.y, sa.z + sb.z + sc.z};
        if (!(turn > 0) || !(IDot(surface, n2) > 0))
            return MR_TURNS_OVER;
        if (IDot(n2, n2) < 0.001f * 0.001f && areaSum >= 0.001f)
            return MR_PENALTY;
        if (turn < 0.001f)
            return MR_PENALTY;
        if (m_hasUv)
            texAfter += ITexArea(m_v[moved[0]].uv, m_v[moved[1]].uv, m_v[moved[2]].uv);
    }
    return texBefore * 0.6f > texAfter ? MR_PENALTY : MR_VALID;
}

// The quadric cost and the direction of the collapse.
void CMeshReducer::ComputeCost(uint32_t index)
{
    MrEdge& e = m_edges[index];
    const uint32_t r = e.v0, s = e.v1;
    MeshReduceQuadric q;
    MeshReduceQuadricAdd(&q, m_v[r].q, m_v[s].q);
    const float w = q.weight;
    const float gs = m_v[r].locked ? MR_INFINITY : MeshReduceQuadricError(m_v[s].pos, q) * w;
    const float gr = m_v[s].locked ? MR_INFINITY : MeshReduceQuadricError(m_v[r].pos, q) * w;
    float ts = 0, tr = 0, wu = 0;
    if (m_hasUv)
    {
        MeshReduceUvQuadric u;
        MeshReduceUvQuadricAdd(&u, m_v[r].u, m_v[s].u);
        wu = u.weight;
        ts = MeshReduceUvQuadricError(m_v[s].uv, u) * wu;
        tr = MeshReduceUvQuadricError(m_v[r].uv, u) * wu;
    }
    const float den = wu + w;
    float cs = den > 0 ? (ts + gs) / den : ts + gs;
    float cr = den > 0 ? (tr + gr) / den : tr + gr;
    if (cs != cs)
        cs = MR_INFINITY;
    if (cr != cr)
        cr = MR_INFINITY;
    if (cr > cs)
    {
        e.cost = cs;
        e.collapse = r;
    }
    else
    {
        e.cost = cr;
        e.collapse = s;
    }
}

// The cost with the validity of the collapse of the vertex and its twins onto the other end.
float CMeshReducer::ValidatedCost(uint32_t index) const
{
    const MrEdge& e = m_edges[index];
    if (!(e.cost < MR_INFINITY))
        return e.cost;
    const uint32_t other = e.collapse == e.v0 ? e.v1 : e.v0;
    Validity validity = IsCollapseValid(e.collapse, other);
    for (const uint32_t* w = GroupBegin(e.collapse); validity != MR_TURNS_OVER && w != GroupEnd(e.collapse); ++w)
        if (*w != e.collapse && !m_v[*w].dead)
        {
            const Validity twin = IsCollapseValid(*w, other);
            if (twin > validity)
                validity = twin;
        }
    if (validity == MR_TURNS_OVER)
        return MR_INFINITY;
    return validity == MR_PENALTY ? 4 * e.cost : e.cost;
}

// Every existing edge between the twins of the edge's two ends, with the end on the side of the
// edge's collapse vertex as its collapse vertex; the edge itself comes first.
template <typename Visit>
void CMeshReducer::ForEachTwinEdge(uint32_t index, Visit visit) const
{
    const MrEdge& e = m_edges[index];
    const uint32_t collapse = e.collapse;
    const uint32_t keep = collapse == e.v0 ? e.v1 : e.v0;
    visit(index, collapse);
    // Without twins, or along an edge between two twins, the edge stands alone.
    if (m_v[collapse].group == m_v[keep].group)
        return;
    for (const uint32_t* a = GroupBegin(collapse); a != GroupEnd(collapse); ++a)
    {
        if (m_v[*a].dead)
            continue;
        for (const uint32_t* b = GroupBegin(keep); b != GroupEnd(keep); ++b)
        {
            if (m_v[*b].dead || *a == *b || (*a == collapse && *b == keep))
                continue;
            const uint32_t twin = FindEdge(*a, *b);
            if (twin != MR_NONE)
                visit(twin, *a);
        }
    }
}

void CMeshReducer::MergeVertex(uint32_t v, uint32_t u)
{
    if (v == u || m_v[v].dead)
        return;
    for (uint32_t c = m_v[v].cornerHead; c != MR_NONE;)
    {
        const uint32_t next = m_c[c].next;
        MoveCorner(c, v, u);
        c = next;
    }
    MeshReduceQuadricAccumulate(&m_v[u].q, m_v[v].q);
    MeshReduceUvQuadricAccumulate(&m_v[u].u, m_v[v].u);
    m_v[u].surface = {m_v[u].surface.x + m_v[v].surface.x, m_v[u].surface.y + m_v[v].surface.y,
                    m_v[u].surface.z + m_v[v].surface.z};
    m_v[v].dead = 1;
    UpdateEdgesAround(u);
}

// New costs for the edges around u; one that fell below its queue key is queued again at once.
void CMeshReducer::UpdateEdgesAround(uint32_t u)
{
    ++m_stamp;
    for (uint32_t c = m_v[u].cornerHead; c != MR_NONE; c = m_c[c].next)
    {
        const uint32_t f = c / 3, k = c % 3;
        for (const uint32_t index : {m_c[3 * f + k].edge, m_c[3 * f + (k == 0 ? 2 : k - 1)].edge})
        {
            MrEdge& e = m_edges[index];
            if (e.stamp == m_stamp)
                continue;
            e.stamp = m_stamp;
            ComputeCost(index);
            if (e.cost < e.key)
                Push(index, e.cost);
        }
    }
}

// Removes the faces of edge (v, u) and moves v onto u.
void CMeshReducer::CollapseEdge(uint32_t v, uint32_t u)
{
    ASSERT_TEXT(!m_v[v].locked, "!v0->locked");
    for (uint32_t c = m_v[v].cornerHead; c != MR_NONE;)
    {
        // A face holds one corner of v: removing it leaves the rest of v's list as it was.
        const uint32_t next = m_c[c].next;
        const uint32_t f = c / 3, k = c % 3;
        if (Corner(f, k == 2 ? 0 : k + 1) == u || Corner(f, k == 0 ? 2 : k - 1) == u)
            RemoveFace(f);
        c = next;
    }
    MergeVertex(v, u);
}

uint32_t CMeshReducer::PickTwin(uint32_t w, uint32_t u) const
{
    if (m_v[u].group == MR_NONE)
        return u;
    uint32_t best = u;
    float bestDist = MR_INFINITY;
    const Vec2& uw = m_v[w].uv;
    const auto consider = [&](uint32_t x)
    {
        const float dx = m_v[x].uv.x - uw.x, dy = m_v[x].uv.y - uw.y;
        const float d = dx * dx + dy * dy;
        if (d < bestDist)
        {
            bestDist = d;
            best = x;
        }
    };
    consider(u); // u first: it wins ties
    for (const uint32_t* x = GroupBegin(u); x != GroupEnd(u); ++x)
        if (*x != u && !m_v[*x].dead)
            consider(*x);
    return best;
}

void CMeshReducer::Queue()
{
    // Room for every edge and as many entries again before stale ones are dropped.
    m_heapLimit = 2 * m_edges.Count() + 64;
    m_heap.Reserve(m_heapLimit);
    for (uint32_t e = 0; e < m_edges.Count(); ++e)
        if (m_edges[e].v0 != MR_NONE)
        {
            ComputeCost(e);
            MrEdge& edge = m_edges[e];
            edge.key = edge.cost;
            m_heap.Add({edge.cost, e, ++m_gen[e]});
        }
    Heapify();
}

void CMeshReducer::Reduce(bool byError, float maxError, unsigned maxCollapses)
{
    unsigned collapses = 0;
    TArray<uint32_t> pairs(64);
    while (m_heap.Count() && (byError || collapses < maxCollapses))
    {
        const MrEntry top = m_heap[0];
        if (top.gen != m_gen[top.edge])
        {
            PopTop(); // a stale entry: the edge went, or was queued again
            continue;
        }
        // Keys are lower bounds of the costs, so no edge costs less than the top's key.
        if (!(top.key < MR_INFINITY) || (byError && !(top.key < maxError)))
            break;
        const float cost = ValidatedCost(top.edge);
        if (cost > top.key)
        {
            PopTop();
            Push(top.edge, cost);
            continue;
        }
        // A twin edge that costs more holds the collapse back to its cost; an edge already held
        // back (its key above its own cost) goes ahead at that key.
        const float effective = cost > top.key ? cost : top.key;
        float highest = effective;
        ForEachTwinEdge(top.edge,
                        [&](uint32_t twin, uint32_t)
                        {
                            if (m_edges[twin].cost > highest)
                                highest = m_edges[twin].cost;
                        });
        PopTop();
        if (highest > effective)
        {
            Push(top.edge, highest);
            continue;
        }
        // The twin edges as vertex pairs: collapsing one may free another's record.
        pairs.SetCount(0);
        ForEachTwinEdge(top.edge,
                        [&](uint32_t twin, uint32_t collapse)
                        {
                            const MrEdge& t = m_edges[twin];
                            pairs.Add(collapse);
                            pairs.Add(collapse == t.v0 ? t.v1 : t.v0);
                        });
        const uint32_t v = pairs[0], kept = pairs[1];
        for (unsigned i = 0; i < pairs.Count(); i += 2)
        {
            const uint32_t a = pairs[i], b = pairs[i + 1];
            if (m_v[a].dead || m_v[b].dead || m_v[a].locked || FindEdge(a, b) == MR_NONE)
                continue;
            CollapseEdge(a, b);
        }
        if (m_v[v].group != MR_NONE && m_v[v].group != m_v[kept].group)
            for (const uint32_t* w = GroupBegin(v); w != GroupEnd(v); ++w)
                if (!m_v[*w].dead)
                    MergeVertex(*w, PickTwin(*w, kept));
        ++collapses;
    }
}

void CMeshReducer::Write(TArray<uint16_t>* out) const
{
    const unsigned triCount = m_faceAlive.Count();
    for (unsigned f = 0; f < triCount; ++f)
        if (m_faceAlive[f])
            for (unsigned k = 0; k < 3; ++k)
                out->Add((uint16_t)m_c[3 * f + k].vertex);
}

void IMeshReduceReduce(CMeshReducer& reducer, uint32_t fvf, unsigned vertexCount, const void* vertices,
                       unsigned indexCount, const uint16_t* indices, unsigned lockCount,
                       const uint16_t* lockList, const MeshReduceAdjacency& adjacency, bool byError,
                       unsigned levels, const float* maxErrors, unsigned maxCollapses,
                       float borderWeight, float seamWeight, TArray<uint16_t>* outs)
{
    reducer.Build(fvf, vertexCount, vertices, indexCount, indices, adjacency, borderWeight, seamWeight);
    reducer.Lock(lockCount, lockList);
    reducer.Queue();
    if (!byError)
    {
        reducer.Reduce(false, 0, maxCollapses);
        reducer.Write(outs);
    }
    else
    {
        // Lowest bound first; a bound that is no number stops at once, like one below every cost.
        const auto bound = [&](unsigned i) { return maxErrors[i] == maxErrors[i] ? maxErrors[i] : -MR_INFINITY; };
        TArray<unsigned> order(8);
        for (unsigned i = 0; i < levels; ++i)
        {
            unsigned at = order.Count();
            order.Add(i);
            for (; at && bound(order[at - 1]) > bound(i); --at)
                order[at] = order[at - 1];
            order[at] = i;
        }
        for (const unsigned i : order)
        {
            reducer.Reduce(true, maxErrors[i], 0);
            reducer.Write(&outs[i]);
        }
    }
}

// By error: outs[i] receives the list for maxErrors[i] (levels of them); by count, outs[0].
void IMeshReduceRun(uint32_t fvf, unsigned vertexCount, const void* vertices, unsigned indexCount,
                    const uint16_t* indices, unsigned lockCount, const uint16_t* lockList,
                    const MeshReduceAdjacency& adjacency, bool byError, unsigned levels,
                    const float* maxErrors, unsigned maxCollapses, float borderWeight,
                    float seamWeight, TArray<uint16_t>* outs)
{
    // The reducer's storage is kept between calls (TMeshReduceKept).
    TMeshReduceKept<CMeshReducer>::Use([&](CMeshReducer& reducer)
                                       { IMeshReduceReduce(reducer, fvf, vertexCount, vertices, indexCount,
                                                           indices, lockCount, lockList, adjacency, byError,
                                                           levels, maxErrors, maxCollapses, borderWeight,
                                                           seamWeight, outs); });
}

} // namespace

void MeshReduceToError(uint32_t fvf, unsigned vertexCount, const void* vertices, unsigned indexCount,
                       const uint16_t* indices, unsigned lockCount, const uint16_t* lockList,
                       const MeshReduceAdjacency& adjacency, float maxError, float borderWeight,
                       float seamWeight, TArray<uint16_t>* out)
{
    IMeshReduceRun(fvf, vertexCount, vertices, indexCount, indices, lockCount, lockList, adjacency,
                   true, 1, &maxError, 0, borderWeight, seamWeight, out);
}

void MeshReduceToErrors(uint32_t fvf, unsigned vertexCount, const void* vertices,
                        unsigned indexCount, const uint16_t* indices, unsigned lockCount,
                        const uint16_t* lockList, const MeshReduceAdjacency& adjacency,
                        unsigned levels, const float* maxErrors, float borderWeight,
                        float seamWeight, TArray<uint16_t>* outs)
{
    ASSERT(!levels || (maxErrors && outs));
    if (levels)
        IMeshReduceRun(fvf, vertexCount, vertices, indexCount, indices, lockCount, lockList,
                       adjacency, true, levels, maxErrors, 0, borderWeight, seamWeight, outs);
}

void MeshReduceToCount(uint32_t fvf, unsigned vertexCount, const void* vertices, unsigned indexCount,
                       const uint16_t* indices, unsigned lockCount, const uint16_t* lockList,
                       const MeshReduceAdjacency& adjacency, unsigned targetTriangles,
                       float borderWeight, float seamWeight, TArray<uint16_t>* out)
{
    ASSERT(targetTriangles <= indexCount / 3);
    IMeshReduceRun(fvf, vertexCount, vertices, indexCount, indices, lockCount, lockList, adjacency,
                   false, 1, nullptr, (indexCount / 3 - targetTriangles) >> 1, borderWeight,
                   seamWeight, out);
}
