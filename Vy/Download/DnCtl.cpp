// The download dialog's controls: the base with its data copy, and the kinds drawn from the
// primitives (buttons, fills, frames, the highlight band, stripes, bars and texts).
#include "Vy/Download/DnCtl.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Str.h"
#include "Vy/Download/DnDlgLocal.h"

#include <cstring>

namespace
{

// Keeps the changeable value of a control as an owned byte copy and paints from it on request.
// Constructors that take a text, a number or a list of colours fill the copy, and replacing it
// through DnCtlSetData changes what the next Draw shows. Draw combines it with the rectangle and
// the state bits, then calls the shared primitives or writes the surface's three-byte pixels
// itself. Drawing leaves the control unchanged.
constexpr uint32_t DN_BLACK = 0xFF000000;
constexpr int DN_BEVEL_DELTA = 64;
constexpr unsigned DN_GLINT_STEPS = 64;
constexpr uint32_t DN_BAR_ONE = 4096;

// The count includes the terminator, which DataText insists on: "OK" is stored as 3 bytes, and a
// null text as the single byte of an empty one.
void ISetText(DnCtl* ctl, const char* text)
{
    DnCtlSetData(ctl, text ? text : "", StrLenAnsi(text ? text : "") + 1);
}

void ISetU32(DnCtl* ctl, uint32_t value)
{
    DnCtlSetData(ctl, &value, sizeof(value));
}

} // namespace

// Width and height are taken from the rectangle once; code that changes m_rect later has to update
// both, because the size checks in Draw use them.
DnCtl::DnCtl(uint32_t id, const DnRect& rect, uint32_t state)
    : m_state(state), m_id(id), m_rect(rect), m_width(rect.right - rect.left), m_height(rect.bottom - rect.top)
{
}

DnCtl::~DnCtl()
{
    MemFree(m_data);
}

uint32_t DnCtl::DataU32() const
{
    uint32_t value = 0;
    if (m_data && m_dataBytes >= sizeof(value))
        memcpy(&value, m_data, sizeof(value));
    return value;
}

// The pointer leads into m_data, so it dies when DnCtlSetData stores another byte count or the
// control is deleted.
const char* DnCtl::DataText() const
{
    // Only a terminated copy is a text.
    if (!m_data || !m_dataBytes || m_data[m_dataBytes - 1])
        return "";
    return (const char*)m_data;
}

// The source must not point into the control's own data: for a new count the old block is freed
// before the copy. Nothing here asks for a repaint.
void DnCtlSetData(DnCtl* ctl, const void* bytes, unsigned count)
{
    if (count != ctl->m_dataBytes)
    {
        MemFree(ctl->m_data);
        ctl->m_data = count ? (uint8_t*)ALLOC(count) : nullptr;
        ctl->m_dataBytes = count;
    }
    if (count)
        memcpy(ctl->m_data, bytes, count);
}

DnCtlButton::DnCtlButton(uint32_t id, const DnRect& rect, uint32_t face, uint32_t textColour, uint32_t extraState,
                         const char* text)
    : DnCtl(id, rect, extraState | DN_STATE_PRESSABLE | DN_STATE_FOCUSABLE), m_face(face), m_textColour(textColour)
{
    ISetText(this, text);
}

void DnCtlButton::Draw(const DnSurface& s)
{
    if (m_width < 2 || m_height < 2)
        return;
    const bool pressed = m_state & DN_STATE_PRESSED;
    const bool highlighted = m_state & DN_STATE_HIGHLIGHTED;
    DnRect face = m_rect;
    if (highlighted)
        face = {face.left + 1, face.top + 1, face.right - 1, face.bottom - 1};
    unsigned light = 1, dark = 2;
    // While pressed, all four edges have one width and are darkened alike, which takes away the
    // lit top and left.
    if (pressed)
        light = dark = highlighted ? 1 : 2;
    DnDrawBevel(s, m_face, face, light, dark, pressed ? -DN_BEVEL_DELTA : DN_BEVEL_DELTA, -DN_BEVEL_DELTA);
    if (highlighted)
        DnDrawFrame(s, DN_BLACK, m_rect, 1);
    // Pressing moves the centred text right and down: for a button from x 350 to 484 the centre
    // goes from 416.5 to 418.
    const DnRect text = pressed ? DnRect{m_rect.left + 1, m_rect.top + 1, m_rect.right + 1, m_rect.bottom + 1}
                                : DnRect{m_rect.left, m_rect.top, m_rect.right - 1, m_rect.bottom - 1};
    DnDrawText(s, m_textColour, text, DN_TEXT_CENTER | DN_TEXT_VCENTER, DataText());
    if ((m_state & DN_STATE_FOCUSED) && m_width > 8 && m_height > 8)
        DnDrawDottedFrame(s, DN_BLACK, {m_rect.left + 4, m_rect.top + 4, m_rect.right - 4, m_rect.bottom - 4});
}

