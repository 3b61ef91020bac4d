// Model material builders: one graphics material from a layered or binary material record under
// an effect key, with the translucent, capture and mip-view variants and the multi-pass forms for
// devices without programmable pixel shading.
//
// The shaded two- and three-layer materials are made from their layers (the graphics core's
// generated shaders blend them as the built-in material blocks would).
#include "Engine/Model/ModelMtlLocal.h"

#include "Base/Os/Path.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Str.h"
#include "Engine/Gr/GrDevice.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrMaterialVocab.h"

#include <algorithm>

namespace
{

// The two sort orders that ModelMtlTranslucentSort returns. The first doubles as a marker: a
// layered record whose kind equals it takes no effect layers in ModelMtlBuildLayered.
constexpr uint32_t MODEL_SORT_TRANSLUCENT = 11;
constexpr uint32_t MODEL_SORT_TRANSLUCENT_LATE = 15;
constexpr uint32_t MODEL_CAPS_PIXEL_SHADING = 0x8000;
constexpr uint32_t MODEL_CAPS_GLOW = 0x200;
constexpr uint32_t MODEL_MIP_TEXFLAG = 0x10000;
constexpr uint32_t MODEL_PROGRAM_MTL_FLAGS = 0x1800000;
constexpr uint32_t MODEL_CAPTURE_MTL_FLAGS = 0x10;
constexpr uint32_t MODEL_MULTIPASS_HALF = 0x80000;
constexpr uint32_t MODEL_BLIT_SLOT_MASK = 0x1F;
// The low seven bits of a path word index geom->texturePaths, so 0x85 selects path 5. The bits
// above are dropped here and are not checked.
constexpr uint32_t MODEL_PATH_INDEX_MASK = 0x7F;

// Without a device the caps read as 0, which sends IBldShaded down its multi-pass branch.
uint32_t IBldCaps()
{
    return GrDeviceExists() ? GrDeviceGetMetric(HGrDevice(), GR_METRIC_CAPS) : 0;
}

// Sort orders come straight from file records, so a value of GR_SORTS or more falls back to 0
// before it reaches the graphics calls.
uint32_t IBldSort(uint32_t sort)
{
    return sort < GR_SORTS ? sort : 0;
}

// Maps any operation outside 0 to GR_TEXOP_FIRST_EFFECT - 1 to operation 0. Layers read from files
// and from effect tables both pass through here, so the comparisons on ops elsewhere see only
// values in that range.
int32_t IBldOp(int32_t op)
{
    return op >= 0 && op < GR_TEXOP_FIRST_EFFECT ? op : 0;
}

// The error material is shared, so the handle is duplicated and the caller owns its result just as
// it owns a newly made material.
HGrMaterial IBldError()
{
    return HandleDuplicate(ModelDefaultMaterial(MODEL_MTL_ERROR));
}

const uint32_t* IBldLayered(const MdlGeom* geom, unsigned material)
{
    return geom->layered.Mtl(material);
}

// The first binary texture and first UV animation of a binary material.
void IBldBinaryStarts(const MdlGeom* geom, unsigned binary, unsigned* firstTexture, unsigned* firstUv)
{
    // A record stores its first texture but not its first UV animation, so that start is the sum
    // of the counts of the records before it. With counts 2, 0 and 3, record 2 starts at 2 and
    // record 3 at 5. The index must be a valid record; a change to the record order moves these
    // starts.
    const MdlBinaryMtls& b = geom->binary;
    *firstTexture = b.Mtl(binary)[MDL_BINARY_FIRST_TEXTURE];
    unsigned uv = 0;
    for (unsigned i = 0; i < binary; ++i)
        uv += b.Mtl(i)[MDL_BINARY_UV_ANIM_COUNT];
    *firstUv = uv;
}

void IBldBinaryTransforms(const MdlGeom* geom, unsigned binary, TArray<uint32_t>* transforms)
{
    unsigned firstTexture, firstUv;
    IBldBinaryStarts(geom, binary, &firstTexture, &firstUv);
    const ModelGeomExt* ext = geom->ext;
    const unsigned count = geom->binary.Mtl(binary)[MDL_BINARY_UV_ANIM_COUNT];
    for (unsigned i = 0; i < count; ++i)
    {
        const unsigned uv = firstUv + i;
        // An animation with no transform (-1), no per-file state or an index past uvTransforms is
        // passed on as transform 0. An entry is still added for it, so the list keeps one entry
        // per animation and later ones do not shift.
        const int32_t t = ext && uv < ext->uvTransforms.Count() ? ext->uvTransforms[uv] : -1;
        transforms->Add(t >= 0 ? (uint32_t)t : 0);
    }
}

HGrTexture IBldMipViewTexture(MdlGeom* geom, uint32_t pathWord)
{
    const uint32_t path = pathWord & MODEL_PATH_INDEX_MASK;
    const ModelGeomExt* ext = geom->ext;
    if (path >= geom->texturePaths.Count() || !ext || path >= ext->mipViewTexs.Count())
        return ModelDefaultTexture(MODEL_TEX_MISSING);
    return ext->mipViewTexs[path];
}

// Multi-pass replacement of a shaded material (layer 0 is not drawn).
HGrMaterial IBldMultiPass(const ModelLayerList& l, uint32_t flags, uint32_t sort, bool effectBit0, bool translucent)
{
    // Layer 0 is left out, so at least a layer 1 is needed. The empty handle is not an error: it
    // passes through IBldShaded, and the builders then go on to their next form.
    if (l.count < 2)
        return HGrMaterial();
    // Frame blend of the first pass: 0 only for an opaque build with sort 2, otherwise 7.
    // IBldShaded applies the same rule to its program form, so the two should change together.
    const int32_t c = sort == 2 && !translucent ? 0 : 7;
    const int32_t q = ModelGetHighQualityShaders() ? 14 : 13;
    // Operation 3 becomes 4 when a layer's operation is used as the frame blend of a later pass;
    // the others are kept.
    const auto opp = [&l](unsigned i) { return l.ops[i] == 3 ? 4 : l.ops[i]; };
    const auto alphaOp = [&l](unsigned i) { return l.ops[i] == 7 ? 21 : 16; };
    const auto h = [&l](unsigned i) { return l.flags[i] | MODEL_MULTIPASS_HALF; };
    const bool e = effectBit0;
    // Two layers need a single pass with one stage, layer 1.
    if (l.count == 2)
    {
        const int32_t buffer[1] = {c};
        const uint32_t stages[1] = {1};
        const uint32_t words[1] = {0x0603};
        const HGrTexture tex[1] = {l.textures[1]};
        const int32_t colorOps[1] = {14}, alphaOps[1] = {14};
        const uint32_t texFlags[1] = {l.flags[1]};
        const int32_t arrays[1] = {l.texArray[1]}, transforms[1] = {l.transforms[1]};
        return GrMaterialCreatePasses(1, buffer, stages, 1, words, tex, colorOps, alphaOps, texFlags, arrays,
                                      transforms, flags, IBldSort(sort));
    }
    // Three layers take two passes: layer 1 alone, then layer 2 followed by layer 1 again. The
    // per-stage arrays run through all passes in order, so their length must equal the sum of
    // `stages`, here 1 + 2 = 3. The effect bit changes only the word and colour operation of the
    // layer 2 stage.
    if (l.count == 3)
    {
        const int32_t buffer[2] = {c, IBldOp(opp(2))};
        const uint32_t stages[2] = {1, 2};
        const uint32_t words[3] = {0x0C03, e ? 0x0303u : 3u, 2};
        const HGrTexture tex[3] = {l.textures[1], l.textures[2], l.textures[1]};
        const int32_t colorOps[3] = {q, e ? 13 : 0, 16}, alphaOps[3] = {14, alphaOp(2), 14};
        const uint32_t texFlags[3] = {l.flags[1], h(2), h(1)};
        const int32_t arrays[3] = {l.texArray[1], l.texArray[2], l.texArray[1]};
        const int32_t transforms[3] = {l.transforms[1], l.transforms[2], l.transforms[1]};
        return GrMaterialCreatePasses(2, buffer, stages, 3, words, tex, colorOps, alphaOps, texFlags, arrays,
                                      transforms, flags, IBldSort(sort));
    }
    // Four layers take three passes with 1 + 2 + 2 = 5 stages, in the layer order 1, then 2 and 1,
    // then 3 and 1. The effect bit acts on the layer 3 stage only. Longer lists also arrive here
    // and still use just layers 1 to 3.
    const int32_t buffer[3] = {c, IBldOp(opp(2)), IBldOp(opp(3))};
    const uint32_t stages[3] = {1, 2, 2};
    const uint32_t words[5] = {0x0C03, 3, 2, e ? 0x0303u : 3u, 2};
    const HGrTexture tex[5] = {l.textures[1], l.textures[2], l.textures[1], l.textures[3], l.textures[1]};
    const int32_t colorOps[5] = {q, 0, 16, e ? 13 : 0, 16};
    const int32_t alphaOps[5] = {14, alphaOp(2), 14, alphaOp(3), 14};
    const uint32_t texFlags[5] = {l.flags[1], h(2), h(1), h(3), h(1)};
    const int32_t arrays[5] = {l.texArray[1], l.texArray[2], l.texArray[1], l.texArray[3], l.texArray[1]};
    const int32_t transforms[5] = {l.transforms[1], l.transforms[2], l.transforms[1], l.transforms[3], l.transforms[1]};
    return GrMaterialCreatePasses(3, buffer, stages, 5, words, tex, colorOps, alphaOps, texFlags, arrays, transforms,
                                  flags, IBldSort(sort));
}

// Picks the form for a shaded material from the device caps and the layer count. Whatever the two
// pixel shading branches do not take falls through to the multi-pass form, including three-layer
// lists on devices that have the caps. The result may be empty when the list has one layer, so
// callers must test it.
HGrMaterial IBldShaded(const ModelLayerList& l, uint32_t flags, uint32_t sort, bool effectBit0, bool translucent)
{
    const uint32_t caps = IBldCaps();
    if ((caps & MODEL_CAPS_PIXEL_SHADING) && !(caps & MODEL_CAPS_GLOW))
    {
        // A three-layer list is made directly only if its last operation is 14 and high quality
        // shaders are on. Otherwise the inner test fails and control continues to the multi-pass
        // call at the end.
        if (l.count == 2 || (l.count == 3 && l.ops[2] == 14 && ModelGetHighQualityShaders()))
            return ModelMtlCreate(l, flags, IBldSort(sort));
    }
    else if ((caps & MODEL_CAPS_PIXEL_SHADING) && (caps & MODEL_CAPS_GLOW) && l.count == 2)
    {
        // The program takes exactly two textures, which is why this branch requires a count of 2
        // and passes the list's arrays unchanged.
        const HGrMaterialProgram program = ModelGlowProgram();
        const uint32_t textureCount = 2;
        const int32_t frameBlend = sort == 2 && !translucent ? 0 : 7;
        return GrMaterialCreateProgram(1, &program, nullptr, &textureCount, l.textures, l.flags, l.texArray,
                                       l.transforms, &frameBlend, flags | MODEL_PROGRAM_MTL_FLAGS, IBldSort(sort));
    }
    return IBldMultiPass(l, flags, sort, effectBit0, translucent);
}

// Tries to draw the whole list as one pass. It accepts up to four layers, the size of the local
// arrays, with a first operation of 0, 1, 2, 7 or 8 and operations 13 or 14 after it; anything
// else gives an empty handle. The list must not be empty, because ops[0] is read first.
HGrMaterial IBldTranslucentPass(const ModelLayerList& l, uint32_t flags)
{
    const int32_t first = l.ops[0];
    if (l.count > 4 || !(first == 0 || first == 1 || first == 2 || first == 7 || first == 8))
        return HGrMaterial();
    for (unsigned i = 1; i < l.count; ++i)
        if (l.ops[i] != 13 && l.ops[i] != 14)
            return HGrMaterial();
    // True when at least one layer has both bits of 0x22. Layers skipped in the stage loop below
    // have those bits too, so a skipped layer still affects the first stage's colour operation and
    // word.
    bool a = false;
    for (unsigned i = 0; i < l.count; ++i)
        a = a || (l.flags[i] & 0x22) == 0x22;
    const int32_t q = ModelGetHighQualityShaders() ? 14 : 13;
    HGrTexture tex[4];
    int32_t colorOps[4], alphaOps[4], arrays[4], transforms[4];
    uint32_t texFlags[4], words[4];
    unsigned n = 0;
    tex[n] = l.textures[0];
    colorOps[n] = a ? q : 0;
    alphaOps[n] = 13;
    texFlags[n] = l.flags[0] & ~0x4007Bu;
    arrays[n] = l.texArray[0];
    transforms[n] = l.transforms[0];
    // The word combines two choices. With `a` set and first operation 0 it is 0x0601 + 0x20 =
    // 0x0621; with `a` clear and another first operation it is 0x0201 + 0x02 = 0x0203.
    words[n] = (a ? 0x0601u : 0x0201u) + (first == 0 ? 0x20u : 0x02u);
    ++n;
    for (unsigned i = 1; i < l.count; ++i)
    {
        // Layers with all bits of 0x200022 get no stage. `n` therefore advances separately from
        // `i`, and the arrays stay packed.
        if ((l.flags[i] & 0x200022) == 0x200022)
            continue;
        tex[n] = l.textures[i];
        colorOps[n] = l.ops[i];
        alphaOps[n] = 16;
        texFlags[n] = l.flags[i] & ~0x4007Bu;
        arrays[n] = l.texArray[i];
        transforms[n] = l.transforms[i];
        words[n] = 1;
        ++n;
    }
    const int32_t buffer = 7;
    // Read after the loop, because skipped layers make it smaller than l.count.
    const uint32_t stages = n;
    return GrMaterialCreatePasses(1, &buffer, &stages, n, words, tex, colorOps, alphaOps, texFlags, arrays, transforms,
                                  flags, ModelMtlTranslucentSort(0, first));
}

// Accepts only lists whose layers all have operation 3 and the low three flag bits clear. The list
// is taken by value because it is rewritten below, while the caller still needs the original if
// this form is refused.
HGrMaterial IBldTranslucentSimple(ModelLayerList l, uint32_t flags)
{
    for (unsigned i = 0; i < l.count; ++i)
        if (l.ops[i] != 3 || (l.flags[i] & 0x7))
            return HGrMaterial();
    // All layers are checked before any is changed. Each then gets operation 4 and flag bits 0x12;
    // the sort still follows from the old operation 3, giving MODEL_SORT_TRANSLUCENT.
    for (unsigned i = 0; i < l.count; ++i)
    {
        l.ops[i] = 4;
        l.flags[i] |= 0x12;
    }
    return GrMaterialCreate(l.count, l.textures, l.ops, l.flags, l.texArray, l.transforms, flags,
                            ModelMtlTranslucentSort(0, 3));
}

} // namespace

