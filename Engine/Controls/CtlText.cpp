// The text control.
#include "Engine/Controls/CtlText.h"

#include "Engine/Controls/CtlLocal.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameInput.h"
#include "Engine/Gr/GrModel.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Handle.h"

namespace
{

// Shows one string in a frame: the window procedure below creates a props object for the frame,
// changes it as messages arrive and deletes it on destroy. A setter that alters the look drops the
// text layer, and one that alters the size also asks the parent for a new layout; paint and
// measure then read the props back. Both go through the same rect, format, effects and scale
// helpers, so the size asked for matches what is drawn. After notifying the parent the frame must
// be tested, since the parent may have destroyed it and the props with it.
class CtlTextProps
{
public:
    // Virtual because destroy deletes through this base type, and the model variant has handles to
    // close.
    virtual ~CtlTextProps() = default;
    virtual void Draw(unsigned frameId, const FrameMsgContent& content);

    CtlTextHolder text;
    uint32_t color = 0;
    uint32_t effects = 0;
    uint32_t lines = 0; // 0: no limit
    float scale = 1;
};

// The line height the text is drawn at.
float ILineHeight(unsigned frameId, const CtlTextProps& props)
{
    // The same product that CtlTextScaleParams puts in the layout record, so the band below is
    // counted in lines of the height really drawn.
    return FrameGetTextHeight(frameId) * props.scale;
}

// The rect the text is laid out in: the client, or with a line limit the band of that many lines
// (one line height each, 2 apart as the frame system stacks them) where the alignment styles put
// it.
Rect ITextRect(unsigned frameId, const CtlTextProps& props, const Rect& client, uint32_t styles)
{
    // The limit has no meaning for text kept on a single line, so the whole client is used.
    if (!props.lines || (styles & CTLTEXT_STYLE_SINGLE_LINE))
        return client;
    // The last line has no gap after it: 3 lines of height 12 take 3 * (12 + 2) - 2 = 40.
    const float band = props.lines * (ILineHeight(frameId, props) + 2) - 2;
    const float height = client.y1 - client.y0;
    // A limit can shrink the rect but not grow it past the client.
    if (band >= height)
        return client;
    // y runs upward, so the bottom band starts at y0. Bottom is tested first and wins if the
    // vertical centre style is set too.
    if (styles & CTLTEXT_STYLE_BOTTOM)
        return {client.x0, client.y0, client.x1, client.y0 + band};
    if (styles & CTLTEXT_STYLE_VCENTER)
    {
        // Half of the unused height goes below the band: a height of 100 and a band of 40 start it
        // at y0 + 30.
        const float y0 = client.y0 + (height - band) / 2;
        return {client.x0, y0, client.x1, y0 + band};
    }
    // With neither vertical style the band hangs from the top edge, y1.
    return {client.x0, client.y1 - band, client.x1, client.y1};
}

// Keeps the handles of the models drawn last, so that a new model colour can be applied to them
// directly. The handles belong to this object and are closed before a repaint and on destruction.
class CtlTextModelProps : public CtlTextProps
{
public:
    ~CtlTextModelProps() override { ReleaseModels(); }
    void Draw(unsigned frameId, const FrameMsgContent& content) override;

    void ReleaseModels()
    {
        for (HGrModel model : models)
            HandleClose(model);
        // The count goes to 0 with the handles closed, so a second call, such as the destructor's
        // after a paint, closes nothing twice.
        models.SetCount(0);
    }

