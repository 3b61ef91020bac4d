// The account-and-password control and the re-authentication dialog: what the player types and
// sees, what a login sends, how the replies and the error boxes leave the dialog, and the host of
// the error dialogs turning the dialog's answers into its own.
#include "Tests/Vy/Ui/Controls/UiCtlTestSupport.h"
#include "Tests/Vy/Ui/Account/ActTestSupport.h"

#include "Vy/Pref/Pref.h"
#include "Vy/Ui/Account/ActCtlLogin.h"
#include "Vy/Ui/Account/ActDlgAuth.h"
#include "Vy/Ui/Dialog/UiErrorDlg.h"
#include "Vy/Ui/UiLanguage.h"
#include "Vy/Param/Param.h"

#include "Engine/Controls/CtlButton.h"
#include "Engine/Controls/CtlEdit.h"
#include "Engine/Frame/FrameInput.h"
#include "Net/Gc/NetGameClient.h"
#include "Base/Os/Exe/OsCred.h"
#include "Tests/Support/TestSupport.h"

namespace
{

using namespace uitest;

// What the dialog asked of the authentication client.
struct INet
{
    static inline std::vector<std::string> s_calls;
    static inline std::u16string s_account = u"kestrel";
    static inline int s_region = 0;
    static inline std::u16string s_player;

    static void Login(const char16_t* user, const char16_t* password, const char16_t* character)
    {
        s_calls.push_back("login " + INarrow(std::u16string(user)) + " " + INarrow(std::u16string(password)) +
                          (character ? " " + INarrow(std::u16string(character)) : std::string(" -")));
    }
    static void Cancel(uint32_t kind) { s_calls.push_back("cancel " + std::to_string(kind)); }
    static void Logout() { s_calls.push_back("logout"); }
    static void ReadLogin() { s_calls.push_back("read"); }
    static int Region(int* region) { return *region = s_region, 1; }
    static void Account(char16_t* buffer, unsigned chars)
    {
        const size_t n = std::min<size_t>(s_account.size(), chars - 1);
        std::copy(s_account.begin(), s_account.begin() + n, buffer);
        buffer[n] = 0;
    }
    static const char16_t* Player() { return s_player.c_str(); }
};
const ActClients s_net = {INet::Login,  INet::Cancel,  INet::Logout, INet::ReadLogin,
                          INet::Region, INet::Account, INet::Player, [] { return 0u; }};

class ActDlgAuthTest : public UiFixture
{
protected:
    void SetUp() override
    {
        UiFixture::SetUp();
        INet::s_calls.clear();
        INet::s_account = u"kestrel";
        INet::s_region = 0;
        ActSetClients(&s_net);
        INet::s_player.clear();
    }
    void TearDown() override
    {
        ActSetClients(nullptr);
        UiReauthHostSetDialog(nullptr);
        UiFixture::TearDown();
    }

