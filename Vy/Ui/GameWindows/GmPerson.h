// Person notifications: the news that a friend or a guild member came on line or went off line,
// gathered per character name for two seconds, so that a character who is both a friend and a
// guild member makes one chat line. The game view creates, clears and destroys the context, feeds
// it from its friend-table and guild-roster messages and ticks it every frame.
//
// A record is found by (type, character name), names compared folding only A-Z; on-line and
// off-line news of one character are separate records. When its two seconds have run out the
// record is dispatched (the dispatch procedure, by default a line on chat channel 10) and freed.
//
// Interface thread only. Calls without a context, a second context and empty names are
// assertions; the callers pass names from the friend and guild records.
#pragma once

#include "Engine/Frame/Frame.h"

#include <string>

enum : uint32_t
{
    PERSON_OFFLINE = 0,
    PERSON_ONLINE = 1,
    PERSON_NOTIFICATION_TYPES = 2,
    PERSON_CHAT_CHANNEL = 10,
};

constexpr float PERSON_GATHER_SECONDS = 2.0f;

struct GmPersonNews
{
    uint32_t type;
    std::u16string characterName;
    std::u16string friendName;      // empty when not a friend
    std::u16string guildMemberName; // empty when not a guild member
};

void PersonCreate();
void PersonDestroy();
void PersonClear();
bool PersonExists();
void PersonUpdate(float elapsedSeconds);
void PersonNotifyFriendOffline(const char16_t* friendName, const char16_t* characterName);
void PersonNotifyFriendOnline(const char16_t* friendName, const char16_t* characterName);
void PersonNotifyGuildMemberOffline(const char16_t* guildMemberName, const char16_t* characterName);
void PersonNotifyGuildMemberOnline(const char16_t* guildMemberName, const char16_t* characterName);

// The friend-changed rule of the game view: a category-1 record whose status went from 0 to
// on line, or from on line (not 0, not 4) to 0.
void PersonOnFriendChanged(uint32_t category, uint32_t oldStatus, uint32_t newStatus,
                           const char16_t* friendName, const char16_t* characterName);

// The guild's rule: a roster member's status went from 0 (off line) to another or back to 0. The
// local player's own record (the guild's copy of the player's name, null when unknown) makes no
// news; a member without a display name is known by its name.
void PersonOnGuildMemberChanged(uint32_t oldStatus, uint32_t newStatus, const char16_t* memberName,
                                const char16_t* displayName, const char16_t* playerName);

// The chat line of a notification: which of the four name texts (0 the character alone, 1 with
// the friend name, 2 with the guild member name, 3 with both) and its coded text.
unsigned PersonNameForm(const GmPersonNews& news);
const uint16_t* PersonEncodeLine(const GmPersonNews& news);

// What a dispatch does (null: posts PersonEncodeLine to chat channel 10).
using PersonDispatchProc = void (*)(const GmPersonNews& news);
void PersonSetDispatchProc(PersonDispatchProc proc);

// The game view's feed of the context (a hidden child of the view): it creates the context with
// the view and destroys it with it, turns friend-changed and guild member updates into notices and
// ticks the context every interface frame. An update naming no roster member is logged and left.
constexpr uint32_t GM_PERSON_FEED_CODE = 0x7F000001;
uintptr_t GmPersonFeedProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
