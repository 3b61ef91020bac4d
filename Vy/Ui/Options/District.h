// The district selector: a drop list with which the player picks the district of a map (server
// region, district language and district number) and the selection dialog it opens for a free
// choice of the three. The game windows that offer district travel create it.
//
// The list offers the current region and language (any district), the district numbers the
// district-count cache knows for {map, territory} (at least one; the counts are asked for when
// the list is opened and they are missing or older than 31 s), the district last chosen, the
// other languages of the region the player may read, an international or last visited
// non-international entry and the dialog entry. A choice is told to the parent (notification
// 7, wparam -> UiDistrict); with DISTRICT_STYLE_TRAVEL the control travels itself: a choice other
// than the district the player is in asks to confirm, then broadcasts UI_MSG_TRAVEL_MISSION.
// While a count request, a travel, the dialog or the confirmation is outstanding the list takes
// no input.
//
// Territories and districts come from the game server: a territory outside the table is logged
// and has no region, and then the list offers no other region and no dialog entry.
//
// Interface thread only; the district-count cache must exist (it lives with the UI context).
#pragma once

#include "Engine/Frame/Frame.h"

// {map, territory, language, instance}, also the layout of UI_MSG_TRAVEL_MISSION's record.
struct UiDistrict
{
    uint32_t map;      // DISTRICT_MAP_NONE: none
    int32_t territory; // DISTRICT_TERRITORY_INTERNATIONAL, 0-6; DISTRICT_TERRITORY_NONE
    uint32_t language; // 0-17; DISTRICT_LANGUAGE_NONE
    int32_t instance;  // 0 any district, 1.. a district number, -1 none

    bool operator==(const UiDistrict&) const = default;
};

constexpr uint32_t DISTRICT_MAP_NONE = 877;
constexpr int32_t DISTRICT_TERRITORY_NONE = 7;
constexpr int32_t DISTRICT_TERRITORY_INTERNATIONAL = -2;
constexpr uint32_t DISTRICT_LANGUAGE_NONE = 18;

enum : uint32_t
{
    DISTRICT_STYLE_TALL = 0x1000,   // the list takes the control's height too
    DISTRICT_STYLE_TRAVEL = 0x2000, // travels itself instead of telling the parent
    DISTRICT_MSG_SET_CURRENT = 84,  // wparam -> UiDistrict: the district the player is in
    DISTRICT_NOTIFY_CHOSEN = 7,     // wparam -> UiDistrict
    DISTRICT_CHILD_LIST = 0,
    DISTRICT_CHILD_DIALOG = 1,
    DISTRICT_CHILD_CONFIRM = 2,
};

// Region kinds: 0-5; DISTRICT_REGIONS is none.
constexpr unsigned DISTRICT_REGIONS = 6;

// The region of a territory; DISTRICT_REGIONS for a territory outside the table.
unsigned DistrictRegionOf(int32_t territory);
// The territory of a region for a language (the dialog's choice); DISTRICT_TERRITORY_NONE when
// the region has none for it.
int32_t DistrictTerritoryOf(unsigned region, uint32_t language);

// A list item's value: territory in bits 24-31 (signed), language 16-23, type 12-15, instance
// 0-11.
enum : uint32_t
{
    DISTRICT_ITEM_ANY = 0,      // territory and language, any district
    DISTRICT_ITEM_ANY_DIALOG = 1,
    DISTRICT_ITEM_DIALOG = 2,   // the dialog entry, on the current district
    DISTRICT_ITEM_NUMBER = 3,   // territory, language and district number
    DISTRICT_ITEM_NONE = 4,
    DISTRICT_ITEM_DIALOG_VALUE = 0x7122000,
};
uint32_t DistrictItemValue(int32_t territory, uint32_t language, uint32_t type, int32_t instance);

uintptr_t UiCtlDistrictProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);

// The selection dialog: region, language and number lists, accept and cancel. Message 84
// (wparam -> UiDistrict) shows a district; notifications to the parent: 84 accepted, 85
// cancelled, 86 the selection changed (wparam -> UiDistrict each). Style 0x1000 names the
// accept button "travel".
uintptr_t UiCtlDistrictDialogProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);

enum : uint32_t
{
    DISTRICT_DIALOG_ACCEPT = 0,
    DISTRICT_DIALOG_CANCEL = 1,
    DISTRICT_DIALOG_NUMBERS = 2,
    DISTRICT_DIALOG_LANGUAGES = 3,
    DISTRICT_DIALOG_REGIONS = 4,
    DISTRICT_NOTIFY_ACCEPTED = 84,
    DISTRICT_NOTIFY_CANCELLED = 85,
    DISTRICT_NOTIFY_CHANGED = 86,
};
