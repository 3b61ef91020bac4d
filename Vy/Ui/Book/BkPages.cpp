// A spread of the page-turning book: the sheet and its halves. A page shows its left half
// (picture, the book's name, the take-out and action buttons) and its right half (title, body,
// page number; or, while the page is missing, the missing-page view with the put-in icon). The
// contents page shows two halves listing pages 1..9 and 10..18.
#include "Vy/Ui/Book/BkFrames.h"

#include "Vy/Mission/MissionCli.h"
#include "Vy/Ui/Controls/UiCtl.h"
#include "Vy/Ui/Controls/UiCtlGame.h"
#include "Vy/Ui/UiCtlInstance.h"
#include "Vy/Ui/UiDraw.h"

#include "Engine/Controls/CtlButton.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlTextBtn.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameInput.h"
#include "Engine/Frame/FrameText.h"
#include "Engine/Text/Text.h"

#include <algorithm>
#include <string>

namespace IBkPagesFile
{

constexpr uint32_t TEXT_TAKE_OUT = 69950, TEXT_ACTION = 31437, TEXT_PUT_IN = 69948,
                   TEXT_MISSING = 69949;
constexpr uint32_t TEXT_NUMBER = 4, TEXT_CONTENTS = 71972;
// BK_STYLE_NAME serves both the page numbers and the contents heading, so a change to STYLE_NUMBER
// alters both.
constexpr int32_t STYLE_BODY = BK_STYLE_BODY, STYLE_TITLE = BK_STYLE_TITLE, STYLE_NUMBER = BK_STYLE_NAME;
constexpr float HALF_H = BK_BOOK_HEIGHT, BUTTON_MIN_W = 100;
// The rows hand these two colours to their title buttons by address. At namespace scope they
// outlive every row, so a pointer kept after the message stays good; a local copy in the row would
// not.
constexpr uint32_t TITLE_COLOR = 0xFF054B50, TITLE_HOVER = 0xFF09828B;
constexpr unsigned MISSING_ART = 5;

const uint16_t* INumber(unsigned page)
{
    return TextEncodeStringArgs(TEXT_NUMBER, TEXT_PARAM_NUMBER_FIRST, page, 0);
}

// A child code with no frame behind it measures as zero by zero, so the layouts can subtract its
// height without a check of their own. Callers fix the width and use the height that results,
// which lets wrapped text push its neighbours down.
Vec2 IMeasure(unsigned frame, float width)
{
    return frame ? FrameMeasure(frame, {width, 0}) : Vec2{0, 0};
}

// Every half covers its 256 by 450 with the page art of its side.
void IBackground(unsigned frame, unsigned half, bool variant)
{
    BkArtDraw(frame, BkBackgroundArt(BkArtKind(), half, variant), {0, 0, BK_HALF_WIDTH, HALF_H},
              {BK_HALF_WIDTH, HALF_H}, 0);
}

// Pages flagged small get 64 by 64, the others 240 by 330. The large width exceeds the 228 units
// left between a half's margins, so on a left half it spans 20 + (228 - 240) / 2 = 14 to 254 and
// overlaps each margin by 6.
Vec2 IPictureSize(const BkPageDef& def)
{
    return def.flags & BK_PAGE_FLAG_SMALL ? Vec2{64, 64} : Vec2{240, 330};
}

// ---- Left page half
// ------------------------------------------------------------------------------

enum : uint32_t
{
    // The codes name children within their parent: Child() looks a frame up by them and
    // notifications report them as childCode. They must be unique within one parent, while other
    // parents may reuse the same values.
    LEFT_TAKE_OUT = 0,
    LEFT_ACTION = 1,
    LEFT_STRIP = 2,
    LEFT_NAME = 4,
};

// Show loads the page's state and sets which children are visible, layout turns that into
// rectangles, and paint draws from m_picture and m_pictureRect. The picture is painted art, not a
// child frame, so its rectangle has to be kept between layout and paint.
class CBkPageLeft : public CBkHalf
{
public:
    // The two buttons have fixed captions. The name starts without text because the book is known
    // only when Show runs.
    void CreateChildren() override
    {
        UiCtlBtnCreate(m_frameId, UI_BTN_STYLE_FRAMED, LEFT_TAKE_OUT, TEXT_TAKE_OUT, nullptr);
        UiCtlBtnCreate(m_frameId, UI_BTN_STYLE_FRAMED, LEFT_ACTION, TEXT_ACTION, nullptr);
        BkStripCreate(m_frameId, LEFT_STRIP);
        BkTextCreate(m_frameId, LEFT_NAME, STYLE_TITLE, CTLTEXT_STYLE_CENTER, nullptr);
    }

    void OnFramePaint(const FrameMsgContent&) override
    {
        // The variant page art is chosen when there is no picture to draw. Art, picture and corner
        // use layers 0, 1 and 2, in that order.
        IBackground(m_frameId, 0, !m_picture);
        if (m_picture)
            BkArtDrawPicture(m_frameId, m_info.def, m_pictureRect, 1);
        BkArtDrawCorner(m_frameId, true, {0, 0, BK_HALF_WIDTH, HALF_H}, 2);
    }

