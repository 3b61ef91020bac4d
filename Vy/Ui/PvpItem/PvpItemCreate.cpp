// The PvP item creation window and its eight pages, one per equipment kind. The window follows the
// posse roster's agent, asks for its equipment record, and refreshes every page once both
// the equipment record and the account's unlocks are known; a page lists the kind's items and the
// upgrades that fit the chosen one, with a colour, and its choice becomes the creation request.
#include "Vy/Ui/PvpItem/PvpItemLocal.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Log.h"
#include "Engine/Controls/CtlButton.h"
#include "Engine/Controls/CtlPage.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Dialog/DlgMsg.h"
#include "Engine/Text/Text.h"
#include "Vy/Account/AcctCli.h"
#include "Vy/Account/AcctTemplate.h"
#include "Vy/Char/CharCli.h"
#include "Vy/Const/ConstItem.h"
#include "Vy/Item/ItemCli.h"
#include "Vy/Ui/Controls/UiCtl.h"
#include "Vy/Ui/Create/CrBody.h"
#include "Vy/Ui/Dialog/UiDlg.h"
#include "Vy/Ui/Hud/HudPosseRoster.h"
#include "Vy/Ui/Items/GmItemHelpers.h"
#include "Vy/Ui/Ui.h"
#include "Vy/Ui/UiCtlInstance.h"

#include <algorithm>

namespace
{

// Builds the creation window and its pages and turns the current page's choice into a request to
// the server. A roster selection asks for that agent's equipment record; when the record arrives,
// the window tells its pages to refill and select what the agent has. Picks travel the other way:
// a list notifies its page, the page notifies the window through the tabs, and the window updates
// its tick box and create button. The window stores only whether the unlocks have arrived and asks
// its child frames for the agent, page and choice each time. Messages between the levels carry
// addresses of local structs, which are read during the call.
enum : uint32_t
{
    CHILD_ROSTER = 0,
    CHILD_CREATE = 1,
    CHILD_TICK = 2,
    CHILD_TABS = 3,
    CHILD_TEXT = 4,
    CHILD_NOTICE = 6,
    CHILD_CONFIRM = 7,
    PAGE_CHILD_COLOR = 0,
    PAGE_CHILD_HEADING = 2,
    PAGE_CHILD_UPGRADE_3 = 3,
    PAGE_CHILD_ITEMS = 4,
    PAGE_CHILD_UPGRADE_1 = 5,
    PAGE_CHILD_UPGRADE_2 = 6,
    PAGE_MSG_REFRESH = 84,
    PAGE_MSG_CHOICE = 85, // lparam -> PvpItemChoice
    PAGE_MSG_AGENT = 86,
    PAGE_MSG_COLOR = 87,
    PAGE_NOTIFY_COLOR = 7,
    PAGE_NOTIFY_CHOICE = 8,
    TABS_MSG_CURRENT = 87,
    TABS_MSG_PAGE_FRAME = 88,
    TABS_MSG_SELECT_QUIET = 91,
    TABS_NOTIFY_SELECTED = 7,
    TABS_NOTIFY_PAGE = 8,
    NOTICE_NOTIFY_OK = 11,
    CONFIRM_NOTIFY_YES = 12,
    DLG_MSG_BUTTON4_TEXT = 90,
    DLG_MSG_BUTTON5_TEXT = 91,
    DLG_MSG_BUTTON6_TEXT = 92,
    NOTICE_STYLES = 0x288030,
    CONFIRM_STYLES = 0x254030,
    TEXT_CREATE = 50505,
    TEXT_TO_SLOT = 50504,
    TEXT_HEADING = 50506,
    TEXT_HERO_SLOT = 70165,
    TEXT_REFUSED = 70164,
    TEXT_REPLACE = 55532,
    TEXT_OK = 23,
    TEXT_CANCEL = 26,
};
// Indexed by kind, in the order in which the window adds its pages.
constexpr uint32_t s_tabTexts[PVP_ITEM_KINDS] = {54107, 54108, 50509, 54109, 54110, 54111, 54112, 54113};
// Runs parallel to s_upgradeMasks: the list at index k takes the upgrades whose flags contain the
// mask at index k, and its selection becomes upgrades[k] of the choice.
constexpr uint32_t s_upgradeLists[3] = {PAGE_CHILD_UPGRADE_1, PAGE_CHILD_UPGRADE_2, PAGE_CHILD_UPGRADE_3};
constexpr uint32_t s_upgradeMasks[3] = {PVP_ITEM_MASK_UPGRADE_1, PVP_ITEM_MASK_UPGRADE_2, PVP_ITEM_MASK_UPGRADE_3};
constexpr float BUTTON_WIDTH = 120, WINDOW_WIDTH = 640, WINDOW_HEIGHT = 560, DIALOG_WIDTH = 380, DIALOG_HEIGHT = 180;

// Lives on the stack of the window's creation loop, so a page copies both fields while it is being
// created.
struct IPageCreate
{
    uint32_t agent;
    uint32_t kind;
};

// Asks the character data for the controlled character and the hero data for any other agent.
// Agent 0, an agent that is neither, and a profession of 11 or more all give
// PVP_ITEM_NO_PROFESSION, so callers have one value to test and otherwise get 0 to 10.
uint32_t IAgentProfession(uint32_t agent)
{
    uint32_t profession = PVP_ITEM_NO_PROFESSION;
    if (agent && agent == CharCliAgentGetControlled())
        profession = CharCliAgentGetProfession(agent);
    else if (const CharHero* hero = agent ? CharCliHeroFindByAgent(agent) : nullptr)
        if (const CharHeroData* data = CharCliHeroDataFind(hero->hero))
            profession = data->primaryProfession;
    return profession < PVP_ITEM_NO_PROFESSION ? profession : PVP_ITEM_NO_PROFESSION;
}

// Agent 0 is ruled out first, so having no agent never matches having no controlled character.
bool IControlled(uint32_t agent)
{
    return agent && agent == CharCliAgentGetControlled();
}

// Returns -1 when there is no list or nothing is selected. That differs from 0, which is the
// list's entry 0.
int32_t ISelection(unsigned list)
{
    int32_t selection = -1;
    if (list)
        FrameSendMsg(list, PVP_LIST_MSG_GET_SELECTION, 0, (uintptr_t)&selection);
    return selection;
}

// ---- A page --------------------------------------------------------------------------------------

class CPvpPage : public UiCtlInstance
{
public:
    bool OnControlMsg(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam, uintptr_t* result)
    {
        *result = 0;
        switch (hdr.msgId)
        {
            case PAGE_MSG_REFRESH: Refresh(); return true;
            case PAGE_MSG_CHOICE:
                ASSERT_TEXT(lparam, "choice");
                *(PvpItemChoice*)lparam = Choice();
                return true;
            // Changes only the agent and the colour picker. The lists keep the former agent's rows
            // until PAGE_MSG_REFRESH, which the window sends once the new agent's equipment record
            // arrives.
            case PAGE_MSG_AGENT:
                m_agent = (uint32_t)wparam;
                ColorPickVisibility();
                return true;
            case PAGE_MSG_COLOR:
                // The unsigned comparison also rejects a colour index of -1, which arrives here as
                // a huge value.
                if (const unsigned picker = Child(PAGE_CHILD_COLOR); picker && wparam < PVP_ITEM_COLORS)
                    FrameSendMsg(picker, GM_COLOR_PICK_MSG_SELECT, wparam, 0);
                return true;
            default: return false;
        }
    }

