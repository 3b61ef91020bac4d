// Internals of model combination: the working table, material sets, vertex groups and seams.
// Records live in per-call arrays and name each other by index.
#pragma once

#include "Engine/Model/MdlRecord.h"

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Types.h"

struct MdlGeom;
struct MdlSkel;

namespace mdlcombine
{

constexpr uint32_t NONE = 0xFFFFFFFFu;
constexpr unsigned MAX_SET_TEXTURES = 16;
constexpr unsigned MAX_LAYERED_SHADERS = 15;
constexpr unsigned MAX_GROUP_TRANSFORMS = 4;
constexpr unsigned MAX_SET_VERTICES = 65536;
constexpr unsigned BLIT_NONE = 6;

enum : uint32_t
{
    LAYERED_MTL = 0,
    BINARY_MTL = 1,
};

// One skinning group of a set, keyed by its sorted transform list.
struct GroupData
{
    uint32_t hash;
    uint32_t flags; // bit 0: vertices use it; bit 1: a cloth uses it
    int32_t index;  // output group, -1 until numbered
    uint32_t transformCount;
    uint32_t transforms[MAX_GROUP_TRANSFORMS];
    TArray<uint32_t> verts; // CopyVertex indices in link order
};

// A run of source vertices copied together (one for a seam vertex).
struct CopyVertex
{
    uint32_t vertexCount;
    const uint8_t* source;
    uint32_t sourceIndex;
    uint32_t member; // the geoset's position in its set
    uint32_t group;  // its group in the set (moved by seam merging)
    uint32_t seamVert;
    bool removed;
};

struct SeamCopyCmd
{
    uint32_t vertex; // the CopyVertex written
    TArray<uint32_t> verts; // further occurrences that share its output vertex
    uint32_t group;
    uint32_t set;
};

struct SeamVertex
{
    uint32_t keyA, keyB;
    float position[3];
    float normal[3];
    TArray<uint32_t> cmds;
    TArray<uint64_t> groups; // set << 32 | group of each occurrence
};

struct Member
{
    const MdlGeom* file;
    const MdlGeoset* geoset;
    TArray<uint32_t> groupMap; // per geoset group: the set's GroupData
    TArray<uint32_t> remap;    // source vertex -> output vertex
};

struct CloudMember
{
    MdlCloud cloud;
    TArray<MdlEmitter> emitters;
    TArray<Plane> planes;
    TArray<float> drags;
    TArray<uint32_t> types;
};

struct ComboSet
{
    uint32_t mtlType;
    const MdlGeom* file;
    uint32_t sourceMtl;   // material index within its type in the file
    int32_t mtlIndex = -1;
    uint32_t visIndex;
    uint32_t hash;
    uint32_t amatPathIndex = 0;
    unsigned textureCount = 0; // shaders or textures
    uint32_t texPathIndex[MAX_SET_TEXTURES];
    uint32_t texRef[MAX_SET_TEXTURES];
    uint32_t texTransforms[MAX_SET_TEXTURES]; // layered: each shader's UV transform id
    uint32_t fvf = 0, stride = 0;
    uint32_t vertexCount = 0;
    uint32_t indexCounts[3] = {0, 0, 0};
    TArray<Member> members;
    TArray<const MdlCloth*> cloths;
    TArray<TArray<uint32_t>> clothGroups;
    TArray<CloudMember> clouds;
    TArray<GroupData> groups;
    TArray<uint16_t> tris[3];
    TArray<uint8_t> verts;
};

struct PathTable
{
    MdlNames names; // output order
};

// The per-call working state.
struct Table
{
    MdlGeom* geom;
    MdlSkel* skel;
    const HGrTexture* blitTextures;
    TArray<ComboSet*> sets;
    PathTable texturePaths, amatPaths;
    uint32_t blitUsed[6] = {0, 0, 0, 0, 0, 0};
    unsigned blitUsedCount = 0;
    uint32_t blitPathCache[6];
    unsigned layeredMtlCount = 0, shaderCount = 0;
    unsigned binaryMtlCount = 0, binaryTextureCount = 0, binaryMtlConstCount = 0, binaryMtlUVAnimCount = 0;
    TArray<CopyVertex> copyVerts;
    TArray<SeamVertex> seamVerts;
    TArray<SeamCopyCmd> seamCmds;
    TArray<uint32_t> seamHash; // open table of SeamVertex indices, NONE free
    // Per skeleton transform.
    TArray<uint32_t> boneFlags;
    TArray<int32_t> geoAnimIndex;
    TArray<int32_t> transform;
    TArray<uint32_t> newFlags;
    TArray<uint32_t> actionPtCount;
    TArray<uint32_t> emitterActPtMap;
    TArray<uint32_t> actionPointRemap; // skeleton action point -> its position after sorting
    unsigned keptCount = 0, matrixCount = 0;

    Table()
    {
        for (uint32_t& c : blitPathCache)
            c = NONE;
    }
    ~Table()
    {
        for (ComboSet* s : sets)
            delete s;
    }
};

uint32_t Rotl3(uint32_t h);
// The set for a file's material and visibility track, created when new; null when the material is
// dropped.
ComboSet* GetComboSet(Table* t, const MdlGeom* file, uint32_t mtlIndex, uint32_t visIndex);
// The group of a set for a transform list (copied and sorted), created when new.
uint32_t GetGroup(ComboSet* set, unsigned count, const uint32_t* transforms);

void MapGroups(Table* t);
void CollectVerts(Table* t);
void MergeSeamGroups(Table* t);
void NumberGroups(Table* t);
void CopyVerts(Table* t);
void CopyTris(Table* t);
void GroupTables(const Table* t, const ComboSet* set, TArray<uint32_t>* groupCounts, TArray<uint32_t>* transforms);

void CollectActionPoints(Table* t);
void RemapTransforms(Table* t);
void RebuildGeoAnims(Table* t);
void RemapTransformLists(Table* t);
void BuildClouds(Table* t);
void BuildCloths(Table* t);

void BuildPathTables(Table* t);
void NumberMaterials(Table* t);
void BuildLayeredMtls(Table* t);
void BuildBinaryMtls(Table* t);
void PruneTexAnims(Table* t);

} // namespace mdlcombine
