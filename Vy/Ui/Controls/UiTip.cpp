// Tooltip frames: a fixed coded text, or a live text built by a source.
#include "Vy/Ui/Controls/UiTip.h"
#include "Vy/Ui/Controls/UiCtl.h"

#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Frame/FrameInput.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Str.h"

#include <algorithm>

namespace
{

constexpr uint32_t TIP_TEXT_STYLES = FRAME_STYLE_FILL_PARENT | FRAME_STYLE_PASS_LAYOUT;

// State of one tip frame, kept in the frame's parameter slot from create to destroy. The source is
// owned and stays null for a fixed text.
struct ITipObject
{
    unsigned frameId = 0;
    CUiTipSource* source = nullptr;
};

// The narrow style is tested first, so it wins if both are set.
float ITipWidthLimit(unsigned frameId)
{
    if (FrameTestStyles(frameId, UI_TIP_WIDTH_NARROW))
        return 200;
    if (FrameTestStyles(frameId, UI_TIP_WIDTH_WIDE))
        return 600;
    return 400;
}

// Returns 0 if the child could not be created; a null text leaves the child empty.
unsigned ITipCreateText(unsigned frameId, const uint16_t* coded)
{
    const unsigned text =
        FrameCreate(frameId, TIP_TEXT_STYLES, UI_TIP_CHILD_TEXT, CtlTextMlProc, 0, nullptr);
    if (!text)
        return 0;
    FrameSetMouseFlags(text, 0, 0xFFFFFFFF);
    if (coded)
        CtlTextMlSetCodedText(text, coded);
    return text;
}

void ITipMeasure(unsigned frameId, FrameMsgMeasure* msg)
{
    const unsigned text = FrameGetChild(frameId, UI_TIP_CHILD_TEXT);
    if (!text)
        return;
    // The style's limit is cut to the width offered: a wide tip offered 500 wraps at 500, a narrow
    // one at 200. An offer of zero or less does not restrict the width.
    float width = ITipWidthLimit(frameId);
    if (msg->availableWidth > 0)
        width = std::min(width, msg->availableWidth);
    msg->result = FrameMeasure(text, {width, msg->availableHeight});
}

// Both procedures: the skin below, the object, the measure; `live` adds the source.
uintptr_t ITipProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam, bool live)
{
    // Null before creation and after destruction, so the cases below test it where those states
    // can occur.
    ITipObject* obj = hdr.param ? (ITipObject*)*hdr.param : nullptr;
    switch (hdr.msgId)
    {
        case FRAME_MSG_CLASS_CREATE:
            ((FrameClassCreateMsg*)wparam)->baseProc = UiCtlTipFrameProc;
            return 0;
        case FRAME_MSG_CREATE:
        {
            ASSERT_TEXT(!obj, "!obj");
            // The message carries a pointer to the create parameter, not the parameter itself.
            const uintptr_t createParam = wparam ? *(const uintptr_t*)wparam : 0;
            ASSERT_TEXT(createParam, "msg.createParam");
            obj = new ITipObject;
            obj->frameId = hdr.frameId;
            *hdr.param = (uintptr_t)obj;
            if (!live)
            {
                ITipCreateText(hdr.frameId, (const uint16_t*)createParam);
                break;
            }
            const UiTipSourceCreate* record = (const UiTipSourceCreate*)createParam;
            ASSERT_TEXT(record->factory, "createParam.factory");
            obj->source = record->factory(record);
            ITipCreateText(hdr.frameId, obj->source ? obj->source->GetText() : nullptr);
            // A factory may return null; the tip then stays open with an empty text and listens to
            // no game messages.
            if (!obj->source)
                break;
            TArray<uint32_t> msgIds{64};
            obj->source->GetMsgIds(&msgIds);
            // Registered on the tip's own frame, so these messages arrive in the default branch
            // below and reach the source there.
            for (uint32_t msgId : msgIds)
                FrameRegisterMsg(hdr.frameId, msgId);
            break;
        }
        case FRAME_MSG_DESTROY:
            if (obj)
            {
                // The source goes first, since it is reached through the object; clearing the slot
                // afterwards keeps later messages from using a deleted object.
                delete obj->source;
                delete obj;
                *hdr.param = 0;
            }
            break;
        case FRAME_MSG_MEASURE:
            ITipMeasure(hdr.frameId, (FrameMsgMeasure*)wparam);
            break;
        default:
            // The source is asked about each message without a case above. GetText runs again only
            // when it answers true, and the message still goes on to the default procedure.
            if (live && obj && obj->source && obj->source->OnFrameMsg(hdr, wparam, lparam))
                if (const unsigned text = FrameGetChild(hdr.frameId, UI_TIP_CHILD_TEXT))
                    CtlTextMlSetCodedText(text, obj->source->GetText());
            break;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

} // namespace

uintptr_t UiTipTextFrameProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return ITipProc(hdr, wparam, lparam, false);
}

uintptr_t UiTipSourceFrameProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return ITipProc(hdr, wparam, lparam, true);
}

// Measures the text itself, so it must end in a zero word. The size counts 16-bit words with the
// terminator: five words give (5 + 1) * 2 = 12 bytes.
void UiTipSetText(unsigned frameId, uint32_t styles, const uint16_t* codedText)
{
    ASSERT_TEXT(codedText, "codedText");
    unsigned words = 0;
    while (codedText[words])
        ++words;
    FrameSetTip(frameId, styles, UiTipTextFrameProc, (uintptr_t)codedText, (words + 1) * 2);
}