    // Neither notification carries a page number, unlike the put-in one from the right half;
    // whoever receives it has to know the page already.
    void OnFrameNotify(const FrameNotifyMsg& n) override
    {
        if (n.notifyId != CTLBTN_NOTIFY_CLICK)
            return;
        if (n.childCode == LEFT_TAKE_OUT)
            FrameNotifyParent(m_frameId, BK_HALF_NOTIFY_TAKE_OUT, 0, 0);
        else if (n.childCode == LEFT_ACTION)
            FrameNotifyParent(m_frameId, BK_HALF_NOTIFY_ACTION, 0, 0);
    }

    // Margins 20, 12, 8, 24: the name and the header strip at the top, the buttons at the bottom (the take-out button
    // keeps its place while hidden), the picture centred between.
    void OnFrameLayout(const FrameMsgLayout&) override
    {
        const float x0 = 20, x1 = BK_HALF_WIDTH - 8, w = x1 - x0;
        // Heights run upwards from the lower edge, so top shrinks and bottom grows as children are
        // placed, and what remains between them is the picture's space.
        float top = HALF_H - 24, bottom = 12;
        const unsigned name = Child(LEFT_NAME);
        const float nameH = IMeasure(name, w).y;
        top -= nameH;
        FrameSetRect(name, {x0, top}, {w, nameH});
        top = BkStripPlace(Child(LEFT_STRIP), x0, w, top);
        // The buttons stack from the bottom, action first. With both 25 high, action sits at 12,
        // take-out at 37, and the picture's space begins at 62. A hidden action button is skipped,
        // and take-out then drops to 12.
        for (const uint32_t code : {(uint32_t)LEFT_ACTION, (uint32_t)LEFT_TAKE_OUT})
        {
            const unsigned button = Child(code);
            if (code == LEFT_ACTION && !FrameIsShown(button))
                continue;
            const Vec2 s = FrameMeasureUnbounded(button);
            // A caption measuring 80 still gets a button 100 wide, placed at 20 + (228 - 100) / 2
            // = 84. A wider caption widens its button.
            const float bw = std::max(s.x, BUTTON_MIN_W);
            FrameSetRect(button, {x0 + (w - bw) / 2, bottom}, {bw, s.y});
            bottom += s.y;
        }
        const Vec2 size = IPictureSize(m_info.def);
        // With bottom 62 and top 400, a 330 high picture leaves 8 spare and starts at 66. When the
        // gap is too small the clamp keeps the picture off the buttons and lets it run upwards
        // instead.
        const float y = bottom + std::max(0.0f, (top - bottom - size.y) / 2);
        m_pictureRect = {x0 + (w - size.x) / 2, y, x0 + (w + size.x) / 2, y + size.y};
        // Paint uses the rectangle computed just above, so content drawn for the old one has to be
        // cleared.
        FrameClearContent(m_frameId);
    }

private:
    // Takes the page number itself in the message value. When the page can't be looked up, the
    // children keep their previous text and visibility. Relayout comes last because layout asks
    // which buttons are shown and reads the page's definition.
    void Show(uintptr_t what) override
    {
        const unsigned page = (unsigned)what;
        if (!BkUtilGetPageInfo(page, &m_info))
            return;
        const BkContext* context = BkContextGet();
        if (const uint16_t* name = BkUtilGetBookName())
            CtlTextSetCodedText(Child(LEFT_NAME), name);
        // Three conditions must hold: the page is owned, it has a definition, and that definition
        // names a file. A page failing any of them gets the variant background instead.
        m_picture = m_info.owned && m_info.hasDef && m_info.def.fileId != 0;
        FrameShow(Child(LEFT_TAKE_OUT),
                  m_info.owned && m_info.hasDef && (m_info.def.flags & BK_PAGE_FLAG_TAKE_OUT));
        FrameShow(Child(LEFT_ACTION), (context->flags & BK_BOOK_FLAG_ACTION) != 0);
        // While MissionCliGetMap returns non-zero the action button stays visible but can't be
        // pressed.
        FrameEnable(Child(LEFT_ACTION), MissionCliGetMap() == 0);
        Relayout();
    }

