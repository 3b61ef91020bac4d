// Fuzz target of the inventory windows: the inventory window (equipment panel, bag bar, open bag),
// the account storage window and the game view's item feed, open over a valid session set-up
// (player inventory 7 with a backpack, a bag, the equipment and two storage panes) while the item
// rows of the server arrive with packed random fields. The input is a run of records: a first byte
// with its two top bits set is a window step (bag selection, the shown character, item messages
// broadcast with random words as any inventory's, storage windows with random create words, moves
// and splits through the feed, the gold and split dialogs' buttons, layout); otherwise it and the
// next byte choose an item receive row. Faults show as sanitizer reports or assertions; logged
// drops are expected. Books opened by the rows (0x137) show in the book window, whose pages and
// turns are steps too.
#include "Base/Rtl/Prop.h"
#include "Engine/Controls/CtlButton.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Frame/FrameInput.h"
#include "Tests/Support/GameClients.h"
#include "Tools/Fuzz/GameFuzzPack.h"
#include "Tools/Fuzz/GameFuzzSession.h"
#include "Vy/Item/ItemCli.h"
#include "Vy/Pref/Pref.h"
#include "Vy/Ui/Book/Book.h"
#include "Vy/Ui/Inventory/Inventory.h"
#include "Vy/Ui/Items/GmGoldEdit.h"
#include "Vy/Ui/Items/GmItemHelpers.h"
#include "Vy/Ui/Items/GmItemSplit.h"

#include <vector>

