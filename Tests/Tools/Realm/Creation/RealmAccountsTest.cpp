// The realm's accounts made by the client's creation request: which addresses it accepts, and an
// account kept with its login hash taking its password (and no other) at a later login, also
// after the store was written and read again, beside an account kept with its digest.
#include "Tests/Support/Realm/RealmAccountCreate.h"
#include "Tests/Support/TestSupport.h"
#include "Tools/Realm/RealmAccounts.h"

#include <gtest/gtest.h>

namespace
{

TEST(RealmAccounts, AddressesTheRealmMakesAccountsFor)
{
    const struct
    {
        const char* name;
        bool plausible;
    } cases[] = {
        {"wren@orrendel.test", true},  {"a@b.c", true},
        {"", false},                    {"wren", false},
        {"@orrendel.test", false},      {"wren@orrendel", false},
        {"wren@.test", false},          {"wren@orrendel.", false},
        {"wren@@orrendel.test", false}, {"wr en@orrendel.test", false},
        {"w@x@orrendel.test", false},   {"wren@orrendel.test\x7f", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Realm::AccountNamePlausible(c.name), c.plausible) << c.name;
    EXPECT_FALSE(Realm::AccountNamePlausible(std::string(60, 'w') + "@o.t"));
}

TEST(RealmAccounts, AMadeAccountTakesItsPasswordAfterTheStoreIsReadAgain)
{
    TempDir dir;
    std::string error;
    Realm::AccountStore store;
    ASSERT_TRUE(store.Load(dir.Path(), &error)) << error;
    store.Ensure("demo@orrendel.test", "orrendel");
    Realm::Account& made = store.CreateHashed("wren@orrendel.test", Realm::AccountLoginHash("wren@orrendel.test", "Feather7"));
    EXPECT_TRUE(store.CheckPassword(made, "Feather7"));
    EXPECT_FALSE(store.CheckPassword(made, "feather7"));
    ASSERT_TRUE(store.Save(&error)) << error;

    Realm::AccountStore next;
    ASSERT_TRUE(next.Load(dir.Path(), &error)) << error;
    const Realm::Account* wren = next.Find("wren@orrendel.test");
    const Realm::Account* demo = next.Find("demo@orrendel.test");
    ASSERT_TRUE(wren && demo);
    EXPECT_TRUE(next.CheckPassword(*wren, "Feather7"));
    EXPECT_FALSE(next.CheckPassword(*wren, ""));
    EXPECT_FALSE(next.CheckPassword(*wren, "orrendel"));
    EXPECT_TRUE(next.CheckPassword(*demo, "orrendel"));
    EXPECT_FALSE(next.CheckPassword(*demo, "Feather7"));
}

} // namespace
