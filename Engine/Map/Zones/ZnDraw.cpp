// Drawing: the visible lists, distance and occlusion fades, cluster alpha and the atlas packing.
#include "Engine/Map/Zones/Zones.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Math.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Map/Map.h"
#include "Engine/Model/Model.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <utility>

namespace
{

constexpr float ZN_TIME_SCALE[4] = {1.0f, 1.01f, 0.99f, 1.005f};
// The bitmaps are 400 columns wide at their finest, 25 chunks of 16, and the eye's chunk is number
// 12, the middle one.
constexpr int32_t ZN_VIS_CENTRE = 12;

// Two bitmaps of the same layout, one for the normal view and one for the reflection, with end
// pointers as bounds. The words belong to the map module.
struct IVisPlanes
{
    const uint32_t* normal;
    const uint32_t* normalEnd;
    const uint32_t* reflect;
    const uint32_t* reflectEnd;
    unsigned rowWords;
};

IVisPlanes IPlanes(unsigned visLevel)
{
    IVisPlanes p;
    p.normal = MapGetVisLevel(0, visLevel, &p.normalEnd);
    p.reflect = MapGetVisLevel(1, visLevel, &p.reflectEnd);
    // Columns rounded up to whole 32-bit words: 400 columns take 13 words, 200 take 7.
    p.rowWords = ((400u >> visLevel) + 31) >> 5;
    return p;
}

// Bits of a bitmap cell; false for cells outside the bitmaps.
void IVisBits(const IVisPlanes& p, int32_t column, int32_t row, bool* normal, bool* reflect)
{
    *normal = *reflect = false;
    if (column < 0 || row < 0)
        return;
    // With 13 words per row, column 70 of row 2 is word 2 * 13 + 2 = 28, bit 6.
    const size_t word = (size_t)row * p.rowWords + (size_t)(column >> 5);
    const uint32_t bit = 1u << (column & 31);
    if (p.normal + word < p.normalEnd)
        *normal = (p.normal[word] & bit) != 0;
    if (p.reflect + word < p.reflectEnd)
        *reflect = (p.reflect[word] & bit) != 0;
}

// Height is ignored, and the square is kept so that most comparisons need no root.
float IHorizontalDistanceSq(const ZnMap* map, const Vec3& p)
{
    const float dx = p.x - map->eye.x, dy = p.y - map->eye.y;
    return dx * dx + dy * dy;
}

// The fade starts at the layer's far distance or the model's own, whichever is farther. An
// infinite model distance is ignored, as it would otherwise win every time.
float IFadeStart(const ZnProp* prop)
{
    const float fade = prop->layer->fadeDistances[prop->fileIndex];
    return std::isinf(fade) ? prop->layer->farDistance : std::max(prop->layer->farDistance, fade);
}

} // namespace

// One cell less than the window radius: a radius of 5 cells at level 2 gives 4 * 384 = 1536 units.
// The fades reach zero here.
float ZnMapVisibleDistance(const ZnMap* map, unsigned level)
{
    return (float)(ZnWindowRadius(level, map->detail) - 1) * ZnCellSize(level);
}

