/*
 * Builds the HUD children of the game view, hands them the controlled agent, and places them
 * either from the saved window preferences or by computed rectangles for the touch HUD.
 * GmViewCreateHud first settles whether the touch HUD is in use, since names and styles of later
 * children depend on it, then adds the parts that players and observers share. Children are found
 * again by their code, and most steps pass over one that does not exist. The proximity panel has
 * its own state here: it comes and goes with the gamepad, and a queue holds its waiting notices.
 * Features, district and gamepad state come through s_hudWorld, which tests can replace.
 */
#include "Vy/Ui/GameView/GmHud.h"
#include "Vy/AgentView/AvSelect.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Log.h"
#include "Engine/Controls/CtlButton.h"
#include "Engine/Dialog/DlgMsg.h"
#include "Engine/Frame/FrameInput.h"
#include "Engine/Text/Text.h"
#include "Vy/Item/ItemCli.h"
#include "Vy/Mission/MissionCli.h"
#include "Vy/Mission/MissionCliMatch.h"
#include "Vy/Param/Param.h"
#include "Vy/Pref/Pref.h"
#include "Vy/Ui/Controls/GmCtl.h"
#include "Vy/Ui/Controls/UiCtl.h"
#include "Vy/Ui/Dialog/UiDlg.h"
#include "Vy/Ui/GameView/GmView.h"
#include "Vy/Ui/GameView/GmViewDialog.h"
#include "Vy/Ui/Hud/GmEffectGeometry.h"
#include "Vy/Ui/Hud/GmHudParts.h"
#include "Vy/Ui/Hud/GmProximity.h"
#include "Vy/Ui/UiPlace.h"

#include <vector>

