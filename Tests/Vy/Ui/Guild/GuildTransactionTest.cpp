// Guild transactions against the guild client and the loopback game server: each type sends its
// request, the client's rank check fails at once with the type's text, the server's answers post
// the success line or show the failure box, which replaces the previous one; and the member
// tooltip read from the roster the server sent, its lines and its children.
#include "Tests/Support/CodedText.h"
#include "Tests/Support/GameSession.h"
#include "Vy/Comm/CommCli.h"
#include "Vy/Guild/GuildCli.h"
#include "Vy/Ui/Guild/GuildRules.h"
#include "Vy/Ui/Guild/GuildTransaction.h"
#include "Vy/Ui/Guild/GuildWindow.h"

#include "Engine/Controls/Ctl.h"
#include "Engine/Controls/CtlEdit.h"
#include "Engine/Controls/CtlList.h"
#include "Engine/Dialog/DlgMsg.h"
#include "Vy/Ui/Controls/UiCtlGame.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Realm;

namespace
{

std::vector<CodedSegment> s_chat;

// The chat window's part: lines posted on channel 10.
uintptr_t IChatProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    if (hdr.msgId == COMM_MSG_POST && wparam == GUILD_TRANSACTION_CHAT_CHANNEL && lparam)
    {
        const uint16_t* text = (const uint16_t*)lparam;
        s_chat.push_back(CodedReadSegment(text));
    }
    return FrameDefProc(hdr, wparam, lparam);
}

std::map<uint32_t, GameSession::Formatter> IRecorded()
{
    return {
        // The window's part: the result goes to the manager.
        {GUILD_MSG_RESULT,
         [](uintptr_t w)
         {
             GuildTransactionComplete((const uintptr_t*)w);
             return std::to_string(((const uintptr_t*)w)[0]) + "," +
                    std::to_string(((const uintptr_t*)w)[1]);
         }},
    };
}

std::vector<uint8_t> IGuid(uint8_t first)
{
    std::vector<uint8_t> guid(16, 0);
    guid[0] = first;
    return guid;
}

struct TransSession : GameSession
{
    TransSession() : GameSession(IRecorded())
    {
        s_chat.clear();
        FrameRegisterMsg(FrameCreate(0, 0, 77, IChatProc, 0, nullptr), COMM_MSG_POST);
        GuildTransactionCreate();
    }
    ~TransSession() { GuildTransactionDestroy(); }

    // The player in guild 4 at the given rank, holding alliance invitation 1.
    void Join(uint32_t rank)
    {
        std::vector<Value> info = {W(4), B(IGuid(4)), T(u"Wardens"), T(u"WRD"), W(40)};
        for (unsigned i = 0; i < 7; ++i)
            info.push_back(W(i));
        info.insert(info.end(), {W(1), W(50), W(2)});
        ASSERT_TRUE(Send(288, info));
        ASSERT_TRUE(Send(280, {W(4), B(IGuid(4)), W(rank)}));
        ASSERT_TRUE(Send(291, {B(IGuid(6)), T(u"Six"), T(u"SIX"), T(u"Ora"), W(1), W(2), W(0)}));
        Trace();
        Sent();
    }

    CodedSegment LastFailure()
    {
        const uint16_t* text = GuildTransactionLastFailureForTests();
        return text ? CodedReadSegment(text) : CodedSegment{};
    }
};

// The guild client's key of the member named `name`; 0 when it has none.
uint32_t IMemberKey(const std::u16string& name)
{
    unsigned cursor = 0;
    while (const GuildCliMember* m = GuildCliMemberIterate(&cursor))
        if (name == m->name)
            return m->memberId;
    return 0;
}

GuildOperand IName(const char16_t* name)
{
    GuildOperand op;
    op.name = name;
    return op;
}

GuildOperand IValue(uint32_t value)
{
    GuildOperand op;
    op.value = value;
    return op;
}

} // namespace

