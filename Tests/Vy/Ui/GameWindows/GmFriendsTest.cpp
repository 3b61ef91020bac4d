// The friends window against the friend client: records land in their groups, move between them
// as the server changes them, the add boxes follow the 100/20 limits, groups collapse and stay
// collapsed, the own-status rows map both ways, typed names go to the client; the rename dialog
// marks what it cannot take and shows the server's errors.
#include "Tests/Support/CodedText.h"
#include "Tests/Vy/Ui/GameWindows/GmWindowsFixture.h"

#include "Vy/Ui/GameWindows/GmFriends.h"
#include "Vy/Ui/GameWindows/GmWindowsText.h"

#include "Base/Os/OsInput.h"
#include "Engine/Controls/CtlEdit.h"
#include "Engine/Controls/CtlList.h"
#include "Engine/Controls/CtlScroll.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Frame/FrameLocal.h"
#include "Vy/Const/ConstMission.h"
#include "Vy/Ui/Hud/HudCharAction.h"

#include <gtest/gtest.h>

using namespace gwtest;

namespace
{

std::vector<std::string> s_whispers;

uintptr_t IWhisperProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    if (hdr.msgId == UI_MSG_WHISPER_REQUEST)
        s_whispers.push_back(INarrow16((const char16_t*)wparam));
    return FrameDefProc(hdr, wparam, lparam);
}

class GmFriendsTest : public GameWindowFixture
{
protected:
    void SetUp() override
    {
        GameWindowFixture::SetUp();
        GmFriendsResetForTests();
    }

    unsigned Open()
    {
        const unsigned window = At(GmFriendsWindowProc, {100, 50, 500, 850});
        Steps(2);
        return window;
    }

    static unsigned Page(unsigned window)
    {
        const unsigned content = FrameGetChild(window, FRIENDS_CHILD_CONTENT);
        return content ? CtlViewGetPageFrame(FrameGetChild(content, FRIENDS_CONTENT_CHILD_VIEW)) : 0;
    }

    static unsigned Group(unsigned window, unsigned g)
    {
        return CtlFrameListGetItemFrameId(Page(window), FRIENDS_ITEM_GROUP_FIRST + g);
    }

    static unsigned GroupItem(unsigned window, unsigned g, uint32_t code)
    {
        return CtlFrameListGetItemFrameId(FrameGetChild(Group(window, g), FRIENDS_GROUP_CHILD_LIST), code);
    }

    // The friend names of a group's entries, in list order.
    static std::vector<std::string> Names(unsigned window, unsigned g)
    {
        std::vector<std::string> out;
        for (unsigned entry : Children(GroupItem(window, g, FRIENDS_GROUP_ITEM_ENTRIES)))
        {
            unsigned cursor = 0;
            std::string name = "?";
            while (const FriendEntry* record = FriendIterate(&cursor))
                if (record->friendId == FrameGetChildCode(entry))
                    name = INarrow16(record->friendName);
            out.push_back(name);
        }
        return out;
    }

    static unsigned Entry(unsigned window, unsigned g, const char16_t* name)
    {
        const FriendEntry* record = FriendFindByName(name);
        return record ? CtlFrameListGetItemFrameId(GroupItem(window, g, FRIENDS_GROUP_ITEM_ENTRIES), record->friendId)
                      : 0;
    }

    static uint32_t NameColor(unsigned entry)
    {
        uint32_t color = 0;
        FrameSendMsg(FrameGetChild(entry, FRIENDS_ENTRY_CHILD_NAME), CTLTEXT_MSG_GET_COLOR, 0, (uintptr_t)&color);
        return color;
    }

    // The name text's string as given: the friend name alone is plain text.
    static std::u16string NameGiven(unsigned entry)
    {
        TArray<char16_t> text;
        FrameSendMsg(FrameGetChild(entry, FRIENDS_ENTRY_CHILD_NAME), CTLTEXT_MSG_GET_TEXT, 0, (uintptr_t)&text);
        return std::u16string(text.Ptr(), text.Count() && !text[text.Count() - 1] ? text.Count() - 1 : text.Count());
    }

    static bool Usable(unsigned box) { return box && FrameIsEnabled(box) && FrameIsShown(box); }

    void TypeInto(unsigned box, const std::u16string& text)
    {
        Focus(box);
        Type(text);
        Key(OS_KEY_ENTER);
        Steps(2);
    }

