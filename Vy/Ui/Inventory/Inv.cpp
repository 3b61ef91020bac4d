// The inventory window and the game view's feed that carries out the inventory's item messages.
#include "Vy/Ui/Inventory/Inventory.h"

#include "Vy/Char/CharCli.h"
#include "Vy/Item/ItemCli.h"
#include "Vy/Pref/Pref.h"
#include "Vy/Ui/Controls/UiCtlGame.h"
#include "Vy/Ui/Hud/HudPosseRoster.h"
#include "Vy/Ui/Items/GmGold.h"
#include "Vy/Ui/Items/GmItemHelpers.h"
#include "Vy/Ui/Items/GmItemSplit.h"
#include "Vy/Ui/UiCtlInstance.h"

#include "Engine/Frame/FrameInput.h"
#include "Engine/Text/Text.h"

#include "Base/Rtl/Log.h"

#include <algorithm>
#include <utility>

namespace
{

// Stands for "no bag open" in m_selected. The preference stores a slot plus one, so 0 there means
// nothing is remembered and NO_BAG + 1 would be a remembered "none"; readers of the preference
// have to turn both away.
constexpr uint32_t NO_BAG = ITEM_BAG_SLOTS;
// These messages differ in how they treat a bag that is already open: the first acts only while a
// bag other than slot 4 is open, the next two leave the bag they ask for open, and the last closes
// it when it is the open one.
constexpr uint32_t INV_MSG_SHOW_FIFTH = 84, INV_MSG_RESTORE = 85, INV_MSG_OPEN = 86, INV_MSG_TOGGLE = 87;
// NOTIFY_QUERY is the one notification here that expects something back: its first parameter is
// the address of a word for the parent to fill.
constexpr uint32_t NOTIFY_OPENED = 7, NOTIFY_BEFORE_OPEN = 8, NOTIFY_QUERY = 9, NOTIFY_EQUIP_SETS = 10, NOTIFY_PVP_ITEM = 11;
constexpr unsigned BAG_KEYS = 4;
constexpr uint32_t INV_FEED_CHILD_SPLIT = 0;
constexpr float GAP_BAR = 5, GAP_BAG = 8, PAD = 6;
constexpr int32_t INV_DROP_STORAGE_GOLD = 5;
// The separator is the skin's header band, which draws 12 units above its frame: that much is
// kept free under the selector.
constexpr float GAP_SELECTOR = 2, SEPARATOR_HEIGHT = 20, SEPARATOR_OVERHANG = 12;
constexpr uint32_t TEXT_CHARACTER_INVENTORY = 51772;

const InvBagPref PREF_STORE = {[] { return PrefGetValue(INV_PREF_BAG); },
                               [](uint32_t value) { PrefSetValue(INV_PREF_BAG, value); }};
// Must not become null, because get and set are called without a test; InvSetBagPref keeps to that
// by putting PREF_STORE back when it is handed null.
const InvBagPref* s_bagPref = &PREF_STORE;
InvTouchHudProc s_touchHud = nullptr;
constexpr uint32_t SEPARATOR_STYLES = 0x300, SEPARATOR_STYLE_TOUCH = 0x4000;

// Messages, bag keys and the bag bar all lead to Select, which swaps the open bag's child frame,
// tells the bar and asks for a layout. A bag's child code is its slot number, so m_selected names
// both the slot and the frame, and codes below INV_BAG_BUTTONS must stay free for bags. Layout and
// measuring then run through one of two arrangements, chosen by InvTouchHud each time.
class CInv : public UiCtlInstance
{
public:
    bool OnControlMsg(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t* result)
    {
        *result = 0;
        // Null unless the message is an item message about the player's own inventory, so the bag
        // cases test it before they read any word.
        const uint32_t* w = InvPlayerWords(hdr.msgId, wparam);
        switch (hdr.msgId)
        {
            case INV_MSG_SHOW_FIFTH:
                // With no bag open there is nothing to replace. Slot 4 has to be left out because
                // Select would close it when it is already open.
                if (m_selected != NO_BAG && m_selected != 4)
                    Select(4, false);
                return true;
            case INV_MSG_RESTORE:
            {
                // The stored value is slot + 1. With 3 stored and bag 2 open the two agree and
                // nothing happens; with bag 4 open, Select(2) brings the remembered bag back. The
                // comparison is needed because selecting bag 2 a second time would close it.
                const uint32_t pref = s_bagPref->get();
                if (pref && pref != NO_BAG + 1 && pref != m_selected + 1)
                    Select(pref - 1);
                return true;
            }
            case INV_MSG_OPEN:
                // Without the comparison a request for the open bag would close it, which is what
                // the next message is for.
                if (!Vetoed() && wparam != m_selected)
                    Select((uint32_t)wparam);
                return true;
            case INV_MSG_TOGGLE:
                if (!Vetoed())
                    Select((uint32_t)wparam);
                return true;
            case ITEM_MSG_BAG_SWAP:
                // Words 1 and 2 are the two slots that changed places. Selecting the slot that is
                // already open closes it, so a bag window does not stay up over contents that
                // moved; the remembered preference is left alone, since the closing path does not
                // write it.
                if (w && m_selected != NO_BAG && (w[1] == m_selected || w[2] == m_selected))
                    Select(m_selected);
                return true;
            case ITEM_MSG_BAG_REMOVE:
                if (w && m_selected != NO_BAG && w[1] == m_selected)
                    Select(m_selected);
                return true;
            default: return false;
        }
    }

