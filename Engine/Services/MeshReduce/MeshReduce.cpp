// Edge-collapse mesh reduction under position and texture-coordinate quadrics.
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
    uint32_t v0, v1;   // v0 < v1
    float priority;
    uint32_t collapse; // the vertex the collapse removes
    uint32_t heapIndex;
    uint32_t uses;     // faces that hold the edge
    uint32_t stamp;
    uint8_t flags;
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

float ITableLength(const Vec3& v)
{
    float sq = IDot(v, v);
    if (!(sq > 0))
        return 0;
    return MathSqrt(&sq);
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
    void Reduce(bool byError, float maxError, unsigned maxCollapses);
    void Write(TArray<uint16_t>* out) const;

private:
    // Faces and corners.
    bool FaceAlive(uint32_t f) const { return m_faceAlive[f] != 0; }
    static uint64_t FaceKey(uint32_t a, uint32_t b, uint32_t c);
    void LinkCorner(uint32_t corner, uint32_t vertex);
    void UnlinkCorner(uint32_t corner);
    void RemoveFace(uint32_t f);
    void MoveFace(uint32_t corner, uint32_t v, uint32_t u);

    // Edges.
    static uint64_t EdgeKey(uint32_t a, uint32_t b) { return a < b ? (uint64_t)a << 16 | b : (uint64_t)b << 16 | a; }
    uint32_t FindEdge(uint32_t a, uint32_t b) const { return m_edgeMap.Find(EdgeKey(a, b)); }
    uint32_t AcquireEdge(uint32_t a, uint32_t b);
    void ReleaseEdge(uint32_t a, uint32_t b);

    // Heap of edges, smallest priority first.
    void HeapPush(uint32_t e);
    void HeapRemove(uint32_t e);
    void HeapUpdate(uint32_t e);
    void SiftUp(unsigned i);
    void SiftDown(unsigned i);

    // Costs.
    void ComputeCost(uint32_t e);
    // A collapse that turns a face over (against its normal before, or against the input faces its
    // corners stand for) is refused; one that flattens a face, or loses texture area, costs four
    // times as much.
    enum Validity
    {
        MR_VALID,
        MR_PENALTY,
        MR_TURNS_OVER,
    };
    Validity IsCollapseValid(uint32_t v, uint32_t target) const;
    const Vec2& Uv(uint32_t v) const { return m_uv[v]; }

    // Collapses.
    template <typename Visit>
    void ForEachTwinEdge(uint32_t e, Visit visit) const;
    bool CheckTwins(uint32_t e);
    void CollapseEdge(uint32_t v, uint32_t u);
    void MergeVertex(uint32_t v, uint32_t u);
    uint32_t PickTwin(uint32_t w, uint32_t u) const;
    void UpdateEdgesAround(uint32_t u);

    // Members of a vertex's twin group (the vertex alone when it has none).
    const uint32_t* GroupBegin(uint32_t v) const
    {
        return m_group[v] == MR_NONE ? &m_self[v] : m_groupMembers.Ptr() + m_groupStart[m_group[v]];
    }
    const uint32_t* GroupEnd(uint32_t v) const
    {
        return m_group[v] == MR_NONE ? &m_self[v] + 1
                                     : m_groupMembers.Ptr() + m_groupStart[m_group[v]] +
                                           m_groupSize[m_group[v]];
    }

    unsigned m_vertexCount = 0;
    bool m_hasUv = false;
    TArray<Vec3> m_pos{1024};
    TArray<Vec2> m_uv{1024};
    TArray<MeshReduceQuadric> m_q{1024};
    TArray<MeshReduceUvQuadric> m_u{1024};
    TArray<Vec3> m_surface{1024}; // summed normals of the input faces a vertex stands for
    TArray<uint8_t> m_locked{1024};
    TArray<uint8_t> m_dead{1024};
    TArray<uint32_t> m_group{1024};
    TArray<uint32_t> m_self{1024};
    TArray<uint32_t> m_groupStart{256}, m_groupSize{256}, m_groupMembers{1024};

    TArray<uint32_t> m_corner{1024};     // vertex of each corner, three per face
    TArray<uint32_t> m_cornerNext{1024}; // the vertex's corner list
    TArray<uint32_t> m_cornerPrev{1024};
    TArray<uint32_t> m_cornerHead{1024};
    TArray<uint8_t> m_faceAlive{1024};
    CMeshReduceKeyMap m_faceMap;

    TArray<MrEdge> m_edges{1024};
    TArray<uint32_t> m_freeEdges{1024};
    CMeshReduceKeyMap m_edgeMap;
    TArray<uint32_t> m_heap{1024};
    uint32_t m_stamp = 0;
};

