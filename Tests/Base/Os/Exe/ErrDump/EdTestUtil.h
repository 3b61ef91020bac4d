// Readers of what the crash reporter writes: the sections of a crash log and the dump file.
#pragma once

#include "Tests/Support/TestSupport.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

// A folder for a death test in the "threadsafe" style, whose child runs the test body again in a
// new process: the parent makes the folder and hands it to the child through the environment.
class SharedTempDir
{
public:
    SharedTempDir()
    {
        const char* inherited = getenv(VAR);
        if (inherited && *inherited)
            m_path = inherited;
        else
        {
            m_owned = std::make_unique<TempDir>();
            m_path = m_owned->Path();
            setenv(VAR, m_path.c_str(), 1);
        }
    }
    ~SharedTempDir()
    {
        if (m_owned)
            unsetenv(VAR);
    }
    const std::string& Path() const { return m_path; }
    std::string File(const std::string& name) const { return m_path + "/" + name; }

private:
    static constexpr const char* VAR = "VY_TEST_SHARED_DIR";
    std::unique_ptr<TempDir> m_owned;
    std::string m_path;
};

// The titles of the "*--> title <--*" lines, in order.
inline std::vector<std::string> SectionTitles(const std::string& text)
{
    std::vector<std::string> titles;
    for (size_t at = text.find("*--> "); at != std::string::npos; at = text.find("*--> ", at + 1))
    {
        const size_t end = text.find(" <--*\r\n", at);
        if (end == std::string::npos)
            break;
        titles.push_back(text.substr(at + 5, end - at - 5));
    }
    return titles;
}

// The text of the first section with this title (up to the next title), or empty.
inline std::string SectionText(const std::string& text, const std::string& title)
{
    const std::string head = "*--> " + title + " <--*\r\n";
    const size_t start = text.find(head);
    if (start == std::string::npos)
        return "";
    const size_t from = start + head.size();
    const size_t next = text.find("*--> ", from);
    return text.substr(from, next == std::string::npos ? std::string::npos : next - from);
}

// The dump file, read by its documented layout; ok is false when any field runs past the end
// or bytes are left over.
struct DumpView
{
    bool ok = false;
    uint32_t version = 0, flags = 0, build = 0, pid = 0;
    uint32_t exceptionCode = 0, exceptionTid = 0;
    uint64_t exceptionAddress = 0, exceptionData = 0;
    std::vector<std::string> modules;
    struct Thread
    {
        uint32_t tid, flags;
        uint64_t regs[23];
    };
    std::vector<Thread> threads;
    uint32_t ranges = 0;
    // Whether some range holds this address.
    std::vector<std::pair<uint64_t, uint32_t>> extents;
};

inline DumpView ParseDump(const std::string& bytes)
{
    DumpView view;
    size_t at = 0;
    bool fail = false;
    auto take = [&](size_t n) -> const uint8_t* {
        if (fail || at + n > bytes.size())
        {
            fail = true;
            return nullptr;
        }
        const uint8_t* p = (const uint8_t*)bytes.data() + at;
        at += n;
        return p;
    };
    auto u16 = [&]() -> uint16_t {
        const uint8_t* p = take(2);
        return p ? (uint16_t)(p[0] | p[1] << 8) : 0;
    };
    auto u32 = [&]() -> uint32_t {
        const uint8_t* p = take(4);
        return p ? (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24 : 0;
    };
    auto u64 = [&]() -> uint64_t {
        const uint64_t low = u32();
        return low | (uint64_t)u32() << 32;
    };
    const uint8_t* magic = take(4);
    if (!magic || memcmp(magic, "VDMP", 4))
        return view;
    view.version = u32();
    view.flags = u32();
    view.build = u32();
    u64(); // time
    view.pid = u32();
    const uint32_t threadCount = u32();
    const uint32_t moduleCount = u32();
    view.ranges = u32();
    u64();
    if (view.flags & 1)
    {
        view.exceptionCode = u32();
        view.exceptionTid = u32();
        view.exceptionAddress = u64();
        view.exceptionData = u64();
        u32();
        u32();
    }
    for (uint32_t i = 0; i < moduleCount && !fail; ++i)
    {
        u64();
        u64();
        const uint16_t n = u16();
        const uint8_t* name = take(n);
        if (name)
            view.modules.emplace_back((const char*)name, n);
    }
    for (uint32_t i = 0; i < threadCount && !fail; ++i)
    {
        DumpView::Thread thread;
        thread.tid = u32();
        thread.flags = u32();
        for (uint64_t& reg : thread.regs)
            reg = u64();
        view.threads.push_back(thread);
    }
    for (uint32_t i = 0; i < view.ranges && !fail; ++i)
    {
        const uint64_t address = u64();
        const uint32_t n = u32();
        take(n);
        view.extents.emplace_back(address, n);
    }
    view.ok = !fail && at == bytes.size();
    return view;
}

// Index of the instruction pointer among the dump's registers.
constexpr unsigned DUMP_REG_RIP = 16;
constexpr unsigned DUMP_REG_RSP = 15;
