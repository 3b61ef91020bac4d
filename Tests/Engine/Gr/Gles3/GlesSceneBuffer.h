// The golden scenes of GlesScenes.h as one command stream for a back end's entry: the fake
// core's textures, geosets, materials, models and frustums of the scenes, then lights, uploads of
// 2D, cube and render-target textures, and every scene drawn with stage-shader batches (geosets and
// a dynaset; alpha test, fog, a directional light, point lights, height haze, skinning, a texture
// transform, rendering into a texture and sampling it), each frame read back with command 16.
#pragma once

#include "Tests/Engine/Gr/Gles3/GlesFixture.h"

// Gives the fake core (GlesFixture.h) what the scenes use.
void GlesSceneBufferSetUp();
// Appends the scenes to a stream that opened the device and applied its changes; each frame read
// back goes onto *frames. Answers the number of draw records written.
unsigned GlesSceneBufferWrite(CDdiWriter* w, std::vector<GlesPixels>* frames);
// Clears and draws the textured scene (GLES_SCENE_TEXTURED_LINEAR) from the quad's geoset or from
// its dynaset, fog and haze off.
void GlesSceneBufferDrawTextured(CDdiWriter* w, bool dynaset = false);
// Every frame against its golden picture.
void GlesSceneBufferExpect(const std::vector<GlesPixels>& frames);
