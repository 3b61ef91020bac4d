// Level-0 clusters: the ground-cover textures packed into one atlas and every 4 x 4 block of
// level-0 cells drawn as one merged model of cards, one per instance.
//
// Where the device takes shaders the cluster material adds the terrain's light texture and lets
// swaying cards move (ZnClusterShaders.vsa); other devices draw the atlas alone.
#include "Engine/Map/Zones/Zones.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Engine/Gr/GrDevice.h"
#include "Engine/Gr/GrFvf.h"
#include "Engine/Gr/GrGeoset.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrMatConst.h"
#include "Engine/Gr/GrMaterialVocab.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Gr/GrTransform.h"
#include "Engine/Gr/Img/ImgFmt.h"
#include "Engine/Map/Terrain/Trn.h"
#include "Engine/Map/Terrain/TrnQuery.h"
#include "Engine/Map/Zones/ZnClusterShaders.h"
#include "Engine/Model/MdlCluster.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace
{

constexpr int32_t ZN_CLUSTER_TEX_OP = 7;
// Handed to GrMaterialCreate for the plain atlas material, the one ZnClusterCreateMaterial falls
// back to.
constexpr int32_t ZN_CLUSTER_TEX_TRANSFORM = 18;
constexpr uint32_t ZN_CLUSTER_MATERIAL_FLAGS = 0x10080;
constexpr uint32_t ZN_CLUSTER_SORT = 10;
constexpr uint32_t ZN_ATLAS_FLAGS = 0x40;
constexpr int32_t ZN_CLUSTER_LAYER = 8;
constexpr uint32_t ZN_CLUSTER_PROGRAM_FLAGS = 0x810080;
constexpr uint32_t ZN_CLUSTER_SWAY_TEXCOORDS = 0x120; // set 1 cleared, set 2 the card's root
constexpr uint32_t ZN_MAP_FLAG_TINTED_LIGHT = 0x20;
// Device capabilities: shader material files, vertex shaders, shader programs.
constexpr uint32_t ZN_CAPS_SHADERS = 0x8000;
constexpr uint32_t ZN_CAPS_VERTEX_SHADERS = 0x2000000;
constexpr uint32_t ZN_CAPS_PROGRAMS = 0x200;
// One light texture spans 32 level-0 cells of 96 units, 32 * 96 = 3072. The & -32 masks in
// ZnClusterBuild cut the map into the same tiles, so the two must change together.
constexpr float ZN_LIGHT_TILE = 3072.0f;
// A full turn in radians; ZnClusterSetSway wraps the phase here so that the sine carries on
// without a jump.
constexpr float ZN_SWAY_PERIOD = 6.2831855f;
// The sine series and its argument wrapping, read by the sway program.
constexpr float ZN_CONST1[4] = {6.2831855f, -3.1415927f, 1.0f, -0.5f};
constexpr float ZN_CONST2[4] = {-2.5239851e-7f, 2.4760900e-5f, -0.0013888397f, 0.041666642f};
// The first value is 1 / 6.2831855, the reciprocal of the full turn that starts ZN_CONST1.
constexpr float ZN_CONST3[4] = {0.15915494f, 0.25f, 0.001f, 0.0f};

// The default card: a 32 x 32 upright quad on its base line (z grows downward).
struct ICardVertex
{
    // The array goes to GrGeosetCreate as raw memory, so the field order has to follow the
    // position, normal and texture coordinate flags given in IDefaultCard.
    float x, y, z, nx, ny, nz, u, v;
};
// v is 1 on the base line and 0 at the top edge, so the image's last row touches the ground.
constexpr ICardVertex ZN_CARD[4] = {{-16, 0, 0, 0, 0, -1, 0, 1},
                                    {-16, 0, -32, 0, 0, -1, 0, 0},
                                    {16, 0, 0, 0, 0, -1, 1, 1},
                                    {16, 0, -32, 0, 0, -1, 1, 0}};
// The two triangles share the edge 1-2 and wind the same way, so both show the same face.
constexpr uint16_t ZN_CARD_INDICES[6] = {0, 1, 2, 2, 1, 3};

HGrGeoset IDefaultCard()
{
    return GrGeosetCreate(4, GR_FVF_POSITION | GR_FVF_NORMAL | GR_FVF_TEXCOORD0, ZN_CARD, 6, ZN_CARD_INDICES, 0);
}

// Opaque white in DXT3: every 16-byte block alpha all set, colour 0 white, indices 0.
HGrTexture IWhiteTexture(uint32_t width, uint32_t height)
{
    // DXT3 stores 4 x 4 texels in 16 bytes. A 16 x 8 texture takes 4 * 2 = 8 blocks, 128 bytes;
    // the max keeps one block for a side shorter than 4.
    const unsigned blocks = std::max(1u, width / 4) * std::max(1u, height / 4);
    std::vector<uint8_t> bits(16u * blocks, 0);
    for (unsigned b = 0; b < blocks; ++b)
    {
        std::memset(&bits[16 * b], 0xFF, 8);
        bits[16 * b + 8] = 0xFF;
        bits[16 * b + 9] = 0xFF;
    }
    void* levels[1] = {bits.data()};
    return GrTextureCreate(levels, GR_FORMAT_DXT3, {width, height}, 1, 0);
}

} // namespace

