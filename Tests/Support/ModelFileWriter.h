// Model files written from their chunk layouts, for tests, fuzz seeds, benchmarks and content
// generators: a model described by its decoded values, written as the packed file that the file
// servers deliver (chunks 3000-3009) and as the expanded file and collision file that the client
// makes of it (4000-4014). The packed codes (packed normals, run-coded texture coordinates,
// delta-of-delta key times, delta-coded rotation angles) are encoded here; the expanded writer
// decodes them by the published formulas, so a packed file and its expanded file describe the same
// model. Level-of-detail lists and coarse cloth meshes are not computed: the expanded writer writes
// the lists a description gives and cloths of one level.
//
// Header-only and standard C++ only, so that any program can use it. Nothing is validated: a
// description may break every rule of the format on purpose.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace mdlfile
{

using Bytes = std::vector<uint8_t>;

// ---- Byte writer -------------------------------------------------------------------------------

struct Out
{
    // Writers with raw byte ranges insert into this buffer directly. It grows only at the end, so
    // an offset taken from size() stays valid for a later put32.
    Bytes b;
    // Keeps the low 8 bits and drops the rest without notice. Counts passed as 32-bit values
    // therefore wrap: 256 items in a byte-wide count are written as 0.
    void u8(uint32_t v) { b.push_back((uint8_t)v); }
    // Low byte first, whatever the host's byte order: 0x1234 becomes 34 12. Bits above the
    // sixteenth are lost in the two u8 calls.
    void u16(uint32_t v)
    {
        u8(v);
        u8(v >> 8);
    }
    void u32(uint32_t v)
    {
        u16(v);
        u16(v >> 16);
    }
    // Copies the bit pattern instead of converting the value, so 1.0f is written as 00 00 80 3F
    // and a NaN or a negative zero keeps its bits.
    void f32(float v)
    {
        uint32_t w;
        std::memcpy(&w, &v, 4);
        u32(w);
    }
    // The argument must not be this object's own buffer, because a vector cannot insert a range of
    // itself.
    void bytes(const Bytes& v) { b.insert(b.end(), v.begin(), v.end()); }
    // n counts 32-bit words, not bytes. Fixed-size records go through here, so the array length in
    // the description sets the record size in the file.
    void words(const uint32_t* w, size_t n)
    {
        for (size_t i = 0; i < n; ++i)
            u32(w[i]);
    }
    // No length is written. The closing zero unit marks the end, so an empty name takes two bytes
    // and a zero inside a name would cut it short for a reader.
    void str16(const std::u16string& s)
    {
        for (char16_t c : s)
            u16(c);
        u16(0);
    }
    size_t size() const { return b.size(); }
    // Overwrites four bytes already written, low byte first, and does not grow the buffer: at + 4
    // must not exceed size(). EffectFile reserves zeros and fills in its offsets this way.
    void put32(size_t at, uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            b[at + i] = (uint8_t)(v >> (8 * i));
    }
};

// Gives the word that f32 would write, for records and value tracks whose floats are stored among
// plain words: FloatBits(1.0f) is 0x3F800000.
inline uint32_t FloatBits(float f)
{
    uint32_t w;
    std::memcpy(&w, &f, 4);
    return w;
}

// ---- Containers --------------------------------------------------------------------------------

// The signature 'f', 'f', 's', 't', the type byte, then {id, bytes, data} per non-empty chunk.
inline Bytes Container(uint8_t type, const std::vector<std::pair<uint32_t, Bytes>>& chunks)
{
    Out o;
    // These five bytes are the whole file header, and Chunks starts its walk just after them.
    o.bytes({'f', 'f', 's', 't', type});
    for (const auto& [id, data] : chunks)
    {
        // Callers list every chunk id they know and give empty bytes for what the model lacks.
        // Skipping those here keeps the chunk out of the file altogether, rather than present with
        // size 0.
        if (data.empty())
            continue;
        o.u32(id);
        // The size covers the data alone, not the id and size words, and no padding follows, so
        // the next chunk can start at an odd offset.
        o.u32((uint32_t)data.size());
        o.bytes(data);
    }
    return o.b;
}

// The chunks of a container in file order (a later chunk of one id replaces an earlier one).
inline std::map<uint32_t, Bytes> Chunks(const Bytes& file)
{
    // The map is keyed by id, so iterating over the result gives ascending ids even where the file
    // has another order, as Expanded does with 4001 last.
    std::map<uint32_t, Bytes> chunks;
    // Skips the signature and the type byte without looking at them.
    size_t at = 5;
    // A tail shorter than the 8 header bytes ends the walk, and a file too short for one header
    // gives an empty map.
    while (at + 8 <= file.size())
    {
        uint32_t id, bytes;
        // The copy takes the host's byte order, which agrees with the low-byte-first order of Out
        // on a little-endian machine.
        std::memcpy(&id, &file[at], 4);
        std::memcpy(&bytes, &file[at + 4], 4);
        at += 8;
        // Compared with the bytes that remain, not as at + bytes, so that a huge size cannot
        // overflow the sum. The subtraction cannot wrap because the loop condition has left at
        // within the file. Chunks read so far are kept.
        if (bytes > file.size() - at)
            break;
        chunks[id] = Bytes(file.begin() + (ptrdiff_t)at, file.begin() + (ptrdiff_t)(at + bytes));
        at += bytes;
    }
    return chunks;
}

// ---- Codes -------------------------------------------------------------------------------------

// A packed direction: a = (x + 1) 65535 / 2, b = (y + 1) 32767 / 2 with bit 15 for z < 0.
inline std::pair<uint16_t, uint16_t> PackDirection(float x, float y, float z)
{
    // Clamping comes before the narrowing cast, so a component slightly outside -1 to 1 lands on
    // the end of the range instead of wrapping to the other side. Halves round away from zero.
    const auto clampRound = [](double v, double hi) { return (uint16_t)std::lround(std::min(std::max(v, 0.0), hi)); };
    // Zero lies between two codes: (0 + 1) * 65535 / 2 is 32767.5, which rounds to 32768. In the
    // same way y = 0 gives 16383.5 and so 16384.
    const uint16_t a = clampRound((x + 1.0) * 65535.0 / 2.0, 65535);
    const uint16_t b = clampRound((y + 1.0) * 32767.0 / 2.0, 32767);
    // Of z only the sign is kept, and its size is rebuilt from x and y, so the input should have
    // unit length. (0, 0, 1) packs to 32768, 16384 and (0, 0, -1) to 32768, 49152.
    return {a, (uint16_t)(b | (z < 0 ? 0x8000 : 0))};
}

// The decoding of the format (single-precision constants 2/65535, 2/32767).
inline std::array<float, 3> UnpackDirection(uint16_t a, uint16_t b)
{
    // Codes do not reproduce zero exactly: 32768 decodes to about 0.000015. Compare decoded
    // directions with a tolerance.
    const float x = (float)a * (2.0f / 65535.0f) - 1.0f;
    const float y = (float)(b & 0x7FFF) * (2.0f / 32767.0f) - 1.0f;
    // Rounding can put x and y just outside the unit circle. The min keeps the root's argument at
    // zero or more, so z becomes 0 instead of NaN.
    float z = std::sqrt(1.0f - std::min(x * x + y * y, 1.0f));
    if (b & 0x8000)
        z = -z;
    return {x, y, z};
}

// A signed delta against previous: 1 to 3 bytes (6, 7 and 3 magnitude bits; bit 6 of the first
// byte subtracts).
inline void SignedDelta(Out* o, uint16_t value, uint16_t previous)
{
    // Taken in int, the difference runs from -65535 to 65535, and its magnitude needs at most 16
    // bits: the 6 + 7 + 3 of the longest form.
    const int diff = (int)value - (int)previous;
    uint32_t magnitude = (uint32_t)std::abs(diff);
    const uint8_t sign = diff < 0 ? 0x40 : 0;
    // One byte with bit 7 clear, which means that no byte follows. Going from 8 to 5 gives a
    // magnitude of 3 with the subtract bit: 0x43. No change gives 0x00.
    if (magnitude < 0x40)
        o->u8(sign | magnitude);
    else if (magnitude < 0x2000)
    {
        // Bit 7 announces another byte, and the low bits come first. From 32768 to 40000 the
        // magnitude is 7232: its low six bits are 0 and 7232 >> 6 is 113, so the bytes are 80 71.
        o->u8(0x80 | sign | (magnitude & 0x3F));
        o->u8(magnitude >> 6);
    }
    else
    {
        // From 0 to 32768 the low 13 bits are 0 and the top part is 4, so the bytes are 80 80 04.
        // The last byte needs no continuation bit, as at most three bits are left for it.
        o->u8(0x80 | sign | (magnitude & 0x3F));
        o->u8(0x80 | ((magnitude >> 6) & 0x7F));
        o->u8(magnitude >> 13);
    }
}

// Non-decreasing values, each coded as its change from the prediction last1 + (last1 - last2):
// 1 to 5 bytes (6, 7, 7, 7, 5 magnitude bits; bit 6 of the first byte adds).
inline void DeltaDelta(Out* o, const std::vector<uint32_t>& values)
{
    // With both set to zero the first value is coded as itself, and the second is predicted as
    // twice the first.
    uint32_t last1 = 0, last2 = 0;
    for (uint32_t v : values)
    {
        // Evenly spaced values cost one byte each once the step is known: for 0, 10, 20 the
        // predictions are 0, 0 and 20, and the bytes are 40 4A 40. The arithmetic is unsigned and
        // wraps modulo 2^32, so a decoder has to wrap as well.
        const uint32_t predicted = last1 + (last1 - last2);
        // An exact hit counts as an addition of zero and is written as 0x40, not 0x00.
        const bool add = v >= predicted;
        uint32_t magnitude = add ? v - predicted : predicted - v;
        // Bit 7 is still clear here and is added below if more bits remain. For 50000 after a
        // single 0 the bytes are D0 8D 06: 16 in the low six bits, then 13, then 6.
        uint8_t first = (add ? 0x40 : 0) | (magnitude & 0x3F);
        magnitude >>= 6;
        if (!magnitude)
            o->u8(first);
        else
        {
            o->u8(first | 0x80);
            for (int k = 0; k < 3; ++k)
            {
                // After the first six bits 26 are left. Three groups of seven take 21 of them, and
                // the last five go into a fifth byte.
                const uint8_t part = magnitude & 0x7F;
                magnitude >>= 7;
                if (!magnitude)
                {
                    o->u8(part);
                    break;
                }
                o->u8(part | 0x80);
                // After the third group whatever remains fits in five bits, so this byte closes
                // the value and carries no continuation bit.
                if (k == 2)
                    o->u8(magnitude);
            }
        }
        // The older value must be moved on first. In the other order both would hold v, and each
        // prediction would merely repeat the last value.
        last2 = last1;
        last1 = v;
    }
}

// The quaternion {x, y, z, w} of three angle codes: angles a * 2 pi / 65535 - pi, the matrix
// X(alpha) Y(beta) Z(gamma) and the standard conversion, in the hemisphere of `previous` (w >= 0
// for the first key).
inline std::array<float, 4> RotationQuaternion(uint16_t a, uint16_t b, uint16_t c,
                                               const std::array<float, 4>* previous)
{
    // Half a turn lies between two codes, so 32768 decodes to about 0.00005 radians rather than 0,
    // and a rest pose is only nearly the identity.
    const float step = 9.587526e-05f, pi = 3.14159265f;
    const float al = (float)a * step - pi, be = (float)b * step - pi, ga = (float)c * step - pi;
    const float ca = std::cos(al), sa = std::sin(al), cb = std::cos(be), sb = std::sin(be);
    const float cg = std::cos(ga), sg = std::sin(ga);
    // The rows are laid out for row vectors, the transpose of the column-vector form. The order of
    // the differences below, such as m[1][2] - m[2][1], depends on this layout, so the matrices
    // and the conversion have to change together.
    const float X[3][3] = {{1, 0, 0}, {0, ca, sa}, {0, -sa, ca}};
    const float Y[3][3] = {{cb, 0, -sb}, {0, 1, 0}, {sb, 0, cb}};
    const float Z[3][3] = {{cg, sg, 0}, {-sg, cg, 0}, {0, 0, 1}};
    float XY[3][3], m[3][3];
    // Matrix products do not commute: X times Y has to be formed before Z is multiplied on the
    // right, or the same three codes would give another rotation.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            XY[i][j] = X[i][0] * Y[0][j] + X[i][1] * Y[1][j] + X[i][2] * Y[2][j];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            m[i][j] = XY[i][0] * Z[0][j] + XY[i][1] * Z[1][j] + XY[i][2] * Z[2][j];
    std::array<float, 4> q;
    // The trace equals 4w² - 1. When it is positive, w is larger than one half in size and can be
    // divided by without losing precision.
    const float t = m[0][0] + m[1][1] + m[2][2];
    if (t > 0)
    {
        const float r = std::sqrt(t + 1);
        const float k = 0.5f / r;
        // r is 2w, so r / 2 is the last element and the differences divided by 2r give the vector
        // part.
        q = {(m[1][2] - m[2][1]) * k, (m[2][0] - m[0][2]) * k, (m[0][1] - m[1][0]) * k, r / 2};
    }
    else if (m[0][0] >= m[1][1] && m[0][0] >= m[2][2])
    {
        // With a small w the largest diagonal entry picks the component to divide by. Here that is
        // x. A half turn about x has the diagonal 1, -1, -1, so r is 2 and x is 1.
        const float r = std::sqrt(1 + m[0][0] - m[1][1] - m[2][2]);
        // Guards the division: a root of exactly zero makes the other three components zero
        // instead of infinite.
        const float k = r ? 0.5f / r : 0;
        q = {r / 2, (m[1][0] + m[0][1]) * k, (m[2][0] + m[0][2]) * k, (m[1][2] - m[2][1]) * k};
    }
    else if (m[2][2] >= m[1][1])
    {
        // z is tried before y, so a tie between those two comes here. The order of the tests
        // decides which of two equally valid formulas runs, and with it the last bits of the
        // result.
        const float r = std::sqrt(1 + m[2][2] - m[0][0] - m[1][1]);
        const float k = r ? 0.5f / r : 0;
        q = {(m[2][0] + m[0][2]) * k, (m[2][1] + m[1][2]) * k, r / 2, (m[0][1] - m[1][0]) * k};
    }
    else
    {
        const float r = std::sqrt(1 + m[1][1] - m[0][0] - m[2][2]);
        const float k = r ? 0.5f / r : 0;
        q = {(m[1][0] + m[0][1]) * k, r / 2, (m[2][1] + m[1][2]) * k, (m[2][0] - m[0][2]) * k};
    }
    // q and -q are the same rotation. Picking the one with a non-negative dot product against the
    // previous key keeps neighbouring keys in one hemisphere, so that blending between them takes
    // the short way round. A dot product of zero leaves q as it is.
    const bool negate = previous ? q[0] * (*previous)[0] + q[1] * (*previous)[1] +
                                           q[2] * (*previous)[2] + q[3] * (*previous)[3] <
                                       0
                                 : q[3] < 0;
    if (negate)
        q = {-q[0], -q[1], -q[2], -q[3]};
    return q;
}

// ---- Names -------------------------------------------------------------------------------------

// A name list: packed with the version word 1, expanded without.
inline Bytes NameList(const std::vector<std::u16string>& names, bool packed)
{
    Out o;
    if (packed)
        o.u32(1);
    // The count is written even when it is zero, so an empty list still gives four or eight bytes,
    // which Container would keep. Callers that want no chunk test for emptiness themselves.
    o.u32((uint32_t)names.size());
    for (const std::u16string& n : names)
        o.str16(n);
    return o.b;
}

// The archive name of a file id: two characters, (id - 1) % 65280 + 256 and (id - 1) / 65280 + 256.
inline std::u16string ArchiveName(uint32_t id)
{
    // Ids start at 1, since 0 would wrap in the subtraction. Id 1 gives 256, 256; id 65280 gives
    // 65535, 256; id 65281 gives 256, 257. The added 256 keeps the first character from being the
    // zero that ends a str16 string.
    return {(char16_t)((id - 1) % 65280 + 256), (char16_t)((id - 1) / 65280 + 256)};
}

// ---- Geometry ----------------------------------------------------------------------------------

struct Light
{
    uint8_t kind = 0;
    uint8_t rgb[3] = {255, 255, 255};
    float intensity = 1, nearRange = 0, farRange = 0;
    float vector[3] = {0, 0, 0};
};

// Key times in seconds, as the file holds them.
struct LightAnim
{
    uint32_t lightId = 1, word1 = 0;
    std::vector<float> colorTimes;
    // One colour per entry of colorTimes. Only the number of times is written, so a list of
    // another length would shift everything that follows it in the file.
    std::vector<std::array<uint8_t, 3>> colors;
    // Three pairs of a time list and a value list. As with the colours, the two lists of a pair
    // must be equally long because just the times are counted.
    std::vector<float> intensityTimes, intensities, nearTimes, nears, farTimes, fars;
};

// The fields of a shader do not stay together in the file: WriteMaterials writes one array per
// field, running over the shaders of all layered materials in order.
struct Shader
{
    uint16_t flags = 0;
    // Signed here but written as one byte, so -1 appears as 0xFF.
    int8_t textureArray = 0;
    uint32_t transformHash = 0;
    uint8_t blend = 0;
    uint8_t textureRef = 0;
    uint8_t blit = 0; // written only with a blit word
};

// Its record is 8 bytes and holds the number of its shaders but not where they start. That
// position is the sum of the counts of the materials before it.
struct LayeredMtl
{
    uint8_t flags = 0, kind = 0;
    uint32_t word = 0;
    uint8_t pixelShader = 0;
    std::vector<Shader> shaders;
};

// File shader flags of a layer modulated by the lit vertex colour: bit 1 (modulate by the
// argument) with bit 3 (the argument is the diffuse colour). Without them a layer shows its
// texture as it stands, whatever the lights.
constexpr uint16_t SHADER_FLAGS_LIT = 0x2 | 0x8;

// A layered material of one shader drawing texture path 0 (lit when shaderFlags says so).
inline LayeredMtl OneTextureMtl(uint8_t kind = 0, uint16_t shaderFlags = 0)
{
    // The remaining fields keep their defaults, so the shader has no transform and blend 0, and
    // the material needs pixelShader set by the caller if 0 is not wanted.
    LayeredMtl m;
    m.kind = kind;
    Shader s;
    s.flags = shaderFlags;
    s.textureRef = 0;
    m.shaders = {s};
    return m;
}

// Flattened like Shader: flags, refs and blit bytes become separate arrays. The blit byte is
// written only when the geometry's blitWord is not zero.
struct BinaryTexture
{
    uint16_t flags = 0;
    uint8_t ref = 0, blit = 0;
};

struct BinaryConst
{
    uint32_t a = 0, b = 0;
    // Written as bytes with a closing zero and no length, so the name must not contain a zero byte
    // itself.
    std::string name;
};

// Gives a 9-byte record followed elsewhere by its parts. Its three list sizes are written as
// bytes, so each list can hold at most 255 entries.
struct BinaryMtl
{
    uint8_t flags = 0, amatPath = 0;
    uint32_t word = 0;
    std::vector<BinaryTexture> textures;
    std::vector<BinaryConst> consts;
    std::vector<std::pair<uint32_t, uint32_t>> uvAnims; // value A, value B
};

// Three full words per seam in both file forms, 12 bytes.
struct Seam
{
    uint32_t vertex, keyA, keyB;
};

// A geoset by its decoded values. Directions are given packed (two u16 each); texture
// coordinates as fractions and runs of integer parts (SetTexCoords makes them from floats).
struct Geoset
{
    uint32_t flags = 0; // 0x2, 0x4 and 0x20 as given; 0x8 and 0x10 from the tangent arrays
    // A full word in the packed form but 16 bits in the expanded one, so values above 65535 do not
    // survive expansion.
    uint32_t material = 0;
    std::vector<uint16_t> indices;
    // Three floats per vertex. VertexCount derives from this list, and the other per-vertex arrays
    // have to match it.
    std::vector<float> positions;
    std::vector<uint16_t> normals; // two per vertex
    // Empty means that the geoset has none, which also clears the matching flag and layout bits.
    // Otherwise there must be two codes per vertex, because the expanded writer indexes them by
    // vertex.
    std::vector<uint16_t> tangents, bitangents;
    unsigned setCount = 0;
    // setCount times VertexCount pairs: vertex i of set s is pair s * V + i.
    std::vector<uint16_t> fractions; // (fu, fv) per coordinate, set-major
    // runsU[k] consecutive coordinates share the integer part intsU[k]. The u and v runs are
    // independent of each other, and a run may continue from one set into the next.
    std::vector<uint16_t> runsU, runsV;
    std::vector<int16_t> intsU, intsV;
    // Vertices are stored group by group, so these counts alone say which group a vertex is in:
    // with {8, 8}, vertices 0 to 7 are in group 0 and 8 to 15 in group 1.
    std::vector<uint16_t> groupVertexCounts;
    // Parallel to groupVertexCounts, whose size is the one group count written. Counts {1, 2} over
    // transforms {1, 2, 3} give the first group transform 1 and the second 2 and 3.
    std::vector<uint8_t> groupTransformCounts;
    std::vector<uint8_t> transforms;
    std::vector<Seam> seams;
    // Expanded only: the reduced lists (empty: the same as the level before).
    std::vector<uint16_t> lod1, lod2;

    // Integer division, so one or two stray floats at the end do not count as a vertex, though the
    // writers that copy the whole list still write them.
    unsigned VertexCount() const { return (unsigned)(positions.size() / 3); }
};

// Texture coordinates from floats (set-major, setCount x V pairs): fraction round(frac x 65535)
// and runs of equal integer parts.
inline void SetTexCoords(Geoset* g, unsigned setCount, const std::vector<float>& uv)
{
    // Everything is cleared first, so a geoset can be given new coordinates after it was built, as
    // EverySection does with its grid.
    g->setCount = setCount;
    g->fractions.clear();
    g->runsU.clear();
    g->runsV.clear();
    g->intsU.clear();
    g->intsV.clear();
    // Extends the last run while the integer part repeats. A run length is 16 bits, so a full run
    // is closed and another opened with the same integer: 70000 equal parts become runs of 65535
    // and 4465.
    const auto addRun = [](std::vector<uint16_t>* runs, std::vector<int16_t>* ints, int16_t part)
    {
        if (!ints->empty() && ints->back() == part && runs->back() < 0xFFFF)
            ++runs->back();
        else
        {
            ints->push_back(part);
            runs->push_back(1);
        }
    };
    // An odd float at the end has no partner and is ignored.
    for (size_t i = 0; i + 1 < uv.size(); i += 2)
    {
        const float u = uv[i], v = uv[i + 1];
        // floor, not truncation, keeps the fraction non-negative below zero: -0.25 becomes the
        // integer -1 and the fraction 0.75, coded as 49151.
        const double fu = std::floor(u), fv = std::floor(v);
        // A fraction just below 1 can round up to 65535, which decodes to a full 1.0 and so meets
        // the next integer without a jump. An exact 1.0 is stored as the integer 1 with fraction
        // 0.
        g->fractions.push_back((uint16_t)std::lround((u - fu) * 65535.0));
        g->fractions.push_back((uint16_t)std::lround((v - fv) * 65535.0));
        // Integer parts are stored in 16 signed bits, so coordinates have to lie from -32768 up to
        // just under 32768.
        addRun(&g->runsU, &g->intsU, (int16_t)fu);
        addRun(&g->runsV, &g->intsV, (int16_t)fv);
    }
}

// Packed directions from float triples.
inline std::vector<uint16_t> PackDirections(const std::vector<float>& xyz)
{
    std::vector<uint16_t> out;
    // An incomplete triple at the end is dropped, and an empty input gives an empty list, which
    // the geoset writers take as absent.
    for (size_t i = 0; i + 2 < xyz.size(); i += 3)
    {
        const auto [a, b] = PackDirection(xyz[i], xyz[i + 1], xyz[i + 2]);
        out.push_back(a);
        out.push_back(b);
    }
    return out;
}

struct PosMesh
{
    uint32_t key = 0; // keyed meshes only
    std::vector<uint16_t> indices;
    std::vector<float> positions;
};

// A cloth by its packed fields; the expanded writer makes one level of it.
struct Cloth
{
    // Four bytes per count and per transform here, unlike the byte-wide lists of a geoset.
    std::vector<uint32_t> groupTransformCounts;
    std::vector<uint32_t> transforms;
    uint32_t material = 0;
    uint8_t flags = 0x02;
    float word13 = 0;
    uint8_t rigidness = 8, bend = 0, uvCount = 0;
    // The pinned vertices are the first lockCount ones. The expanded writer relies on this order
    // when it tells pinned from free by index alone, and the number must not exceed VertexCount.
    uint16_t lockCount = 0;
    std::vector<uint32_t> lockData; // per vertex with flag 0x40, else per pinned vertex
    std::vector<float> vertices;    // (3 + 2 uvCount) floats each
    std::vector<uint16_t> indices;
    std::vector<std::array<uint32_t, 9>> bones;
    // Vertex index and amount, where 255 stands for 1.0 in the expanded file.
    std::vector<std::pair<uint16_t, uint8_t>> softLocks;

    // Counted in floats, not bytes: 3 without texture coordinates, 5 with one pair. It is at least
    // 3, so VertexCount cannot divide by zero.
    unsigned Stride() const { return 3 + 2u * uvCount; }
    unsigned VertexCount() const { return (unsigned)(vertices.size() / Stride()); }
};

// The one input of both PackedGeometry and ExpandedGeometry. Most counts are derived from the
// lists, but those inside the lightning and cloud words are given by hand and have to agree with
// the lists beside them.
struct Geometry
{
    // A non-zero blitWord makes WriteMaterials add a blit byte for each shader and each binary
    // texture. The header carries the word, so a reader can tell whether those arrays are there.
    uint32_t version = 38, word4 = 0, word20 = 0, modelSig = 0, visSig = 0, flags = 0, blitWord = 0;
    float lod1 = 0, lod2 = 0;
    // Marks section 0x1 and makes the expanded geosets store a group word per vertex even when
    // they have a single group.
    bool forceGroup = false;
    uint32_t extraSections = 0; // sections to mark though empty
    std::vector<Light> lights;
    std::vector<LightAnim> lightAnims;
    std::vector<LayeredMtl> layered;
    std::vector<BinaryMtl> binary;
    std::vector<Cloth> cloths;
    std::vector<std::array<uint32_t, 12>> lightningSystems; // words 10 and 11: source, target counts
    // One list for all systems. They take their sources from it in order, so the sum of word 10
    // over the systems should equal its size, and likewise word 11 for the targets.
    std::vector<std::array<uint32_t, 6>> lightningSources;
    std::vector<std::array<uint32_t, 4>> lightningTargets;
    std::vector<Geoset> geosets;
    std::vector<PosMesh> posMeshes, keyedMeshes;
    std::vector<std::array<uint32_t, 4>> streakEmitters;
    std::vector<std::array<uint32_t, 21>> streakSystems;
    std::vector<std::vector<std::pair<uint32_t, uint32_t>>> visLists;
    std::vector<std::array<uint32_t, 22>> clouds; // words 20 and 21: emitter, obstacle counts
    std::vector<std::array<uint32_t, 20>> emitters;
    // Planes, drags and types are parallel lists and the file counts only the planes, so all three
    // need the same length.
    std::vector<std::array<float, 4>> obstaclePlanes;
    std::vector<float> obstacleDrags;
    std::vector<uint32_t> obstacleTypes;

    uint32_t Sections() const
    {
        // Extra bits are added to what the lists imply and cannot take a bit away. Materials have
        // no bit here, because the header counts them.
        uint32_t s = extraSections | (forceGroup ? 0x1 : 0);
        s |= lights.empty() ? 0 : 0x2;
        s |= clouds.empty() ? 0 : 0x4;
        s |= geosets.empty() ? 0 : 0x8;
        s |= posMeshes.empty() ? 0 : 0x10;
        s |= cloths.empty() ? 0 : 0x20;
        s |= lightAnims.empty() ? 0 : 0x40;
        s |= lightningSystems.empty() ? 0 : 0x80;
        s |= visLists.empty() ? 0 : 0x100;
        // Either list alone is enough to mark the section, and both counts are then written, one
        // of them possibly zero.
        s |= streakEmitters.empty() && streakSystems.empty() ? 0 : 0x200;
        s |= keyedMeshes.empty() ? 0 : 0x400;
        return s;
    }
    unsigned ShaderCount() const
    {
        unsigned n = 0;
        for (const LayeredMtl& m : layered)
            n += (unsigned)m.shaders.size();
        return n;
    }
};

// Twelve words' worth of fields, used unchanged by both forms. The part totals are summed over all
// binary materials because WriteMaterials stores those parts in arrays shared by the materials.
inline void WriteHeader48(Out* o, const Geometry& g)
{
    unsigned textures = 0, consts = 0, uvAnims = 0;
    for (const BinaryMtl& m : g.binary)
    {
        textures += (unsigned)m.textures.size();
        consts += (unsigned)m.consts.size();
        uvAnims += (unsigned)m.uvAnims.size();
    }
    o->u32(g.version);
    o->u32(g.word4);
    o->u32(g.Sections());
    o->u32(g.modelSig);
    o->u32(g.visSig);
    o->u32(g.word20);
    o->u8((uint32_t)g.layered.size());
    o->u8((uint32_t)g.binary.size());
    // The widths differ: totals of constants and UV animations take 16 bits, while shaders and
    // textures take 8 and wrap past 255.
    o->u16(consts);
    o->u8(g.ShaderCount());
    o->u8(textures);
    o->u16(uvAnims);
    o->u32(g.blitWord);
    o->u32(g.flags);
    o->f32(g.lod1);
    o->f32(g.lod2);
}

// 28 bytes per light: four single bytes followed by six floats.
inline void WriteLight(Out* o, const Light& l)
{
    o->u8(l.kind);
    o->u8(l.rgb[0]);
    o->u8(l.rgb[1]);
    o->u8(l.rgb[2]);
    o->f32(l.intensity);
    o->f32(l.nearRange);
    o->f32(l.farRange);
    for (float v : l.vector)
        o->f32(v);
}

// The four key counts come first, then the lists. Colours take three bytes a key with no padding,
// so two colour keys put the floats after them on an address that is not a multiple of four.
inline void WriteLightAnim(Out* o, const LightAnim& a)
{
    o->u32(a.lightId);
    o->u32(a.word1);
    o->u32((uint32_t)a.colorTimes.size());
    o->u32((uint32_t)a.intensityTimes.size());
    o->u32((uint32_t)a.nearTimes.size());
    o->u32((uint32_t)a.farTimes.size());
    for (float t : a.colorTimes)
        o->f32(t);
    for (const auto& c : a.colors)
        for (uint8_t v : c)
            o->u8(v);
    // Each times list is directly followed by its values, in the order intensity, near, far.
    for (const auto* list : {&a.intensityTimes, &a.intensities, &a.nearTimes, &a.nears, &a.farTimes, &a.fars})
        for (float v : *list)
            o->f32(v);
}

// Writes one array per field instead of one record per shader. It runs for every geometry, as no
// section bit covers materials, and without materials it writes nothing.
inline void WriteMaterials(Out* o, const Geometry& g)
{
    for (const LayeredMtl& m : g.layered)
    {
        o->u8(m.flags);
        o->u8(m.kind);
        o->u32(m.word);
        o->u8(m.pixelShader);
        o->u8((uint32_t)m.shaders.size());
    }
    // One flat list fixes the order, material by material and shader by shader, so that all the
    // arrays below line up by index. The pointers go into g, which does not change during the
    // call.
    std::vector<const Shader*> shaders;
    for (const LayeredMtl& m : g.layered)
        for (const Shader& s : m.shaders)
            shaders.push_back(&s);
    for (const Shader* s : shaders)
        o->u16(s->flags);
    for (const Shader* s : shaders)
        o->u8((uint8_t)s->textureArray);
    for (const Shader* s : shaders)
        o->u32(s->transformHash);
    for (const Shader* s : shaders)
        o->u8(s->blend);
    for (const Shader* s : shaders)
        o->u8(s->textureRef);
    // Must test the same word that the header stores: a reader has nothing else to tell it whether
    // these bytes follow.
    if (g.blitWord)
        for (const Shader* s : shaders)
            o->u8(s->blit);

    // Binary materials: byte 6 of a record is its texture count, byte 8 its UV animation count.
    for (const BinaryMtl& m : g.binary)
    {
        o->u8(m.flags);
        o->u8(m.amatPath);
        o->u32(m.word);
        // These three bytes are what lets a reader hand out the shared arrays below, taking each
        // material's share in turn.
        o->u8((uint32_t)m.textures.size());
        o->u8((uint32_t)m.consts.size());
        o->u8((uint32_t)m.uvAnims.size());
    }
    std::vector<const BinaryTexture*> textures;
    std::vector<const BinaryConst*> consts;
    std::vector<const std::pair<uint32_t, uint32_t>*> uvAnims;
    for (const BinaryMtl& m : g.binary)
    {
        for (const BinaryTexture& t : m.textures)
            textures.push_back(&t);
        for (const BinaryConst& c : m.consts)
            consts.push_back(&c);
        for (const auto& u : m.uvAnims)
            uvAnims.push_back(&u);
    }
    for (const BinaryTexture* t : textures)
        o->u16(t->flags);
    for (const BinaryTexture* t : textures)
        o->u8(t->ref);
    if (g.blitWord)
        for (const BinaryTexture* t : textures)
            o->u8(t->blit);
    for (const BinaryConst* c : consts)
        o->u32(c->a);
    for (const BinaryConst* c : consts)
        o->u32(c->b);
    for (const BinaryConst* c : consts)
    {
        // Names are appended as plain bytes and need their zero to be told apart, since no lengths
        // or offsets are stored.
        o->b.insert(o->b.end(), c->name.begin(), c->name.end());
        o->u8(0);
    }
    for (const auto* u : uvAnims)
        o->u32(u->first);
    for (const auto* u : uvAnims)
        o->u32(u->second);
}

// The arrays both cloth layouts share, after their headers: group transform counts, transforms,
// lock data, vertices, indices and bones.
inline void WriteClothArrays(Out* o, const Cloth& c)
{
    // None of these lists carries its own count. Their lengths come from the header written just
    // before, so this order and the headers of both callers have to stay in step.
    for (uint32_t v : c.groupTransformCounts)
        o->u32(v);
    for (uint32_t v : c.transforms)
        o->u32(v);
    for (uint32_t v : c.lockData)
        o->u32(v);
    for (float v : c.vertices)
        o->f32(v);
    for (uint16_t v : c.indices)
        o->u16(v);
    // Nine words, 36 bytes, per bone.
    for (const auto& bone : c.bones)
        o->words(bone.data(), bone.size());
}

// The header is 31 bytes without padding, so word13 starts at byte 13 and the arrays after the
// header are generally unaligned.
inline void WritePackedCloth(Out* o, const Cloth& c)
{
    o->u32((uint32_t)c.groupTransformCounts.size());
    o->u32((uint32_t)c.transforms.size());
    o->u32(c.material);
    o->u8(c.flags);
    o->f32(c.word13);
    o->u8(c.rigidness);
    o->u8(c.bend);
    o->u8(c.uvCount);
    o->u16(c.VertexCount());
    o->u32((uint32_t)c.indices.size());
    o->u16(c.lockCount);
    o->u8((uint32_t)c.bones.size());
    o->u16((uint32_t)c.softLocks.size());
    WriteClothArrays(o, c);
    // A sparse list of 3-byte entries, found in this form only. The expanded cloth stores one
    // float per free vertex instead.
    for (const auto& [vertex, amount] : c.softLocks)
    {
        o->u16(vertex);
        o->u8(amount);
    }
}

// One level: the buffers unchanged, edge constraints (one per distinct triangle edge with an end
// at or past lockCount, in order of first appearance) with their rest lengths. No bend
// constraints: write cloths with the bend flag 0.
inline void WriteExpandedCloth(Out* o, const Cloth& c)
{
    const unsigned n = c.VertexCount(), stride = c.Stride();
    std::vector<std::pair<uint16_t, uint16_t>> constraints;
    // The set answers whether an edge was met before, while the vector keeps the order of first
    // appearance. Reading the edges back from the set would sort them.
    std::set<std::pair<uint16_t, uint16_t>> seen;
    for (size_t t = 0; t + 2 < c.indices.size(); t += 3)
        for (int k = 0; k < 3; ++k)
        {
            // The modulo closes the triangle: for k = 2 the edge runs from the third corner back
            // to the first.
            uint16_t a = c.indices[t + k], b = c.indices[t + (k + 1) % 3];
            // The smaller index goes first, so an edge that two triangles walk in opposite
            // directions counts once. It also makes b the larger index, on which the test below
            // depends.
            if (a > b)
                std::swap(a, b);
            // b is the larger index, so b < lockCount means that both ends are pinned and the edge
            // needs no constraint. For triangles 0 1 2 and 1 3 2 with two pinned vertices, edge
            // 0-1 is left out and 1-2, 0-2, 1-3 and 2-3 remain.
            if (seen.insert({a, b}).second && b >= c.lockCount)
                constraints.push_back({a, b});
        }
    o->u32((uint32_t)c.groupTransformCounts.size());
    o->u32((uint32_t)c.transforms.size());
    o->u32(c.material);
    // Bit 0x02 is set whatever the description says, and the other bits pass through.
    o->u8(c.flags | 0x02);
    o->f32(c.word13);
    o->u8(c.rigidness);
    o->u8(c.bend);
    o->u8(c.uvCount);
    o->u16(n);
    o->u32((uint32_t)c.indices.size());
    // The lock and bone counts widen to full words here. In the packed header they take 16 and 8
    // bits.
    o->u32(c.lockCount);
    o->u32((uint32_t)c.bones.size());
    // The number of free vertices. lockCount must not exceed n, or this difference wraps, here and
    // again in the size of the soft list.
    o->u16(n - c.lockCount);
    o->u16((uint32_t)constraints.size());
    o->u16(0);
    o->u16(0);
    o->u32(0);
    WriteClothArrays(o, c);
    // One float for each free vertex, 0 where nothing is given, so index 0 stands for vertex
    // lockCount. The entry {3, 255} with two pinned vertices sets soft[1] to 1.0.
    std::vector<float> soft(n - c.lockCount, 0.0f);
    // Entries for pinned vertices or for vertices past the end are passed over, and of two entries
    // for one vertex the later one counts.
    for (const auto& [vertex, amount] : c.softLocks)
        if (vertex >= c.lockCount && vertex < n)
            soft[vertex - c.lockCount] = (float)amount / 255.0f;
    for (float v : soft)
        o->f32(v);
    for (const auto& [a, b] : constraints)
    {
        o->u16(a);
        o->u16(b);
    }
    // Rest lengths form a second array in the order of the pairs, not part of each pair.
    for (const auto& [a, b] : constraints)
    {
        // The stride skips the texture coordinates, and the first three floats are the position.
        // Indices must lie below the vertex count, since they are used here without a check.
        const float* p = &c.vertices[(size_t)a * stride];
        const float* q = &c.vertices[(size_t)b * stride];
        const float dx = p[0] - q[0], dy = p[1] - q[1], dz = p[2] - q[2];
        o->f32(std::sqrt(dx * dx + dy * dy + dz * dz));
    }
}

// An 32-byte header of counts, then each list whole. The index, vertex, set, group, transform and
// seam counts are in the header, while the run counts stand further on, just before the runs.
inline void WritePackedGeoset(Out* o, const Geoset& g)
{
    const unsigned v = g.VertexCount();
    // The tangent and bitangent bits follow from the lists, so they cannot be forgotten. A bit
    // given by hand with an empty list would still announce data that is not written.
    o->u32(g.flags | (g.tangents.empty() ? 0 : 0x8) | (g.bitangents.empty() ? 0 : 0x10));
    o->u32(g.material);
    o->u32((uint32_t)g.indices.size());
    o->u32(v);
    o->u32(g.setCount);
    o->u32((uint32_t)g.groupVertexCounts.size());
    o->u32((uint32_t)g.transforms.size());
    o->u32((uint32_t)g.seams.size());
    for (uint16_t i : g.indices)
        o->u16(i);
    for (float p : g.positions)
        o->f32(p);
    for (uint16_t n : g.normals)
        o->u16(n);
    for (uint16_t t : g.tangents)
        o->u16(t);
    for (uint16_t t : g.bitangents)
        o->u16(t);
    // Both counts are written even for a geoset without texture coordinates, where they are zero.
    o->u16((uint32_t)g.runsU.size());
    o->u16((uint32_t)g.runsV.size());
    // Both run lists come first, then both lists of integer parts, and the fractions last.
    for (uint16_t r : g.runsU)
        o->u16(r);
    for (uint16_t r : g.runsV)
        o->u16(r);
    for (int16_t i : g.intsU)
        o->u16((uint16_t)i);
    for (int16_t i : g.intsV)
        o->u16((uint16_t)i);
    for (uint16_t f : g.fractions)
        o->u16(f);
    for (uint16_t c : g.groupVertexCounts)
        o->u16(c);
    for (uint8_t c : g.groupTransformCounts)
        o->u8(c);
    for (uint8_t t : g.transforms)
        o->u8(t);
    for (const Seam& s : g.seams)
    {
        o->u32(s.vertex);
        o->u32(s.keyA);
        o->u32(s.keyB);
    }
}

// The decoded texture coordinates of a geoset: set-major (u, v) pairs.
inline std::vector<float> DecodeTexCoords(const Geoset& g)
{
    std::vector<float> out;
    size_t ru = 0, rv = 0;
    // Counters of how many coordinates the current u and v runs still cover.
    unsigned leftU = g.runsU.empty() ? 0 : g.runsU[0], leftV = g.runsV.empty() ? 0 : g.runsV[0];
    for (size_t i = 0; i + 1 < g.fractions.size(); i += 2)
    {
        // A loop rather than a single step, so that runs of length 0 are passed over.
        while (leftU == 0 && ru + 1 < g.runsU.size())
            leftU = g.runsU[++ru];
        while (leftV == 0 && rv + 1 < g.runsV.size())
            leftV = g.runsV[++rv];
        // The integer lists need an entry for each run used. With the runs {1, 2, 1} and integers
        // {0, 1, 0}, the second and third coordinate both take integer 1.
        out.push_back((float)g.fractions[i] * (1.0f / 65535.0f) + (float)g.intsU[ru]);
        out.push_back((float)g.fractions[i + 1] * (1.0f / 65535.0f) + (float)g.intsV[rv]);
        // When the runs cover fewer coordinates than there are, the last integer part goes on
        // being used: the counter wraps below zero and stays non-zero.
        --leftU;
        --leftV;
    }
    return out;
}

// The graphics layout of an expanded geoset: position, group (u32), normal, tangent, bitangent,
// then the texture sets.
inline void WriteExpandedGeoset(Out* o, const Geoset& g, bool forceGroup)
{
    const unsigned v = g.VertexCount();
    // With a single group the word would be 0 for each vertex, so it is left out unless forced.
    // The layout mask and the vertex loop both follow this one flag.
    const bool group = forceGroup || g.groupVertexCounts.size() > 1;
    // Bits from 0x10 upward stand for the texture sets, one each: two sets give 3 * 0x10 + 0x5 =
    // 0x35. Eight sets fill the bits up to 0x800, and a ninth would run into the tangent bit.
    uint32_t fvf = ((1u << g.setCount) - 1) * 0x10 + 0x5;
    fvf += g.tangents.empty() ? 0 : 0x1000;
    fvf += g.bitangents.empty() ? 0 : 0x2000;
    fvf += group ? 0x2 : 0;
    // An empty list falls back to the level before it, so with both lists empty all three levels
    // are the full index list.
    const std::vector<uint16_t>& l1 = g.lod1.empty() ? g.indices : g.lod1;
    const std::vector<uint16_t>& l2 = g.lod2.empty() ? l1 : g.lod2;
    // Only 0x20 of the description's flags reaches this header, as a 16-bit 0 or 1.
    o->u16(g.material);
    o->u16(g.flags & 0x20 ? 1 : 0);
    o->u32((uint32_t)g.indices.size());
    // The size is stated even when the list itself is left out below, because equal sizes are what
    // tell a reader to reuse the level before.
    o->u32((uint32_t)l1.size());
    o->u32((uint32_t)l2.size());
    o->u32(v);
    o->u32(fvf);
    o->u32((uint32_t)g.groupVertexCounts.size());
    o->u32((uint32_t)g.transforms.size());
    o->u32((uint32_t)g.seams.size());
    for (uint16_t i : g.indices)
        o->u16(i);
    // Compared by length alone, so a reduced list must be shorter than the one before it to be
    // written. With 6 indices, 3 in lod1 and none in lod2, the counts are 6, 3, 3 and the first
    // two lists follow.
    if (l1.size() != g.indices.size())
        for (uint16_t i : l1)
            o->u16(i);
    if (l2.size() != l1.size())
        for (uint16_t i : l2)
            o->u16(i);
    const std::vector<float> uv = DecodeTexCoords(g);
    // Turns the counts into a group number per vertex. Vertices beyond the sum of the counts keep
    // group 0, and the check on v stops counts that add up to too much.
    std::vector<uint32_t> groupOf(v, 0);
    for (unsigned gi = 0, at = 0; gi < g.groupVertexCounts.size(); ++gi)
        for (unsigned k = 0; k < g.groupVertexCounts[gi] && at < v; ++k)
            groupOf[at++] = gi;
    // The packed form keeps each attribute in its own array. Here they are interleaved, so all
    // fields of one vertex stand together.
    for (unsigned i = 0; i < v; ++i)
    {
        for (int k = 0; k < 3; ++k)
            o->f32(g.positions[3 * i + k]);
        if (group)
            o->u32(groupOf[i]);
        // Absent directions take no space. For the vertex size to match the mask, the lists must
        // be filled in the same cases in which their bits are set.
        for (const auto* dirs : {&g.normals, &g.tangents, &g.bitangents})
        {
            if (dirs->empty())
                continue;
            const auto d = UnpackDirection((*dirs)[2 * i], (*dirs)[2 * i + 1]);
            for (float c : d)
                o->f32(c);
        }
        for (unsigned s = 0; s < g.setCount; ++s)
        {
            // Goes from set-major order to one vertex at a time: with 4 vertices, vertex 2 of set
            // 1 is pair 6, so floats 12 and 13.
            o->f32(uv[2 * ((size_t)s * v + i)]);
            o->f32(uv[2 * ((size_t)s * v + i) + 1]);
        }
    }
    // Group transform counts and transforms widen from bytes to full words in this form.
    for (uint8_t c : g.groupTransformCounts)
        o->u32(c);
    for (uint8_t t : g.transforms)
        o->u32(t);
    for (const Seam& s : g.seams)
    {
        o->u32(s.vertex);
        o->u32(s.keyA);
        o->u32(s.keyB);
    }
}

// Serves both mesh lists, where only keyed meshes begin with their key. The vertex count is the
// number of floats divided by three, so the list should hold whole triples.
inline void WritePosMesh(Out* o, const PosMesh& m, bool keyed)
{
    if (keyed)
        o->u32(m.key);
    o->u32((uint32_t)m.indices.size());
    o->u32((uint32_t)(m.positions.size() / 3));
    for (uint16_t i : m.indices)
        o->u16(i);
    for (float p : m.positions)
        o->f32(p);
}

// Nothing here is counted: the callers write the clouds, emitters and planes counts beforehand.
// Any change to the lists or their order has to be repeated in CloudBlockBytes.
inline void WriteCloudBlock(Out* o, const Geometry& g)
{
    for (const auto& c : g.clouds)
        o->words(c.data(), c.size());
    for (const auto& e : g.emitters)
        o->words(e.data(), e.size());
    for (const auto& p : g.obstaclePlanes)
        for (float v : p)
            o->f32(v);
    for (float d : g.obstacleDrags)
        o->f32(d);
    for (uint32_t t : g.obstacleTypes)
        o->u32(t);
}

// The size of what WriteCloudBlock writes, without the counts in front of it: 88, 80 and 16 bytes
// are 22 words, 20 words and 4 floats. One item of each list gives 88 + 80 + 16 + 4 + 4 = 192.
inline size_t CloudBlockBytes(const Geometry& g)
{
    return g.clouds.size() * 88 + g.emitters.size() * 80 + g.obstaclePlanes.size() * 16 +
           g.obstacleDrags.size() * 4 + g.obstacleTypes.size() * 4;
}

// Sections the packed and expanded geometry write alike (after their counts).
inline void WriteLightningRecords(Out* o, const Geometry& g)
{
    // Systems, then all sources, then all targets. How many belong to one system is known only
    // from its own words 10 and 11.
    for (const auto& sys : g.lightningSystems)
        o->words(sys.data(), sys.size());
    for (const auto& src : g.lightningSources)
        o->words(src.data(), src.size());
    for (const auto& t : g.lightningTargets)
        o->words(t.data(), t.size());
}

inline void WriteStreakRecords(Out* o, const Geometry& g)
{
    for (const auto& e : g.streakEmitters)
        o->words(e.data(), e.size());
    for (const auto& sys : g.streakSystems)
        o->words(sys.data(), sys.size());
}

// Writes the length of each list but not the number of lists, which each caller puts where its own
// form wants it.
inline void WriteVisLists(Out* o, const Geometry& g)
{
    for (const auto& list : g.visLists)
    {
        o->u32((uint32_t)list.size());
        for (const auto& [kind, index] : list)
        {
            o->u32(kind);
            o->u32(index);
        }
    }
}

// Each section starts with its own count and is written if its bit is set, so an extra bit on an
// empty list gives a section with zero counts. The order is that of the format, not of the bit
// values, and has to stay as it is.
inline Bytes PackedGeometry(const Geometry& g)
{
    Out o;
    WriteHeader48(&o, g);
    const uint32_t s = g.Sections();
    if (s & 0x2)
    {
        o.u32((uint32_t)g.lights.size());
        for (const Light& l : g.lights)
            WriteLight(&o, l);
    }
    if (s & 0x40)
    {
        o.u32((uint32_t)g.lightAnims.size());
        for (const LightAnim& a : g.lightAnims)
            WriteLightAnim(&o, a);
    }
    WriteMaterials(&o, g);
    if (s & 0x20)
    {
        // Written to a side buffer first because the total size in bytes goes in front of the
        // records and cloths vary in length.
        Out records;
        for (const Cloth& c : g.cloths)
            WritePackedCloth(&records, c);
        o.u32((uint32_t)records.size());
        o.u32((uint32_t)g.cloths.size());
        o.bytes(records.b);
    }
    if (s & 0x80)
    {
        // The totals come from the words inside the systems, not from the list sizes. A consistent
        // file needs both to agree.
        unsigned sources = 0, targets = 0;
        for (const auto& sys : g.lightningSystems)
        {
            sources += sys[10];
            targets += sys[11];
        }
        o.u32((uint32_t)g.lightningSystems.size());
        o.u32(sources);
        o.u32(targets);
        WriteLightningRecords(&o, g);
    }
    if (s & 0x8)
    {
        o.u32((uint32_t)g.geosets.size());
        for (const Geoset& geo : g.geosets)
            WritePackedGeoset(&o, geo);
    }
    if (s & 0x10)
    {
        o.u32((uint32_t)g.posMeshes.size());
        for (const PosMesh& m : g.posMeshes)
            WritePosMesh(&o, m, false);
    }
    if (s & 0x400)
    {
        o.u32((uint32_t)g.keyedMeshes.size());
        for (const PosMesh& m : g.keyedMeshes)
            WritePosMesh(&o, m, true);
    }
    if (s & 0x200)
    {
        o.u32((uint32_t)g.streakEmitters.size());
        o.u32((uint32_t)g.streakSystems.size());
        WriteStreakRecords(&o, g);
    }
    if (s & 0x100)
    {
        o.u32((uint32_t)g.visLists.size());
        WriteVisLists(&o, g);
    }
    if (s & 0x4)
    {
        // The size covers the records alone, without this word and the three counts after it.
        o.u32((uint32_t)CloudBlockBytes(g));
        o.u32((uint32_t)g.clouds.size());
        o.u32((uint32_t)g.emitters.size());
        o.u32((uint32_t)g.obstaclePlanes.size());
        WriteCloudBlock(&o, g);
    }
    return o.b;
}

// Here the counts are gathered in 36 bytes after the shared header, so the records start at byte
// 84 and most sections follow without a count of their own.
inline Bytes ExpandedGeometry(const Geometry& g)
{
    Out o;
    WriteHeader48(&o, g);
    const uint32_t s = g.Sections();
    Out cloths;
    for (const Cloth& c : g.cloths)
        WriteExpandedCloth(&cloths, c);
    // Lights and streak records are counted in single bytes here, where the packed form uses full
    // words.
    o.u8((uint32_t)g.lights.size());
    o.u8((uint32_t)g.streakEmitters.size());
    o.u8((uint32_t)g.streakSystems.size());
    o.u8(0);
    o.u32((uint32_t)CloudBlockBytes(g));
    o.u32((uint32_t)g.clouds.size());
    o.u32((uint32_t)g.emitters.size());
    o.u32((uint32_t)g.obstaclePlanes.size());
    o.u32((uint32_t)g.geosets.size());
    o.u32((uint32_t)g.visLists.size());
    o.u16((uint32_t)g.posMeshes.size());
    o.u16((uint32_t)g.keyedMeshes.size());
    o.u16((uint32_t)g.lightAnims.size());
    o.u16((uint32_t)g.lightningSystems.size());
    if (s & 0x2)
        for (const Light& l : g.lights)
            WriteLight(&o, l);
    if (s & 0x40)
        for (const LightAnim& a : g.lightAnims)
            WriteLightAnim(&o, a);
    WriteMaterials(&o, g);
    if (s & 0x20)
    {
        // Cloths keep their size and count in front of the records in this form too, unlike the
        // other sections.
        o.u32((uint32_t)cloths.size());
        o.u32((uint32_t)g.cloths.size());
        o.bytes(cloths.b);
    }
    if (s & 0x80)
    {
        // Only the systems are counted in the header. A reader finds the numbers of sources and
        // targets by adding up words 10 and 11.
        WriteLightningRecords(&o, g);
    }
    if (s & 0x8)
        for (const Geoset& geo : g.geosets)
            WriteExpandedGeoset(&o, geo, g.forceGroup);
    if (s & 0x10)
        for (const PosMesh& m : g.posMeshes)
            WritePosMesh(&o, m, false);
    if (s & 0x400)
        for (const PosMesh& m : g.keyedMeshes)
            WritePosMesh(&o, m, true);
    if (s & 0x200)
    {
        WriteStreakRecords(&o, g);
    }
    if (s & 0x100)
        WriteVisLists(&o, g);
    if (s & 0x4)
        WriteCloudBlock(&o, g);
    return o.b;
}

// ---- Skeleton ----------------------------------------------------------------------------------

struct Cylinder
{
    uint32_t slot = 0;
    float radius = 36, top = 72, bottom = 0;
};

// Rotations are angle codes (a, b, c); the expanded writer turns them into quaternions.
struct Track
{
    float base[3] = {0, 0, 0};
    uint32_t flags = 0;
    // Pairs with positions by index, and the same holds for the other two lists of times. The file
    // counts the values and not the times, so the lengths must be equal and fit 16 bits. Times
    // should not decrease.
    std::vector<uint32_t> posTimes;
    std::vector<std::array<float, 3>> positions;
    std::vector<uint32_t> rotTimes;
    std::vector<std::array<uint16_t, 3>> rotations;
    std::vector<uint32_t> scaleTimes;
    std::vector<std::array<float, 3>> scales;
};

// Time and code are split in the file, where all times come before all codes.
struct SeqKey
{
    uint32_t time = 0;
    uint8_t code = 0;
};

struct Sequence
{
    uint8_t source = 0; // expanded only
    // Times run at 100000 units a second. ResolveEvents needs the sequences sorted by id, with
    // equal ids side by side as the variants of one id.
    uint32_t id = 1, start = 0, end = 100000;
    // A half-open range in the skeleton's keys: firstKey 0 and endKey 2 cover keys 0 and 1. Equal
    // values mean no keys.
    uint8_t firstKey = 0, endKey = 0;
    uint32_t word15 = 0;
    float value = 0;
};

struct Deformer
{
    uint32_t word0 = 0, sequence = 0, variant = 0;
    std::vector<uint32_t> transforms; // each a transform index + 1
};

struct SoundEvent
{
    // sequence is a sequence id and not an index. The packed form keeps the id and the expanded
    // form replaces it with an index into the sequence table.
    uint32_t time = 0, sequence = 0;
    uint16_t variant = 0;
    uint8_t path = 0;
    float param = 0;
    int16_t x = 0, y = 0, z = 0;
};

struct KeyedSound
{
    uint32_t path = 0, word = 0, key = 0;
};

// Values of a track as words: colours 0xAARRGGBB, scalars and scales as float bits, bytes in the
// low byte, vectors four words a key.
struct ValueTrack
{
    uint32_t id = 1;
    std::vector<uint32_t> times;
    // One word per time, or four for the vector tracks, so two vector keys need eight entries.
    std::vector<uint32_t> values;
};

struct TexAnim
{
    float base[3] = {0, 0, 0};
    uint32_t flags = 0, id = 1;
    std::vector<uint32_t> transTimes;
    std::vector<std::array<float, 3>> translations;
    std::vector<uint32_t> scaleTimes;
    std::vector<std::array<float, 3>> scales;
};

struct VisTrack
{
    uint32_t gate = 0, start = 1;
    std::vector<uint32_t> toggles;
};

// The one input of both skeleton writers. It stays close to the packed form, with rotations as
// codes and events by sequence id, and the expanded writer does the converting.
struct Skeleton
{
    uint32_t version = 38, word4 = 0, modelSig = 0, visSig = 0, signature = 0, attachId = 0;
    float visDistance = 0, linkScale = 0;
    uint32_t extraSections = 0; // 0x1, 0x2, 0x4 and sections to mark though empty
    std::vector<Cylinder> cylinders;
    std::vector<std::array<uint32_t, 6>> actionPoints;
    // The packed form writes this word only along with the tracks, the expanded form in any case.
    // The same goes for texAnimWord and the texture animations.
    uint32_t chunkFlags = 0;
    std::vector<Track> tracks;
    std::vector<SeqKey> keys;
    std::vector<Sequence> sequences;
    std::vector<Deformer> deformers;
    bool oldEvents = false; // 20-byte events
    std::vector<SoundEvent> events;
    std::vector<KeyedSound> keyedSounds;
    std::vector<ValueTrack> colorTracks, scalarTracks, byteTracks, vectorTracks, cloudScaleTracks;
    uint32_t texAnimWord = 0;
    std::vector<TexAnim> texAnims;
    // A and B take one byte each in the packed form and a word each in the expanded one, so they
    // should stay below 256.
    std::vector<std::array<uint32_t, 3>> attached; // key, A, B
    std::vector<VisTrack> visTracks;

    uint32_t Sections() const
    {
        // Cylinders and sequences have no bit, because the header counts them.
        uint32_t s = extraSections;
        s |= actionPoints.empty() ? 0 : 0x8;
        s |= tracks.empty() ? 0 : 0x10;
        s |= texAnims.empty() ? 0 : 0x20;
        s |= colorTracks.empty() ? 0 : 0x40;
        s |= visTracks.empty() ? 0 : 0x80;
        s |= keys.empty() ? 0 : 0x100;
        s |= events.empty() && keyedSounds.empty() ? 0 : 0x200;
        s |= cloudScaleTracks.empty() ? 0 : 0x400;
        s |= scalarTracks.empty() ? 0 : 0x800;
        s |= vectorTracks.empty() ? 0 : 0x1000;
        s |= byteTracks.empty() ? 0 : 0x2000;
        s |= deformers.empty() ? 0 : 0x4000;
        s |= attached.empty() ? 0 : 0x8000;
        return s;
    }
};

// Eleven words, shared by both forms. The number of sequences comes as an argument, and the counts
// of the other lists are written elsewhere by each form.
inline void WriteSkeletonHeader44(Out* o, const Skeleton& k, uint32_t sequenceCount)
{
    o->u32(k.version);
    o->u32(k.word4);
    o->u32(k.Sections());
    o->u32(k.modelSig);
    o->u32(k.visSig);
    o->u32((uint32_t)k.cylinders.size());
    o->u32(sequenceCount);
    o->u32(k.signature);
    o->f32(k.visDistance);
    o->u32(k.attachId);
    o->f32(k.linkScale);
}

// The stored count is of keys, not of values. All times precede all values.
inline void WriteValueTrack(Out* o, const ValueTrack& t, unsigned wordsPerKey, bool bytes)
{
    o->u32(t.id);
    o->u32((uint32_t)t.times.size());
    for (uint32_t time : t.times)
        o->u32(time);
    // Stops at the shorter of the two lengths, so surplus values are dropped, while missing ones
    // leave the record shorter than its count says.
    for (size_t i = 0; i < t.times.size() * wordsPerKey && i < t.values.size(); ++i)
        if (bytes)
            o->u8(t.values[i]);
        else
            o->u32(t.values[i]);
}

inline void WriteVec3s(Out* o, const std::vector<std::array<float, 3>>& v)
{
    for (const auto& p : v)
        for (float c : p)
            o->f32(c);
}

// Neither form states how many times there are. The count of the matching values, written earlier,
// has to serve for both. Packed times vary in length, so they can only be read from the start.
inline void WriteTimes(Out* o, const std::vector<uint32_t>& times, bool packed)
{
    if (packed)
        DeltaDelta(o, times);
    else
        for (uint32_t t : times)
            o->u32(t);
}

// 16 bytes per cylinder, used by both skeleton forms and by the collision file.
inline void WriteCylinder(Out* o, const Cylinder& c)
{
    o->u32(c.slot);
    o->f32(c.radius);
    o->f32(c.top);
    o->f32(c.bottom);
}

// Times first and codes after them, so three keys take 12 + 3 bytes.
inline void WriteKeys(Out* o, const std::vector<SeqKey>& keys)
{
    for (const SeqKey& key : keys)
        o->u32(key.time);
    for (const SeqKey& key : keys)
        o->u8(key.code);
}

// 22 bytes, or 23 with the leading source byte of the expanded form.
inline void WriteSequence(Out* o, const Sequence& q, bool expanded)
{
    // The extra byte in front shifts the words after it off four-byte boundaries, so the expanded
    // record is read byte by byte, like the packed one.
    if (expanded)
        o->u8(q.source);
    o->u32(q.id);
    o->u32(q.start);
    o->u32(q.end);
    o->u8(q.firstKey);
    o->u8(q.endKey);
    o->u32(q.word15);
    o->f32(q.value);
}

inline void WriteDeformer(Out* o, const Deformer& d)
{
    o->u32(d.word0);
    o->u32(d.sequence);
    o->u32(d.variant);
    o->u32((uint32_t)d.transforms.size());
    for (uint32_t t : d.transforms)
        o->u32(t);
}

// The number of toggles stands between gate and start, not directly before the toggles.
inline void WriteVisTrack(Out* o, const VisTrack& v)
{
    o->u32(v.gate);
    o->u32((uint32_t)v.toggles.size());
    o->u32(v.start);
    for (uint32_t t : v.toggles)
        o->u32(t);
}

// Times delta-of-delta coded in the packed form, plain words in the expanded one.
inline void WriteTexAnim(Out* o, const TexAnim& a, bool packed)
{
    for (float b : a.base)
        o->f32(b);
    o->u32(a.flags);
    o->u32(a.id);
    // Both counts come before either list and are taken from the values, so each list of times
    // must match its values in length.
    o->u16((uint32_t)a.translations.size());
    o->u16((uint32_t)a.scales.size());
    WriteTimes(o, a.transTimes, packed);
    WriteVec3s(o, a.translations);
    WriteTimes(o, a.scaleTimes, packed);
    WriteVec3s(o, a.scales);
}

inline void WriteKeyedSound(Out* o, const KeyedSound& ks)
{
    o->u32(ks.path);
    o->u32(ks.word);
    o->u32(ks.key);
}

// Marked sections follow one another in the order of the format, which is not the order of the
// bits. Cylinders and sequences come without a test, because the header already holds their
// counts.
inline Bytes PackedSkeleton(const Skeleton& k)
{
    Out o;
    WriteSkeletonHeader44(&o, k, (uint32_t)k.sequences.size());
    const uint32_t s = k.Sections();
    for (const Cylinder& c : k.cylinders)
        WriteCylinder(&o, c);
    if (s & 0x8)
    {
        o.u32((uint32_t)k.actionPoints.size());
        for (const auto& ap : k.actionPoints)
            o.words(ap.data(), ap.size());
    }
    if (s & 0x10)
    {
        o.u32((uint32_t)k.tracks.size());
        o.u32(k.chunkFlags);
        for (const Track& t : k.tracks)
        {
            for (float b : t.base)
                o.f32(b);
            o.u32(t.flags);
            o.u16((uint32_t)t.positions.size());
            o.u16((uint32_t)t.rotations.size());
            o.u16((uint32_t)t.scales.size());
            WriteTimes(&o, t.posTimes, true);
            WriteVec3s(&o, t.positions);
            WriteTimes(&o, t.rotTimes, true);
            // Starts again at zero for each track, so the first rotation is coded in full and a
            // track can be decoded without the one before it.
            std::array<uint16_t, 3> previous = {0, 0, 0};
            for (const auto& r : t.rotations)
            {
                // Each angle is coded against the same angle of the key before. From {32768,
                // 32768, 32768} to {32768, 40000, 32768} the bytes are 00, 80 71, 00.
                for (int c = 0; c < 3; ++c)
                    SignedDelta(&o, r[c], previous[c]);
                previous = r;
            }
            WriteTimes(&o, t.scaleTimes, true);
            WriteVec3s(&o, t.scales);
        }
    }
    if (s & 0x100)
    {
        o.u32((uint32_t)k.keys.size());
        WriteKeys(&o, k.keys);
    }
    for (const Sequence& q : k.sequences)
        WriteSequence(&o, q, false);
    if (s & 0x4000)
    {
        o.u32((uint32_t)k.deformers.size());
        for (const Deformer& d : k.deformers)
            WriteDeformer(&o, d);
    }
    if (s & 0x200)
    {
        // Bit 16 of the count word tells a reader that the events are 21 bytes long, with a 16-bit
        // variant. Three events are written as 0x10003, so the count itself has to stay below
        // 65536.
        o.u32((uint32_t)k.events.size() | (k.oldEvents ? 0 : 0x10000));
        o.u32((uint32_t)k.keyedSounds.size());
        for (const SoundEvent& e : k.events)
        {
            o.u32(e.time);
            o.u32(e.sequence);
            // The older record is one byte shorter and keeps just the low 8 bits of the variant.
            if (k.oldEvents)
                o.u8(e.variant);
            else
                o.u16(e.variant);
            o.u8(e.path);
            o.f32(e.param);
            o.u16((uint16_t)e.x);
            o.u16((uint16_t)e.y);
            o.u16((uint16_t)e.z);
        }
        for (const KeyedSound& ks : k.keyedSounds)
            WriteKeyedSound(&o, ks);
    }
    if (s & 0x40)
    {
        o.u32((uint32_t)k.colorTracks.size());
        for (const ValueTrack& t : k.colorTracks)
            WriteValueTrack(&o, t, 1, false);
    }
    if (s & 0x20)
    {
        o.u32((uint32_t)k.texAnims.size());
        o.u32(k.texAnimWord);
        for (const TexAnim& a : k.texAnims)
            WriteTexAnim(&o, a, true);
    }
    // Shared by the value track sections that differ only in bit, words per key and value width.
    // It writes nothing, not even a count, when the bit is clear.
    const auto tracks = [&](uint32_t bit, const std::vector<ValueTrack>& list, unsigned words, bool bytes)
    {
        if (!(s & bit))
            return;
        o.u32((uint32_t)list.size());
        for (const ValueTrack& t : list)
            WriteValueTrack(&o, t, words, bytes);
    };
    tracks(0x800, k.scalarTracks, 1, false);
    tracks(0x2000, k.byteTracks, 1, true);
    tracks(0x1000, k.vectorTracks, 4, false);
    if (s & 0x8000)
    {
        // Three parallel arrays: all keys as words, then all A bytes, then all B bytes.
        o.u32((uint32_t)k.attached.size());
        for (const auto& a : k.attached)
            o.u32(a[0]);
        for (const auto& a : k.attached)
            o.u8(a[1]);
        for (const auto& a : k.attached)
            o.u8(a[2]);
    }
    if (s & 0x80)
    {
        o.u32((uint32_t)k.visTracks.size());
        for (const VisTrack& v : k.visTracks)
            WriteVisTrack(&o, v);
    }
    // Stands apart from the other value tracks because this section closes the packed skeleton,
    // after the visibility tracks.
    tracks(0x400, k.cloudScaleTracks, 1, false);
    return o.b;
}

// Sound events resolved against the sequence table: index = first sequence of the id plus the
// variant (the no-sequence id gives 0x10000); unresolved events are dropped; sorted by index,
// then by time taken as signed.
inline std::vector<std::pair<uint32_t, SoundEvent>> ResolveEvents(const Skeleton& k)
{
    std::vector<std::pair<uint32_t, SoundEvent>> out;
    for (const SoundEvent& e : k.events)
    {
        uint32_t index;
        // An event with this id belongs to no sequence, and its variant is ignored. The index
        // 0x10000 lies above those of any table of up to 65536 sequences, so such events sort to
        // the end.
        if (e.sequence == 0xD3BDF2C9)
            index = 0x10000;
        else
        {
            // Finds the first sequence whose id is not below the event's, which is right only for
            // a table sorted by id. With the ids 100 and 200, an event for 200 with variant 0 gets
            // index 1.
            size_t first = 0;
            while (first < k.sequences.size() && k.sequences[first].id < e.sequence)
                ++first;
            index = (uint32_t)first + e.variant;
            // Catches both an unknown id and a variant past the last one: with the ids 100 and
            // 200, variant 1 of id 100 lands on a sequence of another id and the event is dropped.
            if (index >= k.sequences.size() || k.sequences[index].id != e.sequence)
                continue;
        }
        out.push_back({index, e});
    }
    // The stable sort keeps events with the same index and time in the order of the description,
    // so the output does not depend on the library's sort.
    std::stable_sort(out.begin(), out.end(),
                     [](const auto& a, const auto& b)
                     {
                         if (a.first != b.first)
                             return a.first < b.first;
                         // As signed numbers, 0xFFFFFFFF is -1 and comes before 0.
                         return (int32_t)a.second.time < (int32_t)b.second.time;
                     });
    return out;
}

inline Bytes ExpandedSkeleton(const Skeleton& k)
{
    Out o;
    // Resolved before anything is written, because dropped events must not be included in the
    // count in the header.
    const auto events = ResolveEvents(k);
    WriteSkeletonHeader44(&o, k, (uint32_t)k.sequences.size());
    // The counts take 44 bytes after the shared header, so the records start at byte 88. The body
    // below tests no section bits: an empty list writes nothing, and an extra bit shows in the
    // header alone.
    o.u32((uint32_t)k.tracks.size());
    o.u32(k.chunkFlags);
    o.u32((uint32_t)k.actionPoints.size());
    o.u32((uint32_t)k.visTracks.size());
    // Keys and attached entries are counted in 16 bits here but in full words in the packed form.
    o.u16((uint32_t)k.keys.size());
    o.u16((uint32_t)k.attached.size());
    o.u32((uint32_t)events.size());
    o.u32((uint32_t)k.keyedSounds.size());
    o.u32((uint32_t)k.texAnims.size());
    o.u32(k.texAnimWord);
    o.u16((uint32_t)k.colorTracks.size());
    o.u16((uint32_t)k.deformers.size());
    // These four counts are single bytes, and the tracks further down follow in this same order.
    o.u8((uint32_t)k.cloudScaleTracks.size());
    o.u8((uint32_t)k.scalarTracks.size());
    o.u8((uint32_t)k.byteTracks.size());
    o.u8((uint32_t)k.vectorTracks.size());
    for (const Cylinder& c : k.cylinders)
        WriteCylinder(&o, c);
    for (const auto& ap : k.actionPoints)
        o.words(ap.data(), ap.size());
    for (const Track& t : k.tracks)
    {
        for (float b : t.base)
            o.f32(b);
        o.u32(t.flags);
        o.u16((uint32_t)t.positions.size());
        o.u16((uint32_t)t.rotations.size());
        o.u16((uint32_t)t.scales.size());
        WriteTimes(&o, t.posTimes, false);
        WriteVec3s(&o, t.positions);
        WriteTimes(&o, t.rotTimes, false);
        // Kept per track, so the sign choice of one track does not depend on the track before it.
        std::array<float, 4> previous{};
        for (size_t i = 0; i < t.rotations.size(); ++i)
        {
            const auto& r = t.rotations[i];
            // The call reads the previous quaternion and returns a new one by value, so
            // overwriting it with the result is in order. The first key passes no previous one and
            // gets w >= 0.
            previous = RotationQuaternion(r[0], r[1], r[2], i ? &previous : nullptr);
            for (float c : previous)
                o.f32(c);
        }
        WriteTimes(&o, t.scaleTimes, false);
        WriteVec3s(&o, t.scales);
    }
    for (const VisTrack& v : k.visTracks)
        WriteVisTrack(&o, v);
    WriteKeys(&o, k.keys);
    for (const Sequence& q : k.sequences)
        WriteSequence(&o, q, true);
    for (const Deformer& d : k.deformers)
        WriteDeformer(&o, d);
    // The sequence indices form an array of their own, and the 18-byte records after it follow the
    // same sorted order.
    for (const auto& [index, e] : events)
        o.u32(index);
    for (const auto& [index, e] : events)
    {
        o.u32(e.time);
        o.u32(e.path);
        o.f32(e.param);
        o.u16((uint16_t)e.x);
        o.u16((uint16_t)e.y);
        o.u16((uint16_t)e.z);
    }
    for (const KeyedSound& ks : k.keyedSounds)
        WriteKeyedSound(&o, ks);
    for (const TexAnim& a : k.texAnims)
        WriteTexAnim(&o, a, false);
    for (const ValueTrack& t : k.colorTracks)
        WriteValueTrack(&o, t, 1, false);
    // Cloud scale tracks come second here, right after the colours, whereas the packed form puts
    // them at its very end.
    for (const ValueTrack& t : k.cloudScaleTracks)
        WriteValueTrack(&o, t, 1, false);
    for (const ValueTrack& t : k.scalarTracks)
        WriteValueTrack(&o, t, 1, false);
    for (const ValueTrack& t : k.byteTracks)
        WriteValueTrack(&o, t, 1, true);
    for (const ValueTrack& t : k.vectorTracks)
        WriteValueTrack(&o, t, 4, false);
    for (const auto& a : k.attached)
        o.u32(a[0]);
    // A and B alternate as words here, instead of the two separate byte arrays of the packed form.
    for (const auto& a : k.attached)
    {
        o.u32(a[1]);
        o.u32(a[2]);
    }
    return o.b;
}

// ---- Whole files -------------------------------------------------------------------------------

// Times in seconds as the file holds them.
struct Camera
{
    uint32_t id = 1;
    std::array<uint32_t, 8> words{}; // header words 1-8, carried
    std::vector<float> posTimes;
    std::vector<std::array<float, 3>> positions;
    std::vector<float> rotTimes;
    std::vector<std::array<float, 4>> rotations;
    std::vector<float> scalarTimes, scalars;
};

// The same bytes serve both file forms, as chunk 3006 and as 4009. A camera starts with twelve
// words, the last three being its key counts, and each list of times stands before its values.
inline Bytes CameraChunk(const std::vector<Camera>& cameras)
{
    Out o;
    o.u32(1);
    o.u32((uint32_t)cameras.size());
    for (const Camera& c : cameras)
    {
        o.u32(c.id);
        o.words(c.words.data(), c.words.size());
        o.u32((uint32_t)c.posTimes.size());
        o.u32((uint32_t)c.rotTimes.size());
        o.u32((uint32_t)c.scalarTimes.size());
        for (float t : c.posTimes)
            o.f32(t);
        WriteVec3s(&o, c.positions);
        for (float t : c.rotTimes)
            o.f32(t);
        for (const auto& q : c.rotations)
            for (float v : q)
                o.f32(v);
        for (float t : c.scalarTimes)
            o.f32(t);
        for (float v : c.scalars)
            o.f32(v);
    }
    return o.b;
}

// An unset optional or an empty list leaves the chunk out of the file. Packed, Expanded and
// Collision each pick the parts that belong to their own file.
struct Model
{
    uint8_t type = 2;
    std::optional<Geometry> geometry;
    std::optional<Skeleton> skeleton;
    std::vector<std::u16string> texturePaths, soundPaths, amatPaths, attachedNames, borrowed;
    // Set but empty is not the same as unset: it writes a chunk holding a version word and a count
    // of zero.
    std::optional<std::vector<Camera>> cameras;
    std::vector<std::array<uint8_t, 16>> collisionShapes; // 3002 / 4004 records
    std::vector<std::pair<std::array<uint32_t, 2>, Bytes>> collisionMeshes; // header words, n x 16 bytes
    Bytes ui1, ui2; // 4003 and 4010 of a type-5 file
};

inline Bytes CollisionShapes(const Model& m)
{
    // Returning nothing, rather than a count of zero, lets Container leave the chunk out.
    if (m.collisionShapes.empty())
        return {};
    Out o;
    o.u32(2);
    o.u32((uint32_t)m.collisionShapes.size());
    for (const auto& s : m.collisionShapes)
        o.b.insert(o.b.end(), s.begin(), s.end());
    return o.b;
}

// Used for both 3007 and 4011 with the same bytes, as CollisionShapes is for 3002 and 4004.
inline Bytes CollisionMeshes(const Model& m)
{
    if (m.collisionMeshes.empty())
        return {};
    Out o;
    o.u32(1);
    o.u32((uint32_t)m.collisionMeshes.size());
    for (const auto& [header, data] : m.collisionMeshes)
    {
        o.u32(header[0]);
        // The count is worked out from the data, so the second header word of the description is
        // not written. 32 bytes give 2 records, and the data should be a multiple of 16.
        o.u32((uint32_t)(data.size() / 16));
        o.bytes(data);
    }
    return o.b;
}

// Used by the packed file alone, where the list carries the version word.
inline Bytes BorrowedList(const std::vector<std::u16string>& names)
{
    return names.empty() ? Bytes{} : NameList(names, true);
}

inline Bytes Packed(const Model& m)
{
    // Every chunk is listed, and those the model lacks are given as empty bytes for Container to
    // skip. 4003 and 4010 need type 5, so on other types their contents are ignored.
    return Container(m.type,
                     {{3000, m.geometry ? PackedGeometry(*m.geometry) : Bytes{}},
                      {3001, m.skeleton ? PackedSkeleton(*m.skeleton) : Bytes{}},
                      {3002, CollisionShapes(m)},
                      {3003, m.texturePaths.empty() ? Bytes{} : NameList(m.texturePaths, true)},
                      {3004, m.soundPaths.empty() ? Bytes{} : NameList(m.soundPaths, true)},
                      {3005, BorrowedList(m.borrowed)},
                      {3006, m.cameras ? CameraChunk(*m.cameras) : Bytes{}},
                      {3007, CollisionMeshes(m)},
                      {3008, m.amatPaths.empty() ? Bytes{} : NameList(m.amatPaths, true)},
                      {3009, m.attachedNames.empty() ? Bytes{} : NameList(m.attachedNames, true)},
                      {4003, m.type == 5 ? m.ui1 : Bytes{}},
                      {4010, m.type == 5 ? m.ui2 : Bytes{}}});
}

// The expanded file (stream 2) of a model that borrows nothing.
inline Bytes Expanded(const Model& m)
{
    // The order matters to a byte comparison: 4009 follows 4014, and the skeleton comes last.
    // Collision shapes and meshes are not included, as Collision writes them.
    return Container(m.type,
                     {{4000, m.geometry ? ExpandedGeometry(*m.geometry) : Bytes{}},
                      {4005, m.texturePaths.empty() ? Bytes{} : NameList(m.texturePaths, false)},
                      {4006, m.soundPaths.empty() ? Bytes{} : NameList(m.soundPaths, false)},
                      {4013, m.amatPaths.empty() ? Bytes{} : NameList(m.amatPaths, false)},
                      {4014, m.attachedNames.empty() ? Bytes{} : NameList(m.attachedNames, false)},
                      {4009, m.cameras ? CameraChunk(*m.cameras) : Bytes{}},
                      {4001, m.skeleton ? ExpandedSkeleton(*m.skeleton) : Bytes{}}});
}

// The collision file (stream 11).
inline Bytes Collision(const Model& m)
{
    Out header;
    // This chunk is present in each collision file, and parts the model lacks leave zeros in it.
    header.u32(1);
    header.u32(m.geometry ? m.geometry->flags : 0);
    header.u32(m.skeleton ? m.skeleton->signature : 0);
    // Stays empty without cylinders, so that chunk 4007 is left out.
    Out cylinders;
    if (m.skeleton && !m.skeleton->cylinders.empty())
    {
        cylinders.u32(1);
        cylinders.u32((uint32_t)m.skeleton->cylinders.size());
        for (const Cylinder& c : m.skeleton->cylinders)
            WriteCylinder(&cylinders, c);
    }
    // The type byte is 2 whatever the type of the model.
    return Container(2, {{4012, header.b}, {4004, CollisionShapes(m)}, {4007, cylinders.b},
                         {4011, CollisionMeshes(m)}});
}

// ---- Effect files ------------------------------------------------------------------------------

struct EffectLayer
{
    uint32_t blend = 0, flags = 0;
    int32_t texture = 0;
};

// An effect file: "AMET", version 1, the effect table after the 68-byte header, each effect record
// (28 bytes: its layer count at 4, self-relative offsets of its blend operations at 8, shader
// flags at 20 and texture indices at 24) followed by its three arrays.
inline Bytes EffectFile(const std::vector<std::vector<EffectLayer>>& effects, uint32_t flags = 0)
{
    Out o;
    o.bytes({'A', 'M', 'E', 'T'});
    o.u32(1);
    o.u32(60); // from offset 8 to the header's end
    o.u32(flags);
    o.u32((uint32_t)effects.size());
    // 20 bytes are written so far, and zeros fill the rest of the fixed header.
    while (o.size() < 68)
        o.u32(0);
    // Offsets in this format count from the word that holds them: 28 + 40 is 68, where the table
    // starts.
    o.put32(28, 68 - 28);
    const size_t table = o.size();
    // Places for one offset per effect, filled in below, since a record's position is known only
    // once the records before it are written.
    for (size_t i = 0; i < effects.size(); ++i)
        o.u32(0);
    for (size_t e = 0; e < effects.size(); ++e)
    {
        const size_t record = o.size();
        // Counts from the effect's own table entry. With two effects the table spans 68 to 76, so
        // the first entry holds 8. If that effect has one layer its record and arrays take 40
        // bytes, and the second entry holds 116 - 72 = 44.
        o.put32(table + 4 * e, (uint32_t)(record - (table + 4 * e)));
        const uint32_t n = (uint32_t)effects[e].size();
        // The 28 bytes of the record start as zeros. Those at 0, 12 and 16 are not filled in later
        // and stay zero.
        for (int i = 0; i < 7; ++i)
            o.u32(0);
        o.put32(record + 4, n);
        // Measured after the record and before the array, so it points at the first element: with
        // the array at record + 28, the value is 20.
        o.put32(record + 8, (uint32_t)(o.size() - (record + 8)));
        for (const EffectLayer& l : effects[e])
            o.u32(l.blend);
        // For one layer this is 32 - 20 = 12. An effect without layers gets offsets too, all
        // pointing at the end of its record.
        o.put32(record + 20, (uint32_t)(o.size() - (record + 20)));
        for (const EffectLayer& l : effects[e])
            o.u32(l.flags);
        o.put32(record + 24, (uint32_t)(o.size() - (record + 24)));
        for (const EffectLayer& l : effects[e])
            o.u32((uint32_t)l.texture);
    }
    return o.b;
}

// ---- Sample content ------------------------------------------------------------------------------

// A quad of two triangles (vertices 0-3 in the xy plane), normals +z, one texture set, one group
// on transform `transform`.
inline Geoset QuadGeoset(uint32_t material, float x0, float y0, float size, uint8_t transform)
{
    Geoset g;
    g.material = material;
    // Both triangles run counter-clockwise seen from +z, matching the normals, and share the
    // diagonal from 0 to 2.
    g.indices = {0, 1, 2, 0, 2, 3};
    g.positions = {x0, y0, 0, x0 + size, y0, 0, x0 + size, y0 + size, 0, x0, y0 + size, 0};
    g.normals = PackDirections({0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1});
    // A coordinate of 1 is stored as integer 1 with fraction 0, so this small quad already has
    // several runs: u gives the integers 0, 1, 0 with lengths 1, 2, 1, and v gives 0, 1 with
    // lengths 2, 2.
    SetTexCoords(&g, 1, {0, 0, 1, 0, 1, 1, 0, 1});
    g.groupVertexCounts = {4};
    g.groupTransformCounts = {1};
    g.transforms = {transform};
    return g;
}

// Appends a face of four corners, its triangles turned so that it faces `normal` (the side
// (c1 - c0) x (c2 - c0) points to), each corner with the normal and the texture coordinate `uv`.
inline void AddFace(Geoset* g, const std::array<std::array<float, 3>, 4>& c, const std::array<float, 3>& normal,
                    std::array<float, 2> uv, std::vector<float>* normals, std::vector<float>* uvs)
{
    // Taken before the corners are added, so it is the index of the first one. Indices are 16
    // bits, which limits the geoset to 65536 vertices.
    const uint16_t base = (uint16_t)g->VertexCount();
    for (const auto& p : c)
    {
        // The normals and coordinates are collected in the caller's float lists and have to grow
        // in step with the positions. The caller packs them after the last face.
        g->positions.insert(g->positions.end(), {p[0], p[1], p[2]});
        normals->insert(normals->end(), {normal[0], normal[1], normal[2]});
        uvs->insert(uvs->end(), {uv[0], uv[1]});
    }
    const float a[3] = {c[1][0] - c[0][0], c[1][1] - c[0][1], c[1][2] - c[0][2]};
    const float b[3] = {c[2][0] - c[0][0], c[2][1] - c[0][1], c[2][2] - c[0][2]};
    // The cross product of two edges from the first corner points to the side from which the
    // corners run counter-clockwise.
    const float n[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    // Only the sign matters, so neither vector needs unit length. Corners in one line give zero
    // and take the reversed order.
    const bool along = n[0] * normal[0] + n[1] * normal[1] + n[2] * normal[2] > 0;
    if (along)
        g->indices.insert(g->indices.end(), {base, (uint16_t)(base + 1), (uint16_t)(base + 2), base,
                                             (uint16_t)(base + 2), (uint16_t)(base + 3)});
    else
        g->indices.insert(g->indices.end(), {base, (uint16_t)(base + 2), (uint16_t)(base + 1), base,
                                             (uint16_t)(base + 3), (uint16_t)(base + 2)});
}

// The faces of the box from lo to hi, facing out: the front and back (the faces across y) when
// `frontBack`, the other four when `sides`; every corner samples the texture at `uv`. One group on
// transform `transform`.
inline Geoset BoxGeoset(uint32_t material, const std::array<float, 3>& lo, const std::array<float, 3>& hi,
                        uint8_t transform, std::array<float, 2> uv = {0.5f, 0.5f}, bool frontBack = true,
                        bool sides = true)
{
    Geoset g;
    g.material = material;
    // Corners are not shared between faces, because each face has its own normal: the full box has
    // 24 vertices and 12 triangles.
    std::vector<float> normals, uvs;
    const float x0 = lo[0], y0 = lo[1], z0 = lo[2], x1 = hi[0], y1 = hi[1], z1 = hi[2];
    if (frontBack)
    {
        // The front and back list their corners in the same order although they face opposite
        // ways. AddFace turns the triangles of the back to suit its normal.
        AddFace(&g, {{{x0, y0, z0}, {x1, y0, z0}, {x1, y0, z1}, {x0, y0, z1}}}, {0, -1, 0}, uv, &normals, &uvs);
        AddFace(&g, {{{x0, y1, z0}, {x1, y1, z0}, {x1, y1, z1}, {x0, y1, z1}}}, {0, 1, 0}, uv, &normals, &uvs);
    }
    if (sides)
    {
        AddFace(&g, {{{x0, y0, z0}, {x0, y1, z0}, {x0, y1, z1}, {x0, y0, z1}}}, {-1, 0, 0}, uv, &normals, &uvs);
        AddFace(&g, {{{x1, y0, z0}, {x1, y1, z0}, {x1, y1, z1}, {x1, y0, z1}}}, {1, 0, 0}, uv, &normals, &uvs);
        AddFace(&g, {{{x0, y0, z0}, {x1, y0, z0}, {x1, y1, z0}, {x0, y1, z0}}}, {0, 0, -1}, uv, &normals, &uvs);
        AddFace(&g, {{{x0, y0, z1}, {x1, y0, z1}, {x1, y1, z1}, {x0, y1, z1}}}, {0, 0, 1}, uv, &normals, &uvs);
    }
    g.normals = PackDirections(normals);
    SetTexCoords(&g, 1, uvs);
    // One group over all vertices. With both switches off the geoset stays empty and this count is
    // 0.
    g.groupVertexCounts = {(uint16_t)g.VertexCount()};
    g.groupTransformCounts = {1};
    g.transforms = {transform};
    return g;
}

// A rectangular grid of n x n quads in the xy plane (normals +z, one texture set), one group.
inline Geoset GridGeoset(unsigned n, float size, uint8_t transform)
{
    Geoset g;
    std::vector<float> normals, uv;
    // Vertices run row by row, n + 1 to a row. n must be at least 1 because of the divisions, and
    // at most 254 for the 16-bit vertex count of the group: 255 * 255 is 65025.
    for (unsigned y = 0; y <= n; ++y)
        for (unsigned x = 0; x <= n; ++x)
        {
            const float fx = size * (float)x / (float)n, fy = size * (float)y / (float)n;
            // A ripple of at most 0.02 in z keeps the surface from being perfectly flat, while the
            // normals below stay straight up.
            g.positions.insert(g.positions.end(), {fx, fy, 0.02f * std::sin(fx) * std::cos(fy)});
            normals.insert(normals.end(), {0, 0, 1});
            uv.insert(uv.end(), {(float)x / (float)n, (float)y / (float)n});
        }
    for (unsigned y = 0; y < n; ++y)
        for (unsigned x = 0; x < n; ++x)
        {
            // a is the lower left corner of the quad and b its right neighbour.
            const uint16_t a = (uint16_t)(y * (n + 1) + x), b = (uint16_t)(a + 1);
            // The row above starts n + 1 vertices later. With n = 3, quad 0 has the corners 0, 1,
            // 5, 4.
            const uint16_t c = (uint16_t)(a + n + 2), d = (uint16_t)(a + n + 1);
            g.indices.insert(g.indices.end(), {a, b, c, a, c, d});
        }
    g.normals = PackDirections(normals);
    SetTexCoords(&g, 1, uv);
    g.groupVertexCounts = {(uint16_t)((n + 1) * (n + 1))};
    g.groupTransformCounts = {1};
    g.transforms = {transform};
    return g;
}

// A skeleton of `tracks` transforms (each the child of the one before), one sequence of one
// second with a key, and the default cylinders.
inline Skeleton SimpleSkeleton(unsigned tracks, uint32_t modelSig, uint32_t visSig)
{
    Skeleton k;
    k.modelSig = modelSig;
    k.visSig = visSig;
    for (unsigned i = 0; i < tracks; ++i)
    {
        Track t;
        t.flags = i; // parent: the transform before (1-based), 0 for the root
        // Half a second at 100000 units a second, while the rotation takes the full second.
        t.posTimes = {0, 50000};
        t.positions = {{0, 0, 0}, {0, 0, 1}};
        t.rotTimes = {0, 100000};
        // 32768 is as near to no rotation as the codes come. In the second key the middle angle
        // goes to 40000, about 0.69 radians, so each transform swings away from rest.
        t.rotations = {{32768, 32768, 32768}, {32768, 40000, 32768}};
        k.tracks.push_back(t);
    }
    k.keys = {{0, 1}};
    Sequence q;
    q.id = 100;
    q.firstKey = 0;
    // Covers the single key above. Start and end keep their defaults, 0 and 100000.
    q.endKey = 1;
    k.sequences = {q};
    return k;
}

// A skeleton whose transforms stand still at the given pivots (parents all the root), with the
// given sequences of one second each, one after another; `signature` names the model's
// signatures (the skeleton's own is signature + 0x10).
inline Skeleton StillSkeleton(const std::vector<std::array<float, 3>>& pivots, const std::vector<uint32_t>& sequences,
                              uint32_t signature)
{
    // Takes the right number of tracks from SimpleSkeleton and then replaces their motion. The key
    // it made stays in the list, but the sequences below keep an empty key range and do not refer
    // to it.
    Skeleton k = SimpleSkeleton((unsigned)pivots.size(), signature, signature);
    const std::array<uint16_t, 3> rest = {32768, 32768, 32768};
    for (size_t i = 0; i < pivots.size(); ++i)
    {
        Track& t = k.tracks[i];
        // Undoes the chain of parents, so that a pivot does not depend on the pivots before it.
        t.flags = 0;
        t.base[0] = pivots[i][0];
        t.base[1] = pivots[i][1];
        t.base[2] = pivots[i][2];
        t.posTimes = {0};
        t.positions = {{0, 0, 0}};
        t.rotTimes = {0};
        t.rotations = {rest};
    }
    k.sequences.clear();
    uint32_t start = 0;
    // The ids should be given in ascending order if events are added later, because ResolveEvents
    // searches the table by it. Two ids get the ranges 0 to 100000 and 100000 to 200000.
    for (uint32_t id : sequences)
    {
        Sequence q;
        q.id = id;
        q.start = start;
        q.end = start + 100000;
        k.sequences.push_back(q);
        start += 100000;
    }
    k.signature = signature + 0x10;
    return k;
}

// A model with every section of the geometry and skeleton, every name list, cameras, collision
// shapes and meshes; no levels of detail, one-level cloths, no borrowed files.
inline Model EverySection(uint8_t type)
{
    Model m;
    m.type = type;
    Geometry g;
    g.modelSig = 0x1234;
    g.visSig = 0x5678;
    g.flags = 0x1000 | 0x8000;
    g.word4 = 7;
    g.word20 = 9;
    // Not zero, so the optional blit bytes are written and the values 1, 7 and 2 below reach the
    // file.
    g.blitWord = 1;
    g.lights = {Light{0, {10, 20, 30}, 2.0f, 1.0f, 50.0f, {1, 2, 3}}, Light{1, {1, 2, 3}, 0.5f, 0, 0, {0, 0, -1}}};
    LightAnim anim;
    anim.lightId = 1;
    anim.colorTimes = {0.0f, 1.5f};
    anim.colors = {{{1, 2, 3}}, {{4, 5, 6}}};
    anim.intensityTimes = {0.25f};
    anim.intensities = {3.0f};
    g.lightAnims = {anim};
    LayeredMtl layered;
    layered.flags = 0x1;
    layered.kind = 2;
    layered.pixelShader = 1;
    // The second shader has a texture array of -1, which tests the signed byte: it is written as
    // 0xFF.
    layered.shaders = {Shader{0x1 | 0x4, 0, 0, 4, 0, 1}, Shader{0x2, -1, 0, 1, 1, 7}};
    g.layered = {layered};
    BinaryMtl binary;
    binary.flags = 0x2;
    binary.textures = {BinaryTexture{0x8, 1, 2}};
    binary.consts = {BinaryConst{0x4, 3, "glow"}, BinaryConst{0, 0, "tint"}};
    binary.uvAnims = {{1, 0}};
    g.binary = {binary};
    Cloth cloth;
    cloth.groupTransformCounts = {1};
    cloth.transforms = {2};
    cloth.uvCount = 1;
    // Vertices 0 and 1 are pinned. Flag 0x40 is not set, so lockData has one word per pinned
    // vertex, two in all.
    cloth.lockCount = 2;
    cloth.lockData = {0, 1};
    // Four corners of a unit square, five floats each. The diagonal from 1 to 2 gets a rest length
    // of about 1.414, and the three other constraints get 1.
    cloth.vertices = {0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, -1, 0, 0, 1, 1, -1, 0, 1, 1};
    cloth.indices = {0, 1, 2, 1, 3, 2};
    cloth.bones = {{2, 1, 2, 3, 4, 5, 6, 7, 8}};
    cloth.softLocks = {{3, 255}};
    g.cloths = {cloth};
    std::array<uint32_t, 12> system{};
    system[0] = 5;
    system[10] = 1;
    // One source and two targets, which must match the two lists below.
    system[11] = 2;
    g.lightningSystems = {system};
    g.lightningSources = {{1, 2, 3, 4, 5, 6}};
    g.lightningTargets = {{7, 8, 9, 10}, {11, 12, 13, 14}};
    Geoset quad = QuadGeoset(0, 0, 0, 10, 1);
    quad.tangents = PackDirections({1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0});
    quad.seams = {{1, 77, 88}};
    Geoset grid = GridGeoset(3, 6.0f, 2);
    grid.material = 1;
    // Replaces the single group from GridGeoset with two of eight, which together cover its 16
    // vertices. The second group uses two transforms, so the list has three.
    grid.groupVertexCounts = {8, 8};
    grid.groupTransformCounts = {1, 2};
    grid.transforms = {1, 2, 3};
    // Two sets whose u runs from -1 to 3.5, so negative integer parts and several runs occur. v is
    // 2 throughout the first set and 1 throughout the second.
    SetTexCoords(&grid, 2, [] {
        std::vector<float> uv;
        for (int s = 0; s < 2; ++s)
            for (int i = 0; i < 16; ++i)
                uv.insert(uv.end(), {(float)i * 0.3f - 1.0f, 2.0f - (float)s});
        return uv;
    }());
    g.geosets = {quad, grid};
    g.posMeshes = {PosMesh{0, {0, 1, 2}, {0, 0, 0, 1, 0, 0, 0, 1, 0}}};
    g.keyedMeshes = {PosMesh{42, {0, 2, 1}, {0, 0, 5, 1, 0, 5, 0, 1, 5}}};
    std::array<uint32_t, 4> emitter{1, 2, (uint32_t)-1, 4};
    g.streakEmitters = {emitter};
    std::array<uint32_t, 21> streak{};
    streak[1] = 0;
    g.streakSystems = {streak};
    g.visLists = {{{0, 0}, {2, 0}}, {{4, 0}}};
    std::array<uint32_t, 22> cloud{};
    cloud[1] = 1;
    cloud[2] = 0;
    cloud[4] = FloatBits(1.5f);
    // One emitter and one obstacle, in agreement with the lists that follow.
    cloud[20] = 1;
    cloud[21] = 1;
    g.clouds = {cloud};
    std::array<uint32_t, 20> cloudEmitter{};
    cloudEmitter[4] = 3;
    g.emitters = {cloudEmitter};
    g.obstaclePlanes = {{0, 0, 1, -2}};
    g.obstacleDrags = {0.5f};
    g.obstacleTypes = {2};
    m.geometry = g;

    Skeleton k = SimpleSkeleton(3, 0x1234, 0x5678);
    k.signature = 0xABCD;
    k.visDistance = 200;
    k.attachId = 4;
    k.linkScale = 1.25f;
    // No list of the skeleton sets this bit, so it has to be given by hand.
    k.extraSections = 0x2;
    k.cylinders = {Cylinder{0, 30, 80, 0}, Cylinder{2, 10, 20, 5}};
    k.actionPoints = {{{9, 1, 2, 3, 1, 0}}, {{10, 0, 0, 0, 2, 1}}};
    k.chunkFlags = 2;
    // Only this track has scale keys. The other two show a track with a scale count of zero.
    k.tracks[1].scaleTimes = {0, 30000, 90000};
    k.tracks[1].scales = {{1, 1, 1}, {2, 2, 2}, {1, 1, 1}};
    // Times start again at 0 with the third key because it belongs to the second sequence, whose
    // range is key 2 alone.
    k.keys = {{0, 1}, {50000, 2}, {0, 3}};
    Sequence walk;
    walk.id = 100;
    walk.end = 100000;
    walk.endKey = 2;
    // Copies the first sequence, so fields not set below, such as word15, are the same in both.
    Sequence run = walk;
    run.id = 200;
    run.start = 10;
    run.end = 70000;
    run.firstKey = 2;
    run.endKey = 3;
    run.value = 2.5f;
    k.sequences = {walk, run};
    k.deformers = {Deformer{0, 200, 0, {2, 3}}};
    // Listed out of order on purpose for the sort: ResolveEvents gives index 0 at time 100, index
    // 1 at time 500, and 0x10000 for the event without a sequence, whose variant 9 is ignored.
    k.events = {SoundEvent{500, 200, 0, 1, 0.5f, 1, 2, 3}, SoundEvent{100, 100, 0, 0, 1.0f, -1, -2, -3},
                SoundEvent{7, 0xD3BDF2C9, 9, 0, 0, 0, 0, 0}};
    k.keyedSounds = {KeyedSound{0, 1, 5}, KeyedSound{1, 0, 9}};
    k.colorTracks = {ValueTrack{3, {0, 100}, {0x40302010, 0xFF00FF00}}};
    k.scalarTracks = {ValueTrack{4, {0}, {FloatBits(0.75f)}}};
    k.byteTracks = {ValueTrack{5, {0, 10}, {128, 255}}};
    k.vectorTracks = {ValueTrack{6, {0}, {FloatBits(1), FloatBits(2), FloatBits(3), FloatBits(4)}}};
    k.cloudScaleTracks = {ValueTrack{7, {0, 5}, {FloatBits(1), FloatBits(2)}}};
    TexAnim tex;
    tex.id = 11;
    tex.transTimes = {0, 100000};
    tex.translations = {{0, 0, 0}, {1, 0, 0}};
    tex.scaleTimes = {50000};
    tex.scales = {{2, 2, 1}};
    k.texAnims = {tex};
    k.texAnimWord = 3;
    k.attached = {{{1, 2, 3}}, {{0x7FFFFFFF, 0, 0}}};
    // The second track has no toggles, so its record is just the three header words.
    k.visTracks = {VisTrack{0, 1, {1000, 2000}}, VisTrack{1, 0, {}}};
    m.skeleton = k;

    m.texturePaths = {u"skin.dds", u"cape.dds"};
    m.soundPaths = {u"step.wav", u"swing.wav"};
    m.amatPaths = {u"glow.amat"};
    m.attachedNames = {u"sword.mdl"};
    Camera cam;
    cam.id = 3;
    cam.posTimes = {0, 1};
    cam.positions = {{0, 0, 0}, {1, 1, 1}};
    cam.rotTimes = {0.5f};
    cam.rotations = {{0, 0, 0, 1}};
    // An empty list, so the file states zero scalar keys and writes neither times nor values for
    // them.
    cam.scalarTimes = {};
    m.cameras = std::vector<Camera>{cam};
    std::array<uint8_t, 16> shape{};
    shape[0] = 1;
    shape[1] = 2;
    m.collisionShapes = {shape, shape};
    // 32 bytes make two 16-byte records, so the count written is 2, while the 0 in the header
    // words does not reach the file.
    m.collisionMeshes = {{{{5, 0}}, Bytes(32, 0x11)}};
    // Packed writes these bytes for type 5 only, so other types are left without them.
    if (type == 5)
    {
        m.ui1 = {1, 2, 3, 4, 5};
        m.ui2 = {9, 8, 7};
    }
    return m;
}

} // namespace mdlfile
