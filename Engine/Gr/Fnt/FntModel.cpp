// Text models: the glyph page pool over texture sheets, GrFontBuildModel and the per-present
// font step.
#include "Engine/Gr/Fnt/FntRender.h"

#include "Engine/Gr/GrDevice.h"
#include "Engine/Gr/GrGeoset.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrMaterialVocab.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrPerf.h"
#include "Engine/Gr/GrTextureSheet.h"
#include "Engine/Gr/Img/ImgBlt.h"
#include "Engine/Gr/Img/ImgMem.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Time.h"

#include <vector>

namespace
{

// Both sides of a pool sheet. Texture coordinates are divided by it below, so sheets of mixed
// sizes could not share this code.
constexpr uint32_t FONT_PAGE_SHEET_SIDE = 256;
// A frame with more builds than this counts as hot; see GrFontEndFrame for how the first one is
// forgiven.
constexpr uint32_t FONT_HOT_BUILDS = 50;
constexpr uint32_t FONT_FREQUENT_BUILDS = 800;
constexpr uint32_t FONT_FRAME_GAP_MS = 100;
constexpr int32_t FONT_TEXT_LAYER = 6;
constexpr GrFvf FONT_TEXT_FVF = 0x101;
constexpr uint32_t FONT_TEXT_TEXFLAGS = 0x19A;
constexpr uint32_t FONT_TEXT_MATERIAL_FLAGS = 0x20003E0;

class CIGrFontPagePool final : public CRefObject
{
public:
    // Runs when the last reference goes, and takes every sheet with it.
    ~CIGrFontPagePool() override
    {
        for (CIGrTextureSheet* sheet : m_sheets)
            IGrTextureSheetDestroy(sheet);
    }

