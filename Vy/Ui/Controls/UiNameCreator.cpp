// The name entry control and its rule lines.
#include "Vy/Ui/Controls/UiNameCreator.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Str.h"
#include "Engine/Controls/Ctl.h"
#include "Base/Rtl/Handle.h"
#include "Engine/Controls/CtlEdit.h"
#include "Engine/Controls/CtlImage.h"
#include "Engine/Controls/CtlList.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Frame/FrameImageList.h"
#include "Engine/Frame/FrameInput.h"
#include "Engine/Frame/FrameText.h"
#include "Engine/Gr/Img/ImgFmt.h"
#include "Engine/Text/Text.h"
#include "Net/Gc/NetGameClient.h"
#include "Net/Gm/GmName.h"
#include "Vy/Ui/Controls/UiCtl.h"
#include "Vy/Ui/Ui.h"
#include "Vy/Ui/UiCtlInstance.h"
#include "Vy/Ui/UiDraw.h"

#include <algorithm>

namespace
{

// Runs the name entry control and its rule lines. A new mode goes through Refresh, which rebuilds
// the rule lines, sets the hint and then validates; a keystroke goes straight to Validate.
// Validate passes the text to UiNameCheck and spreads the verdict over the edit field's marks, the
// status line, the rule lines and the stored validity, after which the parent is notified. The
// free functions turn modes, creator types and rule flags into text ids and check numbers without
// touching a frame. ShowRules stores the current mode, so it has to run before the steps that read
// it.
constexpr uint32_t NO_TEXT = 3;
constexpr uint32_t MODE_LABEL_TEXT = 1165;
constexpr uint32_t MODES_STYLES = 0x300;
constexpr uint32_t EDIT_STYLES = 0x92E300;
constexpr uint32_t EDIT_STYLES_TAG = 0x922300;
constexpr uint32_t DROP_LIST_MSG_SELECT = 95;
constexpr uint32_t NOTIFY_CHANGED = 7;
constexpr float EDIT_WIDTH = 250;
constexpr uint32_t RULE_MSG_SET_MODE = 84;
constexpr uint32_t RULE_MSG_SET_SATISFIED = 85;
constexpr uint32_t RULE_CHILD_IMAGE = 0;
constexpr uint32_t RULE_CHILD_TEXT = 1;
constexpr float RULE_IMAGE_GAP = 4;

// Ties rule flags to the check number that picks a rule line's child code and its text.
struct IRuleGroup
{
    // One set bit is enough to show the line; 0x30 puts two flags behind the single check 2.
    uint32_t flags;
    unsigned check;
};
// The order rule lines are listed in.
constexpr IRuleGroup RULE_GROUPS[] = {{0x1, 0}, {0x2, 1}, {0x4, 3}, {0x8, 4}, {0x40, 5}, {0x30, 2}};

struct ITextPair
{
    uint32_t violated;
    uint32_t satisfied;
};

// Indexed by naming mode; each pair holds the wording for a broken rule first, then for a kept
// one.
constexpr ITextPair RULE_TEXT_SCRIPT[NAME_MODES] = {
    {1193, 1194}, {1195, 1196}, {1197, 1198}, {1199, 1200}, {1201, 1202}};
constexpr ITextPair RULE_TEXT_SCRIPT_TAG = {1203, 1204};
// Mode 2 has no native-script rule.
constexpr ITextPair RULE_TEXT_NATIVE[NAME_MODES] = {
    {18430, 18431}, {1185, 1186}, {NO_TEXT, NO_TEXT}, {1187, 1188}, {1189, 1190}};

void IGetLengths(unsigned creatorType, uint32_t mode, unsigned* minChars, unsigned* maxChars)
{
    switch (creatorType)
    {
        case 0: GmNameGetLengths(mode, minChars, maxChars); break;
        case 1: GmNameGetLengthsLong(mode, minChars, maxChars); break;
        // Creator type 2, the tags, lands here; the callers assert that no higher type gets this
        // far.
        default: GmNameGetTagLengths(mode, minChars, maxChars); break;
    }
}

const unsigned* IGetModes(unsigned creatorType, unsigned* count)
{
    const int territory = (int)NetGameClientGetAccountTerritory();
    const unsigned* modes = creatorType == 2 ? GmNameGetTagModes(territory, count)
                                             : GmNameGetModes(territory, count);
    ASSERT_TEXT(modes, "nameModes");
    // Tags must have exactly one mode and character names one or two. OnFrameCreate relies on at
    // least one, as it selects the first item.
    ASSERT_TEXT(*count && *count <= (creatorType == 2 ? 1u : 2u), "nameModeCount");
    return modes;
}

// The tick and the cross of the rule lines, shared by every line while one exists.
HFrameImageList s_ruleImages;

// One naming rule: the tick or the cross, then the rule's text in the mode's wording.
class CUiNameRule : public UiCtlInstance
{
public:
    bool OnControlMsg(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t* result)
    {
        *result = 0;
        switch (hdr.msgId)
        {
            case RULE_MSG_SET_MODE:
                // NAME_MODES itself is let through because it equals UI_NAME_MODE_NONE, for which
                // the line shows NO_TEXT.
                ASSERT_TEXT(wparam <= NAME_MODES, "nameMode <= NAME_MODES");
                m_mode = (uint32_t)wparam;
                ShowText();
                return true;
            case RULE_MSG_SET_SATISFIED:
                m_satisfied = wparam != 0;
                // The image child is created without an image record when there is no list, so it
                // is left alone in that case.
                if (const unsigned image = FrameGetChild(m_frameId, RULE_CHILD_IMAGE); image && s_ruleImages)
                    FrameSendMsg(image, 86, m_satisfied ? UI_NAME_RULE_IMAGE_SATISFIED : UI_NAME_RULE_IMAGE_VIOLATED, 0);
                ShowText();
                return true;
            default:
                return false;
        }
    }

