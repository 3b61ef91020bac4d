// The rules of the guild registrar's pages, apart from their frames.
#include "Vy/Ui/Vendor/Vendor.h"

#include <cstring>

namespace
{

// Indexed by service number, so a row's position is also its bit in the owned and offered masks;
// moving a row changes which service it describes. Service 0 has no texts (0) and no icon (-1).
const VnGuildServiceRow s_services[VN_GUILD_SERVICES] = {
    {1000, 0, 0, -1},          {10000, 986, 987, 0},      {100000, 988, 989, 1},  {50000, 990, 991, 2},
    {100000, 992, 993, 3},     {100000, 994, 995, 4},     {25000, 996, 997, 5},   {50000, 998, 999, 6},
    {100000, 1000, 1001, 7},   {10000, 1002, 1003, 8},    {25000, 1004, 1005, 9}, {10000, 1006, 1007, 10},
    {10000, 79112, 79113, 13}, {10000, 79114, 79115, 11}, {10000, 79116, 79117, 12},
};

const VnGuildFactionRow s_factions[2] = {
    {1, 1012, 1013, 1017, 1015, 1014, 1016, 1011, 1021, 1020},
    {3, 1018, 31191, 31195, 31193, 31192, 31194, 31190, 1022, 1019},
};

constexpr uint32_t TEXT_SERVICE_OWNED_TIP = 984, TEXT_SERVICE_GOLD_TIP = 983;
constexpr uint32_t RANK_LEADER = 5;

} // namespace

bool VnGuildRegisterEnabled(bool inGuild, uint32_t gold, uint32_t cost, bool nameAndTagValid)
{
    return !inGuild && gold >= cost && nameAndTagValid;
}

const VnGuildServiceRow* VnGuildServiceRowOf(uint32_t service)
{
    return service < VN_GUILD_SERVICES ? &s_services[service] : nullptr;
}

// The tests run in order and the first that applies decides: a pending purchase or no selection
// disables without a tip, then ownership, then price. With 9000 gold and service 1 at 10000 the
// tip is the gold one and 1000 is missing.
VnGuildBuyState VnGuildBuyButton(uint32_t selection, bool pending, uint32_t ownedMask, uint32_t gold)
{
    const VnGuildServiceRow* row = VnGuildServiceRowOf(selection);
    if (pending || !row)
        return {false, 0, 0};
    // The row test above has bounded selection, which keeps this shift inside the mask.
    if (ownedMask >> selection & 1)
        return {false, TEXT_SERVICE_OWNED_TIP, 0};
    if (gold >= row->price)
        return {true, 0, 0};
    return {false, TEXT_SERVICE_GOLD_TIP, row->price - gold};
}

const VnGuildFactionRow* VnGuildFactionRowOf(uint32_t faction)
{
    return faction < 2 ? &s_factions[faction] : nullptr;
}

VnGuildFactionState VnGuildFactionStatus(const VnGuildFactionRow& row, uint32_t faction, uint32_t allegiance,
                                         bool inGuild, uint32_t allianceFaction, uint32_t points)
{
    // No allegiance counts as leaning to this faction. The text names the first obstacle found, so
    // the points only matter once leaning, guild and alliance all fit.
    const bool leansHere = allegiance == VN_FACTION_NONE || allegiance == faction;
    const bool eligible = inGuild && leansHere && allianceFaction == faction;
    uint32_t text = 0;
    if (!leansHere)
        text = row.leaning;
    else if (!inGuild)
        text = row.noGuild;
    else if (allianceFaction != faction)
        text = row.otherFaction;
    else if (points < VN_GUILD_DONATION / 2)
        text = row.low;
    else if (points < VN_GUILD_DONATION)
        text = row.middle;
    else
        text = row.ready;
    return {text, eligible, eligible && points >= VN_GUILD_DONATION};
}

bool VnGuildTabardAcceptEnabled(bool pending, bool inGuild, uint32_t gold, uint32_t price, uint32_t rank,
                                const uint32_t design[VN_TABARD_WORDS], const uint32_t* current)
{
    if (pending || !inGuild || gold < price || rank < RANK_LEADER)
        return false;
    // Without a current design anything is new; otherwise at least one word has to differ.
    return !current || memcmp(design, current, VN_TABARD_WORDS * sizeof(uint32_t)) != 0;
}
