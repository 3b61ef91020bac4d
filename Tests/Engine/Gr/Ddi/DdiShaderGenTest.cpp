// The vertex shader generator, read back with the test-side disassembler: golden listings of the
// plain cases (registers and literal definitions exactly), the layout descriptions of both back
// ends, and a table of requests over light counts, haze modes, texture generation and skinning
// whose programs translate to GLSL that the reference compiler accepts.
#include "Engine/Gr/Ddi/DdiConst.h"
#include "Engine/Gr/Ddi/DdiGlsl.h"
#include "Engine/Gr/Ddi/DdiShaderGen.h"

#include "Base/Rtl/Log.h"
#include "Tests/Engine/Gr/Ddi/D3dDisasm.h"
#include "Tests/Engine/Gr/Ddi/GlslCheck.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{

struct Program
{
    int ok = 0;
    std::vector<uint32_t> tokens;
    std::vector<uint32_t> map;
    std::string listing;
};

Program IGenD3d(uint32_t flags, uint32_t fvf, std::vector<uint32_t> texGen = {}, unsigned bones = 0)
{
    TArray<uint32_t> tokens, map;
    Program p;
    p.ok = Dx9ShaderGenVertexShader(&tokens, &map, flags, fvf, (unsigned)texGen.size(), texGen.data(), bones);
    p.tokens.assign(tokens.begin(), tokens.end());
    p.map.assign(map.begin(), map.end());
    p.listing = disasm::Join(disasm::Listing(p.tokens));
    return p;
}

Program IGenGr(uint32_t flags, GrFvf fvf, std::vector<uint32_t> texGen = {}, unsigned bones = 0)
{
    TArray<uint32_t> tokens, map;
    Program p;
    p.ok = GlShaderGenVertexShader(&tokens, &map, flags, fvf, (unsigned)texGen.size(), texGen.data(), bones);
    p.tokens.assign(tokens.begin(), tokens.end());
    p.map.assign(map.begin(), map.end());
    p.listing = disasm::Join(disasm::Listing(p.tokens));
    return p;
}

uint32_t IPair(uint32_t reg, uint32_t count) { return reg | count << 16; }

// The GLSL of a generated program, its constants named from the map.
bool ITranslate(const Program& p, GrFvf fvf, std::string* text)
{
    std::vector<const char*> names;
    std::vector<uint32_t> regs;
    for (size_t i = 0; i + 1 < p.map.size(); i += 2)
    {
        names.push_back(IDdiShaderConstGetName(p.map[i]));
        regs.push_back(p.map[i + 1]);
    }
    DdiGlslRequest request = {p.tokens.data(), (unsigned)p.tokens.size(), (unsigned)names.size(),
                              names.data(), regs.data(), fvf, 0, 0};
    CDdiText out;
    const bool ok = GlShaderGlslText(request, &out);
    *text = out.Str();
    return ok;
}

size_t ICount(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

constexpr uint32_t HAZE_NONE = 0x80;

} // namespace

TEST(DdiShaderGen, GoldenPositionOnly)
{
    const Program p = IGenD3d(0, 0x002);
    ASSERT_EQ(p.ok, 1);
    EXPECT_EQ(p.listing, "vs_1_1\n"
                         "dcl_position v0\n"
                         "m4x4 oPos, v0, c0\n"
                         "dp4 r0.z, v0, c7\n"
                         "mad oFog, -r0.z, c4.z, c4.w\n");
    EXPECT_EQ(p.map, (std::vector<uint32_t>{5, IPair(0, 4), 52, IPair(4, 1), 4, IPair(5, 3)}));
}

