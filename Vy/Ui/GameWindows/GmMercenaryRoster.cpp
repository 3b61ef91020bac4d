// The mercenary roster, its slot row and its preview.
#include "Vy/Ui/GameWindows/GmMercenary.h"

#include "Base/Rtl/Log.h"
#include "Engine/Controls/CtlScroll.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Text/Text.h"
#include "Vy/Account/AcctCli.h"
#include "Vy/Char/CharCli.h"
#include "Vy/Const/ConstChar.h"
#include "Vy/Item/ItemCli.h"
#include "Vy/Mission/MissionCli.h"
#include "Vy/Ui/Controls/UiCtl.h"
#include "Vy/Ui/Dialog/UiDlg.h"
#include "Vy/Ui/GameWindows/GmIconRow.h"
#include "Vy/Ui/GameWindows/GmWindow.h"
#include "Vy/Ui/Pregame/UiChDelete.h"

#include <algorithm>

namespace
{

// Shows the account's slots as a row of figures with a preview of the chosen one, and makes or
// dismisses the mercenary in it. The window's Choose is the hub: a click in the row comes up as a
// notification, and Choose sends the slot number down to the preview and the row, then sets texts
// and buttons. Hero data is not passed between the three; they read it by slot through
// s_mercWorld, which tests can swap. After a create or remove request ShowAgain makes them read it
// again. The children and the slot count must exist before the first Choose.
constexpr uint32_t MERC_BUTTON_STYLES = 0x40000, MERC_SPINNER_STYLES = 0x8000, MERC_PREVIEW_STYLES = 0x1040;
constexpr uint32_t MERC_CONFIRM_STYLES = 0x30;
constexpr uint32_t MERC_TEXT_DISMISS = 93651, MERC_TEXT_CANCEL = 24, MERC_TEXT_CREATE = 93650, MERC_TEXT_FILLED = 8, MERC_TEXT_CONFIRM = 93646;
// Value 7 is both a button's click and the spinner's step down, so OnNotify has to look at the
// child code before the notification id.
constexpr uint32_t MERC_NOTIFY_CLICK = 7, MERC_NOTIFY_SPIN_DOWN = 7, MERC_NOTIFY_SPIN_UP = 8, MERC_SPINNER_MSG_RANGE = 93;
constexpr uint32_t MERC_PICKER_MSG_WORD = 98, MERC_PICKER_MSG_SELECT = 99, MERC_PICKER_MSG_COUNT = 100, MERC_PICKER_MSG_REFRESH = 101;
// The preview frame takes the doll's messages as well, so this number must stay clear of the
// GM_DOLL_MSG_ values.
constexpr uint32_t MERC_PREVIEW_MSG_SLOT = 99;
// Equipment slots run from 0 to 8. The count 9 also serves as a `skip` value that matches no slot.
constexpr unsigned MERC_HERO_ITEM_WORDS = 5, MERC_EQUIP_SLOTS = 9;
constexpr uint32_t MERC_DEFAULT_MODEL_SLOT = 43;
constexpr uint32_t MERC_ICON_ZOOM = 0; // the slots' icons frame their figures by the doll's first preset

// Indexed by the chatter number. That index, not the text id, is what goes out with a create
// request.
constexpr uint32_t s_mercChatterTexts[GM_MERC_CHATTERS] = {93735, 93751, 93767, 93783, 93799, 93815, 93831,
                                                       93847, 93863, 93879, 93927, 93943, 93895, 93911};

// The entries are matched to GmMercenaryWorld's fields by position, so they must keep the order of
// its declaration.
const GmMercenaryWorld s_mercClients = {
    CharCliHeroDataFind,
    AccountCliGetFeatureTotal,
    []() -> const char16_t* { return CharCliPlayerGetCharName(MissionCliGetPlayerId()); },
    GmPlayerAppearance,
    CharCliHeroMercenarySet,
    CharCliHeroMercenaryClear,
};
const GmMercenaryWorld* s_mercWorld = &s_mercClients;

// The mercenary a slot holds, or null.
const CharHeroData* IMercSlotMercenary(unsigned slot)
{
    const uint32_t hero = GmMercenaryHeroId(slot);
    // Hero id 0 stands for a slot past the eighth and is not looked up.
    const CharHeroData* data = hero ? s_mercWorld->hero(hero) : nullptr;
    // A hero record whose mercenary word is 0 counts as an empty slot, just like no record at all.
    return data && data->mercenary ? data : nullptr;
}

// The model words of a mercenary's items: {model, slot, colour} of each with a model.
template <typename F> void IMercEachItem(const CharHeroData& data, F&& f)
{
    // Each word packs the model in its low 16 bits and the slot in its high 16: 0x00051234 gives
    // model 0x1234 in slot 5. A word with a zero low half is skipped even if it names a slot.
    for (unsigned at = 0; at < MERC_HERO_ITEM_WORDS; ++at)
        if (const uint32_t model = data.compositeFileIds[at] & 0xFFFF)
            f(model, data.compositeFileIds[at] >> 16, data.compositeDyes[at]);
}

// ---- The slot row ---------------------------------------------------------------------------

class CMercenaryPicker : public CtlInstance<CMercenaryPicker>
{
public:
    void OnCreate(uintptr_t) { m_row.Create(m_frameId, u"GmView-StylistOptions", MERC_ICON_ZOOM); }