    BkPageInfo m_info = {};
    bool m_picture = false;
    Rect m_pictureRect = {};
};

// ---- Right page half
// -----------------------------------------------------------------------------

enum : uint32_t
{
    // The numbers follow no visual order; placement comes from OnFrameLayout and visibility from
    // Show.
    RIGHT_ICON = 0,
    RIGHT_STRIP = 1,
    RIGHT_BODY = 3,
    RIGHT_PUT_IN_TEXT = 4,
    RIGHT_TITLE = 5,
    RIGHT_MISSING_TEXT = 6,
    RIGHT_NUMBER = 7,
};

// All children for both states, owned and missing, are created once, and Show switches between
// them by visibility. m_missing then selects the matching branch in layout and the extra art in
// paint, so the three methods must agree on which children belong to which state.
class CBkPageRight : public CBkHalf
{
public:
    void CreateChildren() override
    {
        const unsigned icon = FrameCreate(m_frameId, 0, RIGHT_ICON, BkIconProc, 0, nullptr);
        // The put-in icon of a page half uses row 4, as a contents row does for a loose page in a
        // book whose kind is not 1.
        FrameSendMsg(icon, BK_ICON_MSG_ROW, 4, 0);
        BkStripCreate(m_frameId, RIGHT_STRIP);
        BkScrollBodyCreate(m_frameId, RIGHT_BODY);
        BkTextCreate(m_frameId, RIGHT_PUT_IN_TEXT, STYLE_TITLE, 0, TextEncodeString(TEXT_PUT_IN));
        BkTextCreate(m_frameId, RIGHT_TITLE, STYLE_TITLE, CTLTEXT_STYLE_CENTER, nullptr);
        BkTextCreate(m_frameId, RIGHT_MISSING_TEXT, STYLE_TITLE, CTLTEXT_STYLE_CENTER,
              TextEncodeString(TEXT_MISSING));
        BkTextCreate(m_frameId, RIGHT_NUMBER, STYLE_NUMBER, CTLTEXT_STYLE_CENTER, nullptr);
    }

    void OnFramePaint(const FrameMsgContent&) override
    {
        IBackground(m_frameId, 1, false);
        if (m_missing)
            BkArtDraw(m_frameId, MISSING_ART, m_missingRect, {101, 103}, 1);
        // The corner invites a turn to the next page, so the last page has none. With a pageCount
        // of 10, page 8 draws it (9 < 10) and page 9 does not (10 < 10 fails).
        if (m_page + 1 < BkContextGet()->pageCount)
            BkArtDrawCorner(m_frameId, false, {0, 0, BK_HALF_WIDTH, HALF_H}, 2);
    }

    // The page goes along as the value, since the put-in request has to say which page is wanted.
    void OnFrameNotify(const FrameNotifyMsg& n) override
    {
        if (n.childCode == RIGHT_ICON && n.notifyId == BK_CTL_NOTIFY_CLICK)
            FrameNotifyParent(m_frameId, BK_HALF_NOTIFY_PUT_IN, m_page, 0);
    }

    // Margins 8, 20, 20, 24.
    void OnFrameLayout(const FrameMsgLayout&) override
    {
        const float x0 = 8, x1 = BK_HALF_WIDTH - 20, w = x1 - x0, top0 = HALF_H - 24, bottom0 = 20;
        const float e = FrameGetTextHeight(m_frameId);
        const unsigned number = Child(RIGHT_NUMBER);
        const float numberH = IMeasure(number, w).y;
        // The number is placed before the branch because both states show it at the foot, and the
        // body's lower edge depends on its height.
        FrameSetRect(number, {x0, bottom0}, {w, numberH});
        if (m_missing)
        {
            // The art starts 100 below the top margin and is 103 high: with a half of 450, top0 is
            // 426 and y becomes 223. Across, 101 units centred in the column give 71.5 to 172.5.
            // The text and then the icon row follow below, each after a gap of 20.
            float y = top0 - 100 - 103;
            m_missingRect = {x0 + (w - 101) / 2, y, x0 + (w + 101) / 2, y + 103};
            const unsigned missing = Child(RIGHT_MISSING_TEXT);
            const float mh = IMeasure(missing, w).y;
            y -= 20 + mh;
            FrameSetRect(missing, {x0, y}, {w, mh});
            y -= 20;
            const unsigned text = Child(RIGHT_PUT_IN_TEXT);
            const Vec2 ts = FrameMeasureUnbounded(text);
            // Icon, gap of 10 and text are centred as one group, so a longer text moves the icon
            // left. The text is measured without a width limit and stays on the icon's level.
            const float pair = BK_ICON_SIZE + 10 + ts.x, px = x0 + (w - pair) / 2;
            FrameSetRect(Child(RIGHT_ICON), {px, y - BK_ICON_SIZE}, {BK_ICON_SIZE, BK_ICON_SIZE});
            FrameSetRect(
                text, {px + BK_ICON_SIZE + 10, y - BK_ICON_SIZE + (BK_ICON_SIZE - ts.y) / 2}, ts);
        }
        else
        {
            const unsigned title = Child(RIGHT_TITLE);
            // A hidden title counts as zero high, so the strip and the body move up into its
            // space.
            const float th = FrameIsShown(title) ? IMeasure(title, w).y : 0;
            FrameSetRect(title, {x0, top0 - th}, {w, th});
            // The body ends half a text height under the strip and 32 above the page number: a
            // number 14 high gives a lower edge of 20 + 14 + 32 = 66. The clamp below prevents a
            // negative height when a tall title leaves no room.
            const float top = BkStripPlace(Child(RIGHT_STRIP), x0, w, top0 - th) - e / 2, bottom = bottom0 + numberH + 32;
            FrameSetRect(Child(RIGHT_BODY), {x0, bottom}, {w, std::max(0.0f, top - bottom)});
        }
        FrameClearContent(m_frameId);
    }

private:
    // A failed lookup returns before m_page changes, so the half goes on showing, and reporting,
    // the page it had. Visibility is settled before Relayout because layout tests whether the
    // title is shown.
    void Show(uintptr_t what) override
    {
        const unsigned page = (unsigned)what;
        BkPageInfo info;
        if (!BkUtilGetPageInfo(page, &info))
            return;
        // Another page's body starts at its top.
        const bool newPage = page != m_page;
        // Must follow the newPage comparison, which needs the old value. Showing the same page
        // again, for example after it was put in, then leaves newPage false.
        m_page = page;
        const unsigned body = Child(RIGHT_BODY);
        if (info.body)
            BkScrollBodySet(body, info.body, newPage);
        CtlTextSetCodedText(Child(RIGHT_NUMBER), INumber(page));
        const uint16_t* title = BkUtilGetPageTitle(info);
        if (title)
            CtlTextSetCodedText(Child(RIGHT_TITLE), title);
        m_missing = !info.owned;
        // The missing art and text appear for every page not owned; the icon and its caption need
        // a loose item as well, since otherwise there is nothing to put in.
        const bool putIn = m_missing && info.looseItem != 0;
        FrameShow(Child(RIGHT_ICON), putIn);
        FrameShow(Child(RIGHT_PUT_IN_TEXT), putIn);
        FrameShow(Child(RIGHT_MISSING_TEXT), m_missing);
        FrameShow(Child(RIGHT_STRIP), !m_missing);
        FrameShow(body, !m_missing && info.body);
        FrameShow(Child(RIGHT_TITLE), !m_missing && title);
        Relayout();
    }

