// The district selector and its selection dialog.
#include "Vy/Ui/Options/District.h"

#include "Engine/Controls/CtlInstance.h"
#include "Engine/Controls/CtlList.h"
#include "Engine/Dialog/DlgMsg.h"
#include "Engine/Frame/FrameInput.h"
#include "Engine/Text/Text.h"
#include "Net/Gc/NetGameClient.h"
#include "Net/Gm/Gm.h"
#include "Vy/Const/ConstMission.h"
#include "Vy/Lang/LangApi.h"
#include "Vy/Mission/MissionCli.h"
#include "Vy/Pref/Pref.h"
#include "Vy/Ui/Controls/UiCtl.h"
#include "Vy/Ui/Dialog/UiDlg.h"
#include "Vy/Ui/UiDistrictCounts.h"
#include "Vy/Ui/UiGame.h"

#include "Base/Rtl/Log.h"

#include <algorithm>
#include <vector>

namespace uidistrict
{

// Lets the player choose a district (territory, language and number on a map) from a drop list or,
// for wider choices, from a dialog with three dependent lists. The selector keeps the district in
// force apart from the one being picked, and each list item packs its district into one 32-bit
// value. Opening a list without fresh counts closes it, requests them and disables input until the
// counts message arrives, which refills and reopens it. A choice goes to the parent or, in the
// travel style, is broadcast as a travel request. The dialog reports changes, acceptance and
// cancelling to the selector by notifications.
constexpr float POPUP_HEIGHT = 150.0f;
constexpr uint32_t MAP_KIND_NO_REGIONS = 19;
constexpr unsigned PREF_LAST_LANGUAGE = 5;
constexpr unsigned PREF_LAST_TERRITORY = 6;
constexpr uint32_t LIST_STYLES = 0x300;
// An item value has 12 bits for the district number, so 4095 is the highest a list can offer.
constexpr int32_t INSTANCE_BITS_MAX = 0xFFF;

enum : uint32_t
{
    TEXT_ITEM = 68159,
    TEXT_NAME = 68160,
    TEXT_ANY = 68155,
    TEXT_NUMBER = 68157,
    TEXT_DIALOG_ENTRY = 68165,
    TEXT_CONFIRM = 1144,
    TEXT_YES = 25,
    TEXT_NO = 26,
    TEXT_TRAVEL = 687,
    TEXT_OK = 35,
    TEXT_CANCEL = 24,
    TEXT_OUTPOST_LANGUAGE = 3,
};

// Messages and notification codes share this enum, and the numbers overlap between controls, so a
// code has meaning only together with the frame it is sent to or comes from.
enum : uint32_t
{
    MSG_PARTY_NOTICE = 0x10000119,
    MSG_PARTY_WAITING = 0x10000130,
    MSG_INPUT_AGAIN = UI_MSG_PREGAME_INPUT,
    LIST_CLEAR = 86,
    LIST_CLOSE = 87,
    LIST_OPEN = 93,
    LIST_POPUP_HEIGHT = 94,
    LIST_SELECT = 95,
    NOTIFY_OPENING = 9,
    CONFIRM_YES = 12,
    CONFIRM_NO = 10,
    DIALOG_STYLE = 16,
    DIALOG_STYLE_TRAVEL = 0x1010,
    DIALOG_STYLE_TRAVEL_BUTTON = 0x1000,
    CONFIRM_STYLE = 0x254000,
    DIALOG_SKIN_FLAGS = UI_DLG_NO_PADDING,
};

// Bit positions in CDistrict::m_waitFlags, not masks: WAIT_CONFIRM is bit 3, mask 8.
enum : unsigned
{
    WAIT_COUNTS = 0,
    WAIT_TRAVEL = 1,
    WAIT_DIALOG = 2,
    WAIT_CONFIRM = 3,
    WAIT_TYPES = 4,
};

// The territories the list and the dialog try, in the list's order.
constexpr int32_t s_territoryOrder[] = {0, 2, 1, 4, 3, 6, 5, DISTRICT_TERRITORY_INTERNATIONAL};
// The same order as s_territoryOrder gives once its territories are turned into regions: 0, 2,
// 1/4/3, 6, 5 and international become 0, 4, 3, 1, 2, 5.
constexpr unsigned s_regionOrder[] = {0, 4, 3, 1, 2, 5};

int32_t IAccountTerritory()
{
    return (int32_t)NetGameClientGetAccountTerritory();
}

bool IMayUse(int32_t territory)
{
    return GmTerritoriesMatch(IAccountTerritory(), territory) != 0;
}

// The count starts at 0, so a territory with no languages searches an empty range and offers
// nothing.
bool IOffers(int32_t territory, uint32_t language)
{
    unsigned count = 0;
    const unsigned* languages = GmTerritoryGetLanguages(territory, &count);
    return std::find(languages, languages + count, language) != languages + count;
}

// The language a territory's districts are named by; the given one for the others.
uint32_t INameLanguage(int32_t territory, uint32_t language)
{
    switch (territory)
    {
        case 1:
            return 1;
        case 3:
            return 6;
        case 4:
            return 8;
        case 5:
        case 6:
            return 7;
        default:
            return language;
    }
}

// Regions 1, 2 and 3 share one text; the language name that IDistrictName adds is what tells them
// apart.
uint32_t IRegionText(unsigned region)
{
    static const uint32_t texts[DISTRICT_REGIONS] = {68161, 68162, 68162, 68162, 68163, 68164};
    return region < DISTRICT_REGIONS ? texts[region] : 0;
}

// A territory without a region is shown by its language alone, region 5 by its region name alone,
// the rest by both.
const uint16_t* IDistrictName(int32_t territory, uint32_t language)
{
    const unsigned region = DistrictRegionOf(territory);
    const uint16_t* languageName = TextEncodeString(LangGetNameTextId(INameLanguage(territory, language)));
    if (region == DISTRICT_REGIONS)
        return languageName;
    const uint16_t* regionName = TextEncodeString(IRegionText(region));
    if (region == 5)
        return regionName;
    return TextEncodeStringArgs(TEXT_NAME, TEXT_PARAM_CODED_FIRST, regionName, TEXT_PARAM_CODED_FIRST + 1,
                                languageName, 0);
}

const uint16_t* IItemText(int32_t territory, uint32_t language, int32_t instance)
{
    const uint16_t* number = instance > 0
                                 ? TextEncodeStringArgs(TEXT_NUMBER, TEXT_PARAM_NUMBER_FIRST, (uint32_t)instance, 0)
                                 : TextEncodeString(TEXT_ANY);
    return TextEncodeStringArgs(TEXT_ITEM, TEXT_PARAM_CODED_FIRST, IDistrictName(territory, language),
                                TEXT_PARAM_CODED_FIRST + 1, number, 0);
}

// How many districts the counts know for a map, territory and language: at least 1.
uint32_t IDistrictCount(uint32_t map, int32_t territory, uint32_t language)
{
    if (language >= DISTRICT_COUNT_LANGUAGES || !DistrictCountsExists() ||
        DistrictCountsGetStatus(map, (uint32_t)territory) == DISTRICT_COUNTS_NONE)
        return 1;
    // A known count of 0 is still raised to 1, so the lists offer district 1. OnChosen checks the
    // raw count again before it reports a number.
    return std::max(1u, DistrictCountsGet(map, (uint32_t)territory, language));
}

// A number above 4095 would lose its high bits in the item value: 4097 would read back as 1. Such
// districts are listed as "any" instead.
bool IListable(int32_t instance)
{
    return instance > 0 && instance <= INSTANCE_BITS_MAX;
}

// Must encode a district the same way as AddDistrict does, or the search for the current or
// selected entry would fail.
uint32_t IItemOf(const UiDistrict& d)
{
    return IListable(d.instance) ? DistrictItemValue(d.territory, d.language, DISTRICT_ITEM_NUMBER, d.instance)
                                 : DistrictItemValue(d.territory, d.language, DISTRICT_ITEM_ANY, 0);
}

// The index of the item with the value, searched from the end; CTL_DROPLIST_INDEX_NULL if none.
uint32_t IFindFromEnd(unsigned list, uint32_t value)
{
    // The decrement happens in the test, so a count of 3 tries 2, 1, 0 and an empty list tries
    // nothing, without the unsigned index wrapping inside the loop.
    for (uint32_t i = CtlDropListGetItemCount(list); i-- > 0;)
        if ((uint32_t)CtlDropListGetItemValue(list, i) == value)
            return i;
    return CTL_DROPLIST_INDEX_NULL;
}

// The caller picks the value that means "nothing selected", as 0 can be a real item value. An
// index past the end counts as no selection too.
uint32_t ISelectedValue(unsigned list, uint32_t none)
{
    const uint32_t index = CtlDropListGetSelection(list);
    return index == CTL_DROPLIST_INDEX_NULL || index >= CtlDropListGetItemCount(list)
               ? none
               : (uint32_t)CtlDropListGetItemValue(list, index);
}

unsigned IMakeList(unsigned parent, uint32_t code)
{
    const unsigned list = FrameCreate(parent, LIST_STYLES, code, UiCtlDropListFrameProc, 0, nullptr);
    if (list)
    {
        const float height = POPUP_HEIGHT;
        FrameSendMsg(list, LIST_POPUP_HEIGHT, (uintptr_t)&height, 0);
    }
    return list;
}

// ---- The selector ---------------------------------------------------------------------------

class CDistrict : public CtlInstance<CDistrict>
{
public:
    void OnCreate(uintptr_t)
    {
        FrameSetMouseFlags(m_frameId, 0, FRAME_MOUSE_ALL);
        // The list has to exist before UpdateEnabled, which looks it up by its child code.
        IMakeList(m_frameId, DISTRICT_CHILD_LIST);
        UpdateEnabled();
        for (uint32_t msg : {(uint32_t)MSG_PARTY_NOTICE, (uint32_t)MSG_PARTY_WAITING, UI_MSG_DISTRICT_COUNTS, (uint32_t)MSG_INPUT_AGAIN})
            FrameRegisterMsg(m_frameId, msg);
    }

