// The reference program of the HUD widgets' golden pictures: draws each widget's scene with raw
// OpenGL ES 3 into an off-screen framebuffer of the window's size in a Mesa surfaceless context,
// and writes the pictures (top row first) as PNG files into the folder it is given.
//
// The item image (Tests/Support/Ui/ItemImageScene.h), worked out here from the control's
// published sizes, not from the control, the graphics core or the back end: every quad spans a
// position rect in units of the frame height x 10/9 from the frame's lower-left corner, its
// lower-left vertex taking the texture rect's (s0, t1) so that the picture stands upright; the
// texture rects are cell-relative and moved onto their cell: the frame art's cells (52 x 64 of
// 128 x 128) and the key art's (24 x 24 of 128 x 128) by the cell's origin half a texel inside
// it, the digits' (20 x 20 of 128 x 64) by the cell's own origin. In the order of their layers:
// - 1, the frame background (0, 0)-(0.734375, 1) from (0, 0)-(51/128, 63/128) of cell 0,
//   coloured the item's tint;
// - 2, the substitute picture (0, 0)-(0.8125, 1) from (0, 0)-(0.8125, 1);
// - 4, the frame overlay as the background, from the overlay art's cell 0;
// - 5, the key label (0.34375, -0.03125)-(0.84375, 0.46875) from (0, 0)-(0.1875, 0.1875) of the
//   key's cell, and over it the glyph badge (0.4375, 0.0625)-(0.75, 0.375) from glyph cell 11,
//   (0.78125, 0.3125)-(0.9375, 0.625);
// - 6, the digits, (x, 0.625)-(x + 0.3125, 0.9375) with x = 0, 0.1875, 0.375 from left to
//   right, from (0, 0)-(0.15625, 0.3125) of the digit's cell.
// Quads of one layer overlap (the badge lies inside the key label, each digit over half its
// neighbour): they are drawn in the order the graphics core draws a layer's models, the last
// added first, so that the badge lies over the key label and the first digit over the second.
// Each texel is the art's, filtered linearly and clamped at the art's edges, looked up half a
// texel back ((0.5, 0.5) / the art's size) as the graphics core's interface passes look textures
// up, times the quad's colour, laid over what is below by its alpha.
//
// The skill bar (Tests/Support/Ui/SkillBarScene.h), from the bar's grid and background table and
// the skill image's quad, not from the bar, its slots or the skill image: a bar wider than eight
// times its height is one row of eight square cells from its lower-left corner; a bar at the
// bottom edge draws its background over its rectangle grown by 16 left and right, 11 below and
// 7 above, as a 3 x 3 grid whose corners are a third of the 64 x 64 art; each slot's skill image
// fills its cell with the icon inset by a sixteenth and its frame cell (0, 1 for an elite skill)
// of the 256 x 256 frames atlas of 56 x 56 cells inset by half a texel: the icon's colour times
// its alpha, the frame over it by the frame's alpha, opaque.
//
// The target frame (Tests/Support/Ui/TargetFrameScene.h), from the target frame's, the agent status
// frame's, the tooltip box's and the stat bar's published layout, with GoldenUiDraw.h's rules, in
// the order frames draw (parent before child, siblings by depth, each frame's layers in order):
// - the frame's client is its rect less 1 below and 2 above; the background fills it: a quad of
//   the target's name colour at alpha 0x80 inset by 2, then the filled tooltip border's nine-grid;
// - inside insets of 7 left and right and 9 below and above, the clear button is a square of
//   min(16, inner height) at the right, centred upright, and the status frame the rest less 2;
// - the health bar fills the status frame: its client less 2 on every side; the fill spans
//   round(fraction x 2048) / 2048 of the client's width as a left cap, a stretched middle and a
//   right cap, the caps 5 and 4 texels of the 64 x 16 fill art scaled by the client's height /
//   16 (at most half the fill each), the art's texture rect inset by half a texel; its border the
//   16 x 16 border art's nine-grid over the client grown by 2;
// - the name label at its measured size (one line of 24 high) against the status frame's left, 5 in,
//   centred upright: its profession line (empty here) and 6 after it the name, in white, a unit
//   below the label's top, with the shadow effect: the text once a pixel right and a pixel down in
//   black at 240/255 of the text's alpha within the line's glyph page (its 24 rows, from its spare
//   column to the column after its text), then the text over it;
// - the clear button's face 0, the top-left 16 x 16 of its art.
//
// The effect bar (Tests/Support/Ui/EffectBarScene.h), from the bar's layout and sort groups and the
// skill image's published quad, frames cells by type: the icons as squares of the icon size from
// the bar's lower-left corner in the order of their sort groups, each a skill image drawn as the
// skill bar's slots are; over the timed one its timer's thin bar (0.85 of the image wide,
// centred, 3 high, 2 above its bottom), the black ground and the tinted fill.
//   MakeHudGoldens <output folder>
#include "Tests/Support/Ui/EffectBarScene.h"
#include "Tests/Support/Ui/ItemImageScene.h"
#include "Tests/Support/Ui/SkillBarScene.h"
#include "Tests/Support/Ui/TargetFrameScene.h"
#include "Tools/UiGolden/GoldenUiDraw.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

