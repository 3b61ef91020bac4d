// The composite texture cache: every texture a composite reads (component textures, cape layers,
// emblems) comes from here, so that the characters wearing the same armour share one texture per
// file and resolution; and the hue-shifted skin texture of each monster class.
//
// Every composite texture file has a half-resolution companion at file id + 1. Modes:
//   0 COMPOSITE_CACHE_FULL     the file itself, never a placeholder;
//   1 COMPOSITE_CACHE_HALF     the companion (half resolution);
//   2 COMPOSITE_CACHE_PREFER   the file when the archive has it, else the companion doubled, a
//                              placeholder that the owner swaps for the real texture once the
//                              file arrives (asking again then drops the stale entry);
//   3 COMPOSITE_CACHE_DROP_TOP the file itself with its top level removed (half resolution).
// Modes 1 and 3 share one key (file id | 0x80000000) apart from modes 0 and 2 (the file id), so a
// half-size texture never stands for a full-size one. Entries never expire on their own; they go
// with CompositeCacheFlush. A texture handed out stays valid after a flush.
//
// Threads: the interface thread (the graphics core's).
#pragma once

#include "Base/Rtl/Handles.h"
#include "Base/Rtl/Types.h"

enum : unsigned
{
    COMPOSITE_CACHE_FULL = 0,
    COMPOSITE_CACHE_HALF = 1,
    COMPOSITE_CACHE_PREFER = 2,
    COMPOSITE_CACHE_DROP_TOP = 3,
};

constexpr uint32_t COMPOSITE_CACHE_TEXTURE_FLAGS = 64; // modifiable

// A new handle the caller closes; *placeholder (may be null) tells an upscaled companion.
// Asserts a file id.
HGrTexture CompositeCacheGetTexture(uint32_t fileId, unsigned mode, bool* placeholder);
// Empties the texture and the monster-skin tables.
void CompositeCacheFlush();

// The monster-skin table: a new handle to the class's skin, or null.
HGrTexture CompositeCacheGetSkin(uint32_t classId);
// Keeps a reference of its own to texture.
void CompositeCacheAddSkin(uint32_t classId, HGrTexture texture);

unsigned CompositeCacheGetCount(); // entries of both tables (tests, diagnostics)
