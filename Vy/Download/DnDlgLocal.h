// Internals of the download dialog's drawing, shared by its files only.
#pragma once

#include "Vy/Download/DnCtl.h"

// (old x (255 - a) + new x a + 128) / 255 for one channel.
inline uint8_t IDnBlendChannel(unsigned old, unsigned value, unsigned alpha)
{
    return (uint8_t)((old * (255 - alpha) + value * alpha + 128) / 255);
}

// Blends a colour (0xAARRGGBB) into `count` pixels of a row.
void IDnBlendRun(uint8_t* row, unsigned count, uint32_t colour);

// Blends the colour over a pixel rectangle, clipped to the surface.
void IDnFillPixels(const DnSurface& s, DnPixRect r, uint32_t colour);

// A pixel rectangle clipped to the surface; false when nothing is left.
bool IDnClip(const DnSurface& s, DnPixRect* r);

// Pictures decoded by stb_image as RGBA rows; null when the bytes are no picture.
uint8_t* IDnDecodePicture(const uint8_t* bytes, unsigned count, int* width, int* height);
void IDnFreePicture(uint8_t* image);

// Draws the RGBA picture stretched over the pixel rectangle `dst` (which may reach outside the
// surface): each pixel inside the clip takes the bilinear sample at its centre (texel centres at
// half-integers, edges clamped) and is blended with the sample's alpha.
void IDnDrawStretched(const DnSurface& s, const DnPixRect& dst, const DnPixRect& clip, const uint8_t* image,
                      int imageWidth, int imageHeight);

// The pictures of Tools/DnArt (DnArtData.cpp).
extern const uint8_t g_dnArtIcon[];
extern const uint8_t g_dnArtPicture[];
extern const uint8_t g_dnArtBanner[];
extern const uint8_t g_dnArtBannerLarge[];
extern const uint8_t g_dnArtSplash[];
extern const unsigned g_dnArtSplashBytes;
extern const uint8_t g_dnArtLogo[];
extern const unsigned g_dnArtLogoBytes;
extern const uint8_t g_dnArtProgressFill[];
extern const unsigned g_dnArtProgressFillBytes;
