// The tournament list page: every tournament in start-time order with the player's registration
// marks, and the detail panel of the selected one (also the top of the party view).
#include "Vy/Ui/AutoTourn/AtnLocal.h"

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Time.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Controls/CtlButton.h"
#include "Engine/Controls/CtlInstance.h"
#include "Engine/Controls/CtlList.h"
#include "Engine/Controls/CtlScroll.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Frame/FrameInput.h"
#include "Engine/Frame/FrameText.h"
#include "Engine/Text/Text.h"
#include "Vy/Const/ConstSmall.h"
#include "Vy/Const/ConstTime.h"
#include "Vy/Ui/Controls/GmCtl.h"
#include "Vy/Ui/Controls/UiCtl.h"

#include <algorithm>
#include <vector>

using namespace atn;

namespace
{

// Shows the tournaments of AtnSourceGet() as a selectable list with a detail panel, inside a page
// that adds a heading and two buttons. Refresh and mark messages go down from the page to the
// pane, which matches the entries to the source or sets their registration marks; marks reach only
// entries that exist, so a refresh has to come first. Notifications go up: the pane takes the
// selection from the list, fills the detail panel and passes the id to the page, which enables its
// view button accordingly. The tournament id ties the parts together as item code and selection,
// with 0 meaning none.
enum : uint32_t
{
    TEXT_VIEW = 59774,
    TEXT_HEADING = 59773,
    TEXT_NAME_DATE = 61756,
    TEXT_REGISTERED = 65453,
    TEXT_PERIOD = 62465,
    TEXT_EXTRA = 63452,
    TEXT_TICKETS = 69946,
    TEXT_LIST = 88057,
    TEXT_TYPE0_A = 76871,
    TEXT_TYPE0_B = 76873,
    TEXT_TYPE0_C = 76875,
    MARK_TEXT_STYLE = 2,
    LIST_MSG_DESTROY = 86,
    LIST_MSG_EMPTY = 91,
    LIST_MSG_SORT_HANDLER = 98,
    LIST_MSG_SELECT = 102,
    LIST_NOTIFY_ITEM = 7,
    LIST_NOTIFY_DESELECTED = 8,
    LIST_NOTIFY_SELECTED = 9,
    ENTRY_MSG_DESELECT = 84,
    ENTRY_MSG_SELECT = 85,
    ENTRY_MSG_SET = 103,
    ENTRY_MSG_MARK = 104,
    ENTRY_NOTIFY_PRESS = 8,
    ENTRY_NOTIFY_DOUBLE = 10,
    PANE_NOTIFY_DOUBLE = 7,
    PANE_NOTIFY_SELECTION = 8,
    ML_STYLES = 0x300,
};
constexpr float ENTRY_HEIGHT = 32, INSET = 2, SIDE = 4, MIN_WIDTH = 620, MIN_HEIGHT = 520;

// A coded text with no parameters, kept for the parameters of another.
const uint16_t* ICodedOf(TArray<uint16_t>* buffer, uint32_t text)
{
    // Cleared first so that a buffer can be used again. The pointer answered belongs to that
    // buffer, so the buffer must outlive its use and not be refilled before then.
    buffer->Clear();
    TextAppendCodedInto(buffer, TextEncodeString(text));
    return buffer->Ptr();
}

// "name, start date" as the entries and the detail show it.
void INameAndDate(const AtnTourn& t, TArray<uint16_t>* out)
{
    TArray<uint16_t> name, date;
    ICodedOf(&name, t.nameText);
    TextAppendCodedInto(&date, ConstTimeFormatDate(TimeUnixToFileTime(t.startTime), 0));
    out->Clear();
    // Parameters go in pairs of a key and a value, and 0u ends the list.
    TextEncodeInto(out, TEXT_NAME_DATE, TEXT_PARAM_CODED_FIRST, name.Ptr(), TEXT_PARAM_CODED_FIRST + 1, date.Ptr(), 0u);
}

// ---- Entry ------------------------------------------------------------------------------------

class CAtnEntry : public CtlInstance<CAtnEntry>
{
public:
    // The mark is not made here; it comes and goes with ENTRY_MSG_MARK.
    void OnCreate(uintptr_t)
    {
        const unsigned highlight = FrameCreate(m_frameId, 0, ATN_ENTRY_CHILD_HIGHLIGHT, GmCtlSelectionProc, 0, nullptr);
        // Puts the highlight behind the text, which would otherwise be covered.
        FrameSetDepth(highlight, -1);
        const unsigned text = FrameCreate(m_frameId, 0, ATN_ENTRY_CHILD_TEXT, CtlTextProc, 0, nullptr);
        // Both children give up all mouse flags, so presses and hovering reach the entry itself.
        FrameSetMouseFlags(text, 0, 0xFFFFFFFF);
        FrameSetMouseFlags(highlight, 0, 0xFFFFFFFF);
    }