    // Adds friends on line by server answers: guid g, names from the prefix.
    static void Friends(unsigned first, unsigned count, uint32_t category, const std::u16string& prefix)
    {
        for (unsigned i = first; i < first + count; ++i)
        {
            std::u16string name = prefix;
            name += (char16_t)(u'a' + i / 26);
            name += (char16_t)(u'a' + i % 26);
            IUpdate(0, category, (uint8_t)i, u"", name, 1);
        }
    }
};

} // namespace

TEST_F(GmFriendsTest, RecordsLandInTheirGroupsSortedAndMoveWhenTheServerChangesThem)
{
    IUpdate(0, 1, 1, u"Aril Venn", u"Moss");
    IStatus(1, u"Moss", u"Aril Venn", 1);
    IUpdate(0, 1, 2, u"", u"fern");
    IUpdate(0, 2, 3, u"", u"Bracken");
    const FriendEntry* local = FriendAdd(u"Lark", u"Lark", 3);
    ASSERT_NE(local, nullptr);
    const unsigned window = Open();
    ASSERT_NE(Page(window), 0u);
    ASSERT_NE(Group(window, 0), 0u);
    ASSERT_NE(GroupItem(window, 0, FRIENDS_GROUP_ITEM_ENTRIES), 0u);
    EXPECT_EQ(Names(window, 0), std::vector<std::string>{"Moss"});
    EXPECT_EQ(Names(window, 1), std::vector<std::string>{"fern"});
    EXPECT_EQ(Names(window, 2), std::vector<std::string>{"Bracken"});
    EXPECT_EQ(Names(window, 3), std::vector<std::string>{"Lark"});
    EXPECT_TRUE(Names(window, 4).empty());

    // On line: the light colour and both names; the character name is the record's.
    unsigned moss = Entry(window, 0, u"Moss");
    ASSERT_NE(moss, 0u);
    EXPECT_EQ(NameColor(moss), 0xFFFFEAB8u);
    EXPECT_NE(NameGiven(moss), u"Moss");
    // Off line (1 -> 0): removed and added again in group 1, grey, the friend name alone.
    IStatus(1, u"Moss", u"Aril Venn", 0);
    Steps(2);
    EXPECT_EQ(Names(window, 0), std::vector<std::string>{});
    EXPECT_EQ(Names(window, 1), (std::vector<std::string>{"fern", "Moss"})); // folded A-Z order
    moss = Entry(window, 1, u"Moss");
    ASSERT_NE(moss, 0u);
    EXPECT_EQ(NameColor(moss), 0xFFA0A0A0u);
    EXPECT_EQ(NameGiven(moss), u"Moss");

    // A group with no entries and no add box is hidden; group 0 stays for its add box; group 4
    // has neither.
    EXPECT_TRUE(FrameIsShown(Group(window, 0)));
    EXPECT_FALSE(FrameIsShown(Group(window, 4)));
    EXPECT_TRUE(FrameIsShown(Group(window, 3)));
    // The server removes a record: it leaves its group.
    IUpdate(0, 0, 3, u"", u"Bracken");
    Steps(2);
    EXPECT_TRUE(Names(window, 2).empty());
    EXPECT_TRUE(FrameIsShown(Group(window, 2))); // its add box is usable
}

