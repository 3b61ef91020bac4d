// Formats: which Direct3D formats the layer offers, how each is stored in GL and how its bytes are
// converted on the way in and out.
#include "Engine/Gr/D3d9/D3d9Local.h"

#include <cstring>

namespace
{

// Everything here is driven by one constant table: ID3dFormat finds the row for a format code, and
// the other functions take that row. ID3dPitch and ID3dRows size the Direct3D side of an image,
// ID3dConvertToGl repacks such an image as tight rows for GL, and ID3dConvertFromGl turns RGBA
// bytes read back from GL into Direct3D texels. Nothing is kept between calls, so once a row is at
// hand the functions may run in any order.
constexpr GLenum GL_COMPRESSED_RGBA_S3TC_DXT1 = 0x83F1;
constexpr GLenum GL_COMPRESSED_RGBA_S3TC_DXT3 = 0x83F2;
constexpr GLenum GL_COMPRESSED_RGBA_S3TC_DXT5 = 0x83F3;

// These short names spell the swizzles in the table. D3DFMT_A8R8G8B8 lies in memory as B, G, R, A,
// and GL takes those bytes as its R, G, B, A; {B, G, R, A} therefore fetches red from GL's blue
// channel, which holds the third byte.
constexpr GLenum R = GL_RED, G = GL_GREEN, B = GL_BLUE, A = GL_ALPHA, ONE = GL_ONE, ZERO = GL_ZERO;

// Textures that the CPU fills keep the Direct3D bytes and read them through swizzles; render
// targets are written by GL in its own order, and their bytes are converted on the way out.
const D3dFormat s_formats[] = {
    {D3DFMT_A8R8G8B8,
     32,
     0,
     1,
     0,
     GL_RGBA8,
     GL_RGBA,
     GL_UNSIGNED_BYTE,
     D3D_CONVERT_NONE,
     {B, G, R, A},
     false},
    {D3DFMT_X8R8G8B8,
     32,
     0,
     1,
     0,
     GL_RGBA8,
     GL_RGBA,
     GL_UNSIGNED_BYTE,
     D3D_CONVERT_NONE,
     {B, G, R, ONE},
     true},
    {D3DFMT_R8G8B8,
     24,
     0,
     0,
     0,
     GL_RGB8,
     GL_RGB,
     GL_UNSIGNED_BYTE,
     D3D_CONVERT_NONE,
     {B, G, R, ONE},
     true},
    {D3DFMT_R5G6B5,
     16,
     0,
     1,
     0,
     GL_RGB565,
     GL_RGB,
     GL_UNSIGNED_SHORT_5_6_5,
     D3D_CONVERT_NONE,
     {R, G, B, ONE},
     true},
    {D3DFMT_X1R5G5B5,
     16,
     0,
     1,
     0,
     GL_RGB5_A1,
     GL_RGBA,
     GL_UNSIGNED_SHORT_5_5_5_1,
     D3D_CONVERT_1555,
     {R, G, B, ONE},
     true},
    {D3DFMT_A1R5G5B5,
     16,
     0,
     1,
     0,
     GL_RGB5_A1,
     GL_RGBA,
     GL_UNSIGNED_SHORT_5_5_5_1,
     D3D_CONVERT_1555,
     {R, G, B, A},
     false},
    {D3DFMT_A4R4G4B4,
     16,
     0,
     1,
     0,
     GL_RGBA4,
     GL_RGBA,
     GL_UNSIGNED_SHORT_4_4_4_4,
     D3D_CONVERT_4444,
     {R, G, B, A},
     false},
    {D3DFMT_X4R4G4B4,
     16,
     0,
     1,
     0,
     GL_RGBA4,
     GL_RGBA,
     GL_UNSIGNED_SHORT_4_4_4_4,
     D3D_CONVERT_4444,
     {R, G, B, ONE},
     true},
    {D3DFMT_A8,
     8,
     0,
     0,
     0,
     GL_R8,
     GL_RED,
     GL_UNSIGNED_BYTE,
     D3D_CONVERT_NONE,
     {ZERO, ZERO, ZERO, R},
     false},
    {D3DFMT_L8,
     8,
     0,
     0,
     0,
     GL_R8,
     GL_RED,
     GL_UNSIGNED_BYTE,
     D3D_CONVERT_NONE,
     {R, R, R, ONE},
     true},
    {D3DFMT_A8L8,
     16,
     0,
     0,
     0,
     GL_RG8,
     GL_RG,
     GL_UNSIGNED_BYTE,
     D3D_CONVERT_NONE,
     {R, R, R, G},
     false},
    {D3DFMT_A4L4,
     8,
     0,
     0,
     0,
     GL_RG8,
     GL_RG,
     GL_UNSIGNED_BYTE,
     D3D_CONVERT_A4L4,
     {R, R, R, G},
     false},
    {D3DFMT_V8U8,
     16,
     0,
     0,
     0,
     GL_RG8_SNORM,
     GL_RG,
     GL_BYTE,
     D3D_CONVERT_NONE,
     {R, G, ONE, ONE},
     false},
    {D3DFMT_R32F,
     32,
     0,
     0,
     0,
     GL_R32F,
     GL_RED,
     GL_FLOAT,
     D3D_CONVERT_NONE,
     {R, ONE, ONE, ONE},
     false},
    {D3DFMT_DXT1,
     4,
     8,
     0,
     0,
     GL_COMPRESSED_RGBA_S3TC_DXT1,
     0,
     0,
     D3D_CONVERT_NONE,
     {R, G, B, A},
     false},
    {D3DFMT_DXT2,
     8,
     16,
     0,
     0,
     GL_COMPRESSED_RGBA_S3TC_DXT3,
     0,
     0,
     D3D_CONVERT_NONE,
     {R, G, B, A},
     false},
    {D3DFMT_DXT3,
     8,
     16,
     0,
     0,
     GL_COMPRESSED_RGBA_S3TC_DXT3,
     0,
     0,
     D3D_CONVERT_NONE,
     {R, G, B, A},
     false},
    {D3DFMT_DXT4,
     8,
     16,
     0,
     0,
     GL_COMPRESSED_RGBA_S3TC_DXT5,
     0,
     0,
     D3D_CONVERT_NONE,
     {R, G, B, A},
     false},
    {D3DFMT_DXT5,
     8,
     16,
     0,
     0,
     GL_COMPRESSED_RGBA_S3TC_DXT5,
     0,
     0,
     D3D_CONVERT_NONE,
     {R, G, B, A},
     false},
    {D3DFMT_INTZ,
     32,
     0,
     0,
     1,
     GL_DEPTH24_STENCIL8,
     GL_DEPTH_STENCIL,
     GL_UNSIGNED_INT_24_8,
     D3D_CONVERT_NONE,
     {R, R, R, R},
     false},
    {D3DFMT_D24S8,
     32,
     0,
     0,
     1,
     GL_DEPTH24_STENCIL8,
     GL_DEPTH_STENCIL,
     GL_UNSIGNED_INT_24_8,
     D3D_CONVERT_NONE,
     {R, R, R, R},
     false},
    {D3DFMT_D24X8,
     32,
     0,
     0,
     1,
     GL_DEPTH_COMPONENT24,
     GL_DEPTH_COMPONENT,
     GL_UNSIGNED_INT,
     D3D_CONVERT_NONE,
     {R, R, R, R},
     false},
    {D3DFMT_D16,
     16,
     0,
     0,
     1,
     GL_DEPTH_COMPONENT16,
     GL_DEPTH_COMPONENT,
     GL_UNSIGNED_SHORT,
     D3D_CONVERT_NONE,
     {R, R, R, R},
     false},
};

// The shift works on int, so bits pushed past bit 15 survive until the cast drops them, while the
// right shift brings them back in at the bottom: 0x8001 rotated by 1 gives 0x0003. The count must
// not exceed 16, or 16 - left wraps.
uint16_t IRotate16(uint16_t v, unsigned left)
{
    return (uint16_t)((v << left) | (v >> (16 - left)));
}

} // namespace

