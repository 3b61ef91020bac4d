// The help guide's topic history.
#include "Vy/Ui/Hud/HelpGuide.h"

#include "Vy/Const/ConstMission.h"
#include "Vy/Const/ConstSkill.h"

#include "Engine/Frame/Frame.h"

#include "Base/Rtl/Err.h"

#include <algorithm>
#include <deque>

namespace
{

// Keeps two capped lists without duplicates, newest first, in one heap context, and broadcasts
// when recording changes one of them. Both add functions go through IRecord, whose result decides
// whether a message goes out. HelpGuideCreate has to come before recording, clearing or
// destroying, which assert without a context, while the getters return an empty vector then.
struct IHelpGuide
{
    std::deque<HelpGuideMission> missions;
    std::deque<uint32_t> skills;
};

IHelpGuide* s_context = nullptr;

// Moves the matching record to the front, or puts a new one there (dropping the oldest at the
// cap); false when it was the newest already.
template <typename T, typename Eq>
bool IRecord(std::deque<T>& list, const T& value, unsigned cap, Eq eq)
{
    if (!list.empty() && eq(list.front(), value))
        return false;
    const auto at = std::find_if(list.begin(), list.end(), [&](const T& r) { return eq(r, value); });
    // Taking the match out frees its slot, so the oldest is dropped only for a new value. With a
    // cap of 5, recording C in A B C D E gives C A B D E, and recording F instead gives F A B C D.
    if (at != list.end())
        list.erase(at);
    else if (list.size() >= cap)
        list.pop_back();
    list.push_front(value);
    return true;
}

} // namespace

void HelpGuideCreate()
{
    ASSERT_TEXT(!s_context, "!HelpGuide::s_context");
    s_context = new IHelpGuide;
}

void HelpGuideDestroy()
{
    ASSERT_TEXT(s_context, "HelpGuide::s_context");
    delete s_context;
    s_context = nullptr;
}

// Empties both lists but keeps the context, so recording can go on. No change message is
// broadcast.
void HelpGuideClear()
{
    ASSERT_TEXT(s_context, "HelpGuide::s_context");
    s_context->missions.clear();
    s_context->skills.clear();
}

bool HelpGuideExists()
{
    return s_context != nullptr;
}

void HelpGuideAddMission(uint32_t mission, uint32_t mapKind)
{
    ASSERT_TEXT(s_context, "HelpGuide::s_context");
    ASSERT_TEXT(mission < MISSIONS, "missionId < MISSIONS");
    // Both fields have to match, so the same mission under another map kind takes a slot of its
    // own.
    if (IRecord(s_context->missions, {mission, mapKind}, HELP_GUIDE_MISSIONS,
                [](const HelpGuideMission& a, const HelpGuideMission& b) {
                    return a.mission == b.mission && a.mapKind == b.mapKind;
                }))
        FrameBroadcastMsg(HELP_GUIDE_MSG_MISSIONS, 0, 0);
}

void HelpGuideAddSkill(uint32_t skill)
{
    ASSERT_TEXT(s_context, "HelpGuide::s_context");
    ASSERT_TEXT(skill < SKILLS, "skillId < SKILLS");
    if (IRecord(s_context->skills, skill, HELP_GUIDE_SKILLS, [](uint32_t a, uint32_t b) { return a == b; }))
        FrameBroadcastMsg(HELP_GUIDE_MSG_SKILLS, 0, 0);
}

std::vector<HelpGuideMission> HelpGuideGetMissions()
{
    return s_context ? std::vector<HelpGuideMission>(s_context->missions.begin(), s_context->missions.end())
                     : std::vector<HelpGuideMission>{};
}

std::vector<uint32_t> HelpGuideGetSkills()
{
    return s_context ? std::vector<uint32_t>(s_context->skills.begin(), s_context->skills.end())
                     : std::vector<uint32_t>{};
}
