// The item image's pure geometry: atlas cells, the ten quads, stack digits, tints and key cells.
#include "Vy/Ui/Hud/GmItemImage.h"

#include "Base/Rtl/Err.h"

namespace
{

// Turns an item's flags, stack count, key code and atlas index into the numbers needed to draw its
// image. Each function works only from its arguments and the constant quad table, so there is no
// state to keep and no call order to follow. The two cell functions share one origin calculation
// and differ only at the cell's edges.
struct IQuadRow
{
    Rect position;
    Rect texture;
};

// Position and texture rect of each model (positions in units of the frame height x 10/9).
const IQuadRow QUAD_ROWS[GM_ITEM_MODELS] = {
    {{0, 0, 0.734375f, 1}, {0, 0, 51.0f / 128, 63.0f / 128}},
    {{0.34375f, -0.03125f, 0.84375f, 0.46875f}, {0, 0, 0.1875f, 0.1875f}},
    {{0, 0, 0.8125f, 1}, {0, 0, 0.8125f, 1}},
    {{0, 0, 0.734375f, 1}, {0, 0, 51.0f / 128, 63.0f / 128}},
    {{0.4375f, 0.0625f, 0.75f, 0.375f}, {0.78125f, 0.3125f, 0.9375f, 0.625f}},
    {{0.3125f, 0, 0.8125f, 0.5f}, {0, 0, 1, 1}},
    {{0, 0.625f, 0.3125f, 0.9375f}, {0, 0, 0.15625f, 0.3125f}},
    {{0.1875f, 0.625f, 0.5f, 0.9375f}, {0, 0, 0.15625f, 0.3125f}},
    {{0.375f, 0.625f, 0.6875f, 0.9375f}, {0, 0, 0.15625f, 0.3125f}},
    {{0.5625f, 0.625f, 0.875f, 0.9375f}, {0, 0, 0.15625f, 0.3125f}},
};

void ICellOrigin(const GmItemAtlas& atlas, unsigned index, float* px, float* py)
{
    // The casts drop a partial column or row at the art's edge. The check comes before the modulo
    // and division by columns, and with columns at 0 no index passes it. Cell sizes must not be 0.
    const unsigned columns = (unsigned)(atlas.artWidth / atlas.cellWidth);
    const unsigned rows = (unsigned)(atlas.artHeight / atlas.cellHeight);
    ASSERT_TEXT(index < columns * rows, "imageIndex < (imageCounts.x * imageCounts.y)");
    *px = (float)(index % columns) * atlas.cellWidth;
    *py = (float)(index / columns) * atlas.cellHeight;
}

} // namespace

void GmItemImageCellUv(const GmItemAtlas& atlas, unsigned index, Vec2* pixel, Rect* uv)
{
    float px, py;
    ICellOrigin(atlas, index, &px, &py);
    const float W = atlas.artWidth, H = atlas.artHeight;
    // The pixel origin is optional, but uv must not be null. The rect is pulled in half a texel on
    // each side so that filtering does not pick up the neighbouring cell: with 256 x 256 art and
    // 64 x 64 cells, index 5 starts at (64, 64) and spans 64.5/256 to 127.5/256 both ways.
    if (pixel)
        *pixel = {px, py};
    *uv = {(px + 0.5f) / W, (py + 0.5f) / H, (px + atlas.cellWidth) / W - 0.5f / W,
           (py + atlas.cellHeight) / H - 0.5f / H};
}

void GmItemImageCellRect(const GmItemAtlas& atlas, unsigned index, Rect* uv)
{
    float px, py;
    ICellOrigin(atlas, index, &px, &py);
    // Exact cell edges with no inset, so neighbouring cells share an edge value.
    const float W = atlas.artWidth, H = atlas.artHeight;
    *uv = {px / W, py / H, (px + atlas.cellWidth) / W, (py + atlas.cellHeight) / H};
}

void GmItemImageQuad(unsigned index, GmItemVertex out[4])
{
    ASSERT_TEXT(index < GM_ITEM_MODELS, "modelIndex < ITEM_MODELS");
    const Rect& p = QUAD_ROWS[index].position;
    const Rect& t = QUAD_ROWS[index].texture;
    // The corners run in triangle strip order. Texture y is flipped against position y: the quad's
    // y0 takes t.y1, so model 5 starts with position (0.3125, 0) and texture (0, 1).
    out[0] = {p.x0, p.y0, 0, t.x0, t.y1};
    out[1] = {p.x1, p.y0, 0, t.x1, t.y1};
    out[2] = {p.x0, p.y1, 0, t.x0, t.y0};
    out[3] = {p.x1, p.y1, 0, t.x1, t.y0};
}

unsigned GmItemImageDigits(uint32_t count, uint8_t digits[4])
{
    if (count < 2)
        return 0;
    // Quantities are 16-bit: a count of five digits would need a first digit above 9.
    if (count > GM_ITEM_STACK_SHOWN_MAX)
        count = GM_ITEM_STACK_SHOWN_MAX;
    const unsigned n = count >= 1000 ? 4 : count >= 100 ? 3 : count >= 10 ? 2 : 1;
    // Fills from the last digit back, so 57 gives {5, 7} and returns 2. Entries from n on are left
    // unwritten.
    for (unsigned i = n; i--;)
    {
        digits[i] = (uint8_t)(count % 10);
        count /= 10;
    }
    return n;
}

uint32_t GmItemImageTint(uint32_t itemFlags)
{
    // The first match wins: 0x400010 gives 0xFF00FF00, and 0x10000000 counts only together with
    // 0x10.
    if (itemFlags & 0x10)
        return (itemFlags & 0x10000000) ? 0xFFED1C24 : 0xFF00FF00;
    if (itemFlags & 0x400000)
        return 0xFFAF78FF;
    if (itemFlags & 0x20000)
        return 0xFFFFD232;
    return 0xFFFFFFFF;
}

int GmItemImageKeyCell(uint32_t keyCode)
{
    if (keyCode >= 49 && keyCode <= 57)
        return (int)(keyCode - 49);
    if (keyCode >= 96 && keyCode <= 104)
        return (int)(keyCode - 96);
    if (keyCode == 48 || keyCode == 95)
        return 9;
    // Codes 32 to 43 take cells 10 to 21, after the ten cells above; 34 gives 12.
    if (keyCode >= 32 && keyCode <= 43)
        return (int)(keyCode - 32 + 10);
    return -1;
}

int GmItemImageBackgroundCell(uint32_t flags)
{
    if (flags & (GM_ITEM_IMAGE_NO_BACKGROUND_A | GM_ITEM_IMAGE_NO_BACKGROUND_B))
        return -1;
    // Tested before GM_ITEM_IMAGE_CELL_3, so with both flags the background is cell 2 while the
    // overlay is cell 3.
    if (flags & GM_ITEM_IMAGE_BACKGROUND_2)
        return 2;
    if (flags & GM_ITEM_IMAGE_CELL_3)
        return 3;
    return 0;
}

unsigned GmItemImageOverlayCell(uint32_t flags)
{
    if (flags & GM_ITEM_IMAGE_CELL_3)
        return 3;
    if (flags & GM_ITEM_IMAGE_FADED)
        return 2;
    if (flags & GM_ITEM_IMAGE_OVERLAY_1)
        return 1;
    return 0;
}
