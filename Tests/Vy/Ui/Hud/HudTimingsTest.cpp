// Timed HUD notices on the fixture's clock (16-ms interface frames): the area label's delay,
// fades and show time and a second label cutting the first short; the notification box's
// reading time (1 + 0.075 s a character, at least 4 s with its extra second) and a parent that
// holds it back; notification boxes taking turns in a frame queue as the HUD holds them; the
// map-name subtitles by status kind; the performance overlays sharing their graph and timer.
#include "Tests/Vy/Ui/Controls/UiCtlTestSupport.h"
#include "Tests/Vy/Ui/Hud/HudFakeWorld.h"

#include "Vy/Const/ConstMission.h"
#include "Vy/Ui/Hud/HudLabel.h"
#include "Vy/Ui/Hud/HudNotify.h"
#include "Vy/Ui/UiPlace.h"

#include "Tests/Support/StringFileWriter.h"

#include "Base/Rtl/Array.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Text/Text.h"

#include <gtest/gtest.h>

#include <map>

using hudtest::HudWorldScope;

TEST(GmLabelRequest, StylesShowTimesAndPackedTimes)
{
    const uint16_t sub[] = {0x10A, 0};
    const uint16_t empty[] = {0};
    struct Row
    {
        const uint16_t* subText;
        uint32_t flag;
        float show;
        int32_t style;
        float expectShow;
    };
    const Row rows[] = {
        {sub, 1, 0, 8, 4},    {sub, 0, 5, 9, 5},   {empty, 1, -2, 9, 4},
        {nullptr, 1, 7.5f, 9, 7.5f},
    };
    for (const Row& r : rows)
    {
        const GmLabelCreate c = GmLabelMakeCreate({sub, r.subText, r.flag, r.show, 0xFFFFFFFF});
        EXPECT_EQ(c.subStyle, r.style) << r.flag << " " << r.show;
        EXPECT_FLOAT_EQ(c.showTime, r.expectShow);
        EXPECT_FLOAT_EQ(c.delay, 0);
        EXPECT_FLOAT_EQ(c.fadeTime, 2);
    }
    EXPECT_EQ(GmLabelPackTimes(6, 2), 0x00060002u);
    EXPECT_EQ(GmLabelPackTimes(4.6f, 1.4f), 0x00050001u);
}

TEST(GmLabelMapName, KindsOutsideOutpostsAndTheirSubtitles)
{
    struct Row
    {
        uint32_t mission, kind;
        bool outpost, labelled;
        uint32_t text;
        int32_t style;
    };
    const Row rows[] = {
        {10, 1, false, false, 23682, 9}, {10, 1, true, true, 23682, 9},
        {10, 2, false, true, 23681, 9},  {10, 14, false, true, 23681, 9},
        {10, 18, false, true, 71287, 9}, {10, 4, true, true, 510, 8},
        {10, 0, true, true, 819, 9},     {10, 16, true, true, 0, 9},
        {646, 2, true, false, 23681, 9}, {10, 19, false, false, 77605, 9},
    };
    for (const Row& r : rows)
    {
        const GmLabelMapSubtitle s = GmLabelGetMapSubtitle(r.mission, r.kind, r.outpost);
        EXPECT_EQ(s.labelled, r.labelled) << r.mission << " kind " << r.kind;
        EXPECT_EQ(s.textId, r.text) << r.kind;
        EXPECT_EQ(s.style, r.style) << r.kind;
    }
}

TEST(GmNotifyTiming, ReadingTimeWithItsExtraSecondAndAtLeastFour)
{
    EXPECT_FLOAT_EQ(GmHudReadingSeconds(0), 1);
    EXPECT_FLOAT_EQ(GmHudReadingSeconds(200), 16);
    EXPECT_FLOAT_EQ(GmNotifyShowSeconds(20), 4);  // max(4, 1 + 1.5 + 1)
    EXPECT_FLOAT_EQ(GmNotifyShowSeconds(40), 5);  // 1 + 3 + 1
    EXPECT_FLOAT_EQ(GmNotifyShowSeconds(80), 8);  // 1 + 6 + 1
}

namespace
{

class GmHudTimingTest : public uitest::UiFixture
{
protected:
    // Runs interface frames of 16 ms until `seconds` have passed since the last call's start.
    void Run(float seconds) { Steps((unsigned)(seconds * 1000 / 16 + 0.5f)); }

    static float Opacity(unsigned frame) { return frame && FrameIsValid(frame) ? FrameGetOpacity(frame) : -1; }

    HudWorldScope m_world;
};

} // namespace

