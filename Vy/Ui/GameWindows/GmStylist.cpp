// The stylist window, its option rows and its preview.
#include "Vy/Ui/GameWindows/GmStylist.h"

#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Random.h"
#include "Engine/Controls/CtlButton.h"
#include "Engine/Controls/CtlSlider.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Text/Text.h"
#include "Vy/Account/AcctCli.h"
#include "Vy/Char/CharCli.h"
#include "Vy/Const/ConstChar.h"
#include "Vy/Item/ItemCli.h"
#include "Vy/Mission/MissionCli.h"
#include "Vy/Ui/Controls/UiCtl.h"
#include "Vy/Ui/Dialog/UiErrorDlg.h"
#include "Vy/Ui/GameWindows/GmIconRow.h"
#include "Vy/Ui/GameWindows/GmWindow.h"
#include "Vy/Ui/UiDraw.h"
#include "Vy/Ui/UiStart.h"

namespace
{

// Lets the player try out another look for the character and sends it once a question is answered
// with yes. The window reads the stored appearance word, holds the current picks as indices, and
// passes each pick both to the preview and to the matching icon row or slider. Rows and slider
// only report an index back; the window bounds it, stores it and updates the cost text and the
// Apply button. Index ranges depend on profession and sex, so they must be set before anything is
// chosen, and again after a change of sex. Game data is reached through a replaceable table of
// functions.
constexpr uint32_t STYLIST_BUTTON_STYLES = 0x40000, STYLIST_CHECK_STYLES = 0x10100, STYLIST_PREVIEW_STYLES = 0x1040;
constexpr uint32_t STYLIST_TEXT_GENDER = 84439, STYLIST_TEXT_HELM = 84440, STYLIST_TEXT_APPLY = 87740, STYLIST_TEXT_CANCEL = 24, STYLIST_TEXT_RANDOM = 34;
constexpr uint32_t STYLIST_TEXT_INFO_USES = 87540, STYLIST_TEXT_INFO_NONE = 87739;
constexpr uint32_t STYLIST_NOTIFY_CLICK = 7, STYLIST_NOTIFY_SLIDER_MOVE = 8, STYLIST_NOTIFY_SLIDER_DONE = 9, STYLIST_NOTIFY_YES = 12;
constexpr uint32_t STYLIST_BTN_MSG_CHECK = 85, STYLIST_BTN_MSG_GET_CHECK = 86, STYLIST_SLIDER_MSG_RANGE = 84, STYLIST_SLIDER_MSG_POSITION = 85;
constexpr unsigned STYLIST_RANDOM_CHAPTERS = 3;
// Item types whose equip slots the preview empties while the helm box is unchecked.
constexpr uint32_t STYLIST_HEADGEAR_TYPES[] = {45, 16};
constexpr unsigned STYLIST_NO_SLOT = 9;
constexpr uint32_t STYLIST_ICON_ZOOM = 14; // past the doll's presets: the icons keep the plain framing

struct IStylistLabel
{
    const char16_t* name;
    uint32_t text;
};
// The labels take consecutive codes starting just past the box's, in the order of the table below.
constexpr uint32_t STYLIST_LABEL_FIRST = GM_STYLIST_CHILD_BOX + 1;
constexpr IStylistLabel s_stylistLabels[] = {
    {u"FaceLabel", 84436}, {u"StyleLabel", 84434}, {u"ColorLabel", 84435}, {u"ScaleLabel", 84438}, {u"SkinColorLabel", 84437},
};

// Picker and preview numbers overlap, 99 being both SELECT and FACE. That works because each
// message is sent straight to one frame, so a picker number must go to a picker and a preview
// number to the preview.
enum : uint32_t
{
    STYLIST_PICKER_MSG_WORD = 98,
    STYLIST_PICKER_MSG_SELECT = 99,
    STYLIST_PICKER_MSG_LAST = 100,
    STYLIST_PICKER_MSG_KIND = 101,
    STYLIST_PICKER_MSG_REFRESH = 102,
    STYLIST_PREVIEW_FACE = 99,
    STYLIST_PREVIEW_SEX = 100,
    STYLIST_PREVIEW_COLOR = 101,
    STYLIST_PREVIEW_STYLE = 102,
    STYLIST_PREVIEW_SIZE = 103,
    STYLIST_PREVIEW_SKIN = 104,
    STYLIST_PREVIEW_HELM = 105,
};

// Filled by position, so the entries must keep the order of the fields in GmStylistWorld.
const GmStylistWorld s_stylistClients = {
    GmPlayerAppearance,
    AccountCliGetFeatureAvailable,
    [] { return MissionCliIsGameMaster() != 0; },
    RandomUnsigned,
    CharCliSendAppearance,
};
const GmStylistWorld* s_stylistWorld = &s_stylistClients;

// Adds up the option counts of chapters 0 to 2 for one slot. Random uses the sum as its modulus,
// and it can be 0.
uint32_t IStylistChapterTotal(unsigned slot, unsigned profession, unsigned sex)
{
    uint32_t total = 0;
    for (unsigned chapter = 0; chapter < STYLIST_RANDOM_CHAPTERS; ++chapter)
        total += ConstCharGetAppearanceCount(slot, chapter, profession, sex);
    return total;
}

// ---- An option row --------------------------------------------------------------------------

class CStylistPicker : public CtlInstance<CStylistPicker>
{
public:
    void OnCreate(uintptr_t createParam)
    {
        m_kind = (unsigned)createParam;
        m_row.Create(m_frameId, u"GmView-StylistOptions", STYLIST_ICON_ZOOM);
    }

