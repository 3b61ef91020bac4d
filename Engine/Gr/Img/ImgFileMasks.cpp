// Formats as image files state them: channel masks and four-character codes.
#include "Engine/Gr/Img/ImgFileLocal.h"

void ImgFileGetMasks(unsigned format, ImgChannelMasks* masks)
{
    ImgFmtGetMasks(format, masks);
    // The shared query reports ABGR 8888 and BGR 888 with the masks of ARGB 8888 and RGB 888, so
    // red and blue trade places here: ABGR 8888 ends with red 0xFF and blue 0xFF0000.
    if (ImgFmtClassify(format) & IMG_FMT_RGB_REVERSED)
    {
        const uint32_t red = masks->red;
        masks->red = masks->blue;
        masks->blue = red;
    }
}

unsigned ImgFileFindByMasks(const ImgChannelMasks& masks, bool luminance)
{
    const unsigned format = ImgFmtFindByMasks(masks, luminance);
    if (format < GR_FORMATS || luminance)
        return format;
    // ImgFmtFindByMasks compares the unswapped masks and so cannot name these two.
    for (unsigned reversed : {GR_FORMAT_ABGR8888, GR_FORMAT_BGR888})
    {
        ImgChannelMasks m;
        ImgFileGetMasks(reversed, &m);
        if (m == masks)
            return reversed;
    }
    return GR_FORMATS;
}

uint32_t ImgFileFourCC(unsigned format)
{
    // The format must lie between DXT1 and DXTN; DXTA is index 5 and picks the 'A'.
    const char name[5] = {'D', 'X', 'T', "12345ALN"[format - GR_FORMAT_DXT1], 0};
    return ImgLoad32(name);
}

unsigned ImgFileFindFourCC(uint32_t code)
{
    for (unsigned f = GR_FORMAT_DXT1; f <= GR_FORMAT_DXTN; ++f)
        if (code == ImgFileFourCC(f))
            return f;
    return GR_FORMATS;
}
