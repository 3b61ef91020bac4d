// Compiles GLSL ES text with the reference compiler (glslangValidator, from glslang-tools) and
// with Mesa on a surfaceless EGL context, and answers whether both accepted it, with their
// messages (the reference compiler's first). Header-only; the test links EGL and GLESv2.
#pragma once

#include "Engine/Gr/Ddi/DdiGlsl.h"
#include "Tests/Support/Gles/GlesContext.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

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

// A program assembled at build time (Tools/ShaderAsm): its token words and its register-ordered
// constant names, where a name followed by empty slots spans them.
struct AssembledProgram
{
    const char* name;
    const uint32_t* words;
    unsigned count;
    const char* const* names;
    unsigned constCount;
};

template <size_t N>
AssembledProgram MakeAssembledProgram(const char* name, const uint32_t (&words)[N], const char* const* names,
                                      unsigned constCount)
{
    return {name, words, (unsigned)N, names, constCount};
}

// Translates the program as the back end does; false when the translator refuses it.
inline bool AssembledProgramGlsl(const AssembledProgram& p, CDdiText* text)
{
    std::vector<const char*> names;
    std::vector<uint32_t> registers;
    for (unsigned r = 0; r < p.constCount; ++r)
    {
        if (!*p.names[r])
            continue;
        unsigned count = 1;
        while (r + count < p.constCount && !*p.names[r + count])
            ++count;
        names.push_back(p.names[r]);
        registers.push_back(r | count << 16);
    }
    const DdiGlslRequest request = {p.words, p.count, (unsigned)names.size(), names.data(), registers.data(),
                                    0x109, 0, 0, false};
    return GlShaderGlslText(request, text);
}

inline bool AssembledProgramIsFragment(const AssembledProgram& p)
{
    return (p.words[0] >> 16) == 0xFFFF;
}

// The program translates as the back end does it and its text compiles (a test's assertion).
inline void ExpectAssembledProgramCompiles(const AssembledProgram& p)
{
    CDdiText text;
    ASSERT_TRUE(AssembledProgramGlsl(p, &text)) << p.name;
    std::string messages;
    EXPECT_TRUE(GlslCompiles(text.Str(), AssembledProgramIsFragment(p), &messages))
        << p.name << "\n" << text.Str() << messages;
}
