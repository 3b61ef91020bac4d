// The reference program of the map view's pictures: draws the scene of MapViewScene.h with raw
// OpenGL ES 3 into an off-screen framebuffer of the picture's size and writes four PNG files (top
// row first): the whole world, the close view on the location, the close view with the quest
// marker, and the map window. Everything is worked out here from the scene's numbers and the
// map's published rules, not from the map view or the window:
// - the view: the whole world fits the bounds' height into the frame (the frame is wider than
//   tall) round the bounds' centre; the close view is one map unit a pixel round the point;
// - the tiles' texture coordinates run from half a texel inside one edge to half a texel inside
//   the other, and the map's materials look textures up half a texel up and left of their
//   coordinates (wrapping round);
// - the parchment: 4 x 3 tiles of 512 texels over the chunk grid (8192 x 6144 map units, 4 units
//   a texel), each 511 texels square so that neighbours share a texel line;
// - the satellite: 2 x 2 tiles of 512 texels, 8 map units a texel, each texel's alpha from the
//   explored cells: a cell owns a 4 x 4 texel block whose alpha runs bilinearly between its four
//   corners, a corner the share of the four cells round it that are explored, at the weights 0,
//   1/4, 1/2, 3/4 and stored in 4 bits (floor of 15 x the value);
// - the fade border: black through a 32-row ramp (row r opaque by 255 - floor(r / 31 x 255)):
//   its first row outside the bounds shrunk by 12 units (4 x (largest parchment side - 1)), running
//   to its last row 85 units further in along each side, the four bands overlapping at the
//   corners;
// - the chunk tiles (close view, inside the explored area): 512 map units each, flat;
// - the quest marker: 24 map units square round its point, upright, showing the right half of its
//   texture (upper half MARKER_UPPER, lower half MARKER_LOWER), clamped at the texture's edges.
// The overlay and drift layers' art is neutral in the scene and is not drawn.
// - the map window (a fourth file): see IWindow; beside it a location's tag images, of which
//   only the emblem shows: see ITagEmblem.
//   MakeMapViewGolden <whole world file> <close view file> <marker file> <window file>
#include "Tests/Support/Ui/MapViewScene.h"
#include "Tools/GlesGolden/GoldenGles.h"

#include <cmath>
#include <cstdio>
#include <vector>

using namespace mapviewscene;

namespace
{

const char VERTEX[] = R"(#version 300 es
layout(location = 0) in vec2 position;
layout(location = 1) in vec4 colour;
layout(location = 2) in vec2 uv;
out vec4 v_colour;
out vec2 v_uv;
void main()
{
    gl_Position = vec4(position, 0.0, 1.0);
    v_colour = colour;
    v_uv = uv;
}
)";

const char FRAGMENT[] = R"(#version 300 es
precision mediump float;
in vec4 v_colour;
in vec2 v_uv;
uniform sampler2D u_texture;
uniform bool u_textured;
out vec4 fragColour;
void main()
{
    // The map's materials look their textures up half a texel up and left of the coordinates.
    vec2 at = v_uv - vec2(0.5) / vec2(textureSize(u_texture, 0));
    fragColour = u_textured ? texture(u_texture, at) * v_colour : v_colour;
}
)";

struct IView
{
    double x0, y0, x1, y1;
};