// Rebuilds the atlas and the per-texture card records from scratch, for the level-0 textures of
// definitions that are referenced at this moment. A texture that comes into use later has no
// record until the next call, and ZnClusterBuild passes over its props. Names without a loadable
// card get a plain white one, so each collected name ends with a card and a place in the atlas.
void ZnClusterPrepareTextures(Zones* zones)
{
    ZnMap* map = &zones->map;
    ZnClusterFreeTextures(map);
    std::vector<std::u16string> names;
    ZnDefCollectTextureNames(&zones->defs, true, &names);
    const unsigned n = (unsigned)names.size();
    // Record 0 stays empty, so that a 0 in clusterOfTexture can mean that the texture has no
    // cluster card.
    map->clusterTextures.assign(n + 1, ZnClusterTexture());
    // With nothing to pack the atlas stays null, which makes ZnClusterBuild return early.
    if (!n)
        return;
    std::vector<const char16_t*> list(n);
    std::vector<uint32_t> sizes(2u * n);
    for (unsigned i = 0; i < n; ++i)
    {
        list[i] = names[i].c_str();
        const ZnTexture* t = ZnModelFindTexture(&zones->models, list[i]);
        // A level-0 file that the texture list does not name gets the smallest size.
        sizes[2 * i] = t ? t->width : 8;
        sizes[2 * i + 1] = t ? t->height : 8;
    }
    std::vector<HGrGeoset> cards(n);
    std::vector<unsigned> texIndex(n), flags(n);
    // Twice n leaves room for the loaded textures and, behind them, one white texture for each
    // name whose card is missing.
    std::vector<HGrTexture> textures(2u * n);
    unsigned texCount = 0;
    MdlClusterLoad(n, list.data(), cards.data(), &texCount, texIndex.data(), textures.data(), flags.data());
    // The spare n entries are for those white textures. A loaded texture that no card points to
    // keeps the preset 8 x 8.
    std::vector<uint32_t> texSizes(2u * (texCount + n), 8);
    for (unsigned i = 0; i < n; ++i)
    {
        if (!cards[i])
        {
            // The white texture is appended behind the loaded ones and texCount grows with it, so
            // the packing below treats both kinds alike.
            cards[i] = IDefaultCard();
            textures[texCount] = IWhiteTexture(sizes[2 * i], sizes[2 * i + 1]);
            texIndex[i] = texCount++;
            flags[i] = 0;
        }
        ASSERT_TEXT(texIndex[i] < texCount, "texIndex[index] < texCount");
        // Sizes are kept per texture while the names are walked, so names that share a texture
        // write the same slot.
        texSizes[2 * texIndex[i]] = sizes[2 * i];
        texSizes[2 * texIndex[i] + 1] = sizes[2 * i + 1];
    }
    std::vector<uint32_t> offsets(2u * texCount);
    uint32_t aw = 0, ah = 0;
    // There is at least one name here and its index lies below texCount, so texCount is at least 1
    // and the atlas gets a size other than zero, which the divisions below need.
    ZnClusterPackAtlas(texCount, texSizes.data(), offsets.data(), &aw, &ah);
    map->atlas = GrTextureCreateEmpty(GR_FORMAT_DXT3, {aw, ah}, 0, ZN_ATLAS_FLAGS);
    for (unsigned t = 0; t < texCount; ++t)
        if (textures[t])
        {
            // The packer hands out multiples of 8, so each copy starts on a 4 x 4 block boundary
            // of the DXT3 atlas.
            GrTextureBlt(map->atlas, {offsets[2 * t], offsets[2 * t + 1]}, textures[t], 0);
            HandleClose(textures[t]);
        }
    for (unsigned i = 0; i < n; ++i)
    {
        ZnClusterTexture& r = map->clusterTextures[i + 1];
        const unsigned t = texIndex[i];
        // The record takes over the card handle; ZnClusterFreeTextures closes it.
        r.card = cards[i];
        // Scale and offset carry a card's own 0..1 coordinates into its part of the atlas. A
        // texture 64 wide at x 128 of a 512 wide atlas gets scale 0.125 and offset 0.25, so u runs
        // from 0.25 to 0.375.
        r.uScale = (float)sizes[2 * i] / (float)aw;
        r.uOffset = (float)offsets[2 * t] / (float)aw;
        r.vScale = (float)sizes[2 * i + 1] / (float)ah;
        r.vOffset = (float)offsets[2 * t + 1] / (float)ah;
        r.flags = flags[i];
        // Inside this block t is the registry entry and hides the texture index of the same name.
        // A file missing from the registry has no number, so nothing is entered for it.
        if (const ZnTexture* t = ZnModelFindTexture(&zones->models, list[i]))
        {
            // Grown on demand, with 0 for the numbers in between, which marks them as having no
            // card.
            if (map->clusterOfTexture.size() <= t->number)
                map->clusterOfTexture.resize(t->number + 1, 0);
            map->clusterOfTexture[t->number] = i + 1;
        }
    }
}

