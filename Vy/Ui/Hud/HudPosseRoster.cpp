// The posse roster and its plain doll cell.
#include "Vy/Ui/Hud/HudPosseRoster.h"

#include "Vy/Ui/Hud/HudWorld.h"
#include "Vy/Ui/UiCtlInstance.h"
#include "Vy/Ui/UiDraw.h"

#include "Vy/Party/PartyCli.h"

#include "Engine/Frame/FrameInput.h"

#include "Base/Rtl/Log.h"

#include <algorithm>
#include <vector>

namespace
{

// Keeps a strip of doll child frames in step with the party and with one selected agent. Child
// codes carry the state: an agent's doll has the code CHILD_DOLL_AGENT_FIRST plus its id, a
// placeholder a code from 0 to 7, so frames are found by code and no list is stored. Party
// messages lead to Rebuild, AddDoll or HeroLeft, and UpdatePlaceholders then fills the strip and
// asks for a layout. Selection goes through SelectAgent, which recolours the dolls, stores
// s_rosterShared and broadcasts the change for the other rosters to read back.
constexpr uint32_t GM_ROSTER_DOLL_GAMEPAD_FLAGS = 0x30;

constexpr float GM_ROSTER_DOLL_WIDTH = 45;
constexpr float GM_ROSTER_DOLL_ASPECT = 1.5f;
constexpr uint32_t GM_ROSTER_HIGHLIGHT = 0xFFFFFFFF;

// Live rosters; the step from 0 to 1 seeds the shared selection and the step back to 0 clears it.
unsigned s_rosterCount = 0;
uint32_t s_rosterShared = 0;
FrameProc s_dollProc = nullptr;
uint32_t (*s_touchHud)() = nullptr;

bool IIsAgentCode(uint32_t code)
{
    return code >= CHILD_DOLL_AGENT_FIRST && code < CHILD_DOLL_AGENT_TERM;
}

// A plain doll cell: its background colour, a frame while selected; a click notifies 9.
class CPlainDoll : public UiCtlInstance
{
public:
    // Each message handled here ends in a repaint. Others, such as the pose and interaction
    // messages the roster sends, return false and change nothing.
    bool OnControlMsg(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t*)
    {
        switch (hdr.msgId)
        {
            case DOLL_MSG_SET_AGENT: m_agent = (uint32_t)wparam; break;
            case DOLL_MSG_SET_BACKGROUND:
                // The structure lives on the sender's stack, so only its colour is copied and the
                // pointer is not kept. A null pointer leaves the colour as it was.
                if (wparam)
                    m_color = ((const GmDollBackground*)wparam)->color;
                break;
            case DOLL_MSG_SET_SELECTED: m_selected = wparam != 0; break;
            case DOLL_MSG_SET_HOVER: m_hover = wparam != 0; break;
            default: return false;
        }
        FrameClearContent(m_frameId);
        return true;
    }

    void OnFramePaint(const FrameMsgContent& paint) override
    {
        if (!(paint.layers & 1))
            return;
        const Rect r = {0, 0, paint.clientWidth, paint.clientHeight};
        // The highlight fills the whole cell first and the colour quad then covers all but a
        // 2-unit edge, so the order of the two calls makes the frame. A cell 45 wide keeps its
        // colour from 2 to 43.
        if (m_selected || m_hover)
            UiAddSolidQuad(m_frameId, r, GM_ROSTER_HIGHLIGHT, 0);
        UiAddSolidQuad(m_frameId, {r.x0 + 2, r.y0 + 2, r.x1 - 2, r.y1 - 2}, m_color, 0);
    }

    // The cell does not set m_hover itself: the roster answers notification 10 with
    // DOLL_MSG_SET_HOVER, so a doll set from outside gets its hover state the same way.
    void OnFrameMouseHover(bool entered) override { FrameNotifyParent(m_frameId, 10, entered, 0); }

    void OnFrameMouseUp(const FrameMouseMsg& m) override
    {
        if (m.button == 0)
            FrameNotifyParent(m_frameId, 9, 0, 0);
    }

    uint32_t m_agent = 0;
    uint32_t m_color = 0;
    bool m_selected = false;
    bool m_hover = false;
};

uintptr_t IPlainDollProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return UiCtlInstance::FrameProc<CPlainDoll>(hdr, wparam, lparam);
}

// Chosen whenever a doll is created, so a later GmPosseRosterSetDollProc leaves existing dolls as
// they are.
FrameProc IDollProc()
{
    return s_dollProc ? s_dollProc : IPlainDollProc;
}