namespace
{

// The skill image's program: the icon's colour times its alpha, the frame cell laid over it by
// the frame's alpha, opaque; both looked up half a texel back as the art program's.
const char s_iconVertex[] = "#version 300 es\n"
                            "layout(location = 0) in vec2 position;\n"
                            "layout(location = 1) in vec2 iconUv;\n"
                            "layout(location = 2) in vec2 frameUv;\n"
                            "out vec2 v_iconUv;\n"
                            "out vec2 v_frameUv;\n"
                            "void main() {\n"
                            "  v_iconUv = iconUv;\n"
                            "  v_frameUv = frameUv;\n"
                            "  gl_Position = vec4(position, 0.0, 1.0);\n"
                            "}\n";
const char s_iconFragment[] =
    "#version 300 es\n"
    "precision highp float;\n"
    "uniform sampler2D icon;\n"
    "uniform sampler2D frames;\n"

    "in vec2 v_iconUv;\n"
    "in vec2 v_frameUv;\n"
    "out vec4 color;\n"
    "void main() {\n"
    "  vec4 i = texture(icon, v_iconUv - vec2(0.5) / vec2(textureSize(icon, 0)));\n"
    "  vec4 f = texture(frames, v_frameUv - vec2(0.5) / vec2(textureSize(frames, 0)));\n"
    "  color = vec4(mix(i.rgb * i.a, f.rgb, f.a), 1.0);\n"
    "}\n";

RgbImage IItemImage(GLuint program)
{
    namespace s = itemimagescene;
    CGoldenTarget target(s::WIDTH, s::HEIGHT, false);
    GoldenClear(s::CLEAR);
    const auto texture = [](const s::Art& art)
    { return GoldenArgbTexture(art.width, art.height, s::ArtTexels(art), GL_LINEAR); };
    const GLuint frame = texture(s::FRAME_ART), glyphs = texture(s::GLYPH_ART),
                 keys = texture(s::KEY_ART), substitute = texture(s::SUBSTITUTE_ART),
                 overlay = texture(s::OVERLAY_ART);
    // A quad from units of the frame and a cell-relative texture rect moved by (du, dv).
    const auto quad = [](double x0, double y0, double x1, double y1, double s0, double t0,
                         double s1, double t1, double du, double dv, uint32_t argb)
    {
        return GoldenQuad{s::FRAME_X + x0 * s::UNIT,
                     s::FRAME_Y + y0 * s::UNIT,
                     s::FRAME_X + x1 * s::UNIT,
                     s::FRAME_Y + y1 * s::UNIT,
                     s0 + du,
                     t0 + dv,
                     s1 + du,
                     t1 + dv,
                     argb};
    };
    const double inset = 0.5 / 128; // both 128 x 128 atlases; cell 0 of the frame art
    std::vector<std::pair<GLuint, GoldenQuad>> quads = {
        {frame, quad(0, 0, 0.734375, 1, 0, 0, 51.0 / 128, 63.0 / 128, inset, inset, s::TINT)},
        {substitute, quad(0, 0, 0.8125, 1, 0, 0, 0.8125, 1, 0, 0, 0xFFFFFFFF)},
        {overlay, quad(0, 0, 0.734375, 1, 0, 0, 51.0 / 128, 63.0 / 128, inset, inset, 0xFFFFFFFF)},
    };
    // The key's cell: five to a row of the key art.
    const double keyU = (s::KEY_CELL % 5) * 24 / 128.0 + inset,
                 keyV = (s::KEY_CELL / 5) * 24 / 128.0 + inset;
    quads.push_back({keys, quad(0.34375, -0.03125, 0.84375, 0.46875, 0, 0, 0.1875, 0.1875, keyU,
                                keyV, 0xFFFFFFFF)});
    quads.push_back({glyphs, quad(0.4375, 0.0625, 0.75, 0.375, 0.78125, 0.3125, 0.9375, 0.625, 0, 0,
                                  0xFFFFFFFF)});
    // The digits' cells: six to a row of the glyph art.
    for (unsigned i = 3; i-- > 0;)
    {
        const unsigned d = s::DIGITS[i];
        const double x = 0.1875 * i;
        quads.push_back({glyphs, quad(x, 0.625, x + 0.3125, 0.9375, 0, 0, 0.15625, 0.3125,
                                      (d % 6) * 20 / 128.0, (d / 6) * 20 / 64.0, 0xFFFFFFFF)});
    }
    GoldenDrawQuads(program, s::WIDTH, s::HEIGHT, quads);
    const RgbImage image = target.Read();
    for (GLuint t : {frame, glyphs, keys, substitute, overlay})
        glDeleteTextures(1, &t);
    return image;
}

// A skill image at (x0, y0) of side `side`: the icon of the skill bar scene's painter `icon`
// inset by a sixteenth on every side and frames cell `frameCell` of the 256 x 256 frames atlas of
// 56 x 56 cells, inset by half a texel, its top at the quad's top.
struct ISkillImage
{
    double x0, y0, side;
    unsigned icon, frameCell;
};

// Draws the skill images with the icon program over the frames atlas into a target of width x
// height; returns the icon textures, which the caller deletes once the picture is read.
std::vector<GLuint> IDrawSkillImages(GLuint iconProgram, GLuint frames, unsigned width, unsigned height,
                                     const std::vector<ISkillImage>& images)
{
    namespace s = skillbarscene;
    glUseProgram(iconProgram);
    glUniform1i(glGetUniformLocation(iconProgram, "icon"), 0);
    glUniform1i(glGetUniformLocation(iconProgram, "frames"), 1);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, frames);
    glActiveTexture(GL_TEXTURE0);
    GLuint array, buffer;
    glGenVertexArrays(1, &array);
    glBindVertexArray(array);
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    for (GLuint a = 0; a < 3; ++a)
    {
        glEnableVertexAttribArray(a);
        glVertexAttribPointer(a, 2, GL_FLOAT, GL_FALSE, 24, (const void*)(uintptr_t)(a * 8));
    }
    std::vector<GLuint> icons;
    for (const ISkillImage& image : images)
    {
        icons.push_back(GoldenArgbTexture(s::ICON_SIDE, s::ICON_SIDE, s::IconTexels(image.icon), GL_LINEAR));
        glBindTexture(GL_TEXTURE_2D, icons.back());
        const unsigned cell = image.frameCell;
        const double fu0 = (56.0 * (cell % 4) + 0.5) / 256, fu1 = (56.0 * (cell % 4) + 55.5) / 256;
        const double fvTop = (56.0 * (cell / 4) + 0.5) / 256, fvBottom = (56.0 * (cell / 4) + 55.5) / 256;
        const double x0 = image.x0, y0 = image.y0, x1 = x0 + image.side, y1 = y0 + image.side;
        const auto px = [width](double x) { return (float)(x / width * 2 - 1); };
        const auto py = [height](double y) { return (float)(y / height * 2 - 1); };
        const float v[6][6] = {
            {px(x0), py(y0), 0.0625f, 0.9375f, (float)fu0, (float)fvBottom},
            {px(x1), py(y0), 0.9375f, 0.9375f, (float)fu1, (float)fvBottom},
            {px(x0), py(y1), 0.0625f, 0.0625f, (float)fu0, (float)fvTop},
            {px(x1), py(y0), 0.9375f, 0.9375f, (float)fu1, (float)fvBottom},
            {px(x0), py(y1), 0.0625f, 0.0625f, (float)fu0, (float)fvTop},
            {px(x1), py(y1), 0.9375f, 0.0625f, (float)fu1, (float)fvTop},
        };
        glBufferData(GL_ARRAY_BUFFER, sizeof(v), v, GL_STREAM_DRAW);
        glDrawArrays(GL_TRIANGLES, 0, 6);
    }
    glDeleteVertexArrays(1, &array);
    glDeleteBuffers(1, &buffer);
    return icons;
}

