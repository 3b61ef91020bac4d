// The path-finding library: the "tok" mesh reader, point location, wall collisions and shortest
// paths over the visibility of the walls' corners, and the module that hands out its root.
#include "Platform/PathEngine/PathEngine.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <queue>
#include <string>
#include <vector>

namespace
{

// Coordinates are kept within this bound so that every product below fits 64 bits exactly.
constexpr int64_t PE_COORD_LIMIT = 1 << 24;

// A mesh vertex or a query point. The turn and containment tests read x and y alone, so query
// points are built with z 0; Height is what needs z.
struct PeVertex
{
    int64_t x, y, z;
};

// Cross product of a and b: twice the signed area of the triangle they span, positive when b
// points to the left of a. For (10, 0) and (0, 4) it is 10 * 4 - 0 * 0 = 40.
int64_t PeCross(int64_t ax, int64_t ay, int64_t bx, int64_t by)
{
    return ax * by - ay * bx;
}

// Sign of the turn a -> b -> c: positive left (counter-clockwise).
int PeOrient(const PeVertex& a, const PeVertex& b, const PeVertex& c)
{
    const int64_t v = PeCross(b.x - a.x, b.y - a.y, c.x - a.x, c.y - a.y);
    // Reduced to -1, 0 or 1 so that Sees can multiply two turns and read from the sign whether
    // they differ.
    return (v > 0) - (v < 0);
}

// c on the closed segment a-b, given that the three are collinear.
bool PeOnSegment(const PeVertex& a, const PeVertex& b, const PeVertex& c)
{
    // A collinear c lies between a and b exactly when it is in their bounding box. Both axes are
    // tested because a vertical or horizontal segment has no extent on one of them.
    return std::min(a.x, b.x) <= c.x && c.x <= std::max(a.x, b.x) && std::min(a.y, b.y) <= c.y &&
           c.y <= std::max(a.y, b.y);
}

// Holds its own copy of the polygon that CreateShape accepted; the mesh queries take a shape
// pointer but do not read it.
class PeShapeImpl final : public PeShape
{
public:
    explicit PeShapeImpl(std::vector<int32_t> coordinates) : m_coordinates(std::move(coordinates)) {}
    // Frees the object itself, so it must come from new and the pointer is dead afterwards. The
    // interface's destructor is protected, which leaves this as the user's way to free it.
    void Destroy() override { delete this; }

private:
    std::vector<int32_t> m_coordinates;
};

// Copies the ends of the wall FirstCollision found, so the result does not depend on the mesh
// living on.
class PeCollisionImpl final : public PeCollision
{
public:
    // The casts lose nothing, because PeTokReader refuses mesh coordinates beyond PE_COORD_LIMIT.
    PeCollisionImpl(const PeVertex& a, const PeVertex& b) : m_line{(int32_t)a.x, (int32_t)a.y, (int32_t)b.x, (int32_t)b.y} {}
    void GetLine(int32_t line[4]) override { memcpy(line, m_line, sizeof(m_line)); }
    void Destroy() override { delete this; }

private:
    int32_t m_line[4];
};

// Owns the positions of a found way; the pointer from Positions points into m_positions and ends
// with Destroy.
class PePathImpl final : public PePath
{
public:
    explicit PePathImpl(std::vector<PePosition> positions) : m_positions(std::move(positions)) {}
    uint32_t Size() override { return (uint32_t)m_positions.size(); }
    const PePosition* Positions() override { return m_positions.data(); }
    void Destroy() override { delete this; }

private:
    std::vector<PePosition> m_positions;
};

// The triangles plus two tables the constructor derives from them: walls for collision and sight
// tests, and wall corners as the possible turning points of shortest paths. The queries only read
// these members.
class PeMeshImpl final : public PeMesh
{
public:
    PeMeshImpl(std::vector<PeVertex> vertices, std::vector<uint32_t> faces)
        : m_vertices(std::move(vertices)), m_faces(std::move(faces))
    {
        // An edge of one face only is a wall; its face lies on its left.
        const size_t faceCount = m_faces.size() / 3;
        // Each face gives three directed edges, packed with the from index in the high half and
        // the to index in the low half, so a twin is found by swapping the halves.
        std::vector<uint64_t> edges;
        for (size_t f = 0; f < faceCount; ++f)
            for (unsigned k = 0; k < 3; ++k)
                edges.push_back((uint64_t)m_faces[3 * f + k] << 32 | m_faces[3 * f + (k + 1) % 3]);
        std::vector<uint64_t> sorted = edges;
        std::sort(sorted.begin(), sorted.end());
        std::vector<bool> corner(m_vertices.size());
        // Faces (0, 1, 2) and (2, 1, 3) share 1-2: edge 1->2 finds its twin 2->1 and both are
        // dropped, leaving the four walls 0->1, 2->0, 1->3 and 3->2.
        for (const uint64_t e : edges)
        {
            const uint64_t twin = (e & 0xFFFFFFFFu) << 32 | e >> 32;
            if (std::binary_search(sorted.begin(), sorted.end(), twin))
                continue;
            const uint32_t a = (uint32_t)(e >> 32), b = (uint32_t)e;
            m_walls.push_back({a, b});
            corner[a] = corner[b] = true;
        }
        // Going through the flags enters a corner once even though several walls may end there.
        // Vertices without a wall are left out, since a shortest way never needs to bend at them.
        for (uint32_t v = 0; v < m_vertices.size(); ++v)
            if (corner[v])
                m_corners.push_back(v);
    }

