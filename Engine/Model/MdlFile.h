// Model files: the numbers of the format that more than one reader needs, the file vertex format,
// and the variable-length codes of packed skeletons.
//
// A model is one archive file id with several streams: 0 the packed file as downloaded (chunks
// 3000-3009, and 4003 and 4010 in a type-5 file), 2 the expanded file (chunks 4000-4014) that the
// loader reads, 11 the collision file (4004, 4007, 4011, 4012), and for container type 5 also 1
// and 12, the two user-interface blocks copied from 4003 and 4010. Every stream is a RIFF
// container (Riff.h) of type 2 or 5 (the collision file always 2). All fields are little-endian,
// records lie back to back with no alignment. Model time is a count of 10-microsecond units.
//
// Everything here is a pure function of its arguments: any thread, no allocation. The decoders
// answer false (logged) on data that breaks the code; they never read past the end they are given.
#pragma once

#include "Base/Rtl/Types.h"

// ---- Streams and containers -------------------------------------------------------------------

enum : unsigned
{
    MDL_STREAM_PACKED = 0,
    MDL_STREAM_UI = 1,
    MDL_STREAM_EXPANDED = 2,
    MDL_STREAM_COLLISION = 11,
    MDL_STREAM_UI2 = 12,

    MDL_CONTAINER_MODEL = 2,
    MDL_CONTAINER_MODEL_UI = 5, // with the user-interface blocks 4003 and 4010
};

enum : uint32_t
{
    MDL_CHUNK_PACKED_GEOMETRY = 3000,
    MDL_CHUNK_PACKED_SKELETON = 3001,
    MDL_CHUNK_PACKED_COLLISION_SHAPES = 3002,
    MDL_CHUNK_PACKED_TEXTURE_PATHS = 3003,
    MDL_CHUNK_PACKED_SOUND_PATHS = 3004,
    MDL_CHUNK_PACKED_BORROWED = 3005,
    MDL_CHUNK_PACKED_CAMERAS = 3006,
    MDL_CHUNK_PACKED_COLLISION_MESHES = 3007,
    MDL_CHUNK_PACKED_AMAT_PATHS = 3008,
    MDL_CHUNK_PACKED_ATTACHED_NAMES = 3009,

    MDL_CHUNK_GEOMETRY = 4000,
    MDL_CHUNK_SKELETON = 4001,
    MDL_CHUNK_UI_IMPOSTOR = 4003,
    MDL_CHUNK_COLLISION_SHAPES = 4004,
    MDL_CHUNK_TEXTURE_PATHS = 4005,
    MDL_CHUNK_SOUND_PATHS = 4006,
    MDL_CHUNK_CYLINDERS = 4007,
    MDL_CHUNK_BORROWED = 4008,
    MDL_CHUNK_CAMERAS = 4009,
    MDL_CHUNK_UI_IMPOSTOR2 = 4010,
    MDL_CHUNK_COLLISION_MESHES = 4011,
    MDL_CHUNK_COLLISION_HEADER = 4012,
    MDL_CHUNK_AMAT_PATHS = 4013,
    MDL_CHUNK_ATTACHED_NAMES = 4014,
};

// The format version of the geometry and skeleton chunks (their first word).
constexpr uint32_t MDL_FORMAT_VERSION = 38;

// ---- Geometry chunk ---------------------------------------------------------------------------

constexpr unsigned MDL_GEOM_PACKED_HEADER = 48;
constexpr unsigned MDL_GEOM_HEADER = 84; // the packed 48 bytes and 36 bytes of section counts

// Byte offsets in the geometry chunk header.
enum : unsigned
{
    MDL_GEOM_VERSION = 0,
    MDL_GEOM_SECTIONS = 8,
    MDL_GEOM_MODEL_SIG = 12,
    MDL_GEOM_VIS_SIG = 16,
    MDL_GEOM_LAYERED_COUNT = 24,    // byte
    MDL_GEOM_BINARY_COUNT = 25,     // byte
    MDL_GEOM_CONST_COUNT = 26,      // u16
    MDL_GEOM_SHADER_COUNT = 28,     // byte
    MDL_GEOM_BINARY_TEXTURES = 29,  // byte
    MDL_GEOM_UV_ANIM_COUNT = 30,    // u16
    MDL_GEOM_BLIT_WORD = 32,
    MDL_GEOM_FLAGS = 36,
    MDL_GEOM_LOD1_RATIO = 40,       // f32
    MDL_GEOM_LOD2_RATIO = 44,       // f32
    MDL_GEOM_LIGHT_COUNT = 48,      // byte
    MDL_GEOM_STREAK_EMITTERS = 49,  // byte
    MDL_GEOM_STREAK_SYSTEMS = 50,   // byte
    MDL_GEOM_CLOUD_BYTES = 52,
    MDL_GEOM_CLOUD_COUNT = 56,
    MDL_GEOM_EMITTER_COUNT = 60,
    MDL_GEOM_OBSTACLE_COUNT = 64,
    MDL_GEOM_GEOSET_COUNT = 68,
    MDL_GEOM_VIS_LIST_COUNT = 72,
    MDL_GEOM_POS_MESH_COUNT = 76,   // u16
    MDL_GEOM_KEYED_MESH_COUNT = 78, // u16
    MDL_GEOM_LIGHT_ANIM_COUNT = 80, // u16
    MDL_GEOM_LIGHTNING_COUNT = 82,  // u16
};

