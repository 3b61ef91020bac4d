// Tooltip frames (a fixed text wrapping at the width of its style, a live text rebuilt on the
// messages its source names), web links and address buttons, the group header, the shy text and
// the statistics row.
#include "Tests/Vy/Ui/Controls/UiCtlTestSupport.h"

#include "Vy/Ui/Controls/UiCtl.h"
#include "Vy/Ui/Controls/UiCtlGame.h"
#include "Vy/Ui/Controls/UiTip.h"

#include "Vy/Const/ConstMission.h"

#include "Engine/Controls/CtlButton.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlTextBtn.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Frame/FrameContent.h"

#include "Base/Os/Url.h"

namespace
{

using namespace uitest;

// ---- Tooltip frames ---------------------------------------------------------------------------

// "words" of five characters and a blank: 36 units each with the fixed font.
std::u16string IWords(unsigned count)
{
    std::u16string text;
    for (unsigned i = 0; i < count; ++i)
        text += i ? u" abcde" : u"abcde";
    return text;
}

class UiTipTest : public UiFixture
{
protected:
    // The text width of a tip frame measured as offered (0: unbounded), without its margins.
    float TextWidth(uint32_t styles, float available)
    {
        const uint16_t* coded = Coded(IWords(40));
        const unsigned tip = At(UiTipTextFrameProc, {0, 0, 10, 10}, styles, (uintptr_t)coded);
        Steps(2);
        const float width = FrameMeasure(tip, {available, 0}).x - 14;
        FrameDestroy(tip);
        return width;
    }
};

TEST_F(UiTipTest, ATextTipWrapsAtTheWidthOfItsStyleOrTheNarrowerOffer)
{
    // The longest run of words of 36 units (less the last blank) within the limit.
    EXPECT_EQ(TextWidth(0, 0), 11 * 36 - 6);                  // 400
    EXPECT_EQ(TextWidth(UI_TIP_WIDTH_NARROW, 0), 5 * 36 - 6); // 200
    EXPECT_EQ(TextWidth(UI_TIP_WIDTH_WIDE, 0), 16 * 36 - 6);  // 600
    EXPECT_EQ(TextWidth(0, 300), 8 * 36 - 6);                 // 300 - 14 of margins
}

// A source that counts its texts; it depends on message 0x10000200 and on enable changes.
struct ICountingSource : CUiTipSource
{
    static inline unsigned s_texts = 0;
    static inline bool s_names = true;
    const uint16_t* GetText() override
    {
        ++s_texts;
        return TextEncodeStringArgs(0, TEXT_PARAM_LITERAL_FIRST, u"live", 0);
    }
    bool OnFrameMsg(const FrameMsgHdr& hdr, uintptr_t, uintptr_t) override
    {
        return hdr.msgId == 0x10000200 || hdr.msgId == FRAME_MSG_ENABLE;
    }
    void GetMsgIds(TArray<uint32_t>* ids) override
    {
        if (s_names)
            ids->Add(0x10000200);
    }
    static CUiTipSource* Make(const UiTipSourceCreate*) { return new ICountingSource; }
};

TEST_F(UiTipTest, ALiveTipRebuildsItsTextOncePerMessageItsSourceWants)
{
    ICountingSource::s_texts = 0;
    ICountingSource::s_names = true;
    const UiTipSourceCreate create = {ICountingSource::Make, 7};
    const unsigned tip = At(UiTipSourceFrameProc, {0, 0, 100, 40}, 0, (uintptr_t)&create);
    EXPECT_EQ(ICountingSource::s_texts, 1u);
    FrameBroadcastMsg(0x10000200, 0, 0);
    FrameBroadcastMsg(0x10000200, 0, 0);
    EXPECT_EQ(ICountingSource::s_texts, 3u);
    FrameBroadcastMsg(0x10000201, 0, 0);
    FrameEnable(tip, false); // a frame message the source answers too
    EXPECT_EQ(ICountingSource::s_texts, 4u);
    // A source that names no message never rebuilds on the broadcast.
    ICountingSource::s_names = false;
    const unsigned quiet = At(UiTipSourceFrameProc, {200, 0, 300, 40}, 0, (uintptr_t)&create, 2);
    FrameBroadcastMsg(0x10000200, 0, 0);
    EXPECT_EQ(ICountingSource::s_texts, 6u); // 5 at creation, 6 for the first tip only
    // The text child ignores the mouse: the tip frame takes it.
    Step();
    uint32_t element = 0;
    EXPECT_EQ(FrameFindAtPoint({250, 20}, FRAME_MOUSE_LEFT, &element), quiet);
}

// ---- Web links --------------------------------------------------------------------------------

std::vector<std::string> s_opened;

uintptr_t IOpenListenerProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    if (hdr.msgId == UI_MSG_OPEN_URL)
        s_opened.push_back((const char*)wparam);
    return FrameDefProc(hdr, wparam, lparam);
}

