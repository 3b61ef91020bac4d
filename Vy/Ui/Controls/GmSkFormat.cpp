/*
 * Rounds a time to whole quarters and joins the coded whole number with a fraction sign, leaving
 * out whichever part is zero.
 */
#include "Vy/Ui/Controls/GmSkFormat.h"

#include "Base/Rtl/Err.h"
#include "Engine/Text/Text.h"

#include <cmath>

namespace
{

enum : uint32_t
{
    FORMAT_TEXT_EMPTY = 1,
    FORMAT_TEXT_NUMBER = 4,
};

} // namespace

const uint16_t* GmSkFormatQuarters(float value)
{
    ASSERT_TEXT(value >= 0, "value >= 0");
    static constexpr char16_t fractions[4][2] = {{0, 0}, {u'\u00BC', 0}, {u'\u00BD', 0}, {u'\u00BE', 0}};
    if (value == 0)
        return TextEncodeString(FORMAT_TEXT_EMPTY);
    uint32_t count = (uint32_t)std::lround(value * 4);
    // A small positive time must not vanish: 0.1 rounds to 0 quarters and is raised to 1.
    if (count < 1)
        count = 1;
    const uint32_t whole = count / 4, quarter = count % 4;
    const uint16_t* text = whole ? TextEncodeStringArgs(FORMAT_TEXT_NUMBER, TEXT_PARAM_NUMBER_FIRST, whole, 0u) : nullptr;
    // Without a quarter the count is at least 4, so text is not null here.
    if (!quarter)
        return text;
    return TextConcatEncodedArgs(text, TEXT_ID_LITERAL, TEXT_PARAM_LITERAL_FIRST, fractions[quarter], 0u);
}
