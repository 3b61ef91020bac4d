/*
 * Turns the stage records of a shader pass into one flat run of words and reads such runs back.
 * DdiPassCompile asks a stage source for the records of a pass and hands them to DdiPassBuild,
 * which appends the pass to the shared data array or leaves that array at its old length. A pass
 * that is not built is asked for again with one record fewer. DdiPassGet finds the parts of a pass
 * from its offset and stage count alone, so the order of the Add calls in DdiPassBuild and the
 * offsets in DdiPassGet must change together.
 */
#include "Engine/Gr/Ddi/DdiPass.h"

#include "Base/Rtl/Err.h"

namespace
{

// Packs a stage's texture-coordinate source into a low part that selects the source and flag bits
// above it. A record without a layer gives all ones.
uint32_t IDdiPassSource(const DdiStageDef& r)
{
    if (r.texLayer < 0)
        return 0xFFFFFFFF;
    uint32_t word = 0;
    switch (r.texArray)
    {
    case -1:
        word = 44;
        break;
    case -2:
        word = 43;
        break;
    case -3:
        word = 0x2028;
        break;
    default:
        ASSERT_TEXT(r.texArray >= 0, "No valid case for switch variable 'texArray'");
        word = (uint32_t)r.texArray;
    }
    if (r.texFlags & 0x1000)
    {
        ASSERT_TEXT(r.texFlags & DDI_TEXFLAG_PROCEDURAL_3D, "texFlags & DDI_TEXFLAG_PROCEDURAL_3D");
        ASSERT_TEXT(r.texArray < 0, "texArray < 0");
        word |= 0x100;
    }
    // A transform sets one of two bits, never both; 0x200 is left for negative texArray values
    // without a transform. With texArray -3, no transform and no 0x1000 flag the word is 0x2028 |
    // 0x200 = 0x2228.
    if (r.texTransform != -1)
        word |= (r.texFlags & DDI_TEXFLAG_PROCEDURAL_3D) ? 0x10000 : 0x8000;
    else if (r.texArray < 0)
        word |= 0x200;
    return word;
}

} // namespace

bool DdiPassBuild(const DdiStageTarget& target, uint32_t pass, const DdiStageDef* records, unsigned stageCount,
                  uint32_t materialFlags, TArray<uint32_t>* data)
{
    ASSERT_TEXT(stageCount >= 2, "stage");
    const unsigned start = data->Count();
    const unsigned s = stageCount;
    // The last record supplies the buffer op and the render states. Only the records before it
    // become stage blocks, hence the minimum of two.
    const DdiStageDef& last = records[s - 1];
    data->Add(last.colorOp);
    if (last.pixelProgram != -1 || last.vertexProgram != -1)
    {
        data->SetCount(start);
        return false;
    }
    // Both words depend on the loops below, so they are reserved here and filled by index, which
    // stays valid when the array grows.
    const unsigned flagsAt = data->Add(0);
    const unsigned lightingAt = data->Add(0);
    uint32_t flags = 0;
    if (pass > 0 && (materialFlags & 0x44000000))
        flags |= DDI_PASS_KEEP_LESS_EQUAL;
    if (materialFlags & 0x1800020)
        flags |= DDI_PASS_NO_COLOR;
    else if (materialFlags & 0x40)
        flags |= DDI_PASS_ALPHA_ONLY;
    if (!target.dx9 && (materialFlags & 0x80000000u))
        flags |= DDI_PASS_GL_BIT31;

    uint32_t lighting = 0;
    for (unsigned i = 0; i < s; ++i)
    {
        const DdiStageDef& r = records[i];
        if ((r.texFlags & 0x60) || (r.args & 0x30))
            lighting |= 1;
        data->Add(IDdiPassSource(r));
        // One textured stage with this bit cancels the flag for the whole pass, so the flag has to
        // be decided before this loop.
        if (r.texLayer >= 0 && (r.texFlags & 0x80000))
            flags &= ~DDI_PASS_KEEP_LESS_EQUAL;
    }
    (*data)[lightingAt] = lighting;
    for (unsigned i = 0; i < s; ++i)
        data->Add((uint32_t)records[i].texLayer);
    for (unsigned i = 0; i < s; ++i)
    {
        const DdiStageDef& r = records[i];
        uint32_t word = (uint32_t)r.texTransform;
        if (r.texTransform != -1)
        {
            flags |= DDI_PASS_TEXTURE_TRANSFORMS;
            if (r.texFlags & 0x800000)
            {
                flags |= DDI_PASS_BUMP_MATRICES;
                // Transform 2 with this bit is stored as 0x102; a stage without a transform keeps
                // 0xFFFFFFFF.
                word += 0x100;
            }
        }
        data->Add(word);
    }
    // Carried through the stage builds into the render-state build, so the stages have to come
    // first.
    int alphaRef = 0;
    for (unsigned stage = 0; stage + 1 < s; ++stage)
        if (!IDdiShaderStageBuildStage(target, stage, records[stage], data, &alphaRef))
        {
            data->SetCount(start);
            return false;
        }
    if (!IDdiShaderStageBuildRenderStates(last, materialFlags, data, alphaRef))
    {
        data->SetCount(start);
        return false;
    }
    (*data)[flagsAt] |= flags;
    return true;
}

