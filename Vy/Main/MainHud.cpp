// The HUD's joins to the game view: the parts it creates by procedure and what it asks of them
// (start-menu items and shortcuts, the touch cluster's grid, mission labels), the check of skills
// usable in the current mission and the skill descriptions of the skill tooltip.
#include "Vy/Main/MainLocal.h"

#include "Base/Rtl/Err.h"
#include "Vy/Mission/MissionCli.h"
#include "Vy/Party/PartyCli.h"
#include "Vy/Ui/AgentText/AtModelFloat.h"
#include "Vy/Ui/AgentText/AtMonolog.h"
#include "Vy/Ui/AgentText/AtParty.h"
#include "Vy/Ui/Attributes/Attrib.h"
#include "Vy/Ui/AutoTourn/AutoTourn.h"
#include "Vy/Ui/Book/Book.h"
#include "Vy/Ui/Compass/Compass.h"
#include "Vy/Ui/Controls/GmCtl.h"
#include "Vy/Ui/Controls/UiCtl.h"
#include "Vy/Ui/Create/CrPicker.h"
#include "Vy/Ui/Deck/Deck.h"
#include "Vy/Ui/Dialog/UiDlg.h"
#include "Vy/Ui/Controls/UiCredits.h"
#include "Vy/Ui/Feat/Feat.h"
#include "Vy/Ui/GameView/GmContext.h"
#include "Vy/Ui/GameView/GmSkill.h"
#include "Vy/Ui/GameView/GmView.h"
#include "Vy/Ui/GameView/GmViewDialog.h"
#include "Vy/Ui/GameWindows/GmAnnouncement.h"
#include "Vy/Ui/GameWindows/GmCommander.h"
#include "Vy/Ui/GameWindows/GmFriends.h"
#include "Vy/Ui/GameWindows/GmHelpGuide.h"
#include "Vy/Ui/GameView/GmViewMsgs.h"
#include "Vy/Ui/GameWindows/GmNpc.h"
#include "Vy/Ui/GameWindows/GmSkOffer.h"
#include "Vy/Ui/GameWindows/GmPartyContext.h"
#include "Vy/Ui/GameWindows/GmPerson.h"
#include "Vy/Ui/GameWindows/GmSelectMission.h"
#include "Vy/Ui/GameWindows/GmTrade.h"
#include "Vy/Ui/GameWindows/GmVote.h"
#include "Vy/Ui/GameWindows/GmStylist.h"
#include "Vy/Ui/GameWindows/GmMercenary.h"
#include "Vy/Ui/GameWindows/GmDye.h"
#include "Vy/Ui/GameWindows/GmAnim.h"
#include "Vy/Ui/Guild/GuildRules.h"
#include "Vy/Ui/Guild/GuildWindow.h"
#include "Vy/Ui/Hud/Chat/GmChat.h"
#include "Vy/Ui/Hud/Effect/GmEffect.h"
#include "Vy/Ui/Hud/GmAgentDialogue.h"
#include "Vy/Ui/Hud/GmAgentDoll.h"
#include "Vy/Ui/Hud/GmDmgMonitor.h"
#include "Vy/Ui/Hud/GmDoll.h"
#include "Vy/Ui/Hud/GmHudHooks.h"
#include "Vy/Ui/Hud/GmCinematic.h"
#include "Vy/Ui/Hud/GmHudParts.h"
#include "Vy/Ui/Hud/GmNoticeBlurb.h"
#include "Vy/Ui/Hud/GmProximityList.h"
#include "Vy/Ui/Hud/GmSkMonitor.h"
#include "Vy/Ui/Hud/HudPosseRoster.h"
#include "Vy/Ui/Hud/GmSkillBar.h"
#include "Vy/Ui/Hud/GmTarget.h"
#include "Vy/Ui/Hud/HelpGuide.h"
#include "Vy/Ui/Hud/HudBundle.h"
#include "Vy/Ui/Hud/HudHint.h"
#include "Vy/Ui/Hud/HudLabel.h"
#include "Vy/Ui/Hud/HudLevelProgress.h"
#include "Vy/Ui/Hud/HudMissionProgress.h"
#include "Vy/Ui/Hud/HudMissionStatus.h"
#include "Vy/Ui/Hud/HudMobile.h"
#include "Vy/Ui/Hud/HudNotify.h"
#include "Vy/Ui/Hud/HudPromotion.h"
#include "Vy/Ui/Hud/HudQuestComplete.h"
#include "Vy/Ui/Hud/HudStartMenu.h"
#include "Vy/Ui/Hud/HudUnlock.h"
#include "Vy/Ui/Hud/HudWeaponBar.h"
#include "Vy/Ui/Inventory/Inventory.h"
#include "Vy/Ui/Items/GmGoldEdit.h"
#include "Vy/Ui/Observe/Observe.h"
#include "Vy/Ui/Options/District.h"
#include "Vy/Ui/Map/GmMapWindow.h"
#include "Vy/Ui/Map/GmMapWorld.h"
#include "Vy/Ui/Party/PtBattleGuide.h"
#include "Vy/Ui/Party/PtJoin.h"
#include "Vy/Ui/Party/PtMinionRoster.h"
#include "Vy/Ui/Party/PtObservedParties.h"
#include "Vy/Ui/Party/PtSearch.h"
#include "Vy/Ui/Party/PtWindow.h"
#include "Vy/Ui/PvpItem/PvpItem.h"
#include "Vy/Ui/Pregame/UiNetIndicator.h"
#include "Vy/Ui/Quest/Quest.h"
#include "Vy/Ui/Score/Score.h"
#include "Vy/Ui/Score/ScoreChart.h"
#include "Vy/Ui/Templates/TemplatesCode.h"
#include "Vy/Ui/Templates/TemplatesWindows.h"
#include "Vy/Ui/Vendor/Vendor.h"

