// The template apply checks.
#include "Vy/Ui/Templates/TemplatesHelpers.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Log.h"
#include "Engine/Text/Text.h"
#include "Vy/Char/CharCli.h"
#include "Vy/Comm/CommCli.h"
#include "Vy/Const/ConstChar.h"
#include "Vy/Const/ConstItem.h"
#include "Vy/Const/ConstSealedDeck.h"
#include "Vy/Const/ConstSkill.h"
#include "Vy/Item/ItemCli.h"
#include "Vy/Mission/MissionCli.h"
#include "Vy/Party/PartyCli.h"

#include <cstring>

namespace
{

// Builds templates from a character or a received equipment record, decides whether an agent may
// take one, and sends the requests that apply it. Game state is read and requests are sent through
// the TemplatesWorld table that IWorld returns, either kClients or the one set for tests; constant
// tables are read directly. For an agent the order is a CanApply check, then the matching Apply,
// which asserts the same check. The flags of a refused check can be turned into a message by
// TemplatesGetApplyErrorText.
constexpr uint32_t SKILL_FLAG_PAIRED = 0x400000, SKILL_STORED_FROM = 3068, SKILL_STORED_AS = 411;
constexpr uint32_t ARMOR_SLOTS = 0x1FC; // equip slots 2 to 8
constexpr uint32_t ITEM_FLAG_PVP_MADE = 0x10000000;
constexpr uint32_t PVP_REQUEST_EXTRA = 255;
constexpr unsigned CHAT_CHANNEL_SYSTEM = 10;
constexpr uint32_t TEXT_PROFESSION = 47356, TEXT_SECONDARY = 47352;
constexpr uint32_t TEXT_TYPE_SKILL = 54246, TEXT_TYPE_EQUIP = 54245;

const TemplatesWorld* s_templatesOverride = nullptr;

// Filled by position, so the entries must stay in the order of the fields of TemplatesWorld; two
// swapped entries of the same signature would still compile.
const TemplatesWorld kClients = {
    [] { return MissionCliIsObserver() != 0; },
    [] { return MissionCliGetMap() == MISSION_MAP_OUTPOST; },
    CharCliAgentGetControlled,
    CharCliAgentGetProfession,
    CharCliAgentGetSecondaryProfession,
    CharCliAgentGetSecondaryProfessionBits,
    [] { return CharCliLocalPlayerFlag11() != 0; },
    CharCliAgentGetName,
    [](uint32_t agent, unsigned* cursor) -> const CharAttrib*
    { return CharCliAttribHasState(agent) ? CharCliAttribEnum(agent, cursor) : nullptr; },
    [](uint32_t agent, unsigned slot)
    {
        uint32_t skill = 0, copy = 0;
        CharCliSkillGetHotKeyState(agent, slot, &skill, &copy);
        return skill;
    },
    [](uint32_t agent, uint32_t profession) { CharCliSendMsg65(agent, profession); },
    [](uint32_t agent, unsigned count, const uint32_t* ids, const uint32_t* ranks)
    { CharCliAttribSendSet(agent, count, ids, ranks); },
    [](uint32_t agent, const uint32_t* skills) { CharCliHotKeySetAll(agent, ACCOUNT_TEMPLATE_SKILLS, skills); },
    [](uint32_t agent) -> uint32_t
    {
        // The controlled character's inventory comes from the item client, any other agent's from
        // its hero record. 0 means there is none, and callers test for it.
        if (agent == CharCliAgentGetControlled())
            return ItemCliHasPlayerInventory() ? ItemCliGetPlayerInventoryId() : 0;
        const CharHero* hero = CharCliHeroFindByAgent(agent);
        return hero ? hero->inventoryId : 0;
    },
    [](uint32_t inventory, unsigned slot)
    {
        uint32_t shown = 0;
        return ItemCliGetEquippedItem(inventory, slot, &shown);
    },
    [](uint32_t item)
    {
        const ItemCliData* data = ItemCliGetData(item);
        // An item without data reports no flags, so TemplatesEquipmentApply takes it for one not
        // made for PvP and leaves its slot alone.
        return data ? data->flags : 0u;
    },
    ItemCliGetPvpItemIndex,
    [](uint32_t inventory, uint32_t index, unsigned count, const uint32_t* unlocks, uint32_t color, uint32_t slot)
    { ItemCliRequestPvpItem(inventory, index, count, unlocks, color, slot, PVP_REQUEST_EXTRA); },
    [] { return PartyCliIsMembershipLocked() != 0; },
    ItemCliRequestEquipSpec,
    [](uint32_t inventory, AccountTemplateDataEquip* out) { return ItemCliGetEquipSpec(inventory, out) != 0; },
    MissionCliGetMissionFlags,
    MissionCliGetMissionType,
    [] { return ConstSealedDeckIsDeckMission(MissionCliGetMission()) != 0; },
    [](const uint16_t* coded) { CommCliPostCodedMessage(CHAT_CHANNEL_SYSTEM, coded); },
};

const TemplatesWorld& IWorld()
{
    return s_templatesOverride ? *s_templatesOverride : kClients;
}

} // namespace

