// The account creation window: the four input rules, the marks and the Create button following
// them as the player types, a rule's text focusing its field, the request with what was typed,
// the waiting dialog's cancel, and the answers with their boxes and the window's closing.
#include "Tests/Vy/Ui/Controls/UiCtlTestSupport.h"
#include "Tests/Vy/Ui/Account/ActTestSupport.h"

#include "Vy/Ui/Account/ActCreate.h"
#include "Vy/Ui/Account/ActPageArt.h"
#include "Vy/Ui/Dialog/UiErrorDlg.h"

#include "Engine/Controls/CtlButton.h"
#include "Engine/Controls/CtlEdit.h"
#include "Engine/Controls/CtlImage.h"
#include "Engine/Frame/FrameInput.h"
#include "Tests/Support/TestSupport.h"
#include "Tests/Support/Ui/UiContent.h"

namespace
{

using namespace uitest;

// What the window asked of the authentication client.
struct ICreateRec
{
    static inline std::vector<std::string> s_calls;

    static void Create(const char16_t* email, const char16_t* password)
    {
        s_calls.push_back("create " + INarrow(std::u16string(email)) + " " + INarrow(std::u16string(password)));
    }
    static unsigned Error(unsigned parent, uint32_t code, uint32_t source, const UiErrorRecord& record)
    {
        s_calls.push_back("error " + std::to_string(record.code) + " of " + std::to_string(source));
        return UiErrorCreateDialog(parent, code, source, record);
    }
};
const ActCreateNet s_createRec = {ICreateRec::Create,
                                  [](uint32_t kind) { ICreateRec::s_calls.push_back("cancel " + std::to_string(kind)); },
                                  [] { ICreateRec::s_calls.push_back("logout"); },
                                  ICreateRec::Error};

// The four rules: bit k - 1 for rule k. Rules 2 and 4 need rules 1 and 3; the comparisons are
// exact; a password needs seven characters.
TEST(ActCreateRules, HoldAsTheTypedFieldsAllow)
{
    const struct
    {
        const char16_t *email, *emailVerify, *password, *passwordVerify;
        unsigned held;
    } cases[] = {
        {u"", u"", u"", u"", 0},
        {u"kestrel@orrendel.test", u"kestrel@orrendel.test", u"Secret7", u"Secret7", 0xF},
        {u"kestrel@orrendel.test", u"kestrel@orrendel.test", u"Secre6", u"Secre6", 0x3},
        {u"kestrel@orrendel.test", u"", u"Secret7", u"", 0x5},
        {u"kestrel@orrendel.test", u"Kestrel@orrendel.test", u"Secret7", u"secret7", 0x5},
        {u"kestrel.orrendel.test", u"kestrel.orrendel.test", u"Secret7", u"Secret7", 0xC},
        {u"kestrel@orrendel", u"kestrel@orrendel", u"Secret7", u"Secret7", 0xC},
        {u"@orrendel.test", u"@orrendel.test", u"", u"", 0},
        {u"kestrel@orrendel.test", u"kestrel@orrendel.tes", u"Secret77", u"Secret7", 0x5},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ActCreateRules(c.email, c.emailVerify, c.password, c.passwordVerify), c.held)
            << INarrow(std::u16string(c.email)) << " " << INarrow(std::u16string(c.password));
    for (unsigned rule = 1; rule <= 4; ++rule)
        EXPECT_EQ(ActCreateRuleField(rule), std::vector<uint32_t>({4, 6, 8, 10})[rule - 1]);
}

class ActCreateTest : public UiFixture
{
protected:
    void SetUp() override
    {
        UiFixture::SetUp();
        ICreateRec::s_calls.clear();
        ActCreateSetNet(&s_createRec);
        const std::string file = m_dir.File("forms.txt");
        WriteFileBytes(file, uicontent::Utf16File(uicontent::AccountFormText()));
        FrameLoadFormFile(std::u16string(file.begin(), file.end()).c_str());
    }
    void TearDown() override
    {
        ActCreateSetNet(nullptr);
        UiFixture::TearDown();
        FrameFormResetForTests();
    }