TEST(DdiShaderGen, GoldenOneDirectionalLight)
{
    const Program p = IGenD3d(0x101, 0x012);
    ASSERT_EQ(p.ok, 1);
    EXPECT_EQ(p.listing, "vs_1_1\n"
                         "def c14, 0, 1, 0, 0\n"
                         "dcl_position v0\n"
                         "dcl_normal v2\n"
                         "m4x4 oPos, v0, c0\n"
                         "mov r0, c4\n"
                         "m3x3 r1.xyz, v2, c5\n"
                         "dp3 r1.w, r1, r1\n"
                         "rsq r1.w, r1.w\n"
                         "mul r1.xyz, r1, r1.w\n"
                         "dp3 r2.x, r1, -c8\n"
                         "max r2.x, r2.x, c14.x\n"
                         "mad r0, r2.x, c9, r0\n"
                         "mov oD0.xyz, r0\n"
                         "mov oD0.w, c14.y\n"
                         "dp4 r0.z, v0, c13\n"
                         "mad oFog, -r0.z, c10.z, c10.w\n");
    EXPECT_EQ(p.map, (std::vector<uint32_t>{5, IPair(0, 4), 6, IPair(4, 1), 3, IPair(5, 3), 15, IPair(8, 1), 7,
                                            IPair(9, 1), 52, IPair(10, 1), 4, IPair(11, 3)}));
}

TEST(DdiShaderGen, EdgeCasesOfLightingAndTextureGeneration)
{
    // Dual lighting without diffuse: light 0 is skipped, oD1 takes the ambient only.
    const Program dual = IGenD3d(0x201 | HAZE_NONE, 0x012);
    EXPECT_EQ(dual.listing, "vs_1_1\n"
                            "def c5, 1, 0, 0, 0\n"
                            "dcl_position v0\n"
                            "dcl_normal v2\n"
                            "m4x4 oPos, v0, c0\n"
                            "mov r0, c4\n"
                            "mov oD1.xyz, r0\n"
                            "mov oD1.w, c5.x\n");

    // A colour-output entry, then an unused one: the unused one writes oT0; a missing vertex set
    // writes x and y of the next output.
    const Program colour = IGenD3d(HAZE_NONE, 0x102, {0x20000, DDI_TEXGEN_UNUSED, 0x1});
    EXPECT_EQ(colour.listing, "vs_1_1\n"
                              "def c4, 0.5, 0, 0, 0\n"
                              "dcl_position v0\n"
                              "dcl_texcoord0 v7\n"
                              "m4x4 oPos, v0, c0\n"
                              "mad oD0, v7, c4.x, c4.x\n"
                              "mov oT0.xy, c4.y\n"
                              "mov oT1.xy, c4.y\n");

    // The eye vector in object space has no recipe: logged, and 0 written.
    LogQueue* log = LogQueueCreate(0);
    const Program unhandled = IGenD3d(HAZE_NONE, 0x012, {0x08});
    EXPECT_NE(unhandled.listing.find("mov oT0.xy, c4.x\n"), std::string::npos) << unhandled.listing;
    int severity = 0;
    bool logged = false;
    while (const char16_t* text = LogQueueRead(log, &severity))
        logged = logged || std::u16string(text) == u"Unhandled vector / space combination 8, 0.";
    EXPECT_TRUE(logged);
    LogQueueDestroy(log);

    // Literals 0, 1 and 0.5 in that order share one register.
    const Program shared = IGenD3d(0x101 | HAZE_NONE, 0x112, {0x400});
    EXPECT_NE(shared.listing.find("def c10, 0, 1, 0.5, 0\n"), std::string::npos) << shared.listing;
}

