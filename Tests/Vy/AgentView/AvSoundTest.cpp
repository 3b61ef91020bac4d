// Agent sounds: footsteps from the model's keyed sounds (none on a plain prop), the armour layer
// by sound quality, hit files by class and target bit with the model's own hit sounds first, the
// crowd sound of a busy fight, and the keys of flight and keyed sounds.
#include "Tests/Engine/Model/EngineModelSupport.h"
#include "Tests/Vy/AgentView/AvSoundRecorder.h"
#include "Vy/AgentView/AvTrigger.h"

#include "Base/Rtl/Random.h"

#include <algorithm>
#include <chrono>

namespace
{

class AvSoundTest : public emtest::EngineModelTest
{
protected:
    void SetUp() override
    {
        emtest::EngineModelTest::SetUp();
        AvSounds() = AvSoundRecord();
        AvSoundSetOutForTests(AvSoundRecorder());
        RandomSeed(0, 0);
        AvTriggerResetClock();
        AvSoundInitialize();
    }
    void TearDown() override
    {
        if (m_model)
            HandleClose(m_model);
        AvSoundShutdown();
        AvTriggerShutdown();
        AvSoundSetOutForTests(nullptr);
        emtest::EngineModelTest::TearDown();
    }
    // A loaded model whose keyed sound list gives each key its files (one path per file).
    void MakeModel(std::vector<std::pair<uint32_t, std::u16string>> sounds)
    {
        std::stable_sort(sounds.begin(), sounds.end(),
                         [](auto& a, auto& b) { return a.first < b.first; });
        mdlfile::Model m = emtest::PlainModel();
        for (const auto& [key, file] : sounds)
        {
            m.skeleton->keyedSounds.push_back({(uint32_t)m.soundPaths.size(), 0, key});
            m.soundPaths.push_back(file);
        }
        m_model = Make(4700, m);
        for (int i = 0; i < 100 && !ModelIsLoaded(m_model); ++i)
            Update(m_model, 0);
        ASSERT_TRUE(ModelIsLoaded(m_model));
    }
    std::vector<std::u16string> Played()
    {
        std::vector<std::u16string> names;
        for (const AvPlayedSound& s : AvSounds().played)
            names.push_back(s.name);
        AvSounds().played.clear();
        return names;
    }
    HModel m_model = {};
    const Vec3 m_at = {10, 20, 30};
};

using Names = std::vector<std::u16string>;

} // namespace

TEST_F(AvSoundTest, FootstepsComeFromTheModelsKeysAndNoneFromAPlainProp)
{
    // Profession 0 steps as profession 2; surface 12 sounds as surface 2; index 239 is the last.
    EXPECT_EQ(AvSoundFootstepKey(0, 0, 3), AvSoundFootstepKey(0, 2, 3));
    EXPECT_EQ(AvSoundFootstepKey(1, 10, 12), AvSoundFootstepKey(1, 10, 2));
    EXPECT_NE(AvSoundFootstepKey(1, 10, 12), AvSoundFootstepKey(0, 10, 12));
    EXPECT_NE(AvSoundFootstepKey(1, 10, 12), 0u);
    EXPECT_EQ(AvSoundFootstepKey(0, 1, 13), 0u) << "index 240";
    EXPECT_NE(AvSoundFootstepKey(0, 1, 1), AvSoundFootstepKey(1, 1, 1));

    MakeModel({{AvSoundFootstepKey(1, 10, 12), u"grass_r.wav"},
               {AvSoundFootstepKey(0, 2, 4), u"stone_l.wav"}});
    AvSoundPlayFootstep(m_model, 1, 10, 12, &m_at, false);
    AvSoundPlayFootstep(m_model, 0, 0, 4, &m_at, true);
    AvSoundPlayFootstep(m_model, 0, 0, 0, &m_at, true);  // a plain prop: surface 0
    AvSoundPlayFootstep(m_model, 0, 3, 4, &m_at, true);  // no file for the key
    AvSoundPlayFootstep(m_model, 0, 1, 13, &m_at, true); // past the table
    ASSERT_EQ(AvSounds().played.size(), 2u);
    EXPECT_EQ(AvSounds().played[0].flags, 0x41u);
    EXPECT_EQ(AvSounds().played[1].flags, 0x2041u);
    EXPECT_EQ(AvSounds().played[1].position.z, 30);
    EXPECT_EQ(Played(), (Names{u"grass_r.wav", u"stone_l.wav"}));
}

