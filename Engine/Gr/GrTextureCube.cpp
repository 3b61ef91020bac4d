// Cube texture data: six faces of one format and size, each with its own chain; made from bits
// or loaded from DDS cube maps through a file cache of its own. Never modified.
#include "Engine/Gr/GrTextureLocal.h"

#include "Engine/Gr/GrImage.h"
#include "Engine/Gr/Img/ImgBlt.h"
#include "Engine/Gr/Img/ImgMem.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Prop.h"

namespace
{

// Here m_bits points to a table of six faces, and each entry is that face's own table of level
// pointers. Images come in through SetBits or SetPlaceholder and are never modified, so there is
// no modification queue to run and Flush has nothing to do.
class CIGrTextureCubeData final : public CIGrTextureData
{
public:
    explicit CIGrTextureCubeData(uint32_t flags) : CIGrTextureData(flags) { ++IGrTextureCube().count; }
    ~CIGrTextureCubeData() override
    {
        IGrTextureCubeState& state = IGrTextureCube();
        ASSERT_TEXT(state.count, "s_textureCubeCount");
        --state.count;
    }

    // Cube bits stay in system memory for the life of the data, so the readers here need no reload
    // step as 2D textures do.
    void ReleaseBits() override {}
    CIGrTextureData* Duplicate(uint32_t) override
    {
        ASSERT_FAIL("0");
        return nullptr;
    }
    void Flush() override {}
    // Finishes an open file read first, so that the real size can be reported. Clearing m_dirtyAll
    // lets the next Invalidate through. Without bits the answer is a single placeholder level, in
    // line with GetFormat.
    void GetInfo(Coord2u* dims, uint32_t* levels, uint32_t* flags) override
    {
        if (!m_ready)
            IGrTextureFileForce(this);
        m_dirtyAll = 0;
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
    unsigned GetFormat() override
    {
        return !m_bits && !IsRenderTarget() ? (unsigned)GR_FORMAT_DXT1 : m_format;
    }
    uint32_t GetTextureType() const override { return DDI_TEXTURE_CUBE; }
    int IsReady() const override { return m_ready; }
    // Always refuses, so the data stays shared and its file entry stays in the cache.
    int MakePrivate() override { return 0; }
    int SaveToFile(const char16_t*) override { return 0; }
    int Decode(size_t bytes, const void* contents, void*** bits, unsigned* format, Coord2u* dims,
               unsigned* levels) override
    {
        return GrImageLoadCubeFromMemory(bytes, contents, bits, format, dims, levels);
    }
    // Ownership of the decoded block passes to SetBits; the assert expects it to be adopted rather
    // than copied.
    void AdoptFileBits(void** bits, unsigned format, Coord2u dims, unsigned levels) override
    {
        int rejected = 0;
        SetBits(bits, format, dims, levels, levels, 1, &rejected);
        ASSERT_TEXT(!rejected, "!transferRejected");
    }
    void SetPlaceholder() override;

    void SetBits(void** bits, unsigned format, Coord2u dims, unsigned provided, unsigned requested,
                 int transfer, int* rejected);
    // Sends one invalidation and then stays quiet until GetInfo has been called, however many
    // changes come between.
    void Invalidate()
    {
        if (m_dirtyAll)
            return;
        m_dirtyAll = 1;
        GrIdInvalidate(DDI_ID_TEXTURE, m_id);
    }
};

// The outer table is typed void** like a 2D level table, but its elements are themselves void**
// tables, hence the cast.
void** IGrCubeFace(void** cube, unsigned face)
{
    return ((void***)cube)[face];
}

// Follows the same ownership rule as the 2D version: with transfer set, bits is adopted or freed,
// and rejected only reports that it had to be copied. All six faces share one format, size and
// level count.
void CIGrTextureCubeData::SetBits(void** bits, unsigned format, Coord2u dims, unsigned provided,
                                  unsigned requested, int transfer, int* rejected)
{
    ASSERT_TEXT(!m_bits, "!m_bits");
    const bool adoptable = bits && transfer && ImgMemIsValidCube(bits, format, dims, 0);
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
            m_bits = ImgMemAllocCube(format, dims, levels);
            ASSERT(m_bits);
            // Limits the copy to levels present on both sides: 1 provided and 4 wanted copies 1
            // per face, and the other 3 are filled in below.
            const unsigned n = levels < provided ? levels : provided;
            for (unsigned face = 0; face < IMG_CUBE_FACES; ++face)
                ImgBltLevels(IGrCubeFace(m_bits, face), nullptr, format, nullptr,
                             IGrCubeFace(bits, face), nullptr, format, nullptr, dims, n, 0, nullptr);
        }
        // This single call releases the whole cube, so a transferred image must keep its face
        // tables and levels within one block.
        if (transfer)
            MemFree(bits);
    }
    // Each face gets its own chain from the same arguments; the count returned for the last face
    // is the one that is kept.
    if (m_bits)
        for (unsigned face = 0; face < IMG_CUBE_FACES; ++face)
            m_levels = IGrTextureFillMips(IGrCubeFace(m_bits, face), format, dims, provided, levels);
    else
        m_levels = levels;
    m_ready = 1;
    Invalidate();
}