    // Sheets are only appended while the pool lives, so an index keeps naming the same sheet.
    TArray<CIGrTextureSheet*> m_sheets{64};
};

struct IGrFontFrameState
{
    CIGrFontPagePool* pool = nullptr;
    uint32_t buildsThisFrame = 0;
    uint32_t accumulated = 0;
    // Rises by one per hot frame and falls by one per calmer frame, stopping at 0.
    uint32_t hotFrames = 0;
    uint32_t previousTime = 0;
    bool havePrevious = false;
};

IGrFontFrameState& IGrFontFrame()
{
    static IGrFontFrameState s_state;
    return s_state;
}

// The diagnostic of continual rebuilding goes nowhere.
void IGrFontTrace(const char*, unsigned) {}

// Converts through a 1 x 1 blit. The result starts at zero so that bytes a narrower format leaves
// unwritten stay zero.
uint32_t IGrFontConvertPixel(uint32_t argb, unsigned format)
{
    uint32_t out = 0;
    void* dest[1] = {&out};
    const void* source[1] = {&argb};
    ImgBltLevels(dest, nullptr, format, nullptr, source, nullptr, GR_FORMAT_ARGB8888, nullptr,
                 {1, 1}, 1, 0, nullptr);
    return out;
}

// First fit: sheets are tried in creation order and a new one is added only when none has room.
// The caller releases the texture it gets.
CIGrTexture* GrFontPagePoolPlace(CIGrFontPagePool* pool, Coord2u region, void* const* bits,
                                 unsigned format, Coord2u dims, unsigned levels, ImgRect* placement)
{
    for (CIGrTextureSheet* sheet : pool->m_sheets)
        if (CIGrTexture* texture = IGrTextureSheetAllocBits(sheet, region, bits, format, dims, levels, placement))
            return texture;
    CIGrTextureSheet* sheet = IGrTextureSheetCreate({FONT_PAGE_SHEET_SIDE, FONT_PAGE_SHEET_SIDE},
                                                    GR_FORMAT_ARGB4444, GR_TEXTURE_NO_MIPMAP);
    pool->m_sheets.Add(sheet);
    CIGrTexture* texture = IGrTextureSheetAllocBits(sheet, region, bits, format, dims, levels, placement);
    ASSERT_TEXT(texture, "texture");
    return texture;
}

// Measures the line, renders its bands into page buffers, places those on sheets, then builds one
// geoset and one material per page. The pool must exist, and the caller receives a reference to
// the model.
CGrModel* IGrFontBuild(CIGrFont* font, const char16_t* text, const char16_t* end, float height,
                       Vec3 pos, const float clip[4], uint32_t color, uint32_t flags)
{
    const Coord2u extent = {GrFontTextExtent(font, text, end, 0xFFFFFFFF, flags, nullptr),
                            font->m_metrics.cellHeight};
    FntBand band;
    FntBandInit(&band, height, {pos.x, pos.y}, clip, extent);
    const FntPageLayout layout = FntBandPageLayout(&band);

    // Pages start blank; the bands overwrite their own rectangles, so only the rest is cleared
    // (written[p][y]: the pixels of row y converted from the left).
    TArray<void**> pages{4};
    std::vector<std::vector<uint32_t>> written(layout.pages);
    for (uint32_t p = 0; p < layout.pages; ++p)
    {
        const Coord2u dims = p + 1 == layout.pages ? layout.lastDims : layout.fullDims;
        pages.Add(ImgMemAlloc(GR_FORMAT_ARGB4444, dims, 1, nullptr));
        written[p].assign(dims.y, 0);
    }
    // Set before the ramp is fetched, because ramp entries are already converted pixels.
    FntColorSetConvert(IGrFontConvertPixel);
    const GrFontSettings& s = font->m_settings;
    const uint32_t* ramp = FntColorGetRamp(GR_FORMAT_ARGB4444, color, s.m_transparentLevel,
                                           s.m_opaqueLevel, s.m_colorLevel, s.m_brightLevel);

    const char16_t* at = text;
    uint32_t penX = 0;
    // Starting values that leave maxRows below minTop, so text without ink yields a used height of
    // 0 further down.
    int32_t minTop = (int32_t)FONT_MAX_CY, maxRows = 0;
    unsigned bands = 0;
    Coord2u bandDims;
    // The page test comes first: with nothing visible no band is rendered and the model ends up
    // without geosets. The text position and pen carry over from band to band.
    while (layout.pages && GrFontRenderBand(font, &band, bands, &bandDims, end, &at, &penX, flags, &minTop, &maxRows))
    {
        unsigned page;
        Coord2u origin;
        FntBandPlace(&band, bands, &page, &origin);
        if (page < layout.pages)
        {
            const Coord2u dims = page + 1 == layout.pages ? layout.lastDims : layout.fullDims;
            FontConvert(pages[page], origin, dims.x, band.m_levelTable, bandDims, 1, flags, ramp, 2);
            // Bands are stacked vertically, so each row belongs to one band and its width can
            // simply be stored. Rows no band reaches keep 0 and are cleared whole.
            for (uint32_t y = origin.y; y < origin.y + bandDims.y && y < dims.y; ++y)
                written[page][y] = bandDims.x;
        }
        ++bands;
    }
    for (uint32_t p = 0; p < layout.pages; ++p)
    {
        const Coord2u dims = p + 1 == layout.pages ? layout.lastDims : layout.fullDims;
        uint16_t* bits = (uint16_t*)pages[p][0];
        // Two bytes per ARGB4444 pixel: a row 256 wide with 100 converted pixels has its last 156
        // pixels, 312 bytes, cleared.
        for (uint32_t y = 0; y < dims.y; ++y)
            if (written[p][y] < dims.x)
                MemZero(bits + (size_t)y * dims.x + written[p][y], (size_t)(dims.x - written[p][y]) * 2);
    }

    TArray<CIGrTexture*> textures{4};
    TArray<ImgRect> placements{4};
    for (uint32_t p = 0; p < layout.pages; ++p)
    {
        const Coord2u dims = p + 1 == layout.pages ? layout.lastDims : layout.fullDims;
        uint32_t regionHeight = dims.y;
        // Only a single band lets its used rows stand for the whole page; with several stacked
        // bands the full page height is reserved.
        if (bands <= 1)
        {
            // For example 13 used rows give 4 * 3 + 4 = 16, 16 give 20 and 0 give 4; the page
            // height caps the result.
            const uint32_t n = maxRows > minTop ? (uint32_t)(maxRows - minTop) : 0;
            // The rows used plus at least one spare row, in steps of 4.
            const uint32_t rows = 4 * (n / 4) + 4;
            regionHeight = rows < dims.y ? rows : dims.y;
        }
        ImgRect placement;
        textures.Add(GrFontPagePoolPlace(IGrFontFrame().pool, {dims.x, regionHeight}, pages[p],
                                         GR_FORMAT_ARGB4444, dims, 1, &placement));
        placements.Add(placement);
        // The page buffer ends here, so the sheet must not rely on it after placement.
        MemFree(pages[p]);
    }

    TArray<FntVertex> vertices;
    TArray<uint16_t> indices;
    TArray<uint32_t> starts;
    FntGeoBuildQuads(height, pos, clip, extent, &band, bands, &vertices, &indices, &starts);
    // Half a texel in sheet coordinates, 1 / 512.
    const float texel = 1.0f / (2.0f * FONT_PAGE_SHEET_SIDE);
    for (uint32_t p = 0; p < layout.pages; ++p)
    {
        const Coord2u dims = p + 1 == layout.pages ? layout.lastDims : layout.fullDims;
        for (uint32_t v = starts[p]; v < starts[p + 1]; ++v)
        {
            FntVertex& vx = vertices[v];
            // Maps page coordinates to the sheet: for a page 128 wide placed at x0 = 64, u = 0.5
            // becomes (64 + 64) / 256 = 0.5.
            vx.u = ((float)dims.x * vx.u + (float)placements[p].x0) / (float)FONT_PAGE_SHEET_SIDE;
            vx.v = ((float)dims.y * vx.v + (float)placements[p].y0) / (float)FONT_PAGE_SHEET_SIDE;
            // Left and right edges move inward by half a texel, whereas v below moves the same way
            // for all four vertices.
            vx.u += (v - starts[p]) % 2 == 0 ? texel : -texel; // left vertices 0 and 2, right 1 and 3
            vx.v += texel;
        }
    }

    TArray<CGrIdObject*> geosets{4};
    TArray<CGrMaterial*> materials{4};
    for (uint32_t p = 0; p < layout.pages; ++p)
    {
        const int32_t op = GR_TEXOP_BLEND;
        const uint32_t texFlags = FONT_TEXT_TEXFLAGS;
        CIGrTexture* texture = textures[p];
        materials.Add(IGrMaterialCreate(1, &texture, &op, &texFlags, nullptr, nullptr,
                                        FONT_TEXT_MATERIAL_FLAGS, GR_SORT_DEFAULT));
        // Each quad has 4 vertices and 6 indices, hence the factor 3 / 2; a page starting at
        // vertex 8 starts at index 12. Indices count from the page's own first vertex, so they
        // need no rebasing.
        const uint32_t count = starts[p + 1] - starts[p];
        geosets.Add(IGrGeosetCreate(count, FONT_TEXT_FVF, vertices.Ptr() + starts[p], count * 3 / 2,
                                    indices.Ptr() + starts[p] * 3 / 2, 0));
    }
    CGrModel* model = IGrModelCreate(layout.pages, geosets.Ptr(), materials.Ptr(), nullptr, nullptr);
    IGrModelSetLayer(model, FONT_TEXT_LAYER);
    if (layout.pages)
        IGrModelResetTransform(model, 0);
    // Gives up the references held during the build, which must wait until the model has been
    // created.
    for (uint32_t p = 0; p < layout.pages; ++p)
    {
        geosets[p]->DecRef();
        materials[p]->DecRef();
        IGrTextureRelease(textures[p]);
    }
    return model;
}

} // namespace