    // Empty because walls and corners do not depend on the shape and are ready when the
    // constructor returns.
    void PrepareCollision(PeShape*, const char* const*) override {}
    void PreparePathfinding(PeShape*, const char* const*) override {}

    // Tries every face and keeps the highest surface not above z. On an edge shared by two faces
    // both contain the point, and the strict height comparison then keeps the lower index on a
    // tie. With no match the cell is -1 and x and y come back unchanged.
    PePosition PositionFor3D(int32_t x, int32_t y, int32_t z) override
    {
        const PeVertex p = {x, y, 0};
        int32_t best = -1;
        float bestHeight = -std::numeric_limits<float>::infinity();
        for (uint32_t f = 0; f < m_faces.size() / 3; ++f)
        {
            if (!Contains(f, p))
                continue;
            const float h = Height(f, (float)x, (float)y);
            if (h <= (float)z && h > bestHeight)
            {
                best = (int32_t)f;
                bestHeight = h;
            }
        }
        return {x, y, best};
    }

    float HeightAt(const PePosition& position) override
    {
        // Keeps the index inside m_faces: -1 means off the mesh, and a cell taken from another
        // mesh may lie past the end.
        if (position.cell < 0 || (size_t)position.cell >= m_faces.size() / 3)
            return 0;
        return Height((uint32_t)position.cell, (float)position.x, (float)position.y);
    }

    // Treats the move as a straight line, tests it against every wall and keeps the one met at the
    // smallest fraction u of the way. Only the start's x and y are used, not its cell.
    PeCollision* FirstCollision(PeShape*, void*, const PePosition& start, int32_t targetX, int32_t targetY,
                                int32_t* cell) override
    {
        const PeVertex s = {start.x, start.y, 0}, t = {targetX, targetY, 0};
        // The first wall the move leaves the walkable side of: from its left (or on it) to its right.
        double bestT = 2;
        const std::pair<uint32_t, uint32_t>* hit = nullptr;
        for (const auto& w : m_walls)
        {
            const PeVertex& a = m_vertices[w.first];
            const PeVertex& b = m_vertices[w.second];
            const int64_t sideStart = PeCross(b.x - a.x, b.y - a.y, s.x - a.x, s.y - a.y);
            const int64_t sideEnd = PeCross(b.x - a.x, b.y - a.y, t.x - a.x, t.y - a.y);
            // A start on the wall's line counts as walkable and so does an end on it, so a move
            // may stop at a wall or slide along it. Past this check sideStart - sideEnd is above
            // 0, which the division needs.
            if (sideStart < 0 || sideEnd >= 0)
                continue;
            // Where the move meets the wall's line, and whether that lies on the wall.
            const double u = (double)sideStart / (double)(sideStart - sideEnd);
            // For the wall (0, 0)-(10, 0) and the move (5, 4) to (5, -4), the sides are 40 and
            // -40, u is 0.5 and the meeting point is (5, 0); along is then 50 of a length2 of 100,
            // a hit.
            const double hx = (double)s.x + u * (double)(t.x - s.x), hy = (double)s.y + u * (double)(t.y - s.y);
            const double along = (hx - (double)a.x) * (double)(b.x - a.x) + (hy - (double)a.y) * (double)(b.y - a.y);
            const double length2 = (double)((b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y));
            // Both wall ends belong to the wall, so a move cannot slip through where two walls
            // join. On equal u the earlier wall in m_walls stays.
            if (along < 0 || along > length2 || !(u < bestT))
                continue;
            bestT = u;
            hit = &w;
        }
        // A hit gives the caller a collision to destroy. A free way looks up the target with the
        // greatest possible z, so that no surface is ruled out as too high.
        if (hit)
        {
            *cell = -1;
            return new PeCollisionImpl(m_vertices[hit->first], m_vertices[hit->second]);
        }
        *cell = PositionFor3D(targetX, targetY, std::numeric_limits<int32_t>::max()).cell;
        return nullptr;
    }

