// Non-client elements: the borders, corners, move bar, close and toggle buttons a frame names by
// its hit test. Presses, drags and releases over them size, move, close and toggle the frame;
// the element clicked and the one under the mouse are reported for drawing, the resize cursor
// follows the element, and each frame's title and hot-key texts are kept and decoded here.
#include "Engine/Frame/FrameLocal.h"
#include "Engine/Text/Text.h"

#include "Base/Rtl/Err.h"

#include <algorithm>
#include <new>

namespace
{

// A layer index, not a mask: IAppendDecoded shifts it into bit 4 (1u << 4 = 16) to invalidate just
// that layer.
constexpr uint32_t CONTENT_LAYER_TITLE = 4;
// Squared frame units a move-bar drag must pass before the frame moves.
constexpr float MOVE_THRESHOLD2 = 16;

// A coded text, its terminator, then (once decoded) the display text and its terminator.
struct ITitleRecord
{
    FrameObject* frame;
    TArray<char16_t> hotkey{128};
    TArray<char16_t> title{128};
};

// One state serves every frame, since one mouse interaction is followed at a time. The click and
// track elements belong to the frame in focus, and 0 stands for no element.
struct IFrameNonclientState
{
    // Not owned. It must be cleared by FrameNonclientLeave before the frame is destroyed, which
    // IFrameNonclientDestroy asserts.
    FrameObject* focus = nullptr;
    uint32_t clickElement = 0;
    uint32_t trackElement = 0;
    bool moved = false;
    // In fractions of the screen, as the events are; FrameNonclientMove multiplies by the screen
    // size to get frame units.
    Vec2 pressPos = {};
    // The frame's bottom-left offset at the press. Each move is computed from it rather than from
    // the last position, so rounding does not build up during a drag.
    Vec2 pressOffset = {};
    uint32_t lastCursor = FRAME_CURSOR_ARROW;
    TArray<ITitleRecord*> titles{16}; // by frame address
};

IFrameNonclientState& INonclient()
{
    static IFrameNonclientState s_nonclient;
    return s_nonclient;
}

// Relies on the corner and border elements being numbered without a gap.
bool IIsBorder(uint32_t element)
{
    return element >= FRAME_ELEMENT_CORNER_FIRST && element <= FRAME_ELEMENT_BORDER_LAST;
}

// Opposite corners or sides are two apart and share a cursor: 4 and 6 both give the NWSE shape.
uint32_t ICursorFor(uint32_t element)
{
    switch (element)
    {
        case 4:
        case 6:
            return FRAME_CURSOR_SIZE_NWSE;
        case 5:
        case 7:
            return FRAME_CURSOR_SIZE_NESW;
        case 8:
        case 10:
            return FRAME_CURSOR_SIZE_NS;
        case 9:
        case 11:
            return FRAME_CURSOR_SIZE_WE;
        default:
            return FRAME_CURSOR_ARROW;
    }
}

// Sets the system cursor only when the shape changes, so passing from element 4 to 6 makes no
// call.
void IChooseCursor(uint32_t element)
{
    IFrameNonclientState& s = INonclient();
    const uint32_t cursor = ICursorFor(element);
    if (cursor == s.lastCursor)
        return;
    s.lastCursor = cursor;
    FrameSetSystemCursor(cursor);
}

// Shifting a 32-bit value by 32 or more is undefined, so larger elements have no bit. Element 0
// does have one, bit 0.
uint32_t IBit(uint32_t element)
{
    return element < 32 ? 1u << element : 0;
}

void ISetElements(FrameObject* frame, uint32_t click, uint32_t track, uint32_t flags)
{
    IFrameNonclientState& s = INonclient();
    if (click == s.clickElement && track == s.trackElement)
        return;
    // Both the element left and the one entered are marked. If the click goes from 0 to 5 while
    // the track stays at 5, changed is 1 | 32 = 33.
    uint32_t changed = 0;
    if (click != s.clickElement)
        changed |= IBit(click) | IBit(s.clickElement);
    if (track != s.trackElement)
        changed |= IBit(track) | IBit(s.trackElement);
    // Stored before the send, so a class that asks FrameNonclientGetElements while handling the
    // message gets the new elements.
    s.clickElement = click;
    s.trackElement = track;
    FrameNonclientMsg msg = {flags, changed, click, track};
    IFrameSend(frame, FRAME_MSG_NONCLIENT, (uintptr_t)&msg, 0);
}

// Anchors the frame at its x0 edge and its y1 edge (the offsets of FrameGetBottomLeftOffset).
void IAnchorAt(FrameObject* frame, const Vec2& offset)
{
    const unsigned id = IFrameId(frame);
    FramePlacement p;
    FrameGetPlacement(id, &p);
    const float width = frame->rect.outer.x1 - frame->rect.outer.x0;
    const float height = frame->rect.outer.y1 - frame->rect.outer.y0;
    // Any other anchoring is dropped; only the toggle's KEEP bit survives the move.
    p.flags = FRAME_PLACE_X0 | FRAME_PLACE_Y1 | (p.flags & FRAME_PLACE_KEEP);
    // The size is kept and y1 is the larger y: offset (10, 20) for a 100 by 50 frame gives x1 =
    // 10, x2 = 110, y2 = 20, y1 = 70.
    p.x1 = offset.x;
    p.x2 = offset.x + width;
    p.y2 = offset.y;
    p.y1 = offset.y + height;
    FrameSetPlacement(id, &p);
}

// ---- Titles -----------------------------------------------------------------------------------

ITitleRecord** IFindSlot(const FrameObject* frame)
{
    // Binary search for the first record whose frame address is not below this one. When the frame
    // has no record, that is also where its record must be inserted to keep the order.
    TArray<ITitleRecord*>& titles = INonclient().titles;
    return std::lower_bound(titles.begin(), titles.end(), frame,
                            [](const ITitleRecord* r, const FrameObject* f)
                            { return r->frame < f; });
}

ITitleRecord* IFindTitle(const FrameObject* frame)
{
    ITitleRecord** slot = IFindSlot(frame);
    // The end test comes first, because the slot may lie past the last record.
    return slot != INonclient().titles.end() && (*slot)->frame == frame ? *slot : nullptr;
}

ITitleRecord* IFindOrAddTitle(FrameObject* frame)
{
    if (ITitleRecord* record = IFindTitle(frame))
        return record;
    TArray<ITitleRecord*>& titles = INonclient().titles;
    const unsigned index = (unsigned)(IFindSlot(frame) - titles.begin());
    ITitleRecord* record = new ITitleRecord;
    record->frame = frame;
    titles.Insert(index, record);
    return record;
}

// The length counts the terminator: 'a', 'b', 0, 'x', 0 gives 3. An empty array gives 0.
unsigned ICodedLength(const TArray<char16_t>& text)
{
    for (unsigned i = 0; i < text.Count(); ++i)
        if (text[i] == 0)
            return i + 1;
    return text.Count();
}

const char16_t* IDecoded(const TArray<char16_t>& text)
{
    const unsigned coded = ICodedLength(text);
    // Nothing follows the coded part until a decode completes, so a pending text reads as empty.
    return coded < text.Count() ? &text[coded] : u"";
}

void IAppendDecoded(TArray<char16_t>* text, FrameObject* frame, const char16_t* decoded)
{
    // Cuts off an earlier result, so decoding again replaces it. With "ab" coded and "Hi" decoded
    // the array holds 3 + 3 = 6 units, however often this runs.
    text->SetCount(ICodedLength(*text));
    while (*decoded)
        text->Add(*decoded++);
    text->Add(0);
    FrameContentInvalidate(frame, 1u << CONTENT_LAYER_TITLE);
}

void ITitleDecoded(void* param, const char16_t* decoded)
{
    FrameObject* frame = (FrameObject*)param;
    // The record is looked up by frame again, and a result for a frame with no record is dropped.
    if (ITitleRecord* record = IFindTitle(frame))
        IAppendDecoded(&record->title, frame, decoded ? decoded : u"");
}

void IHotkeyDecoded(void* param, const char16_t* decoded)
{
    FrameObject* frame = (FrameObject*)param;
    if (ITitleRecord* record = IFindTitle(frame))
        IAppendDecoded(&record->hotkey, frame, decoded ? decoded : u"");
}

void ISetText(FrameObject* frame, const uint16_t* coded, bool title)
{
    ASSERT_TEXT(coded, "text");
    const TextResultFunc done = title ? ITitleDecoded : IHotkeyDecoded;
    // An older decode still pending would otherwise append its result to the new coded text. Title
    // and hot key have separate callbacks, so one does not cancel the other.
    TextCancelDecode(done, frame);
    ITitleRecord* record = IFindOrAddTitle(frame);
    TArray<char16_t>& text = title ? record->title : record->hotkey;
    text.SetCount(0);
    for (const uint16_t* w = coded; *w; ++w)
        text.Add((char16_t)*w);
    text.Add(0);
    // Comes last because the decode may complete at once, and the callback needs the record and
    // its coded text in place.
    TextDecode(coded, done, frame);
}

} // namespace

