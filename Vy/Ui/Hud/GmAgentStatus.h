// The agent status frame's rules as pure functions: the values a health or energy bar gets from
// an agent's stat record, the bar-only measure, the name's colour by the frame's flags, and the
// styles its bars and its name label take from the frame's styles.
//
// A stat record comes from the server: its fraction and cap are clamped into [0, 1] (a value
// that is not a number counts as 0) and a rate that is not finite gives no marks, so a bar never
// holds more than its cap or an undefined rounding. Pure; any thread.
#pragma once

#include "Base/Rtl/MathTypes.h"
#include "Base/Rtl/Types.h"

constexpr uint32_t GM_STATUS_BAR_SCALE = 2048;

enum : uint32_t
{
    GM_STATUS_FLAG_DEAD = 0x1,
    GM_STATUS_FLAG_DISABLED = 0x2,
    GM_STATUS_FLAG_MOUSE = 0x4,
    GM_STATUS_FLAG_NO_VIEW = 0x8,
    GM_STATUS_FLAG_TARGET = 0x10,
    GM_STATUS_STYLE_NO_DOT = 0x1000,   // and the name label without the level
    GM_STATUS_STYLE_BAR_ONLY = 0x2000, // and framed bars
    GM_STATUS_STYLE_HIGHLIGHT = 0x8000,
    GM_STATUS_STYLE_FULL_WITHOUT_DATA = 0x400000, // and the name label with player names
    GM_STATUS_STYLE_FAINT = 0x200000,   // faint bars and a faded name label
    GM_STATUS_STYLE_OPEN_X1 = 0x800000, // bars whose border is open at x1
    GM_STATUS_STYLE_OPEN_X0 = 0x1000000, // bars whose border is open at x0
};

// {fraction, maximum points, rate (fraction per second), cap fraction, view flags}.
struct GmStatRecord
{
    float fraction;
    uint32_t maximum;
    float rate;
    float cap;
    uint32_t viewFlags;
};

struct GmStatusBarValues
{
    uint32_t current; // of 2048
    uint32_t cap;     // of 2048
    int32_t marks;    // regeneration marks, signed
    bool hasText;
    uint32_t text; // the number shown, with hasText
};

// showValues: the frame's style 0x80000. scale 0: none. dead: the record's dead flag 0x10.
GmStatusBarValues GmStatusBarFromRecord(const GmStatRecord& record, bool showValues,
                                        float markDivisor, float minimumShown, float scale);
// The size a frame asks for: bar-only sizing with style 0x2000, else the width by 22; 12 more
// with both bars.
Vec2 GmStatusMeasure(float width, float height, uint32_t styles, bool bothBars);
uint32_t GmStatusNameColour(uint32_t flags, uint32_t styles);
// The styles of the frame's health and energy bars (progress controls) and of its name label.
uint32_t GmStatusBarStyles(uint32_t styles);
uint32_t GmStatusNameStyles(uint32_t styles);
