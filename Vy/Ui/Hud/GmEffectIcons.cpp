// The effect monitor's icons: strip geometry, blinking and the effect icon frame.
#include "Vy/Ui/Hud/GmEffectIcons.h"

#include "Vy/Ui/Hud/GmTipSkill.h"
#include "Vy/Ui/Hud/GmUpkeepTip.h"
#include "Vy/Ui/UiCtlInstance.h"

#include "Vy/AgentView/AgentView.h"
#include "Vy/Const/ConstSkill.h"
#include "Vy/Pref/Pref.h"
#include "Vy/Ui/Controls/GmCtlSkImage.h"

#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameInput.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Log.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

// The side is the smallest of the three lengths but at least 1, so the divisions by it in
// GmEffectsLayout and GmEffectsMeasure do not meet zero. A 200 by 40 strip with limit 52 gets 40;
// a strip of size 0 gets 1.
float GmEffectsIconSize(float width, float height, float limit)
{
    return std::max(1.0f, std::min({width, height, limit}));
}

// Icons start in the corner the bits pick and run along the longer side; a square strip runs in
// rows. At 200 by 110 with limit 52 the side is 52, so a line holds floor(3.85) = 3 icons and 2
// lines fit. With GM_EFFECTS_LOWER alone, icons 0 to 2 sit at x 0, 52 and 104 with y 0, and icon 3
// starts the next line at (0, 52).
void GmEffectsLayout(float width, float height, float limit, uint32_t placementBits,
                     unsigned count, std::vector<Rect>* rects)
{
    rects->clear();
    const float s = GmEffectsIconSize(width, height, limit);
    const float x0 = (placementBits & GM_EFFECTS_RIGHT) ? width - s : 0;
    const float stepX = (placementBits & GM_EFFECTS_RIGHT) ? -s : s;
    // Frame coordinates grow upward, so a strip low on the screen starts at y 0 and adds upward,
    // while a high one starts one icon below its top edge and steps down.
    const float y0 = (placementBits & GM_EFFECTS_LOWER) ? 0 : height - s;
    const float stepY = (placementBits & GM_EFFECTS_LOWER) ? s : -s;
    const bool vertical = height > width;
    const unsigned perLine = (unsigned)std::floor((vertical ? height : width) / s);
    const unsigned lines = (unsigned)std::floor((vertical ? width : height) / s);
    float x = x0, y = y0;
    unsigned inLine = 0;
    for (unsigned i = 0; i < count; ++i)
    {
        rects->push_back({x, y, x + s, y + s});
        if (vertical)
            y += stepY;
        else
            x += stepX;
        // With room for a single line nothing wraps, and surplus icons run on past the strip's
        // end. With two or more lines the number of lines is not capped, so surplus icons open
        // further lines outside the strip. Either way there is one rect per icon, which
        // OnFrameLayout relies on when it pairs them by index.
        if (++inLine >= perLine && lines > 1)
        {
            inLine = 0;
            if (vertical)
            {
                y = y0;
                x += stepX;
            }
            else
            {
                x = x0;
                y += stepY;
            }
        }
    }
}

// Spreads the icons over the lines that fit and asks only for the length this takes. Five icons at
// 200 by 110 with limit 52 give side 52, 2 lines and (5 + 2 - 1) / 2 = 3 along, so 156 by 104;
// GmEffectsLayout, given that size, places them as 3 and 2.
Vec2 GmEffectsMeasure(float width, float height, float limit, unsigned count)
{
    const float s = GmEffectsIconSize(width, height, limit);
    const bool vertical = height > width;
    // Less than one icon across the lines still holds one line.
    const unsigned lines =
        std::max(1u, (unsigned)std::floor((vertical ? width : height) / s));
    const unsigned perLine = (unsigned)std::floor((vertical ? height : width) / s);
    const unsigned across = std::min(count, lines);
    // The integer division rounds up, so a part-filled line still counts in full. When the longer
    // side holds no more than one icon, the length stays at one icon whatever the count.
    const unsigned along = perLine > 1 ? (count + lines - 1) / lines : 1;
    if (vertical)
        return {(float)across * s, (float)along * s};
    return {(float)along * s, (float)across * s};
}