// ---- Public -----------------------------------------------------------------------------------

void FrameSetTitle(unsigned frameId, const uint16_t* encodedTitle)
{
    FrameObject* frame = IFrameGet(frameId);
    ASSERT_TEXT(encodedTitle, "encodedTitle");
    ISetText(frame, encodedTitle, true);
}

void FrameSetHotkeyText(unsigned frameId, const uint16_t* encodedHotkey)
{
    FrameObject* frame = IFrameGet(frameId);
    ASSERT_TEXT(encodedHotkey, "encodedHotkey");
    ISetText(frame, encodedHotkey, false);
}

// The result points into the frame's record, so it holds only until the title is set or decoded
// again or the frame is destroyed.
const char16_t* FrameGetTitle(unsigned frameId)
{
    const ITitleRecord* record = IFindTitle(IFrameGet(frameId));
    if (!record)
        return u"";
    return IDecoded(record->title);
}

const char16_t* FrameGetHotkeyText(unsigned frameId)
{
    const ITitleRecord* record = IFindTitle(IFrameGet(frameId));
    return record ? IDecoded(record->hotkey) : u"";
}

// ---- Entry points of the mouse ----------------------------------------------------------------

void FrameNonclientEnter(FrameObject* frame)
{
    INonclient().focus = frame;
}

