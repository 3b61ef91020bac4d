// The character views' frame: 200 characters walking and fighting (each swings at its neighbour
// every second, the neighbour taking the damage at the hit), updated and drawn into a draw list,
// against the engine model's update of 200 models of the same file alone. Throughput is
// characters per second; the two sides alternate within one benchmark (Bench/Support/BenchPair.h).
#include "Bench/AgentView/AvBenchWorld.h"
#include "Bench/Model/ModelBenchArchive.h"
#include "Bench/Support/BenchPair.h"
#include "Engine/Model/MdlFile.h"
#include "Engine/Model/MdlSeq.h"
#include "Engine/Model/Model.h"
#include "Vy/AgentView/AvChar.h"
#include "Vy/AgentView/AvManager.h"
#include "Vy/AgentView/AvSeq.h"
#include "Vy/AgentView/AvTrigger.h"
#include "Vy/Composite/Composite.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{

constexpr unsigned BENCH_CHARS = 200;
constexpr uint32_t BENCH_FILE = 0x3200;
constexpr float BENCH_FRAME = 1.0f / 60.0f;
// The characters stand 150 units apart in rows of 20 and the walkers turn every 4 s, so that every
// one stays nearer the eye (at the origin) than the distance where views start to fade.
constexpr float BENCH_SPACING = 150.0f;
constexpr unsigned BENCH_TURN_FRAMES = 240;

using avbench::BenchAgent;

float BenchFlatGround(float, float)
{
    return 0;
}

// The character client knows none of the benchmark's agents: their views build no composite, and
// the benchmark attaches the models itself.
const uint32_t s_benchNoClass[8] = {};
const CompositeAgentProcs s_benchNoAgents = {
    [](uint32_t) { return s_benchNoClass; },
    [](uint32_t, unsigned*, uint32_t*) { return false; },
    [](uint32_t) -> const uint32_t* { return nullptr; },
    [](uint32_t) { return 100u << 24; }, // no hue shift, scale 100 %
    [](uint32_t, CompositeAgentRecord*) { return false; },
};

// Idle, walk, ready and swing of stance 0, each a second long; the swing hits at 0.4 s.
mdlfile::Model BenchCharModel()
{
    const uint32_t bases[4] = {0x33E46F23, 0x365BE353, 0x3712868A, 0x337C96C1};
    std::vector<uint32_t> ids;
    for (uint32_t base : bases)
        ids.push_back(AvSeqLetterKey(base, 19));
    std::sort(ids.begin(), ids.end());
    constexpr unsigned BONES = 20;
    mdlfile::Model m;
    mdlfile::Geometry g;
    g.layered = {mdlfile::OneTextureMtl()};
    mdlfile::Skeleton k;
    for (unsigned i = 0; i < BONES; ++i)
    {
        g.geosets.push_back(mdlfile::QuadGeoset(0, (float)i, 0, 1, (uint8_t)i));
        mdlfile::Track t;
        t.flags = i;
        k.tracks.push_back(t);
    }
    m.geometry = g;
    m.skeleton = k;
    m.texturePaths = {u"plain.dds"};
    for (uint32_t id : ids)
    {
        mdlfile::Sequence q;
        q.id = id;
        q.start = 0;
        q.end = 100000;
        q.firstKey = (uint8_t)m.skeleton->keys.size();
        if (id == AvSeqLetterKey(0x337C96C1, 19))
            m.skeleton->keys.push_back({40000, 1});
        q.endKey = (uint8_t)m.skeleton->keys.size();
        m.skeleton->sequences.push_back(q);
    }
    return m;
}

