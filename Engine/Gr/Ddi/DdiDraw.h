// The draw-batch rules shared by both back ends, free of any graphics API: the order in which a
// batch's draws are drawn (the core's sort runs kept, draws grouped by vertex format inside a
// run), the run-and-pass walk (every draw of a shader run with pass 0, then all with pass 1, ...),
// and the per-draw decisions (depth function, writes, test and bias; colour writes; texture
// factor; fog; the vertex-shader request word).
//
// The back end supplies the geometry upload of each draw and the application of each pass; the
// walk calls them in order. Render thread; the item array is the caller's and reused from batch
// to batch. A batch's nested records come from the core: a shader or layer-set record that ends
// the batch is an assertion ("curr != term").
#pragma once

#include "Base/Rtl/Array.h"
#include "Engine/Gr/Ddi.h"
#include "Engine/Gr/Ddi/DdiConst.h"

// One draw of a batch.
struct DdiDrawItem
{
    const DdiCmdDraw* draw;
    const DdiCmdSetMaterial* layerSet;
    const DdiCmdSetShader* shader;
    uint32_t softwareTransformed;
    void* vertexAlloc; // null when the upload failed: the draw is skipped
    void* indexAlloc;
    uint32_t vertexCount;
    int32_t next; // next item in drawing order, -1 at the end
};

// The geometry upload of one draw: fills softwareTransformed, the allocations and the vertex
// count, and returns the vertex format (the draw's grouping key).
using DdiDrawPrepareProc = uint32_t (*)(void* backEnd, DdiDrawItem* item);

// Builds the items of a batch and their drawing order; returns the head index (-1 when empty).
int32_t DdiDrawSortBatch(const DdiCmdDrawBatch& batch, TArray<DdiDrawItem>* items, DdiDrawPrepareProc prepare,
                         void* backEnd);

// The pass application of the walk: sets the pass of the shader record's shader and reports
// whether it was the last; false when the shader has no pass (its draws are skipped).
using DdiDrawApplyPassProc = bool (*)(void* backEnd, const DdiCmdSetShader* shader, uint32_t pass, bool* lastPass);
// One draw of the walk, with the pass and whether the run or pass just started.
using DdiDrawItemProc = void (*)(void* backEnd, const DdiDrawItem& item, uint32_t pass, bool newPass);
// Whether the walk must stop after the current draw (a reset was requested).
using DdiDrawStopProc = bool (*)(void* backEnd);

// Walks the items from `head`: each run of consecutive items under one shader record is drawn
// once per pass of its shader. Items without a vertex allocation are skipped.
void DdiDrawWalk(const TArray<DdiDrawItem>& items, int32_t head, void* backEnd, DdiDrawApplyPassProc applyPass,
                 DdiDrawItemProc drawItem, DdiDrawStopProc stop);

// ---- Per-draw decisions -----------------------------------------------------------------------

enum DdiDepthFunc : uint32_t
{
    DDI_DEPTH_LESS_EQUAL = 4,
    DDI_DEPTH_EQUAL = 3,
    DDI_DEPTH_ALWAYS = 8,
};

struct DdiDepthStates
{
    DdiDepthFunc func;
    bool write;
    bool test;
    int32_t biasPass; // 0, or -pass for a later pass with shader flag 0x40000000
};

DdiDepthStates DdiDrawDepthStates(uint32_t pass, uint32_t passFlags, uint32_t shaderFlags, uint32_t drawFlags,
                                  bool depthDisabled);

// Colour channels written: 0 with pass flag 0x4, alpha only (8) with 0x8, else all (15).
uint32_t DdiDrawColorWrites(uint32_t passFlags);

// The texture factor a draw wants, given the shadow: true with the new value when it must be set.
bool DdiDrawTextureFactor(uint32_t shaderFlags, uint32_t drawColor, uint32_t shadow, uint32_t* value);

