// Transform stacks, private: the stack records shared by the stack, projection and frustum files.
#pragma once

#include "Engine/Gr/GrTransform.h"

constexpr int32_t PUSH_COUNT = 30;
constexpr int32_t MATRIX_COUNT = 96;
constexpr unsigned GR_TRANSFORM_INVERSE_PROJECTION = 5;

// Slot k of m_pushStack for every level up to m_pushIndex holds the slot that was current when
// that level was pushed (level 0: the initial identity in slot 0); no write touches a slot at or
// below the top level's saved slot.
struct GrTransformStack
{
    int32_t m_pushStack[PUSH_COUNT] = {};
    int32_t m_pushIndex = 0;
    GrMatrix m_matrices[MATRIX_COUNT] = {{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}, 0}};
    int32_t m_matrixIndex = 0;
};

// Stacks 0 to 4 and, at index 5, the inverse of stack 0.
GrTransformStack* IGrTransformStack(unsigned index);
const GrMatrix& IGrTransformCurrent(unsigned index);

// The perspective form of a projection whatever its flags (an orthographic record fails its
// checks).
void IGrTransformPerspectiveTo4x4(const GrMatrix& projection, float out[16]);

// Releases the cached frustum (stacks 0 and 1 changed).
void IGrTransformDropFrustum();
