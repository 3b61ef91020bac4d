// The static tables of boxes, triangle trees and vertices; the chain store; box states.
#include "Engine/Map/Terrain/TrnBox.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Mem.h"

#include <map>
#include <utility>
#include <vector>

namespace
{

// Builds lookup tables for a 32 by 32 chunk, and keeps for each box state which boxes of the
// quadtree exist and which are its leaves. TrnGetTables builds the tables on first use: a binary
// tree of right triangles, the quadtree boxes with their neighbours, and a curve that visits the
// boxes. A box state marks splits in a bitmap; TrnBoxStateRebuildChain then walks the curve to
// list the leaves, and until it runs the leaf readers return the previous list. The first leaves
// sit inside the state and the rest in linked blocks of a store that states share, so a chain has
// one owner and is moved, not copied.
struct IPt
{
    int x, y;
};

// The division is exact for the hypotenuses split here: the shortest, at level 9, is 2 long and
// runs along an axis.
IPt IMid(IPt a, IPt b)
{
    return {(a.x + b.x) / 2, (a.y + b.y) / 2};
}

int ISign(int v)
{
    return (v > 0) - (v < 0);
}

// Corner positions of a square: the child numbering 0 TL, 1 TR, 2 BL, 3 BR.
enum : unsigned
{
    C_TL = 0,
    C_TR = 1,
    C_BL = 2,
    C_BR = 3,
};

// The corner adjacent to `corner` other than `other` (which is adjacent to it too).
unsigned IOtherNeighbour(unsigned corner, unsigned other)
{
    // Adjacent corners differ in one of the two position bits (bit 0: x, bit 1: y).
    return corner ^ ((corner ^ other) ^ 3);
}

// Fills the triangle and vertex tables. Corner 0 of a node is its right angle, corners 1 and 2 are
// the ends of its hypotenuse, and the children of node n are 2n + 2 and 2n + 3. Nodes 0 and 1 are
// the two halves of the chunk.
void IBuildTriangles(TrnTables* t)
{
    IPt corners[TRN_TRI_NODES][3];
    corners[0][0] = {0, 0}, corners[0][1] = {32, 0}, corners[0][2] = {0, 32};
    corners[1][0] = {32, 32}, corners[1][1] = {0, 32}, corners[1][2] = {32, 0};
    // Parents have lower numbers than their children, so one ascending pass finds each parent's
    // corners ready.
    for (unsigned n = 0; 2 * n + 3 < TRN_TRI_NODES; ++n)
    {
        const IPt a = corners[n][0], b = corners[n][1], c = corners[n][2];
        const IPt m = IMid(b, c);
        IPt* first = corners[2 * n + 2];
        IPt* second = corners[2 * n + 3];
        // Either order keeps the winding of the corners; only which half comes first alternates by
        // level. Node 0, with corners (0,0), (32,0), (0,32), splits at (16,16) into node 2 =
        // (16,16), (0,32), (0,0) and node 3 = (16,16), (0,0), (32,0).
        if (TrnTriLevel(n) % 2 == 0)
        {
            first[0] = m, first[1] = c, first[2] = a;
            second[0] = m, second[1] = a, second[2] = b;
        }
        else
        {
            first[0] = m, first[1] = a, first[2] = b;
            second[0] = m, second[1] = c, second[2] = a;
        }
    }

    // Vertex numbering: the four corners, then each right-angle corner as it first appears.
    int vertexOf[TRN_CHUNK_VERTEX_SIDE][TRN_CHUNK_VERTEX_SIDE];
    for (auto& row : vertexOf)
        for (int& v : row)
            v = -1;
    unsigned next = 0;
    auto number = [&](IPt p)
    {
        // Triangles that meet at a point share its vertex, so only the first sight of a point
        // gives it a number.
        if (vertexOf[p.y][p.x] < 0)
        {
            t->vertexCoord[next] = {(uint8_t)p.x, (uint8_t)p.y};
            vertexOf[p.y][p.x] = (int)next++;
        }
    };
    // This order makes the bottom-left corner vertex 0, top-left 1, top-right 2 and bottom-right
    // 3; the centre (16,16) follows as 4.
    for (IPt p : {IPt{0, 32}, IPt{0, 0}, IPt{32, 0}, IPt{32, 32}})
        number(p);
    // Nodes ascend by level, so vertices needed by coarse levels get lower numbers than those
    // added by finer ones.
    for (unsigned n = 2; n < TRN_TRI_NODES; ++n)
        number(corners[n][0]);
    ASSERT_TEXT(next == TRN_VERTICES, "vertexCount == 1089");
    for (unsigned y = 0; y < TRN_CHUNK_VERTEX_SIDE; ++y)
        for (unsigned x = 0; x < TRN_CHUNK_VERTEX_SIDE; ++x)
            t->vertexOrder[y * TRN_CHUNK_VERTEX_SIDE + x] = (uint16_t)vertexOf[y][x];

    std::map<std::pair<std::pair<int, int>, std::pair<int, int>>, std::vector<unsigned>> byHypotenuse[11];
    // The ends are sorted because the two triangles on a hypotenuse list them in opposite
    // directions.
    auto key = [](IPt p, IPt q)
    {
        std::pair<int, int> a = {p.x, p.y}, b = {q.x, q.y};
        return a < b ? std::make_pair(a, b) : std::make_pair(b, a);
    };
    for (unsigned n = 0; n < TRN_TRI_NODES; ++n)
    {
        const IPt a = corners[n][0], b = corners[n][1], c = corners[n][2];
        const unsigned level = TrnTriLevel(n);
        for (unsigned k = 0; k < 3; ++k)
            t->triCorners[n][k] = (uint16_t)vertexOf[corners[n][k].y][corners[n][k].x];
        auto onBorder = [](IPt p, IPt q)
        {
            return (p.x == q.x && (p.x == 0 || p.x == 32)) || (p.y == q.y && (p.y == 0 || p.y == 32));
        };
        t->triOnEdge[n] = onBorder(a, b) || onBorder(b, c) || onBorder(c, a);
        // Two tree levels share one square size: levels 0 and 1 give 32, levels 2 and 3 give 16,
        // level 10 gives 1.
        const unsigned size = 32u >> (level / 2);
        t->triSize[n] = (uint8_t)size;
        const int minX = std::min(a.x, std::min(b.x, c.x)), minY = std::min(a.y, std::min(b.y, c.y));
        // Rounding down finds the enclosing square when the triangle does not touch its left or
        // top edge. Node 4, with corners (16,16), (32,0), (32,32), has a least x of 16 but belongs
        // to the square at 0.
        t->triOrigin[n] = {(uint8_t)(minX / (int)size * (int)size), (uint8_t)(minY / (int)size * (int)size)};
        const int d1x = ISign(b.x - a.x), d1y = ISign(b.y - a.y), d2x = ISign(c.x - a.x), d2y = ISign(c.y - a.y);
        // Signs of the two legs from the right angle. Rows 0 to 3 are legs along the axes (even
        // levels), rows 4 to 7 diagonal legs (odd levels).
        static const int s_orient[8][4] = {{1, 0, 0, 1},   {-1, 0, 0, -1}, {0, -1, 1, 0},  {0, 1, -1, 0},
                                           {-1, 1, -1, -1}, {-1, -1, 1, -1}, {1, -1, 1, 1}, {1, 1, -1, 1}};
        t->triOrient[n] = 0xFF;
        for (unsigned o = 0; o < 8; ++o)
            if (s_orient[o][0] == d1x && s_orient[o][1] == d1y && s_orient[o][2] == d2x && s_orient[o][3] == d2y)
                t->triOrient[n] = (uint8_t)o;
        ASSERT_TEXT(t->triOrient[n] != 0xFF, "triOrient");
        byHypotenuse[level][key(b, c)].push_back(n);
    }
    // Partners: the other node with the same hypotenuse, or across the box border the node whose
    // hypotenuse is this one moved by 32.
    for (unsigned n = 0; n < TRN_TRI_NODES; ++n)
    {
        const IPt b = corners[n][1], c = corners[n][2];
        const unsigned level = TrnTriLevel(n);
        // The node itself marks "not found yet"; it stays so only when the hypotenuse lies on the
        // chunk border.
        unsigned partner = n;
        for (unsigned other : byHypotenuse[level].at(key(b, c)))
            if (other != n)
                partner = other;
        if (partner == n)
        {
            // Node 2 has its hypotenuse on the left border, from (0,0) to (0,32). Moved by 32 it
            // becomes that of node 4, which is then its partner in the chunk to the left.
            IPt sb = b, sc = c;
            if (b.x == c.x && b.x == 0)
                sb.x += 32, sc.x += 32;
            else if (b.x == c.x && b.x == 32)
                sb.x -= 32, sc.x -= 32;
            else if (b.y == c.y && b.y == 0)
                sb.y += 32, sc.y += 32;
            else if (b.y == c.y && b.y == 32)
                sb.y -= 32, sc.y -= 32;
            const auto it = byHypotenuse[level].find(key(sb, sc));
            ASSERT_TEXT(it != byHypotenuse[level].end() && it->second.size() == 1, "partner");
            partner = it->second[0];
        }
        t->triPartner[n] = (uint16_t)partner;
    }
}

// Fills the box tables and must follow IBuildTriangles, whose origins, corners and vertex
// coordinates it reads. The children of box b are 4b + 1 to 4b + 4, so parents are ready before
// their children.
void IBuildBoxes(TrnTables* t)
{
    t->boxSize[0] = 32;
    t->boxCorner[0] = {0, 0};
    t->boxTriOffset[0] = 0;
    for (unsigned b = 1; b < TRN_BOXES; ++b)
    {
        const unsigned parent = TrnBoxParent(b), position = (b - 1) & 3;
        const unsigned size = t->boxSize[parent] / 2u;
        t->boxSize[b] = (uint8_t)size;
        t->boxCorner[b] = {(uint8_t)(t->boxCorner[parent].x + (position & 1) * size),
                           (uint8_t)(t->boxCorner[parent].y + (position >> 1) * size)};
        // Each unit square counts as 4, so a box of size 16 covers 1024 and child 2 of the root
        // starts at 2048. Boxes thus own nested, contiguous ranges.
        t->boxTriOffset[b] = (uint16_t)(t->boxTriOffset[parent] + 4 * size * size * position);
    }
    std::map<std::pair<unsigned, std::pair<unsigned, unsigned>>, unsigned> boxAt;
    for (unsigned b = 0; b < TRN_BOXES; ++b)
        boxAt[{t->boxSize[b], {t->boxCorner[b].x, t->boxCorner[b].y}}] = b;
    for (unsigned b = 0; b < TRN_BOXES; ++b)
    {
        const unsigned s = t->boxSize[b], x = t->boxCorner[b].x, y = t->boxCorner[b].y;
        // The mask wraps across the chunk border: for a box of size 8 at x 0 the left neighbour is
        // at (0 - 8) & 31 = 24, a box of the adjacent chunk.
        const unsigned across[TRN_SIDES][2] = {{(x - s) & 31, y}, {(x + s) & 31, y}, {x, (y - s) & 31}, {x, (y + s) & 31}};
        const bool on[TRN_SIDES] = {x == 0, x + s == 32, y == 0, y + s == 32};
        t->boxChunkEdges[b] = 0;
        for (unsigned side = 0; side < TRN_SIDES; ++side)
        {
            // The root is its own neighbour on all sides, since the adjacent chunk's root has the
            // same number.
            t->boxNeighbor[side][b] = b ? (uint16_t)boxAt.at({s, {across[side][0], across[side][1]}}) : 0;
            t->boxOnChunkEdge[side][b] = on[side];
            if (on[side])
                t->boxChunkEdges[b] |= (uint8_t)(1u << side);
        }
    }
    // The two halves of each box that can be split: the nodes of its level whose square it is.
    for (unsigned g = 0; g < TRN_SPLIT_BOXES; ++g)
    {
        const unsigned s = t->boxSize[g];
        unsigned level = 0;
        while ((32u >> level) != s)
            ++level;
        // Doubled because the triangle tree takes two levels to halve the size: size 8 is box
        // level 2 and triangle level 4, nodes 30 to 61. On even levels exactly two triangles share
        // a square.
        level *= 2;
        unsigned found = 0;
        uint16_t halves[2] = {0, 0};
        for (unsigned n = (2u << level) - 2; n < (4u << level) - 2; ++n)
            if (t->triOrigin[n].x == t->boxCorner[g].x && t->triOrigin[n].y == t->boxCorner[g].y)
            {
                ASSERT(found < 2);
                halves[found++] = (uint16_t)n;
            }
        ASSERT(found == 2);
        // Entry 0 has a side on the box's left edge.
        auto onLeft = [&](unsigned n)
        {
            unsigned count = 0;
            // One half has two corners on the left edge and the other just one, so the count tells
            // them apart.
            for (unsigned k = 0; k < 3; ++k)
                count += t->vertexCoord[t->triCorners[n][k]].x == t->boxCorner[g].x;
            return count == 2;
        };
        if (!onLeft(halves[0]))
            std::swap(halves[0], halves[1]);
        ASSERT(onLeft(halves[0]));
        t->edgeTri[g][0] = halves[0];
        t->edgeTri[g][1] = halves[1];
    }
}

// The curve: a box run from corner A to the adjacent corner B visits its children at A (from A
// towards A2), at A2 (A to B), at B2 (A to B) and at B (B2 to B), A2 and B2 being the other
// neighbours of A and B.
void ICurveBox(TrnTables* t, unsigned box, unsigned from, unsigned to)
{
    // Boxes of size 1 have no children, which ends the recursion.
    if (box >= TRN_SPLIT_BOXES)
        return;
    // From top-left to top-right this gives a2 = 0 ^ (1 ^ 3) = 2 and b2 = 1 ^ (1 ^ 3) = 3, so the
    // visit goes top-left, bottom-left, bottom-right, top-right and each step enters an adjacent
    // child.
    const unsigned a2 = IOtherNeighbour(from, to), b2 = IOtherNeighbour(to, from);
    const unsigned order[4] = {from, a2, b2, to};
    const unsigned runs[4][2] = {{from, a2}, {from, to}, {from, to}, {b2, to}};
    t->boxFirstChild[box] = (uint8_t)order[0];
    for (unsigned i = 0; i < 4; ++i)
    {
        const unsigned child = 4 * box + 1 + order[i];
        // The link joins siblings only; TRN_BOX_NONE tells the walker to go back up to the parent.
        t->boxNextChild[child] = i < 3 ? (uint16_t)(4 * box + 1 + order[i + 1]) : TRN_BOX_NONE;
        ICurveBox(t, child, runs[i][0], runs[i][1]);
    }
}

void IBuildCurve(TrnTables* t)
{
    t->boxNextChild[0] = TRN_BOX_NONE;
    // The chunk: its quadrants top-left, top-right, bottom-right, bottom-left; the top two run from
    // their bottom-left to their bottom-right corner, the bottom two from top-right to top-left.
    const unsigned order[4] = {C_TL, C_TR, C_BR, C_BL};
    t->boxFirstChild[0] = C_TL;
    for (unsigned i = 0; i < 4; ++i)
    {
        const unsigned child = 1 + order[i];
        t->boxNextChild[child] = i < 3 ? (uint16_t)(1 + order[i + 1]) : TRN_BOX_NONE;
        // These runs close the loop: the curve starts at the bottom-left of the top-left quadrant
        // and ends at the top-left of the quadrant below, right beside it.
        if (i < 2)
            ICurveBox(t, child, C_BL, C_BR);
        else
            ICurveBox(t, child, C_TR, C_TL);
    }
}

// The order matters: the boxes need the triangle tables, and the curve comes last.
TrnTables* IBuildTables()
{
    TrnTables* t = new TrnTables;
    IBuildTriangles(t);
    IBuildBoxes(t);
    IBuildCurve(t);
    // Coordinates are inset by half of 1/1024 at both ends: index 0 gives 1/2048, 16 gives 0.5 and
    // 32 gives 2047/2048.
    const float first = 1.0f / 2048, last = 2047.0f / 2048;
    for (unsigned i = 0; i < TRN_CHUNK_VERTEX_SIDE; ++i)
        t->texCoord[i] = first + ((float)i / 32) * (last - first);
    return t;
}

// ---- Box bitmap ----------------------------------------------------------------------------

inline bool IMapBit(const uint8_t* map, unsigned bit)
{
    return map[bit >> 3] >> (bit & 7) & 1;
}

} // namespace

