// The body shared by the image reader fuzz targets: probe the data and, when the probe accepts
// it, read it into image memory of the probed size. Any fault shows as a sanitizer report;
// refusals are expected and only logged.
#pragma once

#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"
#include "Engine/Gr/Img/ImgFile.h"
#include "Engine/Gr/Img/ImgMem.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

// Runs one probe and reader over a copy of the data in a block of exactly its size.
inline void FuzzImgRun(const uint8_t* data, size_t size, ImgProbeProc probe, ImgReadProc read)
{
    uint8_t* copy = (uint8_t*)MemAlloc(size ? size : 1, 0, __FILE__, __LINE__);
    if (size)
        memcpy(copy, data, size);
    unsigned format, levels;
    Coord2u dims;
    if (probe(copy, size, &format, &dims, &levels))
    {
        uint32_t* palette = nullptr;
        void** bits = ImgMemAlloc(format, dims, levels, format == GR_FORMAT_P8 ? &palette : nullptr);
        if (bits)
        {
            read(copy, size, format, dims, levels, bits, palette);
            MemFree(bits);
        }
    }
    MemFree(copy);
}