namespace
{

// Title 0 makes ICreate leave the frame's title unset.
constexpr uint32_t NO_TITLE = 0;
constexpr unsigned AUX_BAG_SLOT = 6;
constexpr unsigned DLG_INV_AUXILIARY = 20;
constexpr uint32_t TOUCH_BUTTON_MSG_FACE = 95;
constexpr float TOUCH_BUTTON_SCALE = 0.65f;
constexpr uint32_t CONFIRM_STYLES = 0x254000;
constexpr uint32_t CONFIRM_TEXT = 830;
constexpr uint32_t CONFIRM_ACCEPT_TEXT = 25, CONFIRM_CANCEL_TEXT = 26;
constexpr uint32_t CONFIRM_MSG_ACCEPT_CAPTION = 92, CONFIRM_MSG_CANCEL_CAPTION = 90;
constexpr uint32_t HUD_MSG_SET_AGENT = 84;
constexpr uint32_t HUD_MSG_SKILL_BAR_AGENT = 85;
constexpr uint32_t TRADE_BUTTON_TEXT = 1094;

// The three desktop tables run in parallel: one index gives an element's child code, its kind bits
// and its window preference. Index 21, for example, is child 121 with kind 1 and preference 28. An
// element added to one table needs its entry at the same index in the other two.
const uint32_t s_desktopCodes[GM_HUD_DESKTOP_ELEMENTS] = {11,  13,  14,  15,  16,  78,  79,  77,  85,  90,
                                                          91,  102, 103, 104, 105, 106, 107, 112, 113, 114,
                                                          115, 121, 119, 120, 122, 124, 125, 123, 82};
const uint32_t s_desktopKinds[GM_HUD_DESKTOP_ELEMENTS] = {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0,
                                                          0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 4, 2};
const uint32_t s_desktopPrefs[GM_HUD_DESKTOP_ELEMENTS] = {3,  4,  7,  8,  6,  10, 11, 12, 31, 15,
                                                          16, 21, 0,  1,  2,  13, 18, 22, 23, 25,
                                                          26, 28, 30, 32, 33, 36, 37, 35, 14};
// Parallel in the same way as the desktop tables, but with preferences of their own: child 13 uses
// preference 5 here and 4 on the desktop, so an observer's layout is kept apart from a player's.
const uint32_t s_observerCodes[GM_HUD_OBSERVER_ELEMENTS] = {13, 15, 91, 96, 98, 113, 115, 121, 122};
const uint32_t s_observerKinds[GM_HUD_OBSERVER_ELEMENTS] = {0, 0, 0, 0, 0, 0, 0, 1, 0};
const uint32_t s_observerPrefs[GM_HUD_OBSERVER_ELEMENTS] = {5, 9, 17, 19, 20, 24, 27, 29, 34};

// Element kinds that stay shown whatever the preference's open bit says.
constexpr uint32_t KIND_ALWAYS_SHOWN = 0x1 | 0x4;

// Read from the feature switch when the player HUD is created and kept until the next creation;
// the proximity test uses this copy.
bool s_gamepadFeature;
// Whether the panel was put up by GmViewProximityUpdate, which compares it with the wanted state
// to find out if there is anything to do.
bool s_proximityShown;
struct IProximityNotice
{
    uint32_t words[3];
};
std::vector<IProximityNotice> s_proximityQueue;

bool IRealFeature(unsigned feature)
{
    return FeatureIsEnabled(feature) != 0;
}

bool IRealPerf()
{
    return ParamGetFlag(PARAM_PERF) != 0;
}

void IRealDistrict(uint32_t info[4])
{
    // The order is fixed by the readers: GmViewCreateHud tests the fourth word as the district
    // number and sends the whole array to the district selector.
    info[0] = MissionCliGetMission();
    info[1] = MissionCliGetWorld();
    info[2] = MissionCliGetDistrictLanguage();
    info[3] = (uint32_t)MissionCliGetDistrict();
}

bool IRealAuxBag()
{
    return ItemCliGetBagItemCount(AUX_BAG_SLOT) != 0;
}

bool IRealChapter5()
{
    return MissionCliIsChapter5Mission() != 0;
}

bool IRealGamepadActive()
{
    return FrameGamepadIsActive();
}

void IRealInteractionFilter(uint32_t, bool)
{
    // The agent view keeps no interaction filter of its own yet: every agent may interact.
}

float IRealEffectIconSize()
{
    return GM_EFFECT_DEFAULT_ICON_SIZE;
}

void IRealAutoTargetMode(bool gamepad)
{
    AvSelectSetAutoTargetMode(gamepad ? AV_AUTO_TARGET_GAMEPAD : AV_AUTO_TARGET_CLASSIC);
}

// Filled by position, so the order here must follow the fields of GmHudWorld.
const GmHudWorld s_realHudWorld = {IRealFeature,       IRealPerf,          IRealDistrict,
                                   IRealAuxBag,        IRealChapter5,      IRealGamepadActive,
                                   IRealInteractionFilter, IRealEffectIconSize, IRealAutoTargetMode};
const GmHudWorld* s_hudWorld = &s_realHudWorld;

// A desktop name, given only without the touch HUD (its children are placed by code).
const char16_t* IDesk(const char16_t* name)
{
    return GmViewIsMobileHud() ? nullptr : name;
}

unsigned ICreate(unsigned view, uint32_t styles, uint32_t code, FrameProc proc, uintptr_t createParam,
                 const char16_t* name, uint32_t title, int32_t depth = 0)
{
    // A failed creation gives 0, which callers test before sending the child its first messages.
    const unsigned child = FrameCreate(view, styles, code, proc, createParam, name);
    if (!child)
        return 0;
    if (title != NO_TITLE)
        FrameSetTitle(child, TextEncodeString(title));
    if (depth)
        FrameSetDepth(child, depth);
    // A nonzero show mask means that something wants this child hidden. The mask can be set before
    // the child exists, and the frame then starts hidden.
    if (code < CONTROL_DIRECTLY_MAPPED_TERM && GmViewGetShowMask(code))
        FrameShow(child, false);
    return child;
}

// A child drawn by a HUD part (a stand-in naming it until the part is built).
unsigned IPart(unsigned view, uint32_t styles, uint32_t code, GmHudPart part, uintptr_t createParam,
               const char16_t* name, uint32_t title, int32_t depth = 0)
{
    const bool standIn = !GmHudPartGetProc(part);
    const unsigned child = ICreate(view, styles, code, GmHudPartProc(part), createParam, name, title, depth);
    if (standIn)
        GmHudStandInSetPart(child, part);
    return child;
}

// A frame queue (notices, blurbs, hints, dialogue) of the given priority.
unsigned IQueue(unsigned view, uint32_t code, const UiFrameQueueCreate& create, const char16_t* name,
                uint32_t title)
{
    // The child gets the address of the create record, not a copy; the records passed in this file
    // are static, so the address stays good after creation.
    return ICreate(view, 0, code, UiFrameQueueProc, (uintptr_t)&create, name, title);
}

// The panel needs four things at once: the gamepad feature, a player who is not observing, a
// gamepad in use and no cinematic running.
bool IProximityWanted()
{
    const GmViewWorld& world = GmViewWorldGet();
    return s_gamepadFeature && !world.observing() && s_hudWorld->gamepadActive() && !world.cinematic();
}

uint32_t IProximityFilter()
{
    return GmViewWorldGet().mapKind() == MISSION_MAP_OUTPOST ? GM_HUD_PROXIMITY_FILTER_OUTPOST
                                                             : GM_HUD_PROXIMITY_FILTER_GAME;
}

void IPlaceRect(unsigned view, uint32_t code, float x, float y, float w, float h)
{
    // A child that was not created is passed over, so one layout routine serves whatever set of
    // children exists.
    if (const unsigned child = FrameGetChild(view, code))
        FrameSetRect(child, {x, y}, {w, h});
}

// Places a child in the margins: mask and size as the margin placement takes them.
void IPlaceIn(unsigned view, uint32_t code, uint32_t flags, Rect* margins, uint32_t mask, float w, float h)
{
    const unsigned child = FrameGetChild(view, code);
    if (!child)
        return;
    FrameMarginsParams params = {};
    params.inputMask = mask;
    params.width = w;
    params.height = h;
    FramePlaceInMargins(child, flags, margins, &params);
}

} // namespace

