// The compass and the floating labels' plain code on fakes: strokes drawn and received (any
// knots, ids, owners and counts), pings on agents that come and go, flags at any position,
// updates at any clock, rotation and square (NaN and infinities included), the geometry's
// mappings and zones, marker opacity, and the glyphs and curves of floating numbers for any
// value, the command flag's keys, timer and buttons with any flag, and the map window's moves and
// refills round any centre. Nothing may crash, read out of bounds or overflow; every projected
// point of a drawn stroke lies inside the square grown by nothing more than rounding; the command
// flags stay flags or none; every refill lies in the new window in whole blocks.
#include "Tools/Fuzz/FuzzBytes.h"

#include "Vy/Ui/AgentText/AtCurve.h"
#include "Vy/Ui/Compass/CompassCanvas.h"
#include "Vy/Ui/Compass/CompassCommand.h"
#include "Vy/Ui/Compass/CompassMap.h"

#include <vector>

#include <cmath>
#include <cstdlib>

namespace
{

// The canvas callbacks are plain functions without a context argument, so they draw their answers
// from the running input through this pointer. It points at a local of LLVMFuzzerTestOneInput and
// is set anew for each input before the canvas exists.
FuzzBytes* s_in;
unsigned s_sentKnots;

// Receives the strokes the canvas sends. A message must hold at least one knot and at most
// COMPASS_KNOTS_PER_MESSAGE. Adding up a bit of each knot reads the whole array, so a count larger
// than the array shows as a bad read.
void ISend(uint32_t, unsigned count, const CompassKnot* knots)
{
    if (count == 0 || count > COMPASS_KNOTS_PER_MESSAGE)
        abort();
    for (unsigned i = 0; i < count; ++i)
        s_sentKnots += (unsigned)(knots[i].x & 1);
}

// Ids divisible by 4 are never valid and use up no input. Any other id is refused for byte values
// 250 to 255, so an agent can vanish between two calls.
bool IValid(uint32_t agent)
{
    return (agent & 3) != 0 && s_in->Byte() < 250;
}

// The id is ignored, so the same agent may jump anywhere between two calls. Braces evaluate left
// to right, which fixes x as the first value read.
Vec2 IPosition(uint32_t)
{
    return {s_in->Float(), s_in->Float()};
}

Vec2 IPoint(FuzzBytes& in)
{
    // Mostly plain values, sometimes any bits.
    if (in.Byte() & 1)
        return {in.Float(), in.Float()};
    // Signed 16-bit values times 3 give whole coordinates from -98304 to 98301.
    return {(float)(int16_t)in.Half() * 3.0f, (float)(int16_t)in.Half() * 3.0f};
}

} // namespace

