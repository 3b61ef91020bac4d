// The composite textures: one modifiable texture per blit id, into which every component's
// texture is copied rectangle by rectangle; guild capes and team colours.
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Log.h"
#include "Engine/Gr/GrBuild.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Gr/Img/ImgBlt.h"
#include "Engine/Map/Map.h"
#include "Engine/Model/Model.h"
#include "Vy/Composite/CompositeCache.h"
#include "Vy/Composite/CompositeUiTex.h"
#include "Vy/Composite/CompositeLocal.h"
#include "Vy/Const/ConstChar.h"
#include "Vy/Const/ConstItem.h"
#include "Vy/Const/ConstSmall.h"

namespace
{
// Divisor from full-resolution texels to the chosen resolution: x 128 stays 128 at index 0 and
// becomes 64 at index 1. An index of 2 or more must be stopped before the lookup.
constexpr unsigned s_scaleR[2] = {1, 2};
constexpr unsigned kCapeShapes = CONST_GUILD_SHAPES;
constexpr unsigned kCapePatterns = CONST_GUILD_PATTERNS;
constexpr unsigned kCapeEmblems = CONST_GUILD_EMBLEMS;
// Both the size of s_finish and the limit for a cape's finish field. Row 0 is never applied,
// because the finish layer is drawn only for a nonzero value.
constexpr unsigned kCapeFinishes = 14; // rows 1-13

// The finish rows: offset, scale, hue, saturation, value.
constexpr ConstDyeRecord s_finish[kCapeFinishes] = {
    {0, 1, 0, 1, 1},
    {0.15f, 0.6f, 0, 0, 1},
    {0.15f, 1.0f, 0.8f, 0.65f, 1.0f},
    {0.15f, 1.0f, 0.6f, 0.9f, 0.4f},
    {0.15f, 0.9f, 0, 0.9f, 0.35f},
    {0.15f, 1.0f, 3.8f, 0.8f, 0.5f},
    {0.15f, 0.8f, 2.2f, 0.6f, 0.7f},
    {0.15f, 0.5f, 5.0f, 1.0f, 0.2f},
    {0.15f, 1.0f, 0.5f, 0.8f, 0.7f},
    {0.15f, 0, 0, 0, 0},
    {0.3f, 0.8f, 0, 0, 1},
    {0.15f, 1.0f, 5.8f, 0.7f, 0.6f},
    {0.3f, 1.0f, 0, 0, 1},
    {0.9f, 1.0f, 2.8f, 0.9f, 1.0f},
};

// At least 4, the smallest side a texture may have: a small box at half resolution would give less.
unsigned IPow2(unsigned v)
{
    // Doubles until v fits: 3 gives 4, 50 gives 64, and an exact power such as 64 stays 64.
    unsigned p = 4;
    while (p < v)
        p *= 2;
    return p;
}

// The rectangles point into the constant tables and are not owned; only the bounding box is
// computed here.
struct ICpsRects
{
    const ConstCompositeRect* rects;
    unsigned count;
    ImgRect bounds; // full-resolution texels
};

ICpsRects IGetRects(unsigned profession, unsigned sex, unsigned blitId, unsigned component)
{
    ASSERT(blitId < MODEL_NUM_TEX_BLITIDS);
    ASSERT(component < COMPOSITE_COMPONENTS);
    ASSERT(profession < CHAR_PROFESSIONS);
    ICpsRects r{};
    r.rects = ConstCompositeGetRects(profession, sex, blitId, component, &r.count);
    const ConstCompositeDims dims = ConstCompositeGetDims(blitId);
    // Starts inverted, with the minimum at the texture's size and the maximum at 0, so the first
    // rectangle sets the edges. Rectangles at (0, 0) of 64 x 32 and at (64, 32) of 64 x 64 give
    // the box 0, 0 to 128, 96. With no rectangles the box stays inverted, which the masked path of
    // ICompositeTextureBlit asserts against.
    r.bounds = {dims.width, dims.height, 0, 0};
    for (unsigned i = 0; i < r.count; ++i)
    {
        const ConstCompositeRect& c = r.rects[i];
        r.bounds.x0 = c.x < r.bounds.x0 ? c.x : r.bounds.x0;
        r.bounds.y0 = c.y < r.bounds.y0 ? c.y : r.bounds.y0;
        r.bounds.x1 = c.x + c.width > r.bounds.x1 ? c.x + c.width : r.bounds.x1;
        r.bounds.y1 = c.y + c.height > r.bounds.y1 ? c.y + c.height : r.bounds.y1;
    }
    return r;
}

// Each rectangle's position on the blit texture and its source rectangle in the component's own
// texture, which holds exactly the bounding box. The composite textures are block-compressed, so
// every rectangle and the box's corner are widened to whole 4 x 4 blocks: exact for layouts on the
// block grid, within three texels for the odd edges that halving leaves.
void IBltRects(HGrTexture dest, HGrTexture source, const ICpsRects& r, unsigned d, unsigned bltFlags)
{
    // Division binds tighter than the mask, so a coordinate is scaled first and then rounded down
    // to a block: 70 at half resolution is 35, then 32.
    const unsigned bx0 = r.bounds.x0 / d & ~3u, by0 = r.bounds.y0 / d & ~3u;
    for (unsigned i = 0; i < r.count; ++i)
    {
        const ConstCompositeRect& c = r.rects[i];
        const unsigned x0 = c.x / d & ~3u, y0 = c.y / d & ~3u;
        // The far edge rounds up instead: a rectangle from 70 to 100 at half resolution ends at
        // 50, widened to 52, so 32 to 52 is copied.
        const unsigned x1 = ((c.x + c.width) / d + 3) & ~3u, y1 = ((c.y + c.height) / d + 3) & ~3u;
        // The coordinates are unsigned, so a start before the box's corner would wrap in the
        // subtraction below. Rectangles left with no area after rounding are skipped too.
        if (x1 <= x0 || y1 <= y0 || x0 < bx0 || y0 < by0)
            continue;
        // Subtracting the corner turns blit-texture coordinates into component-texture ones: with
        // the corner at 32, a rectangle placed at 64 is read from 32.
        GrTextureBltRect(dest, {x0, y0}, source, {x0 - bx0, y0 - by0, x1 - bx0, y1 - by0}, 0, bltFlags);
    }
}

// The handle may be null, and each caller tests it before drawing and closes it afterwards.
HGrTexture IModelTexture(HModel model, unsigned blitId)
{
    HGrTexture dest;
    ModelGetTexture(model, blitId, &dest, nullptr);
    return dest;
}

// A pattern or emblem that is none: index 0 is a real row of both tables.
constexpr uint32_t kCapeNone = 0xFFFFFFFF;

// A cape field out of its table's range draws as none (`none`): logged, never looked up.
uint32_t ICapeField(uint32_t value, uint32_t limit, const char* name, uint32_t none = 0)
{
    if (value < limit)
        return value;
    LogMsg(LOG_ERROR, "Composite: cape %s %u is out of range (below %u); drawn as none", name, value, limit);
    return none;
}
} // namespace

