/*
 * Exercises the preference store, first by calling it directly and then through its delayed
 * saving. The store outlives a single test, so tests that change it begin with PrefResetForTests.
 * In the saving tests a change marks its location dirty and starts a wait, after which a record
 * goes to the send procedure, which the fixture replaces with one that notes or refuses it. Those
 * tests make their store calls inside the event context and move its clock by hand, so sends can
 * be checked against exact times.
 */
#include "Tests/Engine/Event/EventTestSupport.h"
#include "Engine/Frame/Frame.h"
#include "Tests/Support/TestSupport.h"
#include "Vy/Const/ConstKey.h"
#include "Vy/Pref/PrConst.h"
#include "Vy/Pref/PrData.h"
#include "Vy/Pref/Pref.h"

#include <string>
#include <vector>

namespace
{

using evtest::IRunInContext;
using evtest::s_ms;

TEST(PrefStore, RawSettersStoreOnlyRealChanges)
{
    PrefResetForTests();
    PrefSetFlagRaw(11, 1, 0);
    PrefSetFlagRaw(11, 5, 0); // as true as 1: no change, the stored value stays
    EXPECT_EQ(PrefGetFlag(11), 1u);
    PrefSetValueRaw(36, 120, 0); // CameraFov: clamped to 50
    EXPECT_EQ(PrefGetValue(36), 50u);
    PrefSetEnumIndex(6, 9, 0); // outside the table: index 0
    EXPECT_EQ(PrefGetEnumIndex(6), 0u);
    PrefSetEnumIndex(6, 5, 0);
    // The getter returns the table's entry, not the index: index 5 holds 4 here.
    EXPECT_EQ(PrefGetEnum(6), 4u);
    // The raw calls above changed values yet left both locations clean, unlike PrefSetFlag in the
    // saving tests.
    EXPECT_FALSE(PrefIsDirty(PREF_LOCATION_CHAR));
    EXPECT_FALSE(PrefIsDirty(PREF_LOCATION_LOCAL));

    PrefWindow window;
    PrefWindowGetDefault(3, &window);
    EXPECT_EQ(window.flags, 3u); // open by default
    PrefWindowGetDefault(54, &window);
    EXPECT_EQ(window.flags, 2u);
    EXPECT_TRUE(PrefWindowIsDefault(3));
    PrefSetWindowRaw(3, {3, 0.4f, -0.4f, 0, 0}, 0); // equal after rounding
    EXPECT_TRUE(PrefWindowIsDefault(3));
    // 0x43 is the default 3 plus bit 6. Bit 0 still makes the window open, and the added bit alone
    // makes it differ from the default.
    PrefSetWindowRaw(3, {0x43, 0, 0, 0, 0}, 0);
    EXPECT_TRUE(PrefWindowIsOpen(3));
    EXPECT_TRUE(PrefWindowGetFlag6(3));
    EXPECT_FALSE(PrefWindowIsDefault(3));
}

TEST(PrefStore, StringsKeepAtMost254CharactersAndCompareAsTheRowSays)
{
    PrefResetForTests();
    // One character over the limit: the text is cut to 254, not refused.
    const std::u16string text(255, u'q');
    PrefSetStringRaw(2, text.c_str(), 0);
    EXPECT_EQ(std::u16string(PrefGetString(2)), text.substr(0, 254));
    PrefSetStringRaw(0, u"Ann@Example.com", 0); // Email: without case
    // Differs only in case, so it counts as no change and the first spelling stays. Preference 2
    // below takes the new spelling.
    PrefSetStringRaw(0, u"ann@example.com", 0);
    EXPECT_EQ(std::u16string(PrefGetString(0)), u"Ann@Example.com");
    PrefSetStringRaw(2, u"Name", 0); // SecurityCharacterName: with case
    PrefSetStringRaw(2, u"name", 0);
    EXPECT_EQ(std::u16string(PrefGetString(2)), u"name");
    EXPECT_ASSERT(PrefSetStringRaw(0, nullptr, 0), "string");
}

TEST(PrefStore, GuessesGraphicsFromTheAdapter)
{
    struct Case
    {
        uint32_t caps;
        uint64_t mib;
        uint32_t level1, level2;
        PrefGraphics expected; // extra1, postProcess, extra2, reflections, shadow, terrain, textureLod
    };
    // Rows 2 and 3 differ only in level1, which moves terrain from 2 to 1. In the four rows with
    // 0x8000, reflections comes out as level2 plus one: 2, 3, 3 and 1.
    const Case cases[] = {
        {0, 8, 0, 0, {0, 0, 0, 0, 1, 1, 2}},                          // no shaders, 8 MiB
        {0x100, 16, 1, 0, {0, 0, 0, 0, 1, 2, 1}},                     // 16 MiB: terrain 2
        {0x100, 16, 0, 0, {0, 0, 0, 0, 1, 1, 1}},                     // both levels 0
        {0x100 | 0x8000, 33, 1, 1, {0, 0, 0, 2, 2, 3, 0}},            // above 32 MiB
        {0x100 | 0x8000 | 0x2000000, 64, 1, 2, {0, 1, 0, 3, 2, 3, 0}}, // post-processing
        {0x100 | 0x8000 | 0x2000000 | 0x440000, 128, 2, 2, {1, 1, 1, 3, 2, 3, 0}},
        {0x100 | 0x8000 | 0x2000000 | 0x40000, 128, 2, 0, {1, 1, 0, 1, 1, 3, 0}},
    };
    for (const Case& c : cases)
    {
        PrefGraphics g;
        // The function takes bytes, so 8 MiB is passed as 8388608. The field has 64 bits so that
        // the shift would not wrap for 4096 MiB or more.
        PrefGuessGraphics(c.caps, c.mib << 20, c.level1, c.level2, &g);
        const PrefGraphics& e = c.expected;
        // Comparing whole vectors makes a failure print all seven settings at once, followed by
        // the row's caps and memory size.
        EXPECT_EQ(std::vector<uint32_t>({g.extra1, g.postProcess, g.extra2, g.reflections, g.shadow, g.terrain,
                                         g.textureLod}),
                  std::vector<uint32_t>({e.extra1, e.postProcess, e.extra2, e.reflections, e.shadow, e.terrain,
                                         e.textureLod}))
            << std::hex << c.caps << " " << std::dec << c.mib;
    }
}

TEST(PrefStore, ChatFilterAndPostProcessing)
{
    PrefResetForTests();
    EXPECT_EQ(PrefGetChatFilterLevel(), 1u);
    PrefSetFlagRaw(3, 1, 0);
    EXPECT_EQ(PrefGetChatFilterLevel(), 0u);
    // Flag 3 is still set here, so this also shows that flag 2 wins over it. The territories below
    // win over both.
    PrefSetFlagRaw(2, 1, 0);
    EXPECT_EQ(PrefGetChatFilterLevel(), 2u);
    for (uint32_t territory : {5u, 6u})
    {
        // Static, so the lambda can read it without a capture; a lambda with captures would not
        // convert to a plain function pointer.
        static uint32_t s_territory;
        s_territory = territory;
        PrefSetTerritoryProc([] { return s_territory; });
        EXPECT_EQ(PrefGetChatFilterLevel(), 3u);
    }
    // Without this the procedure would stay installed and go on answering 6, the loop's last
    // territory.
    PrefSetTerritoryProc(nullptr);
    EXPECT_EQ(PrefGetPostProcessFlags(), 0x1Du);
    PrefSetFlagRaw(99, 1, 0);
    PrefSetFlagRaw(100, 1, 0);
    EXPECT_EQ(PrefGetPostProcessFlags(), 0x1Du | 0x20 | 0x40);
    // Adds the one bit still absent: 0x1D with 0x20 and 0x40 is 0x7D, and 0x02 makes it 0x7F.
    PrefSetFlagRaw(98, 1, 0);
    EXPECT_EQ(PrefGetPostProcessFlags(), 0x7Fu);
}

TEST(PrefStore, CallerErrorsAreAssertions)
{
    PrefResetForTests();
    // This setter asserts when clamping would alter the value, whereas PrefSetValueRaw quietly
    // clamped 120 to 50 in the first test.
    EXPECT_ASSERT(PrefSetValue(27, 101), "clampedValue == clientValue"); // VolMusic is checked
    EXPECT_ASSERT(PrefSetKeyMap(3, ConstKeyGetDefaultBindings()), "count == KEYS");
    // Data without a length is the error. A null pointer with length 0 is accepted, as the
    // PrefLoadCharacter calls below show.
    EXPECT_ASSERT(PrefLoadAccount(0, "x"), "bytes || !data");
    EXPECT_ASSERT(PrefScheduleFlush(3, 0), "location < PREF_LOCATION_COUNT");
    EXPECT_ASSERT(PrefScheduleFlush(0, 2), "volatility < arrsize(s_delay)");
}

// One broadcast as the frame received it. For a window, value is a pointer to a PrefWindow, so
// equality would compare addresses, not contents; the test reads such entries field by field.
struct PrefMsg
{
    uint32_t id;
    uintptr_t pref;
    uintptr_t value;
    bool operator==(const PrefMsg&) const = default;
};
std::vector<PrefMsg> s_msgs;

uintptr_t IRecordProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    // The range test relies on the four change messages having ids that lie between these two.
    // Everything, recorded or not, still goes on to FrameDefProc.
    if (hdr.msgId >= PREF_MSG_ENUM_CHANGED && hdr.msgId <= PREF_MSG_WINDOW_CHANGED)
        s_msgs.push_back({hdr.msgId, wparam, lparam});
    return FrameDefProc(hdr, wparam, lparam);
}

