// The HUD parts a player sees in the vale are the built controls Main registers, not labelled
// stand-ins: the health and energy bars are agent status frames (one bar each, the controlled
// agent given by the HUD), the damage monitor lists the skills that hurt the player, the numbers
// and party signs over agents are their labels, the outpost's district selector and the touch
// HUD's joystick and button are the controls; both vendor rows open the vendor window,
// and the inventory's rows their windows.
#include "Vy/Main/MainLocal.h"
#include "Vy/Ui/AgentText/AtModelFloat.h"
#include "Vy/Ui/AgentText/AtParty.h"
#include "Vy/Ui/Controls/GmCtl.h"
#include "Vy/Ui/Controls/UiCtl.h"
#include "Vy/Ui/Options/District.h"
#include "Vy/Ui/Hud/GmDmgMonitor.h"
#include "Vy/Ui/Hud/GmHudParts.h"
#include "Vy/Ui/Hud/HudLevelProgress.h"
#include "Vy/Ui/Hud/GmTarget.h"
#include "Vy/Ui/GameView/GmViewDialog.h"
#include "Vy/Ui/Inventory/Inventory.h"
#include "Vy/Ui/Items/GmGoldEdit.h"
#include "Vy/Ui/Vendor/Vendor.h"

#include <gtest/gtest.h>

TEST(MainHud, TheValesBarsAndDamageMonitorAreBuiltControls)
{
    GmHudPartsResetForTests();
    MainRegisterHud();
    const struct
    {
        GmHudPart part;
        FrameProc proc;
    } parts[] = {
        {GM_HUD_PART_STAT_HEALTH, GmAgentStatusProc},
        {GM_HUD_PART_STAT_ENERGY, GmAgentStatusProc},
        {GM_HUD_PART_DAMAGE_MONITOR, GmDmgMonitorProc},
        {GM_HUD_PART_GOLD_PROMPT, GmGoldSplitProc},
        {GM_HUD_PART_FLOAT_NUMBER, AtModelNumberProc},
        {GM_HUD_PART_PARTY_TAG, AtPartyProc},
        {GM_HUD_PART_DISTRICT, UiCtlDistrictProc},
        {GM_HUD_PART_JOYSTICK, GmCtlVirtualJoystickProc},
        {GM_HUD_PART_SKIN_BUTTON, UiCtlBtnFrameProc},
    };
    for (const auto& p : parts)
    {
        SCOPED_TRACE(testing::Message() << "part " << p.part);
        EXPECT_EQ(GmHudPartGetProc(p.part), p.proc);
        EXPECT_NE(GmHudPartProc(p.part), GmHudStandInProc);
    }
    GmHudPartsResetForTests();
}

// Entering a map shows a team match's introduction: the view's once-on-entry show is the intro's.
TEST(MainHud, EnteringAMapShowsTheTeamMatchsIntroduction)
{
    GmHudPartsResetForTests();
    MainRegisterHud();
    EXPECT_EQ(GmHudPartGetFns().entryShow, GmMatchShow);
    GmHudPartsResetForTests();
}

// A faction representative's service opens the interaction row: the vendor window, as the
// merchants' row does, not the stand-in.
TEST(MainHud, BothVendorRowsOpenTheVendorWindow)
{
    MainRegisterHud();
    EXPECT_EQ(GmViewDialogGetProc(GM_DLG_VENDOR), VnFrameProc);
    EXPECT_EQ(GmViewDialogGetProc(GM_DLG_VENDOR_INTERACT), VnFrameProc);
    GmHudPartsResetForTests();
}

// The inventory's windows that the game view opens by row are the built ones.
TEST(MainHud, TheInventoryRowsOpenTheInventoryWindows)
{
    MainRegisterHud();
    EXPECT_EQ(GmViewDialogGetProc(GM_DLG_INVENTORY), InvProc);
    EXPECT_EQ(GmViewDialogGetProc(GM_DLG_INV_AGGREGATE), InvAggregateProc);
    EXPECT_EQ(GmViewDialogGetProc(GM_DLG_INV_EQUIP_SET), InvEquipSetProc);
    EXPECT_EQ(GmViewDialogGetProc(41), InvSalvageProc); // the "Salvage" row
    GmHudPartsResetForTests();
}