    bool OnMessage(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t*)
    {
        switch (hdr.msgId)
        {
            case STYLIST_PICKER_MSG_WORD:
                if ((uint32_t)wparam != m_base)
                    m_base = (uint32_t)wparam;
                // Refreshes even when the word is the same, since the number of icons may have
                // changed: the window sends LAST just before WORD, and new icons need their look.
                Refresh();
                return true;
            case STYLIST_PICKER_MSG_SELECT: m_row.Select(m_frameId, (int32_t)wparam); return true;
            // Takes the last index, not a count: 7 gives 8 icons and -1 gives none.
            case STYLIST_PICKER_MSG_LAST: m_row.SetCount(m_frameId, (unsigned)((int32_t)wparam + 1)); return true;
            case STYLIST_PICKER_MSG_KIND: m_kind = (unsigned)wparam; return true;
            case STYLIST_PICKER_MSG_REFRESH:
                Refresh();
                FrameRequestLayout(m_frameId);
                m_row.ScrollToSelected(m_frameId);
                return true;
            default: return m_row.OnRowMessage(m_frameId, hdr, wparam);
        }
    }

private:
    // Gives icon i the base word with slot m_kind set to i, then hides the icons and starts the
    // fade. Hair colour uses a base word of its own, made by GmStylistColorIconWord.
    void Refresh()
    {
        const uint32_t base = m_kind == GM_LOOK_HAIR_COLOR ? GmStylistColorIconWord(m_base) : m_base;
        // Keeps the index within what is written to the slot: 0 to 63 for the hair style, 0 to 31
        // for the others. An icon past the limit shows the base word unchanged.
        const uint32_t limit = m_kind == GM_LOOK_HAIR_STYLE ? 64 : 32;
        for (uint32_t i = 0; i < m_row.Count(); ++i)
        {
            const unsigned icon = m_row.Icon(m_frameId, i);
            GmDollSend(icon, GM_DOLL_MSG_LOOK, {i < limit ? GmStylistSetSlot(base, m_kind, i) : base});
            GmDollSend(icon, GM_DOLL_MSG_VIEW, {3, 1});
            GmDollSendOpacity(icon, 0);
        }
        m_row.m_fade.Start(m_frameId);
    }

    CGmIconRow m_row;
    uint32_t m_base = 0;
    unsigned m_kind = 0;
};

uintptr_t IStylistPickerProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return CStylistPicker::FrameProc(hdr, wparam, lparam);
}

// ---- The preview ----------------------------------------------------------------------------

