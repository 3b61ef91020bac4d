// The user agreement dialog: the text of the text language from the archive with and without a
// byte order mark, the fallback to the first file, the language change, the buttons' answers, a
// territory the agreement rows lack and a text longer than its view scrolled by wheel and bar.
#include "Tests/Vy/Ui/Controls/UiCtlTestSupport.h"

#include "Vy/Ui/Account/ActDlgEula.h"
#include "Vy/Ui/UiLanguage.h"

#include "Base/Rtl/Log.h"
#include "Engine/Controls/CtlButton.h"
#include "Engine/Controls/CtlList.h"
#include "Engine/Controls/CtlScroll.h"
#include "Engine/Controls/CtlText.h"
#include "Tests/Support/TestArchive.h"
#include "Tests/Support/TestSupport.h"
#include "Tests/Support/Ui/UiContent.h"

namespace
{

using namespace uitest;

std::vector<uint8_t> IEulaBytes(const std::u16string& text)
{
    std::vector<uint8_t> bytes(text.size() * 2);
    for (size_t i = 0; i < text.size(); ++i)
    {
        bytes[2 * i] = (uint8_t)text[i];
        bytes[2 * i + 1] = (uint8_t)(text[i] >> 8);
    }
    return bytes;
}

std::vector<std::u16string> IEulaSplit(const std::u16string& text)
{
    TArray<TArray<char16_t>> paragraphs;
    ActDlgEulaSplit(text.data(), (unsigned)text.size(), &paragraphs);
    std::vector<std::u16string> out;
    for (unsigned i = 0; i < paragraphs.Count(); ++i)
        out.emplace_back(paragraphs[i].Ptr());
    return out;
}

TEST(ActDlgEulaSplit, ParagraphsWithoutTheByteOrderMark)
{
    const struct
    {
        std::u16string text;
        std::vector<std::u16string> paragraphs;
    } cases[] = {
        {u"\xfeff" u"One\r\nTwo", {u"One", u"Two"}},
        {u"One\nTwo\n", {u"One", u"Two"}},
        {u"\xfeff", {}},
        {u"", {}},
        {u"A\r\rB", {u"A", u"", u"B"}},
        {u"A\xfeff" u"B", {u"A\xfeff" u"B"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IEulaSplit(c.text), c.paragraphs);
}

class ActDlgEulaTest : public UiFixture
{
protected:
    void SetUp() override
    {
        UiFixture::SetUp();
        m_archive = std::make_unique<CTestArchive>();
        ASSERT_TRUE(m_archive->Open(m_dir.Path() + "/Vy.dat"));
        m_archive->Put(381417, IEulaBytes(u"\xfeff" u"English terms\r\nSecond line"));
        m_archive->Put(381418, IEulaBytes(u"Conditions"));
    }
    void TearDown() override
    {
        UiLanguageResetForTests();
        // The archive closes before the I/O layer stops.
        m_archive.reset();
        UiFixture::TearDown();
        if (m_forms)
            FrameFormResetForTests();
    }

    unsigned Dialog(int32_t territory)
    {
        m_territory = territory;
        return At(ActDlgEulaProc, {100, 100, 700, 500}, 0, (uintptr_t)&m_territory);
    }
    static std::vector<std::u16string> Lines(unsigned dialog)
    {
        std::vector<std::u16string> lines;
        const unsigned list = FrameGetChild(dialog, ACT_DLG_EULA_TEXT);
        for (uint32_t code = 0;; ++code)
        {
            const unsigned line = CtlFrameListGetItemFrameId(list, code);
            if (!line)
                return lines;
            TArray<char16_t> text;
            CtlTextGetDecodedText(line, &text);
            lines.emplace_back(text.Count() ? text.Ptr() : u"");
        }
    }

    TempDir m_dir;
    std::unique_ptr<CTestArchive> m_archive;
    int32_t m_territory = 0;
    bool m_forms = false;
};

// English reads the file with the mark, French the one without; a language without a file of its
// own reads the first file; a language change reads the new language's text.
TEST_F(ActDlgEulaTest, TheTextOfTheLanguageShowsWithoutTheMark)
{
    const unsigned dialog = Dialog(3);
    Step();
    EXPECT_EQ(Lines(dialog), (std::vector<std::u16string>{u"English terms", u"Second line"}));
    EXPECT_TRUE(FrameIsEnabled(FrameGetChild(dialog, ACT_DLG_EULA_ACCEPT)));
    evtest::IRunInContext([] { UiLanguageApply(2, UI_LANGUAGE_USE_TEXT); });
    Step();
    EXPECT_EQ(Lines(dialog), std::vector<std::u16string>{u"Conditions"});
    evtest::IRunInContext([] { UiLanguageApply(4, UI_LANGUAGE_USE_TEXT); });
    Step();
    EXPECT_EQ(Lines(dialog), (std::vector<std::u16string>{u"English terms", u"Second line"}));
}

// Accept answers the row's version, Decline 8; either disables both buttons.
TEST_F(ActDlgEulaTest, TheButtonsAnswerAndCloseTheChoice)
{
    for (uint32_t button : {ACT_DLG_EULA_ACCEPT, ACT_DLG_EULA_DECLINE})
    {
        const unsigned dialog = Dialog(0);
        Step();
        Take();
        FrameSendMsg(FrameGetChild(dialog, button), CTLBTN_MSG_CLICK, 0, 0);
        EXPECT_EQ(Take({"n"}), Log{button == ACT_DLG_EULA_ACCEPT ? "n7:1:25" : "n8:1:0"});
        EXPECT_FALSE(FrameIsEnabled(FrameGetChild(dialog, ACT_DLG_EULA_ACCEPT)));
        EXPECT_FALSE(FrameIsEnabled(FrameGetChild(dialog, ACT_DLG_EULA_DECLINE)));
        FrameDestroy(dialog);
        Step();
    }
}

// A territory from the server beyond the rows is logged; only Decline is offered.
TEST_F(ActDlgEulaTest, ATerritoryWithoutARowOffersDeclineOnly)
{
    for (int32_t territory : {7, 200, -5})
    {
        LogQueue* log = LogQueueCreate(0);
        const unsigned dialog = Dialog(territory);
        Step();
        bool said = false;
        int severity = 0;
        while (const char16_t* line = LogQueueRead(log, &severity))
            said = said || std::u16string(line).find(u"no agreement for territory") != std::u16string::npos;
        LogQueueDestroy(log);
        EXPECT_TRUE(said) << territory;
        EXPECT_FALSE(FrameIsEnabled(FrameGetChild(dialog, ACT_DLG_EULA_ACCEPT))) << territory;
        EXPECT_TRUE(FrameIsEnabled(FrameGetChild(dialog, ACT_DLG_EULA_DECLINE))) << territory;
        EXPECT_TRUE(Lines(dialog).empty());
        FrameDestroy(dialog);
        Step();
    }
}

// An agreement of 60 paragraphs in the dialog placed by the realm's forms (a view 400 high): the
// text is taller than its view, whose bar offers the rest; the wheel over the text and a press on
// the bar's track below its thumb each bring later paragraphs into view, and the bar's top arrow
// takes the text back to its first line.
TEST_F(ActDlgEulaTest, ALongTextScrollsByWheelAndByItsBar)
{
    const std::string forms = m_dir.File("forms.txt");
    WriteFileBytes(forms, uicontent::Utf16File(uicontent::LoginFormText()));
    FrameLoadFormFile(std::u16string(forms.begin(), forms.end()).c_str());
    m_forms = true;
    std::u16string text;
    for (int i = 1; i <= 60; ++i)
        text += u"Paragraph " + std::u16string(1, (char16_t)(u'A' + i % 26)) + u"\r\n";
    m_archive->Put(381417, IEulaBytes(text));
    const unsigned dialog = At(ActDlgEulaProc, {100, 100, 640, 600}, 0, (uintptr_t)&m_territory);
    Steps(3);
    const unsigned view = FrameGetChild(dialog, ACT_DLG_EULA_TEXT);
    const unsigned list = CtlViewGetPageFrame(view);
    ASSERT_EQ(Lines(dialog).size(), 60u);
    const Rect shown = FrameGetOuterRect(view);
    CtlViewBarData bar = {};
    CtlViewGetScrollBar3Data(view, (uint32_t*)&bar);
    EXPECT_EQ(bar.pos, 0);
    ASSERT_GT(bar.max - bar.min, (int32_t)bar.page) << "the text overflows its view";
    const auto firstTop = [&] { return FrameGetOuterRect(CtlFrameListGetItemFrameId(list, 0)).y1; };
    EXPECT_FLOAT_EQ(firstTop(), shown.y1);

    const float x = (shown.x0 + shown.x1) / 2, y = (shown.y0 + shown.y1) / 2;
    Move(x, y);
    Wheel(x, y, -120);
    Steps(40);
    CtlViewGetScrollBar3Data(view, (uint32_t*)&bar);
    const int32_t wheeled = bar.pos;
    EXPECT_GT(wheeled, 0);
    EXPECT_FLOAT_EQ(firstTop(), shown.y1 + wheeled);

    const unsigned scroll = FrameGetChild(view, CTL_VIEW_CHILD_VSCROLL);
    ASSERT_TRUE(scroll);
    const Rect track = FrameGetOuterRect(scroll);
    Click((track.x0 + track.x1) / 2, track.y0 + 40);
    Steps(40);
    CtlViewGetScrollBar3Data(view, (uint32_t*)&bar);
    EXPECT_GT(bar.pos, wheeled);
    EXPECT_FLOAT_EQ(firstTop(), shown.y1 + bar.pos);

    for (int i = 0; i < 60 && bar.pos > 0; ++i)
    {
        Click((track.x0 + track.x1) / 2, track.y1 - 4);
        Steps(4);
        CtlViewGetScrollBar3Data(view, (uint32_t*)&bar);
    }
    EXPECT_EQ(bar.pos, 0);
    EXPECT_FLOAT_EQ(firstTop(), shown.y1);
}

} // namespace