// Chooses a stage's texture in a fixed order: the blit texture of its slot, then the file's base
// texture, then the missing texture. The path is checked first, so a bad path index gives the
// missing texture even when the slot holds a blit texture.
HGrTexture ModelMtlStageTexture(MdlGeom* geom, uint32_t pathWord, uint32_t blit, const HGrTexture* blitTexs)
{
    const uint32_t path = pathWord & MODEL_PATH_INDEX_MASK;
    if (path >= geom->texturePaths.Count())
        return ModelDefaultTexture(MODEL_TEX_MISSING);
    // The masked slot can be 0 to 31. A value of MODEL_NUM_TEX_BLITIDS or more, a null array or an
    // empty slot all lead on to the base texture.
    const uint32_t slot = blit & MODEL_BLIT_SLOT_MASK;
    if (slot < MODEL_NUM_TEX_BLITIDS && blitTexs && blitTexs[slot])
        return blitTexs[slot];
    const ModelGeomExt* ext = geom->ext;
    if (ext && path < ext->baseTexs.Count() && ext->baseTexs[path])
        return ext->baseTexs[path];
    // A slot the model leaves empty (file blit textures not loaded) draws as missing.
    return ModelDefaultTexture(MODEL_TEX_MISSING);
}

void ModelMtlLayers(MdlGeom* geom, unsigned material, const HGrTexture* blitTexs, ModelLayerList* list)
{
    const MdlLayeredMtls& l = geom->layered;
    const uint32_t* m = l.Mtl(material);
    const unsigned first = m[MDL_LAYERED_FIRST_SHADER];
    // `first` is compared with shaderCount before the subtraction, so the unsigned difference
    // cannot wrap. With 10 rows, first 8 and count 3, 3 exceeds 2 and the record is rejected. An
    // accepted count stays below MODEL_MAX_MTL_SHADERS, which leaves room for the one layer
    // ModelMtlBuildCapture appends.
    unsigned count = m[MDL_LAYERED_SHADER_COUNT];
    // A record past its shader rows, or of 16 layers or more, draws with the error material.
    if (count >= MODEL_MAX_MTL_SHADERS || first > l.shaderCount || count > l.shaderCount - first)
        count = 0;
    const ModelGeomExt* ext = geom->ext;
    list->count = count;
    for (unsigned i = 0; i < count; ++i)
    {
        const unsigned s = first + i;
        list->textures[i] = ModelMtlStageTexture(geom, l.Row(MDL_ROW_TEXTURE_REF)[s], l.Row(MDL_ROW_BLIT)[s], blitTexs);
        list->ops[i] = IBldOp((int32_t)l.Row(MDL_ROW_BLEND)[s]);
        list->flags[i] = l.Row(MDL_ROW_FLAGS)[s];
        list->texArray[i] = (int32_t)l.Row(MDL_ROW_TEXTURE_ARRAY)[s];
        // Transforms are indexed by shader row, not by layer. A missing entry means no transform,
        // -1.
        list->transforms[i] = ext && s < ext->shaderTransforms.Count() ? ext->shaderTransforms[s] : -1;
    }
}

