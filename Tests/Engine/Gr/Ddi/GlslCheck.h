// Compiles GLSL ES text with the reference compiler (glslangValidator, from glslang-tools) and
// answers whether it compiled, with the compiler's messages. Header-only.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

inline bool GlslCompiles(const std::string& text, bool fragment, std::string* messages)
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