    void OnFrameCreate(uintptr_t createParam) override
    {
        // While set, bag keys and clicks on the bar do not open bags in this window.
        m_aggregate = createParam != 0;
        FrameSetMouseFlags(m_frameId, FRAME_MOUSE_DROP, 0);
        FrameCreate(m_frameId, 0x300, INV_CHILD_BAR, InvBagsProc, 0, nullptr);
        FrameCreate(m_frameId, 0x300, INV_CHILD_EQUIPMENT, InvEquipmentProc, 0, nullptr);
        // Kept for the touch layout, which takes its scale from this height. It is measured once,
        // so a later change in the panel's own measure does not alter that scale.
        m_equipSize = FrameMeasureUnbounded(FrameGetChild(m_frameId, INV_CHILD_EQUIPMENT));
        FrameCreate(m_frameId, InvTouchHud() ? SEPARATOR_STYLES | SEPARATOR_STYLE_TOUCH : SEPARATOR_STYLES,
                    INV_CHILD_SEPARATOR, UiCtlHeaderBandFrameProc, 0, nullptr);
        // The character selector (a column on the touch HUD: the roster asks the game view).
        const unsigned selector =
            FrameCreate(m_frameId, 0x300, INV_CHILD_SELECTOR, GmPosseRosterProc, 0, nullptr);
        // A stored 1 opens slot 0. If the parent vetoes, the fifth bag is shown instead and the
        // preference stays as it was. A remembered slot whose bag is gone ends in Select's closing
        // branch, leaving no bag open.
        const uint32_t pref = s_bagPref->get();
        const bool held = Vetoed();
        if (pref && pref != NO_BAG + 1 && !held)
            Open(pref - 1);
        else if (held && m_selected != 4)
            Select(4, false);
        // The character the rosters share, the controlled one at first.
        uint32_t agent = 0;
        // The roster writes its choice through the address; agent stays 0 when there is no roster
        // or it has nothing selected, and the controlled agent then steps in.
        if (selector)
            FrameSendMsg(selector, GM_POSSE_ROSTER_MSG_GET_SELECTED, 0, (uintptr_t)&agent);
        ShowCharacter(agent ? agent : GmItemControlledAgent());
        m_barSize = FrameMeasureUnbounded(FrameGetChild(m_frameId, INV_CHILD_BAR));
        // Key INV_KEY_BAG_FIRST + n stands for slot n, 0 to 3; the fifth bag has no key.
        // OnFrameKeyDown relies on the codes being consecutive.
        for (unsigned k = 0; k < BAG_KEYS; ++k)
            FrameRegisterKey(m_frameId, INV_KEY_BAG_FIRST + k, 4);
        FrameRegisterMsg(m_frameId, ITEM_MSG_BAG_SWAP);
        FrameRegisterMsg(m_frameId, ITEM_MSG_BAG_REMOVE);
    }