TEST_F(GmHudTimingTest, ALabelFadesInItsLinesHoldsAndFadesAway)
{
    const uint16_t* main = Coded(u"The Vale");
    const uint16_t* sub = Coded(u"Outpost");
    unsigned label = 0;
    evtest::IRunInContext([&] { label = GmLabelShow(m_parent, 3, {main, sub, 1, 0, 0xFFFFFFFF}); });
    Step();
    ASSERT_NE(label, 0u);
    const unsigned mainLine = FrameGetChild(label, GM_LABEL_CHILD_MAIN);
    const unsigned subLine = FrameGetChild(label, GM_LABEL_CHILD_SUB);
    EXPECT_EQ(GmLabelOpenCount(), 1u);
    Run(0.8f);
    // The main text fades in over 2 s from the start; the subtitle waits a second.
    EXPECT_GT(Opacity(mainLine), 0.2f);
    EXPECT_LT(Opacity(mainLine), 0.6f);
    EXPECT_EQ(Opacity(subLine), 0);
    Run(0.6f);
    EXPECT_GT(Opacity(subLine), 0);
    Run(2.4f); // 3.8 s: held
    EXPECT_FLOAT_EQ(Opacity(label), 1);
    Run(1.2f); // 5 s: half way out (the show time of 0 became 4 s)
    EXPECT_GT(Opacity(label), 0.2f);
    EXPECT_LT(Opacity(label), 0.8f);
    Run(1.3f);
    EXPECT_FALSE(FrameIsValid(label));
    EXPECT_EQ(GmLabelOpenCount(), 0u);
}

TEST_F(GmHudTimingTest, ASecondLabelFadesTheFirstOutWithinASecond)
{
    const uint16_t* a = Coded(u"First");
    const uint16_t* b = Coded(u"Second");
    unsigned first = 0, second = 0;
    evtest::IRunInContext([&] { first = GmLabelShow(m_parent, 3, {a, nullptr, 0, 10, 0}); });
    Step();
    ASSERT_NE(first, 0u);
    Run(1);
    evtest::IRunInContext([&] { second = GmLabelShow(m_parent, 4, {b, nullptr, 0, 10, 0}); });
    Step();
    EXPECT_EQ(GmLabelOpenCount(), 1u);
    Run(1.2f);
    EXPECT_FALSE(FrameIsValid(first));
    EXPECT_TRUE(FrameIsValid(second));
}

TEST_F(GmHudTimingTest, TheMapNameShowsAfterItsDelayWithTheKindsSubtitle)
{
    m_world.fake.mission = 10;
    m_world.fake.statusKind = 1;
    m_world.fake.mapKind = 1; // kind 1 outside an outpost: no label
    unsigned label = 0;
    evtest::IRunInContext([&] { label = GmLabelShowMapName(m_parent); });
    Step();
    EXPECT_EQ(label, 0u);
    m_world.fake.mapKind = 0;
    evtest::IRunInContext([&] { label = GmLabelShowMapName(m_parent); });
    Step();
    ASSERT_NE(label, 0u);
    Run(2.7f);
    EXPECT_EQ(Opacity(FrameGetChild(label, GM_LABEL_CHILD_MAIN)), 0);
    Run(0.5f);
    EXPECT_GT(Opacity(FrameGetChild(label, GM_LABEL_CHILD_MAIN)), 0);
}

