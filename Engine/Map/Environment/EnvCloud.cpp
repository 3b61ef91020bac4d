// Cloud layers: the disc, the terrain masks, the layer models and their frame state.
#include "Engine/Map/Environment/EnvCloud.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Engine/Gr/GrGeoset.h"
#include "Engine/Gr/GrImage.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Gr/GrTransform.h"
#include "Engine/Gr/Img/ImgFmt.h"
#include "Engine/Map/Environment/Env.h"

#include <cmath>
#include <cstring>

namespace
{

constexpr double ENV_CLOUD_PI = 3.14159265358979323846;
// Together with the centre this makes 1 + 7 * 24 = 169 vertices. The literals 6, 23 and 24 in
// EnvCloudDiscMesh follow from these counts and must change with them.
constexpr unsigned ENV_CLOUD_RINGS = 7, ENV_CLOUD_RING_VERTICES = 24;
constexpr float ENV_CLOUD_DISC_SPAN = 56144; // the disc's width: one texture repeat
// Within this height difference between camera and layer, the layer fades out, so that the flat
// disc is not seen edge-on.
constexpr float ENV_CLOUD_FADE_DISTANCE = 500;
constexpr int32_t ENV_CLOUD_MODEL_LAYER = 4;

// Turns a selection key into its record: negative is the global one, and an index past the array
// gives null, which callers must check.
const EnvRecord* IEnvCloudRecord(const Environment* env, int32_t key)
{
    if (key < 0)
        return &env->envGlobal;
    return (unsigned)key < env->envArray.Count() ? env->envArray[(unsigned)key] : nullptr;
}

// The smallest power of two not below v: 300 gives 512, 256 stays 256, and 0 gives 1.
unsigned IEnvCloudPow2(unsigned v)
{
    unsigned p = 1;
    while (p < v)
        p <<= 1;
    return p;
}

// The cloud stage uses texture transform 0 and the mask stage transform 1, the two slots
// EnvCloudRender fills. The last stage has no texture and no transform.
HGrMaterial IEnvCloudMaskMaterial(HGrTexture cloud, HGrTexture mask)
{
    const int32_t bufferOp = 7;
    const uint32_t stageCount = 3;
    const uint32_t args[3] = {35, 3, 8};
    const HGrTexture textures[3] = {cloud, mask, HGrTexture()};
    const int32_t colorOp[3] = {13, 13, 16}, alphaOp[3] = {13, 13, 13};
    const uint32_t flags[3] = {0xE00, 0x980, 0};
    const int32_t arrays[3] = {0, 0, 0}, transforms[3] = {0, 1, -1};
    return GrMaterialCreatePasses(1, &bufferOp, &stageCount, 3, args, textures, colorOp, alphaOp, flags, arrays,
                                  transforms, 0xC0, 8);
}

// The same passes without the mask stage, so just transform 0 is needed.
HGrMaterial IEnvCloudPlainMaterial(HGrTexture cloud)
{
    const int32_t bufferOp = 7;
    const uint32_t stageCount = 2;
    const uint32_t args[2] = {35, 8};
    const HGrTexture textures[2] = {cloud, HGrTexture()};
    const int32_t colorOp[2] = {13, 16}, alphaOp[2] = {13, 13};
    const uint32_t flags[2] = {0xE00, 0};
    const int32_t arrays[2] = {0, 0}, transforms[2] = {0, -1};
    return GrMaterialCreatePasses(1, &bufferOp, &stageCount, 2, args, textures, colorOp, alphaOp, flags, arrays,
                                  transforms, 0xC0, 8);
}

// Makes one model per selected layer, with slot i matching cloudSelect[i]. It relies on the list
// already being sorted and cut down by EnvSelectResolve.
void IEnvCloudBuildModels(Environment* env)
{
    // The mesh does not depend on any record, so it is made once and shared by the models.
    if (!env->cloudDisc)
    {
        EnvCloudVertex vertices[ENV_CLOUD_DISC_VERTICES];
        uint16_t indices[ENV_CLOUD_DISC_INDICES];
        EnvCloudDiscMesh(vertices, indices);
        env->cloudDisc = GrGeosetCreate(ENV_CLOUD_DISC_VERTICES, GR_FVF_COLOR_UV, vertices, ENV_CLOUD_DISC_INDICES, indices, 0);
    }
    // The old models are closed after the new ones are made, so whatever both sets use keeps a
    // holder in between. The slots are emptied first, so a layer skipped below ends up without a
    // model.
    HGrModel old[ENV_MAX_LAYERS];
    for (unsigned i = 0; i < ENV_MAX_LAYERS; ++i)
    {
        old[i] = env->cloudModel[i];
        env->cloudModel[i] = HGrModel();
        env->cloudUsesMask[i] = 0;
    }
    for (unsigned i = 0; i < env->cloudSelect.Count() && i < ENV_MAX_LAYERS; ++i)
    {
        const EnvRecord* r = IEnvCloudRecord(env, env->cloudSelect[i].key);
        // The slot is left empty rather than closed up, because EnvCloudRender pairs models with
        // selection entries by index.
        if (!r || !r->params.cloudTexture || !env->cloudDisc)
            continue;
        HGrTexture texture = GrTextureCreateFromFile(r->params.cloudTexture, 0);
        HGrMaterial material;
        // Exact comparison of heights works because a mask's height is copied from a record's
        // cloudHeight, not computed.
        for (unsigned m = 0; m < ENV_CLOUD_MASKS; ++m)
            if (env->cloudAlpha[m] && env->cloudAlphaHeight[m] == r->params.cloudHeight)
            {
                material = IEnvCloudMaskMaterial(texture, env->cloudAlpha[m]);
                // Tells EnvCloudRender to set the second texture transform. It stays 0 when the
                // masked material could not be made and the plain one takes over.
                env->cloudUsesMask[i] = material ? 1 : 0;
                break;
            }
        if (!material)
            material = IEnvCloudPlainMaterial(texture);
        if (material)
        {
            env->cloudModel[i] = GrModelCreate(1, &env->cloudDisc, &material, nullptr, nullptr);
            if (env->cloudModel[i])
                GrModelSetLayer(env->cloudModel[i], ENV_CLOUD_MODEL_LAYER);
        }
        // Ends this function's own uses whether or not a model was made.
        HandleCloseSafe(material);
        HandleCloseSafe(texture);
    }
    for (HGrModel m : old)
        HandleCloseSafe(m);
}

void IEnvCloudAddMask(Environment* env, const EnvParams& p, const EnvCloudHeights& heights)
{
    // A fade of 0 would make the band in EnvCloudMaskTexels zero wide and its division
    // meaningless, so such a layer goes unmasked.
    if (!(p.flags & ENV_GROUP_CLOUDS) || !p.cloudTexture || p.cloudFade == 0)
        return;
    for (unsigned m = 0; m < ENV_CLOUD_MASKS; ++m)
    {
        if (env->cloudAlpha[m])
        {
            // Layers of equal height share one mask, made with the fade of the first record that
            // asked for it.
            if (env->cloudAlphaHeight[m] == p.cloudHeight)
                return;
            continue;
        }
        env->cloudAlphaHeight[m] = p.cloudHeight;
        unsigned w = 0, h = 0;
        TArray<uint32_t> texels{64};
        EnvCloudMaskTexels(p.cloudHeight, p.cloudFade, heights, &w, &h, &texels);
        // The slot's texture stays empty, so the slot still counts as free for the next record and
        // IEnvCloudBuildModels finds no mask for this height.
        if (w < 4 || h < 4)
            return; // no terrain to speak of: the layer goes unmasked
        void* levels[1] = {texels.Ptr()};
        env->cloudAlpha[m] = GrTextureCreate(levels, GR_FORMAT_ARGB8888, {w, h}, 1, 0);
        return;
    }
    // Reached when each slot holds a mask of another height. The layer is still drawn, with the
    // plain material.
    LogMsg(1, "Maps can have a maximum of %d cloud alpha textures.", (int)ENV_CLOUD_MASKS);
}

} // namespace

