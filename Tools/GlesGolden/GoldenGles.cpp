#include "Tools/GlesGolden/GoldenGles.h"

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
