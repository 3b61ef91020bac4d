/*
 * Samples a potential field around control points, links the sign changes between neighbouring
 * samples into chains, and builds a textured ribbon model from them for each style. Setters store
 * points and settings and mark styles dirty when something changed; CollectModels later rebuilds
 * the dirty styles through StyleModel, which checks the bounds, traces and builds ribbons. Chains
 * are doubly linked by index into one node vector, because that vector grows and may move during
 * the trace. The fall-off coefficients are derived values that have to change together with the
 * distances they come from.
 */
#include "Vy/Ui/Map/View/MapFrontier.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Random.h"
#include "Engine/Gr/GrBuild.h"
#include "Engine/Gr/GrDevice.h"
#include "Engine/Gr/GrFvf.h"
#include "Engine/Gr/GrGeoset.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrMatrix.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrTexture.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr uint32_t FRONTIER_MATERIAL_FLAGS = 0x30003E0;
constexpr uint32_t FRONTIER_FALLBACK_FLAGS = 0x20003E0;
constexpr float FRONTIER_TEXTURE_SCALE = 0.5f;

float ILength(Vec2 v)
{
    return std::sqrt(v.x * v.x + v.y * v.y);
}

// Builds a two-stage material and falls back to a single-stage one when creation or device
// validation fails. The caller closes the returned handle.
HGrMaterial IStyleMaterial(uint32_t fileId)
{
    char16_t path[8];
    FileMakeArchivePath(fileId, path);
    // Both attempts use this texture, so its handle is closed only after the second one.
    const HGrTexture texture = GrTextureCreateFromFile(path, 0);
    const int32_t bufferOp = 7;
    const uint32_t stageCount = 2, stageArgs[2] = {0x23, 8}, texFlags[2] = {0x100, 0};
    const HGrTexture textures[2] = {texture, HGrTexture()};
    const int32_t colorOps[2] = {0, 16}, alphaOps[2] = {13, 13}, arrays[2] = {0, -1};
    HGrMaterial material = GrMaterialCreatePasses(1, &bufferOp, &stageCount, 2, stageArgs, textures, colorOps,
                                                  alphaOps, texFlags, arrays, nullptr, FRONTIER_MATERIAL_FLAGS, 0);
    if (material && !GrDeviceValidateMaterial(HGrDevice(), material))
    {
        HandleClose(material);
        material = HGrMaterial();
    }
    if (!material)
    {
        const int32_t op = 7;
        const uint32_t stage = 0x142;
        material = GrMaterialCreate(1, &texture, &op, &stage, nullptr, nullptr, FRONTIER_FALLBACK_FLAGS, 0);
    }
    HandleCloseSafe(texture);
    return material;
}

// Links the chain ends a and b (each a head or a tail). Two heads or two tails: b's chain is
// reversed first. The two ends of one chain close it into a loop.
void IReverse(std::vector<MapFrontierNode>& nodes, int end)
{
    // Walk from this end to the other, swapping the links.
    int n = end;
    // Has to be read before the loop, since the first swap changes the links it looks at.
    const bool fromHead = nodes[end].prev == -1;
    while (n != -1)
    {
        std::swap(nodes[n].prev, nodes[n].next);
        // After the swap the old next link sits in prev and the old prev link in next, so the walk
        // follows the opposite field.
        n = fromHead ? nodes[n].prev : nodes[n].next;
    }
}

// Whichever of a and b is the tail gets linked to the head. The two ends of one longer chain
// differ in kind, so no reversal happens and the link closes the loop.
void IJoin(std::vector<MapFrontierNode>& nodes, int a, int b)
{
    const bool aHead = nodes[a].prev == -1;
    const bool bHead = nodes[b].prev == -1;
    if (aHead == bHead)
    {
        // The same kind of end can only belong to two chains.
        IReverse(nodes, b);
    }
    // A lone node is head and tail at once, so one end's kind does not settle the direction; both
    // links have to be free for a to come before b.
    if (nodes[a].next == -1 && nodes[b].prev == -1)
    {
        nodes[a].next = b;
        nodes[b].prev = a;
    }
    else
    {
        nodes[b].next = a;
        nodes[a].prev = b;
    }
}

// Puts a new node beside a chain end: before a head, after a tail.
void IExtend(std::vector<MapFrontierNode>& nodes, int end, int node)
{
    // A lone node counts as a head here, so the new node goes before it.
    if (nodes[end].prev == -1)
    {
        nodes[node].next = end;
        nodes[end].prev = node;
    }
    else
    {
        nodes[end].next = node;
        nodes[node].prev = end;
    }
}

