// Path chunks ("Path" map component, bloated stage) written from their layout, for the path
// finder's and the agents' tests, fuzz seeds, benchmarks and the local realm's content: the
// 12-byte header, tagged records {u8 tag, u32 length, payload} for the ground start points (7),
// the path maps (8, each as records 0, 11, 1, 2, 3, 4, 5, 6, 10, 9), the props (12), the obstacle
// grid (13), the checksum (14) and the end (255). Record 11 declares 16 bytes a point and holds 8,
// as the format has it.
//
// Besides the raw records, a builder makes a path map from horizontal bands of trapezoids (each
// band a list of disjoint spans from left to right): neighbour links where edges share a stretch
// of positive length, and a point-location graph of Y nodes over the band boundaries and X nodes
// over the span sides (the regions outside every span lead to no node), numbered depth first
// from the root. Header-only and standard C++ alone, so that tools link it without the program or
// GoogleTest.
#pragma once

#include "Tests/Support/TestRng.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace pathchunk
{

using Bytes = std::vector<uint8_t>;

constexpr uint32_t SIGNATURE = 0xEEFE704C;
constexpr uint32_t VERSION = 12;
constexpr uint32_t NONE = 0xFFFFFFFF;
constexpr uint32_t FIRST_Y = 0x40000000;
constexpr uint32_t FIRST_SINK = 0x80000000;

struct Point
{
    float x, y;
};

struct Trapezoid
{
    int32_t above[2] = {-1, -1};
    int32_t below[2] = {-1, -1};
    int16_t portalLeft = -1, portalRight = -1;
    float yTop = 0, yBottom = 0;
    float xTopLeft = 0, xTopRight = 0, xBottomLeft = 0, xBottomRight = 0;
};

struct XNode
{
    uint32_t start, end, child[2];
};

struct YNode
{
    uint32_t vertex, child[2];
};

struct Portal
{
    uint16_t count = 0, first = 0, otherMap = 0, pairId = 0;
    uint8_t flags = 0;
};

struct PathMap
{
    std::vector<Point> startPoints;
    std::vector<Point> vertices;
    std::vector<Trapezoid> trapezoids;
    uint8_t rootKind = 1; // 0 X node, 1 Y node, 2 sink
    std::vector<XNode> xNodes;
    std::vector<YNode> yNodes;
    std::vector<uint32_t> sinks;
    std::vector<uint32_t> list;
    std::vector<Portal> portals;
};

struct Obstacle
{
    float x, y, radius;
};

struct ObstacleGrid
{
    uint16_t cols = 0, rows = 0;
    std::vector<std::pair<uint8_t, uint16_t>> cells; // {count, first}
    std::vector<Obstacle> obstacles;
};

struct Chunk
{
    uint32_t sequence = 1;
    std::vector<Point> groundStarts;
    std::vector<PathMap> maps;
    std::vector<uint16_t> props; // entry i (from 1) is the prop of path map i
    ObstacleGrid obstacles;
    uint32_t expectedChecksum = 0;
    uint8_t mismatch = 0;
};

// ---- Fields -----------------------------------------------------------------------------------

struct Out
{
    Bytes bytes;
    Out& U8(uint32_t v)
    {
        bytes.push_back((uint8_t)v);
        return *this;
    }
    Out& U16(uint32_t v) { return U8(v).U8(v >> 8); }
    Out& U32(uint32_t v) { return U16(v).U16(v >> 16); }
    Out& F32(float f)
    {
        uint32_t v;
        std::memcpy(&v, &f, 4);
        return U32(v);
    }
    // A record header; returns the length field's position.
    size_t Tag(uint8_t tag, uint32_t length)
    {
        U8(tag);
        const size_t at = bytes.size();
        U32(length);
        return at;
    }
    void Patch(size_t at)
    {
        const uint32_t length = (uint32_t)(bytes.size() - at - 4);
        for (int i = 0; i < 4; ++i)
            bytes[at + i] = (uint8_t)(length >> (8 * i));
    }
};

inline uint32_t Crc32(const uint8_t* data, size_t bytes)
{
    uint32_t crc = 0xFFFFFFFF;
    for (size_t i = 0; i < bytes; ++i)
    {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

inline void WriteMap(Out& o, const PathMap& m)
{
    o.Tag(0, 32);
    o.U32((uint32_t)m.startPoints.size()).U32((uint32_t)m.vertices.size()).U32((uint32_t)m.trapezoids.size());
    o.U32((uint32_t)m.xNodes.size()).U32((uint32_t)m.yNodes.size()).U32((uint32_t)m.sinks.size());
    o.U32((uint32_t)m.portals.size()).U32((uint32_t)m.list.size());
    o.Tag(11, (uint32_t)(16 * m.startPoints.size()));
    for (const Point& p : m.startPoints)
        o.F32(p.x).F32(p.y);
    o.Tag(1, (uint32_t)(8 * m.vertices.size()));
    for (const Point& p : m.vertices)
        o.F32(p.x).F32(p.y);
    o.Tag(2, (uint32_t)(44 * m.trapezoids.size()));
    for (const Trapezoid& t : m.trapezoids)
    {
        o.U32((uint32_t)t.above[0]).U32((uint32_t)t.above[1]).U32((uint32_t)t.below[0]).U32((uint32_t)t.below[1]);
        o.U16((uint16_t)t.portalLeft).U16((uint16_t)t.portalRight);
        o.F32(t.yTop).F32(t.yBottom).F32(t.xTopLeft).F32(t.xTopRight).F32(t.xBottomLeft).F32(t.xBottomRight);
    }
    o.Tag(3, 1);
    o.U8(m.rootKind);
    o.Tag(4, (uint32_t)(16 * m.xNodes.size()));
    for (const XNode& n : m.xNodes)
        o.U32(n.start).U32(n.end).U32(n.child[0]).U32(n.child[1]);
    o.Tag(5, (uint32_t)(12 * m.yNodes.size()));
    for (const YNode& n : m.yNodes)
        o.U32(n.vertex).U32(n.child[0]).U32(n.child[1]);
    o.Tag(6, (uint32_t)(4 * m.sinks.size()));
    for (uint32_t s : m.sinks)
        o.U32(s);
    o.Tag(10, (uint32_t)(4 * m.list.size()));
    for (uint32_t e : m.list)
        o.U32(e);
    o.Tag(9, (uint32_t)(9 * m.portals.size()));
    for (const Portal& p : m.portals)
        o.U16(p.count).U16(p.first).U16(p.otherMap).U16(p.pairId).U8(p.flags);
}

inline void WriteObstacles(Out& o, const ObstacleGrid& g)
{
    o.U16(g.cols).U16(g.rows).U16((uint32_t)g.obstacles.size());
    for (const auto& c : g.cells)
        o.U8(c.first).U16(c.second);
    for (const Obstacle& ob : g.obstacles)
        o.F32(ob.x).F32(ob.y).F32(ob.radius);
}

// The whole chunk; the expected checksum is the one the chunk states (Checksum gives the real one).
inline Bytes Write(const Chunk& c)
{
    Out o;
    o.U32(SIGNATURE).U32(VERSION).U32(c.sequence);
    o.Tag(7, (uint32_t)(2 + 8 * c.groundStarts.size()));
    o.U16((uint32_t)c.groundStarts.size());
    for (const Point& p : c.groundStarts)
        o.F32(p.x).F32(p.y);
    const size_t maps = o.Tag(8, 0);
    o.U32((uint32_t)c.maps.size());
    for (const PathMap& m : c.maps)
        WriteMap(o, m);
    o.Patch(maps);
    o.Tag(12, (uint32_t)(2 + 2 * c.props.size()));
    o.U16((uint32_t)c.props.size());
    for (uint16_t p : c.props)
        o.U16(p);
    const size_t obstacles = o.Tag(13, 0);
    WriteObstacles(o, c.obstacles);
    o.Patch(obstacles);
    o.Tag(14, 5);
    o.U32(c.expectedChecksum).U8(c.mismatch);
    o.Tag(255, 0);
    return o.bytes;
}

// CRC-32 of the path map record's payload XOR that of the obstacle record's payload.
inline uint32_t Checksum(const Chunk& c)
{
    Out maps;
    maps.U32((uint32_t)c.maps.size());
    for (const PathMap& m : c.maps)
        WriteMap(maps, m);
    Out obstacles;
    WriteObstacles(obstacles, c.obstacles);
    return Crc32(maps.bytes.data(), maps.bytes.size()) ^ Crc32(obstacles.bytes.data(), obstacles.bytes.size());
}

// ---- Obstacle grid ----------------------------------------------------------------------------------

// Cells of 1024 units from the rectangle's left and top, each listing the obstacles whose box
// (radius + 100 around the centre, clipped to the rectangle) touches it.
inline ObstacleGrid GridOf(float x0, float y0, float x1, float y1, const std::vector<Obstacle>& obstacles)
{
    ObstacleGrid g;
    g.cols = (uint16_t)std::ceil((x1 - x0) / 1024.0f);
    g.rows = (uint16_t)std::ceil((y1 - y0) / 1024.0f);
    std::vector<std::vector<Obstacle>> cells((size_t)g.cols * g.rows);
    for (const Obstacle& ob : obstacles)
    {
        if (ob.radius == 0)
            continue;
        const float r = ob.radius + 100.0f;
        const float bx0 = std::fmax(ob.x - r, x0), bx1 = std::fmin(ob.x + r, x1);
        const float by0 = std::fmax(ob.y - r, y0), by1 = std::fmin(ob.y + r, y1);
        if (bx0 >= bx1 || by0 >= by1)
            continue;
        const int r0 = (int)std::floor((y1 - by1) / 1024.0f), r1 = (int)std::ceil((y1 - by0) / 1024.0f);
        const int c0 = (int)std::floor((bx0 - x0) / 1024.0f), c1 = (int)std::ceil((bx1 - x0) / 1024.0f);
        for (int row = r0; row < r1; ++row)
            for (int col = c0; col < c1; ++col)
                cells[(size_t)row * g.cols + col].push_back(ob);
    }
    for (const auto& cell : cells)
    {
        g.cells.push_back({(uint8_t)cell.size(), (uint16_t)g.obstacles.size()});
        g.obstacles.insert(g.obstacles.end(), cell.begin(), cell.end());
    }
    return g;
}

// ---- Trapezoid maps from bands -------------------------------------------------------------------

struct Span
{
    float topLeft, topRight, bottomLeft, bottomRight;
    int16_t portalLeft = -1, portalRight = -1;
};

// Bands from the top down; each band's yBottom is the next band's yTop.
struct Band
{
    float yTop, yBottom;
    std::vector<Span> spans;
};

class BandBuilder
{
public:
    // Trapezoid i is the i-th span in reading order (bands from the top, spans from the left).
    static PathMap Build(const std::vector<Band>& bands, const std::vector<Point>& startPoints)
    {
        BandBuilder b(bands);
        b.m.startPoints = startPoints;
        b.Link();
        // Regions from the top: outside above, each band, outside below.
        const uint32_t root = b.Bands(0, (int)bands.size() + 2);
        b.m.rootKind = root >= FIRST_SINK ? 2 : (root >= FIRST_Y ? 1 : 0);
        b.Renumber(root);
        return b.m;
    }

private:
    explicit BandBuilder(const std::vector<Band>& bands) : bands(bands)
    {
        for (size_t i = 0; i < bands.size(); ++i)
            for (size_t j = 0; j < bands[i].spans.size(); ++j)
            {
                const Span& s = bands[i].spans[j];
                Trapezoid t;
                t.yTop = bands[i].yTop;
                t.yBottom = bands[i].yBottom;
                t.xTopLeft = s.topLeft;
                t.xTopRight = s.topRight;
                t.xBottomLeft = s.bottomLeft;
                t.xBottomRight = s.bottomRight;
                t.portalLeft = s.portalLeft;
                t.portalRight = s.portalRight;
                m.trapezoids.push_back(t);
            }
        firstOfBand.resize(bands.size());
        uint32_t at = 0;
        for (size_t i = 0; i < bands.size(); ++i)
        {
            firstOfBand[i] = at;
            at += (uint32_t)bands[i].spans.size();
        }
    }

    void Link()
    {
        for (size_t i = 0; i + 1 < bands.size(); ++i)
            for (size_t a = 0; a < bands[i].spans.size(); ++a)
                for (size_t b = 0; b < bands[i + 1].spans.size(); ++b)
                {
                    Trapezoid& up = m.trapezoids[firstOfBand[i] + a];
                    Trapezoid& down = m.trapezoids[firstOfBand[i + 1] + b];
                    const float l = std::fmax(up.xBottomLeft, down.xTopLeft);
                    const float r = std::fmin(up.xBottomRight, down.xTopRight);
                    if (!(l < r))
                        continue;
                    Add(up.below, (int32_t)(firstOfBand[i + 1] + b));
                    Add(down.above, (int32_t)(firstOfBand[i] + a));
                }
    }

    static void Add(int32_t (&slots)[2], int32_t index)
    {
        if (slots[0] < 0)
            slots[0] = index;
        else if (slots[1] < 0)
            slots[1] = index;
        else
            throw std::runtime_error("a trapezoid edge meets more than two neighbours");
    }

    uint32_t Vertex(float x, float y)
    {
        m.vertices.push_back({x, y});
        return (uint32_t)m.vertices.size() - 1;
    }

    // Regions [lo, hi): 0 the outside above, 1..n the bands, n + 1 the outside below.
    uint32_t Bands(int lo, int hi)
    {
        if (hi - lo == 1)
        {
            if (lo == 0 || lo == (int)bands.size() + 1)
                return NONE;
            return Spans(lo - 1, 0, 2 * (int)bands[lo - 1].spans.size() + 1);
        }
        const int mid = (lo + hi) / 2;
        // The boundary between region mid - 1 and region mid: the top of band mid - 1, or the
        // bottom of the last band.
        const float y = mid - 1 < (int)bands.size() ? bands[mid - 1].yTop : bands.back().yBottom;
        const uint32_t index = (uint32_t)yNodes.size();
        yNodes.push_back({Vertex(-1.0e6f, y), {NONE, NONE}});
        const uint32_t above = Bands(lo, mid);
        const uint32_t below = Bands(mid, hi);
        yNodes[index].child[0] = above;
        yNodes[index].child[1] = below;
        return FIRST_Y + index;
    }

    // Regions [lo, hi) of band b: even = the gaps, odd = the spans.
    uint32_t Spans(int b, int lo, int hi)
    {
        const Band& band = bands[b];
        if (hi - lo == 1)
        {
            if (lo % 2 == 0)
                return NONE;
            const uint32_t index = (uint32_t)sinks.size();
            sinks.push_back(firstOfBand[b] + (uint32_t)(lo / 2));
            return FIRST_SINK + index;
        }
        const int mid = (lo + hi) / 2;
        // The boundary between region mid - 1 and mid: a span's left side (mid odd) or right side.
        const Span& side = mid % 2 ? band.spans[(mid - 1) / 2] : band.spans[(mid - 2) / 2];
        const float topX = mid % 2 ? side.topLeft : side.topRight;
        const float bottomX = mid % 2 ? side.bottomLeft : side.bottomRight;
        const uint32_t index = (uint32_t)xNodes.size();
        xNodes.push_back({Vertex(topX, band.yTop), Vertex(bottomX, band.yBottom), {NONE, NONE}});
        const uint32_t left = Spans(b, lo, mid);
        const uint32_t right = Spans(b, mid, hi);
        xNodes[index].child[0] = left;
        xNodes[index].child[1] = right;
        return index;
    }

    // Depth-first renumbering from the root so that it is index 0 of its kind.
    void Renumber(uint32_t root)
    {
        std::vector<uint32_t> xMap(xNodes.size(), NONE), yMap(yNodes.size(), NONE), sMap(sinks.size(), NONE);
        std::vector<uint32_t> stack = {root};
        while (!stack.empty())
        {
            const uint32_t ref = stack.back();
            stack.pop_back();
            if (ref == NONE)
                continue;
            if (ref >= FIRST_SINK)
            {
                sMap[ref - FIRST_SINK] = (uint32_t)m.sinks.size();
                m.sinks.push_back(sinks[ref - FIRST_SINK]);
            }
            else if (ref >= FIRST_Y)
            {
                const YNode& n = yNodes[ref - FIRST_Y];
                yMap[ref - FIRST_Y] = (uint32_t)m.yNodes.size();
                m.yNodes.push_back(n);
                stack.push_back(n.child[1]);
                stack.push_back(n.child[0]);
            }
            else
            {
                const XNode& n = xNodes[ref];
                xMap[ref] = (uint32_t)m.xNodes.size();
                m.xNodes.push_back(n);
                stack.push_back(n.child[1]);
                stack.push_back(n.child[0]);
            }
        }
        auto map = [&](uint32_t ref)
        {
            if (ref == NONE)
                return NONE;
            if (ref >= FIRST_SINK)
                return FIRST_SINK + sMap[ref - FIRST_SINK];
            if (ref >= FIRST_Y)
                return FIRST_Y + yMap[ref - FIRST_Y];
            return xMap[ref];
        };
        for (XNode& n : m.xNodes)
            n.child[0] = map(n.child[0]), n.child[1] = map(n.child[1]);
        for (YNode& n : m.yNodes)
            n.child[0] = map(n.child[0]), n.child[1] = map(n.child[1]);
    }

    const std::vector<Band>& bands;
    PathMap m;
    std::vector<uint32_t> firstOfBand;
    std::vector<XNode> xNodes;
    std::vector<YNode> yNodes;
    std::vector<uint32_t> sinks;
};

// A portal of path map `map` over the given trapezoids, paired with the portal of the same id in
// otherMap; the trapezoids' portalLeft or portalRight must name its index (the portal's place in
// map.portals).
inline void AddPortal(PathMap& map, uint16_t otherMap, uint16_t pairId, const std::vector<uint32_t>& trapezoids,
                      uint8_t flags = 0)
{
    Portal p;
    p.count = (uint16_t)trapezoids.size();
    p.first = (uint16_t)map.list.size();
    p.otherMap = otherMap;
    p.pairId = pairId;
    p.flags = flags;
    map.list.insert(map.list.end(), trapezoids.begin(), trapezoids.end());
    map.portals.push_back(p);
}

// ---- A generated maze ---------------------------------------------------------------------------

// `lanes` vertical lanes side by side, separated by walls that wave left and right, cut into
// `bands` bands of equal height from the top (y0 + bands x bandHeight) down to y0. Between two
// lanes the wall is present or open in each band (the outer walls always stand); from one band to
// the next walls open and close at random, never so that an edge meets more than two neighbours.
// Lanes run through every band, so the whole maze is one connected area. Deterministic for a seed.
struct LaneMaze
{
    float x0 = 0, y0 = 0;
    float laneWidth = 100, wallWidth = 40, bandHeight = 40;
    float wave = 20; // amplitude of the walls' sway
    unsigned lanes = 16, bands = 16;
    float wallDensity = 0.6f, toggle = 0.1f;
    uint32_t seed = 1;

    float WallX(unsigned k, float y) const
    {
        const float sway = (k == 0 || k == lanes) ? 0.0f : wave * std::sin(y * 0.0123f + 1.7f * (float)k);
        return x0 + (float)k * (laneWidth + wallWidth) + sway;
    }
    float Width() const { return (float)lanes * (laneWidth + wallWidth) + wallWidth; }
    float Height() const { return (float)bands * bandHeight; }
};

// Whether each edge between two bands' spans meets at most two spans of the other band.
inline bool LaneBandsCompatible(const std::vector<bool>& upper, const std::vector<bool>& lower)
{
    // Between two walls standing in both bands, at most one wall may be added and one removed.
    int added = 0, removed = 0;
    for (size_t k = 1; k < upper.size(); ++k)
    {
        if (upper[k] && lower[k])
        {
            added = removed = 0;
            continue;
        }
        if (lower[k] && !upper[k] && ++added > 1)
            return false;
        if (upper[k] && !lower[k] && ++removed > 1)
            return false;
    }
    return true;
}

inline std::vector<Band> LaneBands(const LaneMaze& p)
{
    TestRng rng(p.seed);
    std::vector<bool> walls(p.lanes + 1);
    for (unsigned k = 0; k <= p.lanes; ++k)
        walls[k] = k == 0 || k == p.lanes || rng.Range(0, 1) < p.wallDensity;
    std::vector<Band> bands;
    for (unsigned i = 0; i < p.bands; ++i)
    {
        if (i)
            for (int attempt = 0; attempt < 64; ++attempt)
            {
                std::vector<bool> next = walls;
                for (unsigned k = 1; k < p.lanes; ++k)
                    if (rng.Range(0, 1) < p.toggle)
                        next[k] = !next[k];
                if (LaneBandsCompatible(walls, next))
                {
                    walls = next;
                    break;
                }
            }
        Band band;
        band.yTop = p.y0 + (float)(p.bands - i) * p.bandHeight;
        band.yBottom = band.yTop - p.bandHeight;
        const float half = p.wallWidth / 2;
        unsigned left = 0;
        for (unsigned k = 1; k <= p.lanes; ++k)
        {
            if (!walls[k])
                continue;
            band.spans.push_back({p.WallX(left, band.yTop) + half, p.WallX(k, band.yTop) - half,
                                  p.WallX(left, band.yBottom) + half, p.WallX(k, band.yBottom) - half});
            left = k;
        }
        bands.push_back(band);
    }
    return bands;
}

} // namespace pathchunk
