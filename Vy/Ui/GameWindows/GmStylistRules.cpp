// The stylist's rules: ranges, the index rule, building a word from a look and the cost.
#include "Vy/Ui/GameWindows/GmStylist.h"

#include "Vy/Char/CharCli.h"
#include "Vy/Const/ConstChar.h"

namespace
{

// Faces are counted over chapters 0, 1 and 2 and numbered as one run.
constexpr unsigned STYLIST_CHAPTERS = 3;
// Exclusive limits for GmStylistMake: the style slot takes 0 to 63, the colour, skin and face
// slots 0 to 31.
constexpr int32_t STYLE_SLOT_VALUES = 64, SLOT_VALUES = 32;

struct IHairSwap
{
    // The first three fields are the key that must match in full; replacement is the style put in
    // instead.
    uint32_t profession, sex, style, replacement;
};
// Hair styles that hide the hair's colour, each with one of the same profession and sex that shows it.
constexpr IHairSwap s_colorIconHair[] = {
    {4, 0, 19, 15}, {3, 0, 0, 3},  {3, 0, 4, 3},   {3, 0, 5, 3},  {3, 0, 6, 3}, {3, 0, 7, 3},  {3, 0, 8, 3}, {3, 0, 17, 3},
    {3, 0, 18, 3},  {3, 0, 19, 3}, {3, 1, 4, 3},   {1, 0, 0, 3},  {1, 0, 1, 3}, {1, 0, 21, 3}, {1, 1, 20, 10}, {2, 0, 17, 4},
    {2, 0, 20, 4},  {2, 1, 22, 2}, {10, 0, 1, 0},  {10, 1, 6, 3}, {8, 0, 2, 3}, {9, 0, 3, 2},
};
// No replacement is itself a listed style for its profession and sex, so one lookup is enough;
// keep that true when adding rows.
static_assert(sizeof(s_colorIconHair) / sizeof(s_colorIconHair[0]) == 22);

// Rejects -1 (not chosen) and values too large for the slot, so GmStylistMake leaves that slot as
// it was.
bool IFits(int32_t value, int32_t limit)
{
    return value >= 0 && value < limit;
}

} // namespace

// Turns counts into last valid indexes: face counts of 5, 3 and 2 give a last face of 9. A count
// of zero gives -1.
GmStylistRanges GmStylistRangesFor(unsigned profession, unsigned sex)
{
    int32_t faces = 0;
    for (unsigned chapter = 0; chapter < STYLIST_CHAPTERS; ++chapter)
        faces += (int32_t)ConstCharGetAppearanceCount(GM_LOOK_FACE, chapter, profession, sex);
    // The values are positional and follow GmStylistRanges (face, colour, style, skin, size),
    // which is not the order of GmStylistLook.
    return {faces - 1, (int32_t)ConstCharGetHairColorChoiceTotal(profession) - 1,
            (int32_t)ConstCharGetSecondStyleChoiceTotal(profession, sex) - 1,
            (int32_t)ConstCharGetSkinColorChoiceTotal(profession) - 1, (int32_t)GM_STYLIST_SIZES - 1};
}

// With last = 5, index 6 gives 0, index 9 gives 5, and -1 stays -1.
int32_t GmStylistBound(int32_t index, int32_t last)
{
    if (index == last + 1)
        return 0;
    return index > last ? last : index;
}

int32_t GmStylistSizeOf(uint32_t word)
{
    // The slot holds the size shifted by 8 and wrapped to four bits: slot 8 is size 0, slot 15 is
    // size 7, slot 0 is size 8 and slot 7 is size 15.
    return (int32_t)((CharCliAppearanceGet(GM_LOOK_HEIGHT, word) - 8) & 15);
}

