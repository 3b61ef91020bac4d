// What the golden picture programs share: the OpenGL ES 3 context they draw in (Mesa's
// surfaceless platform), an off-screen target of the picture's size, its read-back as a picture
// and the PNG file it is written to. The programs draw with raw GL calls of their own.
#pragma once

#include "Tests/Support/Gles/GlesContext.h"
#include "Tests/Support/Png.h"

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

// An off-screen framebuffer: the colour in a renderbuffer of its own (RGBA 8 bits) or in the
// caller's texture, a 24-bit depth renderbuffer when asked for. It is bound and the viewport
// covers it from construction; destruction deletes it and binds the default framebuffer.
class CGoldenTarget
{
public:
    CGoldenTarget(unsigned width, unsigned height, bool depth, GLuint colourTexture = 0);
    ~CGoldenTarget();
    CGoldenTarget(const CGoldenTarget&) = delete;
    CGoldenTarget& operator=(const CGoldenTarget&) = delete;

    // The colour of the bound framebuffer as a picture, top row first: GL's row 0 is the
    // picture's bottom row when `bottomUp`, its top row otherwise.
    RgbImage Read(bool bottomUp = true) const;

private:
    unsigned m_width, m_height;
    GLuint m_fbo = 0;
    GLuint m_renderbuffers[2] = {};
};

// A vertex array with one array buffer, both bound from construction: interleaved float
// attributes 0, 1, ... of the given sizes (floats each). Destruction deletes both.
class CGoldenVertices
{
public:
    CGoldenVertices(std::initializer_list<int> sizes);
    ~CGoldenVertices();
    CGoldenVertices(const CGoldenVertices&) = delete;
    CGoldenVertices& operator=(const CGoldenVertices&) = delete;

private:
    GLuint m_array = 0, m_buffer = 0;
};

// False, with a line on stderr, when the context could not be made.
bool GoldenContextOk(const CGlesContext& gles);
// The linked program, or 0 with the compiler's log on stderr.
GLuint GoldenLink(CGlesContext& gles, const char* vertex, const char* fragment);
// Writes the picture and prints its path; false, with a line on stderr, when it cannot.
bool GoldenWrite(const std::string& path, const RgbImage& image);

// A 2-D texture of ARGB texels, the top row first (at v = 0), with the filter for both
// minification and magnification and clamped at its edges; bound to the active unit.
GLuint GoldenArgbTexture(unsigned width, unsigned height, const std::vector<uint32_t>& argb, GLint filter);

// A colour of 8-bit channels kept in 4 bits (as glyph pages keep their pixels), widened again.
inline uint32_t GoldenKeep4Bits(uint32_t argb)
{
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8)
    {
        const uint32_t v = argb >> shift & 0xFF;
        out |= ((v - (v >> 4) + 8) >> 4) * 17 << shift;
    }
    return out;
}
// The program of the interface scenes: a textured quad's texels, looked up half a texel back as
// the graphics core's interface passes look textures up, times the quad's colour.
extern const char GOLDEN_ART_VERTEX[];
extern const char GOLDEN_ART_FRAGMENT[];
// A textured quad in window pixels (y up) with its texture rect and colour (ARGB); its lower-left
// vertex takes the texture rect's (s0, t1), so that art whose top row is at t 0 stands upright.
struct GoldenQuad
{
    double x0, y0, x1, y1;
    double s0, t0, s1, t1;
    uint32_t argb;
};
// Draws the quads with the art program, each over its texture, in order, blended by alpha over
// what is drawn, into a target of width x height pixels.
void GoldenDrawQuads(GLuint artProgram, unsigned width, unsigned height,
                     const std::vector<std::pair<GLuint, GoldenQuad>>& quads);
// Clears the bound target to the ARGB colour (opaque).
void GoldenClear(uint32_t argb);

// The program of the plain scenes: a clip-space position at attribute 0 and an RGB colour at
// attribute 1, drawn unlit.
extern const char GOLDEN_COLOUR_VERTEX[];
extern const char GOLDEN_COLOUR_FRAGMENT[];
// The start of a plain scene's program, whose one argument is where its pictures go: the colour
// program linked in the context. 0, with a line on stderr, when the arguments are not that
// (*status 2) or the context or the program cannot be had (*status 1).
GLuint GoldenColourStart(int argc, char** argv, CGlesContext& gles, int* status);
// Appends a vertex of that program: the clip-space point (w 1) and the ARGB colour's RGB.
inline void GoldenColourVertex(std::vector<float>* out, double x, double y, double z, uint32_t argb)
{
    const float v[7] = {(float)x, (float)y, (float)z, 1.0f, (float)((argb >> 16) & 0xFF) / 255.0f,
                        (float)((argb >> 8) & 0xFF) / 255.0f, (float)(argb & 0xFF) / 255.0f};
    out->insert(out->end(), v, v + 7);
}

