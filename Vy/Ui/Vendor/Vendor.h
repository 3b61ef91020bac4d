// The vendor window (VnFrameProc): what opens when the player talks to a character who offers
// services. It is a row of tabbed pages, one per service offered, each added by message 84 with
// the service record (VendorService) that the character client relays (0x100000B5). The window
// closes when a page asks (its Exit button) and tells every page when the player switches tabs
// (message 84 with 0). Pages built: the merchant's buy (service 1) and sell (service 11), the trader's buy (12) and
// sell (13), the account name (0), the collector (2), the crafter (3), the customiser (4), the guild registrar's pages (5, 6, 8, 9), the
// skill trainer (10) and the unlock pages for heroes (14), components (15) and skills (16).
//
// A page sends its transaction through the character client, keeps it pending, and on the
// result for its own service (0x100000B6 failed, 0x100000BB done) shows the error text in a
// message box or plays its sound. A service without a page here is logged and skipped; a window
// that ends up with no page closes.
//
// Interface thread only.
#pragma once

#include "Vy/Ui/Items/GmItemHelpers.h"

#include "Engine/Frame/Frame.h"

#include <cstdint>
#include <vector>

constexpr unsigned VN_SERVICES = 17;
constexpr uint32_t VN_MSG_ADD_SERVICE = 84;  // wparam -> VendorService words
constexpr uint32_t VN_MSG_PAGE_SWITCH = 84;  // to a page: the player switched tabs
constexpr uint32_t VN_NOTIFY_EXIT = 7;       // a page to the window
constexpr uint32_t VN_CHILD_PAGES = 0;

// The service record's words (pointer-sized in memory, as the character client relays them).
enum : unsigned
{
    VN_SERVICE_WORD_SERVICE = 0,
    VN_SERVICE_WORD_AGENT = 1,
    VN_SERVICE_WORD_VALUE = 2,
    VN_SERVICE_WORD_NEW = 3,
    VN_SERVICE_WORD_FACTOR = 4, // the merchant's price factor (float bits)
    VN_SERVICE_WORD_COUNT = 5,  // the merchant's goods
    VN_SERVICE_WORD_ITEMS = 6,  // -> that many 32-bit item ids
};

uintptr_t VnFrameProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t VnBuyProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t VnSellProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t VnCollectProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t VnCraftProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t VnTradeBuyProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t VnTradeSellProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t VnItemProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t VnQuantityProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t VnCustomizeProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
// The account-name page and its confirmation (create parameter: the name to type again; it
// enables its button 2 on an exact match and tells its parent 7 confirmed, 8 cancelled). The
// page's set button: a name is selected that is not the account's name, and nothing is pending.
uintptr_t VnAcctNameProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t VnAcctNameConfirmProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
bool VnAcctNameCanSet(const char16_t* selected, const char16_t* accountName, bool busy);

// The skill trainer's page (service 10): word 4 of the record counts the offered skills, word 5
// points to that many {skill id, marked} pairs.
uintptr_t VnLearnSkillProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);

// The player-inventory pane of the sell and customise pages: the equipped items (section
// VN_SECTION_EQUIPPED) and the carried bags 0 to 4, each under a header, the sections shown by
// the bag selector's buttons. Rows are entries of the page's procedure keyed by item id; the
// filter hides the items it returns true for. The pane keeps one row selected across sections
// and tells the page: 8 a row was added (item id), 9 the selection (-> item id, or 0 for none), 7
// a row's double click (item id). Messages: 84 (item id, -> row frame or 0), 85 (item id, ->
// uint32_t shown).
struct VnPlayerInvCreate
{
    uint32_t selectorStyles;
    bool (*hide)(uint32_t item, uintptr_t param);
    uintptr_t hideParam;
    FrameProc entryProc;
};
constexpr uint32_t VN_SECTION_EQUIPPED = 21;
constexpr uint32_t VN_BAG_SELECT_STYLE_EQUIPPED = 0x1000; // the equipped section starts shown
enum : uint32_t
{
    VN_INV_CHILD_BAGS = 0,
    VN_INV_CHILD_GOLD = 1,
    VN_INV_CHILD_LIST = 2,
    VN_INV_CHILD_GOLD_LABEL = 3,
    VN_INV_MSG_ROW = 84,
    VN_INV_MSG_ROW_SHOWN = 85,
    VN_INV_NOTIFY_DOUBLE_CLICK = 7,
    VN_INV_NOTIFY_ADDED = 8,
    VN_INV_NOTIFY_SELECTION = 9,
};
uintptr_t VnPlayerInventoryProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);

