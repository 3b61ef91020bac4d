// Debug drawing: replacement materials over solid-colour textures.
#include "Engine/Gr/GrDebug.h"

#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrMaterialVocab.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Gr/Img/ImgDxt.h"
#include "Engine/Gr/Img/ImgMem.h"

#include "Base/Rtl/Err.h"

#include <cstring>

namespace
{

// The odd value includes bit 0x80, the bit by which GrDebugSelect picks an odd record.
constexpr uint32_t GR_DEBUG_MATERIAL_FLAGS[2] = {0x100, 0x180}; // even and odd records
// A mask: one of its bits in the material flags is enough to select the last pair of records in
// mode 5.
constexpr uint32_t GR_DEBUG_TRANSLUCENT_ORDER = 0xE0000;
constexpr uint32_t GR_DEBUG_CLEAR_VALUE = 128;

// Holds one material reference, released by ~GrDebug, and the values read from that material at
// creation, so that selecting a record needs no material query.
struct GrDebugRecord
{
    CGrMaterial* m_material;
    uint32_t textureSetId, shaderId, shaderFlags, materialFlags;
};

// A 4 x 4 one-level DXT1 texture of one opaque colour (0xRRGGBB), held once for the caller.
CIGrTexture* GrDebugSolidTexture(uint32_t rgb)
{
    // A DXT1 block is 8 bytes and covers 4 x 4 pixels, so this one block is the whole image. The
    // texture takes over the allocated bits, so they are not freed here.
    uint32_t block[2];
    ImgDxtEncodeSolidColor(block, 0xFF000000 | rgb, true);
    void** bits = ImgMemAlloc(GR_FORMAT_DXT1, {4, 4}, 1, nullptr);
    memcpy(bits[0], block, sizeof(block));
    return IGrTextureCreate(bits, GR_FORMAT_DXT1, {4, 4}, 1, GR_TEXTURE_TRANSFER_OWNERSHIP);
}

} // namespace

class GrDebug final : public CRefObject
{
public:
    ~GrDebug() override
    {
        for (unsigned i = m_count; i-- > 0;)
        {
            ASSERT_TEXT(m_records[i].m_material, "m_material");
            m_records[i].m_material->DecRef();
        }
    }

    uint32_t m_forceClear = 0;
    unsigned m_count = 0; // 2 (modes 2 to 4) or 6 (mode 5)
    GrDebugRecord m_records[6] = {};
};

// Builds one material per record and caches its values. The records come in pairs, even for
// materials without flag 0x80 and odd for those with it.
GrDebug* GrDebugCreate(unsigned mode)
{
    if (mode < 2 || mode > 5)
        return nullptr;
    GrDebug* debug = new GrDebug;
    debug->IncRef();
    debug->m_forceClear = mode == 2 || mode == 3;
    debug->m_count = mode == 5 ? 6 : 2;
    // Indexed by record: 0 and 1 are the default pair, 2 and 3 stand for translucent shaders, 4
    // and 5 for materials with a GR_DEBUG_TRANSLUCENT_ORDER bit.
    static const uint32_t s_mode5Colors[6] = {0xE0E0E0, 0x00A0FF, 0xFF0000, 0xFF0000, 0xE000E0, 0xE000E0};
    for (unsigned r = 0; r < debug->m_count; ++r)
    {
        CIGrTexture* textures[2] = {};
        int32_t ops[2] = {GR_TEXOP_ADD, GR_TEXOP_ADD};
        uint32_t flags[2] = {0, GR_TEXFLAG_WIREFRAME};
        const int32_t arrays[2] = {-1, -1};
        unsigned layers = 1;
        // Stays null in mode 2, so the flags array reaches the material only in the other modes.
        const uint32_t* layerFlags = nullptr;
        switch (mode)
        {
        case 2:
            textures[0] = GrDebugSolidTexture(0x202020);
            break;
        case 3:
            textures[0] = GrDebugSolidTexture(0x202020);
            textures[1] = textures[0];
            // Both layers share one texture, so it needs a second reference: the loop after
            // creation releases one per layer.
            IGrTextureAddRef(textures[1]);
            layers = 2;
            layerFlags = flags;
            break;
        case 4:
            textures[0] = GrDebugSolidTexture(0xE0E0FF);
            textures[1] = GrDebugSolidTexture(0x303040);
            ops[0] = ops[1] = GR_TEXOP_LOAD;
            flags[0] = GR_TEXFLAG_MODULATE_ARG | GR_TEXFLAG_ARG_COLOR_DIFFUSE;
            layers = 2;
            layerFlags = flags;
            break;
        default:
            textures[0] = GrDebugSolidTexture(s_mode5Colors[r]);
            ops[0] = GR_TEXOP_LOAD;
            flags[0] = GR_TEXFLAG_MODULATE_ARG | GR_TEXFLAG_ARG_COLOR_DIFFUSE;
            layerFlags = flags;
            break;
        }
        GrDebugRecord& rec = debug->m_records[r];
        rec.m_material = IGrMaterialCreate(layers, textures, ops, layerFlags, arrays, nullptr,
                                           GR_DEBUG_MATERIAL_FLAGS[r & 1], 0);
        ASSERT_TEXT(rec.m_material, "material");
        uint32_t sortOrder;
        // The sort order is fetched because the call returns it, but it is not kept, so a replaced
        // part's own order is left alone.
        IGrMaterialGetInfo(rec.m_material, &rec.shaderId, &rec.shaderFlags, &rec.textureSetId,
                           &rec.materialFlags, &sortOrder);
        for (unsigned l = 0; l < layers; ++l)
            IGrTextureRelease(textures[l]);
    }
    return debug;
}

// The material and shader flags are both inputs and outputs, so the index must be settled before
// the first write. The order mask is tested ahead of the shader flag. In mode 5, a translucent
// shader with material flags 0x80 gives 2 + 1 = record 3.
void GrDebugSelect(GrDebug* debug, uint32_t* shaderId, uint32_t* shaderFlags,
                   uint32_t* textureSetId, uint32_t* materialFlags)
{
    unsigned index;
    if (debug->m_count == 2)
        index = (*materialFlags & 0x80) ? 1 : 0;
    else
    {
        index = (*materialFlags & GR_DEBUG_TRANSLUCENT_ORDER) ? 4
                : (*shaderFlags & DDI_SHADER_TRANSLUCENT)     ? 2
                                                              : 0;
        index += (*materialFlags & 0x80) ? 1 : 0;
    }
    const GrDebugRecord& rec = debug->m_records[index];
    ASSERT_TEXT(rec.m_material, "m_material");
    *shaderId = rec.shaderId;
    *shaderFlags = rec.shaderFlags;
    *textureSetId = rec.textureSetId;
    *materialFlags = rec.materialFlags;
}

void GrDebugApplyClear(const GrDebug* debug, uint32_t* clearFlags, uint32_t* clearValue)
{
    // A device without a debug object passes null and keeps its own clear. When forced, bit 1 is
    // added to the caller's flags, so other requested clears still happen.
    if (!debug || !debug->m_forceClear)
        return;
    *clearFlags |= 1;
    *clearValue = GR_DEBUG_CLEAR_VALUE;
}

void GrDebugRelease(GrDebug* debug)
{
    // Null is accepted because modes 0 and 1 have no object to release.
    if (debug)
        debug->DecRef();
}