    static bool Open(unsigned id) { return acttest::Open(id); }
    static unsigned Control(unsigned dialog) { return FrameGetChild(FrameGetChild(dialog, ACT_DLG_AUTH_LOGIN), 0); }
    static unsigned Field(unsigned dialog, uint32_t code) { return acttest::Field(dialog, ACT_DLG_AUTH_LOGIN, code); }
    static std::u16string Text(unsigned edit) { return acttest::EditText(edit); }
    static void Press(unsigned dialog, uint32_t button)
    {
        FrameSendMsg(FrameGetChild(dialog, button), CTLBTN_MSG_CLICK, 0, 0);
    }
    // The login reply as the authentication client posts it to the context: 352 bytes, the
    // error first; the frames hear it in the next interface frame.
    void Reply(uint32_t error)
    {
        std::vector<uint8_t> record(NET_LOGIN_RECORD_BYTES);
        memcpy(record.data(), &error, 4);
        ASSERT_TRUE(EventPost(evtest::s_context, 0, NET_EVENT_LOGIN, record.data(), (unsigned)record.size()));
        Step();
    }
    // Characters as the OS hands them over while a key is held.
    void Typed(const std::u16string& text)
    {
        KeyDown(OS_KEY_F1 + 11);
        for (char16_t ch : text)
            Char(ch);
        KeyUp(OS_KEY_F1 + 11);
        Step();
    }
    unsigned Dialog() { return At(ActDlgAuthProc, {100, 100, 700, 500}, 0, 0, 9); }
    // The control in its container for the account "kestrel", remembering the account and the
    // password. The preferences keep their save times on the live context's clock: they change
    // inside it.
    unsigned Remembering()
    {
        evtest::IRunInContext([] {
            PrefSetFlag(ACT_PREF_FLAG_EMAIL_ADDRESS, 1);
            PrefSetFlag(ACT_PREF_FLAG_SAVE_PASSWORD, 1);
        });
        Step();
        static const ActDlgLoginInputs s_inputs = {u"kestrel", nullptr};
        return At(ActDlgLoginContainerProc, {100, 100, 700, 400}, 0, (uintptr_t)&s_inputs, 1);
    }
};

// The account is fixed to the logged-in one; Log in waits for a password, which the field masks;
// Log in sends the account and the typed password with no character and waits for the reply.
TEST_F(ActDlgAuthTest, TheTypedPasswordIsMaskedAndSentWithTheFixedAccount)
{
    const unsigned dialog = Dialog();
    ASSERT_TRUE(Open(dialog));
    const unsigned account = Field(dialog, ACT_CTL_LOGIN_EDIT_ACCOUNT);
    const unsigned password = Field(dialog, ACT_CTL_LOGIN_EDIT_PASSWORD);
    ASSERT_NE(account, 0u);
    ASSERT_NE(password, 0u);
    EXPECT_EQ(Text(account), u"kestrel");
    EXPECT_FALSE(FrameIsEnabled(account));
    // The remember boxes are left out of this dialog.
    EXPECT_EQ(Field(dialog, ACT_CTL_LOGIN_BTN_REMEMBER), 0u);
    EXPECT_EQ(Field(dialog, ACT_CTL_LOGIN_BTN_REMEMBER_PASS), 0u);
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(dialog, ACT_DLG_AUTH_BTN_LOGIN)));
    Step();
    EXPECT_EQ(FrameGetFocus(), password);

    Typed(u"Secret9");
    EXPECT_EQ(Text(password), u"Secret9");
    EXPECT_TRUE(FrameIsEnabled(FrameGetChild(dialog, ACT_DLG_AUTH_BTN_LOGIN)));
    EXPECT_TRUE(FrameTestStyles(password, CTL_EDIT_STYLE_PASSWORD));
    bool masked = false, plain = false;
    for (const std::string& line : Redraw(password))
    {
        masked = masked || line.find("'*******'") != std::string::npos;
        plain = plain || line.find("Secret9") != std::string::npos;
    }
    EXPECT_TRUE(masked);
    EXPECT_FALSE(plain);

    Press(dialog, ACT_DLG_AUTH_BTN_LOGIN);
    EXPECT_EQ(INet::s_calls, std::vector<std::string>{"login kestrel Secret9 -"});
    EXPECT_TRUE(Open(FrameGetChild(dialog, ACT_DLG_AUTH_WAIT)));
    EXPECT_FALSE(FrameIsEnabled(dialog));
    // Cancelling the wait cancels the login.
    FrameNotifyParent(FrameGetChild(dialog, ACT_DLG_AUTH_WAIT), FRAME_NOTIFY_EX + 1, 0, 0);
    EXPECT_EQ(INet::s_calls.back(), "cancel 1");
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(dialog, ACT_DLG_AUTH_WAIT)));

    Take();
    Reply(0);
    EXPECT_EQ(Take({"n"}), Log{"n7:9:0"});
    EXPECT_FALSE(Open(FrameGetChild(dialog, ACT_DLG_AUTH_WAIT)));
    // A reply nobody waits for changes nothing.
    Reply(11);
    EXPECT_EQ(FrameGetChild(dialog, ACT_DLG_AUTH_ERROR_PASSWORD), 0u);
}

