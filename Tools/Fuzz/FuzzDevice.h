// A render back end for fuzz targets that paint frames: it takes every command and draws
// nothing, answering the queries a device makes when it is created (no window, an adapter
// without a name or capabilities, no display modes). Header-only.
#pragma once

#include "Engine/Gr/Ddi.h"

#include <cstdint>
#include <cstring>

inline unsigned FuzzAcceptAllBackEnd(uint32_t, uint32_t bytes, const void* records)
{
    auto u32 = [](const uint8_t* p)
    {
        uint32_t v;
        memcpy(&v, p, 4);
        return v;
    };
    auto u64 = [](const uint8_t* p)
    {
        uint64_t v;
        memcpy(&v, p, 8);
        return v;
    };
    const uint8_t* p = (const uint8_t*)records;
    const uint8_t* end = p + bytes;
    unsigned result = DDI_RESULT_OK;
    while (p + 8 <= end)
    {
        const uint32_t size = u32(p), type = u32(p + 4);
        result = DDI_RESULT_OK;
        switch (type)
        {
            case DDI_CMD_GET_WINDOW:
                *(uintptr_t*)(uintptr_t)u64(p + 8) = 0;
                break;
            case DDI_CMD_ADAPTER_IDENTIFIER:
                if (char16_t* name = (char16_t*)(uintptr_t)u64(p + 16); name && u32(p + 12))
                    name[0] = 0;
                if (uint32_t* flags = (uint32_t*)(uintptr_t)u64(p + 24))
                    *flags = 0;
                break;
            case DDI_CMD_DISPLAY_MODE:
                result = DDI_RESULT_BAD_MODE;
                break;
            default:
                break;
        }
        const uint32_t advance = type == DDI_CMD_DRAW_BATCH ? u32(p + 12) : size;
        if (!advance)
            break;
        p += advance;
    }
    return result;
}
