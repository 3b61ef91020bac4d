// The shader assembler: a sample text, assembled by the build, against the same programs spelled
// with the test-side token encoder; its material file read back with the back ends' block reader;
// its programs through the translator and both GLSL compilers; and texts with mistakes, which
// must stop the tool with the line at fault.
#include "Tests/Tools/ShaderAsm/ShaderAsmSample.h"

#include "Engine/Gr/Ddi/DdiDx9s.h"
#include "Engine/Gr/Ddi/DdiGlsl.h"
#include "Tests/Engine/Gr/Ddi/GlslCheck.h"
#include "Tests/Support/Gr/D3dTokens.h"
#include "Tests/Support/TestSupport.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace
{

using namespace d3dtok;

// Takes the array by reference so its bound travels with it. The comparison then covers the whole
// generated array, and a surplus or missing word at the end shows as a difference in length.
template <size_t N>
std::vector<uint32_t> IWords(const uint32_t (&words)[N])
{
    return std::vector<uint32_t>(words, words + N);
}

// Builds the word byte by byte, lowest first, so neither the host's byte order nor the alignment
// of `at` matters.
uint32_t ILe32(const uint8_t* at)
{
    // The top byte is made unsigned before the shift, since a value of 0x80 or more moved up by 24
    // would reach the sign bit of an int.
    return at[0] | at[1] << 8 | at[2] << 16 | (uint32_t)at[3] << 24;
}

// The second argument of I2 counts the words that follow the instruction token: the first
// instruction announces 5, one destination and four floats. Swizzles hold two bits per component,
// lowest pair first, so 0x1B picks w, z, y, x, the reverse of 0xE4.
const std::vector<uint32_t> s_expectedVs = Cat({
    {0xFFFE0200},
    {I2(81, 5), D(CONST, 5), F(0.5f), F(1.0f), F(0.0f), F(2.0f)},
    Dcl(0, 0, D(INPUT, 0)),
    Dcl(5, 1, D(INPUT, 1)),
    {I2(20, 3), D(RASTOUT, 0), S(INPUT, 0), S(CONST, 0)},
    {I2(4, 4), D(OUTPUT, 0, 0x3), S(INPUT, 1, 0x01), S(CONST, 4), S(CONST, 5, REP_X, 1)},
    {I2(1, 2), D(ATTROUT, 0), S(CONST, 5, 0x1B)},
    {END},
});

// Register 1 is filled in two steps, mask 0x7 for x, y and z and mask 0x8 for w, so the final move
// to the colour output reads four written components.
const std::vector<uint32_t> s_expectedPs = Cat({
    {0xFFFF0200},
    {I2(31, 2), 0x80000000u, D(TEX, 0)},
    DclSampler(2, 0),
    {I2(66, 3), D(TEMP, 0), S(TEX, 0), S(SAMPLER, 0)},
    {I2(5, 3), D(TEMP, 1, 0x7, 1u << 20), S(TEMP, 0, 0xE4, 4), S(CONST, 0, REP_W)},
    {I2(1, 2), D(TEMP, 1, 0x8), S(TEMP, 0, 0xE4, 1)},
    {I2(1, 2), D(COLOROUT, 0), S(TEMP, 1)},
    {END},
});

// Runs the tool on `text`; answers its exit status and sets *output to what it printed.
int IAssemble(const std::string& text, std::string* output)
{
    TempDir dir;
    const std::string input = dir.Path() + "/bad.vsa";
    WriteFileBytes(input, text);
    const int status = RunProgram({VY_SHADER_ASM, input, dir.Path() + "/bad.h"}, {}, "", output, 10000);
    // A tool that died from a signal answers -1, so a crash cannot pass for the exit status 1 that
    // the mistakes below expect.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

TEST(ShaderAsm, ProgramsMatchTheTokenEncoding)
{
    EXPECT_EQ(IWords(g_shaderSampleVs), s_expectedVs);
    EXPECT_EQ(IWords(g_shaderSamplePs), s_expectedPs);
    // A constant of four registers holds four places in the register-ordered name list.
    ASSERT_EQ(g_shaderSampleVsConstCount, 5u);
    EXPECT_STREQ(g_shaderSampleVsConsts[0], "grWorldViewProj");
    EXPECT_STREQ(g_shaderSampleVsConsts[3], "");
    EXPECT_STREQ(g_shaderSampleVsConsts[4], "uvScale");
    // The list ends with a null behind its five places, so it can be walked without the count.
    // Constant 5 gets its values inside the program and has no place here.
    EXPECT_EQ(g_shaderSampleVsConsts[5], nullptr);
}

TEST(ShaderAsm, MaterialFileCarriesHeaderAndTechniques)
{
    const uint8_t* file = g_shaderSampleMaterial;
    ASSERT_EQ(memcmp(file, "AMAT", 4), 0);
    ASSERT_EQ(memcmp(file + 8, "GRMT", 4), 0);
    // The length is pinned because the next chunk is found by stepping over it: the data starts at
    // byte 16, so with 24 bytes the back end's chunk starts at byte 40.
    ASSERT_EQ(ILe32(file + 12), 24u);
    const uint8_t* header = file + 16;
    EXPECT_EQ(header[1], 2); // textures
    EXPECT_EQ(header[2], 2); // texture slots
    EXPECT_EQ(header[3], 3); // sort code
    EXPECT_EQ(header[6] | header[7] << 8, 0x2); // texture 1 is a cube
    EXPECT_EQ(ILe32(header + 8), 3u);

    const uint8_t* chunk = header + 24;
    ASSERT_EQ(memcmp(chunk, "DX9S", 4), 0);
    // The stored length leaves out the tag and the length word itself, hence the 8. The check
    // below then proves that this chunk ends exactly where the file does.
    const size_t bytes = 8 + ILe32(chunk + 4);
    ASSERT_EQ(chunk + bytes, file + sizeof(g_shaderSampleMaterial));
    DdiDx9sBlock block;
    ASSERT_TRUE(DdiDx9sValidate(chunk, bytes, 1, &block));
    ASSERT_EQ(block.techniqueCount, 2u);
    ASSERT_EQ(block.shaderCount, 2u);

    const uint8_t* high = DdiDx9sTechnique(block, 0);
    EXPECT_STREQ(DdiDx9sTechniqueName(high), "high");
    ASSERT_EQ(DdiDx9sPassCount(high), 1u);
    // Two unlike values, so that the stage map shows which material slot each stage took.
    const uint32_t slots[2] = {7, 9};
    const DdiDx9sMaterial material = {0, 2, slots, 0};
    DdiDx9sPassRecord pass;
    DdiDx9sBuildPass(block, DdiDx9sPass(high, 0), material, &pass);
    // Shaders are entered as passes first name them: the pixel program, then the vertex one.
    EXPECT_EQ(pass.pixelShader, 0u);
    EXPECT_EQ(pass.vertexShader, 1u);
    ASSERT_EQ(pass.stageCount, 2u);
    // The stages cross over: stage 0 reads slot 1, which holds 9, and stage 1 reads slot 0, which
    // holds 7, with the projection flag added to the value.
    EXPECT_EQ(pass.stageMap[0], 9u);
    EXPECT_EQ(pass.stageMap[1], 7u | DDI_DX9S_PROJECTED);
    // Blending on: source alpha, inverse source alpha.
    const std::vector<uint32_t> states(pass.renderStates.begin(), pass.renderStates.end());
    // The first word has one bit per render state, and after the zero word the values follow in
    // rising bit order: bit 19 takes 5, bit 20 takes 6 and bit 27 takes 1.
    EXPECT_EQ(states, (std::vector<uint32_t>{1u << 19 | 1u << 20 | 1u << 27, 0, 5, 6, 1}));
    // Two samplers: clamp and point, then wrap and linear with linear filtering between levels.
    const std::vector<uint32_t> samplers(pass.samplerWords.begin(), pass.samplerWords.end());
    const uint32_t mask = 1u << 1 | 1u << 2 | 1u << 5 | 1u << 6;
    // The leading 2 counts the samplers. Each then has a mask and one value per set bit, lowest
    // first: 3, 3 for addressing and 1, 1 for filters in the first. The second sets bit 7 as well
    // and so carries five values.
    EXPECT_EQ(samplers, (std::vector<uint32_t>{2, mask, 3, 3, 1, 1, mask | 1u << 7, 1, 1, 2, 2, 2}));

    // Index 1 is the vertex program, as the pass record above showed.
    const DdiDx9sShaderRecord vs = DdiDx9sShaderRecordGet(block, 1);
    // Must hold before the loop, which indexes the expected tokens by the record's own count.
    ASSERT_EQ(vs.tokenCount, s_expectedVs.size());
    for (uint32_t i = 0; i < vs.tokenCount; ++i)
        ASSERT_EQ(DdiDx9sToken(vs, i), s_expectedVs[i]) << i;
    ASSERT_EQ(vs.constCount, 2u);
    EXPECT_STREQ(DdiDx9sConstName(vs, 1), "uvScale");
    // The low half is the first register and the high half the number of registers, so 0 | 4 << 16
    // covers registers 0 to 3 and the next constant starts at 4.
    EXPECT_EQ(DdiDx9sConstRegisters(vs, 0), 0u | 4u << 16);
    EXPECT_EQ(DdiDx9sConstRegisters(vs, 1), 4u | 1u << 16);

    const uint8_t* low = DdiDx9sTechnique(block, 1);
    // The record still holds the first technique's pass, so this also shows that building a pass
    // overwrites the old shaders and stage count.
    DdiDx9sBuildPass(block, DdiDx9sPass(low, 0), material, &pass);
    EXPECT_EQ(pass.vertexShader, DDI_DX9S_NONE);
    EXPECT_EQ(pass.stageCount, 0u);
}

TEST(ShaderAsm, ProgramsTranslateAndCompile)
{
    const char* vsNames[] = {"grWorldViewProj", "uvScale"};
    // Packed as in the material file: first register in the low half, number of registers in the
    // high half.
    const uint32_t vsRegisters[] = {0 | 4u << 16, 4 | 1u << 16};
    const char* psNames[] = {"tint"};
    const uint32_t psRegisters[] = {0 | 1u << 16};
    struct
    {
        std::vector<uint32_t> tokens;
        unsigned constCount;
        const char* const* names;
        const uint32_t* registers;
    } cases[] = {{IWords(g_shaderSampleVs), 2, vsNames, vsRegisters},
                 {IWords(g_shaderSamplePs), 1, psNames, psRegisters}};
    for (const auto& c : cases)
    {
        // The high half of the version token tells the kinds apart: 0xFFFF for a pixel program,
        // 0xFFFE for a vertex program.
        const bool fragment = (c.tokens[0] >> 16) == 0xFFFF;
        const DdiGlslRequest request = {c.tokens.data(), (unsigned)c.tokens.size(), c.constCount, c.names,
                                        c.registers, 0x301, 0, 0, false};
        CDdiText text;
        ASSERT_TRUE(GlShaderGlslText(request, &text)) << fragment;
        std::string messages;
        // On failure the generated text is printed before the compilers' messages, so that the
        // lines they name can be looked up.
        EXPECT_TRUE(GlslCompiles(text.Str(), fragment, &messages)) << text.Str() << messages;
    }
}

TEST(ShaderAsm, MistakesStopTheToolAtTheirLine)
{
    // Each message is a fragment to be found in the output. Lines count from 1, so a fault right
    // below the program line is reported at 2; entries without a number check the wording alone.
    const struct
    {
        const char* text;
        const char* message;
    } cases[] = {
        {"program A vs_2_0\n  mov r0, c3\nend\n", ":2: c3 is neither declared nor defined"},
        {"program A ps_2_0\n  frob r0, r1\nend\n", ":2: unknown instruction 'frob'"},
        {"program A ps_2_0\n  mov r0.yx, r1\nend\n", ":2: write mask out of order"},
        {"program A ps_2_0\n  add r0, r1\nend\n", ":2: 'add' takes 3 operands"},
        {"program A ps_2_0\n  mov r0, q1\nend\n", ":2: unknown register 'q1'"},
        {"program A vs_2_0\n  texld r0, v0, c0\nend\n", ":2: texld in a vertex program"},
        {"program A ps_2_0\n  mov oC0, r0\n", ":2: missing 'end'"},
        {"program A ps_2_0\n  mov oC0, r0\nend\nmaterial M\n  textures 1\n  technique high\n"
         "  pass B\nend\n", "no program 'B'"},
        {"program A ps_2_0\n  mov oC0, r0\nend\nmaterial M\n  textures 1\n  technique high\n"
         "  pass A\n  stage 1\nend\n", "a stage samples slot 1 of 1 textures"},
        {"program A vs_2_0\n  mov oPos, v0\nend\nmaterial M\n  textures 1\n  technique high\n"
         "  pass A\nend\n", "'A' is not a pixel program"},
        {"program A ps_2_0\nend\nprogram A ps_2_0\nend\n", ":3: a program or material needs a name"},
        {"material M\n  textures 2\n  cube 2\nend\n", ":3: a cube slot names one of the textures"},
    };
    for (const auto& c : cases)
    {
        std::string output;
        // The status must be exactly 1, which tells a reported mistake from a success and from the
        // -1 of a tool that did not exit normally.
        EXPECT_EQ(IAssemble(c.text, &output), 1) << c.text;
        EXPECT_NE(output.find(c.message), std::string::npos) << c.text << "\n" << output;
    }
}

// A sampler is no constant: a program that samples s3 without declaring four constants assembles.
TEST(ShaderAsm, SamplersAreNotTakenForConstants)
{
    std::string output;
    // The first mistake above shows that an undeclared c3 is refused; the same number as a sampler
    // has to pass. The tool's output is printed if it does not.
    EXPECT_EQ(IAssemble("program A ps_2_0\n  dcl t0\n  dcl_2d s3\n  texld r0, t0, s3\n  mov oC0, r0\nend\n", &output),
              0)
        << output;
}
