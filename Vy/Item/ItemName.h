// Item names and descriptions: the composer that turns an item's server data (name pieces, type,
// flags, quantity, value, price and code words) into three coded strings (the name with its
// quantity, the name of one unit, and a description of up to three sections), the item-type table
// and the gold formatter.
//
// Code words are 32 bits: bits 30-31 a kind (3: skipped, also the terminator 0xC0000000), bit 19
// ends a group, bit 18 hides the word, bits 20-29 the code id, bits 8-17 the argument A1, bits 0-7
// A2, bits 0-17 the value V. Every table index taken from a word is checked: a word whose index is
// out of range shows nothing (logged at severity 2) and changes no composer state.
//
// Costs: one pass over the words; the composer's buffers are reused, so composing allocates only
// while they grow. Threads: the text context of the calling thread (Engine/Text).
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Types.h"
#include "Vy/Const/Const.h"

constexpr unsigned ITEM_TYPES = 46;
constexpr unsigned ITEM_EQUIP_SLOTS = 9; // also "no slot"


// Caller flags of ItemNameCompose.
enum : uint32_t
{
    ITEM_NAME_COLORIZE = 0x1,
    ITEM_NAME_QUANTITY = 0x2, // the accessors' choice of the name with the quantity
    ITEM_NAME_CUSTOM_TEXT = 0x4,
    ITEM_NAME_PRICE = 0x8,
    ITEM_NAME_MARKER = 0x10,
    ITEM_NAME_TYPE_LINE = 0x20,
    ITEM_NAME_TYPE_LABEL = 0x40,
    ITEM_NAME_VALUE_LINE = 0x80,
    ITEM_NAME_NO_MODIFIERS = 0x100,
    ITEM_NAME_FLAG_200 = 0x200,
    ITEM_NAME_ALWAYS_QUANTITY = 0x400,
    ITEM_NAME_ALL = 0xFF,
};

unsigned ItemTypeGetEquipSlot(unsigned type);     // ITEM_EQUIP_SLOTS for none or a type past the table
uint32_t ItemTypeGetEquipSlotMask(unsigned type); // 0 for none
uint32_t ItemTypeGetTextId(unsigned type);        // TEXTSTRS past the table
uint32_t ItemTypeGetFitBits(unsigned type);
bool ItemComponentFitsType(unsigned target, unsigned baseType);
bool ItemComponentFitsFlags(uint32_t componentFlags, unsigned baseType, uint32_t baseFlags, bool strict);
uint32_t ItemNameTypeText(unsigned type);
// Gold as platinum and gold (1000 gold a platinum); the result is valid until the next call.
const uint16_t* ItemFormatGold(uint32_t amount, bool flag);

struct ItemNameInput
{
    const uint16_t* baseName; // coded; must not be null
    unsigned quantity;
    unsigned type;
    unsigned arg; // a level 0-20 that code 573 interpolates with
    uint32_t callerFlags;
    uint32_t itemFlags;
    uint32_t value;
    uint32_t price;
    unsigned codeCount;   // words before the terminator (a terminator ends them early)
    const uint32_t* codes;
};

class ItemNameComposer
{
public:
    // Each output that is given is replaced: empty (Count 0) means no text.
    void Compose(const ItemNameInput& in, TArray<uint16_t>* name, TArray<uint16_t>* single,
                 TArray<uint16_t>* description);

private:
    void Reset(const ItemNameInput& in);
    void Header(const ItemNameInput& in);
    void Group(const uint32_t* words, unsigned count);
    void Word(const uint32_t* words, unsigned at, unsigned count);
    void Trailer(const ItemNameInput& in);
    void Name(TArray<uint16_t>* out, unsigned quantity);
    void Description(TArray<uint16_t>* out);

    void Frag(unsigned line, unsigned color);
    void Flush();
    void Label(unsigned id, const uint16_t* coded = nullptr, int number = -1, const uint16_t* coded2 = nullptr);
    void LabelRequirement(unsigned attrib, unsigned level);
    bool RequirementLabel();
    void ValueId(unsigned id);
    void ValueCodedNumber(unsigned id, const uint16_t* coded, uint32_t number);
    void ValueSigned(unsigned sid, int value, bool percent);
    void DamageLine(unsigned min, unsigned max, unsigned textId);
    void SkillLine(unsigned skill, unsigned level);
    void TripleLine(unsigned textId, uint32_t number, const uint16_t* extra);
    bool AffixAllowed() const;
    void SetSuffix(const uint16_t* coded);
    const uint16_t* S(unsigned id); // the coded string of a text id, in a scratch buffer
    const uint16_t* Attr(unsigned attrib); // null (logged) for an attribute past the table
    const uint16_t* Dmg(unsigned damage);
    bool Bad(unsigned code, unsigned index);

    uint32_t m_attribLevel = 0;
    uint32_t m_attribRestrict = 0;
    const uint16_t* m_baseName = nullptr;
    unsigned m_colorCurr = 0;
    uint32_t m_damageType = 0;
    uint32_t m_flags = 0;
    uint32_t m_inscription = 0;
    uint32_t m_itemFlags = 0;
    unsigned m_type = 0;
    unsigned m_arg = 0;
    uint32_t m_pendingNumber = 0;
    uint32_t m_pendingAttrib = 0;
    unsigned m_line = 0;
    unsigned m_state = 0; // modifier state for the word that follows a modifier
    TArray<uint16_t> m_label;
    TArray<uint16_t> m_prefix;
    TArray<uint16_t> m_value;
    TArray<uint16_t> m_section[3];
    TArray<uint16_t> m_suffix;
    TArray<uint16_t> m_scratch[8];
    unsigned m_scratchAt = 0;
};

// One call: composes with a composer of the calling thread; returns the last output made.
void ItemNameCompose(const ItemNameInput& in, TArray<uint16_t>* name, TArray<uint16_t>* single,
                     TArray<uint16_t>* description);
