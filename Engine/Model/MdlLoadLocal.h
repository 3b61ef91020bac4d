// Internals of the model loader: the chunk readers and the cache's bookkeeping.
#pragma once

#include "Base/Rtl/Handles.h"
#include "Base/Rtl/Types.h"

struct MdlGeom;
struct MdlNames;
struct MdlRecord;
struct MdlSkel;

// Codes of the loader (MdlLoad.h).
enum : unsigned
{
    MDL_LOAD_OK = 0,
    MDL_LOAD_BORROWED_EMPTY = 2,
    MDL_LOAD_SHORT = 3,
    MDL_LOAD_LEFT_OVER = 4,
    MDL_LOAD_VERSION = 6,
    MDL_LOAD_SEQUENCES = 8,
    MDL_LOAD_ACTION_POINTS = 9,
    MDL_LOAD_MATERIALS = 11,
    MDL_LOAD_TRACKS = 12,
    MDL_LOAD_TEX_ANIMS = 13,
    MDL_LOAD_GEOSETS = 14,
    MDL_LOAD_CLOUDS = 15,
    MDL_LOAD_CLOTHS = 16,
    MDL_LOAD_VIS_TRACKS = 17,
    MDL_LOAD_COLOR_TRACKS = 18,
    MDL_LOAD_CYLINDERS = 19,
    MDL_LOAD_LIGHTS = 20,
    MDL_LOAD_KEYS = 23,
    MDL_LOAD_SOUND_EVENTS = 25,
    MDL_LOAD_CAMERAS = 26,
    MDL_LOAD_LIGHTNING = 27,
    MDL_LOAD_VIS_LISTS = 28,
    MDL_LOAD_STREAKS = 29,
    MDL_LOAD_SCALAR_TRACKS = 30,
    MDL_LOAD_BYTE_TRACKS = 31,
    MDL_LOAD_VECTOR_TRACKS = 32,
    MDL_LOAD_DEFORMERS = 33,
    MDL_LOAD_ATTACHED = 34,
};

// The geometry chunk (after its version word was checked) into a record: a code. `handles`: make
// the position-only meshes' graphics geosets and the constants' ids (the loader's thread only).
unsigned IMdlLoadGeometry(MdlGeom* geom, const uint8_t* data, unsigned bytes, bool handles);
// The skeleton chunk into a record: a code.
unsigned IMdlLoadSkeletonChunk(MdlSkel* skel, const uint8_t* data, unsigned bytes);
// An expanded name list (count, then names) into a record's list; false when it does not hold.
bool IMdlReadNames(const uint8_t* data, unsigned bytes, MdlNames* names);

// Takes a record out of the cache (MdlRecordDestroy).
void MdlLoadForget(MdlRecord* record);

// The codes a load of an expanded container would give its skeleton and its geometry (0 when they
// load), found without keeping anything, loading borrowed files or making graphics objects: the
// expansion's check that it writes nothing the loader refuses. Any thread.
void MdlLoadCheck(HRiff expanded, unsigned* skeletonCode, unsigned* geometryCode);
