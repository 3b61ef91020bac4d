// The slot rules as tables: drop acceptance by drag kind, slot flags and item, the kit rule, the
// visual flags, what a double click on a usable item starts, and the grid of a bag window.
#include "Vy/Ui/Inventory/InvRules.h"

#include <gtest/gtest.h>

#include <utility>

namespace
{

// The baseline for the tables: everything is zeroed, then tool kind, formula and code603 get their
// "none" values, because a plain zero would not say "none". A row therefore describes an item that
// is no tool, has no formula and is no component unless it sets those fields itself.
InvItemFacts IItem(uint32_t id, uint32_t type = 11, uint32_t flags = 0)
{
    InvItemFacts f = {};
    f.id = id;
    f.type = type;
    f.flags = flags;
    f.toolKind = INV_TOOL_KINDS;
    f.formula = INV_FORMULA_NONE;
    f.code603 = INV_ITEM_TYPES_NONE;
    return f;
}

// The mask names the equip slots the item fits. It is compared with the mask in the drop query, so
// 0x10 fits a slot of 0x10 and not one of 0x20.
InvItemFacts IArmour(uint32_t id, uint32_t mask)
{
    InvItemFacts f = IItem(id, 4);
    f.equippable = true;
    f.equipSlotMask = mask;
    return f;
}

// The count is the number of items inside the bag, not its capacity: at 0 the bag may be dropped
// into a bag window or the trash, above 0 it may not.
InvItemFacts IBag(uint32_t id, uint32_t count)
{
    InvItemFacts f = IItem(id, 3);
    f.bagInUse = true;
    f.bagCount = count;
    return f;
}

} // namespace