    // Only creates the children. The lists get their rows later, from Refresh. The picker's
    // visibility comes last because it needs the picker to exist.
    void OnFrameCreate(uintptr_t createParam) override
    {
        ASSERT_TEXT(createParam, "msg.createParam");
        const IPageCreate& create = *(const IPageCreate*)createParam;
        m_agent = create.agent;
        m_kind = create.kind;
        const unsigned heading = FrameCreate(m_frameId, 0x100, PAGE_CHILD_HEADING, CtlTextProc, 0, nullptr);
        CtlTextSetCodedText(heading, TextEncodeString(TEXT_HEADING));
        const PvpItemListCreate items = {m_agent, PVP_ITEM_MASK_ALL, 0};
        IList(PAGE_CHILD_ITEMS, items);
        for (unsigned k = 0; k < 3; ++k)
            IList(s_upgradeLists[k], {m_agent, s_upgradeMasks[k], 1});
        const GmColorPickParam colors = {kPvpItemColors, 0, 0, PVP_ITEM_COLORS, 1, 0};
        FrameCreate(m_frameId, 0x100, PAGE_CHILD_COLOR, GmCtlColorPickProc, (uintptr_t)&colors, nullptr);
        ColorPickVisibility();
    }

    void OnFrameNotify(const FrameNotifyMsg& n) override
    {
        // The lists announce a selection with 7 (PVP_LIST_NOTIFY_SELECTED), and the colour picker
        // case relies on the same number.
        if (n.notifyId != 7)
            return;
        switch (n.childCode)
        {
            case PAGE_CHILD_COLOR: FrameNotifyParent(m_frameId, PAGE_NOTIFY_COLOR, n.wparam, 0); break;
            case PAGE_CHILD_ITEMS:
            {
                const int32_t id = (int32_t)n.wparam;
                const uint32_t profession = IAgentProfession(m_agent);
                // Entry 0 is not a catalogue item, so it leaves the upgrade lists alone. The upper
                // bound has to be checked before the table is read below.
                if (id > 0 && (uint32_t)id < ITEM_PVP_ITEM_COUNT && profession != PVP_ITEM_NO_PROFESSION)
                {
                    const uint32_t type = ConstItemPvpGetItem((uint32_t)id)->type;
                    const uint32_t slot = ItemCliTypeGetEquipSlot(type);
                    if (slot < PVP_ITEM_NO_SLOT)
                        FillUpgrades({m_agent, m_kind, type, profession, slot}, nullptr, 0);
                }
                // Sent after the upgrade lists are refilled, so the window reads a choice that
                // already matches the new item. It is also sent for entry 0, which changes the
                // tick box.
                FrameNotifyParent(m_frameId, PAGE_NOTIFY_CHOICE, 0, 0);
                break;
            }
            case PAGE_CHILD_UPGRADE_1:
            case PAGE_CHILD_UPGRADE_2:
            case PAGE_CHILD_UPGRADE_3: FrameNotifyParent(m_frameId, PAGE_NOTIFY_CHOICE, 0, 0); break;
            default: break;
        }
    }