    void OnFrameKeyDown(const FrameKeyMsg& key) override
    {
        if (m_aggregate || key.key < INV_KEY_BAG_FIRST || key.key >= INV_KEY_BAG_FIRST + BAG_KEYS)
            return;
        const uint32_t slot = key.key - INV_KEY_BAG_FIRST;
        if (!ItemCliGetBagId((int)slot))
            return;
        // The parent hears of the key before the selection is compared, so a change it makes to
        // the selection while handling the notice is taken into account. Pressing the key of the
        // open bag leaves it open.
        FrameNotifyParent(m_frameId, NOTIFY_BEFORE_OPEN, 0, 0);
        if (slot != m_selected)
            Select(slot);
    }

    void OnFrameNotify(const FrameNotifyMsg& n) override
    {
        // Codes in this range are bag windows. Their notifications 7 and 8 mean something else
        // than the bar's 7 and 8 further down, so this test has to come first and return.
        if (n.childCode < INV_BAG_BUTTONS)
        {
            // Clears away bags that the bar's notification 8 left hidden. With bag 2 selected, any
            // child 0, 1, 3 and so on is destroyed and child 2 stays.
            if (n.notifyId == 7)
                for (unsigned b = 0; b < INV_BAG_BUTTONS; ++b)
                    if (b != m_selected)
                        if (const unsigned other = FrameGetChild(m_frameId, b))
                            FrameDestroy(other);
            if (n.notifyId == 8)
                FrameRequestLayout(m_frameId);
            return;
        }
        if (n.childCode == INV_CHILD_SELECTOR)
        {
            if (n.notifyId == GM_POSSE_ROSTER_NOTIFY_SELECTED)
                ShowCharacter((uint32_t)n.wparam);
            return;
        }
        // The equipment panel's buttons open the equipment sets and PvP item creation.
        if (n.childCode == INV_CHILD_EQUIPMENT)
        {
            if (n.notifyId == INV_EQUIP_NOTIFY_SETS || n.notifyId == INV_EQUIP_NOTIFY_PVP)
                FrameNotifyParent(m_frameId, n.notifyId == INV_EQUIP_NOTIFY_SETS ? NOTIFY_EQUIP_SETS : NOTIFY_PVP_ITEM, 0, 0);
            return;
        }
        if (n.childCode != INV_CHILD_BAR)
            return;
        const uint32_t slot = (uint32_t)n.wparam;
        // The slot becomes a child code in Select, so a number beyond the buttons is logged and
        // dropped here.
        if (slot >= INV_BAG_BUTTONS)
        {
            LogMsg(2, "Inventory: bag button %u", slot);
            return;
        }
        // A click on the open bag's button does not close it, and in the aggregate view clicks do
        // nothing. Slot 4 opens without the notice that goes to the parent for the other slots.
        if (n.notifyId == 7 && !m_aggregate)
        {
            if (slot != 4)
                FrameNotifyParent(m_frameId, NOTIFY_BEFORE_OPEN, 0, 0);
            if (slot != m_selected)
                Select(slot);
        }
        else if (n.notifyId == 8 && slot != m_selected && ItemCliGetBagId((int)slot) && !Vetoed())
        {
            // The old bag is hidden, not destroyed, so its frame lives on while another bag is
            // shown. It goes when a bag window sends notification 7, or is shown again if its slot
            // is selected first.
            if (const unsigned bag = m_selected != NO_BAG ? FrameGetChild(m_frameId, m_selected) : 0)
                FrameShow(bag, false);
            // Has to be reset before Select, which destroys the frame m_selected names; with
            // NO_BAG it finds nothing to destroy and the hidden bag survives.
            m_selected = NO_BAG;
            FrameRequestLayout(m_frameId);
            Select(slot);
        }
    }

    void OnFrameLayout(const FrameMsgLayout& layout) override
    {
        if (InvTouchHud())
            ArrangeTouch(layout.clientWidth, layout.clientHeight, true);
        else
            Arrange(layout.clientWidth, layout.clientHeight, true);
    }

    void OnFrameMeasure(FrameMsgMeasure* msg) override
    {
        // The touch layout grows from the height on offer; the plain one works its size out from
        // its children and needs neither number.
        msg->result = InvTouchHud() ? ArrangeTouch(0, msg->availableHeight, false) : Arrange(0, 0, false);
    }

