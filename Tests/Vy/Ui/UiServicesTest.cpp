// The preferred district of a mission: the last visited district's territory and language, each
// replaced where it cannot be used, and the international districts for missions of type 19 when
// the account may use them.
#include "Tests/Support/GameSession.h"

#include "Base/Rtl/Time.h"
#include "Net/Gc/GcAccount.h"
#include "Net/Gm/Gm.h"
#include "Vy/Const/ConstMission.h"
#include "Vy/Mission/MissionCliLocal.h"
#include "Vy/Pref/Pref.h"
#include "Vy/Ui/UiGame.h"
#include "Vy/Ui/UiStart.h"

#include <gtest/gtest.h>

namespace
{

constexpr unsigned PREF_DISTRICT_LANGUAGE = 3, PREF_DISTRICT_TERRITORY = 4;
constexpr uint32_t MISSION_PLAIN = 1, MISSION_INTERNATIONAL = 10;
constexpr int32_t INTERNATIONAL = GM_TERRITORY_INTERNATIONAL;

TEST(UiGetPreferredDistrict, ReplacesWhatCannotBeUsedAndPrefersInternationalDistricts)
{
    GameSession session({});
    // The session's property context selects the event contexts' clock when an earlier test of
    // the program used them, and no event context runs here to start it: the preferences read the
    // system's clock.
    TimeUseOsClock();
    PrefResetForTests();
    ASSERT_EQ(ConstMissionGetClientData(MISSION_INTERNATIONAL)->mapType, 19u);
    ASSERT_NE(ConstMissionGetClientData(MISSION_PLAIN)->mapType, 19u);
    // Territory 2 offers languages 0, 2, 3, 4, 5, 9 and 10; every other territory only 0.
    const struct
    {
        const char* what;
        int32_t savedTerritory;
        uint32_t savedLanguage;
        uint32_t currentTerritory, accountTerritory, districtLanguage;
        uint32_t mission;
        int32_t territory;
        uint32_t language;
    } cases[] = {
        {"both usable", 2, 3, 0, 0, 0, MISSION_PLAIN, 2, 3},
        {"language not offered: the district's", 2, 1, 0, 0, 4, MISSION_PLAIN, 2, 4},
        {"neither offered: the territory's first", 2, 1, 0, 0, 1, MISSION_PLAIN, 2, 0},
        {"language 11 or more: the district's", 2, 11, 0, 0, 10, MISSION_PLAIN, 2, 10},
        {"no territory: the current one", 9, 5, 2, 0, 0, MISSION_PLAIN, 2, 5},
        {"no current territory either: the account's", 9, 9, 8, 2, 0, MISSION_PLAIN, 2, 9},
        {"international stays", INTERNATIONAL, 0, 0, 0, 0, MISSION_PLAIN, INTERNATIONAL, 0},
        {"type 19 for an account that may go international", 2, 3, 0, 2, 0, MISSION_INTERNATIONAL,
         INTERNATIONAL, 0},
        {"type 19 for an account that may not", 5, 0, 0, 5, 0, MISSION_INTERNATIONAL, 5, 0},
    };
    for (const auto& c : cases)
    {
        PrefSetValueRaw(PREF_DISTRICT_TERRITORY, (uint32_t)c.savedTerritory, 0);
        PrefSetValueRaw(PREF_DISTRICT_LANGUAGE, c.savedLanguage, 0);
        GcAccountData().territory = c.currentTerritory;
        GcAccountData().accountTerritory = c.accountTerritory;
        MissionCliGetContext()->districtLanguage = c.districtLanguage;
        int32_t territory = -100;
        uint32_t language = 100;
        UiGetPreferredDistrict(c.mission, &territory, &language);
        EXPECT_EQ(territory, c.territory) << c.what;
        EXPECT_EQ(language, c.language) << c.what;
    }
    EXPECT_ASSERT(UiGetPreferredDistrict(UI_MISSION_NONE, nullptr, nullptr), "MISSIONS != mission");
}

} // namespace