    void OnMeasure(FrameMsgMeasure* msg) { msg->result = {msg->availableWidth, ENTRY_HEIGHT}; }

    bool OnMessage(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t* result)
    {
        switch (hdr.msgId)
        {
            case FRAME_MSG_MOUSE_DOWN:
            {
                const FrameMouseMsg& m = *(const FrameMouseMsg*)wparam;
                // A double press is reported in place of a plain one, not in addition. The pane
                // itself acts only on the double press.
                if (m.button == FRAME_MOUSE_BUTTON_LEFT)
                    FrameNotifyParent(m_frameId, (m.flags & FRAME_MOUSE_FLAG_DOUBLE) ? ENTRY_NOTIFY_DOUBLE : ENTRY_NOTIFY_PRESS,
                                      0, 0);
                return false;
            }
            case FRAME_MSG_MOUSE_HOVER:
                FrameSendMsg(Child(ATN_ENTRY_CHILD_HIGHLIGHT), GM_SELECTION_MSG_HIGHLIGHT, wparam, 0);
                return false;
            case ENTRY_MSG_DESELECT:
            case ENTRY_MSG_SELECT:
            {
                // Both messages share this body. The entry keeps no selected flag of its own; the
                // state lives in the two children.
                const bool selected = hdr.msgId == ENTRY_MSG_SELECT;
                FrameSendMsg(Child(ATN_ENTRY_CHILD_TEXT), CTLTEXT_MSG_SET_COLOR, selected ? COLOR_SELECTED : COLOR_PLAIN, 0);
                FrameSendMsg(Child(ATN_ENTRY_CHILD_HIGHLIGHT), GM_SELECTION_MSG_SELECT, selected, 0);
                *result = 0;
                return true;
            }
            case ENTRY_MSG_SET:
            {
                // The record is read only during the call: its text is built at once and the
                // pointer is not kept, so the sender may pass a temporary.
                const AtnTourn& t = *(const AtnTourn*)wparam;
                TArray<uint16_t> text;
                INameAndDate(t, &text);
                CtlTextSetCodedText(Child(ATN_ENTRY_CHILD_TEXT), text.Ptr());
                *result = 0;
                return true;
            }
            case ENTRY_MSG_MARK:
            {
                // The mark child exists exactly while the entry is marked. Sending the same state
                // twice changes nothing, which lets the pane send marks to all its entries each
                // time.
                const unsigned mark = Child(ATN_ENTRY_CHILD_MARK);
                if (wparam && !mark)
                {
                    const unsigned m = FrameCreate(m_frameId, 0, ATN_ENTRY_CHILD_MARK, CtlTextProc, 0, nullptr);
                    FrameSetTextStyle(m, MARK_TEXT_STYLE);
                    FrameSetMouseFlags(m, 0, 0xFFFFFFFF);
                    CtlTextSetCodedText(m, TextEncodeString(TEXT_REGISTERED));
                    // The new mark takes its width from the text, so the rectangles must be worked
                    // out again.
                    FrameRequestLayout(m_frameId);
                }
                else if (!wparam && mark)
                    FrameDestroy(mark);
                *result = 0;
                return true;
            }
            case FRAME_MSG_LAYOUT: Layout(*(const FrameMsgLayout*)wparam); return false;
            default: return false;
        }
    }

private:
    unsigned Child(uint32_t code) const { return FrameGetChild(m_frameId, code); }

