// The language rules as a table of situations, and the alternate-language key's override on a
// live context.
#include "Vy/Ui/UiLanguage.h"

#include "Tests/Engine/Event/EventTestSupport.h"
#include "Tests/Support/GameClients.h"

#include "Engine/Frame/Frame.h"
#include "Engine/Text/Text.h"
#include "Vy/Pref/Pref.h"
#include "Vy/Ui/UiGame.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{

// One row: who asks in which situation, for which language and use, and the answer expected.
struct IRuleCase
{
    const char* name;
    UiLanguageSituation situation;
    uint32_t language;
    unsigned use;
    bool allowed;
    // Stays 0 when the choice is allowed, but also when it is refused before login, so 0 alone
    // does not mean allowed.
    uint32_t reason;
};

constexpr unsigned TEXT = UI_LANGUAGE_USE_TEXT;
constexpr unsigned AUDIO = UI_LANGUAGE_USE_AUDIO;

} // namespace

TEST(UiLanguageRules, WhoMayChooseWhichLanguage)
{
    // The fields are the interface state, the installation's territory, the account's territory
    // and whether the player is a game master.
    const UiLanguageSituation login5 = {UI_STATE_PREGAME_LOGIN, 5, 0, false};
    // The two territories differ on purpose: the rows allowed here follow the installation's 0,
    // not the account's 5.
    const UiLanguageSituation none0 = {UI_STATE_NONE, 0, 5, false};
    const UiLanguageSituation select6 = {UI_STATE_PREGAME_CHAR_SELECT, 0, 6, false};
    // The reverse pair: after login the account's 1 decides and the installation's 5 is passed
    // over, so text 17 is allowed and text 7 refused.
    const UiLanguageSituation game1 = {UI_STATE_GAME, 5, 1, false};
    // The flag lifts the territory rule, as text 3 shows, but not availability: audio 8 is still
    // refused with reason 2.
    const UiLanguageSituation gm5 = {UI_STATE_PREGAME_CHAR_SELECT, 5, 5, true};
    const UiLanguageSituation store = {UI_STATE_STORE, 0, 0, false};
    const UiLanguageSituation storeGm = {UI_STATE_STORE, 0, 0, true};
    const IRuleCase cases[] = {
        // Before login the installation's territory decides, without a reason.
        {"login, territory 5: text 7", login5, 7, TEXT, true, 0},
        {"login, territory 5: text 0", login5, 0, TEXT, false, 0},
        {"login, territory 5: audio 0", login5, 0, AUDIO, true, 0},
        {"login, territory 5: audio 7", login5, 7, AUDIO, true, 0},
        {"login, territory 5: audio 1", login5, 1, AUDIO, false, 0},
        {"no interface, territory 0: text 7", none0, 7, TEXT, true, 0},
        {"no interface, territory 0: text 3", none0, 3, TEXT, true, 0},
        // Availability comes first, everywhere.
        {"language 18", none0, 18, TEXT, false, 2},
        {"a preference's stray number", game1, 100, TEXT, false, 2},
        {"audio 6 has no voice", game1, 6, AUDIO, false, 2},
        {"game master: audio 8 has no voice", gm5, 8, AUDIO, false, 2},
        // After login.
        {"game master in territory 5: text 3", gm5, 3, TEXT, true, 0},
        {"account territory 6: text 7", select6, 7, TEXT, true, 0},
        {"account territory 6: text 0", select6, 0, TEXT, false, 4},
        {"account territory 6: audio 0", select6, 0, AUDIO, true, 0},
        {"account territory 6: audio 2", select6, 2, AUDIO, false, 4},
        {"account territory 1: text 7", game1, 7, TEXT, false, 1},
        {"account territory 1: text 17", game1, 17, TEXT, true, 0},
        {"account territory 1: audio 5", game1, 5, AUDIO, true, 0},
        {"store: text 11", store, 11, TEXT, false, 3},
        {"store: text 6", store, 6, TEXT, false, 3},
        {"store: text 10", store, 10, TEXT, true, 0},
        {"store: text 7 falls to the territory", store, 7, TEXT, false, 1},
        {"store, game master: text 6", storeGm, 6, TEXT, true, 0},
    };
    for (const IRuleCase& c : cases)
    {
        // No row expects 99, so a check that leaves the reason unwritten fails even where 0 is
        // expected.
        uint32_t reason = 99;
        EXPECT_EQ(UiLanguageCheck(c.language, c.use, c.situation, &reason), c.allowed) << c.name;
        EXPECT_EQ(reason, c.reason) << c.name;
    }
    EXPECT_TRUE(UiLanguageIsRestricted(7));
    EXPECT_FALSE(UiLanguageIsRestricted(0));
}

