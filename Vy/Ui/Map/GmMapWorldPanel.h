// The world map's object, shared by its frame (GmMapWorld.cpp: camera, zoom, input, layout, the
// player's arrow and the embedded map window) and its locations (GmMapWorldTravel.cpp: tags, the
// information panel, travel and the quest marker). Not for other modules: they use GmMapWorld.h.
#pragma once

#include "Engine/Frame/FrameInput.h"
#include "Vy/Ui/Map/GmMapWorld.h"

#include <cmath>
#include <limits>

const GmMapPanelGame& GmMapPanelGetGame();

class GmMapWorldPanel
{
public:
    GmMapWorldPanel(unsigned frameId, uint32_t world);

    void Initialise();
    void Update(float seconds);
    void Render();
    void Layout(float width, float height);
    void OnTimer(uint32_t timer);
    void OnShow(bool shown);
    void OnKey(const FrameKeyMsg& key);
    void OnPress(const FrameMouseMsg& msg);
    void OnMove(const FrameMouseMsg& msg);
    void OnRelease(const FrameMouseMsg& msg);
    void OnWheel(const FrameMouseMsg& msg, bool horizontal);
    void OnUiMsg(uint32_t msgId, uintptr_t param);
    void OnNotify(const FrameNotifyMsg& msg);

    uint32_t State() const { return m_state; }
    uint32_t World() const { return m_world; }
    GmMapView& View() { return m_view; }

    // Locations and travel (GmMapWorldTravel.cpp).
    void UpdateTags(bool filter);
    void PlaceTags();
    void RefreshTagStates();
    void FadeTags(float from, float to, float seconds);
    void OpenInfo(uint32_t mission);
    void TravelDirect(uint32_t mission);
    // A port (a location the port flag marks) is no destination of its own: its panel lists the
    // ports of the other worlds instead, and the port chosen there is travelled to.
    void TravelRequest(uint32_t mission, int32_t territory, uint32_t language, int32_t district,
                       bool chosenPort = false);
    void SetQuestMarker(uint32_t quest, uint32_t map, Vec2 world);

private:
    static constexpr float kUnknown = std::numeric_limits<float>::infinity();

    unsigned Child(uint32_t code) const { return FrameGetChild(m_frameId, code); }
    Vec2 ToFrame(Vec2 map);
    Vec2 ToMap(Vec2 frame);
    Vec2 FramePoint(const FrameMouseMsg& msg) const;
    Vec2 PlayerPoint();
    void SetMarkerScale();
    void ApplyVisible(bool visibleArea);
    void ZoomIn(Vec2 framePoint);
    void ZoomOut();
    void StepZoom(float seconds, bool in);
    void AfterZoomStep();
    void StartDrag();
    void PanBy(Vec2 delta);
    void UpdateArrow();
    GmMapRectF EmbedTarget() const;
    void OpenEmbed();
    void PlaceEmbed();
    void ToggleEmbed();
    void SetCursor(uint32_t file);

    unsigned m_frameId;
    uint32_t m_world;
    bool m_zoomable = false;
    Vec2 m_press{kUnknown, kUnknown};
    GmMapWorldCamera m_camera;
    Vec2 m_lastMouse{kUnknown, kUnknown};
    GmMapView m_view;
    bool m_offMap = false;
    uint32_t m_state = GM_MAP_WORLD_CREATED;
    float m_progress = 1;
    GmMapRect m_area{0, 0, 0, 0};
    uint32_t m_phase = 3;
    Vec2 m_frameSize{0, 0};
    bool m_hasPin = false;
};