    PePath* FindShortestPath(PeShape*, void*, const PePosition& start, const PePosition& goal) override
    {
        if (start.cell < 0 || goal.cell < 0)
            return nullptr;
        // Nodes: the start, the goal, then the walls' corners; Dijkstra over the pairs that see
        // each other.
        std::vector<PeVertex> nodes = {{start.x, start.y, 0}, {goal.x, goal.y, 0}};
        // Node 2 + k is therefore m_corners[k], after the start at 0 and the goal at 1.
        for (uint32_t v : m_corners)
            nodes.push_back(m_vertices[v]);
        const size_t n = nodes.size();
        std::vector<double> distance(n, std::numeric_limits<double>::infinity());
        // SIZE_MAX means no predecessor; the start keeps it, and that ends the walk back from the
        // goal.
        std::vector<size_t> previous(n, SIZE_MAX);
        std::vector<bool> done(n);
        using Entry = std::pair<double, size_t>;
        // std::greater puts the smallest distance on top. An improved node is pushed again rather
        // than moved, so older entries remain and are dropped by the done check.
        std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> open;
        distance[0] = 0;
        open.push({0, 0});
        while (!open.empty())
        {
            const auto [d, i] = open.top();
            open.pop();
            if (done[i])
                continue;
            done[i] = true;
            // A node's distance is final once it is taken from the queue, so the search can stop
            // at the goal.
            if (i == 1)
                break;
            for (size_t j = 1; j < n; ++j)
            {
                if (done[j])
                    continue;
                const double step = std::hypot((double)(nodes[j].x - nodes[i].x), (double)(nodes[j].y - nodes[i].y));
                // The distance comparison comes first because Sees is costly: it walks the walls
                // and then searches the faces for each stretch.
                if (d + step < distance[j] && Sees(nodes[i], nodes[j]))
                {
                    distance[j] = d + step;
                    previous[j] = i;
                    open.push({distance[j], j});
                }
            }
        }
        if (!done[1])
            return nullptr;
        std::vector<PePosition> way;
        // Follows previous from the goal to the start and reverses afterwards: nodes 1, 4, 0 come
        // out as start, corner, goal.
        for (size_t i = 1; i != SIZE_MAX; i = previous[i])
        {
            const PeVertex& v = nodes[i];
            // The ends keep the cells the caller gave; a corner belongs to one or more faces and
            // takes the first that FaceAt finds.
            const int32_t face = i == 0 ? start.cell : i == 1 ? goal.cell : FaceAt(v);
            way.push_back({(int32_t)v.x, (int32_t)v.y, face});
        }
        std::reverse(way.begin(), way.end());
        return new PePathImpl(std::move(way));
    }

private:
    // Exact integer test in which edges and vertices count as inside, so neighbouring faces both
    // claim their shared edge. It relies on counter-clockwise faces.
    bool Contains(uint32_t f, const PeVertex& p) const
    {
        const PeVertex& a = m_vertices[m_faces[3 * f]];
        const PeVertex& b = m_vertices[m_faces[3 * f + 1]];
        const PeVertex& c = m_vertices[m_faces[3 * f + 2]];
        return PeOrient(a, b, p) >= 0 && PeOrient(b, c, p) >= 0 && PeOrient(c, a, p) >= 0;
    }

    int32_t FaceAt(const PeVertex& p) const
    {
        for (uint32_t f = 0; f < m_faces.size() / 3; ++f)
            if (Contains(f, p))
                return (int32_t)f;
        return -1;
    }

