// The chunk quadtree of boxes, the triangle trees inside its leaf boxes, the chunk's vertex
// numbering, and the per-chunk box state with its leaf chain.
//
// Boxes: box 0 is the chunk (32 cells a side); the children of box b are 4b + 1 (top-left),
// 4b + 2 (top-right), 4b + 3 (bottom-left) and 4b + 4 (bottom-right), sizes 32, 16, 8, 4, 2 and
// 1 for boxes 0, 1-4, 5-20, 21-84, 85-340 and 341-1364. "Top" is the chunk's first sample row
// (the highest world y); x grows to the right, y downward. Boxes 0 to 340 can be split.
//
// Triangle trees: a leaf box of size s is covered by a tree of right triangles numbered as in a
// box of size 32 (4094 nodes; a box of size s uses the 4 s^2 - 2 nodes of levels 0 to 2 log2 s).
// Node 0 is the half above the box's anti-diagonal, corners (0, 0), (32, 0), (0, 32); node 1 the
// other half. Nodes list their right-angle corner a first, then the ends b and c of their
// hypotenuse; the children of node n = (a, b, c), split at the midpoint m of b and c, are
// 2n + 2 = (m, c, a) and 2n + 3 = (m, a, b) on even levels, the other way round on odd levels.
//
// Vertices: the 33 x 33 samples of a chunk are numbered coarse first: the four corners (0, 32),
// (0, 0), (32, 0), (32, 32), then each node's right-angle corner in node order as it first
// appears; so the multiples of 16 are vertices 0-8, of 8 0-24, of 4 0-80, of 2 0-288.
//
// A box state (two per chunk) holds which boxes exist and are split (a 172-byte bitmap: box i
// exists when bit i + 7 is set, its children are the nibble at bits 4i + 8 .. 4i + 11), the
// triangle bits of its leaf boxes (512 bytes; box b owns 4 s^2 bits from bit TrnBoxTriOffset(b)),
// its leaf count, a signature of its splits, and its leaves listed along a closed Hilbert curve:
// four inline entries, the rest in 16-entry blocks of a chain store that one terrain's box states
// share (at most 65,534 blocks, block 0 reserved).
//
// The tables are built once, on first use, and never change; any thread may read them. A box
// state and its chain store belong to the terrain's thread. Splitting a box that does not exist
// or a single cell, and running out of chain blocks, are assertions.
#pragma once

#include "Base/Rtl/Array.h"

constexpr unsigned TRN_CHUNK_SIZE = 32;
constexpr unsigned TRN_CHUNK_SIZE_LOG2 = 5;
constexpr unsigned TRN_CHUNK_VERTEX_SIDE = TRN_CHUNK_SIZE + 1;
constexpr unsigned TRN_VERTICES = TRN_CHUNK_VERTEX_SIDE * TRN_CHUNK_VERTEX_SIDE; // 1089
constexpr unsigned TRN_BOXES = 1365;
constexpr unsigned TRN_SPLIT_BOXES = 341; // boxes that can have children
constexpr unsigned TRN_TRI_NODES = 4094;
constexpr unsigned TRN_BOXMAP_BYTES = 172;
constexpr unsigned TRN_TRIMAP_BYTES = 512;
constexpr unsigned TRN_CHAIN_INLINE = 4;
constexpr unsigned TRN_CHAIN_BLOCK_ENTRIES = 16;
constexpr unsigned TRN_CHAIN_MAX_BLOCKS = 65534;
constexpr uint16_t TRN_BOX_NONE = 0xFFFF;

static_assert((TRN_BOXES - 1 + 8 + 7) / 8 == TRN_BOXMAP_BYTES, "a bit per box after the first byte's seven");
static_assert(4 * TRN_CHUNK_SIZE * TRN_CHUNK_SIZE / 8 == TRN_TRIMAP_BYTES, "4 s^2 bits for the whole chunk");

// Sides, in the order of every per-side table.
enum : unsigned
{
    TRN_SIDE_LEFT = 0,
    TRN_SIDE_RIGHT = 1,
    TRN_SIDE_TOP = 2,
    TRN_SIDE_BOTTOM = 3,
    TRN_SIDES = 4,
};

struct TrnPoint16
{
    uint8_t x, y;
};