uint64_t CMeshReducer::FaceKey(uint32_t a, uint32_t b, uint32_t c)
{
    if (a > b)
        std::swap(a, b);
    if (b > c)
        std::swap(b, c);
    if (a > b)
        std::swap(a, b);
    return (uint64_t)c << 32 | (uint64_t)b << 16 | a;
}

void CMeshReducer::LinkCorner(uint32_t corner, uint32_t vertex)
{
    m_corner[corner] = vertex;
    m_cornerPrev[corner] = MR_NONE;
    m_cornerNext[corner] = m_cornerHead[vertex];
    if (m_cornerHead[vertex] != MR_NONE)
        m_cornerPrev[m_cornerHead[vertex]] = corner;
    m_cornerHead[vertex] = corner;
}

void CMeshReducer::UnlinkCorner(uint32_t corner)
{
    const uint32_t prev = m_cornerPrev[corner], next = m_cornerNext[corner];
    if (prev != MR_NONE)
        m_cornerNext[prev] = next;
    else
        m_cornerHead[m_corner[corner]] = next;
    if (next != MR_NONE)
        m_cornerPrev[next] = prev;
}

uint32_t CMeshReducer::AcquireEdge(uint32_t a, uint32_t b)
{
    const uint32_t found = FindEdge(a, b);
    if (found != MR_NONE)
    {
        ++m_edges[found].uses;
        return found;
    }
    uint32_t index;
    if (m_freeEdges.Count())
        index = m_freeEdges.Pop();
    else
    {
        index = m_edges.Count();
        m_edges.New();
    }
    m_edgeMap.Insert(EdgeKey(a, b), index);
    MrEdge& e = m_edges[index];
    e.v0 = a < b ? a : b;
    e.v1 = a < b ? b : a;
    e.priority = 0;
    e.collapse = MR_NONE;
    e.heapIndex = MR_NONE;
    e.uses = 1;
    e.stamp = 0;
    e.flags = 0;
    return index;
}

void CMeshReducer::ReleaseEdge(uint32_t a, uint32_t b)
{
    const uint32_t index = FindEdge(a, b);
    ASSERT(index != MR_NONE);
    MrEdge& e = m_edges[index];
    if (--e.uses)
        return;
    if (e.heapIndex != MR_NONE)
        HeapRemove(index);
    m_edgeMap.Remove(EdgeKey(a, b));
    e.v0 = e.v1 = MR_NONE;
    m_freeEdges.Add(index);
}

void CMeshReducer::RemoveFace(uint32_t f)
{
    const uint32_t* c = &m_corner[3 * f];
    const uint32_t a = c[0], b = c[1], d = c[2];
    m_faceAlive[f] = 0;
    if (m_faceMap.Find(FaceKey(a, b, d)) == f)
        m_faceMap.Remove(FaceKey(a, b, d));
    ReleaseEdge(a, b);
    ReleaseEdge(b, d);
    ReleaseEdge(d, a);
    for (unsigned k = 0; k < 3; ++k)
        UnlinkCorner(3 * f + k);
}

// Moves the corner (of vertex v) onto u: its face takes u's place in the edge and face tables,
// or goes when it becomes degenerate or repeats a face.
void CMeshReducer::MoveFace(uint32_t corner, uint32_t v, uint32_t u)
{
    const uint32_t f = corner / 3, k = corner % 3;
    const uint32_t a = m_corner[3 * f + (k + 1) % 3], b = m_corner[3 * f + (k + 2) % 3];
    if (a == u || b == u)
    {
        RemoveFace(f);
        return;
    }
    if (m_faceMap.Find(FaceKey(v, a, b)) == f)
        m_faceMap.Remove(FaceKey(v, a, b));
    ReleaseEdge(v, a);
    ReleaseEdge(b, v);
    UnlinkCorner(corner);
    LinkCorner(corner, u);
    AcquireEdge(u, a);
    AcquireEdge(b, u);
    if (m_faceMap.Insert(FaceKey(u, a, b), f) != f)
        RemoveFace(f);
}

