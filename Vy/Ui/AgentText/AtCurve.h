// The model floaters' curves: keyed values over time, evaluated linearly or as a Catmull-Rom
// spline through the keys; three curve sets (numbers above 0, numbers of 0 and below, texts),
// each with a scale, an opacity and a vertical offset curve and a duration (the latest key of
// its curves). Also the glyphs of a floating number: the sign (glyph 11 positive, 10 negative,
// none for 0) and at most the five lowest digits.
#pragma once

#include <cstdint>

struct AtCurveKey
{
    float time;
    float value;
};

struct AtCurve
{
    const AtCurveKey* keys;
    unsigned count;
    bool cubic;
};

float AtCurveEval(const AtCurve& curve, float time);

constexpr unsigned FLOATER_SPLINES = 3;
enum : unsigned
{
    AT_SPLINE_POSITIVE = 0,
    AT_SPLINE_NOT_POSITIVE = 1,
    AT_SPLINE_TEXT = 2,
};

struct AtCurveSet
{
    AtCurve scale;
    AtCurve opacity;
    AtCurve offset;
};
const AtCurveSet& AtGetCurveSet(unsigned set);
float AtCurveSetDuration(unsigned set);

constexpr unsigned FLOATER_CHARACTERS = 12;
constexpr uint8_t AT_GLYPH_MINUS = 10;
constexpr uint8_t AT_GLYPH_PLUS = 11;
constexpr unsigned AT_NUMBER_MAX_GLYPHS = 6;

// The glyphs of a value left to right; returns their count (1 to 6).
unsigned AtNumberGlyphs(int32_t value, uint8_t glyphs[AT_NUMBER_MAX_GLYPHS]);