// Fills the prop and cluster lists, index 0 for the normal view and 1 for the reflection, from the
// map's visibility bitmaps. The lists hold pointers into the cell and cluster storage, so they
// have to be rebuilt once that storage changes; ZnUpdate walks them. Levels 1 and up are listed
// prop by prop, level 0 as whole clusters.
void ZnMapBuildVisLists(Zones* zones)
{
    ZnMap* map = &zones->map;
    for (unsigned pass = 0; pass < 2; ++pass)
    {
        map->visProps[pass].SetCount(0);
        map->visClusters[pass].SetCount(0);
    }
    // The lists are cleared before this, so a map without grids draws nothing instead of stale
    // entries.
    if (!map->withGrids)
        return;
    const Rect& m = map->rect;
    // An eye outside the map is moved to its edge, so the chunk numbers below do not turn
    // negative.
    const float cx = std::clamp(map->eye.x, m.x0, m.x1), cy = std::clamp(map->eye.y, m.y0, m.y1);
    // A chunk is 32 cells of 96 units. An eye 7000 units from the edge is in cell 72 and so in
    // chunk 2.
    const int32_t chunkX = (int32_t)((uint32_t)std::floor((cx - m.x0) / 96) >> 5);
    const int32_t chunkY = (int32_t)((uint32_t)std::floor((m.y1 - cy) / 96) >> 5);
    for (unsigned level = 1; level < ZONE_LEVEL_COUNT; ++level)
    {
        const ZnLevelGrid& g = map->levels[level];
        const IVisPlanes planes = IPlanes(level - 1);
        // A chunk is 2^s cells wide at this level: 16 at level 1, 8 at level 2. The mask picks the
        // cell within its chunk.
        const int32_t s = (int32_t)(5 - level), mask = (1 << s) - 1;
        for (int32_t y = g.active.y1 - 1; y >= g.active.y0; --y)
        {
            const int32_t ry = g.mapCells.y1 - 1 - y;
            // Rows count down from the map's high y edge and are shifted to put the eye's chunk at
            // 12. At level 1 with chunkY = 3, ry = 53 is cell 5 of chunk 3, which gives 5 + (12 <<
            // 4) = 197.
            const int32_t row = (ry & mask) + (((ry >> s) - chunkY + ZN_VIS_CENTRE) << s);
            for (int32_t x = g.active.x0; x < g.active.x1; ++x)
            {
                const int32_t rx = x - g.mapCells.x0;
                const int32_t column = (rx & mask) + (((rx >> s) - chunkX + ZN_VIS_CENTRE) << s);
                bool normal, reflect;
                IVisBits(planes, column, row, &normal, &reflect);
                if (!normal && !reflect)
                    continue;
                unsigned count = 0, slots = 0;
                // The lists need writable props, because ZnUpdate changes opacity, timer and stamp
                // through them.
                ZnProp* props = const_cast<ZnProp*>(ZnMapGetCellProps(map, level, x, y, &count, &slots));
                for (unsigned k = 0; k < count; ++k)
                {
                    if (normal)
                        map->visProps[0].Add(&props[k]);
                    if (reflect)
                        map->visProps[1].Add(&props[k]);
                }
            }
        }
    }
    const ZnLevelGrid& g0 = map->levels[0];
    // A cluster covers 4 cells of 96 units, as much as one level-2 cell, so it uses the same
    // bitmap as level 2, with 8 clusters to a chunk.
    const IVisPlanes planes = IPlanes(1);
    for (int32_t y = g0.active.y1 - 1; y >= g0.active.y0; --y)
    {
        // Only the lowest row of each block goes on, counted from the window's low edge, so y is
        // the cluster's first row.
        if ((y - g0.active.y0) % (int32_t)ZN_CLUSTER_CELLS)
            continue;
        const int32_t r = (g0.mapCells.y1 - 1 - y) >> 2;
        const int32_t row = (r & 7) + ((r >> 3) - chunkY + ZN_VIS_CENTRE) * 8;
        for (int32_t x = g0.active.x0; x < g0.active.x1; x += (int32_t)ZN_CLUSTER_CELLS)
        {
            const int32_t c = (x - g0.mapCells.x0) >> 2;
            const int32_t column = (c & 7) + ((c >> 3) - chunkX + ZN_VIS_CENTRE) * 8;
            bool normal, reflect;
            IVisBits(planes, column, row, &normal, &reflect);
            // The grid is stored as a ring, so cells keep their place when the window moves. The
            // second modulo brings negative values back into range: -3 with a width of 32 becomes
            // 29.
            int32_t i = g0.ringX + x - g0.originX, j = g0.ringY + y - g0.originY;
            i = (i % (int32_t)g0.w + (int32_t)g0.w) % (int32_t)g0.w;
            j = (j % (int32_t)g0.h + (int32_t)g0.h) % (int32_t)g0.h;
            ZnCluster* cluster = &map->clusters[(unsigned)(i / 4) + (g0.w / 4) * (unsigned)(j / 4)];
            if (!cluster->model)
                continue;
            if (normal)
                map->visClusters[0].Add(cluster);
            if (reflect)
                map->visClusters[1].Add(cluster);
        }
    }
}