// As the leader every type reaches the server as its own message; the id is kept until the
// server answers.
TEST(GuildTransaction, EachTypeSendsItsRequest)
{
    struct Row
    {
        unsigned type;
        GuildOperand operand;
        uint16_t message;
        uint32_t mode; // the second word of 181 and 191; ~0 when none
    };
    const Row rows[] = {
        {1, IName(u"Ola"), 179, ~0u},
        {2, IName(u"Ola"), 180, ~0u},
        {3, {}, 187, ~0u},
        {4, IValue(1), 182, ~0u},
        {5, IValue(1), 182, ~0u},
        {6, IName(u"Six"), 181, 0},
        {7, IValue(1), 183, ~0u},
        {8, IValue(1), 183, ~0u},
        {9, IName(u"Pim"), 181, 1},
        {10, IName(u"Pim"), 181, 2},
        {11, IName(u"Pim"), 184, ~0u},
        {12, IValue(7), 185, ~0u},
        {13, IName(u"Pim"), 186, ~0u},
        {15, {}, 187, ~0u},
        {16, IName(u"Pim"), 189, ~0u},
        {17, IName(u"Six"), 191, 0},
        {18, IName(u"Pim"), 191, 2},
    };
    TransSession s;
    s.Join(5);
    uint32_t last = 0;
    for (const Row& row : rows)
    {
        const uint32_t id = GuildTransactionStart(row.type, row.operand, u"x");
        EXPECT_EQ(id, last + 1) << "type " << row.type;
        last = id;
        const std::vector<Message> sent = s.Sent();
        ASSERT_EQ(sent.size(), 1u) << "type " << row.type;
        EXPECT_EQ(sent[0].id, row.message) << "type " << row.type;
        EXPECT_EQ(sent[0].values[0].words[0], id) << "type " << row.type;
        if (row.mode != ~0u)
        {
            // 181 carries the mode after the name, 191 before it.
            EXPECT_EQ(sent[0].values[row.message == 181 ? 2 : 1].words[0], row.mode)
                << "type " << row.type;
        }
    }
    EXPECT_TRUE(s.Trace().empty());
}

// A rank too low fails inside the guild client: nothing is sent, the start gives 0 and the box
// shows the type's text for code 25 with the name.
TEST(GuildTransaction, RankCheckFailsAtOnceWithTheTypesText)
{
    struct Row
    {
        uint32_t rank;
        unsigned type;
        uint32_t text;
    };
    const Row rows[] = {
        {4, 1, 619},  {4, 2, 622},  {4, 6, 632},  {4, 12, 28238}, {3, 9, 632},    {3, 10, 632},
        {3, 11, 634}, {3, 13, 634}, {3, 16, 637}, {3, 17, 1839},  {3, 18, 27929},
    };
    for (const Row& row : rows)
    {
        TransSession s;
        s.Join(row.rank);
        const GuildOperand op = row.type == 12 ? IValue(9) : IName(u"Target");
        EXPECT_EQ(GuildTransactionStart(row.type, op, u"Target"), 0u) << "type " << row.type;
        EXPECT_TRUE(s.Sent().empty()) << "type " << row.type;
        CodedSegment box = s.LastFailure();
        EXPECT_EQ(box.id, row.text) << "type " << row.type;
        EXPECT_EQ(box.literals[7], u"Target") << "type " << row.type;
        EXPECT_NE(FrameGetChild(0, GUILD_TRANSACTION_BOX_CODE), 0u);
    }
}

