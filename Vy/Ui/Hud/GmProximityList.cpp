// The proximity interaction list and its rows.
#include "Vy/Ui/Hud/GmProximityList.h"

#include "Vy/Ui/Hud/GmItemImage.h"
#include "Vy/Ui/Hud/GmNamePlate.h"
#include "Vy/Ui/Hud/GmWorldAction.h"
#include "Vy/Ui/UiCtlInstance.h"
#include "Vy/Ui/UiDraw.h"
#include "Vy/Ui/UiRoot.h"

#include "Vy/AgentView/AgentView.h"
#include "Vy/Item/ItemCli.h"

#include "Engine/Controls/CtlImage.h"
#include "Engine/Controls/CtlList.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameInput.h"
#include "Engine/Gr/Img/ImgFmt.h"

#include "Base/Rtl/Handle.h"

#include <algorithm>

namespace
{

// Shows the tracked agents as rows and lets two keys move the selection or act on it.
// CProximityList receives the tracker's broadcasts and passes them to its GmProximitySelection,
// which alters rows and selected index without touching frames and returns a Change. Apply then
// carries that Change out on the item frames and broadcasts the selection if asked. Rows and item
// frames are matched by code, because indexes shift when a row goes. Each row is a CProximityItem,
// and the rows share one reference-counted pair of image lists.
constexpr uint32_t ITEM_MSG_SELECTED = 84;
constexpr uint32_t ITEM_CHILD_ICON = 0, ITEM_CHILD_NAME = 1;
constexpr uint32_t ITEM_ICON_STYLES = 3;
constexpr uint32_t ROW_ART_LAYER = 7, KEY_ICON_LAYER = 5;
constexpr uint32_t NAME_STYLES_TALK = GM_NAME_PLATE_STYLE_PLAYER_NAMES | GM_NAME_PLATE_STYLE_NO_LEVEL;
constexpr uint32_t NAME_STYLES_OTHER = GM_NAME_PLATE_STYLE_NO_LEVEL;
constexpr uint32_t ROW_NAME_TEXT_STYLE = 7;
constexpr float KEY_ICON_GAP = 14;

const GmProximityListWorld REAL_LIST_WORLD = {
    [](uint32_t agent) { return AvValidate(agent); },
    [] { return FrameGamepadIsActive(); },
    [](uint32_t action, HFrameImageList* list, unsigned* cell) {
        uint32_t key = 0, kind = 0;
        return UiInputGetHotkeyIcon(action, list, cell, &key, &kind);
    },
    [](uint32_t agent) { return ItemCliAgentGetItemId(agent); },
};

const GmProximityListWorld* s_listWorld = nullptr;

const GmProximityListWorld& IListWorld()
{
    return s_listWorld ? *s_listWorld : REAL_LIST_WORLD;
}

// ---- A row ------------------------------------------------------------------------------------

// The talk and use image lists, made with the first row and closed with the last.
struct IRowArt
{
    unsigned users = 0;
    HFrameImageList talk = {}, use = {};
};
IRowArt s_rowArt;

void IRowArtAcquire()
{
    // The count goes up even on the early return; only the step from 0 to 1 creates the lists.
    if (s_rowArt.users++)
        return;
    s_rowArt.talk = UiImageListCreate(GM_PROXLIST_ART_TALK, 0, UI_ART_OP, UI_ART_FLAGS, {32, 16}, {64, 32}, 1);
    s_rowArt.use = UiImageListCreate(GM_PROXLIST_ART_USE, 0, UI_ART_OP, UI_ART_FLAGS, {64, 64}, {64, 64}, 1);
}

void IRowArtRelease()
{
    // A count of 0 is left alone so that it cannot wrap, and the lists close only on the step from
    // 1 to 0.
    if (!s_rowArt.users || --s_rowArt.users)
        return;
    HandleCloseSafe(s_rowArt.talk);
    HandleCloseSafe(s_rowArt.use);
}

class CProximityItem : public UiCtlInstance
{
public:
    ~CProximityItem() override
    {
        // The flag is set only in OnFrameCreate, so an object that never got that far does not
        // give back a use it never took.
        if (m_hasArt)
            IRowArtRelease();
    }

