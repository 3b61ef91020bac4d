// Shared by the character view's own files only.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/List.h"
#include "Base/Rtl/Pool.h"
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
    struct Dancer
    {
        uint32_t agent;
        AvGhost* ghost;
    };
    TArray<Dancer> dancers; // sorted by agent
    struct HeldDrop
    {
        uint32_t item, character;
    };
    TArray<HeldDrop> heldDrops;
    CPool linkObjectPool{};
    TList<AvCharPendingGhost> pendingGhosts{LinkOffsetOf(&AvCharPendingGhost::link)};
    CPool pendingGhostPool{};
};
AvCharStatics& AvCharS();

// A char's effect of code 2 or 11 (stat changes) plays through these (AvCharEffect.cpp).
void AvCharPlayDamage(CAvChar* view, IAgentView::EffectChar* effect);
void AvCharPlayStatChange(CAvChar* view, IAgentView::EffectChar* effect);
void AvCharBroadcast(uint32_t message, const uint32_t* words);
float AvCharWordFloat(uint32_t word);
uint32_t AvCharFloatWord(float value);
// The module's tables at its end (AvCharLink.cpp, AvCharGhost.cpp).
void AvCharLinkShutdown();
void AvCharGhostShutdown();
// Drops the view's waiting effect model requests (its destructor).
void AvCharForgetEffectModels(CAvChar* view);
// Drops the view's waiting wake (a water effect) when the char leaves the water first.
void AvCharForgetWake(CAvChar* view);
// The wake's sequences: the char moves through the water, or stands in it.
constexpr uint32_t kWakeMoving = 0x58EF8DB8;
constexpr uint32_t kWakeStill = 0xC45A93E0;
constexpr uint32_t kDanceSequence = 0x43394F1D;
