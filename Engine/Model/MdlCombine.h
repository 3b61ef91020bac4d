// Model combination: the geometry of several model files (body parts, armour, a weapon) merged into
// the one geometry record of a composite model on one skeleton.
//
// Parts of equal material and visibility track become one graphics geoset; their skinning groups
// merge into one palette per geoset; vertices on the seams between parts (equal seam keys) are
// welded: one position and normal for all, one group made of the union of the bones the parts use
// there, one vertex where their texture coordinates agree. The skeleton is reduced to the
// transforms the geometry and its attachments need (skinning matrices only for those that deform),
// its action points and the parts' particle emitters become one list sorted by transform, and the
// texture, AMAT path and material tables of all files merge into one each.
//
// The skeleton record (and its borrowed records) are rewritten: the caller passes records of the
// composite's own, never shared ones. The geometry record must be empty. Every output field of the
// geometry is set; fileResults[i] is file i's header flags word, or 0 for a file skipped for other
// signatures. Content a composite cannot hold (lights, lightning, streaks, a vertex format that
// differs within a set or lacks position, group or normal, more than 15 shaders or 16 textures,
// indices past 65,536 vertices, transforms the skeleton lacks, a negative cloud scale, visibility
// kinds other than geosets, clouds, cloths and action points) is logged and that part left out.
//
// Cost: linear in the vertices and triangles of the files, hashed lookups for groups and seams.
// Client thread only (graphics geosets are made); no state survives a call.
#pragma once

#include "Base/Rtl/Handles.h"
#include "Base/Rtl/Types.h"

struct MdlGeom;
struct MdlSkel;

constexpr unsigned MODEL_NUM_TEX_BLITIDS = 6;

// blitTextures: MODEL_NUM_TEX_BLITIDS handles, of which only whether each is present counts.
void ModelCombineGeometry(MdlGeom* geometry, unsigned fileCount, MdlGeom* const* files, MdlSkel* skeleton,
                          const HGrTexture* blitTextures, uint32_t* fileResults);