// Changes the texture in place. Layers that come from the cache are therefore adjusted through an
// instance, so that the shared texture keeps its own colours.
void ICompositeAdjust(HGrTexture texture, const ConstDyeRecord& a)
{
    GrTextureAdjust(texture, a.brightness, a.contrast, a.hue, a.saturation, a.lightness);
}

HGrTexture ICompositeCreateTexture(unsigned blitId, unsigned resolution, uint32_t textureFlags)
{
    ASSERT(resolution < 2);
    const ConstCompositeDims dims = ConstCompositeGetDims(blitId);
    const unsigned d = s_scaleR[resolution];
    if (resolution == COMPOSITE_RES_HALF)
        textureFlags |= GR_TEXTURE_HIGH_DETAIL;
    // The composite is filled by later blits, so the texture must be created as modifiable
    // whatever flags the caller passes.
    return GrTextureCreateEmpty(ConstCompositeGetFormat(blitId), {dims.width / d, dims.height / d}, 0,
                                textureFlags | GR_TEXTURE_ENABLE_MODIFICATION);
}

HModel ICompositeCreateModel(uint32_t skeletonFileId, unsigned resolution, const Vec3& position, uint32_t modelFlags)
{
    HGrTexture textures[MODEL_NUM_TEX_BLITIDS];
    textures[1] = ICompositeCreateTexture(1, resolution, COMPOSITE_CACHE_TEXTURE_FLAGS);
    // With this flag set, slots 0 and 2 keep null handles and only slot 1 gets a composite
    // texture.
    if (!(modelFlags & MODEL_FLAG_NO_FILE_BLITS))
    {
        textures[2] = ICompositeCreateTexture(2, resolution, COMPOSITE_CACHE_TEXTURE_FLAGS);
        textures[0] = ICompositeCreateTexture(0, resolution, COMPOSITE_CACHE_TEXTURE_FLAGS);
    }
    // The reflection cube: the current map's global one, else the archive's stock cube (also for a
    // map that has none of its own, so shiny armour never reflects the missing texture).
    HGrTextureCube cube = MapCubeMapGetGlobal(1);
    if (!cube)
    {
        char16_t cubePath[8] = {};
        ICompositePath(COMPOSITE_CUBE_FILE_ID, cubePath);
        cube = GrTextureCubeCreateFromFile(cubePath, 0);
    }
    // Cube and flat textures share one handle table and access key: the model takes it as a slot.
    textures[COMPOSITE_CUBE_SLOT] = HGrTexture(cube.rec);
    char16_t path[8] = {};
    if (skeletonFileId)
        ICompositePath(skeletonFileId, path);
    HModel model = ModelCreateFromSkeleton(path, position, modelFlags, textures);
    ASSERT(model);
    // Drops the handles held here once the model has been created. The cube is closed with them
    // through its slot, so it needs no close of its own, and the safe form covers slots left null.
    for (HGrTexture t : textures)
        HandleCloseSafe(t);
    return model;
}

