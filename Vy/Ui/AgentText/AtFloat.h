// Rising texts over agents (AtFloatProc): a short coloured text that starts 12 above the head,
// rises 50 pixels at 40 or 25 pixels a second while it fades in and out, and removes itself.
// Rising texts and the model floaters share the float list, against which a new one is pushed
// sideways, alternately left and right, so that it does not start on top of an older one. They
// take no part in the labels' layout pass (AtAvoid.h): each moves itself on its frame's tick.
//
// The game view creates a rising text as its child with code AT_FLOAT_CHILD_BASE + agent and the
// agent view's record as create parameter (AtFloatShow does that).
//
// Interface thread only.
#pragma once

#include "Vy/Ui/AgentText/AtBase.h"

constexpr uint32_t AT_FLOAT_CHILD_BASE = 0x1000000;
constexpr uint32_t AT_FLOAT_TEXT_CHILD = 2;

// The create record (the agent view's UiMsgAgentText).
struct AtFloatCreate
{
    uint32_t agent;
    uint32_t kind;
    const char16_t* text; // coded
    uint32_t color;       // ARGB
    uint32_t textStyle;
    uint32_t fast;        // non-zero: the fast, short rise
};

struct AtRiseRow
{
    float height;
    float speed;
    float fadeInEnd;    // fractions of the rise
    float fadeOutStart;
};
extern const AtRiseRow AT_RISE_ROWS[2];

// The text's alpha at a fraction of its rise.
uint32_t AtRiseAlpha(const AtRiseRow& row, float progress);

class CAtFloat : public CAtBase
{
public:
    explicit CAtFloat(unsigned frameId);
    ~CAtFloat() override;

    virtual void Tick(float seconds);
    virtual void Create(const void* record);
    virtual Vec2 Measure(const Vec2& available);

    // Moves the element sideways off the float list's entries it overlaps: to the left when
    // `left`, else to the right, then by the gap once more after any shift.
    void StackAway(float gap);
    void ShiftX(bool left, float amount);
    // Joins the float list (at its tail).
    void JoinFloats();

    uint32_t m_color = 0;
    uint32_t m_riseRow = 0;
    TLink m_floatLink;
};

TList<CAtFloat>& AtGetFloats();
// Clears the side of the next sideways push (the module start).
void AtFloatReset();

void AtFloatShow(unsigned view, const AtFloatCreate& record);
// Removes every rising text and floater of an agent.
void AtFloatClear(unsigned view, uint32_t agent);