    // Gives the mark its measured width at the right and the text what is left. In an entry of 600
    // by 32 with a mark 80 wide, the highlight is 28 high, the mark starts at 516 and the text
    // runs from 4 for 510, both 24 high; without a mark the text is 592 wide. The limits at 0 keep
    // a tiny entry from getting negative sizes.
    void Layout(const FrameMsgLayout& l)
    {
        FrameSetRect(Child(ATN_ENTRY_CHILD_HIGHLIGHT), {0, INSET}, {l.clientWidth, std::max(l.clientHeight - 2 * INSET, 0.0f)});
        const float h = std::max(l.clientHeight - 4 * INSET, 0.0f);
        float right = l.clientWidth - SIDE;
        if (const unsigned mark = Child(ATN_ENTRY_CHILD_MARK))
        {
            const float w = FrameMeasure(mark, {l.clientWidth, h}).x;
            right -= w;
            FrameSetRect(mark, {right, 2 * INSET}, {w, h});
            right -= INSET;
        }
        FrameSetRect(Child(ATN_ENTRY_CHILD_TEXT), {SIDE, 2 * INSET}, {std::max(right - SIDE, 0.0f), h});
    }
};

// Ascending start time, ties by ascending id (a tournament gone sorts first).
int IEntryAfter(unsigned a, unsigned b)
{
    const uint32_t idA = FrameGetChildCode(a), idB = FrameGetChildCode(b);
    // Starting from zeroed records gives a tournament that can't be found a start time of 0, which
    // puts it before those with a real time.
    AtnTourn left = {}, right = {};
    AtnSourceGet().tournament(idA, &left);
    AtnSourceGet().tournament(idB, &right);
    if (left.startTime != right.startTime)
        return left.startTime > right.startTime;
    // Equal times fall back on the id, so the order doesn't depend on the order of creation: with
    // the same start, 7 goes after 3.
    return idA > idB;
}

// ---- Detail panel -----------------------------------------------------------------------------

class CAtnDetail : public CtlInstance<CAtnDetail>
{
public:
    void OnCreate(uintptr_t)
    {
        // The name is a plain text control and the other five are multi-line ones. SetText relies
        // on this split when it picks the setter.
        const unsigned name = FrameCreate(m_frameId, 0, ATN_DETAIL_CHILD_NAME, CtlTextProc, 0, nullptr);
        FrameSetTextStyle(name, HEADING_STYLE);
        for (const uint32_t code : {ATN_DETAIL_CHILD_DESCRIPTION, ATN_DETAIL_CHILD_PERIOD, ATN_DETAIL_CHILD_ENTRY,
                                    ATN_DETAIL_CHILD_EXTRA, ATN_DETAIL_CHILD_TICKETS})
            FrameCreate(m_frameId, ML_STYLES, code, CtlTextMlProc, 0, nullptr);
    }

    // The height of -1 tells Place to measure only, so nothing is moved while the parent is still
    // asking for the size.
    void OnMeasure(FrameMsgMeasure* msg) { msg->result = {msg->availableWidth, Place(msg->availableWidth, -1)}; }

    bool OnMessage(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t* result)
    {
        switch (hdr.msgId)
        {
            case DETAIL_MSG_SET:
                // Only stores the id. The texts change with the DETAIL_MSG_REFRESH that follows,
                // so a sender needs both messages in this order.
                m_tournamentId = (uint32_t)wparam;
                *result = 0;
                return true;
            case DETAIL_MSG_REFRESH:
                if (m_tournamentId)
                    Refresh();
                *result = 0;
                return true;
            case FRAME_MSG_LAYOUT:
            {
                const FrameMsgLayout& l = *(const FrameMsgLayout*)wparam;
                // Runs the same walk as OnMeasure, so the height asked for and the placement
                // agree.
                Place(l.clientWidth, l.clientHeight);
                return false;
            }
            default: return false;
        }
    }

private:
    unsigned Child(uint32_t code) const { return FrameGetChild(m_frameId, code); }