namespace
{
const uint8_t s_contribution[20] = {7, 4, 1, 8, 2, 8, 1, 8, 2, 8, 4, 5, 9, 0, 4, 5, 2, 3, 5, 3};

uint32_t s_pref = 0;
const InvBagPref s_memory = {[] { return s_pref; }, [](uint32_t v) { s_pref = v; }};

struct IWindows
{
    unsigned view = 0, inventory = 0, feed = 0, storage = 0;
};

// A word for a message field: mostly small numbers near the set-up's ids, sometimes any.
uint32_t IWord(ISource* src)
{
    const uint8_t b = src->Byte();
    return (b & 0x80) ? src->Value(4) : b % 32u + ((b & 0x40) ? 100u : 0u);
}

void IClick(unsigned parent, uint32_t code)
{
    if (const unsigned button = parent ? FrameGetChild(parent, code) : 0)
        FrameNotifyParent(button, CTLBTN_NOTIFY_CLICK, 0, 0);
}

void IStep(uint8_t op, ISource* src, IWindows* w)
{
    switch (op & 15)
    {
        case 0: FrameSendMsg(w->inventory, 84 + src->Byte() % 4, src->Byte() % 8, 0); break;
        case 1:
            if (const unsigned panel = FrameGetChild(w->inventory, INV_CHILD_EQUIPMENT))
                FrameSendMsg(panel, INV_EQUIP_MSG_SHOW, IWord(src), 0);
            break;
        case 2:
        {
            // An item-client message about any inventory, with random words.
            const uint32_t msg = ITEM_MSG_BAG_ADD + src->Byte() % (ITEM_MSG_UNEQUIP - ITEM_MSG_BAG_ADD + 1);
            const uint32_t words[5] = {src->Byte() & 1 ? 7u : IWord(src), IWord(src), IWord(src), IWord(src), IWord(src)};
            FrameBroadcastMsg(msg, (uintptr_t)words, 0);
            break;
        }
        case 3:
        {
            const uint32_t words[1] = {IWord(src)};
            const uint32_t msg = src->Byte() & 1 ? (uint32_t)ITEM_MSG_CHANGED : (uint32_t)INV_MSG_ITEM_UPDATED;
            FrameBroadcastMsg(msg, (uintptr_t)words, 0);
            break;
        }
        case 4:
        {
            if (w->storage)
                FrameDestroy(w->storage);
            const uint32_t words[3] = {IWord(src), src->Byte() & 1u, src->Byte() & 1u};
            w->storage = FrameCreate(w->view, 0x300, 2, InvAccountProc, (src->Byte() & 7) ? (uintptr_t)words : 0, nullptr);
            break;
        }
        case 5:
        {
            const uint32_t words[4] = {IWord(src), src->Byte() % 24u, src->Byte() % 12u, src->Byte() & 1u};
            FrameBroadcastMsg(INV_MSG_MOVE, (uintptr_t)words, 0);
            break;
        }
        case 6:
        {
            const uint32_t words[2] = {IWord(src), IWord(src)};
            FrameBroadcastMsg(INV_MSG_EQUIP, (uintptr_t)words, 0);
            break;
        }
        case 7: IClick(w->storage, INV_ACCOUNT_CHILD_DEPOSIT + src->Byte() % 2); break;
        case 8:
        {
            // The open gold dialogs: a value, then one of their buttons.
            for (uint32_t code : {(uint32_t)INV_ACCOUNT_CHILD_DEPOSIT_DIALOG, (uint32_t)INV_ACCOUNT_CHILD_WITHDRAW_DIALOG})
                if (const unsigned dialog = w->storage ? FrameGetChild(w->storage, code) : 0)
                {
                    FrameSendMsg(FrameGetChild(dialog, GM_GOLD_SPLIT_CHILD_EDIT), GM_GOLD_EDIT_MSG_SET_VALUE, IWord(src), 0);
                    IClick(dialog, GM_GOLD_SPLIT_CHILD_MAX + src->Byte() % 3);
                }
            break;
        }
        case 9:
            if (const unsigned dialog = FrameGetChild(w->feed, 0))
            {
                FrameSendMsg(dialog, GM_ITEM_SPLIT_MSG_SET_TARGET, 0, 0);
                IClick(dialog, GM_ITEM_SPLIT_CHILD_OK + src->Byte() % 3);
            }
            break;
        case 10:
        {
            const uint32_t words[2] = {IWord(src), IWord(src)};
            FrameBroadcastMsg(src->Byte() & 1 ? ITEM_MSG_GOLD : ITEM_MSG_STORAGE_GOLD, (uintptr_t)words, 0);
            break;
        }
        case 11:
        {
            // A slot of the open bag or the equipment reports a drop, a double click or an equip.
            const unsigned bag = FrameGetChild(w->inventory, src->Byte() % 5);
            const unsigned panel = FrameGetChild(w->inventory, INV_CHILD_EQUIPMENT);
            const unsigned parent = (src->Byte() & 1) ? bag : panel;
            const uint32_t words[2] = {IWord(src), src->Byte() & 1u};
            // Drops (7, 11) carry their words; the rest an item id or nothing.
            const uint32_t code = 7 + src->Byte() % 7;
            if (const unsigned slot = parent ? FrameGetChild(parent, src->Byte() % 16) : 0)
                FrameNotifyParent(slot, code, code == 7 || code == 11 ? (uintptr_t)words : IWord(src), 0);
            break;
        }
        case 12: InvBagsDrop(src->Byte() % 7, IWord(src), src->Byte() & 1); break;
        case 13: FrameMeasureUnbounded(w->inventory); break;
        case 14:
        {
            // The open book: a page request, a turn by the mouse, a tick, a button, a layout.
            const unsigned window = FrameGetChild(w->view, BK_WINDOW_CODE);
            const unsigned book = window ? FrameGetChild(window, 0) : 0;
            if (!book)
                break;
            const uint8_t what = src->Byte();
            if (what % 5 == 0)
                FrameNotifyParent(book, 7 + src->Byte() % 5, IWord(src), 0);
            else if (what % 5 == 1)
            {
                const FrameMouseMsg mouse = {0, 0, (float)(src->Byte() * 2), (float)(src->Byte() * 2), 1, 1, 0};
                FrameSendMsg(book, what & 8 ? FRAME_MSG_MOUSE_UP : what & 16 ? FRAME_MSG_MOUSE_MOVE : FRAME_MSG_MOUSE_DOWN,
                             (uintptr_t)&mouse, 0);
            }
            else if (what % 5 == 2)
            {
                const FrameMsgUpdateTick tick = {(float)(src->Byte() % 40) / 100, 0};
                FrameSendMsg(book, FRAME_MSG_UPDATE_TICK, (uintptr_t)&tick, 0);
            }
            else if (what % 5 == 3)
                FrameNotifyParent(FrameGetChild(book, 2 + src->Byte() % 2), 7, 0, 0);
            else
                FrameMeasureUnbounded(window);
            break;
        }
        default:
            if (w->storage)
                FrameMeasureUnbounded(w->storage);
            break;
    }
}

void IRegisterOnce()
{
    static bool s_done = false;
    if (s_done)
        return;
    s_done = true;
    GameClientsRegisterOnce();
    IGatherRows([](uint32_t id) { return id >= 0x135 && id <= 0x16d; });
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    IRegisterOnce();
    PrefResetForTests(); // the preferences' defaults (the book window reads the close-key one)
    ISession s;
    IOpen(&s, s_contribution);
    InvSetBagPref(&s_memory);
    InvSetStoragePagePref(&s_memory);
    s_pref = 1;

    std::vector<uint8_t> plain;
    IFixed(&plain, 0x144, {7, 0});
    for (uint32_t item = 100; item < 112; ++item)
        IFixed(&plain, 0x15e, {item, 0x1000, item % 46, 0, 0, 0, 0, 0, 10});
    IFixed(&plain, 0x13f, {7, 1, 0, 1, 6, 0});
    IFixed(&plain, 0x13f, {7, 1, 1, 3, 4, 100});
    IFixed(&plain, 0x13f, {7, 2, 21, 2, 9, 0});
    IFixed(&plain, 0x13f, {7, 4, 7, 20, 4, 0});
    IFixed(&plain, 0x13f, {7, 4, 8, 21, 4, 0});
    for (uint32_t item = 101; item < 110; ++item)
        IFixed(&plain, 0x13e, {7, item, item < 105 ? 1u : 4u, item < 105 ? item - 101 : item - 105});
    IFixed(&plain, 0x140, {7, 2500});
    IFixed(&plain, 0x141, {7, 1200});
    IReceive(&s, &plain);

    IWindows w;
    w.view = FrameCreate(0, 0, 0x7E000074, FrameDefProc, 0, nullptr);
    FrameSetRect(w.view, {0, 0}, {640, 480});
    w.feed = FrameCreate(w.view, 0, INV_ACTION_FEED_CODE, InvActionFeedProc, 0, nullptr);
    w.inventory = FrameCreate(w.view, 0x300, 1, InvProc, 0, nullptr);
    FrameCreate(w.view, 0, BK_FEED_CODE, BkFeedProc, 0, nullptr);

    ISource src;
    src.p = data;
    src.end = data + size;
    while (src.p < src.end)
    {
        const uint8_t op = src.Byte();
        if ((op & 0xC0) == 0xC0)
        {
            IReceive(&s, &plain);
            IStep(op, &src, &w);
            continue;
        }
        const unsigned pick = ((op & 0x3F) << 8 | src.Byte()) % s_rows.size();
        IPack(&plain, s_rows[pick], &src, true);
    }
    IReceive(&s, &plain);

    FrameDestroy(w.view);
    InvSetBagPref(nullptr);
    InvSetStoragePagePref(nullptr);
    IClose(&s);
    return 0;
}
