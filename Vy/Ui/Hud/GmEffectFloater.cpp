// The effect floater: keyed tracks and the frame that plays them.
#include "Vy/Ui/Hud/GmEffectFloater.h"

#include "Vy/Ui/UiCtlInstance.h"
#include "Vy/Ui/UiDraw.h"

#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameInput.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrTransform.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Handle.h"

#include <algorithm>
#include <cmath>

// Plays a short animation of one image from three keyed tracks. On creation the frame copies the
// keys into its tracks and takes the longest as its duration; each tick then advances the time,
// evaluates the tracks and clears the content, and painting turns the latest values into the
// model's transform and colour. At the end the ticks stop and the parent is told once. Easing
// belongs to the key being approached, not the one being left. GmFloaterMonitorCreate fills a
// creation record from the fixed tables here.
float GmFloaterEase(uint32_t kind, float p, float v, float t)
{
    switch (kind)
    {
        case GM_EASE_LINEAR: return p + (v - p) * t;
        case GM_EASE_IN: return p + (v - p) * t * t * t;
        case GM_EASE_OUT: return p + (v - p) * std::pow(t, 0.3333333f);
        default: return p;
    }
}

void GmFloaterTrack::Load(const GmFloaterKey* keys, unsigned count)
{
    ASSERT_TEXT(keys && count, "track && keys");
    m_keys.clear();
    // Relative times are summed into absolute ones, so keys at 0, 0.2 and 0.3 end up at 0, 0.2 and
    // 0.5. Times must not be negative, as the search in Evaluate needs them in ascending order.
    float at = 0;
    for (unsigned i = 0; i < count; ++i)
    {
        if (i)
            at += keys[i].time;
        // A single value goes into x with y 0, which lets both kinds of track share one Evaluate.
        m_keys.push_back({at, keys[i].kind, {keys[i].value, 0}});
    }
}

void GmFloaterTrack::Load(const GmFloaterPointKey* keys, unsigned count)
{
    ASSERT_TEXT(keys && count, "track && keys");
    m_keys.clear();
    float at = 0;
    for (unsigned i = 0; i < count; ++i)
    {
        if (i)
            at += keys[i].time;
        m_keys.push_back({at, keys[i].kind, {keys[i].x, keys[i].y}});
    }
}

Vec2 GmFloaterTrack::Evaluate(float time) const
{
    if (m_keys.empty())
        return {0, 0};
    // The last key at or before the time.
    const auto after = std::upper_bound(m_keys.begin(), m_keys.end(), time,
                                        [](float t, const IKey& key) { return t < key.time; });
    // Besides holding the first value for earlier times, this keeps `after - 1` below inside the
    // vector. Where several keys share a time, the search lands past the last of them, so that one
    // wins.
    if (after == m_keys.begin())
        return m_keys.front().value;
    if (after == m_keys.end())
        return m_keys.back().value;
    const IKey& prev = *(after - 1);
    const IKey& next = *after;
    const float span = next.time - prev.time;
    // In the effects scale track at 0.25 s, the keys at 0.2 and 0.5 give t = 1/6; cubed by
    // GM_EASE_IN, it moves 1.6 only to about 1.597.
    const float t = span > 0 ? (time - prev.time) / span : 1;
    return {GmFloaterEase(next.kind, prev.value.x, next.value.x, t),
            GmFloaterEase(next.kind, prev.value.y, next.value.y, t)};
}

namespace
{

const GmFloaterKey MONITOR_OPACITY[] = {{0, 0, 0}, {0.2f, GM_EASE_OUT, 1.0f}};
const GmFloaterPointKey MONITOR_POSITION[] = {{0, 0, 0.5f, 0.5f}};
// Both scale tracks swell until 0.2 s and settle at 1 by 0.5 s, which makes them the longest track
// and so sets the animation's length.
const GmFloaterKey MONITOR_SCALE_EFFECTS[] = {
    {0, 0, 0.25f}, {0.2f, GM_EASE_OUT, 1.6f}, {0.3f, GM_EASE_IN, 1.0f}};
const GmFloaterKey MONITOR_SCALE_OTHER[] = {
    {0, 0, 0.25f}, {0.2f, GM_EASE_OUT, 4.0f}, {0.3f, GM_EASE_IN, 1.0f}};

class CGmFloater : public UiCtlInstance
{
public:
    ~CGmFloater() override { HandleCloseSafe(m_model); }