// Quads in map units (x right, y down), 8 floats a vertex: clip x, y, RGBA, u, v.
class IQuads
{
public:
    explicit IQuads(const IView& view) : m_view(view) {}
    // The rectangle with a colour and texture coordinates at each corner: upper left, upper
    // right, lower left, lower right.
    void Add(double x0, double y0, double x1, double y1, const uint32_t colours[4], const double uv[4][2])
    {
        const double points[4][2] = {{x0, y0}, {x1, y0}, {x0, y1}, {x1, y1}};
        Corners(points, colours, uv);
    }
    // Any quad, its corners in the same order.
    void Corners(const double points[4][2], const uint32_t colours[4], const double uv[4][2])
    {
        for (const unsigned corner : {0u, 1u, 2u, 1u, 3u, 2u})
        {
            const uint32_t c = colours[corner];
            const float v[8] = {(float)(2 * (points[corner][0] - m_view.x0) / (m_view.x1 - m_view.x0) - 1),
                                (float)(1 - 2 * (points[corner][1] - m_view.y0) / (m_view.y1 - m_view.y0)),
                                (float)((c >> 16) & 0xFF) / 255.0f,
                                (float)((c >> 8) & 0xFF) / 255.0f,
                                (float)(c & 0xFF) / 255.0f,
                                (float)(c >> 24) / 255.0f,
                                (float)uv[corner][0],
                                (float)uv[corner][1]};
            m_data.insert(m_data.end(), v, v + 8);
        }
    }
    // The texture from (u0, v0) at the upper left to (u1, v1) at the lower right.
    void Textured(double x0, double y0, double x1, double y1, uint32_t argb, double u0, double v0, double u1, double v1)
    {
        const uint32_t colours[4] = {argb, argb, argb, argb};
        const double uv[4][2] = {{u0, v0}, {u1, v0}, {u0, v1}, {u1, v1}};
        Add(x0, y0, x1, y1, colours, uv);
    }
    void Flat(double x0, double y0, double x1, double y1, uint32_t argb) { Textured(x0, y0, x1, y1, argb, 0, 0, 1, 1); }
    // Draws and empties the list, with the texture when there is one.
    void Draw(GLuint program, GLuint texture)
    {
        GLuint buffer = 0;
        glGenBuffers(1, &buffer);
        glBindBuffer(GL_ARRAY_BUFFER, buffer);
        glBufferData(GL_ARRAY_BUFFER, (GLsizeiptr)(m_data.size() * sizeof(float)), m_data.data(), GL_STATIC_DRAW);
        const GLsizei stride = 8 * sizeof(float);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, stride, nullptr);
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, stride, (const void*)(2 * sizeof(float)));
        glEnableVertexAttribArray(2);
        glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride, (const void*)(6 * sizeof(float)));
        glUniform1i(glGetUniformLocation(program, "u_textured"), texture ? 1 : 0);
        glBindTexture(GL_TEXTURE_2D, texture);
        glDrawArrays(GL_TRIANGLES, 0, (GLsizei)(m_data.size() / 8));
        glDeleteBuffers(1, &buffer);
        m_data.clear();
    }

private:
    IView m_view;
    std::vector<float> m_data;
};

bool IExplored(int x, int y)
{
    return x >= (int)EXPLORED[0] && x < (int)EXPLORED[2] && y >= (int)EXPLORED[1] && y < (int)EXPLORED[3];
}

// The share of the four cells round the corner at the upper left of cell (x, y).
double ICornerShare(int x, int y)
{
    return (IExplored(x - 1, y - 1) + IExplored(x, y - 1) + IExplored(x - 1, y) + IExplored(x, y)) / 4.0;
}

GLuint ITexture(unsigned width, unsigned height, const std::vector<uint8_t>& rgba)
{
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, (GLsizei)width, (GLsizei)height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 rgba.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    return texture;
}

// Satellite tile (c, r): its colour, each texel's alpha from the explored cells.
GLuint ISatelliteTile(unsigned c, unsigned r)
{
    std::vector<uint8_t> rgba((size_t)SATELLITE_SIDE * SATELLITE_SIDE * 4);
    const double t[4] = {0, 0.25, 0.5, 0.75};
    const uint32_t colour = SATELLITE_COLOURS[r][c];
    for (unsigned y = 0; y < SATELLITE_SIDE; ++y)
        for (unsigned x = 0; x < SATELLITE_SIDE; ++x)
        {
            const unsigned px = c * SATELLITE_SIDE + x, py = r * SATELLITE_SIDE + y;
            const int cx = (int)px / 4, cy = (int)py / 4;
            const double ul = ICornerShare(cx, cy), ur = ICornerShare(cx + 1, cy);
            const double ll = ICornerShare(cx, cy + 1), lr = ICornerShare(cx + 1, cy + 1);
            const double tj = t[py % 4], tk = t[px % 4];
            const double left = ul * (1 - tj) + ll * tj, right = ur * (1 - tj) + lr * tj;
            const unsigned alpha = (unsigned)std::floor((left + (right - left) * tk) * 15);
            uint8_t* p = &rgba[((size_t)y * SATELLITE_SIDE + x) * 4];
            p[0] = (uint8_t)(colour >> 16);
            p[1] = (uint8_t)(colour >> 8);
            p[2] = (uint8_t)colour;
            p[3] = (uint8_t)(alpha * 17);
        }
    return ITexture(SATELLITE_SIDE, SATELLITE_SIDE, rgba);
}

// The fade border's ramp: 32 x 32, row r white with the opacity 255 - floor(r / 31 x 255).
GLuint IRampTexture()
{
    std::vector<uint8_t> rgba(32 * 32 * 4, 0);
    for (unsigned r = 0; r < 32; ++r)
        for (unsigned x = 0; x < 32; ++x)
            rgba[(r * 32 + x) * 4 + 3] = (uint8_t)(255 - (unsigned)std::floor(r / 31.0 * 255));
    return ITexture(32, 32, rgba);
}

