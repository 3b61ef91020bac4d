// The equipment panel and its visibility menus.
#include "Vy/Ui/Inventory/InvRules.h"
#include "Vy/Ui/Inventory/Inventory.h"

#include "Vy/Char/CharCli.h"
#include "Vy/Guild/GuildCli.h"
#include "Vy/Item/ItemCli.h"
#include "Vy/Mission/MissionCli.h"
#include "Vy/Ui/Controls/UiCtl.h"
#include "Vy/Ui/Controls/UiCtlGame.h"
#include "Vy/Ui/Controls/UiTip.h"
#include "Vy/Ui/Hud/GmAgentDoll.h"
#include "Vy/Ui/Items/GmGold.h"
#include "Vy/Ui/Items/GmItemHelpers.h"
#include "Vy/Ui/Templates/TemplatesStorageMenu.h"
#include "Vy/Ui/UiCtlInstance.h"
#include "Vy/Ui/UiDraw.h"

#include "Engine/Controls/CtlButton.h"
#include "Engine/Frame/FrameInput.h"
#include "Engine/Text/Text.h"

#include "Base/Rtl/Err.h"

#include <algorithm>
#include <initializer_list>
#include <iterator>

namespace IInvEquipmentFile
{

constexpr uint32_t GUILD_MSG_LEFT = 0x100000cc;
// The threshold is inclusive: stage 19 still takes the low cape background and text, stage 20 the
// high ones.
constexpr uint32_t GUILD_STAGE_CAPE = 20;
constexpr uint32_t CAPE_BACKGROUND_LOW = 17, CAPE_BACKGROUND_HIGH = 18;
constexpr uint32_t CAPE_TEXT_LOW = 805, CAPE_TEXT_HIGH = 804;
constexpr uint32_t TEXT_EQUIP_SETS = 1160, TEXT_PVP_ITEM = 50515;
constexpr Vec2 PANEL_ART_SIZE = {64, 64};
constexpr uint32_t MENU_STYLES = 0x280;
constexpr uint32_t TEXT_TEMPLATES = 54245, TEMPLATES_TYPE_EQUIP = 1;
constexpr uint32_t TEMPLATES_TIP_ANCHOR = FRAME_TIP_TOP | FRAME_TIP_LEFT, TEMPLATES_TIP_ALIGN = FRAME_TIP_RIGHT | FRAME_TIP_BOTTOM;
// MIDDLE counts only in OnFrameMeasure. The layout itself works from the width it is given, so the
// middle column grows or shrinks with the panel.
constexpr float PAD = 6, GAP = 4, MIDDLE = 120, GOLD_H = 24, BUTTON_H = 24, VIS = 24;

// Equip slots down the left (hands, helm, chest...) and the right (legs, boots, gloves, costumes).
constexpr uint32_t LEFT_COLUMN[] = {4, 2, 0, 1};
// Entries are equip slot indices, the same ones that index SLOT_NAMES and m_item. The two columns
// together name each index from 0 to 8 once; a slot left out of both would be created but get no
// rectangle in OnFrameLayout.
constexpr uint32_t RIGHT_COLUMN[] = {3, 5, 6, 7, 8};
// Length of the longer column. The measured height and the doll's lower edge both derive from it,
// so it must follow when a column grows.
constexpr unsigned ROWS = 5;
// The names the panel's form places its children by.
constexpr const char16_t* SLOT_NAMES[INV_EQUIP_SLOTS] = {u"PrimaryHand", u"SecondaryHand", u"ChestArmor",
                                                         u"LegArmor",    u"Helm",          u"Boots",
                                                         u"Gloves",      u"Costume1",      u"Costume2"};
// Indexed by visibility kind, in the same order as VIS_BITS and VIS_TOOLTIP in the rules.
constexpr const char16_t* VIS_NAMES[INV_VIS_KINDS] = {u"VisCape", u"VisHelm", u"VisCostume1", u"VisCostume2"};

// The menus' faces: the background (resting, open), the state's icon (InvVisIcon) and the hover
// highlight, image lists shared by every visibility menu.
void IVisDrawFace(unsigned frame, const FrameElementMsg& e, const UiDropMenuFaces& faces)
{
    // The resting face (element 1) uses image 1 of the background list and the open one (element
    // 2) image 0. Elements 4 and 5 show the same state, 4 with the checked variant of its icon.
    // Other elements draw nothing.
    switch (e.element)
    {
        case 1:
        case 2: UiAddImage(frame, e.rect, faces.lists[0], e.element == 1 ? 1 : 0, e.layer); break;
        case 3: UiAddImage(frame, e.rect, faces.lists[2], 0, e.layer); break;
        case 4:
        case 5: UiAddImage(frame, e.rect, faces.lists[1], InvVisIcon((uint32_t)e.value, e.element == 4), e.layer); break;
        default: break;
    }
}

// IVisDrawFace picks these lists by position: 0 is the background, 1 the icons, 2 the highlight.
// The icon list holds two images per state column because InvVisIcon returns an even index for the
// plain icon and the next odd one for the checked icon.
UiDropMenuFaces s_visFaces = {{{INV_VIS_BACKGROUND_ART, 19, UI_ART_OP, 18, 24, 24, 64, 32, 2},
                               {INV_VIS_ICONS_ART, 19, UI_ART_OP, 18, 24, 24, 128, 64, 2 * INV_VIS_STATES_PER_KIND},
                               {INV_VIS_HIGHLIGHT_ART, 21, 14, 0x100000, 32, 32, 32, 32, 1}},
                              VIS,
                              IVisDrawFace,
                              {}};

uintptr_t IVisFaceProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return UiCtlDropMenuFaceProc(&s_visFaces, hdr, wparam, lparam);
}

