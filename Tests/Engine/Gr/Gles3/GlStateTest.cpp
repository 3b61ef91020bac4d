// State translation on a real context: the fragment block's layout as GL lays it out, and what
// blocks and single sets leave in GL and in the uploaded block.
#include "Engine/Gr/Gles3/GlState.h"

#include "Base/Rtl/Log.h"
#include "Engine/Gr/Ddi/DdiGlsl.h"
#include "Tests/Engine/Gr/Gles3/GlesFixture.h"
#include "Tests/Support/TestSupport.h"

#include <GLES3/gl3.h>
#include <cstring>
#include <string>

namespace
{

// A failed compile is reported with GL's own log but does not stop the test here: the shader name
// is returned all the same, and the caller's check of the link status ends the test.
GLuint CompileShader(GLenum type, const std::string& text)
{
    const GLuint shader = glCreateShader(type);
    const char* source = text.c_str();
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok)
    {
        char log[2048] = {};
        glGetShaderInfoLog(shader, sizeof(log), nullptr, log);
        ADD_FAILURE() << log;
    }
    return shader;
}

// Maps the buffer that GL holds, so the tests compare what was really uploaded and not a copy kept
// on the CPU side. If the mapping fails, the block comes back as all zeros.
GlFragmentRenderState UploadedBlock(const CGlState& state)
{
    GlFragmentRenderState block = {};
    // This changes only the general uniform buffer binding. The indexed binding points, which
    // shaders read through, keep what they had.
    glBindBuffer(GL_UNIFORM_BUFFER, state.UniformBuffer());
    const void* mapped = glMapBufferRange(GL_UNIFORM_BUFFER, 0, sizeof(block), GL_MAP_READ_BIT);
    if (mapped)
        memcpy(&block, mapped, sizeof(block));
    glUnmapBuffer(GL_UNIFORM_BUFFER);
    return block;
}

// Looks for the text as a part of any waiting line. The loop reads on after a match until the
// queue is empty, so a later call on the same queue finds only lines logged in between.
bool StateLogged(LogQueue* log, const char16_t* text)
{
    int severity = 0;
    bool found = false;
    while (const char16_t* line = LogQueueRead(log, &severity))
        found = found || std::u16string(line).find(text) != std::u16string::npos;
    return found;
}

// Asks the sampler object itself, so the answer does not depend on which sampler is bound to the
// unit at the time.
GLint SamplerParam(const CGlState& state, unsigned unit, GLenum name)
{
    GLint value = 0;
    glGetSamplerParameteriv(state.Sampler(unit), name, &value);
    return value;
}

} // namespace

class GlStateTest : public GlesDeviceTest
{
protected:
    void SetUp() override
    {
        // A failed open returns from here, so the reset is not run without a device.
        ASSERT_EQ(Open(), DDI_OK);
        m_state.Reset(1.0f);
    }
    void TearDown() override
    {
        // The state is destroyed ahead of the base teardown, while the device opened in SetUp is
        // still there for its GL calls.
        m_state.Destroy();
        GlesDeviceTest::TearDown();
    }
    CGlState m_state;
};

// Compares the C++ struct with the block GL builds from the shader text, in total size and in the
// offset of five members. The struct is uploaded as raw bytes, so a member that sits elsewhere in
// GL would be read from the wrong place.
TEST_F(GlStateTest, FragmentBlockMatchesTheLayoutGlGivesIt)
{
    const std::string vertex = "#version 300 es\nvoid main() { gl_Position = vec4(0.0); }\n";
    const std::string fragment = std::string("#version 300 es\nprecision highp float;\n") + g_ddiGlslFragmentBlock +
                                 "out vec4 o;\nvoid main() {\n"
                                 "  o = gr_fragmentRenderState.textureFactor + gr_fragmentRenderState.fogColor +\n"
                                 "      gr_fragmentRenderState.samplerBiases[1] + gr_fragmentRenderState.bumpEnvMat[7] +\n"
                                 "      gr_fragmentRenderState.discardSettings;\n}\n";
    const GLuint program = glCreateProgram();
    glAttachShader(program, CompileShader(GL_VERTEX_SHADER, vertex));
    glAttachShader(program, CompileShader(GL_FRAGMENT_SHADER, fragment));
    glLinkProgram(program);
    GLint linked = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    ASSERT_TRUE(linked);

    // GL looks blocks and their members up by the block's name; gr_fragmentRenderState, the
    // instance name, exists only inside the shader text.
    const GLuint block = glGetUniformBlockIndex(program, "GlFragmentRenderState");
    ASSERT_NE(block, GL_INVALID_INDEX);
    GLint size = 0;
    glGetActiveUniformBlockiv(program, block, GL_UNIFORM_BLOCK_DATA_SIZE, &size);
    EXPECT_EQ(size, (GLint)sizeof(GlFragmentRenderState));

    const char* names[] = {"GlFragmentRenderState.textureFactor", "GlFragmentRenderState.fogColor",
                           "GlFragmentRenderState.samplerBiases[0]", "GlFragmentRenderState.bumpEnvMat[0]",
                           "GlFragmentRenderState.discardSettings"};
    const size_t offsets[] = {offsetof(GlFragmentRenderState, textureFactor), offsetof(GlFragmentRenderState, fogColor),
                              offsetof(GlFragmentRenderState, samplerBiases),
                              offsetof(GlFragmentRenderState, bumpEnvMat),
                              offsetof(GlFragmentRenderState, discardSettings)};
    GLuint indices[5];
    glGetUniformIndices(program, 5, names, indices);
    GLint got[5] = {};
    // An unknown name yields GL_INVALID_INDEX. It has to be caught before the offset query, which
    // would fail on it and leave the zeros of got, a value that passes for a member at offset 0.
    for (int i = 0; i < 5; ++i)
        ASSERT_NE(indices[i], GL_INVALID_INDEX) << names[i];
    glGetActiveUniformsiv(program, 5, indices, GL_UNIFORM_OFFSET, got);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ((size_t)got[i], offsets[i]) << names[i];
    glDeleteProgram(program);
}

