// The stylist window (the game view's "HairStyle" row): the character's face, hair style, hair
// colour, skin colour and size, and optionally the sex, chosen from rows of model icons over a
// live preview. Nothing is sent before the player confirms the paid change in a question box;
// then the new appearance word goes to the server (message 85) and the window closes. A change
// without a sex change uses feature 101, any change feature 102; without uses (and without
// game-master rights) an information box says so and nothing is sent.
//
// The option rows, their icons and the preview are shared with the mercenary roster (a row of
// model icons fading in, 84 x 84 each, IconRowLayout / IconRowMeasure). Icons and previews are
// plain coloured panels that take the doll's messages; a doll class registered with
// GmWindowsSetDollProc is added to them and draws the character.
//
// Interface thread only. The rules below are pure functions.
#pragma once

#include "Engine/Frame/Frame.h"

enum : uint32_t
{
    GM_STYLIST_CHILD_APPLY = 0,
    GM_STYLIST_CHILD_CANCEL = 1,
    GM_STYLIST_CHILD_RANDOM = 3,
    GM_STYLIST_CHILD_PREVIEW = 4,
    GM_STYLIST_CHILD_INFO = 10,
    GM_STYLIST_CHILD_COST = 11,
    GM_STYLIST_CHILD_GENDER = 12,
    GM_STYLIST_CHILD_HELM = 13,
    GM_STYLIST_CHILD_STYLES = 14,
    GM_STYLIST_CHILD_COLORS = 15,
    GM_STYLIST_CHILD_FACES = 16,
    GM_STYLIST_CHILD_SKINS = 17,
    GM_STYLIST_CHILD_SIZE = 18,
    GM_STYLIST_CHILD_BOX = 19,
};

// The appearance slots the window changes.
enum : unsigned
{
    GM_LOOK_FACE = 0,
    GM_LOOK_HAIR_COLOR = 1,
    GM_LOOK_HAIR_STYLE = 2,
    GM_LOOK_PROFESSION = 3,
    GM_LOOK_HEIGHT = 5,
    GM_LOOK_SEX = 6,
    GM_LOOK_SKIN = 7,
};

constexpr uint32_t GM_STYLIST_FEATURE_LOOK = 101; // a change without a sex change
constexpr uint32_t GM_STYLIST_FEATURE_FULL = 102; // any change
constexpr uint32_t GM_STYLIST_SIZES = 16;
constexpr uint32_t GM_STYLIST_TEXT_COST_LOOK = 87541, GM_STYLIST_TEXT_COST_FULL = 87542;
constexpr uint32_t GM_STYLIST_TEXT_ASK_LOOK = 87543, GM_STYLIST_TEXT_ASK_FULL = 87544, GM_STYLIST_TEXT_NO_USES = 87741;

// A look: the index of each choice (-1: not chosen yet).
struct GmStylistLook
{
    int32_t style, color, skin, face, size;
};

// The last valid index of each choice for a profession and sex.
struct GmStylistRanges
{
    int32_t face, color, style, skin, size;
};
GmStylistRanges GmStylistRangesFor(unsigned profession, unsigned sex);

// One past the last index wraps to 0, beyond it stops at the last; others stand.
int32_t GmStylistBound(int32_t index, int32_t last);
// The size index of a word's height slot and back.
int32_t GmStylistSizeOf(uint32_t word);
// A word with one slot replaced (the other bits kept).
uint32_t GmStylistSetSlot(uint32_t word, unsigned slot, uint32_t value);
// The word of a look over `word`: each choice within its slot's width replaces it (style < 64,
// colour, skin and face < 32, size < 16); flipSex turns the sex over.
uint32_t GmStylistMake(uint32_t word, const GmStylistLook& look, bool flipSex);
// The look a word holds.
GmStylistLook GmStylistLookOf(uint32_t word);
// The hair colour icons' word: styles that hide the hair's colour are swapped for one that shows it.
uint32_t GmStylistColorIconWord(uint32_t word);
// True when the look or the sex change differs from the word.
bool GmStylistChanged(uint32_t word, const GmStylistLook& look, bool changeSex);
// The feature a change uses: the full one with a sex change or when the plain one has no uses.
uint32_t GmStylistFeatureFor(bool changeSex, uint32_t lookUses);
// The cost line's text.
uint32_t GmStylistCostText(bool changeSex, uint32_t lookUses, uint32_t fullUses);

// What the window reads and sends; tests replace it (null: the clients').
struct GmStylistWorld
{
    uint32_t (*appearance)(); // the player's current appearance word
    uint32_t (*featureUses)(uint32_t feature);
    bool (*gameMaster)();
    uint32_t (*random)();
    void (*send)(uint32_t word); // message 85
};
void GmStylistSetWorldForTests(const GmStylistWorld* world);

// The doll class the icons and previews add (null: none, plain panels).
void GmWindowsSetDollProc(FrameProc proc);
// What the previews dress the character in; tests replace it (null: the clients').
struct GmDollWorld
{
    uint32_t (*equipped)(unsigned slot, uint32_t* shown); // the player's item in an equipment slot
    uint32_t (*displayFlags)();                            // the character's display flags
};
void GmDollSetWorldForTests(const GmDollWorld* world);

uintptr_t GmStylistWindowProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