const GmHudWorld& GmHudWorldGet()
{
    return *s_hudWorld;
}

void GmHudWorldSetForTests(const GmHudWorld* world)
{
    // Only the pointer is kept, so a replacement must stay alive until it is replaced in turn;
    // null brings back the real world.
    s_hudWorld = world ? world : &s_realHudWorld;
}

void GmViewCreateHud(unsigned view)
{
    const GmViewWorld& world = GmViewWorldGet();
    const bool observing = world.observing();
    if (observing)
    {
        // Observers get the desktop layout whatever the feature says. The other branch decides
        // this in GmViewCreatePlayerHud, so on both paths it is settled before IDesk is first
        // asked below.
        GmViewSetMobileHud(false);
        IPart(view, 0, GM_HUD_CHILD_OBSERVE_AUTO, GM_HUD_PART_OBSERVE_AUTO, 0, u"ObserveAuto", 743);
        IPart(view, 0, GM_HUD_CHILD_OBSERVED_PARTIES, GM_HUD_PART_OBSERVED_PARTIES, 0, u"ObservedPartiesHud", 744, -4);
    }
    else
        GmViewCreatePlayerHud(view);
    const bool outpost = world.mapKind() == MISSION_MAP_OUTPOST;

    static const UiFrameQueueCreate s_plainQueue = {0, 0};
    if (const unsigned blurbs = IQueue(view, GM_HUD_CHILD_BLURB, s_plainQueue, u"Blurb", 733))
        if (const FrameProc blurb = GmHudPartGetProc(GM_HUD_PART_NOTICE_BLURB))
        {
            // The notice blurb waits in its queue for the server's notices.
            UiPlaceItem item = {0, 0, blurb, 0};
            unsigned created = 0;
            FrameSendMsg(blurbs, UI_QUEUE_MSG_ENQUEUE, (uintptr_t)&item, (uintptr_t)&created);
        }
    IPart(view, 0, GM_HUD_CHILD_CHAT, GM_HUD_PART_CHAT, 0, IDesk(u"Chat"), 845);
    IPart(view, 0, GM_HUD_CHILD_DAMAGE_MONITOR, GM_HUD_PART_DAMAGE_MONITOR, 0, u"DamageMonitor", 51742, 1);
    uint32_t district[4] = {};
    s_hudWorld->district(district);
    // The selector appears only in an outpost with a nonzero district number. It gets the four
    // words through a local array, valid only while the message is being handled.
    if (outpost && district[3] != 0)
        if (const unsigned selector =
                IPart(view, 0x2000, GM_HUD_CHILD_DISTRICT, GM_HUD_PART_DISTRICT, 0, u"District", 736))
            FrameSendMsg(selector, HUD_MSG_SET_AGENT, (uintptr_t)district, 0);
    IPart(view, 0, GM_HUD_CHILD_NET_STATUS, GM_HUD_PART_NET_STATUS, 0, u"DnStat", 57883);
    IPart(view, 0x800, GM_HUD_CHILD_CLOCK, GM_HUD_PART_CLOCK, 0, u"StClock", 78872, 10);
    if (outpost && s_hudWorld->auxBagHasItems())
        GmViewDialogShow(view, DLG_INV_AUXILIARY, true, 0);
    if (const unsigned status =
            ICreate(view, 0, GM_HUD_CHILD_MISSION_STATUS, UiPlacementContainerProc, 0, u"MissionStatus", 59866, 4))
    {
        const bool standIn = !GmHudPartGetProc(GM_HUD_PART_MISSION_STATUS);
        const unsigned item =
            UiPlacementContainerAddItem(status, 0, 0, GmHudPartProc(GM_HUD_PART_MISSION_STATUS), 0);
        if (standIn)
            GmHudStandInSetPart(item, GM_HUD_PART_MISSION_STATUS);
    }
    IQueue(view, GM_HUD_CHILD_NOTIFY_TEXT, s_plainQueue, u"NotifyText", 51771);
    if (s_hudWorld->perf())
        IPart(view, 0, GM_HUD_CHILD_PERF, GM_HUD_PART_PERF, 0, u"Perf", NO_TITLE, 9);
    IPart(view, 0, GM_HUD_CHILD_SKILL_MONITOR, GM_HUD_PART_SKILL_MONITOR, 0, IDesk(u"SkillMonitor"), 746, 1);
    IPart(view, 0x20, GM_HUD_CHILD_START_MENU_BAR, GM_HUD_PART_START_MENU_BAR, 0, IDesk(u"StartMenuBar"), 749, 8);
    // The target's style depends on the touch HUD, another reason why that choice must be made
    // earlier.
    IPart(view, GmViewIsMobileHud() ? 0x1000 : 0, GM_HUD_CHILD_TARGET, GM_HUD_PART_TARGET, 0, IDesk(u"Target"), 750);
    GmViewCreateShortcuts(view);
}