    void OnFrameCreate(uintptr_t createParam) override
    {
        ASSERT_TEXT(createParam, "msg.createParam");
        const UiNameRuleParam& param = *(const UiNameRuleParam*)createParam;
        // The values are copied because the parameter is a local of the creating loop in ShowRules
        // and is gone after that pass.
        m_check = param.ruleCheck;
        m_creatorType = param.creatorType;
        ASSERT_TEXT(m_creatorType < NAME_CREATOR_TYPES, "m_creatorType < NAME_CREATOR_TYPES");
        ASSERT_TEXT(m_check < RULE_CHECKS, "m_rulesCheck < RULE_CHECKS");
        // Starting with the cross agrees with m_satisfied, which is false until the first verdict
        // arrives.
        const CtlImageListRec image = {s_ruleImages, UI_NAME_RULE_IMAGE_VIOLATED};
        FrameCreate(m_frameId, 0, RULE_CHILD_IMAGE, CtlImageListProc, s_ruleImages ? (uintptr_t)&image : 0,
                    nullptr);
        FrameCreate(m_frameId, 0, RULE_CHILD_TEXT, CtlTextProc, 0, nullptr);
        // No mode has been sent yet, so this shows NO_TEXT; RULE_MSG_SET_MODE brings the real
        // wording.
        ShowText();
    }

    // Layout and measuring share SideBySide, so the height reported is the height that gets used.
    void OnFrameLayout(const FrameMsgLayout& layout) override { SideBySide(layout.clientWidth, true); }

    void OnFrameMeasure(FrameMsgMeasure* msg) override
    {
        msg->result = {msg->availableWidth, SideBySide(msg->availableWidth, false)};
    }

private:
    void ShowText()
    {
        const unsigned text = FrameGetChild(m_frameId, RULE_CHILD_TEXT);
        if (!text)
            return;
        unsigned minChars = 0, maxChars = 0;
        // Without a mode there are no lengths to ask for, and both stay 0.
        if (m_mode < NAME_MODES)
            IGetLengths(m_creatorType, m_mode, &minChars, &maxChars);
        // Only the two length rules carry a number. With lengths of 3 to 12, check 0 would show 12
        // and check 1 would show 3; other checks pass 0.
        const unsigned parameter = m_check == 0 ? maxChars : m_check == 1 ? minChars : 0;
        CtlTextSetCodedText(text, TextEncodeStringArgs(UiNameRuleTextId(m_check, m_creatorType, m_mode, m_satisfied),
                                                       TEXT_PARAM_NUMBER_FIRST, parameter, 0));
    }

