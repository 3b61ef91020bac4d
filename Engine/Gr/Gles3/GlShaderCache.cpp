/*
 * Turns shader tokens and stage requests into GL shaders, links them in pairs and remembers the
 * results, failures included. AddShader stores a token stream under an id; the Get functions look
 * up a variant by key and, on a miss, go through Translate to a compiled shader. GetProgram links
 * two such shaders and lists the uniforms, and Bind then matches constant lists to them. The
 * default shaders can stand under many keys at once, so DeleteShader passes them over and the
 * destructor deletes them last. The calls need the GL context current.
 */
#include "Engine/Gr/Gles3/GlShaderCache.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Log.h"
#include "Engine/Gr/Ddi/DdiShaderGen.h"
#include "Engine/Gr/Gles3/GlState.h"

#include <GLES3/gl3.h>
#include <cstdio>

const char g_glDefaultFragmentText[] = "#version 300 es\nprecision highp float;\nout vec4 fragColor;\nvoid main () {\n"
                                       "  fragColor = vec4(1.0, 0.0, 1.0, 1.0);\n}\n";
// Neither default text declares a uniform, so the program linked from the two has no locations to
// bind.
const char g_glDefaultVertexText[] = "#version 300 es\nprecision highp float;\nlayout(location = 0) in vec3 a_position;\n"
                                     "void main () {\n  gl_Position = vec4(a_position, 1.0);\n}\n";
// The sizes count the ending zero. A change to either text needs its number changed here too.
static_assert(sizeof(g_glDefaultFragmentText) == 117);
static_assert(sizeof(g_glDefaultVertexText) == 137);

// The length is passed on, so GL does not look for an ending zero. GL never names a shader 0,
// which lets 0 stand for failure; the failed shader is deleted here and leaves nothing for the
// caller to free.
uint32_t GlShaderCompile(uint32_t type, unsigned length, const char* text)
{
    const GLuint shader = glCreateShader(type);
    const GLint chars = (GLint)length;
    glShaderSource(shader, 1, &text, &chars);
    glCompileShader(shader);
    GLint status = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
    if (status)
        return shader;
    glDeleteShader(shader);
    return 0;
}

// The shaders stay attached to the program. GL keeps a deleted shader alive while it is attached,
// which is why DeleteShader removes the programs first.
uint32_t GlProgramLink(uint32_t vertexShader, uint32_t fragmentShader)
{
    const GLuint program = glCreateProgram();
    glAttachShader(program, vertexShader);
    glAttachShader(program, fragmentShader);
    glLinkProgram(program);
    GLint status = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &status);
    if (status)
        return program;
    glDeleteProgram(program);
    return 0;
}

// Turns the constant's name into its GLSL form, then searches the list GetProgram filled, where
// array names stand without their "[0]".
int GlProgramRecord::Location(const char* constantName) const
{
    char name[256];
    DdiGlslUniformName(constantName, name, sizeof(name));
    for (const auto& uniform : uniforms)
        if (uniform.first == name)
            return uniform.second;
    return -1;
}

// Lists are compared by address, not by content, so a list must not change in place between calls.
// The returned binding is overwritten by the next call with other lists.
const GlProgramBinding& GlProgramRecord::Bind(const GlConstList* vertex, const GlConstList* pixel)
{
    // Two null lists are a valid request and equal the initial pointers; without `m_bound` the
    // first such call would return a regMap that was never filled.
    if (m_bound && m_binding.vertex == vertex && m_binding.pixel == pixel)
        return m_binding;
    m_bound = true;
    m_binding.vertex = vertex;
    m_binding.pixel = pixel;
    for (uint32_t& reg : m_binding.regMap)
        reg = DDI_REG_UNSET;
    m_binding.material.clear();
    m_binding.pixelConsts.clear();
    if (vertex)
        for (const GlShaderConst& c : *vertex)
        {
            // A negative location means the linked program does not use the constant, so there is
            // nothing to send.
            const int location = Location(c.name.c_str());
            if (location < 0)
                continue;
            // The upper half is the row count: 0x00040008 is 4 rows from register 8. At location 5
            // the map entry becomes 0x00040005, so a location has to fit in 16 bits. The register
            // number is not needed once the location is known.
            const unsigned rows = c.registers >> 16;
            if (c.id < DDI_CONST_COUNT)
                m_binding.regMap[c.id] = (uint32_t)location | rows << 16;
            else
                m_binding.material.push_back({c.id, location, rows});
        }
    // Pixel constants go into one list whatever their id; regMap is for the vertex shader alone.
    if (pixel)
        for (const GlShaderConst& c : *pixel)
        {
            const int location = Location(c.name.c_str());
            if (location >= 0)
                m_binding.pixelConsts.push_back({c.id, location, c.registers >> 16});
        }
    return m_binding;
}