uint32_t GmStylistSetSlot(uint32_t word, unsigned slot, uint32_t value)
{
    // A value of all ones yields the slot's full mask, so the old bits are cleared before the new
    // ones are merged in.
    return (word & ~CharCliAppearanceMake(slot, 0xFFFFFFFFu)) | CharCliAppearanceMake(slot, value);
}

uint32_t GmStylistMake(uint32_t word, const GmStylistLook& look, bool flipSex)
{
    if (IFits(look.style, STYLE_SLOT_VALUES))
        word = GmStylistSetSlot(word, GM_LOOK_HAIR_STYLE, (uint32_t)look.style);
    if (IFits(look.color, SLOT_VALUES))
        word = GmStylistSetSlot(word, GM_LOOK_HAIR_COLOR, (uint32_t)look.color);
    if (IFits(look.skin, SLOT_VALUES))
        word = GmStylistSetSlot(word, GM_LOOK_SKIN, (uint32_t)look.skin);
    if (IFits(look.face, SLOT_VALUES))
        word = GmStylistSetSlot(word, GM_LOOK_FACE, (uint32_t)look.face);
    // Reverses GmStylistSizeOf: size 3 becomes -5, whose low four bits are 11, and (11 - 8) & 15
    // is 3 again.
    if (IFits(look.size, (int32_t)GM_STYLIST_SIZES))
        word = GmStylistSetSlot(word, GM_LOOK_HEIGHT, (uint32_t)(look.size - 8));
    if (flipSex)
        word = GmStylistSetSlot(word, GM_LOOK_SEX, 1 - CharCliAppearanceGet(GM_LOOK_SEX, word));
    return word;
}

GmStylistLook GmStylistLookOf(uint32_t word)
{
    // Positional in the order of GmStylistLook: style, colour, skin, face, size.
    return {(int32_t)CharCliAppearanceGet(GM_LOOK_HAIR_STYLE, word), (int32_t)CharCliAppearanceGet(GM_LOOK_HAIR_COLOR, word),
            (int32_t)CharCliAppearanceGet(GM_LOOK_SKIN, word), (int32_t)CharCliAppearanceGet(GM_LOOK_FACE, word),
            GmStylistSizeOf(word)};
}

uint32_t GmStylistColorIconWord(uint32_t word)
{
    const uint32_t profession = CharCliAppearanceGet(GM_LOOK_PROFESSION, word), sex = CharCliAppearanceGet(GM_LOOK_SEX, word);
    const uint32_t style = CharCliAppearanceGet(GM_LOOK_HAIR_STYLE, word);
    // For profession 4, sex 0, style 19 becomes 15; a word that matches no row is returned
    // unchanged.
    for (const IHairSwap& row : s_colorIconHair)
        if (row.profession == profession && row.sex == sex && row.style == style)
            return GmStylistSetSlot(word, GM_LOOK_HAIR_STYLE, row.replacement);
    return word;
}

bool GmStylistChanged(uint32_t word, const GmStylistLook& look, bool changeSex)
{
    const GmStylistLook now = GmStylistLookOf(word);
    // Compares with a complete look, so a choice still at -1 counts as different.
    return changeSex || look.face != now.face || look.color != now.color || look.style != now.style ||
           look.skin != now.skin || look.size != now.size;
}

uint32_t GmStylistFeatureFor(bool changeSex, uint32_t lookUses)
{
    // With no sex change, 2 plain uses give feature 101 and 0 plain uses give 102, whether or not
    // the full feature has uses left.
    return changeSex || !lookUses ? GM_STYLIST_FEATURE_FULL : GM_STYLIST_FEATURE_LOOK;
}

uint32_t GmStylistCostText(bool changeSex, uint32_t lookUses, uint32_t fullUses)
{
    // Unlike GmStylistFeatureFor this also looks at the full uses: with neither feature left and
    // no sex change, the plain text is shown.
    return changeSex || (!lookUses && fullUses) ? GM_STYLIST_TEXT_COST_FULL : GM_STYLIST_TEXT_COST_LOOK;
}
