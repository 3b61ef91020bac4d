// The model loader: expanded model files into geometry and skeleton records (MdlRecord.h), each
// loaded once per (kind, name) and kept in one cache that every engine model of a file shares.
//
// A name is an archive name (its expanded stream 2 is read; when missing, stream 0 is expanded
// first) or a path to a loose expanded file. A damaged file is logged with a numbered code ("Model:
// load failed on '%S' (%u)") and leaves its record empty; a skeleton that fails is expanded again
// once from stream 0 and read anew. An empty record stays in the cache: later loads of the name
// get it without reading the file again.
//
// Codes: 2 a borrowed skeleton without sequences; 3 a chunk shorter than its header; 4 bytes
// left over, or a borrowed file that cannot be used; 6 a wrong format version; then per section:
// geometry 20 lights, 11 materials, 16 cloths, 27 lightning, 14 geosets and position meshes,
// 29 streaks, 28 visibility lists, 15 clouds; skeleton 19 cylinders, 9 action points,
// 12 transform tracks, 17 visibility tracks, 23 sequence keys, 8 sequences, 33 deformers,
// 25 sound events, 13 texture animations, 18 colour, 15 cloud scale, 30 scalar, 31 byte,
// 32 vector tracks, 34 attached models; cameras 6, 26 and 4.
//
// Threads: the client's interactive context (graphics geosets are made while loading); the cache
// takes no lock. Reading waits for the file's data.
#pragma once

#include "Base/Rtl/Handles.h"
#include "Base/Rtl/Types.h"

struct MdlGeom;
struct MdlSkel;

enum : unsigned
{
    MDL_LOAD_GEOMETRY = 1,
    MDL_LOAD_SKELETON = 0,
};

// Fills the given slots with the cached or newly loaded records (no reference is added), and
// when asked hands back the open expanded file (the caller closes it).
void MdlLoadModelFile(const char16_t* name, MdlGeom** geometry, MdlSkel** skeleton, HFile* file);
// The expanded file of a name, or null: an archive name opens stream 2 with the flags; when it
// is missing and flag 2 (FILE_OPEN_WRITE) is clear, stream 0 is expanded first. A path opens as is.
HFile MdlLoadOpenFile(const char16_t* name, unsigned flags);
// Whether the cache holds the record of (kind, name).
bool MdlLoadIsCached(unsigned kind, const char16_t* name);
// The animated cameras (chunk 4009) of a container into the skeleton record: 0 loaded or absent,
// 6 short or of another version, 26 cameras that do not fit, 4 bytes left over.
unsigned MdlLoadCameras(MdlSkel* skeleton, HRiff container);

// Tests: destroys every cached record.
void MdlLoadResetForTests();
