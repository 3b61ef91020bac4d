// The collector's page (service 2): rewards for a number of one kind of trophy. It shows the
// trophy and the number wanted, what the player still lacks, the description and the rewards;
// Exchange gives the player's trophy stacks, smallest first, for the chosen reward. A collector
// that wants nothing simply hands the reward over.
#include "Vy/Ui/Vendor/VnCraftRules.h"
#include "Vy/Ui/Vendor/VnLocal.h"

#include "Vy/Char/CharCli.h"
#include "Vy/Item/ItemCli.h"
#include "Vy/Ui/Controls/UiCtl.h"
#include "Vy/Ui/Hud/GmItemImage.h"

#include "Engine/Controls/CtlList.h"
#include "Engine/Controls/CtlScroll.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Frame/FrameText.h"
#include "Engine/Text/Text.h"

#include "Base/Rtl/Log.h"

#include <algorithm>
#include <vector>

namespace IVnCollectFile
{

constexpr uint32_t TEXT_NUMBER = 4, TEXT_LACKING = 969, TEXT_EXCHANGE = 970, TEXT_TAKE = 971, TEXT_EXIT = 967;
constexpr int32_t WANTED_TEXT_STYLE = 9, LACKING_TEXT_STYLE = 2;
constexpr uint32_t BUTTON_NOTIFY_CLICKED = 7, BUTTON_MSG_CLICK = 84;
constexpr uint32_t LIST_NOTIFY_ITEM = 7, LIST_NOTIFY_CLEARED = 8, LIST_NOTIFY_SELECTED = 9;
constexpr uint32_t ITEM_FLAG_LOOT_DEF = 0x40, ITEM_MSG_ICON_READY = 0x10000177;
// COLLECT_BAGS is a bound on the bag index, so added items count from bags 0 to 4.
constexpr unsigned REWARDS_MAX = 256, COLLECT_BAGS = 5;
constexpr const char16_t* SOUND_COLLECTED = u"\x3877\x0102";

// The trophy's kind: its loot definition or its item definition (0 for none).
uint32_t ITrophyKind(uint32_t item, bool lootDef)
{
    uint32_t value = 0;
    // The flag picks which of the two lookups is used. A failed lookup gives 0, which Matches()
    // never accepts as a kind.
    if (lootDef ? !ItemCliGetFlaggedValue(item, &value) : !ItemCliGetValue(item, &value))
        return 0;
    return value;
}

// The page keeps the ids of the player's matching items in m_matching. OnPageCreate fills it and
// the item messages keep it current, while quantities are read afresh whenever they are needed.
// Changes to the items lead through UpdateCounts(), which sets m_enough and the lacking line, to
// UpdateButton(), which combines m_enough with the reward held by the detail. Exchange() works the
// stacks out again before it sends.
class CVnCollect : public CVnPage
{
public:
    CVnCollect() : CVnPage(CHAR_TRANSACTION_COLLECT, CHILD_MESSAGE_BOX, SOUND_COLLECTED) {}