    // Places two columns under the heading, with a gap of one text height. For a client of 600 x
    // 420 and text height 20: top is 400, each column is 290 wide, the right one starts at 310,
    // and half is 190. Two lists on the right then lie at 210 and 0. With the picker shown (19
    // high), a third list lies on the left from 29 to 190, under an item list from 210 to 400.
    void OnFrameLayout(const FrameMsgLayout& layout) override
    {
        const float h = FrameGetTextHeight(m_frameId);
        const float w = layout.clientWidth, top = std::max(0.0f, layout.clientHeight - h);
        FrameSetRect(Child(PAGE_CHILD_HEADING), {0, top}, {w, h});
        // The limits at 0 keep sizes from going negative when the window is smaller than its text.
        const float column = std::max(0.0f, w / 2 - h / 2), half = std::max(0.0f, top / 2 - h / 2);
        const float right = w - column;
        const unsigned picker = Child(PAGE_CHILD_COLOR);
        const bool pickerShown = picker && FrameIsShown(picker);
        const float pickerH = pickerShown ? half / 10 : 0;
        if (pickerShown)
            FrameSetRect(picker, {0, 0}, {column, pickerH});
        unsigned shown[3] = {};
        unsigned count = 0;
        // Collects only the visible lists, so a hidden one leaves no hole: if just the first and
        // third are shown, they take the two places on the right.
        for (const uint32_t code : s_upgradeLists)
            if (FrameIsShown(Child(code)))
                shown[count++] = Child(code);
        const float below = pickerShown ? pickerH + h / 2 : 0;
        // The item list gives up its lower half only when a third upgrade list needs room there.
        const float itemsH = count == 3 ? half : top - below;
        FrameSetRect(Child(PAGE_CHILD_ITEMS), {0, top - itemsH}, {column, itemsH});
        if (count == 1)
            FrameSetRect(shown[0], {right, 0}, {column, top});
        else if (count >= 2)
        {
            FrameSetRect(shown[0], {right, top - half}, {column, half});
            FrameSetRect(shown[1], {right, 0}, {column, half});
        }
        if (count == 3)
            FrameSetRect(shown[2], {0, below}, {column, std::max(0.0f, half - below)});
    }

private:
    unsigned Child(uint32_t code) const { return FrameGetChild(m_frameId, code); }

    void IList(uint32_t code, const PvpItemListCreate& create)
    {
        if (const unsigned list = FrameCreate(m_frameId, 0x300, code, PvpItemListProc, (uintptr_t)&create, nullptr))
            FrameAddClass(list, UiArtPanelFrameProc, 0);
    }

    // With an unknown profession the picker stays as it is, since the rule cannot be asked yet.
    void ColorPickVisibility()
    {
        const uint32_t profession = IAgentProfession(m_agent);
        if (const unsigned picker = Child(PAGE_CHILD_COLOR); picker && profession != PVP_ITEM_NO_PROFESSION)
            FrameShow(picker, PvpItemColorPickShown(IControlled(m_agent), m_kind, profession));
    }

