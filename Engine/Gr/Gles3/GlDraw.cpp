// Draw batches: the geometry upload of each draw (geosets cached in their vertex arrays,
// dynasets written afresh), the shared sort and run-and-pass walk, and per draw the textures of
// the layer set (bound when the pass or layer set changes), lights, the vertex shader (generated,
// or the technique pass's precompiled one) and the program with the pass's fragment shader, the
// engine uniforms through the program's value cache (matrices of a frustum computed once per
// batch, the user clip plane folded into the projection; the bone palette, time, texture
// transforms, material and pixel constants), the bump matrices of the fragment block, the depth,
// depth-compare and colour states and the draw call.
#include "Engine/Gr/Gles3/GlesLocal.h"

#include "Base/Os/Exe/ExeTime.h"
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Log.h"
#include "Engine/Gr/Ddi/DdiDraw.h"
#include "Engine/Gr/GrFvf.h"
#include "Engine/Gr/GrId.h"
#include "Engine/Gr/GrPerf.h"

#include <algorithm>
#include <cstring>

namespace
{

const GrMatrix* IPartTransform(const DdiDrawRecord& draw)
{
    const DdiCallbacks& callbacks = IGlCallbacks();
    const GrMatrix* records = nullptr;
    if (callbacks.modelGetPartTransform)
        ((DdiModelGetPartTransformProc)callbacks.modelGetPartTransform)(draw.modelId, draw.part,
                                                                        &records);
    return records;
}

// The vertex array of a geometry id, made on first use; buffers are made while it is bound.
GlGeosetArray* IArrayFor(TArray<GlGeosetArray>* arrays, uint32_t id)
{
    while (arrays->Count() <= id)
        arrays->Add(GlGeosetArray{});
    GlGeosetArray* array = &(*arrays)[id];
    if (!array->array)
        glGenVertexArrays(1, &array->array);
    return array;
}

// Whether the draw's shader shows its triangles as their edges.
bool IWireframe(const DdiDrawItem& item)
{
    return item.shader && (item.shader->shaderFlags & DDI_SHADER_WIREFRAME);
}

// The line list of a wireframe draw (DdiWireframeLines: each triangle's distinct edges) of
// `count` indices, or of `count` vertices in order when there are none, uploaded into an index
// allocation of its own; null when no edge is left or no buffer can be made. GL ES has no fill
// mode, so a wireframe draw is this list drawn as lines. The geometry's vertex array is bound.
DdiBufferAlloc* IUploadLines(GlDeviceContext* context, const uint16_t* indices, uint32_t count, bool dynamic)
{
    static TArray<uint16_t> s_lines{64};
    DdiWireframeLines(indices, count, &s_lines);
    if (!s_lines.Count())
        return nullptr;
    DdiBufferAlloc* alloc = IDdiBufferAlloc(context->bufferAllocator, &context->bufferDevice, false, 2,
                                            s_lines.Count(), dynamic);
    if (!alloc)
        return nullptr;
    memcpy(IGlBufferLock(context->bufferAllocator, alloc), s_lines.Ptr(), (size_t)s_lines.Count() * 2);
    IGlBufferUpload(alloc);
    return alloc;
}

// Binds the geoset's vertex array and lets go of a cached allocation that is to be made again.
// What the vertex array has bound is forgotten too: a released record may come back as another
// allocation, which must then be bound afresh.
void IRenewCache(GlDeviceContext* context, GlGeosetArray* array, DdiBufferAlloc** slot)
{
    context->bufferDevice.BindArray(array->array);
    if (*slot)
        IDdiBufferQueueRelease(context->bufferAllocator, *slot);
    *slot = nullptr;
    array->boundVertex = array->boundIndex = nullptr;
}

// A geoset's buffers, uploaded once and kept in its vertex array's caches; for a wireframe draw
// its line list too, made once from the core's indices.
uint32_t IPrepareGeoset(GlDeviceContext* context, DdiDrawItem* item)
{
    const DdiCallbacks& callbacks = IGlCallbacks();
    const DdiDrawRecord& draw = item->draw->draw;
    if (!callbacks.geosetGetCounts || !callbacks.geosetGetData)
        return 0;
    GlGeosetArray* array = IArrayFor(&context->geosetArrays, draw.geometryId);
    bool marked = false;
    if (!array->cachedVertex || !array->cachedVertex->buffer)
    {
        IRenewCache(context, array, &array->cachedVertex);
        uint32_t vertexCount = 0, fvf = 0;
        const void* vertices = nullptr;
        ((DdiGeosetGetDataProc)callbacks.geosetGetData)(draw.geometryId, &vertexCount, &vertices,
                                                        &fvf);
        const unsigned stride = GrFvfGetStride((GrFvf)fvf);
        if (!fvf || !stride || !vertexCount)
            return 0;
        DdiBufferAlloc* alloc = IDdiBufferAlloc(context->bufferAllocator, &context->bufferDevice,
                                                true, stride, vertexCount, false);
        if (!alloc)
            return 0;
        alloc->fvf = fvf;
        memcpy(IGlBufferLock(context->bufferAllocator, alloc), vertices,
               (size_t)stride * vertexCount);
        IGlBufferUpload(alloc);
        array->cachedVertex = alloc;
        array->fvf = fvf;
        array->softwareTransformed = 0;
        marked = true;
    }
    if (!array->cachedIndex || !array->cachedIndex->buffer)
    {
        IRenewCache(context, array, &array->cachedIndex);
        IRenewCache(context, array, &array->cachedLines);
        uint32_t indexCount = 0, used = 0;
        const uint16_t* indices = nullptr;
        ((DdiGeosetGetCountsProc)callbacks.geosetGetCounts)(draw.geometryId, &indexCount, &indices,
                                                            &used);
        if (indexCount && indices)
        {
            DdiBufferAlloc* alloc = IDdiBufferAlloc(
                context->bufferAllocator, &context->bufferDevice, false, 2, indexCount, false);
            if (!alloc)
                return 0;
            memcpy(IGlBufferLock(context->bufferAllocator, alloc), indices, (size_t)indexCount * 2);
            IGlBufferUpload(alloc);
            array->cachedIndex = alloc;
            array->vertexCount = used;
            marked = true;
        }
    }
    const bool wireframe = IWireframe(*item);
    if (wireframe && (!array->cachedLines || !array->cachedLines->buffer))
    {
        IRenewCache(context, array, &array->cachedLines);
        uint32_t indexCount = 0, used = 0;
        const uint16_t* indices = nullptr;
        ((DdiGeosetGetCountsProc)callbacks.geosetGetCounts)(draw.geometryId, &indexCount, &indices,
                                                            &used);
        array->cachedLines = indexCount && indices ? IUploadLines(context, indices, indexCount, false)
                                                   : IUploadLines(context, nullptr, array->vertexCount, false);
    }
    if (marked && callbacks.markUsed)
        callbacks.markUsed(context->deviceIndex, DDI_ID_GEOSET, draw.geometryId);
    item->vertexAlloc = array->cachedVertex;
    item->indexAlloc = wireframe ? array->cachedLines : array->cachedIndex;
    item->vertexCount = array->vertexCount;
    item->softwareTransformed = array->softwareTransformed;
    return array->fvf;
}

// A dynaset's buffers, written by the core for this frame only; a wireframe draw's line list is
// made from the indices as the core wrote them and uploaded in their place.
uint32_t IPrepareDynaset(GlDeviceContext* context, DdiDrawItem* item)
{
    const DdiCallbacks& callbacks = IGlCallbacks();
    const DdiDrawRecord& draw = item->draw->draw;
    if (!callbacks.dynamicGetFvf || !callbacks.dynamicGetIndexCount ||
        !callbacks.dynamicGetVertexCount || !callbacks.dynamicFill)
        return 0;
    const uint32_t fvf = ((DdiDynamicGetFvfProc)callbacks.dynamicGetFvf)(draw.geometryId);
    const uint32_t vertexCount =
        ((DdiDynamicGetCountProc)callbacks.dynamicGetVertexCount)(draw.geometryId);
    const uint32_t indexCount =
        ((DdiDynamicGetCountProc)callbacks.dynamicGetIndexCount)(draw.geometryId);
    const unsigned stride = GrFvfGetStride((GrFvf)fvf);
    if (!fvf || !stride || !vertexCount)
        return 0;
    context->bufferDevice.BindArray(IArrayFor(&context->dynasetArrays, draw.geometryId)->array);
    DdiBufferAlloc* vertex = IDdiBufferAlloc(context->bufferAllocator, &context->bufferDevice, true,
                                             stride, vertexCount, true);
    DdiBufferAlloc* index = indexCount
                                ? IDdiBufferAlloc(context->bufferAllocator, &context->bufferDevice,
                                                  false, 2, indexCount, true)
                                : nullptr;
    if (!vertex || (indexCount && !index))
        return 0;
    vertex->fvf = fvf;
    int transformed = 0;
    uint16_t* indices = index ? (uint16_t*)IGlBufferLock(context->bufferAllocator, index) : nullptr;
    ((DdiDynamicFillProc)callbacks.dynamicFill)(
        vertexCount, IGlBufferLock(context->bufferAllocator, vertex), fvf, indexCount, indices,
        draw.geometryId, draw.frustumId, IPartTransform(draw), &transformed, draw.materialFlags);
    if (IWireframe(*item))
        index = IUploadLines(context, indices, index ? indexCount : vertexCount, true);
    else if (index)
        IGlBufferUpload(index);
    IGlBufferUpload(vertex);
    item->vertexAlloc = vertex;
    item->indexAlloc = index;
    item->vertexCount = vertexCount;
    item->softwareTransformed = transformed != 0;
    return fvf;
}

uint32_t IPrepare(void* backEnd, DdiDrawItem* item)
{
    GlDeviceContext* context = (GlDeviceContext*)backEnd;
    if (!context->bufferAllocator)
        context->bufferAllocator = IDdiBufferCreateAllocator();
    return item->draw->hdr.type == DDI_CMD_DRAW_DYNAMIC ? IPrepareDynaset(context, item)
                                                        : IPrepareGeoset(context, item);
}

// The uniforms of the current program.
class CGlUniformSink final : public IDdiUniformSink
{
public:
    void Uniform4f(int location, const float* value) override { glUniform4fv(location, 1, value); }
    void Uniform4fv(int location, unsigned count, const float* values) override
    {
        glUniform4fv(location, (GLsizei)count, values);
    }
};

struct GlDrawWalk
{
    GlDeviceContext* context;
    const DdiCallbacks* callbacks;
    CGlUniformSink sink;
    GlShaderObject* shader;
    GlPassDraw pass;
    bool texturesDue; // the pass is new: its textures are bound with the next draw
    const DdiCmdSetMaterial* boundLayerSet;
    // The vertex shader of the last draw, reused while its key stays the same.
    bool haveVertex;
    uint32_t vertexRequest, vertexFvf, vertexId, vertexBones;
    const uint32_t* vertexSources;
    uint32_t vertexShader;
    const GlConstList* vertexConsts;
    // The program of the last draw and its constants.
    uint32_t programVertex, programFragment;
    GlProgramRecord* program;
    const GlProgramBinding* binding;
    // The matrices of the last frustum, as the shaders read them (rows of the transposes).
    bool haveFrame;
    uint32_t frustumId;
    DdiFrameMatrices frame;
    float projectionRows[16], viewRows[16], viewProjRows[16];
    float time[4];
    const float* deviceConsts;
    uint32_t deviceConstCount;
    // The lights of the last draw's mask (the records do not change within a batch).
    bool haveLights;
    uint32_t lightMask, lightFlags;
    bool lightsUsed;
    DdiLightSelection lights;
    // What the program last received in this batch: a draw puts what differs from it. Frame
    // constants (matrices of the frustum, camera, haze, time) change only with the program or the
    // frustum; lights with the selection; world matrices and bones with the model part.
    const GlProgramBinding* putBinding;
    uint32_t putFrustum;
    bool lightsPut, worldPut, colorPut;
    uint32_t worldModel, worldPart, worldSoftware, color;
    int32_t fogShadow; // the fog enable last set, -1 unknown
    uint32_t draws, materials, materialPasses;
};

bool IApplyPass(void* param, const DdiCmdSetShader* cmd, uint32_t pass, bool* lastPass)
{
    GlDrawWalk* walk = (GlDrawWalk*)param;
    GlShaderObject* shader = IGlShaderGet(walk->context, cmd->shaderId);
    const uint32_t count = shader->PassCount();
    if (!count || pass >= count)
        return false;
    *lastPass = pass + 1 == count;
    walk->shader = shader;
    shader->ApplyPass(walk->context, pass, &walk->pass);
    walk->texturesDue = true;
    walk->worldPut = false; // texture transforms and bump matrices follow the pass's words
    return true;
}

// Puts `rows` rows of an engine constant when the program's vertex shader reads it.
void IPut(GlDrawWalk* walk, uint32_t id, unsigned rows, const float* values)
{
    const uint32_t reg = walk->binding->regMap[id];
    if (reg == DDI_REG_UNSET)
        return;
    rows = std::min(rows, (unsigned)(reg >> 16));
    IGlDrawSetUniformRows(&walk->program->values, &walk->sink, (reg & 0xFFFF) | rows << 16, values);
}

void IPutConst(void* param, uint32_t id, unsigned rows, const float* values)
{
    IPut((GlDrawWalk*)param, id, rows, values);
}

// Whether a draw compares with the context's depth texture: with the depth test on, no render
// texture as the target and a depth texture kept.
bool IDepthCompare(const GlDeviceContext* context, const DdiDepthStates& depth)
{
    return depth.test && !context->boundFramebuffer && context->rtDepthTexture;
}

// The depth states of a draw and the depth-compare switch, the depth texture on unit 8 while on.
void ISetDepth(GlDeviceContext* context, const DdiDepthStates& depth, bool compare)
{
    const uint32_t func = depth.func == DDI_DEPTH_ALWAYS  ? GL_ALWAYS
                          : depth.func == DDI_DEPTH_EQUAL ? GL_EQUAL
                                                          : GL_LEQUAL;
    if (context->drawDepthFunc != func)
    {
        context->drawDepthFunc = func;
        glDepthFunc(func);
    }
    if (context->drawDepthWrite != (uint32_t)depth.write)
    {
        context->drawDepthWrite = depth.write;
        glDepthMask(depth.write ? GL_TRUE : GL_FALSE);
    }
    if (context->drawDepthTest != (uint32_t)depth.test)
    {
        context->drawDepthTest = depth.test;
        if (depth.test)
            glEnable(GL_DEPTH_TEST);
        else
            glDisable(GL_DEPTH_TEST);
    }
    if (context->drawDepthBias != depth.biasPass)
    {
        context->drawDepthBias = depth.biasPass;
        if (depth.biasPass)
        {
            glEnable(GL_POLYGON_OFFSET_FILL);
            glPolygonOffset(1.0f, (float)depth.biasPass);
        }
        else
            glDisable(GL_POLYGON_OFFSET_FILL);
    }
    if (compare != (context->state.Block().discardSettings[2] != 0.0f))
    {
        context->state.SetDepthCompare(compare);
        if (context->activeUnit != GL_DEPTH_SAMPLER_UNIT)
        {
            glActiveTexture(GL_TEXTURE0 + GL_DEPTH_SAMPLER_UNIT);
            context->activeUnit = GL_DEPTH_SAMPLER_UNIT;
        }
        glBindTexture(GL_TEXTURE_2D, compare ? context->rtDepthTexture : 0);
    }
}

void ISetColorMask(GlDeviceContext* context, uint32_t passFlags)
{
    const uint32_t writes = DdiDrawColorWrites(passFlags);
    const uint32_t mask = writes == 15 ? 0xFFFFFFFF : writes;
    if (context->drawColorMask == mask)
        return;
    context->drawColorMask = mask;
    glColorMask(mask & 1 ? GL_TRUE : GL_FALSE, mask & 2 ? GL_TRUE : GL_FALSE,
                mask & 4 ? GL_TRUE : GL_FALSE, mask & 8 ? GL_TRUE : GL_FALSE);
}

// The textures of the pass's layer words from the draw's layer set.
void IBindTextures(GlDrawWalk* walk, const DdiDrawItem& item, uint32_t passIndex)
{
    const GlPassDraw& pass = walk->pass;
    uint32_t setCount = 0;
    const uint32_t* set = nullptr;
    if (item.layerSet && walk->callbacks->materialGetTextures)
        ((DdiMaterialGetTexturesProc)walk->callbacks->materialGetTextures)(item.layerSet->textureSetId, &setCount,
                                                                            &set);
    uint32_t ids[SHADER_MAX_STAGES];
    for (unsigned s = 0; s < pass.stageCount; ++s)
        ids[s] = pass.layers[s] < setCount ? set[pass.layers[s]] : DDI_INVALID_ID;
    IGlTextureBind(walk->context, pass.stageCount, ids, item.layerSet ? item.layerSet->groupDepth : 0.0f);
    walk->boundLayerSet = item.layerSet;
    walk->texturesDue = false;
    ++walk->materialPasses;
    if (!passIndex)
        ++walk->materials;
}

// The vertex shader of the draw and its constants: the pass's precompiled one for this layout,
// else the generator's for the request.
void ISelectVertexShader(GlDrawWalk* walk, uint32_t request, uint32_t fvf)
{
    CGlShaderCache* cache = walk->context->shaderCache;
    const GlPassDraw& pass = walk->pass;
    if (pass.vertexShaderId != DDI_DX9S_NONE)
    {
        if (walk->haveVertex && walk->vertexId == pass.vertexShaderId && walk->vertexFvf == fvf)
            return;
        walk->vertexShader = cache->GetVertexShader(pass.vertexShaderId, fvf);
        walk->vertexConsts = &cache->Consts(pass.vertexShaderId);
        walk->vertexId = pass.vertexShaderId;
    }
    else
    {
        const uint32_t bones = (fvf & GR_FVF_GROUP) ? walk->context->maxSkinningMatrices : 0;
        if (walk->haveVertex && walk->vertexId == DDI_DX9S_NONE && walk->vertexRequest == request &&
            walk->vertexFvf == fvf && walk->vertexSources == pass.texCoordSources && walk->vertexBones == bones)
            return;
        const GlGeneratedVertexShader& vertex =
            cache->GetGeneratedVertexShader(request, fvf, pass.texCoordCount, pass.texCoordSources, bones);
        walk->vertexShader = vertex.shader;
        walk->vertexConsts = &vertex.consts;
        walk->vertexId = DDI_DX9S_NONE;
        walk->vertexRequest = request;
        walk->vertexSources = pass.texCoordSources;
        walk->vertexBones = bones;
    }
    walk->vertexFvf = fvf;
    walk->haveVertex = true;
}

// The pass's fragment shader for the depth-compare switch; the variant with the comparison is
// made when a draw first needs it.
uint32_t IFragmentShader(GlDrawWalk* walk, bool compare)
{
    GlPassDraw& pass = walk->pass;
    if (!compare)
        return pass.fragmentShader;
    if (!pass.fragmentCompare)
    {
        CGlShaderCache* cache = walk->context->shaderCache;
        if (pass.pixelShaderId != DDI_DX9S_NONE)
            pass.fragmentCompare = cache->GetPixelShader(pass.pixelShaderId, pass.flipMask, pass.projectedMask, true);
        else
        {
            DdiTssRequest request = pass.stageRequest;
            request.depthCompare = 1;
            pass.fragmentCompare = cache->GetStageFragmentShader(request);
        }
    }
    return pass.fragmentCompare;
}

// The program of the vertex and fragment shader, in use; false when not even the defaults link.
bool ISelectProgram(GlDrawWalk* walk, uint32_t fragmentShader)
{
    GlDeviceContext* context = walk->context;
    CGlShaderCache* cache = context->shaderCache;
    if (!walk->program || walk->programVertex != walk->vertexShader || walk->programFragment != fragmentShader)
    {
        GlProgramRecord* program = cache->GetProgram(walk->vertexShader, fragmentShader);
        if (!program)
            program = cache->GetProgram(cache->DefaultVertexShader(), cache->DefaultFragmentShader());
        if (!program)
            return false;
        walk->program = program;
        walk->programVertex = walk->vertexShader;
        walk->programFragment = fragmentShader;
    }
    walk->binding = &walk->program->Bind(walk->vertexConsts, walk->pass.pixelConsts);
    if (context->drawProgram != walk->program->program)
    {
        context->drawProgram = walk->program->program;
        glUseProgram(walk->program->program);
    }
    return true;
}

// The matrices of a frustum: computed when the draw's frustum differs from the last one.
void IFrameMatrices(GlDrawWalk* walk, uint32_t frustumId)
{
    if (walk->haveFrame && walk->frustumId == frustumId)
        return;
    GlDeviceContext* context = walk->context;
    const float* plane = nullptr;
    if (context->clipPlanes)
    {
        ASSERT_TEXT(context->clipPlanes == 1 && context->storedClipPlanes.Count(), "context->clipPlanes == 1");
        plane = context->storedClipPlanes[0].plane;
    }
    DdiDrawFrameMatrices(*walk->callbacks, frustumId, plane, 1, &walk->frame);
    DdiMat4Rows(walk->frame.projection, walk->projectionRows);
    DdiMat4Rows(walk->frame.view, walk->viewRows);
    DdiMat4Rows(walk->frame.viewProj, walk->viewProjRows);
    walk->frustumId = frustumId;
    walk->haveFrame = true;
}

// World matrices and the bone palette of a draw.
void IPutPalette(void* param, uint32_t reg, unsigned rows, const float* values)
{
    ((GlDrawWalk*)param)->sink.Uniform4fv((int)reg, rows, values);
}

void IWorldConstants(GlDrawWalk* walk, const DdiDrawItem& item)
{
    DdiDrawWorldConstants(*walk->callbacks, item, walk->frame, walk->binding->regMap, 256, IPutConst,
                          IPutPalette, walk);
}

// Texture transforms (pass flag 0x800) and bump matrices (0x400) of the draw's model.
void IPutBump(void* param, unsigned coord, const float* values)
{
    ((GlDrawWalk*)param)->context->state.SetBumpMatrix(coord, values);
}

void ITextureMatrices(GlDrawWalk* walk, const DdiDrawItem& item)
{
    const GlPassDraw& pass = walk->pass;
    if (!pass.transforms)
        return;
    DdiDrawModelTextureMatrices(*walk->callbacks, item.draw->draw.modelId, pass.passFlags,
                                pass.texCoordCount, pass.transforms, pass.texCoordSources,
                                IPutConst, IPutBump, walk);
    if ((pass.passFlags & DDI_PASS_BUMP_MATRICES) && walk->callbacks->modelGetPerturbation)
        walk->context->state.UploadBlock();
}

// Material constants of the vertex shader and the pixel constants of a technique pass.
void IMaterialConstants(GlDrawWalk* walk, const DdiDrawItem& item, const DdiLightSelection& lights)
{
    const GlProgramBinding& binding = *walk->binding;
    if (binding.material.empty() && binding.pixelConsts.empty())
        return;
    const DdiDrawRecord& draw = item.draw->draw;
    const DdiMatConst* constants = (const DdiMatConst*)draw.constants;
    for (const GlBoundConst& c : binding.material)
        if (const float* value = DdiFindMatConst(c.id - DDI_CONST_COUNT, constants, draw.constantCount,
                                                 walk->deviceConsts, walk->deviceConstCount))
            IGlDrawSetUniform(&walk->program->values, &walk->sink, c.location, value);
    if (binding.pixelConsts.empty())
        return;
    DdiPixelConstSource source = {walk->context->lights, &lights, draw.materialFlags, {}, {}, constants,
                                  draw.constantCount, walk->deviceConsts, walk->deviceConstCount};
    DdiModelColor(draw.color, source.modelColor);
    memcpy(source.hazeColor, walk->context->fogColor, sizeof(source.hazeColor));
    for (const GlBoundConst& c : binding.pixelConsts)
    {
        float value[4];
        if (DdiPixelConstValue(source, c.id, value))
            IGlDrawSetUniform(&walk->program->values, &walk->sink, c.location, value);
    }
}

void IDrawItem(void* param, const DdiDrawItem& item, uint32_t passIndex, bool)
{
    GlDrawWalk* walk = (GlDrawWalk*)param;
    GlDeviceContext* context = walk->context;
    const DdiDrawRecord& draw = item.draw->draw;
    const GlPassDraw& pass = walk->pass;
    const uint32_t shaderFlags = item.shader->shaderFlags;
    DdiBufferAlloc* vertexAlloc = (DdiBufferAlloc*)item.vertexAlloc;
    DdiBufferAlloc* indexAlloc = (DdiBufferAlloc*)item.indexAlloc;
    const uint32_t fvf = vertexAlloc->fvf;

    if (walk->texturesDue || item.layerSet != walk->boundLayerSet)
        IBindTextures(walk, item, passIndex);

    // Lights, the vertex shader and the program.
    const bool useLights = (shaderFlags & 0x80000) && !(fvf & GR_FVF_DIFFUSE);
    const uint32_t lightFlags = draw.materialFlags & 0x1000;
    if (!walk->haveLights || walk->lightMask != draw.lightMask || walk->lightFlags != lightFlags ||
        walk->lightsUsed != useLights)
    {
        DdiSelectLights(context->lights, draw.lightMask, draw.materialFlags, useLights, &walk->lights);
        walk->haveLights = true;
        walk->lightMask = draw.lightMask;
        walk->lightFlags = lightFlags;
        walk->lightsUsed = useLights;
        walk->lightsPut = false;
    }
    const DdiLightSelection& lights = walk->lights;
    const uint32_t request =
        DdiDrawVertexRequest(pass.lightingInputs, draw.materialFlags, context->fogEnabled != 0,
                             context->heightHazeEnabled != 0, lights.pointCount, lights.dirCount);
    ISelectVertexShader(walk, request, fvf);
    const DdiDepthStates depth = DdiDrawDepthStates(passIndex, pass.passFlags, shaderFlags, draw.materialFlags,
                                                    context->depthDisabled != 0);
    const bool compare = IDepthCompare(context, depth);
    if (!ISelectProgram(walk, IFragmentShader(walk, compare)))
        return;

    // Engine constants the vertex shader reads, each put when it may have changed.
    IFrameMatrices(walk, draw.frustumId);
    if (walk->putBinding != walk->binding || walk->putFrustum != draw.frustumId)
    {
        walk->putBinding = walk->binding;
        walk->putFrustum = draw.frustumId;
        walk->lightsPut = walk->worldPut = walk->colorPut = false;
        IPut(walk, DDI_CONST_PROJECTION, 4, walk->projectionRows);
        IPut(walk, DDI_CONST_VIEW, 4, walk->viewRows);
        IPut(walk, DDI_CONST_VIEW_PROJ, 4, walk->viewProjRows);
        IPut(walk, DDI_CONST_CAMERA_POSITION, 1, walk->frame.eye);
        IPut(walk, DDI_CONST_HAZE_COLOR, 1, context->fogColor);
        IPut(walk, DDI_CONST_HAZE_HEIGHT, 1, context->heightHazeParams);
        IPut(walk, DDI_CONST_HAZE_PARAMS, 1, context->fogParams);
        IPut(walk, DDI_CONST_TIME, 1, walk->time);
    }
    if (!walk->lightsPut)
    {
        DdiPutLightConstants(context->lights, lights, walk->binding->regMap, IPutConst, walk);
        walk->lightsPut = true;
    }
    const uint32_t software = item.softwareTransformed;
    if (!walk->worldPut || walk->worldModel != draw.modelId || walk->worldPart != draw.part ||
        walk->worldSoftware != software)
    {
        IWorldConstants(walk, item);
        ITextureMatrices(walk, item);
        walk->worldPut = true;
        walk->worldModel = draw.modelId;
        walk->worldPart = draw.part;
        walk->worldSoftware = software;
    }
    if (!walk->colorPut || walk->color != draw.color)
    {
        float color[4];
        DdiModelColor(draw.color, color);
        IPut(walk, DDI_CONST_MODEL_COLOR, 1, color);
        walk->colorPut = true;
        walk->color = draw.color;
    }
    IMaterialConstants(walk, item, lights);

    // Colour writes, texture factor, fog and depth.
    ISetColorMask(context, pass.passFlags);
    uint32_t factor = 0;
    if (DdiDrawTextureFactor(shaderFlags, draw.color, context->state.GetRenderState(D3DRS_TEXTUREFACTOR), &factor))
        context->state.SetOneRenderState(D3DRS_TEXTUREFACTOR, factor);
    const int32_t fog = !(DdiDrawFogFlags(draw.materialFlags, context->fogEnabled != 0) & 0x100);
    if (walk->fogShadow != fog)
    {
        walk->fogShadow = fog;
        context->state.SetOneRenderState(D3DRS_FOGENABLE, (uint32_t)fog);
    }
    ISetDepth(context, depth, compare);

    // Buffers and the draw call.
    GlGeosetArray* array = item.draw->hdr.type == DDI_CMD_DRAW_DYNAMIC ? &context->dynasetArrays[draw.geometryId]
                                                                        : &context->geosetArrays[draw.geometryId];
    IGlBufferBind(&context->bufferDevice, context->bufferAllocator, array, vertexAlloc, indexAlloc);
    // A wireframe draw's index allocation is its line list (null: no edge to draw).
    uint32_t first = 0, count = 0;
    if (indexAlloc)
    {
        IDdiBufferGetRange(indexAlloc, &first, &count);
        glDrawElements(shaderFlags & DDI_SHADER_WIREFRAME ? GL_LINES : GL_TRIANGLES, (GLsizei)count,
                       GL_UNSIGNED_SHORT, (const void*)(uintptr_t)(first * 2));
    }
    else if (!(shaderFlags & DDI_SHADER_WIREFRAME))
        glDrawArrays(GL_TRIANGLES, 0, (GLsizei)item.vertexCount);
    ++walk->draws;
}

} // namespace

