// Frame text: fonts and text styles, and the layout of text into lines inside a frame's rect.
//
// Fonts. A text style (a small integer) names a face, effect flags, a colour and an optional
// name. A face becomes a font of the graphics core through the registered font data, a table by
// font set, size step and face whose records name the range files serving each character range.
// The interface registers every font and style once at start-up; the frame system picks the font
// set (by language), adds three size steps (the interface size, the text size and one derived
// from the display's DPI), creates fonts on first use of a face and keeps them in a cache by face
// until the selection changes. Missing data is never an error: no font data at all gives the
// built-in font at 14 pixels, a face beyond or between the registered ones falls back to the
// nearest lower one, a size step beyond the last enlarges the last step's fonts by 15 % per
// missing step, an unregistered style is opaque white on face 0. Registering a face twice with
// files, a zero height or a style with zero alpha is misuse (assertion).
//
// Layout. A run of UTF-16 text is broken into lines that fit the rect's width (breaks at spaces
// between letters, anywhere between CJK characters except next to the kinsoku characters, at
// newlines; a word wider than the line is cut), the lines are stacked from the rect's top (y1)
// down with a pitch of one line height plus 2 units, aligned, and every line is snapped to the
// screen pixel grid. Drawing makes one text model per line and adds it to a content layer of the
// frame (FrameContent.h); that is valid only while the frame paints that layer. Layout keeps no
// state between calls; a pen record lets several runs of different styles continue one
// paragraph. Layout allocates nothing: lines are kept on the stack (at most 1000).
//
// Coded text is decoded for a frame asynchronously through the text system; the frame receives
// FRAME_MSG_TEXT_DECODED {key, text}. A second request with the same frame and key replaces the
// first, and destroying the frame cancels its requests.
//
// Frame-system thread only; nothing is locked.
#pragma once

#include "Engine/Frame/Frame.h"

// ---- Fonts and styles -------------------------------------------------------------------------

constexpr int32_t FRAME_TEXT_STYLE_DEFAULT = -1; // the frame's own style

struct FrameFontExtents
{
    int32_t x; // cell width, pixels
    int32_t y; // line height, pixels; never 0
};

// Characters first..last (inclusive) of one font file.
struct FrameFontRange
{
    uint32_t first;
    uint32_t last;
};

struct FrameTextStyleData
{
    uint32_t face;
    uint32_t flags;          // effect flags ORed into the text flags
    uint32_t color;          // ARGB
    const char16_t* name;    // kept alive by the caller; may be null
};

// filenames and charRange hold fileCount entries; a null name keeps its place (its range is not
// served). fileCount 0: the graphics core's built-in font at this height.
void FrameFontRegister(uint32_t fontSet, uint32_t sizeStep, uint32_t face, uint32_t flags,
                       const FrameFontExtents* extents, uint32_t fileCount,
                       const char16_t* const* filenames, const FrameFontRange* charRange,
                       int32_t offset);
// Every output may be null. The font is a new reference the caller closes; the line height and
// offset are frame units (the offset on a whole screen pixel).
void FrameFontGet(uint32_t face, HGrFont* font, float* lineHeight, uint32_t* flags, float* offset);
void FrameFontFlushCache();
void FrameFontSelectSet(uint32_t fontSet);        // always flushes
void FrameFontSetUiStep(int32_t step);            // always flushes
void FrameFontSetTextStep(int32_t step);          // flushes when it changes
void FrameFontSetDpiScale(float scale);           // flushes when the chosen step changes
// The interface size factor of the interface and DPI steps (the text step is not in it).
float FrameFontGetSizeFactor();
// Forgets the registered fonts and styles and the selection.
void FrameFontShutdown();
// Tests: no font data, no styles, the start selection.
void FrameFontResetForTests();

void FrameTextStyleRegister(uint32_t style, uint32_t face, uint32_t flags, const uint32_t* color,
                            const char16_t* name);
