// The party search's hero and henchman pages over the fake worlds: order, party marks and the
// selection as heroes and henchmen come and go.
#include "Tests/Vy/Ui/Party/PtFakeSearch.h"
#include "Tests/Vy/Ui/Party/PtFixture.h"

#include "Engine/Controls/Ctl.h"
#include "Vy/Ui/Party/PtLocal.h"
#include "Vy/Ui/Party/PtSearch.h"

#include <gtest/gtest.h>

using namespace pttest;

namespace
{
class PtSearchHeroesTest : public PtFixture
{
protected:
    void SetUp() override
    {
        PtFixture::SetUp();
        ctltest::s_onNotify = nullptr;
        ISearchReset();
    }
    void TearDown() override
    {
        PtSearchWorldSetForTests(nullptr);
        PtFixture::TearDown();
    }

    static unsigned List(unsigned page) { return CtlViewGetPageFrame(FrameGetChild(page, 0)); }

    // The rows in order, each with "*" when marked in the party.
    static std::string Rows(unsigned page)
    {
        std::string out;
        const unsigned list = List(page);
        for (unsigned row = FrameGetRelative(list, FRAME_REL_FIRST_CHILD, 0); row;
             row = FrameGetRelative(list, FRAME_REL_NEXT_SIBLING, row))
        {
            if (FrameIsDestroying(row))
                continue;
            uint32_t flags = 0;
            FrameSendMsg(row, PT_SEARCH_MEMBER_MSG_FLAGS, 0, (uintptr_t)&flags);
            out += (out.empty() ? "" : " ") + std::to_string(FrameGetChildCode(row)) + ((flags & 1) ? "*" : "");
        }
        return out;
    }

    static uint32_t Selection(unsigned page)
    {
        uint32_t id = 77;
        FrameSendMsg(page, PT_SEARCH_LIST_MSG_SELECTION, 0, (uintptr_t)&id);
        return id;
    }

    void Send(uint32_t msg, uintptr_t a, uintptr_t b = 0)
    {
        const uintptr_t payload[2] = {a, b};
        FrameBroadcastMsg(msg, (uintptr_t)payload, 0);
        Step();
    }
};
} // namespace

// Grouped by primary profession 1 to 10 in pool order; a hero of profession 0 or 11 is not
// listed; one added later goes to the end; the party's heroes are marked as they join and leave.
TEST_F(PtSearchHeroesTest, HeroesByProfessionAndMarkedInTheParty)
{
    s_pool = {IPoolHero(5, 3), IPoolHero(6, 1), IPoolHero(7, 3, 0, 0, u"Koss"), IPoolHero(8, 0),
              IPoolHero(9, 10), IPoolHero(10, 1), IPoolHero(11, 11)};
    s_active = {{7, 500, 0, 0, {}, 0}};
    const unsigned page = At(PtSearchHeroListProc, {0, 0, 300, 300});
    Step();
    EXPECT_EQ(Rows(page), "6 10 5 7* 9");

    s_pool.push_back(IPoolHero(12, 1));
    Send(PT_MSG_HERO_POOL_ADDED, 12);
    EXPECT_EQ(Rows(page), "6 10 5 7* 9 12");
    Send(PT_MSG_HERO_JOINED, 12);
    Send(PT_MSG_HERO_LEFT, 7);
    EXPECT_EQ(Rows(page), "6 10 5 7 9 12*");
    s_active.clear();
    Send(PT_MSG_PARTY_RESET, 0);
    EXPECT_EQ(Rows(page), "6 10 5 7 9 12");
}

// The outpost's henchmen in their order; the own party's are marked, another party's never; a
// henchman who leaves the outpost loses his row even when selected, and the page reports the
// selection cleared.
TEST_F(PtSearchHeroesTest, HenchmenComeGoAndClearTheSelection)
{
    s_hirelings = {40, 41, 42};
    s_own.henchmen = {{41, {}, 0, 0}};
    const unsigned page = At(PtSearchHenchmanListProc, {0, 0, 300, 300});
    Step();
    EXPECT_EQ(Rows(page), "40 41* 42");

    const PartyHenchman h42 = {42, {}, 0, 0};
    Send(PT_MSG_HENCHMAN_ADDED, 2, (uintptr_t)&h42);
    EXPECT_EQ(Rows(page), "40 41* 42");
    Send(PT_MSG_HENCHMAN_ADDED, 0, (uintptr_t)&h42);
    Send(PT_MSG_HENCHMAN_REMOVED, 0, 41);
    EXPECT_EQ(Rows(page), "40 41 42*");
    Send(PT_MSG_HENCHMEN_CLEARED, 0);
    EXPECT_EQ(Rows(page), "40 41 42");

    ClickOn(CtlFrameListGetItemFrameId(List(page), 42));
    EXPECT_EQ(Selection(page), 42u);
    ctltest::s_log.clear();
    Send(PT_MSG_HENCHMAN_GONE, 42);
    EXPECT_EQ(Rows(page), "40 41");
    EXPECT_EQ(Selection(page), 0u);
    std::vector<std::string> notes;
    for (const std::string& line : ctltest::s_log)
        if (line.rfind("n8:", 0) == 0)
            notes.push_back(line);
    EXPECT_EQ(notes, (std::vector<std::string>{"n8:1:0"}));
    Send(PT_MSG_HENCHMAN_AVAILABLE, 43);
    EXPECT_EQ(Rows(page), "40 41 43");
}

// A henchman's row reads its professions with the level, then its name; either is empty when the
// agent's is unknown.
TEST_F(PtSearchHeroesTest, AHenchmansLineNamesItsProfessionsAndName)
{
    const auto coded = [](const uint16_t* text)
    {
        std::u16string out;
        for (; text && *text; ++text)
            out += (char16_t)*text;
        return out;
    };
    TArray<uint16_t> professions, name, empty, line;
    TextEncodeInto(&professions, 826, TEXT_PARAM_NUMBER_FIRST, 20u, 0u);
    TextEncodeIntoNoArgs(&name, 5);
    TextEncodeIntoNoArgs(&empty, 0);
    const auto words = [&](const TArray<uint16_t>& t)
    {
        std::u16string c = coded(t.Ptr());
        std::vector<uint16_t> out(c.begin(), c.end());
        out.push_back(0);
        return out;
    };
    s_professions = {{40, words(professions)}};
    s_agentNames = {{40, words(name)}};
    const auto expected = [&](const TArray<uint16_t>& a, const TArray<uint16_t>& b)
    {
        TArray<uint16_t> out;
        return coded(TextEncodeInto(&out, 1222, TEXT_PARAM_CODED_FIRST, a.Ptr(), TEXT_PARAM_CODED_FIRST + 1, b.Ptr(), 0u));
    };
    EXPECT_EQ(coded(PtHenchmanLine(&line, 40)), expected(professions, name));
    EXPECT_EQ(coded(PtHenchmanLine(&line, 41)), expected(empty, empty));
}
