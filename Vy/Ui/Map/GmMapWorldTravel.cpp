// The world map's locations: which tags show and where, how they follow the zoom, the information
// panel of a picked location, the travel request and the active quest's marker.
#include "Vy/Ui/Map/GmMapWorldPanel.h"

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Err.h"
#include "Engine/Frame/FrameContent.h"
#include "Vy/Char/CharCli.h"
#include "Vy/Const/ConstMission.h"
#include "Vy/Ui/Map/GmMapAreaLayers.h"
#include "Vy/Ui/Map/GmMapInfo.h"
#include "Vy/Ui/Map/GmMapLocationTag.h"
#include "Vy/Ui/UiGame.h"

#include <cmath>

namespace {

constexpr uint32_t TRAVEL_GUILD_HALL_TYPE = 4;
constexpr uint32_t TRAVEL_HALL_WORLD = 3;
constexpr uint32_t TRAVEL_TIMER_CLOSE = 0;
constexpr uint32_t TRAVEL_NOTIFY_CLICK = 7, TRAVEL_NOTIFY_DOUBLE_CLICK = 8, TRAVEL_NOTIFY_DIALOG = 12;
constexpr uint32_t TRAVEL_NOTIFY_EMBED_CLOSED = 1;
constexpr uint32_t TRAVEL_MSG_DIALOG_DESTINATION = 94;
constexpr uint32_t TRAVEL_PREF_EMBEDDED = 70;
constexpr uint32_t TRAVEL_UI_GUILD_A = 0x100000CB, TRAVEL_UI_GUILD_B = 0x100000CC, TRAVEL_UI_GUILD_C = 0x100000DB;

// Both ends of the range count. UpdateTags gives a tag the code GM_MAP_WORLD_CHILD_TAG_FIRST plus
// its mission, so the code alone tells tags from the panel's other children.
bool ITravelIsTag(uint32_t code)
{
    return code >= GM_MAP_WORLD_CHILD_TAG_FIRST && code <= GM_MAP_WORLD_CHILD_TAG_LAST;
}

uint32_t ITravelTagMission(unsigned tag)
{
    // Preset to the out-of-range MISSIONS, which stays if the frame writes no answer; OnNotify
    // drops that value.
    uint32_t mission = MISSIONS;
    FrameSendMsg(tag, GM_MAP_TAG_MSG_MISSION, (uintptr_t)&mission, 0);
    return mission;
}

// The tags of the panel: every child whose code lies in the tags' range.
template <typename F>
void ITravelForTags(unsigned panel, F&& f)
{
    unsigned child = FrameGetRelative(panel, FRAME_REL_FIRST_CHILD, 0);
    while (child)
    {
        // The sibling is fetched before f runs, so the walk doesn't depend on the child still
        // existing afterwards.
        const unsigned next = FrameGetRelative(panel, FRAME_REL_NEXT_SIBLING, child);
        if (ITravelIsTag(FrameGetChildCode(child)))
            f(child);
        child = next;
    }
}

// The mission a travel goes to: its successor when the row says so.
uint32_t ITravelSuccessor(uint32_t mission)
{
    const GmMapMissionRow row = GmMapGetMissionRow(mission);
    if (!(row.flags & GM_MAP_MISSION_SUCCESSOR))
        return mission;
    ASSERT_TEXT(row.successor != MISSIONS, "MISSIONS != testMissionData.successor");
    // A successor outside the table falls back to the mission asked for, so a bad row can't send
    // an invalid number on to the travel request.
    return row.successor < MISSIONS ? row.successor : mission;
}

} // namespace

// The pin wins when either of its coordinates is nonzero; otherwise the centre of the mission's
// rect stands in. The sum becomes a float before it is halved, so edges 100 and 201 give 150.5.
Vec2 GmMapWorldMissionPoint(uint32_t mission)
{
    const GmMapMissionRow row = GmMapGetMissionRow(mission);
    if (row.pinX || row.pinY)
        return {(float)row.pinX, (float)row.pinY};
    const GmMapRect r = GmMapGetMissionRect(mission);
    return {(float)(r.x0 + r.x1) / 2, (float)(r.y0 + r.y1) / 2};
}