    void OnFrameCreate(uintptr_t createParam) override
    {
        // Without a create parameter the row is built for agent 0 and action 0, which gives it an
        // icon frame with no picture.
        const GmProximityEntry entry = createParam ? *(const GmProximityEntry*)createParam : GmProximityEntry{0, 0};
        m_agent = entry.agent;
        m_action = entry.action;
        IRowArtAcquire();
        m_hasArt = true;
        FrameSetMouseFlags(m_frameId, 0, FRAME_MOUSE_ALL);
        const unsigned icon = FrameCreate(m_frameId, ITEM_ICON_STYLES, ITEM_CHILD_ICON, CtlImageListProc, 0, nullptr);
        if (icon && (m_action == WORLD_ACTION_TALK || m_action == WORLD_ACTION_USE))
        {
            const CtlImageListRec rec = {m_action == WORLD_ACTION_TALK ? s_rowArt.talk : s_rowArt.use, 0};
            // The send is skipped when the image list has no handle, and the icon frame then stays
            // blank.
            if (rec.imageList)
                FrameSendMsg(icon, 87, (uintptr_t)&rec, 0);
        }
        else if (icon && m_action == WORLD_ACTION_PICK_UP)
        {
            // An item has no fixed art, so its picture is a child frame of the icon made from the
            // agent's item id. It gets child code 0, under which OnFrameLayout finds it again.
            const GmItemImageCreate image = {0x402, 0, IListWorld().agentItem(m_agent), 0};
            if (const unsigned picture = FrameCreate(icon, 0x80, 0, GmCtlItemImageProc, (uintptr_t)&image, nullptr))
                FrameSetMouseFlags(picture, 0, FRAME_MOUSE_ALL);
        }
        // The agent name label: the agent's name (a character's with its professions) in text style 7.
        const uint32_t nameStyles = m_action == WORLD_ACTION_TALK ? NAME_STYLES_TALK : NAME_STYLES_OTHER;
        if (const unsigned name = FrameCreate(m_frameId, nameStyles, ITEM_CHILD_NAME, GmNamePlateProc, 0, nullptr))
        {
            FrameSetMouseFlags(name, 0, FRAME_MOUSE_ALL);
            FrameSendMsg(name, GM_NAME_PLATE_MSG_SET_AGENT, m_agent, 0);
            FrameSendMsg(name, GM_NAME_PLATE_MSG_SET_TEXT_STYLE, ROW_NAME_TEXT_STYLE, 0);
        }
    }

    bool OnControlMsg(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t*)
    {
        if (hdr.msgId != ITEM_MSG_SELECTED)
            return false;
        const bool selected = wparam != 0;
        // A repeated flag causes no repaint. A real change clears only the key icon's layer and
        // leaves the row art as it is.
        if (selected != m_selected)
        {
            m_selected = selected;
            FrameClearContentLayers(m_frameId, 1u << KEY_ICON_LAYER);
        }
        return true;
    }

    void OnFramePaint(const FrameMsgContent& paint) override
    {
        const float w = paint.clientWidth, h = paint.clientHeight;
        if (paint.layers & 0x1)
            UiAddArt(m_frameId, {9.6f, 0, w + 9.6f, h}, GM_PROXLIST_ART_ROW, {256, 64}, {0, 0}, {256, 64}, UI_ART_OP,
                     UI_ART_FLAGS, ROW_ART_LAYER);
        // 0x20 is 1 << 5, the bit of KEY_ICON_LAYER that the selection message clears. A row that
        // has lost the selection adds nothing here, so its key icon disappears.
        if ((paint.layers & 0x20) && m_selected)
        {
            HFrameImageList list = {};
            unsigned cell = 0;
            if (IListWorld().hotkeyIcon(GM_PROXLIST_KEY_INTERACT, &list, &cell))
                UiAddImage(m_frameId, {0, 2.4f, 24, 26.4f}, list, cell, KEY_ICON_LAYER);
        }
    }

