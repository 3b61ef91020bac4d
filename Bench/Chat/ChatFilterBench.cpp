// Filtering chat: 100,000 chat lines of eight to twelve words, one word in twenty a listed one,
// against the player's filter file of 2,000 entries (censor and suppress, whole-word and anywhere),
// through the chat filter (level 0: the built-in and server stages do nothing), against a plain
// loop that searches each line for each entry in turn with the runtime's case-insensitive search
// and applies it the same way. Both sides must leave the same texts; the run stops when they do
// not.
#include "Base/Os/Install/Install.h"
#include "Base/Os/Path.h"
#include "Base/Rtl/Str.h"
#include "Bench/Support/BenchPair.h"
#include "Tests/Support/TestRng.h"
#include "Vy/Chat/ChatFilter.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace
{
namespace fs = std::filesystem;

constexpr unsigned kLines = 100000;
constexpr unsigned kEntries = 2000;

struct IEntry
{
    std::u16string word;
    bool whole, suppress;
};

std::u16string IWord(TestRng& rng)
{
    std::u16string word;
    const unsigned chars = 4 + rng.Next() % 6;
    for (unsigned at = 0; at < chars; ++at)
        word.push_back((char16_t)((rng.Next() % 4 ? u'a' : u'A') + rng.Next() % 26));
    return word;
}

bool IBoundary(char16_t ch)
{
    return !ch || ch == u' ' || ch == u'"' || ch == u',' || ch == u'-' || ch == u'.' || ch == u':' ||
           ch == u';' || ch == u'<' || ch == u'>';
}

// The plain loop: every suppress entry, then every censor entry, each searched from the start with
// StrStrI and applied at every occurrence.
void IPlain(char16_t* text, const std::vector<IEntry>& entries)
{
    for (int pass = 0; pass < 2; ++pass)
        for (const IEntry& entry : entries)
        {
            if (entry.suppress != (pass == 0))
                continue;
            const size_t chars = entry.word.size();
            for (const char16_t* at = StrStrI(text, entry.word.c_str()); at; at = StrStrI(at, entry.word.c_str()))
            {
                if (entry.whole && ((at > text && !IBoundary(at[-1])) || !IBoundary(at[chars])))
                {
                    ++at;
                    continue;
                }
                if (entry.suppress)
                {
                    text[0] = 0;
                    return;
                }
                char16_t* mask = text + (at - text);
                for (size_t i = 0; i < chars; ++i)
                    mask[i] = u'-';
                at = mask + chars;
            }
        }
}

void BM_ChatFilter(benchmark::State& state)
{
    TestRng rng(0xC4A7);
    std::vector<IEntry> entries;
    std::u16string ini = u"\xFEFF[ChatFilter]\r\n";
    for (unsigned at = 0; at < kEntries; ++at)
    {
        IEntry entry{IWord(rng), rng.Next() % 2 == 0, rng.Next() % 50 == 0};
        ini += entry.word + u"=" + (entry.suppress ? u"Suppress" : u"Censor") + (entry.whole ? u",Word" : u"") + u"\r\n";
        entries.push_back(entry);
    }
    std::vector<std::u16string> lines;
    for (unsigned at = 0; at < kLines; ++at)
    {
        std::u16string line;
        const unsigned words = 8 + rng.Next() % 5;
        for (unsigned w = 0; w < words; ++w)
        {
            line += w ? (rng.Next() % 8 ? u" " : u", ") : u"";
            line += rng.Next() % 20 ? IWord(rng) : entries[rng.Next() % kEntries].word;
        }
        lines.push_back(line);
    }

    const fs::path docs = fs::temp_directory_path() / ("ChatFilterBench." + std::to_string(getpid()));
    fs::create_directories(docs);
    setenv("XDG_DOCUMENTS_DIR", docs.c_str(), 1);
    char16_t userData[MAX_PATH];
    InGetUserDataPath(userData, MAX_PATH);
    std::string native;
    for (const char16_t* at = userData; *at; ++at)
        native.push_back(*at == u'\\' ? '/' : (char)*at);
    fs::create_directories(native);
    {
        std::ofstream out(fs::path(native) / "ChatFilter.ini", std::ios::binary);
        for (char16_t ch : ini)
            out << (char)(ch & 0xFF) << (char)(ch >> 8);
    }
    ChatFilterResetForTests();

    std::vector<std::u16string> ours = lines, theirs = lines;
    const auto runOurs = [&]
    {
        for (unsigned at = 0; at < kLines; ++at)
        {
            ours[at] = lines[at];
            ChatFilterText(ours[at].data(), 0);
        }
    };
    const auto runTheirs = [&]
    {
        for (unsigned at = 0; at < kLines; ++at)
        {
            theirs[at] = lines[at];
            IPlain(theirs[at].data(), entries);
        }
    };
    runOurs();
    runTheirs();
    for (unsigned at = 0; at < kLines; ++at)
        if (std::u16string(ours[at].c_str()) != std::u16string(theirs[at].c_str()))
        {
            state.SkipWithError("the two sides filtered a line differently");
            break;
        }
    BenchInterleaved(state, kLines, BenchUnit::ITEMS, runOurs, runTheirs);
    fs::remove_all(docs);
}
} // namespace

BENCHMARK(BM_ChatFilter)->Name("ChatFilter")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(4);
