// The skill helpers, skill lists and skill images in a game of no mission and no character (every
// skill shown, none owned or on a bar). SetWorlds(true) puts them in place (false: the client's);
// Install() also gives them the mission client's context they ask, on this thread and in the live
// context (through the runner given), before the frames are made; Remove() after they went.
#pragma once

#include "Base/Rtl/Prop.h"
#include "Vy/Const/ConstMission.h"
#include "Vy/Const/ConstSkill.h"
#include "Vy/Mission/MissionCli.h"
#include "Vy/Ui/Controls/GmCtlSkImage.h"
#include "Vy/Ui/GameView/GmSkill.h"
#include "Vy/Ui/SkillList/GmCtlSkList.h"

#include <functional>

namespace skquiet
{

inline const GmSkWorld kSkillWorld = {
    [](unsigned skill) { return ConstSkillGetData(skill); },
    [] { return false; },
    [] { return (uint32_t)MISSIONS; },
    [](uint32_t) { return (const ConstMissionClientData*)nullptr; },
    [] { return false; },
    [](uint32_t) { return true; },
    [](uint32_t) { return false; },
    [] { return 0u; },
    [](uint32_t, uint32_t, uint32_t, bool) { return true; },
    [] { return 0u; },
    [](uint32_t) { return 0u; },
    [](uint32_t, uint32_t) { return 0; },
    [](uint32_t) { return false; },
    [](uint32_t, uint32_t*, uint32_t*, uint32_t*) { return false; },
    [](uint32_t) { return 1u; },
    [](uint32_t) { return 1u; },
};

inline const GmSkListWorld kListWorld = {
    [](uint32_t) { return 0u; },
    [](uint32_t) { return 0u; },
    [] { return (uint32_t)MISSIONS; },
};

inline const GmSkImageWorld kImageWorld = {
    [] { return 0u; },
    [](uint32_t) { return false; },
    [](uint32_t) { return 0u; },
    [](uint32_t) { return 0u; },
    [](uint32_t) { return 0u; },
    [] { return 0u; },
    [] { return false; },
    [](uint32_t) { return 0u; },
    [](uint32_t) { return 0u; },
};

inline void SetWorlds(bool on)
{
    GmSkWorldSetForTests(on ? &kSkillWorld : nullptr);
    GmSkListSetWorld(on ? &kListWorld : nullptr);
    GmSkImageSetWorld(on ? &kImageWorld : nullptr);
}

using InContext = void (*)(std::function<void()>);

inline void Install(InContext inContext)
{
    void* mission = MissionCliContextCreate();
    PropSetSlot(PROP_SLOT_MISSION, mission);
    inContext([=] { PropSetSlot(PROP_SLOT_MISSION, mission); });
    SetWorlds(true);
}

inline void Remove(InContext inContext)
{
    SetWorlds(false);
    inContext([] { PropSetSlot(PROP_SLOT_MISSION, nullptr); });
    MissionCliContextDestroy(PropGetSlot(PROP_SLOT_MISSION));
    PropSetSlot(PROP_SLOT_MISSION, nullptr);
}

} // namespace skquiet