// Restarts the countdown only for an effect that outlasts the current one, so a shorter instance
// does not cut the display short. With 15 s left, a 10 s effect is refused and a 20 s one is
// taken.
bool GmEffectBlink::Start(float duration)
{
    // Written as a negated comparison so that a NaN duration is refused too. On a fresh blink both
    // fields are 0, so a duration of 0 or less is refused as well.
    if (!(duration > end - elapsed))
        return false;
    // Keeps the longest duration taken so far, which SetDuration passes on as the full length of
    // the picture's timer; it does not shrink when a shorter effect follows.
    total = std::max(total, duration);
    elapsed = 0;
    end = duration;
    opacity = 1;
    // The blinking phase is a fifth of the duration held between 2 and 4 s: 10 s starts blinking
    // at 8, 15 s at 12 and 60 s at 56. Below 2 s the difference would be negative, so it is cut to
    // 0 and blinking starts with the first ticks.
    nextBlink = std::max(0.0f, duration - std::clamp(0.2f * duration, 2.0f, 4.0f));
    ticking = true;
    return true;
}

// Checks the end before the blink, so the last tick leaves the icon faded rather than toggling it
// once more. The caller applies the opacity on true and stops ticking once the ticking flag drops.
bool GmEffectBlink::Tick(float dt)
{
    if (!ticking)
        return false;
    elapsed += dt;
    if (elapsed > end)
    {
        ticking = false;
        // The exact comparison works because these methods store only 1 and 0.25 in opacity.
        const bool changed = opacity != 0.25f;
        opacity = 0.25f;
        return changed;
    }
    if (elapsed > nextBlink)
    {
        opacity = opacity <= 0.25f ? 1.0f : 0.25f;
        // The next toggle comes after an eighth of the time left, held between 0.0625 and 0.333 s.
        // For a 10 s effect the first at 8 is followed by one at 8.25 (2 / 8), then at 8.46875
        // (1.75 / 8). There is at most one toggle per tick, so a long frame does not flip the
        // opacity several times at once.
        nextBlink += std::clamp((end - nextBlink) * 0.125f, 0.0625f, 0.333f);
        return true;
    }
    return false;
}