struct TrnTables
{
    uint8_t boxSize[TRN_BOXES];
    TrnPoint16 boxCorner[TRN_BOXES];
    uint16_t boxTriOffset[TRN_BOXES];            // bit offset into the triangle bits
    uint16_t boxNeighbor[TRN_SIDES][TRN_BOXES];  // the equal box across each side, modulo 32
    uint8_t boxOnChunkEdge[TRN_SIDES][TRN_BOXES];
    uint8_t boxChunkEdges[TRN_BOXES];            // 1 left, 2 right, 4 top, 8 bottom
    uint8_t boxFirstChild[TRN_SPLIT_BOXES];      // position (0..3) of the child the curve visits first
    uint16_t boxNextChild[TRN_BOXES];            // the sibling visited next, TRN_BOX_NONE after the last
    uint16_t triCorners[TRN_TRI_NODES][3];       // vertices a, b, c
    uint16_t triPartner[TRN_TRI_NODES];
    uint8_t triOnEdge[TRN_TRI_NODES];
    uint8_t triSize[TRN_TRI_NODES];
    TrnPoint16 triOrigin[TRN_TRI_NODES];
    uint8_t triOrient[TRN_TRI_NODES];
    uint16_t edgeTri[TRN_SPLIT_BOXES][2];        // the two halves of box g; [0] touches its left side
    TrnPoint16 vertexCoord[TRN_VERTICES];
    uint16_t vertexOrder[TRN_VERTICES];          // sample (x, y) at y * 33 + x -> vertex
    float texCoord[TRN_CHUNK_VERTEX_SIDE];       // 1/2048 .. 2047/2048
};

const TrnTables& TrnGetTables();

inline unsigned TrnTriLevel(unsigned node)
{
    return 31 - (unsigned)__builtin_clz(node + 2) - 1;
}
inline unsigned TrnBoxParent(unsigned box)
{
    return (box - 1) / 4;
}

// ---- Chain store and leaf chains --------------------------------------------------------------

struct TrnChainBlock
{
    uint16_t next;
    uint16_t entries[TRN_CHAIN_BLOCK_ENTRIES];
};

struct TrnChainStore
{
    TArray<TrnChainBlock> blocks{256}; // block 0 reserved
    uint16_t freeHead = 0;
};

void TrnChainStoreInit(TrnChainStore* store);
void TrnChainStoreFree(TrnChainStore* store);
// ceil(count / 16) blocks chained; the first block's index (0 when count is 0).
uint16_t TrnChainAlloc(TrnChainStore* store, unsigned count);
void TrnChainRelease(TrnChainStore* store, uint16_t first);

struct TrnChain
{
    uint16_t inlineEntries[TRN_CHAIN_INLINE] = {};
    uint16_t first = 0; // first block, 0 none
    uint16_t count = 0;
};

// ---- Box state --------------------------------------------------------------------------------

struct TrnBoxState
{
    uint32_t leafCount = 1;
    TrnChain chain;
    uint8_t* boxMap = nullptr; // 172 bytes, then the 512 triangle bytes
    uint8_t* triMap = nullptr;
    uint32_t signature = 0;
    TrnChainStore* store = nullptr;
};

// Allocates the state's block: the root alone (leaf count 1, signature 0, the root in the chain).
void TrnBoxStateCreate(TrnBoxState* state, TrnChainStore* store);
void TrnBoxStateRelease(TrnBoxState* state);
// The root alone again (triangle bits left as they are); the chain is kept until rebuilt.
void TrnBoxStateReset(TrnBoxState* state);
// Every box split: both maps all ones, 1024 leaves, signature -1.
void TrnBoxStateResetToFull(TrnBoxState* state);
void TrnBoxStateSplit(TrnBoxState* state, unsigned box);
bool TrnBoxExists(const TrnBoxState* state, unsigned box);
// Whether a box below 341 has children.
bool TrnBoxIsSplit(const TrnBoxState* state, unsigned box);
// The deepest existing box on the way from `box` to the root; 0 when none below the root exists.
unsigned TrnBoxCovering(const TrnBoxState* state, unsigned box);
// Lists the leaves along the curve into the chain (old chain blocks given back).
void TrnBoxStateRebuildChain(TrnBoxState* state);
// Copies the maps, leaf count and signature and takes over the other's chain.
void TrnBoxStateCopy(TrnBoxState* state, TrnBoxState* from);
// Takes the other's chain (giving back its own); the other is left without one.
void TrnBoxStateTakeChain(TrnBoxState* state, TrnBoxState* from);
// The chain's leaves (up to 1024) in curve order; their count.
unsigned TrnBoxStateGetLeaves(const TrnBoxState* state, uint16_t* leaves);
// Leaf `index` of the chain (below the state's chain count).
uint16_t TrnBoxStateLeaf(const TrnBoxState* state, unsigned index);

// The triangle bits of a leaf box: node n of box `box` is bit TrnBoxTriOffset + n.
inline bool TrnTriBit(const uint8_t* triMap, unsigned bit)
{
    return triMap[bit >> 3] >> (bit & 7) & 1;
}
inline void TrnTriSetBit(uint8_t* triMap, unsigned bit)
{
    triMap[bit >> 3] |= (uint8_t)(1u << (bit & 7));
}
