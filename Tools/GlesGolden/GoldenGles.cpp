/*
 * Draws small OpenGL ES 3 scenes into framebuffers and turns the pixels into RGB images that can
 * be written as PNG. Three kinds of drawing share the helpers: depth-tested coloured triangles,
 * whose camera and fog are worked out on the CPU, blended textured quads in pixel coordinates, and
 * a textured closed cylinder. The helpers talk to each other through GL's current bindings: a
 * target or vertex set stays bound once constructed, and the later upload, draw and read calls act
 * on whatever is bound. Most steps therefore depend on their order, and a context must be current
 * from the first constructor to the last destructor.
 */
#include "Tools/GlesGolden/GoldenGles.h"

#include <algorithm>
#include <cstdio>
#include <vector>

// Leaves the new framebuffer bound and the viewport over its whole area, so drawing can start at
// once. A colour texture given by the caller is only attached: it stays the caller's to delete,
// and its size has to fit width and height because Read goes by those. With texture 0 the target
// makes and owns an RGBA8 renderbuffer instead.
CGoldenTarget::CGoldenTarget(unsigned width, unsigned height, bool depth, GLuint colourTexture)
    : m_width(width), m_height(height)
{
    glGenFramebuffers(1, &m_fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, m_fbo);
    if (colourTexture)
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colourTexture,
                               0);
    else
    {
        glGenRenderbuffers(1, &m_renderbuffers[0]);
        glBindRenderbuffer(GL_RENDERBUFFER, m_renderbuffers[0]);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, (GLsizei)width, (GLsizei)height);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                                  m_renderbuffers[0]);
    }
    if (depth)
    {
        glGenRenderbuffers(1, &m_renderbuffers[1]);
        glBindRenderbuffer(GL_RENDERBUFFER, m_renderbuffers[1]);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, (GLsizei)width,
                              (GLsizei)height);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER,
                                  m_renderbuffers[1]);
    }
    glViewport(0, 0, (GLsizei)width, (GLsizei)height);
}

// Binds framebuffer 0, not the one that was bound before construction, so after a nested target
// the outer one has to be bound again. Only renderbuffers made here are deleted; a zero entry
// means that the attachment was the caller's texture or was not asked for.
CGoldenTarget::~CGoldenTarget()
{
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    for (GLuint renderbuffer : m_renderbuffers)
        if (renderbuffer)
            glDeleteRenderbuffers(1, &renderbuffer);
    glDeleteFramebuffers(1, &m_fbo);
}

