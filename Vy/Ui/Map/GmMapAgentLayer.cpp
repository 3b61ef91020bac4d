/*
 * Draws the observed match's agents on the map and lets the user pick one. Update collects them
 * category by category into two parallel lists and rewrites the dots' vertices from those lists.
 * HitTest searches the same lists, so clicks and tooltips answer for the positions of the last
 * Update. A pick on the map goes out through the world table and leaves a mark, which the next
 * agent-controlled message uses up instead of recentring the view.
 */
#include "Vy/Ui/Map/GmMapAgentLayer.h"

#include "Base/Rtl/Err.h"
#include "Engine/Agent/Agent.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Gr/GrDrawModels.h"
#include "Engine/Gr/GrDynaset.h"
#include "Engine/Gr/GrFvf.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrTransform.h"
#include "Vy/AgentView/AgentView.h"
#include "Vy/AgentView/AvChar.h"
#include "Vy/Ui/Map/GmMapLayerArt.h"

#include <cmath>

// Row order is the order in which Update writes the quads, and the query masks share bits, so one
// agent can fill several rows.
const GmMapAgentCategory kGmMapAgentCategories[GM_MAP_AGENT_CATEGORIES] = {
    {0x00FC0008, 1}, {0x00140900, 1}, {0x00040001, 1}, {0x0001F8D0, 2},
    {0x0001F808, 0}, {0x0005F900, 0}, {0x00000801, 0},
};

namespace {

constexpr int32_t AGENT_LAYER = 6;
// 31/64: a dot samples the texture from its top edge to just short of the middle.
constexpr float AGENT_DOT_V = 0.484375f;
constexpr uint32_t AGENT_SELECT_CLICK = 6;        // due to a click, no interaction
constexpr uint32_t AGENT_SELECT_DOUBLE_CLICK = 3; // double click, due to a click

// An agent that is not valid reads as the world origin (0, 0), not as a marked absent point.
Vec2 IDefaultPosition(uint32_t agent)
{
    Vec2 p{0, 0};
    if (AgentIsValid(agent))
        AgentGetPosition(&p, agent);
    return p;
}

// An agent without a character view gets opaque white.
uint32_t IDefaultNameColour(uint32_t agent)
{
    const CAvChar* view = AvFindChar(agent);
    return view ? view->GetNameColor(false) : 0xFFFFFFFF;
}

// The two words live on this stack frame, so a receiver must read them during the broadcast and
// not keep the pointer.
void IDefaultSelect(uint32_t flags, uint32_t agent)
{
    struct
    {
        uintptr_t selectFlags, agentId;
    } select = {flags, agent};
    FrameBroadcastMsg(GM_MAP_UI_SELECT_AGENT, (uintptr_t)&select, 0);
}

const GmMapAgentWorld kDefaultAgentWorld = {
    AvCollectAgents, IDefaultPosition, IDefaultNameColour, AvValidate,
    CharCliAgentGetName, AvGetControlledAgent, IDefaultSelect,
};

const GmMapAgentWorld* s_agentWorld = &kDefaultAgentWorld;

} // namespace

// Only the pointer is kept, so a table passed here must outlive its use by the layers.
void GmMapAgentSetWorld(const GmMapAgentWorld* world)
{
    s_agentWorld = world ? world : &kDefaultAgentWorld;
}

GmMapAgentLayer::GmMapAgentLayer(GmMapViewport* viewport) : GmMapLayer(viewport)
{
    m_dynaset = GrDynasetCreate((GrFvf)GR_FVF_COLOR_UV, 0);
    const HGrMaterial dots = GmMapLayerFileMaterial(GM_MAP_AGENT_DOT_FILE, 7, 0x1E2, 0x20003E0, 10);
    // The dynaset's own record serves as the model's geoset, so the model draws whatever Update
    // last wrote. It is no second handle to close.
    const HGrGeoset geometry(m_dynaset.rec);
    if (m_dynaset && dots)
        m_dots = GrModelCreate(1, &geometry, &dots, nullptr, nullptr);
    HandleCloseSafe(dots);
    if (m_dots)
    {
        // The vertices are already in model space, so the dots are placed once at scale 1 and need
        // no new transform when the zoom changes.
        GmMapLayerPlaceModel(m_dots, {0, 0}, 1);
        GrModelSetLayer(m_dots, AGENT_LAYER);
    }
    m_highlight = GmMapLayerSquareModel(GM_MAP_AGENT_HIGHLIGHT_FILE, 4, 0x99A, 0x20003E0, 11);
    if (m_highlight)
    {
        GrModelSetLayer(m_highlight, AGENT_LAYER);
        GmMapLayerPlaceModel(m_highlight, {0, 0}, GM_MAP_AGENT_DOT_PIXELS);
        // Colour 0 is the idle state; Update gives the highlight a colour only when it meets the
        // controlled agent.
        GrModelSetColor(m_highlight, 0);
        GrTransformSetIdentity(GR_TRANSFORM_TEXTURE);
        GrTransformScaleVector(GR_TRANSFORM_TEXTURE, {0.5f, 0.5f, 1});
        GrModelSetTextureTransform(m_highlight, 0);
    }
    FrameRegisterMsg(m_viewport->FrameId(), GM_MAP_UI_AGENT_CONTROLLED);
}

