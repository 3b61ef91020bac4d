// The plain scenes drawn by the back end's own pieces (a texture made through command 33, buffers
// under the allocator with a vertex array, precompiled shaders translated by the cache, the
// samplers and fragment block of the state translation) and read back through command 16,
// against the pictures of the reference program (scripts/make-gles-goldens): each channel within
// 2, at most 0.5% of the pixels beyond.
#include "Engine/Gr/Gles3/GlBuffer.h"
#include "Engine/Gr/Gles3/GlShaderCache.h"
#include "Engine/Gr/Gles3/GlStagePass.h"
#include "Engine/Gr/Gles3/GlState.h"

#include "Engine/Gr/GrFvf.h"
#include "Tests/Engine/Gr/Gles3/GlesFixture.h"
#include "Tests/Support/Gles/GlesScenes.h"
#include "Tests/Support/Gr/D3dTokens.h"

#include <GLES3/gl3.h>
#include <cstring>

namespace
{

using namespace d3dtok;

// vs_2_0: oPos = v0, oT0 = v1; ps_2_0: oC0 = texld(t0, s0).
const std::vector<uint32_t> s_vs = {0xFFFE0200, I2(31, 2), 0x80000000u, D(1, 0), I2(31, 2), 0x80000005u, D(1, 1),
                                    I2(1, 2), D(4, 0), S(1, 0), I2(1, 2), D(6, 0), S(1, 1), 0xFFFF};
const std::vector<uint32_t> s_ps = {0xFFFF0200, I2(31, 2), 0x80000000u, D(3, 0), I2(31, 2), 0x80000000u | 2u << 27,
                                    D(10, 0), I2(66, 3), D(0, 0), S(3, 0), S(10, 0), I2(1, 2), D(8, 0), S(0, 0), 0xFFFF};

// The core's stage records of the scene: select the texture of layer 0 on coordinate set 0, then
// the blend record of an opaque material.
bool ISceneStages(void*, uint32_t pass, uint32_t* stageCounts, DdiStageDef* records, uint32_t* materialFlags,
                  uint32_t* layerMask, int* lastPass)
{
    stageCounts[pass] = 2;
    records[0] = {0x1, 0, 16, 0, 0, 0, -1, 0, 0};
    records[1] = {0, 0, 0, 0, -1, -1, -1, -1, -1};
    *materialFlags = 0x4;
    *layerMask = 0;
    *lastPass = 1;
    return true;
}

} // namespace

class GlGoldenTest : public GlesDeviceTest
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(Open(), DDI_OK);
        GlesFakeSceneTexture(1);
    }
    void TearDown() override
    {
        IDdiBufferDestroyAll(m_allocator, &m_buffers);
        IGlBufferDeleteArrays(&m_buffers, &m_array, 1);
        m_cache.reset();
        m_state.Destroy();
        GlesDeviceTest::TearDown();
    }

    // Draws the scene with the pieces and compares it with its golden picture; with `stagePass`
    // the fragment shader and states come from a compiled stage-shader pass instead of a
    // precompiled pixel shader.
    void DrawAndCompare(unsigned scene, bool stagePass = false)
    {
        ASSERT_EQ(Clear(1, GLES_SCENE_CLEAR), DDI_OK);
        CDdiWriter writer;
        writer.Add<DdiCmdTexturesUsed>(DDI_CMD_TEXTURES_USED, 4)->count = 1;
        writer.Patch(12, 1u << 1);
        ASSERT_EQ(Run(writer), DDI_OK); // made and bound on unit 0

        m_state.Reset(1.0f);
        if (GlesSceneAlphaTest(scene))
        {
            const uint32_t alphaTest[] = {(1u << 15) | (1u << 24) | (1u << 25), 0, 1, GLES_SCENE_ALPHA_REF, 7};
            m_state.ApplyRenderStates(5, alphaTest);
        }
        const uint32_t fvf = GR_FVF_POSITION | 0x100; // position and one texture set
        const uint32_t vs = m_cache->AddShader({false, s_vs.data(), (unsigned)s_vs.size(), 0, nullptr, nullptr});
        const uint32_t ps = m_cache->AddShader({true, s_ps.data(), (unsigned)s_ps.size(), 0, nullptr, nullptr});
        uint32_t fragment = m_cache->GetPixelShader(ps, 0, 0);
        if (stagePass)
        {
            DdiStagePasses passes;
            DdiPassCompile({0, 0, 0, 0, nullptr, 0}, 7, 7, ISceneStages, nullptr, &passes);
            ASSERT_EQ(passes.passCount, 1u);
            fragment = GlStagePassApply(&m_state, m_cache.get(), DdiPassGet(passes, 0), passes.layerMask, false, 0)
                           .fragmentShader;
            ASSERT_NE(fragment, m_cache->DefaultFragmentShader());
        }
        const GlProgramRecord* program = m_cache->GetProgram(m_cache->GetVertexShader(vs, fvf), fragment);
        ASSERT_NE(program, nullptr);

        glGenVertexArrays(1, &m_array.array);
        m_buffers.BindArray(m_array.array);
        const std::vector<float> vertices = GlesSceneVertices();
        const std::vector<uint16_t> indices = GlesSceneIndices();
        DdiBufferAlloc* vertexAlloc = IDdiBufferAlloc(m_allocator, &m_buffers, true, 20, 4, false);
        vertexAlloc->fvf = fvf;
        memcpy(IGlBufferLock(m_allocator, vertexAlloc), vertices.data(), vertices.size() * 4);
        IGlBufferUpload(vertexAlloc);
        DdiBufferAlloc* indexAlloc = IDdiBufferAlloc(m_allocator, &m_buffers, false, 2, 6, false);
        memcpy(IGlBufferLock(m_allocator, indexAlloc), indices.data(), indices.size() * 2);
        IGlBufferUpload(indexAlloc);
        IGlBufferBind(&m_buffers, m_allocator, &m_array, vertexAlloc, indexAlloc);
        uint32_t first = 0, count = 0;
        IDdiBufferGetRange(indexAlloc, &first, &count);
        glUseProgram(program->program);
        glDrawElements(GL_TRIANGLES, (GLsizei)count, GL_UNSIGNED_SHORT, (const void*)(uintptr_t)(first * 2));
        EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);

        ExpectGolden(GlesSceneFile(scene));
    }

    CGlState m_state;
    CGlBufferDevice m_buffers;
    DdiBufferAllocator* m_allocator = IDdiBufferCreateAllocator();
    GlGeosetArray m_array = {};
    std::unique_ptr<CGlShaderCache> m_cache = std::make_unique<CGlShaderCache>();
};

TEST_F(GlGoldenTest, TexturedQuadMatchesTheReference) { DrawAndCompare(GLES_SCENE_TEXTURED); }

TEST_F(GlGoldenTest, AlphaTestMatchesTheReference) { DrawAndCompare(GLES_SCENE_ALPHA_TEST); }

TEST_F(GlGoldenTest, StagePassTexturedQuadMatchesTheReference) { DrawAndCompare(GLES_SCENE_TEXTURED_LINEAR, true); }
