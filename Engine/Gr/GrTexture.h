// Textures: typed handles (HGrTexture for 2D, HGrTextureCube for cube maps; one access key) over
// reference-counted texture objects, each wrapping texture data that render back ends know only
// by its DDI id and read through the texture callbacks.
//
// Sharing. Data loaded by name is cached per name (hashed as written, matched ignoring ASCII
// case, with and without mipmaps apart), so one file is read once and every read-only request
// shares one texture object. Data made with GR_TEXTURE_ENABLE_MODIFICATION may have several
// objects; the first modification through an object whose data others share gives it a copy of
// its own (copy-on-write).
//
// Loading. A texture by name is a valid handle at once; its file is read asynchronously through
// the File API and decoded by GrTextureFrameUpdate (once per presented frame, called by the
// device), which looks at each pending file at most every 10 frames and stops decoding for the
// frame once 65,536 file bytes were passed (the file that crosses the budget is finished). Until
// then, and for good when the file is missing or bad (logged), a back end sees the 4 x 4 DXT1
// placeholder, whose one block decodes to 0x00FFFFFF. A back end asking for the texture's
// description (GetInfo) or a reader (GrTextureSampleAlpha) forces a read whose file is open.
//
// Modification. Adjustments, blits, level removal and unpacking run at once when everything they
// touch is ready, nothing is queued before them and the frame's budget (60 cost units while
// throttled) is not spent; otherwise they queue on the textures they touch and run in order
// within later frames' budgets, or without the budget as soon as a back end or a reader needs the
// texture. A texture made empty has no bits until its first blit: records that need its bits
// wait for them, and a blit into it runs ahead of them.
//
// Everything runs on the graphics core's thread (back ends call the callbacks inside a flush on
// that thread). Misuse is an assertion; bad files are logged and survived.
#pragma once

#include "Engine/Gr/Ddi.h"
#include "Engine/Gr/Img/ImgFmt.h"

#include "Base/Rtl/Handles.h"
#include "Base/Rtl/MathTypes.h"

// Texture flags (the back-end flags DDI_TEXTURE_RENDER_TARGET and DDI_TEXTURE_TRANSFER_DEVICE are
// Ddi.h's). Normalised at creation: TRANSFER_OWNERSHIP is dropped; CURSOR and RENDER_TARGET add
// NO_MIPMAP; NO_MIPMAP adds FULL_DETAIL; ENABLE_MODIFICATION adds BLIT_SOURCE; and data that may
// be read by blits never has its bits released (TRANSFER_DEVICE is dropped).
constexpr uint32_t GR_TEXTURE_TRANSFER_OWNERSHIP = 0x1; // creation from bits: adopt the caller's block
constexpr uint32_t GR_TEXTURE_BLIT_SOURCE = 0x2;
constexpr uint32_t GR_TEXTURE_CURSOR = 0x4; // exactly 32 x 32, one level
constexpr uint32_t GR_TEXTURE_HIGH_DETAIL = 0x8;
constexpr uint32_t GR_TEXTURE_FULL_DETAIL = 0x10;
constexpr uint32_t GR_TEXTURE_NO_MIPMAP = 0x20;
constexpr uint32_t GR_TEXTURE_ENABLE_MODIFICATION = 0x40;
constexpr uint32_t GR_TEXTURE_KEEP_ALPHA = 0x80;
constexpr uint32_t GR_TEXTURE_FORCE_MIP_LEVELS = 0x100; // take the caller's level count
constexpr uint32_t GR_TEXTURE_PRELOAD = 0x200;

constexpr uint32_t GR_TEXTURE_FILE_POLL_FRAMES = 10;
constexpr uint32_t GR_TEXTURE_FILE_FRAME_BYTES = 0x10000;
constexpr uint32_t GR_TEXTURE_MODIFY_BUDGET = 60;
constexpr uint32_t GR_TEXTURE_CURSOR_SIDE = 32;

class CIGrTexture;

// ---- 2D textures ------------------------------------------------------------------------------

// From a level table of `levels` levels (dims powers of two, at least 4; not P 8). With
// GR_TEXTURE_TRANSFER_OWNERSHIP a block laid out by ImgMemAlloc for the full chain is adopted;
// any other block is copied and freed.
HGrTexture GrTextureCreate(void** bits, unsigned format, Coord2u dims, unsigned levels, uint32_t flags);
// Modifiable, without bits until the first blit. levels must be 0 unless
// GR_TEXTURE_FORCE_MIP_LEVELS is given.
HGrTexture GrTextureCreateEmpty(unsigned format, Coord2u dims, unsigned levels, uint32_t flags);
// One level, no system bits: ARGB 8888 with alpha, else XRGB 8888.
HGrTexture GrTextureCreateRenderTarget(Coord2u dims, int alpha);
HGrTexture GrTextureCreateRenderTargetEx(Coord2u dims, unsigned format, int preload);
void GrTextureResizeRenderTarget(HGrTexture texture, Coord2u dims, unsigned format);
// Never null; see Loading above.
HGrTexture GrTextureCreateFromFile(const char16_t* filename, uint32_t flags);
// A second handle: to the same object, or for modifiable data to a new object sharing the data
// until either is modified.
HGrTexture GrTextureCreateInstance(HGrTexture texture);
// The alpha at uv (0..1 each) of a level (beyond the last: the last) of a DXT5 texture; 255 for
// a texture whose level is not DXT5 (logged once per texture).
unsigned GrTextureSampleAlpha(HGrTexture texture, Vec2 uv, unsigned level);