// Closes the card and atlas handles the map owns. The lists are emptied and the atlas set to null,
// so a second call finds nothing to close. ZnClusterPrepareTextures starts with it, which keeps a
// rebuild from leaking the previous set.
void ZnClusterFreeTextures(ZnMap* map)
{
    for (ZnClusterTexture& r : map->clusterTextures)
        if (r.card)
            HandleClose(r.card);
    map->clusterTextures.clear();
    map->clusterOfTexture.clear();
    if (map->atlas)
        HandleClose(map->atlas);
    map->atlas = HGrTexture();
}

namespace
{

// The light texture of the terrain tile whose lower corner is level-0 cell (x, y) of the map;
// null off the terrain or without one.
HGrTexture ILightTexture(Terrain* terrain, int32_t x, int32_t y)
{
    // Negative cells are refused first, since the casts to unsigned below would turn them into
    // huge numbers.
    if (!terrain || x < 0 || y < 0)
        return HGrTexture();
    const MapTileRect full = TrnQueryFullVertexRect(terrain);
    // The far corner x + 1 must still lie below x1: with x1 = 33, cell 31 passes and cell 32 is
    // refused.
    if ((uint32_t)x + 1 >= full.x1 || (uint32_t)y + 1 >= full.y1)
        return HGrTexture();
    return TrnGetLightTexture(terrain, (unsigned)x, (unsigned)y, nullptr);
}

// Looks the id up by name on each call, which suits values uploaded once. ZnClusterSetSway runs
// with every ZnUpdate and keeps its id in the map instead.
void ISetConstant(const char* name, const float value[4])
{
    GrDeviceSetShaderConstant(HGrDevice(), GrMatConstGetId(name), value);
}

// Returns null when the pixel program, or the vertex program a swaying cluster needs, cannot be
// created; the caller then falls back to the plain atlas. A still cluster passes a null vertex
// program on purpose.
HGrMaterial IProgramMaterial(HGrTexture atlas, HGrTexture light, bool swaying)
{
    HGrMaterialProgram pixel = GrMaterialProgramCreate(0, sizeof g_shaderZnClusterPs, g_shaderZnClusterPs,
                                                       g_shaderZnClusterPsConstCount, g_shaderZnClusterPsConsts);
    HGrMaterialProgram vertex;
    if (swaying)
        vertex = GrMaterialProgramCreate(1, sizeof g_shaderZnClusterSwayVs, g_shaderZnClusterSwayVs,
                                         g_shaderZnClusterSwayVsConstCount, g_shaderZnClusterSwayVsConsts);
    HGrMaterial material;
    if (pixel && (vertex || !swaying))
    {
        // Without a vertex program the atlas takes coordinate set 0 and the light texture the
        // world position through texture transform 0.
        const HGrTexture textures[2] = {atlas, light};
        const uint32_t count = 2;
        const uint32_t texFlags[2] = {0, GR_TEXFLAG_TRANSFORM};
        const int32_t texArray[2] = {0, 0x3C};
        // The atlas uses no transform. The light texture uses number 0, the one
        // ZnClusterSetTexTransform fills on the model.
        const int32_t texTransform[2] = {-1, 0};
        const int32_t frameBlend = 0;
        material = GrMaterialCreateProgram(1, &pixel, &vertex, &count, textures, texFlags, texArray, texTransform,
                                           &frameBlend, ZN_CLUSTER_PROGRAM_FLAGS, ZN_CLUSTER_SORT);
    }
    // The local program handles are released on both paths, with or without a material.
    HandleCloseSafe(pixel);
    HandleCloseSafe(vertex);
    return material;
}

} // namespace