    TArray<HGrModel> models{64};
    uint32_t modelColor = 0xFFFFFFFF;
};

void CtlTextProps::Draw(unsigned frameId, const FrameMsgContent& content)
{
    // Nothing is drawn when the text layer is not asked for, or while no string is shown, such as
    // before the first decode arrives.
    if (!(content.layers & CTL_TEXT_LAYER_MASK) || !text.Shown())
        return;
    const uint32_t styles = FrameTestStyles(frameId, 0xFFFFFFFF);
    FrameTextParams params = CtlTextScaleParams(frameId, scale);
    FrameDrawText(frameId, text.Shown(), text.ShownLength(), ITextRect(frameId, *this, content.client, styles),
                  CtlTextFormatFromStyles(styles), FRAME_TEXT_STYLE_DEFAULT, effects, color, &params, nullptr,
                  FRAME_CONTENT_TEXT_LAYER);
}

void CtlTextModelProps::Draw(unsigned frameId, const FrameMsgContent& content)
{
    // Comes before the tests below, so a control whose text has gone holds no handles to its old
    // models, and the array is empty when FrameDrawText gets it.
    ReleaseModels();
    if (!(content.layers & CTL_TEXT_LAYER_MASK) || !text.Shown())
        return;
    const uint32_t styles = FrameTestStyles(frameId, 0xFFFFFFFF);
    FrameTextParams params = CtlTextScaleParams(frameId, scale);
    FrameDrawText(frameId, text.Shown(), text.ShownLength(), ITextRect(frameId, *this, content.client, styles),
                  CtlTextFormatFromStyles(styles), FRAME_TEXT_STYLE_DEFAULT, effects, color, &params, &models,
                  FRAME_CONTENT_TEXT_LAYER);
    // New models know nothing of the colour set by message 87, so it is put on again after each
    // draw.
    for (HGrModel model : models)
        GrModelSetColor(model, modelColor);
}

void IRedraw(unsigned frameId)
{
    FrameClearContentLayers(frameId, CTL_TEXT_LAYER_MASK);
}

Vec2 IMeasure(unsigned frameId, const CtlTextProps* props, const FrameMsgMeasure& msg)
{
    const uint32_t styles = FrameTestStyles(frameId, 0xFFFFFFFF);
    // Without text there is nothing to measure, but a single line control still reserves its
    // height at width 0, so a layout does not jump when the text arrives.
    if (!props->text.Shown())
    {
        if (styles & CTLTEXT_STYLE_SINGLE_LINE)
            return {0, ILineHeight(frameId, *props)};
        return {0, 0};
    }
    const FrameTextParams params = CtlTextScaleParams(frameId, props->scale);
    // Passing the available size through ITextRect makes the line limit cap the height here as it
    // does in drawing.
    return FrameMeasureText(frameId, props->text.Shown(), props->text.ShownLength(),
                            ITextRect(frameId, *props, {0, 0, msg.availableWidth, msg.availableHeight}, styles),
                            CtlTextFormatFromStyles(styles), FRAME_TEXT_STYLE_DEFAULT, props->effects, &params);
}

} // namespace

// At a scale of exactly 1 the record stays zeroed and the style's own height applies; otherwise
// the height is given outright, so 1.5 on a line height of 12 gives 18.
FrameTextParams CtlTextScaleParams(unsigned frameId, float scale)
{
    FrameTextParams params = {};
    if (scale != 1)
    {
        params.flags = FRAME_TEXT_PARAM_HEIGHT;
        params.height = FrameGetTextHeight(frameId) * scale;
    }
    return params;
}

// Style bits and text format bits are separate sets, so each is translated on its own. Conflicting
// styles are not resolved here: centre and right together give both format bits.
uint32_t CtlTextFormatFromStyles(uint32_t styles)
{
    uint32_t format = 0;
    if (styles & CTLTEXT_STYLE_CENTER)
        format |= FRAME_TEXT_CENTER;
    if (styles & CTLTEXT_STYLE_RIGHT)
        format |= FRAME_TEXT_RIGHT;
    if (styles & CTLTEXT_STYLE_VCENTER)
        format |= FRAME_TEXT_VCENTER;
    if (styles & CTLTEXT_STYLE_BOTTOM)
        format |= FRAME_TEXT_BOTTOM;
    if (styles & CTLTEXT_STYLE_SINGLE_LINE)
        format |= FRAME_TEXT_SINGLE_LINE;
    return format;
}

