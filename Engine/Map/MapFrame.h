// The map's frame: one update call moves every component to the new camera and time, then the
// render calls collect the models of the water reflection and of the main scene, which the
// caller draws; a third draws the map from another camera into a texture (the loading screen).
//
// Update order: map sounds, view direction, environment, water height and shore, visibility
// (whose water flag says whether water is in view), the first update's all-visible bitmaps and
// device reset, lighting of terrain and shore, terrain, props and zones views, the sound
// listener (at the eye in cinematics, else at most 360 units from the target toward the eye),
// and the overlays' dirty mark when the camera moved. Collected model handles are borrowed from
// their components (the arrays hold no references).
//
// Called only on the thread of the client's event context, between MapCreate and MapDestroy.
#pragma once

#include "Engine/Gr/Img/ImgFmt.h"
#include "Engine/Map/MapComponent.h"

constexpr float MAP_LISTENER_DISTANCE = 360.0f;

void MapUpdate(float elapsed, const Vec3& eye, const Vec3& target, const Vec3& up, Vec3* viewDirection);
void MapRenderReflection(float elapsed, unsigned extraCount, const HGrModel* extra);
// other: the caller's models that the props also feed (may be null); clear and clearColor are
// asked together (ARGB).
void MapRenderScene(float elapsed, TArray<HGrModel>* models, TArray<HGrModel>* other, bool* clear,
                    uint32_t* clearColor);
// Without a render target the models go to the frame renderer (MapRegisterFrameRender).
void MapRenderView(const Vec3& eye, const Vec3& target, const Vec3& up, HGrTexture renderTarget);
void MapTogglePathOverlay();
// Scales a byte mask (0 or 1 per cell) into 5-6-5 pixels of a power-of-two image at least as
// large: the red field holds the coverage, 0 to 15.
void MapScaleMask(Coord2u sourceDims, const uint8_t* source, Coord2u destDims, uint16_t* dest);

// How MapRenderView draws its models without a render target (the post-processing frame render
// when it exists); the default clears the back buffer and draws them.
using MapFrameRenderProc = void (*)(unsigned count, const HGrModel* models, bool clear, uint32_t clearColor);
void MapRegisterFrameRender(MapFrameRenderProc render);
