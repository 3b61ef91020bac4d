// Draw batches: the geometry upload of each draw (geosets cached in their vertex arrays,
// dynasets written afresh), the shared sort and run-and-pass walk, and per draw the textures,
// lights, the program of the generated vertex shader and the pass's fragment shader, the engine
// uniforms through the program's value cache, the depth and colour states and the draw call.
#include "Engine/Gr/Gles3/GlesLocal.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Log.h"
#include "Engine/Gr/Ddi/DdiDraw.h"
#include "Engine/Gr/Gles3/GlStagePass.h"
#include "Engine/Gr/GrFvf.h"
#include "Engine/Gr/GrId.h"
#include "Engine/Gr/GrMatrix.h"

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

GlGeosetArray* IArrayFor(GlDeviceContext* context, TArray<GlGeosetArray>* arrays, uint32_t id)
{
    while (arrays->Count() <= id)
        arrays->Add(GlGeosetArray{});
    GlGeosetArray* array = &(*arrays)[id];
    if (!array->array)
        glGenVertexArrays(1, &array->array);
    context->bufferDevice.BindArray(array->array);
    return array;
}

// A geoset's buffers, uploaded once and kept in its vertex array's caches.
uint32_t IPrepareGeoset(GlDeviceContext* context, DdiDrawItem* item)
{
    const DdiCallbacks& callbacks = IGlCallbacks();
    const DdiDrawRecord& draw = item->draw->draw;
    if (!callbacks.geosetGetCounts || !callbacks.geosetGetData)
        return 0;
    GlGeosetArray* array = IArrayFor(context, &context->geosetArrays, draw.geometryId);
    bool marked = false;
    if (!array->cachedVertex || !array->cachedVertex->buffer)
    {
        if (array->cachedVertex)
            IDdiBufferQueueRelease(context->bufferAllocator, array->cachedVertex);
        array->cachedVertex = nullptr;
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
        if (array->cachedIndex)
            IDdiBufferQueueRelease(context->bufferAllocator, array->cachedIndex);
        array->cachedIndex = nullptr;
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
    if (marked && callbacks.markUsed)
        callbacks.markUsed(context->deviceIndex, DDI_ID_GEOSET, draw.geometryId);
    item->vertexAlloc = array->cachedVertex;
    item->indexAlloc = array->cachedIndex;
    item->vertexCount = array->vertexCount;
    item->softwareTransformed = array->softwareTransformed;
    return array->fvf;
}

// A dynaset's buffers, written by the core for this frame only.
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
    GlGeosetArray* array = IArrayFor(context, &context->dynasetArrays, draw.geometryId);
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
    ((DdiDynamicFillProc)callbacks.dynamicFill)(
        vertexCount, IGlBufferLock(context->bufferAllocator, vertex), fvf, indexCount,
        index ? (uint16_t*)IGlBufferLock(context->bufferAllocator, index) : nullptr,
        draw.geometryId, draw.frustumId, IPartTransform(draw), &transformed, draw.materialFlags);
    if (index)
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
    DdiPassView pass;
    GlPassApplied applied;
    const GlStageShader* shader;
    // The vertex shader of the last draw, reused while its key stays the same.
    const GlGeneratedVertexShader* vertex;
    uint32_t vertexRequest, vertexFvf;
    const uint32_t* vertexSources;
};

bool IApplyPass(void* param, const DdiCmdSetShader* cmd, uint32_t pass, bool* lastPass)
{
    GlDrawWalk* walk = (GlDrawWalk*)param;
    GlDeviceContext* context = walk->context;
    const GlStageShader* shader = IGlShaderGet(context, cmd->shaderId);
    if (!shader->passes.passCount || pass >= shader->passes.passCount)
        return false;
    *lastPass = pass + 1 == shader->passes.passCount;
    walk->shader = shader;
    walk->pass = DdiPassGet(shader->passes, pass);
    walk->applied =
        GlStagePassApply(&context->state, context->shaderCache, walk->pass,
                         shader->passes.layerMask, context->fogEnabled != 0, context->fogColorArgb);
    return true;
}

struct GlConstPut
{
    const GlProgramRecord* program;
    DdiUniformCache* cache;
    CGlUniformSink* sink;
};