    // Refills the item list, then uses the agent's equipment record to fill the upgrade lists and
    // select the current item. An unknown profession leaves the page untouched. If the record has
    // no matching entry, the upgrade lists stay as they were and entry 0 is selected.
    void Refresh()
    {
        const uint32_t profession = IAgentProfession(m_agent);
        if (profession == PVP_ITEM_NO_PROFESSION)
            return;
        const uint32_t slot = PvpItemKindSlot(m_kind);
        // The item list is filled by kind and needs no item type; only the upgrade lists filter by
        // one.
        const PvpItemListSetup items = {m_agent, m_kind, PVP_ITEM_NO_TYPE, profession, slot};
        FrameSendMsg(Child(PAGE_CHILD_ITEMS), PVP_LIST_MSG_SETUP, (uintptr_t)&items, 0);
        AccountTemplateDataEquip spec = {};
        const uint32_t inventory = GmItemAgentGetInventoryId(m_agent);
        const bool haveSpec = inventory && ItemCliGetEquipSpec(inventory, &spec);
        const AccountTemplateDataEquipItem* found = nullptr;
        // The count from the record is limited to the size of the array, and the first match ends
        // the search.
        for (unsigned at = 0; haveSpec && at < std::min<uint32_t>(spec.itemCount, ACCOUNT_TEMPLATE_ITEMS) && !found; ++at)
        {
            const AccountTemplateDataEquipItem& e = spec.item[at];
            // The slot alone is not enough, as its item may be of a type that belongs to another
            // page. Index 0 names no PvP item and is accepted for its slot; the slot's default
            // type then stands in for it. Any other index must pass the range check before the
            // table is read.
            if (e.slot == slot && (e.pvpItemIndex == 0 || (e.pvpItemIndex < ITEM_PVP_ITEM_COUNT &&
                                                          PvpItemTypeFitsKind(m_kind, ConstItemPvpGetItem(e.pvpItemIndex)->type))))
                found = &e;
        }
        if (found)
        {
            const uint32_t type = found->pvpItemIndex ? ConstItemPvpGetItem(found->pvpItemIndex)->type
                                                      : PvpItemSlotDefaultType(found->slot);
            FillUpgrades({m_agent, m_kind, type, profession, found->slot}, found->unlockId,
                         std::min<uint32_t>(found->unlockCount, ITEM_UPGRADE_SLOTS));
        }
        const uint32_t held = PvpItemFlags(PvpItemHeldItem(m_agent, slot));
        // Both flags are required. If the slot keeps a PvP item, the page opens on entry 0 and not
        // on that item.
        const bool kept = (held & (PVP_ITEM_FLAG_MADE | PVP_ITEM_FLAG_KEPT)) == (PVP_ITEM_FLAG_MADE | PVP_ITEM_FLAG_KEPT);
        // This selection sends no notification, so OnFrameNotify does not run for it. That is why
        // the upgrade lists are filled explicitly above, and why the window calls UpdateCreate
        // itself after a refresh.
        FrameSendMsg(Child(PAGE_CHILD_ITEMS), PVP_LIST_MSG_SELECT, found && !kept ? found->pvpItemIndex : 0, 0);
    }

    // Sets up the three upgrade lists for one item type. Each list takes the first preselected id
    // whose flags carry its mask, so the ids may come in any order. A null preselected is allowed
    // only with a count of 0.
    void FillUpgrades(const PvpItemListSetup& setup, const uint32_t* preselected, unsigned count)
    {
        for (unsigned k = 0; k < 3; ++k)
        {
            const unsigned list = Child(s_upgradeLists[k]);
            ASSERT_TEXT(list, "list");
            if (!list)
                continue;
            // An earlier call may have hidden the list, so it is shown again before it is filled;
            // the check on its entries below may hide it once more.
            FrameShow(list, true);
            FrameSendMsg(list, PVP_LIST_MSG_SETUP, (uintptr_t)&setup, 0);
            bool picked = false;
            for (unsigned at = 0; at < count && !picked; ++at)
            {
                const uint32_t id = preselected[at];
                // The range check must come first because the id indexes the unlock table.
                if (id < ITEM_PVP_UNLOCK_COUNT && (ConstItemPvpGetUnlock(id)->itemFlags & s_upgradeMasks[k]))
                {
                    FrameSendMsg(list, PVP_LIST_MSG_SELECT, id, 0);
                    picked = true;
                }
            }
            // Falls back to entry 0 only if nothing is selected, so a selection that is still
            // there after the setup is kept.
            if (!picked && ISelection(list) == -1)
                FrameSendMsg(list, PVP_LIST_MSG_SELECT, 0, 0);
            uint32_t has = 0;
            FrameSendMsg(list, PVP_LIST_MSG_HAS_ENTRIES, 0, (uintptr_t)&has);
            // Hiding an empty list has two effects beyond its look: Choice leaves it out and the
            // layout gives its place to the others.
            if (!has)
                FrameShow(list, false);
        }
        // The number of visible lists decides the arrangement, so it has to be worked out again.
        FrameRequestLayout(m_frameId);
    }