    // The image a text line high at the left, the text beside it; the line's height.
    float SideBySide(float width, bool place)
    {
        const float side = FrameGetTextHeight(m_frameId);
        // The image is as wide as a text line is high. With a text height of 16 and a width of 200
        // the text starts at 20 and gets 180; the max calls below keep a very narrow line from
        // giving a negative width.
        const float textX = side + RULE_IMAGE_GAP;
        float height = side;
        if (const unsigned text = FrameGetChild(m_frameId, RULE_CHILD_TEXT))
        {
            // 10000 is a height with no practical limit, so the text reports what it needs at this
            // width.
            const Vec2 size = FrameMeasure(text, {std::max(0.0f, width - textX), 10000});
            // A line is never lower than its image, even with an empty or missing text.
            height = std::max(height, size.y);
            if (place)
                FrameSetRect(text, {textX, 0}, {std::max(0.0f, width - textX), size.y});
        }
        if (const unsigned image = FrameGetChild(m_frameId, RULE_CHILD_IMAGE); image && place)
            FrameSetRect(image, {0, height - side}, {side, side});
        return height;
    }

    unsigned m_check = 0;
    unsigned m_creatorType = 0;
    uint32_t m_mode = UI_NAME_MODE_NONE;
    bool m_satisfied = false;
};

// Holds no copy of the name: the edit child owns the text and it is read afresh when needed. Kept
// here are the creator type, the mode ShowRules last used and the outcome of the last Validate.
class CUiNameCreator : public UiCtlInstance
{
public:
    bool OnControlMsg(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam, uintptr_t* result)
    {
        const unsigned edit = FrameGetChild(m_frameId, UI_NAME_CHILD_EDIT);
        switch (hdr.msgId)
        {
            case UI_NAME_MSG_GET_NAME:
                ASSERT_TEXT(lparam, "dest");
                // Ending the buffer first gives an empty string even when the edit child is
                // missing. A capacity of 0 writes nothing.
                if (wparam)
                    ((char16_t*)lparam)[0] = 0;
                if (edit && wparam)
                    CtlEditGetText(edit, (char16_t*)lparam, (unsigned)wparam);
                break;
            case UI_NAME_MSG_GET_LENGTH:
            {
                ASSERT_TEXT(lparam, "textLen");
                char16_t name[UI_NAME_MAX_CHARS + 1];
                // The name is read into a buffer of 33 characters, so the length reported is at
                // most 32.
                ReadName(name);
                *(uint32_t*)lparam = StrLen(name);
                break;
            }
            // Answers from the last Validate and checks nothing itself.
            case UI_NAME_MSG_IS_VALID:
                ASSERT_TEXT(lparam, "nameIsValid");
                *(uint32_t*)lparam = m_nameIsValid ? 1 : 0;
                break;
            case UI_NAME_MSG_RELEASE_FOCUS:
                // Focus is dropped only if the edit field holds it, so that another frame's focus
                // is not taken away.
                if (edit && FrameHasFocus(edit))
                    FrameSetFocus(0);
                break;
            default:
                return false;
        }
        *result = 0;
        return true;
    }

    void OnFrameCreate(uintptr_t createParam) override
    {
        // The parameter is the creator type itself, not a pointer as it is for the rule lines.
        m_creatorType = (unsigned)createParam;
        ASSERT_TEXT(m_creatorType < NAME_CREATOR_TYPES, "m_creatorType < NAME_CREATOR_TYPES");
        const unsigned modes = FrameCreate(m_frameId, MODES_STYLES, UI_NAME_CHILD_MODES,
                                           UiCtlDropListFrameProc, 0, nullptr);
        FrameCreate(m_frameId, m_creatorType == 2 ? EDIT_STYLES_TAG : EDIT_STYLES,
                    UI_NAME_CHILD_EDIT, UiCtlEditFrameProc, 0, nullptr);
        FrameCreate(m_frameId, 0, UI_NAME_CHILD_HINT, CtlTextProc,
                    (uintptr_t)TextEncodeString(1), nullptr);
        const unsigned label = FrameCreate(m_frameId, 0, UI_NAME_CHILD_MODE_LABEL, CtlTextProc,
                                           (uintptr_t)TextEncodeString(MODE_LABEL_TEXT), nullptr);
        FrameCreate(m_frameId, 0, UI_NAME_CHILD_STATUS, CtlTextMlProc, 0, nullptr);
        unsigned count = 0;
        const unsigned* list = IGetModes(m_creatorType, &count);
        // Each item carries its mode as its value, because the position in the list need not equal
        // the mode. Mode() reads that value back.
        for (unsigned i = 0; i < count; ++i)
            CtlDropListAddItem(modes, TextEncodeString(UiNameModeTextId(list[i])), list[i]);
        // Must come before Refresh: without a selection Mode() returns UI_NAME_MODE_NONE, and no
        // rule lines would be made.
        FrameSendMsg(modes, DROP_LIST_MSG_SELECT, 0, 0);
        // A single mode leaves nothing to choose. The hidden list still holds the selection that
        // Mode() reads.
        if (count < 2)
        {
            FrameShow(modes, false);
            FrameShow(label, false);
        }
        // Comes last because it fills in the hint, status and edit children created above.
        Refresh();
    }