    bool OnMessage(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t*)
    {
        switch (hdr.msgId)
        {
            case MERC_PICKER_MSG_WORD:
                m_word = (uint32_t)wparam;
                Refresh();
                return true;
            case MERC_PICKER_MSG_SELECT: m_row.Select(m_frameId, (int32_t)wparam); return true;
            // The count is capped at 8 because IMercSlotMercenary finds nothing for a slot beyond
            // that.
            case MERC_PICKER_MSG_COUNT: m_row.SetCount(m_frameId, std::min((unsigned)wparam, GM_MERC_SLOTS)); return true;
            case MERC_PICKER_MSG_REFRESH: Refresh(); return true;
            // Whatever the picker does not know goes to the row. The function tells the row's fade
            // which icons may appear, so an empty slot's icon stays at opacity 0 while the others
            // fade in.
            default: return m_row.OnRowMessage(m_frameId, hdr, wparam, [](uint32_t i) { return IMercSlotMercenary(i) != nullptr; });
        }
    }

private:
    // Rebuilds each icon from the hero data as it stands now: the look word first, then the item
    // models. It works on the icons the row already has, so the count must be set before.
    void Refresh()
    {
        for (uint32_t i = 0; i < m_row.Count(); ++i)
        {
            const unsigned icon = m_row.Icon(m_frameId, i);
            const CharHeroData* data = IMercSlotMercenary(i);
            GmDollSend(icon, GM_DOLL_MSG_LOOK, {data ? data->mercenary : 0});
            if (data)
            {
                IMercEachItem(*data, [&](uint32_t model, uint32_t slot, uint32_t color)
                          { GmDollSend(icon, GM_DOLL_MSG_MODEL, {model, slot, color}); });
                GmDollSendOpacity(icon, 0);
                GmDollSend(icon, GM_DOLL_MSG_VIEW, {0, 1});
            }
            else
                GmDollSendOpacity(icon, 0);
        }
        // One fade drives the whole row. It starts after the icons were set to opacity 0, so old
        // figures are not seen turning into new ones.
        m_row.m_fade.Start(m_frameId);
    }

    CGmIconRow m_row;
    uint32_t m_word = 0;
};

uintptr_t IMercenaryPickerProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return CMercenaryPicker::FrameProc(hdr, wparam, lparam);
}

// ---- The preview ----------------------------------------------------------------------------

