// The 3D model control's reference scene: two faces meeting in a ridge, turned about z by a held
// rotation key, lit by one directional light, seen from the control's eye through its 30-degree
// perspective inside a control of the main window. The control's window test draws it through the
// client (model file, engine model, frame system, OpenGL ES 3 back end); the reference program
// Tools/GlesGolden/MakeRidgeGolden draws the control's rectangle with raw OpenGL ES from these
// values. Header-only, standard C++ alone.
//
// Each face is flat: its colour is the texture's grey times the light's colour and intensity times
// max(0, n . -d) for the face's turned normal n and the light's direction d (the way its light
// travels); there is no ambient light.
#pragma once

#include <cstdint>

namespace ridgescene
{

constexpr unsigned WINDOW_WIDTH = 1024, WINDOW_HEIGHT = 768; // one frame unit a pixel
constexpr unsigned CONTROL[4] = {384, 288, 640, 480};       // x0, y0, x1, y1 in frame units, y up
constexpr unsigned WIDTH = CONTROL[2] - CONTROL[0], HEIGHT = CONTROL[3] - CONTROL[1];
constexpr uint32_t CLEAR = 0xFF102030; // ARGB
constexpr uint8_t GREY = 0xC0;         // the texture's red, green and blue

// Two faces of side 2 meeting in a ridge along z at (0, -1) towards the viewer at -y: the one on
// -x faces (-1, -1, 0), the one on +x faces (1, -1, 0).
constexpr float H = 0.70710678f;
constexpr float CORNERS[2][4][3] = {
    {{-1, 0, -1}, {0, -1, -1}, {0, -1, 1}, {-1, 0, 1}},
    {{0, -1, -1}, {1, 0, -1}, {1, 0, 1}, {0, -1, 1}},
};
constexpr float NORMALS[2][3] = {{-H, -H, 0}, {H, -H, 0}};

// The held turn: the rotation key's three angle codes (the model file's), the same at both keys.
constexpr uint16_t TURN[3] = {32768, 32768, 34000};

// The control's eye, target (up is -z), field of view (diagonal, radians) and far plane.
constexpr float EYE[3] = {0, -6, 0};
constexpr float TARGET[3] = {0, 0, 0};
constexpr float FOV = 0.5236f;
constexpr float FAR = 1000.0f;

// The light: white, intensity 1, its direction a unit vector.
constexpr uint8_t LIGHT_COLOR[3] = {255, 255, 255};
constexpr float LIGHT_INTENSITY = 1.0f;
constexpr float LIGHT_DIRECTION[3] = {0.30151134f, 0.90453403f, -0.30151134f};

} // namespace ridgescene
