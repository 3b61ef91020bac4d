/*
 * Checks the arithmetic under the sound layer: volume conversion, category ids and voice limits,
 * faders and the level filter, none of it with SndInit. Category tests write an ini file, load it
 * into the global category table and read limits back; their fixture empties that table and
 * restores the free voice level afterwards. Fader tests swap the sound clock for one they move by
 * hand, then run an update before reading the value. The filter test feeds PCM straight in and
 * watches its step counter.
 */
#include "Engine/Sound/SndClock.h"
#include "Engine/Sound/SndMix.h"

#include "Base/Os/Exe/ExeIo.h"
#include "Base/Rtl/Log.h"
#include "Tests/Support/ProgramPath.h"
#include "Tests/Support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{

// Milliseconds returned by MixClock; it stands still until a test changes it, so fade times are
// exact.
uint32_t s_mixNow;
uint32_t MixClock()
{
    return s_mixNow;
}

TEST(SndVolume, LinearToMillibelsAndBack)
{
    // Results are 2000 * log10(volume) cut toward zero: 0.8 gives -193.8, so -193. Below 0.01 the
    // value drops straight to the silent -10000; the plain formula would give about -4009 for
    // 0.0099.
    struct
    {
        float volume;
        int32_t mb;
    } cases[] = {{0.8f, -193},   {0.5f, -602}, {0.0099f, -10000},
                 {0.01f, -4000}, {1.0f, 0},    {0.0f, -10000}};
    for (auto& c : cases)
        EXPECT_EQ(SndVolumeToMb(c.volume), c.mb) << c.volume;
    for (int32_t mb : {0, -193, -602, -2000, -6000})
        EXPECT_NEAR(SndMbToVolume(mb), std::pow(10.0, mb / 2000.0), 1e-6) << mb;
    // The round trip loses the fraction of a millibel: 0.25 becomes -1204, which converts back to
    // about 0.25003, hence the tolerance.
    EXPECT_NEAR(SndMbToVolume(SndVolumeToMb(0.25f)), 0.25f, 0.001f);
}

// The layer's two fixed ids are the names "music" and "default" under the base-23 rule.
TEST(SndCategoryId, NamesMapByBase23Digits)
{
    EXPECT_EQ(SndCategoryIdFromName("music"), 0x300A2B5Bu);
    // The letter digits sum to 0xA2FA8D3F and 0x30000000 is added, not OR-ed, which turns the top
    // A into D.
    EXPECT_EQ(SndCategoryIdFromName("default"), 0xD2FA8D3Fu);
    EXPECT_EQ(SndCategoryIdFromName(""), 0x30000000u);
    // Capitals (and digits) count as zero and do not shift the letters after them.
    EXPECT_EQ(SndCategoryIdFromName("Music"), SndCategoryIdFromName("usic"));
    EXPECT_EQ(SndCategoryIdFromName("MUSIC"), 0x30000000u);
    // k shares 9 with j, v 15 with q, z 21 with x.
    EXPECT_EQ(SndCategoryIdFromName("k"), SndCategoryIdFromName("j"));
    EXPECT_EQ(SndCategoryIdFromName("v"), SndCategoryIdFromName("q"));
    EXPECT_EQ(SndCategoryIdFromName("z"), SndCategoryIdFromName("x"));
    // The first letter is the lowest digit: in "ba" b counts 1 * 1, in "ab" it counts 1 * 23.
    EXPECT_EQ(SndCategoryIdFromName("ba"), 0x30000000u + 1);
    EXPECT_EQ(SndCategoryIdFromName("ab"), 0x30000000u + 23);
}

class SndCategories : public ::testing::Test
{
protected:
    void SetUp() override { m_log = LogQueueCreate(0); }
    void TearDown() override
    {
        SndCategoryDestroyAll();
        SndSetFreeVoiceLevel(1.0f);
        LogQueueDestroy(m_log);
        ExeIoShutdown();
    }
    // Writes the text as UTF-16 with a byte order mark, low byte first, and loads it as the
    // category file.
    void LoadFile(const std::u16string& text)
    {
        std::string bytes = "\xFF\xFE";
        for (char16_t ch : text)
        {
            bytes += (char)(ch & 0xFF);
            bytes += (char)(ch >> 8);
        }
        WriteFileBytes(m_dir.File("cat.ini"), bytes);
        SndLoadCategories(ProgramPathOf(m_dir.File("cat.ini")).c_str());
    }
    TempDir m_dir;
    LogQueue* m_log = nullptr;
};

TEST_F(SndCategories, WithoutFileNewCategoriesTakeDefaultLimits)
{
    SndLoadCategories(nullptr);
    CSndCategory* c = SndCategoryGet(0x30001234);
    EXPECT_EQ(c->m_minSounds, 4);
    // The starting limit is midway between the minimum of 4 and the maximum of 12.
    EXPECT_EQ(c->GetLimit(), 8);
    EXPECT_EQ(c->m_maxSounds, 12);
    EXPECT_EQ(SndCategoryGet(0x30001234), c);
    // Looking up an id that was not created falls back to the default category.
    EXPECT_EQ(SndCategoryFind(0x39999999), SndCategoryGet(SND_CATEGORY_DEFAULT));
}