const TrnTables& TrnGetTables()
{
    // A local static is initialised once even if several threads arrive together, and the tables
    // are only read afterwards.
    static const TrnTables* s_tables = IBuildTables(); // lives for the process
    return *s_tables;
}

// ---- Chain store -----------------------------------------------------------------------------

void TrnChainStoreInit(TrnChainStore* store)
{
    store->blocks.SetCount(1); // block 0 stands for none
    store->blocks[0] = {};
    store->freeHead = 0;
}

void TrnChainStoreFree(TrnChainStore* store)
{
    store->blocks.Clear();
    store->freeHead = 0;
}

// Returns the first of enough linked blocks for count entries, or 0 when count is 0. Free blocks
// are used before the store grows. The chain is built from its tail, so the last block links to 0;
// entries of reused blocks still hold old values and the caller must fill them.
uint16_t TrnChainAlloc(TrnChainStore* store, unsigned count)
{
    uint16_t first = 0;
    for (unsigned n = (count + TRN_CHAIN_BLOCK_ENTRIES - 1) / TRN_CHAIN_BLOCK_ENTRIES; n; --n)
    {
        uint16_t index = store->freeHead;
        if (index)
        {
            ASSERT_TEXT(index < store->blocks.Count(), "index < m_chunkBuffer.Count()");
            store->freeHead = store->blocks[index].next;
        }
        else
        {
            // Indices are 16 bits wide, which bounds the store.
            ASSERT_TEXT(store->blocks.Count() < (1u << 16) - 1, "m_chunkBuffer.Count() < (1 << 16) - 1");
            index = (uint16_t)store->blocks.Add(TrnChainBlock());
        }
        store->blocks[index].next = first;
        first = index;
    }
    return first;
}

