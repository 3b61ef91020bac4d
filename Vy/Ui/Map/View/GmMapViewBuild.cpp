// The map view's layers built once: parchment, satellite tiles with the explored area, overlay,
// drift layers and the fade border.
#include "Vy/Ui/Map/View/GmMapView.h"

#include "Engine/Gr/GrBuild.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrMatrix.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Gr/GrTransform.h"
#include "Engine/Gr/Img/ImgFmt.h"
#include "Vy/Const/ConstMission.h"

#include <algorithm>

namespace {

constexpr uint32_t BUILD_PARCHMENT_FLAGS = 0x30;
constexpr uint32_t BUILD_PARCHMENT_STAGE = 0x19A;
constexpr uint32_t BUILD_SATELLITE_FLAGS = 0x170; // modifiable
constexpr uint32_t BUILD_SATELLITE_FILE_FLAGS = GR_TEXTURE_BLIT_SOURCE;
constexpr uint32_t BUILD_SATELLITE_STAGE = 0x19A;
constexpr uint32_t BUILD_DRIFT_STAGE = 0xE1A;
constexpr float BUILD_OVERLAY_REPEAT = 192; // map units
constexpr float BUILD_FADE_WIDE = 85, BUILD_FADE_NARROW = 16;

// A tile texture named by the world-map table, or none.
HGrTexture IBuildTileTexture(const ConstArchiveName* name, uint32_t flags)
{
    // A tile the table does not name yields an empty handle, and each caller handles it in its own
    // way: black for the parchment, no blit for the satellite.
    if (!name)
        return HGrTexture();
    // The table's name is copied as four characters, so the fifth element has to supply the
    // terminating zero for the file call.
    const char16_t path[5] = {name->chars[0], name->chars[1], name->chars[2], name->chars[3], 0};
    return GrTextureCreateFromFile(path, flags);
}

// The comparisons are strict, so rectangles that merely share an edge or a corner do not count as
// overlapping.
bool IBuildOverlap(const MapModelRect& a, const MapModelRect& b)
{
    return std::max(a.left, b.left) < std::min(a.right, b.right) &&
           std::max(a.bottom, b.bottom) < std::min(a.top, b.top);
}

} // namespace

// Model y is the negated map y, so the grid hangs below zero: the top is 0 and the bottom is minus
// the height. With 512-unit chunks, a grid of 4 columns and 3 rows gives left 0, bottom -1536,
// right 2048, top 0.
MapModelRect GmMapView::WorldRect() const
{
    return {0, -MAP_CHUNK_SIDE * (float)m_chunkCY, MAP_CHUNK_SIDE * (float)m_chunkCX, 0};
}

void GmMapView::RebuildFadeBorder()
{
    // The inner rectangle is drawn in by 4 units for each parchment tile beyond the first along
    // the longer side. A 5 x 3 parchment shrinks it by 16 on every edge, a single tile by nothing.
    const float shrink = 4.0f * (float)(std::max(m_parchmentCX, m_parchmentCY) - 1);
    const MapModelRect inner{m_inner.left + shrink, m_inner.bottom + shrink, m_inner.right - shrink,
                             m_inner.top - shrink};
    // The overlap test uses the inner bounds before shrinking; bounds that meet the world's get
    // the wide fade, others the narrow one.
    const float fade = IBuildOverlap(m_inner, m_worldBounds) ? BUILD_FADE_WIDE : BUILD_FADE_NARROW;
    // An existing border is updated in place, so this can run again whenever the bounds change
    // without replacing the model handle.
    if (m_fadeBorder)
        MapModelFadeBorderUpdate(m_fadeBorder, inner, fade, m_outer);
    else
        m_fadeBorder = MapModelFadeBorderCreate(inner, fade, m_outer);
}

