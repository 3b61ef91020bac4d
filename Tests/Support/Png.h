// PNG files of 8-bit RGB or RGBA pixels, for screenshots and reference images in tests (zlib
// does the compression). Rows are top-down, three bytes per pixel (red, green, blue), or four
// with alpha.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

struct RgbImage
{
    unsigned width = 0;
    unsigned height = 0;
    std::vector<uint8_t> rgb;
};

bool PngWrite(const std::string& path, const RgbImage& image);
// Reads 8-bit RGB or RGBA files (alpha dropped), not interlaced; false on anything else.
bool PngRead(const std::string& path, RgbImage* image);

struct RgbaImage
{
    unsigned width = 0;
    unsigned height = 0;
    std::vector<uint8_t> rgba;
};

bool PngWriteRgba(const std::string& path, const RgbaImage& image);
// Reads 8-bit RGBA or RGB files (RGB as opaque), not interlaced; false on anything else.
bool PngReadRgba(const std::string& path, RgbaImage* image);

// A picture of ARGB words (a device's read-back), rows top-down.
RgbImage ImageFromArgb(unsigned width, unsigned height, const uint32_t* pixels);

// Pixels whose largest channel difference exceeds `tolerance`; images of different sizes differ
// everywhere.
size_t ImageCountDiffering(const RgbImage& a, const RgbImage& b, unsigned tolerance);

// The picture against a golden PNG within the tolerance of the picture tests: every channel
// within 2, at most 0.5 % of the pixels beyond. A picture that fails is written to `failedPath`
// (a relative path lands in the working folder) for a look.
::testing::AssertionResult ImageMatchesGolden(const RgbImage& got, const std::string& goldenPath,
                                              const std::string& failedPath);