    // Hidden children count as not chosen and give 0, and so does a selection of -1. The result
    // therefore cannot tell entry 0 from no selection; CurrentChoice reads the item selection
    // separately for that.
    PvpItemChoice Choice() const
    {
        PvpItemChoice choice = {};
        const int32_t item = ISelection(Child(PAGE_CHILD_ITEMS));
        choice.item = item > 0 ? (uint32_t)item : 0;
        for (unsigned k = 0; k < 3; ++k)
            if (const unsigned list = Child(s_upgradeLists[k]); list && FrameIsShown(list))
                choice.upgrades[k] = (uint32_t)std::max(0, ISelection(list));
        if (const unsigned picker = Child(PAGE_CHILD_COLOR); picker && FrameIsShown(picker))
        {
            const int32_t index = (int32_t)FrameSendMsg(picker, GM_COLOR_PICK_MSG_GET, 0, 0);
            // The choice carries the colour code, not the picker's index. An index outside the
            // table gives 0.
            choice.color = index >= 0 && (uint32_t)index < PVP_ITEM_COLORS ? kPvpItemColors[index] : 0;
        }
        return choice;
    }

    // The kind is fixed when the page is created, while the agent follows PAGE_MSG_AGENT.
    uint32_t m_agent = 0, m_kind = 0;
};

uintptr_t IPageProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return UiCtlInstance::FrameProc<CPvpPage>(hdr, wparam, lparam);
}

// ---- The window ----------------------------------------------------------------------------------

class CPvpWindow : public UiCtlInstance
{
public:
    // The unlocks and the equipment record can arrive in either order. A record that comes first
    // is passed over here and picked up by UnlocksArrived through SpecReady; one that comes later
    // refreshes the pages from this handler.
    bool OnControlMsg(const FrameMsgHdr& hdr, uintptr_t, uintptr_t, uintptr_t* result)
    {
        *result = 0;
        switch (hdr.msgId)
        {
            case ACCOUNT_MSG_PVP_COMMITTED: UnlocksArrived(); return true;
            case ITEM_MSG_EQUIP_SPEC:
                // Any inventory's: the server's answer to a creation comes this way.
                if (m_unlocksReady)
                {
                    // The pages go first, because both updates after this read the selection that
                    // the refresh sets.
                    ToPages(PAGE_MSG_REFRESH, 0);
                    UpdateCreate();
                    UpdateTick();
                }
                return true;
            default: return false;
        }
    }

    void OnFrameCreate(uintptr_t) override
    {
        // Without the flag the window stays empty and registers for no messages.
        if (!CharCliLocalPlayerFlag11())
            return;
        FrameCreate(m_frameId, 0x300, CHILD_ROSTER, GmPosseRosterProc, 0, nullptr);
        // The roster must exist by now, since Agent reads the selection from it.
        const uint32_t agent = Agent();
        RequestSpec(agent);
        const unsigned tabs = FrameCreate(m_frameId, 0x100, CHILD_TABS, UiCtlPageFrameProc, 0, nullptr);
        for (uint32_t kind = 0; kind < PVP_ITEM_KINDS; ++kind)
        {
            const CtlBtnCreateParam caption = {TextEncodeString(s_tabTexts[kind])};
            const IPageCreate page = {agent, kind};
            CtlPageAddPage(tabs, {(uintptr_t)&caption, 0, kind, IPageProc, (uintptr_t)&page});
        }
        const CtlBtnCreateParam create = {TextEncodeString(TEXT_CREATE)};
        FrameEnable(FrameCreate(m_frameId, 0x40100, CHILD_CREATE, UiCtlBtnFrameProc, (uintptr_t)&create, nullptr), false);
        const CtlBtnCreateParam tick = {TextEncodeString(TEXT_TO_SLOT)};
        const unsigned tickBox = FrameCreate(m_frameId, 0x10100, CHILD_TICK, UiCtlBtnFrameProc, (uintptr_t)&tick, nullptr);
        // The box starts ticked, so an item goes to its slot unless the player clears it. Only the
        // controlled character may change it.
        FrameSendMsg(tickBox, CTLBTN_MSG_SET_CHECKED, 1, 0);
        FrameEnable(tickBox, IControlled(agent));
        const unsigned text = FrameCreate(m_frameId, 0x100, CHILD_TEXT, CtlTextProc, 0, nullptr);
        CtlTextSetCodedText(text, TextEncodeString(TEXT_HERO_SLOT));
        FrameShow(text, false);
        FrameRegisterMsg(m_frameId, ACCOUNT_MSG_PVP_COMMITTED);
        FrameRegisterMsg(m_frameId, ITEM_MSG_EQUIP_SPEC);
        // The unlocks may have arrived before this window registered for the message, so it asks
        // for them directly. The pages must already exist, as this can refresh them at once.
        if (AccountCliPvpUnlocksReceived())
            UnlocksArrived();
        ShowWeaponPage();
        UpdateTick();
    }