TEST(PrefStore, ChangesOfFlagsEnumerationsAndWindowsAreBroadcast)
{
    PrefResetForTests();
    FrameInitializeForTests(640, 480);
    const unsigned frame = FrameCreate(0, 0, 1, IRecordProc, 0, nullptr);
    for (uint32_t id : {PREF_MSG_ENUM_CHANGED, PREF_MSG_FLAG_CHANGED, PREF_MSG_VALUE_CHANGED, PREF_MSG_WINDOW_CHANGED})
        FrameRegisterMsg(frame, id);
    s_msgs.clear();
    PrefSetFlagRaw(20, 1, 0);
    PrefSetFlagRaw(20, 7, 0); // no change of truth: no message
    PrefSetEnumIndex(1, 3, 0);
    PrefSetEnumIndex(1, 3, 0);
    PrefSetStringRaw(0, u"x", 0); // strings send none
    PrefSetValueRaw(1, 9, 0);     // nor raw values
    const std::vector<PrefMsg> expected = {
        {PREF_MSG_FLAG_CHANGED, 20, 1},
        {PREF_MSG_ENUM_CHANGED, 1, 3},
    };
    EXPECT_EQ(s_msgs, expected);
    s_msgs.clear();
    PrefSetWindowRaw(96, {0x41, 1, 2, 3, 4}, 0);
    PrefLoadCharacter(0, nullptr); // closes the character's window first
    // One message for setting the window and one for closing it. Closing clears only bit 0, so
    // 0x41 becomes 0x40 and bit 6 survives.
    ASSERT_EQ(s_msgs.size(), 2u);
    EXPECT_EQ(s_msgs[1].id, PREF_MSG_WINDOW_CHANGED);
    EXPECT_EQ(s_msgs[1].pref, 96u);
    EXPECT_EQ(((const PrefWindow*)s_msgs[1].value)->flags, 0x40u);
    FrameShutdown();
}

