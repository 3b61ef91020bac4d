// The English texts of the automated tournament window and the vale's two tournaments. Numbers
// arrive as %num1% to %num3%, names and nested texts as %str1% to %str3%.
#include "Tools/Content/Content.h"

namespace
{

// Gives fixed English wording to string ids that would otherwise get text made from the id. The
// string file writer in ContentText.cpp asks ContentTournText for an id after the store, window,
// quest, book and build lookups have returned null. A hit is stored as a raw UTF-16 record, since
// placeholders and spaces lie below the packed alphabet.
struct ITournText
{
    // Must stay below kStrings (100298) in ContentText.cpp, or no string file reaches it; 99702
    // falls in file 98, at 1014 ids a file.
    uint32_t id;
    const char16_t* text;
};

// The rows need not be in id order, as the lookup is a linear scan: 73511 stands before 73496.
// Number and text arguments are counted apart, and the round lines take the total first, so 5 and
// 2 read "Round 2 of 5".
const ITournText s_tournTexts[] = {
    {27, u"Back"},
    {40, u"Close"},
    {2654, u"%str1% [%str2%]"},
    {59135, u"Tournament tickets"},
    {59773, u"Automated tournaments"},
    {59774, u"View parties"},
    {59849, u"Guild"},
    {59850, u"Party"},
    {59851, u"#"},
    {59852, u"W / L / D"},
    {59853, u"Rating"},
    {59855, u"%num1% (%str1%)"},
    {59856, u"Parties of %num1% to %num2% players"},
    {59857, u"%num1% / %num2% / %num3%"},
    {59858, u"Registered parties"},
    {59860, u"Parties"},
    {59861, u"From %str1% on %str2% until %str3%"},
    {59862, u"Registration opens at %str1% on %str2%"},
    {59879, u"The tournament is over"},
    {61748, u"Guilds of %num1% to %num2% members"},
    {61749, u"The registered guild"},
    {61750, u"The registered party"},
    {61751, u"Points and rating"},
    {61752, u"Place in the list"},
    {61753, u"Wins, losses and draws"},
    {61754, u"Status"},
    {61755, u"What the party is doing now"},
    {61756, u"%str1% (%str2%)"},
    {61757, u"%str1% (+%num1%)"},
    {61758, u"No party has registered in this instance yet."},
    {61759, u"No party plays in this instance."},
    {61760, u"Playing"},
    {61761, u"Waiting"},
    {61762, u"Ready"},
    {61763, u"Won"},
    {61764, u"Bye"},
    {61765, u"Withdrawn"},
    {62465, u"%str1%"},
    {63059, u"Instance %num1%"},
    {63060, u"Instance %num1% (yours)"},
    {63120, u"Tournaments"},
    {63121, u"Out"},
    {63122, u"Disqualified"},
    {63123, u"Lost"},
    {63125, u"Finished"},
    {63126, u"Champion"},
    {63247, u"Absent"},
    {63452, u"%num1% extra places"},
    {63454, u"Registration %num1%"},
    {63455, u"-"},
    {64051, u"In pairs"},
    {64052, u"Parties in pairs of opponents"},
    {64053, u"One by one"},
    {64054, u"Parties one by one"},
    {64873, u"%str1%"},
    {65453, u"Registered"},
    {69946, u"Entry: %num1% %str1%"},
    {73505, u"Standings: %str1%"},
    {73507, u"In play"},
    {73508, u"All parties"},
    {73509, u"Standings"},
    {73510, u"%str1%"},
    {73511, u"Final: %str1%"},
    // A tournament's format: its round of its rounds, whatever its kind.
    {73496, u"Round %num2% of %num1%"},
    {73497, u"Round %num2% of %num1%"},
    {73499, u"Round %num2% of %num1%"},
    {73500, u"Round %num2% of %num1%"},
    {73501, u"Round %num2% of %num1%"},
    {73504, u"Round %num2% of %num1%"},
    {76871, u"the vale's finest"},
    {76873, u"four rounds"},
    {76875, u"the Cup"},
    {99700, u"Vale Cup"},
    {99701, u"Wardens' Ladder"},
    {99702, u"Parties meet %str1% over %str2% for %str3%."},
};

} // namespace

// Returns a pointer to a string literal, which stays valid for the whole run and is not the
// caller's to free.
const char16_t* ContentTournText(uint32_t id)
{
    for (const ITournText& t : s_tournTexts)
        if (t.id == id)
            return t.text;
    // Null sends the caller on to its next lookup.
    return nullptr;
}