// Sets the opacity from distance alone: 1 up to the fade start, 0 from the visible distance on,
// linear between. With S = 600 and M = 1000, a prop at 700 gets 300 / 400 = 0.75.
void ZnMapPropFade(const ZnMap* map, ZnProp* prop)
{
    ASSERT_TEXT(prop->mipLevel > 0, "level > 0");
    const float M = ZnMapVisibleDistance(map, prop->mipLevel);
    const float S = IFadeStart(prop);
    float d2 = IHorizontalDistanceSq(map, prop->position);
    // Testing the outer limit first means that the last branch is reached with M greater than S,
    // so the division is never by zero.
    if (d2 >= M * M)
        prop->opacity = 0;
    else if (d2 <= S * S)
        prop->opacity = 1;
    else
        prop->opacity = std::clamp((M - MathSqrt(&d2)) / (M - S), 0.0f, 1.0f);
}

// Fades a prop with distance and, from level 2 up, also when it stands in the line of sight. The
// parts from partsStart on are those ModelUpdate has just added for this prop. Expects a prop
// nearer than the visible distance, which ZnUpdate checks before the call; this keeps M - S
// positive. The model's alpha is set only when the opacity changed.
void ZnMapPropOcclusion(Zones* zones, ZnProp* prop, float dt, unsigned partsStart, const TArray<HGrModel>& parts)
{
    ZnMap* map = &zones->map;
    const float before = prop->opacity;
    const unsigned level = prop->mipLevel;
    const float M = ZnMapVisibleDistance(map, level);
    const float S = IFadeStart(prop);
    float d2 = IHorizontalDistanceSq(map, prop->position);
    if (d2 > S * S)
        prop->opacity = std::clamp((M - MathSqrt(&d2)) / (M - S), 0.0f, 1.0f);
    else if (level < 2)
        prop->opacity = 1;
    else
    {
        bool blocking = false;
        const ZnModelInfo* info = (const ZnModelInfo*)prop->layer->resolved[prop->fileIndex];
        if (parts.Count() > partsStart && !map->occlusionFadeOff && info && !info->noFade &&
            info->height > ZN_FADE_MIN_HEIGHT)
        {
            const Circle circle = {prop->position.x, prop->position.y, prop->layer->radius};
            float t0 = 0, t1 = 0;
            // A flat test against the prop's circle rules out most props before the ray is tried
            // against each part.
            if (MathSegmentCircle2d(circle, {map->eye.x, map->eye.y}, {map->eyeToTarget.x, map->eyeToTarget.y}, &t0,
                                    &t1))
                for (unsigned i = partsStart; i < parts.Count() && !blocking; ++i)
                {
                    // Passed by address, so each part starts again from the full view distance.
                    float dist = map->viewDistance;
                    blocking = GrModelIntersectRay(parts[i], &map->eye, &map->viewDir, 0, &dist, 0) != 0;
                }
        }
        if (blocking)
        {
            // The timer delays both directions. While the view is blocked it runs down to 0 and
            // then the opacity drops by 2 * dt; once clear it runs up to ZN_FADE_RETURN_WAIT and
            // then the opacity rises by 4 * dt. A view blocked for a moment therefore causes no
            // flicker.
            if (prop->timer == 0)
            {
                // A prop already below the floor is left alone; without this test the max would
                // make it jump up.
                if (prop->opacity > ZN_FADE_FLOOR)
                    prop->opacity = std::max(prop->opacity - 2 * dt, ZN_FADE_FLOOR);
            }
            else
                prop->timer = std::max(prop->timer - dt, 0.0f);
        }
        else if (prop->timer < ZN_FADE_RETURN_WAIT)
            prop->timer = std::min(prop->timer + dt, ZN_FADE_RETURN_WAIT);
        else if (prop->opacity < 1)
        {
            prop->opacity += 4 * dt;
            if (prop->opacity >= 1)
            {
                prop->opacity = 1;
                // Fully back, the prop gets the delay that has to run out before it fades again.
                prop->timer = ZN_FADE_DELAY;
            }
        }
    }
    // The conversion to an alpha of 0 to 255 relies on this range.
    ASSERT_TEXT(prop->opacity <= 1.0f, "prop->opacity <= 1.0f");
    ASSERT_TEXT(prop->opacity >= 0.0f, "prop->opacity >= 0.0f");
    if (prop->opacity != before && prop->model)
        ModelSetAlpha(prop->model, MathRoundU(prop->opacity * 255));
}