// The undyed path: the source's rectangles go straight into the model's texture. A model without a
// texture for this blit id is passed over silently, whereas ICompositeTextureBlit logs it.
void ICompositeTextureCopy(HModel model, HGrTexture source, unsigned profession, unsigned sex, unsigned blitId,
                           unsigned component, unsigned resolution, unsigned bltFlags)
{
    ASSERT(resolution < 2);
    const ICpsRects r = IGetRects(profession, sex, blitId, component);
    HGrTexture dest = IModelTexture(model, blitId);
    if (!dest)
        return;
    IBltRects(dest, source, r, s_scaleR[resolution], bltFlags);
    HandleClose(dest);
}

// Without a mask the whole component is recoloured and copied. With one, the original is copied
// first and a recoloured version is blended over it where the mask allows. The source is never
// altered, since the adjustment runs on a work texture.
void ICompositeTextureBlit(HModel model, HGrTexture source, unsigned profession, unsigned sex, unsigned blitId,
                           unsigned component, unsigned resolution, unsigned bltFlags, const ConstDyeRecord& adjust,
                           HGrTexture mask)
{
    ASSERT(resolution < 2);
    const ICpsRects r = IGetRects(profession, sex, blitId, component);
    HGrTexture dest = IModelTexture(model, blitId);
    if (!dest)
    {
        LogMsg(LOG_ERROR, "Composite::ITextureBlit(): ModelGetTexture() with blit id %u failed", blitId);
        return;
    }
    const unsigned d = s_scaleR[resolution];
    HGrTexture work;
    if (mask)
    {
        ASSERT_TEXT(r.bounds.x1 > r.bounds.x0 && r.bounds.y1 > r.bounds.y0, "MathRectIsValid(rect)");
        // A box of 100 x 60 at half resolution is 50 x 30 and gives a 64 x 32 work texture. The
        // width is also raised to at least the height, so 32 x 128 becomes 128 x 128. The image
        // stays at the origin, so the same box-relative rectangles read it correctly.
        const unsigned w = IPow2((r.bounds.x1 - r.bounds.x0) / d), h = IPow2((r.bounds.y1 - r.bounds.y0) / d);
        work = GrTextureCreateEmpty(GR_FORMAT_DXT5, {w > h ? w : h, h}, 0, COMPOSITE_CACHE_TEXTURE_FLAGS);
        GrTextureBlt(work, {0, 0}, source, 0);
        // Replaces only the alpha: the colour stays the component's and the mask becomes the blend
        // weight for the second pass.
        GrTextureBlt(work, {0, 0}, mask, GR_BLT_PRESERVE_DEST_RGB);
    }
    else
        work = GrTextureCreateInstance(source);
    ICompositeAdjust(work, adjust);
    if (mask)
    {
        // The order matters: the plain copy writes colour and alpha, then the dyed pass blends
        // over it and leaves that alpha alone. Reversed, the plain copy would overwrite the dye.
        IBltRects(dest, source, r, d, bltFlags);
        IBltRects(dest, work, r, d, GR_BLT_BLEND | GR_BLT_PRESERVE_DEST_ALPHA);
    }
    else
        IBltRects(dest, work, r, d, bltFlags);
    HandleClose(work);
    HandleClose(dest);
}