    void SetupLayout(Ui::CLayout* layout) override
    {
        const bool tall = FrameTestStyles(m_frameId, DISTRICT_STYLE_TALL) != 0;
        layout->BeginColumn(3, 3, 1);
        layout->AddFrame(DISTRICT_CHILD_LIST, 3, tall ? 3 : 0, 1);
        layout->EndGroup();
    }

    bool OnMessage(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t* result)
    {
        *result = 0;
        switch (hdr.msgId)
        {
            case FRAME_MSG_ENABLE:
                UpdateEnabled();
                // Returns false, unlike the handled messages below, so the enable message is not
                // reported as consumed.
                return false;
            case DISTRICT_MSG_SET_CURRENT:
                if (wparam)
                    SetCurrent(*(const UiDistrict*)wparam);
                return true;
            case MSG_PARTY_WAITING:
                // A nonzero first argument means the wait goes on and nothing changes. Zero falls
                // through and ends it, like the other two messages.
                if (wparam && *(const uintptr_t*)wparam != 0)
                    return true;
                [[fallthrough]];
            case MSG_PARTY_NOTICE:
            case MSG_INPUT_AGAIN:
                // The travel wait is over, so the selector drops the picked district and shows the
                // one in force again.
                SetWait(WAIT_TRAVEL, false);
                SelectDistrict(m_current);
                return true;
            case UI_MSG_DISTRICT_COUNTS:
                if (wparam)
                    OnCounts((const uint32_t*)wparam);
                return true;
            case FRAME_MSG_NOTIFY:
                OnNotify(*(const FrameNotifyMsg*)wparam, hdr.styles);
                return true;
            default:
                return false;
        }
    }

private:
    unsigned List() const { return FrameGetChild(m_frameId, DISTRICT_CHILD_LIST); }