void IPutConst(void* param, uint32_t id, unsigned rows, const float* values)
{
    GlConstPut* put = (GlConstPut*)param;
    const int location = put->program->EngineLocation(id);
    if (location >= 0)
        IGlDrawSetUniformRows(put->cache, put->sink, (uint32_t)location | rows << 16, values);
}

// Each GL call only when its shadow differs.
void ISetDepth(GlDeviceContext* context, const DdiDepthStates& depth)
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

void IDrawItem(void* param, const DdiDrawItem& item, uint32_t passIndex, bool)
{
    GlDrawWalk* walk = (GlDrawWalk*)param;
    GlDeviceContext* context = walk->context;
    const DdiCallbacks& callbacks = IGlCallbacks();
    const DdiDrawRecord& draw = item.draw->draw;
    const DdiPassView& pass = walk->pass;
    const uint32_t shaderFlags = item.shader->shaderFlags;
    DdiBufferAlloc* vertexAlloc = (DdiBufferAlloc*)item.vertexAlloc;
    DdiBufferAlloc* indexAlloc = (DdiBufferAlloc*)item.indexAlloc;
    const uint32_t fvf = vertexAlloc->fvf;

    // Textures: the layer words of the pass pick from the material's texture set.
    uint32_t ids[SHADER_MAX_STAGES];
    const unsigned stages = pass.stageCount - 1;
    uint32_t setCount = 0;
    const uint32_t* set = nullptr;
    if (item.layerSet && callbacks.materialGetTextures)
        ((DdiMaterialGetTexturesProc)callbacks.materialGetTextures)(item.layerSet->textureSetId,
                                                                    &setCount, &set);
    for (unsigned s = 0; s < stages; ++s)
        ids[s] = pass.layers[s] < setCount ? set[pass.layers[s]] : DDI_INVALID_ID;
    IGlTextureBind(context, stages, ids, item.layerSet ? item.layerSet->groupDepth : 0.0f);

    // Lights and the vertex shader.
    DdiLightSelection lights;
    DdiSelectLights(context->lights, draw.lightMask, draw.materialFlags,
                    (shaderFlags & 0x80000) && !(fvf & GR_FVF_DIFFUSE), &lights);
    const uint32_t request =
        DdiDrawVertexRequest(pass.lightingInputs, draw.materialFlags, context->fogEnabled != 0,
                             context->heightHazeEnabled != 0, lights.pointCount, lights.dirCount);
    const unsigned bones = (fvf & GR_FVF_GROUP) ? GL_MAX_SKINNING_MATRICES : 0;
    if (!walk->vertex || walk->vertexRequest != request || walk->vertexFvf != fvf ||
        walk->vertexSources != pass.texCoordSources)
    {
        walk->vertex = &context->shaderCache->GetGeneratedVertexShader(request, fvf, stages,
                                                                       pass.texCoordSources, bones);
        walk->vertexRequest = request;
        walk->vertexFvf = fvf;
        walk->vertexSources = pass.texCoordSources;
    }
    const GlGeneratedVertexShader& vertex = *walk->vertex;
    const GlProgramRecord* program =
        context->shaderCache->GetProgram(vertex.shader, walk->applied.fragmentShader);
    if (!program)
        program = context->shaderCache->GetProgram(context->shaderCache->DefaultVertexShader(),
                                                   context->shaderCache->DefaultFragmentShader());
    if (!program)
        return;
    if (context->drawProgram != program->program)
    {
        context->drawProgram = program->program;
        glUseProgram(program->program);
    }

    // Engine constants the vertex shader reads.
    uint32_t regMap[DDI_CONST_COUNT];
    for (uint32_t& reg : regMap)
        reg = DDI_REG_UNSET;
    for (size_t i = 0; i + 1 < vertex.constMap.size(); i += 2)
        if (vertex.constMap[i] < DDI_CONST_COUNT)
            regMap[vertex.constMap[i]] = vertex.constMap[i + 1];
    CGlUniformSink sink;
    GlConstPut put = {program, (DdiUniformCache*)&program->values, &sink};
    DdiPutLightConstants(context->lights, lights, regMap, IPutConst, &put);

    float view[16], projection[16], eye[3] = {};
    DdiMat4Identity((DdiMat4*)view);
    DdiMat4Identity((DdiMat4*)projection);
    if (callbacks.frustumGetMatrices)
        callbacks.frustumGetMatrices(draw.frustumId, view, projection, eye);
    DdiFrameMatrices frame;
    DdiComputeFrameMatrices(view, projection, eye, nullptr, 1, &frame);
    const GrMatrix* part = item.softwareTransformed ? nullptr : IPartTransform(draw);
    DdiWorldMatrices world;
    DdiComputeWorldMatrices(frame, part ? &part->m[0][0] : nullptr, &world);
    const struct
    {
        uint32_t id;
        const DdiMat4* m;
    } matrices[] = {{DDI_CONST_PROJECTION, &frame.projection},
                    {DDI_CONST_VIEW, &frame.view},
                    {DDI_CONST_VIEW_PROJ, &frame.viewProj},
                    {DDI_CONST_WORLD, &world.world},
                    {DDI_CONST_WORLD_VIEW, &world.worldView},
                    {DDI_CONST_WORLD_VIEW_PROJ, &world.worldViewProj}};
    for (const auto& m : matrices)
        if (regMap[m.id] != DDI_REG_UNSET)
        {
            float rows[16];
            DdiMat4Rows(*m.m, rows);
            IPutConst(&put, m.id, regMap[m.id] >> 16, rows);
        }
    IPutConst(&put, DDI_CONST_CAMERA_POSITION, 1, frame.eye);
    float color[4];
    DdiModelColor(draw.color, color);
    IPutConst(&put, DDI_CONST_MODEL_COLOR, 1, color);
    float hazeColor[4];
    DdiModelColor(context->fogColorArgb, hazeColor);
    IPutConst(&put, DDI_CONST_HAZE_COLOR, 1, hazeColor);
    IPutConst(&put, DDI_CONST_HAZE_HEIGHT, 1, context->heightHazeParams);
    IPutConst(&put, DDI_CONST_HAZE_PARAMS, 1, context->fogParams);

    // Colour writes, texture factor, fog and depth.
    ISetColorMask(context, pass.passFlags);
    uint32_t factor = 0;
    if (DdiDrawTextureFactor(shaderFlags, draw.color,
                             context->state.GetRenderState(D3DRS_TEXTUREFACTOR), &factor))
        context->state.SetOneRenderState(D3DRS_TEXTUREFACTOR, factor);
    const uint32_t fogFlags = DdiDrawFogFlags(draw.materialFlags, context->fogEnabled != 0);
    context->state.SetOneRenderState(D3DRS_FOGENABLE, !(fogFlags & 0x100));
    ISetDepth(context, DdiDrawDepthStates(passIndex, pass.passFlags, shaderFlags,
                                          draw.materialFlags, context->depthDisabled != 0));

    // Buffers and the draw call.
    GlGeosetArray* array = item.draw->hdr.type == DDI_CMD_DRAW_DYNAMIC
                               ? &context->dynasetArrays[draw.geometryId]
                               : &context->geosetArrays[draw.geometryId];
    IGlBufferBind(&context->bufferDevice, context->bufferAllocator, array, vertexAlloc, indexAlloc);
    uint32_t first = 0, count = 0;
    if (indexAlloc)
    {
        IDdiBufferGetRange(indexAlloc, &first, &count);
        glDrawElements(GL_TRIANGLES, (GLsizei)count, GL_UNSIGNED_SHORT,
                       (const void*)(uintptr_t)(first * 2));
    }
    else
    {
        IDdiBufferGetRange(vertexAlloc, &first, &count);
        glDrawArrays(GL_TRIANGLES, 0, (GLsizei)item.vertexCount);
    }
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
    GlDrawWalk walk = {context, {}, {}, nullptr, nullptr, 0, 0, nullptr};
    DdiDrawWalk(s_items, head, &walk, IApplyPass, IDrawItem, nullptr);
    context->drawInBatch = 0;
    IGlTextureUnbindAll(context);
    return DDI_OK;
}