class CMercenaryPreview : public CtlInstance<CMercenaryPreview>
{
public:
    void OnCreate(uintptr_t)
    {
        GmModelPreviewAttach(m_frameId);
        Show();
        GmDollSend(m_frameId, GM_DOLL_MSG_CAMERA, {1, 1, 6});
        GmDollSend(m_frameId, GM_DOLL_MSG_VIEW, {6, 1});
        // An empty slot previews the current character, so a change of its equipment has to
        // rebuild the doll.
        FrameRegisterMsg(m_frameId, ITEM_MSG_EQUIP);
        FrameRegisterMsg(m_frameId, ITEM_MSG_UNEQUIP);
    }

    bool OnMessage(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t*)
    {
        switch (hdr.msgId)
        {
            case MERC_PREVIEW_MSG_SLOT:
                // A slot number out of range leaves the old preview standing. A negative number
                // cast to uintptr_t is huge and ends here too.
                if (wparam >= GM_MERC_SLOTS)
                {
                    LogMsg(LOG_ERROR, "Mercenary preview: slot %u of %u", (unsigned)wparam, GM_MERC_SLOTS);
                    return true;
                }
                m_slot = (unsigned)wparam;
                Show();
                return true;
            case ITEM_MSG_EQUIP:
            case ITEM_MSG_UNEQUIP: Show(); return false;
            case FRAME_MSG_TIMER: GmDollSendOpacity(m_frameId, m_fade.Tick(m_frameId, *(const FrameMsgTimer*)wparam)); return true;
            default: return false;
        }
    }

private:
    // Rebuilds the doll from nothing: the old composite is cleared, then either the slot's
    // mercenary or, for an empty slot, the current character is put on, and the fade starts again
    // from 0.
    void Show()
    {
        FrameSendMsg(m_frameId, GM_DOLL_MSG_CLEAR, 0, 0);
        if (const CharHeroData* data = IMercSlotMercenary(m_slot))
        {
            GmDollSend(m_frameId, GM_DOLL_MSG_LOOK, {data->mercenary});
            // Sends item 0 for slots 0 to 8, so that no equipment shown for the current character
            // stays on the mercenary.
            for (uint32_t slot = 0; slot < MERC_EQUIP_SLOTS; ++slot)
                GmDollSend(m_frameId, GM_DOLL_MSG_EQUIP, {0, slot, 0});
            // An item word without a slot (0) goes to slot 43 here, while the row's icons get the
            // 0 as it is.
            IMercEachItem(*data, [&](uint32_t model, uint32_t slot, uint32_t color)
                      { GmDollSend(m_frameId, GM_DOLL_MSG_MODEL, {model, slot ? slot : MERC_DEFAULT_MODEL_SLOT, color}); });
        }
        else
        {
            GmDollSend(m_frameId, GM_DOLL_MSG_LOOK, {s_mercWorld->appearance()});
            // Covers slots 2 to 8. The skip value 9 leaves none out, and slots 7 and 8 depend on
            // the display bits 0x10 and 0x40.
            GmDollShowEquipment(m_frameId, 2, MERC_EQUIP_SLOTS, 0x10, 0x40);
        }
        GmDollSendOpacity(m_frameId, 0);
        m_fade.Start(m_frameId);
    }

    unsigned m_slot = 0;
    CGmFade m_fade;
};

uintptr_t IMercenaryPreviewProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return CMercenaryPreview::FrameProc(hdr, wparam, lparam);
}

// ---- The window -----------------------------------------------------------------------------