namespace
{

constexpr uint32_t EFFECT_ICON_STYLES = 0x300;
constexpr uint32_t EFFECT_IMAGE_STYLES = 0x1080;
constexpr uint32_t UPKEEP_IMAGE_STYLES = 0x80;
constexpr uint32_t EFFECTS_STYLE_ICON_FILL = 0x4000; // icons get GM_EFFECTS_STYLE_FILL
constexpr uint32_t PREF_NO_EFFECT_TIPS = 51;
// A chat call for this skill goes out through CharCliSendMsg35 with CALL_COUNTER_KIND instead of
// CharCliBuffSendMsg34.
constexpr uint32_t SKILL_CALLED_BY_COUNTER = 2854;
constexpr uint32_t CALL_COUNTER_KIND = 8;
constexpr uint32_t NOTIFY_SHOW = 7;
// Sent by an icon to the strip, which destroys that icon and lays out the rest; icons do not
// destroy themselves.
constexpr uint32_t NOTIFY_REMOVE = 8;
constexpr uint32_t ICON_MSG_PLACEMENT = 85;
constexpr uint32_t TIP_POWER_LEVEL = 2;

// The game-wide messages the strip and its icons read, and the selection they broadcast.
enum : uint32_t
{
    UI_MSG_SELECT_AGENT = 0x100000B3,
    SELECT_DBL_CLICK = 1,
    SELECT_DUE_TO_CLICK = 2,
    SELECT_NO_INTERACT = 4,
};

struct IEffectIconCreate
{
    uint32_t agentId;
    uint32_t skillId;
};

struct IUpkeepIconCreate
{
    uint32_t sourceAgent;
    BuffSource buff;
};

GmEffectsCallKeyProc s_callKey;

// Without a registered proc the key counts as not held, so clicks still select but call nothing.
bool ICallKeyDown()
{
    return s_callKey && s_callKey();
}

void ISelect(uint32_t agent, bool doubleClick)
{
    // The broadcast's payload is two words, the flags and then the agent; receivers must read them
    // in this order.
    const uintptr_t select[2] = {SELECT_DUE_TO_CLICK | SELECT_NO_INTERACT | (doubleClick ? SELECT_DBL_CLICK : 0u),
                                 agent};
    FrameBroadcastMsg(UI_MSG_SELECT_AGENT, (uintptr_t)select, 0);
}

// The icon's picture: a skill image of the skill, under the icon's mouse.
void IMakeImage(unsigned icon, uint32_t code, uint32_t styles, uint32_t skill)
{
    const unsigned image = FrameCreate(icon, styles, code, GmCtlSkImageProc, 0, nullptr);
    if (!image)
        return;
    FrameSetMouseFlags(image, 0, 0xFFFFFFFF);
    FrameSetDepth(image, 0);
    FrameSendMsg(image, GM_CTL_SKILL_IMAGE_MSG_SET_SKILL, skill, 0);
}

// One icon stands for one skill on one agent and gathers all instances of that effect, each known
// by its buff id. The instances decide the tooltip level and whom a click selects, while a single
// GmEffectBlink serves them all, so the timer follows the longest duration offered and not any one
// instance.
class CGmEffectIcon : public UiCtlInstance
{
public:
    bool OnControlMsg(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t* result)
    {
        *result = 0;
        switch (hdr.msgId)
        {
            case GM_EFFECT_ICON_MSG_SET_DURATION:
                if (wparam)
                    SetDuration(*(const float*)wparam);
                return true;
            // The strip's own message and the game-wide broadcast carry the same {agent,
            // BuffTarget*} payload and share this path. A new effect may reach the icon both ways;
            // Add drops the second by its buff id.
            case GM_EFFECT_ICON_MSG_ADD:
            case CHAR_MSG_BUFF_TARGET_ADDED:
            {
                const uintptr_t* words = (const uintptr_t*)wparam;
                if (words && words[0] == m_agentId && words[1])
                    Add(*(const BuffTarget*)words[1]);
                return true;
            }
            case CHAR_MSG_BUFF_EXTENDED:
                if (wparam)
                    Extend(*(const GmEffectExtended*)wparam);
                return true;
            // The removal carries only a buff id, without an agent, so icons that do not hold that
            // id must ignore it, as Remove does.
            case CHAR_MSG_BUFF_TARGET_REMOVED: Remove((uint32_t)wparam); return true;
            case PREF_MSG_FLAG_CHANGED:
                if (wparam == PREF_NO_EFFECT_TIPS)
                    UpdateTip();
                return true;
            default: return false;
        }
    }

    void OnFrameCreate(uintptr_t createParam) override
    {
        // The creation record is read only here; agent and skill are fixed for the icon's life,
        // and another agent means new icons (CGmEffects::SetAgent).
        const IEffectIconCreate* create = (const IEffectIconCreate*)createParam;
        ASSERT_TEXT(create && create->agentId, "m_agentId");
        ASSERT_TEXT(create->skillId, "m_skillId");
        m_agentId = create->agentId;
        m_skillId = create->skillId;
        IMakeImage(m_frameId, 0, EFFECT_IMAGE_STYLES, m_skillId);
        UpdateTip();
        for (uint32_t msg : std::initializer_list<uint32_t>{CHAR_MSG_BUFF_TARGET_ADDED, CHAR_MSG_BUFF_EXTENDED,
                                                            CHAR_MSG_BUFF_TARGET_REMOVED, PREF_MSG_FLAG_CHANGED})
            FrameRegisterMsg(m_frameId, msg);
    }