// The bag selector: a toggle per section (child code = the section). A bag's button needs a bag
// in its slot and keeps its state in the bag's preference flag; it follows bags added (turned on)
// and removed. Notifications 7 (section on) and 8 (off) with the section; message 84 (section,
// -> uint32_t on).
enum : uint32_t
{
    VN_BAG_SELECT_MSG_IS_ON = 84,
    VN_BAG_SELECT_NOTIFY_ON = 7,
    VN_BAG_SELECT_NOTIFY_OFF = 8,
};
uintptr_t VnBagSelectProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
// A bag button (a check box over the game button, child code = its section) draws one 32 x 32
// face of the bag-button art: four states for each kind of button (0 the backpack's and the last
// bag's, 1 to 3 the middle bags', 4 the equipped items'), then the light while under the mouse.
// The last kind has only three faces: held down while on it shows its "on" face.
constexpr uint32_t VN_BAG_BUTTON_ART = 919094, VN_BAG_BUTTON_LIGHT_ART = 919096;
constexpr uint32_t VN_BAG_BUTTON_FACES = 19;
uint32_t VnBagButtonFace(uint32_t section, bool on, bool held, bool enabled);
uintptr_t VnBagButtonProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
// Where the bag flags live: the preferences by default; tests keep them in memory (null restores).
struct VnBagFlagStore
{
    uint32_t (*get)(uint32_t flag);
    void (*set)(uint32_t flag, uint32_t value);
};
void VnSetBagFlagStore(const VnBagFlagStore* store);

// ---- Tables and rules (pure) ------------------------------------------------------------------

struct VnPageRow
{
    FrameProc page; // null: no page in this build
    uint32_t caption;
};
// The row of a service; null for a service past the table.
const VnPageRow* VnPageTableRow(uint32_t service);
// The text of a transaction error for a service.
uint32_t VnTransactionErrorText(uint32_t service, uint32_t error);

// The merchant's price of one: the item's value times the factor times 2, rounded.
uint32_t VnBuyUnitPrice(uint32_t value, float factor);
// How many the player may buy at once: the gold's worth (at least 1; any number when free),
// capped at 250 for stackable goods (data flag 0x80000) and 10 for others.
uint32_t VnBuyMaximum(uint32_t gold, uint32_t unitPrice, uint32_t itemFlags);

// The quantity edit's value within its step and maximum.
struct VnQuantityValue
{
    uint32_t step = 1, maximum = 1, value = 1;

    uint32_t Clamp(uint32_t v) const;
    // A new maximum: the value drops to it when above (not rounded), else is kept on the step.
    void SetMaximum(uint32_t m);
    // The value typed as text: digits up to the first other character (none: 0), clamped.
    static uint32_t Parse(const char16_t* text);
    uint32_t Down() const;
    uint32_t Up() const;
};

// The skill trainer: a listed skill the player has (and may hold only once) shows with these
// flags and cannot be learned; learning needs a selection, nothing pending, the gold and a point.
constexpr uint32_t VN_LEARN_ENTRY_OWNED = 0x3;
bool VnLearnSkillOwned(uint32_t skill);
bool VnLearnSkillCanLearn(uint32_t skill, uint32_t entryFlags, bool pending, uint32_t gold, uint32_t cost, uint32_t points);
// The learn request's word: the service in the top byte and the skill sent for the listed one.
uint32_t VnLearnSkillWord(uint32_t skill);
// What a purchase costs in points and gold ("N points, G gold"), each part in the warning colour
// when the player lacks it.
const uint16_t* VnCostText(uint32_t points, uint32_t gold, bool lacksPoints, bool lacksGold);

