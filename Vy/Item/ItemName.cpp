/*
 * Builds encoded text for an item's name, its single-unit name and its description from a base
 * name, type, flags and a list of packed 32-bit words. ItemNameCompose hands the input to a
 * per-thread composer, which resets itself, writes the lines that come from flags, walks the words
 * group by group, adds the trailing lines and then assembles the outputs. While a group is read, a
 * pending value, label, section and colour build up in members, and Flush turns them into one line
 * of one of three sections. Name and Description only read what those steps collected, so they
 * must run last. The table lookups ahead of the composer answer which slot, text and component
 * kinds go with an item type.
 */
#include "Vy/Item/ItemName.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Log.h"
#include "Engine/Text/Text.h"
#include "Vy/Const/ConstChar.h"
#include "Vy/Const/ConstItem.h"
#include "Vy/Const/ConstSkill.h"

#include <cstdlib>

namespace
{
// One row per item type; the type number is the index into s_itemTypes, so rows may not be
// reordered.
struct ItemTypeRow
{
    // ITEM_EQUIP_SLOTS here means the type has no slot, which ItemTypeGetEquipSlotMask turns into
    // an empty mask.
    uint8_t slot;
    uint32_t textId;
    // Bit set of accepted component kinds. ItemComponentFitsType reads bits 0 to 5 and
    // ItemComponentFitsFlags reads bits 6 to 9.
    uint32_t fitBits;
};

// Filler that keeps later rows at their index: no slot, no text (TEXTSTRS) and no fitting
// components.
constexpr ItemTypeRow kNoType = {ITEM_EQUIP_SLOTS, TEXTSTRS, 0};
const ItemTypeRow s_itemTypes[ITEM_TYPES] = {
    {2, 37284, 0},          {0, TEXTSTRS, 0x400}, {0, 37285, 0x1e9},    kNoType,
    {5, 37287, 0x182},      {0, 37288, 0x1e9},    {0, TEXTSTRS, 0x400}, {2, 37289, 0x182},
    {9, 37290, 0},          {9, 37291, 0},        {9, 37292, 0},        {9, 37293, 0},
    {1, 37294, 0x351},      {6, 37295, 0x182},    kNoType,              {0, 37297, 0x1e9},
    {4, 37308, 0x182},      {9, 37309, 0},        {9, 37310, 0},        {3, 37311, 0x182},
    {9, 37312, 0},          {9, 37313, 0},        {0, 37314, 0x365},    kNoType,
    {1, 37316, 0x351},      {2, TEXTSTRS, 0x400}, {0, 37317, 0x1e5},    {0, 37318, 0x1e9},
    {0, 37319, 0x400},      {9, 37320, 0},        {9, 37322, 0},        {9, 37379, 0},
    {0, 37380, 0x1e9},      {9, TEXTSTRS, 0},     {9, 37381, 0},        {0, 37382, 0x1e9},
    {0, 37383, 0x1e9},      {9, 37395, 0x400},    {9, 37384, 0x400},    {9, 37403, 0x400},
    {9, 37397, 0x400},      {9, 56061, 0x400},    {0, 57908, 0x400},    {9, 69414, 0},
    {7, 89031, 0x2},        {8, 89032, 0x2},
};

// Colour wrappers by fragment colour; 2 stands for the item's own colour.
const uint32_t s_colorText[9] = {2366, 2363, TEXTSTRS, 2364, 2370, 2368, 2371, 65820, 71727};
// Shared by four codes that enter it at different offsets: 611 at 0, 615 at 2, 606 at 3 and 609 at
// 13. With an argument of 0, code 606 reads entry 3 (2446) and code 609 reads entry 13 (69416).
// Inserting an entry shifts the codes that read past it. TEXTSTRS marks an entry with no text.
const uint32_t s_noteList[18] = {TEXTSTRS, 2444,  2445,  2446,  2448,  2449,  2450,  2447,  74690,
                                 74699,    TEXTSTRS, 84431, 84432, 69416, 69417, 69418, 69419, 69420};
// Indexed by level 1 to 3. Entry 0 is a placeholder, and both users test the range before reading.
const uint32_t s_skillUpgrade[4] = {0, 2394, 2395, 2396};

// Bits of m_flags. Reset and Header copy some from the caller's flags; the rest are set while
// composing and read by a later step, such as F_ITEM_COLOR, which Flush sets and Name reads.
// F_REQUIREMENT is the short-lived one: Flush clears it after each line it writes.
enum : uint32_t
{
    F_ITEM_COLOR = 0x1,
    F_DAMAGE_PREFIX = 0x2,
    F_COLORIZE = 0x4,
    F_QUANTITY = 0x8,
    F_INSCRIPTION = 0x10,
    F_PREFIX = 0x20,
    F_SUFFIX = 0x40,
    F_SKIP_CODES = 0x80,
    F_PRICE = 0x100,
    F_200 = 0x200,
    F_REQUIREMENT = 0x400,
    F_TYPE_LINE = 0x800,
    F_NO_MODIFIERS = 0x1000,
    F_COLOR_CODE = 0x2000,
};
// Values of m_state: which kind of modifier the previous word announced. Group sets it, and the
// next word handled may use it to supply the prefix or suffix text.
enum : unsigned
{
    STATE_INSCRIPTION = 0x1,
    STATE_PREFIX = 0x2,
    STATE_SUFFIX = 0x4,
};

// Tags that go before each argument in an encode call, telling the text layer whether a coded
// string or a number follows and which placeholder it fills.
constexpr unsigned kCoded1 = TEXT_PARAM_CODED_FIRST, kCoded2 = kCoded1 + 1, kCoded3 = kCoded1 + 2;
constexpr unsigned kNum1 = TEXT_PARAM_NUMBER_FIRST, kNum2 = kNum1 + 1;

// Arguments come as tag and value pairs, and the closing 0u ends the list, so callers leave it
// out. The target's former content is replaced; Name relies on this when it wraps its own result.
template <typename... A>
void IEnc(TArray<uint16_t>* out, unsigned id, A... args)
{
    TextEncodeInto(out, id, args..., 0u);
}

// Same argument form as IEnc, but the text is added behind what the target already holds.
template <typename... A>
void IApp(TArray<uint16_t>* out, unsigned id, A... args)
{
    TextAppendEncoded(out, id, args..., 0u);
}

void IAppCoded(TArray<uint16_t>* out, const uint16_t* coded)
{
    TextAppendCodedInto(out, coded);
}

// Splits a word: bits 20 to 29 are the code, bits 8 to 17 the first argument and bits 0 to 7 the
// second. For example 0x24100A03 gives code 577, first argument 10 and second argument 3. Bits 18
// and 19 and the top two bits are control bits, tested by Group and Compose.
inline unsigned ICode(uint32_t w)
{
    return (w >> 20) & 0x3FF;
}
inline unsigned IA1(uint32_t w)
{
    return (w >> 8) & 0x3FF;
}
inline unsigned IA2(uint32_t w)
{
    return w & 0xFF;
}
// The whole 18-bit payload, covering the same bits as IA1 and IA2 together, for codes that carry
// one large number or index.
inline unsigned IV(uint32_t w)
{
    return w & 0x3FFFF;
}
// Reads a 10-bit field as two's complement, giving -512 to 511: 0x3FF becomes 1023 - 1024 = -1,
// while 0x1FF stays 511.
inline int ISigned10(unsigned a)
{
    return (a & 0x200) ? (int)a - 0x400 : (int)a;
}
} // namespace

// A type past the table gets the same answer as a type without a slot, so callers need a single
// test.
unsigned ItemTypeGetEquipSlot(unsigned type)
{
    return type < ITEM_TYPES ? s_itemTypes[type].slot : ITEM_EQUIP_SLOTS;
}