const TemplatesWorld& TemplatesWorldGet()
{
    return IWorld();
}

// The pointer is kept, not the table, so the table must outlive its use; null brings back
// kClients.
void TemplatesSetWorldForTests(const TemplatesWorld* world)
{
    s_templatesOverride = world;
}

// Repairs the record in place and returns true only if nothing had to change. A bad entry is
// zeroed but still counted, so positions stay the same; TemplatesEquipFromRecord relies on that to
// compare entry by entry.
bool TemplatesEquipKeepValid(AccountTemplateDataEquip* data)
{
    constexpr uint32_t SLOTS = 9, COLORS = 14, COLOR_NONE = 1;
    bool clean = true;
    if (data->itemCount > ACCOUNT_TEMPLATE_ITEMS)
    {
        LogMsg(LOG_ERROR, "Template: equipment of %u entries cut to %u", data->itemCount, ACCOUNT_TEMPLATE_ITEMS);
        data->itemCount = ACCOUNT_TEMPLATE_ITEMS;
        clean = false;
    }
    // Goes over the whole array, not just the first itemCount entries, so that the unused tail
    // holds no bad values either.
    for (unsigned k = 0; k < ACCOUNT_TEMPLATE_ITEMS; ++k)
    {
        AccountTemplateDataEquipItem& item = data->item[k];
        // Color has to be below 14 and not 1, so 0 and 2 to 13 pass. The unlock count is tested
        // here because the loop below uses it as the bound for reading unlockId.
        bool valid = item.slot < SLOTS && item.pvpItemIndex < ITEM_PVP_ITEM_COUNT &&
                     item.unlockCount <= ACCOUNT_TEMPLATE_UNLOCKS && item.color < COLORS && item.color != COLOR_NONE;
        for (unsigned u = 0; valid && u < item.unlockCount; ++u)
            valid = item.unlockId[u] < ITEM_PVP_UNLOCK_COUNT;
        if (!valid)
        {
            LogMsg(LOG_ERROR, "Template: equipment entry %u (slot %u, item %u) left out", k, item.slot, item.pvpItemIndex);
            item = {};
            clean = false;
        }
    }
    return clean;
}

AccountTemplateDataEquip TemplatesEquipFromRecord(AccountTemplateDataEquip record)
{
    constexpr unsigned SLOT_FIRST_LEFT_OUT = 7;
    // A copy from before the check: an entry that differs from it afterwards is one the check
    // cleared. An entry that arrived all zero does not differ and is kept.
    const AccountTemplateDataEquip received = record;
    TemplatesEquipKeepValid(&record);
    AccountTemplateDataEquip equip = {};
    // Entries are packed as they are kept: slots 0, 9 and 2 give two entries, slots 0 and 2, since
    // 9 fails the check. Slots 7 and 8 pass the check but are left out here.
    for (unsigned k = 0; k < record.itemCount; ++k)
    {
        // An entry the check cleared is left out, not kept as an empty one.
        const bool cleared = memcmp(&record.item[k], &received.item[k], sizeof(record.item[k])) != 0;
        if (!cleared && record.item[k].slot < SLOT_FIRST_LEFT_OUT)
            equip.item[equip.itemCount++] = record.item[k];
    }
    return equip;
}