// Takes the squared distance q and fades a cluster over the last 768 units before R. At detail 1,
// R is (1920 / 96 + 3) * 96 = 2208, so clusters are opaque up to 1440, half faded at 1824 and gone
// past 2208.
uint8_t ZnClusterAlpha(unsigned detail, float q)
{
    const float R = (float)((detail * (detail < 2 ? 1920u : 3840u) / 96 + 3) * 96);
    if (q > R * R)
        return 0;
    if (q <= (R - 768) * (R - 768))
        return 255;
    return (uint8_t)MathRoundU(255 * std::max(0.0f, 1 - (MathSqrt(&q) - (R - 768)) / 768));
}

// Appends the models to draw for one pass, 0 for the normal view and any other value for the
// reflection. ZnMapBuildVisLists must have run since the props last changed. Props are animated
// and, in pass 0, faded; clusters get their alpha and light transform; the sway phase advances at
// the end.
void ZnUpdate(Zones* zones, unsigned pass, float dt, float windFactor, uint32_t frame, TArray<HGrModel>* models)
{
    ASSERT_TEXT(zones, "zones");
    ASSERT_TEXT(models, "models");
    ZnMap* map = &zones->map;
    ASSERT_TEXT(!map->propsInvalid, "!m_propsInvalid");
    uint32_t k = frame;
    for (ZnProp* p : map->visProps[pass ? 1 : 0])
    {
        if (pass == 0)
        {
            ASSERT_TEXT(p->mipLevel > 0, "prop->mipLevel > 0");
            const float M = ZnMapVisibleDistance(map, p->mipLevel);
            // Beyond the visible distance a prop is neither drawn nor stamped.
            if (IHorizontalDistanceSq(map, p->position) >= M * M)
                continue;
        }
        float w = 0;
        // The stamp makes a prop seen in both passes advance once per frame; the second time it
        // gets 0. The running counter varies the rate a little from one prop to the next, so equal
        // models do not move in step.
        if (p->stamp != frame)
            w = dt * ZN_TIME_SCALE[(++k) & 3];
        // Marks where this prop's parts begin in the shared list, for the ray tests in
        // ZnMapPropOcclusion.
        const unsigned start = models->Count();
        if (p->model)
            ModelUpdate(p->model, w, models, pass ? (uint32_t)MODEL_UPDATE_NO_DETAIL : 0u);
        // The fade depends on the eye, and its timers must not run twice in a frame, so the
        // reflection pass leaves the opacity alone.
        if (pass == 0)
            ZnMapPropOcclusion(zones, p, dt, start, *models);
        p->stamp = frame;
    }
    for (ZnCluster* c : map->visClusters[pass ? 1 : 0])
    {
        const float dx = c->cx - map->eye.x, dy = c->cy - map->eye.y;
        const uint8_t alpha = ZnClusterAlpha(map->detail, dx * dx + dy * dy);
        if (alpha != c->alpha)
        {
            c->alpha = alpha;
            // Alpha sits in the top byte over white: 128 gives 0x80FFFFFF.
            GrModelSetPartColor(c->model, 0, (uint32_t)alpha << 24 | 0xFFFFFFu);
        }
        if (!c->alpha || !c->model)
            continue;
        // Other clusters have no light texture, and ZnClusterSetTexTransform asserts this flag.
        if (c->flags & CLUSTER_FLAG_MULTITEXTURED)
            ZnClusterSetTexTransform(c);
        models->Add(c->model);
    }
    ZnClusterSetSway(map, dt, windFactor);
}