void AvCharFrameBench(benchmark::State& state)
{
    BenchArchive archive;
    BenchArchive::Put(BENCH_FILE, MDL_STREAM_EXPANDED, mdlfile::Expanded(BenchCharModel()));
    const std::u16string name = mdlfile::ArchiveName(BENCH_FILE);
    std::vector<BenchAgent>& agents = avbench::BenchAgents();
    agents.assign(BENCH_CHARS + 1, {});
    for (unsigned i = 1; i <= BENCH_CHARS; ++i)
        agents[i] = {(float)(i % 20) * BENCH_SPACING, (float)(i / 20) * BENCH_SPACING, {i % 2 ? 100.0f : 0.0f, 0}};
    AvWorldSetForTests(avbench::BenchWorld({BenchFlatGround, {0, 0, 20000, 20000}, false}));
    CompositeSetAgentProcsForTests(&s_benchNoAgents);
    AvTriggerResetClock();
    ManagerInitialize();
    AvCharInit();
    std::vector<CAvChar*> views;
    std::vector<HModel> plain;
    for (unsigned i = 1; i <= BENCH_CHARS; ++i)
    {
        HModel model = ModelCreateFromFile(name.c_str(), {agents[i].x, agents[i].y, 0}, MODEL_FLAG_SHOWN, nullptr);
        HModel other = ModelCreateFromFile(name.c_str(), {agents[i].x, agents[i].y, 0}, MODEL_FLAG_SHOWN, nullptr);
        if (!ModelIsLoaded(model) || !ModelIsLoaded(other))
        {
            state.SkipWithError("the model did not load");
            return;
        }
        auto* view = new CAvChar(i, AV_VIEW_TYPE_CHAR, 0, 3, 0);
        ManagerAddAgent(view);
        view->AttachModel(model, false);
        view->SetAttackSpeed(1.0f, 1.0f);
        HandleClose(model);
        ModelPlaySequenceById(other, MdlSeqId{AvSeqLetterKey(0x33E46F23, 19)}, MDL_SEQ_CUT);
        views.push_back(view);
        plain.push_back(other);
    }
    TArray<HGrModel> ours(BENCH_CHARS * 2), theirs(BENCH_CHARS * 2);
    unsigned frame = 0;
    BenchInterleaved(
        state, BENCH_CHARS, BenchUnit::ITEMS,
        [&] {
            if (frame++ % 60 == 0)
                for (unsigned i = 0; i < BENCH_CHARS; ++i)
                {
                    const uint32_t target = 1 + (i + 1) % BENCH_CHARS;
                    views[i]->QueueAttack(target, 0);
                    views[i]->QueueMeleeHit();
                    static_cast<CAvChar*>(ManagerFindChar(target))->ChangeHealth(i + 1, -0.01f, 0, 0);
                }
            const bool turn = frame % BENCH_TURN_FRAMES == 0;
            for (unsigned i = 1; i <= BENCH_CHARS; ++i)
            {
                if (turn)
                    agents[i].velocity.x = -agents[i].velocity.x;
                agents[i].x += agents[i].velocity.x * BENCH_FRAME;
            }
            AvTriggerUpdate(BENCH_FRAME);
            ManagerUpdate(BENCH_FRAME);
            ours.SetCount(0);
            for (CAvChar* view : views)
                view->Draw(false, BENCH_FRAME, &ours);
            benchmark::DoNotOptimize(ours.Ptr());
        },
        [&] {
            theirs.SetCount(0);
            for (HModel model : plain)
                ModelUpdate(model, BENCH_FRAME, &theirs, 0);
            benchmark::DoNotOptimize(theirs.Ptr());
        });
    if (ours.Count() < BENCH_CHARS)
        state.SkipWithError("the character views drew fewer models than there are characters");
    AvCharShutdown();
    AvTriggerShutdown();
    ManagerShutdown();
    AvEffectPoolsDestroy();
    AvWorldSetForTests(nullptr);
    CompositeSetAgentProcsForTests(nullptr);
    for (HModel model : plain)
        HandleClose(model);
    ModelFlushUnused();
}

} // namespace

BENCHMARK(AvCharFrameBench)->Name("AvCharFrame")->UseManualTime()->Unit(benchmark::kMillisecond);
