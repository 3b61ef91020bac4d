// The reference program of the observer team switch's golden picture: draws the scene of
// Tests/Support/Ui/ObserveSwitchScene.h with raw OpenGL ES 3 into an off-screen framebuffer of the
// window's size in a Mesa surfaceless context and writes the picture as a PNG file. Nothing of the
// engine is linked.
//
// Worked out from the switch's published layout and the colour adjustment's published rules, not
// from the switch or the graphics core: the buttons 24 x 24 from the switch's top-left, 1 apart and
// the open-window button 8 further; a team button's plate a quad of one colour over the button
// (moved one right and one down while on) and its frame image over the same quad
// (GoldenUiDraw.h's image rule); the open-window button its image 4. The plate's colour is the
// plate colour through a brightness and contrast matrix (the contrast on the diagonal, each row's
// offset 128 x (2 x brightness + 1 - contrast)) and then a hue and saturation matrix (to the basis
// of two chroma axes and the grey axis, the chroma turned by the hue and scaled by the saturation,
// the grey scaled by the lightness, and back), each channel rounded and held within 0..255.
//   MakeObserveGolden <output file>
#include "Tests/Support/Ui/ObserveSwitchScene.h"
#include "Tools/UiGolden/GoldenUiDraw.h"

#include <cmath>

namespace
{

namespace s = observescene;

uint32_t IAdjusted(uint32_t argb, const float row[5], float brightnessOffset)
{
    const double brightness = row[0] + brightnessOffset, contrast = row[1];
    const double offset = 128 * (2 * brightness + 1 - contrast);
    double b = contrast * (argb & 0xFF) + offset;
    double g = contrast * ((argb >> 8) & 0xFF) + offset;
    double r = contrast * ((argb >> 16) & 0xFF) + offset;
    const double a = 0.707107, c = 0.408248, d = 0.816497, e = 0.577350;
    const double p0 = a * b - a * r, p1 = -c * b + d * g - c * r, p2 = e * (b + g + r);
    const double sat = row[3], hue = row[2];
    const double q0 = sat * std::cos(hue) * p0 + sat * std::sin(hue) * p1;
    const double q1 = -sat * std::sin(hue) * p0 + sat * std::cos(hue) * p1;
    const double q2 = row[4] * p2;
    b = a * q0 - c * q1 + e * q2;
    g = d * q1 + e * q2;
    r = -a * q0 - c * q1 + e * q2;
    const auto byte = [](double v) { return (uint32_t)std::lround(std::fmin(255.0, std::fmax(0.0, v))); };
    return (argb & 0xFF000000u) | byte(r) << 16 | byte(g) << 8 | byte(b);
}

void IScene()
{
    const float top = s::SWITCH_Y + s::SWITCH_HEIGHT;
    float x = s::SWITCH_X;
    const struct
    {
        const float* row;
        bool on;
    } teams[] = {{s::RED_ROW, true}, {s::NEUTRAL_ROW, false}};
    for (const auto& team : teams)
    {
        const float dx = team.on ? 1.0f : 0.0f, dy = team.on ? -1.0f : 0.0f;
        const goldenui::Box r = {x + dx, top - s::BUTTON + dy, x + s::BUTTON + dx, top + dy};
        goldenui::Solid(r, IAdjusted(s::PLATE, team.row, s::PLATE_BRIGHTNESS));
        goldenui::Image(r, s::BUTTONS_ART, team.on ? s::IMAGE_ON : s::IMAGE_REST);
        x += s::BUTTON + s::GAP;
    }
    x += s::WINDOW_GAP - s::GAP;
    goldenui::Image({x, top - s::BUTTON, x + s::BUTTON, top}, s::BUTTONS_ART, s::IMAGE_WINDOW);
}

} // namespace

int main(int argc, char** argv)
{
    return goldenui::Main(argc, argv, "MakeObserveGolden", s::WIDTH, s::HEIGHT, s::CLEAR, IScene);
}
