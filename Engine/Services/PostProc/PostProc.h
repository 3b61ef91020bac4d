// Post-processing: how the 3-D scene reaches the screen. Each frame the manager either draws the
// model list straight into the back buffer or renders it into off-screen surfaces and runs a
// chain of full-screen passes over them: ambient occlusion, motion blur, bloom (a quarter-size
// blur or a chain of halving levels), saturation and tint, a wave distortion and edge smoothing,
// then an overlay list on top. Game code animates the effects through critically damped springs
// (fades and targets below) that take effect at the next PostProcUpdate.
//
// Surfaces are render-target textures sized from the back buffer (device metrics 10 and 11),
// re-created when it changes size and re-verified after a device reset; a pass binds its
// destination only when it differs from the bound one. Each pass draws one cached model (a unit
// quad, or a 40 x 40 grid for the distortion) with a built-in material whose shader reads the
// constants the pass sets; pass models are rebuilt only when their material or textures change.
//
// Costs: per frame, a handful of constant sets and one draw per pass (O(passes)); surfaces and
// pass models are made on first use. Failure: a surface that cannot be bound releases every
// surface and every frame is then drawn directly until PostProcInit runs again. Small back
// buffers: a bloom chain needs one level, so buffers too small for one (diagonal below about 226
// pixels) blur at quarter size instead. Programming errors (a surface bound while surfaces are
// re-made, copying the back buffer into a surface of another size) are assertions.
//
// Threads: the drawing thread only; nothing is locked.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Handles.h"

// Effect bits (requested, supported, enabled and per-frame masks).
enum : uint32_t
{
    POST_EFFECT_BLOOM = 0x01,
    POST_EFFECT_BLOOM_HD = 0x02,
    POST_EFFECT_OVERLAY = 0x04,
    POST_EFFECT_MOTION_BLUR = 0x08,
    POST_EFFECT_COLOR = 0x10,
    POST_EFFECT_FXAA = 0x20,
    POST_EFFECT_SSAO = 0x40,
};

// Surfaces by number; 0 and 1 are the back buffer and its depth (no texture).
enum : uint32_t
{
    POST_SURFACE_BACK_BUFFER = 0,
    POST_SURFACE_BACK_BUFFER_DEPTH = 1,
    POST_SURFACE_HALF_A = 2,
    POST_SURFACE_HALF_B = 3,
    POST_SURFACE_QUARTER_A = 4,
    POST_SURFACE_QUARTER_B = 5,
    POST_SURFACE_SCENE = 6,
    POST_SURFACE_FULL_B = 7,
    POST_SURFACE_DEPTH = 8,
    POST_SURFACES = 9,
};

// ---- The manager ------------------------------------------------------------------------------

// Enables the requested effects the device supports (capability metric 19, video memory metric
// 25) and prepares their surfaces.
void PostProcSetEnabled(uint32_t requested);
void PostProcShutdown();
uint32_t PostProcIsInitialised();
uint32_t PostProcGetEnabled();
void PostProcResetEffects();
// Everything back to the start, surfaces and pass models released (tests).
void PostProcResetForTests();

void PostProcSetBloom(float amount, int addSmooth);
// colour: ARGB; its red, green and blue bytes become the tint colour.
void PostProcSetTintBase(float tintAmount, uint32_t color, float saturation);
void PostProcFadeIn(float seconds);
void PostProcFadeOut(float seconds); // 0: at once
void PostProcSetBloomTarget(float amount);
void PostProcSetDistortionTarget(float amplitude, float frequency, float speed);
void PostProcSetMotionBlurTarget(float amount, float second);
void PostProcSetTintTarget(float tintAmount, uint32_t color, float saturation);

// Advances the springs by dt seconds and computes the frame's values and effect bits.
void PostProcUpdate(float dt);

// What the last update gave (tests and the environment).
struct PostProcFrameValues
{
    float bloom;
    float motion[2];     // amount, second value
    float color[2];      // tint amount, saturation
    float tintColor[3];  // red, green, blue 0..1
    uint32_t effects;    // effect bits
    uint32_t activeFades; // 1 bloom, 2 distortion, 4 motion blur, 8 colour
    float master;        // master fade, current value
};
PostProcFrameValues PostProcGetFrameValues();

// Draws the frame: the models (the list may gain the fallback bloom quad) and the overlay list
// (null or empty for none); clearColor non-zero clears colour as well as depth.
void PostProcRenderFrame(TArray<HGrModel>* models, const TArray<HGrModel>* overlay, int clearColor,
                         const uint32_t* clearValue);

// The number of halving levels of the bloom chain for a back buffer: the nearest integer to
// ln(diagonal x 0.021875 / 3); 0 or less for diagonals below about 226 pixels.
int PostProcBloomLevels(uint32_t width, uint32_t height);

// ---- Surfaces and passes -----------------------------------------------------------------------

// Creates the quad, ORs `surfaceMask` (bit 1 << number) into the surfaces to make, makes them and
// registers the constant names.
void PostProcInit(uint32_t surfaceMask);
void PostProcRelease();
// Re-makes the surfaces when the back buffer changed size or the device was reset; 0 when they
// cannot be made (every frame is then drawn directly).
int PostProcEnsureSurfaces();
HGrTexture PostProcGetSurface(uint32_t number);
void PostProcGetSurfaceDims(uint32_t number, uint32_t* width, uint32_t* height);

void PostProcBeginScene(uint32_t color, uint32_t depth, uint32_t clearFlags, const uint32_t* clearValue);
void PostProcDrawModels(uint32_t color, uint32_t depth, unsigned count, const HGrModel* models,
                        uint32_t drawFlags);
void PostProcEndTargets();

// From the back buffer (0) the device copies; 0 when it cannot (some back ends have no copy).
int PostProcCopy(uint32_t source, uint32_t dest);
void PostProcPassDownsample4(uint32_t source, uint32_t dest);
void PostProcPassBlur1(uint32_t source, uint32_t dest, float scale);
void PostProcPassBlur2(uint32_t source, uint32_t dest, float scale);
// Level dims (w, h): the size of the image in the top-left corner of the source.
void PostProcPassBloomDown(uint32_t source, uint32_t dest, uint32_t w, uint32_t h, int first);
void PostProcPassBloomUp(uint32_t source, uint32_t dest, uint32_t w, uint32_t h);
void PostProcPassBloom(uint32_t scene, uint32_t bloom, uint32_t dest, float amount);
void PostProcPassBloomSmooth(uint32_t scene, uint32_t bloom, uint32_t dest, float amount);
void PostProcPassBloomSaturation(uint32_t scene, uint32_t bloom, uint32_t dest, float amount, float saturation);
void PostProcPassBloomTint(uint32_t scene, uint32_t bloom, uint32_t dest, float amount, float tintAmount,
                           float saturation, const float tintColor[3]);
void PostProcPassDistortion(uint32_t scene, uint32_t bloom, uint32_t dest, float amount, float tintAmount,
                            float saturation, const float tintColor[3], float amplitude, float frequency,
                            float phase);
void PostProcPassMotionBlur(uint32_t source, uint32_t dest, float amount, float second);
void PostProcPassTransfer(uint32_t source, uint32_t dest, float amount);
void PostProcPassSsao(uint32_t source, uint32_t dest);
void PostProcPassFxaa(uint32_t source, uint32_t dest);
