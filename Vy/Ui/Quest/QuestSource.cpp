// The quest windows' source of quest state, the group codes and the description step parser.
#include "Vy/Ui/Quest/Quest.h"

#include "Base/Rtl/Str.h"
#include "Vy/Const/ConstMission.h"
#include "Vy/Mission/MissionCli.h"
#include "Vy/Mission/MissionCliMatch.h"
#include "Vy/Pref/Pref.h"
#include "Vy/Ui/GameView/GmView.h"

namespace
{

// Gives the quest windows one table of functions through which they read and change quest state,
// so that a test can put its own table in place of the client's. QuestGetSource hands out
// whichever table s_questSource points to, and passing null to QuestSetSourceForTests brings the
// real one back. Two helpers need no table: QuestGroupOf turns a quest's tag, flags and category
// into a group key, and QuestStepNext walks a description step by step, with the caller's cursor
// as its state between calls.
const ConstMissionClientData* IQuestMission(uint32_t mission)
{
    return mission < MISSIONS ? ConstMissionGetClientData(mission) : nullptr;
}

const QuestSource s_questReal = {
    CharCliQuestEnum,
    CharCliQuestExists,
    CharCliQuestGetInfo,
    CharCliQuestGetTexts,
    CharCliQuestGetActive,
    CharCliQuestSetActive,
    CharCliQuestSetActiveOther,
    CharCliQuestSendMsg17,
    CharCliQuestRequestDescription,
    CharCliQuestGroupEnum,
    CharCliQuestGroupGetInfo,
    MissionCliGetMap,
    []() -> uint32_t
    {
        const ConstMissionClientData* data = IQuestMission(MissionCliGetMission());
        return data ? data->name : 0;
    },
    [](uint32_t mission) -> uint32_t
    {
        const ConstMissionClientData* data =
            IQuestMission(mission == CHAR_MISSION_NONE ? MissionCliGetMission() : mission);
        return data ? data->imageFileId : 0;
    },
    [](unsigned pref) { return PrefWindowIsOpen(pref) != 0; },
    [] { return FeatureIsEnabled(FEATURE_GAMEPAD) != 0; },
    [] { return GmViewIsMobileHud() != 0; },
};

const QuestSource* s_questSource = &s_questReal;

char16_t IQuestLower(char16_t c)
{
    return c >= u'A' && c <= u'Z' ? (char16_t)(c - u'A' + u'a') : c;
}

// The length of the step token at text ("{s}" or "{sc}", any case) and whether it marks a done
// step; 0 when there is none.
unsigned IQuestToken(const char16_t* text, bool* completed)
{
    static const char16_t* const s_tokens[] = {u"{s}", u"{sc}"};
    for (unsigned row = 0; row < 2; ++row)
    {
        const char16_t* t = s_tokens[row];
        unsigned at = 0;
        // A mismatch ends the loop, and so does the text's terminator, so nothing is read past the
        // end of a short text. The two tokens differ at their third character, so the order of the
        // rows does not matter.
        while (t[at] && IQuestLower(text[at]) == t[at])
            ++at;
        if (!t[at])
        {
            *completed = row == 1;
            return at;
        }
    }
    return 0;
}

} // namespace

const QuestSource& QuestGetSource()
{
    return *s_questSource;
}

void QuestSetSourceForTests(const QuestSource* source)
{
    s_questSource = source ? source : &s_questReal;
}

QuestGroupKey QuestGroupOf(const QuestTag& tag, uint32_t flags, const char16_t* category)
{
    if (tag.questType == QUEST_TYPE_MISSION || (flags & QUEST_FLAG_PRIMARY))
        return {0, 0};
    if (flags & QUEST_FLAG_GROUP1)
        return {1, 1};
    // A missing category hashes like an empty one, so both fall into the same group. A hash of 0
    // becomes 2 and a hash of 1 becomes 3.
    uint32_t code = StrHash(category ? category : u"");
    // 0 and 1 are the fixed groups' codes.
    if (code < 2)
        code += 2;
    return {code, (flags & QUEST_FLAG_CATEGORY_ALT) ? 2u : 3u};
}

bool QuestStepNext(const char16_t* text, const char16_t** cursor, std::u16string* step, bool* completed)
{
    if (!text)
        return false;
    const char16_t* start = *cursor ? *cursor : text;
    if (!*start)
        return false;
    bool done = false;
    const unsigned token = IQuestToken(start, &done);
    // The search starts one character on, so a step's own brace does not end it and the cursor
    // moves forward at every call. "Intro{s}Go{sc}Done" gives "Intro" and "Go" as open steps, then
    // "Done" as a completed one.
    const char16_t* end = start + 1;
    while (*end && *end != u'{')
        ++end;
    const char16_t* from = start + token;
    if (from > end)
        from = end;
    // Two tokens in a row give an empty step, which still returns true.
    step->assign(from, end);
    *completed = token && done;
    *cursor = end;
    return true;
}
