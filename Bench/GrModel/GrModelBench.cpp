// Models against outside references: the group-depth and sort step of model drawing over 20,000
// parts (against std::sort of the same key tuples), and one ray against a 20,000-triangle geoset
// (against Embree on the same triangles, scene set-up included, because the client traces a
// geoset once per query). DrawModels times GrDeviceDrawModels for 5,000 models of three parts on
// a back end that accepts everything.
#include "Engine/Gr/GrBuild.h"
#include "Engine/Gr/GrCmd.h"
#include "Engine/Gr/GrDevice.h"
#include "Engine/Gr/GrDrawModels.h"
#include "Engine/Gr/GrGeoset.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Gr/GrTransform.h"
#include "Tests/Support/TestRng.h"

#include "Base/Rtl/Prop.h"
#include "Tests/Support/PropScope.h"

#include <benchmark/benchmark.h>
#include <embree3/rtcore.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <tuple>
#include <vector>

namespace
{

// Times three parts of model handling. The sort pair runs the same depth pass over the same
// generated parts and then orders them, and the trace pair sends the same ray at the same
// generated sheet. DrawModels stands alone: it installs a stub back end, builds a scene of models
// through the shared transform state, and times the draw call while the stub counts the draw
// records that reach it. The generators use fixed seeds, so runs are repeatable, and the handles
// made for a run are closed after its loop.
constexpr unsigned SORT_PARTS = 20000;
constexpr unsigned TRACE_TRIANGLES = 20000;

// Parts of a busy opaque group: 200 shaders, 1,000 texture sets, 4 frusta, random depths.
std::vector<GrSubmodel> SortParts()
{
    std::vector<GrSubmodel> parts(SORT_PARTS);
    TestRng rng(17);
    for (GrSubmodel& p : parts)
    {
        // The moduli match the table sizes the callers allocate: shader ids stay below 200 and
        // texture set ids below 1000, and both are used as direct indices.
        p.shaderId = rng.Next() % 200;
        p.textureSetId = rng.Next() % 1000;
        p.frustumId = rng.Next() % 4;
        p.depth = rng.Range(0.001f, 1);
    }
    return parts;
}

void GroupDepths(const std::vector<GrSubmodel*>& parts, std::vector<float>* shader,
                 std::vector<float>* textures)
{
    // Starting from infinity lets the first part of a group set its depth through std::min. With
    // two parts of shader 7 at depths 0.4 and 0.2, entry 7 ends at 0.2; an id without parts stays
    // at infinity. Both tables are refilled on each call, so nothing carries over from the
    // iteration before.
    std::fill(shader->begin(), shader->end(), std::numeric_limits<float>::infinity());
    std::fill(textures->begin(), textures->end(), std::numeric_limits<float>::infinity());
    for (const GrSubmodel* p : parts)
    {
        (*shader)[p->shaderId] = std::min((*shader)[p->shaderId], p->depth);
        (*textures)[p->textureSetId] = std::min((*textures)[p->textureSetId], p->depth);
    }
}

void SortOurs(benchmark::State& state)
{
    std::vector<GrSubmodel> parts = SortParts();
    // These pointers lead into parts, which must not grow or be reordered while they are in use.
    std::vector<GrSubmodel*> initial;
    for (GrSubmodel& p : parts)
        initial.push_back(&p);
    std::vector<float> shader(200), textures(1000);
    std::vector<GrSubmodel*> work;
    for (auto _ : state)
    {
        // Restores the unsorted order, since the sort rearranges work in place and a second
        // iteration would otherwise be handed sorted input. The copy is timed, as is the key
        // building on the other side.
        work = initial;
        GroupDepths(work, &shader, &textures);
        GrDrawModelsSortGroup(work.data(), (unsigned)work.size(), 1, shader, textures);
        benchmark::DoNotOptimize(work.data());
    }
    state.SetItemsProcessed(state.iterations() * SORT_PARTS);
}

void SortTheirs(benchmark::State& state)
{
    std::vector<GrSubmodel> parts = SortParts();
    std::vector<GrSubmodel*> pointers;
    for (GrSubmodel& p : parts)
        pointers.push_back(&p);
    std::vector<float> shader(200), textures(1000);
    using Key = std::tuple<float, uint32_t, float, uint32_t, uint32_t, const GrSubmodel*>;
    // Tuples compare from left to right: nearest depth of the shader group, shader id, nearest
    // depth of the texture group, texture set id, frustum. The ids after the depths keep two
    // groups apart when their nearest depths are equal. The pointer comes last and settles full
    // ties by position in parts, so an unstable sort still gives one fixed result.
    std::vector<Key> keys;
    for (auto _ : state)
    {
        GroupDepths(pointers, &shader, &textures);
        keys.clear();
        for (const GrSubmodel* p : pointers)
            keys.emplace_back(shader[p->shaderId], p->shaderId, textures[p->textureSetId],
                              p->textureSetId, p->frustumId, p);
        std::sort(keys.begin(), keys.end());
        benchmark::DoNotOptimize(keys.data());
    }
    state.SetItemsProcessed(state.iterations() * SORT_PARTS);
}

// A bumpy sheet of TRACE_TRIANGLES triangles in the plane y = 10, facing -y.
struct Sheet
{
    // Three floats per vertex, so the vertex count is size() / 3.
    std::vector<float> positions;
    std::vector<uint16_t> indices;
};

Sheet MakeSheet()
{
    Sheet sheet;
    // 101 x 101 gives 10,201 vertices, so the highest index, 10,200, fits in 16 bits.
    const unsigned side = 101; // 100 x 100 quads = 20,000 triangles
    TestRng rng(5);
    for (unsigned z = 0; z < side; ++z)
        for (unsigned x = 0; x < side; ++x)
        {
            sheet.positions.push_back((float)x - 50);
            sheet.positions.push_back(10 + rng.Range(-0.2f, 0.2f));
            sheet.positions.push_back((float)z - 50);
        }
    for (unsigned z = 0; z + 1 < side; ++z)
        for (unsigned x = 0; x + 1 < side; ++x)
        {
            // For the first quad a = 0, b = 1, c = 101 and d = 102, giving the triangles 0, 101, 1
            // and 1, 101, 102. They share the edge from b to c and wind the same way.
            const uint16_t a = (uint16_t)(z * side + x), b = (uint16_t)(a + 1),
                           c = (uint16_t)(a + side), d = (uint16_t)(c + 1);
            sheet.indices.insert(sheet.indices.end(), {a, c, b, b, c, d});
        }
    return sheet;
}

void TraceOurs(benchmark::State& state)
{
    // Declared first and therefore destroyed last, after the geoset has been closed.
    InteractivePropScope interactive;
    const Sheet sheet = MakeSheet();
    HGrGeoset geoset = GrGeosetCreate((unsigned)sheet.positions.size() / 3, GR_FVF_POSITION,
                                      sheet.positions.data(), (unsigned)sheet.indices.size(),
                                      sheet.indices.data(), 0);
    const Vec3 origin = {0.3f, -5, 0.7f}, direction = {0, 1, 0};
    for (auto _ : state)
    {
        // Set again in each iteration because the call receives its address and may change it. The
        // ray starts at y = -5 and the sheet lies between about 9.8 and 10.2, so the hit is
        // roughly 15 away, well inside 1000.
        float dist = 1000;
        GrGeosetTraceCone(geoset, &origin, &direction, 0, &dist);
        benchmark::DoNotOptimize(dist);
    }
    state.SetItemsProcessed(state.iterations());
    HandleClose(geoset);
}

void TraceTheirs(benchmark::State& state)
{
    const Sheet sheet = MakeSheet();
    // The device is made once, outside the timing; the scene, its buffers and its acceleration
    // structure are rebuilt in each iteration.
    RTCDevice device = rtcNewDevice(nullptr);
    for (auto _ : state)
    {
        RTCScene scene = rtcNewScene(device);
        RTCGeometry geometry = rtcNewGeometry(device, RTC_GEOMETRY_TYPE_TRIANGLE);
        // Embree allocates and owns this buffer; the stride of 12 bytes is three packed floats. It
        // has to be filled before the geometry is committed.
        float* vertices = (float*)rtcSetNewGeometryBuffer(geometry, RTC_BUFFER_TYPE_VERTEX, 0,
                                                          RTC_FORMAT_FLOAT3, 12,
                                                          sheet.positions.size() / 3);
        std::copy(sheet.positions.begin(), sheet.positions.end(), vertices);
        unsigned* triangles = (unsigned*)rtcSetNewGeometryBuffer(
            geometry, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3, 12, sheet.indices.size() / 3);
        // The copy widens the 16-bit indices to the 32-bit ones that RTC_FORMAT_UINT3 requires.
        std::copy(sheet.indices.begin(), sheet.indices.end(), triangles);
        rtcCommitGeometry(geometry);
        rtcAttachGeometry(scene, geometry);
        // Attaching gave the scene its own reference, so dropping this one leaves the geometry
        // alive until the scene is released.
        rtcReleaseGeometry(geometry);
        // This commit builds the acceleration structure, and it must come before any ray is
        // traced.
        rtcCommitScene(scene);
        RTCIntersectContext context;
        rtcInitIntersectContext(&context);
        // Zeroing covers the fields not set below, among them tnear, the time and the x and z
        // parts of the direction.
        RTCRayHit hit = {};
        hit.ray.org_x = 0.3f;
        hit.ray.org_y = -5;
        hit.ray.org_z = 0.7f;
        hit.ray.dir_y = 1;
        hit.ray.tfar = 1000;
        hit.ray.mask = 0xFFFFFFFF;
        // Embree expects this value on entry, and it is still there afterwards if the ray hits
        // nothing.
        hit.hit.geomID = RTC_INVALID_GEOMETRY_ID;
        rtcIntersect1(scene, &context, &hit);
        benchmark::DoNotOptimize(hit.ray.tfar);
        rtcReleaseScene(scene);
    }
    rtcReleaseDevice(device);
    state.SetItemsProcessed(state.iterations());
}

unsigned s_draws = 0; // draw records seen by the back end

// A back end that accepts every command.
unsigned AcceptAll(uint32_t, uint32_t bytes, const void* records)
{
    const uint8_t* p = (const uint8_t*)records;
    unsigned result = DDI_RESULT_OK;
    // Walks commands packed end to end, each giving its own length. There is no increment in the
    // loop header because a batch advances by more than its own record. The value returned is the
    // one set by the last command, or DDI_RESULT_OK for an empty buffer.
    for (uint32_t at = 0; at < bytes;)
    {
        const DdiCmd* cmd = (const DdiCmd*)(p + at);
        result = cmd->type == DDI_CMD_DISPLAY_MODE ? DDI_RESULT_BAD_MODE : DDI_RESULT_OK;
        // Queries carry pointers to the caller's variables, so they are answered by writing
        // through the record.
        if (cmd->type == DDI_CMD_GET_WINDOW)
            *((const DdiCmdGetWindow*)cmd)->window = 0;
        if (cmd->type == DDI_CMD_ADAPTER_IDENTIFIER)
        {
            const DdiCmdAdapterIdentifier* a = (const DdiCmdAdapterIdentifier*)cmd;
            if (a->flags)
                *a->flags = 0;
            if (a->value)
                *a->value = 0;
            // The name is ended at once, but only if there is a buffer with room for at least one
            // character.
            if (a->nameChars && a->name)
                a->name[0] = 0;
        }
        if (cmd->type == DDI_CMD_DRAW_BATCH)
        {
            // batchBytes counts from the start of the batch command, header included. The inner
            // walk therefore starts after cmd->size and stops at the end of the batch, and the
            // outer walk then skips the whole span.
            const uint8_t* end = p + at + ((const DdiCmdDrawBatch*)cmd)->batchBytes;
            for (const uint8_t* q = p + at + cmd->size; q < end; q += ((const DdiCmd*)q)->size)
                s_draws += ((const DdiCmd*)q)->type == DDI_CMD_DRAW_GEOSET;
            at += ((const DdiCmdDrawBatch*)cmd)->batchBytes;
        }
        else
            at += cmd->size;
    }
    return result;
}

void DrawModels(benchmark::State& state)
{
    InteractivePropScope interactive;
    GrDeviceSetBackEnd(GR_INTERFACE_GLES3, AcceptAll);
    HGrDevice device = GrDeviceCreate(GR_INTERFACE_GLES3, 0, HGrDevice());
    if (!device)
    {
        state.SkipWithError("no device");
        return;
    }
    GrTransformSetIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformSetIdentity(GR_TRANSFORM_VIEW);
    GrTransformPerspectiveFov(GR_TRANSFORM_PROJECTION, 1.5f, 1000, 1, GR_PERSPECTIVE_HORIZONTAL);
    // The viewer stands at y = -10 looking along +y, so models placed at y from 10 to 400 are 20
    // to 410 ahead. Their sideways offset of at most y / 2 stays within the half angle of 0.75
    // radians, whose tangent is about 0.93.
    GrTransformLookAt(GR_TRANSFORM_VIEW, {0, -10, 0}, {0, 0, 0}, {0, 0, 1});
    const Vec3 lo = {-0.5f, -0.5f, -0.5f}, hi = {0.5f, 0.5f, 0.5f};
    HGrGeoset box = GrBuildBox(&lo, &hi);
    std::vector<HGrMaterial> materials;
    for (uint32_t i = 0; i < 30; ++i)
    {
        // Every third colour, 10 of the 30, gets alpha 0x80 and the others 0xFF. The largest
        // product, 29 * 0x050301, stays below the alpha byte.
        const uint32_t argb = (i % 3 ? 0xFF000000 : 0x80000000) | (i * 0x050301);
        materials.push_back(GrMaterialCreateSolidColor(&argb));
    }
    std::vector<HGrModel> models;
    TestRng rng(3);
    for (unsigned i = 0; i < 5000; ++i)
    {
        const HGrGeoset geometry[3] = {box, box, box};
        const HGrMaterial material[3] = {materials[rng.Next() % 30], materials[rng.Next() % 30],
                                         materials[rng.Next() % 30]};
        HGrModel model = GrModelCreate(3, geometry, material, nullptr, nullptr);
        // The world transform is shared state, so it goes back to identity before each model;
        // otherwise one model's translation could carry over to the next.
        GrTransformSetIdentity(GR_TRANSFORM_WORLD);
        // Inside the view: across at most half the distance.
        const float y = rng.Range(10, 400);
        GrTransformTranslate(GR_TRANSFORM_WORLD, {rng.Range(-0.5f, 0.5f) * y, y, rng.Range(-0.5f, 0.5f) * y});
        GrModelSetTransform(model, 0);
        models.push_back(model);
    }
    GrModelUpdateFrustums((unsigned)models.size(), models.data());
    // Clears what set-up or an earlier run of this function counted, so the counter covers this
    // loop alone.
    s_draws = 0;
    for (auto _ : state)
    {
        GrDeviceDrawModels(device, (unsigned)models.size(), models.data(), 0);
        // The flush runs with the clock stopped, which keeps the walk in AcceptAll out of the
        // measured time for this call.
        state.PauseTiming();
        GrDeviceFlush(device);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * models.size());
    // Draw records per iteration, a check on how much drawing the measured call really led to.
    state.counters["draws"] = benchmark::Counter((double)s_draws / (double)state.iterations());
    for (HGrModel m : models)
        HandleClose(m);
    for (HGrMaterial m : materials)
        HandleClose(m);
    HandleClose(box);
    HandleClose(device);
}

} // namespace

BENCHMARK(SortOurs)->Name("ModelSort/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK(SortTheirs)->Name("ModelSort/theirs")->Unit(benchmark::kMicrosecond);
BENCHMARK(TraceOurs)->Name("GeosetTrace/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK(TraceTheirs)->Name("GeosetTrace/theirs")->Unit(benchmark::kMicrosecond);
BENCHMARK(DrawModels)->Name("DrawModels")->Unit(benchmark::kMillisecond);