// The server's answers in any order: success lines on channel 10 with the name (none without a
// name), failures in one box, answers for ids not pending ignored.
TEST(GuildTransaction, ServerAnswersPostOrShow)
{
    TransSession s;
    s.Join(5);
    const uint32_t invite = GuildTransactionStart(9, IName(u"Pim"), u"Pim");
    const uint32_t leave = GuildTransactionStart(15, {}, u"");
    const uint32_t promote = GuildTransactionStart(16, IName(u"Pim"), u"Pim");
    const uint32_t kick = GuildTransactionStart(13, IName(u"Ola"), u"Ola");
    ASSERT_TRUE(leave && invite && promote && kick);
    s.Sent();

    ASSERT_TRUE(s.Send(306, {W(leave), W(0)}));
    ASSERT_TRUE(s.Send(306, {W(invite), W(0)}));
    ASSERT_EQ(s_chat.size(), 2u);
    EXPECT_EQ(s_chat[0].id, 27937u);
    EXPECT_TRUE(s_chat[0].literals.empty());
    EXPECT_EQ(s_chat[1].id, 1840u);
    EXPECT_EQ(s_chat[1].literals[7], u"Pim");

    ASSERT_TRUE(s.Send(306, {W(promote), W(29)}));
    EXPECT_EQ(s.LastFailure().id, 639u);
    const unsigned first = FrameGetChild(0, GUILD_TRANSACTION_BOX_CODE);
    ASSERT_NE(first, 0u);
    // A code the type has no row for: the generic text with the action, the name and the code.
    ASSERT_TRUE(s.Send(306, {W(kick), W(44)}));
    CodedSegment generic = s.LastFailure();
    EXPECT_EQ(generic.id, 617u);
    EXPECT_EQ(generic.nested[10], 604u);
    EXPECT_EQ(generic.literals[8], u"Ola");
    EXPECT_EQ(generic.numbers[1], 44u);
    // One box: the second replaced the first.
    const unsigned second = FrameGetChild(0, GUILD_TRANSACTION_BOX_CODE);
    EXPECT_NE(second, 0u);
    EXPECT_FALSE(FrameIsValid(first) && !FrameIsDestroying(first) && first != second);

    // Already answered: nothing more.
    ASSERT_TRUE(s.Send(306, {W(invite), W(12)}));
    EXPECT_EQ(s.LastFailure().id, 617u);
    EXPECT_EQ(s_chat.size(), 2u);
}

TEST(GuildTransaction, FailureTextsByTypeAndCode)
{
    struct Row
    {
        unsigned type;
        uint32_t code;
        uint32_t text;
    };
    const Row rows[] = {
        {3, 10, 1852},  {3, 19, 643},    {3, 77, 641},    {4, 3, 34372},   {7, 17, 642},
        {5, 17, 1835},  {8, 17, 1835},   {5, 3, 617},     {6, 4, 32230},   {6, 22, 31698},
        {10, 21, 630},  {11, 26, 635},   {12, 13, 28239}, {14, 20, 28240}, {15, 20, 28241},
        {17, 17, 1838}, {18, 17, 27928}, {1, 11, 71292},  {16, 26, 638},
    };
    for (const Row& row : rows)
        EXPECT_EQ(GuildTransactionFailureText(row.type, row.code), row.text)
            << row.type << "/" << row.code;
}

// An officer promotes a member with a name of 20 characters: message 189 carries what its field
// holds, the server's refusal for the rank shows text 637 with the whole name.
TEST(GuildTransaction, PromotionRefusedByTheServer)
{
    TransSession s;
    s.Join(4);
    const char16_t* longName = u"Abcdefghijklmnopqrst";
    const uint32_t id = GuildTransactionStart(16, IName(longName), longName);
    ASSERT_NE(id, 0u);
    const std::vector<Message> sent = s.Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].id, 189u);
    const std::u16string carried =
        sent[0].values[1].text.substr(0, sent[0].values[1].text.find(u'\0'));
    EXPECT_GE(carried.size(), 19u);
    EXPECT_EQ(std::u16string(longName).substr(0, carried.size()), carried);
    ASSERT_TRUE(s.Send(306, {W(id), W(25)}));
    CodedSegment box = s.LastFailure();
    EXPECT_EQ(box.id, 637u);
    EXPECT_EQ(box.literals[7], u"Abcdefghijklmnopqrst");
    EXPECT_TRUE(s_chat.empty());
}