// Tries a ready-made material file, then a shader program, then the plain atlas, and returns a
// handle the caller has to close. It also writes cluster->flags to match the choice:
// ZnClusterBuild reads them for the coordinate sets and ZnUpdate for the light transform, so flags
// and material must stay in step. Without a light texture only the plain atlas is possible.
HGrMaterial ZnClusterCreateMaterial(ZnMap* map, HGrTexture atlas, HGrTexture light, ZnCluster* cluster, bool swaying)
{
    const uint32_t caps = GrDeviceExists() ? GrDeviceGetMetric(HGrDevice(), GR_METRIC_CAPS) : 0;
    const bool shaders = (caps & ZN_CAPS_SHADERS) && (caps & ZN_CAPS_VERTEX_SHADERS);
    const uint8_t sway = swaying ? ZN_CLUSTER_FLAG_SWAYING : 0;
    if (shaders && !(caps & ZN_CAPS_PROGRAMS) && light)
    {
        const bool tinted = (map->mapFlags & ZN_MAP_FLAG_TINTED_LIGHT) != 0;
        const uint8_t* file = swaying ? (tinted ? g_shaderZnClusterSwayTintMaterial : g_shaderZnClusterSwayMaterial)
                                      : (tinted ? g_shaderZnClusterStillTintMaterial : g_shaderZnClusterStillMaterial);
        const unsigned bytes =
            swaying ? (tinted ? sizeof g_shaderZnClusterSwayTintMaterial : sizeof g_shaderZnClusterSwayMaterial)
                    : (tinted ? sizeof g_shaderZnClusterStillTintMaterial : sizeof g_shaderZnClusterStillMaterial);
        const HGrTexture textures[2] = {atlas, light};
        static const uint32_t s_transforms[2] = {0, 1};
        cluster->flags = CLUSTER_FLAG_MULTITEXTURED | sway;
        return GrMaterialCreateFromData(bytes, file, 2, textures, 2, s_transforms, GR_MATERIAL_DISABLE_CULLING);
    }
    // A state of 0 means that the device has refused the program, and this path is closed for the
    // map.
    if (map->clusterMaterialState && light && shaders)
    {
        HGrMaterial material = IProgramMaterial(atlas, light, swaying);
        // Once the first program has passed, later clusters skip the validation.
        if (material && !(map->clusterMaterialState & ZN_CLUSTER_PROGRAM_UNTRIED))
        {
            cluster->flags = CLUSTER_FLAG_MULTITEXTURED | sway;
            return material;
        }
        // Cleared before the outcome is known, so the trial takes place once.
        map->clusterMaterialState &= ~ZN_CLUSTER_PROGRAM_UNTRIED;
        // The first one is built by the device now, to learn whether it can; a refusal is final.
        if (material && GrDeviceValidateMaterial(HGrDevice(), material))
        {
            map->clusterMaterialState |= ZN_CLUSTER_PROGRAM_VALID;
            cluster->flags = CLUSTER_FLAG_MULTITEXTURED | sway;
            const float zero[4] = {0, 0, 0, 0};
            // The constants are uploaded once, with the first valid program. znAfs starts at zero
            // and gets its real values from ZnClusterSetSway.
            ISetConstant("znConst1", ZN_CONST1);
            ISetConstant("znConst2", ZN_CONST2);
            ISetConstant("znConst3", ZN_CONST3);
            ISetConstant("znAfs", zero);
            return material;
        }
        HandleCloseSafe(material);
        // A null material also leads here after an earlier success, so a single failed creation
        // sends later clusters to the plain atlas.
        map->clusterMaterialState = 0;
    }
    // Both flags stay clear even if the cards ask to sway, so no light transform and no extra
    // coordinate sets are used.
    cluster->flags = 0;
    const int32_t op = ZN_CLUSTER_TEX_OP, transform = ZN_CLUSTER_TEX_TRANSFORM;
    return GrMaterialCreate(1, &atlas, &op, nullptr, nullptr, &transform, ZN_CLUSTER_MATERIAL_FLAGS, ZN_CLUSTER_SORT);
}