// Returns the late order when the given order is already the translucent one or the first
// operation is 1, 2, 7 or 8. The calls in this module's translucent forms pass 0 as the order, so
// there the first operation alone decides.
uint32_t ModelMtlTranslucentSort(uint32_t sortOrder, int32_t firstOp)
{
    if (sortOrder == MODEL_SORT_TRANSLUCENT || firstOp == 1 || firstOp == 2 || firstOp == 7 || firstOp == 8)
        return MODEL_SORT_TRANSLUCENT_LATE;
    return MODEL_SORT_TRANSLUCENT;
}

// Appends an effect's layers to a list that may already hold base layers. On false neither the
// list nor outFlags has changed. Flags are only ORed into outFlags, so the caller must initialise
// it.
bool ModelEffectAddLayers(const ModelEffectTable* table, int32_t effectKey, ModelLayerList* list,
                          unsigned transformBase, uint32_t* outFlags)
{
    if (!table || !table->loaded)
        return false;
    const ModelEffects& e = table->effects;
    const ModelEffect* effect = e.Find((uint32_t)effectKey);
    if (!effect)
        return false;
    // Stops at MODEL_MAX_MTL_SHADERS without an error: with 14 base layers and a limit of 16, a
    // four-layer effect adds two. The function still returns true.
    for (unsigned i = 0; i < effect->layerCount && list->count < MODEL_MAX_MTL_SHADERS; ++i)
    {
        const ModelEffectLayer& layer = e.layers[effect->firstLayer + i];
        HGrTexture texture;
        if (layer.texType == MODEL_EFFECT_TEX_COLOR)
            texture = table->colorTextures[layer.texIndex];
        else if (layer.texType == MODEL_EFFECT_TEX_EFFECT)
            texture = table->textures[layer.texIndex];
        else
            texture = ModelDefaultTexture(MODEL_TEX_WHITE);
        const unsigned n = list->count++;
        list->textures[n] = texture;
        list->ops[n] = IBldOp(layer.op);
        list->flags[n] = layer.texFlags;
        list->texArray[n] = layer.texArray;
        // With flag 0x2 all layers of the effect share the one transform at transformBase, and the
        // flag reported through outFlags tells the caller that this transform is in use.
        list->transforms[n] = (effect->flags & 0x2) ? (int32_t)transformBase : 0;
    }
    if (effect->flags & 0x1)
        *outFlags |= MODEL_FLAG_COLOR_OVERRIDE;
    if (effect->flags & 0x2)
        *outFlags |= MODEL_FLAG_EFFECT_TRANSFORM;
    return true;
}

