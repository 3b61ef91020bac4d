// The login frame's road after a login: the saved password stored or forgotten, the e-mail
// validation problem, the user agreement of the account's territory and the end of the road at the
// parent; the dialogs it falls back from when they are not there.
#include "Tests/Vy/Ui/Controls/UiCtlTestSupport.h"
#include "Tests/Vy/Ui/Account/ActTestSupport.h"

#include "Base/Rtl/Str.h"
#include "Vy/Pref/PrConst.h"
#include "Vy/Pref/Pref.h"
#include "Vy/Ui/Account/ActDlgChooseAcct.h"
#include "Vy/Ui/Account/ActDlgEmail.h"
#include "Vy/Ui/Account/ActDlgEula.h"
#include "Vy/Ui/Account/ActDlgLogin.h"
#include "Vy/Ui/Account/ActDlgOneTimeCode.h"
#include "Vy/Ui/Account/ActFrLogin.h"
#include "Vy/Ui/Account/ActPlatform.h"
#include "Vy/Ui/Account/ActMotd.h"

#include "Base/Os/Exe/OsTime.h"
#include "Base/Os/Url.h"
#include "Engine/Controls/CtlList.h"
#include "Engine/Controls/CtlScroll.h"
#include "Engine/Controls/CtlTextBtn.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Vy/Ui/Ui.h"
#include "Vy/Ui/UiDraw.h"
#include "Vy/Ui/UiStart.h"

#include "Engine/Controls/CtlButton.h"
#include "Engine/Controls/CtlEdit.h"
#include "Net/Gc/NetGameClient.h"
#include "Tests/Support/TestArchive.h"
#include "Tests/Support/TestSupport.h"
#include "Tests/Support/Ui/LoginContent.h"
#include "Tests/Support/Ui/UiContent.h"

namespace
{

using namespace uitest;

struct IFrNet
{
    static inline std::vector<std::string> s_calls;
    static inline unsigned s_canStore = 1;
    static inline uint32_t s_territory = 0;

    static unsigned CanStore() { return s_canStore; }
    static void Store(const char16_t* account, const char16_t* password)
    {
        s_calls.push_back("store " + INarrow(std::u16string(account)) + " " + INarrow(std::u16string(password)));
    }
    static void Forget() { s_calls.push_back("forget"); }
    static uint32_t Territory() { return s_territory; }
    static void Accept(uint8_t version) { s_calls.push_back("accept " + std::to_string(version)); }
    static void Select(const char16_t* name) { s_calls.push_back("select " + INarrow(std::u16string(name))); }

    static void Login(const char16_t*, const char16_t*, const char16_t*) {}
    static void Cancel(uint32_t kind) { s_calls.push_back("cancel " + std::to_string(kind)); }
    static void Logout() { s_calls.push_back("logout"); }
    static void Read() {}
    static inline int s_region = -1;
    static int Region(int* region) { return *region = s_region, s_region != -1; }
    static void Account(char16_t* buffer, unsigned chars)
    {
        StrCopy(buffer, u"old@orrendel.test", chars);
    }
    static const char16_t* Player() { return u""; }
    static uint32_t Install() { return 0; }
    static void Resend() { s_calls.push_back("resend"); }
    static void ChangeName(const char16_t* name, const char16_t* password)
    {
        s_calls.push_back("change " + INarrow(std::u16string(name)) + " " + INarrow(std::u16string(password)));
    }
    static inline std::vector<std::u16string> s_accounts;
    static inline const char16_t* s_current = nullptr;
    static void GameAccounts(TArray<TArray<char16_t>>* names)
    {
        names->Clear();
        for (const std::u16string& account : s_accounts)
            names->New()->Append(account.c_str(), (unsigned)account.size() + 1);
    }
    static const char16_t* Current() { return s_current; }
    static void Secondary(const char16_t* code, bool remember)
    {
        s_calls.push_back("code " + INarrow(std::u16string(code)) + (remember ? " remember" : ""));
    }
};
const ActFrLoginNet s_frNetRec = {IFrNet::CanStore, IFrNet::Store, IFrNet::Forget,
                                  IFrNet::Territory, IFrNet::Accept, IFrNet::Select};
const ActClients s_frClients = {IFrNet::Login,  IFrNet::Cancel,  IFrNet::Logout, IFrNet::Read,
                                IFrNet::Region, IFrNet::Account, IFrNet::Player, IFrNet::Install,
                                IFrNet::Secondary, IFrNet::Resend, IFrNet::ChangeName,
                                IFrNet::GameAccounts, IFrNet::Current};

// The parent: what the frame told it, the reply's agreement byte with the done notice.
std::vector<std::string> s_parentNotes;
uintptr_t IFrParentProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    if (hdr.msgId == FRAME_MSG_CREATE)
        FrameCreate(hdr.frameId, 0, 1, ActFrLoginProc, 0, u"Login");
    else if (hdr.msgId == FRAME_MSG_NOTIFY)
    {
        const FrameNotifyMsg& n = *(const FrameNotifyMsg*)wparam;
        if (n.notifyId == ACT_FR_LOGIN_NOTIFY_DONE)
        {
            const uint8_t* reply = *(const uint8_t* const*)n.wparam;
            s_parentNotes.push_back("done " + std::to_string(reply[ACT_REPLY_AGREEMENT_AT]));
        }
        else if (n.notifyId == ACT_FR_LOGIN_NOTIFY_CREATE)
            s_parentNotes.push_back("create " + std::to_string(*(const int32_t*)n.wparam));
        return 0;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

// A stand-in dialog of the table: it keeps its create parameter's first word.
std::vector<uint32_t> s_dialogParams;
uintptr_t IFakeDialogProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    if (hdr.msgId == FRAME_MSG_CREATE)
    {
        const uintptr_t param = *(const uintptr_t*)wparam;
        s_dialogParams.push_back(param ? *(const uint32_t*)param : 0xFFFFFFFF);
    }
    return FrameDefProc(hdr, wparam, lparam);
}

class ActFrLoginTest : public UiFixture
{
protected:
    void SetUp() override
    {
        UiFixture::SetUp();
        IFrNet::s_calls.clear();
        IFrNet::s_canStore = 1;
        IFrNet::s_territory = 0;
        IFrNet::s_region = -1;
        IFrNet::s_accounts.clear();
        IFrNet::s_current = nullptr;
        s_parentNotes.clear();
        s_dialogParams.clear();
        ActFrLoginSetNet(&s_frNetRec);
        ActSetClients(&s_frClients);
    }
    void TearDown() override
    {
        ActFrLoginSetDialogProc(DLG_EULA, ActDlgEulaProc);
        ActFrLoginSetDialogProc(DLG_VALIDATION_ERROR, ActDlgValidationErrorProc);
        ActFrLoginSetDialogProc(DLG_CHOOSE_ACCOUNT, ActDlgChooseAcctProc);
        ActFrLoginSetNet(nullptr);
        ActSetClients(nullptr);
        UiFixture::TearDown();
        if (m_forms)
            FrameFormResetForTests();
    }