void CMeshReducer::SiftUp(unsigned i)
{
    const uint32_t e = m_heap[i];
    const float p = m_edges[e].priority;
    while (i)
    {
        const unsigned parent = (i - 1) / 2;
        const uint32_t pe = m_heap[parent];
        if (!(m_edges[pe].priority > p))
            break;
        m_heap[i] = pe;
        m_edges[pe].heapIndex = i;
        i = parent;
    }
    m_heap[i] = e;
    m_edges[e].heapIndex = i;
}

void CMeshReducer::SiftDown(unsigned i)
{
    const uint32_t e = m_heap[i];
    const float p = m_edges[e].priority;
    const unsigned n = m_heap.Count();
    for (;;)
    {
        unsigned child = 2 * i + 1;
        if (child >= n)
            break;
        if (child + 1 < n && m_edges[m_heap[child + 1]].priority < m_edges[m_heap[child]].priority)
            ++child;
        const uint32_t ce = m_heap[child];
        if (!(m_edges[ce].priority < p))
            break;
        m_heap[i] = ce;
        m_edges[ce].heapIndex = i;
        i = child;
    }
    m_heap[i] = e;
    m_edges[e].heapIndex = i;
}

void CMeshReducer::HeapPush(uint32_t e)
{
    ASSERT_TEXT(m_edges[e].heapIndex == MR_NONE, "!priority->IsLinked()");
    m_heap.Add(e);
    SiftUp(m_heap.Count() - 1);
}

void CMeshReducer::HeapRemove(uint32_t e)
{
    const unsigned i = m_edges[e].heapIndex;
    m_edges[e].heapIndex = MR_NONE;
    const uint32_t last = m_heap.Pop();
    if (last == e)
        return;
    m_heap[i] = last;
    m_edges[last].heapIndex = i;
    SiftUp(i);
    SiftDown(m_edges[last].heapIndex);
}