// The result points into the static table, so it stays valid and is not to be freed. Null means
// the layer does not offer the format.
const D3dFormat* ID3dFormat(uint32_t format)
{
    for (const D3dFormat& f : s_formats)
        if (f.format == format)
            return &f;
    return nullptr;
}

uint32_t ID3dPitch(const D3dFormat& format, uint32_t width)
{
    // Compressed formats count whole 4x4 blocks, so a partial block takes full space: DXT1 at
    // width 5 has 2 blocks of 8 bytes, a pitch of 16.
    if (format.blockBytes)
        return ((width + 3) / 4) * format.blockBytes;
    // Rows are not padded to any alignment: D3DFMT_R8G8B8 at width 3 gives 9 bytes.
    return width * format.bits / 8;
}

uint32_t ID3dRows(const D3dFormat& format, uint32_t height)
{
    // For block formats a row is a row of blocks, so heights 1 to 4 all give 1.
    return format.blockBytes ? (height + 3) / 4 : height;
}

// The caller gives rows as ID3dRows counts them, block rows for compressed formats. The source
// pitch may be wider than the texels; the output has no gaps, and its own pitch goes to outPitch.
void ID3dConvertToGl(const D3dFormat& format, bool forTarget, const uint8_t* source, uint32_t pitch,
                     uint32_t width, uint32_t rows, std::vector<uint8_t>* out, uint32_t* outPitch)
{
    // Sampled textures leave byte order to the swizzle, but a render target is stored in GL's
    // order, so its 32-bit texels must have red and blue exchanged here.
    const bool swap =
        forTarget && (format.format == D3DFMT_A8R8G8B8 || format.format == D3DFMT_X8R8G8B8);
    const uint32_t bytes = format.blockBytes ? ID3dPitch(format, width) : width * format.bits / 8;
    // A4L4 packs two channels in one byte and GL gets a byte for each, so its rows double in size.
    const uint32_t outBytes = format.convert == D3D_CONVERT_A4L4 ? width * 2 : bytes;
    *outPitch = outBytes;
    out->resize((size_t)outBytes * rows);
    for (uint32_t y = 0; y < rows; ++y)
    {
        const uint8_t* from = source + (size_t)y * pitch;
        uint8_t* to = out->data() + (size_t)y * outBytes;
        if (swap)
        {
            for (uint32_t x = 0; x < width; ++x)
            {
                to[4 * x] = from[4 * x + 2];
                to[4 * x + 1] = from[4 * x + 1];
                to[4 * x + 2] = from[4 * x];
                // The X byte carries no alpha, so an opaque format stores full alpha whatever the
                // source holds.
                to[4 * x + 3] = format.opaque ? 0xFF : from[4 * x + 3];
            }
            continue;
        }
        switch (format.convert)
        {
            case D3D_CONVERT_1555:
            case D3D_CONVERT_4444:
                for (uint32_t x = 0; x < width; ++x)
                {
                    uint16_t v;
                    // Copying through memcpy avoids a misaligned 16-bit read, since neither
                    // pointer nor pitch has to be even.
                    memcpy(&v, from + 2 * x, 2);
                    // Direct3D keeps alpha in the top bits and GL's packed types want it in the
                    // bottom ones, so a rotation by the width of alpha moves it and shifts the
                    // colours up. In 4444, 0xF123 becomes 0x123F; in 1555, 0x8000 becomes 0x0001.
                    // Opaque formats then have the alpha bits forced on.
                    if (format.convert == D3D_CONVERT_1555)
                        v = (uint16_t)(IRotate16(v, 1) | (format.opaque ? 1 : 0));
                    else
                        v = (uint16_t)(IRotate16(v, 4) | (format.opaque ? 0xF : 0));
                    memcpy(to + 2 * x, &v, 2);
                }
                break;
            case D3D_CONVERT_A4L4:
                for (uint32_t x = 0; x < width; ++x)
                {
                    // Luminance is the low nibble and alpha the high one. Multiplying by 17
                    // spreads 0 to 15 over 0 to 255 exactly: 0x8F gives luminance 255 and alpha
                    // 136.
                    to[2 * x] = (uint8_t)((from[x] & 0xF) * 17);
                    to[2 * x + 1] = (uint8_t)((from[x] >> 4) * 17);
                }
                break;
            default:
                // Only the texel bytes are copied, which leaves any padding of the source pitch
                // behind.
                memcpy(to, from, bytes);
                break;
        }
    }
}

