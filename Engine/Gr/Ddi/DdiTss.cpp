/*
 * Turns packed texture-stage blocks into GLSL fragment shader text, compiles it and caches the
 * result. The blocks are first unpacked into per-stage records, where a marker stands for states
 * left out. Each stage then writes a colour and an alpha statement into register sN, reading sN-1
 * as the current value, and the last register becomes the fragment colour. The cache hashes the
 * whole request and generates a shader only when no equal request is stored.
 */
#include "Engine/Gr/Ddi/DdiTss.h"

#include "Engine/Gr/Ddi/D3d9Defs.h"
#include "Engine/Gr/Ddi/DdiTables.h"

#include "Base/Rtl/HashKey.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"

#include <cctype>
#include <cstring>

namespace
{

// Marks a state the block leaves out. A block that really holds 0xFFFFFFFF for a state reads the
// same way.
constexpr uint32_t NOT_SET = 0xFFFFFFFF;

// The unpacked request. Only the first `count` entries of `coord` are filled, and `usedCoords` has
// one bit per coordinate set, so stages sharing a set declare its input once.
struct IStages
{
    uint32_t state[DDI_TSS_MAX_STAGES][DDI_TSS_COUNT];
    unsigned count;
    uint32_t coord[DDI_TSS_MAX_STAGES];
    uint32_t usedCoords;
};

// Reads the stage records from the blocks; a block running past the words ends the reading.
void IReadStages(const DdiTssRequest& request, IStages* stages)
{
    memset(stages->state, 0xFF, sizeof(stages->state));
    stages->count = 0;
    stages->usedCoords = 0;
    unsigned at = 0;
    const unsigned words = request.wordCount;
    for (unsigned s = 0; s < DDI_TSS_MAX_STAGES && at < words; ++s)
    {
        const uint32_t mask = request.words[at];
        const unsigned values = (unsigned)__builtin_popcount(mask);
        // Example: mask 0x12 has two bits set, so the block is three words: the mask, state 1,
        // state 4. When the values would run past the end, the stages read so far are kept.
        if (at + 1 + values > words)
            break;
        uint32_t* state = stages->state[s];
        unsigned v = at + 1;
        for (unsigned bit = 0; bit < 32; ++bit)
            if (mask & (1u << bit))
                state[bit] = request.words[v++];
        at = v;
        // Sampler states do not shape the shader text, so their block is only stepped over to
        // reach the next stage's mask.
        if (at < words) // the sampler block that follows
            at += 1 + (unsigned)__builtin_popcount(request.words[at]);

        const uint32_t colorOp = state[D3DTSS_COLOROP];
        // The first later stage without a colour operation ends the chain and is not counted.
        // Stage 0 always counts, since its operation has a default.
        if (s > 0 && (colorOp == NOT_SET || colorOp == D3DTOP_DISABLE))
            break;
        // Without an index, a stage uses the coordinate set of its own number. Only the low three
        // bits choose the set, which keeps it in 0-7.
        const uint32_t coord = state[D3DTSS_TEXCOORDINDEX] == NOT_SET ? s : state[D3DTSS_TEXCOORDINDEX] & 7;
        stages->coord[s] = coord;
        stages->usedCoords |= 1u << coord;
        stages->count = s + 1;
    }
}

// Writes one assignment of one stage for one channel. `channel` is both the destination swizzle
// and the default swizzle of the arguments.
struct IStageText
{
    const DdiTssRequest& request;
    unsigned stage;
    const char* channel; // ".rgb" or ".a"

    bool HasDiffuse() const { return request.lightingInput & 1; }

    void Arg(uint32_t arg, bool replicate, CDdiText* out) const
    {
        const char* prefix = (arg & D3DTA_COMPLEMENT) ? "1.0 - " : "";
        const char* suffix = channel;
        // The replicated alpha must have as many components as the destination: .aaa for colour,
        // .a for alpha.
        if ((arg & D3DTA_ALPHAREPLICATE) || replicate)
            suffix = channel[1] == 'r' ? ".aaa" : ".a";
        uint32_t source = arg & D3DTA_SELECTMASK;
        // Stage 0 has no earlier result, so the current value is the vertex colour there. This
        // also keeps stage - 1 in the case below from wrapping.
        if (source == D3DTA_CURRENT && stage == 0)
            source = D3DTA_DIFFUSE;
        switch (source)
        {
        case D3DTA_DIFFUSE:
            // v_output0 is declared only when the vertex delivers the colour, so white has to
            // stand in otherwise.
            if (HasDiffuse())
                out->Printf("%sv_output0%s", prefix, suffix);
            else
                out->Printf("%svec4(1.0)%s", prefix, suffix);
            return;
        case D3DTA_CURRENT:
            out->Printf("%ss%u%s", prefix, stage - 1, suffix);
            return;
        case D3DTA_TEXTURE:
            out->Printf("%ss%u%s", prefix, stage, suffix);
            return;
        case D3DTA_TFACTOR:
            out->Printf("%sgr_fragmentRenderState.textureFactor%s", prefix, suffix);
            return;
        case D3DTA_CONSTANT:
            // The stage record has no room for the constant colour (state 32): white.
            out->Printf("%svec4(%f, %f, %f, %f)%s", prefix, 1.0, 1.0, 1.0, 1.0, suffix);
            return;
        default:
            LogMsg(LOG_DEBUG, "TSS texture argument type 0x%x not implemented", source);
            out->Printf("%svec4(1.0)%s", prefix, suffix);
            return;
        }
    }