TEST_F(GmFriendsTest, AddBoxesFollowTheLimitsAndTypedNamesGoToTheClient)
{
    Friends(0, FRIENDS_LIMIT_FRIENDS - 1, 1, u"F");
    Friends(100, FRIENDS_LIMIT_IGNORED, 2, u"I");
    IUpdate(0, 2, 200, u"", u"Thorn");
    const unsigned window = Open();
    const unsigned addFriend = GroupItem(window, 0, FRIENDS_GROUP_ITEM_ADD_FRIEND);
    const unsigned addIgnore = GroupItem(window, 2, FRIENDS_GROUP_ITEM_ADD_IGNORE);
    ASSERT_NE(addFriend, 0u);
    ASSERT_NE(addIgnore, 0u);
    EXPECT_EQ(GroupItem(window, 1, FRIENDS_GROUP_ITEM_ADD_FRIEND), 0u);
    EXPECT_TRUE(Usable(addFriend));
    EXPECT_FALSE(Usable(addIgnore)); // 21 ignored

    // A typed name is normalised and added; the box waits for the answer.
    TypeInto(addFriend, u"  reed   of  vale");
    EXPECT_EQ(Sent(), std::vector<std::string>{"update Reed Of Vale/Reed Of Vale 1"});
    EXPECT_FALSE(FrameIsEnabled(addFriend));
    // Refused: usable again with the text kept.
    IUpdate(13, 0, 250, u"", u"Reed Of Vale");
    Steps(2);
    EXPECT_TRUE(Usable(addFriend));
    TArray<char16_t> kept;
    kept.SetCount(32);
    CtlEditGetText(addFriend, kept.Ptr(), 32);
    EXPECT_EQ(std::u16string(kept.Ptr()), u"Reed Of Vale");

    // A name that stands among the ignored moves that record instead of adding another.
    CtlEditSetText(addFriend, u"");
    TypeInto(addFriend, u"thorn");
    EXPECT_EQ(Sent(), std::vector<std::string>{"update-id 200/Thorn 1"});
    IUpdate(0, 1, 200, u"", u"Thorn");
    Steps(2);
    // The hundredth friend: the add-friend box is disabled and hidden, and emptied.
    EXPECT_EQ(FriendGetCategoryCount(1), FRIENDS_LIMIT_FRIENDS);
    EXPECT_FALSE(Usable(addFriend));
    EXPECT_FALSE(Usable(addIgnore)); // 20 ignored: full
    IUpdate(0, 0, 100, u"", u"Idw", 1);
    Steps(2);
    EXPECT_TRUE(Usable(addIgnore));
    // One friend goes: the box is back, empty.
    IUpdate(0, 0, 200, u"", u"Thorn");
    Steps(2);
    EXPECT_TRUE(Usable(addFriend));
    kept.Zero();
    CtlEditGetText(addFriend, kept.Ptr(), 32);
    EXPECT_EQ(std::u16string(kept.Ptr()), u"");
    // A name of fewer than two letters is no name: nothing is sent, the box stays.
    TypeInto(addFriend, u"q");
    EXPECT_TRUE(Sent().empty());
    EXPECT_TRUE(FrameIsEnabled(addFriend));
}

TEST_F(GmFriendsTest, ACollapsedGroupHidesItsBoxAndEntriesAndStaysCollapsed)
{
    IUpdate(0, 1, 1, u"", u"Moss");
    IStatus(1, u"Moss", u"Moss", 1);
    unsigned window = Open();
    const unsigned header = GroupItem(window, 0, FRIENDS_GROUP_ITEM_HEADER);
    ASSERT_NE(header, 0u);
    // The header's own notification: closed.
    FrameNotifyParent(header, 7, 0, 0);
    Steps(2);
    EXPECT_EQ(GmFriendsGetOpenGroups(), 0x1Eu);
    EXPECT_TRUE(FrameIsShown(header));
    EXPECT_FALSE(FrameIsShown(GroupItem(window, 0, FRIENDS_GROUP_ITEM_ADD_FRIEND)));
    EXPECT_FALSE(FrameIsShown(GroupItem(window, 0, FRIENDS_GROUP_ITEM_ENTRIES)));
    FrameDestroy(window);
    Steps(2);
    window = Open();
    EXPECT_FALSE(FrameIsShown(GroupItem(window, 0, FRIENDS_GROUP_ITEM_ENTRIES)));
    FrameNotifyParent(GroupItem(window, 0, FRIENDS_GROUP_ITEM_HEADER), 7, 1, 0);
    Steps(2);
    EXPECT_TRUE(FrameIsShown(GroupItem(window, 0, FRIENDS_GROUP_ITEM_ENTRIES)));
    EXPECT_EQ(GmFriendsGetOpenGroups(), FRIENDS_OPEN_GROUPS_ALL);
}