    // Top-down: the name, the description and a line of space, the period, the entry line, the
    // extra count and the tickets; hidden children take no room. Places them when the height is
    // known; answers the height they take.
    float Place(float width, float height)
    {
        const float line = FrameGetTextHeight(m_frameId);
        float y = 0;
        for (const uint32_t code : {ATN_DETAIL_CHILD_NAME, ATN_DETAIL_CHILD_DESCRIPTION, ATN_DETAIL_CHILD_PERIOD,
                                    ATN_DETAIL_CHILD_ENTRY, ATN_DETAIL_CHILD_EXTRA, ATN_DETAIL_CHILD_TICKETS})
        {
            const unsigned child = Child(code);
            if (!child || !FrameIsShown(child))
                continue;
            // The step includes an inset above and one below: a child measured at 20 takes 24, and
            // is placed 2 below y with its own height of 20.
            const float h = Measured(child, width) + 2 * INSET;
            if (height >= 0)
                PlaceTop(child, height, 0, y + INSET, width, h - 2 * INSET);
            y += h;
            // A hidden description is skipped above and so doesn't leave its blank line behind
            // either.
            if (code == ATN_DETAIL_CHILD_DESCRIPTION)
                y += line;
        }
        return y;
    }

    // A hidden child keeps its old text, which doesn't matter because Place passes over it and it
    // gets new text before it is next shown.
    void SetText(uint32_t code, const TArray<uint16_t>& text, bool shown)
    {
        const unsigned child = Child(code);
        FrameShow(child, shown);
        if (!shown)
            return;
        if (code == ATN_DETAIL_CHILD_NAME)
            CtlTextSetCodedText(child, text.Ptr());
        else
            CtlTextMlSetCodedText(child, text.Ptr());
    }

    // A tournament that is gone leaves the panel empty: nothing of it is shown any more.
    void Refresh()
    {
        AtnTourn t = {};
        if (!Tournament(m_tournamentId, &t))
        {
            for (const uint32_t code : {ATN_DETAIL_CHILD_NAME, ATN_DETAIL_CHILD_DESCRIPTION, ATN_DETAIL_CHILD_PERIOD,
                                        ATN_DETAIL_CHILD_ENTRY, ATN_DETAIL_CHILD_EXTRA, ATN_DETAIL_CHILD_TICKETS})
                FrameShow(Child(code), false);
            // With the id at 0 later refreshes are ignored until DETAIL_MSG_SET names another
            // tournament.
            m_tournamentId = 0;
            // The panel now measures as empty, so the parent has to divide its room again.
            FrameRequestParentLayout(m_frameId);
            return;
        }
        TArray<uint16_t> text, a, b;
        TextEncodeInto(&text, TEXT_EXTRA, TEXT_PARAM_NUMBER_FIRST, t.extraCount, 0u);
        SetText(ATN_DETAIL_CHILD_EXTRA, text, t.extraCount != 0);
        // The buffer is shared by all the texts and must be emptied before each direct
        // TextEncodeInto. Description and INameAndDate clear their output themselves.
        text.Clear();
        // Ticket types 0 to 31 have a name to look up; from 32 on the placeholder text
        // ATN_TEXT_NONE is used instead of a lookup.
        ICodedOf(&a, t.ticketType < 32 ? ConstTournamentGetTicketName(t.ticketType) : ATN_TEXT_NONE);
        TextEncodeInto(&text, TEXT_TICKETS, TEXT_PARAM_NUMBER_FIRST, t.ticketCount, TEXT_PARAM_CODED_FIRST, a.Ptr(), 0u);
        SetText(ATN_DETAIL_CHILD_TICKETS, text, true);
        Description(t, &text);
        // Uses the same test as Description, which leaves the text empty in that case.
        SetText(ATN_DETAIL_CHILD_DESCRIPTION, text, t.description != ATN_TEXT_NONE);
        INameAndDate(t, &text);
        SetText(ATN_DETAIL_CHILD_NAME, text, true);
        text.Clear();
        TextEncodeInto(&text, AtnEntryLineText(t.type), TEXT_PARAM_NUMBER_FIRST, t.entry[0], TEXT_PARAM_NUMBER_FIRST + 1,
                       t.entry[1], 0u);
        SetText(ATN_DETAIL_CHILD_ENTRY, text, true);
        // Reuses the buffer that held the ticket name, which has already been encoded and handed
        // to its control by now.
        Period(t, &a);
        text.Clear();
        TextEncodeInto(&text, TEXT_PERIOD, TEXT_PARAM_CODED_FIRST, a.Ptr(), 0u);
        SetText(ATN_DETAIL_CHILD_PERIOD, text, true);
        // Both are needed: the first arranges the children again, the second lets the parent react
        // to a changed height.
        FrameRequestLayout(m_frameId);
        FrameRequestParentLayout(m_frameId);
    }