TEST_F(AvSoundTest, TheArmourLayerPlaysByQualityFootAndFirstFlag)
{
    struct Case
    {
        int quality;
        unsigned foot;
        uint32_t flags;
        bool controlled;
        uint32_t file; // 0: nothing
    } cases[] = {
        {3, 1, 0x20 | 0x2, false, 230128},
        {3, 0, 0x2 | 0x40, false, 230040},
        {3, 0, 0x200 | 0x40, false, 230106},
        {3, 1, 0x40, false, 230062},
        {3, 2, 0x40, false, 0},
        {3, 0, 0x1, false, 0},
        {0, 0, 0x20, true, 0},
        {1, 0, 0x20, false, 0},
        {1, 0, 0x20, true, 230139},
    };
    for (const Case& c : cases)
    {
        AvSounds().quality = c.quality;
        AvSoundPlayStepLayer(c.foot, c.flags, &m_at, c.controlled);
        EXPECT_EQ(Played(), c.file ? Names{AvSoundFileName(c.file)} : Names{})
            << c.quality << " " << c.flags;
    }
}

TEST_F(AvSoundTest, HitsPlayTheClassFileOrTheModelsOwnHitSounds)
{
    MakeModel({{0x314AC299, u"bit0_second.wav"}, {0x371374D6, u"fallback.wav"}});
    // Class 3 by target bit; class 0 falls back to class 3's file without model sounds.
    AvSoundPlayHit(m_model, 3, 0x10, &m_at, 0.5f, true, false, false);
    AvSoundPlayHit(m_model, 3, 0x200, &m_at, 0, false, true, true);
    AvSoundPlayHit(m_model, 9, 0x1, &m_at, 0, false, false, false); // a class of one file
    AvSoundPlayHit({}, 0, 0x4, &m_at, 0, false, false, false);
    // Class 0 with the model: bit 0's second key, bit 1's fallback key.
    AvSoundPlayHit(m_model, 0, 0x1, &m_at, 0, false, false, false);
    AvSoundPlayHit(m_model, 0, 0x2, &m_at, 0, false, false, false);
    AvSoundPlayHit(m_model, 1 + 1, 0x400, &m_at, 0, false, false,
                   false); // no such bit in the table
    const std::vector<AvPlayedSound> played = AvSounds().played;
    EXPECT_EQ(Played(),
              (Names{AvSoundFileName(175220), AvSoundFileName(79008), AvSoundFileName(107746),
                     AvSoundFileName(78981), u"bit0_second.wav", u"fallback.wav"}));
    ASSERT_EQ(played.size(), 6u);
    EXPECT_EQ(played[0].flags, 0x1u);
    EXPECT_EQ(played[0].parameter, 0.5f);
    EXPECT_EQ(played[0].keys, (std::map<uint32_t, int32_t>{{0xD2064289, 1}}));
    EXPECT_EQ(played[1].flags, 0x2001u);
    EXPECT_EQ(played[1].keys, (std::map<uint32_t, int32_t>{{0xD204D98E, 1}}));
    for (const AvPlayedSound& s : played)
        EXPECT_TRUE(s.released);

    // Several target bits: each is picked at times, and no other.
    std::map<std::u16string, unsigned> seen;
    for (int i = 0; i < 60; ++i)
    {
        AvSoundPlayHit(m_model, 3, 0x1 | 0x4 | 0x80, &m_at, 0, false, false, false);
        ++seen[AvSounds().played.back().name];
        AvTriggerUpdate(13); // a fresh window each time: no crowd sound
    }
    EXPECT_EQ(seen.size(), 3u);
    EXPECT_TRUE(seen.count(AvSoundFileName(78959)) && seen.count(AvSoundFileName(78981)) &&
                seen.count(AvSoundFileName(79019)));
}

