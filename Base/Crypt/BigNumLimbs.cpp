// Big integers: the limb kernels of products, shifts and long division.
#include "Base/Crypt/BigNumLocal.h"

#include <cstring>

void BigNumMulLimbs(Limb* out, const Limb* a, unsigned na, const Limb* b, unsigned nb)
{
    memset(out, 0, (size_t)(na + nb) * sizeof(Limb));
    for (unsigned i = 0; i < na; ++i)
    {
        const Limb ai = a[i];
        Limb carry = 0;
        Limb* row = out + i;
        for (unsigned j = 0; j < nb; ++j)
        {
            const Wide t = (Wide)ai * b[j] + row[j] + carry;
            row[j] = (Limb)t;
            carry = (Limb)(t >> 64);
        }
        row[nb] = carry;
    }
}

void BigNumSquareLimbs(Limb* out, const Limb* a, unsigned n)
{
    // Each cross product once, then doubled, then the squares added.
    memset(out, 0, (size_t)2 * n * sizeof(Limb));
    for (unsigned i = 0; i + 1 < n; ++i)
    {
        const Limb ai = a[i];
        Limb carry = 0;
        for (unsigned j = i + 1; j < n; ++j)
        {
            const Wide t = (Wide)ai * a[j] + out[i + j] + carry;
            out[i + j] = (Limb)t;
            carry = (Limb)(t >> 64);
        }
        out[i + n] = carry;
    }
    if (n)
        BigNumShiftLimbsLeft(out, out, 2 * n - 1, 1);
    Limb carry = 0;
    for (unsigned i = 0; i < n; ++i)
    {
        const Wide square = (Wide)a[i] * a[i];
        Wide t = (Wide)out[2 * i] + (Limb)square + carry;
        out[2 * i] = (Limb)t;
        t = (Wide)out[2 * i + 1] + (Limb)(square >> 64) + (Limb)(t >> 64);
        out[2 * i + 1] = (Limb)t;
        carry = (Limb)(t >> 64);
    }
}

void BigNumShiftLimbsLeft(Limb* out, const Limb* a, unsigned n, unsigned bits)
{
    if (!n)
    {
        out[0] = 0;
        return;
    }
    out[n] = bits ? a[n - 1] >> (64 - bits) : 0;
    for (unsigned i = n - 1; i; --i)
        out[i] = (a[i] << bits) | (bits ? a[i - 1] >> (64 - bits) : 0);
    out[0] = a[0] << bits;
}

void BigNumShiftLimbsRight(Limb* out, const Limb* a, unsigned n, unsigned bits)
{
    for (unsigned i = 0; i < n; ++i)
        out[i] = (a[i] >> bits) | (bits && i + 1 < n ? a[i + 1] << (64 - bits) : 0);
}

BigNumDivisor BigNumMakeDivisor(const Limb* d, unsigned n)
{
    ASSERT(n && (d[n - 1] >> 63));
    const Wide reciprocal = ~(Wide)0 / d[n - 1] - ((Wide)1 << 64);
    return {d, n, (Limb)reciprocal};
}

// (high:low) / d for a normalized d and high < d, with the reciprocal of d: one product and a
// few corrections instead of a hardware division.
static inline Limb IDivide2By1(Limb high, Limb low, Limb d, Limb reciprocal, Limb* rest)
{
    const Wide product = (Wide)reciprocal * high + (((Wide)high << 64) | low);
    Limb q = (Limb)(product >> 64) + 1;
    Limb r = low - q * d;
    if (r > (Limb)product)
    {
        --q;
        r += d;
    }
    if (r >= d)
    {
        ++q;
        r -= d;
    }
    *rest = r;
    return q;
}

void BigNumDivLimbs(Limb* u, unsigned un, const BigNumDivisor& divisor, Limb* q)
{
    const Limb* d = divisor.d;
    const unsigned n = divisor.n;
    ASSERT(un >= n);
    u[un] = 0;
    const Limb top = d[n - 1];
    const Limb next = n > 1 ? d[n - 2] : 0;
    for (unsigned j = un - n + 1; j--;)
    {
        // The digit from the top two limbs of the partial remainder, corrected with the third:
        // it is then at most one too large.
        const Limb high = u[j + n], mid = u[j + n - 1], low = n > 1 ? u[j + n - 2] : 0;
        Limb digit, rest;
        bool restOverflows = false;
        if (high >= top)
        {
            digit = ~(Limb)0;
            const Wide r = (Wide)mid + top;
            rest = (Limb)r;
            restOverflows = (Limb)(r >> 64) != 0;
        }
        else
            digit = IDivide2By1(high, mid, top, divisor.reciprocal, &rest);
        while (!restOverflows && (Wide)digit * next > (((Wide)rest << 64) | low))
        {
            --digit;
            const Wide r = (Wide)rest + top;
            rest = (Limb)r;
            restOverflows = (Limb)(r >> 64) != 0;
        }

        // u[j, j + n] -= digit * d, with one carry for the product and the borrow together.
        Limb carry = 0;
        for (unsigned i = 0; i < n; ++i)
        {
            const Wide p = (Wide)digit * d[i] + carry;
            const Limb x = u[i + j], lo = (Limb)p;
            u[i + j] = x - lo;
            carry = (Limb)(p >> 64) + (Limb)(x < lo);
        }
        const bool negative = u[j + n] < carry;
        u[j + n] -= carry;
        if (negative)
        {
            // One too large: add d back once.
            --digit;
            Limb c = 0;
            for (unsigned i = 0; i < n; ++i)
            {
                const Wide s = (Wide)u[i + j] + d[i] + c;
                u[i + j] = (Limb)s;
                c = (Limb)(s >> 64);
            }
            u[j + n] += c;
            ASSERT_TEXT(!u[j + n], "!borrow");
        }
        ASSERT_TEXT(!u[j + n], "!carry");
        if (q)
            q[j] = digit;
    }
}
