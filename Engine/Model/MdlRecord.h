// The loaded records of a model file: the geometry record (an engine model's m_geom) and the
// skeleton record (its m_skel). The loader (MdlLoad.h) fills one record of each kind per file
// name and keeps it in its cache; every engine model of that file shares the two records; model
// combination (MdlCombine.h) fills a geometry record from several files.
//
// The records hold their data in their own, aligned arrays: nothing points into a file's bytes,
// so a record outlives the file it was read from. Arrays sized by a count of the file keep that
// count as their Count(). Values the file defines but this layer does not interpret are carried
// ("words"); floats among them are kept as their bits. Times are u32 counts of 10-microsecond
// units unless a field says seconds.
//
// Lifetime: a record is created zero-filled for a name (MdlGeometryRecordCreate,
// MdlSkeletonRecordCreate), referenced by its users (MdlRecordAddRef, MdlRecordRelease: the last
// release leaves the record to its owner, the loader's cache) and destroyed by MdlRecordDestroy.
// MdlRecordReset empties a record after a failed load. A record is used by one thread at a time;
// nothing here locks.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Handles.h"
#include "Base/Rtl/Hash.h"
#include "Base/Rtl/MathTypes.h"
#include "Base/Rtl/Types.h"

// ---- Common head -----------------------------------------------------------------------------------

enum MdlRecordKind : uint32_t
{
    MDL_RECORD_SKELETON = 0,
    MDL_RECORD_GEOMETRY = 1,
};

// The cache key: kind and name (compared ignoring case).
struct MdlRecordKey
{
    uint32_t kind = 0;
    const char16_t* name = nullptr;
    bool operator==(const MdlRecordKey& other) const;
};

struct MdlRecord : MdlRecordKey
{
    MdlRecord() = default;
    MdlRecord(const MdlRecord&) = delete;
    MdlRecord& operator=(const MdlRecord&) = delete;

    THashLink cacheLink; // in the loader's cache
    TLink userLink;      // free for the record's users (the model builder's list of unused files)
    uint32_t refs = 0;
    uint32_t releaseTime = 0; // free for the record's users
    uint32_t modelSig = 0, visSig = 0;
};

// ---- Geometry record ---------------------------------------------------------------------------------

// m_geometryFlags.
enum : uint32_t
{
    MODEL_GEOMETRY_FLAG_ROOT_EFFECTS = 0x1, // lightning, or a cloud or streak on the root transform
    MODEL_GEOMETRY_FLAG_SIMULATED = 0x2,    // clouds, cloths or lightning
    MODEL_GEOMETRY_FLAG_RESERVE_TEX_IDENTITY_TRANSFORM = 0x4,
    MODEL_GEOMETRY_FLAG_RESERVE_TEX_PROJECTION_TRANSFORM = 0x8,
    MODEL_GEOMETRY_FLAG_BLIT_ONLY = 0x10, // combination: drop what names a missing blit texture
    MODEL_GEOMETRY_FLAG_FILE_1000 = 0x20, // the file's flag 0x1000
    MODEL_GEOMETRY_FLAG_LOOSE = 0x40,     // loaded from a path, not the archive
};

struct MdlLight
{
    uint8_t kind;   // 0 positional (graphics type 1), 1 directional (type 0)
    uint8_t rgb[3]; // red, green, blue
    float intensity, nearRange, farRange;
    Vec3 vector; // position (kind 0) or direction (kind 1) in its transform's space
};

// A light's colour, intensity and range keys; times converted to model time.
struct MdlLightAnim
{
    uint32_t lightId; // 1-based light index
    uint32_t word1;
    TArray<uint32_t> colorTimes;
    TArray<uint8_t> colors; // three bytes (red, green, blue) a key
    TArray<uint32_t> intensityTimes;
    TArray<float> intensities;
    TArray<uint32_t> nearTimes;
    TArray<float> nears;
    TArray<uint32_t> farTimes;
    TArray<float> fars;
};

// Layered material record (seven words).
enum : unsigned
{
    MDL_LAYERED_FLAGS = 0,       // graphics material flags (0x80 disables culling)
    MDL_LAYERED_FLAGS2 = 1,      // 0x1 a shader blends (0x20 or 0x40); 0x8 a cloud's material
    MDL_LAYERED_SHADER_COUNT = 2,
    MDL_LAYERED_KIND = 3,        // converted kind
    MDL_LAYERED_WORD = 4,        // carried
    MDL_LAYERED_FIRST_SHADER = 5,
    MDL_LAYERED_PIXEL_SHADER = 6,
    MDL_LAYERED_WORDS = 7,
};

