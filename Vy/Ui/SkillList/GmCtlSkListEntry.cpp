// A skill list entry: one copy of a skill as a large or small icon or a detailed row.
#include "Vy/Ui/SkillList/GmCtlSkList.h"
#include "Vy/Ui/SkillList/SkListLocal.h"

#include "Vy/Const/ConstSkill.h"
#include "Vy/Ui/Controls/GmCtl.h"
#include "Vy/Ui/Controls/GmCtlSkImage.h"
#include "Vy/Ui/Controls/GmCtlSkStat.h"
#include "Vy/Ui/Controls/UiCtl.h"
#include "Vy/Ui/GameView/GmSkill.h"
#include "Vy/Ui/Hud/GmTipSkill.h"

#include "Engine/Controls/CtlInstance.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Frame/FrameInput.h"
#include "Engine/Frame/FrameText.h"
#include "Engine/Text/Text.h"

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Log.h"

#include <algorithm>

namespace skentry
{

// The placements with CONSUME_X also take the placed child's width off the rectangle, so in Layout
// each child is placed in what the earlier ones left.
enum : uint32_t
{
    NAME_STYLES = 0x80100,
    TAG_STYLES = 0x88100,
    TAG_TEXT_STYLE = 2,
    PLACE_FILL = FRAME_MARGIN_FILL_X | FRAME_MARGIN_FILL_Y,                      // 96
    PLACE_ICON = FRAME_MARGIN_CONSUME_X | FRAME_MARGIN_X0 | FRAME_MARGIN_CENTER, // 134
    PLACE_RIGHT = FRAME_MARGIN_CONSUME_X | FRAME_MARGIN_X1 | FRAME_MARGIN_CENTER, // 138
    PLACE_TAG = FRAME_MARGIN_CONSUME_X | FRAME_MARGIN_X1 | FRAME_MARGIN_Y1,      // 152
    PLACE_NAME = FRAME_MARGIN_CONSUME_X | FRAME_MARGIN_X0 | FRAME_MARGIN_Y1,     // 148
    SKILL_FLAG_SPECIAL_NAME = 0x2000000,
    SKILL_FLAG_ELITE = 0x4,
};
// Width of one stat column in a detailed row. Layout takes it off for a missing cost, activation
// or recharge too, so the columns line up from row to row.
constexpr float STAT_BOX = 35;

// Holds a copy of the skill and flags and builds its child frames only when a view mode is set.
// Until then m_view is GM_SKLIST_VIEW_MODES, there are no children and the entry measures 0 x 0.
// The decoded name and the view may arrive in either order: OnName stores the name, and both
// OnName and Build call ShowName. Highlight and selection are not kept here but live in the child
// frames.
class CGmSkListEntry : public CtlInstance<CGmSkListEntry>
{
public:
    void OnCreate(uintptr_t createParam)
    {
        ASSERT_TEXT(createParam, "msg.createParam");
        const GmSkListEntry& entry = *(const GmSkListEntry*)createParam;
        ASSERT_TEXT(entry.skillId, "m_skillId");
        // The id indexes the skill table in Decode and Build, so it is checked before anything
        // uses it.
        ASSERT_TEXT(entry.skillId < SKILLS, "skillId < SKILLS");
        m_entry = entry;
        // An empty, terminated name stands in until the decoded text arrives, so
        // GM_SKENTRY_MSG_GET_NAME has a valid string to copy from the start.
        m_name.SetCount(1);
        m_name[0] = 0;
        FrameRegisterMsg(m_frameId, FRAME_MSG_SCALE_OPTION);
        Decode();
        UpdateTip();
    }

