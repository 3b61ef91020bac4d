// Harness of the decode tests: a fresh text context per test, string files written from their
// format into a temporary folder, coded strings built word by word where the building API cannot
// (keys), and decodes pumped to their end.
#pragma once

#include "Engine/Text/Text.h"

#include "Base/Os/Exe/ExeIo.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Prop.h"
#include "Tests/Support/ProgramPath.h"
#include "Tests/Support/StringFileWriter.h"
#include "Tests/Support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace texttest
{

using strfile::Bytes;
using Words = std::vector<uint16_t>;

// Words up to and including TERM_FINAL.
inline Words WordsOf(const uint16_t* coded)
{
    Words words;
    do
        words.push_back(*coded);
    while (*coded++ != TERM_FINAL);
    return words;
}

// A value in base 0x7F00, most significant digit first, the more bit on all but the last.
inline Words ValueWords(uint64_t value)
{
    Words digits;
    do
    {
        digits.insert(digits.begin(), (uint16_t)(0x100 + value % 0x7F00));
        value /= 0x7F00;
    } while (value);
    for (size_t i = 0; i + 1 < digits.size(); ++i)
        digits[i] |= 0x8000;
    return digits;
}

// The segment of a string id with a key (at least 0x7F00, so that its first word has the more
// bit), no parameters.
inline Words KeyedString(uint32_t id, uint64_t key)
{
    Words words = ValueWords(id);
    const Words keyWords = ValueWords(key);
    words.insert(words.end(), keyWords.begin(), keyWords.end());
    words.push_back(TERM_FINAL);
    return words;
}

struct DecodeResult
{
    bool done = false;
    unsigned calls = 0;
    std::u16string text;
};

inline void OnDecoded(void* param, const char16_t* text)
{
    DecodeResult* result = (DecodeResult*)param;
    ++result->calls;
    result->done = true;
    result->text = text;
}

class TextFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_context = PropContextCreate(0);
        PropContextSet(m_context);
        m_log = LogQueueCreate(0);
    }

    void TearDown() override
    {
        LogQueueDestroy(m_log);
        PropContextSet(nullptr);
        PropContextDestroy(m_context);
        ExeIoShutdown();
    }

    // Names a language's string files to the cache; they do not exist until WriteFiles.
    std::vector<std::string> NameFiles(unsigned language, size_t count)
    {
        std::vector<std::string> paths;
        std::vector<std::u16string> names;
        for (size_t i = 0; i < count; ++i)
        {
            paths.push_back(m_dir.File(m_fileTag + "lang" + std::to_string(language) + "_" +
                                       std::to_string(i) + ".str"));
            names.push_back(ProgramPathOf(paths.back()));
        }
        std::vector<const char16_t*> pointers;
        for (const std::u16string& name : names)
            pointers.push_back(name.c_str());
        TextSetLanguageFiles(language, (unsigned)pointers.size(), pointers.data());
        return paths;
    }

    static void WriteFiles(const std::vector<std::string>& paths,
                           const std::vector<std::vector<Bytes>>& files)
    {
        for (size_t i = 0; i < files.size(); ++i)
            WriteFileBytes(paths[i], strfile::File(files[i]));
    }

    // Writes a language's string files (records back to back) and names them to the cache.
    void SetFiles(unsigned language, const std::vector<std::vector<Bytes>>& files)
    {
        WriteFiles(NameFiles(language, files.size()), files);
    }

    // Pumps the cache in steps of stepMs until the decode is done (5 s at most).
    static bool Pump(const DecodeResult& result, unsigned stepMs = 16)
    {
        return WaitUntil([&] {
            if (!result.done)
                TextUpdate(stepMs);
            return result.done;
        });
    }

    static std::u16string Decode(const uint16_t* coded)
    {
        DecodeResult result;
        TextDecode(coded, OnDecoded, &result);
        EXPECT_TRUE(Pump(result));
        EXPECT_EQ(result.calls, 1u);
        return result.text;
    }
    static std::u16string Decode(const Words& coded) { return Decode(coded.data()); }

    bool Logged(const char16_t* text) { return ReadLogUntil(m_log, text); }

    static unsigned WaitingDecodes()
    {
        return TextGetDecodeCounts(nullptr, nullptr);
    }

    PropContext* m_context = nullptr;
    LogQueue* m_log = nullptr;
    TempDir m_dir;
    std::string m_fileTag; // file names of one fixture stay apart from another's
};

} // namespace texttest
