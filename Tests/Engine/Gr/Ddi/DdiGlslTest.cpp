// The translator on hand-assembled token streams of shader models 1.1 to 3.0: texts the
// reference compiler must accept, forms that must fail on their "#error" line, statement details
// (component selection, result shifts, saturation), and streams from bad content that must fail
// with a log line instead of reading past their end.
#include "Engine/Gr/Ddi/DdiGlsl.h"
#include "Tests/Support/Gr/D3dTokens.h"

#include "Base/Rtl/Log.h"
#include "Tests/Engine/Gr/Ddi/GlslCheck.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{

using namespace d3dtok;

// The text is kept even when the translation fails, so that a failing test can print it.
struct Translation
{
    bool ok;
    std::string text;
};

// Runs the translator with defaults for what a test does not care about. names and regs run in
// parallel and only the size of names is passed, so both need the same length. A regs entry holds
// the first register in its low half and the register count in its high half: 4 | 4 << 16 is c4 to
// c7. flip has one bit for each sampler.
Translation ITranslate(const std::vector<uint32_t>& tokens, std::vector<const char*> names = {},
                       std::vector<uint32_t> regs = {}, uint32_t fvf = 0x101, uint32_t flip = 0, uint32_t projected = 0,
                       bool depthCompare = false)
{
    // The request only points into the vectors; they are parameters of this function and so
    // outlive the call that reads them.
    DdiGlslRequest request = {tokens.data(), (unsigned)tokens.size(), (unsigned)names.size(), names.data(),
                              regs.data(), fvf, flip, projected, depthCompare};
    CDdiText text;
    Translation t;
    t.ok = GlShaderGlslText(request, &text);
    t.text = text.Str();
    return t;
}

// The high half of a version token is 0xFFFF for a pixel shader and 0xFFFE for a vertex shader.
// The stream must hold at least that token.
bool IFragment(const std::vector<uint32_t>& tokens) { return (tokens[0] >> 16) == 0xFFFF; }

// The 1-based line of the first line holding `what`.
int ILineOf(const std::string& text, const std::string& what)
{
    const size_t at = text.find(what);
    if (at == std::string::npos)
        return -1;
    // Counts the line breaks before the match, so text on the first line gives 1, the way
    // compilers number lines. An absent text has already given -1, which no real line can equal.
    int line = 1;
    for (size_t i = 0; i < at; ++i)
        line += text[i] == '\n';
    return line;
}

// The smallest useful ps_2_0 program: sample s0 at t0 into r0 (opcode 66), then move r0 to the
// color output (opcode 1). Several variants below translate the same stream with other request
// fields.
const std::vector<uint32_t> s_ps20Sample = Cat({
    {0xFFFF0200},
    Dcl(0, 0, D(TEX, 0), true),
    DclSampler(2, 0),
    {I2(66, 3), D(TEMP, 0), S(TEX, 0), S(SAMPLER, 0)},
    {I2(1, 2), D(COLOROUT, 0), S(TEMP, 0)},
    {END},
});

// A vertex program of model 2.0 with `reps` rep blocks around `ifs` if blocks around one add.
std::vector<uint32_t> INested(unsigned reps, unsigned ifs)
{
    // The integer constant i0 holds the count 2 for every rep block, so the blocks differ in depth
    // alone.
    std::vector<uint32_t> t = Cat({{0xFFFE0200}, Dcl(0, 0, D(INPUT, 0)), {I2(48, 5), D(CONSTINT, 0), 2, 0, 1, 0}});
    for (unsigned i = 0; i < reps; ++i)
        t.insert(t.end(), {I2(38, 1), S(CONSTINT, 0)});
    for (unsigned i = 0; i < ifs; ++i)
        t.insert(t.end(), {I2(41, 2, 1), S(TEMP, 0, REP_X), S(CONST, 0, REP_X)});
    t.insert(t.end(), {I2(2, 3), D(TEMP, 0), S(TEMP, 0), S(CONST, 0)});
    // The if blocks were opened last, so they must be closed first; the other order would be a
    // badly nested stream and fail for that reason instead of its depth.
    for (unsigned i = 0; i < ifs; ++i)
        t.push_back(I2(43, 0));
    for (unsigned i = 0; i < reps; ++i)
        t.push_back(I2(39, 0));
    t.insert(t.end(), {I2(1, 2), D(RASTOUT, 0), S(TEMP, 0), END});
    return t;
}

