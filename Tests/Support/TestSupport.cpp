#include "Tests/Support/TestSupport.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

TempDir::TempDir()
{
    const char* base = getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/vytest.XXXXXX";
    char* made = mkdtemp(pattern.data());
    m_path = made ? made : "";
}

TempDir::~TempDir()
{
    std::error_code ec;
    if (!m_path.empty())
        std::filesystem::remove_all(m_path, ec);
}

std::string ReadFileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

std::string AssertPattern(const char* text)
{
    std::string pattern = "Assertion: ";
    for (const char* c = text; *c; ++c)
    {
        if (strchr("\\^$.|?*+()[]{}", *c))
            pattern += '\\';
        pattern += *c;
    }
    return pattern + "\r?\n";
}
