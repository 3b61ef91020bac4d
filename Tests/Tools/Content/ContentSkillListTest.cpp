// The skill list's content: the group header's text takes the two values a group fills in (its
// title as a nested coded string, then its count as a number), and the menu buttons' icon art
// holds a picture for every value of every menu, each distinct within its menu, with a lit form
// after each plain one and the greyed icons of disabled buttons. The vendor window's texts take
// the values its controls fill in.
#include "Tests/Support/Ui/UiContent.h"
#include "Tools/Content/Content.h"
#include "Vy/Const/ConstText.h"

#include <gtest/gtest.h>

#include <set>

namespace
{

// The text of a record of a string file: raw UTF-16 (16 bits a character) or packed (codes 1 to
// 31 the fixed characters, others base + code - 32, 0 ends).
std::u16string IRecordText(const std::vector<uint8_t>& file, unsigned index)
{
    size_t at = 0;
    for (unsigned i = 0; i < index && at + 6 <= file.size(); ++i)
        at += (size_t)(file[at] | file[at + 1] << 8);
    if (at + 6 > file.size())
        return u"<missing>";
    const size_t size = (size_t)(file[at] | file[at + 1] << 8);
    const uint16_t base = (uint16_t)(file[at + 2] | file[at + 3] << 8);
    const unsigned bits = file[at + 4];
    const uint8_t* body = file.data() + at + 6;
    const size_t bodyBytes = size - 6;
    std::u16string text;
    if (bits == 16)
    {
        for (size_t i = 0; i + 1 < bodyBytes; i += 2)
            text += (char16_t)(body[i] | body[i + 1] << 8);
        return text;
    }
    const std::u16string fixed = u"0123456strnum()[]<>%#/:-'\" ,.!\n";
    for (size_t bit = 0; bit + bits <= bodyBytes * 8;)
    {
        uint32_t code = 0;
        for (unsigned b = 0; b < bits; ++b, ++bit)
            code |= (uint32_t)((body[bit / 8] >> (bit % 8)) & 1) << b;
        if (!code)
            break;
        text += code < 32 ? fixed[code - 1] : (char16_t)(base + code - 32);
    }
    return text;
}

std::string INarrow(const std::u16string& text)
{
    return std::string(text.begin(), text.end());
}

TEST(ContentSkillList, TheGroupHeaderTextShowsTheTitleAndTheCount)
{
    constexpr uint32_t kHeaderText = 59833;
    const unsigned file = kHeaderText / CONST_TEXT_STRINGS_PER_FILE;
    const std::vector<ContentRow> rows;
    const ContentSources sources{VY_CONTENT_DIR, &rows};
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(ContentWriteStringFile(sources, {"text.0." + std::to_string(file), 1, 2, "strings", "strings"},
                                       &bytes, &error))
        << error;
    const std::string text = INarrow(IRecordText(bytes, kHeaderText % CONST_TEXT_STRINGS_PER_FILE));
    EXPECT_NE(text.find("%str1%"), std::string::npos) << text;
    EXPECT_NE(text.find("%num1%"), std::string::npos) << text;
    // Every argument the text names is the first of its kind: nothing else is filled in.
    for (const char* kind : {"%str", "%num"})
        for (size_t at = text.find(kind); at != std::string::npos; at = text.find(kind, at + 1))
            EXPECT_EQ(text.compare(at + 4, 1, "1"), 0) << "nothing else is filled in: " << text;
}

// A player's chat line ends with string 10 or 11, the speaker's gender, which the decoded line
// must not show: both are empty, their neighbours are not.
TEST(ContentText, TheGenderMarksOfAChatLineAreEmpty)
{
    const std::vector<ContentRow> rows;
    const ContentSources sources{VY_CONTENT_DIR, &rows};
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(ContentWriteStringFile(sources, {"text.0.0", 1, 2, "strings", "strings"}, &bytes, &error)) << error;
    const struct
    {
        unsigned id;
        bool empty;
    } cases[] = {{9, false}, {10, true}, {11, true}, {12, false}};
    for (const auto& c : cases)
        EXPECT_EQ(IRecordText(bytes, c.id).empty(), c.empty) << "string " << c.id;
}

// Each menu's values as image offsets of the icon art (the plain image; the lit one follows).
struct IMenu
{
    const char* name;
    std::vector<unsigned> images;
};

TEST(ContentSkillList, EachMenuValueHasAnIconOfItsOwn)
{
    const uicontent::ArtSpec* art = uicontent::FindArt(277156);
    ASSERT_NE(art, nullptr) << "the menu buttons' icons are in the kit";
    ASSERT_EQ(art->width, 256u);
    ASSERT_EQ(art->height, 128u);
    ASSERT_EQ(art->cellWidth, 24u);
    ASSERT_EQ(art->cellHeight, 24u);
    const std::vector<uint32_t> px = uicontent::ArtPixels(*art);
    // A cell's texels, and how many of them are at least half opaque.
    const auto cell = [&](unsigned image)
    {
        std::vector<uint32_t> texels;
        for (unsigned y = 0; y < 24; ++y)
            for (unsigned x = 0; x < 24; ++x)
                texels.push_back(px[(size_t)(image / 10 * 24 + y) * 256 + image % 10 * 24 + x]);
        return texels;
    };
    const auto opaque = [](const std::vector<uint32_t>& texels)
    {
        unsigned n = 0;
        for (uint32_t t : texels)
            n += (t >> 24) >= 128;
        return n;
    };
    const auto luma = [](const std::vector<uint32_t>& texels)
    {
        double sum = 0;
        for (uint32_t t : texels)
            if ((t >> 24) >= 128)
                sum += ((t >> 16) & 0xFF) + ((t >> 8) & 0xFF) + (t & 0xFF);
        return sum;
    };
    const IMenu menus[] = {
        {"rarity", {12, 14, 16}},
        {"two-state", {7, 9}},
        {"sort", {18, 28, 22, 12, 30, 26, 20, 24}},
        {"view", {34, 2, 4}},
        {"sealed deck", {34, 32}},
    };
    for (const IMenu& menu : menus)
    {
        SCOPED_TRACE(menu.name);
        std::set<std::vector<uint32_t>> looks;
        for (unsigned image : menu.images)
        {
            SCOPED_TRACE(image);
            const std::vector<uint32_t> plain = cell(image), lit = cell(image + 1);
            EXPECT_GE(opaque(plain), 20u) << "a picture, not an empty cell";
            EXPECT_LT(opaque(plain), 24u * 24u) << "the button's face shows round it";
            EXPECT_EQ(opaque(lit), opaque(plain)) << "the lit icon is the same picture";
            EXPECT_GT(luma(lit), luma(plain)) << "only brighter";
            looks.insert(plain);
        }
        EXPECT_EQ(looks.size(), menu.images.size()) << "no two values look alike";
    }
    // The disabled buttons' greyed icons.
    for (unsigned image : {6u, 11u})
        EXPECT_GE(opaque(cell(image)), 20u) << image;
}

// The vendor's texts that carry values show each value they are given: a crafter's cost tooltip
// its label and, when short, the number missing; the label the amount and the material; the
// trainer's cost line the points and gold; the collector what is lacking; the unlock summary and
// the trainer's title their parts.
TEST(ContentText, TheVendorsTextsShowTheValuesTheyAreGiven)
{
    const struct
    {
        uint32_t id;
        std::vector<const char*> arguments;
    } cases[] = {
        {973, {"%str1%"}},          {974, {"%str1%", "%num1%"}},  {2506, {"%num1%", "%str1%"}},
        {1047, {"%str1%"}},         {2507, {"%num1%"}},           {969, {"%num1%", "%str1%"}},
        {1065, {"%num1%", "%str1%"}}, {1066, {"%str1%"}},         {58900, {"%str1%", "%str2%"}},
        {56262, {"%str1%", "%str2%"}}, {1044, {"%num1%"}},        {36303, {"%str1%"}},
        {9, {", "}}, // the separator between the trainer's points and gold
    };
    const std::vector<ContentRow> rows;
    const ContentSources sources{VY_CONTENT_DIR, &rows};
    for (const auto& c : cases)
    {
        const unsigned file = c.id / CONST_TEXT_STRINGS_PER_FILE;
        std::vector<uint8_t> bytes;
        std::string error;
        ASSERT_TRUE(ContentWriteStringFile(sources, {"text.0." + std::to_string(file), 1, 2, "strings", "strings"},
                                           &bytes, &error))
            << error;
        const std::string text = INarrow(IRecordText(bytes, c.id % CONST_TEXT_STRINGS_PER_FILE));
        for (const char* argument : c.arguments)
            EXPECT_NE(text.find(argument), std::string::npos) << c.id << ": " << text;
    }
}

} // namespace