// A device's fog over view depth and its height haze, as commands 12 and 13 set them.
struct DdiFogState
{
    uint32_t fogEnabled = 0;
    float fogParams[4] = {}; // near, far, 1 / (far - near), far / (far - near)
    float fogColor[4] = {};  // red, green, blue, 1
    uint32_t fogColorArgb = 0;
    uint32_t heightHazeEnabled = 0;
    float heightHazeParams[4] = {}; // near, 0.5 / (far - near), 1 / (far - near), far / (far - near)
};

// Fog on for a far distance that is not 0 and lies beyond the near one (at or before it the scale
// would be infinite or undefined), else off.
void DdiFogSet(DdiFogState* state, const DdiCmdSetFog& cmd);
// Height haze on for a far height beyond the near one, else off.
void DdiFogSetHeightHaze(DdiFogState* state, const DdiCmdSetDepthRange& cmd);

// The draw flags that steer fog: 0x100 added when the context's fog is off.
inline uint32_t DdiDrawFogFlags(uint32_t drawFlags, bool fogEnabled) { return drawFlags | (fogEnabled ? 0 : 0x100); }

// The vertex-shader request word: lighting inputs (8 added for wrapped lighting), fog mode (2 fog
// off, 1 height haze, 0 plain fog), three bits per light count.
uint32_t DdiDrawVertexRequest(uint32_t lightingInputs, uint32_t drawFlags, bool fogEnabled, bool hazeEnabled,
                              unsigned pointCount, unsigned directionalCount);

// The matrices of a frustum the core gives (identity view and projection and the eye at the
// origin when it gives none), with the clip plane folded in when given (DdiComputeFrameMatrices).
void DdiDrawFrameMatrices(const DdiCallbacks& callbacks, uint32_t frustumId, const float* clipPlane, int glDepth,
                          DdiFrameMatrices* out);

// The world matrices of a draw and its bone palette, from the part matrices the core gives for
// the draw's model part (none for geometry transformed on the CPU: identity world). Each of the
// world, world-view and world-view-projection matrices that regMap maps goes to put; the palette
// (three rows per group, x', y', z' with the translation, so bone b at row 3b), at most maxGroups
// groups and no more than its mapped rows hold, goes to putRows with its first register.
using DdiRowsPut = void (*)(void* param, uint32_t reg, unsigned rows, const float* values);
void DdiDrawWorldConstants(const DdiCallbacks& callbacks, const DdiDrawItem& item,
                           const DdiFrameMatrices& frame, const uint32_t* regMap, unsigned maxGroups,
                           DdiConstPut put, DdiRowsPut putRows, void* param);

// The model's matrices of a pass's texture coordinates (count at most DDI_DX9S_MAX_STAGES, asserted
// as "selected->texCoordCount <= arrsize(sourceCoords3d)"), asked of the core: with pass flag 0x800
// each texture transform whose word is not -1 goes to put as constant DDI_CONST_TEX_TRANS0 + i in
// four transposed rows; with 0x400 each perturbation (bump) matrix of a coordinate whose transform
// word has 0x100 goes to putBump as four floats.
using DdiBumpPut = void (*)(void* param, unsigned coord, const float* values);
void DdiDrawModelTextureMatrices(const DdiCallbacks& callbacks, uint32_t modelId,
                                 uint32_t passFlags, unsigned count, const uint32_t* transforms,
                                 const uint32_t* texCoordSources, DdiConstPut put,
                                 DdiBumpPut putBump, void* param);

// The line list a wireframe draw of a triangle list shows (the fill mode 2 of D3DRS_FILLMODE,
// which material layers ask for with texture flag 0x400000): each triangle's three edges, leaving
// out an edge whose two ends are one vertex and an edge that repeats one the same triangle gave
// already, so a degenerate triangle (a, b, b) is the single line a-b, drawn once. With `indices`
// null the triangles are the consecutive vertices 0, 1, 2, ... (a draw without indices). A
// trailing part of fewer than three indices is ignored. The lines replace what `lines` held.
void DdiWireframeLines(const uint16_t* indices, uint32_t count, TArray<uint16_t>* lines);
