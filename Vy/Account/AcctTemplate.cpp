/*
 * Turns template records into printable codes and back, by way of a byte array that holds the bit
 * stream. To encode, a public function writes type and version, a body writer appends the fields,
 * and IBytesToCode cuts the flushed bytes into characters. To decode, ITextToBytes rebuilds the
 * bytes, IReadHeader settles the kind and a body reader fills and checks the record. Each body
 * writer and its reader must agree on the order and widths of the fields, since nothing in the
 * stream marks where a field begins.
 */
#include "Vy/Account/AcctTemplate.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Math.h"
#include "Base/Services/BitIo.h"
#include "Vy/Const/ConstChar.h"
#include "Vy/Const/ConstItem.h"
#include "Vy/Const/ConstSkill.h"

#include <bit>
#include <cstring>

namespace
{

constexpr unsigned TEMPLATE_GROWTH = 256;
// The 4-bit type opens the stream and a 4-bit version follows types 14 and 15. With version 0, a
// skill code therefore starts with "O" (index 14) and an equipment code with "P" (index 15).
constexpr uint32_t TEMPLATE_TYPE_SKILL = 14;
constexpr uint32_t TEMPLATE_TYPE_EQUIP = 15;
constexpr uint32_t TEMPLATE_TYPE_EQUIP_OLD = 1;
constexpr uint32_t TEMPLATE_VERSION = 0;
constexpr unsigned TEMPLATE_RANK_MAX = 12;
constexpr unsigned TEMPLATE_SLOT_LIMIT = 9;
constexpr unsigned TEMPLATE_COLORS = 14;
constexpr uint32_t TEMPLATE_COLOR_INVALID = 1;

const char s_alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The inverse of s_alphabet, computed by ranges, so the two must change together. For example "a"
// gives 26 and "0" gives 52; -1 ends the code in ITextToBytes.
int IAlphabetIndex(unsigned ch)
{
    if (ch >= 'A' && ch <= 'Z')
        return (int)(ch - 'A');
    if (ch >= 'a' && ch <= 'z')
        return (int)(ch - 'a' + 26);
    if (ch >= '0' && ch <= '9')
        return (int)(ch - '0' + 52);
    if (ch == '+')
        return 62;
    if (ch == '/')
        return 63;
    return -1;
}

// bits(v): the position of the highest set bit plus one.
unsigned IBits(uint32_t value)
{
    return MathHighBitPos(value) + 1;
}

// ---- Text and bit streams ----------------------------------------------------------------------

const char16_t* IBytesToCode(const TArray<uint8_t>& bytes, TArray<char16_t>* code)
{
    ASSERT_TEXT(code, "code");
    code->SetCount(0);
    const unsigned bits = bytes.Count() * 8;
    for (unsigned pos = 0; pos < bits; pos += 6)
    {
        unsigned group = 0;
        // A group may straddle two bytes, as the second does with bits 6 to 11. The test against
        // bits stops the last group at the end of the array: 2 bytes are 16 bits and give 3
        // characters, the third with only 4 real bits.
        for (unsigned b = 0; b < 6 && pos + b < bits; ++b)
            group |= ((bytes[(pos + b) / 8] >> ((pos + b) % 8)) & 1u) << b;
        code->Add((char16_t)s_alphabet[group]);
    }
    code->Add(0);
    return code->Ptr();
}

// Characters from the start while they are in the alphabet, as 6-bit groups, completed to whole
// bytes with zero bits.
template <typename Char> void ITextToBytes(const Char* text, unsigned chars, TArray<uint8_t>* bytes)
{
    BitWriter writer;
    BitWriterInitArray(&writer, bytes);
    for (unsigned i = 0; i < chars; ++i)
    {
        // Characters past 8-bit ASCII lie outside the alphabet in every code page.
        const unsigned ch = (unsigned)text[i];
        const int index = ch < 128 ? IAlphabetIndex(ch) : -1;
        // Stopping instead of failing lets text after the code, such as a line break, be ignored.
        // A code cut short by a stray character is left for the body reader to refuse.
        if (index < 0)
            break;
        BitWriterWrite(&writer, 6, (uint32_t)index);
    }
    BitWriterFlush(&writer);
}

unsigned IStrLen16(const char16_t* text)
{
    unsigned n = 0;
    while (text[n])
        ++n;
    return n;
}

// ---- Skill templates ---------------------------------------------------------------------------

void IWriteSkillBody(BitWriter* w, const AccountTemplateDataSkill* data)
{
    // Works in two passes, because the widths stand ahead of the ids in the stream: the largest id
    // of each group must be known before the first write. The asserts are all done by then too.
    ASSERT(data->profPrimary < CHAR_PROFESSIONS);
    ASSERT(data->profSecondary < CHAR_PROFESSIONS);
    ASSERT_TEXT(data->attribCount < ACCOUNT_TEMPLATE_ATTRIBS,
                "data.attribCount < arrsize(data.attrib)");
    ASSERT_TEXT(data->attribCount < 16, "data.attribCount < 16");

    const uint32_t profMax =
        data->profPrimary > data->profSecondary ? data->profPrimary : data->profSecondary;
    const unsigned profBits = IBits(profMax ? profMax : 1);
    // p widens the profession fields in steps of two bits: a highest profession of 10 needs 4 bits
    // and gives p = 0, while one needing 5 or 6 bits would give p = 1.
    const unsigned p = profBits < 5 ? 0 : (profBits - 3) / 2;
    ASSERT_TEXT(p < 4, "bitCountEncoding < 4");

    uint32_t attribMax = 1;
    for (unsigned i = 0; i < data->attribCount; ++i)
    {
        ASSERT_TEXT(data->attrib[i] < CHAR_ATTRIBS, "data.attrib[index] < CHAR_ATTRIBS");
        ASSERT_TEXT(data->attribValue[i] <= TEMPLATE_RANK_MAX, "data.attribValue[index] <= 12");
        if (data->attrib[i] > attribMax)
            attribMax = data->attrib[i];
    }
    const unsigned attribBits = IBits(attribMax);
    // a counts the bits beyond 4: a highest id of 40 needs 6 bits, so a = 2 and every attribute id
    // takes 6 bits, small ones included.
    const unsigned a = attribBits >= 5 ? attribBits - 4 : 0;
    ASSERT_TEXT(a < 16, "bitCountEncoding < 16");

    uint32_t skillMax = 1;
    for (uint32_t skill : data->skill)
    {
        ASSERT_TEXT(skill < SKILLS, "data.skill[index] < SKILLS");
        if (skill > skillMax)
            skillMax = skill;
    }
    const unsigned skillBits = IBits(skillMax);
    // The same above a base of 8 bits: a highest skill id of 1000 needs 10 bits, so s = 2 and each
    // slot takes 10 bits.
    const unsigned s = skillBits >= 9 ? skillBits - 8 : 0;
    ASSERT_TEXT(s < 16, "bitCountEncoding < 16");

    BitWriterWrite(w, 2, p);
    BitWriterWrite(w, 4 + 2 * p, data->profPrimary);
    BitWriterWrite(w, 4 + 2 * p, data->profSecondary);
    BitWriterWrite(w, 4, data->attribCount);
    BitWriterWrite(w, 4, a);
    for (unsigned i = 0; i < data->attribCount; ++i)
    {
        BitWriterWrite(w, a + 4, data->attrib[i]);
        BitWriterWrite(w, 4, data->attribValue[i]);
    }
    BitWriterWrite(w, 4, s);
    for (uint32_t skill : data->skill)
        BitWriterWrite(w, s + 8, skill);
}

// The range test comes first because the id then goes into table lookups. An answer of
// CHAR_PROFESSIONS counts as belonging to no profession. An attribute marked primary is accepted
// only when its profession is the primary one, not the secondary. Both professions must already be
// in data.
bool IAttribValid(uint32_t id, uint32_t rank, const AccountTemplateDataSkill& data)
{
    if (rank > TEMPLATE_RANK_MAX || id >= CHAR_ATTRIBS)
        return false;
    const uint32_t profession = ConstAttribGetProfession(id);
    if (profession == CHAR_PROFESSIONS ||
        (profession != data.profPrimary && profession != data.profSecondary))
        return false;
    return !ConstAttribIsPrimary(id) || profession == data.profPrimary;
}

// Id 0 is an empty slot and passes before the table is asked. A row with profession 0 fits every
// pair of professions; other rows must match one of the two.
bool ISkillValid(uint32_t id, const AccountTemplateDataSkill& data)
{
    if (!id)
        return true;
    if (id >= SKILLS)
        return false;
    const ConstSkillData* row = ConstSkillGetData(id);
    return row->category == 1 && (!row->profession || row->profession == data.profPrimary ||
                                  row->profession == data.profSecondary);
}

// Reads everything after the header; every field is read even after a check failed.
bool IReadSkillBody(BitReader* r, AccountTemplateDataSkill* data)
{
    // Mirrors the order of IWriteSkillBody. The professions must be stored before the attributes
    // and skills, which are checked against them.
    const unsigned p = BitReaderRead(r, 2);
    data->profPrimary = BitReaderRead(r, 4 + 2 * p);
    data->profSecondary = BitReaderRead(r, 4 + 2 * p);
    data->attribCount = BitReaderRead(r, 4);
    const unsigned a = BitReaderRead(r, 4);
    bool valid = data->profPrimary && data->profPrimary < CHAR_PROFESSIONS &&
                 data->profSecondary < CHAR_PROFESSIONS &&
                 data->attribCount < ACCOUNT_TEMPLATE_ATTRIBS;
    // Four bits can say 15, more than the arrays hold, so the loop is capped at 12 entries. A
    // count of 12 or more has already made valid false.
    const unsigned entries =
        data->attribCount < ACCOUNT_TEMPLATE_ATTRIBS ? data->attribCount : ACCOUNT_TEMPLATE_ATTRIBS;
    for (unsigned i = 0; i < entries; ++i)
    {
        data->attrib[i] = BitReaderRead(r, a + 4);
        data->attribValue[i] = BitReaderRead(r, 4);
        valid = IAttribValid(data->attrib[i], data->attribValue[i], *data) && valid;
    }
    const unsigned s = BitReaderRead(r, 4);
    for (uint32_t& skill : data->skill)
    {
        skill = BitReaderRead(r, s + 8);
        valid = ISkillValid(skill, *data) && valid;
    }
    // The reader's error flag is looked at once, after the last read, so a failed read in the body
    // is caught here.
    return valid && !r->m_error;
}

// ---- Equipment templates -----------------------------------------------------------------------

constexpr unsigned EQUIP_ITEM_INDEX_BITS = 9; // bits(ITEM_PVP_ITEM_COUNT + 1)
constexpr unsigned EQUIP_UNLOCK_BITS = 9;     // bits(ITEM_PVP_UNLOCK_COUNT + 1)
// These stop the build when a table outgrows its width: 9 bits are right while the count plus one
// lies between 256 and 511.
static_assert(EQUIP_ITEM_INDEX_BITS == std::bit_width(ITEM_PVP_ITEM_COUNT + 1));
static_assert(EQUIP_UNLOCK_BITS == std::bit_width(ITEM_PVP_UNLOCK_COUNT + 1));

void IWriteEquipBody(BitWriter* w, const AccountTemplateDataEquip* data)
{
    ASSERT_TEXT(EQUIP_ITEM_INDEX_BITS < 16, "bitCountPvpItemIndex < 16");
    ASSERT_TEXT(EQUIP_UNLOCK_BITS < 16, "bitCountUnlockId < 16");
    ASSERT(data->itemCount <= ACCOUNT_TEMPLATE_ITEMS);
    // The widths travel in the stream and IReadEquipBody obeys them, so a code stays readable when
    // the constants change.
    BitWriterWrite(w, 4, EQUIP_ITEM_INDEX_BITS);
    BitWriterWrite(w, 4, EQUIP_UNLOCK_BITS);
    BitWriterWrite(w, 3, data->itemCount);
    for (unsigned i = 0; i < data->itemCount; ++i)
    {
        const AccountTemplateDataEquipItem& item = data->item[i];
        ASSERT(item.unlockCount <= ACCOUNT_TEMPLATE_UNLOCKS);
        BitWriterWrite(w, 3, item.slot);
        BitWriterWrite(w, EQUIP_ITEM_INDEX_BITS, item.pvpItemIndex);
        BitWriterWrite(w, 2, item.unlockCount);
        BitWriterWrite(w, 4, item.color);
        for (unsigned k = 0; k < item.unlockCount; ++k)
            BitWriterWrite(w, EQUIP_UNLOCK_BITS, item.unlockId[k]);
    }
}

bool IReadEquipBody(BitReader* r, AccountTemplateDataEquip* data)
{
    const unsigned w = BitReaderRead(r, 4);
    const unsigned u = BitReaderRead(r, 4);
    data->itemCount = BitReaderRead(r, 3);
    bool valid = true;
    // The counts need no cap: 3 bits give at most 7 items and 2 bits at most 3 unlocks, just what
    // the arrays hold. A wider count field or a smaller array would break this.
    for (unsigned i = 0; i < data->itemCount; ++i)
    {
        AccountTemplateDataEquipItem& item = data->item[i];
        item.slot = BitReaderRead(r, 3);
        item.pvpItemIndex = BitReaderRead(r, w);
        item.unlockCount = BitReaderRead(r, 2);
        item.color = BitReaderRead(r, 4);
        // The index width comes from the stream and may be 15 bits, so an index can read as high
        // as 32767 and must be tested against the table. A failed test ends the testing, not the
        // reading.
        valid = valid && item.pvpItemIndex < ITEM_PVP_ITEM_COUNT &&
                item.slot < TEMPLATE_SLOT_LIMIT && item.unlockCount <= ACCOUNT_TEMPLATE_UNLOCKS &&
                item.color < TEMPLATE_COLORS && item.color != TEMPLATE_COLOR_INVALID;
        for (unsigned k = 0; k < item.unlockCount; ++k)
        {
            item.unlockId[k] = BitReaderRead(r, u);
            valid = valid && item.unlockId[k] < ITEM_PVP_UNLOCK_COUNT;
        }
    }
    return valid && !r->m_error;
}

// ---- Headers -----------------------------------------------------------------------------------

// The body's reader after the header; 0 when the header is of the other kind or a bad version.
enum IHeaderResult
{
    HEADER_INVALID,
    HEADER_SKILL,
    HEADER_EQUIP,
};

// A wanted kind of ACCOUNT_TEMPLATE_KIND_INVALID accepts either kind, which is how
// AccountTemplateDecode asks. Types other than 14 and 15 are taken for codes without a version.
IHeaderResult IReadHeader(BitReader* r, AccountTemplateKind wanted)
{
    const uint32_t type = BitReaderRead(r, 4);
    if (type == TEMPLATE_TYPE_SKILL || type == TEMPLATE_TYPE_EQUIP)
    {
        if (BitReaderRead(r, 4) != TEMPLATE_VERSION)
            return HEADER_INVALID;
        const IHeaderResult kind = type == TEMPLATE_TYPE_SKILL ? HEADER_SKILL : HEADER_EQUIP;
        if (wanted == ACCOUNT_TEMPLATE_KIND_SKILL && kind != HEADER_SKILL)
            return HEADER_INVALID;
        if (wanted == ACCOUNT_TEMPLATE_KIND_EQUIP && kind != HEADER_EQUIP)
            return HEADER_INVALID;
        return kind;
    }
    // Without a version field the body follows the type directly.
    if (wanted == ACCOUNT_TEMPLATE_KIND_SKILL)
        return HEADER_SKILL;
    if (wanted == ACCOUNT_TEMPLATE_KIND_EQUIP)
        return HEADER_EQUIP;
    // With no kind asked for, the type alone decides: 1 means equipment, and the other values from
    // 0 to 13 mean a skill template.
    return type == TEMPLATE_TYPE_EQUIP_OLD ? HEADER_EQUIP : HEADER_SKILL;
}

// Reads a template of one kind from its text; on any fault the data is left zeroed and the
// error says invalid.
template <typename Char, typename Data>
bool IFromText(const Char* text, unsigned chars, Data* data, unsigned* error,
               AccountTemplateKind kind, IHeaderResult header, bool (*readBody)(BitReader*, Data*))
{
    ASSERT_TEXT(data, "data");
    ASSERT_TEXT(error, "error");
    *error = ACCOUNT_TEMPLATE_ERROR_NONE;
    TArray<uint8_t> bytes(TEMPLATE_GROWTH);
    ITextToBytes(text, chars, &bytes);
    BitReader reader;
    BitReaderInitArray(&reader, &bytes);
    // Cleared before reading too, because the readers fill only the counted entries and the rest
    // must be zero on success.
    std::memset(data, 0, sizeof(*data));
    if (IReadHeader(&reader, kind) == header && readBody(&reader, data))
        return true;
    *error = ACCOUNT_TEMPLATE_ERROR_INVALID;
    std::memset(data, 0, sizeof(*data));
    return false;
}

template <typename Char>
bool ISkillFromText(const Char* text, unsigned chars, AccountTemplateDataSkill* data,
                    unsigned* error)
{
    return IFromText(text, chars, data, error, ACCOUNT_TEMPLATE_KIND_SKILL, HEADER_SKILL,
                     IReadSkillBody);
}

template <typename Char>
bool IEquipFromText(const Char* text, unsigned chars, AccountTemplateDataEquip* data,
                    unsigned* error)
{
    return IFromText(text, chars, data, error, ACCOUNT_TEMPLATE_KIND_EQUIP, HEADER_EQUIP,
                     IReadEquipBody);
}

} // namespace