// The seven shader rows, one value per shader of all materials.
enum : unsigned
{
    MDL_ROW_BLIT = 0,           // blit slot (0-5 a blit id, 6 none; 0x20 a flag)
    MDL_ROW_FLAGS = 1,          // graphics shader flags (0x800 GR_TEXFLAG_TRANSFORM)
    MDL_ROW_TEXTURE_ARRAY = 2,  // special texture index -1 to -3, else 0
    MDL_ROW_TRANSFORM = 3,      // texture transform (UV animation) id, 0 none
    MDL_ROW_ZERO = 4,
    MDL_ROW_BLEND = 5,          // converted blend operation
    MDL_ROW_TEXTURE_REF = 6,    // texture path index in bits 0-6, a flag in bit 7
    MDL_SHADER_ROWS = 7,
};

struct MdlLayeredMtls
{
    uint32_t mtlCount = 0, shaderCount = 0, blitIdsUsed = 0;
    TArray<uint32_t> mtls;  // mtlCount x MDL_LAYERED_WORDS
    TArray<uint32_t> rows;  // MDL_SHADER_ROWS x shaderCount, row after row

    uint32_t* Mtl(unsigned i) { return mtls.Ptr() + (size_t)i * MDL_LAYERED_WORDS; }
    const uint32_t* Mtl(unsigned i) const { return mtls.Ptr() + (size_t)i * MDL_LAYERED_WORDS; }
    uint32_t* Row(unsigned row) { return rows.Ptr() + (size_t)row * shaderCount; }
    const uint32_t* Row(unsigned row) const { return rows.Ptr() + (size_t)row * shaderCount; }
};

// Binary material record (nine words).
enum : unsigned
{
    MDL_BINARY_FLAGS = 0,
    MDL_BINARY_FLAGS2 = 1,       // 0x1 always; 0x8 a cloud's material
    MDL_BINARY_AMAT_PATH = 2,    // index into the AMAT paths
    MDL_BINARY_TEXTURE_COUNT = 3,
    MDL_BINARY_WORD = 4,         // carried
    MDL_BINARY_FIRST_TEXTURE = 5,
    MDL_BINARY_FIRST_CONST = 6,
    MDL_BINARY_END_CONST = 7,
    MDL_BINARY_UV_ANIM_COUNT = 8,
    MDL_BINARY_WORDS = 9,
};

struct MdlBinaryTexture
{
    uint32_t flags;      // graphics shader flags
    uint32_t textureRef; // texture path index in bits 0-6
    uint32_t blit;       // blit slot as in MDL_ROW_BLIT
};

// A named material constant that a value track animates (trackId 0: none). Flag bits 0x2 and 0x4
// choose the track kind (neither vector, 0x4 colour, 0x2 scalar, both byte); 0x1 runs it on the
// model's animation time.
struct MdlBinaryConst
{
    uint32_t flags, trackId;
    uint32_t nameId;     // GrMatConstGetId of the name
    uint32_t nameOffset; // into MdlBinaryMtls::names
};

struct MdlUvAnim
{
    uint32_t flags; // 0x1 with texAnimId 0: a projection instead of the identity
    uint32_t zero;
    uint32_t texAnimId; // the skeleton's texture animation id, 0 none
};

struct MdlBinaryMtls
{
    uint32_t mtlCount = 0, textureCount = 0, constCount = 0, uvAnimCount = 0, blitIdsUsed = 0;
    TArray<uint32_t> mtls; // mtlCount x MDL_BINARY_WORDS
    TArray<MdlBinaryTexture> textures;
    TArray<MdlBinaryConst> consts;
    TArray<MdlUvAnim> uvAnims;
    TArray<char> names; // zero-terminated constant names

    uint32_t* Mtl(unsigned i) { return mtls.Ptr() + (size_t)i * MDL_BINARY_WORDS; }
    const uint32_t* Mtl(unsigned i) const { return mtls.Ptr() + (size_t)i * MDL_BINARY_WORDS; }
    const char* ConstName(unsigned i) const { return names.Ptr() + consts[i].nameOffset; }
};

