// 2D texture data and its creation: from bits, empty, render targets and by file name; device
// copies (whole invalidation and dirty rectangles), released bits and the back ends' level reads.
#include "Engine/Gr/GrTextureLocal.h"

#include "Engine/Gr/GrImage.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrPending.h"
#include "Engine/Gr/Img/ImgBlt.h"
#include "Engine/Gr/Img/ImgMem.h"
#include "Engine/Gr/Img/ImgSample.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Pool.h"

namespace
{

// Shifts each side right by the level and holds it at 1 or more, so the chain of a long texture
// keeps a usable size to the end: 16 by 4 at level 3 gives 2 by 1, since 4 >> 3 is 0.
Coord2u IGrTextureLevelDims(Coord2u dims, unsigned level)
{
    return {dims.x >> level ? dims.x >> level : 1, dims.y >> level ? dims.y >> level : 1};
}

// The static_cast is only sound because the type is asserted first: a cube texture also keeps its
// data in m_data, behind the same base class.
CIGrTexture2dData* IGrTexture2dFromHandle(HGrTexture texture)
{
    CIGrTexture* texturePtr = IGrTextureFromHandle(texture);
    ASSERT_TEXT(texturePtr, "texturePtr");
    ASSERT_TEXT(IGrTextureGetType(texturePtr) == DDI_TEXTURE_2D,
                "IGrTextureGetType(texturePtr) == DDI_TEXTURE_2D");
    return static_cast<CIGrTexture2dData*>(texturePtr->m_data);
}

CIGrTexture2dData* IGrTexture2dFromId(uint32_t textureId)
{
    CIGrTextureData* data = IGrTextureDataFromId(textureId);
    ASSERT_TEXT(data->GetTextureType() == DDI_TEXTURE_2D, "data.GetType() == DDI_TEXTURE_2D");
    return static_cast<CIGrTexture2dData*>(data);
}

HGrTexture IGrTextureMakeHandle(CIGrTexture* texture)
{
    ASSERT(PropIsInteractive());
    return HandleCreate<HGrTexture>(texture);
}

// Not a pure test: a misfit also logs an error, so call it once per creation. Data without the
// cursor flag fits at every size.
bool IGrTextureIsCursorMisfit(const CIGrTextureData* data, Coord2u dims)
{
    if (!(data->m_flags & GR_TEXTURE_CURSOR) ||
        (dims.x == GR_TEXTURE_CURSOR_SIDE && dims.y == GR_TEXTURE_CURSOR_SIDE))
        return false;
    LogMsg(LOG_ERROR, "Cursor dimensions must be %ux%u", GR_TEXTURE_CURSOR_SIDE, GR_TEXTURE_CURSOR_SIDE);
    return true;
}

// Shared by creation from bits and empty creation. Paletted formats are refused, and the size must
// pass the same check that cube textures use.
void IGrTextureCheckCreateArgs(unsigned format, Coord2u dims)
{
    ASSERT_TEXT(format < GR_FORMATS, "format < GR_FORMATS");
    ASSERT_TEXT(!(ImgFmtClassify(format) & IMG_FMT_PALETTED), "!(ImgFmtClassify(format) & IMG_FMT_PALETTED)");
    ASSERT_TEXT(!CIGrTextureData::CheckDimsError(dims), "!CIGrTexture2dData::CheckDimsError(dims)");
}

// A render target never gets bits in system memory. It has one level and is ready at once, so the
// readers below must test IsRenderTarget() before they take a null m_bits to mean a missing image.
HGrTexture IGrTextureCreateRenderTarget(Coord2u dims, unsigned format, uint32_t flags)
{
    CIGrTexture2dData* data = new CIGrTexture2dData(flags);
    data->m_format = format;
    data->m_dims = dims;
    data->m_levels = 1;
    data->m_ready = 1;
    data->MarkDirty();
    return IGrTextureMakeHandle(IGrTextureCreateObject(data, 0));
}

} // namespace

// Both lists are intrusive and run through separate links inside the data, so one texture can be
// on the dirty and the modified list at the same time without any allocation.
IGrTexture2dState::IGrTexture2dState()
    : dirty(LinkOffsetOf(&CIGrTexture2dData::m_dirtyLink)),
      modified(LinkOffsetOf(&CIGrTexture2dData::m_modifiedLink))
{
}

// The state is built on the first call, so it is there for whatever code asks first, whatever the
// order of static initialisation.
IGrTexture2dState& IGrTexture2d()
{
    static IGrTexture2dState s_state;
    return s_state;
}