    // For the add and remove messages wparam points to words holding the inventory id, the item id
    // and, for an add, the bag index. For a change the first word is the item id. The messages
    // handled here don't go on to the base class.
    bool OnControlMsg(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam, uintptr_t* result)
    {
        const uint32_t* w = (const uint32_t*)wparam;
        switch (hdr.msgId)
        {
            case ITEM_MSG_ADD:
                *result = 0;
                if (w && w[0] == ItemCliGetPlayerInventoryId() && w[2] < COLLECT_BAGS && Matches(w[1]))
                {
                    // Inserting at the lower bound keeps the ids sorted and unique: adding 20 to
                    // {10, 30} gives {10, 20, 30}, and adding it again changes nothing. The binary
                    // searches below depend on that order.
                    const auto at = std::lower_bound(m_matching.begin(), m_matching.end(), w[1]);
                    if (at == m_matching.end() || *at != w[1])
                        m_matching.insert(at, w[1]);
                    // Another stack can't make the player lack more, so once there is enough the
                    // recount is skipped.
                    if (!m_enough)
                        UpdateCounts();
                }
                return true;
            case ITEM_MSG_REMOVE:
                *result = 0;
                // Membership in m_matching decides here, not the bag or Matches(). Equipped items
                // collected at creation are therefore found too, and the item's definition isn't
                // needed when it leaves.
                if (w && w[0] == ItemCliGetPlayerInventoryId())
                {
                    const auto at = std::lower_bound(m_matching.begin(), m_matching.end(), w[1]);
                    if (at != m_matching.end() && *at == w[1])
                    {
                        m_matching.erase(at);
                        // Unlike an add, a removal is recounted even when there was enough, since
                        // it can turn enough into too few.
                        UpdateCounts();
                    }
                }
                return true;
            case ITEM_MSG_CHANGED:
                *result = 0;
                // A changed item counts only if it is already in the list; the recount reads its
                // new quantity.
                if (w && std::binary_search(m_matching.begin(), m_matching.end(), w[0]))
                    UpdateCounts();
                return true;
            case ITEM_MSG_ICON_READY:
                *result = 0;
                // Here wparam is the item id itself and not a pointer. The second test keeps an id
                // of 0 from matching a page that has no sample.
                if ((uint32_t)wparam == m_sample && m_sample)
                    FrameClearContent(Child(CHILD_TROPHY));
                return true;
            default: return CVnPage::OnControlMsg(hdr, wparam, lparam, result);
        }
    }

    void OnFrameNotify(const FrameNotifyMsg& msg) override
    {
        switch (msg.childCode)
        {
            case CHILD_EXCHANGE:
                if (msg.notifyId == BUTTON_NOTIFY_CLICKED)
                    Exchange();
                break;
            case CHILD_EXIT:
                if (msg.notifyId == BUTTON_NOTIFY_CLICKED)
                    Exit();
                break;
            case CHILD_REWARDS: ListNotify(msg); break;
            default: break;
        }
    }

    void OnFrameLayout(const FrameMsgLayout& layout) override
    {
        const float w = layout.clientWidth, h = layout.clientHeight;
        // Placed from the top down: frame y grows upward, so a place y units from the top with a
        // height of `height` starts at h - y - height.
        const auto place = [this, h](uint32_t code, float x, float y, float width, float height) {
            // Children that were not made are skipped, which is the normal case for the trophy,
            // wanted and lacking frames of a collector that wants nothing. For a height of 440 the
            // buttons, 404 units from the top and 30 high, land at frame y 6.
            if (const unsigned child = Child(code))
                FrameSetRect(child, {x, h - y - std::max(0.0f, height)}, {std::max(0.0f, width), std::max(0.0f, height)});
        };
        float x = 4;
        // With a sample the description starts at x 91, past the number and the icon; without one
        // it takes the full width from x 4.
        if (m_sample)
        {
            place(CHILD_WANTED, x, 0, 40, 48);
            place(CHILD_TROPHY, x + 44, 0, 39, 48);
            x += 44 + 39 + 4;
        }
        place(CHILD_DESCRIPTION, x, 0, w - x - 4, 48);
        const float buttonsY = std::max(0.0f, h - 36);
        place(CHILD_EXIT, std::max(0.0f, w - 108), buttonsY, 100, 30);
        place(CHILD_EXCHANGE, std::max(0.0f, w - 214), buttonsY, 100, 30);
        float bottom = buttonsY;
        const unsigned lacking = Child(CHILD_LACKING);
        // The lacking line uses up 25 units above the buttons only while it is shown, so a change
        // of its visibility needs a new layout.
        if (lacking && FrameIsShown(lacking))
        {
            bottom -= 5 + 20;
            place(CHILD_LACKING, 4, bottom, w - 8, 20);
        }
        // The detail takes 104 units above the buttons while the list keeps at least 90.
        const float top = 48 + 8;
        // At a height of 440 without the lacking line, bottom is 404 and 236 units are left for
        // the list, so the detail fits. It is dropped below a height of 294, or 319 when the
        // lacking line is shown.
        const bool detail = bottom - 8 - 104 - top >= 90;
        if (const unsigned frame = Child(CHILD_DETAIL))
            FrameShow(frame, detail && m_showDetail);
        if (detail)
        {
            // The space is taken whether or not a reward is selected, so the list keeps its size
            // when the selection comes and goes. At a height of 440 the detail covers 300 to 404
            // from the top and the list 56 to 292.
            bottom -= 8 + 104;
            place(CHILD_DETAIL, 4, bottom + 8, w - 8, 104);
        }
        place(CHILD_REWARDS, 4, top, w - 8, bottom - top);
    }