#include <cstddef>
#include <string_view>

namespace
{

// powerType decides where the rank behind the numbers comes from. With 0 it is looked up from the
// agent's own attribute and level is ignored; with 1 the text spans a range and neither agent nor
// level is read; any other value takes the caller's level as it stands. So level 12 gives the text
// at rank 12 under powerType 2, but has no influence under 0 or 1.
const uint16_t* IDescribeSkill(unsigned skill, uint32_t powerType, uint32_t agent, uint32_t level)
{
    switch (powerType)
    {
        case 0: return GmSkGetDescriptionAt(skill, GmSkGetAttributeRank(skill, agent));
        case 1: return GmSkGetDescriptionRange(skill);
        // Also the path for powerType values not listed above, so a new kind falls back to the
        // caller's level until it gets a case of its own.
        default: return GmSkGetDescriptionAt(skill, level);
    }
}

// Adds no condition of its own to the check it forwards to. MainRegisterHud hands it over as the
// hook, so a rule meant only for that hook's callers can go here without touching the check
// itself.
bool IUsableHere(unsigned skill)
{
    return GmSkIsUsableHere(skill);
}

// A mission label from its notice (null: the current map's name).
void ILabelShow(unsigned view, const void* record)
{
    if (!record)
    {
        GmLabelShowMapName(view);
        return;
    }
    // The hook passes the record untyped, so the compiler cannot check this cast: a caller must
    // pass a MissionNotice or null.
    const MissionNotice& notice = *(const MissionNotice*)record;
    // Filled by position, so the values must stay in the order of GmLabelRequest's fields. The two
    // texts are passed as pointers into the notice, not as copies made here, so the notice has to
    // stay alive and unchanged for the duration of the call below.
    const GmLabelRequest request = {(const uint16_t*)notice.text, (const uint16_t*)notice.text2, notice.zero,
                                    notice.duration, notice.colour};
    GmLabelShow(view, 0, request);
}

// The registry row of a window the view does not name.
unsigned IDialogRow(const char16_t* name)
{
    // The string views compare the characters, not the addresses, and only a whole name in the
    // same case matches: "InvAccount" is not found by "Inv". The first matching row wins. Both the
    // name asked for and the names in the registry must be non-null, since a string view measures
    // its text up to the terminator.
    for (unsigned dialog = 0; dialog < GM_VIEW_DIALOGS; ++dialog)
        if (std::u16string_view(GmViewDialogGetInfo(dialog).name) == name)
            return dialog;
    // The 0 returned after this is itself a valid row, so a caller cannot tell a miss from the
    // answer alone; the assertion is what reports a name that the registry does not have.
    ASSERT_TEXT(false, "dialog row");
    return 0;
}

} // namespace

