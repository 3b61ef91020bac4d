// The game controls' texture cache: one texture per archive file id, counted references, and
// unreferenced textures freed least recently used first when the owner trims the cache.
//
// A record is made by the first Acquire or Touch (the texture is opened from the archive and
// fills in asynchronously, so a file not there yet is no error) and lives until a Trim frees it
// unreferenced or the cache is destroyed. Release to 0 keeps the texture. The records stand in
// use order: Get, and Acquire with an out handle, move a record to the newest end; Acquire
// without one and Touch leave it in place (a new record is always the newest). With a resize
// set, every texture loaded afterwards is copied into an empty texture of that format and size.
//
// Lookups hash the file id; reordering is constant time; Trim walks from the oldest end only.
// Interface thread only; no locks. Misuse (Get or Release of a record that is not there or not
// referenced, destroying a cache still referenced) asserts.
#pragma once

#include "Base/Rtl/Handles.h"
#include "Base/Rtl/Types.h"

struct GmCtlTextureResize
{
    uint32_t format; // GrFormat
    uint32_t width, height;
};

class CGmCtlTextureCache;

CGmCtlTextureCache* GmCtlTextureCacheCreate();
void GmCtlTextureCacheDestroy(CGmCtlTextureCache* cache);
// Adds one reference; with `texture` writes a new handle the caller closes.
void GmCtlTextureCacheAcquire(CGmCtlTextureCache* cache, uint32_t fileId, HGrTexture* texture);
// A new handle of a referenced record; adds no reference.
void GmCtlTextureCacheGet(CGmCtlTextureCache* cache, uint32_t fileId, HGrTexture* texture);
void GmCtlTextureCacheRelease(CGmCtlTextureCache* cache, uint32_t fileId);
// Loads the file's record if missing; no reference, no reordering.
void GmCtlTextureCacheTouch(CGmCtlTextureCache* cache, uint32_t fileId);
void GmCtlTextureCacheTrim(CGmCtlTextureCache* cache, unsigned limit);
// Null stops resizing.
void GmCtlTextureCacheSetResize(CGmCtlTextureCache* cache, const GmCtlTextureResize* resize);

// ---- Reading the cache (tests and diagnostics) ----------------------------------------------
unsigned GmCtlTextureCacheGetCount(const CGmCtlTextureCache* cache);
// The file ids from oldest to newest use, up to `max`; the number of records.
unsigned GmCtlTextureCacheGetOrder(const CGmCtlTextureCache* cache, uint32_t* fileIds, unsigned max);
// The record's reference count, or -1 when the file has no record.
int GmCtlTextureCacheGetReferences(const CGmCtlTextureCache* cache, uint32_t fileId);