TEST(DdiShaderGen, EntryBitsChooseTheComponentsWritten)
{
    // Layout: position, normal, two texture sets. Each entry's last instruction is its output.
    struct Case
    {
        uint32_t entry;
        const char* last;
    };
    const Case cases[] = {
        {0x000, "mov oT0.xy, v7"},
        {0x200, "mov oT0.xyz, v7"},         // three components asked for
        {0x201, "mov oT0.xyz, v8"},
        {0x300, "mov oT0, v7"},             // projected wins: all four
        {0x600, "mov oT0.xy, r0"},          // a sphere map writes x and y only
        {0x8200, "mov oT0.xy, r1"},         // so does a 2-D transform
        {0x10200, "mov oT0.xyz, r1"},       // a 3-D transform keeps z
        {0x10000, "mov oT0.xy, r1"},
        {0x20200, "mad oD0, v7, c4.x, c4.x"}, // a colour output is always whole
        {0x03B, "mov oT0.xy, r0"},          // world normal: three only when asked...
        {0x23B, "mov oT0.xyz, r0"},
        {0x03A, "mov oT0.xyz, r0"},         // ...the world light vector always
    };
    for (const Case& c : cases)
    {
        const Program p = IGenD3d(HAZE_NONE, 0x212, {c.entry});
        ASSERT_EQ(p.ok, 1) << std::hex << c.entry;
        const std::vector<std::string> lines = disasm::Listing(p.tokens);
        EXPECT_EQ(lines.back(), c.last) << std::hex << c.entry << "\n" << p.listing;
    }
    // The 3-D transform computes the third row only when z is written.
    const Program transform = IGenD3d(HAZE_NONE, 0x212, {0x10200});
    EXPECT_NE(transform.listing.find("dp4 r1.zw, r0, c6\n"), std::string::npos) << transform.listing;
    EXPECT_EQ(IGenD3d(HAZE_NONE, 0x212, {0x10000}).listing.find("dp4 r1.zw"), std::string::npos);

    // The translated program carries z to the fragment stage.
    const Program gl = IGenGr(HAZE_NONE, 0x105, {0x200});
    std::string text, messages;
    ASSERT_TRUE(ITranslate(gl, 0x105, &text));
    EXPECT_NE(text.find("v_texcoord0.xyz = "), std::string::npos) << text;
    EXPECT_TRUE(GlslCompiles(text, false, &messages)) << messages;
}

TEST(DdiShaderGen, DerivedValuesAreComputedOnce)
{
    const unsigned tangentLayout = 0x30012 | 0x100; // normal, tangent, binormal, one set
    const Program one = IGenD3d(HAZE_NONE, tangentLayout, {0x18});
    const Program two = IGenD3d(HAZE_NONE, tangentLayout, {0x18, 0x18});
    const std::vector<std::string> a = disasm::Listing(one.tokens), b = disasm::Listing(two.tokens);
    ASSERT_EQ(b.size(), a.size() + 1);
    EXPECT_EQ(b.back().substr(0, 9), "mov oT1.x");
    EXPECT_EQ(a.back().substr(a.back().find(','), std::string::npos),
              b.back().substr(b.back().find(','), std::string::npos));

    // View-space then tangent-space eye vectors: both are computed (eyeDirView's "rsq" of the
    // view position, eyeDirWorld's camera difference).
    const Program both = IGenD3d(HAZE_NONE, tangentLayout, {0x28, 0x18});
    EXPECT_EQ(ICount(both.listing, "add "), 1u) << both.listing;
    EXPECT_EQ(ICount(both.listing, "m4x3 "), 2u) << both.listing; // posView and posWorld
    EXPECT_NE(both.listing.find("mov oT1.xyz"), std::string::npos);
}

TEST(DdiShaderGen, SkinnedLayoutsAddressThePaletteAtC53)
{
    const Program p = IGenD3d(0x101, 0x8016, {}, 20);
    ASSERT_EQ(p.ok, 1);
    ASSERT_GE(p.map.size(), 2u);
    EXPECT_EQ(p.map[0], 53u);
    EXPECT_EQ(p.map[1], IPair(53, 60));
    EXPECT_NE(p.listing.find("dcl_blendindices v1\n"), std::string::npos);
    EXPECT_NE(p.listing.find("mul r0.x, v1.z, c"), std::string::npos);
    EXPECT_NE(p.listing.find("mov a0.x, r0.x\n"), std::string::npos);
    EXPECT_NE(p.listing.find("m4x3 r0.xyz, v0, c[a0.x + 53]\n"), std::string::npos) << p.listing;
    EXPECT_NE(p.listing.find("m3x3 r2.xyz, v2, c[a0.x + 53]\n"), std::string::npos) << p.listing;

    // The literal 765 turns index / 255 into the bone's first row, 3 b, for every byte b once
    // the move rounds (the Direct3D move, and the translated one, round to nearest).
    for (int b = 0; b < 256; ++b)
    {
        const float normalised = (float)b / 255.0f;
        const float row = normalised * 765.0f;
        EXPECT_EQ((int)std::floor(row + 0.5f), 3 * b) << b;
    }

    // Literals may not reach the palette: every light and five texture transforms leave c52
    // free below it, but six literals need two registers, so the request is refused; one
    // transform fewer leaves room for them.
    EXPECT_EQ(IGenD3d(0x13F, 0x48106, {0x10100, 0x10100, 0x10100, 0x10100, 0x10500}, 10).ok, 0);
    const Program fits = IGenD3d(0x13F, 0x48106, {0x10100, 0x10100, 0x10100, 0x10500}, 10);
    EXPECT_EQ(fits.ok, 1);
    EXPECT_NE(fits.listing.find("def c49,"), std::string::npos) << fits.listing;
    EXPECT_NE(fits.listing.find("def c50,"), std::string::npos) << fits.listing;
    // More engine constants than the registers below the palette are refused too.
    EXPECT_EQ(IGenD3d(0x13F, 0x40102, {0x10100, 0x10100, 0x10100, 0x10100, 0x10100, 0x10100, 0x10100}).ok, 0);
}

