// The compass map's window, its refills and the picture conversion to DXT1.
#include "Vy/Ui/Compass/CompassMap.h"

#include "Base/Rtl/Err.h"
#include "Engine/Gr/Img/ImgDxt.h"

#include <algorithm>

#include <cmath>
#include <cstring>

namespace
{

constexpr float COMPASS_MAP_REACH = 4500;
constexpr int32_t COMPASS_MAP_STEP = 32;

int32_t IFloorTo(int32_t v, int32_t step)
{
    return (int32_t)std::floor((double)v / step) * step;
}

int32_t ICeilTo(int32_t v, int32_t step)
{
    return (int32_t)std::ceil((double)v / step) * step;
}

int32_t IClampTexel(double v)
{
    return (int32_t)std::fmax(std::fmin(v, 1e9), -1e9);
}

int32_t IWrap(int32_t v)
{
    const int32_t m = v % (int32_t)COMPASS_MAP_SIZE;
    return m < 0 ? m + (int32_t)COMPASS_MAP_SIZE : m;
}

} // namespace

CompassTexelRect CompassMapNeeded(Vec2 centre, const Rect& mapWorld)
{
    const double dx = (double)centre.x - mapWorld.x0, dy = (double)mapWorld.y1 - centre.y;
    return {IFloorTo(IClampTexel(std::floor((dx - COMPASS_MAP_REACH) / COMPASS_MAP_TEXEL_UNITS)), COMPASS_MAP_STEP),
            IFloorTo(IClampTexel(std::floor((dy - COMPASS_MAP_REACH) / COMPASS_MAP_TEXEL_UNITS)), COMPASS_MAP_STEP),
            ICeilTo(IClampTexel(std::ceil((dx + COMPASS_MAP_REACH) / COMPASS_MAP_TEXEL_UNITS)), COMPASS_MAP_STEP),
            ICeilTo(IClampTexel(std::ceil((dy + COMPASS_MAP_REACH) / COMPASS_MAP_TEXEL_UNITS)), COMPASS_MAP_STEP)};
}

bool CompassMapScroll(CompassTexelRect* window, const CompassTexelRect& n, std::vector<CompassTexelRect>* fills)
{
    CompassTexelRect& w = *window;
    const bool none = !w.x0 && !w.y0 && !w.x1 && !w.y1;
    if (!none && n.x0 >= w.x0 && n.y0 >= w.y0 && n.x1 <= w.x1 && n.y1 <= w.y1)
        return false;
    // The old window within the new one; nothing of it when they do not meet.
    CompassTexelRect o = {std::max(w.x0, n.x0), std::max(w.y0, n.y0), std::min(w.x1, n.x1), std::min(w.y1, n.y1)};
    if (none || o.x0 >= o.x1 || o.y0 >= o.y1)
        o = {n.x0, n.y0, n.x0, n.y0};
    const auto add = [&](const CompassTexelRect& r) {
        if (r.x0 < r.x1 && r.y0 < r.y1)
            fills->push_back(r);
    };
    if (o.x0 == o.x1)
        add(n);
    else
    {
        add({n.x0, n.y0, n.x1, o.y0});
        add({n.x0, o.y1, n.x1, n.y1});
        add({n.x0, o.y0, o.x0, o.y1});
        add({o.x1, o.y0, n.x1, o.y1});
    }
    w = n;
    return true;
}

void CompassMapFill(uint32_t* bits, const CompassTexelRect& rect, const std::function<void(int32_t x, int32_t y, uint32_t out[2])>& block)
{
    ASSERT_TEXT((rect.x0 & 3) == 0 && (rect.x1 & 3) == 0, "(rect.x0 & 3) == 0");
    ASSERT_TEXT((rect.y0 & 3) == 0 && (rect.y1 & 3) == 0, "(rect.y0 & 3) == 0");
    for (int32_t y = rect.y0; y < rect.y1; y += 4)
        for (int32_t x = rect.x0; x < rect.x1; x += 4)
        {
            const size_t at = ((size_t)(IWrap(y) / 4) * (COMPASS_MAP_SIZE / 4) + (size_t)(IWrap(x) / 4)) * 2;
            block(x, y, bits + at);
        }
}

void CompassMapToDxt1(const uint32_t* argb, unsigned width, unsigned height, std::vector<uint32_t>* blocks)
{
    ASSERT_TEXT((width & 3) == 0 && (height & 3) == 0, "(width & 3) == 0 && (height & 3) == 0");
    const unsigned across = width / 4;
    blocks->resize((size_t)across * (height / 4) * 2);
    uint32_t tile[16];
    for (unsigned by = 0; by < height / 4; ++by)
        for (unsigned bx = 0; bx < across; ++bx)
        {
            for (unsigned y = 0; y < 4; ++y)
                std::memcpy(tile + 4 * y, argb + (size_t)(by * 4 + y) * width + bx * 4, 16);
            ImgDxtEncodeDxt1Quick(&(*blocks)[2 * ((size_t)by * across + bx)], tile);
        }
}