// Tiles of `texels` texels over the grid from the map's top-left corner, each (texels - 1) or
// texels texels apart, their texture coordinates inset by half a texel.
template <typename Draw>
void ITiles(unsigned columns, unsigned rows, unsigned texels, bool overlap, Draw draw)
{
    const double texel = CHUNKS_X * CHUNK_SIDE / (columns * texels);
    const double step = (overlap ? texels - 1 : texels) * texel;
    const double o = 0.5 / texels;
    for (unsigned y = 0; y < rows; ++y)
        for (unsigned x = 0; x < columns; ++x)
            draw(x, y, x * step, y * step, (x + 1) * step, (y + 1) * step, o, 1 - o);
}

// A picture of ARGB texels, texel(x, y) with y from the top, as a texture.
template <typename Texel>
GLuint IPictureTexture(unsigned width, unsigned height, Texel texel)
{
    std::vector<uint8_t> rgba((size_t)width * height * 4);
    for (unsigned y = 0; y < height; ++y)
        for (unsigned x = 0; x < width; ++x)
        {
            const uint32_t c = texel(x, y);
            uint8_t* p = &rgba[((size_t)y * width + x) * 4];
            p[0] = (uint8_t)(c >> 16);
            p[1] = (uint8_t)(c >> 8);
            p[2] = (uint8_t)c;
            p[3] = (uint8_t)(c >> 24);
        }
    return ITexture(width, height, rgba);
}

// The marker texture: the left half MARKER_OTHER_HALF, the right half MARKER_UPPER above
// MARKER_LOWER. Its material clamps it at the edges rather than wrapping round.
GLuint IMarkerTexture()
{
    const GLuint texture = IPictureTexture(MARKER_FILE_WIDTH, MARKER_FILE_HEIGHT, [](unsigned x, unsigned y) {
        return x < MARKER_FILE_WIDTH / 2 ? MARKER_OTHER_HALF : y < MARKER_FILE_HEIGHT / 2 ? MARKER_UPPER : MARKER_LOWER;
    });
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    return texture;
}

// The arrow's picture: ARROW_HEAD in the upper half, ARROW_TAIL in the lower.
GLuint IArrowTexture()
{
    return IPictureTexture(ARROW_FILE_SIDE, ARROW_FILE_SIDE,
                           [](unsigned, unsigned y) { return y < ARROW_FILE_SIDE / 2 ? ARROW_HEAD : ARROW_TAIL; });
}

// The emblem as the tag shows it: the file's picture one level down (each quarter of it flat, so
// the level is the same quarters at half the side), each texel's alpha doubled and its colour
// brightened (EmblemShown).
GLuint IEmblemTexture()
{
    const unsigned side = EMBLEM_FILE_SIDE / 2;
    return IPictureTexture(side, side, [side](unsigned x, unsigned y) {
        return EmblemShown(EMBLEM_QUARTERS[y < side / 2 ? 0 : 1][x < side / 2 ? 0 : 1]);
    });
}

// The tag's emblem on the screen: a square of TAG_EMBLEM_SIDE pixels at the centre of the tag's
// frame (TAG_AT from the lower-left corner), the picture upright over it, blended by its alpha.
void ITagEmblem(GLuint program)
{
    const IView screen{0, 0, SCREEN_WIDTH, SCREEN_HEIGHT}; // y down
    IQuads quads(screen);
    const double cx = TAG_AT[0] + TAG_SIZE[0] / 2, cy = SCREEN_HEIGHT - (TAG_AT[1] + TAG_SIZE[1] / 2);
    const double h = TAG_EMBLEM_SIDE / 2;
    quads.Textured(cx - h, cy - h, cx + h, cy + h, 0xFFFFFFFF, 0, 0, 1, 1);
    const GLuint emblem = IEmblemTexture();
    quads.Draw(program, emblem);
    glDeleteTextures(1, &emblem);
}

void IParchment(IQuads* quads)
{
    ITiles(PARCHMENT_X, PARCHMENT_Y, PARCHMENT_TEXELS, true,
           [&](unsigned x, unsigned y, double x0, double y0, double x1, double y1, double, double)
           { quads->Flat(x0, y0, x1, y1, ParchmentColour(x, y)); });
}

