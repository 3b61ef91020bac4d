// The vendor's unlocks over a loopback game session: the unlock answer opens the hero, component
// and skill pages with the hero offers; the skill page's words ask for the catalogue and unlock a
// skill (the account's skill unlock first, then 1000 points); a component is unlocked by a trade
// and replaced by its unlocked form; heroes and skills the realm does not offer, and too few
// points, fail. The trainer teaches a skill for a point and gold by the skills already bought.
#include "Tests/Tools/Realm/Play/RealmValeFixture.h"

#include "Vy/Account/AcctCli.h"
#include "Vy/Char/CharCli.h"
#include "Vy/Item/ItemCli.h"
#include "Vy/Mission/MissionCli.h"

#include <gtest/gtest.h>

namespace
{

std::string IIds(const uintptr_t* count, const uintptr_t* ids)
{
    std::string line;
    for (uintptr_t n = 0; n < *count; ++n)
        line += " " + std::to_string(((const uint32_t*)*ids)[n]);
    return line;
}

class RealmUnlockTest : public RealmValeFixture
{
protected:
    // The vale's monster figure, which the heroes show.
    static Realm::PlayContent WithMonster(Realm::PlayContent content)
    {
        content.monsterModel = 916700;
        return content;
    }

    explicit RealmUnlockTest(Joined joined = Joined::ClientOnly)
        : RealmValeFixture(
              WithMonster(ValeContent(730010)),
              {{CHAR_MSG_DIALOG,
                [](uintptr_t w)
                {
                    // The trainer's offer: its skills, "+" for a marked one.
                    const uintptr_t* p = (const uintptr_t*)w;
                    std::string line = "service " + std::to_string(p[0]);
                    for (uintptr_t n = 0; p[0] == CHAR_TRANSACTION_LEARN_SKILL && n < p[4]; ++n)
                    {
                        const uint32_t* pair = (const uint32_t*)p[5] + 2 * n;
                        line += " " + std::to_string(pair[0]) + (pair[1] ? "+" : "");
                    }
                    return line;
                }},
               {CHAR_MSG_SKILL_COPY_ADDED, [](uintptr_t w) { return "learned " + std::to_string(((const uint32_t*)w)[0]); }},
               {CHAR_MSG_HERO_OFFERS,
                [](uintptr_t w)
                {
                    const uintptr_t* p = (const uintptr_t*)w;
                    std::string line = "heroes " + std::to_string(p[0]);
                    for (uintptr_t n = 0; n < p[1]; ++n)
                    {
                        const CharHeroData& h = ((const CharHeroData*)p[2])[n];
                        // A hero without a model file to show is marked "?".
                        line += " " + std::to_string(h.hero) + (h.flags & 2 ? "+" : "") + (h.value2 ? "" : "?");
                    }
                    return line;
                }},
               {CHAR_MSG_SKILL_UNLOCK_LISTS,
                [](uintptr_t w)
                {
                    const uintptr_t* p = (const uintptr_t*)w;
                    return "skills " + std::to_string(p[0]) + " unlocked" + IIds(p + 1, p + 2) + " others" +
                           IIds(p + 3, p + 4);
                }},
               {CHAR_MSG_LIST,
                [](uintptr_t w)
                {
                    const uintptr_t* p = (const uintptr_t*)w;
                    return "list " + std::to_string(p[0]) + IIds(p + 1, p + 2);
                }},
               {CHAR_MSG_UNLOCK_ITEM,
                [](uintptr_t w)
                {
                    const uint32_t* p = (const uint32_t*)w;
                    return "replaced " + std::to_string(p[1]) + " " + std::to_string(p[2]);
                }},
               {ACCOUNT_MSG_SKILL_SET, [](uintptr_t w) { return "account skill " + std::to_string(((const uint32_t*)w)[0]); }},
               {CHAR_MSG_DIALOG_VALUE,
                [](uintptr_t w)
                {
                    const uint32_t* p = (const uint32_t*)w;
                    return "failed " + std::to_string(p[0]) + " " + std::to_string(p[1]);
                }},
               {CHAR_MSG_DIALOG_KIND, [](uintptr_t w) { return "done " + std::to_string(((const uint32_t*)w)[0]); }},
               {ITEM_MSG_SKILL_TOME,
                [](uintptr_t w)
                {
                    const uint32_t* p = (const uint32_t*)w;
                    return "tome " + std::to_string(p[0]) + " " + std::to_string(p[1]) + " " + std::to_string(p[2]);
                }},
               {ITEM_MSG_REMOVE, [](uintptr_t w) { return "gone " + std::to_string(((const uint32_t*)w)[1]); }}},
              joined)
    {
    }