// A map that a guild holds (its row names a location key the guild client lists) says so under its
// name: the map's kind and the holding guild's name and tag, in the larger style; the label covers
// its parent.
TEST_F(GmHudTimingTest, AHeldMapsLabelNamesItsGuild)
{
    uint32_t mission = 0;
    while (mission < MISSIONS && !ConstMissionGetClientData(mission)->locationKey)
        ++mission;
    ASSERT_LT(mission, (uint32_t)MISSIONS);
    const uint32_t key = ConstMissionGetClientData(mission)->locationKey;
    m_world.fake.mission = mission;
    m_world.fake.statusKind = 1;
    m_world.fake.mapKind = 0;
    const auto subtitle = [&] {
        unsigned label = 0;
        std::vector<uint16_t> text;
        evtest::IRunInContext([&] {
            label = GmLabelShowMapName(m_parent);
            TArray<char16_t> stored;
            FrameSendMsg(FrameGetChild(label, GM_LABEL_CHILD_SUB), CTLTEXT_MSG_GET_TEXT, 0, (uintptr_t)&stored);
            text.assign(stored.begin(), stored.end());
            while (!text.empty() && text.back() == 0)
                text.pop_back();
        });
        Step();
        return text;
    };
    const auto coded = [](const uint16_t* c) {
        std::vector<uint16_t> v;
        while (*c)
            v.push_back(*c++);
        return v;
    };
    std::vector<uint16_t> expected;
    evtest::IRunInContext([&] { expected = coded(TextEncodeString(23682)); });
    EXPECT_EQ(subtitle(), expected) << "nobody holds it";

    m_world.fake.mapHolders[key] = {u"Wardens", u"WRD"};
    evtest::IRunInContext([&] {
        std::vector<uint16_t> kind = coded(TextEncodeString(23682));
        std::vector<uint16_t> guild = coded(TextEncodeStringArgs(510, 7, u"Wardens", 8, u"WRD", 0));
        kind.push_back(0);
        guild.push_back(0);
        expected = coded(TextEncodeStringArgs(33061, 10, kind.data(), 11, guild.data(), 0));
    });
    const std::vector<uint16_t> held = subtitle();
    EXPECT_EQ(held, expected);
    const unsigned label = FrameGetChild(m_parent, 0);
    ASSERT_NE(label, 0u);
    const Rect outer = FrameGetOuterRect(label), parent = FrameGetClientRect(m_parent);
    EXPECT_FLOAT_EQ(outer.x0, parent.x0);
    EXPECT_FLOAT_EQ(outer.x1, parent.x1);
    EXPECT_FLOAT_EQ(outer.y0, parent.y0);
    EXPECT_FLOAT_EQ(outer.y1, parent.y1);
}

TEST_F(GmHudTimingTest, ANotificationStaysItsReadingTimeAndWaitsForItsParent)
{
    struct Row
    {
        std::u16string text;
        float seconds;
    };
    const Row rows[] = {{std::u16string(20, u'a'), 4}, {std::u16string(80, u'b'), 8}};
    for (const Row& r : rows)
    {
        uitest::s_onNotify = [](const FrameNotifyMsg& n) {
            if (n.notifyId == GM_HUD_NOTIFY_READY)
                *(uint32_t*)n.lparam = 1;
        };
        const uint16_t* text = Coded(r.text);
        const unsigned box = At(GmNotifyTextProc, {100, 100, 600, 160}, 0, (uintptr_t)text, 5);
        ASSERT_NE(box, 0u);
        Step();
        Take();
        Run(r.seconds - 0.3f);
        EXPECT_FLOAT_EQ(Opacity(box), 1) << r.seconds;
        EXPECT_TRUE(Take({"n8"}).empty()) << r.seconds;
        Run(0.5f);
        EXPECT_EQ(Take({"n8"}), (uitest::Log{"n8:5:0"})) << r.seconds;
        Run(1.2f);
        EXPECT_FALSE(FrameIsValid(box));
    }

    // A parent that answers 0 keeps the box invisible until it sends the start message.
    uitest::s_onNotify = nullptr;
    const unsigned box = At(GmNotifyTextProc, {100, 100, 600, 160}, 0, (uintptr_t)Coded(u"held"), 6);
    Run(2);
    EXPECT_EQ(Opacity(box), 0);
    EXPECT_TRUE(FrameIsValid(box));
    evtest::IRunInContext([&] { FrameSendMsg(box, GM_HUD_MSG_START, 0, 0); });
    Step();
    Run(1.2f);
    EXPECT_FLOAT_EQ(Opacity(box), 1);
}

// The HUD holds its notification boxes in a frame queue: the queue answers a box's ready question,
// starts the next box when the shown one leaves, and the boxes show one after another.
TEST_F(GmHudTimingTest, NotificationBoxesInAFrameQueueShowOneAfterAnother)
{
    const UiFrameQueueCreate create = {0, 1};
    const unsigned queue = At(UiFrameQueueProc, {100, 100, 600, 160}, 0, (uintptr_t)&create, 7);
    ASSERT_NE(queue, 0u);
    unsigned boxes[2] = {};
    const uint16_t* texts[2] = {Coded(u"first"), Coded(u"second")};
    evtest::IRunInContext([&] {
        for (unsigned i = 0; i < 2; ++i)
        {
            const UiPlaceItem item = {0, i + 1, GmNotifyTextProc, (uintptr_t)texts[i]};
            FrameSendMsg(queue, UI_QUEUE_MSG_ENQUEUE, (uintptr_t)&item, (uintptr_t)&boxes[i]);
        }
    });
    Step();
    ASSERT_NE(boxes[0], 0u);
    ASSERT_NE(boxes[1], 0u);
    Run(1.2f);
    EXPECT_FLOAT_EQ(Opacity(boxes[0]), 1);
    EXPECT_EQ(Opacity(boxes[1]), 0);
    // Five characters stay the least time, 4 s, then fade out for a second.
    Run(4.5f);
    Run(1.2f);
    EXPECT_FALSE(FrameIsValid(boxes[0]));
    EXPECT_FLOAT_EQ(Opacity(boxes[1]), 1);
    Run(6);
    EXPECT_FALSE(FrameIsValid(boxes[1]));
}