// An expanded cloth record (the simulation's form).
struct MdlCloth
{
    uint32_t groupCount, transCount, material;
    uint8_t flags; // 0x01 carried, 0x02 one level, 0x40 lock data per vertex
    uint32_t word13;
    uint8_t rigidness, bend, uvCount;
    uint32_t vertexCount, indexCount, lockCount, boneCount, softLockCount;
    uint32_t constraintCount0, constraintCount1, level1VertexCount, level1IndexCount;
    TArray<uint32_t> groupTransformCounts; // groupCount
    TArray<uint32_t> transforms;           // transCount transform ids
    TArray<uint32_t> lockData;
    TArray<float> vertices;                // vertexCount x (3 + 2 uvCount)
    TArray<uint16_t> indices0;
    TArray<uint32_t> bones;                // boneCount x 9 words; word 0 the transform id
    TArray<float> softLocks;               // softLockCount, for vertices lockCount up
    TArray<uint16_t> constraints0;         // pairs
    TArray<float> rest0;
    TArray<uint16_t> constraints1;
    TArray<float> rest1;
    TArray<uint16_t> indices1;
    TArray<float> barycentrics;            // three per transition vertex
    TArray<uint16_t> triples;              // three per transition vertex
};

// The 36-byte expanded geoset header, with the file format replaced by the graphics one.
struct MdlGeosetHeader
{
    uint16_t mtlIndex, mark;
    uint32_t indexCounts[3];
    uint32_t vertexCount;
    uint32_t fvf; // GrFvf
    uint32_t groupCount, transformTotal, seamCount;
};
static_assert(sizeof(MdlGeosetHeader) == 36);

struct MdlSeam
{
    uint32_t vertex, keyA, keyB;
};

struct MdlGeoset
{
    MdlGeosetHeader hdr;
    TArray<uint16_t> indices[3]; // level 1 and 2 empty when their count equals the level before
    TArray<uint8_t> vertices;    // vertexCount x stride of hdr.fvf
    TArray<uint32_t> groupTransformCounts;
    TArray<uint32_t> groupTransforms;
    TArray<MdlSeam> seams;

    // The list a level draws with: its own, else the one before.
    const TArray<uint16_t>& Indices(unsigned level) const
    {
        while (level && !indices[level].Count() && hdr.indexCounts[level] == hdr.indexCounts[level - 1])
            --level;
        return indices[level];
    }
};

// A mesh of positions only (collision and occlusion), with its graphics geoset.
struct MdlPosMesh
{
    uint32_t key; // keyed meshes only
    TArray<uint16_t> indices;
    TArray<float> positions;
    HGrGeoset geoset;
};

// Cloud record word indices (22 words).
enum : unsigned
{
    MDL_CLOUD_WORD0 = 0,
    MDL_CLOUD_TRANSFORM = 1,  // s32, -1 the root
    MDL_CLOUD_MATERIAL = 2,   // layered, then binary
    MDL_CLOUD_SCALE_TRACK = 3,
    MDL_CLOUD_SCALE = 4,      // f32 bits, not negative
    MDL_CLOUD_FLIPBOOK_X = 15,
    MDL_CLOUD_FLIPBOOK_Y = 16,
    MDL_CLOUD_FLIPBOOK_START = 17,
    MDL_CLOUD_FLIPBOOK_COUNT = 18,
    MDL_CLOUD_FLIPBOOK_FPS = 19, // f32 bits
    MDL_CLOUD_EMITTERS = 20,
    MDL_CLOUD_OBSTACLES = 21,
    MDL_CLOUD_WORDS = 22,
    MDL_EMITTER_WORDS = 20,      // word 0 a transform, word 4's low byte the draw order
};

struct MdlCloud
{
    uint32_t words[MDL_CLOUD_WORDS];
};
struct MdlEmitter
{
    uint32_t words[MDL_EMITTER_WORDS];
};
struct MdlLightningSystem
{
    uint32_t words[12]; // 10 its source count, 11 its target count
};
struct MdlLightningSource
{
    uint32_t words[6];
};
struct MdlLightningTarget
{
    uint32_t words[4];
};
struct MdlStreakEmitter
{
    uint32_t words[4]; // 2: s32 transform, -1 the root
};
struct MdlStreakSystem
{
    uint32_t words[21]; // byte 0 of word 0: flags; 1 the emitter; 3 and 4 two action points
};

