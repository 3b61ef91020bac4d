// The effect monitor's icons: strip geometry, blinking and the effect icon frame.
#include "Vy/Ui/Hud/GmEffectIcons.h"

#include "Vy/Ui/UiCtlInstance.h"

#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameInput.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Log.h"

#include <algorithm>
#include <cmath>

float GmEffectsIconSize(float width, float height, float limit)
{
    return std::max(1.0f, std::min({width, height, limit}));
}

void GmEffectsLayout(float width, float height, float limit, uint32_t placementBits,
                     unsigned count, std::vector<Rect>* rects)
{
    rects->clear();
    const float s = GmEffectsIconSize(width, height, limit);
    const float x0 = (placementBits & GM_EFFECTS_RIGHT) ? width - s : 0;
    const float stepX = (placementBits & GM_EFFECTS_RIGHT) ? -s : s;
    const float y0 = (placementBits & GM_EFFECTS_LOWER) ? 0 : height - s;
    const float stepY = (placementBits & GM_EFFECTS_LOWER) ? s : -s;
    const bool vertical = height > width;
    const unsigned perLine = (unsigned)std::floor((vertical ? height : width) / s);
    const unsigned lines = (unsigned)std::floor((vertical ? width : height) / s);
    float x = x0, y = y0;
    unsigned inLine = 0;
    for (unsigned i = 0; i < count; ++i)
    {
        rects->push_back({x, y, x + s, y + s});
        if (vertical)
            y += stepY;
        else
            x += stepX;
        if (++inLine >= perLine && lines > 1)
        {
            inLine = 0;
            if (vertical)
            {
                y = y0;
                x += stepX;
            }
            else
            {
                x = x0;
                y += stepY;
            }
        }
    }
}

Vec2 GmEffectsMeasure(float width, float height, float limit, unsigned count)
{
    const float s = GmEffectsIconSize(width, height, limit);
    const bool vertical = height > width;
    // Less than one icon across the lines still holds one line.
    const unsigned lines =
        std::max(1u, (unsigned)std::floor((vertical ? width : height) / s));
    const unsigned perLine = (unsigned)std::floor((vertical ? height : width) / s);
    const unsigned across = std::min(count, lines);
    const unsigned along = perLine > 1 ? (count + lines - 1) / lines : 1;
    if (vertical)
        return {(float)across * s, (float)along * s};
    return {(float)along * s, (float)across * s};
}

bool GmEffectBlink::Start(float duration)
{
    if (!(duration > end - elapsed))
        return false;
    total = std::max(total, duration);
    elapsed = 0;
    end = duration;
    opacity = 1;
    nextBlink = std::max(0.0f, duration - std::clamp(0.2f * duration, 2.0f, 4.0f));
    ticking = true;
    return true;
}

bool GmEffectBlink::Tick(float dt)
{
    if (!ticking)
        return false;
    elapsed += dt;
    if (elapsed > end)
    {
        ticking = false;
        const bool changed = opacity != 0.25f;
        opacity = 0.25f;
        return changed;
    }
    if (elapsed > nextBlink)
    {
        opacity = opacity <= 0.25f ? 1.0f : 0.25f;
        nextBlink += std::clamp((end - nextBlink) * 0.125f, 0.0625f, 0.333f);
        return true;
    }
    return false;
}

namespace
{

constexpr uint32_t EFFECT_ICON_STYLES = 0x300;

struct IEffectIconCreate
{
    uint32_t agentId;
    uint32_t skillId;
};

class CGmEffectIcon : public UiCtlInstance
{
public:
    bool OnControlMsg(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t* result)
    {
        if (hdr.msgId != GM_EFFECT_ICON_MSG_SET_DURATION || !wparam)
            return false;
        SetDuration(*(const float*)wparam);
        *result = 0;
        return true;
    }

    void OnFrameCreate(uintptr_t createParam) override
    {
        const IEffectIconCreate* create = (const IEffectIconCreate*)createParam;
        ASSERT_TEXT(create && create->agentId, "m_agentId");
        ASSERT_TEXT(create->skillId, "m_skillId");
        m_agentId = create->agentId;
        m_skillId = create->skillId;
    }

    void OnFrameTick(const FrameMsgUpdateTick& tick) override
    {
        if (m_blink.Tick(tick.step))
            ApplyOpacity();
        if (!m_blink.ticking)
            FrameUnregisterMsg(m_frameId, FRAME_MSG_UPDATE_TICK);
    }

    void SetDuration(float seconds)
    {
        if (!m_blink.Start(seconds))
            return;
        ApplyOpacity();
        FrameRegisterMsg(m_frameId, FRAME_MSG_UPDATE_TICK);
    }

private:
    // The icon's picture blinks; without one yet the icon itself does.
    void ApplyOpacity()
    {
        const unsigned image = FrameGetChild(m_frameId, 0);
        FrameSetOpacity(image ? image : m_frameId, m_blink.opacity);
    }

    uint32_t m_agentId = 0;
    uint32_t m_skillId = 0;
    GmEffectBlink m_blink;
};

} // namespace

unsigned GmEffectIconCreate(unsigned effectsFrame, uint32_t agent, uint32_t skill, uint32_t styles)
{
    if (!agent || !skill || skill >= 0xFFFFFF)
    {
        LogMsg(LOG_ERROR, "Effect monitor: no icon for skill %u on agent %u", skill, agent);
        return 0;
    }
    const IEffectIconCreate create = {agent, skill};
    return FrameCreate(effectsFrame, EFFECT_ICON_STYLES | styles, CTL_EFFECT_SKILL_FIRST + skill,
                       GmEffectIconProc, (uintptr_t)&create, nullptr);
}

uintptr_t GmEffectIconProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return UiCtlInstance::FrameProc<CGmEffectIcon>(hdr, wparam, lparam);
}