    // Fills the description's three coded parameters. Type 1 takes them from the month in which
    // the tournament ends, the middle one being a list of three texts; every other type uses three
    // fixed texts.
    static void Description(const AtnTourn& t, TArray<uint16_t>* out)
    {
        out->Clear();
        if (t.description == ATN_TEXT_NONE)
            return;
        TArray<uint16_t> a, b, c;
        if (t.type != 1)
        {
            ICodedOf(&a, TEXT_TYPE0_A);
            ICodedOf(&b, TEXT_TYPE0_B);
            ICodedOf(&c, TEXT_TYPE0_C);
        }
        else
        {
            const AtnMonthTexts m = AtnDescriptionMonth(AtnMonthOf(t.endTime));
            // Each text needs a buffer of its own, because all three pointers must still be good
            // when TextEncodeInto runs; a shared buffer would be overwritten by the next ICodedOf.
            TArray<uint16_t> x, y, z;
            TextEncodeInto(&b, TEXT_LIST, TEXT_PARAM_CODED_FIRST, ICodedOf(&x, m.c), TEXT_PARAM_CODED_FIRST + 1,
                           ICodedOf(&y, m.q), TEXT_PARAM_CODED_FIRST + 2, ICodedOf(&z, m.p), 0u);
            ICodedOf(&a, m.b);
            ICodedOf(&c, m.r);
        }
        TextEncodeInto(out, t.description, TEXT_PARAM_CODED_FIRST, a.Ptr(), TEXT_PARAM_CODED_FIRST + 1, b.Ptr(),
                       TEXT_PARAM_CODED_FIRST + 2, c.Ptr(), 0u);
    }

    // The wording of the period: when it runs, when it starts next, or its round.
    static void Period(const AtnTourn& t, TArray<uint16_t>* out)
    {
        out->Clear();
        // The wording chosen here fixes how many parameters must follow: three for period 0, two
        // for period 1, one for periods 2 to 4 and none for the others.
        const uint32_t text = AtnPeriodText(t.period);
        TArray<uint16_t> a, b, c;
        auto clock = [](TArray<uint16_t>* into, uint32_t time)
        { TextAppendCodedInto(into, ConstTimeFormatClock(TimeUnixToFileTime(time), 2)); };
        auto date = [](TArray<uint16_t>* into, uint32_t time)
        { TextAppendCodedInto(into, ConstTimeFormatDate(TimeUnixToFileTime(time), 1)); };
        switch (t.period)
        {
            // Gives the start's clock time and date, then only the clock time of the end, so the
            // end's date is not part of the text.
            case 0:
                clock(&a, t.startTime);
                date(&b, t.startTime);
                clock(&c, t.endTime);
                TextEncodeInto(out, text, TEXT_PARAM_CODED_FIRST, a.Ptr(), TEXT_PARAM_CODED_FIRST + 1, b.Ptr(),
                               TEXT_PARAM_CODED_FIRST + 2, c.Ptr(), 0u);
                break;
            case 1:
                clock(&a, t.nextTime);
                date(&b, t.nextTime);
                TextEncodeInto(out, text, TEXT_PARAM_CODED_FIRST, a.Ptr(), TEXT_PARAM_CODED_FIRST + 1, b.Ptr(), 0u);
                break;
            case 2:
            case 3:
            case 4:
                // These three periods differ only in their wording; the parameter is the same
                // round text, built from the kind, the number of rounds and the current one.
                TextAppendCodedInto(&a, ConstTournamentGetFormatText(t.roundKind, t.rounds, t.round));
                TextEncodeInto(out, text, TEXT_PARAM_CODED_FIRST, a.Ptr(), 0u);
                break;
            default: TextEncodeInto(out, text, 0u); break;
        }
    }

    // 0 means there is nothing to show. Set by DETAIL_MSG_SET, and put back to 0 when Refresh
    // finds the tournament gone.
    uint32_t m_tournamentId = 0;
};

// ---- List pane --------------------------------------------------------------------------------

class CAtnPane : public CtlInstance<CAtnPane>
{
public:
    void OnCreate(uintptr_t)
    {
        const unsigned view = FramedView(m_frameId, ATN_PANE_CHILD_LIST, CtlFrameListSelectProc);
        // Installed while the list is still empty, so it is in place before Refresh creates the
        // first entry.
        FrameSendMsg(CtlViewGetPageFrame(view), LIST_MSG_SORT_HANDLER, (uintptr_t)IEntryAfter, 0);
        FrameCreate(m_frameId, 0, ATN_PANE_CHILD_DETAIL, DetailProc, 0, nullptr);
    }

