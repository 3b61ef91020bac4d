// One frame of the agent view with 500 views: every view follows its agent over the ground (half
// of them walking), the visibility pass gathers and fades the views around the eye, the cursor ray
// picks one, and the automatic target is proposed. Against a plain program doing the same work by
// brute force over arrays of the 500 agents: move and ground them, test each one's cell against
// the visibility bitmap and fade it, test the ray against every visible cylinder and score every
// agent near the reference point. Throughput is views per second; the two sides alternate within
// one benchmark (Bench/Support/BenchPair.h). The time of our frame is the counter ours_frame_ms.
#include "Bench/AgentView/AvBenchWorld.h"
#include "Bench/Support/BenchPair.h"
#include "Vy/AgentView/AvAgent.h"
#include "Vy/AgentView/AvEye.h"
#include "Vy/AgentView/AvManager.h"
#include "Vy/AgentView/AvSelect.h"
#include "Vy/AgentView/AvTrigger.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace
{
namespace frame // the names of this file apart from the other benchmarks' in one unity file
{

constexpr unsigned BENCH_VIEWS = 500;
constexpr float BENCH_FRAME = 1.0f / 60.0f;
constexpr float BENCH_MAP = 12288;
constexpr float BENCH_RADIUS = 30, BENCH_HEIGHT = 100;
constexpr uint32_t BENCH_QUERY = AV_VIEW_TYPE_GADGET;
// What the automatic target looks for: the views here answer it as foes would.
constexpr uint32_t BENCH_FOE = 0x800;

using avbench::BenchAgent;

float BenchGround(float x, float y)
{
    return 20 * std::sin(x * 0.001f) + 20 * std::cos(y * 0.001f);
}

class CBenchView : public CAvAgent
{
public:
    explicit CBenchView(uint32_t agent) : CAvAgent(agent, AV_VIEW_TYPE_GADGET)
    {
        m_shape[1] = {BENCH_RADIUS, BENCH_HEIGHT};
    }
    bool Draw(bool culled, float, TArray<HGrModel>*) override
    {
        if (!culled)
            UpdateAlpha();
        return false;
    }
    bool MatchQuery(uint32_t query, float* penalty) override
    {
        if (penalty)
            *penalty = 0;
        return (query & (m_viewType | BENCH_FOE)) != 0;
    }
};

// The agents walk to and fro across their stretch of the map.
void BenchMoveAgents()
{
    std::vector<BenchAgent>& agents = avbench::BenchAgents();
    for (unsigned i = 1; i <= BENCH_VIEWS; ++i)
    {
        BenchAgent& a = agents[i];
        a.x += a.velocity.x * BENCH_FRAME;
        if (a.x > BENCH_MAP - 1000 || a.x < 1000)
            a.velocity.x = -a.velocity.x;
    }
}

// ---- The plain program ----

struct PlainView
{
    float x, y, z;
    float vx, vy;
    float lastX, lastY;
    bool inRange;
    uint8_t alpha;
};

struct PlainFrame
{
    std::vector<PlainView> views;
    std::vector<uint32_t> visible;
    std::vector<uint32_t> cursorNear;
    const uint32_t* bits = nullptr;
    unsigned dims = 0;
    int windowRadius = 0;
    Vec3 eye, reference;
    Vec2 viewDir;
    uint32_t autoTarget = 0;
};

// The ray against a view's standing cylinder: the distance where it enters, or a miss.
bool PlainRayCylinder(const PlainView& v, const Vec3& o, const Vec3& d, float limit, float* distance)
{
    const float ox = o.x - v.x, oy = o.y - v.y;
    const float a = d.x * d.x + d.y * d.y, b = 2 * (ox * d.x + oy * d.y);
    const float c = ox * ox + oy * oy - BENCH_RADIUS * BENCH_RADIUS;
    const float disc = b * b - 4 * a * c;
    if (a == 0 || disc < 0)
        return false;
    const float root = std::sqrt(disc);
    const float t0 = (-b - root) / (2 * a), t1 = (-b + root) / (2 * a);
    if (t1 < 0 || (limit < t0 && limit < t1))
        return false;
    const float h0 = o.z + t0 * d.z, h1 = o.z + t1 * d.z;
    const float top = v.z - BENCH_HEIGHT;
    if ((top >= h0 && top >= h1) || (h0 >= v.z && h1 >= v.z))
        return false;
    *distance = t0 > 0 ? t0 : 0;
    return true;
}

bool PlainNear(const PlainView& v, const Vec3& o, const Vec3& d, float limit, float widening)
{
    const float ox = o.x - v.x, oy = o.y - v.y;
    const float flat = d.x * d.x + d.y * d.y;
    const float t = -(d.x * ox + d.y * oy) / flat;
    if (t < 0 || t > limit)
        return false;
    const float margin = t * widening;
    if (std::fabs(d.x * oy - d.y * ox) / std::sqrt(flat) > BENCH_RADIUS + margin)
        return false;
    const float h = o.z + t * d.z;
    return v.z - BENCH_HEIGHT - margin <= h && h <= v.z + margin;
}

uint32_t PlainFrameStep(PlainFrame& f, const Vec3& rayOrigin, const Vec3& rayDir)
{
    // Follow the agents over the ground.
    const std::vector<BenchAgent>& agents = avbench::BenchAgents();
    for (unsigned i = 1; i <= BENCH_VIEWS; ++i)
    {
        PlainView& v = f.views[i];
        const BenchAgent& a = agents[i];
        if (a.x != v.lastX || a.y != v.lastY)
        {
            v.vx = (a.velocity.x + v.vx) * 0.5f;
            v.vy = (a.velocity.y + v.vy) * 0.5f;
            v.x = a.x;
            v.y = a.y;
            v.z = BenchGround(a.x, a.y) - 1;
            v.lastX = a.x;
            v.lastY = a.y;
        }
        const float dx = v.x - f.reference.x, dy = v.y - f.reference.y, dz = v.z - f.reference.z;
        v.inRange = dx * dx + dy * dy + dz * dz < AV_RANGE * AV_RANGE;
    }
    // The visibility pass: each view's cell near the eye and set in the bitmap, faded by distance.
    f.visible.clear();
    const float cell = BENCH_MAP / (float)f.dims;
    const int eyeX = (int)(f.eye.x / cell), eyeY = (int)((BENCH_MAP - f.eye.y) / cell);
    for (unsigned i = 1; i <= BENCH_VIEWS; ++i)
    {
        PlainView& v = f.views[i];
        const int cx = (int)(v.x / cell), cy = (int)((BENCH_MAP - v.y) / cell);
        if (std::abs(cx - eyeX) > f.windowRadius || std::abs(cy - eyeY) > f.windowRadius)
            continue;
        const unsigned bit = (unsigned)cy * f.dims + (unsigned)cx;
        if (!(f.bits[bit >> 5] >> (bit & 31) & 1))
            continue;
        const float ex = v.x - f.eye.x, ey = v.y - f.eye.y, ez = v.z - f.eye.z;
        const float d = std::sqrt(ex * ex + ey * ey + ez * ez);
        unsigned alpha = 255;
        if (d > AV_FADE_END)
            alpha = 0;
        else if (d > AV_FADE_START)
        {
            const unsigned fade = (unsigned)std::lround((d - AV_FADE_START) * 255.0f / (AV_FADE_END - AV_FADE_START));
            alpha = fade >= 255 ? 0 : 255 - fade;
        }
        v.alpha = (uint8_t)alpha;
        f.visible.push_back(i);
    }
    // The cursor ray against every visible view.
    f.cursorNear.clear();
    uint32_t picked = 0;
    float best = AV_PICK_MAX_DISTANCE;
    for (uint32_t i : f.visible)
    {
        const PlainView& v = f.views[i];
        if (!v.alpha)
            continue;
        if (PlainNear(v, rayOrigin, rayDir, AV_PICK_MAX_DISTANCE, 0.025f))
            f.cursorNear.push_back(i);
        float distance = picked ? best : AV_PICK_MAX_DISTANCE;
        if (PlainRayCylinder(v, rayOrigin, rayDir, distance, &distance) && distance > 500 && distance <= best)
        {
            picked = i;
            best = distance;
        }
    }
    // The automatic target: the best score ahead of the camera near the reference point.
    uint32_t bestId = 0;
    float bestScore = 0;
    for (unsigned i = 1; i <= BENCH_VIEWS; ++i)
    {
        const PlainView& v = f.views[i];
        const float dx = v.x - f.reference.x, dy = v.y - f.reference.y;
        const float lengthSq = dx * dx + dy * dy;
        if (lengthSq > 1250.0f * 1250.0f)
            continue;
        const float dist = std::sqrt(lengthSq);
        const float nearW = std::fmax(0.0f, (168 - dist) / 168);
        const float farW = std::fmax(0.0f, (12500 - dist) / 12500);
        const float c = dist > 0 ? (dx * f.viewDir.x + dy * f.viewDir.y) / dist : 1.0f;
        const float a = c <= 0.5f ? 0.0f : (c - 0.5f) * 2;
        const float score = ((1 - (1 - nearW) * (1 - nearW)) * 0.2f + nearW + (farW - nearW) * a * a * a) / 1.2f;
        if (bestScore < score)
        {
            bestId = i;
            bestScore = score;
        }
    }
    f.autoTarget = bestId;
    return picked;
}

void AvFrameBench(benchmark::State& state)
{
    std::vector<BenchAgent>& agents = avbench::BenchAgents();
    agents.assign(BENCH_VIEWS + 1, {});
    for (unsigned i = 1; i <= BENCH_VIEWS; ++i)
    {
        const unsigned col = (i - 1) % 25, row = (i - 1) / 25;
        agents[i] = {1500 + (float)col * 390, 2000 + (float)row * 420, {i % 2 ? 120.0f : 0.0f, 0}};
    }
    AvWorldSetForTests(avbench::BenchWorld({BenchGround, {0, 0, BENCH_MAP, BENCH_MAP}, true}));
    AvTriggerResetClock();
    ManagerInitialize(); // the selection's circle art stays unloaded: there is no map to lay it on
    AvSelectEnableMoveTarget(true);
    AvSelectEnableNearTarget(true);
    const Vec3 eye = {6144, 3000, -1200}, target = {6144, 6000, 0};
    AvSetCamera(&eye, &target);
    const Vec3 reference = {6144, 6000, 0};
    ManagerSetReferencePoint(reference);
    for (unsigned i = 1; i <= BENCH_VIEWS; ++i)
        ManagerAddAgent(new CBenchView(i));

    PlainFrame plain;
    plain.views.assign(BENCH_VIEWS + 1, {});
    for (unsigned i = 1; i <= BENCH_VIEWS; ++i)
        plain.views[i] = {0, 0, 0, 0, 0, INFINITY, INFINITY, false, 0};
    plain.bits = avbench::BenchAllVisible();
    plain.dims = (unsigned)(BENCH_MAP / (AV_PARTITION_TILES * 96.0f));
    plain.windowRadius = (int)std::ceil(5000.0f / (AV_PARTITION_TILES * 96.0f));
    plain.eye = eye;
    plain.reference = reference;
    plain.viewDir = *AvGetViewDir2D();
    plain.visible.reserve(BENCH_VIEWS);

    // The cursor ray from the eye down to a view ahead.
    const BenchAgent& aim = agents[263];
    const Vec3 to = {aim.x, aim.y, BenchGround(aim.x, aim.y) - 50};
    Vec3 dir = {to.x - eye.x, to.y - eye.y, to.z - eye.z};
    const float length = std::sqrt(dir.x * dir.x + dir.y * dir.y + dir.z * dir.z);
    dir = {dir.x / length, dir.y / length, dir.z / length};

    TArray<HGrModel> models(64);
    uint32_t oursPicked = 0, theirsPicked = 0;
    double oursSeconds = 0;
    unsigned oursFrames = 0;
    const auto ours = [&] {
        ManagerUpdate(BENCH_FRAME);
        models.SetCount(0);
        ManagerGatherModels(BENCH_FRAME, &models);
        CAvAgent* view = ManagerPickAgentAlongRay(BENCH_QUERY, eye, dir);
        oursPicked = view ? view->m_agentId : 0;
        AvSelectUpdateAuto(BENCH_FRAME);
    };
    const auto theirs = [&] { theirsPicked = PlainFrameStep(plain, eye, dir); };

    // Both sides see the same world before timing: the same pick and the same automatic target.
    ours();
    theirs();
    if (oursPicked != theirsPicked || !oursPicked || AvSelectGetAutoTarget() != plain.autoTarget)
    {
        fprintf(stderr, "AvFrame: the two sides differ (picked %u and %u, automatic %u and %u)\n", oursPicked,
                theirsPicked, AvSelectGetAutoTarget(), plain.autoTarget);
        abort();
    }
    // The agents walk once per iteration, before whichever side runs first in it (the sides swap
    // their order every iteration), so that each side's every frame sees them moved since its
    // last one and follows the walkers over the ground.
    unsigned sideRuns = 0;
    const auto walk = [&] {
        if (sideRuns++ % 2 == 0)
            BenchMoveAgents();
    };
    BenchInterleaved(
        state, BENCH_VIEWS, BenchUnit::ITEMS,
        [&] {
            walk();
            const auto start = std::chrono::steady_clock::now();
            ours();
            oursSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            ++oursFrames;
        },
        [&] {
            walk();
            theirs();
        });
    benchmark::DoNotOptimize(theirsPicked);
    state.counters["ours_frame_ms"] = oursFrames ? 1000.0 * oursSeconds / oursFrames : 0;
    AvSelectShutdown();
    AvTriggerShutdown();
    ManagerShutdown();
    AvEffectPoolsDestroy();
    AvWorldSetForTests(nullptr);
}

} // namespace frame
} // namespace

BENCHMARK(frame::AvFrameBench)->Name("AvFrame")->UseManualTime()->Unit(benchmark::kMillisecond);
