// Layered, passes and program shaders: creation, sharing, registration with the flags derived
// from their stages, and the pass callback.
#include "Engine/Gr/GrShader.h"

#include "Base/Rtl/Err.h"

#include <cstring>
#include <string>
#include <unordered_map>

namespace
{

// Sharing: one table for every kind, keyed by the bytes that decide equality (kind first).
std::unordered_map<std::string, CGrShader*>& Shared()
{
    // Holds plain pointers without a reference: a shader stays listed only while someone else
    // keeps it alive, and its destructor takes it out.
    static std::unordered_map<std::string, CGrShader*> table;
    return table;
}

// Appends the raw bytes, padding included, so T must be a plain type whose bytes are all set;
// otherwise equal values could give different keys.
template <typename T>
void Put(std::string* key, const T& value)
{
    key->append((const char*)&value, sizeof value);
}
// The count goes first so that neighbouring arrays cannot run together: {1},{2,3} and {1,2},{3}
// give different keys.
template <typename T>
void PutArray(std::string* key, const T* values, unsigned count)
{
    Put(key, count);
    key->append((const char*)values, (size_t)count * sizeof(T));
}

class CGrSharedShader : public CGrShader
{
public:
    ~CGrSharedShader() override
    {
        // The key stays empty until Intern enters the shader. A duplicate that Intern throws away
        // therefore does not remove the entry of the living shader it matched.
        if (!m_key.empty())
            Shared().erase(m_key);
    }
    std::string m_key;
};

// The living shader with this key (one more reference), else `shader` entered and registered.
CGrShader* Intern(CGrSharedShader* shader, std::string key, uint32_t addFlags)
{
    auto found = Shared().find(key);
    if (found != Shared().end())
    {
        // Intern owns the shader it is given. Nobody holds a reference to the duplicate yet, so it
        // is deleted directly, which also releases its data and programs.
        delete shader;
        found->second->IncRef();
        return found->second;
    }
    shader->m_key = std::move(key);
    Shared()[shader->m_key] = shader;
    IGrShaderRegister(shader);
    // Added after registration, because registration cuts the flags down to the creation mask. A
    // shader found in the table above does not receive them.
    shader->m_flags |= addFlags;
    shader->IncRef();
    return shader;
}

bool IsTranslucentFrameOp(int32_t op)
{
    return op != GR_TEXOP_LOAD && op != GR_TEXOP_LOAD_CUTOUT && op != GR_TEXOP_LOAD_CUTOUT_INV;
}

// The ranges are the highest index used plus one: arrays 0 and 2 give 3. Negative indices and
// GR_STAGE_NONE take no slot, and a transform counts only when the stage's flag turns it on.
void RaiseRanges(CGrShader* shader, int32_t texArray, uint32_t texFlags, int32_t texTransform)
{
    if (texArray >= 0 && texArray != GR_STAGE_NONE && (uint32_t)texArray + 1 > shader->m_texArrayRange)
        shader->m_texArrayRange = (uint32_t)texArray + 1;
    if ((texFlags & GR_TEXFLAG_TRANSFORM) && texTransform >= 0 && texTransform != GR_STAGE_NONE &&
        (uint32_t)texTransform + 1 > shader->m_texTransformRange)
        shader->m_texTransformRange = (uint32_t)texTransform + 1;
}

class CGrShaderLayers final : public CGrSharedShader
{
public:
    // Builds the pass afresh on each call: GrStageBuildPass turns the layers' ops and flags into
    // stages, then IGrShaderCompleteLayered fills in the arguments and texture indices. The second
    // step reads the stage count that the first left in stageCount[pass].
    int GetPass(uint32_t pass, uint32_t* stageCount, DdiStageDef* stageDefs,
                uint32_t* lastPass) override
    {
        const TArray<GrShaderLayer>& layers = m_data->normal;
        TArray<int32_t> ops;
        TArray<uint32_t> flags;
        for (const GrShaderLayer& layer : layers)
        {
            ops.Add(layer.op);
            flags.Add(layer.texFlags);
        }
        GrStageBuildPass(layers.Count(), ops.Ptr(), flags.Ptr(), pass, stageCount, stageDefs, lastPass);
        IGrShaderCompleteLayered(stageDefs, stageCount[pass], layers.Ptr(), layers.Count());
        return 1;
    }
};

class CGrShaderPasses : public CGrSharedShader
{
public:
    // Copies stored records. On entry stageCount[pass] is the room in stageDefs; with too little,
    // nothing is written and 0 is returned, which DdiShaderGetPass answers with its fallback pass.
    int GetPass(uint32_t pass, uint32_t* stageCount, DdiStageDef* stageDefs,
                uint32_t* lastPass) override
    {
        const TArray<uint32_t>& counts = m_data->passCount;
        ASSERT_TEXT(pass < counts.Count(), "pass < passCount");
        if (stageCount[pass] < counts[pass])
            return 0;
        // Passes lie end to end, each with its closing record: counts of 3, 2 and 4 put pass 2 at
        // record 5.
        unsigned first = 0;
        for (unsigned p = 0; p < pass; ++p)
            first += counts[p];
        memcpy(stageDefs, m_data->stages.Ptr() + first, (size_t)counts[pass] * sizeof(DdiStageDef));
        stageCount[pass] = counts[pass];
        *lastPass = pass + 1 == counts.Count() ? 1 : 0;
        return 1;
    }
};

class CGrShaderProgram final : public CGrShaderPasses
{
public:
    ~CGrShaderProgram() override
    {
        for (CRefObject* program : m_programs)
            program->DecRef();
    }
    TArray<CRefObject*> m_programs;
};

// Returns the data with one reference, which ~CGrShader drops.
GrShaderData* NewData(uint32_t kind)
{
    GrShaderData* data = new GrShaderData;
    data->kind = kind;
    data->IncRef();
    return data;
}

} // namespace

