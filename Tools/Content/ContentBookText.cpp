// The English texts of the book window and the pages of the vale's readable book.
#include "Tools/Content/Content.h"
#include "Tools/Content/ContentBookText.h"

namespace
{

// Each row pairs a string id with its English text; the lookup below scans the rows and hands back
// the matching text, or null. The table is constant, so lookups change nothing and may come in any
// order.
struct IBookText
{
    uint32_t id;
    const char16_t* text;
};

// Page n has its title at 87240 + n and its body at 87252 + n, so page 4 uses 87244 and 87256. The
// twelve pages fill both ranges: a title at offset 12 would take the first body's id, 87252, and a
// body at offset 12 the missing page's, 87264.
const IBookText s_bookTexts[] = {
    {31437, u"Use"},
    {69948, u"Put the page in"},
    {69949, u"This page is missing."},
    {69950, u"Take out"},
    {71972, u"Contents"},
    {kRealmTextBookMissing, u"A missing page"},
    {kRealmTextBookTitleFirst + 0, u"The Vale"},
    {kRealmTextBookTitleFirst + 1, u"The Old Well"},
    {kRealmTextBookTitleFirst + 2, u"Wolves"},
    {kRealmTextBookTitleFirst + 3, u"The Outpost"},
    {kRealmTextBookTitleFirst + 4, u"Iron"},
    {kRealmTextBookTitleFirst + 5, u"Roads"},
    {kRealmTextBookTitleFirst + 6, u"Weather"},
    {kRealmTextBookTitleFirst + 7, u"Trade"},
    {kRealmTextBookTitleFirst + 8, u"A Torn Page"},
    {kRealmTextBookTitleFirst + 9, u"Songs"},
    {kRealmTextBookTitleFirst + 10, u"The Chest"},
    {kRealmTextBookTitleFirst + 11, u"Last Words"},
    {kRealmTextBookBodyFirst + 0,
     u"The vale lies between two ridges. Its folk keep sheep and mend the path each spring."},
    {kRealmTextBookBodyFirst + 1,
     u"The well at the end of the path fed every house. Since the frost it has gone quiet."},
    {kRealmTextBookBodyFirst + 2,
     u"A grey wolf hunts by the well at dusk. Travel in pairs and keep a blade at hand."},
    {kRealmTextBookBodyFirst + 3,
     u"The outpost keeps a vendor and a storage chest for all who pass."},
    {kRealmTextBookBodyFirst + 4,
     u"Iron ore lies in the stream bed. Five pieces make a good blade."},
    {kRealmTextBookBodyFirst + 5,
     u"One road leads north to the ridge, the other east to the river."},
    {kRealmTextBookBodyFirst + 6,
     u"Rain comes from the west. When the ridge turns white, bring the sheep down."},
    {kRealmTextBookBodyFirst + 7,
     u"Traders pay well for ore and hides, and poorly for anything else."},
    {kRealmTextBookBodyFirst + 8, u"Only a few words are left: ... under the third stone ..."},
    {kRealmTextBookBodyFirst + 9,
     u"The folk sing of a hero who walked the vale and never came back."},
    {kRealmTextBookBodyFirst + 10, u"Someone left a chest near the path. Nobody knows who."},
    {kRealmTextBookBodyFirst + 11, u"Keep this journal. Add what you learn, and pass it on."},
};

} // namespace

// The result points at a string literal, which lives as long as the program; the caller must not
// free it.
const char16_t* ContentBookText(uint32_t id)
{
    // The scan is linear, so rows need no sorting; if an id appeared twice, the earlier row would
    // win.
    for (const IBookText& t : s_bookTexts)
        if (t.id == id)
            return t.text;
    // Null tells an id without a row apart from a text that is empty.
    return nullptr;
}