// Expects passCount to be 0 on entry. It is set only once the source reports its last pass, so an
// early return leaves it at 0 even when earlier passes have already put words in the data.
void DdiPassCompile(const DdiStageTarget& target, uint32_t budget, uint32_t maxTextureStages,
                    DdiPassStagesProc stages, void* source, DdiStagePasses* out)
{
    for (uint32_t pass = 0; pass < SHADER_MAX_PASSES && !out->passCount; ++pass)
    {
        out->stageCount[pass] = budget < DDI_PASS_MAX_RECORDS ? budget : DDI_PASS_MAX_RECORDS - 1;
        out->stateOffset[pass] = out->data.Count();
        for (;;)
        {
            DdiStageDef records[DDI_PASS_MAX_RECORDS];
            uint32_t materialFlags = 0, layerMask = 0;
            int lastPass = 0;
            if (out->stageCount[pass] < 2 ||
                !stages(source, pass, out->stageCount, records, &materialFlags, &layerMask, &lastPass))
                return;
            ASSERT_TEXT(out->stageCount[pass] <= SHADER_MAX_PASSES, "m_stageCount[pass] <= SHADER_MAX_STAGES");
            out->layerMask |= layerMask;
            const uint32_t s = out->stageCount[pass];
            // The last record takes no texture stage. With a limit of 4, counts of 7 and 6 are
            // turned down without a build and 5 is the first one tried.
            if (s - 1 <= maxTextureStages && DdiPassBuild(target, pass, records, s, materialFlags, &out->data))
            {
                if (lastPass)
                    out->passCount = pass + 1;
                break;
            }
            --out->stageCount[pass];
            ASSERT_TEXT(out->stateOffset[pass] <= out->data.Count(), "count <= this->m_count");
            out->data.SetCount(out->stateOffset[pass]);
        }
    }
}

// The core answers with its record count in the entry of the pass it was asked for.
bool DdiPassCoreStages(void* core, uint32_t pass, uint32_t* stageCounts, DdiStageDef* records,
                       uint32_t* materialFlags, uint32_t* layerMask, int* lastPass)
{
    const DdiPassCore& from = *(const DdiPassCore*)core;
    if (!from.callbacks->shaderGetPass || pass >= SHADER_MAX_PASSES)
        return false;
    // The callback works on a copy, so only the entry of this pass can change for the caller, and
    // later passes read as 0.
    uint32_t counts[SHADER_MAX_PASSES] = {};
    for (uint32_t p = 0; p <= pass; ++p)
        counts[p] = stageCounts[p];
    uint32_t last = 0;
    const int ok = ((DdiShaderGetPassProc)from.callbacks->shaderGetPass)(
        from.shaderId, pass, counts, records, materialFlags, layerMask, &last);
    stageCounts[pass] = counts[pass] < DDI_PASS_MAX_RECORDS ? counts[pass] : DDI_PASS_MAX_RECORDS - 1;
    *lastPass = last != 0;
    return ok != 0;
}

DdiPassView DdiPassGet(const DdiStagePasses& passes, uint32_t pass)
{
    ASSERT(pass < passes.passCount);
    // With 3 stages the sources start at word 3, the layers at 6, the transforms at 9 and the
    // blocks at 12. The view points into the data array and is good only while that array is
    // neither resized nor freed.
    const uint32_t* at = passes.data.Ptr() + passes.stateOffset[pass];
    const unsigned s = passes.stageCount[pass];
    DdiPassView view;
    view.bufferOp = at[0];
    view.passFlags = at[1];
    view.lightingInputs = at[2];
    view.stageCount = s;
    view.texCoordSources = at + 3;
    view.layers = at + 3 + s;
    view.transforms = at + 3 + 2 * s;
    view.blocks = at + 3 + 3 * s;
    return view;
}
