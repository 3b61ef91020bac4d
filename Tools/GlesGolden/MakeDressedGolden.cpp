// The reference program of the dressed character's golden picture: draws the quads of
// DressedScene.h in their items' colours, scaled by the player's height scale about the origin,
// with raw OpenGL ES 3 into an off-screen framebuffer of a Mesa surfaceless context, with the
// camera worked out from the scene's eye, target, up, field of view and far plane, and writes the
// picture (top row first) as a PNG file. The cape's two colours are worked out here from the
// scene's blocks: the colour matrices from their builders' definitions, applied to the end points
// of DXT5 blocks in 16.16 fixed point; blocks decoded, blended (4-bit weights) and encoded again
// with libsquish.
//   MakeDressedGolden <output file>
#include "Tests/Support/DressedScene.h"
#include "Tools/GlesGolden/GoldenGles.h"

#include <squish.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>

using namespace dressedscene;

namespace
{

using Block = std::array<uint8_t, 16>;
using Pixels = std::array<uint8_t, 64>; // 16 pixels, R, G, B, A each

Pixels Decode(const Block& block)
{
    Pixels p{};
    squish::Decompress(p.data(), block.data(), squish::kDxt5);
    return p;
}

Block Encode(const Pixels& p)
{
    Block block{};
    squish::Compress(p.data(), block.data(), squish::kDxt5 | squish::kColourIterativeClusterFit);
    return block;
}

// A colour matrix: rows give the new blue, green and red from the old blue, green, red and an
// offset in 8-bit units.
struct Matrix
{
    float m[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
};

// r becomes a after r.
void Compose(const float a[3][4], Matrix* r)
{
    Matrix out;
    for (int i = 0; i < 3; ++i)
    {
        for (int j = 0; j < 4; ++j)
        {
            float v = j == 3 ? a[i][3] : 0.0f;
            for (int k = 0; k < 3; ++k)
                v += a[i][k] * r->m[k][j];
            out.m[i][j] = v;
        }
    }
    *r = out;
}

// Brightness, contrast, hue, saturation and lightness as one matrix: contrast about 128 with the
// brightness times 256 added, then the chroma plane (two axes orthogonal to grey) rotated by the
// hue and scaled by the saturation, and grey scaled by the lightness.
Matrix AdjustMatrix(const float adjust[5])
{
    const float brightness = adjust[0], contrast = adjust[1], hue = adjust[2],
                saturation = adjust[3], lightness = adjust[4];
    Matrix r;
    if (brightness != 0 || contrast != 1)
    {
        const float offset = 128 * (2 * brightness + 1 - contrast);
        const float bc[3][4] = {
            {contrast, 0, 0, offset}, {0, contrast, 0, offset}, {0, 0, contrast, offset}};
        Compose(bc, &r);
    }
    if (hue != 0 || saturation != 1 || lightness != 1)
    {
        const float pre[3][4] = {{0.707107f, 0, -0.707107f, 0},
                                 {-0.408248f, 0.816497f, -0.408248f, 0},
                                 {0.577350f, 0.577350f, 0.577350f, 0}};
        float post[3][4];
        for (int i = 0; i < 3; ++i)
        {
            for (int j = 0; j < 3; ++j)
                post[i][j] = pre[j][i];
            post[i][3] = 0;
        }
        const float c = std::cos(hue), s = std::sin(hue);
        const float rot[3][4] = {{saturation * c, saturation * s, 0, 0},
                                 {-saturation * s, saturation * c, 0, 0},
                                 {0, 0, lightness, 0}};
        Compose(pre, &r);
        Compose(rot, &r);
        Compose(post, &r);
    }
    return r;
}

unsigned Expand(unsigned v, unsigned bits)
{
    return (v << (8 - bits)) | (v >> (2 * bits - 8));
}

unsigned Reduce(unsigned v, unsigned bits)
{
    const unsigned m = (1u << bits) - 1;
    return (m * v + m + 128) >> 8;
}

// An RGB 565 colour through the matrix in 16.16 fixed point.
uint16_t Transform565(uint16_t c, const Matrix& matrix)
{
    int32_t fixed[3][4];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 4; ++j)
            fixed[i][j] = (int32_t)(matrix.m[i][j] * 65536.0f);
    const int32_t in[3] = {(int32_t)Expand(c & 31, 5), (int32_t)Expand((c >> 5) & 63, 6),
                           (int32_t)Expand(c >> 11, 5)};
    unsigned out[3];
    for (int i = 0; i < 3; ++i)
    {
        int32_t v = fixed[i][0] * in[0] + fixed[i][1] * in[1] + fixed[i][2] * in[2] + fixed[i][3];
        v = v < 0 ? 0 : v > 0xFFFFFF ? 0xFFFFFF : v;
        out[i] = (unsigned)v >> 16;
    }
    return (uint16_t)((Reduce(out[2], 5) << 11) | (Reduce(out[1], 6) << 5) | Reduce(out[0], 5));
}

// The colour adjustment of a DXT5 block: both end points of its colour half transformed, the
// larger kept first, the indices turned round when the end points changed places.
Block AdjustBlock(Block block, const float adjust[5])
{
    const Matrix matrix = AdjustMatrix(adjust);
    const uint16_t c0 = (uint16_t)(block[8] | block[9] << 8),
                   c1 = (uint16_t)(block[10] | block[11] << 8);
    uint16_t n0 = Transform565(c0, matrix), n1 = Transform565(c1, matrix);
    const bool swapped = (n0 < n1) != (c0 < c1);
    if (n0 < n1)
        std::swap(n0, n1);
    block[8] = (uint8_t)n0, block[9] = (uint8_t)(n0 >> 8), block[10] = (uint8_t)n1,
    block[11] = (uint8_t)(n1 >> 8);
    if (n0 == n1)
        std::memset(&block[12], 0, 4);
    else if (swapped)
        for (int i = 12; i < 16; ++i)
            block[i] ^= 0x55;
    return block;
}

// The two-mask alpha split, lower mask: alpha a becomes 2a below 128, else 255.
Block UnpackLower(const Block& block)
{
    Pixels p = Decode(block);
    for (int i = 0; i < 16; ++i)
        p[4 * i + 3] = p[4 * i + 3] < 128 ? (uint8_t)(2 * p[4 * i + 3]) : 255;
    return Encode(p);
}

unsigned Blend4(unsigned weight, unsigned v)
{
    return weight <= 7 ? (v * weight + 8) / 15 : v - Blend4(15 - weight, v);
}

enum : unsigned
{
    KEEP_DEST_ALPHA = 1,
    KEEP_DEST_RGB = 2,
};

// The source block drawn over the destination block: colours weighed by the source alpha in
// sixteen steps, alpha the larger of the two, either half of the destination kept when asked.
Block BlendOver(const Block& source, const Block& dest, unsigned keep)
{
    const Pixels s = Decode(source);
    Pixels d = Decode(dest);
    for (int i = 0; i < 16; ++i)
    {
        const unsigned as = s[4 * i + 3], ad = d[4 * i + 3];
        const unsigned weight = (as * 15 + 128) / 255;
        if (!(keep & KEEP_DEST_RGB))
            for (int c = 0; c < 3; ++c)
                d[4 * i + c] =
                    (uint8_t)(Blend4(weight, s[4 * i + c]) + Blend4(15 - weight, d[4 * i + c]));
        if (!(keep & KEEP_DEST_ALPHA))
            d[4 * i + 3] = (uint8_t)(as > ad ? as : ad);
    }
    return Encode(d);
}

// The cape's colour (ARGB, opaque) over one block of its texture: the base tinted by the team
// colour; a copy of the base taking the pattern's alpha (the alpha half of the block), tinted by
// the pattern's colour and blended over with the destination's alpha kept; the finish layer put
// in with the destination's colour kept, adjusted by the finish's row, unpacked, and blended over
// with the destination's alpha kept. (The emblem lies away from the blocks asked for.)
uint32_t CapeColour(const Block& base, const Block& pattern, const Block& finish)
{
    Block dest = AdjustBlock(base, TEAM_ADJUST);
    Block work = base;
    std::memcpy(work.data(), pattern.data(), 8);
    dest = BlendOver(AdjustBlock(work, PATTERN_ADJUST), dest, KEEP_DEST_ALPHA);
    dest = BlendOver(finish, dest, KEEP_DEST_RGB);
    const Block layer = UnpackLower(AdjustBlock(finish, FINISH_ADJUST));
    dest = BlendOver(layer, dest, KEEP_DEST_ALPHA);
    const Pixels p = Decode(dest);
    return 0xFF000000u | (uint32_t)p[0] << 16 | (uint32_t)p[1] << 8 | p[2];
}

} // namespace