    // Slot and child code of the open bag, or NO_BAG. Select reads the old value to find the frame
    // to remove, so it must not be overwritten beforehand unless that frame is meant to stay.
    uint32_t m_selected = NO_BAG;

private:
    // The answer is read as soon as the notification returns. A parent that does not write to it
    // leaves 0, which counts as permission.
    bool Vetoed()
    {
        uint32_t answer = 0;
        FrameNotifyParent(m_frameId, NOTIFY_QUERY, (uintptr_t)&answer, 0);
        return answer != 0;
    }

    // The equipment panel shows the character, and the title names it.
    void ShowCharacter(uint32_t agent)
    {
        // Agent 0 is passed on as well. The title then falls back to the plain inventory text, as
        // it does for an agent whose name is not available.
        FrameSendMsg(FrameGetChild(m_frameId, INV_CHILD_EQUIPMENT), INV_EQUIP_MSG_SHOW, agent, 0);
        const uint16_t* name = agent ? CharCliAgentGetName(agent) : nullptr;
        FrameSetTitle(m_frameId, name ? TextEncodeStringArgs(TEXT_CHARACTER_INVENTORY, TEXT_PARAM_CODED_FIRST,
                                                             TextEncodeString(INV_TEXT_INVENTORY),
                                                             TEXT_PARAM_CODED_FIRST + 1, name, 0)
                                      : TextEncodeString(INV_TEXT_INVENTORY));
    }

    // Opens without toggling: a bag that is already open stays open, where a bare Select would
    // close it.
    void Open(uint32_t slot)
    {
        if (slot != m_selected)
            Select(slot);
    }

    // The only way the selection changes; selecting the open bag, or a slot without a bag, closes
    // it. A bag the server sent without a bag item (a plain backpack) opens too. The fifth bag
    // shown because the aggregate view holds the others is not remembered: the player's own bag
    // comes back when that view closes.
    void Select(uint32_t slot, bool remember = true)
    {
        // The frame goes first, while m_selected still holds its code. From bag 2, Select(3)
        // destroys child 2 and opens 3; Select(2) destroys child 2 and ends with none; Select of a
        // slot without a bag also closes bag 2.
        if (m_selected != NO_BAG)
            if (const unsigned bag = FrameGetChild(m_frameId, m_selected))
                FrameDestroy(bag);
        const unsigned bar = FrameGetChild(m_frameId, INV_CHILD_BAR);
        if (slot == m_selected || slot >= INV_BAG_BUTTONS || !ItemCliGetBagId((int)slot))
        {
            // Closing does not touch the preference, so the bag opened last is still remembered
            // the next time the window is made. No notification goes out on this path, hence the
            // direct request for a parent layout.
            m_selected = NO_BAG;
            FrameSendMsg(bar, INV_BAR_MSG_SELECT, NO_BAG, 0);
            FrameRequestLayout(m_frameId);
            FrameRequestParentLayout(m_frameId);
            return;
        }
        m_selected = slot;
        FrameSendMsg(bar, INV_BAR_MSG_SELECT, slot, 0);
        // A frame for this slot may still exist, hidden during a bag change from the bar; showing
        // it avoids a second child with the same code.
        if (const unsigned bag = FrameGetChild(m_frameId, slot))
            FrameShow(bag, true);
        else
            FrameCreate(m_frameId, 0x300, slot, InvBagProc, slot, nullptr);
        FrameRequestLayout(m_frameId);
        FrameNotifyParent(m_frameId, NOTIFY_OPENED, slot, 0);
        // Stored one higher so that slot 0 can be told from an empty preference.
        if (remember)
            s_bagPref->set(slot + 1);
    }

