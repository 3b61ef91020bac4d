/*
 * Turns a batch of nested draw records into a linked drawing order, walks that order shader by
 * shader and pass by pass, and derives the state and constants of a draw. DdiDrawSortBatch fills
 * the caller's item array and returns the head index, from which DdiDrawWalk follows the items'
 * next fields. The items keep pointers into the batch, so it must stay in memory until the walk is
 * over. The other functions work from their arguments and hand results back by value, through an
 * out pointer or through a callback.
 */
#include "Engine/Gr/Ddi/DdiDraw.h"

#include "Base/Rtl/Err.h"
#include "Engine/Gr/Ddi/DdiDx9s.h"
#include "Engine/Gr/Ddi/DdiPass.h"

#include <algorithm>
#include <cstring>

namespace
{

// One chain of items within a sort run, held as indices, which stay valid while the item array
// grows. A first of -1 marks it empty.
struct Bucket
{
    uint32_t key;
    int32_t first;
    int32_t last;
};

// Appends the chains to the drawing order in bucket order and empties them for the next run. Only
// the links between chains are written here; those inside a chain were set as its items were
// added.
void IFlush(TArray<DdiDrawItem>* items, Bucket* buckets, int32_t* head, int32_t* tail)
{
    for (unsigned b = 0; b < 4; ++b)
    {
        Bucket& bucket = buckets[b];
        if (bucket.first < 0)
            continue;
        if (*tail < 0)
            *head = bucket.first;
        else
            (*items)[(unsigned)*tail].next = bucket.first;
        *tail = bucket.last;
        bucket = {0, -1, -1};
    }
}

} // namespace

// Each run of equal drawOrder is grouped on its own: its first three vertex formats get a bucket
// each, and further ones share the fourth in arrival order. Formats A, B, A, C, D, E, D in one run
// are drawn A, A, B, C, D, E, D. prepare is called in record order, not in drawing order.
int32_t DdiDrawSortBatch(const DdiCmdDrawBatch& batch, TArray<DdiDrawItem>* items, DdiDrawPrepareProc prepare,
                         void* backEnd)
{
    items->SetCount(0);
    Bucket buckets[4] = {{0, -1, -1}, {0, -1, -1}, {0, -1, -1}, {0, -1, -1}};
    int32_t head = -1, tail = -1;
    // Shader and layer set carry over until a record replaces them, so each item notes the ones in
    // force at its place before sorting moves it. A draw ahead of the first shader record gets
    // null, and DdiDrawWalk skips it.
    const DdiCmdSetShader* shader = nullptr;
    const DdiCmdSetMaterial* layerSet = nullptr;
    const uint8_t* at = (const uint8_t*)&batch + batch.hdr.size;
    const uint8_t* term = (const uint8_t*)&batch + batch.batchBytes;
    bool haveRun = false;
    uint32_t previousRun = 0;
    while (at < term)
    {
        const DdiCmd* cmd = (const DdiCmd*)at;
        // A record of size 0 would leave the cursor where it is and the loop would not end.
        ASSERT(cmd->size >= sizeof(DdiCmd));
        if (cmd->type == DDI_CMD_DRAW_DYNAMIC || cmd->type == DDI_CMD_DRAW_GEOSET)
        {
            const DdiCmdDraw* draw = (const DdiCmdDraw*)cmd;
            // Only neighbours are compared: draw orders 1, 1, 2, 1 make three runs, and no draw
            // crosses from one to another.
            if (haveRun && draw->draw.drawOrder != previousRun)
                IFlush(items, buckets, &head, &tail);
            haveRun = true;
            previousRun = draw->draw.drawOrder;

            DdiDrawItem item = {draw, layerSet, shader, 0, nullptr, nullptr, 0, -1};
            const uint32_t fvf = prepare(backEnd, &item);
            const int32_t index = (int32_t)items->Add(item);
            // Buckets fill from the front, so the first empty one shows that no later one holds
            // this format.
            unsigned b = 3;
            for (unsigned i = 0; i < 3; ++i)
                if (buckets[i].first < 0 || buckets[i].key == fvf)
                {
                    b = i;
                    break;
                }
            Bucket& bucket = buckets[b];
            bucket.key = fvf;
            if (bucket.first < 0)
                bucket.first = index;
            else
                (*items)[(unsigned)bucket.last].next = index;
            bucket.last = index;
        }
        else
        {
            ASSERT_TEXT(at + cmd->size < term, "curr != term");
            if (cmd->type == DDI_CMD_SET_SHADER)
                shader = (const DdiCmdSetShader*)cmd;
            else if (cmd->type == DDI_CMD_SET_MATERIAL)
                layerSet = (const DdiCmdSetMaterial*)cmd;
        }
        at += cmd->size;
    }
    IFlush(items, buckets, &head, &tail);
    if (tail >= 0)
        (*items)[(unsigned)tail].next = -1;
    return head;
}