    void OnFrameNotify(const FrameNotifyMsg& n) override
    {
        switch (n.childCode)
        {
            case CHILD_ROSTER:
                if (n.notifyId == GM_POSSE_ROSTER_NOTIFY_SELECTED)
                {
                    const uint32_t agent = (uint32_t)n.wparam;
                    // Asks for the new agent's record now; its arrival through ITEM_MSG_EQUIP_SPEC
                    // is what refills the pages told of the agent below.
                    RequestSpec(agent);
                    ToPages(PAGE_MSG_AGENT, agent);
                    FrameEnable(Child(CHILD_TICK), IControlled(agent));
                    UpdateTick();
                    ShowWeaponPage();
                    UpdateCreate();
                }
                break;
            case CHILD_CREATE:
                if (n.notifyId == CTLBTN_NOTIFY_CLICK)
                    Create(false);
                break;
            case CHILD_TICK:
                if (n.notifyId == CTLBTN_NOTIFY_CLICK)
                    UpdateCreate();
                break;
            case CHILD_TABS:
                if (n.notifyId == TABS_NOTIFY_PAGE && n.wparam)
                {
                    const CtlPageNotify& page = *(const CtlPageNotify*)n.wparam;
                    // Only the current page's colour is passed on. Notifications from pages that
                    // are being given the colour are ignored, so one pick cannot start a chain of
                    // them.
                    if (page.notifyId == PAGE_NOTIFY_COLOR && page.pageCode == CurrentKind())
                    {
                        // Every page keeps the same colour.
                        for (uint32_t kind = 0; kind < PVP_ITEM_KINDS; ++kind)
                            if (kind != page.pageCode)
                                FrameSendMsg(Page(kind), PAGE_MSG_COLOR, page.wparam, 0);
                    }
                    else if (page.notifyId == PAGE_NOTIFY_CHOICE)
                    {
                        UpdateTick();
                        UpdateCreate();
                    }
                }
                else if (n.notifyId == TABS_NOTIFY_SELECTED)
                {
                    UpdateTick();
                    UpdateCreate();
                }
                break;
            case CHILD_NOTICE:
                if (n.notifyId == NOTICE_NOTIFY_OK)
                    UpdateCreate();
                break;
            case CHILD_CONFIRM:
                // The choice is not remembered while the dialog is open: Create reads it again
                // from the page and skips only the checks on the held item.
                if (n.notifyId == CONFIRM_NOTIFY_YES)
                    Create(true);
                break;
            default: break;
        }
    }

    // Each placement works on what the earlier ones left in m, so the order matters: the roster
    // takes one strip, the create button the opposite one, and the tabs fill the rest and must
    // come last.
    void OnFrameLayout(const FrameMsgLayout& layout) override
    {
        const float h = FrameGetTextHeight(m_frameId);
        Rect m = {0, 0, layout.clientWidth, layout.clientHeight};
        FramePlaceInMargins(Child(CHILD_ROSTER), FRAME_MARGIN_CONSUME_Y | FRAME_MARGIN_Y1 | FRAME_MARGIN_X0, &m, nullptr);
        FrameMarginsConsume(h / 2, FRAME_MARGIN_Y1, &m);
        // The tick box or the text is placed in a copy, so it uses up none of the space that the
        // button and the tabs share.
        Rect corner = m;
        FrameMarginsConsume(h / 2, FRAME_MARGIN_X0, &corner);
        FrameMarginsConsume(h / 2, FRAME_MARGIN_Y0, &corner);
        const unsigned tick = Child(CHILD_TICK);
        FramePlaceInMargins(FrameIsShown(tick) ? tick : Child(CHILD_TEXT), FRAME_MARGIN_X0 | FRAME_MARGIN_Y0, &corner, nullptr);
        FrameMarginsParams button = {FrameMarginsParams::INPUT_WIDTH_MIN, BUTTON_WIDTH, 0, 0, 0, 0, 0};
        FramePlaceInMargins(Child(CHILD_CREATE), FRAME_MARGIN_CONSUME_Y | FRAME_MARGIN_X1 | FRAME_MARGIN_Y0, &m, &button);
        FramePlaceInMargins(Child(CHILD_TABS), FRAME_MARGIN_FILL_X | FRAME_MARGIN_FILL_Y, &m, nullptr);
    }