TEST(DdiShaderGen, GrFvfLayoutsGiveTheSameProgramsAsD3dCodes)
{
    const std::vector<uint32_t> entries = {0x18, 0x2B, 0x2002B, 0x10139, 0xD};
    const Program gr = IGenGr(0x1309, 0x305, entries);
    const Program d3d = IGenD3d(0x1309, 0x212, entries);
    EXPECT_EQ(gr.tokens, d3d.tokens);
    EXPECT_EQ(gr.map, d3d.map);
    EXPECT_EQ(gr.ok, 1);

    const DdiVsLayout skinned = DdiVsLayoutFromGrFvf(0x7), plain = DdiVsLayoutFromGrFvf(0x5);
    EXPECT_TRUE(skinned.skinned);
    EXPECT_FALSE(plain.skinned);
    const Program frame = IGenGr(0x101, 0x141);
    for (const char* line : {"dcl_normal v2\n", "dcl_tangent v3\n", "dcl_binormal v4\n", "mad r0.xyz, v3, c",
                             "mad r1.xyz, v4, c", "mad r2.xyz, v2, c"})
        EXPECT_NE(frame.listing.find(line), std::string::npos) << line << frame.listing;
    EXPECT_EQ(DdiVsLayoutFromGrFvf(0x401).texSets, 3u);
    const Program sets = IGenGr(HAZE_NONE, 0x401);
    EXPECT_NE(sets.listing.find("dcl_texcoord2 v9\n"), std::string::npos);
}

TEST(DdiShaderGen, RequestsTranslateToGlslThatCompiles)
{
    struct Request
    {
        uint32_t flags;
        GrFvf fvf;
        std::vector<uint32_t> texGen;
        unsigned bones;
    };
    std::vector<Request> requests;
    // Light counts 0-7 of each kind, single and dual lighting, each haze mode.
    for (uint32_t n = 0; n <= 7; ++n)
    {
        requests.push_back({0x100 | n | (n << 3), 0x105, {}, 0});
        requests.push_back({0x300 | 0x400 | n | ((7 - n) << 3) | 0x40, 0x105, {}, 0});
    }
    requests.push_back({0x100 | 0x800 | 0x1000 | 0x12 | HAZE_NONE, 0x105, {}, 0});
    requests.push_back({0x100, 0x10D, {0x0}, 0});            // vertex colour
    requests.push_back({0x300, 0x101, {0x0}, 0});            // no normal: white
    // Every recipe of the table, with reflection, sphere map and transforms.
    std::vector<uint32_t> recipes;
    for (uint32_t ci = 8; ci <= 12; ++ci)
        for (uint32_t space = 0; space < 4; ++space)
            recipes.push_back(ci | space << 4);
    for (size_t i = 0; i < recipes.size(); i += 7)
    {
        std::vector<uint32_t> entries(recipes.begin() + (long)i, recipes.begin() + (long)std::min(i + 7, recipes.size()));
        requests.push_back({0x101 | 0x40, 0x0141, entries, 0});
        requests.push_back({0x101, 0x0135, entries, 0}); // separate tangent data
    }
    requests.push_back({0x101, 0x0141, {0x2038, 0x402B, 0x10139, 0x8000 | 0x100, 0x60000 | 0x18, 0xD, DDI_TEXGEN_UNUSED}, 0});
    // Skinning, with and without normals, and with height haze.
    requests.push_back({0x109 | 0x40, 0x0107, {0x38, 0x3C}, 30});
    requests.push_back({0x000, 0x0103, {}, 1});
    requests.push_back({0x100 | 0x2 | 0x10, 0x0143, {0x18, 0x2B}, 12});

    for (const Request& r : requests)
    {
        const Program p = IGenGr(r.flags, r.fvf, r.texGen, r.bones);
        ASSERT_EQ(p.ok, 1) << std::hex << r.flags << " " << r.fvf;
        std::string text, messages;
        ASSERT_TRUE(ITranslate(p, r.fvf, &text)) << std::hex << r.flags << " " << r.fvf;
        EXPECT_TRUE(GlslCompiles(text, false, &messages))
            << std::hex << "flags " << r.flags << " fvf " << r.fvf << "\n" << messages << text;
    }
}