void GmViewCreatePlayerHud(unsigned view)
{
    const GmViewWorld& world = GmViewWorldGet();
    const uint32_t agent = world.controlled();
    const bool outpost = world.mapKind() == MISSION_MAP_OUTPOST;
    // Must come before the children below, whose names, styles and very existence depend on it.
    GmViewSetMobileHud(s_hudWorld->feature(FEATURE_MOBILE_HUD));
    const bool mobile = GmViewIsMobileHud() != 0;

    static const UiFrameQueueCreate s_dialogueQueue = {3, 0};
    IQueue(view, GM_HUD_CHILD_NPC_DIALOGUE1, s_dialogueQueue, u"NpcDialogue1", 731);
    IQueue(view, GM_HUD_CHILD_NPC_DIALOGUE2, s_dialogueQueue, u"NpcDialogue2", 732);
    IPart(view, 0, GM_HUD_CHILD_BUNDLE, GM_HUD_PART_BUNDLE, 0, u"Bundle", 734, 2);
    if (mobile)
    {
        static const GmJoystickSettings s_joystick = {1, 3.0f};
        if (const unsigned joystick = IPart(view, 0, GM_HUD_CHILD_JOYSTICK, GM_HUD_PART_JOYSTICK,
                                            (uintptr_t)&s_joystick, u"JoystickRegion", NO_TITLE, -1))
        {
            // The area takes presses only once enabled.
            const uint32_t enabled = 1;
            FrameSendMsg(joystick, GM_JOYSTICK_MSG_ENABLE, (uintptr_t)&enabled, 0);
        }
        if (const unsigned swipe =
                IPart(view, 0, GM_HUD_CHILD_CAMERA_SWIPE, GM_HUD_PART_CAMERA_SWIPE, 0, u"CameraSwipeZone", NO_TITLE, -1))
        {
            // Message 85 means different things to different receivers: the swipe zone takes a
            // pointer to six floats, while the skill bar takes an agent id.
            static const float s_swipeScaling[6] = {1000.0f, 500.0f, 3.0f, 0.75f, 6.0f, 1.5f};
            FrameSendMsg(swipe, HUD_MSG_SKILL_BAR_AGENT, (uintptr_t)s_swipeScaling, 0);
        }
        // The agent and style word for the cluster, with bit 0x2000 added in an outpost just as
        // for the desktop skill bar below. The array is local to this block, so the pointer is
        // good only during creation.
        const uint32_t cluster[2] = {agent, outpost ? 0x6000u : 0x4000u};
        IPart(view, 0, GM_HUD_CHILD_ACTION_CLUSTER, GM_HUD_PART_ACTION_CLUSTER, (uintptr_t)cluster,
              u"MobileActionCluster", NO_TITLE);
        IPart(view, 0, GM_HUD_CHILD_TOUCH_BUTTON_A, GM_HUD_PART_SKIN_BUTTON, 0, nullptr, NO_TITLE, 8);
        // The create parameter 1 is stored by GmViewTouchButtonProc and handed back when the
        // button asks for its face.
        ICreate(view, 0, GM_HUD_CHILD_TOUCH_BUTTON_B, GmViewTouchButtonProc, 1, nullptr, NO_TITLE, 8);
    }
    IPart(view, 0, GM_HUD_CHILD_COMPASS, GM_HUD_PART_COMPASS, 0, IDesk(u"Compass"), 735, -1);
    if (const unsigned effects =
            IPart(view, 0x1000, GM_HUD_CHILD_EFFECTS, GM_HUD_PART_EFFECTS, 0, IDesk(u"Effects"), 737, -3))
        FrameSendMsg(effects, HUD_MSG_SET_AGENT, agent, 0);
    static const UiFrameQueueCreate s_hintQueue = {2, 1};
    IQueue(view, GM_HUD_CHILD_HINT, s_hintQueue, u"Hint", 741);
    IPart(view, 0, GM_HUD_CHILD_LEVEL_PROGRESS, GM_HUD_PART_LEVEL_PROGRESS, 0, IDesk(u"LevelProgress"), 739);
    IPart(view, 0, GM_HUD_CHILD_MISSION_PROGRESS, GM_HUD_PART_MISSION_PROGRESS, 0, IDesk(u"MissionProgress"), 742);
    // The feature must be read before the update, because IProximityWanted tests the stored copy.
    // No form is applied at this point, as more children are still to be created.
    s_gamepadFeature = s_hudWorld->feature(FEATURE_GAMEPAD);
    GmViewProximityUpdate(view, false);
    // Created without the touch HUD only, where the action cluster takes its place. The agent
    // follows by message because the bar's create parameter is 0.
    if (!mobile)
        if (const unsigned bar = IPart(view, outpost ? 0xE000 : 0xC000, GM_HUD_CHILD_SKILL_BAR, GM_HUD_PART_SKILL_BAR,
                                       0, u"SkillBar", 745))
            FrameSendMsg(bar, HUD_MSG_SKILL_BAR_AGENT, agent, 0);
    IPart(view, 0, GM_HUD_CHILD_SKILL_WARMUP, GM_HUD_PART_SKILL_WARMUP, 0, u"SkillWarmup", 747, 1);
    if (const unsigned upkeep =
            IPart(view, 0x3000, GM_HUD_CHILD_SKILL_UPKEEP, GM_HUD_PART_SKILL_UPKEEP, 0, IDesk(u"SkillUpkeep"), 748))
        FrameSendMsg(upkeep, HUD_MSG_SET_AGENT, agent, 0);
    // The touch HUD adds one style bit to each of the two bars: 0x1000000 for energy and 0x800000
    // for health. The remaining bits are the same as on the desktop.
    if (const unsigned energy = IPart(view, mobile ? 0x1092000 : 0x92000, GM_HUD_CHILD_STAT_ENERGY,
                                      GM_HUD_PART_STAT_ENERGY, 0, IDesk(u"StatEnergy"), 738, 1))
        FrameSendMsg(energy, HUD_MSG_SET_AGENT, agent, 0);
    if (const unsigned health = IPart(view, mobile ? 0x8A2000 : 0xA2000, GM_HUD_CHILD_STAT_HEALTH,
                                      GM_HUD_PART_STAT_HEALTH, 0, IDesk(u"StatHealth"), 740, 1))
        FrameSendMsg(health, HUD_MSG_SET_AGENT, agent, 0);
    // Hidden until a trade partner is targeted.
    GmViewSetShowMask(view, GM_VIEW_CHILD_TRADE_BUTTON, false, GM_SHOW_GAME);
    if (const unsigned trade = ICreate(view, UI_BTN_STYLE_FRAMED, GM_VIEW_CHILD_TRADE_BUTTON, UiCtlBtnFrameProc, 0,
                                       u"BtnTrade", 39368))
        CtlBtnSetCodedText(trade, TextEncodeString(TRADE_BUTTON_TEXT));
    // The weapon bar is left out on the touch HUD, and also in a chapter 5 mission unless the map
    // is an outpost.
    if (!mobile && !(!outpost && s_hudWorld->chapter5Mission()))
        IPart(view, 0, GM_HUD_CHILD_WEAPON_BAR, GM_HUD_PART_WEAPON_BAR, 0, u"WeaponBar", 752);
    IPart(view, 0, GM_HUD_CHILD_TASK_TRACKER, GM_HUD_PART_TASK_TRACKER, 0, u"TaskTracker", 79570, -1);
    ICreate(view, 0, GM_HUD_CHILD_INPUT_GUIDE, FrameDefProc, 0, u"InputGuide", 79568);
}