    void Statement(uint32_t op, uint32_t arg1, uint32_t arg2, CDdiText* out) const
    {
        out->Printf("    s%u%s = ", stage, channel);
        const char* form = op < DDI_TSS_OPS ? g_ddiTssOps[op] : nullptr;
        // Without a form the stage copies its own register. That read is what makes IReadsOwn
        // report it, so the texture gets sampled.
        if (!form)
        {
            if (op == D3DTOP_DISABLE)
                LogMsg(LOG_DEBUG, "TSS stage %u disabled: its own sample", stage);
            else
                LogMsg(LOG_DEBUG, "TSS texture operation 0x%x not implemented", op);
            out->Printf("(s%u%s);\n", stage, channel);
            return;
        }
        // Bytes 1 to 6 in a form are placeholders: first argument, second argument, the first
        // argument's alpha, vertex alpha, the previous stage's alpha, and this stage's sample
        // alpha. Other characters are copied as they are.
        for (const char* p = form; *p; ++p)
        {
            switch (*p)
            {
            case '\1': Arg(arg1, false, out); break;
            case '\2': Arg(arg2, false, out); break;
            case '\3': Arg(arg1, true, out); break;
            case '\4':
                out->Append(HasDiffuse() ? "v_output0.a" : "1.0");
                break;
            case '\5':
                if (stage == 0)
                    out->Append(HasDiffuse() ? "v_output0.a" : "1.0");
                else
                    out->Printf("s%u.a", stage - 1);
                break;
            case '\6': out->Printf("s%u.a", stage); break;
            default: out->Append(p, 1); break;
            }
        }
        out->Append(";\n");
    }
};

// Whether a stage's statements read its own register sN beyond the two destinations.
bool IReadsOwn(const char* statements, unsigned stage)
{
    // Counts whole names only: s_tex0 does not match, as no digit follows its s. The two
    // assignments always account for two uses, so a third is a read. One digit is enough because
    // stages stop at 6.
    unsigned uses = 0;
    for (const char* p = statements; (p = strchr(p, 's')); ++p)
    {
        const bool starts = p == statements || !(isalnum((unsigned char)p[-1]) || p[-1] == '_');
        if (starts && p[1] == (char)('0' + stage) && !isdigit((unsigned char)p[2]))
            ++uses;
    }
    return uses > 2;
}

} // namespace

void GlShaderGenTssText(const DdiTssRequest& request, CDdiText* text)
{
    IStages stages;
    IReadStages(request, &stages);
    if (!stages.count) // no words at all: one stage of defaults
    {
        // A first block cut short lands here too. Its states are still all unset, because the
        // length check comes before any value is stored.
        stages.count = 1;
        stages.coord[0] = 0;
        stages.usedCoords = 1;
    }

    text->Clear();
    // GLSL ES needs the #version line first, so nothing may be written ahead of it.
    text->Append("#version 300 es\nprecision highp float;\n");
    text->Append(g_ddiGlslFragmentBlock);
    for (unsigned s = 0; s < stages.count; ++s)
        text->Printf("uniform sampler2D s_tex%u;\n", s);
    text->Append("in vec4 v_fog;\n");
    if (request.lightingInput & 1)
        text->Append("in vec4 v_output0;\n");
    for (unsigned t = 0; t < 8; ++t)
        if (stages.usedCoords & (1u << t))
            text->Printf("in vec4 v_texcoord%u;\n", t);
    text->Append("out vec4 fragColor;\nvoid main() {\n");

    // Statements are built apart from the shader text because the declaration of sN goes before
    // them but depends on whether they read it.
    CDdiText statements;
    for (unsigned s = 0; s < stages.count; ++s)
    {
        const uint32_t* state = stages.state[s];
        auto get = [&](uint32_t index, uint32_t def) { return state[index] == NOT_SET ? def : state[index]; };
        const uint32_t colorOp = get(D3DTSS_COLOROP, s == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE);
        statements.Clear();
        IStageText color = {request, s, ".rgb"};
        color.Statement(colorOp, get(D3DTSS_COLORARG1, D3DTA_TEXTURE), get(D3DTSS_COLORARG2, D3DTA_CURRENT),
                        &statements);
        // Stage 0's alpha defaults to select-argument-1; a later stage without an alpha operation
        // carries the current alpha on.
        IStageText alpha = {request, s, ".a"};
        uint32_t alphaOp = get(D3DTSS_ALPHAOP, s == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE);
        if (alphaOp == D3DTOP_DISABLE && s > 0)
            alpha.Statement(D3DTOP_SELECTARG1, D3DTA_CURRENT, D3DTA_CURRENT, &statements);
        else
            alpha.Statement(alphaOp, get(D3DTSS_ALPHAARG1, D3DTA_TEXTURE), get(D3DTSS_ALPHAARG2, D3DTA_CURRENT),
                            &statements);

        // The stage's texture is sampled only when its statements read it: sN stands for the
        // sample on their right-hand sides and is their destination twice.
        if (IReadsOwn(statements.Str(), s))
        {
            const uint32_t t = stages.coord[s];
            text->Printf("    vec4 s%u = texture(s_tex%u, ", s, s);
            if (request.layerMask & (1u << t))
                text->Printf("vec2(v_texcoord%u.x, 1.0 - v_texcoord%u.y)", t, t);
            else
                text->Printf("v_texcoord%u.xy", t);
            // Division binds tighter than subtraction in GLSL, so the half-texel shift applies
            // after the divide by w. For a texture 256 texels wide the shift is 0.5 / 256, about
            // 0.00195.
            if (request.projectedMask & (1u << t))
                text->Printf(" / v_texcoord%u.w", t);
            if (request.passFlags & 0x1000)
                text->Printf(" - vec2(0.5, 0.5) / vec2(textureSize(s_tex%u, 0))", s);
            text->Append(");\n");
        }
        else
            text->Printf("    vec4 s%u = vec4(0.0);\n", s);
        text->Append(statements.Str());
    }
    text->Printf("    fragColor = s%u;\n", stages.count - 1);
    // The epilogue goes before the closing brace, so it runs inside main after fragColor is set.
    text->Append(request.depthCompare ? g_ddiGlslEpilogueDepthCompare : g_ddiGlslEpilogue);
    text->Append("}\n");
}

