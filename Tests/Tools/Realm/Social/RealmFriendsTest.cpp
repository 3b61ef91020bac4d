// The realm's friend lists against the authentication protocol's friend requests: adding by
// name (the friend's id, the result, the friend's status), names of no character or of the
// player's own, removing and renaming by id, the own status, and the on-line notices when the
// friend's account logs in or out.
#include "Tools/Realm/RealmFriends.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Realm;

namespace
{

// One sent message as "conn:id:" and its values (words in decimal, bytes as their first byte,
// texts narrowed).
std::string ILine(unsigned conn, uint16_t id, const std::vector<Value>& values)
{
    std::string line = std::to_string(conn) + ":" + std::to_string(id);
    for (const Value& v : values)
    {
        line += " ";
        if (!v.words.empty())
            line += std::to_string(v.words[0]);
        else if (!v.bytes.empty())
            line += "#" + std::to_string(v.bytes[0]);
        else
            for (char16_t c : v.text)
                line += (char)c;
    }
    return line;
}

Message IMsg(uint16_t id, std::vector<Value> values)
{
    return {id, std::move(values)};
}

Value IId(uint8_t first)
{
    std::vector<uint8_t> bytes(16, 0);
    bytes[0] = first;
    return B(bytes);
}

class RealmFriendsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Account& a = m_accounts.Ensure("aren", "x");
        a.characters.push_back({u"Aren Vale", IdOf(1), {}, 0});
        Account& b = m_accounts.Ensure("moss", "x");
        b.characters.push_back({u"Moss Tor", IdOf(2), {}, 0});
        b.characters.push_back({u"Fern Tor", IdOf(3), {}, 0});
        m_sessions = {{1, "aren"}, {2, "moss"}};
    }

    static Id16 IdOf(uint8_t first)
    {
        Id16 id{};
        id[0] = first;
        return id;
    }

    Account& A() { return *m_accounts.Find("aren"); }
    Account& B() { return *m_accounts.Find("moss"); }

    std::vector<std::string> Sent()
    {
        std::vector<std::string> out;
        out.swap(m_sent);
        return out;
    }

    AccountStore m_accounts;
    std::vector<std::string> m_sent;
    std::map<unsigned, std::string> m_sessions;
    Friends m_friends{m_accounts,
                      [this](unsigned conn, uint16_t id, const std::vector<Value>& values)
                      { m_sent.push_back(ILine(conn, id, values)); },
                      nullptr};
};

} // namespace

TEST_F(RealmFriendsTest, AFriendAddedByNameGetsItsIdItsResultAndItsStatus)
{
    // Update by name {trans, state, character name, friend name}: the character is found
    // ignoring the case of A-Z; the friend keeps the name the player gave.
    ASSERT_TRUE(m_friends.Answer(1, IMsg(26, {W(5), W(1), T(u"moss tor"), T(u"Mossy")}), A(), m_sessions));
    EXPECT_EQ(Sent(), (std::vector<std::string>{"1:10 5 1 #2 Mossy", "1:3 5 0", "1:11 1 #2 Mossy Moss Tor"}));
    // The friend's account logs out, then in again: the list's owner hears both.
    m_sessions.erase(2);
    m_friends.SessionChanged(B(), false, m_sessions);
    EXPECT_EQ(Sent(), std::vector<std::string>{"1:11 0 #2 Mossy Moss Tor"});
    m_sessions[3] = "moss";
    m_friends.SessionChanged(B(), true, m_sessions);
    EXPECT_EQ(Sent(), std::vector<std::string>{"1:11 1 #2 Mossy Moss Tor"});
    // The friend chooses "away" (3): its status goes out; a status beyond the four is dropped.
    ASSERT_TRUE(m_friends.Answer(3, IMsg(14, {W(3)}), B(), m_sessions));
    EXPECT_EQ(Sent(), std::vector<std::string>{"1:11 3 #2 Mossy Moss Tor"});
    ASSERT_TRUE(m_friends.Answer(3, IMsg(14, {W(9)}), B(), m_sessions));
    EXPECT_TRUE(Sent().empty());
    // Nobody else hears of an account that nobody lists.
    m_friends.SessionChanged(A(), true, m_sessions);
    EXPECT_TRUE(Sent().empty());
}

TEST_F(RealmFriendsTest, RequestsThatNameNoListedCharacterAreRefused)
{
    struct Case
    {
        Message msg;
        const char* sent;
    };
    const Case cases[] = {
        {IMsg(26, {W(6), W(1), T(u"Nobody"), T(u"Nobody")}), "1:3 6 5"},
        {IMsg(26, {W(7), W(1), T(u"Aren Vale"), T(u"Aren Vale")}), "1:3 7 5"}, // the player's own
        {IMsg(26, {W(8), W(3), T(u"Moss Tor"), T(u"Moss Tor")}), "1:3 8 5"},   // no such category
        {IMsg(12, {W(9), W(0), IId(2)}), "1:3 9 5"},                           // removing no entry
        {IMsg(27, {W(10), IId(2), T(u"Mo")}), "1:3 10 5"},                     // renaming no entry
    };
    for (const Case& c : cases)
    {
        ASSERT_TRUE(m_friends.Answer(1, c.msg, A(), m_sessions));
        EXPECT_EQ(Sent(), std::vector<std::string>{c.sent}) << c.sent;
    }
    // Other requests are not the friend lists'.
    EXPECT_FALSE(m_friends.Answer(1, IMsg(9, {W(11)}), A(), m_sessions));
}

TEST_F(RealmFriendsTest, IgnoredRenamedAndRemovedById)
{
    ASSERT_TRUE(m_friends.Answer(1, IMsg(26, {W(5), W(2), T(u"Fern Tor"), T(u"Fern Tor")}), A(), m_sessions));
    // Ignored players hear nothing of their status.
    EXPECT_EQ(Sent(), (std::vector<std::string>{"1:10 5 2 #3 Fern Tor", "1:3 5 0"}));
    // By id: made a friend, renamed, removed.
    ASSERT_TRUE(m_friends.Answer(1, IMsg(12, {W(6), W(1), IId(3)}), A(), m_sessions));
    EXPECT_EQ(Sent(), (std::vector<std::string>{"1:10 6 1 #3 Fern Tor", "1:3 6 0", "1:11 1 #3 Fern Tor Fern Tor"}));
    ASSERT_TRUE(m_friends.Answer(1, IMsg(27, {W(7), IId(3), T(u"Ferny")}), A(), m_sessions));
    EXPECT_EQ(Sent(), (std::vector<std::string>{"1:4 7 Ferny", "1:3 7 0"}));
    ASSERT_TRUE(m_friends.Answer(1, IMsg(12, {W(8), W(0), IId(3)}), A(), m_sessions));
    EXPECT_EQ(Sent(), (std::vector<std::string>{"1:10 8 0 #3 Ferny", "1:3 8 0"}));
    const std::vector<Friends::Entry>* list = m_friends.List("aren");
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->empty());
}