struct MdlVisEntry
{
    uint32_t kind; // 0 geoset, 1 light, 2 cloud, 3 action point, 4 cloth
    uint32_t index;
};

// Names of a list (texture, AMAT, sound paths, borrowed and attached files).
struct MdlNames
{
    TArray<char16_t> text; // zero-terminated names back to back
    TArray<uint32_t> offsets;

    unsigned Count() const { return offsets.Count(); }
    const char16_t* Get(unsigned i) const { return text.Ptr() + offsets[i]; }
    void Add(const char16_t* name);
    void Clear()
    {
        text.Clear();
        offsets.Clear();
    }
};

struct MdlGeom : MdlRecord
{
    uint32_t geometryFlags = 0; // MODEL_GEOMETRY_FLAG_*
    uint32_t fileFlags = 0;     // the chunk header's flags word
    uint32_t sections = 0;
    uint32_t headerWord4 = 0, headerWord20 = 0;
    float lodRatios[2] = {0, 0};
    uint32_t blitWord = 0;
    uint32_t matrixCount = 0; // transforms the geometry needs (skinning matrices once combined)

    TArray<MdlLight> lights;
    TArray<MdlLightAnim> lightAnims;
    MdlLayeredMtls layered;
    MdlBinaryMtls binary;
    TArray<MdlCloth> cloths;
    TArray<MdlLightningSystem> lightningSystems;
    TArray<MdlLightningSource> lightningSources;
    TArray<MdlLightningTarget> lightningTargets;
    TArray<MdlGeoset> geosets;
    TArray<HGrGeoset> grGeosets; // 3 x geosets, level-major, once MdlGeometryPrepare ran
    TArray<MdlPosMesh> posMeshes;
    TArray<MdlPosMesh> keyedMeshes;
    TArray<MdlStreakEmitter> streakEmitters;
    TArray<MdlStreakSystem> streakSystems;
    TArray<TArray<MdlVisEntry>> visLists;
    TArray<MdlCloud> clouds;
    TArray<MdlEmitter> emitters; // ordered by draw key
    TArray<uint32_t> emitterCloud, emitterIndexInCloud;
    TArray<Plane> obstaclePlanes;
    TArray<float> obstacleDrags;
    TArray<uint32_t> obstacleTypes; // 0 to 3
    MdlNames texturePaths, amatPaths;

    bool HasContent() const
    {
        return clouds.Count() || cloths.Count() || lightningSystems.Count() || streakEmitters.Count() ||
               geosets.Count();
    }
};

// ---- Skeleton record ---------------------------------------------------------------------------------

// m_skeletonFlags.
enum : uint32_t
{
    MODEL_SKELETON_FLAG_IMPOSTOR = 0x1,
    MODEL_SKELETON_FLAG_ANIMATED = 0x2,
    MODEL_SKELETON_FLAG_COMPOSITED = 0x4,
};

struct MdlCylinder
{
    float radius, top, bottom;
};

// Action point: words 0-3 carried (word 0 the id models link by), the transform, the visibility
// track (1-based, 0 none).
struct MdlActionPoint
{
    uint32_t words[4];
    uint32_t transform;
    uint32_t visTrack;
};

// A transform track: base position, flags (bits 0-7 the parent transform, 1-based; 0x4000000 carries
// the next light; bits 30-31 view orientation) and its keys (an index into MdlSkel::trackKeys).
struct MdlTrack
{
    float base[3];
    uint32_t flags;
    uint32_t keys;
};

struct MdlQuat
{
    float x, y, z, w;
};

struct MdlTrackKeys
{
    TArray<uint32_t> posTimes;
    TArray<Vec3> positions; // added to the base
    TArray<uint32_t> rotTimes;
    TArray<MdlQuat> rotations;
    TArray<uint32_t> scaleTimes;
    TArray<Vec3> scales;
};

struct MdlVisTrack
{
    uint32_t gate;  // low five bits: the visibility track that gates this one
    uint32_t start; // 1 visible before the first toggle
    TArray<uint32_t> toggles;
};

// A sequence key: its code and its time in seconds.
struct MdlSeqKey
{
    uint32_t code;
    float time;
};

