// The reference program of the stylist window's golden picture: draws the window of
// Tests/Support/Ui/StylistScene.h with raw OpenGL ES 3 in a Mesa surfaceless context, from the
// scene's values, the content writer's art and forms and the rules below, worked out from the
// window's form and its controls' published layout, not from the window, and writes the picture
// (top row first) as a PNG file: with no doll class; with the character dolls' rings; and with
// the rings and the dolls' figures in the preview and the hair style row as silhouettes of one
// marker colour (the figure's colours, which its composite texture and the dolls' lights make, are
// left to the test's probes). The art is drawn by the rules of GoldenUiDraw.h.
//   MakeStylistGolden <picture> <picture with the dolls' rings> [<picture with the figures too>]
//
// The window's layout is its form's ("GmView-Hair", 640 x 692: each child at its rect, window
// units from the lower-left corner, y up); at the form's own size no anchor moves anything.
// - The preview (8, 96, 240 x 572): its grey panel (0xFF808080) over the whole rect, in the second
//   picture the doll's ring over that, and the overlay panel's border (a nine-grid of its 32 x 32
//   art) over both.
// - A doll's ring (the second picture): GoldenGles.h's CGoldenDollRing with the kit's ring art
//   (122669 its base, 122670 its layers) over the part of the doll's frame that is seen (the frame
//   system takes a viewport frame's visible rect for its viewport and aspect), tinted by the
//   doll's panel colour, which it has settled on, at phase 0: the test's doll clock steps 50 s a
//   render, which moves both layers by whole turns of their art.
// - A doll's figure (the third picture; the other rows' figures are still waiting for their
//   composites when the window's picture is taken): the bare character of Tests/Support/
//   OutfitScene.h (its six body parts' boxes at rest, scaled by the profession's height scale at
//   height 0 about the ground) in the marker colour, over the seen part of the doll's frame as the
//   ring, seen by the doll's camera as IFigure gives it.
// - The option rows (376 x 104 at x 256; hair style at y 518, hair colour 388, face 258, skin 128):
//   each a view scrolling sideways over its icons, its scroll bar (16 high) along its bottom and 4
//   above it the 84 units the icons are seen in. The icons 84 x 84 one after another, one for
//   every choice the constant tables give the character's profession and sex (more than the row
//   shows). The view is scrolled so that the current choice's icon starts at its left edge, no
//   further than its bar's last position; icons are cut at the view's edges. An icon is its
//   panel's colour (0xFF100060; the current choice's 0xFFF0D050), in the second picture its doll's
//   ring over that, with its frame's nine-grid over it (the selected frame's art for the current choice, reaching 4 past the icon on every
//   side). An icon is a view of its own: what it draws is clipped to its rect as well, so that of
//   the selected frame only the bilinear edge of its ring shows inside the icon.
// - A row's scroll bar, 16 high over the view's width: the left arrow (image 0 of the horizontal
//   arrow art's 16 x 16 cells) and the right arrow (image 1) at its ends, the track art (16 x 16)
//   stretched between them (drawn half a pixel up and left and read half a texel back, as the
//   graphics core draws), and over it the thumb's nine-grid. The bar's range is 0 to the icons' width with
//   the view's width as its page: the thumb is that share of the track, but at least 32 (or half
//   the track), and moves along the rest of the track by the position over the range's positions
//   (width + 1) less the page; its edges are rounded up to whole units.
// - The check boxes (gender at y 66, headgear 40; 8 from the left, 240 x 22), unchecked: no face;
//   an 18 x 18 check mark (image 0 of the check art's 21 x 21 cells) 4 in from the left, centred
//   up the box.
// - The size slider (340, 100, 292 x 20) at index 8 of 16: the track's nine-grid 16 high through
//   its middle over the width, the thumb's art 32 x 32 centred on the same middle, moved along by
//   index / 15 of the width less 32.
// - Random (8, 8), Cancel (424, 8), Apply (532, 8), each 100 x 26, framed buttons: the plain face's
//   nine-grid; Apply's disabled face (nothing changed yet).
// - Texts in the block font by the text rules of GoldenUiDraw.h (a line 24 high, n glyphs 6n
//   wide), plain, white (the text style's colour) unless said otherwise:
//   - the labels (Style at 624, Color 494, Face 364, SkinColor 234, each 376 x 20 at x 256; Scale
//     at 256, 100, 80 x 20) at the left and the top of their rects (the line's top at the rect's),
//     drawn before the option rows, which cover the lowest 2 rows of the line above each;
//   - a check box's caption 4 right of its mark (26 in), vertically centred on the box;
//   - a button's caption centred both ways inside its margins (10 left and right, 11 below, 9
//     above; a horizontal centre off the pixel grid rounds half away from zero), 0xFFA0A0A0 on
//     the disabled Apply.
//   The uses line has no text in the scene and the cost line is hidden: they show nothing.
#include "Tests/Support/OutfitScene.h"
#include "Tests/Support/Ui/StylistScene.h"
#include "Tools/UiGolden/GoldenUiDraw.h"

