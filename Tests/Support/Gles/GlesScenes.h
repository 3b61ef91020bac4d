// The plain scenes whose golden pictures a reference program draws with hand-written GLES
// shaders (Tools/GlesGolden) and the back end's tests draw through the back end's own pieces: one
// texture, one quad, one clear colour. Header-only; both sides build their pictures from these
// values alone.
#pragma once

#include <cstdint>
#include <vector>

constexpr unsigned GLES_SCENE_WIDTH = 64;
constexpr unsigned GLES_SCENE_HEIGHT = 48;
constexpr uint32_t GLES_SCENE_CLEAR = 0xFF203040; // ARGB
constexpr unsigned GLES_SCENE_TEXTURE = 8;        // edge of the texture
constexpr uint8_t GLES_SCENE_ALPHA_REF = 0x80;
// Fog over the fogged scene: the colour and the factor left to the quad's own colour at its depth
// (linear fog from -3 to 1 seen at 0).
constexpr uint32_t GLES_SCENE_FOG_COLOR = 0xFFC08040; // ARGB
constexpr float GLES_SCENE_FOG_NEAR = -3.0f;
constexpr float GLES_SCENE_FOG_FAR = 1.0f;
constexpr float GLES_SCENE_FOG_FACTOR = 0.25f;
// The lit scene: one directional light on the quad's normal (towards the viewer, who looks along
// +z); the texture is modulated by the ambient colour plus the light's colour times
// max(dot(normal, -direction), 0), per vertex.
constexpr float GLES_SCENE_NORMAL[3] = {0.0f, 0.0f, -1.0f};
constexpr float GLES_SCENE_LIGHT_DIRECTION[3] = {0.0f, -0.6f, 0.8f};
constexpr float GLES_SCENE_LIGHT_COLOR[3] = {0.5f, 0.75f, 1.0f};
constexpr float GLES_SCENE_LIGHT_AMBIENT[3] = {0.1f, 0.1f, 0.1f};
// The point-lit scene: two point lights and the ambient colour. A point light adds its colour
// times max(dot(normal, L), 0) x (range / 32) / d per vertex, L the unit vector towards it and d
// its distance, within its range.
constexpr float GLES_SCENE_POINT_POSITION[2][3] = {{-0.5f, 0.5f, -1.0f}, {1.0f, -0.75f, -1.0f}};
constexpr float GLES_SCENE_POINT_COLOR[2][3] = {{0.6f, 0.35f, 0.15f}, {0.15f, 0.4f, 0.6f}};
constexpr float GLES_SCENE_POINT_RANGE[2] = {40.0f, 36.0f};
// The hazed scene: each corner of the quad at a world height (z) of its own, the view moved by
// GLES_SCENE_HAZE_VIEW_Z along z (view depth = height + that), linear fog over view depth and
// height haze. Per vertex the factor left to the colour is max(min(D, H), T): D = (fog far - depth)
// / (fog far - fog near), H = (haze far - height) / (haze far - haze near), T = 1 - depth / (2 (haze
// far - haze near)); each of the three decides at some corner.
constexpr float GLES_SCENE_HAZE_HEIGHT[4] = {-0.15f, 0.05f, 0.25f, 0.45f};
constexpr float GLES_SCENE_HAZE_VIEW_Z = 0.3f;
constexpr float GLES_SCENE_HAZE_FOG_NEAR = 0.0f;
constexpr float GLES_SCENE_HAZE_FOG_FAR = 1.2f;
constexpr float GLES_SCENE_HAZE_NEAR = 0.0f;
constexpr float GLES_SCENE_HAZE_FAR = 0.5f;
// The skinned scene: the left corners follow bone 0, the right ones bone 1 (row-vector 4 x 4
// matrices: a point is a row vector multiplied on the left).
constexpr float GLES_SCENE_BONES[2][16] = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1},
                                           {0.75f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0.2f, 0.125f, 0, 1}};