// An entry's icon reads its state through a pointer that outlives it.
const uintptr_t* IVisStateValue(uint32_t state)
{
    // Each element holds its own index, so the address of element n reads back as state n. Static
    // storage keeps that address valid after the return, and larger values are clamped to
    // INV_VIS_NO_STATE to stay inside the array.
    static constexpr uintptr_t s_states[INV_VIS_NO_STATE + 1] = {0, 1, 2, 3, 4, 5, 6, 7};
    return &s_states[std::min(state, (uint32_t)INV_VIS_NO_STATE)];
}

// One visibility menu: a thin frame around a drop menu that is its child 0. Choosing an entry only
// sends new display bits; m_state, the icon and the tooltip change in Select, which runs at
// creation and when CHAR_MSG_VIS_FLAGS arrives. The menu therefore shows the flags as reported,
// not the player's last click.
class CInvVis : public UiCtlInstance
{
public:
    bool OnControlMsg(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t* result)
    {
        *result = 0;
        if (hdr.msgId != CHAR_MSG_VIS_FLAGS)
            return false;
        const uint32_t* w = (const uint32_t*)wparam;
        // Word 0 is tested as a mask of the bits concerned and word 1 is read as the display
        // flags. For kind 1 (bits 0xC), words {0xC, 0x4} select state 2, while a mask of 0x3
        // leaves this menu alone.
        if (w && (w[0] & InvVisBits(m_kind)))
            Select(InvVisState(m_kind, w[1]));
        return true;
    }

    void OnFrameCreate(uintptr_t createParam) override
    {
        // The kind comes from the creation loop in CInvEquipment and must be stored first, since
        // the Select call below looks everything up by it.
        m_kind = (uint32_t)createParam;
        const UiDropMenuCreate create = {IVisFaceProc, (uintptr_t)IVisStateValue(INV_VIS_NO_STATE)};
        FrameCreate(m_frameId, MENU_STYLES, 0, UiCtlDropMenuFrameProc, (uintptr_t)&create, nullptr);
        FrameRegisterMsg(m_frameId, CHAR_MSG_VIS_FLAGS);
        // Comes after the drop menu is created because Select sends its value to child 0. It
        // replaces the no-state value the menu was created with.
        Select(InvVisState(m_kind, CharCliGetDisplayFlags()));
    }

    void OnFrameNotify(const FrameNotifyMsg& n) override
    {
        const unsigned menu = FrameGetChild(m_frameId, 0);
        if (n.childId != menu)
            return;
        if (n.notifyId == UI_DROP_MENU_NOTIFY_OPENED)
        {
            // The entries are supplied each time the menu reports that it opened, in the column
            // order of VIS_STATE. An unknown kind has no state table and adds nothing.
            if (const uint32_t* states = InvVisStates(m_kind))
                for (unsigned i = 0; i < INV_VIS_STATES_PER_KIND; ++i)
                {
                    const UiDropMenuEntry entry = {states[i], nullptr, IVisFaceProc, (uintptr_t)IVisStateValue(states[i]),
                                                   TextEncodeString(InvVisStateText(states[i]))};
                    FrameSendMsg(menu, UI_DROP_MENU_MSG_ADD, (uintptr_t)&entry, 0);
                }
        }
        else if (n.notifyId == UI_DROP_MENU_NOTIFY_CHOSEN && (uint32_t)n.wparam != m_state)
        {
            // Re-choosing the current state never gets here. Choosing state 5 for kind 0 gives
            // bits 0x2 with mask 0x3, so the other kinds' display bits stay out of the request.
            // 0xFFFFFFFF means the state does not belong to this kind, and nothing is sent.
            const uint32_t bits = InvVisStateBits(m_kind, (uint32_t)n.wparam);
            if (bits != 0xFFFFFFFF)
                CharCliSendDisplayFlags(bits, InvVisBits(m_kind));
        }
    }

