// The HUD parts a player sees in the vale are the built controls Main registers, not labelled
// stand-ins: the health and energy bars are agent status frames (one bar each, the controlled
// agent given by the HUD), and the damage monitor lists the skills that hurt the player.
#include "Vy/Main/MainLocal.h"
#include "Vy/Ui/Hud/GmDmgMonitor.h"
#include "Vy/Ui/Hud/GmHudParts.h"
#include "Vy/Ui/Hud/GmTarget.h"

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
    };
    for (const auto& p : parts)
    {
        SCOPED_TRACE(testing::Message() << "part " << p.part);
        EXPECT_EQ(GmHudPartGetProc(p.part), p.proc);
        EXPECT_NE(GmHudPartProc(p.part), GmHudStandInProc);
    }
    GmHudPartsResetForTests();
}
