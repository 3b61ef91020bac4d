// The party search's rules: what a listing's row shows (size, district and description texts,
// request icon and status), which rows the language filter hides, the order of rows by request
// rank, which buttons of the search window are shown and enabled, the status line, the tab to
// open on and what advertising sends. Free functions without state; the rules that read the
// clients do so through PtSearchWorld (the real one, or the tests' own).
//
// A listing is the party client's PartySearchEntry; the PtListing* accessors name its fields.
// Interface thread only.
#pragma once

#include "Base/Rtl/Types.h"

struct PartySearchEntry;
struct CharHero;
struct CharHeroData;

enum : uint32_t
{
    PT_SEARCH_LIST_PARTIES = 0,
    PT_SEARCH_LIST_HEROES = 1,
    PT_SEARCH_LIST_HENCHMEN = 2,
    PT_SEARCH_LISTS = 3,
    PT_SEARCH_CATEGORIES = 5,
    PT_SEARCH_DESCRIPTION_CHARS = 32,
    PT_SEARCH_PREF_ALL_LANGUAGES = 43,
    // Listing flags.
    PT_LISTING_FLAG_OPTION = 0x1,
    // Listing change masks.
    PT_LISTING_CHANGED_SIZES = 1,
    PT_LISTING_CHANGED_FLAGS = 2,
    PT_LISTING_CHANGED_CATEGORY = 4,
    // Request flags of a row: it asked the own listing, the own listing asked it.
    PT_REQUEST_FROM = 1,
    PT_REQUEST_TO = 2,
};

// The search window's buttons by child code, and their bits in the show and enable masks.
enum : uint32_t
{
    PT_SEARCH_BTN_ACCEPT = 0,
    PT_SEARCH_BTN_ADD_HERO = 1,
    PT_SEARCH_BTN_ADD_HENCHMAN = 2,
    PT_SEARCH_BTN_DECLINE = 3,
    PT_SEARCH_BTN_CLOSE = 4,
    PT_SEARCH_BTN_JOIN = 5,
    PT_SEARCH_BTN_REMOVE = 6,
    PT_SEARCH_BTN_CANCEL = 7,
    PT_SEARCH_BTN_WHISPER = 8,
    PT_SEARCH_BTN_REPORT = 9,
    PT_SEARCH_BUTTONS = 10,
};
uint32_t PtSearchButtonBit(uint32_t button); // 0 for the close button

// Listing fields.
uint32_t PtListingCategory(const PartySearchEntry& e);
uint32_t PtListingFlags(const PartySearchEntry& e);
uint32_t PtListingDistrict(const PartySearchEntry& e);
uint32_t PtListingLanguage(const PartySearchEntry& e);
uint32_t PtListingPartySize(const PartySearchEntry& e);
uint32_t PtListingSecondCount(const PartySearchEntry& e);
uint32_t PtListingPrimary(const PartySearchEntry& e);
uint32_t PtListingSecondary(const PartySearchEntry& e);
uint32_t PtListingLevel(const PartySearchEntry& e);
uint32_t PtListingOrderKey(const PartySearchEntry& e);

// What the party search reads and asks beyond PtWorld.
struct PtSearchWorld
{
    const PartySearchEntry* (*listing)(uint32_t searchId);
    const PartySearchEntry* (*iterate)(unsigned* cursor);
    uint32_t (*ownListing)();
    bool (*requestTo)(uint32_t searchId);   // the own listing asked it
    bool (*requestFrom)(uint32_t searchId); // it asked the own listing
    uint32_t (*district)();
    uint32_t (*districtLanguage)();
    uint32_t (*playerMax)(); // the current map's maximum player count
    bool (*partyOption)();   // the own party's option flag
    bool (*prefFlag)(uint32_t pref);
    void (*setPrefFlag)(uint32_t pref, bool value);
    // Requests; non-zero when sent.
    int (*request)(uint32_t searchId);
    int (*withdraw)(uint32_t searchId);
    int (*advertise)(uint32_t category, const char16_t* description, uint32_t target);
    int (*setCategory)(uint32_t category);
    int (*stop)();
    // Character client: the hero pool, the active heroes, the outpost's henchmen (0 at the end).
    const CharHeroData* (*heroData)(unsigned* cursor);
    const CharHeroData* (*heroDataFind)(uint32_t hero);
    const CharHero* (*activeHero)(unsigned* cursor);
    uint32_t (*henchman)(unsigned* cursor);
    uint32_t (*heroNameText)(uint32_t hero); // the hero's standard name, PT_TEXT_NONE for none
    void (*heroAdd)(uint32_t hero);
    void (*heroRemove)(uint32_t hero);
};
const PtSearchWorld& PtSearchWorldGet();
void PtSearchWorldSetForTests(const PtSearchWorld* world); // null: the real one