class CStylistPreview : public CtlInstance<CStylistPreview>
{
public:
    void OnCreate(uintptr_t)
    {
        GmModelPreviewAttach(m_frameId);
        m_word = s_stylistWorld->appearance();
        m_look = GmStylistLookOf(m_word);
        GmDollSend(m_frameId, GM_DOLL_MSG_LOOK, {m_word});
        Refresh(true);
        GmDollSend(m_frameId, GM_DOLL_MSG_CAMERA, {1, 1, 3});
        GmDollSend(m_frameId, GM_DOLL_MSG_VIEW, {3, 1});
        FrameRegisterMsg(m_frameId, ITEM_MSG_EQUIP);
        FrameRegisterMsg(m_frameId, ITEM_MSG_UNEQUIP);
    }

    bool OnMessage(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t*)
    {
        // Indices travel as wparam and are narrowed back to signed here, so -1 arrives as -1.
        const int32_t value = (int32_t)wparam;
        switch (hdr.msgId)
        {
            case STYLIST_PREVIEW_FACE: m_look.face = value; break;
            case STYLIST_PREVIEW_SEX: m_changeSex = wparam != 0; break;
            case STYLIST_PREVIEW_COLOR: m_look.color = value; break;
            case STYLIST_PREVIEW_STYLE: m_look.style = value; break;
            case STYLIST_PREVIEW_SIZE:
                m_look.size = value;
                // The size changes without restarting the fade; otherwise a dragged slider would
                // set the doll back to invisible at each step.
                Refresh(false);
                return true;
            case STYLIST_PREVIEW_SKIN: m_look.skin = value; break;
            case STYLIST_PREVIEW_HELM: m_headgear = wparam != 0; break;
            case ITEM_MSG_EQUIP:
            // A change of equipment redraws the doll but returns false, unlike the window's own
            // messages.
            case ITEM_MSG_UNEQUIP: Refresh(true); return false;
            // Each timer message moves the fade on by one step and hands the result to the doll as
            // its opacity.
            case FRAME_MSG_TIMER: GmDollSendOpacity(m_frameId, m_fade.Tick(m_frameId, *(const FrameMsgTimer*)wparam)); return true;
            default: return false;
        }
        // Reached by the cases that break, which are the picks other than size and the two check
        // boxes.
        Refresh(true);
        return true;
    }

private:
    // Rebuilds the doll from scratch: equipment, then headgear, then look. The look is made from
    // the untouched m_word plus all current picks, so repeated changes don't pile up.
    void Refresh(bool restartFade)
    {
        GmDollShowEquipment(m_frameId, 0, STYLIST_NO_SLOT, 0x20, 0x80);
        // Must follow the equipment call, which would otherwise put the headgear back on.
        if (!m_headgear)
            for (const uint32_t type : STYLIST_HEADGEAR_TYPES)
                GmDollSend(m_frameId, GM_DOLL_MSG_EQUIP, {0, ItemCliTypeGetEquipSlot(type), 0});
        GmDollSend(m_frameId, GM_DOLL_MSG_LOOK, {GmStylistMake(m_word, m_look, m_changeSex)});
        if (restartFade)
        {
            GmDollSendOpacity(m_frameId, 0);
            m_fade.Start(m_frameId);
        }
    }

    uint32_t m_word = 0;
    GmStylistLook m_look = {};
    bool m_changeSex = false, m_headgear = false;
    CGmFade m_fade;
};

uintptr_t IStylistPreviewProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return CStylistPreview::FrameProc(hdr, wparam, lparam);
}

// ---- The window -----------------------------------------------------------------------------

// Each choice: its picker (0: the size slider) and preview message.
struct IStylistChoice
{
    int32_t GmStylistLook::*field;
    int32_t GmStylistRanges::*last;
    uint32_t picker, preview;
};
constexpr IStylistChoice s_choiceStyle = {&GmStylistLook::style, &GmStylistRanges::style, GM_STYLIST_CHILD_STYLES, STYLIST_PREVIEW_STYLE};
constexpr IStylistChoice s_choiceColor = {&GmStylistLook::color, &GmStylistRanges::color, GM_STYLIST_CHILD_COLORS, STYLIST_PREVIEW_COLOR};
constexpr IStylistChoice s_choiceFace = {&GmStylistLook::face, &GmStylistRanges::face, GM_STYLIST_CHILD_FACES, STYLIST_PREVIEW_FACE};
constexpr IStylistChoice s_choiceSkin = {&GmStylistLook::skin, &GmStylistRanges::skin, GM_STYLIST_CHILD_SKINS, STYLIST_PREVIEW_SKIN};
constexpr IStylistChoice s_choiceSize = {&GmStylistLook::size, &GmStylistRanges::size, 0, STYLIST_PREVIEW_SIZE};
// The order in which a whole look is applied, at creation and after a change of sex.
constexpr const IStylistChoice* s_stylistChoiceOrder[] = {&s_choiceStyle, &s_choiceColor, &s_choiceFace, &s_choiceSkin, &s_choiceSize};

