// The desktop HUD's reference scene: the parts of the HUD that are drawn, each as a flat box of
// its own colour filling the rect the game view's form gives its child (the [GmView] section of
// UiContent.h's GameViewFormText, y up from the bottom, on a screen of the form's own size), over
// the flat map of GameViewScene.h. The view's window test registers every listed part as such a
// box and every other part as nothing; the reference program Tools/UiGolden/MakeGameViewGolden
// paints the same boxes from the form's text over its picture of the map.
// Header-only, standard C++ alone.
//
// The list leaves out what covers another part (the chat window under the skill bar) and what
// the HUD hides at its start (the clock, the trade button). Colours are exact in 5-6-5 bits.
#pragma once

#include <cstdint>

namespace hudscene
{

struct Box
{
    const char16_t* name; // the child's name in the form
    uint32_t argb;
};

constexpr Box BOXES[] = {
    {u"StartMenuBar", 0xFFFF0000},  {u"WeaponBar", 0xFF00FF00},    {u"SkillBar", 0xFF0000FF},
    {u"Bundle", 0xFFFFFF00},        {u"StatHealth", 0xFFFF00FF},   {u"StatEnergy", 0xFF00FFFF},
    {u"Effects", 0xFFFFFFFF},       {u"SkillUpkeep", 0xFFFF0000},  {u"SkillWarmup", 0xFF00FF00},
    {u"SkillMonitor", 0xFF0000FF},  {u"DamageMonitor", 0xFFFFFF00}, {u"DnStat", 0xFFFF00FF},
    {u"TaskTracker", 0xFF00FFFF},   {u"Compass", 0xFFFFFFFF},      {u"MissionProgress", 0xFFFF0000},
    {u"Target", 0xFF00FF00},        {u"LevelProgress", 0xFF0000FF},
};

} // namespace hudscene
