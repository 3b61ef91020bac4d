// The map window's layers of the area itself: the area map (the current world's map view over the
// area, with the active quest's marker) and the flags (the party flag and up to three heroes'
// flags, which switch to their lower picture near a map marker). What they read of the game comes
// through GmMapLayerWorld, which tests replace. Interactive thread.
#pragma once

#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Handles.h"
#include "Base/Rtl/MathTypes.h"
#include "Vy/Char/CharCli.h"
#include "Vy/Ui/Map/GmMapLayer.h"
#include "Vy/Ui/Map/View/GmMapView.h"

#include <cstdint>
#include <memory>

constexpr float GM_MAP_EXPLORED_REACH = 52.083332f; // map units (5000 world units) around the player
constexpr unsigned GM_MAP_FLAGS = 4;                 // the party's, then three heroes'
constexpr float GM_MAP_FLAG_NEAR = 384;              // world units from a marker
constexpr uint32_t GM_MAP_FLAG_ART_FILE = 256682;
constexpr float GM_MAP_FLAG_HALF = 16;

// The interface messages the area layers take.
enum : uint32_t
{
    GM_MAP_MSG_EXPLORED = 0x10000090,
    GM_MAP_MSG_HERO_FLAG = 0x100000A0,  // {agent id, position}
    GM_MAP_MSG_PARTY_FLAG = 0x100000A1, // the position
    GM_MAP_MSG_TERRITORY = 0x100000CD,
};

struct GmMapLayerWorld
{
    // The active quest: its id and marker position (world units; x +inf when it has none).
    bool (*activeQuest)(uint32_t* id, Vec2* position);
    Vec2 (*partyFlag)(); // +inf when not placed
    const CharHero* (*heroEnum)(unsigned* cursor);
    int (*markerEnum)(unsigned* cursor, CharMarker* out);
    // The map view's environment (null: the game's).
    const GmMapViewEnv* viewEnv;
};

// The game's (the default); tests pass their own, null restores the default.
void GmMapLayerSetWorld(const GmMapLayerWorld* world);
const GmMapLayerWorld& GmMapLayerGetWorld();

class GmMapMissionLayer final : public GmMapLayer
{
public:
    explicit GmMapMissionLayer(GmMapViewport* viewport);

    void Update(float seconds) override;
    void OnUiMsg(uint32_t msgId, const void* param) override;
    void Draw() override { m_view->Draw(); }
    void DrawTop() override { m_view->DrawMarker(); }

    const GmMapView& View() const { return *m_view; }

private:
    void SetQuestMarker(uint32_t questId, Vec2 position);

    std::unique_ptr<GmMapView> m_view;
};

class GmMapFlagLayer final : public GmMapLayer
{
public:
    explicit GmMapFlagLayer(GmMapViewport* viewport);
    ~GmMapFlagLayer() override;

    void OnUiMsg(uint32_t msgId, const void* param) override;
    void OnZoomChanged() override;
    void Draw() override;

    // World position of a flag (+inf when absent), its model and whether it shows the near row.
    Vec2 FlagPosition(unsigned index) const { return m_flags[index].position; }
    HGrModel FlagModel(unsigned index) const { return m_flags[index].model; }
    bool FlagNear(unsigned index) const { return m_flags[index].near; }

private:
    struct Flag
    {
        HGrModel model;
        Vec2 position;
        bool near;
    };
    void SetFlag(unsigned index, Vec2 position);
    void PlaceFlag(unsigned index);
    bool NearMarker(Vec2 position) const;

    Flag m_flags[GM_MAP_FLAGS];
    HGrMaterial m_material;
};

// The flag's quad: column index of the art's four, the upper row or (near) the lower.
HGrGeoset GmMapFlagGeometry(unsigned index, bool near);

// The world's mission locations as the frontier reads them (world-map position and location
// flags); the map view's default source.
void GmMapGetFrontierLocations(uint32_t world, std::vector<MapFrontierLocation>* out);