class CMercenaryRoster : public CGmWindow<CMercenaryRoster>
{
public:
    // Order matters here. Choose and ShowChatter find the children by code, and Choose compares
    // with m_slots, so both must be ready; the row needs its icons before one can be selected or
    // refreshed.
    void OnCreate(uintptr_t)
    {
        // The child called Apply carries the dismiss text, and the one called Random below carries
        // the create text. OnNotify follows the texts: Apply asks to dismiss, Random creates.
        UiCtlBtnCreate(m_frameId, MERC_BUTTON_STYLES, GM_MERC_CHILD_APPLY, MERC_TEXT_DISMISS, u"Apply");
        UiCtlBtnCreate(m_frameId, MERC_BUTTON_STYLES, GM_MERC_CHILD_CANCEL, MERC_TEXT_CANCEL, u"Cancel");
        const unsigned spinner = FrameCreate(m_frameId, MERC_SPINNER_STYLES, GM_MERC_CHILD_CHATTER, UiCtlScrollFrameProc,
                                             (uintptr_t)TextEncodeString(MERC_TEXT_CREATE), u"SpinnerChatter");
        const CtlScrollRange range = {0, 10};
        FrameSendMsg(spinner, MERC_SPINNER_MSG_RANGE, (uintptr_t)&range, 0);
        UiCtlBtnCreate(m_frameId, MERC_BUTTON_STYLES, GM_MERC_CHILD_RANDOM, MERC_TEXT_CREATE, u"Random");
        FrameCreate(m_frameId, MERC_PREVIEW_STYLES, GM_MERC_CHILD_PREVIEW, IMercenaryPreviewProc, 0, u"Preview");
        FrameCreate(m_frameId, 0, GM_MERC_CHILD_INFO, CtlTextMlProc, 0, u"InfoText");
        FrameCreate(m_frameId, 0, GM_MERC_CHILD_COST, CtlTextMlProc, 0, u"CostText");
        FrameCreate(m_frameId, 0, GM_MERC_CHILD_PICKER, IMercenaryPickerProc, 0, u"RosterPicker");
        FrameApplyForm(m_frameId, u"GmView-MercenaryRoster");

        m_slots = GmMercenarySlotCount(s_mercWorld->featureTotal(GM_MERC_FEATURES[0]), s_mercWorld->featureTotal(GM_MERC_FEATURES[1]),
                                       s_mercWorld->featureTotal(GM_MERC_FEATURES[2]));
        FrameSendMsg(Child(GM_MERC_CHILD_PICKER), MERC_PICKER_MSG_COUNT, m_slots, 0);
        Choose(0);
        ShowChatter();
        FrameSendMsg(Child(GM_MERC_CHILD_PICKER), MERC_PICKER_MSG_REFRESH, 0, 0);
    }

    // Nothing is placed by hand; OnCreate applies the GmView-MercenaryRoster form to the window.
    void Arrange(const FrameMsgLayout&) {}

    void OnNotify(const FrameNotifyMsg& n)
    {
        switch (n.childCode)
        {
            case GM_MERC_CHILD_APPLY:
                if (n.notifyId == MERC_NOTIFY_CLICK)
                    AskDismiss();
                return;
            case GM_MERC_CHILD_CONFIRM:
                if (n.notifyId == UI_CH_DELETE_NOTIFY_CONFIRM)
                    Dismiss();
                return;
            case GM_MERC_CHILD_RANDOM:
                if (n.notifyId == MERC_NOTIFY_CLICK)
                    Create();
                return;
            case GM_MERC_CHILD_CHATTER:
                if (n.notifyId == MERC_NOTIFY_SPIN_UP || n.notifyId == MERC_NOTIFY_SPIN_DOWN)
                {
                    // The chatter is kept in m_chatter and moved one step per notification; the
                    // spinner's own position is not read.
                    m_chatter = GmMercenaryChatterStep(m_chatter, n.notifyId == MERC_NOTIFY_SPIN_UP ? 1 : -1);
                    ShowChatter();
                }
                return;
            case GM_MERC_CHILD_PICKER:
                if (n.notifyId == GM_ROW_NOTIFY_PICK)
                    Choose((int32_t)n.wparam);
                return;
            case GM_MERC_CHILD_CANCEL:
                if (n.notifyId == MERC_NOTIFY_CLICK)
                    FrameDestroy(m_frameId);
                return;
            default: return;
        }
    }

private:
    unsigned Child(uint32_t code) const { return FrameGetChild(m_frameId, code); }