// ---- Data -------------------------------------------------------------------------------------

namespace
{
CPool s_grTexture2dDataPool;
} // namespace

void* CIGrTexture2dData::operator new(size_t size)
{
    return PoolAlloc(&s_grTexture2dDataPool, size, "CIGrTexture2dData");
}

void CIGrTexture2dData::operator delete(void* block, size_t)
{
    PoolFree(&s_grTexture2dDataPool, block);
}

CIGrTexture2dData::CIGrTexture2dData(uint32_t flags) : CIGrTextureData(flags)
{
    ++IGrTexture2d().count;
}

// Outstanding modifications are cancelled before anything else, while the members they refer to
// still exist. The count pairs with the constructor.
CIGrTexture2dData::~CIGrTexture2dData()
{
    IGrTextureModCancelAll(this);
    IGrTexture2dState& state = IGrTexture2d();
    ASSERT_TEXT(state.count, "s_textureCount");
    --state.count;
}

// With one owner left, nobody else can see the result of queued modifications, so they are dropped
// before the base class removes that last record.
void CIGrTexture2dData::RemoveOwnerRecord(CIGrTexture* texture)
{
    if (m_ownerCount == 1)
        IGrTextureModDropUnseen(this);
    CIGrTextureData::RemoveOwnerRecord(texture);
}

// Frees the system copy once the device holds its own. The asserts keep this to data that can be
// restored: nothing queued against the bits, no later use as a blit source or for modification,
// and a file entry that Reload can read again.
void CIGrTexture2dData::ReleaseBits()
{
    ASSERT_TEXT(!m_modHead, "!m_modHead");
    ASSERT_TEXT(m_flags & DDI_TEXTURE_TRANSFER_DEVICE, "m_flags & DDI_TEXTURE_TRANSFER_DEVICE");
    ASSERT_TEXT(!(m_flags & GR_TEXTURE_BLIT_SOURCE), "!(m_flags & GR_TEXTURE_BLIT_SOURCE)");
    ASSERT_TEXT(!(m_flags & GR_TEXTURE_ENABLE_MODIFICATION), "!(m_flags & GR_TEXTURE_ENABLE_MODIFICATION)");
    ASSERT_TEXT(m_file, "m_file");
    MemFree(m_bits);
    m_bits = nullptr;
}

// The source must not be of the kind that releases its bits, since the copy is taken from them. If
// the source is ready the copy happens now; otherwise it is queued as a modification of the new
// data, which is marked dirty meanwhile.
CIGrTextureData* CIGrTexture2dData::Duplicate(uint32_t flags)
{
    ASSERT_TEXT(!(m_flags & DDI_TEXTURE_TRANSFER_DEVICE), "!(m_flags & DDI_TEXTURE_TRANSFER_DEVICE)");
    CIGrTexture2dData* copy = new CIGrTexture2dData(flags);
    copy->m_valid = m_valid;
    if (IsReady())
        copy->ProcessCopy(this);
    else
    {
        IGrTextureModQueueCopy(copy, this);
        copy->MarkDirty();
    }
    return copy;
}

// The file goes first because queued modifications work on the bits that it delivers.
// IGrTextureFileForce does nothing when the data is ready or its entry has no open file.
void CIGrTexture2dData::ForceReady()
{
    IGrTextureFileForce(this);
    IGrTextureProcessMods(this, 1);
}

void CIGrTexture2dData::Flush()
{
    ForceReady();
}

// Clearing m_dirtyAll here re-arms MarkDirty and MarkDirtyRect, which stay silent while it is set.
// Without bits the size reported is that of the placeholder, which agrees with GetFormat, GetLevel
// and what DdiTextureBlt then copies.
void CIGrTexture2dData::GetInfo(Coord2u* dims, uint32_t* levels, uint32_t* flags)
{
    if (m_modHead || !m_ready)
        ForceReady();
    m_dirtyAll = 0;
    ReloadIfReleased();
    if (!m_bits && !IsRenderTarget())
    {
        *dims = {GR_TEXTURE_PLACEHOLDER_SIDE, GR_TEXTURE_PLACEHOLDER_SIDE};
        *levels = 1;
    }
    else
    {
        *dims = m_dims;
        *levels = m_levels;
    }
    *flags = m_flags;
}

unsigned CIGrTexture2dData::GetFormat()
{
    ReloadIfReleased();
    return !m_bits && !IsRenderTarget() ? (unsigned)GR_FORMAT_DXT1 : m_format;
}