    void OnFrameMeasure(FrameMsgMeasure* msg) override { msg->result = {420, 440}; }

protected:
    void OnPageCreate(uintptr_t record) override
    {
        // Zero means the collector wants nothing; the trophy frames, the item messages and the
        // matching are then all left out.
        m_sample = (uint32_t)VnServiceWord(record, 8);
        if (m_sample)
        {
            const ItemCliData* data = ItemCliGetData(m_sample);
            // The sample's flag fixes which definition is compared, and Matches() uses the same
            // one for the player's items so that the two values are of one sort.
            m_lootDef = data && (data->flags & ITEM_FLAG_LOOT_DEF);
            m_kind = ITrophyKind(m_sample, m_lootDef);
            // The number wanted is the quantity of the sample item itself.
            m_wanted = ItemCliGetQuantity(m_sample);
            // The page still opens in this case, but with a kind of 0 no item of the player's
            // matches.
            if (!m_kind)
                LogMsg(2, "Collector: trophy %u has no definition", m_sample);
            const unsigned wanted = FrameCreate(m_frameId, 0x28100, CHILD_WANTED, CtlTextProc,
                                                (uintptr_t)TextEncodeStringArgs(TEXT_NUMBER, 1u, m_wanted, 0u), u"TxtWanted");
            FrameSetTextStyle(wanted, WANTED_TEXT_STYLE);
            FrameSetTextStyle(FrameCreate(m_frameId, 0x18100, CHILD_LACKING, CtlTextProc, 0, u"TxtLacking"), LACKING_TEXT_STYLE);
            const GmItemImageCreate icon = {2, 0, m_sample, 0};
            FrameCreate(m_frameId, 0x100, CHILD_TROPHY, GmCtlItemImageProc, (uintptr_t)&icon, u"ImgTrophy");
            // Registered only with a sample, since without one no change to the player's items can
            // affect the page.
            for (uint32_t msg : {(uint32_t)ITEM_MSG_ADD, (uint32_t)ITEM_MSG_REMOVE, (uint32_t)ITEM_MSG_CHANGED, ITEM_MSG_ICON_READY})
                FrameRegisterMsg(m_frameId, msg);
        }
        const uint16_t* description = (const uint16_t*)VnServiceWord(record, 7);
        // The coded text comes from the record, so it is validated before the control gets it;
        // text that fails leaves the description empty.
        const CtlTextMlCreateParam text = {description && TextValidateCoded(description) ? description : nullptr};
        FrameCreate(m_frameId, 0x100, CHILD_DESCRIPTION, CtlTextMlProc, (uintptr_t)&text, u"TxtDescription");
        // The rewards scroll in a view on a panel.
        const CtlViewCreate rewards = {0x18100, CtlFrameListSelectProc, 0};
        const unsigned view = FrameCreate(m_frameId, 0x20100, CHILD_REWARDS, UiCtlViewFrameProc, (uintptr_t)&rewards, u"ListRewards");
        FrameAddClass(view, UiCtlPanelFrameProc, 0);
        // Rows are children of the view's page frame, not of the view, so both the duplicate test
        // and the row creation below use this frame.
        const unsigned list = CtlViewGetPageFrame(view);
        const unsigned detail = FrameCreate(m_frameId, 0x3100, CHILD_DETAIL, VnItemProc, 0, u"Detail");
        FrameShow(detail, false);
        VnButton(m_frameId, CHILD_EXCHANGE, m_sample ? TEXT_EXCHANGE : TEXT_TAKE, true);
        VnButton(m_frameId, CHILD_EXIT, TEXT_EXIT, false);
        unsigned count = (unsigned)VnServiceWord(record, VN_SERVICE_WORD_COUNT);
        const uint32_t* items = (const uint32_t*)VnServiceWord(record, VN_SERVICE_WORD_ITEMS);
        // A null array empties the list and an oversized count is cut to REWARDS_MAX, so the loop
        // below doesn't run past that limit.
        if (count > REWARDS_MAX || (count && !items))
        {
            LogMsg(2, "Collector: %u rewards listed", count);
            count = items ? REWARDS_MAX : 0;
        }
        // The reward's item id serves as the row's code, which lets ListNotify take the item
        // straight from the selection notify. Zero and repeated ids get no row.
        for (unsigned n = 0; n < count; ++n)
            if (items[n] && !FrameGetChild(list, items[n]))
                CtlFrameListCreateItem(list, 0x2000, items[n], VnItemProc, (uintptr_t)&items[n]);
        // Every carried and equipped item that matches, in item-id order.
        if (m_sample)
        {
            std::vector<uint32_t> mine;
            VnPlayerItems(&mine);
            for (uint32_t item : mine)
                if (Matches(item))
                    m_matching.push_back(item);
            // The order is what lower_bound and binary_search rely on later, and dropping repeats
            // keeps a stack from being counted twice.
            std::sort(m_matching.begin(), m_matching.end());
            m_matching.erase(std::unique(m_matching.begin(), m_matching.end()), m_matching.end());
        }
        // Done last, when the lacking line, the detail and the button all exist. It fills the
        // lacking text and leaves the button disabled, as no reward is selected yet.
        UpdateCounts();
    }

private:
    enum : uint32_t
    {
        CHILD_WANTED = 0,
        CHILD_LACKING = 1,
        CHILD_DESCRIPTION = 2,
        CHILD_TROPHY = 3,
        CHILD_REWARDS = 4,
        CHILD_DETAIL = 5,
        CHILD_EXCHANGE = 6,
        CHILD_EXIT = 7,
        CHILD_MESSAGE_BOX = 8,
    };