    void OnFrameMeasure(FrameMsgMeasure* msg) override { msg->result = {WINDOW_WIDTH, WINDOW_HEIGHT}; }

private:
    unsigned Child(uint32_t code) const { return FrameGetChild(m_frameId, code); }

    uint32_t Agent() const
    {
        uint32_t agent = 0;
        if (const unsigned roster = Child(CHILD_ROSTER))
            FrameSendMsg(roster, GM_POSSE_ROSTER_MSG_GET_SELECTED, 0, (uintptr_t)&agent);
        return agent;
    }

    // The start value is outside the range of kinds, so without tabs Page returns 0 and Create
    // refuses.
    uint32_t CurrentKind() const
    {
        uint32_t kind = 0xFFFFFFFF;
        if (const unsigned tabs = Child(CHILD_TABS))
            FrameSendMsg(tabs, TABS_MSG_CURRENT, 0, (uintptr_t)&kind);
        return kind;
    }

    unsigned Page(uint32_t kind) const
    {
        unsigned page = 0;
        if (const unsigned tabs = Child(CHILD_TABS); tabs && kind < PVP_ITEM_KINDS)
            FrameSendMsg(tabs, TABS_MSG_PAGE_FRAME, kind, (uintptr_t)&page);
        return page;
    }

    // Returns the choice together with the raw item selection. Without a current page the choice
    // is all zero and the selection -1.
    PvpItemChoice CurrentChoice(int32_t* selection) const
    {
        PvpItemChoice choice = {};
        *selection = -1;
        if (const unsigned page = Page(CurrentKind()))
        {
            FrameSendMsg(page, PAGE_MSG_CHOICE, 0, (uintptr_t)&choice);
            *selection = ISelection(FrameGetChild(page, PAGE_CHILD_ITEMS));
        }
        return choice;
    }

    void ToPages(uint32_t msg, uintptr_t wparam) const
    {
        for (uint32_t kind = 0; kind < PVP_ITEM_KINDS; ++kind)
            if (const unsigned page = Page(kind))
                FrameSendMsg(page, msg, wparam, 0);
    }

    static void RequestSpec(uint32_t agent)
    {
        if (const uint32_t inventory = GmItemAgentGetInventoryId(agent))
            ItemCliRequestEquipSpec(inventory);
    }

    bool SpecReady() const
    {
        const uint32_t inventory = GmItemAgentGetInventoryId(Agent());
        return inventory && ItemCliIsEquipSpecReady(inventory);
    }

    // The flag is set even when the record is still missing, so that its later arrival refreshes
    // the pages.
    void UnlocksArrived()
    {
        m_unlocksReady = true;
        if (!SpecReady())
            return;
        ToPages(PAGE_MSG_REFRESH, 0);
        UpdateCreate();
    }

    void ShowWeaponPage()
    {
        const uint32_t agent = Agent();
        // Slot 0 is asked first and slot 1 only if it is empty. With nothing in either,
        // PVP_ITEM_NO_TYPE lets the rule choose the page.
        uint32_t weapon = PvpItemHeldItem(agent, 0);
        if (!weapon)
            weapon = PvpItemHeldItem(agent, 1);
        const uint32_t type = weapon ? ItemCliGetType(weapon) : PVP_ITEM_NO_TYPE;
        if (const unsigned tabs = Child(CHILD_TABS))
            FrameSendMsg(tabs, TABS_MSG_SELECT_QUIET, PvpItemWeaponPage(type), 0);
    }

    // The tick box offers the slot while the own character chose an item; otherwise the text says
    // where the item goes.
    void UpdateTick()
    {
        int32_t selection = -1;
        const PvpItemChoice choice = CurrentChoice(&selection);
        const bool tick = IControlled(Agent()) && choice.item != 0;
        FrameShow(Child(CHILD_TICK), tick);
        FrameShow(Child(CHILD_TEXT), !tick);
        // The layout places whichever of the two is visible, so it has to run after the switch.
        FrameRequestLayout(m_frameId);
    }