TEST_F(GmFriendsTest, StatusRowsMapBothWays)
{
    struct Row
    {
        uint32_t status, row;
    };
    // Rows stand for the statuses 1, 3, 2, 0.
    for (const Row r : {Row{0, 3}, Row{1, 0}, Row{2, 2}, Row{3, 1}})
    {
        FriendSetPlayerStatus(r.status);
        Sent();
        const unsigned window = Open();
        const unsigned row = CtlFrameListGetItemFrameId(Page(window), FRIENDS_ITEM_STATUS_ROW);
        const unsigned list = FrameGetChild(row, FRIENDS_STATUS_CHILD_LIST);
        EXPECT_EQ(CtlDropListGetSelection(list), r.row) << "status " << r.status;
        FrameDestroy(window);
        Steps(2);
    }
    const unsigned window = Open();
    const unsigned row = CtlFrameListGetItemFrameId(Page(window), FRIENDS_ITEM_STATUS_ROW);
    FrameNotifyParent(FrameGetChild(row, FRIENDS_STATUS_CHILD_LIST), 7, 1, 0);
    EXPECT_EQ(Sent(), std::vector<std::string>{"status 3"});
    // The player's own name heads the row in the names' text style.
    EXPECT_EQ(IFrameGet(FrameGetChild(row, FRIENDS_STATUS_CHILD_NAME))->textStyle, 8);
}

TEST_F(GmFriendsTest, EntryActionsReachTheClientAndWhisperIsBroadcast)
{
    IUpdate(0, 1, 1, u"Aril Venn", u"Moss");
    IStatus(1, u"Moss", u"Aril Venn", 1);
    IUpdate(0, 2, 2, u"", u"Bracken");
    const unsigned window = Open();
    const unsigned listener = FrameCreate(0, 0, 0x7EEE0077, IWhisperProc, 0, nullptr);
    FrameRegisterMsg(listener, UI_MSG_WHISPER_REQUEST);
    struct Case
    {
        unsigned group;
        const char16_t* name;
        unsigned action;
        const char* sent; // null: nothing
    };
    const Case cases[] = {
        {0, u"Moss", FRIENDS_ACTION_IGNORE, "update-id 1/Moss 2"},
        {0, u"Moss", FRIENDS_ACTION_REMOVE, "update-id 1/Moss 0"},
        {2, u"Bracken", FRIENDS_ACTION_MAKE_FRIEND, "update-id 2/Bracken 1"},
        {2, u"Bracken", FRIENDS_ACTION_REMOVE_IGNORED, "update-id 2/Bracken 0"},
        {2, u"Bracken", 9, nullptr},
    };
    for (const Case& c : cases)
    {
        const unsigned entry = Entry(window, c.group, c.name);
        ASSERT_NE(entry, 0u);
        FrameNotifyParent(FrameGetChild(entry, FRIENDS_ENTRY_CHILD_ACTION), GM_CHAR_ACTION_NOTIFY_CHOSEN, c.action, 0);
        Steps(1);
        EXPECT_EQ(Sent(), c.sent ? std::vector<std::string>{c.sent} : std::vector<std::string>{}) << c.action;
    }
    // A double click on an entry of a group that whispers, or its action: the character's name.
    IUpdate(0, 1, 1, u"Aril Venn", u"Moss");
    IStatus(1, u"Moss", u"Aril Venn", 1);
    Steps(2);
    ClickOn(FrameGetChild(Entry(window, 0, u"Moss"), FRIENDS_ENTRY_CHILD_NAME), true);
    EXPECT_EQ(s_whispers, std::vector<std::string>{"Aril Venn"});
    FrameDestroy(listener);
    // Rename opens the dialog in the group, one at a time.
    const unsigned moss = Entry(window, 0, u"Moss");
    FrameNotifyParent(FrameGetChild(moss, FRIENDS_ENTRY_CHILD_ACTION), GM_CHAR_ACTION_NOTIFY_CHOSEN,
                      FRIENDS_ACTION_RENAME, 0);
    Steps(2);
    EXPECT_NE(FrameGetChild(Group(window, 0), FRIENDS_GROUP_CHILD_RENAME), 0u);
}

// ---- Rename -------------------------------------------------------------------------------------

namespace
{

std::vector<std::vector<uint32_t>> s_marks;
unsigned s_dialogs = 0;

uintptr_t IMarksProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    if (hdr.msgId == 87 && wparam)
    {
        const CtlMsgPair& p = *(const CtlMsgPair*)wparam;
        const uint32_t* marks = (const uint32_t*)p.first;
        s_marks.emplace_back(marks, marks + (marks ? p.second : 0));
    }
    return FrameDefProc(hdr, wparam, lparam);
}