class UiLinkTest : public UiFixture
{
protected:
    void SetUp() override
    {
        UiFixture::SetUp();
        s_opened.clear();
        UrlResetForTests();
        UrlSetLanguage(0);
        const unsigned listener = FrameCreate(0, 0, 0x7EEE0002, IOpenListenerProc, 0, nullptr);
        FrameSetMouseFlags(listener, 0, FRAME_MOUSE_ALL);
        FrameRegisterMsg(listener, UI_MSG_OPEN_URL);
        m_link = At(UiCtlWebLinkFrameProc, {100, 100, 400, 124});
        Steps(2);
    }
    void TearDown() override
    {
        UrlResetForTests();
        UiFixture::TearDown();
    }

    static std::string Url(unsigned id, const char* page = "")
    {
        char url[256];
        UrlBuild(id, page, 256, url);
        return url;
    }

    // The caption ("_Apply", string 3) takes its text's width at the link's x0 edge.
    std::string ClickLink()
    {
        Click(110, 112);
        return s_opened.empty() ? "" : s_opened.back();
    }

    // The decoded text of the tooltip the caption shows under the mouse.
    std::string TipText()
    {
        Move(700, 700);
        Step();
        Move(110, 112);
        Steps(2);
        // The live context reads the string file of the tip's text within some frames.
        for (int i = 0; i < 300; ++i)
        {
            const unsigned tip = FrameGetChild(0, FRAME_CHILD_TIP);
            if (!tip)
                return "";
            TArray<char16_t> text;
            CtlTextMlGetDecodedText(FrameGetChild(tip, UI_TIP_CHILD_TEXT), &text);
            if (text.Count() > 1)
                return INarrow(text.Ptr(), text.Count());
            Step();
        }
        return "";
    }

    unsigned m_link = 0;
};

TEST_F(UiLinkTest, ANewLinkOpensTheGameSiteAndShowsItWithoutTheScheme)
{
    EXPECT_EQ(ClickLink(), Url(4));
    EXPECT_TRUE(Arrive(2)); // string 8: "later %str1%"
    EXPECT_EQ(TipText(), "later www.orrendel.example/en");
}

TEST_F(UiLinkTest, WikiLinksNameTheGameObjectsPageAndShowTheHostOnly)
{
    FrameSendMsg(m_link, UI_WEB_LINK_MSG_QUEST, 17, 0);
    EXPECT_EQ(ClickLink(), Url(20, "Game_link:Quest_17"));
    EXPECT_TRUE(Arrive(2));
    EXPECT_EQ(TipText(), "later wiki.orrendel.example");
    // A mission map of 0 is the outpost's page, even for an explorable mission.
    uint32_t explorable = 0;
    while (explorable < 877 && ConstMissionGetClientData(explorable)->mapType != 2)
        ++explorable;
    ASSERT_LT(explorable, 877u);
    UiWebLinkMission mission = {explorable, 0};
    FrameSendMsg(m_link, UI_WEB_LINK_MSG_MISSION, (uintptr_t)&mission, 0);
    EXPECT_EQ(ClickLink(),
              Url(20, ("Game_link:Outpost_" + std::to_string(explorable)).c_str()));
    mission.missionMap = 1;
    FrameSendMsg(m_link, UI_WEB_LINK_MSG_MISSION, (uintptr_t)&mission, 0);
    EXPECT_EQ(ClickLink(),
              Url(20, ("Game_link:Explorable_" + std::to_string(explorable)).c_str()));
    // A guild name in UTF-8, escaped.
    FrameSendMsg(m_link, UI_WEB_LINK_MSG_GUILD, (uintptr_t)u"Guild \u00DCn\u00EFon", 0);
    EXPECT_EQ(ClickLink(), Url(20, "Guild:Guild+%C3%9Cn%C3%AFon"));
    FrameSendMsg(m_link, UI_WEB_LINK_MSG_PROFESSION, 3, 0);
    EXPECT_EQ(ClickLink(), Url(20, "Game_link:Skills_for_profession_3"));
    uint32_t available = 0;
    FrameSendMsg(m_link, UI_WEB_LINK_MSG_GET_AVAILABLE, 0, (uintptr_t)&available);
    EXPECT_EQ(available, 1u);
}

