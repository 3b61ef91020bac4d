// The message of the day ("Motd", child 4 of the login frame): a list of collapsible messages
// beside the login dialog, from three sources in this order:
// - the entries of the message-of-the-day file (archive file 10, an INI-style profile): every
//   section but "ChatFilter" (any case) is one entry with the keys "exact" (flag tokens that must
//   all match), "partial" (tokens of which one must match; empty: no condition), "header" and
//   "text". Tokens are separated by blanks or tabs and name a language bit (1 << text language,
//   "LangEnglish" ... "LangRussian") or a region bit (0x10000 << region, "LocAmerica" ... "LocCHN");
//   an entry shows when its tokens match the player's text language and the authentication
//   server's region. An unknown token is logged and drops its entry only;
// - the seasonal calendar: yearly windows in UTC of the current year (the winter one in two rows,
//   December and the first days of January);
// - the announcements of the current weeks of the two weekly rotations.
// The first message is shown open. The panel refills on a language change and when the network
// reports the region (event 10) or new message data (event 51); while the region is not known it
// stays empty. Each fill fades the panel out and, when the list is not empty, in again.
//
// ActMotdCollect is the list without any frame: the tests give it the clock and the rotations.
//
// Interface thread only. A null flags pointer is an assertion.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Handles.h"
#include "Engine/Frame/Frame.h"

constexpr uint32_t ACT_MOTD_LITERAL = 100298; // the item shows its string, not a text id
constexpr uint32_t ACT_MOTD_FILE = 10;

// One message: a literal header and body, or their text ids.
struct ActMotdItemRecord
{
    const char16_t* header;
    const char16_t* body;
    uint32_t headerText;
    uint32_t bodyText;
    bool expanded;
};

enum : uint32_t
{
    ACT_MOTD_ANNOUNCE = 0,
    ACT_MOTD_LIST = 1,
};
enum : uint32_t
{
    ACT_MOTD_ITEM_BUTTON = 0,
    ACT_MOTD_ITEM_HEADER = 1,
    ACT_MOTD_ITEM_BODY = 2,
};

// The flag tokens of a value ORed into *flags; false (logged) for an unknown token.
bool ActMotdParseFlags(const char16_t* value, uint32_t* flags);
// The messages for a text language, a region (-1 counts as 0), a time (file time, UTC) and the
// ids of the two rotations' current weeks, appended to *items. The file's entries come from the
// profile (null: none); their strings are the profile's. The first item appended is expanded.
void ActMotdCollect(HProfile profile, uint32_t language, int32_t region, uint64_t now, uint32_t weekA,
                    uint32_t weekB, TArray<ActMotdItemRecord>* items);

uintptr_t ActMotdPanelProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t ActMotdItemProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);

// The clock and the rotations the panel reads; tests set their own (null: the real ones).
struct ActMotdClock
{
    uint64_t (*now)(); // file time, UTC
    uint32_t (*weekA)();
    uint32_t (*weekB)();
};
void ActMotdSetClock(const ActMotdClock* clock);