// Whether Mesa links the two texts into one program (its log in `messages`).
bool IMesaLinks(const std::string& vertex, const std::string& fragment, std::string* messages)
{
    CGlesContext& context = MesaContext();
    const GLuint program = context.Ok() ? context.Link(vertex, fragment, messages) : 0;
    // Only the fact of linking matters, so the program is deleted at once. Its number stays usable
    // for the comparison below, and deleting program 0 after a failed link does nothing.
    glDeleteProgram(program);
    return program != 0;
}

} // namespace

TEST(DdiGlsl, SampledFragmentProgramDeclaresWhatItReads)
{
    const Translation t = ITranslate(s_ps20Sample);
    ASSERT_TRUE(t.ok);
    EXPECT_NE(t.text.find("uniform sampler2D s_tex0;\n"), std::string::npos) << t.text;
    EXPECT_NE(t.text.find("in vec4 v_texcoord0;\n"), std::string::npos);
    // The fog input is declared although this stream does not read fog.
    EXPECT_NE(t.text.find("in vec4 v_fog;\n"), std::string::npos);
    // A 2-D sampler takes two coordinates, so the four-component varying is cut to xy before the
    // call. The write mask then follows on both sides of the assignment.
    EXPECT_NE(t.text.find("    r0.xyzw = (texture(s_tex0, (v_texcoord0.xyzw).xy)).xyzw;\n"), std::string::npos);
    EXPECT_NE(t.text.find("    fragColor.xyzw = (r0.xyzw).xyzw;\n"), std::string::npos);
    // Found at position 0, not merely found: GLSL ES requires the #version line to come before
    // everything else.
    EXPECT_EQ(t.text.find("#version 300 es // fragment shader\nprecision highp float;\n"
                          "layout (std140) uniform GlFragmentRenderState {\n"),
              0u);
    EXPECT_NE(t.text.find("    // Handle alpha testing\n"), std::string::npos);
    // The depth test is left out unless the request asks for it; the next variant checks the
    // opposite.
    EXPECT_EQ(t.text.find("    // Handle fragment depth testing\n"), std::string::npos);
    std::string messages;
    EXPECT_TRUE(GlslCompiles(t.text, true, &messages)) << messages << t.text;

    // The variant drawn while the depth-compare switch is on compares with the depth texture.
    const Translation compared = ITranslate(s_ps20Sample, {}, {}, 0, 0, 0, true);
    EXPECT_NE(compared.text.find("    // Handle fragment depth testing\n"), std::string::npos);
    EXPECT_TRUE(GlslCompiles(compared.text, true, &messages)) << messages << compared.text;

    // A render-target sampler flips y and moves by half a texel.
    const Translation flipped = ITranslate(s_ps20Sample, {}, {}, 0, 0x1);
    // The flip mask 0x1 names sampler 0. y becomes 1 - y, and the offset is half a texel in the
    // texture's own size: for a texture 256 wide, x moves by -0.5 / 256.
    EXPECT_NE(flipped.text.find("1.0 - ((v_texcoord0.xyzw).xy).y) + (vec2(-0.5, 0.5) / vec2(textureSize(s_tex0, 0)))"),
              std::string::npos)
        << flipped.text;
    EXPECT_TRUE(GlslCompiles(flipped.text, true, &messages)) << messages << flipped.text;
}