// Ties ids and registry rows to procedures, with no branch that depends on run-time state and no
// result to check. Dialog rows are addressed in two ways, by a GM_DLG_ constant or by IDialogRow
// with the registry's name; a wrong name shows only when this function runs, while a wrong
// constant already fails to compile. Adding a window means adding its line here as well as its
// procedure.
void MainRegisterHud()
{
    GmHudPartSetProc(GM_HUD_PART_SKILL_BAR, GmSkBarProc);
    GmHudPartSetProc(GM_HUD_PART_NET_STATUS, UiNetIndicatorProc);
    GmHudPartSetProc(GM_HUD_PART_CLOCK, UiClockProc);
    // The gold dropped on the world: how much of the carried gold, as when moving gold.
    GmHudPartSetProc(GM_HUD_PART_GOLD_PROMPT, GmGoldSplitProc);
    GmHudPartSetProc(GM_HUD_PART_SKILL_MONITOR, GmSkMonitorProc);
    GmHudPartSetProc(GM_HUD_PART_SKILL_WARMUP, GmSkWarmupProc);
    GmHudPartSetProc(GM_HUD_PART_CHAT, GmChatProc);
    GmHudPartSetProc(GM_HUD_PART_COMPASS, CompassFrameProc);
    GmHudPartSetProc(GM_HUD_PART_OBSERVED_PARTIES, PtObservedPartiesProc);
    GmHudPartSetProc(GM_HUD_PART_OBSERVE_AUTO, ObserveAutoProc);
    GmHudPartSetProc(GM_HUD_PART_MONOLOGUE, AtMonologProc);
    GmHudPartSetProc(GM_HUD_PART_FLOAT_NUMBER, AtModelNumberProc);
    GmHudPartSetProc(GM_HUD_PART_FLOAT_TEXT, AtModelTextProc);
    GmHudPartSetProc(GM_HUD_PART_PARTY_TAG, AtPartyProc);
    // One procedure serves both this part and the next, and it is handed to the commander windows
    // further down too. A change to GmEffectProc therefore shows in all of these places.
    GmHudPartSetProc(GM_HUD_PART_EFFECTS, GmEffectProc);
    GmHudPartSetProc(GM_HUD_PART_SKILL_UPKEEP, GmEffectProc);
    GmHudPartSetProc(GM_HUD_PART_TARGET, GmTargetProc);
    // Health and energy also share one procedure, so whatever sets the two bars apart must come
    // from the frame or its part and not from the function registered.
    GmHudPartSetProc(GM_HUD_PART_STAT_HEALTH, GmAgentStatusProc);
    GmHudPartSetProc(GM_HUD_PART_STAT_ENERGY, GmAgentStatusProc);
    GmHudPartSetProc(GM_HUD_PART_DAMAGE_MONITOR, GmDmgMonitorProc);
    GmHudPartSetProc(GM_HUD_PART_START_MENU_BAR, GmStartMenuBarProc);
    GmHudPartSetProc(GM_HUD_PART_MISSION_STATUS, GmMissionStatusProc);
    GmHudPartSetProc(GM_HUD_PART_MISSION_PROGRESS, GmMissionProgressProc);
    GmHudPartSetProc(GM_HUD_PART_LEVEL_PROGRESS, GmLevelProgressProc);
    GmHudPartSetProc(GM_HUD_PART_WEAPON_BAR, GmWeaponBarProc);
    GmHudPartSetProc(GM_HUD_PART_ACTION_CLUSTER, GmMobileActionClusterProc);
    GmHudPartSetProc(GM_HUD_PART_JOYSTICK, GmCtlVirtualJoystickProc);
    GmHudPartSetProc(GM_HUD_PART_SKIN_BUTTON, UiCtlBtnFrameProc);
    GmHudPartSetProc(GM_HUD_PART_DISTRICT, UiCtlDistrictProc);
    GmHudPartSetProc(GM_HUD_PART_CAMERA_SWIPE, GmCameraSwipeZoneProc);
    GmHudPartSetProc(GM_HUD_PART_HINT_ITEM, GmHintProc);
    GmHudPartSetProc(GM_HUD_PART_NOTIFY_ITEM, GmNotifyTextProc);
    GmHudPartSetProc(GM_HUD_PART_UNLOCK_ITEM, GmUnlockBlurbProc);
    GmHudPartSetProc(GM_HUD_PART_PROMOTION, GmPromotionProc);
    GmHudPartSetProc(GM_HUD_PART_COMPLETION, GmQuestCompleteProc);
    GmHudPartSetProc(GM_HUD_PART_BUNDLE, GmBundleProc);
    GmHudPartSetProc(GM_HUD_PART_PROXIMITY, GmProximityListProc);
    GmHudPartSetProc(GM_HUD_PART_NOTICE_BLURB, GmNoticeBlurbProc);
    GmHudPartSetProc(GM_HUD_PART_DIALOGUE_ITEM, GmAgentDialogueProc);
    GmHudPartSetProc(GM_HUD_PART_CINEMATIC, GmCinematicEffectsProc);
    GmHudPartSetProc(GM_HUD_PART_TASK_TRACKER, QuestTaskTrackerProc);
    GmHudPartSetProc(GM_HUD_PART_SCORE_SUMMARY, ScoreSummaryProc);
    GmHudPartSetProc(GM_HUD_PART_COLOR_OVERLAY, GmColorOverlayProc);
    GmHudPartSetProc(GM_HUD_PART_CONFIRM_BOX, UiCtlDlgMsgProc);
    GmHudPartSetProc(GM_HUD_PART_PERF, GmPerfProc);
    GmHudPartSetProc(GM_HUD_PART_PARTY_WINDOW, PtFrameProc);
    GmHudPartSetProc(GM_HUD_PART_PARTY_WINDOW_MOBILE, PtCompactProc);
    GmHudPartSetProc(GM_HUD_PART_PARTY_REDIRECT, PtRedirectProc);
    // The functions are matched to the fields by position. Most come straight from their modules;
    // ILabelShow is the adapter above, needed because a label arrives as an untyped notice and not
    // as a label request.
    GmHudPartSetFns({GmStartMenuIsItemShown, GmStartMenuIsShortcutShown, GmStartMenuCreateShortcut,
                     GmMobileActionClusterGetGrid, ILabelShow, GmMatchShow});
    // The game context's destroy and reset also run when it was never made.
    static const GmContextModuleProcs s_helpGuide = {
        HelpGuideCreate, [] { if (HelpGuideExists()) HelpGuideClear(); },
        [] { if (HelpGuideExists()) HelpGuideDestroy(); }};
    // The address is handed over, not a copy of the record, which is why the rows here are static:
    // they stay valid after this function has returned. Their order is create, reset, destroy.
    GmContextSetModule(GM_CONTEXT_MODULE_HELP_GUIDE, &s_helpGuide);
    static const GmContextModuleProcs s_guildWindow = {GuildContextCreate, GuildContextReset, GuildContextDestroy};
    GmContextSetModule(GM_CONTEXT_MODULE_GUILD_WINDOW, &s_guildWindow);
    static const GmContextModuleProcs s_observer = {ObContextCreate, ObContextReset, ObContextDestroy};
    GmContextSetModule(GM_CONTEXT_MODULE_OBSERVER, &s_observer);
    static const GmContextModuleProcs s_tournament = {
        AtnContextCreate, [] { if (AtnContextExists()) AtnContextReset(); }, AtnContextDestroy};
    // Only the reset needed a wrapper in this row: it is skipped while no tournament context
    // exists, because a reset may come before any create.
    GmContextSetModule(GM_CONTEXT_MODULE_TOURNAMENT, &s_tournament);
    // These two hooks receive the file's own functions, so the checks and descriptions asked for
    // through them pass through IUsableHere and IDescribeSkill above.
    GmSkSetUsableHereProc(IUsableHere);
    GmTipSkillSetDescribeProc(IDescribeSkill);
    // The game windows: each registry row's own window.
    GmViewDialogSetProc(GM_DLG_FRIENDS, GmFriendsWindowProc);
    GmViewDialogSetProc(GM_DLG_TRADE, GmTradeWindowProc);
    GmViewDialogSetProc(GM_DLG_VOTE, GmVoteProc);
    // The row is looked up by name at this moment, so the dialog registry must already be readable
    // when registration runs.
    GmViewDialogSetProc(IDialogRow(u"HairStyle"), GmStylistWindowProc);
    GmViewDialogSetProc(IDialogRow(u"MercenaryRoster"), GmMercenaryRosterProc);
    GmViewDialogSetProc(IDialogRow(u"Dye"), GmDyeWindowProc);
    // The game windows and the character picker draw on the same doll procedure, while the posse
    // roster gets the agent doll, which the commander windows use as well.
    GmWindowsSetDollProc(GmDollProc);
    CrPickerSetDollProc(GmDollProc);
    GmPosseRosterSetDollProc(GmAgentDollProc);
    GmHudPartSetProc(GM_HUD_PART_ANIM_MONITOR, GmAnimMonitorProc);
    GmViewDialogSetProc(GM_DLG_PARTY_CONTEXT_MENU, GmPartyContextMenuProc);
    // The game view opens the interaction window with its own record of the dialogue text.
    static_assert(offsetof(GmViewInteraction, kind) == offsetof(GmNpcInteract, kind) &&
                  offsetof(GmViewInteraction, agent) == offsetof(GmNpcInteract, agent) &&
                  offsetof(GmViewInteraction, text) == offsetof(GmNpcInteract, text) &&
                  sizeof(GmViewInteraction) == sizeof(GmNpcInteract));
    // The window reads the view's record as its own type, which works only while both layouts
    // agree. The check covers the offsets of kind, agent and text and the total size, so changing
    // one struct alone in those respects stops the build.
    GmViewDialogSetProc(GM_DLG_NPC_INTERACT, GmNpcInteractWindowProc);
    // The party window hands the party client's start list on as the mission selection's offer.
    static_assert(offsetof(PartyListInfo, values) == offsetof(GmSelectMissionOffer, missions) &&
                  offsetof(PartyListInfo, records) == offsetof(GmSelectMissionOffer, foes) &&
                  sizeof(PartyListInfoRecord) == sizeof(GmFoeOption));
    // Only the start of each list and the size of one record are compared here, not the total size
    // of the two structs. Fields added after the lists may thus differ, but an element of values
    // or records must keep its layout on both sides.
    GmViewDialogSetProc(GM_DLG_SELECT_MISSION, GmSelectMissionProc);
    GmViewDialogSetProc(GM_DLG_SKILL_CAPTURE, GmSkillCaptureProc);
    GmViewDialogSetProc(GM_DLG_SKILL_PLACE, GmSkillPlaceProc);
    GmViewDialogSetProc(GM_DLG_SKILL_TOME, GmSkillTomeProc);
    GmViewDialogSetProc(GM_DLG_VENDOR, VnFrameProc);
    // The faction representatives' services open the same window under the interaction row.
    GmViewDialogSetProc(GM_DLG_VENDOR_INTERACT, VnFrameProc);
    GmViewDialogSetProc(IDialogRow(u"Announcement"), GmAnnouncementProc);
    GmViewDialogSetProc(IDialogRow(u"HelpGuide"), GmHelpGuideProc);
    GmViewDialogSetProc(IDialogRow(u"Guild"), GuildWindowProc);
    GmViewDialogSetProc(IDialogRow(u"Inventory"), InvProc);
    // The function itself is passed, not its present answer, so the inventory can ask again
    // whenever it needs to know; the roster on the next line gets the same.
    InvSetTouchHudProc(GmViewIsMobileHud);
    GmPosseRosterSetTouchHudProc(GmViewIsMobileHud);
    GmViewDialogSetProc(IDialogRow(u"InvAccount"), InvAccountProc);
    GmViewDialogSetProc(IDialogRow(u"InvAuxiliary"), InvAuxProc);
    GmViewDialogSetProc(IDialogRow(u"InvAggregate"), InvAggregateProc);
    GmViewDialogSetProc(IDialogRow(u"InvUpgrade"), InvUpgradeProc);
    GmViewDialogSetProc(IDialogRow(u"InvEquipSet"), InvEquipSetProc);
    GmViewDialogSetProc(IDialogRow(u"Salvage"), InvSalvageProc);
    GmViewDialogSetProc(IDialogRow(u"Quest"), QuestLogProc);
    GmViewDialogSetProc(IDialogRow(u"PartyMinions"), PtMinionWindowProc);
    GmViewDialogSetProc(IDialogRow(u"PartySearch"), PtSearchProc);
    GmViewDialogSetProc(IDialogRow(u"PartyBattle"), PtBattleGuideProc);
    GmViewDialogSetProc(IDialogRow(u"ObserveSelect"), ObGameSelectProc);
    GmViewDialogSetProc(IDialogRow(u"ScoreChart"), ScoreChartProc);
    GmViewDialogSetProc(IDialogRow(u"FeatBoard"), FeatBoardProc);
    GmViewDialogSetProc(IDialogRow(u"AutoTourn"), AtnMainProc);
    GmViewDialogSetProc(IDialogRow(u"MapWindow"), GmMapWindowProc);
    // The world map is a HUD part, unlike the map window one line up, which is a dialog row; the
    // two are registered in different tables.
    GmHudPartSetProc(GM_HUD_PART_WORLD_MAP, GmMapWorldProc);
    UiCreditsSetChapterProc(CreditsFillCategory);
    GmViewDialogSetProc(IDialogRow(u"Attributes"), AttribFrameProc);
    GmViewDialogSetProc(IDialogRow(u"DeckBuilder"), GmDeckBuilderProc);
    // The deck builder serves twice: as a dialog of its own and as the build frame inside the
    // attributes window. It must therefore work under either parent.
    AttribSetBuildFrameProc(GmDeckBuilderProc);
    GmViewDialogSetProc(IDialogRow(u"PvpItemCreate"), PvpItemCreateProc);
    GmViewDialogSetProc(IDialogRow(u"TempltCodeSkill"), TemplatesCodeSkillProc);
    GmViewDialogSetProc(IDialogRow(u"TempltCodeEquip"), TemplatesCodeEquipProc);
    GmViewDialogSetProc(IDialogRow(u"TempltLoadSkill"), TemplatesLoadSkillProc);
    GmViewDialogSetProc(IDialogRow(u"TempltLoadEquip"), TemplatesLoadEquipProc);
    GmViewDialogSetProc(IDialogRow(u"TempltSaveSkill"), TemplatesSaveSkillProc);
    GmViewDialogSetProc(IDialogRow(u"TempltSaveEquip"), TemplatesSaveEquipProc);
    GmViewDialogSetProc(IDialogRow(u"TempltManage"), TemplatesManageProc);
    // Counts up from the first commander id, so the ids of all GM_COMMANDER_SLOTS commanders must
    // be consecutive and in this order.
    for (unsigned slot = 0; slot < GM_COMMANDER_SLOTS; ++slot)
        GmViewDialogSetProc(GM_DLG_AGENT_COMMANDER0 + slot, GmAgentCommanderProc);
    // Matched by position: agent doll, effects, skill bar, status. These are procedures already
    // used elsewhere on the HUD, now lent to the commander windows.
    GmCommanderSetParts({GmAgentDollProc, GmEffectProc, GmSkBarProc, GmAgentStatusProc});
    // The bound is inclusive on purpose of the layout: row 0 is the player's own entry and one
    // more follows for each commander slot. With 3 slots, for example, offsets 0 to 3 would be
    // set, four rows in all. The registry must keep these rows directly behind
    // "PetCommanderPlayer", because only the first is found by name.
    for (unsigned row = 0; row <= GM_COMMANDER_SLOTS; ++row)
        GmViewDialogSetProc(IDialogRow(u"PetCommanderPlayer") + row, GmPetCommanderProc);
}