    unsigned m_page = 0;
    bool m_missing = false;
    Rect m_missingRect = {};
};

// ---- Contents
// ------------------------------------------------------------------------------------

enum : uint32_t
{
    // Two sets share this enum: ROW_ codes belong to a row's children and TOC_ codes to a contents
    // half's. ROW_ICON and TOC_STRIP are both 0 without conflict because their parents differ.
    ROW_ICON = 0,
    ROW_TITLE = 1,
    ROW_DOTS = 2,
    ROW_NUMBER = 3,
    TOC_STRIP = 0,
    TOC_ROWS = 2,
    TOC_DESCRIPTION = 3,
    TOC_NAME = 4,
};

// The contents row's dotted leader: a space and a full stop, 32 times.
const char16_t* ILeader()
{
    // Built on the first call and kept for the life of the program, so the returned pointer stays
    // valid for every row that uses it. The 32 repeats make 64 characters.
    static const std::u16string leader = [] {
        std::u16string dots;
        for (unsigned n = 0; n < 32; ++n)
            dots += u" .";
        return dots;
    }();
    return leader.c_str();
}

// One line of the contents, bound to a page at creation. Fill reads the page's state a single
// time, so a page put in or taken out later shows only on a row created afresh, which is why
// CBkToc::Show clears and adds its rows again.
class CBkTocRow : public UiCtlInstance
{
public:
    void OnFrameCreate(uintptr_t createParam) override
    {
        m_page = (unsigned)createParam;
        FrameSetMouseFlags(m_frameId, 0, FRAME_MOUSE_ALL);
        FrameCreate(m_frameId, 0, ROW_ICON, BkIconProc, 0, nullptr);
        const unsigned title = FrameCreate(m_frameId, 0, ROW_TITLE, CtlTextBtn, 0, nullptr);
        FrameSetTextStyle(title, STYLE_BODY);
        FrameSendMsg(title, 89, (uintptr_t)&TITLE_COLOR, 0);
        FrameSendMsg(title, 91, (uintptr_t)&TITLE_HOVER, 0);
        // The dots lead from the title to the number on one line, cut where the row ends.
        const unsigned dots = BkTextCreate(m_frameId, ROW_DOTS, STYLE_BODY, CTLTEXT_STYLE_SINGLE_LINE, nullptr);
        CtlTextSetText(dots, ILeader());
        BkTextCreate(m_frameId, ROW_NUMBER, STYLE_BODY, CTLTEXT_STYLE_RIGHT, nullptr);
        // Needs m_page and all four children in place, because it looks the children up by code.
        Fill();
    }

    // Icon and title send different requests for the same page: one to put it in, the other to
    // turn to it.
    void OnFrameNotify(const FrameNotifyMsg& n) override
    {
        if (n.notifyId != BK_CTL_NOTIFY_CLICK)
            return;
        if (n.childCode == ROW_ICON)
            FrameNotifyParent(m_frameId, BK_TOC_NOTIFY_PUT_IN, m_page, 0);
        else if (n.childCode == ROW_TITLE)
            FrameNotifyParent(m_frameId, BK_TOC_NOTIFY_GO_TO, m_page, 0);
    }

    void OnFrameMeasure(FrameMsgMeasure* msg) override
    {
        const float e = FrameGetTextHeight(m_frameId);
        // The row takes all the width offered. Its height is that of the icon or one text line,
        // whichever is greater, plus 8, which leaves 4 above and below the taller one.
        msg->result = {msg->availableWidth, std::max(BK_ICON_SIZE, e) + 8};
    }