// A centre vertex, then rings of growing radius whose alpha falls to 0 at the rim, so the disc has
// no visible border.
void EnvCloudDiscMesh(EnvCloudVertex v[ENV_CLOUD_DISC_VERTICES], uint16_t idx[ENV_CLOUD_DISC_INDICES])
{
    v[0] = {0, 0, 0, 0xFFFFFFFF, 0, 0};
    for (unsigned k = 0; k < ENV_CLOUD_RINGS; ++k)
    {
        // Runs from 0 to 1 inclusive over the seven rings, so ring 0 lies on the centre and ring 6
        // on the rim.
        const float f = (float)k / 6;
        // Falls slowly near the centre and faster outside: ring 3 has f = 0.5 and alpha 0.75 *
        // 255, cut to 191.
        const uint32_t alpha = (uint32_t)((1 - f * f) * 255);
        for (unsigned i = 0; i < ENV_CLOUD_RING_VERTICES; ++i)
        {
            // Dividing by 23 puts the last vertex at the full turn, on top of the first. The quads
            // can then stop at 23 per ring without wrapping round.
            const double a = (double)i / 23 * 2 * ENV_CLOUD_PI;
            const float c = (float)std::cos(a), s = (float)std::sin(a);
            // The texture coordinates reach 0.5 from the centre on each side, so the disc's width
            // is one repeat before tiling.
            v[1 + k * 24 + i] = {c * f * ENV_CLOUD_DISC_RADIUS, s * f * ENV_CLOUD_DISC_RADIUS, 0,
                                 alpha << 24 | 0xFFFFFF, f * 0.5f * c, f * 0.5f * s};
        }
    }
    unsigned n = 0;
    for (unsigned j = 0; j < 23; ++j)
    {
        idx[n++] = 0;
        idx[n++] = (uint16_t)(j + 1);
        idx[n++] = (uint16_t)(j + 2);
    }
    idx[n++] = 0;
    idx[n++] = 24;
    idx[n++] = 1;
    for (unsigned k = 0; k < 6; ++k)
        for (unsigned i = 0; i < 23; ++i)
        {
            // Index b + i + 1 is vertex i of ring k, and 24 more is the same vertex one ring out.
            // For k = 0 and i = 0 the two triangles are 1, 26, 2 and 1, 25, 26.
            const unsigned b = 24 * k;
            const uint16_t quad[6] = {(uint16_t)(b + i + 1), (uint16_t)(b + 24 + i + 2), (uint16_t)(b + i + 2),
                                      (uint16_t)(b + i + 1), (uint16_t)(b + 24 + i + 1), (uint16_t)(b + 24 + i + 2)};
            memcpy(idx + n, quad, sizeof quad);
            n += 6;
        }
    // 24 inner triangles and 6 * 23 quads: 72 + 828 = 900 indices.
    ASSERT(n == ENV_CLOUD_DISC_INDICES);
}