void IBackground(unsigned doll, uint32_t color, uint32_t flag)
{
    // Lives only for the length of the send, so a doll procedure must copy what it needs.
    const GmDollBackground b = {color, flag};
    FrameSendMsg(doll, DOLL_MSG_SET_BACKGROUND, (uintptr_t)&b, 0);
}

class CPosseRoster : public UiCtlInstance
{
public:
    void OnFrameCreate(uintptr_t) override
    {
        // Only the first roster starts from the player's agent; later ones join the selection
        // already shared. Without an agent yet it stays 0, and a later Rebuild selects the player.
        if (s_rosterCount++ == 0)
        {
            s_rosterShared = HudWorldGet().playerAgent();
            if (!s_rosterShared)
                LogMsg(2, "Posse roster: no controlled agent yet");
        }
        for (uint32_t msg : {(uint32_t)PARTY_MSG_OWN_PARTY, (uint32_t)PARTY_MSG_HERO_ADDED,
                             (uint32_t)PARTY_MSG_HERO_REMOVED, (uint32_t)UI_MSG_ROSTER_SELECTION})
            FrameRegisterMsg(m_frameId, msg);
        m_selected = s_rosterShared;
        Rebuild();
    }

    void OnFrameDestroy() override
    {
        if (--s_rosterCount == 0)
            s_rosterShared = 0;
    }

    // Returns 0 for agent 0 and for ids that would push the code past CHILD_DOLL_AGENT_TERM. Agent
    // 5 is looked up as 0x1000005.
    unsigned Doll(uint32_t agent) const
    {
        return agent && agent < CHILD_DOLL_AGENT_FIRST ? FrameGetChild(m_frameId, CHILD_DOLL_AGENT_FIRST + agent) : 0;
    }

    void AddDoll(uint32_t agent)
    {
        // A second doll for one agent would give two children the same code, and Doll() could no
        // longer tell them apart.
        if (!agent || agent >= CHILD_DOLL_AGENT_FIRST || Doll(agent))
        {
            LogMsg(2, "Posse roster: no doll for agent %u (none, out of range or shown)", agent);
            return;
        }
        const unsigned doll = FrameCreate(m_frameId, 0x7300, CHILD_DOLL_AGENT_FIRST + agent, IDollProc(), 0, nullptr);
        FrameGamepadSetFlags(doll, GM_ROSTER_DOLL_GAMEPAD_FLAGS, 0); // the gamepad steps through the agents' dolls
        FrameSendMsg(doll, DOLL_MSG_SET_AGENT, agent, 0);
        const uint32_t interaction[3] = {0, 0, 14};
        FrameSendMsg(doll, DOLL_MSG_SET_INTERACTION, (uintptr_t)interaction, 0);
        const uint32_t pose[2] = {3, 1};
        FrameSendMsg(doll, DOLL_MSG_SET_POSE, (uintptr_t)pose, 0);
        IBackground(doll, GM_DOLL_COLOR_NORMAL, 1);
        // SelectAgent returns early for an agent that is already selected, so a doll created for
        // that agent must get its selected look here.
        if (agent == m_selected)
        {
            IBackground(doll, GM_DOLL_COLOR_SELECTED, 0);
            FrameSendMsg(doll, DOLL_MSG_SET_SELECTED, 1, 0);
        }
    }

    template <typename F> void ForAgentDolls(F f)
    {
        // The ids are gathered before f runs because f may destroy the doll, and the walk needs a
        // living child to find the next sibling.
        std::vector<unsigned> dolls;
        for (unsigned c = FrameGetRelative(m_frameId, FRAME_REL_FIRST_CHILD, 0); c;
             c = FrameGetRelative(m_frameId, FRAME_REL_NEXT_SIBLING, c))
            if (IIsAgentCode(FrameGetChildCode(c)) && !FrameIsDestroying(c))
                dolls.push_back(c);
        for (unsigned d : dolls)
            f(d);
    }

    unsigned AgentDollCount()
    {
        unsigned n = 0;
        ForAgentDolls([&](unsigned) { ++n; });
        return n;
    }

