// The kit's content calls: art by archive file id, image lists known by their art, solid quads
// and text, each reported to the tests' hook.
#include "Vy/Ui/UiDraw.h"

#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameImageList.h"
#include "Engine/Frame/FrameText.h"
#include "Engine/Gr/GrBuild.h"
#include "Engine/Gr/GrFvf.h"
#include "Engine/Gr/GrGeoset.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrTransform.h"
#include "Engine/Gr/Img/ImgFmt.h"

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Handle.h"

namespace
{

// Material flags of the frame system's own quads.
constexpr uint32_t UI_SOLID_MATERIAL_FLAGS = 0x20003E0;

// One hook at a time, shared by every call below; null, the normal state, makes reporting a single
// test per call.
UiDrawHook s_drawHook = nullptr;

// By the list object: every handle of a list (duplicates included) finds its art.
struct IListArt
{
    // The object's address serves as a key only and holds no reference, so an entry neither keeps
    // its list alive nor may be used to reach it.
    const CRefObject* list;
    uint32_t art;
};

TArray<IListArt>& IListArts()
{
    // Built on first use. Entries are added or rewritten by UiImageListCreate and none is removed
    // when its list is closed.
    static TArray<IListArt> s_listArts;
    return s_listArts;
}

// Looks the list up by the object behind the handle, since two handles of one list may differ in
// value. A list that was not made by UiImageListCreate has no entry and gives 0.
uint32_t IArtOfList(HFrameImageList list)
{
    const CRefObject* object = HandleGetObject(list);
    for (const IListArt& entry : IListArts())
        if (entry.list == object)
            return entry.art;
    return 0;
}

// Builds the record in the field order of UiDrawCall, so the two must change together. Text,
// models and rect are handed over as the caller's own pointers or values, so a hook that wants the
// text or models later has to copy them during the call.
void IReport(unsigned frameId, UiDrawKind kind, uint32_t art, uint32_t index, const Rect& rect,
             unsigned layer, uint32_t color, uint32_t flags, const char16_t* text = nullptr,
             unsigned count = 0, const HGrModel* models = nullptr, unsigned modelCount = 0,
             float lineHeight = 0)
{
    // Without models the count is forced to 0, because the callers pass 1 even when IKept gave
    // them null.
    if (s_drawHook)
        s_drawHook({frameId, kind, art, index, rect, layer, color, flags, text, count, models,
                    models ? modelCount : 0, lineHeight});
}

// The caller's out model, when it asked for one and got one.
const HGrModel* IKept(const HGrModel* model)
{
    // A null pointer and a pointer to a null handle both become null, so the hook sees either a
    // usable model or none.
    return model && *model ? model : nullptr;
}

// The field order is the vertex layout that UiModelQuads declares to the geoset: position (12
// bytes), then one texture coordinate pair (8 bytes).
struct IQuadVertex
{
    float x, y, z, u, v;
};
// The geoset reads the array as raw memory, so padding or an added field would shift each vertex
// after the first.
static_assert(sizeof(IQuadVertex) == 20);

// Tints a model the content holds (the caller's own reference, or a temporary one).
void ITint(HGrModel* model, HGrModel local, uint32_t tint)
{
    // The caller's model wins over the temporary one. A null handle, as when nothing was added, is
    // left alone, and tint 0 means no tint.
    const HGrModel target = model ? *model : local;
    if (target && tint)
        GrModelSetColor(target, tint);
    // Only the temporary reference is closed here; a model returned through the caller's pointer
    // stays the caller's to close.
    if (!model && local)
        HandleClose(local);
}

} // namespace

// Returns the caller's buffer, so the name can be used inside an argument list and lasts as long
// as that buffer.
const char16_t* UiArtName(uint32_t fileId, char16_t* name)
{
    FileMakeArchivePath(fileId, name);
    return name;
}

// A model handle is requested only if someone needs it: the caller, or the tint, which is applied
// after the art has been added. With neither, null is passed and there is no handle to close.
void UiAddArt(unsigned frameId, const Rect& rect, uint32_t artId, const Vec2& artDims,
              const Vec2& sourceOrigin, const Vec2& sourceSize, uint32_t texOp, uint32_t flags,
              unsigned layer, uint32_t tint, HGrModel* model)
{
    char16_t name[UI_ART_NAME_CHARS];
    HGrModel local;
    FrameAddArt(frameId, rect, UiArtName(artId, name), artDims, sourceOrigin, sourceSize, texOp,
                flags, layer,
                model  ? model
                : tint ? &local
                       : nullptr);
    ITint(model, local, tint);
    IReport(frameId, UI_DRAW_ART, artId, 0, rect, layer, tint, texOp, nullptr, 0, IKept(model), 1);
}

