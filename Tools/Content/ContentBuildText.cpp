// The English texts of the character build windows: the attributes window, its pages, the build
// window with its deck and the template checks. Numbers arrive as %num1%, %num2%; names as %str1%
// to %str3%.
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
    {3, u""}, // the label of a stat without words
    {4, u"%num1%"},
    {695, u"Earned in all: %num1%"},
    {696, u"Earned in all: %num1%"},
    {706, u"Attributes"},
    {767, u"%str1% / %str2%"},
    {768, u"Level"},
    {769, u"The character's level: it rises with experience."},
    {772, u"Skill points"},
    {773, u"Skill points earned: %num2%, of which %num1% are spent."},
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
    {99480, u"Skills and attributes"},
    {99481, u"Skills"},
    {99482, u"%str1%: %str2%"},
    {99483, u"Attribute points: %num1% free of %num2%"},
    {99484, u"%str1%/%str2%"},
    {99485, u"%str1%"},
    {99486, u"%str1% (set by the hero)"},
    {99487, u"Secondary profession"},
    {99488, u"No skills to show."},
    {99489, u"Skills can be changed only in a town or outpost."},
    {99490, u"The skills of this mission are fixed."},
    {99491, u"Skills of %str1%"},
    {99492, u"<c=@Label>Empty slot</c>"},
    {99493, u"<c=@Label>Empty slot</c> (fixed in this mission)"},
    {99494, u"You play with a sealed deck of skills."},
    {99495, u"<c=@Label>%str1%</c> %str2%"},
    {99496, u"<c=#B0B0B0>%str1%</c>"},
    {99497, u"Skill list"},
    {99498, u"Attributes"},
};

} // namespace

const char16_t* ContentBuildText(uint32_t id)
{
    for (const IBuildText& t : s_buildTexts)
        if (t.id == id)
            return t.text;
    return nullptr;
}