    void OnFrameCreate(uintptr_t createParam) override
    {
        const GmFloaterCreate* create = (const GmFloaterCreate*)createParam;
        ASSERT_TEXT(create, "msg.createParam");
        ASSERT_TEXT(create->rect.x1 >= create->rect.x0 && create->rect.y1 >= create->rect.y0,
                    "MathRectIsValid(rect)");
        // The floater owns this duplicate and closes it in its destructor. A null model passes
        // here but asserts once the image layer is painted.
        m_model = create->model ? HandleDuplicate(create->model) : HGrModel{};
        m_rect = create->rect;
        m_baseSize = create->baseSize;
        // The tracks copy the keys, so the arrays need to live only until creation ends.
        m_opacity.Load(create->opacityKeys, create->opacityCount);
        m_position.Load(create->positionKeys, create->positionCount);
        m_scale.Load(create->scaleKeys, create->scaleCount);
        // A track of one key has length 0. If all three do, the first tick already finishes the
        // animation.
        m_duration = std::max({0.0f, m_opacity.Length(), m_position.Length(), m_scale.Length()});
        FrameSetMouseFlags(m_frameId, 0, 0xFFFFFFFF);
        FrameRegisterMsg(m_frameId, FRAME_MSG_UPDATE_TICK);
        // Evaluating now gives a paint that comes before the first tick the values of time 0.
        Evaluate();
    }

    void OnFrameTick(const FrameMsgUpdateTick& tick) override
    {
        if (m_done)
            return;
        // Holding the time at the duration makes the last picture show the tracks' final values
        // however long the step was.
        m_time = std::min(m_time + tick.step, m_duration);
        Evaluate();
        FrameClearContent(m_frameId);
        if (m_time >= m_duration)
        {
            // The floater is marked done and its ticks are stopped before the parent hears of it.
            // Keep the notification last: nothing here touches the object afterwards, whatever the
            // parent does in response.
            m_done = true;
            FrameUnregisterMsg(m_frameId, FRAME_MSG_UPDATE_TICK);
            FrameNotifyParent(m_frameId, GM_FLOATER_NOTIFY_DONE, 0, 0);
        }
    }

    void OnFramePaint(const FrameMsgContent& paint) override
    {
        // 0x20 is the bit of layer 5, GM_FLOATER_LAYER, to which the model is added below.
        if (!(paint.layers & 0x20))
            return;
        ASSERT_TEXT(m_model, "m_image.model");
        Vec2 size = {m_scaleValue * m_baseSize.x, m_scaleValue * m_baseSize.y};
        Vec2 position = m_positionValue;
        if (FrameTestStyles(m_frameId, GM_FLOATER_STYLE_FRACTIONS))
        {
            // A position of 0.5 in a client area 64 wide becomes 32.
            size = {size.x * paint.clientWidth, size.y * paint.clientHeight};
            position = {position.x * paint.clientWidth, position.y * paint.clientHeight};
        }
        const float w = m_rect.x1 - m_rect.x0, h = m_rect.y1 - m_rect.y0;
        // An image rect without width or height gives scale 0 instead of a division by zero, and
        // the test below then skips the drawing.
        const float sx = w > 0 ? size.x / w : 0, sy = h > 0 ? size.y / h : 0;
        if (!(sx > 0 && sy > 0))
            return; // nothing to show at no size
        // The order of these calls matters: the image's centre is brought to the origin, scaled
        // there and then moved to the position, so the image swells about its own centre.
        GrTransformSetIdentity(GR_TRANSFORM_WORLD);
        GrTransformTranslate(GR_TRANSFORM_WORLD, {position.x, position.y, 0});
        GrTransformScaleVector(GR_TRANSFORM_WORLD, {sx, sy, 1});
        GrTransformTranslate(GR_TRANSFORM_WORLD, {-(m_rect.x0 + w / 2), -(m_rect.y0 + h / 2), 0});
        GrModelSetTransform(m_model, 0);
        const float alpha = std::clamp(m_opacityValue, 0.0f, 1.0f);
        // An opacity of 0.5 rounds to 128 in the top byte; the white below it leaves the image's
        // colours unchanged.
        GrModelSetColor(m_model, ((uint32_t)std::lround(alpha * 255) << 24) | 0xFFFFFF);
        UiAddModels(m_frameId, 1, &m_model, GM_FLOATER_LAYER);
    }

    float m_time = 0;
    float m_opacityValue = 0;
    Vec2 m_positionValue = {0, 0};
    float m_scaleValue = 0;

private:
    void Evaluate()
    {
        m_opacityValue = m_opacity.Evaluate(m_time).x;
        m_positionValue = m_position.Evaluate(m_time);
        m_scaleValue = m_scale.Evaluate(m_time).x;
    }

    HGrModel m_model = {};
    Rect m_rect = {0, 0, 0, 0};
    Vec2 m_baseSize = {1, 1};
    GmFloaterTrack m_opacity, m_position, m_scale;
    float m_duration = 0;
    bool m_done = false;
};

} // namespace

uintptr_t GmEffectFloaterProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return UiCtlInstance::FrameProc<CGmFloater>(hdr, wparam, lparam);
}

// The counts 2, 1 and 3 must match the tables above. The position of 0.5, 0.5 is the frame's
// middle only with GM_FLOATER_STYLE_FRACTIONS.
void GmFloaterMonitorCreate(HGrModel model, const Rect& rect, bool effects, GmFloaterCreate* out)
{
    *out = {model, rect, {1, 1}, MONITOR_OPACITY, 2, MONITOR_POSITION, 1,
            effects ? MONITOR_SCALE_EFFECTS : MONITOR_SCALE_OTHER, 3};
}
