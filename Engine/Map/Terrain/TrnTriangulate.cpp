// Chunk triangulation: the triangle trees of the leaf boxes split until the triangle edges on both
// sides of every box side coincide, inside a chunk and, through edge-split lists sent between
// neighbours, across chunk borders.
#include "Engine/Map/Terrain/TrnLocal.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Math.h"

namespace
{

// The edge a box across direction d must match, and the direction an edge faces.
const uint32_t s_matchEdge[TRN_SIDES] = {EDGE_RIGHT, EDGE_LEFT, EDGE_BOTTOM, EDGE_TOP};

// Expects a single edge value, not a combination, since it is matched as a whole.
unsigned IEdgeSide(uint32_t edge)
{
    switch (edge)
    {
    case EDGE_LEFT: return TRN_SIDE_LEFT;
    case EDGE_RIGHT: return TRN_SIDE_RIGHT;
    case EDGE_TOP: return TRN_SIDE_TOP;
    case EDGE_BOTTOM: return TRN_SIDE_BOTTOM;
    default: ASSERT_FAIL("No valid case for switch variable 'edge'");
    }
}

// ---- Edge-split lists ---------------------------------------------------------------------------

CPool s_splitPool;
// How many edge-split lists exist. Their nodes share s_splitPool, which may go once this is zero.
unsigned s_liveLists;
// Holds a chunk's old lists while TrnChunkTriangulate builds the new ones; empty between calls.
TrnEdgeSplitList s_previous[TRN_SIDES];

// A request to give the leaf covering box an edge fine enough for box along the given side.
struct IForced
{
    uint32_t box, edge;
};
TArray<IForced>* s_forced;

// Created on first use, so triangulation can start again after TrnEdgeSplitReleaseAll has deleted
// it.
TArray<IForced>& IForcedArray()
{
    if (!s_forced)
        s_forced = new TArray<IForced>(64);
    return *s_forced;
}

// Puts the box at the head, so lists run newest first. Duplicates are not filtered and count
// includes them.
void IListPush(TrnEdgeSplitList* list, uint32_t box)
{
    TrnEdgeSplitNode* node = (TrnEdgeSplitNode*)PoolAlloc(&s_splitPool, sizeof(TrnEdgeSplitNode), "TrnEdgeSplitPool");
    node->box = box;
    node->next = list->head;
    list->head = node;
    ++list->count;
}

bool IListHas(const TrnEdgeSplitList& list, uint32_t box)
{
    for (const TrnEdgeSplitNode* n = list.head; n; n = n->next)
        if (n->box == box)
            return true;
    return false;
}

// ---- Triangle trees ------------------------------------------------------------------------------

void ISetChildren(TrnTriView& v, unsigned n)
{
    // Nodes 0 and 1 are the two halves of the box. The children of n are 2n + 2 and 2n + 3, so its
    // parent is n / 2 - 1: node 0 has 2 and 3, node 1 has 4 and 5.
    ASSERT(2 * n + 3 < v.nodeCount);
    TrnTriSetBit(v.triMap, v.bitOffset + 2 * n + 2);
    TrnTriSetBit(v.triMap, v.bitOffset + 2 * n + 3);
}

// Splits node n: makes it present (splitting its nearest present ancestor when it is not, which
// is reported as promoted), sets its children, and reports its first child and its child on the
// box border with the count of children on the border.
unsigned ITriSplit(TrnTriView& v, unsigned n, unsigned* firstChild, unsigned* borderChild, bool* promoted)
{
    const TrnTables& t = TrnGetTables();
    if (promoted)
        *promoted = false;
    ASSERT_TEXT(!v.IsSplit(n), "!triMap.IsTriSplit(triIndex)");
    // Each round splits the nearest present ancestor and so brings n one or more levels closer.
    // With just the halves present, node 14 needs 0, 2 and 6 split in turn.
    while (!v.Present(n))
    {
        unsigned p = n / 2 - 1;
        while (!v.Present(p))
        {
            // The halves must be present before a split is asked for, as the walk cannot go above
            // them.
            ASSERT_TEXT(p > 1, "success");
            p = p / 2 - 1;
        }
        ISetChildren(v, p);
        if (promoted)
            *promoted = true;
    }
    ISetChildren(v, n);
    if (firstChild)
        *firstChild = 2 * n + 2;
    // If both children lie on the border the second is reported, and the caller has to choose by
    // edge. If neither does, the first is reported with count 0.
    unsigned count = 0, border = 2 * n + 2;
    if (t.triOnEdge[2 * n + 2])
        ++count;
    if (t.triOnEdge[2 * n + 3])
        border = 2 * n + 3, ++count;
    if (borderChild)
        *borderChild = border;
    return count;
}

struct IContext
{
    Terrain* terrain;
    TrnChunk* chunk;
};

// Looks the neighbour up by grid position; null beyond the terrain's edge.
TrnChunk* INeighbourChunk(Terrain* terrain, const TrnChunk* chunk, unsigned side)
{
    const unsigned x = chunk->coord.x, y = chunk->coord.y;
    switch (side)
    {
    case TRN_SIDE_LEFT: return x ? TrnChunkGet(terrain, {x - 1, y}) : nullptr;
    case TRN_SIDE_RIGHT: return x + 1 < terrain->gridDims.x ? TrnChunkGet(terrain, {x + 1, y}) : nullptr;
    case TRN_SIDE_TOP: return y ? TrnChunkGet(terrain, {x, y - 1}) : nullptr;
    default: return y + 1 < terrain->gridDims.y ? TrnChunkGet(terrain, {x, y + 1}) : nullptr;
    }
}

bool IAtTerrainBorder(const Terrain* terrain, const TrnChunk* chunk, unsigned side)
{
    switch (side)
    {
    case TRN_SIDE_LEFT: return chunk->coord.x == 0;
    case TRN_SIDE_RIGHT: return chunk->coord.x + 1 == terrain->gridDims.x;
    case TRN_SIDE_TOP: return chunk->coord.y == 0;
    default: return chunk->coord.y + 1 == terrain->gridDims.y;
    }
}

// The parent side that node n of sub-box c lies on.
unsigned INodeBorderSide(unsigned c, unsigned n)
{
    // Rows are the sub-box positions top left, top right, bottom left, bottom right; the column is
    // the parity of n. For c = 6 the position is (6 - 1) & 3 = 1, so an odd n lies on the right
    // side.
    static const unsigned s_side[4][2] = {{TRN_SIDE_LEFT, TRN_SIDE_TOP},
                                          {TRN_SIDE_TOP, TRN_SIDE_RIGHT},
                                          {TRN_SIDE_BOTTOM, TRN_SIDE_LEFT},
                                          {TRN_SIDE_RIGHT, TRN_SIDE_BOTTOM}};
    return s_side[(c - 1) & 3][n & 1];
}

// Called when splitting a triangle's partner forced a coarser triangle to split as well, which can
// put a new vertex on the side of the parent box. The box across that side has to follow: inside
// the chunk through the forced array, at a chunk border through the list kept for that side.
void IRecordEdgeSplit(Terrain* terrain, TrnChunk* chunk, unsigned c, unsigned n)
{
    const TrnTables& t = TrnGetTables();
    const unsigned side = INodeBorderSide(c, n);
    const unsigned across = t.boxNeighbor[side][c];
    if (!t.boxOnChunkEdge[side][c])
    {
        // A box that is already split needs no request.
        if (!TrnBoxIsSplit(&chunk->current, across))
            IForcedArray().Add({across, s_matchEdge[side]});
        return;
    }
    if (IAtTerrainBorder(terrain, chunk, side))
        return;
    IListPush(&chunk->splits[side], across);
    TrnChunk* n2 = INeighbourChunk(terrain, chunk, side);
    // Tells the neighbour that this chunk holds splits for it; side ^ 1 is the opposite side.
    // TrnChunkNotifyNeighbors reads these bits.
    if (n2 && ChunkIsBuilt(n2))
        n2->seamBits |= (uint8_t)(1u << (side ^ 1));
    // The bit keeps a side from being queued twice before TrnChunkSendEdgeSplits clears it.
    if (!(chunk->splitsToBeSent & (1u << side)))
    {
        chunk->splitsToBeSent |= (uint8_t)(1u << side);
        terrain->update.seams.Add({chunk->coord.x, chunk->coord.y, side});
    }
}

// Refines the leaf that covers box until its triangles have a vertex in the middle of the side of
// box's parent, so that an edge of box's length exists there. It only adds splits, and returns at
// once if box is itself the leaf.
void IForceSplit(Terrain* terrain, TrnChunk* chunk, unsigned box, uint32_t edge)
{
    const TrnTables& t = TrnGetTables();
    TrnBoxState* state = &chunk->current;
    const unsigned leaf = TrnBoxCovering(state, box);
    if (TrnBoxIsSplit(state, leaf) || leaf == box)
        return;
    ASSERT_TEXT(leaf < box, "leafBoxIndex < boxIndex");
    // The parent is the leaf or lies below it, so its triangles are nodes of the leaf's tree.
    const unsigned p = TrnBoxParent(box);
    // P's number were L box 0: the child positions from P up to L, folded from L's end.
    unsigned g = 0;
    if (p != leaf)
    {
        unsigned path[TRN_CHUNK_SIZE_LOG2];
        unsigned depth = 0;
        // For leaf 1 and p = 27 the path is 2, then 1 (27 lies in 6, 6 in 1). Folding from the end
        // gives 0 -> 2 -> 4 * 2 + 2 + 1 = 11.
        for (unsigned b = p; b != leaf; b = TrnBoxParent(b))
        {
            ASSERT_TEXT(depth < TRN_CHUNK_SIZE_LOG2, "pathPtr - s_path < CHUNK_SIZE_LOG2");
            path[depth++] = (b - 1) & 3;
        }
        while (depth)
            g = 4 * g + path[--depth] + 1;
    }
    // The leaf itself and boxes in the top right or bottom left position are cut along one
    // diagonal, the others along the other one. The diagonal decides which two edges belong to the
    // same half, hence the two masks.
    const bool anti = p == leaf || (p & 2);
    const unsigned half = anti ? ((edge & 5) ? 0 : 1) : ((edge & 9) ? 0 : 1);
    const unsigned f = t.edgeTri[g][half];
    TrnTriView v = TrnTriViewOf(state, leaf);
    // Nodes above 5 have a grandparent. If it is not split yet, the next larger box is brought up
    // to this edge first, so the splits and their records go from coarse to fine. For f = 14 the
    // grandparent is 2.
    if (f > 5 && !v.IsSplit(((f / 2 - 1) / 2) - 1))
    {
        IForceSplit(terrain, chunk, p, edge);
        v = TrnTriViewOf(state, leaf);
    }
    unsigned first;
    if (v.IsSplit(f))
        first = 2 * f + 2;
    else
    {
        ITriSplit(v, f, &first, nullptr, nullptr);
        // A triangle and its partner are split together; otherwise the new vertex would lie on an
        // uncut edge of the other one. If the partner was not present yet, the coarser split it
        // needed is passed on.
        const unsigned q = t.triPartner[f];
        if (!v.IsSplit(q))
        {
            bool promoted = false;
            ITriSplit(v, q, nullptr, nullptr, &promoted);
            if (promoted)
                IRecordEdgeSplit(terrain, chunk, p, f);
        }
    }
    const bool horizontal = (edge & EDGE_HORIZONTAL) != 0;
    // Picks the child that lies along the edge; which one it is swaps with the diagonal. Splitting
    // it puts the vertex on the side.
    const unsigned child = (anti && horizontal) || (!anti && !horizontal) ? first + 1 : first;
    if (!v.IsSplit(child))
        ITriSplit(v, child, nullptr, nullptr, nullptr);
}

// One step of the walk along a leaf's sides: a triangle of the leaf's tree, the box whose side it
// covers, and which side.
struct IEntry
{
    uint16_t node, box;
    uint32_t edge;
};

// Rebuilds the triangle tree of one leaf from its two halves. It walks the four sides breadth
// first and goes deeper only where the box across the side is split, halving box and triangle
// together. Earlier splits in this leaf are lost.
void IBoxTriangulate(Terrain* terrain, TrnChunk* chunk, unsigned leafBox)
{
    const TrnTables& t = TrnGetTables();
    TrnTriView v = TrnTriViewOf(&chunk->current, leafBox);
    // Clear the box's bits, then the two halves.
    for (unsigned n = 0; n < v.nodeCount + (t.boxSize[leafBox] == 1 ? 2u : 0u); ++n)
        v.triMap[(v.bitOffset + n) >> 3] &= (uint8_t) ~(1u << ((v.bitOffset + n) & 7));
    TrnTriSetBit(v.triMap, v.bitOffset);
    TrnTriSetBit(v.triMap, v.bitOffset + 1);
    if (t.boxSize[leafBox] == 1)
        return;
    // The queue does not wrap. A leaf N cells wide queues at most 1 + 2 + ... + N / 2 = N - 1
    // entries per side, or 12 in total for N = 4.
    IEntry queue[TRN_CHUNK_SIZE * 16];
    unsigned head = 0, tail = 0;
    queue[tail++] = {0, (uint16_t)leafBox, EDGE_LEFT};
    queue[tail++] = {0, (uint16_t)leafBox, EDGE_TOP};
    queue[tail++] = {1, (uint16_t)leafBox, EDGE_RIGHT};
    queue[tail++] = {1, (uint16_t)leafBox, EDGE_BOTTOM};
    while (head < tail)
    {
        const IEntry entry = queue[head++];
        const unsigned n = entry.node, c = entry.box, side = IEdgeSide(entry.edge);
        const unsigned across = t.boxNeighbor[side][c];
        const TrnChunk* owner = chunk;
        if (t.boxOnChunkEdge[side][c])
            owner = IAtTerrainBorder(terrain, chunk, side) ? nullptr : INeighbourChunk(terrain, chunk, side);
        // Nothing to match at the terrain's edge or where the box across is no finer.
        if (!owner || !TrnBoxIsSplit(&owner->current, across))
            continue;
        unsigned first, border, count;
        // An earlier entry may have split this node, as each half serves two sides or it was split
        // as a partner. ITriSplit insists on an unsplit node, so the children are worked out here
        // instead.
        if (v.IsSplit(n))
        {
            first = 2 * n + 2;
            count = 0, border = first;
            if (t.triOnEdge[first])
                ++count;
            if (t.triOnEdge[first + 1])
                border = first + 1, ++count;
        }
        else
        {
            count = ITriSplit(v, n, &first, &border, nullptr);
            const unsigned q = t.triPartner[n];
            if (!v.IsSplit(q))
            {
                bool promoted = false;
                ITriSplit(v, q, nullptr, nullptr, &promoted);
                if (promoted)
                    IRecordEdgeSplit(terrain, chunk, c, n);
            }
        }
        // Both children are on the border when the triangle spans two sides. For node 0 the left
        // side takes child 2 and the top side child 3.
        const unsigned child = count == 2 ? ((entry.edge & EDGE_VERTICAL) ? first : first + 1) : border;
        if (!v.IsSplit(child))
            ITriSplit(v, child, nullptr, nullptr, nullptr);
        const unsigned u = 2 * child + 2;
        // The sub-boxes are single cells now and cannot be split further.
        if (t.boxSize[c] == 2)
            continue;
        uint16_t a, b;
        // The pairs run clockwise around the box, in the same order as the two grandchildren u and
        // u + 1. On the left side that is bottom left, then top left.
        switch (entry.edge)
        {
        case EDGE_LEFT: a = (uint16_t)(4 * c + 3), b = (uint16_t)(4 * c + 1); break;
        case EDGE_RIGHT: a = (uint16_t)(4 * c + 2), b = (uint16_t)(4 * c + 4); break;
        case EDGE_TOP: a = (uint16_t)(4 * c + 1), b = (uint16_t)(4 * c + 2); break;
        case EDGE_BOTTOM: a = (uint16_t)(4 * c + 4), b = (uint16_t)(4 * c + 3); break;
        default: ASSERT_FAIL("Unknown edge type.");
        }
        ASSERT(tail + 2 <= TRN_CHUNK_SIZE * 16);
        queue[tail++] = {(uint16_t)u, a, entry.edge};
        queue[tail++] = {(uint16_t)(u + 1), b, entry.edge};
    }
}

// Carries out the queued requests. IForceSplit can append more while this runs, so the count is
// read again each round and the entry is copied before the array may grow.
void IRunForced(Terrain* terrain, TrnChunk* chunk)
{
    TArray<IForced>& forced = IForcedArray();
    for (unsigned i = 0; i < forced.Count(); ++i)
    {
        const IForced f = forced[i];
        IForceSplit(terrain, chunk, f.box, f.edge);
    }
}

} // namespace