// The alliance invitations list: its accept waits for the server's answer, and any answer, a
// success too, frees it for the next invitation; the accepted invitation stays blocked until the
// server removes it.
TEST(GuildTransaction, AnsweredAllianceAcceptFreesTheListsAccept)
{
    TransSession s;
    s.Join(5);
    ASSERT_TRUE(s.Send(291, {B(IGuid(7)), T(u"Seven"), T(u"SVN"), T(u"Ada"), W(1), W(2), W(0)}));
    s.Trace();
    std::vector<uint32_t> invites;
    unsigned cursor = 0;
    while (const GuildCliInvite* invite = GuildCliInviteIterate(&cursor))
        if (invite->kind == GUILD_INVITE_KIND_ALLIANCE)
            invites.push_back(invite->index);
    ASSERT_EQ(invites.size(), 2u);

    const unsigned list =
        FrameCreate(0, 0, 78, GuildInvitationListProc, GUILD_INVITE_KIND_ALLIANCE, nullptr);
    ASSERT_NE(list, 0u);
    const unsigned accept = FrameGetChild(list, GUILD_INVITES_CHILD_ACCEPT);
    const unsigned page = CtlViewGetPageFrame(FrameGetChild(list, GUILD_INVITES_CHILD_LIST));
    auto select = [&](uint32_t index)
    {
        FrameSendMsg(page, 102, index, 0);
        s.Trace();
    };
    select(invites[0]);
    ASSERT_TRUE(FrameIsEnabled(accept));
    s.Sent();
    FrameSendMsg(accept, 84, 0, 0);
    const std::vector<Message> sent = s.Sent();
    ASSERT_EQ(sent.size(), 1u);
    const uint32_t id = sent[0].values[0].words[0];
    EXPECT_FALSE(FrameIsEnabled(accept));
    select(invites[1]);
    EXPECT_FALSE(FrameIsEnabled(accept)); // one accept at a time

    ASSERT_TRUE(s.Send(306, {W(id), W(0)}));
    EXPECT_TRUE(FrameIsEnabled(accept));
    select(invites[0]);
    EXPECT_FALSE(FrameIsEnabled(accept));
    FrameDestroy(list);
}

// The member tooltip's lines by rank, names and what is known of the member: the line ids in
// order (8 the character name), with the names and the member's text as the lines carry them.
TEST(GuildTransaction, MemberTooltipLinesByRankAndWhatIsKnown)
{
    TransSession s;
    s.Join(5);
    struct Row
    {
        std::u16string name, display, third, text;
        uint32_t offlineMinutes, rank;
        std::vector<uint32_t> ids;
        std::u16string shownName; // line 559's name; empty without that line
        std::vector<uint32_t> children; // the tooltip's children that show a line
    };
    const Row rows[] = {
        // A guest: no text or state lines, whatever is known.
        {u"Gus", u"", u"Third", u"note", 5, 1, {8, 553, 555}, u"", {0, 2, 3}},
        // An invitee whose character name differs from the member name.
        {u"Ivy", u"Ivy Char", u"", u"", 0, 2, {8, 559, 553, 555}, u"Ivy", {0, 1, 2, 3}},
        // A member with a text and a known time offline.
        {u"Mo", u"", u"", u"hello", 30, 3, {8, 554, 555, 8, 38395}, u"", {0, 2, 3, 4, 5}},
        // An officer without a text, time offline unknown.
        {u"Oz", u"", u"", u"", 0, 4, {8, 554, 555, 557}, u"", {0, 2, 3, 5}},
    };
    for (const Row& r : rows)
        ASSERT_TRUE(s.Send(295, {T(r.name), T(r.display), T(r.third), T(r.text), W(0),
                                 W(r.offlineMinutes), W(0), W(0), W(r.rank)}));
    s.Trace();
    for (const Row& r : rows)
    {
        const uint32_t key = IMemberKey(r.name);
        ASSERT_NE(key, 0u) << std::string(r.name.begin(), r.name.end());
        TArray<uint16_t> texts[GUILD_MEMBER_TIP_LINES];
        ASSERT_TRUE(GuildMemberTipLines(key, 0, texts));
        // The shown lines (one segment each) and the children they belong to.
        std::vector<CodedSegment> lines;
        std::vector<uint32_t> ids, children;
        for (uint32_t child = 0; child < GUILD_MEMBER_TIP_LINES; ++child)
            if (texts[child].Count())
            {
                const uint16_t* w = texts[child].Ptr();
                lines.push_back(CodedReadSegment(w));
                EXPECT_EQ(*w, 0) << "one segment in line " << child;
                ids.push_back(lines.back().id);
                children.push_back(child);
            }
        EXPECT_EQ(ids, r.ids) << std::string(r.name.begin(), r.name.end());
        EXPECT_EQ(children, r.children) << std::string(r.name.begin(), r.name.end());
        EXPECT_EQ(lines[0].literals[7], r.display.empty() ? r.name : r.display);
        for (CodedSegment& line : lines)
        {
            if (line.id == 559)
            {
                EXPECT_EQ(line.literals[7], r.shownName);
            }
            else if (line.id == 555)
            {
                EXPECT_EQ(line.literals[7], r.third);
            }
        }
        if (!r.text.empty() && r.rank >= 3 && lines.size() > 3)
        {
            EXPECT_EQ(lines[3].literals[7], r.text);
        }
    }
    TArray<uint16_t> none[GUILD_MEMBER_TIP_LINES];
    EXPECT_FALSE(GuildMemberTipLines(0xFFFF, 0, none));
}