// Pins the values that stand for "off": -1 in the fog colour, and 0 with a reference of -1 in the
// discard settings. Later tests expect the same values when fog or alpha test is switched off
// again.
TEST_F(GlStateTest, ResetLeavesDefaultsInTheBlockAndOnTheSamplers)
{
    const GlFragmentRenderState block = UploadedBlock(m_state);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(block.textureFactor[i], 1.0f);
        EXPECT_EQ(block.fogColor[i], -1.0f);
    }
    EXPECT_EQ(block.discardSettings[0], 0.0f);
    EXPECT_EQ(block.discardSettings[1], -1.0f);
    GLint binding = 0;
    // Reads indexed binding point 0, which the bind in UploadedBlock does not touch, so the result
    // shows what the reset itself bound.
    glGetIntegeri_v(GL_UNIFORM_BUFFER_BINDING, 0, &binding);
    EXPECT_EQ((GLuint)binding, m_state.UniformBuffer());
    EXPECT_EQ(SamplerParam(m_state, 0, GL_TEXTURE_MIN_FILTER), GL_NEAREST); // point, no mip filter
    EXPECT_EQ(SamplerParam(m_state, 7, GL_TEXTURE_WRAP_S), GL_REPEAT);
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

// The steps share one state object and build on each other, so their order matters: the second
// block is only meaningful after the first has changed the defaults.
TEST_F(GlStateTest, BlocksAndSingleSetsReachGlAndTheUniformBlock)
{
    LogQueue* log = LogQueueCreate(0);
    // Alpha test on, reference 0x80, less-equal; source and destination blend; no culling.
    const uint32_t renderBlock[] = {(1u << 15) | (1u << 19) | (1u << 20) | (1u << 22) | (1u << 24) | (1u << 25), 0,
                                    1, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, D3DCULL_NONE, 0x80, D3DCMP_LESSEQUAL};
    // The eight words are two mask words and one value for each set bit, in rising bit order: bit
    // 15 takes 1, bit 19 the source blend, and so on up to bit 25, which takes D3DCMP_LESSEQUAL,
    // the 4 in the logged line.
    m_state.ApplyRenderStates(8, renderBlock);
    EXPECT_TRUE(StateLogged(log, u"Alpha function 0x4 not implemented"));
    GlFragmentRenderState block = UploadedBlock(m_state);
    EXPECT_EQ(block.discardSettings[0], 1.0f);
    // The reference byte is scaled to the 0 to 1 range of a shader's alpha: 0x80 is 128, and 128 /
    // 255 is about 0.502.
    EXPECT_FLOAT_EQ(block.discardSettings[1], 128.0f / 255.0f);
    GLint value = 0;
    glGetIntegerv(GL_BLEND_SRC_RGB, &value);
    EXPECT_EQ(value, GL_SRC_ALPHA);
    glGetIntegerv(GL_BLEND_DST_RGB, &value);
    EXPECT_EQ(value, GL_ONE_MINUS_SRC_ALPHA);
    EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));

    // The next block without them: alpha test off again, culling back to its default (the faces
    // seen counter-clockwise culled: GL's back faces, as its front faces are the clockwise ones).
    const uint32_t empty[] = {0, 0};
    // Two words are the masks alone, with no values after them. A block is complete in itself:
    // states it does not name return to their defaults instead of keeping the last block's values.
    m_state.ApplyRenderStates(2, empty);
    block = UploadedBlock(m_state);
    EXPECT_EQ(block.discardSettings[0], 0.0f);
    EXPECT_EQ(block.discardSettings[1], -1.0f);
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
    glGetIntegerv(GL_CULL_FACE_MODE, &value);
    EXPECT_EQ(value, GL_BACK);
    glGetIntegerv(GL_FRONT_FACE, &value);
    EXPECT_EQ(value, GL_CW);

    // Fog through the owned single states.
    m_state.SetOneRenderState(D3DRS_FOGCOLOR, 0xFF808080);
    m_state.SetOneRenderState(28, 1);
    // The colour was set while fog was still off, yet it must appear once state 28 is 1. Each 0x80
    // channel becomes 128 / 255.
    block = UploadedBlock(m_state);
    for (int i = 0; i < 3; ++i)
        EXPECT_FLOAT_EQ(block.fogColor[i], 128.0f / 255.0f);
    EXPECT_EQ(block.fogColor[3], 1.0f);
    m_state.SetOneRenderState(28, 0);
    EXPECT_EQ(UploadedBlock(m_state).fogColor[0], -1.0f);
    // A texture factor of zero right after the reset still reaches the block.
    m_state.SetOneRenderState(60, 0);
    // The reset left 1.0 here, so 0.0 proves that the set was not skipped as no change.
    EXPECT_EQ(UploadedBlock(m_state).textureFactor[0], 0.0f);
    EXPECT_EQ(m_state.GetRenderState(60), 0u);
    LogQueueDestroy(log);
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