void ISatellite(IQuads* quads, GLuint program)
{
    ITiles(SATELLITE_X, SATELLITE_Y, SATELLITE_SIDE, false,
           [&](unsigned x, unsigned y, double x0, double y0, double x1, double y1, double u0, double u1)
           {
               const GLuint tile = ISatelliteTile(x, y);
               quads->Textured(x0, y0, x1, y1, 0xFFFFFFFF, u0, u0, u1, u1);
               quads->Draw(program, tile);
               glDeleteTextures(1, &tile);
           });
}

// Black through the ramp: opaque (its first row) between the outer rectangle (the bounds and the
// view) and the inner one, from there clear (its last row) 85 units further in along each side.
void IFadeBorder(IQuads* quads, const IView& view, GLuint program)
{
    constexpr double SHRINK = 4.0 * (PARCHMENT_X - 1), FADE = 85, O = 0.5 / 32, I = 31.5 / 32;
    const double ox0 = std::min<double>(BOUNDS[0], view.x0), oy0 = std::min<double>(BOUNDS[1], view.y0);
    const double ox1 = std::max<double>(BOUNDS[2], view.x1), oy1 = std::max<double>(BOUNDS[3], view.y1);
    const double x0 = BOUNDS[0] + SHRINK, y0 = BOUNDS[1] + SHRINK, x1 = BOUNDS[2] - SHRINK, y1 = BOUNDS[3] - SHRINK;
    const uint32_t black = 0xFF000000;
    const uint32_t colours[4] = {black, black, black, black};
    const auto band = [&](double ax, double ay, double bx, double by, double ul, double ur, double ll, double lr)
    {
        const double uv[4][2] = {{ul, ul}, {ur, ur}, {ll, ll}, {lr, lr}};
        quads->Add(ax, ay, bx, by, colours, uv);
    };
    band(ox0, oy0, ox1, y0, O, O, O, O);
    band(ox0, y1, ox1, oy1, O, O, O, O);
    band(ox0, y0, x0, y1, O, O, O, O);
    band(x1, y0, ox1, y1, O, O, O, O);
    band(x0, y0, x1, y0 + FADE, O, O, I, I);
    band(x0, y1 - FADE, x1, y1, I, I, O, O);
    band(x0, y0, x0 + FADE, y1, O, I, O, I);
    band(x1 - FADE, y0, x1, y1, I, O, I, O);
    const GLuint ramp = IRampTexture();
    quads->Draw(program, ramp);
    glDeleteTextures(1, &ramp);
}

RgbImage IWhole(GLuint program)
{
    // The frame is wider than the bounds: their height fills it.
    const double scale = (BOUNDS[3] - BOUNDS[1]) / HEIGHT;
    const double cx = (BOUNDS[0] + BOUNDS[2]) / 2, cy = (BOUNDS[1] + BOUNDS[3]) / 2;
    const IView view{cx - WIDTH * scale / 2, cy - HEIGHT * scale / 2, cx + WIDTH * scale / 2, cy + HEIGHT * scale / 2};
    CGoldenTarget target(WIDTH, HEIGHT, false);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    IQuads quads(view);
    IParchment(&quads);
    quads.Draw(program, 0);
    ISatellite(&quads, program);
    IFadeBorder(&quads, view, program);
    return target.Read();
}

RgbImage IClose(GLuint program, bool marker)
{
    const IView view{CLOSE_CENTRE[0] - WIDTH / 2.0, CLOSE_CENTRE[1] - HEIGHT / 2.0, CLOSE_CENTRE[0] + WIDTH / 2.0,
                     CLOSE_CENTRE[1] + HEIGHT / 2.0};
    CGoldenTarget target(WIDTH, HEIGHT, false);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    IQuads quads(view);
    IParchment(&quads);
    for (unsigned y = 0; y < CHUNKS_Y; ++y)
        for (unsigned x = 0; x < CHUNKS_X; ++x)
            quads.Flat(x * CHUNK_SIDE, y * CHUNK_SIDE, (x + 1) * CHUNK_SIDE, (y + 1) * CHUNK_SIDE, ChunkColour(x, y));
    quads.Draw(program, 0);
    if (marker)
    {
        // The marker texture's right half over the square, its texture coordinates from 0.5 to 1
        // across and 0 to 1 down.
        const GLuint texture = IMarkerTexture();
        const double h = MARKER_SIDE / 2, mx = MARKER_POINT[0], my = MARKER_POINT[1];
        quads.Textured(mx - h, my - h, mx + h, my + h, 0xFFFFFFFF, 0.5, 0, 1, 1);
        quads.Draw(program, texture);
        glDeleteTextures(1, &texture);
    }
    IFadeBorder(&quads, view, program);
    return target.Read();
}