// A paired skill is replaced by its counterpart, where a counterpart equal to SKILLS means none.
// The last step then turns 3068 into 411, also when the counterpart was 3068. Other ids past the
// table come back unchanged, so callers must still test the range.
uint32_t TemplatesSkillStoredForm(uint32_t skill)
{
    if (skill < SKILLS)
    {
        const ConstSkillData* row = ConstSkillGetData(skill);
        if ((row->flags & SKILL_FLAG_PAIRED) && row->counterpart != SKILLS)
            skill = row->counterpart;
    }
    return skill == SKILL_STORED_FROM ? SKILL_STORED_AS : skill;
}

bool TemplatesSkillsCanApply(uint32_t agent, const AccountTemplateDataSkill& data, uint32_t* flags)
{
    ASSERT_TEXT(agent, "agentId");
    const TemplatesWorld& w = IWorld();
    uint32_t f = 0;
    // While observing, this one reason is reported alone and the professions are not looked at.
    if (w.observing())
        f = TEMPLATE_APPLY_ERROR_NOT_HERE;
    else
    {
        if (!w.outpost())
            f |= TEMPLATE_APPLY_ERROR_NOT_HERE;
        if (w.primary(agent) != data.profPrimary)
            f |= TEMPLATE_APPLY_ERROR_PROFESSION;
        // Only the controlled character is tested for the secondary. With profSecondary 5 and bits
        // 0x20, 0x20 >> 5 is 1 and it passes. The test against 32 comes first because a shift by
        // 32 or more is undefined.
        if (AccountTemplateSkillUsesSecondary(&data) && agent == w.controlled() && data.profSecondary < 32 &&
            !(w.secondaryBits(agent) >> data.profSecondary & 1))
            f |= TEMPLATE_APPLY_ERROR_SECONDARY;
    }
    if (flags)
        *flags = f;
    return f == 0;
}

bool TemplatesEquipmentCanApply(uint32_t agent, const AccountTemplateDataEquip& data, uint32_t* flags,
                                uint32_t* profession)
{
    ASSERT_TEXT(agent, "agentId");
    const TemplatesWorld& w = IWorld();
    uint32_t f = 0, required = TEMPLATE_PROFESSION_ANY;
    // Kept apart from the flags: a controlled character that may not use PvP items gets false with
    // flags 0, so a caller must look at the return value and not only at the flags.
    bool refused = false;
    if (w.observing())
        f = TEMPLATE_APPLY_ERROR_NOT_HERE;
    else if (agent == w.controlled() && !w.pvpAllowed())
        refused = true;
    else
    {
        if (!w.outpost())
            f |= TEMPLATE_APPLY_ERROR_NOT_HERE;
        const uint32_t own = w.primary(agent);
        // Any mismatch sets the flag for good, while required keeps the last profession asked for,
        // whether it matched or not.
        const auto require = [&](uint32_t p)
        {
            if (p == TEMPLATE_PROFESSION_ANY)
                return;
            required = p;
            if (p != own)
                f |= TEMPLATE_APPLY_ERROR_PROFESSION;
        };
        const unsigned count = data.itemCount < ACCOUNT_TEMPLATE_ITEMS ? data.itemCount : ACCOUNT_TEMPLATE_ITEMS;
        for (unsigned k = 0; k < count; ++k)
        {
            const AccountTemplateDataEquipItem& e = data.item[k];
            // Entries outside slots 2 to 8 ask for no profession. The test against 32 guards the
            // shift.
            if (e.slot >= 32 || !((1u << e.slot) & ARMOR_SLOTS))
                continue;
            // An entry that names an item is judged by that item alone; its unlocks count only
            // when the index is 0.
            if (e.pvpItemIndex)
            {
                if (e.pvpItemIndex < ITEM_PVP_ITEM_COUNT)
                    require(ConstItemPvpGetItem(e.pvpItemIndex)->profession);
                continue;
            }
            const unsigned unlocks = e.unlockCount < ACCOUNT_TEMPLATE_UNLOCKS ? e.unlockCount : ACCOUNT_TEMPLATE_UNLOCKS;
            // Runs from the last unlock to the first, so within an entry the first one that asks
            // for a profession is the one left in required.
            for (unsigned u = unlocks; u-- > 0;)
                if (e.unlockId[u] < ITEM_PVP_UNLOCK_COUNT)
                    require(ConstItemPvpGetUnlock(e.unlockId[u])->profession);
        }
    }
    if (flags)
        *flags = f;
    if (profession)
        *profession = required;
    return f == 0 && !refused;
}

