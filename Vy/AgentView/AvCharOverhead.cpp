// The overhead bar's geometry and the target pointer's clock.
#include "Vy/AgentView/AvChar.h"

#include <algorithm>
#include <cmath>

namespace
{

float s_pointerPhase;

constexpr float kBarLength = 27, kBarHalfHeight = 1.5f;
constexpr float kUsable = 252.0f / 256.0f; // of the texture's width
constexpr float kRowHeight = 0.21875f;     // one row of the texture without its borders

} // namespace

void AvCharWriteBarQuad(float* vertices, unsigned quad, float start, float texStart, float length,
                        unsigned secondRow, unsigned firstRow)
{
    const float y0 = kBarLength * start - kBarLength / 2, y1 = y0 + kBarLength * length;
    const float u1 = kUsable * texStart + 2.0f / 256, u2 = kUsable * start + 2.0f / 256, du = kUsable * length;
    const float v1 = (32.0f * firstRow + 2) / 128, v2 = (32.0f * secondRow + 2) / 128;
    float* v = vertices + quad * 4 * AV_CHAR_BAR_VERTEX_FLOATS;
    for (unsigned corner = 0; corner < 4; ++corner, v += AV_CHAR_BAR_VERTEX_FLOATS)
    {
        const bool end = corner >= 2, low = corner & 1;
        v[0] = 0;
        v[1] = end ? y1 : y0;
        v[2] = low ? -kBarHalfHeight : kBarHalfHeight;
        v[3] = u1 + (end ? du : 0);
        v[4] = v1 + (low ? kRowHeight : 0);
        v[5] = u2 + (end ? du : 0);
        v[6] = v2 + (low ? kRowHeight : 0);
    }
}

void AvCharBuildBar(float* vertices, float fill, unsigned style)
{
    const float cap = fill >= 2.0f / 63 ? 1.0f / 63 : fill / 2;
    AvCharWriteBarQuad(vertices, 0, 0, 0, cap, style, 2);
    AvCharWriteBarQuad(vertices, 1, cap, cap, fill - 2 * cap, style, 2);
    AvCharWriteBarQuad(vertices, 2, fill - cap, 1 - cap, cap, style, 2);
    AvCharWriteBarQuad(vertices, 3, fill, fill, 1 - fill, style, 3);
}

void AvCharAdvancePointerPhase(float seconds)
{
    s_pointerPhase = std::fmod(s_pointerPhase + 8 * seconds, 2 * (float)M_PI);
}

float AvCharPointerPhase()
{
    return s_pointerPhase;
}

float CAvChar::GetVisibleHealth() const
{
    const AvCharStat& health = m_dataVisible.stats[AV_CHAR_STAT_HEALTH];
    return std::min(health.limit, health.value);
}