// The map window: black round the window's square, in it the chunk tiles of the view round the
// player at the zoom, the quest marker (the marker texture's left half; its turn is left out of
// the comparison) and the player's arrow turned along the camera's view.
RgbImage IWindow(GLuint program)
{
    const double half = WINDOW_SIDE / 2 / WINDOW_ZOOM;
    const IView view{PLAYER[0] - half, PLAYER[1] - half, PLAYER[0] + half, PLAYER[1] + half};
    CGoldenTarget target(SCREEN_WIDTH, SCREEN_HEIGHT, false);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glViewport((GLint)WINDOW_AT[0], (GLint)WINDOW_AT[1], (GLsizei)WINDOW_SIDE, (GLsizei)WINDOW_SIDE);
    IQuads quads(view);
    for (unsigned y = 0; y < CHUNKS_Y; ++y)
        for (unsigned x = 0; x < CHUNKS_X; ++x)
            quads.Flat(x * CHUNK_SIDE, y * CHUNK_SIDE, (x + 1) * CHUNK_SIDE, (y + 1) * CHUNK_SIDE, ChunkColour(x, y));
    quads.Draw(program, 0);
    const GLuint marker = IMarkerTexture();
    const double m = MARKER_SIDE / 2;
    quads.Textured(QUEST[0] - m, QUEST[1] - m, QUEST[0] + m, QUEST[1] + m, 0xFFFFFFFF, 0, 0, 0.5, 1);
    quads.Draw(program, marker);
    glDeleteTextures(1, &marker);
    // The arrow: 32 window pixels square, from 11.5 behind the player to 20.5 ahead, its upper
    // edge ahead. Ahead is the camera's view in world x and y; the map's y runs the other way.
    double dx = CAMERA_TARGET[0] - CAMERA_EYE[0], dy = CAMERA_TARGET[1] - CAMERA_EYE[1];
    const double length = std::sqrt(dx * dx + dy * dy);
    dx /= length;
    dy /= length;
    const double across[2] = {dy, dx}; // map x and y of the arrow's right
    const double ahead[2] = {dx, -dy};
    const double corners[4][2] = {{-16, 20.5}, {16, 20.5}, {-16, -11.5}, {16, -11.5}}; // right, ahead
    double points[4][2];
    for (unsigned k = 0; k < 4; ++k)
        for (unsigned axis = 0; axis < 2; ++axis)
            points[k][axis] =
                PLAYER[axis] + (corners[k][0] * across[axis] + corners[k][1] * ahead[axis]) / WINDOW_ZOOM;
    const double lo = 1.0 / 64, hi = 63.0 / 64;
    const double uv[4][2] = {{lo, lo}, {hi, lo}, {lo, hi}, {hi, hi}};
    const uint32_t white[4] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
    quads.Corners(points, white, uv);
    const GLuint arrow = IArrowTexture();
    quads.Draw(program, arrow);
    glDeleteTextures(1, &arrow);
    glViewport(0, 0, SCREEN_WIDTH, SCREEN_HEIGHT);
    ITagEmblem(program);
    return target.Read();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 5)
    {
        fprintf(stderr, "usage: MakeMapViewGolden <whole world file> <close view file> <marker file> <window file>\n");
        return 2;
    }
    // The close view must lie inside the explored area, where the chunk tiles are opaque.
    const double cx0 = CLOSE_CENTRE[0] - WIDTH / 2.0, cy0 = CLOSE_CENTRE[1] - HEIGHT / 2.0;
    if (cx0 < (EXPLORED[0] + 1) * CELL || cy0 < (EXPLORED[1] + 1) * CELL || cx0 + WIDTH > (EXPLORED[2] - 1) * CELL ||
        cy0 + HEIGHT > (EXPLORED[3] - 1) * CELL)
    {
        fprintf(stderr, "the close view reaches out of the explored area\n");
        return 1;
    }
    CGlesContext gles;
    if (!GoldenContextOk(gles))
        return 1;
    const GLuint program = GoldenLink(gles, VERTEX, FRAGMENT);
    if (!program)
        return 1;
    glUseProgram(program);
    glUniform1i(glGetUniformLocation(program, "u_texture"), 0);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    const bool ok = GoldenWrite(argv[1], IWhole(program)) && GoldenWrite(argv[2], IClose(program, false)) &&
                    GoldenWrite(argv[3], IClose(program, true)) && GoldenWrite(argv[4], IWindow(program));
    return ok ? 0 : 1;
}
