// The chat log: the last 512 chat lines since login with their channel and time, so that the chat
// window can be rebuilt and the player can dump the chat into a text file; and the whispers and
// notices that reach the client through the authentication server (its events 45 to 50 posted to
// the game's event context), which become chat lines.
//
// Whispers pass the chat filter (a whisper whose sender name or text the filter empties is
// dropped), are held back until the game interface is ready (ChatLogEnableWhispers) and, with the
// "friends only" preference, shown only from the own party, friends and the trade partner. The
// whisper sound plays for a sender not heard within the last three minutes.
//
// A dump writes the lines of the channels the chat window shows, decoded, as UTF-16 little-endian
// text without byte-order mark or terminator, lines ended by CR LF, into "ChatDumps\vyNNN.txt" in
// the user-data folder: the number after the largest one there, or the smallest free one once
// 999 is taken.
//
// Lifecycle: ChatInit at login creates the log and clears the chat edit state; ChatReset at
// logout destroys it. Without a log ChatLogAdd and ChatLogGetLine do nothing. Threads: the
// interface's event-context thread; process-wide state without locks. Failure: malformed events
// and channels out of range are logged at severity 2 and dropped.
#pragma once

#include "Base/Rtl/Types.h"

struct FrameMsgHdr;

enum : unsigned
{
    CHAT_LOG_SIZE = 512,
    CHAT_LOG_SENDER_QUIET_MS = 180000,
    CHAT_LOG_WHISPER_SOUND_FILE = 152357,
    CHAT_LOG_CHANNEL_HIDDEN = 7, // never stored
    CHAT_LOG_PREF_NONE = 108,    // PREF_FLAGS: a channel no preference hides
    CHAT_LOG_PREF_FRIENDS_ONLY = 85,
};

void ChatInit();
void ChatReset();

void ChatLogCreate();
void ChatLogDestroy();
bool ChatLogExists();
// The game view marks the player's entering and leaving a map; without a log nothing is marked.
void ChatLogBeginMap();
void ChatLogEndMap();
bool ChatLogIsInMap();
// A coded text; a channel of COMM_TYPES or more is logged and ignored.
void ChatLogAdd(const uint16_t* text, unsigned channel);
// Walks the lines from the oldest: from *index on, the next line's text, channel and time, with
// *index past it; null (channel COMM_TYPES, time 0) at the end; null and nothing set without a log.
const uint16_t* ChatLogGetLine(unsigned* index, unsigned* channel, uint64_t* time);
bool ChatLogIsChannelFiltered(unsigned channel);
unsigned ChatLogGetChannelFilterPref(unsigned channel);
void ChatLogEnableWhispers();
void ChatLogDisableWhispers();
// Starts a dump; it completes when the text is decoded (TextUpdate).
void ChatLogDump();

// The handler of the authentication client's posted events (kinds 38 and 44 for the chat edit
// state, 45 to 50 for the log); registered while the log exists.
void ChatLogOnPostEvent(unsigned kind, const void* data, unsigned bytes);

// Tests: how often the whisper sound was started.
unsigned ChatLogGetWhisperSoundsForTests();

// The chat's class on the interface root (UiRootAddClass, at start-up): it creates the chat with
// the root and clears it when the pre-game screens show and when the root goes; it logs every
// chat line posted (COMM_MSG_POST); it shows the whispers held back and keeps the names once the
// player's agent is set, holds whispers again and stops keeping names when the player leaves the
// game; and it rebuilds the name set on the party, guild and friend messages that change names.
uintptr_t ChatRootClassProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