// The flush must come before IBytesToCode, which sees only the bytes in the array. The returned
// pointer leads into code, so it lasts until the caller changes that array.
const char16_t* AccountTemplateSkillToCode(const AccountTemplateDataSkill* data,
                                           TArray<char16_t>* code)
{
    TArray<uint8_t> bytes(TEMPLATE_GROWTH);
    BitWriter writer;
    BitWriterInitArray(&writer, &bytes);
    BitWriterWrite(&writer, 4, TEMPLATE_TYPE_SKILL);
    BitWriterWrite(&writer, 4, TEMPLATE_VERSION);
    IWriteSkillBody(&writer, data);
    BitWriterFlush(&writer);
    return IBytesToCode(bytes, code);
}

// One item with one upgrade takes 8 + 11 + 18 + 9 = 46 bits, hence 6 bytes and a code of 8
// characters.
const char16_t* AccountTemplateEquipToCode(const AccountTemplateDataEquip* data,
                                           TArray<char16_t>* code)
{
    TArray<uint8_t> bytes(TEMPLATE_GROWTH);
    BitWriter writer;
    BitWriterInitArray(&writer, &bytes);
    BitWriterWrite(&writer, 4, TEMPLATE_TYPE_EQUIP);
    BitWriterWrite(&writer, 4, TEMPLATE_VERSION);
    IWriteEquipBody(&writer, data);
    BitWriterFlush(&writer);
    return IBytesToCode(bytes, code);
}