    // The list is usable when the selector itself is enabled and no wait is pending.
    void UpdateEnabled()
    {
        if (const unsigned list = List())
            FrameEnable(list, FrameIsEnabled(m_frameId) && !m_waitFlags);
    }

    // Waits are kept as separate bits so that ending one does not hide another: with counts and
    // confirm pending the flags are 9, and ending counts leaves 8, so the list stays disabled.
    void SetWait(unsigned type, bool on)
    {
        const uint32_t bit = 1u << type;
        m_waitFlags = on ? m_waitFlags | bit : m_waitFlags & ~bit;
        UpdateEnabled();
    }

    void SetCurrent(const UiDistrict& district)
    {
        if (district == m_current)
            return;
        m_current = district;
        // An unknown territory is logged but still accepted; RebuildList then offers no languages
        // or regions beside it.
        if (DistrictRegionOf(district.territory) == DISTRICT_REGIONS)
            LogMsg(LOG_ERROR, "District: territory %d has no region", district.territory);
        const unsigned list = List();
        if (!list)
            return;
        FrameSendMsg(list, LIST_CLOSE, 0, 0);
        RebuildList();
        // While a wait keeps the list disabled, the player's pending pick in m_selected is left
        // alone; the new current district is still in the rebuilt list.
        if (FrameIsEnabled(list))
            SelectDistrict(m_current);
    }

    void Add(unsigned list, const uint16_t* text, uint32_t value) { CtlDropListAddItem(list, text, value); }

    // The type and the number have to agree: a number that cannot be listed becomes an "any" item
    // with number 0.
    void AddDistrict(unsigned list, int32_t territory, uint32_t language, int32_t instance)
    {
        const uint32_t type = IListable(instance) ? DISTRICT_ITEM_NUMBER : DISTRICT_ITEM_ANY;
        if (!IListable(instance))
            instance = 0;
        Add(list, IItemText(territory, language, instance), DistrictItemValue(territory, language, type, instance));
    }

    // Fills the list from m_current, m_selected and the known counts, then puts the old selection
    // back. The order is "any", the numbers, a current or selected district not covered by them,
    // other languages, then regions and the dialog entry.
    void RebuildList()
    {
        const unsigned list = List();
        if (!list)
            return;
        const uint32_t none = DistrictItemValue(0, 0, DISTRICT_ITEM_NONE, 0);
        // Read before the list is cleared and kept by value, because the same entry may have
        // another index afterwards.
        const uint32_t remembered = ISelectedValue(list, none);
        FrameSendMsg(list, LIST_CLEAR, 0, 0);

        const UiDistrict& cur = m_current;
        AddDistrict(list, cur.territory, cur.language, 0);
        const uint32_t n = IDistrictCount(cur.map, cur.territory, cur.language);
        for (uint32_t i = 1; i <= n && (int32_t)i <= INSTANCE_BITS_MAX; ++i)
            AddDistrict(list, cur.territory, cur.language, (int32_t)i);
        // A current district above the known count still gets an entry: with 3 counted and
        // district 7 in force, the list holds any, 1, 2, 3 and 7.
        if (cur.instance > (int32_t)n)
            AddDistrict(list, cur.territory, cur.language, cur.instance);

        const UiDistrict& sel = m_selected;
        // The picked district gets its own entry when the current district's entries do not cover
        // it, so that SelectDistrict can find it. A selection that was never set has no map and is
        // skipped.
        if ((sel.territory != cur.territory || sel.language != cur.language ||
             (sel.instance > (int32_t)n && sel.instance != cur.instance)) &&
            sel.map != DISTRICT_MAP_NONE)
            AddDistrict(list, sel.territory, sel.language, sel.instance);

        // A territory the table does not know has no region: nothing else is offered.
        if (DistrictRegionOf(cur.territory) != DISTRICT_REGIONS)
        {
            AddLanguages(list);
            AddRegions(list);
        }

        uint32_t index = remembered == none ? CTL_DROPLIST_INDEX_NULL : IFindFromEnd(list, remembered);
        // The remembered entry may be gone after the refill; the current district comes next, then
        // index 0, which is the current district's "any" entry.
        if (index == CTL_DROPLIST_INDEX_NULL)
            index = IFindFromEnd(list, IItemOf(cur));
        if (index == CTL_DROPLIST_INDEX_NULL)
        {
            LogMsg(LOG_ERROR, "District: the current district %d/%u/%d has no entry", cur.territory,
                   cur.language, cur.instance);
            index = 0;
        }
        FrameSendMsg(list, LIST_SELECT, index, 0);
    }

    void AddLanguages(unsigned list)
    {
        unsigned count = 0;
        const unsigned* languages = GmTerritoryGetLanguages(m_current.territory, &count);
        const uint32_t textLanguage = TextGetLanguage();
        // Offers languages 0 and the client's text language, leaving out the current one. If the
        // territory has 0, 2 and 3, the text language is 2 and the current one 0, just 2 is added.
        for (unsigned i = 0; i < count; ++i)
            if (languages[i] != m_current.language && (languages[i] == 0 || languages[i] == textLanguage))
                AddDistrict(list, m_current.territory, languages[i], 0);
    }