// Never null: beyond the registered styles, the last one.
const FrameTextStyleData* FrameTextStyleGet(uint32_t style);
// The first style named so ignoring case, or -1.
int32_t FrameTextStyleFind(const char16_t* name);
// Sends FRAME_MSG_TEXT_STYLE to the frame; its children keep their styles.
void FrameSetTextStyle(unsigned frameId, int32_t style);
// Line heights in frame units.
float FrameGetTextHeight(unsigned frameId);
float FrameTextStyleGetHeight(int32_t style);

// ---- Layout -----------------------------------------------------------------------------------

constexpr uint32_t FRAME_TEXT_CENTER = 0x01;
constexpr uint32_t FRAME_TEXT_RIGHT = 0x02;  // wins over CENTER
constexpr uint32_t FRAME_TEXT_VCENTER = 0x04;
constexpr uint32_t FRAME_TEXT_BOTTOM = 0x08; // wins over VCENTER
constexpr uint32_t FRAME_TEXT_SINGLE_LINE = 0x10;

constexpr uint32_t FRAME_TEXT_PARAM_BOUNDS = 0x1;
constexpr uint32_t FRAME_TEXT_PARAM_CHARS = 0x2;
constexpr uint32_t FRAME_TEXT_PARAM_LINES = 0x4;
constexpr uint32_t FRAME_TEXT_PARAM_PEN = 0x8;
constexpr uint32_t FRAME_TEXT_PARAM_HEIGHT = 0x10;

constexpr unsigned FRAME_TEXT_MAX_LINES = 1000;

struct FrameTextLine
{
    const char16_t* start;
    uint32_t drawn;    // characters drawn
    uint32_t consumed; // drawn, plus the break character and trimmed spaces
    Rect rect;         // pixel-snapped
};

// Optional in/out record of a layout; each member is used only with its flag.
struct FrameTextParams
{
    uint32_t flags;
    Rect* bounds;                   // out: union of the line rects (inverted when none)
    uint32_t* chars;                // out: characters consumed
    TArray<FrameTextLine>* lineData; // out: one entry appended per line
    Vec2* pen; // in: x indent of the first line, y lowering of the top; out: end of the last line
    float height; // in: the line height (frame units, above 0) the style's font is drawn at
};

// The text's rect in the frame's client coordinates; colour alpha 0 means the style's colour.
// Models: when given, the new models are appended there and the content takes references of its
// own; the caller closes the ones in its array.
void FrameDrawText(unsigned frameId, const char16_t* text, unsigned count, const Rect& rect,
                   uint32_t layoutFlags, int32_t style, uint32_t fontFlags, uint32_t color,
                   FrameTextParams* params, TArray<HGrModel>* models, unsigned layer);

struct FrameTextRec
{
    const char16_t* text;
    unsigned count;
    Rect rect;
    uint32_t layoutFlags;
    uint32_t fontFlags;
    uint32_t unused;
    FrameTextParams* params;
    TArray<HGrModel>* models;
};
// FrameDrawText with the frame's style and colour into content layer 6.
void FrameDrawTextRec(unsigned frameId, const FrameTextRec& rec);
// Lays out and makes models only into the caller's array (params or models required).
void FrameLayoutText(unsigned frameId, const char16_t* text, unsigned count, const Rect& rect,
                     uint32_t layoutFlags, int32_t style, uint32_t fontFlags, uint32_t color,
                     FrameTextParams* params, TArray<HGrModel>* models);
// The size of the union of the line rects; (0, 0) when nothing was laid out.
Vec2 FrameMeasureText(unsigned frameId, const char16_t* text, unsigned count, const Rect& rect,
                      uint32_t layoutFlags, int32_t style, uint32_t fontFlags,
                      const FrameTextParams* params);

// The break rules, for tests and the controls' own editing: true when a line may begin at `at`
// (a text starting at `lineStart`).
bool FrameTextCanBreak(const char16_t* at, const char16_t* lineStart);
bool FrameTextIsCjk(char16_t ch);

// ---- Coded text -------------------------------------------------------------------------------

struct FrameMsgTextDecoded
{
    uint32_t key;
    const char16_t* text; // valid during the message
};

// Starts decoding; the frame receives FRAME_MSG_TEXT_DECODED, possibly before this returns.
void FrameDecodeCodedText(unsigned frameId, const uint16_t* string, uint32_t key);
