// The title page of the attributes window: one line per title the character has points in, the
// titles at their last tier first.
#include "Vy/Ui/Attributes/Attrib.h"
#include "Vy/Ui/Attributes/AttribLocal.h"

#include "Engine/Controls/CtlButton.h"
#include "Engine/Controls/CtlInstance.h"
#include "Engine/Controls/CtlList.h"
#include "Engine/Controls/CtlScroll.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Frame/FrameInput.h"
#include "Engine/Text/Text.h"
#include "Vy/Const/ConstChar.h"
#include "Vy/Mission/MissionCli.h"
#include "Vy/Ui/Controls/GmCtl.h"
#include "Vy/Ui/Controls/UiCtl.h"
#include "Engine/Controls/CtlSlider.h"
#include "Vy/Ui/Controls/UiTip.h"

namespace
{

// Builds a scrolling list with one line per title and keeps each line in step with the character's
// records, which are read afresh through AttribWorldGet() at every refresh. The page enumerates
// the titles and adds a line for each, with the title id as item code, so that the sort routine
// can get from a line's frame back to its record. When a title changes, its line redraws itself
// and notifies its parent; the page then sorts that one item again. Positions must be sent out
// after every sort or addition, because a line's gaps and separator depend on being first or last.
constexpr uint32_t LINE_CHILD_CHECK = 0, LINE_CHILD_SEPARATOR = 1, LINE_CHILD_BAR = 2, LINE_CHILD_NAME = 3, LINE_CHILD_BADGE = 4;
// Indexed by badge state. OnCreate sends both texts once; afterwards Refresh only sends a two-bit
// mask.
constexpr uint32_t TEXT_BADGE_STATES[2] = {79798, 79799};
constexpr float BADGE_SIDE = 24;
constexpr uint32_t TEXT_PROGRESS_OF = 32924, TEXT_UNRANKED = 30909, TEXT_LAST_TIER = 27531, TEXT_MIN_TIER = 32619;
// The check box reports a press with 7, and the line uses the same number towards its own parent,
// so a receiver has to look at who sent it.
constexpr uint32_t BUTTON_MSG_SET_CHECK = 85, BUTTON_MSG_GET_CHECK = 86, NOTIFY_PRESSED = 7;
constexpr uint32_t LIST_MSG_SORT_HANDLER = 98, LIST_MSG_SORT_ONE = 95;
// Stands for three things here: a title without a current tier, a title without a next tier (in
// nextTierPoints), and the end of the title enumeration.
constexpr uint32_t NO_TIER = 0xFFFFFFFF;
constexpr float LINE_GAP = 6;
constexpr Vec2 TIP_OFFSET = {32, 0};

// The title's minimum tier that may be displayed (the record's eighth word).
uint32_t IMinTier(const CharTitle& t)
{
    // Despite the field's name the value is used as a tier id: Refresh compares it with
    // currentTier, and Tip looks up a tier name with it.
    return t.divisor;
}

AttribTitleKey IKey(const CharTitle& t)
{
    // A title without a tier record gets 0 as its tier maximum, which Refresh takes to mean
    // unranked. The values below are given by position, so their order must match the declaration
    // of AttribTitleKey.
    const CharTitleTier* tier = AttribWorldGet().tier(t.currentTier);
    return {t.nextTierPoints == NO_TIER, tier ? tier->maxPoints : 0, (t.flags & 1) != 0, t.points,
            t.currentTierPoints, t.nextTierPoints};
}

// Answers 1 when line a belongs after line b. A line whose record is missing goes after one that
// has a record; if both are missing neither goes after the other.
int ISortLines(unsigned a, unsigned b)
{
    // The child code of a line is its title id, because Add creates the item with it.
    const CharTitle* ta = AttribWorldGet().title(FrameGetChildCode(a));
    const CharTitle* tb = AttribWorldGet().title(FrameGetChildCode(b));
    if (!ta || !tb)
        return tb ? 1 : 0;
    return AttribTitleGoesAfter(IKey(*ta), IKey(*tb)) ? 1 : 0;
}

// Answers null when the tier is unknown or has no name, NO_TIER included if no record exists for
// it, so callers must test the result.
const uint16_t* ITierName(uint32_t tier)
{
    const CharTitleTier* t = AttribWorldGet().tier(tier);
    return t && t->name ? CharCliTitleTierGetText(tier, false, true) : nullptr;
}

// Keeps only the title id and the position bits; points and tiers are looked up again on each
// refresh, so there is no copy that could grow stale.
class CTitleLine : public CtlInstance<CTitleLine>
{
public:
    void OnCreate(uintptr_t createParam)
    {
        m_title = (uint32_t)createParam;
        FrameCreate(m_frameId, CTLBTN_STYLE_CHECKBOX, LINE_CHILD_CHECK, UiCtlBtnFrameProc, 0, nullptr);
        FrameCreate(m_frameId, 6, LINE_CHILD_BAR, CtlProgress, 0, nullptr);
        FrameCreate(m_frameId, 0x80300, LINE_CHILD_NAME, CtlTextProc, 0, nullptr);
        const unsigned badge = FrameCreate(m_frameId, 0, LINE_CHILD_BADGE, GmCtlBadgeListProc, 0, nullptr);
        for (uint32_t state = 0; state < 2; ++state)
        {
            // The state number travels with the text, so the badge can tell the two messages
            // apart.
            const GmBadgeText text = {state, TextEncodeString(TEXT_BADGE_STATES[state])};
            FrameSendMsg(badge, GM_BADGE_MSG_TEXT, (uintptr_t)&text, 0);
        }
        AttribSetSeparator(m_frameId, LINE_CHILD_SEPARATOR, true);
        // The tip opens beside the line's top right corner, clear of the pointer.
        FrameSetTipPosition(m_frameId, FRAME_TIP_RIGHT | FRAME_TIP_TOP, FRAME_TIP_LEFT | FRAME_TIP_BOTTOM, &TIP_OFFSET);
        // A press anywhere on the line ticks or unticks it.
        FrameSetMouseFlags(m_frameId, FRAME_MOUSE_LEFT, 0);
        // Comes after the children and m_title are set up, since Refresh finds the children by
        // code and the record by id.
        Refresh();
        // The two messages differ in payload: the first carries a pointer whose first word is a
        // player id, the second carries the title id itself.
        FrameRegisterMsg(m_frameId, CHAR_MSG_PLAYER_TITLE);
        FrameRegisterMsg(m_frameId, CHAR_MSG_TITLE);
    }

