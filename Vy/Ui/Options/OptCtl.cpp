// The pages' control making and reading.
#include "Vy/Ui/Options/OptLocal.h"

#include "Engine/Controls/CtlButton.h"
#include "Engine/Controls/CtlList.h"
#include "Engine/Controls/CtlSlider.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Frame/FrameText.h"
#include "Engine/Text/Text.h"
#include "Vy/Ui/Controls/UiCtl.h"

#include <algorithm>

// Creates the controls of the options pages and reads or sets them by parent frame and child code,
// so a page need not keep frame handles. Creation passes the caption or range along and returns
// the new frame, 0 on failure. The setters look the child up again and do nothing when it is
// missing, while the getters then answer false or 0. Drop lists are addressed by index or by the
// value stored with an item.
unsigned OptText(unsigned parent, uint32_t code, uint32_t textId, uint32_t styles, const char16_t* name)
{
    const unsigned text = FrameCreate(parent, styles, code, UiCtlTextFrameProc, 0, name);
    if (text && textId)
        CtlTextSetCodedText(text, TextEncodeString(textId));
    return text;
}

unsigned OptHeader(unsigned parent, uint32_t code, uint32_t textId, const char16_t* name)
{
    const unsigned text = OptText(parent, code, textId, 0, name);
    if (text)
        FrameSetTextStyle(text, OPT_HEADER_TEXT_STYLE);
    return text;
}

unsigned OptCheck(unsigned parent, uint32_t code, uint32_t textId, bool checked, const char16_t* name,
                  uint32_t styles)
{
    const CtlBtnCreateParam caption = {TextEncodeString(textId)};
    const unsigned box = FrameCreate(parent, styles | CTLBTN_STYLE_CHECKBOX, code, UiCtlBtnFrameProc,
                                     (uintptr_t)&caption, name);
    // The check mark is not part of the create parameters, so it is set by a message once the box
    // exists.
    if (box)
        FrameSendMsg(box, CTLBTN_MSG_SET_CHECKED, checked ? 1 : 0, 0);
    return box;
}

unsigned OptDrop(unsigned parent, uint32_t code, const char16_t* name)
{
    return FrameCreate(parent, 0, code, UiCtlDropListFrameProc, 0, name);
}

unsigned OptSlider(unsigned parent, uint32_t code, int32_t min, int32_t max, int32_t pos, const char16_t* name)
{
    const CtlSliderRange range = {min, max};
    const unsigned slider = FrameCreate(parent, 0, code, UiCtlSliderFrameProc, (uintptr_t)&range, name);
    // Goes through OptSetSlider so that the first position is clamped like later ones. It finds
    // the slider by its code, so a failed creation is simply skipped.
    OptSetSlider(parent, code, pos, min, max);
    return slider;
}

unsigned OptButton(unsigned parent, uint32_t code, uint32_t textId, uint32_t styles, const char16_t* name)
{
    const CtlBtnCreateParam caption = {TextEncodeString(textId)};
    return FrameCreate(parent, styles, code, UiCtlBtnFrameProc, (uintptr_t)&caption, name);
}

bool OptIsChecked(unsigned parent, uint32_t code)
{
    uint32_t checked = 0;
    if (const unsigned box = FrameGetChild(parent, code))
        FrameSendMsg(box, CTLBTN_MSG_GET_CHECKED, 0, (uintptr_t)&checked);
    return checked != 0;
}

void OptSetChecked(unsigned parent, uint32_t code, bool checked)
{
    if (const unsigned box = FrameGetChild(parent, code))
        FrameSendMsg(box, CTLBTN_MSG_SET_CHECKED, checked ? 1 : 0, 0);
}

void OptSetSlider(unsigned parent, uint32_t code, int32_t pos, int32_t min, int32_t max)
{
    // Stored values come from files and servers: shown within the slider's range.
    pos = pos < min ? min : pos > max ? max : pos;
    // The cast through intptr_t keeps the sign of a negative position when it widens to pointer
    // size. With a range of 0..100, a stored 130 arrives here as 100 and -5 as 0.
    if (const unsigned slider = FrameGetChild(parent, code))
        FrameSendMsg(slider, OPT_SLIDER_SET, (uintptr_t)(intptr_t)pos, 0);
}

// A missing slider reads as 0, which may lie outside the range the page uses.
int32_t OptGetSlider(unsigned parent, uint32_t code)
{
    int32_t pos = 0;
    if (const unsigned slider = FrameGetChild(parent, code))
        FrameSendMsg(slider, OPT_SLIDER_GET, (uintptr_t)&pos, 0);
    return pos;
}

void OptEnable(unsigned parent, uint32_t code, bool enable)
{
    if (const unsigned child = FrameGetChild(parent, code))
        FrameEnable(child, enable);
}

// Compares the full pointer-sized value and stops at the first match, so of two items with equal
// values the earlier is selected.
bool OptSelectValue(unsigned parent, uint32_t code, uintptr_t value)
{
    const unsigned list = FrameGetChild(parent, code);
    if (!list)
        return false;
    const uint32_t count = CtlDropListGetItemCount(list);
    for (uint32_t i = 0; i < count; ++i)
        if (CtlDropListGetItemValue(list, i) == value)
        {
            FrameSendMsg(list, 95, i, 0);
            return true;
        }
    return false;
}

// An index past the end is ignored and the present selection stays.
void OptSelectIndex(unsigned parent, uint32_t code, uint32_t index)
{
    const unsigned list = FrameGetChild(parent, code);
    if (list && index < CtlDropListGetItemCount(list))
        FrameSendMsg(list, 95, index, 0);
}

// The result 0 stands for no list, no selection or an item whose value is 0; a caller that stores
// 0 as a value cannot tell these apart.
uintptr_t OptSelectedValue(unsigned parent, uint32_t code)
{
    const unsigned list = FrameGetChild(parent, code);
    if (!list)
        return 0;
    const uint32_t index = CtlDropListGetSelection(list);
    return index == CTL_DROPLIST_INDEX_NULL ? 0 : CtlDropListGetItemValue(list, index);
}

// Missing children are skipped. Widths of 80 and 120 with a third child absent give 120, and no
// children at all give 0.
float OptWidest(unsigned parent, const uint32_t* codes, unsigned count)
{
    float widest = 0;
    for (unsigned i = 0; i < count; ++i)
        if (const unsigned child = FrameGetChild(parent, codes[i]))
            widest = std::max(widest, FrameMeasureUnbounded(child).x);
    return widest;
}