    // True when the account can use another territory, or another language within the current one.
    // Without either, the dialog entry would lead to no real choice, and AddRegions adds nothing.
    bool OthersOffered() const
    {
        for (int32_t territory : s_territoryOrder)
        {
            if (!IMayUse(territory))
                continue;
            if (territory != m_current.territory)
                return true;
            unsigned count = 0;
            const unsigned* languages = GmTerritoryGetLanguages(territory, &count);
            for (unsigned i = 0; i < count; ++i)
                if (languages[i] != m_current.language)
                    return true;
        }
        return false;
    }

    void AddRegions(unsigned list)
    {
        const bool mayInternational = IMayUse(DISTRICT_TERRITORY_INTERNATIONAL);
        // The map is checked first because a district that is not set has no mission data to look
        // up.
        if (m_current.map < DISTRICT_MAP_NONE &&
            ConstMissionGetClientData(m_current.map)->mapType == MAP_KIND_NO_REGIONS && mayInternational)
            return;
        if (!OthersOffered())
            return;
        if (m_current.territory == DISTRICT_TERRITORY_INTERNATIONAL)
        {
            const int32_t account = IAccountTerritory();
            // From the international territory the list offers a way back to the remembered home
            // district. The preferences are used after four checks: territory in range, language
            // in range, territory allowed for the account, and language offered there.
            int32_t territory = (int32_t)PrefGetValue(PREF_LAST_TERRITORY);
            uint32_t language = PrefGetValue(PREF_LAST_LANGUAGE);
            // The unsigned comparison also rejects a negative stored territory, which becomes a
            // very large number.
            if ((uint32_t)territory >= (uint32_t)DISTRICT_TERRITORY_NONE || language >= DISTRICT_COUNT_LANGUAGES ||
                !IMayUse(territory) || !IOffers(territory, language))
            {
                // Both values are replaced together, so a remembered language is never paired with
                // the account's territory.
                territory = account;
                language = GmTerritoryGetLanguage(account, TextGetLanguage());
            }
            AddDistrict(list, territory, language, 0);
        }
        else if (mayInternational)
        {
            const uint32_t language = GmTerritoryGetLanguage(DISTRICT_TERRITORY_INTERNATIONAL, 0);
            Add(list, TextEncodeString(IRegionText(5)),
                DistrictItemValue(DISTRICT_TERRITORY_INTERNATIONAL, language, DISTRICT_ITEM_ANY, 0));
        }
        // Comes last and stands for no district of its own; OnChosen opens the dialog on the
        // current one.
        Add(list, TextEncodeString(TEXT_DIALOG_ENTRY), DISTRICT_ITEM_DIALOG_VALUE);
    }

    void SelectDistrict(const UiDistrict& district)
    {
        if (district == m_selected)
            return;
        // Has to be set before the rebuild, which reads m_selected to decide whether the district
        // needs an extra entry. The rebuild restores the old selection, so the new one is selected
        // afterwards.
        m_selected = district;
        RebuildList();
        const unsigned list = List();
        const uint32_t index = list ? IFindFromEnd(list, IItemOf(district)) : CTL_DROPLIST_INDEX_NULL;
        if (index != CTL_DROPLIST_INDEX_NULL)
            FrameSendMsg(list, LIST_SELECT, index, 0);
    }

    void OnCounts(const uint32_t* args)
    {
        // Counts for another map or territory, or ones this selector did not wait for, are
        // ignored; otherwise the list would open without the player asking.
        if (args[0] != m_current.map || args[1] != (uint32_t)m_current.territory || !(m_waitFlags & (1u << WAIT_COUNTS)))
            return;
        // Ending the wait enables the list again, and the rebuild brings in the new counts, both
        // before it is opened.
        SetWait(WAIT_COUNTS, false);
        RebuildList();
        if (const unsigned list = List())
            FrameSendMsg(list, LIST_OPEN, 0, 0);
    }

    void OnNotify(const FrameNotifyMsg& n, uint32_t styles)
    {
        switch (n.childCode)
        {
            case DISTRICT_CHILD_LIST:
                if (n.notifyId == NOTIFY_OPENING)
                    OnOpening();
                else if (n.notifyId == OPT_LIST_CHOSEN)
                    OnChosen((uint32_t)n.wparam, styles);
                break;
            case DISTRICT_CHILD_DIALOG:
                OnDialog(n, styles);
                break;
            case DISTRICT_CHILD_CONFIRM:
                if (n.notifyId == CONFIRM_YES)
                {
                    SetWait(WAIT_CONFIRM, false);
                    // Travels to m_selected, which OnChosen set before it showed the question.
                    Travel(m_selected);
                }
                else if (n.notifyId == CONFIRM_NO)
                {
                    SetWait(WAIT_CONFIRM, false);
                    SelectDistrict(m_current);
                }
                break;
            default:
                break;
        }
    }

    // With fresh counts the list is refilled and opened at once. Without them it is closed and
    // disabled, and OnCounts opens it when they arrive, so the player clicks once in both cases.
    void OnOpening()
    {
        const unsigned list = List();
        const DistrictCountsStatus status = DistrictCountsGetStatus(m_current.map, (uint32_t)m_current.territory);
        if (status == DISTRICT_COUNTS_FRESH)
        {
            RebuildList();
            FrameSendMsg(list, LIST_OPEN, 0, 0);
            return;
        }
        FrameSendMsg(list, LIST_CLOSE, 0, 0);
        DistrictCountsRequest(m_current.map, (uint32_t)m_current.territory);
        SetWait(WAIT_COUNTS, true);
    }