bool AccountTemplateSkillFromCode(const char16_t* code, AccountTemplateDataSkill* skillData,
                                  unsigned* error)
{
    ASSERT_TEXT(code, "code");
    return ISkillFromText(code, IStrLen16(code), skillData, error);
}

bool AccountTemplateEquipFromCode(const char16_t* code, AccountTemplateDataEquip* equipData,
                                  unsigned* error)
{
    ASSERT_TEXT(code, "code");
    return IEquipFromText(code, IStrLen16(code), equipData, error);
}

bool AccountTemplateSkillFromText(const char* text, unsigned chars,
                                  AccountTemplateDataSkill* skillData, unsigned* error)
{
    return ISkillFromText((const unsigned char*)text, chars, skillData, error);
}

bool AccountTemplateEquipFromText(const char* text, unsigned chars,
                                  AccountTemplateDataEquip* equipData, unsigned* error)
{
    return IEquipFromText((const unsigned char*)text, chars, equipData, error);
}

// A fitting header is not enough: the whole body is read into a scratch record and checked, so a
// kind is reported only for a code that the matching FromCode function accepts.
unsigned AccountTemplateDecode(const char16_t* templateCode)
{
    ASSERT_TEXT(templateCode, "templateCode");
    TArray<uint8_t> bytes(TEMPLATE_GROWTH);
    ITextToBytes(templateCode, IStrLen16(templateCode), &bytes);
    BitReader reader;
    BitReaderInitArray(&reader, &bytes);
    switch (IReadHeader(&reader, ACCOUNT_TEMPLATE_KIND_INVALID))
    {
        case HEADER_SKILL:
        {
            AccountTemplateDataSkill skill = {};
            return IReadSkillBody(&reader, &skill) ? ACCOUNT_TEMPLATE_KIND_SKILL
                                                   : ACCOUNT_TEMPLATE_KIND_INVALID;
        }
        case HEADER_EQUIP:
        {
            AccountTemplateDataEquip equip = {};
            return IReadEquipBody(&reader, &equip) ? ACCOUNT_TEMPLATE_KIND_EQUIP
                                                   : ACCOUNT_TEMPLATE_KIND_INVALID;
        }
        default:
            return ACCOUNT_TEMPLATE_KIND_INVALID;
    }
}

bool AccountTemplateSkillUsesSecondary(const AccountTemplateDataSkill* data)
{
    const uint32_t secondary = data->profSecondary;
    if (!secondary)
        return false;
    // The record need not come from a reader, so the count is capped here and ids are tested
    // before the tables are asked.
    const unsigned entries =
        data->attribCount < ACCOUNT_TEMPLATE_ATTRIBS ? data->attribCount : ACCOUNT_TEMPLATE_ATTRIBS;
    for (unsigned i = entries; i-- > 0;)
    {
        if (data->attrib[i] < CHAR_ATTRIBS &&
            ConstAttribGetProfession(data->attrib[i]) == secondary)
            return true;
    }
    for (uint32_t skill : data->skill)
    {
        if (skill < SKILLS && ConstSkillGetData(skill)->profession == secondary)
            return true;
    }
    return false;
}

// For example, primary 1 with secondary 3 and no attribute or skill of profession 3 ends with
// secondary 0; the other fields stay as they are.
void AccountTemplateSkillDropUnusedSecondary(AccountTemplateDataSkill* data)
{
    ASSERT(data);
    if (!AccountTemplateSkillUsesSecondary(data))
        data->profSecondary = 0;
}