TEST(InvRules, DropAcceptanceByKindSlotFlagsAndItem)
{
    InvItemFacts equipped = IItem(20);
    equipped.equipped = true;
    struct Row
    {
        const char* what;
        // Filled in order: drag kind, dragged item, item in the slot, slot flags, equip mask, then
        // whether this is the fifth bag's button, whether the upgrade fits and whether the item
        // takes dye. Trailing fields left out keep their defaults, and {} as the slot's item is an
        // empty slot.
        InvDropQuery q;
        // 0 refuses the drop; any other value says what the drop would do, such as 3 for a move, 6
        // for equipping, 2 for an upgrade or 7 for dye.
        int32_t code;
    };
    // Neighbouring rows mostly differ in one fact, so a failing row points at one rule. With flags
    // 0x104 the armour's mask still matches, but 0x100 bars equipping and flag 4 lets it fall back
    // to a plain move, code 3; with 0x100 alone nothing is left and the code is 0. An upgrade
    // flagged 0x4000000 needs a target flagged 0x8000000, even when it fits.
    const Row rows[] = {
        {"item on an empty bag slot", {INV_DRAG_ITEM, IItem(10), {}, INV_SLOT_FLAGS_BAG}, 3},
        {"item on its own slot", {INV_DRAG_ITEM, IItem(10), IItem(10), INV_SLOT_FLAGS_BAG}, 0},
        {"item on a slot without flag 4", {INV_DRAG_ITEM, IItem(10), {}, INV_SLOT_FLAGS_BAG_BUTTON & ~4u}, 0},
        {"equipped item on a filled slot with 0x200", {INV_DRAG_ITEM, equipped, IItem(11), 0x204}, 0},
        {"equipped item on an empty slot with 0x200", {INV_DRAG_ITEM, equipped, {}, 0x204}, 3},
        {"armour on its equip slot", {INV_DRAG_ITEM, IArmour(10, 0x10), {}, 0, 0x10}, 6},
        {"armour on another equip slot", {INV_DRAG_ITEM, IArmour(10, 0x10), {}, 0, 0x20}, 0},
        {"armour on a no-drag equip slot, no item flag", {INV_DRAG_ITEM, IArmour(10, 0x10), {}, 0x100, 0x10}, 0},
        {"armour on a no-drag slot with items", {INV_DRAG_ITEM, IArmour(10, 0x10), {}, 0x104, 0x10}, 3},
        {"empty bag on a bag-window slot", {INV_DRAG_BAG, IBag(10, 0), {}, INV_SLOT_FLAGS_BAG}, 3},
        {"full bag on a bag-window slot", {INV_DRAG_BAG, IBag(10, 2), {}, INV_SLOT_FLAGS_BAG}, 0},
        {"full bag on a bag button", {INV_DRAG_BAG, IBag(10, 2), IBag(11, 0), INV_SLOT_FLAGS_BAG_BUTTON}, 3},
        {"bag on its own button", {INV_DRAG_BAG, IBag(10, 2), IBag(10, 2), INV_SLOT_FLAGS_BAG_BUTTON}, 0},
        {"plain item over the fifth bag's button",
         {INV_DRAG_ITEM, IItem(10), IBag(11, 0), INV_SLOT_FLAGS_BAG_BUTTON, 0, true}, 0},
        {"armour over the fifth bag's button",
         {INV_DRAG_ITEM, IArmour(10, 0x10), IBag(11, 0), INV_SLOT_FLAGS_BAG_BUTTON, 0, true}, 3},
        {"book page on an empty slot", {INV_DRAG_BOOK_PAGE, IItem(10), {}, 0}, 3},
        {"book page on a filled slot", {INV_DRAG_BOOK_PAGE, IItem(10), IItem(11), 0}, 0},
        {"upgrade that fits", {INV_DRAG_UPGRADE, IItem(10, 8), IItem(11), 0, 0, false, true}, 2},
        {"upgrade that does not fit", {INV_DRAG_UPGRADE, IItem(10, 8), IItem(11), 0, 0, false, false}, 0},
        {"replacing upgrade on a fixed item",
         {INV_DRAG_UPGRADE, IItem(10, 8, 0x4000000), IItem(11), 0, 0, false, true}, 0},
        {"replacing upgrade on a replaceable item",
         {INV_DRAG_UPGRADE, IItem(10, 8, 0x4000000), IItem(11, 11, 0x8000000), 0, 0, false, true}, 2},
        {"upgrade on an empty slot", {INV_DRAG_UPGRADE, IItem(10, 8), {}, 0, 0, false, true}, 0},
        {"dye on a dyeable item", {INV_DRAG_DYE, IItem(10, 10), IItem(11), 0, 0, false, false, true}, 7},
        {"dye on an undyeable item", {INV_DRAG_DYE, IItem(10, 10), IItem(11), 0, 0, false, false, false}, 0},
        {"tool on another item", {INV_DRAG_TOOL, IItem(10, 29), IItem(11), 0}, 13},
        {"tool on itself", {INV_DRAG_TOOL, IItem(10, 29), IItem(10, 29), 0}, 0},
        {"an unknown kind", {99, IItem(10), {}, INV_SLOT_FLAGS_BAG}, 0},
    };
    for (const Row& r : rows)
        EXPECT_EQ(InvDropCode(r.q), r.code) << r.what;
}

