// The game's progress bars: fill sources, the four skins' objects and their answers to the
// engine progress control's draw request.
#include "Vy/Ui/Controls/UiCtlProgress.h"
#include "Vy/Ui/Ui.h"
#include "Vy/Ui/UiDraw.h"

#include "Vy/Const/ConstColor.h"

#include "Engine/Controls/CtlSlider.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameImageList.h"
#include "Engine/Frame/FrameText.h"
#include "Engine/Gr/GrImage.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Gr/Img/ImgFmt.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Math.h"

#include <algorithm>
#include <cmath>

namespace
{

// ---- Shared art -------------------------------------------------------------------------------

constexpr uint32_t ART_ACTION_FILLS[4] = {205419, 205420, 205421, 205422};
constexpr uint32_t ART_ACTION_BORDER = 205423;
constexpr uint32_t ART_ACTION_PULSE[2] = {205424, 205425};
// The numbers skip 205435, which is the team art in the next constant.
constexpr uint32_t ART_STAT_FILLS[10] = {205426, 205427, 205428, 205429, 205430,
                                         205431, 205432, 205433, 205434, 205436};
constexpr uint32_t ART_STAT_TEAM = 205435;
constexpr uint32_t ART_STAT_BORDER_FRAMED = 205437;
constexpr uint32_t ART_STAT_BORDER_OPEN_X1 = 382133;
constexpr uint32_t ART_STAT_BORDER_OPEN_X0 = 382134;
constexpr uint32_t ART_STAT_BORDER = 205438;
// Indexed by the two low option bits of a stat bar. Entry 0 is a placeholder, since IStatDraw
// leaves the layer alone when both bits are clear.
constexpr uint32_t ART_STAT_OVERLAY[4] = {0, 205439, 205440, 205441};
constexpr uint32_t ART_FILL_BORDER = 198583;
constexpr uint32_t ART_RATE_ARROWS = 31522;

constexpr Vec2 ACTION_ART_DIMS = {256, 16};
constexpr Vec2 STAT_ART_DIMS = {64, 16};
// Sources 0 to 9 are the plain stat fills and 10 to 17 the eight team-coloured ones. An index of
// 18 or more has no art and is drawn in two flat colours.
constexpr unsigned STAT_FILL_SOURCES = 18;
constexpr unsigned STAT_TEAM_FIRST = 10;
constexpr unsigned STAT_TEAM_TERM = 18;
constexpr uint32_t PROGRESS_TEXTURE_FLAGS = GR_TEXTURE_NO_MIPMAP | GR_TEXTURE_FULL_DETAIL;
constexpr uint32_t PROGRESS_ART_FLAGS = 26;
constexpr uint32_t PROGRESS_MATERIAL_FLAGS = 0x20003E0;
constexpr uint32_t PROGRESS_LAYER_FLAGS = 0x192;
constexpr uint32_t TWO_COLOR_FILLED = 0xFFFF00FF;
constexpr uint32_t TWO_COLOR_EMPTY = 0xFF800080;
constexpr Vec2 RATE_ARROW_DIMS = {10, 16};

// A fill: its material, the art's texture rect, the art's size and the texels of its two end
// caps, which keep their width (scaled with the bar's height) while the middle stretches.
struct IFillSource
{
    HGrMaterial material;
    Rect uv; // {u0, v0 (top), u1, v1 (bottom)}
    Vec2 art;
    float capLeft;
    float capRight;
};

// One set of art for the four skins, held in s_progressArt. It is filled while references is above
// zero and empty otherwise, so drawing needs an earlier IArtAcquire.
struct IProgressArt
{
    IFillSource action[4] = {};
    IFillSource stat[STAT_FILL_SOURCES] = {};
    IFillSource fillBase = {};
    IFillSource fillMarker = {};
    // Just the material of a plain source, without its rect and caps: the flash bar stretches it
    // over whole quads.
    HGrMaterial white;
    HFrameImageList rateArrows;
    unsigned references = 0;
};

IProgressArt s_progressArt;

// Wraps a texture in a one-layer material. The caller still owns its texture handle and closes it
// afterwards.
IFillSource IArtSource(HGrTexture texture, const Vec2& art, float capLeft, float capRight,
                       uint32_t layerFlags = PROGRESS_LAYER_FLAGS)
{
    const int32_t op = UI_ART_OP;
    IFillSource source;
    source.material = GrMaterialCreate(1, &texture, &op, &layerFlags, nullptr, nullptr,
                                       PROGRESS_MATERIAL_FLAGS, 0);
    // Half a texel is cut from each side so that filtering at the edge stays inside the art. For
    // the 64 x 16 stat art, u runs from 0.0078 to 0.9922 and v from 0.03125 to 0.96875.
    source.uv = {0.5f / art.x, 0.5f / art.y, 1 - 0.5f / art.x, 1 - 0.5f / art.y};
    source.art = art;
    source.capLeft = capLeft;
    source.capRight = capRight;
    return source;
}

// With a dye record the texture is loaded as modifiable and recoloured, which lets a single art
// file serve the eight team sources.
IFillSource IFileSource(uint32_t artId, const Vec2& art, float capLeft, float capRight,
                        const ConstDyeRecord* dye = nullptr)
{
    char16_t name[UI_ART_NAME_CHARS];
    HGrTexture texture = GrTextureCreateFromFile(UiArtName(artId, name),
                                                 PROGRESS_TEXTURE_FLAGS |
                                                     (dye ? GR_TEXTURE_ENABLE_MODIFICATION : 0));
    if (dye)
    {
        // The colour change goes to an instance, because the same file is opened again for the
        // next team colour and must start from its undyed texels. The file's own handle is closed
        // once the instance stands in for it.
        const HGrTexture instance = GrTextureCreateInstance(texture);
        HandleClose(texture);
        texture = instance;
        GrTextureAdjust(texture, dye->brightness, dye->contrast, dye->hue, dye->saturation,
                        dye->lightness);
    }
    const IFillSource source = IArtSource(texture, art, capLeft, capRight);
    HandleClose(texture);
    return source;
}

// A 16 x 16 texture of one colour.
IFillSource IPlainSource(uint32_t argb, float capLeft, float capRight, uint32_t layerFlags = PROGRESS_LAYER_FLAGS)
{
    void** image = GrImageAlloc(GR_FORMAT_ARGB8888, {16, 16}, 1, nullptr);
    uint32_t* texels = (uint32_t*)image[0];
    for (unsigned i = 0; i < 16 * 16; ++i)
        texels[i] = argb;
    const HGrTexture texture =
        GrTextureCreate(image, GR_FORMAT_ARGB8888, {16, 16}, 1, PROGRESS_TEXTURE_FLAGS);
    GrImageFree(image);
    const IFillSource source = IArtSource(texture, {16, 16}, capLeft, capRight, layerFlags);
    HandleClose(texture);
    return source;
}

// An empty source is passed over. The reset leaves a null material behind, which the asserts in
// the next IArtAcquire expect to find.
void IReleaseSource(IFillSource* source)
{
    if (source->material)
        HandleClose(source->material);
    *source = {};
}

// Every skin holds the art while it has frames; the first builds it, the last releases it.
void IArtAcquire()
{
    IProgressArt& a = s_progressArt;
    // The test reads the count before the increment, so the first caller sees 0 and builds while
    // later ones just add a reference.
    if (a.references++)
        return;
    for (unsigned i = 0; i < 4; ++i)
    {
        ASSERT_TEXT(!a.action[i].material, "!ptr->material");
        a.action[i] = IFileSource(ART_ACTION_FILLS[i], ACTION_ART_DIMS, 180, 186);
    }
    for (unsigned i = 0; i < 10; ++i)
        a.stat[i] = IFileSource(ART_STAT_FILLS[i], STAT_ART_DIMS, 5, 4);
    for (unsigned i = STAT_TEAM_FIRST; i < STAT_TEAM_TERM; ++i)
    {
        const unsigned colorId = i - STAT_TEAM_FIRST;
        // Colour 0 borrows the record of colour 7, so sources 10 and 17 get the same dye, while 11
        // to 16 use records 1 to 6.
        a.stat[i] = IFileSource(ART_STAT_TEAM, STAT_ART_DIMS, 5, 4,
                                ConstColorGetInfo(colorId ? colorId : 7));
    }
    ASSERT_TEXT(!a.fillBase.material, "!sm_fillBaseFillSource.material");
    ASSERT_TEXT(!a.fillMarker.material, "!sm_fillMarkerFillSource.material");
    a.fillBase = IPlainSource(0xFFFFFFFF, 6, 5);
    // White at half alpha, drawn by the fill bar over the same extent as fillBase. Both have the
    // same caps, so their ends line up.
    a.fillMarker = IPlainSource(0x80FFFFFF, 6, 5);
    ASSERT_TEXT(!a.white, "!sm_whiteRectangleModel");
    // The flash bar colours its rectangles by their models' colour (ground and fill): the white's
    // colour and alpha are both taken times it (a plain solid material would draw them white).
    a.white = IPlainSource(0xFFFFFFFF, 0, 0, PROGRESS_LAYER_FLAGS | GR_TEXFLAG_ARG_COLOR_CONSTANT).material;
    ASSERT_TEXT(!a.rateArrows, "!sm_rateArrowImageList");
    a.rateArrows = UiImageListCreate(ART_RATE_ARROWS, 0, UI_ART_OP, 18, {10, 16}, {32, 16}, 3);
}

void IArtRelease()
{
    IProgressArt& a = s_progressArt;
    ASSERT_TEXT(a.references, "sm_referenceCount");
    // Must balance IArtAcquire one for one. The handles go when the count reaches 0, and clearing
    // them lets a later acquire build the set afresh.
    if (--a.references)
        return;
    for (IFillSource& s : a.action)
        IReleaseSource(&s);
    for (IFillSource& s : a.stat)
        IReleaseSource(&s);
    IReleaseSource(&a.fillBase);
    IReleaseSource(&a.fillMarker);
    ASSERT_TEXT(a.white, "sm_whiteRectangleModel");
    HandleClose(a.white);
    a.white = HGrMaterial();
    if (a.rateArrows)
        HandleClose(a.rateArrows);
    a.rateArrows = HFrameImageList();
}

// ---- Models -----------------------------------------------------------------------------------

float IFraction(uint32_t value, uint32_t max)
{
    // A zero max counts as an empty bar instead of dividing by zero, and a value above max is held
    // at full: 150 of 100 gives 1. The division is done in double because a float cannot hold
    // every 32-bit value exactly.
    return max ? std::min((float)((double)value / max), 1.0f) : 0.0f;
}

// The filled part of the rect as left cap, stretched middle and right cap of the source.
HGrModel IBarModel(const IFillSource& source, uint32_t value, uint32_t max, const Rect& rect)
{
    const float width = (rect.x1 - rect.x0) * IFraction(value, max);
    // An empty bar has no model at all. Callers test the returned handle before they store it.
    if (!source.material || width <= 0)
        return HGrModel();
    // Cap widths follow the bar's height. A stat fill (16 high, caps 5 and 4) on a bar 24 high has
    // scale 1.5, so its caps are 7.5 and 6 wide; at a filled width of 100 the middle runs from 7.5
    // to 94.
    const float scale = (rect.y1 - rect.y0) / source.art.y;
    // Neither cap may pass half the filled width, or the two would overlap and the middle turn
    // inside out. In the same 24-high bar filled to a width of 10, both caps shrink to 5 and the
    // middle is empty.
    const float left = std::min(source.capLeft * scale, width / 2);
    const float right = std::min(source.capRight * scale, width / 2);
    const float x0 = rect.x0, x3 = rect.x0 + width;
    const float x1 = x0 + left, x2 = x3 - right;
    const Rect& t = source.uv;
    // The texture is cropped along with the cap, not squeezed into it. A cap cut to 5 at scale 1.5
    // shows 3.33 of the art's 64 texels, so its pattern keeps its proportions.
    const float u1 = t.x0 + (t.x1 - t.x0) * (left / scale) / source.art.x;
    const float u2 = t.x1 - (t.x1 - t.x0) * (right / scale) / source.art.x;
    const Rect rects[3] = {
        {x0, rect.y0, x1, rect.y1}, {x1, rect.y0, x2, rect.y1}, {x2, rect.y0, x3, rect.y1}};
    const Rect uvs[3] = {{t.x0, t.y0, u1, t.y1}, {u1, t.y0, u2, t.y1}, {u2, t.y0, t.x1, t.y1}};
    return UiModelQuads(3, rects, uvs, source.material);
}

// The value's share in one colour, the rest in another.
void ITwoColorModels(uint32_t value, uint32_t max, const Rect& rect, TArray<HGrModel>* out)
{
    // For 25 of 100 over a rect from 0 to 200 the split is at 50: the first colour covers 0 to 50
    // and the second 50 to 200.
    const float split = rect.x0 + (rect.x1 - rect.x0) * IFraction(value, max);
    const Rect parts[2] = {{rect.x0, rect.y0, split, rect.y1}, {split, rect.y0, rect.x1, rect.y1}};
    const uint32_t colors[2] = {TWO_COLOR_FILLED, TWO_COLOR_EMPTY};
    for (unsigned i = 0; i < 2; ++i)
    {
        // At an empty or full value one part has no width and gets no model.
        if (parts[i].x1 <= parts[i].x0)
            continue;
        const HGrMaterial material = UiSolidMaterial(colors[i]);
        const Rect uv = {0, 0, 1, 1};
        out->Add(UiModelQuads(1, &parts[i], &uv, material));
        // The material handle belongs to this loop, so it is closed here, after the model has been
        // made from it.
        HandleClose(material);
    }
}

// The array owns one reference to each model in it. Emptying it by other means would leak them.
void ICloseModels(TArray<HGrModel>* models)
{
    for (HGrModel model : *models)
        HandleCloseSafe(model);
    models->SetCount(0);
}

// Adds the models made for a layer; the array keeps its references.
void IAddLayer(unsigned frameId, unsigned layer, const TArray<HGrModel>& models)
{
    if (models.Count())
        UiAddModels(frameId, models.Count(), models.Ptr(), layer);
}

// Timers count down by the frames' float steps: what is left below this is over.
constexpr float PROGRESS_TIME_EPSILON = 1e-4f;

// Returns exactly 0 at the end, which lets callers compare with 0. A remainder of 0.00005 already
// counts as over, and a timer that was at 0 stays there.
float ICountDown(float left, float dt)
{
    left -= dt;
    return left < PROGRESS_TIME_EPSILON ? 0 : left;
}

// The clamp comes before the narrowing cast, so 300 becomes 255 instead of wrapping around to 44.
uint8_t IAlpha(float alpha)
{
    return (uint8_t)MathRoundU(std::clamp(alpha, 0.0f, 255.0f));
}

// The rect of a draw request turned horizontal when the bar is vertical.
Rect IDrawRect(const CtlProgressDraw& d, bool* vertical)
{
    // A rect with swapped edges is never treated as vertical.
    Rect r = d.rect;
    *vertical = r.x0 <= r.x1 && r.y0 <= r.y1 && CtlProgressRectIsVertical(r);
    // After the turn, drawing code can treat x as the bar's length in both cases. The caller must
    // pass the flag on to IFinishModels, or a vertical bar's models stay lying down.
    if (*vertical)
        CtlProgressRectRotate(&r);
    return r;
}

// The second rect holds one offset per edge, so negative x0 and y0 and positive x1 and y1 enlarge.
// A 100 x 16 rect grown by {-3, -3, 4, 2} becomes 107 x 21.
Rect IGrow(const Rect& r, const Rect& g)
{
    return {r.x0 + g.x0, r.y0 + g.y0, r.x1 + g.x1, r.y1 + g.y1};
}

// ---- Objects ----------------------------------------------------------------------------------

struct IBar
{
    unsigned frameId = 0;
    // References to the models last made for each content layer. They let a tick or a message
    // change alpha or colour directly, without building the layer again.
    TArray<HGrModel> layers[FRAME_CONTENT_LAYERS];
    // Tells IProgressProc whether to call the skin's tick function when the engine's update
    // message arrives.
    bool ticking = false;

