// Combat music: the intensity from foes and the player's side, entering and leaving combat, the
// keys and music states handed to the sound layer, the sound layer's callback and the cues.
#include "Tests/Vy/AgentView/AvTestSupport.h"
#include "Vy/AgentView/AvMusic.h"

#include "Engine/Sound/Snd.h"

namespace
{

struct AvMusicChar
{
    uint32_t level, flags;
};
std::map<uint32_t, AvMusicChar> s_chars;

constexpr uint32_t kOwnType = 0x1, kFoeType = 0x8; // matched by the own and the foe query only

class AvMusicTest : public AvTest
{
protected:
    void SetUp() override
    {
        AvTest::SetUp();
        s_chars.clear();
        AvMusicSetCharProc(
            [](uint32_t agent, uint32_t* level, uint32_t* flags)
            {
                auto it = s_chars.find(agent);
                if (it == s_chars.end())
                    return false;
                *level = it->second.level;
                *flags = it->second.flags;
                return true;
            });
        for (uint32_t key : {AV_MUSIC_KEY_GLOW, AV_MUSIC_KEY_STRONG, AV_MUSIC_KEY_COMBAT})
            SndSetKeyValue(key, -1);
        SndSetMusicState(0, 0);
        AvMapStop(); // no outpost
        AvMusicInitialize();
    }
    void TearDown() override
    {
        AvMusicShutdown();
        AvMusicSetCharProc(nullptr);
        AvTest::TearDown();
    }
    // A character at (x, 0); the eye is at (0, 0, -500).
    void Char(uint32_t agent, float x, uint32_t type, uint32_t level, uint32_t flags)
    {
        AddView(agent, x, 0, type);
        s_chars[agent] = {level, flags};
    }
};

} // namespace

TEST_F(AvMusicTest, FoesBeyond1200CountAThirdAndCombatNeedsAnAlertAndARecentAction)
{
    Char(1, 100, kOwnType, 12, AV_CHAR_FLAG_OWN_SIDE);
    Char(2, 200, kOwnType, 8, AV_CHAR_FLAG_OWN_SIDE);
    Char(3, 300, kOwnType, 50, 0); // matched but not on the player's side
    Char(10, 1500, kFoeType, 15, 0);
    Char(11, -1500, kFoeType, 15, 0);
    Char(12, 3000, kFoeType, 90, 0); // beyond 2400
    AvMusicUpdate(1);
    EXPECT_FLOAT_EQ(AvMusicGetIntensity(), 0.5f); // (15 / 3 + 15 / 3) / 20
    EXPECT_FALSE(AvMusicIsInCombat()) << "no alert, no action";
    ManagerAddAlertRef();
    AvMusicUpdate(0.1f);
    EXPECT_FALSE(AvMusicIsInCombat()) << "no action within 30 s";
    AvMusicResetCombatTimer();
    AvMusicUpdate(0.1f);
    EXPECT_TRUE(AvMusicIsInCombat());
    EXPECT_EQ(SndGetMusicState(), 2);
    EXPECT_EQ(SndGetKeyValue(AV_MUSIC_KEY_COMBAT), 1);
    EXPECT_EQ(SndGetKeyValue(AV_MUSIC_KEY_GLOW), 0);

    // A level-17 foe alone also counts 5 (rounded down): 0.25 does not start combat.
    s_chars[10].level = 17;
    s_chars.erase(11);
    AvMusicUpdate(1);
    EXPECT_FLOAT_EQ(AvMusicGetIntensity(), 0.25f);
    ManagerReleaseAlertRef();
}

TEST_F(AvMusicTest, ACombatEndingInARecountFrameReportsAGlowingStrongFoe)
{
    Char(1, 100, kOwnType, 20, AV_CHAR_FLAG_OWN_SIDE);
    Char(10, 1000, kFoeType, 20, AV_CHAR_FLAG_GLOW);
    ManagerAddAlertRef();
    AvMusicResetCombatTimer();
    AvMusicUpdate(1);
    EXPECT_FLOAT_EQ(AvMusicGetIntensity(), 4); // 20 x 4 within 1200, over 20
    ASSERT_TRUE(AvMusicIsInCombat());
    EXPECT_EQ(SndGetMusicState(), 2);
    // The alert goes and 30 s pass in one recount frame: combat ends with both keys set.
    ManagerReleaseAlertRef();
    AvMusicUpdate(30);
    EXPECT_FALSE(AvMusicIsInCombat());
    EXPECT_EQ(SndGetMusicState(), 0);
    EXPECT_EQ(SndGetKeyValue(AV_MUSIC_KEY_GLOW), 1);
    EXPECT_EQ(SndGetKeyValue(AV_MUSIC_KEY_STRONG), 1);
    EXPECT_EQ(SndGetKeyValue(AV_MUSIC_KEY_COMBAT), 0);
}

TEST_F(AvMusicTest, WeakFoesEndCombatAfterFiveSecondsOrWhenTheMusicAsks)
{
    Char(1, 100, kOwnType, 10, AV_CHAR_FLAG_OWN_SIDE);
    Char(10, 500, kFoeType, 10, 0);
    ManagerAddAlertRef();
    AvMusicResetCombatTimer();
    AvMusicUpdate(1);
    ASSERT_TRUE(AvMusicIsInCombat());
    // The music asks while the intensity is 1: combat stays.
    SndInvokeCallback(AV_MUSIC_CALLBACK_KEY);
    EXPECT_TRUE(AvMusicIsInCombat());
    // The foe goes: at intensity 0 combat lasts until 5 s after the last action.
    s_chars[10].level = 0;
    AvMusicUpdate(1);
    EXPECT_FLOAT_EQ(AvMusicGetIntensity(), 0);
    EXPECT_TRUE(AvMusicIsInCombat());
    AvMusicUpdate(3);
    EXPECT_FALSE(AvMusicIsInCombat());

    // Back in combat; then the music asks at an intensity of 0.2 or less.
    s_chars[10].level = 10;
    AvMusicResetCombatTimer();
    AvMusicUpdate(1);
    ASSERT_TRUE(AvMusicIsInCombat());
    s_chars[10].level = 2;
    AvMusicUpdate(1);
    EXPECT_FLOAT_EQ(AvMusicGetIntensity(), 0.2f);
    SndInvokeCallback(AV_MUSIC_CALLBACK_KEY);
    EXPECT_FALSE(AvMusicIsInCombat());
    EXPECT_EQ(SndGetMusicState(), 0);
    ManagerReleaseAlertRef();
}

TEST_F(AvMusicTest, CuesSetTheirStateAndValue)
{
    AvMusicPlayCue(21);
    EXPECT_EQ(SndGetMusicState(), 4);
    EXPECT_EQ((uint32_t)SndGetKeyValue(SND_KEY_MUSIC_ARGUMENT), 1413734861u);
    AvMusicPlayCue(23);
    EXPECT_EQ((uint32_t)SndGetKeyValue(SND_KEY_MUSIC_ARGUMENT), 1413734861u);
    AvMusicPlayCue(22);
    EXPECT_EQ(SndGetMusicState(), 0);
    EXPECT_EQ(SndGetKeyValue(SND_KEY_MUSIC_ARGUMENT), 805308235);
}