CGlShaderCache::~CGlShaderCache()
{
    // Goes first, while this object and the default fragment shader it was given still exist.
    delete m_stageFragments;
    // Releases the references still held, one at a time; the last one sets the entry to null and
    // so ends the inner loop.
    for (uint32_t id = 0; id < m_records.size(); ++id)
        while (m_records[id])
            ReleaseShader(id);
    for (auto& entry : m_generated)
        DeleteShader(entry.second.shader);
    // What is left are programs whose shaders were not deleted above, such as pairs of defaults. A
    // null entry is a pair that did not link, and the default program is spared because it is
    // deleted once below.
    for (auto& entry : m_programs)
    {
        if (entry.second && entry.second->program != m_defaultProgram)
            glDeleteProgram(entry.second->program);
        delete entry.second;
    }
    if (m_defaultProgram)
        glDeleteProgram(m_defaultProgram);
    if (m_defaultFragment)
        glDeleteShader(m_defaultFragment);
    if (m_defaultVertex)
        glDeleteShader(m_defaultVertex);
}

// Returns 0 on failure without putting in a default; that choice is left to the code that asked.
uint32_t CGlShaderCache::Compile(uint32_t type, const char* text, unsigned length)
{
    return GlShaderCompile(type, length, text);
}

uint32_t CGlShaderCache::AddShader(const GlShaderRecordDesc& desc, DdiMatConstRegisterProc registry)
{
    // The sharing key: a letter for the kind, the raw token bytes, then each constant's register
    // word and name. The letter keeps a pixel and a vertex shader with equal tokens apart, and the
    // zero after each name marks where it ends. A null name counts as an empty one.
    std::string content(1, desc.isPixelShader ? 'p' : 'v');
    content.append((const char*)desc.tokens, (size_t)desc.tokenCount * 4);
    content.append(1, '\0');
    for (unsigned i = 0; i < desc.constCount; ++i)
    {
        content.append((const char*)&desc.registers[i], 4);
        content.append(desc.names[i] ? desc.names[i] : "");
        content.append(1, '\0');
    }
    // On a hit the registry is not called: the constant map made at the first entry stays in
    // force.
    auto found = m_byContent.find(content);
    if (found != m_byContent.end())
    {
        ++m_records[found->second]->refCount;
        return found->second;
    }

    Record* record = new Record;
    record->isPixelShader = desc.isPixelShader;
    record->refCount = 1;
    record->content = content;
    record->tokens.assign(desc.tokens, desc.tokens + desc.tokenCount);
    std::vector<const char*> names;
    for (unsigned i = 0; i < desc.constCount; ++i)
    {
        record->names.push_back(desc.names[i] ? desc.names[i] : "");
        record->registers.push_back(desc.registers[i]);
    }
    // Pointers are taken only once `record->names` is complete, as growing the vector moves its
    // strings and would leave earlier pointers dangling.
    for (const std::string& name : record->names)
        names.push_back(name.c_str());
    TArray<DdiConstMapEntry> map{16};
    DdiConstMapBuild(desc.constCount, names.data(), record->registers.data(), registry, &map);
    // `entry.index` is the constant's place in the shader's own table, which leads back to its
    // name.
    for (const DdiConstMapEntry& entry : map)
        record->consts.push_back({entry.id, entry.registers, record->names[entry.index]});

    // Reusing a free place keeps the table from growing, but an id kept after its last release may
    // then name a different shader.
    uint32_t id;
    if (!m_freeIds.empty())
    {
        id = m_freeIds.back();
        m_freeIds.pop_back();
        m_records[id] = record;
    }
    else
    {
        id = (uint32_t)m_records.size();
        m_records.push_back(record);
    }
    m_byContent[content] = id;
    return id;
}