TEST_F(SndCategories, FileValuesAndLimitFollowsFreeVoices)
{
    LoadFile(
        u"[voice]\r\nVolume=-300\r\nEffects=-500\r\nMinSounds=4\r\nMaxSounds=12\r\nSoundType=2\r\n"
        u"3DMode=1\r\n[toolongname]\r\nVolume=-1\r\n");
    EXPECT_TRUE(
        ReadLogUntil(m_log, u"Sound: Category name 'toolongname' is longer than seven characters"));
    CSndCategory* c = SndCategoryFind(SndCategoryIdFromName("voice"));
    EXPECT_STREQ(c->GetName(), "voice");
    EXPECT_EQ(c->GetVolume(), -300);
    EXPECT_EQ(c->GetEffects(), -500);
    EXPECT_EQ(c->GetSoundType(), 2u);
    EXPECT_EQ(c->Get3DMode(), 1u);
    EXPECT_EQ(c->GetLimit(), 12);
    // The limits match a level rounded to the nearest quarter and scaled between 4 and 12: 0.7
    // counts as 0.75, so 4 + 8 * 0.75 = 10, while 0.6 counts as 0.5 and stays at 8.
    struct
    {
        float level;
        int32_t limit;
    } steps[] = {{1.0f, 12}, {0.5f, 8}, {0.6f, 8}, {0.7f, 10}, {0.0f, 4}};
    for (auto& s : steps)
    {
        SndSetFreeVoiceLevel(s.level);
        SndCategoryUpdateLimits();
        EXPECT_EQ(c->GetLimit(), s.limit) << s.level;
    }
    // Categories made after a file was read start without limits.
    EXPECT_EQ(SndCategoryGet(0x30005555)->GetLimit(), 0);
}

TEST_F(SndCategories, SoloSilencesOthersAndMuteSilencesItself)
{
    LoadFile(u"[one]\r\nSolo=1\r\nMaxSounds=6\r\n[two]\r\nMaxSounds=6\r\n[three]\r\nSolo=1\r\nMute="
             u"1\r\n");
    SndCategoryUpdateLimits();
    EXPECT_EQ(SndCategoryFind(SndCategoryIdFromName("one"))->GetLimit(), 6);
    EXPECT_EQ(SndCategoryFind(SndCategoryIdFromName("two"))->GetLimit(), 0);
    EXPECT_EQ(SndCategoryFind(SndCategoryIdFromName("three"))->GetLimit(), 0);
}

TEST_F(SndCategories, MissingFileIsLogged)
{
    SndLoadCategories(ProgramPathOf(m_dir.File("none.ini")).c_str());
    EXPECT_TRUE(ReadLogUntil(m_log, u"Sound: Failed to load category init file"));
    // A failed load leaves the same default limits as loading with no file.
    EXPECT_EQ(SndCategoryGet(0x30000001)->GetLimit(), 8);
}

class SndFaders : public ::testing::Test
{
protected:
    void SetUp() override
    {
        s_mixNow = 5000;
        SndSetClockForTests(MixClock);
    }
    // The clock hook is global, so it is removed here; later tests would otherwise read a frozen
    // time.
    void TearDown() override { SndSetClockForTests(nullptr); }
};

TEST_F(SndFaders, FadesLinearlyThenSettles)
{
    SndFader f;
    SndFaderFadeTo(&f, 0.5f, 1000);
    // Half of the 1000 ms has passed, so the fader is halfway from its initial 1.0 to 0.5, at
    // 0.75.
    s_mixNow = 5500;
    SndFaderUpdate(&f);
    EXPECT_EQ(SndFaderGetValue(&f), SndVolumeToMb(0.75f));
    EXPECT_TRUE(SndFaderIsActive(&f));
    s_mixNow = 6001;
    SndFaderUpdate(&f);
    EXPECT_EQ(SndFaderGetValue(&f), -602);
    EXPECT_FALSE(SndFaderIsActive(&f));
    // The master scale multiplies.
    SndFaderSetScale(&f, 0.5f);
    SndFaderUpdate(&f);
    EXPECT_EQ(SndFaderGetValue(&f), SndVolumeToMb(0.25f));
    // A fade over 0 ms is done at the next update.
    SndFader g;
    SndFaderFadeTo(&g, 0.5f, 0);
    SndFaderUpdate(&g);
    EXPECT_EQ(SndFaderGetValue(&g), -602);
    EXPECT_FALSE(SndFaderIsActive(&g));
}

TEST(SndLevelFilter, StepsEveryMillisecondOfSamples)
{
    SndFilter* f = SndFilterCreate(0);
    WAVEFORMATEX fmt;
    WaveFormatSetPcm(&fmt, 1, 22050, 16);
    f->Init(&fmt, 256);
    // At 22050 Hz a millisecond is 22 whole samples. A step is counted only when the sample after
    // them arrives: 22 samples give none, the 23rd gives the first.
    std::vector<int16_t> loud(22, 20000);
    f->Process(loud.data(), 22 * 2);
    EXPECT_EQ(f->m_write, 0u);
    f->Process(loud.data(), 2);
    EXPECT_EQ(f->m_write, 1u);
    // The level rises by the capped acceleration.
    EXPECT_NEAR(f->m_level, 0.00009f, 1e-7);
    std::vector<int16_t> more(22 * 100, 20000);
    f->Process(more.data(), (uint32_t)more.size() * 2);
    // 2223 samples have gone in by now; 101 steps cover 2222 of them and the last sample triggers
    // step 101.
    EXPECT_EQ(f->m_write, 101u);
    EXPECT_GT(f->m_level, 0.1f);
    EXPECT_LE(f->m_level, 0.4f);
    // The added reference and the one from creation are each released, so the filter must not be
    // used after the second release.
    SndFilterAddRef(f);
    SndFilterRelease(f);
    SndFilterRelease(f);
}

} // namespace