void GmViewHudSetAgent(unsigned view, uint32_t agent)
{
    // Agent 0 is ignored, so the parts keep the last real agent while none is controlled.
    if (!agent)
        return;
    // The skill bar listens for its agent under message 85 and the four parts below under 84,
    // hence the separate step. On the touch HUD the bar does not exist and is skipped.
    if (const unsigned bar = FrameGetChild(view, GM_HUD_CHILD_SKILL_BAR))
        FrameSendMsg(bar, HUD_MSG_SKILL_BAR_AGENT, agent, 0);
    for (const uint32_t code : {GM_HUD_CHILD_EFFECTS, GM_HUD_CHILD_SKILL_UPKEEP, GM_HUD_CHILD_STAT_ENERGY,
                                GM_HUD_CHILD_STAT_HEALTH})
        if (const unsigned part = FrameGetChild(view, code))
            FrameSendMsg(part, HUD_MSG_SET_AGENT, agent, 0);
}

void GmViewCreateShortcuts(unsigned view)
{
    const GmHudPartFns& fns = GmHudPartGetFns();
    // The three functions are needed together; with one missing no shortcut is made.
    if (!fns.startItemShown || !fns.shortcutShown || !fns.createShortcut)
        return;
    // Counts down from the last item to 0, the decrement in the test keeping the unsigned index
    // from wrapping. A shortcut's child code is the first code plus its item number, and an
    // existing child is left alone, so repeated calls create no duplicates.
    for (unsigned item = GM_HUD_START_ITEMS; item-- > 0;)
        if (fns.startItemShown(item) && fns.shortcutShown(item) &&
            !FrameGetChild(view, GM_HUD_CHILD_SHORTCUT_FIRST + item))
            fns.createShortcut(item, view, GM_HUD_CHILD_SHORTCUT_FIRST + item);
}

