// The label populations and their one layout pass.
#include "Vy/Ui/AgentText/AtAvoid.h"

#include "Base/Rtl/Err.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

struct AtPopulation
{
    const char* countName;
    const char* noCountName;
    TList<CAtLabel> registry{LinkOffsetOf(&CAtLabel::m_registryLink)};
    TList<CAtLabel> sorted[2] = {TList<CAtLabel>(LinkOffsetOf(&CAtLabel::m_sortLink)),
                                 TList<CAtLabel>(LinkOffsetOf(&CAtLabel::m_sortLink))};
    unsigned current = 1;
    unsigned count = 0;
    bool initialised = false;
    std::vector<std::pair<float, CAtLabel*>> order; // the pass's shown labels by centre, kept for its storage
    // Their rectangles and frame positions' y in that order, pushed.
    struct Placed
    {
        Rect rect;
        float y;
    };
    std::vector<Placed> placed;
};

namespace
{

AtPopulation s_avoid = {"s_avoidCount", "!s_avoidCount"};
AtPopulation s_edge = {"s_edgeCount", "!s_edgeCount"};

float ICentre(const CAtBase& e)
{
    return e.m_rect.y0 + (e.m_rect.y1 - e.m_rect.y0) * 0.5f;
}

void IInit(AtPopulation& population)
{
    ASSERT_TEXT(!population.count, population.noCountName);
    population.initialised = true;
}

void IDestroy(AtPopulation& population)
{
    while (CAtLabel* label = population.registry.Head())
        delete label;
}

void IPass(AtPopulation& population)
{
    population.current ^= 1;
    TList<CAtLabel>& sorted = population.sorted[population.current];
    ASSERT_TEXT(!sorted.Head(), "!s_sortedList->Head()");

    // The shown labels by centre, of equal centres in registry order (a centre that is not a
    // number sorts last).
    std::vector<std::pair<float, CAtLabel*>>& order = population.order;
    order.clear();
    for (CAtLabel* e = population.registry.Head(); e; e = population.registry.Next(e))
    {
        e->Update();
        e->m_sortLink.Unlink();
        if (e->m_flags & AT_FLAG_HIDDEN)
            continue;
        const float centre = ICentre(*e);
        order.push_back({std::isnan(centre) ? INFINITY : centre, e});
    }
    std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<AtPopulation::Placed>& placed = population.placed;
    placed.clear();
    for (const auto& [centre, e] : order)
    {
        sorted.Link(e, LIST_LINK_BEFORE);
        placed.push_back({e->m_rect, e->m_position.y});
    }

    // Each label in turn is pushed up past every earlier one it overlaps; the pass runs over the
    // rectangles side by side, not over the labels.
    for (size_t i = 0; i < placed.size(); ++i)
    {
        Rect& e = placed[i].rect;
        for (size_t j = i; j-- > 0;)
        {
            const Rect& p = placed[j].rect;
            if (std::max(e.x0, p.x0) < std::min(e.x1, p.x1) && std::max(e.y0, p.y0) < std::min(e.y1, p.y1))
            {
                const float d = p.y1 - e.y0;
                e.y0 += d;
                e.y1 += d;
                placed[i].y += d;
                j = i; // the push may meet a label it had already passed
            }
        }
        CAtLabel* label = order[i].second;
        label->m_rect = e;
        label->m_position.y = placed[i].y;
        label->MoveFrame();
    }
}

} // namespace

CAtLabel::CAtLabel(unsigned frameId, AtPopulation& population) : CAtBase(frameId), m_population(population)
{
    population.registry.Link(this, LIST_LINK_BEFORE);
    ++population.count;
}

CAtLabel::~CAtLabel()
{
    ASSERT_TEXT(m_population.count, m_population.countName);
    --m_population.count;
    m_sortLink.Unlink();
    m_registryLink.Unlink();
}

CAtAvoid::CAtAvoid(unsigned frameId) : CAtLabel(frameId, s_avoid)
{
}

CAtBaseEdge::CAtBaseEdge(unsigned frameId) : CAtLabel(frameId, s_edge)
{
    m_flags |= AT_FLAG_EDGE;
}

void AtAvoidInit() { IInit(s_avoid); }
void AtAvoidDestroy() { IDestroy(s_avoid); }
void AtAvoidUpdate() { IPass(s_avoid); }
unsigned AtAvoidCount() { return s_avoid.count; }
void AtBaseEdgeInit() { IInit(s_edge); }
void AtBaseEdgeDestroy() { IDestroy(s_edge); }
void AtBaseEdgeUpdate() { IPass(s_edge); }
unsigned AtBaseEdgeCount() { return s_edge.count; }
