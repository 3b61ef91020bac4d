// Draw batches: the geometry upload of each draw, the shared sort and run-and-pass walk, and per
// draw the textures of the layer set, lights, the vertex shader with its constant map, the light
// and engine constants through the constant shadows, colour writes, texture factor, fog, depth,
// matrices, bones, pixel constants, texture transforms, bump matrices, buffers and the draw call.
#include "Engine/Gr/Dx9/Dx9Local.h"

#include "Base/Os/Exe/ExeTime.h"
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Log.h"
#include "Engine/Gr/Ddi/DdiShaderGen.h"
#include "Engine/Gr/GrPerf.h"

#include <algorithm>
#include <cstring>

namespace
{

constexpr uint32_t DX9_VS_SHADOWED = DDI_VS_CONST_SHADOW; // c0-c52
constexpr uint32_t DX9_VS_REGISTERS = 256;
constexpr uint32_t DX9_PS_REGISTERS = 224;

// State of one batch's walk, handed as the void pointer to the callbacks below. IDxDrawBatch
// zeroes it for each batch, so haveFrame starts false and the first draw computes its matrices
// afresh even when the frustum is the one of the batch before.
struct Dx9Walk
{
    Dx9DeviceContext* context;
    const DdiCallbacks* callbacks;
    Dx9PassDraw pass;
    // Raised by IApplyPass and lowered by IBindTextures, so a new pass gets its textures bound at
    // the next draw, when the layer set is known.
    bool texturesDue;
    uint32_t passIndex;
    const TArray<uint32_t>* constMap;
    bool haveFrame;
    uint32_t frustumId;
    DdiFrameMatrices frame;
    // Register rows of the last frustum's matrices, kept so that following draws with the same
    // frustum can upload them without recomputing.
    float projectionRows[16], viewRows[16], viewProjRows[16];
    float time[4];
    const float* deviceConsts;
    uint32_t deviceConstCount;
    uint32_t draws, materials, materialPasses;
};

// Rows of vertex registers: c0-c52 through the shadow, the bone palette and above straight, and
// nothing beyond the device's registers.
void IPutRows(Dx9DeviceContext* context, uint32_t reg, uint32_t rows, const float* values)
{
    // This test must come before the subtraction below, which is unsigned and would wrap for a
    // register past the end. With it, 10 rows at register 250 are cut to 6.
    if (reg >= DX9_VS_REGISTERS)
        return;
    rows = std::min(rows, DX9_VS_REGISTERS - reg);
    // A range that straddles the end of the shadow is split. With 53 shadowed registers, 8 rows at
    // c50 put 3 rows (c50-c52) through the shadow, and the other 5 go to c53 from values + 12,
    // four floats to a row.
    if (reg < DX9_VS_SHADOWED && reg + rows > DX9_VS_SHADOWED)
    {
        const uint32_t shadowed = DX9_VS_SHADOWED - reg;
        // The shadow call takes the register in the low half and the row count in the high half of
        // one word, the same packing as the entries of the constant map.
        IDxDrawSetVsConstRows(&context->shadow, reg | shadowed << 16, values);
        context->device->SetVertexShaderConstantF(DX9_VS_SHADOWED, values + 4 * shadowed,
                                                  rows - shadowed);
        return;
    }
    if (rows)
        IDxDrawSetVsConstRows(&context->shadow, reg | rows << 16, values);
}

// Uploads an engine constant to wherever the current vertex shader wants it. A map entry holds the
// register in its low half and the row count the shader takes in its high half: with 0x00030008 a
// four-row matrix writes c8-c10 and leaves c11 to its other owner. A constant the shader does not
// use is unset and is dropped, so callers need not ask first.
void IPut(void* param, uint32_t id, unsigned rows, const float* values)
{
    Dx9Walk* walk = (Dx9Walk*)param;
    const uint32_t reg = walk->context->drawSelected.regMap[id];
    if (reg == DDI_REG_UNSET)
        return;
    IPutRows(walk->context, reg & 0xFFFF, std::min<uint32_t>(rows, reg >> 16), values);
}

// Handed to the sort in IDxDrawBatch, so it works before any pass is applied and must not rely on
// the walk's state. An item without a shader is prepared with shader flags of 0.
uint32_t IPrepare(void* param, DdiDrawItem* item)
{
    Dx9DeviceContext* context = (Dx9DeviceContext*)param;
    if (item->draw->hdr.type == DDI_CMD_DRAW_DYNAMIC)
        return IDxBufferPrepareDynaset(context, item);
    return IDxBufferPrepareGeoset(context, item->shader ? item->shader->shaderFlags : 0, item);
}

// Makes a pass current for the draws that follow. It returns false, leaving lastPass untouched,
// when the shader has no passes or the index is past the last one. With two passes, pass 0 reports
// false in lastPass and pass 1 reports true.
bool IApplyPass(void* param, const DdiCmdSetShader* cmd, uint32_t pass, bool* lastPass)
{
    Dx9Walk* walk = (Dx9Walk*)param;
    Dx9DeviceContext* context = walk->context;
    ASSERT_TEXT(cmd, "selected->shader");
    Dx9ShaderObject* shader = IDxShaderGet(context, cmd->shaderId);
    const uint32_t count = shader->PassCount();
    if (!count || pass >= count)
        return false;
    *lastPass = pass + 1 == count;
    context->drawSelected.shader = cmd;
    shader->ApplyPass(context, pass, &walk->pass);
    context->drawSelected.textureStageCount = walk->pass.stageCount;
    context->drawSelected.texCoordCount = walk->pass.texCoordCount;
    // The new pass may pick other layers from the same layer set, so the bound textures cannot be
    // kept on the strength of the set alone.
    walk->texturesDue = true;
    walk->passIndex = pass;
    return true;
}

// The textures of the pass's layer words from the draw's layer set.
void IBindTextures(Dx9Walk* walk, const DdiDrawItem& item, uint32_t passIndex)
{
    Dx9DeviceContext* context = walk->context;
    const Dx9PassDraw& pass = walk->pass;
    // These stay zero and null without a layer set or without the callback. The bounds test in the
    // loop below then gives every stage the invalid id and never reads the null pointer.
    uint32_t setCount = 0;
    const uint32_t* set = nullptr;
    if (item.layerSet && walk->callbacks->materialGetTextures)
        ((DdiMaterialGetTexturesProc)walk->callbacks->materialGetTextures)(
            item.layerSet->textureSetId, &setCount, &set);
    uint32_t ids[SHADER_MAX_STAGES];
    const unsigned stages = std::min<unsigned>(pass.stageCount, SHADER_MAX_STAGES);
    // A pass names its textures by index into the layer set. With a set of 2 textures and layers
    // 1, 0 and 5, the stages get set[1], set[0] and DDI_INVALID_ID.
    for (unsigned s = 0; s < stages; ++s)
        ids[s] = pass.layers[s] < setCount ? set[pass.layers[s]] : DDI_INVALID_ID;
    IDxTextureBind(context, stages, ids, item.layerSet ? item.layerSet->groupDepth : 0.0f);
    // IDrawItem compares the next draw with this pair, and leaves the textures alone while set and
    // pass stay the same.
    context->drawSelected.layerSet = item.layerSet;
    context->drawSelected.layerPass = passIndex;
    walk->texturesDue = false;
    ++walk->materialPasses;
    // A material counts once, at its first pass, while the counter above takes in each binding of
    // a further pass as well.
    if (!passIndex)
        ++walk->materials;
}

// The vertex shader of the draw and its constants.
void ISelectVertexShader(Dx9Walk* walk, const DdiDrawItem& item, uint32_t request, uint32_t fvf)
{
    Dx9DeviceContext* context = walk->context;
    Dx9DrawState& state = context->drawSelected;
    const Dx9PassDraw& pass = walk->pass;
    const TArray<uint32_t>* constMap = nullptr;
    bool defaulted = false;
    const unsigned coords = std::min<unsigned>(pass.texCoordCount, DDI_VS_MAX_TEXGEN);
    IDirect3DVertexShader9* shader = Dx9ShaderCacheGetVertexShader(
        context->shaderCache, &constMap,
        pass.vertexShaderId == DDI_DX9S_NONE ? 0xFFFFFFFF : pass.vertexShaderId, request, fvf,
        coords, pass.texCoordSources, context->maxSkinningMatrices, &defaulted);
    // The device is called only when the shader differs from the one last set; IDxDrawBatch clears
    // both together at the end of a batch.
    if (shader != state.vertexShader)
    {
        DX9_CHECK(context->device->SetVertexShader(shader));
        state.vertexShader = shader;
    }
    if (defaulted)
    {
        // A refused precompiled shader draws magenta.
        IDirect3DPixelShader9* magenta = Dx9ShaderCacheGetDefaultPixelShader(context->shaderCache);
        if (state.pixelShader != magenta)
        {
            context->device->SetPixelShader(magenta);
            state.pixelShader = magenta;
        }
    }
    // The vertex format has a shadow of its own, since two draws can share a shader and differ in
    // format, or the other way round.
    if (fvf != state.vertexFormat)
    {
        IDx9FvfSet(&context->fvfCache, &context->link, fvf);
        state.vertexFormat = fvf;
    }
    walk->constMap = constMap;
    // Emptied for each draw, so that a constant of the previous shader cannot land in a register
    // this shader uses for something else. Without a constant map the whole table stays unset and
    // later IPut calls do nothing.
    for (uint32_t& reg : state.regMap)
        reg = DDI_REG_UNSET;
    if (!constMap)
        return;
    const DdiDrawRecord& draw = item.draw->draw;
    const DdiMatConst* constants = (const DdiMatConst*)draw.constants;
    // The map is a flat list of pairs, id and then packed register; the bound i + 1 ignores an odd
    // word at the end.
    for (unsigned i = 0; i + 1 < constMap->Count(); i += 2)
    {
        const uint32_t id = (*constMap)[i], packed = (*constMap)[i + 1];
        // Ids below DDI_CONST_COUNT are engine constants, whose place is noted here and whose
        // value IDrawItem and its helpers put later.
        if (id < DDI_CONST_COUNT)
        {
            state.regMap[id] = packed;
            continue;
        }
        // Ids from DDI_CONST_COUNT up are material constants, numbered from zero after the
        // subtraction, so DDI_CONST_COUNT + 7 looks up constant 7. The lookup gets both the draw's
        // own list and the device-wide one. A value is one row, hence the cap of 1 on the row
        // count.
        if (const float* value =
                DdiFindMatConst(id - DDI_CONST_COUNT, constants, draw.constantCount,
                                walk->deviceConsts, walk->deviceConstCount))
            IPutRows(context, packed & 0xFFFF, std::min<uint32_t>(packed >> 16, 1), value);
    }
}

// The matrices of a frustum: computed when the draw's frustum differs from the last one.
void IFrameMatrices(Dx9Walk* walk, uint32_t frustumId)
{
    if (walk->haveFrame && walk->frustumId == frustumId)
        return;
    Dx9DeviceContext* context = walk->context;
    // The adapter flag 0x1 chooses how to clip: folded into the projection here, or by planes on
    // the device. IDx9DeviceApplyClipPlanes tests the same flag and sends no planes when it is
    // set, so the two must stay in agreement.
    const bool fold = (context->adapter.compatFlags & 0x1) != 0;
    const float* plane = nullptr;
    if (fold && context->clipPlanes && context->storedClipPlanes.Count())
        plane = context->storedClipPlanes[0].plane; // one plane is folded; the core sends no more
    DdiDrawFrameMatrices(*walk->callbacks, frustumId, plane, 0, &walk->frame);
    // context->frustumId names the frustum the device's planes were last transformed for and
    // outlives the batch, unlike walk->frustumId. Setting new planes without a matrix makes it
    // invalid, which brings the draw through here again.
    if (!fold && context->clipPlanes && context->frustumId != frustumId)
    {
        // The device clips: the planes go into clip space by the inverse transpose of view x
        // projection.
        DdiMat4 inverse;
        // Planes transform by the inverse transpose of the matrix that transforms points. If x is
        // scaled by 2, the plane x = 3, or (1, 0, 0, -3), has to become (0.5, 0, 0, -3), which is
        // zero at x = 6.
        DdiMat4Inverse(&inverse, walk->frame.viewProj);
        DdiMat4Transpose(&inverse);
        IDx9DeviceSetClipFrustum(context, &inverse.m[0][0], frustumId);
    }
    DdiMat4Rows(walk->frame.projection, walk->projectionRows);
    DdiMat4Rows(walk->frame.view, walk->viewRows);
    DdiMat4Rows(walk->frame.viewProj, walk->viewProjRows);
    memcpy(context->drawSelected.cameraPosition, walk->frame.eye, sizeof(walk->frame.eye));
    context->drawSelected.frustumId = frustumId;
    walk->frustumId = frustumId;
    walk->haveFrame = true;
}

// World matrices and the bone palette of a draw: at most 85 groups, whose 255 rows fit the
// device's 256 constant registers.
void IPutPalette(void* param, uint32_t reg, unsigned rows, const float* values)
{
    IPutRows(((Dx9Walk*)param)->context, reg, rows, values);
}

void IWorldConstants(Dx9Walk* walk, const DdiDrawItem& item)
{
    DdiDrawWorldConstants(*walk->callbacks, item, walk->frame, walk->context->drawSelected.regMap, 85, IPut,
                          IPutPalette, walk);
}

// Texture transforms (pass flag 0x800) and bump matrices (0x400) of the draw's model; the bump
// matrices become the stages' bump-mapping states, clamped to -1..1.
void IPutBump(void* param, unsigned coord, const float* values)
{
    Dx9DeviceContext* context = ((Dx9Walk*)param)->context;
    // The four matrix states have consecutive numbers, so k steps from D3DTSS_BUMPENVMAT00 to
    // D3DTSS_BUMPENVMAT11.
    for (uint32_t k = 0; k < 4; ++k)
    {
        const float value = std::clamp(values[k], -1.0f, 1.0f);
        uint32_t bits;
        // The state call takes a 32-bit word that the device reads as a float, so the bits are
        // copied and not converted: 0.5 is sent as 0x3F000000.
        memcpy(&bits, &value, 4);
        DX9_CHECK(context->device->SetTextureStageState(coord, D3DTSS_BUMPENVMAT00 + k, bits));
    }
}

void ITextureMatrices(Dx9Walk* walk, const DdiDrawItem& item)
{
    const Dx9PassDraw& pass = walk->pass;
    if (pass.transforms)
        DdiDrawModelTextureMatrices(*walk->callbacks, item.draw->draw.modelId, pass.passFlags,
                                    pass.texCoordCount, pass.transforms, pass.texCoordSources, IPut,
                                    IPutBump, walk);
}

// The pixel constants of a technique pass.
void IPixelConstants(Dx9Walk* walk, const DdiDrawItem& item, const DdiLightSelection& lights)
{
    const TArray<uint32_t>* map = walk->pass.pixelConsts;
    if (!map || !map->Count())
        return;
    Dx9DeviceContext* context = walk->context;
    const DdiDrawRecord& draw = item.draw->draw;
    DdiPixelConstSource source = {context->lights,
                                  &lights,
                                  draw.materialFlags,
                                  {},
                                  {},
                                  (const DdiMatConst*)draw.constants,
                                  draw.constantCount,
                                  walk->deviceConsts,
                                  walk->deviceConstCount};
    // The two colours left empty in the initializer above are filled here, before the loop reads
    // them through source.
    DdiModelColor(draw.color, source.modelColor);
    memcpy(source.hazeColor, context->fogColor, sizeof(source.hazeColor));
    for (unsigned i = 0; i + 1 < map->Count(); i += 2)
    {
        float value[4];
        const uint32_t reg = (*map)[i + 1] & 0xFFFF;
        // An id with no value, or a register beyond the 224 of the pixel stage, is skipped and the
        // rest of the map still goes out.
        if (!DdiPixelConstValue(source, (*map)[i], value) || reg >= DX9_PS_REGISTERS)
            continue;
        // Low registers pass through the shadow; higher ones have none and go to the device at
        // each draw.
        if (reg < DDI_PS_CONST_SHADOW)
            IDxDrawSetPsConst(&context->shadow, reg, value);
        else
            context->device->SetPixelShaderConstantF(reg, value, 1);
    }
}

// Sets a render state unless its shadow already holds the value. This works only while the shadow
// tells the truth: code that changes one of these states elsewhere must update the shadow too, or
// a needed call is left out.
void ISetState(Dx9DeviceContext* context, uint32_t* shadow, uint32_t state, uint32_t value)
{
    if (*shadow == value)
        return;
    DX9_CHECK(context->device->SetRenderState(state, value));
    *shadow = value;
}

// Draws one item with the current pass. The order matters: the light selection shapes the shader
// request, the shader fills the register map, and the constants go through that map. The frame
// matrices come before the world constants built from them.
void IDrawItem(void* param, const DdiDrawItem& item, uint32_t passIndex, bool newPass)
{
    Dx9Walk* walk = (Dx9Walk*)param;
    Dx9DeviceContext* context = walk->context;
    Dx9DrawState& state = context->drawSelected;
    IDirect3DDevice9* device = context->device;
    const DdiDrawRecord& draw = item.draw->draw;
    const Dx9PassDraw& pass = walk->pass;
    const uint32_t shaderFlags = item.shader->shaderFlags;
    DdiBufferAlloc* vertexAlloc = (DdiBufferAlloc*)item.vertexAlloc;
    DdiBufferAlloc* indexAlloc = (DdiBufferAlloc*)item.indexAlloc;
    const uint32_t fvf = vertexAlloc->fvf;
    state.item = item.draw;

    // Draws that share pass and layer set skip the binding, which the sort makes worthwhile by
    // putting like items together.
    if (newPass || walk->texturesDue || item.layerSet != state.layerSet ||
        passIndex != state.layerPass)
        IBindTextures(walk, item, passIndex);

    // Lights, the vertex shader and its constants.
    const bool useLights = (shaderFlags & 0x80000) && !(fvf & D3DFVF_DIFFUSE);
    DdiLightSelection lights;
    // Called even when lights are off, because the selection is read further down in any case: its
    // counts by the vertex request and the whole of it by the pixel constants.
    DdiSelectLights(context->lights, draw.lightMask, draw.materialFlags, useLights, &lights);
    const uint32_t request =
        DdiDrawVertexRequest(pass.lightingInputs, draw.materialFlags, context->fogEnabled != 0,
                             context->heightHazeEnabled != 0, lights.pointCount, lights.dirCount);
    ISelectVertexShader(walk, item, request, fvf);
    if (useLights)
        DdiPutLightConstants(context->lights, lights, state.regMap, IPut, walk);

    ISetState(context, &state.colorWriteShadow, D3DRS_COLORWRITEENABLE,
              DdiDrawColorWrites(pass.passFlags));
    uint32_t factor = 0;
    if (DdiDrawTextureFactor(shaderFlags, draw.color, state.textureFactorShadow, &factor))
        ISetState(context, &state.textureFactorShadow, D3DRS_TEXTUREFACTOR, factor);
    float color[4];
    DdiModelColor(draw.color, color);
    IPut(walk, DDI_CONST_MODEL_COLOR, 1, color);

    const uint32_t effective = DdiDrawFogFlags(draw.materialFlags, context->fogEnabled != 0);
    // Bits that differ from the last draw. Both flags mean off: going from 0x100 to 0x200 gives
    // 0x300, which turns fog on and multisampling off.
    const uint32_t changed = effective ^ state.drawFlagsShadow;
    if (changed & 0x100)
        DX9_CHECK(device->SetRenderState(D3DRS_FOGENABLE, (effective & 0x100) ? 0 : 1));
    if ((changed & 0x200) && context->multiSampleType)
        DX9_CHECK(device->SetRenderState(D3DRS_MULTISAMPLEANTIALIAS, (effective & 0x200) ? 0 : 1));
    // Stored whole, even when the multisample change was not sent because the device has no
    // multisampling.
    state.drawFlagsShadow = effective;

    const DdiDepthStates depth = DdiDrawDepthStates(
        passIndex, pass.passFlags, shaderFlags, draw.materialFlags, context->depthDisabled != 0);
    ISetState(context, &state.depthFuncShadow, D3DRS_ZFUNC, depth.func);
    ISetState(context, &state.depthWriteShadow, D3DRS_ZWRITEENABLE, depth.write ? 1 : 0);
    ISetState(context, &state.depthTestShadow, D3DRS_ZENABLE, depth.test ? 1 : 0);
    // The bias is a whole number of steps of 1/65535 of the depth range, so biasPass 2 gives about
    // 0.00003. The render state takes the bits of the float, and zero bias has zero bits, which
    // matches the shadow's starting value.
    const float bias = depth.biasPass ? (float)depth.biasPass / 65535.0f : 0.0f;
    uint32_t biasBits;
    memcpy(&biasBits, &bias, 4);
    ISetState(context, &state.depthBiasShadow, D3DRS_DEPTHBIAS, biasBits);

    IPut(walk, DDI_CONST_HAZE_COLOR, 1, context->fogColor);
    IPut(walk, DDI_CONST_HAZE_HEIGHT, 1, context->heightHazeParams);
    IPut(walk, DDI_CONST_HAZE_PARAMS, 1, context->fogParams);
    // From here on walk->frame belongs to this draw's frustum; the uploads below and
    // IWorldConstants read it.
    IFrameMatrices(walk, draw.frustumId);
    IPut(walk, DDI_CONST_PROJECTION, 4, walk->projectionRows);
    IPut(walk, DDI_CONST_VIEW, 4, walk->viewRows);
    IPut(walk, DDI_CONST_VIEW_PROJ, 4, walk->viewProjRows);
    IPut(walk, DDI_CONST_CAMERA_POSITION, 1, walk->frame.eye);
    IWorldConstants(walk, item);
    IPixelConstants(walk, item, lights);
    IPut(walk, DDI_CONST_TIME, 1, walk->time);
    ITextureMatrices(walk, item);

    IDxBufferSetStream(context, vertexAlloc);
    // The geometry sits somewhere inside a larger buffer. The first vertex is passed as the base
    // that the device adds to each index, so the indices can count from the start of the item's
    // own vertices.
    uint32_t first = 0, count = 0;
    IDdiBufferGetRange(vertexAlloc, &first, &count);
    HRESULT result;
    if (indexAlloc)
    {
        IDxBufferSetIndices(context, indexAlloc);
        uint32_t firstIndex = 0, indexCount = 0;
        IDdiBufferGetRange(indexAlloc, &firstIndex, &indexCount);
        // Fewer than three indices make no triangle, so the draw is left out of the count as well.
        // The division below drops a remainder: 37 indices draw 12 triangles.
        if (indexCount < 3)
            return;
        result = device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, (int32_t)first, 0,
                                              item.vertexCount, firstIndex, indexCount / 3);
    }
    else
    {
        if (item.vertexCount < 3)
            return;
        result = device->DrawPrimitive(D3DPT_TRIANGLELIST, first, item.vertexCount / 3);
    }
    // The request is noted here and acted on by IStop, which ends the walk.
    if (result == D3DERR_DRIVERINTERNALERROR)
        IDx9DeviceSetResetRequested(context);
    ++walk->draws;
}

