// The OpenGL ES shader cache of one device context: precompiled material shaders (the shader
// records of "DX9S" blocks) translated to GLSL and compiled once per key, the default magenta
// shaders and program that stand in when translation or compilation fails, and the program table
// that links vertex and fragment shaders into programs, binds their samplers and fragment block
// once, and keeps each program's uniform locations (looked up by DdiGlslUniformName) so that no
// draw asks GL for a location.
//
// Precompiled shaders are shared by content: entering equal tokens, constant table and names again
// gives the same id and one more reference; the last release frees the id for the next shader
// (the most recently freed first) and deletes the shaders made from it. Each record keeps its
// constant map (engine ids, or 54 + the core's material constant id). A precompiled pixel shader
// is keyed by its id, by the flip and projected masks its caller passes, since both change the
// translated text (a material drawn from a render target and later from a texture gets two
// entries), and by the depth-compare variant. A precompiled vertex shader is keyed by id and vertex format.
//
// Runs on the thread of the current EGL context. A default that does not compile or link is an
// assertion; everything else that fails is logged and falls back to the defaults.
#pragma once

#include "Base/Rtl/Array.h"
#include "Engine/Gr/Ddi/DdiConst.h"
#include "Engine/Gr/Ddi/DdiGlsl.h"
#include "Engine/Gr/Ddi/DdiTss.h"

#include <map>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

// The compile of the back end: glCreateShader, glShaderSource, glCompileShader and the status.
uint32_t GlShaderCompile(uint32_t type, unsigned length, const char* text);
// Links a program; 0 (the program deleted) when it does not link.
uint32_t GlProgramLink(uint32_t vertexShader, uint32_t fragmentShader);

extern const char g_glDefaultFragmentText[];
extern const char g_glDefaultVertexText[];

// A precompiled shader: a token stream with its constants.
struct GlShaderRecordDesc
{
    bool isPixelShader;
    const uint32_t* tokens;
    unsigned tokenCount;
    unsigned constCount;
    const char* const* names;  // per constant
    const uint32_t* registers; // per constant: first register | count << 16
};

// One constant a shader reads: its id (engine 0-53, or 54 + material constant id), its register
// word (first register | count << 16) and its name in the shader's table.
struct GlShaderConst
{
    uint32_t id;
    uint32_t registers;
    std::string name;
};
using GlConstList = std::vector<GlShaderConst>;

// A constant of a program's shaders with its uniform location and the rows it takes.
struct GlBoundConst
{
    uint32_t id;
    int location;
    unsigned rows;
};

// The constants of the shaders a program runs, resolved to its uniforms.
struct GlProgramBinding
{
    const GlConstList* vertex = nullptr;
    const GlConstList* pixel = nullptr;
    // Engine constants of the vertex shader: location | rows << 16, DDI_REG_UNSET when not read.
    uint32_t regMap[DDI_CONST_COUNT];
    std::vector<GlBoundConst> material; // vertex shader constants of ids 54 and above
    std::vector<GlBoundConst> pixelConsts;
};

// A program's uniforms: location per constant name, found once at link.
struct GlProgramRecord
{
    uint32_t program = 0;
    std::vector<std::pair<std::string, int>> uniforms; // GLSL name, location
    int Location(const char* constantName) const;      // -1 when the program has no such uniform
    DdiUniformCache values = {};                       // the last value sent per location

    // The binding of the vertex shader's and pixel shader's constants (either list may be null),
    // made when the lists differ from the last ones asked for.
    const GlProgramBinding& Bind(const GlConstList* vertex, const GlConstList* pixel);

private:
    GlProgramBinding m_binding;
    bool m_bound = false;
};

// A vertex shader of the generator with its constants.
struct GlGeneratedVertexShader
{
    uint32_t shader = 0;
    GlConstList consts;
};

class CGlShaderCache final : public IDdiShaderCompiler
{
public:
    ~CGlShaderCache();

    // Enters a precompiled shader, sharing an equal one; returns its id. The words and names are
    // copied. Names that are not engine constants are registered through `registry` (the
    // core's material constants; null leaves them out of the constant map).
    uint32_t AddShader(const GlShaderRecordDesc& desc, DdiMatConstRegisterProc registry = nullptr);
    // Drops a reference; the last one deletes the record, the shaders made from it and the
    // programs linked from those (the program in use must be chosen again).
    void ReleaseShader(uint32_t id);
    // Live records (tests).
    unsigned RecordCount() const;

    // The fragment shader of a precompiled pixel shader for these masks (the variant with the depth
    // comparison with `depthCompare`); the default (logged "Failed to transpile pixel shader %u,
    // using default") when it does not translate.
    uint32_t GetPixelShader(uint32_t id, uint32_t flipMask, uint32_t projectedMask, bool depthCompare = false);
    // The vertex shader of a precompiled vertex shader for this vertex format; the default (logged
    // "Failed to transpile vertex shader %u, using default") when it does not translate.
    uint32_t GetVertexShader(uint32_t id, uint32_t fvf);
    // The constant map of a precompiled shader, sorted by id.
    const GlConstList& Consts(uint32_t id) const;

    // The generator's vertex shader for a request word, vertex format, coordinate sources and bone
    // count, made once per key; the default shader with no constants when the generator refuses.
    const GlGeneratedVertexShader& GetGeneratedVertexShader(uint32_t flags, uint32_t fvf, unsigned texGenCount,
                                                            const uint32_t* texGen, unsigned boneCount);

    // The fragment shader of a stage-shader pass (texture-stage and sampler blocks), made once per
    // request; the default when it does not compile.
    uint32_t GetStageFragmentShader(const DdiTssRequest& request);

    uint32_t DefaultFragmentShader();
    uint32_t DefaultVertexShader();
    uint32_t DefaultProgram();

    // The program of a vertex and fragment shader pair, linked once: samplers "s_tex%d" on units
    // 0-7, "s_fragmentDepth" on unit 8, the fragment block on binding point 0; null when the pair
    // does not link (logged).
    GlProgramRecord* GetProgram(uint32_t vertexShader, uint32_t fragmentShader);

    // IDdiShaderCompiler.
    uint32_t Compile(uint32_t type, const char* text, unsigned length) override;

private:
    struct Record
    {
        bool isPixelShader;
        unsigned refCount;
        std::string content; // the sharing key
        std::vector<uint32_t> tokens;
        std::vector<std::string> names;
        std::vector<uint32_t> registers;
        GlConstList consts;
        std::map<std::tuple<uint32_t, uint32_t, uint32_t>, uint32_t> shaders; // key -> GL shader (maybe a default)
    };
    uint32_t Translate(const Record& record, uint32_t id, uint32_t type, uint32_t fvf, uint32_t flipMask,
                       uint32_t projectedMask, bool depthCompare);
    void DeleteShader(uint32_t shader);

    std::vector<Record*> m_records; // by id; null when free
    std::vector<uint32_t> m_freeIds; // released ids, the last released on top
    std::unordered_map<std::string, uint32_t> m_byContent;
    CDdiTssCache* m_stageFragments = nullptr;
    std::map<std::pair<uint32_t, uint32_t>, GlProgramRecord*> m_programs;
    std::map<std::vector<uint32_t>, GlGeneratedVertexShader> m_generated;
    uint32_t m_defaultFragment = 0;
    uint32_t m_defaultVertex = 0;
    uint32_t m_defaultProgram = 0;
};