    void UpdateCreate()
    {
        int32_t selection = -1;
        // Uses the selection and not choice.item, because there 0 could mean either entry 0 or no
        // selection.
        CurrentChoice(&selection);
        FrameEnable(Child(CHILD_CREATE), PvpItemCreateEnabled(SpecReady(), m_unlocksReady, selection));
    }

    void Dialog(uint32_t code, uint32_t styles, uint32_t text)
    {
        // A box left open under the same code is destroyed first, so at most one of each sort
        // exists.
        if (const unsigned old = Child(code))
            FrameDestroy(old);
        const DlgMsgCreateParam message = {TextEncodeString(text)};
        const unsigned box = FrameCreate(m_frameId, styles, code, UiCtlDlgMsgProc, (uintptr_t)&message, nullptr);
        if (!box)
            return;
        FrameAddClass(box, UiCtlDlgFrameProc, UI_DLG_TITLE);
        if (code == CHILD_CONFIRM)
        {
            FrameSendMsg(box, DLG_MSG_BUTTON6_TEXT, (uintptr_t)TextEncodeString(TEXT_CREATE), 0);
            FrameSendMsg(box, DLG_MSG_BUTTON4_TEXT, (uintptr_t)TextEncodeString(TEXT_CANCEL), 0);
        }
        else
            FrameSendMsg(box, DLG_MSG_BUTTON5_TEXT, (uintptr_t)TextEncodeString(TEXT_OK), 0);
        const Rect r = FrameGetOuterRect(m_frameId);
        // Centres the box in the window: at 640 x 560 it starts at (640 - 380) / 2 = 130 and (560
        // - 180) / 2 = 190.
        FrameSetRect(box, {(r.x1 - r.x0 - DIALOG_WIDTH) / 2, (r.y1 - r.y0 - DIALOG_HEIGHT) / 2}, {DIALOG_WIDTH, DIALOG_HEIGHT});
    }

    // Sends the request for the current page, or opens a dialog and sends nothing. The
    // confirmation dialog calls it again with skipChecks set, which passes over both tests on the
    // held item but not the first one.
    void Create(bool skipChecks)
    {
        const uint32_t kind = CurrentKind();
        int32_t selection = -1;
        const PvpItemChoice choice = CurrentChoice(&selection);
        const uint32_t agent = Agent();
        const uint32_t inventory = GmItemAgentGetInventoryId(agent);
        // The conditions are tested again here although the button was enabled, since agent, page
        // or selection can change while the confirmation is open.
        if (kind >= PVP_ITEM_KINDS || !inventory || !PvpItemCreateEnabled(SpecReady(), m_unlocksReady, selection))
        {
            LogMsg(2, "PvP item: no choice to make on page %u", kind);
            return;
        }
        const unsigned tick = Child(CHILD_TICK);
        uint32_t ticked = 0;
        if (FrameIsShown(tick))
            FrameSendMsg(tick, CTLBTN_MSG_GET_CHECKED, 0, (uintptr_t)&ticked);
        // A hidden tick box counts as ticked: for a hero, or for entry 0, the request goes to the
        // slot.
        const bool toSlot = !FrameIsShown(tick) || ticked != 0;
        if (toSlot && !skipChecks)
        {
            const uint32_t held = PvpItemHeldItem(agent, PvpItemKindSlot(kind));
            const uint32_t flags = PvpItemFlags(held);
            // An item in the slot that was not made as a PvP item needs the player's consent
            // first.
            if (held && !(flags & PVP_ITEM_FLAG_MADE))
            {
                Dialog(CHILD_CONFIRM, CONFIRM_STYLES, TEXT_REPLACE);
                return;
            }
            // A PvP item that the slot keeps cannot be replaced by another item. Entry 0 passes,
            // as choice.item is 0 then.
            if (held && (flags & PVP_ITEM_FLAG_KEPT) && choice.item)
            {
                Dialog(CHILD_NOTICE, NOTICE_STYLES, TEXT_REFUSED);
                return;
            }
        }
        const PvpItemRequest request = PvpItemMakeRequest(choice, kind, toSlot);
        ItemCliRequestPvpItem(inventory, request.item, request.upgradeCount, request.upgrades, request.color, request.slot,
                              request.extra);
        // Keeps a second click from sending the request twice. The next UpdateCreate, such as the
        // one after the server's new equipment record, can enable the button again.
        FrameEnable(Child(CHILD_CREATE), false);
    }

    // Set once and not cleared while the window lives; a change of agent affects only SpecReady.
    bool m_unlocksReady = false;
};

} // namespace

uintptr_t PvpItemCreateProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return UiCtlInstance::FrameProc<CPvpWindow>(hdr, wparam, lparam);
}
