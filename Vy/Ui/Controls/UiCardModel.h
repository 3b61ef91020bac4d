// The card selector's built-in geometry: the card body (a rounded slab, vertex format 0x107:
// position, a group word left 0, normal, texture coordinates; 36 bytes a vertex), the face quad
// and the two border strips around it (vertex format 0x101: position and texture coordinates),
// and the glow texture of the card body's second layer. Plain data builders: no graphics handles,
// any thread.
//
// Card units: the body is UI_CARD_BODY_HALF_WIDTH x UI_CARD_BODY_HALF_HEIGHT about the origin,
// its front face at z = UI_CARD_BODY_FRONT and its back UI_CARD_BODY_THICKNESS behind it (toward
// +z, away from the camera). The face lies in front of it at UI_CARD_FACE_DEPTH, the border at
// UI_CARD_BORDER_DEPTH.
#pragma once

#include "Base/Rtl/MathTypes.h"

#include <cstdint>
#include <vector>

constexpr uint32_t UI_CARD_BODY_FVF = 0x107;
constexpr uint32_t UI_CARD_QUAD_FVF = 0x101;
constexpr float UI_CARD_BODY_HALF_WIDTH = 0.195f;
constexpr float UI_CARD_BODY_HALF_HEIGHT = 0.195f;
constexpr float UI_CARD_BODY_FRONT = -0.00021f;
constexpr float UI_CARD_BODY_THICKNESS = 0.02f;
constexpr float UI_CARD_CORNER = 0.04f;
constexpr unsigned UI_CARD_CORNER_STEPS = 4;
constexpr float UI_CARD_FACE_DEPTH = -0.005f;
constexpr float UI_CARD_BORDER_DEPTH = -0.015f;
constexpr float UI_CARD_BORDER_GROW = 0.0234375f;
constexpr unsigned UI_CARD_GLOW_SIDE = 32;

struct UiCardBodyVertex
{
    float x, y, z;
    uint32_t group;
    float nx, ny, nz;
    float u, v;
};
static_assert(sizeof(UiCardBodyVertex) == 36);

struct UiCardQuadVertex
{
    float x, y, z;
    float u, v;
};
static_assert(sizeof(UiCardQuadVertex) == 20);

// The body: front and back faces (fans of the rounded outline, texture coordinates over the
// outline's box, the back mirrored) and the rim between them.
void UiCardBodyMesh(std::vector<UiCardBodyVertex>* vertices, std::vector<uint16_t>* indices);
// The face quad over the rect (x0, y0 bottom-left), texture coordinates (0, 0) at its top left.
void UiCardFaceQuad(const Rect& rect, UiCardQuadVertex vertices[4], uint16_t indices[6]);
// One of the two border strips between the rect and the rect grown by UI_CARD_BORDER_GROW: a band
// of 10 vertices (5 on the rect's edge, then 5 on the grown edge, u 0, 0.25, 0.5, 0.75, 1 along
// it) and 24 indices (four quads). Strip 0 runs from the top-left corner down the left edge and
// along the bottom to the bottom-right corner, v 0.5 inside to 1 outside; strip 1 from there up
// the right edge and along the top back to the top-left corner, v 0 inside to 0.5 outside.
void UiCardBorderStrip(const Rect& rect, unsigned strip, UiCardQuadVertex vertices[10],
                       uint16_t indices[24]);
// The glow: texel (i, j), x = (i / 32 - 0.5) * 2, y = (j / 32 - 0.5) * 2,
// g = max(0, 1 - sqrt(x^2 + y^2))^2, colour channels round(g * 200), alpha 255.
void UiCardGlowTexels(uint32_t texels[UI_CARD_GLOW_SIDE * UI_CARD_GLOW_SIDE]);
