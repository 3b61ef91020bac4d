// The shader cache on a real context: precompiled shaders translated and drawn, the magenta
// defaults for a shader that does not translate, one entry per flip and projected masks, and the
// program table's sampler units and uniform locations.
#include "Engine/Gr/Gles3/GlShaderCache.h"
#include "Engine/Gr/Gles3/GlState.h"

#include "Base/Rtl/Log.h"
#include "Engine/Gr/GrFvf.h"
#include "Tests/Engine/Gr/Gles3/GlesFixture.h"
#include "Tests/Support/Gr/D3dTokens.h"

#include <GLES3/gl3.h>
#include <cstring>
#include <string>

namespace
{

using namespace d3dtok;

// vs_2_0: oPos = v0 (position).
const std::vector<uint32_t> s_vsPassThrough = {0xFFFE0200, I2(31, 2), 0x80000000u, D(INPUT, 0),
                                               I2(1, 2), D(RASTOUT, 0), S(INPUT, 0), END};
// vs_2_0: oPos = v0, oT0 = v1 (texture set 0).
const std::vector<uint32_t> s_vsTextured = {0xFFFE0200, I2(31, 2), 0x80000000u, D(INPUT, 0),
                                            I2(31, 2), 0x80000005u, D(INPUT, 1),
                                            I2(1, 2), D(RASTOUT, 0), S(INPUT, 0),
                                            I2(1, 2), D(6, 0), S(INPUT, 1), END};
// ps_2_0: oC0 = c0, the constant "tint".
const std::vector<uint32_t> s_psTint = {0xFFFF0200, I2(1, 2), D(COLOROUT, 0), S(CONST, 0), END};
// ps_2_0: oC0 = texld(t0, s0).
const std::vector<uint32_t> s_psSample = {0xFFFF0200, I2(31, 2), 0x80000000u, D(TEX, 0),
                                          I2(31, 2), 0x80000000u | 2u << 27, D(SAMPLER, 0),
                                          I2(66, 3), D(TEMP, 0), S(TEX, 0), S(SAMPLER, 0),
                                          I2(1, 2), D(COLOROUT, 0), S(TEMP, 0), END};

GlShaderRecordDesc Desc(bool pixel, const std::vector<uint32_t>& tokens, const char* const* names = nullptr,
                        const uint32_t* registers = nullptr, unsigned constCount = 0)
{
    return {pixel, tokens.data(), (unsigned)tokens.size(), constCount, names, registers};
}

std::string Source(uint32_t shader)
{
    char text[8192] = {};
    glGetShaderSource(shader, sizeof(text), nullptr, text);
    return text;
}

bool Logged(LogQueue* log, const char16_t* text)
{
    int severity = 0;
    bool found = false;
    while (const char16_t* line = LogQueueRead(log, &severity))
        found = found || std::u16string(line).find(text) != std::u16string::npos;
    return found;
}

} // namespace

class GlShaderCacheTest : public GlesDeviceTest
{
protected:
    void SetUp() override { ASSERT_EQ(Open(), DDI_OK); }
    void TearDown() override
    {
        glDeleteBuffers(1, &m_quad);
        glDeleteVertexArrays(1, &m_array);
        m_cache.reset();
        GlesDeviceTest::TearDown();
    }
    // Two triangles over the whole target, positions at attribute 0, clockwise as seen (the front
    // under the default cull mode).
    void DrawQuad(uint32_t program)
    {
        const float corners[] = {-1, -1, 0, -1, 1, 0, 1, -1, 0, 1, 1, 0};
        glGenVertexArrays(1, &m_array);
        glBindVertexArray(m_array);
        glGenBuffers(1, &m_quad);
        glBindBuffer(GL_ARRAY_BUFFER, m_quad);
        glBufferData(GL_ARRAY_BUFFER, sizeof(corners), corners, GL_STATIC_DRAW);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 12, nullptr);
        glUseProgram(program);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        glBindVertexArray(0);
    }
    // Whether every pixel read back has this RGB.
    bool Every(uint8_t r, uint8_t g, uint8_t b)
    {
        GlesPixels pixels;
        if (!ReadPixels(&pixels))
            return false;
        for (size_t i = 0; i < pixels.bytes.size(); i += 4)
            if (pixels.bytes[i] != r || pixels.bytes[i + 1] != g || pixels.bytes[i + 2] != b)
                return false;
        return true;
    }

    std::unique_ptr<CGlShaderCache> m_cache = std::make_unique<CGlShaderCache>();
    GLuint m_array = 0, m_quad = 0;
};