    void OnFrameEnable(bool enabled) override
    {
        // Child codes run from 0 to 10, the five fixed children and then the six possible rule
        // lines; codes without a child are skipped.
        for (uint32_t code = 0; code < CHILD_RULES_CHECK_TERM; ++code)
            if (const unsigned child = FrameGetChild(m_frameId, code))
                FrameEnable(child, enabled);
    }

    void OnFrameNotify(const FrameNotifyMsg& n) override
    {
        if (n.notifyId != NOTIFY_CHANGED)
            return;
        // A new mode changes the rules and the hint as well as the verdict; new text changes only
        // the verdict.
        if (n.childCode == UI_NAME_CHILD_MODES)
            Refresh();
        else if (n.childCode == UI_NAME_CHILD_EDIT)
            Validate();
        else
            return;
        // Sent after the update, so a parent that asks UI_NAME_MSG_IS_VALID while handling it gets
        // the answer for the new name or mode.
        FrameNotifyParent(m_frameId, NOTIFY_CHANGED, 0, 0);
    }

    void OnFrameLayout(const FrameMsgLayout& layout) override { Stack(layout.clientWidth, true); }

    void OnFrameMeasure(FrameMsgMeasure* msg) override
    {
        msg->result = {msg->availableWidth, Stack(msg->availableWidth, false)};
    }

    // The mode comes from the selected item's value; a missing list or no selection (0xFFFFFFFF)
    // gives UI_NAME_MODE_NONE.
    uint32_t Mode() const
    {
        const unsigned modes = FrameGetChild(m_frameId, UI_NAME_CHILD_MODES);
        const uint32_t selection = modes ? CtlDropListGetSelection(modes) : 0xFFFFFFFF;
        if (selection == 0xFFFFFFFF)
            return UI_NAME_MODE_NONE;
        const uint32_t mode = (uint32_t)CtlDropListGetItemValue(modes, selection);
        ASSERT_TEXT(mode < NAME_MODES, "nameMode < NAME_MODES");
        return mode;
    }

private:
    // The order matters: ShowRules stores m_mode for the two calls after it and creates the lines
    // that Validate asserts are there.
    void Refresh()
    {
        ShowRules();
        ShowHint();
        Validate();
    }

    // The buffer must hold UI_NAME_MAX_CHARS + 1 characters, 33 with the terminator. A missing
    // edit child leaves it empty.
    void ReadName(char16_t* name) const
    {
        name[0] = 0;
        if (const unsigned edit = FrameGetChild(m_frameId, UI_NAME_CHILD_EDIT))
            CtlEditGetText(edit, name, UI_NAME_MAX_CHARS + 1);
    }