// A run is repeated by jumping back to runStart until applyPass has reported the last pass: items
// 0 and 1 under a two-pass shader are visited 0, 1, 0, 1. Runs are told apart by the record's
// address, so two shader records with equal contents still make two runs.
void DdiDrawWalk(const TArray<DdiDrawItem>& items, int32_t head, void* backEnd, DdiDrawApplyPassProc applyPass,
                 DdiDrawItemProc drawItem, DdiDrawStopProc stop)
{
    const DdiCmdSetShader* current = nullptr;
    // True at the start so that the first turn opens a run instead of stepping to a next pass.
    bool lastPass = true;
    uint32_t pass = 0;
    int32_t runStart = -1;
    int32_t index = head;
    for (;;)
    {
        bool newPass = false;
        // The same run in the same pass draws on; otherwise a new pass or a new run starts.
        if (index < 0 || !current || items[(unsigned)index].shader != current)
        {
            if (lastPass)
            {
                if (index < 0)
                    return;
                current = items[(unsigned)index].shader;
                pass = 0;
                runStart = index;
            }
            else
            {
                ++pass;
                index = runStart;
            }
            newPass = true;
            if (!current || !applyPass(backEnd, current, pass, &lastPass))
            {
                // No pass: the run's draws are skipped.
                lastPass = true;
                // Clearing current makes the next turn open a new run. If a later pass failed,
                // index is back at runStart here, so the loop steps over the whole run again.
                const DdiCmdSetShader* skipped = current;
                current = nullptr;
                while (index >= 0 && items[(unsigned)index].shader == skipped)
                    index = items[(unsigned)index].next;
                continue;
            }
        }
        const DdiDrawItem& item = items[(unsigned)index];
        if (item.vertexAlloc)
            drawItem(backEnd, item, pass, newPass);
        if (stop && stop(backEnd))
            return;
        index = item.next;
        // With passes still to come, an index of -1 is not the end: the next turn returns to
        // runStart.
        if (index < 0 && lastPass)
            return;
    }
}

// A pass after the first tests for equal depth, so it touches only pixels that already hold its
// own surface's depth, unless pass flag 0x10 or draw flag 0x40 keeps less-equal. Draw flag 0x4 is
// looked at last and overrides the function chosen in either branch.
DdiDepthStates DdiDrawDepthStates(uint32_t pass, uint32_t passFlags, uint32_t shaderFlags, uint32_t drawFlags,
                                  bool depthDisabled)
{
    DdiDepthStates states = {DDI_DEPTH_LESS_EQUAL, true, true, 0};
    if (depthDisabled)
    {
        states.func = DDI_DEPTH_ALWAYS;
        states.write = false;
    }
    else
    {
        states.func = (pass == 0 || (passFlags & 0x10) || (drawFlags & 0x40)) ? DDI_DEPTH_LESS_EQUAL : DDI_DEPTH_EQUAL;
        // Shader flags 0x3800000 stop writes outright. Flag 0x4000000 stops them too, unless
        // 0x400000 is also set and the draw has none of 0xE0000.
        states.write = !((shaderFlags & 0x3800000) ||
                         ((shaderFlags & 0x4000000) && (!(shaderFlags & 0x400000) || (drawFlags & 0xE0000))));
    }
    if ((shaderFlags & 0x100) || (passFlags & 0x40))
        states.write = false;
    states.test = !((shaderFlags & 0x80) || (passFlags & 0x20));
    if (drawFlags & 0x4)
        states.func = DDI_DEPTH_EQUAL;
    states.biasPass = (pass > 0 && (shaderFlags & 0x40000000)) ? -(int32_t)pass : 0;
    return states;
}

uint32_t DdiDrawColorWrites(uint32_t passFlags)
{
    if (passFlags & 0x4)
        return 0;
    if (passFlags & 0x8)
        return 8;
    return 15;
}

// Shader flag 0x40000 wants a factor of 0 and wins over 0x20000, which wants the draw's colour.
// The value counts only when the result is true; a shadow that already matches gives false.
bool DdiDrawTextureFactor(uint32_t shaderFlags, uint32_t drawColor, uint32_t shadow, uint32_t* value)
{
    if (shaderFlags & 0x40000)
    {
        *value = 0;
        return shadow != 0;
    }
    if ((shaderFlags & 0x20000) && drawColor != shadow)
    {
        *value = drawColor;
        return true;
    }
    return false;
}

