// The books' art files: eleven rows, each loaded only for the book kinds that draw it.
#include "Vy/Ui/Book/BkFrames.h"

#include "Vy/Ui/UiDraw.h"

#include "Engine/Frame/FrameContent.h"
#include "Base/Rtl/Handle.h"

#include "Base/Rtl/Log.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrTexture.h"
#include "Vy/Composite/Composite.h"

#include <map>

namespace IBkArtFile
{

uint32_t s_loaded = 0; // bit f: art file f is loaded
uint32_t s_kind = BK_KINDS;

// Page pictures that the frame system's art cannot give: those of the UI texture loader, and
// greyed ones (a modifiable copy with its colours mostly taken out and dimmed). Each is made the
// first time it shows and kept, by file, loader and greying, until the book window goes.
constexpr uint32_t GREYED_TEXTURE_FLAGS = GR_TEXTURE_ENABLE_MODIFICATION | GR_TEXTURE_NO_MIPMAP | GR_TEXTURE_FULL_DETAIL;
constexpr uint32_t PICTURE_TEXTURE_FLAGS = GR_TEXTURE_NO_MIPMAP | GR_TEXTURE_FULL_DETAIL;
constexpr float GREYED_SATURATION = 0.3f, GREYED_LIGHTNESS = 0.8f;
constexpr uint32_t PICTURE_LAYER_FLAGS = 0x12;         // as the frame system's own art
constexpr uint32_t PICTURE_MATERIAL_FLAGS = 0x20003E0; // drawn as every frame's art
std::map<uint64_t, HGrMaterial> s_pictures;

HGrMaterial IPictureMaterial(uint32_t fileId, bool uiTexture, bool greyed)
{
    const uint64_t key = (uint64_t)fileId << 2 | (uiTexture ? 2u : 0u) | (greyed ? 1u : 0u);
    const auto found = s_pictures.find(key);
    if (found != s_pictures.end())
        return found->second;
    const HGrTexture texture = BkArtPictureTexture(fileId, uiTexture, greyed);
    const int32_t op = (int32_t)UI_ART_OP;
    const uint32_t layerFlags = PICTURE_LAYER_FLAGS;
    const HGrMaterial material =
        GrMaterialCreate(1, &texture, &op, &layerFlags, nullptr, nullptr, PICTURE_MATERIAL_FLAGS, 0);
    HandleClose(texture);
    s_pictures[key] = material;
    return material;
}

void IFreePictures()
{
    for (const auto& [key, material] : s_pictures)
        HandleClose(material);
    s_pictures.clear();
}

// `size` texels from the top-left corner of a texture of `dims` over `rect`.
void IDrawMaterial(unsigned frameId, HGrMaterial material, const Vec2& dims, const Vec2& origin, const Vec2& size,
                   const Rect& rect, unsigned layer, bool mirrored)
{
    const float u0 = origin.x / dims.x, u1 = (origin.x + size.x) / dims.x;
    const Rect uv = {mirrored ? u1 : u0, origin.y / dims.y, mirrored ? u0 : u1, (origin.y + size.y) / dims.y};
    HGrModel model = UiModelQuads(1, &rect, &uv, material);
    UiAddModels(frameId, 1, &model, layer);
    HandleClose(model);
}

} // namespace IBkArtFile

HGrTexture BkArtPictureTexture(uint32_t fileId, bool uiTexture, bool greyed)
{
    using namespace IBkArtFile;
    HGrTexture texture;
    if (uiTexture)
    {
        // The loader's pictures are modifiable; greying works on a copy of the shared one.
        texture = CompositeLoadUiTexture(fileId);
        if (greyed)
        {
            const HGrTexture shared = texture;
            texture = GrTextureCreateInstance(shared);
            HandleClose(shared);
        }
    }
    else
    {
        char16_t name[UI_ART_NAME_CHARS];
        texture = GrTextureCreateFromFile(UiArtName(fileId, name), greyed ? GREYED_TEXTURE_FLAGS : PICTURE_TEXTURE_FLAGS);
    }
    if (greyed)
        GrTextureAdjust(texture, 0, 1, 0, GREYED_SATURATION, GREYED_LIGHTNESS);
    return texture;
}

using namespace IBkArtFile;