    void OnChosen(uint32_t index, uint32_t styles)
    {
        const unsigned list = List();
        if (!list || index >= CtlDropListGetItemCount(list))
            return;
        // Everything needed is decoded before SelectDistrict, which rebuilds the list and makes
        // the index stale.
        const uint32_t value = (uint32_t)CtlDropListGetItemValue(list, index);
        const uint32_t type = (value >> 12) & 0xF;
        // The territory byte is read as signed, so that a negative territory comes back as it was
        // packed. The layout is the one DistrictItemValue writes.
        UiDistrict chosen = {m_current.map, (int32_t)(int8_t)(value >> 24), (value >> 16) & 0xFF, 0};
        bool dialog = false;
        switch (type)
        {
            case DISTRICT_ITEM_ANY:
                break;
            case DISTRICT_ITEM_ANY_DIALOG:
                dialog = true;
                break;
            case DISTRICT_ITEM_DIALOG:
                // The dialog entry's value names no usable territory or language, so the dialog
                // starts from the current district with any number.
                chosen = m_current;
                chosen.instance = 0;
                dialog = true;
                break;
            case DISTRICT_ITEM_NUMBER:
                chosen.instance = (int32_t)(value & 0xFFF);
                break;
            default:
                return;
        }
        SelectDistrict(chosen);
        if (dialog)
        {
            OpenDialog(chosen, styles);
            return;
        }
        // Without the travel style the choice is just reported. The parent gets a pointer to a
        // local, valid for the length of the call.
        if (!(styles & DISTRICT_STYLE_TRAVEL))
        {
            // A language without districts is "any district".
            if (chosen.instance > 0 && chosen.language < DISTRICT_COUNT_LANGUAGES && DistrictCountsExists() &&
                DistrictCountsGetStatus(chosen.map, (uint32_t)chosen.territory) != DISTRICT_COUNTS_NONE &&
                DistrictCountsGet(chosen.map, (uint32_t)chosen.territory, chosen.language) == 0)
                chosen.instance = 0;
            FrameNotifyParent(m_frameId, DISTRICT_NOTIFY_CHOSEN, (uintptr_t)&chosen, 0);
            return;
        }
        // Choosing the district the player is already in needs no travel, so no question is asked.
        if (chosen.map == MissionCliGetMission() && chosen.territory == (int32_t)NetGameClientGetTerritory() &&
            chosen.language == MissionCliGetDistrictLanguage() && chosen.instance == MissionCliGetDistrict())
            return;
        // The confirm box has a fixed child code, so an earlier one is removed before the next is
        // created.
        if (const unsigned old = FrameGetChild(m_frameId, DISTRICT_CHILD_CONFIRM))
            FrameDestroy(old);
        const DlgMsgCreateParam message = {TextEncodeString(TEXT_CONFIRM)};
        const unsigned box = FrameCreate(m_frameId, CONFIRM_STYLE, DISTRICT_CHILD_CONFIRM, UiCtlDlgMsgProc,
                                         (uintptr_t)&message, nullptr);
        if (!box)
            return;
        FrameAddClass(box, UiCtlDlgFrameProc, DIALOG_SKIN_FLAGS);
        // The two answers are captioned by messages 92 and 90; OnNotify hears them as
        // notifications 12 and 10.
        FrameSendMsg(box, 92, (uintptr_t)TextEncodeString(TEXT_YES), 0);
        FrameSendMsg(box, 90, (uintptr_t)TextEncodeString(TEXT_NO), 0);
        SetWait(WAIT_CONFIRM, true);
    }

    void OpenDialog(const UiDistrict& district, uint32_t styles)
    {
        // The dialog is found by its child code, so one selector has at most one open.
        if (FrameGetChild(m_frameId, DISTRICT_CHILD_DIALOG))
        {
            LogMsg(LOG_ERROR, "District: the selection dialog is open already");
            return;
        }
        const unsigned dialog =
            FrameCreate(m_frameId, (styles & DISTRICT_STYLE_TRAVEL) ? DIALOG_STYLE_TRAVEL : DIALOG_STYLE,
                        DISTRICT_CHILD_DIALOG, UiCtlDistrictDialogProc, 0, nullptr);
        if (!dialog)
            return;
        // Hands over the starting district; the dialog fills its lists in Show, on this message.
        FrameSendMsg(dialog, 84, (uintptr_t)&district, 0);
        SetWait(WAIT_DIALOG, true);
    }

    void OnDialog(const FrameNotifyMsg& n, uint32_t styles)
    {
        switch (n.notifyId)
        {
            case DISTRICT_NOTIFY_ACCEPTED:
            {
                SetWait(WAIT_DIALOG, false);
                if (!n.wparam)
                    return;
                // Accepting goes straight to travel or to the parent; the yes/no question belongs
                // to choices made in the drop list.
                UiDistrict chosen = *(const UiDistrict*)n.wparam;
                if (styles & DISTRICT_STYLE_TRAVEL)
                    Travel(chosen);
                else
                    FrameNotifyParent(m_frameId, DISTRICT_NOTIFY_CHOSEN, (uintptr_t)&chosen, 0);
                break;
            }
            case DISTRICT_NOTIFY_CANCELLED:
                SetWait(WAIT_DIALOG, false);
                SelectDistrict(m_current);
                break;
            case DISTRICT_NOTIFY_CHANGED:
                // The selector follows the dialog while it is open. Cancelling goes back to
                // m_current, which these changes leave untouched.
                if (n.wparam)
                    SelectDistrict(*(const UiDistrict*)n.wparam);
                break;
            default:
                break;
        }
    }

    void Travel(const UiDistrict& district)
    {
        // The caller may pass m_selected itself, so a copy is broadcast, which stays the same if a
        // handler changes the selection.
        UiDistrict record = district;
        FrameBroadcastMsg(UI_MSG_TRAVEL_MISSION, (uintptr_t)&record, 0);
        SetWait(WAIT_TRAVEL, true);
    }

    static constexpr uint32_t OPT_LIST_CHOSEN = 7;

