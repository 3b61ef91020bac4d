// The picture controls of the download dialog: block-compressed images built into the program,
// tiled on the dialog's pixel grid, and PNG or JPEG pictures decoded by stb_image, scaled to fit
// or stretched over a progress bar.
#include "Vy/Download/DnCtl.h"

#include "Base/Compress/Cmp.h"
#include "Base/Rtl/Endian.h"
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Mem.h"
#include "Vy/Download/DnDlgLocal.h"

#include <cstring>

namespace
{

// Two 565 colours of two bytes, then 32 bits of indices, two for each of 16 texels. An image of 64
// x 64 has 16 x 16 blocks and so takes 2048 bytes.
constexpr unsigned DN_BC1_BLOCK_BYTES = 8;
// Width, height and packed size, as three little-endian words. The compressed blocks follow, and
// after them one more word with their unpacked size.
constexpr unsigned DN_RECORD_HEADER_BYTES = 12;

// A 565 colour widened to 8 bits a channel by repeating the top bits: blue, green, red.
void IDnWiden565(unsigned c, int out[3])
{
    const int r = (int)(c >> 11) & 0x1F, g = (int)(c >> 5) & 0x3F, b = (int)c & 0x1F;
    // Shifting alone would stop at 248; with the top bits repeated, 31 becomes 255, 16 becomes 132
    // and 0 stays 0.
    out[0] = b << 3 | b >> 2;
    out[1] = g << 2 | g >> 4;
    out[2] = r << 3 | r >> 2;
}

// One BC1 block into 16 texels of blue, green, red and alpha 0 or 255 (row-major).
void IDnDecodeBc1(const uint8_t* block, uint8_t texels[16][4])
{
    const unsigned c0 = LeLoad16(block), c1 = LeLoad16(block + 2);
    int palette[4][3];
    IDnWiden565(c0, palette[0]);
    IDnWiden565(c1, palette[1]);
    // The order of the two colours selects the mode: a larger first one means four opaque colours,
    // a smaller or equal one means three colours, with index 3 transparent.
    const bool fourColours = c0 > c1;
    for (unsigned c = 0; c < 3; ++c)
    {
        const int a = palette[0][c], b = palette[1][c];
        if (fourColours)
        {
            // Adding 1 rounds to the nearest value: for a = 255 and b = 0 the two thirds come out
            // as 170 and 85.
            palette[2][c] = (2 * a + b + 1) / 3;
            palette[3][c] = (a + 2 * b + 1) / 3;
        }
        else
        {
            palette[2][c] = (a + b + 1) / 2;
            palette[3][c] = 0;
        }
    }
    const uint32_t indices = LeLoad32(block + 4);
    for (unsigned t = 0; t < 16; ++t)
    {
        // The lowest bits belong to the first texel, so texel 5 (second row, second column) is in
        // bits 10 and 11.
        const unsigned index = (indices >> (2 * t)) & 3;
        texels[t][0] = (uint8_t)palette[index][0];
        texels[t][1] = (uint8_t)palette[index][1];
        texels[t][2] = (uint8_t)palette[index][2];
        texels[t][3] = (uint8_t)(fourColours || index != 3 ? 255 : 0);
    }
}

// Rounds down to a multiple of a positive unit. C++ division truncates towards zero, so negative
// values need the correction: -5 with unit 4 gives q = -1, and as -4 is above -5, the result is
// -8.
int32_t IDnFloorTo(int32_t value, int32_t unit)
{
    const int32_t q = value / unit;
    return (q * unit > value ? q - 1 : q) * unit;
}

} // namespace

// Reads the same record as the DnCtlTiledImage constructor, but just its first two words, so the
// size is known without unpacking.
void DnCtlGetImageSize(const uint8_t* record, unsigned* width, unsigned* height)
{
    *width = LeLoad32(record);
    *height = LeLoad32(record + 4);
}

