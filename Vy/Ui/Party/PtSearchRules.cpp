// The party search's rules and the real search world.
#include "Vy/Ui/Party/PtSearchRules.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Str.h"
#include "Vy/Char/CharCli.h"
#include "Vy/Const/ConstChar.h"
#include "Vy/Const/ConstMission.h"
#include "Vy/Mission/MissionCli.h"
#include "Vy/Party/PartyCli.h"
#include "Vy/Pref/Pref.h"
#include "Vy/Ui/Party/PtUtil.h"

namespace
{

// Three groups of three, indexed as column + add in PtSearchSizeText: the group says whether the
// merged party stays below, meets or passes the maximum, and the place within it says whether
// there is a second count and whether a tooltip asks. Reordering entries changes the texts without
// any compile error.
constexpr uint32_t kSizeTexts[9] = {52271, 57787, 57788, 52272, 57789, 57790, 52273, 57791, 57792};

uint32_t IRealPlayerMax()
{
    // The row can be null, and then the maximum reads as 0. PtSearchAllowed tests only for 1, so a
    // map without a row does not rule the search out there.
    const ConstMissionClientData* row = ConstMissionGetClientData(MissionCliGetMission());
    return row ? row->playerMax : 0;
}

// Filled by position, so the order must match the fields of PtSearchWorld. Neighbours such as
// requestTo and requestFrom share a type, and swapping them would still compile. The lambdas
// capture nothing, which lets them convert to plain function pointers while adapting result types.
constexpr PtSearchWorld s_realSearchWorld = {
    PartyCliSearchGetEntry,
    PartyCliSearchIterate,
    PartyCliSearchGetOwnEntry,
    PartyCliSearchHasSentRequest,
    PartyCliSearchHasReceivedRequest,
    [] { return (uint32_t)MissionCliGetDistrict(); },
    MissionCliGetDistrictLanguage,
    IRealPlayerMax,
    [] { return PartyCliGetOptionFlag() != 0; },
    [](uint32_t pref) { return PrefGetFlag(pref) != 0; },
    [](uint32_t pref, bool value) { PrefSetFlag(pref, value ? 1 : 0); },
    PartyCliSearchRequest,
    PartyCliSearchCancelRequest,
    [](uint32_t category, const char16_t* description, uint32_t target)
    { return PartyCliSearchPost(category, description, target); },
    PartyCliSearchSetOwnValue,
    PartyCliSearchWithdraw,
    CharCliHeroDataEnum,
    CharCliHeroDataFind,
    CharCliHeroEnum,
    CharCliPartySearchEnum,
    [](uint32_t hero)
    {
        const ConstHeroClientData* row = ConstHeroGetClientData(hero);
        return row ? row->name : (uint32_t)PT_TEXT_NONE;
    },
    CharCliHeroAdd,
    CharCliHeroRemove,
};

// Never null: it starts at the real world and the setter puts that back when given null, so
// PtSearchWorldGet can dereference it unchecked.
const PtSearchWorld* s_searchWorld = &s_realSearchWorld;

} // namespace

const PtSearchWorld& PtSearchWorldGet()
{
    return *s_searchWorld;
}

void PtSearchWorldSetForTests(const PtSearchWorld* world)
{
    // Only the pointer is kept, so a test's world must outlive its use here.
    s_searchWorld = world ? world : &s_realSearchWorld;
}

uint32_t PtSearchButtonBit(uint32_t button)
{
    // Bits in the order 1, 2, 0, 3, 5, 6, 7, 8, 9; the close button has none.
    constexpr uint32_t kBits[PT_SEARCH_BUTTONS] = {0x004, 0x001, 0x002, 0x008, 0, 0x010, 0x020, 0x040, 0x080, 0x100};
    // An out-of-range button gives 0, like the close button, so it adds nothing to a mask and
    // never matches one.
    return button < PT_SEARCH_BUTTONS ? kBits[button] : 0;
}

