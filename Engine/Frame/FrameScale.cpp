// UI scale and screen metrics: the window's pixels, the display DPI and the player's size
// settings become the pixel size in frame units and the screen size in frame units.
#include "Engine/Frame/FrameLocal.h"
#include "Engine/Frame/FrameText.h"

#include "Engine/Event/Event.h"

#include <algorithm>
#include <cmath>

namespace
{

struct IFrameScale
{
    // Frame units per pixel.
    float pixelSize = 1;
    Vec2 screen = {1024, 768};
    // The last size announced. It starts at 0, so the first real size is always broadcast.
    uint32_t storedWidth = 0, storedHeight = 0;
    float storedDpiScale = 1;
    uint32_t useDpi = 1, fixedDpi = 0;
    uint32_t uiSize = 0;
    uint32_t scaleOption = 0;
    uint32_t textSizeOption = 0;
};

IFrameScale& IScale()
{
    static IFrameScale s_scale;
    return s_scale;
}

float IDpiScale(uint32_t dpiX, uint32_t dpiY)
{
    const IFrameScale& s = IScale();
    if (!s.useDpi)
        return 1;
    if (s.fixedDpi)
        return (float)s.fixedDpi / 96;
    // The smaller axis counts and an unreported 0 is read as 96, so 144 by 120 gives 1.25.
    const uint32_t dpi = std::min(dpiX, dpiY);
    return (float)(dpi ? dpi : 96) / 96;
}

float IFontSizeFactor()
{
    return FrameFontGetSizeFactor();
}

void IRecompute(uint32_t width, uint32_t height, float dpiScale)
{
    IFrameScale& s = IScale();
    dpiScale = std::max(dpiScale, 1.0f);
    FrameFontSetDpiScale(dpiScale);
    Vec2 screen = {(float)width, (float)height};
    float factor = IFontSizeFactor();
    // A window below either limit is counted as larger until both are met: 396 by 536 has k 0.5
    // and becomes 792 by 1072. A zero side gives k 0 and skips the division.
    if (width < 792 || height < 536)
    {
        const float k = std::min((float)height / 536, (float)width / 792);
        if (k > 0)
            screen = {screen.x / k, screen.y / k};
    }
    else
    {
        // The squared diagonal in pixels. 1024 by 768 gives exactly 1638400 and keeps the full
        // factor; 1000 by 768 gives 1589824 and takes 0.9 of it, so with a factor of 1 a pixel is
        // about 1.11 units.
        const uint32_t q = width * width + height * height;
        if (q < 913936)
        {
            const float grow = std::sqrt(913936.0f / (float)q);
            screen = {screen.x * grow, screen.y * grow};
            factor *= 0.9f;
        }
        else if (q < 1638400)
            factor *= 0.9f;
    }
    s.pixelSize = 1 / factor;
    s.screen = {screen.x * s.pixelSize, screen.y * s.pixelSize};
    // A change of scale alone sends no message; the setters below that cause one call
    // FrameRelayoutAll themselves.
    if (width == s.storedWidth && height == s.storedHeight)
        return;
    s.storedWidth = width;
    s.storedHeight = height;
    s.storedDpiScale = dpiScale;
    IFrameBroadcast(FRAME_MSG_SCREEN_CHANGED, 0, 0);
}

// From the current client size and DPI of the event layer.
void IRecomputeCurrent()
{
    const EventPair size = EventGetClientSize();
    const EventPair dpi = EventGetDpi();
    // Without a usable client size the last stored one serves, or 1024 by 768 if there is none
    // yet.
    if (size.x && size.y)
        IRecompute(size.x, size.y, IDpiScale(dpi.x, dpi.y));
    else
    {
        IFrameScale& s = IScale();
        IRecompute(s.storedWidth ? s.storedWidth : 1024, s.storedHeight ? s.storedHeight : 768,
                   s.storedDpiScale);
    }
}

} // namespace

float IFramePixelSize()
{
    return IScale().pixelSize;
}

Vec2 IFrameScreenSize()
{
    return IScale().screen;
}

float FrameGetScale()
{
    return IScale().pixelSize;
}

void FrameSetScreenMetrics(uint32_t width, uint32_t height, uint32_t dpiX, uint32_t dpiY)
{
    IRecompute(width, height, IDpiScale(dpiX, dpiY));
}

// This also clears the stored size, so the next metrics are broadcast even if they are the same as
// before.
void IFrameScaleReset()
{
    IScale() = IFrameScale();
}

void FrameSetScreenMode(uint32_t useDpi, uint32_t fixedDpi)
{
    IFrameScale& s = IScale();
    if (s.useDpi == useDpi && s.fixedDpi == fixedDpi)
        return;
    s.useDpi = useDpi;
    s.fixedDpi = fixedDpi;
    IRecomputeCurrent();
    FrameRelayoutAll();
}

void FrameSetUiScale(uint32_t size)
{
    IScale().uiSize = size;
    // The step goes to the fonts first because the recompute reads its size factor from them.
    FrameFontSetUiStep((int32_t)size);
    IRecomputeCurrent();
    FrameRelayoutAll();
}

uint32_t FrameUpdateAutoScale()
{
    return IScale().uiSize;
}

bool FrameIsUiScaleAuto()
{
    return false;
}

void FrameSetScaleOption(uint32_t value, uint32_t flags)
{
    // Bit 0 of flags skips applying the value, yet the message below still goes out; bit 1 is
    // passed on in it as 1 or 0.
    if (!(flags & 0x1))
    {
        IScale().scaleOption = value;
        FrameFontSelectSet(value);
        IRecomputeCurrent();
        FrameRelayoutAll();
    }
    FrameNonclientRedecodeTitles(); // titles are decoded for the font set
    FrameMsgPair msg = {value, (flags & 0x2) ? 1u : 0u};
    IFrameBroadcast(FRAME_MSG_SCALE_OPTION, (uintptr_t)&msg, 0);
}

void FrameSetTextSizeOption(uint32_t value)
{
    IFrameScale& s = IScale();
    if (s.textSizeOption != value)
    {
        s.textSizeOption = value;
        FrameFontSetTextStep((int32_t)value);
    }
    // Runs even when the value is unchanged.
    FrameRelayoutAll();
}

float FrameGetUiScaleFactor()
{
    return IFontSizeFactor();
}
