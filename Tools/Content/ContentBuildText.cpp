// The English texts of the character build windows: the attributes window, its pages and the
// template checks. Numbers arrive as %num1%, %num2%; names as %str1% to %str3%.
#include "Tools/Content/Content.h"

namespace
{

struct IBuildText
{
    uint32_t id;
    const char16_t* text;
};

const IBuildText s_buildTexts[] = {
    {1, u""}, // the empty text
    {4, u"%num1%"},
    {695, u"Earned in all: %num1%"},
    {696, u"Earned in all: %num1%"},
    {706, u"Attributes"},
    {767, u"%str1% / %str2%"},
    {768, u"Level"},
    {772, u"Skill points"},
    {774, u"%num1% experience to the next skill point"},
    {775, u"%num1% experience to the next skill point"},
    {776, u"%num1% experience"},
    {27531, u"%str1% (%str2%): the last rank"},
    {27539, u"Factions"},
    {27540, u"Titles"},
    {27708, u"Earned in all: %num1%"},
    {30909, u"%str1%"},
    {31262, u"%num1% / %num2%"},
    {32924, u"%num1% / %num2%"},
    {47348, u"%num1% %str1%"},
    {47352, u"Needs %str1% as the secondary profession."},
    {47356, u"A %str1% template; %str3% is %str2%."},
    {54206, u"Build"},
    {54245, u"Equipment template"},
    {54246, u"Skill template"},
    {59946, u"Your account"},
    {59947, u"Account: %str1%"},
    {61659, u"Account"},
    {68598, u"Account statistic"},
    {68600, u"Account"},
    {95124, u"Earned in all: %num1%"},
};

} // namespace

const char16_t* ContentBuildText(uint32_t id)
{
    for (const IBuildText& t : s_buildTexts)
        if (t.id == id)
            return t.text;
    return nullptr;
}