CGrShader::~CGrShader()
{
    if (m_data)
        m_data->DecRef();
}

// Works out each stage's argument bits. As IGrShaderRegister reads them back, 0x30C are the
// constant arguments and 0xC30 the diffuse ones; 0x1 and 0x2 are set here for a textured stage's
// colour and alpha. The colour part assigns args and the alpha part ORs into it, so colour must
// come first.
void IGrShaderCompleteLayered(DdiStageDef* defs, unsigned count, const GrShaderLayer* layers,
                              unsigned layerCount)
{
    for (unsigned i = 0; i < count; ++i)
    {
        DdiStageDef& def = defs[i];
        def.pixelProgram = -1;
        def.vertexProgram = -1;
        def.args = 0;
        if (def.alphaOp != GR_TEXOPS)
        {
            const uint32_t flags = def.texFlags;
            const bool textured = def.texLayer >= 0;
            const bool first = i == 0;
            if (!textured)
            {
                // Without a texture or a named argument the stage has no source, so its op becomes
                // KEEP.
                if (flags & GR_TEXFLAG_ARG_COLOR_DIFFUSE)
                    def.args = 0x10;
                else if (flags & GR_TEXFLAG_ARG_COLOR_CONSTANT)
                    def.args = 0x4;
                else
                    def.colorOp = GR_TEXOP_KEEP;
            }
            else
            {
                def.args = 0x1;
                // The first stage has no earlier stage to combine with. It needs a diffuse or
                // constant second argument, and without one it becomes a plain load.
                if (first)
                {
                    if (flags & GR_TEXFLAG_ARG_COLOR_DIFFUSE)
                        def.args = 0x401;
                    else if (flags & (GR_TEXFLAG_ARG_COLOR_CONSTANT | GR_TEXFLAG_DXTL))
                        def.args = 0x101;
                    else
                        def.colorOp = GR_TEXOP_LOAD;
                }
            }
            if (def.alphaOp != GR_TEXOP_KEEP)
            {
                if (!textured)
                {
                    if (flags & GR_TEXFLAG_ARG_ALPHA_DIFFUSE)
                        def.args |= 0x20;
                    else if (flags & GR_TEXFLAG_ARG_ALPHA_CONSTANT)
                        def.args |= 0x8;
                    else
                        def.alphaOp = GR_TEXOP_KEEP;
                }
                else
                {
                    def.args |= 0x2;
                    if (first)
                    {
                        // Diffuse colour with constant alpha on a textured first stage gives 0x401
                        // | 0x2 | 0x202 = 0x603.
                        if (flags & GR_TEXFLAG_ARG_ALPHA_DIFFUSE)
                            def.args |= 0x802;
                        else if (flags & GR_TEXFLAG_ARG_ALPHA_CONSTANT)
                            def.args |= 0x202;
                        else
                            def.alphaOp = GR_TEXOP_LOAD;
                    }
                }
            }
        }
        if (def.texLayer < 0)
        {
            def.texArray = GR_STAGE_NONE;
            def.texTransform = -1;
        }
        else
        {
            ASSERT_TEXT((unsigned)def.texLayer < layerCount, "layer < layerCount");
            def.texArray = layers[def.texLayer].texArray;
            def.texTransform = layers[def.texLayer].texTransform;
        }
    }
}