// Detaches the data from its file name so that later requests for the name do not share it. This
// fails with 0 when there is more than one owner. An entry that has finished loading has no
// further use and is destroyed.
int CIGrTexture2dData::MakePrivate()
{
    if (m_ownerCount > 1)
        return 0;
    if (m_file)
    {
        if (IGrTextureFileIsPending(m_file))
            IGrTextureFileLeaveCache(m_file); // keeps loading into this data
        else
        {
            IGrTextureFileDestroy(m_file);
            m_file = nullptr;
        }
    }
    return 1;
}

// Writes the bits as they stand: it neither waits for a load nor brings back released bits, so the
// caller must make sure they are present.
int CIGrTexture2dData::SaveToFile(const char16_t* name)
{
    ASSERT_TEXT(m_bits, "m_bits");
    return GrImageSaveToFile(name, m_bits, nullptr, m_format, m_dims, m_levels);
}

int CIGrTexture2dData::Decode(size_t bytes, const void* contents, void*** bits, unsigned* format,
                              Coord2u* dims, unsigned* levels)
{
    return GrImageLoadFromMemory(bytes, contents, bits, nullptr, format, dims, levels);
}

// Takes ownership of a decoded image. The file's level count is passed as both provided and
// requested, and the assert expects the decoder's block to be adopted without a copy.
void CIGrTexture2dData::AdoptFileBits(void** bits, unsigned format, Coord2u dims, unsigned levels)
{
    int rejected = 0;
    SetBits(bits, format, dims, levels, levels, 1, &rejected);
    ASSERT_TEXT(!rejected, "!transferRejected");
}

void CIGrTexture2dData::SetPlaceholder()
{
    int rejected = 0;
    // Transfer is 0 because the table is a shared global that must be copied, never adopted or
    // freed. One level is provided and the rest of the chain is filled in from it.
    SetBits((void**)g_grTexturePlaceholderLevels, GR_FORMAT_DXT1,
            {GR_TEXTURE_PLACEHOLDER_SIDE, GR_TEXTURE_PLACEHOLDER_SIDE}, 1, 0, 0, &rejected);
    ASSERT_TEXT(!rejected, "!transferRejected");
}

// Installs an image and makes the data ready. With transfer set, bits belongs to this method on
// every path: it is adopted or freed, so the caller must not touch it afterwards. There must be no
// bits already, or the old ones would be lost.
void CIGrTexture2dData::SetBits(void** bits, unsigned format, Coord2u dims, unsigned provided,
                                unsigned requested, int transfer, int* rejected)
{
    ASSERT_TEXT(!m_bits, "!m_bits");
    if (IGrTextureIsCursorMisfit(this, dims))
    {
        if (transfer)
            MemFree(bits);
        return;
    }
    // Only a block that passes the layout check can be kept as it is. A transferred block that
    // fails is still used, by copying it and freeing the original; rejected just tells the caller
    // so.
    const bool adoptable = bits && transfer && ImgMemIsValid(bits, format, dims, 0, false);
    if (rejected)
        *rejected = transfer && !adoptable;
    unsigned levels = CalcLevels(dims, requested);
    m_format = format;
    m_dims = dims;

    if (adoptable)
        m_bits = bits;
    else
    {
        if (bits && !IsRenderTarget())
        {
            m_bits = ImgMemAlloc(format, dims, levels, nullptr);
            ASSERT(m_bits);
            // Copies the levels that both sides have: with 3 provided and 5 wanted it copies 3 and
            // leaves 2 to IGrTextureFillMips; with 5 provided and 3 wanted it copies 3.
            ImgBltLevels(m_bits, nullptr, format, nullptr, bits, nullptr, format, nullptr, dims,
                         levels < provided ? levels : provided, 0, nullptr);
        }
        if (transfer)
            MemFree(bits);
    }
    if (m_bits)
        levels = IGrTextureFillMips(m_bits, format, dims, provided, levels);
    m_levels = levels;
    m_ready = 1;
    MarkDirty();
    // Modifications queued while the image was loading run last, when the bits, size and level
    // count they depend on are all set.
    if (m_modHead)
        IGrTextureProcessMods(this, 0);
}

