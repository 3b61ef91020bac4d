// The store's promotion over a loopback game session: a player who asks the vendor learns of the
// running sale, which the account client makes the active promotion and announces to the
// interface with its time to the end.
#include "Tests/Tools/Realm/Play/RealmValeFixture.h"

#include "Vy/Account/AcctCli.h"
#include "Vy/Char/CharCli.h"

#include <gtest/gtest.h>

namespace
{

class RealmPromotionTest : public RealmValeFixture
{
protected:
    RealmPromotionTest()
        : RealmValeFixture(ValeContent(730010),
                           {{ACCOUNT_MSG_PROMOTION_ACTIVE,
                             [](uintptr_t w)
                             {
                                 const uint32_t* p = (const uint32_t*)w;
                                 return "promotion " + std::to_string(p[0]) + " to its end " + std::to_string(p[2]);
                             }}},
                           Joined::Nobody)
    {
    }
};

} // namespace

TEST_F(RealmPromotionTest, TheVendorAnnouncesTheThreeDaySaleToWhoeverAsks)
{
    EXPECT_EQ(AccountCliGetActivePromotion(), (uint32_t)ACCOUNT_PROMOTIONS);
    instance.Join(kClient, {u"Aren Vale", 0, 0, 0}, 1);
    const auto promotions = [&]
    {
        std::vector<std::string> found;
        for (const std::string& line : s.Trace())
            if (line.rfind("1000014a ", 0) == 0)
                found.push_back(line);
        return found;
    };
    Serve();
    EXPECT_TRUE(promotions().empty()) << "announced on entering";
    CharCliSendActNpc(Realm::kPlayVendorAgent, 0);
    Serve();
    CharCliSendMsg59(17); // "Is anything on sale?"
    Serve();
    EXPECT_EQ(promotions(), std::vector<std::string>{"1000014a promotion 8 to its end 259200"});
    EXPECT_EQ(AccountCliGetActivePromotion(), 8u);
}