TEST(DdiGlsl, StatementsSelectComponentsShiftAndSaturate)
{
    // Each instruction exercises one statement form, and the comment beside it gives its assembly.
    // The result shift is a signed four-bit number at bit 24: 2 multiplies by 4, and 15 means -1
    // and divides by 2. Bit 0x100000 asks for saturation.
    const std::vector<uint32_t> tokens = Cat({
        {0xFFFE0200},
        Dcl(0, 0, D(INPUT, 0)),
        {I2(6, 2), D(TEMP, 0, 0x8), S(INPUT, 0, REP_W)},                                 // rcp r0.w, v0.w
        {I2(8, 3), D(TEMP, 1, 0x2), S(INPUT, 0), S(TEMP, 0)},                             // dp3 r1.y, v0, r0
        {I2(1, 2), D(TEMP, 2, 0xF, 2u << 24), S(TEMP, 1)},                                // mov_x4 r2, r1
        {I2(1, 2), D(TEMP, 3, 0x3, 15u << 24 | 0x100000), S(TEMP, 1, 0xE4, 1)},           // mov_d2_sat r3.xy, -r1
        {I2(1, 2), D(TEMP, 4, 0x1, 0x100000), S(TEMP, 1, REP_Y, 11)},                     // mov_sat r4.x, abs(r1.y)
        {I2(1, 2), D(RASTOUT, 0), S(TEMP, 2)},
        {END},
    });
    const Translation t = ITranslate(tokens);
    ASSERT_TRUE(t.ok) << t.text;
    // A scalar instruction computes on the replicated component and takes .x of the result, while
    // the write mask alone decides that it lands in w.
    EXPECT_NE(t.text.find("    r0.w = (1.0/(vec4(a_position, 1.0).wwww)).x;\n"), std::string::npos) << t.text;
    // The dot product is a single float, so it is widened to a vec4 before the write mask picks y
    // from it; a float cannot be swizzled in GLSL ES.
    EXPECT_NE(t.text.find("    r1.y = (vec4(dot(vec4(a_position, 1.0).xyzw.xyz, r0.xyzw.xyz))).y;\n"), std::string::npos);
    EXPECT_NE(t.text.find("    r2.xyzw = (r1.xyzw).xyzw;\n    r2.xyzw = r2.xyzw * 4.0;\n"), std::string::npos);
    // The shift comes before the clamp, as saturation applies to the scaled result: 3.0 is halved
    // to 1.5 and then clamped to 1.0. Clamping first would give 0.5.
    EXPECT_NE(t.text.find("    r3.xy = (-r1.xyzw).xy;\n    r3.xy = clamp(r3.xy * 1.0/2.0, 0.0, 1.0);\n"),
              std::string::npos);
    // Without a shift the clamp fits into the assignment itself. The absolute value is taken
    // before the swizzle, so yyyy selects from abs(r1).
    EXPECT_NE(t.text.find("    r4.x = clamp((abs(r1).yyyy).x, 0.0, 1.0);\n"), std::string::npos);
    // The program does not write fog, so the translator sets it, since a fragment stage that reads
    // the varying would otherwise get an undefined value.
    EXPECT_NE(t.text.find("    v_fog = vec4(0.0);\n"), std::string::npos);
    std::string messages;
    EXPECT_TRUE(GlslCompiles(t.text, false, &messages)) << messages << t.text;
}