// Hands out a pointer into the data's own storage, not a copy, so it must not be kept beyond a
// release of the bits. Without bits, format is GR_FORMATS, which is no real format, and the size
// is the placeholder's.
void CIGrTexture2dData::GetLevel(unsigned level, void** bits, unsigned* format, Coord2u* dims)
{
    ASSERT_TEXT(!IsRenderTarget(), "!(m_flags & DDI_TEXTURE_RENDER_TARGET)");
    ReloadIfReleased();
    if (!m_bits)
    {
        *bits = nullptr;
        *format = GR_FORMATS;
        *dims = IGrTextureLevelDims({GR_TEXTURE_PLACEHOLDER_SIDE, GR_TEXTURE_PLACEHOLDER_SIDE}, level);
        return;
    }
    ASSERT_TEXT(level < m_levels, "level < m_levels");
    *bits = m_bits[level];
    *format = m_format;
    *dims = IGrTextureLevelDims(m_dims, level);
}

// Invalidates the device copy once; repeats are ignored until GetInfo clears the flag. A waiting
// rectangle is dropped because the whole texture covers it.
void CIGrTexture2dData::MarkDirty()
{
    if (m_dirtyAll)
        return;
    m_dirtyAll = 1;
    m_dirtyLink.Unlink();
    GrIdInvalidate(DDI_ID_TEXTURE, m_id);
}

void CIGrTexture2dData::MarkDirtyRect(ImgRect rect)
{
    if (m_dirtyAll)
        return;
    // Being on the dirty list is what says that m_dirtyRect holds a value. The first rectangle is
    // stored as it is, since the old contents are stale.
    if (!m_dirtyLink.IsLinked())
    {
        m_dirtyRect = rect;
        IGrTexture2d().dirty.Link(this, LIST_LINK_BEFORE);
        return;
    }
    // Grows the rectangle to enclose both: 0..4 joined with 8..12 on an axis becomes 0..12, so the
    // untouched gap is sent as well.
    m_dirtyRect.x0 = rect.x0 < m_dirtyRect.x0 ? rect.x0 : m_dirtyRect.x0;
    m_dirtyRect.y0 = rect.y0 < m_dirtyRect.y0 ? rect.y0 : m_dirtyRect.y0;
    m_dirtyRect.x1 = rect.x1 > m_dirtyRect.x1 ? rect.x1 : m_dirtyRect.x1;
    m_dirtyRect.y1 = rect.y1 > m_dirtyRect.y1 ? rect.y1 : m_dirtyRect.y1;
}

// Puts the entry back on the pending list, from which the frame update polls it. Call this only
// with m_bits null, since SetBits asserts that when the image arrives.
void CIGrTexture2dData::Reload(int force)
{
    ASSERT_TEXT(m_file, "m_file");
    m_ready = 0;
    IGrTextureFileMakePending(m_file);
    if (force)
        IGrTextureFileForce(this);
}

// The m_valid test keeps a failed load from being read again and again:
// IGrTextureReportLoadFailure clears it when it installs the placeholder.
void CIGrTexture2dData::ReloadIfReleased()
{
    // Ready without bits and not a render target: the device took the bits and they were freed.
    if (!m_bits && m_ready && m_valid && (m_flags & DDI_TEXTURE_TRANSFER_DEVICE) && !IsRenderTarget())
        Reload(1);
}

// ---- Creation ---------------------------------------------------------------------------------

CIGrTexture* IGrTextureCreate(void** bits, unsigned format, Coord2u dims, unsigned levels, uint32_t flags)
{
    ASSERT_TEXT(bits, "bits");
    IGrTextureCheckCreateArgs(format, dims);
    ASSERT_TEXT(levels, "levels");
    CIGrTexture2dData* data = new CIGrTexture2dData(flags);
    int rejected = 0;
    data->SetBits(bits, format, dims, levels, levels, flags & GR_TEXTURE_TRANSFER_OWNERSHIP, &rejected);
    CIGrTexture* texture = IGrTextureCreateObject(data, !(flags & GR_TEXTURE_ENABLE_MODIFICATION));
    // The caller receives a counted reference and must give it back, as GrTextureCreate does once
    // its handle exists.
    texture->IncRef();
    return texture;
}

HGrTexture GrTextureCreate(void** bits, unsigned format, Coord2u dims, unsigned levels, uint32_t flags)
{
    CIGrTexture* texture = IGrTextureCreate(bits, format, dims, levels, flags);
    const HGrTexture handle = IGrTextureMakeHandle(texture);
    texture->DecRef();
    return handle;
}

