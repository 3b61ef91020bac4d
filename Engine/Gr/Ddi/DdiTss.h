// Fragment shaders from texture-stage states: the OpenGL ES back end's stand-in for fixed-function
// texture stages. A material pass's packed stage blocks (DdiStage.h) and a few masks become one
// GLSL ES 3.00 fragment shader that evaluates each stage's colour and alpha operation in order
// and ends with the fragment epilogue (alpha test, depth test, fog) that translated shaders share
// (DdiGlsl.h). A cache keeps one compiled shader per distinct request, compared field by field.
//
// Building never fails: unsupported operations and arguments degrade to the stage's own sample or
// white with a Debug log line. Compiling goes through the back end's IDdiShaderCompiler. Render
// thread only; the cache is not locked. A stage's texture is sampled only when the stage reads it.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Hash.h"
#include "Engine/Gr/Ddi/DdiGlsl.h"

struct DdiTssRequest
{
    uint32_t layerMask;     // bit t: coordinate t sampled with y flipped
    uint32_t projectedMask; // bit t: coordinate t divided by its w
    uint32_t lightingInput; // bit 0: the vertex delivers colour 0
    uint32_t passFlags;     // 0x1000: lookups shifted by half a texel
    unsigned wordCount;
    const uint32_t* words;  // per stage a texture-stage block, then a sampler block
    uint32_t depthCompare;  // 1: the variant with the depth comparison (DdiGlsl.h)
};

constexpr unsigned DDI_TSS_MAX_STAGES = 7;

// Writes the fragment shader text of a request into *text (cleared first).
void GlShaderGenTssText(const DdiTssRequest& request, CDdiText* text);
// Builds and compiles; the compiler's shader, or 0.
uint32_t GlShaderGenTssFragmentShader(IDdiShaderCompiler* compiler, const DdiTssRequest& request);

// The cache key hash: the runtime's byte hash over the words, then the four bytes of each mask
// (layer, projected, lighting input, pass flags) and of the depth-compare word, lowest byte first.
uint32_t DdiTssHash(const DdiTssRequest& request);

class CDdiTssCache
{
public:
    // defaultShader stands for every request whose shader does not compile.
    CDdiTssCache(IDdiShaderCompiler* compiler, uint32_t defaultShader);
    ~CDdiTssCache();
    CDdiTssCache(const CDdiTssCache&) = delete;
    CDdiTssCache& operator=(const CDdiTssCache&) = delete;

    uint32_t Get(const DdiTssRequest& request);
    unsigned Count() const { return m_count; }

private:
    // Every field that goes into the hash takes part in the comparison.
    struct Key
    {
        uint32_t layerMask, projectedMask, lightingInput, passFlags, depthCompare;
        unsigned wordCount;
        const uint32_t* words;
        bool operator==(const Key& other) const;
    };
    struct Entry : Key
    {
        THashLink link;
        uint32_t shader;
    };
    IDdiShaderCompiler* m_compiler;
    uint32_t m_default;
    THash<Entry, Key> m_entries;
    unsigned m_count = 0;
};

inline uint32_t GlShaderCacheGetStageFragmentShader(CDdiTssCache* cache, const DdiTssRequest& request)
{
    return cache->Get(request);
}