TEST(InvRules, TheKitRule)
{
    const InvItemFacts kit = IItem(5, 29);
    // Formula 7 stands for any real formula: it makes the item yield materials, so a refusal in
    // the rows comes from the flag, type or code603 they add.
    auto salvageable = [](uint32_t flags, uint32_t type = 4)
    {
        InvItemFacts f = IItem(10, type, flags);
        f.formula = 7;
        return f;
    };
    InvItemFacts component = salvageable(0);
    component.code603 = 4;
    struct Row
    {
        const char* what;
        // The kit's kind is passed beside its facts, because `kit` itself keeps the "none" kind
        // from IItem().
        uint32_t tool;
        InvItemFacts slot;
        // 12 is given where there are materials and no upgrade to consider, 11 where an upgrade
        // flag is set, and 0 refuses.
        int32_t code;
    };
    // Materials and upgrades are judged separately. Flag 0x1000 rules out the materials, yet
    // together with 0x10000 the code is 11 because the upgrade remains. Kind 6 works the same way:
    // 11 with 0x10000, 0 on a plain item. Without a formula 0x4000000 alone still gives 11, and
    // adding 0x800000 turns that into 0.
    const Row rows[] = {
        {"empty slot", 2, {}, 0},
        {"the kit itself", 2, kit, 0},
        {"no-salvage item", 2, salvageable(0x10000000), 0},
        {"a bag", 2, salvageable(0, 3), 0},
        {"a tool", 2, salvageable(0, 29), 0},
        {"a component", 2, component, 0},
        {"salvageable plain item", 2, salvageable(0), 12},
        {"salvageable with an upgrade", 2, salvageable(0x100000), 11},
        {"salvageable, flag 0x400000", 2, salvageable(0x400000), 11},
        {"salvageable, flag 0x20000", 2, salvageable(0x20000), 11},
        {"kind 3 is always 12", 3, salvageable(0x100000), 12},
        {"kind 6 never salvages: upgrades only", 6, salvageable(0x10000), 11},
        {"kind 6 on a plain item", 6, salvageable(0), 0},
        {"no formula, no upgrades", 2, IItem(10, 4), 0},
        {"no formula with an upgrade", 2, IItem(10, 4, 0x4000000), 11},
        {"no formula, confirmation flag", 2, IItem(10, 4, 0x4000000 | 0x800000), 0},
        {"flag 0x1000 stops materials", 2, salvageable(0x1000 | 0x10000), 11},
    };
    for (const Row& r : rows)
    {
        EXPECT_EQ(InvKitCode(r.tool, kit, r.slot), r.code) << r.what;
        // The same row goes through the general drop rule, which reads the kind from the dragged
        // item, so a copy of the kit carries it. Slot flags are 0 here: a kit does not need flag 4
        // on the slot, unlike a moved item.
        InvItemFacts dragged = kit;
        dragged.toolKind = r.tool;
        EXPECT_EQ(InvDropCode({INV_DRAG_KIT, dragged, r.slot, 0}), r.code) << r.what;
    }
}

TEST(InvRules, VisualFlags)
{
    struct Row
    {
        uint32_t flags;
        bool highlight, trade;
        uint32_t background;
        bool item;
        uint32_t visual;
    };
    // Flag 0x20 comes through the shift: 0xA25 >> 5 is 0x51, << 6 is 0x1440, and the low byte
    // leaves 0x40, which with the count bit makes 0x60. Flag 0x400 gives the same 0x800 as a
    // highlight. Flag 0x1000 gives the same 0x1000 as a trade and likewise drops the background
    // bits: background 13 adds 3 in the 0x80 row and nothing in the last, where the shifted term
    // is 0x2000 & 0xFF, or 0.
    const Row rows[] = {
        // 0xA05 carries 0x800: the count bit 0x20.
        {INV_SLOT_FLAGS_BAG, false, false, 15, false, 0x20},
        {INV_SLOT_FLAGS_BAG, false, false, 10, false, 0x21},
        {INV_SLOT_FLAGS_BAG, false, false, 10, true, 0x20},
        {INV_SLOT_FLAGS_BAG | 0x20, false, false, 15, true, 0x60},
        {INV_SLOT_FLAGS_BAG, true, false, 15, true, 0x820},
        {INV_SLOT_FLAGS_BAG, false, true, 13, true, 0x1020}, // traded: no background bits
        {0x80, false, false, 13, true, 0x100 | 3},            // (0x80 >> 5) << 6 = 0x100, masked to 0
        {0x8, false, false, 16, true, 6},
        {0x800, false, false, 15, true, 0x20},
        {0x400, false, false, 15, true, 0x800},
        {0x1000 | 0x8, false, false, 13, true, 0x1000 | ((0x1000 >> 5) << 6 & 0xFF)},
    };
    for (const Row& r : rows)
        EXPECT_EQ(InvSlotVisual(r.flags, r.highlight, r.trade, r.background, r.item), r.visual) << std::hex << r.flags;
}

