/*
 * Drives a fireworks show through its creation, updates and destruction, and reads its public
 * state directly: launch timers, the live effect count, the particle rows and the flag for the
 * light. The fixture seeds both random generators before it creates the show, so random launches
 * can be checked with fixed numbers. Two plain tests cover the fade curve and the billboard axes
 * without a show. The last test starts and stops a show on a whole Environment, where the global
 * parameters must be saved and given back.
 */
#include "Engine/Map/Environment/EnvFireworks.h"

#include "Base/Rtl/Random.h"
#include "Engine/Gr/GrEffectRand.h"
#include "Engine/Map/Environment/Env.h"

#include "Tests/Support/Gr/GrTestCore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{

const char16_t* const kRows[ENV_FIREWORK_ROWS] = {u"Fw\\Spark.dds", u"Fw\\Star.dds", u"Fw\\Smoke.dds", u"Fw\\None.dds"};
constexpr Vec3 kView = {0.6f, 0.8f, 0};

class EnvFireworksTest : public GrCoreTest
{
protected:
    void SetUp() override
    {
        GrCoreTest::SetUp();
        // Both generators must be seeded before the show is created; the replay test repeats this
        // same order to get the same launches.
        RandomSeed(1234, 5678);
        GrEffectRandSeed(99);
        m_fw = EnvFireworksCreate(kRows, nullptr, 0);
    }
    void TearDown() override
    {
        // The show goes before the graphics core it was created under. The replay test replaces
        // m_fw, so this frees whichever show is current.
        EnvFireworksDestroy(m_fw);
        GrCoreTest::TearDown();
    }
    EnvFireworks* m_fw = nullptr;
};

} // namespace

TEST_F(EnvFireworksTest, FirstUpdateFiresEveryLauncherAndRocketsBurstOnceAfterTheirClimb)
{
    EnvFireworksUpdate(m_fw, 0.25f, kView);
    // Once fired, launcher 0 waits less than 5 s and launchers 1 and 2 less than 3 s. The waits
    // are random, so bounds are checked rather than values.
    EXPECT_GT(m_fw->launchTimer[0], 0.0f);
    EXPECT_LT(m_fw->launchTimer[0], 5.0f);
    EXPECT_LT(m_fw->launchTimer[1], 3.0f);
    EXPECT_LT(m_fw->launchTimer[2], 3.0f);
    EXPECT_EQ(2u, m_fw->liveEffects) << "the flash is done at once, two rockets climb";
    ASSERT_EQ(1u, m_fw->rows[0].Count());
    EXPECT_EQ(1u, m_fw->rows[0][0].flash);
    EXPECT_EQ(1u, m_fw->flashActive);
    // Flashes go off 14036 units from the origin, on the side of negative y, in the sky (z < 0).
    const Vec3 p = m_fw->rows[0][0].position;
    EXPECT_NEAR(14036.0, std::hypot(p.x, p.y), 0.1);
    EXPECT_LE(p.y, 0.0f);
    EXPECT_LT(p.z, 0.0f);
    EXPECT_EQ(2u, m_fw->rows[2].Count()) << "one trail puff per rocket";

    // Timers this long keep the launchers silent, so the counts below come from the first launches
    // alone.
    for (float& t : m_fw->launchTimer)
        t = 1000;
    // Three more steps of 0.25 s after the first update bring the show to exactly 1 s.
    for (int i = 0; i < 3; ++i)
        EnvFireworksUpdate(m_fw, 0.25f, kView);
    // At 1 s both rockets burst: 60 ring particles in row 0, 100 sphere particles in row 1. The
    // first flash (0.6 s) is gone, and the ring's last particle drives the light now.
    EXPECT_EQ(0u, m_fw->liveEffects);
    EXPECT_EQ(61u, m_fw->rows[0].Count()) << "the ring's flash and its 60 particles";
    EXPECT_EQ(100u, m_fw->rows[1].Count());
    // Two rockets left one puff each in four updates, and none of the 8 has died yet.
    EXPECT_EQ(8u, m_fw->rows[2].Count());
    EXPECT_EQ(0u, m_fw->rows[3].Count());
    unsigned flashes = 0;
    for (const TArray<EnvFireworkParticle>& row : m_fw->rows)
        for (const EnvFireworkParticle& q : row)
            flashes += q.flash;
    EXPECT_EQ(1u, flashes);
    EXPECT_EQ(1u, m_fw->flashActive);
    // Ring particles move across the ring's axis at one speed between 1200 and 2500.
    const Vec3 v = m_fw->rows[0][5].velocity;
    const float speed = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    // The bounds are one unit wider than 1200 to 2500 to allow for float rounding.
    EXPECT_GE(speed, 1199.0f);
    EXPECT_LE(speed, 2501.0f);

    // When the light's particle dies the light goes black, though others may live on.
    EnvFireworksUpdate(m_fw, 2.5f, kView);
    EXPECT_EQ(0u, m_fw->flashActive);
    EXPECT_EQ(0u, m_fw->rows[0].Count() + m_fw->rows[1].Count() + m_fw->rows[2].Count());
}