// Builds the cape in dest from the bottom up: shape, background colour, pattern, finish, emblem. A
// team colour replaces the guild's background and pattern colours but not the emblem's. Given a
// team colour without a tabard, it stops after the background.
void ICompositeRenderTabard(HGrTexture dest, unsigned resolution, uint32_t teamColorId, const CompositeTabard* tabard)
{
    ASSERT(teamColorId || tabard);
    const unsigned mode = resolution == COMPOSITE_RES_HALF ? COMPOSITE_CACHE_DROP_TOP : COMPOSITE_CACHE_FULL;
    // Zeroed so that a team colour without a tabard draws shape 0. The zero pattern and emblem,
    // which are real rows, are not reached in that case.
    CompositeTabard cape{};
    if (tabard)
    {
        // Works on a copy, so the caller's tabard keeps its values. A finish of 14 becomes 0 and
        // is skipped, while a bad pattern or emblem becomes kCapeNone, since 0 would draw the
        // first row.
        cape = *tabard;
        cape.backgroundColor = ICapeField(cape.backgroundColor, 256, "background colour");
        cape.patternColor = ICapeField(cape.patternColor, 256, "pattern colour");
        cape.emblemColor = ICapeField(cape.emblemColor, 256, "emblem colour");
        cape.shape = ICapeField(cape.shape, kCapeShapes, "shape");
        cape.pattern = ICapeField(cape.pattern, kCapePatterns, "pattern", kCapeNone);
        cape.emblem = ICapeField(cape.emblem, kCapeEmblems, "emblem", kCapeNone);
        cape.finish = ICapeField(cape.finish, kCapeFinishes, "finish");
    }
    const ConstGuildShape* shape = ConstGuildGetShape(cape.shape);
    HGrTexture base;
    if (shape->fileId[0])
    {
        base = CompositeCacheGetTexture(shape->fileId[0], mode, nullptr);
        GrTextureBlt(dest, {0, 0}, base, 0);
    }
    ConstDyeRecord color;
    if (teamColorId)
        color = *ConstColorGetInfo(teamColorId);
    else
        ConstColorDecodeGuild(cape.backgroundColor, &color);
    // Must run before the other layers are blended in, because it recolours everything already in
    // dest.
    ICompositeAdjust(dest, color);
    // The remaining layers need the tabard's fields, and the pattern is made from the base
    // texture. The base can be null here when the shape has no file.
    if (!tabard || !base)
    {
        HandleCloseSafe(base);
        return;
    }
    if (const uint32_t patternFile = cape.pattern != kCapeNone ? ConstGuildGetPattern(cape.pattern) : 0)
    {
        HGrTexture pattern = CompositeCacheGetTexture(patternFile, mode, nullptr);
        HGrTexture work = GrTextureCreateInstance(base);
        // The pattern file supplies only the alpha; the colour comes from the copy of the base, so
        // the pattern keeps the shape's shading.
        GrTextureBlt(work, {0, 0}, pattern, GR_BLT_PRESERVE_DEST_RGB);
        if (teamColorId)
        {
            color = *ConstColorGetInfo(teamColorId);
            // Without this shift the pattern would get the same adjustment as the background and
            // not stand out from it. A team brightness of 0.5 gives 0.25 here.
            color.brightness -= 0.25f;
        }
        else
            ConstColorDecodeGuild(cape.patternColor, &color);
        ICompositeAdjust(work, color);
        GrTextureBlt(dest, {0, 0}, work, GR_BLT_BLEND | GR_BLT_PRESERVE_DEST_ALPHA);
        HandleClose(work);
        HandleClose(pattern);
    }
    if (cape.finish && shape->fileId[1])
    {
        HGrTexture layer = CompositeCacheGetTexture(shape->fileId[1], mode, nullptr);
        HGrTexture work = GrTextureCreateInstance(layer);
        // Two passes: this one blends into dest's alpha only, before the recolouring; the one
        // after it blends the coloured layer and leaves the alpha alone. The emblem below is drawn
        // the same way.
        GrTextureBlt(dest, {0, 0}, work, GR_BLT_BLEND | GR_BLT_PRESERVE_DEST_RGB);
        ICompositeAdjust(work, s_finish[cape.finish]);
        GrTextureUnpack(work, 1);
        GrTextureBlt(dest, {0, 0}, work, GR_BLT_BLEND | GR_BLT_PRESERVE_DEST_ALPHA);
        HandleClose(work);
        HandleClose(layer);
    }
    if (const uint32_t emblemFile = cape.emblem != kCapeNone ? ConstGuildGetEmblem(cape.emblem) : 0)
    {
        HGrTexture emblem = CompositeCacheGetTexture(emblemFile, mode, nullptr);
        HGrTexture work = GrTextureCreateInstance(emblem);
        const unsigned fullWidth = ConstCompositeGetDims(2).width;
        // Two thirds of the cape texture's width, rounded down to a multiple of 4, less 64, then
        // scaled. For a width of 512: 341, 340, 276, and 138 at half resolution. A resolution
        // outside the table uses the full-size divisor.
        const Coord2u at{((fullWidth * 2 / 3) / 4 * 4 - 64) / s_scaleR[resolution < 2 ? resolution : 0], 0};
        GrTextureBlt(dest, at, work, GR_BLT_BLEND | GR_BLT_PRESERVE_DEST_RGB);
        ConstColorDecodeGuild(cape.emblemColor, &color);
        ICompositeAdjust(work, color);
        GrTextureUnpack(work, 1);
        GrTextureBlt(dest, at, work, GR_BLT_BLEND | GR_BLT_PRESERVE_DEST_ALPHA);
        HandleClose(work);
        HandleClose(emblem);
    }
    HandleClose(base);
}

