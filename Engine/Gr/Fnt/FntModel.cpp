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

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Time.h"

namespace
{

constexpr uint32_t FONT_PAGE_SHEET_SIDE = 256;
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
    ~CIGrFontPagePool() override
    {
        for (CIGrTextureSheet* sheet : m_sheets)
            IGrTextureSheetDestroy(sheet);
    }

    TArray<CIGrTextureSheet*> m_sheets{64};
};

// What building a model needs from one build to the next: the band and the temporary arrays keep
// their memory (building is not reentrant: the rendering thread builds one model at a time).
struct IGrFontBuildScratch
{
    FntBand band;
    TArray<uint32_t> written{256};
    TArray<CIGrTexture*> textures{4};
    TArray<ImgRect> placements{4};
    TArray<void* const*> bits{4};
    TArray<uint32_t> pitches{4};
    TArray<uint32_t> regionHeights{4};
    TArray<FntVertex> vertices{16};
    TArray<uint16_t> indices{24};
    TArray<uint32_t> starts{4};
    TArray<CGrIdObject*> geosets{4};
    TArray<CGrMaterial*> materials{4};
};

struct IGrFontFrameState
{
    CIGrFontPagePool* pool = nullptr;
    uint32_t buildsThisFrame = 0;
    uint32_t accumulated = 0;
    uint32_t hotFrames = 0;
    uint32_t previousTime = 0;
    bool havePrevious = false;
    IGrFontBuildScratch scratch;
};

IGrFontFrameState& IGrFontFrame()
{
    static IGrFontFrameState s_state;
    return s_state;
}

// The diagnostic of continual rebuilding goes nowhere.
void IGrFontTrace(const char*, unsigned) {}

uint32_t IGrFontConvertPixel(uint32_t argb, unsigned format)
{
    uint32_t out = 0;
    void* dest[1] = {&out};
    const void* source[1] = {&argb};
    ImgBltLevels(dest, nullptr, format, nullptr, source, nullptr, GR_FORMAT_ARGB8888, nullptr,
                 {1, 1}, 1, 0, nullptr);
    return out;
}

// The first sheet that takes a page's region of dims, a new one when none does; the region's
// texels are the caller's to write (every one) at *bits, *pitch texels a row.
CIGrTexture* GrFontPagePoolPlace(CIGrFontPagePool* pool, Coord2u region, void* const** bits,
                                       uint32_t* pitch, ImgRect* placement)
{
    for (CIGrTextureSheet* sheet : pool->m_sheets)
        if (CIGrTexture* texture = IGrTextureSheetAllocRegion(sheet, region, bits, pitch, placement))
            return texture;
    CIGrTextureSheet* sheet = IGrTextureSheetCreate({FONT_PAGE_SHEET_SIDE, FONT_PAGE_SHEET_SIDE},
                                                    GR_FORMAT_ARGB4444, GR_TEXTURE_NO_MIPMAP);
    pool->m_sheets.Add(sheet);
    CIGrTexture* texture = IGrTextureSheetAllocRegion(sheet, region, bits, pitch, placement);
    ASSERT_TEXT(texture, "texture");
    return texture;
}

