// The reference program of the interface kit's golden picture: draws the skinned dialog of
// Tests/Support/Ui/UiSkinScene.h into an off-screen framebuffer of a Mesa surfaceless context
// with raw GL calls, from the scene's values, the art the content writer makes
// (Tests/Support/Ui/UiContent.h) and the drawing rules written out below, and writes the picture
// (top row first) as a PNG file. Nothing of the engine is linked.
//   MakeUiGolden <output file>
//
// The rules, in the picture's pixels (y up, one frame unit a pixel):
// - Art regions and nine-grids are quads over the art's texture, sampled bilinearly and clamped,
//   with texture coordinates inset by half a texel at the art's outer edges; a nine-grid's
//   corners are a third of the art's size, the same on screen and in the art.
// - An image of an image list spans its cell less half a texel at each side.
// - Text is drawn by the font of the scene (Tools/UiGolden/UiGoldenDraw.h): a run of n glyphs
//   measures 6n.
// - Content is drawn frame by frame, parent before child and popups last, each frame's layers
//   in order; a frame's layers 4 to 8 are clipped to its visible rect (an edit box's visible
//   rect is its client, the other frames' the screen's).
#include "Tests/Support/Ui/UiContent.h"
#include "Tests/Support/Ui/UiSkinScene.h"
#include "Tools/UiGolden/UiGoldenDraw.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace
{

using namespace uiscene;

using UiGolden::GLOW;
using UiGolden::PLAIN;

UiGolden::Box IBox(const Box& b)
{
    return {b.x0, b.y0, b.x1, b.y1};
}

// ---- Textures ----------------------------------------------------------------------------------

GLuint IArtTexture(uint32_t id)
{
    static std::map<uint32_t, GLuint> s_textures;
    auto found = s_textures.find(id);
    if (found != s_textures.end())
        return found->second;
    const uicontent::ArtSpec* art = uicontent::FindArt(id);
    if (!art)
    {
        fprintf(stderr, "no art %u\n", id);
        exit(1);
    }
    const GLuint texture = GoldenArgbTexture(art->width, art->height, uicontent::ArtPixels(*art), GL_LINEAR);
    s_textures[id] = texture;
    return texture;
}

// A quad over the box with the texture rect {u at x0, v at y1 (top), u at x1, v at y0}.
void IQuad(GLuint texture, const Box& r, float uL, float vT, float uR, float vB)
{
    UiGolden::Quad(texture, IBox(r), uL, vT, uR, vB);
}

// ---- Art -------------------------------------------------------------------------------------

// The whole art, or the source square from its top-left corner, over the box.
void IArt(const Box& r, uint32_t id, float sourceSide = 0)
{
    const uicontent::ArtSpec& art = *uicontent::FindArt(id);
    const float w = art.width, h = art.height;
    const float sw = sourceSide ? sourceSide : w, sh = sourceSide ? sourceSide : h;
    IQuad(IArtTexture(id), r, 0.5f / w, 0.5f / h, (sw - 0.5f) / w, (sh - 0.5f) / h);
}

// The nine-grid with corners of a third of the art, none of the rects here too small for them.
void INineGrid(const Box& r, uint32_t id)
{
    const uicontent::ArtSpec& art = *uicontent::FindArt(id);
    const float w = art.width, h = art.height;
    const float cx = w / 3, cy = h / 3;
    const float eu = 0.5f / w, ev = 0.5f / h;
    const float xs[4] = {r.x0, r.x0 + cx, r.x1 - cx, r.x1};
    const float us[4] = {eu, cx / w * (1 - 2 * eu) + eu, (1 - cx / w) * (1 - 2 * eu) + eu, 1 - eu};
    const float ys[4] = {r.y0, r.y0 + cy, r.y1 - cy, r.y1};
    const float vs[4] = {1 - ev, (1 - cy / h) * (1 - 2 * ev) + ev, cy / h * (1 - 2 * ev) + ev, ev};
    std::vector<UiGolden::Vertex> vertices;
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i)
            vertices.push_back({xs[i], ys[j], us[i], vs[j]});
    std::vector<uint16_t> indices;
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i)
        {
            const uint16_t a = (uint16_t)(4 * j + i), b = a + 1, c = a + 4, d = a + 5;
            indices.insert(indices.end(), {a, c, b, b, c, d});
        }
    UiGolden::Draw(IArtTexture(id), vertices, indices, UiGolden::Screen());
}

// Image `index` of the image list over the art, its cells row by row.
void IImage(const Box& r, uint32_t id, unsigned index)
{
    const uicontent::ArtSpec& art = *uicontent::FindArt(id);
    const float w = art.width, h = art.height;
    const unsigned columns = art.width / art.cellWidth;
    const float x = (float)(index % columns * art.cellWidth);
    const float y = (float)(index / columns * art.cellHeight);
    const float u = x / w + 0.5f / w, v = y / h + 0.5f / h;
    IQuad(IArtTexture(id), r, u, v, u + (art.cellWidth - 1) / w, v + (art.cellHeight - 1) / h);
}

// ---- Text ------------------------------------------------------------------------------------

float ITextWidth(const char16_t* text)
{
    return UiGolden::TextAdvance(text);
}

void IText(float x, float y, const char16_t* text, uint32_t color, UiGolden::Effect effect)
{
    UiGolden::Text(x, y, text, color, effect);
}

void IText(float x, float y, const char16_t* text, uint32_t color, UiGolden::Effect effect, const Box& clip)
{
    UiGolden::Text(x, y, text, color, effect, IBox(clip));
}

// ---- The scene -------------------------------------------------------------------------------