TEST_F(UiLinkTest, AnAddressButtonRefusesARowOutsideItsTable)
{
    const unsigned button = At(UiCtlUrlFrameProc, {100, 300, 300, 324}, 0, 11, 2);
    Step();
    Click(150, 312);
    EXPECT_EQ(s_opened.back(), Url(4)); // row 11: address 4
    FrameSendMsg(button, UI_URL_MSG_SET, 12, 0);
    Click(150, 312);
    EXPECT_EQ(s_opened.back(), Url(8));
    FrameSendMsg(button, UI_URL_MSG_SET, 26, 0);
    EXPECT_TRUE(Logged(u"Address button row 26 of 26 refused"));
    Click(150, 312);
    EXPECT_EQ(s_opened.back(), Url(8));
}

// ---- Group header, shy text, stat row ---------------------------------------------------------

class UiGroupTest : public UiFixture
{
};

TEST_F(UiGroupTest, ClickingTheNameOfAnOpenGroupClosesIt)
{
    const unsigned header = At(UiCtlGroupHeaderFrameProc, {100, 100, 400, 124}, 0,
                               (uintptr_t)Coded(u"Heroes"));
    const unsigned toggle = FrameGetChild(header, 0);
    const unsigned name = FrameGetChild(header, 1);
    ASSERT_TRUE(toggle && name);
    Place(toggle, {0, 4, 16, 20});
    Place(name, {20, 0, 300, 24});
    FrameSendMsg(header, 86, 1, 0);
    uint32_t open = 0;
    FrameSendMsg(header, 84, 0, (uintptr_t)&open);
    EXPECT_EQ(open, 1u);
    Steps(2);
    Take();
    Click(200, 112);
    EXPECT_EQ(Take({"n7"}), Log{"n7:1:0"});
    FrameSendMsg(header, 84, 0, (uintptr_t)&open);
    EXPECT_EQ(open, 0u);
    Click(108, 112); // the toggle itself opens it again
    EXPECT_EQ(Take({"n7"}), Log{"n7:1:1"});
    TArray<char16_t> decoded;
    FrameSendMsg(header, 85, 0, (uintptr_t)&decoded);
    EXPECT_EQ(INarrow(decoded.Ptr(), decoded.Count()), "Heroes");
    // The static style: no toggle, a disabled name.
    const unsigned fixed = At(UiCtlGroupHeaderFrameProc, {100, 200, 400, 224},
                              UI_GROUP_HEADER_STYLE_STATIC, (uintptr_t)Coded(u"Fixed"), 2);
    EXPECT_FALSE(FrameIsShown(FrameGetChild(fixed, 0)));
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(fixed, 1)));
}

TEST_F(UiGroupTest, AShyTextFadesWhileTheMouseIsOverItsPartner)
{
    const unsigned partner = At(FrameDefProc, {100, 100, 300, 200}, 0, 0, 3);
    const unsigned inner = FrameCreate(partner, 0, 1, FrameDefProc, 0, nullptr);
    Place(inner, {10, 10, 50, 50});
    const unsigned shy = At(UiCtlTextShyFrameProc, {400, 100, 600, 130}, 0, 0, 4);
    FrameSendMsg(shy, 92, 3, 0);
    Move(700, 700);
    Steps(2);
    EXPECT_EQ(FrameGetOpacity(shy), 1.0f);
    Move(200, 150);
    Steps(20);
    EXPECT_NEAR(FrameGetOpacity(shy), 0.2f, 1e-4);
    // Into the partner's child: still over the partner, no new fade.
    Move(125, 125);
    Step();
    EXPECT_NEAR(FrameGetOpacity(shy), 0.2f, 1e-4);
    Move(700, 700);
    Steps(45);
    EXPECT_NEAR(FrameGetOpacity(shy), 1.0f, 1e-4);
    // A new partner already under the mouse: the text fades out at once.
    const unsigned other = At(FrameDefProc, {650, 650, 750, 750}, 0, 0, 5);
    Step();
    FrameSendMsg(shy, 92, 5, 0);
    Steps(20);
    EXPECT_NEAR(FrameGetOpacity(shy), 0.2f, 1e-4);
    (void)other;
}

TEST_F(UiGroupTest, AStatRowShowsANegativeNumberAsItsOwnString)
{
    const unsigned row = At(UiCtlStatFrameProc, {100, 100, 400, 124});
    FrameSendMsg(row, 86, (uintptr_t)(intptr_t)-5, 0);
    TArray<char16_t> coded;
    FrameSendMsg(FrameGetChild(row, 1), CTLTEXT_MSG_GET_TEXT, 0, (uintptr_t)&coded);
    const uint16_t* expected = TextEncodeStringArgs(5, TEXT_PARAM_NUMBER_FIRST, 5u, 0);
    std::vector<uint16_t> want, got;
    for (const uint16_t* w = expected; *w; ++w)
        want.push_back(*w);
    for (unsigned i = 0; i < coded.Count() && coded[i]; ++i)
        got.push_back(coded[i]);
    EXPECT_EQ(got, want);
}

} // namespace