// Builds a white image whose alpha is 1 over low ground and falls to 0 where the terrain reaches
// the cloud height, so that mountains poke through the layer.
void EnvCloudMaskTexels(float h, float fade, const EnvCloudHeights& heights, unsigned* w, unsigned* h2,
                        TArray<uint32_t>* texels)
{
    // Each side is half of the next power of two: 300 height samples give 256 texels. A side of 1
    // gives 0, and the list is then returned empty.
    const unsigned W = heights.width, H = heights.height;
    *w = IEnvCloudPow2(W) / 2;
    *h2 = IEnvCloudPow2(H) / 2;
    texels->Clear();
    if (!*w || !*h2)
        return;
    // The fade band ends exactly at the cloud height. With h = 1000 and fade = 0.1, t is 200 and
    // base 800: ground at 800 keeps alpha 1, at 900 it gets 0.5, at 1000 it gets 0.
    const float t = h * fade * 2;
    const float base = h - t;
    uint32_t* out = texels->New(*w * *h2);
    for (unsigned r = 0; r < *h2; ++r)
        for (unsigned c = 0; c < *w; ++c)
        {
            // Heights are stored with up as negative, hence the sign. The integer scaling picks
            // one sample without filtering and stays below W and H because c and r stay below the
            // texture's size.
            const float altitude = -heights.heightAt(heights.user, c * W / *w, r * H / *h2);
            float alpha = 1;
            if (altitude > base)
            {
                const float o = (altitude - base) / t;
                alpha = o > 1 ? 0 : 1 - o;
            }
            out[r * *w + c] = (uint32_t)(alpha * 255) << 24 | 0xFFFFFF;
        }
}

// Drops the former masks and makes them again from the current records, so it has to run again
// when a cloud height, a fade or the terrain changes.
void EnvCloudBuildMasks(Environment* env, const EnvCloudHeights& heights)
{
    for (unsigned m = 0; m < ENV_CLOUD_MASKS; ++m)
    {
        HandleCloseSafe(env->cloudAlpha[m]);
        env->cloudAlpha[m] = HGrTexture();
        env->cloudAlphaHeight[m] = 0;
    }
    // The global record goes first, so it is sure of a slot before the regions use them up.
    IEnvCloudAddMask(env, env->envGlobal.params, heights);
    for (const EnvRecord* r : env->envArray)
        IEnvCloudAddMask(env, r->params, heights);
    // The present models still refer to the old masks, so the next EnvUpdate is made to rebuild
    // them even if the selection stays the same.
    env->cloudKey = -2;
}