// The first call creates the pool and registers the per-present steps; each call needs one
// matching release.
void IGrFontPagePoolAcquire()
{
    IGrFontFrameState& state = IGrFontFrame();
    if (!state.pool)
    {
        state.pool = new CIGrFontPagePool;
        IGrDeviceSetFontSteps(GrFontEndFrame, FntColorPurge);
    }
    state.pool->IncRef();
}

void IGrFontPagePoolRelease()
{
    IGrFontFrameState& state = IGrFontFrame();
    ASSERT_TEXT(state.pool, "pool");
    // For the last holder the shared pointer is cleared before the pool is destroyed, so lookups
    // then find no pool and a later acquire creates a fresh one.
    if (state.pool->m_refCount.load() == 1)
    {
        CIGrFontPagePool* pool = state.pool;
        state.pool = nullptr;
        pool->DecRef();
        return;
    }
    state.pool->DecRef();
}

unsigned IGrFontPagePoolGetSheetCount()
{
    const CIGrFontPagePool* pool = IGrFontFrame().pool;
    return pool ? pool->m_sheets.Count() : 0;
}

// Text stops at length or at an earlier zero character. The colour is read unconditionally, so it
// must not be null.
HGrModel GrFontBuildModel(HGrFont fontHandle, const char16_t* text, unsigned length, float height,
                          Vec3 pos, const float clip[4], const uint32_t* color, uint32_t flags)
{
    ++IGrFontFrame().buildsThisFrame;
    CIGrFont* font = IGrFontFromHandle(fontHandle);
    ASSERT_TEXT(text, "text");
    ASSERT_TEXT(height > 0, "height > 0");
    CGrModel* model = IGrFontBuild(font, text, text + length, height, pos, clip, *color, flags);
    ASSERT_TEXT(PropIsInteractive(), "PropIsInteractive()");
    const HGrModel handle = HandleCreate<HGrModel>(model);
    // Drops the build's reference, leaving the handle to keep the model alive.
    model->DecRef();
    return handle;
}