    void ShowRules()
    {
        // All lines are hidden first, so one that the new mode does not use stays as a hidden
        // child and takes no room in Stack.
        for (unsigned check = 0; check < RULE_CHECKS; ++check)
            if (const unsigned line = FrameGetChild(m_frameId, UI_NAME_CHILD_RULES + check))
                FrameShow(line, false);
        const uint32_t mode = Mode();
        unsigned checks[RULE_CHECKS];
        // Without a mode the rule set is 0, the count is 0 and every line stays hidden.
        const unsigned count = UiNameRuleChecks(UiNameRules(mode, m_creatorType), checks);
        for (unsigned i = 0; i < count; ++i)
        {
            const uint32_t code = UI_NAME_CHILD_RULES + checks[i];
            ASSERT_TEXT(code < CHILD_RULES_CHECK_TERM, "childCode < CHILD_RULES_CHECK_TERM");
            // Lines are recreated so that they stand in this mode's order.
            if (const unsigned old = FrameGetChild(m_frameId, code))
                FrameDestroy(old);
            const UiNameRuleParam param = {checks[i], m_creatorType};
            const unsigned line = FrameCreate(m_frameId, 0, code, UiNameRuleFrameProc, (uintptr_t)&param, nullptr);
            // A fresh line knows no mode, so it needs this before it can show its rule. Its tick
            // or cross follows from Validate.
            FrameSendMsg(line, RULE_MSG_SET_MODE, mode, 0);
        }
        m_mode = mode;
        FrameRequestLayout(m_frameId);
        // The number of lines may have changed this control's own height, so the parent has to lay
        // out again too.
        FrameRequestParentLayout(m_frameId);
    }

    void ShowHint()
    {
        const unsigned hint = FrameGetChild(m_frameId, UI_NAME_CHILD_HINT);
        if (!hint)
            return;
        const uint32_t text = UiNameModeHintTextId(m_mode, m_creatorType);
        const bool show = text != 0;
        // The text is replaced only when there is one; a hint about to be hidden keeps its old
        // wording.
        if (show)
            CtlTextSetCodedText(hint, TextEncodeString(text));
        // Layout is requested here only when the hint appears or disappears.
        if (show != FrameIsShown(hint))
        {
            FrameShow(hint, show);
            FrameRequestLayout(m_frameId);
        }
    }

    void Validate()
    {
        char16_t name[UI_NAME_MAX_CHARS + 1];
        ReadName(name);
        UiNameVerdict verdict;
        UiNameCheck(name, m_mode, m_creatorType, &verdict);
        if (const unsigned edit = FrameGetChild(m_frameId, UI_NAME_CHILD_EDIT))
        {
            // The pair points into the local verdict, so the marks are valid only until this
            // method returns.
            const CtlMsgPair marks = {(uintptr_t)verdict.marks, verdict.length};
            FrameSendMsg(edit, 87, (uintptr_t)&marks, 0);
        }
        if (const unsigned status = FrameGetChild(m_frameId, UI_NAME_CHILD_STATUS))
        {
            const uint32_t text = UiNameStatusTextId(verdict);
            CtlTextMlSetCodedText(status, TextEncodeStringArgs(text, TEXT_PARAM_NUMBER_FIRST,
                                                               verdict.vacantEnglish, 0));
        }
        unsigned checks[RULE_CHECKS];
        // The same mode and creator type as in ShowRules give the same checks, which is why a line
        // must exist for each.
        const unsigned count = UiNameRuleChecks(UiNameRules(m_mode, m_creatorType), checks);
        for (unsigned i = 0; i < count; ++i)
        {
            const unsigned check = checks[i];
            const unsigned line = FrameGetChild(m_frameId, UI_NAME_CHILD_RULES + check);
            ASSERT_TEXT(line, "childFrameId");
            // One failed flag of a group breaks the line: check 2 covers 0x30, so failedRules of
            // 0x20 is enough to show its cross.
            const bool satisfied = !(verdict.failedRules & UiNameRuleCheckFlags(check));
            FrameSendMsg(line, RULE_MSG_SET_SATISFIED, satisfied ? 1 : 0, 0);
        }
        m_nameIsValid = verdict.failedRules == 0;
    }

