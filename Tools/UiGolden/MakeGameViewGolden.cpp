// The reference program of the game view's picture: draws the boxes of GameViewScene.h, every
// face in its box's colour, with raw OpenGL ES 3 into an off-screen framebuffer of the screen's
// size, and writes the picture (top row first) as a PNG file. The camera is worked out here: from
// the eye toward the target, up -z; the view's field of view is the diagonal of a 4:3 screen
// (half-diagonal 5 for half-sides 4 and 3), fitted vertically: tan(v / 2) = 3 / 5 x tan(d / 2),
// then tan(h / 2) = aspect x tan(v / 2); far plane 48000.
//
// With a second file it also writes the desktop HUD over the same picture: the boxes of
// HudScene.h, each filling the rect its name has in the [GmView] section of the game view's form
// text (x, y, width, height with y up from the bottom; the screen is the form's own size).
//   MakeGameViewGolden <output file> [<HUD output file>]
#include "Tests/Support/Ui/GameViewScene.h"
#include "Tests/Support/Ui/HudScene.h"
#include "Tests/Support/Ui/UiContent.h"
#include "Tools/GlesGolden/GoldenGles.h"

#include <cmath>
#include <cstdio>
#include <string>

using namespace gameviewscene;

namespace
{

// The rect of a child of the [GmView] form section: x, y, width, height; false when the form
// does not name it.
bool IFormRect(const std::u16string& form, const char16_t* name, int rect[4])
{
    std::u16string section;
    size_t at = 0;
    while (at < form.size())
    {
        size_t end = form.find(u"\r\n", at);
        if (end == std::u16string::npos)
            end = form.size();
        const std::u16string line = form.substr(at, end - at);
        at = end + 2;
        if (!line.empty() && line[0] == u'[')
        {
            section = line;
            continue;
        }
        const size_t equals = line.find(u" = ");
        if (section != u"[GmView]" || equals == std::u16string::npos || line.substr(0, equals) != name)
            continue;
        std::string numbers;
        for (char16_t c : line.substr(equals + 3))
            numbers += (char)c;
        return sscanf(numbers.c_str(), "%d, %d, %d, %d", &rect[0], &rect[1], &rect[2], &rect[3]) == 4;
    }
    return false;
}

// The boxes over the picture, row 0 at the top.
bool IPaintHud(RgbImage* image)
{
    const std::u16string form = uicontent::GameViewFormText();
    for (const hudscene::Box& box : hudscene::BOXES)
    {
        int r[4];
        if (!IFormRect(form, box.name, r))
        {
            fprintf(stderr, "the form has no rect for a HUD box\n");
            return false;
        }
        for (int y = r[1]; y < r[1] + r[3]; ++y)
            for (int x = r[0]; x < r[0] + r[2]; ++x)
            {
                if (x < 0 || y < 0 || x >= (int)image->width || y >= (int)image->height)
                    continue;
                uint8_t* pixel = &image->rgb[((size_t)(image->height - 1 - y) * image->width + x) * 3];
                pixel[0] = (uint8_t)(box.argb >> 16);
                pixel[1] = (uint8_t)(box.argb >> 8);
                pixel[2] = (uint8_t)box.argb;
            }
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2 && argc != 3)
    {
        fprintf(stderr, "usage: MakeGameViewGolden <output file> [<HUD output file>]\n");
        return 2;
    }
    CGlesContext gles;
    if (!GoldenContextOk(gles))
        return 1;
    const GLuint program = GoldenLink(gles, GOLDEN_COLOUR_VERTEX, GOLDEN_COLOUR_FRAGMENT);
    if (!program)
        return 1;
    const double aspect = (double)WIDTH / HEIGHT;
    const double vertical = 2 * std::atan(0.6 * std::tan(FOV / 2));
    const double horizontal = 2 * std::atan(aspect * std::tan(vertical / 2));
    CGoldenTriangles triangles({EYE[0], EYE[1], EYE[2]}, {TARGET[0], TARGET[1], TARGET[2]}, {0, 0, -1}, horizontal,
                               aspect, FAR);
    for (const Box& box : BOXES)
        triangles.Box({box.lo[0], box.lo[1], box.lo[2]}, {box.hi[0], box.hi[1], box.hi[2]}, box.argb);
    RgbImage picture = GoldenDrawTriangles(program, triangles.Data(), WIDTH, HEIGHT, CLEAR);
    if (!GoldenWrite(argv[1], picture))
        return 1;
    if (argc == 3 && !(IPaintHud(&picture) && GoldenWrite(argv[2], picture)))
        return 1;
    return 0;
}