// The letters of the entry's fields do not follow the order of these accessors (category is
// valueE, district valueA), so the pairing lives here and the rules below go through it.
uint32_t PtListingCategory(const PartySearchEntry& e) { return e.valueE; }
uint32_t PtListingFlags(const PartySearchEntry& e) { return e.valueF; }
uint32_t PtListingDistrict(const PartySearchEntry& e) { return e.valueA; }
uint32_t PtListingLanguage(const PartySearchEntry& e) { return e.valueB; }
uint32_t PtListingPartySize(const PartySearchEntry& e) { return e.valueC; }
uint32_t PtListingSecondCount(const PartySearchEntry& e) { return e.valueD; }
uint32_t PtListingPrimary(const PartySearchEntry& e) { return e.valueG; }
uint32_t PtListingSecondary(const PartySearchEntry& e) { return e.valueH; }
uint32_t PtListingLevel(const PartySearchEntry& e) { return e.valueI; }
uint32_t PtListingOrderKey(const PartySearchEntry& e) { return e.valueJ; }

uint32_t PtSearchRequestRank(uint32_t requestFlags)
{
    const bool from = requestFlags & PT_REQUEST_FROM, to = requestFlags & PT_REQUEST_TO;
    return from && to ? 3 : to ? 2 : from ? 1 : 0;
}

bool PtSearchRowBefore(uint32_t rankA, uint32_t keyA, uint32_t rankB, uint32_t keyB)
{
    // Both comparisons are strict, so rows with equal rank and key come before each other in
    // neither direction. With equal ranks, b with key 40 goes before a with key 50.
    return rankB > rankA || (rankB == rankA && keyB < keyA);
}

uint32_t PtSearchSizeText(bool ownListing, uint32_t ownSize, uint32_t maxSize, uint32_t n, uint32_t second,
                          bool tooltip)
{
    // 64-bit sum: a listing's size comes from the server.
    const uint64_t merged = (uint64_t)ownSize + n;
    // Own size 4 and a listing of 4 with a maximum of 8 pick column 3; with a second count in a
    // tooltip, add is 1 and the text is kSizeTexts[4], 57789. The own listing stays in column 0,
    // since its members are not added to themselves.
    const unsigned column = ownListing || merged < maxSize ? 0 : merged == maxSize ? 3 : 6;
    const unsigned add = second == 0 ? 0 : tooltip ? 1 : 2;
    return kSizeTexts[column + add];
}

uint32_t PtSearchDistrictText(bool ownListing, bool sameDistrictAndLanguage, bool territoryTwo)
{
    // The own listing takes the other text even when its district and language match.
    if (!ownListing && sameDistrictAndLanguage)
        return territoryTwo ? 57762 : 52270;
    return territoryTwo ? 57761 : 52269;
}

bool PtSearchDescriptionLine(bool ownListing, bool optionFlag, bool partyOption, bool hasDescription, bool tooltip,
                             uint32_t* lineText, uint32_t* partText)
{
    // Both out parameters stay unwritten on this path, so a caller may read them only after true.
    if (!hasDescription && !optionFlag)
        return false;
    if (ownListing)
        *lineText = optionFlag ? 64898 : 8;
    else
        *lineText = optionFlag ? (partyOption ? 64057 : 64056) : 8;
    *partText = !hasDescription ? (uint32_t)PT_TEXT_NONE : tooltip ? 57775 : 57736;
    return true;
}

uint32_t PtSearchRequestStatusText(uint32_t requestFlags)
{
    switch (PtSearchRequestRank(requestFlags))
    {
    case 3: return 57772;
    case 1: return 57770;
    case 2: return 57771;
    default: return PT_TEXT_NONE;
    }
}

// The icon is the rank less one: 1, 2 and 3 give 0, 1 and 2, and no request gives -1.
int PtSearchRequestIcon(uint32_t requestFlags)
{
    switch (PtSearchRequestRank(requestFlags))
    {
    case 3: return 2;
    case 1: return 0;
    case 2: return 1;
    default: return -1;
    }
}

bool PtSearchPassesFilter(bool territoryTwo, uint32_t requestFlags, bool allLanguages, uint32_t language,
                          uint32_t districtLanguage)
{
    // A listing is hidden only when all four conditions hold. A request in either direction keeps
    // it visible whatever its language.
    return !(territoryTwo && !(requestFlags & (PT_REQUEST_FROM | PT_REQUEST_TO)) && !allLanguages &&
             language != districtLanguage);
}