bool GmMapWorldTagShows(uint32_t mission, const GmMapWorldTagFilter& f)
{
    const GmMapMissionRow r = GmMapGetMissionRow(mission);
    // Zero means unset here. For the rects only the first corner is tested, so one that starts at
    // 0, 0 doesn't count as a place.
    const bool located = r.pinX || r.pinY || r.outpostRect.x0 || r.outpostRect.y0 || r.gameRect.x0 || r.gameRect.y0;
    if (!located)
        return false;
    // Locations marked no-travel lead only to a list of ports, so they get no tag while that list
    // is empty.
    if ((r.flags & GM_MAP_MISSION_NO_TRAVEL) && f.portsEmpty)
        return false;
    const bool hall = r.type == TRAVEL_GUILD_HALL_TYPE;
    // With hallOnly set, just the hall f.hall passes. Otherwise ordinary locations pass and every
    // guild hall but f.hall is dropped.
    if (f.hallOnly ? !(hall && mission == f.hall) : (hall && mission != f.hall))
        return false;
    if (!(GmMapGetLocationFlags(mission) & (GM_MAP_LOCATION_TAG | GM_MAP_LOCATION_QUEST_TAG)))
        return false;
    if (!f.filter)
        return true;
    const Vec2 p = GmMapWorldMissionPoint(mission);
    // The low edges are inside and the high edges outside: a point exactly on x1 or y1 gets no
    // tag.
    return f.grown.x0 <= p.x && p.x < f.grown.x1 && f.grown.y0 <= p.y && p.y < f.grown.y1;
}

// The switch falls at different phases in the two directions: phase 1 gives full tags while
// zooming in, but compact ones while zooming out.
bool GmMapWorldTagCompact(uint32_t state, uint32_t phase)
{
    return state == GM_MAP_WORLD_WHOLE || (state == GM_MAP_WORLD_ZOOMING_IN && phase == 2) ||
           (state == GM_MAP_WORLD_ZOOMING_OUT && (phase == 1 || phase == 2));
}

// Every other state, both zooming ones included, disables the tags. CREATED is the state the panel
// starts in, so tags made that early are enabled.
bool GmMapWorldTagEnabled(uint32_t state)
{
    return state == GM_MAP_WORLD_CLOSE || state == GM_MAP_WORLD_WHOLE || state == GM_MAP_WORLD_CREATED;
}

// The panel opens toward the middle of the frame, each axis decided separately. In a frame 800
// wide, a pin at x 600 with a panel 200 wide gives 400 less the gap, so the panel ends one gap
// short of the pin; a pin at 100 puts the left edge at 100 plus the gap.
Vec2 GmMapWorldInfoCorner(Vec2 pin, Vec2 panel, Vec2 frame)
{
    return {pin.x < frame.x / 2 ? pin.x + GM_MAP_WORLD_INFO_GAP : pin.x - panel.x - GM_MAP_WORLD_INFO_GAP,
            pin.y < frame.y / 2 ? pin.y + GM_MAP_WORLD_INFO_GAP : pin.y - panel.y - GM_MAP_WORLD_INFO_GAP};
}

