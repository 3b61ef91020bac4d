// The language rules as a table of situations.
#include "Vy/Ui/UiLanguage.h"

#include "Vy/Ui/UiGame.h"

#include <gtest/gtest.h>

namespace
{

struct IRuleCase
{
    const char* name;
    UiLanguageSituation situation;
    uint32_t language;
    unsigned use;
    bool allowed;
    uint32_t reason;
};

constexpr unsigned TEXT = UI_LANGUAGE_USE_TEXT;
constexpr unsigned AUDIO = UI_LANGUAGE_USE_AUDIO;

} // namespace

TEST(UiLanguageRules, WhoMayChooseWhichLanguage)
{
    const UiLanguageSituation login5 = {UI_STATE_PREGAME_LOGIN, 5, 0, false};
    const UiLanguageSituation none0 = {UI_STATE_NONE, 0, 5, false};
    const UiLanguageSituation select6 = {UI_STATE_PREGAME_CHAR_SELECT, 0, 6, false};
    const UiLanguageSituation game1 = {UI_STATE_GAME, 5, 1, false};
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
        uint32_t reason = 99;
        EXPECT_EQ(UiLanguageCheck(c.language, c.use, c.situation, &reason), c.allowed) << c.name;
        EXPECT_EQ(reason, c.reason) << c.name;
    }
    EXPECT_TRUE(UiLanguageIsRestricted(7));
    EXPECT_FALSE(UiLanguageIsRestricted(0));
}
