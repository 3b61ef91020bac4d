// Procedural ARGB 8888 test images and error measures shared by the image tests.
#pragma once

#include "Tests/Support/TestRng.h"

#include <cmath>
#include <cstdint>
#include <vector>

enum TestImageKind
{
    TEST_IMAGE_GRADIENT, // smooth two-axis colour ramps
    TEST_IMAGE_CLOUDS,   // summed value noise, like a photograph's soft detail
    TEST_IMAGE_SHAPES,   // hard-edged discs and bars on a ramp
    TEST_IMAGE_GRAIN,    // soft detail with film grain
    TEST_IMAGE_NOISE,    // white noise (not part of the encoder's quality set)
    TEST_IMAGE_KINDS,
};

// width x height ARGB 8888 pixels; with `alpha` the alpha channel carries its own pattern,
// otherwise every pixel is opaque.
inline std::vector<uint32_t> TestMakeImage(TestImageKind kind, unsigned width, unsigned height,
                                           bool alpha, uint32_t seed = 7)
{
    std::vector<uint32_t> image(width * height);
    TestRng rng(seed);
    // Lattice noise for the cloud image.
    const unsigned cell = 16, gw = width / cell + 2, gh = height / cell + 2;
    std::vector<float> grid[3];
    for (auto& g : grid)
    {
        g.resize(gw * gh);
        for (float& v : g)
            v = (rng.Next() & 0xFFFF) / 65535.0f;
    }
    auto lattice = [&](int c, float x, float y) {
        const unsigned ix = (unsigned)x, iy = (unsigned)y;
        const float fx = x - ix, fy = y - iy;
        const float sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
        const float* g = grid[c].data();
        const float a = g[iy * gw + ix] + (g[iy * gw + ix + 1] - g[iy * gw + ix]) * sx;
        const float b = g[(iy + 1) * gw + ix] + (g[(iy + 1) * gw + ix + 1] - g[(iy + 1) * gw + ix]) * sx;
        return a + (b - a) * sy;
    };
    for (unsigned y = 0; y < height; ++y)
        for (unsigned x = 0; x < width; ++x)
        {
            float rgb[3];
            const float u = (float)x / width, v = (float)y / height;
            switch (kind)
            {
                case TEST_IMAGE_GRADIENT:
                    rgb[0] = u;
                    rgb[1] = v;
                    rgb[2] = 0.5f + 0.5f * std::sin(6.0f * (u + v));
                    break;
                case TEST_IMAGE_CLOUDS:
                    for (int c = 0; c < 3; ++c)
                        rgb[c] = 0.6f * lattice(c, x / (float)cell, y / (float)cell) +
                                 0.4f * lattice((c + 1) % 3, x / 4.0f / cell * 2, y / 4.0f / cell * 2);
                    break;
                case TEST_IMAGE_SHAPES:
                {
                    rgb[0] = 0.2f + 0.6f * u;
                    rgb[1] = 0.3f;
                    rgb[2] = 0.8f - 0.6f * v;
                    const float dx = u - 0.5f, dy = v - 0.5f;
                    if (dx * dx + dy * dy < 0.09f)
                    {
                        rgb[0] = 0.9f;
                        rgb[1] = 0.8f;
                        rgb[2] = 0.1f;
                    }
                    if ((x / 8) % 5 == 0)
                        rgb[1] = 1.0f;
                    break;
                }
                case TEST_IMAGE_GRAIN:
                    for (int c = 0; c < 3; ++c)
                        rgb[c] = lattice(c, x / (float)cell, y / (float)cell) +
                                 ((int)(rng.Next() & 31) - 16) / 255.0f;
                    break;
                default:
                    for (float& c : rgb)
                        c = (rng.Next() & 0xFF) / 255.0f;
                    break;
            }
            uint32_t a = 255;
            if (alpha)
                a = (uint32_t)(255.0f * (0.5f + 0.5f * std::sin(u * 9.0f) * std::cos(v * 7.0f)));
            uint32_t p = a << 24;
            for (int c = 0; c < 3; ++c)
            {
                const float f = rgb[c] < 0 ? 0 : rgb[c] > 1 ? 1 : rgb[c];
                p |= (uint32_t)(f * 255.0f + 0.5f) << (16 - 8 * c);
            }
            image[y * width + x] = p;
        }
    return image;
}

// Root mean square error over the colour channels (and alpha when `alpha` is set).
inline double TestRmse(const uint32_t* a, const uint32_t* b, size_t count, bool colour, bool alpha)
{
    double sum = 0;
    size_t n = 0;
    for (size_t i = 0; i < count; ++i)
    {
        for (int shift = 0; shift < 32; shift += 8)
        {
            if ((shift == 24 && !alpha) || (shift < 24 && !colour))
                continue;
            const double d = (double)((a[i] >> shift) & 0xFF) - (double)((b[i] >> shift) & 0xFF);
            sum += d * d;
            ++n;
        }
    }
    return n ? std::sqrt(sum / n) : 0;
}