    bool OnMessage(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t* result)
    {
        switch (hdr.msgId)
        {
            case LIST_MSG_REFRESH:
                Refresh();
                *result = 0;
                return true;
            case LIST_MSG_MARKS:
                Marks();
                *result = 0;
                return true;
            case FRAME_MSG_NOTIFY: OnNotify(*(const FrameNotifyMsg*)wparam); return false;
            case FRAME_MSG_LAYOUT: Layout(*(const FrameMsgLayout*)wparam); return false;
            default: return false;
        }
    }

private:
    unsigned List() const { return CtlViewGetPageFrame(FrameGetChild(m_frameId, ATN_PANE_CHILD_LIST)); }
    unsigned Detail() const { return FrameGetChild(m_frameId, ATN_PANE_CHILD_DETAIL); }

    // Shows the detail only if something is selected and it needs no more than half the height.
    // With a height of 400, a text line of 16 and a detail of 150, the list starts at 166 and is
    // 234 high; a detail of 210 is hidden and the list gets all 400.
    void Layout(const FrameMsgLayout& l)
    {
        const unsigned detail = Detail();
        const float line = FrameGetTextHeight(m_frameId);
        const float h = FrameMeasure(detail, {l.clientWidth, l.clientHeight}).y;
        const bool fits = m_selected && h <= l.clientHeight / 2;
        FrameShow(detail, fits);
        float bottom = 0;
        if (fits)
        {
            FrameSetRect(detail, {0, 0}, {l.clientWidth, h});
            bottom = h + line;
        }
        FrameSetRect(FrameGetChild(m_frameId, ATN_PANE_CHILD_LIST), {0, bottom},
                     {l.clientWidth, std::max(l.clientHeight - bottom, 0.0f)});
    }

    // Matches the list to the source instead of rebuilding it: entries of vanished tournaments are
    // destroyed, missing ones created, and the rest only get new text, so their marks and the
    // selection can stay.
    void Refresh()
    {
        const unsigned list = List();
        const AtnSource& source = AtnSourceGet();
        if (!source.count())
        {
            FrameSendMsg(list, FRAMELIST_MSG_CLEAR, 0, 0);
            return;
        }
        // Asked before anything is added, because only a list that was empty gets a selection made
        // for it below.
        uint32_t wasEmpty = 0;
        FrameSendMsg(list, LIST_MSG_EMPTY, 0, (uintptr_t)&wasEmpty);
        std::vector<AtnTourn> records;
        uint32_t cursor = 0;
        AtnTourn t = {};
        // Stops at the announced count or when the source runs out, whichever is first. A record
        // without id is not counted, since 0 means "none" everywhere else here.
        while (records.size() < source.count() && source.enumerate(&cursor, &t))
        {
            if (!t.id)
            {
                LogMsg(LOG_ERROR, "Tournament list: a tournament without id is left out");
                continue;
            }
            records.push_back(t);
        }
        // Ordered by id only for the binary search below. The order on screen comes from the
        // list's sort handler.
        std::sort(records.begin(), records.end(), [](const AtnTourn& a, const AtnTourn& b) { return a.id < b.id; });
        // The codes are collected first and destroyed afterwards, since destroying an item during
        // the walk would take away the frame from which the next sibling is found.
        std::vector<uint32_t> stale;
        for (unsigned item = FrameGetRelative(list, FRAME_REL_FIRST_CHILD, 0); item;
             item = FrameGetRelative(list, FRAME_REL_NEXT_SIBLING, item))
        {
            const uint32_t code = FrameGetChildCode(item);
            // The search key is a record with only its first field given, so this relies on id
            // being the first field of AtnTourn. The comparison reads nothing else.
            if (!std::binary_search(records.begin(), records.end(), AtnTourn{code},
                                    [](const AtnTourn& a, const AtnTourn& b) { return a.id < b.id; }))
                stale.push_back(code);
        }
        for (const uint32_t code : stale)
            FrameSendMsg(list, LIST_MSG_DESTROY, code, 0);
        for (const AtnTourn& r : records)
        {
            // Existing and new entries both get ENTRY_MSG_SET, so a tournament whose name or date
            // changed is updated as well.
            unsigned item = CtlFrameListGetItemFrameId(list, r.id);
            if (!item)
                item = CtlFrameListCreateItem(list, 0, r.id, CAtnEntry::FrameProc, 0);
            FrameSendMsg(item, ENTRY_MSG_SET, (uintptr_t)&r, 0);
        }
        if (wasEmpty)
        {
            // The list is asked for its first item, because the first of the records is merely the
            // one with the lowest id.
            uint32_t first = 0;
            if (CtlFrameListGetRelatedItem(list, CTL_FRAMELIST_FIRST, 0, &first))
                FrameSendMsg(list, LIST_MSG_SELECT, first, 0);
        }
        // The selected tournament may have changed or gone, so the panel reads it again; with no
        // id set it ignores this.
        FrameSendMsg(Detail(), DETAIL_MSG_REFRESH, 0, 0);
    }

