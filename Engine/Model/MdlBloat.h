// Model expansion: a packed model file (stream 0 of its archive file id, container type 2 or 5)
// becomes the expanded file the loader reads (stream 2), the collision file (stream 11) and, for
// type 5, the two user-interface blocks (streams 1 and 12).
//
// The expansion decodes the compact codings (packed normals, run-coded texture coordinates,
// delta-coded key times and rotations), builds every geoset's reduced levels of detail and the
// cloths' coarse levels, merges the sequences of the animation files the skeleton borrows (their
// expanded streams must be in the archive already) and resolves sound events to sequences.
//
// Costs: one pass per chunk plus the mesh reductions, which dominate for large geosets. Any thread
// (the download writer runs it in the background, the loader on the client's context); each call
// keeps its state on its own. A damaged chunk is logged with a checksum of its bytes and expands
// to an empty chunk; so does a skeleton or geometry whose expanded form the loader would refuse
// (a reference out of range: a missing track, path, material...), logged with the loader's code
// too, so that a bad file is expanded and refused once, not at every load. The call then answers
// false.
#pragma once

#include "Base/Rtl/Types.h"

struct MdlBloatState;

// With a null slot, or a slot that holds null, the expansion starts; a type-5 file given a slot
// stops after the expanded and collision files and keeps its state in the slot, and the next call
// with that slot writes the user-interface blocks and frees it. Data that is no model container
// writes nothing and answers true; an output stream that cannot be opened answers false.
bool MdlBloat(uint32_t fileId, unsigned bytes, const void* data, MdlBloatState** slot);

// Writes the user-interface blocks of the packed file (stream 0) of fileId as streams 1 and 12;
// false when stream 0 cannot be read or has no block 4003.
bool IMdlDecompUnpackUiImpostor(uint32_t fileId);

// 1 when every edge of the mesh (a 16-bit triangle list over vertexCount vertices) is joined
// through edges to one of the pinned vertices 0 .. lockCount - 1 and every pinned vertex is used;
// else 0 (the first loose edge is logged). The check the cloth expansion runs on a coarse level.
int ModelClothValidate(unsigned vertexCount, unsigned indexCount, const uint16_t* indices, unsigned lockCount);