// The side of a sample. A sample of exactly 0 where another state reaches lies on the contour
// itself and counts with the own side, so that a contour through a sample is not lost; where no
// state reaches it makes no crossing.
int ISign(const MapFrontierSample& s)
{
    if (s.value < 0)
        return -1;
    return s.value > 0 || s.other > 0 ? 1 : 0;
}

// What the sweep remembers of a column: its latest sample and the open chain ends on two sides of
// the cell that has this sample as its upper right corner. right lies on the vertical side down to
// the previous row, top on the horizontal side to the previous column. Both are node indices, -1
// for none.
struct ColumnRecord
{
    int right = -1, top = -1;
    MapFrontierSample sample{};
};

// Appends a lone node at share w of the way between two samples, with gradient and other potential
// interpolated alike, and returns its index. Appending may move the vector, so hold indices across
// this call, not references.
int ICrossing(std::vector<MapFrontierNode>& nodes, Vec2 position, const MapFrontierSample& from,
              const MapFrontierSample& to, float w)
{
    MapFrontierNode n;
    n.prev = n.next = -1;
    n.position = position;
    n.gradient = {from.gradient.x + w * (to.gradient.x - from.gradient.x),
                  from.gradient.y + w * (to.gradient.y - from.gradient.y)};
    n.other = from.other + w * (to.other - from.other);
    nodes.push_back(n);
    return (int)nodes.size() - 1;
}

} // namespace

CMapFrontier::CMapFrontier(uint32_t world)
{
    // These starting values follow the same formulas as SetFalloff, which returns early when
    // nothing changed and would then leave the derived ones as they are.
    m_near = 1;
    m_start = 0;
    m_end = 1000;
    m_offset = 0;
    m_endSquared = m_end * m_end;
    m_startValue = 1 / (m_start * m_near + 1);
    m_slope = m_startValue / (m_end - m_start);
    m_intercept = m_end * m_slope;
    if (world == MAP_FRONTIER_WORLD)
        for (uint32_t style = 0; style < 2; ++style)
        {
            const HGrMaterial material = IStyleMaterial(MAP_FRONTIER_TEXTURE_FILES[style]);
            // SetStyle keeps a duplicate, so the local handle is closed right after.
            SetStyle(style, material, FRONTIER_TEXTURE_SCALE);
            HandleCloseSafe(material);
        }
    SetFalloff(20, 500, 1000, 0);
    SetCellSize(25);
    SetAlphaRange(0.17f, 0.18f);
}

CMapFrontier::~CMapFrontier()
{
    for (auto& [value, style] : m_styles)
    {
        HandleCloseSafe(style.material);
        HandleCloseSafe(style.model);
    }
}

// A point of one state counts against the other styles, so a single change affects the contours of
// them all.
void CMapFrontier::MarkDirty()
{
    for (auto& [value, style] : m_styles)
        style.dirty = true;
}

// Sets a fall-off of 1 / (1 + h * d) up to start, then a straight line down to 0 at end. With (20,
// 500, 1000, 0), h is 0.05, the value at 500 is 1/26, about 0.0385, and the line is 0.0769 - d *
// 0.0000769, which gives the same value at 500 and 0 at 1000.
void CMapFrontier::SetFalloff(float a, float start, float end, float offset)
{
    ASSERT_TEXT(start < end, "falloffStartDistance < falloffEndDistance");
    const float h = 0.5f / (a * 0.5f);
    // Small changes count as none, and a is compared through h: going from 20 to 24 moves h only
    // from 0.05 to about 0.042, so it is ignored.
    if (std::fabs(h - m_near) <= 0.01f && std::fabs(start - m_start) <= 0.01f && std::fabs(end - m_end) <= 0.01f &&
        std::fabs(offset - m_offset) <= 0.0001f)
        return;
    m_near = h;
    m_start = start;
    m_end = end;
    m_offset = offset;
    m_endSquared = end * end;
    m_startValue = 1 / (start * h + 1);
    m_slope = m_startValue / (end - start);
    m_intercept = end * m_slope;
    MarkDirty();
}

void CMapFrontier::SetCellSize(float cell)
{
    if (cell == m_cell)
        return;
    m_cell = cell;
    MarkDirty();
}

void CMapFrontier::SetAlphaRange(float low, float high)
{
    if (low == m_alphaLow && high == m_alphaHigh)
        return;
    m_alphaLow = low;
    m_alphaHigh = high;
    MarkDirty();
}