// Puts the whole chain on the free list; 0 is an empty chain and does nothing. The caller must
// forget the index, as its blocks may be handed out again at once.
void TrnChainRelease(TrnChainStore* store, uint16_t first)
{
    while (first)
    {
        ASSERT_TEXT(first < store->blocks.Count(), "index < m_chunkBuffer.Count()");
        // Read before the link is overwritten, or the rest of the chain would be lost.
        const uint16_t next = store->blocks[first].next;
        store->blocks[first].next = store->freeHead;
        store->freeHead = first;
        first = next;
    }
}

// ---- Box state --------------------------------------------------------------------------------

void TrnBoxStateCreate(TrnBoxState* state, TrnChainStore* store)
{
    state->store = store;
    // Both maps share one allocation that boxMap owns; triMap points into it and must not be freed
    // by itself.
    state->boxMap = (uint8_t*)ALLOC(TRN_BOXMAP_BYTES + TRN_TRIMAP_BYTES);
    state->triMap = state->boxMap + TRN_BOXMAP_BYTES;
    MemZero(state->boxMap, TRN_BOXMAP_BYTES + TRN_TRIMAP_BYTES);
    state->chain = TrnChain();
    TrnBoxStateReset(state);
    // The reset leaves the chain alone, so the list for an unsplit chunk, box 0 alone, is set
    // here.
    state->chain.count = 1;
    state->chain.inlineEntries[0] = 0;
}

