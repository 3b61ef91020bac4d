// Marked-up text: a coded string (decoded asynchronously, and again when the language changes)
// carrying a small markup language, laid out in the control's own frame. Plain runs are drawn
// into content layer 6; images and list bullets become image controls (child code 0, or 1 inside
// an anchor) and the pieces of anchors (links) text buttons (child code 2), made again on every
// layout. Markup errors are logged once per decoded text, at severity Error, and skipped: the
// text always goes on.
//
// Tags (case-insensitive; a tag ends at the next ">", parameters are separated by blanks):
//   <br  <brx  <p          line breaks of 1, 1.5 and 2 line heights
//   <img=N ...             an image of the list given with message 97, or fileId=<archive id>;
//                          size=(w,h) required; artSize=, viewPos=, viewSize=, halign=left|
//                          center|right (left and right float beside the text; textFlow=0 keeps
//                          the text narrowed), consumeV=1 continues the text below the image
//   <quote=N               the next N characters (without a value, the rest) are plain text
//   <a=id color= hoverColor= text=> ... </a    an anchor
//   <b> </b  <u> </u  <s> </s                bold, underline, strike-out
//   <c=colour> </c  <font=$Style> </font     colour and text style
//   <indent> </indent  <li size=(w,h)> </li  indentation, list items with a bullet
// Numbers are decimal, 0x hexadecimal, #RRGGBB colours, @Name colours and $Name text styles.
// At most 64 tags are open at once; deeper ones are logged and ignored.
//
// Create parameter: a CtlTextMlCreateParam or null. Messages (wparam, lparam):
//   84 with the filter flag: decode again        85, 86 (CtlTextMlAnchorQuery*, char16_t*) the
//   shown text / the "text=" of an anchor, cut to the capacity with its terminator
//   87, 88 (-, TArray<char16_t>*) the decoded / the coded string
//   89 anchor colour, 90 anchor effects, 91 anchor hover colour, 92 text colour, 94 text effects
//   (the base values), 93 the filter flag, 96 (coded string), 97 (CtlTextMlImagesMsg*), 98
//   (decoded string) a decode of the coded string held, made by the caller, taken as the
//   control's own would be (notifications included): 1 when taken, 0 for a plain or empty text
//   or while a decode of the control's own is on its way
// Notifications: 7 after a decode with CTLTEXTML_STYLE_COLLECT_ANCHORS (wparam the
// CtlTextMlAnchorList*), 8 an anchor was clicked (wparam its id, lparam the piece's lparam), 9
// after a decode with the filter flag (lparam the TArray<char16_t>* of the decoded text, which
// the parent may rewrite), 10 after a decode (wparam the decode's key).
//
// A measure is kept for the rest of the layout pass it was made in (FrameGetLayoutPass), so the
// lists around the control walk its text once per width and pass.
//
// Interface thread only; one layout walk at a time. Misuse asserts; bad markup never does.
#pragma once

#include "Engine/Controls/Ctl.h"

#include "Base/Rtl/Array.h"
#include "Base/Rtl/MathTypes.h"

constexpr uint32_t CTLTEXTML_STYLE_NO_WRAP = 0x2000;
constexpr uint32_t CTLTEXTML_STYLE_COLLECT_ANCHORS = 0x4000; // anchors are listed, not shown
constexpr uint32_t CTLTEXTML_STYLE_ANCHOR_ON_PRESS = 0x8000;

enum : uint32_t
{
    CTLTEXTML_CHILD_IMAGE = 0,
    CTLTEXTML_CHILD_ANCHOR_IMAGE = 1,
    CTLTEXTML_CHILD_ANCHOR = 2,
};

enum : uint32_t
{
    CTLTEXTML_MSG_SET_TEXT_COLOR = 92,
    CTLTEXTML_MSG_SET_TEXT_EFFECTS = 94,
};

constexpr unsigned CTLTEXTML_TEXT_CHARS = 128; // anchor "text=" with its terminator

struct CtlTextMlCreateParam
{
    const uint16_t* codedText;
};

struct CtlTextMlImagesMsg
{
    const uint16_t* codedText;
    uint32_t imageCount;
    const char16_t* const* imageFilenames;
};

struct CtlTextMlAnchorQuery
{
    uint32_t anchorId;
    uint32_t capacity;
};

struct CtlTextMlAnchor
{
    uint32_t id;
    char16_t* text; // owned by the control
};

struct CtlTextMlAnchorList
{
    const CtlTextMlAnchor* anchors;
    uint32_t count;
};

uintptr_t CtlTextMlProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);

void CtlTextMlSetCodedText(unsigned frameId, const uint16_t* codedText);
// Message 98: a parent that has just decoded the control's coded string itself spares it the
// second decode.
bool CtlTextMlTakeDecodedText(unsigned frameId, const char16_t* decodedText);
void CtlTextMlGetDecodedText(unsigned frameId, TArray<char16_t>* decodedText);
void CtlTextMlGetCodedText(unsigned frameId, TArray<char16_t>* codedText);
void CtlTextMlGetAnchorText(unsigned frameId, uint32_t anchorId, char16_t* text, unsigned capacity);
void CtlTextMlGetAnchorParamText(unsigned frameId, uint32_t anchorId, char16_t* text,
                                 unsigned capacity);

// The process-wide bullet of "<li": a texture file shown as viewPos .. viewPos + size of an
// artSize texture, drawn size large with its right edge half a line before the item's indent,
// moved by the offset. A null name only releases the old bullet.
void CtlTextMlSetBullet(const char16_t* textureFilename, const Vec2& artSize, const Vec2& viewPos,
                        const Vec2& size, const Vec2& offset);