// Brings the set of tag children in line with GmMapWorldTagShows: missing tags are created,
// unwanted ones destroyed, and the rest left untouched. New tags get no rect here, so PlaceTags
// has to follow.
void GmMapWorldPanel::UpdateTags(bool filter)
{
    // The frame size starts at zero and is a divisor below.
    if (m_frameSize.x <= 0 || m_frameSize.y <= 0)
        return;
    const GmMapRectF& v = m_camera.Visible();
    // The reach in pixels as map units at the present scale.
    const float sx = (v.x1 - v.x0) / m_frameSize.x, sy = (v.y1 - v.y0) / m_frameSize.y;
    GmMapWorldTagFilter f{};
    // The margin keeps the same width on screen at every zoom. With 400 map units across 800
    // pixels sx is 0.5, so a reach of 50 pixels would add 25 units on each side.
    f.grown = {v.x0 - GM_MAP_WORLD_TAG_REACH_X * sx, v.y0 - GM_MAP_WORLD_TAG_REACH_Y * sy,
               v.x1 + GM_MAP_WORLD_TAG_REACH_X * sx, v.y1 + GM_MAP_WORLD_TAG_REACH_Y * sy};
    f.filter = filter;
    f.hall = GmMapPanelGetGame().hallMission();
    TArray<uint32_t> ports;
    GmMapGetPortList(m_world, &ports);
    f.portsEmpty = ports.Count() == 0;
    f.hallOnly = m_world == TRAVEL_HALL_WORLD && !GmMapGetWorld().localPlayerFlag11() && f.portsEmpty;

    unsigned count = 0;
    const uint32_t* missions = m_world < CONST_WORLDS_WITH_MISSIONS ? ConstMissionGetWorldMissions(m_world, &count) : nullptr;
    for (unsigned i = 0; missions && i < count; ++i)
    {
        const uint32_t mission = missions[i];
        if (mission >= MISSIONS)
            continue;
        // Deriving the code from the mission lets Child find an existing tag without a separate
        // list, and keeps a mission from getting a second one.
        const uint32_t code = GM_MAP_WORLD_CHILD_TAG_FIRST + mission;
        const unsigned tag = Child(code);
        const bool shows = GmMapWorldTagShows(mission, f);
        if (shows && !tag)
        {
            // The parameter is the address of a loop local, so the tag's proc has to read the
            // mission while it is being created.
            const unsigned created = FrameCreate(m_frameId, 0x100, code, GmMapLocationTagProc, (uintptr_t)&mission, nullptr);
            if (!created)
                continue;
            FrameSetDepth(created, 0);
            // A new tag starts with the form and enabled state that RefreshTagStates gives to
            // those already there.
            FrameSendMsg(created, GM_MAP_TAG_MSG_STATE, GmMapWorldTagCompact(m_state, m_phase) ? 1 : 0, 0);
            FrameEnable(created, GmMapWorldTagEnabled(m_state));
        }
        else if (!shows && tag)
            FrameDestroy(tag);
    }
}

// Centres each tag on its mission's point: a tag of 40 by 20 at frame point 300, 200 gets its
// corner at 280, 190. Since ToFrame follows the camera, this has to run again after each zoom or
// pan.
void GmMapWorldPanel::PlaceTags()
{
    if (m_frameSize.x <= 0 || m_frameSize.y <= 0)
        return;
    ITravelForTags(m_frameId, [this](unsigned tag) {
        const Vec2 at = ToFrame(GmMapWorldMissionPoint(ITravelTagMission(tag)));
        const Vec2 size = FrameMeasure(tag, {0, 0});
        FrameSetRect(tag, {at.x - size.x / 2, at.y - size.y / 2}, size);
    });
}

// Both values come from m_state and m_phase, so call this after changing either; the tags don't
// watch them.
void GmMapWorldPanel::RefreshTagStates()
{
    const uintptr_t compact = GmMapWorldTagCompact(m_state, m_phase) ? 1 : 0;
    const bool enabled = GmMapWorldTagEnabled(m_state);
    ITravelForTags(m_frameId, [&](unsigned tag) {
        FrameSendMsg(tag, GM_MAP_TAG_MSG_STATE, compact, 0);
        FrameEnable(tag, enabled);
    });
}

// Reaches only the tags that exist now; one created during the fade doesn't join it.
void GmMapWorldPanel::FadeTags(float from, float to, float seconds)
{
    ITravelForTags(m_frameId, [&](unsigned tag) { FrameFadeOpacity(tag, from, to, seconds, FRAME_FADE_FROM_SOURCE); });
}

void GmMapWorldPanel::OpenInfo(uint32_t mission)
{
    if (!(GmMapGetLocationFlags(mission) & GM_MAP_LOCATION_TRAVEL))
        return;
    // One information panel at a time: the old one goes first, because the new one takes the same
    // child code.
    if (const unsigned open = Child(GM_MAP_WORLD_CHILD_INFO))
        FrameDestroy(open);
    const GmMapMissionRow row = GmMapGetMissionRow(mission);
    const Vec2 pin = ToFrame({(float)row.pinX, (float)row.pinY});
    const GmMapInfoCreate create{mission, pin.x, pin.y};
    const unsigned info = FrameCreate(m_frameId, 0, GM_MAP_WORLD_CHILD_INFO, GmMapInfoProc, (uintptr_t)&create, u"MapInfo");
    if (!info)
        return;
    FrameSetDepth(info, 3);
    // The corner depends on the panel's size, which can be measured only once the panel exists.
    const Vec2 size = FrameMeasure(info, {0, 0});
    FrameSetRect(info, GmMapWorldInfoCorner(pin, size, m_frameSize), size);
}

