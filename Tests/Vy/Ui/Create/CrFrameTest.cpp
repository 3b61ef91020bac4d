// The creation frame and its panels on the recording back end: the created record played and
// handed on, a summary too long for the record, the play wait's cancel, the name error's retry
// with the create request and the slot order, the mode options after a rebuild, and the doll's
// download wait for an item that went or whose file will not come.
#include "Tests/Vy/Ui/Pregame/UiChTestSupport.h"

#include "Base/Os/OsInput.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Controls/CtlButton.h"
#include "Net/Gc/NetGameClient.h"
#include "Vy/Mission/MissionCli.h"
#include "Vy/Pref/Pref.h"
#include "Vy/Ui/Create/CrContext.h"
#include "Vy/Ui/Create/CrDoll.h"
#include "Vy/Ui/Create/CrFrame.h"
#include "Vy/Ui/Create/CrPanels.h"
#include "Vy/Ui/Controls/UiNameCreator.h"
#include "Vy/Ui/UiPregame.h"

#include <cstring>
#include <string>
#include <vector>

namespace
{

using namespace uitest;

// The state is static because the callbacks in Net() are captureless lambdas that convert to plain
// function pointers and so have no object to reach. It outlives a test, so SetUp clears the lists
// and sets the slot back to 2 before each one.
struct INet
{
    static inline std::vector<NetCharacter> s_characters;
    static inline std::vector<std::string> s_calls;
    // Counted from zero. The saved slot order stores slot + 1 as a character, so slot 2 appears
    // there as \x03.
    static inline uint32_t s_slot = 2;
    static inline std::vector<uint32_t> s_channels; // item, equip slot pairs sent to the scene

    // Stops after 20 units even without a terminator, and keeps the low byte of each unit, so only
    // plain ASCII names read back correctly in the recorded calls.
    static std::string Narrow(const char16_t* text)
    {
        std::string s;
        for (unsigned i = 0; i < 20 && text[i]; ++i)
            s += (char)text[i];
        return s;
    }

    static const CrFrameNet* Net()
    {
        // The entries are positional and must keep the member order of CrFrameNet. Play, cancel
        // and create only log a line in s_calls, and no answer follows by itself: a test posts the
        // event or broadcasts the message that plays the server. The last two entries are the real
        // preference functions, which is why tests can check results with PrefGetString.
        static const CrFrameNet net = {
            [](unsigned index, NetCharacter* out) {
                // An index past the end answers 0 and leaves the output untouched, so an empty
                // list means an account without characters.
                if (index >= s_characters.size())
                    return 0;
                *out = s_characters[index];
                return 1;
            },
            [](const char16_t* name) { s_calls.push_back("play " + Narrow(name)); },
            [] { s_calls.push_back("cancel"); },
            [](const char16_t* name, uint32_t appearance, uint32_t mode) {
                // The quotes make an empty name visible as ''. The appearance is logged only as
                // zero or nonzero, so a test does not depend on its exact bits.
                s_calls.push_back("create '" + Narrow(name) + "' mode " + std::to_string(mode) +
                                  (appearance ? " look" : " nolook"));
            },
            PrefGetString,
            PrefSetString,
        };
        return &net;
    }
};

// The context's world: the frame's own broadcasts, the rest recorded.
struct IWorld
{
    // The clock stands still at this value. Reset leaves it alone.
    static inline uint32_t s_now = 50000;
    // Counts up by one per call from 0 after Reset, so every test sees the same "random" sequence.
    static inline uint32_t s_random = 0;
    static inline uint32_t s_equipped[9];
    static inline std::vector<std::string> s_sent;

