// The page-turning book's turn: which page zone a press takes, where the fold follows the
// pointer, whether a release completes or gives up the turn, and the critically damped spring
// that moves the fold and steps the resting page one sheet at a time toward the target page.
#include "Vy/Ui/Book/Book.h"

#include "Base/Rtl/Log.h"

#include <algorithm>
#include <cmath>

namespace IBkTurnFile
{

// The rectangle is half open: x0 and y0 belong to it, x1 and y1 don't, so the two halves meet at
// 256 without sharing a point.
struct IZone
{
    float x0, y0, x1, y1;
};
// Corners first (bottom left, bottom right, top left, top right), then the two halves.
constexpr IZone ZONES[BK_ZONE_NONE] = {
    {0, 0, 64, 64},       {448, 0, 512, 64}, {0, 386, 64, 450},
    {448, 386, 512, 450}, {0, 0, 256, 450},  {256, 0, 512, 450},
};
// A forward turn is passed left of 65% of the book's width, a backward turn right of 35%, so both
// need the same travel of 179.2 from their starting edge.
constexpr float PASS_FORWARD = 332.8f, PASS_BACK = 179.2f;
constexpr uint32_t QUICK_MS = 1000;
constexpr int CONTENTS_JUMP = 3;

void ITurnSound(const BkTurn* turn, uint32_t file)
{
    if (turn->sound)
        turn->sound(file);
}

float IClampX(float x)
{
    return std::clamp(x, 0.0f, BK_BOOK_WIDTH);
}

} // namespace IBkTurnFile

using namespace IBkTurnFile;

// The first match wins, so a corner hides the half beneath it: (10, 10) lies in zones 0 and 4 and
// gives 0. x = 512 or y = 450 is already outside.
unsigned BkTurnZone(float x, float y)
{
    for (unsigned z = 0; z < BK_ZONE_NONE; ++z)
        if (x >= ZONES[z].x0 && x < ZONES[z].x1 && y >= ZONES[z].y0 && y < ZONES[z].y1)
            return z;
    return BK_ZONE_NONE;
}

// Only the fold starts to move here; pageTarget stays on the front page until BkTurnRelease
// decides. A turn given up and still springing back doesn't block a new press, because its
// pageTarget equals pageFront again.
bool BkTurnPress(BkTurn* t, float x, float y, uint32_t nowMs)
{
    if (t->pageTarget != t->pageFront)
        return false; // a turn is still under way
    const unsigned zone = BkTurnZone(x, y);
    if (zone == BK_ZONE_NONE)
        return false;
    // The zone table puts the right side at odd indices (1, 3, 5), and the right side turns
    // forward.
    const bool forward = zone % 2 == 1;
    if (forward ? t->pageFront + 1 >= t->pageCount : t->pageFront <= 0)
        return false;
    // The fold starts at the edge where the sheet lies flat, and only the target takes the
    // pointer, so the spring lifts the sheet toward it instead of jumping.
    t->position = forward ? BK_BOOK_WIDTH : 0;
    t->turningPage = t->pageFront + (forward ? 1 : -1);
    t->timeConstant = 0.15f;
    t->target = IClampX(x);
    t->direction = forward ? BK_DIR_FORWARD : BK_DIR_BACK;
    t->grabbed = zone;
    t->grabX = x;
    t->grabY = y;
    t->pressTime = nowMs;
    return true;
}

void BkTurnDrag(BkTurn* t, float x)
{
    if (t->grabbed != BK_ZONE_NONE)
        t->target = IClampX(x);
}

