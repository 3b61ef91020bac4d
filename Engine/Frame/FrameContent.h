// Frame content: what a frame shows, as retained models of the graphics core in ten content
// layers, with the frame's opacity, timed fades, the blinking caret layer and the dimming
// backdrop of modal frames; and the models the content is made of (quads, art regions,
// nine-grids, dashed one-pixel outlines) over art textures shared by file name.
//
// Painting is retained. A frame procedure never draws directly: its layers are invalidated, and
// once per drawn interface frame every invalid visible frame receives FRAME_MSG_PAINT (layer 0
// first gets FRAME_MSG_ELEMENT element 0, the frame's background) and adds models through the
// operations below; those are valid only for a layer being painted (an assertion otherwise). A
// move without a size change rebinds the existing models; an opacity change sets the alpha of
// existing models. Layers: 0 background, 1-6 free (text records use 6), 7 the caret layer (shown
// only while the frame has keyboard focus, blinking every half second), 8 and 9 free. Layers 0-3
// and 9 are drawn in the frame's outer view (clipped as its parent allows), 4-8 in its client
// view (clipped to its own client rect).
//
// Coordinates are the frame's client coordinates in frame units, y up; rects given to the add
// operations are first moved up to whole screen pixels. The optional out model of an add
// operation receives the new model with a reference of its own that the caller closes; without
// it the content keeps the only reference.
//
// Frame-system thread only; nothing is locked. Misuse (bad layer, art sizes that are not powers
// of two, opacities outside 0..1) is an assertion; a texture still loading is not a failure.
#pragma once

#include "Engine/Frame/Frame.h"

constexpr unsigned FRAME_CONTENT_LAYERS = 10;
constexpr unsigned FRAME_CONTENT_TEXT_LAYER = 6;
constexpr unsigned FRAME_CONTENT_CARET_LAYER = 7;

// Fade flags.
constexpr uint32_t FRAME_FADE_DESTROY = 0x1;     // the frame is destroyed when the fade ends
constexpr uint32_t FRAME_FADE_FOCUS = 0x2;       // the frame takes keyboard focus when it ends
constexpr uint32_t FRAME_FADE_FROM_SOURCE = 0x4; // start from the source opacity

// wparam of FRAME_MSG_PAINT.
struct FrameMsgContent
{
    uint32_t layers; // mask being painted
    float clientWidth;
    float clientHeight;
    Rect client; // {0, 0, width, height}
    Rect outer;  // in client coordinates
    uint32_t clickElement;
    uint32_t trackElement;
};

// wparam of FRAME_MSG_RENDER_3D.
struct FrameMsgRender3d
{
    float elapsed;
    Rect viewport; // fractions of the screen
};

struct FramePixelRectRec
{
    unsigned frame;
    Rect rect;
    uint32_t color; // ARGB
    uint32_t dashMask; // bit i: texel i of every 32 along an edge is drawn
    unsigned layer;
    HGrModel* model;
};

void FrameAddImage(unsigned frameId, const Rect& rect, HFrameImageList imageList, unsigned index,
                   unsigned layer, HGrModel* model);
// Texture coordinates origin .. origin + size over the rect (origin at the rect's x0, y1 corner).
void FrameAddTextureQuad(unsigned frameId, const Rect& rect, HGrMaterial material,
                         const Vec2& texSize, const Vec2& texOrigin, unsigned layer,
                         HGrModel* model);
// artDims: the art's size in texels, powers of two with x >= y; the source in texels with its
// first row at the rect's top.
void FrameAddArt(unsigned frameId, const Rect& rect, const char16_t* artFilename,
                 const Vec2& artDims, const Vec2& sourceOrigin, const Vec2& sourceSize,
                 uint32_t texOp, uint32_t flags, unsigned layer, HGrModel* model);
// Corners {left, bottom, right, top} keep their size; edges and centre stretch.
void FrameAddArtNineGridRect(unsigned frameId, const Rect& rect, const Rect& corners,
                             const char16_t* artFilename, const Vec2& artDims, uint32_t texOp,
                             uint32_t flags, unsigned layer, HGrModel* model);
// Corners a third of the art's width and height.
void FrameAddArtNineGrid(unsigned frameId, const Rect& rect, const char16_t* artFilename,
                         const Vec2& artDims, uint32_t texOp, uint32_t flags, unsigned layer,
                         HGrModel* model);
void FrameAddPixelRect(const FramePixelRectRec& rec);
// The content takes references of its own.
void FrameAddModels(unsigned frameId, unsigned count, const HGrModel* models, unsigned layer);
void FrameClearContent(unsigned frameId);
void FrameClearContentLayers(unsigned frameId, uint32_t layerMask);

// Opacity: the frame's own value; what its models show is the product with its ancestors' up to
// the first popup or overlay. A frame whose product rounds to alpha 0 is FRAME_STATE_FADED.
void FrameSetOpacity(unsigned frameId, float opacity);
float FrameGetOpacity(unsigned frameId);
// From the frame's present opacity (or the source with FRAME_FADE_FROM_SOURCE) to the target
// over `seconds` of drawn frames.
void FrameFadeOpacity(unsigned frameId, float sourceOpacity, float targetOpacity, float seconds,
                      uint32_t flags);

// Called by the interface frame after FRAME_MSG_PREPARE, before the render cache draws: paints
// the invalid frames, destroys frames whose fade ended, blinks the caret, runs fades and
// backdrops by the elapsed seconds.
void FrameContentUpdate(float elapsed);

// The deepest base class of the engine's controls: element messages draw a plain quad of the
// layer's placeholder colour.
uintptr_t FrameDefaultElementProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);

// ---- Models -----------------------------------------------------------------------------------

// All frame models: one part, vertices of position and one texture set at z 0, layer 6, world
// transform identity, debug id 'frme'. Each returns a new model the caller owns.

// A material over the shared art texture of the file (loaded once per name, ignoring case).
HGrMaterial FrameArtMaterial(const char16_t* artFilename, uint32_t texOp, uint32_t layerFlags);
// uvTopLeft at (x0, y1), uvBottomRight at (x1, y0). The model holds its own material reference.
HGrModel FrameModelQuad(const Rect& rect, const Vec2& uvTopLeft, const Vec2& uvBottomRight,
                        HGrMaterial material);
HGrModel FrameModelArt(const Rect& rect, const char16_t* artFilename, const Vec2& artDims,
                       const Vec2& sourceOrigin, const Vec2& sourceSize, uint32_t texOp,
                       uint32_t layerFlags);
HGrModel FrameModelNineGrid(const Rect& rect, const Rect& corners, const char16_t* artFilename,
                            const Vec2& artDims, uint32_t texOp, uint32_t layerFlags);
HGrModel FrameModelPixelRect(const Rect& rect, const uint32_t* color, uint32_t dashMask);
// Releases every shared art texture; the next use loads it again.
void FrameFlushArtTextures();
// The projection for the frame's 3D content over its client clip rect (fov for a diagonal fit at
// 4:3 when the type is not 0).
void FrameSetPerspective(unsigned frameId, float fov, float zFar, uint32_t perspectiveType);