    void OnFrameTick(const FrameMsgUpdateTick& tick) override
    {
        // The opacity goes out before the tick is dropped, since the tick that ends the countdown
        // may also be the one that fades the icon. SetDuration registers the tick again when a new
        // effect is taken.
        if (m_blink.Tick(tick.step))
            ApplyOpacity();
        if (!m_blink.ticking)
            FrameUnregisterMsg(m_frameId, FRAME_MSG_UPDATE_TICK);
    }

    // The caster of the highest-level instance that is still about is selected; with the chat-call
    // key the effect is called in chat.
    void OnFrameMouseDown(const FrameMouseMsg& mouse) override
    {
        if (mouse.button != FRAME_MOUSE_BUTTON_LEFT)
            return;
        // Instances are sorted lowest level first, so the reverse walk tries the highest first.
        // Casters that are 0 or no longer valid are passed over; if none is left, nothing is
        // selected but the chat call below still goes out.
        for (auto it = m_instances.rbegin(); it != m_instances.rend(); ++it)
            if (it->caster && AvValidate(it->caster))
            {
                ISelect(it->caster, (mouse.flags & FRAME_MOUSE_FLAG_DOUBLE) != 0);
                break;
            }
        if (!ICallKeyDown())
            return;
        if (m_skillId == SKILL_CALLED_BY_COUNTER)
            CharCliSendMsg35(CALL_COUNTER_KIND, m_agentId);
        else
            CharCliBuffSendMsg34(m_agentId, m_skillId);
    }

    // The arrival floater (child 1) has landed: the picture shows.
    void OnFrameNotify(const FrameNotifyMsg& n) override
    {
        if (n.notifyId != NOTIFY_SHOW || n.childCode != 1)
            return;
        if (const unsigned image = FrameGetChild(m_frameId, 0))
            FrameShow(image, true);
        if (const unsigned floater = FrameGetChild(m_frameId, 1))
            FrameDestroy(floater);
    }

    void SetDuration(float seconds)
    {
        if (!m_blink.Start(seconds))
            return;
        // Start sets the opacity back to 1, which must be pushed to the frame because an earlier
        // blink may have left it at 0.25.
        ApplyOpacity();
        // Start has just zeroed elapsed, so the first value is the new duration. A 20 s effect
        // taken after a 30 s one gives {20, 30}, and the timer begins part-way through.
        const GmSkImageTime timer = {m_blink.end - m_blink.elapsed, m_blink.total};
        if (const unsigned image = FrameGetChild(m_frameId, 0))
            FrameSendMsg(image, GM_CTL_SKILL_IMAGE_MSG_SET_PROGRESS, (uintptr_t)&timer, 0);
        FrameRegisterMsg(m_frameId, FRAME_MSG_UPDATE_TICK);
    }

private:
    struct Instance
    {
        uint32_t buffId;
        uint32_t caster;
        uint32_t level;
    };

    // Broadcasts for the agent's other effects arrive here too, hence the skill check. A known
    // buff id returns before the timer is touched, so a repeated message does not restart the
    // countdown. A duration of 0 or less adds the instance without a timer.
    void Add(const BuffTarget& buff)
    {
        if (buff.skill != m_skillId)
            return;
        for (const Instance& i : m_instances)
            if (i.buffId == buff.buffId)
                return;
        const Instance made = {buff.buffId, buff.sourceAgent, buff.value};
        // upper_bound places a new instance behind those of equal level, so the latest of equals
        // is at the back, where the tooltip and the click look first.
        m_instances.insert(std::upper_bound(m_instances.begin(), m_instances.end(), made,
                                            [](const Instance& a, const Instance& b) { return a.level < b.level; }),
                           made);
        UpdateTipLevel();
        if (buff.duration > 0)
            SetDuration(buff.duration);
    }

