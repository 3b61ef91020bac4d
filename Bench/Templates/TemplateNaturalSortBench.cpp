// Sorting 2,000 template names the way the template list orders them: ours sorts them with the
// controls' natural-order comparison (CtlStrCmpNatural, UTF-16); theirs sorts the same names
// (as 8-bit text) with the C library's natural-order comparison of version strings, strverscmp,
// the natural comparison the system's libraries offer. Names are what players type: a word, often
// a number, sometimes a second word and number ("Ladder 12", "Build2 v10", "Ranger30").
#include "Engine/Controls/CtlTextBtn.h"

#include "Bench/Support/BenchPair.h"
#include "Tests/Support/TestRng.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace
{

constexpr unsigned NAMES = 2000;

std::vector<std::string> INames()
{
    static const char* const words[] = {"Build", "Ladder", "Ranger", "Team", "Arena", "Mesmer", "build", "Solo",
                                        "Farm", "Tank", "Heal", "Sword", "Bow", "Spear"};
    TestRng rng(2026);
    std::vector<std::string> names;
    for (unsigned k = 0; k < NAMES; ++k)
    {
        std::string name = words[rng.Next() % std::size(words)];
        const uint32_t shape = rng.Next() % 4;
        if (shape != 0)
            name += (shape == 1 ? " " : "") + std::to_string(rng.Next() % 200);
        if (shape == 3)
            name += std::string(" v") + std::to_string(rng.Next() % 20);
        names.push_back(name);
    }
    return names;
}

void TemplateNaturalSort(benchmark::State& state)
{
    const std::vector<std::string> narrow = INames();
    std::vector<std::u16string> wide;
    for (const std::string& name : narrow)
        wide.emplace_back(name.begin(), name.end());
    std::vector<const char16_t*> ours;
    std::vector<const char*> theirs;
    BenchInterleaved(
        state, NAMES, BenchUnit::ITEMS,
        [&]
        {
            ours.clear();
            for (const std::u16string& name : wide)
                ours.push_back(name.c_str());
            std::sort(ours.begin(), ours.end(),
                      [](const char16_t* a, const char16_t* b) { return CtlStrCmpNatural(a, b) < 0; });
            benchmark::DoNotOptimize(ours.data());
        },
        [&]
        {
            theirs.clear();
            for (const std::string& name : narrow)
                theirs.push_back(name.c_str());
            std::sort(theirs.begin(), theirs.end(), [](const char* a, const char* b) { return strverscmp(a, b) < 0; });
            benchmark::DoNotOptimize(theirs.data());
        });
}

} // namespace

BENCHMARK(TemplateNaturalSort)->Name("TemplateNaturalSort")->UseManualTime()->Unit(benchmark::kMicrosecond);
