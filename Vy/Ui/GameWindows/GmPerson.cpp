// Person notifications.
#include "Vy/Ui/GameWindows/GmPerson.h"

#include "Vy/Ui/GameWindows/GmWindowsText.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Str.h"
#include "Engine/Controls/CtlInstance.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Text/Text.h"
#include "Vy/Friend/Friend.h"
#include "Vy/Guild/GuildCli.h"
#include "Base/Rtl/Log.h"
#include "Vy/Comm/CommCli.h"

#include <memory>
#include <vector>

namespace
{

// Turns status changes of friends and guild members into online and offline chat lines, holding
// each one back for a short time so that news about the same character can merge. The feed frame
// at the end receives the change messages and passes them to the PersonOn functions, which pick
// out real transitions; these reach IFindOrCreate, which adds or reuses a record in the shared
// context s_person. The frame's ticks drive PersonUpdate, which hands due records to the dispatch
// procedure. PersonCreate has to come before any notification, update or clear.
struct IPersonRecord
{
    GmPersonNews news;
    // Starts at PERSON_GATHER_SECONDS and is reduced by each update; the record is due at zero or
    // below.
    float secondsUntilDispatch;
};

struct IPersonContext
{
    std::vector<std::unique_ptr<IPersonRecord>> records; // creation order
};

// Null while no context exists, which is what PersonExists reports.
IPersonContext* s_person = nullptr;
// Null selects IPost. It is kept apart from the context, so destroying the context does not reset
// it.
PersonDispatchProc s_dispatch = nullptr;

bool ISameName(const std::u16string& a, const std::u16string& b)
{
    return StrCmpI(a.c_str(), b.c_str()) == 0;
}

void IPost(const GmPersonNews& news)
{
    CommCliPostCodedMessage(PERSON_CHAT_CHANNEL, PersonEncodeLine(news));
}

void IDispatch(const IPersonRecord& record)
{
    ASSERT_TEXT(record.news.type < PERSON_NOTIFICATION_TYPES, "notification.type < NOTIFICATION_TYPES");
    ASSERT_TEXT(record.secondsUntilDispatch <= 0, "notification.secondsUntilDispatch <= 0");
    ASSERT_TEXT(!record.news.characterName.empty(), "notification.characterName");
    (s_dispatch ? s_dispatch : IPost)(record.news);
}

// Records are keyed by type and character name together, so an online and an offline notice for
// one character stay two records and give two lines. A repeat returns the waiting record without
// restarting its countdown, so repeated news cannot put a line off. The reference stays good while
// the list grows, since the records are held by pointer, but ends when the record is dispatched or
// cleared.
IPersonRecord& IFindOrCreate(uint32_t type, const char16_t* characterName)
{
    ASSERT_TEXT(s_person, "Person::s_context");
    ASSERT_TEXT(type < PERSON_NOTIFICATION_TYPES, "notificationType < NOTIFICATION_TYPES");
    ASSERT_TEXT(characterName && characterName[0], "characterName");
    for (const std::unique_ptr<IPersonRecord>& r : s_person->records)
    {
        ASSERT(r->news.type < PERSON_NOTIFICATION_TYPES && !r->news.characterName.empty());
        if (r->news.type == type && ISameName(r->news.characterName, characterName))
            return *r;
    }
    auto record = std::make_unique<IPersonRecord>();
    record->news.type = type;
    record->news.characterName = characterName;
    record->secondsUntilDispatch = PERSON_GATHER_SECONDS;
    s_person->records.push_back(std::move(record));
    return *s_person->records.back();
}

// Sets only the friend name and leaves a guild member name already in the record alone. That is
// how a character who is both friend and guild member ends up with one line that can carry both
// names.
void IFriend(uint32_t type, const char16_t* friendName, const char16_t* characterName)
{
    ASSERT_TEXT(friendName && friendName[0], "friendName");
    IFindOrCreate(type, characterName).news.friendName = friendName;
}

void IGuildMember(uint32_t type, const char16_t* guildMemberName, const char16_t* characterName)
{
    ASSERT_TEXT(guildMemberName && guildMemberName[0], "guildMemberName");
    IFindOrCreate(type, characterName).news.guildMemberName = guildMemberName;
}

} // namespace

void PersonCreate()
{
    ASSERT_TEXT(!s_person, "!Person::s_context");
    s_person = new IPersonContext;
}

// Records still waiting are dropped without being dispatched.
void PersonDestroy()
{
    ASSERT_TEXT(s_person, "Person::s_context");
    delete s_person;
    s_person = nullptr;
}

// Drops the waiting records but keeps the context, so new notifications can follow at once.
void PersonClear()
{
    ASSERT_TEXT(s_person, "Person::s_context");
    s_person->records.clear();
}