GmMapAgentLayer::~GmMapAgentLayer()
{
    HandleCloseSafe(m_dynaset);
    HandleCloseSafe(m_dots);
    HandleCloseSafe(m_highlight);
}

void GmMapAgentLayer::Update(float)
{
    // The box starts inverted, so the first dot sets both corners.
    Vec3 boxMax{-INFINITY, -INFINITY, 0}, boxMin{INFINITY, INFINITY, 0};
    m_controlled = s_agentWorld->controlled();
    if (m_highlight)
        GrModelSetColor(m_highlight, 0);
    m_agents.clear();
    m_positions.clear();
    // m_found is reused for each category, so the counts are kept here to let the second pass tell
    // which category an entry of the flat lists came from.
    unsigned found[GM_MAP_AGENT_CATEGORIES];
    for (unsigned c = 0; c < GM_MAP_AGENT_CATEGORIES; ++c)
    {
        s_agentWorld->collect(kGmMapAgentCategories[c].query, &m_found);
        found[c] = m_found.Count();
        for (unsigned k = 0; k < m_found.Count(); ++k)
        {
            const Vec2 p = GmMapWorldToMap(m_viewport->Area(), s_agentWorld->position(m_found[k]));
            m_agents.push_back(m_found[k]);
            // Map y grows downwards and model y upwards, hence the sign change; HitTest must flip
            // its point the same way.
            m_positions.push_back({p.x, -p.y});
        }
    }
    // The lists are filled before this check, so hit testing works even without a dynaset.
    if (!m_dynaset)
        return;
    const unsigned count = (unsigned)m_agents.size();
    GmMapLayerVertex* const vertex = (GmMapLayerVertex*)GrDynasetLockVertices(m_dynaset, 4 * count);
    GmMapLayerVertex* v = vertex;
    // Half a quad's side in map units, divided by the zoom to keep the screen size constant: at
    // zoom 2 the corners lie 3.5 units from the centre.
    const float s = GM_MAP_AGENT_DOT_PIXELS / m_viewport->GetZoom();
    unsigned at = 0;
    for (unsigned c = 0; c < GM_MAP_AGENT_CATEGORIES; ++c)
        for (unsigned k = 0; k < found[c]; ++k, ++at)
        {
            const uint32_t agent = m_agents[at];
            const Vec2 p = m_positions[at];
            const uint32_t flags = kGmMapAgentCategories[c].drawFlags;
            uint32_t colour = s_agentWorld->nameColour(agent);
            // Halves the three colour channels in one shift and keeps alpha. The mask clears the
            // bit that falls from one channel into the next: 0xFF80FF40 becomes 0xFF407F20.
            if (flags & 1)
                colour = (colour & 0xFF000000) | ((colour & 0x00FFFFFF) >> 1 & 0x007F7F7F);
            const float u0 = (flags & 2) ? 0.5f : 0, u1 = u0 + 0.5f;
            *v++ = {p.x - s, p.y + s, 0, colour, u0, 0};
            *v++ = {p.x + s, p.y + s, 0, colour, u1, 0};
            *v++ = {p.x - s, p.y - s, 0, colour, u0, AGENT_DOT_V};
            *v++ = {p.x + s, p.y - s, 0, colour, u1, AGENT_DOT_V};
            boxMin = {std::fmin(boxMin.x, p.x), std::fmin(boxMin.y, p.y), 0};
            boxMax = {std::fmax(boxMax.x, p.x), std::fmax(boxMax.y, p.y), 0};
            // The highlight uses the same texture half as the dot it belongs to. If the agent
            // stands in two categories, the later one decides.
            if (agent == m_controlled && m_highlight)
            {
                GmMapLayerPlaceModel(m_highlight, p, 3 * s);
                GrTransformSetIdentity(GR_TRANSFORM_TEXTURE);
                GrTransformTranslate(GR_TRANSFORM_TEXTURE, {u0, 0, 0});
                GrTransformScaleVector(GR_TRANSFORM_TEXTURE, {0.5f, 0.5f, 1});
                GrModelSetTextureTransform(m_highlight, 0);
                GrModelSetColor(m_highlight, 0xFFFFFF00);
            }
        }
    // Both passes must agree on the number of agents, as the lock was sized from the first.
    ASSERT_TEXT(v == vertex + count * 4, "v == vertex + targetCount * 4");
    GrDynasetUnlockVertices(m_dynaset, &boxMin, &boxMax);
    uint16_t* const index = GrDynasetLockIndices(m_dynaset, 6 * count);
    for (unsigned k = 0; k < count; ++k)
        GmMapLayerQuadIndices((uint16_t)k, index + 6 * k);
    GrDynasetUnlockIndices(m_dynaset);
}

