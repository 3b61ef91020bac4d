// The English texts of the character build windows: the attributes window, its pages, the build
// window with its deck and skill list, the template checks, PvP item creation (its pages, lists,
// dialogs and the names of the upgrade kinds) and the realm's title tiers. Numbers arrive as
// %num1%, %num2%; names as %str1% to %str3%.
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
    {26, u"Cancel"},
    {394, u"Items"},
    {410, u"None"},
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
    {8624, u"Sword hilt"},
    {8625, u"Bow string"},
    {8626, u"Hammer grip"},
    {8627, u"Axe haft"},
    {8628, u"Dagger tang"},
    {21694, u"Scythe snathe"},
    {27531, u"%str1% (%str2%): the last rank"},
    {27539, u"Factions"},
    {27540, u"Titles"},
    {27708, u"Earned in all: %num1%"},
    {30909, u"%str1%"},
    {31262, u"%num1% / %num2%"},
    {32924, u"%num1% / %num2%"},
    {39535, u"Staff head"},
    {39536, u"Spear head"},
    {39906, u"Inscription"},
    {47348, u"%num1% %str1%"},
    {47352, u"Needs %str1% as the secondary profession."},
    {47356, u"A %str1% template; %str3% is %str2%."},
    {50504, u"Wear it at once"},
    {50505, u"Create"},
    {50506, u"Choose an item, its upgrades and a colour."},
    {50509, u"Off hand"},
    {50515, u"PvP Equipment"},
    {53717, u"Insignia"},
    {54107, u"Weapons"},
    {54108, u"Heavy weapons"},
    {54109, u"Helm"},
    {54110, u"Chest"},
    {54111, u"Gloves"},
    {54112, u"Legs"},
    {54113, u"Boots"},
    {54206, u"Build"},
    {54245, u"Equipment template"},
    {54246, u"Skill template"},
    {54505, u"Upgrade: %str1%"},
    {55532, u"What you wear in this slot was not made here and will be replaced. Create the new item?"},
    {59833, u"%str1% (%num1%)"}, // a skill list group's header: its title, its skills' count
    {59946, u"Your account"},
    {59947, u"Account: %str1%"},
    {61659, u"Account"},
    {68598, u"Account statistic"},
    {68600, u"Account"},
    {70164, u"The item in this slot cannot be replaced."},
    {70165, u"A hero wears what is made for it at once."},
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
    {99531, u"Wayfarer"},
    {99532, u"Pathfinder"},
    {99533, u"Vale Walker"},
    {99534, u"Wolf Bane"},
    {99535, u"Wolf Hunter"},
    {99538, u"Wolf Slayer"},
    {99539, u"Peddler"},
    {99540, u"Merchant"},
    {99541, u"Master of Coin"},
    {99542, u"%str1% at %str2% points"},
};

} // namespace

const char16_t* ContentBuildText(uint32_t id)
{
    for (const IBuildText& t : s_buildTexts)
        if (t.id == id)
            return t.text;
    return nullptr;
}