void TrnBoxStateRelease(TrnBoxState* state)
{
    if (state->store)
        TrnChainRelease(state->store, state->chain.first);
    state->chain = TrnChain();
    FREE(state->boxMap);
    state->boxMap = state->triMap = nullptr;
}

void TrnBoxStateReset(TrnBoxState* state)
{
    // Back to the root alone. The chain and the triangle map keep their contents, so the chain
    // must be rebuilt before its leaves are read.
    state->leafCount = 1;
    state->signature = 0;
    MemZero(state->boxMap, TRN_BOXMAP_BYTES);
    // The root is bit 7 of this byte; the lower bits belong to no box.
    state->boxMap[0] = 0xFF;
}

void TrnBoxStateResetToFull(TrnBoxState* state)
{
    // Marks every box as existing, down to the 1 by 1 leaves. The chain is not touched and needs a
    // rebuild.
    MemSet(state->boxMap, 0xFF, TRN_BOXMAP_BYTES + TRN_TRIMAP_BYTES);
    state->leafCount = TRN_CHUNK_SIZE * TRN_CHUNK_SIZE;
    state->signature = 0xFFFFFFFF;
}

bool TrnBoxExists(const TrnBoxState* state, unsigned box)
{
    // The offset of 7 puts the four children of a box in one half byte. Children 13 to 16 of box 3
    // are bits 20 to 23, the high half of byte 2, which is where TrnBoxIsSplit and
    // TrnBoxStateSplit find them.
    return box < TRN_BOXES && IMapBit(state->boxMap, box + 7);
}