// Once per presented frame, by the device: pending files, then queued modifications.
void GrTextureFrameUpdate();
// By every device flush: the changed rectangles become DDI_CMD_TEXTURE_DIRTY_RECT.
void GrTextureFlushDirtyRects();

// ---- Modification -----------------------------------------------------------------------------
// Textures must have GR_TEXTURE_ENABLE_MODIFICATION and not be render targets (assertions).

// Identity: 0, 1, 0, 1, 1. Hue in radians.
void GrTextureAdjust(HGrTexture texture, float brightness, float contrast, float hue,
                     float saturation, float lightness);
// sourceRect is clipped to both textures; levelOffset picks the source level copied to level 0.
// bltFlags are ImgBlt.h's (GR_BLT_BLEND costs 10 for sources beyond 64 texels a side, else 1).
void GrTextureBltRect(HGrTexture dest, Coord2u destPos, HGrTexture source, ImgRect sourceRect,
                      unsigned levelOffset, unsigned bltFlags);
void GrTextureBlt(HGrTexture dest, Coord2u destPos, HGrTexture source, unsigned bltFlags);
void GrTextureRemoveLevel(HGrTexture texture, int markDirty);
// Variants of ImgUnpack.h.
void GrTextureUnpack(HGrTexture texture, unsigned variant);
// On: GR_TEXTURE_MODIFY_BUDGET per frame; off: no limit.
void GrTextureSetModifyThrottle(int enable);
// Once per presented frame, by the device, before GrTextureFrameUpdate.
void GrTextureResetModifyCost();

// ---- Cube textures ----------------------------------------------------------------------------
// Read-only; loaded only from DDS cube maps.

// bits: a six-face block (ImgMemAllocCube); adopted with GR_TEXTURE_TRANSFER_OWNERSHIP when laid
// out for the full chain, else copied and freed.
HGrTextureCube GrTextureCubeCreate(void** bits, unsigned format, Coord2u dims, unsigned levels,
                                   uint32_t flags);
HGrTextureCube GrTextureCubeCreateFromFile(const char16_t* filename, uint32_t flags);
// Once per presented frame, by the device, after GrTextureFrameUpdate.
void GrTextureCubeFrameUpdate();

// ---- Back-end callbacks (DdiCallbacks slots 30 to 37) -----------------------------------------

void DdiTextureReleaseBits(uint32_t textureId);
void DdiTextureBlt(uint32_t textureId, void* destBits, uint32_t destFormat, uint32_t destPitch,
                   uint32_t level);
void DdiTextureBltRect(uint32_t textureId, void* const* destLevels, uint32_t destFormat,
                       Coord2u destPos, Coord2u destDims, const uint32_t* destPitches,
                       ImgRect sourceRect, uint32_t levels);
void DdiTextureCubeBlt(uint32_t textureId, uint32_t face, void* destBits, uint32_t destFormat,
                       uint32_t destPitch, uint32_t level);
void DdiTextureGetInfo(uint32_t textureId, Coord2u* dims, uint32_t* levels, uint32_t* flags);
int DdiTextureGetDeviceFormat(uint32_t textureId, uint32_t attempt, uint32_t* format,
                              uint32_t* bitCount);
uint32_t DdiTextureGetType(uint32_t textureId);
int DdiTextureIsValid(uint32_t textureId);

// ---- Inside the core (device, materials, sheets) ----------------------------------------------

using IGrTextureReleaseProc = void (*)(CIGrTexture* texture, void* userData);

// The object behind a texture handle of either kind; null for a null handle.
CIGrTexture* IGrTextureFromHandle(HGrTexture texture);
CIGrTexture* IGrTextureFromHandle(HGrTextureCube texture);
// GrTextureCreate without a handle: one reference held for the caller.
CIGrTexture* IGrTextureCreate(void** bits, unsigned format, Coord2u dims, unsigned levels, uint32_t flags);
void IGrTextureAddRef(CIGrTexture* texture);
void IGrTextureRelease(CIGrTexture* texture);
uint32_t IGrTextureGetType(CIGrTexture* texture);
uint32_t IGrTextureGetId(CIGrTexture* texture);
// The flags of the texture's data (DDI_TEXTURE_RENDER_TARGET and the creation flags).
uint32_t IGrTextureGetDataFlags(CIGrTexture* texture);
int IGrTextureIsReady(CIGrTexture* texture);
// Completes a load whose file is open and runs queued modifications without the budget.
void IGrTextureFlush(CIGrTexture* texture);
void IGrTextureMakeWritable(CIGrTexture* texture);
void IGrTextureSetReleaseCallback(CIGrTexture* texture, IGrTextureReleaseProc callback, void* userData);
// Copy-on-write duplications since start: a changed value means cached texture ids may be stale.
uint32_t IGrTextureGetDuplicateCount();
// Attempt 0: the format; attempt n: the n-th fallback a back end should try; GR_FORMATS past the
// end of the format's list.
unsigned IGrTextureGetFallbackFormat(unsigned format, unsigned attempt);

// Live 2D and cube data (tests and diagnostics).
unsigned IGrTextureGetCount();
unsigned IGrTextureCubeGetCount();

// Closes the files of texture reads still in progress, so that nothing the textures read keeps
// an archive open once the program ends: the textures themselves stay, and one still pending
// opens its file again at its next poll.
void GrTextureCloseFiles();

// Back to the start state: caches, frame counters, throttle and counts (tests only; no texture
// may be alive).
void GrTextureResetForTests();