TEST(DdiGlsl, ProgramsOfEachModelCompile)
{
    struct Case
    {
        const char* name;
        std::vector<uint32_t> tokens;
        std::vector<const char*> names;
        // Packed as ITranslate describes, one entry for each name.
        std::vector<uint32_t> regs;
    };
    // Streams of model 1.x use bare opcodes, because their instruction tokens carry no length;
    // from 2.0 on I2 adds the number of words that follow. In the vs_2_0 case 0x2000 marks a
    // relative constant, so the address register follows as a word of its own and the move counts
    // three. In the vs_3_0 case 0x0002FFFE is a comment of two words, which the translator has to
    // skip.
    const Case cases[] = {
        {"ps_1_1 tex and modulate into r0",
         {0xFFFF0101, 66, D(TEX, 0), 66, D(TEX, 1), 5, D(TEMP, 0), S(TEX, 0), S(INPUT, 0),
          4, D(TEMP, 0, 0x7), S(TEX, 1), S(CONST, 0, REP_X), S(TEMP, 0), END},
         {"materialTint"}, {0 | 1 << 16}},
        {"ps_1_1 cnd, lrp and texbem",
         {0xFFFF0101, 66, D(TEX, 0), 67, D(TEX, 1), S(TEX, 0), 80, D(TEMP, 0), S(TEMP, 0), S(TEX, 1),
          S(INPUT, 0), 18, D(TEMP, 0), S(CONST, 1), S(TEMP, 0), S(INPUT, 1), END},
         {"half", "fresnel"}, {0 | 1 << 16, 1 | 1 << 16}},
        {"ps_1_4 texld, texcrd, cmp and phase",
         {0xFFFF0104, 66, D(TEMP, 0), S(TEX, 0), 64, D(TEMP, 1, 0x7), S(TEX, 1), 0xFFFD,
          88, D(TEMP, 0), S(TEMP, 1, 0xE4, 2), S(TEMP, 0), S(CONST, 0), 80, D(TEMP, 0), S(TEMP, 0), S(TEMP, 1), S(CONST, 0), END},
         {"grModelColor"}, {0 | 1 << 16}},
        {"ps_2_0 literal, dp2add, pow, cube sampler and bias",
         Cat({{0xFFFF0200}, Dcl(0, 0, D(TEX, 0)), DclSampler(3, 1),
              {I2(81, 5), D(CONST, 3), F(0.5f), F(2.0f), F(-1.0f), F(0.0f)},
              {I2(66, 3, 2), D(TEMP, 0), S(TEX, 0), S(SAMPLER, 1)},
              {I2(90, 4), D(TEMP, 1, 0x1), S(TEMP, 0), S(CONST, 3), S(CONST, 3, REP_Y)},
              {I2(32, 3), D(TEMP, 1, 0x2), S(TEMP, 0, REP_X), S(CONST, 3, REP_Y)},
              {I2(36, 2), D(TEMP, 2, 0x7), S(TEMP, 0)},
              {I2(1, 2), D(COLOROUT, 0), S(TEMP, 1)},
              {I2(1, 2), D(DEPTHOUT, 0, 0x1), S(TEMP, 1, REP_X)},
              {END}}),
         {}, {}},
        {"vs_2_0 relative constants, loops and conditions",
         Cat({{0xFFFE0200}, Dcl(0, 0, D(INPUT, 0)), Dcl(5, 0, D(INPUT, 1)),
              {I2(48, 5), D(CONSTINT, 0), 3, 0, 1, 0},
              {I2(46, 2), D(ADDR, 0, 0x1), S(INPUT, 1, REP_X)},
              {I2(1, 3), D(TEMP, 0), S(CONST, 4) | 0x2000, S(ADDR, 0, REP_X)},
              {I2(38, 1), S(CONSTINT, 0)},
              {I2(2, 3), D(TEMP, 0), S(TEMP, 0), S(CONST, 4)},
              {I2(41, 2, 4), S(TEMP, 0, REP_X), S(CONST, 4, REP_Y)},
              {I2(37, 4), D(TEMP, 1, 0x3), S(TEMP, 0, REP_X), S(CONST, 4), S(CONST, 8)},
              {I2(42, 0)},
              {I2(34, 4), D(TEMP, 1), S(TEMP, 0), S(CONST, 5), S(CONST, 8)},
              {I2(43, 0)},
              {I2(39, 0)},
              {I2(1, 2), D(RASTOUT, 0), S(TEMP, 0)},
              {I2(1, 2), D(RASTOUT, 1, 0x1), S(TEMP, 1, REP_X)},
              {I2(1, 2), D(OUTPUT, 0), S(TEMP, 1)},
              {END}}),
         {"palette.rows", "extra"}, {4 | 4 << 16, 8 | 1 << 16}},
        {"vs_3_0 outputs by usage and a comment",
         Cat({{0xFFFE0300}, Dcl(0, 0, D(INPUT, 0)), Dcl(5, 0, D(INPUT, 1)), Dcl(0, 0, D(OUTPUT, 0)),
              Dcl(5, 0, D(OUTPUT, 1)), Dcl(10, 0, D(OUTPUT, 2)),
              {0x0002FFFE, 0x74736574, 0x00000000},
              {I2(1, 2), D(OUTPUT, 0), S(INPUT, 0)},
              {I2(1, 2), D(OUTPUT, 1), S(INPUT, 1)},
              {I2(1, 2), D(OUTPUT, 2), S(CONST, 0)},
              {END}}),
         {"grModelColor"}, {0 | 1 << 16}},
        {"ps_3_0 inputs by usage, texldl, dsx and texkill",
         Cat({{0xFFFF0300}, Dcl(5, 0, D(INPUT, 0)), Dcl(10, 0, D(INPUT, 1)), DclSampler(2, 0),
              {I2(95, 3), D(TEMP, 0), S(INPUT, 0), S(SAMPLER, 0)},
              {I2(91, 2), D(TEMP, 1), S(INPUT, 0)},
              {I2(92, 2), D(TEMP, 2), S(INPUT, 0)},
              {I2(65, 1), D(TEMP, 1)},
              {I2(19, 2), D(TEMP, 0, 0x8, 0x100000), S(TEMP, 2)},
              {I2(2, 3), D(COLOROUT, 0), S(TEMP, 0), S(INPUT, 1)},
              {END}}),
         {}, {}},
    };
    for (const Case& c : cases)
    {
        const Translation t = ITranslate(c.tokens, c.names, c.regs);
        ASSERT_TRUE(t.ok) << c.name;
        std::string messages;
        // The second argument tells the compiler which stage the text is for, taken from the
        // stream's own version token.
        EXPECT_TRUE(GlslCompiles(t.text, IFragment(c.tokens), &messages)) << c.name << "\n" << messages << t.text;
    }
}