// Plays the input as a sequence of up to 200 steps, each chosen by one byte. The canvas, command
// flag, map window, clock, square and view live across the steps, so each step meets the state
// that the earlier ones left.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzBytes in{data, size};
    s_in = &in;
    const CompassCanvasIo io = {ISend, IValid, IPosition};
    uint32_t now = in.Word();
    CCompassCanvas canvas(io, now);
    CompassCommand command;
    CompassTexelRect mapWindow = {0, 0, 0, 0};
    // A 4 by 4 block takes the two words that the fill callback writes, which makes size * size /
    // 16 * 2 = size * size / 8 words for the whole map.
    std::vector<uint32_t> mapBits(COMPASS_MAP_SIZE * COMPASS_MAP_SIZE / 8, 0);
    Rect square = {0, 0, 256, 256};
    // The rotation is a sine and cosine pair, so {0, 1} is the unrotated view.
    CompassView view = {{0, 0}, {0, 1}};
    for (unsigned step = 0; step < 200 && in.More(); ++step)
    {
        switch (in.Byte() % 15)
        {
            case 0: canvas.MouseDown(IPoint(in), now); break;
            case 1: canvas.MouseMove(IPoint(in), now); break;
            case 2: canvas.MouseUp(IPoint(in), now); break;
            case 3:
            {
                CompassKnot knots[20];
                // Gives 0 to 19 knots, so the array is never overrun and an empty message is tried
                // too.
                const unsigned count = in.Byte() % 20;
                for (unsigned i = 0; i < count; ++i)
                    knots[i] = {(int32_t)in.Word(), (int32_t)in.Word()};
                canvas.AddKnots((int32_t)in.Word(), (int32_t)in.Word(), count, knots, now);
                break;
            }
            case 4: canvas.AddPing(IPoint(in), in.Word(), in.Byte() & 1 ? in.Word() : 0, in.Byte() & 1); break;
            case 5: canvas.FlagMoved(in.Byte() % 10, IPoint(in), in.Byte() & 1); break;
            case 6: canvas.FlagRemoved(in.Byte() % 10); break;
            case 7:
            {
                Vec2 path[8];
                // Modulo 9 allows 0 to 8 points, from an empty path to a full array.
                const unsigned count = in.Byte() % 9;
                for (unsigned i = 0; i < count; ++i)
                    path[i] = IPoint(in);
                canvas.SetGuidePath(count, path, now);
                break;
            }
            case 8:
            {
                // Only this step moves the clock, by up to 65535, so events between two updates
                // share one time. The start is any 32-bit value and the sum may wrap: 0xFFFFFF00 +
                // 0x200 gives 0x100.
                now += in.Half();
                const float seconds = in.Byte() & 1 ? in.Float() : (float)in.Byte() / 50.0f;
                canvas.Update(now, seconds, square, view);
                const float side = square.x1 - square.x0;
                for (const CompassStrokeDraw& stroke : canvas.Strokes())
                {
                    // A drawn stroke needs at least two points and exactly one intensity for each.
                    if (stroke.points.size() < 2 || stroke.points.size() != stroke.intensity.size())
                        abort();
                    // The bounds are tested only for a finite square below 1e6, a finite centre
                    // and no rotation. The margin of 1 is for rounding: with a side of 256, x may
                    // run from -1 to 257.
                    if (std::isfinite(side) && side > 0 && side < 1e6f && std::isfinite(view.centre.x) &&
                        std::isfinite(view.centre.y) && view.rotation.x == 0 && view.rotation.y == 1)
                        for (const Vec2& p : stroke.points)
                            if (std::isfinite(p.x) && (p.x < square.x0 - 1 || p.x > square.x1 + 1))
                                abort();
                    // Written as a negated comparison so that NaN aborts as well; i < 0 would let
                    // it pass.
                    for (float i : stroke.intensity)
                        if (!(i >= 0))
                            abort();
                }
                canvas.Pings(square, view);
                if (canvas.PingList().size() > COMPASS_MAX_PINGS)
                    abort();
                break;
            }
            case 9:
            {
                // The side may be negative, zero, NaN or infinite. The new square and view are
                // used by later updates and mappings.
                const float side = in.Byte() & 1 ? in.Float() : (float)in.Half();
                square = {0, 0, side, side};
                view.centre = IPoint(in);
                if (in.Byte() & 1)
                {
                    const float a = in.Float();
                    // An infinite or NaN angle makes both parts NaN, so the mappings meet a
                    // rotation that is no unit vector.
                    view.rotation = {std::sin(a), std::cos(a)};
                }
                else
                    view.rotation = {0, 1};
                break;
            }
            case 10:
            {
                Vec2 out;
                const Vec2 p = IPoint(in);
                // The results of the mappings are dropped; the calls only have to survive any
                // square, view and point. The quantized knot is the exception: it must fit signed
                // 16 bits even when the point is NaN or infinite.
                CompassWorldToFrame(square, view, p, in.Float(), in.Byte() & 1, &out);
                CompassFrameToWorld(square, view, p);
                CompassInDisc(square, p);
                const CompassKnot k = CompassQuantizeKnot(p);
                if (k.x < -32768 || k.x > 32767 || k.y < -32768 || k.y > 32767)
                    abort();
                CompassPackKnot(k);
                CompassFindButton(in.Float(), in.Float(), IPoint(in), in.Byte() & 1);
                CompassMeasure(IPoint(in));
                CompassSquare(IPoint(in));
                break;
            }
            case 11:
            {
                CompassMarkerAlpha(in.Float(), in.Byte() & 1);
                // A marker's explored test over a grid and words of any size, ids of any area.
                const Rect map = {in.Float(), in.Float(), in.Float(), in.Float()};
                const int32_t area[4] = {(int32_t)in.Word(), (int32_t)in.Word(), (int32_t)in.Word(), (int32_t)in.Word()};
                // The dimensions can claim a grid far larger than the 0 to 7 words passed below,
                // so the lookup has to be bounded by the word count as well.
                const uint32_t dimsX = in.Byte() & 1 ? in.Word() : in.Byte(), dimsY = in.Byte() & 1 ? in.Word() : in.Byte();
                std::vector<uint32_t> words(in.Byte() % 8);
                for (uint32_t& w : words)
                    w = in.Word();
                CompassMarkerExplored(IPoint(in), map, area, dimsX, dimsY, words.data(), (unsigned)words.size());
                break;
            }
            case 13:
            {
                // Two thirds of the draws give a small value from 0 to 9, the rest any 32-bit
                // word, so both ordinary and wild arguments reach Key and Choose.
                const unsigned k = in.Byte() % 3 ? in.Byte() % 10 : in.Word();
                switch (in.Byte() % 4)
                {
                    case 0: command.Key(k, in.Byte() & 1, in.Byte() & 1, in.Byte() & 1); break;
                    case 1: command.Timer(); break;
                    case 2: command.Choose(k); break;
                    default: command.Stop(); break;
                }
                // COMPASS_NO_FLAG is the highest value either field may hold, whatever the calls
                // before.
                if (command.commandFlag > COMPASS_NO_FLAG || command.pendingFlag > COMPASS_NO_FLAG)
                    abort();
                break;
            }
            case 14:
            {
                const Rect map = {in.Float(), in.Float(), in.Float(), in.Float()};
                std::vector<CompassTexelRect> fills;
                const CompassTexelRect needed = CompassMapNeeded(IPoint(in), map);
                // The window starts empty and keeps its place between steps, so a scroll starts
                // from wherever the previous one ended. On false there is nothing to check, and
                // the break leaves the switch, not the step loop.
                if (!CompassMapScroll(&mapWindow, needed, &fills))
                    break;
                for (const CompassTexelRect& r : fills)
                {
                    // Or-ing the corners tests all four at once: a low bit set in any of them
                    // means it is no multiple of 4. A rectangle from 8 to 18 fails, since 18 & 3
                    // is 2.
                    if (r.x0 < needed.x0 || r.y0 < needed.y0 || r.x1 > needed.x1 || r.y1 > needed.y1 || ((r.x0 | r.y0 | r.x1 | r.y1) & 3))
                        abort();
                    // The area is multiplied in 64 bits, as two large sides would overflow 32.
                    // Rectangles above 262144 texels are checked but not filled.
                    if ((int64_t)(r.x1 - r.x0) * (r.y1 - r.y0) <= 512 * 512)
                        CompassMapFill(mapBits.data(), r, [](int32_t, int32_t, uint32_t out[2]) { out[0] = out[1] = 0; });
                }
                break;
            }
            case 12:
            {
                uint8_t glyphs[AT_NUMBER_MAX_GLYPHS];
                // Any 32-bit value is tried, including -2147483648, which has no positive
                // counterpart. Even 0 must give a glyph, and the buffer has exactly the allowed
                // maximum, so one glyph too many is a write past its end.
                const unsigned n = AtNumberGlyphs((int32_t)in.Word(), glyphs);
                if (n < 1 || n > AT_NUMBER_MAX_GLYPHS)
                    abort();
                for (unsigned i = 0; i < n; ++i)
                    if (glyphs[i] >= FLOATER_CHARACTERS)
                        abort();
                // The set index is brought into range first; only the time given to the curve is
                // arbitrary.
                AtCurveEval(AtGetCurveSet(in.Byte() % FLOATER_SPLINES).scale, in.Float());
                break;
            }
        }
    }
    return 0;
}