void CMeshReducer::HeapUpdate(uint32_t e)
{
    if (m_edges[e].heapIndex == MR_NONE)
    {
        HeapPush(e);
        return;
    }
    const unsigned i = m_edges[e].heapIndex;
    SiftUp(i);
    SiftDown(m_edges[e].heapIndex);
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

    m_pos.SetCount(vertexCount);
    m_uv.SetCountZero(vertexCount);
    m_q.SetCountZero(vertexCount);
    m_u.SetCountZero(vertexCount);
    m_surface.SetCountZero(vertexCount);
    m_locked.SetCountZero(vertexCount);
    m_dead.SetCountZero(vertexCount);
    m_group.SetCount(vertexCount);
    m_group.Fill(MR_NONE);
    m_self.SetCount(vertexCount);
    m_cornerHead.SetCount(vertexCount);
    m_cornerHead.Fill(MR_NONE);
    const uint8_t* base = (const uint8_t*)vertices;
    for (unsigned v = 0; v < vertexCount; ++v)
    {
        std::memcpy(&m_pos[v], base + (size_t)v * stride, sizeof(Vec3));
        if (m_hasUv)
            std::memcpy(&m_uv[v], base + (size_t)v * stride + uvOffset, sizeof(Vec2));
        m_self[v] = v;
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
            ASSERT_TEXT(m_group[v] == MR_NONE, "v0->shared == NULL");
            m_group[v] = group;
            m_groupMembers.Add(v);
        }
    }

    // Faces, edges and the triangles' quadrics.
    const unsigned triCount = indexCount / 3;
    m_corner.SetCount(indexCount);
    m_cornerNext.SetCount(indexCount);
    m_cornerPrev.SetCount(indexCount);
    m_faceAlive.SetCountZero(triCount);
    m_faceMap.Init(triCount);
    m_edgeMap.Init(indexCount + 64);
    m_edges.Reserve(indexCount);
    m_heap.Reserve(indexCount);
    TArray<uint32_t> faceEdges(1024);
    faceEdges.SetCount(indexCount);
    for (unsigned f = 0; f < triCount; ++f)
    {
        const uint16_t* tri = indices + 3 * f;
        for (unsigned k = 0; k < 3; ++k)
            ASSERT(tri[k] < vertexCount);
        const MeshReduceQuadric q =
            MeshReduceQuadricFromTriangle(m_pos[tri[0]], m_pos[tri[1]], m_pos[tri[2]]);
        const Vec3 n = ICross(ISub(m_pos[tri[1]], m_pos[tri[0]]), ISub(m_pos[tri[2]], m_pos[tri[0]]));
        for (unsigned k = 0; k < 3; ++k)
        {
            MeshReduceQuadricAccumulate(&m_q[tri[k]], q);
            Vec3& surface = m_surface[tri[k]];
            surface = {surface.x + n.x, surface.y + n.y, surface.z + n.z};
        }
        for (unsigned k = 0; k < 3; ++k)
            faceEdges[3 * f + k] = MR_NONE;
        if (tri[0] == tri[1] || tri[1] == tri[2] || tri[2] == tri[0])
            continue; // no face: nothing to keep
        if (m_faceMap.Insert(FaceKey(tri[0], tri[1], tri[2]), f) != f)
            continue; // the same face again: written once
        m_faceAlive[f] = 1;
        for (unsigned k = 0; k < 3; ++k)
        {
            LinkCorner(3 * f + k, tri[k]);
            const uint32_t e = AcquireEdge(tri[k], tri[(k + 1) % 3]);
            faceEdges[3 * f + k] = e;
            if (adj.weldedAdj[3 * f + k] < 0)
                m_edges[e].flags |= MR_EDGE_BORDER;
            if (adj.indexAdj[3 * f + k] != adj.weldedAdj[3 * f + k])
                m_edges[e].flags |= MR_EDGE_SEAM;
        }
    }

    if (m_hasUv)
        for (unsigned v = 0; v < vertexCount; ++v)
            MeshReduceUvQuadricInit(&m_u[v], m_uv[v], m_q[v].weight);

    // Constraint planes along open borders and seams, one per face of such an edge.
    for (unsigned f = 0; f < triCount; ++f)
    {
        if (!FaceAlive(f))
            continue;
        const uint16_t* tri = indices + 3 * f;
        for (unsigned k = 0; k < 3; ++k)
        {
            const MrEdge& e = m_edges[faceEdges[3 * f + k]];
            if (!(e.flags & (MR_EDGE_BORDER | MR_EDGE_SEAM)))
                continue;
            const Vec3 n = ICross(ISub(m_pos[tri[1]], m_pos[tri[0]]), ISub(m_pos[tri[2]], m_pos[tri[0]]));
            const float area = 0.5f * std::sqrt(IDot(n, n));
            Vec3 unitN, normal;
            MathVec3Unit(&unitN, n);
            const Vec3 edgeVector = ISub(m_pos[e.v1], m_pos[e.v0]);
            MathVec3Unit(&normal, ICross(unitN, edgeVector));
            Plane plane{normal.x, normal.y, normal.z, -IDot(normal, m_pos[e.v0])};
            MeshReduceQuadric q = MeshReduceQuadricFromPlane(plane, area);
            const float scale = ((e.flags & MR_EDGE_BORDER) ? borderWeight : 0) +
                                ((e.flags & MR_EDGE_SEAM) ? seamWeight : 0);
            MeshReduceQuadricScale(&q, scale);
            MeshReduceQuadricAccumulate(&m_q[e.v0], q);
            MeshReduceQuadricAccumulate(&m_q[e.v1], q);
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
            MeshReduceQuadricAccumulate(&q, m_q[members[i]]);
            MeshReduceUvQuadricAccumulate(&u, m_u[members[i]]);
        }
        for (unsigned i = 0; i < m_groupSize[g]; ++i)
        {
            m_q[members[i]] = q;
            m_u[members[i]] = u;
        }
    }
}