// Exactly one of 0x10, 0x8 and 0x4 is set, the first match winning. Example: material flags
// 0x200401 with sort order 1 give 0x8, 0x2, 0x800, 0x20000000, 0x1000000 and 0x2000, together
// 0x2100280A.
uint32_t IGrMaterialFlagsToShaderFlags(uint32_t materialFlags, uint32_t sortOrder)
{
    uint32_t flags = (materialFlags & 0x80) ? 0x10 : (materialFlags & 0x200000) ? 0x8 : 0x4;
    // Independent bits. 0x400 and 0x8000 appear twice because each raises its own shader bit as
    // well as the shared 0x20000000.
    const struct
    {
        uint32_t material, shader;
    } simple[] = {{0x1, 0x2}, {0x8, 0x20}, {0x10, 0x40}, {0x40, 0x100}, {0x20, 0x80},
                  {0x1000000, 0x80000}, {0x800000, 0x20000}, {0x400, 0x800}, {0x8000, 0x8000},
                  {0x400, 0x20000000}, {0x8000, 0x20000000}, {0x2000000, 0x80000000}};
    for (const auto& bit : simple)
        if (materialFlags & bit.material)
            flags |= bit.shader;
    // At most one of these four is raised, the earlier test winning.
    if (materialFlags & 0x100000)
        flags |= 0x800000;
    else if (materialFlags & 0x200000)
        flags |= 0x1000000;
    else if (materialFlags & 0x400000)
        flags |= 0x2000000;
    else if (materialFlags & 0x10000)
        flags |= 0x10000;
    if (sortOrder == 1)
        flags |= 0x2000;
    return flags;
}

