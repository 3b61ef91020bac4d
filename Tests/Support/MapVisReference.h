// A plain reference of the map's visibility rays, written straight from their description for the
// visibility tests and benchmark: the 400 x 400 grid of 192-unit cells around the camera (each
// cell's highest z less the allowance and its lowest ground, samples below the water plane taken
// as 0, endless walls outside the map, an outer ring of -infinity), and the horizon rays to the
// 1596 border cells, each stepped with the minor coordinate computed afresh at every major step,
// round(k minor / major) with halves up, instead of an error term. Header-only, standard C++.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <limits>
#include <vector>

namespace mapvisref
{

constexpr int N = 400;
constexpr int WORDS = 13;
constexpr float INF = std::numeric_limits<float>::infinity();
constexpr float WALL = -3.4028235e38f;

struct Cell
{
    float top, bottom;
};

struct Grid
{
    std::vector<Cell> cells = std::vector<Cell>(N * N);
    float minTop = INF;
    Cell& At(int x, int y) { return cells[y * N + x]; }
    const Cell& At(int x, int y) const { return cells[y * N + x]; }
};

// heightAt(column, row) gives the z of a vertex sample of the map (samples 0..samplesX by
// 0..samplesY, 96 units apart); the window's first sample is (originX, originY).
inline void BuildGrid(Grid* grid, int originX, int originY, int samplesX, int samplesY, float allowance,
                      const std::function<float(int, int)>& heightAt)
{
    grid->minTop = INF;
    const int sx0 = originX > 0 ? originX : 0, sy0 = originY > 0 ? originY : 0;
    const int sx1 = samplesX < originX + 800 ? samplesX : originX + 800;
    const int sy1 = samplesY < originY + 800 ? samplesY : originY + 800;
    for (int y = 0; y < N; ++y)
        for (int x = 0; x < N; ++x)
        {
            Cell& cell = grid->At(x, y);
            const int sx = originX + 2 * x, sy = originY + 2 * y;
            if (x == 0 || y == 0 || x == N - 1 || y == N - 1)
                cell = {-INF, -INF};
            else if (sx < sx0 || sx >= sx1 || sy < sy0 || sy >= sy1)
                cell = {WALL, WALL};
            else
            {
                float lo = INF, hi = -INF;
                for (int j = 0; j <= 2; ++j)
                    for (int i = 0; i <= 2; ++i)
                    {
                        float z = heightAt(sx + i, sy + j);
                        z = z < 0 ? z : 0;
                        lo = z < lo ? z : lo;
                        hi = z > hi ? z : hi;
                    }
                cell = {lo - allowance, hi};
            }
        }
    // The highest top over the cells inside the map, whatever the ring.
    for (int y = 0; y < N; ++y)
        for (int x = 0; x < N; ++x)
        {
            const int sx = originX + 2 * x, sy = originY + 2 * y;
            if (sx >= sx0 && sx < sx1 && sy >= sy0 && sy < sy1)
            {
                float lo = INF;
                for (int j = 0; j <= 2; ++j)
                    for (int i = 0; i <= 2; ++i)
                    {
                        float z = heightAt(sx + i, sy + j);
                        z = z < 0 ? z : 0;
                        lo = z < lo ? z : lo;
                    }
                grid->minTop = lo - allowance < grid->minTop ? lo - allowance : grid->minTop;
            }
        }
}

struct Bitmaps
{
    std::vector<uint32_t> raw[2] = {std::vector<uint32_t>(N * WORDS), std::vector<uint32_t>(N * WORDS)};
    void Set(int type, int x, int y) { raw[type][y * WORDS + x / 32] |= 1u << (x % 32); }
};

struct Ray
{
    const Grid* grid;
    Bitmaps* out;
    float eyeZ, stopZ, threshold;
    float v, s, n;
    bool low = false;
    float firstHidden = INF;