void DdiFogSet(DdiFogState* state, const DdiCmdSetFog& cmd)
{
    const float nearDist = cmd.nearDist, farDist = cmd.farDist;
    // The negated comparison also holds when a distance is not a number, so fog is off then too.
    // The other fields keep their former values.
    if (farDist == 0.0f || !(farDist > nearDist))
    {
        state->fogEnabled = 0;
        return;
    }
    state->fogEnabled = 1;
    // For near 10 and far 110 the scale is 0.01 and fogParams[3] is 1.1, so fogParams[3] - depth *
    // scale runs from 1 at near to 0 at far.
    const float scale = 1.0f / (farDist - nearDist);
    state->fogParams[0] = nearDist;
    state->fogParams[1] = farDist;
    state->fogParams[2] = scale;
    state->fogParams[3] = farDist * scale;
    state->fogColor[0] = (float)((cmd.color >> 16) & 0xFF) * (1.0f / 255.0f);
    state->fogColor[1] = (float)((cmd.color >> 8) & 0xFF) * (1.0f / 255.0f);
    state->fogColor[2] = (float)(cmd.color & 0xFF) * (1.0f / 255.0f);
    state->fogColor[3] = 1.0f;
    state->fogColorArgb = cmd.color;
}

void DdiFogSetHeightHaze(DdiFogState* state, const DdiCmdSetDepthRange& cmd)
{
    const float nearDist = cmd.nearDist, farDist = cmd.farDist;
    if (!(farDist > nearDist))
    {
        state->heightHazeEnabled = 0;
        return;
    }
    state->heightHazeEnabled = 1;
    const float scale = 1.0f / (farDist - nearDist);
    state->heightHazeParams[0] = nearDist;
    state->heightHazeParams[1] = 0.5f * scale;
    state->heightHazeParams[2] = scale;
    state->heightHazeParams[3] = farDist * scale;
}

uint32_t DdiDrawVertexRequest(uint32_t lightingInputs, uint32_t drawFlags, bool fogEnabled, bool hazeEnabled,
                              unsigned pointCount, unsigned directionalCount)
{
    uint32_t b = lightingInputs;
    if (drawFlags & 0x800)
        b |= 8;
    const uint32_t fogMode = (!fogEnabled || (drawFlags & 0x100)) ? 2 : hazeEnabled ? 1 : 0;
    // Directional count in bits 0 to 2, point count in 3 to 5, fog mode in 6 and 7, lighting
    // inputs from bit 8. Inputs 1, plain fog, two point lights and one directional give 256 + 16 +
    // 1 = 273. The masks keep a count above 7 from spilling into its neighbour.
    return (((b << 2) | fogMode) << 6) | ((pointCount & 7) << 3) | (directionalCount & 7);
}

void DdiDrawFrameMatrices(const DdiCallbacks& callbacks, uint32_t frustumId, const float* clipPlane, int glDepth,
                          DdiFrameMatrices* out)
{
    float view[16], projection[16], eye[3] = {};
    DdiMat4Identity((DdiMat4*)view);
    DdiMat4Identity((DdiMat4*)projection);
    if (callbacks.frustumGetMatrices)
        callbacks.frustumGetMatrices(frustumId, view, projection, eye);
    DdiComputeFrameMatrices(view, projection, eye, clipPlane, glDepth, out);
}

void DdiDrawWorldConstants(const DdiCallbacks& callbacks, const DdiDrawItem& item,
                           const DdiFrameMatrices& frame, const uint32_t* regMap, unsigned maxGroups,
                           DdiConstPut put, DdiRowsPut putRows, void* param)
{
    const DdiDrawRecord& draw = item.draw->draw;
    const float* groups = nullptr;
    uint32_t groupCount = 0;
    if (!item.softwareTransformed && callbacks.modelGetPartMatrices)
        ((DdiModelGetPartMatricesProc)callbacks.modelGetPartMatrices)(draw.modelId, draw.part, &groupCount,
                                                                     &groups);
    // From here on groupCount alone decides whether groups is read, so a count without matrices
    // must not survive.
    if (!groups)
        groupCount = 0;
    DdiWorldMatrices world;
    if (groupCount)
    {
        // Each group as a row-vector 4 x 4: the world matrix is the first.
        memcpy(world.world.m, groups, sizeof(world.world.m));
        DdiMat4Multiply(&world.worldView, world.world, frame.view);
        DdiMat4Multiply(&world.worldViewProj, world.world, frame.viewProj);
    }
    else
    {
        DdiMat4Identity(&world.world);
        world.worldView = frame.view;
        world.worldViewProj = frame.viewProj;
    }
    const struct
    {
        uint32_t id;
        const DdiMat4* m;
    } matrices[] = {{DDI_CONST_WORLD, &world.world},
                    {DDI_CONST_WORLD_VIEW, &world.worldView},
                    {DDI_CONST_WORLD_VIEW_PROJ, &world.worldViewProj}};
    for (const auto& m : matrices)
        if (regMap[m.id] != DDI_REG_UNSET)
        {
            float rows[16];
            DdiMat4Rows(*m.m, rows);
            put(param, m.id, 4, rows);
        }

    const uint32_t bones = regMap[DDI_CONST_BONES];
    if (bones == DDI_REG_UNSET || !groupCount)
        return;
    // The high half of the mapping counts registers, three to a group: 0x004B000A maps 75
    // registers from register 10, room for 25 groups. The 256 is the capacity of the palette array
    // below.
    const unsigned sent = std::min({(unsigned)groupCount, (unsigned)(bones >> 16) / 3, maxGroups, 256u});
    if (!sent)
        return;
    float palette[3 * 4 * 256];
    for (unsigned g = 0; g < sent; ++g)
    {
        float rows[16];
        DdiMat4Rows(*(const DdiMat4*)(groups + 16 * g), rows);
        // 48 bytes are the first three of the four rows; the fourth is not sent.
        memcpy(palette + 12 * g, rows, 48);
    }
    putRows(param, bones & 0xFFFF, 3 * sent, palette);
}