void CMapFrontier::SetControlPoint(uint32_t mapId, uint32_t state, Vec2 position)
{
    // An infinite position passes this test; CalculateRasterBounds turns it down later.
    if (std::isnan(position.x) || std::isnan(position.y))
    {
        LogMsg(LOG_ERROR, "map frontier: location %u has no position", mapId);
        return;
    }
    // A repeated refresh with the same state and nearly the same position must not mark the styles
    // dirty, or each one would cause a new trace.
    auto it = m_points.find(mapId);
    if (it != m_points.end() && it->second.state == state &&
        std::fabs(it->second.position.x - position.x) <= 0.001f &&
        std::fabs(it->second.position.y - position.y) <= 0.001f)
        return;
    m_points[mapId] = {state, position};
    MarkDirty();
}

void CMapFrontier::RemoveControlPoint(uint32_t mapId)
{
    if (m_points.erase(mapId))
        MarkDirty();
}

void CMapFrontier::RefreshControlPoints(const std::vector<MapFrontierLocation>& locations)
{
    for (const MapFrontierLocation& l : locations)
    {
        // Skipping leaves a point set earlier for that id in place, as does leaving a location out
        // of the list.
        if (!l.x || !l.y)
            continue;
        if (l.flags == 4)
            RemoveControlPoint(l.mapId);
        else
            SetControlPoint(l.mapId, l.flags, {(float)l.x, -(float)l.y});
    }
}

// Creates the style if it does not exist yet. The new material goes onto an existing model at
// once, but the texture scale is baked into the u coordinates, so the style also has to be
// rebuilt.
void CMapFrontier::SetStyle(uint32_t value, HGrMaterial material, float textureScale)
{
    Style& style = m_styles[value];
    HandleCloseSafe(style.material);
    style.material = material ? HandleDuplicate(material) : HGrMaterial();
    style.textureScale = textureScale;
    style.dirty = true;
    if (style.model && style.material)
        GrModelSetAllMaterials(style.model, style.material);
}

bool CMapFrontier::IsDirty(uint32_t style) const
{
    auto it = m_styles.find(style);
    return it != m_styles.end() && it->second.dirty;
}

// Sums the potentials of the points in reach, own state and others apart, and walks through every
// point for each sample.
MapFrontierSample CMapFrontier::Evaluate(uint32_t style, Vec2 p) const
{
    float own = 0, other = 0;
    Vec2 ownGradient{0, 0}, otherGradient{0, 0};
    for (const auto& [id, point] : m_points)
    {
        const Vec2 delta{point.position.x - p.x, point.position.y - p.y};
        const float squared = delta.x * delta.x + delta.y * delta.y;
        // Written as a negation so that a distance that is not a number is skipped too.
        if (!(squared < m_endSquared))
            continue;
        const float d = std::sqrt(squared);
        float v, k;
        if (d < m_start)
        {
            v = 1 / (1 + m_near * d);
            // The slope of the curve 1 / (1 + h * d) with respect to d, written with v itself: -h
            // * v * v.
            k = -m_near * v * v;
        }
        else
        {
            v = m_intercept - d * m_slope;
            k = -m_slope;
        }
        // At the point itself the direction is undefined: no gradient.
        const Vec2 g = d > 0 ? Vec2{k * delta.x / d, k * delta.y / d} : Vec2{0, 0};
        if (point.state == style)
        {
            own += v;
            ownGradient = {ownGradient.x + g.x, ownGradient.y + g.y};
        }
        else
        {
            other += v;
            otherGradient = {otherGradient.x + g.x, otherGradient.y + g.y};
        }
    }
    MapFrontierSample s;
    // x / (1 + x) maps each sum into 0 to 1, so many overlapping points cannot grow the value
    // without limit. An own sum of 1 against 1/3 gives 0.5 - 0.25 = 0.25; equal sums give 0, less
    // the offset.
    s.value = own / (1 + own) - other / (1 + other) - m_offset;
    // delta runs towards the point and k is negative, so this vector points away from own points,
    // downhill. BuildRibbons relies on that sign.
    s.gradient = {ownGradient.x / (1 + own) - otherGradient.x / (1 + other),
                  ownGradient.y / (1 + own) - otherGradient.y / (1 + other)};
    s.other = other;
    return s;
}

