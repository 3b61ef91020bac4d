/*
 * Draws a mission's static map picture as one tiled model with a fading border drawn after it. The
 * constructor loads the picture once: the compressed blocks are cut into tiles, each tile becomes
 * a texture and a material, and the materials go into a single model. The border follows the
 * viewport instead: each Update compares the visible rectangle with the one the border covers and
 * redoes it when needed. Map y grows downwards and model y upwards, so y changes sign wherever a
 * model rectangle is built.
 */
#include "Vy/Ui/Map/GmMapImageLayer.h"

#include "Vy/Ui/Map/GmMapLayerArt.h"

#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Log.h"
#include "Engine/Gr/GrDrawModels.h"
#include "Engine/Gr/GrImage.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Gr/Img/ImgFmt.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint32_t IMAGE_TEXTURE_FLAGS = 32;
constexpr int32_t IMAGE_TEXOP = 7;
constexpr uint32_t IMAGE_STAGE = 410;
constexpr uint32_t IMAGE_MATERIAL_FLAGS = 0x20003E0;

} // namespace

void GmMapCutImageTiles(const uint8_t* blocks, unsigned width, unsigned height, unsigned* columns, unsigned* rows,
                        std::vector<std::vector<uint8_t>>* tiles)
{
    // Sizes round up, so partial blocks and tiles count whole: 300 x 130 pixels give 75 x 33
    // blocks and 2 x 1 tiles.
    const unsigned blockColumns = (width + 3) / 4, blockRows = (height + 3) / 4;
    *columns = (width + GM_MAP_IMAGE_TILE - 1) / GM_MAP_IMAGE_TILE;
    *rows = (height + GM_MAP_IMAGE_TILE - 1) / GM_MAP_IMAGE_TILE;
    tiles->assign((size_t)*columns * *rows, std::vector<uint8_t>(GM_MAP_IMAGE_TILE_BYTES, 0));
    for (unsigned r = 0; r < *rows; ++r)
        for (unsigned c = 0; c < *columns; ++c)
        {
            uint8_t* tile = (*tiles)[(size_t)r * *columns + c].data();
            const unsigned firstColumn = c * GM_MAP_IMAGE_TILE_BLOCKS;
            // The last column may be narrower than a tile: with 75 block columns the second tile
            // starts at 64 and copies 11 blocks a row.
            const unsigned count = std::min(GM_MAP_IMAGE_TILE_BLOCKS, blockColumns - firstColumn);
            for (unsigned k = 0; k < GM_MAP_IMAGE_TILE_BLOCKS; ++k)
            {
                const unsigned source = r * GM_MAP_IMAGE_TILE_BLOCKS + k;
                // Rows below the image keep the zeros from the assign above; reading on would run
                // past the source blocks.
                if (source >= blockRows)
                    break;
                memcpy(tile + (size_t)k * GM_MAP_IMAGE_TILE_BLOCKS * 8,
                       blocks + ((size_t)source * blockColumns + firstColumn) * 8, (size_t)count * 8);
            }
        }
}

GmMapImageLayer::GmMapImageLayer(GmMapViewport* viewport) : GmMapLayer(viewport)
{
    BuildTiles();
    UpdateBorder();
}

GmMapImageLayer::~GmMapImageLayer()
{
    HandleCloseSafe(m_border);
    HandleCloseSafe(m_tiles);
}