    // Makes `slot` the chosen one and brings the preview, the row, the info text and the buttons
    // in line with what the slot holds now.
    void Choose(int32_t slot)
    {
        // A negative slot, one of 8 or more, or the one just past the account's last falls back to
        // slot 0. With 3 slots, -1, 3 and 8 all become 0.
        if (slot == (int32_t)m_slots || slot < 0 || slot >= (int32_t)GM_MERC_SLOTS)
            slot = 0;
        m_slot = slot;
        FrameSendMsg(Child(GM_MERC_CHILD_PREVIEW), MERC_PREVIEW_MSG_SLOT, (uintptr_t)slot, 0);
        FrameSendMsg(Child(GM_MERC_CHILD_PICKER), MERC_PICKER_MSG_SELECT, (uintptr_t)slot, 0);
        const unsigned info = Child(GM_MERC_CHILD_INFO);
        const CharHeroData* data = IMercSlotMercenary((unsigned)slot);
        if (data)
        {
            // One unit longer than the field and zeroed, so the copy ends with a zero even when
            // the name fills its whole field.
            char16_t name[sizeof(data->name) / sizeof(data->name[0]) + 1] = {};
            std::copy(std::begin(data->name), std::end(data->name), name);
            CtlTextMlSetCodedText(info, TextEncodeStringArgs(MERC_TEXT_FILLED, TEXT_PARAM_LITERAL_FIRST, name, 0u));
        }
        else
            CtlTextMlSetCodedText(info, TextEncodeString(AlreadyMercenary() ? GM_MERC_TEXT_ALREADY : GM_MERC_TEXT_CREATE));
        // A slot the account does not have offers nothing to create.
        const bool mayCreate = !data && (unsigned)slot < m_slots && !AlreadyMercenary();
        for (const uint32_t code : {GM_MERC_CHILD_CHATTER, GM_MERC_CHILD_COST, GM_MERC_CHILD_RANDOM})
        {
            // Showing and enabling follow different tests. An account with no slots sees the
            // create controls greyed out; a filled slot, or a character that already is a
            // mercenary, hides them.
            FrameShow(Child(code), !data && !AlreadyMercenary());
            FrameEnable(Child(code), mayCreate);
        }
        FrameEnable(Child(GM_MERC_CHILD_APPLY), data != nullptr);
    }

    // True when one of the account's slots holds the current character.
    bool AlreadyMercenary() const
    {
        // With no name known for the player, nothing can match and the answer is false.
        const char16_t* own = s_mercWorld->playerName();
        if (!own)
            return false;
        for (unsigned slot = 0; slot < m_slots; ++slot)
            if (const CharHeroData* data = IMercSlotMercenary(slot))
            {
                unsigned at = 0;
                // Stops at the field's end, at its zero or at the first difference, so a name that
                // fills the field needs no zero.
                while (at < sizeof(data->name) / sizeof(data->name[0]) && data->name[at] && data->name[at] == own[at])
                    ++at;
                // Both names must end together: "Ann" in the slot against "Anna" stops at 3, where
                // the player's name goes on, so they differ.
                if ((at == sizeof(data->name) / sizeof(data->name[0]) || !data->name[at]) && !own[at])
                    return true;
            }
        return false;
    }

    void ShowChatter()
    {
        // The child called COST shows the chosen chatter's text.
        CtlTextMlSetCodedText(Child(GM_MERC_CHILD_COST), TextEncodeString(GmMercenaryChatterText(m_chatter)));
    }

    // Sends the slot to the preview again although the number is the same, because that is what
    // makes it reread the hero data; Choose then renews the texts and buttons.
    void ShowAgain()
    {
        FrameSendMsg(Child(GM_MERC_CHILD_PREVIEW), MERC_PREVIEW_MSG_SLOT, (uintptr_t)m_slot, 0);
        FrameSendMsg(Child(GM_MERC_CHILD_PICKER), MERC_PICKER_MSG_REFRESH, 0, 0);
        Choose(m_slot);
    }