TEST(InvRules, UsingAnItemByTypeAndToolKind)
{
    struct Row
    {
        // Tool 10 is used for items that have no tool kind. The kind matters for type 29 in these
        // rows.
        uint32_t type, tool;
        InvUse use;
    };
    // The expected fields are action, mode, cursor and sound. For type 29 the kinds 2, 3 and 6
    // share mode 14 without a cursor, kinds 1 and 4 share mode 13 but differ in cursor, and kind 7
    // acts at once without a target. Each of these has sound 2, while a missing kind gives no
    // action and sound 0.
    const Row rows[] = {
        {8, 10, {INV_USE_TARGET, 11, INV_CURSOR_TOOL1, 0}},
        {9, 10, {INV_USE_NOW, 0, INV_CURSOR_NONE, 0}},
        {43, 10, {INV_USE_NOW, 0, INV_CURSOR_NONE, 0}},
        {10, 10, {INV_USE_TARGET, 12, INV_CURSOR_DYE_TINTED, 1}},
        {21, 10, {INV_USE_TARGET, 15, INV_CURSOR_DYE, 0}},
        {29, 1, {INV_USE_TARGET, 13, INV_CURSOR_TOOL2, 2}},
        {29, 2, {INV_USE_TARGET, 14, INV_CURSOR_NONE, 2}},
        {29, 3, {INV_USE_TARGET, 14, INV_CURSOR_NONE, 2}},
        {29, 6, {INV_USE_TARGET, 14, INV_CURSOR_NONE, 2}},
        {29, 7, {INV_USE_NOW, 0, INV_CURSOR_NONE, 2}},
        {29, 4, {INV_USE_TARGET, 13, INV_CURSOR_TOOL1, 2}},
        {29, 10, {INV_USE_NOTHING, 0, INV_CURSOR_NONE, 0}}, // a tool without its kind: logged
        {4, 10, {INV_USE_NOTHING, 0, INV_CURSOR_NONE, 0}},
    };
    for (const Row& r : rows)
    {
        const InvUse use = InvUseOf(r.type, r.tool);
        EXPECT_EQ(use.action, r.use.action) << r.type << "/" << r.tool;
        EXPECT_EQ(use.mode, r.use.mode) << r.type << "/" << r.tool;
        EXPECT_EQ(use.cursor, r.use.cursor) << r.type << "/" << r.tool;
        EXPECT_EQ(use.sound, r.use.sound) << r.type << "/" << r.tool;
    }
}

// Which background a slot draws: the bag buttons', the equip slots' and none for bag windows'.
TEST(InvRules, SlotBackgrounds)
{
    struct Row
    {
        const char* what;
        uint32_t background, flags;
        bool inTrade, hasItem;
        uint32_t drawn;
    };
    // Being filled does not settle it: under the bag button flags 12 disappears with an item and
    // 13 stays. Trade, dragging and INV_SLOT_PLAIN each suppress a background that is otherwise
    // drawn over an item, as 16 and 13 are. Index 20 is refused for its value alone, since its
    // flags are 0.
    const Row rows[] = {
        {"an empty bag button", 10, INV_SLOT_FLAGS_BAG_BUTTON, false, false, 10},
        {"a filled bag button", 12, INV_SLOT_FLAGS_BAG_BUTTON, false, true, INV_BACKGROUND_NONE},
        {"the open bag's button", 13, INV_SLOT_FLAGS_BAG_BUTTON, false, true, 13},
        {"an empty helm slot", 0, 0, false, false, 0},
        {"a filled equip slot", 16, 0, false, true, 16},
        {"a worn item not shown", 16, INV_SLOT_PLAIN, false, true, INV_BACKGROUND_NONE},
        {"a slot whose item is dragged", 13, INV_SLOT_DRAGGING, false, true, INV_BACKGROUND_NONE},
        {"an item in the trade", 16, 0, true, true, INV_BACKGROUND_NONE},
        {"a bag window's slot", 15, INV_SLOT_FLAGS_BAG, false, false, INV_BACKGROUND_NONE},
        {"past the images", 20, 0, false, false, INV_BACKGROUND_NONE},
    };
    for (const Row& r : rows)
        EXPECT_EQ(InvSlotBackground(r.background, r.flags, r.inTrade, r.hasItem), r.drawn)
            << r.what;
}