// Every error leaves the dialog disabled behind its box (1 only enables it again); closing the
// box makes it usable with the focus in the password field (boxes 5 and 6) or the account field.
TEST_F(ActDlgAuthTest, RepliesOpenTheirBoxesAndClosingOneMakesTheDialogUsable)
{
    const struct
    {
        uint32_t error;
        uint32_t box; // 0 none
        bool logsOut;
        bool focusPassword;
    } cases[] = {
        {1, 0, false, true},
        {8, ACT_DLG_AUTH_ERROR, true, false},
        {11, ACT_DLG_AUTH_ERROR_PASSWORD, false, true},
        {3039, ACT_DLG_AUTH_ERROR_247, false, true},
        {42, ACT_DLG_AUTH_ERROR, false, false},
    };
    for (const auto& c : cases)
    {
        const unsigned dialog = Dialog();
        const unsigned password = Field(dialog, ACT_CTL_LOGIN_EDIT_PASSWORD);
        Step();
        Typed(u"pw");
        INet::s_calls.clear();
        Press(dialog, ACT_DLG_AUTH_BTN_LOGIN);
        Take();
        Reply(c.error);
        EXPECT_EQ(Take({"n"}), Log{}) << c.error;
        EXPECT_FALSE(Open(FrameGetChild(dialog, ACT_DLG_AUTH_WAIT))) << c.error;
        EXPECT_EQ(INet::s_calls.back() == "logout", c.logsOut) << c.error;
        for (uint32_t box : {ACT_DLG_AUTH_ERROR_PASSWORD, ACT_DLG_AUTH_ERROR_247, ACT_DLG_AUTH_ERROR})
            EXPECT_EQ(Open(FrameGetChild(dialog, box)), box == c.box) << c.error << " box " << box;
        EXPECT_EQ(FrameIsEnabled(dialog), c.box == 0) << c.error;
        if (c.box)
        {
            FrameSetFocus(0);
            FrameNotifyParent(FrameGetChild(dialog, c.box), FRAME_NOTIFY_EX, 0, 0);
            EXPECT_FALSE(Open(FrameGetChild(dialog, c.box))) << c.error;
            EXPECT_TRUE(FrameIsEnabled(dialog)) << c.error;
            // The account field is read-only here: asking for it leaves the focus where it was.
            EXPECT_EQ(FrameGetFocus() == password, c.focusPassword) << c.error;
        }
        FrameDestroy(dialog);
        Step();
    }
}

// The character comes from the current player (its suffix removed) or from the preference; the
// host of the error dialogs holds the dialog and answers 8 for a login, 7 for a cancel.
TEST_F(ActDlgAuthTest, TheHostHoldsTheDialogAndTurnsItsAnswers)
{
    ActRegister();
    const struct
    {
        const char* what;
        const char16_t* player;
        uint32_t button; // 0: a successful reply
        Log parentHears;
    } cases[] = {
        {"cancelled", u"Ada Vell [Guild]", ACT_DLG_AUTH_BTN_CANCEL, {"n7:16:0"}},
        {"re-authenticated", u"", 0, {"n8:16:0"}},
    };
    for (const auto& c : cases)
    {
        INet::s_player = c.player;
        const unsigned host = UiReauthHostCreate(m_parent, 16);
        ASSERT_TRUE(Open(host)) << c.what;
        const unsigned dialog = FrameGetChild(host, 0);
        ASSERT_TRUE(Open(Control(dialog))) << c.what;
        // A character from the player marks the control (0x2000); both keep the account fixed.
        EXPECT_EQ(FrameTestStyles(Control(dialog), 0x2000) != 0, c.player[0] != 0) << c.what;
        EXPECT_NE(FrameTestStyles(Control(dialog), ACT_CTL_LOGIN_STYLE_FIXED_ACCOUNT), 0u) << c.what;
        Take();
        if (c.button)
            Press(dialog, c.button);
        else
        {
            Step();
            EXPECT_EQ(FrameGetFocus(), Field(dialog, ACT_CTL_LOGIN_EDIT_PASSWORD)) << c.what;
            Typed(u"pw");
            Press(dialog, ACT_DLG_AUTH_BTN_LOGIN);
            Reply(0);
        }
        EXPECT_EQ(Take({"n"}), c.parentHears) << c.what;
        EXPECT_FALSE(Open(host)) << c.what;
        Step();
    }
}