    // Interpolates z over the face's plane with barycentric weights: wb and wc are the shares of b
    // and c, and a gets the rest.
    float Height(uint32_t f, float x, float y) const
    {
        const PeVertex& a = m_vertices[m_faces[3 * f]];
        const PeVertex& b = m_vertices[m_faces[3 * f + 1]];
        const PeVertex& c = m_vertices[m_faces[3 * f + 2]];
        // Twice the face's area. It is above 0 because the reader refuses flat and clockwise
        // faces, and the divisions below depend on that.
        const double area = (double)PeCross(b.x - a.x, b.y - a.y, c.x - a.x, c.y - a.y);
        // For a (0, 0, 0), b (10, 0, 10), c (0, 10, 20) and the point (5, 5), area is 100, wb and
        // wc are 0.5 each, and the height is 5 + 10 = 15.
        const double wb = ((double)(x - a.x) * (double)(c.y - a.y) - (double)(y - a.y) * (double)(c.x - a.x)) / area;
        const double wc = ((double)(b.x - a.x) * (double)(y - a.y) - (double)(b.y - a.y) * (double)(x - a.x)) / area;
        return (float)((1 - wb - wc) * (double)a.z + wb * (double)b.z + wc * (double)c.z);
    }

    // The segment p-q runs on the mesh: it crosses no wall, and between the wall corners it
    // touches it stays on faces (a corner touched from outside would otherwise let it through).
    bool Sees(const PeVertex& p, const PeVertex& q) const
    {
        // Fractions of p-q where stretches begin and end. With 0 and 1 present from the start, a
        // segment that touches no corner is still tested once, at its middle.
        std::vector<double> touches = {0, 1};
        const double length2 = (double)((q.x - p.x) * (q.x - p.x) + (q.y - p.y) * (q.y - p.y));
        for (const auto& w : m_walls)
        {
            const PeVertex& a = m_vertices[w.first];
            const PeVertex& b = m_vertices[w.second];
            const int o1 = PeOrient(p, q, a), o2 = PeOrient(p, q, b), o3 = PeOrient(a, b, p), o4 = PeOrient(a, b, q);
            // Only a crossing strictly inside both segments fails here. A touch or a collinear
            // wall makes a product 0 and is left to the midpoint tests below.
            if (o1 * o2 < 0 && o3 * o4 < 0)
                return false;
            // The dot product over length2 is the corner's fraction along p-q; the length2 check
            // avoids dividing by 0 when p and q coincide.
            for (const PeVertex* c : {&a, &b})
                if (PeOrient(p, q, *c) == 0 && PeOnSegment(p, q, *c) && length2 > 0)
                    touches.push_back(((double)(c->x - p.x) * (double)(q.x - p.x) +
                                       (double)(c->y - p.y) * (double)(q.y - p.y)) /
                                      length2);
        }
        std::sort(touches.begin(), touches.end());
        for (size_t k = 1; k < touches.size(); ++k)
        {
            // Walls that meet at a corner push it more than once, which leaves empty stretches to
            // skip.
            if (touches[k] - touches[k - 1] <= 0)
                continue;
            // One point can stand for a whole stretch because no wall is crossed within it:
            // touches 0, 0.25 and 1 are tested at 0.125 and 0.625.
            const double m = (touches[k] + touches[k - 1]) / 2;
            if (!ContainsReal((double)p.x + m * (double)(q.x - p.x), (double)p.y + m * (double)(q.y - p.y)))
                return false;
        }
        return true;
    }

    // The test of Contains over all faces, in doubles because a stretch's middle need not have
    // whole coordinates.
    bool ContainsReal(double x, double y) const
    {
        for (uint32_t f = 0; f < m_faces.size() / 3; ++f)
        {
            bool inside = true;
            for (unsigned k = 0; k < 3 && inside; ++k)
            {
                const PeVertex& a = m_vertices[m_faces[3 * f + k]];
                const PeVertex& b = m_vertices[m_faces[3 * f + (k + 1) % 3]];
                inside = ((double)(b.x - a.x) * (y - (double)a.y) - (double)(b.y - a.y) * (x - (double)a.x)) >= 0;
            }
            if (inside)
                return true;
        }
        return false;
    }

