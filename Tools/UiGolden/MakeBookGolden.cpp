// The reference program of the book spread's golden picture (Tests/Support/Ui/BookSpreadScene.h):
// draws with raw OpenGL ES 3 into an off-screen target of the window's size in a Mesa surfaceless
// context, from the page-turning book's published layout, not from the book, its pages or the
// back end, and writes the picture (top row first) as a PNG file.
//
// The book (512 x 450) lies in the middle of the window; at rest on a page its front sheet shows
// the left half at the book's x and the right half 256 units further, each 256 x 450, over which
// (in the pictures' coordinates, y up from the half's bottom-left corner):
// - the half's page art: the top 450 rows of its 256 x 512 art over the whole half (the left page
//   without a picture takes the left art without a picture);
// - the left half: its header strip under the book's name (no font: the name takes no height)
//   inside margins 20 (left), 8 (right) and 24 (top): the strip 20 high directly under the top
//   margin, whose band draws the header nine-grid from 5 units inside each side, from 20 below
//   the strip's top to 12 above it; the left page corner, mirrored, from 4 left of the half to
//   60 right of its left edge and from 2 to 66 above its bottom;
// - the right half, the page missing: inside margins 8 (left), 20 (right) and 24 (top), after
//   100 units of space, the missing-page picture (101 x 103 of its 128 x 128 art) centred; the
//   right page corner over the half's last 64 units, 2 to 66 above its bottom;
// - the close button (64 x 36) at (506, 380) of the book and the contents button at (-58, 380),
//   each the first 64 x 36 cell of its 64 x 128 art.
// The second picture holds the next page mid-turn, on a book resting on a missing page whose next
// page is missing too: the resting page's spread as above (the next page is not the last: its
// right corner shows), and over it the turning page for its fold at x: each of its halves
// w = (512 - x) / 2 wide, every position and width rounded to whole units. The left half lies from
// x to x + w and shows the first w units of the page's left half (its art, header strip and
// corner, as above, the half's origin at x); the right half lies from x + w to 512 and shows the
// last w units of the page's right half (its origin shifted left by 256 - w). Each half shows
// nothing beyond its own rect. Over both, the two shades meet at the fold line x + w, each
// min(w, 128) wide and the book's height, each its whole 128 x 512 art, mirrored left to right on
// a forward turn: the first shade art ends at the fold line, the second starts at it. Far from the
// book's edges (x - 20 at least 64, x + 20 at most 448) they are fully opaque. The buttons lie
// over the turning page.
// Every quad of book art samples its art by the rect it shows, each pixel reading its texel half a
// texel back (the graphics core's rule for interface textures; mirrored, the texel is counted from
// the other edge), bilinearly, the texture repeating past its edges (the materials' addressing),
// its box snapped to whole units (a half rounds up), blended by alpha; the header band is the kit's nine-grid (GoldenUiDraw.h).
//   MakeBookGolden <spread picture> <turn picture>
#include "Tests/Support/Ui/BookSpreadScene.h"
#include "Tools/UiGolden/GoldenUiDraw.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace
{

using namespace bookspreadscene;
using goldenui::Box;

// The source rect {x, y, width, height} of the art (its top-left origin) over the box, mirrored
// left to right when asked: the box snapped to whole units (a half rounds up), the texture
// repeating past its edges, as the interface's material quads are drawn.
void IArt(const Box& box, uint32_t id, float x, float y, float w, float h, bool mirrored = false,
          const Box& clip = goldenui::Screen())
{
    const uicontent::ArtSpec& art = *uicontent::FindArt(id);
    const float aw = art.width, ah = art.height;
    // Each pixel reads its texel half a texel back, toward the texture's origin: the left edge of
    // the texel it shows, which for a mirrored quad is one texel short of the rect's own edges.
    const float back = mirrored ? 1 / aw : 0;
    const float u0 = x / aw - back, u1 = (x + w) / aw - back;
    const GLuint texture = goldenui::ArtTexture(id);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    const auto snap = [](float v) { return std::floor(v + 0.5f); };
    const Box r = {snap(box.x0), snap(box.y0), snap(box.x1), snap(box.y1)};
    goldenui::Quad(texture, r, mirrored ? u1 : u0, y / ah, mirrored ? u0 : u1, (y + h) / ah, clip);
}

// A missing page's left half with its origin at (x, by), shown inside the clip.
void ILeftHalf(float x, const Box& clip)
{
    const float by = BOOK_Y;
    IArt({x, by, x + HALF_WIDTH, by + BOOK_HEIGHT}, LEFT_ART, 0, 0, HALF_WIDTH, BOOK_HEIGHT, false, clip);
    const float stripTop = by + BOOK_HEIGHT - 24;
    goldenui::NineGrid({x + 20 + 5, stripTop - 20, x + HALF_WIDTH - 8 - 5, stripTop + 12}, STRIP_ART, clip);
    IArt({x - 4, by + 2, x + 60, by + 66}, CORNER_ART, 0, 0, 64, 64, true, clip);
}

// A missing page's right half (not the book's last page) with its origin at (x, by).
void IRightHalf(float x, const Box& clip)
{
    const float by = BOOK_Y;
    IArt({x, by, x + HALF_WIDTH, by + BOOK_HEIGHT}, RIGHT_ART, 0, 0, HALF_WIDTH, BOOK_HEIGHT, false, clip);
    const float inner = HALF_WIDTH - 8 - 20, top = by + BOOK_HEIGHT - 24 - 100;
    IArt({x + 8 + (inner - 101) / 2, top - 103, x + 8 + (inner + 101) / 2, top}, MISSING_ART, 0, 0, 101, 103, false,
         clip);
    IArt({x + HALF_WIDTH - 64, by + 2, x + HALF_WIDTH, by + 66}, CORNER_ART, 0, 0, 64, 64, false, clip);
}

// The buttons hanging off the book.
void IButtons()
{
    const float bx = BOOK_X, by = BOOK_Y;
    IArt({bx + 506, by + 380, bx + 506 + 64, by + 380 + 36}, CLOSE_ART, 0, 0, 64, 36);
    IArt({bx - 58, by + 380, bx - 58 + 64, by + 380 + 36}, CONTENTS_ART, 0, 0, 64, 36);
}

void ISpread()
{
    ILeftHalf(BOOK_X, goldenui::Screen());
    IRightHalf(BOOK_X + HALF_WIDTH, goldenui::Screen());
}

void IScene()
{
    ISpread();
    IButtons();
}

void ITurnScene()
{
    ISpread();
    const float bx = BOOK_X, by = BOOK_Y, x = FOLD;
    const float w = std::round((BOOK_WIDTH - x) / 2), fold = x + w;
    ILeftHalf(bx + x, {bx + x, by, bx + fold, by + BOOK_HEIGHT});
    IRightHalf(bx + fold - (HALF_WIDTH - w), {bx + fold, by, bx + fold + w, by + BOOK_HEIGHT});
    const float shade = std::min(w, 128.0f);
    IArt({bx + fold - shade, by, bx + fold, by + BOOK_HEIGHT}, SHADE_BEFORE_ART, 0, 0, 128, 512, true);
    IArt({bx + fold, by, bx + fold + shade, by + BOOK_HEIGHT}, SHADE_AFTER_ART, 0, 0, 128, 512, true);
    IButtons();
}

// One picture of the window's size into the file.
bool IPicture(CGlesContext& gles, void (*scene)(), const char* file)
{
    // Rasterised top row first: GL's row 0 is the picture's top row.
    CGoldenTarget target(WIDTH, HEIGHT, false);
    if (!goldenui::Begin(gles, WIDTH, HEIGHT, CLEAR))
        return false;
    scene();
    return GoldenWrite(file, target.Read(false));
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
    {
        fprintf(stderr, "usage: MakeBookGolden <spread picture> <turn picture>\n");
        return 2;
    }
    CGlesContext gles;
    if (!GoldenContextOk(gles))
        return 1;
    return IPicture(gles, IScene, argv[1]) && IPicture(gles, ITurnScene, argv[2]) ? 0 : 1;
}