// Maps world x and y to the light tile. For a tile that begins at world x 3072, lightX is -3072,
// and x 4608 gives u = (4608 - 3072) / 3072 = 0.5. The negative y scale about y = 1 flips v, which
// is 1 at the tile's low y edge and 0 at its high one.
void ZnClusterSetTexTransform(const ZnCluster* cluster)
{
    ASSERT_TEXT(cluster->flags & CLUSTER_FLAG_MULTITEXTURED, "cluster->flags & CLUSTER_FLAG_MULTITEXTURED");
    // Pushed and popped around the change: set every frame for every cluster, the stack must not
    // grow.
    GrTransformPush(GR_TRANSFORM_TEXTURE);
    GrTransformSetIdentity(GR_TRANSFORM_TEXTURE);
    GrTransformScaleAt(GR_TRANSFORM_TEXTURE, {1 / ZN_LIGHT_TILE, -1 / ZN_LIGHT_TILE, 1}, {0, 1, 0});
    GrTransformTranslate(GR_TRANSFORM_TEXTURE, {cluster->lightX, cluster->lightY, 0});
    GrModelSetTextureTransform(cluster->model, 0);
    GrTransformPop(GR_TRANSFORM_TEXTURE, 1);
}

void ZnClusterSetSway(ZnMap* map, float dt, float windFactor)
{
    // The phase advances even without a device. Wrapping keeps it small, so that adding a short dt
    // does not get lost in float rounding: 6.2 + 0.1 becomes about 0.017.
    map->swayPhase = std::fmod(map->swayPhase + dt * windFactor, ZN_SWAY_PERIOD);
    if (!GrDeviceExists())
        return;
    // UINT32_MAX marks an id that has not been looked up yet.
    if (map->swayConstant == UINT32_MAX)
        map->swayConstant = GrMatConstGetId("znAfs");
    const float afs[4] = {16.0f, 0.2f, 0.0f, map->swayPhase};
    GrDeviceSetShaderConstant(HGrDevice(), map->swayConstant, afs);
}