// ---- The trader's quotes (pure) -----------------------------------------------------------------
// A trader names a firm price on request; the player buys or sells at that price only. The flow
// keeps the quote's state; each step returns what the page must do (VN_QUOTE_DO_*).
enum class VnQuoteState : uint8_t
{
    HaveQuote,
    Idle,
    Transacting,
    Requesting,
    Init,
};
enum : uint32_t
{
    VN_QUOTE_DO_CANCEL = 1,       // tell the server the open quote is dropped (message 75)
    VN_QUOTE_DO_REQUEST = 2,      // ask for a quote of the flow's item
    VN_QUOTE_DO_SHOW = 4,         // show the quote (item, price) and offer the deal
    VN_QUOTE_DO_TRANSACT = 8,     // send the deal at the quoted price
    VN_QUOTE_DO_ROW_PRICE = 16,   // the item's row gets the price as its last known one
    VN_QUOTE_DO_SOUND = 32,       // the deal is done
    VN_QUOTE_DO_ERROR = 64,       // show the failure's text
    VN_QUOTE_DO_REMOVE_ROW = 128, // the trader no longer deals in the item
    VN_QUOTE_DO_RESET = 256,      // back to idle (Reset has run: the flags above it are included)
};
struct VnQuoteFlow
{
    VnQuoteState state = VnQuoteState::Init;
    uint32_t item = 0;
    uint32_t price = 0;

    bool Open() const { return state == VnQuoteState::HaveQuote || state == VnQuoteState::Requesting; }
    // Idle, nothing quoted; cancels an open quote.
    uint32_t Reset();
    // Asks for a quote of the item (idle only).
    uint32_t Request(uint32_t item);
    // A firm quote arrived; ignored unless it answers the request.
    uint32_t Quote(uint32_t item, uint32_t price);
    // The deal at the quoted price (with a quote only).
    uint32_t Transact();
    // The result of the deal or the quote request.
    uint32_t Done();
    // A failure: error 10 to a buy-quote request means the good is gone; during a purchase it is a
    // refused purchase like any other, and the quote stays.
    uint32_t Failed(uint32_t error, bool buyPage);
    // The quoted item left the player's bags, or its stack changed (sell page).
    uint32_t ItemLeft(uint32_t item);
    uint32_t ItemChanged(uint32_t item, uint32_t quantity, uint32_t unitQuantity);
};
// The sell page asks for prices in batches of at most 16, the last items first; the list empties.
std::vector<std::vector<uint32_t>> VnQuoteBatches(std::vector<uint32_t>* pending);
constexpr uint32_t VN_TRADE_BATCH = 16;
// The sell page's filter by trader kind: true when the item is one the trader does not buy.
struct VnTradeItemFacts
{
    uint32_t type, flags, components, code603;
};
bool VnTradeSellHides(const VnTradeItemFacts& item, uint32_t traderKind);
// The unlock pages' filter buttons: 32 x 32 backgrounds, eight to a row of 256 x 128 art (22 for
// the professions, 24 for the item types: each face and its pushed face), the check mark and the
// light. The background of a profession (any but 1 to 10: 20) and of an item type (-1: a type
// without a button).
constexpr uint32_t VN_PROFESSION_FACES_ART = 919260, VN_ITEM_TYPE_FACES_ART = 919262;
constexpr uint32_t VN_FILTER_CHECK_ART = 919264, VN_FILTER_LIGHT_ART = 919266;
constexpr uint32_t VN_PROFESSION_FACES = 22, VN_ITEM_TYPE_FACES = 24;
uint32_t VnProfessionFace(uint32_t profession);
int VnItemTypeFace(uint32_t type);

// The crafter's material icons: one 16 x 16 image per element, eight to a row of 128 x 128 art;
// the skill-point icon is one more image of its own art. Elements 38 and 40 show each other's
// image; an element past 40 has none (-1).
constexpr uint32_t VN_ELEMENT_ICON_ART = 919090, VN_SKILL_POINT_ICON_ART = 919092;
constexpr uint32_t VN_ELEMENT_ICONS = 41;
inline int VnElementImageCell(uint32_t element)
{
    if (element >= VN_ELEMENT_ICONS)
        return -1;
    return element == 38 ? 40 : element == 40 ? 38 : (int)element;
}

// The crafter's cost controls. A material (message 84 with a VnElementCostShow): its icon, the
// count needed, red while the player holds fewer, and a tooltip naming it and what is missing.
// The skill points (message 84 with the cost): the count with the points' icon, red beyond the
// character's unspent points. Both measure as an icon and a short count (children: 0 the count, 1 the icon).
struct VnElementCostShow
{
    uint32_t element, needed, held;
};
constexpr uint32_t VN_COST_MSG_SHOW = 84;
uintptr_t VnElementCostProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t VnSkillPointCostProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
// A material's cost control counts with the detail style (child 0, the count) and takes the mouse
// and carries its tooltip with the own-form style.
constexpr uint32_t VN_COST_STYLE_DETAIL = 0x1000, VN_COST_STYLE_OWN_FORM = 0x2000;
// The formula control: one material cost control per material of a formula (children 0 to 3, in
// the formula's order; styles 0x301 and its own detail and own-form styles), the needs for a
// quantity against the element totals of the open crafter page; the ones after the last material
// are hidden. It places its shown controls from the right and measures their widths together.
struct VnFormulaShow
{
    uint32_t formula, multiplier, quantity;
};
constexpr uint32_t VN_FORMULA_MSG_SHOW = 84; // wparam -> VnFormulaShow
uintptr_t VnFormulaProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);

