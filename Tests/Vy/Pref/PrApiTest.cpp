#include "Tests/Support/TestSupport.h"
#include "Vy/Pref/PrConst.h"
#include "Vy/Pref/Pref.h"

#include <string>

namespace
{

TEST(PrefStore, RawSettersStoreOnlyRealChangesAndMarkTheRowsLocation)
{
    PrefStoreReset();
    PrefSetFlagRaw(11, 1, 1); // a character flag, saved
    EXPECT_TRUE(PrefIsDirty(PREF_LOCATION_CHAR));
    EXPECT_FALSE(PrefIsDirty(PREF_LOCATION_ACCT));
    PrefClearDirty(PREF_LOCATION_CHAR);
    PrefSetFlagRaw(11, 5, 1); // 5 is as true as 1: no change
    EXPECT_EQ(PrefGetFlag(11), 1u);
    EXPECT_FALSE(PrefIsDirty(PREF_LOCATION_CHAR));
    PrefSetFlagRaw(12, 1, 0); // unsaved change
    EXPECT_FALSE(PrefIsDirty(PREF_LOCATION_CHAR));

    PrefSetValueRaw(36, 120, 1); // CameraFov, local: clamped to 50
    EXPECT_EQ(PrefGetValue(36), 50u);
    EXPECT_TRUE(PrefIsDirty(PREF_LOCATION_LOCAL));

    PrefSetEnumIndex(6, 9, 0); // outside the table: index 0
    EXPECT_EQ(PrefGetEnumIndex(6), 0u);
    PrefSetEnumIndex(6, 5, 0);
    EXPECT_EQ(PrefGetEnumIndex(6), 5u);

    PrefSetWindowRaw(3, {3, 10.2f, 0, 0, 0}, 1);
    EXPECT_TRUE(PrefIsDirty(PREF_LOCATION_ACCT));
    PrefClearDirty(PREF_LOCATION_ACCT);
    PrefSetWindowRaw(3, {3, 9.8f, 0.3f, 0, 0}, 1); // equal after rounding
    EXPECT_FALSE(PrefIsDirty(PREF_LOCATION_ACCT));
    PrefWindow window;
    PrefWindowGetDefault(3, &window);
    EXPECT_EQ(window.flags, 3u); // open by default
    PrefWindowGetDefault(54, &window);
    EXPECT_EQ(window.flags, 2u);
}

TEST(PrefStore, StringsKeepAtMost254CharactersAndCompareAsTheRowSays)
{
    PrefStoreReset();
    const std::u16string text(255, u'q');
    PrefSetStringRaw(2, text.c_str(), 0);
    EXPECT_EQ(std::u16string(PrefGetString(2)), text.substr(0, 254));
    PrefSetStringRaw(0, u"Ann@Example.com", 1); // Email: without case
    PrefClearDirty(PREF_LOCATION_LOCAL);
    PrefSetStringRaw(0, u"ann@example.com", 1);
    EXPECT_FALSE(PrefIsDirty(PREF_LOCATION_LOCAL));
    EXPECT_EQ(std::u16string(PrefGetString(0)), u"Ann@Example.com");
    PrefSetStringRaw(2, u"Name", 1); // SecurityCharacterName: with case
    PrefSetStringRaw(2, u"name", 1);
    EXPECT_EQ(std::u16string(PrefGetString(2)), u"name");
    EXPECT_ASSERT(PrefSetStringRaw(0, nullptr, 0), "string");
}

} // namespace
