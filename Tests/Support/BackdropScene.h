// The pregame's backdrop scenes on small made-up models: for each of the four scenes, a box of one
// flat colour in every model file the scene draws (its landscape, sky, pedestal, the model at the
// stand point and its decoration), the stand point where the landscape says, and the camera the
// scene gets: the first scene's login camera from its camera model, the others the character
// selection's camera around the stand point. The pregame's GLES test draws each scene through the
// client (the model files, the scene, the pregame camera, the OpenGL ES 3 back end); the reference
// program Tools/GlesGolden/MakeBackdropGoldens draws the same boxes with raw OpenGL ES from these
// values. Header-only, standard C++ alone.
//
// World axes as the map has them: z grows downward (the ground lies at z = 0, things above it at
// negative z). The models' material shows its texture as it stands, whatever the lights, so each
// box shows its colour. Models the scene makes with the model flag 0x80 (every model of the first
// two scenes, and every scene's sky) are drawn out of the fog; the others mix their colour with
// the scene's fog colour linearly over view depth, none of it before the fog's near distance, all
// of it at its far one. The scene clears to its fog colour. Birds are left out: each bird's size
// is random.
#pragma once

#include <cstdint>

namespace backdropscene
{

constexpr unsigned WIDTH = 160, HEIGHT = 120;

// A model file of one box from lo to hi (model axes) in one colour (ARGB). A model that the scene
// places at the stand point has its origin there, turned to the stand's heading: its box is square
// round the origin, so any quarter turn shows it alike.
struct Box
{
    uint32_t file;
    float lo[3], hi[3];
    uint32_t argb;
};

// The selection camera: pitch 0.0190058, distance 100, yaw 0, looking at the point 35 above the
// stand point (a framed character of the default height 70, shorter than the visible span, is
// framed at half its height), the eye on +y of it; the field of view 1.308997 is a diagonal one at
// the frame's reference aspect 4:3, turned into a vertical one (the scene does not lock the
// camera). The first scene's login camera: its camera model's position p and field of view; the
// eye is -p, looking along -y; the field of view is turned into a horizontal one (the scene locks
// the camera). Both have the far plane 48000; the near plane lies at far / 1024.
constexpr float SELECT_PITCH = 0.0190058f;
constexpr float SELECT_DISTANCE = 100;
constexpr float SELECT_HEIGHT = 35;
constexpr float SELECT_FOV = 1.308997f;
constexpr float FOV_REFERENCE_ASPECT = 4.0f / 3.0f;
constexpr float FAR = 48000;

constexpr unsigned MAX_BOXES = 8;

struct Scene
{
    const char* name;    // the golden picture's file name
    uint32_t preference; // the "PregameScene" value
    uint32_t fogColor;   // ARGB; also the clear colour
    float fogNear, fogFar;
    bool loginCamera; // the camera model's view, else the selection's
    bool unfogged;    // every model out of the fog (made with the model flag 0x80)
    float stand[3];   // where the landscape's stand point lies (selection scenes)
    // The first scene's camera model: its position and its field of view.
    float cameraPosition[3];
    float cameraFov;
    // The file drawn with the sky's view (its eye moved over the world's origin), 0: none.
    uint32_t sky;
    unsigned boxCount;
    Box boxes[MAX_BOXES];
    // The boxes placed at the stand point (their files are the scene's pedestal and stand model).
    unsigned placedCount;
    uint32_t placed[2];
    // The scene's bloom. No post-processing runs on the test device, so the bloom brightens the
    // whole frame (the boxes and the fog alike): each channel times 2 g / 255, at most 255, with
    // g = floor(bloom x 0.25 x 255 + 128).
    float bloom;
};

// The files the scenes read. The landscape holds the stand point 0x8EBF (transform 1), the first
// scene's marker its four marker points 0x5F84D798, and its camera model the login camera.
constexpr uint32_t FILE_CAMERA_1 = 386737, FILE_MARKER_1 = 386738;

// The first scene: a green field and a sandstone tower on it, seen from the login camera up and to
// the right of the field's middle. The second to fourth: a ground, the pedestal and a tall red
// block (where a character would stand) at the stand point, the scene's decoration beside them
// and the sky, a moon high over the horizon seen from over the world's origin (so it stands where
// the sky's view puts it, not where the eye is); in the third and fourth a wide wall 3000 away
// stands in the fog (a sixth of the way in), in the fourth a higher one 6000 away behind it. The
// second and third scenes' ground lies 2 above their water (which has its own tests, its fog
// among them): the second's reaches past the horizon and hides it, the third's past the end of
// its fog, so the water beyond shows the fog colour alone. The glass,
// drawn only over a post-processed frame, is left out; the fourth scene's landmark is the same box
// in both its variants, so the device's choice does not change the picture.
// clang-format off
constexpr Scene SCENES[4] = {
    {"Backdrop1.png", 0, 0xFF242A2A, 0, 26000, true, true, {0, 0, 0}, {-30, -260, 70}, 1.1f, 0, 2,
     {{386733, {-400, -600, 0}, {400, 0, 20}, 0xFF3C7828},
      {386743, {-60, -420, -150}, {20, -340, 0}, 0xFFC8A064}}, 0, {}, 0.337f},
    {"Backdrop2.png", 1, 0xFF242A2A, 0, 26000, false, true, {40, -30, 0}, {}, 0, 386815, 4,
     {{386797, {-20000, -20000, -2}, {20000, 20000, 20}, 0xFF507830},
      {386815, {-260, -700, -260}, {-140, -680, -180}, 0xFF4070B0},
      {386747, {-20, -20, -4}, {20, 20, 0}, 0xFF8C8C8C},
      {164374, {-8, -8, -70}, {8, 8, -4}, 0xFFC03028}}, 2, {386747, 164374}, 0.48f},
    {"Backdrop3.png", 2, 0xFF0E162B, 1190, 13503, false, false, {-20, -50, 0}, {}, 0, 301044, 6,
     {{164364, {-14000, -14000, -2}, {14000, 0, 20}, 0xFF606878},
      {301044, {-260, -700, -260}, {-140, -680, -180}, 0xFF283C78},
      {164377, {-24, -24, -6}, {24, 24, 0}, 0xFFB0A890},
      {164374, {-8, -8, -70}, {8, 8, -6}, 0xFFC03028},
      {229377, {20, -180, -120}, {70, -130, 0}, 0xFF9060C0},
      {229431, {-1500, -3020, -400}, {1500, -3000, 0}, 0xFF705030}}, 2, {164377, 164374}, 0.5f},
    {"Backdrop4.png", 3, 0xFF111523, 1190, 13503, false, false, {30, -40, 0}, {}, 0, 301069, 7,
     {{301007, {-300, -600, 0}, {300, 0, 20}, 0xFF585868},
      {301069, {-260, -700, -260}, {-140, -680, -180}, 0xFF182048},
      {164377, {-24, -24, -6}, {24, 24, 0}, 0xFFB0A890},
      {300852, {-150, -300, -160}, {-110, -260, 0}, 0xFFD0C8B0},
      {300851, {-150, -300, -160}, {-110, -260, 0}, 0xFFD0C8B0},
      {301016, {-1500, -3020, -400}, {1500, -3000, 0}, 0xFF305028},
      {301026, {-6000, -6020, -1400}, {6000, -6000, 0}, 0xFF402838}}, 1, {164377}, 0.5f},
};
// clang-format on

} // namespace backdropscene
