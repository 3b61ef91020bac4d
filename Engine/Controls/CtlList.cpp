// The multi-column list: rows of fields, their decoding, selection, scrolling, input, layout,
// measuring and the drawing of the rows in view from models kept per field.
#include "Engine/Controls/CtlList.h"
#include "Engine/Controls/CtlLocal.h"
#include "Engine/Controls/CtlScroll.h"

#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameImageList.h"
#include "Engine/Frame/FrameInput.h"
#include "Engine/Frame/FrameText.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrTransform.h"
#include "Engine/Text/Text.h"

#include "Base/Os/OsInput.h"
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Str.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <unordered_map>

namespace
{

// Keeps rows of heap-allocated fields and answers the frame's messages. Text arrives
// asynchronously: a field files a request id in a map, and the reply fills the field and drops its
// caches. Layout derives the inner size, page and scroll bar from measured row heights; painting
// then counts the rows in view and stores field positions, which hit tests, hover, presses and
// drags read back. Changes to the row order or the top row reset the visible count to 0, which
// blocks hit tests until the next paint. A notification can destroy the frame and the list with
// it, hence the repeated validity tests on the frame id.
constexpr uint32_t LIST_NULL = CTL_LIST_INDEX_NULL;
constexpr uint32_t LIST_LAYER_SELECTION = 4;
constexpr uint32_t LIST_LAYER_TEXT = 6;
constexpr uint32_t LIST_CACHE_MODELS = 0x1;
constexpr uint32_t LIST_CACHE_SIZE = 0x2;
// Height of a field whose text has not arrived. It leaves room for the thin line that
// IList::DrawField puts between 1 and 2 units above the field's bottom edge.
constexpr float LIST_EMPTY_HEIGHT = 3;
// Absorbs float rounding in summed row heights, so that rows which fill the inner height exactly
// still count as fitting.
constexpr float LIST_PAGE_SLACK = 0.00001f;
// Painting is more lenient than paging: a row that overshoots the inner height by up to a quarter
// unit is still drawn.
constexpr float LIST_VISIBLE_SLACK = 0.25f;
constexpr float LIST_WHEEL_STEP = 120;
constexpr uint32_t LIST_MOUSE_FLAGS = FRAME_MOUSE_WHEEL | FRAME_MOUSE_RIGHT;
constexpr uint32_t LIST_ANCHOR_RIGHT = FRAME_ANCHOR_COL_X1 | FRAME_ANCHOR_FIRST;
constexpr uint32_t LIST_ANCHOR_LEFT = FRAME_ANCHOR_COL_X0 | FRAME_ANCHOR_FIRST;

// Decode request ids of every list field, process-wide.
uint32_t s_nextRequestId = 1;

// The cache bits say what may be reused: LIST_CACHE_SIZE covers size and hitHeight,
// LIST_CACHE_MODELS the contents of models. While a decode is pending the list's map also points
// here, so IForgetField has to run before a field is deleted from a list that lives on.
struct IField
{
    // Lower left corner in client coordinates, written by painting for the rows in view. Rows
    // outside the view keep whatever they had, so it must not be read for them.
    Vec2 pos = {0, 0};
    Vec2 size = {0, 0};
    float hitHeight = 0;
    uint32_t cache = 0;
    TArray<HGrModel> models{4};
    uint32_t userFlags = 0;
    uintptr_t value = 0;
    uint32_t color = 0;
    uint32_t effects = 0;
    uint32_t fieldMask = 0;
    // 0 means that no decode was requested. The id stays set after the reply, and erasing it from
    // the map a second time does nothing.
    uint32_t requestId = 0;
    TArray<uint16_t> coded{16};   // with its terminator; empty without text
    TArray<char16_t> decoded{16}; // with its terminator once it arrived
    bool resolved = false;        // the decoded text arrived
    uint32_t dataBytes = 0;
    uint32_t imageCount = 0;
    uint8_t* extra = nullptr; // imageCount indices, then dataBytes of data, zero-filled

    uint32_t* Images() const { return (uint32_t*)extra; }
    uint8_t* Data() const { return extra + imageCount * sizeof(uint32_t); }
    const char16_t* Text() const { return resolved ? decoded.Ptr() : nullptr; }
    // Closing the handles and clearing the bit belong together, or the next paint would add closed
    // models again. The size bit stays, so a row that scrolls out of view gives up its models but
    // need not be measured again.
    void ReleaseModels()
    {
        for (HGrModel model : models)
            HandleClose(model);
        models.SetCount(0);
        cache &= ~LIST_CACHE_MODELS;
    }
    ~IField()
    {
        ReleaseModels();
        MemFree(extra);
    }
};

// Owns one field per column, in column order. Other code reads fields[0] untested for row-wide
// facts such as selectability and height, so a row needs at least one field; ICreate sets up at
// least one column.
struct IRow
{
    TArray<IField*> fields{4};
    ~IRow()
    {
        for (IField* f : fields)
            delete f;
    }
};

// State of one list frame, kept in the frame's parameter from creation until the destroy message.
// Drawing and measuring of a field are virtual, so that the owner-draw variant can hand both to
// the parent while paging, scrolling and selection stay common.
class IList
{
public:
    IList(unsigned frameId, uint32_t styles) : frame(frameId), styles(styles)
    {
        CtlWheelAccumInit(&wheel, LIST_WHEEL_STEP, CTL_WHEEL_RESET_ON_REVERSE);
    }
    virtual void DrawField(uint32_t row, uint32_t column, IField* field, const Rect& rect,
                           const Vec2& position, TArray<HGrModel>* models);
    virtual Vec2 MeasureField(uint32_t row, uint32_t column, IField* field, const Vec2& available);
    virtual ~IList();

    Vec2 outer = {0, 0};
    Vec2 dims = {0, 0}; // inner size
    HFrameImageList images;
    // Data rows that fit when the list is scrolled to its end, at least 1. IClampTop uses it to
    // stop the scrolling there.
    uint32_t page = 1;
    // Data rows scrolled out ahead of the view, not counting the header. With a header and top 3
    // the first data row shown is rows[4].
    uint32_t top = 0;
    TArray<IRow*> rows{16};
    // Width given up to the scroll bar, including a gap of a quarter text height; 0 while the bar
    // is hidden.
    float scrollWidth = 0;
    uint32_t selection = LIST_NULL;
    uint32_t hoverColumn = LIST_NULL;
    uint32_t hoverRow = LIST_NULL;
    // Rows drawn by the last paint, the header included. 0 means that the stored positions are out
    // of date and must not be used for hit tests.
    uint32_t visible = 0;
    CtlWheelAccum wheel;
    // Share of the inner width per column; the shares add up to about 1.
    TArray<float> widths{64};
    unsigned frame;
    uint32_t styles;
    // Rows whose fields hold models from the last drawing: [drawnFirst, drawnEnd).
    uint32_t drawnFirst = 0;
    uint32_t drawnEnd = 0;
    // Fields waiting for their decoded text, by request id.
    std::unordered_map<uint32_t, IField*> decoding;