// Gives the shader its id and derives the rest of its flags and its ranges from the stages. It
// runs once per shader, and what the caller put in m_flags survives only inside the creation mask.
// A shader without data gets an id but no derived flags.
void IGrShaderRegister(CGrShader* shader)
{
    ASSERT_TEXT(shader->m_id == DDI_INVALID_ID, "m_id == DDI_INVALID_ID");
    ASSERT_TEXT(shader->m_type == DDI_IDS, "m_type == DDI_IDS");
    shader->AssignId(DDI_ID_SHADER);
    shader->m_flags &= GR_SHADER_CREATION_MASK;
    shader->m_texArrayRange = 0;
    shader->m_texTransformRange = 0;
    GrShaderData* data = shader->m_data;
    if (!data)
        return;
    uint32_t& flags = shader->m_flags;
    if (data->kind == GR_SHADER_DATA_NORMAL)
    {
        const TArray<GrShaderLayer>& layers = data->normal;
        bool someNotAlphaTest = false;
        for (const GrShaderLayer& layer : layers)
        {
            RaiseRanges(shader, layer.texArray, layer.texFlags, layer.texTransform);
            if (layer.texArray == -2 || layer.texArray == -3)
                flags |= 0x100000;
            if (layer.texFlags & GR_TEXFLAG_DXTL)
                flags |= DDI_SHADER_USES_DXTL;
            else if (layer.texFlags & 0x18)
                flags |= DDI_SHADER_USES_CONSTANT;
            if (layer.texFlags & 0x60)
                flags |= DDI_SHADER_USES_DIFFUSE;
            if (layer.texFlags & GR_TEXFLAG_WIREFRAME)
                flags |= DDI_SHADER_WIREFRAME;
            if (!(layer.texFlags & GR_TEXFLAG_ALPHA_TEST))
                someNotAlphaTest = true;
        }
        const int32_t first = layers[0].op, last = layers[layers.Count() - 1].op;
        if (first != GR_TEXOP_LOAD)
            flags |= DDI_SHADER_BLENDS_WITH_FRAME;
        // The first layer must blend, the last must not be a cutout load, and at least one layer
        // must lack the alpha test.
        const bool translucent = IsTranslucentFrameOp(first) && last != GR_TEXOP_LOAD_CUTOUT &&
                                 last != GR_TEXOP_LOAD_CUTOUT_INV && someNotAlphaTest;
        if (translucent)
        {
            flags |= DDI_SHADER_TRANSLUCENT;
            // Repeating ADD alone or MODULATE alone gives the same result in any order. So ADD,
            // ADD stays order independent, while ADD, MODULATE or any other first op raises the
            // flag.
            bool differ = first != GR_TEXOP_ADD && first != GR_TEXOP_MODULATE;
            for (unsigned i = 1; i < layers.Count(); ++i)
                differ = differ || layers[i].op != first;
            if (differ)
                flags |= DDI_SHADER_ORDER_DEPENDENT;
        }
        return;
    }
    // Passes and program shaders: stored records.
    const bool program = (flags & DDI_SHADER_PROGRAM) != 0 || dynamic_cast<CGrShaderProgram*>(shader);
    uint32_t texArrayBits = 0;
    // State kept across the passes: opaque is final once set, while rememberedAlphaTest lasts for
    // one pass. blendsWithLoad becomes true when some pass loads, and then keeps
    // DDI_SHADER_BLENDS_WITH_FRAME from being raised.
    bool opaque = false, translucent = false, rememberedAlphaTest = false, blendsWithLoad = false;
    bool sameOp = true;
    int32_t frameOp = -1;
    unsigned passIndex = 0;
    // The records are one flat run: the stages of a pass, then a closing record that holds the
    // pass's frame op in colorOp.
    for (const DdiStageDef& def : data->stages)
    {
        if (def.alphaOp != GR_TEXOPS)
        {
            RaiseRanges(shader, def.texArray, def.texFlags, def.texTransform);
            if (def.texArray >= 0 && def.texArray < 32)
                texArrayBits |= 1u << def.texArray;
            // A program's stages all carry the same LOAD and KEEP ops, so only the ranges and the
            // bump flag are taken from them.
            if (program)
            {
                if (def.texFlags & GR_TEXFLAG_BUMP_ENV)
                    flags |= DDI_SHADER_BUMP_ENV;
                continue;
            }
            if (def.colorOp == GR_TEXOP_BUMP_ENV_MAP || def.alphaOp == GR_TEXOP_BUMP_ENV_MAP)
                flags |= DDI_SHADER_BUMP_ENV;
            if (def.texArray == -2 || def.texArray == -3)
                flags |= 0x100000;
            if (def.args & 0x30C)
                flags |= DDI_SHADER_USES_CONSTANT;
            if (def.args & 0xC30)
                flags |= DDI_SHADER_USES_DIFFUSE;
            if (def.texFlags & GR_TEXFLAG_WIREFRAME)
                flags |= DDI_SHADER_WIREFRAME;
            // The last stage that touches alpha decides whether the pass counts as alpha tested.
            if (def.alphaOp != GR_TEXOP_KEEP)
                rememberedAlphaTest = (def.texFlags & GR_TEXFLAG_ALPHA_TEST) != 0;
            continue;
        }
        // Pass end.
        const int32_t op = def.colorOp;
        if (frameOp >= 0 && op != frameOp)
            sameOp = false;
        if (frameOp < 0)
            frameOp = op;
        if (program)
        {
            // For a program the first pass alone decides.
            if (passIndex == 0)
                translucent = IsTranslucentFrameOp(op);
        }
        else
        {
            if (op == GR_TEXOP_LOAD)
                blendsWithLoad = true;
            // One loading pass covers the frame, which cancels any translucency found before it
            // and stops later passes from raising it again.
            if (!opaque)
            {
                if (op == GR_TEXOP_LOAD)
                {
                    opaque = true;
                    translucent = false;
                }
                else if (op != 1 && op != 2 && op != 16 && op != 17 && op != 18 && !rememberedAlphaTest)
                    translucent = true;
            }
            rememberedAlphaTest = false;
        }
        ++passIndex;
    }
    if (!program)
    {
        // The arrays used must be 0, 1, 2 and so on without a gap: 0 and 1 give 3 on both sides,
        // but 0 and 2 give 7 against 5 and assert.
        ASSERT_TEXT((1u << shader->m_texArrayRange) - 1 == texArrayBits,
                    "(1u << m_texArrayRange) - 1 == texArrayBits");
        if (!blendsWithLoad)
            flags |= DDI_SHADER_BLENDS_WITH_FRAME;
    }
    if (translucent)
    {
        flags |= DDI_SHADER_TRANSLUCENT;
        // Passes may come in any order only if they all use the same op and it is ADD or MODULATE.
        const bool allOneCommutative = sameOp && (frameOp == GR_TEXOP_ADD || frameOp == GR_TEXOP_MODULATE);
        if (program)
        {
            bool other = false;
            for (const DdiStageDef& def : data->stages)
                if (def.alphaOp == GR_TEXOPS && def.colorOp != GR_TEXOP_ADD && def.colorOp != GR_TEXOP_MODULATE)
                    other = true;
            if (other)
                flags |= DDI_SHADER_ORDER_DEPENDENT;
        }
        else if (!allOneCommutative)
            flags |= DDI_SHADER_ORDER_DEPENDENT;
    }
}