    ~IBar()
    {
        for (TArray<HGrModel>& layer : layers)
            ICloseModels(&layer);
    }
    // Starts a rebuild: the layer's old references are dropped before the empty array is handed
    // out. Calling it twice in one rebuild would lose the models added in between.
    TArray<HGrModel>& Layer(unsigned layer)
    {
        ICloseModels(&layers[layer]);
        return layers[layer];
    }
    // Switching on registers for the update message again on every call, since the base control
    // may have dropped the registration during the same tick. Switching off just clears the flag.
    void Tick(bool on)
    {
        ticking = on;
        if (on)
            FrameRegisterMsg(frameId, FRAME_MSG_UPDATE_TICK);
    }
};

// A skin change keeps the old fill in layer 5 and fades it out over 0.3 seconds above the new one
// in layer 4. The pulse in layer 9 runs on its own clock.
struct IActionBar : IBar
{
    float opacity = 1;
    // Seconds left of the skin change; 0 means that no old fill is shown.
    float fade = 0;
    // The count of skins itself stands for "no skin", which IActionFill draws in two flat colours.
    // It is the starting state of both skin fields.
    uint32_t previousSkin = UI_CTL_PROGRESS_ACTION_SKINS;
    uint32_t skin = UI_CTL_PROGRESS_ACTION_SKINS;
    float pulseTime = 0;
    // Strength of the pulse from 0 to 1, multiplied into the alpha of layer 9.
    float brightness = 0;
    // 0 and 1 choose the pulse art and 2 means that no pulse runs. The value 2 must not reach
    // ART_ACTION_PULSE, which has two entries.
    uint32_t pulseMode = 2;
};

// Border and fill each fade between two colours on a timer of their own. The arrays are indexed by
// FILL_BORDER and FILL_FILL.
struct IFillBar : IBar
{
    // The sign chooses the side and the picture, the magnitude is how many arrows are wanted, and
    // 0 draws none.
    int32_t arrows = 0;
    float fade[2] = {0, 0}; // border, fill
    uint32_t start[2] = {0xFFFFFFFF, 0xFFFFFFFF};
    uint32_t target[2] = {0xFFFFFFFF, 0xFFFFFFFF};
};

// The spring's current value is the flash level: 0 shows the bar's colour, 1 shows white.
struct IFlashBar : IBar
{
    UiSpring spring = {0.5f, 0, 0, 0};
    float opacity = 1;
    // The top byte is not used, because IFlashRecolor takes alpha from the opacity.
    uint32_t color = 0xFFFFFFFF;
};

// The fill source follows from skin and teamColor together, so both setters go through
// IStatSetSource.
struct IStatBar : IBar
{
    float fade = 0;
    uint32_t previousSource = UI_PROGRESS_FILL_NONE;
    uint32_t source = UI_PROGRESS_FILL_NONE;
    uint32_t skin = UI_CTL_PROGRESS_STAT_SKINS;
    uint32_t teamColor = UI_PROGRESS_COLOR_NONE;
    // The starting value is the largest 32-bit number, which can never be below a bar's max, so no
    // second fill is drawn until a message sets one.
    uint32_t secondValue = 0xFFFFFFFF;
    int32_t arrows = 0;
    uint32_t options = 0;
    // Widest text drawn so far. It never shrinks, so the rate arrows beside the text do not move
    // inward when the text gets shorter.
    float widestText = 0;
};

// Gives null when the frame has no parameter slot or the slot is still 0, as it is before creation
// and after destruction. Handlers must check for that.
template <typename T> T* IBarOf(const FrameMsgHdr& hdr)
{
    return hdr.param ? (T*)*hdr.param : nullptr;
}

// Puts the new bar in the frame's parameter slot, which owns it until IBarDestroy. The slot must
// be empty, or the earlier bar would leak.
template <typename T> void IBarCreate(const FrameMsgHdr& hdr)
{
    ASSERT_TEXT(!*hdr.param, "!*hdr.param");
    T* bar = new T;
    bar->frameId = hdr.frameId;
    *hdr.param = (uintptr_t)bar;
}

template <typename T> void IBarDestroy(const FrameMsgHdr& hdr)
{
    delete IBarOf<T>(hdr);
    *hdr.param = 0;
}

// Takes one bit per content layer. The bar's own model array is not touched here: it keeps its old
// references until the next draw calls Layer for that layer.
void IClearLayers(unsigned frameId, uint32_t layers)
{
    FrameClearContentLayers(frameId, layers);
}

// Paint layer bits of the draw request: the content layers they rebuild.
constexpr uint32_t PAINT_L4 = 1u << 4;
constexpr uint32_t PAINT_L5 = 1u << 5;
constexpr uint32_t PAINT_L6 = 1u << 6;
constexpr uint32_t PAINT_L8 = 1u << 8;
constexpr uint32_t PAINT_L9 = 1u << 9;

// Ends a draw answer: the models made, turned back upright for a vertical bar.
void IFinishModels(const TArray<HGrModel>& models, bool vertical)
{
    // Rotation works on the models themselves, so it also turns those that a drawing helper has
    // already placed in the frame.
    if (vertical && models.Count())
        CtlProgressRotateModels(models.Count(), models.Ptr());
}

// ---- Action bar -------------------------------------------------------------------------------

void IActionFill(const IActionBar& bar, uint32_t skin, const CtlProgressDraw& d, const Rect& r,
                 TArray<HGrModel>* out)
{
    // "No skin" has to be caught first, since its number lies one past the end of the action
    // array.
    if (skin >= UI_CTL_PROGRESS_ACTION_SKINS)
        ITwoColorModels(d.value, d.max, r, out);
    else if (HGrModel model = IBarModel(s_progressArt.action[skin], d.value, d.max, r))
        out->Add(model);
    (void)bar;
}

// Sets alpha on the models that already exist, so opacity, skin fade and pulse can all change
// between draws. It has to run after any of these values changes.
void IActionAlphas(IActionBar* bar)
{
    const float base = bar->opacity * 255;
    for (unsigned layer = 0; layer < FRAME_CONTENT_LAYERS; ++layer)
    {
        float alpha = base;
        // Layer 5 holds the previous skin and goes from full to clear. With 0.15 of the 0.3
        // seconds left the ease is 0.5, so the old fill is at half the bar's opacity.
        if (layer == 5)
            alpha = (1 - UiCtlProgressEase(bar->fade, 0.3f)) * base;
        else if (layer == 9)
            alpha = base * bar->brightness;
        for (HGrModel model : bar->layers[layer])
            GrModelSetAlpha(model, IAlpha(alpha));
    }
}

void IActionDraw(IActionBar* bar, const CtlProgressDraw& d)
{
    const unsigned id = bar->frameId;
    bool vertical;
    const Rect r = IDrawRect(d, &vertical);
    if (d.layers & PAINT_L4)
    {
        TArray<HGrModel>& models = bar->Layer(4);
        IActionFill(*bar, bar->skin, d, r, &models);
        IFinishModels(models, vertical);
        IAddLayer(id, 4, models);
    }
    if ((d.layers & PAINT_L5))
    {
        TArray<HGrModel>& models = bar->Layer(5);
        // Outside a skin change the layer is still emptied, which drops the references to the old
        // fill.
        if (bar->fade > 0)
            IActionFill(*bar, bar->previousSkin, d, r, &models);
        IFinishModels(models, vertical);
        IAddLayer(id, 5, models);
    }
    if ((d.layers & PAINT_L6) && d.text && 0.7f * FrameGetTextHeight(id) <= r.y1 - r.y0)
    {
        const float s = FrameGetScale();
        TArray<HGrModel>& models = bar->Layer(6);
        UiDrawText(id, d.text, 0xFFFFFFFF, {r.x0 + s, r.y0 + s, r.x1 - s, r.y1 - s},
                   FRAME_TEXT_CENTER | FRAME_TEXT_VCENTER | FRAME_TEXT_SINGLE_LINE, 0,
                   UI_COLOR_TEXT, 6, nullptr, &models);
        IFinishModels(models, vertical);
    }
    if (d.layers & PAINT_L8)
    {
        TArray<HGrModel>& models = bar->Layer(8);
        HGrModel model;
        // The helper gets the layer number and adds the grid to the frame itself, so no IAddLayer
        // follows as it does for the fills. The returned model is kept for later alpha changes.
        UiAddNineGridRect(id, IGrow(r, {-3, -3, 4, 2}), {16, 16, 16, 16}, ART_ACTION_BORDER,
                          {64, 32}, UI_ART_OP, UI_ART_FLAGS, 8, 0, &model);
        if (model)
            models.Add(model);
        IFinishModels(models, vertical);
    }
    if ((d.layers & PAINT_L9) && bar->pulseMode < 2)
    {
        TArray<HGrModel>& models = bar->Layer(9);
        HGrModel model;
        UiAddNineGrid(id, r, ART_ACTION_PULSE[bar->pulseMode], {64, 16}, UI_ART_OP, UI_ART_FLAGS, 9,
                      0, &model);
        if (model)
            models.Add(model);
        IFinishModels(models, vertical);
    }
    // The models just built do not carry the current opacity, fade or pulse strength yet, so these
    // are applied before the draw ends.
    IActionAlphas(bar);
}

void IActionTick(IActionBar* bar, float dt)
{
    const unsigned id = bar->frameId;
    bool running = false;
    if (bar->fade > 0)
    {
        bar->fade = ICountDown(bar->fade, dt);
        // Both fill layers are dropped at the end of the fade. The next draw finds fade at 0 and
        // builds layer 5 empty.
        if (bar->fade == 0)
            IClearLayers(id, PAINT_L4 | PAINT_L5);
        else
            running = true;
    }
    if (bar->pulseMode != 2)
    {
        ASSERT_TEXT(bar->pulseMode < 2, "No valid case for switch variable");
        bar->pulseTime += dt;
        // Float steps reach the marks a hair early or late: within the epsilon they count.
        const float t = bar->pulseTime;
        // The pulse rises for 0.2 seconds and falls for one. UiCtlProgressEase takes the time
        // remaining, so the fall passes the time elapsed to run the curve backwards: at 0.1 the
        // brightness is 0.5, at 0.2 it is 1, at 0.7 it is 0.5 again and at 1.2 the pulse ends.
        if (t < 0.2f - PROGRESS_TIME_EPSILON)
            bar->brightness = UiCtlProgressEase(0.2f - t, 0.2f);
        else if (t < 1.2f - PROGRESS_TIME_EPSILON)
            bar->brightness = UiCtlProgressEase(std::max(0.0f, t - 0.2f), 1.0f);
        else
        {
            bar->brightness = 0;
            bar->pulseMode = 2;
            IClearLayers(id, PAINT_L9);
        }
        running = running || bar->pulseMode != 2;
    }
    IActionAlphas(bar);
    // One flag serves both animations, so the tick goes on until the fade and the pulse are both
    // over.
    bar->Tick(running);
}

// True means the message is dealt with. False lets IProgressProc pass it on to the base control.
bool IActionMsg(IActionBar* bar, const FrameMsgHdr& hdr, uintptr_t wparam)
{
    const unsigned id = hdr.frameId;
    switch (hdr.msgId)
    {
        case FRAME_MSG_OPACITY:
            bar->opacity = *(const float*)wparam;
            IActionAlphas(bar);
            return true;
        case UI_PROGRESS_MSG_REBUILD:
            // Either of the two low bits rebuilds the fills, and bit 0x4 the text.
            IClearLayers(id, ((wparam & 0x3) ? PAINT_L4 | PAINT_L5 : 0) |
                                 ((wparam & 0x4) ? PAINT_L6 : 0));
            return true;
        case UI_PROGRESS_MSG_PULSE0:
        case UI_PROGRESS_MSG_PULSE1:
            // A pulse that arrives during another one starts over from zero brightness. Layer 9 is
            // cleared below because the two modes use different art.
            bar->pulseMode = hdr.msgId == UI_PROGRESS_MSG_PULSE0 ? 0 : 1;
            bar->pulseTime = 0;
            bar->brightness = 0;
            bar->Tick(true);
            IClearLayers(id, PAINT_L9);
            return true;
        case UI_PROGRESS_MSG_ACTION_SKIN:
        {
            const uint32_t skin = (uint32_t)wparam;
            ASSERT_TEXT(skin <= UI_CTL_PROGRESS_ACTION_SKINS,
                        "skin <= UI_CTL_PROGRESS_ACTION_SKINS");
            // The old skin must be saved before it is overwritten, as layer 5 draws from it during
            // the fade.
            bar->previousSkin = bar->skin;
            bar->skin = skin;
            // Changes to or from "no skin" happen at once: the two flat colours take no part in a
            // fade.
            if (skin == UI_CTL_PROGRESS_ACTION_SKINS ||
                bar->previousSkin == UI_CTL_PROGRESS_ACTION_SKINS)
                bar->fade = 0;
            else
            {
                bar->fade = 0.3f;
                bar->Tick(true);
            }
            IClearLayers(id, PAINT_L4 | PAINT_L5);
            return true;
        }
        default:
            return false;
    }
}

// ---- Fill bar ---------------------------------------------------------------------------------

enum : unsigned
{
    FILL_BORDER = 0,
    FILL_FILL = 1,
};

// The colour shown at this moment, somewhere between start and target according to the time left.
uint32_t IFillColor(const IFillBar& bar, unsigned which)
{
    return UiCtlProgressLerpColor(bar.start[which], bar.target[which], bar.fade[which]);
}

// Colours the fill base and the border. The marker in layer 5 and the arrows in layer 6 keep their
// own look.
void IFillRecolor(IFillBar* bar)
{
    for (HGrModel model : bar->layers[4])
        GrModelSetColor(model, IFillColor(*bar, FILL_FILL));
    for (HGrModel model : bar->layers[8])
        GrModelSetColor(model, IFillColor(*bar, FILL_BORDER));
}

void IFillDraw(IFillBar* bar, const CtlProgressDraw& d)
{
    const unsigned id = bar->frameId;
    bool vertical;
    const Rect r = IDrawRect(d, &vertical);
    if (d.layers & PAINT_L4)
    {
        TArray<HGrModel>& models = bar->Layer(4);
        if (HGrModel model = IBarModel(s_progressArt.fillBase, d.value, d.max, r))
            models.Add(model);
        IFinishModels(models, vertical);
        IAddLayer(id, 4, models);
    }
    if (d.layers & PAINT_L5)
    {
        TArray<HGrModel>& models = bar->Layer(5);
        if (HGrModel model = IBarModel(s_progressArt.fillMarker, d.value, d.max, r))
            models.Add(model);
        IFinishModels(models, vertical);
        IAddLayer(id, 5, models);
    }
    if ((d.layers & PAINT_L6) && bar->arrows)
    {
        TArray<HGrModel>& models = bar->Layer(6);
        // This bar draws no text, so the arrows start right at the centre with a text width of 0.
        UiCtlProgressDrawRateArrows(id, 6, r, bar->arrows, FrameGetTextHeight(id), 0, &models);
        IFinishModels(models, vertical);
    }
    if (d.layers & PAINT_L8)
    {
        TArray<HGrModel>& models = bar->Layer(8);
        HGrModel model;
        UiAddNineGrid(id, IGrow(r, {-3, -3, 3, 3}), ART_FILL_BORDER, {16, 16}, UI_ART_OP,
                      PROGRESS_ART_FLAGS, 8, 0, &model);
        if (model)
            models.Add(model);
        IFinishModels(models, vertical);
    }
    // The fill base is built white and the border in its art's own colours, so the current colours
    // are set again after each draw.
    IFillRecolor(bar);
}

void IFillTick(IFillBar* bar, float dt)
{
    bool running = false;
    for (float& fade : bar->fade)
    {
        // Both timers are counted down on each tick. The tick stops when neither has time left.
        fade = ICountDown(fade, dt);
        running = running || fade > 0;
    }
    IFillRecolor(bar);
    bar->Tick(running);
}

bool IFillMsg(IFillBar* bar, const FrameMsgHdr& hdr, uintptr_t wparam)
{
    switch (hdr.msgId)
    {
        case UI_PROGRESS_MSG_BORDER_COLOR:
        case UI_PROGRESS_MSG_FILL_COLOR:
        {
            const bool border = hdr.msgId == UI_PROGRESS_MSG_BORDER_COLOR;
            ASSERT_TEXT(wparam, border ? "borderColor" : "fillColor");
            const unsigned which = border ? FILL_BORDER : FILL_FILL;
            // This has to come before target and fade are overwritten. A change in the middle of a
            // fade then goes on from the colour on screen instead of jumping back to the old
            // start.
            bar->start[which] = IFillColor(*bar, which);
            bar->target[which] = *(const uint32_t*)wparam;
            // Must stay equal to the half second that UiCtlProgressLerpColor assumes. A longer
            // time would hold the start colour at first, and a shorter one would begin partway
            // through.
            bar->fade[which] = 0.5f;
            bar->Tick(true);
            IFillRecolor(bar);
            return true;
        }
        case UI_PROGRESS_MSG_ARROWS:
            if (bar->arrows != (int32_t)wparam)
            {
                bar->arrows = (int32_t)wparam;
                IClearLayers(hdr.frameId, PAINT_L6);
            }
            return true;
        case UI_PROGRESS_MSG_REBUILD:
            if (wparam & 0x3)
                IClearLayers(hdr.frameId, PAINT_L4 | PAINT_L5);
            return true;
        default:
            return false;
    }
}

// ---- Flash bar --------------------------------------------------------------------------------

void IFlashRecolor(IFlashBar* bar)
{
    // Opacity is squared, so the bar fades faster than the frame's value: 0.5 gives an alpha of
    // 64, not 128.
    const uint8_t alpha = IAlpha(bar->opacity * bar->opacity * 255);
    // Held to 0 to 1 because a level outside that range would push a channel beyond its 8 bits and
    // into its neighbour.
    const float level = std::clamp(bar->spring.current, 0.0f, 1.0f);
    uint32_t color = (uint32_t)alpha << 24;
    for (unsigned shift = 0; shift < 24; shift += 8)
    {
        const float c = (float)((bar->color >> shift) & 0xFF);
        // Moves each channel towards 255 by the flash level: a channel of 55 at level 0.5 becomes
        // 155.
        color |= (uint32_t)MathRoundU(c + (255 - c) * level) << shift;
    }
    // The ground keeps a colour of zero and takes just the alpha, so it is a black rectangle
    // whatever the flash does.
    for (HGrModel model : bar->layers[4])
        GrModelSetColor(model, (uint32_t)alpha << 24);
    for (HGrModel model : bar->layers[5])
        GrModelSetColor(model, color);
}

void IFlashDraw(IFlashBar* bar, const CtlProgressDraw& d)
{
    const unsigned id = bar->frameId;
    bool vertical;
    const Rect r = IDrawRect(d, &vertical);
    const Rect uv = {0, 0, 1, 1};
    if (d.layers & PAINT_L4)
    {
        TArray<HGrModel>& models = bar->Layer(4);
        // Ground and fill share the white material and differ only in the model colour that
        // IFlashRecolor sets at the end of the draw.
        models.Add(UiModelQuads(1, &r, &uv, s_progressArt.white));
        IFinishModels(models, vertical);
        IAddLayer(id, 4, models);
    }
    if (d.layers & PAINT_L5)
    {
        TArray<HGrModel>& models = bar->Layer(5);
        const float width = (r.x1 - r.x0) * IFraction(d.value, d.max);
        if (width > 0)
        {
            const Rect fill = {r.x0, r.y0, r.x0 + width, r.y1};
            models.Add(UiModelQuads(1, &fill, &uv, s_progressArt.white));
        }
        IFinishModels(models, vertical);
        IAddLayer(id, 5, models);
    }
    IFlashRecolor(bar);
}

void IFlashTick(IFlashBar* bar, float dt)
{
    UiSmoothDampStep(&bar->spring, dt);
    // Both distance and speed must be small. Testing the distance alone could stop the spring
    // while it is still moving through its target.
    const bool settled = std::fabs(bar->spring.current - bar->spring.target) < 1.0f / 1024 &&
                         std::fabs(bar->spring.velocity) < 1.0f / 1024;
    if (settled)
    {
        // Snapping removes the small remainder, so the bar comes to rest on its exact colour when
        // the ticks stop.
        bar->spring.current = bar->spring.target;
        bar->spring.velocity = 0;
    }
    IFlashRecolor(bar);
    bar->Tick(!settled);
}

bool IFlashMsg(IFlashBar* bar, const FrameMsgHdr& hdr, uintptr_t wparam)
{
    switch (hdr.msgId)
    {
        case FRAME_MSG_OPACITY:
            bar->opacity = *(const float*)wparam;
            IFlashRecolor(bar);
            return true;
        case UI_PROGRESS_MSG_FLASH:
            // Only the level jumps to white. The ticks that follow bring it back to the spring's
            // target.
            bar->spring.current = 1;
            bar->Tick(true);
            IFlashRecolor(bar);
            return true;
        case UI_PROGRESS_MSG_FLASH_COLOR:
            if (bar->color != (uint32_t)wparam)
            {
                bar->color = (uint32_t)wparam;
                IFlashRecolor(bar);
            }
            return true;
        case UI_PROGRESS_MSG_REBUILD:
            if (wparam & 0x3)
                IClearLayers(hdr.frameId, PAINT_L4 | PAINT_L5);
            return true;
        default:
            return false;
    }
}

// ---- Stat bar ---------------------------------------------------------------------------------

void IStatSetSource(IStatBar* bar, uint32_t styles)
{
    // Without a team colour, skins 0 to 6 use the source of the same number, while 7 and 8 move up
    // to 8 and 9, because source 7 is the fill of the second value. With a team colour only skin 5
    // has art, for example colour 3 gives source 13; other skins keep the "none" value.
    uint32_t source = UI_PROGRESS_FILL_NONE;
    if (bar->teamColor == UI_PROGRESS_COLOR_NONE)
    {
        if (bar->skin <= 6)
            source = bar->skin;
        else if (bar->skin == 7)
            source = 8;
        else if (bar->skin == 8)
            source = 9;
    }
    else if (bar->skin == 5)
    {
        ASSERT_TEXT(bar->teamColor < STAT_TEAM_TERM - STAT_TEAM_FIRST,
                    "m_teamColorId < (FILL_SOURCE_INDEX_TEAM_HEALTH_TERM - "
                    "FILL_SOURCE_INDEX_TEAM_HEALTH_FIRST)");
        source = STAT_TEAM_FIRST + bar->teamColor;
    }
    ASSERT_TEXT(source <= STAT_FILL_SOURCES, "fillSourceIndex < FILL_SOURCE_INDICES");
    // Saved before the change, since layer 5 draws the previous source while it fades.
    bar->previousSource = bar->source;
    bar->source = source;
    // A fade needs art on both sides. The faint style goes without one because IStatTick would
    // overwrite its fixed alpha of 60 with the fade's.
    if (bar->previousSource < STAT_FILL_SOURCES && source < STAT_FILL_SOURCES &&
        !(styles & UI_STAT_STYLE_FAINT))
    {
        bar->fade = 0.2f;
        bar->Tick(true);
    }
    else
        bar->fade = 0;
    IClearLayers(bar->frameId, PAINT_L4 | PAINT_L5);
}

void IStatFill(uint32_t source, uint32_t value, uint32_t max, const Rect& r, TArray<HGrModel>* out)
{
    if (source >= STAT_FILL_SOURCES)
        ITwoColorModels(value, max, r, out);
    else if (HGrModel model = IBarModel(s_progressArt.stat[source], value, max, r))
        out->Add(model);
}

void IStatDraw(IStatBar* bar, uint32_t styles, const CtlProgressDraw& d)
{
    const unsigned id = bar->frameId;
    bool vertical;
    const Rect r = IDrawRect(d, &vertical);
    // Handles of the models made in this draw, borrowed from the layer arrays for the faint style
    // at the end. The layer arrays stay their owners, so nothing here is closed.
    TArray<HGrModel> made{16};
    // The last argument is true for fills, which are not in the frame yet, and false where a
    // helper was given the layer number and has added them already.
    auto finish = [&](TArray<HGrModel>& models, unsigned layer, bool add)
    {
        IFinishModels(models, vertical);
        if (add)
            IAddLayer(id, layer, models);
        made.Append(models.Ptr(), models.Count());
    };
    if (d.layers & PAINT_L4)
    {
        TArray<HGrModel>& models = bar->Layer(4);
        IStatFill(bar->source, d.value, d.max, r, &models);
        finish(models, 4, true);
    }
    if (d.layers & PAINT_L5)
    {
        TArray<HGrModel>& models = bar->Layer(5);
        // Layer 5 serves two uses, and the second value comes first: while it is below max, the
        // previous source is not drawn. A second value equal to max or above it shows nothing.
        if (bar->secondValue < d.max)
            IStatFill(7, bar->secondValue, d.max, r, &models);
        else if (bar->fade > 0)
        {
            IStatFill(bar->previousSource, d.value, d.max, r, &models);
            for (HGrModel model : models)
                GrModelSetAlpha(model, IAlpha((1 - UiCtlProgressEase(bar->fade, 0.2f)) * 255));
        }
        finish(models, 5, true);
    }
    if (d.layers & PAINT_L6)
    {
        TArray<HGrModel>& models = bar->Layer(6);
        Rect grow = {-2, -2, 2, 2};
        uint32_t art = ART_STAT_BORDER;
        Vec2 dims = {16, 16};
        // The framed border reaches 7 out at both ends. An open end is flush with the bar and has
        // its own art; if both open styles are set, x1 wins.
        if (styles & UI_STAT_STYLE_FRAMED)
        {
            grow = {-7, -2, 7, 2};
            art = ART_STAT_BORDER_FRAMED;
            dims = {32, 32};
            if (styles & UI_STAT_STYLE_OPEN_X1)
            {
                grow.x1 = 0;
                art = ART_STAT_BORDER_OPEN_X1;
            }
            else if (styles & UI_STAT_STYLE_OPEN_X0)
            {
                grow.x0 = 0;
                art = ART_STAT_BORDER_OPEN_X0;
            }
        }
        HGrModel model;
        UiAddNineGrid(id, IGrow(r, grow), art, dims, UI_ART_OP, PROGRESS_ART_FLAGS, 6, 0, &model);
        if (model)
            models.Add(model);
        finish(models, 6, false);
    }
    if (d.layers & PAINT_L8)
    {
        TArray<HGrModel>& models = bar->Layer(8);
        const float lineHeight = FrameGetTextHeight(id);
        // Normally text needs a horizontal bar at least 70 percent as high as the line. The
        // "always" style skips both conditions.
        const bool drawText = d.text && ((styles & UI_STAT_STYLE_TEXT_ALWAYS) ||
                                         (!vertical && 0.7f * lineHeight <= r.y1 - r.y0));
        if (drawText)
        {
            const float s = FrameGetScale();
            Rect textRect = {r.x0, r.y0 - s, r.x1, r.y1 - s};
            if (styles & UI_STAT_STYLE_TEXT_ALWAYS)
            {
                // Widening both sides equally keeps the centre where it is but gives text longer
                // than the bar room to run past its ends.
                textRect.x0 -= 5000;
                textRect.x1 += 5000;
            }
            Rect bounds;
            FrameTextParams params = {FRAME_TEXT_PARAM_BOUNDS, &bounds, nullptr, nullptr, nullptr};
            UiDrawText(id, d.text, 0xFFFFFFFF, textRect,
                       FRAME_TEXT_SINGLE_LINE | FRAME_TEXT_CENTER | FRAME_TEXT_VCENTER, 0,
                       UI_COLOR_TEXT, 8, &params, &models);
            if (bounds.x1 > bounds.x0)
                bar->widestText = std::max(bar->widestText, bounds.x1 - bounds.x0);
        }
        // Arrows start outside the widest text seen so far, or at the centre when no text is
        // drawn.
        if (bar->arrows)
            UiCtlProgressDrawRateArrows(id, 8, r, bar->arrows, lineHeight,
                                        drawText ? bar->widestText : 0, &models);
        finish(models, 8, false);
    }
    if ((d.layers & PAINT_L9) && (bar->options & 0x3))
    {
        TArray<HGrModel>& models = bar->Layer(9);
        HGrModel model;
        UiAddNineGrid(id, IGrow(r, {-2, -2, 2, 2}), ART_STAT_OVERLAY[bar->options & 0x3], {16, 16},
                      UI_ART_OP, PROGRESS_ART_FLAGS, 9, 0, &model);
        if (model)
            models.Add(model);
        finish(models, 9, false);
    }
    // Comes last so that it replaces any alpha set above, for instance that of a fading fill.
    if (styles & UI_STAT_STYLE_FAINT)
        for (HGrModel model : made)
            GrModelSetAlpha(model, 60);
}

void IStatTick(IStatBar* bar, float dt)
{
    // With no fade left there is nothing to animate, so the bar gives up its tick.
    if (bar->fade <= 0)
    {
        bar->Tick(false);
        return;
    }
    bar->fade = ICountDown(bar->fade, dt);
    // While the fade runs, only the alpha of the models in layer 5 changes. When it ends, both
    // fill layers are dropped so that the next draw leaves out the old source.
    if (bar->fade > 0)
        for (HGrModel model : bar->layers[5])
            GrModelSetAlpha(model, IAlpha((1 - UiCtlProgressEase(bar->fade, 0.2f)) * 255));
    else
        IClearLayers(bar->frameId, PAINT_L4 | PAINT_L5);
    bar->Tick(bar->fade > 0);
}

bool IStatMsg(IStatBar* bar, const FrameMsgHdr& hdr, uintptr_t wparam)
{
    const unsigned id = hdr.frameId;
    switch (hdr.msgId)
    {
        case UI_PROGRESS_MSG_OPTION1:
        case UI_PROGRESS_MSG_OPTION2:
        {
            const uint32_t bit = hdr.msgId == UI_PROGRESS_MSG_OPTION1 ? 0x1 : 0x2;
            const uint32_t options = wparam ? bar->options | bit : bar->options & ~bit;
            // An unchanged value leaves the layer in place and saves a rebuild. The second value
            // and the arrows below are handled the same way.
            if (options != bar->options)
            {
                bar->options = options;
                IClearLayers(id, PAINT_L9);
            }
            return true;
        }
        case UI_PROGRESS_MSG_SECOND_VALUE:
            if (bar->secondValue != (uint32_t)wparam)
            {
                bar->secondValue = (uint32_t)wparam;
                IClearLayers(id, PAINT_L5);
            }
            return true;
        case UI_PROGRESS_MSG_ARROWS:
            if (bar->arrows != (int32_t)wparam)
            {
                bar->arrows = (int32_t)wparam;
                IClearLayers(id, PAINT_L8);
            }
            return true;
        case UI_PROGRESS_MSG_STAT_SKIN:
            // The count itself is accepted and means "no skin", as for the action bar.
            ASSERT_TEXT(wparam <= UI_CTL_PROGRESS_STAT_SKINS, "skin <= UI_CTL_PROGRESS_STAT_SKINS");
            bar->skin = (uint32_t)wparam;
            IStatSetSource(bar, hdr.styles);
            return true;
        case UI_PROGRESS_MSG_TEAM_COLOR:
            ASSERT_TEXT(wparam <= UI_PROGRESS_COLOR_NONE, "colorId <= COLOR_IDS");
            bar->teamColor = (uint32_t)wparam;
            IStatSetSource(bar, hdr.styles);
            return true;
        case UI_PROGRESS_MSG_REBUILD:
            // Unlike the action bar, bit 0x1 alone rebuilds only the main fill, while 0x2 rebuilds
            // both fill layers. The text lives in layer 8 here, so 0x4 drops that one.
            IClearLayers(id, ((wparam & 0x2) ? PAINT_L4 | PAINT_L5 : 0) |
                                 ((wparam & 0x1) ? PAINT_L4 : 0) | ((wparam & 0x4) ? PAINT_L8 : 0));
            return true;
        default:
            return false;
    }
}

// ---- The shared procedure ---------------------------------------------------------------------

struct ISkin
{
    Rect margins;
    // Chooses a fixed height of 3 scaled units instead of one taken from the text height.
    bool flash;
    bool ownOpacity; // the bar sets its models' alpha itself (message 35)
};

// Common message path of the four skins. It handles class set-up, creation, measuring, ticks and
// draw requests itself and calls the skin's draw and tick functions. Other messages go to the
// skin's message function first and on to the base control if that returns false.
template <typename T>
uintptr_t IProgressProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam,
                        const ISkin& skin, void (*draw)(T*, uint32_t, const CtlProgressDraw&),
                        void (*tick)(T*, float), bool (*message)(T*, const FrameMsgHdr&, uintptr_t))
{
    T* bar = IBarOf<T>(hdr);
    switch (hdr.msgId)
    {
        case FRAME_MSG_CLASS_CREATE:
            ((FrameClassCreateMsg*)wparam)->baseProc = CtlProgress;
            return 0;
        case FRAME_MSG_CLASS_INIT:
            // Taken for the class and given back at its shutdown, so the art is ready before any
            // bar of the class is created.
            IArtAcquire();
            return 0;
        case FRAME_MSG_CLASS_SHUTDOWN:
            IArtRelease();
            return 0;
        case FRAME_MSG_CREATE:
            IBarCreate<T>(hdr);
            if (skin.ownOpacity)
                FrameSetOwnOpacity(hdr.frameId, true);
            return 0;
        case FRAME_MSG_DESTROY:
            IBarDestroy<T>(hdr);
            return 0;
        case FRAME_MSG_GET_INSETS:
            ASSERT_TEXT(lparam, "clientBorder");
            *(Rect*)lparam = skin.margins;
            return 0;
        case FRAME_MSG_MEASURE:
        {
            FrameMsgMeasure* msg = (FrameMsgMeasure*)wparam;
            // The bar takes the full width on offer. With text the height is one line plus 2.
            msg->result = {msg->availableWidth,
                           skin.flash ? 3 * FrameGetScale() : FrameGetTextHeight(hdr.frameId) + 2};
            return 0;
        }
        case FRAME_MSG_UPDATE_TICK:
        {
            // The engine control below stops its own tick when it has no rate: the bar asks
            // for the tick again while it still animates.
            const uintptr_t result = FrameDefProc(hdr, wparam, lparam);
            // The base control has just run and may have destroyed the frame, which deletes the
            // bar. The frame is therefore checked before the bar's fields are read.
            if (bar && FrameIsValid(hdr.frameId) && bar->ticking)
                tick(bar, ((const FrameMsgUpdateTick*)wparam)->step);
            return result;
        }
        // The base control's draw request. The skin builds the layers named in its mask.
        case 92:
            if (bar)
                draw(bar, hdr.styles, *(const CtlProgressDraw*)wparam);
            return 0;
        default:
            if (bar && message(bar, hdr, wparam))
                return 0;
            break;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

// The shared procedure passes styles to the draw function. This wrapper and the next two drop
// them, as only the stat bar draws by style.
void IActionDrawAny(IActionBar* bar, uint32_t, const CtlProgressDraw& d)
{
    IActionDraw(bar, d);
}

void IFillDrawAny(IFillBar* bar, uint32_t, const CtlProgressDraw& d)
{
    IFillDraw(bar, d);
}

void IFlashDrawAny(IFlashBar* bar, uint32_t, const CtlProgressDraw& d)
{
    IFlashDraw(bar, d);
}

} // namespace

float UiCtlProgressEase(float remaining, float duration)
{
    // A zero duration counts as finished, which also avoids the division below.
    if (duration <= 0)
        return 1;
    // Turns time left into progress and then smooths both ends. With 0.05 of 0.2 left, c is 0.75
    // and the result is 0.5625 * 1.5 = 0.84.
    const float c = 1 - remaining / duration;
    return std::clamp(c * c * (3 - 2 * c), 0.0f, 1.0f);
}

uint32_t UiCtlProgressLerpColor(uint32_t oldColor, uint32_t newColor, float remaining)
{
    // Outside the half second one of the two colours is returned exactly as it is, without
    // rounding.
    if (remaining <= 0)
        return newColor;
    if (remaining >= 0.5f)
        return oldColor;
    const float e = UiCtlProgressEase(remaining, 0.5f);
    uint32_t color = 0;
    for (unsigned shift = 0; shift < 32; shift += 8)
    {
        // The four bytes, alpha included, are mixed one by one so that none carries into the next.
        // From 0 to 160 with 0.125 seconds left, the ease is 0.84375 and the byte 135.
        const float a = (float)((oldColor >> shift) & 0xFF);
        const float b = (float)((newColor >> shift) & 0xFF);
        color |= (uint32_t)MathRoundU(a + e * (b - a)) << shift;
    }
    return color;
}

// Lays arrows outward from the centre, past half the text's width, and stops at the first one that
// would cross the rect's edge. The text width is 0 when there is none.
void UiCtlProgressDrawRateArrows(unsigned frameId, unsigned layer, const Rect& rect, int32_t arrows,
                                 float arrowHeight, float textWidth, TArray<HGrModel>* models)
{
    ASSERT_TEXT(layer < FRAME_CONTENT_LAYERS, "layer < FRAME_CONTENT_LAYERS");
    ASSERT_TEXT(arrows != 0, "arrows");
    ASSERT_TEXT(arrowHeight > 0, "arrowHeight > 0");
    ASSERT_TEXT(textWidth >= 0, "textWidth >= 0");
    // The list exists while a skin holds the shared art. Without it nothing is drawn.
    const HFrameImageList list = s_progressArt.rateArrows;
    if (!list)
        return;
    // Keeps the picture's 10 to 16 shape: a height of 16 gives a width of 10.
    const float width = arrowHeight * RATE_ARROW_DIMS.x / RATE_ARROW_DIMS.y;
    const float centre = (rect.x0 + rect.x1) / 2;
    const float y0 = (rect.y0 + rect.y1 - arrowHeight) / 2;
    const unsigned count = (unsigned)std::abs(arrows);
    for (unsigned i = 0; i < count; ++i)
    {
        Rect r;
        if (arrows > 0)
        {
            // In a rect from 0 to 100 with text 40 wide and arrows 10 wide, the arrows begin at
            // 70, 80 and 90. A fourth would end at 110, so it is left out however many were asked
            // for.
            const float x0 = centre + textWidth / 2 + width * (float)i;
            r = {x0, y0, x0 + width, y0 + arrowHeight};
            if (r.x1 > rect.x1)
                break;
        }
        else
        {
            const float x1 = centre - textWidth / 2 - width * (float)i;
            r = {x1 - width, y0, x1, y0 + arrowHeight};
            if (r.x0 < rect.x0)
                break;
        }
        HGrModel model;
        UiAddImage(frameId, r, list, arrows > 0 ? 0 : 1, layer, &model);
        // A caller that passes an array takes over the model's reference and can rotate or fade it
        // later. Otherwise the reference is given up here.
        if (models && model)
            models->Add(model);
        else
            HandleCloseSafe(model);
    }
}

uintptr_t UiCtlProgressActionProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    // The inner margins match the border's size roughly, and the last flag makes the bar apply
    // frame opacity to its models itself.
    static const ISkin s_skin = {{4, 2, 4, 2}, false, true};
    return IProgressProc<IActionBar>(hdr, wparam, lparam, s_skin, IActionDrawAny, IActionTick,
                                     IActionMsg);
}

uintptr_t UiCtlProgressFillProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    static const ISkin s_skin = {{2, 2, 2, 2}, false, false};
    return IProgressProc<IFillBar>(hdr, wparam, lparam, s_skin, IFillDrawAny, IFillTick, IFillMsg);
}

uintptr_t UiCtlProgressFlashProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    // No margins, the fixed low height, and opacity handled by IFlashRecolor.
    static const ISkin s_skin = {{0, 0, 0, 0}, true, true};
    return IProgressProc<IFlashBar>(hdr, wparam, lparam, s_skin, IFlashDrawAny, IFlashTick,
                                    IFlashMsg);
}

uintptr_t UiCtlProgressStatProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    // Built on each call, unlike the static ones above, because the margins depend on the frame's
    // styles: a framed bar has none and the others have 2 on each side.
    const ISkin skin = {(hdr.styles & UI_STAT_STYLE_FRAMED) ? Rect{0, 0, 0, 0} : Rect{2, 2, 2, 2},
                        false, false};
    return IProgressProc<IStatBar>(hdr, wparam, lparam, skin, IStatDraw, IStatTick, IStatMsg);
}