    void Marks()
    {
        const unsigned list = List();
        // Sends every entry its state, not just the changed ones; an entry that already has the
        // right state does nothing.
        for (unsigned item = FrameGetRelative(list, FRAME_REL_FIRST_CHILD, 0); item;
             item = FrameGetRelative(list, FRAME_REL_NEXT_SIBLING, item))
            FrameSendMsg(item, ENTRY_MSG_MARK, AtnSourceGet().joinedInstance(FrameGetChildCode(item)) != 0, 0);
    }

    void OnNotify(const FrameNotifyMsg& n)
    {
        if (n.childCode != ATN_PANE_CHILD_LIST)
            return;
        switch (n.notifyId)
        {
            case LIST_NOTIFY_ITEM:
            {
                // An entry's notification arrives wrapped in one from the list. The two levels
                // have separate numbers that overlap, for example 8 is a press from an entry but a
                // deselection from the list, so they must not be mixed.
                const CtlFrameListNotify& item = *(const CtlFrameListNotify*)n.wparam;
                if (item.notifyId == ENTRY_NOTIFY_DOUBLE)
                    FrameNotifyParent(m_frameId, PANE_NOTIFY_DOUBLE, 0, 0);
                break;
            }
            case LIST_NOTIFY_DESELECTED:
                // The layout has to run again after this, because it is Layout that hides the
                // detail when nothing is selected.
                m_selected = 0;
                FrameNotifyParent(m_frameId, PANE_NOTIFY_SELECTION, 0, 0);
                FrameRequestLayout(m_frameId);
                break;
            case LIST_NOTIFY_SELECTED:
            {
                AtnTourn t = {};
                const uint32_t code = (uint32_t)n.wparam;
                // An item counts as selected only if the source still knows its tournament;
                // otherwise the selection becomes 0, as if none were made.
                m_selected = code && AtnSourceGet().tournament(code, &t) ? code : 0;
                if (m_selected)
                {
                    // The id has to be stored before the refresh, which reads the tournament by
                    // it.
                    FrameSendMsg(Detail(), DETAIL_MSG_SET, m_selected, 0);
                    FrameSendMsg(Detail(), DETAIL_MSG_REFRESH, 0, 0);
                }
                // Sent for 0 too, so that the page disables its view button when the selection
                // came to nothing.
                FrameNotifyParent(m_frameId, PANE_NOTIFY_SELECTION, m_selected, 0);
                FrameRequestLayout(m_frameId);
                break;
            }
            default: break;
        }
    }

    // The page keeps its own copy, which follows through PANE_NOTIFY_SELECTION, so each change
    // here must be reported.
    uint32_t m_selected = 0;
};

// ---- List page --------------------------------------------------------------------------------

class CAtnListPage : public CtlInstance<CAtnListPage>
{
public:
    void OnCreate(uintptr_t)
    {
        UiCtlBtnCreate(m_frameId, BUTTON_STYLES, ATN_LIST_CHILD_CLOSE, TEXT_CLOSE, nullptr);
        const unsigned view = UiCtlBtnCreate(m_frameId, BUTTON_STYLES, ATN_LIST_CHILD_VIEW, TEXT_VIEW, nullptr);
        // Nothing is selected yet; the pane's first selection notification enables it.
        FrameEnable(view, false);
        const unsigned heading = FrameCreate(m_frameId, 0, ATN_LIST_CHILD_HEADING, CtlTextProc, 0, nullptr);
        CtlTextSetCodedText(heading, TextEncodeString(TEXT_HEADING));
        FrameCreate(m_frameId, 0, ATN_LIST_CHILD_PANE, CAtnPane::FrameProc, 0, nullptr);
    }