// texOp must hold layerCount entries; the other arrays may be null and then read as 0. The layers
// are brought to one normal form before the key is taken, so that differences without effect do
// not prevent sharing.
CGrShader* IGrShaderCreateLayers(unsigned layerCount, uint32_t renderTargetMask,
                                 const int32_t* texOp, const uint32_t* texFlags,
                                 const int32_t* texArray, const int32_t* texTransform,
                                 uint32_t shaderFlags)
{
    ASSERT(layerCount);
    bool anyDxtl = false, anyConstant = false;
    if (texFlags)
        for (unsigned i = 0; i < layerCount; ++i)
        {
            const uint32_t flags = texFlags[i];
            ASSERT_TEXT(!(flags & GR_TEXFLAG_TEXTURE_IDENTITY) || (flags & GR_TEXFLAG_OP_ARG_MASK),
                        "!(flags & GR_TEXFLAG_TEXTURE_IDENTITY) || (flags & GR_TEXFLAG_OP_ARG_MASK)");
            ASSERT_TEXT(!(flags & GR_TEXFLAG_OP_ARG_MASK) || (flags & GR_TEXFLAG_ARG_COLOR_MASK) ||
                            (flags & GR_TEXFLAG_ARG_ALPHA_MASK),
                        "!(flags & GR_TEXFLAG_OP_ARG_MASK) || (flags & GR_TEXFLAG_ARG_COLOR_MASK) || (flags & GR_TEXFLAG_ARG_ALPHA_MASK)");
            ASSERT_TEXT(!(flags & (GR_TEXFLAG_ARG_COLOR_MASK | GR_TEXFLAG_ARG_ALPHA_MASK)) ||
                            (flags & GR_TEXFLAG_OP_ARG_MASK),
                        "!(flags & (GR_TEXFLAG_ARG_COLOR_MASK | GR_TEXFLAG_ARG_ALPHA_MASK)) || (flags & GR_TEXFLAG_OP_ARG_MASK)");
            ASSERT_TEXT((flags & GR_TEXFLAG_ARG_COLOR_MASK) != GR_TEXFLAG_ARG_COLOR_MASK,
                        "single colour argument");
            ASSERT_TEXT((flags & GR_TEXFLAG_ARG_ALPHA_MASK) != GR_TEXFLAG_ARG_ALPHA_MASK,
                        "single alpha argument");
            ASSERT_TEXT(!(flags & GR_TEXFLAG_DXTL) || !(flags & GR_TEXFLAG_OP_ARG_MASK),
                        "!(flags & GR_TEXFLAG_DXTL) || !(flags & GR_TEXFLAG_OP_ARG_MASK)");
            anyDxtl = anyDxtl || (flags & GR_TEXFLAG_DXTL);
            anyConstant = anyConstant || (flags & 0x18);
        }
    // DXTL layers take the constant colour argument in IGrShaderCompleteLayered, so they cannot
    // share a shader with layers that use a constant of their own.
    ASSERT_TEXT(!anyDxtl || !anyConstant, "!anyDxtl || !anyConstant");

    CGrShaderLayers* shader = new CGrShaderLayers;
    shader->m_data = NewData(GR_SHADER_DATA_NORMAL);
    TArray<GrShaderLayer>& layers = shader->m_data->normal;
    layers.SetCount(layerCount);
    for (unsigned i = 0; i < layerCount; ++i)
    {
        GrShaderLayer& layer = layers[i];
        layer.op = texOp[i];
        layer.texFlags = texFlags ? texFlags[i] : 0;
        layer.texArray = texArray ? texArray[i] : 0;
        layer.texTransform = texTransform ? texTransform[i] : 0;
        // The alpha test survives only with these six ops.
        switch (layer.op)
        {
        case 1: case 2: case 4: case 5: case 7: case 8:
            break;
        default:
            layer.texFlags &= ~GR_TEXFLAG_ALPHA_TEST;
        }
        if (layer.texArray < 0)
            layer.texFlags |= DDI_TEXFLAG_PROCEDURAL_3D;
        else
            layer.texFlags &= ~GR_TEXFLAG_COORDS_3D;
        // An unused transform index must not make two keys differ.
        if (!(layer.texFlags & GR_TEXFLAG_TRANSFORM))
            layer.texTransform = -1;
    }
    shader->m_flags = shaderFlags & GR_SHADER_CREATION_MASK;
    shader->m_renderTargetMask = renderTargetMask;
    // A different first letter per kind keeps the keys of the three kinds apart.
    std::string key = "L";
    Put(&key, shader->m_flags);
    Put(&key, renderTargetMask);
    PutArray(&key, layers.Ptr(), layers.Count());
    return Intern(shader, std::move(key), 0);
}