struct MdlSequence
{
    uint32_t id;
    uint32_t source; // 0 this file; k the k-th borrowed file (MdlSkel::kin[k - 1])
    uint32_t start, end;
    float value;
    uint32_t word15;
    uint32_t keyCount;
    uint32_t firstKey; // index into MdlSkel::seqKeys
};

// A deformer (the transforms a sequence moves when played as a layer), sorted by sequence, variant.
struct MdlDeformer
{
    uint32_t word0, sequence, variant;
    TArray<uint32_t> transforms; // 1-based transform numbers
};

struct MdlSoundEvent
{
    uint32_t time;
    uint32_t pathIndex;
    float param;
    int16_t x, y, z;
};

struct MdlKeyedSound
{
    uint32_t pathIndex, word, key;
};

// A texture animation: base translation, flags (0x8000000 loops on the global clock), the id that
// layered shaders and UV animations name, and its keys.
struct MdlTexAnim
{
    float base[3];
    uint32_t flags, id;
    TArray<uint32_t> transTimes;
    TArray<Vec3> translations;
    TArray<uint32_t> scaleTimes;
    TArray<Vec3> scales;
};

// A value track: per key a time and its value words (colour 0xAARRGGBB, float bits, a byte in the
// low byte, or four floats of a vector).
struct MdlValueTrack
{
    uint32_t id;
    TArray<uint32_t> times;
    TArray<uint32_t> values;
};

struct MdlAttached
{
    uint32_t key, a, b;
};

// An animated camera: header words (0 its id), times converted to model time.
struct MdlCamera
{
    uint32_t words[9];
    TArray<uint32_t> posTimes;
    TArray<Vec3> positions;
    TArray<uint32_t> rotTimes;
    TArray<MdlQuat> rotations;
    TArray<uint32_t> scalarTimes;
    TArray<float> scalars;
};

struct MdlSkel : MdlRecord
{
    uint32_t skeletonFlags = 0; // MODEL_SKELETON_FLAG_*
    uint32_t sections = 0;
    uint32_t headerWord0 = 0, headerWord4 = 0;
    uint32_t signature = 0;
    float visDistance = 0;
    uint32_t attachId = 0;
    float linkScale = 0;
    uint32_t chunkFlags = 0; // low byte: the matrix stack depth left after the last transform
    uint32_t texAnimWord = 0;
    MdlCylinder cylinders[3] = {};

    TArray<MdlActionPoint> actionPoints;
    TArray<MdlTrack> tracks; // m_geoAnimCount of them
    TArray<MdlTrackKeys> trackKeys;
    TArray<MdlVisTrack> visTracks;
    TArray<MdlSeqKey> seqKeys;
    TArray<MdlSequence> sequences; // sorted by id
    TArray<MdlDeformer> deformers;
    TArray<uint32_t> eventSequences; // per event its sequence index (0x10000: none)
    TArray<MdlSoundEvent> events;
    TArray<MdlKeyedSound> keyedSounds;
    TArray<MdlTexAnim> texAnims;
    TArray<MdlValueTrack> colorTracks, cloudScaleTracks, scalarTracks, byteTracks, vectorTracks;
    TArray<MdlAttached> attached;
    MdlNames soundPaths, borrowedNames, attachedNames;
    TArray<MdlSkel*> kin; // the borrowed files' records, one reference each
    TArray<MdlCamera> cameras;
    bool camerasLoaded = false;

    bool IsValid() const { return sequences.Count() != 0; }
};

MdlGeom* MdlGeometryRecordCreate(const char16_t* name);
MdlSkel* MdlSkeletonRecordCreate(const char16_t* name);
void MdlRecordAddRef(MdlRecord* record);
// Drops a reference; the record stays (in the loader's cache) at 0.
void MdlRecordRelease(MdlRecord* record);
// Frees every array and handle of a record, sparing nothing; the record stays, empty.
void MdlRecordFreeContents(MdlRecord* record);
// Empties a record after a failed load (references to borrowed records dropped); the name, the
// reference count and the links stay.
void MdlRecordReset(MdlRecord* record);
// Takes the record out of the loader's cache and frees it.
void MdlRecordDestroy(MdlRecord* record);
// Makes the three graphics geosets of every geoset of a geometry once (level 1 and 2 share level
// 0's vertices; equal levels are duplicate handles). Graphics thread; refused geometry leaves its
// handles null (logged by the graphics core).
void MdlGeometryPrepare(MdlGeom* geom);