// Travels without the information panel. The preferred territory and language are asked for the
// picked mission, not its successor, and district 0 is sent. As chosenPort stays false,
// TravelRequest still refuses a no-travel mission.
void GmMapWorldPanel::TravelDirect(uint32_t mission)
{
    if (!(GmMapGetLocationFlags(mission) & GM_MAP_LOCATION_TRAVEL))
        return;
    int32_t territory = 0;
    uint32_t language = 0;
    GmMapPanelGetGame().preferredDistrict(mission, &territory, &language);
    TravelRequest(ITravelSuccessor(mission), territory, language, 0);
}

void GmMapWorldPanel::TravelRequest(uint32_t mission, int32_t territory, uint32_t language, int32_t district,
                                    bool chosenPort)
{
    const GmMapMissionRow row = GmMapGetMissionRow(mission);
    if ((row.flags & GM_MAP_MISSION_NO_TRAVEL) && !chosenPort)
        return;
    // A guild hall is requested through the guild member alone; mission, territory, language and
    // district go unused.
    if (row.type == TRAVEL_GUILD_HALL_TYPE)
        FrameBroadcastMsg(UI_MSG_TRAVEL_DISTRICT, (uintptr_t)GmMapPanelGetGame().guildMember(), 0);
    else
    {
        // The array lives on the stack, so receivers have to read it during the broadcast. Its
        // order is the message's layout.
        const uint32_t words[4] = {mission, (uint32_t)territory, language, (uint32_t)district};
        FrameBroadcastMsg(UI_MSG_TRAVEL_MISSION, (uintptr_t)words, 0);
    }
    // Started after either message; the early return above sets no timer, so a refused request
    // leaves the map open.
    FrameSetTimer(m_frameId, TRAVEL_TIMER_CLOSE, GM_MAP_WORLD_CLOSE_SECONDS);
}

void GmMapWorldPanel::SetQuestMarker(uint32_t quest, uint32_t map, Vec2 world)
{
    const Vec2 absent{GM_MAP_ABSENT, GM_MAP_ABSENT};
    // Infinite or NaN coordinates stand for a quest without a known location.
    const bool present = std::isfinite(world.x) && std::isfinite(world.y);
    const Vec2 here = present ? GmMapWorldToMap(m_area, world) : absent;
    // On the player's own map, or with no map named, only marker 1 is used, at the quest's
    // location. For another map marker 0 takes that location and marker 1 the other map's pin.
    if (map == MISSIONS || map == GmMapGetWorld().mission())
        m_view.SetMarkers((int32_t)quest, absent, here);
    else
        m_view.SetMarkers((int32_t)quest, here, GmMapGetMissionPin(m_area, map));
    // The tag test also accepts a location by its quest flag alone, so the set is gone through
    // again; the caller places what is new.
    UpdateTags(false);
}

void GmMapWorldPanel::OnUiMsg(uint32_t msgId, uintptr_t param)
{
    switch (msgId)
    {
        case GM_MAP_MSG_EXPLORED:
        {
            const Vec2 p = PlayerPoint();
            const float d = GM_MAP_EXPLORED_REACH;
            // Reports a square around the player, reaching d map units to each side.
            m_view.OnExploredChanged({p.x - d, p.y - d, p.x + d, p.y + d});
            break;
        }
        case TRAVEL_UI_GUILD_A:
        case TRAVEL_UI_GUILD_B:
        case TRAVEL_UI_GUILD_C:
            // The tag test depends on the player's own hall, so guild messages can change which
            // halls show.
            UpdateTags(false);
            PlaceTags();
            break;
        case GM_MAP_MSG_TERRITORY:
            m_view.RebuildFrontier();
            break;
        case CHAR_MSG_QUEST_ADDED:
        case CHAR_MSG_QUEST_ACTIVE_MOVED:
        case CHAR_MSG_QUEST_ACTIVATED:
        {
            if (!param)
                break;
            const CharChallengeMsg& msg = *(const CharChallengeMsg*)param;
            uint32_t active = 0, map = MISSIONS;
            Vec2 ignored;
            // News of a quest other than the active one is ignored; with no active quest the
            // message's own quest gets the markers.
            if (!GmMapPanelGetGame().activeQuest(&active, &ignored, &map) || active == msg.id)
            {
                SetQuestMarker(msg.id, msg.mapId, {msg.location.x, msg.location.y});
                PlaceTags();
            }
            break;
        }
        case CHAR_MSG_QUEST_ACTIVE_OTHER:
            m_view.ClearMarkers();
            break;
        case CHAR_MSG_QUEST_REMOVED:
            // The id comes by value.
            if ((int32_t)param == m_view.Selection())
                m_view.ClearMarkers();
            break;
        default:
            break;
    }
}