namespace
{

// Writes one texture stage with its flags normalised as IGrShaderCreateLayers does. Passes shaders
// put the whole record in their key, so a field left unset here would keep equal shaders apart.
void FillStage(DdiStageDef* def, uint32_t args, int32_t colorOp, int32_t alphaOp, uint32_t flags,
               int32_t texLayer, int32_t texArray, int32_t texTransform)
{
    def->args = args;
    def->colorOp = colorOp;
    def->alphaOp = alphaOp;
    def->texLayer = texLayer;
    def->texArray = texArray;
    def->texTransform = (flags & GR_TEXFLAG_TRANSFORM) ? texTransform : -1;
    if (texArray < 0)
        flags |= DDI_TEXFLAG_PROCEDURAL_3D;
    else
        flags &= ~GR_TEXFLAG_COORDS_3D;
    if (colorOp == GR_TEXOP_BUMP_ENV_MAP || alphaOp == GR_TEXOP_BUMP_ENV_MAP)
        flags |= GR_TEXFLAG_BUMP_ENV;
    def->texFlags = flags;
    def->pixelProgram = -1;
    def->vertexProgram = -1;
}

// Closes a pass. GR_TEXOPS in alphaOp, a value the creators do not accept as a stage's op, is the
// mark that IGrShaderRegister and IGrShaderCompleteLayered test for; colorOp carries the frame op.
DdiStageDef PassEnd(int32_t op, uint32_t flags, int32_t pixelProgram, int32_t vertexProgram)
{
    return DdiStageDef{0x7FFFFFFF, op, GR_TEXOPS, flags, -1, GR_STAGE_NONE, GR_STAGE_NONE,
                       pixelProgram, vertexProgram};
}

} // namespace