// Packs textures into the smallest fitting atlas by halving blocks. Sizes become codes, each code
// having twice the area of the one below, so two blocks of code k fill one of code k + 1. The
// needed blocks are counted upwards, then positions are dealt out downwards. offsets receives an
// x, y pair per texture in input order.
void ZnClusterPackAtlas(unsigned n, const uint32_t* sizes, uint32_t* offsets, uint32_t* atlasWidth,
                        uint32_t* atlasHeight)
{
    *atlasWidth = *atlasHeight = 0;
    if (!n)
        return;
    std::vector<uint32_t> w(n), h(n), code(n);
    unsigned count[18] = {};
    for (unsigned i = 0; i < n; ++i)
    {
        w[i] = sizes[2 * i];
        h[i] = sizes[2 * i + 1];
        // Sides must be 8 to 512 and the width one to two times the height; anything else is
        // placed as 8 x 8.
        if (w[i] > 512 || h[i] > 512 || w[i] < 8 || h[i] < 8 || w[i] < h[i] || w[i] > 2 * h[i])
            w[i] = h[i] = 8;
        // The code is the logarithm of the area less 6, as 8 x 8 has 2^6 texels. 64 x 32 is 2^11
        // and gives code 5, for which ZnTextureSize returns 64 x 32 again.
        code[i] = MathHighBitPos(w[i] * h[i]) - 6;
        ++count[code[i]];
    }
    // After this, count[k] holds the textures of code k plus the blocks that must be split for
    // smaller ones. Three textures of code 0 alone give 3, 2, 1, 1 and so on.
    for (unsigned k = 0; k <= 15; ++k)
        count[k + 1] += (count[k] + 1) / 2;
    uint32_t tw = 0, th = 0;
    if (count[16] > 1)
    {
        LogMsg(LOG_ERROR, "Maximum groundcover texture budget exceeded");
        // More than one block of the largest size would be needed: all offsets become 0 and the
        // atlas gets the full 2048 x 2048.
        std::fill(offsets, offsets + 2 * n, 0u);
        ZnTextureSize(16, &tw, &th);
        *atlasWidth = tw;
        *atlasHeight = th;
        return;
    }
    // Steps down while a single block of the next smaller size still holds everything. For the
    // three 8 x 8 textures it stops at code 2, a 16 x 16 atlas. The search ends at code 1, so the
    // smallest atlas is 16 x 8.
    unsigned a = 16;
    for (unsigned steps = 0; steps < 15 && count[a - 1] == 1; ++steps)
        --a;
    ZnTextureSize(a, atlasWidth, atlasHeight);

    std::vector<unsigned> order(n);
    std::iota(order.begin(), order.end(), 0u);
    // Largest first, as the blocks are dealt out in falling size. The index settles ties, which
    // keeps the result the same from run to run.
    std::sort(order.begin(), order.end(), [&](unsigned x, unsigned y)
              { return code[x] != code[y] ? code[x] > code[y] : x > y; });
    // Block positions level by level: at code k the first ceil(m / 2) blocks are parents of the
    // m blocks of code k - 1; the rest are leaves taking the next textures.
    std::vector<std::pair<uint32_t, uint32_t>> blocks = {{0, 0}};
    unsigned next = 0;
    // For the three 8 x 8 textures, code 2 splits (0, 0) into (0, 0) and (0, 8), and code 1 splits
    // these into (0, 0), (8, 0) and (0, 8), which the textures then take.
    for (int k = (int)a; k >= 0 && next < n; --k)
    {
        const unsigned below = k > 0 ? count[k - 1] : 0;
        const unsigned parents = (below + 1) / 2;
        uint32_t bw = 0, bh = 0;
        ZnTextureSize((unsigned)k, &bw, &bh);
        std::vector<std::pair<uint32_t, uint32_t>> children;
        for (unsigned b = 0; b < blocks.size(); ++b)
        {
            const auto [x, y] = blocks[b];
            if (b < parents)
            {
                // Odd codes are twice as wide as high and split side by side; even ones are square
                // and split into an upper and a lower half.
                const bool odd = k & 1;
                children.push_back({x, y});
                // With an odd number of blocks below, the last parent gets one child and its other
                // half stays unused.
                if (children.size() < below)
                    children.push_back(odd ? std::pair<uint32_t, uint32_t>{x + bw / 2, y}
                                           : std::pair<uint32_t, uint32_t>{x, y + bh / 2});
            }
            else if (next < n && code[order[next]] == (unsigned)k)
            {
                offsets[2 * order[next]] = x;
                offsets[2 * order[next] + 1] = y;
                ++next;
            }
        }
        blocks = std::move(children);
    }
}