    // Throws away the agent dolls and builds them again, the player first and then the heroes,
    // which sets their sibling order and so their place in the strip. Placeholders are kept and
    // adjusted at the end.
    void Rebuild()
    {
        ForAgentDolls([](unsigned d) { FrameDestroy(d); });
        const HudWorld& w = HudWorldGet();
        const uint32_t player = w.playerAgent();
        if (player)
            AddDoll(player);
        uint32_t heroes[GM_POSSE_ROSTER_DOLLS] = {};
        const unsigned count = w.ownHeroes(heroes, GM_POSSE_ROSTER_DOLLS);
        for (unsigned i = 0; i < count; ++i)
            AddDoll(heroes[i]);
        // Runs after the dolls exist: if the selected agent is no longer among them, the player
        // takes over and its doll can be recoloured at once.
        if (!Doll(m_selected))
            SelectAgent(player);
        UpdatePlaceholders();
        FrameRequestLayout(m_frameId);
    }

    void UpdatePlaceholders()
    {
        const unsigned agents = AgentDollCount();
        // The comparison keeps the unsigned subtraction from wrapping: the player and eight heroes
        // make 9 dolls, which gives 0 placeholders. With 3 agents n is 5, so codes 0 to 4 are kept
        // or created and 5 to 7 destroyed.
        unsigned n = agents >= GM_POSSE_ROSTER_DOLLS ? 0 : GM_POSSE_ROSTER_DOLLS - agents;
        for (uint32_t code = 0; code < GM_POSSE_ROSTER_DOLLS; ++code)
        {
            unsigned p = FrameGetChild(m_frameId, code);
            // A placeholder on its way out counts as absent, so a fresh one is created if the code
            // is needed.
            if (p && FrameIsDestroying(p))
                p = 0;
            if (n > 0)
            {
                if (!p)
                {
                    p = FrameCreate(m_frameId, 0x3300, code, IDollProc(), 0, nullptr);
                    const uint32_t interaction[3] = {0, 0, 14};
                    FrameSendMsg(p, DOLL_MSG_SET_INTERACTION, (uintptr_t)interaction, 0);
                    IBackground(p, GM_DOLL_COLOR_PLACEHOLDER, 1);
                }
                // New agent dolls are created after existing placeholders; moving each placeholder
                // back in code order keeps them behind the agents, and the layout follows sibling
                // order.
                FrameReorder(p, 1, 0); // to the end of the sibling order
                --n;
            }
            else if (p)
                FrameDestroy(p);
        }
        FrameRequestLayout(m_frameId);
    }

    void SelectAgent(uint32_t agent)
    {
        if (agent == m_selected)
            return;
        const uint32_t old = m_selected;
        // Set before the notification and the broadcast, so a call that comes back with the same
        // agent ends at the test above.
        m_selected = agent;
        // The first selection, from 0, is not reported to the parent; later ones are, before the
        // dolls change colour.
        if (old)
        {
            FrameNotifyParent(m_frameId, GM_POSSE_ROSTER_NOTIFY_SELECTED, agent, 0);
            if (const unsigned d = Doll(old))
            {
                IBackground(d, GM_DOLL_COLOR_NORMAL, 0);
                FrameSendMsg(d, DOLL_MSG_SET_SELECTED, 0, 0);
            }
        }
        if (const unsigned d = Doll(agent))
        {
            IBackground(d, GM_DOLL_COLOR_SELECTED, 0);
            FrameSendMsg(d, DOLL_MSG_SET_SELECTED, 1, 0);
        }
        // The shared value is stored before the broadcast because receivers read it from there. A
        // roster that follows finds it equal to its own agent and sends no further broadcast,
        // which ends the round.
        if (agent != s_rosterShared)
        {
            s_rosterShared = agent;
            FrameBroadcastMsg(UI_MSG_ROSTER_SELECTION, 0, 0);
        }
    }

    bool OnControlMsg(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam, uintptr_t*)
    {
        const HudWorld& w = HudWorldGet();
        // Only the hero messages carry an array in wparam. For GM_POSSE_ROSTER_MSG_SELECT it is
        // the agent id itself and must not be read through.
        const uintptr_t* words = (const uintptr_t*)wparam;
        switch (hdr.msgId)
        {
            case GM_POSSE_ROSTER_MSG_GET_SELECTED:
                if (lparam)
                    *(uint32_t*)lparam = m_selected;
                return true;
            case GM_POSSE_ROSTER_MSG_SELECT: SelectAgent((uint32_t)wparam); return true;
            case PARTY_MSG_OWN_PARTY: Rebuild(); return false;
            case PARTY_MSG_HERO_ADDED:
                // Here word 1 is the address of a PartyHero; in the removal message it is the
                // agent id and word 2 the owner's player id. Heroes of other players are ignored
                // in both.
                if (words && words[0] == 0 && words[1])
                {
                    const PartyHero& hero = *(const PartyHero*)words[1];
                    if (hero.ownerPlayerId == w.playerId())
                    {
                        AddDoll(hero.agentId);
                        UpdatePlaceholders();
                    }
                }
                return false;
            case PARTY_MSG_HERO_REMOVED:
                if (words && words[0] == 0 && words[2] == w.playerId())
                    HeroLeft((uint32_t)words[1]);
                return false;
            case UI_MSG_ROSTER_SELECTION: SelectAgent(s_rosterShared); return false;
        }
        return false;
    }

