// The senders of control messages: one per shape and number, without checks.
#include "Engine/Controls/Ctl.h"

namespace
{

// Each sender below ends here, directly or through IGet or ISendPair, so a change to this call
// reaches them all. The result is the frame's own answer, handed back untouched.
uintptr_t ISend(unsigned frameId, uint32_t msgId, uintptr_t wparam, uintptr_t lparam)
{
    return FrameSendMsg(frameId, msgId, wparam, lparam);
}

// The control writes the word through lparam; `preset` starts it where a caller relies on it.
uint32_t IGet(unsigned frameId, uint32_t msgId, uintptr_t wparam, uint32_t preset = 0)
{
    // A frame that writes nothing leaves the preset as the answer, so a caller cannot tell a
    // default 0 from a written 0.
    uint32_t word = preset;
    // The return value is dropped; only what was written through lparam counts. The receiver has
    // room for exactly 32 bits here and must not keep the address, which dies with this call.
    ISend(frameId, msgId, wparam, (uintptr_t)&word);
    return word;
}

// Packs two values behind one wparam. The pair lives on this stack frame, so a receiver that needs
// the values later has to copy them before it returns.
uintptr_t ISendPair(unsigned frameId, uint32_t msgId, uintptr_t first, uintptr_t second)
{
    CtlMsgPair pair = {first, second};
    return ISend(frameId, msgId, (uintptr_t)&pair, 0);
}

} // namespace

uintptr_t CtlSendMsg84(unsigned frameId) { return ISend(frameId, 84, 0, 0); }
uintptr_t CtlSendMsg84Out(unsigned frameId, void* out) { return ISend(frameId, 84, 0, (uintptr_t)out); }
uint32_t CtlGetMsg84(unsigned frameId) { return IGet(frameId, 84, 0); }
// Spells out the preset that IGet defaults to, so it gives the same result as CtlGetMsg84.
uint32_t CtlGetMsg84OrZero(unsigned frameId) { return IGet(frameId, 84, 0, 0); }
// Takes the answer from the return value, cut to 32 bits, with lparam null. It suits a control
// that returns its word, where CtlGetMsg84 suits one that writes it.
uint32_t CtlGetMsg84Value(unsigned frameId) { return (uint32_t)ISend(frameId, 84, 0, 0); }
uintptr_t CtlSendMsg85(unsigned frameId, uintptr_t value) { return ISend(frameId, 85, value, 0); }
uint32_t CtlGetMsg85(unsigned frameId) { return IGet(frameId, 85, 0); }
// CtlSlider writes its integer through wparam for this number, so for a slider `value` has to be
// the address of an int32_t.
uintptr_t CtlSendMsg86(unsigned frameId, uintptr_t value) { return ISend(frameId, 86, value, 0); }
uintptr_t CtlSendMsg86NoArg(unsigned frameId) { return ISend(frameId, 86, 0, 0); }
uint32_t CtlGetMsg86(unsigned frameId) { return IGet(frameId, 86, 0); }
uint32_t CtlGetMsg86OrZero(unsigned frameId) { return IGet(frameId, 86, 0, 0); }
uintptr_t CtlSendMsg87(unsigned frameId, uintptr_t value) { return ISend(frameId, 87, value, 0); }
uintptr_t CtlSendMsg87NoArg(unsigned frameId) { return ISend(frameId, 87, 0, 0); }
// This shape matches how CtlSlider answers 87: it writes a whole CtlSliderMetrics through lparam
// and asserts that the address is not null.
uintptr_t CtlSendMsg87Out(unsigned frameId, void* out) { return ISend(frameId, 87, 0, (uintptr_t)out); }
uintptr_t CtlSendMsg87Pair(unsigned frameId, const void* pointer, uintptr_t count)
{
    return ISendPair(frameId, 87, (uintptr_t)pointer, count);
}
uint32_t CtlGetMsg87(unsigned frameId) { return IGet(frameId, 87, 0); }
uintptr_t CtlSendMsg88(unsigned frameId, uintptr_t value) { return ISend(frameId, 88, value, 0); }
// The value travels in wparam as an input while the answer comes back through lparam, so both
// directions are used in one send.
uint32_t CtlGetMsg88(unsigned frameId, uintptr_t value) { return IGet(frameId, 88, value); }
uint32_t CtlGetMsg88NoArg(unsigned frameId) { return IGet(frameId, 88, 0); }
uintptr_t CtlSendMsg89(unsigned frameId, uintptr_t value) { return ISend(frameId, 89, value, 0); }
uintptr_t CtlSendMsg90(unsigned frameId, uintptr_t value) { return ISend(frameId, 90, value, 0); }
uint32_t CtlGetMsg90(unsigned frameId) { return IGet(frameId, 90, 0); }
uintptr_t CtlSendMsg91(unsigned frameId, uintptr_t value) { return ISend(frameId, 91, value, 0); }
uintptr_t CtlSendMsg91Pair(unsigned frameId, uintptr_t first, uintptr_t second)
{
    return ISendPair(frameId, 91, first, second);
}
uint32_t CtlGetMsg91(unsigned frameId) { return IGet(frameId, 91, 0); }
uintptr_t CtlSendMsg92(unsigned frameId, uintptr_t value) { return ISend(frameId, 92, value, 0); }
uint32_t CtlGetMsg92(unsigned frameId, uintptr_t value) { return IGet(frameId, 92, value); }
uintptr_t CtlSendMsg93(unsigned frameId, uintptr_t value) { return ISend(frameId, 93, value, 0); }
uintptr_t CtlSendMsg94(unsigned frameId, uintptr_t value) { return ISend(frameId, 94, value, 0); }
uintptr_t CtlSendMsg94NoArg(unsigned frameId) { return ISend(frameId, 94, 0, 0); }
uintptr_t CtlSendMsg94ByRef(unsigned frameId, const float* value)
{
    return ISend(frameId, 94, (uintptr_t)value, 0);
}
uintptr_t CtlSendMsg95(unsigned frameId, uintptr_t value) { return ISend(frameId, 95, value, 0); }
uintptr_t CtlSendMsg96(unsigned frameId, uintptr_t value) { return ISend(frameId, 96, value, 0); }
uintptr_t CtlSendMsg97(unsigned frameId, uintptr_t value) { return ISend(frameId, 97, value, 0); }
uintptr_t CtlSendMsg98(unsigned frameId, uintptr_t value) { return ISend(frameId, 98, value, 0); }
uintptr_t CtlSendMsg100(unsigned frameId) { return ISend(frameId, 100, 0, 0); }
uintptr_t CtlSendMsg102(unsigned frameId, uintptr_t value) { return ISend(frameId, 102, value, 0); }

uint32_t CtlViewGetHeaderFrame(unsigned frameId)
{
    return IGet(frameId, CTL_VIEW_MSG_HEADER_FRAME, 0);
}
// The [4] is only a hint, since the parameter is a plain pointer: the caller must supply the four
// words. Nothing is preset here, so they keep their old contents if no one writes them.
uintptr_t CtlViewGetScrollBar2Data(unsigned frameId, uint32_t record[4])
{
    return ISend(frameId, CTL_VIEW_MSG_SCROLL_BAR2, 0, (uintptr_t)record);
}
uint32_t CtlViewGetPageFrame(unsigned frameId)
{
    return IGet(frameId, CTL_VIEW_MSG_PAGE_FRAME, 0);
}
uintptr_t CtlViewGetScrollBar3Data(unsigned frameId, uint32_t record[4])
{
    return ISend(frameId, CTL_VIEW_MSG_SCROLL_BAR3, 0, (uintptr_t)record);
}