TEST_F(GlShaderCacheTest, UntranslatableShaderDrawsMagenta)
{
    ASSERT_EQ(Clear(1, 0xFF000000), DDI_OK);
    const std::vector<uint32_t> bad = {0xFFFF0200, I2(0x77, 1), D(TEMP, 0), END};
    LogQueue* log = LogQueueCreate(0);
    const uint32_t id = m_cache->AddShader(Desc(true, bad));
    const uint32_t fragment = m_cache->GetPixelShader(id, 0, 0);
    EXPECT_EQ(fragment, m_cache->DefaultFragmentShader());
    EXPECT_TRUE(Logged(log, (u"Failed to transpile pixel shader " + std::u16string(1, u'0' + id) + u", using default").c_str()));
    LogQueueDestroy(log);
    const GlProgramRecord* program = m_cache->GetProgram(m_cache->DefaultVertexShader(), fragment);
    ASSERT_NE(program, nullptr);
    EXPECT_EQ(program->program, m_cache->DefaultProgram());
    DrawQuad(program->program);
    EXPECT_TRUE(Every(255, 0, 255));
    // Releasing the record leaves the defaults usable.
    m_cache->ReleaseShader(id);
    EXPECT_TRUE(glIsShader(m_cache->DefaultFragmentShader()));
}