void CMeshReducer::Lock(unsigned lockCount, const uint16_t* lockList)
{
    for (unsigned i = 0; i < lockCount; ++i)
    {
        ASSERT(lockList[i] < m_vertexCount);
        m_locked[lockList[i]] = 1;
    }
    // Co-located vertices collapse together, so a locked vertex holds its twins too: otherwise a
    // twin could leave the position and open a crack.
    for (unsigned g = 0; g < m_groupStart.Count(); ++g)
    {
        const uint32_t* members = m_groupMembers.Ptr() + m_groupStart[g];
        uint8_t any = 0;
        for (unsigned i = 0; i < m_groupSize[g]; ++i)
            any |= m_locked[members[i]];
        for (unsigned i = 0; i < m_groupSize[g]; ++i)
            m_locked[members[i]] = any;
    }
}

CMeshReducer::Validity CMeshReducer::IsCollapseValid(uint32_t v, uint32_t target) const
{
    float areaSum = 0, texBefore = 0, texAfter = 0;
    for (uint32_t c = m_cornerHead[v]; c != MR_NONE; c = m_cornerNext[c])
    {
        const uint32_t f = c / 3, k = c % 3;
        const uint32_t* fc = &m_corner[3 * f];
        const Vec3 n = ICross(ISub(m_pos[fc[1]], m_pos[fc[0]]), ISub(m_pos[fc[2]], m_pos[fc[0]]));
        areaSum += ITableLength(n);
        if (m_hasUv)
            texBefore += ITexArea(Uv(fc[0]), Uv(fc[1]), Uv(fc[2]));
        uint32_t moved[3] = {fc[0], fc[1], fc[2]};
        moved[k] = target;
        if (moved[(k + 1) % 3] == target || moved[(k + 2) % 3] == target)
            continue;
        const Vec3 n2 = ICross(ISub(m_pos[moved[1]], m_pos[moved[0]]), ISub(m_pos[moved[2]], m_pos[moved[0]]));
        const float turn = IDot(n, n2);
        const Vec3& sa = m_surface[moved[0]];
        const Vec3& sb = m_surface[moved[1]];
        const Vec3& sc = m_surface[moved[2]];
        const Vec3 surface = {sa.x + sb.x + sc.x, sa.y + sb.y + sc.y, sa.z + sb.z + sc.z};
        if (!(turn > 0) || !(IDot(surface, n2) > 0))
            return MR_TURNS_OVER;
        if (ITableLength(n2) < 0.001f && areaSum >= 0.001f)
            return MR_PENALTY;
        if (turn < 0.001f)
            return MR_PENALTY;
        if (m_hasUv)
            texAfter += ITexArea(Uv(moved[0]), Uv(moved[1]), Uv(moved[2]));
    }
    return texBefore * 0.6f > texAfter ? MR_PENALTY : MR_VALID;
}

void CMeshReducer::ComputeCost(uint32_t index)
{
    MrEdge& e = m_edges[index];
    const uint32_t r = e.v0, s = e.v1;
    MeshReduceQuadric q;
    MeshReduceQuadricAdd(&q, m_q[r], m_q[s]);
    const float w = q.weight;
    float gs = m_locked[r] ? MR_INFINITY : MeshReduceQuadricError(m_pos[s], q) * w;
    float gr = m_locked[s] ? MR_INFINITY : MeshReduceQuadricError(m_pos[r], q) * w;
    float ts = 0, tr = 0, wu = 0;
    if (m_hasUv)
    {
        MeshReduceUvQuadric u;
        MeshReduceUvQuadricAdd(&u, m_u[r], m_u[s]);
        wu = u.weight;
        ts = MeshReduceUvQuadricError(Uv(s), u) * wu;
        tr = MeshReduceUvQuadricError(Uv(r), u) * wu;
    }
    const float den = wu + w;
    float cs = den > 0 ? (ts + gs) / den : ts + gs;
    float cr = den > 0 ? (tr + gr) / den : tr + gr;
    if (cs != cs)
        cs = MR_INFINITY;
    if (cr != cr)
        cr = MR_INFINITY;
    float priority;
    uint32_t collapse, other;
    if (cr > cs)
    {
        priority = cs;
        collapse = r;
        other = s;
    }
    else
    {
        priority = cr;
        collapse = s;
        other = r;
    }
    if (priority < MR_INFINITY)
    {
        Validity validity = IsCollapseValid(collapse, other);
        for (const uint32_t* w2 = GroupBegin(collapse); validity != MR_TURNS_OVER && w2 != GroupEnd(collapse); ++w2)
            if (*w2 != collapse && !m_dead[*w2])
            {
                const Validity twin = IsCollapseValid(*w2, other);
                if (twin > validity)
                    validity = twin;
            }
        if (validity == MR_TURNS_OVER)
            priority = MR_INFINITY;
        else if (validity == MR_PENALTY)
            priority *= 4;
    }
    e.priority = priority;
    e.collapse = collapse;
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
    if (m_group[collapse] == m_group[keep])
        return;
    for (const uint32_t* a = GroupBegin(collapse); a != GroupEnd(collapse); ++a)
    {
        if (m_dead[*a])
            continue;
        for (const uint32_t* b = GroupBegin(keep); b != GroupEnd(keep); ++b)
        {
            if (m_dead[*b] || *a == *b || (*a == collapse && *b == keep))
                continue;
            const uint32_t twin = FindEdge(*a, *b);
            if (twin != MR_NONE)
                visit(twin, *a);
        }
    }
}