    // Only an icon that holds this buff id reacts. The new duration passes through SetDuration, so
    // one no longer than what is left changes nothing.
    void Extend(const GmEffectExtended& extended)
    {
        for (Instance& i : m_instances)
            if (i.buffId == extended.buffId)
            {
                if (extended.duration > 0)
                    SetDuration(extended.duration);
                return;
            }
    }

    void Remove(uint32_t buffId)
    {
        const auto it = std::find_if(m_instances.begin(), m_instances.end(),
                                     [&](const Instance& i) { return i.buffId == buffId; });
        if (it == m_instances.end())
            return;
        // The blink is left as it is: removing one of several instances does not shorten the
        // timer, even if that instance had set it.
        m_instances.erase(it);
        if (m_instances.empty())
        {
            // The strip answers this by destroying the icon, so no member may be used after the
            // call.
            FrameNotifyParent(m_frameId, NOTIFY_REMOVE, 0, 0);
            return;
        }
        UpdateTipLevel();
    }

    void UpdateTipLevel()
    {
        uint32_t level = m_instances.empty() ? 0 : m_instances.back().level;
        // Values from 100 up are shown with 100 taken off, so 112 reads as level 12. The instance
        // list keeps the raw value.
        if (level >= 100)
            level -= 100;
        // Skips rebuilding the tooltip when the level is unchanged; the starting level 0 already
        // has its tip from OnFrameCreate.
        if (level == m_tipLevel)
            return;
        m_tipLevel = level;
        UpdateTip();
    }

    void UpdateTip()
    {
        // Runs again whenever this flag changes, so tips on existing icons vanish or return
        // without the icons being rebuilt.
        if (PrefGetFlag(PREF_NO_EFFECT_TIPS))
        {
            FrameClearTip(m_frameId);
            return;
        }
        const GmTipSkillCreate record = {m_skillId, 0, TIP_POWER_LEVEL, 0, m_tipLevel};
        FrameSetTip(m_frameId, 0, GmTipSkillProc, (uintptr_t)&record, sizeof(record));
    }

    // The icon's picture blinks; without one yet the icon itself does.
    void ApplyOpacity()
    {
        const unsigned image = FrameGetChild(m_frameId, 0);
        FrameSetOpacity(image ? image : m_frameId, m_blink.opacity);
    }

    uint32_t m_agentId = 0;
    uint32_t m_skillId = 0;
    uint32_t m_tipLevel = 0;
    std::vector<Instance> m_instances; // by level, lowest first
    GmEffectBlink m_blink;
};

// One icon stands for one maintained buff, keyed by buff id, so unlike CGmEffectIcon it needs no
// instance list, timer or blinking. It holds its own copy of the buff for the clicks and for
// matching the removal.
class CGmUpkeepIcon : public UiCtlInstance
{
public:
    bool OnControlMsg(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t* result)
    {
        if (hdr.msgId != CHAR_MSG_BUFF_SOURCE_REMOVED)
            return false;
        *result = 0;
        const uint32_t* words = (const uint32_t*)wparam;
        // Both agent and buff id must match, as the broadcast reaches each registered upkeep icon.
        // The strip then destroys the icon.
        if (words && words[0] == m_sourceAgentId && words[1] == m_buff.buffId)
            FrameNotifyParent(m_frameId, NOTIFY_REMOVE, 0, 0);
        return true;
    }

    void OnFrameCreate(uintptr_t createParam) override
    {
        const IUpkeepIconCreate* create = (const IUpkeepIconCreate*)createParam;
        ASSERT_TEXT(create && create->sourceAgent, "m_sourceAgentId");
        ASSERT_TEXT(create->buff.buffId, "m_sourceBuff.buffId");
        m_sourceAgentId = create->sourceAgent;
        m_buff = create->buff;
        // A skill number outside the table is drawn as skill 0, so the image does not get an index
        // past SKILLS.
        IMakeImage(m_frameId, 1, UPKEEP_IMAGE_STYLES, m_buff.skill < SKILLS ? m_buff.skill : 0);
        const GmUpkeepTipCreate tip = {m_buff.buffId, m_buff.skill, m_buff.targetAgent};
        FrameSetTip(m_frameId, 0, GmUpkeepInfoProc, (uintptr_t)&tip, sizeof(tip));
        FrameRegisterMsg(m_frameId, CHAR_MSG_BUFF_SOURCE_REMOVED);
    }