// Saves on the client context's clock: sends are recorded with the time they happen.
class PrefSave : public evtest::EventFixture
{
protected:
    struct Sent
    {
        unsigned location;
        uint32_t ms;
        std::vector<uint8_t> record;
    };
    // Static because the send procedure is a lambda without captures and cannot reach the fixture
    // object. SetUp must therefore clear both members, or one test's sends would show up in the
    // next.
    static inline std::vector<Sent> s_sent;
    static inline int s_refusals;

    void SetUp() override
    {
        EventFixture::SetUp();
        s_sent.clear();
        s_refusals = 0;
        PrefResetForTests();
        // Returning 0 refuses the record and 1 accepts it. Each refusal uses up one of s_refusals,
        // and an accepted record is copied so that a test can examine it later.
        PrefDataSetSendProc([](unsigned location, const uint8_t* record, unsigned bytes)
                            {
                                if (s_refusals > 0)
                                {
                                    --s_refusals;
                                    return 0;
                                }
                                s_sent.push_back({location, s_ms, std::vector<uint8_t>(record, record + bytes)});
                                return 1;
                            });
        CreateLive();
        Schedule();
    }

    void TearDown() override
    {
        EventFixture::TearDown();
        PrefDataSetSendProc(nullptr);
    }

    // Runs fn inside the context now, then advances the clock by ms in 100 ms runs.
    void At(std::function<void()> fn) { IRunInContext(std::move(fn)), Schedule(); }
    // Short steps keep the recorded send times close to when a wait ran out. A time that is not a
    // multiple of 100 is rounded up: 250 runs three steps.
    void Pass(uint32_t ms)
    {
        for (uint32_t done = 0; done < ms; done += 100)
            ScheduleAfter(100);
    }
};

