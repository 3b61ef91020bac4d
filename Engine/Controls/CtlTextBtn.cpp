// The text button, the selectable text and the natural string order.
#include "Engine/Controls/CtlTextBtn.h"

#include "Engine/Controls/CtlLocal.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameInput.h"
#include "Engine/Gr/GrModel.h"

#include "Base/Os/OsInput.h"
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Handle.h"

#include <algorithm>
#include <cstring>

namespace
{

// Implements a clickable text, a selectable list text with an optional number column, and the
// string order that sorts such texts. Each control keeps its state in a props object made on
// create and deleted on destroy, and its procedure turns input into notifications to the parent.
// The button tracks a press and reports the click; the selectable text does not select itself but
// asks the parent, which answers with message 85 or 84. Any notification may end with the frame
// destroyed, so code that goes on afterwards tests FrameIsValid first. The comparison reads both
// texts through messages and orders digit runs by value.
constexpr uint32_t CURSOR_HAND = 1;

// Text colour of a disabled selectable text. The three below are its background colours, picked by
// ISelDrawBackground.
constexpr uint32_t COLOR_DISABLED = 0xFF808080;
constexpr uint32_t COLOR_SELECTED_HOVER = 0xFF969696;
constexpr uint32_t COLOR_SELECTED = 0xFF808080;
constexpr uint32_t COLOR_HOVER = 0xFF404040;

// Reads a float back from the low 32 bits of a message word, the reverse of IBitsOf. The bits are
// copied, not converted: 0x3F800000 gives 1.0, where a cast would give about a thousand million.
float IFloatOf(uintptr_t bits)
{
    const uint32_t word = (uint32_t)bits;
    float value;
    memcpy(&value, &word, sizeof(value));
    return value;
}

uintptr_t IBitsOf(float value)
{
    uint32_t word;
    memcpy(&word, &value, sizeof(word));
    return word;
}

// The keys that press the button; down and up both test with this, so the two stay paired.
bool IIsClickKey(uint32_t key)
{
    return key == OS_KEY_ENTER || key == OS_KEY_SPACE || key == OS_KEY_NUMPAD_ENTER;
}

// ---- Text button ------------------------------------------------------------------------------

struct CtlTextBtnProps
{
    // The model handles belong to the props and would leak if they were not closed with it.
    ~CtlTextBtnProps() { ReleaseModels(); }
    void ReleaseModels()
    {
        for (HGrModel model : models)
            HandleClose(model);
        models.SetCount(0);
    }

