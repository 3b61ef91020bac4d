// Logging in through the platform's client: where the dialog starts, going back to the platform,
// the first platform login confirmed once, a new platform account with its display name, a failed
// ticket, and the offer to link an existing account.
#include "Tests/Vy/Ui/Controls/UiCtlTestSupport.h"
#include "Tests/Vy/Ui/Account/ActTestSupport.h"

#include "Vy/Pref/Pref.h"
#include "Vy/Ui/Account/ActDlgLogin.h"
#include "Vy/Ui/Account/ActPlatform.h"
#include "Vy/Ui/UiGame.h"

#include "Engine/Controls/CtlButton.h"
#include "Engine/Controls/CtlEdit.h"
#include "Engine/Controls/CtlImage.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Handle.h"
#include "Engine/Dialog/DlgMsg.h"
#include "Net/Gc/NetGameClient.h"
#include "Tests/Support/TestSupport.h"

#include <cstdio>

namespace
{

using namespace uitest;

std::vector<std::string> s_platformCalls;
int s_offersLink = 0;

const ActClients s_platformClients = {
    [](const char16_t* user, const char16_t* password, const char16_t*) {
        s_platformCalls.push_back("login " + INarrow(std::u16string(user)) + " " + INarrow(std::u16string(password)));
    },
    [](uint32_t kind) { s_platformCalls.push_back("cancel " + std::to_string(kind)); },
    [] { s_platformCalls.push_back("logout"); },
    [] { s_platformCalls.push_back("read"); },
    [](int* region) { return *region = 0, 1; },
    [](char16_t* buffer, unsigned) { buffer[0] = 0; },
    [] { return u""; },
    [] { return 0u; },
};

const uint16_t s_platformText[] = {u'P', 0};
const ActPlatformNet s_platform = {
    [] { return 1; },
    [] { return s_offersLink; },
    [] { s_platformCalls.push_back("ticket"); },
    [] { s_platformCalls.push_back("release"); },
    [](int create, const char16_t* name) {
        s_platformCalls.push_back("platform " + std::to_string(create) + (name ? " " + INarrow(std::u16string(name)) : ""));
    },
    [] { s_platformCalls.push_back("link"); },
    [](unsigned) { return (const uint16_t*)s_platformText; },
};

// The host: holds the dialog of s_hostProc as its child 11 and keeps what it was told.
struct IPlatformNote
{
    uint32_t notify;
    uintptr_t wparam;
    uint32_t error;
};
std::vector<IPlatformNote> s_platformNotes;
FrameProc s_hostProc = ActPlatformLoginProc;

uintptr_t IPlatformHostProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    if (hdr.msgId == FRAME_MSG_CREATE)
        FrameCreate(hdr.frameId, 0, 11, s_hostProc, 0, u"Login");
    else if (hdr.msgId == FRAME_MSG_LAYOUT)
    {
        const FrameMsgLayout& layout = *(const FrameMsgLayout*)wparam;
        FrameSetRect(FrameGetChild(hdr.frameId, 11), {0, 0}, {layout.clientWidth, layout.clientHeight});
    }
    else if (hdr.msgId == FRAME_MSG_NOTIFY)
    {
        const FrameNotifyMsg& n = *(const FrameNotifyMsg*)wparam;
        if (n.notifyId < FRAME_NOTIFY_EX || n.childCode != 11)
            return 0;
        IPlatformNote note = {n.notifyId, n.wparam, 0};
        if (s_hostProc == ActPlatformLoginProc && n.notifyId == ACT_DLG_LOGIN_NOTIFY_DONE)
        {
            const ActLoginCompletion& c = *(const ActLoginCompletion*)n.wparam;
            memcpy(&note.error, c.reply, 4);
            note.wparam = c.platform;
        }
        s_platformNotes.push_back(note);
        return 0;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

class ActPlatformTest : public UiFixture
{
protected:
    void SetUp() override
    {
        UiFixture::SetUp();
        s_platformCalls.clear();
        s_platformNotes.clear();
        s_offersLink = 0;
        s_hostProc = ActPlatformLoginProc;
        ActSetClients(&s_platformClients);
        ActPlatformSetNet(&s_platform);
        Prefs(0, false);
    }
    void TearDown() override
    {
        ActPlatformSetNet(nullptr);
        ActSetClients(nullptr);
        UiFixture::TearDown();
    }

    // The preferences keep their save times on the live context: set there.
    void Prefs(uint32_t lastMethod, bool autoLogin)
    {
        evtest::IRunInContext([=] {
            PrefSetValue(43, lastMethod);
            PrefSetFlag(104, autoLogin);
            PrefSetFlag(96, 0);
        });
        Step();
    }
    unsigned Dialog(FrameProc proc = ActPlatformLoginProc)
    {
        s_hostProc = proc;
        const unsigned host = At(IPlatformHostProc, {100, 100, 700, 500});
        Step();
        return FrameGetChild(host, 11);
    }
    static unsigned Page(unsigned dialog) { return FrameGetChild(dialog, ACT_PLATFORM_PAGE); }
    void Post(uint32_t event, const std::vector<uint8_t>& record)
    {
        ASSERT_TRUE(EventPost(evtest::s_context, 0, event, record.data(), (unsigned)record.size()));
        Step();
    }
    void Word(uint32_t event, uint32_t value)
    {
        std::vector<uint8_t> record(4);
        memcpy(record.data(), &value, 4);
        Post(event, record);
    }
    void Reply(uint32_t error)
    {
        std::vector<uint8_t> record(NET_LOGIN_RECORD_BYTES);
        memcpy(record.data(), &error, 4);
        Post(NET_EVENT_LOGIN, record);
    }
    // On the live context: a click may keep a preference.
    void Click(unsigned parent, uint32_t code)
    {
        const unsigned button = FrameGetChild(parent, code);
        ASSERT_TRUE(button) << code;
        evtest::IRunInContext([=] { FrameSendMsg(button, CTLBTN_MSG_CLICK, 0, 0); });
        Step();
    }
};

} // namespace

// A player whose last login used an account and its password starts on the account page without
// asking the platform; Back from it sets the method to 0 and asks the platform for its ticket.
TEST_F(ActPlatformTest, TheLastMethodChoosesTheFirstPageAndBackReturnsToThePlatform)
{
    Prefs(1, false);
    const unsigned dialog = Dialog();
    EXPECT_EQ(ActPlatformGetStateForTests(dialog), PLATFORM_STATE_LOGIN_EXISTING);
    EXPECT_TRUE(s_platformCalls.empty());
    EXPECT_FALSE(FrameIsShown(FrameGetChild(dialog, ACT_PLATFORM_HEADER))) << "no header on the account page";
    Click(Page(dialog), ACT_PLATFORM_BTN_CANCEL);
    EXPECT_EQ(ActPlatformGetStateForTests(dialog), PLATFORM_STATE_REQUEST_TICKET);
    EXPECT_EQ(s_platformCalls, std::vector<std::string>{"ticket"});
    EXPECT_EQ(PrefGetValue(43), 0u);
    EXPECT_TRUE(FrameIsShown(FrameGetChild(dialog, ACT_PLATFORM_HEADER)));
}

// A first platform login without PlatformAutoLogin stops on the choice; choosing the platform
// account then completes with the held reply, without a second request, and keeps the choice.
TEST_F(ActPlatformTest, AFirstPlatformLoginIsConfirmedOnceOnTheChoice)
{
    const unsigned dialog = Dialog();
    ASSERT_EQ(ActPlatformGetStateForTests(dialog), PLATFORM_STATE_REQUEST_TICKET);
    EXPECT_TRUE(acttest::Open(FrameGetChild(dialog, ACT_PLATFORM_WAIT)));
    Word(213, 0);
    EXPECT_EQ(ActPlatformGetStateForTests(dialog), PLATFORM_STATE_PLATFORM_LOGIN);
    EXPECT_EQ(s_platformCalls, (std::vector<std::string>{"ticket", "platform 0"}));
    Reply(0);
    EXPECT_EQ(ActPlatformGetStateForTests(dialog), PLATFORM_STATE_CHOOSE_TYPE);
    EXPECT_TRUE(s_platformNotes.empty());
    Click(Page(dialog), ACT_PLATFORM_BTN_CREATE);
    ASSERT_EQ(s_platformNotes.size(), 1u);
    EXPECT_EQ(s_platformNotes[0].notify, ACT_DLG_LOGIN_NOTIFY_DONE);
    EXPECT_EQ(s_platformNotes[0].error, 0u);
    EXPECT_EQ(s_platformNotes[0].wparam, 1u) << "through the platform";
    EXPECT_EQ(s_platformCalls.size(), 2u) << "no second request";
    EXPECT_EQ(PrefGetValue(43), 2u);
    EXPECT_EQ(PrefGetFlag(104), 1u);
}

// With PlatformAutoLogin set the platform login completes at once; choosing an existing account
// on the choice instead logs the held login out.
TEST_F(ActPlatformTest, AutoLoginCompletesAtOnceAndAnExistingAccountDropsTheHeldLogin)
{
    Prefs(0, true);
    unsigned dialog = Dialog();
    Word(213, 0);
    Reply(0);
    ASSERT_EQ(s_platformNotes.size(), 1u);
    EXPECT_EQ(s_platformNotes[0].wparam, 1u);
    FrameDestroy(FrameGetParent(dialog));
    Step();

    Prefs(0, false);
    s_platformNotes.clear();
    s_platformCalls.clear();
    dialog = Dialog();
    Word(213, 0);
    Reply(0);
    evtest::IRunInContext([] { PrefSetFlag(96, 1); }); // no question about an unlinked account
    Step();
    Click(Page(dialog), ACT_PLATFORM_BTN_EXISTING);
    EXPECT_EQ(ActPlatformGetStateForTests(dialog), PLATFORM_STATE_LOGIN_EXISTING);
    EXPECT_EQ(s_platformCalls.back(), "logout");
    EXPECT_TRUE(s_platformNotes.empty());
}

// No account for this platform user: the choice; the platform account then needs a display name
// (3061), whose page takes 3 to 27 characters and creates the account with it.
TEST_F(ActPlatformTest, ANewPlatformAccountAsksForItsDisplayName)
{
    const unsigned dialog = Dialog();
    Word(213, 0);
    Reply(11);
    EXPECT_EQ(ActPlatformGetStateForTests(dialog), PLATFORM_STATE_CHOOSE_TYPE);
    EXPECT_FALSE(acttest::Open(FrameGetChild(dialog, ACT_PLATFORM_ERROR))) << "no box for a missing account";
    Click(Page(dialog), ACT_PLATFORM_BTN_CREATE);
    EXPECT_EQ(ActPlatformGetStateForTests(dialog), PLATFORM_STATE_DISPLAY_NAME);
    // The choice without a held reply leads to the name page; a create request with a name
    // needed comes back there too.
    const unsigned page = Page(dialog);
    const unsigned edit = FrameGetChild(page, ACT_PLATFORM_NAME_EDIT);
    const unsigned submit = FrameGetChild(page, ACT_PLATFORM_NAME_SUBMIT);
    const struct
    {
        std::u16string name;
        bool valid;
    } cases[] = {{u"Ab", false}, {u"Abc", true}, {std::u16string(27, u'a'), true}, {std::u16string(28, u'a'), false}};
    for (const auto& c : cases)
    {
        CtlEditSetText(edit, c.name.c_str());
        FrameNotifyParent(edit, 7, 0, 0);
        Step();
        EXPECT_EQ(FrameIsEnabled(submit), c.valid) << c.name.size();
        EXPECT_EQ(ActPlatformDisplayNameValid(c.name.c_str()), c.valid) << c.name.size();
    }
    CtlEditSetText(edit, u"Wanderer");
    FrameNotifyParent(edit, 7, 0, 0);
    Step();
    Click(page, ACT_PLATFORM_NAME_SUBMIT);
    EXPECT_EQ(s_platformCalls.back(), "platform 1 Wanderer");
    Reply(0);
    ASSERT_EQ(s_platformNotes.size(), 1u);
    EXPECT_EQ(s_platformNotes[0].wparam, 1u);
}

// A failed ticket shows the error of its source and offers the account page; cancelling the
// ticket's wait releases it and does the same without a box.
TEST_F(ActPlatformTest, AFailedOrCancelledTicketFallsBackToTheAccountPage)
{
    unsigned dialog = Dialog();
    Word(213, 250);
    EXPECT_EQ(ActPlatformGetStateForTests(dialog), PLATFORM_STATE_LOGIN_EXISTING);
    EXPECT_TRUE(acttest::Open(FrameGetChild(dialog, ACT_PLATFORM_ERROR)));
    EXPECT_FALSE(acttest::Open(FrameGetChild(dialog, ACT_PLATFORM_WAIT)));
    FrameDestroy(FrameGetParent(dialog));
    Step();

    s_platformCalls.clear();
    dialog = Dialog();
    FrameNotifyParent(FrameGetChild(dialog, ACT_PLATFORM_WAIT), 8, 0, 0);
    Step();
    EXPECT_EQ(s_platformCalls, (std::vector<std::string>{"ticket", "release"}));
    EXPECT_EQ(ActPlatformGetStateForTests(dialog), PLATFORM_STATE_LOGIN_EXISTING);
    EXPECT_FALSE(acttest::Open(FrameGetChild(dialog, ACT_PLATFORM_ERROR)));
    // A late ticket changes nothing.
    Word(213, 0);
    EXPECT_EQ(ActPlatformGetStateForTests(dialog), PLATFORM_STATE_LOGIN_EXISTING);
}

// The link offer: Link asks the platform; its answer 0 tells the host 7 with 1, an error shows
// the box of source 209 whose closing tells 7 with 0.
TEST_F(ActPlatformTest, TheLinkOfferTellsTheHostWhetherTheAccountWasLinked)
{
    for (uint32_t result : {0u, 253u})
    {
        SCOPED_TRACE(result);
        s_platformNotes.clear();
        s_platformCalls.clear();
        const unsigned dialog = Dialog(ActPlatformLinkProc);
        Click(dialog, ACT_PLATFORM_LINK_BTN_LINK);
        EXPECT_EQ(s_platformCalls, std::vector<std::string>{"link"});
        EXPECT_FALSE(FrameIsEnabled(FrameGetChild(dialog, ACT_PLATFORM_LINK_BTN_LINK)));
        Word(209, result);
        if (result)
        {
            EXPECT_TRUE(s_platformNotes.empty());
            const unsigned box = FrameGetChild(dialog, ACT_PLATFORM_LINK_ERROR);
            ASSERT_TRUE(acttest::Open(box));
            FrameNotifyParent(box, FRAME_NOTIFY_EX, 0, 0);
            Step();
        }
        ASSERT_EQ(s_platformNotes.size(), 1u);
        EXPECT_EQ(s_platformNotes[0].notify, (uint32_t)FRAME_NOTIFY_EX);
        EXPECT_EQ(s_platformNotes[0].wparam, result ? 0u : 1u);
        FrameDestroy(FrameGetParent(dialog));
        Step();
    }

    // Not linking asks first; only its acceptance tells the host.
    s_platformNotes.clear();
    const unsigned dialog = Dialog(ActPlatformLinkProc);
    Click(dialog, ACT_PLATFORM_LINK_BTN_SKIP);
    Click(FrameGetChild(dialog, ACT_PLATFORM_LINK_CONFIRM), DLG_MSG_CHILD_BUTTON2);
    EXPECT_TRUE(s_platformNotes.empty());
    Click(dialog, ACT_PLATFORM_LINK_BTN_SKIP);
    Click(FrameGetChild(dialog, ACT_PLATFORM_LINK_CONFIRM), DLG_MSG_CHILD_BUTTON5);
    ASSERT_EQ(s_platformNotes.size(), 1u);
    EXPECT_EQ(s_platformNotes[0].wparam, 0u);
}

// Choosing an existing account asks first unless the player said not to: the box's check box
// says so for good when the choice is accepted, and its cancel stays on the choice. With the
// platform offering the link, the platform account asks first instead (a box without a check box).
TEST_F(ActPlatformTest, TheChoicesAskFirstWhereThePlatformWantsItKnown)
{
    struct Case
    {
        bool cancel;
        bool tick;
        uint32_t suppressed; // SuppressUnlinkedAccount afterwards
    };
    for (const Case& c : {Case{true, true, 0}, Case{false, false, 0}, Case{false, true, 1}})
    {
        SCOPED_TRACE(testing::Message() << c.cancel << c.tick);
        Prefs(0, false);
        const unsigned dialog = Dialog();
        Word(213, 0);
        Reply(11);
        ASSERT_EQ(ActPlatformGetStateForTests(dialog), PLATFORM_STATE_CHOOSE_TYPE);
        const unsigned page = Page(dialog);
        Click(page, ACT_PLATFORM_BTN_EXISTING);
        EXPECT_EQ(ActPlatformGetStateForTests(dialog), PLATFORM_STATE_CHOOSE_TYPE);
        const unsigned box = FrameGetChild(page, ACT_PLATFORM_CONFIRM_EXISTING);
        ASSERT_TRUE(acttest::Open(box));
        ASSERT_TRUE(FrameGetChild(box, DLG_MSG_CHILD_CHECK)) << "the box has its check box";
        if (c.tick)
            Click(box, DLG_MSG_CHILD_CHECK);
        Click(box, c.cancel ? DLG_MSG_CHILD_BUTTON2 : DLG_MSG_CHILD_BUTTON5);
        EXPECT_FALSE(acttest::Open(box));
        EXPECT_EQ(ActPlatformGetStateForTests(dialog),
                  c.cancel ? PLATFORM_STATE_CHOOSE_TYPE : PLATFORM_STATE_LOGIN_EXISTING);
        EXPECT_EQ(PrefGetFlag(96), c.suppressed);
        if (c.suppressed)
        {
            // Back to the platform and its choice again: taken at once, without the box.
            Click(Page(dialog), ACT_PLATFORM_BTN_CANCEL);
            Word(213, 0);
            Reply(11);
            EXPECT_EQ(ActPlatformGetStateForTests(dialog), PLATFORM_STATE_CHOOSE_TYPE);
            Click(Page(dialog), ACT_PLATFORM_BTN_EXISTING);
            EXPECT_EQ(ActPlatformGetStateForTests(dialog), PLATFORM_STATE_LOGIN_EXISTING);
        }
        FrameDestroy(FrameGetParent(dialog));
        Step();
    }

    s_offersLink = 1;
    const unsigned dialog = Dialog();
    Word(213, 0);
    Reply(11);
    const unsigned page = Page(dialog);
    Click(page, ACT_PLATFORM_BTN_CREATE);
    EXPECT_EQ(ActPlatformGetStateForTests(dialog), PLATFORM_STATE_CHOOSE_TYPE);
    const unsigned box = FrameGetChild(page, ACT_PLATFORM_CONFIRM_CREATE);
    ASSERT_TRUE(acttest::Open(box));
    EXPECT_FALSE(FrameGetChild(box, DLG_MSG_CHILD_CHECK));
    Click(box, DLG_MSG_CHILD_BUTTON5);
    EXPECT_EQ(ActPlatformGetStateForTests(dialog), PLATFORM_STATE_DISPLAY_NAME);
}

// The platform names its icon's art (an archive name, string 0): the link offer shows image 0 of
// it as its child 1, and of the two choices only the recommended one, the platform account,
// shows it at its left edge at half its size (64 x 16), centred up and down. A platform that
// names no archive file leaves the link offer's icon empty.
TEST_F(ActPlatformTest, ThePlatformsIconShowsOnTheLinkOfferAndTheRecommendedChoice)
{
    static char16_t s_iconName[8];
    FileMakeArchivePath(GC_PLATFORM_ICON_ART, s_iconName);
    ActPlatformNet withIcon = s_platform;
    withIcon.string = [](unsigned id) {
        return id == 0 ? (const uint16_t*)s_iconName : (const uint16_t*)s_platformText;
    };
    for (bool named : {true, false})
    {
        SCOPED_TRACE(named);
        ActPlatformSetNet(named ? &withIcon : &s_platform);
        const unsigned dialog = Dialog(ActPlatformLinkProc);
        const unsigned icon = FrameGetChild(dialog, ACT_PLATFORM_LINK_ICON);
        ASSERT_TRUE(icon);
        CtlImageListRec shown = {};
        CtlImageListGetImage(icon, &shown);
        EXPECT_EQ((bool)shown.imageList, named);
        if (named)
        {
            EXPECT_EQ(shown.imageIndex, 0u);
        }
        HandleCloseSafe(shown.imageList);
        FrameDestroy(FrameGetParent(dialog));
        Step();
    }

    ActPlatformSetNet(&withIcon);
    const unsigned page = Dialog(ActPlatformChooseTypeProc);
    for (uint32_t code : {ACT_PLATFORM_BTN_CREATE, ACT_PLATFORM_BTN_EXISTING})
    {
        SCOPED_TRACE(code);
        const unsigned button = FrameGetChild(page, code);
        ASSERT_TRUE(button);
        std::vector<std::string> images;
        for (const std::string& line : Redraw(button))
            if (line.rfind("image:", 0) == 0)
                images.push_back(line);
        if (code != ACT_PLATFORM_BTN_CREATE)
        {
            EXPECT_TRUE(images.empty());
            continue;
        }
        // "image:<art>:<index>@<layer>:x0,y0,x1,y1"
        ASSERT_EQ(images.size(), 1u);
        EXPECT_EQ(images[0].rfind("image:919430:0@0:", 0), 0u) << images[0];
        float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        ASSERT_EQ(sscanf(images[0].c_str() + images[0].rfind(':') + 1, "%f,%f,%f,%f", &x0, &y0, &x1, &y1), 4);
        EXPECT_FLOAT_EQ(x1 - x0, 64);
        EXPECT_FLOAT_EQ(y1 - y0, 16);
    }
}