// Builds the ordinary material: base layers, then effect layers, then the shaded form if the
// record asks for it, and the plain layered form if that yields nothing. Failures return the error
// material, not an empty handle.
HGrMaterial ModelMtlBuildLayered(MdlGeom* geom, unsigned material, int32_t effectKey, const HGrTexture* blitTexs,
                                 unsigned transformBase, uint32_t setFlags, uint32_t* outFlags)
{
    ModelLayerList list;
    ModelMtlLayers(geom, material, blitTexs, &list);
    const uint32_t* m = IBldLayered(geom, material);
    const uint32_t sort = m[MDL_LAYERED_KIND];
    bool effectBit0 = false;
    // An effect is ignored for translucent records and for lists starting with operation 3. A list
    // emptied by ModelMtlLayers still gets it, so effect layers alone can make up the material;
    // this is why the empty check comes after this block.
    if (effectKey && sort != MODEL_SORT_TRANSLUCENT && !(list.count && list.ops[0] == 3))
    {
        const ModelEffectTable* table = ModelGeomEffectTable(geom);
        // This call also covers a null or unloaded table by returning false, so `table` can be
        // used without another check below.
        if (!ModelEffectAddLayers(table, effectKey, &list, transformBase, outFlags))
        {
            LogMsg(LOG_PERF, "no effect found for 0x%x", (uint32_t)effectKey);
            return IBldError();
        }
        const ModelEffect* effect = table->effects.Find((uint32_t)effectKey);
        effectBit0 = effect && (effect->flags & 0x1);
    }
    if (!list.count)
        return IBldError();
    const uint32_t flags = m[MDL_LAYERED_FLAGS] | setFlags;
    const uint32_t shader = m[MDL_LAYERED_PIXEL_SHADER];
    if (shader == 1 || shader == 2)
        if (HGrMaterial shaded = IBldShaded(list, flags, sort, effectBit0, false))
            return shaded;
    HGrMaterial result = ModelMtlCreate(list, flags, IBldSort(sort));
    ASSERT_TEXT(result, "material");
    return result;
}

