// The OpenGL ES shader cache of one device context: precompiled material shaders (the shader
// records of "DX9S" blocks) translated to GLSL and compiled once per key, the default magenta
// shaders and program that stand in when translation or compilation fails, and the program table
// that links vertex and fragment shaders into programs, binds their samplers and fragment block
// once, and keeps each program's uniform locations (looked up by DdiGlslUniformName) so that no
// draw asks GL for a location.
//
// A precompiled pixel shader is keyed by its id and by the flip and projected masks its caller
// passes, since both change the translated text: a material drawn from a render target and later
// from a texture gets two entries. A precompiled vertex shader is keyed by id and vertex format.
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

// A program's uniforms: location per constant name, found once at link.
struct GlProgramRecord
{
    uint32_t program = 0;
    std::vector<std::pair<std::string, int>> uniforms; // GLSL name, location
    int Location(const char* constantName) const;      // -1 when the program has no such uniform
    DdiUniformCache values = {};                       // the last value sent per location
    // Location of each engine constant, looked up by name on first use (-2 not yet).
    int EngineLocation(uint32_t id) const;

private:
    mutable int m_engine[DDI_CONST_COUNT];
    mutable bool m_engineInit = false;
};

// A vertex shader of the generator with its constant map ({engine id, register | rows << 16}).
struct GlGeneratedVertexShader
{
    uint32_t shader = 0;
    std::vector<uint32_t> constMap;
};

class CGlShaderCache final : public IDdiShaderCompiler
{
public:
    ~CGlShaderCache();

    // Enters a precompiled shader; returns its id. The words and names are copied.
    uint32_t AddShader(const GlShaderRecordDesc& desc);
    // Drops a reference; the last one deletes the record and the shaders made from it.
    void ReleaseShader(uint32_t id);

    // The fragment shader of a precompiled pixel shader for these masks; the default (logged
    // "Failed to transpile pixel shader %u, using default") when it does not translate.
    uint32_t GetPixelShader(uint32_t id, uint32_t flipMask, uint32_t projectedMask);
    // The vertex shader of a precompiled vertex shader for this vertex format; the default (logged
    // "Failed to transpile vertex shader %u, using default") when it does not translate.
    uint32_t GetVertexShader(uint32_t id, uint32_t fvf);

    // The generator's vertex shader for a request word, vertex format, coordinate sources and bone
    // count, made once per key; the default shader with an empty map when the generator refuses.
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
    const GlProgramRecord* GetProgram(uint32_t vertexShader, uint32_t fragmentShader);

    // IDdiShaderCompiler.
    uint32_t Compile(uint32_t type, const char* text, unsigned length) override;

private:
    struct Record
    {
        bool isPixelShader;
        unsigned refCount;
        std::vector<uint32_t> tokens;
        std::vector<std::string> names;
        std::vector<uint32_t> registers;
        std::map<std::tuple<uint32_t, uint32_t>, uint32_t> shaders; // key -> own GL shader (0: default)
    };
    uint32_t Translate(Record* record, uint32_t id, uint32_t type, uint32_t fvf, uint32_t flipMask,
                       uint32_t projectedMask);
    void DeleteShader(uint32_t shader);

    std::vector<Record*> m_records; // by id; null when free
    CDdiTssCache* m_stageFragments = nullptr;
    std::map<std::pair<uint32_t, uint32_t>, GlProgramRecord*> m_programs;
    std::map<std::vector<uint32_t>, GlGeneratedVertexShader> m_generated;
    uint32_t m_defaultFragment = 0;
    uint32_t m_defaultVertex = 0;
    uint32_t m_defaultProgram = 0;
};