// A busy fight adds the crowd sound from the sixteenth hit within the window; the window follows
// the agent view's clock, also when it starts again.
TEST_F(AvSoundTest, ABusyFightAddsTheCrowdSoundFromTheSixteenthHit)
{
    const std::u16string crowd = AvSoundFileName(78953);
    auto crowds = [&]
    {
        const unsigned n =
            (unsigned)std::count_if(AvSounds().played.begin(), AvSounds().played.end(),
                                    [&](const AvPlayedSound& s) { return s.name == crowd; });
        AvSounds().played.clear();
        return n;
    };
    // 15 hits within 6 s never do; from the 16th on, about one hit in six does.
    for (int i = 0; i < 15; ++i)
    {
        AvSoundPlayHit({}, 3, 0x1, &m_at, 0, false, false, false);
        AvTriggerUpdate(0.35f);
    }
    EXPECT_EQ(crowds(), 0u);
    for (int i = 0; i < 600; ++i)
        AvSoundPlayHit({}, 3, 0x1, &m_at, 0, false, false, false);
    const unsigned n = crowds();
    EXPECT_GT(n, 60u);
    EXPECT_LT(n, 140u);
    // 13 s later the window starts afresh; class 1 has no crowd file at all.
    AvTriggerUpdate(13);
    for (int i = 0; i < 15; ++i)
        AvSoundPlayHit({}, 3, 0x1, &m_at, 0, false, false, false);
    for (int i = 0; i < 100; ++i)
        AvSoundPlayHit({}, 1, 0x1, &m_at, 0, false, false, false);
    EXPECT_EQ(crowds(), 0u);
    // Hits spread out: old slots retire, so three hits every 1.5 s stay below 16 in the window.
    AvTriggerUpdate(13);
    for (int i = 0; i < 40; ++i)
    {
        for (int k = 0; k < 3; ++k)
            AvSoundPlayHit({}, 3, 0x1, &m_at, 0, false, false, false);
        AvTriggerUpdate(1.5f);
    }
    EXPECT_EQ(crowds(), 0u);
    // A busy fight, then the agent view starts again with its clock at 0: the count starts afresh.
    for (int i = 0; i < 600; ++i)
        AvSoundPlayHit({}, 3, 0x1, &m_at, 0, false, false, false);
    crowds();
    AvTriggerResetClock();
    const auto before = std::chrono::steady_clock::now();
    for (int i = 0; i < 15; ++i)
        AvSoundPlayHit({}, 3, 0x1, &m_at, 0, false, false, false);
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(1))
        << "a clock that went back once stalled the count for seconds";
    EXPECT_EQ(crowds(), 0u);
}

TEST_F(AvSoundTest, FlightAndKeyedSoundsCarryTheirKeys)
{
    const Vec3 from = {0, 0, 0}, to = {1000, 500, -100};
    AvSoundPlayFlight(0.72f, &from, &to, true);
    AvSoundPlayFlight(0.25f, &from, &to, false);
    AvSoundPlayKeyed(7, 0x28, 3, &m_at, false);
    AvSoundPlayEffect(0, &m_at, false);
    const std::vector<AvPlayedSound> played = AvSounds().played;
    ASSERT_EQ(played.size(), 4u);
    EXPECT_EQ(played[0].name, AvSoundFileName(301114));
    EXPECT_EQ(played[0].flags, 0x2001u);
    EXPECT_NEAR(played[0].position.x, 900, 1e-3);
    EXPECT_NEAR(played[0].position.y, 450, 1e-3);
    EXPECT_NEAR(played[0].position.z, -90, 1e-3);
    EXPECT_NEAR(played[0].keys.at(0xF604410C), 500, 1);
    EXPECT_EQ(played[1].keys.at(0xF604410C), 100);
    EXPECT_EQ(played[2].name, AvSoundFileName(276806));
    EXPECT_EQ(played[2].keys,
              (std::map<uint32_t, int32_t>{{0x590BA63D, 7}, {0x590BC47E, 3}, {0x590BC668, 5}}));
    EXPECT_EQ(played[3].name, AvSoundFileName(230194));
    EXPECT_EQ(played[3].flags, 0x41u);
    EXPECT_EQ(AvSoundHitClass(3), 9u);
    EXPECT_EQ(AvSoundHitClass(13), 10u);
    EXPECT_EQ(AvSoundHitClass(0), 3u);
}