    // From the top down (frame y runs up): the character selector (centred), the separator, the
    // equipment panel, the bag bar, the open bag.
    Vec2 Arrange(float width, float height, bool place)
    {
        const unsigned selector = FrameGetChild(m_frameId, INV_CHILD_SELECTOR);
        const unsigned separator = FrameGetChild(m_frameId, INV_CHILD_SEPARATOR);
        const unsigned bar = FrameGetChild(m_frameId, INV_CHILD_BAR);
        const unsigned bag = m_selected != NO_BAG ? FrameGetChild(m_frameId, m_selected) : 0;
        const unsigned equipment = FrameGetChild(m_frameId, INV_CHILD_EQUIPMENT);
        const Vec2 barSize = bar ? FrameMeasureUnbounded(bar) : Vec2{0, 0};
        const Vec2 bagSize = bag ? FrameMeasureUnbounded(bag) : Vec2{0, 0};
        const Vec2 equipSize = equipment ? FrameMeasureUnbounded(equipment) : Vec2{0, 0};
        // The selector is left out of the maximum, so it cannot widen the window. A bar of 200, a
        // bag of 180 and a panel of 220 give 232; the selector is then measured within 220.
        const float w = std::max({barSize.x, bagSize.x, equipSize.x}) + 2 * PAD;
        // The selector is centred in the width the others set: its dolls shrink to fit it.
        const float inner = std::max((place ? width : w) - 2 * PAD, 0.0f);
        const Vec2 selectorSize = selector ? FrameMeasure(selector, {inner, 0}) : Vec2{0, 0};
        const float head =
            (selector ? selectorSize.y + GAP_SELECTOR : 0) + (separator ? SEPARATOR_OVERHANG + SEPARATOR_HEIGHT : 0);
        // Has to add up to what the placing below takes off. Selector 60, panel 150, bar 30 and
        // bag 100 give 6 + 94 + 155 + 30 + 108 + 6 = 399, where 94 is 60 + 2 + 12 + 20.
        const float h =
            PAD + head + (equipment ? equipSize.y + GAP_BAR : 0) + barSize.y + (bag ? GAP_BAG + bagSize.y : 0) + PAD;
        if (place)
        {
            // Each part lowers y by its height and is placed with its bottom edge there. At the
            // height of 399 from above, the selector lands at 333, the separator at 299, the panel
            // at 149, the bar at 114 and the bag at 6, exactly the bottom padding.
            float y = height - PAD;
            if (selector)
            {
                y -= selectorSize.y;
                FrameSetRect(selector, {(width - selectorSize.x) / 2, y}, selectorSize);
                y -= GAP_SELECTOR;
            }
            if (separator)
            {
                // Both amounts come off, but the frame gets only SEPARATOR_HEIGHT, so the 12 units
                // above it stay empty for the band's overhang.
                y -= SEPARATOR_OVERHANG + SEPARATOR_HEIGHT;
                FrameSetRect(separator, {PAD, y}, {width - 2 * PAD, SEPARATOR_HEIGHT});
            }
            if (equipment)
            {
                y -= equipSize.y;
                FrameSetRect(equipment, {(width - equipSize.x) / 2, y}, equipSize);
                y -= GAP_BAR;
            }
            if (bar)
            {
                y -= barSize.y;
                FrameSetRect(bar, {PAD, y}, {width - 2 * PAD, barSize.y});
            }
            if (bag)
            {
                y -= GAP_BAG + bagSize.y;
                FrameSetRect(bag, {(width - bagSize.x) / 2, y}, bagSize);
            }
        }
        return {w, h};
    }