// Rank of a listing's requests: 3 both ways, 2 only the own listing asked it, 1 only it asked.
uint32_t PtSearchRequestRank(uint32_t requestFlags);
// True when row b belongs before row a: a higher rank, or the same rank and a smaller order key.
bool PtSearchRowBefore(uint32_t rankA, uint32_t keyA, uint32_t rankB, uint32_t keyB);

// The party size text of a listing of n members and the given second count.
uint32_t PtSearchSizeText(bool ownListing, uint32_t ownSize, uint32_t maxSize, uint32_t n, uint32_t second,
                          bool tooltip);
uint32_t PtSearchDistrictText(bool ownListing, bool sameDistrictAndLanguage, bool territoryTwo);
// The description line: false when it is not shown; else its text and the description part's
// text (PT_TEXT_NONE without a description).
bool PtSearchDescriptionLine(bool ownListing, bool optionFlag, bool partyOption, bool hasDescription, bool tooltip,
                             uint32_t* lineText, uint32_t* partText);
uint32_t PtSearchRequestStatusText(uint32_t requestFlags); // PT_TEXT_NONE with none
int PtSearchRequestIcon(uint32_t requestFlags);            // -1 with none
// False when the language filter hides the listing.
bool PtSearchPassesFilter(bool territoryTwo, uint32_t requestFlags, bool allLanguages, uint32_t language,
                          uint32_t districtLanguage);
uint32_t PtSearchCategoryPref(uint32_t category);
// The caption of a category: text 57884 {name, total} or 57885 {name, shown, total}.
uint32_t PtSearchCategoryCaption(uint32_t shown, uint32_t total);

struct PtSearchButtonInput
{
    uint32_t list;
    uint32_t selection; // 0 none
    bool leader;
    bool inParty;       // heroes and henchmen: the selected one is in the own party
    bool ownListing;    // parties: the selection is the own listing
    bool sameDistrict;  // parties: the listing is in the current district
    uint32_t requests;  // parties: PT_REQUEST_* of the selected listing
    bool tooBig;        // parties: the merged party would exceed the map's party size
};
void PtSearchButtonMasks(const PtSearchButtonInput& in, uint32_t* show, uint32_t* enable);
// The button a double click presses: the first enabled of the list's pair; -1 with none.
int PtSearchActivationButton(uint32_t list, uint32_t enable);

enum : uint32_t
{
    PT_STATUS_ARGS_NONE = 0,
    PT_STATUS_ARGS_PARTY_LEADER = 1,   // the own party leader's name
    PT_STATUS_ARGS_LISTING = 2,        // the own listing's leader name and description
};
uint32_t PtSearchStatusText(uint32_t list, bool leader, bool ownListing, bool ownDescriptionEmpty, uint32_t* args);

// The first enabled tab from start on, cyclic; start itself when none is.
uint32_t PtSearchFirstEnabledTab(uint32_t start, uint32_t enabledMask);

enum : uint32_t
{
    PT_ADVERTISE_NOTHING = 0,
    PT_ADVERTISE_CATEGORY = 1,
    PT_ADVERTISE_POST = 2,
};
// What advertising sends given the own listing (null: none) and the typed description and category.
uint32_t PtSearchAdvertiseAction(const PartySearchEntry* own, const char16_t* description, uint32_t category);

// Reads of the clients: party search allowed in the current map, the request flags of a listing
// and whether the filter passes it.
bool PtSearchAllowed();
uint32_t PtSearchRequests(uint32_t searchId);
bool PtSearchListingShown(const PartySearchEntry& e);
// Advertising (the window's check box, button and description control): target 0 or a listing.
void PtSearchAdvertise(const char16_t* description, uint32_t category, uint32_t target);