// Deletes a shader together with the programs linked from it. Zero and the defaults are ignored,
// so callers can pass whatever a Get function stored. Pointers obtained from GetProgram for the
// deleted programs, and their bindings, are invalid afterwards.
void CGlShaderCache::DeleteShader(uint32_t shader)
{
    if (!shader || shader == m_defaultFragment || shader == m_defaultVertex)
        return;
    // The programs linked from it go too: GL may give its name to a later shader.
    for (auto it = m_programs.begin(); it != m_programs.end();)
    {
        if (it->first.first != shader && it->first.second != shader)
        {
            ++it;
            continue;
        }
        if (it->second && it->second->program != m_defaultProgram)
            glDeleteProgram(it->second->program);
        // Also reached for a pair that failed to link, whose record is null; erasing the entry
        // lets the pair be tried again.
        delete it->second;
        it = m_programs.erase(it);
    }
    glDeleteShader(shader);
}

void CGlShaderCache::ReleaseShader(uint32_t id)
{
    ASSERT(id < m_records.size() && m_records[id]);
    Record* record = m_records[id];
    ASSERT_TEXT(record->refCount, "prevCount");
    if (--record->refCount)
        return;
    // The map may hold the default under several keys; DeleteShader leaves it alone.
    for (auto& shader : record->shaders)
        DeleteShader(shader.second);
    // The key is read from the record, so this comes before the delete. A leftover entry would
    // send AddShader to a null record.
    m_byContent.erase(record->content);
    delete record;
    m_records[id] = nullptr;
    m_freeIds.push_back(id);
}

unsigned CGlShaderCache::RecordCount() const
{
    unsigned count = 0;
    for (const Record* record : m_records)
        count += record != nullptr;
    return count;
}

const GlConstList& CGlShaderCache::Consts(uint32_t id) const
{
    ASSERT(id < m_records.size() && m_records[id]);
    // The reference stays good while more shaders are added, since records are allocated singly
    // and only their pointers move. It ends with the last release.
    return m_records[id]->consts;
}

// Never stores its result; the callers do that under their own key. `id` serves the log text only,
// and the names are borrowed from `record` for the length of the call.
uint32_t CGlShaderCache::Translate(const Record& record, uint32_t id, uint32_t type, uint32_t fvf, uint32_t flipMask,
                                   uint32_t projectedMask, bool depthCompare)
{
    std::vector<const char*> names;
    for (const std::string& name : record.names)
        names.push_back(name.c_str());
    DdiGlslRequest request = {};
    request.tokens = record.tokens.data();
    request.tokenCount = (unsigned)record.tokens.size();
    request.constCount = (unsigned)names.size();
    request.names = names.data();
    request.registers = record.registers.data();
    request.fvf = fvf;
    request.flipMask = flipMask;
    request.projectedMask = projectedMask;
    request.depthCompare = depthCompare;
    if (type == DDI_GL_FRAGMENT_SHADER)
    {
        if (const uint32_t shader = GlShaderGlslFragment(this, request))
            return shader;
        LogMsg(LOG_ERROR, "Failed to transpile pixel shader %u, using default", id);
        return DefaultFragmentShader();
    }
    if (const uint32_t shader = GlShaderGlslVertex(this, request))
        return shader;
    LogMsg(LOG_ERROR, "Failed to transpile vertex shader %u, using default", id);
    return DefaultVertexShader();
}

