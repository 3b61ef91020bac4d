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
    uint32_t nextInSlice;
    int64_t cell;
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

// Slices one tolerance wide of the same sums find the partners faster than a walk of the cells:
// a partner's sum lies within sqrt(3) tolerances, so in the slice of the floor of the sum or in
// one of the two on either side. Sums whose slice number is too large for them answer
// ADJ_NO_SLICE and are searched through the cells.
constexpr int64_t ADJ_NO_SLICE = INT64_MIN;
constexpr double ADJ_SLICE_LIMIT = 4611686018427387904.0; // 2^62

int64_t IAdjSliceKey(float x, float y, float z, float tolerance)
{
    const double s = (double)x + (double)y + (double)z;
    const double slice = std::floor(s / tolerance);
    if (!std::isfinite(slice) || std::fabs(slice) >= ADJ_SLICE_LIMIT)
        return ADJ_NO_SLICE;
    return (int64_t)slice;
}

// The temporary tables of one analysis (kept between calls, TMeshReduceKept).
struct MeshAdjTables
{
    TArray<MeshAdjWeld> welds{1024};
    TArray<uint32_t> weldOf{1024}, weldNext{1024};
    CMeshReduceKeyMap cells;      // cell -> first weld entry with that key
    TArray<uint32_t> cellTail{1024}; // per weld entry that heads a cell: the cell's last entry
    CMeshReduceKeyMap slices;         // slice -> first weld entry in it
    TArray<uint32_t> sliceTail{1024}; // per weld entry that heads a slice: the slice's last entry
    TArray<uint32_t> indexStart{1024}, weldStart{1024}, indexFill{1024}, weldFill{1024};
    TArray<uint64_t> indexOut{1024}, weldOut{1024}; // target << 32 | triangle
};

int IAdjBuild(MeshAdjTables& tables, unsigned vertexSize, unsigned vertexCount, const void* vertices,
              unsigned indexCount, const uint16_t* indices, float tolerance,
              MeshReduceAdjacency* result);

} // namespace

int MeshReduceAdjBuild(unsigned vertexSize, unsigned vertexCount, const void* vertices,
                       unsigned indexCount, const uint16_t* indices, float tolerance,
                       MeshReduceAdjacency* result)
{
    return TMeshReduceKept<MeshAdjTables>::Use(
        [&](MeshAdjTables& tables)
        { return IAdjBuild(tables, vertexSize, vertexCount, vertices, indexCount, indices, tolerance, result); });
}