// m_word stays as read at creation and is the reference for what counts as changed. The picks live
// in m_look and m_changeSex, and the two are joined into a new word only for sending or display.
class CStylistWindow : public CGmWindow<CStylistWindow>
{
public:
    void OnCreate(uintptr_t)
    {
        const uint32_t word = s_stylistWorld->appearance();
        UiCtlBtnCreate(m_frameId, STYLIST_CHECK_STYLES, GM_STYLIST_CHILD_GENDER, STYLIST_TEXT_GENDER, u"CheckboxGender");
        UiCtlBtnCreate(m_frameId, STYLIST_CHECK_STYLES, GM_STYLIST_CHILD_HELM, STYLIST_TEXT_HELM, u"CheckboxHelm");
        UiCtlBtnCreate(m_frameId, STYLIST_BUTTON_STYLES, GM_STYLIST_CHILD_APPLY, STYLIST_TEXT_APPLY, u"Apply");
        UiCtlBtnCreate(m_frameId, STYLIST_BUTTON_STYLES, GM_STYLIST_CHILD_CANCEL, STYLIST_TEXT_CANCEL, u"Cancel");
        UiCtlBtnCreate(m_frameId, STYLIST_BUTTON_STYLES, GM_STYLIST_CHILD_RANDOM, STYLIST_TEXT_RANDOM, u"Random");
        FrameCreate(m_frameId, STYLIST_PREVIEW_STYLES, GM_STYLIST_CHILD_PREVIEW, IStylistPreviewProc, 0, u"Preview");
        // The labels' codes are their own: a text control tells its parent when its text is
        // decoded, which under the Apply button's code would read as a click on it.
        uint32_t labelCode = STYLIST_LABEL_FIRST;
        // The code goes up by one per label, so a new table row needs no further change here.
        for (const IStylistLabel& label : s_stylistLabels)
            CtlTextSetCodedText(FrameCreate(m_frameId, 0, labelCode++, CtlTextProc, 0, label.name), TextEncodeString(label.text));
        const uint32_t lookUses = s_stylistWorld->featureUses(GM_STYLIST_FEATURE_LOOK), fullUses = s_stylistWorld->featureUses(GM_STYLIST_FEATURE_FULL);
        const unsigned info = FrameCreate(m_frameId, 0, GM_STYLIST_CHILD_INFO, CtlTextMlProc, 0, u"InfoText");
        CtlTextMlSetCodedText(info, TextEncodeStringArgs(lookUses || fullUses ? STYLIST_TEXT_INFO_USES : STYLIST_TEXT_INFO_NONE,
                                                         TEXT_PARAM_NUMBER_FIRST, lookUses, TEXT_PARAM_NUMBER_FIRST + 1, fullUses, 0u));
        // Created hidden; UpdateCost shows it once the look differs from the stored one.
        FrameShow(FrameCreate(m_frameId, 0, GM_STYLIST_CHILD_COST, CtlTextMlProc, 0, u"CostText"), false);
        FrameCreate(m_frameId, 0, GM_STYLIST_CHILD_STYLES, IStylistPickerProc, GM_LOOK_HAIR_STYLE, u"HairStylePicker");
        FrameCreate(m_frameId, 0, GM_STYLIST_CHILD_COLORS, IStylistPickerProc, GM_LOOK_HAIR_COLOR, u"HairColorPicker");
        FrameCreate(m_frameId, 0, GM_STYLIST_CHILD_FACES, IStylistPickerProc, GM_LOOK_FACE, u"FacePicker");
        FrameCreate(m_frameId, 0, GM_STYLIST_CHILD_SKINS, IStylistPickerProc, GM_LOOK_SKIN, u"SkinColorPicker");
        // The range includes both ends, hence the count less one.
        const CtlSliderRange range = {0, (int32_t)GM_STYLIST_SIZES - 1};
        FrameSendMsg(FrameCreate(m_frameId, 0, GM_STYLIST_CHILD_SIZE, UiCtlSliderFrameProc, 0, u"SizeSlider"), STYLIST_SLIDER_MSG_RANGE,
                     (uintptr_t)&range, 0);
        FrameApplyForm(m_frameId, u"GmView-Hair");

        m_word = word;
        const GmStylistLook now = GmStylistLookOf(word);
        FrameSendMsg(Child(GM_STYLIST_CHILD_PREVIEW), STYLIST_PREVIEW_SEX, 0, 0);
        // Has to come before the choices, because Choose bounds each index by m_ranges, which is
        // still all zero until now.
        Ranges();
        for (const IStylistChoice* choice : s_stylistChoiceOrder)
            Choose(*choice, now.*(choice->field));
        // Only meaningful after all five picks are in place: m_look starts at -1 throughout, which
        // isn't the stored look.
        UpdateCost();
        // The rows are refreshed last, so that each can lay itself out and scroll to the selection
        // it has just been given.
        for (const uint32_t picker : {GM_STYLIST_CHILD_STYLES, GM_STYLIST_CHILD_COLORS, GM_STYLIST_CHILD_FACES, GM_STYLIST_CHILD_SKINS})
            FrameSendMsg(Child(picker), STYLIST_PICKER_MSG_REFRESH, 0, 0);
    }