bool TrnBoxIsSplit(const TrnBoxState* state, unsigned box)
{
    return box < TRN_SPLIT_BOXES && (state->boxMap[1 + box / 2] >> (4 * (box & 1)) & 0xF) != 0;
}

// Marks the four children of an existing box. The box must not be split already: the bitmap would
// not change, but the leaf count and signature would.
void TrnBoxStateSplit(TrnBoxState* state, unsigned box)
{
    ASSERT_TEXT(box < TRN_SPLIT_BOXES, "index < (MathRaise4(CHUNK_SIZE_LOG2) - 1) / 3");
    if (box)
        ASSERT_TEXT(TrnBoxExists(state, box), "m_boxMap[offset] & mask");
    state->boxMap[1 + box / 2] |= (uint8_t)(0xF << (4 * (box & 1)));
    // One leaf gives way to four.
    state->leafCount += 3;
    // Mixing in the running leaf count makes the signature depend on the order of splits as well
    // as on the boxes. Splitting box 0 and then box 1 gives 4 + (6 | 65536) = 65546.
    state->signature += (box ^ state->leafCount) | (box << 16);
}

// Returns the box itself if it exists, otherwise its nearest existing ancestor. The root needs no
// test, as it always exists.
unsigned TrnBoxCovering(const TrnBoxState* state, unsigned box)
{
    while (box)
    {
        if (TrnBoxExists(state, box))
            return box;
        box = TrnBoxParent(box);
    }
    return 0;
}