void TemplatesSkillsApply(uint32_t agent, const AccountTemplateDataSkill& data)
{
    const TemplatesWorld& w = IWorld();
    ASSERT_TEXT(TemplatesSkillsCanApply(agent, data, nullptr), "TemplatesSkillsCanApply(agentId, skillData, nullptr)");
    ASSERT_TEXT(w.primary(agent) == data.profPrimary, "profPrimary");
    // The secondary is sent before the attributes and the bar, and only if the template uses it;
    // otherwise the agent's present one is left as it is.
    if (AccountTemplateSkillUsesSecondary(&data))
        w.sendSecondary(agent, data.profSecondary);
    // Limits the count to the size of the two arrays, so that a larger one in the data does not
    // make the sender read past them.
    const unsigned count = data.attribCount < ACCOUNT_TEMPLATE_ATTRIBS ? data.attribCount : ACCOUNT_TEMPLATE_ATTRIBS;
    w.sendAttribs(agent, count, data.attrib, data.attribValue);
    w.sendBar(agent, data.skill);
}

void TemplatesEquipmentApply(uint32_t agent, const AccountTemplateDataEquip& data)
{
    const TemplatesWorld& w = IWorld();
    ASSERT_TEXT(TemplatesEquipmentCanApply(agent, data, nullptr, nullptr),
                "TemplatesEquipmentCanApply(agentId, equipData, nullptr, nullptr)");
    const uint32_t inventory = w.inventory(agent);
    if (!inventory)
        return;
    const bool own = agent == w.controlled();
    const unsigned count = data.itemCount < ACCOUNT_TEMPLATE_ITEMS ? data.itemCount : ACCOUNT_TEMPLATE_ITEMS;
    for (unsigned k = 0; k < count; ++k)
    {
        const AccountTemplateDataEquipItem& e = data.item[k];
        const uint32_t held = w.equipped(inventory, e.slot);
        // A slot holding an item not made for PvP is skipped, so the request cannot replace it.
        if (held && !(w.itemFlags(held) & ITEM_FLAG_PVP_MADE))
            continue;
        // A template index above 0 is requested as it is. With index 0 the controlled character
        // needs an item in the slot to upgrade, and its PvP index is used; with an empty slot or
        // no such index the entry is skipped. For another agent the request goes out with index 0.
        uint32_t index = e.pvpItemIndex;
        if (!index && held)
        {
            // Upgrades for the item already there.
            if (own && !(index = w.pvpIndex(held)))
                continue;
        }
        else if (!index && own)
            continue;
        const unsigned unlocks = e.unlockCount < ACCOUNT_TEMPLATE_UNLOCKS ? e.unlockCount : ACCOUNT_TEMPLATE_UNLOCKS;
        w.requestPvpItem(inventory, index, unlocks, e.unlockId, e.color, e.slot);
    }
}

// Reports one reason at a time, profession before secondary. With neither flag set, as when only
// the place is wrong, it returns null and the caller needs its own text.
const uint16_t* TemplatesGetApplyErrorText(uint32_t agent, uint32_t flags, uint32_t primary, uint32_t secondary)
{
    ASSERT_TEXT(primary < TEMPLATE_PROFESSION_ANY && secondary < TEMPLATE_PROFESSION_ANY, "profession < CHAR_PROFESSIONS");
    const TemplatesWorld& w = IWorld();
    if (flags & TEMPLATE_APPLY_ERROR_PROFESSION)
    {
        const uint32_t own = w.primary(agent);
        // mine takes the name of the primary passed in and theirs that of the agent's own; an own
        // profession out of range is shown as 0. The text takes them in the order mine, theirs,
        // agent name.
        TArray<uint16_t> mine, theirs, name;
        TextEncodeIntoNoArgs(&mine, ConstCharGetProfessionName(primary));
        TextEncodeIntoNoArgs(&theirs, ConstCharGetProfessionName(own < TEMPLATE_PROFESSION_ANY ? own : 0));
        const uint16_t* agentName = w.agentName(agent);
        if (agentName)
            TextAppendCodedInto(&name, agentName);
        else
            TextEncodeIntoNoArgs(&name, 1);
        return TextEncodeStringArgs(TEXT_PROFESSION, TEXT_PARAM_CODED_FIRST, mine.Ptr(), TEXT_PARAM_CODED_FIRST + 1,
                                    theirs.Ptr(), TEXT_PARAM_CODED_FIRST + 2, name.Ptr(), 0u);
    }
    if (flags & TEMPLATE_APPLY_ERROR_SECONDARY)
    {
        // TemplatesSkillsCanApply raises this flag for the controlled character only, so another
        // agent here means mixed-up arguments.
        ASSERT_TEXT(agent == w.controlled() && secondary, "secondary of the controlled character");
        TArray<uint16_t> name;
        TextEncodeIntoNoArgs(&name, ConstCharGetProfessionName(secondary));
        return TextEncodeStringArgs(TEXT_SECONDARY, TEXT_PARAM_CODED_FIRST, name.Ptr(), 0u);
    }
    return nullptr;
}

