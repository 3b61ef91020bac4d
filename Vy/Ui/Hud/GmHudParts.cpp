#include "Vy/Ui/Hud/GmHudParts.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Str.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameText.h"
#include "Vy/Ui/UiDraw.h"

#include <algorithm>
#include <unordered_map>

namespace
{

constexpr uint32_t STANDIN_BACKDROP = 0xC0101820;
constexpr uint32_t STANDIN_TEXT = 0xFFD0D0D0;
constexpr float STANDIN_WIDTH = 150, STANDIN_HEIGHT = 24;

const char16_t* const s_partNames[GM_HUD_PARTS] = {
    u"ObserveAuto",     u"ObservedPartiesHud", u"Chat",            u"DamageMonitor",  u"District",
    u"DnStat",          u"StClock",            u"MissionStatus",   u"Perf",           u"SkillMonitor",
    u"StartMenuBar",    u"Target",             u"StartMenuIcon",   u"Bundle",         u"JoystickRegion",
    u"CameraSwipeZone", u"MobileActionCluster", u"Button",         u"Compass",        u"Effects",
    u"LevelProgress",   u"MissionProgress",    u"ProximityInteractions", u"SkillBar", u"SkillWarmup",
    u"SkillUpkeep",     u"StatEnergy",         u"StatHealth",      u"TextButton",     u"WeaponBar",
    u"TaskTracker",     u"ConfirmBox",         u"WorldMap",        u"Monologue",      u"DialogueItem",
    u"HintItem",        u"NotifyItem",         u"UnlockItem",      u"Promotion",      u"Completion",
    u"ScoreSummary",    u"NoticeBlurb",        u"CinematicEffects", u"AnimMonitor",
    u"ModelNumber",     u"ModelText",          u"PartyTag",        u"ColorOverlay",   u"Party",
    u"PartyMobile",     u"DlgRedirect",
    u"GoldPrompt",      u"ControlPanel",
};

FrameProc s_partProcs[GM_HUD_PARTS];
std::unordered_map<unsigned, GmHudPart> s_standIns;

} // namespace

const char16_t* GmHudPartName(GmHudPart part)
{
    ASSERT_TEXT(part < GM_HUD_PARTS, "part < GM_HUD_PARTS");
    return s_partNames[part];
}

FrameProc GmHudPartGetProc(GmHudPart part)
{
    ASSERT_TEXT(part < GM_HUD_PARTS, "part < GM_HUD_PARTS");
    return s_partProcs[part];
}

FrameProc GmHudPartProc(GmHudPart part)
{
    const FrameProc proc = GmHudPartGetProc(part);
    return proc ? proc : GmHudStandInProc;
}

void GmHudPartSetProc(GmHudPart part, FrameProc proc)
{
    ASSERT_TEXT(part < GM_HUD_PARTS, "part < GM_HUD_PARTS");
    s_partProcs[part] = proc;
}

void GmHudPartsResetForTests()
{
    std::fill(std::begin(s_partProcs), std::end(s_partProcs), nullptr);
    s_standIns.clear();
    GmHudPartSetFns({});
}

// GM_HUD_PARTS, one past the last part, means the frame has no part recorded.
GmHudPart GmHudStandInGetPart(unsigned frame)
{
    const auto it = s_standIns.find(frame);
    return it == s_standIns.end() ? GM_HUD_PARTS : it->second;
}

void GmHudStandInSetPart(unsigned frame, GmHudPart part)
{
    ASSERT_TEXT(part < GM_HUD_PARTS, "part < GM_HUD_PARTS");
    // Frame 0 is skipped, so the result of a failed creation can be passed straight in.
    if (frame)
        s_standIns[frame] = part;
}

uintptr_t GmHudStandInProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    switch (hdr.msgId)
    {
        case FRAME_MSG_MEASURE:
        {
            // The default handling runs first and its size is then overwritten; the other order
            // could lose the fixed 150 by 24.
            const uintptr_t result = FrameDefProc(hdr, wparam, lparam);
            ((FrameMsgMeasure*)wparam)->result = {STANDIN_WIDTH, STANDIN_HEIGHT};
            return result;
        }
        case FRAME_MSG_DESTROY:
            // Without this the map would keep dead entries, and a frame given the same id later
            // would show the old part's name.
            s_standIns.erase(hdr.frameId);
            break;
        case FRAME_MSG_PAINT:
        {
            const FrameMsgContent& content = *(const FrameMsgContent*)wparam;
            if (content.layers & 1)
                UiAddSolidQuad(hdr.frameId, content.client, STANDIN_BACKDROP, 0);
            const GmHudPart part = GmHudStandInGetPart(hdr.frameId);
            // A frame with no recorded part gets the backdrop alone; the check also keeps
            // GM_HUD_PARTS from indexing the name table.
            if ((content.layers & (1u << FRAME_CONTENT_TEXT_LAYER)) && part < GM_HUD_PARTS)
            {
                const char16_t* name = s_partNames[part];
                UiDrawText(hdr.frameId, name, StrLen(name), content.client, FRAME_TEXT_CENTER | FRAME_TEXT_VCENTER,
                           0, STANDIN_TEXT, FRAME_CONTENT_TEXT_LAYER);
            }
            return 0;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

namespace
{
void IDefaultGrid(unsigned* rows, unsigned* columns)
{
    *columns = GM_HUD_CLUSTER_COLUMNS;
    *rows = GM_HUD_CLUSTER_ROWS;
}
const GmHudPartFns s_defaultFns = {nullptr, nullptr, nullptr, IDefaultGrid, nullptr};
GmHudPartFns s_fns = s_defaultFns;
} // namespace

const GmHudPartFns& GmHudPartGetFns()
{
    return s_fns;
}

void GmHudPartSetFns(const GmHudPartFns& fns)
{
    // The set is replaced as a whole, so hooks left out become null. Only clusterGrid is filled in
    // again and can be called unchecked; passing {} restores the defaults, as
    // GmHudPartsResetForTests does.
    s_fns = fns;
    if (!s_fns.clusterGrid)
        s_fns.clusterGrid = IDefaultGrid;
}
