// The effect monitor: the strip (GmEffectsProc) with its layout and measure (icons from the corner
// nearest the screen's nearest corner towards its middle, in lines of what fits), the blinking of
// an effect icon as its effect runs out, the effect icon (GmEffectIconProc: its skill's picture,
// the effect's instances by level, the skill tooltip at the highest level, a click that selects the
// caster) made through GmEffectIconCreate, which refuses an effect of agent 0 or skill 0 from the
// server with a log line, and the upkeep icon (GmUpkeepIconProc: a double click ends the upkeep, a
// click selects its target). The strip makes its icons from the character client's buff
// broadcasts for its agent: effects on it, or in its upkeep form (GM_EFFECTS_STYLE_UPKEEP) the
// buffs it maintains; an icon whose last instance goes asks the strip (notification 8) to remove
// it. With the chat-call key (GmEffectsSetCallKeyProc) a click calls the effect in chat.
//
// Placement bits: GM_EFFECTS_RIGHT (the strip's centre in the right half of the root),
// GM_EFFECTS_LOWER (in the lower half), GM_EFFECTS_TALL (narrower than high). A strip offered
// less than one unit across its lines measures as one line. Interface thread only.
#pragma once

#include "Vy/Char/CharCli.h"

#include "Engine/Frame/Frame.h"

#include "Base/Rtl/MathTypes.h"

#include <vector>

enum : uint32_t
{
    GM_EFFECTS_RIGHT = 0x1,
    GM_EFFECTS_LOWER = 0x2,
    GM_EFFECTS_TALL = 0x4,
};

constexpr uint32_t CTL_EFFECT_SKILL_FIRST = 4;
constexpr uint32_t CTL_EFFECT_UPKEEP_FIRST = 0x1000004;
constexpr uint32_t CTL_EFFECT_NOT_ICON = 0x2000004;
constexpr uint32_t GM_EFFECTS_STYLE_FILL = 0x1000; // the measure answers the offered size
constexpr uint32_t GM_EFFECTS_STYLE_UPKEEP = 0x2000; // the buffs the agent maintains on others
constexpr float GM_EFFECT_ICON_LIMIT = 52;

// The icon side of a strip.
float GmEffectsIconSize(float width, float height, float limit);
// The rects of `count` icons in sibling order.
void GmEffectsLayout(float width, float height, float limit, uint32_t placementBits,
                     unsigned count, std::vector<Rect>* rects);
// The size a strip of `count` icons asks for.
Vec2 GmEffectsMeasure(float width, float height, float limit, unsigned count);

// The blinking of an effect icon: opacity 1 until the last fifth of its time (2 to 4 s), then
// toggling between 1 and 0.25 faster and faster, then 0.25 once its time is over.
struct GmEffectBlink
{
    float total = 0;
    float elapsed = 0;
    float end = 0;
    float nextBlink = 0;
    float opacity = 1;
    bool ticking = false;

    // An effect of duration d arrived; taken when it outlasts what is left.
    bool Start(float duration);
    // One tick; true when the opacity changed.
    bool Tick(float dt);
};

// The strip's placement bits for its centre and size on a screen rect.
uint32_t GmEffectsPlacementBits(const Vec2& centre, const Vec2& size, const Rect& screen);

uintptr_t GmEffectsProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
constexpr uint32_t GM_EFFECTS_MSG_SET_AGENT = 84; // wparam agent; 0 none

// Whether the chat-call key is held (the chat module's); without one clicks call nothing.
using GmEffectsCallKeyProc = bool (*)();
void GmEffectsSetCallKeyProc(GmEffectsCallKeyProc proc);

// The character client's extension of a timed buff (CHAR_MSG_BUFF_EXTENDED).
struct GmEffectExtended
{
    uint32_t buffId;
    uint32_t value;
    float duration;
};

// Creates the icon of an effect of `skill` on `agent` in the effects frame; 0, with a log line,
// for agent 0, skill 0 or a skill past the codes of effect icons.
unsigned GmEffectIconCreate(unsigned effectsFrame, uint32_t agent, uint32_t skill, uint32_t styles);
uintptr_t GmEffectIconProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
// wparam -> f32 seconds: an effect of that duration arrived (the duration handler of the panels);
// the icon ticks its blinking until it is over.
constexpr uint32_t GM_EFFECT_ICON_MSG_SET_DURATION = 84;
// wparam -> {agent, const BuffTarget*}: an instance of the icon's effect (one buff id once).
constexpr uint32_t GM_EFFECT_ICON_MSG_ADD = 86;

// Creates the icon of a buff the source agent maintains (child code CTL_EFFECT_UPKEEP_FIRST + buff
// id, the one there when it exists); 0, with a log line, for agent 0 or a buff id 0 or past the
// codes.
unsigned GmUpkeepIconCreate(unsigned effectsFrame, uint32_t sourceAgent, const BuffSource& buff, uint32_t styles);
uintptr_t GmUpkeepIconProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
