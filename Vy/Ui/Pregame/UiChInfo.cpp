// The character info panel.
#include "Vy/Ui/Pregame/UiChInfo.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Str.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Frame/FrameText.h"
#include "Engine/Text/Text.h"
#include "Net/Gc/NetGameClient.h"
#include "Vy/Char/CharData.h"
#include "Vy/Const/ConstChar.h"
#include "Vy/Const/ConstMission.h"
#include "Vy/Const/ConstStore.h"
#include "Vy/Ui/Controls/UiCtl.h"
#include "Vy/Ui/Controls/UiCtlGame.h"
#include "Vy/Ui/Pregame/UiChSelect.h"
#include "Vy/Ui/UiChSummary.h"
#include "Vy/Ui/UiCtlInstance.h"

#include <algorithm>

namespace
{

// Longest name kept, without its terminator; m_name has one element more.
constexpr unsigned INFO_NAME_CHARS = 20;
constexpr uint32_t TEXT_NAME = 8;
constexpr uint32_t TEXT_INVALID = 460;
constexpr uint32_t TEXT_LEVEL = 458;
constexpr uint32_t TEXT_HALL = 511;
constexpr uint32_t TEXT_LOCATION = 455;
constexpr uint32_t TEXT_PVE = 456;
constexpr uint32_t TEXT_PVP = 457;
constexpr uint32_t TEXT_TWO_PROFESSIONS = 767;
constexpr uint32_t TEXT_NO_PROFESSION = 3;
// Exclusive upper bound of the mission ids looked up here; id 0 counts as no mission.
constexpr uint32_t MISSION_COUNT = 877;
constexpr unsigned FIELD_PROFESSION = 3;
constexpr unsigned FIELD_SEX = 6;
constexpr uint32_t TEXT_FORM_SEX = 10;   // the form of one sex (field 6 set)
constexpr uint32_t TEXT_FORM_OTHER = 11; // and of the other
constexpr int32_t NAME_TEXT_STYLE = 8;
constexpr float INFO_MARGIN = 15;
constexpr float INFO_MIN_WIDTH = 256;
constexpr float INFO_MIN_HEIGHT = 140;
// A line: at the left margin, against the top of what is left, taking its height off it.
constexpr uint32_t INFO_LINE_PLACE = FRAME_MARGIN_X0 | FRAME_MARGIN_Y1 | FRAME_MARGIN_CONSUME_Y;

// Stacked from the top in this order.
constexpr uint32_t STACKED[] = {UI_CH_INFO_CHILD_NAME,  UI_CH_INFO_CHILD_PROFESSIONS, UI_CH_INFO_CHILD_PVP,
                                UI_CH_INFO_CHILD_CHAPTER, UI_CH_INFO_CHILD_LEVEL,    UI_CH_INFO_CHILD_LOCATION,
                                UI_CH_INFO_CHILD_INVALID};

// Created in this order.
constexpr uint32_t TEXT_CHILDREN[] = {UI_CH_INFO_CHILD_NAME,    UI_CH_INFO_CHILD_PROFESSIONS, UI_CH_INFO_CHILD_PVP,
                                      UI_CH_INFO_CHILD_CHAPTER, UI_CH_INFO_CHILD_LEVEL,       UI_CH_INFO_CHILD_LOCATION,
                                      UI_CH_INFO_CHILD_INVALID};

// The badges: the mode icons of the summary's two badge bits (icon 0 for bit 0, icon 3 for bit 1).
constexpr uint32_t BADGE_CHILDREN[UI_MODE_ICONS] = {UI_CH_INFO_CHILD_BADGE, UI_CH_INFO_CHILD_BADGE + 1,
                                                    UI_CH_INFO_CHILD_BADGE + 2, UI_CH_INFO_CHILD_BADGE + 3};

// Show is the only method that changes the state after construction: it reads the character, fills
// the members and sets or hides each line. OnControlMsg answers from those members without reading
// the record again, and layout and measure both go through Stack, which looks at which lines are
// shown.
class CUiChInfo : public UiCtlInstance
{
public:
    void OnFrameCreate(uintptr_t createParam) override
    {
        for (uint32_t code : TEXT_CHILDREN)
        {
            const unsigned child =
                FrameCreate(m_frameId, code == UI_CH_INFO_CHILD_INVALID ? 0 : 0x300, code, UiCtlTextFrameProc, 0, nullptr);
            if (code == UI_CH_INFO_CHILD_NAME)
                FrameSetTextStyle(child, NAME_TEXT_STYLE);
        }
        // The badges start with UI_MODE_ICONS, one past the last icon index, the same value Show
        // sends to a badge that has no icon.
        for (uint32_t code : BADGE_CHILDREN)
            FrameCreate(m_frameId, 0, code, UiCtlModeIconFrameProc, UI_MODE_ICONS, nullptr);
        // This comes after all the children are created because Show writes to them. Without a
        // name the queries answer from the member initialisers: chapter -1, both professions 11,
        // not PvP and not valid.
        if (createParam)
            Show((const char16_t*)createParam);
    }

