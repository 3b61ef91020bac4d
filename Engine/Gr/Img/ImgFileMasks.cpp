// Channel masks as image files state them.
#include "Engine/Gr/Img/ImgFileLocal.h"

void ImgFileGetMasks(unsigned format, ImgChannelMasks* masks)
{
    ImgFmtGetMasks(format, masks);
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
    for (unsigned reversed : {GR_FORMAT_ABGR8888, GR_FORMAT_BGR888})
    {
        ImgChannelMasks m;
        ImgFileGetMasks(reversed, &m);
        if (m == masks)
            return reversed;
    }
    return GR_FORMATS;
}