    // The login screen's forms as the realm serves them.
    void LoadForms()
    {
        const std::string file = m_dir.File("forms.txt");
        WriteFileBytes(file, uicontent::Utf16File(uicontent::LoginFormText()));
        FrameLoadFormFile(std::u16string(file.begin(), file.end()).c_str());
        m_forms = true;
    }

    unsigned Frame() { return FrameGetChild(At(IFrParentProc, {0, 0, 800, 600}), 1); }
    // The game-account choice the login dialog asks the frame for.
    unsigned OpenChoice(unsigned frame)
    {
        FrameNotifyParent(Child(frame, DLG_LOGIN), ACT_DLG_LOGIN_NOTIFY_ACCOUNTS, 0, 0);
        Step();
        return Child(frame, DLG_CHOOSE_ACCOUNT);
    }
    TempDir m_dir;
    bool m_forms = false;
    static unsigned Child(unsigned frame, uint32_t dialog) { return FrameGetChild(frame, dialog + ACT_FR_LOGIN_DIALOG_CODE); }
    static bool Open(unsigned id) { return acttest::Open(id); }
    // The login dialog's completion with a reply of the agreement version and the status.
    void Complete(unsigned frame, uint8_t agreement, uint32_t emailStatus = 0)
    {
        std::vector<uint8_t> reply(NET_LOGIN_RECORD_BYTES);
        reply[ACT_REPLY_AGREEMENT_AT] = agreement;
        const ActLoginCompletion completion = {reply.data(), emailStatus, 0};
        FrameNotifyParent(Child(frame, DLG_LOGIN), ACT_DLG_LOGIN_NOTIFY_DONE, (uintptr_t)&completion, 0);
        Step();
    }
    void Event(uint32_t code, uint32_t value)
    {
        ASSERT_TRUE(EventPost(evtest::s_context, 0, code, &value, sizeof(value)));
        Step();
    }
    static void SetSavePassword(bool on)
    {
        evtest::IRunInContext([on] { PrefSetFlag(ACT_PREF_FLAG_SAVE_PASSWORD, on); });
    }
    void SavePassword(bool on)
    {
        SetSavePassword(on);
        Step();
    }
};

// The road by the saved-password setting and the credential store's answer; every road ends at
// the parent with the kept reply, and the frame is disabled.
TEST_F(ActFrLoginTest, TheSavedPasswordIsStoredOrForgottenBeforeTheRoadGoesOn)
{
    const struct
    {
        unsigned canStore;
        bool save;
        const char16_t* password;
        uint32_t event; // 0 none awaited
        uint32_t result;
        const char* call;
        bool saveAfter;
    } cases[] = {
        {0, true, u"pw", 0, 0, nullptr, true},
        {1, false, u"pw", 212, 0, "forget", false},
        {1, false, u"pw", 212, 256, "forget", false},
        {1, true, u"pw", 211, 0, "store demo@orrendel.test pw", true},
        {1, true, u"pw", 211, 255, "store demo@orrendel.test pw", false},
        {1, true, u"", 0, 0, nullptr, true},
    };
    for (const auto& c : cases)
    {
        IFrNet::s_calls.clear();
        s_parentNotes.clear();
        IFrNet::s_canStore = c.canStore;
        SavePassword(c.save);
        const unsigned frame = Frame();
        const unsigned login = Child(frame, DLG_LOGIN);
        ASSERT_TRUE(Open(login));
        // No stored credential: the control takes the typed password.
        Event(210, 254);
        const unsigned control = FrameGetChild(FrameGetChild(login, ACT_DLG_LOGIN_LOGIN), 0);
        CtlEditSetText(FrameGetChild(control, ACT_CTL_LOGIN_EDIT_ACCOUNT), u"demo@orrendel.test");
        CtlEditSetText(FrameGetChild(control, ACT_CTL_LOGIN_EDIT_PASSWORD), c.password);
        Complete(frame, 25);
        const std::vector<std::string> calls = c.call ? std::vector<std::string>{c.call} : std::vector<std::string>{};
        EXPECT_EQ(IFrNet::s_calls, calls) << c.event << " " << c.result;
        if (c.event)
        {
            EXPECT_TRUE(s_parentNotes.empty());
            Event(c.event, c.result);
        }
        EXPECT_EQ(s_parentNotes, std::vector<std::string>{"done 25"}) << c.event << " " << c.result;
        EXPECT_FALSE(FrameIsEnabled(frame));
        EXPECT_EQ(PrefGetFlag(ACT_PREF_FLAG_SAVE_PASSWORD) != 0, c.saveAfter) << c.event << " " << c.result;
        FrameDestroy(FrameGetParent(frame));
        Step();
    }
}

// The agreement shows when the territory's version differs from the accepted one; not for an
// unknown territory, nor for one the server gives beyond the table (logged); accepting sends the
// version and ends the road, declining logs out and goes back to the login dialog.
TEST_F(ActFrLoginTest, ANewerAgreementShowsAndItsAnswerEndsOrRestartsTheRoad)
{
    IFrNet::s_canStore = 0;
    ActFrLoginSetDialogProc(DLG_EULA, IFakeDialogProc);
    const struct
    {
        uint32_t territory;
        uint8_t accepted;
        bool shown;
    } cases[] = {
        {0, 25, false}, {0, 24, true}, {6, 0, true}, {0xFFFFFFFF, 0, false}, {7, 0, false}, {200, 0, false},
    };
    for (const auto& c : cases)
    {
        IFrNet::s_territory = c.territory;
        s_parentNotes.clear();
        s_dialogParams.clear();
        const unsigned frame = Frame();
        Complete(frame, c.accepted);
        EXPECT_EQ(Open(Child(frame, DLG_EULA)), c.shown) << c.territory << " " << (int)c.accepted;
        if (c.shown)
        {
            EXPECT_EQ(s_dialogParams, std::vector<uint32_t>{c.territory});
            EXPECT_FALSE(FrameIsShown(Child(frame, DLG_LOGIN)));
            EXPECT_TRUE(s_parentNotes.empty());
        }
        else
            EXPECT_EQ(s_parentNotes, std::vector<std::string>{"done " + std::to_string(c.accepted)});
        FrameDestroy(FrameGetParent(frame));
        Step();
    }

    IFrNet::s_territory = 0;
    IFrNet::s_calls.clear();
    s_parentNotes.clear();
    unsigned frame = Frame();
    Complete(frame, 3);
    FrameNotifyParent(Child(frame, DLG_EULA), FRAME_NOTIFY_EX, 25, 0);
    Step();
    EXPECT_EQ(IFrNet::s_calls, std::vector<std::string>{"accept 25"});
    EXPECT_EQ(s_parentNotes, std::vector<std::string>{"done 3"});
    EXPECT_FALSE(Open(Child(frame, DLG_EULA)));
    FrameDestroy(FrameGetParent(frame));
    Step();

    IFrNet::s_calls.clear();
    s_parentNotes.clear();
    frame = Frame();
    Complete(frame, 3);
    FrameNotifyParent(Child(frame, DLG_EULA), FRAME_NOTIFY_EX + 1, 0, 0);
    Step();
    EXPECT_EQ(IFrNet::s_calls, std::vector<std::string>{"logout"});
    EXPECT_TRUE(s_parentNotes.empty());
    EXPECT_FALSE(Open(Child(frame, DLG_EULA)));
    EXPECT_TRUE(FrameIsShown(Child(frame, DLG_LOGIN)));
    EXPECT_TRUE(FrameIsEnabled(frame));
}

// A rejected or returned address opens the validation dialog with the completion; playing on
// checks the agreement and ends the road.
TEST_F(ActFrLoginTest, AnAddressProblemAsksFirstAndPlayingOnEndsTheRoad)
{
    IFrNet::s_canStore = 0;
    IFrNet::s_territory = 0xFFFFFFFF;
    unsigned frame = 0;
    ActFrLoginSetDialogProc(DLG_VALIDATION_ERROR, IFakeDialogProc);
    for (uint32_t status : {NET_MAIL_VALIDATION_REJECTED, NET_MAIL_VALIDATION_RETURNED})
    {
        s_parentNotes.clear();
        frame = Frame();
        Complete(frame, 25, status);
        EXPECT_TRUE(Open(Child(frame, DLG_VALIDATION_ERROR))) << status;
        EXPECT_FALSE(FrameIsShown(Child(frame, DLG_LOGIN)));
        EXPECT_TRUE(s_parentNotes.empty());
        FrameNotifyParent(Child(frame, DLG_VALIDATION_ERROR), FRAME_NOTIFY_EX + 2, 0, 0);
        Step();
        EXPECT_EQ(s_parentNotes, std::vector<std::string>{"done 25"}) << status;
        FrameDestroy(FrameGetParent(frame));
        Step();
    }
}

// Create account passes the territory on; several game accounts open the choice, whose answer
// selects the account (or cancels the login) and brings the login dialog back.
TEST_F(ActFrLoginTest, CreateAccountAndTheAccountChoiceGoThroughTheFrame)
{
    ActFrLoginSetDialogProc(DLG_CHOOSE_ACCOUNT, IFakeDialogProc);
    const unsigned frame = Frame();
    FrameNotifyParent(Child(frame, DLG_LOGIN), ACT_DLG_LOGIN_NOTIFY_CREATE, 0, 0);
    EXPECT_EQ(s_parentNotes, std::vector<std::string>{"create 0"});
    FrameNotifyParent(Child(frame, DLG_LOGIN), ACT_DLG_LOGIN_NOTIFY_ACCOUNTS, 0, 0);
    Step();
    ASSERT_TRUE(Open(Child(frame, DLG_CHOOSE_ACCOUNT)));
    EXPECT_FALSE(FrameIsShown(Child(frame, DLG_LOGIN)));
    FrameNotifyParent(Child(frame, DLG_CHOOSE_ACCOUNT), FRAME_NOTIFY_EX, (uintptr_t)u"second", 0);
    Step();
    EXPECT_EQ(IFrNet::s_calls, std::vector<std::string>{"select second"});
    EXPECT_TRUE(FrameIsShown(Child(frame, DLG_LOGIN)));
    FrameNotifyParent(Child(frame, DLG_LOGIN), ACT_DLG_LOGIN_NOTIFY_ACCOUNTS, 0, 0);
    Step();
    FrameNotifyParent(Child(frame, DLG_CHOOSE_ACCOUNT), FRAME_NOTIFY_EX + 1, 0, 0);
    Step();
    EXPECT_EQ(IFrNet::s_calls.back(), "cancel 1");
    EXPECT_FALSE(Open(Child(frame, DLG_CHOOSE_ACCOUNT)));
}

// The choice lists the portal's names sorted, the first selected; Log in sends the selected one
// once (the button stays disabled after it); a double press on a name logs in with it; the game
// account already in use cannot be chosen; without names Log in is disabled.
TEST_F(ActFrLoginTest, TheAccountChoiceSendsOneSortedNameOnce)
{
    IFrNet::s_accounts = {u"zed", u"amy", u"kim"};
    const unsigned frame = Frame();
    const unsigned dialog = OpenChoice(frame);
    ASSERT_TRUE(Open(dialog));
    const unsigned list = FrameGetChild(dialog, ACT_CHOOSE_LIST);
    const char16_t* const sorted[] = {u"amy", u"kim", u"zed"};
    for (uint32_t i = 0; i < 3; ++i)
    {
        TArray<char16_t> name;
        FrameSendMsg(CtlFrameListGetItemFrameId(list, i), ACT_CHOOSE_ITEM_MSG_GET_NAME, 0, (uintptr_t)&name);
        EXPECT_EQ(std::u16string(name.Ptr()), sorted[i]) << i;
    }
    uint32_t selected = 9;
    EXPECT_TRUE(CtlFrameListGetSelection(list, &selected));
    EXPECT_EQ(selected, 0u);
    const unsigned login = FrameGetChild(dialog, ACT_CHOOSE_LOGIN);
    EXPECT_TRUE(FrameIsEnabled(login));
    FrameSendMsg(login, CTLBTN_MSG_CLICK, 0, 0);
    Step();
    EXPECT_EQ(IFrNet::s_calls, std::vector<std::string>{"select amy"});
    EXPECT_FALSE(Open(dialog));
    EXPECT_TRUE(FrameIsShown(Child(frame, DLG_LOGIN)));

    // The account in use cannot be chosen again; another one can, by a double press.
    IFrNet::s_calls.clear();
    IFrNet::s_current = u"amy";
    FrameNotifyParent(Child(frame, DLG_LOGIN), ACT_DLG_LOGIN_NOTIFY_ACCOUNTS, 0, 0);
    Step();
    const unsigned again = Child(frame, DLG_CHOOSE_ACCOUNT);
    ASSERT_TRUE(Open(again));
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(again, ACT_CHOOSE_LOGIN)));
    const unsigned kim = CtlFrameListGetItemFrameId(FrameGetChild(again, ACT_CHOOSE_LIST), 1);
    FrameNotifyParent(kim, 8, 0, 0);
    Step();
    EXPECT_TRUE(FrameIsEnabled(FrameGetChild(again, ACT_CHOOSE_LOGIN)));
    FrameNotifyParent(kim, 9, 0, 0);
    Step();
    EXPECT_EQ(IFrNet::s_calls, std::vector<std::string>{"select kim"});

    IFrNet::s_accounts.clear();
    FrameNotifyParent(Child(frame, DLG_LOGIN), ACT_DLG_LOGIN_NOTIFY_ACCOUNTS, 0, 0);
    Step();
    ASSERT_TRUE(Open(Child(frame, DLG_CHOOSE_ACCOUNT)));
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(Child(frame, DLG_CHOOSE_ACCOUNT), ACT_CHOOSE_LOGIN)));
}

