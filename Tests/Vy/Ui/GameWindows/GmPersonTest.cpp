// Person notifications: news of one character gathered for two seconds into one record, the
// name rule (only A-Z folded), on-line and off-line kept apart, the friend-change rule, and the
// line's name form.
#include "Vy/Ui/GameWindows/GmPerson.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

// Every dispatched record lands here as one string, "type:character/friend/guild member", so a
// single comparison checks content, count and order. A part that no news supplied stays empty, as
// in "0:Aril Venn/Moss/".
std::vector<std::string> s_dispatched;

std::string INarrowName(const std::u16string& s)
{
    std::string out;
    // Anything outside ASCII becomes '?', so names that differ only in such letters read the same
    // in the results.
    for (char16_t c : s)
        out += c < 128 ? (char)c : '?';
    return out;
}

void IRecord(const GmPersonNews& news)
{
    s_dispatched.push_back(std::to_string(news.type) + ":" + INarrowName(news.characterName) + "/" +
                           INarrowName(news.friendName) + "/" + INarrowName(news.guildMemberName));
}

// One scope per run: the recorder is in place before PersonCreate and stays until PersonDestroy
// has returned, and the list starts empty, so no table row sees the strings of the one before.
struct PersonScope
{
    PersonScope()
    {
        s_dispatched.clear();
        PersonSetDispatchProc(IRecord);
        PersonCreate();
    }
    ~PersonScope()
    {
        PersonDestroy();
        PersonSetDispatchProc(nullptr);
    }
};

} // namespace

TEST(GmPerson, NewsOfOneCharacterIsGatheredForTwoSeconds)
{
    PersonScope scope;
    PersonNotifyFriendOnline(u"Moss", u"Aril Venn");
    PersonUpdate(1.5f);
    PersonNotifyGuildMemberOnline(u"Aril", u"ARIL VENN"); // the same character
    PersonNotifyFriendOffline(u"Moss", u"Aril Venn");     // another record
    PersonNotifyFriendOnline(u"Fen", u"\u00C9lan");
    PersonNotifyGuildMemberOnline(u"Elan", u"\u00E9lan"); // case outside A-Z: another character
    // The clock now stands at 1.5 + 0.4 = 1.9 seconds, just short of the first record's two.
    PersonUpdate(0.4f);
    EXPECT_TRUE(s_dispatched.empty());
    // At 2.0 seconds only the first record is due. The guild news that joined it at 1.5 did not
    // restart its wait, and the name keeps its first spelling. The other records have waited 0.5
    // seconds.
    PersonUpdate(0.1f);
    EXPECT_EQ(s_dispatched, std::vector<std::string>{"1:Aril Venn/Moss/Aril"});
    // A large step dispatches every due record in one walk, in creation order.
    PersonUpdate(100);
    // Both accented names print as "?lan"; that they were kept apart shows in Fen and Elan
    // standing in separate records.
    EXPECT_EQ(s_dispatched, (std::vector<std::string>{"1:Aril Venn/Moss/Aril", "0:Aril Venn/Moss/", "1:?lan/Fen/",
                                                      "1:?lan//Elan"}));
    // A dispatched record is gone, so more time adds nothing to the four.
    PersonUpdate(100);
    EXPECT_EQ(s_dispatched.size(), 4u);
}

TEST(GmPerson, FriendChangesMakeNewsOnlyForFriendsGoingOnOrOffLine)
{
    struct Case
    {
        uint32_t category, oldStatus, newStatus;
        const char* news; // null: none
    };
    // Only category 1 makes news. Status 4 does not count as on-line here: 0 to 4 and 4 to 0 are
    // both silent, as is 1 to 2, which stays on-line.
    const Case cases[] = {
        {1, 0, 1, "1:Aril/Moss/"}, {1, 0, 3, "1:Aril/Moss/"}, {1, 2, 0, "0:Aril/Moss/"},
        {1, 4, 0, nullptr},        {1, 0, 4, nullptr},        {1, 1, 2, nullptr},
        {2, 0, 1, nullptr},        {3, 1, 0, nullptr},
    };
    for (const Case& c : cases)
    {
        PersonScope scope;
        PersonOnFriendChanged(c.category, c.oldStatus, c.newStatus, u"Moss", u"Aril");
        // One step of the full gathering time makes any record due, so an empty list means no news
        // was made.
        PersonUpdate(PERSON_GATHER_SECONDS);
        EXPECT_EQ(s_dispatched, c.news ? std::vector<std::string>{c.news} : std::vector<std::string>{})
            << c.category << " " << c.oldStatus << "->" << c.newStatus;
    }
}

TEST(GmPerson, GuildMembersMakeNewsGoingOnOrOffLineButNotThePlayer)
{
    struct Case
    {
        uint32_t oldStatus, newStatus;
        const char16_t *display, *player;
        const char* news; // null: none
    };
    // An empty display name falls back to the member's own name. The player is matched against
    // that name, not the display name, with case folded: "ARIL" silences "Aril" although "Aril
    // Venn" is displayed.
    const Case cases[] = {
        {0, 1, u"Aril Venn", nullptr, "1:Aril Venn//Aril"}, {0, 3, u"Aril Venn", u"Moss", "1:Aril Venn//Aril"},
        {2, 0, u"Aril Venn", nullptr, "0:Aril Venn//Aril"}, {1, 2, u"Aril Venn", nullptr, nullptr},
        {0, 0, u"Aril Venn", nullptr, nullptr},             {0, 1, u"", nullptr, "1:Aril//Aril"},
        {0, 1, u"Aril Venn", u"ARIL", nullptr}, // the player's own record
    };
    for (const Case& c : cases)
    {
        PersonScope scope;
        PersonOnGuildMemberChanged(c.oldStatus, c.newStatus, u"Aril", c.display, c.player);
        PersonUpdate(PERSON_GATHER_SECONDS);
        EXPECT_EQ(s_dispatched, c.news ? std::vector<std::string>{c.news} : std::vector<std::string>{})
            << c.oldStatus << "->" << c.newStatus;
    }
}

TEST(GmPerson, TheNameFormNamesWhatDiffersFromTheCharacter)
{
    struct Case
    {
        const char16_t *character, *friendName, *guild;
        unsigned form;
    };
    // The form adds 1 for a friend name that differs from the character and 2 for a guild name
    // that differs from the friend name, so Moss with Ari gives 3, while Moss with moss gives 1.
    const Case cases[] = {
        {u"Aril", u"", u"", 0},          {u"Aril", u"ARIL", u"", 0},    {u"Aril", u"Moss", u"", 1},
        {u"Aril", u"", u"Ari", 2},       {u"Aril", u"Moss", u"moss", 1}, {u"Aril", u"Moss", u"Ari", 3},
        {u"Aril", u"Moss", u"aril", 3}, // compared with the friend name only
    };
    for (const Case& c : cases)
    {
        const GmPersonNews news = {PERSON_ONLINE, c.character, c.friendName, c.guild};
        EXPECT_EQ(PersonNameForm(news), c.form) << INarrowName(c.friendName) << "/" << INarrowName(c.guild);
    }
}