    // Space above unless first; the check box at the left, the badge and the tier name over the
    // bar to its right; space and the separator below unless last.
    void SetupLayout(Ui::CLayout* layout) override
    {
        // Four groups are opened and four closed: the outer column, the row with the check box,
        // the column beside it, and the row of badge and name above the bar.
        layout->BeginColumn(3, 0, 1);
        if (!(m_position & ATTRIB_POSITION_FIRST))
            layout->AddSpacer(LINE_GAP, 1, 0);
        layout->BeginRow(3, 0, 1);
        // Refresh hides the check box of a title that can't be displayed. Keeping its space leaves
        // the bars of all lines starting at the same place.
        layout->AddFrame(LINE_CHILD_CHECK, 0, 1, 1)->SetKeepSpace(true);
        layout->BeginColumn(3, 0, 1);
        layout->BeginRow(3, 0, 1);
        layout->AddFrame(LINE_CHILD_BADGE, 0, 1, 1)->SetDims({0, BADGE_SIDE}, Ui::CLayout::DIMS_TYPE_EXACT);
        layout->AddFrame(LINE_CHILD_NAME, 3, 1, 1);
        layout->EndGroup();
        layout->AddFrame(LINE_CHILD_BAR, 3, 0, 1);
        layout->EndGroup();
        layout->EndGroup();
        if (!(m_position & ATTRIB_POSITION_LAST))
        {
            layout->AddSpacer(LINE_GAP, 1, 0);
            layout->AddFrame(LINE_CHILD_SEPARATOR, 3, 0, 1);
        }
        layout->EndGroup();
    }