// The choice's explanation is marked-up text: a press on its link asks the interface root to open
// the account help page (address 10), which the root confirms first; the choice stays open.
TEST_F(ActFrLoginTest, TheAccountChoicesExplanationLinkGoesToTheAddressConfirmation)
{
    LoadForms();
    UrlResetForTests();
    UrlSetLanguage(0);
    acttest::ListenForUrls();
    IFrNet::s_accounts = {u"amy", u"kim"};
    const unsigned dialog = OpenChoice(Frame());
    ASSERT_TRUE(Open(dialog));
    const unsigned text = FrameGetChild(dialog, ACT_CHOOSE_EXPLANATION);
    CtlTextMlSetCodedText(text, Coded(u"Choose a game account or <a=1>read more</a>."));
    Steps(3);
    const unsigned link = FrameGetChild(text, CTLTEXTML_CHILD_ANCHOR);
    ASSERT_TRUE(link);
    const Rect r = FrameGetOuterRect(link);
    Click((r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2);
    char help[256];
    UrlBuild(10, "", 256, help);
    EXPECT_EQ(acttest::s_urlsAsked, std::vector<std::string>{help});
    EXPECT_TRUE(Open(dialog));
    EXPECT_TRUE(IFrNet::s_calls.empty());
    UrlResetForTests();
}

uint64_t IMotdNewYear()
{
    const OsTimeDesc desc = {2027, 1, 1, 0, 12, 0, 0};
    return OsTimeFromDesc(&desc);
}
const ActMotdClock s_motdClock = {IMotdNewYear, [] { return 24u; }, [] { return 5u; }};

// The panel stays empty until the region is known; then the calendar's and the rotation's messages
// fill it, the first one open.
TEST_F(ActFrLoginTest, TheMessagePanelFillsOnceTheRegionIsKnown)
{
    ActMotdSetClock(&s_motdClock);
    const unsigned frame = Frame();
    const unsigned motd = FrameGetChild(frame, ACT_FR_LOGIN_MOTD);
    ASSERT_TRUE(Open(motd));
    const unsigned list = FrameGetChild(motd, ACT_MOTD_LIST);
    EXPECT_EQ(CtlFrameListGetItemFrameId(list, 0), 0u);
    IFrNet::s_region = 0;
    Event(NET_EVENT_HELLO, 0);
    const unsigned first = CtlFrameListGetItemFrameId(list, 0);
    const unsigned second = CtlFrameListGetItemFrameId(list, 1);
    ASSERT_NE(first, 0u);
    ASSERT_NE(second, 0u);
    EXPECT_EQ(CtlFrameListGetItemFrameId(list, 2), 0u);
    EXPECT_TRUE(FrameIsShown(FrameGetChild(first, ACT_MOTD_ITEM_BODY)));
    EXPECT_FALSE(FrameIsShown(FrameGetChild(second, ACT_MOTD_ITEM_BODY)));
    // The header toggles its message.
    FrameSendMsg(FrameGetChild(second, ACT_MOTD_ITEM_BUTTON), CTLBTN_MSG_CLICK, 0, 0);
    EXPECT_TRUE(FrameIsShown(FrameGetChild(second, ACT_MOTD_ITEM_BODY)));
    ActMotdSetClock(nullptr);
}

bool IInside(const Rect& inner, const Rect& outer)
{
    return inner.x0 >= outer.x0 && inner.x1 <= outer.x1 && inner.y0 >= outer.y0 && inner.y1 <= outer.y1;
}

// Placed by the forms, the messages stand in their list from its top down, each below the one
// before and each as tall as it measures: the open one taller than the closed one, their headers
// inside them.
TEST_F(ActFrLoginTest, TheMessagesStandInTheirListOneBelowTheOther)
{
    LoadForms();
    ActMotdSetClock(&s_motdClock);
    const unsigned frame = Frame();
    IFrNet::s_region = 0;
    Event(NET_EVENT_HELLO, 0);
    Step();
    const unsigned list = FrameGetChild(FrameGetChild(frame, ACT_FR_LOGIN_MOTD), ACT_MOTD_LIST);
    const Rect bounds = FrameGetOuterRect(list);
    EXPECT_GT(bounds.y1 - bounds.y0, 300.0f);
    float top = bounds.y1;
    float heights[2] = {};
    for (uint32_t i = 0; i < 2; ++i)
    {
        const unsigned item = CtlFrameListGetItemFrameId(list, i);
        ASSERT_NE(item, 0u);
        const Rect r = FrameGetOuterRect(item);
        EXPECT_TRUE(IInside(r, bounds)) << i;
        EXPECT_FLOAT_EQ(r.y1, top) << i;
        EXPECT_TRUE(IInside(FrameGetOuterRect(FrameGetChild(item, ACT_MOTD_ITEM_HEADER)), r)) << i;
        heights[i] = r.y1 - r.y0;
        top = r.y0;
    }
    EXPECT_GT(heights[1], 0.0f);
    EXPECT_GT(heights[0], heights[1]);
    ActMotdSetClock(nullptr);
}

// The news from a message file in the archive, with the sounds the panel plays and the addresses
// it hands the interface root to confirm before opening them.
std::vector<std::u16string> s_sounds;

class ActFrLoginNewsTest : public ActFrLoginTest
{
protected:
    void SetUp() override
    {
        ActFrLoginTest::SetUp();
        s_sounds.clear();
        UiSetSoundHookForTests([](const char16_t* name, bool) { s_sounds.push_back(name); });
        acttest::ListenForUrls();
        m_archive = std::make_unique<CTestArchive>();
        ASSERT_TRUE(m_archive->Open(m_dir.Path() + "/Vy.dat"));
        LoadForms();
        ActMotdSetClock(&s_motdClock);
    }
    void TearDown() override
    {
        ActMotdSetClock(nullptr);
        UiSetSoundHookForTests(nullptr);
        m_archive.reset();
        ActFrLoginTest::TearDown();
    }

    // The login frame with the news file, its messages in once the region is known; the list.
    unsigned News(const std::u16string& file)
    {
        m_archive->Put(ACT_MOTD_FILE, uicontent::Utf16File(file));
        const unsigned frame = Frame();
        IFrNet::s_region = 0;
        Event(NET_EVENT_HELLO, 0);
        // The file's texts are literals of string 8, which the fixture's strings file 2 holds
        // as "later %str1%".
        EXPECT_TRUE(Arrive(2));
        Decode();
        Steps(3);
        return FrameGetChild(FrameGetChild(frame, ACT_FR_LOGIN_MOTD), ACT_MOTD_LIST);
    }

    // The pieces a marked-up text made for its links, by their shown text.
    static std::map<std::u16string, unsigned> Anchors(unsigned text)
    {
        std::map<std::u16string, unsigned> anchors;
        for (unsigned child = FrameGetRelative(text, FRAME_REL_FIRST_CHILD, 0); child;
             child = FrameGetRelative(text, FRAME_REL_NEXT_SIBLING, child))
            if (FrameGetChildCode(child) == CTLTEXTML_CHILD_ANCHOR)
            {
                char16_t shown[128] = {};
                CtlTextBtnGetText(child, shown, 128);
                anchors.emplace(shown, child);
            }
        return anchors;
    }

    void ClickMiddle(unsigned frame)
    {
        const Rect r = FrameGetOuterRect(frame);
        Click((r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2);
        Steps(2);
    }

    std::unique_ptr<CTestArchive> m_archive;
};

// The file's message comes first and open, its header and body marked-up text. A press on a
// header closes or opens its message with the panel's click sound; a link of a body asks the
// interface root to open its address (the address it names, or its shown text when it names
// none), which the root confirms before opening, and leaves the message as it was; a link to
// anything but a web page is refused.
TEST_F(ActFrLoginNewsTest, AHeaderPressTogglesWithItsSoundAndABodyLinkGoesToTheAddressConfirmation)
{
    const unsigned list = News(u"[Notes]\r\n"
                               u"header=Patch notes\r\n"
                               u"text=\"Read <a=1 text=https://news.orrendel.example/notes>the notes</a> or "
                               u"<a=2>https://www.orrendel.example/</a> today, not <a=3 text=file:///tmp/run>this</a>.\"\r\n");
    const unsigned item = CtlFrameListGetItemFrameId(list, 0);
    ASSERT_TRUE(item);
    const unsigned header = FrameGetChild(item, ACT_MOTD_ITEM_HEADER);
    const unsigned body = FrameGetChild(item, ACT_MOTD_ITEM_BODY);
    TArray<char16_t> shown;
    CtlTextMlGetDecodedText(header, &shown);
    EXPECT_EQ(std::u16string(shown.Ptr()), u"later Patch notes");
    ASSERT_TRUE(FrameIsShown(body));
    const std::map<std::u16string, unsigned> anchors = Anchors(body);
    ASSERT_EQ(anchors.size(), 3u);
    ASSERT_TRUE(anchors.count(u"the notes"));
    ClickMiddle(anchors.at(u"the notes"));
    ASSERT_TRUE(Anchors(body).count(u"https://www.orrendel.example/"));
    ClickMiddle(Anchors(body).at(u"https://www.orrendel.example/"));
    EXPECT_EQ(acttest::s_urlsAsked,
              (std::vector<std::string>{"https://news.orrendel.example/notes", "https://www.orrendel.example/"}));
    EXPECT_TRUE(FrameIsShown(body));
    EXPECT_TRUE(s_sounds.empty());
    // A link to anything but a web page is logged and not opened.
    ASSERT_TRUE(Anchors(body).count(u"this"));
    ClickMiddle(Anchors(body).at(u"this"));
    EXPECT_TRUE(Logged(u"is not a web address: file:///tmp/run"));
    EXPECT_EQ(acttest::s_urlsAsked.size(), 2u);

    char16_t click[UI_ART_NAME_CHARS];
    UiArtName(175330, click);
    const float openHeight = FrameGetOuterRect(item).y1 - FrameGetOuterRect(item).y0;
    ClickMiddle(header);
    EXPECT_FALSE(FrameIsShown(body));
    EXPECT_EQ(s_sounds, std::vector<std::u16string>{click});
    EXPECT_LT(FrameGetOuterRect(item).y1 - FrameGetOuterRect(item).y0, openHeight);
    ClickMiddle(FrameGetChild(item, ACT_MOTD_ITEM_HEADER));
    EXPECT_TRUE(FrameIsShown(body));
    EXPECT_EQ(s_sounds.size(), 2u);
    EXPECT_EQ(acttest::s_urlsAsked.size(), 2u);
}

// The local realm's news: a message whose body is longer than the list shows, with a link. The
// list's bar offers the rest, and the wheel over the list brings it into view.
TEST_F(ActFrLoginNewsTest, TheRealmsNewsScrollsInItsListAndCarriesALink)
{
    const unsigned list = News(logincontent::NewsText());
    CtlViewBarData bar = {};
    CtlViewGetScrollBar3Data(list, (uint32_t*)&bar);
    EXPECT_EQ(bar.pos, 0);
    ASSERT_GT(bar.max - bar.min, (int32_t)bar.page);
    std::vector<std::u16string> links;
    for (uint32_t code = 0; const unsigned item = CtlFrameListGetItemFrameId(list, code); ++code)
    {
        char16_t url[256] = {};
        CtlTextMlGetAnchorParamText(FrameGetChild(item, ACT_MOTD_ITEM_BODY), 1, url, 256);
        if (url[0])
            links.push_back(url);
    }
    EXPECT_EQ(links, std::vector<std::u16string>{u"https://www.orrendel.example/"});
    const Rect shown = FrameGetOuterRect(list);
    const float x = (shown.x0 + shown.x1) / 2, y = (shown.y0 + shown.y1) / 2;
    Move(x, y);
    for (int i = 0; i < 3; ++i)
        Wheel(x, y, -120);
    Steps(40);
    CtlViewGetScrollBar3Data(list, (uint32_t*)&bar);
    EXPECT_GT(bar.pos, 0);
}

// A one-time code request hides the login and the messages behind the code dialog; the code goes
// with the remember box's state; the login's reply closes the dialog, cancels what is left of the
// login and brings the login dialog back.
TEST_F(ActFrLoginTest, TheOneTimeCodeIsAskedForAndTheReplyClosesItsDialog)
{
    const unsigned frame = Frame();
    FrameNotifyParent(Child(frame, DLG_LOGIN), ACT_DLG_LOGIN_NOTIFY_ONE_TIME, 4, 0);
    Step();
    const unsigned dialog = Child(frame, DLG_ONE_TIME_CODE);
    ASSERT_TRUE(Open(dialog));
    // Its client measures 400 x 200, within the dialog skin's margins.
    const Rect outer = FrameGetOuterRect(dialog), client = FrameGetClientRect(dialog);
    const Vec2 measured = FrameMeasureUnbounded(dialog);
    EXPECT_FLOAT_EQ(measured.x - (outer.x1 - outer.x0) + (client.x1 - client.x0), 400.0f);
    EXPECT_FLOAT_EQ(measured.y - (outer.y1 - outer.y0) + (client.y1 - client.y0), 200.0f);
    EXPECT_FALSE(FrameIsShown(Child(frame, DLG_LOGIN)));
    EXPECT_FALSE(FrameIsShown(FrameGetChild(frame, ACT_FR_LOGIN_MOTD)));
    CtlEditSetText(FrameGetChild(dialog, ACT_OTC_CODE), u"482913");
    FrameSendMsg(FrameGetChild(dialog, ACT_OTC_SUBMIT), CTLBTN_MSG_CLICK, 0, 0);
    EXPECT_EQ(IFrNet::s_calls, std::vector<std::string>{"code 482913 remember"});
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(dialog, ACT_OTC_SUBMIT)));
    std::vector<uint8_t> reply(NET_LOGIN_RECORD_BYTES);
    reply[0] = 42;
    ASSERT_TRUE(EventPost(evtest::s_context, 0, NET_EVENT_LOGIN, reply.data(), (unsigned)reply.size()));
    Step();
    EXPECT_FALSE(Open(Child(frame, DLG_ONE_TIME_CODE)));
    EXPECT_EQ(IFrNet::s_calls.back(), "cancel 1");
    EXPECT_TRUE(FrameIsShown(Child(frame, DLG_LOGIN)));
    EXPECT_TRUE(FrameIsShown(FrameGetChild(frame, ACT_FR_LOGIN_MOTD)));
}