void FrameNonclientLeave(FrameObject* frame)
{
    IFrameNonclientState& s = INonclient();
    // Clearing the click element also abandons a press under way: a later release finds no click
    // to act on.
    ISetElements(frame, 0, 0, 0);
    s.focus = nullptr;
}

void FrameNonclientButtonDown(FrameObject* frame, const FrameMouseEvent& event, uint32_t element)
{
    IFrameNonclientState& s = INonclient();
    // The whole mask is compared, so a press with another button also held is ignored.
    if (event.buttonState != 1u << FRAME_MOUSE_BUTTON_LEFT)
        return;
    const unsigned id = IFrameId(frame);
    if (IIsBorder(element))
        FrameSizeByBorderBegin(id, {event.x, event.y});
    else if (element == FRAME_ELEMENT_MOVE)
        s.pressOffset = FrameGetBottomLeftOffset(id);
    else if (element != FRAME_ELEMENT_CLOSE && element != FRAME_ELEMENT_TOGGLE)
        return;
    s.pressPos = {event.x, event.y};
    s.moved = false;
    IChooseCursor(element);
    ISetElements(frame, element, element, event.flags);
}

void FrameNonclientMove(FrameObject* frame, const FrameMouseEvent& event, uint32_t element)
{
    IFrameNonclientState& s = INonclient();
    const unsigned id = IFrameId(frame);
    // A mouse beyond the screen counts as being on its edge.
    const Vec2 pos = {std::clamp(event.x, 0.0f, 1.0f), std::clamp(event.y, 0.0f, 1.0f)};
    const uint32_t click = s.clickElement;
    // From here the pressed element decides, not the one under the mouse, so a fast drag that
    // outruns the border keeps sizing and keeps its cursor.
    if (IIsBorder(click))
    {
        FrameSizeByBorder(id, click, pos);
        return;
    }
    if (click == FRAME_ELEMENT_CLOSE)
    {
        // The click stays on the close button while the track follows the mouse, so the drawing
        // can tell whether a release would close the frame.
        ISetElements(frame, FRAME_ELEMENT_CLOSE, element, event.flags);
        return;
    }
    if (click == FRAME_ELEMENT_MOVE)
    {
        const Vec2 screen = IFrameScreenSize();
        const float dx = (pos.x - s.pressPos.x) * screen.x;
        const float dy = (pos.y - s.pressPos.y) * screen.y;
        if (!s.moved)
        {
            // The distance must exceed 4 units: dx = 4, dy = 0 gives 16 and still waits. Once
            // moved is set the test is skipped, so the frame can be brought back near its start.
            if (dx * dx + dy * dy <= MOVE_THRESHOLD2)
                return;
            s.moved = true;
            FrameSetState(frame, FRAME_STATE_MOVING, 0, 0);
            // Class code run by the state change or the message may destroy the frame, so the id
            // is checked after each before the pointer is used again.
            if (IFrameValidate(id))
                IFrameSend(frame, FRAME_MSG_MOVE_BEGIN, 0, 0);
            if (!IFrameValidate(id))
                return;
        }
        // Mouse y and the bottom offset run in opposite directions: with dy = 100, an offset of
        // 300 becomes 200.
        IAnchorAt(frame, {s.pressOffset.x + dx, s.pressOffset.y - dy});
        return;
    }
    IChooseCursor(element);
    ISetElements(frame, click, element, event.flags);
}