// Each page of the text goes straight into the region it takes in a sheet: the regions are placed
// first (the rows a one-band page keeps are known from the band clip before anything is drawn:
// every band has the clip's top and rows), then each band is converted into its region, clipped
// to the region's rows, and what no band covered is cleared, texel for texel what converting into
// page images and copying their regions gives.
CGrModel* IGrFontBuild(CIGrFont* font, const char16_t* text, const char16_t* end, float height,
                       Vec3 pos, const float clip[4], uint32_t color, uint32_t flags)
{
    IGrFontBuildScratch& scratch = IGrFontFrame().scratch;
    const Coord2u extent = {GrFontTextExtent(font, text, end, 0xFFFFFFFF, flags, nullptr),
                            font->m_metrics.cellHeight};
    FntBand& band = scratch.band;
    FntBandInit(&band, height, {pos.x, pos.y}, clip, extent);
    const FntPageLayout layout = FntBandPageLayout(&band);
    const auto pageDims = [&](uint32_t p) { return p + 1 == layout.pages ? layout.lastDims : layout.fullDims; };

    FntColorSetConvert(IGrFontConvertPixel);
    const GrFontSettings& s = font->m_settings;
    const uint32_t* ramp = FntColorGetRamp(GR_FORMAT_ARGB4444, color, s.m_transparentLevel,
                                           s.m_opaqueLevel, s.m_colorLevel, s.m_brightLevel);

    // Placement: a page of one band keeps the rows used plus at least one spare row, in steps of
    // 4 (every band spans the clip's rows; the glyphs reach no lower than the cell).
    unsigned bandCount = 0;
    int32_t nextLeft;
    while (layout.pages && FntBandRect(&band, bandCount, nullptr, nullptr, &nextLeft))
        ++bandCount;
    const int32_t rowsUsed = band.m_clip.bottom < (int32_t)font->m_metrics.cellHeight
                                 ? band.m_clip.bottom
                                 : (int32_t)font->m_metrics.cellHeight;
    TArray<CIGrTexture*>& textures = scratch.textures;
    TArray<ImgRect>& placements = scratch.placements;
    TArray<void* const*>& bits = scratch.bits;
    TArray<uint32_t>& pitches = scratch.pitches;
    TArray<uint32_t>& regionHeights = scratch.regionHeights;
    textures.SetCount(layout.pages);
    placements.SetCount(layout.pages);
    bits.SetCount(layout.pages);
    pitches.SetCount(layout.pages);
    regionHeights.SetCount(layout.pages);
    for (uint32_t p = 0; p < layout.pages; ++p)
    {
        const Coord2u dims = pageDims(p);
        uint32_t regionHeight = dims.y;
        if (bandCount <= 1)
        {
            const uint32_t n = rowsUsed > band.m_clip.top ? (uint32_t)(rowsUsed - band.m_clip.top) : 0;
            const uint32_t rows = 4 * (n / 4) + 4;
            regionHeight = rows < dims.y ? rows : dims.y;
        }
        regionHeights[p] = regionHeight;
        textures[p] = GrFontPagePoolPlace(IGrFontFrame().pool, {dims.x, regionHeight}, &bits[p],
                                                &pitches[p], &placements[p]);
    }

    // The bands, converted into their regions (written[p * 256 + y]: the texels of the region's
    // row y converted from the left).
    TArray<uint32_t>& written = scratch.written;
    written.SetCount(layout.pages * FONT_MAX_CY);
    MemZero(written.Ptr(), (size_t)written.Count() * sizeof(uint32_t));
    const char16_t* at = text;
    uint32_t penX = 0;
    int32_t minTop = (int32_t)FONT_MAX_CY, maxRows = 0;
    unsigned bands = 0;
    Coord2u bandDims;
    while (layout.pages && GrFontRenderBand(font, &band, bands, &bandDims, end, &at, &penX, flags, &minTop, &maxRows))
    {
        unsigned page;
        Coord2u origin;
        FntBandPlace(&band, bands, &page, &origin);
        if (page < layout.pages && origin.y < regionHeights[page])
        {
            const uint32_t rows = regionHeights[page] - origin.y;
            const ImgRect& r = placements[page];
            FontConvert(bits[page], {r.x0 + origin.x, r.y0 + origin.y}, pitches[page], band.m_levelTable,
                        bandDims, 1, flags, ramp, 2, rows);
            for (uint32_t y = origin.y; y < origin.y + bandDims.y && y < regionHeights[page]; ++y)
                written[page * FONT_MAX_CY + y] = bandDims.x;
        }
        ++bands;
    }
    ASSERT_TEXT(bands == bandCount, "bands == bandCount");
    for (uint32_t p = 0; p < layout.pages; ++p)
    {
        const Coord2u dims = pageDims(p);
        const ImgRect& r = placements[p];
        uint16_t* region = (uint16_t*)bits[p][0] + (size_t)r.y0 * pitches[p] + r.x0;
        for (uint32_t y = 0; y < regionHeights[p]; ++y)
        {
            const uint32_t from = written[p * FONT_MAX_CY + y];
            if (from < dims.x)
                MemZero(region + (size_t)y * pitches[p] + from, (size_t)(dims.x - from) * 2);
        }
    }

    TArray<FntVertex>& vertices = scratch.vertices;
    TArray<uint16_t>& indices = scratch.indices;
    TArray<uint32_t>& starts = scratch.starts;
    FntGeoBuildQuads(height, pos, clip, extent, &band, bands, &vertices, &indices, &starts);
    const float texel = 1.0f / (2.0f * FONT_PAGE_SHEET_SIDE);
    for (uint32_t p = 0; p < layout.pages; ++p)
    {
        const Coord2u dims = pageDims(p);
        for (uint32_t v = starts[p]; v < starts[p + 1]; ++v)
        {
            FntVertex& vx = vertices[v];
            vx.u = ((float)dims.x * vx.u + (float)placements[p].x0) / (float)FONT_PAGE_SHEET_SIDE;
            vx.v = ((float)dims.y * vx.v + (float)placements[p].y0) / (float)FONT_PAGE_SHEET_SIDE;
            vx.u += (v - starts[p]) % 2 == 0 ? texel : -texel; // left vertices 0 and 2, right 1 and 3
            vx.v += texel;
        }
    }

    TArray<CGrIdObject*>& geosets = scratch.geosets;
    TArray<CGrMaterial*>& materials = scratch.materials;
    geosets.SetCount(layout.pages);
    materials.SetCount(layout.pages);
    for (uint32_t p = 0; p < layout.pages; ++p)
    {
        const int32_t op = GR_TEXOP_BLEND;
        const uint32_t texFlags = FONT_TEXT_TEXFLAGS;
        CIGrTexture* texture = textures[p];
        materials[p] = IGrMaterialCreate(1, &texture, &op, &texFlags, nullptr, nullptr,
                                         FONT_TEXT_MATERIAL_FLAGS, GR_SORT_DEFAULT);
        const uint32_t count = starts[p + 1] - starts[p];
        geosets[p] = IGrGeosetCreate(count, FONT_TEXT_FVF, vertices.Ptr() + starts[p], count * 3 / 2,
                                     indices.Ptr() + starts[p] * 3 / 2, 0);
    }
    CGrModel* model = IGrModelCreate(layout.pages, geosets.Ptr(), materials.Ptr(), nullptr, nullptr);
    IGrModelSetLayer(model, FONT_TEXT_LAYER);
    if (layout.pages)
        IGrModelResetTransform(model, 0);
    for (uint32_t p = 0; p < layout.pages; ++p)
    {
        geosets[p]->DecRef();
        materials[p]->DecRef();
        IGrTextureRelease(textures[p]);
    }
    return model;
}

} // namespace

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
    model->DecRef();
    return handle;
}

void GrFontEndFrame()
{
    IGrFontFrameState& state = IGrFontFrame();
    if (state.pool)
        IGrPerfAdd(GR_COUNTER_GLYPH_SHEETS, state.pool->m_sheets.Count());
    uint32_t builds = state.buildsThisFrame;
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
    IGrFontSetFrameClock(now);
}

uint32_t IGrFontGetAccumulatedBuilds()
{
    return IGrFontFrame().accumulated;
}

CIGrTextureSheet* IGrFontPagePoolGetSheet(unsigned index)
{
    CIGrFontPagePool* pool = IGrFontFrame().pool;
    return pool && index < pool->m_sheets.Count() ? pool->m_sheets[index] : nullptr;
}