    bool Header() const { return (styles & CTL_LIST_STYLE_HEADER) != 0; }
    uint32_t HeaderRows() const { return Header() ? 1 : 0; }
    // The test for an empty array keeps the subtraction from wrapping while a header list is
    // created and its header row is not in yet.
    uint32_t DataRows() const { return rows.Count() - (rows.Count() ? HeaderRows() : 0); }
    uint32_t FirstShown() const { return top + HeaderRows(); }
    bool BottomOrigin() const { return (styles & CTL_LIST_STYLE_ORIGIN_BOTTOM) != 0; }
    uint32_t Columns() const { return widths.Count(); }
    // Field 0 decides for the whole row. An index out of range is simply not selectable, so
    // callers need no test of their own.
    bool Selectable(uint32_t row) const
    {
        return row < rows.Count() &&
               !(rows[row]->fields[0]->userFlags & CTL_LIST_FLAG_UNSELECTABLE);
    }
};

// The owner-draw variant: the parent measures and draws.
class IListOwnerDraw final : public IList
{
public:
    using IList::IList;
    void DrawField(uint32_t row, uint32_t column, IField*, const Rect& rect, const Vec2& position,
                   TArray<HGrModel>* models) override
    {
        // The record points at the field's own model array. The parent has to add its models
        // during the call; the list keeps them for later paints and closes them with the field's
        // other models.
        CtlListNotifyDraw record = {row, column, rect, position, models};
        FrameNotifyParent(frame, 10, (uintptr_t)&record, 0);
    }
    Vec2 MeasureField(uint32_t row, uint32_t column, IField*, const Vec2& available) override
    {
        // Stays zero if the parent does not answer, which leaves the field without width or
        // height.
        Vec2 size = {0, 0};
        CtlListNotifyMeasure record = {row, column, available.x, available.y, &size};
        FrameNotifyParent(frame, 12, (uintptr_t)&record, 0);
        return size;
    }
};

// Pending requests are not taken off one by one as in IDeleteRow, because the map itself goes away
// with the list.
IList::~IList()
{
    for (IRow* row : rows)
        delete row;
    HandleCloseSafe(images);
}

IList* IGetList(const FrameMsgHdr& hdr)
{
    return CtlProps<IList>(hdr);
}

// Sends message 92 to the list's own frame. CtlList does not answer it but passes it on, so the
// values come from elsewhere and whatever nobody fills in stays zero. The call can run foreign
// code, so callers that continue may have to test the frame afterwards.
CtlListMetrics IListMetrics(unsigned frameId)
{
    CtlListMetrics metrics = {};
    FrameSendMsg(frameId, 92, 0, (uintptr_t)&metrics);
    return metrics;
}

unsigned IListBar(const IList& list)
{
    return FrameGetChild(list.frame, CTL_LIST_CHILD_SCROLL);
}

// ---- Fields -----------------------------------------------------------------------------------

void IStartDecode(IList* list, IField* field)
{
    // The superseded request leaves the map, so a late reply to it finds nothing in IDecoded and
    // cannot overwrite newer text.
    if (field->requestId)
        list->decoding.erase(field->requestId);
    field->requestId = s_nextRequestId++;
    // 0 is kept for fields without a request, so the counter skips it on overflow: the id after
    // 0xFFFFFFFF is 1.
    if (!s_nextRequestId)
        s_nextRequestId = 1;
    field->resolved = false;
    field->decoded.SetCount(0);
    // Filed before the request goes out, so that a reply given within the call would already find
    // its field.
    list->decoding[field->requestId] = field;
    FrameDecodeCodedText(list->frame, field->coded.Ptr(), field->requestId);
}

// Has to come before the deletion of a field; a reply that still found the id would write into
// freed memory.
void IForgetField(IList* list, IField* field)
{
    if (field->requestId)
        list->decoding.erase(field->requestId);
}

// Copies the text with its terminator: three units followed by TERM_FINAL give n = 3 and 4 stored
// units. The input must be terminated, since nothing else bounds the scan, and IListMatches needs
// the stored terminator to tell a whole string from a prefix.
void ISetText(IList* list, IField* field, const uint16_t* coded)
{
    field->coded.SetCount(0);
    unsigned n = 0;
    while (coded[n] != TERM_FINAL)
        ++n;
    field->coded.Append(coded, n + 1);
    IStartDecode(list, field);
}

// Parts not named in the item's mask keep their zero defaults. The sizes of the image and data
// areas are settled here for the life of the field; IChange asserts that it stays within them.
IField* INewField(IList* list, const CtlListItem& item)
{
    IField* field = new IField;
    field->fieldMask = item.fieldMask;
    if (item.fieldMask & CtlListItem::FIELD_FLAGS)
        field->userFlags = item.userFlags;
    if (item.fieldMask & CtlListItem::FIELD_VALUE)
        field->value = item.value;
    if (item.fieldMask & CtlListItem::FIELD_STYLE)
    {
        field->color = item.color;
        field->effects = item.effects;
    }
    const uint32_t imageCount = (item.fieldMask & CtlListItem::FIELD_IMAGES) ? item.imageCount : 0;
    const uint32_t dataBytes = (item.fieldMask & CtlListItem::FIELD_DATA) ? item.dataBytes : 0;
    if (imageCount || dataBytes)
    {
        // One zeroed block holds both areas: 2 images and 10 data bytes make 2 * 4 + 10 = 18
        // bytes, with the data at offset 8. A null source leaves zeros, which lets a caller
        // reserve room now and fill it through IChange.
        field->extra = (uint8_t*)ALLOCZERO((size_t)imageCount * sizeof(uint32_t) + dataBytes);
        field->imageCount = imageCount;
        field->dataBytes = dataBytes;
        if (imageCount && item.images)
            MemCopy(field->Images(), item.images, (size_t)imageCount * sizeof(uint32_t));
        if (dataBytes && item.data)
            MemCopy(field->Data(), item.data, dataBytes);
    }
    if ((item.fieldMask & CtlListItem::FIELD_TEXT) && item.text.coded)
        ISetText(list, field, item.text.coded);
    return field;
}

// A list with one column ignores the column it is given, so its callers need not set the member.
// With more columns the index has to be in range.
uint32_t IColumn(const IList& list, uint32_t column)
{
    if (list.Columns() < 2)
        return 0;
    ASSERT_TEXT(column < list.Columns(), "column < m_widths.Count()");
    return column;
}

// Every field: caches dropped.
void IInvalidateAll(IList* list)
{
    for (IRow* row : list->rows)
        for (IField* f : row->fields)
        {
            f->ReleaseModels();
            f->cache = 0;
        }
}

// An index out of range is ignored, so a caller may pass a row that is gone.
void IInvalidateRow(IList* list, uint32_t row)
{
    if (row >= list->rows.Count())
        return;
    for (IField* f : list->rows[row]->fields)
    {
        f->ReleaseModels();
        f->cache = 0;
    }
}

// ---- Rows, page and scrolling -----------------------------------------------------------------

float IRowHeight(IList* list, uint32_t row, const CtlListMetrics& metrics)
{
    IRow* r = list->rows[row];
    float height = 0;
    for (unsigned c = 0; c < r->fields.Count(); ++c)
    {
        IField* f = r->fields[c];
        // Just the fields without a valid size are measured, so paging and painting can ask for
        // heights repeatedly at little cost.
        if (!(f->cache & LIST_CACHE_SIZE))
        {
            f->size = list->MeasureField(row, c, f, {list->widths[c] * list->dims.x, list->dims.y});
            f->cache |= LIST_CACHE_SIZE;
        }
        height = std::max(height, f->size.y);
    }
    for (IField* f : r->fields)
    {
        // Each field takes the height of the tallest one, so that painting can read the height of
        // the row from fields[0].
        f->size.y = height;
        // The gap counts as part of the row in hit tests, which leaves no dead strip between rows:
        // a height of 20 with a spacing of 2 reacts over 22. Row 0 has no row before it and gets
        // no gap.
        f->hitHeight = height + (row ? metrics.rowSpacing : 0);
    }
    return height;
}

// Ten data rows give the range 0 to 9. The test for no data avoids the wrap of 0 - 1.
uint32_t IScrollMax(const IList& list)
{
    const uint32_t data = list.DataRows();
    return data ? data - 1 : 0;
}

void ISetScrollRange(IList* list)
{
    if (const unsigned bar = IListBar(*list))
    {
        const CtlScrollRange range = {0, (int32_t)IScrollMax(*list)};
        CtlSendMsg93(bar, (uintptr_t)&range);
    }
}

// With the origin at the bottom the bar runs against the row order. For 10 rows and a page of 4,
// top 0 gives position 6 and top 6 gives 0. The header needs no term here, because class creation
// asserts that the two styles are not combined.
int32_t IScrollPos(const IList& list)
{
    if (!list.BottomOrigin())
        return (int32_t)list.top;
    const int64_t pos = (int64_t)list.rows.Count() - list.top - list.page;
    return (int32_t)std::max<int64_t>(pos, 0);
}

void ISetScrollPos(IList* list)
{
    if (const unsigned bar = IListBar(*list))
        CtlSendMsg92(bar, (uintptr_t)(intptr_t)IScrollPos(*list));
}

// A header list of 11 rows with a page of 4 ends at 11 - 4 - 1 = 6 and then shows rows 7 to 10.
// The signed 64-bit type lets callers pass values below 0, such as top - 1 at the start, and
// covers lists shorter than a page.
uint32_t IClampTop(const IList& list, int64_t top)
{
    const int64_t last = (int64_t)list.rows.Count() - list.page - list.HeaderRows();
    return (uint32_t)std::clamp<int64_t>(top, 0, std::max<int64_t>(last, 0));
}

void ISetTop(IList* list, int64_t top)
{
    const uint32_t clamped = IClampTop(*list, top);
    // Nothing is redrawn or sent when the clamped value is unchanged, so scrolling against either
    // end costs nothing.
    if (clamped == list->top)
        return;
    list->top = clamped;
    list->visible = 0;
    FrameClearContent(list->frame);
    ISetScrollPos(list);
}

// Counts from the last row backwards, because the page decides how far the list can scroll. With
// an inner height of 100, ten rows of 20, spacing 2 and no header, the sums run 22, 44, 66, 88 and
// then 110, so the page is 4.
void IComputePage(IList* list, const CtlListMetrics& metrics)
{
    float sum = 0;
    uint32_t count = 0;
    // The header stays in view at whatever position, so its height comes off the room for data
    // rows first.
    if (list->Header() && list->rows.Count())
        sum = IRowHeight(list, 0, metrics);
    const uint32_t first = list->FirstShown();
    for (uint32_t row = list->rows.Count(); row-- > list->HeaderRows();)
    {
        const float h = IRowHeight(list, row, metrics) + (row == first ? 0 : metrics.rowSpacing);
        if (sum + h > list->dims.y + LIST_PAGE_SLACK)
            break;
        sum += h;
        ++count;
    }
    // A single row taller than the view still makes a page of one; otherwise the last row could
    // not be reached by scrolling.
    count = std::max(count, 1u);
    if (count == list->page)
        return;
    list->page = count;
    if (const unsigned bar = IListBar(*list))
        CtlSendMsg91(bar, count);
}

// Works in two passes: first with the bar width of the previous layout, then once more if the bar
// turns out to need another width. The page has to be known before the top row is clamped and the
// bar gets its position.
void IListLayout(IList* list, float width, float height)
{
    const CtlListMetrics metrics = IListMetrics(list->frame);
    if (!FrameIsValid(list->frame))
        return;
    const Vec2 outerBefore = list->outer;
    const Vec2 dimsBefore = list->dims;
    list->outer = {width, height};
    const float columns = (float)list->Columns();
    list->dims = {width - metrics.left - metrics.right - metrics.columnSpacing * columns,
                  height - metrics.bottom - metrics.top};
    // Fields are measured against the inner size: the caches hold while it does.
    bool invalidated = false;
    auto invalidate = [&]
    {
        if (list->dims.x == dimsBefore.x && list->dims.y == dimsBefore.y &&
            list->outer.x == outerBefore.x && list->outer.y == outerBefore.y)
            return;
        IInvalidateAll(list);
        invalidated = true;
    };
    // Kept so that the second pass can subtract the new bar width from the full width and not from
    // the already reduced one.
    const float barless = list->dims.x;
    list->dims.x = barless - list->scrollWidth;
    invalidate();
    IComputePage(list, metrics);
    const unsigned bar = IListBar(*list);
    if (bar)
    {
        float scrollWidth = 0;
        // Asked after IComputePage, which has by then told the bar about a changed page size.
        const bool needed = (list->styles & CTL_LIST_STYLE_SCROLL_ALWAYS) || CtlScrollIsNeeded(bar);
        FrameShow(bar, needed);
        if (needed)
            scrollWidth = FrameMeasureUnbounded(bar).x + FrameGetTextHeight(list->frame) / 4;
        if (scrollWidth != list->scrollWidth)
        {
            list->scrollWidth = scrollWidth;
            // Another bar width changes the column widths and so possibly the row heights, which
            // makes the caches and the page stale. Whether the bar is needed is not asked again,
            // so the layout cannot flip between the two states.
            list->dims.x = barless - scrollWidth;
            IInvalidateAll(list);
            invalidated = true;
            IComputePage(list, metrics);
        }
    }
    if (!FrameIsValid(list->frame))
        return;
    // A larger page lowers the last possible top row, so the old one may now lie past the end.
    list->top = IClampTop(*list, list->top);
    ISetScrollPos(list);
    if (invalidated)
    {
        list->visible = 0;
        FrameClearContent(list->frame);
    }
}

// ---- Selection --------------------------------------------------------------------------------

void ISetSelection(IList* list, uint32_t row, bool notify)
{
    // With this style the call ends here, so notification 18 is not sent either, even if notify is
    // set.
    if (list->styles & CTL_LIST_STYLE_NO_SELECT)
        return;
    ASSERT_TEXT(row == LIST_NULL || row < list->rows.Count(),
                "row == CTL_LIST_INDEX_NULL || row < m_rowArray.Count()");
    if (row != list->selection)
    {
        bool invalidated = false;
        if (list->selection != LIST_NULL)
        {
            // The old row goes back to the text style of an unselected row, which needs new
            // models.
            IInvalidateRow(list, list->selection);
            invalidated = true;
        }
        // Choosing an unselectable row clears the selection instead of keeping the old one.
        if (row != LIST_NULL && !list->Selectable(row))
            row = LIST_NULL;
        list->selection = row;
        // Scrolling into view needs the number of rows drawn, so it is left out while no valid
        // paint exists.
        if (row != LIST_NULL && list->visible)
        {
            // Brings the row to the nearer edge. With a header, top 0 and 6 visible, rows 1 to 5
            // are shown; selecting row 6 sets top to 6 - 6 + 1 = 1, which shows rows 2 to 6. A row
            // before the view becomes the first one shown.
            if (row < list->FirstShown())
                ISetTop(list, (int64_t)row - list->HeaderRows());
            else if (row >= list->top + list->visible)
                ISetTop(list, (int64_t)row - list->visible + 1);
            IInvalidateRow(list, row);
            invalidated = true;
        }
        if (invalidated)
            FrameClearContent(list->frame);
    }
    // Sent when the selection did not change too, and with the resulting row, which is LIST_NULL
    // if the requested one was unselectable.
    if (notify)
        FrameNotifyParent(list->frame, 18, (uintptr_t)list->selection, 0);
}

// ---- Hit test ---------------------------------------------------------------------------------

void ILogOutOfBounds(unsigned frameId)
{
    char chain[256] = "";
    size_t used = 0;
    // An entry takes at most 12 characters, a comma and the 11 of -2147483648. The condition
    // leaves at least 13 bytes, so the terminator fits and snprintf does not cut an entry short.
    for (unsigned id = frameId; id && used + 12 < sizeof(chain); id = FrameGetParent(id))
        used += (size_t)snprintf(chain + used, sizeof(chain) - used, ",%d",
                                 (int32_t)FrameGetChildCode(id));
    LogMsg(LOG_ERROR, "Field out of bounds %s", chain);
    ASSERT_FAIL("Field out of bounds");
}

// Searches the positions stored by the last paint. Both outputs are LIST_NULL when nothing is hit,
// so callers may use them without looking at the result.
bool IFieldAt(IList* list, const Vec2& point, uint32_t* outRow, uint32_t* outColumn)
{
    *outRow = *outColumn = LIST_NULL;
    if (!list->visible)
        return false;
    // visible includes the header, which is tested apart from the data rows below.
    const uint32_t data = list->visible - (list->Header() ? 1 : 0);
    if ((uint64_t)list->FirstShown() + data > list->rows.Count())
    {
        ILogOutOfBounds(list->frame);
        return false;
    }
    auto test = [&](uint32_t row)
    {
        IRow* r = list->rows[row];
        for (unsigned c = 0; c < r->fields.Count(); ++c)
        {
            const IField* f = r->fields[c];
            const float w = list->widths[c] * list->dims.x;
            // The ranges are half open, so a point on a shared edge belongs to one field. The
            // spacing between columns belongs to no field, unlike the gap between rows, which
            // hitHeight covers.
            if (point.x >= f->pos.x && point.x < f->pos.x + w && point.y >= f->pos.y &&
                point.y < f->pos.y + f->hitHeight)
            {
                *outRow = row;
                *outColumn = c;
                return true;
            }
        }
        return false;
    };
    // The header goes first: the hit height of the first data row reaches one row spacing up into
    // the header, and the header has to win there.
    if (list->Header() && test(0))
        return true;
    for (uint32_t i = 0; i < data; ++i)
        if (test(list->FirstShown() + i))
            return true;
    return false;
}

// ---- Drawing ----------------------------------------------------------------------------------

uint32_t ITextMessage(const IList& list, uint32_t row, const IField& field)
{
    // The selection takes precedence over the unselectable look. The ids come back to this list as
    // messages 103 to 105, which IListControl answers by drawing the text record.
    if (row == list.selection)
        return 105;
    return (field.userFlags & CTL_LIST_FLAG_UNSELECTABLE) ? 104 : 103;
}

// Models are built around the origin, so a field that moved needs another transform and no new
// models. The push and pop keep the caller's world transform.
void ITranslate(const TArray<HGrModel>& models, const Vec2& pos)
{
    if (!models.Count())
        return;
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformSetIdentity(GR_TRANSFORM_WORLD);
    GrTransformTranslate(GR_TRANSFORM_WORLD, {pos.x, pos.y, 0});
    for (HGrModel model : models)
        GrModelSetTransform(model, 0);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
}

// The end is cut to the current row count because a remembered range can outlast its rows. A first
// at or past the end gives an empty loop, which IListPaint makes use of.
void IReleaseRows(IList* list, uint32_t first, uint32_t end)
{
    end = std::min(end, list->rows.Count());
    for (uint32_t row = first; row < end; ++row)
        for (IField* f : list->rows[row]->fields)
            f->ReleaseModels();
}

// Counts the rows that fit, frees the models of rows that left the view, then places and draws row
// by row. The positions are stored even when the text layer is not wanted, since hit tests depend
// on them.
void IListPaint(IList* list, const FrameMsgContent& content)
{
    const unsigned frameId = list->frame;
    const CtlListMetrics metrics = IListMetrics(frameId);
    if (!FrameIsValid(frameId))
        return;
    // Layout has to have run for the height being painted, or the row count and the positions
    // would not fit the frame.
    ASSERT_TEXT(std::fabs(content.clientHeight - list->dims.y - metrics.bottom - metrics.top) <
                    0.001f,
                "fabs(height - m_dims.y - borders) < 0.001f");

    // The rows in view.
    const uint32_t rowCount = list->rows.Count();
    float total = 0;
    uint32_t visible = 0;
    if (list->Header() && rowCount)
    {
        total = IRowHeight(list, 0, metrics);
        visible = 1;
    }
    const uint32_t first = list->FirstShown();
    for (uint32_t row = first; row < rowCount; ++row)
    {
        const float h = IRowHeight(list, row, metrics) + (row == first ? 0 : metrics.rowSpacing);
        if (total + h > list->dims.y + LIST_VISIBLE_SLACK)
            break;
        total += h;
        ++visible;
    }
    list->visible = visible;
    const uint32_t dataVisible = visible - (list->Header() && rowCount ? 1 : 0);
    const uint32_t end = first + dataVisible;

    // Rows that left the view let go of their models.
    if (list->drawnEnd > list->drawnFirst)
    {
        // Releases the old range minus the new one. Going from [2, 7) to [4, 9) frees rows 2 and 3
        // here, and the second call gets the empty range [9, 7).
        IReleaseRows(list, list->drawnFirst, std::min(list->drawnEnd, first));
        IReleaseRows(list, std::max(list->drawnFirst, end), list->drawnEnd);
    }
    list->drawnFirst = first;
    list->drawnEnd = end;

    const bool drawText = (content.layers & (1u << LIST_LAYER_TEXT)) != 0;
    const float x0 =
        metrics.left + ((list->styles & CTL_LIST_STYLE_SCROLL_LEFT) ? list->scrollWidth : 0);
    float offset = 0;
    auto layoutRow = [&](uint32_t row)
    {
        IRow* r = list->rows[row];
        const float height = r->fields[0]->size.y;
        // y points up, so with the origin at the top the row's lower edge is the inner height less
        // what is above it and its own height. For an inner height of 100, offset 22, height 20
        // and a bottom border of 4 that is 100 - 22 - 20 + 4 = 62.
        const float y =
            (list->BottomOrigin() ? offset : list->dims.y - offset - height) + metrics.bottom;
        Vec2 pos = FrameSnapPoint({x0, y});
        for (unsigned c = 0; c < r->fields.Count(); ++c)
        {
            IField* f = r->fields[c];
            const float width = list->widths[c] * list->dims.x;
            f->pos = pos;
            if (drawText)
            {
                if (!(f->cache & LIST_CACHE_MODELS))
                {
                    f->ReleaseModels();
                    // The rectangle starts at 0, 0 and not at pos, so that the cached models stay
                    // usable when the row scrolls; ITranslate moves them into place afterwards.
                    list->DrawField(row, c, f, {0, 0, width, height}, pos, &f->models);
                    // An owner-draw parent can destroy the frame while drawing. The list and the
                    // field are then gone, so false ends the whole paint without touching them.
                    if (!FrameIsValid(frameId))
                        return false;
                    f->cache |= LIST_CACHE_MODELS;
                }
                else if (f->models.Count())
                    FrameAddModels(frameId, f->models.Count(), f->models.Ptr(), LIST_LAYER_TEXT);
                ITranslate(f->models, pos);
            }
            pos.x += width + metrics.columnSpacing;
        }
        return true;
    };
    if (list->Header() && rowCount)
    {
        if (!layoutRow(0))
            return;
        offset = list->rows[0]->fields[0]->size.y;
    }
    for (uint32_t row = first; row < end; ++row)
    {
        if (row != first)
            offset += metrics.rowSpacing;
        if (!layoutRow(row))
            return;
        offset += list->rows[row]->fields[0]->size.y;
    }

    // The selection element needs the position stored just above, so it is sent after the rows and
    // just for a selected row in view.
    if ((content.layers & (1u << LIST_LAYER_SELECTION)) && list->selection != LIST_NULL &&
        list->selection >= first && list->selection < end)
    {
        const IField* f = list->rows[list->selection]->fields[0];
        FrameSendElementMsg(frameId, 1, 0,
                            {f->pos.x, f->pos.y, f->pos.x + list->dims.x, f->pos.y + f->size.y},
                            LIST_LAYER_SELECTION, 0);
    }
}

// Images are squares of one text height placed side by side: 2 images at a text height of 16
// indent the text by 32. Drawing and measuring both use this value and so agree on where the text
// begins.
float IIndent(unsigned frameId, const IField& field)
{
    return FrameGetTextHeight(frameId) * (float)field.imageCount;
}

uint32_t IFormat(const IField& field)
{
    return (field.userFlags & CTL_LIST_FLAG_ONE_LINE) ? FRAME_TEXT_SINGLE_LINE : 0;
}

void IList::DrawField(uint32_t row, uint32_t, IField* field, const Rect& rect, const Vec2&,
                      TArray<HGrModel>* models)
{
    // Until the decoded text arrives a thin line marks the field. IDecoded drops the cached line,
    // so the next paint draws the text.
    const char16_t* text = field->Text();
    if (!text)
    {
        HGrModel model;
        CtlDrawSolidQuad(frame, {rect.x0, rect.y0 + 1, rect.x1, rect.y0 + 2}, 0xFF000000,
                         LIST_LAYER_TEXT, &model);
        if (model)
            models->Add(model);
        return;
    }
    const float line = FrameGetTextHeight(frame);
    if (images)
        for (uint32_t i = 0; i < field->imageCount; ++i)
        {
            const float x = rect.x0 + line * (float)i;
            // An image that does not fit in full is left out together with those after it.
            if (x + line > rect.x1)
                break;
            HGrModel model;
            FrameAddImage(frame, {x, rect.y1 - line, x + line, rect.y1}, images, field->Images()[i],
                          LIST_LAYER_TEXT, &model);
            if (model)
                models->Add(model);
        }
    Vec2 pen = {IIndent(frame, *field), 0};
    FrameTextParams params = {FRAME_TEXT_PARAM_PEN, nullptr, nullptr, nullptr, &pen};
    // A field with its own style is drawn directly with its colour and effects. The others go out
    // as a text message that depends on the row's state, which lets the message's handler decide
    // on their look.
    if (field->fieldMask & CtlListItem::FIELD_STYLE)
        FrameDrawText(frame, text, 0xFFFFFFFF, rect, IFormat(*field), FRAME_TEXT_STYLE_DEFAULT,
                      field->effects, field->color, &params, models, LIST_LAYER_TEXT);
    else
        FrameSendTextMsg(frame, ITextMessage(*this, row, *field), text, 0xFFFFFFFF, rect,
                         IFormat(*field), 0, 0, (uintptr_t)&params, (uintptr_t)models);
}

Vec2 IList::MeasureField(uint32_t, uint32_t, IField* field, const Vec2& available)
{
    const char16_t* text = field->Text();
    if (!text)
        return {0, LIST_EMPTY_HEIGHT};
    Rect bounds;
    Vec2 pen = {IIndent(frame, *field), 0};
    FrameTextParams params = {FRAME_TEXT_PARAM_BOUNDS | FRAME_TEXT_PARAM_PEN, &bounds, nullptr,
                              nullptr, &pen};
    const Vec2 size = FrameMeasureText(
        frame, text, 0xFFFFFFFF, {0, 0, available.x, available.y}, IFormat(*field),
        FRAME_TEXT_STYLE_DEFAULT,
        (field->fieldMask & CtlListItem::FIELD_STYLE) ? field->effects : 0, &params);
    const float width = size.x > 0 ? std::max(bounds.x1, pen.x) : pen.x;
    // At least one text height, so that the images, which are that high, fit beside an empty or
    // low text.
    return {width, std::max(size.y, FrameGetTextHeight(frame))};
}

// Works out the wanted size for a space that need not be the current one. It therefore calls
// MeasureField directly and leaves the cached sizes alone, since those hold for the inner size set
// by layout.
Vec2 IListMeasure(IList* list, const FrameMsgMeasure& m)
{
    const CtlListMetrics metrics = IListMetrics(list->frame);
    const float columns = (float)list->Columns();
    const float gaps = (columns - 1) * metrics.columnSpacing;
    const Vec2 inner = {m.availableWidth - metrics.left - metrics.right - gaps,
                        m.availableHeight - metrics.bottom - metrics.top};
    float widest = 0, height = 0;
    const uint32_t first = list->FirstShown();
    for (uint32_t row = 0; row < list->rows.Count(); ++row)
    {
        IRow* r = list->rows[row];
        float w = 0, h = 0;
        for (unsigned c = 0; c < r->fields.Count(); ++c)
        {
            const Vec2 size =
                list->MeasureField(row, c, r->fields[c], {list->widths[c] * inner.x, inner.y});
            w += size.x;
            h = std::max(h, size.y);
        }
        if (row != first)
            h += metrics.rowSpacing;
        // Counting stops at the first row that no longer fits, so rows further down do not widen
        // the result.
        if (height + h > inner.y + LIST_PAGE_SLACK)
            break;
        widest = std::max(widest, w);
        height += h;
    }
    return {widest + metrics.left + metrics.right + gaps, height + metrics.bottom + metrics.top};
}

// ---- Messages ---------------------------------------------------------------------------------

void IAfterRowsChanged(IList* list)
{
    // Hover is forgotten without the leaving notification 20, because the stored indices may now
    // name other rows. The next mouse move reports the field under the pointer afresh.
    list->hoverRow = list->hoverColumn = LIST_NULL;
    FrameRequestParentLayout(list->frame);
    FrameRequestLayout(list->frame);
    FrameClearContent(list->frame);
    ISetScrollRange(list);
    // Position counts from the end here, so a new row count shifts it even though top is
    // unchanged.
    if (list->BottomOrigin())
        ISetScrollPos(list);
}

// Takes an array with one item per column; the first item alone decides the index. A missing or
// too large index appends the row.
void IInsert(IList* list, const CtlListItem* items)
{
    ASSERT_TEXT(items, "items");
    uint32_t index = list->rows.Count();
    if ((items[0].fieldMask & CtlListItem::FIELD_INDEX) && items[0].index < index)
        index = items[0].index;
    ASSERT_TEXT(!(list->Header() && index == 0 && list->rows.Count()),
                "!(header && index == CTL_LIST_INDEX_HEADER)");
    IRow* row = new IRow;
    for (uint32_t c = 0; c < list->Columns(); ++c)
    {
        ASSERT_TEXT(row->fields.Count() < list->Columns(), "fields.Count() < m_widths.Count()");
        row->fields.Add(INewField(list, items[c]));
    }
    list->rows.Insert(index, row);
    // The selection follows its row: with row 3 selected, inserting at 3 or before makes it 4.
    if (list->selection != LIST_NULL && list->selection >= index)
        ++list->selection;
    // Rows at and after the insertion moved: the drawn range no longer names them.
    if (index < list->drawnEnd)
    {
        // One row further than the old range, since the drawn rows moved up by one. After drawing
        // [2, 6) and inserting at 3, the old rows 3 to 5 are 4 to 6, so [2, 7) has to be released.
        IReleaseRows(list, list->drawnFirst, list->drawnEnd + 1);
        list->drawnFirst = list->drawnEnd = 0;
    }
    list->visible = 0;
    IAfterRowsChanged(list);
}

// LIST_NULL stands for the selected row. The parent is notified while the row still exists, then
// the row goes, and a deleted selection passes to a neighbour.
void IDeleteRow(IList* list, uint32_t index)
{
    if (index == LIST_NULL)
        index = list->selection;
    ASSERT_TEXT(index < list->rows.Count(), "index < m_rowArray.Count()");
    ASSERT_TEXT(!(list->Header() && index == 0), "index != CTL_LIST_INDEX_HEADER");
    // Copied because the list is deleted together with its frame, so list->frame could not be read
    // after a notification.
    const unsigned frameId = list->frame;
    list->hoverRow = list->hoverColumn = LIST_NULL;
    if (list->rows[index]->fields.Count())
    {
        FrameNotifyParent(frameId, 8, index, 0);
        if (!FrameIsValid(frameId))
            return;
        // The parent may have changed the rows during the notification, so the index is tested a
        // second time.
        ASSERT_TEXT(index < list->rows.Count(), "index < m_rowArray.Count()");
    }
    // Has to happen before the row is taken out, while the drawn range still matches the row
    // indices.
    IReleaseRows(list, list->drawnFirst, list->drawnEnd);
    list->drawnFirst = list->drawnEnd = 0;
    IRow* row = list->rows[index];
    for (IField* f : row->fields)
        IForgetField(list, f);
    delete row;
    list->rows.DeleteOrdered(index);
    list->top = IClampTop(*list, list->top);
    bool changed = false;
    if (list->selection != LIST_NULL)
    {
        if (list->selection > index)
            --list->selection;
        else if (list->selection == index)
        {
            changed = true;
            const uint32_t count = list->rows.Count();
            uint32_t pick = LIST_NULL;
            // The row that moved into the gap, or the new last row if the last one was deleted: of
            // 6 rows, deleting row 5 leaves 5 and gives 4. For an empty list count - 1 wraps, but
            // the test of count below keeps it from being used.
            const uint32_t at = index < count ? index : count - 1;
            if (count && at >= list->HeaderRows())
            {
                if (list->Selectable(at))
                    pick = at;
                // The search first goes towards the front and turns to the rows behind at only if
                // nothing selectable was found.
                for (uint32_t r = at; pick == LIST_NULL && r-- > 0;)
                    if (list->Selectable(r))
                        pick = r;
                for (uint32_t r = at + 1; pick == LIST_NULL && r < count; ++r)
                    if (list->Selectable(r))
                        pick = r;
            }
            list->selection = LIST_NULL;
            // Selected without notifying, so that notification 18 goes out once below, also when
            // no row could be picked.
            if (pick != LIST_NULL)
                ISetSelection(list, pick, false);
        }
    }
    if (changed)
    {
        FrameNotifyParent(frameId, 18, (uintptr_t)list->selection, 0);
        if (!FrameIsValid(frameId))
            return;
    }
    list->visible = 0;
    IAfterRowsChanged(list);
}

void IClear(IList* list)
{
    const unsigned frameId = list->frame;
    IReleaseRows(list, list->drawnFirst, list->drawnEnd);
    list->drawnFirst = list->drawnEnd = 0;
    // Removes rows from the end and keeps the header. The count is read anew in each round because
    // the parent can change the list while it handles notification 8.
    while (list->rows.Count() > list->HeaderRows())
    {
        const uint32_t index = list->rows.Count() - 1;
        if (list->rows[index]->fields.Count())
        {
            FrameNotifyParent(frameId, 8, index, 0);
            if (!FrameIsValid(frameId))
                return;
            if (index >= list->rows.Count())
                continue;
        }
        for (IField* f : list->rows[index]->fields)
            IForgetField(list, f);
        delete list->rows.Pop();
    }
    list->selection = LIST_NULL;
    list->visible = 0;
    list->top = 0;
    list->hoverRow = list->hoverColumn = LIST_NULL;
    IInvalidateAll(list);
    FrameRequestParentLayout(frameId);
    FrameRequestLayout(frameId);
    FrameClearContent(frameId);
    if (const unsigned bar = IListBar(*list))
    {
        const CtlScrollRange range = {0, 0};
        CtlSendMsg93(bar, (uintptr_t)&range);
    }
    IComputePage(list, IListMetrics(frameId));
}

// The target is the index the row has afterwards. Moving row 0 to 2 in A B C D gives B C A D.
void IMoveRow(IList* list, const CtlListPair& move)
{
    const uint32_t src = move.a, dst = move.b;
    ASSERT_TEXT(src < list->rows.Count() && dst < list->rows.Count(),
                "msg.srcIndex < count && msg.dstIndex < count");
    ASSERT_TEXT(!(list->Header() && (src == 0 || dst == 0)), "row != CTL_LIST_INDEX_HEADER");
    IReleaseRows(list, list->drawnFirst, list->drawnEnd);
    list->drawnFirst = list->drawnEnd = 0;
    IRow* row = list->rows[src];
    list->rows.DeleteOrdered(src);
    list->rows.Insert(dst, row);
    uint32_t& sel = list->selection;
    // The selection stays with its row: rows between source and target shift by one towards the
    // gap. In that example a selected B goes from 1 to 0, and a selected A from 0 to 2.
    if (sel == src)
        sel = dst;
    else if (sel != LIST_NULL && src < dst && sel > src && sel <= dst)
        --sel;
    else if (sel != LIST_NULL && dst < src && sel >= dst && sel < src)
        ++sel;
    list->hoverRow = list->hoverColumn = LIST_NULL;
    list->visible = 0;
    FrameClearContent(list->frame);
}

// Compares the parts named in the mask and ignores the rest; an empty mask matches. Data and
// images match on the length the caller gives, so a shorter item matches a field that begins with
// it.
bool IListMatches(const IField& f, const CtlListItem& item)
{
    const uint32_t mask = item.fieldMask;
    if ((mask & CtlListItem::FIELD_FLAGS) && f.userFlags != item.userFlags)
        return false;
    if ((mask & CtlListItem::FIELD_VALUE) && f.value != item.value)
        return false;
    if ((mask & CtlListItem::FIELD_STYLE) && (f.color != item.color || f.effects != item.effects))
        return false;
    if (mask & CtlListItem::FIELD_DATA)
    {
        if (item.dataBytes > f.dataBytes ||
            (item.dataBytes && MemCmp(f.Data(), item.data, item.dataBytes) != 0))
            return false;
    }
    if (mask & CtlListItem::FIELD_IMAGES)
    {
        if (item.imageCount > f.imageCount ||
            (item.imageCount &&
             MemCmp(f.Images(), item.images, (size_t)item.imageCount * sizeof(uint32_t)) != 0))
            return false;
    }
    if (mask & CtlListItem::FIELD_TEXT)
    {
        // Text that is not decoded yet does not match, even if its coded form is the same.
        if (!f.resolved || !item.text.coded || !f.coded.Count())
            return false;
        // The comparison covers the stored terminator. A shorter text of the caller differs at its
        // own terminator, which ends the loop before reading past it.
        for (unsigned i = 0; i < f.coded.Count(); ++i)
            if (f.coded[i] != item.text.coded[i])
                return false;
    }
    return true;
}

// Returns the first match from the front through item->index, or LIST_NULL. The header is not
// searched.
void IFind(IList* list, CtlListItem* item)
{
    const uint32_t column = IColumn(*list, item->column);
    item->index = LIST_NULL;
    for (uint32_t row = list->HeaderRows(); row < list->rows.Count(); ++row)
        if (IListMatches(*list->rows[row]->fields[column], *item))
        {
            item->index = row;
            return;
        }
}

// LIST_NULL asks for the selected row, and the index used is written back; it stays LIST_NULL if
// there is no such row. Text still being decoded reads as an empty string.
void IRead(IList* list, CtlListItem* item)
{
    if (item->index == LIST_NULL)
        item->index = list->selection;
    if (item->index == LIST_NULL || item->index >= list->rows.Count())
    {
        item->index = LIST_NULL;
        return;
    }
    const IField& f = *list->rows[item->index]->fields[IColumn(*list, item->column)];
    if (item->text.buffer && item->textChars)
    {
        const char16_t* text = f.Text() ? f.Text() : u"";
        StrCopy(item->text.buffer, text, item->textChars);
    }
    item->userFlags = f.userFlags;
    if (item->images)
    {
        // The count goes in as the size of the caller's array and comes out as the number copied.
        item->imageCount = std::min(item->imageCount, f.imageCount);
        if (item->imageCount)
            MemCopy(item->images, f.Images(), (size_t)item->imageCount * sizeof(uint32_t));
    }
    if (item->data && item->dataBytes)
        MemCopy(item->data, f.Data(), std::min(item->dataBytes, f.dataBytes));
    item->value = f.value;
    item->color = f.color;
    item->effects = f.effects;
}

// Replaces the parts named in the mask. The image and data areas cannot grow, since their block
// was sized when the field was created.
void IChange(IList* list, const CtlListItem& item)
{
    ASSERT_TEXT(item.index < list->rows.Count(), "msg.index < m_rowArray.Count()");
    IField* f = list->rows[item.index]->fields[IColumn(*list, item.column)];
    const uint32_t mask = item.fieldMask;
    if (mask & CtlListItem::FIELD_IMAGES)
    {
        ASSERT_TEXT(item.imageCount <= f->imageCount, "msg.imageCount <= ptr->imageCount");
        if (item.imageCount)
            MemCopy(f->Images(), item.images, (size_t)item.imageCount * sizeof(uint32_t));
    }
    if (mask & CtlListItem::FIELD_DATA)
    {
        ASSERT_TEXT(item.dataBytes <= f->dataBytes, "msg.dataBytes <= ptr->dataBytes");
        if (item.dataBytes)
            MemCopy(f->Data(), item.data, item.dataBytes);
    }
    if (mask & CtlListItem::FIELD_VALUE)
        f->value = item.value;
    if (mask & CtlListItem::FIELD_STYLE)
    {
        f->color = item.color;
        f->effects = item.effects;
    }
    // FIELD_INDEX is left out because in this message the index merely addresses the row and is
    // not a property of the field.
    f->fieldMask |= mask & ~CtlListItem::FIELD_INDEX;
    if ((mask & CtlListItem::FIELD_TEXT) && item.text.coded)
    {
        // New text resets these two flags. The flags of the item are applied further down, so a
        // caller who wants to keep them has to pass FIELD_FLAGS in the same message.
        f->userFlags &= ~(CTL_LIST_FLAG_UNSELECTABLE | CTL_LIST_FLAG_ONE_LINE);
        ISetText(list, f, item.text.coded);
        FrameRequestParentLayout(list->frame);
    }
    if (mask & CtlListItem::FIELD_FLAGS)
        f->userFlags = item.userFlags;
    f->ReleaseModels();
    f->cache = 0;
    FrameClearContent(list->frame);
}

// Both members LIST_NULL drop everything, a missing column drops one row, and otherwise one field
// is meant, whose row then has to exist.
void IInvalidate(IList* list, const CtlListPair& which)
{
    if (which.a == LIST_NULL && which.b == LIST_NULL)
        IInvalidateAll(list);
    else if (which.b == LIST_NULL)
        IInvalidateRow(list, which.a);
    else
    {
        ASSERT_TEXT(which.a < list->rows.Count(), "row < m_rowArray.Count()");
        IField* f = list->rows[which.a]->fields[IColumn(*list, which.b)];
        f->ReleaseModels();
        f->cache = 0;
    }
    FrameClearContent(list->frame);
}

// Points come in as client coordinates and go out in those of the parent. LIST_NULL stands for the
// selected row.
void INotifyRowPoint(IList* list, uint32_t notifyId, const CtlListRowPoint& in)
{
    const unsigned frameId = list->frame;
    const Vec2 p = FrameMapPoint(frameId, {in.x, in.y}, FrameGetParent(frameId));
    CtlListRowPoint out = {in.row == LIST_NULL ? list->selection : in.row, p.x, p.y};
    FrameNotifyParent(frameId, notifyId, (uintptr_t)&out, 0);
}

Vec2 IParentPoint(unsigned frameId, const Vec2& point)
{
    return FrameMapPoint(frameId, point, FrameGetParent(frameId));
}

// Reports a change of field and not each movement: 20 for the field left, then 19 for the one
// entered.
void IHover(IList* list, uint32_t row, uint32_t column, const Vec2& point)
{
    if (row == list->hoverRow && column == list->hoverColumn)
        return;
    const unsigned frameId = list->frame;
    const uint32_t oldRow = list->hoverRow, oldColumn = list->hoverColumn;
    // The new state is stored before the notifications, so that a parent which causes another
    // hover message meanwhile is compared with the current field.
    list->hoverRow = row;
    list->hoverColumn = column;
    auto notify = [&](uint32_t id, uint32_t r, uint32_t c)
    {
        // The parent may have deleted rows while handling the first notification.
        if (r >= list->rows.Count())
            return;
        const IField* f = list->rows[r]->fields[c];
        CtlListNotifyHover record = {
            r, c, f->value, IParentPoint(frameId, point), {point.x - f->pos.x, point.y - f->pos.y}};
        FrameNotifyParent(frameId, id, (uintptr_t)&record, 0);
    };
    if (oldRow != LIST_NULL)
        notify(20, oldRow, oldColumn);
    if (row != LIST_NULL && FrameIsValid(frameId))
        notify(19, row, column);
}

// Selects the pressed row, then reports either a left double click as 7 or a press with just the
// left button held as 9. Other buttons select the row without a further notification here.
void IListMouseDown(IList* list, const FrameMouseMsg& m)
{
    const unsigned frameId = list->frame;
    uint32_t row, column;
    if (!IFieldAt(list, {m.x, m.y}, &row, &column))
        return;
    const IField* f = list->rows[row]->fields[column];
    if (f->userFlags & CTL_LIST_FLAG_UNSELECTABLE)
        return;
    ISetSelection(list, row, true);
    // Notification 18 went out in between. The frame may be gone or the row deleted, and the field
    // is fetched again below for the same reason.
    if (!FrameIsValid(frameId) || row >= list->rows.Count())
        return;
    const Vec2 parent = IParentPoint(frameId, {m.x, m.y});
    if (m.button == FRAME_MOUSE_BUTTON_LEFT && (m.flags & FRAME_MOUSE_FLAG_DOUBLE))
    {
        CtlListNotifyDoubleClick record = {row, column, parent};
        FrameNotifyParent(frameId, 7, (uintptr_t)&record, 0);
    }
    else if (m.buttonState == (1u << FRAME_MOUSE_BUTTON_LEFT))
    {
        f = list->rows[row]->fields[column];
        CtlListNotifyPress record = {row,
                                     column,
                                     f->value,
                                     parent,
                                     {m.x - f->pos.x, m.y - f->pos.y},
                                     list->widths[column] * list->dims.x,
                                     f->size.y,
                                     m.buttonState,
                                     m.modifiers};
        FrameNotifyParent(frameId, 9, (uintptr_t)&record, 0);
    }
}

// The arrows skip unselectable rows. Without a selection, down starts at row 0 and up at the last
// row; at either end the selection stays, yet the notification is still sent.
void IListKey(IList* list, uint32_t key)
{
    uint32_t row = list->selection;
    const uint32_t count = list->rows.Count();
    if (key == OS_KEY_DOWN || key == OS_KEY_RIGHT)
    {
        for (uint32_t r = row == LIST_NULL ? 0 : row + 1; r < count; ++r)
            if (list->Selectable(r))
            {
                row = r;
                break;
            }
    }
    else if (key == OS_KEY_LEFT || key == OS_KEY_UP)
    {
        for (uint32_t r = row == LIST_NULL ? count : row; r-- > 0;)
            if (list->Selectable(r))
            {
                row = r;
                break;
            }
    }
    ISetSelection(list, row, true);
}

void IListBarNotify(IList* list, const FrameNotifyMsg& n)
{
    // In a list that grows from the bottom, moving down the screen means a lower row index, so the
    // steps change their sign.
    const int64_t d = list->BottomOrigin() ? -1 : 1;
    const int64_t top = list->top;
    const int64_t visible = list->visible;
    switch (n.notifyId)
    {
        case 7:
            ISetTop(list, top + d);
            break;
        case 8:
            ISetTop(list, top - d);
            break;
        case 9:
            ISetTop(list, top + (visible - 1) * d);
            break;
        case 10:
            ISetTop(list, top - (visible + 1) * d);
            break;
        case 11:
        {
            const int64_t pos = (int32_t)n.wparam;
            // Turns a bar position back into a top row, the reverse of IScrollPos: with 10 rows, 4
            // of them in view, position 6 gives top 0.
            ISetTop(list, list->BottomOrigin() ? (int64_t)list->rows.Count() - visible - pos : pos);
            break;
        }
        default:
            break;
    }
}

void IDragNotify(IList* list, uint32_t msgId, const FrameDragMsg& drag)
{
    // Indexed by the distance from FRAME_MSG_DRAG_END, so the table depends on the order of the
    // message ids. A 0 marks a message that is not passed on.
    static const uint32_t s_codes[] = {13, 14, 15, 0, 16};
    const uint32_t code = s_codes[msgId - FRAME_MSG_DRAG_END];
    if (!code)
        return;
    const unsigned frameId = list->frame;
    uint32_t row, column;
    IFieldAt(list, {drag.x, drag.y}, &row, &column);
    // A drag outside the rows is reported as well, with LIST_NULL as the row and value and field
    // point left at 0. Over a row both refer to field 0, whichever column is hit.
    CtlListNotifyDrag record = {row, 0, IParentPoint(frameId, {drag.x, drag.y}), {0, 0}, &drag};
    if (row != LIST_NULL)
    {
        const IField* f = list->rows[row]->fields[0];
        record.value = f->value;
        record.fieldPoint = {drag.x - f->pos.x, drag.y - f->pos.y};
    }
    FrameNotifyParent(frameId, code, (uintptr_t)&record, 0);
}

void IDecoded(IList* list, const FrameMsgTextDecoded& decoded)
{
    // Replies without an entry are dropped: their field was deleted or has asked for a newer text
    // since.
    const auto it = list->decoding.find(decoded.key);
    if (it == list->decoding.end())
        return;
    IField* f = it->second;
    list->decoding.erase(it);
    ASSERT_TEXT(!f->resolved, "item->offsetResolved == (unsigned)-1");
    f->decoded.SetCount(0);
    f->decoded.Append(decoded.text, StrLen(decoded.text) + 1);
    f->resolved = true;
    f->ReleaseModels();
    f->cache = 0;
    // The decoded text usually has another size than the placeholder, so the parent has to measure
    // and the list to lay out its rows again.
    FrameRequestParentLayout(list->frame);
    FrameRequestLayout(list->frame);
    FrameClearContent(list->frame);
}

// Runs when the scale option changes. The fields fall back to the placeholder until the new
// replies come in, and replies to earlier requests no longer count.
void IRedecodeAll(IList* list)
{
    for (IRow* row : list->rows)
        for (IField* f : row->fields)
            if (f->coded.Count())
            {
                f->ReleaseModels();
                f->cache = 0;
                IStartDecode(list, f);
            }
    FrameClearContent(list->frame);
}

// Widths are given for the columns except the last, which takes what remains: 0.5 and 0.3 for
// three columns leave 0.2. Without a create record there is one column of full width and the loop
// does not run.
void ICreate(IList* list, const CtlListCreate* create)
{
    const uint32_t columns = create ? std::max(create->columns, 1u) : 1;
    float left = 1.0f;
    for (uint32_t c = 0; c + 1 < columns; ++c)
    {
        const float w = create->widths[c];
        ASSERT_TEXT(w > -FLT_EPSILON && w <= left + FLT_EPSILON,
                    "width > -FLT_EPSILON && width <= remaining");
        list->widths.Add(w);
        left -= w;
    }
    // The checks above allow a slight overshoot by rounding, so the remainder is kept from going
    // negative.
    list->widths.Add(std::max(left, 0.0f));
    if (list->Header())
    {
        ASSERT_TEXT(create && create->headerItems, "create->headerItems");
        TArray<CtlListItem> items{8};
        // Works on a copy, since the loop changes mask, index and flags and the caller's items are
        // to stay as they are. The widths are complete by now, as IInsert makes one field per
        // width.
        items.Append(create->headerItems, columns);
        for (CtlListItem& item : items)
        {
            item.fieldMask |= CtlListItem::FIELD_INDEX | CtlListItem::FIELD_FLAGS;
            item.index = 0;
            item.userFlags |= CTL_LIST_FLAG_UNSELECTABLE;
        }
        IInsert(list, items.Ptr());
    }
}

uintptr_t IListControl(IList* list, uint32_t msgId, uintptr_t wparam, uintptr_t lparam)
{
    const unsigned frameId = list->frame;
    switch (msgId)
    {
        case 84:
            IInsert(list, (const CtlListItem*)wparam);
            return 0;
        case 85:
            IClear(list);
            return 0;
        case 86:
            IDeleteRow(list, (uint32_t)wparam);
            return 0;
        case 87:
            IInvalidate(list, *(const CtlListPair*)wparam);
            return 0;
        case 88:
            IFind(list, (CtlListItem*)wparam);
            return 0;
        case 89:
        {
            CtlListHitTest& test = *(CtlListHitTest*)wparam;
            IFieldAt(list, {test.x, test.y}, &test.row, &test.column);
            return 0;
        }
        case 90:
            IRead(list, (CtlListItem*)wparam);
            return 0;
        case 91:
            *(uint32_t*)wparam = list->rows.Count();
            return 0;
        case 93:
            *(uint32_t*)wparam = list->top;
            return 0;
        case 94:
            *(uint32_t*)wparam = list->selection;
            return 0;
        case 95:
            INotifyRowPoint(list, 11, *(const CtlListRowPoint*)wparam);
            return 0;
        case 96:
            IMoveRow(list, *(const CtlListPair*)wparam);
            return 0;
        case 97:
            INotifyRowPoint(list, 17, *(const CtlListRowPoint*)wparam);
            return 0;
        case 98:
        {
            HandleCloseSafe(list->images);
            const HFrameImageList images = *(const HFrameImageList*)&wparam;
            // The list holds its own duplicate and leaves the passed handle to the caller. A null
            // handle removes the images.
            list->images = images ? HandleDuplicate(images) : HFrameImageList();
            IInvalidateAll(list);
            FrameClearContent(frameId);
            return 0;
        }
        case 99:
            IChange(list, *(const CtlListItem*)wparam);
            return 0;
        case 100:
            ISetTop(list, (int64_t)(uint32_t)wparam);
            return 0;
        case 101:
        {
            const unsigned bar = IListBar(*list);
            ASSERT_TEXT(bar, "scrollFrameId");
            FrameAddClass(bar, (FrameProc)wparam, 0);
            return 0;
        }
        case 102:
            ISetSelection(list, (uint32_t)wparam, false);
            return 0;
        case 103:
        case 104:
        case 105:
            FrameDrawTextRec(frameId, *(const FrameTextRec*)wparam);
            return 0;
        default:
            (void)lparam;
            return 0;
    }
}

} // namespace