// Lists the leaves in curve order and replaces the chain. With the root and box 1 split the result
// is 7, 5, 6, 8, 2, 4, 3.
void TrnBoxStateRebuildChain(TrnBoxState* state)
{
    const TrnTables& t = TrnGetTables();
    uint16_t leaves[TRN_CHUNK_SIZE * TRN_CHUNK_SIZE];
    unsigned count = 0;
    // Depth first in curve order: a stack of the siblings still to visit.
    uint16_t stack[TRN_CHUNK_SIZE_LOG2 + 2];
    unsigned depth = 0;
    stack[depth++] = 0;
    while (depth)
    {
        const uint16_t box = stack[depth - 1];
        // A finished group of siblings: drop it and move its parent on to the next sibling. The
        // root has none, so the walk ends when the stack empties.
        if (box == TRN_BOX_NONE)
        {
            --depth;
            if (depth)
                stack[depth - 1] = t.boxNextChild[stack[depth - 1]];
            continue;
        }
        // The split box stays on the stack below its children, so the walk can resume from it.
        if (TrnBoxIsSplit(state, box))
        {
            stack[depth++] = (uint16_t)(4 * box + 1 + t.boxFirstChild[box]);
            continue;
        }
        leaves[count++] = box;
        stack[depth - 1] = t.boxNextChild[box];
    }
    // Released before the new allocation, so that the old blocks can be reused for it.
    TrnChainRelease(state->store, state->chain.first);
    state->chain.first = 0;
    state->chain.count = (uint16_t)count;
    for (unsigned i = 0; i < count && i < TRN_CHAIN_INLINE; ++i)
        state->chain.inlineEntries[i] = leaves[i];
    if (count > TRN_CHAIN_INLINE)
    {
        state->chain.first = TrnChainAlloc(state->store, count - TRN_CHAIN_INLINE);
        uint16_t block = state->chain.first;
        for (unsigned i = TRN_CHAIN_INLINE; i < count; i += TRN_CHAIN_BLOCK_ENTRIES)
        {
            TrnChainBlock& b = state->store->blocks[block];
            for (unsigned k = 0; k < TRN_CHAIN_BLOCK_ENTRIES && i + k < count; ++k)
                b.entries[k] = leaves[i + k];
            block = b.next;
        }
    }
}