    uint32_t flags = 0; // bit 0: pressed
    CtlTextHolder text;
    uint32_t color = CTLTEXTBTN_COLOR;
    uint32_t hoverColor = CTLTEXTBTN_HOVER_COLOR;
    uint32_t textEffects = CTLTEXTBTN_EFFECTS;
    // Filled by a paint when the button has the model style; message 92 then recolours these
    // without a repaint.
    TArray<HGrModel> models{64};
    uint32_t modelColor = 0xFFFFFFFF;
};

// Set by a click key or the left button going down, and cleared on release or when a drag leaves
// the button. Keyboard and mouse share the one bit, and message 84 does nothing while it is set.
constexpr uint32_t TEXTBTN_PRESSED = 0x1;

void ITextBtnDraw(unsigned frameId, CtlTextBtnProps* props, const FrameMsgContent& content)
{
    const bool keep = FrameTestStyles(frameId, CTLTEXTBTN_STYLE_MODEL) != 0;
    // Closes the handles of the last paint before the early return, so a button that lost its text
    // keeps none.
    if (keep)
        props->ReleaseModels();
    if (!(content.layers & CTL_TEXT_LAYER_MASK) || !props->text.Shown())
        return;
    // The hover state is read at paint time, which is why the hover message has to clear the
    // content.
    const uint32_t color = FrameIsUnderMouse(frameId) ? props->hoverColor : props->color;
    FrameDrawText(frameId, props->text.Shown(), props->text.ShownLength(), content.client,
                  FRAME_TEXT_VCENTER, FRAME_TEXT_STYLE_DEFAULT, props->textEffects, color, nullptr,
                  keep ? &props->models : nullptr, FRAME_CONTENT_TEXT_LAYER);
    // Without the model style no models were collected and the loop does nothing; with it, new
    // models need the stored colour again.
    for (HGrModel model : props->models)
        GrModelSetColor(model, props->modelColor);
}

// Tells the parent 7, with the double click flag in lparam. The parent may destroy the button in
// reply, so a caller that goes on must test the frame.
void ITextBtnClick(unsigned frameId, uintptr_t doubleClick)
{
    FrameNotifyParent(frameId, FRAME_NOTIFY_EX, 0, doubleClick);
}

// ---- Selectable text --------------------------------------------------------------------------

struct CtlTextSelProps
{
    unsigned frame = 0;
    // A selected text is also selectable: message 85 asserts it, and message 91 drops the
    // selection when it turns selectable off.
    uint32_t selected = 0;
    uint32_t selectable = 1;
    CtlTextHolder text;
    // Fixed at creation from the one line style and used for both measuring and drawing, so the
    // two agree.
    uint32_t textFormat = 0;
    // -1 means no number, and then no column is reserved; the width counts only while there is a
    // number.
    int32_t number = -1;
    float numberWidth = 0;
};

// Draws by sending messages to the frame itself: 95 for the number, 94 for the text, 96 for the
// background. The procedure below answers them, and a class layered over it can answer instead.
// Such a handler may destroy the frame, hence the test after each text message.
void ISelDraw(unsigned frameId, CtlTextSelProps* props, const FrameMsgContent& content)
{
    if (content.layers & CTL_TEXT_LAYER_MASK)
    {
        Rect rect = content.client;
        if (props->number != -1)
        {
            // Large enough for any int32_t: "-2147483648" is 11 characters and a terminator.
            char16_t number[16];
            const unsigned length = StrPrintf(number, 16, u"%i", props->number);
            // The number column is cut at the right edge. In a client from 0 to 100, a width of 30
            // puts the number in 0 to 30 and the text in 30 to 100; a width of 150 leaves the text
            // no room.
            const Rect numberRect = {rect.x0, rect.y0,
                                     std::min(rect.x0 + props->numberWidth, rect.x1), rect.y1};
            FrameSendTextMsg(frameId, 95, number, length, numberRect, 0, 0, 0, 0, 0);
            if (!FrameIsValid(frameId))
                return;
            rect.x0 = numberRect.x1;
        }
        if (const char16_t* shown = props->text.Shown())
        {
            FrameSendTextMsg(frameId, 94, shown, props->text.ShownLength(), rect, props->textFormat,
                             0, 0, 0, 0);
            if (!FrameIsValid(frameId))
                return;
        }
    }
    // Sent whatever layers are asked for; the receiver tests for its own layer.
    FrameSendMsg(frameId, 96, (uintptr_t)&content, 0);
}

// Serves both the number and the text. The record carries the length in value, the format in
// values[0] and the effects in values[1]; a non-zero values[2] draws nothing.
void ISelDrawText(unsigned frameId, const FrameTextMsg& rec)
{
    if (rec.values[2])
        return;
    // Colour 0 leaves the text style's own. Since the grey depends on the enabled state, the
    // enable message has to drop the text layer.
    FrameDrawText(frameId, rec.text, rec.value, rec.rect, rec.values[0], FRAME_TEXT_STYLE_DEFAULT,
                  rec.values[1], FrameIsEnabled(frameId) ? 0 : COLOR_DISABLED,
                  (FrameTextParams*)rec.data, (TArray<HGrModel>*)rec.extra,
                  FRAME_CONTENT_TEXT_LAYER);
}

void ISelDrawBackground(unsigned frameId, const CtlTextSelProps* props,
                        const FrameMsgContent& content)
{
    // A text that cannot be selected shows no background, not even under the mouse.
    if (!(content.layers & 1) || !props->selectable)
        return;
    const bool hover = FrameIsUnderMouse(frameId);
    // 0 stands for no quad, the result for a text neither selected nor under the mouse.
    uint32_t color = 0;
    if (props->selected)
        color = hover ? COLOR_SELECTED_HOVER : COLOR_SELECTED;
    else if (hover)
        color = COLOR_HOVER;
    // Fills the outer rect and not the client that the text is laid out in.
    if (color)
        CtlDrawSolidQuad(frameId, content.outer, color, 0);
}

Vec2 ISelMeasure(unsigned frameId, const CtlTextSelProps* props, const FrameMsgMeasure& msg)
{
    Vec2 size = {0, 0};
    const float line = FrameGetTextHeight(frameId);
    // An empty text takes no space unless it has the one line style, which keeps a line of height
    // at width 0.
    if (const char16_t* shown = props->text.Shown())
        size = FrameMeasureText(frameId, shown, props->text.ShownLength(),
                                {0, 0, msg.availableWidth, msg.availableHeight}, props->textFormat,
                                FRAME_TEXT_STYLE_DEFAULT, 0, nullptr);
    else if (FrameTestStyles(frameId, CTLTEXTSEL_STYLE_ONE_LINE))
        size = {0, std::min(line, msg.availableHeight)};
    // Adds the number column and keeps at least one line of height, all within the space
    // available. With a column of 30, a text of 80 by 28, a line of 14 and 100 available in width,
    // the result is 100 by 28.
    if (props->number != -1)
        size = {std::min(props->numberWidth + size.x, msg.availableWidth),
                std::min(std::max(line, size.y), msg.availableHeight)};
    return size;
}

// Loses the selection, telling the parent (notification 7).
void ISelLose(unsigned frameId, CtlTextSelProps* props)
{
    if (!props->selected)
        return;
    // Cleared before the parent is told, so a parent that asks with message 88 during the
    // notification already gets 0. The early return above means that one loss is reported once.
    props->selected = 0;
    FrameClearContent(frameId);
    FrameNotifyParent(frameId, FRAME_NOTIFY_EX, 0, 0);
}

} // namespace