    void OnFrameLayout(const FrameMsgLayout& l) override
    {
        // The left 24 units are left free for the key icon that OnFramePaint draws, so the row's
        // own icon starts at x 24 and the name at 48. The 2.4 margin above and below leaves 28.8 -
        // 4.8 = 24 of height, the same as the icon.
        if (const unsigned icon = FrameGetChild(m_frameId, ITEM_CHILD_ICON))
        {
            FrameSetRect(icon, {24, 2.4f}, {24, 24});
            if (const unsigned picture = FrameGetChild(icon, 0))
                FrameSetRect(picture, {0, 0}, {24, 24});
        }
        if (const unsigned name = FrameGetChild(m_frameId, ITEM_CHILD_NAME))
            FrameSetRect(name, {48, 2.4f}, {std::max(l.clientWidth - 24, 0.0f), std::max(l.clientHeight - 4.8f, 0.0f)});
    }

    void OnFrameMeasure(FrameMsgMeasure* m) override
    {
        m->result = {std::max(m->availableWidth, 24.0f), GM_PROXLIST_ITEM_HEIGHT};
    }

private:
    uint32_t m_agent = 0, m_action = 0;
    bool m_selected = false;
    bool m_hasArt = false;
};

// ---- The list ---------------------------------------------------------------------------------

class CProximityList : public UiCtlInstance
{
public:
    void OnFrameCreate(uintptr_t) override
    {
        FrameSetMouseFlags(m_frameId, 0, FRAME_MOUSE_ALL);
        if (const unsigned icon =
                FrameCreate(m_frameId, 0, GM_PROXLIST_CHILD_KEY_ICON, CtlImageListProc, 0, nullptr))
        {
            HFrameImageList list = {};
            unsigned cell = 0;
            if (IListWorld().hotkeyIcon(GM_PROXLIST_KEY_NEXT, &list, &cell))
            {
                const CtlImageListRec rec = {list, cell};
                FrameSendMsg(icon, 87, (uintptr_t)&rec, 0);
            }
            // The icon starts hidden because the list has no rows yet; UpdateKeyIcon decides from
            // then on.
            FrameShow(icon, false);
        }
        if (const unsigned items = FrameCreate(m_frameId, 0, GM_PROXLIST_CHILD_ITEMS, CtlFrameListProc, 0, nullptr))
            FrameSetMouseFlags(items, 0, FRAME_MOUSE_ALL);
        FrameRegisterMsg(m_frameId, GM_PROXIMITY_ENTERED);
        FrameRegisterMsg(m_frameId, GM_PROXIMITY_LEFT);
        FrameRegisterMsg(m_frameId, FRAME_MSG_GAMEPAD_ACTIVE);
        FrameRegisterKey(m_frameId, GM_PROXLIST_KEY_INTERACT, 0);
        FrameRegisterKey(m_frameId, GM_PROXLIST_KEY_NEXT, 0);
    }

    void OnFrameDestroy() override
    {
        // Listeners are told that nothing is selected, since no further broadcast will come from
        // this window. An empty list has nothing to withdraw.
        if (m_model.selected >= 0)
            IBroadcast(nullptr);
    }

    bool OnControlMsg(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t*)
    {
        if (hdr.msgId != GM_PROXIMITY_ENTERED && hdr.msgId != GM_PROXIMITY_LEFT)
            return false;
        // A message without an entry counts as handled but changes nothing.
        if (!wparam)
            return true;
        const GmProximityEntry entry = *(const GmProximityEntry*)wparam;
        if (hdr.msgId == GM_PROXIMITY_ENTERED)
        {
            // The code is read before Add, which uses it for the new row and then counts up. With
            // nextCode 5, the row and its item frame both get 5 and the next row gets 6.
            const uint32_t code = m_model.nextCode;
            const GmProximitySelection::Change change = m_model.Add(entry);
            // The item frame must exist before Apply runs, because the first row is selected at
            // once and SendSelected looks its frame up by code.
            if (const unsigned items = Items())
                CtlFrameListCreateItem(items, 0, code, GmProximityItemProc, (uintptr_t)&entry);
            Apply(change);
        }
        else
            Apply(m_model.Remove(entry.agent));
        // Either change can take the row count across two, the least at which the key icon shows.
        UpdateKeyIcon();
        return true;
    }

