// The built-in pictures of the download dialogs (their data is DnArtData.cpp).
#include "Base/Os/OsSys.h"
#include "Vy/Download/DnCtl.h"
#include "Vy/Download/DnDlgLocal.h"

namespace
{

// Picks and hands out pictures that are linked into the program; the callers get pointers to the
// static data itself, and for the encoded ones also its byte count.
constexpr int DN_CODE_PAGE_CHINESE_TRADITIONAL = 3; // code page 950
constexpr int DN_LANGUAGE_CHINESE_TRADITIONAL = 6;

} // namespace

const uint8_t* DnCtlGetIcon()
{
    return g_dnArtIcon;
}

const uint8_t* DnCtlGetPicture()
{
    return g_dnArtPicture;
}

const uint8_t* DnCtlGetBanner()
{
    // Both the code page and the user's language must match; either one alone still gives the
    // smaller banner.
    if (OsGetCodePageClass() == DN_CODE_PAGE_CHINESE_TRADITIONAL && OsGetUserLanguage() == DN_LANGUAGE_CHINESE_TRADITIONAL)
        return g_dnArtBannerLarge;
    return g_dnArtBanner;
}

const uint8_t* DnArtGetSplash(unsigned* bytes)
{
    *bytes = g_dnArtSplashBytes;
    return g_dnArtSplash;
}

const uint8_t* DnArtGetLogo(unsigned* bytes)
{
    *bytes = g_dnArtLogoBytes;
    return g_dnArtLogo;
}

const uint8_t* DnArtGetProgressFill(unsigned* bytes)
{
    *bytes = g_dnArtProgressFillBytes;
    return g_dnArtProgressFill;
}