    bool OnMessage(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam, uintptr_t* result)
    {
        switch (hdr.msgId)
        {
            case FRAME_MSG_MOUSE_DOWN: DragStart(*(const FrameMouseMsg*)wparam); return false;
            case FRAME_MSG_MOUSE_HOVER: Highlight(wparam != 0); return false;
            // Removes the drag image that SkListStartDrag created.
            case FRAME_MSG_DRAG_END: FrameDestroyDragFrame(); return false;
            // The side the tip opens to depends on where the row is on the screen, so it is chosen
            // again after a move.
            case FRAME_MSG_MOVED: PlaceTip(); return false;
            case FRAME_MSG_LAYOUT: Layout(*(const FrameMsgLayout*)wparam); return false;
            case FRAME_MSG_TEXT_DECODED: OnName(*(const FrameMsgTextDecoded*)wparam); return false;
            case FRAME_MSG_SCALE_OPTION: Decode(); return false;
            case GM_SKENTRY_MSG_CLEAR_SELECTION: Select(false); break;
            case GM_SKENTRY_MSG_SELECTED:
                // In a list with the no-card style the entry does not show itself as selected;
                // clearing the selection is still obeyed.
                if (!FrameTestStyles(m_frameId, GM_SKLIST_STYLE_NO_CARD))
                    Select(true);
                break;
            // Replaces what the array held. The copied count includes the terminating zero.
            case GM_SKENTRY_MSG_GET_NAME:
                ASSERT_TEXT(lparam, "decodedText");
                ((TArray<char16_t>*)lparam)->SetCount(0);
                ((TArray<char16_t>*)lparam)->Append(m_name.Ptr(), m_name.Count());
                break;
            case GM_SKENTRY_MSG_GET_ENTRY:
                ASSERT_TEXT(lparam, "entry");
                *(GmSkListEntry*)lparam = m_entry;
                break;
            case GM_SKENTRY_MSG_SET_USER:
                // The user matters only to the tip here and to the agent id of a later drag, so no
                // child has to be rebuilt.
                if ((uint32_t)wparam != m_user)
                {
                    m_user = (uint32_t)wparam;
                    UpdateTip();
                }
                break;
            case GM_SKENTRY_MSG_SET_VIEW: SetView((uint32_t)wparam); break;
            default: return false;
        }
        *result = 0;
        return true;
    }

    void OnMeasure(FrameMsgMeasure* msg) { msg->result = GmSkListEntrySize(m_view, msg->availableWidth); }

private:
    unsigned Child(uint32_t code) const { return FrameGetChild(m_frameId, code); }
    bool Marked() const { return (m_entry.flags & (GM_SKLIST_FLAG_MARK_A | GM_SKLIST_FLAG_MARK_B)) != 0; }
    // Only meaningful when Marked() is true, as without a mark it yields the text of mark B. With
    // both marks set, A wins.
    uint32_t MarkText() const
    {
        return (m_entry.flags & GM_SKLIST_FLAG_MARK_A) ? GM_SKENTRY_TEXT_MARK_A : GM_SKENTRY_TEXT_MARK_B;
    }

    // The result comes back as FRAME_MSG_TEXT_DECODED, which OnMessage passes to OnName.
    void Decode() { FrameDecodeCodedText(m_frameId, TextEncodeString(ConstSkillGetData(m_entry.skillId)->name), 1); }

    void OnName(const FrameMsgTextDecoded& decoded)
    {
        // A null text counts as an empty name.
        const char16_t* text = decoded.text ? decoded.text : u"";
        size_t n = 0;
        while (text[n])
            ++n;
        // One more than the length, for the terminator: a name of 5 characters gives a count of 6,
        // and 6 are copied.
        m_name.SetCount((unsigned)n + 1);
        std::copy(text, text + n + 1, m_name.Ptr());
        ShowName();
        // The group orders its entries by name: a new name may move this one.
        FrameNotifyParent(m_frameId, GM_SKENTRY_NOTIFY_NAME, 0, 0);
    }

    // Does nothing outside the detailed view, where there is no name child; Build calls it again
    // when that child is created.
    void ShowName()
    {
        const unsigned name = Child(GM_SKENTRY_CHILD_NAME);
        if (!name)
            return;
        // A mark is joined to the name only if the entry is not desaturated; otherwise Build gives
        // it a tag child. Flags 0x2 show text 31485 made of the name and text 903, while flags 0x3
        // show the plain name and a tag with text 903.
        if (Marked() && !(m_entry.flags & GM_SKLIST_FLAG_DESATURATED))
            CtlTextSetCodedText(name, TextEncodeStringArgs(GM_SKENTRY_TEXT_MARKED_NAME, TEXT_PARAM_LITERAL_FIRST,
                                                           m_name.Ptr(), TEXT_PARAM_CODED_FIRST + 1,
                                                           TextEncodeString(MarkText()), 0u));
        else
            CtlTextSetText(name, m_name.Ptr());
    }

    void SetView(uint32_t view)
    {
        if (view == m_view)
            return;
        // GM_SKLIST_VIEW_MODES itself is allowed and takes the entry back to its state without
        // children.
        ASSERT_TEXT(view <= GM_SKLIST_VIEW_MODES, "No valid case for switch variable 'm_viewMode'");
        m_view = view;
        // Fetches the first child anew each time, since the previous one has just been destroyed.
        // The old children must go before Build, which uses the same child codes again.
        while (const unsigned child = FrameGetRelative(m_frameId, FRAME_REL_FIRST_CHILD, 0))
            FrameDestroy(child);
        if (view != GM_SKLIST_VIEW_MODES)
            Build();
        // The tip's position depends on the view mode.
        UpdateTip();
        FrameRequestLayout(m_frameId);
        // The measured size changes with the view, for example from 84 x 84 to 44 x 44, so the
        // parent has to arrange its entries again.
        FrameRequestParentLayout(m_frameId);
    }