bool PersonExists()
{
    return s_person != nullptr;
}

void PersonUpdate(float elapsedSeconds)
{
    ASSERT_TEXT(s_person, "Person::s_context");
    std::vector<std::unique_ptr<IPersonRecord>>& records = s_person->records;
    for (size_t i = 0; i < records.size();)
    {
        records[i]->secondsUntilDispatch -= elapsedSeconds;
        if (records[i]->secondsUntilDispatch > 0)
        {
            ++i;
            continue;
        }
        // The record leaves the list before its dispatch, so the procedure sees a list without it
        // and may add new ones. The index stays put because the next record has moved into this
        // place. The procedure must not call PersonDestroy, as the loop goes on using the list.
        const std::unique_ptr<IPersonRecord> due = std::move(records[i]);
        records.erase(records.begin() + (ptrdiff_t)i);
        IDispatch(*due);
    }
}

void PersonNotifyFriendOffline(const char16_t* friendName, const char16_t* characterName)
{
    IFriend(PERSON_OFFLINE, friendName, characterName);
}

void PersonNotifyFriendOnline(const char16_t* friendName, const char16_t* characterName)
{
    IFriend(PERSON_ONLINE, friendName, characterName);
}

void PersonNotifyGuildMemberOffline(const char16_t* guildMemberName, const char16_t* characterName)
{
    IGuildMember(PERSON_OFFLINE, guildMemberName, characterName);
}

void PersonNotifyGuildMemberOnline(const char16_t* guildMemberName, const char16_t* characterName)
{
    IGuildMember(PERSON_ONLINE, guildMemberName, characterName);
}

// Only category 1 counts, and a missing context or friend name ends the call quietly where the
// PersonNotify functions would assert. Statuses 0 and 4 both keep a change silent: 0 to 1 reports
// online and 1 to 0 offline, while 0 to 4, 4 to 0, 4 to 1 and 1 to 4 report nothing.
void PersonOnFriendChanged(uint32_t category, uint32_t oldStatus, uint32_t newStatus, const char16_t* friendName,
                           const char16_t* characterName)
{
    if (category != 1 || !s_person || !friendName || !friendName[0])
        return;
    // A friend without a character name is known by the friend name.
    const char16_t* character = characterName && characterName[0] ? characterName : friendName;
    if (oldStatus == 0 && newStatus != 0 && newStatus != 4)
        PersonNotifyFriendOnline(friendName, character);
    else if (oldStatus != 0 && oldStatus != 4 && newStatus == 0)
        PersonNotifyFriendOffline(friendName, character);
}

void PersonOnGuildMemberChanged(uint32_t oldStatus, uint32_t newStatus, const char16_t* memberName,
                                const char16_t* displayName, const char16_t* playerName)
{
    // The player's own entry is skipped; a null playerName turns that check off.
    if (!s_person || !memberName || !memberName[0] || (playerName && ISameName(memberName, playerName)))
        return;
    const char16_t* character = displayName && displayName[0] ? displayName : memberName;
    // Only crossing zero matters here: 0 to 2 is online, 2 to 0 offline, and 1 to 2 gives no
    // notice.
    if (oldStatus == 0 && newStatus != 0)
        PersonNotifyGuildMemberOnline(memberName, character);
    else if (oldStatus != 0 && newStatus == 0)
        PersonNotifyGuildMemberOffline(memberName, character);
}

// Bit 1 means the friend name is shown, bit 2 the guild member name; a name that would only repeat
// the one before it is left out. For character Cy, friend Bo and guild member Bo give 1, friend Bo
// and guild member Al give 3, and friend Cy with guild member Bo gives 2.
unsigned PersonNameForm(const GmPersonNews& news)
{
    const bool withFriend = !news.friendName.empty() && !ISameName(news.friendName, news.characterName);
    const std::u16string& against = withFriend ? news.friendName : news.characterName;
    const bool withGuild = !news.guildMemberName.empty() && !ISameName(news.guildMemberName, against);
    return (withFriend ? 1u : 0u) | (withGuild ? 2u : 0u);
}