// The target's picture; then the textures are deleted.
RgbImage IReadAndDelete(CGoldenTarget& target, const std::vector<GLuint>& icons, std::initializer_list<GLuint> others)
{
    const RgbImage image = target.Read();
    for (GLuint t : icons)
        glDeleteTextures(1, &t);
    for (GLuint t : others)
        glDeleteTextures(1, &t);
    return image;
}

RgbImage ISkillBar(GLuint program, GLuint iconProgram)
{
    namespace s = skillbarscene;
    CGoldenTarget target(s::WIDTH, s::HEIGHT, false);
    GoldenClear(s::CLEAR);
    const GLuint background =
        GoldenArgbTexture(s::BACKGROUND_SIDE, s::BACKGROUND_SIDE, s::BackgroundTexels(), GL_LINEAR);
    const GLuint frames =
        GoldenArgbTexture(s::FRAMES_SIDE, s::FRAMES_SIDE, s::FramesTexels(), GL_LINEAR);

    // The background: the bar's rectangle grown by the bottom edge's margins (16 left and right,
    // 11 below, 7 above), a 3 x 3 grid whose corners are a third of the art, in frame units and
    // texels alike, the texture rects inset by half a texel.
    const double side = s::BACKGROUND_SIDE, c = side / 3, e = 0.5 / side;
    const double xs[4] = {s::BAR_X - 16, s::BAR_X - 16 + c, s::BAR_X + s::BAR_WIDTH + 16 - c,
                          s::BAR_X + s::BAR_WIDTH + 16};
    const double ys[4] = {s::BAR_Y - 11, s::BAR_Y - 11 + c, s::BAR_Y + s::BAR_HEIGHT + 7 - c,
                          s::BAR_Y + s::BAR_HEIGHT + 7};
    const double us[4] = {e, c / side * (1 - 2 * e) + e, (1 - c / side) * (1 - 2 * e) + e, 1 - e};
    const double vs[4] = {1 - e, (1 - c / side) * (1 - 2 * e) + e, c / side * (1 - 2 * e) + e, e};
    std::vector<std::pair<GLuint, GoldenQuad>> quads;
    for (unsigned row = 0; row < 3; ++row)
        for (unsigned col = 0; col < 3; ++col)
            quads.push_back({background, GoldenQuad{xs[col], ys[row], xs[col + 1], ys[row + 1], us[col],
                                               vs[row + 1], us[col + 1], vs[row], 0xFFFFFFFF}});
    GoldenDrawQuads(program, s::WIDTH, s::HEIGHT, quads);

    // The slots: one row of eight cells of the bar's height from its left end, frame cell 0 (cell 1
    // for the elite skill).
    std::vector<ISkillImage> images;
    for (unsigned k = 0; k < 8; ++k)
        images.push_back({s::BAR_X + k * (double)s::BAR_HEIGHT, s::BAR_Y, s::BAR_HEIGHT, k,
                          k == s::ELITE_SLOT ? 1u : 0u});
    const std::vector<GLuint> icons = IDrawSkillImages(iconProgram, frames, s::WIDTH, s::HEIGHT, images);
    return IReadAndDelete(target, icons, {background, frames});
}