TEST_F(EnvFireworksTest, LiveEffectsStayBelowTwenty)
{
    unsigned most = 0;
    for (int frame = 0; frame < 30; ++frame)
    {
        // Zeroed timers make all the launchers due in each frame. The 30 steps of 0.001 s cover
        // just 0.03 s, far short of the 1 s climb, so no rocket bursts and the count can't fall:
        // two rockets a frame reach 18 after nine frames and stay there.
        for (float& t : m_fw->launchTimer)
            t = 0;
        EnvFireworksUpdate(m_fw, 0.001f, kView);
        most = std::max(most, m_fw->liveEffects);
    }
    // Each frame: a flash (done at once) and two rockets while there is room. With 18 rockets
    // climbing, the flash makes 19 and both rockets would make the 20th.
    EXPECT_EQ(18u, most);
    EXPECT_EQ(18u, m_fw->liveEffects);
}

TEST_F(EnvFireworksTest, SeededShowsReplayExactly)
{
    EnvFireworksUpdate(m_fw, 0.5f, kView);
    // Copied by value, because the particle rows go away with the show.
    const Vec3 first = m_fw->rows[0][0].position;
    EnvFireworksDestroy(m_fw);
    RandomSeed(1234, 5678);
    GrEffectRandSeed(99);
    // The last argument is 1 here but 0 in SetUp; the launch position must not depend on it.
    m_fw = EnvFireworksCreate(kRows, nullptr, 1);
    EnvFireworksUpdate(m_fw, 0.5f, kView);
    EXPECT_EQ(first.x, m_fw->rows[0][0].position.x);
    EXPECT_EQ(first.z, m_fw->rows[0][0].position.z);
}

TEST(EnvFireworkFade, FadesInHoldsAndFadesOut)
{
    // The arguments are fractions of the particle's life. With a fade in of 0.1 and a hold of 0.4,
    // full strength lasts from 0.1 to 0.5, then falls evenly to 0 at 1: at 0.75 half of the
    // remaining 0.5 is gone, so 0.5.
    EnvFireworkParticle p = {};
    p.fadeIn = 0.1f;
    p.hold = 0.4f;
    const struct
    {
        float s, fade;
    } cases[] = {{0, 0}, {0.05f, 0.5f}, {0.1f, 1}, {0.3f, 1}, {0.5f, 1}, {0.75f, 0.5f}, {1, 0}};
    for (const auto& c : cases)
        EXPECT_NEAR(c.fade, EnvFireworkFade(p, c.s), 1e-6) << c.s;
}

TEST(EnvFireworkAxes, StayFiniteForAVerticalView)
{
    // The first two views lie along z, where a right axis taken from the view and the z axis alone
    // would have no length. A NaN from dividing by that length would fail each EXPECT_NEAR. The
    // right axis must be level and 0.5 long for any of these unit views.
    const Vec3 views[] = {{0, 0, 1}, {0, 0, -1}, {1, 0, 0}, {0.6f, 0.8f, 0}, {0.48f, 0.64f, 0.6f}};
    for (const Vec3& v : views)
    {
        Vec3 r, u;
        EnvFireworkAxes(v, &r, &u);
        EXPECT_NEAR(0.5, std::sqrt(r.x * r.x + r.y * r.y + r.z * r.z), 1e-6) << v.x << "," << v.y << "," << v.z;
        EXPECT_NEAR(0.0, r.z, 1e-9);
        EXPECT_NEAR(0.0, r.x * v.x + r.y * v.y + r.z * v.z, 1e-6);
        EXPECT_NEAR(0.0, u.x * v.x + u.y * v.y + u.z * v.z, 1e-6);
        EXPECT_NEAR(0.0, u.x * r.x + u.y * r.y + u.z * r.z, 1e-6);
    }
}

TEST_F(EnvFireworksTest, StartTurnsTheGlobalToNightAndStopRestoresItExactly)
{
    Environment* env = EnvCreate({0, 0, 6144, 6144});
    ASSERT_TRUE(env);
    const char16_t* const rows[4] = {u"a.dds", u"b.dds", u"c.dds", u"d.dds"};
    env->envGlobal.params.skyCloud = EnvNameIntern(u"Clouds.dds");
    // A plain copy that takes no use of the cloud name, which is why the count can reach 0 at the
    // end while this copy still exists.
    const EnvParams before = env->envGlobal.params;
    const unsigned uses = EnvNameUseCount(u"Clouds.dds");

    EnvFireworksStart(env, rows, u"Night.dds", nullptr, 0);
    ASSERT_TRUE(env->fireworks);
    EXPECT_EQ(0.2f, env->envGlobal.params.ambientIntensity);
    EXPECT_EQ(0.6f, env->envGlobal.params.postBloom);
    EXPECT_EQ(nullptr, env->envGlobal.params.skyCloud);
    EXPECT_EQ(uses, EnvNameUseCount(u"Clouds.dds")) << "the saved record holds the global's use";
    EnvFireworks* first = env->fireworks;
    EnvFireworksStart(env, rows, u"Night.dds", nullptr, 1);
    EXPECT_EQ(first, env->fireworks) << "a second start keeps the first show";

    EnvFireworksStop(env);
    EXPECT_EQ(nullptr, env->fireworks);
    // Compares bytes, so name pointers must come back as the same interned entries and not merely
    // as equal text.
    EXPECT_EQ(0, memcmp(&before, &env->envGlobal.params, sizeof before));
    EXPECT_EQ(uses, EnvNameUseCount(u"Clouds.dds"));
    EnvFireworksStart(env, rows, nullptr, nullptr, 0);
    // Destroying the environment must also release the name held by the show's saved record, or
    // the count below would stay above 0.
    EnvDestroy(env); // with the show running
    EXPECT_EQ(0u, EnvNameUseCount(u"Clouds.dds"));
}