    // The unset values, with number -1, differ from a real district, so the first SetCurrent is
    // not taken for a repeat.
    UiDistrict m_current = {DISTRICT_MAP_NONE, DISTRICT_TERRITORY_NONE, DISTRICT_LANGUAGE_NONE, -1};
    UiDistrict m_selected = {DISTRICT_MAP_NONE, DISTRICT_TERRITORY_NONE, DISTRICT_LANGUAGE_NONE, -1};
    uint32_t m_waitFlags = 0;
};

// ---- The selection dialog -------------------------------------------------------------------

// The territories of a region the account may use.
std::vector<int32_t> IRegionTerritories(unsigned region)
{
    std::vector<int32_t> out;
    for (int32_t territory : s_territoryOrder)
        if (DistrictRegionOf(territory) == region && IMayUse(territory))
            out.push_back(territory);
    return out;
}

// The three lists depend on each other: the region decides the languages, and region with language
// gives the territory whose districts are numbered. The lists are the state themselves; the
// current choice is read back from them when needed.
class CDistrictDialog : public CtlInstance<CDistrictDialog>
{
public:
    void OnCreate(uintptr_t)
    {
        const bool travel = FrameTestStyles(m_frameId, DIALOG_STYLE_TRAVEL_BUTTON) != 0;
        UiCtlBtnCreate(m_frameId, 0x44300, DISTRICT_DIALOG_ACCEPT, travel ? TEXT_TRAVEL : TEXT_OK, nullptr);
        UiCtlBtnCreate(m_frameId, 0x42300, DISTRICT_DIALOG_CANCEL, TEXT_CANCEL, nullptr);
        for (uint32_t code : {(uint32_t)DISTRICT_DIALOG_NUMBERS, (uint32_t)DISTRICT_DIALOG_LANGUAGES, (uint32_t)DISTRICT_DIALOG_REGIONS})
            IMakeList(m_frameId, code);
        FrameAddClass(m_frameId, UiCtlDlgFrameProc, DIALOG_SKIN_FLAGS);
        FrameRegisterMsg(m_frameId, UI_MSG_DISTRICT_COUNTS);
        UpdateEnabled();
    }

    void SetupLayout(Ui::CLayout* layout) override
    {
        layout->BeginColumn(3, 3, 1);
        layout->AddFrame(DISTRICT_DIALOG_REGIONS, 3, 0, 1);
        layout->AddFrame(DISTRICT_DIALOG_LANGUAGES, 3, 0, 1);
        layout->AddFrame(DISTRICT_DIALOG_NUMBERS, 3, 0, 1);
        layout->BeginRow(3, 0, 1);
        layout->AddFrame(DISTRICT_DIALOG_ACCEPT, 0, 0, 1);
        layout->AddFrame(DISTRICT_DIALOG_CANCEL, 0, 0, 1);
        layout->EndGroup();
        layout->EndGroup();
    }

    bool OnMessage(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t* result)
    {
        *result = 0;
        switch (hdr.msgId)
        {
            case 84:
                if (wparam)
                    Show(*(const UiDistrict*)wparam);
                return true;
            case UI_MSG_DISTRICT_COUNTS:
                if (wparam)
                    OnCounts((const uint32_t*)wparam);
                return true;
            case FRAME_MSG_NOTIFY:
                OnNotify(*(const FrameNotifyMsg*)wparam);
                return true;
            default:
                return false;
        }
    }

private:
    unsigned Child(uint32_t code) const { return FrameGetChild(m_frameId, code); }

    // Without a selection this is DISTRICT_REGIONS, which DistrictTerritoryOf turns into "no
    // territory".
    unsigned Region() const { return ISelectedValue(Child(DISTRICT_DIALOG_REGIONS), DISTRICT_REGIONS); }
    uint32_t Language() const
    {
        return ISelectedValue(Child(DISTRICT_DIALOG_LANGUAGES), DISTRICT_LANGUAGE_NONE);
    }
    // The territory has no list of its own. In region 3 the language settles it: language 6 gives
    // territory 3 and language 8 gives 4.
    int32_t Territory() const
    {
        const unsigned region = Region();
        return region == 5 ? DISTRICT_TERRITORY_INTERNATIONAL : DistrictTerritoryOf(region, Language());
    }
    // No selection reads as -1, the value Accept refuses, while 0 means any district.
    int32_t Instance() const { return (int32_t)ISelectedValue(Child(DISTRICT_DIALOG_NUMBERS), ~0u); }

    UiDistrict Selection() const { return {m_mission, Territory(), Language(), Instance()}; }

    // A list with fewer than two items offers no choice and is disabled; while counts are awaited
    // all three are, so the territory asked about cannot be changed by the player.
    void UpdateEnabled()
    {
        for (uint32_t code : {(uint32_t)DISTRICT_DIALOG_NUMBERS, (uint32_t)DISTRICT_DIALOG_LANGUAGES, (uint32_t)DISTRICT_DIALOG_REGIONS})
            if (const unsigned list = Child(code))
                FrameEnable(list, !m_waiting && CtlDropListGetItemCount(list) >= 2);
    }

    // The order matters: FillLanguages reads the region list and FillNumbers reads both lists.
    void Show(const UiDistrict& d)
    {
        m_mission = d.map;
        FillRegions(DistrictRegionOf(d.territory));
        // Territories with a fixed language are listed under it, so the wanted language is
        // translated first; territory 3 looks for 6 whatever language came in.
        FillLanguages(d.territory == DISTRICT_TERRITORY_INTERNATIONAL ? d.language
                                                                       : INameLanguage(d.territory, d.language));
        FillNumbers(d.instance);
        ShowLanguages();
        UpdateEnabled();
    }