RgbImage IEffectBar(GLuint program, GLuint iconProgram)
{
    namespace s = effectbarscene;
    CGoldenTarget target(s::WIDTH, s::HEIGHT, false);
    GoldenClear(s::CLEAR);
    const GLuint frames = GoldenArgbTexture(skillbarscene::FRAMES_SIDE, skillbarscene::FRAMES_SIDE,
                                            skillbarscene::FramesTexels(), GL_LINEAR);
    // The icons in the order of their sort groups, squares of the icon size from the bar's
    // lower-left corner to the right; each skill image fills its icon.
    std::vector<ISkillImage> images;
    for (unsigned k = 0; k < s::ICONS; ++k)
        images.push_back({s::BAR_X + k * (double)s::ICON, s::BAR_Y, s::ICON, k, s::FRAMES_CELL[k]});
    const std::vector<GLuint> icons = IDrawSkillImages(iconProgram, frames, s::WIDTH, s::HEIGHT, images);
    // The timer's thin bar over its image: the black ground, then the fill of the whole width (the
    // timer has just started) in the tint. As the graphics core's pictures are made, a pixel's
    // centre lies on whole units: the quads lie half a pixel right of GL's.
    const GLuint white = GoldenArgbTexture(1, 1, {0xFFFFFFFF}, GL_NEAREST);
    const auto strip = [](uint32_t argb)
    {
        return GoldenQuad{s::TimerX0(s::TIMED) + 0.5, s::TIMER_Y0, s::TimerX1(s::TIMED) + 0.5, s::TIMER_Y1,
                          0, 0, 1, 1, argb};
    };
    GoldenDrawQuads(program, s::WIDTH, s::HEIGHT, {{white, strip(0xFF000000)}, {white, strip(s::TIMER_TINT)}});
    return IReadAndDelete(target, icons, {frames, white});
}