// The tooltip shows one child a line, only the lines the member has; the guild client's report
// that its member changed builds them again.
TEST(GuildTransaction, MemberTooltipChildrenFollowTheMember)
{
    TransSession s;
    s.Join(5);
    ASSERT_TRUE(s.Send(295, {T(u"Mo"), T(u""), T(u""), T(u""), W(0), W(0), W(0), W(0), W(3)}));
    s.Trace();
    uint32_t key = IMemberKey(u"Mo");
    ASSERT_NE(key, 0u);
    const unsigned tip = FrameCreate(0, 0, 0x7EEE0201, GuildMemberTipProc, (uintptr_t)&key, nullptr);
    ASSERT_NE(tip, 0u);
    const auto shown = [&]
    {
        std::vector<uint32_t> out;
        for (uint32_t child = 0; child < GUILD_MEMBER_TIP_LINES; ++child)
            if (FrameGetChild(tip, child) && FrameIsShown(FrameGetChild(tip, child)))
                out.push_back(child);
        return out;
    };
    EXPECT_EQ(shown(), (std::vector<uint32_t>{0, 2, 3, 5}));
    // The member's new text, then the update applied.
    ASSERT_TRUE(s.Send(299, {W(0), T(u"hello")}));
    ASSERT_TRUE(s.Send(298, {T(u"Mo")}));
    s.Trace();
    EXPECT_EQ(shown(), (std::vector<uint32_t>{0, 2, 3, 4, 5}));
    FrameDestroy(tip);
}

// A member action asks first, with the question's first icon; the question's Yes starts it.
TEST(GuildTransaction, AMemberActionAsksWithTheFirstIconThenStarts)
{
    TransSession s;
    s.Join(5);
    ASSERT_TRUE(s.Send(295, {T(u"Mo"), T(u"Mo"), T(u""), T(u""), W(0), W(0), W(0), W(0), W(3)}));
    s.Trace();
    uint32_t key = IMemberKey(u"Mo");
    ASSERT_NE(key, 0u);
    const unsigned roster = FrameCreate(0, 0, 0x7EEE0202, GuildRosterProc, 0, nullptr);
    ASSERT_NE(roster, 0u);
    const unsigned categories = CtlViewGetPageFrame(FrameGetChild(FrameGetChild(roster, 0), 0));
    const unsigned members = FrameGetChild(CtlFrameListGetItemFrameId(categories, 3), 2);
    const unsigned entry = CtlFrameListGetItemFrameId(members, key);
    ASSERT_NE(entry, 0u);
    FrameNotifyParent(FrameGetChild(entry, GUILD_MEMBER_CHILD_MENU), UI_DROP_MENU_NOTIFY_CHOSEN, GUILD_TRANS_PROMOTE_MEMBER, 0);
    const unsigned question = FrameGetChild(entry, GUILD_MEMBER_CHILD_CONFIRM);
    ASSERT_NE(question, 0u);
    EXPECT_TRUE(FrameTestStyles(question, DLG_MSG_STYLE_ICON0));
    EXPECT_FALSE(FrameTestStyles(question, DLG_MSG_STYLE_ICON1));
    s.Sent();
    FrameNotifyParent(question, 12, 0, 0);
    const std::vector<Message> sent = s.Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].id, 189u);
    FrameDestroy(roster);
}