    // A double click ends the upkeep; a click selects its target and, with the chat-call key,
    // calls it in chat.
    void OnFrameMouseDown(const FrameMouseMsg& mouse) override
    {
        if (mouse.button != FRAME_MOUSE_BUTTON_LEFT)
            return;
        if (mouse.flags & FRAME_MOUSE_FLAG_DOUBLE)
        {
            // This only sends the request; the icon stays until CHAR_MSG_BUFF_SOURCE_REMOVED
            // arrives. The return keeps a double click from also selecting the target or calling
            // in chat.
            CharCliBuffSendMsg41(m_buff.buffId);
            return;
        }
        if (m_buff.targetAgent && AvValidate(m_buff.targetAgent))
            ISelect(m_buff.targetAgent, false);
        if (ICallKeyDown())
            CharCliBuffSendMsg33(m_sourceAgentId, m_buff.buffId);
    }

private:
    uint32_t m_sourceAgentId = 0;
    BuffSource m_buff = {};
};

// The strip: icons of the effects on its agent (or, in the upkeep form, of those it maintains),
// laid out from the screen corner nearest to it.
class CGmEffects : public UiCtlInstance
{
public:
    bool OnControlMsg(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t* result)
    {
        *result = 0;
        const uintptr_t* words = (const uintptr_t*)wparam;
        // Both buff broadcasts are registered whatever the form, and the style decides here which
        // one counts. With agent 0 both are ignored.
        switch (hdr.msgId)
        {
            case GM_EFFECTS_MSG_SET_AGENT: SetAgent((uint32_t)wparam); return true;
            case CHAR_MSG_BUFF_TARGET_ADDED:
                if (!Upkeep() && words && m_agentId && words[0] == m_agentId && words[1])
                    AddEffect(words);
                return true;
            case CHAR_MSG_BUFF_SOURCE_ADDED:
                if (Upkeep() && words && m_agentId && words[0] == m_agentId && words[1])
                    AddUpkeep(*(const BuffSource*)words[1]);
                return true;
            default: return false;
        }
    }

    void OnFrameCreate(uintptr_t) override
    {
        FrameSetMouseFlags(m_frameId, 0, 0xFFFFFFFF);
        FrameRegisterMsg(m_frameId, CHAR_MSG_BUFF_TARGET_ADDED);
        FrameRegisterMsg(m_frameId, CHAR_MSG_BUFF_SOURCE_ADDED);
    }

    void OnFrameNotify(const FrameNotifyMsg& n) override
    {
        // Notifications from children that are not icons are left alone; the same code limit
        // decides what Icons() returns.
        if (n.childCode >= CTL_EFFECT_NOT_ICON)
            return;
        const unsigned child = FrameGetChild(m_frameId, n.childCode);
        if (!child)
            return;
        if (n.notifyId == NOTIFY_SHOW)
        {
            FrameShow(child, true);
            FrameRequestLayout(m_frameId);
        }
        else if (n.notifyId == NOTIFY_REMOVE)
        {
            FrameDestroy(child);
            FrameRequestLayout(m_frameId);
        }
    }