bool CMeshReducer::CheckTwins(uint32_t index)
{
    float highest = m_edges[index].priority;
    ForEachTwinEdge(index,
                    [&](uint32_t twin, uint32_t)
                    {
                        if (m_edges[twin].priority > highest)
                            highest = m_edges[twin].priority;
                    });
    if (highest > m_edges[index].priority)
    {
        m_edges[index].priority = highest;
        return false;
    }
    return true;
}

void CMeshReducer::MergeVertex(uint32_t v, uint32_t u)
{
    if (v == u || m_dead[v])
        return;
    for (uint32_t c = m_cornerHead[v]; c != MR_NONE;)
    {
        const uint32_t next = m_cornerNext[c];
        MoveFace(c, v, u);
        c = next;
    }
    MeshReduceQuadricAccumulate(&m_q[u], m_q[v]);
    MeshReduceUvQuadricAccumulate(&m_u[u], m_u[v]);
    m_surface[u] = {m_surface[u].x + m_surface[v].x, m_surface[u].y + m_surface[v].y,
                    m_surface[u].z + m_surface[v].z};
    m_dead[v] = 1;
    UpdateEdgesAround(u);
}

void CMeshReducer::UpdateEdgesAround(uint32_t u)
{
    ++m_stamp;
    for (uint32_t c = m_cornerHead[u]; c != MR_NONE; c = m_cornerNext[c])
    {
        const uint32_t f = c / 3, k = c % 3;
        for (unsigned j = 1; j < 3; ++j)
        {
            const uint32_t index = FindEdge(u, m_corner[3 * f + (k + j) % 3]);
            ASSERT(index != MR_NONE);
            if (m_edges[index].stamp == m_stamp)
                continue;
            m_edges[index].stamp = m_stamp;
            ComputeCost(index);
            HeapUpdate(index);
        }
    }
}

// Removes the faces of edge (v, u) and moves v onto u.
void CMeshReducer::CollapseEdge(uint32_t v, uint32_t u)
{
    ASSERT_TEXT(!m_locked[v], "!v0->locked");
    for (uint32_t c = m_cornerHead[v]; c != MR_NONE;)
    {
        const uint32_t next = m_cornerNext[c];
        const uint32_t f = c / 3, k = c % 3;
        // A face holds one corner of v: removing it leaves the rest of v's list as it was.
        if (m_corner[3 * f + (k + 1) % 3] == u || m_corner[3 * f + (k + 2) % 3] == u)
            RemoveFace(f);
        c = next;
    }
    MergeVertex(v, u);
}

uint32_t CMeshReducer::PickTwin(uint32_t w, uint32_t u) const
{
    if (m_group[u] == MR_NONE)
        return u;
    uint32_t best = u;
    float bestDist = MR_INFINITY;
    const Vec2& uw = Uv(w);
    // Starting from u itself.
    const auto consider = [&](uint32_t x)
    {
        const float dx = Uv(x).x - uw.x, dy = Uv(x).y - uw.y;
        const float d = dx * dx + dy * dy;
        if (d < bestDist)
        {
            bestDist = d;
            best = x;
        }
    };
    consider(u);
    for (const uint32_t* x = GroupBegin(u); x != GroupEnd(u); ++x)
        if (*x != u && !m_dead[*x])
            consider(*x);
    return best;
}

