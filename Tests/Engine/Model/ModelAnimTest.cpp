// Skeletal animation of engine models: sequence timing (inside, looping, playing once, held,
// empty), the seam blend of long loops, spawn events in half-open windows, the key search at its
// edges, the level-of-detail thresholds, the fade-in, and posed bone matrices of a table of
// skeletons checked against GLM's quaternion and matrix arithmetic.
#include "Tests/Engine/Model/EngineModelSupport.h"

#include "Engine/Model/ModelLocal.h"

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <utility>

namespace
{

using namespace emtest;

constexpr uint32_t kModelId = 0x5101, kSpawnId = 0x5102;

class ModelAnimTest : public EngineModelTest
{
protected:
    CModel* Object(HModel model) { return IModelFromHandle(model); }
};

// ---- Sequence timing ----

TEST_F(ModelAnimTest, SequencesAdvanceLoopPlayOnceHoldAndEnd)
{
    HModel model = Make(kModelId, PlainModel(1));
    CModel* m = Object(model);
    constexpr uint32_t kOnce = 0x4, kHeld = 0x8;
    struct Case
    {
        const char* name;
        uint32_t start, end, loopOffset, flags;
        int32_t time;
        uint32_t step;
        int32_t wantTime;
        uint32_t wantResult;
    };
    // Sequence 1000 .. 11000 (n = 10000); with a loop offset of 2000 the loop is 3000 .. 11000.
    const Case cases[] = {
        {"inside", 1000, 11000, 0, 0, 10000, 500, 10500, 1},
        {"landing on the end stays there", 1000, 11000, 0, 0, 10000, 1000, 11000, 1},
        {"past the end wraps to the start", 1000, 11000, 0, 0, 10000, 1500, 1500, 1},
        {"more than a lap wraps once more", 1000, 11000, 0, 0, 10000, 25000, 5000, 1},
        {"past the end wraps to the loop start", 1000, 11000, 2000, 0, 10000, 1500, 3500, 1},
        {"before the loop start wraps back from the end", 1000, 11000, 2000, 0, 0, 100, 8100, 1},
        {"a loop offset past the length loops the whole", 1000, 11000, 20000, 0, 10000, 1500, 1500, 1},
        {"once stops at the end", 1000, 11000, 0, kOnce, 10000, 1500, 11000, 1},
        {"once at its end has ended", 1000, 11000, 0, kOnce, 11000, 100, 11000, 0},
        {"held changes nothing", 1000, 11000, 0, kHeld, 5000, 100, 5000, 1},
        {"held and empty", 1000, 1000, 0, kHeld, 1000, 100, 1000, 0},
        {"empty has ended", 1000, 1000, 0, 0, 0, 100, 100, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const MdlSequence seq = {1, 0, c.start, c.end, 0, c.loopOffset, 0, 0};
        uint32_t flags = c.flags;
        int32_t time = c.time;
        EXPECT_EQ(ModelAdvanceSequence(m, &flags, &time, &seq, c.step, false), c.wantResult);
        EXPECT_EQ(time, c.wantTime);
    }
    HandleClose(model);
}

// A looping sequence blends its end into its start across the seam only when it is longer than
// 20000 units: the weight is 0.5 at the seam and falls to 0 10000 units either side.
TEST_F(ModelAnimTest, OnlyLoopsLongerThan20000BlendAcrossTheirSeam)
{
    struct Case
    {
        uint32_t length, flags;
        int32_t time; // after the step
        float wantWeight;
    };
    const Case cases[] = {
        {30000, 0, 0, 0.5f},      {30000, 0, 5000, 0.25f},  {30000, 0, 25000, 0.25f},
        {30000, 0, 15000, 0.0f},  {30000, 0, 10000, 0.0f},  {30000, 0x4, 0, 0.0f},
        {30000, 0x2, 0, 0.0f},    {15000, 0, 0, 0.0f},      {20000, 0, 0, 0.0f},
        {20001, 0, 0, 0.5f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "length " << c.length << " flags " << c.flags << " time " << c.time);
        HModel model = Make(kModelId, PlainModel(1, c.length));
        CModel* m = Object(model);
        ASSERT_EQ(m->m_skel->sequences.Count(), 1u);
        m->cur = &m->m_skel->sequences[0];
        m->curFlags = c.flags;
        m->curTime = c.time;
        m->prev = nullptr;
        EXPECT_FLOAT_EQ(ModelAdvanceSequences(m, 0), c.wantWeight);
        if (c.wantWeight != 0)
        {
            EXPECT_EQ(m->prev, m->cur) << "the same sequence on the seam's far side";
            EXPECT_EQ(m->prevTime, c.time < 15000 ? (int32_t)c.length : 0);
        }
        HandleClose(model);
        ModelFlushUnused();
    }
}

// Spawn events fire in [old, new): an event at the new time waits for the next step, one at the
// end of a loop never fires, one at the start fires again after the wrap.
TEST_F(ModelAnimTest, SpawnEventsFireInHalfOpenWindows)
{
    constexpr uint32_t kAttach = 21;
    mdlfile::Model spawn = PlainModel(1);
    spawn.skeleton->attachId = kAttach;
    PutStream(kSpawnId, 2, mdlfile::Expanded(spawn));

    mdlfile::Model m = PlainModel(1, 100000);
    m.skeleton->actionPoints = {Point(kAttach, 0)};
    m.attachedNames = {Name(kSpawnId)};
    m.skeleton->attached = {{0, 0, 0}, {50000, 0, 0}, {100000, 0, 0}};
    HModel model = Make(kModelId, m);
    CModel* o = Object(model);
    ASSERT_EQ(o->m_skel->attached.Count(), 3u);
    const MdlSequence* seq = &o->m_skel->sequences[0];
    const auto spawned = [&] { return ModelGetLiveCount() - 1; };

    struct Step
    {
        uint32_t u;
        unsigned wantSpawned; // in total so far
    };
    const Step steps[] = {
        {50000, 1},  // [0, 50000): the event at 0 only
        {1, 2},      // [50000, 50001)
        {49999, 2},  // [50001, 100000): the one at the end is never reached inside
        {100, 3},    // wraps: [100000, 100000) and [0, 100)
    };
    uint32_t flags = 0;
    int32_t time = 0;
    for (const Step& s : steps)
    {
        ModelAdvanceSequence(o, &flags, &time, seq, s.u, true);
        EXPECT_EQ(spawned(), s.wantSpawned) << "at " << time;
    }
    EXPECT_EQ(time, 100);
    HandleClose(model);
    EXPECT_EQ(ModelGetLiveCount(), 0u) << "the spawned links go with their parent";
}

TEST(ModelKeySearch, EdgesAndInsideOfTheKeyList)
{
    const uint32_t keys[] = {100, 200, 400};
    struct Case
    {
        uint32_t t;
        unsigned index;
        float fraction;
        unsigned step;
    };
    const Case cases[] = {
        {0, 0, 0, 0},     {100, 0, 0, 0},   {150, 0, 0.5f, 0}, {199, 0, 0.99f, 0},
        {200, 1, 0, 1},   {300, 1, 0.5f, 1}, {399, 1, 0.995f, 1}, {400, 1, 1, 2},
        {0xFFFFFFFF, 1, 1, 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.t);
        unsigned index = 99;
        float fraction = -1;
        ModelKeyFind(keys, 3, c.t, &index, &fraction);
        EXPECT_EQ(index, c.index);
        EXPECT_FLOAT_EQ(fraction, c.fraction);
        EXPECT_EQ(ModelKeyFindStep(keys, 3, c.t), c.step);
    }
    unsigned index = 9;
    float fraction = -1;
    ModelKeyFind(keys, 2, 150, &index, &fraction);
    EXPECT_EQ(index, 0u);
    EXPECT_FLOAT_EQ(fraction, 0.5f);
    EXPECT_EQ(ModelKeyFindStep(keys, 0, 150), 0u) << "no keys";
}

// ---- Playing by id ----

// Whether ModelPlaySequenceById takes arguments of these types.
template <typename... A>
constexpr auto ICanPlayById(int) -> decltype(ModelPlaySequenceById(std::declval<A>()...), true)
{
    return true;
}
template <typename...>
constexpr bool ICanPlayById(...)
{
    return false;
}
static_assert(ICanPlayById<HModel, MdlSeqId, uint32_t>(0), "(model, id, flags)");
static_assert(!ICanPlayById<HModel, uint32_t, MdlSeqId>(0), "flags and id swapped");
static_assert(!ICanPlayById<HModel, uint32_t, uint32_t>(0), "an id that is a plain number");

// Through a model's handle an id comes before the flags: id 200 of a skeleton with ids 100 and
// 200, played at once (flag 2), is the model's sequence with no other fading out.
TEST_F(ModelAnimTest, PlayingByIdTakesTheIdBeforeTheFlags)
{
    mdlfile::Model file = PlainModel(1);
    mdlfile::Sequence second = file.skeleton->sequences[0];
    second.id = 200;
    file.skeleton->sequences.push_back(second);
    HModel model = Make(kModelId, file);
    CModel* m = Object(model);
    ModelPlaySequenceById(model, MdlSeqId{200}, MDL_SEQ_CUT);
    ASSERT_NE(m->cur, nullptr);
    EXPECT_EQ(m->cur->id, 200u);
    EXPECT_EQ(m->prev, nullptr);
    HandleClose(model);
}

// ---- Level of detail and fade-in ----

// With a size of 72 (a cylinder 72 high, radius 20) the thresholds fall at distances 500 and 1250.
TEST_F(ModelAnimTest, DetailLevelsChangeAtTheirDistanceThresholds)
{
    mdlfile::Model file = PlainModel(1);
    file.skeleton->cylinders = {{0, 20, 72, 0}};
    HModel model = Make(kModelId, file);
    CModel* m = Object(model);
    const auto levelAt = [&](float distance) {
        ModelSetView(0, -distance, 0, 0, 1, 0);
        ModelSelectDetail(m, 0);
        return m->m_flags2 & MODEL_FLAGS2_DETAIL_MASK;
    };
    EXPECT_EQ(levelAt(0), 1u);
    EXPECT_EQ(levelAt(499.9f), 1u);
    EXPECT_EQ(levelAt(500), 2u);
    EXPECT_EQ(levelAt(1249.9f), 2u);
    EXPECT_EQ(levelAt(1250), 4u);
    m->Flags() &= ~MODEL_FLAG_DIRTY;
    EXPECT_EQ(levelAt(2000), 4u);
    EXPECT_FALSE(m->Flags() & MODEL_FLAG_DIRTY) << "no change, nothing to redraw";
    ModelForceFullDetail(true);
    EXPECT_EQ(levelAt(2000), 1u);
    EXPECT_TRUE(m->Flags() & MODEL_FLAG_DIRTY);
    ModelForceFullDetail(false);
    m->Flags() |= MODEL_FLAG_FULL_DETAIL;
    EXPECT_EQ(levelAt(2000), 1u);
    m->Flags() &= ~MODEL_FLAG_FULL_DETAIL;
    ModelSelectDetail(m, MODEL_UPDATE_NO_DETAIL);
    EXPECT_EQ(m->m_flags2 & MODEL_FLAGS2_DETAIL_MASK, 1u) << "the no-detail flag keeps the level";
    ModelSetView(0, 0, 0, 0, 1, 0);
    HandleClose(model);
}

// File data that leaves the detail choice and the colour tracks without their first element: a
// skeleton without cylinders takes the default cylinder (72 high, radius 36), so its detail levels
// change where a 72-high one's do; a material naming a colour track of no keys is coloured as one
// naming a track that is not there.
TEST_F(ModelAnimTest, MissingCylindersAndAnEmptyColourTrackFallBackToTheDefaults)
{
    mdlfile::Model file = PlainModel(1);
    file.skeleton->cylinders.clear();
    mdlfile::ValueTrack empty, keyed;
    empty.id = 7;
    keyed.id = 8;
    keyed.times = {0, 50000};
    keyed.values = {0x80102030, 0xFF405060};
    file.skeleton->colorTracks = {empty, keyed};
    const auto partColor = [&](uint32_t id, uint32_t trackId)
    {
        file.geometry->layered[0].word = trackId;
        HModel model = Make(id, file);
        EXPECT_EQ(Object(model)->m_skel->colorTracks.Count(), 2u) << "the skeleton loaded whole";
        const std::vector<HGrModel> drawn = Update(model, 0.25f);
        EXPECT_EQ(drawn.size(), 1u);
        const uint32_t color = drawn.empty() ? 0 : RenderModel(drawn[0])->m_submodel[0]->color;
        HandleClose(model);
        return color;
    };
    EXPECT_EQ(partColor(kModelId, 7), partColor(kModelId + 10, 9)) << "the empty track passed over";
    EXPECT_NE(partColor(kModelId + 11, 8), partColor(kModelId + 12, 9)) << "a keyed track colours the part";

    HModel model = Make(kModelId + 13, file);
    CModel* m = Object(model);
    const MdlCylinder& c = m->m_skel->cylinders[0];
    EXPECT_EQ(c.top - c.bottom, 72.0f);
    EXPECT_EQ(c.radius, 36.0f);
    for (const auto& [distance, want] : {std::pair{499.9f, 1u}, {500.0f, 2u}, {1249.9f, 2u}, {1250.0f, 4u}})
    {
        ModelSetView(0, -distance, 0, 0, 1, 0);
        ModelSelectDetail(m, 0);
        EXPECT_EQ(m->m_flags2 & MODEL_FLAGS2_DETAIL_MASK, want) << "at " << distance;
    }
    ModelSetView(0, 0, 0, 0, 1, 0);
    HandleClose(model);
}

// A model whose materials were not ready at its first update fades in over 0.4 s of the model
// clock once they are; one ready at once shows at its full alpha.
TEST_F(ModelAnimTest, AModelWaitingForItsMaterialsFadesInOverFourTenthsOfASecond)
{
    HModel model = Make(kModelId, PlainModel(1), 0);
    CModel* m = Object(model);
    Update(model, 0);
    EXPECT_TRUE(m->m_flags2 & MODEL_FLAGS2_SHOWN);
    EXPECT_EQ(ModelGetAppliedAlphaForTests(model), 255u) << "ready at once: no fade";

    // As the update finds it when its materials come ready after a wait, near the clock's wrap;
    // the playing sequence keeps it updating every frame.
    ModelPlaySequenceById(model, MdlSeqId{100}, 0);
    ModelSetClockForTests(0xFFFFFFFFu - 10000);
    ModelSetAlpha(model, 200);
    m->m_fadeStart = ModelGetClock();
    m->m_flags2 |= MODEL_FLAGS2_FADE_PENDING;
    const struct
    {
        float dt;
        uint32_t wantAlpha; // 200 x elapsed / 40000, truncated
    } steps[] = {{0, 0}, {0.125f, 62}, {0.25f, 187}, {0.015625f, 195}, {0.0625f, 200}, {1, 200}};
    for (const auto& s : steps)
    {
        ModelFrameUpdate(s.dt);
        Update(model, s.dt);
        EXPECT_EQ(ModelGetAppliedAlphaForTests(model), s.wantAlpha) << "at " << ModelGetClock() - m->m_fadeStart;
    }
    EXPECT_FALSE(m->m_flags2 & MODEL_FLAGS2_FADE_PENDING);
    HandleClose(model);
}

// ---- Posed bone matrices against GLM ----

struct BoneTrack
{
    std::array<float, 3> pivot;
    int parent; // -1 the root
    std::vector<uint32_t> posTimes;
    std::vector<std::array<float, 3>> positions;
    std::vector<uint32_t> rotTimes;
    std::vector<std::array<uint16_t, 3>> rotations;
    std::vector<uint32_t> scaleTimes;
    std::vector<std::array<float, 3>> scales;
};

struct SkeletonCase
{
    const char* name;
    std::vector<BoneTrack> bones;
    uint32_t time;
    std::optional<uint32_t> blendTime; // the second sequence's time
    float weight;
};

glm::vec3 GlmVec(const std::array<float, 3>& v)
{
    return {v[0], v[1], v[2]};
}

// Linear interpolation of a key list at t, clamped to its ends.
template <typename V, typename L>
V GlmKeys(const std::vector<uint32_t>& times, const std::vector<V>& values, uint32_t t, L lerp)
{
    if (times.size() == 1 || t <= times.front())
        return values.front();
    if (t >= times.back())
        return values.back();
    size_t i = 0;
    while (times[i + 1] <= t)
        ++i;
    return lerp(values[i], values[i + 1], (float)(t - times[i]) / (float)(times[i + 1] - times[i]));
}

glm::quat GlmNlerp(glm::quat a, glm::quat b, float f)
{
    if (glm::dot(a, b) < 0)
        b = -b;
    return glm::normalize(glm::lerp(a, b, f));
}

struct GlmBone
{
    glm::vec3 t;
    std::optional<glm::quat> q;
    std::optional<glm::vec3> s;
};

GlmBone GlmEval(const BoneTrack& b, const std::vector<glm::quat>& quats, uint32_t t)
{
    const auto mixv = [](const glm::vec3& x, const glm::vec3& y, float f) { return glm::mix(x, y, f); };
    GlmBone v{GlmVec(b.pivot), std::nullopt, std::nullopt};
    if (!b.positions.empty())
    {
        std::vector<glm::vec3> p;
        for (const auto& x : b.positions)
            p.push_back(GlmVec(x));
        v.t += GlmKeys(b.posTimes, p, t, mixv);
    }
    if (!b.rotations.empty())
        v.q = GlmKeys(b.rotTimes, quats, t, GlmNlerp);
    if (!b.scales.empty())
    {
        std::vector<glm::vec3> s;
        for (const auto& x : b.scales)
            s.push_back(GlmVec(x));
        v.s = GlmKeys(b.scaleTimes, s, t, mixv);
    }
    return v;
}

// The quaternions the file holds for a track's angle codes (each in the hemisphere of the one
// before), as GLM quaternions.
std::vector<glm::quat> FileQuaternions(const BoneTrack& b)
{
    std::vector<glm::quat> out;
    std::array<float, 4> previous{};
    for (size_t i = 0; i < b.rotations.size(); ++i)
    {
        const auto& r = b.rotations[i];
        previous = mdlfile::RotationQuaternion(r[0], r[1], r[2], i ? &previous : nullptr);
        out.push_back(glm::quat(previous[3], previous[0], previous[1], previous[2]));
    }
    return out;
}

// Each bone's part matrix: parent . T(pivot + position) . R . S . T(-pivot), where the file's
// rotation rows are those of the conjugate quaternion, the root's parent the placement.
std::vector<glm::mat4> GlmPose(const SkeletonCase& c, const glm::vec3& at)
{
    std::vector<glm::mat4> parts;
    for (const BoneTrack& b : c.bones)
    {
        const std::vector<glm::quat> quats = FileQuaternions(b);
        GlmBone v = GlmEval(b, quats, c.time);
        if (c.blendTime)
        {
            const GlmBone w = GlmEval(b, quats, *c.blendTime);
            v.t = glm::mix(v.t, w.t, c.weight);
            if (v.q || w.q)
                v.q = GlmNlerp(v.q.value_or(glm::quat(1, 0, 0, 0)), w.q.value_or(glm::quat(1, 0, 0, 0)), c.weight);
            if (v.s || w.s)
                v.s = glm::mix(v.s.value_or(glm::vec3(1)), w.s.value_or(glm::vec3(1)), c.weight);
        }
        const glm::mat4 parent = b.parent >= 0 ? parts[(size_t)b.parent] : glm::translate(glm::mat4(1), at);
        glm::mat4 m = glm::translate(parent, v.t);
        if (v.q)
            m *= glm::mat4_cast(glm::conjugate(*v.q));
        if (v.s)
            m = glm::scale(m, *v.s);
        parts.push_back(glm::translate(m, -GlmVec(b.pivot)));
    }
    return parts;
}

std::vector<BoneTrack> Chain(unsigned n)
{
    std::vector<BoneTrack> bones;
    for (unsigned i = 0; i < n; ++i)
    {
        BoneTrack b{{0, 0, 4.0f * (float)i}, (int)i - 1, {}, {}, {0, 10000}, {}, {}, {}};
        b.rotations = {{(uint16_t)(32768 + 300 * i), 32768, (uint16_t)(32768 - 200 * i)},
                       {(uint16_t)(32768 - 500 * i), (uint16_t)(33768 + 100 * i), 32768}};
        bones.push_back(b);
    }
    return bones;
}

// A root with two branches: positions, non-uniform scales, rotations with keys of their own.
std::vector<BoneTrack> Branches()
{
    return {
        {{0, 0, 0}, -1, {0, 4000, 10000}, {{0, 0, 0}, {3, -2, 1}, {0, 5, 0}}, {}, {}, {}, {}},
        {{1, 2, 3}, 0, {}, {}, {0, 2500, 10000}, {{32768, 32768, 32768}, {40000, 30000, 32768}, {20000, 32768, 50000}}, {}, {}},
        {{-4, 0, 6}, 0, {}, {}, {5000}, {{36000, 36000, 30000}}, {0, 10000}, {{1, 1, 1}, {2, 0.5f, 1.5f}}},
        {{-4, 3, 9}, 2, {2000, 8000}, {{1, 1, 1}, {-1, 0, 2}}, {0, 10000}, {{32768, 20000, 32768}, {50000, 32768, 40000}}, {1000, 9000}, {{1, 1, 1}, {0.5f, 0.5f, 3}}},
    };
}

// The same tracks played on in a second sequence (keys 20000 .. 30000) that bends the other way.
std::vector<BoneTrack> WithSecondSequence(std::vector<BoneTrack> bones)
{
    for (BoneTrack& b : bones)
    {
        const auto extend = [](std::vector<uint32_t>& times, auto& values) {
            if (times.empty())
                return;
            const size_t n = times.size();
            for (size_t i = 0; i < n; ++i)
            {
                times.push_back(times[i] + 20000);
                values.push_back(values[n - 1 - i]);
            }
        };
        extend(b.posTimes, b.positions);
        extend(b.rotTimes, b.rotations);
        extend(b.scaleTimes, b.scales);
    }
    return bones;
}

TEST_F(ModelAnimTest, PosedBoneMatricesMatchGlm)
{
    const SkeletonCase cases[] = {
        {"one still bone", {{{5, 6, 7}, -1, {}, {}, {}, {}, {}, {}}}, 0, std::nullopt, 0},
        {"chain of four at its first key", Chain(4), 0, std::nullopt, 0},
        {"chain of four between keys", Chain(4), 2500, std::nullopt, 0},
        {"chain of four at its last key", Chain(4), 10000, std::nullopt, 0},
        {"forty-bone chain", Chain(40), 6180, std::nullopt, 0},
        {"branches at 0", Branches(), 0, std::nullopt, 0},
        {"branches between keys", Branches(), 3000, std::nullopt, 0},
        {"branches past their last keys", Branches(), 9999, std::nullopt, 0},
        {"branches blended 0.3", WithSecondSequence(Branches()), 3000, 27000, 0.3f},
        {"chain blended half", WithSecondSequence(Chain(6)), 7000, 21000, 0.5f},
    };
    const glm::vec3 at(10, -20, 30);
    for (const SkeletonCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        mdlfile::Model file = PlainModel((unsigned)c.bones.size(), 40000);
        for (size_t i = 0; i < c.bones.size(); ++i)
        {
            const BoneTrack& b = c.bones[i];
            mdlfile::Track& t = file.skeleton->tracks[i];
            t.base[0] = b.pivot[0];
            t.base[1] = b.pivot[1];
            t.base[2] = b.pivot[2];
            t.flags = (uint32_t)(b.parent + 1);
            t.posTimes = b.posTimes;
            t.positions = b.positions;
            t.rotTimes = b.rotTimes;
            t.rotations = b.rotations;
            t.scaleTimes = b.scaleTimes;
            t.scales = b.scales;
        }
        mdlfile::Sequence second;
        second.id = 200;
        second.start = 20000;
        second.end = 40000;
        file.skeleton->sequences = {file.skeleton->sequences[0], second};
        file.skeleton->sequences[0].end = 20000;
        HModel model = Make(kModelId, file, MODEL_FLAG_SHOWN, {at.x, at.y, at.z});
        CModel* m = Object(model);
        ASSERT_TRUE(ModelIsLoaded(model));
        const auto drawn = Update(model, 0);
        ASSERT_EQ(drawn.size(), 1u);
        m->cur = &m->m_skel->sequences[0];
        m->curTime = (int32_t)c.time;
        m->prev = c.blendTime ? &m->m_skel->sequences[1] : nullptr;
        m->prevTime = (int32_t)c.blendTime.value_or(0);
        ModelPoseNodes(m, c.weight);

        const std::vector<glm::mat4> want = GlmPose(c, at);
        // Rounding grows along a chain with its lever arms: translations are held to a share of
        // the skeleton's extent, rotations and scales to a share of their value.
        float extent = glm::length(at);
        for (const BoneTrack& b : c.bones)
            extent = std::max(extent, glm::length(GlmVec(b.pivot)));
        CGrModel* render = RenderModel(drawn[0]);
        for (size_t i = 0; i < want.size(); ++i)
        {
            SCOPED_TRACE(testing::Message() << "bone " << i);
            ASSERT_GE(m->m_nodeMatrix[(unsigned)i], 0);
            const GrMatrix& got = *IGrModelGetWorldTransform(render, (unsigned)m->m_nodeMatrix[(unsigned)i]);
            for (int r = 0; r < 3; ++r)
                for (int k = 0; k < 4; ++k)
                    EXPECT_NEAR(got.m[r][k], want[i][k][r],
                                k == 3 ? 1e-4f * (1 + extent) : 2e-3f * (1 + std::fabs(want[i][k][r])))
                        << "row " << r << " column " << k;
        }
        HandleClose(model);
        ModelFlushUnused();
    }
}

} // namespace