const BkArtRow BK_ART[BK_ART_FILES] = {
    {332762, 256, 512, 1u << 1},           {329763, 128, 512, 1u << 1}, {335309, 64, 64, 1u << 1},
    {329742, 256, 512, 1u << 0},           {329744, 256, 512, 1u << 0}, {329765, 128, 128, 1u << 0},
    {329746, 256, 512, 1u << 0 | 1u << 1}, {329768, 512, 512, 1u << 3}, {332766, 128, 512, 1u << 0},
    {332768, 128, 512, 1u << 0},           {332770, 64, 64, 1u << 0},
};

void BkArtLoad(uint32_t kind)
{
    s_loaded = 0;
    s_kind = kind;
    for (unsigned f = 0; f < BK_ART_FILES; ++f)
        if (kind < 32 && (BK_ART[f].kinds >> kind & 1))
            s_loaded |= 1u << f;
}

void BkArtFree()
{
    IFreePictures();
    s_loaded = 0;
    s_kind = BK_KINDS;
}

uint32_t BkArtKind()
{
    return s_kind;
}

bool BkArtIsLoaded(unsigned file)
{
    return file < BK_ART_FILES && (s_loaded >> file & 1);
}

void BkArtDraw(unsigned frameId, unsigned file, const Rect& rect, const Vec2& source, unsigned layer, bool mirrored)
{
    if (!BkArtIsLoaded(file))
    {
        LogMsg(LOG_ERROR, "Book: art %u is not loaded", file);
        return;
    }
    const BkArtRow& row = BK_ART[file];
    BkArtDrawFile(frameId, row.fileId, {(float)row.width, (float)row.height}, {0, 0}, source, rect, layer, mirrored);
}

// The books' art is often taller than wide, which the frame system's art regions do not take: a
// quad of the art's material instead, its texture rect {u at x0, v at y1, u at x1, v at y0}.
void BkArtDrawFile(unsigned frameId, uint32_t fileId, const Vec2& dims, const Vec2& origin, const Vec2& size,
                   const Rect& rect, unsigned layer, bool mirrored)
{
    if (!fileId || dims.x <= 0 || dims.y <= 0)
        return;
    char16_t name[UI_ART_NAME_CHARS];
    const HGrMaterial material = FrameArtMaterial(UiArtName(fileId, name), UI_ART_OP, UI_ART_FLAGS);
    IDrawMaterial(frameId, material, dims, origin, size, rect, layer, mirrored);
    HandleClose(material);
}

void BkArtDrawCorner(unsigned frameId, bool leftSide, const Rect& rect, unsigned layer)
{
    constexpr unsigned CORNER = 10;
    const float y0 = rect.y0 + 2, y1 = rect.y0 + 66;
    if (leftSide)
        BkArtDraw(frameId, CORNER, {rect.x0 - BK_CORNER_OVERHANG, y0, rect.x0 + 64 - BK_CORNER_OVERHANG, y1}, {64, 64}, layer,
                  true);
    else
        BkArtDraw(frameId, CORNER, {rect.x1 - 64, y0, rect.x1, y1}, {64, 64}, layer);
}

void BkArtDrawPicture(unsigned frameId, const BkPageDef& def, const Rect& rect, unsigned layer)
{
    if (!def.fileId)
        return;
    const bool small = def.flags & BK_PAGE_FLAG_SMALL;
    const Vec2 dims = small ? Vec2{BK_SMALL_PICTURE, BK_SMALL_PICTURE} : Vec2{256, 512};
    const Vec2 size = small ? dims : Vec2{240, 330};
    if (def.flags & BK_PAGE_FLAG_UI_TEXTURE)
        IDrawMaterial(frameId, IPictureMaterial(def.fileId, true, false), dims, {0, 0}, size, rect, layer, false);
    else
        BkArtDrawFile(frameId, def.fileId, dims, {0, 0}, size, rect, layer);
}

void BkArtDrawSlotPicture(unsigned frameId, const BkPageDef& def, const Rect& rect, unsigned layer, bool greyed)
{
    if (!def.fileId)
        return;
    const bool uiTexture = def.flags & BK_PAGE_FLAG_UI_TEXTURE;
    if (!greyed && !uiTexture)
    {
        BkArtDrawFile(frameId, def.fileId, {BK_SMALL_PICTURE, BK_SMALL_PICTURE}, {0, 0},
                      {BK_SMALL_PICTURE, BK_SMALL_PICTURE}, rect, layer);
        return;
    }
    const Rect uv = {0, 0, 1, 1}; // the whole texture
    HGrModel model = UiModelQuads(1, &rect, &uv, IPictureMaterial(def.fileId, uiTexture, greyed));
    UiAddModels(frameId, 1, &model, layer);
    HandleClose(model);
}