// A trader of components (kind 257) sorts its goods by profession: a row of radio buttons, one
// per profession, above the list (the vendor's profession buttons: 96 sets a button's profession,
// 95 answers it). The filter shows goods of the chosen profession; profession 0 also shows goods
// of none (11).
constexpr uint32_t VN_TRADER_KIND_COMPONENTS = 257;
constexpr uint32_t VN_PROFESSION_BUTTONS = 11, VN_PROFESSION_BUTTON_FIRST_CODE = 3;
// The profession of button i (child code 3 + i).
constexpr uint32_t VN_PROFESSION_OF_BUTTON[VN_PROFESSION_BUTTONS] = {1, 2, 3, 4, 5, 6, 7, 8, 10, 9, 0};
inline bool VnTradeProfessionShows(uint32_t itemProfession, uint32_t filter)
{
    return itemProfession == filter || (filter == 0 && itemProfession == 11);
}
// Whole batches in a stack, and whether the batch count is shown.
inline uint32_t VnTradeBatches(uint32_t quantity, uint32_t unitQuantity)
{
    return unitQuantity ? quantity / unitQuantity : quantity;
}

// ---- The guild registrar's pages -------------------------------------------------------------

uintptr_t VnGuildRegisterProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t VnGuildAddServiceProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t VnGuildServiceEntryProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t VnGuildAdjustFactionProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t VnGuildFactionConfirmProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t VnGuildTabardProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);

// The service record's words the guild pages read.
enum : unsigned
{
    VN_SERVICE_WORD_COST = 2,    // registration and tabard price
    VN_SERVICE_WORD_OFFERED = 4, // guild services: bit n offered; faction page: the faction
    VN_SERVICE_WORD_OWNED = 5,   // guild services: bit n owned
};

// Registration: enabled without a guild, with the cost in gold and a valid name and tag.
bool VnGuildRegisterEnabled(bool inGuild, uint32_t gold, uint32_t cost, bool nameAndTagValid);

// Guild services 0-14; VN_GUILD_SERVICE_NONE is none.
constexpr uint32_t VN_GUILD_SERVICES = 15;
constexpr uint32_t VN_GUILD_SERVICE_NONE = 15;
struct VnGuildServiceRow
{
    uint32_t price;
    uint32_t nameText;        // 0: none
    uint32_t descriptionText; // 0: none
    int32_t icon;             // -1: none
};
// The row of a service; null for none or a value past the table.
const VnGuildServiceRow* VnGuildServiceRowOf(uint32_t service);
// The services' icon art: the table's icon indexes, 64 x 64 images four to a row of 256 x 256.
constexpr uint32_t VN_GUILD_SERVICE_ICON_ART = 918704;
struct VnGuildBuyState
{
    bool enabled;
    uint32_t tipText; // 0: no tooltip
    uint32_t missing; // gold still missing (tooltip 983)
};
VnGuildBuyState VnGuildBuyButton(uint32_t selection, bool pending, uint32_t ownedMask, uint32_t gold);

// Faction donation: each donation is this many points of the page's faction.
constexpr uint32_t VN_GUILD_DONATION = 5000;
constexpr uint32_t VN_FACTION_NONE = 4; // allegiance with equal totals; alliance without faction
struct VnGuildFactionRow
{
    uint32_t pointsStat, title, leaning, noGuild, otherFaction, low, middle, ready, prompt, confirm;
};
// Faction 0 or 1; null for any other.
const VnGuildFactionRow* VnGuildFactionRowOf(uint32_t faction);
struct VnGuildFactionState
{
    uint32_t statusText;
    bool eligible;  // title shown
    bool canDonate; // confirmation and donate button shown
};
VnGuildFactionState VnGuildFactionStatus(const VnGuildFactionRow& row, uint32_t faction, uint32_t allegiance,
                                         bool inGuild, uint32_t allianceFaction, uint32_t points);