void GmMapView::BuildParchment(uint32_t tileSize)
{
    // Without tiles or a tile size m_parchment stays null, which the drawing code checks before
    // using it.
    if (!m_parchmentCX || !m_parchmentCY || !tileSize)
        return;
    // One material per tile, row by row with x running fastest; the model is created from this
    // array, so no tile may be left out.
    std::vector<HGrMaterial> materials;
    for (uint32_t y = 0; y < m_parchmentCY; ++y)
        for (uint32_t x = 0; x < m_parchmentCX; ++x)
        {
            HGrTexture texture =
                IBuildTileTexture(ConstWorldMapGetParchmentTile(m_world, {x, y}), BUILD_PARCHMENT_FLAGS);
            // A missing tile becomes opaque black instead of being skipped, which would shift
            // every later material onto the wrong tile.
            if (!texture)
            {
                const uint32_t black = 0xFF000000;
                texture = GrTextureCreateSolidColor(&black);
            }
            materials.push_back(MapMaterialCreate(texture, 7, BUILD_PARCHMENT_STAGE, 0));
            HandleCloseSafe(texture);
        }
    m_parchment = MapModelTiledCreate(WorldRect(), m_parchmentCX, m_parchmentCY, tileSize, tileSize, true,
                                      materials.data());
    // The handles in the array belong to this method and are closed once the model has been made
    // from them.
    for (HGrMaterial& m : materials)
        HandleCloseSafe(m);
    MapModelSetIdentity(m_parchment);
}

// Each tile is a texture of its own, filled from the archive image and then given the explored
// area as its alpha. The tile textures outlive this method because OnExploredChanged concerns the
// same area later.
void GmMapView::BuildSatellite()
{
    const unsigned s = m_satelliteSide;
    if (!m_satelliteCX || !m_satelliteCY || !s)
        return;
    std::vector<HGrMaterial> materials;
    for (uint32_t r = 0; r < m_satelliteCY; ++r)
        for (uint32_t c = 0; c < m_satelliteCX; ++c)
        {
            // The file image serves just as a blit source; the tile the material uses is a
            // separate modifiable texture. DXT3 stores an explicit alpha for each pixel, so alpha
            // can change without touching the colour blocks.
            const HGrTexture tile = GrTextureCreateEmpty(GR_FORMAT_DXT3, {s, s}, 1, BUILD_SATELLITE_FLAGS);
            HGrTexture image =
                IBuildTileTexture(ConstWorldMapGetSatelliteTile(m_world, {c, r}), BUILD_SATELLITE_FILE_FLAGS);
            if (image && tile)
                GrTextureBlt(tile, {0, 0}, image, 0);
            HandleCloseSafe(image);
            // The tile's handle passes to m_satelliteTextures, hence only the source image is
            // closed in this loop.
            m_satelliteTextures.push_back(tile);
            materials.push_back(MapMaterialCreate(tile, 7, BUILD_SATELLITE_STAGE, 0));
        }
    // The explored alpha is written after all the blits, since a blit done later would overwrite
    // it.
    const MapExploredGrid grid = Explored();
    // Only a grid that matches the tiles has its say; an empty one (no character yet) leaves the
    // tiles clear.
    if (grid.x)
        MapExploredUpdateRect(Tiles(), grid, 0, 0, (int)(s * m_satelliteCX), (int)(s * m_satelliteCY));
    m_satellite = MapModelTiledCreate(WorldRect(), m_satelliteCX, m_satelliteCY, s, s, false, materials.data());
    for (HGrMaterial& m : materials)
        HandleCloseSafe(m);
    MapModelSetIdentity(m_satellite);
}