    void HeroLeft(uint32_t agent)
    {
        const unsigned doll = Doll(agent);
        if (!doll || FrameIsDestroying(doll))
        {
            LogMsg(2, "Posse roster: hero %u left without a doll", agent);
            UpdatePlaceholders();
            return;
        }
        // The selection moves to the player while the old doll still exists. The destroy comes
        // before UpdatePlaceholders so that the count there leaves the doll out and a placeholder
        // fills the gap.
        if (agent == m_selected)
            SelectAgent(HudWorldGet().playerAgent());
        FrameDestroy(doll);
        UpdatePlaceholders();
    }

    void OnFrameNotify(const FrameNotifyMsg& n) override
    {
        // Placeholders have codes below the agent range, so clicks and hovers on them do nothing.
        if (!IIsAgentCode(n.childCode))
            return;
        if (n.notifyId == 9 && n.wparam == 0)
            SelectAgent(n.childCode - CHILD_DOLL_AGENT_FIRST);
        else if (n.notifyId == 10)
            FrameSendMsg(n.childId, DOLL_MSG_SET_HOVER, n.wparam, 0);
    }

    // Calls f during the walk, unlike ForAgentDolls, so f must not destroy or reorder a child.
    // Placeholders are included.
    template <typename F> void ForDolls(F f)
    {
        for (unsigned c = FrameGetRelative(m_frameId, FRAME_REL_FIRST_CHILD, 0); c;
             c = FrameGetRelative(m_frameId, FRAME_REL_NEXT_SIBLING, c))
            if (!FrameIsDestroying(c))
                f(c);
    }

    unsigned DollCount()
    {
        unsigned n = 0;
        ForDolls([&](unsigned) { ++n; });
        return n;
    }

    // A column on the touch HUD, whichever panel holds the roster.
    bool Column() const { return s_touchHud && s_touchHud(); }

    // A column divides the height and ignores the width: 8 dolls in 480 get 60 each, so 40 wide at
    // an aspect of 1.5. A row divides the width up to the cap: 320 gives 40, 800 would give 100
    // and is held to 45. No dolls give 0, which avoids dividing by zero.
    float DollWidth(float w, float h)
    {
        const unsigned i = DollCount();
        if (!i)
            return 0;
        if (Column())
            return (h / i) / GM_ROSTER_DOLL_ASPECT;
        return std::min(GM_ROSTER_DOLL_WIDTH, std::max(0.0f, w) / i);
    }

    void OnFrameMeasure(FrameMsgMeasure* m) override
    {
        const unsigned i = DollCount();
        const float d = DollWidth(m->availableWidth, m->availableHeight);
        if (Column())
            m->result = {d, i * GM_ROSTER_DOLL_ASPECT * d};
        else
            m->result = {i * d, GM_ROSTER_DOLL_ASPECT * d};
    }

    void OnFrameLayout(const FrameMsgLayout& l) override
    {
        const float d = DollWidth(l.clientWidth, l.clientHeight);
        const bool mobile = Column();
        unsigned at = 0;
        // In a column the first doll gets the largest y: with 8 dolls 60 high in 480 it sits at
        // 420 and the last at 0. In a row they share one y, clientHeight - h, and x grows by d.
        ForDolls([&](unsigned c) {
            const float h = GM_ROSTER_DOLL_ASPECT * d;
            if (mobile)
                FrameSetRect(c, {0, l.clientHeight - (at + 1) * h}, {d, h});
            else
                FrameSetRect(c, {at * d, l.clientHeight - h}, {d, h});
            ++at;
        });
    }

    uint32_t m_selected = 0;
};

} // namespace

void GmPosseRosterSetDollProc(FrameProc proc)
{
    s_dollProc = proc;
}

void GmPosseRosterSetTouchHudProc(uint32_t (*touchHud)())
{
    s_touchHud = touchHud;
}

uint32_t GmPosseRosterGetSharedSelection()
{
    return s_rosterShared;
}

uintptr_t GmPosseRosterProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return UiCtlInstance::FrameProc<CPosseRoster>(hdr, wparam, lparam);
}