// Gives a texture of the size and format of blit id 2, to be filled by CompositeRenderTabard.
HGrTexture CompositeCreateTabardTexture(unsigned resolution)
{
    return ICompositeCreateTexture(2, resolution, COMPOSITE_CACHE_TEXTURE_FLAGS);
}

// The last two parameters are in the opposite order to ICompositeRenderTabard's. At least one of
// them must be given.
void CompositeRenderTabard(HGrTexture texture, unsigned resolution, const CompositeTabard* tabard, uint32_t teamColorId)
{
    ICompositeRenderTabard(texture, resolution, teamColorId, tabard);
}

// ---- Interface pictures -------------------------------------------------------------------------

namespace
{
constexpr uint32_t kUiPictureFlags = 0x70;
constexpr uint32_t kUiMaskFlags = 2;
constexpr uint32_t kUiFallbackPicture = 54560;
constexpr uint32_t kUiFallbackMask = 54561;
constexpr unsigned kUiDyedSide = 64;

HGrTexture IUiFallback(uint32_t fileId)
{
    char16_t path[8];
    ICompositePath(fileId, path);
    return GrTextureCreateFromFile(path, kUiPictureFlags);
}

// Finds the model file, loads its picture and mask, and recolours the masked part if a dye is set.
// Failures still yield something to show: plain white for a composite without geometry, the
// fallback pair for a model without a picture.
HGrTexture ILoadUiTexture(uint32_t id, uint32_t flags, uint32_t dye, uint32_t tint)
{
    if (flags & ITEM_FLAG_COMPOSITE)
    {
        const uint32_t geometry = CICompositePlayer::GetCompositeGeometry(id, ICompositeCurrentPlayer());
        if (!geometry)
        {
            LogMsg(LOG_ERROR, "LoadUiTexture(): Composite %u does not have geometry.", id);
            const uint32_t white = 0xFFFFFFFF;
            return GrTextureCreateSolidColor(&white);
        }
        // From here on id is the geometry file for the current player, and that is also the number
        // a missing picture is logged with.
        id = geometry;
    }
    char16_t path[8];
    ICompositePath(id, path);
    HGrTexture picture, mask;
    ModelLoadUiImpostorTextures(path, &picture, kUiPictureFlags, &mask, kUiMaskFlags);
    if (!picture)
    {
        ASSERT_TEXT(!mask, "texture || !maskTexture");
        picture = IUiFallback(kUiFallbackPicture);
        mask = IUiFallback(kUiFallbackMask);
        LogMsg(LOG_ERROR, "LoadUiTexture(): Model (fileId = 0x%x) missing ui texture.", id);
    }
    // A picture without a mask has no dyeable region, so the dye is ignored.
    if (!mask)
        return picture;
    if (ConstItemColorIsDefault(dye, flags))
    {
        HandleClose(mask);
        return picture;
    }
    // Only the masked region takes the dye.
    ConstDyeRecord adjust;
    ConstItemColorDecode(dye, flags, tint, &adjust);
    HGrTexture dyed = GrTextureCreateInstance(picture);
    ICompositeAdjust(dyed, adjust);
    // Moves the mask into the dyed copy's alpha, so the final blend changes only the masked region
    // and the rest shows the original picture.
    GrTextureBlt(dyed, {0, 0}, mask, GR_BLT_PRESERVE_DEST_RGB);
    // Only dyed pictures get this fixed 64 x 64 size; undyed ones are returned as loaded.
    HGrTexture out = GrTextureCreateEmpty(GR_FORMAT_DXT3, {kUiDyedSide, kUiDyedSide}, 0, kUiPictureFlags);
    GrTextureBlt(out, {0, 0}, picture, 0);
    HandleClose(picture);
    GrTextureBlt(out, {0, 0}, dyed, GR_BLT_BLEND | GR_BLT_PRESERVE_DEST_ALPHA);
    HandleClose(dyed);
    HandleClose(mask);
    return out;
}
} // namespace