unsigned IGlDrawBatch(GlDeviceContext* context, const DdiCmdDrawBatch& batch)
{
    if (!IGlDeviceReady(context))
        return DDI_NO_DEVICE;
    if (!context->shaderCache)
        return DDI_NO_DEVICE;
    static TArray<DdiDrawItem> s_items{256};
    const int32_t head = DdiDrawSortBatch(batch, &s_items, IPrepare, context);
    if (head < 0)
        return DDI_OK;
    context->drawInBatch = 1;
    GlDrawWalk walk = {};
    walk.context = context;
    walk.fogShadow = -1;
    context->drawProgram = 0; // programs may have gone with their shaders since the last batch
    walk.callbacks = &IGlCallbacks();
    const float seconds = DdiTimeSeconds(ExeTimeGetFileTime());
    for (float& t : walk.time)
        t = seconds;
    if (walk.callbacks->deviceGetShaderConstants)
        walk.callbacks->deviceGetShaderConstants(context->deviceIndex, &walk.deviceConstCount, &walk.deviceConsts);
    DdiDrawWalk(s_items, head, &walk, IApplyPass, IDrawItem, nullptr);
    context->drawInBatch = 0;
    IGlTextureUnbindAll(context);
    if (walk.callbacks->perfAddCount)
    {
        walk.callbacks->perfAddCount(GR_COUNTER_DRAW_CALLS, walk.draws);
        walk.callbacks->perfAddCount(GR_COUNTER_MATERIALS, walk.materials);
        walk.callbacks->perfAddCount(GR_COUNTER_MATERIAL_PASSES, walk.materialPasses);
    }
    return DDI_OK;
}