// Sections of the geometry chunk, in file order after the lights.
enum : uint32_t
{
    MDL_GEOM_FORCE_GROUP = 0x1, // every geoset carries a group index
    MDL_GEOM_HAS_LIGHTS = 0x2,
    MDL_GEOM_HAS_CLOUDS = 0x4,
    MDL_GEOM_HAS_GEOSETS = 0x8,
    MDL_GEOM_HAS_POS_MESHES = 0x10,
    MDL_GEOM_HAS_CLOTHS = 0x20,
    MDL_GEOM_HAS_LIGHT_ANIMS = 0x40,
    MDL_GEOM_HAS_LIGHTNING = 0x80,
    MDL_GEOM_HAS_VIS_LISTS = 0x100,
    MDL_GEOM_HAS_STREAKS = 0x200,
    MDL_GEOM_HAS_KEYED_MESHES = 0x400,
};

// Record sizes of the geometry chunk.
enum : unsigned
{
    MDL_LIGHT_BYTES = 28,
    MDL_LIGHT_ANIM_HEADER_BYTES = 24,
    MDL_LAYERED_MTL_BYTES = 8,
    MDL_BINARY_MTL_BYTES = 9,
    MDL_LIGHTNING_SYSTEM_BYTES = 48,
    MDL_LIGHTNING_SOURCE_BYTES = 24,
    MDL_LIGHTNING_TARGET_BYTES = 16,
    MDL_PACKED_GEOSET_HEADER = 32,
    MDL_GEOSET_HEADER = 36,
    MDL_SEAM_BYTES = 12,
    MDL_STREAK_EMITTER_BYTES = 16,
    MDL_STREAK_SYSTEM_BYTES = 84,
    MDL_CLOUD_BYTES = 88,
    MDL_EMITTER_BYTES = 80,
    MDL_OBSTACLE_PLANE_BYTES = 16,
    MDL_PACKED_CLOTH_HEADER = 31,
    MDL_CLOTH_HEADER = 46,
    MDL_CLOTH_BONE_BYTES = 36,
    MDL_COLLISION_VERTEX_BYTES = 16,
};

// Limits of the geometry chunk.
enum : unsigned
{
    MDL_MAX_LIGHTS = 4,
    MDL_MAX_GEOSETS = 254,
    MDL_MAX_STREAK_EMITTERS = 32,
    MDL_MAX_STREAK_SYSTEMS = 255,
    MDL_MAX_SHADERS = 127,
    MDL_MAX_TEXCOORD_SETS = 7,
    MDL_MAX_REDUCED_INDICES = 65534,
};

// Packed geoset flags.
enum : uint32_t
{
    MDL_GEOSET_NO_LOD1 = 0x2,
    MDL_GEOSET_NO_LOD2 = 0x4,
    MDL_GEOSET_TANGENTS = 0x8,
    MDL_GEOSET_BITANGENTS = 0x10,
    MDL_GEOSET_MARK = 0x20,
};

// ---- Skeleton chunk ---------------------------------------------------------------------------

constexpr unsigned MDL_SKEL_PACKED_HEADER = 44;
constexpr unsigned MDL_SKEL_HEADER = 88;

// Byte offsets in the skeleton chunk header.
enum : unsigned
{
    MDL_SKEL_VERSION = 0,
    MDL_SKEL_SECTIONS = 8,
    MDL_SKEL_MODEL_SIG = 12,
    MDL_SKEL_VIS_SIG = 16,
    MDL_SKEL_CYLINDER_COUNT = 20,
    MDL_SKEL_SEQUENCE_COUNT = 24,
    MDL_SKEL_SIGNATURE = 28,
    MDL_SKEL_VIS_DISTANCE = 32,     // f32
    MDL_SKEL_ATTACH_ID = 36,
    MDL_SKEL_LINK_SCALE = 40,       // f32
    MDL_SKEL_TRACK_COUNT = 44,
    MDL_SKEL_CHUNK_FLAGS = 48,
    MDL_SKEL_ACTION_POINTS = 52,
    MDL_SKEL_VIS_TRACKS = 56,
    MDL_SKEL_SEQ_KEYS = 60,         // u16
    MDL_SKEL_ATTACHED = 62,         // u16
    MDL_SKEL_SOUND_EVENTS = 64,
    MDL_SKEL_KEYED_SOUNDS = 68,
    MDL_SKEL_TEX_ANIMS = 72,
    MDL_SKEL_TEX_ANIM_WORD = 76,
    MDL_SKEL_COLOR_TRACKS = 80,     // u16
    MDL_SKEL_DEFORMERS = 82,        // u16
    MDL_SKEL_CLOUD_SCALE_TRACKS = 84, // byte
    MDL_SKEL_SCALAR_TRACKS = 85,    // byte
    MDL_SKEL_BYTE_TRACKS = 86,      // byte
    MDL_SKEL_VECTOR_TRACKS = 87,    // byte
};

