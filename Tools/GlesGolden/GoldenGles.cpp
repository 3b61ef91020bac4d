#include "Tools/GlesGolden/GoldenGles.h"

#include <algorithm>
#include <cstdio>
#include <vector>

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

CGoldenTarget::~CGoldenTarget()
{
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    for (GLuint renderbuffer : m_renderbuffers)
        if (renderbuffer)
            glDeleteRenderbuffers(1, &renderbuffer);
    glDeleteFramebuffers(1, &m_fbo);
}

RgbImage CGoldenTarget::Read(bool bottomUp) const
{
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

GLuint GoldenLink(CGlesContext& gles, const char* vertex, const char* fragment)
{
    std::string log;
    const GLuint program = gles.Link(vertex, fragment, &log);
    if (!program)
        fprintf(stderr, "%s\n", log.c_str());
    return program;
}

CGoldenVertices::CGoldenVertices(std::initializer_list<int> sizes)
{
    glGenVertexArrays(1, &m_array);
    glBindVertexArray(m_array);
    glGenBuffers(1, &m_buffer);
    glBindBuffer(GL_ARRAY_BUFFER, m_buffer);
    GLsizei stride = 0;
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

GLuint GoldenArgbTexture(unsigned width, unsigned height, const std::vector<uint32_t>& argb, GLint filter)
{
    std::vector<uint8_t> rgba;
    rgba.reserve(argb.size() * 4);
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

CGoldenTriangles::CGoldenTriangles(GoldenV3 eye, GoldenV3 target, GoldenV3 up, double fov, double aspect, double far)
{
    m_eye = eye;
    m_f = GoldenNormal(GoldenSub(target, eye));
    m_right = GoldenNormal(GoldenCross(up, m_f));
    m_top = GoldenCross(m_f, m_right);
    m_xs = 1.0 / std::tan(fov / 2);
    m_ys = m_xs * aspect;
    m_far = far;
}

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
                side[i] = GoldenDot(GoldenSub(corners[i], m_eye), m_f) - cut;
                before |= side[i] < -1e-9;
                beyond |= side[i] > 1e-9;
            }
            if (!before || !beyond)
                continue;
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
                    const double t = side[i] / (side[i] - side[j]);
                    const GoldenV3 d = GoldenSub(corners[j], corners[i]);
                    const GoldenV3 p = {corners[i].x + d.x * t, corners[i].y + d.y * t, corners[i].z + d.z * t};
                    parts[0].push_back(p);
                    parts[1].push_back(p);
                }
            }
            for (const std::vector<GoldenV3>& part : parts)
                for (size_t k = 2; k < part.size(); ++k)
                    Triangle(part[0], part[k - 1], part[k], argb);
            return;
        }
    for (GoldenV3 p : {a, b, c})
        Vertex(p, argb);
}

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

void CGoldenTriangles::Fog(uint32_t argb, double nearDist, double farDist)
{
    m_fogColor = argb;
    m_fogNear = nearDist;
    m_fogFar = farDist;
}

void CGoldenTriangles::Vertex(GoldenV3 p, uint32_t argb)
{
    const double n = m_far / 1024.0;
    const GoldenV3 d = GoldenSub(p, m_eye);
    const double vx = GoldenDot(d, m_right), vy = GoldenDot(d, m_top), vz = GoldenDot(d, m_f);
    m_data.push_back((float)(vx * m_xs));
    m_data.push_back((float)(vy * m_ys));
    m_data.push_back((float)((vz * (m_far + n) - 2 * m_far * n) / (m_far - n)));
    m_data.push_back((float)vz);
    double left = 1; // the share of the vertex's own colour
    if (m_fogFar > m_fogNear)
        left = std::min(1.0, std::max(0.0, (m_fogFar - vz) / (m_fogFar - m_fogNear)));
    for (int shift : {16, 8, 0})
    {
        const double own = (argb >> shift & 0xFF) / 255.0, fog = (m_fogColor >> shift & 0xFF) / 255.0;
        m_data.push_back((float)(fog + (own - fog) * left));
    }
}

RgbImage GoldenDrawTriangles(GLuint program, const std::vector<float>& vertices, unsigned width, unsigned height,
                             uint32_t clear)
{
    CGoldenTarget target(width, height, true);
    glClearColor((clear >> 16 & 0xFF) / 255.0f, (clear >> 8 & 0xFF) / 255.0f, (clear & 0xFF) / 255.0f, 1.0f);
    glClearDepthf(1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);

    GLuint array, buffer;
    glGenVertexArrays(1, &array);
    glBindVertexArray(array);
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glBufferData(GL_ARRAY_BUFFER, (GLsizeiptr)(vertices.size() * 4), vertices.data(), GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, 28, nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, 28, (const void*)16);
    glUseProgram(program);
    glDrawArrays(GL_TRIANGLES, 0, (GLsizei)(vertices.size() / 7));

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

void GoldenDrawQuads(GLuint program, unsigned width, unsigned height,
                     const std::vector<std::pair<GLuint, GoldenQuad>>& quads)
{
    glUseProgram(program);
    glUniform1i(glGetUniformLocation(program, "art"), 0);
    glActiveTexture(GL_TEXTURE0);
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    const CGoldenVertices vertices({2, 2, 4});
    for (const auto& [texture, q] : quads)
    {
        const float r = (float)((q.argb >> 16) & 0xFF) / 255, g = (float)((q.argb >> 8) & 0xFF) / 255,
                    b = (float)(q.argb & 0xFF) / 255, a = (float)(q.argb >> 24) / 255;
        const auto x = [&](double px) { return (float)(px / width * 2 - 1); };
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

void GoldenClear(uint32_t argb)
{
    glClearColor((float)((argb >> 16) & 0xFF) / 255, (float)((argb >> 8) & 0xFF) / 255,
                 (float)(argb & 0xFF) / 255, 1);
    glClear(GL_COLOR_BUFFER_BIT);
}