// The range test keeps the "no slot" value from being used as a shift count. Type 12 has slot 1
// and gives mask 2.
uint32_t ItemTypeGetEquipSlotMask(unsigned type)
{
    const unsigned slot = ItemTypeGetEquipSlot(type);
    return slot < ITEM_EQUIP_SLOTS ? 1u << slot : 0;
}

uint32_t ItemTypeGetTextId(unsigned type)
{
    return type < ITEM_TYPES ? s_itemTypes[type].textId : TEXTSTRS;
}

uint32_t ItemTypeGetFitBits(unsigned type)
{
    return type < ITEM_TYPES ? s_itemTypes[type].fitBits : 0;
}

// An exact type match wins outright. Otherwise only targets 0 and 37 to 41 can fit, each through
// its own bit in the base type's fitBits. Base type 2 has 0x1e9, so target 38 (bit 3) fits and
// target 0 (bit 1) does not.
bool ItemComponentFitsType(unsigned target, unsigned baseType)
{
    if (target == baseType)
        return true;
    static const unsigned kTargets[6] = {0, 37, 38, 39, 40, 41};
    static const unsigned kBits[6] = {1, 5, 3, 4, 0, 2};
    for (unsigned at = 0; at < 6; ++at)
        if (kTargets[at] == target)
            return (ItemTypeGetFitBits(baseType) >> kBits[at]) & 1;
    return false;
}

// Decides by flags rather than by type. The component must carry exactly one of three kind bits;
// with none or several the answer is false. Each kind then has its own blocking base flag or
// required base flag, and its own fit bit (6, 7 or 8).
bool ItemComponentFitsFlags(uint32_t componentFlags, unsigned baseType, uint32_t baseFlags, bool strict)
{
    const uint32_t kinds = componentFlags & (0x10000 | 0x100000 | 0x4000000);
    if (kinds != 0x10000 && kinds != 0x100000 && kinds != 0x4000000)
        return false;
    const uint32_t fit = ItemTypeGetFitBits(baseType);
    if (kinds == 0x4000000)
        return (baseFlags & 0x8000000) && ((fit >> 6) & 1);
    if (kinds == 0x10000)
    {
        // In strict mode a base with 0x2 and 0x40 set but 0x400 clear is refused. Flag 0x4000
        // refuses this kind in either mode.
        if ((strict && (baseFlags & 0x442) == 0x42) || (baseFlags & 0x4000))
            return false;
        return (fit >> 7) & 1;
    }
    // Strict mode asks for base flag 0x400 only where the type has fit bit 0x200. Type 12 (0x351)
    // has it, so it passes the strict test only with 0x400 set; type 2 (0x1e9) is not held to
    // that. Flag 0x8000 refuses this kind in either mode.
    if ((strict && (fit & 0x200) && !(baseFlags & 0x400)) || (baseFlags & 0x8000))
        return false;
    return (fit >> 8) & 1;
}

// Holes in the table and types from 30 up both give TEXTSTRS, which codes 11 and 20 take as "add
// no label".
uint32_t ItemNameTypeText(unsigned type)
{
    static const uint32_t kText[30] = {TEXTSTRS, 34036, 931,  956,   948,   946,   950,   936,   940,   32224,
                                       960,      32222, 952,  TEXTSTRS, 911, 944,   942,   TEXTSTRS, TEXTSTRS, 923,
                                       938,      958,   TEXTSTRS, 32219, 32220, 954, 38863, 36382, 18450, 51773};
    return type < 30 ? kText[type] : TEXTSTRS;
}

// Splits the amount at 1000 and leaves out a zero part: 12345 encodes 12 and 345, 3000 encodes
// only 3, and 0 encodes a gold part of 0. The flag picks between two texts and matters only when
// both parts are present.
const uint16_t* ItemFormatGold(uint32_t amount, bool flag)
{
    const uint32_t platinum = amount / 1000, gold = amount % 1000;
    if (!platinum)
        return TextEncodeStringArgs(2498, kNum1, gold, 0u);
    if (gold)
        return TextEncodeStringArgs(flag ? 2500 : 2501, kNum1, platinum, kNum2, gold, 0u);
    return TextEncodeStringArgs(2499, kNum1, platinum, 0u);
}

// ---- Composer ---------------------------------------------------------------------------------

const uint16_t* ItemNameComposer::S(unsigned id)
{
    // Scratch buffers are handed out in a ring of eight, shared with the other methods that take
    // from m_scratch. A returned pointer holds its text until the eighth later take, so use it
    // soon and count the takes in between when adding calls.
    TArray<uint16_t>* buffer = &m_scratch[m_scratchAt++ & 7];
    return TextEncodeIntoNoArgs(buffer, id);
}

// Reports a word whose argument is out of range. The result is always true and callers here ignore
// it; they drop the word themselves and composing goes on.
bool ItemNameComposer::Bad(unsigned code, unsigned index)
{
    LogMsg(2, "ItemName: code %u argument %u out of range", code, index);
    return true;
}

// Null for an attribute out of range, which includes CHAR_ATTRIBS, the "none" value of
// m_attribRestrict. The result lives in the scratch ring.
const uint16_t* ItemNameComposer::Attr(unsigned attrib)
{
    if (attrib >= CHAR_ATTRIBS)
        return nullptr;
    return S(ConstAttribGetNameTextId(attrib));
}

const uint16_t* ItemNameComposer::Dmg(unsigned damage)
{
    if (damage >= CHAR_DAMAGE_TYPES)
        return nullptr;
    return S(ConstCharGetDamageName2(damage));
}

// Only records where the pending value will go and in which colour. Nothing is written until
// Flush, so the last call before it decides.
void ItemNameComposer::Frag(unsigned line, unsigned color)
{
    m_line = line;
    m_colorCurr = color;
}

// Adds one piece to the pending label; pieces are joined with text 2475, so several words of a
// group can each add a condition to the same line. A second coded text takes precedence over the
// number, and a negative number means there is none. A null coded text is allowed and leaves the
// number alone, or no argument at all.
void ItemNameComposer::Label(unsigned id, const uint16_t* coded, int number, const uint16_t* coded2)
{
    TArray<uint16_t>* piece = &m_scratch[m_scratchAt++ & 7];
    if (coded && coded2)
        IEnc(piece, id, kCoded1, coded, kCoded2, coded2);
    else if (coded && number >= 0)
        IEnc(piece, id, kCoded1, coded, kNum1, (unsigned)number);
    else if (coded)
        IEnc(piece, id, kCoded1, coded);
    else if (number >= 0)
        IEnc(piece, id, kNum1, (unsigned)number);
    else
        TextEncodeIntoNoArgs(piece, id);
    if (m_label.Count())
        IApp(&m_label, 2475);
    IAppCoded(&m_label, piece->Ptr());
}

// The flag goes with the label because Flush uses it to choose the label's colour.
void ItemNameComposer::LabelRequirement(unsigned attrib, unsigned level)
{
    Label(2473, Attr(attrib), (int)level);
    m_flags |= F_REQUIREMENT;
}

// The requirement's label; false (and no label) when the item names no requirement attribute.
bool ItemNameComposer::RequirementLabel()
{
    if (m_attribRestrict >= CHAR_ATTRIBS)
        return false;
    LabelRequirement(m_attribRestrict, m_attribLevel);
    return true;
}

// The Value methods fill the pending value only; Frag must name its section and Flush must write
// it.
void ItemNameComposer::ValueId(unsigned id)
{
    TextEncodeIntoNoArgs(&m_value, id);
}

void ItemNameComposer::ValueCodedNumber(unsigned id, const uint16_t* coded, uint32_t number)
{
    IEnc(&m_value, id, kCoded1, coded, kNum1, number);
}

