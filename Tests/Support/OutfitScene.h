// The realm's dressed characters: the parts a player composite is put together from (a head, hair,
// a bare torso with upper arms, forearms with hands, legs and feet) and the starter outfit that
// replaces four of them (a tunic, gloves, trousers and boots), each a set of boxes on the content
// character's skeleton ("model.body"). Tools/Content writes one model file of every part for each
// profession and sex, whose faces sample the composite texture at the part's blit rectangle, the
// part's textures with their half-resolution companions, and the composite data rows that name
// them; the realm dresses its characters in the outfit by these item ids. The content's GLES test
// draws a dressed composite through the client; the reference program
// Tools/GlesGolden/MakeOutfitGolden draws the same boxes in the outfit's colours with raw OpenGL
// ES. Header-only, standard C++ alone.
//
// Model axes as the world has them: z grows downward, the figure stands on the ground at z = 0
// with its head at the smallest z, and faces +y, the direction a placed model turns to its
// heading.
#pragma once

#include <cstdint>

namespace outfitscene
{

// The skeleton's transforms the boxes hang on (those of "model.body").
enum Bone : uint8_t
{
    BONE_SPINE = 1,
    BONE_HEAD = 2,
    BONE_LEFT_LEG = 3,
    BONE_RIGHT_LEG = 4,
};

// A box from (x0, y0, z0) to (x1, y1, z1) on one transform.
struct Box
{
    float x0, y0, z0, x1, y1, z1;
    Bone bone;
};

enum Part : unsigned
{
    PART_FACE,
    PART_HAIR,
    PART_TORSO,
    PART_ARMS,
    PART_LEGS,
    PART_FEET,
    PART_TUNIC,
    PART_GLOVES,
    PART_TROUSERS,
    PART_BOOTS,
    PARTS,
    FIRST_ITEM = PART_TUNIC,
};

// What a part's faces show: the composite texture 0 (fed by the parts' third texture) on every
// face, texture 1 (fed by the first) on every face, or texture 0 on the front and back and
// texture 1 on the other four faces (an item's two shades).
enum Look : unsigned
{
    LOOK_TEXTURE0,
    LOOK_TEXTURE1,
    LOOK_SHADED,
};

struct PartInfo
{
    const char* name;     // the content rows' word
    unsigned itemClass;   // the composite data's item class
    unsigned component;   // the composite component the class fills
    unsigned list;        // the base body's list (0 for an item)
    Look look;
    uint32_t front, side; // ARGB: the colour of its texture for composite texture 0, and for 1
    unsigned boxCount;
    Box boxes[4];
    unsigned detailFrom = 4; // boxes from this one on show composite texture 1 on every face
};

// Skin and hair are the base colours the appearance's skin and hair colour adjust: the hair
// whole, the skin through its mask, whose alpha (SKIN_TINT) lets the skin colour tint it a quarter
// (the skin palettes turn the hue a long way). The outfit's colours are exact in RGB 565, so the
// block-compressed composite textures keep them.
constexpr uint32_t SKIN = 0xFFDEAE94;
constexpr uint8_t SKIN_TINT = 0x40;
constexpr uint32_t HAIR = 0xFF845131;
// The brows, which the hair colour adjusts as it does the hair.
constexpr uint32_t BROW = 0xFF422818;

constexpr PartInfo PARTS_INFO[PARTS] = {
    // The head and neck, and the brows over the eyes.
    {"face", 10, 0, 0, LOOK_TEXTURE0, SKIN, BROW, 4,
     {{-4.5f, -4.5f, -77.0f, 4.5f, 4.5f, -66.0f, BONE_HEAD},
      {-1.5f, -1.5f, -67.0f, 1.5f, 1.5f, -62.0f, BONE_HEAD},
      {-3.5f, 4.4f, -73.0f, -1.0f, 5.0f, -71.5f, BONE_HEAD},
      {1.0f, 4.4f, -73.0f, 3.5f, 5.0f, -71.5f, BONE_HEAD}},
     2},
    {"hair", 12, 2, 0, LOOK_TEXTURE1, 0, HAIR, 2,
     {{-5.0f, -5.0f, -79.0f, 5.0f, 5.0f, -75.0f, BONE_HEAD}, {-5.0f, -5.5f, -77.0f, 5.0f, -2.0f, -67.0f, BONE_HEAD}}},
    {"torso", 3, 3, 3, LOOK_TEXTURE0, SKIN, 0, 3,
     {{-7.5f, -3.5f, -62.0f, 7.5f, 3.5f, -38.0f, BONE_SPINE},
      {-11.0f, -2.5f, -62.0f, -7.5f, 2.5f, -48.0f, BONE_SPINE},
      {7.5f, -2.5f, -62.0f, 11.0f, 2.5f, -48.0f, BONE_SPINE}}},
    {"arms", 5, 4, 5, LOOK_TEXTURE0, SKIN, 0, 2,
     {{-11.0f, -2.0f, -48.0f, -8.0f, 2.0f, -34.0f, BONE_SPINE},
      {8.0f, -2.0f, -48.0f, 11.0f, 2.0f, -34.0f, BONE_SPINE}}},
    {"legs", 4, 6, 4, LOOK_TEXTURE0, SKIN, 0, 2,
     {{-6.5f, -3.0f, -38.0f, -0.5f, 3.0f, -4.0f, BONE_LEFT_LEG},
      {0.5f, -3.0f, -38.0f, 6.5f, 3.0f, -4.0f, BONE_RIGHT_LEG}}},
    {"feet", 6, 5, 6, LOOK_TEXTURE0, SKIN, 0, 2,
     {{-6.5f, -3.0f, -4.0f, -0.5f, 7.0f, 0.0f, BONE_LEFT_LEG},
      {0.5f, -3.0f, -4.0f, 6.5f, 7.0f, 0.0f, BONE_RIGHT_LEG}}},
    // The outfit: a blue tunic with sleeves down to the elbows, leather gloves over the forearms,
    // slate trousers and dark boots.
    {"tunic", 15, 3, 0, LOOK_SHADED, 0xFF31619C, 0xFF21497B, 3,
     {{-8.0f, -4.0f, -62.0f, 8.0f, 4.0f, -34.0f, BONE_SPINE},
      {-11.5f, -3.0f, -62.0f, -8.0f, 3.0f, -47.0f, BONE_SPINE},
      {8.0f, -3.0f, -62.0f, 11.5f, 3.0f, -47.0f, BONE_SPINE}}},
    {"gloves", 16, 4, 0, LOOK_SHADED, 0xFF845929, 0xFF5A3818, 2,
     {{-11.5f, -2.5f, -47.0f, -7.5f, 2.5f, -33.0f, BONE_SPINE},
      {7.5f, -2.5f, -47.0f, 11.5f, 2.5f, -33.0f, BONE_SPINE}}},
    {"trousers", 14, 6, 0, LOOK_SHADED, 0xFF4A4D5A, 0xFF313439, 2,
     {{-7.0f, -3.5f, -38.0f, -0.5f, 3.5f, -8.0f, BONE_LEFT_LEG},
      {0.5f, -3.5f, -38.0f, 7.0f, 3.5f, -8.0f, BONE_RIGHT_LEG}}},
    {"boots", 18, 5, 0, LOOK_SHADED, 0xFF392418, 0xFF211808, 2,
     {{-7.0f, -3.5f, -10.0f, -0.5f, 7.5f, 0.0f, BONE_LEFT_LEG},
      {0.5f, -3.5f, -10.0f, 7.0f, 7.5f, 0.0f, BONE_RIGHT_LEG}}},
};

// The composite data file's item ids: record 0 is empty, then for every profession one skeleton
// and the parts in their order.
constexpr unsigned PROFESSIONS = 11;
constexpr unsigned RECORDS_PER_PROFESSION = 1 + PARTS;
constexpr uint16_t SkeletonItemId(unsigned profession)
{
    return (uint16_t)(1 + profession * RECORDS_PER_PROFESSION);
}
constexpr uint16_t PartItemId(unsigned profession, Part part)
{
    return (uint16_t)(SkeletonItemId(profession) + 1 + part);
}

// The content rows: "model.outfit.<part>.<profession>.<sex>" and the textures
// "picture.outfit.<part>.<front|side>" with their half-resolution companions (base id + 1).

// The golden picture: a player of profession 1, sex 0, height 0, in the outfit, seen from the
// front in its rest pose. The head's colours are the appearance's adjustments of the skin, hair
// and brows: the reference program draws the face, brows and hair in MARKER, where the test
// asks only that something other than the clear colour is drawn.
constexpr unsigned WIDTH = 120, HEIGHT = 160;
constexpr uint32_t CLEAR = 0xFF203040; // ARGB
constexpr float EYE[3] = {0.0f, 300.0f, -40.0f};
constexpr float TARGET[3] = {0.0f, 0.0f, -40.0f};
constexpr float UP[3] = {0.0f, 0.0f, -1.0f};
constexpr float FOV = 0.34f;   // horizontal, radians
constexpr float FAR = 3000.0f; // the near plane lies at FAR / 1024
constexpr unsigned GOLDEN_PROFESSION = 1;
constexpr uint32_t MARKER = 0xFFFF00FF;
// Profession 1's height range runs from 1.05 - 0.08 to 1.05 + 0.08 over the 16 heights -8..7:
// height 0 is 8 steps of 0.16 / 15 up.
constexpr float GOLDEN_SCALE = 0.97f + 8 * 0.16f / 15;

} // namespace outfitscene
