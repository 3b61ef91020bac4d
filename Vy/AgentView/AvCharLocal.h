// Shared by the character view's own files only.
#pragma once

#include "Base/Rtl/List.h"
#include "Vy/AgentView/AvChar.h"

#include <limits>

constexpr float AV_CHAR_FOREVER = std::numeric_limits<float>::infinity();

struct AvCharStatics
{
    TList<IAgentView::ActionChar> actionGlobalList{LinkOffsetOf(&IAgentView::ActionChar::link1)};
    uint32_t lastActionCode = 0;
    uint32_t lastActionAgent = 0;
    uint32_t actionMarkNext = 0;
    float nextSkillActivateTime = AV_CHAR_FOREVER;
    uint32_t detailStamp = 0;
    CAvChar* placeholder = nullptr;
    bool stepLogged = false; // a model step out of range was logged
};
AvCharStatics& AvCharS();

// A char's effect of code 2 or 11 (stat changes) plays through these (AvCharEffect.cpp).
void AvCharPlayDamage(CAvChar* view, IAgentView::EffectChar* effect);
void AvCharPlayStatChange(CAvChar* view, IAgentView::EffectChar* effect);
void AvCharBroadcast(uint32_t message, const uint32_t* words);
float AvCharWordFloat(uint32_t word);
uint32_t AvCharFloatWord(float value);
