// The slot rules and the bag grid.
#include "Vy/Ui/Inventory/InvRules.h"

#include "Vy/Item/ItemCli.h"
#include "Vy/Item/ItemName.h"

#include "Base/Rtl/Log.h"

#include <algorithm>

namespace
{

// Tested as a group: one of these bits is enough.
constexpr uint32_t FLAG_SALVAGE_UPGRADES = 0x4000000 | 0x100000 | 0x10000;
constexpr uint32_t FLAG_SALVAGE_ASK = FLAG_SALVAGE_UPGRADES | 0x400000 | 0x20000;
constexpr uint32_t FLAG_NO_SALVAGE = 0x10000000;
constexpr uint32_t FLAG_CONFIRM_SALVAGE = 0x800000;
constexpr uint32_t FLAG_UPGRADE_REPLACES = 0x4000000;
constexpr uint32_t FLAG_UPGRADE_REPLACEABLE = 0x8000000;
constexpr float SLOT_LEFT = 4;

// Shared by IItemCode and InvDropEquips so both give the same answer. One common bit between the
// item's slots and the target's mask is enough, and INV_SLOT_NO_DRAG overrules it.
bool IEquipRule(const InvDropQuery& q)
{
    return q.dragged.equippable && (q.dragged.equipSlotMask & q.equipMask) && !(q.slotFlags & INV_SLOT_NO_DRAG);
}

int32_t IItemCode(const InvDropQuery& q)
{
    // Equipping is tried before the INV_SLOT_ITEMS test, so a slot without that flag can still
    // take an item that fits its mask.
    if (IEquipRule(q))
        return INV_DROP_EQUIP;
    const uint32_t f = q.slotFlags;
    if (!(f & INV_SLOT_ITEMS) || q.dragged.id == q.slot.id)
        return INV_DROP_REFUSED;
    // An equipped item may still go into an empty slot here; only a drop onto an occupied one is
    // refused.
    if (q.slot.id && (f & INV_SLOT_NO_EQUIPPED) && q.dragged.equipped)
        return INV_DROP_REFUSED;
    return INV_DROP_PLACE;
}

int32_t IBagCode(const InvDropQuery& q)
{
    if (q.dragged.id == q.slot.id)
        return INV_DROP_REFUSED;
    // Each flag admits one sort of bag, so a slot with both takes either and a slot with neither
    // refuses all bags.
    const bool holds = q.dragged.bagCount > 0;
    if (((q.slotFlags & INV_SLOT_EMPTY_BAGS) && !holds) || ((q.slotFlags & INV_SLOT_FULL_BAGS) && holds))
        return INV_DROP_PLACE;
    return INV_DROP_REFUSED;
}

} // namespace

// Collects what the drop rules need to know about an item. An unknown item comes back with id 0,
// which those rules read as an empty slot, and with the "none" value in each field where 0 could
// be a real value.
InvItemFacts InvReadItem(uint32_t item)
{
    InvItemFacts f = {};
    f.toolKind = INV_TOOL_KINDS;
    f.formula = INV_FORMULA_NONE;
    f.code603 = INV_ITEM_TYPES_NONE;
    const ItemCliData* data = item ? ItemCliGetData(item) : nullptr;
    if (!data)
        return f;
    f.id = item;
    f.type = data->type;
    f.flags = data->flags;
    f.equipped = ItemCliGetEquipSlot(item) < ITEM_EQUIP_SLOTS;
    // Starts at the out-of-range value so that an item for which no bag slot is written counts as
    // not in use as a bag. Its count is then dropped too.
    uint32_t bagSlot = ITEM_BAG_SLOTS, count = 0;
    ItemCliGetBagSlotAndCount(item, &bagSlot, &count);
    f.bagInUse = bagSlot != ITEM_BAG_SLOTS;
    f.bagCount = f.bagInUse ? count : 0;
    f.formula = ItemCliGetFormula(item);
    // Without details the item stays not equippable, with an empty slot mask and toolKind at
    // INV_TOOL_KINDS, the case InvUseOf logs.
    if (ItemCliIsDetailed(item))
    {
        f.equippable = ItemCliIsEquippable(item);
        f.equipSlotMask = ItemCliGetEquipSlotMask(item);
        f.toolKind = ItemCliGetCode606Arg(item);
        f.code603 = ItemCliGetCode603Arg(item);
    }
    return f;
}