void UiAddAdjustedArt(unsigned frameId, const Rect& rect, uint32_t artId, float brightness, float contrast,
                      int32_t texOp, uint32_t texFlags, unsigned layer)
{
    // The texture is created here instead of by the frame system, because its colours must be
    // changed before the quad uses it.
    char16_t name[8];
    FileMakeArchivePath(artId, name);
    const HGrTexture texture = GrTextureCreateFromFile(name, GR_TEXTURE_ENABLE_MODIFICATION);
    // Brightness 0 with contrast 1 changes nothing, so the pass over the texture is skipped.
    if (brightness != 0 || contrast != 1)
        GrTextureAdjust(texture, brightness, contrast, 0, 1, 1);
    const HGrMaterial material =
        GrMaterialCreate(1, &texture, &texOp, &texFlags, nullptr, nullptr, UI_SOLID_MATERIAL_FLAGS, 0);
    FrameAddTextureQuad(frameId, rect, material, {1, 1}, {0, 0}, layer, nullptr);
    // Both handles belong to this call and are closed once the quad is added; the early material
    // and texture references are not passed on.
    HandleClose(material);
    HandleClose(texture);
    IReport(frameId, UI_DRAW_ART, artId, 0, rect, layer, 0, (uint32_t)texOp);
}

// Splits the art evenly: art of 48 by 24 gets corners 16 wide and 8 high on both sides. The report
// comes from UiAddNineGridRect, so the hook sees one call and not two.
void UiAddNineGrid(unsigned frameId, const Rect& rect, uint32_t artId, const Vec2& artDims,
                   uint32_t texOp, uint32_t flags, unsigned layer, uint32_t tint, HGrModel* model)
{
    const Rect corners = {artDims.x / 3, artDims.y / 3, artDims.x / 3, artDims.y / 3};
    UiAddNineGridRect(frameId, rect, corners, artId, artDims, texOp, flags, layer, tint, model);
}

void UiAddNineGridRect(unsigned frameId, const Rect& rect, const Rect& corners, uint32_t artId,
                       const Vec2& artDims, uint32_t texOp, uint32_t flags, unsigned layer,
                       uint32_t tint, HGrModel* model)
{
    char16_t name[UI_ART_NAME_CHARS];
    HGrModel local;
    FrameAddArtNineGridRect(frameId, rect, corners, UiArtName(artId, name), artDims, texOp, flags,
                            layer,
                            model  ? model
                            : tint ? &local
                                   : nullptr);
    // Works as in UiAddArt: the temporary model exists only for a tint without a caller's model,
    // and is closed here.
    ITint(model, local, tint);
    IReport(frameId, UI_DRAW_NINE_GRID, artId, 0, rect, layer, tint, texOp, nullptr, 0,
            IKept(model), 1);
}

void UiAddImage(unsigned frameId, const Rect& rect, HFrameImageList list, unsigned index,
                unsigned layer, HGrModel* model)
{
    FrameAddImage(frameId, rect, list, index, layer, model);
    IReport(frameId, UI_DRAW_IMAGE, IArtOfList(list), index, rect, layer, 0, 0, nullptr, 0,
            IKept(model), 1);
}

// Each call makes a new material that the caller must close. UiAddSolidQuad does so at once; a
// caller that draws the same colour often can keep one and use UiAddMaterialQuad.
HGrMaterial UiSolidMaterial(uint32_t argb)
{
    return GrMaterialCreateSolidColorEx(&argb, UI_SOLID_MATERIAL_FLAGS, 0);
}

// The colour argument goes only to the report. The quad takes its look from the material, so the
// two must agree for the hook to tell the truth.
void UiAddMaterialQuad(unsigned frameId, const Rect& rect, HGrMaterial material, uint32_t argb,
                       unsigned layer, HGrModel* model)
{
    FrameAddTextureQuad(frameId, rect, material, {1, 1}, {0, 0}, layer, model);
    IReport(frameId, UI_DRAW_SOLID, 0, 0, rect, layer, argb, 0, nullptr, 0, IKept(model), 1);
}

void UiAddSolidQuad(unsigned frameId, const Rect& rect, uint32_t argb, unsigned layer,
                    HGrModel* model)
{
    const HGrMaterial material = UiSolidMaterial(argb);
    UiAddMaterialQuad(frameId, rect, material, argb, layer, model);
    HandleClose(material);
}

void UiDrawText(unsigned frameId, const char16_t* text, unsigned count, const Rect& rect,
                uint32_t layoutFlags, uint32_t effects, uint32_t color, unsigned layer,
                FrameTextParams* params, TArray<HGrModel>* models)
{
    FrameDrawText(frameId, text, count, rect, layoutFlags, FRAME_TEXT_STYLE_DEFAULT, effects, color,
                  params, models, layer);
    // The line height counts only when the params carry the height flag; otherwise the field is
    // not in use and 0 is reported.
    IReport(frameId, UI_DRAW_TEXT, 0, 0, rect, layer, color, layoutFlags, text, count, nullptr, 0,
            params && (params->flags & FRAME_TEXT_PARAM_HEIGHT) ? params->height : 0);
}