    // Places nothing by hand; OnCreate applies the GmView-Hair form to the window.
    void Arrange(const FrameMsgLayout&) {}

    void OnNotify(const FrameNotifyMsg& n)
    {
        switch (n.childCode)
        {
            case GM_STYLIST_CHILD_APPLY:
                if (n.notifyId == STYLIST_NOTIFY_CLICK)
                    Apply();
                return;
            case GM_STYLIST_CHILD_CANCEL:
                if (n.notifyId == STYLIST_NOTIFY_CLICK)
                    FrameDestroy(m_frameId);
                return;
            case GM_STYLIST_CHILD_RANDOM:
                if (n.notifyId == STYLIST_NOTIFY_CLICK)
                    Random();
                return;
            case GM_STYLIST_CHILD_GENDER:
                if (n.notifyId == STYLIST_NOTIFY_CLICK)
                    GenderChanged();
                return;
            case GM_STYLIST_CHILD_HELM:
                if (n.notifyId == STYLIST_NOTIFY_CLICK)
                    FrameSendMsg(Child(GM_STYLIST_CHILD_PREVIEW), STYLIST_PREVIEW_HELM, Checked(GM_STYLIST_CHILD_HELM), 0);
                return;
            case GM_STYLIST_CHILD_SIZE:
                // Both the moves and the end of a drag are taken. If the end repeats the last
                // position, Choose returns early for the equal size.
                if (n.notifyId == STYLIST_NOTIFY_SLIDER_MOVE || n.notifyId == STYLIST_NOTIFY_SLIDER_DONE)
                    ChooseAndCost(s_choiceSize, (int32_t)n.wparam);
                return;
            case GM_STYLIST_CHILD_BOX:
                // The question and the plain message box share one child code, so m_asking is what
                // tells a yes to the question from an answer to the other box.
                if (n.notifyId == STYLIST_NOTIFY_YES && m_asking)
                {
                    s_stylistWorld->send(GmStylistMake(m_word, m_look, m_changeSex));
                    char16_t sound[UI_ART_NAME_CHARS];
                    // The sound's handle isn't needed afterwards and is closed at once.
                    HandleCloseSafe(UiPlaySound(UiArtName(GM_LOOK_SOUND_APPLIED, sound), false));
                    FrameDestroy(m_frameId);
                }
                return;
            default:
                // The rows are told apart by child code, and wparam is the picked icon's index.
                // The size is left out because it has no row.
                for (const IStylistChoice* choice : {&s_choiceStyle, &s_choiceColor, &s_choiceFace, &s_choiceSkin})
                    if (n.childCode == choice->picker && n.notifyId == GM_ROW_NOTIFY_PICK)
                        ChooseAndCost(*choice, (int32_t)n.wparam);
                return;
        }
    }

private:
    unsigned Child(uint32_t code) const { return FrameGetChild(m_frameId, code); }