    // On the touch-screen HUD, left to right: the character selector (a column as high as the
    // window leaves it) over the separator, the equipment panel and the bag bar grown by the
    // window's height over the panel's measured height (their sizes as measured when the window
    // was made), then, 8 further on, the open bag filling the rest. Measuring (place false) at a
    // height of 0 takes the panel's own.
    Vec2 ArrangeTouch(float width, float height, bool place)
    {
        const unsigned selector = FrameGetChild(m_frameId, INV_CHILD_SELECTOR);
        const unsigned separator = FrameGetChild(m_frameId, INV_CHILD_SEPARATOR);
        const unsigned bar = FrameGetChild(m_frameId, INV_CHILD_BAR);
        const unsigned equipment = FrameGetChild(m_frameId, INV_CHILD_EQUIPMENT);
        const unsigned bag = m_selected != NO_BAG ? FrameGetChild(m_frameId, m_selected) : 0;
        if (height <= 0)
            height = m_equipSize.y;
        // A panel measured at 200 in a window 300 high gives 1.5. A panel without height would
        // divide by zero, so its scale is 1.
        const float scale = m_equipSize.y > 0 ? height / m_equipSize.y : 1;
        const float below = separator ? SEPARATOR_OVERHANG + SEPARATOR_HEIGHT : 0;
        // The separator's 32 units are taken off first: in a window 300 high the selector may use
        // 268, and the separator then sits at 0.
        const Vec2 selectorSize = selector ? FrameMeasure(selector, {width, std::max(0.0f, height - below)}) : Vec2{0, 0};
        float x = 0;
        if (selector || separator)
        {
            if (place && selector)
                FrameSetRect(selector, {0, height - selectorSize.y}, selectorSize);
            if (place && separator)
                FrameSetRect(separator, {0, height - selectorSize.y - SEPARATOR_OVERHANG - SEPARATOR_HEIGHT},
                             {selectorSize.x, SEPARATOR_HEIGHT});
            x += selectorSize.x;
        }
        // Uses the sizes kept from creation, not fresh ones. At a scale of 1.5 a panel 100 wide
        // takes 150 and a bar 30 wide takes 45; behind a selector of 80 they start at 80 and 230.
        // A part that is missing takes no width.
        for (const auto& [part, measured] : {std::pair{equipment, m_equipSize}, std::pair{bar, m_barSize}})
        {
            if (!part)
                continue;
            const Vec2 size = {measured.x * scale, measured.y * scale};
            if (place)
                FrameSetRect(part, {x, 0}, size);
            x += size.x;
        }
        if (bag)
        {
            x += GAP_BAG;
            const Vec2 bagSize = FrameMeasureUnbounded(bag);
            if (place)
                FrameSetRect(bag, {x, 0}, {std::max(width - x, 0.0f), height});
            // Placing hands the bag what is left of the window, or 0 if the other parts already
            // overrun it; measuring adds the bag's own width. With the parts ending at 275 in a
            // window 600 wide, the bag starts at 283 and is 317 wide.
            x += place ? std::max(width - x, 0.0f) : bagSize.x;
        }
        return {x, height};
    }

    bool m_aggregate = false;
    Vec2 m_equipSize = {0, 0}, m_barSize = {0, 0}; // as measured at creation, for the touch layout
};

// Takes equip and move messages and passes them to the item helpers. A move that wants a count
// goes by way of the split dialog, whose confirmation comes back through OnFrameNotify and ends in
// the same helper. The target waits in the dialog, so the feed has no state of its own to keep in
// step.
class CInvActionFeed : public UiCtlInstance
{
public:
    bool OnControlMsg(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t* result)
    {
        *result = 0;
        // Both messages handled here carry a pointer to words in wparam; without one the message
        // is reported as not handled.
        const uint32_t* w = (const uint32_t*)wparam;
        if (!w)
            return false;
        if (hdr.msgId == INV_MSG_EQUIP)
        {
            GmItemEquipOnAgent(w[0], w[1]);
            return true;
        }
        if (hdr.msgId == INV_MSG_MOVE)
        {
            // An item that no longer exists ends the move quietly; the message still counts as
            // handled.
            if (!ItemCliValidate(w[0]))
                return true;
            const uint32_t quantity = ItemCliGetQuantity(w[0]);
            // Word 3 asks for a count, which makes sense from two pieces up. A stack of 5 with it
            // set opens the dialog; a single piece, or a stack without it, moves whole at once.
            if (w[3] && quantity >= 2)
                AskCount(w[0], w[1], w[2]);
            else
                GmItemMoveToBag({w[0], quantity, w[1], w[2]});
            return true;
        }
        return false;
    }

    void OnFrameCreate(uintptr_t) override
    {
        FrameSetMouseFlags(m_frameId, 0, FRAME_MOUSE_ALL);
        FrameRegisterMsg(m_frameId, INV_MSG_EQUIP);
        FrameRegisterMsg(m_frameId, INV_MSG_MOVE);
    }

