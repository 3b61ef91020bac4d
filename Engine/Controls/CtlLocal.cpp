// Numeric helpers shared by the controls' own files.
#include "Engine/Controls/CtlLocal.h"

#include <cmath>

int32_t CtlNearest(double x)
{
    if (!(x == x))
        return 0;
    const double r = x < 0 ? std::ceil(x - 0.5) : std::floor(x + 0.5);
    if (r >= 2147483647.0)
        return INT32_MAX;
    if (r <= -2147483648.0)
        return INT32_MIN;
    return (int32_t)r;
}