    void ShowLanguages()
    {
        // In region 5 the language list has at most one entry, so it is hidden, and a new layout
        // is requested for the changed visibility.
        if (const unsigned list = Child(DISTRICT_DIALOG_LANGUAGES))
            FrameShow(list, Region() != 5);
        RequestRelayout();
    }

    void RequestRelayout()
    {
        FrameRequestLayout(m_frameId);
        FrameRequestParentLayout(m_frameId);
    }

    void FillRegions(unsigned wanted)
    {
        const unsigned list = Child(DISTRICT_DIALOG_REGIONS);
        if (!list)
            return;
        FrameSendMsg(list, LIST_CLEAR, 0, 0);
        // A region appears when the account may use at least one of its territories.
        for (unsigned region : s_regionOrder)
            if (!IRegionTerritories(region).empty())
                CtlDropListAddItem(list, TextEncodeString(IRegionText(region)), region);
        // Falls back from the wanted region to that of the client's present territory, then to the
        // first entry. An empty list is left without a selection.
        uint32_t index = IFindFromEnd(list, wanted);
        if (index == CTL_DROPLIST_INDEX_NULL)
            index = IFindFromEnd(list, DistrictRegionOf((int32_t)NetGameClientGetTerritory()));
        if (index == CTL_DROPLIST_INDEX_NULL)
        {
            LogMsg(LOG_ERROR, "District: no region to select for %u", wanted);
            index = 0;
        }
        if (CtlDropListGetItemCount(list))
            FrameSendMsg(list, LIST_SELECT, index, 0);
    }

    void FillLanguages(uint32_t wanted)
    {
        const unsigned list = Child(DISTRICT_DIALOG_LANGUAGES);
        if (!list)
            return;
        FrameSendMsg(list, LIST_CLEAR, 0, 0);
        const unsigned region = Region();
        if (region == 5)
        {
            unsigned count = 0;
            const unsigned* languages = GmTerritoryGetLanguages(DISTRICT_TERRITORY_INTERNATIONAL, &count);
            if (count)
                CtlDropListAddItem(list, TextEncodeString(TEXT_OUTPOST_LANGUAGE), languages[0]);
        }
        else if (region < DISTRICT_REGIONS)
        {
            std::vector<uint32_t> languages;
            for (int32_t territory : IRegionTerritories(region))
            {
                // A fixed language stands for the whole territory; the others add their own
                // language lists. Region 3 with all its territories allowed collects 1, 8, 6,
                // which sorts to 1, 6, 8.
                if (INameLanguage(territory, DISTRICT_LANGUAGE_NONE) != DISTRICT_LANGUAGE_NONE)
                {
                    languages.push_back(INameLanguage(territory, DISTRICT_LANGUAGE_NONE));
                    continue;
                }
                unsigned count = 0;
                const unsigned* own = GmTerritoryGetLanguages(territory, &count);
                languages.insert(languages.end(), own, own + count);
            }
            std::sort(languages.begin(), languages.end());
            // unique removes equal neighbours only, so the sort above has to come first.
            languages.erase(std::unique(languages.begin(), languages.end()), languages.end());
            for (uint32_t language : languages)
                CtlDropListAddItem(list, TextEncodeString(LangGetNameTextId(language)), language);
        }
        uint32_t index = IFindFromEnd(list, wanted);
        if (index == CTL_DROPLIST_INDEX_NULL)
            index = 0;
        if (CtlDropListGetItemCount(list))
            FrameSendMsg(list, LIST_SELECT, index, 0);
    }

    // Item values are the plain numbers, with 0 for "any". With 3 districts known and 7 wanted,
    // the list holds 0, 1, 2, 3, 7 and selects 7; a wanted 0 or -1 selects "any".
    void FillNumbers(int32_t wanted)
    {
        const unsigned list = Child(DISTRICT_DIALOG_NUMBERS);
        if (!list)
            return;
        FrameSendMsg(list, LIST_CLEAR, 0, 0);
        CtlDropListAddItem(list, TextEncodeString(TEXT_ANY), 0);
        // Taken from the region and language lists, so both must be filled and selected by now.
        const int32_t territory = Territory();
        const uint32_t n = IDistrictCount(m_mission, territory, Language());
        for (uint32_t i = 1; i <= n && (int32_t)i <= INSTANCE_BITS_MAX; ++i)
            CtlDropListAddItem(list, TextEncodeStringArgs(TEXT_NUMBER, TEXT_PARAM_NUMBER_FIRST, i, 0), i);
        if (wanted > (int32_t)n)
            CtlDropListAddItem(list, TextEncodeStringArgs(TEXT_NUMBER, TEXT_PARAM_NUMBER_FIRST, (uint32_t)wanted, 0),
                               (uint32_t)wanted);
        uint32_t index = wanted > 0 ? IFindFromEnd(list, (uint32_t)wanted) : CTL_DROPLIST_INDEX_NULL;
        FrameSendMsg(list, LIST_SELECT, index == CTL_DROPLIST_INDEX_NULL ? 0 : index, 0);
        UpdateEnabled();
    }

    void Changed()
    {
        UiDistrict selection = Selection();
        FrameNotifyParent(m_frameId, DISTRICT_NOTIFY_CHANGED, (uintptr_t)&selection, 0);
    }

    void OnCounts(const uint32_t* args)
    {
        // The territory is compared with the present selection, so a late answer for another one
        // is dropped.
        if (!m_waiting || args[0] != m_mission || args[1] != (uint32_t)Territory())
            return;
        // Cleared before FillNumbers, which ends in UpdateEnabled; the lists would otherwise stay
        // disabled.
        m_waiting = false;
        // The present number is read as the argument, before the list is cleared, so it survives
        // the refill.
        FillNumbers(Instance());
        if (const unsigned list = Child(DISTRICT_DIALOG_NUMBERS))
            FrameSendMsg(list, LIST_OPEN, 0, 0);
    }