TEST(DdiShaderGen, PositionOnlyProgramTranslatesAsDescribed)
{
    const Program p = IGenGr(0, 0x001);
    std::string text;
    ASSERT_TRUE(ITranslate(p, 0x001, &text));
    EXPECT_NE(text.find("uniform vec4 u_grWorldViewProj[4];\n"), std::string::npos) << text;
    EXPECT_NE(text.find("uniform vec4 u_grWorldView[3];\n"), std::string::npos);
    EXPECT_NE(text.find("uniform vec4 u_grHazeParams;\n"), std::string::npos);
    EXPECT_NE(text.find("layout(location = 0) in vec3 a_position;\n"), std::string::npos);
    EXPECT_NE(text.find("out vec4 v_fog;\n"), std::string::npos);
    EXPECT_NE(text.find("    vec4 r0 = vec4(0.0);\n"), std::string::npos);
    EXPECT_NE(text.find("gl_Position.xyzw = ((vec4(a_position, 1.0).xyzw) * mat4(vec4(u_grWorldViewProj[0]),"),
              std::string::npos);
    EXPECT_NE(text.find("r0.z = (vec4(dot(vec4(a_position, 1.0).xyzw, u_grWorldView[2].xyzw))).z;"), std::string::npos)
        << text;
    EXPECT_NE(text.find("v_fog.xyzw = ("), std::string::npos) << text;
    EXPECT_EQ(text.find("v_fog = vec4(0.0)"), std::string::npos);
    std::string messages;
    EXPECT_TRUE(GlslCompiles(text, false, &messages)) << messages;
}

TEST(DdiShaderGen, TranslatedBoneAddressRoundsAndIndexesThePalette)
{
    const Program p = IGenGr(HAZE_NONE, 0x0003, {}, 67);
    std::string text;
    ASSERT_TRUE(ITranslate(p, 0x0003, &text));
    EXPECT_NE(text.find("layout(location = 1) in vec4 a_blendindices;\n"), std::string::npos) << text;
    EXPECT_NE(text.find("uniform vec4 u_grBones[201];\n"), std::string::npos) << text;
    EXPECT_NE(text.find("a0.x = floor(("), std::string::npos) << text;
    EXPECT_NE(text.find("u_grBones[int(a0.x) + 0]"), std::string::npos);
    EXPECT_NE(text.find("u_grBones[int(a0.x) + 2]"), std::string::npos);
    EXPECT_NE(text.find("a_blendindices.zyxw.z"), std::string::npos);
}

TEST(DdiShaderGenDeathTest, InvalidRequestsAssert)
{
    EXPECT_DEATH(IGenD3d(0xC0, 0x002), "No valid case for switch variable 'hazeMode'");
    EXPECT_DEATH(IGenD3d(HAZE_NONE, 0x012, {0x0E}), "No valid case for switch variable 'coordIndex'");
}