    static const CrContextClients* Clients()
    {
        // Items 100 to 108 belong to equip slots 0 to 8: item 103 gives 3. Any other item gives 9,
        // one past the last slot, and asking what is equipped in slot 9 or above gives 0. The
        // broadcast entry delivers to the real frames, so messages between the panels still
        // arrive.
        static const CrContextClients clients = {
            [] { return s_now; },
            [] { return s_random++; },
            [](uint32_t chapter, uint32_t profession) {
                s_sent.push_back("96 " + std::to_string(chapter) + " " + std::to_string(profession));
            },
            [](uint32_t slot, uint32_t color) {
                s_sent.push_back("132 " + std::to_string(slot) + " " + std::to_string(color));
            },
            [](uint32_t item) { return item >= 100 && item < 109 ? item - 100 : 9u; },
            [](unsigned slot) { return slot < 9 ? s_equipped[slot] : 0u; },
            [](uint32_t msg, uintptr_t wparam) { FrameBroadcastMsg(msg, wparam, 0); },
            [](unsigned, uint32_t) {},
            [](unsigned) {},
            [](uint32_t) {},
        };
        return &clients;
    }
    // Also installs the client table, so it has to run before the creation frame is made.
    static void Reset()
    {
        s_random = 0;
        s_sent.clear();
        memset(s_equipped, 0, sizeof(s_equipped));
        CrContextSetClients(Clients());
    }
};

// The pregame frame's part: the creation slot and the scene's item channels.
uintptr_t IOwnerProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    // The answer goes through the pointer in lparam, and the return value 1 marks the message as
    // answered. Slot 0xFFFFFFFF is still answered with 1; only the value says that there is no
    // slot.
    if (hdr.msgId == UI_PREGAME_MSG_GET_CREATION_SLOT && lparam)
    {
        *(uint32_t*)lparam = INet::s_slot;
        return 1;
    }
    if (hdr.msgId == UI_PREGAME_MSG_CREATE_SET_CHANNEL && wparam)
    {
        INet::s_channels.push_back(((const uint32_t*)wparam)[0]);
        INet::s_channels.push_back(((const uint32_t*)wparam)[1]);
        return 1;
    }
    // Other messages from FRAME_MSG_EX upward get a plain 0 and are kept from the default
    // procedure, which handles just the ones below.
    if (hdr.msgId >= FRAME_MSG_EX)
        return 0;
    return FrameDefProc(hdr, wparam, lparam);
}

// The record starts zeroed, so a name shorter than 20 units ends in a zero. A name of 20 or more
// fills those units without one.
NetCharacter ICharacter(const char16_t* name, uint32_t status = 0)
{
    NetCharacter c = {};
    c.status = status;
    for (unsigned i = 0; i < 20 && name[i]; ++i)
        c.name[i] = name[i];
    return c;
}

class CrFrameTest : public UiChFixture
{
protected:
    // The order matters: both tables and the notify hook are in place before the frame exists, so
    // whatever it asks or announces during its creation already reaches the recorders. The owner
    // comes before the frame because its id is part of the creation parameter.
    void SetUp() override
    {
        UiChFixture::SetUp();
        INet::s_characters.clear();
        INet::s_calls.clear();
        INet::s_channels.clear();
        INet::s_slot = 2;
        CrFrameSetNet(INet::Net());
        IWorld::Reset();
        // The record is copied while the notification is being delivered, so the tests never hold
        // the sender's pointer afterwards.
        s_onNotify = [this](const FrameNotifyMsg& n) {
            if (n.notifyId == CR_NOTIFY_CREATED && n.wparam)
                m_record = *(const CrCreatedRecord*)n.wparam;
        };
        Do([&] {
            m_owner = FrameCreate(0, 0, 0x7EEE0100, IOwnerProc, 0, nullptr);
            const CrCreateParam param = {0, m_owner};
            m_frame = At(CharCreateProc, {0, 0, 1280, 960}, 0, (uintptr_t)&param, 3);
        });
        // Drops the notes left by creation, so that a test counts only those it causes.
        Take();
    }
    void TearDown() override
    {
        // The hook captures this fixture and is removed first, before destroying the frames can
        // raise another notification.
        s_onNotify = nullptr;
        Do([&] {
            // A test may have ended with the frame already gone. The frame is destroyed before its
            // owner, and the tables are taken away only after both, since a closing frame may
            // still call them.
            if (FrameIsValid(m_frame))
                FrameDestroy(m_frame);
            FrameDestroy(m_owner);
        });
        CrFrameSetNet(nullptr);
        CrContextSetClients(nullptr);
        UiChFixture::TearDown();
    }

