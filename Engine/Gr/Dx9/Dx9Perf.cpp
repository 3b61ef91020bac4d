// The performance display: one of the core's performance graphs drawn over each frame as a
// scrolling line graph with axis labels, a legend and the graph's toggles, its text drawn by the
// layer's bitmap-text rasteriser into textures.
#include "Engine/Gr/Dx9/Dx9Local.h"

#include "Base/Rtl/Err.h"
#include "Engine/Gr/D3d9/D3d9Text.h"
#include "Engine/Gr/GrId.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace
{
constexpr uint32_t PERF_WHITE = 0xFFFFFFFF;
constexpr uint32_t PERF_GRID = 0xFF7F7F7F;
constexpr uint32_t PERF_TOGGLE_OFF = 0xFFC0C0C0;
constexpr uint32_t PERF_TEXT_WIDTH = 128;
// Height in pixels of one text row. The literal texture heights in ILayout depend on it: 3 title
// rows need 48 and round up to 64, 10 label rows need 160 and round up to 256.
constexpr uint32_t PERF_ROW = 16;
} // namespace

// Matches D3DFVF_XYZRHW | D3DFVF_DIFFUSE member for member, because the arrays go straight to
// DrawPrimitiveUP with sizeof as the stride. Positions are already screen pixels, so z stays 0 and
// rhw 1.
struct Dx9PerfVertex
{
    float x, y, z, rhw;
    uint32_t color;
};

// The same layout with one texture coordinate pair at the end, as D3DFVF_TEX1 expects. Order and
// size must change together with the SetFVF call in IDx9PerfDraw.
struct Dx9PerfQuadVertex
{
    float x, y, z, rhw;
    uint32_t color;
    float u, v;
};

// One graph with its textures and prebuilt vertices. IDx9PerfAddSamples creates it and moves the
// line points, ILayout rebuilds the rest, and IDestroyGraph must free it because the textures are
// plain COM references.
struct Dx9PerfGraph
{
    uint32_t graphId = 0;
    // Back buffer size the vertices were built for. Zero matches no real back buffer, so the first
    // draw lays the graph out.
    uint32_t layoutWidth = 0, layoutHeight = 0;
    // Plot rectangle in screen pixels. Y grows downwards, so top is the smaller number.
    int32_t left = 0, bottom = 0, right = 0, top = 0;
    IDirect3DTexture9* titleTexture = nullptr;
    IDirect3DTexture9* labelTexture = nullptr;
    IDirect3DTexture9* seriesTexture = nullptr;
    IDirect3DTexture9* toggleTexture = nullptr;
    // Real texture heights, by which IQuad divides to turn a text row into v coordinates.
    uint32_t seriesTextureHeight = 0, toggleTextureHeight = 0;
    uint32_t seriesCount = 0;
    TArray<uint32_t> colors{8};
    float minimum = 0, maximum = 0;
    uint32_t toggleCount = 0, toggleMask = 0;
    // Zero until the first layout, and again when the back buffer is too narrow for a plot;
    // samples are dropped meanwhile.
    uint32_t columns = 0;        // vertices per series line
    TArray<Dx9PerfVertex> lines; // seriesCount lines of `columns` vertices
    // Column the next sample set overwrites. It wraps to 0 at `columns`, so new values sweep from
    // left to right over the oldest ones.
    uint32_t writePosition = 0;
    TArray<Dx9PerfVertex> grid; // line list: outlines, grid lines, check marks
    TArray<Dx9PerfQuadVertex> labelQuads, titleQuads, nameQuads, toggleQuads;
    // Set when a toggle changes: the check marks are part of `grid`, so the vertices must be
    // rebuilt though the size is the same.
    bool relayout = false;
};

struct Dx9PerfDisplay
{
    // Index into `graphs`. It may name an empty slot, which IDx9PerfDraw answers by selecting
    // another graph.
    uint32_t current = 0;
    IDirect3DDevice9* device = nullptr;
    // Indexed by graph id and owning the graphs. Ids may have gaps, so a slot can be null and must
    // be tested before use.
    TArray<Dx9PerfGraph*> graphs{64};
    uint32_t enabled = 1;
};