// Tries the translucent forms from most to least specific and takes the first that is not empty:
// shaded, single pass, the swapped pair, then the simple list. Each form refuses layers it cannot
// draw, so the order decides which one wins.
HGrMaterial ModelMtlBuildTranslucent(MdlGeom* geom, unsigned material, const HGrTexture* blitTexs,
                                     unsigned transformBase, uint32_t setFlags, uint32_t* outFlags)
{
    ModelLayerList list;
    ModelMtlLayers(geom, material, blitTexs, &list);
    if (!list.count)
        return IBldError();
    const uint32_t* m = IBldLayered(geom, material);
    const uint32_t flags = m[MDL_LAYERED_FLAGS] | setFlags;
    const uint32_t shader = m[MDL_LAYERED_PIXEL_SHADER];
    if (shader == 1 || shader == 2)
        if (HGrMaterial shaded = IBldShaded(list, flags, MODEL_SORT_TRANSLUCENT_LATE, false, true))
            return shaded;
    if (HGrMaterial pass = IBldTranslucentPass(list, flags))
        return pass;
    // Operations 0 and 5 are refused by IBldTranslucentPass, which wants 13 or 14 after the first
    // layer. This pair is drawn in one pass with the layers swapped: layer 1 is stage 0 and layer
    // 0 is stage 1, in every per-stage array.
    if (list.count == 2 && list.ops[0] == 0 && list.ops[1] == 5 && (list.flags[1] & 0x22) == 0x22)
    {
        const int32_t buffer = 7;
        const uint32_t stages = 2;
        const uint32_t words[2] = {0x0C03, 9};
        const HGrTexture tex[2] = {list.textures[1], list.textures[0]};
        const int32_t colorOps[2] = {ModelGetHighQualityShaders() ? 14 : 13, 19}, alphaOps[2] = {0, 0};
        const uint32_t texFlags[2] = {list.flags[1] & ~0x7Bu, list.flags[0] & ~0x7Bu};
        const int32_t arrays[2] = {list.texArray[1], list.texArray[0]};
        const int32_t transforms[2] = {list.transforms[1], list.transforms[0]};
        if (HGrMaterial two = GrMaterialCreatePasses(1, &buffer, &stages, 2, words, tex, colorOps, alphaOps, texFlags,
                                                     arrays, transforms, flags, ModelMtlTranslucentSort(0, 0)))
            return two;
    }
    if (HGrMaterial simple = IBldTranslucentSimple(list, flags))
        return simple;
    // The last resort is the ordinary material. Effect key 0 means no effect layers are added and
    // outFlags stays untouched.
    return ModelMtlBuildLayered(geom, material, 0, blitTexs, transformBase, setFlags, outFlags);
}