    // The icon at the left, the number at the right, the title between; all centred on the row.
    void OnFrameLayout(const FrameMsgLayout& l) override
    {
        const float h = l.clientHeight, e = FrameGetTextHeight(m_frameId);
        FrameSetRect(Child(ROW_ICON), {0, (h - BK_ICON_SIZE) / 2}, {BK_ICON_SIZE, BK_ICON_SIZE});
        float right = l.clientWidth;
        const unsigned number = Child(ROW_NUMBER);
        // In a row 228 wide with a number 12 wide and a text height of 14, the number starts at
        // 212 and right ends at 205. Without a number the title may use the row up to its edge.
        if (FrameIsShown(number))
        {
            const Vec2 s = FrameMeasureUnbounded(number);
            right -= s.x + 4;
            FrameSetRect(number, {right, (h - s.y) / 2}, {s.x + 4, s.y});
            right -= e / 2;
        }
        const float x = BK_ICON_SIZE + 2, room = std::max(0.0f, right - x);
        const unsigned title = Child(ROW_TITLE);
        const Vec2 ts = FrameIsShown(title) ? IMeasure(title, room) : Vec2{0, 0};
        // The title gets its measured width at most, so that the dots can start where it ends, and
        // its height is held to two text lines.
        const float tw = std::min(ts.x, room), th = std::min(ts.y, 2 * e);
        FrameSetRect(title, {x, (h - th) / 2}, {tw, th});
        // The dots fill what the title leaves before the number, when that is more than two
        // text heights.
        const unsigned dots = Child(ROW_DOTS);
        // With right at 205, a title ending at 100 and a text height of 14, the gap of 105 exceeds
        // 28, so dots run from 107 for 98 units. A row without a number never has dots. This
        // decision replaces the visibility set in Fill.
        const bool dotted = FrameIsShown(number) && right - (x + tw) > 2 * e;
        FrameShow(dots, dotted);
        if (dotted)
            FrameSetRect(dots, {x + tw + e / 2, (h - e) / 2}, {right - (x + tw + e / 2), e});
    }

private:
    unsigned Child(uint32_t code) const { return FrameGetChild(m_frameId, code); }

    // Ownership decides what the icon does. On an owned page it is a disabled mark; on a missing
    // page it can be pressed if a loose item exists, and otherwise has no picture and is disabled.
    void Fill()
    {
        BkPageInfo info;
        if (!BkUtilGetPageInfo(m_page, &info))
            return;
        const uint32_t kind = BkContextGet()->kind;
        const unsigned icon = Child(ROW_ICON);
        if (info.owned)
        {
            FrameSendMsg(icon, BK_ICON_MSG_ROW, 3, 0);
            FrameSendMsg(icon, BK_ICON_MSG_STATE, 0, 0);
            FrameEnable(icon, false);
            FrameSetMouseFlags(icon, 0, FRAME_MOUSE_ALL);
        }
        else
        {
            FrameSendMsg(icon, BK_ICON_MSG_ROW,
                         info.looseItem ? (kind == 1 ? 2 : 4) : BK_ICON_ROW_NONE, 0);
            FrameSendMsg(icon, BK_ICON_MSG_STATE, BK_ICON_STATE_FOLLOW, 0);
            FrameEnable(icon, info.looseItem != 0);
        }
        const unsigned number = Child(ROW_NUMBER);
        // Books of kind 1 list titles without page numbers, so the leader has nothing to lead to.
        FrameShow(number, kind != 1);
        FrameShow(Child(ROW_DOTS), kind != 1);
        CtlTextSetCodedText(number, INumber(m_page));
        const unsigned title = Child(ROW_TITLE);
        if (const uint16_t* text = BkUtilGetPageTitle(info))
            CtlTextBtnSetCodedText(title, text);
        else
            FrameShow(title, false);
    }

    unsigned m_page = 0;
};

// One class serves both sides of the contents; the half field of the range it is sent selects
// margins, background and corner. A half with no pages to list shows the book's picture and
// description in place of rows.
class CBkToc : public CBkHalf
{
public:
    void CreateChildren() override
    {
        BkStripCreate(m_frameId, TOC_STRIP);
        BkRowsCreate(m_frameId, TOC_ROWS);
        BkTextCreate(m_frameId, TOC_DESCRIPTION, STYLE_TITLE, CTLTEXT_STYLE_CENTER, nullptr);
        // The general contents heading stays unless Show finds a name for the book.
        BkTextCreate(m_frameId, TOC_NAME, STYLE_NUMBER, CTLTEXT_STYLE_CENTER,
              TextEncodeString(TEXT_CONTENTS));
    }

    void OnFramePaint(const FrameMsgContent&) override
    {
        IBackground(m_frameId, m_range.half, false);
        if (m_picture)
        {
            // Built on the spot because the book's picture has no page behind it: the other fields
            // are zero, and only the picture value is filled in.
            const BkPageDef def = {0, 0, 0, BkContextGet()->picture};
            BkArtDrawPicture(m_frameId, def, m_pictureRect, 1);
        }
        // The contents come first, so there is a corner for turning on but none for turning back.
        if (m_range.half == 1)
            BkArtDrawCorner(m_frameId, false, {0, 0, BK_HALF_WIDTH, HALF_H}, 2);
    }

