#include "Tests/Support/TestSupport.h"
#include "Tests/Support/FileBytes.h"

#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <pthread.h>
#include <thread>

TempDir::TempDir()
{
    std::string pattern = TempFolder() + "/vytest.XXXXXX";
    char* made = mkdtemp(pattern.data());
    m_path = made ? made : "";
}

TempDir::~TempDir()
{
    std::error_code ec;
    if (!m_path.empty())
        std::filesystem::remove_all(m_path, ec);
}

ScopedEnv::ScopedEnv(const char* name) : m_name(name)
{
    const char* old = getenv(name);
    m_had = old != nullptr;
    if (old)
        m_old = old;
}

ScopedEnv::ScopedEnv(const char* name, const std::string& value) : ScopedEnv(name)
{
    setenv(name, value.c_str(), 1);
}

ScopedEnv::~ScopedEnv()
{
    if (m_had)
        setenv(m_name.c_str(), m_old.c_str(), 1);
    else
        unsetenv(m_name.c_str());
}

namespace
{

void IWriteFile(const std::string& path, const void* data, size_t bytes)
{
    if (!SaveFileBytes(path, data, bytes))
        ADD_FAILURE() << "cannot write " << path;
}

} // namespace

void WriteFileBytes(const std::string& path, const std::string& bytes)
{
    IWriteFile(path, bytes.data(), bytes.size());
}

void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    IWriteFile(path, bytes.data(), bytes.size());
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

std::u16string Widen(const char* text)
{
    std::u16string wide;
    for (; *text; ++text)
        wide += (char16_t)(unsigned char)*text;
    return wide;
}

std::u16string FromUtf8(const std::string& utf8)
{
    std::u16string text(utf8.size() + 1, u'\0');
    StrFromUtf8(text.data(), utf8.c_str(), (unsigned)text.size());
    text.resize(std::char_traits<char16_t>::length(text.c_str()));
    return text;
}

bool ReadLogUntil(LogQueue* reader, const char16_t* text)
{
    int severity;
    while (const char16_t* line = LogQueueRead(reader, &severity))
        if (StrStr(line, text))
            return true;
    return false;
}

bool WaitUntil(const std::function<bool()>& done, unsigned timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done())
    {
        if (std::chrono::steady_clock::now() >= deadline)
            return done();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

std::string CurrentThreadName()
{
    char name[16] = {};
    pthread_getname_np(pthread_self(), name, sizeof(name));
    return name;
}