// Encloses the reach of all points. Without points the result is valid but has no columns or rows,
// so Trace finds nothing.
MapFrontierBounds CMapFrontier::CalculateRasterBounds() const
{
    MapFrontierBounds b{0, 0, 0, 0, 0, 0, true};
    if (m_points.empty())
        return b;
    const float end = std::isnan(m_end) ? 1000 : m_end;
    // Starting inside out lets the first point set all four sides.
    b.x0 = b.y0 = INFINITY;
    b.x1 = b.y1 = -INFINITY;
    for (const auto& [id, point] : m_points)
    {
        b.x0 = std::min(b.x0, point.position.x - end);
        b.x1 = std::max(b.x1, point.position.x + end);
        b.y0 = std::min(b.y0, point.position.y - end);
        b.y1 = std::max(b.y1, point.position.y + end);
    }
    const float width = b.x1 - b.x0, height = b.y1 - b.y0;
    if (std::isnan(width) || std::isnan(height))
    {
        LogMsg(LOG_DEBUG, "NaN from CalculateRasterBounds: %g, %g, %g, %g, %g, %g", b.x0, b.x1, b.y0, b.y1,
               width, height);
        b.valid = false;
        return b;
    }
    // One point with a reach of 1000 and a cell of 25 gives 2000 / 25 = 80 columns and 80 rows.
    const double columns = std::ceil((double)width / m_cell), rows = std::ceil((double)height / m_cell);
    // Each side on its own too: a raster of no rows and endless columns has no samples either.
    const double limit = (double)MAP_FRONTIER_SAMPLE_LIMIT;
    // Checked as doubles before the conversion to unsigned, which is undefined for values out of
    // range. A cell size of 0 gives infinity and ends up here too.
    if (!(columns <= limit && rows <= limit && columns * rows <= limit))
    {
        LogMsg(LOG_ERROR, "map frontier: a raster of %g x %g samples is not traced", columns, rows);
        b.valid = false;
        return b;
    }
    b.columns = (unsigned)columns;
    b.rows = (unsigned)rows;
    return b;
}

// Marching squares, row by row with y rising. Only one row of records is kept: each cell takes the
// chain ends arriving at its bottom and left sides and passes on those leaving through its right
// and top sides.
void CMapFrontier::Trace(uint32_t style, std::vector<MapFrontierNode>* nodesOut, std::vector<int>* starts) const
{
    std::vector<MapFrontierNode>& nodes = *nodesOut;
    nodes.clear();
    starts->clear();
    const MapFrontierBounds b = CalculateRasterBounds();
    if (!b.valid || !b.columns || !b.rows)
        return;
    // Slot 0 is a blank left neighbour for the first column, so column c lives in slot c + 1.
    std::vector<ColumnRecord> records(b.columns + 1);
    for (unsigned r = 0; r < b.rows; ++r)
    {
        const float y = b.y0 + m_cell * (float)(r + 1);
        records[0] = ColumnRecord();
        for (unsigned c = 0; c < b.columns; ++c)
        {
            const float x = b.x0 + m_cell * (float)(c + 1);
            const MapFrontierSample sample = Evaluate(style, {x, y});
            // This slot still holds the previous row, while slot c was already overwritten with
            // the current row; the order of the inner loop matters for that.
            const ColumnRecord below = records[c + 1];
            const ColumnRecord& left = records[c];
            int right = -1, top = -1;
            // The first row and column only seed.
            if (r > 0 && ISign(below.sample) * ISign(sample) < 0)
            {
                // w is the share of the way from the lower sample to this one: -1 below and 3 here
                // give 0.25, so the crossing lies 0.75 cells below y. Opposite signs mean one
                // value is strictly negative and the other is not, so the divisor cannot be 0.
                const float w = -below.sample.value / (sample.value - below.sample.value);
                right = ICrossing(nodes, {x, y - (1 - w) * m_cell}, below.sample, sample, w);
            }
            if (c > 0 && ISign(left.sample) * ISign(sample) < 0)
            {
                const float w = -left.sample.value / (sample.value - left.sample.value);
                top = ICrossing(nodes, {x - (1 - w) * m_cell, y}, left.sample, sample, w);
            }
            // The top side of the cell below is this cell's bottom side, and the right side of the
            // cell to the left is its left side.
            const int fromBelow = below.top, fromLeft = left.right;
            int outRight = -1, outTop = -1;
            if (fromBelow >= 0 && fromLeft >= 0)
            {
                // The contour enters from both sides, so two chains meet here, or one chain closes
                // into a loop.
                IJoin(nodes, fromLeft, fromBelow);
                if (right >= 0 && top >= 0) // a saddle: right and top start a chain of their own
                {
                    // Both crossings are lone nodes, so top becomes the head and right the tail,
                    // each still open for a later cell.
                    IExtend(nodes, right, top);
                    outRight = right;
                    outTop = top;
                }
            }
            else if (fromBelow >= 0 || fromLeft >= 0)
            {
                const int incoming = fromBelow >= 0 ? fromBelow : fromLeft;
                const int crossing = right >= 0 ? right : top;
                // A corner whose ISign is 0 makes no crossing, so a contour can enter a cell
                // without leaving it; the chain then ends here.
                if (crossing >= 0)
                {
                    IExtend(nodes, incoming, crossing);
                    (right >= 0 ? outRight : outTop) = crossing;
                }
            }
            else
            {
                // A new chain; at the raster's edge it may start with one crossing.
                if (right >= 0 && top >= 0)
                    IExtend(nodes, right, top);
                outRight = right;
                outTop = top;
            }
            // The next column reads right from this record, and the next row reads top.
            records[c + 1] = {outRight, outTop, sample};
        }
    }
    // Each chain once, from its head, or for a loop from its first node made.
    std::vector<uint8_t> seen(nodes.size());
    for (int n = 0; n < (int)nodes.size(); ++n)
    {
        if (seen[n])
            continue;
        int start = n;
        // Stops at the head of an open chain, or back beside n when the links go round.
        while (nodes[start].prev != -1 && nodes[start].prev != n)
            start = nodes[start].prev;
        if (nodes[start].prev == n)
            start = n; // a loop
        starts->push_back(start);
        for (int m = start; m != -1 && !seen[m];)
        {
            seen[m] = 1;
            m = nodes[m].next;
        }
    }
}