// Unpacks and decodes the record into m_texels; Draw works from these alone, and no pointer to the
// record is kept.
DnCtlTiledImage::DnCtlTiledImage(uint32_t id, const DnRect& rect, const uint8_t* record) : DnCtl(id, rect, 0)
{
    m_imageWidth = LeLoad32(record);
    m_imageHeight = LeLoad32(record + 4);
    const uint32_t packed = LeLoad32(record + 8);
    const uint32_t unpacked = LeLoad32(record + DN_RECORD_HEADER_BYTES + packed);
    // The loops below count whole 4 x 4 blocks, and Draw takes remainders by both sizes, so
    // neither may be zero.
    ASSERT(m_imageWidth && m_imageHeight && !(m_imageWidth & 3) && !(m_imageHeight & 3));
    // Ties the unpacked size to the dimensions, so that the block loop stays inside the buffer:
    // 128 x 64 needs 32 x 16 x 8 = 4096 bytes.
    ASSERT(unpacked == m_imageWidth / 4 * (m_imageHeight / 4) * DN_BC1_BLOCK_BYTES);
    uint8_t* blocks = (uint8_t*)ALLOC(unpacked);
    const bool unpackedOk = CmpDecompress(blocks, unpacked, record + DN_RECORD_HEADER_BYTES, packed, nullptr, 0);
    ASSERT_TEXT(unpackedOk, "CmpDecompress");

    // The texels, decoded once.
    m_texels = (uint32_t*)ALLOC((size_t)m_imageWidth * m_imageHeight * 4);
    const unsigned blocksAcross = m_imageWidth / 4;
    for (uint32_t by = 0; by < m_imageHeight / 4; ++by)
        for (uint32_t bx = 0; bx < blocksAcross; ++bx)
        {
            uint8_t texels[16][4];
            IDnDecodeBc1(blocks + ((size_t)by * blocksAcross + bx) * DN_BC1_BLOCK_BYTES, texels);
            // Texel t goes to column bx * 4 + t % 4 and row by * 4 + t / 4: for bx = 2, by = 1 and
            // t = 6 that is column 10, row 5.
            for (unsigned t = 0; t < 16; ++t)
                memcpy(m_texels + ((size_t)by * 4 + t / 4) * m_imageWidth + bx * 4 + t % 4, texels[t], 4);
        }
    MemFree(blocks);
}

DnCtlTiledImage::~DnCtlTiledImage()
{
    MemFree(m_texels);
}

void DnCtlTiledImage::Draw(const DnSurface& s)
{
    if (m_width <= 0 || m_height <= 0)
        return;
    // A whole-number scale turns each texel into a square of scale x scale pixels, without
    // filtering.
    const int32_t scale = (int32_t)DnSurfaceScale(s);
    const DnPixRect pr = DnSurfaceMap(s, m_rect);
    const int32_t areaWidth = scale * m_width, areaHeight = scale * m_height;
    // The centred corner is snapped down to a grid of 4 * scale pixels. With scale 2, a mapped
    // span of 10 to 113 and a width of 50, the area is 100 wide, its centred left edge is 11, and
    // it starts at 8, outside the mapped span.
    const int32_t left = IDnFloorTo(pr.left + (pr.right - pr.left - areaWidth) / 2, 4 * scale);
    const int32_t top = IDnFloorTo(pr.top + (pr.bottom - pr.top - areaHeight) / 2, 4 * scale);
    DnPixRect r = {left, top, left + areaWidth, top + areaHeight};
    if (!IDnClip(s, &r))
        return;
    // Texel columns and rows advance every `scale` pixels and wrap at the image's edge.
    const uint32_t firstColumn = (uint32_t)((r.left - left) / scale) % m_imageWidth;
    // A clipped start skips whole texels first: with scale 2 and left = -8, drawing begins 4
    // texels in, at phase 0.
    const int32_t firstPhase = (r.left - left) % scale;
    uint32_t ty = (uint32_t)((r.top - top) / scale) % m_imageHeight;
    int32_t rowPhase = (r.top - top) % scale;
    for (int32_t y = r.top; y < r.bottom; ++y)
    {
        const uint32_t* row = m_texels + (size_t)ty * m_imageWidth;
        uint8_t* p = s.pixels + ((size_t)y * s.stride + (size_t)r.left) * 3;
        uint32_t tx = firstColumn;
        int32_t phase = firstPhase;
        for (int32_t x = r.left; x < r.right; ++x, p += 3)
        {
            const uint32_t texel = row[tx];
            if (texel >> 24) // transparent texels leave the surface
            {
                p[0] = (uint8_t)texel;
                p[1] = (uint8_t)(texel >> 8);
                p[2] = (uint8_t)(texel >> 16);
            }
            // Comparing and resetting replaces a division for each pixel; it relies on tx starting
            // below m_imageWidth.
            if (++phase == scale)
            {
                phase = 0;
                if (++tx == m_imageWidth)
                    tx = 0;
            }
        }
        if (++rowPhase == scale)
        {
            rowPhase = 0;
            if (++ty == m_imageHeight)
                ty = 0;
        }
    }
}

