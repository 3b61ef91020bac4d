/*
 * Turns light groups into three directional lights and keeps them current. EnvLightCreate comes
 * first; each EnvLightUpdate then compares the old group with the new one field by field and sends
 * the differences, so the old group passed in must be the one last sent or the lights go stale.
 * The sun direction is also kept in light->sunDir, from which the sky places its sun quad.
 */
#include "Engine/Map/Environment/EnvLight.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Math.h"
#include "Engine/Gr/GrLight.h"

#include <cmath>
#include <cstring>

namespace
{

const uint8_t s_white[3] = {0xFF, 0xFF, 0xFF};
// A sun intensity of 2 gives the fill light 0.7.
constexpr float ENV_FILL_SHARE = 0.35f;
constexpr float ENV_FILL_TURN = 1.0471976f;

bool ISameColor(const uint8_t a[3], const uint8_t b[3])
{
    return memcmp(a, b, 3) == 0;
}

} // namespace

EnvLightGroup EnvLightGroupOf(const EnvParams& p)
{
    EnvLightGroup g;
    memcpy(g.ambientColor, p.ambientColor, 3);
    g.ambientIntensity = p.ambientIntensity;
    memcpy(g.sunColor, p.sunColor, 3);
    g.sunIntensity = p.sunIntensity;
    g.sunAngle = p.sunAngle;
    return g;
}

// Angle 0 gives (1, 0, 0) and pi / 2 gives (0, 0, 1); y stays 0 at every angle.
Vec3 EnvLightSunDirection(float sunAngle)
{
    return {cosf(sunAngle), 0, sinf(sunAngle)};
}

Vec3 EnvLightFillDirection(const Vec3& v)
{
    // The axis is horizontal and square to the view; straight up or down it is undefined, so the
    // x axis stands in for it.
    float lengthSq = v.y * v.y + v.x * v.x;
    float a = 1, b = 0;
    // The axis is (a, b, e), and the sums below are the general axis-angle rotation with e = 0.
    // View (1, 0, 0) gives the axis (0, -1, 0) and, with c = 0.5 and s = 0.866, the result (-0.5,
    // 0, 0.866).
    const float e = 0;
    if (lengthSq > 0)
    {
        const float inv = MathInvSqrt(&lengthSq);
        a = v.y * inv;
        b = -v.x * inv;
    }
    const float c = cosf(ENV_FILL_TURN), s = sinf(ENV_FILL_TURN), k = 1 - c;
    const Vec3 w = {-v.x, -v.y, -v.z};
    Vec3 d;
    d.x = w.x * (c + k * a * a) + w.y * (s * e + k * a * b) + w.z * (k * e * a - s * b);
    d.y = w.y * (c + k * b * b) + w.x * (k * a * b - s * e) + w.z * (s * a + k * e * b);
    d.z = w.y * (k * e * b - s * a) + w.x * (s * b + k * e * a) + w.z * (c + k * e * e);
    return d;
}

void EnvLightCreate(EnvLight* light, const Rect& mapRect, const EnvLightGroup& g)
{
    light->sunDir = EnvLightSunDirection(g.sunAngle);
    light->sunLight = GrLightCreate(GR_LIGHT_DIRECTIONAL, g.sunColor, g.sunIntensity);
    GrLightSetDirection(light->sunLight, &light->sunDir, 0);
    GrLightSetSecondaryColor(light->sunLight, g.ambientColor, g.ambientIntensity);

    light->fillZone = GrLightZoneCreate(0);
    // No direction is set here, because it depends on the view; EnvLightUpdate supplies it.
    light->fillLight = GrLightCreateInZone(light->fillZone, GR_LIGHT_DIRECTIONAL, s_white, g.sunIntensity * ENV_FILL_SHARE);

    light->sunZone2 = GrLightZoneCreate(GR_LIGHTZONE_EXCLUSIVE);
    light->sunLight2 = GrLightCreateInZone(light->sunZone2, GR_LIGHT_DIRECTIONAL, g.sunColor, g.sunIntensity);
    GrLightSetDirection(light->sunLight2, &light->sunDir, 0);
    GrLightSetSecondaryColor(light->sunLight2, g.ambientColor, g.ambientIntensity);

    GrLightZoneSetPartition(HGrLightZone(), &mapRect, 32);
}

void EnvLightFree(EnvLight* light)
{
    HandleCloseSafe(light->sunLight);
    HandleCloseSafe(light->fillZone);
    HandleCloseSafe(light->fillLight);
    HandleCloseSafe(light->sunZone2);
    HandleCloseSafe(light->sunLight2);
    *light = EnvLight();
}

void EnvLightUpdate(EnvLight* light, const Vec3& view, const EnvLightGroup& o, const EnvLightGroup& n)
{
    // Stored before the light check, so the direction is right for the sky even when there are no
    // lights.
    light->sunDir = EnvLightSunDirection(n.sunAngle);
    if (!light->sunLight)
        return;
    if (!ISameColor(n.sunColor, o.sunColor) || n.sunIntensity != o.sunIntensity)
    {
        GrLightSetColor(light->sunLight, n.sunColor, n.sunIntensity);
        GrLightSetColor(light->sunLight2, n.sunColor, n.sunIntensity);
        // The fill light's intensity derives from the sun's, so it has to be sent in this branch
        // too.
        GrLightSetColor(light->fillLight, s_white, n.sunIntensity * ENV_FILL_SHARE);
    }
    if (!ISameColor(n.ambientColor, o.ambientColor) || n.ambientIntensity != o.ambientIntensity)
    {
        GrLightSetSecondaryColor(light->sunLight, n.ambientColor, n.ambientIntensity);
        GrLightSetSecondaryColor(light->sunLight2, n.ambientColor, n.ambientIntensity);
    }
    if (n.sunAngle != o.sunAngle)
    {
        GrLightSetDirection(light->sunLight, &light->sunDir, 0);
        GrLightSetDirection(light->sunLight2, &light->sunDir, 0);
    }
    const Vec3 fill = EnvLightFillDirection(view);
    GrLightSetDirection(light->fillLight, &fill, 0);
}

HGrLightZone EnvLightSelectZone(EnvLight* light, unsigned zone)
{
    switch (zone)
    {
    case 0:
        GrLightZoneResetCurrent();
        return HGrLightZone();
    case 1:
        GrLightZoneSetCurrent(light->fillZone);
        return light->fillZone;
    case 2:
        GrLightZoneSetCurrent(light->sunZone2);
        return light->sunZone2;
    // After the assertion the current zone is left as it was.
    default:
        ASSERT_FAIL("No valid case for switch variable 'zone'");
        return HGrLightZone();
    }
}
