// Random matrices and their GLM form, for the tests and benchmarks of the matrix code.
// Header-only, so that benchmark programs can use it without the GoogleTest support library.
#pragma once

#include "Engine/Gr/GrMatrix.h"
#include "Tests/Support/TestRng.h"

#include <glm/glm.hpp>
#include <vector>

// A matrix of elements in -2..2, row by row, with the given flags.
inline GrMatrix RandomMatrix(TestRng& rng, uint32_t flags)
{
    GrMatrix m;
    for (auto& row : m.m)
        for (float& v : row)
            v = rng.Range(-2.0f, 2.0f);
    m.flags = flags;
    return m;
}

inline std::vector<GrMatrix> RandomMatrices(TestRng& rng, unsigned count, uint32_t flags)
{
    std::vector<GrMatrix> matrices;
    matrices.reserve(count);
    for (unsigned i = 0; i < count; ++i)
        matrices.push_back(RandomMatrix(rng, flags));
    return matrices;
}

// The affine matrix as GLM's column-major 4x4.
inline glm::mat4 ToGlm(const GrMatrix& m)
{
    glm::mat4 g(1.0f);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            g[c][r] = m.m[r][c];
    return g;
}