TrnTriView TrnTriViewOf(const TrnBoxState* state, unsigned box)
{
    const TrnTables& t = TrnGetTables();
    const unsigned size = t.boxSize[box];
    // The tree goes down to two triangles per cell: a size of 2 gives 2 + 4 + 8 = 14 = 4 * 2 * 2 -
    // 2 nodes. The view writes through to the state's own bits.
    TrnTriView v = {state->triMap, t.boxTriOffset[box], 4 * size * size - 2};
    if (size == 1)
        ASSERT_TEXT(v.bitOffset % 8 == 4 || v.bitOffset % 8 == 0, "m_bitOffset % 8 == 4");
    return v;
}

void TrnEdgeSplitListFree(TrnEdgeSplitList* list)
{
    while (TrnEdgeSplitNode* n = list->head)
    {
        list->head = n->next;
        PoolFree(&s_splitPool, n);
    }
    list->count = 0;
}

// Adjusts the number of live lists. The count is unsigned, so lists are taken away with a wrapped
// negative value: 4 + (unsigned)-4 is 0.
void TrnEdgeSplitAddLists(unsigned count)
{
    s_liveLists += count;
    if (!s_liveLists)
    {
        // The old lists are just reset, since destroying the pool drops their nodes.
        for (TrnEdgeSplitList& list : s_previous)
            list = TrnEdgeSplitList();
        PoolDestroy(&s_splitPool);
    }
}

