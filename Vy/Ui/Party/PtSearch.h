// The party search's lists: the listings page (the party client's listings grouped into the five
// categories, each collapsible, rows with requests first), one category, one listing row (also
// its own tooltip, style PT_SEARCH_ROW_STYLE_TIP), and the hero and henchman pages.
//
// Listings page: create parameter none. Messages PT_SEARCH_LIST_MSG_SELECTION (lparam -> search
// id), PT_SEARCH_LIST_MSG_OWN_SIZE (wparam own party size), PT_SEARCH_LIST_MSG_REFILTER.
// Notifications to the parent: 7 a row was double-clicked, 8 {search id} the selection changed
// (0: none). Follows the party client's listing messages by itself.
//
// Category: create parameter -> the category number. Messages PT_SEARCH_CAT_MSG_* (the page
// sends them); notifications 7 and 8 {search id} as the page's.
//
// Row: create parameter -> the search id. It reads the listing from the party client whenever it
// redraws. Messages PT_SEARCH_ROW_MSG_*; notifications 8 (a click) and 9 (a double click).
//
// Interface thread only.
#pragma once

#include "Engine/Frame/Frame.h"

enum : uint32_t
{
    PT_SEARCH_LIST_MSG_SELECTION = 84,
    PT_SEARCH_LIST_MSG_OWN_SIZE = 85,
    PT_SEARCH_LIST_MSG_REFILTER = 86,
    PT_SEARCH_LIST_CHILD_HEADER = 0,
    PT_SEARCH_LIST_CHILD_VIEW = 1,
    PT_SEARCH_NOTIFY_ACTIVATE = 7,
    PT_SEARCH_NOTIFY_SELECTION = 8,

    PT_SEARCH_CAT_MSG_ADD = 84,
    PT_SEARCH_CAT_MSG_FILL = 85,
    PT_SEARCH_CAT_MSG_CLEAR_REQUESTS = 86,
    PT_SEARCH_CAT_MSG_OWN_SIZE = 87,
    PT_SEARCH_CAT_MSG_SORT = 88,
    PT_SEARCH_CAT_MSG_SHOWN_COUNT = 89,
    PT_SEARCH_CAT_MSG_REMOVE = 90,
    PT_SEARCH_CAT_MSG_SELECT_FIRST = 91,
    PT_SEARCH_CAT_MSG_REQUESTS = 92,
    PT_SEARCH_CAT_MSG_SELECT = 93,
    PT_SEARCH_CAT_MSG_CHANGED_ALL = 94,
    PT_SEARCH_CAT_MSG_REFILTER = 95,
    PT_SEARCH_CAT_MSG_CHANGED = 96,
    PT_SEARCH_CAT_MSG_COUNTS = 97, // lparam -> {total, shown}
    PT_SEARCH_CAT_CHILD_HEADER = 0,
    PT_SEARCH_CAT_CHILD_LIST = 1,

    PT_SEARCH_ROW_MSG_DESELECT = 84,
    PT_SEARCH_ROW_MSG_SELECT = 85,
    PT_SEARCH_ROW_MSG_SIZE = 86,
    PT_SEARCH_ROW_MSG_REFRESH = 88,
    PT_SEARCH_ROW_MSG_REQUESTS = 89,
    PT_SEARCH_ROW_MSG_CHANGED = 90,
    PT_SEARCH_ROW_MSG_SORT_KEY = 91, // lparam -> {rank, order key}
    PT_SEARCH_ROW_MSG_STATE = 92,    // lparam -> PtSearchRowState
    PT_SEARCH_ROW_STYLE_TIP = 0x1000,
    PT_SEARCH_ROW_NOTIFY_CLICK = 8,
    PT_SEARCH_ROW_NOTIFY_DOUBLE = 9,
    PT_SEARCH_ROW_CHILD_ICON = 0,
    PT_SEARCH_ROW_CHILD_NAME = 1,
    PT_SEARCH_ROW_CHILD_STATUS = 2,
    PT_SEARCH_ROW_CHILD_SIZE = 3,
    PT_SEARCH_ROW_CHILD_DISTRICT = 4,
    PT_SEARCH_ROW_CHILD_DESCRIPTION = 5,
    PT_SEARCH_ROW_CHILD_HIGHLIGHT = 6,
};

// wparam of the category's message 92 and the row's message 89: the request flags become
// (flags & ~clear) | set.
struct PtSearchRequestChange
{
    uint32_t searchId;
    uint32_t one; // 1
    uint32_t set;
    uint32_t clear;
};

// What a row shows, for its owners and tests.
struct PtSearchRowState
{
    uint32_t requests;
    uint32_t selected;
    int icon;            // -1 hidden
    uint32_t sizeText;   // text id of the size text
    uint32_t districtText;
    uint32_t descriptionText; // PT_TEXT_NONE when the line is hidden
    uint32_t color;      // the name's colour
};

// Hero and henchman pages: messages PT_SEARCH_LIST_MSG_SELECTION (lparam -> the selected hero
// id or henchman agent id, 0 none) and PT_SEARCH_LIST_MSG_OWN_SIZE (ignored); notifications 7 and
// 8 {id} as the listings page's. Rows: messages PT_SEARCH_MEMBER_MSG_*.
enum : uint32_t
{
    PT_SEARCH_MEMBER_MSG_DESELECT = 84,
    PT_SEARCH_MEMBER_MSG_SELECT = 85,
    PT_SEARCH_MEMBER_MSG_IN_PARTY = 87,
    PT_SEARCH_MEMBER_MSG_FLAGS = 88, // lparam -> bit 0 in the party, bit 1 selected
};
uintptr_t PtSearchHeroListProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t PtSearchHenchmanListProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);

// The party search window (the game view's "PartySearch" row); its close button closes it as the
// frame close request, which the registry may veto. It broadcasts 0x100001AC when it opens and 0x100001AA when it closes, and answers
// 0x100001AB (lparam -> 1).
uintptr_t PtSearchProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);

uintptr_t PtSearchPartyListProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t PtSearchCategoryProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t PtSearchPartyProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);

// The party client's listing messages.
enum : uint32_t
{
    PT_MSG_SEARCH_ADDED = 0x10000133,
    PT_MSG_SEARCH_OWN = 0x10000134,
    PT_MSG_SEARCH_REMOVED = 0x10000135,
    PT_MSG_SEARCH_CHANGED = 0x10000136,
    PT_MSG_SEARCH_REQUEST_IN = 0x10000137,
    PT_MSG_SEARCH_REQUEST_GONE = 0x10000138,
    PT_MSG_SEARCH_REQUEST_OUT = 0x10000139,
    PT_MSG_CHAT_FILTER_CHANGED = 0x1000013F,
    PT_MSG_HENCHMAN_AVAILABLE = 0x10000036,
    PT_MSG_HENCHMAN_GONE = 0x10000037,
    PT_MSG_HERO_JOINED = 0x10000038,
    PT_MSG_HERO_POOL_ADDED = 0x10000039,
    PT_MSG_HERO_LEFT = 0x1000003B,
    PT_MSG_PARTY_RESET = 0x10000114,
};