    void OnFramePlace(const FrameMsgMoved&) override
    {
        const Rect outer = FrameGetOuterRect(m_frameId);
        const Vec2 centre = {(outer.x0 + outer.x1) / 2, (outer.y0 + outer.y1) / 2};
        const Vec2 screen = FrameGetScreenDims();
        const uint32_t bits = GmEffectsPlacementBits(centre, {outer.x1 - outer.x0, outer.y1 - outer.y0},
                                                     {0, 0, screen.x, screen.y});
        // Moving within the same quarter of the screen, with the same proportions, costs no new
        // layout. Until the first placement differs from 0, icons run from the upper left.
        if (bits == m_placement)
            return;
        m_placement = bits;
        for (unsigned icon : Icons())
            FrameSendMsg(icon, ICON_MSG_PLACEMENT, bits, 0);
        FrameRequestLayout(m_frameId);
    }

    void OnFrameLayout(const FrameMsgLayout& layout) override
    {
        const std::vector<unsigned> icons = Icons();
        std::vector<Rect> rects;
        GmEffectsLayout(layout.clientWidth, layout.clientHeight, m_limit, m_placement, (unsigned)icons.size(), &rects);
        for (size_t i = 0; i < icons.size(); ++i)
            FrameSetRect(icons[i], {rects[i].x0, rects[i].y0}, {rects[i].x1 - rects[i].x0, rects[i].y1 - rects[i].y0});
    }

    void OnFrameMeasure(FrameMsgMeasure* msg) override
    {
        // A filling strip takes all the space offered, however few icons it has.
        if (FrameTestStyles(m_frameId, GM_EFFECTS_STYLE_FILL))
        {
            msg->result = {msg->availableWidth, msg->availableHeight};
            return;
        }
        msg->result = GmEffectsMeasure(msg->availableWidth, msg->availableHeight, m_limit, (unsigned)Icons().size());
    }

private:
    bool Upkeep() const { return FrameTestStyles(m_frameId, GM_EFFECTS_STYLE_UPKEEP) != 0; }

    uint32_t IconStyles() const
    {
        return FrameTestStyles(m_frameId, EFFECTS_STYLE_ICON_FILL) ? GM_EFFECTS_STYLE_FILL : 0;
    }

    // The icon children in sibling order.
    std::vector<unsigned> Icons() const
    {
        std::vector<unsigned> icons;
        for (unsigned c = FrameGetRelative(m_frameId, FRAME_REL_FIRST_CHILD, 0); c;
             c = FrameGetRelative(m_frameId, FRAME_REL_NEXT_SIBLING, c))
            if (FrameGetChildCode(c) < CTL_EFFECT_NOT_ICON)
                icons.push_back(c);
        return icons;
    }

    // Old icons go first, then the buffs the new agent already has are enumerated; later ones come
    // through the broadcasts. Setting the same agent again does nothing, and agent 0 leaves the
    // strip empty.
    void SetAgent(uint32_t agent)
    {
        if (agent == m_agentId)
            return;
        // Icons() returns a separate list, so destroying frames does not disturb the walk over
        // siblings.
        for (unsigned icon : Icons())
            FrameDestroy(icon);
        // Must be set before the enumeration, because AddEffect and AddUpkeep create icons for
        // m_agentId.
        m_agentId = agent;
        if (!agent)
            return;
        unsigned cursor = 0;
        if (Upkeep())
        {
            while (const BuffSource* source = CharCliBuffEnumSources(agent, &cursor))
                AddUpkeep(*source);
        }
        else
            while (const BuffTarget* target = CharCliBuffEnumTargets(agent, &cursor))
            {
                // Packs the buff the way the broadcast does, so AddEffect can forward either to
                // the icon unchanged.
                const uintptr_t words[2] = {agent, (uintptr_t)target};
                AddEffect(words);
            }
        FrameRequestLayout(m_frameId);
    }