// The pool stays while lists are alive, because their nodes are still in it.
void TrnEdgeSplitReleaseAll()
{
    for (TrnEdgeSplitList& list : s_previous)
        TrnEdgeSplitListFree(&list);
    if (!s_liveLists)
        PoolDestroy(&s_splitPool);
    delete s_forced;
    s_forced = nullptr;
}

// Builds the chunk's triangles from its current boxes, then compares the splits it now asks of its
// neighbours with those it asked before. Afterwards the chunk's queries use the current state and
// the previous chain is released.
void TrnChunkTriangulate(Terrain* terrain, TrnChunk* chunk)
{
    ASSERT_TEXT(chunk->FlagTest(CHUNK_FLAG_AWAITING_TRIANGULATION), "FlagTest(CHUNK_FLAG_AWAITING_TRIANGULATION)");
    TrnBoxStateRebuildChain(&chunk->current);
    for (unsigned d = 0; d < TRN_SIDES; ++d)
    {
        ASSERT_TEXT(!s_previous[d].count, "!m_count");
        // The old lists are set aside for the comparison below. The neighbours' seam bits towards
        // this chunk are cleared and come back through IRecordEdgeSplit where still needed.
        s_previous[d] = chunk->splits[d];
        chunk->splits[d] = TrnEdgeSplitList();
        if (TrnChunk* n = chunk->neighbors[d])
            n->seamBits &= (uint8_t) ~(1u << (d ^ 1));
    }
    if (!chunk->FlagTest(CHUNK_FLAG_FULL_DETAIL))
    {
        IForcedArray().SetCount(0);
        static uint16_t s_leaves[TRN_CHUNK_SIZE * TRN_CHUNK_SIZE];
        const unsigned leaves = TrnBoxStateGetLeaves(&chunk->current, s_leaves);
        for (unsigned i = 0; i < leaves; ++i)
            IBoxTriangulate(terrain, chunk, s_leaves[i]);
        // Runs after the last leaf, because IBoxTriangulate clears a leaf's bits and would wipe
        // out a forced split made earlier.
        IRunForced(terrain, chunk);
    }
    for (unsigned d = 0; d < TRN_SIDES; ++d)
    {
        TrnChunk* n = chunk->neighbors[d];
        const TrnEdgeSplitList& before = s_previous[d];
        if (n && ChunkIsBuilt(n) && !n->FlagTest(CHUNK_FLAG_AWAITING_TRIANGULATION) && before.count)
        {
            // Forced splits are only ever added, so a neighbour can drop one just by being
            // triangulated again. That is due if a box is gone: with 21 and 22 before and 22 and
            // 23 now the counts match, but 21 is missing.
            bool again = chunk->splits[d].count < before.count;
            for (const TrnEdgeSplitNode* node = before.head; node && !again; node = node->next)
                again = !IListHas(chunk->splits[d], node->box);
            if (again)
                TrnUpdateListOnce(&terrain->update.predecimated, n, CHUNK_FLAG_AWAITING_TRIANGULATION);
        }
        TrnEdgeSplitListFree(&s_previous[d]);
    }
    chunk->flags &= ~(CHUNK_FLAG_AWAITING_TRIANGULATION | CHUNK_FLAG_PENDING);
    // The query pointer moves to the current state before the old chain is given back.
    chunk->query = &chunk->current;
    TrnChainRelease(&terrain->chunks.store, chunk->previous.chain.first);
    chunk->previous.chain = TrnChain();
}