// Typing in the account field: the partner suffix follows the text unless it holds "@", an
// account name with a backslash needs no password, and characters an account name may not hold
// are marked.
TEST_F(ActDlgAuthTest, TheAccountFieldAddsTheSuffixAndCompletesWithoutAPasswordAfterABackslash)
{
    INet::s_region = 3;
    const ActDlgLoginInputs inputs = {nullptr, nullptr};
    const unsigned container = At(ActDlgLoginContainerProc, {100, 100, 700, 400}, ACT_CTL_LOGIN_STYLE_NO_REMEMBER,
                                  (uintptr_t)&inputs, 1);
    ASSERT_TRUE(Open(container));
    const auto request = [&] {
        ActLoginRequest r;
        FrameSendMsg(container, ACT_CTL_MSG_GET_REQUEST, (uintptr_t)&r, 0);
        return std::u16string(r.account) + u"|" + r.password;
    };
    const auto complete = [&] {
        uint32_t complete = 7;
        FrameSendMsg(container, ACT_CTL_MSG_IS_COMPLETE, 0, (uintptr_t)&complete);
        return complete;
    };
    Step();
    Take();
    Typed(u"kestrel");
    EXPECT_EQ(request(), u"kestrel@harrow.orrendel.net|");
    EXPECT_EQ(complete(), 0u);
    // Each edit told the parent: not complete yet.
    EXPECT_EQ(Take({"n"}).back(), "n7:1:0");
    Typed(u"@home.net");
    EXPECT_EQ(request(), u"kestrel@home.net|");
    FrameSendMsg(container, ACT_CTL_MSG_SET_TERRITORY, 1, 0);
    EXPECT_EQ(request(), u"kestrel@home.net|");

    FrameSendMsg(container, ACT_CTL_MSG_CLEAR, 0, 0);
    Take();
    Typed(u"dom\\Kes");
    EXPECT_EQ(complete(), 1u);
    EXPECT_EQ(Take({"n"}).back(), "n7:1:1");
    // The territory's suffix wins over the region's; the upper-case letter and the backslash are
    // account characters.
    EXPECT_EQ(request(), u"dom\\Kes@westmark.orrendel.net|");
    Key(OS_KEY_TAB);
    Typed(u"pw");
    EXPECT_EQ(request(), u"dom\\Kes@westmark.orrendel.net|pw");
    FrameSendMsg(container, ACT_CTL_MSG_CLEAR_PASSWORD, 0, 0);
    EXPECT_EQ(request(), u"dom\\Kes@westmark.orrendel.net|");
}