// Must follow EnvSelectResolve in the frame, since both the rebuild flag and the normalised
// weights come from it.
void EnvCloudUpdate(Environment* env, float seconds, const Vec3& wind)
{
    if (env->cloudLayersChanged)
        IEnvCloudBuildModels(env);
    // The layers share one scroll, moved at their weighted mean speed: 2 at weight 0.75 and 4 at
    // 0.25 give 2.5. A change of weights alters the speed but does not make the texture jump.
    float c = 0;
    for (unsigned i = 0; i < env->cloudSelect.Count(); ++i)
        if (const EnvRecord* r = IEnvCloudRecord(env, env->cloudSelect[i].key))
            c += env->cloudSelect[i].weight * r->params.cloudSpeed;
    env->cloudScroll.x += c * (seconds * wind.x) * 0.01f;
    env->cloudScroll.y += c * (seconds * wind.y) * 0.01f;
}

void EnvCloudRender(Environment* env, const Vec3& eye, const Rect& mapRect, TArray<HGrModel>* models)
{
    for (unsigned i = 0; i < env->cloudSelect.Count() && i < ENV_MAX_LAYERS; ++i)
    {
        const EnvRecord* r = IEnvCloudRecord(env, env->cloudSelect[i].key);
        const HGrModel model = env->cloudModel[i];
        if (!r || !r->params.cloudTexture || !model)
            continue;
        const EnvParams& p = r->params;
        GrTransformSetIdentity(GR_TRANSFORM_TEXTURE);
        // The disc's world transform takes no x or y from the eye, so the eye's position goes into
        // the texture instead, which makes the clouds appear fixed to the world. Moving by one
        // disc span shifts the texture by one repeat before tiling.
        GrTransformScaleAt(GR_TRANSFORM_TEXTURE, {p.cloudTiling, p.cloudTiling, 0},
                           {(eye.x / ENV_CLOUD_DISC_SPAN + env->cloudScroll.x) * p.cloudTiling,
                            (eye.y / ENV_CLOUD_DISC_SPAN + env->cloudScroll.y) * p.cloudTiling, 0});
        GrModelSetTextureTransform(model, 0);
        if (env->cloudUsesMask[i])
        {
            const float mw = mapRect.x1 - mapRect.x0, mh = mapRect.y1 - mapRect.y0;
            GrTransformSetIdentity(GR_TRANSFORM_TEXTURE);
            // Maps the disc onto the map's rectangle, with the vertical axis flipped: an eye at
            // x0, y0 puts the centre at (0, 1), one at x1, y1 at (1, 0).
            GrTransformScaleAt(GR_TRANSFORM_TEXTURE, {ENV_CLOUD_DISC_SPAN / mw, -ENV_CLOUD_DISC_SPAN / mh, 0},
                               {(eye.x - mapRect.x0) / mw, 1 - (eye.y - mapRect.y0) / mh, 0});
            GrModelSetTextureTransform(model, 1);
        }
        // World z points down, so -eye.z is the camera's altitude. 250 units from the layer gives
        // d = 0.5, and with opacity and weight 1 an alpha of 0.25 * 255, cut to 63.
        const float d = std::fmin(std::fabs(-eye.z - p.cloudHeight) / ENV_CLOUD_FADE_DISTANCE, 1.0f);
        const uint32_t alpha = (uint8_t)(d * d * p.cloudOpacity * env->cloudSelect[i].weight * 255);
        // A layer faded out (the camera at its altitude) is left out; the next may still show.
        if (!alpha)
            continue;
        GrModelSetPartColor(model, 0, alpha << 24 | 0xFFFFFF);
        GrTransformSetIdentity(GR_TRANSFORM_WORLD);
        // Negative for the same reason: up is minus z.
        GrTransformTranslate(GR_TRANSFORM_WORLD, {0, 0, -p.cloudHeight});
        GrModelSetTransform(model, 0);
        models->Add(model);
    }
}

// The loops close copies of the handles, so the fields are emptied separately afterwards and keep
// no closed handle.
void EnvCloudFree(Environment* env)
{
    HandleCloseSafe(env->cloudDisc);
    for (HGrModel m : env->cloudModel)
        HandleCloseSafe(m);
    for (HGrTexture t : env->cloudAlpha)
        HandleCloseSafe(t);
    env->cloudDisc = HGrGeoset();
    for (unsigned i = 0; i < ENV_MAX_LAYERS; ++i)
        env->cloudModel[i] = HGrModel();
    for (unsigned m = 0; m < ENV_CLOUD_MASKS; ++m)
        env->cloudAlpha[m] = HGrTexture();
}