    bool OnControlMsg(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam, uintptr_t* result)
    {
        *result = 1;
        if (hdr.msgId == UI_CH_INFO_MSG_SHOW)
        {
            Show((const char16_t*)wparam);
            return true;
        }
        // Relies on the query ids being consecutive from 84 to 88. A new query outside that range
        // would be turned away here with result 0.
        if (hdr.msgId < UI_CH_INFO_MSG_CHAPTER || hdr.msgId > UI_CH_INFO_MSG_VALID)
        {
            *result = 0;
            return false;
        }
        ASSERT_TEXT(lparam, "lparam");
        uint32_t& out = *(uint32_t*)lparam;
        switch (hdr.msgId)
        {
            case UI_CH_INFO_MSG_CHAPTER:
                // The invalid chapter -1 is stored as 0xFFFFFFFF, so the caller must read the
                // value as a signed 32-bit integer to see -1.
                out = (uint32_t)m_chapter;
                break;
            case UI_CH_INFO_MSG_PVP:
                out = m_flags & 1;
                break;
            case UI_CH_INFO_MSG_PROF_PRIMARY:
                out = m_profPrimary;
                break;
            case UI_CH_INFO_MSG_PROF_SECONDARY:
                out = m_profSecondary;
                break;
            default:
                // Only UI_CH_INFO_MSG_VALID can get here, as the range test has removed other ids;
                // bit 1 of m_flags is set for a decoded summary.
                out = (m_flags >> 1) & 1;
                break;
        }
        return true;
    }

    void OnFrameLayout(const FrameMsgLayout& layout) override
    {
        if (layout.clientWidth <= 0 || layout.clientHeight <= 0)
            return;
        Rect margins = {INFO_MARGIN, 0, layout.clientWidth, layout.clientHeight};
        Vec2 occupied = {0, 0};
        // Lines are placed first because the badges are positioned from where the name ended up.
        const FrameMarginsParams name = Stack(&margins, &occupied, true);
        // The shown badges in a row right of the name, squares of its line's height and a unit,
        // centred on its line.
        const float unit = FrameGetTextHeight(m_frameId) / 2;
        const float side = name.resultHeight + unit;
        float x = name.resultX + name.resultWidth + unit;
        for (unsigned i = 0; i < UI_MODE_ICONS; ++i)
        {
            // A badge that is not set takes no room, since x advances only past set ones: with
            // m_badges = 8, badge 3 stands first, directly after the name.
            if (!(m_badges & (1u << i)))
                continue;
            FrameSetRectAnchored(FrameGetChild(m_frameId, BADGE_CHILDREN[i]),
                                 {x, name.resultY + (name.resultHeight - side) / 2}, {side, side},
                                 FRAME_PLACE_X0 | FRAME_PLACE_Y0);
            x += side;
        }
    }