// The sign lies in the chosen text, and the number is passed as its magnitude: 5 uses 2436, -5
// uses 2430 with 5, and the percent forms are 2437 and 2431.
void ItemNameComposer::ValueSigned(unsigned sid, int value, bool percent)
{
    const unsigned id = value >= 0 ? (percent ? 2437 : 2436) : (percent ? 2431 : 2430);
    ValueCodedNumber(id, S(sid), (uint32_t)std::abs(value));
}

// Writes the pending value, followed by its label, as one line of section m_line and then clears
// both. With no value it returns at once and keeps the label, so label words may come before the
// value word they belong to. It is therefore harmless to call after a method that has already
// flushed.
void ItemNameComposer::Flush()
{
    if (!m_value.Count())
        return;
    TArray<uint16_t>& section = m_section[m_line];
    if (section.Count())
        IApp(&section, 2);
    // Colour 2 is resolved here from the item flags, tested in this order, so 0x10 outranks the
    // others. F_ITEM_COLOR records that such a line was written, which later changes the wrapper
    // Name uses for a plain item.
    if (m_colorCurr == 2)
    {
        m_flags |= F_ITEM_COLOR;
        if (m_itemFlags & 0x10)
            m_colorCurr = (m_itemFlags & 0x10000000) ? 7 : 6;
        else if (m_itemFlags & 0x400000)
            m_colorCurr = 4;
        else if (m_itemFlags & 0x20000)
            m_colorCurr = 5;
        else
            m_colorCurr = 3;
    }
    // Entry 2 of s_colorText is TEXTSTRS, so this also catches a colour 2 that was not resolved
    // above.
    ASSERT(m_colorCurr < 9 && s_colorText[m_colorCurr] != TEXTSTRS);
    if (m_flags & F_COLORIZE)
        IApp(&section, s_colorText[m_colorCurr], kCoded1, m_value.Ptr());
    else
        IAppCoded(&section, m_value.Ptr());
    if (m_label.Count())
    {
        TArray<uint16_t>* wrapped = &m_scratch[m_scratchAt++ & 7];
        IEnc(wrapped, 2472, kCoded1, m_label.Ptr());
        // The label has its own colour, separate from the value's: 2369 when the caller set F_200
        // and the line carries a requirement, otherwise 2366.
        if (m_flags & F_COLORIZE)
            IApp(&section, (m_flags & F_200) && (m_flags & F_REQUIREMENT) ? 2369 : 2366, kCoded1, wrapped->Ptr());
        else
            IAppCoded(&section, wrapped->Ptr());
    }
    // The requirement mark belongs to one line only; left set, it would colour the labels of later
    // lines.
    m_flags &= ~F_REQUIREMENT;
    m_value.SetCount(0);
    m_label.SetCount(0);
}

// False when flag 0x10 is set without 0x10000000. Such an item keeps its bare base name, while its
// description lines are still built.
bool ItemNameComposer::AffixAllowed() const
{
    return !((m_itemFlags & 0x10) && !(m_itemFlags & 0x10000000));
}

// Replaces the suffix, including the modifier's own name that Group stored just before. It acts
// only for the word right after a suffix modifier, so callers may call it without testing the
// state.
void ItemNameComposer::SetSuffix(const uint16_t* coded)
{
    if (!(m_state & STATE_SUFFIX) || !AffixAllowed() || !coded)
        return;
    m_suffix.SetCount(0);
    IAppCoded(&m_suffix, coded);
}

// The composer is reused between calls, so each field that steers the text must return to its
// start value here or the last item would leak into this one. CHAR_ATTRIBS, CHAR_DAMAGE_TYPES and
// TEXTSTRS stand for "none". The scratch position may simply run on. The base name is kept as a
// pointer, so the caller's text must stay alive until Compose returns.
void ItemNameComposer::Reset(const ItemNameInput& in)
{
    m_baseName = in.baseName;
    m_itemFlags = in.itemFlags;
    m_type = in.type;
    m_arg = in.arg;
    m_flags = 0;
    m_attribRestrict = CHAR_ATTRIBS;
    m_attribLevel = 0;
    m_colorCurr = 1;
    m_damageType = CHAR_DAMAGE_TYPES;
    m_inscription = TEXTSTRS;
    m_line = 2;
    m_pendingNumber = m_pendingAttrib = 0;
    m_state = 0;
    m_label.SetCount(0);
    m_prefix.SetCount(0);
    m_value.SetCount(0);
    m_suffix.SetCount(0);
    for (TArray<uint16_t>& section : m_section)
        section.SetCount(0);
    if (in.callerFlags & ITEM_NAME_COLORIZE)
        m_flags |= F_COLORIZE;
    if (in.callerFlags & ITEM_NAME_FLAG_200)
        m_flags |= F_200;
    if (in.callerFlags & ITEM_NAME_ALWAYS_QUANTITY)
        m_flags |= F_QUANTITY;
    if (in.callerFlags & ITEM_NAME_NO_MODIFIERS)
        m_flags |= F_NO_MODIFIERS;
}

// Runs before the groups, so its lines come first in their sections, and so the flags and the
// attribute found here are ready for each word.
void ItemNameComposer::Header(const ItemNameInput& in)
{
    if ((in.callerFlags & ITEM_NAME_PRICE) && in.price)
        m_flags |= F_PRICE;
    if (in.callerFlags & ITEM_NAME_TYPE_LINE)
        m_flags |= F_TYPE_LINE;
    const uint32_t f = m_itemFlags;
    if (f & 0x800000)
    {
        Frag(1, 2);
        ValueId(2453);
        Flush();
    }
    // True when bit 27 is set and bit 26 is clear, that is 0x8000000 without 0x4000000.
    if (((f >> 26) & 3) == 2)
    {
        Frag(2, 2);
        ValueId(55327);
        Flush();
    }
    if ((f & 0x2) && (f & 0x4000) && m_type != 0)
    {
        Frag(2, 1);
        ValueId(70534);
        Flush();
    }
    if (in.callerFlags & ITEM_NAME_TYPE_LABEL)
    {
        unsigned id = 0;
        if (m_type == 0 || m_type == 17)
            id = 2461;
        else if (m_type == 8)
            id = 2454;
        else if (m_type == 21)
            id = 2460;
        else if (m_type == 11)
            id = (f & 0x20) ? 2458 : ((f & 0x20100) ? 0 : 2457);
        if (id)
        {
            Frag(0, 1);
            ValueId(id);
            Flush();
        }
    }
    // Compose then skips all groups for this type; only lines from Header and Trailer remain.
    if (m_type == 17)
        m_flags |= F_SKIP_CODES;
    if ((f & 0x200000) && m_type != 5)
    {
        Frag(2, 0);
        ValueId(m_type == 32 ? 2451 : 2452);
        Flush();
    }
    // Code 633 carries an attribute and level that other codes print as their requirement. Reading
    // it ahead lets it stand anywhere in the list; if there are several, the last one wins.
    for (unsigned at = 0; at < in.codeCount && in.codes[at] != ITEM_CODE_TERMINATOR; ++at)
        if (ICode(in.codes[at]) == 633)
        {
            m_attribLevel = IA2(in.codes[at]);
            m_attribRestrict = IA1(in.codes[at]);
        }
}

