// The English texts of the game windows' own words: the friends window, its rename dialog and the
// on-line notices. Names arrive as literal text arguments (%str1%, %str2%, %str3%).
#include "Tools/Content/Content.h"

namespace
{

struct IWindowText
{
    uint32_t id;
    const char16_t* text;
};

const IWindowText s_windowTexts[] = {
    {99400, u"%str1%"},
    {99401, u"%str1% (%str2%)"},
    {99402, u"%str1% (%str2%)"},
    {99403, u"%str1% (%str2%, %str3%)"},
    {99404, u"%str1% has come on line."},
    {99405, u"%str1% has gone off line."},
    {99410, u"Friends on line"},
    {99411, u"Friends off line"},
    {99412, u"Ignored"},
    {99413, u"Recent players"},
    {99414, u"Met players"},
    {99415, u"Add a friend"},
    {99416, u"Ignore a player"},
    {99417, u"Off line"},
    {99418, u"On line"},
    {99419, u"Do not disturb"},
    {99420, u"Away"},
    {99421, u"Your status:"},
    {99422, u"%str1% (%str2%)"},
    {99423, u"%str1% - %str2%"},
    {99424, u"Rename"},
    {99425, u"Cancel"},
    {99426, u"Current name:"},
    {99427, u"New name:"},
    {99428, u"\"%str1%\" holds characters a name cannot have."},
    {99429, u"\"%str1%\" is not an allowed name."},
    {99430, u"Rename friend"},
    {99431, u"Fight: attack what the party attacks"},
    {99432, u"Guard: defend the party"},
    {99433, u"Avoid: stay out of fights"},
    {99434, u"%num1%: %str1% %str2%"},
    {99435, u"%str1% %str2%"},
    {99436, u"%str1%: drop %str2%"},
    {99437, u"%str1% cannot be ordered to attack here"},
    {99438, u"%str1%: stop attacking %str2%"},
    {99439, u"%str1%: attack %str2%"},
    {99440, u"%str1%: select a foe to attack"},
    {99441, u"the target"},
    {99442, u"(unnamed)"},
};

} // namespace

const char16_t* ContentWindowText(uint32_t id)
{
    for (const IWindowText& t : s_windowTexts)
        if (t.id == id)
            return t.text;
    return nullptr;
}