DnCtlFill::DnCtlFill(uint32_t id, const DnRect& rect, uint32_t colour) : DnCtl(id, rect, 0), m_colour(colour)
{
}

void DnCtlFill::Draw(const DnSurface& s)
{
    DnDrawFill(s, m_colour, m_rect);
}

DnCtlFrame::DnCtlFrame(uint32_t id, const DnRect& rect, uint32_t colour) : DnCtl(id, rect, 0), m_colour(colour)
{
}

void DnCtlFrame::Draw(const DnSurface& s)
{
    DnDrawFrame(s, m_colour, m_rect, 2);
}

DnCtlGlint::DnCtlGlint(uint32_t id, const DnRect& rect, uint32_t colourA, uint32_t lowerKey, uint32_t upperKey)
    : DnCtl(id, rect, 0), m_colourA(colourA), m_lowerKey(lowerKey), m_colourB(upperKey)
{
    ISetU32(this, 0);
}

// The position counts pixel diagonals, not base units. At p = 200 the band covers sums 73 to 199
// and its middle is 136: there d is 0 and entry 63 adds the full A - B, while at 199 d is 63 and
// entry 0 adds nothing.
void DnCtlGlint::Draw(const DnSurface& s)
{
    const int64_t p = DataU32();
    if (!p)
        return;
    // Entry k of the gradient: k x (A - B) / 63 per channel; index 0 blue, 1 green, 2 red.
    int gradient[DN_GLINT_STEPS][3];
    int low[3], high[3];
    for (unsigned c = 0; c < 3; ++c)
    {
        const int a = (int)((m_colourA >> (8 * c)) & 0xFF), b = (int)((m_colourB >> (8 * c)) & 0xFF);
        for (unsigned k = 0; k < DN_GLINT_STEPS; ++k)
            gradient[k][c] = (int)k * (a - b) / (int)(DN_GLINT_STEPS - 1);
        low[c] = (int)((m_lowerKey >> (8 * c)) & 0xFF);
        high[c] = b;
    }
    DnPixRect r = DnSurfaceMap(s, m_rect);
    // Taken before clipping, so the band keeps its place relative to the control's corner when
    // part of the control lies off the surface.
    const int32_t originX = r.left, originY = r.top;
    if (!IDnClip(s, &r))
        return;
    for (int32_t y = r.top; y < r.bottom; ++y)
    {
        uint8_t* px = s.pixels + ((size_t)y * s.stride + (size_t)r.left) * 3;
        for (int32_t x = r.left; x < r.right; ++x, px += 3)
        {
            const int64_t sum = (int64_t)(x - originX) + (y - originY);
            if (sum <= p - 128 || sum >= p)
                continue;
            // The test reads the surface, so whatever lies under the control has to be painted
            // first; pixels with a channel outside the keys stay as they are.
            if (px[0] < low[0] || px[0] > high[0] || px[1] < low[1] || px[1] > high[1] || px[2] < low[2] ||
                px[2] > high[2])
                continue;
            const int64_t offset = sum + 64 - p;
            const int d = (int)(offset < 0 ? -offset : offset);
            for (unsigned c = 0; c < 3; ++c)
            {
                const int v = px[c] + gradient[DN_GLINT_STEPS - 1 - d][c];
                px[c] = (uint8_t)(v < 0 ? 0 : (v > 255 ? 255 : v));
            }
        }
    }
}

DnCtlPattern::DnCtlPattern(uint32_t id, const DnRect& rect, unsigned count, const uint32_t* colours)
    : DnCtl(id, rect, 0)
{
    ASSERT_TEXT(count, "patternCount");
    DnCtlSetData(this, colours, count * (unsigned)sizeof(uint32_t));
}