    // The sample is excluded because its quantity is the number wanted, and counting it would make
    // the demand meet itself. An unknown kind of 0 is refused first, so that items without a
    // definition don't match each other.
    bool Matches(uint32_t item) const
    {
        return m_kind && item && item != m_sample && ITrophyKind(item, m_lootDef) == m_kind;
    }

    // Pairs each matching id with its present quantity, in id order. Nothing is cached, so a
    // caller sees stack sizes as they are at the call.
    std::vector<std::pair<uint32_t, uint32_t>> Stacks() const
    {
        std::vector<std::pair<uint32_t, uint32_t>> stacks;
        for (uint32_t item : m_matching)
            stacks.emplace_back(item, ItemCliGetQuantity(item));
        return stacks;
    }

    // Refreshes everything that depends on the matching stacks. With no sample nothing is lacking,
    // so m_enough is true and only the reward selection holds the button back.
    void UpdateCounts()
    {
        const uint32_t lacking = m_sample ? VnCollectLacking(m_wanted, Stacks()) : 0;
        m_enough = lacking == 0;
        if (const unsigned text = Child(CHILD_LACKING))
        {
            const bool show = lacking != 0;
            if (show)
                CtlTextSetCodedText(text, TextEncodeStringArgs(TEXT_LACKING, 1u, lacking, 10u, ItemCliGetName(m_sample, 0, 1), 0u));
            // The layout is requested only when the line appears or goes, because that moves the
            // list; a new number alone needs no new placing.
            if (show != FrameIsShown(text))
            {
                FrameShow(text, show);
                FrameRequestLayout(m_frameId);
            }
        }
        UpdateButton();
    }