// Ends the walk early once a reset is wanted or the device is lost, as further draws would be
// wasted on it.
bool IStop(void* param)
{
    return ((Dx9Walk*)param)->context->resetRequested != 0 || ((Dx9Walk*)param)->context->devLost;
}

} // namespace

// Brings the shadows into line with a freshly made or reset device. A shadow that differs from the
// device would make ISetState skip a call that is needed.
void IDxDrawResetState(Dx9DeviceContext* context)
{
    Dx9DrawState& state = context->drawSelected;
    state = Dx9DrawState{};
    state.cameraPosition[3] = 1.0f;
    // A colour mask uses the low four bits, so this value matches none and the first draw sends
    // its mask.
    state.colorWriteShadow = 0xFFFFFFFF;
    state.textureFactorShadow = 0xFFFFFFFF;
    state.depthBiasShadow = 0;
    state.depthFuncShadow = D3DCMP_LESSEQUAL;
    state.depthWriteShadow = 1;
    state.depthTestShadow = 1;
    state.frustumId = DDI_INVALID_ID;
    // As the device starts: fog off, multisampling on.
    state.drawFlagsShadow = 0x100;
    for (uint32_t& reg : state.regMap)
        reg = DDI_REG_UNSET;
    context->ambientShadow = 0;
}