Box IMove(const Box& b, float dx, float dy)
{
    return {b.x0 + dx, b.y0 + dy, b.x1 + dx, b.y1 + dy};
}

constexpr uint32_t TEXT_COLOR = 0xFFF0F0F0;
constexpr uint32_t TEXT_SELECTED_COLOR = 0xFFFFEAB8;
// Frame-system tooltip text and button captions: the plain style's white.
constexpr uint32_t WHITE = 0xFFFFFFFF;
// Tooltip skin: nine-grid art and margins.
constexpr uint32_t TIP_ART = 143005;
constexpr Box TIP_MARGINS = {7, 9, 7, 9};

void IScene()
{
    // Dialog: titled with a close box. Its art reaches 3 beyond its sides, 5 below and 12 above:
    // a title band of the band art's height over the body.
    const Box d = DIALOG;
    const Box art = {d.x0 - 3, d.y0 - 5, d.x1 + 3, d.y1 + 12};
    INineGrid({art.x0, art.y1 - 32, art.x1, art.y1}, 134731);
    INineGrid({art.x0, art.y0, art.x1, art.y1 - 32}, 134712);
    IImage({d.x1 - 24, d.y1 - 18, d.x1 - 8, d.y1 - 2}, 134733, 0);
    // The title at the top-left of the band's text rect.
    IText(d.x0 + 16, d.y1 - 24, DIALOG_TITLE, 0xFFDCDCDC, PLAIN);
    // The client starts inside the margins {14, 16, 14, 30}.
    const float ox = d.x0 + 14, oy = d.y0 + 16;

    // Button: framed, its face; the caption centred in the face less its margins
    // {10, 11, 10, 9}.
    const Box b = IMove(BUTTON, ox, oy);
    INineGrid(b, 134705);
    {
        const Box c = {b.x0 + 10, b.y0 + 11, b.x1 - 10, b.y1 - 9};
        const float w = ITextWidth(BUTTON_CAPTION);
        const float x = (c.x0 + c.x1) / 2 - w / 2;
        const float y = (c.y0 + c.y1) / 2 + (24 + 2 - 2) / 2.0f - 24;
        IText(x, y, BUTTON_CAPTION, WHITE, PLAIN);
    }

    // List: borders {4, 2, 4, 2}, rows of the line height 2 apart from the top, column spacing
    // 2 taken from the width; the selected row's highlight reaches 5 left, 7 right and 3 up and
    // down of the row; texts at the rows' top-left.
    const Box l = IMove(LIST, ox, oy);
    const float innerW = (l.x1 - l.x0) - 4 - 4 - 2, innerH = (l.y1 - l.y0) - 2 - 2;
    auto rowY = [&](unsigned i) { return l.y0 + 2 + innerH - 26.0f * i - 24; };
    {
        const float x = l.x0 + 4, y = rowY(LIST_SELECTED);
        INineGrid({x - 5, y - 3, x + innerW + 7, y + 24 + 3}, 122681);
    }
    for (unsigned i = 0; i < 3; ++i)
        IText(l.x0 + 4, rowY(i), LIST_ROWS[i],
              i == LIST_SELECTED ? TEXT_SELECTED_COLOR : TEXT_COLOR, PLAIN);

    // Edit box: its box art over the frame, the text at the left of the client (margins
    // {6, 3, 6, 3}), vertically centred, clipped to the client.
    const Box e = IMove(EDIT, ox, oy);
    INineGrid(e, 134716);
    {
        const Box c = {e.x0 + 6, e.y0 + 3, e.x1 - 6, e.y1 - 3};
        IText(c.x0, (c.y0 + c.y1) / 2 + 12 - 24, EDIT_TEXT, TEXT_COLOR, PLAIN, c);
    }

    // Drop menu: its button fills the menu, checked; the open list hangs below it with the
    // tooltip skin's border, an entry per line (margins 2 above and below, 2 left and right of
    // the text), each text glowing.
    const Box m = IMove(MENU, ox, oy);
    IArt(m, MENU_ART_CHECKED, MENU_ART_SOURCE);
    {
        float widest = 0;
        for (const char16_t* entry : MENU_ENTRIES)
            widest = std::max(widest, ITextWidth(entry) + 4);
        const float h = 2 * 28 + TIP_MARGINS.y0 + TIP_MARGINS.y1;
        const Box list = {m.x0, m.y0 - h, m.x0 + widest + TIP_MARGINS.x0 + TIP_MARGINS.x1, m.y0};
        INineGrid(list, TIP_ART);
        for (unsigned i = 0; i < 2; ++i)
            IText(list.x0 + TIP_MARGINS.x0 + 2, list.y1 - TIP_MARGINS.y1 - 28.0f * i - 2 - 24,
                  MENU_ENTRIES[i], TEXT_COLOR, GLOW);
    }

    // Tooltip of the edit box: the text inside the tooltip skin's margins, its lower-left corner
    // on the box's upper-right one.
    {
        const float w = ITextWidth(TIP_TEXT);
        const Box tip = {e.x1, e.y1, e.x1 + w + TIP_MARGINS.x0 + TIP_MARGINS.x1,
                         e.y1 + 24 + TIP_MARGINS.y0 + TIP_MARGINS.y1};
        INineGrid(tip, TIP_ART);
        IText(tip.x0 + TIP_MARGINS.x0, tip.y0 + TIP_MARGINS.y0, TIP_TEXT, WHITE, PLAIN);
    }
}

} // namespace

int main(int argc, char** argv)
{
    return UiGolden::Main(argc, argv, "MakeUiGolden", WIDTH, HEIGHT, CLEAR, IScene);
}