    bool OnMessage(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t* result)
    {
        switch (hdr.msgId)
        {
            case ATTRIB_MSG_POSITION:
                // When the helper answers true the layout is built anew, because SetupLayout
                // chooses spacers and separator by m_position. Without the reset the new elements
                // would join the old ones.
                if (AttribTakePosition(m_frameId, &m_position, (uint32_t)wparam, LINE_CHILD_SEPARATOR))
                {
                    m_layout.Reset();
                    SetupLayout(&m_layout);
                }
                *result = 0;
                return true;
            case FRAME_MSG_MOUSE_DOWN:
                if (wparam && ((const FrameMouseMsg*)wparam)->button == FRAME_MOUSE_BUTTON_LEFT)
                {
                    const unsigned check = FrameGetChild(m_frameId, LINE_CHILD_CHECK);
                    // Refresh shows and enables the box only for a displayable title, so a press
                    // on any other line does nothing.
                    if (FrameIsShown(check) && FrameIsEnabled(check))
                        FrameSendMsg(check, CTLBTN_MSG_CLICK, 0, 0);
                }
                return false;
            case CHAR_MSG_PLAYER_TITLE:
                if (wparam && ((const uint32_t*)wparam)[0] == MissionCliGetPlayerId())
                    Refresh();
                return false;
            case CHAR_MSG_TITLE:
                // Every line is registered for this message, so each must pick out its own title.
                // The notification afterwards makes the page sort this line again with the new
                // points.
                if ((uint32_t)wparam == m_title)
                {
                    Refresh();
                    FrameNotifyParent(m_frameId, NOTIFY_PRESSED, 0, 0);
                }
                return false;
            case FRAME_MSG_NOTIFY:
            {
                const FrameNotifyMsg& n = *(const FrameNotifyMsg*)wparam;
                if (n.childCode != LINE_CHILD_CHECK || n.notifyId != NOTIFY_PRESSED)
                    return false;
                // The box is asked for its state after the press: ticked shows this title,
                // unticked hides the displayed one, which needs no id.
                uint32_t checked = 0;
                FrameSendMsg(FrameGetChild(m_frameId, LINE_CHILD_CHECK), BUTTON_MSG_GET_CHECK, 0, (uintptr_t)&checked);
                if (checked)
                    AttribWorldGet().showTitle(m_title);
                else
                    AttribWorldGet().hideTitle();
                // The mark follows the server's answer.
                Refresh();
                return false;
            }
        }
        return false;
    }

private:
    void Refresh()
    {
        // A title without a record leaves the line as it was.
        const CharTitle* t = AttribWorldGet().title(m_title);
        if (!t)
            return;
        const AttribTitleKey key = IKey(*t);
        const unsigned check = FrameGetChild(m_frameId, LINE_CHILD_CHECK);
        // With a minimum tier of 5, tier 4 is not displayable and tier 5 is. NO_TIER needs its own
        // test, because as the largest 32-bit value it would pass the comparison.
        const bool displayable = t->currentTier != NO_TIER && t->currentTier >= IMinTier(*t);
        FrameShow(check, displayable);
        FrameEnable(check, displayable);
        // The displayed title is compared with a tier id, not with m_title.
        FrameSendMsg(check, BUTTON_MSG_SET_CHECK, AttribWorldGet().displayedTitle() == t->currentTier, 0);
        FrameSendMsg(FrameGetChild(m_frameId, LINE_CHILD_BADGE), GM_BADGE_MSG_MASK, t->displayFlags & 3, 0);

        const AttribBar b = AttribTitleBar(key);
        const unsigned bar = FrameGetChild(m_frameId, LINE_CHILD_BAR);
        FrameSendMsg(bar, ATTRIB_PROGRESS_MSG_MAX, b.max, 0);
        FrameSendMsg(bar, ATTRIB_PROGRESS_MSG_VALUE, b.value, 0);
        TArray<uint16_t> points;
        // True when bit 1 is set and bit 0 is clear: flags 2 and 6 give the "points of goal"
        // wording, 1 and 3 the formatted points. At the last tier nextTierPoints is NO_TIER, so
        // the goal comes from currentTierPoints instead.
        if ((t->flags & 3) == 2)
            TextEncodeInto(&points, TEXT_PROGRESS_OF, TEXT_PARAM_NUMBER_FIRST, t->points, TEXT_PARAM_NUMBER_FIRST + 1,
                           key.lastTier ? t->currentTierPoints : t->nextTierPoints, 0u);
        else
            TextAppendCodedInto(&points, CharCliTitleFormatPoints(t->flags, t->points));
        // A title with its own format gets the points text wrapped in it as the first coded
        // parameter.
        if (const uint16_t* format = AttribWorldGet().titlePointsFormat(m_title))
            FrameSendMsg(bar, ATTRIB_PROGRESS_MSG_TEXT, (uintptr_t)TextEncodeFromLiteral(format, TEXT_PARAM_CODED_FIRST, points.Ptr(), 0u), 0);
        else
            FrameSendMsg(bar, ATTRIB_PROGRESS_MSG_TEXT, (uintptr_t)points.Ptr(), 0);

        const unsigned name = FrameGetChild(m_frameId, LINE_CHILD_NAME);
        // The id is checked against CHAR_TITLES before the lookup; beyond it data stays null and
        // the parts that need the title's name are left out.
        const ConstTitleClientData* data = m_title < CHAR_TITLES ? ConstTitleGetClientData(m_title) : nullptr;
        if (key.tierMax)
        {
            if (const uint16_t* tier = ITierName(t->currentTier))
                CtlTextSetCodedText(name, tier);
        }
        else if (data)
        {
            TArray<uint16_t> title;
            TextEncodeIntoNoArgs(&title, data->name);
            CtlTextSetCodedText(name, TextEncodeStringArgs(TEXT_UNRANKED, TEXT_PARAM_CODED_FIRST, title.Ptr(), 0u));
        }
        Tip(*t, key, data);
    }

