// The help guide: the search addresses (form-encoded, cut to 256 characters, the start page for
// nothing), the search typed and sent from the window, and the recent skills without the skill
// bar's, at most ten, newest first.
#include "Tests/Vy/Ui/GameWindows/GmWindowsFixture.h"

#include "Vy/Ui/GameWindows/GmHelpGuide.h"
#include "Vy/Ui/Hud/HelpGuide.h"

#include "Base/Os/Url.h"

#include <gtest/gtest.h>

using namespace gwtest;

namespace
{

std::vector<std::string> s_opened;
uint32_t s_bar[8] = {};

const GmHelpGuideWorld kHelpWorld = {
    [](unsigned*) -> uint32_t { return 0xFFFFFFFF; },
    [](uint32_t) -> const uint16_t* { return nullptr; },
    [] { return false; },
    [] { return 0u; },
    [] { return 0u; },
    [] { return 10u; },
    [](uint32_t, bool) { return 0u; },
    [](uint32_t, unsigned slot) { return s_bar[slot]; },
    [] { return std::vector<std::u16string>{}; },
    [](const char* url) { s_opened.push_back(url); },
};

class GmHelpGuideTest : public GameWindowFixture
{
protected:
    void SetUp() override
    {
        GameWindowFixture::SetUp();
        s_opened.clear();
        std::fill(std::begin(s_bar), std::end(s_bar), 0u);
        GmHelpGuideWorldSetForTests(&kHelpWorld);
        UrlResetForTests();
        UrlSetLanguage(0);
    }

    void TearDown() override
    {
        Do([] { if (HelpGuideExists()) HelpGuideDestroy(); });
        GmHelpGuideWorldSetForTests(nullptr);
        UrlResetForTests();
        GameWindowFixture::TearDown();
    }

    static std::string Wiki(const char* page)
    {
        char url[2048];
        UrlBuild(20, page, sizeof(url), url);
        return url;
    }
};

} // namespace

TEST_F(GmHelpGuideTest, TheSearchAddressIsFormEncodedAndCut)
{
    EXPECT_EQ(GmHelpGuideSearchUrl(u"a b&c"), Wiki("?search=a+b%26c"));
    EXPECT_EQ(GmHelpGuideSearchUrl(u"Fire_Storm 2"), Wiki("?search=Fire_Storm+2"));
    EXPECT_EQ(GmHelpGuideSearchUrl(u""), Wiki(""));
    // At most 256 characters of page, its terminator among them.
    const std::u16string longText(300, u'x');
    EXPECT_EQ(GmHelpGuideSearchUrl(longText.c_str()), Wiki(("?search=" + std::string(255 - 8, 'x')).c_str()));
}

TEST_F(GmHelpGuideTest, TheWindowSearchesForWhatWasTyped)
{
    const unsigned window = At(GmHelpGuideProc, {100, 100, 600, 700}, 0, 0, 62);
    Steps(2);
    ASSERT_TRUE(FrameIsValid(window));
    // The search button is a small one: its face's insets are 6 at the left and 8 at the right
    // (a plain button's are 10 at both).
    const unsigned search = FrameGetChild(window, GM_HELP_CHILD_SEARCH);
    const Rect outer = FrameGetOuterRect(search), client = FrameGetClientRect(search);
    EXPECT_FLOAT_EQ(client.x0 - outer.x0, 6);
    EXPECT_FLOAT_EQ(outer.x1 - client.x1, 8);
    ClickOn(search);
    EXPECT_EQ(s_opened, std::vector<std::string>{Wiki("")});
    s_opened.clear();
    Focus(FrameGetChild(window, GM_HELP_CHILD_EDIT));
    Type(u"a b&c");
    ClickOn(FrameGetChild(window, GM_HELP_CHILD_SEARCH));
    EXPECT_EQ(s_opened, std::vector<std::string>{Wiki("?search=a+b%26c")});
}

TEST_F(GmHelpGuideTest, RecentSkillsLeaveOutTheSkillBarAndStopAtTen)
{
    s_bar[0] = 105;
    s_bar[5] = 112;
    Do([]
       {
           HelpGuideCreate();
           for (uint32_t skill = 101; skill <= 114; ++skill)
               HelpGuideAddSkill(skill);
       });
    std::vector<uint32_t> recent;
    Do([&recent] { recent = GmHelpGuideRecentSkills(); });
    // Newest first: 114, 113, (112 on the bar), 111 ... 106, (105 on the bar), 104.
    EXPECT_EQ(recent, (std::vector<uint32_t>{114, 113, 111, 110, 109, 108, 107, 106, 104, 103}));
}
