// The map window's layer for a mission's pre-drawn map image, shown instead of the explored world
// map while observing and on missions whose row names a static map (Parts of the window choose).
// The image (DXT1 only; anything else or no file leaves the layer empty, logged) is cut into
// 256 x 256 tiles, one image pixel a map unit of the viewport's 96-unit grid; a fade border
// around the map's bounds, rebuilt whenever the visible area leaves the rectangle it covers,
// fades everything outside the image. Interactive thread.
#pragma once

#include "Base/Rtl/Handles.h"
#include "Base/Rtl/MathTypes.h"
#include "Vy/Ui/Map/GmMapMarkerLayer.h"
#include "Vy/Ui/Map/View/MapModels.h"

#include <cstdint>
#include <vector>

constexpr unsigned GM_MAP_IMAGE_TILE = 256;
constexpr unsigned GM_MAP_IMAGE_TILE_BLOCKS = GM_MAP_IMAGE_TILE / 4;
constexpr unsigned GM_MAP_IMAGE_TILE_BYTES = GM_MAP_IMAGE_TILE_BLOCKS * GM_MAP_IMAGE_TILE_BLOCKS * 8;
constexpr float GM_MAP_IMAGE_FADE = 32;

// Cuts a DXT1 image of width x height pixels (its blocks row by row) into tiles of 256 x 256,
// row by row, column by column; blocks beyond the image are zero. Returns the columns and rows.
void GmMapCutImageTiles(const uint8_t* blocks, unsigned width, unsigned height, unsigned* columns,
                        unsigned* rows, std::vector<std::vector<uint8_t>>* tiles);

class GmMapImageLayer final : public GmMapLayer
{
public:
    explicit GmMapImageLayer(GmMapViewport* viewport);
    ~GmMapImageLayer() override;

    void Update(float seconds) override;
    void Draw() override;

    HGrModel TilesModel() const { return m_tiles; }
    HGrModel BorderModel() const { return m_border; }
    const MapModelRect& Covered() const { return m_covered; }

private:
    void BuildTiles();
    void UpdateBorder();

    HGrModel m_border;
    MapModelRect m_covered{0, 0, 0, 0};
    HGrModel m_tiles;
};