namespace
{

// Smallest power of two that holds the rows: 3 rows need 48 pixels and give 64, 10 rows need 160
// and give 256.
uint32_t ITextureHeight(unsigned rows)
{
    uint32_t height = 1;
    while (height < PERF_ROW * rows)
        height <<= 1;
    return height;
}

// A managed A8R8G8B8 texture 128 wide holding one text row per 16 pixels, white with the text's
// coverage as alpha; null when the texture cannot be made.
IDirect3DTexture9* ITextTexture(IDirect3DDevice9* device, const char16_t* const* rows,
                                unsigned rowCount)
{
    // At least one row, so that an empty list still gives a texture of 16 pixels height.
    const uint32_t height = ITextureHeight(std::max(rowCount, 1u));
    IDirect3DTexture9* texture = nullptr;
    // Managed textures survive a device reset, so the text need not be drawn again after one.
    if (D3dFailed(device->CreateTexture(PERF_TEXT_WIDTH, height, 1, 0, D3DFMT_A8R8G8B8,
                                        D3DPOOL_MANAGED, &texture, nullptr)))
        return nullptr;
    // The rasteriser writes one coverage byte per pixel. Starting from zero leaves the pixels
    // around the glyphs, and rows with a null string, fully transparent.
    TArray<uint8_t> coverage;
    coverage.SetCountZero(PERF_TEXT_WIDTH * height);
    for (unsigned row = 0; row < rowCount; ++row)
        if (rows[row])
            D3d9TextDraw(coverage.Ptr(), PERF_TEXT_WIDTH, PERF_TEXT_WIDTH, height, 0,
                         (int)(PERF_ROW * row), rows[row]);
    D3DLOCKED_RECT locked = {};
    if (!D3dFailed(texture->LockRect(0, &locked, nullptr, 0)))
    {
        for (uint32_t y = 0; y < height; ++y)
        {
            // Pitch counts bytes and may be larger than 128 * 4, so each row's address is computed
            // from it and not from the width.
            uint32_t* out =
                (uint32_t*)((uint8_t*)locked.pBits + (size_t)y * (uint32_t)locked.Pitch);
            // The colour stays white so that the vertex colour can tint the text; only alpha
            // carries the glyph shape.
            for (uint32_t x = 0; x < PERF_TEXT_WIDTH; ++x)
                out[x] = 0x00FFFFFFu | (uint32_t)coverage[y * PERF_TEXT_WIDTH + x] << 24;
        }
        texture->UnlockRect(0);
    }
    return texture;
}

void IDestroyGraph(Dx9PerfGraph* graph)
{
    IDx9Release(&graph->titleTexture);
    IDx9Release(&graph->labelTexture);
    IDx9Release(&graph->seriesTexture);
    IDx9Release(&graph->toggleTexture);
    delete graph;
}

Dx9PerfGraph* IGraphAt(const Dx9PerfDisplay* display, uint32_t id)
{
    return id < display->graphs.Count() ? display->graphs[id] : nullptr;
}

// Adds exactly two vertices. The list is drawn as D3DPT_LINELIST, so an odd count would pair up
// the wrong ends in everything that follows.
void ILine(TArray<Dx9PerfVertex>* list, float x0, float y0, float x1, float y1, uint32_t color)
{
    list->Add({x0, y0, 0, 1, color});
    list->Add({x1, y1, 0, 1, color});
}

void IOutline(TArray<Dx9PerfVertex>* list, float x0, float y0, float x1, float y1, uint32_t color)
{
    ILine(list, x0, y0, x1, y0, color);
    ILine(list, x1, y0, x1, y1, color);
    ILine(list, x1, y1, x0, y1, color);
    ILine(list, x0, y1, x0, y0, color);
}

// Two triangles showing text row `row` of a texture `textureHeight` high at (x, y), 128 x 16.
void IQuad(TArray<Dx9PerfQuadVertex>* list, int32_t x, int32_t y, unsigned row,
           uint32_t textureHeight, uint32_t color)
{
    // Pixel centres of pre-transformed vertices lie on whole coordinates: the quad's edges half a
    // pixel before them map each texel onto one pixel.
    const float x0 = (float)x - 0.5f, y0 = (float)y - 0.5f;
    const float x1 = x0 + (float)PERF_TEXT_WIDTH, y1 = y0 + (float)PERF_ROW;
    // Row 9 of a texture 256 high covers v from 144 / 256 = 0.5625 to 160 / 256 = 0.625.
    const float v0 = (float)(PERF_ROW * row) / (float)textureHeight;
    const float v1 = (float)(PERF_ROW * (row + 1)) / (float)textureHeight;
    const Dx9PerfQuadVertex a = {x0, y0, 0, 1, color, 0, v0}, b = {x1, y0, 0, 1, color, 1, v0};
    const Dx9PerfQuadVertex c = {x1, y1, 0, 1, color, 1, v1}, d = {x0, y1, 0, 1, color, 0, v1};
    for (const Dx9PerfQuadVertex& vertex : {a, b, c, a, c, d})
        list->Add(vertex);
}

// Rebuilds all vertices for a back buffer size. Sample lines are reset only when the size changed,
// so flipping a toggle keeps the curve. At 1024 x 768 the plot is 460 high, from y 154 to 614, and
// runs from x 4 to 836.
void ILayout(Dx9PerfGraph* graph, uint32_t width, uint32_t height, IDirect3DDevice9* device)
{
    const bool resized = width != graph->layoutWidth || height != graph->layoutHeight;
    graph->layoutWidth = width;
    graph->layoutHeight = height;
    graph->relayout = false;
    const int32_t w = (int32_t)width, h = (int32_t)height;
    const int32_t c = h * 60 / 100;
    graph->top = (h - c) / 2;
    graph->bottom = graph->top + c;
    graph->left = 4;
    graph->right = w - 188;
    const float top = (float)graph->top, bottom = (float)graph->bottom, left = (float)graph->left,
                right = (float)graph->right;

    if (resized)
    {
        // One column for every 2 pixels: width 1024 gives (1024 - 192) / 2 = 416, the last at x
        // 834, just inside the right edge. The test keeps a narrow window from turning a negative
        // number into a huge unsigned count.
        graph->columns = w > 192 ? (uint32_t)(w - 192) / 2 : 0;
        graph->lines.SetCount(graph->seriesCount * graph->columns);
        // The x positions and colours are fixed here; IDx9PerfAddSamples later changes only y.
        // Until then every point lies on the bottom edge, which is the minimum.
        for (uint32_t series = 0; series < graph->seriesCount; ++series)
            for (uint32_t column = 0; column < graph->columns; ++column)
                graph->lines[series * graph->columns + column] = {(float)(4 + 2 * column), bottom,
                                                                  0, 1, graph->colors[series]};
        graph->writePosition = 0;
    }

    graph->grid.SetCount(0);
    IOutline(&graph->grid, left, top, right, bottom, PERF_WHITE);
    for (int k = 1; k <= 9; ++k)
    {
        const float y = top + (bottom - top) * (float)k / 10.0f;
        ILine(&graph->grid, 5, y, right, y, PERF_GRID);
    }

    // Made once, since the range never changes after the graph is created. A texture that could
    // not be made is tried again at the next layout.
    if (!graph->labelTexture)
    {
        const float range = graph->maximum - graph->minimum;
        // A range that is a multiple of 10 has whole steps and needs no decimals: 100 gives 10,
        // 20, 30, while 25 gives 2.50, 5.00, 7.50.
        const char* format = std::fmod(range, 10.0f) < 0.01f ? "%0.0f" : "%0.2f";
        char16_t text[10][32] = {};
        const char16_t* rows[10];
        for (int r = 0; r < 10; ++r)
        {
            char narrow[32];
            snprintf(narrow, sizeof(narrow), format,
                     (double)(graph->minimum + range * (float)(r + 1) / 10.0f));
            // Digits, sign and point widen one to one. Stopping at 31 keeps the zero that ends the
            // string.
            for (int i = 0; narrow[i] && i < 31; ++i)
                text[r][i] = (char16_t)narrow[i];
            rows[r] = text[r];
        }
        graph->labelTexture = ITextTexture(device, rows, 10);
    }
    graph->labelQuads.SetCount(0);
    // Text row 9 holds the maximum and goes to the top edge, row 0 to the lowest grid line; the
    // bottom edge has no label. Subtracting 8, half a text row, centres each label on its line.
    for (int i = 0; i < 10; ++i)
        IQuad(&graph->labelQuads, graph->right + 1,
              graph->top + (graph->bottom - graph->top) * i / 10 - 8, (unsigned)(9 - i), 256,
              PERF_WHITE);

    const int32_t legendLeft = w - 124, legendRight = w - 4;
    const int32_t legendBottom = graph->top + (int32_t)(PERF_ROW * graph->seriesCount);
    IOutline(&graph->grid, (float)legendLeft, top, (float)legendRight, (float)legendBottom,
             PERF_WHITE);
    graph->nameQuads.SetCount(0);
    for (uint32_t j = 0; j < graph->seriesCount; ++j)
        IQuad(&graph->nameQuads, legendLeft + 2, graph->top + (int32_t)(PERF_ROW * j), j,
              graph->seriesTextureHeight, graph->colors[j]);

    graph->titleQuads.SetCount(0);
    IQuad(&graph->titleQuads, graph->left + 1, graph->top - 16, 0, 64, PERF_WHITE);
    IQuad(&graph->titleQuads, legendLeft + 1, graph->top - 16, 1, 64, PERF_WHITE);

    graph->toggleQuads.SetCount(0);
    if (graph->toggleCount)
    {
        // The gap of 20 leaves room for the "Toggles" heading, which starts 16 pixels above the
        // box.
        const int32_t toggleTop = legendBottom + 20;
        const int32_t toggleBottom = toggleTop + 20 * (int32_t)graph->toggleCount;
        IOutline(&graph->grid, (float)legendLeft, (float)toggleTop, (float)legendRight,
                 (float)toggleBottom, PERF_WHITE);
        for (uint32_t i = 0; i < graph->toggleCount; ++i)
        {
            const bool on = (graph->toggleMask >> i & 1) != 0;
            const float x = (float)(legendLeft + 2), y = (float)(toggleTop + 20 * (int32_t)i + 2);
            IOutline(&graph->grid, x, y, x + 16, y + 16, PERF_WHITE);
            if (on)
            {
                // The two strokes of the check mark, meeting at its lowest point.
                ILine(&graph->grid, x + 3, y + 8, x + 7, y + 12, PERF_WHITE);
                ILine(&graph->grid, x + 7, y + 12, x + 13, y + 4, PERF_WHITE);
            }
            IQuad(&graph->toggleQuads, legendLeft + 2 + 16 + 4, toggleTop + 20 * (int32_t)i + 2, i,
                  graph->toggleTextureHeight, on ? PERF_WHITE : PERF_TOGGLE_OFF);
        }
        IQuad(&graph->titleQuads, legendLeft + 1, toggleTop - 16, 2, 64, PERF_WHITE);
    }
}

void IDrawQuads(IDirect3DDevice9* device, IDirect3DTexture9* texture,
                const TArray<Dx9PerfQuadVertex>& quads)
{
    // A graph without toggles has no toggle texture, and a texture that failed to be created is
    // null as well; that text is left out and the rest still draws.
    if (!texture || !quads.Count())
        return;
    device->SetTexture(0, texture);
    device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, quads.Count() / 3, quads.Ptr(),
                            sizeof(Dx9PerfQuadVertex));
}

} // namespace