const uint16_t* TemplatesGetTypeName(unsigned store, unsigned type)
{
    (void)store;
    ASSERT_TEXT(type <= ACCOUNT_TEMPLATE_KIND_EQUIP, "type < ACCOUNT_TEMPLATE_TYPES");
    return TextEncodeString(type == ACCOUNT_TEMPLATE_KIND_SKILL ? TEXT_TYPE_SKILL : TEXT_TYPE_EQUIP);
}

void TemplatesSkillsFromAgent(uint32_t agent, AccountTemplateDataSkill* data)
{
    // What the character client holds came from the server: what a template cannot hold (an
    // unknown profession, an attribute or skill past the tables, a rank past 12, more attributes
    // than a code carries) is left out with a log line, so that the template can be written.
    constexpr unsigned ATTRIBS_KEPT = ACCOUNT_TEMPLATE_ATTRIBS - 1, RANK_MAX = 12;
    const TemplatesWorld& w = IWorld();
    *data = {};
    data->profPrimary = w.primary(agent);
    data->profSecondary = w.secondary(agent);
    if (data->profPrimary >= CHAR_PROFESSIONS || data->profSecondary >= CHAR_PROFESSIONS)
    {
        // Logged before the values are replaced, so that the line shows what was received.
        LogMsg(LOG_ERROR, "Template from agent %u: professions %u/%u; unknown ones left out", agent, data->profPrimary,
               data->profSecondary);
        data->profPrimary = data->profPrimary < CHAR_PROFESSIONS ? data->profPrimary : 0;
        data->profSecondary = data->profSecondary < CHAR_PROFESSIONS ? data->profSecondary : 0;
    }
    unsigned cursor = 0;
    for (const CharAttrib* a = w.attribEnum(agent, &cursor); a; a = w.attribEnum(agent, &cursor))
    {
        if (a->baseValue < 1)
            continue;
        // Rank 12 is kept and 13 is left out whole, not lowered to 12.
        if (a->attrib >= CHAR_ATTRIBS || a->baseValue > (int32_t)RANK_MAX)
        {
            LogMsg(LOG_ERROR, "Template from agent %u: attribute %u at rank %d left out", agent, a->attrib, a->baseValue);
            continue;
        }
        // Comes after the two tests above, so attributes that are left out do not use up a place.
        // One place of the array always stays free.
        if (data->attribCount == ATTRIBS_KEPT)
        {
            LogMsg(LOG_ERROR, "Template from agent %u: more than %u attributes; the rest left out", agent, ATTRIBS_KEPT);
            break;
        }
        data->attrib[data->attribCount] = a->attrib;
        data->attribValue[data->attribCount] = (uint32_t)a->baseValue;
        ++data->attribCount;
    }
    for (unsigned slot = ACCOUNT_TEMPLATE_SKILLS; slot-- > 0;)
    {
        // Converted before the range test, as the test must apply to the id that is written. A
        // skill left out becomes 0, and the others keep their slots.
        const uint32_t skill = TemplatesSkillStoredForm(w.barSkill(agent, slot));
        if (skill >= SKILLS)
            LogMsg(LOG_ERROR, "Template from agent %u: skill %u on slot %u left out", agent, skill, slot);
        data->skill[slot] = skill < SKILLS ? skill : 0;
    }
    // Has to come last: before the loops the attributes and skills are still empty, and a
    // secondary they need would look unused.
    AccountTemplateSkillDropUnusedSecondary(data);
}