// The upgrade sounds: 27 and 32 share one, 35 and 36 another, anything unlisted the last.
TEST(InvRules, UpgradeSoundGroups)
{
    // Codes are matched one by one, not by range: 33 lies between 32 and 35 and 3 between 2 and 5,
    // yet both fall to group 6.
    const std::pair<uint32_t, uint32_t> rows[] = {{2, 0},  {5, 1},  {15, 2}, {26, 3},
                                                  {27, 4}, {32, 4}, {35, 5}, {36, 5},
                                                  {3, 6},  {33, 6}, {46, 6}, {0, 6}};
    for (const auto& [code603, group] : rows)
        EXPECT_EQ(InvUpgradeSoundGroup(code603), group) << code603;
}

TEST(InvRules, BagGridAndMeasure)
{
    // A plain bag of 12 slots in a 400-high frame: 5 columns, three rows.
    InvBagGrid g = InvBagGridOf(0, 900, 1, 17);
    // The last argument, 17, is the number of slots that come before this bag. Without the
    // continue style it has no effect, so the start column is 0.
    EXPECT_EQ(g.columns, 5u);
    EXPECT_EQ(g.startColumn, 0u);
    EXPECT_EQ(InvBagSlotOrigin(g, 0, 400, 1, 0).x, 4);
    // An origin is a slot's lower left corner with y upwards, so the first row hangs from the top:
    // 400 less the margin 4 and the slot height 48 is 348. Slot 7 is column 2 of the second row: x
    // is 4 + 82 = 86 and y is one row step of 50 lower, 298.
    EXPECT_EQ(InvBagSlotOrigin(g, 0, 400, 1, 0).y, 400 - 4 - 48);
    EXPECT_EQ(InvBagSlotOrigin(g, 0, 400, 1, 7).x, 4 + 2 * 41);
    EXPECT_EQ(InvBagSlotOrigin(g, 0, 400, 1, 7).y, 400 - 4 - 48 - 50);
    // The width depends on the columns, not on the slots in use: 5 x 41 + 6 = 211. Twelve slots
    // need three rows, the last one partly filled, so the height is 156.
    EXPECT_EQ(InvBagMeasure(g, 0, 1, 12, false).x, 5 * 41 + 6);
    EXPECT_EQ(InvBagMeasure(g, 0, 1, 12, false).y, 3 * 50 + 6);
    // An empty bag still measures 1 high, not 0, and the margins are left out too.
    EXPECT_EQ(InvBagMeasure(g, 0, 1, 0, false).y, 1);          // no rows
    // Five slots fill one row: (50 + 6) x 2 = 112, and the touch band 20 x 2 = 40 makes 152.
    EXPECT_EQ(InvBagMeasure(g, 0, 2, 5, true).y, 2 * 56 + 40);  // touch HUD adds 20 x scale

    // Wide: as many columns as fit, at least 5.
    EXPECT_EQ(InvBagGridOf(INV_BAG_STYLE_WIDE, 41 * 8 + 40, 1, 0).columns, 8u);
    // The width is 368. At scale 1 a column takes 41, so 8 fit; at scale 2 it takes 82, so 4 would
    // fit and the minimum of 5 applies.
    EXPECT_EQ(InvBagGridOf(INV_BAG_STYLE_WIDE, 41 * 8 + 40, 2, 0).columns, 5u);
    EXPECT_EQ(InvBagGridOf(INV_BAG_STYLE_WIDE, 10, 1, 0).columns, 5u);

    // Continuing after 17 slots: start column 2, no top margin, the partial row above the top edge.
    const uint32_t cont = INV_BAG_STYLE_CONTINUE;
    g = InvBagGridOf(cont, 900, 1, 17);
    // 17 slots leave two in the last row of five, so this bag goes on at column 17 % 5 = 2. Its
    // first three slots sit at y 200, the frame's own height, and are therefore outside its top
    // edge.
    EXPECT_EQ(g.startColumn, 2u);
    EXPECT_EQ(InvBagSlotOrigin(g, cont, 200, 1, 0).x, 4 + 2 * 41);
    EXPECT_EQ(InvBagSlotOrigin(g, cont, 200, 1, 0).y, 200);
    EXPECT_EQ(InvBagSlotOrigin(g, cont, 200, 1, 2).x, 4 + 4 * 41);
    // Slot 3 is position 2 + 3 = 5, which wraps to column 0 and is the first inside the frame, at
    // 200 - 50 = 150.
    EXPECT_EQ(InvBagSlotOrigin(g, cont, 200, 1, 3).x, 4);
    EXPECT_EQ(InvBagSlotOrigin(g, cont, 200, 1, 3).y, 150);
    // 10 slots: 3 in the partial row, 7 left: two full rows, no margin rows.
    EXPECT_EQ(InvBagMeasure(g, cont, 1, 10, false).y, 100);
    // Three slots fit wholly in the partial row, so the frame has no row of its own and measures
    // 1, like an empty bag.
    EXPECT_EQ(InvBagMeasure(g, cont, 1, 3, false).y, 1);
    // Continuing from a column-0 start: margin 2 and the header band.
    g = InvBagGridOf(cont, 900, 1, 20);
    // 20 % 5 is 0: there is no row to complete, so slot 0 lies inside the frame. Ten slots make
    // two full rows, 100 high without the 6 of margins a plain bag adds.
    EXPECT_EQ(g.startColumn, 0u);
    EXPECT_EQ(InvBagSlotOrigin(g, cont, 200, 1, 0).y, 200 - 2 - 48);
    EXPECT_EQ(InvBagMeasure(g, cont, 1, 10, false).y, 100);
}