// The scenes' camera and geometry maths, in doubles.
struct GoldenV3
{
    double x, y, z;
};
inline GoldenV3 GoldenSub(GoldenV3 a, GoldenV3 b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
inline GoldenV3 GoldenCross(GoldenV3 a, GoldenV3 b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline double GoldenDot(GoldenV3 a, GoldenV3 b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline GoldenV3 GoldenNormal(GoldenV3 a)
{
    const double l = std::sqrt(GoldenDot(a, a));
    return {a.x / l, a.y / l, a.z / l};
}

// Clip-space triangles with a colour per vertex (7 floats a vertex: x, y, z, w, r, g, b) for the
// colour program, seen by a perspective camera: the view looks from the eye along +z at the
// target with up x forward as +x; the projection scales x by the cotangent of half the horizontal
// field of view, y by that times the aspect (width / height), and maps view depth from the near
// plane (far / 1024) to the far one onto the depth range.
class CGoldenTriangles
{
public:
    CGoldenTriangles(GoldenV3 eye, GoldenV3 target, GoldenV3 up, double fov, double aspect, double far);
    // A quad a, b, c, d in one colour (ARGB).
    void Quad(GoldenV3 a, GoldenV3 b, GoldenV3 c, GoldenV3 d, uint32_t argb);
    // The six faces of the axis-aligned box from lo to hi, all in one colour (ARGB).
    void Box(GoldenV3 lo, GoldenV3 hi, uint32_t argb);
    // Vertices added from now on mix their colour with the fog colour (ARGB) linearly over view
    // depth: none of it up to nearDist, all of it from farDist. Triangles are cut where they cross
    // either distance, so the mix is exact per pixel.
    void Fog(uint32_t argb, double nearDist, double farDist);
    const std::vector<float>& Data() const { return m_data; }

private:
    void Triangle(GoldenV3 a, GoldenV3 b, GoldenV3 c, uint32_t argb);
    void Vertex(GoldenV3 p, uint32_t argb);

    GoldenV3 m_eye, m_f, m_right, m_top;
    double m_xs, m_ys, m_far;
    uint32_t m_fogColor = 0;
    double m_fogNear = 0, m_fogFar = 0; // no fog while not far > near
    std::vector<float> m_data;
};

// Draws the triangles with the colour program over a clear colour (ARGB), depth-tested, into an
// off-screen target of the size; the picture top row first.
RgbImage GoldenDrawTriangles(GLuint program, const std::vector<float>& vertices, unsigned width, unsigned height,
                             uint32_t clear);

// The character doll's ring, as the doll publishes it: a cylinder about the up axis of radius
// 184.36874 from z 131.26253 to -131.26253 in 32 segments; segment i spans the angles 2 pi i / 32
// to 2 pi (i + 1) / 32 from +x towards +y, its texture u running i / 32 to (i + 1) / 32, its v from
// 0.5 - t / pi at z 131.26253 to 0.5 + t / pi at the other end, t = atan(131.26253 / 184.36874).
// Its caps come before it: fans from the middles of its ends, the one at z -131.26253 first (its
// middle at v 1), then the one at z 131.26253 (its middle at v 0), the rims at their side's v. Seen
// from (0, 220.22021, 0) at the origin, up (0, 0, -1), the field of view 0.90757126 rad across the
// diagonal of the doll's frame (its aspect capped at 16 / 9), the picture's right being up x
// forward, cut at the graphics core's near plane (the far plane's distance 48000 over 1024): in a
// tall frame the near wall is cut away at the top and bottom and the caps show there. Drawn over
// the whole viewport without depth test or culling, triangle after triangle, opaque. Colour: the
// base art at (u, v); then for each of two layers the layer art at (u k + s p, v k), times the
// tint, added weighted by its alpha; layer 0 with s = 0.4 and k = 6.141414, layer 1 with s = -0.6
// and k = 3.878788, p the phase (the doll's summed elapsed time over ten). The art, square, repeats
// beyond its edges, is filtered linearly and, as the graphics core looks textures up, read half a
// texel back.
class CGoldenDollRing
{
public:
    // The program linked in the context and the two art textures made; Ok() false, with a line on
    // stderr, when the program cannot be had.
    CGoldenDollRing(CGlesContext& gles, unsigned baseSide, const std::vector<uint32_t>& base, unsigned layerSide,
                    const std::vector<uint32_t>& layer);
    ~CGoldenDollRing();
    CGoldenDollRing(const CGoldenDollRing&) = delete;
    CGoldenDollRing& operator=(const CGoldenDollRing&) = delete;
    bool Ok() const { return m_program != 0; }

    // Draws the ring over the bound target's viewport (x, y, width, height in GL's pixels), tinted
    // by the colour (ARGB) at the phase. `topRowFirst`: the target's GL row 0 is the picture's top
    // row, so the ring's up is GL's down. Leaves the viewport, program, vertex array, blend state
    // and textures of units 0 and 1 changed; the active unit is 0.
    void Draw(int x, int y, int width, int height, bool topRowFirst, uint32_t tint, float phase) const;

private:
    GLuint m_program = 0;
    GLuint m_base = 0, m_layer = 0;
    unsigned m_baseSide, m_layerSide;
};
