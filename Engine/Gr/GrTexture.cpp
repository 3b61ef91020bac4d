// Texture objects and handles, the data every kind shares, copy-on-write, the format fallback
// lists and the back-end callbacks common to both kinds.
#include "Engine/Gr/GrTextureLocal.h"

#include "Engine/Gr/Img/ImgBlt.h"
#include "Engine/Gr/Img/ImgMem.h"
#include "Engine/Gr/Img/ImgMip.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Math.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Pool.h"
#include "Base/Rtl/Prop.h"

// Connects the texture objects that handles refer to with the data behind them, which back ends
// reach by id. An object points at one data block and is recorded there as an owner; creation,
// destruction and copy-on-write all keep that pointer and the owner record in step. Objects live
// either in a shared pool or in a slot supplied by the caller, and the slot bits set at creation
// decide how each is later torn down. The id callbacks bypass the objects and ask the data
// directly, walking the fallback table when a back end cannot take a format.
const uint8_t g_grTexturePlaceholder[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
void* const g_grTexturePlaceholderLevels[1] = {(void*)g_grTexturePlaceholder};

namespace
{

// Fallback candidates after the format itself, by format; GR_FORMATS ends a list.
constexpr unsigned GR_TEXTURE_FALLBACKS = 11;
using IGrFallbackList = unsigned[GR_TEXTURE_FALLBACKS];

// F_END equals GR_FORMATS, one past the valid formats, so it can't be mistaken for a candidate.
constexpr unsigned F_ARGB8888 = GR_FORMAT_ARGB8888, F_XRGB8888 = GR_FORMAT_XRGB8888,
                   F_ARGB4444 = GR_FORMAT_ARGB4444, F_ARGB1555 = GR_FORMAT_ARGB1555,
                   F_RGB888 = GR_FORMAT_RGB888, F_RGB565 = GR_FORMAT_RGB565,
                   F_RGB555 = GR_FORMAT_RGB555, F_AL88 = GR_FORMAT_AL88, F_DXT3 = GR_FORMAT_DXT3,
                   F_DXT5 = GR_FORMAT_DXT5, F_ABGR8888 = GR_FORMAT_ABGR8888,
                   F_BGR888 = GR_FORMAT_BGR888, F_UV88 = GR_FORMAT_UV88, F_END = GR_FORMATS;

#define GR_WIDE_LIST                                                                               \
    {F_RGB565, F_RGB555, F_ARGB1555, F_ARGB4444, F_RGB888, F_XRGB8888, F_ARGB8888, F_BGR888,        \
     F_ABGR8888, F_END}
#define GR_ALPHA_LIST {F_ARGB4444, F_ARGB8888, F_ABGR8888, F_END}

// Rows are matched to formats by position alone, so a new format needs its row at the same index
// as its GR_FORMAT value. The L 8 row is the longest: ten candidates and the end mark fill all 11
// entries, so a longer list needs GR_TEXTURE_FALLBACKS raised.
constexpr IGrFallbackList s_grTextureFallbacks[GR_FORMATS] = {
    /* ARGB 8888 */ {F_ARGB4444, F_ABGR8888, F_END},
    /* XRGB 8888 */ {F_RGB565, F_RGB555, F_ARGB1555, F_ARGB4444, F_RGB888, F_ARGB8888, F_BGR888, F_ABGR8888, F_END},
    /* ARGB 4444 */ {F_ARGB8888, F_ABGR8888, F_END},
    /* ARGB 1555 */ {F_ARGB4444, F_ARGB8888, F_ABGR8888, F_END},
    /* RGB 888 */ {F_ARGB8888, F_RGB565, F_RGB555, F_ARGB1555, F_ARGB4444, F_BGR888, F_ABGR8888, F_END},
    /* RGB 565 */ {F_RGB555, F_ARGB1555, F_ARGB4444, F_RGB888, F_XRGB8888, F_ARGB8888, F_BGR888, F_ABGR8888, F_END},
    /* RGB 555 */ {F_ARGB1555, F_RGB565, F_ARGB4444, F_RGB888, F_XRGB8888, F_ARGB8888, F_BGR888, F_ABGR8888, F_END},
    /* R 32F */ GR_WIDE_LIST,
    /* AL 88 */ {F_AL88, F_ARGB4444, F_ARGB8888, F_ABGR8888, F_END},
    /* AL 44 */ {F_AL88, F_ARGB4444, F_ARGB8888, F_ABGR8888, F_END},
    /* AL 8 */ {F_AL88, F_ARGB4444, F_ARGB8888, F_ABGR8888, F_END},
    /* L 8 */ {F_AL88, F_RGB565, F_RGB555, F_ARGB1555, F_ARGB4444, F_RGB888, F_XRGB8888, F_ARGB8888, F_BGR888, F_ABGR8888, F_END},
    /* A 8 */ GR_ALPHA_LIST,
    /* P 8 */ {F_ARGB1555, F_ARGB4444, F_ARGB8888, F_ABGR8888, F_END},
    /* VU 88 */ {F_UV88, F_END},
    /* DXT1 */ {F_DXT3, F_ARGB1555, F_ARGB4444, F_ARGB8888, F_ABGR8888, F_END},
    /* DXT2 */ GR_ALPHA_LIST,
    /* DXT3 */ GR_ALPHA_LIST,
    /* DXT4 */ GR_ALPHA_LIST,
    /* DXT5 */ GR_ALPHA_LIST,
    /* DXTA */ {F_DXT5, F_ARGB4444, F_ARGB8888, F_ABGR8888, F_END},
    /* DXTL */ GR_WIDE_LIST,
    /* DXTN */ {F_RGB565, F_RGB555, F_ARGB1555, F_ARGB4444, F_RGB888, F_XRGB8888, F_ARGB8888, F_ABGR8888, F_END},
    /* INTZ */ GR_WIDE_LIST,
    /* ABGR 8888 */ GR_ALPHA_LIST,
    /* BGR 888 */ GR_WIDE_LIST,
    /* UV 88 */ {F_END},
};

#undef GR_WIDE_LIST
#undef GR_ALPHA_LIST

} // namespace

// ---- Texture objects --------------------------------------------------------------------------

namespace
{
CPool s_grTextureObjectPool;
} // namespace

void* CIGrTexture::operator new(size_t size)
{
    return PoolAlloc(&s_grTextureObjectPool, size, "CIGrTexture");
}

// Delete expressions prefer the destroying overload below; this one gives the block back if a
// constructor throws inside a new expression.
void CIGrTexture::operator delete(void* block, size_t)
{
    PoolFree(&s_grTextureObjectPool, block);
}

// A destroying delete receives the object before its destructor has run, which is what allows
// m_inSheetSlot to be read here.
void CIGrTexture::operator delete(CIGrTexture* texture, std::destroying_delete_t)
{
    // A slot's memory never came from the pool, so it must not go back there. The object is handed
    // over still constructed.
    if (texture->m_inSheetSlot)
    {
        IGrTextureSheetFreeSlot(texture);
        return;
    }
    // The language does not run the destructor for a destroying delete, so it is called by hand
    // before the block is freed.
    texture->~CIGrTexture();
    PoolFree(&s_grTextureObjectPool, texture);
}

CIGrTexture::CIGrTexture(CIGrTextureData* data) : m_data(data) {}

CIGrTexture::~CIGrTexture()
{
    // Runs first, while m_data is still attached, so the callback can still query the texture.
    if (m_releaseCallback)
        m_releaseCallback(this, m_userData);
    // Leaving must mirror joining: AddOwnerRecord pairs with RemoveOwnerRecord and AddOwner with
    // RemoveOwner, otherwise the data's references go out of balance.
    if (m_inSheetSlot & GR_TEXTURE_SLOT_SHEET_REF)
        m_data->RemoveOwnerRecord(this);
    else
        m_data->RemoveOwner(this);
}

CIGrTexture* IGrTextureCreateObject(CIGrTextureData* data, int readOnly)
{
    ASSERT_TEXT(data, "data");
    CIGrTexture* texture = new CIGrTexture(data);
    data->AddOwner(texture, readOnly);
    return texture;
}

// Builds the object in memory the caller provides. The slot bits have to be set before the object
// can be released, because both operator delete and the destructor choose their path by them.
CIGrTexture* IGrTextureCreateObjectAt(void* slot, CIGrTextureData* data, bool sheetRef)
{
    ASSERT_TEXT(data, "data");
    CIGrTexture* texture = new (slot) CIGrTexture(data);
    if (sheetRef)
    {
        texture->m_inSheetSlot = GR_TEXTURE_SLOT | GR_TEXTURE_SLOT_SHEET_REF;
        data->AddOwnerRecord(texture, 0);
    }
    else
    {
        texture->m_inSheetSlot = GR_TEXTURE_SLOT;
        data->AddOwner(texture, 0);
    }
    return texture;
}

CIGrTexture* IGrTextureFromHandle(HGrTexture texture)
{
    return static_cast<CIGrTexture*>(HandleGetObject(texture));
}

CIGrTexture* IGrTextureFromHandle(HGrTextureCube texture)
{
    return static_cast<CIGrTexture*>(HandleGetObject(texture));
}

void IGrTextureAddRef(CIGrTexture* texture)
{
    texture->IncRef();
}

void IGrTextureRelease(CIGrTexture* texture)
{
    texture->DecRef();
}

uint32_t IGrTextureGetType(CIGrTexture* texture)
{
    return texture->m_data->GetTextureType();
}

uint32_t IGrTextureGetDataFlags(CIGrTexture* texture)
{
    return texture->m_data->GetFlags();
}

// The id belongs to the data, not the object, so it changes when IGrTextureMakeWritable swaps the
// data. Holders of a cached id can compare IGrTextureGetDuplicateCount to notice.
uint32_t IGrTextureGetId(CIGrTexture* texture)
{
    return texture->m_data->m_id;
}

int IGrTextureIsReady(CIGrTexture* texture)
{
    return texture->m_data->IsReady();
}

void IGrTextureFlush(CIGrTexture* texture)
{
    texture->m_data->Flush();
}

// An object holds one callback: a second call replaces the first, and null turns it off.
void IGrTextureSetReleaseCallback(CIGrTexture* texture, IGrTextureReleaseProc callback, void* userData)
{
    texture->m_releaseCallback = callback;
    texture->m_userData = userData;
}

uint32_t IGrTextureGetDuplicateCount()
{
    return IGrTexture2d().duplicateCount;
}

// Gives the object data of its own before a modification. When MakePrivate succeeds, the data, its
// id and the duplicate count stay as they are; otherwise the object leaves the old data, joins a
// copy and the count goes up by one.
void IGrTextureMakeWritable(CIGrTexture* texture)
{
    CIGrTextureData* old = texture->m_data;
    if (old->MakePrivate())
        return;
    // The old data may lose its last reference here; the duplicate holds one on it while it is
    // still to be copied.
    old->IncRef();
    // The copy is joined through AddOwner below, so the sheet reference bit has to be clear by the
    // time the destructor picks how to leave it.
    if (texture->m_inSheetSlot & GR_TEXTURE_SLOT_SHEET_REF)
    {
        // The copy is the object's own: it holds a reference on it like any owner.
        old->RemoveOwnerRecord(texture);
        IGrTextureSheetDropDataRef(texture);
    }
    else
        old->RemoveOwner(texture);
    CIGrTextureData* copy = old->Duplicate(old->GetFlags());
    texture->m_data = copy;
    copy->AddOwner(texture, 0);
    // Ends the temporary hold taken above; from here the old data lives only as long as others
    // refer to it.
    old->DecRef();
    ++IGrTexture2d().duplicateCount;
}

HGrTexture GrTextureCreateInstance(HGrTexture texture)
{
    CIGrTexture* texturePtr = IGrTextureFromHandle(texture);
    ASSERT_TEXT(texturePtr, "texturePtr");
    CIGrTexture* instance = texturePtr;
    // AddOwnerRecord asserts that data without this flag has a single owner object, so read-only
    // textures get another handle to the same object instead of a second object.
    if (texturePtr->m_data->GetFlags() & GR_TEXTURE_ENABLE_MODIFICATION)
        instance = IGrTextureCreateObject(texturePtr->m_data, 0);
    ASSERT(PropIsInteractive());
    return HandleCreate<HGrTexture>(instance);
}

// Attempts count from 1 in the table, as 0 is the format itself. For ARGB 8888, attempts 0 to 3
// give ARGB 8888, ARGB 4444, ABGR 8888 and GR_FORMATS.
unsigned IGrTextureGetFallbackFormat(unsigned format, unsigned attempt)
{
    ASSERT_TEXT(format < GR_FORMATS, "format < GR_FORMATS");
    if (!attempt)
        return format;
    const IGrFallbackList& list = s_grTextureFallbacks[format];
    // Walks the list rather than indexing it, so a large attempt stops at the end mark. Attempt 5
    // on ARGB 8888 meets the mark at i = 2 and never reads the entries behind it.
    for (unsigned i = 0; i < GR_TEXTURE_FALLBACKS; ++i)
    {
        if (list[i] == GR_FORMATS)
            return GR_FORMATS;
        if (i + 1 == attempt)
            return list[i];
    }
    return GR_FORMATS;
}

unsigned IGrTextureGetCount()
{
    return IGrTexture2d().count;
}

unsigned IGrTextureCubeGetCount()
{
    return IGrTextureCube().count;
}

// ---- Texture data -----------------------------------------------------------------------------

uint32_t IGrTextureNormaliseFlags(uint32_t flags)
{
    flags &= ~GR_TEXTURE_TRANSFER_OWNERSHIP;
    // The order of these steps matters, as each may set a flag the next one tests.
    // GR_TEXTURE_CURSOR alone, 0x4, becomes 0x24 here and 0x34 after the next step. Normalising a
    // result again changes nothing, so the flags of existing data can be passed to a duplicate.
    if (flags & (GR_TEXTURE_CURSOR | DDI_TEXTURE_RENDER_TARGET))
        flags |= GR_TEXTURE_NO_MIPMAP;
    if (flags & GR_TEXTURE_NO_MIPMAP)
        flags |= GR_TEXTURE_FULL_DETAIL;
    if (flags & GR_TEXTURE_ENABLE_MODIFICATION)
        flags |= GR_TEXTURE_BLIT_SOURCE;
    // Bits that blits read or modifications change must stay: never released to the device.
    if (flags & (GR_TEXTURE_BLIT_SOURCE | GR_TEXTURE_ENABLE_MODIFICATION))
        flags &= ~DDI_TEXTURE_TRANSFER_DEVICE;
    return flags;
}

CIGrTextureData::CIGrTextureData(uint32_t flags)
    : CGrIdObject(DDI_ID_TEXTURE), m_flags(IGrTextureNormaliseFlags(flags))
{
}

CIGrTextureData::~CIGrTextureData()
{
    MemFree(m_bits);
    m_bits = nullptr;
    // Data can die while its file is still attached, for instance before a load has finished.
    if (m_file)
        IGrTextureFileDestroy(m_file);
    m_file = nullptr;
}

// Counts the owner without taking a reference, which is why objects in sheet slots with the sheet
// reference bit use it. At most one read-only object is remembered at a time.
void CIGrTextureData::AddOwnerRecord(CIGrTexture* texture, int readOnly)
{
    if (!(m_flags & GR_TEXTURE_ENABLE_MODIFICATION))
        ASSERT_TEXT(!m_ownerCount, "!m_ownerCount");
    ++m_ownerCount;
    if (readOnly)
    {
        ASSERT_TEXT(!m_readOnlyTexture, "!m_readOnlyTexture");
        m_readOnlyTexture = texture;
    }
}

void CIGrTextureData::RemoveOwnerRecord(CIGrTexture* texture)
{
    // Clears the pointer so that it can't outlive the object it names.
    if (m_readOnlyTexture == texture)
        m_readOnlyTexture = nullptr;
    ASSERT_TEXT(m_ownerCount, "m_ownerCount");
    --m_ownerCount;
}

unsigned CIGrTextureData::CalcLevels(Coord2u dims, unsigned requested) const
{
    const unsigned full = ImgCalcLevelCount(dims);
    // A forced request wins even over GR_TEXTURE_NO_MIPMAP, but is capped at the full chain. With
    // a full chain of 7, a request of 3 gives 3, 9 gives 7, and 0 falls through to the rules
    // below. Without the force flag the request is ignored.
    if (requested && (m_flags & GR_TEXTURE_FORCE_MIP_LEVELS))
        return requested < full ? requested : full;
    if (m_flags & GR_TEXTURE_NO_MIPMAP)
        return 1;
    return full;
}

// Returns true for bad dimensions. 4 x 64 passes; 2 x 2 is too small and 48 x 64 is not a power of
// two.
bool CIGrTextureData::CheckDimsError(Coord2u dims)
{
    return dims.x < 4 || dims.y < 4 || !MathIsPow2(dims.x) || !MathIsPow2(dims.y);
}

// Returns how many levels the caller may use afterwards, which can be fewer than it asked for. The
// table in bits must have room for all of them.
unsigned IGrTextureFillMips(void* const* bits, unsigned format, Coord2u dims, unsigned provided,
                            unsigned levels)
{
    // With nothing provided there is no level to shrink from, so the count is returned and no bits
    // are touched.
    if (!provided || provided >= levels)
        return levels;
    // A format without a shrinker keeps only what was given: 3 provided of 7 returns 3, where a
    // format with one returns 7.
    if (!ImgMipShrinkFind(format))
        return provided;
    ImgMipGenerate(bits, format, dims, nullptr, provided, levels);
    return levels;
}

// The cast is unchecked and the callbacks below use the result at once, so they need the id of
// live texture data.
CIGrTextureData* IGrTextureDataFromId(uint32_t textureId)
{
    return static_cast<CIGrTextureData*>(GrIdObjectFromId(DDI_ID_TEXTURE, textureId));
}

// ---- Callbacks common to both kinds -----------------------------------------------------------

void DdiTextureReleaseBits(uint32_t textureId)
{
    IGrTextureDataFromId(textureId)->ReleaseBits();
}

void DdiTextureGetInfo(uint32_t textureId, Coord2u* dims, uint32_t* levels, uint32_t* flags)
{
    IGrTextureDataFromId(textureId)->GetInfo(dims, levels, flags);
}

int DdiTextureGetDeviceFormat(uint32_t textureId, uint32_t attempt, uint32_t* format, uint32_t* bitCount)
{
    CIGrTextureData* data = IGrTextureDataFromId(textureId);
    *format = IGrTextureGetFallbackFormat(data->GetFormat(), attempt);
    // Tested before the bit count is looked up, because GR_FORMATS is not a format. The 0 result
    // tells a back end stepping through attempts to stop.
    if (*format == GR_FORMATS)
    {
        *bitCount = 0;
        return 0;
    }
    *bitCount = ImgFmtGetBitCount(*format);
    return 1;
}

uint32_t DdiTextureGetType(uint32_t textureId)
{
    return IGrTextureDataFromId(textureId)->GetTextureType();
}

int DdiTextureIsValid(uint32_t textureId)
{
    return GrIdValidate(DDI_ID_TEXTURE, textureId) ? 1 : 0;
}

void GrTextureCloseFiles()
{
    IGrTextureFilesClose(&IGrTexture2d().files);
    IGrTextureFilesClose(&IGrTextureCube().files);
}

void GrTextureResetForTests()
{
    // The live counts are asserted rather than reset, since clearing them under live data would
    // make later counts wrong.
    ASSERT(!IGrTexture2d().count);
    ASSERT(!IGrTextureCube().count);
    IGrTexture2dState& state = IGrTexture2d();
    state.files.Reset();
    state.modifyCost = 0;
    state.modifyBudget = GR_TEXTURE_MODIFY_BUDGET;
    state.duplicateCount = 0;
    IGrTextureCube().files.Reset();
}