    void UpdateButton()
    {
        const unsigned detail = Child(CHILD_DETAIL), exchange = Child(CHILD_EXCHANGE);
        if (!detail || !exchange)
            return; // still being made
        uint32_t reward = 0;
        // The detail is the one holder of the selected reward. The local starts at 0, so a detail
        // that gives no item leaves the button disabled.
        FrameSendMsg(detail, VN_ITEM_MSG_GET_ITEM, 0, (uintptr_t)&reward);
        FrameEnable(exchange, reward && m_enough);
    }

    void ListNotify(const FrameNotifyMsg& msg)
    {
        const unsigned detail = Child(CHILD_DETAIL);
        if (!detail)
            return;
        if (msg.notifyId == LIST_NOTIFY_SELECTED)
        {
            uint32_t item = (uint32_t)msg.wparam;
            FrameSendMsg(detail, VN_ITEM_MSG_SET_ITEM, (uintptr_t)&item, 0);
            // The detail isn't shown here: OnFrameLayout shows it, and only if the page is tall
            // enough.
            m_showDetail = true;
            FrameRequestLayout(m_frameId);
        }
        else if (msg.notifyId == LIST_NOTIFY_CLEARED)
        {
            FrameSendMsg(detail, VN_ITEM_MSG_CLEAR, 0, 0);
            // The flag is cleared along with the frame, or the next layout would show the empty
            // detail again.
            m_showDetail = false;
            FrameShow(detail, false);
        }
        else if (msg.notifyId == LIST_NOTIFY_ITEM && msg.wparam)
        {
            const CtlFrameListNotify& n = *(const CtlFrameListNotify*)msg.wparam;
            // The row's action clicks the Exchange button and so ends in Exchange(), which makes
            // its own checks.
            if (n.notifyId == VN_NOTIFY_ENTRY_CLICK + 1)
                FrameSendMsg(Child(CHILD_EXCHANGE), BUTTON_MSG_CLICK, 0, 0);
        }
        UpdateButton();
    }

    void Exchange()
    {
        uint32_t reward = 0;
        FrameSendMsg(Child(CHILD_DETAIL), VN_ITEM_MSG_GET_ITEM, 0, (uintptr_t)&reward);
        // A second exchange is refused while one is pending, as is one with no reward chosen.
        if (!reward || Pending())
            return;
        std::vector<uint32_t> items, counts;
        if (m_sample)
        {
            // The chosen stacks are split into two parallel arrays, so that entry n of counts is
            // the number taken from entry n of items.
            for (const auto& [item, count] : VnCollectGive(m_wanted, Stacks()))
            {
                items.push_back(item);
                counts.push_back(count);
            }
            // The stacks are judged again at the moment of sending. Nothing goes out if no stack
            // was picked, if there are more than one transaction may hold, or if the player is
            // still short.
            if (items.empty() || items.size() > VN_TRANSACT_ITEMS || VnCollectLacking(m_wanted, Stacks()))
                return;
        }
        // No gold changes hands. Without a sample the item count is 0, and the reward is sent
        // without a quantity array.
        CharCliSendTransaction(CHAR_TRANSACTION_COLLECT, 0, (unsigned)items.size(), items.data(), counts.data(), 0, 1,
                               &reward, nullptr);
        SetPending();
    }

    uint32_t m_sample = 0, m_kind = 0, m_wanted = 0;
    bool m_lootDef = false, m_enough = false, m_showDetail = false;
    // Item ids in ascending order without repeats; every insertion must keep that.
    std::vector<uint32_t> m_matching;
};

} // namespace IVnCollectFile

using namespace IVnCollectFile;

uintptr_t VnCollectProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return UiCtlInstance::FrameProc<CVnCollect>(hdr, wparam, lparam);
}