// Writes one complete line, flush included. With a damage type known from code 587 the text names
// it, and it takes the item's colour if a prefix supplied that type. TEXTSTRS as textId means no
// requirement; otherwise the level comes from code 633.
void ItemNameComposer::DamageLine(unsigned min, unsigned max, unsigned textId)
{
    if (m_damageType >= CHAR_DAMAGE_TYPES)
    {
        IEnc(&m_value, 2440, kCoded1, S(2382), kNum1, min, kNum2, max);
        Frag(0, 1);
    }
    else
    {
        IEnc(&m_value, 2441, kCoded1, S(2382), kCoded2, Dmg(m_damageType), kNum1, min, kNum2, max);
        Frag(0, (m_flags & F_DAMAGE_PREFIX) ? 2 : 1);
    }
    if (textId != TEXTSTRS)
    {
        Label(2473, S(textId), (int)m_attribLevel);
        m_flags |= F_REQUIREMENT;
    }
    Flush();
}

// Sets up a skill's description as the pending value, and its name as the suffix when a suffix
// modifier came just before. An unknown skill is logged and leaves nothing pending. The caller's
// group still has to flush.
void ItemNameComposer::SkillLine(unsigned skill, unsigned level)
{
    const ConstSkillData* row = skill < SKILLS ? ConstSkillGetData(skill) : nullptr;
    if (!row)
    {
        Bad(600, skill);
        return;
    }
    if (m_state & STATE_SUFFIX)
    {
        TArray<uint16_t>* s = &m_scratch[m_scratchAt++ & 7];
        if (level >= 1 && level <= 3)
            IEnc(s, 2443, kCoded1, S(row->name), kCoded2, S(s_skillUpgrade[level]));
        else
            IEnc(s, 8, kCoded1, S(row->name));
        SetSuffix(s->Ptr());
    }
    if (row->flags & 0x10000)
        Label(2481);
    else if (row->flags & 0x20000)
        Label(2482);
    // Maps level 1, 2 and 3 to ranks 0, 8 and 15, at which the skill's number is worked out
    // between its two scale values. The mask keeps the index inside the table.
    static const uint32_t kRank[4] = {0, 0, 8, 15};
    const int32_t number = ConstSkillScale(kRank[level & 3], row->scale0, row->scale15);
    TArray<uint16_t>* desc = &m_scratch[m_scratchAt++ & 7];
    IEnc(desc, row->description, kNum1, (unsigned)number);
    IEnc(&m_value, 8, kCoded1, desc->Ptr());
    Frag(1, 2);
}

// Prints a bonus that depends on the item type. With number 5, type 4 shows 5, type 7 shows 15 and
// type 19 shows 10; a type not listed shows 15, 10 and 5 on three labelled lines.
void ItemNameComposer::TripleLine(unsigned textId, uint32_t number, const uint16_t* extra)
{
    // Each labelled line takes two scratch buffers, one in Label and one in Flush, while extra
    // itself may sit in the ring. Three lines are within its reach; a fifth would read a buffer
    // already reused.
    auto one = [&](uint32_t n, unsigned label)
    {
        if (extra)
            IEnc(&m_value, 53729, kCoded1, extra, kNum1, n);
        else
            IEnc(&m_value, 2436, kCoded1, S(textId), kNum1, n);
        if (label)
            Label(label);
        Frag(1, 2);
        Flush();
    };
    switch (m_type)
    {
    case 4: case 13: case 16: one(number, 0); break;
    case 7: one(number * 3, 0); break;
    case 19: one(number * 2, 0); break;
    default:
        one(number * 3, 51815);
        one(number * 2, 51816);
        one(number, 51817);
    }
}