// Agrees with InvDropCode: the fifth-bag refusal there hits only items that are not equippable,
// and those fail IEquipRule anyway.
bool InvDropEquips(const InvDropQuery& query)
{
    return query.kind == INV_DRAG_ITEM && IEquipRule(query);
}

int32_t InvKitCode(uint32_t toolKind, const InvItemFacts& kit, const InvItemFacts& slot)
{
    if (!slot.id || slot.id == kit.id || (slot.flags & FLAG_NO_SALVAGE))
        return INV_DROP_REFUSED;
    switch (slot.type)
    {
        case 3:
        case 9:
        case 18:
        case 29:
        case 31: return INV_DROP_REFUSED;
        default: break;
    }
    if (slot.code603 != INV_ITEM_TYPES_NONE)
        return INV_DROP_REFUSED;
    // Tool kind 6 makes this false for each item, so such a kit gets further only through the
    // upgrade flags. With flags 0x10000 alone it passes both refusals below and ends in
    // INV_DROP_SALVAGE_ASK.
    const bool salvageable =
        !(slot.formula == INV_FORMULA_NONE || toolKind == 6 || (slot.flags & 0x100) || (slot.flags & 0x1000));
    if ((slot.flags & FLAG_CONFIRM_SALVAGE) && !salvageable)
        return INV_DROP_REFUSED;
    if (!(slot.flags & FLAG_SALVAGE_UPGRADES) && !salvageable)
        return INV_DROP_REFUSED;
    // Tool kind 3 never asks. For a salvageable item with flag 0x400000, kind 2 returns
    // INV_DROP_SALVAGE_ASK and kind 3 INV_DROP_SALVAGE.
    if (toolKind != 3 && (!salvageable || (slot.flags & FLAG_SALVAGE_ASK)))
        return INV_DROP_SALVAGE_ASK;
    return INV_DROP_SALVAGE;
}

int32_t InvDropCode(const InvDropQuery& q)
{
    int32_t code = INV_DROP_REFUSED;
    switch (q.kind)
    {
        case INV_DRAG_BOOK_PAGE: code = q.slot.id ? INV_DROP_REFUSED : INV_DROP_PLACE; break;
        case INV_DRAG_ITEM: code = IItemCode(q); break;
        case INV_DRAG_BAG: code = IBagCode(q); break;
        case INV_DRAG_UPGRADE:
            // An upgrade with the "replaces" flag also needs a target with the "replaceable" flag;
            // other upgrades depend on canUpgrade alone.
            if (q.slot.id && q.slot.id != q.dragged.id && q.canUpgrade &&
                (!(q.dragged.flags & FLAG_UPGRADE_REPLACES) || (q.slot.flags & FLAG_UPGRADE_REPLACEABLE)))
                code = INV_DROP_UPGRADE;
            break;
        case INV_DRAG_DYE: code = q.slot.id && q.slotDyeable ? INV_DROP_DYE : INV_DROP_REFUSED; break;
        case INV_DRAG_TOOL: code = q.slot.id && q.slot.id != q.dragged.id ? INV_DROP_TOOL : INV_DROP_REFUSED; break;
        case INV_DRAG_KIT: code = InvKitCode(q.dragged.toolKind, q.dragged, q.slot); break;
        default: break;
    }
    // Runs after the switch because it overrides whatever the item and bag rules decided.
    if ((q.kind == INV_DRAG_ITEM || q.kind == INV_DRAG_BAG) && q.slotIsFifthBag && !q.dragged.equippable)
        code = INV_DROP_REFUSED;
    return code;
}