    // Lays the children out from the top (place) or adds up their heights (measure).
    float Stack(float width, bool place)
    {
        const float h = FrameGetTextHeight(m_frameId);
        float y = 0;
        // Measures one child, places it if asked and moves y past it. A missing or hidden child
        // returns false and leaves y as it was.
        auto put = [&](uint32_t code, float w) {
            const unsigned child = FrameGetChild(m_frameId, code);
            if (!child || !FrameIsShown(child))
                return false;
            const Vec2 size = FrameMeasure(child, {w, 10000});
            if (place)
                FrameSetRect(child, {0, y}, {w, size.y});
            y += size.y;
            return true;
        };
        // The mode list takes part only when its label is shown. With a text height of 16, a label
        // 16 high and a list 24 high, the edit field starts at 16 + 24 + 4 = 44.
        if (put(UI_NAME_CHILD_MODE_LABEL, width))
        {
            put(UI_NAME_CHILD_MODES, width);
            y += h / 4;
        }
        // The field is at most 250 wide and shrinks with a narrower control.
        put(UI_NAME_CHILD_EDIT, std::min(EDIT_WIDTH, width));
        y += h / 2;
        put(UI_NAME_CHILD_STATUS, width);
        const unsigned hint = FrameGetChild(m_frameId, UI_NAME_CHILD_HINT);
        // Tested before put so that the gap above the hint is added only when the hint is there.
        if (hint && FrameIsShown(hint))
        {
            y += h;
            put(UI_NAME_CHILD_HINT, width);
        }
        for (uint32_t code = UI_NAME_CHILD_RULES; code < CHILD_RULES_CHECK_TERM; ++code)
        {
            const unsigned line = FrameGetChild(m_frameId, code);
            if (line && FrameIsShown(line))
            {
                // The half-line gap belongs to a shown rule line; hidden ones add neither gap nor
                // height.
                y += h / 2;
                put(code, width);
            }
        }
        return y;
    }

    unsigned m_creatorType = 0;
    uint32_t m_mode = UI_NAME_MODE_NONE;
    bool m_nameIsValid = false;
};

} // namespace

// Walks the groups and collects the check of each one that shares a bit with the flags. The tag
// set 0x73 gives checks 0, 1, 5 and 2, a count of 4. The array must have room for RULE_CHECKS
// entries.
unsigned UiNameRuleChecks(uint32_t ruleFlags, unsigned checks[RULE_CHECKS])
{
    unsigned count = 0;
    uint32_t consumed = 0;
    for (const IRuleGroup& group : RULE_GROUPS)
    {
        if (!(ruleFlags & group.flags))
            continue;
        // The whole group counts as used even if only one of its bits is set, so 0x10 alone passes
        // the assertion below.
        consumed |= group.flags;
        checks[count++] = group.check;
    }
    // Catches a flag that no group covers, such as 0x80, which would otherwise be a rule without a
    // line.
    ASSERT_TEXT(!(ruleFlags & ~consumed), "consumedNameRuleFlags");
    return count;
}

// The way back from a check number to its flags, for testing a verdict's failed rules: 2 gives
// 0x30 and 5 gives 0x40.
uint32_t UiNameRuleCheckFlags(unsigned ruleCheck)
{
    for (const IRuleGroup& group : RULE_GROUPS)
        if (group.check == ruleCheck)
            return group.flags;
    ASSERT_TEXT(false, "m_rulesCheck < RULE_CHECKS");
    return 0;
}

uint32_t UiNameRuleTextId(unsigned ruleCheck, unsigned creatorType, uint32_t mode, bool satisfied)
{
    ASSERT_TEXT(creatorType < NAME_CREATOR_TYPES, "m_creatorType < NAME_CREATOR_TYPES");
    ASSERT_TEXT(ruleCheck < RULE_CHECKS, "m_rulesCheck < RULE_CHECKS");
    ASSERT_TEXT(mode <= NAME_MODES, "nameMode <= NAME_MODES");
    // Also keeps the mode from indexing past the end of the tables used below.
    if (mode >= NAME_MODES)
        return NO_TEXT;
    ITextPair pair;
    switch (ruleCheck)
    {
        case 0: pair = {1179, 1180}; break;
        case 1: pair = {1181, 1182}; break;
        // Tags have one wording whatever the mode; character names have one per mode.
        case 2: pair = creatorType == 2 ? RULE_TEXT_SCRIPT_TAG : RULE_TEXT_SCRIPT[mode]; break;
        case 3: pair = RULE_TEXT_NATIVE[mode]; break;
        case 4: pair = {1191, 1192}; break;
        default: pair = {1205, 1206}; break;
    }
    return satisfied ? pair.satisfied : pair.violated;
}