    // Plays the server's "character created" message. Byte i of the summary holds i + 1, so a
    // copied record shows exactly where the copy stopped. The buffer has 80 bytes, so a test may
    // claim up to 80, enough to exceed the record's 64 without reading outside the buffer.
    void Created(unsigned summaryBytes)
    {
        static uint8_t summary[80];
        for (unsigned i = 0; i < sizeof(summary); ++i)
            summary[i] = (uint8_t)(i + 1);
        const MissionCharCreated msg = {{11, 12, 13, 14}, u"Ann Bell", 15, summaryBytes, summary};
        Do([&] { FrameBroadcastMsg(UI_MSG_CHAR_CREATED, (uintptr_t)&msg, 0); });
    }
    // The answer starts at 0, so a query nobody answers looks the same as one answered with 0.
    uint32_t Query(uint32_t msg)
    {
        uint32_t answer = 0;
        Do([&] { FrameBroadcastMsg(msg, (uintptr_t)&answer, 0); });
        return answer;
    }
    // Sends a notification as if the child had raised it, without real input. In these tests 7 is
    // a button's press or the plain closing of a box, while 8 accepts the name error's retry or
    // cancels the wait. The assertion returns only from the lambda, so the test body goes on after
    // a failure.
    void NotifyFrom(uint32_t child, uint32_t notify)
    {
        Do([&] {
            const unsigned from = FrameGetChild(m_frame, child);
            ASSERT_TRUE(from) << child;
            FrameNotifyParent(from, notify, 0, 0);
        });
    }

    unsigned m_owner = 0;
    unsigned m_frame = 0;
    CrCreatedRecord m_record = {};
};

TEST_F(CrFrameTest, ACreatedCharacterIsPlayedAndItsRecordHandedOn)
{
    Created(37);
    EXPECT_EQ(INet::s_calls, std::vector<std::string>({"play Ann Bell"}));
    EXPECT_EQ(Query(UI_MSG_CHAR_CREATE_QUERY_PLAY_PENDING), 1u);
    EXPECT_TRUE(FrameGetChild(m_frame, CR_CHILD_WAIT));
    Take();
    // The cast fixes the payload at a four-byte status, where 0 is success. Only then is the
    // record handed on, as n9.
    Post(NET_EVENT_CHARACTER_PLAY, (uint32_t)0);
    EXPECT_EQ(Take({"n9"}).size(), 1u);
    EXPECT_EQ(m_record.value[0], 11u);
    EXPECT_EQ(m_record.value[3], 14u);
    EXPECT_EQ(m_record.value5, 15u);
    EXPECT_EQ(std::u16string(m_record.name), u"Ann Bell");
    ASSERT_EQ(m_record.summaryBytes, 37u);
    EXPECT_EQ(m_record.summary[0], 1);
    EXPECT_EQ(m_record.summary[36], 37);
    EXPECT_EQ(m_record.summary[37], 0); // nothing past the summary's bytes
    EXPECT_EQ(Query(UI_MSG_CHAR_CREATE_QUERY_PLAY_PENDING), 0u);
    EXPECT_FALSE(FrameGetChild(m_frame, CR_CHILD_WAIT));
    // Preference string 2 holds the name of the character played last.
    EXPECT_EQ(std::u16string(PrefGetString(2)), u"Ann Bell");
}

TEST_F(CrFrameTest, APlayRefusalLeavesWithoutABoxAndAnErrorShowsOneFirst)
{
    // Status 1 leaves at once with n7. Status 13 opens the box first, and n7 follows only when the
    // box is closed. The same frame serves both rounds, so the first refusal must also have
    // cleared the pending play.
    Created(10);
    Post(NET_EVENT_CHARACTER_PLAY, (uint32_t)1);
    EXPECT_EQ(Take({"n7"}).size(), 1u);
    EXPECT_FALSE(FrameGetChild(m_frame, CR_CHILD_PLAY_ERROR));
    INet::s_calls.clear();
    Created(10);
    Post(NET_EVENT_CHARACTER_PLAY, (uint32_t)13);
    EXPECT_TRUE(Take({"n7"}).empty());
    EXPECT_TRUE(FrameGetChild(m_frame, CR_CHILD_PLAY_ERROR));
    NotifyFrom(CR_CHILD_PLAY_ERROR, 7);
    EXPECT_EQ(Take({"n7"}).size(), 1u);
}