// Turns one word into pending text. Most cases set a value, a label or both and leave the flush to
// Group, so a word that only adds a label joins the value of another word in its group. Cases that
// print several lines flush each one themselves. An argument out of range is logged and the word
// dropped.
void ItemNameComposer::Word(const uint32_t* words, unsigned at, unsigned count)
{
    const uint32_t w = words[at];
    const unsigned code = ICode(w), a1 = IA1(w), a2 = IA2(w), v = IV(w);
    switch (code)
    {
    case 1:
    case 14:
        if (a1 >= CHAR_ATTRIBS)
        {
            Bad(code, a1);
            break;
        }
        Label(code == 1 ? 2473 : 2483, Attr(a1), (int)a2);
        m_flags |= F_REQUIREMENT;
        break;
    case 3: Label(2477); break;
    case 4: Label(2480); break;
    case 9: Label(2484); break;
    case 10: Label(2496); break;
    case 12: Label(2489); break;
    case 13: Label(2495); break;
    case 17: Label(2490); break;
    case 18: Label(52062); break;
    case 19: Label(52064); break;
    // Here a damage type out of range is not an error: text 3 stands in for the name.
    case 5: Label(2476, a1 < CHAR_DAMAGE_TYPES ? Dmg(a1) : S(3)); break;
    case 6:
        // The top two bits choose the form: 2 makes a requirement label for another value,
        // anything else makes a line of its own.
        if ((w >> 30) == 2)
        {
            Label(2473, S(2390), (int)a1);
            m_flags |= F_REQUIREMENT;
        }
        else
        {
            ValueCodedNumber(2474, S(2389), a1);
            Frag(2, 0);
        }
        break;
    case 8:
        if (a1 >= CHAR_KINDS)
        {
            Bad(code, a1);
            break;
        }
        Label(2479, S(ConstCharGetKindName(a1)));
        m_pendingNumber = a1;
        break;
    case 11:
    case 20:
        if (ItemNameTypeText(a1) != TEXTSTRS)
        {
            Label(code == 11 ? 52124 : 52125, S(ItemNameTypeText(a1)));
            m_flags |= F_REQUIREMENT;
        }
        break;
    case 15: Label(27726, nullptr, (int)a1); break;
    case 16: Label(31874, nullptr, (int)a1); break;
    case 513: case 514:
        Label(code == 513 ? 2484 : 2485);
        IEnc(&m_value, 2430, kCoded1, S(2372), kNum1, a2);
        Frag(1, 2);
        break;
    case 515: case 516:
        IEnc(&m_value, 2431, kCoded1, S(code == 515 ? 2374 : 2375), kNum1, 100u);
        Frag(1, 2);
        break;
    case 517: case 518:
        IEnc(&m_value, 2431, kCoded1, S(code == 517 ? 2379 : 2380), kNum1, a2);
        Frag(1, 2);
        break;
    case 519:
        Label(2439, S(2376), (int)a1);
        IEnc(&m_value, 2430, kCoded1, S(56143), kNum1, a2);
        Frag(1, 2);
        break;
    case 520: case 521: case 522:
        Label(code == 520 ? 2487 : code == 521 ? 2488 : 2490);
        IEnc(&m_value, 2430, kCoded1, S(56143), kNum1, a2);
        Frag(1, 2);
        break;
    case 523: case 524: case 525: case 526:
    {
        static const unsigned kS[4] = {2383, 2385, 2386, 2387};
        IEnc(&m_value, 2430, kCoded1, S(kS[code - 523]), kNum1, a2);
        Frag(1, 2);
        break;
    }
    // The amount is a signed 10-bit field, so a1 = 0x3FB prints as minus 5. Code 641 also adds the
    // requirement found by Header, if there is one.
    case 527: case 641: case 619:
        ValueSigned(code == 619 ? 56143 : 2372, ISigned10(a1), false);
        Frag(1, 2);
        if (code == 641)
            RequirementLabel();
        break;
    case 528:
        ValueCodedNumber(2436, S(2372), a2);
        Frag(1, 2);
        break;
    case 529:
        if (a1 >= CHAR_DAMAGE_TYPES)
        {
            Bad(code, a1);
            break;
        }
        Label(2476, Dmg(a1));
        ValueCodedNumber(2436, S(2372), a2);
        Frag(1, 2);
        break;
    case 530: case 531: case 533: case 534: case 535: case 536: case 537: case 540:
    {
        // The ranges work because 532 has its own case: up to 531 means 530 or 531, and up to 534
        // means 533 or 534.
        const unsigned id = code <= 531 ? 2477 : code <= 534 ? 2480 : code == 535 ? 2484 : code == 536 ? 2485
                            : code == 537 ? 2487 : 2488;
        Label(id);
        ValueCodedNumber(2436, S(2372), a2);
        Frag(1, 2);
        break;
    }
    case 532:
        if (a1 >= CHAR_KINDS)
        {
            Bad(code, a1);
            break;
        }
        Label(2479, S(ConstCharGetKindName(a1)));
        ValueCodedNumber(2436, S(2372), a2);
        Frag(1, 2);
        break;
    case 538: case 539:
        Label(code == 538 ? 2492 : 2491, S(2386), (int)a1);
        ValueCodedNumber(2436, S(2372), a2);
        Frag(1, 2);
        break;
    case 541:
        ValueCodedNumber(2437, S(2374), a1);
        Frag(1, 2);
        break;
    case 542: case 543:
    {
        const uint16_t* attr = Attr(a1);
        if (!attr)
        {
            Bad(code, a1);
            break;
        }
        Label(code == 542 ? 2482 : 2481);
        ValueCodedNumber(2436, attr, a2);
        Frag(1, 2);
        if (m_state & STATE_SUFFIX)
        {
            TArray<uint16_t>* s = &m_scratch[m_scratchAt++ & 7];
            if (a2 >= 1 && a2 <= 3)
                IEnc(s, 2443, kCoded1, Attr(a1), kCoded2, S(s_skillUpgrade[a2]));
            else
                IEnc(s, 8, kCoded1, Attr(a1));
            SetSuffix(s->Ptr());
        }
        break;
    }
    case 544:
        Label(2439, S(2376), (int)a1);
        IEnc(&m_value, 2432, kCoded1, S(2375));
        Frag(1, 2);
        break;
    // These two codes hold the attribute in a2 and the number in a1, the reverse of 542 and 543.
    case 545: case 569:
    {
        const uint16_t* attr = Attr(a2);
        if (!attr)
        {
            Bad(code, a2);
            break;
        }
        Label(2439, S(2376), (int)a1);
        IEnc(&m_value, 2433, kCoded1, S(code == 545 ? 2375 : 2392), kCoded2, attr);
        Frag(1, 2);
        break;
    }
    // a1 is the signed amount, and a2 only selects the suffix text. A kind out of range just
    // leaves the suffix as it is, with no log entry.
    case 546: case 548:
        ValueSigned(2382, ISigned10(a1), code == 548);
        Frag(1, 2);
        if ((m_state & STATE_SUFFIX) && a2 < CHAR_KINDS)
            SetSuffix(S(ConstCharGetKindSlayingName(a2)));
        break;
    case 547:
        ValueCodedNumber(2437, S(2380), a2);
        Frag(1, 2);
        break;
    case 549: case 550: case 553: case 554:
        Label(code == 549 ? 2478 : code == 550 ? 2487 : code == 553 ? 2488 : 2490);
        ValueCodedNumber(2437, S(2380), a2);
        Frag(1, 2);
        break;
    case 551: case 552:
        Label(code == 551 ? 2492 : 2491, S(2386), (int)a1);
        ValueCodedNumber(2437, S(2380), a2);
        Frag(1, 2);
        break;
    case 555:
        IEnc(&m_value, 2466, kNum1, a2);
        Frag(1, 2);
        break;
    case 556: case 613:
        ValueSigned(2071, ISigned10(a1), false);
        code == 556 ? Frag(0, 1) : Frag(1, 2);
        break;
    case 557:
        ValueCodedNumber(2436, S(2383), a2);
        Frag(1, 2);
        break;
    case 558: case 563: case 565:
        ValueSigned(code == 558 ? 2072 : code == 563 ? 2069 : 2070, ISigned10(a1), false);
        Frag(1, 2);
        break;
    case 649:
        // Sign extension over the full 18-bit payload: 0x3FFFF becomes -1.
        ValueSigned(2069, (v & 0x20000) ? (int)v - 0x40000 : (int)v, false);
        Frag(1, 2);
        break;
    case 559: case 562:
        Label(code == 559 ? 2487 : 2488);
        ValueCodedNumber(2436, S(2383), a2);
        Frag(1, 2);
        break;
    case 566: case 567: case 568:
        Label(code == 566 ? 2487 : code == 567 ? 2488 : 2490);
        ValueCodedNumber(2436, S(2386), a1);
        Frag(1, 2);
        break;
    case 560: case 561:
        Label(code == 560 ? 2492 : 2491, S(2386), (int)a1);
        ValueCodedNumber(2436, S(2383), a2);
        Frag(1, 2);
        break;
    case 564:
        ValueCodedNumber(2436, S(2386), a1);
        Frag(1, 2);
        break;
    case 570:
        Label(2439, S(2376), (int)a1);
        IEnc(&m_value, 2432, kCoded1, S(2392));
        // a2 equal to 1 moves the line up to the first section in the plain colour.
        a2 == 1 ? Frag(0, 1) : Frag(1, 2);
        break;
    case 642: case 640:
        Label(2439, S(2376), (int)a1);
        // The attribute comes from code 633 by way of Header; without one, a text that needs no
        // attribute is used.
        if (m_attribRestrict < CHAR_ATTRIBS)
            IEnc(&m_value, 2433, kCoded1, S(code == 642 ? 2392 : 2375), kCoded2, Attr(m_attribRestrict));
        else
            IEnc(&m_value, 56260, kCoded1, S(code == 642 ? 2392 : 2375));
        Frag(1, 2);
        break;
    case 571: case 602:
        Label(2439, S(2376), (int)a2);
        ValueId(code == 571 ? 2465 : 2467);
        Frag(1, 2);
        break;
    case 575:
        Label(2439, S(2376), (int)a1);
        ValueCodedNumber(2437, S(2373), a2);
        Frag(1, 2);
        break;
    // The scan applies the same two skip tests as Group, so a later word that Group would pass
    // over does not suppress this one.
    case 572:
        // Only the group's last code-572 word is shown.
        for (unsigned later = at + 1; later < count; ++later)
            if (ICode(words[later]) == 572 && (words[later] >> 30) != 3 && !(words[later] & 0x40000))
                return;
        ValueCodedNumber(2438, S(2372), a1);
        Frag(0, 1);
        break;
    case 573:
        // With m_arg set, a single value is shown, that many twentieths of the way from a2 to a1:
        // a2 = 3, a1 = 16 and m_arg = 5 give 3 + 65 / 20 = 6. Multiplying before dividing keeps
        // the precision, and the int casts let a1 be below a2. With m_arg zero the full range is
        // shown.
        if (m_arg)
            ValueCodedNumber(2438, S(2372), (uint32_t)((int)a2 + ((int)a1 - (int)a2) * (int)m_arg / 20));
        else
            IEnc(&m_value, 2440, kCoded1, S(2372), kNum1, a2, kNum2, a1);
        Frag(0, 1);
        Label(51163);
        break;
    case 574:
        ValueCodedNumber(2437, S(2373), a2);
        Frag(1, 2);
        break;
    case 577:
    {
        const uint16_t* attr = Attr(a1);
        if (!attr)
        {
            Bad(code, a1);
            break;
        }
        Label(2497, nullptr, (int)a2);
        ValueCodedNumber(2436, attr, 1);
        Frag(1, 2);
        SetSuffix(Attr(a1));
        break;
    }
    // Needs code 579 earlier in the list, which supplies the attribute and the number; this word
    // carries only the skill.
    case 578:
    {
        const ConstSkillData* row = v < SKILLS ? ConstSkillGetData(v) : nullptr;
        const uint16_t* attr = Attr(m_pendingAttrib);
        if (!row || !attr)
        {
            Bad(code, v);
            break;
        }
        Label(2494, S(row->name));
        ValueCodedNumber(2436, attr, m_pendingNumber);
        Frag(1, 2);
        if (m_state & STATE_SUFFIX)
        {
            TArray<uint16_t>* s = &m_scratch[m_scratchAt++ & 7];
            IEnc(s, 8, kCoded1, S(row->name));
            SetSuffix(s->Ptr());
        }
        break;
    }
    // Prints nothing. The two values wait in members that are cleared per item, not per group, and
    // codes 8 and 600 also write m_pendingNumber.
    case 579:
        m_pendingNumber = a2;
        m_pendingAttrib = a1;
        break;
    case 580:
        IEnc(&m_value, 2464, kNum1, a1);
        Frag(0, 1);
        break;
    case 581:
        ValueCodedNumber(2438, S(2377), v);
        Frag(1, 0);
        break;
    case 582: case 583:
    {
        const ConstSkillData* row = v < SKILLS ? ConstSkillGetData(v) : nullptr;
        if (!row)
        {
            Bad(code, v);
            break;
        }
        Label(2481);
        IEnc(&m_value, code == 582 ? 2468 : 2471, kCoded1, S(row->name));
        Frag(1, 2);
        break;
    }
    // As with 572, only the last shown word of this code in the group counts. a2 is the lower end
    // and a1 the upper.
    case 584:
        for (unsigned later = at + 1; later < count; ++later)
            if (ICode(words[later]) == 584 && (words[later] >> 30) != 3 && !(words[later] & 0x40000))
                return;
        if (m_damageType >= CHAR_DAMAGE_TYPES)
        {
            IEnc(&m_value, 2440, kCoded1, S(2382), kNum1, a2, kNum2, a1);
            Frag(0, 1);
        }
        else
        {
            IEnc(&m_value, 2441, kCoded1, S(2382), kCoded2, Dmg(m_damageType), kNum1, a2, kNum2, a1);
            Frag(0, (m_flags & F_DAMAGE_PREFIX) ? 2 : 1);
        }
        break;
    case 585:
        // The field is stored with 100 added: 125 prints as 25.
        ValueCodedNumber(2437, S(2380), a1 - 100);
        Frag(1, 1);
        break;
    case 587:
        if (a1 >= CHAR_DAMAGE_TYPES)
        {
            Bad(code, a1);
            break;
        }
        // Remembered for the damage lines of codes 584 and 634, so this word has to come before
        // them to be named there.
        m_damageType = a1;
        // Right after a prefix modifier, the damage name replaces the modifier's own name as
        // prefix.
        if ((m_state & STATE_PREFIX) && AffixAllowed())
        {
            m_prefix.SetCount(0);
            IAppCoded(&m_prefix, S(ConstCharGetDamageName(a1)));
            m_flags |= F_DAMAGE_PREFIX;
        }
        if (m_type == 8)
        {
            IEnc(&m_value, 2443, kCoded1, S(2380), kCoded2, Dmg(a1));
            Frag(1, 2);
        }
        break;
    case 589:
    {
        if (a1 >= ITEM_COLORS)
        {
            Bad(code, a1);
            break;
        }
        // Colour 0 means no colour: no line, no suffix and no F_COLOR_CODE.
        if (a1 == 0)
            break;
        const uint16_t* colorName = S(ConstItemGetColor(a1));
        if (a1 == 1)
        {
            IEnc(&m_value, 2442, kCoded1, S(2378), kCoded2, colorName);
            Frag(0, 1);
        }
        // The colour names the item only when no suffix modifier has: a dyed item keeps its suffix.
        if (!m_suffix.Count() && AffixAllowed() && !(m_flags & F_NO_MODIFIERS))
        {
            TArray<uint16_t>* s = &m_scratch[m_scratchAt++ & 7];
            IEnc(s, 8, kCoded1, S(ConstItemGetColor(a1)));
            IAppCoded(&m_suffix, s->Ptr());
        }
        // Makes Name pick the other template of each suffix pair, for example 2356 instead of
        // 2355. It is set even when the suffix itself came from a modifier.
        m_flags |= F_COLOR_CODE;
        break;
    }
    case 593:
        ValueCodedNumber(2438, S(2384), a2);
        Frag(1, 2);
        break;
    case 594:
        ValueCodedNumber(2438, S(2388), a1);
        Frag(1, 2);
        break;
    case 596:
        ValueCodedNumber(2439, S(2391), a2);
        Frag(1, 2);
        break;
    // If a code 601 follows in the group, this word only stores the skill and leaves the drawing
    // to it. Otherwise the skill is shown at level 1.
    case 600:
        for (unsigned later = at + 1; later < count; ++later)
            if (ICode(words[later]) == 601)
            {
                m_pendingNumber = v;
                return;
            }
        SkillLine(v, 1);
        break;
    case 601:
        // The payload counts from zero, so 0, 1 and 2 mean levels 1, 2 and 3, and anything higher
        // is held at 3.
        SkillLine(m_pendingNumber, v + 1 > 3 ? 3 : v + 1);
        break;
    case 638:
        // Skill and level share one payload: the low 16 bits are the skill, the next two the level
        // less one. 0x10025 is skill 37 at level 2.
        SkillLine(v & 0xFFFF, ((v >> 16) & 3) + 1 > 3 ? 3 : ((v >> 16) & 3) + 1);
        break;
    case 603:
    {
        const uint32_t text = ItemTypeGetTextId(a1);
        if (text == TEXTSTRS)
            break;
        if (m_type == 8 && (m_itemFlags & 0x4000000))
        {
            TArray<uint16_t>* s = &m_scratch[m_scratchAt++ & 7];
            IEnc(s, 37404, kCoded1, S(text));
            IEnc(&m_value, 56363, kCoded1, s->Ptr());
        }
        else
            IEnc(&m_value, 37404, kCoded1, S(text));
        Frag(2, 0);
        break;
    }
    case 606:
        if (!(m_flags & F_TYPE_LINE))
            break;
        if (a1 + 3 >= 18)
        {
            Bad(code, a1);
            break;
        }
        if (s_noteList[a1 + 3] != TEXTSTRS)
        {
            ValueId(s_noteList[a1 + 3]);
            Frag(2, 0);
        }
        break;
    case 607: case 608:
        ValueId(code == 607 ? 2470 : 2469);
        Frag(1, 2);
        break;
    case 609:
        if (m_type != 5)
            break;
        if (a1 + 13 >= 18)
        {
            Bad(code, a1);
            break;
        }
        IEnc(&m_value, 69415, kCoded1, S(s_noteList[a1 + 13]));
        Frag(2, 0);
        break;
    case 610:
        ValueId(2505);
        Frag(1, 1);
        break;
    case 611:
        if (a1 >= 18)
        {
            Bad(code, a1);
            break;
        }
        if (s_noteList[a1] != TEXTSTRS)
        {
            ValueId(s_noteList[a1]);
            Frag(2, 0);
        }
        break;
    // The argument roles are split: a2 selects the note and a1 is the number printed in it.
    case 615:
        if (a2 + 2 >= 18)
        {
            Bad(code, a2);
            break;
        }
        if (s_noteList[a2 + 2] != TEXTSTRS)
        {
            IEnc(&m_value, s_noteList[a2 + 2], kNum1, a1);
            Frag(2, 1);
        }
        break;
    case 620: TripleLine(2383, a2, nullptr); break;
    case 621: TripleLine(2386, a1, nullptr); break;
    case 629: case 646:
        if (a2 >= CHAR_DAMAGE_TYPES)
        {
            Bad(code, a2);
            break;
        }
        TripleLine(0, a1, Dmg(a2));
        break;
    case 622: case 623: case 626:
    {
        static const unsigned kN[3][3] = {{1, 3, 5}, {1, 2, 3}, {1, 3, 5}};
        const unsigned row = code == 622 ? 0 : code == 623 ? 1 : 2;
        const unsigned label = code == 622 ? 27726 : code == 623 ? 31874 : 52063;
        // One line per step, with the same amount and a different number in the label. The flush
        // inside the loop is what separates them; a label left pending by an earlier word joins
        // only the first line.
        for (unsigned n : kN[row])
        {
            ValueCodedNumber(2436, S(2372), a1);
            Label(label, nullptr, (int)n);
            Frag(1, 2);
            Flush();
        }
        break;
    }
    case 624:
        for (unsigned t : {2094u, 2096u, 2100u, 2102u})
        {
            ValueCodedNumber(2436, S(2372), a1);
            Label(2473, S(t), (int)a2);
            Frag(1, 2);
            Flush();
        }
        break;
    case 625:
        for (unsigned n = 1; n <= 4; ++n)
        {
            ValueCodedNumber(2436, S(2372), a1);
            Label(52126, S(ItemNameTypeText(a2)), (int)n);
            Frag(1, 2);
            Flush();
        }
        break;
    case 627:
        for (unsigned n : {80u, 60u, 40u, 20u})
        {
            ValueCodedNumber(2436, S(2372), a1);
            Label(2491, S(2386), (int)n);
            Frag(1, 2);
            Flush();
        }
        break;
    case 628:
        Label(53730);
        ValueCodedNumber(2436, S(2372), a1);
        Frag(1, 2);
        break;
    case 631: case 645:
        // CHAR_CONDITIONS itself is a valid "none", hence the wider test before logging.
        if (a1 >= CHAR_CONDITIONS || (code == 631 && a2 >= CHAR_CONDITIONS))
        {
            // 9 (no condition) shows nothing; beyond it the word is bad.
            if (a1 > CHAR_CONDITIONS || (code == 631 && a2 > CHAR_CONDITIONS))
                Bad(code, a1);
            break;
        }
        // Code 631 makes two lines: a2 is flushed here, and a1 stays pending for the end of the
        // group.
        if (code == 631)
        {
            Label(2482);
            IEnc(&m_value, 2471, kCoded1, S(ConstCharGetConditionName(a2)));
            Frag(1, 2);
            Flush();
        }
        Label(code == 631 ? 2482 : 2481);
        IEnc(&m_value, 2471, kCoded1, S(ConstCharGetConditionName(a1)));
        Frag(1, 2);
        break;
    case 632:
        if (v >= ITEM_DESCRIPTIONS)
        {
            Bad(code, v);
            break;
        }
        ValueId(ConstItemGetDescription(v));
        Frag(2, 0);
        break;
    case 634:
    {
        // One row for each restriction value from 45 to 50, listing the attribute texts that each
        // get a damage line. Zeros pad the shorter rows and are skipped, so 46 prints four lines.
        static const unsigned kGroups[6][5] = {{2104, 2078, 2092, 2098, 2146}, {2078, 2080, 2082, 2084, 0},
                                               {2092, 2086, 2090, 2088, 0},    {2098, 2094, 2096, 2100, 2102},
                                               {2104, 2106, 2110, 2108, 0},    {2144, 2148, 2150, 2146, 0}};
        if (m_attribRestrict >= 45 && m_attribRestrict <= 50)
        {
            for (unsigned t : kGroups[m_attribRestrict - 45])
                if (t)
                    DamageLine(a2, a1, t);
        }
        else if (m_attribRestrict < CHAR_ATTRIBS)
            DamageLine(a2, a1, ConstAttribGetNameTextId(m_attribRestrict));
        else
            DamageLine(a2, a1, TEXTSTRS);
        // Later damage lines of this item go back to the plain colour.
        m_flags &= ~F_DAMAGE_PREFIX;
        break;
    }
    case 635:
        ValueCodedNumber(2438, S(2372), a1);
        Frag(0, 1);
        RequirementLabel();
        break;
    case 637:
        ValueSigned(2069, ISigned10(a1), false);
        Frag(0, 1);
        RequirementLabel();
        break;
    case 636:
        // Restriction 45 repeats the line for the same five texts as the first row of kGroups, so
        // the two lists need to change together.
        if (m_attribRestrict == 45)
        {
            for (unsigned t : {2104u, 2078u, 2092u, 2098u, 2146u})
            {
                ValueSigned(2071, ISigned10(a1), false);
                Frag(0, 1);
                Label(2473, S(t), (int)m_attribLevel);
                m_flags |= F_REQUIREMENT;
                Flush();
            }
            break;
        }
        ValueSigned(2071, ISigned10(a1), false);
        Frag(0, 1);
        RequirementLabel();
        break;
    case 639:
        ValueCodedNumber(2430, S(56143), a1);
        Frag(1, 2);
        break;
    case 643: case 644:
        if (code == 643)
            Label(2439, S(2376), (int)a1);
        else
            Label(2481);
        // Code 643 always adds 1 and uses a1 in its label, while 644 takes the amount from a2.
        ValueCodedNumber(2436, m_attribRestrict < CHAR_ATTRIBS ? Attr(m_attribRestrict) : S(56454),
                         code == 643 ? 1 : a2);
        Frag(1, 2);
        break;
    case 650:
    {
        // Parallel arrays: the attribute at a position in kLines takes the suffix at the same
        // position in kSuffix, so a1 = 12 gives 79279. An attribute not listed prints nothing.
        static const unsigned kLines[10] = {0, 6, 12, 16, 17, 23, 35, 36, 40, 44};
        static const unsigned kSuffix[10] = {79276, 79277, 79279, 79278, 79280, 79281, 79282, 79283, 79284, 79285};
        for (unsigned i = 0; i < 10; ++i)
            if (kLines[i] == a1)
            {
                SetSuffix(S(kSuffix[i]));
                Label(79272);
                ValueCodedNumber(2438, Attr(a1), a2);
                Frag(1, 2);
                break;
            }
        break;
    }
    // Codes without a case are passed over silently, among them 633, which Header has already
    // read.
    default:
        break;
    }
}