constexpr uint8_t GLES_SCENE_BONE_OF_CORNER[4] = {0, 1, 0, 1};
// The shifted scene: texture coordinates moved by a texture transform (the texture repeats).
constexpr float GLES_SCENE_UV_SHIFT[2] = {0.25f, 0.5f};

// Texels as R, G, B, A bytes, rows from t = 0: a checker of two colours whose alpha falls from
// left to right.
inline std::vector<uint8_t> GlesSceneTexels()
{
    std::vector<uint8_t> texels;
    for (unsigned y = 0; y < GLES_SCENE_TEXTURE; ++y)
        for (unsigned x = 0; x < GLES_SCENE_TEXTURE; ++x)
        {
            const bool dark = ((x ^ y) & 1) != 0;
            texels.push_back(dark ? 0x30 : 0xE0);
            texels.push_back(dark ? 0x90 : 0x40);
            texels.push_back((uint8_t)(x * 32));
            texels.push_back((uint8_t)(255 - x * 32));
        }
    return texels;
}

// The quad: x, y, z in clip space and u, v, two triangles by index; it covers the middle of the
// target, so the clear colour shows around it. Its triangles run clockwise as seen: it faces the
// viewer under the default cull mode (counter-clockwise culled).
inline std::vector<float> GlesSceneVertices()
{
    return {-0.75f, -0.5f, 0.0f, 0.0f, 0.0f, 0.75f, -0.5f, 0.0f, 1.0f, 0.0f,
            -0.75f, 0.75f, 0.0f, 0.0f, 1.0f, 0.75f, 0.75f, 0.0f, 1.0f, 1.0f};
}
inline std::vector<uint16_t> GlesSceneIndices()
{
    return {0, 2, 1, 1, 2, 3};
}

// The scenes: the textured quad, the same with alpha test (alpha below the reference dropped),
// both sampled bilinear (the filtering a material stage asks for), and the bilinear quad in fog,
// under a directional light, under two point lights, in height haze, skinned, with shifted
// texture coordinates, and sampling a texture the textured scene was rendered into, upside down
// (a render target's rows run from the bottom: its v = 0 is the top of what was drawn).
enum GlesScene : unsigned
{
    GLES_SCENE_TEXTURED = 0,
    GLES_SCENE_ALPHA_TEST = 1,
    GLES_SCENE_TEXTURED_LINEAR = 2,
    GLES_SCENE_ALPHA_TEST_LINEAR = 3,
    GLES_SCENE_FOG_LINEAR = 4,
    GLES_SCENE_LIT_LINEAR = 5,
    GLES_SCENE_POINT_LIT_LINEAR = 6,
    GLES_SCENE_HAZE_LINEAR = 7,
    GLES_SCENE_SKINNED_LINEAR = 8,
    GLES_SCENE_SHIFTED_LINEAR = 9,
    GLES_SCENE_RENDER_TEXTURE_LINEAR = 10,
    GLES_SCENE_COUNT
};
inline bool GlesSceneAlphaTest(unsigned scene)
{
    return scene == GLES_SCENE_ALPHA_TEST || scene == GLES_SCENE_ALPHA_TEST_LINEAR;
}
inline bool GlesSceneFog(unsigned scene)
{
    return scene == GLES_SCENE_FOG_LINEAR;
}
inline bool GlesSceneLit(unsigned scene)
{
    return scene == GLES_SCENE_LIT_LINEAR;
}
inline bool GlesSceneLinear(unsigned scene)
{
    return scene >= GLES_SCENE_TEXTURED_LINEAR;
}
inline const char* GlesSceneFile(unsigned scene)
{
    static const char* const s_files[GLES_SCENE_COUNT] = {
        "TexturedQuad.png",   "AlphaTest.png",      "TexturedQuadLinear.png", "AlphaTestLinear.png",
        "FogLinear.png",      "LitLinear.png",      "PointLitLinear.png",     "HazeLinear.png",
        "SkinnedLinear.png",  "ShiftedLinear.png",  "RenderTextureLinear.png"};
    return s_files[scene];
}