    void OnFrameLayout(const FrameMsgLayout& layout) override
    {
        FrameSetRect(FrameGetChild(m_frameId, 0), {0, 0}, {layout.clientWidth, layout.clientHeight});
    }

    void OnFrameMeasure(FrameMsgMeasure* msg) override { msg->result = {VIS, VIS}; }

    uint32_t State() const { return m_state; }

private:
    // Keeps the stored state, the menu's value and the tooltip in step. The tooltip is the kind's
    // text with the state's text encoded inside it as a parameter.
    void Select(uint32_t state)
    {
        m_state = state;
        FrameSendMsg(FrameGetChild(m_frameId, 0), UI_DROP_MENU_MSG_SET_VALUE, state, 0);
        UiTipSetText(m_frameId, 0,
                     TextEncodeStringArgs(InvVisTooltipText(m_kind), TEXT_PARAM_CODED_FIRST,
                                          TextEncodeString(InvVisStateText(state)), 0));
    }

    // Out of range until OnFrameCreate sets it: InvVisBits then gives 0, so no flags message can
    // match.
    uint32_t m_kind = INV_VIS_KINDS;
    uint32_t m_state = INV_VIS_NO_STATE;
};

uintptr_t IVisProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return UiCtlInstance::FrameProc<CInvVis>(hdr, wparam, lparam);
}

// The panel for one agent at a time. Show sets the agent, its inventory and whether it is the
// controlled one; Refresh and Cape then push that state into the child slots. Item messages
// refresh only the slots concerned, guild messages only the cape. Drops and button clicks leave
// the panel as broadcasts or parent notifications, so the panel itself never changes the
// equipment.
class CInvEquipment : public UiCtlInstance
{
public:
    bool OnControlMsg(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t* result)
    {
        *result = 0;
        switch (hdr.msgId)
        {
            case INV_EQUIP_MSG_SHOW: Show((uint32_t)wparam); return true;
            case INV_MSG_ASK_AGENT:
                // The asker passes the address of a uint32_t in wparam and gets the agent on
                // display, or 0 if none has been shown yet.
                ASSERT_TEXT(wparam, "selectedAgentId");
                *(uint32_t*)wparam = m_agent;
                return true;
            case GUILD_MSG_OWN_GUILD:
            case GUILD_MSG_LEFT: Cape(); return true;
            case GUILD_MSG_STATUS:
                // Word 0 is compared as a guild id, so a status change in another guild does not
                // touch the cape.
                if (wparam && ((const uint32_t*)wparam)[0] == GuildCliGetPlayerGuildId())
                    Cape();
                return true;
            case ITEM_MSG_EQUIP:
            case ITEM_MSG_UNEQUIP:
            case ITEM_MSG_CHANGED:
                // The item id sits in word 0 of ITEM_MSG_CHANGED but in word 1 of the equip and
                // unequip messages.
                if (wparam)
                    RefreshItem(((const uint32_t*)wparam)[hdr.msgId == ITEM_MSG_CHANGED ? 0 : 1]);
                return true;
            default: return false;
        }
    }

