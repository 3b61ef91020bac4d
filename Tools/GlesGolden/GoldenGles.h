// What the golden picture programs share: the OpenGL ES 3 context they draw in (Mesa's
// surfaceless platform), an off-screen target of the picture's size, its read-back as a picture
// and the PNG file it is written to. The programs draw with raw GL calls of their own.
#pragma once

#include "Tests/Support/Gles/GlesContext.h"
#include "Tests/Support/Png.h"

#include <string>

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

// False, with a line on stderr, when the context could not be made.
bool GoldenContextOk(const CGlesContext& gles);
// The linked program, or 0 with the compiler's log on stderr.
GLuint GoldenLink(CGlesContext& gles, const char* vertex, const char* fragment);
// Writes the picture and prints its path; false, with a line on stderr, when it cannot.
bool GoldenWrite(const std::string& path, const RgbImage& image);