    // BkRowsNotify picks the row's own request and page out of the list's notification. Both go up
    // unchanged, and other notifications are dropped.
    void OnFrameNotify(const FrameNotifyMsg& n) override
    {
        uint32_t notifyId = 0;
        uintptr_t page = 0;
        if (BkRowsNotify(n, TOC_ROWS, &notifyId, &page))
            FrameNotifyParent(m_frameId, notifyId, page, 0);
    }

    // From the top: the name, the header strip and half a line; then the rows (32 units free at the bottom), or on
    // an empty half the picture and the description.
    void OnFrameLayout(const FrameMsgLayout&) override
    {
        // The outer margin is 20 and the one at the fold 8, so the sides mirror each other: 20 to
        // 248 on the left, 8 to 236 on the right, both 228 wide.
        const float x0 = m_range.half == 1 ? 8 : 20,
                    x1 = BK_HALF_WIDTH - (m_range.half == 1 ? 20 : 8), w = x1 - x0;
        const float e = FrameGetTextHeight(m_frameId);
        float y = HALF_H - 24;
        const unsigned name = Child(TOC_NAME);
        const float nh = IMeasure(name, w).y;
        y -= nh;
        FrameSetRect(name, {x0, y}, {w, nh});
        y = BkStripPlace(Child(TOC_STRIP), x0, w, y) - e / 2;
        if (m_range.first == m_range.end)
        {
            if (m_picture)
            {
                // The fixed 240 by 330 equals the large size in IPictureSize. The description then
                // follows below the picture, or takes its place at the top when there is none.
                y -= 330;
                m_pictureRect = {x0 + (w - 240) / 2, y, x0 + (w + 240) / 2, y + 330};
                y -= e / 2;
            }
            const unsigned text = Child(TOC_DESCRIPTION);
            const float th = IMeasure(text, w).y;
            FrameSetRect(text, {x0, y - th}, {w, th});
        }
        FrameSetRect(Child(TOC_ROWS), {x0, 32}, {w, std::max(0.0f, y - 32)});
        FrameClearContent(m_frameId);
    }

private:
    // Takes the address of a range, not a page number as the page halves do. The range is copied
    // because the sender keeps it in a local variable. A null address or a range whose first
    // exceeds its end leaves the half unchanged.
    void Show(uintptr_t what) override
    {
        if (!what)
            return;
        const BkTocRange& range = *(const BkTocRange*)what;
        if (range.first > range.end)
            return;
        m_range = range;
        const BkContext* context = BkContextGet();
        const bool empty = range.first == range.end;
        m_picture = empty && context->picture != 0;
        const unsigned rows = Child(TOC_ROWS);
        BkRowsClear(rows);
        // The end is exclusive: first 1 and end 10 add rows for pages 1 to 9, and equal values add
        // none, which is the empty case above.
        for (unsigned page = range.first; page < range.end; ++page)
            BkRowsAdd(rows, page);
        FrameShow(rows, !empty);
        const unsigned description = Child(TOC_DESCRIPTION);
        const bool described = empty && context->description != BK_TEXT_NONE;
        if (described)
            CtlTextSetCodedText(description, TextEncodeString(context->description));
        FrameShow(description, described);
        if (const uint16_t* name = BkUtilGetBookName())
            CtlTextSetCodedText(Child(TOC_NAME), name);
        Relayout();
    }

    BkTocRange m_range = {0, 0, 2};
    bool m_picture = false;
    Rect m_pictureRect = {};
};

// ---- The sheet
// -----------------------------------------------------------------------------------

enum : uint32_t
{
    SHEET_LEFT = 0,
    SHEET_RIGHT = 1,
    SHEET_SHADE_A = 4,
    SHEET_SHADE_B = 5,
};

// Holds one half and clips it to its own rect (a turning sheet's narrowed halves show only their
// part of the page); passes the half's notifications up.
class CBkHost : public UiCtlInstance
{
public:
    void OnFrameCreate(uintptr_t) override
    {
        FrameSetMouseFlags(m_frameId, 0, FRAME_MOUSE_ALL);
        FrameSetOffset(m_frameId, {0, 0}); // what the children draw stays inside the host
    }
    void OnFrameNotify(const FrameNotifyMsg& n) override
    {
        // Lower ids stay here; from 7 up they go on with their values intact to the sheet, so a
        // new half notification needs an id of at least 7 to arrive.
        if (n.notifyId >= 7)
            FrameNotifyParent(m_frameId, n.notifyId, n.wparam, n.lparam);
    }
};

// Keeps two independent things: m_page, which decides what the hosts contain, and m_state, which
// decides where they lie during a turn. Each message changes one of them, and Page ends by
// applying the stored state to whatever it created. A negative page means an empty sheet.
class CBkSheet : public UiCtlInstance
{
public:
    bool OnControlMsg(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t* result)
    {
        *result = 0;
        if (hdr.msgId == BK_SHEET_MSG_PAGE)
        {
            Page((int)(intptr_t)wparam);
            return true;
        }
        // A placement without a state is reported as not handled, and the last one stays in force.
        if (hdr.msgId == BK_SHEET_MSG_PLACE && wparam)
        {
            Place(*(const BkSheetState*)wparam);
            return true;
        }
        return false;
    }

