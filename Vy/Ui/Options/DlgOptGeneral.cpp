// The general page (languages, chat filter, clock, pre-game scene, check boxes, sliders) and the
// gamepad page of the options window.
#include "Vy/Ui/Options/Options.h"

#include "Engine/Controls/CtlList.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Frame/FrameInput.h"
#include "Engine/Frame/FrameText.h"
#include "Engine/Text/Text.h"
#include "Net/Gc/NetGameClient.h"
#include "Vy/Lang/LangApi.h"
#include "Vy/Pref/Pref.h"
#include "Vy/Ui/Camera/GmCamera.h"
#include "Vy/Ui/Dialog/UiErrorDlg.h"
#include "Vy/Ui/Options/OptLocal.h"
#include "Vy/Ui/UiLanguage.h"
#include "Vy/Ui/UiStart.h"

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Log.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace optgeneral
{

// Builds two option pages from preferences and writes each change back when its control reports
// it. On the general page, tables tie controls to texts and preference indices; OnCreate,
// SetupLayout and the notification handlers walk the same tables, so a row added there reaches
// creation, layout and storing together. Its language lists stay disabled until the language names
// have been decoded, and are rebuilt from the current languages. On the gamepad page, a preset
// list and a slider edit one cursor speed, and each handler brings the other control into line
// before storing.
constexpr unsigned NATIVE_NAMES = 11;
// An item value in the voice list, not a language; choosing it sets FLAG_VOICE_MATCHES_TEXT.
constexpr uint32_t VOICE_FOLLOWS_TEXT = 0xFFFF;
// While set, a change of the text language is carried over to the voice language.
constexpr unsigned FLAG_VOICE_MATCHES_TEXT = 19;
constexpr uint32_t LABEL_STYLES = 0x20000;
constexpr float LABEL_PAD = 10;
constexpr float ROW_GAP = 3;

enum : uint32_t
{
    CHILD_CLOCK_LIST = 4,
    CHILD_SCENE_LIST = 6,
    CHILD_KOREAN = 12,
    // OnNotify uses this code as a limit: relayout requests are accepted from children numbered
    // below it, which takes in the labels and check boxes.
    CHILD_HEADER = 34,
    CHILD_TEXT_LANGUAGE = 35,
    CHILD_VOICE_LANGUAGE = 36,
    CHILD_FILTER = 37,
    CHILD_FLOATER_SLIDER = 38,
    CHILD_FOV_SLIDER = 39,
    CHILD_ROTATE_SLIDER = 40,
};

// Indices for PrefGetValue and PrefSetValue. Some equal child codes (36 is also
// CHILD_VOICE_LANGUAGE), so the two sets must not be mixed.
enum : unsigned
{
    VALUE_FLOATER_SCALE = 7,
    VALUE_CAMERA_FOV = 36,
    VALUE_CAMERA_ROTATE = 37,
    VALUE_CLOCK = 40,
    VALUE_SCENE = 44,
};

// A label and the drop list beside it. The child codes must be unique on the page, across all
// three tables.
struct IListRow
{
    uint32_t label;
    const char16_t* labelName;
    uint32_t labelText;
    uint32_t list;
    const char16_t* listName;
};
// Table order is the order of the rows on the page.
constexpr IListRow s_listRows[] = {
    {0, u"LanguagesText", 1377, CHILD_TEXT_LANGUAGE, u"LanguagesDropList"},
    {1, u"LanguagesAudioText", 56290, CHILD_VOICE_LANGUAGE, u"LanguagesAudioDropList"},
    {2, u"FilterText", 1378, CHILD_FILTER, u"FilterDropList"},
    {3, u"ClockText", 78873, CHILD_CLOCK_LIST, u"ClockDropList"},
    {5, u"PregameSceneText", 79794, CHILD_SCENE_LIST, u"PregameSceneDropList"},
};

struct ICheckRow
{
    uint32_t child;
    const char16_t* name;
    uint32_t text;
    unsigned flag;
    // When true, the box shows the opposite of the stored flag: flag 23 set leaves box 10
    // unchecked, and checking that box clears the flag.
    bool inverted;
};
// In the order the layout stacks them.
constexpr ICheckRow s_checks[] = {
    {7, u"CheckHideAccountName", 79621, 107, false},
    {8, u"CheckCompassLock", 78871, 92, false},
    {10, u"CheckMouseDisableWalk", 1393, 23, true},
    {11, u"CheckMouseInvertVertical", 1394, 22, false},
    {26, u"CheckWalkDoubleTap", 1415, 66, false},
    {9, u"CheckMouseDisableAction", 1392, 21, true},
    {24, u"CheckTargetHighlight", 1405, 59, false},
    {27, u"CheckWindowDisableClose", 55111, 69, false},
    {17, u"CheckSkillHotkeyDisableTip", 55110, 52, false},
    {16, u"CheckSkillEffectDisableTip", 55297, 51, false},
    {28, u"CheckFloaterSkillShowText", 56289, 17, false},
    {22, u"CheckTargetEnableAutoForCombat", 73529, 57, false},
    {23, u"CheckTargetEnableAutoForNonCombat", 73530, 58, false},
    {25, u"CheckTargetTagDistanceFadeEnable", 78225, 60, true},
    {13, u"CheckSkillDescriptionUseConciseText", 76863, 50, false},
    {14, u"CheckIgnoreNonFriendWhispers", 100269, 85, false},
    {15, u"CheckChatTimestamps", 100271, 86, false},
    {18, u"CheckInventoryCollapseBags", 100286, 87, false},
    {19, u"CheckInventoryShowRarity", 100287, 88, false},
    {20, u"CheckNameplatesShowOther", 1476, 89, false},
    {21, u"CheckNameplatesShowTargets", 1478, 90, false},
    {CHILD_KOREAN, u"CheckShowKoreanRatings", 73953, 18, false},
    {29, u"CheckDialogPinning", 79622, 103, false},
    {30, u"CheckStartMenuDragging", 79623, 105, false},
};

// A label, its slider and the preference that holds the position. Positions are whole numbers from
// min to max, stored unscaled.
struct ISliderRow
{
    uint32_t label;
    const char16_t* labelName;
    uint32_t labelText;
    uint32_t slider;
    const char16_t* sliderName;
    int32_t min, max;
    unsigned value;
};
// The field-of-view position is used as degrees. The rotation position is a percentage, so 25 to
// 175 becomes a factor of 0.25 to 1.75.
constexpr ISliderRow s_sliders[] = {
    {31, u"FloaterScaleLabel", 31686, CHILD_FLOATER_SLIDER, u"FloaterScaleSlider", 0, 100, VALUE_FLOATER_SCALE},
    {32, u"CameraFovLabel", 100272, CHILD_FOV_SLIDER, u"CameraFovSlider", 50, 100, VALUE_CAMERA_FOV},
    {33, u"CameraRotateLabel", 100273, CHILD_ROTATE_SLIDER, u"CameraRotateSlider", 25, 175, VALUE_CAMERA_ROTATE},
};

// Gives each item its position as value, so the stored preference is simply the index. The list of
// texts must not be empty, because index - 1 would wrap around.
void IFillList(unsigned page, uint32_t code, std::initializer_list<uint32_t> texts, uint32_t selected)
{
    const unsigned list = FrameGetChild(page, code);
    if (!list)
        return;
    uint32_t index = 0;
    for (uint32_t text : texts)
        CtlDropListAddItem(list, TextEncodeString(text), index++);
    // A stored value past the end picks the last item: 9 in a list of three selects index 2.
    OptSelectIndex(page, code, std::min(selected, index - 1));
}

// Reasons 1 and 3 have a message that names the language; for other reasons no box is shown.
void IShowLanguageRefusal(unsigned page, uint32_t reason, uint32_t language)
{
    const uint32_t text = reason == 1 ? 1382 : reason == 3 ? 40930 : 0;
    if (!text)
        return;
    const uint16_t* name = TextEncodeString(LangGetNameTextId(language));
    const uint16_t* message = TextEncodeStringArgs(text, TEXT_PARAM_CODED_FIRST, name, 0);
    UiMessageBoxCreate(0, 0, message, 0, false);
}

// Holds the decoded language names next to the controls, because the two language lists are filled
// from them more than once.
class CGeneral : public COptPage<CGeneral>
{
public:
    // Creates the children from the tables with their stored values, then asks for the language
    // names. A nonzero param locks the chat filter.
    void OnCreate(uintptr_t param)
    {
        OptHeader(m_frameId, CHILD_HEADER, 38702, u"HeaderText");
        for (const IListRow& row : s_listRows)
        {
            OptText(m_frameId, row.label, row.labelText, LABEL_STYLES, row.labelName);
            OptDrop(m_frameId, row.list, row.listName);
        }
        // Both lists stay off until OnDecodedName has the last name, so a choice cannot be made in
        // a list that is about to be rebuilt.
        OptEnable(m_frameId, CHILD_TEXT_LANGUAGE, false);
        OptEnable(m_frameId, CHILD_VOICE_LANGUAGE, false);
        const uint32_t territory = NetGameClientGetAccountTerritory();
        IFillList(m_frameId, CHILD_FILTER, {1379, 1380, 1381}, PrefGetChatFilterLevel());
        // The list still shows the current level; it just cannot be changed.
        if (param || territory == 5 || territory == 6)
            OptEnable(m_frameId, CHILD_FILTER, false);
        IFillList(m_frameId, CHILD_CLOCK_LIST, {78874, 78875, 78876}, PrefGetValue(VALUE_CLOCK));
        IFillList(m_frameId, CHILD_SCENE_LIST, {91, 92, 51763, 57877}, PrefGetValue(VALUE_SCENE));

        for (const ICheckRow& row : s_checks)
        {
            if (row.child == CHILD_KOREAN && territory != 1)
                continue;
            // Comparing the flag with inverted flips it when inverted is true: a set flag gives an
            // unchecked box, a clear one a checked box.
            OptCheck(m_frameId, row.child, row.text, (PrefGetFlag(row.flag) != 0) != row.inverted, row.name);
        }
        for (const ISliderRow& row : s_sliders)
        {
            OptText(m_frameId, row.label, row.labelText, LABEL_STYLES, row.labelName);
            OptSlider(m_frameId, row.slider, row.min, row.max, (int32_t)PrefGetValue(row.value), row.sliderName);
        }

        const uint32_t current = UiLanguageGet(0);
        for (int n = NATIVE_NAMES - 1; n >= 0; --n)
        {
            // Switching the language before each request lets name n be decoded in language n. The
            // request carries n as its key, which OnDecodedName gets back.
            TextSetLanguage((unsigned)n);
            FrameDecodeCodedText(m_frameId, TextEncodeString(LangGetNameTextId((uint32_t)n)), (uint32_t)n);
        }
        // The loop ends on language 0, so without this the text language would stay there.
        TextSetLanguage(current);
        // A first fill with plain names, so the disabled lists already show the current choice.
        FillLanguageLists();
        FrameRegisterMsg(m_frameId, FRAME_MSG_SCALE_OPTION);
    }

    // Pairs with the registration at the end of OnCreate.
    void OnDestroy() { FrameUnregisterMsg(m_frameId, FRAME_MSG_SCALE_OPTION); }

    // Adds one column: the header, the label and control pairs, then the check boxes. It appends
    // to the layout it is given, so a second run needs a reset first.
    void SetupLayout(Ui::CLayout* layout) override
    {
        // Exactly enough for the five list rows and three slider rows; adding a row to either
        // table means enlarging this array.
        uint32_t labels[8];
        unsigned count = 0;
        for (const IListRow& row : s_listRows)
            labels[count++] = row.label;
        for (const ISliderRow& row : s_sliders)
            labels[count++] = row.label;
        // One width for all labels lines the controls up: if the widest label measures 140, each
        // label gets 150.
        const float labelWidth = OptWidest(m_frameId, labels, count) + LABEL_PAD;

        layout->BeginColumn(3, 0, 1);
        layout->AddFrame(CHILD_HEADER, 3, 0, 1);
        layout->AddSpacer(ROW_GAP, 1, 0);
        auto row = [&](uint32_t label, uint32_t control) {
            layout->BeginRow(3, 0, 1);
            layout->AddFrame(label, 0, 1, 1)->SetDims({labelWidth, 0}, Ui::CLayout::DIMS_TYPE_EXACT);
            layout->AddFrame(control, 3, 1, 1);
            layout->EndGroup();
        };
        for (const IListRow& r : s_listRows)
            row(r.label, r.list);
        for (const ISliderRow& r : s_sliders)
            row(r.label, r.slider);
        for (const ICheckRow& r : s_checks)
        {
            layout->AddFrame(r.child, 3, 0, 1);
            layout->AddSpacer(ROW_GAP, 1, 0);
        }
        layout->EndGroup();
    }

    // Notifications are the one message reported as handled, with a result of 0; the others return
    // false even after some work.
    bool OnMessage(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t* result)
    {
        switch (hdr.msgId)
        {
            case FRAME_MSG_NOTIFY:
                OnNotify(*(const FrameNotifyMsg*)wparam);
                *result = 0;
                return true;
            case FRAME_MSG_TEXT_DECODED:
            {
                const FrameMsgTextDecoded& msg = *(const FrameMsgTextDecoded*)wparam;
                OnDecodedName(msg.key, msg.text);
                return false;
            }
            case FRAME_MSG_TIMER:
                Relayout();
                return false;
            case FRAME_MSG_SCALE_OPTION:
                FillLanguageLists();
                // Reset comes before SetupLayout, or the rows would be added to the old ones. The
                // rebuild is needed because the label width was measured at the old scale.
                m_layout.Reset();
                SetupLayout(&m_layout);
                FrameRequestLayout(m_frameId);
                // The page's own height can change with the scale, so the parent is asked to lay
                // out as well.
                FrameRequestParentLayout(m_frameId);
                return false;
            default:
                return false;
        }
    }

private:
    // The stored terminator counts as one element, so an empty name has a count of 1 and is not
    // shown. The range test guards the array.
    bool IsDecoded(uint32_t n) const { return n < NATIVE_NAMES && m_native[n].Count() > 1; }

    // Builds the text for one list row. The language's own name is added when it has arrived and
    // the language is not the current one, where it would only repeat the first name.
    const uint16_t* DecoratedName(uint32_t n)
    {
        const uint16_t* name = TextEncodeString(LangGetNameTextId(n));
        // Done before the own name is added, so the result of string 2573 becomes the first
        // argument of string 71289.
        if (n == 7)
            name = TextEncodeStringArgs(2573, TEXT_PARAM_CODED_FIRST, name, 0);
        if (n != UiLanguageGet(0) && IsDecoded(n))
            name = TextEncodeStringArgs(71289, TEXT_PARAM_CODED_FIRST, name, TEXT_PARAM_LITERAL_FIRST + 1,
                                        m_native[n].Ptr(), 0);
        return name;
    }

    // Empties and refills both lists, then selects from the current settings, not from what was
    // selected before. It can therefore run at any time, and it does so on creation, on a scale
    // change and once the names are complete.
    void FillLanguageLists()
    {
        const unsigned text = FrameGetChild(m_frameId, CHILD_TEXT_LANGUAGE);
        const unsigned voice = FrameGetChild(m_frameId, CHILD_VOICE_LANGUAGE);
        if (!text || !voice)
            return;
        FrameSendMsg(text, 86, 0, 0);
        FrameSendMsg(voice, 86, 0, 0);
        // Must be added first, because the selection below picks it by index 0.
        CtlDropListAddItem(voice, TextEncodeString(56291), VOICE_FOLLOWS_TEXT);
        for (unsigned i = 0; i < LangGetEnumCount(); ++i)
        {
            const uint32_t language = LangEnumGetLanguage(i);
            // This also keeps a language that has audio but is no text language out of the voice
            // list.
            if (!LangIsTextLanguage(language))
                continue;
            uint32_t reason = 0;
            if (UiLanguageIsAllowed(language, 0, &reason))
                CtlDropListAddItem(text, DecoratedName(language), language);
            // The second argument tells the kinds apart, 0 for text and 1 for voice, so a language
            // may appear in one list and not in the other.
            if (LangIsAudioLanguage(language) && UiLanguageIsAllowed(language, 1, &reason))
                CtlDropListAddItem(voice, DecoratedName(language), language);
        }
        OptSelectValue(m_frameId, CHILD_TEXT_LANGUAGE, UiLanguageGet(0));
        if (PrefGetFlag(FLAG_VOICE_MATCHES_TEXT))
            OptSelectIndex(m_frameId, CHILD_VOICE_LANGUAGE, 0);
        else
            OptSelectValue(m_frameId, CHILD_VOICE_LANGUAGE, UiLanguageGet(1));
    }

    // Stores one name and, when it completes the set, opens the language lists. The number n is
    // the key given with the request in OnCreate.
    void OnDecodedName(uint32_t n, const char16_t* text)
    {
        if (n >= NATIVE_NAMES || !text)
        {
            LogMsg(LOG_ERROR, "Options: a decoded language name for language %u", n);
            return;
        }
        unsigned length = 0;
        while (text[length])
            ++length;
        // Emptied first so that a name decoded again replaces the old one instead of being added
        // to it.
        m_native[n].SetCount(0);
        m_native[n].Append(text, length);
        // DecoratedName passes the buffer as a bare pointer, so the text needs its terminator.
        m_native[n].Add(u'\0');
        // A name that decodes empty (no string in that language) has still arrived: waiting for
        // more would leave both lists disabled for good.
        m_arrived |= 1u << n;
        // Each language has one bit, and all eleven make 2047. With language 4 still missing the
        // mask is 2031, so the lists stay disabled.
        if (m_arrived != (1u << NATIVE_NAMES) - 1)
            return;
        OptEnable(m_frameId, CHILD_TEXT_LANGUAGE, true);
        OptEnable(m_frameId, CHILD_VOICE_LANGUAGE, true);
        FillLanguageLists();
    }

    // Applies the choice, or puts the list back and explains why it was refused.
    void OnTextLanguage()
    {
        const uint32_t language = (uint32_t)OptSelectedValue(m_frameId, CHILD_TEXT_LANGUAGE);
        const uint32_t previous = UiLanguageGet(0);
        // A selection that matches the current language ends here, including one made by putting
        // the old choice back.
        if (language == previous)
            return;
        uint32_t reason = 0;
        if (UiLanguageSet(language, 0, &reason))
        {
            // Keeps the voice in step while it follows the text; its own refusal is not shown.
            if (PrefGetFlag(FLAG_VOICE_MATCHES_TEXT))
                UiLanguageSet(language, 1, &reason);
            return;
        }
        // The message appears when the previous language could be selected again.
        if (OptSelectValue(m_frameId, CHILD_TEXT_LANGUAGE, previous))
            IShowLanguageRefusal(m_frameId, reason, language);
    }

    // The chosen value is either a language or the marker for following the text. The marker is
    // turned into the current text language before the voice is set.
    void OnVoiceLanguage()
    {
        const uint32_t value = (uint32_t)OptSelectedValue(m_frameId, CHILD_VOICE_LANGUAGE);
        const bool match = value == VOICE_FOLLOWS_TEXT;
        const bool old = PrefGetFlag(FLAG_VOICE_MATCHES_TEXT) != 0;
        if (old && match)
            return;
        PrefSetFlag(FLAG_VOICE_MATCHES_TEXT, match);
        const uint32_t target = match ? UiLanguageGet(0) : value;
        const uint32_t previous = UiLanguageGet(1);
        uint32_t reason = 0;
        // If the voice already has the target language, storing the flag was all there was to do:
        // with text and voice both 2, choosing to follow changes just the flag.
        if (target == previous || UiLanguageSet(target, 1, &reason))
            return;
        if (old)
        {
            PrefSetFlag(FLAG_VOICE_MATCHES_TEXT, 1);
            OptSelectIndex(m_frameId, CHILD_VOICE_LANGUAGE, 0);
        }
        else if (!OptSelectValue(m_frameId, CHILD_VOICE_LANGUAGE, previous))
            return;
        IShowLanguageRefusal(m_frameId, reason, target);
    }

    // Relayout requests are taken first, then the check box table, then the controls that need
    // their own handling.
    void OnNotify(const FrameNotifyMsg& n)
    {
        if (n.childCode < CHILD_HEADER && n.notifyId == OPT_NOTIFY_RELAYOUT)
        {
            RequestRelayout();
            return;
        }
        for (const ICheckRow& row : s_checks)
            if (row.child == n.childCode && (n.notifyId == OPT_NOTIFY_CHECKED || n.notifyId == OPT_NOTIFY_UNCHECKED))
            {
                // The reverse of the conversion in OnCreate: checking an inverted box stores
                // false, unchecking it stores true.
                PrefSetFlag(row.flag, (n.notifyId == OPT_NOTIFY_CHECKED) != row.inverted);
                return;
            }
        switch (n.childCode)
        {
            case CHILD_CLOCK_LIST:
                if (n.notifyId == OPT_NOTIFY_SELECT)
                    PrefSetValue(VALUE_CLOCK, (uint32_t)n.wparam);
                break;
            case CHILD_SCENE_LIST:
                if (n.notifyId == OPT_NOTIFY_SELECT)
                    PrefSetValue(VALUE_SCENE, (uint32_t)n.wparam);
                break;
            case CHILD_FILTER:
                if (n.notifyId == OPT_NOTIFY_SELECT)
                {
                    uint32_t level = (uint32_t)n.wparam;
                    PrefSetChatFilterLevel(level);
                    // Passes the address of a local, so a receiver must read the level during the
                    // broadcast and not keep the pointer.
                    FrameBroadcastMsg(OPT_MSG_CHAT_FILTER, (uintptr_t)&level, 0);
                }
                break;
            case CHILD_FLOATER_SLIDER:
            case CHILD_FOV_SLIDER:
            case CHILD_ROTATE_SLIDER:
                // Sliders reuse the check box ids. The general page acts on this one alone and
                // ignores OPT_NOTIFY_CHECKED.
                if (n.notifyId == OPT_NOTIFY_UNCHECKED)
                    OnSlider(n.childCode, (int32_t)n.wparam);
                break;
            case CHILD_TEXT_LANGUAGE:
                if (n.notifyId == OPT_NOTIFY_SELECT)
                    OnTextLanguage();
                break;
            case CHILD_VOICE_LANGUAGE:
                if (n.notifyId == OPT_NOTIFY_SELECT)
                    OnVoiceLanguage();
                break;
            default:
                break;
        }
    }

    // Stores the position, and the two camera sliders also take effect at once. A rotation
    // position of 150 sets a sensitivity of 1.5.
    void OnSlider(uint32_t child, int32_t position)
    {
        for (const ISliderRow& row : s_sliders)
            if (row.slider == child)
                PrefSetValue(row.value, (uint32_t)position);
        if (child == CHILD_FOV_SLIDER)
            GmCamSetFovDegrees((float)position);
        else if (child == CHILD_ROTATE_SLIDER)
            GmCamSetSensitivity((float)position / 100);
    }

    // Indexed by language number and zero-terminated once filled; an entry with a count of 0 has
    // not arrived.
    TArray<char16_t> m_native[NATIVE_NAMES];
    // One bit per language, set even for an empty name, which m_native alone does not show as
    // usable.
    uint32_t m_arrived = 0;
};

// ---- Gamepad page ------------------------------------------------------------------------------

enum : uint32_t
{
    PAD_HEADER = 0,
    PAD_ENABLE_LABEL = 1,
    PAD_ENABLE = 2,
    PAD_SPEED_LABEL = 3,
    PAD_PRESETS = 4,
    PAD_SLIDER = 5,
    PAD_SPEED_TEXT = 6,
    PAD_ADVANCED = 7,
    // An index in the preset list, not a child code, although it equals PAD_SPEED_LABEL. It is the
    // fourth item, which stands for a speed matching none of the three presets.
    PAD_CUSTOM = 3,
};
constexpr unsigned FLAG_ENABLE_GAMEPAD = 93;
constexpr unsigned FLAG_ADVANCED_TARGETING = 102;
constexpr unsigned VALUE_CURSOR_SPEED = 42;
constexpr float PAD_LABEL_WIDTH = 180;
constexpr float PAD_SPEED_WIDTH = 60;
constexpr float PAD_GAP = 6;

// Converts a preset speed to the unit used by the slider and the stored preference. Presets 0 and
// 2 are also the ends of the slider, so they must be the lowest and highest.
uint32_t IPreset(unsigned i)
{
    return UiGamepadPrefFromSpeed(UiGamepadGetSettings().cursorSpeeds[i]);
}

// The stored cursor speed is in preference units; UiGamepadSpeedFromPref turns it into a real
// speed for display and for the stick.
class CGamepad : public COptPage<CGamepad>
{
public:
    // Sets the slider before the preset list and the speed text, all three from the same value.
    void OnCreate(uintptr_t)
    {
        const unsigned header = OptHeader(m_frameId, PAD_HEADER, 79606, u"TxtHeader");
        if (header)
            FrameSendMsg(header, CTLTEXT_MSG_SET_COLOR, OPT_LABEL_COLOR, 0);
        Label(PAD_ENABLE_LABEL, 79571);
        OptDrop(m_frameId, PAD_ENABLE, nullptr);
        IFillList(m_frameId, PAD_ENABLE, {79555, 79556}, PrefGetFlag(FLAG_ENABLE_GAMEPAD) ? 1 : 0);
        Label(PAD_SPEED_LABEL, 79616);
        OptText(m_frameId, PAD_SPEED_TEXT, 0, 0, nullptr);
        OptDrop(m_frameId, PAD_PRESETS, nullptr);
        // Index 0 is a placeholder until SelectPreset below picks the entry that matches the
        // stored speed.
        IFillList(m_frameId, PAD_PRESETS, {79615, 79613, 79614, 79554}, 0);
        const int32_t max = (int32_t)IPreset(2);
        OptSlider(m_frameId, PAD_SLIDER, (int32_t)IPreset(0), max, 0, nullptr);
        // A stored speed above the top preset is shown as the top one: with a maximum of 200, a
        // stored 250 shows as 200. The preference itself is not rewritten.
        uint32_t v = std::min(PrefGetValue(VALUE_CURSOR_SPEED), (uint32_t)max);
        // Zero is taken as no speed saved; the middle preset is used and stored in its place.
        if (!v)
        {
            v = IPreset(1);
            PrefSetValue(VALUE_CURSOR_SPEED, v);
        }
        OptSetSlider(m_frameId, PAD_SLIDER, (int32_t)v, (int32_t)IPreset(0), (int32_t)IPreset(2));
        SelectPreset(v);
        ShowSpeed(v);
        OptCheck(m_frameId, PAD_ADVANCED, 79612, PrefGetFlag(FLAG_ADVANCED_TARGETING) != 0, nullptr);
    }

    // Two label and control rows, then the speed text and slider, then the check box.
    void SetupLayout(Ui::CLayout* layout) override
    {
        layout->BeginColumn(3, 0, 1);
        layout->AddFrame(PAD_HEADER, 3, 0, 1);
        layout->AddSpacer(PAD_GAP, 1, 0);
        for (const uint32_t* r : {s_rowEnable, s_rowSpeed})
        {
            layout->BeginRow(3, 0, 1);
            layout->AddFrame(r[0], 0, 1, 1)->SetDims({PAD_LABEL_WIDTH, 0}, Ui::CLayout::DIMS_TYPE_EXACT);
            layout->AddFrame(r[1], 3, 1, 1);
            layout->EndGroup();
        }
        layout->BeginRow(3, 0, 1);
        // An empty stretch as wide as the labels, so the speed text starts where the controls
        // above it do.
        layout->AddSpacer(PAD_LABEL_WIDTH, 0, 1);
        layout->AddFrame(PAD_SPEED_TEXT, 0, 1, 1)->SetDims({PAD_SPEED_WIDTH, 0}, Ui::CLayout::DIMS_TYPE_EXACT);
        layout->AddFrame(PAD_SLIDER, 3, 1, 1);
        layout->EndGroup();
        layout->AddSpacer(PAD_GAP, 1, 0);
        layout->AddFrame(PAD_ADVANCED, 3, 0, 1);
        layout->EndGroup();
    }

    bool OnMessage(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t* result)
    {
        if (hdr.msgId == FRAME_MSG_TIMER)
        {
            Relayout();
            return false;
        }
        if (hdr.msgId != FRAME_MSG_NOTIFY)
            return false;
        OnNotify(*(const FrameNotifyMsg*)wparam);
        *result = 0;
        return true;
    }

private:
    // Label code first, control code second, as SetupLayout reads them.
    static constexpr uint32_t s_rowEnable[2] = {PAD_ENABLE_LABEL, PAD_ENABLE};
    static constexpr uint32_t s_rowSpeed[2] = {PAD_SPEED_LABEL, PAD_PRESETS};

    void Label(uint32_t code, uint32_t text)
    {
        if (const unsigned label = OptText(m_frameId, code, text, 0, nullptr))
            FrameSendMsg(label, CTLTEXT_MSG_SET_COLOR, OPT_LABEL_COLOR, 0);
    }

    // Shows which preset the speed equals; passing 0 means the slider's current position. The
    // match must be exact: with presets 50, 100 and 200, a speed of 100 selects index 1 and 120
    // selects PAD_CUSTOM.
    void SelectPreset(uint32_t v)
    {
        if (!v)
            v = (uint32_t)OptGetSlider(m_frameId, PAD_SLIDER);
        uint32_t index = PAD_CUSTOM;
        for (uint32_t i = 0; i < 3; ++i)
            if (IPreset(i) == v)
            {
                index = i;
                break;
            }
        OptSelectIndex(m_frameId, PAD_PRESETS, index);
    }

    // Changes the text alone and stores nothing, so it also serves while the slider is still
    // moving. A speed of 1.5 is shown as 1.50.
    void ShowSpeed(uint32_t v)
    {
        char16_t literal[32];
        char narrow[32];
        snprintf(narrow, sizeof(narrow), "%2.2f", (double)UiGamepadSpeedFromPref(v));
        unsigned i = 0;
        // The number is formatted as narrow characters and widened one by one. Stopping at 31
        // leaves room for the terminator.
        for (; narrow[i] && i + 1 < 32; ++i)
            literal[i] = (char16_t)narrow[i];
        literal[i] = 0;
        if (const unsigned text = FrameGetChild(m_frameId, PAD_SPEED_TEXT))
            CtlTextSetCodedText(text, TextEncodeStringArgs(8, TEXT_PARAM_LITERAL_FIRST, literal, 0));
    }

    // Saves the speed, shows it and applies it to the stick. The caller brings the preset list and
    // slider into line.
    void Store(uint32_t v)
    {
        PrefSetValue(VALUE_CURSOR_SPEED, v);
        ShowSpeed(v);
        FrameGamepadSetStickParams(UiGamepadSpeedFromPref(v), 0);
    }

    void OnNotify(const FrameNotifyMsg& n)
    {
        // The limit takes in the codes 0 to 7, which are all the children of this page.
        if (n.childCode < PAD_ADVANCED + 1 && n.notifyId == OPT_NOTIFY_RELAYOUT)
        {
            RequestRelayout();
            return;
        }
        switch (n.childCode)
        {
            case PAD_ENABLE:
                if (n.notifyId == OPT_NOTIFY_SELECT)
                {
                    // Item 1 is the enabled choice, matching the index OnCreate selects; the mode
                    // changes at once and the flag keeps it.
                    FrameGamepadSetMode(n.wparam == 1);
                    PrefSetFlag(FLAG_ENABLE_GAMEPAD, n.wparam == 1);
                }
                break;
            case PAD_PRESETS:
                // The custom entry has no speed of its own, so choosing it leaves the slider and
                // the stored speed as they are.
                if (n.notifyId == OPT_NOTIFY_SELECT && n.wparam < PAD_CUSTOM)
                {
                    const uint32_t v = IPreset((unsigned)n.wparam);
                    OptSetSlider(m_frameId, PAD_SLIDER, (int32_t)v, (int32_t)IPreset(0), (int32_t)IPreset(2));
                    Store(v);
                }
                break;
            case PAD_SLIDER:
                if (n.notifyId == OPT_NOTIFY_CHECKED || n.notifyId == OPT_NOTIFY_UNCHECKED)
                {
                    const uint32_t v = (uint32_t)n.wparam;
                    SelectPreset(v);
                    // Both ids update the preset list and the text, but just OPT_NOTIFY_UNCHECKED
                    // saves the speed and applies it to the stick.
                    if (n.notifyId == OPT_NOTIFY_UNCHECKED)
                        Store(v);
                    else
                        ShowSpeed(v);
                }
                break;
            case PAD_ADVANCED:
                if (n.notifyId == OPT_NOTIFY_CHECKED || n.notifyId == OPT_NOTIFY_UNCHECKED)
                    PrefSetFlag(FLAG_ADVANCED_TARGETING, n.notifyId == OPT_NOTIFY_CHECKED);
                break;
            default:
                break;
        }
    }
};

} // namespace optgeneral


// Plain entry point for the general page; the FrameProc it calls is inherited from COptPage.
uintptr_t DlgOptGeneralProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    using namespace optgeneral;
    return CGeneral::FrameProc(hdr, wparam, lparam);
}

// The same for the gamepad page, which shares no state with the general one.
uintptr_t DlgOptGamepadProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    using namespace optgeneral;
    return CGamepad::FrameProc(hdr, wparam, lparam);
}