TEST_F(GlShaderCacheTest, PrecompiledShadersDrawWithTheirConstantAtItsCachedLocation)
{
    ASSERT_EQ(Clear(1, 0xFF000000), DDI_OK);
    const char* names[] = {"tint"};
    const uint32_t registers[] = {0 | 1 << 16};
    const uint32_t ps = m_cache->AddShader(Desc(true, s_psTint, names, registers, 1));
    const uint32_t vs = m_cache->AddShader(Desc(false, s_vsPassThrough));
    const uint32_t fragment = m_cache->GetPixelShader(ps, 0, 0);
    const uint32_t vertex = m_cache->GetVertexShader(vs, GR_FVF_POSITION);
    ASSERT_NE(fragment, m_cache->DefaultFragmentShader());
    ASSERT_NE(vertex, m_cache->DefaultVertexShader());
    EXPECT_EQ(m_cache->GetVertexShader(vs, GR_FVF_POSITION), vertex);
    EXPECT_NE(m_cache->GetVertexShader(vs, GR_FVF_POSITION | GR_FVF_DIFFUSE), vertex); // another layout

    const GlProgramRecord* program = m_cache->GetProgram(vertex, fragment);
    ASSERT_NE(program, nullptr);
    EXPECT_EQ(m_cache->GetProgram(vertex, fragment), program);
    const int tint = program->Location("tint");
    ASSERT_GE(tint, 0);
    EXPECT_EQ(program->Location("absent"), -1);
    glUseProgram(program->program);
    const float green[4] = {0.0f, 1.0f, 0.0f, 1.0f};
    glUniform4fv(tint, 1, green);
    // The fragment block every translated shader reads: a block of the reset state.
    CGlState state;
    state.Reset(1.0f);
    DrawQuad(program->program);
    EXPECT_TRUE(Every(0, 255, 0));
    state.Destroy();
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

TEST_F(GlShaderCacheTest, PixelShaderEntriesAreKeyedByTheirMasks)
{
    const uint32_t id = m_cache->AddShader(Desc(true, s_psSample));
    const uint32_t plain = m_cache->GetPixelShader(id, 0, 0);
    const uint32_t flipped = m_cache->GetPixelShader(id, 1, 0);
    ASSERT_NE(plain, m_cache->DefaultFragmentShader());
    ASSERT_NE(flipped, m_cache->DefaultFragmentShader());
    EXPECT_NE(plain, flipped);
    EXPECT_NE(Source(plain), Source(flipped));
    // A material read from a render target first and from a texture later keeps both right.
    EXPECT_EQ(m_cache->GetPixelShader(id, 0, 0), plain);
    EXPECT_EQ(m_cache->GetPixelShader(id, 1, 0), flipped);

    // The variant with the depth comparison is an entry of its own.
    const uint32_t compared = m_cache->GetPixelShader(id, 1, 0, true);
    EXPECT_NE(compared, flipped);
    EXPECT_EQ(m_cache->GetPixelShader(id, 1, 0, true), compared);

    // Samplers and the fragment block are bound once at link.
    const uint32_t vs = m_cache->AddShader(Desc(false, s_vsTextured));
    const GlProgramRecord* program = m_cache->GetProgram(m_cache->GetVertexShader(vs, GR_FVF_POSITION | 0x100), compared);
    ASSERT_NE(program, nullptr);
    {
        GLint unit = -1;
        glGetUniformiv(program->program, glGetUniformLocation(program->program, "s_tex0"), &unit);
        EXPECT_EQ(unit, 0);
        glGetUniformiv(program->program, glGetUniformLocation(program->program, "s_fragmentDepth"), &unit);
        EXPECT_EQ(unit, 8);
        GLint binding = -1;
        glGetActiveUniformBlockiv(program->program, glGetUniformBlockIndex(program->program, "GlFragmentRenderState"),
                                  GL_UNIFORM_BLOCK_BINDING, &binding);
        EXPECT_EQ(binding, 0);
    }
}

TEST_F(GlShaderCacheTest, SharedRecordsAndTheProgramsOfReleasedShaders)
{
    auto solid = [](float r, float g, float b) {
        return std::vector<uint32_t>{0xFFFF0200, I2(81, 5), D(CONST, 0), F(r), F(g), F(b), F(1.0f),
                                     I2(1, 2), D(COLOROUT, 0), S(CONST, 0), END};
    };
    const std::vector<uint32_t> red = solid(1, 0, 0), green = solid(0, 1, 0);
    // Equal content shares one record and its id; the last release frees it.
    const uint32_t first = m_cache->AddShader(Desc(true, red));
    EXPECT_EQ(m_cache->AddShader(Desc(true, red)), first);
    EXPECT_EQ(m_cache->RecordCount(), 1u);
    const uint32_t vs = m_cache->AddShader(Desc(false, s_vsPassThrough));
    const uint32_t vertex = m_cache->GetVertexShader(vs, GR_FVF_POSITION);
    CGlState state;
    state.Reset(1.0f);
    ASSERT_EQ(Clear(1, 0xFF000000), DDI_OK);
    const uint32_t redProgram = m_cache->GetProgram(vertex, m_cache->GetPixelShader(first, 0, 0))->program;
    DrawQuad(redProgram);
    EXPECT_TRUE(Every(255, 0, 0));
    glUseProgram(0); // a program in use is deleted only when it leaves use
    m_cache->ReleaseShader(first);
    EXPECT_EQ(m_cache->RecordCount(), 2u);
    EXPECT_TRUE(glIsProgram(redProgram));
    // The last release deletes the shader and the program linked from it, whose name GL may give
    // to a later shader's program.
    m_cache->ReleaseShader(first);
    EXPECT_EQ(m_cache->RecordCount(), 1u);
    EXPECT_FALSE(glIsProgram(redProgram));

    // The freed id goes to the next shader, which draws its own colour.
    const uint32_t next = m_cache->AddShader(Desc(true, green));
    EXPECT_EQ(next, first);
    glDeleteBuffers(1, &m_quad);
    glDeleteVertexArrays(1, &m_array);
    DrawQuad(m_cache->GetProgram(vertex, m_cache->GetPixelShader(next, 0, 0))->program);
    EXPECT_TRUE(Every(0, 255, 0));
    state.Destroy();
}
