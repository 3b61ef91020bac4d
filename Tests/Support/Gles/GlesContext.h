// An OpenGL ES 3 context of Mesa on the surfaceless EGL platform with a small pbuffer, for tests
// and benchmarks that compile or run shaders without a window. Header-only; the user links EGL
// and GLESv2. One context per process is enough: create it once and keep it.
#pragma once

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES3/gl3.h>

#include <string>

class CGlesContext
{
public:
    CGlesContext()
    {
        auto getDisplay = (PFNEGLGETPLATFORMDISPLAYEXTPROC)eglGetProcAddress("eglGetPlatformDisplayEXT");
        if (!getDisplay)
            return;
        m_display = getDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        EGLint major = 0, minor = 0;
        if (m_display == EGL_NO_DISPLAY || !eglInitialize(m_display, &major, &minor))
            return;
        const EGLint configAttribs[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE,
                                        EGL_OPENGL_ES3_BIT, EGL_NONE};
        EGLConfig config;
        EGLint count = 0;
        if (!eglChooseConfig(m_display, configAttribs, &config, 1, &count) || count < 1)
            return;
        eglBindAPI(EGL_OPENGL_ES_API);
        const EGLint contextAttribs[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_NONE};
        m_context = eglCreateContext(m_display, config, EGL_NO_CONTEXT, contextAttribs);
        const EGLint surfaceAttribs[] = {EGL_WIDTH, 16, EGL_HEIGHT, 16, EGL_NONE};
        m_surface = eglCreatePbufferSurface(m_display, config, surfaceAttribs);
        m_ok = m_context != EGL_NO_CONTEXT && m_surface != EGL_NO_SURFACE &&
               eglMakeCurrent(m_display, m_surface, m_surface, m_context);
    }
    ~CGlesContext()
    {
        if (m_display == EGL_NO_DISPLAY)
            return;
        eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        if (m_surface != EGL_NO_SURFACE)
            eglDestroySurface(m_display, m_surface);
        if (m_context != EGL_NO_CONTEXT)
            eglDestroyContext(m_display, m_context);
        eglTerminate(m_display);
    }
    CGlesContext(const CGlesContext&) = delete;
    CGlesContext& operator=(const CGlesContext&) = delete;

    bool Ok() const { return m_ok; }
    // Makes this context current again after another one was.
    bool MakeCurrent() { return eglMakeCurrent(m_display, m_surface, m_surface, m_context); }

    // Compiles one shader; 0 (and the info log) on failure.
    GLuint Compile(GLenum type, const std::string& text, std::string* log = nullptr)
    {
        const GLuint shader = glCreateShader(type);
        const char* source = text.c_str();
        const GLint length = (GLint)text.size();
        glShaderSource(shader, 1, &source, &length);
        glCompileShader(shader);
        GLint status = 0;
        glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
        if (status)
            return shader;
        if (log)
        {
            char buffer[4096] = {};
            glGetShaderInfoLog(shader, sizeof(buffer), nullptr, buffer);
            *log = buffer;
        }
        glDeleteShader(shader);
        return 0;
    }

    // Compiles both texts and links them into a program; 0 (and the info logs) on failure.
    // `captured` names a varying that transform feedback records (none when null).
    GLuint Link(const std::string& vertex, const std::string& fragment, std::string* log = nullptr,
                const char* captured = nullptr)
    {
        const GLuint vs = Compile(GL_VERTEX_SHADER, vertex, log);
        const GLuint fs = vs ? Compile(GL_FRAGMENT_SHADER, fragment, log) : 0;
        if (!fs)
        {
            glDeleteShader(vs);
            return 0;
        }
        const GLuint program = glCreateProgram();
        glAttachShader(program, vs);
        glAttachShader(program, fs);
        if (captured)
            glTransformFeedbackVaryings(program, 1, &captured, GL_INTERLEAVED_ATTRIBS);
        glLinkProgram(program);
        glDeleteShader(vs);
        glDeleteShader(fs);
        GLint status = 0;
        glGetProgramiv(program, GL_LINK_STATUS, &status);
        if (status)
            return program;
        if (log)
        {
            char buffer[4096] = {};
            glGetProgramInfoLog(program, sizeof(buffer), nullptr, buffer);
            *log = buffer;
        }
        glDeleteProgram(program);
        return 0;
    }

private:
    EGLDisplay m_display = EGL_NO_DISPLAY;
    EGLContext m_context = EGL_NO_CONTEXT;
    EGLSurface m_surface = EGL_NO_SURFACE;
    bool m_ok = false;
};
