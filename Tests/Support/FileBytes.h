// Temporary files and whole-file reading and writing for tests, benchmarks and test tools. Header-only, so that
// benchmark programs and tools can use it without the GoogleTest support library.
#pragma once

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

// The folder for temporary files: $TMPDIR, else /tmp.
inline std::string TempFolder()
{
    const char* dir = getenv("TMPDIR");
    return dir && *dir ? dir : "/tmp";
}

// Reads a whole file; empty when it cannot be read.
inline std::string ReadFileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Writes a whole file, replacing what was there; false when it cannot be written.
inline bool SaveFileBytes(const std::string& path, const void* data, size_t bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write((const char*)data, (std::streamsize)bytes);
    out.close();
    return (bool)out;
}
