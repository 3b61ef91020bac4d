// The chat filter: masks ("-" for every character) or drops unwanted words in chat text before it
// is shown, in place, in three stages: the built-in filter at the chat filter level, the player's
// own lists from "ChatFilter.ini" in the user-data folder, and the lists the authentication server
// delivers into the data archive (file 10; only at a level above 0, loaded once per process after
// the server delivered it).
//
// A filter file is an INI profile with the section "ChatFilter": each key is a word or phrase;
// its first value is the action, "Censor" (also when missing) or "Suppress", any other action
// ignores the entry; its second value "Word" makes a whole-word entry, anything else an entry
// that matches anywhere. Case is ignored for A to Z only. A whole-word occurrence has a space,
// double quote, comma, hyphen, full stop, colon, semicolon, "<" or ">" (or the text's start or
// end) on both sides. A suppress entry that matches empties the whole text and no censoring
// follows; every occurrence of a censor entry is masked, in list order.
//
// Once loaded, the user file is looked at no more than once a second (one file search for its time
// stamp) and read again only when its last-write time moved forward; a missing file keeps the
// lists loaded last. Until a file was loaded, a call looks for it only when the user-data folder
// changed since the last look (one look at the folder's write time): a file that appears there is
// read by the next call. The folder's path is built once (again after ChatFilterResetForTests).
//
// Costs: a text is scanned once per list through an index of the entries' first characters, then
// only the entries that occur in it are applied; no allocation per call once the work buffers
// have grown. Threads: the interface's thread only; process-wide state without locks.
#pragma once

#include "Base/Rtl/Types.h"

void ChatFilterText(char16_t* text, unsigned level);

// A run of calls made at one moment, such as the chat log filtering every line again: inside it
// only the first call looks at the user file, so a log of many lines costs one look instead of one
// per line. A file that appears during the run is read by the first call after it. Scopes nest.
class ChatFilterBatch
{
public:
    ChatFilterBatch();
    ~ChatFilterBatch();
    ChatFilterBatch(const ChatFilterBatch&) = delete;
    ChatFilterBatch& operator=(const ChatFilterBatch&) = delete;
};

// Tests: drops every list, the loaded flags and the user file's path; makes the next call look at
// the user file at once.
void ChatFilterResetForTests();
void ChatFilterExpireCheckForTests();