TEST(DdiGlsl, Model3VaryingsKeepTheirIndexAndLinkAcrossStages)
{
    // The outputs are declared as position, color 0, color 1, texture set 0 and fog, in o0 to o4.
    // Varyings have to be named by usage and usage index, because in model 3.0 the register
    // numbers of the two stages need not agree.
    const std::vector<uint32_t> vertex = Cat({
        {0xFFFE0300}, Dcl(0, 0, D(INPUT, 0)), Dcl(0, 0, D(OUTPUT, 0)), Dcl(10, 0, D(OUTPUT, 1)),
        Dcl(10, 1, D(OUTPUT, 2)), Dcl(5, 0, D(OUTPUT, 3)), Dcl(11, 0, D(OUTPUT, 4)),
        {I2(1, 2), D(OUTPUT, 0), S(INPUT, 0)}, {I2(1, 2), D(OUTPUT, 1), S(CONST, 0)},
        {I2(1, 2), D(OUTPUT, 2), S(CONST, 0)}, {I2(1, 2), D(OUTPUT, 3), S(INPUT, 0)},
        {I2(1, 2), D(OUTPUT, 4, 0x1), S(CONST, 0, REP_X)}, {END},
    });
    // Reads the same usages from other registers: color 0 is o1 in the vertex program and v0 here.
    // Names made from register numbers would not meet.
    const std::vector<uint32_t> fragment = Cat({
        {0xFFFF0300}, Dcl(10, 0, D(INPUT, 0)), Dcl(10, 1, D(INPUT, 1)), Dcl(5, 0, D(INPUT, 2)),
        {I2(2, 3), D(TEMP, 0), S(INPUT, 0), S(INPUT, 1)},
        {I2(2, 3), D(COLOROUT, 0), S(TEMP, 0), S(INPUT, 2)}, {END},
    });
    const Translation vs = ITranslate(vertex, {"grModelColor"}, {0 | 1 << 16});
    const Translation fs = ITranslate(fragment);
    ASSERT_TRUE(vs.ok && fs.ok);
    for (const char* line : {"out vec4 v_color0;\n", "out vec4 v_color1;\n", "out vec4 v_texcoord0;\n",
                             "out vec4 v_fog;\n", "gl_Position.xyzw = "})
        EXPECT_NE(vs.text.find(line), std::string::npos) << line << vs.text;
    EXPECT_EQ(vs.text.find("v_fog = vec4(0.0)"), std::string::npos) << vs.text; // fog is the program's
    for (const char* line : {"in vec4 v_color0;\n", "in vec4 v_color1;\n", "in vec4 v_texcoord0;\n"})
        EXPECT_NE(fs.text.find(line), std::string::npos) << line << fs.text;
    std::string messages;
    // Compiling each text alone would not notice a varying whose name or type differs between the
    // stages; only linking compares them.
    EXPECT_TRUE(IMesaLinks(vs.text, fs.text, &messages)) << messages << vs.text << fs.text;
}