// Handles the words that form one unit and flushes once at the end, so their labels and value meet
// on one line. Codes 7 and 595 announce a modifier and are dealt with here; other shown words go
// to Word.
void ItemNameComposer::Group(const uint32_t* words, unsigned count)
{
    for (unsigned at = 0; at < count; ++at)
    {
        const uint32_t w = words[at];
        const unsigned state = m_state;
        // Words marked as hidden are passed over before the state is touched, so a modifier
        // announced earlier still applies to the next shown word.
        if ((w >> 30) == 3 || (w & 0x40000))
            continue;
        const unsigned code = ICode(w);
        if (code == 7 || code == 595)
        {
            if (m_flags & F_NO_MODIFIERS)
            {
                ++at; // the word that the modifier names goes too
                continue;
            }
            // Payload layout: bit 0 chooses suffix over prefix, bits 1 to 16 are the attribute,
            // and bit 17 marks an inscription and outranks bit 0. A payload of 0x2B is attribute
            // 21 as a suffix.
            const unsigned attribute = (w >> 1) & 0xFFFF;
            if (attribute >= ITEM_ATTRIBUTES)
            {
                Bad(code, attribute);
                continue;
            }
            const uint32_t text = ConstItemGetAttributeName(attribute);
            if (w & 0x20000)
            {
                m_state = STATE_INSCRIPTION;
                // The first modifier of each kind gives the name; the flag blocks later ones, even
                // if the first supplied no text. Type 8 gets no line here, because Name uses the
                // inscription as its whole name.
                if (!(m_flags & F_INSCRIPTION))
                {
                    m_inscription = text;
                    if (m_type != 8 && text != TEXTSTRS)
                    {
                        IEnc(&m_value, 56261, kCoded1, S(text));
                        Frag(1, 2);
                        Flush();
                    }
                }
                m_flags |= F_INSCRIPTION;
            }
            else if (w & 1)
            {
                m_state = STATE_SUFFIX;
                if (!(m_flags & F_SUFFIX) && !m_suffix.Count() && AffixAllowed() && text != TEXTSTRS)
                    IAppCoded(&m_suffix, S(text));
                m_flags |= F_SUFFIX;
            }
            else
            {
                m_state = STATE_PREFIX;
                if (!(m_flags & F_PREFIX) && !m_prefix.Count() && AffixAllowed() && text != TEXTSTRS)
                    IAppCoded(&m_prefix, S(text));
                m_flags |= F_PREFIX;
            }
            continue;
        }
        Word(words, at, count);
        if (state == m_state)
            m_state = 0; // the modifier's state lasts one word
    }
    Flush();
    // A modifier that is the last word of its group has no effect on the next group.
    m_state = 0;
}

