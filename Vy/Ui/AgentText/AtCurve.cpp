// The floaters' curves and the number glyphs.
#include "Vy/Ui/AgentText/AtCurve.h"

#include "Base/Rtl/Err.h"

#include <algorithm>
#include <iterator>

namespace
{

// Evaluates keyed curves for scale, opacity and offset over time, and splits a signed number into
// glyph indices. Each constant key array is wrapped with its length and interpolation kind and
// grouped into a set; callers pick a set by index and evaluate its curves one at a time. Keys must
// be in ascending time, because evaluation searches them by halves and the duration reads only the
// last key.
constexpr AtCurveKey s_scale0[] = {{0, 0.757401f}};
constexpr AtCurveKey s_opacity0[] = {{0, 0.001f},        {0.200865f, 0.37137f}, {0.424039f, 1.0f},
                                     {0.837391f, 1.0f},  {1.080876f, 0.37137f}, {1.25f, 0}};
constexpr AtCurveKey s_offset0[] = {{0, 42.102146f}, {1.25f, 150}};
constexpr AtCurveKey s_scale1[] = {{0, 0.757401f}, {0.07879f, 1.230104f}, {0.248886f, 0.88414f}};
constexpr AtCurveKey s_opacity1[] = {{0, 1}, {1.12f, 1}, {1.25f, 0}};
constexpr AtCurveKey s_offset1[] = {{0, 42.102146f}, {1.25f, 150}};
constexpr AtCurveKey s_scale2[] = {{0, 0.432134f}, {0.218691f, 0.757401f}};
constexpr AtCurveKey s_opacity2[] = {{0, 1}, {1.12f, 1}, {1.25f, 0}};
constexpr AtCurveKey s_offset2[] = {{0, 22.102146f}};

template <size_t N>
constexpr AtCurve ICurve(const AtCurveKey (&keys)[N], bool cubic)
{
    return {keys, (unsigned)N, cubic};
}

// Each row is in the order scale, opacity, offset. The curves keep pointers to the key arrays,
// which therefore need static storage.
const AtCurveSet s_sets[FLOATER_SPLINES] = {
    {ICurve(s_scale0, true), ICurve(s_opacity0, true), ICurve(s_offset0, false)},
    {ICurve(s_scale1, true), ICurve(s_opacity1, true), ICurve(s_offset1, true)},
    {ICurve(s_scale2, false), ICurve(s_opacity2, false), ICurve(s_offset2, false)},
};

float ILastTime(const AtCurve& c)
{
    return c.count ? c.keys[c.count - 1].time : 0;
}

} // namespace

float AtCurveEval(const AtCurve& curve, float t)
{
    const unsigned n = curve.count;
    if (!n)
        return 0;
    const AtCurveKey* k = curve.keys;
    // Finds the first key at or after t. A time past the last key holds the last value, and one
    // before the first key holds the first.
    const AtCurveKey* first = std::lower_bound(k, k + n, t, [](const AtCurveKey& key, float time) { return key.time < time; });
    if (first == k + n || n == 1)
        return k[n - 1].value;
    const unsigned i = first == k ? 0 : (unsigned)(first - k) - 1;
    if (t < k[i].time)
        return k[i].value;
    const float span = k[i + 1].time - k[i].time;
    // The span is zero only when t equals a time shared by the first two keys; the first value is
    // then used.
    const float s = span == 0 ? 0.0f : (t - k[i].time) / span;
    // Halfway through s_offset0, at 0.625, s is 0.5 and the result about 96.05.
    if (!curve.cubic)
        return k[i].value + s * (k[i + 1].value - k[i].value);
    // Catmull-Rom through p1 and p2, with the end value repeated where a neighbour is absent. It
    // meets both keys exactly but can leave their range between them: s_opacity1 at 0.56 gives
    // 1.0625.
    const float p0 = k[i ? i - 1 : 0].value, p1 = k[i].value, p2 = k[i + 1].value;
    const float p3 = i + 2 < n ? k[i + 2].value : k[i + 1].value;
    const float a = (p3 + 3 * p1 - p0 - 3 * p2) / 2;
    const float b = (2 * p0 + 4 * p2 - 5 * p1 - p3) / 2;
    const float c = (p2 - p0) / 2;
    return p1 + s * (s * (s * a + b) + c);
}

const AtCurveSet& AtGetCurveSet(unsigned set)
{
    ASSERT_TEXT(set < FLOATER_SPLINES, "m_spline < FLOATER_SPLINES");
    return s_sets[set];
}

float AtCurveSetDuration(unsigned set)
{
    const AtCurveSet& s = AtGetCurveSet(set);
    // The longest curve decides; each of the three sets lasts 1.25.
    return std::max({ILastTime(s.scale), ILastTime(s.opacity), ILastTime(s.offset)});
}

unsigned AtNumberGlyphs(int32_t value, uint8_t glyphs[AT_NUMBER_MAX_GLYPHS])
{
    // In 64 bits: the magnitude of the most negative value does not fit 32.
    const uint64_t magnitude = value < 0 ? (uint64_t)(-(int64_t)value) : (uint64_t)value;
    // Counts the sign as well, except for zero, which is a single unsigned digit. The buffer must
    // hold up to six glyphs.
    unsigned count = magnitude == 0 ? 1 : magnitude <= 9 ? 2 : magnitude <= 99 ? 3 : magnitude <= 999 ? 4
                                                          : magnitude <= 9999 ? 5 : 6;
    unsigned out = 0;
    if (value != 0)
        glyphs[out++] = value > 0 ? AT_GLYPH_PLUS : AT_GLYPH_MINUS;
    const unsigned digits = count - out;
    uint64_t rest = magnitude;
    // Digits are filled from the last backwards, and a digit is its own glyph index: -250 gives
    // the minus glyph, then 2, 5, 0.
    for (unsigned d = digits; d--;)
    {
        glyphs[out + d] = (uint8_t)(rest % 10);
        rest /= 10;
    }
    return count;
}