TEST(DdiGlsl, VolumeTexturesAreSampledWithThreeComponents)
{
    // Declares one sampler of each kind: volume (type 4) on s0, cube (3) on s1 and 2-D (2) on s2,
    // all read with the same coordinate so that only the sampler type changes the emitted call.
    const std::vector<uint32_t> ps20 = Cat({
        {0xFFFF0200}, Dcl(0, 0, D(TEX, 0), true), DclSampler(4, 0), DclSampler(3, 1), DclSampler(2, 2),
        {I2(66, 3), D(TEMP, 0), S(TEX, 0), S(SAMPLER, 0)},
        {I2(66, 3), D(TEMP, 1), S(TEX, 0), S(SAMPLER, 1)},
        {I2(66, 3), D(TEMP, 2), S(TEX, 0), S(SAMPLER, 2)},
        {I2(2, 3), D(TEMP, 0), S(TEMP, 0), S(TEMP, 1)},
        {I2(2, 3), D(COLOROUT, 0), S(TEMP, 0), S(TEMP, 2)}, {END},
    });
    // Sampler 0 samples a render target too: a flip applies to 2-D textures only.
    const Translation t = ITranslate(ps20, {}, {}, 0, 0x5);
    ASSERT_TRUE(t.ok);
    // GLSL ES gives sampler3D no default precision, so the declaration has to name one or the text
    // would not compile.
    EXPECT_NE(t.text.find("uniform highp sampler3D s_tex0;\n"), std::string::npos) << t.text;
    EXPECT_NE(t.text.find("texture(s_tex0, (v_texcoord0.xyzw).xyz)"), std::string::npos) << t.text;
    EXPECT_NE(t.text.find("texture(s_tex1, (v_texcoord0.xyzw).xyz)"), std::string::npos) << t.text;
    // The flip mask 0x5 names samplers 0 and 2. The volume call above stays plain, while this one
    // builds a new vec2 from the coordinate.
    EXPECT_NE(t.text.find("texture(s_tex2, vec2(((v_texcoord0.xyzw).xy).x"), std::string::npos) << t.text;
    std::string messages;
    EXPECT_TRUE(GlslCompiles(t.text, true, &messages)) << messages << t.text;

    const std::vector<uint32_t> ps30 = Cat({
        {0xFFFF0300}, Dcl(5, 0, D(INPUT, 0)), DclSampler(4, 0),
        {I2(95, 3), D(COLOROUT, 0), S(INPUT, 0), S(SAMPLER, 0)}, {END},
    });
    const Translation lod = ITranslate(ps30);
    ASSERT_TRUE(lod.ok);
    // Opcode 95 takes the mip level from w of the coordinate, so the same register supplies xyz
    // and the level.
    EXPECT_NE(lod.text.find("textureLod(s_tex0, (v_texcoord0.xyzw).xyz, (v_texcoord0.xyzw).w)"), std::string::npos)
        << lod.text;
    EXPECT_TRUE(GlslCompiles(lod.text, true, &messages)) << messages << lod.text;
}

TEST(DdiGlsl, LoopsRunTheirCountAndNamesAreNeverReservedWords)
{
    // A rep block that runs four times, its count coming from the defined constant i1 = (4, 0, 1,
    // 0).
    const std::vector<uint32_t> tokens = Cat({
        {0xFFFE0200},
        Dcl(0, 0, D(INPUT, 0)),
        {I2(48, 5), D(CONSTINT, 1), 4, 0, 1, 0},
        {I2(38, 1), S(CONSTINT, 1)},
        {I2(2, 3), D(TEMP, 0), S(TEMP, 0), S(CONST, 0)},
        {I2(39, 0)},
        {I2(1, 2), D(RASTOUT, 0), S(TEMP, 0)},
        {END},
    });
    const Translation t = ITranslate(tokens, {"half"}, {0 | 1 << 16});
    ASSERT_TRUE(t.ok);
    EXPECT_NE(t.text.find("    vec4 i1 = vec4(4.0, 0.0, 1.0, 0.0);\n"), std::string::npos) << t.text;
    // The loop counts down from the constant's x and stops at 0: i is 4, 3, 2, 1, which makes four
    // passes. The constant was emitted as a vec4 of floats, hence the float counter.
    EXPECT_NE(t.text.find("for (float i = i1.x; i > 0.0; i -= 1.0) {"), std::string::npos) << t.text;
    // "half" is a reserved word in GLSL, so the uniform gets a prefix; declared under its own name
    // it would not compile.
    EXPECT_NE(t.text.find("uniform vec4 u_half;\n"), std::string::npos);
    std::string messages;
    EXPECT_TRUE(GlslCompiles(t.text, false, &messages)) << messages << t.text;
}

