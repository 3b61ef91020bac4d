// The maths helpers' shared value types: float vectors, rectangles, circles and planes. Kept in a
// header of their own so that public headers can name them without the function declarations.
#pragma once

struct Vec2
{
    float x, y;
};

struct Vec3
{
    float x, y, z;
};

// x1 and y1 are the far edges; a valid rectangle has x0 <= x1 and y0 <= y1.
struct Rect
{
    float x0, y0, x1, y1;
};

struct Circle
{
    float x, y, radius;
};

// Points p with n . p + d = 0.
struct Plane
{
    float nx, ny, nz, d;
};