    void Build()
    {
        const ConstSkillData& row = *ConstSkillGetData(m_entry.skillId);
        if (m_view == GM_SKLIST_VIEW_DETAILED)
        {
            // Layout spreads this frame over the row, under the same area as icon and texts, hence
            // a depth of its own.
            if (const unsigned sel = FrameCreate(m_frameId, 0, GM_SKENTRY_CHILD_SELECTION, GmCtlSelectionProc, 0, nullptr))
                FrameSetDepth(sel, -1);
        }
        if (const unsigned image = FrameCreate(m_frameId, 0, GM_SKENTRY_CHILD_IMAGE, GmCtlSkImageProc, 0, nullptr))
        {
            // Mouse down and hover are handled by the entry itself, in DragStart and Highlight, so
            // the icon covering it gives up its mouse flags.
            FrameSetMouseFlags(image, 0, 0xFFFFFFFF);
            // Dimming follows the skill's availability, desaturation the owner's flag; the two are
            // independent and may both apply.
            FrameSendMsg(image, GM_CTL_SKILL_IMAGE_MSG_SHOW_DIMMED, GmSkIsAvailable(m_entry.skillId) ? 0 : 1, 0);
            FrameSendMsg(image, GM_CTL_SKILL_IMAGE_MSG_SET_DESATURATED, m_entry.flags & GM_SKLIST_FLAG_DESATURATED, 0);
            FrameSendMsg(image, GM_CTL_SKILL_IMAGE_MSG_SET_SKILL, m_entry.skillId, 0);
        }
        if (m_view != GM_SKLIST_VIEW_DETAILED)
            return;
        if (const unsigned name = FrameCreate(m_frameId, NAME_STYLES, GM_SKENTRY_CHILD_NAME, UiCtlTextFrameProc, 0, nullptr))
        {
            FrameSetTextStyle(name, 0);
            // The special colour wins when a skill has both flags.
            if (row.flags & SKILL_FLAG_SPECIAL_NAME)
                FrameSendMsg(name, CTLTEXT_MSG_SET_COLOR, GM_SKENTRY_COLOR_SPECIAL, 0);
            else if (row.flags & SKILL_FLAG_ELITE)
                FrameSendMsg(name, CTLTEXT_MSG_SET_COLOR, GM_SKENTRY_COLOR_ELITE, 0);
            ShowName();
        }
        // Here the tag takes the place of the stats: none are created, and Layout tells the two
        // kinds of row apart by whether the tag child exists.
        if (Marked() && (m_entry.flags & GM_SKLIST_FLAG_DESATURATED))
        {
            if (const unsigned tag = FrameCreate(m_frameId, TAG_STYLES, GM_SKENTRY_CHILD_TAG, UiCtlTextFrameProc, 0, nullptr))
            {
                FrameSetTextStyle(tag, TAG_TEXT_STYLE);
                CtlTextSetCodedText(tag, TextEncodeString(MarkText()));
            }
            return;
        }
        const GmSkStats stats = GmSkStatsOf(row);
        Stat(GM_SKENTRY_CHILD_COST, stats.cost);
        Stat(GM_SKENTRY_CHILD_ACTIVATION, stats.activation);
        Stat(GM_SKENTRY_CHILD_RECHARGE, stats.recharge);
        Stat(GM_SKENTRY_CHILD_UPKEEP, stats.upkeep);
    }

    void Stat(uint32_t code, uint32_t type)
    {
        // A stat the skill lacks gets no child; Layout copes with the gap.
        if (type == GM_SKSTAT_NONE)
            return;
        const GmSkStatCreate create = {m_entry.skillId, type};
        FrameCreate(m_frameId, 0, code, GmCtlSkStatProc, (uintptr_t)&create, nullptr);
    }

