// Compiles GLSL ES text with the reference compiler (glslangValidator, from glslang-tools) and
// with Mesa on a surfaceless EGL context, and answers whether both accepted it, with their
// messages (the reference compiler's first). Header-only; the test links EGL and GLESv2.
#pragma once

#include "Tests/Support/Gles/GlesContext.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

// The process's one Mesa context (made current on first use). It is never destroyed: ending it
// unloads the driver, whose own small allocations the leak checker would then report as ours.
inline CGlesContext& MesaContext()
{
    static CGlesContext* s_context = new CGlesContext;
    return *s_context;
}

inline bool GlslangCompiles(const std::string& text, bool fragment, std::string* messages)
{
    char path[] = "/tmp/ddiglslXXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0)
        return false;
    const bool written = write(fd, text.data(), text.size()) == (ssize_t)text.size();
    close(fd);
    std::string command = std::string("glslangValidator -S ") + (fragment ? "frag " : "vert ") + path + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    std::string out;
    char buffer[512];
    while (pipe && fgets(buffer, sizeof(buffer), pipe))
        out += buffer;
    const int status = pipe ? pclose(pipe) : -1;
    unlink(path);
    if (messages)
        *messages = out;
    return written && status == 0;
}

// Whether Mesa compiles the text (false without a context, with a message saying so).
inline bool MesaCompiles(const std::string& text, bool fragment, std::string* messages)
{
    CGlesContext& context = MesaContext();
    if (!context.Ok())
    {
        if (messages)
            *messages = "no EGL context";
        return false;
    }
    const GLuint shader = context.Compile(fragment ? GL_FRAGMENT_SHADER : GL_VERTEX_SHADER, text, messages);
    if (shader)
        glDeleteShader(shader);
    return shader != 0;
}

inline bool GlslCompiles(const std::string& text, bool fragment, std::string* messages)
{
    std::string reference, mesa;
    const bool a = GlslangCompiles(text, fragment, &reference);
    const bool b = MesaCompiles(text, fragment, &mesa);
    if (messages)
        *messages = reference + "\nMesa: " + mesa;
    return a && b;
}