DnCtlImage::DnCtlImage(uint32_t id, const DnRect& rect, const uint8_t* bytes, unsigned count) : DnCtl(id, rect, 0)
{
    IDnPicture picture;
    IDnDecodePicture(bytes, count, &picture);
    // The pixels now belong to the control; the local IDnPicture has no destructor that would free
    // them.
    m_image = picture.pixels;
    m_imageWidth = picture.width;
    m_imageHeight = picture.height;
    m_opaque = picture.opaque;
    ASSERT_TEXT(m_image, "m_image");
}

DnCtlImage::~DnCtlImage()
{
    // The fields are put back into an IDnPicture because the pixels came from stb_image and must
    // return through IDnFreePicture, not MemFree.
    IDnPicture picture = {m_image, m_imageWidth, m_imageHeight, m_opaque};
    IDnFreePicture(&picture);
}

void DnCtlImage::Draw(const DnSurface& s)
{
    const DnPixRect pr = DnSurfaceMap(s, m_rect);
    const int64_t rw = pr.right - pr.left, rh = pr.bottom - pr.top;
    if (rw <= 0 || rh <= 0)
        return;
    // Scaled by the smaller of the two ratios, so that the whole picture fits.
    int64_t width, height;
    // Compares rw / m_imageWidth with rh / m_imageHeight by cross-multiplying. A 400 x 300 picture
    // in a 200 x 200 rectangle gives 60000 <= 80000, so it is drawn 200 x 150, 25 pixels below the
    // top.
    if (rw * m_imageHeight <= rh * m_imageWidth)
    {
        width = rw;
        height = (int64_t)m_imageHeight * rw / m_imageWidth;
    }
    else
    {
        height = rh;
        width = (int64_t)m_imageWidth * rh / m_imageHeight;
    }
    // A very flat or narrow picture can round to nothing: 1000 x 2 in 100 x 100 gets height 0.
    if (width <= 0 || height <= 0)
        return;
    const int32_t left = pr.left + (int32_t)((rw - width) / 2), top = pr.top + (int32_t)((rh - height) / 2);
    const DnPixRect dst = {left, top, left + (int32_t)width, top + (int32_t)height};
    IDnDrawStretched(s, dst, dst, {m_image, m_imageWidth, m_imageHeight, m_opaque});
}

DnCtlImageProgress::DnCtlImageProgress(uint32_t id, const DnRect& rect, uint32_t background, const uint8_t* bytes,
                                       unsigned count, uint32_t percent)
    : DnCtl(id, rect, 0), m_background(background)
{
    IDnPicture picture;
    IDnDecodePicture(bytes, count, &picture);
    m_fillImage = picture.pixels;
    m_fillWidth = picture.width;
    m_fillHeight = picture.height;
    m_fillOpaque = picture.opaque;
    ASSERT_TEXT(m_fillImage, "m_fillImage");
    // The starting percentage is stored as four bytes of control data, where Draw reads it;
    // DnDlgSetControlData replaces it by the same call.
    DnCtlSetData(this, &percent, sizeof(percent));
}

DnCtlImageProgress::~DnCtlImageProgress()
{
    IDnPicture picture = {m_fillImage, m_fillWidth, m_fillHeight, m_fillOpaque};
    IDnFreePicture(&picture);
}

void DnCtlImageProgress::Draw(const DnSurface& s)
{
    uint32_t percent = DataU32();
    // Keeps the filled part from growing wider than the control.
    if (percent > 100)
        percent = 100;
    const DnPixRect pr = DnSurfaceMap(s, m_rect);
    const int32_t width = pr.right - pr.left;
    if (width <= 0 || pr.bottom <= pr.top)
        return;
    // Adding 50 rounds to the nearest pixel: 33 percent of 150 is 49.5 and gives 50. The product
    // is 64-bit so that large widths don't overflow.
    const int32_t filled = (int32_t)(((int64_t)width * percent + 50) / 100);
    if (filled > 0)
    {
        // The whole picture is squeezed into the filled part, not cut off at it: at 50 percent it
        // is stretched over the left half.
        const DnPixRect dst = {pr.left, pr.top, pr.left + filled, pr.bottom};
        IDnDrawStretched(s, dst, dst, {m_fillImage, m_fillWidth, m_fillHeight, m_fillOpaque});
    }
    // At 100 percent this rectangle is empty and IDnFillPixels returns at once.
    IDnFillPixels(s, {pr.left + filled, pr.top, pr.right, pr.bottom}, m_background);
}