void BkTurnRelease(BkTurn* t, float x, float y, uint32_t nowMs)
{
    if (t->grabbed == BK_ZONE_NONE)
        return;
    unsigned zone = BkTurnZone(x, y);
    // A release outside the book counts as a half, which never equals a grabbed corner, so the
    // turn is then judged by distance alone.
    if (zone == BK_ZONE_NONE)
        zone = x < BK_BOOK_WIDTH / 2 ? 4 : 5;
    const bool forward = t->direction == BK_DIR_FORWARD;
    const bool passed = forward ? x < PASS_FORWARD : x > PASS_BACK;
    const bool half = t->grabbed == 4 || t->grabbed == 5;
    bool completed = false;
    // A press in corner 1 released there at x = 500 completes though 500 isn't below 332.8; the
    // same release after grabbing half 5 is given up.
    if ((half || zone != t->grabbed) && !passed)
    {
        t->pageTarget = t->pageFront;
        t->target = forward ? BK_BOOK_WIDTH : 0;
    }
    else
    {
        // A press and release in one corner always turns the page.
        t->pageTarget = t->pageFront + (forward ? 1 : -1);
        t->target = forward ? 0 : BK_BOOK_WIDTH;
        completed = true;
    }
    // The unsigned subtraction gives the right duration even when the millisecond counter wraps
    // between press and release.
    ITurnSound(t, completed && nowMs - t->pressTime <= QUICK_MS ? BK_SOUND_FLIP : BK_SOUND_SLOW);
    t->grabbed = BK_ZONE_NONE;
    if (t->pageTarget >= t->pageCount || t->pageTarget < 0)
    {
        LogMsg(LOG_ERROR, "Book: turn to page %d of %d", t->pageTarget, t->pageCount);
        t->pageTarget = t->pageFront;
    }
}

void BkTurnJump(BkTurn* t, int page)
{
    if (page < 0 || page >= t->pageCount)
    {
        LogMsg(LOG_ERROR, "Book: page %d of %d asked for", page, t->pageCount);
        return;
    }
    // Position equals target and pageTarget equals pageFront, so the next tick finds nothing to
    // move.
    t->pageTarget = t->pageFront = page;
    t->position = t->target = 0;
    t->velocity = 0;
    t->sheetSounds = false;
    t->turningPage = -1;
    t->direction = BK_DIR_NONE;
    t->timeConstant = 0.1f;
    t->grabbed = BK_ZONE_NONE;
}

void BkTurnGoTo(BkTurn* t, int page)
{
    if (page < 0 || page >= t->pageCount)
    {
        LogMsg(LOG_ERROR, "Book: page %d of %d asked for", page, t->pageCount);
        return;
    }
    if (page == t->pageFront && t->pageTarget == t->pageFront)
        return;
    // With a sheet already in the air the fold goes on from where it is; only a resting book
    // starts it at an edge.
    const bool resting = t->turningPage < 0;
    t->pageTarget = page;
    t->grabbed = BK_ZONE_NONE;
    if (page > t->pageFront)
    {
        t->target = 0;
        if (resting)
            t->position = BK_BOOK_WIDTH;
        t->direction = BK_DIR_FORWARD;
        t->turningPage = t->pageFront + 1;
    }
    else
    {
        t->target = BK_BOOK_WIDTH;
        if (resting)
            t->position = 0;
        t->direction = BK_DIR_BACK;
        t->turningPage = t->pageFront - 1;
    }
    // From page 2 to 4 a flip plays now and another when the second sheet starts; from 2 to 5 one
    // jump sound covers the whole turn.
    t->sheetSounds = std::abs(page - t->pageFront) < 3;
    ITurnSound(t, t->sheetSounds ? BK_SOUND_FLIP : BK_SOUND_JUMP);
    t->timeConstant = 0.1f;
}

// From page 1 to 10 the book jumps to 7 and turns three sheets. The range check and the distance
// tests together keep the jump's own page inside the book.
void BkTurnGoToFromContents(BkTurn* t, int page)
{
    if (page < 0 || page >= t->pageCount)
    {
        LogMsg(LOG_ERROR, "Book: page %d of %d asked for", page, t->pageCount);
        return;
    }
    // At most three sheets are seen turning.
    if (page > t->pageFront + CONTENTS_JUMP)
        BkTurnJump(t, page - CONTENTS_JUMP);
    else if (page < t->pageFront - CONTENTS_JUMP)
        BkTurnJump(t, page + CONTENTS_JUMP);
    BkTurnGoTo(t, page);
}