    TempDir m_dir;

    static bool Open(unsigned id) { return acttest::Open(id); }
    unsigned Window()
    {
        const int32_t territory = -1;
        return At(ActCreateProc, {0, 0, 1024, 768}, 0, (uintptr_t)&territory, 1);
    }
    static unsigned Row(unsigned window, uint32_t code) { return FrameGetChild(window, code); }
    static unsigned Field(unsigned window, uint32_t code) { return FrameGetChild(Row(window, ACT_CREATE_CHILD_EMAIL), code); }
    static bool CreateEnabled(unsigned window) { return FrameIsEnabled(Row(window, ACT_CREATE_CHILD_CREATE)); }
    // The image each rule's mark shows, rule 1 first.
    static std::vector<uint32_t> Marks(unsigned window)
    {
        std::vector<uint32_t> images;
        for (unsigned k = 0; k < ACT_CREATE_RULES; ++k)
        {
            uint32_t index = 99;
            FrameSendMsg(Field(window, ACT_CR_MARK_FIRST + k), 85, 0, (uintptr_t)&index);
            images.push_back(index);
        }
        return images;
    }
    // Replaces a field's text: emptied, then typed as the player would.
    void Type(unsigned window, uint32_t field, const std::u16string& text)
    {
        const unsigned edit = Field(window, field);
        ASSERT_TRUE(edit);
        CtlEditSetText(edit, u"");
        FrameSetFocus(edit);
        Step();
        KeyDown(OS_KEY_F1 + 11);
        for (char16_t ch : text)
            Char(ch);
        KeyUp(OS_KEY_F1 + 11);
        Step();
        ASSERT_EQ(acttest::EditText(edit), text);
    }
    void FillValid(unsigned window)
    {
        Type(window, ACT_CR_EMAIL_EDIT, u"kestrel@orrendel.test");
        Type(window, ACT_CR_EMAIL_VERIFY_EDIT, u"kestrel@orrendel.test");
        Type(window, ACT_CR_PASSWORD_EDIT, u"Secret7");
        Type(window, ACT_CR_PASSWORD_VERIFY_EDIT, u"Secret7");
    }
    void Answer(uint32_t result)
    {
        ASSERT_TRUE(EventPost(evtest::s_context, 0, 13, &result, sizeof(result)));
        Step();
    }
};

// The page opens with every mark failed and Create disabled; the marks follow each keystroke
// (the confirmation typed first turns rule 2 as soon as the address matches it), Create enables
// only while all four hold, and a six-character password keeps rules 3 and 4 failing.
TEST_F(ActCreateTest, MarksAndCreateFollowTheRulesAsThePlayerTypes)
{
    const unsigned window = Window();
    ASSERT_TRUE(Open(Row(window, ACT_CREATE_CHILD_EMAIL)));
    EXPECT_EQ(FrameGetFocus(), Field(window, ACT_CR_EMAIL_EDIT));
    EXPECT_FALSE(CreateEnabled(window));
    EXPECT_EQ(Marks(window), (std::vector<uint32_t>{3, 3, 3, 3}));

    Type(window, ACT_CR_EMAIL_VERIFY_EDIT, u"kestrel@orrendel.test");
    EXPECT_EQ(Marks(window), (std::vector<uint32_t>{3, 3, 3, 3}));
    Type(window, ACT_CR_EMAIL_EDIT, u"kestrel@orrendel.test");
    EXPECT_EQ(Marks(window), (std::vector<uint32_t>{1, 1, 3, 3}));
    Type(window, ACT_CR_EMAIL_VERIFY_EDIT, u"kestrel@orrendel.tes");
    EXPECT_EQ(Marks(window), (std::vector<uint32_t>{1, 3, 3, 3}));
    Type(window, ACT_CR_EMAIL_VERIFY_EDIT, u"kestrel@orrendel.test");

    Type(window, ACT_CR_PASSWORD_EDIT, u"Secre6");
    Type(window, ACT_CR_PASSWORD_VERIFY_EDIT, u"Secre6");
    EXPECT_EQ(Marks(window), (std::vector<uint32_t>{1, 1, 3, 3}));
    EXPECT_FALSE(CreateEnabled(window));

    Type(window, ACT_CR_PASSWORD_EDIT, u"Secret7");
    EXPECT_EQ(Marks(window), (std::vector<uint32_t>{1, 1, 1, 3}));
    EXPECT_FALSE(CreateEnabled(window));
    Type(window, ACT_CR_PASSWORD_VERIFY_EDIT, u"Secret7");
    EXPECT_EQ(Marks(window), (std::vector<uint32_t>{1, 1, 1, 1}));
    EXPECT_TRUE(CreateEnabled(window));

    // Breaking the address takes Create away again.
    Type(window, ACT_CR_EMAIL_EDIT, u"kestrel");
    EXPECT_EQ(Marks(window), (std::vector<uint32_t>{3, 3, 1, 1}));
    EXPECT_FALSE(CreateEnabled(window));
    EXPECT_TRUE(ICreateRec::s_calls.empty());
}

// A click on a rule's text puts the focus into that rule's field.
TEST_F(ActCreateTest, ARulesTextFocusesItsField)
{
    const unsigned window = Window();
    for (unsigned rule = 4; rule >= 1; --rule)
    {
        FrameSetFocus(0);
        FrameSendMsg(Field(window, ACT_CR_ERROR_FIRST + rule - 1), 84, 0, 0);
        Step();
        EXPECT_EQ(FrameGetFocus(), Field(window, ActCreateRuleField(rule))) << rule;
    }
}

// Create sends the typed address and password and waits (its cancel is kind 0). The answer: 0
// shows the message box, whose closing closes the window and logs out; 1 gives the window back;
// another code shows the error box of source 13, after which the window is usable again.
TEST_F(ActCreateTest, CreateSendsTheInputAndEachAnswerShowsItsBox)
{
    const struct
    {
        uint32_t result;
        bool resultBox, errorBox;
    } cases[] = {
        {0, true, false},
        {1, false, false},
        {5, false, true},
    };
    for (const auto& c : cases)
    {
        const unsigned window = Window();
        FillValid(window);
        ASSERT_TRUE(CreateEnabled(window));
        FrameSendMsg(Row(window, ACT_CREATE_CHILD_CREATE), CTLBTN_MSG_CLICK, 0, 0);
        Step();
        EXPECT_EQ(ICreateRec::s_calls, std::vector<std::string>{"create kestrel@orrendel.test Secret7"});
        EXPECT_FALSE(FrameIsEnabled(Row(window, ACT_CREATE_CHILD_EMAIL))) << c.result;
        EXPECT_FALSE(FrameIsEnabled(Row(window, ACT_CREATE_CHILD_PREV))) << c.result;
        const unsigned wait = Row(window, ACT_CREATE_CHILD_WAIT);
        ASSERT_TRUE(Open(wait));
        FrameNotifyParent(wait, FRAME_NOTIFY_EX + 1, 0, 0);
        EXPECT_EQ(ICreateRec::s_calls.back(), "cancel 0");
        ICreateRec::s_calls.clear();

        Answer(c.result);
        EXPECT_FALSE(Open(Row(window, ACT_CREATE_CHILD_WAIT))) << c.result;
        EXPECT_EQ(Open(Row(window, ACT_CREATE_CHILD_RESULT)), c.resultBox) << c.result;
        EXPECT_EQ(Open(Row(window, ACT_CREATE_CHILD_ERROR)), c.errorBox) << c.result;
        if (c.errorBox)
        {
            EXPECT_EQ(ICreateRec::s_calls, std::vector<std::string>{"error 5 of 13"});
            FrameNotifyParent(Row(window, ACT_CREATE_CHILD_ERROR), FRAME_NOTIFY_EX, 0, 0);
            Step();
            EXPECT_FALSE(Open(Row(window, ACT_CREATE_CHILD_ERROR)));
        }
        if (c.resultBox)
        {
            EXPECT_TRUE(ICreateRec::s_calls.empty());
            Take();
            FrameNotifyParent(Row(window, ACT_CREATE_CHILD_RESULT), FRAME_NOTIFY_EX, 0, 0);
            EXPECT_EQ(Take({"n"}), Log{"n7:1:0"});
            EXPECT_EQ(ICreateRec::s_calls, std::vector<std::string>{"logout"});
        }
        else
        {
            // Usable again: the fields and Create as the rules leave them.
            EXPECT_TRUE(FrameIsEnabled(Row(window, ACT_CREATE_CHILD_EMAIL))) << c.result;
            EXPECT_TRUE(FrameIsEnabled(Row(window, ACT_CREATE_CHILD_PREV))) << c.result;
            EXPECT_TRUE(CreateEnabled(window)) << c.result;
        }
        ICreateRec::s_calls.clear();
        FrameDestroy(window);
        Step();
    }
}

// An answer that comes with nothing asked of it is ignored; Back leaves without an account.
TEST_F(ActCreateTest, BackLeavesAndAStrayAnswerIsIgnored)
{
    const unsigned window = Window();
    Answer(0);
    EXPECT_FALSE(Open(Row(window, ACT_CREATE_CHILD_RESULT)));
    Take();
    FrameSendMsg(Row(window, ACT_CREATE_CHILD_PREV), CTLBTN_MSG_CLICK, 0, 0);
    Step();
    EXPECT_EQ(Take({"n"}), Log{"n7:1:0"});
    EXPECT_EQ(ICreateRec::s_calls, std::vector<std::string>{"logout"});
}

} // namespace