TEST_F(PrefSave, ChangesOfALocationAreSavedOnceThreeSecondsAfterTheFirst)
{
    const uint32_t start = s_ms;
    At([] { PrefSetFlag(23, 1); });
    Pass(1000);
    At([] { PrefSetFlag(24, 0); });
    // Now at 2800 ms, just short of the wait. The next 400 reach 3200, enough only if the change
    // made at 1000 did not restart the wait, which would then end at 4000.
    Pass(1800);
    EXPECT_TRUE(s_sent.empty());
    Pass(400);
    ASSERT_EQ(s_sent.size(), 1u);
    EXPECT_EQ(s_sent[0].location, (unsigned)PREF_LOCATION_ACCT);
    EXPECT_GE(s_sent[0].ms - start, 3000u);
    EXPECT_LE(s_sent[0].ms - start, 3200u);
    bool dirty = true;
    At([&] { dirty = PrefIsDirty(PREF_LOCATION_ACCT); });
    EXPECT_FALSE(dirty);
    Pass(5000);
    EXPECT_EQ(s_sent.size(), 1u);
}

TEST_F(PrefSave, AnOrdinaryChangeShortensTheWaitOfAWindowChange)
{
    const uint32_t start = s_ms;
    At([] { PrefWindowSetOpen(54, 1); });
    Pass(10000);
    EXPECT_TRUE(s_sent.empty());
    At([] { PrefSetFlag(23, 1); }); // its 3 s, counted from the window change, are over
    // One step is enough, since 10 s have already passed since the window change. A wait counted
    // from the flag change would need another 3 s.
    Pass(100);
    ASSERT_EQ(s_sent.size(), 1u);
    EXPECT_LE(s_sent[0].ms - start, 10200u);

    // Windows alone wait 30 s.
    const uint32_t second = s_ms;
    At([] { PrefWindowSetOpen(54, 0); });
    Pass(29000);
    EXPECT_EQ(s_sent.size(), 1u);
    Pass(1200);
    ASSERT_EQ(s_sent.size(), 2u);
    EXPECT_GE(s_sent[1].ms - second, 30000u);
}

TEST_F(PrefSave, ASendTheServersRefuseIsTriedAgainWhileDirty)
{
    s_refusals = 2;
    At([] { PrefSetFlag(11, 1); }); // character
    Pass(3100);
    EXPECT_TRUE(s_sent.empty());
    // Brings the total to 9200 ms, room for three waits of 3 s: two refused attempts and the one
    // that succeeds.
    Pass(6100);
    ASSERT_EQ(s_sent.size(), 1u);
    EXPECT_EQ(s_sent[0].location, (unsigned)PREF_LOCATION_CHAR);
    // The record sent holds the change.
    std::vector<uint8_t> record = s_sent[0].record;
    bool flag = false;
    At([&]
       {
           // The reset puts the flag back to its default, so reading it as set afterwards proves
           // that the value came from the record.
           PrefResetForTests();
           PrefLoadCharacter((unsigned)record.size(), record.data());
           flag = PrefGetFlag(11);
       });
    EXPECT_TRUE(flag);
}

TEST_F(PrefSave, LogoutDropsUnsavedServerChangesAndRestoresDefaults)
{
    At([]
       {
           PrefSetFlag(23, 0); // default 1
           PrefSetValue(29, 5);
           PrefWindowSetOpen(0, 0);
           PrefWindowSetOpen(96, 1);
       });
    bool ok = false;
    At([&]
       {
           PrefResetServerPrefs();
           ok = PrefGetFlag(23) == 1 && PrefGetValue(29) == 0 && PrefWindowIsDefault(0) && PrefWindowIsDefault(96) &&
                !PrefIsDirty(PREF_LOCATION_ACCT) && !PrefIsDirty(PREF_LOCATION_CHAR);
       });
    EXPECT_TRUE(ok);
    // Longer than both the 3 s and the 30 s wait, so a save left pending by the dropped changes
    // would have shown up.
    Pass(40000);
    EXPECT_TRUE(s_sent.empty());
    // Loading a character closes its window first.
    At([&]
       {
           PrefWindowSetOpen(96, 1);
           PrefLoadCharacter(0, nullptr);
           ok = !PrefWindowIsOpen(96);
       });
    EXPECT_TRUE(ok);
}

} // namespace
