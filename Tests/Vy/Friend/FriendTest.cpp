// The friend client: the authentication client's posted answers and notices (update, rename,
// value, status), local categories, the requests it sends, and the states that are dropped.
#include "Engine/Event/Event.h"
#include "Tests/Support/GameSession.h"
#include "Vy/Comm/CommCli.h"
#include "Vy/Friend/Friend.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
// Requests in the order the friend client sent them, one line each; FriendSession empties it at
// the start of a test.
std::vector<std::string> s_sent;

// Keeps the low byte of each unit, which is enough for the ASCII names used here; a null pointer
// gives an empty string.
std::string INarrow(const char16_t* text)
{
    std::string out;
    for (; text && *text; ++text)
        out += (char)*text;
    return out;
}

// The callbacks are matched to FriendNet's members by position, so their order matters. A guid is
// logged by its first byte alone, the only one IGuid sets.
const FriendNet kRecorder = {
    [](const char16_t* character, const char16_t* name, uint32_t state)
    { s_sent.push_back("update " + INarrow(character) + "/" + INarrow(name) + " " + std::to_string(state)); },
    [](const uint8_t guid[16], const char16_t* name, uint32_t state)
    { s_sent.push_back("update-id " + std::to_string(guid[0]) + "/" + INarrow(name) + " " + std::to_string(state)); },
    [](const uint8_t guid[16], const char16_t* name)
    { s_sent.push_back("rename " + std::to_string(guid[0]) + " " + INarrow(name)); },
    [](uint32_t status) { s_sent.push_back("status " + std::to_string(status)); },
};

// Maps each message to the text that follows its hexadecimal code in the trace. The parameter is
// the address of an array of words, except for COMM_MSG_POST, where it is the channel itself. A
// null formatter leaves the text empty, as in "10000088 ".
std::map<uint32_t, GameSession::Formatter> IRecorded()
{
    auto entry = [](uintptr_t w)
    {
        // The first word points to the entry, printed as name, category and status: "Moss 1,4".
        const uintptr_t* p = (const uintptr_t*)w;
        const FriendEntry* e = (const FriendEntry*)p[0];
        return INarrow(e->friendName) + " " + std::to_string(e->category) + "," + std::to_string(e->status);
    };
    return {
        {FRIEND_MSG_ADDED, entry},
        {FRIEND_MSG_REFUSED, nullptr},
        {FRIEND_MSG_REMOVED, [](uintptr_t w) { return std::to_string(((const uintptr_t*)w)[0]); }},
        {FRIEND_MSG_RENAMED,
         [](uintptr_t w)
         {
             const uintptr_t* p = (const uintptr_t*)w;
             return INarrow((const char16_t*)p[0]) + " " + std::to_string(p[1]);
         }},
        {FRIEND_MSG_CHANGED,
         [entry](uintptr_t w)
         {
             // Words 1 and 2 hold the earlier category and status, while the entry already holds
             // the new ones: "Moss 1,2 was 1,4".
             const uintptr_t* p = (const uintptr_t*)w;
             return entry(w) + " was " + std::to_string(p[1]) + "," + std::to_string(p[2]);
         }},
        {COMM_MSG_POST, [](uintptr_t channel) { return "chat " + std::to_string(channel); }},
    };
}

std::vector<uint8_t> IGuid(uint8_t first)
{
    std::vector<uint8_t> guid(16, 0);
    guid[0] = first;
    return guid;
}

// Posts one event record as the authentication client does: {code, target, bytes} then the bytes.
void IPost(uint32_t code, const std::vector<uint8_t>& record)
{
    // Three 32-bit words, 12 bytes, precede the record. The third holds the record's length alone,
    // while the event header gets the whole size: 20 record bytes make a 32-byte event.
    std::vector<uint8_t> data(12 + record.size());
    const uint32_t head[3] = {code, 0, (uint32_t)record.size()};
    memcpy(data.data(), head, 12);
    memcpy(data.data() + 12, record.data(), record.size());
    EventHandlerHdr hdr = {0, EVENT_POST, (uint32_t)data.size(), nullptr, nullptr};
    FriendOnNetEvent(&hdr, data.data());
}

void IPutWord(std::vector<uint8_t>* out, uint32_t v)
{
    // Lowest byte first: 0x0102 becomes 02 01 00 00.
    for (unsigned k = 0; k < 4; ++k)
        out->push_back((uint8_t)(v >> (8 * k)));
}