// A reply that refuses the code leaves the dialog's cancel button usable; any other reply
// disables it. Either way the dialog tells its host that it is done.
TEST_F(ActFrLoginTest, TheOneTimeCodesCancelOutlivesOnlyARefusedCode)
{
    for (const auto& [error, cancellable] : {std::pair{42u, true}, std::pair{49u, true}, std::pair{241u, true},
                                            std::pair{244u, true}, std::pair{0u, false}, std::pair{3039u, false}})
    {
        SCOPED_TRACE(error);
        const unsigned dialog = At(ActDlgOneTimeCodeProc, {0, 0, 400, 200});
        Step();
        std::vector<uint8_t> reply(NET_LOGIN_RECORD_BYTES);
        memcpy(reply.data(), &error, sizeof(error));
        ASSERT_TRUE(EventPost(evtest::s_context, 0, NET_EVENT_LOGIN, reply.data(), (unsigned)reply.size()));
        Step();
        EXPECT_EQ(FrameIsEnabled(FrameGetChild(dialog, ACT_OTC_CANCEL)), cancellable);
        FrameDestroy(dialog);
        Step();
    }
}

// The change of address refuses an address that breaks the e-mail rule, the current name and a
// confirmation that differs, each before anything is sent; a good one goes with the password and
// the server's answer decides.
TEST_F(ActFrLoginTest, TheChangeOfAddressChecksBeforeItSends)
{
    const struct
    {
        const char16_t *address, *confirmation;
        bool sent;
    } cases[] = {
        {u"no address", u"no address", false},
        {u"old@orrendel.test", u"old@orrendel.test", false},
        {u"new@orrendel.test", u"other@orrendel.test", false},
        {u"new@orrendel.test", u"new@orrendel.test", true},
    };
    for (const auto& c : cases)
    {
        IFrNet::s_calls.clear();
        const unsigned dialog = At(ActCtlChangeEmailProc, {100, 100, 600, 400});
        EXPECT_FALSE(FrameIsEnabled(FrameGetChild(dialog, ACT_CHANGE_EMAIL_SUBMIT)));
        CtlEditSetText(FrameGetChild(dialog, ACT_CHANGE_EMAIL_EDIT1), c.address);
        CtlEditSetText(FrameGetChild(dialog, ACT_CHANGE_EMAIL_EDIT2), c.confirmation);
        CtlEditSetText(FrameGetChild(dialog, ACT_CHANGE_EMAIL_PASSWORD), u"pw");
        FrameNotifyParent(FrameGetChild(dialog, ACT_CHANGE_EMAIL_PASSWORD), FRAME_NOTIFY_EX, 0, 0);
        EXPECT_TRUE(FrameIsEnabled(FrameGetChild(dialog, ACT_CHANGE_EMAIL_SUBMIT)));
        FrameSendMsg(FrameGetChild(dialog, ACT_CHANGE_EMAIL_SUBMIT), CTLBTN_MSG_CLICK, 0, 0);
        Step();
        const std::vector<std::string> calls =
            c.sent ? std::vector<std::string>{"change new@orrendel.test pw"} : std::vector<std::string>{};
        EXPECT_EQ(IFrNet::s_calls, calls);
        EXPECT_EQ(Open(FrameGetChild(dialog, ACT_CHANGE_EMAIL_MSGBOX)), !c.sent);
        EXPECT_EQ(Open(FrameGetChild(dialog, ACT_CHANGE_EMAIL_WAIT)), c.sent);
        FrameDestroy(dialog);
        Step();
    }
}