// Switching on creates the display the first time. Switching off only stops the drawing: graphs,
// their textures and their history stay, and samples are still accepted.
unsigned IDx9PerfSetEnabled(Dx9DeviceContext* context, const DdiCmdDebug& cmd)
{
    if (!context->device)
    {
        ASSERT_FAIL("context->device");
        return DDI_NO_DEVICE;
    }
    if (context->devLost)
        return DDI_DEVICE_LOST;
    if (cmd.on)
    {
        if (!context->perfDisplay)
        {
            context->perfDisplay = new Dx9PerfDisplay;
            context->perfDisplay->device = context->device;
        }
        context->perfDisplay->enabled = 1;
    }
    else if (context->perfDisplay)
        context->perfDisplay->enabled = 0;
    return DDI_OK;
}

// Creates the graph when its id is first seen, asking the callbacks for its description, then
// writes one point per series into the current column. Without a display the samples are ignored
// and DDI_OK is returned.
unsigned IDx9PerfAddSamples(Dx9DeviceContext* context, const DdiCmdPerfGraph& cmd)
{
    Dx9PerfDisplay* display = context->perfDisplay;
    if (!display)
        return DDI_OK;
    const uint32_t id = cmd.graphId;
    if (id >= display->graphs.Count())
    {
        const unsigned old = display->graphs.Count();
        display->graphs.SetCount(id + 1);
        // The rest of the code takes a non-null slot for a live graph, so the new slots are
        // cleared at once.
        for (unsigned i = old; i <= id; ++i)
            display->graphs[i] = nullptr;
    }
    Dx9PerfGraph* graph = display->graphs[id];
    if (!graph)
    {
        const DdiCallbacks& callbacks = IDx9Callbacks();
        const char16_t* title = nullptr;
        uint32_t seriesCount = 0, toggleCount = 0, toggleBits = 0;
        const char16_t* const* seriesNames = nullptr;
        const char16_t* const* toggleNames = nullptr;
        const uint32_t* colors = nullptr;
        float range[2] = {};
        if (callbacks.perfGraphGetInfo)
            callbacks.perfGraphGetInfo(id, &title, &seriesCount, &seriesNames, &colors, range,
                                       &toggleCount, &toggleNames, &toggleBits);
        // Nothing is stored for an id without a title or series, so the callback is asked again at
        // the next samples. A missing callback ends here too, as the title stays null.
        if (!title || !seriesCount)
            return DDI_OK;
        graph = new Dx9PerfGraph;
        graph->graphId = id;
        graph->seriesCount = seriesCount;
        graph->colors.Append(colors, seriesCount);
        graph->minimum = range[0];
        graph->maximum = range[1];
        // The mask has 32 bits, and ILayout shifts it by the toggle's index.
        graph->toggleCount = std::min(toggleCount, 32u);
        graph->toggleMask = toggleBits;
        IDirect3DDevice9* device = context->device;
        graph->seriesTexture = ITextTexture(device, seriesNames, seriesCount);
        graph->seriesTextureHeight = ITextureHeight(seriesCount);
        if (graph->toggleCount)
        {
            graph->toggleTexture = ITextTexture(device, toggleNames, graph->toggleCount);
            graph->toggleTextureHeight = ITextureHeight(graph->toggleCount);
        }
        const char16_t* titles[3] = {title, u"Legend", u"Toggles"};
        graph->titleTexture = ITextTexture(device, titles, 3);
        display->graphs[id] = graph;
        if (callbacks.markUsed)
            callbacks.markUsed(context->deviceIndex, DDI_ID_PERF_GRAPH, id);
    }
    // A new graph has no columns until IDx9PerfDraw lays it out, so the samples that created it
    // are not shown.
    if (!graph->columns || graph->writePosition >= graph->columns || !cmd.samples)
        return DDI_OK;
    const float range = graph->maximum - graph->minimum;
    for (uint32_t i = 0; i < graph->seriesCount; ++i)
    {
        // Scales the sample to 0..1, with a guard against an empty range. With range 0 to 100, top
        // 154 and bottom 614, a sample of 25 gives 0.25 and y = 154 + 460 * 0.75 = 499.
        float v = range != 0 ? (cmd.samples[i] - graph->minimum) / range : 0;
        // Values outside the range stick to the plot's edge and do not draw over the rest of the
        // screen.
        v = std::clamp(v, 0.0f, 1.0f);
        graph->lines[i * graph->columns + graph->writePosition].y =
            (float)graph->top + (float)(graph->bottom - graph->top) * (1 - v);
    }
    if (++graph->writePosition == graph->columns)
        graph->writePosition = 0;
    return DDI_OK;
}