const uint16_t* PersonEncodeLine(const GmPersonNews& news)
{
    static const uint32_t s_nameTexts[4] = {GM_TEXT_PERSON_NAME, GM_TEXT_PERSON_NAME_FRIEND,
                                            GM_TEXT_PERSON_NAME_GUILD, GM_TEXT_PERSON_NAME_BOTH};
    const unsigned form = PersonNameForm(news);
    // The second argument is whichever name follows the character's: the friend's in forms 1 and
    // 3, the guild member's in form 2. Form 3 takes the guild member's from the third argument.
    const char16_t* second = form & 1 ? news.friendName.c_str() : news.guildMemberName.c_str();
    const uint16_t* codedPersonName =
        TextEncodeStringArgs(s_nameTexts[form], TEXT_PARAM_LITERAL_FIRST, news.characterName.c_str(),
                             TEXT_PARAM_LITERAL_FIRST + 1, second, TEXT_PARAM_LITERAL_FIRST + 2,
                             news.guildMemberName.c_str(), 0);
    ASSERT_TEXT(codedPersonName, "codedPersonName");
    // The coded name goes into the notification text as a coded parameter, unlike the literal
    // names above, so it has to be encoded first.
    const uint16_t* codedNotification =
        TextEncodeStringArgs(news.type == PERSON_ONLINE ? GM_TEXT_PERSON_ONLINE : GM_TEXT_PERSON_OFFLINE,
                             TEXT_PARAM_CODED_FIRST, codedPersonName, 0);
    ASSERT_TEXT(codedNotification, "codedNotification");
    return codedNotification;
}

void PersonSetDispatchProc(PersonDispatchProc proc)
{
    s_dispatch = proc;
}

namespace
{

// A hidden frame that feeds the context from interface messages. It creates the context only when
// none exists and destroys only one it created, so a context set up elsewhere outlives the frame.
class CPersonFeed : public CtlInstance<CPersonFeed>
{
public:
    void OnCreate(uintptr_t)
    {
        m_owner = !PersonExists();
        if (m_owner)
            PersonCreate();
        FrameRegisterMsg(m_frameId, FRIEND_MSG_CHANGED);
        FrameRegisterMsg(m_frameId, GUILD_MSG_MEMBER_UPDATED);
        FrameRegisterMsg(m_frameId, FRAME_MSG_UPDATE_TICK);
        FrameShow(m_frameId, false);
    }

    void OnDestroy()
    {
        if (m_owner && PersonExists())
            PersonDestroy();
    }

    bool OnMessage(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t*)
    {
        if (!PersonExists() || !wparam)
            return false;
        if (hdr.msgId == FRAME_MSG_UPDATE_TICK)
            PersonUpdate(((const FrameMsgUpdateTick*)wparam)->step);
        else if (hdr.msgId == FRIEND_MSG_CHANGED)
        {
            const uintptr_t* words = (const uintptr_t*)wparam;
            if (const FriendEntry* e = (const FriendEntry*)words[0])
            {
                char16_t friendName[FRIEND_NAME_CHARS + 1] = {}, characterName[FRIEND_NAME_CHARS + 1] = {};
                StrCopy(friendName, e->friendName, FRIEND_NAME_CHARS + 1);
                StrCopy(characterName, e->characterName, FRIEND_NAME_CHARS + 1);
                // The old status comes from the message and the new one from the entry itself, so
                // the entry must already hold its new status when the message arrives.
                PersonOnFriendChanged(e->category, (uint32_t)words[2], e->status, friendName, characterName);
            }
        }
        else if (hdr.msgId == GUILD_MSG_MEMBER_UPDATED)
            OnGuildMember((const uintptr_t*)wparam);
        return false;
    }

private:
    // {member name, previous update time, previous status}: the roster's record of that name.
    static void OnGuildMember(const uintptr_t* words)
    {
        const char16_t* name = (const char16_t*)words[0];
        const GuildCliMember* member = nullptr;
        unsigned cursor = 0;
        // Walks the roster from its start until the name matches or the iterator returns null. A
        // null name skips the walk and ends in the logged error below.
        while (name && !member)
        {
            const GuildCliMember* m = GuildCliMemberIterate(&cursor);
            if (!m)
                break;
            if (StrCmp(m->name, name, GUILD_PLAYER_NAME_CHARS) == 0)
                member = m;
        }
        if (!member)
        {
            LogMsg(LOG_ERROR, "Person: a guild member update for no roster member");
            return;
        }
        char16_t memberName[GUILD_PLAYER_NAME_CHARS + 1] = {}, displayName[GUILD_PLAYER_NAME_CHARS + 1] = {};
        StrCopy(memberName, member->name, GUILD_PLAYER_NAME_CHARS + 1);
        StrCopy(displayName, member->displayName, GUILD_PLAYER_NAME_CHARS + 1);
        char16_t player[GUILD_PLAYER_NAME_CHARS + 1] = {};
        if (const char16_t* own = GuildCliGetPlayerName())
            StrCopy(player, own, GUILD_PLAYER_NAME_CHARS + 1);
        PersonOnGuildMemberChanged((uint32_t)words[2], member->valueC, memberName, displayName, player[0] ? player : nullptr);
    }

    bool m_owner = false;
};

} // namespace

uintptr_t GmPersonFeedProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return CPersonFeed::FrameProc(hdr, wparam, lparam);
}