// The answers of a name change and of a mail resend: done tells the host, cancelled makes the
// dialog usable, an error shows its box.
TEST_F(ActFrLoginTest, TheMailDialogsFollowTheServersAnswers)
{
    for (uint32_t result : {0u, 1u, 9u})
    {
        const unsigned change = At(ActCtlChangeEmailProc, {100, 100, 600, 400});
        CtlEditSetText(FrameGetChild(change, ACT_CHANGE_EMAIL_EDIT1), u"new@orrendel.test");
        CtlEditSetText(FrameGetChild(change, ACT_CHANGE_EMAIL_EDIT2), u"new@orrendel.test");
        CtlEditSetText(FrameGetChild(change, ACT_CHANGE_EMAIL_PASSWORD), u"pw");
        FrameNotifyParent(FrameGetChild(change, ACT_CHANGE_EMAIL_PASSWORD), FRAME_NOTIFY_EX, 0, 0);
        FrameSendMsg(FrameGetChild(change, ACT_CHANGE_EMAIL_SUBMIT), CTLBTN_MSG_CLICK, 0, 0);
        Take();
        Event(16, result);
        EXPECT_EQ(Take({"n7"}).size(), result == 0 ? 1u : 0u) << result;
        EXPECT_EQ(FrameIsEnabled(change), result == 1) << result;
        EXPECT_EQ(Open(FrameGetChild(change, ACT_CHANGE_EMAIL_MSGBOX)), result == 9) << result;
        FrameDestroy(change);
        Step();

        std::vector<uint8_t> reply(NET_LOGIN_RECORD_BYTES);
        const ActLoginCompletion completion = {reply.data(), NET_MAIL_VALIDATION_RETURNED, 0};
        const unsigned problem = At(ActDlgValidationErrorProc, {100, 100, 600, 400}, 0, (uintptr_t)&completion);
        IFrNet::s_calls.clear();
        FrameSendMsg(FrameGetChild(problem, ACT_VALIDATION_RESEND), CTLBTN_MSG_CLICK, 0, 0);
        EXPECT_EQ(IFrNet::s_calls, std::vector<std::string>{"resend"});
        Take();
        Event(17, result);
        EXPECT_EQ(Take({"n10"}).size(), result == 0 ? 1u : 0u) << result;
        EXPECT_EQ(FrameIsEnabled(problem), result == 1) << result;
        EXPECT_EQ(Open(FrameGetChild(problem, ACT_VALIDATION_ERROR)), result == 9) << result;
        FrameDestroy(problem);
        Step();
    }
}

