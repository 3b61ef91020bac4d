// The game view with its HUD on a frame system without a device: the game, the preferences and
// the key commands' world faked, for the HUD and key command tests.
#pragma once

#include "Vy/Ui/GameView/GmHud.h"
#include "Vy/Ui/GameView/GmView.h"
#include "Vy/Ui/GameView/GmViewKeys.h"
#include "Vy/Ui/GameView/GmViewMsgs.h"

#include "Base/Rtl/Str.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Frame/FrameInput.h"
#include "Engine/Text/Text.h"
#include "Tests/Support/TestSupport.h"
#include "Tests/Support/Ui/HudGameFake.h"
#include "Vy/Mission/MissionCliMatch.h"
#include "Vy/Pref/Pref.h"
#include "Vy/Ui/GameView/GmViewDialog.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace hudtest
{

// One expected child: its code, its frame name (null: none), the styles it must carry and
// whether it starts hidden.
struct Child
{
    uint32_t code;
    const char16_t* name;
    uint32_t styles;
    bool hidden;
};

class GmHudTest : public ::testing::Test
{
protected:
    CamWorldFake m_camWorld;

    void SetUp() override { m_game = HudFake::Install(m_camWorld); }
    void TearDown() override { HudFake::Remove(); }

    unsigned CreateView()
    {
        m_view = FrameCreate(m_game, GM_VIEW_STYLES, 6, GmViewFrameProc, (uintptr_t)&m_entry, nullptr);
        return m_view;
    }

    std::set<uint32_t> ChildCodes() const
    {
        std::set<uint32_t> codes;
        for (unsigned child = FrameGetRelative(m_view, FRAME_REL_FIRST_CHILD, 0); child;
             child = FrameGetRelative(m_view, FRAME_REL_NEXT_SIBLING, child))
            codes.insert(FrameGetChildCode(child));
        return codes;
    }

    // Checks every expected child and that no other child exists.
    void ExpectHud(const std::vector<Child>& expected) const
    {
        std::set<uint32_t> codes;
        for (const Child& c : expected)
        {
            codes.insert(c.code);
            const unsigned child = FrameGetChild(m_view, c.code);
            ASSERT_TRUE(child) << c.code;
            if (c.name)
            {
                EXPECT_EQ(FrameFindChildByName(FrameGetObject(m_view), StrHashI(c.name)), FrameGetObject(child))
                    << c.code;
            }
            EXPECT_EQ(FrameTestStyles(child, c.styles), c.styles) << c.code;
            EXPECT_EQ(FrameIsShown(child), !c.hidden) << c.code;
        }
        EXPECT_EQ(ChildCodes(), codes);
    }

    // No child of the view answers to any of the desktop names.
    void ExpectNoDesktopNames() const
    {
        for (const char16_t* name : {u"Chat", u"Compass", u"Effects", u"LevelProgress", u"MissionProgress",
                                     u"SkillMonitor", u"SkillUpkeep", u"StatEnergy", u"StatHealth", u"StartMenuBar",
                                     u"Target", u"ProximityInteractions"})
            EXPECT_EQ(FrameFindChildByName(FrameGetObject(m_view), StrHashI(name)), nullptr);
    }

    Vec2 Position(uint32_t code) const
    {
        FrameLayoutPass();
        Vec2 position = {}, size = {};
        FrameGetMetrics(FrameGetChild(m_view, code), &position, &size, nullptr, nullptr);
        return position;
    }
    Vec2 Size(uint32_t code) const
    {
        FrameLayoutPass();
        Vec2 position = {}, size = {};
        FrameGetMetrics(FrameGetChild(m_view, code), &position, &size, nullptr, nullptr);
        return size;
    }

    // A key action pressed and released as the frame system delivers them to the view.
    uintptr_t Press(uint32_t key, uint32_t modifiers = 0)
    {
        const FrameKeyMsg msg = {key, 0, modifiers};
        const FrameMsgHdr hdr = {m_view, FRAME_MSG_KEY_DOWN, nullptr, GM_VIEW_STYLES, 0, 0};
        return GmViewFrameProc(hdr, (uintptr_t)&msg, 0);
    }
    // A game-wide message as the view receives it.
    uintptr_t Send(uint32_t id, const void* payload, uintptr_t lparam = 0)
    {
        const FrameMsgHdr hdr = {m_view, id, nullptr, GM_VIEW_STYLES, 0, 0};
        return GmViewFrameProc(hdr, (uintptr_t)payload, lparam);
    }
    uintptr_t SendWord(uint32_t id, uintptr_t word)
    {
        const FrameMsgHdr hdr = {m_view, id, nullptr, GM_VIEW_STYLES, 0, 0};
        return GmViewFrameProc(hdr, word, 0);
    }

    uintptr_t Release(uint32_t key)
    {
        const FrameKeyMsg msg = {key, 0, 0};
        const FrameMsgHdr hdr = {m_view, FRAME_MSG_KEY_UP, nullptr, GM_VIEW_STYLES, 0, 0};
        return GmViewFrameProc(hdr, (uintptr_t)&msg, 0);
    }

    unsigned m_game = 0;
    unsigned m_view = 0;
    uint32_t m_entry = 0;
};

} // namespace hudtest