HGrTexture CompositeLoadUiTexture(uint32_t fileId)
{
    ASSERT(fileId);
    return ILoadUiTexture(fileId, COMPOSITE_ITEM_CUSTOM_COLOR, 0, 0);
}

HGrTexture CompositeLoadUiTextureFlags(uint32_t fileId, uint32_t itemFlags)
{
    // An id of 0 is refused only for composite items, where it is the key of the geometry lookup.
    ASSERT_TEXT(fileId || !(itemFlags & ITEM_FLAG_COMPOSITE), "fileId || !(itemFlags & ITEM_FLAG_COMPOSITE)");
    return ILoadUiTexture(fileId, itemFlags | COMPOSITE_ITEM_CUSTOM_COLOR, 0, 0);
}

HGrTexture CompositeLoadUiTextureDyed(uint32_t fileId, uint32_t itemFlags, uint32_t dye, uint32_t tint)
{
    ASSERT_TEXT(fileId || !(itemFlags & ITEM_FLAG_COMPOSITE), "fileId || !(itemFlags & ITEM_FLAG_COMPOSITE)");
    return ILoadUiTexture(fileId, itemFlags | COMPOSITE_ITEM_CUSTOM_COLOR, dye, tint);
}

HGrTexture CompositeLoadItemUiTexture(uint32_t itemId)
{
    ASSERT(itemId);
    const ItemCliData* data = ICompositeItemData(itemId);
    if (!data)
    {
        LogMsg(LOG_ERROR, "LoadUiTexture(): item %u is unknown", itemId);
        const uint32_t white = 0xFFFFFFFF;
        return GrTextureCreateSolidColor(&white);
    }
    // Passes the item's own flags unchanged, whereas the loaders above force the custom-colour
    // flag on. The tint is taken from fileIdExt.
    return ILoadUiTexture(data->fileId, data->flags, data->dye, data->fileIdExt);
}