// The per-stage arrays run on across passes, so s is never reset. Stage counts of 2 and 1 give
// five records (two stages, end, one stage, end) and a passCount of 3 and 2.
CGrShader* IGrShaderCreatePasses(unsigned passCount, const int32_t* bufferOp,
                                 const uint32_t* stageCount, unsigned stageTotalCount,
                                 const int32_t* texLayer, const uint32_t* stageArgs,
                                 const int32_t* texColorOp, const int32_t* texAlphaOp,
                                 const uint32_t* texFlags, const int32_t* texArray,
                                 const int32_t* texTransform, uint32_t shaderFlags,
                                 uint32_t renderTargetMask)
{
    ASSERT_TEXT(stageArgs, "stageArgs");
    CGrShaderPasses* shader = new CGrShaderPasses;
    shader->m_data = NewData(GR_SHADER_DATA_PASSES);
    GrShaderData* data = shader->m_data;
    unsigned s = 0;
    for (unsigned p = 0; p < passCount; ++p)
    {
        uint32_t carried = 0;
        for (unsigned k = 0; k < stageCount[p]; ++k, ++s)
        {
            ASSERT(s < stageTotalCount);
            ASSERT_TEXT(texColorOp[s] < GR_TEXOPS && texAlphaOp[s] < GR_TEXOPS,
                        "stage->colorOp < GR_TEXOPS");
            DdiStageDef def;
            FillStage(&def, stageArgs[s], texColorOp[s], texAlphaOp[s], texFlags ? texFlags[s] : 0,
                      texLayer[s], texArray ? texArray[s] : 0, texTransform ? texTransform[s] : -1);
            // One stage with a carry or wireframe flag is enough to put it on the closing record.
            carried |= def.texFlags & (GR_TEXFLAG_PASS_CARRY | GR_TEXFLAG_WIREFRAME);
            data->stages.Add(def);
        }
        int32_t op = bufferOp[p];
        static const int32_t unreversed[6] = {1, 2, 4, 5, 7, 8};
        // Ops 17 to 22 are stored as their counterparts: 19 becomes unreversed[2], which is 4. The
        // key then treats the two forms as equal.
        if (op >= 17 && op <= 22)
            op = unreversed[op - 17];
        data->stages.Add(PassEnd(op, carried, -1, -1));
        data->passCount.Add(stageCount[p] + 1);
    }
    shader->m_flags = shaderFlags & GR_SHADER_CREATION_MASK;
    shader->m_renderTargetMask = renderTargetMask;
    std::string key = "P";
    Put(&key, shader->m_flags);
    Put(&key, renderTargetMask);
    PutArray(&key, data->passCount.Ptr(), data->passCount.Count());
    PutArray(&key, data->stages.Ptr(), data->stages.Count());
    return Intern(shader, std::move(key), 0);
}