uint32_t PtSearchCategoryPref(uint32_t category)
{
    // A table rather than an offset: category 4 maps to 38, while 39 + 4 would be 43, the
    // all-languages preference.
    constexpr uint32_t kPrefs[PT_SEARCH_CATEGORIES] = {39, 40, 41, 42, 38};
    ASSERT_TEXT(category < PT_SEARCH_CATEGORIES, "prefFlag != PREF_FLAGS");
    return kPrefs[category];
}

uint32_t PtSearchCategoryCaption(uint32_t shown, uint32_t total)
{
    return shown < total ? 57885 : 57884;
}

void PtSearchButtonMasks(const PtSearchButtonInput& in, uint32_t* show, uint32_t* enable)
{
    const auto bit = PtSearchButtonBit;
    // Starting from zero means a missing selection or an unknown list shows and enables nothing.
    // Each branch below enables only buttons it also shows.
    uint32_t s = 0, e = 0;
    switch (in.list)
    {
    case PT_SEARCH_LIST_HEROES:
        if (in.selection)
        {
            s = bit(PT_SEARCH_BTN_ADD_HERO) | bit(PT_SEARCH_BTN_REMOVE);
            // Both buttons are shown, but exactly one is enabled, depending on whether the hero is
            // already in the party.
            e = in.inParty ? bit(PT_SEARCH_BTN_REMOVE) : bit(PT_SEARCH_BTN_ADD_HERO);
        }
        break;
    case PT_SEARCH_LIST_HENCHMEN:
        if (in.leader && in.selection)
        {
            s = bit(PT_SEARCH_BTN_ADD_HENCHMAN) | bit(PT_SEARCH_BTN_REMOVE);
            e = in.inParty ? bit(PT_SEARCH_BTN_REMOVE) : bit(PT_SEARCH_BTN_ADD_HENCHMAN);
        }
        break;
    case PT_SEARCH_LIST_PARTIES:
        if (!in.selection)
            break;
        if (in.ownListing)
        {
            s = bit(PT_SEARCH_BTN_WHISPER);
            // The leader sees the whisper button on the own listing, but disabled.
            e = in.leader ? 0 : s;
            break;
        }
        s = bit(PT_SEARCH_BTN_WHISPER) | bit(PT_SEARCH_BTN_REPORT);
        e = bit(PT_SEARCH_BTN_WHISPER) | (in.sameDistrict ? bit(PT_SEARCH_BTN_REPORT) : 0);
        // With requests both ways no request button is added, so below this test PT_REQUEST_TO
        // means only the own listing asked.
        if (in.leader && PtSearchRequestRank(in.requests) != 3)
        {
            uint32_t add = 0, addEnabled = 0;
            if (in.requests & PT_REQUEST_TO)
                add = addEnabled = bit(PT_SEARCH_BTN_CANCEL);
            else if (in.requests & PT_REQUEST_FROM)
            {
                add = bit(PT_SEARCH_BTN_ACCEPT) | bit(PT_SEARCH_BTN_DECLINE);
                // Declining stays possible when the merged party is too big. For a leader in the
                // same district, such a listing shows 0x18C and enables 0x188.
                addEnabled = bit(PT_SEARCH_BTN_DECLINE) | (in.tooBig ? 0 : bit(PT_SEARCH_BTN_ACCEPT));
            }
            else
            {
                add = bit(PT_SEARCH_BTN_JOIN);
                addEnabled = in.tooBig ? 0 : add;
            }
            s |= add;
            e |= addEnabled;
        }
        break;
    default:
        break;
    }
    *show = s;
    *enable = e;
}