namespace
{

// Passed to EventCreateContext in place of the plain evtest handler, which it still calls first;
// the frames and preferences the language code works with are then set up on top.
void IStartInterface(const EventHandlerHdr* hdr, const void* data)
{
    evtest::ICreateHandler(hdr, data);
    FrameInitializeForTests(640, 480);
    PrefResetForTests();
}

// The running client's situation on a live context: no Game frame (state none) and territory 0,
// so every language that exists may be chosen.
class UiLanguageTest : public evtest::EventFixture
{
protected:
    void SetUp() override
    {
        EventFixture::SetUp();
        GameClientsRegisterOnce();
        UiLanguageResetForTests();
        evtest::s_context = EventCreateContext(IStartInterface, 0, nullptr, nullptr);
        Schedule();
    }

    void TearDown() override
    {
        // The language state is reset inside the context, while the frames still exist; the frames
        // and then the base fixture go after it, the reverse of the setup.
        evtest::IRunInContext([] { UiLanguageResetForTests(); });
        Schedule();
        FrameShutdown();
        EventFixture::TearDown();
    }

    // Runs the steps inside the context.
    void Run(std::function<void()> steps)
    {
        // A failed ASSERT or a skip in the steps returns from the lambda only, so the Schedule
        // below and TearDown still run.
        evtest::IRunInContext(std::move(steps));
        Schedule();
    }
};

} // namespace

TEST_F(UiLanguageTest, TheAlternateKeyShowsLanguage0UntilReleased)
{
    Run([] {
        uint32_t reason = 0;
        ASSERT_EQ(UiLanguageSet(3, TEXT, &reason), 1);
        EXPECT_EQ(TextGetLanguage(), 3u);
        EXPECT_EQ(PrefGetValue(10), 3u); // the Language preference
        // A stray number (a hand-edited preference) is refused, not asserted on.
        EXPECT_EQ(UiLanguageSet(40, TEXT, &reason), 0);
        // The same reason as for language 18 in the rule table: no such language.
        EXPECT_EQ(reason, 2u);
        EXPECT_EQ(UiLanguageGet(TEXT), 3u);

        UiLanguageToggleAlternate();
        EXPECT_EQ(UiLanguageGetShown(TEXT), 0u);
        EXPECT_EQ(TextGetLanguage(), 0u);
        // The override changes what is shown, not what was chosen, and so Restore has a language
        // to return to.
        EXPECT_EQ(UiLanguageGet(TEXT), 3u);
        UiLanguageRestore();
        EXPECT_EQ(UiLanguageGetShown(TEXT), 3u);
        EXPECT_EQ(TextGetLanguage(), 3u);

        // An override shows the primary language, or the alternate one when the primary shows.
        UiLanguageSetOverride(3, 4, TEXT);
        // Language 3 already shows, so asking for 3 again gives the alternate, 4.
        EXPECT_EQ(UiLanguageGetShown(TEXT), 4u);
        UiLanguageRestore();
        UiLanguageSetOverride(2, 4, AUDIO);
        // Audio still has language 0, not the primary 2, so here the primary is shown; the choice
        // below stays 0.
        EXPECT_EQ(UiLanguageGetShown(AUDIO), 2u);
        EXPECT_EQ(UiLanguageGet(AUDIO), 0u);
    });
}

TEST_F(UiLanguageTest, TogglingWhileLanguage0ShowsAndTheAlternateIs0DoesNothing)
{
    Run([] {
        ASSERT_EQ(UiLanguageSet(0, TEXT, nullptr), 1);
        // The alternate depends on the system's language, and the case needs it equal to the
        // chosen 0.
        if (UiLanguageGetAlternate() != 0)
            GTEST_SKIP() << "the system's language is not language 0";
        // Both sides of the toggle are language 0, so there is nothing to switch to.
        UiLanguageToggleAlternate();
        EXPECT_EQ(UiLanguageGetShown(TEXT), 0u);
        EXPECT_EQ(TextGetLanguage(), 0u);
    });
}
