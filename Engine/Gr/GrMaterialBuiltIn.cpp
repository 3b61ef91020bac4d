// The built-in material kinds: each names a material file and its two programs, all assembled
// from GrBuiltInShaders.vsa at build time.
#include "Engine/Gr/GrMaterialBuiltIn.h"

#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrBuiltInShaders.h"

#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"

namespace
{

// A view of one assembled program and the constant names it reads. It owns nothing, and count is
// in 32-bit words, not bytes.
struct IProgram
{
    const uint32_t* words;
    unsigned count;
    const char* const* constants;
    unsigned constantCount;
};

// Taking the word array by reference lets N supply the count, so a pointer will not compile here.
// The number of constants is passed separately because M is only the array length, and C++ has no
// zero-length array for a program without constants.
template <size_t N, size_t M>
constexpr IProgram IMake(const uint32_t (&words)[N], const char* const (&constants)[M], unsigned constantCount)
{
    return {words, (unsigned)N, constants, constantCount};
}

struct IKind
{
    uint32_t kind;
    unsigned textures;
    const uint8_t* file;
    unsigned bytes;
    IProgram pixel, vertex;
};

// sizeof needs the array itself in view; a pointer would give the pointer's size.
#define VY_BUILTIN_FILE(name) g_shader##name, (unsigned)sizeof(g_shader##name)
#define VY_BUILTIN_PROGRAM(name) IMake(g_shader##name, g_shader##name##Consts, g_shader##name##ConstCount)

// Both kinds of a terrain pair name the same file and programs. Kinds 427 and 467 thus hand over
// identical bytes, and GrMaterialCreateFromData gives them one shared record.
const IKind s_kinds[] = {
    {GR_BUILTIN_TERRAIN_FAR_LIT, 2, VY_BUILTIN_FILE(TrnFarLit), VY_BUILTIN_PROGRAM(TrnFarLitPs),
     VY_BUILTIN_PROGRAM(TrnFarVs)},
    {GR_BUILTIN_TERRAIN_FAR_LIT_WHOLE, 2, VY_BUILTIN_FILE(TrnFarLit), VY_BUILTIN_PROGRAM(TrnFarLitPs),
     VY_BUILTIN_PROGRAM(TrnFarVs)},
    {GR_BUILTIN_TERRAIN_FAR_UNLIT, 2, VY_BUILTIN_FILE(TrnFarUnlit), VY_BUILTIN_PROGRAM(TrnFarUnlitPs),
     VY_BUILTIN_PROGRAM(TrnFarVs)},
    {GR_BUILTIN_TERRAIN_FAR_UNLIT_WHOLE, 2, VY_BUILTIN_FILE(TrnFarUnlit), VY_BUILTIN_PROGRAM(TrnFarUnlitPs),
     VY_BUILTIN_PROGRAM(TrnFarVs)},
    {GR_BUILTIN_TERRAIN_NEAR_LIT, 4, VY_BUILTIN_FILE(TrnNearLit), VY_BUILTIN_PROGRAM(TrnNearLitPs),
     VY_BUILTIN_PROGRAM(TrnNearVs)},
    {GR_BUILTIN_TERRAIN_NEAR_LIT_WHOLE, 4, VY_BUILTIN_FILE(TrnNearLit), VY_BUILTIN_PROGRAM(TrnNearLitPs),
     VY_BUILTIN_PROGRAM(TrnNearVs)},
    {GR_BUILTIN_TERRAIN_NEAR_UNLIT, 4, VY_BUILTIN_FILE(TrnNearUnlit), VY_BUILTIN_PROGRAM(TrnNearUnlitPs),
     VY_BUILTIN_PROGRAM(TrnNearVs)},
    {GR_BUILTIN_TERRAIN_NEAR_UNLIT_WHOLE, 4, VY_BUILTIN_FILE(TrnNearUnlit), VY_BUILTIN_PROGRAM(TrnNearUnlitPs),
     VY_BUILTIN_PROGRAM(TrnNearVs)},
    {GR_BUILTIN_TERRAIN_FAR_REFLECTIVE, 3, VY_BUILTIN_FILE(TrnFarReflective),
     VY_BUILTIN_PROGRAM(TrnFarReflectivePs), VY_BUILTIN_PROGRAM(TrnFarShineVs)},
    {GR_BUILTIN_TERRAIN_NEAR_REFLECTIVE, 5, VY_BUILTIN_FILE(TrnNearReflective),
     VY_BUILTIN_PROGRAM(TrnNearReflectivePs), VY_BUILTIN_PROGRAM(TrnNearShineVs)},
    {GR_BUILTIN_TERRAIN_FAR_SHINY, 4, VY_BUILTIN_FILE(TrnFarShiny), VY_BUILTIN_PROGRAM(TrnFarShinyPs),
     VY_BUILTIN_PROGRAM(TrnFarShineVs)},
    {GR_BUILTIN_TERRAIN_NEAR_SHINY, 6, VY_BUILTIN_FILE(TrnNearShiny), VY_BUILTIN_PROGRAM(TrnNearShinyPs),
     VY_BUILTIN_PROGRAM(TrnNearShineVs)},
};

#undef VY_BUILTIN_FILE
#undef VY_BUILTIN_PROGRAM

// The result points into the static table and stays valid for the whole run.
const IKind* IFind(uint32_t kind)
{
    for (const IKind& k : s_kinds)
        if (k.kind == kind)
            return &k;
    LogMsg(LOG_ERROR, "No built-in material of kind %u.", kind);
    return nullptr;
}

} // namespace

HGrMaterial GrMaterialCreateBuiltIn(uint32_t kind, unsigned textureCount, const HGrTexture* texture,
                                    uint32_t materialFlags)
{
    const IKind* k = IFind(kind);
    if (!k)
        return HGrMaterial();
    // Every texture may carry its own transform; the kinds read none of them.
    static const uint32_t s_transforms[8] = {0, 1, 2, 3, 4, 5, 6, 7};
    // The transform count follows the kind, not textureCount, so a wrong number of textures is
    // reported as just that. The largest kind takes six, within the eight entries; a kind with
    // more than eight would need a longer array.
    return GrMaterialCreateFromData(k->bytes, k->file, textureCount, texture, k->textures, s_transforms,
                                    materialFlags);
}

HGrMaterialProgram GrMaterialProgramCreateBuiltIn(uint32_t kind, bool pixel)
{
    const IKind* k = IFind(kind);
    if (!k)
        return HGrMaterialProgram();
    const IProgram& p = pixel ? k->pixel : k->vertex;
    // The creation call wants bytes: 10 words are passed as a size of 40.
    return GrMaterialProgramCreate(pixel ? 0 : 1, p.count * 4, p.words, p.constantCount, p.constants);
}

// Searches the table itself instead of calling IFind, so asking about an unknown kind logs
// nothing.
unsigned GrMaterialBuiltInTextureCount(uint32_t kind)
{
    for (const IKind& k : s_kinds)
        if (k.kind == kind)
            return k.textures;
    return 0;
}