void DdiDrawModelTextureMatrices(const DdiCallbacks& callbacks, uint32_t modelId,
                                 uint32_t passFlags, unsigned count, const uint32_t* transforms,
                                 const uint32_t* texCoordSources, DdiConstPut put,
                                 DdiBumpPut putBump, void* param)
{
    ASSERT_TEXT(count <= DDI_DX9S_MAX_STAGES, "selected->texCoordCount <= arrsize(sourceCoords3d)");
    if ((passFlags & DDI_PASS_TEXTURE_TRANSFORMS) && callbacks.modelGetTextureTransforms)
    {
        int32_t indices[DDI_DX9S_MAX_STAGES] = {};
        uint32_t coords3d[DDI_DX9S_MAX_STAGES] = {};
        for (unsigned i = 0; i < count; ++i)
        {
            indices[i] = (int32_t)transforms[i];
            // 0xFFFFFFFF has bit 0x10000 set as well, so it must be ruled out before the bit is
            // tested.
            coords3d[i] = texCoordSources[i] != 0xFFFFFFFF && (texCoordSources[i] & 0x10000);
        }
        const float* out = nullptr;
        ((DdiModelGetTextureTransformsProc)callbacks.modelGetTextureTransforms)(
            modelId, count, indices, coords3d, &out);
        // Results are spaced by coordinate, not packed: the matrix of coordinate i is at 16 * i
        // even when earlier ones are left out.
        for (unsigned i = 0; i < count && out; ++i)
            if (indices[i] != -1)
            {
                float rows[16];
                DdiMat4Rows(*(const DdiMat4*)(out + 16 * i), rows);
                put(param, DDI_CONST_TEX_TRANS0 + i, 4, rows);
            }
    }
    if ((passFlags & DDI_PASS_BUMP_MATRICES) && callbacks.modelGetPerturbation)
    {
        int32_t indices[DDI_DX9S_MAX_STAGES] = {};
        for (unsigned i = 0; i < count; ++i)
            indices[i] = transforms[i] != 0xFFFFFFFF && (transforms[i] & 0x100)
                             ? (int32_t)transforms[i]
                             : -1;
        const float* out = nullptr;
        ((DdiModelGetPerturbationProc)callbacks.modelGetPerturbation)(modelId, count, indices,
                                                                      &out);
        for (unsigned i = 0; i < count && out; ++i)
            if (indices[i] != -1)
                putBump(param, i, out + 4 * i);
    }
}

void DdiWireframeLines(const uint16_t* indices, uint32_t count, TArray<uint16_t>* lines)
{
    lines->SetCount(0);
    for (uint32_t t = 0; t + 3 <= count; t += 3)
    {
        uint16_t v[3];
        for (uint32_t k = 0; k < 3; ++k)
            v[k] = indices ? indices[t + k] : (uint16_t)(t + k);
        // The search for repeats begins at this triangle's own lines, so an edge shared by two
        // triangles is listed for both. For (5, 7, 7), 5-7 is kept, 7-7 dropped, and 7-5 found to
        // be a repeat.
        const uint32_t start = lines->Count();
        for (uint32_t k = 0; k < 3; ++k)
        {
            const uint16_t a = v[k], b = v[(k + 1) % 3];
            if (a == b)
                continue;
            bool repeated = false;
            for (uint32_t e = start; e < lines->Count(); e += 2)
            {
                const uint16_t p = (*lines)[e], q = (*lines)[e + 1];
                repeated = repeated || (p == a && q == b) || (p == b && q == a);
            }
            if (repeated)
                continue;
            lines->Add(a);
            lines->Add(b);
        }
    }
}