    void AddEffect(const uintptr_t* words)
    {
        const BuffTarget& buff = *(const BuffTarget*)words[1];
        // Effects of one skill share an icon, found by its child code. The bound keeps the lookup
        // out of the upkeep codes: the highest effect code is 4 + 0xFFFFFE = 0x1000002, below
        // CTL_EFFECT_UPKEEP_FIRST.
        unsigned icon = buff.skill < 0xFFFFFF ? FrameGetChild(m_frameId, CTL_EFFECT_SKILL_FIRST + buff.skill) : 0;
        if (!icon)
            icon = GmEffectIconCreate(m_frameId, m_agentId, buff.skill, IconStyles());
        if (!icon)
            return;
        FrameSendMsg(icon, GM_EFFECT_ICON_MSG_ADD, (uintptr_t)words, 0);
        FrameSendMsg(icon, ICON_MSG_PLACEMENT, m_placement, 0);
        FrameRequestLayout(m_frameId);
    }

    void AddUpkeep(const BuffSource& buff)
    {
        if (GmUpkeepIconCreate(m_frameId, m_agentId, buff, IconStyles()))
            FrameRequestLayout(m_frameId);
    }

    uint32_t m_agentId = 0;
    uint32_t m_placement = 0;
    float m_limit = GM_EFFECT_ICON_LIMIT;
};

} // namespace

// A centre exactly in the middle counts as right and upper: on a 1920 by 1080 root, (960, 540)
// gives GM_EFFECTS_RIGHT alone. A square strip is not tall. GmEffectsLayout reads only the side
// bits and works out the direction from the size it is given.
uint32_t GmEffectsPlacementBits(const Vec2& centre, const Vec2& size, const Rect& root)
{
    const float halfW = (root.x1 - root.x0) / 2, halfH = (root.y1 - root.y0) / 2;
    uint32_t bits = 0;
    if (centre.x - root.x0 >= halfW)
        bits |= GM_EFFECTS_RIGHT;
    if (centre.y - root.y0 < halfH)
        bits |= GM_EFFECTS_LOWER;
    if (size.x < size.y)
        bits |= GM_EFFECTS_TALL;
    return bits;
}

void GmEffectsSetCallKeyProc(GmEffectsCallKeyProc proc)
{
    s_callKey = proc;
}

// Does not look for an icon already there; AddEffect does so before calling.
unsigned GmEffectIconCreate(unsigned effectsFrame, uint32_t agent, uint32_t skill, uint32_t styles)
{
    if (!agent || !skill || skill >= 0xFFFFFF)
    {
        LogMsg(LOG_ERROR, "Effect monitor: no icon for skill %u on agent %u", skill, agent);
        return 0;
    }
    const IEffectIconCreate create = {agent, skill};
    return FrameCreate(effectsFrame, EFFECT_ICON_STYLES | styles, CTL_EFFECT_SKILL_FIRST + skill,
                       GmEffectIconProc, (uintptr_t)&create, nullptr);
}

unsigned GmUpkeepIconCreate(unsigned effectsFrame, uint32_t sourceAgent, const BuffSource& buff, uint32_t styles)
{
    if (!sourceAgent || !buff.buffId || buff.buffId >= 0xFFFFFF)
    {
        LogMsg(LOG_ERROR, "Effect monitor: no upkeep icon for buff %u of agent %u", buff.buffId, sourceAgent);
        return 0;
    }
    // A buff reported twice, by enumeration and by broadcast, keeps its one icon.
    if (const unsigned made = FrameGetChild(effectsFrame, CTL_EFFECT_UPKEEP_FIRST + buff.buffId))
        return made;
    const IUpkeepIconCreate create = {sourceAgent, buff};
    return FrameCreate(effectsFrame, EFFECT_ICON_STYLES | styles, CTL_EFFECT_UPKEEP_FIRST + buff.buffId,
                       GmUpkeepIconProc, (uintptr_t)&create, nullptr);
}

uintptr_t GmEffectIconProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return UiCtlInstance::FrameProc<CGmEffectIcon>(hdr, wparam, lparam);
}

uintptr_t GmUpkeepIconProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return UiCtlInstance::FrameProc<CGmUpkeepIcon>(hdr, wparam, lparam);
}

uintptr_t GmEffectsProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return UiCtlInstance::FrameProc<CGmEffects>(hdr, wparam, lparam);
}
