// Triangle meshes for the tests and benchmarks of geometry code: a bumpy torus with texture
// coordinates whose seam rows are separate vertices at the same positions, and the geometric
// measures that compare a reduced mesh with its original. Header-only (no GoogleTest), so that
// benchmark programs can use it.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

struct TestMeshVertex
{
    float x, y, z;
    float u, v;
};

struct TestMesh
{
    std::vector<TestMeshVertex> vertices;
    std::vector<uint16_t> indices;
};

// rings x sides quads, two triangles each, counter-clockwise seen from outside. The grid has
// (rings + 1) x (sides + 1) vertices: the last row and column repeat the first at the same
// positions with texture coordinates 1, so the mesh is closed but split by a texture seam.
inline TestMesh TestMeshTorus(unsigned rings, unsigned sides, float major = 100.0f,
                              float minor = 35.0f, float bump = 4.0f)
{
    TestMesh mesh;
    const float pi2 = 6.2831853f;
    for (unsigned r = 0; r <= rings; ++r)
        for (unsigned s = 0; s <= sides; ++s)
        {
            const unsigned rr = r % rings, ss = s % sides;
            const float a = pi2 * (float)rr / (float)rings, b = pi2 * (float)ss / (float)sides;
            const float m = minor + bump * std::sin(5 * a) * std::cos(3 * b);
            const float x = (major + m * std::cos(b)) * std::cos(a);
            const float y = (major + m * std::cos(b)) * std::sin(a);
            const float z = m * std::sin(b);
            mesh.vertices.push_back({x, y, z, (float)r / (float)rings, (float)s / (float)sides});
        }
    const unsigned row = sides + 1;
    for (unsigned r = 0; r < rings; ++r)
        for (unsigned s = 0; s < sides; ++s)
        {
            const uint16_t a = (uint16_t)(r * row + s), b = (uint16_t)((r + 1) * row + s);
            const uint16_t c = (uint16_t)((r + 1) * row + s + 1), d = (uint16_t)(r * row + s + 1);
            mesh.indices.insert(mesh.indices.end(), {a, b, c, a, c, d});
        }
    return mesh;
}

struct TestVec3
{
    double x, y, z;
};

inline TestVec3 TestMeshPos(const TestMesh& mesh, unsigned i)
{
    const TestMeshVertex& v = mesh.vertices[i];
    return {v.x, v.y, v.z};
}

inline TestVec3 TestSub(const TestVec3& a, const TestVec3& b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
inline TestVec3 TestCross(const TestVec3& a, const TestVec3& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline double TestDot(const TestVec3& a, const TestVec3& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// Squared distance from p to triangle abc (the closest-point regions of Ericson's method).
inline double TestPointTriangleDistSq(const TestVec3& p, const TestVec3& a, const TestVec3& b,
                                      const TestVec3& c)
{
    const TestVec3 ab = TestSub(b, a), ac = TestSub(c, a), ap = TestSub(p, a);
    const auto sq = [](const TestVec3& v) { return TestDot(v, v); };
    const auto at = [&](double s, double t)
    { return TestVec3{a.x + s * ab.x + t * ac.x, a.y + s * ab.y + t * ac.y, a.z + s * ab.z + t * ac.z}; };
    const double d1 = TestDot(ab, ap), d2 = TestDot(ac, ap);
    if (d1 <= 0 && d2 <= 0)
        return sq(ap);
    const TestVec3 bp = TestSub(p, b);
    const double d3 = TestDot(ab, bp), d4 = TestDot(ac, bp);
    if (d3 >= 0 && d4 <= d3)
        return sq(bp);
    const double vc = d1 * d4 - d3 * d2;
    if (vc <= 0 && d1 >= 0 && d3 <= 0)
        return sq(TestSub(p, at(d1 / (d1 - d3), 0)));
    const TestVec3 cp = TestSub(p, c);
    const double d5 = TestDot(ab, cp), d6 = TestDot(ac, cp);
    if (d6 >= 0 && d5 <= d6)
        return sq(cp);
    const double vb = d5 * d2 - d1 * d6;
    if (vb <= 0 && d2 >= 0 && d6 <= 0)
        return sq(TestSub(p, at(0, d2 / (d2 - d6))));
    const double va = d3 * d6 - d5 * d4;
    if (va <= 0 && d4 - d3 >= 0 && d5 - d6 >= 0)
    {
        const double w = (d4 - d3) / ((d4 - d3) + (d5 - d6));
        return sq(TestSub(p, TestVec3{b.x + w * (c.x - b.x), b.y + w * (c.y - b.y), b.z + w * (c.z - b.z)}));
    }
    const double denom = 1 / (va + vb + vc);
    return sq(TestSub(p, at(vb * denom, vc * denom)));
}

// The root-mean-square distance of every step-th original vertex to the reduced surface: how far
// the reduction moved the shape.
inline double TestMeshReductionError(const TestMesh& mesh, const std::vector<uint16_t>& reduced,
                                     unsigned step)
{
    double sum = 0;
    unsigned n = 0;
    for (unsigned i = 0; i < mesh.vertices.size(); i += step, ++n)
    {
        const TestVec3 p = TestMeshPos(mesh, i);
        double best = 1e300;
        for (size_t t = 0; t + 2 < reduced.size(); t += 3)
            best = std::min(best, TestPointTriangleDistSq(p, TestMeshPos(mesh, reduced[t]),
                                                          TestMeshPos(mesh, reduced[t + 1]),
                                                          TestMeshPos(mesh, reduced[t + 2])));
        sum += best;
    }
    return n ? std::sqrt(sum / n) : 0;
}