TEST(InvRules, SalvageChanceAndTheTrash)
{
    // (0.5 - 0.03 x sum) x 100, truncated; a kit of kind 6 never extracts components.
    EXPECT_EQ(InvSalvageChance(2, 5, 5), 20u);
    // The two figures count through their sum, so 5 and 5 give the same 20 as 10 and 0.
    EXPECT_EQ(InvSalvageChance(2, 0, 0), 50u);
    EXPECT_EQ(InvSalvageChance(2, 10, 0), 20u);
    // 0.5 - 0.48 leaves 0.02, exactly on a whole percent. As the result is truncated, a change in
    // the arithmetic that lands just below would give 1.
    EXPECT_EQ(InvSalvageChance(2, 16, 0), 2u);
    EXPECT_EQ(InvSalvageChance(6, 0, 0), 0u);
    // Sums of 17 or more gave negative figures: 0 now, also for a sum that wraps.
    EXPECT_EQ(InvSalvageChance(2, 10, 7), 0u);
    EXPECT_EQ(InvSalvageChance(2, 100, 100), 0u);
    EXPECT_EQ(InvSalvageChance(2, 0xFFFFFFFF, 1), 50u); // the unsigned sum wraps to 0
    // Here the sum does not wrap: it stays at the largest unsigned value and is held at 0 like any
    // other large sum.
    EXPECT_EQ(InvSalvageChance(2, 0xFFFFFFFF, 0), 0u);
    // The materials are offered unless the item is flagged 0x100 or 0x1000, has no formula
    // (1498) or the kit is of kind 6.
    const struct
    {
        // Each refused row changes one value of the first, accepted one. The 0x80000 row shows
        // that not every flag stops the materials.
        uint32_t flags, formula, toolKind;
        bool offered;
    } materials[] = {{0, 7, 2, true},         {0x100, 7, 2, false}, {0x1000, 7, 2, false},
                     {0x80000, 7, 2, true},   {0, 1498, 2, false},  {0, 7, 6, false}};
    for (const auto& m : materials)
        EXPECT_EQ(InvSalvageOffersMaterials(m.flags, m.formula, m.toolKind), m.offered)
            << m.flags << " " << m.formula << " " << m.toolKind;

    InvItemFacts item = IItem(10);
    // The last argument is the bag slot for a dragged bag, where 0 is refused however empty the
    // bag is. Code 4 accepts; the same plain item dragged as an upgrade gets 0.
    EXPECT_EQ(InvTrashCode(INV_DRAG_ITEM, item, 21), 4);
    EXPECT_EQ(InvTrashCode(INV_DRAG_BAG, IBag(11, 0), 2), 4);
    EXPECT_EQ(InvTrashCode(INV_DRAG_BAG, IBag(11, 0), 0), 0); // the backpack
    EXPECT_EQ(InvTrashCode(INV_DRAG_BAG, IBag(11, 3), 2), 0); // holds items
    EXPECT_EQ(InvTrashCode(INV_DRAG_UPGRADE, item, 21), 0);
}