uint32_t UiNameModeTextId(uint32_t mode)
{
    ASSERT_TEXT(mode < NAME_MODES, "TEXTSTRS != nameModeTextStr");
    // The mode names have consecutive ids: mode 0 is 1166 and mode 4 is 1170. A new mode would run
    // into 1171, a status text.
    return 1166 + mode;
}

uint32_t UiNameModeHintTextId(uint32_t mode, unsigned creatorType)
{
    // Mode 0, tags and an unknown mode have no hint. Modes 1 to 4 use ids 1175 to 1178.
    if (creatorType == 2 || mode == 0 || mode >= NAME_MODES)
        return 0;
    return 1174 + mode;
}

uint32_t UiNameRules(uint32_t mode, unsigned creatorType)
{
    // An empty rule set makes callers show no rule lines while no mode is known.
    if (mode >= NAME_MODES)
        return 0;
    return creatorType == 2 ? UI_NAME_TAG_RULES : GmNameGetRules(mode);
}

void UiNameCheck(const char16_t* name, uint32_t mode, unsigned creatorType, UiNameVerdict* out)
{
    *out = UiNameVerdict{};
    unsigned length = 0;
    // Counting stops at 32 characters, so anything beyond is neither copied nor checked.
    while (length < UI_NAME_MAX_CHARS && name[length])
        ++length;
    out->length = length;
    // Without a mode only the length is filled in; marks and failed rules keep the zeros set
    // above.
    if (mode >= NAME_MODES)
        return;
    // The cut, terminated copy keeps the validators from reading past the 32 characters counted.
    char16_t entered[UI_NAME_MAX_CHARS + 1];
    MemCopy(entered, name, length * sizeof(char16_t));
    entered[length] = 0;
    char16_t marked[UI_NAME_MAX_CHARS + 1];
    unsigned failed = 0, vacant = 0;
    switch (creatorType)
    {
        case 0: GmNameValidate(marked, entered, UI_NAME_MAX_CHARS + 1, mode, &failed, &vacant); break;
        case 1:
            GmNameValidateLong(marked, entered, UI_NAME_MAX_CHARS + 1, mode, &failed, &vacant);
            break;
        default:
            GmNameValidateTag(marked, entered, UI_NAME_MAX_CHARS + 1, mode, &failed, &vacant);
            break;
    }
    // Guarantees an end to the string even if a validator filled the whole buffer.
    marked[UI_NAME_MAX_CHARS] = 0;
    bool ended = !marked[0];
    for (unsigned i = 0; i < length; ++i)
    {
        // Once the marked copy ends, ended stays set and later characters of it are not read. If
        // "Ab1d" came back as "Ab#", the marks would be 0, 0, 1, 1: the third for the '#', the
        // fourth because the copy had ended.
        ended = ended || !marked[i];
        out->marks[i] = ended || marked[i] == u'#' ? 1 : 0;
    }
    out->failedRules = failed;
    out->vacantEnglish = vacant;
}

uint32_t UiNameStatusTextId(const UiNameVerdict& verdict)
{
    // Too long is tested first, so it hides the message about letters still free.
    if (verdict.failedRules & NAME_RULE_FLAG_MAXIMUM_CHARS)
        return 1173;
    return verdict.vacantEnglish ? 1171 : 1172;
}

uintptr_t UiNameRuleFrameProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    switch (hdr.msgId)
    {
        case FRAME_MSG_CLASS_INIT:
            // The list is made once for the class, before any line uses it; the assertion guards
            // against replacing a live handle.
            ASSERT_TEXT(!s_ruleImages, "!sm_imageList");
            s_ruleImages = UiImageListCreate(UI_NAME_RULE_ART, 0, UI_ART_OP, 0, {32, 32}, {64, 64}, 4);
            break;
        case FRAME_MSG_CLASS_SHUTDOWN:
            ASSERT_TEXT(s_ruleImages, "sm_imageList");
            HandleClose(s_ruleImages);
            // Cleared so that a later class init passes its assertion.
            s_ruleImages = HFrameImageList();
            break;
        default:
            break;
    }
    // The class messages handled above are passed on as well, so the instance code still sees
    // them.
    return UiCtlInstance::FrameProc<CUiNameRule>(hdr, wparam, lparam);
}

uintptr_t UiNameCreatorFrameProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return UiCtlInstance::FrameProc<CUiNameCreator>(hdr, wparam, lparam);
}