CGrShader* IGrShaderCreateProgram(unsigned passCount, const uint32_t* pixelProgram,
                                  const uint32_t* vertexProgram, const uint32_t* textureCount,
                                  const uint32_t* texFlags, const int32_t* texArray,
                                  const int32_t* texTransform, const int32_t* frameBlend,
                                  uint32_t shaderFlags, uint32_t renderTargetMask,
                                  CRefObject* const* programs, unsigned programCount)
{
    CGrShaderProgram* shader = new CGrShaderProgram;
    shader->m_data = NewData(GR_SHADER_DATA_PASSES);
    GrShaderData* data = shader->m_data;
    // Counts across all passes, as the texture arrays do, and doubles as the stage's texLayer.
    int32_t texture = 0;
    std::string key = "G";
    for (unsigned p = 0; p < passCount; ++p)
    {
        for (unsigned j = 0; j < textureCount[p]; ++j, ++texture)
        {
            DdiStageDef def;
            const uint32_t flags = texFlags ? texFlags[texture] : 0;
            FillStage(&def, 0x3, GR_TEXOP_LOAD, GR_TEXOP_KEEP, flags, texture,
                      texArray ? texArray[texture] : 0, texTransform ? texTransform[texture] : 0);
            data->stages.Add(def);
        }
        ASSERT_TEXT(frameBlend[p] < GR_TEXOPS, "stage->colorOp < GR_TEXOPS");
        const int32_t vertex = vertexProgram ? (int32_t)vertexProgram[p] : -1;
        data->stages.Add(PassEnd(frameBlend[p], 0, (int32_t)pixelProgram[p], vertex));
        data->passCount.Add(textureCount[p] + 1);
    }
    // References are taken before Intern, so if the shader turns out to be a duplicate its
    // destructor gives them back.
    for (unsigned i = 0; i < programCount; ++i)
    {
        programs[i]->IncRef();
        shader->m_programs.Add(programs[i]);
    }
    shader->m_flags = (shaderFlags & GR_SHADER_CREATION_MASK) | DDI_SHADER_PROGRAM |
                      (vertexProgram ? (uint32_t)DDI_SHADER_VERTEX_PROGRAM : 0u);
    shader->m_renderTargetMask = renderTargetMask;
    Put(&key, shader->m_flags);
    Put(&key, renderTargetMask);
    PutArray(&key, pixelProgram, passCount);
    // Leaving the array out cannot be mistaken for another layout, because the vertex program flag
    // is already in the key.
    if (vertexProgram)
        PutArray(&key, vertexProgram, passCount);
    PutArray(&key, textureCount, passCount);
    // The closing records are included, so the frame blend ops become part of the key through
    // colorOp.
    for (const DdiStageDef& def : data->stages)
    {
        Put(&key, def.colorOp);
        Put(&key, def.texFlags);
        Put(&key, def.texArray);
        Put(&key, def.texTransform);
    }
    // Registration drops flags outside the creation mask, so Intern puts these back afterwards,
    // the caller's unmasked bits among them.
    const uint32_t added = shader->m_flags | shaderFlags;
    return Intern(shader, std::move(key), added);
}

int DdiShaderGetPass(uint32_t shaderId, uint32_t pass, uint32_t* stageCount, DdiStageDef* stageDefs,
                     uint32_t* shaderFlags, uint32_t* renderTargetMask, uint32_t* lastPass)
{
    CGrShader* shader = (CGrShader*)GrIdObjectFromId(DDI_ID_SHADER, shaderId);
    *shaderFlags = shader->m_flags;
    *renderTargetMask = shader->m_renderTargetMask;
    if (shader->GetPass(pass, stageCount, stageDefs, lastPass))
        return 1;
    // The fallback is a single diffuse-coloured pass: 0x10 is the diffuse colour argument, and the
    // second record closes the pass. stageDefs needs room for both records. The returned 0 tells
    // the caller that this is not the shader's own pass, while the flags and target mask still are
    // the shader's.
    stageCount[pass] = 2;
    stageDefs[0] = DdiStageDef{0x10, GR_TEXOP_LOAD, GR_TEXOP_KEEP, 0, -1, -1, -1, -1, -1};
    stageDefs[1] = DdiStageDef{0, GR_TEXOP_LOAD, GR_TEXOPS, 0, -1, -1, -1, -1, -1};
    *lastPass = 1;
    return 0;
}

int DdiShaderIsBinary(uint32_t shaderId)
{
    return ((CGrShader*)GrIdObjectFromId(DDI_ID_SHADER, shaderId))->IsBinary();
}

void GrShaderResetForTests()
{
    // Living shaders are not released; they only stop being found, so equal ones created later are
    // new objects.
    Shared().clear();
}
