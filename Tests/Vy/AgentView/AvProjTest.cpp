// Projectiles: the arc over flat ground and over a ridge, the refused shots, the flight and the
// impact sound at the landing point.
#include "Tests/Engine/Model/EngineModelSupport.h"
#include "Tests/Vy/AgentView/AvSoundRecorder.h"
#include "Tests/Vy/AgentView/AvTestSupport.h"
#include "Engine/Model/MdlCluster.h"
#include "Vy/AgentView/AvProj.h"

namespace
{

constexpr uint32_t kImpactKey = 0x300F0AA8; // the model's keyed sound 0

class AvProjTest : public emtest::EngineModelTest
{
protected:
    void SetUp() override
    {
        emtest::EngineModelTest::SetUp();
        AvFake() = AvFakeWorld();
        AvWorldSetForTests(AvFakeTable());
        AvSounds() = AvSoundRecord();
        AvSoundSetOutForTests(AvSoundRecorder());
        AvTriggerResetClock();
        mdlfile::Model m = emtest::PlainModel(1, 100000);
        m.skeleton->sequences[0].id = AV_PROJ_FLIGHT_SEQUENCE;
        m.skeleton->keyedSounds = {{0, 0, kImpactKey}};
        m.soundPaths = {u"arrow_hit.wav"};
        PutStream(4600, 2, mdlfile::Expanded(m));
        m_file = Name(4600);
        ASSERT_TRUE(WaitUntil([&] { return ModelPreload(m_file.c_str()); }));
    }
    void TearDown() override
    {
        AvProjShutdown();
        AvSoundShutdown();
        AvSoundSetOutForTests(nullptr);
        AvWorldSetForTests(nullptr);
        ModelPreloadShutdown();
        emtest::EngineModelTest::TearDown();
    }
    Projectile* Shoot(Vec3 from, Vec3 to, float seconds, int flags = 0)
    {
        return AvProjCreate(m_file.c_str(), &from, &to, seconds, flags);
    }
    std::u16string m_file;
};

} // namespace

TEST_F(AvProjTest, OneSecondOverFlatGroundPeaksAt180AboveTheLine)
{
    Projectile* p = Shoot({0, 0, 0}, {600, 800, 0}, 1);
    ASSERT_NE(p, nullptr);
    EXPECT_FLOAT_EQ(p->gravity, 720);
    EXPECT_FLOAT_EQ(p->vz0, -720); // dz / T - T x gravity with dz = 0
    EXPECT_NEAR(p->vx, 600, 1e-3);
    EXPECT_NEAR(p->vy, 800, 1e-3);
    const Vec3 apex = AvProjPosition(p, 0.5f);
    EXPECT_NEAR(apex.x, 300, 1e-3);
    EXPECT_NEAR(apex.y, 400, 1e-3);
    EXPECT_NEAR(apex.z, -180, 1e-3); // z points down: 180 above the ground
    const Vec3 end = AvProjPosition(p, 1);
    EXPECT_NEAR(end.z, 0, 1e-3);

    // An aim point below the ground's end aims at the ground; one above it at itself.
    Projectile* high = Shoot({0, 0, 0}, {1000, 0, -100}, 1);
    ASSERT_NE(high, nullptr);
    EXPECT_NEAR(AvProjPosition(high, 1).z, -100, 1e-3);
    Projectile* low = Shoot({0, 0, 0}, {1000, 0, 100}, 1);
    ASSERT_NE(low, nullptr);
    EXPECT_NEAR(AvProjPosition(low, 1).z, 0, 1e-3);
}

TEST_F(AvProjTest, ARidgeRaisesTheArcOverEveryProfilePointInTurn)
{
    // A ridge 300 high from 400 to 600 on the way to 1000 (profile points every 50 units).
    AvFake().lineSteps = 20;
    AvFake().ground = [](float x, float, uint32_t)
    { return x >= 400 && x <= 600 ? -300.0f : 0.0f; };
    Projectile* p = Shoot({0, 0, 0}, {1000, 0, 0}, 1);
    ASSERT_NE(p, nullptr);
    // Through (400, -300) at t = 0.4: 0.4 (0.4 g - g) = -300, so g = 1250.
    EXPECT_NEAR(p->gravity, 1250, 0.5);
    EXPECT_NEAR(p->vz0, -1250, 0.5);
    for (float x = 0; x <= 1000; x += 50)
        EXPECT_LE(AvProjPosition(p, x / 1000).z, AvFake().ground(x, 0, 0) + 0.01f) << x;

    // A flight of 0.25 s ignores the ground between.
    Projectile* quick = Shoot({0, 0, 0}, {1000, 0, 0}, 0.25f);
    ASSERT_NE(quick, nullptr);
    EXPECT_FLOAT_EQ(quick->gravity, 720);

    // A wall 3000 high needs more than the highest gravity: the start speed is refused.
    AvFake().ground = [](float x, float, uint32_t)
    { return x >= 400 && x <= 600 ? -3000.0f : 0.0f; };
    EXPECT_EQ(Shoot({0, 0, 0}, {1000, 0, 0}, 1), nullptr);
    EXPECT_EQ(AvProjGetActiveCount(), 2u);
}

TEST_F(AvProjTest, RefusesShotsOutsideItsRange)
{
    struct Case
    {
        Vec3 to;
        float seconds;
        bool terrain;
        bool flies;
    } cases[] = {
        {{11.9f, 0, 0}, 1, true, false},  {{12, 0, 0}, 1, true, true},
        {{3000, 4000, 0}, 1, true, true}, {{3000, 4001, 0}, 1, true, false},
        {{100, 0, 0}, 0, true, false},    {{INFINITY, 0, 0}, 1, true, false},
        {{100, 0, 0}, 1, false, false},   {{0, 0, -50}, 1, true, false},
    };
    for (const Case& c : cases)
    {
        AvFake().terrain = c.terrain;
        EXPECT_EQ(Shoot({0, 0, 0}, c.to, c.seconds) != nullptr, c.flies)
            << c.to.x << " " << c.to.y << " " << c.seconds;
    }
}

TEST_F(AvProjTest, FliesItsTimeThenSoundsWhereItLands)
{
    Projectile* p = Shoot({0, 0, 0}, {400, 300, 0}, 1);
    Projectile* late = Shoot({0, 0, 0}, {-400, 0, 0}, 1);
    ASSERT_TRUE(p && late);
    TArray<HGrModel> list;
    AvProjUpdateAll(0.5f, &list);
    EXPECT_EQ(list.Count(), 2u);
    EXPECT_TRUE(AvSounds().played.empty());
    AvProjUpdateAll(0.25f, &list);
    EXPECT_EQ(AvProjGetActiveCount(), 2u);
    // A long frame: both arrive, the second 1.25 s late, which ends it without its sound.
    late->elapsed = 0.75f + 0.75f; // as if it had been launched half a second earlier
    list.SetCount(0);
    AvProjUpdateAll(0.75f, &list);
    EXPECT_EQ(AvProjGetActiveCount(), 0u);
    EXPECT_EQ(list.Count(), 0u);
    ASSERT_EQ(AvSounds().played.size(), 1u);
    const AvPlayedSound& s = AvSounds().played[0];
    EXPECT_EQ(s.name, u"arrow_hit.wav");
    EXPECT_EQ(s.flags, 0x41u);
    EXPECT_NEAR(s.position.x, 400, 1e-2);
    EXPECT_NEAR(s.position.y, 300, 1e-2);
    EXPECT_NEAR(s.position.z, 0, 1e-2);

    // The records are reused.
    EXPECT_EQ(Shoot({0, 0, 0}, {100, 0, 0}, 1), p);
}