TEST_F(CrFrameTest, APlayResultWithoutItsStatusLeavesAndIsNoSuccess)
{
    Created(10);
    Take();
    // Two zero bytes are less than a status. Read as one they would look like 0, a success, so the
    // test asks for n7 and n9 together and expects exactly one note.
    const uint16_t shortResult = 0;
    Post(NET_EVENT_CHARACTER_PLAY, shortResult);
    const auto notes = Take({"n7", "n9"});
    ASSERT_EQ(notes.size(), 1u);
    // rfind with position 0 matches only at the start, so this is a "begins with" check.
    EXPECT_EQ(notes[0].rfind("n7", 0), 0u) << notes[0];
    EXPECT_EQ(Query(UI_MSG_CHAR_CREATE_QUERY_PLAY_PENDING), 0u);
    EXPECT_FALSE(FrameGetChild(m_frame, CR_CHILD_WAIT));
}

TEST_F(CrFrameTest, ASummaryLongerThanTheRecordIsAFailedCreationNotACrash)
{
    // One byte more than the record holds. The creation must end in the name error box with
    // nothing pending, and the 64-byte attempt below shows that the frame can still go on from
    // there.
    Created(65);
    EXPECT_TRUE(INet::s_calls.empty()); // not played
    EXPECT_EQ(Query(UI_MSG_CHAR_CREATE_QUERY_PLAY_PENDING), 0u);
    EXPECT_TRUE(FrameGetChild(m_frame, CR_CHILD_NAME_ERROR));
    // The controls are back: the next step can be taken.
    EXPECT_TRUE(FrameIsEnabled(FrameGetChild(m_frame, CR_CHILD_STATE_NEXT)));
    Created(64); // the largest summary is kept whole
    EXPECT_EQ(INet::s_calls, std::vector<std::string>({"play Ann Bell"}));
}

TEST_F(CrFrameTest, CancellingThePlayWaitCancelsThePlayRequestAndLeaves)
{
    Created(10);
    Take();
    NotifyFrom(CR_CHILD_WAIT, 8);
    EXPECT_EQ(INet::s_calls, std::vector<std::string>({"play Ann Bell", "cancel"}));
    EXPECT_EQ(Take({"n7"}).size(), 1u);
    EXPECT_EQ(Query(UI_MSG_CHAR_CREATE_QUERY_PLAY_PENDING), 0u);
    EXPECT_FALSE(FrameGetChild(m_frame, CR_CHILD_WAIT));
    // A late answer changes nothing.
    Post(NET_EVENT_CHARACTER_PLAY, (uint32_t)0);
    EXPECT_TRUE(Take({"n9"}).empty());
}

TEST_F(CrFrameTest, CancelLeavesCreationAndIsAnsweredToTheQuery)
{
    EXPECT_EQ(Query(UI_MSG_CHAR_CREATE_QUERY_CANCELLED), 0u);
    NotifyFrom(CR_CHILD_STATE_CANCEL, 7);
    EXPECT_EQ(Take({"n8"}).size(), 1u);
    EXPECT_EQ(Query(UI_MSG_CHAR_CREATE_QUERY_CANCELLED), 1u);
}

TEST_F(CrFrameTest, AcceptingTheNameErrorSendsTheRequestAgainAndOrdersTheSlots)
{
    // The typed name is still empty here, and an empty string sorts before both "Al" and "Cy", so
    // the new byte goes to the front of the saved order.
    INet::s_characters = {ICharacter(u"Cy"), ICharacter(u"Al"), ICharacter(u"Old", 5)};
    Do([] { PrefSetString(1, u"\x01\x02"); });
    // The message carries the address of the code, not the code itself, so the array must live
    // until the broadcast returns.
    const uint32_t error[1] = {104};
    Do([&] { FrameBroadcastMsg(UI_MSG_CHAR_CREATE_FAILED, (uintptr_t)error, 0); });
    ASSERT_TRUE(FrameGetChild(m_frame, CR_CHILD_NAME_ERROR));
    NotifyFrom(CR_CHILD_NAME_ERROR, 8);
    ASSERT_EQ(INet::s_calls.size(), 1u);
    EXPECT_EQ(INet::s_calls[0], "create '' mode 0 look");
    // No name sorts before "Al": the new slot's byte (slot 2 + 1) comes first.
    EXPECT_EQ(std::u16string(PrefGetString(1)), std::u16string(u"\x03\x01\x02"));
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(m_frame, CR_CHILD_STATE_NEXT)));
    // Declining a second error gives the controls back.
    Do([&] { FrameBroadcastMsg(UI_MSG_CHAR_CREATE_FAILED, (uintptr_t)error, 0); });
    NotifyFrom(CR_CHILD_NAME_ERROR, 7);
    EXPECT_TRUE(FrameIsEnabled(FrameGetChild(m_frame, CR_CHILD_STATE_NEXT)));
}