// Builds the capture variant by adding a capture layer on top. The record's own flags are left
// out; only setFlags and the capture flag are used.
HGrMaterial ModelMtlBuildCapture(MdlGeom* geom, unsigned material, const HGrTexture* blitTexs, uint32_t setFlags)
{
    ModelLayerList list;
    ModelMtlLayers(geom, material, blitTexs, &list);
    if (!list.count)
        return IBldError();
    const uint32_t* m = IBldLayered(geom, material);
    const uint32_t flags = setFlags | MODEL_CAPTURE_MTL_FLAGS;
    const int32_t firstOp = list.ops[0];
    // The copy keeps `list` as it was, since the white form below needs the original first layer's
    // values.
    ModelLayerList extended = list;
    const unsigned n = extended.count++;
    extended.textures[n] = ModelDefaultTexture(MODEL_TEX_CAPTURE_LAYER);
    extended.ops[n] = 1;
    extended.flags[n] = 0;
    extended.texArray[n] = -1;
    extended.transforms[n] = 0;
    const uint32_t shader = m[MDL_LAYERED_PIXEL_SHADER];
    // The appended layer counts here. A one-layer material becomes two layers, enough for the
    // shaded forms, while a two-layer one becomes three with last operation 1 and so goes to the
    // multi-pass form.
    if (shader == 1 || shader == 2)
        if (HGrMaterial shaded = IBldShaded(extended, flags, m[MDL_LAYERED_KIND], false, false))
            return shaded;
    if (firstOp != 0)
        return ModelMtlCreate(extended, flags, 0);
    // When the first operation is 0 and no shaded form was made, one white layer stands for the
    // whole material. It keeps layer 0's flags, texture array and transform, so it is addressed as
    // that layer was.
    ModelLayerList white;
    white.count = 1;
    white.textures[0] = ModelDefaultTexture(MODEL_TEX_WHITE);
    white.ops[0] = firstOp;
    white.flags[0] = list.flags[0];
    white.texArray[0] = list.texArray[0];
    white.transforms[0] = list.transforms[0];
    return ModelMtlCreate(white, flags, 0);
}