// Fills the record with pointers to the static tables, which stay valid after the call and must
// not be freed. The observer or player set is chosen anew on each call.
void GmViewCustomizeGetList(unsigned view, GmHudLayoutList* list)
{
    ASSERT_TEXT(view, "create");
    const bool observer = GmViewWorldGet().observing();
    list->view = view;
    list->count = observer ? GM_HUD_OBSERVER_ELEMENTS : GM_HUD_DESKTOP_ELEMENTS;
    list->codes = observer ? s_observerCodes : s_desktopCodes;
    list->kinds = observer ? s_observerKinds : s_desktopKinds;
    list->windowPrefs = observer ? s_observerPrefs : s_desktopPrefs;
    list->word = GM_HUD_LIST_WORD;
}

// Places one element from its saved preference and returns 1, or returns 0 if its child does not
// exist. The index refers to the list for the current mode, so the same number can mean another
// element while observing.
int GmViewCustomizeApply(unsigned view, unsigned index)
{
    GmHudLayoutList list;
    GmViewCustomizeGetList(view, &list);
    ASSERT_TEXT(index < list.count, "customizeIndex < create.codeCount");
    const uint32_t code = list.codes[index];
    const unsigned child = FrameGetChild(view, code);
    if (!child)
        return 0;
    PrefWindow pref;
    GmViewWorldGet().windowGet(list.windowPrefs[index], &pref);
    FramePlacement placement;
    PrefWindowToPosition(pref, &placement);
    FrameSetPlacement(child, &placement);
    // Kinds with bit 1 or 4 ignore the preference's open bit. Child 82 has kind 2, which matches
    // neither, so it follows the preference like kind 0.
    const bool shown = (list.kinds[index] & KIND_ALWAYS_SHOWN) || (pref.flags & 0x1);
    // The layout hides under its own reason, distinct from the GM_SHOW_GAME used for the trade
    // button.
    GmViewSetShowMask(view, code, shown, GM_SHOW_HUD_LAYOUT);
    return 1;
}

void GmViewCustomizeApplyAll(unsigned view)
{
    GmHudLayoutList list;
    GmViewCustomizeGetList(view, &list);
    for (unsigned i = 0; i < list.count; ++i)
        GmViewCustomizeApply(view, i);
}

