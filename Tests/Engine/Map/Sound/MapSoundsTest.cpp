// Map sounds through the sound layer's silent device: emitters weighed by distance into layer A,
// the dominant emitter and the global pair into layer B, voices kept to the four strongest,
// layers switched off and on, and payloads checked at load.
#include "Engine/Map/Sound/MapSounds.h"

#include "Base/Os/Exe/ExeIo.h"
#include "Base/Rtl/Handle.h"
#include "Engine/Sound/Snd.h"
#include "Engine/Sound/SndDevice.h"
#include "Tests/Support/MapFileWriter.h"

#include <gtest/gtest.h>
#include <map>
#include <string>

namespace
{

const char16_t s_names[] = u"a.mp3\0b.mp3\0c.mp3\0d.mp3\0e.mp3\0f.mp3\0";

class MapSoundsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        SndSetDevicePref(SND_DEVICE_PREF_MUTE);
        SndInit(1);
    }
    void TearDown() override
    {
        MapSoundsDestroy(m_set);
        EXPECT_EQ(MapSoundsInternCountForTests(), 0u);
        SndShutdown();
        SndSetDevicePref(0);
        ExeIoShutdown();
    }
    void Load(uint16_t globalA, uint16_t globalB, const std::vector<mapfile::SoundEmitter>& emitters)
    {
        const mapfile::Bytes bytes = mapfile::Sounds(globalA, globalB, emitters);
        m_set = MapSoundsCreate((unsigned)bytes.size(), bytes.data(), s_names);
        ASSERT_TRUE(m_set);
    }
    // key -> {name, weight} of a layer's voices.
    static std::map<int, std::pair<std::u16string, float>> Voices(const MapSoundLayer& layer)
    {
        std::map<int, std::pair<std::u16string, float>> voices;
        for (const MapSoundVoice& v : layer.voices)
        {
            EXPECT_TRUE(v.sound) << "every kept voice plays";
            voices[v.key] = {v.name, v.weight};
        }
        return voices;
    }

    MapSounds* m_set = nullptr;
};

constexpr uint16_t NONE = 0xffff;

} // namespace

TEST_F(MapSoundsTest, LayerAWeighsEmittersAndFillsWithTheGlobalSound)
{
    // Emitters 0 and 1 share name A "b" (inner 100, outer 600) at x 0 and 1000; emitter 2 has
    // equal inner and outer radii.
    Load(0, NONE, {{1, NONE, 0, 0, 100, 600, 200}, {1, NONE, 1000, 0, 100, 600, 200}, {2, NONE, -1000, 0, 50, 50, 50}});
    MapSoundsUpdate(m_set, {0, 200, 0}); // d2 = 40000: (360000 - 40000) / 350000
    auto a = Voices(m_set->layerA);
    ASSERT_EQ(a.size(), 2u);
    EXPECT_EQ(a[0].first, u"b.mp3");
    EXPECT_FLOAT_EQ(a[0].second, 320000.0f / 350000.0f);
    EXPECT_EQ(a[-1].first, u"a.mp3");
    EXPECT_FLOAT_EQ(a[-1].second, 1.0f - 320000.0f / 350000.0f);

    // Two emitters of one name are two voices; the global sound fills up to 1.
    MapSoundsUpdate(m_set, {500, 0, 0});
    a = Voices(m_set->layerA);
    ASSERT_EQ(a.size(), 3u);
    EXPECT_FLOAT_EQ(a[0].second, 110000.0f / 350000.0f);
    EXPECT_FLOAT_EQ(a[1].second, 110000.0f / 350000.0f);
    EXPECT_NEAR(a[-1].second, 1.0f - 220000.0f / 350000.0f, 1e-6f);

    // Exactly on the outer radius: weight 0, still a voice; an emitter left behind is stopped.
    MapSoundsUpdate(m_set, {-600, 0, 0});
    a = Voices(m_set->layerA);
    ASSERT_EQ(a.count(0), 1u);
    EXPECT_FLOAT_EQ(a[0].second, 0.0f);
    EXPECT_EQ(a.count(1), 0u);
    EXPECT_FLOAT_EQ(a[-1].second, 1.0f);

    // Equal inner and outer radii: whole up to and on the edge, no division by zero.
    MapSoundsUpdate(m_set, {-1050, 0, 0});
    a = Voices(m_set->layerA);
    ASSERT_EQ(a.count(2), 1u);
    EXPECT_FLOAT_EQ(a[2].second, 1.0f);
    EXPECT_EQ(a.count(-1), 0u) << "the emitters fill the mix";
}