// Keeps the layer operations and flags but swaps in the mip-view textures. Blit textures are not
// passed, since each texture the list receives is replaced below.
HGrMaterial ModelMtlBuildMipView(MdlGeom* geom, unsigned material)
{
    ModelLayerList list;
    ModelMtlLayers(geom, material, nullptr, &list);
    if (!list.count)
        return IBldError();
    const MdlLayeredMtls& l = geom->layered;
    const uint32_t* m = l.Mtl(material);
    for (unsigned i = 0; i < list.count; ++i)
    {
        list.textures[i] = IBldMipViewTexture(geom, l.Row(MDL_ROW_TEXTURE_REF)[m[MDL_LAYERED_FIRST_SHADER] + i]);
        list.flags[i] |= MODEL_MIP_TEXFLAG;
    }
    HGrMaterial result = ModelMtlCreate(list, m[MDL_LAYERED_FLAGS], IBldSort(m[MDL_LAYERED_KIND]));
    ASSERT_TEXT(result, "material");
    return result;
}

// Loads a binary material from its own file, or under an effect from the replacement file the
// effect table names. `*entry` is set only on the effect path once an entry is found, and points
// into the table's storage, so it must not outlive the table.
HGrMaterial ModelMtlBuildBinary(MdlGeom* geom, unsigned binary, const HGrTexture* blitTexs, uint32_t setFlags,
                                int32_t effectKey, const ModelEffectTable* table, const ModelBinaryEntry** entry)
{
    *entry = nullptr;
    const MdlBinaryMtls& b = geom->binary;
    const uint32_t* m = b.Mtl(binary);
    unsigned firstTexture, firstUv;
    IBldBinaryStarts(geom, binary, &firstTexture, &firstUv);
    // Limits the stages to the textures that exist, and the inner min keeps the unsigned
    // subtraction from wrapping. With 10 textures, first 8 and count 4, two stages remain; with
    // first 12 there are none.
    const unsigned stageCount = std::min(m[MDL_BINARY_TEXTURE_COUNT], b.textures.Count() - std::min(firstTexture, b.textures.Count()));
    TArray<HGrTexture> textures(16);
    TArray<uint32_t> transforms(16);
    IBldBinaryTransforms(geom, binary, &transforms);
    const uint32_t pathIndex = m[MDL_BINARY_AMAT_PATH];
    const char16_t* amat = pathIndex < geom->amatPaths.Count() ? geom->amatPaths.Get(pathIndex) : u"";
    const uint32_t flags = setFlags | m[MDL_BINARY_FLAGS];
    // Without a key or a loaded table the material's own file is used with its own stages. A
    // loaded table lacking the key is treated differently: it gives the error material.
    if (!effectKey || !table || !table->loaded)
    {
        for (unsigned i = 0; i < stageCount; ++i)
        {
            const MdlBinaryTexture& t = b.textures[firstTexture + i];
            textures.Add(ModelMtlStageTexture(geom, t.textureRef, t.blit, blitTexs));
        }
        HGrMaterial result = ModelMtlLoadFile(geom->name, amat, textures.Count(), textures.Ptr(), transforms.Count(),
                                              transforms.Ptr(), flags);
        ASSERT_TEXT(result, "material");
        return result;
    }
    const ModelEffects& e = table->effects;
    const ModelEffect* effect = e.Find((uint32_t)effectKey);
    if (!effect)
    {
        LogMsg(LOG_ERROR, "no effect found for 0x%x", (uint32_t)effectKey);
        return IBldError();
    }
    const ModelBinaryEntry* found = nullptr;
    char16_t file[MAX_PATH] = {};
    if (e.flags & MODEL_EFFECTS_ARCHIVE_IDS)
    {
        const uint32_t id = ExtractArchiveFileId(amat, nullptr);
        // The search needs binaryKeyIds in ascending order. An effect's entries run parallel to
        // the keys, so the key's position is the offset from firstEntry: key position 1 with
        // firstEntry 6 gives entries[7]. Id 0 and a negative firstEntry count as no match.
        const uint32_t* at = std::lower_bound(e.binaryKeyIds.begin(), e.binaryKeyIds.end(), id);
        const unsigned k = (unsigned)(at - e.binaryKeyIds.begin());
        if (id && at != e.binaryKeyIds.end() && *at == id && effect->firstEntry >= 0)
            found = &e.entries[(unsigned)effect->firstEntry + k];
        if (!found || !found->present)
        {
            LogMsg(LOG_PERF, "binary material 0x%x lacks effect entry for for 0x%x", id, (uint32_t)effectKey);
            return IBldError();
        }
        FileMakeArchivePath(found->materialId, file);
    }
    else
    {
        // The lookup key is the material's path relative to the art root. The listed name is first
        // resolved against the model's file, then made absolute, because only then can the art
        // root be removed from it.
        char16_t joined[MAX_PATH], absolute[MAX_PATH], key[MAX_PATH];
        ModelResolvePath(geom->name, amat, joined, MAX_PATH);
        if (!PathFromString(absolute, joined, MAX_PATH) ||
            !PathMakeRelative(key, PATH_REL_DIRECTORY, ModelGetArtRoot(), 0, absolute, MAX_PATH))
        {
            char16_t display[FILE_DISPLAY_NAME_CHARS];
            FileGetDisplayName(geom->name, display, FILE_DISPLAY_NAME_CHARS);
            LogMsg(LOG_PERF, "unable to create effect key for model %S", display);
            return IBldError();
        }
        // Lower case is needed because the binary search ignores case but the final comparison
        // does not.
        StrLower(key, STR_NO_LIMIT);
        // Finds the first key path not less than `key`, so binaryKeyPaths must be sorted in
        // StrCmpI order. `lo` can end at Count(), which is why the range is tested before the
        // comparison.
        unsigned lo = 0, hi = e.binaryKeyPaths.Count();
        while (lo < hi)
        {
            const unsigned mid = (lo + hi) / 2;
            if (StrCmpI(e.binaryKeyPaths.Get(mid), key) < 0)
                lo = mid + 1;
            else
                hi = mid;
        }
        if (lo < e.binaryKeyPaths.Count() && !StrCmp(e.binaryKeyPaths.Get(lo), key) && effect->firstEntry >= 0)
            found = &e.entries[(unsigned)effect->firstEntry + lo];
        if (!found || !found->present)
        {
            LogMsg(LOG_PERF, "binary material '%S' lacks effect entry for 0x%x", key, (uint32_t)effectKey);
            return IBldError();
        }
        PathAddFilename(file, ModelGetArtRoot(), e.materialPaths.Get(found->pathIndex), MAX_PATH);
    }
    // The entry, not the material record, sets the number and order of textures. Each is either a
    // texture of the effect table or an index into this material's own stages; an index past
    // stageCount gets the missing texture, so later ones keep their places.
    for (unsigned i = 0; i < found->texCount; ++i)
    {
        const uint32_t type = e.entryTexTypes[found->firstTex + i];
        const uint32_t index = e.entryTexIndices[found->firstTex + i];
        if (type == MODEL_EFFECT_TEX_EFFECT)
            textures.Add(table->textures[index]);
        else if (index < stageCount)
        {
            const MdlBinaryTexture& t = b.textures[firstTexture + index];
            textures.Add(ModelMtlStageTexture(geom, t.textureRef, t.blit, blitTexs));
        }
        else
            textures.Add(ModelDefaultTexture(MODEL_TEX_MISSING));
    }
    *entry = found;
    HGrMaterial result = ModelMtlLoadFile(geom->name, file, textures.Count(), textures.Ptr(), transforms.Count(),
                                          transforms.Ptr(), flags);
    ASSERT_TEXT(result, "material");
    return result;
}