RgbImage ITargetFrame(CGlesContext& gles)
{
    namespace s = targetframescene;
    using goldenui::Box;
    CGoldenTarget target(s::WIDTH, s::HEIGHT, false);
    if (!goldenui::Begin(gles, s::WIDTH, s::HEIGHT, s::CLEAR))
        exit(1);
    const Box c = {s::FRAME.x0, s::FRAME.y0 + 1, s::FRAME.x1, s::FRAME.y1 - 2};
    goldenui::Solid({c.x0 + 2, c.y0 + 2, c.x1 - 2, c.y1 - 2}, (s::NAME_COLOUR & 0xFFFFFF) | 0x80000000);
    goldenui::NineGrid(c, s::TIP_FILLED_ART);

    const float innerW = (c.x1 - c.x0) - 14, innerH = (c.y1 - c.y0) - 18;
    const float side = std::min(16.0f, innerH);
    const Box status = {c.x0 + 7, c.y0 + 9, c.x0 + 7 + innerW - side - 2, c.y0 + 9 + innerH};

    const Box r = {status.x0 + 2, status.y0 + 2, status.x1 - 2, status.y1 - 2};
    const float width = (r.x1 - r.x0) * std::round(s::HEALTH * 2048) / 2048;
    const float scale = (r.y1 - r.y0) / 16;
    const float left = std::min(5 * scale, width / 2), right = std::min(4 * scale, width / 2);
    const float t0 = 0.5f / 64, t1 = 1 - 0.5f / 64, vT = 0.5f / 16, vB = 1 - 0.5f / 16;
    const float u1 = t0 + (t1 - t0) * (left / scale) / 64, u2 = t1 - (t1 - t0) * (right / scale) / 64;
    // Looked up half a texel back, as the graphics core's interface passes look textures up.
    const float bu = 0.5f / 64, bv = 0.5f / 16;
    const GLuint fill = goldenui::ArtTexture(s::HEALTH_FILL_ART);
    goldenui::Quad(fill, {r.x0, r.y0, r.x0 + left, r.y1}, t0 - bu, vT - bv, u1 - bu, vB - bv);
    goldenui::Quad(fill, {r.x0 + left, r.y0, r.x0 + width - right, r.y1}, u1 - bu, vT - bv, u2 - bu, vB - bv);
    goldenui::Quad(fill, {r.x0 + width - right, r.y0, r.x0 + width, r.y1}, u2 - bu, vT - bv, t1 - bu, vB - bv);
    goldenui::NineGrid(status, s::BAR_BORDER_ART);
    const float lineH = 24;
    const float labelTop = status.y0 + ((status.y1 - status.y0) - lineH) / 2 + lineH;
    const float tx = status.x0 + 5 + 6, ty = labelTop - 1 - lineH;
    const Box page = {tx, ty, tx + goldenui::TextWidth(s::NAME) + 1, ty + 24};
    goldenui::Text(tx + 1, ty - 1, s::NAME, 0xF0000000, goldenui::PLAIN, page);
    goldenui::Text(tx, ty, s::NAME, 0xFFFFFFFF, goldenui::PLAIN);

    const float bx = c.x0 + 7 + innerW - side, by = c.y0 + 9 + (innerH - side) / 2;
    goldenui::Art({bx, by, bx + side, by + side}, s::CLEAR_ART, 16);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_BLEND);
    return target.Read(false);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        fprintf(stderr, "usage: MakeHudGoldens <output folder>\n");
        return 2;
    }
    CGlesContext gles;
    if (!GoldenContextOk(gles))
        return 1;
    const GLuint program = GoldenLink(gles, GOLDEN_ART_VERTEX, GOLDEN_ART_FRAGMENT);
    const GLuint iconProgram = GoldenLink(gles, s_iconVertex, s_iconFragment);
    if (!program || !iconProgram)
        return 1;
    const std::string folder = argv[1];
    return GoldenWrite(folder + "/GmItemImage.png", IItemImage(program)) &&
                   GoldenWrite(folder + "/GmSkillBar.png", ISkillBar(program, iconProgram)) &&
                   GoldenWrite(folder + "/GmTargetFrame.png", ITargetFrame(gles)) &&
                   GoldenWrite(folder + "/GmEffectBar.png", IEffectBar(program, iconProgram))
               ? 0
               : 1;
}
