// Mesh adjacency: welded positions, edge neighbours by index and by position, shared groups.
#include "Engine/Services/MeshReduce/MeshReduce.h"
#include "Engine/Services/MeshReduce/MeshReduceLocal.h"

#include "Base/Rtl/Err.h"

#include <cmath>
#include <cstring>

namespace
{

constexpr uint32_t ADJ_NONE = 0xFFFFFFFFu;

struct MeshAdjWeld
{
    float x, y, z;
    uint32_t firstVertex; // most recently welded vertex; the rest through the vertex links
    uint32_t count;
    uint32_t nextInCell;
};

// Keys of positions by the sum of their coordinates in cells of ten tolerances: two positions
// within the tolerance differ by at most sqrt(3) tolerances in their sums, so a partner lies in
// the cell of the floor of the sum or in one of its two neighbours. Non-finite positions share
// one key of their own and weld with nothing.
int64_t IAdjCellKey(float x, float y, float z, float cellSize)
{
    const double s = (double)x + (double)y + (double)z;
    const double cell = std::floor(s / cellSize);
    if (!std::isfinite(cell) || std::fabs(cell) > 4e18)
        return INT64_MIN;
    return (int64_t)cell;
}

uint64_t IAdjCellMapKey(int64_t cell)
{
    return (uint64_t)cell;
}

} // namespace

int MeshReduceAdjBuild(unsigned vertexSize, unsigned vertexCount, const void* vertices,
                       unsigned indexCount, const uint16_t* indices, float tolerance,
                       MeshReduceAdjacency* result)
{
    ASSERT_TEXT(vertexSize >= 12, "vertexSize >= sizeof(Coord3f)");
    ASSERT_TEXT(indexCount % 3 == 0, "indexCount % 3 == 0");
    ASSERT_TEXT(vertexCount && vertices, "vertexCount && vertex");
    ASSERT_TEXT(indexCount && indices, "indexCount && index");
    ASSERT_TEXT(result, "result");
    ASSERT(vertexCount <= 65536);
    ASSERT(tolerance > 0);

    const float toleranceSq = tolerance * tolerance;
    const float cellSize = 10 * tolerance;

    // Weld.
    TArray<MeshAdjWeld> welds(1024);
    welds.Reserve(vertexCount);
    TArray<uint32_t> weldOf(1024), weldNext(1024);
    weldOf.SetCount(vertexCount);
    weldNext.SetCount(vertexCount);
    CMeshReduceKeyMap cells; // cell -> first weld entry with that key
    cells.Init(vertexCount);
    TArray<uint32_t> cellTail(1024); // per weld entry that heads a cell: the cell's last entry
    cellTail.Reserve(vertexCount);
    const uint8_t* base = (const uint8_t*)vertices;
    for (unsigned v = 0; v < vertexCount; ++v)
    {
        float p[3];
        std::memcpy(p, base + (size_t)v * vertexSize, sizeof(p));
        const int64_t cell = IAdjCellKey(p[0], p[1], p[2], cellSize);
        uint32_t found = ADJ_NONE;
        if (cell != INT64_MIN)
        {
            const int64_t probes[3] = {cell, cell - 1, cell + 1};
            for (unsigned k = 0; k < 3 && found == ADJ_NONE; ++k)
                for (uint32_t w = cells.Find(IAdjCellMapKey(probes[k])); w != ADJ_NONE;
                     w = welds[w].nextInCell)
                {
                    const MeshAdjWeld& e = welds[w];
                    const float dx = e.x - p[0], dy = e.y - p[1], dz = e.z - p[2];
                    if (dx * dx + dy * dy + dz * dz <= toleranceSq)
                    {
                        found = w;
                        break;
                    }
                }
        }
        if (found == ADJ_NONE)
        {
            found = welds.Count();
            MeshAdjWeld* e = welds.New();
            e->x = p[0];
            e->y = p[1];
            e->z = p[2];
            e->firstVertex = ADJ_NONE;
            e->count = 0;
            e->nextInCell = ADJ_NONE;
            cellTail.Add(found);
            const uint32_t head = cells.Insert(IAdjCellMapKey(cell), found);
            if (head != found)
            {
                welds[cellTail[head]].nextInCell = found;
                cellTail[head] = found;
            }
        }
        MeshAdjWeld& e = welds[found];
        weldNext[v] = e.firstVertex;
        e.firstVertex = v;
        ++e.count;
        weldOf[v] = found;
    }

    // Directed edges, by welded position and by index.
    const unsigned triCount = indexCount / 3;
    CMeshReduceKeyMap weldedEdges, indexEdges;
    weldedEdges.Init(indexCount);
    indexEdges.Init(indexCount);
    int repeated = 0;
    for (unsigned t = 0; t < triCount; ++t)
    {
        const uint16_t* tri = indices + 3 * t;
        for (unsigned k = 0; k < 3; ++k)
        {
            const uint32_t a = tri[k], b = tri[k == 2 ? 0 : k + 1];
            ASSERT(a < vertexCount && b < vertexCount);
            const uint64_t welded = (uint64_t)weldOf[a] << 16 | weldOf[b];
            if (weldedEdges.Find(welded) != CMeshReduceKeyMap::NONE)
                repeated = 1;
            else
                weldedEdges.Insert(welded, t);
            indexEdges.Insert((uint64_t)a << 16 | b, t);
        }
    }

    result->indexAdj.SetCount(indexCount);
    result->weldedAdj.SetCount(indexCount);
    for (unsigned t = 0; t < triCount; ++t)
    {
        const uint16_t* tri = indices + 3 * t;
        for (unsigned k = 0; k < 3; ++k)
        {
            const uint32_t a = tri[k], b = tri[k == 2 ? 0 : k + 1];
            const uint32_t welded = weldedEdges.Find((uint64_t)weldOf[b] << 16 | weldOf[a]);
            const uint32_t indexed = indexEdges.Find((uint64_t)b << 16 | a);
            result->weldedAdj[3 * t + k] = welded == CMeshReduceKeyMap::NONE ? -1 : (int32_t)welded;
            result->indexAdj[3 * t + k] = indexed == CMeshReduceKeyMap::NONE ? -1 : (int32_t)indexed;
        }
    }

    result->shared.SetCount(0);
    for (const MeshAdjWeld& e : welds)
    {
        if (e.count < 2)
            continue;
        result->shared.Add(e.count);
        for (uint32_t v = e.firstVertex; v != ADJ_NONE; v = weldNext[v])
            result->shared.Add(v);
    }
    return repeated;
}
