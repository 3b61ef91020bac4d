/*
 * Answers the chat's questions about names and social ties by asking the character, party, friend,
 * guild, mission and trade clients at the moment of the call. SocialRegister hands the chat one
 * constant table of functions and gives the character client the friend list's own test for
 * blocked names. No result is cached here, so an answer is as current as the client behind it.
 */
#include "Vy/Social/Social.h"

#include "Base/Rtl/Log.h"
#include "Vy/Char/CharCli.h"
#include "Vy/Chat/ChatEdit.h"
#include "Vy/Friend/Friend.h"
#include "Vy/Guild/GuildCli.h"
#include "Vy/Mission/MissionCli.h"
#include "Vy/Party/PartyCli.h"
#include "Vy/Trade/TradeCli.h"

namespace
{
enum : unsigned
{
    kNamesParty = 0,
    kNamesFriends = 1,
    kNamesGuild = 2,
};
constexpr uint32_t kOwnParty = 0;
constexpr uint32_t kPartyPlayerInParty = 1; // flag bit 0 of a party player

const char16_t* ISocialOwnName()
{
    return GuildCliGetPlayerName();
}

// Passes the names of one kind to add one by one, with param handed through unchanged; an unknown
// kind adds nothing.
void ISocialEnumNames(unsigned kind, void (*add)(const char16_t* name, void* param), void* param)
{
    switch (kind)
    {
    case kNamesParty:
    {
        // The own player is left out by id, since the party list is walked whole.
        const uint32_t self = MissionCliGetPlayerId();
        const unsigned count = PartyCliGetPlayerCount(kOwnParty);
        for (unsigned at = 0; at < count; ++at)
        {
            const PartyPlayer* player = PartyCliGetPlayer(kOwnParty, at);
            if (!player || !(player->flags & kPartyPlayerInParty) || player->playerId == self)
                continue;
            const char16_t* name = CharCliPlayerGetCharNameAlt(player->playerId);
            if (!name)
            {
                // The server named a party member the player table does not hold.
                LogMsg(LOG_ERROR, "Social: party member %u has no player entry; left out", player->playerId);
                continue;
            }
            add(name, param);
        }
        break;
    }
    case kNamesFriends:
    {
        // The cursor starts at 0 and the walk ends at the first null; entries with status 0 are
        // passed over.
        unsigned cursor = 0;
        while (const FriendEntry* entry = FriendIterate(&cursor))
            if (entry->status != 0)
                add(entry->characterName, param);
        break;
    }
    case kNamesGuild:
    {
        unsigned cursor = 0;
        while (const GuildCliMember* member = GuildCliMemberIterate(&cursor))
            if (member->valueC != 0)
                add(member->displayName, param);
        break;
    }
    default:
        break;
    }
}

bool ISocialIsPartyMember(const char16_t* name)
{
    const uint32_t playerId = CharCliPlayerFindByName(name);
    // Id 0 counts as an unknown name and ends the test before the party is asked.
    return playerId && PartyCliFindPlayer(kOwnParty, playerId, nullptr);
}

unsigned ISocialFriendCategory(const char16_t* characterName)
{
    const FriendEntry* entry = FriendFindByCharacterName(characterName);
    return entry ? entry->category : FRIEND_CATEGORY_NONE;
}

bool ISocialIsTradePartner(const char16_t* name)
{
    return TradeCliIsPartnerName(name) != 0;
}

// Filled by position, so the order must match the members of ChatSocialProcs.
constexpr ChatSocialProcs s_procs = {ISocialOwnName, ISocialEnumNames, ISocialIsPartyMember, ISocialFriendCategory,
                                     ISocialIsTradePartner};
} // namespace

void SocialRegister()
{
    ChatSetSocialProcs(&s_procs);
    CharCliSetBlockedNameProc(FriendIsCharacterCategory2);
}
