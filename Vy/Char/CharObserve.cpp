// Observer focus and the ranking of the observed teams by their action near the focus.
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Log.h"
#include "Engine/Agent/Agent.h"
#include "Engine/Frame/Frame.h"
#include "Vy/Char/CharCliLocal.h"
#include "Vy/Char/CharObject.h"

#include <algorithm>

// Scores the teams of the live players by how many characters act near the observed focus and
// broadcasts the order. A focus message or the object's own timer starts Rank, and a completed
// ranking arms the timer for the next one.
class CCharObserver : public CAgentTimer
{
public:
    // Takes the timer out of its queue first, so the queue keeps no pointer to a destroyed object.
    ~CCharObserver() override { AgentTimerCancel(this); }
    void OnTimer() override;
    void Rank();
    void Reset();

    struct Party
    {
        float weight;
        uint32_t token;
    };
    std::vector<Party> m_parties; // by token between rankings
    uint32_t m_pending = 0;       // bit 0: a ranking is scheduled
    uint32_t m_wake = 0;
    // The observe messages set one focus field and zero the other; with both zero Rank has nothing
    // to measure from and returns.
    uint32_t m_focusAgent = 0;
    uint32_t m_focusMarker = 0;
};

namespace
{
CharCliManualTargetProc s_charManualTarget;

// Both observe messages share this layout: id is an agent in one and a marker index in the other,
// and flag is read for the agent only.
struct CharMsgObserve
{
    uint32_t msgId;
    uint32_t id;
    uint32_t flag;
};

void ICharObserveView(uint32_t op, uint32_t agent, uint32_t arg)
{
    CharCliAgentViewNotify({op, agent, {arg, 0, 0, 0}});
}

int ICharRecvObserveAgent(const void* msg, void*)
{
    const CharMsgObserve* m = (const CharMsgObserve*)msg;
    CCharObserver* observer = CharCliGetContext()->observer;
    observer->m_focusAgent = m->id;
    observer->m_focusMarker = 0;
    ICharObserveView(CHAR_AV_OBSERVE_AGENT, m->id, 0);
    observer->Rank();
    if (m->flag)
        ICharObserveView(CHAR_AV_SELECT, 0, m->id);
    return 1;
}

int ICharRecvObserveMarker(const void* msg, void*)
{
    const CharMsgObserve* m = (const CharMsgObserve*)msg;
    CCharObserver* observer = CharCliGetContext()->observer;
    observer->m_focusAgent = 0;
    observer->m_focusMarker = m->id;
    ICharObserveView(CHAR_AV_OBSERVE_MARKER, 0, m->id);
    observer->Rank();
    ICharObserveView(CHAR_AV_SELECT, 0, 0);
    return 1;
}

const CharRecvHandler s_charObserveRows[] = {
    {172, ICharRecvObserveAgent},
    {173, ICharRecvObserveMarker},
};
} // namespace

const CharRecvHandlers g_charObserveHandlers = {s_charObserveRows,
                                                sizeof(s_charObserveRows) / sizeof(s_charObserveRows[0])};

// Swapping with an empty vector gives the storage back, which clear() would not. Without a focus
// no ranking runs to its end, so the timer stays idle until the next observe message.
void CCharObserver::Reset()
{
    AgentTimerCancel(this);
    std::vector<Party>().swap(m_parties);
    m_pending = m_wake = 0;
    m_focusAgent = m_focusMarker = 0;
}