// Cases that return 0 end the message here; those that break pass it on to FrameDefProc as well,
// so the default handling still sees create, destroy, paint and measure.
uintptr_t CtlTextProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    const unsigned id = hdr.frameId;
    CtlTextProps* props = CtlProps<CtlTextProps>(hdr);
    switch (hdr.msgId)
    {
        case FRAME_MSG_CLASS_CREATE:
            ((FrameClassCreateMsg*)wparam)->baseProc = CtlDefProc;
            return 0;
        case FRAME_MSG_CREATE:
        {
            // The class is picked once, from the style at creation. Message 87 later casts by that
            // same style, so the style has to stay as it was for the life of the frame.
            props = (hdr.styles & CTLTEXT_STYLE_MODEL) ? new CtlTextModelProps : new CtlTextProps;
            *hdr.param = (uintptr_t)props;
            FrameSetMouseFlags(id, 0, 0xFFFFFFFF);
            FrameGamepadSetFlags(id, 0, FRAME_GAMEPAD_NAV_TARGET | FRAME_GAMEPAD_SNAP);
            FrameRegisterMsg(id, FRAME_MSG_SCALE_OPTION);
            // wparam points at the create parameter, which may be null for a control that starts
            // empty.
            if (const uint16_t* coded = *(const uint16_t* const*)wparam)
                props->text.SetCoded(id, coded);
            break;
        }
        case FRAME_MSG_DESTROY:
            delete props;
            *hdr.param = 0;
            break;
        case FRAME_MSG_PAINT:
            props->Draw(id, *(const FrameMsgContent*)wparam);
            break;
        case FRAME_MSG_MEASURE:
        {
            FrameMsgMeasure* msg = (FrameMsgMeasure*)wparam;
            msg->result = IMeasure(id, props, *msg);
            break;
        }
        case FRAME_MSG_TEXT_STYLE:
            FrameClearContent(id);
            FrameRequestParentLayout(id);
            break;
        case FRAME_MSG_TEXT_DECODED:
        {
            const FrameMsgTextDecoded* decoded = (const FrameMsgTextDecoded*)wparam;
            // A decode that the holder does not take leaves the shown string alone, so there is no
            // redraw and no notification.
            if (!props->text.TakeDecoded(decoded))
                break;
            IRedraw(id);
            FrameRequestParentLayout(id);
            // Comes last, since the parent may destroy this frame in reply; after that neither the
            // props nor the default procedure may be used with it.
            FrameNotifyParent(id, FRAME_NOTIFY_EX, decoded->key, 0);
            if (!FrameIsValid(id))
                return 0;
            break;
        }
        case FRAME_MSG_SCALE_OPTION:
            props->text.Redecode(id, CtlTextHolder::RedecodeKey(wparam));
            break;
        case CTLTEXT_MSG_GET_TEXT:
        {
            ASSERT_TEXT(lparam, "codedText");
            const char16_t* first = props->text.First();
            CtlCopyString((TArray<char16_t>*)lparam, first, StrLen(first));
            return 0;
        }
        case CTLTEXT_MSG_GET_COLOR:
            ASSERT_TEXT(lparam, "color");
            *(uint32_t*)lparam = props->color;
            return 0;
        case CTLTEXT_MSG_GET_DECODED:
        {
            TArray<char16_t>* out = (TArray<char16_t>*)lparam;
            if (const char16_t* shown = props->text.Shown())
                CtlCopyString(out, shown, props->text.ShownLength());
            else
                CtlCopyString(out, u"", 0);
            return 0;
        }
        case CTLTEXT_MSG_SET_MODEL_COLOR:
        {
            ASSERT_TEXT(FrameTestStyles(id, CTLTEXT_STYLE_MODEL),
                        "FrameTestStyles(hdr.frameId, CTLTEXT_STYLE_MODEL)");
            CtlTextModelProps* model = static_cast<CtlTextModelProps*>(props);
            // An unchanged colour costs nothing. A new one is stored first, for later paints, and
            // then put on the models already drawn, with no repaint.
            if (model->modelColor != (uint32_t)wparam)
            {
                model->modelColor = (uint32_t)wparam;
                for (HGrModel m : model->models)
                    GrModelSetColor(m, model->modelColor);
            }
            return 0;
        }
        case CTLTEXT_MSG_SET_COLOR:
            if (props->color != (uint32_t)wparam)
            {
                // Colour does not affect the size, so this repaints without a new layout; effects,
                // lines and scale below are part of measuring and need both.
                props->color = (uint32_t)wparam;
                IRedraw(id);
            }
            return 0;
        case CTLTEXT_MSG_SET_EFFECTS:
            if (props->effects != (uint32_t)wparam)
            {
                props->effects = (uint32_t)wparam;
                IRedraw(id);
                FrameRequestParentLayout(id);
            }
            return 0;
        case CTLTEXT_MSG_SET_CODED:
            // No redraw here: the shown string changes when the decoded message comes in, and that
            // case repaints and asks for layout.
            props->text.SetCoded(id, (const uint16_t*)wparam);
            return 0;
        case CTLTEXT_MSG_SET_TEXT:
            props->text.SetPlain((const char16_t*)wparam);
            IRedraw(id);
            FrameRequestParentLayout(id);
            return 0;
        case CTLTEXT_MSG_SET_LINES:
            if (props->lines != (uint32_t)wparam)
            {
                props->lines = (uint32_t)wparam;
                IRedraw(id);
                FrameRequestParentLayout(id);
            }
            return 0;
        case CTLTEXT_MSG_SET_SCALE:
        {
            // The scale comes by pointer because a float cannot travel as a plain wparam value;
            // null goes back to 1.
            const float scale = wparam ? *(const float*)wparam : 1.0f;
            ASSERT_TEXT(scale > 0, "scale > 0");
            if (props->scale != scale)
            {
                props->scale = scale;
                IRedraw(id);
                FrameRequestParentLayout(id);
            }
            return 0;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

void CtlTextSetCodedText(unsigned frameId, const uint16_t* codedText)
{
    ASSERT_TEXT(frameId, "frameId");
    ASSERT_TEXT(codedText, "codedText");
    FrameSendMsg(frameId, CTLTEXT_MSG_SET_CODED, (uintptr_t)codedText, 0);
}

void CtlTextSetText(unsigned frameId, const char16_t* text)
{
    ASSERT_TEXT(frameId, "frameId");
    ASSERT_TEXT(text, "text");
    FrameSendMsg(frameId, CTLTEXT_MSG_SET_TEXT, (uintptr_t)text, 0);
}

void CtlTextGetDecodedText(unsigned frameId, TArray<char16_t>* text)
{
    ASSERT_TEXT(frameId, "frameId");
    ASSERT_TEXT(text, "text");
    // Filled beforehand so that the caller has a terminated, empty string even if the frame does
    // not answer the message.
    CtlCopyString(text, u"", 0);
    FrameSendMsg(frameId, CTLTEXT_MSG_GET_DECODED, 0, (uintptr_t)text);
}