uint32_t CGlShaderCache::GetPixelShader(uint32_t id, uint32_t flipMask, uint32_t projectedMask, bool depthCompare)
{
    ASSERT_TEXT(id < m_records.size() && m_records[id], "pixelShaderId < m_shaderData.Count()");
    Record* record = m_records[id];
    ASSERT_TEXT(record->isPixelShader, "ptr->isPixelShader");
    const auto key = std::make_tuple(flipMask, projectedMask, (uint32_t)depthCompare);
    auto found = record->shaders.find(key);
    if (found != record->shaders.end())
        return found->second;
    const uint32_t shader = Translate(*record, id, DDI_GL_FRAGMENT_SHADER, 0, flipMask, projectedMask, depthCompare);
    // A default is stored like any result, so a shader that fails is logged and tried once per
    // key, not at each draw.
    record->shaders[key] = shader;
    return shader;
}

uint32_t CGlShaderCache::GetVertexShader(uint32_t id, uint32_t fvf)
{
    ASSERT_TEXT(id < m_records.size() && m_records[id], "data");
    Record* record = m_records[id];
    ASSERT_TEXT(!record->isPixelShader, "!vsData->isPixelShader");
    // The format takes the first place of the key. It cannot clash with a flip mask, because a
    // record is either a pixel or a vertex shader.
    const auto key = std::make_tuple(fvf, 0u, 0u);
    auto found = record->shaders.find(key);
    if (found != record->shaders.end())
        return found->second;
    const uint32_t shader = Translate(*record, id, DDI_GL_VERTEX_SHADER, fvf, 0, 0, false);
    record->shaders[key] = shader;
    return shader;
}

const GlGeneratedVertexShader& CGlShaderCache::GetGeneratedVertexShader(uint32_t flags, uint32_t fvf,
                                                                        unsigned texGenCount, const uint32_t* texGen,
                                                                        unsigned boneCount)
{
    // The sources come last because their number varies: flags 1, format 2, 4 bones and sources 0
    // and 1 give {1, 2, 4, 0, 1}.
    std::vector<uint32_t> key = {flags, fvf, boneCount};
    key.insert(key.end(), texGen, texGen + texGenCount);
    auto found = m_generated.find(key);
    if (found != m_generated.end())
        return found->second;
    // The entry is in the map before generation, so a refusal is remembered too. References to map
    // entries survive later insertions, so callers may hold on to the result.
    GlGeneratedVertexShader& entry = m_generated[key];
    TArray<uint32_t> tokens{256};
    TArray<uint32_t> constMap{32};
    if (!GlShaderGenVertexShader(&tokens, &constMap, flags, (GrFvf)fvf, texGenCount, texGen, boneCount))
    {
        entry.shader = DefaultVertexShader();
        return entry;
    }
    // A temporary record that only feeds Translate; it gets no id, hence the 0xFFFFFFFF for the
    // log.
    Record record = {};
    record.tokens.assign(tokens.begin(), tokens.end());
    // The map is a run of pairs, constant id then register word; the bound keeps a lone last word
    // from being read as a pair.
    for (unsigned i = 0; i + 1 < constMap.Count(); i += 2)
    {
        const char* name = IDdiShaderConstGetName(constMap[i]);
        record.names.push_back(name ? name : "");
        record.registers.push_back(constMap[i + 1]);
        entry.consts.push_back({constMap[i], constMap[i + 1], record.names.back()});
    }
    entry.shader = Translate(record, 0xFFFFFFFF, DDI_GL_VERTEX_SHADER, fvf, 0, 0, false);
    return entry;
}

uint32_t CGlShaderCache::GetStageFragmentShader(const DdiTssRequest& request)
{
    // Made at the first request, since its fallback shader has to be compiled beforehand.
    if (!m_stageFragments)
        m_stageFragments = new CDdiTssCache(this, DefaultFragmentShader());
    return m_stageFragments->Get(request);
}