// The input rows are tightly packed at 4 bytes a texel and keep their order; bytes of destPitch
// beyond the texels are left untouched.
void ID3dConvertFromGl(const D3dFormat& format, const uint8_t* rgba, uint32_t width, uint32_t rows,
                       uint8_t* dest, uint32_t destPitch)
{
    // Read-backs come as RGBA bytes (glReadPixels' one format every target offers).
    for (uint32_t y = 0; y < rows; ++y)
    {
        const uint8_t* from = rgba + (size_t)y * width * 4;
        uint8_t* to = dest + (size_t)y * destPitch;
        for (uint32_t x = 0; x < width; ++x)
        {
            const uint8_t* p = from + 4 * x;
            switch (format.format)
            {
                case D3DFMT_A8R8G8B8:
                case D3DFMT_X8R8G8B8:
                    to[4 * x] = p[2];
                    to[4 * x + 1] = p[1];
                    to[4 * x + 2] = p[0];
                    to[4 * x + 3] = format.opaque ? 0xFF : p[3];
                    break;
                case D3DFMT_R5G6B5:
                {
                    // Low bits are cut off, not rounded: (255, 128, 0) gives 31, 32 and 0, packed
                    // as 0xFC00.
                    const uint16_t v =
                        (uint16_t)((p[0] >> 3) << 11 | (p[1] >> 2) << 5 | (p[2] >> 3));
                    memcpy(to + 2 * x, &v, 2);
                    break;
                }
                case D3DFMT_X1R5G5B5:
                case D3DFMT_A1R5G5B5:
                {
                    // One bit of alpha remains, so 128 and above counts as opaque and 127 as
                    // clear.
                    const uint32_t a = format.opaque || p[3] >= 128 ? 1 : 0;
                    const uint16_t v =
                        (uint16_t)(a << 15 | (p[0] >> 3) << 10 | (p[1] >> 3) << 5 | (p[2] >> 3));
                    memcpy(to + 2 * x, &v, 2);
                    break;
                }
                case D3DFMT_A4R4G4B4:
                case D3DFMT_X4R4G4B4:
                {
                    const uint32_t a = format.opaque ? 0xF : p[3] >> 4;
                    // The top nibble of each channel is kept: RGBA 0x12, 0x34, 0x56, 0x78 packs to
                    // 0x7135 when the format has alpha and 0xF135 when it is opaque.
                    const uint16_t v =
                        (uint16_t)(a << 12 | (p[0] >> 4) << 8 | (p[1] >> 4) << 4 | (p[2] >> 4));
                    memcpy(to + 2 * x, &v, 2);
                    break;
                }
                default:
                    // Formats without a conversion get zeros, so the caller does not see stale
                    // memory as texels.
                    memset(to + x * format.bits / 8, 0, format.bits / 8);
                    break;
            }
        }
    }
}