// Returns 0 when no dot is in reach. Distances are compared squared and strictly: at zoom 2 the
// limit is 12.25, so an offset of (3, 1) hits with 10 and (3, 2) misses with 13. At equal distance
// the earlier entry wins. Agents that no longer validate are passed over, as the lists may be
// older than the click.
uint32_t GmMapAgentLayer::HitTest(Vec2 framePoint) const
{
    Vec2 p = m_viewport->FrameToMap(framePoint);
    p.y = -p.y;
    const float radius = GM_MAP_AGENT_DOT_PIXELS / m_viewport->GetZoom();
    float best = radius * radius;
    uint32_t found = 0;
    for (size_t k = 0; k < m_agents.size(); ++k)
    {
        const Vec2 q = m_positions[k];
        const float d = (q.x - p.x) * (q.x - p.x) + (q.y - p.y) * (q.y - p.y);
        if (d < best && s_agentWorld->validate(m_agents[k]))
        {
            best = d;
            found = m_agents[k];
        }
    }
    return found;
}

int GmMapAgentLayer::OnMouseDown(const FrameMouseMsg& msg)
{
    const uint32_t agent = HitTest({msg.x, msg.y});
    if (!agent)
        return 0;
    // Set before the selection goes out, so that a controlled message raised during the call
    // already finds it.
    m_selectionFromMap = true;
    s_agentWorld->select((msg.flags & FRAME_MOUSE_FLAG_DOUBLE) ? AGENT_SELECT_DOUBLE_CLICK : AGENT_SELECT_CLICK,
                         agent);
    return 1;
}

// Acts only when the agent under the pointer changes. Leaving a dot counts as a change to agent 0
// with no name, and m_hovered is handed over by address for the helper to update.
void GmMapAgentLayer::OnMouseMove(const FrameMouseMsg& msg)
{
    const uint32_t agent = HitTest({msg.x, msg.y});
    if (agent == m_hovered)
        return;
    const uint16_t* name = agent && s_agentWorld->validate(agent) ? s_agentWorld->name(agent) : nullptr;
    GmMapLayerHover(*m_viewport, msg, agent, name, &m_hovered);
}

// The mark covers a single message: the next change of agent that did not start on the map centres
// the view again.
void GmMapAgentLayer::OnUiMsg(uint32_t msgId, const void*)
{
    if (msgId != GM_MAP_UI_AGENT_CONTROLLED)
        return;
    if (m_selectionFromMap)
        m_selectionFromMap = false; // picked on the map: the view stays
    else
        m_viewport->SetCenter(m_viewport->GetFollowPoint(), false);
}

// Either model may be missing when its creation failed, so only the existing ones are gathered.
void GmMapAgentLayer::Draw()
{
    m_viewport->ApplyTransforms();
    HGrModel models[2];
    unsigned count = 0;
    if (m_dots)
        models[count++] = m_dots;
    if (m_highlight)
        models[count++] = m_highlight;
    if (!count)
        return;
    GrModelUpdateFrustums(count, models);
    GrDeviceDrawModels(HGrDevice(), count, models, 0);
}