    // Works inward from the edges, with m as the space still free, so the order of the steps
    // decides the result. In a detailed row of 200 x 26 the icon is 23 wide (26 - 1 - 2). The
    // width left goes 199 after the first margin, 176 after the icon, 174 after the next margin
    // and 69 after three stat columns; without upkeep the name gets 61.
    void Layout(const FrameMsgLayout& layout)
    {
        Rect m = {0, 0, layout.clientWidth, layout.clientHeight};
        if (m_view != GM_SKLIST_VIEW_DETAILED)
        {
            // An 84 x 84 area leaves 80 x 80 for the icon, a 44 x 44 one leaves 40 x 40.
            for (const uint32_t edge : {FRAME_MARGIN_X0, FRAME_MARGIN_X1, FRAME_MARGIN_Y0, FRAME_MARGIN_Y1})
                FrameMarginsConsume(2, edge, &m);
            if (const unsigned image = Child(GM_SKENTRY_CHILD_IMAGE))
                FramePlaceInMargins(image, PLACE_FILL, &m, nullptr);
            return;
        }
        FrameMarginsConsume(1, FRAME_MARGIN_Y0, &m);
        if (const unsigned sel = Child(GM_SKENTRY_CHILD_SELECTION))
        {
            Rect all = m;
            FramePlaceInMargins(sel, PLACE_FILL, &all, nullptr);
        }
        FrameMarginsConsume(1, FRAME_MARGIN_X0, &m);
        if (const unsigned image = Child(GM_SKENTRY_CHILD_IMAGE))
        {
            // A row less than 3 high would give a negative side, so it stops at 0.
            const float side = std::max(0.0f, (m.y1 - m.y0) - 2);
            FrameMarginsParams box = {FrameMarginsParams::INPUT_WIDTH_EXACT | FrameMarginsParams::INPUT_HEIGHT_EXACT,
                                      side, side, 0, 0, 0, 0};
            FramePlaceInMargins(image, PLACE_ICON, &m, &box);
        }
        FrameMarginsConsume(2, FRAME_MARGIN_X1, &m);
        if (const unsigned tag = Child(GM_SKENTRY_CHILD_TAG))
        {
            // A copy, so that the 8 taken off Y1 for the tag does not add to the 8 taken off for
            // the name below. Only the width the tag used is carried back to m.
            Rect band = m;
            FrameMarginsConsume(8, FRAME_MARGIN_Y1, &band);
            FramePlaceInMargins(tag, PLACE_TAG, &band, nullptr);
            m.x1 = band.x1;
        }
        else
        {
            // Placed from the X1 edge inward, so recharge is outermost and cost ends up nearest
            // the name.
            for (const uint32_t code : {GM_SKENTRY_CHILD_RECHARGE, GM_SKENTRY_CHILD_ACTIVATION, GM_SKENTRY_CHILD_COST})
            {
                if (const unsigned stat = Child(code))
                {
                    FrameMarginsParams box = {FrameMarginsParams::INPUT_WIDTH_EXACT, STAT_BOX, 0, 0, 0, 0, 0};
                    FramePlaceInMargins(stat, PLACE_RIGHT, &m, &box);
                }
                else
                    FrameMarginsConsume(STAT_BOX, FRAME_MARGIN_X1, &m);
            }
            // Upkeep has no fixed column: without it the name gets the space.
            if (const unsigned stat = Child(GM_SKENTRY_CHILD_UPKEEP))
                FramePlaceInMargins(stat, PLACE_RIGHT, &m, nullptr);
        }
        FrameMarginsConsume(3, FRAME_MARGIN_X0, &m);
        FrameMarginsConsume(5, FRAME_MARGIN_X1, &m);
        FrameMarginsConsume(8, FRAME_MARGIN_Y1, &m);
        if (const unsigned name = Child(GM_SKENTRY_CHILD_NAME))
            FramePlaceInMargins(name, PLACE_NAME, &m, nullptr);
    }

    // The selection frame shows it in a detailed row, the image in the icon views. With no view
    // set neither exists and nothing is sent.
    void Highlight(bool on)
    {
        if (m_view == GM_SKLIST_VIEW_DETAILED)
            FrameSendMsg(Child(GM_SKENTRY_CHILD_SELECTION), GM_SELECTION_MSG_HIGHLIGHT, on, 0);
        else if (m_view < GM_SKLIST_VIEW_DETAILED)
            FrameSendMsg(Child(GM_SKENTRY_CHILD_IMAGE), GM_CTL_SKILL_IMAGE_MSG_SHOW_HIGHLIGHT, on, 0);
    }

    void Select(bool on)
    {
        if (m_view == GM_SKLIST_VIEW_DETAILED)
            FrameSendMsg(Child(GM_SKENTRY_CHILD_SELECTION), GM_SELECTION_MSG_SELECT, on, 0);
        else if (m_view < GM_SKLIST_VIEW_DETAILED)
            FrameSendMsg(Child(GM_SKENTRY_CHILD_IMAGE), GM_CTL_SKILL_IMAGE_MSG_SHOW_SELECTED, on, 0);
    }

