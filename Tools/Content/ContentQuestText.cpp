// The English texts of the quest log and the task tracker, the names of the vale's quests and the
// reward a completed quest shows. Names and steps arrive as text arguments (%str1%, %str2%), the
// reward's amount as a number (%num1%).
#include "Tools/Content/Content.h"
#include "Tools/Content/ContentQuestText.h"

namespace
{

struct IQuestText
{
    uint32_t id;
    const char16_t* text;
};

const IQuestText s_questTexts[] = {
    {8, u"%str1%"}, // a step of a quest's description, and every literal text
    {23, u"OK"},     // the quest log's abandon question answers with OK and Cancel, as every
    {24, u"Cancel"}, // box of the interface does (25 and 26 are Yes and No)
    {1116, u"Quest Log"},
    {1117, u"Abandon"},
    {1118, u"Abandon this quest?"},
    {1119, u"Quests can be abandoned only in an outpost."},
    {1120, u"Quests"},
    {1121, u"%str1% (repeatable)"},
    {1122, u"Mission objectives"},
    {1123, u"Mission: %str1%"},
    {1124, u"Primary quests"},
    {1125, u"%str1%"},
    {1126, u"%str1%"},
    {1127, u"%str1%, %str2%"},
    {1128, u"Details"},
    {1237, u"Reward: %num1% experience"},
    {71288, u"%str1% (all)"},
    {73947, u"This quest cannot be abandoned."},
    {79570, u"Task Tracker"},
    {79592, u"%str1%: %str2%"},
    {79593, u"%str1%\n%str2%"}, // each further step on a line of its own
    {kRealmTextQuestWell, u"The Quiet Well"},
    {kRealmTextQuestChest, u"The Chest by the Path"},
    {kRealmTextQuestVale, u"The Vale"},
    {kRealmTextQuestErrands, u"Errands"},
    {kRealmTextQuestPlace, u"Aren Vale"},
};

} // namespace

const char16_t* ContentQuestText(uint32_t id)
{
    for (const IQuestText& t : s_questTexts)
        if (t.id == id)
            return t.text;
    return nullptr;
}