    std::vector<std::string> Serve()
    {
        return ServeLines({"service", "heroes", "skills", "list", "replaced", "account", "failed", "done", "learned",
                           "tome", "gone"});
    }
};

// The player enters with its appearance word's profession 1 (an appearance of 0 would give 0).
class RealmTomeTest : public RealmUnlockTest
{
protected:
    static constexpr uint32_t kPrimary = 1;

    RealmTomeTest() : RealmUnlockTest(Joined::Nobody)
    {
        instance.Join(kClient, {u"Aren Vale", 0, kPrimary << 20, 0}, 1);
        s.Sent();
        s.Trace();
    }
};

// A request word of the unlock pages: the service in the top byte.
uint32_t VnWord(uint32_t service, uint32_t value)
{
    return service << 24 | value;
}

} // namespace

TEST_F(RealmUnlockTest, SkillsComponentsAndHeroesAreUnlockedForPointsOrAnAccountUnlock)
{
    CharCliSendMsg59(8); // "I would unlock heroes, skills and upgrades."
    EXPECT_EQ(Serve(), (std::vector<std::string>{"service 14", "service 15", "service 16", "heroes 14 1 2 3+"}));
    EXPECT_EQ(AccountCliGetFeatureAvailable(44), 1u);
    const uint32_t points = CharCliGetStat(11);

    // The catalogue, then two skills: the first with the account's skill unlock, the second for
    // 1000 points; a skill the realm does not teach, and one already unlocked, fail.
    CharCliSendMsg59(VnWord(16, 3 << 16));
    EXPECT_EQ(Serve(), (std::vector<std::string>{"skills 16 unlocked others 1116 978 979 2962 330 20 505 2637 168"}));
    CharCliSendMsg59(VnWord(16, 978));
    EXPECT_EQ(Serve(), (std::vector<std::string>{"account skill 978", "done 16"}));
    EXPECT_EQ(AccountCliGetFeatureAvailable(44), 0u);
    EXPECT_EQ(CharCliGetStat(11), points);
    CharCliSendMsg59(VnWord(16, 979));
    EXPECT_EQ(Serve(), (std::vector<std::string>{"account skill 979", "done 16"}));
    EXPECT_EQ(CharCliGetStat(11), points - 1000);
    CharCliSendMsg59(VnWord(16, 4));
    CharCliSendMsg59(VnWord(16, 978));
    EXPECT_EQ(Serve(), (std::vector<std::string>{"failed 16 8", "failed 16 8"}));
    CharCliSendMsg59(VnWord(16, 3 << 16));
    EXPECT_EQ(Serve(), (std::vector<std::string>{"skills 16 unlocked 978 979 others 1116 2962 330 20 505 2637 168"}));

    // Components of type 0, and one unlocked by a trade asking for it.
    CharCliSendMsg59(VnWord(15, 0));
    EXPECT_EQ(Serve(), (std::vector<std::string>{"list 15 197376 197377"}));
    EXPECT_EQ(ItemCliGetCode614Value(197376), 500u);
    EXPECT_EQ(ItemCliGetCode603Arg(197376), 0u);
    const uint32_t component = 197376, one = 1;
    CharCliSendTransaction(15, 0, 0, nullptr, nullptr, 0, 1, &component, &one);
    EXPECT_EQ(Serve(), (std::vector<std::string>{"replaced 197376 197504", "done 15"}));
    EXPECT_EQ(ItemCliGetCode614Value(197504), 0u);
    EXPECT_EQ(CharCliGetStat(11), points - 1500);
    CharCliSendTransaction(15, 0, 0, nullptr, nullptr, 0, 1, &component, &one);
    EXPECT_EQ(Serve(), (std::vector<std::string>{"failed 15 8"}));

    // Heroes cost 3000: more than is left; hero 3 is the account's already.
    CharCliSendMsg59(VnWord(14, 1));
    CharCliSendMsg59(VnWord(14, 3));
    EXPECT_EQ(Serve(), (std::vector<std::string>{"failed 14 5", "failed 14 8"}));
}

TEST_F(RealmUnlockTest, TheAccountTakesTheNameOfItsOwnCharacterOnly)
{
    CharCliSendMsg59(10); // "I would choose the name my account goes by."
    EXPECT_EQ(Serve(), (std::vector<std::string>{"service 0"}));
    const char16_t* own = CharCliPlayerGetCharName(MissionCliGetPlayerId());
    ASSERT_NE(own, nullptr);
    CharCliSendAcctName(0, u"Somebody Else");
    CharCliSendAcctName(0, own);
    EXPECT_EQ(Serve(), (std::vector<std::string>{"failed 0 2", "done 0"}));
}