    void OnFrameCreate(uintptr_t) override
    {
        for (uint32_t i = 0; i < INV_EQUIP_SLOTS; ++i)
        {
            const unsigned slot = FrameCreate(m_frameId, 0x300, INV_EQUIP_CHILD_FIRST + i, InvSlotProc, 0, SLOT_NAMES[i]);
            // One bit per slot, so slot 4 gets mask 0x10. The Refresh that follows finds no
            // inventory yet and gives the slot its empty look; it needs the slot to exist already,
            // as it asserts on the frame.
            FrameSendMsg(slot, INV_SLOT_MSG_EQUIP_MASK, 1u << i, 0);
            Refresh(i);
        }
        FrameCreate(m_frameId, 0, INV_EQUIP_CHILD_DOLL, GmAgentDollProc, 0, u"Doll");
        // Equipment templates; only characters of flag 11 see the button.
        const unsigned templates = FrameCreate(m_frameId, CharCliLocalPlayerFlag11() ? 0 : FRAME_STYLE_HIDDEN,
                                               INV_EQUIP_CHILD_TEMPLATES, TemplatesStorageMenuProc, 0, u"SaveLoad");
        FrameSendMsg(templates, TEMPLATES_MENU_MSG_SET_TYPE, TEMPLATES_TYPE_EQUIP, 0);
        UiTipSetText(templates, 0, TextEncodeString(TEXT_TEMPLATES));
        FrameSetTipPosition(templates, TEMPLATES_TIP_ANCHOR, TEMPLATES_TIP_ALIGN, nullptr);
        const CtlBtnCreateParam sets = {TextEncodeString(TEXT_EQUIP_SETS)};
        FrameCreate(m_frameId, UI_BTN_STYLE_FRAMED, INV_EQUIP_CHILD_SETS, UiCtlBtnFrameProc, (uintptr_t)&sets, u"ConfigEquipSets");
        FrameCreate(m_frameId, GM_GOLD_STYLE_CARRIED | GM_GOLD_STYLE_FROM_LEFT, INV_EQUIP_CHILD_GOLD, GmGoldProc, 0, u"Gold");
        // Decided once, when the panel is created. A later change of map neither adds nor removes
        // the button.
        if (CharCliLocalPlayerFlag11() && MissionCliGetMap() == 0)
        {
            const CtlBtnCreateParam pvp = {TextEncodeString(TEXT_PVP_ITEM)};
            FrameCreate(m_frameId, UI_BTN_STYLE_FRAMED, INV_EQUIP_CHILD_PVP, UiCtlBtnFrameProc, (uintptr_t)&pvp, u"PvpItem");
        }
        // Drawn by the slot procedure but given no equip mask and not tracked in m_item. Its
        // background and tooltip come from Cape instead of Refresh.
        FrameCreate(m_frameId, 0x300, INV_EQUIP_CHILD_CAPE, InvSlotProc, 0, u"Cape");
        for (uint32_t kind = 0; kind < INV_VIS_KINDS; ++kind)
            FrameCreate(m_frameId, 0, INV_EQUIP_CHILD_VIS_FIRST + kind, IVisProc, kind, VIS_NAMES[kind]);
        for (uint32_t msg : std::initializer_list<uint32_t>{INV_MSG_ASK_AGENT, GUILD_MSG_OWN_GUILD, GUILD_MSG_LEFT, GUILD_MSG_STATUS, ITEM_MSG_CHANGED,
                             ITEM_MSG_EQUIP, ITEM_MSG_UNEQUIP})
            FrameRegisterMsg(m_frameId, msg);
        // Applied after all children are created, because the form finds them by name. The Cape
        // call then hides the cape's menu, as m_own is still false.
        FrameApplyForm(m_frameId, u"Inventory-Equipment");
        Cape();
    }

    void OnFrameNotify(const FrameNotifyMsg& n) override
    {
        if (n.childCode >= INV_EQUIP_CHILD_FIRST && n.childCode < INV_EQUIP_CHILD_FIRST + INV_EQUIP_SLOTS)
        {
            const uint32_t i = n.childCode - INV_EQUIP_CHILD_FIRST;
            // Dropping the item the slot already holds is ignored, and so is a drop while no agent
            // is shown. The broadcast carries the item id first, then the agent.
            if (n.notifyId == INV_SLOT_NOTIFY_EQUIP && (uint32_t)n.wparam != m_item[i] && m_agent)
            {
                const uint32_t words[2] = {(uint32_t)n.wparam, m_agent};
                FrameBroadcastMsg(INV_MSG_EQUIP, (uintptr_t)words, 0);
            }
            return;
        }
        if (n.notifyId != CTLBTN_NOTIFY_CLICK)
            return;
        if (n.childCode == INV_EQUIP_CHILD_SETS)
            FrameNotifyParent(m_frameId, INV_EQUIP_NOTIFY_SETS, 0, 0);
        else if (n.childCode == INV_EQUIP_CHILD_PVP)
            FrameNotifyParent(m_frameId, INV_EQUIP_NOTIFY_PVP, 0, 0);
    }

