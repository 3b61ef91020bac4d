// The account editing window: the page each kind of account opens on, the type buttons leading
// to the account web site, the password reset with its answers, the name and password changes
// with what they send and the error boxes they show, and the cancelled waits.
#include "Tests/Vy/Ui/Controls/UiCtlTestSupport.h"
#include "Tests/Vy/Ui/Account/ActTestSupport.h"

#include "Vy/Ui/Account/ActEdit.h"
#include "Vy/Ui/Dialog/UiErrorDlg.h"

#include "Engine/Controls/CtlButton.h"
#include "Engine/Controls/CtlEdit.h"
#include "Engine/Frame/FrameInput.h"
#include "Net/Gc/NetGameClient.h"
#include "Tests/Support/TestSupport.h"
#include "Tests/Support/Ui/UiContent.h"

namespace
{

using namespace uitest;

// What the window asked of the authentication client.
struct IEditRec
{
    static inline std::vector<std::string> s_calls;
    static inline uint32_t s_provider = 1;
    static inline uint32_t s_type = 0;

    static std::string Narrow(const char16_t* text) { return INarrow(std::u16string(text)); }
    static void Name(const char16_t* name, const char16_t* password)
    {
        s_calls.push_back("name " + Narrow(name) + " " + Narrow(password));
    }
    static void Pass(const char16_t* oldPassword, const char16_t* newPassword)
    {
        s_calls.push_back("password " + Narrow(oldPassword) + " " + Narrow(newPassword));
    }
    static void Reset(const char16_t* name) { s_calls.push_back("reset " + Narrow(name)); }
    static void Cancel(uint32_t kind) { s_calls.push_back("cancel " + std::to_string(kind)); }
    static void Url(unsigned id) { s_calls.push_back("url " + std::to_string(id)); }
    static unsigned Error(unsigned parent, uint32_t code, uint32_t source, const UiErrorRecord& record)
    {
        s_calls.push_back("error " + std::to_string(record.code) + " of " + std::to_string(source));
        return UiErrorCreateDialog(parent, code, source, record);
    }
};
const ActEditNet s_editRec = {[] { return IEditRec::s_provider; },
                              [] { return IEditRec::s_type; },
                              IEditRec::Name,
                              IEditRec::Pass,
                              IEditRec::Reset,
                              IEditRec::Cancel,
                              IEditRec::Url,
                              IEditRec::Error};

class ActEditTest : public UiFixture
{
protected:
    void SetUp() override
    {
        UiFixture::SetUp();
        IEditRec::s_calls.clear();
        IEditRec::s_provider = 1;
        IEditRec::s_type = 0;
        ActEditSetNet(&s_editRec);
        // The window's forms as the realm serves them.
        const std::string file = m_dir.File("forms.txt");
        WriteFileBytes(file, uicontent::Utf16File(uicontent::AccountFormText()));
        FrameLoadFormFile(std::u16string(file.begin(), file.end()).c_str());
    }
    void TearDown() override
    {
        ActEditSetNet(nullptr);
        UiFixture::TearDown();
        FrameFormResetForTests();
    }

    TempDir m_dir;