void IDx9PerfSelectGraph(Dx9DeviceContext* context, bool backward)
{
    Dx9PerfDisplay* display = context->perfDisplay;
    if (!display || !display->graphs.Count())
        return;
    const uint32_t size = display->graphs.Count();
    const uint32_t start = display->current < size ? display->current : 0;
    uint32_t index = start;
    // Steps at least once and wraps at both ends, skipping empty slots. Coming back to `start`
    // ends the search, so a lone graph stays selected and an empty list does not loop forever.
    do
        index = backward ? (index ? index - 1 : size - 1) : (index + 1) % size;
    while (index != start && !display->graphs[index]);
    display->current = display->graphs[index] ? index : 0;
}

void IDx9PerfDestroyGraph(Dx9DeviceContext* context, uint32_t graphId)
{
    Dx9PerfDisplay* display = context->perfDisplay;
    Dx9PerfGraph* graph = display ? IGraphAt(display, graphId) : nullptr;
    if (!graph)
        return;
    IDestroyGraph(graph);
    // Cleared before another graph is selected, since the search tests the slots and would
    // otherwise find the deleted graph.
    display->graphs[graphId] = nullptr;
    if (display->current == graphId)
        IDx9PerfSelectGraph(context, false);
}

void IDx9PerfKey(Dx9DeviceContext* context, uint32_t character)
{
    Dx9PerfDisplay* display = context->perfDisplay;
    Dx9PerfGraph* graph = display ? IGraphAt(display, display->current) : nullptr;
    if (!graph)
        return;
    // Digits give bits 0 to 9 and letters go on from there: 'a' is 97, and (97 + 9) % 32 = 10. The
    // remainder also keeps the shift below 32.
    uint32_t toggle;
    if (character >= '0' && character <= '9')
        toggle = character - '0';
    else if (character >= 'a' && character <= 'z')
        toggle = (character + 9) % 32;
    else
        return;
    graph->relayout = true;
    graph->toggleMask ^= 1u << toggle;
    const DdiCallbacks& callbacks = IDx9Callbacks();
    if (callbacks.perfGraphSetToggles)
        callbacks.perfGraphSetToggles(graph->graphId, graph->toggleMask);
}

