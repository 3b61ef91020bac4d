/*
 * Fills one flat table of channel width conversions at compile time from a short list of rules and
 * publishes it through a constant reference. Each rule names its sub-table's first index, its
 * widths and its direction, and the same rule function serves the builder and the run-time check.
 * The rules must stay in groups of three with one source width each, since the check walks a group
 * in step.
 */
#include "Engine/Gr/Img/ImgPrec.h"

#include "Base/Rtl/Err.h"

#include <iterator>

namespace
{

struct IImgPrecTable
{
    uint32_t v[IMG_PREC_ENTRIES];
};

// One sub-table: where it starts, the rule that fills it and the assertion that quotes the rule.
// The sub-tables come in threes that share their source width m.
struct IImgPrecRule
{
    unsigned first;
    uint32_t n;
    uint32_t m;
    bool up;
    const char* text;
};

constexpr IImgPrecRule s_imgPrecRules[] = {
    {IMG_PREC_UP_5_4, 5, 4, true, "g_imgPrecTable[offset] == EQ_UP(5, 4, a)"},
    {IMG_PREC_UP_6_4, 6, 4, true, "g_imgPrecTable[offset] == EQ_UP(6, 4, a)"},
    {IMG_PREC_UP_8_4, 8, 4, true, "g_imgPrecTable[offset] == EQ_UP(8, 4, a)"},
    {IMG_PREC_DN_4_5, 4, 5, false, "g_imgPrecTable[offset] == EQ_DN(4, 5, a)"},
    {IMG_PREC_UP_6_5, 6, 5, true, "g_imgPrecTable[offset] == EQ_UP(6, 5, a)"},
    {IMG_PREC_UP_8_5, 8, 5, true, "g_imgPrecTable[offset] == EQ_UP(8, 5, a)"},
    {IMG_PREC_DN_4_6, 4, 6, false, "g_imgPrecTable[offset] == EQ_DN(4, 6, a)"},
    {IMG_PREC_DN_5_6, 5, 6, false, "g_imgPrecTable[offset] == EQ_DN(5, 6, a)"},
    {IMG_PREC_UP_8_6, 8, 6, true, "g_imgPrecTable[offset] == EQ_UP(8, 6, a)"},
    {IMG_PREC_DN_4_8, 4, 8, false, "g_imgPrecTable[offset] == EQ_DN(4, 8, a)"},
    {IMG_PREC_DN_5_8, 5, 8, false, "g_imgPrecTable[offset] == EQ_DN(5, 8, a)"},
    {IMG_PREC_DN_6_8, 6, 8, false, "g_imgPrecTable[offset] == EQ_DN(6, 8, a)"},
};

constexpr unsigned IMG_PREC_RULES_PER_WIDTH = 3;

constexpr bool IImgPrecGroupsShareWidth()
{
    // Each rule is compared with the first of its three: rule 5 with rule 5 - 5 % 3 = 3.
    for (unsigned k = 0; k < std::size(s_imgPrecRules); ++k)
        if (s_imgPrecRules[k].m != s_imgPrecRules[k - k % IMG_PREC_RULES_PER_WIDTH].m)
            return false;
    return std::size(s_imgPrecRules) % IMG_PREC_RULES_PER_WIDTH == 0;
}
// ImgPrecVerify takes a group's entry count from its first rule; a narrower neighbour would send
// it past that rule's sub-table.
static_assert(IImgPrecGroupsShareWidth());

// EQ_UP(8, 5, 19) is 19 << 3 | 19 >> 2 = 152 | 4 = 156; EQ_DN(5, 8, 156) is (156 - 4 + 4) >> 3 =
// 19 again.
constexpr uint32_t IImgPrecValue(const IImgPrecRule& rule, uint32_t a)
{
    return rule.up ? EQ_UP(rule.n, rule.m, a) : EQ_DN(rule.n, rule.m, a);
}

constexpr IImgPrecTable IImgPrecBuild()
{
    IImgPrecTable t{};
    for (const IImgPrecRule& rule : s_imgPrecRules)
        for (uint32_t a = 0; a < (1u << rule.m); ++a)
            t.v[rule.first + a] = IImgPrecValue(rule, a);
    return t;
}

constexpr IImgPrecTable s_imgPrec = IImgPrecBuild();

} // namespace

// Table and reference are both constant-initialized, so static initializers elsewhere may already
// read them.
const uint32_t (&g_imgPrecTable)[IMG_PREC_ENTRIES] = s_imgPrec.v;

void ImgPrecVerify()
{
    // Value by value across each three sub-tables of one source width, so the first mismatch
    // found is the one of the lowest source value.
    for (unsigned group = 0; group < std::size(s_imgPrecRules); group += IMG_PREC_RULES_PER_WIDTH)
    {
        const uint32_t count = 1u << s_imgPrecRules[group].m;
        for (uint32_t a = 0; a < count; ++a)
            for (unsigned k = group; k < group + IMG_PREC_RULES_PER_WIDTH; ++k)
            {
                const IImgPrecRule& rule = s_imgPrecRules[k];
                unsigned offset = rule.first + a;
                ASSERT_TEXT(g_imgPrecTable[offset] == IImgPrecValue(rule, a), rule.text);
            }
    }
}