// Allocates no bits; it only fixes format, size and level count, and always allows modification,
// by which the contents arrive. A level count other than 0 needs GR_TEXTURE_FORCE_MIP_LEVELS.
HGrTexture GrTextureCreateEmpty(unsigned format, Coord2u dims, unsigned levels, uint32_t flags)
{
    IGrTextureCheckCreateArgs(format, dims);
    ASSERT_TEXT(!levels || (flags & GR_TEXTURE_FORCE_MIP_LEVELS), "!levels || (flags & GR_TEXTURE_FORCE_MIP_LEVELS)");
    CIGrTexture2dData* data = new CIGrTexture2dData(flags | GR_TEXTURE_ENABLE_MODIFICATION);
    if (!IGrTextureIsCursorMisfit(data, dims))
    {
        data->m_format = format;
        data->m_dims = dims;
        data->m_levels = data->CalcLevels(dims, levels);
        data->m_ready = 1;
        data->MarkDirty();
    }
    return IGrTextureMakeHandle(IGrTextureCreateObject(data, 0));
}

HGrTexture GrTextureCreateRenderTarget(Coord2u dims, int alpha)
{
    return IGrTextureCreateRenderTarget(
        dims, alpha ? GR_FORMAT_ARGB8888 : GR_FORMAT_XRGB8888,
        DDI_TEXTURE_RENDER_TARGET | GR_TEXTURE_FORCE_MIP_LEVELS | GR_TEXTURE_FULL_DETAIL);
}

HGrTexture GrTextureCreateRenderTargetEx(Coord2u dims, unsigned format, int preload)
{
    return IGrTextureCreateRenderTarget(dims, format,
                                        DDI_TEXTURE_RENDER_TARGET | GR_TEXTURE_FORCE_MIP_LEVELS |
                                            GR_TEXTURE_FULL_DETAIL | (preload ? GR_TEXTURE_PRELOAD : 0));
}

void GrTextureResizeRenderTarget(HGrTexture texture, Coord2u dims, unsigned format)
{
    CIGrTexture2dData* data = IGrTexture2dFromHandle(texture);
    ASSERT_TEXT(data->GetFlags() & DDI_TEXTURE_RENDER_TARGET, "data->GetFlags() & DDI_TEXTURE_RENDER_TARGET");
    data->m_dims = dims;
    data->m_format = format;
    // Calls GrIdInvalidate directly instead of MarkDirty, so the new size is announced even if
    // m_dirtyAll is already set.
    GrIdInvalidate(DDI_ID_TEXTURE, data->m_id);
}

HGrTexture GrTextureCreateFromFile(const char16_t* filename, uint32_t flags)
{
    ASSERT_TEXT(filename, "filename");
    ASSERT_TEXT(!(flags & GR_TEXTURE_TRANSFER_OWNERSHIP), "!(flags & GR_TEXTURE_TRANSFER_OWNERSHIP)");
    IGrTexture2dState& state = IGrTexture2d();
    // The mipmap choice is part of the cache key, so the same file asked for with and without
    // mipmaps gives two entries with their own data.
    const uint32_t mipKey = (flags & GR_TEXTURE_NO_MIPMAP) ? 0 : 1;
    CIGrTextureFile* file = IGrTextureFileFind(&state.files, filename, mipKey);
    CIGrTexture2dData* data;
    const bool newEntry = !file;
    if (file)
    {
        data = static_cast<CIGrTexture2dData*>(file->m_data);
        // Data shared through the cache serves all its users, so it takes on the flags of the
        // earlier requests joined with the new ones.
        const uint32_t merged = IGrTextureNormaliseFlags(data->m_flags | flags);
        // Bits released to the device come back before the data stops releasing them.
        if ((data->m_flags & DDI_TEXTURE_TRANSFER_DEVICE) && !(merged & DDI_TEXTURE_TRANSFER_DEVICE) &&
            data->m_valid && data->m_ready && !data->m_bits && data->m_file)
            data->Reload(0);
        data->m_flags = merged;
    }
    else
    {
        data = new CIGrTexture2dData(flags);
        file = IGrTextureFileCreate(&state.files, filename, mipKey, data);
    }

    CIGrTexture* texture;
    // Read-only requests share one texture object. A request for modification gets a texture of
    // its own, though it starts on the same shared data.
    if (!(flags & GR_TEXTURE_ENABLE_MODIFICATION) && data->m_readOnlyTexture)
        texture = data->m_readOnlyTexture;
    else
        texture = IGrTextureCreateObject(data, !(flags & GR_TEXTURE_ENABLE_MODIFICATION));
    const HGrTexture handle = IGrTextureMakeHandle(texture);

    // The first poll comes last because it destroys the entry if the file is missing; file must
    // not be used after it. The data survives with the placeholder, held by the texture.
    if (newEntry)
        IGrTextureFileFirstPoll(file);
    return handle;
}

