// The party view page: the detail of one tournament, its instance and sort choices, and the
// parties of the chosen instance under their categories, one row each.
#include "Vy/Ui/AutoTourn/AtnLocal.h"

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Controls/CtlInstance.h"
#include "Engine/Controls/CtlList.h"
#include "Engine/Controls/CtlScroll.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameImageList.h"
#include "Engine/Frame/FrameInput.h"
#include "Engine/Frame/FrameText.h"
#include "Engine/Gr/Img/ImgFmt.h"
#include "Engine/Text/Text.h"
#include "Vy/Const/ConstSmall.h"
#include "Vy/Pref/Pref.h"
#include "Vy/Ui/Controls/UiCtl.h"
#include "Vy/Ui/Controls/UiCtlGame.h"
#include "Vy/Ui/Controls/UiTip.h"
#include "Vy/Ui/UiDraw.h"

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace atn;

namespace
{

// Builds the party view page with its detail panel, instance and sort choices, and a scrolling
// list of parties grouped by category. Settings travel down as messages: the page hands
// tournament, instance and sort to the party list. On a rebuild that list copies the parties from
// the source, lets AtnPlanRows order them, creates a category frame when a row first needs one and
// sends it one record per row. User choices travel up as notifications, and take effect when the
// parent sends the setting back. Tournament and instance must be set before a rebuild does
// anything.
enum : uint32_t
{
    TEXT_BACK = 27,
    TEXT_NUMBER = 4,
    TEXT_NAME = 8,
    TEXT_NAME_TAG = 2654,
    TEXT_NAME_EXTRA = 61757,
    TEXT_NAME_PLAYING = 64873,
    TEXT_NO_POSITION = 63455,
    TEXT_WINS = 59857,
    TEXT_RATING = 59855,
    TEXT_ROUND_HEADING = 73505,
    TEXT_EMPTY_REGISTERING = 61758,
    TEXT_EMPTY = 61759,
    TEXT_SORT_PAIRS = 64051,
    TEXT_SORT_SINGLE = 64053,
    CATEGORY_MSG_ADD_ROW = 85,
    CATEGORY_MSG_SET = 87,
    ROW_MSG_SET = 84,
    HEADER_MSG_SET_OPEN = 86,
    HEADER_NOTIFY_TOGGLED = 7,
    DROP_MSG_CLEAR = 86,
    DROP_MSG_SELECT = 95,
    DROP_NOTIFY_CHANGED = 7,
    ART_BRACKET = 294240,
    ART_ICONS = 293024,
    ART_BACKGROUND = 293022,
    ART_HIGHLIGHT = 152636,
};
constexpr float HEADER_HEIGHT = 22, COLUMN_HEIGHT = 20, SORT_SIDE = 24, INSTANCE_WIDTH = 150;
constexpr uint32_t BAND_PAIR0 = 0x40FFFFFF, BAND_PAIR1 = 0x20FFFFFF;

// What a row shows: its category, the phase, its kind and its party.
struct IRowRecord
{
    // Kinds 0 and 1 are the upper and lower row of one pair, 2 and 3 those of a pair with the
    // other band colour; from 4 on a row stands alone.
    uint32_t category, phase, kind;
    // Points into the vector of the running rebuild, so it is good only while the message is
    // handled. A row copies what it shows and keeps just the kind.
    const AtnParty* party;
};

// ---- Sort menu item drawer --------------------------------------------------------------------

HFrameImageList s_iconImageList, s_backgroundImageList, s_highlightImageList;

// One shared image list with all that is needed to create it. The pointer to the handle lets class
// creation and shutdown walk the same table.
struct IImageListArt
{
    HFrameImageList* list;
    const char* unsetText;
    uint32_t art;
    unsigned format;
    uint32_t op, flags;
    Coord2u cell, image;
    unsigned count;
};
const IImageListArt s_sortArt[] = {
    {&s_iconImageList, "!s_iconImageList", ART_ICONS, 19, UI_ART_OP, 18, {24, 24}, {128, 32}, 4},
    {&s_backgroundImageList, "!s_backgroundImageList", ART_BACKGROUND, 19, UI_ART_OP, 18, {24, 24}, {64, 64}, 3},
    {&s_highlightImageList, "!s_highlightImageList", ART_HIGHLIGHT, 21, 14, 0x100000, {32, 32}, {32, 32}, 1},
};

void ISortDraw(unsigned frame, const FrameElementMsg& e)
{
    HFrameImageList list;
    unsigned cell = 0;
    switch (e.element)
    {
        case 1:
        case 2:
            list = s_backgroundImageList;
            // The cells run against the element numbers: element 1 takes cell 2 and element 2
            // takes cell 1. The highlight stays at cell 0, the only one in its list.
            cell = e.element == 1 ? 2 : 1;
            break;
        case 3: list = s_highlightImageList; break;
        case 4:
        case 5:
            list = s_iconImageList;
            cell = AtnSortIconCell((uint32_t)e.value, e.element);
            break;
        // Other elements draw nothing and are not logged; only a known element without its image
        // list is reported below.
        default: return;
    }
    if (!list)
    {
        LogMsg(LOG_ERROR, "Tournament sort menu: no image list for element %u", e.element);
        return;
    }
    UiAddImage(frame, e.rect, list, cell, e.layer);
}

// Serves both the sort menu itself and each entry added to it. Drawing and measuring are answered
// here and return at once, while the remaining messages go on to FrameDefProc and the drop menu
// button set as the base.
uintptr_t ISortItemProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    switch (hdr.msgId)
    {
        case FRAME_MSG_CLASS_CREATE: ((FrameClassCreateMsg*)wparam)->baseProc = UiCtlDropMenuButtonProc; return 0;
        case FRAME_MSG_CLASS_INIT:
            for (const IImageListArt& a : s_sortArt)
            {
                // The lists belong to the class and are shared by its frames. Creating them over a
                // handle still in use would lose that handle, so each must be unset here.
                ASSERT_TEXT(!*a.list, a.unsetText);
                *a.list = UiImageListCreate(a.art, a.format, a.op, a.flags, a.cell, a.image, a.count);
            }
            break;
        case FRAME_MSG_CLASS_SHUTDOWN:
            for (const IImageListArt& a : s_sortArt)
            {
                // A list that was never created is skipped, and resetting the handle afterwards
                // lets a later class init pass its assertion.
                if (*a.list)
                    HandleClose(*a.list);
                *a.list = HFrameImageList();
            }
            break;
        case FRAME_MSG_ELEMENT: ISortDraw(hdr.frameId, *(const FrameElementMsg*)wparam); return 0;
        case FRAME_MSG_MEASURE: ((FrameMsgMeasure*)wparam)->result = {SORT_SIDE, SORT_SIDE}; return 0;
        default: break;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

// ---- Column header ----------------------------------------------------------------------------

// Left to right: the column children 1..5 and the row child under each.
constexpr uint32_t s_columnRowChild[ATN_ROW_CHILDREN] = {ATN_ROW_CHILD_POSITION, ATN_ROW_CHILD_NAME, ATN_ROW_CHILD_RATING,
                                                         ATN_ROW_CHILD_WINS, ATN_ROW_CHILD_STATUS};
// Text and tip of each column from left to right. The zero pair marks the name column, whose texts
// depend on the tournament type and come from SetType.
constexpr uint32_t s_columnText[ATN_ROW_CHILDREN][2] = {
    {59851, 61752}, {0, 0}, {59853, 61751}, {59852, 61753}, {61754, 61755}};

class CAtnColumns : public CtlInstance<CAtnColumns>
{
public:
    void OnCreate(uintptr_t)
    {
        // Child 0 is the band behind the texts, which is why column c lives at child c + 1
        // throughout this class.
        FrameCreate(m_frameId, 0, 0, UiCtlHeaderBandFrameProc, 0, nullptr);
        for (uint32_t c = 0; c < ATN_ROW_CHILDREN; ++c)
        {
            FrameCreate(m_frameId, 0, c + 1, CtlTextProc, 0, nullptr);
            if (s_columnText[c][0])
                SetColumn(c, s_columnText[c][0], s_columnText[c][1]);
        }
        // Gives the name column its texts before a tournament is known; COLUMNS_MSG_TYPE replaces
        // them later.
        SetType(0);
    }

    void OnMeasure(FrameMsgMeasure* msg) { msg->result = {msg->availableWidth, COLUMN_HEIGHT}; }

    bool OnMessage(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t* result)
    {
        if (hdr.msgId == COLUMNS_MSG_TYPE)
        {
            SetType((uint32_t)wparam);
            *result = 0;
            return true;
        }
        if (hdr.msgId == FRAME_MSG_LAYOUT)
        {
            const FrameMsgLayout& l = *(const FrameMsgLayout*)wparam;
            FrameSetRect(FrameGetChild(m_frameId, 0), {0, 0}, {l.clientWidth, l.clientHeight});
            AtnColumn columns[ATN_ROW_CHILDREN];
            // The places come back indexed by row child, not from left to right, so
            // s_columnRowChild translates: the leftmost header, child 1, takes the place of
            // ATN_ROW_CHILD_POSITION. Rows call the same function, which keeps the headers matched
            // to their columns.
            AtnColumnsPlace(l.clientWidth, columns);
            for (uint32_t c = 0; c < ATN_ROW_CHILDREN; ++c)
            {
                const AtnColumn& col = columns[s_columnRowChild[c]];
                FrameSetRect(FrameGetChild(m_frameId, c + 1), {col.x, 0}, {col.width, l.clientHeight});
            }
        }
        return false;
    }

private:
    void SetColumn(uint32_t c, uint32_t text, uint32_t tip)
    {
        const unsigned frame = FrameGetChild(m_frameId, c + 1);
        CtlTextSetCodedText(frame, TextEncodeString(text));
        UiTipSetText(frame, 0, TextEncodeString(tip));
    }

    // Column 1 is the name column, the second from the left. Type 1 has a tip of its own and the
    // other types share one.
    void SetType(uint32_t type) { SetColumn(1, AtnNameColumnText(type), type == 1 ? 61749 : 61750); }
};

// ---- Party row --------------------------------------------------------------------------------

class CAtnRow : public CtlInstance<CAtnRow>
{
public:
    void OnCreate(uintptr_t)
    {
        // The loop index is the child code itself, so the ATN_ROW_CHILD values have to stay within
        // 0 to ATN_ROW_CHILDREN - 1.
        for (uint32_t c = 0; c < ATN_ROW_CHILDREN; ++c)
            FrameSetMouseFlags(FrameCreate(m_frameId, 0, c, CtlTextProc, 0, nullptr), 0, 0xFFFFFFFF);
    }

    void OnMeasure(FrameMsgMeasure* msg) { msg->result = {msg->availableWidth, ROW_HEIGHT}; }

    bool OnMessage(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t* result)
    {
        switch (hdr.msgId)
        {
            case ROW_MSG_SET:
                if (wparam)
                    Fill(*(const IRowRecord*)wparam);
                *result = 0;
                return true;
            case FRAME_MSG_LAYOUT: Layout(*(const FrameMsgLayout*)wparam); return false;
            case FRAME_MSG_PAINT: Paint(*(const FrameMsgContent*)wparam); return false;
            default: return false;
        }
    }

private:
    unsigned Child(uint32_t code) const { return FrameGetChild(m_frameId, code); }

    void Fill(const IRowRecord& r)
    {
        // Kept because layout and paint run later, when the record no longer exists.
        m_kind = r.kind;
        const AtnParty& p = *r.party;
        // Only category 2 in phase 2 is greyed; every other combination uses the plain colour.
        const uint32_t color = r.phase == 2 && r.category == 2 ? COLOR_GREY : COLOR_PLAIN;
        for (uint32_t c = 0; c < ATN_ROW_CHILDREN; ++c)
            FrameSendMsg(Child(c), CTLTEXT_MSG_SET_COLOR, color, 0);
        // The name is encoded on its own first, with or without the tag, and then nested as a
        // coded parameter in the text around it.
        TArray<uint16_t> name, text;
        if (p.tag[0])
            TextEncodeInto(&name, TEXT_NAME_TAG, TEXT_PARAM_LITERAL_FIRST, p.name, TEXT_PARAM_LITERAL_FIRST + 1, p.tag, 0u);
        else
            TextEncodeInto(&name, TEXT_NAME, TEXT_PARAM_LITERAL_FIRST, p.name, 0u);
        // A nonzero extra wins over the phase: such a party gets TEXT_NAME_EXTRA with the number
        // even while playing. Only a party without it in phase 0 shows the bare name.
        if (p.extra)
            TextEncodeInto(&text, TEXT_NAME_EXTRA, TEXT_PARAM_CODED_FIRST, name.Ptr(), TEXT_PARAM_NUMBER_FIRST, p.extra, 0u);
        else if (r.phase != 0)
            TextEncodeInto(&text, TEXT_NAME_PLAYING, TEXT_PARAM_CODED_FIRST, name.Ptr(), 0u);
        else
            TextAppendCodedInto(&text, name.Ptr());
        CtlTextSetCodedText(Child(ATN_ROW_CHILD_NAME), text.Ptr());
        // In phase 0 these columns are hidden and the block below is skipped, so they keep
        // whatever text they had.
        for (uint32_t c = ATN_ROW_CHILD_POSITION; c < ATN_ROW_CHILDREN; ++c)
            FrameShow(Child(c), r.phase != 0);
        if (r.phase != 0)
        {
            // One buffer serves all the columns and still holds the name here, so it is emptied
            // before each new text.
            text.Clear();
            // Position 0 means the party has none yet and gets a text of its own instead of the
            // number 0.
            if (p.position)
                TextEncodeInto(&text, TEXT_NUMBER, TEXT_PARAM_NUMBER_FIRST, p.position, 0u);
            else
                TextEncodeInto(&text, TEXT_NO_POSITION, 0u);
            CtlTextSetCodedText(Child(ATN_ROW_CHILD_POSITION), text.Ptr());
            // Category 1 reads the second set of standings, every other category the first.
            const uint32_t* s = r.category == 1 ? p.standingB : p.standingA;
            text.Clear();
            // Entries 0 and 3 are shown as one sum: standings of 3, 1, 0, 2 give the numbers 5, 1
            // and 0.
            TextEncodeInto(&text, TEXT_WINS, TEXT_PARAM_NUMBER_FIRST, s[0] + s[3], TEXT_PARAM_NUMBER_FIRST + 1, s[1],
                           TEXT_PARAM_NUMBER_FIRST + 2, s[2], 0u);
            CtlTextSetCodedText(Child(ATN_ROW_CHILD_WINS), text.Ptr());
            char16_t rating[16] = {};
            char digits[16];
            // This part is padded to at least three digits, 7 becoming "007", and goes in as a
            // literal because a plain number parameter would carry no leading zeros. s[5] is
            // passed as a number beside it.
            std::snprintf(digits, sizeof(digits), "%03u", s[4]);
            // The digits are plain ASCII, so widening them one by one is enough. The bound leaves
            // the last element at the zero it was initialised with, which ends the string.
            for (unsigned i = 0; digits[i] && i + 1 < std::size(rating); ++i)
                rating[i] = (char16_t)digits[i];
            text.Clear();
            TextEncodeInto(&text, TEXT_RATING, TEXT_PARAM_NUMBER_FIRST, s[5], TEXT_PARAM_LITERAL_FIRST, rating, 0u);
            CtlTextSetCodedText(Child(ATN_ROW_CHILD_RATING), text.Ptr());
            CtlTextSetCodedText(Child(ATN_ROW_CHILD_STATUS), TextEncodeString(AtnStatusText(p.status)));
        }
        // The kind may have changed, and with it the insets, the band and the bracket.
        FrameClearContent(m_frameId);
        FrameRequestLayout(m_frameId);
    }

    // The texts across the columns, inset at the top of a pair's first row, the bottom of its
    // second and on the left of both.
    void Layout(const FrameMsgLayout& l)
    {
        // With y growing upward, a 32 unit row of kind 0 gets top 4 and bottom 0, so its texts
        // span 4 to 24. Kind 1 gets bottom 4 and spans 8 to 28. The two texts of a pair thus move
        // toward each other.
        const float top = m_kind == 0 || m_kind == 2 ? 4 : 0;
        const float bottom = m_kind == 1 || m_kind == 3 ? 4 : 0;
        const float left = m_kind < 4 ? 11 : 0;
        AtnColumn columns[ATN_ROW_CHILDREN];
        // The columns share the width left after the inset, so the x of each needs the inset added
        // again below.
        AtnColumnsPlace(std::max(l.clientWidth - left, 0.0f), columns);
        const float h = std::max(l.clientHeight - top - bottom - 8, 0.0f);
        for (uint32_t c = 0; c < ATN_ROW_CHILDREN; ++c)
            FrameSetRect(Child(c), {left + columns[c].x, bottom + 4}, {columns[c].width, h});
        FrameClearContent(m_frameId); // the band and bracket follow the row's size
    }

    // The first row of a pair draws the band and the bracket of both of its rows.
    void Paint(const FrameMsgContent& c)
    {
        // The lower row of a pair paints nothing because the upper one has painted for it. This
        // relies on the partner following directly below with the same height.
        if (m_kind != 0 && m_kind != 2)
            return;
        const float w = c.clientWidth, h = c.clientHeight;
        // The negative coordinate reaches one row below this frame: at height 32 the band runs
        // from -32 to 32 and covers both rows.
        if (c.layers & 0x1)
            UiAddSolidQuad(m_frameId, {4, -ROW_HEIGHT, w - 4, h}, m_kind == 0 ? BAND_PAIR0 : BAND_PAIR1, 0);
        // Spans from -29 to 29 for a 32 unit row, which leaves 3 units free at each end of the
        // pair.
        if (c.layers & 0x4)
            UiAddArt(m_frameId, {0, 3 - ROW_HEIGHT, 48, h - 3}, ART_BRACKET, {64, 64}, {16, 0}, {48, 64}, UI_ART_OP,
                     UI_ART_FLAGS, 2);
    }

    // Until Fill runs the row counts as standing alone, without insets, band or bracket.
    uint32_t m_kind = 5;
};

// ---- Category ---------------------------------------------------------------------------------

class CAtnCategory : public CtlInstance<CAtnCategory>
{
public:
    void OnCreate(uintptr_t)
    {
        FrameCreate(m_frameId, 0, ATN_CATEGORY_CHILD_HEADER, UiCtlGroupHeaderFrameProc, 0, nullptr);
        FrameCreate(m_frameId, 0, ATN_CATEGORY_CHILD_ROWS, CtlFrameListProc, 0, nullptr);
    }

    // The height is computed from the row count, not measured from the rows, so m_rows must match
    // the rows created.
    void OnMeasure(FrameMsgMeasure* msg) { msg->result = {msg->availableWidth, Height()}; }

    bool OnMessage(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t* result)
    {
        switch (hdr.msgId)
        {
            case CATEGORY_MSG_SET:
                // The parameter is an array of two numbers, the category and then the phase.
                Set(((const uint32_t*)wparam)[0], ((const uint32_t*)wparam)[1]);
                *result = 0;
                return true;
            // Both ids add a new row; neither changes one that is already there.
            case CATEGORY_MSG_ADD_ROW:
            case ROW_MSG_SET:
            {
                const unsigned row = CtlFrameListCreateItem(Child(ATN_CATEGORY_CHILD_ROWS), 0, 0, CAtnRow::FrameProc, 0);
                FrameSendMsg(row, ROW_MSG_SET, wparam, 0);
                // The count only grows. It starts again at 0 because a rebuild clears the whole
                // list and creates new category frames.
                ++m_rows;
                FrameRequestParentLayout(m_frameId);
                *result = 0;
                return true;
            }
            case FRAME_MSG_NOTIFY:
            {
                const FrameNotifyMsg& n = *(const FrameNotifyMsg*)wparam;
                if (n.childCode == ATN_CATEGORY_CHILD_HEADER && n.notifyId == HEADER_NOTIFY_TOGGLED)
                {
                    const int flag = CollapsedFlag();
                    if (flag >= 0)
                        PrefSetFlag((unsigned)flag, n.wparam ? 0 : 1);
                    FrameShow(Child(ATN_CATEGORY_CHILD_ROWS), n.wparam != 0);
                    FrameRequestLayout(m_frameId);
                    // This category's own height has changed, so the categories around it have to
                    // move as well.
                    FrameRequestParentLayout(m_frameId);
                }
                return false;
            }
            case FRAME_MSG_LAYOUT:
            {
                const FrameMsgLayout& l = *(const FrameMsgLayout*)wparam;
                float y = 0;
                const unsigned header = Child(ATN_CATEGORY_CHILD_HEADER);
                // Category 0 hides its header, and its rows then start at the top. With a header,
                // three rows are placed 22 units down and are 96 high.
                if (FrameIsShown(header))
                {
                    PlaceTop(header, l.clientHeight, 0, 0, l.clientWidth, HEADER_HEIGHT);
                    y = HEADER_HEIGHT;
                }
                PlaceTop(Child(ATN_CATEGORY_CHILD_ROWS), l.clientHeight, 0, y, l.clientWidth, (float)m_rows * ROW_HEIGHT);
                return false;
            }
            default: return false;
        }
    }

private:
    unsigned Child(uint32_t code) const { return FrameGetChild(m_frameId, code); }

    // Gives the preference flag of a category, or -1 with a log line when it has none. Callers
    // test for a negative value before using it as a flag number.
    int CollapsedFlag() const
    {
        if (m_category == 1)
            return ATN_PREF_FLAG_CATEGORY1;
        if (m_category == 2)
            return ATN_PREF_FLAG_CATEGORY2;
        LogMsg(LOG_ERROR, "Tournament parties: category %u cannot be collapsed", m_category);
        return -1;
    }

    float Height() const
    {
        float h = FrameIsShown(Child(ATN_CATEGORY_CHILD_HEADER)) ? HEADER_HEIGHT : 0;
        if (FrameIsShown(Child(ATN_CATEGORY_CHILD_ROWS)))
            h += (float)m_rows * ROW_HEIGHT;
        return h;
    }

    void Set(uint32_t category, uint32_t phase)
    {
        m_category = category;
        const unsigned header = Child(ATN_CATEGORY_CHILD_HEADER);
        // Rows of category 0 have no heading, so nothing could open them again; they are shown
        // without looking at a preference.
        if (category == 0)
        {
            FrameShow(header, false);
            FrameShow(Child(ATN_CATEGORY_CHILD_ROWS), true);
            return;
        }
        const int flag = CollapsedFlag();
        // A category without a flag, or whose flag is not set, starts expanded.
        const bool expanded = flag < 0 || !PrefGetFlag((unsigned)flag);
        FrameShow(header, true);
        FrameSendMsg(header, 87, (uintptr_t)TextEncodeString(AtnCategoryHeading(category, phase)), 0);
        FrameSendMsg(header, HEADER_MSG_SET_OPEN, expanded, 0);
        FrameShow(Child(ATN_CATEGORY_CHILD_ROWS), expanded);
    }

    // Matches none of the categories handled by name, so asking for a flag before Set ends in the
    // log line.
    uint32_t m_category = 3;
    uint32_t m_rows = 0;
};

// ---- Party list -------------------------------------------------------------------------------

class CAtnPartyList : public CtlInstance<CAtnPartyList>
{
public:
    // Two framed views lie in the same place, one for the rows and one for the text shown when
    // there are none. Rebuild shows one of them at a time, and the column header stays hidden
    // until it decides otherwise.
    void OnCreate(uintptr_t)
    {
        const unsigned view = FramedView(m_frameId, ATN_PARTIES_CHILD_VIEW, CtlFrameListProc);
        CtlViewCreateHeader(view, {0, CAtnColumns::FrameProc, 0});
        CtlViewShowHeader(view, false);
        FramedView(m_frameId, ATN_PARTIES_CHILD_EMPTY, CtlTextProc);
    }

    bool OnMessage(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t* result)
    {
        switch (hdr.msgId)
        {
            case PARTIES_MSG_REBUILD:
                Rebuild();
                *result = 0;
                return true;
            case PARTIES_MSG_SET:
            {
                const uint32_t* ids = (const uint32_t*)wparam;
                m_tournId = ids[0];
                m_instance = ids[1];
                // Rows of the former instance must not stand under the new one. The list stays
                // empty until PARTIES_MSG_REBUILD arrives.
                FrameSendMsg(List(), FRAMELIST_MSG_CLEAR, 0, 0);
                AtnTourn t = {};
                // The title of the name column depends on the type, so it is updated with the
                // tournament and not on each rebuild.
                if (Tournament(m_tournId, &t))
                    FrameSendMsg(Header(), COLUMNS_MSG_TYPE, t.type, 0);
                *result = 0;
                return true;
            }
            case PARTIES_MSG_SORT:
                // Stored only; the rows are reordered by the next rebuild.
                m_sort = (uint32_t)wparam;
                *result = 0;
                return true;
            case FRAME_MSG_LAYOUT:
            {
                const FrameMsgLayout& l = *(const FrameMsgLayout*)wparam;
                for (const uint32_t code : {ATN_PARTIES_CHILD_VIEW, ATN_PARTIES_CHILD_EMPTY})
                    FrameSetRect(FrameGetChild(m_frameId, code), {0, 0}, {l.clientWidth, l.clientHeight});
                return false;
            }
            default: return false;
        }
    }

private:
    unsigned View() const { return FrameGetChild(m_frameId, ATN_PARTIES_CHILD_VIEW); }
    // The rows live in the page inside the view, so list messages go to that frame and not to the
    // view.
    unsigned List() const { return CtlViewGetPageFrame(View()); }
    unsigned Header() const { return FrameGetChild(View(), CTL_VIEW_CHILD_HEADER); }

    void Rebuild()
    {
        // Cleared before the tournament is looked up, so one that is gone leaves no old rows
        // behind.
        FrameSendMsg(List(), FRAMELIST_MSG_CLEAR, 0, 0);
        AtnTourn t = {};
        if (!Tournament(m_tournId, &t))
            return;
        const AtnSource& source = AtnSourceGet();
        std::vector<AtnParty> parties;
        AtnParty p = {};
        const uint32_t n = source.partyCount(m_tournId, m_instance);
        // The vector's size doubles as the next index. The loop ends at the count read above or at
        // the first party the source fails to give, so a short answer yields fewer rows and no
        // blank ones.
        while (parties.size() < n && source.party(m_tournId, m_instance, (uint32_t)parties.size(), &p))
            parties.push_back(p);
        m_phase = AtnPhase(t);
        // In phase 0 a row shows only its name, so column titles would have nothing under them.
        CtlViewShowHeader(View(), !parties.empty() && m_phase != 0);
        for (const AtnRowPlan& row : AtnPlanRows(m_phase, m_sort, parties))
        {
            const unsigned list = List();
            // The category number is the item's code in the list, so the lookup finds the frame
            // made for an earlier row, and 0 means this is the first row of its category.
            unsigned category = CtlFrameListGetItemFrameId(list, row.category);
            if (!category)
            {
                category = CtlFrameListCreateItem(list, 0, row.category, CAtnCategory::FrameProc, 0);
                const uint32_t set[2] = {row.category, m_phase};
                // Sent once, before the first row, so the heading and the open state are settled
                // when rows arrive. The array lives on the stack and must not be kept by the
                // receiver.
                FrameSendMsg(category, CATEGORY_MSG_SET, (uintptr_t)set, 0);
            }
            // The plan refers to parties by index. The vector is complete by now and does not grow
            // again, so the address stays valid through the loop.
            const IRowRecord record = {row.category, m_phase, row.kind, &parties[row.party]};
            FrameSendMsg(category, CATEGORY_MSG_ADD_ROW, (uintptr_t)&record, 0);
        }
        FrameShow(View(), !parties.empty());
        const unsigned empty = FrameGetChild(m_frameId, ATN_PARTIES_CHILD_EMPTY);
        FrameShow(empty, parties.empty());
        if (parties.empty())
            CtlTextSetCodedText(CtlViewGetPageFrame(empty),
                                TextEncodeString(m_phase == 0 ? TEXT_EMPTY_REGISTERING : TEXT_EMPTY));
    }

    uint32_t m_instance = 0;
    uint32_t m_phase = 0;
    // Neither of the two sort choices; it stands until PARTIES_MSG_SORT brings one.
    uint32_t m_sort = 2;
    uint32_t m_tournId = 0;
};

// ---- Party view page --------------------------------------------------------------------------

class CAtnPartyView : public CtlInstance<CAtnPartyView>
{
public:
    void OnCreate(uintptr_t)
    {
        FrameCreate(m_frameId, 0, ATN_VIEW_CHILD_DETAIL, DetailProc, 0, nullptr);
        UiCtlBtnCreate(m_frameId, BUTTON_STYLES, ATN_VIEW_CHILD_BACK, TEXT_BACK, nullptr);
        UiCtlBtnCreate(m_frameId, BUTTON_STYLES, ATN_VIEW_CHILD_CLOSE, TEXT_CLOSE, nullptr);
        FrameSetTextStyle(FrameCreate(m_frameId, 0, ATN_VIEW_CHILD_HEADING, CtlTextProc, 0, nullptr), HEADING_STYLE);
        FrameCreate(m_frameId, 0, ATN_VIEW_CHILD_INSTANCES, UiCtlDropListFrameProc, 0, nullptr);
        // Names the item procedure for the menu itself; the entries get the same one when the menu
        // opens.
        const UiDropMenuCreate menu = {ISortItemProc, 0};
        FrameCreate(m_frameId, 0, ATN_VIEW_CHILD_SORT, UiCtlDropMenuFrameProc, (uintptr_t)&menu, nullptr);
        FrameCreate(m_frameId, 0, ATN_VIEW_CHILD_PARTIES, CAtnPartyList::FrameProc, 0, nullptr);
    }

    bool OnMessage(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t* result)
    {
        // The VIEW_MSG cases break out and are reported as handled with result 0, while frame
        // messages return false after being used here.
        switch (hdr.msgId)
        {
            case VIEW_MSG_BACK_SHOWN: FrameShow(Child(ATN_VIEW_CHILD_BACK), wparam != 0); break;
            case VIEW_MSG_REBUILD: Rebuild(); break;
            case VIEW_MSG_INSTANCE: SetInstance((uint32_t)wparam); break;
            case VIEW_MSG_SORT: SetSort((uint32_t)wparam); break;
            case VIEW_MSG_REFRESH: Refresh(); break;
            case VIEW_MSG_TOURNAMENT: SetTournament((uint32_t)wparam); break;
            case FRAME_MSG_NOTIFY: OnNotify(*(const FrameNotifyMsg*)wparam); return false;
            case FRAME_MSG_LAYOUT: Layout(*(const FrameMsgLayout*)wparam); return false;
            default: return false;
        }
        *result = 0;
        return true;
    }

private:
    unsigned Child(uint32_t code) const { return FrameGetChild(m_frameId, code); }

    // A tournament gone: back to the list, or closed when the window was opened for it alone.
    bool Check(AtnTourn* t)
    {
        if (Tournament(m_tournId, t))
            return true;
        // Whether Back is shown is the only record the page has of how the window was opened.
        // Callers must stop when this returns false.
        FrameNotifyParent(m_frameId, FrameIsShown(Child(ATN_VIEW_CHILD_BACK)) ? VIEW_NOTIFY_BACK : VIEW_NOTIFY_CLOSE, 0,
                          0);
        return false;
    }

    void Rebuild()
    {
        AtnTourn t = {};
        // The ids are tested before Check, so a page that has not been given its tournament or
        // instance does nothing and does not send its parent a notification.
        if (!m_tournId || !m_instance || !Check(&t))
            return;
        FrameSendMsg(Child(ATN_VIEW_CHILD_PARTIES), PARTIES_MSG_REBUILD, 0, 0);
        FrameSendMsg(Child(ATN_VIEW_CHILD_DETAIL), DETAIL_MSG_REFRESH, 0, 0);
        TArray<uint16_t> heading, round;
        const uint32_t text = AtnHeadingText(t.period);
        // Only this heading names the round, so only here is the format text built first and
        // nested as a coded parameter.
        if (text == TEXT_ROUND_HEADING)
        {
            TextAppendCodedInto(&round, ConstTournamentGetFormatText(t.roundKind, t.rounds, t.round));
            TextEncodeInto(&heading, text, TEXT_PARAM_CODED_FIRST, round.Ptr(), 0u);
        }
        else
            TextEncodeInto(&heading, text, 0u);
        CtlTextSetCodedText(Child(ATN_VIEW_CHILD_HEADING), heading.Ptr());
        // The new heading may need a different height, which moves the list below it.
        FrameRequestLayout(m_frameId);
    }

    void SetInstance(uint32_t instance)
    {
        // Instances count from 1. Refusing 0 also keeps the subtraction below from wrapping around
        // to a huge index.
        if (!instance)
        {
            LogMsg(LOG_ERROR, "Tournament parties: instance 0");
            return;
        }
        m_instance = instance;
        const unsigned list = Child(ATN_VIEW_CHILD_INSTANCES);
        // Instance 3 is item 2 of the list. One beyond the filled items is not selected but is
        // still handed to the party list.
        if (instance - 1 < CtlDropListGetItemCount(list))
            FrameSendMsg(list, DROP_MSG_SELECT, instance - 1, 0);
        // Uses the tournament set last, so VIEW_MSG_TOURNAMENT has to come before
        // VIEW_MSG_INSTANCE.
        const uint32_t ids[2] = {m_tournId, instance};
        FrameSendMsg(Child(ATN_VIEW_CHILD_PARTIES), PARTIES_MSG_SET, (uintptr_t)ids, 0);
    }

    void SetSort(uint32_t sort)
    {
        // Each sort that arrives is saved, so the next tournament opened starts with the same
        // choice.
        PrefSetValue(ATN_PREF_PARTY_SORT, sort);
        const unsigned menu = Child(ATN_VIEW_CHILD_SORT);
        FrameSendMsg(menu, UI_DROP_MENU_MSG_SET_VALUE, sort, 0);
        // The menu writes its button's frame id here; a value still 0 means there is no button to
        // carry the tip.
        unsigned button = 0;
        FrameSendMsg(menu, UI_DROP_MENU_MSG_GET_BUTTON, 0, (uintptr_t)&button);
        if (button)
            UiTipSetText(button, 0, TextEncodeString(AtnSortTipText(sort)));
        FrameSendMsg(Child(ATN_VIEW_CHILD_PARTIES), PARTIES_MSG_SORT, sort, 0);
    }

    void Refresh()
    {
        AtnTourn t = {};
        if (!m_tournId || !Check(&t))
            return;
        FrameSendMsg(Child(ATN_VIEW_CHILD_DETAIL), DETAIL_MSG_REFRESH, 0, 0);
        const uint32_t phase = AtnPhase(t);
        // Refilling clears the items and the selection, so it is done only when needed. The phase
        // counts as well as the number because it changes the item texts and whether the sort menu
        // is shown.
        if (t.instanceCount != m_instanceCount || phase != m_phase)
        {
            m_instanceCount = t.instanceCount;
            m_phase = phase;
            FillInstances(t);
        }
    }

    void SetTournament(uint32_t id)
    {
        m_tournId = id;
        FrameSendMsg(Child(ATN_VIEW_CHILD_DETAIL), DETAIL_MSG_SET, id, 0);
        AtnTourn t = {};
        if (!Check(&t))
            return;
        m_instanceCount = t.instanceCount;
        m_phase = AtnPhase(t);
        // Filled without comparing, since another tournament may have the same count and phase but
        // a different joined instance. m_instance still holds the former value here until
        // VIEW_MSG_INSTANCE follows.
        FillInstances(t);
    }

    // Reads m_phase for the item texts and the sort menu, so callers store the new phase first.
    void FillInstances(const AtnTourn& t)
    {
        const unsigned list = Child(ATN_VIEW_CHILD_INSTANCES);
        FrameSendMsg(list, DROP_MSG_CLEAR, 0, 0);
        const uint32_t joined = AtnSourceGet().joinedInstance(t.id);
        for (uint32_t i = 1; i <= t.instanceCount && i <= INSTANCES_MAX; ++i)
        {
            TArray<uint16_t> text;
            // The joined instance gets its own wording. If joined is 0 no item matches, because i
            // starts at 1.
            TextEncodeInto(&text, AtnInstanceText(m_phase, i == joined), TEXT_PARAM_NUMBER_FIRST, i, 0u);
            CtlDropListAddItem(list, text.Ptr(), i);
        }
        FrameShow(list, t.instanceCount != 0);
        // Clearing dropped the selection, so the current instance is chosen again if the new list
        // still reaches that far.
        if (m_instance && m_instance - 1 < CtlDropListGetItemCount(list))
            FrameSendMsg(list, DROP_MSG_SELECT, m_instance - 1, 0);
        // The sort menu is hidden in phase 0 and when there is no instance to list.
        FrameShow(Child(ATN_VIEW_CHILD_SORT), m_phase != 0 && t.instanceCount != 0);
        FrameRequestLayout(m_frameId);
    }

    void OnNotify(const FrameNotifyMsg& n)
    {
        switch (n.childCode)
        {
            case ATN_VIEW_CHILD_BACK:
                if (n.notifyId == BUTTON_NOTIFY_PRESSED)
                    FrameNotifyParent(m_frameId, VIEW_NOTIFY_BACK, 0, 0);
                break;
            case ATN_VIEW_CHILD_CLOSE:
                if (n.notifyId == BUTTON_NOTIFY_PRESSED)
                    FrameNotifyParent(m_frameId, VIEW_NOTIFY_CLOSE, 0, 0);
                break;
            case ATN_VIEW_CHILD_INSTANCES:
                if (n.notifyId == DROP_NOTIFY_CHANGED)
                    FrameNotifyParent(m_frameId, VIEW_NOTIFY_INSTANCE, n.wparam + 1, 0);
                break;
            case ATN_VIEW_CHILD_SORT:
                if (n.notifyId == UI_DROP_MENU_NOTIFY_OPENED)
                {
                    const unsigned menu = Child(ATN_VIEW_CHILD_SORT);
                    // The item's icon takes a pointer to its value.
                    static constexpr uintptr_t s_values[2] = {ATN_SORT_PAIRS, ATN_SORT_SINGLE};
                    // The entries are supplied each time the menu reports that it was opened, the
                    // single choice first.
                    for (const uint32_t value : {(uint32_t)ATN_SORT_SINGLE, (uint32_t)ATN_SORT_PAIRS})
                    {
                        const UiDropMenuEntry entry = {value, nullptr, ISortItemProc, (uintptr_t)&s_values[value],
                                                       TextEncodeString(value ? TEXT_SORT_SINGLE : TEXT_SORT_PAIRS)};
                        FrameSendMsg(menu, UI_DROP_MENU_MSG_ADD, (uintptr_t)&entry, 0);
                    }
                }
                else if (n.notifyId == UI_DROP_MENU_NOTIFY_CHOSEN)
                    FrameNotifyParent(m_frameId, VIEW_NOTIFY_SORT, n.wparam, 0);
                break;
            default: break;
        }
    }

    // From the top: the detail, a line of space, the row of heading, instance list and sort menu,
    // half a line; the buttons at the bottom right below a line of space; the parties between.
    void Layout(const FrameMsgLayout& l)
    {
        const float W = l.clientWidth, H = l.clientHeight, line = FrameGetTextHeight(m_frameId);
        const unsigned detail = Child(ATN_VIEW_CHILD_DETAIL);
        // Measured gives 0 for a hidden frame, so the detail panel then takes no height and only
        // the line of space remains.
        const float detailHeight = Measured(detail, W);
        PlaceTop(detail, H, 0, 0, W, detailHeight);
        float y = detailHeight + line;
        const unsigned heading = Child(ATN_VIEW_CHILD_HEADING), instances = Child(ATN_VIEW_CHILD_INSTANCES),
                       sort = Child(ATN_VIEW_CHILD_SORT);
        const float headingHeight = Measured(heading, W);
        const float instancesHeight = FrameIsShown(instances) ? FrameMeasure(instances, {INSTANCE_WIDTH, H}).y : 0;
        const float sortHeight = FrameIsShown(sort) ? SORT_SIDE : 0;
        // The tallest of the three sets the row and each is centred in it: heights of 20, 28 and
        // 24 give a row of 28 and offsets of 4, 0 and 2.
        const float rowHeight = std::max({headingHeight, instancesHeight, sortHeight});
        // Marks the left end of what has been placed so far. With W at 600 the sort menu goes to
        // 576, the instance list to 422, and the heading gets the remaining 418 units.
        float right = W;
        if (FrameIsShown(sort))
        {
            right -= SORT_SIDE;
            PlaceTop(sort, H, right, y + (rowHeight - SORT_SIDE) / 2, SORT_SIDE, SORT_SIDE);
            right -= 4;
        }
        if (FrameIsShown(instances))
        {
            right -= INSTANCE_WIDTH;
            PlaceTop(instances, H, std::max(right, 0.0f), y + (rowHeight - instancesHeight) / 2, INSTANCE_WIDTH,
                     instancesHeight);
        }
        PlaceTop(heading, H, 0, y + (rowHeight - headingHeight) / 2, std::max(right - 4, 0.0f), headingHeight);
        y += rowHeight + line / 2;
        // Close takes the right edge and Back stands to its left. The returned height is 0 when
        // both are hidden, which leaves just the line of space below the parties.
        const float buttons = PlaceButtons(Child(ATN_VIEW_CHILD_BACK), Child(ATN_VIEW_CHILD_CLOSE), W, H);
        const float bottom = buttons + line;
        // y counts down from the top and bottom counts up from the lower edge: with H 500, y 150
        // and bottom 50 the parties get 300. A window too low for the rest gives them 0 instead of
        // a negative height.
        FrameSetRect(Child(ATN_VIEW_CHILD_PARTIES), {0, bottom}, {W, std::max(H - y - bottom, 0.0f)});
    }

    static constexpr uint32_t INSTANCES_MAX = 1024; // the mission client keeps no more

    // Together with m_phase this records what the instance list was last filled for, which is what
    // Refresh compares against.
    uint32_t m_instanceCount = 0;
    uint32_t m_instance = 0;
    uint32_t m_phase = 4;
    uint32_t m_tournId = 0;
};

} // namespace

namespace atn
{

uintptr_t PartyViewProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return CAtnPartyView::FrameProc(hdr, wparam, lparam);
}

} // namespace atn