TEST(InvRules, EquipSlotsAndVisibilityStates)
{
    struct SlotRow
    {
        uint32_t slot;
        bool hasItem, shown, hero;
        uint32_t flags, background;
    };
    // For a hero the weapon slots get 0x80 and the other slots 0x100, filled or not, as empty slot
    // 6 shows. For others, a worn item that is not shown gets 0x8. The background depends on slot
    // and item alone: 16 once filled, otherwise the slot's own image, with 15 past the last slot.
    const SlotRow slots[] = {
        {0, false, false, false, 0x80, 6},   // primary hand
        {1, true, true, true, 0x80, 16},     // a hero's weapons can be dragged
        {2, true, true, true, 0x100, 16},    // a hero's chest cannot
        {2, true, false, false, 0x8, 16},    // worn but not shown
        {4, false, false, false, 0, 0},      // helm
        {6, false, false, true, 0x100, 2},
        {7, false, false, false, 0, 14},
        {8, true, true, true, 0x100, 16},
        {9, false, false, false, 0, 15},     // past the slots
    };
    for (const SlotRow& r : slots)
    {
        EXPECT_EQ(InvEquipSlotFlags(r.slot, r.hasItem, r.shown, r.hero), r.flags) << r.slot;
        EXPECT_EQ(InvEquipBackground(r.slot, r.hasItem), r.background) << r.slot;
    }

    struct VisRow
    {
        uint32_t kind, displayFlags, state, text;
    };
    // Each kind owns two bits, at 2 x kind: 0x3, 0xC, 0x30 and 0xC0. Bits of other kinds must not
    // matter: kind 2 with 0xCF has everything set except its own 0x30 and still reads as state 3.
    // The lower bit alone gives state 2; the upper alone gives 4, or 5 for kind 0; both together
    // give 0 for kinds 0 and 1 but 1 for kinds 2 and 3. Kind 4 has no bits and gives state 7.
    const VisRow vis[] = {
        {0, 0x3, 0, 812},   {0, 0x1, 2, 813},   {0, 0x2, 5, 815},   {0, 0x0, 6, 817},
        {1, 0xC, 0, 812},   {1, 0x4, 2, 813},   {1, 0x8, 4, 814},   {1, 0x3, 3, 816},
        {2, 0x30, 1, 89054}, {2, 0x10, 2, 813}, {2, 0x20, 4, 814},  {2, 0xCF, 3, 816},
        {3, 0xC0, 1, 89054}, {3, 0x40, 2, 813}, {3, 0x80, 4, 814},  {3, 0x3F, 3, 816},
        {4, 0xFF, 7, 100298},
    };
    for (const VisRow& r : vis)
    {
        const uint32_t state = InvVisState(r.kind, r.displayFlags);
        EXPECT_EQ(state, r.state) << r.kind << " " << r.displayFlags;
        EXPECT_EQ(InvVisStateText(state), r.text) << r.kind << " " << r.displayFlags;
        // Choosing that state asks for the kind's bits as they stand.
        if (r.kind < INV_VIS_KINDS)
        {
            // A round trip: flags 0x20 of kind 2 become state 4, which must lead back to 0x20.
            // Other kinds' bits are masked off first.
            EXPECT_EQ(InvVisStateBits(r.kind, state), r.displayFlags & InvVisBits(r.kind)) << r.kind;
        }
    }
    // All ones marks a state the kind does not have. 0 could not serve, as it is the proper answer
    // for a kind with both bits clear.
    EXPECT_EQ(InvVisStateBits(0, 3), 0xFFFFFFFFu); // the cape has no state 3
    // State and icon numbers are not interchangeable: with the second argument true, state 2 takes
    // icon 3, while state 5 keeps icon 5.
    EXPECT_EQ(InvVisIcon(2, true), 3u);
    EXPECT_EQ(InvVisIcon(6, false), 6u);
    EXPECT_EQ(InvVisIcon(5, true), 5u);
    EXPECT_EQ(InvVisIcon(0, false), 0u);
}