// Runs after the groups so that these lines end the last section, in the order value, price, type
// line.
void ItemNameComposer::Trailer(const ItemNameInput& in)
{
    if ((in.callerFlags & ITEM_NAME_VALUE_LINE) && in.value && m_type != 20 && m_type != 3 && (m_itemFlags & 0x1))
    {
        Frag(2, 0);
        IEnc(&m_value, 2442, kCoded1, S(2393), kCoded2, ItemFormatGold(in.quantity * in.value, true));
        Flush();
    }
    if (m_flags & F_PRICE)
    {
        Frag(2, 8);
        IEnc(&m_value, 2442, kCoded1, S(71728), kCoded2, ItemFormatGold(in.price, true));
        Flush();
    }
    if (m_flags & F_TYPE_LINE)
    {
        unsigned id = 0;
        switch (m_type)
        {
        case 0: case 17: id = 2462; break;
        case 8: id = 2455; break;
        case 10: id = 2456; break;
        case 14: id = 2459; break;
        case 31: id = 2463; break;
        case 33: id = 771; break;
        case 34: id = 770; break;
        default: break;
        }
        if (id)
        {
            Frag(2, 0);
            ValueId(id);
            Flush();
        }
    }
}

// Called once per requested output, with the affixes and flags the groups left behind. q above 1,
// or F_QUANTITY, chooses the templates with a number in them, so the single-unit name still shows
// a 1 when F_QUANTITY is set.
void ItemNameComposer::Name(TArray<uint16_t>* out, unsigned q)
{
    ASSERT(m_baseName);
    TArray<uint16_t>& name = *out;
    name.SetCount(0);
    // An inscription item is named by its inscription alone: base name, affixes, quantity and
    // colour are all skipped, and only the price mark can follow.
    if (m_type == 8 && m_inscription != TEXTSTRS)
    {
        IEnc(&name, 56261, kCoded1, S(m_inscription));
        if (m_flags & F_PRICE)
            IApp(&name, 71729);
        return;
    }
    const bool prefix = m_prefix.Count() != 0, suffix = m_suffix.Count() != 0;
    const bool color = (m_flags & F_COLOR_CODE) != 0;
    if (q > 1 || (m_flags & F_QUANTITY))
    {
        // The base name is the first coded argument. A prefix takes the second, and a suffix takes
        // the third next to a prefix but the second on its own, so each combination has its own
        // template.
        if (prefix && suffix)
            IEnc(&name, color ? 2360 : 2359, kNum1, q, kCoded1, m_baseName, kCoded2, m_prefix.Ptr(), kCoded3,
                 m_suffix.Ptr());
        else if (prefix)
            IEnc(&name, 2358, kNum1, q, kCoded1, m_baseName, kCoded2, m_prefix.Ptr());
        else if (suffix)
            IEnc(&name, color ? 2362 : 2361, kNum1, q, kCoded1, m_baseName, kCoded2, m_suffix.Ptr());
        else
            IEnc(&name, 2357, kNum1, q, kCoded1, m_baseName);
    }
    else if (prefix && suffix)
        IEnc(&name, color ? 2354 : 2353, kCoded1, m_baseName, kCoded2, m_prefix.Ptr(), kCoded3, m_suffix.Ptr());
    else if (prefix)
        IEnc(&name, 2352, kCoded1, m_baseName, kCoded2, m_prefix.Ptr());
    else if (suffix)
        IEnc(&name, color ? 2356 : 2355, kCoded1, m_baseName, kCoded2, m_suffix.Ptr());
    else
        IAppCoded(&name, m_baseName);
    if (m_flags & F_COLORIZE)
    {
        unsigned wrap;
        if (m_itemFlags & 0x10)
            wrap = (m_itemFlags & 0x10000000) ? 65820 : 2371;
        else if (m_itemFlags & 0x20000)
            wrap = 2368;
        else if (m_itemFlags & 0x400000)
            wrap = 2370;
        else
            wrap = (m_flags & F_ITEM_COLOR) ? 2367 : 2365;
        // Encoding replaces the content of name, so the text to be wrapped must first move to a
        // buffer of its own.
        TArray<uint16_t>* copy = &m_scratch[m_scratchAt++ & 7];
        copy->SetCount(0);
        copy->Append(name.Ptr(), name.Count());
        IEnc(&name, wrap, kCoded1, copy->Ptr());
    }
    if (m_flags & F_PRICE)
        IApp(&name, 71729);
}