void DnCtlPattern::Draw(const DnSurface& s)
{
    const unsigned count = m_dataBytes / sizeof(uint32_t);
    ASSERT_TEXT(count, "patternCount");
    const unsigned scale = DnSurfaceScale(s);
    DnPixRect r = DnSurfaceMap(s, m_rect);
    const int32_t originX = r.left;
    if (!IDnClip(s, &r))
        return;
    // Every row is the same: build the first, copy it down.
    uint8_t* first = s.pixels + ((size_t)r.top * s.stride + (size_t)r.left) * 3;
    uint8_t* p = first;
    for (int32_t x = r.left; x < r.right; ++x, p += 3)
    {
        uint32_t colour;
        // At scale 2 with 4 colours, pixel offsets 0 and 1 take colour 0, 2 and 3 take colour 1,
        // and offset 8 starts again at colour 0.
        memcpy(&colour, m_data + ((unsigned)(x - originX) / scale % count) * sizeof(uint32_t), sizeof(colour));
        p[0] = (uint8_t)colour;
        p[1] = (uint8_t)(colour >> 8);
        p[2] = (uint8_t)(colour >> 16);
    }
    const size_t bytes = (size_t)(r.right - r.left) * 3;
    for (int32_t y = r.top + 1; y < r.bottom; ++y)
        memcpy(s.pixels + ((size_t)y * s.stride + (size_t)r.left) * 3, first, bytes);
}

DnCtlBar::DnCtlBar(uint32_t id, const DnRect& rect, uint32_t colour) : DnCtl(id, rect, 0), m_colour(colour)
{
    ISetU32(this, 0);
}

void DnCtlBar::Draw(const DnSurface& s)
{
    uint32_t value = DataU32();
    if (value > DN_BAR_ONE)
        value = DN_BAR_ONE;
    const DnPixRect r = DnSurfaceMap(s, m_rect);
    const int32_t width = r.right - r.left;
    if (width <= 0)
        return;
    // The value is in 4096ths, so shifting by 12 divides: a bar 324 pixels wide at 1024 fills 324
    // x 1024 / 4096 = 81 pixels.
    IDnFillPixels(s, {r.left, r.top, r.left + (int32_t)(((int64_t)width * value) >> 12), r.bottom}, m_colour);
}

DnCtlProgress::DnCtlProgress(uint32_t id, const DnRect& rect, uint32_t barColour, uint32_t textColour,
                             uint32_t percent)
    : DnCtl(id, rect, 0), m_barColour(barColour), m_textColour(textColour)
{
    ISetU32(this, percent);
}

void DnCtlProgress::Draw(const DnSurface& s)
{
    if (m_width < 4 || m_height < 4)
        return;
    uint32_t percent = DataU32();
    if (percent > 100)
        percent = 100;
    DnDrawFrame(s, m_barColour, m_rect, 2);
    // The added 50 rounds to the nearest unit. With left 28 and a width of 456, 25 percent gives
    // (25 x 452 + 50) / 100 = 113, so the bar ends at 28 + 2 + 113 = 143.
    int32_t right = m_rect.left + 2 + (int32_t)((percent * (uint32_t)(m_width - 4) + 50) / 100);
    if (right > m_rect.right - 2)
        right = m_rect.right - 2;
    DnDrawFill(s, m_barColour, {m_rect.left + 2, m_rect.top + 2, right, m_rect.bottom - 2});
    char text[16];
    StrPrintfAnsi(text, sizeof(text), "%u%%", percent);
    DnDrawText(s, m_textColour, m_rect, DN_TEXT_CENTER | DN_TEXT_VCENTER | DN_TEXT_BOLD, text);
}

DnCtlText::DnCtlText(uint32_t id, const DnRect& rect, uint32_t colour, uint32_t flags, const char* text)
    : DnCtl(id, rect, 0), m_colour(colour), m_flags(flags)
{
    ISetText(this, text);
}

void DnCtlText::Draw(const DnSurface& s)
{
    DnDrawText(s, m_colour, m_rect, m_flags, DataText());
}

DnCtlTextButton::DnCtlTextButton(uint32_t id, const DnRect& rect, uint32_t normal, uint32_t focused, uint32_t flags,
                                 uint32_t extraState, const char* text)
    : DnCtl(id, rect, extraState | DN_STATE_PRESSABLE | DN_STATE_HOVERABLE | DN_STATE_FOCUSABLE),
      m_normal(normal),
      m_focused(focused),
      m_flags(flags)
{
    ISetText(this, text);
}

// Focus picks the colour and hovering adds the underline, independently, so a link can show both
// at once.
void DnCtlTextButton::Draw(const DnSurface& s)
{
    const uint32_t colour = (m_state & DN_STATE_FOCUSED) ? m_focused : m_normal;
    DnDrawText(s, colour, m_rect, m_flags | ((m_state & DN_STATE_HOVERED) ? (uint32_t)DN_TEXT_UNDERLINE : 0u), DataText());
}