    bool Test(int x, int y)
    {
        x = x < 0 ? 0 : x > N - 1 ? N - 1 : x;
        y = y < 0 ? 0 : y > N - 1 ? N - 1 : y;
        const Cell& c = grid->At(x, y);
        if (!(c.top < v))
        {
            if (n < firstHidden)
                firstHidden = n;
            return true;
        }
        out->Set(0, x, y);
        // Low once the height seen (the ground when it blocks the line) is at or below the water.
        if ((c.bottom < v ? c.bottom : v) >= threshold)
            low = true;
        if (low)
            out->Set(1, x, y);
        if (c.bottom < v)
        {
            v = c.bottom;
            if (v <= stopZ)
            {
                if (v == WALL && s > 0)
                    out->Set(1, x, y);
                return false;
            }
            s = (v - eyeZ) / n;
        }
        return true;
    }
};

inline float Cast(const Grid& grid, Bitmaps* out, float eyeZ, float stopZ, float threshold, int x0, int y0, int x1,
                  int y1)
{
    Ray ray{&grid, out, eyeZ, stopZ, threshold, eyeZ, INF, 0};
    const int dx = x1 - x0, dy = y1 - y0;
    const int sx = dx > 0 ? 1 : dx < 0 ? -1 : 0, sy = dy > 0 ? 1 : dy < 0 ? -1 : 0;
    const bool xMajor = std::abs(dx) >= std::abs(dy);
    const int major = xMajor ? std::abs(dx) : std::abs(dy), minor = xMajor ? std::abs(dy) : std::abs(dx);
    int gx, gy, hx, hy;
    if (sx > 0 && sy >= 0)
        xMajor ? (gx = -1, gy = 0, hx = -1, hy = 0) : (gx = 0, gy = -1, hx = -1, hy = 0);
    else if (sx <= 0 && sy > 0)
        xMajor ? (gx = 0, gy = 0, hx = -1, hy = -1) : (gx = -1, gy = -1, hx = -1, hy = -1);
    else if (sx < 0 && sy <= 0)
        xMajor ? (gx = 0, gy = -1, hx = 0, hy = -1) : (gx = -1, gy = 0, hx = 0, hy = -1);
    else
        xMajor ? (gx = -1, gy = -1, hx = 0, hy = 0) : (gx = 0, gy = 0, hx = 0, hy = 0);
    auto minorAt = [&](int k) { return (2 * k * minor + major) / (2 * major); };
    for (int k = 1; k <= major; ++k)
    {
        const int m0 = minorAt(k - 1), m1 = minorAt(k);
        int x = xMajor ? x0 + k * sx : x0 + m0 * sx;
        int y = xMajor ? y0 + m0 * sy : y0 + k * sy;
        ray.v += ray.s;
        ray.n += 1;
        if (ray.v <= ray.stopZ || !ray.Test(x + gx, y + gy))
            break;
        if (m1 != m0)
        {
            x = xMajor ? x : x0 + m1 * sx;
            y = xMajor ? y0 + m1 * sy : y;
            if (!ray.Test(x + hx, y + hy))
                break;
        }
    }
    return ray.firstHidden;
}

// The rays from the camera cell (cx, cy) to every border cell, walked from (399, cy) up the right
// edge, along row 399, down the left edge, along row 0 and up again.
inline void CastAll(const Grid& grid, int cx, int cy, float eyeZ, float threshold, Bitmaps* out)
{
    *out = Bitmaps();
    const float stopZ = eyeZ < grid.minTop - 1.0f ? eyeZ : grid.minTop - 1.0f;
    std::vector<std::pair<int, int>> targets;
    for (int y = cy; y < N - 1; ++y)
        targets.push_back({N - 1, y});
    for (int x = N - 1; x > 0; --x)
        targets.push_back({x, N - 1});
    for (int y = N - 1; y > 0; --y)
        targets.push_back({0, y});
    for (int x = 0; x < N - 1; ++x)
        targets.push_back({x, 0});
    for (int y = 0; y < cy; ++y)
        targets.push_back({N - 1, y});
    bool previous = false;
    for (auto [tx, ty] : targets)
    {
        const int a = tx > cx || (tx == cx && ty < cy) ? 1 : 0;
        const int b = ty < cy || (ty == cy && tx < cx) ? 1 : 0;
        const float hidden = Cast(grid, out, eyeZ, stopZ, threshold, cx - b + 1, cy - a + 1, tx + b, ty + a);
        if (hidden < 10.0f || previous)
            Cast(grid, out, eyeZ, stopZ, threshold, cx + b, cy + a, tx - b + 1, ty - a + 1);
        previous = hidden < 10.0f;
    }
}

} // namespace mapvisref