    void UpdateTip()
    {
        const GmTipSkillCreate tip = {m_entry.skillId, 0, m_user ? 0u : 1u, m_user, 0};
        FrameSetTip(m_frameId, 0, GmTipSkillProc, (uintptr_t)&tip, sizeof tip);
        PlaceTip();
    }

    // Icons use one fixed position. A detailed row compares its centre with the middle of the
    // screen: on a screen 1000 wide, a row from 600 to 800 has its centre at 700, beyond 500, and
    // uses the right-half pair. A centre exactly in the middle counts as left.
    void PlaceTip()
    {
        const Vec2 origin = {0, 0};
        if (m_view != GM_SKLIST_VIEW_DETAILED)
        {
            FrameSetTipPosition(m_frameId, 12, 3, &origin);
            return;
        }
        const Rect r = FrameGetOuterRect(m_frameId);
        const bool rightHalf = (r.x0 + r.x1) / 2 > FrameGetScreenDims().x / 2;
        FrameSetTipPosition(m_frameId, rightHalf ? 3 : 5, rightHalf ? 12 : 10, &origin);
    }

    // Pressing the first button selects the entry even if no drag follows. Each notification runs
    // the owner's code, which may destroy this frame, so the frame is tested again before any
    // member is used.
    void DragStart(const FrameMouseMsg& mouse)
    {
        if (mouse.button != 0)
            return;
        FrameNotifyParent(m_frameId, GM_SKENTRY_NOTIFY_SELECT, 0, 0);
        if (!FrameIsValid(m_frameId))
            return;
        // Stays 0 if nobody answers, and then no drag starts.
        uint32_t allowed = 0;
        FrameNotifyParent(m_frameId, GM_SKENTRY_NOTIFY_DRAG_ALLOWED, 0, (uintptr_t)&allowed);
        if (!allowed || !FrameIsValid(m_frameId))
            return;
        Vec2 size = {56, 56};
        FrameNotifyParent(m_frameId, GM_SKENTRY_NOTIFY_DRAG_SIZE, 0, (uintptr_t)&size);
        if (FrameIsValid(m_frameId))
            SkListStartDrag(m_frameId, m_entry.skillId, m_user, mouse.button, size, &m_entry.flags);
    }

    GmSkListEntry m_entry = {};
    uint32_t m_user = 0;
    // One past the last real mode, meaning no view set, so the first SetView with a real mode is
    // not skipped as unchanged.
    uint32_t m_view = GM_SKLIST_VIEW_MODES;
    // Decoded name with its terminator, so the count is never 0 after OnCreate.
    TArray<char16_t> m_name{128};
};

} // namespace skentry

// Only the detailed row uses the offered width. Any value outside the three modes, including the
// initial one, measures 0 x 0.
Vec2 GmSkListEntrySize(uint32_t viewMode, float offeredWidth)
{
    switch (viewMode)
    {
        case GM_SKLIST_VIEW_LARGE: return {84, 84};
        case GM_SKLIST_VIEW_SMALL: return {44, 44};
        case GM_SKLIST_VIEW_DETAILED: return {offeredWidth, 26};
        default: return {0, 0};
    }
}

// Null entryFlags leave the drag image without dimming and desaturation. If the image frame cannot
// be created, the drag still starts, just without it.
void SkListStartDrag(unsigned source, uint32_t skill, uint32_t agent, uint32_t button, const Vec2& size,
                     const uint32_t* entryFlags)
{
    // Half the size is passed as the offset, for example 28, 28 for the preset 56 x 56.
    const unsigned frame = FrameCreateDragFrame(0, GmCtlSkImageProc, 0, size, {size.x / 2, size.y / 2});
    if (frame && entryFlags)
    {
        FrameSendMsg(frame, GM_CTL_SKILL_IMAGE_MSG_SHOW_DIMMED, GmSkIsAvailable(skill) ? 0 : 1, 0);
        FrameSendMsg(frame, GM_CTL_SKILL_IMAGE_MSG_SET_DESATURATED, *entryFlags & GM_SKLIST_FLAG_DESATURATED, 0);
    }
    if (frame)
        FrameSendMsg(frame, GM_CTL_SKILL_IMAGE_MSG_SET_SKILL, skill, 0);
    const GmSkListDrag drag = {skill, agent, GM_SKILL_DRAG_KIND};
    FrameDragStart(source, button, 0, GM_SKILL_DRAG_KIND, &drag, sizeof drag);
}

// The create parameter must point to a GmSkListEntry with a valid skill; OnCreate copies it, so it
// need not outlive the creation.
uintptr_t GmCtlSkListEntryProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return skentry::CGmSkListEntry::FrameProc(hdr, wparam, lparam);
}
