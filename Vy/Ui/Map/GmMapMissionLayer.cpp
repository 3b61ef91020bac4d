/*
 * Keeps a GmMapView in step with the map window: zone, bounds and footprints at construction, the
 * visible rectangle on each Update, and exploration, frontier and quest changes as messages
 * arrive. Quest positions pass through SetQuestMarker, which converts them from world to map
 * coordinates. Game data comes through s_layerWorld, whose view environment is handed over only
 * when a layer is constructed.
 */
#include "Vy/Ui/Map/GmMapAreaLayers.h"

#include "Vy/AgentView/AgentView.h"
#include "Vy/Const/ConstMission.h"
#include "Vy/Mission/MissionCli.h"
#include "Vy/Ui/Map/GmMapHelpers.h"
#include "Vy/Ui/Map/GmMapViewport.h"

#include <limits>

namespace {

// Marks a coordinate as having no position. SetQuestMarker tests x alone, so x must carry it.
constexpr float LAYER_ABSENT = std::numeric_limits<float>::infinity();

bool IGameActiveQuest(uint32_t* id, Vec2* position)
{
    CharLocation location{};
    if (!CharCliQuestGetActive(id, &location, nullptr))
        return false;
    *position = {location.x, location.y};
    return true;
}

Vec2 IGamePartyFlag()
{
    // Preset to absent, so the result reads as no flag if the call leaves the location unwritten.
    CharLocation location{LAYER_ABSENT, LAYER_ABSENT, 0, 0};
    CharCliGetMapTargetLocation(&location);
    return {location.x, location.y};
}

const GmMapViewEnv kGameViewEnv = {nullptr, GmMapGetFrontierLocations, nullptr, AvGetTravelMarks};

const GmMapLayerWorld kGameLayerWorld = {IGameActiveQuest, IGamePartyFlag, CharCliHeroEnum, CharCliMarkerEnum,
                                         &kGameViewEnv};

const GmMapLayerWorld* s_layerWorld = &kGameLayerWorld;

} // namespace

void GmMapLayerSetWorld(const GmMapLayerWorld* world)
{
    // The pointer is kept, not a copy, so the struct must outlive its use. Existing layers read
    // activeQuest through the new pointer but keep the viewEnv they were built with.
    s_layerWorld = world ? world : &kGameLayerWorld;
}

const GmMapLayerWorld& GmMapLayerGetWorld()
{
    return *s_layerWorld;
}

void GmMapGetFrontierLocations(uint32_t world, std::vector<MapFrontierLocation>* out)
{
    unsigned count = 0;
    const uint32_t* missions = ConstMissionGetWorldMissions(world, &count);
    // Rows are appended without clearing *out, and a null mission table adds none.
    for (unsigned i = 0; missions && i < count; ++i)
    {
        const GmMapMissionRow row = GmMapGetMissionRow(missions[i]);
        out->push_back({missions[i], (uint32_t)row.pinX, (uint32_t)row.pinY,
                        GmMapGetLocationFlags(missions[i]) & 0xFFFF});
    }
}

GmMapMissionLayer::GmMapMissionLayer(GmMapViewport* viewport)
    : GmMapLayer(viewport), m_view(std::make_unique<GmMapView>(viewport->World(), 0, s_layerWorld->viewEnv))
{
    const GmMapRect& area = viewport->Area();
    const GmMapRect& bounds = viewport->Bounds();
    m_view->SetZoneRect((uint32_t)area.x0, (uint32_t)area.y0, (uint32_t)area.x1, (uint32_t)area.y1);
    m_view->SetBounds({(float)bounds.x0, (float)bounds.y0, (float)bounds.x1, (float)bounds.y1});
    const GmMapWorld& game = GmMapGetWorld();
    m_view->SetFootprintsShown((uint32_t)GmMapFootprintsAllowed(game.mapKind(), game.missionFlags()));
    const Rect map = game.mapRect();
    m_view->SetMarkOrigin(GmMapWorldToMap(area, {map.x0, map.y0}));
    m_view->SetBlend(1);
    m_view->SetTransparency(1);
    // Shows a quest that is active already; later changes come through OnUiMsg.
    uint32_t quest = 0;
    Vec2 position;
    if (s_layerWorld->activeQuest(&quest, &position))
        SetQuestMarker(quest, position);
}

void GmMapMissionLayer::SetQuestMarker(uint32_t questId, Vec2 position)
{
    Vec2 marker{LAYER_ABSENT, LAYER_ABSENT};
    // An absent position skips the conversion, so the view still receives infinity.
    if (position.x != LAYER_ABSENT)
        marker = GmMapWorldToMap(m_viewport->Area(), position);
    m_view->SetMarkers((int32_t)questId, {LAYER_ABSENT, LAYER_ABSENT}, marker);
}

void GmMapMissionLayer::Update(float seconds)
{
    Vec2 centre = m_viewport->Center();
    const Vec2 frame = m_viewport->FrameSize();
    const float zoom = m_viewport->GetZoom();
    // The frame's size in map units: 800 x 600 at zoom 2 covers 400 x 300. FitToFrame can change
    // size and centre through the pointers, so the rectangle is worked out after it.
    Vec2 size{frame.x / zoom, frame.y / zoom};
    m_viewport->FitToFrame(&size, &centre);
    const GmMapRectF visible{centre.x - size.x / 2, centre.y - size.y / 2, centre.x + size.x / 2,
                             centre.y + size.y / 2};
    // Handed over before the view's own Update, so that it works with this frame's values.
    m_view->SetVisibleArea(visible);
    m_view->SetViewRect(visible);
    m_view->SetReferencePoint(m_viewport->GetFollowPoint());
    m_view->Update(seconds);
}

void GmMapMissionLayer::OnUiMsg(uint32_t msgId, const void* param)
{
    switch (msgId)
    {
        case GM_MAP_MSG_EXPLORED:
        {
            // The message's parameter is not read; a square reaching d to each side of the follow
            // point counts as changed.
            const Vec2 p = m_viewport->GetFollowPoint();
            const float d = GM_MAP_EXPLORED_REACH;
            m_view->OnExploredChanged({p.x - d, p.y - d, p.x + d, p.y + d});
            break;
        }
        case GM_MAP_MSG_TERRITORY:
            m_view->RebuildFrontier();
            break;
        case CHAR_MSG_QUEST_ADDED:
        case CHAR_MSG_QUEST_ACTIVE_MOVED:
        case CHAR_MSG_QUEST_ACTIVATED:
        case CHAR_MSG_QUEST_LOCATED:
        {
            if (!param)
                break;
            const CharChallengeMsg& msg = *(const CharChallengeMsg*)param;
            uint32_t active = 0;
            Vec2 ignored;
            // While a quest is active, messages about other quests are ignored; with none active,
            // the message's quest gets the marker.
            if (!s_layerWorld->activeQuest(&active, &ignored) || active == msg.id)
                SetQuestMarker(msg.id, {msg.location.x, msg.location.y});
            break;
        }
        // Removing a quest the view has not selected leaves the markers alone.
        case CHAR_MSG_QUEST_REMOVED:
            // The id comes by value.
            if ((int32_t)(uintptr_t)param == m_view->Selection())
                m_view->ClearMarkers();
            break;
        case CHAR_MSG_QUEST_ACTIVE_OTHER:
            m_view->ClearMarkers();
            break;
        default:
            break;
    }
}