TEST(DdiGlsl, UntranslatableFormsFailOnTheirErrorLine)
{
    // A stream that is well formed but uses an instruction with no GLSL form, and the start of the
    // line expected in its text.
    struct Case
    {
        const char* name;
        std::vector<uint32_t> tokens;
        const char* error;
    };
    // The second case depends on the model: opcode 64 is refused here in a 1.1 stream, while the
    // ps_1_4 case above translates and compiles it.
    const Case cases[] = {
        {"lit", {0xFFFE0101, 31, 0x80000000, D(INPUT, 0), 16, D(TEMP, 0), S(INPUT, 0), 1, D(RASTOUT, 0), S(TEMP, 0), END},
         "#error Not implemented GLSL function lit."},
        {"texcoord below 1.4", {0xFFFF0101, 64, D(TEX, 0), 1, D(TEMP, 0), S(TEX, 0), END}, "#error texcoord"},
        {"texm3x2pad", {0xFFFF0101, 66, D(TEX, 0), 71, D(TEX, 1), S(TEX, 0), 1, D(TEMP, 0), S(TEX, 0), END},
         "#error Not implemented GLSL function texm3x2pad."},
    };
    for (const Case& c : cases)
    {
        const Translation t = ITranslate(c.tokens);
        // Translation itself succeeds for these streams; it is the #error line in the text that
        // makes the compiler refuse them.
        ASSERT_TRUE(t.ok) << c.name;
        const int line = ILineOf(t.text, c.error);
        // ILineOf gives -1 for a missing text, so this has to hold before the number is searched
        // for in the logs.
        ASSERT_GT(line, 0) << c.name << "\n" << t.text;
        std::string messages, mesa;
        EXPECT_FALSE(GlslangCompiles(t.text, IFragment(c.tokens), &messages)) << c.name;
        EXPECT_NE(messages.find("0:" + std::to_string(line) + ":"), std::string::npos) << c.name << "\n" << messages;
        EXPECT_FALSE(MesaCompiles(t.text, IFragment(c.tokens), &mesa)) << c.name;
        EXPECT_NE(mesa.find(":" + std::to_string(line) + "("), std::string::npos) << c.name << "\n" << mesa;
    }
}

TEST(DdiGlsl, NestingBeyondTheModelsLimitsIsRefused)
{
    // Four rep blocks compile (quickly: each level multiplies the compiler's time, which is why
    // deeper streams are refused); 24 if blocks inside them translate.
    const Translation loops = ITranslate(INested(DDI_GLSL_MAX_LOOP_NESTING, 0), {"k"}, {0 | 1 << 16});
    ASSERT_TRUE(loops.ok);
    std::string messages;
    EXPECT_TRUE(GlslCompiles(loops.text, false, &messages)) << messages << loops.text;
    // Both limits are reached together here, so the two depths must be counted apart and not as
    // one sum. Only the translation is checked.
    EXPECT_TRUE(ITranslate(INested(DDI_GLSL_MAX_LOOP_NESTING, DDI_GLSL_MAX_IF_NESTING), {"k"}, {0 | 1 << 16}).ok);

    // One level beyond each limit pins the boundary from the other side, and 40 loops go far
    // beyond it.
    const std::vector<uint32_t> tooDeep[] = {INested(DDI_GLSL_MAX_LOOP_NESTING + 1, 0), INested(40, 0),
                                             INested(0, DDI_GLSL_MAX_IF_NESTING + 1)};
    for (const std::vector<uint32_t>& tokens : tooDeep)
    {
        // The queue is created before the translation and destroyed within the same pass, so each
        // stream is judged by its own messages.
        LogQueue* log = LogQueueCreate(0);
        EXPECT_FALSE(ITranslate(tokens, {"k"}, {0 | 1 << 16}).ok);
        int severity = 0;
        bool logged = false;
        // Reads until the queue is empty, since the message looked for need not be the first one.
        while (const char16_t* text = LogQueueRead(log, &severity))
            logged = logged || std::u16string(text).find(u"nested too deep") != std::u16string::npos;
        EXPECT_TRUE(logged);
        LogQueueDestroy(log);
    }
}

