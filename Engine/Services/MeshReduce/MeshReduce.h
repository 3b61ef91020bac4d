// Mesh reduction: lower-detail index lists for a triangle mesh, made by collapsing edges cheapest
// first under a quadric error measure (MeshReduceQuadric.h).
//
// The connectivity of a mesh is analysed once (MeshReduceAdjBuild): the triangle across each edge
// by vertex index and by welded position, so that triangles split by a texture or normal seam
// still count as neighbours, and the groups of vertices that share one position. The reducer then
// moves one end of an edge onto the other: vertices never move and are never renumbered, so the
// result is a new 16-bit index list over the same vertex buffer. Vertices that share a position
// collapse together, open borders and seams are held by constraint planes of the given weights,
// listed vertices stay (and so do the other vertices at their positions), a collapse that would
// flip or flatten a face or lose texture area costs four times as much, and degenerate or
// duplicated faces go.
//
// Costs: adjacency is one pass over vertices and one over triangles with hashed lookups; a
// reduction is O(collapses x (valence^2)) plus a heap; storage is sized once from the counts and
// recycled, so collapses allocate nothing. One set of working tables for the analysis and one for
// the reducer stay allocated between calls (as large as the largest mesh met) and are reused; a
// call that finds them in use by another thread works in tables of its own. Any thread, any
// number at once. Bad arguments are programming errors (assertions); no data leads to a NaN cost.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Types.h"

// Triangle t has edges 0 (i0 -> i1), 1 (i1 -> i2) and 2 (i2 -> i0); entry 3t + k names the
// triangle that holds the reversed edge k, or -1.
struct MeshReduceAdjacency
{
    TArray<int32_t> indexAdj;  // by vertex index
    TArray<int32_t> weldedAdj; // by welded position
    // For every position held by two or more vertices: the count n, then the n vertex indices, the
    // most recently welded first; groups in the order their positions were first met.
    TArray<uint32_t> shared{128};
};

// vertexSize bytes per vertex, each starting with its position (3 floats); indexCount a multiple
// of 3 with every index below vertexCount. Vertices within `tolerance` of each other weld. Answers
// 1 when a welded directed edge occurs twice (the mesh is no clean two-manifold; the adjacency
// then names the first triangle of each edge), else 0.
int MeshReduceAdjBuild(unsigned vertexSize, unsigned vertexCount, const void* vertices,
                       unsigned indexCount, const uint16_t* indices, float tolerance,
                       MeshReduceAdjacency* result);

// The vertices are in GrFvf layout `fvf`: with bit 0x100 the first texture-coordinate pair is the
// texture point the reducer keeps. lockList names lockCount vertices that never move. The
// adjacency comes from MeshReduceAdjBuild over the same mesh. The result's indices are appended
// to *out, three per remaining face.
//
// By error: collapses while the cheapest collapse costs less than maxError.
void MeshReduceToError(uint32_t fvf, unsigned vertexCount, const void* vertices, unsigned indexCount,
                       const uint16_t* indices, unsigned lockCount, const uint16_t* lockList,
                       const MeshReduceAdjacency& adjacency, float maxError, float borderWeight,
                       float seamWeight, TArray<uint16_t>* out);
// By several error bounds at once: outs[i] receives the same list as MeshReduceToError with
// maxErrors[i], but the mesh is built once and each bound goes on from the lower one before it.
void MeshReduceToErrors(uint32_t fvf, unsigned vertexCount, const void* vertices,
                        unsigned indexCount, const uint16_t* indices, unsigned lockCount,
                        const uint16_t* lockList, const MeshReduceAdjacency& adjacency,
                        unsigned levels, const float* maxErrors, float borderWeight,
                        float seamWeight, TArray<uint16_t>* outs);
// By count: at most (indexCount / 3 - targetTriangles) / 2 collapses (each collapse usually takes
// two triangles); targetTriangles must not exceed indexCount / 3.
void MeshReduceToCount(uint32_t fvf, unsigned vertexCount, const void* vertices, unsigned indexCount,
                       const uint16_t* indices, unsigned lockCount, const uint16_t* lockList,
                       const MeshReduceAdjacency& adjacency, unsigned targetTriangles,
                       float borderWeight, float seamWeight, TArray<uint16_t>* out);