// Rebuilds the party list, weighs it, broadcasts it and re-arms the timer. A return before the
// broadcast arms nothing, so periodic ranking ends once the focus agent is gone.
void CCharObserver::Rank()
{
    CharCliContext* ctx = CharCliGetContext();
    // The teams of the live players, by token.
    m_parties.clear();
    const auto byToken = [](const Party& p, uint32_t token) { return p.token < token; };
    for (const CharCliPlayer& player : ctx->tables.players)
    {
        if (!player.agent || !AgentIsValid(player.agent))
            continue;
        const uint32_t token = AgentGetTeamToken(player.agent);
        // Inserting at the lower bound keeps the list sorted and free of duplicates: tokens 5, 3,
        // 5 give {3, 5}. The character loop's binary search depends on that order.
        auto at = std::lower_bound(m_parties.begin(), m_parties.end(), token, byToken);
        if (token && (at == m_parties.end() || at->token != token))
            m_parties.insert(at, {0.0f, token});
    }

    Vec2 focus;
    if (m_focusAgent && AgentIsValid(m_focusAgent))
    {
        AgentPoint point;
        AgentGetPoint(&point, m_focusAgent);
        focus = {point.position.x, point.position.y};
    }
    else if (m_focusMarker)
    {
        const std::vector<CharMarkerRec>& markers = ctx->tables.quest.markers;
        if (m_focusMarker >= markers.size())
        {
            LogMsg(2, "ObserveRank (marker %u): no such marker", m_focusMarker);
            return;
        }
        const CharMarker& marker = markers[m_focusMarker].marker;
        focus = marker.markerId ? Vec2{marker.location.x, marker.location.y} : Vec2{0, 0};
    }
    else
        return;

    const uint32_t manual = s_charManualTarget ? s_charManualTarget() : 0;
    for (const CCharacter* character : ctx->characters)
    {
        if (!(character->m_flags & 0x58) && !character->IsPlayer())
            continue;
        if (!AgentIsValid(character->m_agent))
            continue;
        const uint32_t token = AgentGetTeamToken(character->m_agent);
        auto at = std::lower_bound(m_parties.begin(), m_parties.end(), token, byToken);
        if (at == m_parties.end() || at->token != token)
            continue;
        // The focus agent and the manual target outweigh distance scoring: one of them counts as
        // much as 100 characters close by.
        if (character->m_agent == m_focusAgent || character->m_agent == manual)
        {
            at->weight += 100;
            continue;
        }
        Vec2 position;
        AgentGetPosition(&position, character->m_agent);
        const float dx = position.x - focus.x, dy = position.y - focus.y;
        const float d2 = dx * dx + dy * dy;
        // Squared distances avoid a root: the limits are 1250 and 2000 units. A character 1500
        // away has d2 = 2250000 and adds 0.5.
        at->weight += d2 <= 1562500.0f ? 1.0f : d2 <= 4000000.0f ? 0.5f : 0.25f;
    }

    // A stable sort leaves teams of equal weight in token order, so ties do not swap places from
    // one ranking to the next.
    std::stable_sort(m_parties.begin(), m_parties.end(), [](const Party& a, const Party& b) { return a.weight > b.weight; });
    std::vector<uint32_t> tokens;
    for (const Party& party : m_parties)
        tokens.push_back(party.token);
    // The ranking points into the local tokens vector, so a receiver may read it only during the
    // broadcast.
    const CharObserveRanking ranking = {(uint32_t)tokens.size(), tokens.data()};
    FrameBroadcastMsg(CHAR_MSG_OBSERVE_RANKING, (uintptr_t)&ranking, 0);
    std::sort(m_parties.begin(), m_parties.end(), [](const Party& a, const Party& b) { return a.token < b.token; });

    m_pending |= 1;
    m_wake = AgentGetTime() + CHAR_OBSERVE_PERIOD_MS;
    CharTimerSchedule(this, m_pending, 1, &m_wake);
}

void CCharObserver::OnTimer()
{
    const uint32_t due = GetTargetMs();
    if ((m_pending & 1) && m_wake == due)
    {
        // The bit is cleared before Rank, which sets it again only when it completes; otherwise
        // the schedule call below takes the timer out of its queue.
        m_pending &= ~1u;
        Rank();
    }
    CharTimerSchedule(this, m_pending, 1, &m_wake);
}

CCharObserver* CharObserverCreate()
{
    return new CCharObserver;
}

void CharObserverDestroy(CCharObserver* observer)
{
    delete observer;
}

void CharObserverReset(CCharObserver* observer)
{
    observer->Reset();
}

void CharCliObserveRank()
{
    CharCliGetContext()->observer->Rank();
}

uint32_t CharCliObserveGetFocusAgent()
{
    return CharCliGetContext()->observer->m_focusAgent;
}

uint32_t CharCliObserveGetFocusMarker()
{
    return CharCliGetContext()->observer->m_focusMarker;
}

// A null proc is allowed: Rank then takes the manual target as 0.
void CharCliSetManualTargetProc(CharCliManualTargetProc proc)
{
    s_charManualTarget = proc;
}