    void OnFrameCreate(uintptr_t) override
    {
        FrameSetMouseFlags(m_frameId, 0, FRAME_MOUSE_ALL);
        FrameCreate(m_frameId, 0, SHEET_LEFT, BkHostProc, 0, nullptr);
        FrameCreate(m_frameId, 0, SHEET_RIGHT, BkHostProc, 0, nullptr);
        FrameCreate(m_frameId, 0, SHEET_SHADE_A, BkShadeProc, 8, nullptr);
        FrameCreate(m_frameId, 0, SHEET_SHADE_B, BkShadeProc, 9, nullptr);
        // Raises the shades in depth relative to the hosts, so that they can darken the pages.
        FrameSetDepth(Child(SHEET_SHADE_A), 1);
        FrameSetDepth(Child(SHEET_SHADE_B), 1);
    }

    void OnFrameNotify(const FrameNotifyMsg& n) override
    {
        // The page decides how an id is read: contents ids on page 0, page-half ids on the others.
        // m_page must therefore match the children that exist, which Page ensures by replacing
        // them whenever it crosses between the two.
        if (m_page == 0)
        {
            if (n.notifyId == BK_TOC_NOTIFY_PUT_IN)
                FrameNotifyParent(m_frameId, BK_SHEET_NOTIFY_TOC_PUT_IN, n.wparam, 0);
            else if (n.notifyId == BK_TOC_NOTIFY_GO_TO)
                FrameNotifyParent(m_frameId, BK_SHEET_NOTIFY_GO_TO, n.wparam, 0);
            return;
        }
        switch (n.notifyId)
        {
            case BK_HALF_NOTIFY_PUT_IN:
                FrameNotifyParent(m_frameId, BK_SHEET_NOTIFY_PUT_IN, n.wparam, 0);
                return;
            case BK_HALF_NOTIFY_ACTION:
                FrameNotifyParent(m_frameId, BK_SHEET_NOTIFY_ACTION, 0, 0);
                return;
            case BK_HALF_NOTIFY_TAKE_OUT:
                FrameNotifyParent(m_frameId, BK_SHEET_NOTIFY_TAKE_OUT, 0, 0);
                return;
            default:
                return;
        }
    }

    void OnFrameLayout(const FrameMsgLayout&) override { Place(m_state); }

private:
    unsigned Child(uint32_t code) const { return FrameGetChild(m_frameId, code); }
    // Each host holds at most one half, under code 0. The result is zero while the host is empty,
    // and callers rely on that.
    unsigned Inner(uint32_t host) const { return FrameGetChild(Child(host), 0); }

    // Going from page 3 to 5 reuses both halves and just sends them the new number; going from 3
    // to 0 destroys them and creates contents halves. A negative page empties the hosts and stops
    // there.
    void Page(int page)
    {
        const int previous = m_page;
        m_page = page;
        const bool contents = page == 0, wasContents = previous == 0;
        for (const uint32_t host : {(uint32_t)SHEET_LEFT, (uint32_t)SHEET_RIGHT})
        {
            // Destruction has to come before the check for an existing half below, since that
            // check is what creates the replacement. On the first page the hosts are empty, so
            // there is nothing to destroy.
            if (page < 0 || (Inner(host) && contents != wasContents))
                FrameDestroyChildren(Child(host));
            if (page < 0)
                continue;
            if (!Inner(host))
            {
                const ::FrameProc proc = contents             ? BkTocProc
                                         : host == SHEET_LEFT ? BkPageLeftProc
                                                              : BkPageRightProc;
                FrameCreate(Child(host), 0, 0, proc, 0, nullptr);
            }
        }
        if (page < 0)
            return;
        if (contents)
        {
            const unsigned n = BkContextGet()->pageCount;
            const BkTocRange left = BkTocLeftRange(n), right = BkTocRightRange(n);
            // Both ranges are locals passed by address, which works because the contents half
            // copies its range while handling the message.
            FrameSendMsg(Inner(SHEET_LEFT), BK_HALF_MSG_SHOW, (uintptr_t)&left, 0);
            FrameSendMsg(Inner(SHEET_RIGHT), BK_HALF_MSG_SHOW, (uintptr_t)&right, 0);
        }
        else
        {
            FrameSendMsg(Inner(SHEET_LEFT), BK_HALF_MSG_SHOW, (uintptr_t)page, 0);
            FrameSendMsg(Inner(SHEET_RIGHT), BK_HALF_MSG_SHOW, (uintptr_t)page, 0);
        }
        // Newly created halves have no rectangle yet; placing the sheet again gives them one.
        Place(m_state);
    }