// Joins the three sections in order, with separator 2 only between sections that have text, so an
// empty one leaves no blank line.
void ItemNameComposer::Description(TArray<uint16_t>* out)
{
    TArray<uint16_t>& desc = *out;
    desc.SetCount(0);
    if (m_section[0].Count())
        IAppCoded(&desc, m_section[0].Ptr());
    for (unsigned line = 1; line < 3; ++line)
        if (m_section[line].Count())
        {
            if (desc.Count())
                IApp(&desc, 2);
            IAppCoded(&desc, m_section[line].Ptr());
        }
}

// The order matters: Header supplies what the words refer to, and the outputs depend on all of it.
// An output that is null is skipped.
void ItemNameComposer::Compose(const ItemNameInput& in, TArray<uint16_t>* name, TArray<uint16_t>* single,
                               TArray<uint16_t>* description)
{
    Reset(in);
    Header(in);
    if (!(m_flags & F_SKIP_CODES))
    {
        unsigned count = 0;
        while (count < in.codeCount && in.codes[count] != ITEM_CODE_TERMINATOR)
            ++count;
        unsigned start = 0;
        // Bit 0x80000 closes a group, and the last word closes one in any case. The words A, B
        // with the bit, C form the groups A B and C.
        for (unsigned at = 0; at < count; ++at)
            if ((in.codes[at] & 0x80000) || at + 1 == count)
            {
                Group(in.codes + start, at + 1 - start);
                start = at + 1;
            }
    }
    Trailer(in);
    // Type 20 counts by its value field instead of its quantity, which is also why Trailer shows
    // no value line for it.
    if (name)
        Name(name, m_type == 20 ? in.value : in.quantity);
    if (single)
        Name(single, 1);
    if (description)
        Description(description);
}

void ItemNameCompose(const ItemNameInput& in, TArray<uint16_t>* name, TArray<uint16_t>* single,
                     TArray<uint16_t>* description)
{
    // One composer per thread lets its buffers serve call after call without locking; Compose
    // resets it at the start.
    thread_local ItemNameComposer s_composer;
    s_composer.Compose(in, name, single, description);
}
