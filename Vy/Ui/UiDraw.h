// How the kit's skins put content into frames: art, nine-grids and image lists named by archive
// file id, solid-colour quads and text, each a thin call of the frame system's content
// operations (FrameContent.h, FrameText.h) valid only while the frame paints the layer.
//
// Every call also reports what it added to a hook that tests install (UiDrawSetHookForTests), so
// that what a skin draws can be read as {kind, art, image, rect, layer, colour} without a
// picture. Image lists made through UiImageListCreate are known by their art id there.
//
// Interface thread only; nothing is locked. Bad art sizes and layers are the frame system's
// assertions.
#pragma once

#include "Engine/Frame/Frame.h"

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Handles.h"
#include "Base/Rtl/MathTypes.h"

struct Coord2u;
struct FrameTextParams;

// Texture operation of the kit's art (blend by the art's alpha) and its usual layer flags.
constexpr uint32_t UI_ART_OP = 7;
constexpr uint32_t UI_ART_FLAGS = 0;

// The archive name of a file id, into a buffer of at least UI_ART_NAME_CHARS characters.
constexpr unsigned UI_ART_NAME_CHARS = 4;
const char16_t* UiArtName(uint32_t fileId, char16_t* name);

// Art region: the source rect of the art (texels) stretched over the rect; tinted by an ARGB
// colour unless it is 0.
void UiAddArt(unsigned frameId, const Rect& rect, uint32_t artId, const Vec2& artDims,
              const Vec2& sourceOrigin, const Vec2& sourceSize, uint32_t texOp, uint32_t flags,
              unsigned layer, uint32_t tint = 0, HGrModel* model = nullptr);
// The whole art, its colours adjusted first (brightness and contrast as GrTextureAdjust takes
// them; 0, 1 leaves them), stretched over the rect as a material of one texture layer (texture
// operation and texture flags). Reported as art.
void UiAddAdjustedArt(unsigned frameId, const Rect& rect, uint32_t artId, float brightness, float contrast,
                      int32_t texOp, uint32_t texFlags, unsigned layer);
// Nine-grid whose corners are a third of the art's size.
void UiAddNineGrid(unsigned frameId, const Rect& rect, uint32_t artId, const Vec2& artDims,
                   uint32_t texOp, uint32_t flags, unsigned layer, uint32_t tint = 0,
                   HGrModel* model = nullptr);
// Nine-grid with its corners {x0, y0, x1, y1 sides}.
void UiAddNineGridRect(unsigned frameId, const Rect& rect, const Rect& corners, uint32_t artId,
                       const Vec2& artDims, uint32_t texOp, uint32_t flags, unsigned layer,
                       uint32_t tint = 0, HGrModel* model = nullptr);
void UiAddImage(unsigned frameId, const Rect& rect, HFrameImageList list, unsigned index,
                unsigned layer, HGrModel* model = nullptr);
// A quad of one colour (texture coordinates 0 to 1).
void UiAddSolidQuad(unsigned frameId, const Rect& rect, uint32_t argb, unsigned layer,
                    HGrModel* model = nullptr);
// A quad of a material of one colour the caller keeps (reported with that colour).
void UiAddMaterialQuad(unsigned frameId, const Rect& rect, HGrMaterial material, uint32_t argb,
                       unsigned layer, HGrModel* model = nullptr);
// A material of one colour as the kit's quads use it; the caller closes it.
HGrMaterial UiSolidMaterial(uint32_t argb);
// Text in the frame's style and font (FrameDrawText): layout flags, effect flags ORed with the
// style's, colour (alpha 0: the style's), the caller's layout record and model array (both may
// be null; the models go into the caller's array as well).
void UiDrawText(unsigned frameId, const char16_t* text, unsigned count, const Rect& rect,
                uint32_t layoutFlags, uint32_t effects, uint32_t color, unsigned layer,
                FrameTextParams* params = nullptr, TArray<HGrModel>* models = nullptr);
// A text record as the engine controls send it (FrameTextMsg: text, count, rect, {layout flags,
// effects, hidden}, params, models) in a colour with further layout flags; a hidden record draws
// nothing.
struct FrameTextMsg;
void UiDrawTextMsg(unsigned frameId, const FrameTextMsg& rec, uint32_t addFlags, uint32_t color,
                   unsigned layer);
// A one-pixel outline of the rect; bit i of the dash mask draws texel i of every 32 along it.
void UiAddPixelRect(unsigned frameId, const Rect& rect, uint32_t argb, uint32_t dashMask,
                    unsigned layer);
// Models the caller built itself (the content takes references of its own).
void UiAddModels(unsigned frameId, unsigned count, const HGrModel* models, unsigned layer);
// A model of quads of one material as the frame system draws its own (layer 6, identity world
// transform): quad i covers rects[i] with the texture rect uvs[i] {u at x0, v at y1, u at x1, v
// at y0}. The caller owns the model.
HGrModel UiModelQuads(unsigned count, const Rect* rects, const Rect* uvs, HGrMaterial material);

// An image list over an art file (the frame system's list of that art) known to the hook by its
// art id; close it with HandleClose.
HFrameImageList UiImageListCreate(uint32_t artId, unsigned format, uint32_t texOp,
                                  uint32_t texFlags, const Coord2u& imgDims, const Coord2u& artDims,
                                  unsigned imageCount);

// ---- Tests ------------------------------------------------------------------------------------

enum UiDrawKind : uint32_t
{
    UI_DRAW_ART,
    UI_DRAW_NINE_GRID,
    UI_DRAW_IMAGE,
    UI_DRAW_SOLID,
    UI_DRAW_TEXT,
    UI_DRAW_MODELS,
    UI_DRAW_OUTLINE, // flags: the dash mask
};

struct UiDrawCall
{
    unsigned frameId;
    UiDrawKind kind;
    uint32_t art;   // the art's file id, an image list's art id (0 when unknown)
    uint32_t index; // the image, or the model count
    Rect rect;
    unsigned layer;
    uint32_t color; // tint, solid colour or text colour
    uint32_t flags; // texture operation, or the text's layout flags
    const char16_t* text;
    unsigned count;         // the text's characters (-1: to its terminator)
    const HGrModel* models; // the models added, when the caller keeps them
    unsigned modelCount;
    float lineHeight; // a text's line height when it is drawn at another than its style's (else 0)
};

using UiDrawHook = void (*)(const UiDrawCall& call);
// Null removes the hook.
void UiDrawSetHookForTests(UiDrawHook hook);