int PtSearchActivationButton(uint32_t list, uint32_t enable)
{
    // Rows follow the PT_SEARCH_LIST_* values, and within a row the first enabled button wins.
    static constexpr uint32_t kPairs[PT_SEARCH_LISTS][2] = {
        {PT_SEARCH_BTN_JOIN, PT_SEARCH_BTN_ACCEPT},
        {PT_SEARCH_BTN_ADD_HERO, PT_SEARCH_BTN_REMOVE},
        {PT_SEARCH_BTN_ADD_HENCHMAN, PT_SEARCH_BTN_REMOVE},
    };
    if (list >= PT_SEARCH_LISTS)
        return -1;
    for (uint32_t button : kPairs[list])
        if (enable & PtSearchButtonBit(button))
            return (int)button;
    return -1;
}

uint32_t PtSearchStatusText(uint32_t list, bool leader, bool ownListing, bool ownDescriptionEmpty, uint32_t* args)
{
    *args = PT_STATUS_ARGS_NONE;
    switch (list)
    {
    case PT_SEARCH_LIST_HEROES:
        return 57769;
    case PT_SEARCH_LIST_HENCHMEN:
        if (leader)
            return 57766;
        *args = PT_STATUS_ARGS_PARTY_LEADER;
        return 57767;
    // Any list value other than heroes or henchmen lands here too. The leader test comes first, so
    // ownListing matters only for other members.
    default:
        if (leader)
            return 52135;
        if (ownListing)
        {
            *args = PT_STATUS_ARGS_LISTING;
            return ownDescriptionEmpty ? 57764 : 57317;
        }
        *args = PT_STATUS_ARGS_PARTY_LEADER;
        return 57318;
    }
}

uint32_t PtSearchFirstEnabledTab(uint32_t start, uint32_t enabledMask)
{
    for (uint32_t i = 0; i < PT_SEARCH_LISTS; ++i)
    {
        // The modulo wraps the walk: from start 2 with mask 0b010 it tries tabs 2, 0 and 1, and
        // returns 1.
        const uint32_t tab = (start + i) % PT_SEARCH_LISTS;
        if (enabledMask >> tab & 1)
            return tab;
    }
    return start;
}

uint32_t PtSearchAdvertiseAction(const PartySearchEntry* own, const char16_t* description, uint32_t category)
{
    // The category is compared only when the description is unchanged. A new description, or no
    // own listing, leads to a full post, which carries the category as well.
    if (own && StrCmp(own->text, description, PT_SEARCH_DESCRIPTION_CHARS) == 0)
        return PtListingCategory(*own) == category ? PT_ADVERTISE_NOTHING : PT_ADVERTISE_CATEGORY;
    return PT_ADVERTISE_POST;
}

bool PtSearchAllowed()
{
    const PtWorld& w = PtWorldGet();
    return w.missionType() != 4 && w.partySize() != 1 && PtSearchWorldGet().playerMax() != 1;
}

uint32_t PtSearchRequests(uint32_t searchId)
{
    const PtSearchWorld& s = PtSearchWorldGet();
    return (s.requestFrom(searchId) ? (uint32_t)PT_REQUEST_FROM : 0u) | (s.requestTo(searchId) ? (uint32_t)PT_REQUEST_TO : 0u);
}

bool PtSearchListingShown(const PartySearchEntry& e)
{
    const PtSearchWorld& s = PtSearchWorldGet();
    // The request flags are looked up by entryId, so a listing hidden for its language appears
    // once a request exists.
    return PtSearchPassesFilter(PtTerritoryIsTwo(), PtSearchRequests(e.entryId), s.prefFlag(PT_SEARCH_PREF_ALL_LANGUAGES),
                                PtListingLanguage(e), s.districtLanguage());
}

void PtSearchAdvertise(const char16_t* description, uint32_t category, uint32_t target)
{
    const PtSearchWorld& s = PtSearchWorldGet();
    // An id of 0 means no own listing and is not looked up. A null result from either path makes
    // the action a post.
    const PartySearchEntry* own = s.ownListing() ? s.listing(s.ownListing()) : nullptr;
    switch (PtSearchAdvertiseAction(own, description, category))
    {
    case PT_ADVERTISE_CATEGORY:
        s.setCategory(category);
        break;
    case PT_ADVERTISE_POST:
        s.advertise(category, description, target);
        break;
    default:
        break;
    }
}