// Draws the selected graph in a scene of its own, so it must be called while no other scene is
// open; BeginScene fails inside one.
void IDx9PerfDraw(Dx9DeviceContext* context)
{
    Dx9PerfDisplay* display = context->perfDisplay;
    if (!display || !display->enabled)
        return;
    if (!IGraphAt(display, display->current))
        IDx9PerfSelectGraph(context, false);
    Dx9PerfGraph* graph = IGraphAt(display, display->current);
    if (!graph)
        return;
    IDirect3DDevice9* device = context->device;
    IDirect3DSurface9* backBuffer = nullptr;
    if (D3dFailed(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &backBuffer)))
        return;
    D3DSURFACE_DESC desc = {};
    backBuffer->GetDesc(&desc);
    // GetBackBuffer added a reference. Only the size is needed, and a reference kept here would
    // make a later device reset fail.
    backBuffer->Release();
    if (desc.Width != graph->layoutWidth || desc.Height != graph->layoutHeight || graph->relayout)
        ILayout(graph, desc.Width, desc.Height, device);

    // A texture left bound in a later stage would tint the overlay.
    IDxTextureUnbindAll(context);
    if (D3dFailed(device->BeginScene()))
        return;
    device->SetFVF((uint32_t)D3DFVF_XYZRHW | (uint32_t)D3DFVF_DIFFUSE);
    if (graph->grid.Count())
        device->DrawPrimitiveUP(D3DPT_LINELIST, graph->grid.Count() / 2, graph->grid.Ptr(),
                                sizeof(Dx9PerfVertex));
    // A strip of n vertices has n - 1 segments, so a single column has nothing to draw. Each
    // series is its own strip, which keeps the end of one from joining the start of the next.
    if (graph->columns > 1)
        for (uint32_t series = 0; series < graph->seriesCount; ++series)
            device->DrawPrimitiveUP(D3DPT_LINESTRIP, graph->columns - 1,
                                    &graph->lines[series * graph->columns], sizeof(Dx9PerfVertex));
    device->SetFVF((uint32_t)D3DFVF_XYZRHW | (uint32_t)D3DFVF_DIFFUSE | (uint32_t)D3DFVF_TEX1);
    IDrawQuads(device, graph->labelTexture, graph->labelQuads);
    IDrawQuads(device, graph->titleTexture, graph->titleQuads);
    IDrawQuads(device, graph->seriesTexture, graph->nameQuads);
    IDrawQuads(device, graph->toggleTexture, graph->toggleQuads);
    // The device holds a reference to a bound texture; unbinding lets the graph's textures be
    // freed and keeps them out of later draws.
    device->SetTexture(0, nullptr);
    device->EndScene();
}

void IDx9PerfDestroy(Dx9DeviceContext* context)
{
    Dx9PerfDisplay* display = context->perfDisplay;
    if (!display)
        return;
    for (Dx9PerfGraph* graph : display->graphs)
        if (graph)
            IDestroyGraph(graph);
    delete display;
    // A null display turns the other functions here into no-ops until IDx9PerfSetEnabled makes a
    // new, empty one.
    context->perfDisplay = nullptr;
}