    std::vector<PeVertex> m_vertices;
    // Three vertex indices per face, so face f begins at 3 * f.
    std::vector<uint32_t> m_faces;
    std::vector<std::pair<uint32_t, uint32_t>> m_walls;
    std::vector<uint32_t> m_corners;
};

// Reads the "tok" text; false with a description of the first fault.
class PeTokReader
{
public:
    // Keeps pointers into the caller's buffer, which must outlive the reader. The text needs no
    // terminator, as m_end bounds the reads.
    PeTokReader(const char* data, uint32_t length) : m_at(data), m_end(data + length) {}

    // On failure the vectors may already hold part of the mesh, so the caller must discard them.
    bool Read(std::vector<PeVertex>* vertices, std::vector<uint32_t>* faces, std::string* fault)
    {
        int64_t version = 0, count = 0;
        if (!Word("tok") || !Number(&version) || version != 1)
            return Fail(fault, "not a tok mesh of version 1");
        // Each number takes at least one byte, so a count above the bytes left cannot be met and
        // is refused before the loop.
        if (!Word("vertices") || !Number(&count) || count < 3 || count > (int64_t)(m_end - m_at))
            return Fail(fault, "bad vertex count");
        for (int64_t i = 0; i < count; ++i)
        {
            PeVertex v;
            if (!Number(&v.x) || !Number(&v.y) || !Number(&v.z) || std::llabs(v.x) > PE_COORD_LIMIT ||
                std::llabs(v.y) > PE_COORD_LIMIT || std::llabs(v.z) > PE_COORD_LIMIT)
                return Fail(fault, "bad vertex");
            vertices->push_back(v);
        }
        int64_t faceCount = 0;
        if (!Word("faces") || !Number(&faceCount) || faceCount < 1 || faceCount > (int64_t)(m_end - m_at))
            return Fail(fault, "bad face count");
        for (int64_t i = 0; i < faceCount; ++i)
        {
            int64_t v[3];
            for (int64_t& index : v)
                if (!Number(&index) || index < 0 || index >= count)
                    return Fail(fault, "face names a vertex that does not exist");
            // These lookups are in range only because each index was checked against count above.
            const PeVertex& a = (*vertices)[v[0]];
            const PeVertex& b = (*vertices)[v[1]];
            const PeVertex& c = (*vertices)[v[2]];
            // This also refuses a face that names a vertex twice, since its turn is 0. Height's
            // division and the rule that walls have their face on the left rest on this check.
            if (PeOrient(a, b, c) <= 0)
                return Fail(fault, "face is not counter-clockwise");
            for (int64_t index : v)
                faces->push_back((uint32_t)index);
        }
        SkipSpace();
        if (m_at != m_end)
            return Fail(fault, "data after the last face");
        return true;
    }

private:
    static bool Fail(std::string* fault, const char* text)
    {
        *fault = text;
        return false;
    }

    void SkipSpace()
    {
        while (m_at < m_end && (*m_at == ' ' || *m_at == '\t' || *m_at == '\r' || *m_at == '\n'))
            ++m_at;
    }

    // Gives an empty string at the end of the data, which Number refuses, as does Word for the
    // words used here, so cut-off text fails at the next read.
    std::string Token()
    {
        SkipSpace();
        const char* start = m_at;
        while (m_at < m_end && !(*m_at == ' ' || *m_at == '\t' || *m_at == '\r' || *m_at == '\n'))
            ++m_at;
        return std::string(start, m_at);
    }

    bool Word(const char* word) { return Token() == word; }

    bool Number(int64_t* value)
    {
        const std::string token = Token();
        // Twelve characters at most keep the value well inside 64 bits, so strtoll cannot
        // overflow; the callers check the narrower ranges.
        if (token.empty() || token.size() > 12)
            return false;
        // One leading minus is accepted, a plus is not, and a minus without digits is refused.
        size_t k = token[0] == '-' ? 1 : 0;
        if (k == token.size())
            return false;
        for (size_t i = k; i < token.size(); ++i)
            if (token[i] < '0' || token[i] > '9')
                return false;
        *value = std::strtoll(token.c_str(), nullptr, 10);
        return true;
    }

    const char* m_at;
    const char* m_end;
};

class PeRootImpl final : public PeRoot
{
public:
    explicit PeRootImpl(PeErrorHandler* handler) : m_handler(handler) {}
    ~PeRootImpl() override { Release(); }