    void OnFrameMeasure(FrameMsgMeasure* msg) override
    {
        // An available width of 15 or less would leave no room beside the margin, so the minimum
        // width is used instead; a height of zero or less is taken as unlimited.
        const float width = msg->availableWidth > INFO_MARGIN ? msg->availableWidth : INFO_MIN_WIDTH;
        const float height = msg->availableHeight > 0 ? msg->availableHeight : 100000;
        Rect margins = {INFO_MARGIN, 0, width, height};
        Vec2 occupied = {0, 0};
        Stack(&margins, &occupied, false);
        // The left margin is added to the occupied width before the minimum applies: 300 gives
        // 315, while 200 gives 215 and is raised to 256.
        msg->result = {std::max(occupied.x + INFO_MARGIN, INFO_MIN_WIDTH), std::max(occupied.y, INFO_MIN_HEIGHT)};
    }

private:
    // The shown lines one under another from the top, half a line apart; answers where the name
    // went.
    FrameMarginsParams Stack(Rect* margins, Vec2* occupied, bool move)
    {
        // Stays all zero if the name line is missing or hidden.
        FrameMarginsParams name = {};
        const float unit = FrameGetTextHeight(m_frameId) / 2;
        bool first = true;
        for (uint32_t code : STACKED)
        {
            const unsigned child = FrameGetChild(m_frameId, code);
            // A hidden line is passed over before the gap is taken, so it leaves no empty space in
            // the stack.
            if (!child || !FrameIsShown(child))
                continue;
            // The gap goes in front of each line but the first, so three shown lines have two gaps
            // and none trails after the last.
            if (!first)
                FrameShrinkMargins(unit, FRAME_MARGIN_Y1, margins, occupied);
            first = false;
            // Both branches use the same placement flags and the same margins, which keeps the
            // measured size in step with the later layout. Only the measuring branch adds the
            // child to occupied.
            FrameMarginsParams placed = {};
            if (move)
                FramePlaceInMargins(child, INFO_LINE_PLACE, margins, &placed);
            else
                FrameMeasureInMargins(child, INFO_LINE_PLACE, margins, occupied, &placed);
            if (code == UI_CH_INFO_CHILD_NAME)
                name = placed;
        }
        return name;
    }

    // A null text hides the line and leaves its old text in place; any other text shows it.
    // Callers therefore pass null for a line that does not apply to the character.
    void Text(uint32_t code, const uint16_t* coded)
    {
        const unsigned child = FrameGetChild(m_frameId, code);
        FrameShow(child, coded != nullptr);
        if (coded)
            CtlTextSetCodedText(child, coded);
    }

    // Switches the panel to another character; a null name leaves everything as it was. Each path
    // sets all the members and the visibility of every line, so nothing of the previous character
    // remains.
    void Show(const char16_t* name)
    {
        if (!name)
            return;
        // Which lines show changes with the character: stack them again.
        FrameRequestLayout(m_frameId);
        StrCopy(m_name, name, INFO_NAME_CHARS + 1);
        NetCharacter record;
        UiChSelectGetNet()->getCharacterByName(m_name, &record);
        UiChSummary summary;
        bool invalid = false;
        // The size is tested first: the decoder runs only when the stated byte count fits in
        // record.data. A summary that decodes but sets the invalid flag is refused too.
        const bool valid = record.dataBytes <= sizeof(record.data) &&
                           UiChSummaryDecode(&summary, record.dataBytes, record.data, &invalid) && !invalid;
        Text(UI_CH_INFO_CHILD_NAME, TextEncodeStringArgs(TEXT_NAME, TEXT_PARAM_LITERAL_FIRST, UiChShownName(m_name), 0));
        // The lines that speak of the character take its sex's grammatical form.
        const uint32_t form =
            valid && CharDataAppearanceGet(FIELD_SEX, summary.appearance) ? TEXT_FORM_SEX : TEXT_FORM_OTHER;
        const auto formed = [form](const uint16_t* coded) { return TextConcatEncoded(coded, form); };
        if (!valid)
        {
            m_chapter = -1;
            m_profPrimary = m_profSecondary = UI_CH_INFO_NONE;
            m_flags = 0;
            m_badges = 0;
            // The loop also hides the invalid-summary line, so that line has to be set after it.
            for (uint32_t code : TEXT_CHILDREN)
                if (code != UI_CH_INFO_CHILD_NAME)
                    Text(code, nullptr);
            for (uint32_t code : BADGE_CHILDREN)
                FrameShow(FrameGetChild(m_frameId, code), false);
            Text(UI_CH_INFO_CHILD_INVALID, formed(TextEncodeString(TEXT_INVALID)));
            return;
        }
        m_chapter = (int32_t)summary.chapter;
        m_profPrimary = CharDataAppearanceGet(FIELD_PROFESSION, summary.appearance);
        m_profSecondary = summary.profSecondary;
        // Bit 0 is PvP, bit 1 valid and bit 2 visFlag3: a PvP character without visFlag3 gives 3,
        // a PvE one with it gives 6.
        m_flags = 2 + (summary.isPvp ? 1 : 0) + 4 * (summary.visFlag3 ? 1 : 0);
        // Each bit's position is the badge's index, so badge1 sets 8 for icon 3, and both together
        // give 9.
        m_badges = (summary.badge0 ? 1u : 0u) | (summary.badge1 ? 8u : 0u);
        for (unsigned i = 0; i < UI_MODE_ICONS; ++i)
        {
            const unsigned badge = FrameGetChild(m_frameId, BADGE_CHILDREN[i]);
            const bool set = (m_badges >> i) & 1;
            // All four badge frames are shown, even those without an icon; layout positions only
            // the set ones.
            FrameShow(badge, true);
            FrameSendMsg(badge, 84, set ? i : UI_MODE_ICONS, 0);
            FrameSendMsg(badge, 85, set, 0);
        }
        const UiChInfoTexts texts = UiChInfoTextsFor(summary);
        // An earlier character may have left this line showing.
        Text(UI_CH_INFO_CHILD_INVALID, nullptr);
        // UiChInfoTextsFor gives only text ids, so the row is looked up again here for the
        // mission's name, under the same bounds.
        const ConstMissionClientData* mission =
            summary.mission && summary.mission < MISSION_COUNT ? ConstMissionGetClientData(summary.mission) : nullptr;
        Text(UI_CH_INFO_CHILD_LOCATION,
             texts.location == TEXT_HALL ? TextEncodeString(TEXT_HALL)
             : texts.location && mission
                 ? TextEncodeStringArgs(TEXT_LOCATION, TEXT_PARAM_CODED_FIRST, TextEncodeString(mission->name), 0)
                 : nullptr);
        Text(UI_CH_INFO_CHILD_PVP,
             summary.isPvp ? TextEncodeString(texts.mode) : formed(TextEncodeString(texts.mode)));
        Text(UI_CH_INFO_CHILD_CHAPTER, texts.chapter ? formed(TextEncodeString(texts.chapter)) : nullptr);
        Text(UI_CH_INFO_CHILD_LEVEL,
             formed(TextEncodeStringArgs(TEXT_LEVEL, TEXT_PARAM_NUMBER_FIRST, summary.level, 0)));
        // A primary above 10 is read as 0 for the name lookup, as in UiChInfoTextsFor;
        // m_profPrimary keeps the raw value for the query.
        const unsigned p = m_profPrimary <= 10 ? m_profPrimary : 0;
        Text(UI_CH_INFO_CHILD_PROFESSIONS,
             texts.professions == TEXT_TWO_PROFESSIONS
                 ? TextEncodeStringArgs(TEXT_TWO_PROFESSIONS, TEXT_PARAM_CODED_FIRST,
                                        TextEncodeString(ConstCharGetProfessionName(p)), TEXT_PARAM_CODED_FIRST + 1,
                                        TextEncodeString(ConstCharGetProfessionName(summary.profSecondary)), 0)
                 : TextEncodeString(texts.professions));
    }