// Reads from the framebuffer bound at the time of the call, so this target must still be the
// current one. GL delivers the row at window y 0 first. With bottomUp the rows are reversed: at
// height 4, image row 0 comes from GL row 3. Alpha is dropped.
RgbImage CGoldenTarget::Read(bool bottomUp) const
{
    // Four bytes a pixel keep each row a multiple of 4 bytes long, so GL's default pack alignment
    // adds no padding and the index arithmetic below holds for odd widths too.
    std::vector<uint8_t> rgba((size_t)m_width * m_height * 4);
    glReadPixels(0, 0, (GLsizei)m_width, (GLsizei)m_height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    RgbImage image;
    image.width = m_width;
    image.height = m_height;
    image.rgb.reserve((size_t)m_width * m_height * 3);
    for (unsigned y = 0; y < m_height; ++y)
    {
        const unsigned row = bottomUp ? m_height - 1 - y : y;
        for (unsigned x = 0; x < m_width; ++x)
            for (unsigned k = 0; k < 3; ++k)
                image.rgb.push_back(rgba[((size_t)row * m_width + x) * 4 + k]);
    }
    return image;
}

bool GoldenContextOk(const CGlesContext& gles)
{
    if (gles.Ok())
        return true;
    fprintf(stderr, "no OpenGL ES 3 context\n");
    return false;
}

// Returns 0 after printing the link log when the program cannot be made, so callers test the
// result before drawing. A program returned here belongs to the caller.
GLuint GoldenLink(CGlesContext& gles, const char* vertex, const char* fragment)
{
    std::string log;
    const GLuint program = gles.Link(vertex, fragment, &log);
    if (!program)
        fprintf(stderr, "%s\n", log.c_str());
    return program;
}

// Lays out interleaved floats, one attribute for each size, at locations 0, 1, 2 and so on. Sizes
// {2, 2, 4} give a stride of 32 bytes and offsets 0, 8 and 16. The buffer has no storage yet: it
// stays bound together with the array, and the caller fills it with glBufferData before drawing.
CGoldenVertices::CGoldenVertices(std::initializer_list<int> sizes)
{
    glGenVertexArrays(1, &m_array);
    glBindVertexArray(m_array);
    glGenBuffers(1, &m_buffer);
    // Has to come before the attribute pointers, since each pointer records the buffer bound at
    // that moment.
    glBindBuffer(GL_ARRAY_BUFFER, m_buffer);
    GLsizei stride = 0;
    // The stride must be complete before the first pointer is set, hence two passes over the
    // sizes.
    for (const int size : sizes)
        stride += size * 4;
    GLuint index = 0;
    uintptr_t offset = 0;
    for (const int size : sizes)
    {
        glEnableVertexAttribArray(index);
        glVertexAttribPointer(index++, size, GL_FLOAT, GL_FALSE, stride, (const void*)offset);
        offset += (uintptr_t)size * 4;
    }
}

CGoldenVertices::~CGoldenVertices()
{
    glDeleteVertexArrays(1, &m_array);
    glDeleteBuffers(1, &m_buffer);
}

// The vector must hold at least width times height pixels, and its first row lands at t 0. The
// texture stays bound to the active unit, which IRepeatingTexture relies on, and the caller owns
// it. There is one mip level only, so the filter has to be GL_NEAREST or GL_LINEAR; a mipmap
// filter would leave the texture incomplete.
GLuint GoldenArgbTexture(unsigned width, unsigned height, const std::vector<uint32_t>& argb, GLint filter)
{
    std::vector<uint8_t> rgba;
    rgba.reserve(argb.size() * 4);
    // Written byte by byte, so the result does not depend on the machine's byte order: 0x80FF4020
    // becomes FF 40 20 80.
    for (uint32_t p : argb)
        rgba.insert(rgba.end(), {(uint8_t)(p >> 16), (uint8_t)(p >> 8), (uint8_t)p, (uint8_t)(p >> 24)});
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, (GLsizei)width, (GLsizei)height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 rgba.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    return texture;
}

// Standard output receives the path only after a successful write, while failures go to standard
// error, so the output is a list of the files made.
bool GoldenWrite(const std::string& path, const RgbImage& image)
{
    if (!PngWrite(path, image))
    {
        fprintf(stderr, "cannot write %s\n", path.c_str());
        return false;
    }
    printf("%s\n", path.c_str());
    return true;
}

// Positions arrive already in clip space. Their w, the view depth, makes GL interpolate the colour
// in correct perspective.
const char GOLDEN_COLOUR_VERTEX[] = "#version 300 es\n"
                                   "layout(location = 0) in vec4 position;\n"
                                   "layout(location = 1) in vec3 colour;\n"
                                   "out vec3 v_colour;\n"
                                   "void main() {\n"
                                   "  v_colour = colour;\n"
                                   "  gl_Position = position;\n"
                                   "}\n";
const char GOLDEN_COLOUR_FRAGMENT[] = "#version 300 es\n"
                                     "precision highp float;\n"
                                     "in vec3 v_colour;\n"
                                     "out vec4 color;\n"
                                     "void main() {\n"
                                     "  color = vec4(v_colour, 1.0);\n"
                                     "}\n";

// Returns the program, or 0 with the exit status in *status: 2 for a wrong argument count, 1 for a
// missing context or a failed link. The status is still 1 when a program is returned, so the
// return value is what tells success.
GLuint GoldenColourStart(int argc, char** argv, CGlesContext& gles, int* status)
{
    *status = 2;
    if (argc != 2)
    {
        fprintf(stderr, "usage: %s <output file or folder>\n", argc > 0 ? argv[0] : "program");
        return 0;
    }
    *status = 1;
    if (!GoldenContextOk(gles))
        return 0;
    return GoldenLink(gles, GOLDEN_COLOUR_VERTEX, GOLDEN_COLOUR_FRAGMENT);
}

// The view is left-handed: right is up x forward. The eye must differ from the target and up must
// not be parallel to the view, or there is no direction to normalise. The top needs no
// normalising, being the product of two perpendicular unit vectors.
CGoldenTriangles::CGoldenTriangles(GoldenV3 eye, GoldenV3 target, GoldenV3 up, double fov, double aspect, double far)
{
    m_eye = eye;
    m_f = GoldenNormal(GoldenSub(target, eye));
    m_right = GoldenNormal(GoldenCross(up, m_f));
    m_top = GoldenCross(m_f, m_right);
    // The angle, in radians, spans the width of the picture. With 90 degrees and an aspect of 1.5
    // the x scale is 1 and the y scale 1.5, so the view's half height is two thirds of its half
    // width.
    m_xs = 1.0 / std::tan(fov / 2);
    m_ys = m_xs * aspect;
    m_far = far;
}

// The corners must follow the outline, since the quad is split along the diagonal from a to c; any
// other order would fold it over itself.
void CGoldenTriangles::Quad(GoldenV3 a, GoldenV3 b, GoldenV3 c, GoldenV3 d, uint32_t argb)
{
    Triangle(a, b, c, argb);
    Triangle(a, c, d, argb);
}

void CGoldenTriangles::Triangle(GoldenV3 a, GoldenV3 b, GoldenV3 c, uint32_t argb)
{
    // The fog's mix is clamped at its two distances: a triangle across one is cut there, and each
    // side goes on (the second distance may cut it again).
    if (m_fogFar > m_fogNear)
        for (const double cut : {m_fogNear, m_fogFar})
        {
            const GoldenV3 corners[3] = {a, b, c};
            double side[3];
            bool before = false, beyond = false;
            for (int i = 0; i < 3; ++i)
            {
                // Signed distance along the view direction from the cut, measured as Vertex
                // measures depth. The tolerance of 1e-9 matters for the recursion: a corner
                // computed on the cut may be off by rounding, and without it a piece could be cut
                // at the same plane again and again.
                side[i] = GoldenDot(GoldenSub(corners[i], m_eye), m_f) - cut;
                before |= side[i] < -1e-9;
                beyond |= side[i] > 1e-9;
            }
            if (!before || !beyond)
                continue;
            // A corner exactly on the cut goes into both parts. With one corner before the cut and
            // two beyond it, the parts get 3 and 4 points, which the fans below turn into 1 and 2
            // triangles.
            std::vector<GoldenV3> parts[2]; // before the cut, beyond it
            for (int i = 0; i < 3; ++i)
            {
                const int j = (i + 1) % 3;
                if (side[i] <= 0)
                    parts[0].push_back(corners[i]);
                if (side[i] >= 0)
                    parts[1].push_back(corners[i]);
                if ((side[i] < 0 && side[j] > 0) || (side[i] > 0 && side[j] < 0))
                {
                    // The share of the edge up to the cut: sides of -3 and 1 give -3 / -4 = 0.75.
                    // The signs differ strictly here, so the divisor is not 0.
                    const double t = side[i] / (side[i] - side[j]);
                    const GoldenV3 d = GoldenSub(corners[j], corners[i]);
                    const GoldenV3 p = {corners[i].x + d.x * t, corners[i].y + d.y * t, corners[i].z + d.z * t};
                    parts[0].push_back(p);
                    parts[1].push_back(p);
                }
            }
            // Points were gathered in the order of the outline, so each part is convex and keeps
            // the triangle's winding. The recursion starts at the first distance again, finds
            // nothing to cut there and goes on to the second.
            for (const std::vector<GoldenV3>& part : parts)
                for (size_t k = 2; k < part.size(); ++k)
                    Triangle(part[0], part[k - 1], part[k], argb);
            // The pieces have already been added; going on would add the whole triangle over them.
            return;
        }
    for (GoldenV3 p : {a, b, c})
        Vertex(p, argb);
}

// Opposite faces list their corners in the same order, so one of each pair winds the other way as
// seen from outside. The box therefore has to be drawn without face culling, the depth test
// choosing the visible faces.
void CGoldenTriangles::Box(GoldenV3 lo, GoldenV3 hi, uint32_t argb)
{
    const double x0 = lo.x, y0 = lo.y, z0 = lo.z, x1 = hi.x, y1 = hi.y, z1 = hi.z;
    Quad({x0, y0, z0}, {x1, y0, z0}, {x1, y0, z1}, {x0, y0, z1}, argb); // y = lo
    Quad({x0, y1, z0}, {x1, y1, z0}, {x1, y1, z1}, {x0, y1, z1}, argb); // y = hi
    Quad({x0, y0, z0}, {x0, y1, z0}, {x0, y1, z1}, {x0, y0, z1}, argb); // x = lo
    Quad({x1, y0, z0}, {x1, y1, z0}, {x1, y1, z1}, {x1, y0, z1}, argb); // x = hi
    Quad({x0, y0, z0}, {x1, y0, z0}, {x1, y1, z0}, {x0, y1, z0}, argb); // z = lo
    Quad({x0, y0, z1}, {x1, y0, z1}, {x1, y1, z1}, {x0, y1, z1}, argb); // z = hi
}

// Affects only geometry added afterwards, because Vertex bakes the fog into the colours. A far
// distance not above the near one turns fog off.
void CGoldenTriangles::Fog(uint32_t argb, double nearDist, double farDist)
{
    m_fogColor = argb;
    m_fogNear = nearDist;
    m_fogFar = farDist;
}

// Appends seven floats: clip x, y, z and w, then red, green and blue. GoldenDrawTriangles counts
// on exactly this layout. The alpha of argb is not used.
void CGoldenTriangles::Vertex(GoldenV3 p, uint32_t argb)
{
    const double n = m_far / 1024.0;
    const GoldenV3 d = GoldenSub(p, m_eye);
    const double vx = GoldenDot(d, m_right), vy = GoldenDot(d, m_top), vz = GoldenDot(d, m_f);
    m_data.push_back((float)(vx * m_xs));
    m_data.push_back((float)(vy * m_ys));
    // Maps depth n to -1 and the far distance to 1 after the division by w. With a far distance of
    // 1024, n is 1: depth 1 gives (1025 - 2048) / 1023 = -1, and depth 1024 gives 1024, over w
    // 1024, which is 1.
    m_data.push_back((float)((vz * (m_far + n) - 2 * m_far * n) / (m_far - n)));
    m_data.push_back((float)vz);
    double left = 1; // the share of the vertex's own colour
    // With fog from 100 to 300, a depth of 150 keeps (300 - 150) / 200 = 0.75 of the own colour.
    // The condition also keeps the divisor above 0.
    if (m_fogFar > m_fogNear)
        left = std::min(1.0, std::max(0.0, (m_fogFar - vz) / (m_fogFar - m_fogNear)));
    for (int shift : {16, 8, 0})
    {
        const double own = (argb >> shift & 0xFF) / 255.0, fog = (m_fogColor >> shift & 0xFF) / 255.0;
        m_data.push_back((float)(fog + (own - fog) * left));
    }
}

// Renders into a target of its own and returns the pixels; an empty vertex list yields just the
// clear colour. Afterwards framebuffer 0 is bound, while the depth test stays on and the program
// stays current, which matters to whatever is drawn next.
RgbImage GoldenDrawTriangles(GLuint program, const std::vector<float>& vertices, unsigned width, unsigned height,
                             uint32_t clear)
{
    CGoldenTarget target(width, height, true);
    glClearColor((clear >> 16 & 0xFF) / 255.0f, (clear >> 8 & 0xFF) / 255.0f, (clear & 0xFF) / 255.0f, 1.0f);
    glClearDepthf(1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    // At equal depth the triangle drawn first stays, so the order of coplanar faces decides which
    // one shows.
    glDepthFunc(GL_LESS);

    GLuint array, buffer;
    glGenVertexArrays(1, &array);
    glBindVertexArray(array);
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glBufferData(GL_ARRAY_BUFFER, (GLsizeiptr)(vertices.size() * 4), vertices.data(), GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    // The stride of 28 bytes is the seven floats of Vertex; the colour starts after the four
    // position floats, at byte 16.
    glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, 28, nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, 28, (const void*)16);
    glUseProgram(program);
    glDrawArrays(GL_TRIANGLES, 0, (GLsizei)(vertices.size() / 7));

    // Must happen while the target is alive and bound, since its destructor unbinds and deletes
    // the framebuffer.
    const RgbImage image = target.Read();

    glDeleteVertexArrays(1, &array);
    glDeleteBuffers(1, &buffer);
    return image;
}

const char GOLDEN_ART_VERTEX[] = "#version 300 es\n"
                                 "layout(location = 0) in vec2 position;\n"
                                 "layout(location = 1) in vec2 uv;\n"
                                 "layout(location = 2) in vec4 colour;\n"
                                 "out vec2 v_uv;\n"
                                 "out vec4 v_colour;\n"
                                 "void main() {\n"
                                 "  v_uv = uv;\n"
                                 "  v_colour = colour;\n"
                                 "  gl_Position = vec4(position, 0.0, 1.0);\n"
                                 "}\n";
// Samples half a texel towards 0 from the given coordinate. In art 64 texels wide, u 0.5 is read
// at 31.5, the centre of texel 31; unshifted, a linear filter would mix texels 31 and 32 equally
// there.
const char GOLDEN_ART_FRAGMENT[] =
    "#version 300 es\n"
    "precision highp float;\n"
    "uniform sampler2D art;\n"
    "in vec2 v_uv;\n"
    "in vec4 v_colour;\n"
    "out vec4 color;\n"
    "void main() {\n"
    "  color = texture(art, v_uv - vec2(0.5) / vec2(textureSize(art, 0))) * v_colour;\n"
    "}\n";

// Draws in list order, later quads over earlier ones, into the bound framebuffer. Width and height
// should match the viewport, as they only scale pixels to clip space. Depth testing is left as the
// caller set it.
void GoldenDrawQuads(GLuint program, unsigned width, unsigned height,
                     const std::vector<std::pair<GLuint, GoldenQuad>>& quads)
{
    glUseProgram(program);
    glUniform1i(glGetUniformLocation(program, "art"), 0);
    glActiveTexture(GL_TEXTURE0);
    glEnable(GL_BLEND);
    // Alpha has its own factors so that coverage adds up: 0.5 over 0.5 gives 0.5 + 0.5 * 0.5 =
    // 0.75, where the colour factors would give 0.5.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    // Keeps the array and buffer bound for the uploads in the loop; the sizes match the eight
    // floats of each vertex in v.
    const CGoldenVertices vertices({2, 2, 4});
    for (const auto& [texture, q] : quads)
    {
        const float r = (float)((q.argb >> 16) & 0xFF) / 255, g = (float)((q.argb >> 8) & 0xFF) / 255,
                    b = (float)(q.argb & 0xFF) / 255, a = (float)(q.argb >> 24) / 255;
        const auto x = [&](double px) { return (float)(px / width * 2 - 1); };
        // Pixel y counts up from GL's bottom edge: 0 maps to -1 and height to 1. That is why y0 is
        // paired with t1 and y1 with t0, which puts the art's t0 edge at the larger y.
        const auto y = [&](double py) { return (float)(py / height * 2 - 1); };
        const float v[6][8] = {
            {x(q.x0), y(q.y0), (float)q.s0, (float)q.t1, r, g, b, a},
            {x(q.x1), y(q.y0), (float)q.s1, (float)q.t1, r, g, b, a},
            {x(q.x0), y(q.y1), (float)q.s0, (float)q.t0, r, g, b, a},
            {x(q.x1), y(q.y0), (float)q.s1, (float)q.t1, r, g, b, a},
            {x(q.x0), y(q.y1), (float)q.s0, (float)q.t0, r, g, b, a},
            {x(q.x1), y(q.y1), (float)q.s1, (float)q.t0, r, g, b, a},
        };
        glBindTexture(GL_TEXTURE_2D, texture);
        glBufferData(GL_ARRAY_BUFFER, sizeof(v), v, GL_STREAM_DRAW);
        glDrawArrays(GL_TRIANGLES, 0, 6);
    }
    glDisable(GL_BLEND);
}

// Clears the colour of the bound framebuffer to full opacity, whatever the alpha of argb. A depth
// attachment keeps its contents.
void GoldenClear(uint32_t argb)
{
    glClearColor((float)((argb >> 16) & 0xFF) / 255, (float)((argb >> 8) & 0xFF) / 255,
                 (float)(argb & 0xFF) / 255, 1);
    glClear(GL_COLOR_BUFFER_BIT);
}

namespace
{

constexpr double RING_RADIUS = 184.36874, RING_HALF_HEIGHT = 131.26253, RING_EYE_DISTANCE = 220.22021;
constexpr double RING_FOV = 0.90757126, RING_FAR = 48000;
constexpr unsigned RING_SEGMENTS = 32;
// One entry for each of the two passes over the layer art. The shift is multiplied by the phase,
// so a phase of 0.5 moves the passes by 0.2 and -0.3, in opposite directions.
constexpr float RING_LAYER_SHIFT[2] = {0.4f, -0.6f}, RING_LAYER_SCALE[2] = {6.141414f, 3.878788f};

const char RING_VERTEX[] = R"(#version 300 es
layout(location = 0) in vec4 position;
layout(location = 1) in vec2 uv;
out vec2 vUv;
void main() { gl_Position = position; vUv = uv; }
)";

// Adds the layer twice over the base, each time weighted by its tinted alpha, so the layers can
// only brighten it. The half texel is subtracted after scaling, which keeps it half a texel of the
// art at either scale. One number serves both u and v because the art is square.
const char RING_FRAGMENT[] = R"(#version 300 es
precision highp float;
in vec2 vUv;
uniform sampler2D base;
uniform sampler2D layer;
uniform vec4 tint;
uniform vec2 shift;
uniform vec2 scale;
uniform vec2 halfTexel; // of the base art, of the layer art
out vec4 colour;
void main()
{
    vec3 c = texture(base, vUv - halfTexel[0]).rgb;
    for (int k = 0; k < 2; ++k)
    {
        vec4 l = texture(layer, vUv * scale[k] + vec2(shift[k], 0.0) - halfTexel[1]) * tint;
        c += l.rgb * l.a;
    }
    colour = vec4(c, 1.0);
}
)";

// The art as GoldenArgbTexture makes it, filtered linearly, repeating beyond its edges.
GLuint IRepeatingTexture(unsigned side, const std::vector<uint32_t>& argb)
{
    const GLuint texture = GoldenArgbTexture(side, side, argb, GL_LINEAR);
    // Overrides the clamping set by GoldenArgbTexture. The layer's scaled coordinates run well
    // past 1, and the half-texel shift takes the base slightly below 0, so both need to wrap.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    return texture;
}

} // namespace