    void Create()
    {
        // The same conditions as the buttons, tested again at the click, since the hero data may
        // have changed after Choose last ran.
        if ((unsigned)m_slot >= m_slots || IMercSlotMercenary((unsigned)m_slot) || AlreadyMercenary())
        {
            LogMsg(LOG_ERROR, "Mercenary roster: no mercenary can be made in slot %d of %u", m_slot, m_slots);
            return;
        }
        s_mercWorld->create(GmMercenaryHeroId((unsigned)m_slot), (uint32_t)m_chatter);
        ShowAgain();
    }

    void AskDismiss()
    {
        const CharHeroData* data = IMercSlotMercenary((unsigned)m_slot);
        // A second click while the confirmation is open does nothing, so there is one dialog at a
        // time.
        if (!data || Child(GM_MERC_CHILD_CONFIRM))
            return;
        char16_t name[sizeof(data->name) / sizeof(data->name[0]) + 1] = {};
        std::copy(std::begin(data->name), std::end(data->name), name);
        // The name goes in as a pointer to a local buffer, which is gone once this method returns.
        const unsigned dialog = FrameCreate(m_frameId, MERC_CONFIRM_STYLES, GM_MERC_CHILD_CONFIRM, UiChDeleteProc, (uintptr_t)name, nullptr);
        if (!dialog)
            return;
        FrameAddClass(dialog, UiCtlDlgFrameProc, 0);
        CtlTextSetCodedText(FrameGetChild(dialog, UI_CH_DELETE_TEXT), TextEncodeStringArgs(MERC_TEXT_CONFIRM, TEXT_PARAM_LITERAL_FIRST, name, 0u));
    }

    void Dismiss()
    {
        // The slot may have been emptied while the dialog was open, so it is looked at again
        // before the request.
        if (!IMercSlotMercenary((unsigned)m_slot))
            return;
        s_mercWorld->remove(GmMercenaryHeroId((unsigned)m_slot));
        ShowAgain();
    }

    // -1 only until the first Choose in OnCreate, which turns it into a slot number from 0 to 7.
    int32_t m_slot = -1, m_chatter = 0;
    unsigned m_slots = 0;
};

} // namespace

uint32_t GmMercenaryHeroId(unsigned slot)
{
    return slot < GM_MERC_SLOTS ? ConstCharGetMercenaryHero(slot) : 0;
}

unsigned GmMercenarySlotCount(uint32_t total119, uint32_t total120, uint32_t total121)
{
    // Added in 64 bits so that large totals cannot wrap round: 0xFFFFFFFF + 1 would be 0 in 32
    // bits, but here gives 8 slots. Ordinary totals such as 1, 2 and 0 give 3.
    const uint64_t total = (uint64_t)total119 + total120 + total121;
    return (unsigned)std::min<uint64_t>(total, GM_MERC_SLOTS);
}

uint32_t GmMercenaryChatterText(int32_t chatter)
{
    return chatter >= 0 && chatter < (int32_t)GM_MERC_CHATTERS ? s_mercChatterTexts[chatter] : 0;
}

int32_t GmMercenaryChatterStep(int32_t chatter, int32_t step)
{
    // One step up from 13 gives 14 and so 0; one down from 0 gives 13. A longer step past an end
    // also lands on the opposite end, without carrying the rest.
    chatter += step;
    if (chatter < 0)
        return (int32_t)GM_MERC_CHATTERS - 1;
    return chatter >= (int32_t)GM_MERC_CHATTERS ? 0 : chatter;
}

void GmMercenarySetWorldForTests(const GmMercenaryWorld* world)
{
    // Only the pointer is kept, so the table must live as long as it is in use. Null brings the
    // clients' table back.
    s_mercWorld = world ? world : &s_mercClients;
}

uintptr_t GmMercenaryRosterProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return CMercenaryRoster::FrameProc(hdr, wparam, lparam);
}