    // Names the reached tier and the title at the last tier, otherwise the next tier and the
    // points it needs. If a text is missing it returns before UiTipSetText, so the earlier tip
    // stays.
    void Tip(const CharTitle& t, const AttribTitleKey& key, const ConstTitleClientData* data)
    {
        TArray<uint16_t> tip, first, second;
        if (key.lastTier)
        {
            const uint16_t* tier = ITierName(t.currentTier);
            if (!tier || !data)
                return;
            TextAppendCodedInto(&first, tier);
            TextEncodeIntoNoArgs(&second, data->name);
            TextEncodeInto(&tip, TEXT_LAST_TIER, TEXT_PARAM_CODED_FIRST, first.Ptr(), TEXT_PARAM_CODED_FIRST + 1, second.Ptr(), 0u);
        }
        else
        {
            const uint16_t* next = ITierName(t.nextTier);
            const uint16_t* format = AttribWorldGet().titleTierFormat(m_title);
            if (!next || !format)
                return;
            TextAppendCodedInto(&first, next);
            TextAppendCodedInto(&second, CharCliTitleFormatPoints(t.flags, t.nextTierPoints));
            TextAppendCodedInto(&tip, TextEncodeFromLiteral(format, TEXT_PARAM_CODED_FIRST, first.Ptr(),
                                                             TEXT_PARAM_CODED_FIRST + 1, second.Ptr(), 0u));
            // Adds the minimum tier while the current one is below it, for example tier 10 with a
            // minimum of 12. NO_TIER is never below the minimum, so a title without a tier doesn't
            // get this addition.
            if (t.currentTierPoints != 0 && t.currentTier < IMinTier(t))
                if (const uint16_t* least = ITierName(IMinTier(t)))
                {
                    TArray<uint16_t> leastName;
                    TextAppendCodedInto(&leastName, least);
                    TextAppendEncoded(&tip, TEXT_MIN_TIER, TEXT_PARAM_CODED_FIRST, leastName.Ptr(), 0u);
                }
        }
        UiTipSetText(m_frameId, 0, tip.Ptr());
    }

    uint32_t m_title = 0;
    // ATTRIB_POSITION_ bits. Until the first position message it is 0, which lays the line out as
    // a middle one with both gaps and the separator.
    uint32_t m_position = 0;
};

class CTitles : public CtlInstance<CTitles>
{
public:
    void OnCreate(uintptr_t)
    {
        const unsigned view = FrameCreate(m_frameId, 0, 0, UiCtlViewFrameProc, 0, nullptr);
        if (view)
            CtlViewCreatePage(view, {0x20080, CtlFrameListProc, 0});
        const unsigned list = List();
        // Has to be set before the first Add, which asks the list to sort each new item.
        FrameSendMsg(list, LIST_MSG_SORT_HANDLER, (uintptr_t)ISortLines, 0);
        unsigned cursor = 0;
        for (uint32_t title = AttribWorldGet().titleEnum(&cursor); title != NO_TIER; title = AttribWorldGet().titleEnum(&cursor))
            Add(title);
        // Sent once after the loop, since each added line may change which one is first or last.
        AttribSendPositions(list, AttribShownItems(list));
        FrameRegisterMsg(m_frameId, CHAR_MSG_TITLE);
    }

    void SetupLayout(Ui::CLayout* layout) override
    {
        layout->BeginColumn(3, 3, 1);
        layout->AddFrame(0, 3, 3, 1);
        layout->EndGroup();
    }

    bool OnMessage(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t*)
    {
        if (hdr.msgId == CHAR_MSG_TITLE)
        {
            // A title that was not listed at the start gets its line here; a listed one is
            // refreshed by the line itself.
            if (!CtlFrameListGetItemFrameId(List(), (uint32_t)wparam))
                Add((uint32_t)wparam);
            AttribSendPositions(List(), AttribShownItems(List()));
        }
        else if (hdr.msgId == FRAME_MSG_NOTIFY)
        {
            const FrameNotifyMsg& n = *(const FrameNotifyMsg*)wparam;
            // The payload is read as a pointer, so a notification without one is passed over.
            if (n.notifyId == NOTIFY_PRESSED && n.wparam)
            {
                FrameSendMsg(List(), LIST_MSG_SORT_ONE, ((const CtlFrameListNotify*)n.wparam)->itemCode, 0);
                AttribSendPositions(List(), AttribShownItems(List()));
            }
        }
        return false;
    }

private:
    unsigned List() const
    {
        const unsigned view = FrameGetChild(m_frameId, 0);
        return view ? CtlViewGetPageFrame(view) : 0;
    }

    void Add(uint32_t title)
    {
        // Without a record there would be nothing to show or to sort by, so no line is made.
        if (!AttribWorldGet().title(title))
            return;
        // The id is passed twice: as the item code used for lookup and sorting, and as the create
        // parameter that OnCreate stores in m_title.
        CtlFrameListCreateItem(List(), 0, title, CTitleLine::FrameProc, title);
        FrameSendMsg(List(), LIST_MSG_SORT_ONE, title, 0);
    }
};

} // namespace

uintptr_t AttribTitlesProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return CTitles::FrameProc(hdr, wparam, lparam);
}