// The invite edit takes a whole name of its kind and no more: a player's name of all 20
// characters (members, guests), a guild's name of 31 (its field of 32 holds the terminator); the
// name is what the request carries.
TEST(GuildTransaction, InviteEditTakesAWholeNameOfItsKind)
{
    TransSession s;
    s.Join(5);
    const std::u16string typed(40, u'n');
    const struct
    {
        uint32_t kind;
        size_t longest;
    } rows[] = {{0, 31}, {1, 20}, {2, 20}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.kind);
        const unsigned edit = FrameCreate(0, 0, 0x7EEE0300 + row.kind, GuildInviteEditProc, (uintptr_t)&row.kind, nullptr);
        ASSERT_NE(edit, 0u);
        const unsigned field = FrameGetChild(edit, GUILD_INVITE_CHILD_EDIT);
        CtlEditSetText(field, typed.c_str());
        char16_t got[64] = {};
        CtlEditGetText(field, got, 64);
        EXPECT_EQ(std::u16string(got).size(), row.longest);
        FrameDestroy(edit);
    }
}

// The roster holds one selected member at most: a category selects its first member, a selection
// in another category takes the place of the one before, the list reports the selected record,
// clears it on request, and forgets it when the member leaves the roster.
TEST(GuildTransaction, RosterHoldsOneSelectedMember)
{
    TransSession s;
    s.Join(5);
    for (const char16_t* name : {u"Mo", u"Ab"})
        ASSERT_TRUE(s.Send(295, {T(name), T(name), T(u""), T(u""), W(0), W(0), W(0), W(0), W(3)}));
    ASSERT_TRUE(s.Send(295, {T(u"Ol"), T(u"Ol"), T(u""), T(u""), W(0), W(0), W(0), W(0), W(4)}));
    s.Trace();
    const unsigned roster = FrameCreate(0, 0, 0x7EEE0203, GuildRosterProc, 0, nullptr);
    ASSERT_NE(roster, 0u);
    const unsigned list = FrameGetChild(roster, GUILD_ROSTER_CHILD_MEMBERS);
    const unsigned categories = CtlViewGetPageFrame(FrameGetChild(list, 0));
    const unsigned members = CtlFrameListGetItemFrameId(categories, GUILD_RANK_MEMBER);
    const unsigned officers = CtlFrameListGetItemFrameId(categories, GUILD_RANK_OFFICER);
    ASSERT_NE(members, 0u);
    ASSERT_NE(officers, 0u);
    const auto selected = [&]() -> std::u16string
    {
        const GuildCliMember* m = nullptr;
        FrameSendMsg(list, 91, 0, (uintptr_t)&m);
        return m ? std::u16string(m->name) : u"-";
    };
    const auto entriesSelected = [](unsigned category)
    {
        uint32_t code = 0;
        return CtlFrameListGetSelection(FrameGetChild(category, GUILD_CATEGORY_CHILD_ENTRIES), &code);
    };
    EXPECT_EQ(selected(), u"-");
    uint32_t key = 0;
    FrameSendMsg(members, 92, 0, (uintptr_t)&key);
    EXPECT_EQ(key, IMemberKey(u"Ab")); // offline alike: by name
    EXPECT_EQ(selected(), u"Ab");
    FrameSendMsg(officers, 92, 0, (uintptr_t)&key);
    EXPECT_EQ(selected(), u"Ol");
    EXPECT_TRUE(entriesSelected(officers));
    EXPECT_FALSE(entriesSelected(members));
    FrameSendMsg(list, 89, 0, 0);
    EXPECT_EQ(selected(), u"-");
    EXPECT_FALSE(entriesSelected(officers));
    FrameSendMsg(members, 92, 0, (uintptr_t)&key);
    ASSERT_EQ(selected(), u"Ab");
    FrameSendMsg(list, 87, key, 0); // the member leaves
    EXPECT_EQ(selected(), u"-");
    FrameDestroy(roster);
}