TEST_F(CrFrameTest, WithoutACreationSlotTheSavedOrderIsKept)
{
    // Adding 1 to this value in 32 bits wraps to 0, which would put a terminator into the order
    // string. The order must therefore be left alone, while the create request does not depend on
    // it.
    INet::s_slot = 0xFFFFFFFF; // the pregame has no slot for the new character
    Do([] { PrefSetString(1, u"\x01\x02"); });
    const uint32_t error[1] = {104};
    Do([&] { FrameBroadcastMsg(UI_MSG_CHAR_CREATE_FAILED, (uintptr_t)error, 0); });
    NotifyFrom(CR_CHILD_NAME_ERROR, 8);
    EXPECT_EQ(INet::s_calls.size(), 1u); // the request still goes
    EXPECT_EQ(std::u16string(PrefGetString(1)), std::u16string(u"\x01\x02"));
}

TEST_F(CrFrameTest, NextAndBackWalkTheStepsShowingEachStepsPanels)
{
    EXPECT_TRUE(FrameIsShown(FrameGetChild(m_frame, CR_CHILD_CHAPTER)));
    EXPECT_FALSE(FrameGetChild(m_frame, CR_CHILD_STATE_PREV));
    // Five presses lead from the first step, the chapter, to the last, the name. There Next is
    // hidden and Create takes its place.
    for (int i = 0; i < 5; ++i)
        NotifyFrom(CR_CHILD_STATE_NEXT, 7);
    EXPECT_FALSE(FrameIsShown(FrameGetChild(m_frame, CR_CHILD_CHAPTER)));
    EXPECT_TRUE(FrameIsShown(FrameGetChild(m_frame, CR_CHILD_NAME)));
    EXPECT_TRUE(FrameIsShown(FrameGetChild(m_frame, CR_CHILD_STATE_CREATE)));
    // The panels that take the focus (sex and name) are dialogs; the others are not.
    for (uint32_t code : {CR_CHILD_SEX, CR_CHILD_NAME, CR_CHILD_PROFESSION, CR_CHILD_MODES})
        EXPECT_EQ(FrameHasClass(FrameGetChild(m_frame, code), CtlDefDlgProc),
                  code == CR_CHILD_SEX || code == CR_CHILD_NAME) << code;
    EXPECT_FALSE(FrameIsShown(FrameGetChild(m_frame, CR_CHILD_STATE_NEXT)));
    // The name is not valid yet: Create is off.
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(m_frame, CR_CHILD_STATE_CREATE)));
    NotifyFrom(CR_CHILD_STATE_PREV, 7);
    EXPECT_TRUE(FrameIsShown(FrameGetChild(m_frame, CR_CHILD_ITEM_COLOR)));
    EXPECT_FALSE(FrameIsShown(FrameGetChild(m_frame, CR_CHILD_NAME)));
}

