// The login dialog: what a login sends, how each reply leaves the dialog and what it hands its
// host, the e-mail rule on the account name, the one-time code request and the territory choice.
#include "Tests/Vy/Ui/Controls/UiCtlTestSupport.h"
#include "Tests/Vy/Ui/Account/ActTestSupport.h"

#include "Vy/Pref/Pref.h"
#include "Vy/Ui/Account/ActDlgLogin.h"
#include "Vy/Ui/Ui.h"

#include "Base/Os/Url.h"
#include "Engine/Controls/CtlButton.h"
#include "Engine/Controls/CtlEdit.h"
#include "Engine/Controls/CtlText.h"
#include "Net/Gc/NetGameClient.h"
#include "Tests/Support/TestSupport.h"

namespace
{

using namespace uitest;

struct ILoginNet
{
    static inline std::vector<std::string> s_calls;

    static void Login(const char16_t* user, const char16_t* password, const char16_t* character)
    {
        s_calls.push_back("login " + INarrow(std::u16string(user)) + " " + INarrow(std::u16string(password)) +
                          (character ? " " + INarrow(std::u16string(character)) : std::string(" -")));
    }
    static void Cancel(uint32_t kind) { s_calls.push_back("cancel " + std::to_string(kind)); }
    static void Logout() { s_calls.push_back("logout"); }
    static void ReadLogin() { s_calls.push_back("read"); }
    static int Region(int* region) { return *region = 0, 1; }
    static void Account(char16_t* buffer, unsigned) { buffer[0] = 0; }
    static const char16_t* Player() { return u""; }
    static inline uint32_t s_territory = 0;
    static uint32_t Territory() { return s_territory; }
};
const ActClients s_loginNet = {ILoginNet::Login,  ILoginNet::Cancel,  ILoginNet::Logout, ILoginNet::ReadLogin,
                               ILoginNet::Region, ILoginNet::Account, ILoginNet::Player, ILoginNet::Territory};

// The host: holds the dialog as its child 11 and keeps what the dialog told it.
struct IHostNote
{
    uint32_t notify;
    uintptr_t wparam;
    uint32_t error;
    uint32_t emailStatus;
    std::u16string account;
};
std::vector<IHostNote> s_hostNotes;

uintptr_t ILoginHostProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    if (hdr.msgId == FRAME_MSG_CREATE)
        FrameCreate(hdr.frameId, 0, 11, ActDlgLoginProc, 0, u"Login");
    else if (hdr.msgId == FRAME_MSG_LAYOUT)
    {
        const FrameMsgLayout& layout = *(const FrameMsgLayout*)wparam;
        FrameSetRect(FrameGetChild(hdr.frameId, 11), {0, 0}, {layout.clientWidth, layout.clientHeight});
    }
    else if (hdr.msgId == FRAME_MSG_NOTIFY)
    {
        const FrameNotifyMsg& n = *(const FrameNotifyMsg*)wparam;
        if (n.notifyId < FRAME_NOTIFY_EX)
            return 0;
        IHostNote note = {n.notifyId, n.wparam, 0, 0, {}};
        if (n.notifyId == ACT_DLG_LOGIN_NOTIFY_DONE)
        {
            const ActLoginCompletion& c = *(const ActLoginCompletion*)n.wparam;
            memcpy(&note.error, c.reply, 4);
            note.emailStatus = c.emailStatus;
            note.account = (const char16_t*)(c.reply + 68);
            note.wparam = c.platform;
        }
        s_hostNotes.push_back(note);
        return 0;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

class ActDlgLoginTest : public UiFixture
{
protected:
    void SetUp() override
    {
        UiFixture::SetUp();
        ILoginNet::s_calls.clear();
        s_hostNotes.clear();
        ActSetClients(&s_loginNet);
    }
    void TearDown() override
    {
        ActSetClients(nullptr);
        UiFixture::TearDown();
    }

    static bool Open(unsigned id) { return acttest::Open(id); }
    static unsigned Field(unsigned dialog, uint32_t code) { return acttest::Field(dialog, ACT_DLG_LOGIN_LOGIN, code); }
    static std::u16string Text(unsigned edit) { return acttest::EditText(edit); }
    void Post(uint32_t event, const std::vector<uint8_t>& record)
    {
        ASSERT_TRUE(EventPost(evtest::s_context, 0, event, record.data(), (unsigned)record.size()));
        Step();
    }
    void Reply(uint32_t error, const std::u16string& account = u"")
    {
        std::vector<uint8_t> record(NET_LOGIN_RECORD_BYTES);
        memcpy(record.data(), &error, 4);
        memcpy(record.data() + 68, account.data(), account.size() * 2);
        Post(NET_EVENT_LOGIN, record);
    }
    void Word(uint32_t event, uint32_t value)
    {
        std::vector<uint8_t> record(4);
        memcpy(record.data(), &value, 4);
        Post(event, record);
    }
    // The dialog with the account and the password typed in.
    unsigned Dialog(const std::u16string& account, const std::u16string& password)
    {
        const unsigned host = At(ILoginHostProc, {100, 100, 700, 500});
        const unsigned dialog = FrameGetChild(host, 11);
        CtlEditSetText(Field(dialog, ACT_CTL_LOGIN_EDIT_ACCOUNT), account.c_str());
        CtlEditSetText(Field(dialog, ACT_CTL_LOGIN_EDIT_PASSWORD), password.c_str());
        FrameNotifyParent(Field(dialog, ACT_CTL_LOGIN_EDIT_PASSWORD), FRAME_NOTIFY_EX, 0, 0);
        Step();
        return dialog;
    }
    void Press(unsigned dialog, uint32_t code) { FrameSendMsg(FrameGetChild(dialog, code), CTLBTN_MSG_CLICK, 0, 0); }
};

// A login sends the typed account and password and waits; a successful reply remembers the
// account (while EmailAddress is set), sets the login method and hands the host the reply with
// the validation status event 15 brought while the login ran.
TEST_F(ActDlgLoginTest, ASuccessfulLoginHandsTheReplyAndTheValidationStatusToTheHost)
{
    evtest::IRunInContext([] {
        PrefSetFlag(ACT_PREF_FLAG_EMAIL_ADDRESS, 1);
        PrefSetString(ACT_PREF_STRING_SECURITY_CHARACTER, u"Old Hero");
    });
    const unsigned dialog = Dialog(u"demo@orrendel.test", u"orrendel");
    EXPECT_TRUE(FrameIsEnabled(FrameGetChild(dialog, ACT_DLG_LOGIN_BTN_LOGIN)));
    Press(dialog, ACT_DLG_LOGIN_BTN_LOGIN);
    EXPECT_EQ(ILoginNet::s_calls, std::vector<std::string>{"login demo@orrendel.test orrendel -"});
    EXPECT_TRUE(Open(FrameGetChild(dialog, ACT_DLG_LOGIN_WAIT)));
    EXPECT_FALSE(FrameIsEnabled(dialog));
    // A second press while the login runs sends nothing.
    FrameSendMsg(dialog, ACT_DLG_LOGIN_MSG_SUBMIT, (uintptr_t)u"x", 0);
    EXPECT_EQ(ILoginNet::s_calls.size(), 1u);

    Word(NET_EVENT_ACCOUNT_VALUE, NET_MAIL_VALIDATION_RETURNED);
    Reply(0, u"demo@orrendel.test");
    ASSERT_EQ(s_hostNotes.size(), 1u);
    EXPECT_EQ(s_hostNotes[0].notify, ACT_DLG_LOGIN_NOTIFY_DONE);
    EXPECT_EQ(s_hostNotes[0].error, 0u);
    EXPECT_EQ(s_hostNotes[0].emailStatus, NET_MAIL_VALIDATION_RETURNED);
    EXPECT_EQ(s_hostNotes[0].wparam, 0u); // not through the platform
    EXPECT_EQ(s_hostNotes[0].account, u"demo@orrendel.test");
    EXPECT_FALSE(Open(FrameGetChild(dialog, ACT_DLG_LOGIN_WAIT)));
    EXPECT_EQ(std::u16string(PrefGetString(ACT_PREF_STRING_EMAIL)), u"demo@orrendel.test");
    EXPECT_EQ(std::u16string(PrefGetString(ACT_PREF_STRING_SECURITY_CHARACTER)), u"");
    EXPECT_EQ(PrefGetValue(43), 1u);
    // A reply nobody waits for changes nothing.
    Reply(0, u"demo@orrendel.test");
    EXPECT_EQ(s_hostNotes.size(), 1u);
}

// Each error reply: its box (or none), a logout for 8, whether the dialog is usable at once, and
// the dialog usable with the password cleared once the box closes.
TEST_F(ActDlgLoginTest, ErrorRepliesOpenTheirBoxesAndTheDialogBecomesUsableAgain)
{
    const struct
    {
        uint32_t error;
        uint32_t box; // 0 none
        bool logsOut;
        bool usableAtOnce;
    } cases[] = {
        {1, 0, false, true},
        {3039, ACT_DLG_LOGIN_REGION_BOX, false, true},
        {8, ACT_DLG_LOGIN_MSGBOX, true, false},
        {11, ACT_DLG_LOGIN_MSGBOX, false, false},
    };
    for (const auto& c : cases)
    {
        ILoginNet::s_calls.clear();
        const unsigned dialog = Dialog(u"demo@orrendel.test", u"wrong");
        Press(dialog, ACT_DLG_LOGIN_BTN_LOGIN);
        Reply(c.error);
        EXPECT_TRUE(s_hostNotes.empty()) << c.error;
        EXPECT_EQ(ILoginNet::s_calls.back() == "logout", c.logsOut) << c.error;
        for (uint32_t box : {ACT_DLG_LOGIN_REGION_BOX, ACT_DLG_LOGIN_MSGBOX})
            EXPECT_EQ(Open(FrameGetChild(dialog, box)), box == c.box) << c.error << " box " << box;
        EXPECT_EQ(FrameIsEnabled(dialog), c.usableAtOnce) << c.error;
        if (!c.usableAtOnce)
        {
            FrameNotifyParent(FrameGetChild(dialog, c.box), FRAME_NOTIFY_EX, 0, 0);
            Step();
            EXPECT_TRUE(FrameIsEnabled(dialog)) << c.error;
        }
        EXPECT_EQ(Text(Field(dialog, ACT_CTL_LOGIN_EDIT_PASSWORD)), u"") << c.error;
        EXPECT_EQ(Text(Field(dialog, ACT_CTL_LOGIN_EDIT_ACCOUNT)), u"demo@orrendel.test") << c.error;
        FrameDestroy(FrameGetParent(dialog));
        Step();
    }
}

// An account name that is no e-mail address sends nothing and says so in a box; closing the box makes the dialog usable again.
TEST_F(ActDlgLoginTest, AnAccountNameThatIsNoAddressIsRefusedWithTheName)
{
    const unsigned dialog = Dialog(u"not an address", u"pw");
    Press(dialog, ACT_DLG_LOGIN_BTN_LOGIN);
    EXPECT_TRUE(ILoginNet::s_calls.empty());
    const unsigned box = FrameGetChild(dialog, ACT_DLG_LOGIN_MSGBOX);
    ASSERT_TRUE(Open(box));
    EXPECT_FALSE(Open(FrameGetChild(dialog, ACT_DLG_LOGIN_WAIT)));
    FrameNotifyParent(box, FRAME_NOTIFY_EX, 0, 0);
    Step();
    EXPECT_TRUE(FrameIsEnabled(dialog));
}

// A one-time code request goes to the host with its kind; cancelling the wait cancels the login.
TEST_F(ActDlgLoginTest, AOneTimeCodeRequestReachesTheHostAndTheWaitCancels)
{
    const unsigned dialog = Dialog(u"demo@orrendel.test", u"orrendel");
    Press(dialog, ACT_DLG_LOGIN_BTN_LOGIN);
    Word(NET_EVENT_SECOND_FACTOR, 2);
    ASSERT_EQ(s_hostNotes.size(), 1u);
    EXPECT_EQ(s_hostNotes[0].notify, ACT_DLG_LOGIN_NOTIFY_ONE_TIME);
    EXPECT_EQ(s_hostNotes[0].wparam, 2u);
    FrameNotifyParent(FrameGetChild(dialog, ACT_DLG_LOGIN_WAIT), FRAME_NOTIFY_EX + 1, 0, 0);
    EXPECT_EQ(ILoginNet::s_calls.back(), "cancel 1");
    Reply(1);
    EXPECT_TRUE(FrameIsEnabled(dialog));
    Press(dialog, ACT_DLG_LOGIN_BTN_CREATE);
    EXPECT_EQ(s_hostNotes.back().notify, ACT_DLG_LOGIN_NOTIFY_CREATE);
}

// The create, forgot, connection test and support links are text buttons in the links' colours.
// Forgot and support ask the interface root to open their pages (the password page and the help
// pages), which the root confirms before opening; Create account goes to the host.

TEST_F(ActDlgLoginTest, TheLinksAreTextButtonsThatOpenTheirPagesThroughTheConfirmation)
{
    UrlResetForTests();
    UrlSetLanguage(0);
    acttest::ListenForUrls();
    const unsigned dialog = Dialog(u"demo@orrendel.test", u"");
    for (uint32_t code : {ACT_DLG_LOGIN_BTN_CREATE, ACT_DLG_LOGIN_BTN_FORGOT, ACT_DLG_LOGIN_BTN_NET_DIAG,
                          ACT_DLG_LOGIN_URL_SUPPORT})
    {
        const unsigned link = FrameGetChild(dialog, code);
        uint32_t color = 0, hover = 0;
        FrameSendMsg(link, 85, (uintptr_t)&color, 0);
        FrameSendMsg(link, 86, (uintptr_t)&hover, 0);
        EXPECT_EQ(color, 0xFFFFEAB8u) << code;
        EXPECT_EQ(hover, 0xFFFFF5DFu) << code;
    }
    Press(dialog, ACT_DLG_LOGIN_BTN_FORGOT);
    Press(dialog, ACT_DLG_LOGIN_URL_SUPPORT);
    Step();
    char forgot[256], support[256];
    UrlBuild(11, "", 256, forgot);
    UrlBuild(17, "", 256, support);
    EXPECT_EQ(acttest::s_urlsAsked, (std::vector<std::string>{forgot, support}));
    EXPECT_TRUE(s_hostNotes.empty());
    Press(dialog, ACT_DLG_LOGIN_BTN_CREATE);
    ASSERT_EQ(s_hostNotes.size(), 1u);
    EXPECT_EQ(s_hostNotes[0].notify, ACT_DLG_LOGIN_NOTIFY_CREATE);
    EXPECT_EQ(acttest::s_urlsAsked.size(), 2u);
    UrlResetForTests();
}

// The territory item: language 7 picks region 5; else the region counts when it is 5 or 6.
TEST(ActDlgLoginTerritoryItem, FollowsTheLanguageAndTheRegion)
{
    const struct
    {
        uint32_t language;
        int32_t region;
        uint32_t item;
    } cases[] = {{0, 0, 0}, {0, 5, 1}, {0, 6, 2}, {0, 1, 0}, {7, 6, 1}, {7, 0, 1}, {3, 7, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(ActDlgLoginTerritoryItem(c.language, c.region), c.item) << c.language << " " << c.region;
}

} // namespace
