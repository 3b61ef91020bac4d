// Entry point of every benchmark program. Benchmarks come in pairs named "<name>/ours..." and
// "<name>/theirs..." (the same suffix after either word); after the run each pair is printed as
//   <name>: ours <throughput> theirs <throughput> ratio <ours/theirs>
// Throughput is the bytes_per_second counter when set, else items_per_second, else iterations
// per second of real time. A benchmark that runs both sides itself (BenchPair.h) reports them as
// the counters ours_ and theirs_bytes_per_second (or _items_per_second) and is printed under its
// own name.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace
{

struct Figure
{
    double value = 0;
    const char* unit = "";
};

struct Pair
{
    Figure ours, theirs;
    bool hasOurs = false, hasTheirs = false;
};

Figure IFigure(const benchmark::BenchmarkReporter::Run& run)
{
    auto bytes = run.counters.find("bytes_per_second");
    if (bytes != run.counters.end())
        return {bytes->second.value, "B/s"};
    auto items = run.counters.find("items_per_second");
    if (items != run.counters.end())
        return {items->second.value, "items/s"};
    const double seconds = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
    return {seconds > 0 ? 1.0 / seconds : 0, "ops/s"};
}

std::string IFormat(const Figure& f)
{
    const char* prefixes[] = {"", "k", "M", "G", "T"};
    double v = f.value;
    int p = 0;
    while (v >= 1000 && p < 4)
    {
        v /= 1000;
        ++p;
    }
    char text[64];
    snprintf(text, sizeof(text), "%.3g %s%s", v, prefixes[p], f.unit);
    return text;
}

class PairReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
        {
            if (run.error_occurred || run.run_type != Run::RT_Iteration)
                continue;
            std::string name = run.benchmark_name();
            if (IInterleaved(run, name))
                continue;
            for (const char* side : {"/ours", "/theirs"})
            {
                const size_t at = name.find(side);
                if (at == std::string::npos)
                    continue;
                const std::string key = name.substr(0, at) + name.substr(at + strlen(side));
                Pair& pair = m_pairs[key];
                if (side[1] == 'o')
                {
                    pair.ours = IFigure(run);
                    pair.hasOurs = true;
                }
                else
                {
                    pair.theirs = IFigure(run);
                    pair.hasTheirs = true;
                }
                if (std::find(m_order.begin(), m_order.end(), key) == m_order.end())
                    m_order.push_back(key);
                break;
            }
        }
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        for (const std::string& key : m_order)
        {
            const Pair& pair = m_pairs[key];
            if (!pair.hasOurs || !pair.hasTheirs)
                continue;
            const double ratio = pair.theirs.value > 0 ? pair.ours.value / pair.theirs.value : 0;
            printf("%s: ours %s theirs %s ratio %.2f\n", key.c_str(), IFormat(pair.ours).c_str(),
                   IFormat(pair.theirs).c_str(), ratio);
        }
        fflush(stdout);
    }

private:
    // A run of both sides (BenchPair.h): recorded as a whole pair.
    bool IInterleaved(const Run& run, const std::string& name)
    {
        for (const auto& [suffix, unit] : {std::pair<const char*, const char*>{"_bytes_per_second", "B/s"},
                                           {"_items_per_second", "items/s"}})
        {
            auto ours = run.counters.find(std::string("ours") + suffix);
            auto theirs = run.counters.find(std::string("theirs") + suffix);
            if (ours == run.counters.end() || theirs == run.counters.end())
                continue;
            Pair& pair = m_pairs[name];
            pair.ours = {ours->second.value, unit};
            pair.theirs = {theirs->second.value, unit};
            pair.hasOurs = pair.hasTheirs = true;
            if (std::find(m_order.begin(), m_order.end(), name) == m_order.end())
                m_order.push_back(name);
            return true;
        }
        return false;
    }

    std::map<std::string, Pair> m_pairs;
    std::vector<std::string> m_order;
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    PairReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