uint32_t InvSlotVisual(uint32_t f, bool highlight, bool inTrade, uint32_t background, bool hasItem)
{
    // Moves flag bits 5 and 6 to bits 6 and 7 and drops the rest: 0x20 becomes 0x40, 0x40 becomes
    // 0x80, and 0x80 is cut off by the mask.
    uint32_t v = ((f >> 5) << 6) & 0xFF;
    if (f & INV_SLOT_COUNT)
        v |= 0x20;
    if (highlight || (f & INV_SLOT_OVERLAY))
        v |= 0x800;
    if ((f & INV_SLOT_DRAGGING) || inTrade)
        v |= 0x1000;
    if (f & INV_SLOT_WEAPON)
        v |= 0x100;
    // A slot being dragged or in a trade gets none of the low bits. Otherwise the plain look wins
    // over the background, and backgrounds 13 and 16 count even when the slot holds an item.
    if (!(v & 0x1000))
    {
        if (f & INV_SLOT_PLAIN)
            v |= 6;
        else if (background == 13 || background == 16)
            v |= 3;
        else if (!hasItem && background != INV_BACKGROUND_NONE)
            v |= 1;
    }
    return v;
}

uint32_t InvSlotBackground(uint32_t background, uint32_t slotFlags, bool inTrade, bool hasItem)
{
    const bool quiet = (slotFlags & (INV_SLOT_DRAGGING | INV_SLOT_PLAIN)) || inTrade;
    // These two backgrounds stay visible beneath an item; the others appear only in an empty slot.
    const bool under = background == 13 || background == 16;
    if (quiet || (hasItem && !under) || background >= INV_SLOT_BACKGROUND_IMAGES)
        return INV_BACKGROUND_NONE;
    return background;
}

// Tells whether using an item acts at once, needs a target or does nothing, and which drag kind
// and cursor go with it. The tool kind matters only for type 29.
InvUse InvUseOf(uint32_t type, uint32_t toolKind)
{
    switch (type)
    {
        case 8: return {INV_USE_TARGET, INV_DRAG_UPGRADE, INV_CURSOR_TOOL1, 0};
        case 9:
        case 31:
        case 33:
        case 34:
        case 43: return {INV_USE_NOW, 0, INV_CURSOR_NONE, 0};
        case 10: return {INV_USE_TARGET, INV_DRAG_DYE, INV_CURSOR_DYE_TINTED, 1};
        case 21: return {INV_USE_TARGET, INV_DRAG_DYE_PLAIN, INV_CURSOR_DYE, 0};
        case 29:
            switch (toolKind)
            {
                case 1: return {INV_USE_TARGET, INV_DRAG_TOOL, INV_CURSOR_TOOL2, 2};
                case 2:
                case 3:
                case 6: return {INV_USE_TARGET, INV_DRAG_KIT, INV_CURSOR_NONE, 2};
                case 7: return {INV_USE_NOW, 0, INV_CURSOR_NONE, 2};
                case INV_TOOL_KINDS:
                    LogMsg(2, "Inventory: a tool without its tool kind");
                    return {INV_USE_NOTHING, 0, INV_CURSOR_NONE, 0};
                default: return {INV_USE_TARGET, INV_DRAG_TOOL, INV_CURSOR_TOOL1, 2};
            }
        default: return {INV_USE_NOTHING, 0, INV_CURSOR_NONE, 0};
    }
}

uint32_t InvUpgradeSoundGroup(uint32_t code603)
{
    switch (code603)
    {
        case 2: return 0;
        case 5: return 1;
        case 15: return 2;
        case 26: return 3;
        case 27:
        case 32: return 4;
        case 35:
        case 36: return 5;
        default: return 6;
    }
}

uint32_t InvSalvageChance(uint32_t toolKind, uint32_t t45, uint32_t t46)
{
    if (toolKind == 6)
        return 0;
    const uint32_t sum = t45 + t46; // unsigned 32-bit, as the titles give it
    // The factor is a single-precision constant in a double computation: 10 points give 20.
    const double figure = (0.5 - (double)0.03f * (double)sum) * 100.0;
    // The figure falls by about 3 per point from 50: 16 points give 2, and 17 already make it
    // negative. This test must precede the cast, as a negative double does not convert to an
    // unsigned value.
    if (!(figure > 0))
        return 0;
    return figure >= 100 ? 100 : (uint32_t)figure;
}

bool InvSalvageOffersMaterials(uint32_t itemFlags, uint32_t formula, uint32_t toolKind)
{
    return !(itemFlags & (0x100 | 0x1000)) && formula != 1498 && toolKind != 6;
}