// Builds the placeholder directly because the shared image is a single 2D one, not a cube that
// SetBits could take. It is copied into level 0 of each face and the smaller levels are made from
// it.
void CIGrTextureCubeData::SetPlaceholder()
{
    ASSERT_TEXT(!m_bits, "!m_bits");
    const Coord2u dims = {GR_TEXTURE_PLACEHOLDER_SIDE, GR_TEXTURE_PLACEHOLDER_SIDE};
    m_format = GR_FORMAT_DXT1;
    m_dims = dims;
    m_levels = CalcLevels(dims, 0);
    if (!IsRenderTarget())
    {
        m_bits = ImgMemAllocCube(GR_FORMAT_DXT1, dims, m_levels);
        ASSERT(m_bits);
        for (unsigned face = 0; face < IMG_CUBE_FACES; ++face)
        {
            void** table = IGrCubeFace(m_bits, face);
            MemCopy(table[0], g_grTexturePlaceholder, sizeof(g_grTexturePlaceholder));
            IGrTextureFillMips(table, GR_FORMAT_DXT1, dims, 1, m_levels);
        }
    }
    m_ready = 1;
    Invalidate();
}

HGrTextureCube IGrTextureCubeMakeHandle(CIGrTexture* texture)
{
    ASSERT(PropIsInteractive());
    return HandleCreate<HGrTextureCube>(texture);
}

} // namespace

IGrTextureCubeState& IGrTextureCube()
{
    static IGrTextureCubeState s_state;
    return s_state;
}

// The bits must hold all six faces with at least one level each. Modification is refused at
// creation, and Duplicate asserts if it is ever reached.
HGrTextureCube GrTextureCubeCreate(void** bits, unsigned format, Coord2u dims, unsigned levels,
                                   uint32_t flags)
{
    ASSERT_TEXT(bits, "bits");
    ASSERT_TEXT(format < GR_FORMATS, "format < GR_FORMATS");
    ASSERT_TEXT(!(ImgFmtClassify(format) & IMG_FMT_PALETTED), "!(ImgFmtClassify(format) & IMG_FMT_PALETTED)");
    ASSERT_TEXT(!CIGrTextureData::CheckDimsError(dims), "!CIGrTextureCubeData::CheckDimsError(dims)");
    ASSERT_TEXT(levels, "levels");
    ASSERT_TEXT(!(flags & GR_TEXTURE_ENABLE_MODIFICATION), "!(flags & GR_TEXTURE_ENABLE_MODIFICATION)");
    CIGrTextureCubeData* data = new CIGrTextureCubeData(flags);
    int rejected = 0;
    data->SetBits(bits, format, dims, levels, levels, flags & GR_TEXTURE_TRANSFER_OWNERSHIP, &rejected);
    return IGrTextureCubeMakeHandle(IGrTextureCreateObject(data, 1));
}