// Tabard: the leader buys a design that differs from the guild's current tabard (null: none).
constexpr uint32_t VN_TABARD_WORDS = 7;
bool VnGuildTabardAcceptEnabled(bool pending, bool inGuild, uint32_t gold, uint32_t price, uint32_t rank,
                                const uint32_t design[VN_TABARD_WORDS], const uint32_t* current);

// ---- Unlocks: account unlocks and unlock points ---------------------------------------------
// An unlock is paid with a remaining account unlock of the matching type when there is one, else
// with unlock points (character stat 11). A cost kind says what is being unlocked and so which
// unlock type may pay.
constexpr uint32_t VN_UNLOCK_TYPES = 5;
constexpr uint32_t VN_UNLOCK_TYPE_NONE = VN_UNLOCK_TYPES;
constexpr uint32_t VN_UNLOCK_POINTS_STAT = 11;
enum : uint32_t
{
    VN_COST_ITEM_TYPE0 = 0, // a component for item type 0
    VN_COST_ITEM_OTHER = 1, // a component for another item type
    VN_COST_SKILL = 2,
    VN_COST_SKILL_ELITE = 3,
    VN_COST_NONE = 4,
};
// The account's remaining unlocks of each type, and a type's name (text id, 0 when none).
struct VnUnlockCounts
{
    uint32_t remaining[VN_UNLOCK_TYPES] = {};
};
VnUnlockCounts VnUnlockCountsOfAccount();
uint32_t VnUnlockTypeName(uint32_t type);
// The unlock type a cost kind draws on (chosen afresh each time: type 1 serves both item kinds
// once their own type is used up); VN_UNLOCK_TYPE_NONE for kind 4.
uint32_t VnUnlockTypeOfKind(uint32_t kind, const VnUnlockCounts& counts);
struct VnUnlockPay
{
    bool affordable;
    uint32_t byType; // the account unlock that pays; VN_UNLOCK_TYPE_NONE: points (or nothing)
};
VnUnlockPay VnUnlockCanPay(uint32_t kind, uint32_t cost, uint32_t points, const VnUnlockCounts& counts);
// The cost display's text: the points (points mode), or how the cost is paid.
const uint16_t* VnUnlockCostText(bool pointsMode, uint32_t kind, uint32_t value, const VnUnlockCounts& counts);
// The summary of the remaining unlocks, the type that the highlighted kind draws on marked.
const uint16_t* VnUnlockSummaryText(uint32_t highlightKind, const VnUnlockCounts& counts);

// The cost display (VnRewardPointsProc): 84 lparam -> bool can be afforded, 85 the cost, 86 the
// cost kind. The summary (VnAccountFeaturesSummaryProc): 84 lparam -> bool no unlock left, 85 the
// highlighted kind.
constexpr uint32_t VN_REWARD_STYLE_POINTS = 0x2000;
constexpr uint32_t VN_REWARD_STYLE_COLOUR = 0x1000;
constexpr uint32_t VN_SUMMARY_STYLE_UNLOCKS = 0x1000;
enum : uint32_t
{
    VN_REWARD_MSG_AFFORDABLE = 84,
    VN_REWARD_MSG_SET_COST = 85,
    VN_REWARD_MSG_SET_KIND = 86,
    VN_SUMMARY_MSG_DEPLETED = 84,
    VN_SUMMARY_MSG_SET_KIND = 85,
};
constexpr uint32_t VN_COLOUR_PAYABLE = 0xFFFFEAB8, VN_COLOUR_UNPAYABLE = 0xFFFC423B;
uintptr_t VnRewardPointsProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t VnAccountFeaturesSummaryProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);

// The unlock pages: skills (service 16), components (15), heroes (14).
uintptr_t VnUnlockSkillProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t VnUnlockItemProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t VnUnlockHeroProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
// The skill unlock page's request word for a profession's skills and for unlocking a skill; the
// skill that is listed for a table row (its counterpart when that is the one players see) and the
// skill id sent to unlock it.
uint32_t VnUnlockSkillListWord(uint32_t profession);
uint32_t VnUnlockSkillShown(uint32_t skill);
uint32_t VnUnlockSkillSent(uint32_t skill);
// The cost of unlocking a component by the item type it fits (VN_COST_NONE: not unlockable).
uint32_t VnUnlockItemCostKind(bool component, uint32_t fitsType);
