/*
 * Runs the registrations and then the table checks from the initialiser of a function-local
 * static, so a first call completes them before it returns.
 */
#include "Engine/Gr/Img/ImgInit.h"

#include "Engine/Gr/Img/ImgBltLocal.h"
#include "Engine/Gr/Img/ImgLocal.h"
#include "Engine/Gr/Img/ImgPrec.h"

namespace
{

bool IImgInitialize()
{
    IImgBltRegisterAll();
    IImgAdjRegisterAll();
    IImgFlipRegisterAll();
    IImgMipRegisterAll();
    IImgUnpackRegisterAll();
    ImgBlendSelfCheck();
    ImgPrecVerify();
    return true;
}

} // namespace

void ImgInitialize()
{
    static const bool s_initialized = IImgInitialize();
    (void)s_initialized;
}