HGrTextureCube GrTextureCubeCreateFromFile(const char16_t* filename, uint32_t flags)
{
    ASSERT_TEXT(filename, "filename");
    ASSERT_TEXT(!(flags & GR_TEXTURE_CURSOR), "!(flags & GR_TEXTURE_CURSOR)");
    ASSERT_TEXT(!(flags & GR_TEXTURE_TRANSFER_OWNERSHIP), "!(flags & GR_TEXTURE_TRANSFER_OWNERSHIP)");
    ASSERT_TEXT(!(flags & GR_TEXTURE_ENABLE_MODIFICATION), "!(flags & GR_TEXTURE_ENABLE_MODIFICATION)");
    IGrTextureCubeState& state = IGrTextureCube();
    const uint32_t mipKey = (flags & GR_TEXTURE_NO_MIPMAP) ? 0 : 1;
    CIGrTextureFile* file = IGrTextureFileFind(&state.files, filename, mipKey);
    const bool newEntry = !file;
    CIGrTextureData* data;
    if (file)
    {
        data = file->m_data;
        // Flags are only ever added to cached data, so a later request cannot take away what an
        // earlier one asked for.
        data->m_flags |= flags;
    }
    else
    {
        data = new CIGrTextureCubeData(flags);
        file = IGrTextureFileCreate(&state.files, filename, mipKey, data);
    }
    // Cube textures are all read-only, so every request for the same cached file can share one
    // texture object.
    CIGrTexture* texture = data->m_readOnlyTexture ? data->m_readOnlyTexture : IGrTextureCreateObject(data, 1);
    const HGrTextureCube handle = IGrTextureCubeMakeHandle(texture);
    // Done after the handle is made, because a missing file makes this call delete the entry.
    // Requests that found an entry leave the polling to the frame update.
    if (newEntry)
        IGrTextureFileFirstPoll(file);
    return handle;
}

void GrTextureCubeFrameUpdate()
{
    IGrTextureFilesFrameUpdate(&IGrTextureCube().files);
}

// Starts out with the placeholder as source and switches to the real face only if its level has
// bits, so the destination is filled even while the file is still loading.
void DdiTextureCubeBlt(uint32_t textureId, uint32_t face, void* destBits, uint32_t destFormat,
                       uint32_t destPitch, uint32_t level)
{
    CIGrTextureData* data = IGrTextureDataFromId(textureId);
    ASSERT_TEXT(data->GetTextureType() == DDI_TEXTURE_CUBE, "data.GetType() == DDI_TEXTURE_CUBE");
    ASSERT_TEXT(!data->IsRenderTarget(), "!(m_flags & DDI_TEXTURE_RENDER_TARGET)");
    ASSERT_TEXT(face < IMG_CUBE_FACES, "face < 6");
    const void* const* source = g_grTexturePlaceholderLevels;
    unsigned format = GR_FORMAT_DXT1;
    Coord2u dims = {GR_TEXTURE_PLACEHOLDER_SIDE >> level, GR_TEXTURE_PLACEHOLDER_SIDE >> level};
    const void* levelBits = nullptr;
    if (data->m_bits)
    {
        ASSERT_TEXT(level < data->m_levels, "level < m_levels");
        levelBits = IGrCubeFace(data->m_bits, face)[level];
        dims = {data->m_dims.x >> level, data->m_dims.y >> level};
        if (levelBits)
        {
            source = &levelBits;
            format = data->m_format;
        }
        else
            dims = {dims.x < 4 ? dims.x : 4, dims.y < 4 ? dims.y : 4};
    }
    // The shifts above can reach 0 on small levels: 16 by 4 at level 3 gives 2 by 0, which becomes
    // 2 by 1.
    dims = {dims.x ? dims.x : 1, dims.y ? dims.y : 1};
    void* const dest[1] = {destBits};
    ImgBltLevels(dest, nullptr, destFormat, &destPitch, source, nullptr, format, nullptr, dims, 1,
                 0, nullptr);
}
