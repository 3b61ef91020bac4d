// Shader bytecode to GLSL ES 3.00: the OpenGL ES back end runs every vertex and pixel program as
// a Direct3D 9 token stream (generated, DdiShaderGen.h, or from material data) and translates it
// here, one instruction to one statement, each Direct3D register a GLSL variable. Every fragment
// shader gets the fixed-function epilogue (alpha test, fog and, in the variant drawn while the
// depth-compare switch is on, the depth comparison) driven by the GlFragmentRenderState uniform
// block. The comparison is a variant of its own because a software rasteriser runs both sides of
// a branch on a uniform: a texture lookup per fragment that every other draw would pay for.
//
// Token streams come from content: the translator never reads past the stream's word count or
// beyond an instruction's parameters, and anything it cannot translate (an unknown opcode,
// register type, usage, sampler type or comparison, a stream without an end) fails that shader
// with a log line; the caller then draws its default. So does a stream nested deeper than the
// shader models allow (DDI_GLSL_MAX_LOOP_NESTING, DDI_GLSL_MAX_IF_NESTING): a compiler's time can
// grow with every level of nested loops, and content must not hang the render thread. Instructions the Direct3D model has but GLSL
// here does not get an "#error" line, so the compile fails on it. The compile itself is the back
// end's (IDdiShaderCompiler). Render thread; no state between calls.
#pragma once

#include "Engine/Gr/Ddi/DdiText.h"

// The nesting the Direct3D 9 shader models allow: rep (and loop) blocks 4 deep, if blocks 24.
constexpr unsigned DDI_GLSL_MAX_LOOP_NESTING = 4;
constexpr unsigned DDI_GLSL_MAX_IF_NESTING = 24;

constexpr uint32_t DDI_GL_FRAGMENT_SHADER = 0x8B30;
constexpr uint32_t DDI_GL_VERTEX_SHADER = 0x8B31;

// The back end's compile: glCreateShader, glShaderSource, glCompileShader and the status; a
// failed compile deletes the shader and answers 0.
class IDdiShaderCompiler
{
public:
    virtual uint32_t Compile(uint32_t type, const char* text, unsigned length) = 0;

protected:
    ~IDdiShaderCompiler() = default;
};

// The uniform block (and depth sampler) every fragment shader declares, and the epilogues that
// end every fragment shader's main: alpha test and fog, and the same with the depth comparison.
extern const char g_ddiGlslFragmentBlock[];
extern const char g_ddiGlslEpilogue[];
extern const char g_ddiGlslEpilogueDepthCompare[];

// The GLSL name of a constant: "u_" and the name with characters outside identifiers (and
// repeated underscores) folded into one '_'. The back end looks uniforms up by this name.
void DdiGlslUniformName(const char* name, char* out, unsigned outChars);

struct DdiGlslRequest
{
    const uint32_t* tokens;
    unsigned tokenCount;        // words of the stream
    unsigned constCount;
    const char* const* names;   // per constant, its name
    const uint32_t* registers;  // per constant, register | count << 16
    uint32_t fvf;               // vertex shaders: the GrFvf of the geometry
    uint32_t flipMask;          // fragment shaders: samplers reading render targets
    uint32_t projectedMask;     // fragment shaders below model 1.4: stages dividing by w
    bool depthCompare;          // fragment shaders: the variant with the depth comparison
};

// The GLSL text of a token stream; false (logged) when the stream cannot be translated.
bool GlShaderGlslText(const DdiGlslRequest& request, CDdiText* text);

uint32_t GlShaderGlslVertex(IDdiShaderCompiler* compiler, const DdiGlslRequest& request);
uint32_t GlShaderGlslFragment(IDdiShaderCompiler* compiler, const DdiGlslRequest& request);
