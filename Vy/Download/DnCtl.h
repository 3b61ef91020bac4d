// The controls of the download dialog (DnDlg.h) and the software drawing they share.
//
// A control is a small object with a rectangle in the dialog's base units, an owned copy of its
// variable data (a text with its terminator, a u32 value or an array of colours), state bits and
// one draw operation that paints into the dialog's 24-bit surface. The dialog owns its controls:
// it deletes them when it is cleared or destroyed.
//
// Colours are 0xAARRGGBB; every primitive blends blue, green and red as
// (old x (255 - A) + new x A + 128) / 255, except the pattern, which writes. Rectangles map from
// base units to pixels by x' = x x pixel width / base width (likewise y), truncating; kinds that
// draw on a pixel grid (the pattern and the block-compressed images) use the integer scale
// s = min(pixel width / base width, pixel height / base height), at least 1.
//
// Pictures come from three sources: the block-compressed (BC1) image records built into the
// program (DnCtlGetIcon, DnCtlGetPicture, DnCtlGetBanner) and PNG or JPEG bytes that stb_image
// decodes. Pictures are the program's own: one that cannot be decoded is an assertion, as is a
// pattern of no colours. A control smaller than its drawing needs draws nothing.
//
// Everything runs on the thread that pumps the dialog's window; nothing here locks.
//
// The row loops live in DnDrawRow.cpp, plain and AVX2 with the same bytes. The built-in pictures
// are drawn by Tools/DnArt into DnArtData.cpp (scripts/make-dn-art).
#pragma once

#include "Base/Os/Window/OsWindow.h"
#include "Base/Rtl/Types.h"

class DnDlg;

using DnRect = OsWindowRect; // left, top, right, bottom in base units

// State bits: the low ones come from the control's kind, the rest change at run time.
enum : uint32_t
{
    DN_STATE_PRESSABLE = 0x01,
    DN_STATE_DEFAULT = 0x04,
    DN_STATE_HOVERABLE = 0x08,
    DN_STATE_FOCUSABLE = 0x10,
    DN_STATE_HIGHLIGHTED = 0x20, // the button that Enter would press
    DN_STATE_PRESSED = 0x40,
    DN_STATE_FOCUSED = 0x80,
    DN_STATE_HOVERED = 0x100,
};

// Text flags of the dialog's text drawing.
enum : uint32_t
{
    DN_TEXT_CENTER = 0x1,
    DN_TEXT_RIGHT = 0x2,
    DN_TEXT_VCENTER = 0x4,
    DN_TEXT_BOTTOM = 0x8,
    DN_TEXT_LINES = 0x10, // several lines, each further one a line height and the language's gap lower
    DN_TEXT_BOLD = 0x20,
    DN_TEXT_UNDERLINE = 0x40,
    DN_TEXT_SIZE1 = 0x80, // font size index 1, 2 or 3; none: 0
    DN_TEXT_SIZE2 = 0x100,
    DN_TEXT_SIZE3 = 0x200,
};

// The surface a repaint draws on.
struct DnSurface
{
    uint8_t* pixels;     // top-down rows, bytes blue, green, red
    unsigned stride;     // row length in pixels
    unsigned width;      // the window's size in pixels
    unsigned height;
    unsigned baseWidth;  // the dialog's size in base units
    unsigned baseHeight;
    DnDlg* dlg;          // fonts for text; null draws no text
};

// Pixel rectangle of a base rectangle (not clipped).
struct DnPixRect
{
    int32_t left, top, right, bottom;
};
DnPixRect DnSurfaceMap(const DnSurface& s, const DnRect& rect);
unsigned DnSurfaceScale(const DnSurface& s);

// Primitives; all clip to the surface.
void DnDrawFill(const DnSurface& s, uint32_t colour, const DnRect& rect);
// A border `thickness` base units wide (scaled like x, at least one pixel) inside the rectangle.
void DnDrawFrame(const DnSurface& s, uint32_t colour, const DnRect& rect, unsigned thickness);
// Every second pixel along the rectangle's edges.
void DnDrawDottedFrame(const DnSurface& s, uint32_t colour, const DnRect& rect);
// The face in the colour; the top and left edges (lightWidth pixels) in the colour shifted by
// lightDelta, the bottom and right edges (darkWidth pixels) by darkDelta, each channel clamped.
void DnDrawBevel(const DnSurface& s, uint32_t colour, const DnRect& rect, unsigned lightWidth,
                 unsigned darkWidth, int lightDelta, int darkDelta);
void DnDrawText(const DnSurface& s, uint32_t colour, const DnRect& rect, uint32_t flags, const char* text);

class DnCtl
{
public:
    DnCtl(uint32_t id, const DnRect& rect, uint32_t state);
    virtual ~DnCtl();
    virtual void Draw(const DnSurface& s) {}

    DnCtl(const DnCtl&) = delete;
    DnCtl& operator=(const DnCtl&) = delete;

    uint8_t* m_data = nullptr;
    unsigned m_dataBytes = 0;
    uint32_t m_state;
    uint32_t m_id;
    DnRect m_rect;
    int32_t m_width;
    int32_t m_height;

protected:
    uint32_t DataU32() const;
    const char* DataText() const; // "" when there is none
};

// The same byte count copies over the old bytes; another count reallocates (0 frees).
void DnCtlSetData(DnCtl* ctl, const void* bytes, unsigned count);

class DnCtlButton : public DnCtl
{
public:
    DnCtlButton(uint32_t id, const DnRect& rect, uint32_t face, uint32_t textColour, uint32_t extraState,
                const char* text);
    void Draw(const DnSurface& s) override;

private:
    uint32_t m_face;
    uint32_t m_textColour;
};

