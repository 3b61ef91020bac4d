// Internals of the ATEX codec shared by its reader, writer and bloat step.
#pragma once

#include "Engine/Gr/Img/ImgFileLocal.h"

enum : unsigned
{
    IMG_ATEX_HEADER = 12,
    IMG_ATEX_LEVEL_HEADER = 8,
    IMG_ATEX_RUN_MAX = 18,
    IMG_ATEX_TERRAIN_SIDE = 256,
    IMG_ATEX_TERRAIN_BLOCKS = 64,   // blocks per side of a terrain tile
    TERRAIN_BORDERS = 0xC0000003u,  // block columns and rows 0, 1, 30, 31 of every 32
};

// The block layout of one of the eight formats.
struct ImgAtexLayout
{
    unsigned format;
    unsigned blockWords; // 2 or 4
    bool hasFirst;       // an alpha (or luminance) half in words 0-1
    bool hasColor;       // a colour half in the last two words
    unsigned colorWord;  // index of the colour half's first word
};

ImgAtexLayout ImgAtexGetLayout(unsigned format);

// Writes an image with the given signature ("ATEX" or "ATTX").
bool ImgAtexWriteFile(const void* const* levelTable, unsigned format, Coord2u dims, unsigned levels,
                      const char* signature, TArray<uint8_t>* array);
