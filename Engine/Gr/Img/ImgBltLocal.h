// Blit internals: the registration table and the registration routines of the module's
// registries, run by ImgInitialize in this order.
#pragma once

#include "Engine/Gr/Img/ImgBlt.h"

struct IImgBltRow
{
    unsigned dest, source, flags;
    const ImgBlitter* blitter;
};
const IImgBltRow* IImgBltTable(unsigned* count);

void IImgBltRegisterAll();
void IImgAdjRegisterAll();
void IImgFlipRegisterAll();
void IImgMipRegisterAll();
void IImgUnpackRegisterAll();
