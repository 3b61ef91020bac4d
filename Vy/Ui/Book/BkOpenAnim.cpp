// The opening book's animation: the spring that closes its view for a change of pages and opens
// it again on the other view, and where the view, the side art and the close button go meanwhile.
#include "Vy/Ui/Book/Book.h"

#include <algorithm>

void BkOpeningRestart(BkOpening* o)
{
    o->target = 0;
    o->open = false;
}

bool BkOpeningTick(BkOpening* o, float elapsed, bool viewsMatch)
{
    BkSpringStep(&o->position, &o->velocity, o->target, o->timeConstant, elapsed, false);
    if (o->open || o->position >= 0.1f || !viewsMatch)
        return false;
    o->target = 1;
    o->position = 0.1f;
    o->open = true;
    return true;
}

BkOpeningPlace BkOpeningGeometry(float position, float width, float height)
{
    BkOpeningPlace p = {};
    const float quarter = width / 4;
    const float side = std::max(0.0f, (position - 0.75f) * 4);
    p.sideShown = side >= 0.1f;
    p.sideWidth = side * quarter;
    p.sideHeight = height - 40;
    p.sideX = quarter - quarter * (1 - position);
    const float s = position > 0.75f ? 1 : position * 1.3333334f;
    p.viewX = quarter + p.sideWidth - 0.5f;
    p.viewY = 20;
    p.viewWidth = 0.75f * width * s;
    p.viewHeight = height - 40;
    p.contentShift = (1 - s) * 0.75f * width;
    p.closeX = p.viewX + p.viewWidth - 139;
    p.closeY = 400;
    return p;
}

unsigned BkHighestPage(uint32_t pageMask)
{
    unsigned page = 0;
    for (unsigned bit = 0; bit < 32; ++bit)
        if (pageMask >> bit & 1)
            page = bit + 1;
    return page;
}