    // Geometry comes from BkSheetGeometry, and this applies it to hosts, halves and shades. Layout
    // and Page call it with m_state itself, so the first assignment may copy the state onto
    // itself, which changes nothing.
    void Place(const BkSheetState& state)
    {
        m_state = state;
        const BkSheetPlace p = BkSheetGeometry(state.position, state.front, state.direction);
        const bool shown = m_page >= 0;
        const unsigned left = Child(SHEET_LEFT), right = Child(SHEET_RIGHT);
        FrameShow(left, shown && p.leftShown);
        FrameShow(right, shown && p.rightShown);
        // The resting sheet's left page corner overhangs the book's edge: its host reaches that far.
        const float overhang = state.front ? BK_CORNER_OVERHANG : 0;
        // The host moves left and widens by the overhang, and the half inside moves right by the
        // same amount, so the page itself stays at leftX.
        FrameSetRect(left, {p.leftX - overhang, 0}, {p.leftWidth + overhang, BK_BOOK_HEIGHT});
        FrameSetRect(right, {p.rightX, 0}, {p.rightWidth, BK_BOOK_HEIGHT});
        if (const unsigned inner = Inner(SHEET_LEFT))
            FrameSetRect(inner, {overhang, 0}, {BK_HALF_WIDTH, BK_BOOK_HEIGHT});
        // The half keeps its full width inside a narrowed host and slides left instead. With a
        // rightShift of 100 the host shows the page from its 100th unit on, so the text isn't laid
        // out again during a turn.
        if (const unsigned inner = Inner(SHEET_RIGHT))
            FrameSetRect(inner, {-p.rightShift, 0}, {BK_HALF_WIDTH, BK_BOOK_HEIGHT});
        // Back turns exchange the two shades' roles.
        const bool forward = state.direction == BK_DIR_FORWARD;
        const unsigned before = Child(forward ? SHEET_SHADE_A : SHEET_SHADE_B);
        const unsigned after = Child(forward ? SHEET_SHADE_B : SHEET_SHADE_A);
        for (const unsigned shade : {before, after})
        {
            // Shades belong to a turning sheet; the front one, at rest, has none. An empty sheet
            // hides them too.
            FrameShow(shade, shown && p.shadeShown && !state.front);
            FrameSendMsg(shade, BK_SHADE_MSG_MIRROR, forward ? 1 : 0, 0);
            FrameSetOpacity(shade, p.shadeOpacity);
        }
        FrameSetRect(before, {p.shadeLeftX, 0}, {p.shadeWidth, BK_BOOK_HEIGHT});
        FrameSetRect(after, {p.shadeRightX, 0}, {p.shadeWidth, BK_BOOK_HEIGHT});
    }

    int m_page = -1;
    BkSheetState m_state = {0, true, BK_DIR_NONE};
};

} // namespace IBkPagesFile

using namespace IBkPagesFile;

unsigned BkStripCreate(unsigned parent, uint32_t code)
{
    return FrameCreate(parent, 0, code, UiCtlHeaderBandFrameProc, 0, nullptr);
}

// Takes the upper edge and returns the strip's lower edge, so a layout can carry on downwards from
// the result.
float BkStripPlace(unsigned strip, float x0, float width, float top)
{
    FrameSetRect(strip, {x0, top - BK_STRIP_HEIGHT}, {width, BK_STRIP_HEIGHT});
    return top - BK_STRIP_HEIGHT;
}

// The text goes in as the creation parameter. Null makes an empty control for the caller to fill
// later, as the halves do for names, titles and numbers.
unsigned BkTextCreate(unsigned parent, uint32_t code, int32_t style, uint32_t styles,
                      const uint16_t* text)
{
    const unsigned frame = FrameCreate(parent, styles, code, CtlTextProc, (uintptr_t)text, nullptr);
    FrameSetTextStyle(frame, style);
    return frame;
}

unsigned BkBodyCreate(unsigned parent, uint32_t code)
{
    // A local is enough if the control reads it during creation; it holds no text, so the body has
    // to be set afterwards.
    const CtlTextMlCreateParam body = {nullptr};
    const unsigned text = FrameCreate(parent, 0, code, CtlTextMlProc, (uintptr_t)&body, nullptr);
    FrameSetTextStyle(text, STYLE_BODY);
    return text;
}

// This and the procedures below each tie one class to a plain function, the form FrameCreate
// takes. UiCtlInstance::FrameProc passes the frame's messages to the handlers of the class named
// in the template argument.
uintptr_t BkTocRowProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return UiCtlInstance::FrameProc<CBkTocRow>(hdr, wparam, lparam);
}

uintptr_t BkHostProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return UiCtlInstance::FrameProc<CBkHost>(hdr, wparam, lparam);
}

uintptr_t BkPageLeftProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return UiCtlInstance::FrameProc<CBkPageLeft>(hdr, wparam, lparam);
}

uintptr_t BkPageRightProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return UiCtlInstance::FrameProc<CBkPageRight>(hdr, wparam, lparam);
}

uintptr_t BkTocProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return UiCtlInstance::FrameProc<CBkToc>(hdr, wparam, lparam);
}

uintptr_t BkSheetProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return UiCtlInstance::FrameProc<CBkSheet>(hdr, wparam, lparam);
}