    void OnGamepadActive() { UpdateKeyIcon(); }

    void OnFrameKeyDown(const FrameKeyMsg& key) override
    {
        if (key.key == GM_PROXLIST_KEY_NEXT)
            Apply(m_model.Next());
        else if (key.key == GM_PROXLIST_KEY_INTERACT)
        {
            const GmProximityEntry* entry = m_model.Selected();
            // The agent may have gone since the tracker last ran, so it is checked again before
            // the parent is asked to act.
            if (!entry || !IListWorld().valid(entry->agent))
                return;
            // Selected points into the rows vector. The copy stays good even if rows come or go
            // while the parent handles the notification.
            const GmProximityEntry copy = *entry;
            FrameNotifyParent(m_frameId, GM_PROXLIST_NOTIFY_PERFORM, 0, (uintptr_t)&copy);
        }
    }

    void OnFrameLayout(const FrameMsgLayout& l) override
    {
        const float h = l.clientHeight;
        // The icon is placed from the bottom edge, 2 * 28.8 + 14 = 71.6 above it. In a list 100
        // high its top is at 28.4 and its bottom at 56.4, just above the last two row heights.
        if (const unsigned icon = FrameGetChild(m_frameId, GM_PROXLIST_CHILD_KEY_ICON))
            FrameSetRect(icon, {0, h - 2 * GM_PROXLIST_ITEM_HEIGHT - KEY_ICON_GAP},
                         {GM_PROXLIST_KEY_SIDE, GM_PROXLIST_KEY_SIDE});
        if (const unsigned items = Items())
            FrameSetRect(items, {GM_PROXLIST_KEY_SIDE, 0}, {std::max(l.clientWidth - GM_PROXLIST_KEY_SIDE, 1.0f), h});
    }

    void OnFrameMeasure(FrameMsgMeasure* m) override
    {
        const unsigned items = Items();
        if (!items)
            return;
        // The column of the key icon is taken off the width before measuring and added back
        // afterwards, so 200 available measures the items at 172.
        const Vec2 size =
            FrameMeasure(items, {std::max(m->availableWidth - GM_PROXLIST_KEY_SIDE, 1.0f), m->availableHeight});
        // When the items measure to nothing, the result that came in with the message is left
        // untouched.
        if (size.x != 0 || size.y != 0)
            m->result = {size.x + GM_PROXLIST_KEY_SIDE, size.y};
    }

private:
    unsigned Items() const { return FrameGetChild(m_frameId, GM_PROXLIST_CHILD_ITEMS); }

    void SendSelected(int index, bool on)
    {
        const unsigned items = Items();
        // Change uses -1 for "no row", so Apply can pass its indexes here without testing them.
        if (!items || index < 0 || index >= (int)m_model.rows.size())
            return;
        if (const unsigned item = CtlFrameListGetItemFrameId(items, m_model.rows[(size_t)index].code))
            FrameSendMsg(item, ITEM_MSG_SELECTED, on ? 1 : 0, 0);
    }

    static void IBroadcast(const GmProximityEntry* entry)
    {
        // No selection is sent as a zero entry rather than a null pointer, so a listener can read
        // the payload in either case.
        const GmProximityEntry none = {0, 0};
        FrameBroadcastMsg(GM_PROXIMITY_SELECTED, (uintptr_t)(entry ? entry : &none), 0);
    }

    // The indexes in the change refer to the rows as they are now, after the model has changed,
    // whereas the removed row is known only by its code. Off is sent before on because both can
    // name the same row: Next on a single row gives 0 and 0, and the row must end up selected. The
    // broadcast comes last, when the frames already agree with the model.
    void Apply(const GmProximitySelection::Change& change)
    {
        if (change.removed)
            if (const unsigned items = Items())
                FrameSendMsg(items, 86, change.removedCode, 0);
        SendSelected(change.deselected, false);
        SendSelected(change.newlySelected, true);
        if (change.broadcast)
            IBroadcast(m_model.Selected());
    }