    char16_t m_name[INFO_NAME_CHARS + 1] = {};
    int32_t m_chapter = -1;
    uint32_t m_flags = 0;
    uint32_t m_badges = 0; // bit i: badge i shows
    uint32_t m_profPrimary = UI_CH_INFO_NONE;
    uint32_t m_profSecondary = UI_CH_INFO_NONE;
};

} // namespace

// Chooses text ids only and touches no frame. A hall id takes precedence over the mission; mission
// 0, 877 or above, or one without a name leaves location 0, which hides the line.
UiChInfoTexts UiChInfoTextsFor(const UiChSummary& summary)
{
    UiChInfoTexts texts = {};
    if (UiChSummaryHasHallId(summary))
        texts.location = TEXT_HALL;
    else if (summary.mission && summary.mission < MISSION_COUNT)
        if (const ConstMissionClientData* row = ConstMissionGetClientData(summary.mission))
            texts.location = row->name ? TEXT_LOCATION : 0;
    texts.mode = summary.isPvp ? TEXT_PVP : TEXT_PVE;
    if (!summary.isPvp && summary.chapter >= 1 && summary.chapter <= 5)
        texts.chapter = ConstChapterGetNameTextId(summary.chapter);
    const uint32_t primary = CharDataAppearanceGet(FIELD_PROFESSION, summary.appearance);
    const unsigned p = primary <= 10 ? primary : 0;
    // The secondary profession alone decides the two-name form. Primary 4 with secondary 2 gives
    // 767, primary 4 with secondary 0 gives the name of 4, and primary 0 or above 10 with
    // secondary 0 gives 3.
    if (summary.profSecondary >= 1 && summary.profSecondary <= 10)
        texts.professions = TEXT_TWO_PROFESSIONS;
    else
        texts.professions = p == 0 ? TEXT_NO_PROFESSION : ConstCharGetProfessionName(p);
    return texts;
}

uintptr_t UiChInfoProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return UiCtlInstance::FrameProc<CUiChInfo>(hdr, wparam, lparam);
}