// Lays a strip of quads along each chain, between the contour itself (v = 0) and a line shifted to
// the own side (v = 1). Results are appended, so the buffers may already hold geometry.
void CMapFrontier::BuildRibbons(uint32_t value, const std::vector<MapFrontierNode>& nodes,
                                const std::vector<int>& starts, std::vector<uint8_t>* vertices,
                                std::vector<uint16_t>* indices) const
{
    auto it = m_styles.find(value);
    const float scale = it != m_styles.end() ? it->second.textureScale : 1;
    // The two limits are tested first, so equal limits never lead to a division by zero. With 0.17
    // and 0.18, a potential of 0.175 gives about 127.
    auto alphaOf = [&](const MapFrontierNode& n) -> uint32_t {
        if (n.other <= m_alphaLow)
            return 0;
        if (n.other >= m_alphaHigh)
            return 255;
        return (uint32_t)std::floor((n.other - m_alphaLow) / (m_alphaHigh - m_alphaLow) * 255);
    };
    // The minus sign turns the downhill gradient towards the own side. Without a direction the
    // normal is zero and the ribbon narrows to nothing at that node.
    auto normalOf = [](const MapFrontierNode& n) -> Vec2 {
        const float length = ILength(n.gradient);
        if (!(length > 0))
            return {0, 0};
        return {n.gradient.x / length * -MAP_FRONTIER_WIDTH, n.gradient.y / length * -MAP_FRONTIER_WIDTH};
    };
    unsigned count = (unsigned)(vertices->size() / sizeof(GrVertexColorUv));
    auto append = [&](Vec2 p, uint32_t alpha, float u, float v) {
        const GrVertexColorUv vertex{p.x, p.y, 0, alpha << 24 | 0xFFFFFF, u, v};
        const size_t at = vertices->size();
        vertices->resize(at + sizeof vertex);
        memcpy(vertices->data() + at, &vertex, sizeof vertex);
        ++count;
    };
    for (const int start : starts)
    {
        float u = 0;
        bool newStrip = true;
        for (int a = start; a != -1;)
        {
            const int b = nodes[a].next;
            if (b == -1)
                break;
            // Keeps u small on long chains. The pair already written still carries the old u, so a
            // new strip repeats it with the wrapped one: 1003 becomes 3. The step is a whole
            // number, so a repeating texture stays aligned.
            if (u > MAP_FRONTIER_U_WRAP)
            {
                u -= MAP_FRONTIER_U_WRAP;
                newStrip = true;
            }
            else if (u < -MAP_FRONTIER_U_WRAP)
            {
                u += MAP_FRONTIER_U_WRAP;
                newStrip = true;
            }
            const MapFrontierNode &na = nodes[a], &nb = nodes[b];
            const Vec2 normalA = normalOf(na), normalB = normalOf(nb);
            const Vec2 outerA{na.position.x + normalA.x, na.position.y + normalA.y};
            const Vec2 outerB{nb.position.x + normalB.x, nb.position.y + normalB.y};
            const Vec2 centreA{na.position.x + normalA.x / 2, na.position.y + normalA.y / 2};
            const Vec2 centreB{nb.position.x + normalB.x / 2, nb.position.y + normalB.y / 2};
            const float width = ILength({(normalA.x + normalB.x) / 2, (normalA.y + normalB.y) / 2});
            const float along = ILength({centreB.x - centreA.x, centreB.y - centreA.y});
            // Length along the middle line is measured in ribbon widths to keep the texture's
            // proportions: 16 units along a width of 32 at scale 0.5 advance u by 0.25.
            const float nextU = u + (width > 0 ? along / width : 0) * scale;
            const uint32_t alphaA = alphaOf(na), alphaB = alphaOf(nb);
            // Segments invisible at both ends are left out, and the count limit keeps the indices
            // within 16 bits. A segment left out forces a new strip, or the next quad would reach
            // back across the gap.
            if ((alphaA || alphaB) && count + 4 <= 0x10000)
            {
                if (newStrip)
                {
                    append(outerA, alphaA, u, 1);
                    append(na.position, alphaA, u, 0);
                    newStrip = false;
                }
                append(outerB, alphaB, nextU, 1);
                append(nb.position, alphaB, nextU, 0);
                // Whether the strip is new or continued, the last four vertices are outer and
                // contour of a, then outer and contour of b.
                const uint16_t base = (uint16_t)(count - 4);
                for (uint16_t k : {0, 1, 2, 2, 1, 3})
                    indices->push_back((uint16_t)(base + k));
            }
            else
                newStrip = true;
            // Advances over skipped segments too, so the texture position depends only on the way
            // along the chain.
            u = nextU;
            if (b == start)
                break; // the loop is closed
            a = b;
        }
    }
}