    void OnFrameNotify(const FrameNotifyMsg& n) override
    {
        if (n.childCode != INV_FEED_CHILD_SPLIT || n.notifyId != GM_ITEM_SPLIT_NOTIFY_OK || !n.wparam)
            return;
        const uint32_t* answer = (const uint32_t*)n.wparam;
        uint32_t target[2] = {};
        // The dialog gives back the bag slot and index that AskCount stored in it, so the answer
        // belongs to the move it was opened for.
        FrameSendMsg(n.childId, GM_ITEM_SPLIT_MSG_GET_TARGET, 0, (uintptr_t)target);
        // The stack may have gone while the dialog was open, so the item is checked again; a count
        // of 0 moves nothing.
        if (answer[1] && ItemCliValidate(answer[0]))
            GmItemMoveToBag({answer[0], answer[1], target[0], target[1]});
    }

private:
    // The split dialog in the middle of the game view; one at a time. The feed itself takes no
    // input, so it may span the view.
    void AskCount(uint32_t item, uint32_t bagSlot, uint32_t index)
    {
        // A new request replaces an unanswered one: both would use the same child code, and the
        // old target goes with the old dialog.
        if (const unsigned old = FrameGetChild(m_frameId, INV_FEED_CHILD_SPLIT))
            FrameDestroy(old);
        const GmItemSplitCreate create = {item, TextEncodeString(GM_ITEM_SPLIT_OK), TextEncodeString(GM_ITEM_SPLIT_PROMPT)};
        const unsigned dialog = FrameCreate(m_frameId, 0x300, INV_FEED_CHILD_SPLIT, GmItemSplitProc, (uintptr_t)&create, nullptr);
        if (!dialog)
            return;
        const uint32_t target[2] = {bagSlot, index};
        FrameSendMsg(dialog, GM_ITEM_SPLIT_MSG_SET_TARGET, (uintptr_t)target, 0);
        const Rect view = FrameGetClientRect(FrameGetParent(m_frameId));
        const Vec2 viewSize = {view.x1 - view.x0, view.y1 - view.y0};
        // The feed grows to the parent's client size first because the dialog is placed in the
        // feed's coordinates. In a view of 800 by 600, a dialog of 200 by 100 lands at 300, 250.
        FrameSetRect(m_frameId, {0, 0}, viewSize);
        const Vec2 size = FrameMeasureUnbounded(dialog);
        FrameSetRect(dialog, {(viewSize.x - size.x) / 2, (viewSize.y - size.y) / 2}, size);
    }
};

} // namespace

// Filters item messages for the windows. The range test comes before the pointer is used, since
// only messages between these two are taken to carry words. Word 0 must be the player's inventory
// id; another inventory, or no player inventory yet, gives null.
const uint32_t* InvPlayerWords(uint32_t msgId, uintptr_t wparam)
{
    if (msgId < ITEM_MSG_BAG_ADD || msgId > ITEM_MSG_UNEQUIP)
        return nullptr;
    const uint32_t* words = (const uint32_t*)wparam;
    return words && ItemCliHasPlayerInventory() && words[0] == ItemCliGetPlayerInventoryId() ? words : nullptr;
}

void InvSetTouchHudProc(InvTouchHudProc proc)
{
    s_touchHud = proc;
}

bool InvTouchHud()
{
    // Asked anew on each call, so a changed answer reaches the next layout, while the separator's
    // style keeps the answer from when the window was created. With no procedure set the answer is
    // no.
    return s_touchHud && s_touchHud() != 0;
}

void InvSetBagPref(const InvBagPref* pref)
{
    // Only the pointer is kept, so the caller's object has to outlive its use here; null returns
    // to the built-in store.
    s_bagPref = pref ? pref : &PREF_STORE;
}

uintptr_t InvProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    // Storage gold dragged over the window is taken (the storage window then withdraws it); the
    // window answers no other drag.
    if (hdr.msgId == FRAME_MSG_DRAG_OVER && wparam)
    {
        const FrameDragMsg& drag = *(const FrameDragMsg*)wparam;
        // Other kinds of drag leave the acceptance value as it was. The message still goes on to
        // the window afterwards.
        if (drag.kind == GM_GOLD_DRAG_KIND_STORAGE && drag.acceptance)
            *(int32_t*)drag.acceptance = INV_DROP_STORAGE_GOLD;
    }
    return UiCtlInstance::FrameProc<CInv>(hdr, wparam, lparam);
}

uintptr_t InvActionFeedProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return UiCtlInstance::FrameProc<CInvActionFeed>(hdr, wparam, lparam);
}