void GmMapView::BuildOverlay()
{
    const HGrTexture texture = MapTextureFromFile(GM_MAP_VIEW_OVERLAY_FILE, GR_TEXTURE_FULL_DETAIL);
    const HGrMaterial material = MapMaterialCreate(texture, 15, BUILD_DRIFT_STAGE, 0);
    HandleCloseSafe(texture);
    // The last argument is the height to width ratio, 0.5 for 4 x 2 chunks, so the texture keeps
    // its proportions; max guards the division when there are no columns.
    m_overlay = MapModelRectCreate(WorldRect(), material, 1, (float)m_chunkCY / (float)std::max(1u, m_chunkCX));
    HandleCloseSafe(material);
    if (!m_overlay)
        return;
    MapModelSetIdentity(m_overlay);
    GrTransformSetIdentity(GR_TRANSFORM_TEXTURE);
    // On a 3 x 3 map the scale is 3 * 512 / 192 = 8, so the texture repeats eight times along each
    // side.
    GrTransformScale(GR_TRANSFORM_TEXTURE,
                     (float)std::min(m_chunkCX, m_chunkCY) * MAP_CHUNK_SIDE / BUILD_OVERLAY_REPEAT);
    GrModelSetTextureTransform(m_overlay, 0);
}

void GmMapView::BuildDrift()
{
    const float sv = (float)m_chunkCY / (float)std::max(1u, m_chunkCX);
    HGrTexture textures[2] = {MapTextureFromFile(GM_MAP_VIEW_DRIFT_CLOUD_FILES[0], GR_TEXTURE_FULL_DETAIL),
                              MapTextureFromFile(GM_MAP_VIEW_DRIFT_CLOUD_FILES[1], GR_TEXTURE_FULL_DETAIL)};
    // Both cloud textures read coordinate array 0 but have separate transforms, 0 and 1, which
    // lets UpdateDrift move them independently within one model.
    const int32_t ops[2] = {7, 7}, arrays[2] = {0, 0}, transforms[2] = {0, 1};
    const uint32_t stages[2] = {BUILD_DRIFT_STAGE, BUILD_DRIFT_STAGE};
    HGrMaterial material =
        GrMaterialCreate(2, textures, ops, stages, arrays, transforms, MAP_MATERIAL_FLAGS, 0);
    m_driftA = MapModelRectCreate(WorldRect(), material, 1, sv);
    HandleCloseSafe(material);
    for (HGrTexture& t : textures)
        HandleCloseSafe(t);
    const HGrTexture texture = MapTextureFromFile(GM_MAP_VIEW_DRIFT_SHADOW_FILE, GR_TEXTURE_FULL_DETAIL);
    material = MapMaterialCreate(texture, 15, BUILD_DRIFT_STAGE, 0);
    HandleCloseSafe(texture);
    m_driftB = MapModelRectCreate(WorldRect(), material, 1, sv);
    HandleCloseSafe(material);
    MapModelSetIdentity(m_driftA);
    MapModelSetIdentity(m_driftB);
}

// Sets the texture transforms of the drift layers from m_clock. Offsets come from the absolute
// clock and are not accumulated, so frame length does not affect them: at 100 seconds the first
// cloud texture and the shadow have an offset of 1, the second cloud texture 0.5.
void GmMapView::UpdateDrift()
{
    // The base scale is 1 when the shorter side is 12 chunks (12 * 512 = 6144) and 0.5 when it is
    // 6.
    const float s = (float)std::min(m_chunkCX, m_chunkCY) * MAP_CHUNK_SIDE / 6144, t = m_clock;
    // Drift A appears twice, once for each of its two texture transforms; drift B has a single
    // one.
    const struct
    {
        HGrModel model;
        unsigned index;
        float speed, scale;
    } steps[3] = {{m_driftA, 0, 0.01f, s}, {m_driftB, 0, 0.01f, 3 * s}, {m_driftA, 1, 0.005f, 1.5f * s}};
    for (const auto& step : steps)
    {
        if (!step.model)
            continue;
        // The texture transform is shared state, so it is reset for each step; otherwise the
        // previous layer's offset and scale would carry over.
        GrTransformSetIdentity(GR_TRANSFORM_TEXTURE);
        GrTransformTranslate(GR_TRANSFORM_TEXTURE, {-step.speed * t, step.speed * t, 0});
        GrTransformScale(GR_TRANSFORM_TEXTURE, step.scale);
        GrModelSetTextureTransform(step.model, step.index);
    }
}
