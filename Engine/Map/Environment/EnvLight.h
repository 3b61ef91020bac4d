// The environment's lights: the sun in the default light zone, a copy of the sun in zone 2 and a
// white fill light following the camera in zone 1, all directional. The map renderer selects a
// zone before it draws a class of objects.
//
// Colours and the sun direction reach the graphics core only when they change; the fill light's
// direction follows the view every frame. A vertical view direction (no horizontal part) turns
// the fill light about the x axis. The map's thread only.
#pragma once

#include "Engine/Map/Environment/Env.h"

void EnvLightCreate(EnvLight* light, const Rect& mapRect, const EnvLightGroup& group);
void EnvLightFree(EnvLight* light);
// Once a frame with the view direction and the light groups of the last and of this frame.
void EnvLightUpdate(EnvLight* light, const Vec3& viewDirection, const EnvLightGroup& old, const EnvLightGroup& now);
// (cos angle, 0, sin angle).
Vec3 EnvLightSunDirection(float sunAngle);
// The fill light's direction for a view direction: the reversed view turned by pi / 3 about the
// horizontal axis square to it.
Vec3 EnvLightFillDirection(const Vec3& viewDirection);
// 0 the default zone, 1 the fill zone, 2 the second sun zone; any other zone asserts.
HGrLightZone EnvLightSelectZone(EnvLight* light, unsigned zone);
// The light group of a record.
EnvLightGroup EnvLightGroupOf(const EnvParams& params);
