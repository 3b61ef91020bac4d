// The chat edit state: what the chat input line keeps across window re-creation and between lines,
// outside any window: the history of sent lines for recall (50 at most), the recent whisper
// partners (8 at most, most recent first), the unfinished line and whisper name with whether they
// had the focus, and the set of names the chat window completes (coded strings of string 8 with the
// name as its literal, one after another, each with its terminator).
//
// The name set and the whisper partners are kept only while the game view has the chat enabled
// (ChatEditEnable); the name set is rebuilt on every change that may alter the names and
// broadcast (CHAT_EDIT_MSG_NAME_SET, the set's array as the first argument) when it changed. Its
// names come from the whisper partners and, through the procedures the social clients register
// (ChatSetSocialProcs), from the own party, the friends and the guild roster, leaving out the
// player's own name.
//
// Threads: the interface's thread; process-wide state without locks. Cheap.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Types.h"

enum : unsigned
{
    CHAT_EDIT_HISTORY_LINES = 50,
    CHAT_EDIT_WHISPER_NAMES = 8,
    CHAT_EDIT_NAME_COMPARE_CHARS = 20,
};
enum : uint32_t
{
    CHAT_EDIT_MSG_NAME_SET = 0x1000007e, // the TArray<uint16_t> of the set
};

// What the chat asks of the social clients. Any procedure may be null: no names, no membership.
struct ChatSocialProcs
{
    // The player's own character name; null or empty when not known.
    const char16_t* (*ownName)();
    // Calls add for each name of a kind: 0 own party members other than the local player (display
    // names; a trailing part in brackets is dropped here), 1 friends online (character names),
    // 2 guild members online (display names).
    void (*enumNames)(unsigned kind, void (*add)(const char16_t* name, void* param), void* param);
    // The whisper gate of the chat log: membership of the own party, the friend category of a
    // character name (0: no entry) and whether the name is the current trade partner.
    bool (*isPartyMember)(const char16_t* name);
    unsigned (*friendCategory)(const char16_t* characterName);
    bool (*isTradePartner)(const char16_t* name);
};
// Keeps the pointer; null clears. Set once at start-up.
void ChatSetSocialProcs(const ChatSocialProcs* procs);
const ChatSocialProcs* ChatGetSocialProcs();

// A sent line goes to the end of the history, behind a placed cursor: browsing goes on from the
// line it showed.
void ChatEditHistoryAdd(const char16_t* text);
const char16_t* ChatEditHistoryPrev();
const char16_t* ChatEditHistoryNext();
void ChatEditHistoryResetCursor();

void ChatEditAddWhisperName(const char16_t* name);
const char16_t* ChatEditGetLastWhisperName();

void ChatEditSaveMessage(const char16_t* text, bool hadFocus);
void ChatEditRestoreMessage(TArray<char16_t>* text, bool* hadFocus);
void ChatEditSaveWhisperName(const char16_t* text, bool hadFocus);
void ChatEditRestoreWhisperName(TArray<char16_t>* text, bool* hadFocus);

void ChatEditGetNameSet(TArray<uint16_t>* packedEncodedTextSet);
void ChatEditRebuildNameSet();
void ChatEditEnable();
void ChatEditDisable();
// Empties everything and sets both fragments to the empty string without focus.
void ChatEditClear();

// The friend and status events of the authentication client that change the names (kinds 38 and
// 44): the interface root's event handler hands them here.
void ChatEditOnAuthEvent(unsigned kind);

// Copies a name word by word and stops before the first word that begins with "(" or "[": a
// trailing part in brackets is dropped. Always terminated; cut to destChars.
void ChatStripNameSuffix(char16_t* dest, const char16_t* source, unsigned destChars);