int32_t InvTrashCode(uint32_t kind, const InvItemFacts& dragged, uint32_t bagSlotOfBag)
{
    if (!dragged.id)
        return INV_DROP_REFUSED;
    if (kind == INV_DRAG_ITEM)
        return INV_DROP_TRASH;
    // A bag must be empty and must not sit in bag slot 0.
    if (kind == INV_DRAG_BAG && !dragged.bagCount && bagSlotOfBag != 0)
        return INV_DROP_TRASH;
    return INV_DROP_REFUSED;
}

InvBagGrid InvBagGridOf(uint32_t style, float width, float scale, unsigned slotsBefore)
{
    unsigned columns = 5;
    // The scale test guards the division. A narrow frame still gets 5 columns.
    if ((style & INV_BAG_STYLE_WIDE) && scale > 0)
        columns = std::max(5u, (unsigned)std::max(0.0f, width / (INV_SLOT_PITCH_X * scale)));
    // A continuing bag starts where the previous slots ended: 12 slots before it in 5 columns put
    // its first slot in column 2.
    const unsigned start = (style & INV_BAG_STYLE_CONTINUE) ? slotsBefore % columns : 0;
    return {columns, start};
}

Vec2 InvBagSlotOrigin(const InvBagGrid& grid, uint32_t style, float height, float scale, unsigned index)
{
    const unsigned c = grid.startColumn;
    const bool cont = (style & INV_BAG_STYLE_CONTINUE) != 0;
    const float margin = cont ? (c > 0 ? 0.0f : 2.0f) : 4.0f;
    // When the bag starts in column 0 its first row lies inside the frame, one slot height down.
    // When it starts further right the row begins at the frame's top edge and reaches above it,
    // level with the unfinished row it continues.
    const float y0 = height - margin * scale - (c == 0 ? INV_SLOT_HEIGHT * scale : 0.0f);
    const unsigned first = grid.columns - c;
    // With 5 columns and start column 2, indices 0 to 2 fill columns 2 to 4. Index 3 then wraps to
    // column 0 of the next row.
    if (index < first)
        return {SLOT_LEFT + (float)(c + index) * INV_SLOT_PITCH_X * scale, y0};
    const unsigned rest = index - first;
    const unsigned row = 1 + rest / grid.columns;
    return {SLOT_LEFT + (float)(rest % grid.columns) * INV_SLOT_PITCH_X * scale,
            y0 - (float)row * INV_SLOT_PITCH_Y * scale};
}

Vec2 InvBagMeasure(const InvBagGrid& grid, uint32_t style, float scale, unsigned slots, bool touchHud)
{
    // Slots that finish the earlier row add no height. Eight slots from column 2 of 5 leave 8 - 3
    // = 5, which is one row; if nothing is left, the height stays at 1.
    const unsigned partial = grid.startColumn > 0 ? grid.columns - grid.startColumn : 0;
    const unsigned s = slots > partial ? slots - partial : 0;
    const unsigned rows = (s + grid.columns - 1) / grid.columns;
    Vec2 size = {scale * ((float)grid.columns * INV_SLOT_PITCH_X + 6), 1};
    if (rows)
        size.y = (style & INV_BAG_STYLE_CONTINUE) ? scale * (float)rows * INV_SLOT_PITCH_Y
                                                  : scale * ((float)rows * INV_SLOT_PITCH_Y + 6);
    if (touchHud)
        size.y += 20 * scale;
    return size;
}

// ---- The equipment panel ---------------------------------------------------------------------

