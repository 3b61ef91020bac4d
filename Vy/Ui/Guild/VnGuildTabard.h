// The three pickers of the guild tabard designer, each editing its own words of the 7-word
// tabard record (background, pattern and emblem colours as colour id * 16 + brightness, pattern
// type, pattern variant, emblem index, one word kept from the guild's current tabard):
//   VnGuildTabardColorProc    words 0, 1, 2: three colour slots (background, emblem, pattern),
//                             a slider for the current slot's brightness and 16 swatches;
//   VnGuildTabardEmblemProc   word 5: a skinned view scrolling sideways (child 0,
//                             "Emblems") over a frame list of the emblems in two rows (item
//                             code = emblem index), kept scrolled to the chosen one; it measures
//                             two rows and the bar high. Each entry shows the emblem's picture
//                             in the lightest guild colour on the layout art's background,
//                             framed, and highlighted while selected;
//   VnGuildTabardPatternProc  words 3, 4 and 6: pattern type (0-8) and variant (0-31) stepped
//                             by four arrow buttons, word 6 copied from the current tabard.
// VnImageBtnProc is the registrar pages' image button, added as a class over a game button
// (VnImageBtnCreate): one 21 x 21 image of the arrow and zoom art (10 images, six to a row of
// 128 x 64) chosen by the class argument, the pair's second image while the button is pushed;
// no face and no caption.
//
// The create parameter is the guild's current tabard (7 words) or null. Messages: 84 random
// values for the picker's part, 85 (lparam -> 7 words) write the part, 86 (wparam -> 7 words)
// take the part. Each tells its parent 7 when the player changed the part.
//
// The pickers' state is kept apart from their frames (GuildTabardColors, GuildTabardPattern,
// GuildTabardRandomEmblem) so that the designer's rules are plain functions.
//
// Interface thread only; a write without a record and an emblem index past the emblem table are
// assertions.
#pragma once

#include "Engine/Frame/Frame.h"
#include "Engine/Gr/Img/ImgFmt.h"
#include "Vy/Const/ConstColor.h"

constexpr unsigned GUILD_TABARD_WORDS = 7;
constexpr unsigned GUILD_TABARD_PATTERN_TYPES = 9;
constexpr unsigned GUILD_TABARD_PATTERN_VARIANTS = 32;
constexpr unsigned GUILD_TABARD_SWATCHES = 16;

enum : uint32_t
{
    VN_TABARD_MSG_RANDOM = 84,
    VN_TABARD_MSG_WRITE = 85,
    VN_TABARD_MSG_SET = 86,
    VN_TABARD_NOTIFY_CHANGED = 7,
    // Colour picker children.
    VN_TABARD_COLOR_BACKGROUND = 0,
    VN_TABARD_COLOR_EMBLEM = 1,
    VN_TABARD_COLOR_PATTERN = 2,
    VN_TABARD_COLOR_BRIGHTNESS = 3,
    VN_TABARD_COLOR_PICK = 4,
    // Emblem picker child: the view over the emblems' list.
    VN_TABARD_EMBLEM_VIEW = 0,
    // Pattern picker children.
    VN_TABARD_PATTERN_TEXT = 1,
    VN_TABARD_PATTERN_LEFT_LARGE = 2,
    VN_TABARD_PATTERN_LEFT = 3,
    VN_TABARD_PATTERN_RIGHT = 4,
    VN_TABARD_PATTERN_RIGHT_LARGE = 5,
};

// The image button's art and its arguments: each names a pair of images {normal, pushed}.
constexpr uint32_t VN_IMAGE_BTN_ART = 918700;
enum : uint32_t
{
    VN_IMAGE_BTN_LEFT = 0,        // images 2, 3
    VN_IMAGE_BTN_LEFT_LARGE = 1,  // images 0, 1
    VN_IMAGE_BTN_RIGHT = 2,       // images 4, 5
    VN_IMAGE_BTN_RIGHT_LARGE = 4, // images 6, 7
    VN_IMAGE_BTN_ZOOM = 8,        // images 8, 9
};
// The image an argument shows, pushed or not (an unknown argument shows the first pair).
unsigned VnImageBtnImage(uint32_t argument, bool pushed);
uintptr_t VnImageBtnProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
// A game button (style 0x40000) under the image button class of the argument.
unsigned VnImageBtnCreate(unsigned parent, uint32_t code, uint32_t argument, const char16_t* name);

// The emblem entries: 64 x 64 images composed from the layout art (three images of 64 x 64:
// 0 frame, 1 highlight, 2 background) and the emblem's picture (flags: modifiable, full detail).
constexpr uint32_t VN_EMBLEM_LAYOUT_ART = 919050;
constexpr unsigned VN_EMBLEM_LAYOUT_IMAGES = 3;
constexpr Coord2u VN_EMBLEM_LAYOUT_ART_DIMS = {256, 64};
constexpr unsigned VN_EMBLEM_IMAGE_SIDE = 64;
constexpr uint32_t VN_EMBLEM_TEXTURE_FLAGS = 0x50;

// Slot 0 background (word 0), slot 1 emblem (word 2), slot 2 pattern (word 1).
struct GuildTabardColors
{
    ConstColorGuild slots[3] = {{0, 8}, {0, 8}, {0, 8}};
    unsigned current = 1;

    void Set(const uint32_t* tabard);
    void Write(uint32_t* tabard) const;
    void Random(); // brightness then colour id, slot by slot, from RandomUnsigned
    // The 16 swatches at the current slot's brightness.
    void Swatches(uint32_t (&out)[GUILD_TABARD_SWATCHES]) const;
};

struct GuildTabardPattern
{
    uint32_t type = 0;
    uint32_t variant = 0;

    void Set(const uint32_t* tabard);
    // Word 6 comes from the guild's current tabard (0 without one).
    void Write(uint32_t* tabard, const uint32_t* current) const;
    void Random();
    void Step(uint32_t button); // one of the four arrow buttons
};

// A random emblem index other than current (with more than one emblem).
unsigned GuildTabardRandomEmblem(unsigned current, unsigned count);

uintptr_t VnGuildTabardColorProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t VnGuildTabardEmblemProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t VnGuildTabardPatternProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