// Lays out the touch HUD in three columns plus a bottom strip. The middle column is 320 wide and
// centred, and the side columns take what is left. For a 1280 by 720 view the middle runs from x
// 480 to 800, the joystick covers x 0 to 384 at full height, and the swipe zone covers the rest
// from y 144 down. Calls that share a margin rectangle depend on their order, since each consumed
// strip moves the next child.
void GmViewLayoutMobile(unsigned view, const Vec2& size)
{
    const float W = size.x, H = size.y;
    IPlaceRect(view, GM_HUD_CHILD_JOYSTICK, 0, 0, 0.3f * W, H);
    IPlaceRect(view, GM_HUD_CHILD_CAMERA_SWIPE, 0.3f * W, 0.2f * H, 0.7f * W, 0.8f * H);
    IPlaceRect(view, GM_HUD_CHILD_PROXIMITY, 0.5f * W + 38.4f, 0.5f * H - 96, 192, 128);

    Rect m1 = {(W - 320) * 0.5f, 4, (W + 320) * 0.5f, H};
    IPlaceRect(view, GM_HUD_CHILD_LEVEL_PROGRESS, m1.x0 + 5, 4, 310, 20);
    // A 20 high row and a 5 gap make 25: level progress sits at y 4, health and energy at 29, and
    // the target starts at 54.
    FrameMarginsConsume(25, FRAME_MARGIN_Y0, &m1);
    IPlaceRect(view, GM_HUD_CHILD_STAT_HEALTH, m1.x0 + 5, m1.y0, 155, 20);
    // The two bars share the row: at width 1280 health spans x 485 to 640 and energy 640 to 795,
    // together as wide as the level progress above.
    IPlaceRect(view, GM_HUD_CHILD_STAT_ENERGY, m1.x0 + 160, m1.y0, 155, 20);
    FrameMarginsConsume(25, FRAME_MARGIN_Y0, &m1);
    constexpr uint32_t TOP_ROW = FRAME_MARGIN_Y0 | FRAME_MARGIN_FILL_X | FRAME_MARGIN_CONSUME_Y; // 0x121
    constexpr uint32_t HEIGHT = FrameMarginsParams::INPUT_HEIGHT_EXACT;
    constexpr uint32_t BOTH = FrameMarginsParams::INPUT_WIDTH_EXACT | FrameMarginsParams::INPUT_HEIGHT_EXACT;
    IPlaceIn(view, GM_HUD_CHILD_TARGET, TOP_ROW, &m1, HEIGHT, 0, 32);
    FrameMarginsConsume(5, FRAME_MARGIN_Y0, &m1);
    IPlaceIn(view, GM_HUD_CHILD_SKILL_MONITOR, TOP_ROW, &m1, HEIGHT, 0, 40);

    // The right column, 4 units clear of the middle one and of the view's edges.
    Rect m2 = {(W + 320) * 0.5f + 4, 4, W - 4, H - 4};
    unsigned columns = 0, rows = 0;
    // The cluster's size comes from its own grid at 64 units a cell; three columns and two rows
    // would take 192 by 128.
    GmHudPartGetFns().clusterGrid(&rows, &columns);
    IPlaceIn(view, GM_HUD_CHILD_ACTION_CLUSTER, 0x89, &m2, BOTH, columns * 64.0f, rows * 64.0f);
    // The gap beside the cluster is consumed only if there is a party window to place next to it.
    if (FrameGetChild(view, GM_VIEW_CHILD_PARTY))
    {
        FrameMarginsConsume(4, FRAME_MARGIN_X1, &m2);
        IPlaceIn(view, GM_VIEW_CHILD_PARTY, 0x21, &m2, FrameMarginsParams::INPUT_HEIGHT_MIN, 0, 192);
    }
    const float icon = s_hudWorld->effectIconSize();
    // Placed directly, not through the margins: its right edge is 4 from the view's, and its top
    // is the 4 margin, the cluster's height and a 4 gap. Two cluster rows give 8 + 128 = 136.
    IPlaceRect(view, GM_HUD_CHILD_SKILL_UPKEEP, W - 4 - 4.1f * icon, 8 + rows * 64.0f, 4.1f * icon, 2 * icon + 4);

    // The left column ends 4 before the middle one. Only the top edge of m1 has been consumed by
    // now, so m1.x0 still has its starting value.
    Rect m3 = {4, 4, m1.x0 - 4, H - 4};
    IPlaceIn(view, GM_HUD_CHILD_CHAT, TOP_ROW, &m3, HEIGHT, 0, 256);
    FrameMarginsConsume(4, FRAME_MARGIN_Y0, &m3);
    FrameMarginsConsume(20, FRAME_MARGIN_X0, &m3);
    FrameMarginsConsume(36, FRAME_MARGIN_Y1, &m3);
    // From here the column fills upwards from its bottom edge, with 4 consumed between children:
    // first the compass, then mission progress, then the task tracker. Changing the order changes
    // which one sits lowest.
    IPlaceIn(view, GM_HUD_CHILD_COMPASS, 0x114, &m3, BOTH, 176, 176);
    FrameMarginsConsume(4, FRAME_MARGIN_Y1, &m3);
    IPlaceIn(view, GM_HUD_CHILD_MISSION_PROGRESS, 0x130, &m3, HEIGHT, 0, 48);
    FrameMarginsConsume(4, FRAME_MARGIN_Y1, &m3);
    IPlaceIn(view, GM_HUD_CHILD_TASK_TRACKER, 0x130, &m3, HEIGHT, 0, 356);

    IPlaceRect(view, GM_HUD_CHILD_TOUCH_BUTTON_A, 0, H - 72, 72, 72);
    IPlaceRect(view, GM_HUD_CHILD_TOUCH_BUTTON_B, W - 72, H - 72, 72, 72);
    // A strip for the effects, 51.2 high and ending 24 above the bottom. At 1280 by 720 it spans y
    // 644.8 to 696; taking 72 off the right clears touch button B, and a quarter of the height off
    // the left gives x 184 to 1204.
    Rect m4 = {4, H - 4 - 51.2f - 20, W - 4, H - 24};
    FrameMarginsConsume(72, FRAME_MARGIN_X1, &m4);
    FrameMarginsConsume(0.25f * H, FRAME_MARGIN_X0, &m4);
    IPlaceIn(view, GM_HUD_CHILD_EFFECTS, 0x30, &m4, 0, 0, 0);
}

void GmViewGamepadActiveChanged(unsigned view)
{
    // The targeting mode is set on every call, even when the panel below needs no change.
    s_hudWorld->autoTargetMode(s_hudWorld->gamepadActive());
    GmViewProximityUpdate(view, true);
}