void GmMapImageLayer::BuildTiles()
{
    const uint32_t file = GmMapGetMissionRow(GmMapGetWorld().mission()).staticMapFile;
    if (!file)
        return;
    char16_t name[8];
    FileMakeArchivePath(file, name);
    void** bits = nullptr;
    unsigned format = 0;
    Coord2u dims{0, 0};
    if (!GrImageLoadFromFile(name, &bits, nullptr, &format, &dims, nullptr) || !bits)
    {
        LogMsg(2, "Static map %u: no image", file);
        return;
    }
    if (format != GR_FORMAT_DXT1 || !dims.x || !dims.y)
    {
        LogMsg(2, "Static map %u: format %u, not DXT1", file, format);
        GrImageFree(bits);
        return;
    }
    unsigned columns = 0, rows = 0;
    std::vector<std::vector<uint8_t>> tiles;
    GmMapCutImageTiles((const uint8_t*)bits[0], dims.x, dims.y, &columns, &rows, &tiles);
    // The tiles hold their own copies of the blocks, so the image can go before the textures are
    // made.
    GrImageFree(bits);
    std::vector<HGrMaterial> materials;
    for (std::vector<uint8_t>& tile : tiles)
    {
        void* level = tile.data();
        const HGrTexture texture =
            GrTextureCreate(&level, GR_FORMAT_DXT1, {GM_MAP_IMAGE_TILE, GM_MAP_IMAGE_TILE}, 1, IMAGE_TEXTURE_FLAGS);
        materials.push_back(GrMaterialCreate(1, &texture, &IMAGE_TEXOP, &IMAGE_STAGE, nullptr, nullptr,
                                             IMAGE_MATERIAL_FLAGS, 0));
        HandleCloseSafe(texture);
    }
    // All or nothing: one failed material leaves m_tiles null and the layer draws nothing, rather
    // than a map with holes.
    if (std::all_of(materials.begin(), materials.end(), [](HGrMaterial m) { return (bool)m; }))
    {
        // The map's origin is the top left corner, so the model reaches down to negative y: 2 x 1
        // tiles give left 0, bottom -256, right 512, top 0.
        const MapModelRect rect{0, -(float)(GM_MAP_IMAGE_TILE * rows), (float)(GM_MAP_IMAGE_TILE * columns), 0};
        m_tiles = MapModelTiledCreate(rect, columns, rows, GM_MAP_IMAGE_TILE, GM_MAP_IMAGE_TILE, false,
                                      materials.data());
        if (m_tiles)
            GmMapLayerPlaceModel(m_tiles, {0, 0}, 1);
    }
    for (HGrMaterial& material : materials)
        HandleCloseSafe(material);
}

void GmMapImageLayer::UpdateBorder()
{
    const float zoom = m_viewport->GetZoom();
    const Vec2 size = m_viewport->FrameSize();
    const float w = size.x / zoom, h = size.y / zoom;
    const Vec2 c = m_viewport->Center();
    // An 800 x 600 frame at zoom 2 shows 400 x 300 map units; centred on (1000, 500) that is left
    // 800, bottom -650, right 1200, top -350.
    const MapModelRect visible{c.x - w / 2, -c.y - h / 2, c.x + w / 2, h / 2 - c.y};
    // Zooming in stays within the covered rectangle and keeps the border; panning or zooming out
    // leaves it.
    if (m_border && visible.left >= m_covered.left && visible.bottom >= m_covered.bottom &&
        visible.right <= m_covered.right && visible.top <= m_covered.top)
        return;
    m_covered = visible;
    const GmMapRect& b = m_viewport->Bounds();
    const MapModelRect inner{(float)b.x0, -(float)b.y1, (float)b.x1, -(float)b.y0};
    if (m_border)
        MapModelFadeBorderUpdate(m_border, inner, GM_MAP_IMAGE_FADE, m_covered);
    else
        m_border = MapModelFadeBorderCreate(inner, GM_MAP_IMAGE_FADE, m_covered);
}

void GmMapImageLayer::Update(float)
{
    UpdateBorder();
}

void GmMapImageLayer::Draw()
{
    // The border is kept up to date without tiles too, but is not drawn alone.
    if (!m_tiles)
        return;
    m_viewport->ApplyTransforms();
    // The tiles come first so that a count of 1 leaves out just the border.
    HGrModel models[2] = {m_tiles, m_border};
    const unsigned count = m_border ? 2 : 1;
    GrModelUpdateFrustums(count, models);
    GrDeviceDrawModels(HGrDevice(), count, models, 0);
}