TEST_F(GlStateTest, SamplerBlocksSetFiltersWrapsAndBiases)
{
    LogQueue* log = LogQueueCreate(0);
    float bias = -0.5f;
    uint32_t biasWord;
    // The sampler block carries the bias as the float's bit pattern. Converting the value instead
    // would turn -0.5 into 0.
    memcpy(&biasWord, &bias, 4);
    // ADDRESSU 4 (border), ADDRESSV 5 (mirror once), MINFILTER linear, MIPFILTER point, bias.
    const uint32_t samplerBlock[] = {(1u << 1) | (1u << 2) | (1u << 6) | (1u << 7) | (1u << 8), 4, 5, 2, 1, biasWord};
    // Sampler blocks have a single mask word, so five values make six words. The first argument is
    // the unit, 5.
    m_state.ApplySamplerStates(5, 6, samplerBlock);
    // GL joins both filters in one parameter: linear minification (2) with point mip filter (1)
    // gives GL_LINEAR_MIPMAP_NEAREST.
    EXPECT_EQ(SamplerParam(m_state, 5, GL_TEXTURE_MIN_FILTER), GL_LINEAR_MIPMAP_NEAREST);
    EXPECT_EQ(SamplerParam(m_state, 5, GL_TEXTURE_WRAP_S), GL_CLAMP_TO_EDGE);
    EXPECT_EQ(SamplerParam(m_state, 5, GL_TEXTURE_WRAP_T), GL_CLAMP_TO_EDGE);
    EXPECT_TRUE(StateLogged(log, u"unsupported DX texture address mode 0x5, using GL_CLAMP_TO_EDGE"));
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
    // Biases are packed four to a vector: unit 5 is vector 5 / 4 = 1, component 5 % 4 = 1.
    EXPECT_EQ(UploadedBlock(m_state).samplerBiases[1][1], -0.5f);
    // Untouched units keep their defaults.
    EXPECT_EQ(SamplerParam(m_state, 4, GL_TEXTURE_WRAP_S), GL_REPEAT);

    // Only the mip filter changes: the minification filter is taken from the shadow.
    const uint32_t mipOnly[] = {(1u << 6) | (1u << 7), 2, 2};
    m_state.ApplySamplerStates(5, 3, mipOnly);
    EXPECT_EQ(SamplerParam(m_state, 5, GL_TEXTURE_MIN_FILTER), GL_LINEAR_MIPMAP_LINEAR);
    EXPECT_EQ(SamplerParam(m_state, 5, GL_TEXTURE_WRAP_S), GL_REPEAT); // dropped states go back
    // The bias bit is missing from the second block, so the bias returns to 0 just as the wrap
    // mode returns to repeat.
    EXPECT_EQ(UploadedBlock(m_state).samplerBiases[1][1], 0.0f);
    LogQueueDestroy(log);
}