TEST(DdiGlsl, BadStreamsFailWithALogLine)
{
    struct Case
    {
        const char* name;
        std::vector<uint32_t> tokens;
    };
    // Each stream breaks one rule. The cut-short add has two of its three operands; 0x0010FFFE
    // announces a comment of 16 words with two left; a parameter token needs its top bit set;
    // comparisons run from 1 to 6, so 7 is unknown. The last two rows balance in number but not in
    // kind: an endif may not close a rep, nor an else stand directly inside one, so counting open
    // blocks is not enough.
    const Case cases[] = {
        {"no tokens", {}},
        {"not a version", {0x12345678, END}},
        {"no end token", {0xFFFE0101, 31, 0x80000000, D(INPUT, 0)}},
        {"instruction cut short", {0xFFFE0101, 2, D(TEMP, 0), S(INPUT, 0)}},
        {"unknown opcode", {0xFFFE0101, 0x77, END}},
        {"unknown register type", {0xFFFF0200, I2(1, 2), D(COLOROUT, 0), S(MISC, 0), END}},
        {"parameter without its marker bit", {0xFFFE0101, 1, 0x00010000, 0x00E40000, END}},
        {"unknown usage", {0xFFFE0200, I2(31, 2), 0x80000000u | 20, D(INPUT, 0), END}},
        {"unknown sampler type", {0xFFFF0200, I2(31, 2), 0x80000000u | 7u << 27, D(SAMPLER, 0), END}},
        {"unknown comparison", {0xFFFE0200, I2(41, 2, 7), S(CONST, 0), S(CONST, 0), I2(43, 0), END}},
        {"boolean if", {0xFFFE0200, I2(40, 1), S(14, 0), I2(43, 0), END}},
        {"unclosed block", {0xFFFE0200, I2(41, 2, 1), S(TEMP, 0), S(TEMP, 1), END}},
        {"endif without if", {0xFFFE0200, I2(43, 0), END}},
        {"comment longer than the stream", {0xFFFE0101, 0x0010FFFE, 0, END}},
        {"constant without a name", {0xFFFE0101, 1, D(RASTOUT, 0), S(CONST, 9), END}},
        {"bad result shift", {0xFFFE0101, 1, D(TEMP, 0, 0xF, 7u << 24), S(TEMP, 1), END}},
        {"endif closing a rep", {0xFFFE0200, I2(48, 5), D(CONSTINT, 0), 1, 0, 1, 0, I2(38, 1), S(CONSTINT, 0),
                                 I2(43, 0), END}},
        {"else inside a rep", {0xFFFE0200, I2(48, 5), D(CONSTINT, 0), 1, 0, 1, 0, I2(38, 1), S(CONSTINT, 0),
                               I2(42, 0), I2(39, 0), END}},
    };
    for (const Case& c : cases)
    {
        LogQueue* log = LogQueueCreate(0);
        // No names are passed, which is what makes the read of c9 an error in its row; the other
        // rows have to fail without any help from the constant table.
        const Translation t = ITranslate(c.tokens);
        EXPECT_FALSE(t.ok) << c.name;
        int severity = 0;
        bool logged = false;
        // The line must begin with the failure text, a stricter check than the search anywhere in
        // the line that the nesting test makes.
        while (const char16_t* text = LogQueueRead(log, &severity))
            logged = logged || std::u16string(text).find(u"GLSL translation failed") == 0;
        EXPECT_TRUE(logged) << c.name;
        LogQueueDestroy(log);
    }
}