    void UpdateKeyIcon()
    {
        const unsigned icon = FrameGetChild(m_frameId, GM_PROXLIST_CHILD_KEY_ICON);
        if (!icon)
            return;
        HFrameImageList list = {};
        unsigned cell = 0;
        // The icon lookup runs only when the first two tests pass. It is repeated on each update,
        // so the image follows the key's current icon.
        const bool shown = IListWorld().gamepadActive() && m_model.rows.size() >= 2 &&
                           IListWorld().hotkeyIcon(GM_PROXLIST_KEY_NEXT, &list, &cell);
        if (shown)
        {
            const CtlImageListRec rec = {list, cell};
            FrameSendMsg(icon, 87, (uintptr_t)&rec, 0);
        }
        FrameShow(icon, shown);
    }

    GmProximitySelection m_model;
};

} // namespace

// ---- The bookkeeping --------------------------------------------------------------------------

GmProximitySelection::Change GmProximitySelection::Select(int index)
{
    // The index is not checked, and a broadcast is requested even when it equals the current one.
    Change change;
    change.deselected = selected;
    selected = index;
    change.newlySelected = index;
    change.broadcast = true;
    return change;
}

GmProximitySelection::Change GmProximitySelection::Add(const GmProximityEntry& entry)
{
    rows.push_back({entry, nextCode++});
    // Add, Remove and Next leave the selection at -1 only while there are no rows, so row 0 here
    // is the one just appended.
    if (selected < 0)
        return Select(0);
    return {};
}

// Take rows A, B, C. With B selected (1), removing A moves the index to 0, still B, and nothing is
// broadcast. Removing B instead selects min(1, 1) = 1, which is now C. With C selected (2),
// removing C selects min(2, 1) = 1, which is B.
GmProximitySelection::Change GmProximitySelection::Remove(uint32_t agent)
{
    Change change;
    const auto it = std::find_if(rows.begin(), rows.end(), [agent](const Row& r) { return r.entry.agent == agent; });
    // An agent that is not listed gives the default Change, for which Apply does nothing.
    if (it == rows.end())
        return change;
    const int index = (int)(it - rows.begin());
    change.removed = true;
    change.removedCode = it->code;
    rows.erase(it);
    if (index < selected)
        --selected;
    else if (index == selected)
    {
        // The old index now names another row or none, so it is cleared before Select. Only the
        // new selection is copied from the pick: the removed row's frame goes away and needs no
        // deselect message.
        selected = -1;
        if (rows.empty())
            change.broadcast = true;
        else
        {
            const Change pick = Select(std::min(index, (int)rows.size() - 1));
            change.newlySelected = pick.newlySelected;
            change.broadcast = true;
        }
    }
    return change;
}

GmProximitySelection::Change GmProximitySelection::Next()
{
    if (rows.empty())
        return {};
    // The remainder wraps the last row to the first: with three rows, 2 leads to 0. From -1 the
    // sum is 0, the first row.
    return Select((selected + 1) % (int)rows.size());
}

const GmProximityEntry* GmProximitySelection::Selected() const
{
    // The pointer is good only until rows changes.
    return selected >= 0 && selected < (int)rows.size() ? &rows[(size_t)selected].entry : nullptr;
}

void GmProximityListSetWorld(const GmProximityListWorld* world)
{
    // The table is not copied, so it must stay alive while it is set.
    s_listWorld = world;
}

uintptr_t GmProximityListProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    // OnControlMsg does not handle this message, so the object is called directly here, and only
    // once the frame's parameter slot is filled. The message then goes on through FrameProc as
    // usual.
    if (hdr.msgId == FRAME_MSG_GAMEPAD_ACTIVE && hdr.param && *hdr.param)
        UiCtlInstance::Ptr<CProximityList>(hdr)->OnGamepadActive();
    return UiCtlInstance::FrameProc<CProximityList>(hdr, wparam, lparam);
}

uintptr_t GmProximityItemProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return UiCtlInstance::FrameProc<CProximityItem>(hdr, wparam, lparam);
}