    void OnFramePaint(const FrameMsgContent& paint) override
    {
        if (!(paint.layers & 0x10))
            return;
        // The art depends on m_own, which is why Show clears the frame's content after changing
        // it.
        UiAddArt(m_frameId, paint.client, m_own ? INV_PANEL_OWN_ART : INV_PANEL_HERO_ART, PANEL_ART_SIZE, {0, 0},
                 PANEL_ART_SIZE, UI_ART_OP, UI_ART_FLAGS, 4);
    }

    // Frame coordinates run up from the bottom: the gold and the buttons along the bottom, the
    // slot columns above, the cape and the visibility menus in the middle column.
    void OnFrameLayout(const FrameMsgLayout& layout) override
    {
        const float w = layout.clientWidth, h = layout.clientHeight;
        const float top = h - PAD;
        // Gives a slot's lower left corner. Row 0 lies one pitch below the top margin and row 4
        // five pitches below it, which is where the doll's lower edge goes too.
        const auto slotAt = [&](unsigned row, float x) {
            return Vec2{x, top - (float)(row + 1) * INV_SLOT_PITCH_Y};
        };
        for (unsigned r = 0; r < std::size(LEFT_COLUMN); ++r)
            FrameSetRect(Child(INV_EQUIP_CHILD_FIRST + LEFT_COLUMN[r]), slotAt(r, PAD), {INV_SLOT_WIDTH, INV_SLOT_HEIGHT});
        for (unsigned r = 0; r < std::size(RIGHT_COLUMN); ++r)
            FrameSetRect(Child(INV_EQUIP_CHILD_FIRST + RIGHT_COLUMN[r]), slotAt(r, w - PAD - INV_SLOT_WIDTH),
                         {INV_SLOT_WIDTH, INV_SLOT_HEIGHT});
        const float middle = (w - INV_SLOT_WIDTH) / 2;
        FrameSetRect(Child(INV_EQUIP_CHILD_CAPE), slotAt(0, middle), {INV_SLOT_WIDTH, INV_SLOT_HEIGHT});
        const Vec2 cape = slotAt(0, middle);
        FrameSetRect(Child(INV_EQUIP_CHILD_TEMPLATES), {middle + INV_SLOT_WIDTH + GAP, cape.y + (INV_SLOT_HEIGHT - VIS) / 2},
                     {VIS, VIS});
        const float visY = top - INV_SLOT_PITCH_Y - GAP - VIS;
        const float kinds = (float)INV_VIS_KINDS;
        // Centres the row of menus: four of 24 with three gaps of 4 take 108, so a panel 208 wide
        // starts them at 50.
        const float visLeft = (w - (kinds * VIS + (kinds - 1) * GAP)) / 2;
        for (uint32_t kind = 0; kind < INV_VIS_KINDS; ++kind)
            FrameSetRect(Child(INV_EQUIP_CHILD_VIS_FIRST + kind), {visLeft + (float)kind * (VIS + GAP), visY}, {VIS, VIS});
        // The doll fills the middle column between the menus and the slots' last row.
        const float dollLeft = PAD + INV_SLOT_WIDTH + GAP, dollBottom = top - (float)ROWS * INV_SLOT_PITCH_Y;
        // The same margin is kept on both sides. Clamping at zero stops a small panel from giving
        // the doll a negative size.
        FrameSetRect(Child(INV_EQUIP_CHILD_DOLL), {dollLeft, dollBottom},
                     {std::max(0.0f, w - 2 * dollLeft), std::max(0.0f, visY - GAP - dollBottom)});
        FrameSetRect(Child(INV_EQUIP_CHILD_GOLD), {PAD, PAD}, {w / 2 - PAD, GOLD_H});
        FrameSetRect(Child(INV_EQUIP_CHILD_SETS), {w / 2, PAD}, {w / 2 - PAD, BUTTON_H});
        FrameSetRect(Child(INV_EQUIP_CHILD_PVP), {w / 2, PAD + BUTTON_H + GAP}, {w / 2 - PAD, BUTTON_H});
    }

    void OnFrameMeasure(FrameMsgMeasure* msg) override
    {
        msg->result = {2 * (PAD + INV_SLOT_WIDTH + GAP) + MIDDLE,
                       PAD + ROWS * INV_SLOT_PITCH_Y + GAP + std::max(GOLD_H, BUTTON_H) + PAD};
    }

private:
    unsigned Child(uint32_t code) const { return FrameGetChild(m_frameId, code); }