class GmFriendRenameTest : public GameWindowFixture
{
protected:
    unsigned OpenFor(const char16_t* name, const Rect& rect = {200, 200, 600, 500})
    {
        const FriendEntry* record = FriendFindByName(name);
        EXPECT_NE(record, nullptr);
        const unsigned dlg = At(GmFriendRenameDlgProc, rect, 0x30, (uintptr_t)record, 1 + (uint32_t)s_dialogs++);
        FrameAddClass(FrameGetChild(dlg, RENAME_CHILD_NEW), IMarksProc, 0);
        s_marks.clear();
        Steps(2);
        Focus(FrameGetChild(dlg, RENAME_CHILD_NEW));
        return dlg;
    }

    static bool Enabled(unsigned dlg, uint32_t code) { return FrameIsEnabled(FrameGetChild(dlg, code)); }

    static std::vector<uint16_t> Warning(unsigned dlg)
    {
        TArray<char16_t> text;
        FrameSendMsg(FrameGetChild(dlg, RENAME_CHILD_WARNING), CTLTEXT_MSG_GET_TEXT, 0, (uintptr_t)&text);
        return std::vector<uint16_t>(text.Ptr(), text.Ptr() + text.Count());
    }
};

} // namespace

TEST_F(GmFriendRenameTest, TypedNamesAreCheckedAsTheyAreTyped)
{
    IUpdate(0, 1, 1, u"", u"Moss");
    const unsigned dlg = OpenFor(u"Moss");
    EXPECT_FALSE(Enabled(dlg, RENAME_CHILD_CONFIRM));
    EXPECT_FALSE(FrameIsShown(FrameGetChild(dlg, RENAME_CHILD_WARNING)));
    Type(u"M");
    EXPECT_TRUE(Enabled(dlg, RENAME_CHILD_CONFIRM));
    // A character of no script: refused, its position marked, the warning shows.
    Type(u"o\xE000");
    EXPECT_FALSE(Enabled(dlg, RENAME_CHILD_CONFIRM));
    ASSERT_FALSE(s_marks.empty());
    EXPECT_EQ(s_marks.back(), (std::vector<uint32_t>{0, 0, 1}));
    EXPECT_TRUE(FrameIsShown(FrameGetChild(dlg, RENAME_CHILD_WARNING)));
    const std::vector<uint16_t> first = Warning(dlg);
    // Further typing while it keeps failing does not write the warning again.
    Type(u"s");
    EXPECT_EQ(s_marks.back(), (std::vector<uint32_t>{0, 0, 1, 0}));
    EXPECT_EQ(Warning(dlg), first);
    // Taking the character out accepts the name: marks cleared, warning hidden.
    Key(OS_KEY_BACKSPACE);
    Key(OS_KEY_BACKSPACE);
    Type(u"s");
    EXPECT_TRUE(s_marks.back().empty());
    EXPECT_FALSE(FrameIsShown(FrameGetChild(dlg, RENAME_CHILD_WARNING)));
    EXPECT_TRUE(Enabled(dlg, RENAME_CHILD_CONFIRM));
    // Emptied: nothing to confirm.
    for (int i = 0; i < 3; ++i)
        Key(OS_KEY_BACKSPACE);
    EXPECT_FALSE(Enabled(dlg, RENAME_CHILD_CONFIRM));
}