// k approximates exp(-e) and stays at or below 1 for any elapsed time from 0 up, so long frames
// remain stable. From 512 at rest toward 0, with time constant 0.1 and elapsed 0.05, e is 1, k is
// 0.375 and the new position 384. timeConstant must not be 0.
void BkSpringStep(float* position, float* velocity, float target, float timeConstant,
                  float elapsed, bool snap)
{
    const float w = 2 / timeConstant, e = w * elapsed;
    const float k = 1 / (1 + e + 0.5f * e * e + 0.1666667f * e * e * e);
    const float d = *position - target, s = (*velocity + w * d) * elapsed;
    *position = target + (d + s) * k;
    *velocity = (*velocity - w * s) * k;
    // BkTurnTick tests for arrival by exact equality, which the decay alone might not reach for
    // many frames.
    if (snap && std::fabs(*position - target) < 1)
        *position = target;
}

void BkTurnTick(BkTurn* t, float elapsed)
{
    if (t->position != t->target)
        BkSpringStep(&t->position, &t->velocity, t->target, t->timeConstant, elapsed, true);
    if (t->grabbed != BK_ZONE_NONE || t->position != t->target)
        return;
    if (t->pageTarget == t->pageFront)
    {
        t->turningPage = -1; // at rest, also after a turn given up
        return;
    }
    const bool forward = t->pageFront < t->pageTarget;
    // The front page changes only once the fold has arrived, one sheet per arrival.
    t->pageFront += forward ? 1 : -1;
    if (t->pageFront == t->pageTarget)
    {
        t->turningPage = -1;
        t->velocity = 0;
    }
    else
    {
        // The next sheet starts at the opposite edge and keeps the velocity, so a run of sheets
        // doesn't slow to a stop between pages.
        t->turningPage = t->pageFront + (forward ? 1 : -1);
        t->position = forward ? BK_BOOK_WIDTH : 0;
        t->target = forward ? 0 : BK_BOOK_WIDTH;
        if (t->sheetSounds)
            ITurnSound(t, BK_SOUND_FLIP);
    }
}

BkSheetPlace BkSheetGeometry(float x, bool front, uint32_t direction)
{
    BkSheetPlace p = {};
    if (front)
    {
        p.leftShown = p.rightShown = true;
        p.leftWidth = p.rightWidth = BK_BOOK_WIDTH / 2;
        p.rightX = BK_BOOK_WIDTH / 2;
        return p;
    }
    if (direction == BK_DIR_NONE)
        return p;
    const bool forward = direction == BK_DIR_FORWARD;
    // Forward at x = 256, w is 128: the halves lie at 256 and 384, with the fold line at 384.
    const float w = forward ? (BK_BOOK_WIDTH - x) / 2 : x / 2;
    const float left = forward ? x : 0;
    p.leftX = std::floor(left + 0.5f);
    p.leftWidth = std::round(w);
    p.rightX = std::round(left + w);
    p.rightWidth = std::round(w);
    p.rightShift = std::round(BK_BOOK_WIDTH / 2 - w);
    p.leftShown = p.rightShown = w >= 8;
    // The shades meet at the fold line, between the two halves.
    const float fold = left + w;
    p.shadeWidth = std::round(std::min(w, 128.0f));
    p.shadeLeftX = std::round(fold - p.shadeWidth);
    p.shadeRightX = std::round(fold);
    p.shadeShown = p.shadeWidth > 0;
    float opacity = 1;
    // The shades fade out near both edges: x = 480 gives 12 / 64 = 0.1875, x = 52 gives 0.5, and x
    // = 20 or less gives 0.
    if (x + 20 > 448)
        opacity = (BK_BOOK_WIDTH - (x + 20)) / 64;
    else if (x - 20 < 64)
        opacity = (x - 20) / 64;
    p.shadeOpacity = std::clamp(opacity, 0.0f, 1.0f);
    return p;
}