// The page art: which art and which brightness and contrast pair the class flags choose, and
// where it lies on a page.
TEST(ActPageArt, TheClassFlagsChooseTheArtAndItsColours)
{
    const struct
    {
        uint32_t flags;
        ActPageArtLook look;
    } cases[] = {
        {0, {191398, 0, 1}},      {4, {191398, -3, 1}},     {8, {191398, -1.6f, 0.46f}},
        {1, {191400, 0, 1}},      {1 | 4, {191400, -3, 1}}, {1 | 8, {191400, -2.5f, 1}},
    };
    for (const auto& c : cases)
    {
        const ActPageArtLook look = ActPageArtChoose(c.flags);
        EXPECT_EQ(look.art, c.look.art) << c.flags;
        EXPECT_FLOAT_EQ(look.brightness, c.look.brightness) << c.flags;
        EXPECT_FLOAT_EQ(look.contrast, c.look.contrast) << c.flags;
    }
    const Rect r = ActPageArtRect(600, 500);
    EXPECT_EQ(IRectText(r), IRectText({0, 120, 592, 500})) << "the top 380, 8 short of the right edge";
}

// The creation window's e-mail page stands on the page art of the second pair, laid over its top
// 380 units as the page is drawn.
TEST_F(ActCreateTest, TheEmailPageStandsOnThePageArt)
{
    const unsigned window = Window();
    const unsigned page = Row(window, ACT_CREATE_CHILD_EMAIL);
    ASSERT_TRUE(page);
    const std::vector<std::string> drawn = Redraw(page);
    const Rect client = FrameGetClientRect(page);
    const float w = client.x1 - client.x0, h = client.y1 - client.y0;
    ASSERT_GT(h, 380);
    const std::string art = "art:191398:0@0:" + IRectText({0, h - 380, w - 8, h});
    EXPECT_EQ(std::count(drawn.begin(), drawn.end(), art), 1) << ::testing::PrintToString(drawn);
}