void CMeshReducer::Reduce(bool byError, float maxError, unsigned maxCollapses)
{
    for (uint32_t e = 0; e < m_edges.Count(); ++e)
        if (m_edges[e].v0 != MR_NONE)
        {
            ComputeCost(e);
            HeapPush(e);
        }
    unsigned collapses = 0;
    TArray<uint32_t> pairs(64);
    while (m_heap.Count() && (byError || collapses < maxCollapses))
    {
        const uint32_t top = m_heap[0];
        const float priority = m_edges[top].priority;
        if (!(priority < MR_INFINITY))
            break;
        if (byError && !(priority < maxError))
            break;
        HeapRemove(top);
        // Costs around a collapse are refreshed only for the kept vertex's edges; the faces of
        // its neighbours changed too, so the edge's own cost is taken again before it is used.
        const float queued = m_edges[top].priority;
        ComputeCost(top);
        if (m_edges[top].priority > queued)
        {
            HeapPush(top);
            continue;
        }
        if (!CheckTwins(top))
        {
            HeapPush(top);
            continue;
        }
        // The twin edges as vertex pairs: collapsing one may free another's record.
        pairs.SetCount(0);
        ForEachTwinEdge(top,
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
            if (m_dead[a] || m_dead[b] || FindEdge(a, b) == MR_NONE)
                continue;
            CollapseEdge(a, b);
        }
        if (m_group[v] != MR_NONE && m_group[v] != m_group[kept])
            for (const uint32_t* w = GroupBegin(v); w != GroupEnd(v); ++w)
                if (!m_dead[*w])
                    MergeVertex(*w, PickTwin(*w, kept));
        ++collapses;
    }
}

void CMeshReducer::Write(TArray<uint16_t>* out) const
{
    const unsigned triCount = m_faceAlive.Count();
    for (unsigned f = 0; f < triCount; ++f)
        if (FaceAlive(f))
            for (unsigned k = 0; k < 3; ++k)
                out->Add((uint16_t)m_corner[3 * f + k]);
}

void IMeshReduceRun(uint32_t fvf, unsigned vertexCount, const void* vertices, unsigned indexCount,
                    const uint16_t* indices, unsigned lockCount, const uint16_t* lockList,
                    const MeshReduceAdjacency& adjacency, bool byError, float maxError,
                    unsigned maxCollapses, float borderWeight, float seamWeight,
                    TArray<uint16_t>* out)
{
    CMeshReducer reducer;
    reducer.Build(fvf, vertexCount, vertices, indexCount, indices, adjacency, borderWeight, seamWeight);
    reducer.Lock(lockCount, lockList);
    reducer.Reduce(byError, maxError, maxCollapses);
    reducer.Write(out);
}

} // namespace

void MeshReduceToError(uint32_t fvf, unsigned vertexCount, const void* vertices, unsigned indexCount,
                       const uint16_t* indices, unsigned lockCount, const uint16_t* lockList,
                       const MeshReduceAdjacency& adjacency, float maxError, float borderWeight,
                       float seamWeight, TArray<uint16_t>* out)
{
    IMeshReduceRun(fvf, vertexCount, vertices, indexCount, indices, lockCount, lockList, adjacency,
                   true, maxError, 0, borderWeight, seamWeight, out);
}

void MeshReduceToCount(uint32_t fvf, unsigned vertexCount, const void* vertices, unsigned indexCount,
                       const uint16_t* indices, unsigned lockCount, const uint16_t* lockList,
                       const MeshReduceAdjacency& adjacency, unsigned targetTriangles,
                       float borderWeight, float seamWeight, TArray<uint16_t>* out)
{
    ASSERT(targetTriangles <= indexCount / 3);
    IMeshReduceRun(fvf, vertexCount, vertices, indexCount, indices, lockCount, lockList, adjacency,
                   false, 0, (indexCount / 3 - targetTriangles) >> 1, borderWeight, seamWeight, out);
}