void FrameNonclientButtonUp(FrameObject* frame, const FrameMouseEvent& event, uint32_t element)
{
    IFrameNonclientState& s = INonclient();
    const unsigned id = IFrameId(frame);
    const uint32_t click = s.clickElement;
    // A border released without a size step sends no FRAME_MSG_SIZE_END.
    if (IIsBorder(click) && frame->rect.sizeStepped)
    {
        FrameSizeByBorderEnd(id);
        if (IFrameValidate(id))
            IFrameSend(frame, FRAME_MSG_SIZE_END, 0, 0);
    }
    else if (click == FRAME_ELEMENT_MOVE && s.moved)
    {
        s.moved = false;
        FrameSetState(frame, 0, FRAME_STATE_MOVING, 0);
        if (IFrameValidate(id))
            IFrameSend(frame, FRAME_MSG_MOVE_END, 0, 0);
    }
    else if (click == FRAME_ELEMENT_TOGGLE)
    {
        FramePlacement p;
        FrameGetPlacement(id, &p);
        p.flags ^= FRAME_PLACE_KEEP;
        FrameSetPlacement(id, &p);
        // Reports the state after the flip: 1 when KEEP has just been set.
        FrameToggleMsg msg = {id, (p.flags & FRAME_PLACE_KEEP) ? 1u : 0u};
        IFrameSend(frame, FRAME_MSG_NONCLIENT_TOGGLE, (uintptr_t)&msg, 0);
    }
    else if (click == FRAME_ELEMENT_CLOSE && element == FRAME_ELEMENT_CLOSE)
    {
        // On true the frame is not touched again.
        if (FrameClose(id))
            return;
    }
    if (!IFrameValidate(id))
        return;
    IChooseCursor(element);
    // A handler above may have moved the focus, and the shared elements then belong to another
    // frame.
    if (s.focus == frame)
        ISetElements(frame, 0, element, event.flags);
}

void FrameNonclientGetElements(const FrameObject* frame, uint32_t* clickElement,
                               uint32_t* trackElement)
{
    ASSERT_TEXT(clickElement, "clickElement");
    ASSERT_TEXT(trackElement, "trackElement");
    const IFrameNonclientState& s = INonclient();
    const bool focused = frame && frame == s.focus;
    *clickElement = focused ? s.clickElement : 0;
    *trackElement = focused ? s.trackElement : 0;
}

void FrameNonclientRedecodeTitles()
{
    // Decoding may complete at once and touch the table: walk a copy of the frames.
    TArray<FrameObject*> frames;
    // A record made only for a hot-key text has an empty title and is left out.
    for (ITitleRecord* record : INonclient().titles)
        if (record->title.Count())
            frames.Add(record->frame);
    // Looked up afresh, since a decode completed for an earlier frame may have removed this
    // record.
    for (FrameObject* frame : frames)
        if (ITitleRecord* record = IFindTitle(frame))
        {
            record->title.SetCount(ICodedLength(record->title));
            // The decoder gets its own copy, terminator included, because the callback appends to
            // record->title and may move its storage.
            TArray<uint16_t> coded;
            for (char16_t ch : record->title)
                coded.Add((uint16_t)ch);
            TextCancelDecode(ITitleDecoded, frame);
            TextDecode(coded.Ptr(), ITitleDecoded, frame);
        }
}

void IFrameNonclientDestroy(FrameObject* frame)
{
    IFrameNonclientState& s = INonclient();
    ASSERT_TEXT(frame != s.focus, "this != s_focus");
    ITitleRecord** slot = IFindSlot(frame);
    if (slot == s.titles.end() || (*slot)->frame != frame)
        return;
    // The callbacks carry the bare frame pointer, so a late result could reach a new frame at the
    // same address.
    TextCancelDecode(ITitleDecoded, frame);
    TextCancelDecode(IHotkeyDecoded, frame);
    delete *slot;
    // The slot is still valid, since only the record was freed. Removal keeps the order that
    // IFindSlot's search needs.
    s.titles.DeleteOrdered((unsigned)(slot - s.titles.begin()));
}

void IFrameNonclientShutdown()
{
    IFrameNonclientState& s = INonclient();
    // The array holds plain pointers, so the records must be freed before it goes.
    for (ITitleRecord* record : s.titles)
        delete record;
    // Rebuilt in the same storage, so INonclient keeps returning a live object with default
    // values, and the static's destructor at exit has one to destroy.
    s.~IFrameNonclientState();
    new (&s) IFrameNonclientState;
}