// For code that sets a vertex format behind the shadow's back. A format of 0 differs from that of
// real vertices, so the next draw sets its own again.
void IDxDrawForgetVertexFormat(Dx9DeviceContext* context)
{
    context->drawSelected.vertexFormat = 0;
}

// Draws a whole batch: opens the scene if needed, sorts the items, walks them by run and pass,
// then unbinds what the walk bound. A batch with nothing to draw succeeds; a reset wanted before
// or during the walk is reported as DDI_TARGET_INVALID.
unsigned IDxDrawBatch(Dx9DeviceContext* context, const DdiCmdDrawBatch& batch)
{
    if (!context->device)
    {
        ASSERT_FAIL("context->device");
        return DDI_NO_DEVICE;
    }
    if (!context->inScene)
    {
        const unsigned begun = IDx9DeviceBeginScene(context);
        if (begun != DDI_OK)
            return begun;
    }
    if (context->devLost)
        return DDI_DEVICE_LOST;
    IDirect3DDevice9* device = context->device;
    if (batch.ambient != context->ambientShadow)
    {
        DX9_CHECK(device->SetRenderState(D3DRS_AMBIENT, batch.ambient));
        context->ambientShadow = batch.ambient;
    }
    // Kept between calls so its storage can be reused. It is shared by all contexts, so two
    // batches must not be in this function at the same time.
    static TArray<DdiDrawItem> s_items{256};
    const int32_t head = DdiDrawSortBatch(batch, &s_items, IPrepare, context);
    if (head < 0)
        return DDI_OK;
    // Preparing the geometry may itself have asked for a reset, so this is tested again before the
    // walk begins.
    if (context->resetRequested)
        return DDI_TARGET_INVALID;
    context->drawInBatch = 1;
    Dx9Walk walk = {};
    walk.context = context;
    walk.callbacks = &IDx9Callbacks();
    // The clock is read once, so all draws of the batch see the same time, in each of the four
    // components.
    const float seconds = DdiTimeSeconds(ExeTimeGetFileTime());
    for (float& t : walk.time)
        t = seconds;
    if (walk.callbacks->deviceGetShaderConstants)
        walk.callbacks->deviceGetShaderConstants(context->deviceIndex, &walk.deviceConstCount,
                                                 &walk.deviceConsts);
    DdiDrawWalk(s_items, head, &walk, IApplyPass, IDrawItem, IStop);

    // The device holds references to what is bound, so everything is taken off it to let buffers,
    // textures and shaders be freed or changed between batches.
    DX9_CHECK(device->SetStreamSource(0, nullptr, 0, 0));
    DX9_CHECK(device->SetIndices(nullptr));
    context->drawInBatch = 0;
    IDxTextureUnbindAll(context);
    device->SetPixelShader(nullptr);
    device->SetVertexShader(nullptr);
    Dx9DrawState& state = context->drawSelected;
    // The shadows are cleared together with the bindings. Were one left set, the next batch would
    // take its object as still bound and skip the call. Render-state shadows stay, since the
    // device keeps those states.
    state.layerSet = nullptr;
    state.frustumId = DDI_INVALID_ID;
    state.shader = nullptr;
    state.pixelShader = nullptr;
    state.vertexShader = nullptr;
    state.indexBuffer = nullptr;
    state.vertexBuffer = nullptr;
    state.vertexStride = 0;
    state.item = nullptr;
    const DdiCallbacks& callbacks = *walk.callbacks;
    if (callbacks.perfAddCount)
    {
        // The counts cover what was really walked, so a batch that stopped early reports the part
        // it got through.
        callbacks.perfAddCount(GR_COUNTER_DRAW_CALLS, walk.draws);
        callbacks.perfAddCount(GR_COUNTER_MATERIALS, walk.materials);
        callbacks.perfAddCount(GR_COUNTER_MATERIAL_PASSES, walk.materialPasses);
    }
    return context->resetRequested ? DDI_TARGET_INVALID : DDI_OK;
}