    PeShape* CreateShape(uint32_t count, const int32_t* coordinates) override
    {
        if (count < 3 || !coordinates)
        {
            Report("shape has fewer than 3 vertices");
            return nullptr;
        }
        std::vector<PeVertex> v;
        for (uint32_t i = 0; i < count; ++i)
            v.push_back({coordinates[2 * i], coordinates[2 * i + 1], 0});
        int turn = 0;
        for (uint32_t i = 0; i < count; ++i)
        {
            // The indices wrap, so the corners at the end of the list are tested too. The square
            // (0, 0), (4, 0), (4, 4), (0, 4) gives 1 four times; listed the other way round it
            // gives -1 four times, which passes as well.
            const int o = PeOrient(v[i], v[(i + 1) % count], v[(i + 2) % count]);
            if (o == 0 || (turn && o != turn))
            {
                Report("shape is not convex");
                return nullptr;
            }
            turn = o;
        }
        return new PeShapeImpl(std::vector<int32_t>(coordinates, coordinates + 2 * count));
    }

    PeMesh* LoadMeshFromBuffer(const char* format, const char* data, uint32_t length,
                               const char* const* options) override
    {
        if (!format || strcmp(format, "tok") != 0)
        {
            Report("unknown mesh format");
            return nullptr;
        }
        if (options && options[0])
        {
            Report("unknown mesh option");
            return nullptr;
        }
        std::vector<PeVertex> vertices;
        std::vector<uint32_t> faces;
        std::string fault;
        if (!data || !PeTokReader(data, length).Read(&vertices, &faces, &fault))
        {
            const std::string text = "mesh not loaded: " + fault;
            Report(text.c_str());
            return nullptr;
        }
        // The root keeps ownership and the caller gets a plain pointer. It stays valid while the
        // vector grows, because only the unique_ptr moves, and ends with Release.
        m_meshes.push_back(std::make_unique<PeMeshImpl>(std::move(vertices), std::move(faces)));
        return m_meshes.back().get();
    }

    void Release() override { m_meshes.clear(); }

private:
    void Report(const char* description)
    {
        if (m_handler)
            m_handler->Handle("NonFatal", description, nullptr);
    }

    PeErrorHandler* m_handler;
    std::vector<std::unique_ptr<PeMeshImpl>> m_meshes;
};

} // namespace

// Holds the concrete class because PeRoot's destructor is protected and PeModuleFree must delete
// the root.
struct PeModule
{
    PeRootImpl* root = nullptr;
};

namespace
{

bool s_installed = true, s_hasEntry = true;
// The module of the entry point now running (one root per loaded module).
PeModule* s_entryModule;

PeRoot* PeEntry(PeErrorHandler* handler)
{
    // Needs a preceding PeModuleGetOrdinal, and makes one root per module: a second call answers
    // null.
    if (!s_entryModule || s_entryModule->root)
        return nullptr;
    s_entryModule->root = new PeRootImpl(handler);
    return s_entryModule->root;
}

} // namespace

PeModule* PeModuleLoad(const char* name)
{
    if (!s_installed || !name || strcmp(name, "PathEngine.dll") != 0)
        return nullptr;
    return new PeModule;
}

// PeEntry has no module parameter, so the lookup passes the module through s_entryModule. Call the
// entry before looking it up on another module, as the latest lookup decides which module gets the
// root.
void* PeModuleGetOrdinal(PeModule* module, unsigned ordinal)
{
    if (!module || ordinal != 1 || !s_hasEntry)
        return nullptr;
    // The entry point makes the root of the module it was taken from.
    s_entryModule = module;
    return (void*)&PeEntry;
}

void PeModuleFree(PeModule* module)
{
    if (!module)
        return;
    // Without this a later call of the entry point would write through a pointer to freed memory.
    if (s_entryModule == module)
        s_entryModule = nullptr;
    // Deleting the root frees its meshes too; a module whose entry was never called has a null
    // root, which delete accepts.
    delete module->root;
    delete module;
}

// Takes effect on later loads and lookups; modules already loaded stay usable.
void PeModuleSetInstalledForTests(bool installed, bool hasEntry)
{
    s_installed = installed;
    s_hasEntry = hasEntry;
}