// On the name step the user clicks the entry's field and types a name; the request sent again
// after the server refused a name (the creation reads the entry then) carries the typed name, and
// while it is out the entry takes no keys. (The Create button waits for the server's answer to
// the profession, which needs the live character client.)
TEST_F(CrFrameTest, ANameTypedOnTheNameStepGoesWithTheCreateRequestAndTheEntryRestsWhileItIsOut)
{
    for (int i = 0; i < 5; ++i)
        NotifyFrom(CR_CHILD_STATE_NEXT, 7);
    Steps(3);
    const unsigned panel = FrameGetChild(m_frame, CR_CHILD_NAME);
    // The field is two levels down: the panel's child 1 is the name entry, and the edit control is
    // a child of that.
    const unsigned edit = FrameGetChild(FrameGetChild(panel, 1), UI_NAME_CHILD_EDIT);
    ASSERT_TRUE(edit);
    const auto click = [&](unsigned frame) {
        const Rect r = FrameGetClientRect(frame);
        Click((r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2);
    };
    // The OS hands characters over while a key is down.
    const auto type = [&](const std::u16string& text) {
        // Any held key would do for the text to be delivered. It is released again so that the
        // next call starts with no key down.
        KeyDown(OS_KEY_F1 + 11);
        Type(text);
        KeyUp(OS_KEY_F1 + 11);
        Step();
    };
    const auto name = [&] {
        // One unit longer than the longest name and zeroed, so the text is terminated even when
        // the name fills it.
        char16_t text[CR_NAME_CHARS + 1] = {};
        FrameSendMsg(panel, UI_NAME_MSG_GET_NAME, CR_NAME_CHARS, (uintptr_t)text);
        return std::u16string(text);
    };
    click(edit);
    type(u"Mira Quill");
    EXPECT_EQ(name(), u"Mira Quill");
    const uint32_t error[1] = {104};
    Do([&] { FrameBroadcastMsg(UI_MSG_CHAR_CREATE_FAILED, (uintptr_t)error, 0); });
    NotifyFrom(CR_CHILD_NAME_ERROR, 8);
    ASSERT_EQ(INet::s_calls.size(), 1u);
    EXPECT_EQ(INet::s_calls[0].rfind("create 'Mira Quill'", 0), 0u) << INet::s_calls[0];
    EXPECT_FALSE(FrameIsEnabledInTree(edit));
    // Repeats real input instead of relying on the enabled flag alone: neither the click nor the
    // key may change the name while the request is out.
    click(edit);
    type(u"x");
    EXPECT_EQ(name(), u"Mira Quill");
}

TEST(CrSlotOrder, TheNewSlotGoesWhereItsNameSorts)
{
    struct Case
    {
        std::u16string old;
        std::vector<std::u16string> names;
        const char16_t* name;
        uint32_t slot;
        std::u16string expected;
    };
    // The expected strings put the new byte at the index equal to the number of names that sort at
    // or before the new one. For "Bo" only "Al" does, so slot 4 goes in as \x05 at index 1. "Zed"
    // follows both names and lands at index 2, but with a saved order of one character that index
    // is cut to the end.
    const Case cases[] = {
        {u"", {}, u"Bo", 0, u"\x01"},
        {u"\x01\x02", {u"Cy", u"Al"}, u"Bo", 4, u"\x01\x05\x02"},
        {u"\x01\x02", {u"Cy", u"Al"}, u"Zed", 4, u"\x01\x02\x05"},
        {u"\x01\x02", {u"Cy", u"Al"}, u"Al", 4, u"\x01\x05\x02"},  // an equal name goes after
        {u"\x01\x02", {u"Cy", u"Al"}, u"bo", 4, u"\x01\x02\x05"},  // case-sensitive: 'b' after 'C'
        {u"\x01", {u"Cy", u"Al"}, u"Zed", 4, u"\x01\x05"},         // a short old string
    };
    for (const Case& c : cases)
        EXPECT_EQ(CrSlotOrderInsert(c.old, c.names, c.name, c.slot), c.expected)
            << std::string(c.name, c.name + std::char_traits<char16_t>::length(c.name));
}

TEST(CrStateBar, TheCameraModeFollowsTheStepAndTheDetailSteps)
{
    // The flag matters at step 2, where it changes the mode from 0 to 3. Steps 3 and 4 are checked
    // only with it set, and steps 0 and 5 only without it.
    EXPECT_EQ(CrStateCameraMode(0, false), 0u);
    EXPECT_EQ(CrStateCameraMode(2, false), 0u);
    EXPECT_EQ(CrStateCameraMode(2, true), 3u); // back from the appearance step
    EXPECT_EQ(CrStateCameraMode(3, true), 2u);
    EXPECT_EQ(CrStateCameraMode(4, true), 1u);
    EXPECT_EQ(CrStateCameraMode(5, false), 3u);
}

} // namespace