TEST(ActFrLoginGetValueMapping, MapsOnlyTheLoginMethod)
{
    unsigned count = 9;
    const PrefMapping* map = nullptr;
    ActFrLoginGetValueMapping(43, &map, &count);
    ASSERT_EQ(count, 3u);
    for (uint32_t i = 0; i < 3; ++i)
        EXPECT_TRUE(map[i].clientValue == i && map[i].storedValue == i);
    ActFrLoginGetValueMapping(44, &map, &count);
    EXPECT_EQ(map, nullptr);
    EXPECT_EQ(count, 0u);
}

} // namespace


// Under the platform's client with its native login on, the login slot holds the platform login;
// a classic login (not through the platform) is then offered the account link where the platform
// offers it, and the road ends once the offer answers; a platform login ends it at once.
TEST_F(ActFrLoginTest, UnderThePlatformAClassicLoginIsOfferedTheAccountLink)
{
    static const uint16_t text[] = {u'P', 0};
    static std::vector<std::string> platformCalls;
    platformCalls.clear();
    const ActPlatformNet platform = {
        [] { return 1; },
        [] { return 1; },
        [] { platformCalls.push_back("ticket"); },
        [] { platformCalls.push_back("release"); },
        [](int, const char16_t*) { platformCalls.push_back("platform"); },
        [] { platformCalls.push_back("link"); },
        [](unsigned) { return (const uint16_t*)text; },
    };
    ActPlatformSetNet(&platform);
    IFrNet::s_canStore = 0; // no saved password to wait for
    for (uint32_t through : {0u, 1u})
    {
        SCOPED_TRACE(through);
        s_parentNotes.clear();
        const unsigned frame = Frame();
        ASSERT_GE(ActPlatformGetStateForTests(Child(frame, DLG_LOGIN)), 0) << "the platform login holds the slot";
        std::vector<uint8_t> reply(NET_LOGIN_RECORD_BYTES);
        reply[ACT_REPLY_AGREEMENT_AT] = 25;
        const ActLoginCompletion completion = {reply.data(), 0, through};
        FrameNotifyParent(Child(frame, DLG_LOGIN), ACT_DLG_LOGIN_NOTIFY_DONE, (uintptr_t)&completion, 0);
        Step();
        const unsigned link = Child(frame, DLG_PLATFORM_ACCOUNT_LINK);
        EXPECT_EQ(Open(link), through == 0);
        if (through == 0)
        {
            EXPECT_TRUE(s_parentNotes.empty());
            EXPECT_FALSE(FrameIsShown(Child(frame, DLG_LOGIN)));
            FrameNotifyParent(link, FRAME_NOTIFY_EX, 1, 0);
            Step();
            EXPECT_FALSE(Open(Child(frame, DLG_PLATFORM_ACCOUNT_LINK)));
        }
        EXPECT_EQ(s_parentNotes, std::vector<std::string>{"done 25"});
        FrameDestroy(FrameGetParent(frame));
        Step();
    }
    ActPlatformSetNet(nullptr);
}

