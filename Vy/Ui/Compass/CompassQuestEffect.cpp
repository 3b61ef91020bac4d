// The quest objective's flash: its animation and its frame.
#include "Vy/Ui/Compass/CompassQuestEffect.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Math.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameInput.h"
#include "Engine/Gr/GrGeoset.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrTransform.h"
#include "Vy/Ui/UiDraw.h"

#include <algorithm>
#include <cmath>

namespace
{

// The number goes to UiAddModels and its bit, 1 << 4 = 0x10, is what the paint handler tests, so
// both must keep using this constant.
constexpr unsigned QUEST_EFFECT_LAYER = 4;
constexpr float QUEST_EFFECT_PI = 3.14159265358979f;

// Builds one ring as a textured quad: corners from the effect's last step, colour on the model.
// The material stays the caller's, which draws both rings with it.
void IAddRing(unsigned frameId, const CompassQuestEffect& effect, unsigned ring, Vec2 centre, HGrMaterial material)
{
    Vec2 corners[4];
    effect.Corners(ring, centre, corners);
    struct
    {
        float x, y, z, u, v;
    } vertices[4];
    // Corner 0 is (-1, -1), so v runs against y: the low edge takes v = 1 and the high edge v = 0.
    const Vec2 uv[4] = {{0, 1}, {1, 1}, {0, 0}, {1, 0}};
    for (unsigned i = 0; i < 4; ++i)
        vertices[i] = {corners[i].x, corners[i].y, 0, uv[i].x, uv[i].y};
    // Both triangles wind the same way and share the edge between corners 1 and 2.
    const uint16_t indices[6] = {0, 2, 1, 1, 2, 3};
    const HGrGeoset geoset = GrGeosetCreate(4, (GrFvf)(GR_FVF_POSITION | GR_FVF_TEXCOORD0), vertices, 6, indices, 0);
    HGrModel model = GrModelCreate(1, &geoset, &material, nullptr, nullptr);
    // Closed before the model is tested, so the geoset's handle is released on the failing path
    // too.
    HandleCloseSafe(geoset);
    if (!model)
        return;
    GrModelSetColor(model, effect.colour);
    GrTransformSetIdentity(GR_TRANSFORM_WORLD);
    GrModelSetTransform(model, 0);
    GrModelSetLayer(model, 6);
    UiAddModels(frameId, 1, &model, QUEST_EFFECT_LAYER);
    HandleClose(model);
}

} // namespace

void CompassQuestEffect::Step(float seconds)
{
    elapsed += seconds;
    // Only the copy is capped: the curves below stop at their end values, while `elapsed` must run
    // past the limit for Done, which compares with a strict greater-than.
    const float e = std::min(elapsed, COMPASS_QUEST_EFFECT_SECONDS);
    // The spring is sent to full size for the first half and to almost nothing for the second; the
    // size itself follows with the spring's delay.
    size.target = e < 0.5f ? 1.0f : 0.0001f;
    UiSmoothDampStep(&size, seconds);
    // Fades in over the first tenth and out over the last. At e = 0.05 this is 0.5, then 0.425
    // after the 0.85 factor, which gives alpha 108.
    float opacity = e <= 0.1f ? e / 0.1f : e <= 0.9f ? 1.0f : 1.0f - (e - 0.9f) / 0.1f;
    opacity = std::clamp(opacity, 0.0f, 1.0f) * 0.85f;
    colour = (MathFloorU(opacity * 255) << 24) | 0xFF8019u;
    halfSize[0] = scale * size.current;
    halfSize[1] = scale * size.current * 1.65f;
    // A turn about -z is the opposite turn in the frame's plane.
    turn[0] = 0.9f * QUEST_EFFECT_PI * e;
    // At the end of the second the first ring has turned 162 degrees one way and this one 270
    // degrees the other.
    turn[1] = -1.5f * QUEST_EFFECT_PI * e;
}

void CompassQuestEffect::Corners(unsigned ring, Vec2 centre, Vec2 out[4]) const
{
    // `h` is half a side, so a corner lies h times the square root of 2 from the centre, whatever
    // the turn.
    const float c = std::cos(turn[ring]), s = std::sin(turn[ring]), h = halfSize[ring];
    const Vec2 unit[4] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
    for (unsigned i = 0; i < 4; ++i)
        out[i] = {centre.x + h * (unit[i].x * c - unit[i].y * s), centre.y + h * (unit[i].x * s + unit[i].y * c)};
}

uintptr_t CompassQuestEffectProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    CompassQuestEffect* effect = hdr.param ? (CompassQuestEffect*)*hdr.param : nullptr;
    switch (hdr.msgId)
    {
        case FRAME_MSG_CREATE:
        {
            ASSERT_TEXT(!effect, "!obj");
            effect = new CompassQuestEffect;
            // wparam points to the create parameter, which is itself a pointer to the scale; the
            // float is copied here, so it need not outlive the creation.
            const uintptr_t param = wparam ? *(const uintptr_t*)wparam : 0;
            if (param)
                effect->scale = *(const float*)param;
            *hdr.param = (uintptr_t)effect;
            // The prepare message is what drives Step; without it the flash would neither move nor
            // end.
            FrameRegisterMsg(hdr.frameId, FRAME_MSG_PREPARE);
            FrameSetMouseFlags(hdr.frameId, 0, 0xFFFFFFFF);
            return 0;
        }
        case FRAME_MSG_DESTROY:
            delete effect;
            *hdr.param = 0;
            return 0;
        case FRAME_MSG_PAINT:
        {
            const FrameMsgContent& paint = *(const FrameMsgContent*)wparam;
            if (!effect || !(paint.layers & (1u << QUEST_EFFECT_LAYER)))
                return 0;
            char16_t name[UI_ART_NAME_CHARS];
            const HGrMaterial material = FrameArtMaterial(UiArtName(COMPASS_QUEST_EFFECT_ART, name), UI_ART_OP, 0);
            const Vec2 centre = {paint.clientWidth / 2, paint.clientHeight / 2};
            for (unsigned ring = 0; ring < 2; ++ring)
                IAddRing(hdr.frameId, *effect, ring, centre, material);
            // Released once, after both rings have used it.
            HandleCloseSafe(material);
            return 0;
        }
        case FRAME_MSG_PREPARE:
            if (!effect)
                return 0;
            // A long gap counts as one second at most. Even from 0 that leaves `elapsed` at
            // exactly 1, not yet done, so the frame goes at the next step.
            effect->Step(wparam ? std::min(*(const float*)wparam, 1.0f) : 0.0f);
            // The destroy message deletes the effect, so nothing may touch it after this branch.
            // Otherwise the content is cleared so that the rings are painted again with the new
            // values.
            if (effect->Done())
                FrameDestroy(hdr.frameId);
            else
                FrameClearContent(hdr.frameId);
            return 0;
        case FRAME_MSG_HIT_TEST_CLIENT:
            ((FrameMsgHitTest*)wparam)->result = 0;
            return 0;
        default:
            return FrameDefProc(hdr, wparam, lparam);
    }
}