class DnCtlFill : public DnCtl
{
public:
    DnCtlFill(uint32_t id, const DnRect& rect, uint32_t colour);
    void Draw(const DnSurface& s) override;

private:
    uint32_t m_colour;
};

class DnCtlFrame : public DnCtl
{
public:
    DnCtlFrame(uint32_t id, const DnRect& rect, uint32_t colour);
    void Draw(const DnSurface& s) override;

private:
    uint32_t m_colour;
};

// A band of light moving along x + y = position - 64 over the pixels whose colour lies between
// the lower key colour and colour B: such a pixel on the band's middle line becomes colour A.
// Data: the u32 position (0 draws nothing).
class DnCtlGlint : public DnCtl
{
public:
    DnCtlGlint(uint32_t id, const DnRect& rect, uint32_t colourA, uint32_t lowerKey, uint32_t upperKey);
    void Draw(const DnSurface& s) override;

private:
    uint32_t m_colourA;
    uint32_t m_lowerKey;
    uint32_t m_colourB;
};

// Image record of the built-in pictures: u32 width, u32 height (multiples of 4), u32 packed
// count, the packed bytes (the archive compressor's output), u32 unpacked count; unpacked, the
// BC1 blocks row by row.
class DnCtlTiledImage : public DnCtl
{
public:
    DnCtlTiledImage(uint32_t id, const DnRect& rect, const uint8_t* record);
    ~DnCtlTiledImage() override;
    void Draw(const DnSurface& s) override;

private:
    uint32_t m_imageWidth;
    uint32_t m_imageHeight;
    uint32_t* m_texels; // decoded: blue, green, red and alpha 0 or 255
};

// A PNG or JPEG picture scaled to fit the rectangle, centred, sampled bilinearly and blended with
// its alpha.
class DnCtlImage : public DnCtl
{
public:
    DnCtlImage(uint32_t id, const DnRect& rect, const uint8_t* bytes, unsigned count);
    ~DnCtlImage() override;
    void Draw(const DnSurface& s) override;

private:
    uint32_t* m_image; // decoded rows, bytes blue, green, red, alpha
    int m_imageWidth;
    int m_imageHeight;
    bool m_opaque;
};

// Vertical stripes s pixels wide in the colours in turn, written. Data: the colours.
class DnCtlPattern : public DnCtl
{
public:
    DnCtlPattern(uint32_t id, const DnRect& rect, unsigned count, const uint32_t* colours);
    void Draw(const DnSurface& s) override;
};

// Fills the left value / 4096 of the rectangle. Data: the u32 value (above 4096 counts as 4096).
class DnCtlBar : public DnCtl
{
public:
    DnCtlBar(uint32_t id, const DnRect& rect, uint32_t colour);
    void Draw(const DnSurface& s) override;

private:
    uint32_t m_colour;
};

// The fill picture stretched over the filled part, the background colour over the rest.
// Data: the u32 percent.
class DnCtlImageProgress : public DnCtl
{
public:
    DnCtlImageProgress(uint32_t id, const DnRect& rect, uint32_t background, const uint8_t* bytes,
                       unsigned count, uint32_t percent);
    ~DnCtlImageProgress() override;
    void Draw(const DnSurface& s) override;

private:
    uint32_t m_background;
    uint32_t* m_fillImage;
    int m_fillWidth;
    int m_fillHeight;
    bool m_fillOpaque;
};

// A frame, a bar and the percent in bold. Data: the u32 percent.
class DnCtlProgress : public DnCtl
{
public:
    DnCtlProgress(uint32_t id, const DnRect& rect, uint32_t barColour, uint32_t textColour, uint32_t percent);
    void Draw(const DnSurface& s) override;

private:
    uint32_t m_barColour;
    uint32_t m_textColour;
};

class DnCtlText : public DnCtl
{
public:
    DnCtlText(uint32_t id, const DnRect& rect, uint32_t colour, uint32_t flags, const char* text);
    void Draw(const DnSurface& s) override;

private:
    uint32_t m_colour;
    uint32_t m_flags;
};

// A text link: the focused colour while focused, underlined while hovered.
class DnCtlTextButton : public DnCtl
{
public:
    DnCtlTextButton(uint32_t id, const DnRect& rect, uint32_t normal, uint32_t focused, uint32_t flags,
                    uint32_t extraState, const char* text);
    void Draw(const DnSurface& s) override;

private:
    uint32_t m_normal;
    uint32_t m_focused;
    uint32_t m_flags;
};

// The built-in image records: a 16 x 16 icon, an 80 x 64 picture, and a 460 x 136 banner (512 x
// 360 when the code page and the user's language are traditional Chinese).
const uint8_t* DnCtlGetIcon();
const uint8_t* DnCtlGetPicture();
const uint8_t* DnCtlGetBanner();
// The width and height of an image record.
void DnCtlGetImageSize(const uint8_t* record, unsigned* width, unsigned* height);

// Test seam: the drawing's row loops at most `bits` wide (0 the plain loops, 256 AVX2 where the
// processor has it); answers the width chosen.
unsigned DnDrawSetWidthForTests(unsigned bits);

// The encoded pictures of the patch window (stb_image reads them): the splash art, the logo and
// the fill of its progress bar.
const uint8_t* DnArtGetSplash(unsigned* bytes);
const uint8_t* DnArtGetLogo(unsigned* bytes);
const uint8_t* DnArtGetProgressFill(unsigned* bytes);