uint32_t CGlShaderCache::DefaultFragmentShader()
{
    if (!m_defaultFragment)
    {
        m_defaultFragment = GlShaderCompile(GL_FRAGMENT_SHADER, sizeof(g_glDefaultFragmentText), g_glDefaultFragmentText);
        ASSERT_TEXT(m_defaultFragment, "GL ES 3.0 default fragment shader compilation failed");
    }
    return m_defaultFragment;
}

uint32_t CGlShaderCache::DefaultVertexShader()
{
    if (!m_defaultVertex)
    {
        m_defaultVertex = GlShaderCompile(GL_VERTEX_SHADER, sizeof(g_glDefaultVertexText), g_glDefaultVertexText);
        ASSERT_TEXT(m_defaultVertex, "GL ES 3.0 default vertex shader compilation failed");
    }
    return m_defaultVertex;
}

uint32_t CGlShaderCache::DefaultProgram()
{
    if (!m_defaultProgram)
    {
        m_defaultProgram = GlProgramLink(DefaultVertexShader(), DefaultFragmentShader());
        ASSERT_TEXT(m_defaultProgram, "GL ES 3.0 default program link failed");
    }
    return m_defaultProgram;
}

// Null is remembered as well: a pair that does not link is logged once and stays null until one of
// its shaders is deleted.
GlProgramRecord* CGlShaderCache::GetProgram(uint32_t vertexShader, uint32_t fragmentShader)
{
    const auto key = std::make_pair(vertexShader, fragmentShader);
    auto found = m_programs.find(key);
    if (found != m_programs.end())
        return found->second;
    GlProgramRecord* record = nullptr;
    // The pair of defaults shares the one default program. The last test keeps a pair of zeros
    // from matching while the defaults have not been made.
    const uint32_t program = vertexShader == m_defaultVertex && fragmentShader == m_defaultFragment && m_defaultVertex
                                 ? DefaultProgram()
                                 : GlProgramLink(vertexShader, fragmentShader);
    if (!program)
        LogMsg(LOG_ERROR, "GlES program link failed for shaders %u and %u", vertexShader, fragmentShader);
    else
    {
        record = new GlProgramRecord;
        record->program = program;
        // glUniform1i writes to the program in use, so the new one is made current for the setup
        // and the previous one is put back at the end.
        GLint previous = 0;
        glGetIntegerv(GL_CURRENT_PROGRAM, &previous);
        glUseProgram(program);
        char name[32];
        for (unsigned unit = 0; unit < GL_SAMPLER_UNITS; ++unit)
        {
            snprintf(name, sizeof(name), "s_tex%u", unit);
            const GLint location = glGetUniformLocation(program, name);
            // A sampler the shaders do not use has location -1 and is passed over.
            if (location >= 0)
                glUniform1i(location, (GLint)unit);
        }
        const GLint depth = glGetUniformLocation(program, "s_fragmentDepth");
        if (depth >= 0)
            glUniform1i(depth, (GLint)GL_DEPTH_SAMPLER_UNIT);
        const GLuint block = glGetUniformBlockIndex(program, "GlFragmentRenderState");
        if (block != GL_INVALID_INDEX)
            glUniformBlockBinding(program, block, 0);
        // Every active uniform outside blocks, by name, once.
        GLint count = 0;
        glGetProgramiv(program, GL_ACTIVE_UNIFORMS, &count);
        for (GLint i = 0; i < count; ++i)
        {
            char uniform[256];
            GLint size = 0;
            GLenum type = 0;
            glGetActiveUniform(program, (GLuint)i, sizeof(uniform), nullptr, &size, &type, uniform);
            // Members of uniform blocks are active too but have no location, so they drop out
            // here.
            const GLint location = glGetUniformLocation(program, uniform);
            if (location < 0)
                continue;
            // GL reports an array by its first element: "abc[0]" is stored as "abc", the form
            // Location searches for.
            std::string key = uniform;
            if (key.size() > 3 && key.compare(key.size() - 3, 3, "[0]") == 0)
                key.resize(key.size() - 3);
            record->uniforms.emplace_back(key, location);
        }
        glUseProgram((GLuint)previous);
    }
    m_programs[key] = record;
    return record;
}