void GmMapWorldPanel::OnNotify(const FrameNotifyMsg& msg)
{
    const uint32_t code = msg.childCode, note = msg.notifyId;
    if (ITravelIsTag(code))
    {
        const uint32_t mission = ITravelTagMission(msg.childId);
        if (mission >= MISSIONS)
            return;
        if (note == TRAVEL_NOTIFY_CLICK)
            OpenInfo(mission);
        else if (note == TRAVEL_NOTIFY_DOUBLE_CLICK)
            TravelDirect(mission);
        return;
    }
    switch (code)
    {
        case GM_MAP_WORLD_CHILD_CLOSE:
            if (note == TRAVEL_NOTIFY_CLICK)
                FrameNotifyParent(m_frameId, TRAVEL_NOTIFY_CLICK, 0, 0);
            break;
        case GM_MAP_WORLD_CHILD_LEAVE_HALL:
            if (note == TRAVEL_NOTIFY_CLICK)
                FrameBroadcastMsg(UI_MSG_TRAVEL_OUTPOST, 0, 0);
            break;
        case GM_MAP_WORLD_CHILD_EMBED_BUTTON:
            if (note == TRAVEL_NOTIFY_CLICK)
                ToggleEmbed();
            break;
        case GM_MAP_WORLD_CHILD_DIALOG:
            if (note == TRAVEL_NOTIFY_DIALOG)
            {
                // The dialog fills the four words in place; a mission left at MISSIONS is not
                // travelled to.
                uint32_t d[4] = {MISSIONS, 0, 0, 0}; // mission, territory, language, district
                FrameSendMsg(msg.childId, TRAVEL_MSG_DIALOG_DESTINATION, (uintptr_t)d, 0);
                ASSERT_TEXT(d[0] != MISSIONS, "MISSIONS != dialogMission.mission");
                if (d[0] < MISSIONS)
                    TravelRequest(d[0], (int32_t)d[1], d[2], (int32_t)d[3]);
            }
            break;
        case GM_MAP_WORLD_CHILD_INFO:
            if (note == GM_MAP_INFO_NOTIFY_TRAVEL)
            {
                // The mission is the third field here, unlike the dialog's words, where it comes
                // first.
                GmMapTravelDestination d{0, 0, MISSIONS, 0};
                FrameSendMsg(msg.childId, GM_MAP_INFO_MSG_DESTINATION, (uintptr_t)&d, 0);
                if (d.mission >= MISSIONS)
                    break;
                // Every port carries the port flag: the one picked from a port location's list
                // is travelled to all the same (else that list would lead nowhere).
                const bool chosenPort = FrameGetChild(msg.childId, GM_MAP_INFO_CHILD_PORTS) != 0;
                TravelRequest(ITravelSuccessor(d.mission), d.territory, d.language, d.district, chosenPort);
                // TravelRequest broadcasts, and a receiver may already have destroyed the panel.
                // The ports child is looked up before that for the same reason.
                if (FrameIsValid(msg.childId))
                    FrameDestroy(msg.childId);
            }
            break;
        case GM_MAP_WORLD_CHILD_EMBED:
            if (note == TRAVEL_NOTIFY_EMBED_CLOSED)
            {
                // Closing the embedded window brings the arrow back, if there is one, and clears
                // the stored preference.
                if (const unsigned arrow = Child(GM_MAP_WORLD_CHILD_ARROW))
                    FrameShow(arrow, true);
                GmMapPanelGetGame().setPrefFlag(TRAVEL_PREF_EMBEDDED, 0);
            }
            break;
        default:
            break;
    }
}