// Returns the style's own handle, not a duplicate, and does the costly work only when the style is
// dirty.
HGrModel CMapFrontier::StyleModel(uint32_t value, Style* style)
{
    if (!style->dirty)
        return style->model;
    if (!style->material)
    {
        // The random colour stays in the style as its material, so later rebuilds keep it until
        // SetStyle replaces it.
        const uint32_t argb = (RandomUnsigned() & 0xFFFFFF) | 0x80000000;
        style->material = GrMaterialCreateSolidColorEx(&argb, FRONTIER_FALLBACK_FLAGS, 0);
    }
    if (m_points.empty())
    {
        HandleCloseSafe(style->model);
        style->model = HGrModel();
        style->dirty = false;
        return style->model;
    }
    if (!CalculateRasterBounds().valid)
    {
        // Clearing the flag here means the bounds are checked and logged once per change, not on
        // each CollectModels call.
        style->dirty = false; // the last frontier stays
        return style->model;
    }
    std::vector<MapFrontierNode> nodes;
    std::vector<int> starts;
    Trace(value, &nodes, &starts);
    std::vector<uint8_t> vertices;
    std::vector<uint16_t> indices;
    BuildRibbons(value, nodes, starts, &vertices, &indices);
    HandleCloseSafe(style->model);
    style->model = HGrModel();
    if (!indices.empty())
    {
        const HGrGeoset geoset =
            GrGeosetCreate((unsigned)(vertices.size() / sizeof(GrVertexColorUv)), (GrFvf)GR_FVF_COLOR_UV,
                           vertices.data(), (unsigned)indices.size(), indices.data(), 0);
        if (geoset)
        {
            style->model = GrModelCreate(1, &geoset, &style->material, nullptr, nullptr);
            HandleClose(geoset);
            if (style->model)
            {
                GrMatrix identity;
                GrMatrixSetIdentity(&identity);
                GrModelSetTransforms(style->model, 0, 1, &identity);
            }
        }
    }
    // Cleared even when no model came out, so an empty contour is not traced again on the next
    // call.
    style->dirty = false;
    return style->model;
}

void CMapFrontier::CollectModels(std::vector<HGrModel>* models)
{
    for (auto& [value, style] : m_styles)
    {
        const HGrModel model = StyleModel(value, &style);
        // A rebuild closes the style's own handle, so the caller gets a separate one that outlives
        // it.
        if (model)
            models->push_back(HandleDuplicate(model));
    }
}