TEST_F(RealmUnlockTest, TheTrainerTeachesAnOfferedSkillForAPointAndGoldByTheSkillsBought)
{
    CharCliSendMsg59(14); // "Can you teach me a skill?"
    EXPECT_EQ(Serve(), (std::vector<std::string>{"service 10 978 977 980 981+"}));
    // 21 points earned and 3 unspent: 18 skills bought, the 19th of the table's costs.
    ASSERT_EQ(CharCliGetStat(14) - CharCliGetStat(13), 18u);
    EXPECT_EQ(CharCliGetSkillGoldCost(), 800u);
    const uint32_t gold = ItemCliGetGold();
    ASSERT_GE(gold, 800u);
    ASSERT_LT(gold, 1700u);

    CharCliSendMsg59(VnWord(10, 977));
    EXPECT_EQ(Serve(), (std::vector<std::string>{"learned 977"}));
    EXPECT_EQ(ItemCliGetGold(), gold - 800);
    EXPECT_EQ(CharCliGetStat(13), 2u);
    EXPECT_NE(CharCliSkillGetCopies(977), 0u);
    EXPECT_EQ(CharCliGetSkillGoldCost(), 900u);

    // Owned already (the bar's 978, the 977 just learned), not offered; then too little gold.
    CharCliSendMsg59(VnWord(10, 978));
    CharCliSendMsg59(VnWord(10, 977));
    CharCliSendMsg59(VnWord(10, 20));
    CharCliSendMsg59(VnWord(10, 980));
    EXPECT_EQ(Serve(), (std::vector<std::string>{"failed 10 8", "failed 10 8", "failed 10 8", "failed 10 5"}));
    EXPECT_EQ(ItemCliGetGold(), gold - 800);
    EXPECT_EQ(CharCliGetStat(13), 2u);
}

// The pouch's last slot holds a tome. Used, it opens for the character's primary profession and
// plain skills; it teaches only a skill the account unlocked and the character lacks (168, a plain
// skill of the first profession; the bar's 978 is the character's), and is then used up.
TEST_F(RealmTomeTest, TheTomeTeachesOneUnlockedSkillTheCharacterLacksAndIsUsedUp)
{
    uint32_t pouch[5] = {};
    unsigned count = 0;
    ASSERT_TRUE(ItemCliGetBagItems(2, pouch, 5, &count));
    ASSERT_EQ(count, 5u);
    const uint32_t tome = pouch[4];
    ASSERT_NE(tome, 0u);
    EXPECT_EQ(ItemCliGetType(tome), 9u);
    // Usable: the inventory uses it on a double click.
    ASSERT_NE(ItemCliGetData(tome), nullptr);
    EXPECT_NE(ItemCliGetData(tome)->flags & 0x1000000, 0u);

    ItemCliRequestUseItem(tome);
    EXPECT_EQ(Serve(), (std::vector<std::string>{"tome " + std::to_string(tome) + " 1 0"}));

    // 168 is not unlocked yet; the bar's 978 is the character's already once unlocked.
    ItemCliRequestUseTome(tome, 168);
    EXPECT_EQ(Serve(), (std::vector<std::string>{}));
    CharCliSendMsg59(VnWord(16, 978));
    CharCliSendMsg59(VnWord(16, 168));
    EXPECT_EQ(Serve(), (std::vector<std::string>{"account skill 978", "done 16", "account skill 168", "done 16"}));
    ItemCliRequestUseTome(tome, 978);
    EXPECT_EQ(Serve(), (std::vector<std::string>{}));
    EXPECT_EQ(CharCliSkillGetCopies(168), 0u);

    ItemCliRequestUseTome(tome, 168);
    EXPECT_EQ(Serve(), (std::vector<std::string>{"learned 168", "gone " + std::to_string(tome)}));
    EXPECT_NE(CharCliSkillGetCopies(168), 0u);
    EXPECT_FALSE(ItemCliIsInInventory(tome));
    // Used up: the client sends nothing more for it, and the realm refuses it if asked.
    Realm::Message again;
    again.id = 0x6d;
    again.values = {Realm::W(tome), Realm::W(168)};
    std::string note;
    EXPECT_TRUE(instance.OnMessage(kClient, again, &note));
    EXPECT_NE(note.find("no tome"), std::string::npos) << note;
}
