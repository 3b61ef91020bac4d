// The value tables that turn material fields of model and effect files into the graphics core's.
#include "Engine/Model/MdlLocal.h"

namespace
{

// File shader flag bit k -> graphics flag.
const uint32_t s_shaderFlagTable[17] = {0x1,      0x2,     0x8,   0x20,  0x200000, 0x40000,
                                        0x800,    0x80,    0x100, 0x200, 0x400,    0x10,
                                        0x40,     0x4000,  0x8000, 0x20000, 0x80000};
// File kinds 5 to 7 share one value, and so do 8 and 9.
const uint8_t s_kindTable[11] = {0, 1, 2, 3, 4, 5, 5, 5, 11, 11, 15};
const uint8_t s_blendTable[13] = {0, 3, 4, 5, 7, 8, 13, 14, 1, 2, 9, 10, 6};
const uint8_t s_blitTable[7] = {6, 0, 1, 2, 3, 4, 5};
const int32_t s_convert[3] = {-1, -2, -3};

} // namespace

// File bits from 17 up are dropped. File flags 0x9 give 0x21, a complete pair; 0x1 alone gives
// 0x1, which the last test clears for want of a partner.
uint32_t MdlConvertShaderFlags(uint32_t fileFlags)
{
    uint32_t flags = 0;
    for (unsigned bit = 0; bit < 17; ++bit)
        if (fileFlags & (1u << bit))
            flags |= s_shaderFlagTable[bit];
    // Pairs that exclude each other go, then what needs a partner that is missing.
    if ((flags & 0x3) == 0x3)
        flags &= ~0x3u;
    if ((flags & 0x28) == 0x28)
        flags &= ~0x28u;
    if ((flags & 0x50) == 0x50)
        flags &= ~0x50u;
    // Also reached when both low bits were removed above, so their partners go too.
    if (!(flags & 0x3))
        flags &= ~0x78u;
    if (!(flags & 0x78))
        flags &= ~0x3u;
    return flags;
}

uint32_t MdlConvertMaterialFlags(uint8_t fileFlags)
{
    uint32_t flags = 0;
    if (fileFlags & 0x1)
        flags |= 0x80;
    if (fileFlags & 0x2)
        flags |= 0x20000;
    if (fileFlags & 0x4)
        flags |= 0x80000;
    if (fileFlags & 0x8)
        flags |= 0x40;
    // Both bits together add a third flag: 0x6 gives 0xE0000.
    if ((fileFlags & 0x6) == 0x6)
        flags |= 0x40000;
    return flags;
}

uint32_t MdlConvertMaterialFlags2(uint8_t fileFlags)
{
    return (fileFlags & 0x2) | ((fileFlags & 0x10) ? 0x4 : 0) | ((fileFlags & 0x20) ? 0x8 : 0);
}

// The top bit is ignored, so 0x88 reads as kind 8 and gives 11; kinds past the table give 0.
uint32_t MdlConvertLayeredKind(uint8_t fileKind)
{
    const unsigned kind = fileKind & 0x7F;
    return kind < 11 ? s_kindTable[kind] : 0;
}

uint32_t MdlConvertBlendOp(uint32_t fileOp)
{
    return fileOp < 13 ? s_blendTable[fileOp] : 0;
}

uint32_t MdlConvertBlitSlot(uint8_t fileSlot, uint8_t textureRef)
{
    const unsigned low = fileSlot & 0x1F;
    uint32_t slot = low < 7 ? s_blitTable[low] : 6;
    // Slot 5 needs the top bit of textureRef: file slot 0x26 gives 0x25 with it and 0x26 without.
    if (slot == 5 && !(textureRef & 0x80))
        slot = 6;
    return slot | (fileSlot & 0x20);
}

bool MdlConvertSpecialTexture(int32_t index, int32_t* out)
{
    if (index >= 0)
    {
        *out = index;
        return true;
    }
    // Tested before the lookup, as the table covers just -1 to -3; the output stays unwritten on
    // failure.
    if (index < -3)
        return false;
    *out = s_convert[-index - 1];
    return true;
}