// Brings the panel into line with IProximityWanted, doing nothing if it already is. Call it after
// a change to one of the conditions. With applyForm the view's form is applied again after
// creation, so that a panel added to a finished HUD gets its place.
void GmViewProximityUpdate(unsigned view, bool applyForm)
{
    const bool wanted = IProximityWanted();
    if (wanted == s_proximityShown)
        return;
    if (wanted)
    {
        if (FrameGetChild(view, GM_HUD_CHILD_PROXIMITY))
            return;
        IPart(view, 0, GM_HUD_CHILD_PROXIMITY, GM_HUD_PART_PROXIMITY, 0, IDesk(u"ProximityInteractions"), 79569);
        s_hudWorld->interactionFilter(IProximityFilter(), true);
        s_proximityShown = true;
        if (applyForm)
            FrameApplyForm(view, u"GmView");
        return;
    }
    // If there was no child to remove, the shown flag, the filter and the queue stay as they are.
    if (!GmViewRemoveChild(view, GM_HUD_CHILD_PROXIMITY))
        return;
    GmProximityClear();
    s_hudWorld->interactionFilter(IProximityFilter(), false);
    s_proximityShown = false;
    // Notices the panel did not show yet go to whoever listens, newest first.
    while (!s_proximityQueue.empty())
    {
        // Copied and popped before the broadcast, so a receiver may queue or clear notices without
        // disturbing the loop. One queued meanwhile goes out in this same loop.
        const IProximityNotice notice = s_proximityQueue.back();
        s_proximityQueue.pop_back();
        const uint32_t words[2] = {notice.words[0], notice.words[1]};
        FrameBroadcastMsg(UI_MSG_PROXIMITY_NOTICE, (uintptr_t)words, 0);
    }
}

void GmViewProximityQueue(uint32_t word0, uint32_t word1, uint32_t word2)
{
    s_proximityQueue.push_back({{word0, word1, word2}});
}

bool GmViewProximityShown()
{
    return s_proximityShown;
}

// Forgets the panel's state without removing its child or touching the interaction filter. Waiting
// notices are dropped here, whereas hiding the panel broadcasts them.
void GmViewProximityClear()
{
    GmProximityClear();
    s_proximityShown = false;
    s_proximityQueue.clear();
}

bool GmViewGamepadFeature()
{
    return s_gamepadFeature;
}

// A thin class over the framed button: it remembers its create parameter and answers the button's
// question about its face. Messages it does not handle go on to FrameDefProc.
uintptr_t GmViewTouchButtonProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    switch (hdr.msgId)
    {
        case FRAME_MSG_CLASS_CREATE:
        {
            // The button below keeps no create parameter of its own.
            FrameClassCreateMsg& create = *(FrameClassCreateMsg*)wparam;
            create.baseProc = UiCtlBtnFrameProc;
            create.baseCreateParam = 0;
            return 0;
        }
        // The parameter is kept in the frame's own storage for the face message, and creation then
        // continues in FrameDefProc.
        case FRAME_MSG_CREATE:
            *hdr.param = *(const uintptr_t*)wparam;
            break;
        case TOUCH_BUTTON_MSG_FACE:
            if (lparam)
            {
                // The caller reads the reply through lparam, so the field order and sizes are a
                // contract with it. Touch button B, created with 1, answers 1 and 0.65.
                struct Face
                {
                    uint32_t param;
                    float scale;
                };
                *(Face*)lparam = {(uint32_t)*hdr.param, TOUCH_BUTTON_SCALE};
            }
            return 0;
        default:
            break;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

unsigned GmViewConfirmBox(unsigned view, uint32_t styles, uint32_t code, const uint16_t* text)
{
    // The box is the game skin's message box: it takes its text by the message box's create record.
    const DlgMsgCreateParam param = {text};
    // The create record is a local, so its address is good only until this function returns.
    const unsigned box = IPart(view, styles, code, GM_HUD_PART_CONFIRM_BOX, (uintptr_t)&param, nullptr, NO_TITLE);
    if (!box)
        return 0;
    // The dialog class is added on top of the part's own procedure, and the two captions are sent
    // after that.
    FrameAddClass(box, UiCtlDlgFrameProc, 0);
    FrameSendMsg(box, CONFIRM_MSG_ACCEPT_CAPTION, (uintptr_t)TextEncodeString(CONFIRM_ACCEPT_TEXT), 0);
    FrameSendMsg(box, CONFIRM_MSG_CANCEL_CAPTION, (uintptr_t)TextEncodeString(CONFIRM_CANCEL_TEXT), 0);
    return box;
}

unsigned GmViewCreatePart(unsigned view, uint32_t styles, uint32_t code, GmHudPart part, uintptr_t createParam)
{
    return IPart(view, styles, code, part, createParam, nullptr, NO_TITLE);
}

void GmViewObserveExitConfirm(unsigned view)
{
    GmViewConfirmBox(view, CONFIRM_STYLES, GM_HUD_CHILD_OBSERVE_EXIT, TextEncodeString(CONFIRM_TEXT));
}

// Clears the state kept between calls but not the world table, which a test restores by passing
// null to GmHudWorldSetForTests.
void GmHudResetForTests()
{
    s_gamepadFeature = false;
    s_proximityShown = false;
    s_proximityQueue.clear();
}
