// The content's character standing in the world: the local realm's store's character ("model.body"
// with its skeleton, "model.head" and "model.legs", Tools/Content) combined into one model at the
// world's origin in its rest pose, seen from the front. The content's GLES test draws it through
// the client (the packed files expanded, the engine model and its combination of parts, the
// OpenGL ES 3 back end); the reference program Tools/GlesGolden/MakeCharacterGolden draws the
// figure the content means from these values with raw OpenGL ES. Header-only, standard C++ alone.
//
// World axes as the map has them: z grows downward, so the figure stands on the ground at z = 0
// with its head at the smallest z, and faces -y. The skin's material adds the light to its
// texture, so a white skin shows white whatever the light: every face is white.
#pragma once

#include <cstdint>

namespace characterscene
{

constexpr unsigned WIDTH = 120, HEIGHT = 160;
constexpr uint32_t CLEAR = 0xFF203040;     // ARGB
constexpr uint32_t SKIN_ARGB = 0xFFFFFFFF; // the skin texture: white

// The camera, in front of the figure (which faces -y) at half its height; up is -z.
constexpr float EYE[3] = {0.0f, -300.0f, -40.0f};
constexpr float TARGET[3] = {0.0f, 0.0f, -40.0f};
constexpr float UP[3] = {0.0f, 0.0f, -1.0f};
constexpr float FOV = 0.3f;     // horizontal, radians
constexpr float FAR = 3000.0f; // the near plane lies at FAR / 1024

// The figure's upright quads in the plane y = 0, each {x0, x1, z top, z bottom}: the torso
// (16 wide, from the hips at 40 up to the neck at 64), the face above it up to 78, and the two legs
// from the ground to the hips.
constexpr float QUADS[4][4] = {
    {-8.0f, 8.0f, -64.0f, -40.0f},
    {-8.0f, 8.0f, -78.0f, -64.0f},
    {-8.0f, -1.0f, -40.0f, 0.0f},
    {1.0f, 8.0f, -40.0f, 0.0f},
};

// The figure carrying the vale's bundle ("model.prop.bundle", in the crate texture of one colour),
// linked to its portrait point 0x8EBF (on the spine, 8.7 under the middle of the head at 71): a
// box from x -5 to 5, 3 to 13 along the model's forward (+y), its top 2 under the point and its
// bottom 16 under it, upright before the chest. Seen from ahead and to the side, above the chest,
// closer in: the chest, the head and the box fill the picture.
constexpr uint32_t BUNDLE_ARGB = 0xFF906030; // the crate texture: brown
constexpr float BUNDLE_POINT_Z = -(71.0f - 8.7f);
constexpr float BUNDLE_LO[3] = {-5.0f, 3.0f, BUNDLE_POINT_Z + 2.0f};
constexpr float BUNDLE_HI[3] = {5.0f, 13.0f, BUNDLE_POINT_Z + 16.0f};
constexpr float BUNDLE_EYE[3] = {-76.5f, 105.7f, -64.5f};
constexpr float BUNDLE_TARGET[3] = {0.0f, 4.0f, -56.0f};

} // namespace characterscene