// Outside the re-authentication dialog the control offers to remember the account; taking that
// back also stops remembering the password.
TEST_F(ActDlgAuthTest, UncheckingRememberTheAccountAlsoForgetsThePassword)
{
    const unsigned container = Remembering();
    const unsigned control = FrameGetChild(container, 0);
    const unsigned remember = FrameGetChild(control, ACT_CTL_LOGIN_BTN_REMEMBER);
    ASSERT_NE(remember, 0u);
    uint32_t checked = 0;
    FrameSendMsg(remember, CTLBTN_MSG_GET_CHECKED, 0, (uintptr_t)&checked);
    EXPECT_NE(checked, 0u);
    EXPECT_TRUE(FrameIsEnabled(FrameGetChild(control, ACT_CTL_LOGIN_EDIT_ACCOUNT)));
    evtest::IRunInContext([&] { FrameSendMsg(remember, CTLBTN_MSG_CLICK, 0, 0); });
    Step();
    EXPECT_EQ(PrefGetFlag(ACT_PREF_FLAG_EMAIL_ADDRESS), 0u);
    EXPECT_EQ(PrefGetFlag(ACT_PREF_FLAG_SAVE_PASSWORD), 0u);
    evtest::IRunInContext([&] { FrameSendMsg(remember, CTLBTN_MSG_CLICK, 0, 0); });
    Step();
    EXPECT_EQ(PrefGetFlag(ACT_PREF_FLAG_EMAIL_ADDRESS), 1u);
    EXPECT_EQ(PrefGetFlag(ACT_PREF_FLAG_SAVE_PASSWORD), 0u);
}

TEST(ActCtlAccountEdit, SuffixCodesByTerritoryLanguageAndRegion)
{
    const struct
    {
        uint32_t territory, language;
        int32_t region;
        uint32_t code;
    } cases[] = {
        {2, 1, 1, 6}, {1, 8, 4, 5}, {0, 1, 0, 1}, {3, 6, 3, 3}, {3, 8, 0, 4},
        {3, 0, 1, 1}, {3, 0, 3, 3}, {3, 0, 4, 4}, {3, 0, 2, 7}, {3, 0, 0, 7}, {0, 2, 5, 7},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(ActCtlAccountEditSuffixCode(c.territory, c.language, c.region), c.code)
            << c.territory << " " << c.language << " " << c.region;
        const char16_t* text = ActCtlAccountEditSuffixText(c.code);
        EXPECT_EQ(text != nullptr, c.code != 7);
        if (text)
        {
            EXPECT_EQ(text[0], u'@');
        }
    }
}

} // namespace

namespace
{

// The stored credential as the authentication client posts it, read from the platform's store (a
// file in the user's data folder): event 210 of 336 bytes, the result first (0 found, 254 none),
// then the account name in 64 characters and the password in 101, the rest zero.
void IReadStoredLogin()
{
    std::vector<uint8_t> event(336);
    const uint32_t none = 254;
    memcpy(event.data(), &none, 4);
    OsCredRead(
        [](const OsCredential* credential, void* param)
        {
            uint8_t* out = (uint8_t*)param;
            if (!credential)
                return;
            memset(out, 0, 4);
            const std::u16string account = credential->userName, password = credential->password;
            memcpy(out + 4, account.data(), std::min<size_t>(account.size(), 63) * 2);
            memcpy(out + 4 + 128, password.data(), std::min<size_t>(password.size(), 100) * 2);
        },
        event.data());
    ASSERT_TRUE(EventPost(evtest::s_context, 0, 210, event.data(), (unsigned)event.size()));
}

} // namespace