// The list pointer is null before creation and after destruction, hence the tests in the cases. A
// case that breaks also runs the default handling; one that returns has answered the message or
// lost its frame.
uintptr_t CtlList(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    IList* list = IGetList(hdr);
    switch (hdr.msgId)
    {
        case FRAME_MSG_CLASS_CREATE:
        {
            const uint32_t styles = *((FrameClassCreateMsg*)wparam)->styles;
            ASSERT_TEXT(
                !((styles & CTL_LIST_STYLE_HEADER) && (styles & CTL_LIST_STYLE_ORIGIN_BOTTOM)),
                "!(styles & CTL_LIST_STYLE_HEADER && styles & CTL_LIST_STYLE_ORIGIN_BOTTOM)");
            ((FrameClassCreateMsg*)wparam)->baseProc = CtlDefProc;
            return 0;
        }
        case FRAME_MSG_CREATE:
        {
            list = (hdr.styles & CTL_LIST_STYLE_OWNER_DRAW)
                       ? new IListOwnerDraw(hdr.frameId, hdr.styles)
                       : new IList(hdr.frameId, hdr.styles);
            *hdr.param = (uintptr_t)list;
            // The list is already stored in the frame's parameter at this point, so messages
            // raised by the calls below find it.
            FrameSetMouseFlags(hdr.frameId, LIST_MOUSE_FLAGS, 0);
            FrameRegisterMsg(hdr.frameId, FRAME_MSG_SCALE_OPTION);
            FrameCreate(hdr.frameId, 0, CTL_LIST_CHILD_SCROLL, CtlScroll, 0, nullptr);
            if (!FrameIsValid(hdr.frameId))
                return 0;
            FrameAddLayoutAnchor(hdr.frameId, CTL_LIST_CHILD_SCROLL,
                                 (hdr.styles & CTL_LIST_STYLE_SCROLL_LEFT) ? LIST_ANCHOR_LEFT
                                                                           : LIST_ANCHOR_RIGHT,
                                 0);
            // Columns and header row come first, since the scroll range and the page are computed
            // from them.
            ICreate(list, *(const CtlListCreate* const*)wparam);
            ISetScrollRange(list);
            IComputePage(list, IListMetrics(hdr.frameId));
            return 0;
        }
        case FRAME_MSG_CREATED:
            if (list)
            {
                const CtlListMetrics metrics = IListMetrics(hdr.frameId);
                const unsigned bar = IListBar(*list);
                if (metrics.scrollProc && bar)
                    FrameAddClass(bar, metrics.scrollProc, 0);
            }
            break;
        case FRAME_MSG_DESTROY:
            delete list;
            *hdr.param = 0;
            return 0;
        case FRAME_MSG_LAYOUT:
            if (list)
            {
                const FrameMsgLayout& l = *(const FrameMsgLayout*)wparam;
                IListLayout(list, l.clientWidth, l.clientHeight);
                if (!FrameIsValid(hdr.frameId))
                    return 0;
            }
            break;
        case FRAME_MSG_MEASURE:
            if (list)
            {
                FrameMsgMeasure& m = *(FrameMsgMeasure*)wparam;
                m.result = IListMeasure(list, m);
                return 0;
            }
            break;
        case FRAME_MSG_PAINT:
            if (list)
                IListPaint(list, *(const FrameMsgContent*)wparam);
            if (!FrameIsValid(hdr.frameId))
                return 0;
            break;
        case FRAME_MSG_TEXT_DECODED:
            if (list)
                IDecoded(list, *(const FrameMsgTextDecoded*)wparam);
            break;
        case FRAME_MSG_SCALE_OPTION:
            if (list)
                IRedecodeAll(list);
            break;
        case FRAME_MSG_TEXT_STYLE:
            if (list)
            {
                IInvalidateAll(list);
                FrameRequestLayout(hdr.frameId);
                FrameRequestParentLayout(hdr.frameId);
                FrameClearContent(hdr.frameId);
            }
            break;
        case FRAME_MSG_KEY_DOWN:
            if (list)
            {
                IListKey(list, ((const FrameKeyMsg*)wparam)->key);
                if (!FrameIsValid(hdr.frameId))
                    return 0;
            }
            break;
        case FRAME_MSG_MOUSE_WHEEL:
            if (list)
            {
                const float d = CtlWheelAccumAdd(
                    &list->wheel, FrameMouseMsgAmount(*(const FrameMouseMsg*)wparam));
                if (d != 0)
                {
                    const int64_t up = list->BottomOrigin() ? 1 : -1;
                    // One row per reported step, however large d is. A positive amount scrolls
                    // towards the top of the screen, which is a lower row with the origin at the
                    // top and a higher one with it at the bottom.
                    ISetTop(list, (int64_t)list->top + (d > 0 ? up : -up));
                }
            }
            break;
        case FRAME_MSG_NOTIFY:
        {
            const FrameNotifyMsg& n = *(const FrameNotifyMsg*)wparam;
            if (list && n.childCode == CTL_LIST_CHILD_SCROLL && n.childId == IListBar(*list))
            {
                IListBarNotify(list, n);
                return 0;
            }
            break;
        }
        case FRAME_MSG_MOUSE_DOWN:
            if (list)
            {
                IListMouseDown(list, *(const FrameMouseMsg*)wparam);
                if (!FrameIsValid(hdr.frameId))
                    return 0;
            }
            break;
        case FRAME_MSG_MOUSE_MOVE:
        {
            const FrameMouseMsg& m = *(const FrameMouseMsg*)wparam;
            // Hover stands still while a button is held, so a drag or press does not produce hover
            // notifications.
            if (list && !m.buttonState)
            {
                uint32_t row, column;
                IFieldAt(list, {m.x, m.y}, &row, &column);
                IHover(list, row, column, {m.x, m.y});
                if (!FrameIsValid(hdr.frameId))
                    return 0;
            }
            break;
        }
        case FRAME_MSG_MOUSE_HOVER:
            if (list && !wparam)
            {
                IHover(list, LIST_NULL, LIST_NULL, {0, 0});
                if (!FrameIsValid(hdr.frameId))
                    return 0;
            }
            break;
        case FRAME_MSG_MOUSE_UP:
        {
            const FrameMouseMsg& m = *(const FrameMouseMsg*)wparam;
            if (list && list->selection != LIST_NULL)
            {
                // Uses the selected row and not the one under the pointer, so releasing the button
                // elsewhere in the frame still reports the selection.
                const CtlListRowPoint point = {list->selection, m.x, m.y};
                if (m.button == FRAME_MOUSE_BUTTON_LEFT)
                    FrameSendMsg(hdr.frameId, 95, (uintptr_t)&point, 0);
                else if (m.button == FRAME_MOUSE_BUTTON_RIGHT)
                    FrameSendMsg(hdr.frameId, 97, (uintptr_t)&point, 0);
                if (!FrameIsValid(hdr.frameId))
                    return 0;
            }
            break;
        }
        case FRAME_MSG_DRAG_END:
        case FRAME_MSG_DRAG_MOVE:
        case FRAME_MSG_DROP:
        case FRAME_MSG_DRAG_OVER:
            if (list)
            {
                IDragNotify(list, hdr.msgId, *(const FrameDragMsg*)wparam);
                if (!FrameIsValid(hdr.frameId))
                    return 0;
            }
            break;
        default:
            // 92 is the metrics query sent by IListMetrics and has to reach the default procedure
            // below instead of ending here.
            if (list && hdr.msgId >= 84 && hdr.msgId <= 105 && hdr.msgId != 92)
                return IListControl(list, hdr.msgId, wparam, lparam);
            break;
    }
    return FrameDefProc(hdr, wparam, lparam);
}
