// The shader objects of a device context: one stage shader per material id, its passes compiled
// from the core's stage records under a budget of seven records.
#include "Engine/Gr/Gles3/GlesLocal.h"

#include "Base/Rtl/Err.h"
#include "Engine/Gr/GrId.h"

namespace
{

struct IStageSource
{
    const DdiCallbacks* callbacks;
    uint32_t shaderId;
};

// The core answers with its record count in the entry of the pass it was asked for.
bool IStages(void* source, uint32_t pass, uint32_t* stageCount, DdiStageDef* records,
             uint32_t* materialFlags, uint32_t* layerMask, int* lastPass)
{
    const IStageSource& from = *(const IStageSource*)source;
    if (!from.callbacks->shaderGetPass)
        return false;
    uint32_t counts[SHADER_MAX_PASSES] = {};
    counts[pass] = *stageCount;
    uint32_t last = 0;
    const int ok = ((DdiShaderGetPassProc)from.callbacks->shaderGetPass)(
        from.shaderId, pass, counts, records, materialFlags, layerMask, &last);
    *stageCount = counts[pass] < DDI_PASS_MAX_RECORDS ? counts[pass] : DDI_PASS_MAX_RECORDS - 1;
    *lastPass = last != 0;
    return ok != 0;
}

} // namespace

GlStageShader* IGlShaderGet(GlDeviceContext* context, uint32_t shaderId)
{
    while (context->shaderArray.Count() <= shaderId)
        context->shaderArray.Add(nullptr);
    GlStageShader*& entry = context->shaderArray[shaderId];
    if (entry)
        return entry;
    entry = new GlStageShader;
    entry->shaderId = shaderId;
    const DdiCallbacks& callbacks = IGlCallbacks();
    IStageSource source = {&callbacks, shaderId};
    const DdiStageTarget target = {
        0, 0, 0, (int)context->trilinear, &callbacks, context->deviceIndex};
    DdiPassCompile(target, 7, 7, IStages, &source, &entry->passes);
    if (callbacks.markUsed)
        callbacks.markUsed(context->deviceIndex, DDI_ID_SHADER, shaderId);
    return entry;
}

unsigned IGlShaderCreateCommand(GlDeviceContext* context, const DdiCmdCreateShader& cmd)
{
    return IGlShaderGet(context, cmd.shaderId)->passes.passCount ? DDI_OK : DDI_UNSUPPORTED;
}

void IGlShaderDestroy(GlDeviceContext* context, uint32_t shaderId)
{
    if (shaderId >= context->shaderArray.Count())
        return;
    delete context->shaderArray[shaderId];
    context->shaderArray[shaderId] = nullptr;
}

void IGlShaderDestroyAll(GlDeviceContext* context)
{
    for (GlStageShader*& shader : context->shaderArray)
    {
        delete shader;
        shader = nullptr;
    }
    context->shaderArray.SetCount(0);
}