TEST_F(GmFriendRenameTest, ServerErrorsShowAndSuccessCloses)
{
    IUpdate(0, 1, 7, u"", u"Moss");
    const unsigned dlg = OpenFor(u"Moss");
    Type(u"Mossy");
    ClickOn(FrameGetChild(dlg, RENAME_CHILD_CONFIRM));
    EXPECT_EQ(Sent(), std::vector<std::string>{"rename 7 Mossy"});
    for (uint32_t code : {RENAME_CHILD_CONFIRM, RENAME_CHILD_CANCEL, RENAME_CHILD_NEW})
        EXPECT_FALSE(Enabled(dlg, code)) << code;
    // Another dialog that sent nothing keeps its state when the answer comes.
    IUpdate(0, 1, 8, u"", u"Fern");
    const unsigned other = OpenFor(u"Fern");
    IRenamed(4, 7, u"Mossy");
    Steps(2);
    EXPECT_TRUE(FrameIsValid(other));
    EXPECT_FALSE(FrameIsShown(FrameGetChild(other, RENAME_CHILD_WARNING)));
    // The error: edit and cancel usable, the typed name kept, confirm waits for a change.
    EXPECT_TRUE(Enabled(dlg, RENAME_CHILD_NEW));
    EXPECT_TRUE(Enabled(dlg, RENAME_CHILD_CANCEL));
    EXPECT_FALSE(Enabled(dlg, RENAME_CHILD_CONFIRM));
    EXPECT_TRUE(FrameIsShown(FrameGetChild(dlg, RENAME_CHILD_WARNING)));
    char16_t typed[32] = {};
    CtlEditGetText(FrameGetChild(dlg, RENAME_CHILD_NEW), typed, 32);
    EXPECT_EQ(std::u16string(typed), u"Mossy");

    // A record gone before the confirm: nothing is sent; cancel closes.
    Type(u"Bracken");
    IUpdate(0, 0, 8, u"", u"Fern");
    ClickOn(FrameGetChild(other, RENAME_CHILD_CONFIRM));
    EXPECT_TRUE(Sent().empty());
    EXPECT_TRUE(Enabled(other, RENAME_CHILD_CANCEL));
    ClickOn(FrameGetChild(other, RENAME_CHILD_CANCEL));
    EXPECT_FALSE(FrameIsValid(other) && !FrameIsDestroying(other));

    // Changed, confirmed again and accepted: the dialog closes.
    Focus(FrameGetChild(dlg, RENAME_CHILD_NEW));
    Key(OS_KEY_END);
    Type(u"n");
    ClickOn(FrameGetChild(dlg, RENAME_CHILD_CONFIRM));
    EXPECT_EQ(Sent(), std::vector<std::string>{"rename 7 Mossyn"});
    IRenamed(0, 7, u"Mossyn");
    Steps(2);
    EXPECT_FALSE(FrameIsValid(dlg) && !FrameIsDestroying(dlg));
}

// A friend's map (the value the server gives by name, kind 40) follows the names through the
// separator text, except in the off-line and ignored groups; a map past the table shows none.
TEST_F(GmFriendsTest, TheMapFollowsTheNamesOfFriendsOnLine)
{
    IUpdate(0, 1, 1, u"Aril Venn", u"Moss");
    IStatus(1, u"Moss", u"Aril Venn", 1);
    IUpdate(0, 1, 2, u"", u"fern");
    const unsigned window = Open();
    const auto mapOf = [](const std::u16string& name, uint32_t map)
    {
        std::vector<uint8_t> r;
        IPutName(&r, name);
        IPutWord(&r, map);
        for (unsigned k = 0; k < 3; ++k)
            IPutWord(&r, 0);
        IPost(40, r);
    };
    const uint32_t vale = 5;
    struct Case
    {
        const char16_t* name;
        unsigned group;
        uint32_t map;
        bool shown;
    };
    const Case cases[] = {
        {u"Moss", 0, vale, true},
        {u"fern", 1, vale, false}, // off line
        {u"Moss", 0, MISSIONS, false},
        {u"Moss", 0, 0, false},
    };
    for (const Case& c : cases)
    {
        Do([&] { mapOf(c.name, c.map); });
        Steps(2);
        const unsigned entry = Entry(window, c.group, c.name);
        ASSERT_NE(entry, 0u);
        if (c.group == 1)
        {
            EXPECT_EQ(NameGiven(entry), u"fern"); // plain text: the name alone
            continue;
        }
        TArray<uint16_t> given;
        FrameSendMsg(FrameGetChild(entry, FRIENDS_ENTRY_CHILD_NAME), CTLTEXT_MSG_GET_TEXT, 0, (uintptr_t)&given);
        std::vector<uint16_t> words(given.Ptr(), given.Ptr() + given.Count());
        words.push_back(0);
        const uint16_t* w = words.data();
        const CodedSegment s = CodedReadSegment(w);
        if (c.shown)
        {
            EXPECT_EQ(s.id, (uint32_t)GM_TEXT_FRIENDS_MAP);
            ASSERT_EQ(s.nestedSegments.size(), 2u);
            EXPECT_EQ(s.nestedSegments[0].id, (uint32_t)GM_TEXT_FRIENDS_TWO_NAMES);
            EXPECT_EQ(s.nestedSegments[0].literals.at(7), u"Moss");
            EXPECT_EQ(s.nestedSegments[0].literals.at(8), u"Aril Venn");
            EXPECT_EQ(s.nestedSegments[1].id, ConstMissionGetClientData(vale)->name);
        }
        else
            EXPECT_EQ(s.id, (uint32_t)GM_TEXT_FRIENDS_TWO_NAMES) << c.map;
    }
}
