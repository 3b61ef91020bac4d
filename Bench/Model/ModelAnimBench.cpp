// Engine model animation and impostor eviction.
//
// ModelAnimate: a frame of 1,000 models of a 40-bone tree, each blending two sequences with
// rotation and position keys, advanced and posed by ModelUpdate into its render model; against
// the same bone arithmetic written plainly with GLM (key search, linear positions, normalised
// quaternion blends, the parent . T . R . T(-pivot) matrix chain), both sides alternating within
// each iteration. Throughput is bones posed per second.
//
// ImpostorEvict: the eviction's ordering of 10,000 target angles by weight (most of them unused,
// the others with use counts of a frame) against std::sort with the same order.
#include "Bench/Model/ModelBenchArchive.h"
#include "Engine/Model/Impostor.h"
#include "Engine/Model/MdlFile.h"
#include "Engine/Model/ModelLocal.h"
#include "Tests/Support/TestRng.h"

#include "Bench/Support/BenchPair.h"
#include "Engine/Gr/GrModel.h"

#include <benchmark/benchmark.h>
#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <vector>

namespace
{

constexpr unsigned ANIM_MODELS = 1000;
constexpr unsigned ANIM_BONES = 40;
constexpr unsigned ANIM_KEYS = 6;
constexpr uint32_t ANIM_SEQ_LENGTH = 100000;
// At 100000 ticks a sequence, a frame of 1667 goes through one sequence in about 60 frames, so
// long runs wrap many times.
constexpr uint32_t ANIM_FRAME = 1667; // a sixtieth of a second
constexpr uint32_t ANIM_FILE = 0x3100;
constexpr float ANIM_BLEND = 0.4f;

// Bone i hangs from bone (i - 1) / 2; each has rotation keys over both sequences (0 .. 100000
// and 100000 .. 200000) and every fourth position keys too.
mdlfile::Model AnimModel()
{
    // The fixed seed gives the same keys on every run, so timings of different runs compare the
    // same work.
    TestRng rng(36);
    mdlfile::Model m;
    mdlfile::Geometry g;
    g.layered = {mdlfile::OneTextureMtl()};
    mdlfile::Skeleton k;
    for (unsigned i = 0; i < ANIM_BONES; ++i)
    {
        g.geosets.push_back(mdlfile::QuadGeoset(0, (float)i, 0, 1, (uint8_t)i));
        mdlfile::Track t;
        // The low bits hold the parent's index plus one, with 0 for the root: bone 5 stores (5 -
        // 1) / 2 + 1 = 3, which means parent 2. A parent's index is below its child's, and GlmPose
        // relies on that order.
        t.flags = i ? (i - 1) / 2 + 1 : 0;
        t.base[0] = rng.Range(-2, 2);
        t.base[1] = rng.Range(-2, 2);
        t.base[2] = 3.0f * (float)i;
        for (unsigned s = 0; s < 2; ++s)
            for (unsigned key = 0; key < ANIM_KEYS; ++key)
            {
                // The division gives 0, 19999, 39999, 59999, 79999 and 99999 for the first
                // sequence and the same plus 100000 for the second. Spacing the keys over the
                // length less one keeps the last key of one sequence before the first of the next,
                // so the times of a track strictly ascend, as the search in GlmFind needs.
                const uint32_t time = s * ANIM_SEQ_LENGTH + key * (ANIM_SEQ_LENGTH - 1) / (ANIM_KEYS - 1);
                t.rotTimes.push_back(time);
                // Each packed component stays within 28768 to 36767, around the middle of the
                // 16-bit range.
                t.rotations.push_back({(uint16_t)(32768 + (rng.Next() % 8000) - 4000),
                                       (uint16_t)(32768 + (rng.Next() % 8000) - 4000),
                                       (uint16_t)(32768 + (rng.Next() % 8000) - 4000)});
                if (i % 4 == 0)
                {
                    t.posTimes.push_back(time);
                    t.positions.push_back({rng.Range(-1, 1), rng.Range(-1, 1), rng.Range(-1, 1)});
                }
            }
        k.tracks.push_back(t);
    }
    mdlfile::Sequence a, b;
    a.id = 1;
    a.start = 0;
    a.end = ANIM_SEQ_LENGTH;
    b.id = 2;
    b.start = ANIM_SEQ_LENGTH;
    b.end = 2 * ANIM_SEQ_LENGTH;
    k.sequences = {a, b};
    m.geometry = g;
    m.skeleton = k;
    m.texturePaths = {u"anim.dds"};
    return m;
}

// ---- The plain GLM side ----

struct GlmTrack
{
    glm::vec3 pivot;
    // Index of the parent track, or -1 for the root, which hangs from the model's world matrix.
    int parent;
    std::vector<uint32_t> posTimes, rotTimes;
    std::vector<glm::vec3> positions;
    std::vector<glm::quat> rotations;
};

struct GlmModel
{
    // Each time runs within its own sequence: time1 in 0 to 99999, time2 in 100000 to 199999.
    uint32_t time1 = 0, time2 = ANIM_SEQ_LENGTH;
    // One matrix a bone, sized by the caller before the first GlmPose, which writes by index and
    // never grows it.
    std::vector<glm::mat4> parts;
};

// Unpacks the file's tracks once, outside the timing, so that the plain side spends its passes on
// posing alone.
std::vector<GlmTrack> GlmTracks(const mdlfile::Model& file)
{
    std::vector<GlmTrack> tracks;
    for (const mdlfile::Track& t : file.skeleton->tracks)
    {
        GlmTrack g{{t.base[0], t.base[1], t.base[2]}, (int)(t.flags & 0xFF) - 1, t.posTimes, t.rotTimes, {}, {}};
        for (const auto& p : t.positions)
            g.positions.push_back({p[0], p[1], p[2]});
        // Each key is decoded with the quaternion of the key before it, and the first with none,
        // so the keys have to be decoded in order and the carry starts afresh for each track.
        std::array<float, 4> previous{};
        for (size_t i = 0; i < t.rotations.size(); ++i)
        {
            const auto& r = t.rotations[i];
            previous = mdlfile::RotationQuaternion(r[0], r[1], r[2], i ? &previous : nullptr);
            // The decoded array keeps w last, while GLM's constructor takes it first.
            g.rotations.push_back(glm::quat(previous[3], previous[0], previous[1], previous[2]));
        }
        tracks.push_back(std::move(g));
    }
    return tracks;
}

// The keys around t and the fraction between them.
size_t GlmFind(const std::vector<uint32_t>& times, uint32_t t, float* f)
{
    // Needs at least two ascending times: the returned index always has a successor, which the
    // callers read as i + 1. Times outside the keys are clamped to the first or the last pair.
    if (t <= times.front())
    {
        *f = 0;
        return 0;
    }
    if (t >= times.back())
    {
        *f = 1;
        return times.size() - 2;
    }
    // upper_bound finds the first key after t, so the one before it starts the interval. With keys
    // 0, 19999 and 39999, t = 30000 gives index 1 and the fraction 10001 / 20000, about 0.5; a t
    // exactly on an inner key gives that key and 0.
    const size_t i = (size_t)(std::upper_bound(times.begin(), times.end(), t) - times.begin()) - 1;
    *f = (float)(t - times[i]) / (float)(times[i + 1] - times[i]);
    return i;
}

// A quaternion and its negative are the same rotation, so b is flipped when the dot product is
// negative to blend along the shorter arc. The linear blend shortens the result, hence the
// normalising.
glm::quat GlmNlerp(const glm::quat& a, glm::quat b, float f)
{
    if (glm::dot(a, b) < 0)
        b = -b;
    return glm::normalize(glm::lerp(a, b, f));
}

// Position keys are offsets from the pivot, and a track without them stays at the pivot. Rotation
// keys are required, since GlmFind reads the first time unconditionally.
void GlmEval(const GlmTrack& t, uint32_t time, glm::vec3* p, glm::quat* q)
{
    float f;
    *p = t.pivot;
    if (!t.posTimes.empty())
    {
        const size_t i = GlmFind(t.posTimes, time, &f);
        *p += glm::mix(t.positions[i], t.positions[i + 1], f);
    }
    const size_t i = GlmFind(t.rotTimes, time, &f);
    *q = GlmNlerp(t.rotations[i], t.rotations[i + 1], f);
}

// Expects time at or after start. A time of 199000 in the second sequence becomes 200667, passes
// the end at 200000 and wraps to 100667.
uint32_t GlmAdvance(uint32_t time, uint32_t start)
{
    time += ANIM_FRAME;
    return time >= start + ANIM_SEQ_LENGTH ? start + (time - start) % ANIM_SEQ_LENGTH : time;
}

// Advances both times by a frame and rebuilds each bone's matrix in index order. Parents come
// first, so parts[parent] already holds this frame's matrix when a child reads it.
void GlmPose(const std::vector<GlmTrack>& tracks, const glm::mat4& world, GlmModel* m)
{
    m->time1 = GlmAdvance(m->time1, 0);
    m->time2 = GlmAdvance(m->time2, ANIM_SEQ_LENGTH);
    for (size_t i = 0; i < tracks.size(); ++i)
    {
        const GlmTrack& t = tracks[i];
        glm::vec3 p1, p2;
        glm::quat q1, q2;
        GlmEval(t, m->time1, &p1, &q1);
        GlmEval(t, m->time2, &p2, &q2);
        const glm::mat4& parent = t.parent >= 0 ? m->parts[(size_t)t.parent] : world;
        // The blend is a unit quaternion, so its conjugate is the inverse rotation.
        glm::mat4 local = glm::mat4_cast(glm::conjugate(GlmNlerp(q1, q2, ANIM_BLEND)));
        // GLM stores columns, so setting the fourth one places the translation in front of the
        // rotation without another matrix product.
        local[3] = glm::vec4(glm::mix(p1, p2, ANIM_BLEND), 1);
        // glm::translate multiplies on the right, so the pivot is taken off before the rotation.
        // With no rotation and no position offset the two translations cancel and the bone equals
        // its parent.
        m->parts[i] = glm::translate(parent * local, -t.pivot);
    }
}

// ---- The benchmark ----

void ModelAnimateBench(benchmark::State& state)
{
    // Declared first, so the archive is destroyed after everything else here; the models are
    // closed and flushed at the end while it still exists.
    BenchArchive archive;
    const mdlfile::Model file = AnimModel();
    BenchArchive::Put(ANIM_FILE, MDL_STREAM_EXPANDED, mdlfile::Expanded(file));
    const std::u16string name = mdlfile::ArchiveName(ANIM_FILE);
    std::vector<HModel> models;
    TestRng rng(7);
    for (unsigned i = 0; i < ANIM_MODELS; ++i)
    {
        // The models stand on a grid 40 wide and 25 deep, 50 units apart: model 41 is at (50, 50,
        // 0). The plain side builds its world matrices from the same formula.
        HModel model = ModelCreateFromFile(name.c_str(), {(float)(i % 40) * 50, (float)(i / 40) * 50, 0},
                                           MODEL_FLAG_SHOWN | MODEL_FLAG_FULL_DETAIL, nullptr);
        if (!ModelIsLoaded(model))
        {
            state.SkipWithError("the model did not load");
            return;
        }
        ModelPlaySequenceById(model, MdlSeqId{1}, MDL_SEQ_CUT);
        CModel* m = IModelFromHandle(model);
        // A blend that lasts the whole run at a steady weight.
        ModelBlendSequence(m, 1, (float)(rng.Next() % 100000) / 100000.0f, 10000.0f, 0, 0, ANIM_BLEND);
        models.push_back(model);
    }
    const std::vector<GlmTrack> tracks = GlmTracks(file);
    std::vector<GlmModel> plain(ANIM_MODELS);
    for (GlmModel& m : plain)
        m.parts.resize(ANIM_BONES);
    TArray<HGrModel> drawList(ANIM_MODELS);
    BenchInterleaved(
        state, (double)ANIM_MODELS * ANIM_BONES, BenchUnit::ITEMS,
        [&] {
            // ModelUpdate is handed the list on every pass, so it is emptied first to keep one
            // pass's entries from piling onto the last.
            drawList.SetCount(0);
            // The frame's ticks are converted to seconds here and for ModelUpdate, so both get the
            // same step.
            ModelFrameUpdate((float)ANIM_FRAME / MODEL_TIME_PER_SECOND);
            for (HModel model : models)
                ModelUpdate(model, (float)ANIM_FRAME / MODEL_TIME_PER_SECOND, &drawList, 0);
            benchmark::DoNotOptimize(drawList.Ptr());
        },
        [&] {
            for (unsigned i = 0; i < ANIM_MODELS; ++i)
                GlmPose(tracks, glm::translate(glm::mat4(1), glm::vec3((float)(i % 40) * 50, (float)(i / 40) * 50, 0)),
                        &plain[i]);
            benchmark::DoNotOptimize(plain.data());
        });
    // The handles go first, so that the flush finds the models' shared data no longer held by
    // them.
    for (HModel model : models)
        HandleClose(model);
    ModelFlushUnused();
}

void ImpostorEvictBench(benchmark::State& state)
{
    constexpr unsigned ANGLES = 10000;
    TestRng rng(11);
    std::vector<ImpostorEvictEntry> input(ANGLES);
    // About two thirds of the entries weigh 0 and the rest 1 to 600, so ties are common. The other
    // two fields number groups of eight: entry 19 gets 3 and 3.
    for (unsigned i = 0; i < ANGLES; ++i)
        input[i] = {rng.Next() % 3 ? 0u : 1 + rng.Next() % 600, 1 + i / 8, i % 8};
    std::vector<ImpostorEvictEntry> work(ANGLES);
    BenchInterleaved(
        state, ANGLES, BenchUnit::ITEMS,
        [&] {
            // Both sides sort a fresh copy, because sorting the previous result would time already
            // ordered input. The copy counts equally in both times, and work already has the size,
            // so it does not allocate.
            work = input;
            ImpostorSortByWeight(work.data(), ANGLES);
            benchmark::DoNotOptimize(work.data());
        },
        [&] {
            work = input;
            // Heaviest first; std::sort leaves the order of equal weights open.
            std::sort(work.begin(), work.end(),
                      [](const ImpostorEvictEntry& a, const ImpostorEvictEntry& b) { return a.weight > b.weight; });
            benchmark::DoNotOptimize(work.data());
        });
}

} // namespace

// With manual time the library reports the durations handed to it by the benchmark instead of
// timing the loop itself.
BENCHMARK(ModelAnimateBench)->Name("ModelAnimate")->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(ImpostorEvictBench)->Name("ImpostorEvict")->UseManualTime()->Unit(benchmark::kMicrosecond);