void IPutName(std::vector<uint8_t>* out, const std::u16string& name)
{
    // The field has a fixed width, since the fields after it are found by offset. Short names are
    // padded with zeros; one that fills the field has no terminator, and a longer one is cut.
    for (unsigned at = 0; at < FRIEND_NAME_CHARS; ++at)
    {
        const char16_t c = at < name.size() ? name[at] : 0;
        out->push_back((uint8_t)c);
        out->push_back((uint8_t)(c >> 8));
    }
}

// Posts the answer to an add, move or removal. With error 0, state is the new category, and 0
// removes the friend.
void IUpdate(uint32_t error, uint32_t state, uint8_t guid, std::u16string character, std::u16string name)
{
    std::vector<uint8_t> r;
    IPutWord(&r, error);
    IPutWord(&r, state);
    const std::vector<uint8_t> g = IGuid(guid);
    r.insert(r.end(), g.begin(), g.end());
    IPutName(&r, character);
    IPutName(&r, name);
    IPost(38, r);
}

void IStatus(uint8_t guid, std::u16string name, std::u16string character, uint32_t status)
{
    std::vector<uint8_t> r = IGuid(guid);
    // The friend's name comes before the character's here, the reverse of the update record.
    IPutName(&r, name);
    IPutName(&r, character);
    IPutWord(&r, status);
    IPost(44, r);
}

void IRename(uint32_t error, uint8_t guid, std::u16string name)
{
    std::vector<uint8_t> r;
    IPutWord(&r, error);
    const std::vector<uint8_t> g = IGuid(guid);
    r.insert(r.end(), g.begin(), g.end());
    IPutName(&r, name);
    IPost(39, r);
}

// The friend table outlives a single test, so it is emptied on both sides. The recorder is
// installed before the first clear and s_sent is emptied last, so nothing sent by the clear shows
// up in a test. The destructor body runs while the GameSession base still exists, and it clears
// the table before detaching the recorder.
struct FriendSession : GameSession
{
    FriendSession() : GameSession(IRecorded())
    {
        FriendSetNet(&kRecorder);
        FriendClearAll();
        s_sent.clear();
    }
    ~FriendSession()
    {
        FriendClearAll();
        FriendSetNet(nullptr);
    }
};
} // namespace

// A friend added by the server's answer, its status notices, its move between the server's
// categories and its removal; refusals only reach chat.
TEST(FriendEvents, UpdateAndStatusFlows)
{
    FriendSession s;
    IUpdate(0, 1, 9, u"Aril Venn", u"Moss");
    const FriendEntry* moss = FriendFindByName(u"Moss");
    ASSERT_NE(moss, nullptr);
    EXPECT_EQ(moss->friendId, 1u);
    EXPECT_EQ(FriendFindByGuid(IGuid(9).data()), moss);
    EXPECT_EQ(FriendFindByCharacterName(u"Aril Venn"), moss);
    IStatus(9, u"Moss", u"Aril Tor", 2);
    // Status 7 is stored as 4, the status a newly added friend starts with.
    IStatus(9, u"Moss", u"", 7);
    IUpdate(0, 2, 0, u"", u"Moss");
    // Trace hands over the lines gathered since its last call, so each check sees only the steps
    // just before it.
    EXPECT_EQ(s.Trace(), (std::vector<std::string>{"10000087 Moss 1,4", "1000008b Moss 1,2 was 1,4",
                                                   "1000008b Moss 1,4 was 1,2", "1000008b Moss 2,4 was 1,4"}));
    // The name came with the first status notice, replacing the one from the add, and the move to
    // category 2 keeps it.
    EXPECT_EQ(std::u16string(moss->characterName), u"Aril Tor");
    EXPECT_TRUE(FriendIsCharacterCategory2(u"Aril Tor"));
    EXPECT_EQ(FriendGetCategoryCount(1), 0u);
    EXPECT_EQ(FriendGetCategoryCount(2), 1u);

    // A refusal posts the error text to chat and changes nothing.
    IUpdate(13, 0, 9, u"", u"Moss");
    IUpdate(13, 0, 9, u"", u"M\x01ss"); // control characters are shown as '?'
    EXPECT_EQ(s.Trace(), (std::vector<std::string>{"1000007f chat 7", "10000088 ", "1000007f chat 7", "10000088 "}));
    EXPECT_NE(FriendFindByName(u"Moss"), nullptr);

    // A state beyond the categories is logged and dropped: no category 5 is ever counted.
    IUpdate(0, 5, 9, u"", u"Moss");
    // Category 3 exists, but only for local entries, so a server answer carrying it is dropped as
    // well.
    IUpdate(0, 3, 8, u"", u"Fern");
    EXPECT_EQ(s.ErrorLines(), 2u);
    EXPECT_TRUE(s.Trace().empty());
    EXPECT_EQ(FriendFindByName(u"Fern"), nullptr);
    EXPECT_EQ(FriendGetCategoryCount(2), 1u);

    IUpdate(0, 0, 9, u"", u"Moss");
    EXPECT_EQ(s.Trace(), std::vector<std::string>{"10000089 1"});
    EXPECT_EQ(FriendGetCategoryCount(2), 0u);
    // The freed id is taken again.
    IUpdate(0, 1, 7, u"", u"Reed");
    // Id 1 named Moss a moment ago, so an id kept past a removal can come to mean another friend.
    EXPECT_EQ(FriendFindByName(u"Reed")->friendId, 1u);
    EXPECT_EQ(std::u16string(FriendFindByName(u"Reed")->characterName), u"Reed");
}

