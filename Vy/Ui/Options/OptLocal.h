// The pages' shared making of labels, check boxes, drop lists and sliders in the game's skins,
// and the deferred re-layout every page uses when a child asks to be laid out again.
#pragma once

#include "Engine/Controls/CtlInstance.h"
#include "Engine/Frame/Frame.h"

#include "Base/Rtl/Types.h"

enum : uint32_t
{
    OPT_LABEL_COLOR = 0xFFFFEAB8,
    OPT_HEADER_TEXT_STYLE = 8,
    OPT_NOTIFY_RELAYOUT = 4,
    OPT_NOTIFY_SELECT = 7,    // drop lists: the selection changed (wparam the index)
    OPT_NOTIFY_CHECKED = 8,   // check boxes; sliders: moved while dragging
    OPT_NOTIFY_UNCHECKED = 9, // check boxes; sliders: released
    OPT_SLIDER_SET = 85,
    OPT_SLIDER_GET = 86,
};

unsigned OptText(unsigned parent, uint32_t code, uint32_t textId, uint32_t styles, const char16_t* name);
unsigned OptHeader(unsigned parent, uint32_t code, uint32_t textId, const char16_t* name);
unsigned OptCheck(unsigned parent, uint32_t code, uint32_t textId, bool checked, const char16_t* name,
                  uint32_t styles = 0x10000);
unsigned OptDrop(unsigned parent, uint32_t code, const char16_t* name);
unsigned OptSlider(unsigned parent, uint32_t code, int32_t min, int32_t max, int32_t pos, const char16_t* name);
unsigned OptButton(unsigned parent, uint32_t code, uint32_t textId, uint32_t styles, const char16_t* name);

bool OptIsChecked(unsigned parent, uint32_t code);
void OptSetChecked(unsigned parent, uint32_t code, bool checked);
// The position clamped to the slider's range.
void OptSetSlider(unsigned parent, uint32_t code, int32_t pos, int32_t min, int32_t max);
int32_t OptGetSlider(unsigned parent, uint32_t code);
void OptEnable(unsigned parent, uint32_t code, bool enable);
// Selects the first item whose value is `value`; false (selection kept) when there is none.
bool OptSelectValue(unsigned parent, uint32_t code, uintptr_t value);
void OptSelectIndex(unsigned parent, uint32_t code, uint32_t index);
uintptr_t OptSelectedValue(unsigned parent, uint32_t code);
// The widest unbounded width of the children.
float OptWidest(unsigned parent, const uint32_t* codes, unsigned count);

// A page with the deferred re-layout of its children's notification 4: the layout is rebuilt
// once, by a timer of no delay, however many children ask in one frame.
template <typename T> class COptPage : public CtlInstance<T>
{
public:
    void RequestRelayout()
    {
        if (m_relayoutPending)
            return;
        m_relayoutPending = 1;
        FrameSetTimer(this->m_frameId, 0, 0);
    }
    void Relayout()
    {
        m_relayoutPending = 0;
        this->m_layout.Reset();
        this->SetupLayout(&this->m_layout);
        FrameRequestLayout(this->m_frameId);
        FrameRequestParentLayout(this->m_frameId);
    }
    uint32_t m_relayoutPending = 0;
};