int main(int argc, char** argv)
{
    CGlesContext gles;
    int status = 0;
    const GLuint program = GoldenColourStart(argc, argv, gles, &status);
    if (!program)
        return status;
    CGoldenTriangles triangles({EYE[0], EYE[1], EYE[2]}, {TARGET[0], TARGET[1], TARGET[2]},
                               {UP[0], UP[1], UP[2]}, FOV, (double)WIDTH / HEIGHT, FAR);
    const double s = SCALE;
    for (const Quad& q : QUADS)
        triangles.Quad({q.x0 * s, 0, q.bottom * s}, {q.x1 * s, 0, q.bottom * s},
                       {q.x1 * s, 0, q.top * s}, {q.x0 * s, 0, q.top * s}, q.argb);
    const std::vector<uint8_t> base = CapeBlocks(CAPE_LAYER_BASE), finish = CapeBlocks(CAPE_LAYER_FINISH),
                               pattern = CapeBlocks(CAPE_LAYER_PATTERN);
    for (const CapeQuad& q : CAPE_QUADS)
    {
        // The block under the quad's texture point.
        const unsigned bx = (unsigned)(q.u * CAPE_WIDTH) / 4,
                       by = (unsigned)(q.v * CAPE_HEIGHT) / 4;
        const size_t at = ((size_t)by * (CAPE_WIDTH / 4) + bx) * 16;
        Block b, p, f;
        std::memcpy(b.data(), &base[at], 16);
        std::memcpy(p.data(), &pattern[at], 16);
        std::memcpy(f.data(), &finish[at], 16);
        const uint32_t argb = CapeColour(b, p, f);
        printf("cape at (%.2f, %.2f): %08X\n", q.u, q.v, argb);
        triangles.Quad({q.x0 * s, CAPE_Y * s, q.bottom * s}, {q.x1 * s, CAPE_Y * s, q.bottom * s},
                       {q.x1 * s, CAPE_Y * s, q.top * s}, {q.x0 * s, CAPE_Y * s, q.top * s}, argb);
    }
    return GoldenWrite(argv[1],
                       GoldenDrawTriangles(program, triangles.Data(), WIDTH, HEIGHT, CLEAR))
               ? 0
               : 1;
}