    // The button writes its state through the pointer in lparam. Starting from 0 makes an
    // unanswered message count as unchecked.
    bool Checked(uint32_t code) const
    {
        uint32_t checked = 0;
        FrameSendMsg(Child(code), STYLIST_BTN_MSG_GET_CHECK, 0, (uintptr_t)&checked);
        return checked != 0;
    }

    // The sex being shown, not the stored one: with the change on, 0 becomes 1 and 1 becomes 0.
    unsigned Sex() const
    {
        const unsigned sex = CharCliAppearanceGet(GM_LOOK_SEX, m_word);
        return m_changeSex ? 1 - sex : sex;
    }

    // Works out the last indices for the profession and the shown sex, then resizes the rows and
    // gives them their base word.
    void Ranges()
    {
        m_ranges = GmStylistRangesFor(CharCliAppearanceGet(GM_LOOK_PROFESSION, m_word), Sex());
        const uint32_t word = GmStylistSetSlot(m_word, GM_LOOK_SEX, Sex());
        for (const IStylistChoice* choice : {&s_choiceStyle, &s_choiceColor, &s_choiceFace, &s_choiceSkin})
        {
            // The count goes first, so that the word which follows reaches every icon of the
            // resized row.
            FrameSendMsg(Child(choice->picker), STYLIST_PICKER_MSG_LAST, (uintptr_t)(intptr_t)(m_ranges.*(choice->last)), 0);
            FrameSendMsg(Child(choice->picker), STYLIST_PICKER_MSG_WORD, word, 0);
        }
    }

    // The one place where a pick is stored. It bounds the index, then brings the preview and the
    // row or slider into line; the cost is left to the caller, so that several picks can share one
    // update.
    void Choose(const IStylistChoice& choice, int32_t index)
    {
        index = GmStylistBound(index, m_ranges.*(choice.last));
        // Compared by address, so callers must pass the named constants and not copies. An equal
        // size stops here, which spares the preview needless redraws during a drag.
        if (&choice == &s_choiceSize && index == m_look.size)
            return;
        m_look.*(choice.field) = index;
        FrameSendMsg(Child(GM_STYLIST_CHILD_PREVIEW), choice.preview, (uintptr_t)(intptr_t)index, 0);
        if (choice.picker)
            FrameSendMsg(Child(choice.picker), STYLIST_PICKER_MSG_SELECT, (uintptr_t)(intptr_t)index, 0);
        else
            FrameSendMsg(Child(GM_STYLIST_CHILD_SIZE), STYLIST_SLIDER_MSG_POSITION, (uintptr_t)(intptr_t)index, 0);
    }

    void ChooseAndCost(const IStylistChoice& choice, int32_t index)
    {
        Choose(choice, index);
        UpdateCost();
    }

    void Random()
    {
        const unsigned profession = CharCliAppearanceGet(GM_LOOK_PROFESSION, m_word), sex = Sex();
        // Drawn in this order: face, hair colour, hair style, skin.
        for (const IStylistChoice* choice : {&s_choiceFace, &s_choiceColor, &s_choiceStyle, &s_choiceSkin})
        {
            const unsigned slot = choice == &s_choiceFace ? GM_LOOK_FACE
                                  : choice == &s_choiceColor ? GM_LOOK_HAIR_COLOR
                                  : choice == &s_choiceStyle ? GM_LOOK_HAIR_STYLE
                                                       : GM_LOOK_SKIN;
            // A total of 20 and a drawn 47 give index 7. With a total of 0 the number is still
            // drawn, but index 0 is used, which avoids a division by zero.
            const uint32_t total = IStylistChapterTotal(slot, profession, sex);
            const uint32_t drawn = s_stylistWorld->random();
            Choose(*choice, total ? (int32_t)(drawn % total) : 0);
        }
        UpdateCost();
    }