namespace
{

constexpr uint32_t EQUIP_EMPTY_BACKGROUND[INV_EQUIP_SLOTS] = {6, 7, 1, 3, 0, 5, 2, 14, 9};
constexpr uint32_t VIS_BITS[INV_VIS_KINDS] = {0x3, 0xC, 0x30, 0xC0};
// By kind: the state of both bits, the first bit only, the second bit only, no bit.
constexpr uint32_t VIS_STATE[INV_VIS_KINDS][INV_VIS_STATES_PER_KIND] = {
    {0, 2, 5, 6}, {0, 2, 4, 3}, {1, 2, 4, 3}, {1, 2, 4, 3}};
constexpr uint32_t VIS_TOOLTIP[INV_VIS_KINDS] = {810, 811, 89052, 89053};
constexpr uint32_t VIS_STATE_TEXT[INV_VIS_NO_STATE] = {812, 89054, 813, 816, 814, 815, 817};
constexpr uint32_t VIS_NO_STATE_TEXT = 100298;

// The display bits of a column of VIS_STATE.
uint32_t IVisColumnBits(uint32_t kind, unsigned column)
{
    // Isolates the lowest set bit by two's complement: 0xC splits into low 0x4 and high 0x8.
    const uint32_t bits = VIS_BITS[kind], low = bits & (~bits + 1), high = bits & ~low;
    switch (column)
    {
        case 0: return bits;
        case 1: return low;
        case 2: return high;
        default: return 0;
    }
}

} // namespace

uint32_t InvEquipBackground(uint32_t slot, bool filled)
{
    if (slot >= INV_EQUIP_SLOTS)
        return INV_BACKGROUND_NONE;
    return filled ? INV_EQUIP_BACKGROUND_FILLED : EQUIP_EMPTY_BACKGROUND[slot];
}

// An item that is worn but not shown gets the plain look. For a hero, slots from 2 up also get
// INV_SLOT_NO_DRAG, which makes IEquipRule refuse them.
uint32_t InvEquipSlotFlags(uint32_t slot, bool hasItem, bool shown, bool hero)
{
    uint32_t flags = hasItem && !shown ? (uint32_t)INV_SLOT_PLAIN : 0u;
    if (slot <= 1)
        flags |= INV_SLOT_WEAPON;
    else if (slot < INV_EQUIP_SLOTS && hero)
        flags |= INV_SLOT_NO_DRAG; // armour and costume (the item helpers' armour mask)
    return flags;
}

uint32_t InvVisBits(uint32_t kind)
{
    return kind < INV_VIS_KINDS ? VIS_BITS[kind] : 0;
}

// Compares only the kind's own two bits. For kind 2, flags 0x20 match the high bit alone, column
// 2, and give state 4.
uint32_t InvVisState(uint32_t kind, uint32_t displayFlags)
{
    if (kind >= INV_VIS_KINDS)
        return INV_VIS_NO_STATE;
    for (unsigned column = 0; column < INV_VIS_STATES_PER_KIND; ++column)
        if ((displayFlags & VIS_BITS[kind]) == IVisColumnBits(kind, column))
            return VIS_STATE[kind][column];
    return INV_VIS_NO_STATE;
}

const uint32_t* InvVisStates(uint32_t kind)
{
    return kind < INV_VIS_KINDS ? VIS_STATE[kind] : nullptr;
}

// The inverse of InvVisState; no state occurs twice in a row of the table, so the first match is
// the right one. Failure is 0xFFFFFFFF because 0 is a valid answer, the column with neither bit
// set.
uint32_t InvVisStateBits(uint32_t kind, uint32_t state)
{
    if (kind >= INV_VIS_KINDS)
        return 0xFFFFFFFF;
    for (unsigned column = 0; column < INV_VIS_STATES_PER_KIND; ++column)
        if (VIS_STATE[kind][column] == state)
            return IVisColumnBits(kind, column);
    return 0xFFFFFFFF;
}

uint32_t InvVisStateText(uint32_t state)
{
    return state < INV_VIS_NO_STATE ? VIS_STATE_TEXT[state] : VIS_NO_STATE_TEXT;
}

uint32_t InvVisTooltipText(uint32_t kind)
{
    return kind < INV_VIS_KINDS ? VIS_TOOLTIP[kind] : VIS_NO_STATE_TEXT;
}

uint32_t InvVisIcon(uint32_t state, bool checked)
{
    // Each column of VIS_STATE has one icon pair, whichever state number a kind uses there: 0 and
    // 1 share pair 0, 4 and 5 pair 2, 3 and 6 pair 3. State 5 checked gives 2 * 2 + 1 = 5.
    // INV_VIS_NO_STATE falls back to pair 0.
    const uint32_t e = state == 2 ? 1 : (state == 3 || state == 6) ? 3 : (state == 4 || state == 5) ? 2 : 0;
    return 2 * e + (checked ? 1 : 0);
}