    void OnMeasure(FrameMsgMeasure* msg) { msg->result = {MIN_WIDTH, MIN_HEIGHT}; }

    bool OnMessage(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t*)
    {
        switch (hdr.msgId)
        {
            case LIST_MSG_REFRESH:
            // Passed on under the same number, so the pane must go on answering both messages.
            case LIST_MSG_MARKS: FrameSendMsg(Child(ATN_LIST_CHILD_PANE), hdr.msgId, 0, 0); return false;
            case FRAME_MSG_NOTIFY: OnNotify(*(const FrameNotifyMsg*)wparam); return false;
            case FRAME_MSG_LAYOUT:
            {
                const FrameMsgLayout& l = *(const FrameMsgLayout*)wparam;
                // Heights are counted from the bottom edge for the pane. With a height of 520, a
                // line of 16, a heading of 20 and buttons of 30, the pane starts at 46 and is 438
                // high, which leaves one line of space above and below it.
                const float line = FrameGetTextHeight(m_frameId);
                const unsigned heading = Child(ATN_LIST_CHILD_HEADING);
                const float headingHeight = Measured(heading, l.clientWidth);
                PlaceTop(heading, l.clientHeight, 0, 0, l.clientWidth, headingHeight);
                const float buttons =
                    PlaceButtons(Child(ATN_LIST_CHILD_VIEW), Child(ATN_LIST_CHILD_CLOSE), l.clientWidth, l.clientHeight);
                const float top = headingHeight + line, bottom = buttons + line;
                FrameSetRect(Child(ATN_LIST_CHILD_PANE), {0, bottom},
                             {l.clientWidth, std::max(l.clientHeight - top - bottom, 0.0f)});
                return false;
            }
            default: return false;
        }
    }

private:
    unsigned Child(uint32_t code) const { return FrameGetChild(m_frameId, code); }

    void OnNotify(const FrameNotifyMsg& n)
    {
        // A double press in the pane is turned into a click on the view button, so both ways of
        // opening a tournament end in the same LIST_NOTIFY_VIEW with the stored id.
        if (n.childCode == ATN_LIST_CHILD_CLOSE && n.notifyId == BUTTON_NOTIFY_PRESSED)
            FrameNotifyParent(m_frameId, LIST_NOTIFY_CLOSE, 0, 0);
        else if (n.childCode == ATN_LIST_CHILD_VIEW && n.notifyId == BUTTON_NOTIFY_PRESSED)
            FrameNotifyParent(m_frameId, LIST_NOTIFY_VIEW, m_selected, 0);
        else if (n.childCode == ATN_LIST_CHILD_PANE && n.notifyId == PANE_NOTIFY_DOUBLE)
            FrameSendMsg(Child(ATN_LIST_CHILD_VIEW), CTLBTN_MSG_CLICK, 0, 0);
        else if (n.childCode == ATN_LIST_CHILD_PANE && n.notifyId == PANE_NOTIFY_SELECTION)
        {
            // Stored before the button is enabled, so the id is ready for the press that sends it.
            m_selected = (uint32_t)n.wparam;
            FrameEnable(Child(ATN_LIST_CHILD_VIEW), m_selected != 0);
        }
    }

    // Follows the pane's selection and goes to the parent with LIST_NOTIFY_VIEW; 0 goes together
    // with a disabled view button.
    uint32_t m_selected = 0;
};

} // namespace

namespace atn
{

uintptr_t ListPageProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return CAtnListPage::FrameProc(hdr, wparam, lparam);
}

// Has a name outside the unnamed namespace because the panel is created by procedure, in the pane
// above and wherever else it is placed.
uintptr_t DetailProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return CAtnDetail::FrameProc(hdr, wparam, lparam);
}

} // namespace atn