CGoldenDollRing::CGoldenDollRing(CGlesContext& gles, unsigned baseSide, const std::vector<uint32_t>& base, unsigned layerSide,
                                 const std::vector<uint32_t>& layer)
    : m_baseSide(baseSide), m_layerSide(layerSide)
{
    m_program = GoldenLink(gles, RING_VERTEX, RING_FRAGMENT);
    // A failed link leaves the ring without textures or a program, and Draw needs both.
    if (!m_program)
        return;
    glActiveTexture(GL_TEXTURE1);
    m_layer = IRepeatingTexture(layerSide, layer);
    glActiveTexture(GL_TEXTURE0);
    m_base = IRepeatingTexture(baseSide, base);
}

CGoldenDollRing::~CGoldenDollRing()
{
    const GLuint textures[2] = {m_base, m_layer};
    // GL ignores texture name 0, so the textures need no test of their own.
    glDeleteTextures(2, textures);
    if (m_program)
        glDeleteProgram(m_program);
}

// Rebuilds the cylinder's vertices for each call and draws into the given rectangle of the bound
// framebuffer. Height must not be 0. The viewport, program and texture bindings stay changed
// afterwards, with depth test, culling and blending off.
void CGoldenDollRing::Draw(int x, int y, int width, int height, bool topRowFirst, uint32_t tint, float phase) const
{
    // The camera: right = up x forward, top = forward x right; x and y over the half extents of
    // the view at unit depth.
    const GoldenV3 eye = {0, RING_EYE_DISTANCE, 0};
    const GoldenV3 forward = GoldenNormal(GoldenSub({0, 0, 0}, eye));
    const GoldenV3 right = GoldenNormal(GoldenCross({0, 0, -1}, forward));
    const GoldenV3 top = GoldenCross(forward, right);
    const double aspect = (double)width / height;
    const double capped = std::min(aspect, 16.0 / 9.0);
    // The angle spans the diagonal up to an aspect of 16:9: halfX and halfY squared add up to the
    // squared tangent. At aspect 1 both are about 0.345. For wider views halfY stays at its 16:9
    // value and only the width grows.
    const double halfY = std::tan(RING_FOV / 2) / std::sqrt(capped * capped + 1), halfX = halfY * aspect;
    // Negating y puts the picture's top at GL row 0. It also reverses every triangle's winding,
    // which has no effect as culling is turned off below.
    const double ySign = topRowFirst ? -1 : 1;
    // The graphics core's near plane: the far plane's distance over 1024.
    const double nearDist = RING_FAR / 1024;
    std::vector<float> data;
    const auto point = [&](GoldenV3 q, double u, double v)
    {
        const GoldenV3 p = GoldenSub(q, eye);
        // The wall's nearest point lies at 220.22 - 184.37 = 35.85, in front of the near plane at
        // 46.875. Clipping removes it even with the depth test off, and so opens the view into the
        // cylinder.
        const double depth = GoldenDot(p, forward);
        // Clip space with w = depth, view depth from the near plane to the far one onto -1 to 1:
        // what lies nearer than the near plane is cut away.
        const float out[6] = {(float)(GoldenDot(p, right) / halfX), (float)(ySign * GoldenDot(p, top) / halfY),
                              (float)(depth * (2 * (depth - nearDist) / (RING_FAR - nearDist) - 1)), (float)depth,
                              (float)u, (float)v};
        data.insert(data.end(), out, out + 6);
    };
    const auto vertex = [&](double angle, double z, double u, double v)
    { point({RING_RADIUS * std::cos(angle), RING_RADIUS * std::sin(angle), z}, u, v); };
    // The wall takes its v from the angle above or below the middle as seen from the centre, as on
    // a sphere. That angle is about 35.5 degrees at the rims, so v runs from about 0.303 to 0.697
    // and the caps take the rest.
    const double t = std::atan(RING_HALF_HEIGHT / RING_RADIUS);
    const double vNear = 0.5 - t / M_PI, vFar = 0.5 + t / M_PI; // at z +131, at z -131
    // The caps first: fans from their middles, the one at z -131 (its middle at v 1) then the one
    // at z +131 (its middle at v 0), each rim point at its side's v.
    for (unsigned i = 0; i < RING_SEGMENTS; ++i)
    {
        const double a0 = 2 * M_PI * i / RING_SEGMENTS, a1 = 2 * M_PI * (i + 1) / RING_SEGMENTS;
        const double u0 = (double)i / RING_SEGMENTS, u1 = (double)(i + 1) / RING_SEGMENTS;
        point({0, 0, -RING_HALF_HEIGHT}, 0.5, 1);
        vertex(a0, -RING_HALF_HEIGHT, u0, vFar);
        vertex(a1, -RING_HALF_HEIGHT, u1, vFar);
    }
    for (unsigned i = 0; i < RING_SEGMENTS; ++i)
    {
        const double a0 = 2 * M_PI * i / RING_SEGMENTS, a1 = 2 * M_PI * (i + 1) / RING_SEGMENTS;
        const double u0 = (double)i / RING_SEGMENTS, u1 = (double)(i + 1) / RING_SEGMENTS;
        point({0, 0, RING_HALF_HEIGHT}, 0.5, 0);
        vertex(a1, RING_HALF_HEIGHT, u1, vNear);
        vertex(a0, RING_HALF_HEIGHT, u0, vNear);
    }
    // The wall comes last because nothing but drawing order decides what covers what here.
    for (unsigned i = 0; i < RING_SEGMENTS; ++i)
    {
        const double a0 = 2 * M_PI * i / RING_SEGMENTS, a1 = 2 * M_PI * (i + 1) / RING_SEGMENTS;
        // The last segment runs from 31/32 to 1, not back to 0, so the art meets itself at the
        // seam instead of being squeezed backwards into one segment.
        const double u0 = (double)i / RING_SEGMENTS, u1 = (double)(i + 1) / RING_SEGMENTS;
        vertex(a0, -RING_HALF_HEIGHT, u0, vFar);
        vertex(a0, RING_HALF_HEIGHT, u0, vNear);
        vertex(a1, -RING_HALF_HEIGHT, u1, vFar);
        vertex(a1, -RING_HALF_HEIGHT, u1, vFar);
        vertex(a0, RING_HALF_HEIGHT, u0, vNear);
        vertex(a1, RING_HALF_HEIGHT, u1, vNear);
    }

    glViewport(x, y, width, height);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    // The uniforms below go to the current program, so it has to be selected first.
    glUseProgram(m_program);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, m_layer);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, m_base);
    glUniform1i(glGetUniformLocation(m_program, "base"), 0);
    glUniform1i(glGetUniformLocation(m_program, "layer"), 1);
    glUniform2f(glGetUniformLocation(m_program, "halfTexel"), 0.5f / (float)m_baseSide, 0.5f / (float)m_layerSide);
    glUniform2f(glGetUniformLocation(m_program, "shift"), RING_LAYER_SHIFT[0] * phase, RING_LAYER_SHIFT[1] * phase);
    glUniform2f(glGetUniformLocation(m_program, "scale"), RING_LAYER_SCALE[0], RING_LAYER_SCALE[1]);
    glUniform4f(glGetUniformLocation(m_program, "tint"), (float)(tint >> 16 & 0xFF) / 255, (float)(tint >> 8 & 0xFF) / 255,
                (float)(tint & 0xFF) / 255, (float)(tint >> 24) / 255);
    // Four position floats and two texture coordinates, the six floats that point appends; the
    // upload has to follow, as it fills the buffer bound here.
    CGoldenVertices vertices({4, 2});
    glBufferData(GL_ARRAY_BUFFER, (GLsizeiptr)(data.size() * sizeof(float)), data.data(), GL_STATIC_DRAW);
    glDrawArrays(GL_TRIANGLES, 0, (GLsizei)(data.size() / 6));
}