// Copies the maps and counters but takes the chain away from the source, which is left with an
// empty leaf list until it is rebuilt.
void TrnBoxStateCopy(TrnBoxState* state, TrnBoxState* from)
{
    ASSERT_TEXT(from != state, "rhs != this");
    MemCopy(state->boxMap, from->boxMap, TRN_BOXMAP_BYTES + TRN_TRIMAP_BYTES);
    state->leafCount = from->leafCount;
    state->signature = from->signature;
    TrnBoxStateTakeChain(state, from);
}

void TrnBoxStateTakeChain(TrnBoxState* state, TrnBoxState* from)
{
    ASSERT_TEXT(from != state, "rhs != this");
    TrnChainRelease(state->store, state->chain.first);
    // Chains are indices into the store, so they mean nothing in another one.
    ASSERT_TEXT(from->store == state->store, "rhs->m_allocator == m_allocator");
    state->chain = from->chain;
    // Emptied so that releasing the source later does not free blocks that now belong to state.
    from->chain = TrnChain();
}

// Copies the leaves in curve order and returns their number. The array must hold them all, up to
// TRN_CHUNK_SIZE squared for a fully split chunk.
unsigned TrnBoxStateGetLeaves(const TrnBoxState* state, uint16_t* leaves)
{
    const unsigned count = state->chain.count;
    for (unsigned i = 0; i < count && i < TRN_CHAIN_INLINE; ++i)
        leaves[i] = state->chain.inlineEntries[i];
    uint16_t block = state->chain.first;
    for (unsigned i = TRN_CHAIN_INLINE; i < count; i += TRN_CHAIN_BLOCK_ENTRIES)
    {
        ASSERT_TEXT(block && block < state->store->blocks.Count(), "index < m_chunkBuffer.Count()");
        const TrnChainBlock& b = state->store->blocks[block];
        for (unsigned k = 0; k < TRN_CHAIN_BLOCK_ENTRIES && i + k < count; ++k)
            leaves[i + k] = b.entries[k];
        block = b.next;
    }
    return count;
}

// Finds one leaf by following links from the first block, so the cost grows with index;
// TrnBoxStateGetLeaves suits a full pass better.
uint16_t TrnBoxStateLeaf(const TrnBoxState* state, unsigned index)
{
    ASSERT_TEXT(index < state->chain.count, "index < count");
    if (index < TRN_CHAIN_INLINE)
        return state->chain.inlineEntries[index];
    index -= TRN_CHAIN_INLINE;
    uint16_t block = state->chain.first;
    // Each link skips one full block: index TRN_CHAIN_INLINE + TRN_CHAIN_BLOCK_ENTRIES + 2 ends at
    // entry 2 of the second block.
    for (; index >= TRN_CHAIN_BLOCK_ENTRIES; index -= TRN_CHAIN_BLOCK_ENTRIES)
        block = state->store->blocks[block].next;
    ASSERT_TEXT(block < state->store->blocks.Count(), "index < m_chunkBuffer.Count()");
    return state->store->blocks[block].entries[index];
}