    // Switches the panel to an agent, or to nobody with 0. The fields are set before Cape and
    // Refresh run, since both read them.
    void Show(uint32_t agent)
    {
        // Agent 0 equals the initial m_agent, so without m_shownOnce a first Show(0) would return
        // here and leave the children that belong only to the controlled agent visible.
        if (agent == m_agent && m_shownOnce)
            return;
        m_shownOnce = true;
        m_agent = agent;
        m_inventory = agent ? GmItemAgentGetInventoryId(agent) : 0;
        m_own = agent && agent == GmItemControlledAgent();
        // Children shown only for the controlled agent, including the costume slots 7 and 8. The
        // menu of kind 0 is absent from the list because Cape decides it, with the guild stage as
        // a further condition.
        for (uint32_t code : std::initializer_list<uint32_t>{INV_EQUIP_CHILD_SETS, INV_EQUIP_CHILD_GOLD, INV_EQUIP_CHILD_CAPE,
                              INV_EQUIP_CHILD_FIRST + 7, INV_EQUIP_CHILD_FIRST + 8, INV_EQUIP_CHILD_VIS_FIRST + 1,
                              INV_EQUIP_CHILD_VIS_FIRST + 2, INV_EQUIP_CHILD_VIS_FIRST + 3})
            if (const unsigned child = Child(code))
                FrameShow(child, m_own);
        Cape();
        for (uint32_t i = 0; i < INV_EQUIP_SLOTS; ++i)
            Refresh(i);
        FrameSendMsg(Child(INV_EQUIP_CHILD_DOLL), DOLL_MSG_SET_AGENT, agent, 0);
        FrameSendMsg(Child(INV_EQUIP_CHILD_TEMPLATES), TEMPLATES_MENU_MSG_SET_AGENT, agent, 0);
        FrameClearContent(m_frameId);
    }

    void Refresh(uint32_t i)
    {
        const unsigned slot = Child(INV_EQUIP_CHILD_FIRST + i);
        ASSERT_TEXT(slot, "slotFrame");
        uint32_t shown = 0;
        // Caches the item id that OnFrameNotify and RefreshItem compare against. Without an
        // inventory both the item and shown are 0, so the slot is drawn empty.
        m_item[i] = m_inventory ? ItemCliGetEquippedItem(m_inventory, i, &shown) : 0;
        FrameSendMsg(slot, INV_SLOT_MSG_ITEM, m_item[i], 0);
        const bool hero = GmItemIsHero(m_agent);
        FrameSendMsg(slot, INV_SLOT_MSG_FLAGS, InvEquipSlotFlags(i, m_item[i] != 0, shown != 0, hero), 0);
        FrameSendMsg(slot, INV_SLOT_MSG_BACKGROUND, InvEquipBackground(i, m_item[i] != 0), 0);
    }

    // An equipped item changed: the slots that show it, or that now hold it.
    void RefreshItem(uint32_t item)
    {
        if (!item)
            return;
        for (uint32_t i = 0; i < INV_EQUIP_SLOTS; ++i)
        {
            uint32_t shown = 0;
            const uint32_t now = m_inventory ? ItemCliGetEquippedItem(m_inventory, i, &shown) : 0;
            // The cached id finds the slot the item left, the current id the slot it entered. If
            // item 77 moves from slot 0 to slot 1, both are refreshed and the others are skipped.
            if (m_item[i] == item || now == item)
                Refresh(i);
        }
    }

    // Applies the guild stage to the cape slot and to its visibility menu. The menu needs both the
    // stage and the controlled agent; the slot's own visibility is left to Show.
    void Cape()
    {
        const bool high = GuildCliGetGuildStage(0) >= GUILD_STAGE_CAPE;
        if (const unsigned vis = Child(INV_EQUIP_CHILD_VIS_FIRST))
            FrameShow(vis, high && m_own);
        if (const unsigned cape = Child(INV_EQUIP_CHILD_CAPE))
        {
            FrameSendMsg(cape, INV_SLOT_MSG_BACKGROUND, high ? CAPE_BACKGROUND_HIGH : CAPE_BACKGROUND_LOW, 0);
            UiTipSetText(cape, 0, TextEncodeString(high ? CAPE_TEXT_HIGH : CAPE_TEXT_LOW));
        }
    }

    uint32_t m_agent = 0, m_inventory = 0;
    bool m_own = false, m_shownOnce = false;
    uint32_t m_item[INV_EQUIP_SLOTS] = {};
};

} // namespace IInvEquipmentFile

uintptr_t InvEquipmentProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return UiCtlInstance::FrameProc<IInvEquipmentFile::CInvEquipment>(hdr, wparam, lparam);
}