unsigned GrTextureSampleAlpha(HGrTexture texture, Vec2 uv, unsigned level)
{
    CIGrTexture2dData* data = IGrTexture2dFromHandle(texture);
    data->ReloadIfReleased();
    if (data->m_modHead || !data->m_ready)
        data->ForceReady();
    // GetLevel asserts on a level beyond the chain, so it is clamped: level 9 of a texture with 5
    // levels reads level 4.
    if (data->m_levels && level >= data->m_levels)
        level = data->m_levels - 1;
    void* bits = nullptr;
    unsigned format = GR_FORMATS;
    Coord2u dims;
    if (!data->IsRenderTarget())
        data->GetLevel(level, &bits, &format, &dims);
    if (!bits || format != GR_FORMAT_DXT5)
    {
        // Alpha is read only from DXT5 levels; anything else (still loading, the failure
        // placeholder, another format) counts as opaque.
        if (!data->m_sampleLogged)
        {
            data->m_sampleLogged = 1;
            LogMsg(LOG_ERROR, "GrTextureSampleAlpha(): texture %u has no DXT5 level; reading it as opaque",
                   data->m_id);
        }
        return 255;
    }
    return ImgSampleAlpha(bits, format, dims, uv);
}

// Covers 2D and material files. Cube files wait on the pending list of their own cache, which is
// not looked at here.
bool GrHasPendingLoads()
{
    return !IGrTexture2d().files.pending.IsEmpty() || GrMaterialGetPendingFileCount() != 0;
}

// Files are updated first, so images that arrive in this frame are in place when the modification
// update runs.
void GrTextureFrameUpdate()
{
    IGrTextureFilesFrameUpdate(&IGrTexture2d().files);
    IGrTextureModFrameUpdate();
}

void GrTextureFlushDirtyRects()
{
    TList<CIGrTexture2dData>& dirty = IGrTexture2d().dirty;
    while (CIGrTexture2dData* data = dirty.Head())
    {
        const ImgRect& r = data->m_dirtyRect;
        GrIdUpdateRect(data->m_id, r.x0, r.y0, r.x1, r.y1);
        // Unlinked only after the rectangle has been sent; from then on the next MarkDirtyRect
        // starts a fresh one.
        dirty.Unlink(data);
    }
}

// ---- Callbacks --------------------------------------------------------------------------------

void DdiTextureBlt(uint32_t textureId, void* destBits, uint32_t destFormat, uint32_t destPitch,
                   uint32_t level)
{
    CIGrTexture2dData* data = IGrTexture2dFromId(textureId);
    void* bits;
    unsigned format;
    Coord2u dims;
    data->GetLevel(level, &bits, &format, &dims);
    const void* const* source = (const void* const*)&bits;
    if (!bits)
    {
        // The placeholder's first level serves for every requested level; dims, already reduced by
        // GetLevel, limits how much of it is read.
        source = g_grTexturePlaceholderLevels;
        format = GR_FORMAT_DXT1;
    }
    void* const dest[1] = {destBits};
    ImgBltLevels(dest, nullptr, destFormat, &destPitch, source, nullptr, format, nullptr, dims, 1,
                 0, nullptr);
}

// Copies part of the texture into several destination levels. An id that is no longer valid, or
// data without bits, leaves the destination untouched instead of drawing the placeholder.
void DdiTextureBltRect(uint32_t textureId, void* const* destLevels, uint32_t destFormat,
                       Coord2u destPos, Coord2u destDims, const uint32_t* destPitches,
                       ImgRect sourceRect, uint32_t levels)
{
    if (!DdiTextureIsValid(textureId))
        return;
    CIGrTexture2dData* data = IGrTexture2dFromId(textureId);
    ASSERT_TEXT(!data->IsRenderTarget(), "!(m_flags & DDI_TEXTURE_RENDER_TARGET)");
    data->ReloadIfReleased();
    if (!data->m_bits)
        return;
    ImgBltRect(destLevels, nullptr, destFormat, destPos, destDims, destPitches, data->m_bits,
               nullptr, data->m_format, sourceRect, data->m_dims, nullptr, levels, 0, nullptr);
}
