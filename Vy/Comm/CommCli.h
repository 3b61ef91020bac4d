// The communication client: the narrow channel between the game and the chat.
//
// It sends what the player types (chat lines and slash commands) to the game server as message
// 100, keeps the last 16 sent texts in a ring so that the server can ask (message 262) for one of
// them to be sent on through the authentication server, posts coded texts to the chat window
// (interface message COMM_MSG_POST {channel, coded text}) and maps authentication error codes to
// the string ids of their texts.
//
// Threads: the game's event-context thread only; the ring is process-wide and has no lock.
// Failure: sends without a game connection are dropped; a relay request for an empty or
// out-of-range slot, or while the authentication connection is down, does nothing; a coded text
// that does not validate is logged and not posted.
#pragma once

#include "Base/Rtl/Types.h"

enum : unsigned
{
    COMM_TYPES = 15,           // chat channels 0..14
    COMM_SENT_TEXTS = 16,      // slots of the sent-text ring
    COMM_CHAT_TEXT_CHARS = 138, // characters of message 100's text field, terminator included
    COMM_MSG_POST = 0x1000007f, // {channel, coded text}: valid during the broadcast
};

// Registers message 100 (send) and 262 (receive) on the game channel; once, at start-up.
void CommCliRegister();

void CommCliSendChatText(const char16_t* text, uint32_t targetAgentId);
// The handler of message 262 {ring index}: resends the recent text at that index through the
// authentication server (CommCliResendRecentText); 1 (handled) whatever the index was.
int CommCliRecvTextRef(const void* msg, void* context);
// An index of 16 or more, or an empty slot, does nothing.
void CommCliResendRecentText(unsigned index);
void CommCliClear();
void CommCliReset();
void CommCliPostCodedMessage(unsigned channel, const uint16_t* codedText);
// The text id of the line shown for a communication request's result code (a chat message or a
// friend request); never 0: codes outside the table give the generic text 1272.
uint32_t CommCliGetCodeText(uint32_t code);

// The text stored in a slot, or null (tests).
const char16_t* CommCliGetSentTextForTests(unsigned slot);
