// The outside path-finding library that some maps carry a ground mesh for, as a layer of our own:
// the module "PathEngine.dll" found by name, its entry point by ordinal 1, the root interface the
// entry point gives, and the shapes, meshes, collisions and paths the root and its meshes make.
//
// Ground meshes are text in the format named "tok": tokens separated by white space,
//   tok 1
//   vertices <n>   then n triples of integers: x y z (z is the library's height, up)
//   faces <m>      then m triples of vertex indices: a triangle counter-clockwise seen from above
// Faces sharing an edge (a, b) and (b, a) are joined; an edge of one face only is a wall. Faces
// must not overlap seen from above (one walkable layer); the heights only serve the height query.
// Anything else in the data is a load error, reported to the error handler and answered with no
// mesh.
//
// The agent is taken as its centre point: a shape is checked (3 or more vertices, convex, either
// winding) and kept, and collision and path queries take it, but walls are met by the centre.
// Costs: a position query looks at every face; a collision at every wall; a shortest path builds
// the visibility between the walls' corners, of the order corners^2 x walls (meshes of hundreds of
// faces, not of ten thousands). All of it runs on the caller's thread, without locks; one root
// and what it made belong to one thread at a time.
//
// Object lifetimes: a mesh lives until the root's Release (which frees every mesh the root made),
// a shape until its Destroy; collisions and paths are destroyed by their user. The root lives
// until the module is freed.
#pragma once

#include <cstdint>

// The library's reports: type and description (8-bit text) and a null-terminated list of name,
// value pairs (null when none). The answer is ignored by this layer.
class PeErrorHandler
{
public:
    virtual ~PeErrorHandler() = default;
    virtual int Handle(const char* type, const char* description, const char* const* attributes) = 0;
};

// A point of the mesh: integer coordinates and the face (cell) it lies in, -1 when off the mesh.
struct PePosition
{
    int32_t x, y;
    int32_t cell;
};

class PeShape
{
public:
    virtual void Destroy() = 0;

protected:
    virtual ~PeShape() = default;
};

class PeCollision
{
public:
    // The wall that was met: x0, y0, x1, y1 (the walkable side on its left).
    virtual void GetLine(int32_t line[4]) = 0;
    virtual void Destroy() = 0;

protected:
    virtual ~PeCollision() = default;
};

class PePath
{
public:
    virtual uint32_t Size() = 0;
    // Size() positions, the first the start, the last the goal.
    virtual const PePosition* Positions() = 0;
    virtual void Destroy() = 0;

protected:
    virtual ~PePath() = default;
};

class PeMesh
{
public:
    // Both are required once per shape before the shape's queries; options must be 0.
    virtual void PrepareCollision(PeShape* shape, const char* const* options) = 0;
    virtual void PreparePathfinding(PeShape* shape, const char* const* options) = 0;
    // The face under (x, y) whose surface is at or below z.
    virtual PePosition PositionFor3D(int32_t x, int32_t y, int32_t z) = 0;
    // The surface height at an on-mesh position (0 off the mesh).
    virtual float HeightAt(const PePosition& position) = 0;
    // The first wall met moving from start to the target, or null when the way is free (the
    // target's face, or -1, goes to *cell).
    virtual PeCollision* FirstCollision(PeShape* shape, void* context, const PePosition& start, int32_t targetX,
                                        int32_t targetY, int32_t* cell) = 0;
    // The shortest way between two on-mesh positions, or null when there is none.
    virtual PePath* FindShortestPath(PeShape* shape, void* context, const PePosition& start,
                                     const PePosition& goal) = 0;

protected:
    virtual ~PeMesh() = default;
};

class PeRoot
{
public:
    // coordinates: count (x, y) pairs. Null (reported) when the polygon is not a convex shape.
    virtual PeShape* CreateShape(uint32_t count, const int32_t* coordinates) = 0;
    // Null (reported) for a format other than "tok", options other than 0, or bad data.
    virtual PeMesh* LoadMeshFromBuffer(const char* format, const char* data, uint32_t length,
                                       const char* const* options) = 0;
    // Frees every mesh loaded so far.
    virtual void Release() = 0;

protected:
    virtual ~PeRoot() = default;
};

// Ordinal 1: the root for an error handler, which must outlive the module.
using PeEntryProc = PeRoot* (*)(PeErrorHandler* handler);

struct PeModule;

// Null when no module of that name is installed ("PathEngine.dll" is, unless a test took it away).
PeModule* PeModuleLoad(const char* name);
// The export of an ordinal, null when it has none (only ordinal 1 exists).
void* PeModuleGetOrdinal(PeModule* module, unsigned ordinal);
// Frees the module and, with it, the root its entry point made.
void PeModuleFree(PeModule* module);

// Tests: whether "PathEngine.dll" is installed, and whether it has its entry point.
void PeModuleSetInstalledForTests(bool installed, bool hasEntry = true);
