// The marked-up text's inside: its style state, tag parameters, the parser of tag values and the
// layout walk, which draws, measures, makes children and lists anchors through one walker.
#pragma once

#include "Engine/Controls/CtlTextMl.h"

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Handles.h"
#include "Engine/Frame/FrameText.h"

struct CtlTextMlState
{
    uint32_t anchorId = 0; // -1 (0xFFFFFFFF) for an anchor without a value
    uint32_t anchorColor = 0xFF64BEEB;
    uint32_t anchorEffects = 0x100;
    uint32_t anchorHoverColor = 0xFF78D2FF;
    uint32_t textColor = 0; // 0: the text style's colour
    uint32_t textEffects = 0;
    int32_t textStyle = -1; // -1: the frame's
    uint32_t inAnchor = 0;
    uint32_t indentLevel = 0;
    char16_t anchorText[CTLTEXTML_TEXT_CHARS] = {};
};

enum : uint32_t
{
    CTLTEXTML_PARAM_HALIGN = 0,
    CTLTEXTML_PARAM_ART_SIZE = 1,
    CTLTEXTML_PARAM_CONSUME_V = 2,
    CTLTEXTML_PARAM_FILE_ID = 3,
    CTLTEXTML_PARAM_COLOR = 4,
    CTLTEXTML_PARAM_SIZE = 5,
    CTLTEXTML_PARAM_HOVER_COLOR = 6,
    CTLTEXTML_PARAM_TEXT_FLOW = 7,
    CTLTEXTML_PARAM_VIEW_POS = 8,
    CTLTEXTML_PARAM_VIEW_SIZE = 9,
    CTLTEXTML_PARAM_VALUE = 10,
    CTLTEXTML_PARAM_TEXT = 11,
    CTLTEXTML_PARAMS = 12,
};

enum : uint32_t
{
    CTLTEXTML_ALIGN_CENTER = 1,
    CTLTEXTML_ALIGN_LEFT = 2,
    CTLTEXTML_ALIGN_RIGHT = 3,
};

struct CtlTextMlTagParams
{
    uint32_t flags = 0; // bit n: parameter n was given
    Vec2 artSize = {0, 0};
    uint32_t halign = 0;
    uint32_t consumeV = 0;
    uint32_t fileId = 0;
    uint32_t textFlow = 0;
    uint32_t color = 0;
    Vec2 size = {0, 0};
    uint32_t hoverColor = 0;
    Vec2 viewPos = {0, 0};
    Vec2 viewSize = {0, 0};
    uint32_t value = 0;
    char16_t text[CTLTEXTML_TEXT_CHARS] = {};

    bool Has(uint32_t param) const { return (flags >> param) & 1; }
};

enum : int32_t
{
    CTLTEXTML_TAG_BRX,
    CTLTEXTML_TAG_BR,
    CTLTEXTML_TAG_B,
    CTLTEXTML_TAG_P,
    CTLTEXTML_TAG_IMG,
    CTLTEXTML_TAG_QUOTE,
    CTLTEXTML_TAG_A,
    CTLTEXTML_TAG_C,
    CTLTEXTML_TAG_FONT,
    CTLTEXTML_TAG_INDENT,
    CTLTEXTML_TAG_LI,
    CTLTEXTML_TAG_U,
    CTLTEXTML_TAG_S,
    // Closing tags: the opening tag's id + CTLTEXTML_TAG_CLOSE.
    CTLTEXTML_TAG_CLOSE = 32,
};

constexpr unsigned CTLTEXTML_MAX_OPEN_TAGS = 64;

// (-, CtlTextMlState*): the base values set by messages 89 to 92 and 94, for the control's own
// tests and those of the controls built on it.
constexpr uint32_t CTLTEXTML_MSG_GET_BASE = 95;

// ---- Parsing (CtlTextMlParse.cpp) --------------------------------------------------------------

// The keyword tables (start-up and shutdown).
void CtlTextMlTablesInit();
void CtlTextMlTablesRelease();

// Logs a markup error once formatted (1024 characters), cut just after its first ">".
void CtlTextMlReportError(const char16_t* format, ...);

// Each reads at *cursor (never past the text's terminator), moves it past what it read and
// answers whether the value was good; errors are logged when `report` is set.
bool CtlTextMlParseUnsigned(const char16_t** cursor, uint32_t* value, bool separators, bool report);
bool CtlTextMlParseCoordinate(const char16_t** cursor, Vec2* value, bool report);
// The parameters after a tag name, up to and past its ">" (or to the end).
void CtlTextMlParseSeries(const char16_t** cursor, const char16_t* tagStart,
                          CtlTextMlTagParams* params, bool report);
// A tag keyword at *cursor ("<b", "</font"...): 1 and its id, the cursor past it; else 0.
int CtlTextMlMatchTag(const char16_t** cursor, int32_t* tag);

// ---- The walk (CtlTextMlWalk.cpp) ---------------------------------------------------------------

// One run of text of one state to lay out from the pen.
struct CtlTextMlRun
{
    const char16_t* text;
    unsigned count;
    Rect rect; // zone edges, the line's top, a bottom whole line advances down
    Vec2 pen;  // from the rect's left edge and top
    const CtlTextMlState* state;
    uint32_t format;         // FRAME_TEXT_SINGLE_LINE without wrapping
    uint32_t anchorInstance; // counts "<a" tags: runs of one anchor share it
};

struct CtlTextMlPlaced
{
    unsigned chars; // characters consumed
    Vec2 pen;       // where the next run goes on
    Rect bounds;    // of what was placed (inverted when nothing)
};

struct CtlTextMlImage
{
    Rect rect;
    HGrMaterial material;
    Vec2 uvExtent;
    Vec2 uvOrigin;
    Vec2 size;
    bool inAnchor;
    uint32_t anchorId;
};

class CtlTextMlWalker
{
public:
    virtual ~CtlTextMlWalker() = default;
    // Lays the run out (every walker but the anchor collector places text the same way).
    virtual CtlTextMlPlaced Run(const CtlTextMlRun& run) = 0;
    // Images and bullets: called only by walks that make children.
    virtual void Image(const CtlTextMlImage&) {}
    virtual bool MakesChildren() const { return false; }
    virtual bool SkipsAnchors() const { return false; }
};

// What a walk reads of the control besides the text.
struct CtlTextMlWalkSource
{
    unsigned frameId;
    const CtlTextMlState* base;
    const TArray<HGrMaterial>* images;
    // Materials of "fileId=" images, made once per file id and owned by the control.
    TArray<uint32_t>* fileIds;
    TArray<HGrMaterial>* fileMaterials;
    bool noWrap;
    bool report; // log markup errors
};

// The layout walk over a decoded string inside the rect; the bounds of everything placed.
Rect CtlTextMlMarkup(const CtlTextMlWalkSource& source, const char16_t* text, const Rect& rect,
                     CtlTextMlWalker* walker);

// The bullet of "<li": its material (null without one) and its geometry.
HGrMaterial CtlTextMlBulletGet(Vec2* artSize, Vec2* viewPos, Vec2* size, Vec2* offset);

// The standard run placement: lays the run out with the frame system's text (drawn into layer 6
// when `draw`), the placed lines appended to `lines` when given.
CtlTextMlPlaced CtlTextMlPlaceRun(unsigned frameId, const CtlTextMlRun& run, bool draw,
                                  TArray<FrameTextLine>* lines);