    void OnNotify(const FrameNotifyMsg& n)
    {
        switch (n.childCode)
        {
            case DISTRICT_DIALOG_ACCEPT:
                if (n.notifyId == 7)
                    Accept();
                break;
            case DISTRICT_DIALOG_CANCEL:
                if (n.notifyId == 7)
                {
                    // The parent is told first, since after the destroy this frame can no longer
                    // send its notification.
                    FrameNotifyParent(m_frameId, DISTRICT_NOTIFY_CANCELLED, 0, 0);
                    FrameDestroy(m_frameId);
                }
                break;
            case DISTRICT_DIALOG_NUMBERS:
                if (n.notifyId == NOTIFY_OPENING)
                    OnNumbersOpening();
                else if (n.notifyId == 7)
                    Changed();
                break;
            case DISTRICT_DIALOG_LANGUAGES:
                if (n.notifyId == 7)
                {
                    FillNumbers(Instance());
                    Changed();
                }
                break;
            case DISTRICT_DIALOG_REGIONS:
                if (n.notifyId == 7)
                {
                    // A new region refills the lists from left to right: languages for the region,
                    // then numbers for the resulting territory. The old language and number are
                    // kept where the new lists still have them, and the parent hears once, at the
                    // end.
                    FillLanguages(Language());
                    FillNumbers(Instance());
                    ShowLanguages();
                    UpdateEnabled();
                    Changed();
                }
                break;
            default:
                break;
        }
    }

    // Works like the selector's OnOpening. A request already on its way is not repeated; the list
    // just closes again.
    void OnNumbersOpening()
    {
        const unsigned list = Child(DISTRICT_DIALOG_NUMBERS);
        const int32_t territory = Territory();
        if (DistrictCountsGetStatus(m_mission, (uint32_t)territory) == DISTRICT_COUNTS_FRESH)
        {
            FillNumbers(Instance());
            FrameSendMsg(list, LIST_OPEN, 0, 0);
            return;
        }
        FrameSendMsg(list, LIST_CLOSE, 0, 0);
        if (m_waiting)
            return;
        DistrictCountsRequest(m_mission, (uint32_t)territory);
        m_waiting = true;
        UpdateEnabled();
    }

    void Accept()
    {
        UiDistrict selection = Selection();
        // The lists only offer complete choices; a gap here is a fault of ours, logged.
        if (selection.map == DISTRICT_MAP_NONE || selection.territory == DISTRICT_TERRITORY_NONE ||
            selection.language == DISTRICT_LANGUAGE_NONE || selection.instance == -1)
        {
            LogMsg(LOG_ERROR, "District: incomplete choice %u/%d/%u/%d", selection.map, selection.territory,
                   selection.language, selection.instance);
            // Leaves the dialog open, so the player can complete the choice or cancel.
            return;
        }
        // The selection is a local whose address goes to the parent, so the parent must copy what
        // it keeps, as OnDialog does.
        FrameNotifyParent(m_frameId, DISTRICT_NOTIFY_ACCEPTED, (uintptr_t)&selection, 0);
        FrameDestroy(m_frameId);
    }

    uint32_t m_mission = DISTRICT_MAP_NONE;
    bool m_waiting = false;
};

} // namespace uidistrict

// Unknown territories give DISTRICT_REGIONS, one past the last region, which callers test for as
// "no region".
unsigned DistrictRegionOf(int32_t territory)
{
    switch (territory)
    {
        case 0:
            return 0;
        case 6:
            return 1;
        case 5:
            return 2;
        case 1:
        case 3:
        case 4:
            return 3;
        case 2:
            return 4;
        case DISTRICT_TERRITORY_INTERNATIONAL:
            return 5;
        default:
            return DISTRICT_REGIONS;
    }
}

// The reverse of DistrictRegionOf. Region 3 holds three territories, so it needs the language; one
// other than 1, 6 or 8 gives no territory there.
int32_t DistrictTerritoryOf(unsigned region, uint32_t language)
{
    switch (region)
    {
        case 0:
            return 0;
        case 1:
            return 6;
        case 2:
            return 5;
        case 3:
            return language == 1 ? 1 : language == 6 ? 3 : language == 8 ? 4 : DISTRICT_TERRITORY_NONE;
        case 4:
            return 2;
        case 5:
            return DISTRICT_TERRITORY_INTERNATIONAL;
        default:
            return DISTRICT_TERRITORY_NONE;
    }
}

// Packs territory, language, type and number into 8, 8, 4 and 12 bits from the top. Territory 2,
// language 1 and number 18 give the bytes 02 and 01, then the type digit, then 012. OnChosen
// unpacks the same layout, so both must change together.
uint32_t DistrictItemValue(int32_t territory, uint32_t language, uint32_t type, int32_t instance)
{
    // A territory without a region is kept as "none", a language past the table as "none".
    if (territory != DISTRICT_TERRITORY_INTERNATIONAL && (territory < 0 || territory > DISTRICT_TERRITORY_NONE))
        territory = DISTRICT_TERRITORY_NONE;
    language = std::min(language, DISTRICT_LANGUAGE_NONE);
    return ((uint32_t)(uint8_t)(int8_t)territory << 24) | (language << 16) | ((type & 0xF) << 12) |
           ((uint32_t)instance & 0xFFF);
}

// CDistrict is defined in this source file, so other code creates a selector through this
// procedure and steers it by messages.
uintptr_t UiCtlDistrictProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return uidistrict::CDistrict::FrameProc(hdr, wparam, lparam);
}

uintptr_t UiCtlDistrictDialogProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return uidistrict::CDistrictDialog::FrameProc(hdr, wparam, lparam);
}
