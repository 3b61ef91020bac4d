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

// Bilinear sampling along one axis: for each destination pixel the first and second source
// index (equal at the edges) and the weight of the second in 1/256.
struct IDnAxis
{
    int32_t* first;
    int32_t* second;
    uint16_t* weight;
    uint16_t* weights4; // each weight four times (one per byte of a pixel); horizontal axes only
};

// The row loops (DnDrawRow.cpp). Pixels of pictures are 32-bit words of bytes blue, green, red,
// alpha; the surface's are three bytes blue, green, red.
struct IDnKernels
{
    void (*blendRun)(uint8_t* p, unsigned count, uint32_t colour);
    // One source row (srcWidth pixels) sampled at each destination column.
    void (*lerpRow)(const uint32_t* src, unsigned srcWidth, const IDnAxis& axis, unsigned count, uint32_t* out);
    // Two sampled rows blended by wy (0: the first alone), put on the surface: written when
    // `opaque`, else blended with their alpha.
    void (*putRow)(const uint32_t* h0, const uint32_t* h1, unsigned wy, unsigned count, uint8_t* dst, bool opaque);
};
const IDnKernels& IDnGetKernels();

// Blends the colour over a pixel rectangle, clipped to the surface.
void IDnFillPixels(const DnSurface& s, DnPixRect r, uint32_t colour);

// A pixel rectangle clipped to the surface; false when nothing is left.
bool IDnClip(const DnSurface& s, DnPixRect* r);

// A picture decoded by stb_image into 32-bit pixels (see IDnKernels); null when the bytes are no
// picture. `opaque`: every pixel has alpha 255.
struct IDnPicture
{
    uint32_t* pixels;
    int width;
    int height;
    bool opaque;
};
bool IDnDecodePicture(const uint8_t* bytes, unsigned count, IDnPicture* picture);
void IDnFreePicture(IDnPicture* picture);

// Draws the picture stretched over the pixel rectangle `dst` (which may reach outside the
// surface): each pixel inside the clip takes the bilinear sample at its centre (texel centres at
// half-integers, edges clamped; rows sampled first, then blended between the two nearest) and is
// blended with the sample's alpha.
void IDnDrawStretched(const DnSurface& s, const DnPixRect& dst, const DnPixRect& clip, const IDnPicture& picture);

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