TEST_F(GmHudTimingTest, PerformanceOverlaysShareTheGraphAndTheTimerUntilTheLastCloses)
{
    // The figures' text in a string file of its own (four strings a file here), in a second
    // language (the first's files are set).
    const unsigned file = GM_PERF_TEXT / 4;
    std::vector<std::u16string> names;
    for (unsigned i = 0; i <= file; ++i)
        names.push_back(ProgramPathOf(IStringFile(i)));
    WriteFileBytes(IStringFile(file), strfile::File({strfile::EmptyRecord(), strfile::EmptyRecord(),
                                                     strfile::EmptyRecord(), strfile::RawRecord(u"%num2%|%num1%|%num3%")}));
    std::vector<const char16_t*> pointers;
    for (const std::u16string& name : names)
        pointers.push_back(name.c_str());
    evtest::IRunInContext([&] {
        TextSetLanguageFiles(1, (unsigned)pointers.size(), pointers.data());
        TextSetLanguage(1);
    });
    Step();

    // Made where the interface runs: the shared timer is an event timer of its context.
    unsigned first = 0, second = 0;
    evtest::IRunInContext([&] {
        first = FrameCreate(m_parent, 0, 7, GmPerfProc, 0, nullptr);
        second = FrameCreate(m_parent, 0, 8, GmPerfProc, 0, nullptr);
    });
    Step();
    const HGrPerfGraph graph = GmPerfGetGraph();
    EXPECT_TRUE(graph);

    // The overlays decode on the interface's context: its decodes are pumped there, so a text
    // asked for is in place however slowly the decoding thread runs.
    auto settle = [&] {
        evtest::IRunInContext([] { ctltest::IPumpDecodes(); });
        Step();
    };
    auto run = [&](float seconds) {
        for (unsigned ms = 0; ms < seconds * 1000; ms += 16)
        {
            Step();
            ctltest::IPumpDecodes();
        }
        settle();
    };
    auto text = [](unsigned frame) {
        const char16_t* t = GmPerfGetText(frame);
        return t ? std::u16string(t) : u"(none)";
    };
    // A new text for an overlay (what the timer decodes into it), here a mark the figures replace.
    const uint16_t* dash = Coded(u"-");
    auto mark = [&](unsigned frame) {
        evtest::IRunInContext([frame, dash] { FrameDecodeCodedText(frame, dash, 0); });
        settle();
    };
    auto isFigures = [](const std::u16string& t) { return std::count(t.begin(), t.end(), u'|') == 2; };

    // The figures are written at once, then every second, into both.
    run(0.2f);
    EXPECT_TRUE(isFigures(text(first))) << std::string(text(first).begin(), text(first).end());
    EXPECT_EQ(text(second), text(first));
    for (int second_ = 0; second_ < 2; ++second_)
    {
        // Only the timer writes over the mark: its next tick, or the one after where the tick
        // came while the mark was still being decoded.
        mark(first);
        mark(second);
        run(2.05f);
        EXPECT_TRUE(isFigures(text(first)));
        EXPECT_TRUE(isFigures(text(second)));
    }

    // Closing the first keeps the graph and the timer for the other.
    evtest::IRunInContext([first] { FrameDestroy(first); });
    Step();
    EXPECT_EQ(GmPerfGetGraph(), graph);
    EXPECT_EQ(GmPerfGetText(first), nullptr);
    mark(second);
    run(1.05f);
    EXPECT_TRUE(isFigures(text(second)));

    evtest::IRunInContext([second] {
        FrameDestroy(second);
        TextSetLanguage(0);
    });
    Step();
    EXPECT_FALSE(GmPerfGetGraph());
}

TEST(GmPerfSamples, TheSoundMemoryIsShownInMebibytes)
{
    const uint32_t stats[GM_PERF_SERIES] = {3, 1, 2, 5u << 20, 7};
    float samples[GM_PERF_SERIES] = {};
    GmPerfSoundSamples(stats, samples);
    const float expected[GM_PERF_SERIES] = {3, 1, 2, 5, 7};
    for (unsigned i = 0; i < GM_PERF_SERIES; ++i)
        EXPECT_FLOAT_EQ(samples[i], expected[i]) << i;
}