// ---- CtlTextBtn -------------------------------------------------------------------------------

uintptr_t CtlTextBtn(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    const unsigned id = hdr.frameId;
    CtlTextBtnProps* props = CtlProps<CtlTextBtnProps>(hdr);
    switch (hdr.msgId)
    {
        case FRAME_MSG_CLASS_CREATE:
            ((FrameClassCreateMsg*)wparam)->baseProc = CtlDefProc;
            return 0;
        case FRAME_MSG_CREATE:
            // The props must exist and be stored in the frame's slot before the calls below, as
            // SetCoded works on them.
            props = new CtlTextBtnProps;
            *hdr.param = (uintptr_t)props;
            FrameRegisterMsg(id, FRAME_MSG_SCALE_OPTION);
            FrameSetCursor(id, CURSOR_HAND);
            if (const uint16_t* coded = *(const uint16_t* const*)wparam)
                props->text.SetCoded(id, coded);
            break;
        case FRAME_MSG_DESTROY:
            delete props;
            *hdr.param = 0;
            break;
        case FRAME_MSG_PAINT:
            ITextBtnDraw(id, props, *(const FrameMsgContent*)wparam);
            break;
        case FRAME_MSG_KEY_DOWN:
            if (IIsClickKey(((const FrameKeyMsg*)wparam)->key))
            {
                // With the on-press style the click is reported now, otherwise at key up.
                // Returning straight after it touches neither props nor frame, which the parent
                // may have destroyed, and keeps the key from the default handling.
                props->flags |= TEXTBTN_PRESSED;
                if (hdr.styles & CTLTEXTBTN_STYLE_ON_PRESS)
                    ITextBtnClick(id, 0);
                return 0;
            }
            break;
        case FRAME_MSG_KEY_UP:
            // A release counts only if the press was taken here, so a key held down before the
            // button got the keyboard does not click it.
            if (IIsClickKey(((const FrameKeyMsg*)wparam)->key) && (props->flags & TEXTBTN_PRESSED))
            {
                // Cleared ahead of the click, because the props may be gone once the parent has
                // been told.
                props->flags &= ~TEXTBTN_PRESSED;
                if (!(hdr.styles & CTLTEXTBTN_STYLE_ON_PRESS))
                    ITextBtnClick(id, 0);
                if (!FrameIsValid(id))
                    return 0;
            }
            break;
        case FRAME_MSG_MOUSE_DOWN:
        {
            const FrameMouseMsg* mouse = (const FrameMouseMsg*)wparam;
            if (mouse->button == FRAME_MOUSE_BUTTON_LEFT)
            {
                props->flags |= TEXTBTN_PRESSED;
                if (hdr.styles & CTLTEXTBTN_STYLE_ON_PRESS)
                {
                    // Reporting on press is the one path that passes the double click flag; clicks
                    // on release pass 0.
                    ITextBtnClick(id, mouse->flags & FRAME_MOUSE_FLAG_DOUBLE);
                    if (!FrameIsValid(id))
                        return 0;
                }
            }
            break;
        }
        case FRAME_MSG_MOUSE_MOVE:
        {
            const FrameMouseMsg* mouse = (const FrameMouseMsg*)wparam;
            // While the left button is held, the pressed bit follows the message's value: zero
            // clears it, so a release there is no click, and non-zero sets it again.
            if (mouse->buttonState & (1u << FRAME_MOUSE_BUTTON_LEFT))
                props->flags =
                    mouse->value ? props->flags | TEXTBTN_PRESSED : props->flags & ~TEXTBTN_PRESSED;
            break;
        }
        case FRAME_MSG_MOUSE_UP:
        {
            const FrameMouseMsg* mouse = (const FrameMouseMsg*)wparam;
            if (mouse->button == FRAME_MOUSE_BUTTON_LEFT && (props->flags & TEXTBTN_PRESSED))
            {
                props->flags &= ~TEXTBTN_PRESSED;
                // The click needs the pressed bit and a non-zero value at the release. With the
                // on-press style it was already reported when the button went down.
                if (mouse->value && !(hdr.styles & CTLTEXTBTN_STYLE_ON_PRESS))
                {
                    ITextBtnClick(id, 0);
                    if (!FrameIsValid(id))
                        return 0;
                }
            }
            break;
        }
        case FRAME_MSG_MOUSE_HOVER:
            // The paint picks its colour by hover, so the old content is stale; the parent then
            // gets 8 with the hover state as received.
            FrameClearContent(id);
            FrameNotifyParent(id, FRAME_NOTIFY_EX + 1, wparam, 0);
            if (!FrameIsValid(id))
                return 0;
            break;
        case FRAME_MSG_MEASURE:
        {
            FrameMsgMeasure* msg = (FrameMsgMeasure*)wparam;
            // Measured with the same effects as drawn. Vertical centring is left out, since it
            // places the text without changing its size; an empty button measures 0 by 0.
            msg->result =
                props->text.Shown()
                    ? FrameMeasureText(id, props->text.Shown(), props->text.ShownLength(),
                                       {0, 0, msg->availableWidth, msg->availableHeight}, 0,
                                       FRAME_TEXT_STYLE_DEFAULT, props->textEffects, nullptr)
                    : Vec2{0, 0};
            break;
        }
        case FRAME_MSG_FOCUS:
            FrameClearContent(id);
            break;
        case FRAME_MSG_TEXT_STYLE:
            FrameClearContent(id);
            FrameRequestParentLayout(id);
            break;
        case FRAME_MSG_TEXT_DECODED:
        {
            const FrameMsgTextDecoded* decoded = (const FrameMsgTextDecoded*)wparam;
            if (!props->text.TakeDecoded(decoded))
                break;
            FrameClearContent(id);
            FrameRequestParentLayout(id);
            // Tells the parent 10 - 1 = 9 here, with the decode's key, after redraw and layout
            // have been requested, because the frame may not outlive the call.
            FrameNotifyParent(id, FRAME_NOTIFY_EX + 2, decoded->key, 0);
            if (!FrameIsValid(id))
                return 0;
            break;
        }
        case FRAME_MSG_SCALE_OPTION:
            props->text.Redecode(id, CtlTextHolder::RedecodeKey(wparam));
            break;
        case 84:
            // Lets code click the button. It is ignored while the user holds the button down, so
            // that press keeps its own single click.
            if (!(props->flags & TEXTBTN_PRESSED))
                ITextBtnClick(id, 0);
            return 0;
        case 85:
            *(uint32_t*)wparam = props->color;
            return 0;
        case 86:
            *(uint32_t*)wparam = props->hoverColor;
            return 0;
        case 87:
        {
            const CtlMsgPair* out = (const CtlMsgPair*)wparam;
            char16_t* buffer = (char16_t*)out->first;
            const unsigned chars = (unsigned)out->second;
            // Without room for even the terminator nothing is written; this also keeps chars - 1
            // below from wrapping round.
            if (!chars)
                return 0;
            // One place is kept for the terminator: with "Cancel" shown and chars 4, three
            // characters are copied and the buffer holds "Can".
            const unsigned count = std::min(props->text.ShownLength(), chars - 1);
            // With no shown string the length is 0 and the copy is skipped, leaving just the
            // terminator.
            if (count)
                memcpy(buffer, props->text.Shown(), count * sizeof(char16_t));
            buffer[count] = 0;
            return 0;
        }
        case 88:
            ASSERT_TEXT(wparam, "length");
            *(uint32_t*)wparam = props->text.ShownLength();
            return 0;
        case 89:
            props->color = *(const uint32_t*)wparam;
            FrameClearContent(id);
            return 0;
        case 90:
            props->textEffects = *(const uint32_t*)wparam;
            // Effects take part in measuring, so unlike the two colour messages this one also asks
            // for layout.
            FrameClearContent(id);
            FrameRequestParentLayout(id);
            return 0;
        case 91:
            props->hoverColor = *(const uint32_t*)wparam;
            FrameClearContent(id);
            return 0;
        case 92:
            props->modelColor = *(const uint32_t*)wparam;
            // Puts the colour on the kept models at once, and the stored value serves the next
            // paint.
            for (HGrModel model : props->models)
                GrModelSetColor(model, props->modelColor);
            return 0;
        case 93:
            props->text.SetCoded(id, (const uint16_t*)wparam);
            return 0;
        case 94:
        {
            // The pair holds the string and the most characters to take from it.
            const CtlMsgPair* text = (const CtlMsgPair*)wparam;
            props->text.SetPlain((const char16_t*)text->first, (unsigned)text->second);
            FrameClearContent(id);
            FrameRequestParentLayout(id);
            return 0;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

void CtlTextBtnGetText(unsigned frameId, char16_t* text, unsigned chars)
{
    ASSERT_TEXT(text, "text");
    // The pair can live on the stack because the send returns after the message is handled.
    const CtlMsgPair out = {(uintptr_t)text, chars};
    FrameSendMsg(frameId, 87, (uintptr_t)&out, 0);
}

void CtlTextBtnSetEffects(unsigned frameId, uint32_t effects)
{
    FrameSendMsg(frameId, 90, (uintptr_t)&effects, 0);
}

void CtlTextBtnSetCodedText(unsigned frameId, const uint16_t* codedText)
{
    ASSERT_TEXT(codedText, "codedText");
    FrameSendMsg(frameId, 93, (uintptr_t)codedText, 0);
}

void CtlTextBtnSetText(unsigned frameId, const char16_t* text, unsigned maxChars)
{
    ASSERT_TEXT(text, "text");
    const CtlMsgPair in = {(uintptr_t)text, maxChars};
    FrameSendMsg(frameId, 94, (uintptr_t)&in, 0);
}

// ---- CtlTextSelectable ------------------------------------------------------------------------

uintptr_t CtlTextSelectable(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    const unsigned id = hdr.frameId;
    CtlTextSelProps* props = CtlProps<CtlTextSelProps>(hdr);
    switch (hdr.msgId)
    {
        case FRAME_MSG_CLASS_CREATE:
            ((FrameClassCreateMsg*)wparam)->baseProc = CtlDefProc;
            return 0;
        case FRAME_MSG_CREATE:
            props = new CtlTextSelProps;
            *hdr.param = (uintptr_t)props;
            props->frame = id;
            props->textFormat =
                (hdr.styles & CTLTEXTSEL_STYLE_ONE_LINE) ? FRAME_TEXT_SINGLE_LINE : 0;
            FrameRegisterMsg(id, FRAME_MSG_SCALE_OPTION);
            if (const uint16_t* coded = *(const uint16_t* const*)wparam)
                props->text.SetCoded(id, coded);
            break;
        case FRAME_MSG_DESTROY:
            delete props;
            *hdr.param = 0;
            break;
        case FRAME_MSG_PAINT:
            // Drawing goes through messages to the frame itself, so the frame may be gone when it
            // returns.
            ISelDraw(id, props, *(const FrameMsgContent*)wparam);
            if (!FrameIsValid(id))
                return 0;
            break;
        case FRAME_MSG_MOUSE_DOWN:
        {
            const FrameMouseMsg* mouse = (const FrameMouseMsg*)wparam;
            if (mouse->button != FRAME_MOUSE_BUTTON_LEFT || !props->selectable)
                break;
            // Asks the parent with 8 to select this text and leaves the state alone; the parent
            // answers with message 85. A text already selected skips this.
            if (!props->selected)
            {
                FrameNotifyParent(id, FRAME_NOTIFY_EX + 1, 0, 0);
                if (!FrameIsValid(id))
                    return 0;
            }
            // The click itself, 9, follows the request, so pressing an unselected text sends 8 and
            // then 9. With the release style the 9 waits for the button to go up.
            if (!(hdr.styles & CTLTEXTSEL_STYLE_ON_RELEASE))
            {
                FrameNotifyParent(id, FRAME_NOTIFY_EX + 2, wparam, 0);
                if (!FrameIsValid(id))
                    return 0;
            }
            break;
        }
        case FRAME_MSG_MOUSE_UP:
        {
            const FrameMouseMsg* mouse = (const FrameMouseMsg*)wparam;
            // The release counts only with a non-zero value in the message, as for the button.
            if (mouse->button == FRAME_MOUSE_BUTTON_LEFT && props->selectable && mouse->value &&
                (hdr.styles & CTLTEXTSEL_STYLE_ON_RELEASE))
            {
                FrameNotifyParent(id, FRAME_NOTIFY_EX + 2, wparam, 0);
                if (!FrameIsValid(id))
                    return 0;
            }
            break;
        }
        case FRAME_MSG_MOUSE_HOVER:
            // Without selectable there is no hover background, so nothing would change on screen.
            if (props->selectable)
                FrameClearContent(id);
            break;
        case FRAME_MSG_MOUSE_MOVE:
            // Asks on every move until the parent selects the text; after that the test on
            // selected keeps it quiet.
            if ((hdr.styles & CTLTEXTSEL_STYLE_HOVER_SELECT) && props->selectable &&
                !props->selected)
            {
                FrameNotifyParent(id, FRAME_NOTIFY_EX + 1, 0, 0);
                if (!FrameIsValid(id))
                    return 0;
            }
            break;
        case FRAME_MSG_ENABLE:
            // The text is drawn grey while disabled, so its layer is dropped on either change; a
            // disabled text also gives up its selection.
            FrameClearContentLayers(id, CTL_TEXT_LAYER_MASK);
            if (!wparam)
            {
                ISelLose(id, props);
                if (!FrameIsValid(id))
                    return 0;
            }
            break;
        case FRAME_MSG_GET_INSETS:
            ASSERT_TEXT(lparam, "insets");
            *(Rect*)lparam = {1, 0, 1, 2};
            return 0;
        case FRAME_MSG_MEASURE:
        {
            FrameMsgMeasure* msg = (FrameMsgMeasure*)wparam;
            msg->result = ISelMeasure(id, props, *msg);
            break;
        }
        case FRAME_MSG_TEXT_STYLE:
            FrameClearContent(id);
            FrameRequestParentLayout(id);
            break;
        case FRAME_MSG_TEXT_DECODED:
        {
            const FrameMsgTextDecoded* decoded = (const FrameMsgTextDecoded*)wparam;
            if (!props->text.TakeDecoded(decoded))
                break;
            FrameClearContent(id);
            FrameRequestParentLayout(id);
            // Tells the parent 10 with the decode's key, after the redraw and layout requests for
            // the same reason as in the button.
            FrameNotifyParent(id, FRAME_NOTIFY_EX + 3, decoded->key, 0);
            if (!FrameIsValid(id))
                return 0;
            break;
        }
        case FRAME_MSG_SCALE_OPTION:
            props->text.Redecode(id, CtlTextHolder::RedecodeKey(wparam));
            break;
        case 84:
            // The parent's own deselect: it does not notify back, unlike ISelLose, and asserts if
            // the text was not selected.
            ASSERT_TEXT(props->selected, "m_selected");
            props->selected = 0;
            FrameClearContent(id);
            return 0;
        case 85:
            // Selecting twice, or selecting a text that is not selectable, asserts, so the parent
            // has to keep track of which one is selected. Other texts are not deselected here.
            ASSERT_TEXT(!props->selected, "!m_selected");
            ASSERT_TEXT(props->selectable, "m_selectable");
            props->selected = 1;
            FrameClearContent(id);
            return 0;
        case 86:
        {
            CtlMsgPair* out = (CtlMsgPair*)lparam;
            // Widened through intptr_t so that -1 keeps its sign; the width travels as float bits.
            out->first = (uintptr_t)(intptr_t)props->number;
            out->second = IBitsOf(props->numberWidth);
            return 0;
        }
        case 87:
            *(uint32_t*)lparam = props->selectable;
            return 0;
        case 88:
            *(uint32_t*)lparam = props->selected;
            return 0;
        case 89:
        {
            TArray<char16_t>* out = (TArray<char16_t>*)lparam;
            // Appends to whatever the array holds, so the caller empties it first. The terminator
            // is added even without a shown string.
            if (const char16_t* shown = props->text.Shown())
                out->Append(shown, props->text.ShownLength());
            out->Add(0);
            return 0;
        }
        case 90:
        {
            const CtlMsgPair* in = (const CtlMsgPair*)wparam;
            const int32_t number = (int32_t)(intptr_t)in->first;
            const float width = IFloatOf(in->second);
            // Setting the same number and width again costs no repaint and no layout.
            if (number != props->number || width != props->numberWidth)
            {
                props->number = number;
                props->numberWidth = width;
                FrameClearContentLayers(id, CTL_TEXT_LAYER_MASK);
                FrameRequestParentLayout(id);
            }
            return 0;
        }
        case 91:
            // wparam is reduced to 0 or 1 before comparing, so any non-zero value counts as the
            // same "on".
            if (props->selectable != (wparam ? 1u : 0u))
            {
                props->selectable = wparam ? 1 : 0;
                FrameClearContent(id);
                if (!props->selectable)
                {
                    // Keeps selected from outliving selectable; the parent hears of the loss
                    // through 7.
                    ISelLose(id, props);
                    if (!FrameIsValid(id))
                        return 0;
                }
            }
            return 0;
        case 92:
        {
            const uint16_t* coded = (const uint16_t*)wparam;
            const uint16_t* old = props->text.Coded();
            // The same coded string is compared by length and then by its 16-bit units, two bytes
            // each, and null matches an empty holder. A match avoids decoding and laying out
            // again.
            const bool same = coded ? old && CtlCodedLength(old) == CtlCodedLength(coded) &&
                                          !memcmp(old, coded, CtlCodedLength(coded) * 2)
                                    : props->text.IsEmpty();
            if (!same)
            {
                props->text.SetCoded(id, coded);
                // Clearing the string brings no decoded message, so the redraw and layout that
                // message would cause are requested here.
                if (!coded)
                {
                    FrameClearContentLayers(id, CTL_TEXT_LAYER_MASK);
                    FrameRequestParentLayout(id);
                }
            }
            return 0;
        }
        case 93:
        {
            const char16_t* text = (const char16_t*)wparam;
            // A coded string is replaced even if it currently shows the same words, since it would
            // change again with the language.
            const bool same = text ? props->text.IsPlain() && !StrCmp(props->text.First(), text)
                                   : props->text.IsEmpty();
            if (!same)
            {
                if (text)
                    props->text.SetPlain(text);
                else
                    props->text.Clear();
                FrameClearContentLayers(id, CTL_TEXT_LAYER_MASK);
                FrameRequestParentLayout(id);
            }
            return 0;
        }
        // The number and the text have separate messages so that a class on top can draw them
        // differently; here both are drawn alike.
        case 94:
        case 95:
            ISelDrawText(id, *(const FrameTextMsg*)wparam);
            return 0;
        case 96:
            ISelDrawBackground(id, props, *(const FrameMsgContent*)wparam);
            return 0;
        default:
            break;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

bool CtlTextSelectableIsSelectable(unsigned frameId)
{
    return CtlGetMsg87(frameId) != 0;
}

bool CtlTextSelectableIsSelected(unsigned frameId)
{
    // Preset, so a frame that does not answer reads as not selected.
    uint32_t selected = 0;
    FrameSendMsg(frameId, 88, 0, (uintptr_t)&selected);
    return selected != 0;
}

void CtlTextSelectableGetText(unsigned frameId, TArray<char16_t>* text)
{
    ASSERT_TEXT(text, "unencodedText");
    // Message 89 appends, so old contents would otherwise end up in front of the text.
    text->SetCount(0);
    FrameSendMsg(frameId, 89, 0, (uintptr_t)text);
}

// Passing -1 as the number takes the column away. The width is sent as its bits to fit the pair.
void CtlTextSelectableSetNumber(unsigned frameId, int32_t number, float width)
{
    const CtlMsgPair in = {(uintptr_t)(intptr_t)number, IBitsOf(width)};
    FrameSendMsg(frameId, 90, (uintptr_t)&in, 0);
}

bool CtlTextSelectableCompare(unsigned frameA, unsigned frameB)
{
    TArray<char16_t> a, b;
    CtlTextSelectableGetText(frameA, &a);
    CtlTextSelectableGetText(frameB, &b);
    // True when the first text sorts after the second; equal texts give false whichever way round
    // they are passed.
    return CtlStrCmpNatural(a.Ptr(), b.Ptr()) > 0;
}

// ---- Natural order ----------------------------------------------------------------------------

namespace
{

// Takes ASCII digits alone; digits of other scripts are compared as ordinary characters.
bool INaturalDigit(char16_t ch)
{
    return ch >= u'0' && ch <= u'9';
}

int ISign(uint32_t a, uint32_t b)
{
    // Compared instead of subtracted, since an unsigned difference would wrap: 1 - 2 would come
    // out as a large positive number.
    return a > b ? 1 : a < b ? -1 : 0;
}

// The digit run at *at as StrToUnsigned reads it with base 0, *at moved past it. A run that does
// not start with 0 is decimal and is read here (most names); 0x and octal runs go the long way.
uint32_t INaturalNumber(const char16_t** at)
{
    const char16_t* p = *at;
    if (*p != u'0')
    {
        uint64_t value = 0;
        bool overflow = false;
        // Once the value passes 32 bits the arithmetic stops but the digits are still consumed, so
        // the run is skipped whole and 64 bits cannot wrap. "4294967296" returns 4294967295, as
        // does any longer run.
        for (; INaturalDigit(*p); ++p)
            if (!overflow && (value = value * 10 + (uint64_t)(*p - u'0')) > UINT32_MAX)
                overflow = true;
        *at = p;
        return overflow ? UINT32_MAX : (uint32_t)value;
    }
    const char16_t* end;
    // The prefix sets the base, so "0x1F" is 31 and "010" is 8. The position moves on at least one
    // character even if nothing was read, or the comparison loop could stall.
    const uint32_t value = StrToUnsigned(p, &end, 0);
    *at = end > p ? end : p + 1;
    return value;
}

} // namespace

// Returns -1, 0 or 1. Characters are compared by their UTF-16 value, so case counts, and digit
// runs by number, so "item2" comes before "item10". A result of 0 does not mean identical strings:
// "a0x10" and "a16" are equal here.
int CtlStrCmpNatural(const char16_t* a, const char16_t* b)
{
    ASSERT_TEXT(a, "str1");
    ASSERT_TEXT(b, "str2");
    uint32_t keptA = 0, keptB = 0;
    for (;;)
    {
        if (INaturalDigit(*a) && INaturalDigit(*b))
        {
            // A difference between two numbers is held while the text after them is compared, and
            // decides only here, at the next pair of numbers, or at the end. Thus "2b" sorts after
            // "10a", because b against a settles it first.
            if (keptA != keptB)
                return ISign(keptA, keptB);
            keptA = INaturalNumber(&a);
            keptB = INaturalNumber(&b);
            continue;
        }
        // Also covers a digit against another character and a string that ends early: the
        // terminator is 0, so "a" comes before "a1".
        if (*a != *b)
            return ISign(*a, *b);
        // Both strings ended together, so the last pair of numbers decides; the values start at 0,
        // which makes strings without numbers equal.
        if (!*a)
            return ISign(keptA, keptB);
        ++a;
        ++b;
    }
}