// The rating notice follows the territory: the server's region 1 (known at creation or told by
// event 10) shows the rating's image 2, the reasons' picture in its border and the text; another
// region takes it away.
TEST_F(ActFrLoginTest, TheRatingNoticeShowsForTerritoryOneOnly)
{
    const auto shown = [](unsigned frame) {
        return Open(FrameGetChild(frame, ACT_FR_LOGIN_RATING)) && Open(FrameGetChild(frame, ACT_FR_LOGIN_RATING_REASON)) &&
               Open(FrameGetChild(frame, ACT_FR_LOGIN_RATING_TEXT));
    };
    IFrNet::s_region = 1;
    unsigned frame = 0;
    // On the live context: the notice loads its picture's texture there.
    evtest::IRunInContext([&] { frame = Frame(); });
    Step();
    ASSERT_TRUE(shown(frame));
    const unsigned rating = FrameGetChild(frame, ACT_FR_LOGIN_RATING);
    uint32_t image = 99;
    FrameSendMsg(rating, 85, 0, (uintptr_t)&image);
    EXPECT_EQ(image, 2u);
    const Rect insets = FrameQueryRect(FrameGetChild(frame, ACT_FR_LOGIN_RATING_REASON));
    EXPECT_EQ(IRectText(insets), IRectText({9, 10, 9, 3})) << "the reasons' border keeps its margins";
    Event(10, 1);
    EXPECT_EQ(FrameGetChild(frame, ACT_FR_LOGIN_RATING), rating) << "the same territory keeps the notice";
    Event(10, 0);
    EXPECT_FALSE(Open(FrameGetChild(frame, ACT_FR_LOGIN_RATING)));
    EXPECT_FALSE(Open(FrameGetChild(frame, ACT_FR_LOGIN_RATING_REASON)));
    EXPECT_FALSE(Open(FrameGetChild(frame, ACT_FR_LOGIN_RATING_TEXT)));
    Event(10, 1);
    EXPECT_TRUE(shown(frame));
}
