// The English texts of the game windows' own words: the friends window, its rename dialog, the
// on-line notices and the guild window. Names arrive as literal text arguments (%str1%, %str2%,
// %str3%).
#include "Tools/Content/Content.h"

namespace
{

// Holds the wording of the game windows as pairs of string id and template, searched by
// ContentWindowText. The string file writer in ContentText.cpp asks it second, after the store's
// texts, so an id listed here hides an entry for the same id in the later lookups. The templates
// go into the string files with their placeholders unfilled.
struct IWindowText
{
    uint32_t id;
    // A string literal in UTF-16, the form the raw string record takes, so it is copied without
    // conversion.
    const char16_t* text;
};

// An id left out, such as 99406, gets syllables made from the id instead of words. Placeholders
// may repeat or change order, but each must match an argument the sender supplies: 35880 with the
// name Officers and the numbers 2 and 5 reads "Officers (2 of 5 on line)". Several ids share one
// wording and still need their own rows, since the search compares ids alone.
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
    {99443, u"Quests and mission"},
    {99444, u"Guilds"},
    {99445, u"Recent missions"},
    {99446, u"Recent skills"},
    {99447, u"Your character"},
    {99448, u"General"},
    {99449, u"Getting started"},
    {99450, u"Now"},
    {99451, u"The game's guide"},
    {99452, u"Help centre"},
    {99453, u"Professions"},
    {99454, u"Game web site"},
    {99455, u"Logging in"},
    {99456, u"Search"},
    {99457, u"%str1% (%str2%)"},
    {99458, u"%str1%"},
    {99459, u"-"},
    {99460, u"mission"},
    {99461, u"arena"},
    {99462, u"explorable area"},
    {99463, u"challenge"},
    {99464, u"battle"},
    {99465, u"cooperative mission"},
    {99466, u"guild hall"},
    {99467, u"elite area"},
    {99470, u"outpost"},
    {99471, u"arena outpost"},
    {99472, u"town"},
    {99473, u"battle outpost"},
    {99474, u"harbour"},
    {99475, u"mission outpost"},
    {99476, u"gate"},
    {99477, u"challenge outpost"},
    {99478, u"guild hall outpost"},
    {99479, u"staging area"},
    // The guild window.
    {491, u"Do not disturb"},
    {492, u"Away"},
    {493, u"Off line"},
    {494, u"On line"},
    {510, u"%str1% [%str2%]"},
    {511, u"Travel to the hall"},
    {512, u"Travel"},
    {515, u"Invite a player to join the guild."},
    {516, u"Invite a guest to visit the guild hall."},
    {521, u"Invite"},
    {533, u"Alliance"},
    {534, u"Invitations"},
    {535, u"Roster"},
    {536, u"Status"},
    {537, u"none"},
    {577, u"History"},
    {578, u"Editing the announcement"},
    {579, u"Set by %str1%"},
    {580, u"Announcement"},
    {637, u"You cannot promote %str1%: your rank is too low."},
    {1840, u"%str1% has been invited to join the guild."},
    {31242, u"Rating %num1%, faction %num2%, %num3% wins. %str1%. Ladder: %str2%. Alliance faction: %str3%"},
    {31279, u"%str1%: %str2%"},
    {33692, u"%str1% (%num1%)"},
    {35880, u"%str1% (%num1% of %num2% on line)"},
    {35881, u"Guests"},
    {36692, u"Invited"},
    {36696, u"Members"},
    {36697, u"Leader"},
    {36699, u"Officers"},
};

} // namespace

// Compares the id with each row from the top and returns the first match, so a second row with the
// same id would never be used. The writer may call it twice for one id, once for the text and once
// to choose the record's form; the table is constant, so both calls agree.
const char16_t* ContentWindowText(uint32_t id)
{
    for (const IWindowText& t : s_windowTexts)
        if (t.id == id)
            return t.text;
    // Null, not an empty string, means no entry: the caller tests the pointer, and an empty text
    // would count as found.
    return nullptr;
}