void GrFontEndFrame()
{
    IGrFontFrameState& state = IGrFontFrame();
    if (state.pool)
        IGrPerfAdd(GR_COUNTER_GLYPH_SHEETS, state.pool->m_sheets.Count());
    uint32_t builds = state.buildsThisFrame;
    // The first hot frame after a calm spell adds nothing: 60 builds count as 0, but 60 again in
    // the next frame count in full.
    if (builds > FONT_HOT_BUILDS)
    {
        if (!state.hotFrames)
            builds = 0;
        ++state.hotFrames;
    }
    else if (state.hotFrames)
        --state.hotFrames;
    state.accumulated += builds;
    state.buildsThisFrame = 0;

    const uint32_t now = TimeGetMs();
    // The threshold is tested before the decay. A steady 50 builds per frame nets 49 after the
    // decrement, so the total reaches 834 and resets in the 17th frame. A gap over 100 ms also
    // clears it; the unsigned difference survives a wrap of the clock.
    if (state.accumulated >= FONT_FREQUENT_BUILDS)
    {
        IGrFontTrace("GrFontBuildModel(): Extremely frequent calls. %u pages allocated.",
                     IGrFontPagePoolGetSheetCount());
        state.accumulated = 0;
    }
    else if (state.havePrevious && now - state.previousTime > FONT_FRAME_GAP_MS)
        state.accumulated = 0;
    else if (state.accumulated)
        --state.accumulated;
    state.previousTime = now;
    state.havePrevious = true;
    // Range lookups until the next present are stamped with this time.
    IGrFontSetFrameClock(now);
}

uint32_t IGrFontGetAccumulatedBuilds()
{
    return IGrFontFrame().accumulated;
}

// Null without a pool or past the last sheet; the pool keeps ownership.
CIGrTextureSheet* IGrFontPagePoolGetSheet(unsigned index)
{
    CIGrFontPagePool* pool = IGrFontFrame().pool;
    return pool && index < pool->m_sheets.Count() ? pool->m_sheets[index] : nullptr;
}