enum : uint32_t
{
    MDL_SKEL_COMPOSITED = 0x1,
    MDL_SKEL_IMPOSTOR_A = 0x2,
    MDL_SKEL_IMPOSTOR_B = 0x4,
    MDL_SKEL_HAS_ACTION_POINTS = 0x8,
    MDL_SKEL_HAS_TRACKS = 0x10,
    MDL_SKEL_HAS_TEX_ANIMS = 0x20,
    MDL_SKEL_HAS_COLOR_TRACKS = 0x40,
    MDL_SKEL_HAS_VIS_TRACKS = 0x80,
    MDL_SKEL_HAS_SEQ_KEYS = 0x100,
    MDL_SKEL_HAS_SOUND_EVENTS = 0x200,
    MDL_SKEL_HAS_CLOUD_SCALE_TRACKS = 0x400,
    MDL_SKEL_HAS_SCALAR_TRACKS = 0x800,
    MDL_SKEL_HAS_VECTOR_TRACKS = 0x1000,
    MDL_SKEL_HAS_BYTE_TRACKS = 0x2000,
    MDL_SKEL_HAS_DEFORMERS = 0x4000,
    MDL_SKEL_HAS_ATTACHED = 0x8000,
};

enum : unsigned
{
    MDL_CYLINDER_BYTES = 16,
    MDL_ACTION_POINT_BYTES = 24,
    MDL_TRACK_HEADER_BYTES = 16,        // expanded; packed 22 with the three key counts
    MDL_PACKED_TRACK_HEADER_BYTES = 22,
    MDL_PACKED_SEQUENCE_BYTES = 22,
    MDL_SEQUENCE_BYTES = 23,
    MDL_SOUND_EVENT_BYTES = 21,
    MDL_SOUND_EVENT_OLD_BYTES = 20,
    MDL_EXPANDED_SOUND_EVENT_BYTES = 18,
    MDL_KEYED_SOUND_BYTES = 12,
    MDL_TEX_ANIM_HEADER_BYTES = 24,
    MDL_CAMERA_HEADER_BYTES = 48,
};

// The sequence id of sound events that belong to no sequence, and the index it resolves to.
constexpr uint32_t MDL_SOUND_NO_SEQUENCE = 0xD3BDF2C9;
constexpr uint32_t MDL_SOUND_NO_SEQUENCE_INDEX = 0x10000;

// ---- Vertex formats ---------------------------------------------------------------------------

// File vertex format bits: 0x1 position, 0x2 group index, 0x4 normal, 0x8 diffuse, 0x10 << k
// texture set k (k < 8), 0x1000 tangent, 0x2000 bitangent.
enum : uint32_t
{
    MDL_FVF_POSITION = 0x1,
    MDL_FVF_GROUP = 0x2,
    MDL_FVF_NORMAL = 0x4,
    MDL_FVF_DIFFUSE = 0x8,
    MDL_FVF_TEXCOORD0 = 0x10,
    MDL_FVF_TANGENT = 0x1000,
    MDL_FVF_BITANGENT = 0x2000,
};

// The graphics format (GrFvf) of a file format.
uint32_t MdlFvfToGr(uint32_t fileFvf);
// The file format of an expanded geoset and the stride of its graphics format.
void MdlFvfForGeoset(bool normals, bool tangents, bool bitangents, bool forceGroup, unsigned setCount,
                     unsigned groupCount, uint32_t* fileFvf, unsigned* stride);
// Interleaves decoded attributes into vertices of the graphics format: position, normal and
// texture sets (each from its own array; texCoords[k] set k), tangent and bitangent when given,
// and group g into the next groupVertexCounts[g] vertices (vertices after the last group keep
// what they held).
void MdlFvfAssemble(void* dest, uint32_t grFvf, unsigned stride, unsigned vertexCount,
                    const float* positions, const float* normals, const float* tangents,
                    const float* bitangents, const float* const* texCoords, unsigned groupCount,
                    const uint32_t* groupVertexCounts);
// Whether every texture coordinate of two vertices differs by at most 1/256.
bool MdlFvfTexCoordsMatch(uint32_t grFvf, unsigned stride, const void* a, const void* b);

// ---- Variable-length codes ---------------------------------------------------------------------

// One signed delta of 1 to 3 bytes against `previous`, in 16-bit arithmetic.
bool ExpandSignedDeltaVLEToWord(const uint8_t** cursor, const uint8_t* end, uint16_t* out,
                                uint16_t previous);
// `count` values of 1 to 5 bytes, each the previous value plus the previous step plus a signed
// change; the values never decrease. The output cursor advances by count words.
bool ExpandUnsignedDeltaDeltaVLEToDword(uint32_t** out, const uint8_t** cursor, const uint8_t* end,
                                        unsigned count);

// The checksum that names damaged data in the log.
uint32_t MdlDamageChecksum(const void* data, unsigned bytes);