// Merges the props of the 4 x 4 cells whose lowest cell is (x0, y0) into one model. A block
// without usable props leaves the cluster as it was passed in, and ZnMapBuildVisLists passes over
// clusters whose model is null. ZnClusterPrepareTextures must have run before, as it supplies the
// cards and the atlas.
void ZnClusterBuild(Zones* zones, int32_t x0, int32_t y0, ZnCluster* cluster)
{
    ZnMap* map = &zones->map;
    std::vector<const ZnProp*> props;
    float zSum = 0;
    for (int32_t y = y0; y < y0 + (int32_t)ZN_CLUSTER_CELLS; ++y)
        for (int32_t x = x0; x < x0 + (int32_t)ZN_CLUSTER_CELLS; ++x)
        {
            unsigned count = 0, slots = 0;
            const ZnProp* p = ZnMapGetCellProps(map, 0, x, y, &count, &slots);
            for (unsigned k = 0; k < count; ++k)
                if (p[k].texture < map->clusterOfTexture.size() && map->clusterOfTexture[p[k].texture])
                {
                    // The pointers lead into the cell's own storage and are used within this call
                    // only.
                    props.push_back(&p[k]);
                    zSum += p[k].position.z;
                }
        }
    if (props.empty() || !map->atlas)
        return;
    const ZnCellRect& cells = map->levels[0].mapCells;
    // 192 is half of 4 cells of 96 units, so this is the middle of the block; the height is the
    // mean of the props.
    cluster->cx = (float)x0 * ZN_LEVEL0_CELL + 192;
    cluster->cy = (float)y0 * ZN_LEVEL0_CELL + 192;
    cluster->cz = zSum / (float)props.size();
    // Rounds down to the light tile's first cell, counted from the map's low x edge. With cells.x0
    // = 10 and x0 = 50, 40 & -32 is 32 and tx is 42.
    const int32_t tx = cells.x0 + ((x0 - cells.x0) & -32);
    // Tiles are counted down from the map's high y edge. With y1 = 64 and y0 = 20, (64 - 24) & -32
    // is 32, so ty = 64 - 32 - 32 = 0, and the tile covers rows 0 to 31.
    const int32_t ty = cells.y1 - ((cells.y1 - (y0 + 4)) & -32) - 32;
    cluster->lightX = -ZN_LEVEL0_CELL * (float)tx;
    cluster->lightY = -ZN_LEVEL0_CELL * (float)ty;
    const unsigned n = (unsigned)props.size();
    std::vector<HGrGeoset> cards(n);
    // Grouped by row, not by card: all x rows, then all y rows, then all z rows. With two cards
    // the y rows start at float 8 and the z rows at 16. In tex the u rows come first and the v
    // rows follow.
    std::vector<float> rows(n * 4 * 3), tex(n * 3 * 2);
    uint32_t flags = 0;
    for (unsigned i = 0; i < n; ++i)
    {
        const ZnProp& p = *props[i];
        const ZnClusterTexture& r = map->clusterTextures[map->clusterOfTexture[p.texture]];
        const Vec3 f = p.forward, u = p.up;
        // c is the cross product of forward and up, the third axis of the card.
        const Vec3 c = {f.y * u.z - f.z * u.y, f.z * u.x - f.x * u.z, f.x * u.y - f.y * u.x};
        cards[i] = r.card;
        // Forward (0, 1, 0) and up (0, 0, -1) give c = (-1, 0, 0), and the signs then make these
        // rows the identity plus the position: the card stands upright on the prop's spot.
        const float xr[4] = {-c.x, c.y, -c.z, p.position.x}, yr[4] = {-f.x, f.y, -f.z, p.position.y},
                    zr[4] = {-u.x, u.y, -u.z, p.position.z};
        std::copy(xr, xr + 4, &rows[i * 4]);
        std::copy(yr, yr + 4, &rows[n * 4 + i * 4]);
        std::copy(zr, zr + 4, &rows[n * 8 + i * 4]);
        const float ut[3] = {r.uScale, 0, r.uOffset}, vt[3] = {0, r.vScale, r.vOffset};
        std::copy(ut, ut + 3, &tex[i * 3]);
        std::copy(vt, vt + 3, &tex[n * 3 + i * 3]);
        // One material serves the whole model, so a single swaying card puts the whole cluster on
        // the swaying one.
        flags |= r.flags;
    }
    HGrTexture light = ILightTexture(zones->set.terrain, x0 - cells.x0, cells.y1 - (y0 + 4));
    HGrMaterial material = ZnClusterCreateMaterial(map, map->atlas, light, cluster, (flags & 1) != 0);
    HandleCloseSafe(light);
    // Read after the material is made, because a fallback to the plain atlas drops the swaying
    // flag.
    const uint32_t texCoords = (cluster->flags & ZN_CLUSTER_FLAG_SWAYING) ? ZN_CLUSTER_SWAY_TEXCOORDS : 0;
    cluster->model = GrModelCreateMerged(n, cards.data(), material, (const float(*)[4]) & rows[0],
                                         (const float(*)[4]) & rows[n * 4], (const float(*)[4]) & rows[n * 8],
                                         (const float(*)[3]) & tex[0], (const float(*)[3]) & tex[n * 3], texCoords);
    HandleCloseSafe(material);
    if (!cluster->model)
        return;
    // Alpha and part colour must agree from the start, since ZnUpdate sets the colour only when
    // the alpha changes.
    cluster->alpha = 255;
    GrModelSetPartColor(cluster->model, 0, 0xFFFFFFFFu);
    // The rows already place the cards in world space, so the model itself needs no transform.
    GrTransformSetIdentity(GR_TRANSFORM_WORLD);
    GrModelSetTransform(cluster->model, 0);
    GrModelSetLayer(cluster->model, ZN_CLUSTER_LAYER);
}