TEST(FriendEvents, RenameAnswersAlwaysReachTheWindow)
{
    FriendSession s;
    IUpdate(0, 1, 9, u"Aril", u"Moss");
    s.Trace();
    // A failed rename reports the requested name with its error, and the entry keeps the old name.
    IRename(4, 9, u"Mossy");
    EXPECT_EQ(s.Trace(), std::vector<std::string>{"1000008a Mossy 4"});
    EXPECT_NE(FriendFindByName(u"Moss"), nullptr);
    IRename(0, 9, u"Mossy");
    // The change message comes before the answer. Its two halves look alike because they show only
    // category and status, which a rename leaves alone.
    EXPECT_EQ(s.Trace(), (std::vector<std::string>{"1000008b Mossy 1,4 was 1,4", "1000008a Mossy 0"}));
    EXPECT_EQ(FriendFindByName(u"Moss"), nullptr);

    std::vector<uint8_t> value;
    IPutName(&value, u"Mossy");
    for (uint32_t w : {42u, 0u, 0u, 0u})
        IPutWord(&value, w);
    IPost(40, value);
    EXPECT_EQ(FriendFindByName(u"Mossy")->value, 42u);

    // A short record is logged and dropped.
    IPost(44, std::vector<uint8_t>(20));
    EXPECT_EQ(s.ErrorLines(), 1u);
}

// Categories 3 and 4 live in the table until they change, which goes to the server; server
// categories change and go through the server.
TEST(FriendRequests, LocalAndServerCategories)
{
    FriendSession s;
    const FriendEntry* local = FriendAdd(u"Aril", u"Moss", 3);
    ASSERT_NE(local, nullptr);
    EXPECT_EQ(local->status, 1u);
    // A name already in the table returns its existing entry: neither the new character nor
    // category 4 is taken over, and no message follows.
    EXPECT_EQ(FriendAdd(u"Other", u"Moss", 4), local);
    EXPECT_EQ(s.Trace(), std::vector<std::string>{"10000087 Moss 3,1"});
    // For a server category the call only sends a request and returns null; the entry appears when
    // the answer arrives.
    EXPECT_EQ(FriendAdd(u"Aril", u"Fern", 2), nullptr);
    // Category 9 goes out as state 3, as does category 4 further down.
    EXPECT_EQ(FriendAdd(u"Aril", u"Reed", 9), nullptr);
    FriendRename(local->friendId, u"Nope"); // local entries are not renamed
    // Moving a local entry to a server category removes it at once and sends the request, so the
    // local pointer must not be used after this.
    FriendSetCategory(local->friendId, 1);
    EXPECT_EQ(s.Trace(), std::vector<std::string>{"10000089 1"});
    EXPECT_EQ(FriendGetCategoryCount(3), 0u);

    IUpdate(0, 2, 9, u"Aril", u"Moss");
    const FriendEntry* moss = FriendFindByName(u"Moss");
    // These three calls only send requests. The table waits for the answers, which is why the
    // removal still goes out under Moss after the rename to Mossy.
    FriendSetCategory(moss->friendId, 4);
    FriendRename(moss->friendId, u"Mossy");
    FriendRemove(moss->friendId);
    FriendSetPlayerStatus(2);
    EXPECT_EQ(FriendGetPlayerStatus(), 2u);
    // Stopping sends status 0, resets the player's status to FRIEND_STATUSES and empties the
    // table.
    FriendStop();
    EXPECT_EQ(FriendGetPlayerStatus(), (uint32_t)FRIEND_STATUSES);
    EXPECT_EQ(FriendFindByName(u"Moss"), nullptr);
    // The whole test's requests in order; the local add, the repeated add and the local rename
    // left no line.
    EXPECT_EQ(s_sent, (std::vector<std::string>{"update Aril/Fern 2", "update Aril/Reed 3", "update Aril/Moss 1",
                                                 "update-id 9/Moss 3", "rename 9 Mossy", "update-id 9/Moss 0",
                                                 "status 2", "status 0"}));
}