// Asks the neighbours that hold splits for this chunk to send them again, for instance after its
// triangles were rebuilt. Sides already waiting to be sent are skipped.
void TrnChunkNotifyNeighbors(Terrain* terrain, TrnChunk* chunk)
{
    for (unsigned d = 0; d < TRN_SIDES; ++d)
    {
        if (!(chunk->seamBits & (1u << d)))
            continue;
        TrnChunk* n = chunk->neighbors[d];
        const unsigned back = d ^ 1;
        if (!n || !ChunkIsBuilt(n) || (n->splitsToBeSent & (1u << back)))
            continue;
        n->splitsToBeSent |= (uint8_t)(1u << back);
        terrain->update.seams.Add({n->coord.x, n->coord.y, back});
    }
}

// Applies the splits this chunk needs across one border to the neighbour. The listed boxes are
// numbered in the neighbour, and the edge is the one facing back. The neighbour's triangles must
// have been built already.
void TrnChunkSendEdgeSplits(Terrain* terrain, TrnChunk* chunk, TrnChunk* neighbor, unsigned direction)
{
    ASSERT_TEXT(direction < TRN_SIDES, "direction < DIRECTIONS");
    chunk->splitsToBeSent &= (uint8_t) ~(1u << direction);
    IForcedArray().SetCount(0);
    for (const TrnEdgeSplitNode* node = chunk->splits[direction].head; node; node = node->next)
        IForceSplit(terrain, neighbor, node->box, s_matchEdge[direction]);
    // Follows up the splits that the first ones caused inside the neighbour. Those that reach its
    // borders go into its own lists and may queue further seams.
    IRunForced(terrain, neighbor);
}