void UiDrawTextMsg(unsigned frameId, const FrameTextMsg& rec, uint32_t addFlags, uint32_t color,
                   unsigned layer)
{
    // The third value is the hidden mark, tested first so that a hidden record is neither drawn
    // nor reported.
    if (rec.values[2])
        return;
    // The extra layout flags are ORed in, so a caller can set bits of the record's flags but not
    // clear them. The record's untyped pointers must be a FrameTextParams and a model array, or
    // null.
    UiDrawText(frameId, rec.text, rec.value, rec.rect, rec.values[0] | addFlags, rec.values[1],
               color, layer, (FrameTextParams*)rec.data, (TArray<HGrModel>*)rec.extra);
}

void UiAddPixelRect(unsigned frameId, const Rect& rect, uint32_t argb, uint32_t dashMask,
                    unsigned layer)
{
    FrameAddPixelRect({frameId, rect, argb, dashMask, layer, nullptr});
    // The dash mask travels in the flags field, which has no other use for an outline.
    IReport(frameId, UI_DRAW_OUTLINE, 0, 0, rect, layer, argb, dashMask);
}

void UiAddModels(unsigned frameId, unsigned count, const HGrModel* models, unsigned layer)
{
    FrameAddModels(frameId, count, models, layer);
    // Models have no single rect, so an empty one is reported, and the count appears both as the
    // index and as the model count.
    IReport(frameId, UI_DRAW_MODELS, 0, count, {0, 0, 0, 0}, layer, 0, 0, nullptr, 0, models,
            count);
}

// Each quad adds four vertices and six indices to one geoset, so all the quads share one model.
// Both arrays must hold count entries.
HGrModel UiModelQuads(unsigned count, const Rect* rects, const Rect* uvs, HGrMaterial material)
{
    TArray<IQuadVertex> vertices{16};
    TArray<uint16_t> indices{24};
    for (unsigned i = 0; i < count; ++i)
    {
        const Rect r = FrameSnapRectUp(rects[i]);
        const Rect& t = uvs[i];
        // Indices are 16 bits wide, which covers 16384 quads: the last one starts at vertex 65532
        // and ends at 65535.
        const uint16_t b = (uint16_t)vertices.Count();
        // The vertical texture coordinate runs against y: the y0 edge takes t.y1 and the y1 edge
        // takes t.y0.
        vertices.Add({r.x0, r.y0, 0, t.x0, t.y1});
        vertices.Add({r.x1, r.y0, 0, t.x1, t.y1});
        vertices.Add({r.x0, r.y1, 0, t.x0, t.y0});
        vertices.Add({r.x1, r.y1, 0, t.x1, t.y0});
        // Two triangles that share the edge between vertices 1 and 2 and wind the same way. The
        // second quad, with base 4, gets 4, 6, 5, 5, 6, 7.
        for (uint16_t k : {0, 2, 1, 1, 2, 3})
            indices.Add((uint16_t)(b + k));
    }
    const HGrGeoset geoset =
        GrGeosetCreate(vertices.Count(), (GrFvf)(GR_FVF_POSITION | GR_FVF_TEXCOORD0),
                       vertices.Ptr(), indices.Count(), indices.Ptr(), 0);
    const HGrModel model = GrModelCreate(1, &geoset, &material, nullptr, nullptr);
    HandleClose(geoset);
    GrModelSetLayer(model, 6);
    // The world transform is set to identity before the model is given its transform, and it stays
    // identity after the return.
    GrTransformSetIdentity(GR_TRANSFORM_WORLD);
    GrModelSetTransform(model, 0);
    return model;
}

HFrameImageList UiImageListCreate(uint32_t artId, unsigned format, uint32_t texOp,
                                  uint32_t texFlags, const Coord2u& imgDims, const Coord2u& artDims,
                                  unsigned imageCount)
{
    char16_t name[UI_ART_NAME_CHARS];
    const HFrameImageList list = FrameImageListCreate(format, texOp, texFlags, imgDims, artDims,
                                                      UiArtName(artId, name), imageCount);
    // A failed creation returns the null handle before the table is touched.
    if (!list)
        return list;
    TArray<IListArt>& arts = IListArts();
    const CRefObject* object = HandleGetObject(list);
    for (IListArt& entry : arts)
        if (entry.list == object)
        {
            // An object already in the table gets its art id replaced, so each object has one
            // entry, also when a new list lands at the address of a closed one.
            entry.art = artId;
            return list;
        }
    arts.Add({object, artId});
    return list;
}

void UiDrawSetHookForTests(UiDrawHook hook)
{
    s_drawHook = hook;
}
