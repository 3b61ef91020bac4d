// What the stylist and the mercenary roster share (this folder only): the model panels (icons and
// previews) with the doll's messages, the fade-in of their models, and a row of model icons.
#pragma once

#include "Engine/Controls/CtlInstance.h"
#include "Engine/Frame/Frame.h"

#include <initializer_list>

template <typename T> class TArray;

// The doll's messages (pointer-sized wparam; arrays point at uint32_t words).
enum : uint32_t
{
    GM_DOLL_MSG_LOOK = 85,       // the appearance word
    GM_DOLL_MSG_BACKGROUND = 86, // -> {colour, flag}
    GM_DOLL_MSG_CLEAR = 88,      // no composite
    GM_DOLL_MSG_EQUIP = 90,      // -> {item or 0, equipment slot, colour code}
    GM_DOLL_MSG_CAMERA = 91,     // -> three words
    GM_DOLL_MSG_OPACITY = 92,    // -> float
    GM_DOLL_MSG_VIEW = 96,       // -> two words
    GM_DOLL_MSG_MODEL = 97,      // -> {model, slot, colour}
    GM_DOLL_MSG_SELECTED = 101,  // the flag
};
constexpr uint32_t GM_ICON_COLOR = 0xFF100060, GM_ICON_COLOR_SELECTED = 0xFFF0D050, GM_PREVIEW_COLOR = 0xFF808080;
constexpr float GM_ICON_SIZE = 84;
constexpr uint32_t GM_ICON_FRAME_ART = 144524, GM_ICON_FRAME_ART_SELECTED = 257163; // 32 x 32 nine-grids
constexpr uint32_t GM_ICON_MSG_SELECT = 98;   // to an icon: the flag
constexpr uint32_t GM_ICON_NOTIFY_CLICK = 9;  // an icon to its row, the row to its window {index}
constexpr uint32_t GM_ROW_NOTIFY_PICK = 9;
constexpr uint32_t GM_LOOK_SOUND_APPLIED = 144759; // a paid look change sent (style or dye)

// The player's current appearance word (its composite summary's).
uint32_t GmPlayerAppearance();

void GmDollSend(unsigned frame, uint32_t msg, std::initializer_list<uint32_t> words);
void GmDollSendOpacity(unsigned frame, float opacity);

// The player's shown equipment to a doll (message 90 for each slot from `first` to 8 but `skip`);
// slots 7 and 8 only while the display flags have the given bits.
void GmDollShowEquipment(unsigned frame, unsigned first, unsigned skip, uint32_t slot7Flag, uint32_t slot8Flag);

// A model icon (create parameter: its index): the doll over a coloured square, the icon's frame art
// over both (the selected frame 4 wider on every side); a left click tells the list; 84 x 84.
uintptr_t GmModelIconProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
// A preview panel's base: the panel background and the doll, mouse flags 9, grey background.
void GmModelPreviewAttach(unsigned frame);

// The icons one after another along the top edge, each at its measured size; the measure is the
// sum of their widths by the tallest.
void IconRowLayout(const TArray<unsigned>& items, const FrameMsgLayout& layout);
void IconRowMeasure(const TArray<unsigned>& items, FrameMsgMeasure* measure);

// A fade from 0 to 1 over a second, a step every 1/60 s on the frame's timer 0.
class CGmFade
{
public:
    void Start(unsigned frame);
    // The opacity after a timer message; sets the timer again while the fade runs.
    float Tick(unsigned frame, const FrameMsgTimer& timer);
    float Opacity() const { return m_start + (m_end - m_start) * (m_duration > 0 ? m_time / m_duration : 1); }

private:
    float m_duration = 0, m_time = 0, m_start = 0, m_end = 1;
};

// A row of model icons with one selected: child 0 "Icons" a scrolling view (its bar along the
// bottom) whose page is a frame list laid out by IconRowLayout.
class CGmIconRow
{
public:
    // `zoom`: the doll's zoom preset each icon takes (its input: no rotation, no cursor).
    void Create(unsigned frame, const char16_t* form, uint32_t zoom);
    // Makes icons 0 to count - 1 when the count changed.
    void SetCount(unsigned frame, unsigned count);
    unsigned Count() const { return m_count; }
    void Select(unsigned frame, int32_t index);
    int32_t Selected() const { return m_selected; }
    unsigned Icon(unsigned frame, uint32_t index) const;
    // Scrolls the view so that the selected icon's left edge comes into view (at the view's first
    // layout when it has none yet).
    void ScrollToSelected(unsigned frame);
    // The row's own frame messages: the fade's step (each icon's opacity; 0 for the icons
    // `shown` leaves out) and an icon's click, told to the row's parent as GM_ROW_NOTIFY_PICK.
    // True when the message needs no more handling.
    bool OnRowMessage(unsigned frame, const FrameMsgHdr& hdr, uintptr_t wparam, bool (*shown)(uint32_t index) = nullptr);

    CGmFade m_fade;

private:
    void Mark(unsigned frame, bool selected) const;
    bool Clicked(const FrameNotifyMsg& n, uint32_t* index) const;
    void ApplyScroll(unsigned frame);
    static unsigned List(unsigned frame);

    unsigned m_count = 0;
    int32_t m_selected = -1;
    uint32_t m_zoom = 0;
    bool m_scrollPending = false;
};