#include "Vy/Const/ConstChar.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace
{

using Area = goldenui::Box;
namespace scene = stylistscene;

using goldenui::BUTTON_FACE_ART, goldenui::BUTTON_FACE_DISABLED_ART, goldenui::CHECK_ART;
constexpr uint32_t OVERLAY_ART = 144524, ICON_FRAME_ART = 144524, ICON_SELECTED_ART = 257163;
constexpr uint32_t PREVIEW_COLOR = 0xFF808080, ICON_COLOR = 0xFF100060, ICON_SELECTED_COLOR = 0xFFF0D050;
constexpr uint32_t SCROLL_ARROW_ART = 134724, SCROLL_TRACK_ART = 134726, SCROLL_THUMB_ART = 134728;
constexpr uint32_t RING_BASE_ART = 122669, RING_LAYER_ART = 122670;
constexpr float ICON = 84, ROW_X = 256, ROW_W = 376, ROW_H = 104, BAR = 16, BAR_GAP = 4;

// A rect of the window's units on the screen.
Area IWindow(float x, float y, float w, float h)
{
    return {scene::WINDOW_X + x, scene::WINDOW_Y + y, scene::WINDOW_X + x + w, scene::WINDOW_Y + y + h};
}

Area IIntersect(const Area& a, const Area& b)
{
    return {std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
}

constexpr float LINE = 24;
constexpr uint32_t WHITE = 0xFFFFFFFF, DISABLED = 0xFFA0A0A0;

const char16_t* ITextOf(uint32_t id)
{
    return goldenui::TextOf(scene::TEXTS, id);
}

float IRoundHalfAway(float v)
{
    return v < 0 ? -std::floor(-v + 0.5f) : std::floor(v + 0.5f);
}

// A label at the left and top of its rect.
void ILabel(const Area& r, uint32_t id)
{
    goldenui::Text(r.x0, r.y1 - LINE, ITextOf(id), WHITE, goldenui::PLAIN);
}

// A line centred both ways in the box.
void ICentred(const Area& r, uint32_t id, uint32_t color)
{
    const float x = IRoundHalfAway((r.x0 + r.x1) / 2 - goldenui::TextWidth(ITextOf(id)) / 2);
    goldenui::Text(x, (r.y0 + r.y1) / 2 - LINE / 2, ITextOf(id), color, goldenui::PLAIN);
}

// The track art stretched over the box. The graphics core draws a quad half a pixel up and left of
// its rect and looks textures up half a texel back: on art drawn texel for pixel the two cancel,
// but along art stretched this far (16 texels over 344 units) its pattern moves 11 units.
void ITrack(const Area& r)
{
    constexpr float side = 16;
    goldenui::Quad(goldenui::ArtTexture(SCROLL_TRACK_ART), {r.x0 - 0.5f, r.y0 + 0.5f, r.x1 - 0.5f, r.y1 + 0.5f}, 0, 0, (side - 1) / side,
                   (side - 1) / side);
}

// The dolls' rings, when the picture shows the dolls (null: the panels alone).
const CGoldenDollRing* s_ring = nullptr;

// The doll's ring over the part of its frame that is seen (the frame system's viewport and
// aspect are the frame's visible rect), tinted by its panel's colour. The doll's clock steps whole
// turns of both layers, so they stand at phase 0.
void IRing(const Area& visible, uint32_t tint)
{
    if (!s_ring || visible.x1 <= visible.x0 || visible.y1 <= visible.y0)
        return;
    const float height = (float)goldenui::Current().height;
    const auto x = (GLint)visible.x0, y = (GLint)(height - visible.y1);
    const auto w = (GLsizei)(visible.x1 - visible.x0), h = (GLsizei)(visible.y1 - visible.y0);
    glScissor(x, y, w, h);
    s_ring->Draw(x, y, w, h, true, tint, 0);
    glViewport(0, 0, (GLsizei)goldenui::Current().width, (GLsizei)height);
    glUseProgram(goldenui::Current().program);
    glEnable(GL_BLEND);
}

// The figures' silhouettes, when the picture shows them (0: none): the colour program.
GLuint s_figureProgram = 0;
constexpr uint32_t FIGURE_MARKER = 0xFFFF00FF;

// The bare figure of the scene's character (outfitscene's parts, no items) in the marker colour,
// seen by the doll's camera over the part of its frame that is seen: aimed at the skeleton's head
// point (0x9A20, the middle of the head, 71 above the ground, scaled with the figure) less the fit
// preset's offset 0.1, the field of view 10 degrees across the diagonal (the fit rule's, which the
// head alone leaves below its least), from 110 in front of it (zoomed: the preview) or 110 cos 7
// degrees in front and 110 sin 7 degrees above (the icons).
void IFigure(const Area& visible, bool zoomed)
{
    if (!s_figureProgram || visible.x1 <= visible.x0 || visible.y1 <= visible.y0)
        return;
    static_assert(scene::PROFESSION == outfitscene::GOLDEN_PROFESSION && scene::SEX == 0);
    const double scale = outfitscene::GOLDEN_SCALE;
    const GoldenV3 target = {0, 0, -71 * scale - 0.1};
    const GoldenV3 eye = zoomed ? GoldenV3{0, 110, target.z} : GoldenV3{0, 110 * 0.99254614, target.z - 13.405627};
    const double fov = 0.17453294, aspect = (visible.x1 - visible.x0) / (visible.y1 - visible.y0);
    const double capped = std::min(aspect, 16.0 / 9.0);
    const double horizontal = 2 * std::atan(std::tan(fov / 2) / std::sqrt(capped * capped + 1) * aspect);
    CGoldenTriangles figure(eye, target, {0, 0, -1}, horizontal, aspect, 250);
    for (unsigned part = outfitscene::PART_FACE; part < outfitscene::FIRST_ITEM; ++part)
    {
        const outfitscene::PartInfo& info = outfitscene::PARTS_INFO[part];
        for (unsigned i = 0; i < info.boxCount; ++i)
        {
            const outfitscene::Box& b = info.boxes[i];
            figure.Box({b.x0 * scale, b.y0 * scale, b.z0 * scale}, {b.x1 * scale, b.y1 * scale, b.z1 * scale}, FIGURE_MARKER);
        }
    }
    std::vector<float> data = figure.Data();
    for (size_t i = 1; i < data.size(); i += 7)
        data[i] = -data[i]; // the picture's top row is GL's row 0
    const float height = (float)goldenui::Current().height;
    const auto x = (GLint)visible.x0, y = (GLint)(height - visible.y1);
    const auto w = (GLsizei)(visible.x1 - visible.x0), h = (GLsizei)(visible.y1 - visible.y0);
    glScissor(x, y, w, h);
    glViewport(x, y, w, h);
    glDisable(GL_BLEND);
    glUseProgram(s_figureProgram);
    {
        CGoldenVertices vertices({4, 3});
        glBufferData(GL_ARRAY_BUFFER, (GLsizeiptr)(data.size() * sizeof(float)), data.data(), GL_STATIC_DRAW);
        glDrawArrays(GL_TRIANGLES, 0, (GLsizei)(data.size() / 7));
    }
    glViewport(0, 0, (GLsizei)goldenui::Current().width, (GLsizei)height);
    glUseProgram(goldenui::Current().program);
    glEnable(GL_BLEND);
}

struct IRow
{
    float y;
    unsigned count, selected;
};

void IScene()
{
    // Preview.
    goldenui::Solid(IWindow(8, 96, 240, 572), PREVIEW_COLOR);
    IRing(IWindow(8, 96, 240, 572), PREVIEW_COLOR);
    IFigure(IWindow(8, 96, 240, 572), true);
    goldenui::NineGrid(IWindow(8, 96, 240, 572), OVERLAY_ART);

    // Labels, under the option rows (the window's children draw in their order): a label's line
    // reaches 4 below its rect, 2 into the row under it.
    ILabel(IWindow(256, 624, 376, 20), 84434);
    ILabel(IWindow(256, 494, 376, 20), 84435);
    ILabel(IWindow(256, 364, 376, 20), 84436);
    ILabel(IWindow(256, 234, 376, 20), 84437);
    ILabel(IWindow(256, 100, 80, 20), 84438);

    // Option rows: the choices of the character's profession and sex.
    const unsigned p = scene::PROFESSION, s = scene::SEX;
    unsigned faces = 0;
    for (unsigned chapter = 0; chapter < 3; ++chapter)
        faces += ConstCharGetAppearanceCount(0, chapter, p, s);
    const IRow rows[4] = {
        {518, ConstCharGetSecondStyleChoiceTotal(p, s), scene::STYLE},
        {388, ConstCharGetHairColorChoiceTotal(p), scene::COLOR},
        {258, faces, scene::FACE},
        {128, ConstCharGetSkinColorChoiceTotal(p), scene::SKIN},
    };
    // The kit puts art on whole units, rounding its edges up.
    const auto whole = [](float x) { return std::ceil(x - 0.01f); };
    for (const IRow& row : rows)
    {
        const float listW = ICON * (float)row.count, positions = listW + 1;
        const bool scrolls = listW > ROW_W;
        const float pos = scrolls ? std::min(ICON * (float)row.selected, positions - ROW_W) : 0;
        const float iconY = row.y + BAR + BAR_GAP; // the icons fill the rest of the row
        const Area view = IWindow(ROW_X, iconY, ROW_W, ICON);
        for (unsigned i = 0; i < row.count; ++i)
        {
            const Area r = IWindow(ROW_X + ICON * (float)i - pos, iconY, ICON, ICON), clip = IIntersect(r, view);
            if (clip.x1 <= clip.x0)
                continue;
            const bool selected = i == row.selected;
            goldenui::Solid(clip, selected ? ICON_SELECTED_COLOR : ICON_COLOR);
            IRing(clip, selected ? ICON_SELECTED_COLOR : ICON_COLOR);
            if (row.y == 518)
                IFigure(clip, false);
            const float grow = selected ? 4 : 0;
            goldenui::NineGrid({r.x0 - grow, r.y0 - grow, r.x1 + grow, r.y1 + grow}, selected ? ICON_SELECTED_ART : ICON_FRAME_ART, clip);
        }
        if (!scrolls)
            continue;
        const float track = ROW_W - 2 * BAR;
        const float thumb = std::max(ROW_W / positions * track, std::min(track / 2, 32.0f));
        const float thumbX0 = whole(BAR + pos * (track - thumb) / (positions - ROW_W));
        const float thumbX1 = whole(BAR + pos * (track - thumb) / (positions - ROW_W) + thumb);
        ITrack(IWindow(ROW_X + BAR, row.y, track, BAR));
        goldenui::Image(IWindow(ROW_X, row.y, BAR, BAR), SCROLL_ARROW_ART, 0);
        goldenui::Image(IWindow(ROW_X + ROW_W - BAR, row.y, BAR, BAR), SCROLL_ARROW_ART, 1);
        goldenui::NineGrid(IWindow(ROW_X + thumbX0, row.y, thumbX1 - thumbX0, BAR), SCROLL_THUMB_ART);
    }

    // Check boxes.
    for (const auto& [y, text] : {std::pair{66.0f, 84439u}, std::pair{40.0f, 84440u}})
    {
        goldenui::Image(IWindow(8 + 4, y + (22 - 18) / 2, 18, 18), CHECK_ART, 0);
        const Area box = IWindow(8, y, 240, 22);
        goldenui::Text(box.x0 + 26, (box.y0 + box.y1) / 2 - LINE / 2, ITextOf(text), WHITE, goldenui::PLAIN);
    }

    // Size slider.
    goldenui::Slider(IWindow(340, 100, 292, 20), (float)scene::SIZE_INDEX / 15);

    // Buttons.
    struct IButton
    {
        float x;
        uint32_t text;
        bool enabled;
    };
    for (const IButton& b : {IButton{8, 34, true}, IButton{424, 24, true}, IButton{532, 87740, false}})
    {
        const Area r = IWindow(b.x, 8, 100, 26);
        goldenui::NineGrid(r, b.enabled ? BUTTON_FACE_ART : BUTTON_FACE_DISABLED_ART);
        ICentred({r.x0 + 10, r.y0 + 11, r.x1 - 10, r.y1 - 9}, b.text, b.enabled ? WHITE : DISABLED);
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3 && argc != 4)
    {
        fprintf(stderr, "usage: MakeStylistGolden <picture> <picture with the dolls' rings> [<figures>]\n");
        return 2;
    }
    CGlesContext gles;
    if (!GoldenContextOk(gles))
        return 1;
    const uicontent::ArtSpec* base = uicontent::FindArt(RING_BASE_ART);
    const uicontent::ArtSpec* layer = uicontent::FindArt(RING_LAYER_ART);
    if (!base || !layer)
        return 1;
    const CGoldenDollRing ring(gles, base->width, uicontent::ArtPixels(*base), layer->width, uicontent::ArtPixels(*layer));
    if (!ring.Ok())
        return 1;
    // Rasterised top row first: GL's row 0 is the picture's top row.
    CGoldenTarget target(scene::WIDTH, scene::HEIGHT, false);
    const GLuint figureProgram = GoldenLink(gles, GOLDEN_COLOUR_VERTEX, GOLDEN_COLOUR_FRAGMENT);
    for (int i = 1; i < argc; ++i)
    {
        s_ring = i >= 2 ? &ring : nullptr;
        s_figureProgram = i == 3 ? figureProgram : 0;
        glDisable(GL_SCISSOR_TEST);
        if (!goldenui::Begin(gles, scene::WIDTH, scene::HEIGHT, scene::CLEAR))
            return 1;
        IScene();
        if (!GoldenWrite(argv[i], target.Read(false)))
            return 1;
    }
    return 0;
}
