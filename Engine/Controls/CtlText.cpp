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

constexpr uint32_t TEXT_LAYER_MASK = 1u << FRAME_CONTENT_TEXT_LAYER;

class CtlTextProps
{
public:
    virtual ~CtlTextProps() = default;
    virtual void Draw(unsigned frameId, const FrameMsgContent& content);

    CtlTextHolder text;
    uint32_t color = 0;
    uint32_t effects = 0;
};

class CtlTextModelProps : public CtlTextProps
{
public:
    ~CtlTextModelProps() override { ReleaseModels(); }
    void Draw(unsigned frameId, const FrameMsgContent& content) override;

    void ReleaseModels()
    {
        for (HGrModel model : models)
            HandleClose(model);
        models.SetCount(0);
    }

    TArray<HGrModel> models{64};
    uint32_t modelColor = 0xFFFFFFFF;
};

void CtlTextProps::Draw(unsigned frameId, const FrameMsgContent& content)
{
    if (!(content.layers & TEXT_LAYER_MASK) || !text.Shown())
        return;
    FrameDrawText(frameId, text.Shown(), text.ShownLength(), content.client,
                  CtlTextFormatFromStyles(FrameTestStyles(frameId, 0xFFFFFFFF)),
                  FRAME_TEXT_STYLE_DEFAULT, effects, color, nullptr, nullptr,
                  FRAME_CONTENT_TEXT_LAYER);
}

void CtlTextModelProps::Draw(unsigned frameId, const FrameMsgContent& content)
{
    ReleaseModels();
    if (!(content.layers & TEXT_LAYER_MASK) || !text.Shown())
        return;
    FrameDrawText(frameId, text.Shown(), text.ShownLength(), content.client,
                  CtlTextFormatFromStyles(FrameTestStyles(frameId, 0xFFFFFFFF)),
                  FRAME_TEXT_STYLE_DEFAULT, effects, color, nullptr, &models,
                  FRAME_CONTENT_TEXT_LAYER);
    for (HGrModel model : models)
        GrModelSetColor(model, modelColor);
}

void IRedraw(unsigned frameId)
{
    FrameClearContentLayers(frameId, TEXT_LAYER_MASK);
}

Vec2 IMeasure(unsigned frameId, const CtlTextProps* props, const FrameMsgMeasure& msg)
{
    const uint32_t styles = FrameTestStyles(frameId, 0xFFFFFFFF);
    if (!props->text.Shown())
    {
        if (styles & CTLTEXT_STYLE_SINGLE_LINE)
            return {0, FrameGetTextHeight(frameId)};
        return {0, 0};
    }
    return FrameMeasureText(frameId, props->text.Shown(), props->text.ShownLength(),
                            {0, 0, msg.availableWidth, msg.availableHeight},
                            CtlTextFormatFromStyles(styles), FRAME_TEXT_STYLE_DEFAULT,
                            props->effects, nullptr);
}

} // namespace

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
            props = (hdr.styles & CTLTEXT_STYLE_MODEL) ? new CtlTextModelProps : new CtlTextProps;
            *hdr.param = (uintptr_t)props;
            FrameSetMouseFlags(id, 0, 0xFFFFFFFF);
            FrameGamepadSetFlags(id, 0, FRAME_GAMEPAD_NAV_TARGET | FRAME_GAMEPAD_SNAP);
            FrameRegisterMsg(id, FRAME_MSG_SCALE_OPTION);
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
            if (!props->text.TakeDecoded(decoded))
                break;
            IRedraw(id);
            FrameRequestParentLayout(id);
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
            props->text.SetCoded(id, (const uint16_t*)wparam);
            return 0;
        case CTLTEXT_MSG_SET_TEXT:
            props->text.SetPlain((const char16_t*)wparam);
            IRedraw(id);
            FrameRequestParentLayout(id);
            return 0;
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
    CtlCopyString(text, u"", 0);
    FrameSendMsg(frameId, CTLTEXT_MSG_GET_DECODED, 0, (uintptr_t)text);
}
