// The chat window's reference scene: the HUD's chat expanded (the log with its scroll bar, the
// filter boxes, the tab strip, the message line and the state button) with three short lines of
// one channel in the log, its texts in the block font of 5 x 24. The window test draws it through
// the chat window (the frame system, the kit's controls, the graphics core, the OpenGL ES 3 back
// end); the reference program draws the same art and texts with raw OpenGL ES from the window's
// form and the controls' published rules. Coordinates are window pixels, y up, one frame unit a
// pixel. Header-only, standard C++ alone.
#pragma once

#include <cstdint>

namespace chatscene
{

constexpr unsigned WIDTH = 1024, HEIGHT = 768;
constexpr uint32_t CLEAR = 0xFF202830;

// The window at the size its form is drawn for.
constexpr float CHAT_X = 64, CHAT_Y = 96, CHAT_WIDTH = 440, CHAT_HEIGHT = 280;

// The tabs' captions (the chat's text ids, in the order the strip adds them) and the filters'.
struct Caption
{
    uint32_t text;
    const char16_t* caption;
};
constexpr Caption TABS[6] = {{722, u"All"}, {723, u"Guild"}, {725, u"Team"},
                             {726, u"Trade"}, {16194, u"Ally"}, {727, u"Tell"}};
constexpr Caption FILTERS[6] = {{718, u"A"}, {717, u"G"}, {720, u"T"}, {721, u"R"}, {27504, u"L"}, {716, u"E"}};

// The lines: channel 3's, the literal text of string LINE_TEXT each.
constexpr uint32_t LINE_TEXT = 2;
constexpr const char16_t* LINE_FORMAT = u"%str1%";
constexpr uint32_t COMM_TYPE = 3;
constexpr uint32_t LINE_COLOUR = 0xFFFFFFFF;
constexpr const char16_t* LINES[3] = {u"Hi", u"Meet at the gate", u"Ready"}; // oldest first

// Spots the test probes against the golden, where a fault moves fewer pixels than the allowance:
// the lines' texts start at LINE_X, the newest one's bottom at LOG_Y with the older ones LINE_PITCH
// above; the tabs' row starts at TAB_X with its captions' middle at TAB_MID_Y; the filter boxes
// share FILTERS_WIDTH from FILTERS_X, each box's mark FILTER_MARK_X in, its caption's first glyph
// FILTER_TEXT_X in, both across FILTER_MID_Y.
constexpr float LINE_X = 102, LOG_Y = 158, LINE_PITCH = 26;
constexpr float TAB_X = 122, TAB_MID_Y = 367;
constexpr float FILTERS_X = 70, FILTERS_WIDTH = 428, FILTER_MARK_X = 4, FILTER_TEXT_X = 27, FILTER_MID_Y = 135;

} // namespace chatscene