namespace
{

int IAdjBuild(MeshAdjTables& tables, unsigned vertexSize, unsigned vertexCount, const void* vertices,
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
    TArray<MeshAdjWeld>& welds = tables.welds;
    welds.SetCount(0);
    welds.Reserve(vertexCount);
    TArray<uint32_t>&weldOf = tables.weldOf, &weldNext = tables.weldNext;
    weldOf.SetCount(vertexCount);
    weldNext.SetCount(vertexCount);
    CMeshReduceKeyMap& cells = tables.cells;
    cells.Init(vertexCount);
    TArray<uint32_t>& cellTail = tables.cellTail;
    cellTail.SetCount(0);
    cellTail.Reserve(vertexCount);
    CMeshReduceKeyMap& slices = tables.slices;
    slices.Init(vertexCount);
    TArray<uint32_t>& sliceTail = tables.sliceTail;
    sliceTail.SetCount(0);
    sliceTail.Reserve(vertexCount);
    const uint8_t* base = (const uint8_t*)vertices;
    for (unsigned v = 0; v < vertexCount; ++v)
    {
        float p[3];
        std::memcpy(p, base + (size_t)v * vertexSize, sizeof(p));
        const int64_t cell = IAdjCellKey(p[0], p[1], p[2], cellSize);
        const int64_t slice = IAdjSliceKey(p[0], p[1], p[2], tolerance);
        uint32_t found = ADJ_NONE;
        if (cell != INT64_MIN && slice != ADJ_NO_SLICE && std::fabs((double)slice) < ADJ_SLICE_LIMIT - 8)
        {
            // The partner the walk of the cells below would meet first: the cells in the order
            // cell, cell - 1, cell + 1, and in each the oldest entry.
            unsigned bestRank = 3;
            for (int64_t k = slice - 2; k <= slice + 2; ++k)
                for (uint32_t w = slices.Find(IAdjCellMapKey(k)); w != ADJ_NONE; w = welds[w].nextInSlice)
                {
                    const MeshAdjWeld& e = welds[w];
                    const unsigned rank = e.cell == cell ? 0 : e.cell == cell - 1 ? 1 : e.cell == cell + 1 ? 2 : 3;
                    if (rank == 3 || rank > bestRank || (rank == bestRank && w > found))
                        continue;
                    const float dx = e.x - p[0], dy = e.y - p[1], dz = e.z - p[2];
                    if (dx * dx + dy * dy + dz * dz <= toleranceSq)
                    {
                        found = w;
                        bestRank = rank;
                    }
                }
        }
        else if (cell != INT64_MIN)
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
            e->nextInSlice = ADJ_NONE;
            e->cell = cell;
            cellTail.Add(found);
            sliceTail.Add(found);
            if (slice != ADJ_NO_SLICE)
            {
                const uint32_t first = slices.Insert(IAdjCellMapKey(slice), found);
                if (first != found)
                {
                    welds[sliceTail[first]].nextInSlice = found;
                    sliceTail[first] = found;
                }
            }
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

    // Directed edges, by index and by welded position, as lists per source vertex in triangle
    // order: the first triangle of an edge comes first in its list.
    const unsigned triCount = indexCount / 3;
    TArray<uint32_t>&indexStart = tables.indexStart, &weldStart = tables.weldStart;
    indexStart.SetCount(0);
    weldStart.SetCount(0);
    indexStart.SetCountZero(vertexCount + 1);
    weldStart.SetCountZero(welds.Count() + 1);
    for (unsigned i = 0; i < indexCount; ++i)
    {
        ASSERT(indices[i] < vertexCount);
        ++indexStart[indices[i] + 1];
        ++weldStart[weldOf[indices[i]] + 1];
    }
    for (unsigned v = 0; v < vertexCount; ++v)
        indexStart[v + 1] += indexStart[v];
    for (unsigned w = 0; w < welds.Count(); ++w)
        weldStart[w + 1] += weldStart[w];
    TArray<uint32_t>&indexFill = tables.indexFill, &weldFill = tables.weldFill;
    indexFill.SetCount(0);
    weldFill.SetCount(0);
    indexFill.Append(indexStart.Ptr(), vertexCount);
    weldFill.Append(weldStart.Ptr(), welds.Count());
    TArray<uint64_t>&indexOut = tables.indexOut, &weldOut = tables.weldOut;
    indexOut.SetCount(indexCount);
    weldOut.SetCount(indexCount);
    int repeated = 0;
    for (unsigned t = 0; t < triCount; ++t)
    {
        const uint16_t* tri = indices + 3 * t;
        for (unsigned k = 0; k < 3; ++k)
        {
            const uint32_t a = tri[k], b = tri[k == 2 ? 0 : k + 1];
            indexOut[indexFill[a]++] = (uint64_t)b << 32 | t;
            const uint32_t wa = weldOf[a], wb = weldOf[b];
            for (unsigned j = weldStart[wa]; j < weldFill[wa]; ++j)
                if ((uint32_t)(weldOut[j] >> 32) == wb)
                    repeated = 1;
            weldOut[weldFill[wa]++] = (uint64_t)wb << 32 | t;
        }
    }
    const auto first = [](const TArray<uint64_t>& out, unsigned from, unsigned to, uint32_t target)
    {
        for (unsigned j = from; j < to; ++j)
            if ((uint32_t)(out[j] >> 32) == target)
                return (int32_t)(uint32_t)out[j];
        return (int32_t)-1;
    };

    result->indexAdj.SetCount(indexCount);
    result->weldedAdj.SetCount(indexCount);
    for (unsigned t = 0; t < triCount; ++t)
    {
        const uint16_t* tri = indices + 3 * t;
        for (unsigned k = 0; k < 3; ++k)
        {
            const uint32_t a = tri[k], b = tri[k == 2 ? 0 : k + 1];
            const uint32_t wa = weldOf[a], wb = weldOf[b];
            result->indexAdj[3 * t + k] = first(indexOut, indexStart[b], indexStart[b + 1], a);
            result->weldedAdj[3 * t + k] = first(weldOut, weldStart[wb], weldStart[wb + 1], wa);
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

} // namespace