uint32_t GlShaderGenTssFragmentShader(IDdiShaderCompiler* compiler, const DdiTssRequest& request)
{
    // One text buffer for the life of the process.
    static CDdiText s_text;
    GlShaderGenTssText(request, &s_text);
    return compiler->Compile(DDI_GL_FRAGMENT_SHADER, s_text.Str(), s_text.Length() + 1);
}

uint32_t DdiTssHash(const DdiTssRequest& request)
{
    uint32_t h = HashKeyContinue(HASH_KEY_SEED, request.words, (size_t)request.wordCount * 4);
    const uint32_t masks[5] = {request.layerMask, request.projectedMask, request.lightingInput, request.passFlags,
                               request.depthCompare};
    for (uint32_t mask : masks)
    {
        // Splitting each mask by shifts feeds its bytes lowest first on any machine.
        const uint8_t bytes[4] = {(uint8_t)mask, (uint8_t)(mask >> 8), (uint8_t)(mask >> 16), (uint8_t)(mask >> 24)};
        h = HashKeyContinue(h, bytes, 4);
    }
    return h;
}

CDdiTssCache::CDdiTssCache(IDdiShaderCompiler* compiler, uint32_t defaultShader)
    : m_compiler(compiler), m_default(defaultShader), m_entries(LinkOffsetOf(&Entry::link), 64)
{
}

CDdiTssCache::~CDdiTssCache()
{
    // Each entry owns its copy of the words, so both are freed here, after the entry has left the
    // table.
    while (Entry* entry = m_entries.Head())
    {
        m_entries.Remove(entry);
        MemFree((void*)entry->words);
        delete entry;
    }
}

bool CDdiTssCache::Key::operator==(const Key& other) const
{
    // The lengths are compared before the contents, so memcmp never reads past the shorter array.
    // Words compare by content, not by pointer, and an empty request may have a null pointer.
    return layerMask == other.layerMask && projectedMask == other.projectedMask &&
           lightingInput == other.lightingInput && passFlags == other.passFlags &&
           depthCompare == other.depthCompare && wordCount == other.wordCount &&
           (!wordCount || !memcmp(words, other.words, (size_t)wordCount * 4));
}

uint32_t CDdiTssCache::Get(const DdiTssRequest& request)
{
    const uint32_t hash = DdiTssHash(request);
    const Key key = {request.layerMask, request.projectedMask, request.lightingInput, request.passFlags,
                     request.depthCompare, request.wordCount, request.words};
    if (const Entry* found = m_entries.Find(hash, key))
        return found->shader;

    uint32_t shader = GlShaderGenTssFragmentShader(m_compiler, request);
    // The default is stored like any other shader, so a request that fails to compile is not tried
    // again.
    if (!shader)
        shader = m_default;
    Entry* entry = new Entry;
    // This copies the caller's pointer for the moment. It must be replaced by the entry's own copy
    // before the entry joins the table, because later lookups compare through it when the caller's
    // words may be gone.
    static_cast<Key&>(*entry) = key;
    uint32_t* words = nullptr;
    if (request.wordCount)
    {
        words = (uint32_t*)ALLOC((size_t)request.wordCount * 4);
        memcpy(words, request.words, (size_t)request.wordCount * 4);
    }
    entry->words = words;
    entry->shader = shader;
    m_entries.Add(entry, hash);
    ++m_count;
    return shader;
}