// Wraps the view's own procedure and adds children on creation; every other message passes through
// with nothing added.
uintptr_t MainGameViewProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    // The view handles the message first, so its own set-up for the create message has run before
    // the feeds are attached to it.
    const uintptr_t result = GmViewFrameProc(hdr, wparam, lparam);
    // The frame is tested again because handling the create message may have ended it, and a feed
    // needs a live parent.
    if (hdr.msgId == FRAME_MSG_CREATE && FrameIsValid(hdr.frameId))
    {
        // Each feed gets its own code among the view's children, so these codes must not clash
        // with one another or with a child the view makes itself.
        FrameCreate(hdr.frameId, 0, GM_PERSON_FEED_CODE, GmPersonFeedProc, 0, nullptr);
        FrameCreate(hdr.frameId, 0, GM_NPC_FEED_CODE, GmNpcFeedProc, 0, nullptr);
        FrameCreate(hdr.frameId, 0, GM_COMMANDER_FEED_CODE, GmCommanderFeedProc, 0, nullptr);
        FrameCreate(hdr.frameId, 0, INV_ACTION_FEED_CODE, InvActionFeedProc, 0, nullptr);
        FrameCreate(hdr.frameId, 0, BK_FEED_CODE, BkFeedProc, 0, nullptr);
    }
    // The answer is the view's alone; creating the feeds does not alter it.
    return result;
}