    static bool Open(unsigned id) { return acttest::Open(id); }
    unsigned Window(uint32_t styles = 0) { return At(ActEditProc, {0, 0, 1024, 768}, styles, 0, 2); }
    static unsigned Row(unsigned window, uint32_t code) { return FrameGetChild(window, code); }
    static bool Shown(unsigned window, uint32_t code)
    {
        const unsigned row = Row(window, code);
        return row && FrameIsShown(row);
    }
    static void Press(unsigned window, uint32_t code) { FrameSendMsg(Row(window, code), CTLBTN_MSG_CLICK, 0, 0); }
    // Types into a page's field (3 the first, 5 the second) as the player would.
    void Type(unsigned window, uint32_t page, uint32_t field, const std::u16string& text)
    {
        const unsigned edit = FrameGetChild(Row(window, page), field);
        ASSERT_TRUE(edit);
        FrameSetFocus(edit);
        Step();
        KeyDown(OS_KEY_F1 + 11);
        for (char16_t ch : text)
            Char(ch);
        KeyUp(OS_KEY_F1 + 11);
        Step();
    }
    // An answer of the authentication client: the result, then the names of the record.
    void Answer(uint32_t event, uint32_t result, const std::u16string& first = u"", const std::u16string& second = u"")
    {
        std::vector<uint8_t> record(4 + 128 * 2);
        memcpy(record.data(), &result, 4);
        memcpy(record.data() + 4, first.data(), first.size() * 2);
        memcpy(record.data() + 4 + 64 * 2, second.data(), second.size() * 2);
        ASSERT_TRUE(EventPost(evtest::s_context, 0, event, record.data(), (unsigned)record.size()));
        Step();
    }
};

// Each kind of account opens on its type page; another login provider than the portal gets the
// page without the password and address buttons; the reset style opens the reset page.
TEST_F(ActEditTest, EachKindOfAccountOpensOnItsPage)
{
    const struct
    {
        uint32_t styles, provider, type;
        int32_t state;
        bool changeButtons;
    } cases[] = {
        {0, 1, 0, ACT_EDIT_TYPE_DEFAULT, true},   {0, 1, 4, ACT_EDIT_TYPE_KIND_4, true},
        {0, 1, 13, ACT_EDIT_TYPE_KIND_4, true},   {0, 1, 8, ACT_EDIT_TYPE_KIND_8, true},
        {0, 1, 9, ACT_EDIT_TYPE_KIND_9, true},    {0, 1, 10, ACT_EDIT_TYPE_KIND_10, false},
        {0, 1, 12, ACT_EDIT_TYPE_KIND_10, false}, {0, 2, 9, ACT_EDIT_TYPE_PROVIDER, false},
        {ACT_EDIT_STYLE_RESET, 2, 9, ACT_EDIT_RESET, false},
    };
    for (const auto& c : cases)
    {
        IEditRec::s_provider = c.provider;
        IEditRec::s_type = c.type;
        const unsigned window = Window(c.styles);
        EXPECT_EQ(ActEditGetStateForTests(window), c.state) << c.type;
        EXPECT_EQ(Shown(window, ACT_EDIT_CHILD_TYPE_PASSWORD), c.changeButtons) << c.type;
        EXPECT_EQ(Shown(window, ACT_EDIT_CHILD_TYPE_ADDRESS), c.changeButtons) << c.type;
        EXPECT_EQ(Shown(window, ACT_EDIT_CHILD_CANCEL), true) << c.type;
        EXPECT_EQ(Shown(window, ACT_EDIT_CHILD_RESET), c.state == ACT_EDIT_RESET) << c.type;
        if (Shown(window, ACT_EDIT_CHILD_NEXT))
        {
            EXPECT_FALSE(FrameIsEnabled(Row(window, ACT_EDIT_CHILD_NEXT))) << c.type;
        }
        FrameDestroy(window);
        Step();
    }
}

// A change chosen on a type page enables Next, which opens the account web site; the window
// stays on its page. Cancel closes it.
TEST_F(ActEditTest, EveryChangeOnATypePageLeadsToTheAccountWebSite)
{
    const struct
    {
        uint32_t type;
        uint32_t button;
        int32_t next;
    } cases[] = {
        {0, ACT_EDIT_CHILD_TYPE_ACCOUNT_NAME, ACT_EDIT_CHANGE_NAME},
        {0, ACT_EDIT_CHILD_TYPE_PASSWORD, ACT_EDIT_CHANGE_PASSWORD},
        {0, ACT_EDIT_CHILD_TYPE_ADDRESS, ACT_EDIT_ADDRESS},
        {9, ACT_EDIT_CHILD_TYPE_PASSWORD, 7},
        {9, ACT_EDIT_CHILD_TYPE_ADDRESS, 7},
        {4, ACT_EDIT_CHILD_TYPE_PASSWORD, 6},
        {8, ACT_EDIT_CHILD_TYPE_ADDRESS, 10},
        {8, ACT_EDIT_CHILD_TYPE_PASSWORD, ACT_EDIT_CHANGE_PASSWORD},
    };
    for (const auto& c : cases)
    {
        IEditRec::s_type = c.type;
        const unsigned window = Window();
        const int32_t start = ActEditGetStateForTests(window);
        Press(window, c.button);
        EXPECT_EQ(ActEditGetNextForTests(window), c.next) << c.type << " " << c.button;
        EXPECT_TRUE(FrameIsEnabled(Row(window, ACT_EDIT_CHILD_NEXT))) << c.type << " " << c.button;
        IEditRec::s_calls.clear();
        Press(window, ACT_EDIT_CHILD_NEXT);
        EXPECT_EQ(IEditRec::s_calls, std::vector<std::string>{"url 17"}) << c.type << " " << c.button;
        EXPECT_EQ(ActEditGetStateForTests(window), start);
        EXPECT_TRUE(Open(window));
        Take();
        Press(window, ACT_EDIT_CHILD_CANCEL);
        EXPECT_EQ(Take({"n"}), Log{"n7:2:0"});
        EXPECT_FALSE(FrameIsEnabled(window));
        FrameDestroy(window);
        Step();
    }
}

// The reset page: Reset waits for an account name, sends it and waits (its cancel is kind 4);
// 0 shows the result box, whose OK closes the window; 84 sends the player to the web site from
// page 14; another error shows its box, and closing it leaves Reset disabled until the name is
// typed again.
TEST_F(ActEditTest, APasswordResetAndItsAnswers)
{
    const struct
    {
        uint32_t result;
        bool resultBox, errorBox, web;
    } cases[] = {
        {0, true, false, false},
        {84, false, false, true},
        {67, false, true, false},
        {1, false, false, false},
    };
    for (const auto& c : cases)
    {
        const unsigned window = Window(ACT_EDIT_STYLE_RESET);
        EXPECT_FALSE(FrameIsEnabled(Row(window, ACT_EDIT_CHILD_RESET)));
        Type(window, ACT_EDIT_CHILD_PASSWORD_RESET, 3, u"kestrel@orrendel.test");
        EXPECT_TRUE(FrameIsEnabled(Row(window, ACT_EDIT_CHILD_RESET))) << c.result;
        IEditRec::s_calls.clear();
        Press(window, ACT_EDIT_CHILD_RESET);
        EXPECT_EQ(IEditRec::s_calls, std::vector<std::string>{"reset kestrel@orrendel.test"});
        const unsigned wait = Row(window, ACT_EDIT_CHILD_WAIT_RESET);
        ASSERT_TRUE(Open(wait));
        FrameNotifyParent(wait, FRAME_NOTIFY_EX + 1, 0, 0);
        EXPECT_EQ(IEditRec::s_calls.back(), "cancel 4");
        EXPECT_FALSE(FrameIsEnabled(Row(window, ACT_EDIT_CHILD_CANCEL)));
        IEditRec::s_calls.clear();

        Answer(18, c.result, u"kestrel@orrendel.test");
        EXPECT_FALSE(Open(Row(window, ACT_EDIT_CHILD_WAIT_RESET))) << c.result;
        EXPECT_EQ(Open(Row(window, ACT_EDIT_CHILD_RESULT)), c.resultBox) << c.result;
        EXPECT_EQ(Open(Row(window, ACT_EDIT_CHILD_ERROR)), c.errorBox) << c.result;
        EXPECT_EQ(IEditRec::s_calls == std::vector<std::string>{"url 17"}, c.web) << c.result;
        if (c.web)
        {
            EXPECT_EQ(ActEditGetStateForTests(window), ACT_EDIT_RESET_WEB);
            EXPECT_TRUE(FrameIsEnabled(Row(window, ACT_EDIT_CHILD_NEXT)));
        }
        if (!c.errorBox)
        {
            EXPECT_TRUE(FrameIsEnabled(Row(window, ACT_EDIT_CHILD_CANCEL))) << c.result;
        }
        if (c.resultBox)
        {
            Take();
            FrameNotifyParent(Row(window, ACT_EDIT_CHILD_RESULT), FRAME_NOTIFY_EX, 0, 0);
            EXPECT_EQ(Take({"n"}), Log{"n7:2:0"});
        }
        if (c.errorBox)
        {
            EXPECT_FALSE(FrameIsEnabled(Row(window, ACT_EDIT_CHILD_CANCEL)));
            FrameNotifyParent(Row(window, ACT_EDIT_CHILD_ERROR), FRAME_NOTIFY_EX, 0, 0);
            Step();
            EXPECT_FALSE(Open(Row(window, ACT_EDIT_CHILD_ERROR)));
            EXPECT_TRUE(FrameIsEnabled(Row(window, ACT_EDIT_CHILD_CANCEL)));
            EXPECT_FALSE(FrameIsEnabled(Row(window, ACT_EDIT_CHILD_RESET)));
            Type(window, ACT_EDIT_CHILD_PASSWORD_RESET, 3, u"x");
            EXPECT_TRUE(FrameIsEnabled(Row(window, ACT_EDIT_CHILD_RESET)));
        }
        // An answer nobody waits for changes nothing.
        IEditRec::s_calls.clear();
        Answer(18, 84);
        EXPECT_TRUE(IEditRec::s_calls.empty()) << c.result;
        FrameDestroy(window);
        Step();
    }
}

// The name change sends the new name with the whole password (a password of 100 characters
// reaches the request unshortened); the password change sends both passwords; each waits with
// its own cancel kind (2, 5), and a refusal shows the error box of the request's own answer: the
// password change's is not the name change's.
TEST_F(ActEditTest, NameAndPasswordChangesSendTheirInputAndShowTheirOwnErrors)
{
    const std::u16string longPassword(100, u'p');
    const struct
    {
        int32_t state;
        uint32_t page, wait, event;
        std::u16string first, second;
        std::string sent, cancel, error;
    } cases[] = {
        {ACT_EDIT_CHANGE_NAME, ACT_EDIT_CHILD_EMAIL, ACT_EDIT_CHILD_WAIT_NAME, 16, u"new@orrendel.test", longPassword,
         "name new@orrendel.test " + std::string(100, 'p'), "cancel 2", "error 70 of 16"},
        {ACT_EDIT_CHANGE_PASSWORD, ACT_EDIT_CHILD_PASSWORD, ACT_EDIT_CHILD_WAIT_PASSWORD, 19, u"Old1234", longPassword,
         "password Old1234 " + std::string(100, 'p'), "cancel 5", "error 70 of 19"},
    };
    for (const auto& c : cases)
    {
        const unsigned window = Window();
        ActEditSetStateForTests(window, c.state);
        EXPECT_TRUE(Shown(window, ACT_EDIT_CHILD_CHANGE));
        EXPECT_FALSE(FrameIsEnabled(Row(window, ACT_EDIT_CHILD_CHANGE)));
        Type(window, c.page, 3, c.first);
        EXPECT_FALSE(FrameIsEnabled(Row(window, ACT_EDIT_CHILD_CHANGE)));
        Type(window, c.page, 5, c.second);
        EXPECT_TRUE(FrameIsEnabled(Row(window, ACT_EDIT_CHILD_CHANGE)));
        IEditRec::s_calls.clear();
        Press(window, ACT_EDIT_CHILD_CHANGE);
        EXPECT_EQ(IEditRec::s_calls, std::vector<std::string>{c.sent});
        FrameNotifyParent(Row(window, c.wait), FRAME_NOTIFY_EX + 1, 0, 0);
        EXPECT_EQ(IEditRec::s_calls.back(), c.cancel);
        IEditRec::s_calls.clear();
        Answer(c.event, 70);
        EXPECT_TRUE(Open(Row(window, ACT_EDIT_CHILD_ERROR))) << c.event;
        EXPECT_EQ(IEditRec::s_calls, std::vector<std::string>{c.error});
        FrameDestroy(window);
        Step();
    }
}

// A successful change shows its result box, whose OK closes the window.
TEST_F(ActEditTest, ASuccessfulChangeShowsItsResultAndClosesAfterIt)
{
    const unsigned window = Window();
    ActEditSetStateForTests(window, ACT_EDIT_CHANGE_PASSWORD);
    Type(window, ACT_EDIT_CHILD_PASSWORD, 3, u"Old1234");
    Type(window, ACT_EDIT_CHILD_PASSWORD, 5, u"New12345");
    Press(window, ACT_EDIT_CHILD_CHANGE);
    Answer(19, 0);
    const unsigned box = Row(window, ACT_EDIT_CHILD_RESULT);
    ASSERT_TRUE(Open(box));
    EXPECT_FALSE(Open(Row(window, ACT_EDIT_CHILD_ERROR)));
    Take();
    FrameNotifyParent(box, FRAME_NOTIFY_EX, 0, 0);
    EXPECT_EQ(Take({"n"}), Log{"n7:2:0"});
}

} // namespace

// A type page's explanation stands on the page art, laid over its top 380 units.
TEST_F(ActEditTest, TheTypePagesExplanationStandsOnThePageArt)
{
    IEditRec::s_provider = 1;
    IEditRec::s_type = 0;
    const unsigned window = Window();
    const unsigned text = Row(window, ACT_EDIT_CHILD_TYPE_EXPLAIN);
    ASSERT_TRUE(Shown(window, ACT_EDIT_CHILD_TYPE_EXPLAIN));
    const std::vector<std::string> drawn = Redraw(text);
    const Rect client = FrameGetClientRect(text);
    const float w = client.x1 - client.x0, h = client.y1 - client.y0;
    const std::string art = "art:191398:0@0:" + IRectText({0, h - 380, w - 8, h});
    EXPECT_EQ(std::count(drawn.begin(), drawn.end(), art), 1) << ::testing::PrintToString(drawn);
}