// With SavePassword set the control reads the stored credential: one of the account in the field
// fills the password unseen (the field stays empty) and, with "autologin", submits; one of another
// account, or none, leaves the field empty and usable. Editing a field forgets a restored password.
TEST_F(ActDlgAuthTest, AStoredPasswordOfTheFieldsAccountIsRestored)
{
    TempDir data;
    ScopedEnv xdg("XDG_DATA_HOME", data.Path());
    ActClients store = s_net;
    store.readLogin = IReadStoredLogin;
    ActSetClients(&store);
    const struct
    {
        const char* what;
        const char16_t* storedAccount; // null: nothing stored
        const char16_t* storedPassword;
        bool autologin;
        std::u16string password; // what a login sends
        Log submits;
    } cases[] = {
        {"the field's account, autologin", u"kestrel", u"Secret9", true, u"Secret9", {"n8:1:0"}},
        {"the field's account", u"kestrel", u"Secret9", false, u"Secret9", {}},
        {"another account", u"osprey", u"Other1", true, u"", {}},
        {"nothing stored", nullptr, nullptr, true, u"", {}},
    };
    for (const auto& c : cases)
    {
        if (c.storedAccount)
            ASSERT_EQ(OsCredWrite(c.storedAccount, c.storedPassword, nullptr, nullptr), 1) << c.what;
        else
            OsCredDelete(nullptr, nullptr);
        ParamParseTextForTests(c.autologin ? u"-autologin" : u"");
        const unsigned container = Remembering();
        const unsigned control = FrameGetChild(container, 0);
        const unsigned password = FrameGetChild(control, ACT_CTL_LOGIN_EDIT_PASSWORD);
        ASSERT_NE(FrameGetChild(control, ACT_CTL_LOGIN_BTN_REMEMBER_PASS), 0u) << c.what;
        EXPECT_FALSE(FrameIsEnabled(password)) << c.what << ": waiting for the store";
        const auto request = [&] {
            ActLoginRequest r;
            FrameSendMsg(container, ACT_CTL_MSG_GET_REQUEST, (uintptr_t)&r, 0);
            return std::u16string(r.password);
        };
        Take();
        Step();
        EXPECT_TRUE(FrameIsEnabled(password)) << c.what;
        EXPECT_EQ(Text(password), u"") << c.what;
        EXPECT_EQ(request(), c.password) << c.what;
        uint32_t complete = 7;
        FrameSendMsg(container, ACT_CTL_MSG_IS_COMPLETE, 0, (uintptr_t)&complete);
        EXPECT_EQ(complete, c.password.empty() ? 0u : 1u) << c.what;
        Log submitted;
        for (const std::string& line : Take({"n"}))
            if (line.rfind("n8:", 0) == 0)
                submitted.push_back(line);
        EXPECT_EQ(submitted, c.submits) << c.what;
        if (!c.password.empty())
        {
            // Typing in the account field forgets the restored password.
            FrameSetFocus(FrameGetChild(control, ACT_CTL_LOGIN_EDIT_ACCOUNT));
            Typed(u"x");
            EXPECT_EQ(request(), u"") << c.what;
        }
        FrameDestroy(container);
        Step();
    }
    ParamParseTextForTests(u"");
}

// A language change from the language selection reaches the account field: its partner suffix
// follows the new text language, and goes again with a language that has none.
TEST_F(ActDlgAuthTest, TheAccountSuffixFollowsALanguageChange)
{
    const ActDlgLoginInputs inputs = {nullptr, nullptr};
    const unsigned container = At(ActDlgLoginContainerProc, {100, 100, 700, 400}, ACT_CTL_LOGIN_STYLE_NO_REMEMBER,
                                  (uintptr_t)&inputs, 1);
    const auto account = [&] {
        ActLoginRequest r;
        FrameSendMsg(container, ACT_CTL_MSG_GET_REQUEST, (uintptr_t)&r, 0);
        return std::u16string(r.account);
    };
    Step();
    Typed(u"kestrel");
    EXPECT_EQ(account(), u"kestrel");
    const struct
    {
        uint32_t language;
        std::u16string account;
    } cases[] = {
        {1, u"kestrel@moorgate.orrendel.net"},
        {6, u"kestrel@harrow.orrendel.net"},
        {8, u"kestrel@tessel.orrendel.net"},
        {0, u"kestrel"},
    };
    for (const auto& c : cases)
    {
        evtest::IRunInContext([&] { UiLanguageApply(c.language, UI_LANGUAGE_USE_TEXT); });
        Step();
        EXPECT_EQ(account(), c.account) << c.language;
    }
    UiLanguageResetForTests();
}