TEST_F(MapSoundsTest, SameFrameWeightsAddAndLaterFramesReplace)
{
    Load(NONE, NONE, {});
    MapSoundLayer& layer = m_set->layerA;
    layer.frame = 5;
    MapSoundLayerAdd(&layer, 1, u"x", 0.25f);
    MapSoundLayerAdd(&layer, 1, u"x", 0.5f);
    MapSoundLayerAdd(&layer, 2, u"x", 0.125f);
    ASSERT_EQ(layer.voices.Count(), 2u);
    EXPECT_FLOAT_EQ(layer.voices[0].weight, 0.75f);
    layer.frame = 6;
    MapSoundLayerAdd(&layer, 1, u"x", 0.5f);
    EXPECT_FLOAT_EQ(layer.voices[0].weight, 0.5f);
    layer.voices.SetCount(0);
}

TEST_F(MapSoundsTest, OnlyTheFourStrongestVoicesPlay)
{
    std::vector<mapfile::SoundEmitter> emitters;
    for (uint16_t i = 0; i < 5; ++i)
        emitters.push_back({i, NONE, 0, 0, 1000, 1000, 1000});
    Load(NONE, NONE, emitters);
    MapSoundsUpdate(m_set, {0, 0, 0});
    EXPECT_EQ(Voices(m_set->layerA).size(), 4u);
}

TEST_F(MapSoundsTest, TheDominantEmitterDrivesLayerB)
{
    // Emitter 0: B "d", inner 100, mid 200, outer 400 at the origin; emitter 1: B "e" at x 1000.
    Load(NONE, 5, {{NONE, 3, 0, 0, 100, 400, 200}, {NONE, 4, 1000, 0, 100, 400, 200}});
    MapSoundsUpdate(m_set, {50, 0, 0});
    auto b = Voices(m_set->layerB);
    ASSERT_EQ(b.size(), 1u);
    EXPECT_EQ(b[0].first, u"d.mp3");
    EXPECT_FLOAT_EQ(b[0].second, 1.0f);

    MapSoundsUpdate(m_set, {150, 0, 0}); // between inner and mid: (40000 - 22500) / 30000
    b = Voices(m_set->layerB);
    EXPECT_FLOAT_EQ(b[0].second, 17500.0f / 30000.0f);

    MapSoundsUpdate(m_set, {300, 0, 0}); // past mid: the global B at (90000 - 40000) / 120000
    b = Voices(m_set->layerB);
    ASSERT_EQ(b.size(), 1u);
    EXPECT_EQ(b[-1].first, u"f.mp3");
    EXPECT_FLOAT_EQ(b[-1].second, 50000.0f / 120000.0f);

    MapSoundsUpdate(m_set, {900, 0, 0}); // inside emitter 1 only
    b = Voices(m_set->layerB);
    ASSERT_EQ(b.count(1), 1u);
    EXPECT_EQ(b[1].first, u"e.mp3");

    MapSoundsUpdate(m_set, {5000, 0, 0}); // no emitter: the global B whole
    b = Voices(m_set->layerB);
    ASSERT_EQ(b.size(), 1u);
    EXPECT_FLOAT_EQ(b[-1].second, 1.0f);

    // Switching layer B off stops and forgets its voices; on again, the next update restarts them.
    MapSoundsEnable(m_set, 0, 1);
    EXPECT_EQ(m_set->layerB.voices.Count(), 0u);
    MapSoundsUpdate(m_set, {5000, 0, 0});
    EXPECT_EQ(m_set->layerB.voices.Count(), 0u);
    MapSoundsEnable(m_set, 1, 1);
    MapSoundsUpdate(m_set, {5000, 0, 0});
    EXPECT_EQ(Voices(m_set->layerB).size(), 1u);
}

TEST_F(MapSoundsTest, PayloadsAreCheckedAtLoad)
{
    // Radii out of order or an inner radius of 0: the emitter is skipped.
    Load(NONE, NONE, {{0, NONE, 0, 0, 10, 20, 5}, {0, NONE, 0, 0, 0, 20, 10}, {0, NONE, 0, 0, 5, 20, 10}});
    EXPECT_EQ(m_set->emitters.Count(), 1u);
    // A name index past the list, or a cut-short payload, fails the load.
    const mapfile::Bytes bad = mapfile::Sounds(6, NONE, {});
    EXPECT_EQ(MapSoundsCreate((unsigned)bad.size(), bad.data(), s_names), nullptr);
    const mapfile::Bytes whole = mapfile::Sounds(0, 1, {{2, 3, 0, 0, 5, 20, 10}});
    for (size_t n = 0; n < whole.size(); ++n)
        EXPECT_EQ(MapSoundsCreate((unsigned)n, whole.data(), s_names), nullptr) << n;
    EXPECT_EQ(MapSoundsCreate((unsigned)whole.size(), whole.data(), nullptr), nullptr) << "no names at all";
}
