// The map window's layer of an observed match: every agent of the seven categories below as a
// coloured dot of 7 screen pixels (an agent in two categories is drawn twice, the later on top),
// a highlight three times a dot's size under the agent the observer follows, agent names as
// tooltips, and a click on a dot selecting that agent without moving the view. All dots of a
// frame are one dynamic geoset, rebuilt every frame.
//
// What it reads of the game comes through GmMapAgentWorld, which tests replace. Interactive
// thread.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Handles.h"
#include "Vy/Ui/Map/GmMapMarkerLayer.h"

#include <cstdint>
#include <vector>

constexpr unsigned GM_MAP_AGENT_CATEGORIES = 7;
constexpr float GM_MAP_AGENT_DOT_PIXELS = 7;
constexpr uint32_t GM_MAP_AGENT_DOT_FILE = 50465;
// The followed agent's highlight; an id of its own (the archive's 50466 is a sound).
constexpr uint32_t GM_MAP_AGENT_HIGHLIGHT_FILE = 50470;

struct GmMapAgentCategory
{
    uint32_t query; // agent-view flags, any one matching
    uint32_t drawFlags; // 1: colour halved; 2: the right half of the dot texture
};
extern const GmMapAgentCategory kGmMapAgentCategories[GM_MAP_AGENT_CATEGORIES];

struct GmMapAgentWorld
{
    void (*collect)(uint32_t query, TArray<uint32_t>* out);
    Vec2 (*position)(uint32_t agent); // world units
    uint32_t (*nameColour)(uint32_t agent); // ARGB
    bool (*validate)(uint32_t agent);
    const uint16_t* (*name)(uint32_t agent); // coded, null for none
    uint32_t (*controlled)();
    void (*select)(uint32_t selectFlags, uint32_t agent); // the game view's agent selection
};

// The game's (the default); tests pass their own, null restores the default.
void GmMapAgentSetWorld(const GmMapAgentWorld* world);

class GmMapAgentLayer final : public GmMapLayer
{
public:
    explicit GmMapAgentLayer(GmMapViewport* viewport);
    ~GmMapAgentLayer() override;

    void Update(float seconds) override;
    int OnMouseDown(const FrameMouseMsg& msg) override;
    void OnMouseMove(const FrameMouseMsg& msg) override;
    void OnUiMsg(uint32_t msgId, const void* param) override;
    void Draw() override;

    // The agent whose dot is nearest to a frame point (-1..1, y up) within 7 screen pixels.
    uint32_t HitTest(Vec2 framePoint) const;

    const std::vector<uint32_t>& Agents() const { return m_agents; }
    const std::vector<Vec2>& Positions() const { return m_positions; }
    HGrDynaset Dots() const { return m_dynaset; }
    HGrModel HighlightModel() const { return m_highlight; }

private:
    std::vector<uint32_t> m_agents; // by category, parallel to m_positions
    HGrDynaset m_dynaset;
    TArray<uint32_t> m_found;
    bool m_selectionFromMap = false;
    HGrModel m_dots;
    std::vector<Vec2> m_positions; // model space (map x, -map y)
    uint32_t m_controlled = 0;
    HGrModel m_highlight;
    uint32_t m_hovered = 0;
};