    // Carries the current picks over to the other sex, whose ranges may differ, by sending each
    // through Choose again.
    void GenderChanged()
    {
        m_changeSex = Checked(GM_STYLIST_CHILD_GENDER);
        FrameSendMsg(Child(GM_STYLIST_CHILD_PREVIEW), STYLIST_PREVIEW_SEX, m_changeSex, 0);
        Ranges();
        // A copy, because Choose writes to m_look while the loop still reads the old picks, and
        // because the size is overwritten next.
        const GmStylistLook stored = m_look;
        m_look.size = -1; // the size is applied again as well
        for (const IStylistChoice* choice : s_stylistChoiceOrder)
            Choose(*choice, stored.*(choice->field));
        UpdateCost();
        const GmStylistLook current = GmStylistLookOf(m_word);
        // The icons are based on the character's stored look in the shown sex, not on the current
        // picks. This replaces the word sent by Ranges, in which only the sex slot was set.
        const uint32_t word = GmStylistMake(m_word, {current.style, current.color, current.skin, current.face, 8}, m_changeSex);
        for (const IStylistChoice* choice : {&s_choiceStyle, &s_choiceColor, &s_choiceFace, &s_choiceSkin})
            FrameSendMsg(Child(choice->picker), STYLIST_PICKER_MSG_WORD, word, 0);
    }

    // Compares the picks with the stored word. Going back to the stored look hides the cost and
    // disables Apply again.
    void UpdateCost()
    {
        const bool changed = GmStylistChanged(m_word, m_look, m_changeSex);
        const unsigned cost = Child(GM_STYLIST_CHILD_COST);
        FrameShow(cost, changed);
        if (changed)
            CtlTextMlSetCodedText(cost, TextEncodeString(GmStylistCostText(m_changeSex, s_stylistWorld->featureUses(GM_STYLIST_FEATURE_LOOK),
                                                                           s_stylistWorld->featureUses(GM_STYLIST_FEATURE_FULL))));
        FrameEnable(Child(GM_STYLIST_CHILD_APPLY), changed);
    }

    void Apply()
    {
        // The new box uses the same child code, so an earlier one has to go first.
        if (const unsigned old = Child(GM_STYLIST_CHILD_BOX))
            FrameDestroy(old);
        // Cleared before either box is made, so it stays false on the message box path and a yes
        // can't send anything there.
        m_asking = false;
        const uint32_t lookUses = s_stylistWorld->featureUses(GM_STYLIST_FEATURE_LOOK);
        // Which feature pays depends on the change of sex and on the look uses left; the
        // question's text follows that result.
        const uint32_t feature = GmStylistFeatureFor(m_changeSex, lookUses);
        const bool full = feature == GM_STYLIST_FEATURE_FULL;
        // A game master gets the question even with no uses left.
        if (s_stylistWorld->gameMaster() || s_stylistWorld->featureUses(feature))
        {
            // Set only if the question was really created.
            m_asking = UiQuestionCreate(m_frameId, GM_STYLIST_CHILD_BOX,
                                        TextEncodeString(full ? GM_STYLIST_TEXT_ASK_FULL : GM_STYLIST_TEXT_ASK_LOOK)) != 0;
            return;
        }
        UiMessageBoxCreate(m_frameId, GM_STYLIST_CHILD_BOX, TextEncodeString(GM_STYLIST_TEXT_NO_USES), 0, false);
    }

    uint32_t m_word = 0;
    // No index is -1, so the first size passes the equality check in Choose and reaches the
    // slider.
    GmStylistLook m_look = {-1, -1, -1, -1, -1};
    GmStylistRanges m_ranges = {};
    bool m_changeSex = false;
    bool m_asking = false; // the box is the question, not the information
};

} // namespace

// Keeps the pointer, not a copy, so the table must outlive its use. Null brings back the client
// functions.
void GmStylistSetWorldForTests(const GmStylistWorld* world)
{
    s_stylistWorld = world ? world : &s_stylistClients;
}

uintptr_t GmStylistWindowProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return CStylistWindow::FrameProc(hdr, wparam, lparam);
}