// Loads the material's own file with mip-view textures in place of its stages. Blit slots and
// effects play no part.
HGrMaterial ModelMtlBuildBinaryMipView(MdlGeom* geom, unsigned binary)
{
    const MdlBinaryMtls& b = geom->binary;
    const uint32_t* m = b.Mtl(binary);
    unsigned firstTexture, firstUv;
    IBldBinaryStarts(geom, binary, &firstTexture, &firstUv);
    TArray<HGrTexture> textures(16);
    // The second condition ends the list at the last texture that exists, the same limit
    // ModelMtlBuildBinary puts on its stage count.
    for (unsigned i = 0; i < m[MDL_BINARY_TEXTURE_COUNT] && firstTexture + i < b.textures.Count(); ++i)
        textures.Add(IBldMipViewTexture(geom, b.textures[firstTexture + i].textureRef));
    TArray<uint32_t> transforms(16);
    IBldBinaryTransforms(geom, binary, &transforms);
    const uint32_t pathIndex = m[MDL_BINARY_AMAT_PATH];
    const char16_t* amat = pathIndex < geom->amatPaths.Count() ? geom->amatPaths.Get(pathIndex) : u"";
    return ModelMtlLoadFile(geom->name, amat, textures.Count(), textures.Ptr(), transforms.Count(), transforms.Ptr(),
                            m[MDL_BINARY_FLAGS]);
}
